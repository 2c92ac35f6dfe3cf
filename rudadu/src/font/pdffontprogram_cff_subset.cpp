// The CFF program's changes to the font set: renaming, subsetting (with the seac
// components and FDs of the kept glyphs), glyph duplication, and the fingerprints that
// decide whether two programs draw alike.
#include <rudadu/fontfile/cff.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_outline_walkers.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

namespace {

// Fingerprints, renames, subsets, rekeys and extends a CFF program held in memory. The fingerprint
// methods feed lengths, hints, subroutines and charstrings into a hash, the per-glyph one adding
// the font DICT that a CID glyph selects. Subsetting takes two calls that share m_pGIDSet:
// OnPrepareSubsetting widens the set, then OnDoSubsetting moves the kept glyphs to the front and
// cuts the rest. Charset, FDSelect and CharStrings are parallel arrays indexed by glyph number, so
// a method that moves or adds a glyph changes them together. Arrays cached by glyph number are
// then extended or freed.
template <class T>
void Feed(RUV::CHashFunction& hash, T const& v)
{
    hash.ContinueHash(&v, sizeof v);
}

void FeedBlock(RUV::CHashFunction& hash, CFF::CData const& d)
{
    // The length goes first so that neighbouring blocks cannot run together: "ab","c" and "a","bc"
    // hash differently. An empty block still leaves its zero.
    Feed(hash, int64_t(d.m_nLength));
    if (d.m_pData && d.m_nLength)
        hash.ContinueHash(d.m_pData, static_cast<unsigned long>(d.m_nLength));
}

// Towards zero, held to the 32-bit range (a hostile DICT holds any double).
int32_t Truncated(double d)
{
    // Only NaN differs from itself. It has to go before the clamp, which would let it through to a
    // cast with no defined result.
    if (!(d == d))
        return 0;
    return int32_t(std::clamp(d, -2147483648.0, 2147483647.0));
}

// Hashes numbers as scaled integers so that tiny differences vanish: at scale 10000 a matrix entry
// of 0.001 gives 10.5 and 0.00104 gives 10.9, both fed as 10. The count is held to the array's
// capacity, since a larger one would read past its end.
void FeedScaled(RUV::CHashFunction& hash, double const* p, int32_t n, int nCapacity, double dScale)
{
    n = std::clamp(n, 0, nCapacity);
    Feed(hash, int64_t(n));
    for (int i = 0; i < n; ++i)
        Feed(hash, Truncated(p[i] * dScale + 0.5));
}

void* GrowOrThrow(void* p, size_t n)
{
    // realloc with size 0 may free the block and return null, which would look like a failure;
    // hence at least 1 byte. When it does fail, the old block is still valid and still owned by
    // the caller's pointer.
    void* q = std::realloc(p, n ? n : 1);
    if (!q)
        throw const_cast<RUV::CError*>(RUV::CError::GetMemoryAllocateError());
    return q;
}

} // namespace

void HashFontDICTdata(RUV::CHashFunction& hash, CFF::CCFF const&, CFF::CDictionary const& d)
{
    // The flag is fed even without a matrix, so a missing matrix and an explicit one hash
    // differently.
    Feed(hash, uint8_t(d.m_bFontMatrix ? 1 : 0));
    if (d.m_bFontMatrix)
        FeedScaled(hash, d.m_dFontMatrix, 6, 6, 10000);
    FeedScaled(hash, d.m_dFontBBox, 4, 4, 10000);
    Feed(hash, int32_t(d.m_nCharstringType));
    FeedScaled(hash, d.m_dBlueValues, d.m_nBlueValues, 14, 10);
    FeedScaled(hash, d.m_dOtherBlues, d.m_nOtherBlues, 10, 10);
    // The two standard stem widths are fed as stored, without scaling, so here even the smallest
    // difference counts.
    Feed(hash, d.m_dStdHW);
    Feed(hash, d.m_dStdVW);
    FeedScaled(hash, d.m_dStemSnapH, d.m_nStemSnapH, 12, 10);
    FeedScaled(hash, d.m_dStemSnapV, d.m_nStemSnapV, 12, 10);
    Feed(hash, int32_t(d.m_Subrs.m_nCount));
    for (int32_t i = 0; i < d.m_Subrs.m_nCount; ++i)
        FeedBlock(hash, d.m_Subrs[i]);
}

void CFontProgramType1C::OnComputeFingerprint(RUV::CHashFunction& hash)
{
    CFF::CDictionary const* p = Font();
    if (!p)
        return;
    Feed(hash, uint8_t(OnIsCID() ? 1 : 0));
    HashFontDICTdata(hash, *m_pCFF, *p);
    Feed(hash, int32_t(m_pCFF->m_GlobalSubrs.m_nCount));
    for (int32_t i = 0; i < m_pCFF->m_GlobalSubrs.m_nCount; ++i)
        FeedBlock(hash, m_pCFF->m_GlobalSubrs[i]);
}

