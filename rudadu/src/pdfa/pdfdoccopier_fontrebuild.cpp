// Rebuilt parts of copied fonts: widths from the embedded program and widths of
// re-encoded codes.
#include <rudadu/pdfa/pdfdoccopier.h>

#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdffontprogram.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace PDF {

namespace {

// Tests the raw address before the pointer is followed; the helpers below rely on it for optional
// objects.
bool Present(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// Follows a single reference, and hands direct values and absent pointers back as they are.
CObjectPtr Resolved(CObjectPtr const& pValue)
{
    if (Present(pValue) && pValue->IsReference())
        return pValue->GetValueObject();
    return pValue;
}

CObjectPtr Int(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

// The program's widths rounded as written: glyphs past the program take glyph 0's.
class CGlyphWidths {
public:
    // Follows pProgram without a test, so callers check it first. The width array is borrowed from
    // the program, which must outlive this object. A negative glyph count becomes 0, which makes
    // every lookup give 0.
    explicit CGlyphWidths(CFontProgram* pProgram)
        : m_pWidths(pProgram->OnGetWidths()), m_nCount(std::max(0, pProgram->OnGetGlyphCount()))
    {
    }
    int Count() const noexcept { return m_nCount; }
    // The width of glyph g, 0 for a glyph the program does not have.
    int Of(int g) const noexcept
    {
        if (!m_pWidths || g < 0 || g >= m_nCount)
            return 0;
        // Adding a half before the cast rounds positive widths to the nearest integer: 499.5
        // becomes 500 and 499.4 becomes 499.
        return static_cast<int>(m_pWidths[g] + 0.5);
    }

private:
    double const* m_pWidths;
    int m_nCount;
};

// Marks a code without a glyph in the code-to-glyph map.
constexpr std::uint16_t c_nNoGlyph = 0xFFFF;

} // namespace

// Writes the width entries anew from the font program. A simple font gets FirstChar, LastChar and
// Widths; a CID font gets DW and W on its descendant. Without a font reference or a program the
// copied entries stay untouched.
void CConverter::SetWidthsFromProgram(CObjectPtr const& pFont, CObjectPtr const& pDescendant,
                                      CObjectPtr const& pDescriptor, CFontRef* pRef, CFontProgram* pProgram,
                                      bool bCID)
{
    if (!pRef || !pProgram)
        return;
    CGlyphWidths const widths(pProgram);
    int const n = std::max(0, static_cast<int>(pRef->m_nCount));
    std::uint16_t const* const pMap = pRef->m_pGIDMap;

    if (!bCID) {
        // Without a code-to-glyph map no code is known to have a glyph: the copy keeps
        // its widths.
        if (!Present(pFont) || !pMap)
            return;
        // The bound is tested first, so the map is never read past its n entries even though the
        // loops run over all 256 codes.
        auto hasGlyph = [&](int c) { return c < n && pMap[c] != c_nNoGlyph; };
        int nFirst = 255;
        for (int c = 0; c < 256; ++c)
            if (hasGlyph(c)) {
                nFirst = c;
                break;
            }
        int nLast = nFirst;
        // When no code has a glyph, nFirst is still 255 and the range becomes 255 to 255 with the
        // single width 0. Otherwise the last code is searched downwards from 254, as 255 has just
        // been tested.
        if (hasGlyph(255) || nFirst >= 255) {
            nLast = 255;
        } else {
            for (int c = 254; c > nFirst; --c)
                if (hasGlyph(c)) {
                    nLast = c;
                    break;
                }
        }
        CObjectPtr const pWidths(new CArrayObject());
        // Widths must hold LastChar - FirstChar + 1 numbers, so gaps are filled with 0. With
        // glyphs at codes 32, 65 and 66 the range is 32 to 66 and the array has 35 numbers, 32 of
        // them for gaps.
        for (int c = nFirst; c <= nLast; ++c)
            pWidths->Add(Int(hasGlyph(c) ? widths.Of(pMap[c]) : 0));
        pFont->AddEntry("FirstChar", Int(nFirst));
        pFont->AddEntry("LastChar", Int(nLast));
        pFont->AddEntry("Widths", pWidths);
        if (Present(pDescriptor))
            pDescriptor->AddEntry("MissingWidth", Int(widths.Of(0)));
        return;
    }

    if (!Present(pDescendant))
        return;
    // A default width that reads as 0 is replaced by the width of glyph 0. PDF assumes 1000 where
    // DW is absent, so that value is not written.
    int nDefault = Resolved(pDescendant->GetEntry("DW"))->GetIntegerValue();
    if (nDefault == 0) {
        nDefault = widths.Of(0);
        if (nDefault != 1000)
            pDescendant->AddEntry("DW", Int(nDefault));
    }
    // Without a map the code itself is the glyph index, so codes past the program's glyphs are not
    // visited.
    int nLimit = n;
    if (!pMap && nLimit > widths.Count())
        nLimit = widths.Count();
    unsigned char const* const pUsed = pRef->m_pUsed;

    // W lists a first code followed by an array of consecutive widths, and codes of default width
    // are left out. With default 1000 and widths 500, 600, 1000, 700 for codes 3 to 6 the result
    // is [3 [500 600] 6 [700]].
    CObjectPtr const pW(new CArrayObject());
    int nRunFirst = -1;
    std::vector<int> run;
    // Writes the open run and clears it. A first code of -1 means no run is open, so calling it
    // again does nothing.
    auto close = [&]() {
        if (nRunFirst < 0)
            return;
        CObjectPtr const pRun(new CArrayObject());
        for (int w : run)
            pRun->Add(Int(w));
        pW->Add(Int(nRunFirst));
        pW->Add(pRun);
        nRunFirst = -1;
        run.clear();
    };
    for (int c = 0; c < nLimit; ++c) {
        // A null usage table counts every code as used, and code 0 is kept whatever the table
        // says. A skipped code must end the run, or the widths after it would belong to the wrong
        // codes.
        if (pUsed && c != 0 && !pUsed[c]) {
            close();
            continue;
        }
        int const g = pMap ? pMap[c] : c;
        if (g == c_nNoGlyph) {
            close();
            continue;
        }
        // A glyph past the program takes the width of glyph 0 here; the simple font branch passes
        // such a glyph to Of unchanged and gets 0.
        int const w = widths.Of(g < widths.Count() ? g : 0);
        if (nRunFirst < 0) {
            if (w != nDefault) {
                nRunFirst = c;
                run.push_back(w);
            }
        } else if (w == nDefault) {
            close();
        } else {
            run.push_back(w);
        }
    }
    // A run that reaches the last code has not been written by the loop.
    close();
    // An empty array means every visited code has the default width, so a W copied from the input
    // must go or its old widths would still apply.
    if (pW->GetSize() > 0)
        pDescendant->AddEntry("W", pW);
    else
        pDescendant->DeleteEntry("W");
}

// Moves the input font's widths to the codes their characters have after re-encoding and writes
// them to the copy. It acts only when a re-encoding exists and the copy already has a Widths
// array.
void CConverter::SetReencodedWidths(CObjectPtr const& pFont, CFont* pInputFont, CFontRef* pRef)
{
    if (!Present(pFont) || !pInputFont || !pRef || !pRef->m_bReencode || !pRef->m_pReencoding)
        return;
    if (!Resolved(pFont->GetEntry("Widths"))->IsArray())
        return;
    double const* const pInputWidths = pInputFont->GetWidths();
    if (!pInputWidths)
        return;
    // Simple fonts have 256 widths; a re-encoding past them (code 0 moved to the code
    // count) has no slot in the table and is left out.
    int const n = std::min(static_cast<int>(pRef->m_nCount), 256);
    double table[256] = {};
    // The bounds start crossed, at 255 and 0, so a table that received no width is recognised by
    // nLow > nHigh.
    int nLow = 255;
    int nHigh = 0;
    bool bReported = false;
    for (int i = 0; i < n; ++i) {
        int const j = pRef->m_pReencoding[i];
        double const v = pInputWidths[i];
        // A negative target means the code has no new place. Zero widths are skipped because the
        // table is already 0 there, and they would only stretch the range.
        if (j < 0 || v == 0)
            continue;
        if (j >= 256) {
            if (!bReported) {
                RUV_LOG_ERROR("Re-encoded code {:d} of font {} is past the width table.", j,
                              pInputFont->_GetBaseFont());
                bReported = true;
            }
            continue;
        }
        // If two codes move to the same target, the higher input code wins. With code 65 of width
        // 600 moved to 1 and code 66 of width 650 moved to 3, the output is FirstChar 1, LastChar
        // 3 and Widths [600 0 650].
        table[j] = v;
        nLow = std::min(nLow, j);
        nHigh = std::max(nHigh, j);
    }
    if (nLow > nHigh)
        return;
    CObjectPtr const pWidths(new CArrayObject());
    // These widths are written as reals, without the rounding done for widths from the program.
    for (int c = nLow; c <= nHigh; ++c)
        pWidths->Add(CObjectPtr(new CRealObject(table[c])));
    pFont->AddEntry("FirstChar", Int(nLow));
    pFont->AddEntry("LastChar", Int(nHigh));
    pFont->AddEntry("Widths", pWidths);
}

} // namespace PDF
