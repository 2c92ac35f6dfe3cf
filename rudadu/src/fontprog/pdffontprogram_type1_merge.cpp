// Merging two Type 1 programs made from the same font (two subsets, say): the glyphs of
// the other that this one lacks are appended, shared glyphs must be identical.
#include <rudadu/fontprog/pdffontprogram_type1.h>

#include <rudadu/fontfile/pfb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace PDF {

namespace {

// Merges the glyphs, encoding, used-glyph marks and bounding box of another Type 1 program into
// this one. OnDoMerge first checks everything without changing this font: the hints and
// subroutines must agree, shared glyphs must have equal programs, and at least one glyph must be
// shared. Only then does it append the missing glyphs, so a failed merge leaves the font as it
// was. The steps after appending look glyphs up by name again and so depend on the new arrays
// being in place.
bool Empty(char const* sz) noexcept
{
    return !sz || !*sz || std::strcmp(sz, ".notdef") == 0;
}

// Two programs without bytes are equal whatever their pointers; a null pointer with a positive
// length equals nothing.
bool SameProgram(unsigned char const* a, int64_t na, unsigned char const* b, int64_t nb) noexcept
{
    if (na != nb)
        return false;
    if (na <= 0)
        return true;
    return a && b && std::memcmp(a, b, static_cast<size_t>(na)) == 0;
}

// Glyph programs depend on what is compared here. They call subroutines by number, so an appended
// glyph would draw something else if this font's list differed in count, order or content.
bool SameHints(PFB::CPFB const& a, PFB::CPFB const& b)
{
    // The matrix has a much finer tolerance than the hint values below because its entries are
    // small, commonly 0.001.
    for (int i = 0; i < 6; ++i)
        if (std::fabs(a.m_dFontMatrix[i] - b.m_dFontMatrix[i]) > 1e-6)
            return false;
    if (a.m_nBlueValues != b.m_nBlueValues || a.m_nOtherBlues != b.m_nOtherBlues)
        return false;
    for (int i = 0; i < a.m_nBlueValues && i < PFB::CPFB::kMaxBlueValues; ++i)
        if (std::fabs(a.m_dBlueValues[i] - b.m_dBlueValues[i]) > 0.01)
            return false;
    for (int i = 0; i < a.m_nOtherBlues && i < PFB::CPFB::kMaxOtherBlues; ++i)
        if (std::fabs(a.m_dOtherBlues[i] - b.m_dOtherBlues[i]) > 0.01)
            return false;
    if (a.m_nSubrs != b.m_nSubrs)
        return false;
    for (int i = 0; i < a.m_nSubrs; ++i) {
        int64_t const na = a.m_pSubrLengths ? a.m_pSubrLengths[i] : 0;
        int64_t const nb = b.m_pSubrLengths ? b.m_pSubrLengths[i] : 0;
        if (!SameProgram(a.m_pSubrs ? a.m_pSubrs[i] : nullptr, na, b.m_pSubrs ? b.m_pSubrs[i] : nullptr, nb))
            return false;
    }
    return true;
}

} // namespace