// Feeds the contents of the selected font DICT rather than its index, so programs that number
// equal DICTs differently can still agree. An FD index out of range adds nothing, and the
// charstring alone is hashed.
void CFontProgramType1C::OnComputeGlyphFingerprint(RUV::CHashFunction& hash, int nGlyph, bool)
{
    CFF::CDictionary const* p = Font();
    if (!p || nGlyph < 0 || nGlyph >= p->GetGlyphCount())
        return;
    if (OnIsCID() && p->m_pFDSelect && p->m_pFontDicts && p->m_pFDSelect[nGlyph] < p->m_nFontDicts &&
        p->m_pFontDicts[p->m_pFDSelect[nGlyph]])
        HashFontDICTdata(hash, *m_pCFF, *p->m_pFontDicts[p->m_pFDSelect[nGlyph]]);
    FeedBlock(hash, p->m_CharStrings[nGlyph]);
}

bool CFontProgramType1C::OnSetBaseFont(unsigned short const* szName)
{
    CFF::CDictionary* p = Font();
    if (!p)
        return false;
    if (m_pCFF->m_Names.m_nCount < 1)
        m_pCFF->m_Names.Alloc(1);
    // The old name is cleared before the null check: a null szName leaves the font set's name
    // empty and returns false, with the full and family names untouched.
    m_pCFF->m_Names[0].Assign(nullptr, 0);
    if (!szName)
        return false;
    std::string name;
    CEncoding const& enc = CEncoding::m_pdfdoc;
    for (unsigned short const* s = szName; *s && name.size() < 127; ++s) {
        int const c = enc.EncodeEx(*s);
        // Code 0 counts as unencodable too, because a zero byte inside the name would end it early
        // for PutString, which takes a C string.
        name += (c > 0 && c < 256) ? char(c) : '?';
    }
    m_pCFF->m_Names[0].Assign(reinterpret_cast<unsigned char const*>(name.data()), name.size());
    uint16_t const sid = m_pCFF->PutString(name.c_str());
    p->m_nFullName = sid;
    p->m_nFamilyName = sid;
    if (OnIsCID() && p->m_pFontDicts)
        for (int i = 0; i < p->m_nFontDicts; ++i)
            if (p->m_pFontDicts[i])
                p->m_pFontDicts[i]->m_nFontName = sid;
    return true;
}

bool CFontProgramType1C::OnPrepareSubsetting()
{
    CFF::CDictionary* p = Font();
    if (!p || !m_pGIDSet)
        return false;
    int const n = std::min(p->GetGlyphCount(), m_nGIDSet);
    bool const bCID = OnIsCID();
    // Glyph 0 of a CID font stays whatever the caller selected.
    if (bCID && n > 0)
        m_pGIDSet[0] = 1;
    for (int g = 0; g < n; ++g) {
        if (!bCID && m_pGIDSet[g]) {
            // The checker is handed the set itself, so that the glyphs an accented character is
            // composed of are kept with it.
            CType2SeacChecker checker(p, m_pGIDSet);
            checker.Parse(g);
        }
        // Charset value 0 is .notdef. Without a charset every glyph in range is kept.
        if (!p->m_pCharset || p->m_pCharset[g] == 0)
            m_pGIDSet[g] = 1;
    }
    return true;
}