int CFontProgramType1::OnDoMerge(CFontProgram* pOther, int nFlags)
{
    // The cast gives null for a null pointer or another kind of font program, and both end as a
    // failed merge.
    auto* pType1 = dynamic_cast<CFontProgramType1*>(pOther);
    if (!pType1 || pType1 == this) {
        // A program merged with itself adds nothing.
        return pType1 ? eMergeNothing : eMergeFailed;
    }
    PFB::CPFB& f = *m_pFont;
    PFB::CPFB& o = *pType1->m_pFont;
    if (OnIsCID() || pType1->OnIsCID() || !SameHints(f, o))
        return eMergeFailed;
    if (o.m_nGlyphs > 0 && (!o.m_pGlyphNames || !o.m_pGlyphs || !o.m_pGlyphLengths))
        return eMergeFailed;
    if (f.m_nGlyphs > 0 && (!f.m_pGlyphNames || !f.m_pGlyphs || !f.m_pGlyphLengths))
        return eMergeFailed;

    int nResult = eMergeNothing;
    int const nOther = std::max(o.m_nGlyphs, 0);
    // For each glyph of the other font, the index of the identical glyph here, or -1 when it is
    // missing, unnamed or passed over.
    std::vector<int> match(static_cast<size_t>(nOther), -1);
    bool bMatched = false;
    for (int j = 0; j < nOther; ++j) {
        if (!o.m_pGlyphNames[j])
            continue;
        int const k = f.FindGlyph(o.m_pGlyphNames[j]);
        if (k < 0) {
            nResult = eMergeChanged;
            continue;
        }
        // A glyph that consists here of the single byte 14 is neither compared nor counted as
        // shared. A different program in the other font then does not stop the merge, and the
        // glyph here stays as it is.
        if (f.m_pGlyphLengths[k] == 1 && f.m_pGlyphs[k] && f.m_pGlyphs[k][0] == 14)
            continue;
        if (!SameProgram(f.m_pGlyphs[k], f.m_pGlyphLengths[k], o.m_pGlyphs[j], o.m_pGlyphLengths[j]))
            return eMergeFailed;
        match[static_cast<size_t>(j)] = k;
        bMatched = true;
    }
    // Without one identical glyph nothing shows that the two programs belong together. This also
    // covers another font with no glyphs.
    if (!bMatched)
        return eMergeFailed;

    bool bMergeEncodings = false;
    // With this flag the codes of shared glyphs count too. A code that is empty here is a change
    // to make, the same name is fine, and a different name fails the merge.
    if (nFlags & 8) {
        for (int j = 0; j < nOther; ++j) {
            if (match[static_cast<size_t>(j)] < 0)
                continue;
            for (int c = 0; c < 256; ++c) {
                char const* szTheirs = o.m_szEncoding[c];
                if (!szTheirs || std::strcmp(szTheirs, o.m_pGlyphNames[j]) != 0)
                    continue;
                if (Empty(f.m_szEncoding[c])) {
                    nResult = eMergeChanged;
                    bMergeEncodings = true;
                } else if (std::strcmp(f.m_szEncoding[c], szTheirs) != 0) {
                    return eMergeFailed;
                }
            }
        }
    }
    // Last exit before this font is touched.
    if (nResult == eMergeNothing)
        return eMergeNothing;

    // Appending: new arrays of the final size.
    int const nOld = std::max(f.m_nGlyphs, 0);
    // A name the other font has twice is added once: the second finds the first.
    std::vector<bool> add(static_cast<size_t>(nOther));
    std::set<std::string> added;
    int nAdd = 0;
    for (int j = 0; j < nOther; ++j) {
        char const* sz = o.m_pGlyphNames[j];
        if (sz && f.FindGlyph(sz) < 0 && added.insert(sz).second) {
            add[static_cast<size_t>(j)] = true;
            ++nAdd;
        }
    }
    unsigned char const* pTheirSet = pType1->m_pGIDSet;
    int const nTheirSet = pType1->m_nGIDSet;
    // Gives 0 when the other font has no set or the glyph lies beyond it.
    auto theirMark = [&](int j) { return pTheirSet && j < nTheirSet ? pTheirSet[j] : 0; };
    if (nAdd > 0) {
        int const nNew = nOld + nAdd;
        auto* pNames = new char const*[static_cast<size_t>(nNew)];
        auto* pGlyphs = new unsigned char*[static_cast<size_t>(nNew)];
        auto* pLengths = new int64_t[static_cast<size_t>(nNew)];
        // Only the pointers are copied. The names and programs they refer to pass to the new
        // arrays, which is why the old arrays are deleted below without freeing their contents.
        std::copy(f.m_pGlyphNames, f.m_pGlyphNames + nOld, pNames);
        std::copy(f.m_pGlyphs, f.m_pGlyphs + nOld, pGlyphs);
        std::copy(f.m_pGlyphLengths, f.m_pGlyphLengths + nOld, pLengths);
        int n = nOld;
        for (int j = 0; j < nOther; ++j) {
            if (!add[static_cast<size_t>(j)])
                continue;
            pNames[n] = f.Dup(o.m_pGlyphNames[j]);
            // A missing program gets length 0, whatever the other font stated, so that length and
            // pointer agree.
            pLengths[n] = o.m_pGlyphs[j] ? o.m_pGlyphLengths[j] : 0;
            pGlyphs[n] = o.m_pGlyphs[j] ? PFB::CPFB::NewProgram(o.m_pGlyphs[j], pLengths[n]) : nullptr;
            ++n;
        }
        delete[] f.m_pGlyphNames;
        delete[] f.m_pGlyphs;
        delete[] f.m_pGlyphLengths;
        f.m_pGlyphNames = pNames;
        f.m_pGlyphs = pGlyphs;
        f.m_pGlyphLengths = pLengths;
        f.m_nGlyphs = nNew;
        if (m_pGIDSet) {
            auto* pSet = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(nNew), 1));
            // If this allocation fails the old set stays with its old size, and the bound on k
            // below keeps the marking inside it.
            if (pSet) {
                std::memcpy(pSet, m_pGIDSet, static_cast<size_t>(std::min(m_nGIDSet, nOld)));
                // Walks the added glyphs in the order they were appended, so marks and glyphs line
                // up: with nOld = 100, glyphs 3 and 8 of the other font are 100 and 101 in both
                // arrays.
                int g = nOld;
                for (int j = 0; j < nOther; ++j)
                    if (add[static_cast<size_t>(j)])
                        pSet[g++] = theirMark(j);
                std::free(m_pGIDSet);
                m_pGIDSet = pSet;
                m_nGIDSet = nNew;
            }
        }
        // New glyphs need their codes, so the encodings are merged even when the flag was not
        // given.
        bMergeEncodings = true;
    }
    // A glyph used in either font is used in the result. The lookup by name also reaches shared
    // glyphs, which have another index here.
    if (m_pGIDSet && pTheirSet) {
        for (int j = 0; j < nOther; ++j) {
            if (!o.m_pGlyphNames[j] || !theirMark(j))
                continue;
            int const k = f.FindGlyph(o.m_pGlyphNames[j]);
            if (k >= 0 && k < m_nGIDSet)
                m_pGIDSet[k] = 1;
        }
    }
    if (bMergeEncodings) {
        for (int c = 0; c < 256; ++c) {
            // Only codes that are empty here are filled; an existing assignment is never replaced.
            if (Empty(f.m_szEncoding[c]) && !Empty(o.m_szEncoding[c])) {
                f.m_szEncoding[c] = f.Dup(o.m_szEncoding[c]);
                // The encoding array, where it exists, holds pointers to the same strings and has
                // to follow.
                if (m_pEncoding)
                    m_pEncoding[c] = f.m_szEncoding[c];
            }
        }
    }
    // The union of both boxes: [0 -200 800 700] and [-50 -100 900 650] give [-50 -200 900 700].
    f.m_dFontBBox[0] = std::min(f.m_dFontBBox[0], o.m_dFontBBox[0]);
    f.m_dFontBBox[1] = std::min(f.m_dFontBBox[1], o.m_dFontBBox[1]);
    f.m_dFontBBox[2] = std::max(f.m_dFontBBox[2], o.m_dFontBBox[2]);
    f.m_dFontBBox[3] = std::max(f.m_dFontBBox[3], o.m_dFontBBox[3]);
    // The glyph-name array would be shorter than the glyph count.
    std::free(m_pCharset);
    m_pCharset = nullptr;
    return eMergeChanged;
}

} // namespace PDF