// False means a refusal or failure, but also that there was no glyph to remove. True means that
// glyphs were removed and the remaining ones renumbered.
bool CFontProgramType1C::OnDoSubsetting(int nFlags)
{
    CFF::CDictionary* p = Font();
    if (!p || !m_pGIDSet)
        return false;
    int const n = std::min(p->GetGlyphCount(), m_nGIDSet);
    // Bit 1 asks for conversion to CID keying and is refused together with bit 2 or 4: for a font
    // not yet CID-keyed, flags 3 and 5 stop here with nothing changed, while 1 goes on.
    if (!OnIsCID() && (nFlags & 1) && (nFlags & 6))
        return false;
    // A read that deferred the glyph check makes it up for the kept glyphs only; the
    // others go.
    if (m_bGlyphCheckPending) {
        // This has to run before glyphs move, while the set still matches the original glyph
        // numbers.
        if (!m_pCFF->CheckGlyphs(m_pGIDSet, n)) {
            RUV_LOG_ERROR("CFF font has a damaged glyph program among the kept glyphs.");
            return false;
        }
    }
    if (!OnIsCID() && (nFlags & 1)) {
        std::unique_ptr<bool[]> pUsed(new bool[size_t(std::max(n, 1))]);
        for (int g = 0; g < n; ++g)
            pUsed[size_t(g)] = m_pGIDSet[g] != 0;
        if (!m_pCFF->ConvertToCID(pUsed.get())) {
            RUV_LOG_ERROR("CFF font could not be made CID-keyed for subsetting.");
            return false;
        }
        // The conversion may have replaced the dictionary, so the earlier pointer is not used
        // again.
        p = Font();
        if (!p || !OnIsCID())
            return false;
    }
    bool const bCID = OnIsCID();
    int const nFonts = bCID ? p->m_nFontDicts : 0;
    std::vector<bool> fdUsed(size_t(std::max(nFonts, 0)));
    int nWrite = 0;
    for (int g = 0; g < n; ++g) {
        if (m_pGIDSet[g]) {
            // Closes the gaps in place. With the set 1,0,0,1, glyph 3 moves to slot 1 and nWrite
            // ends at 2. nWrite never passes g, so no unread entry is overwritten.
            if (nWrite != g) {
                if (p->m_pCharset) {
                    p->m_pCharset[nWrite] = p->m_pCharset[g];
                    p->m_pCharset[g] = 0;
                }
                // Swapped rather than copied, so each charstring keeps exactly one owner; the slot
                // at g receives an item already freed.
                std::swap(p->m_CharStrings.m_pItems[nWrite], p->m_CharStrings.m_pItems[g]);
                if (bCID && p->m_pFDSelect)
                    p->m_pFDSelect[nWrite] = p->m_pFDSelect[g];
                m_pGIDSet[nWrite] = 1;
            }
            if (bCID) {
                // Read at nWrite, where the entry has just been moved. Without FDSelect the glyph
                // counts for font DICT 0.
                int const fd = p->m_pFDSelect ? p->m_pFDSelect[nWrite] : 0;
                if (fd < nFonts)
                    fdUsed[size_t(fd)] = true;
            }
            ++nWrite;
        } else {
            if (p->m_pCharset)
                p->m_pCharset[g] = 0;
            // It goes with the tail below.
            p->m_CharStrings[g].Free();
        }
    }
    // Every glyph left is one that was checked.
    m_bGlyphCheckPending = false;
    // A requested conversion to CID has already taken place by now, so false does not mean that
    // the program is unchanged.
    if (nWrite == p->GetGlyphCount())
        return false;
    for (int g = nWrite; g < m_nGIDSet; ++g)
        m_pGIDSet[g] = 0;
    // Cuts off everything behind the kept glyphs, including glyphs that lay beyond the end of the
    // set.
    p->m_CharStrings.Alloc(nWrite);
    // Font DICTs no kept glyph uses go; the others close up in their order and FDSelect
    // follows.
    std::vector<int> fdMap(size_t(std::max(nFonts, 0)), -1);
    // fdMap gives each old font DICT its new index, or -1: with three DICTs of which 0 and 2 are
    // used it becomes 0,-1,1.
    int nFontsKept = 0;
    for (int i = 0; i < nFonts; ++i)
        if (fdUsed[size_t(i)] && p->m_pFontDicts && p->m_pFontDicts[i])
            fdMap[size_t(i)] = nFontsKept++;
    if (nFontsKept > 0) {
        for (int i = 0; i < nFonts; ++i) {
            CFF::CDictionary* fd = p->m_pFontDicts[i];
            // The slot is emptied before the DICT is placed. A new index is never above the old
            // one, so the target is this slot or one already emptied, and no DICT is lost or
            // deleted twice.
            p->m_pFontDicts[i] = nullptr;
            if (fdMap[size_t(i)] < 0)
                delete fd;
            else
                p->m_pFontDicts[fdMap[size_t(i)]] = fd;
        }
        p->m_nFontDicts = nFontsKept;
        for (int g = 0; g < nWrite && p->m_pFDSelect; ++g) {
            int const fd = p->m_pFDSelect[g];
            p->m_pFDSelect[g] = static_cast<unsigned char>(fd < nFonts && fdMap[size_t(fd)] >= 0 ? fdMap[size_t(fd)] : 0);
        }
    }
    // The CID map holds old glyph numbers as its values; the other arrays are indexed by them.
    std::free(m_pCIDToGIDMap);
    m_pCIDToGIDMap = nullptr;
    m_nCIDToGIDMap = 0;
    std::free(m_pWidths);
    m_pWidths = nullptr;
    std::free(m_pCharset);
    m_pCharset = nullptr;
    std::free(m_pGIDToCID);
    m_pGIDToCID = nullptr;
    FreeOutlines();
    m_bSubset = true;
    return true;
}

bool CFontProgramType1C::RekeyCIDs(uint16_t const* pGlyphOfCID, int nCIDs, char const* szOrdering)
{
    if (!m_pCFF || !OnIsCID() || !szOrdering || !*szOrdering)
        return false;
    // The caches below are dropped only after this succeeds, so a failure leaves them in place.
    if (!m_pCFF->RekeyCIDs(pGlyphOfCID, nCIDs, "Adobe", szOrdering, 0))
        return false;
    // Everything cached by glyph number was of the old glyph order.
    std::free(m_pCIDToGIDMap);
    m_pCIDToGIDMap = nullptr;
    m_nCIDToGIDMap = 0;
    std::free(m_pWidths);
    m_pWidths = nullptr;
    std::free(m_pCharset);
    m_pCharset = nullptr;
    std::free(m_pGIDToCID);
    m_pGIDToCID = nullptr;
    std::free(m_pGIDToUnicode);
    m_pGIDToUnicode = nullptr;
    // The selection goes as well: OnPrepareSubsetting and OnDoSubsetting return false until there
    // is a new set.
    std::free(m_pGIDSet);
    m_pGIDSet = nullptr;
    m_nGIDSet = 0;
    FreeOutlines();
    return true;
}

// Appends a copy of a glyph and returns its number, which is the old glyph count. 0 means failure
// and cannot be a real result, since the font must already hold nGlyph.
int CFontProgramType1C::OnDuplicateGlyph(int nGlyph, int nCode, char const* szName)
{
    CFF::CDictionary* p = Font();
    if (!p || nGlyph < 0 || nGlyph >= p->GetGlyphCount() || nCode == 0 || !p->m_pCharset)
        return 0;
    int const n = p->GetGlyphCount();
    if (n >= 0xFFFF)
        return 0;
    bool const bCID = OnIsCID();
    uint16_t sid = 0;
    if (bCID) {
        // The charset of a CID-keyed font holds CIDs instead of string numbers, so the code goes
        // in directly.
        sid = uint16_t(nCode);
    } else if (szName && *szName) {
        sid = m_pCFF->PutString(szName);
    } else {
        // A name not yet in the String INDEX.
        for (int i = 0; i < 0x10000; ++i) {
            char buf[48];
            // For glyph 5 the candidates are g5.dup0, g5.dup1 and so on, until one is free.
            std::snprintf(buf, sizeof buf, "g%d.dup%d", nGlyph, i);
            bool bKnown = false;
            for (int32_t s = 0; s < m_pCFF->m_Strings.m_nCount && !bKnown; ++s)
                bKnown = m_pCFF->m_Strings[s].m_pData &&
                         std::strcmp(reinterpret_cast<char const*>(m_pCFF->m_Strings[s].m_pData), buf) == 0;
            if (!bKnown) {
                sid = m_pCFF->PutString(buf);
                break;
            }
        }
    }
    // Each grown pointer is stored back at once, so if a later allocation throws, the members
    // still point at valid blocks.
    p->m_pCharset = static_cast<uint16_t*>(GrowOrThrow(p->m_pCharset, sizeof(uint16_t) * size_t(n + 1)));
    p->m_pCharset[n] = sid;
    if (bCID && p->m_pFDSelect) {
        p->m_pFDSelect = static_cast<unsigned char*>(GrowOrThrow(p->m_pFDSelect, size_t(n + 1)));
        p->m_pFDSelect[n] = p->m_pFDSelect[nGlyph];
    }
    // Only codes that fit the 256-entry encoding are redirected to the copy; with 300, say, the
    // glyph is added but no code reaches it.
    if (!bCID && nCode >= 0 && nCode <= 255) {
        p->m_encoding[nCode] = sid;
        // A built encoding array would keep the code's old name.
        if (m_pEncoding) {
            char const* s = m_pCFF->GetString(sid);
            m_pEncoding[nCode] = s ? s : "";
        }
    }
    p->m_CharStrings.Alloc(n + 1);
    // The source is looked up again after Alloc, which may have moved the items.
    p->m_CharStrings[n].Assign(p->m_CharStrings[nGlyph].m_pData, p->m_CharStrings[nGlyph].m_nLength);
    if (m_pWidths) {
        m_pWidths = static_cast<double*>(GrowOrThrow(m_pWidths, sizeof(double) * size_t(n + 1)));
        m_pWidths[n] = m_pWidths[nGlyph];
    }
    if (m_pGIDSet) {
        m_pGIDSet = static_cast<unsigned char*>(GrowOrThrow(m_pGIDSet, size_t(n + 1)));
        // The copy starts unselected; a subset drops it unless it is marked afterwards.
        m_pGIDSet[n] = 0;
        m_nGIDSet = n + 1;
    }
    if (m_pCharset) {
        m_pCharset = static_cast<char const**>(GrowOrThrow(m_pCharset, sizeof(char const*) * size_t(n + 1)));
        char const* s = bCID ? nullptr : m_pCFF->GetString(sid);
        m_pCharset[n] = s ? s : ".notdef";
    }
    std::free(m_pGIDToUnicode);
    m_pGIDToUnicode = nullptr;
    std::free(m_pGIDToCID);
    m_pGIDToCID = nullptr;
    return n;
}

} // namespace PDF
