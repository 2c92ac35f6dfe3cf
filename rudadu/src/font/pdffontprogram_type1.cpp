// The Type 1 program: reading, metrics, glyph maps, outlines, subsetting, glyph
// duplication and fingerprints over the Type 1 font model.
#include <rudadu/fontprog/pdffontprogram_type1.h>

#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram_outline_walkers.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfbcharstring.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvhash.h>

#include "fontprog/pdffontprogram_truetype.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace PDF {

namespace {

// Answers the questions a PDF font asks of its Type 1 font by working on the single PFB::CPFB held
// in m_pFont. Arrays for widths, glyph names, Unicode values and outlines are built on first
// request, kept in members and handed out as borrowed pointers. Subsetting and glyph duplication
// change the glyph list, so they have to drop or extend those arrays to keep them in step. For a
// subset, OnPrepareSubsetting completes the set of used glyphs first, and OnDoSubsetting then
// applies it and renumbers what is left.
bool HasName(char const* sz) noexcept
{
    return sz && *sz;
}

// Ascent and descent only look at the even entries: the tops of the alignment zones
// (BlueValues from the third on) and the bottoms of the zones below the baseline.
double HighestEvenBlue(PFB::CPFB const& f)
{
    double d = 0;
    // With the values -15 0 450 460 700 715 the loop reads 450 and 700 and the result is 700.
    // Fewer than three values give 0. The second bound keeps a count larger than the array from
    // reading past it.
    if (f.m_nBlueValues >= 3)
        for (int i = 2; i < f.m_nBlueValues && i < PFB::CPFB::kMaxBlueValues; i += 2)
            d = std::max(d, f.m_dBlueValues[i]);
    return d;
}

// The counterpart of HighestEvenBlue: starting from 0, it can only return zero or a negative
// number. The values -250 -240 give -250.
double LowestEvenOtherBlue(PFB::CPFB const& f)
{
    double d = 0;
    for (int i = 0; i < f.m_nOtherBlues && i < PFB::CPFB::kMaxOtherBlues; i += 2)
        d = std::min(d, f.m_dOtherBlues[i]);
    return d;
}

// Hashes the bytes of v as they lie in memory, so the width of T is part of the fingerprint.
// Callers name T explicitly for that reason; changing int32_t to int64_t at a call changes every
// hash built on it.
template <class T>
void Feed(RUV::CHashFunction& hash, T v)
{
    hash.ContinueHash(reinterpret_cast<unsigned char const*>(&v), sizeof v);
}

void FeedHints(RUV::CHashFunction& hash, PFB::CPFB const& f)
{
    Feed<int64_t>(hash, 6);
    // Fractions are rounded to a fixed number of decimals so that tiny differences in parsed
    // numbers do not change the hash: 0.001 becomes 10.5 and is cut to 10, and 0.00104 also ends
    // as 10.
    for (double v : f.m_dFontMatrix)
        Feed<int32_t>(hash, static_cast<int32_t>(v * 10000 + 0.5));
    // The clamped count is hashed before the values, so that two lists of different length cannot
    // run together into the same byte sequence. Clamping also keeps the loop inside the fixed
    // array.
    int const nBlues = std::clamp(f.m_nBlueValues, 0, PFB::CPFB::kMaxBlueValues);
    Feed<int64_t>(hash, nBlues);
    for (int i = 0; i < nBlues; ++i)
        Feed<int32_t>(hash, static_cast<int32_t>(f.m_dBlueValues[i] * 10 + 0.5));
    int const nOther = std::clamp(f.m_nOtherBlues, 0, PFB::CPFB::kMaxOtherBlues);
    Feed<int64_t>(hash, nOther);
    for (int i = 0; i < nOther; ++i)
        Feed<int32_t>(hash, static_cast<int32_t>(f.m_dOtherBlues[i] * 10 + 0.5));
    Feed<int32_t>(hash, f.m_nSubrs);
    for (int i = 0; f.m_pSubrs && i < f.m_nSubrs; ++i) {
        // A missing length array counts as length 0. The length goes in even for an empty
        // subroutine, which keeps the position of the following ones significant.
        int64_t const n = f.m_pSubrLengths ? f.m_pSubrLengths[i] : 0;
        Feed<int64_t>(hash, n);
        if (n > 0 && f.m_pSubrs[i])
            hash.ContinueHash(f.m_pSubrs[i], static_cast<unsigned long>(n));
    }
}

// Grows a C-allocated array by one zeroed entry.
template <class T>
T* GrowByOne(T* p, int nOld)
{
    // The array must come from malloc, calloc or realloc, never from new. When realloc fails the
    // old block stays valid, and because the throw skips the caller's assignment, the member still
    // points to it.
    auto* q = static_cast<T*>(std::realloc(p, sizeof(T) * static_cast<size_t>(nOld + 1)));
    if (!q)
        tt::ThrowOutOfMemory();
    std::memset(static_cast<void*>(q + nOld), 0, sizeof(T));
    return q;
}

} // namespace

// The font model exists from construction on, which is why the methods below use m_pFont without a
// null check.
CFontProgramType1::CFontProgramType1() : m_pFont(std::make_unique<PFB::CPFB>()) {}

CFontProgramType1::~CFontProgramType1()
{
    // m_pFont is null by the time Clear runs here, whereas OnRead calls Clear with a live font.
    // Clear must therefore not reach through m_pFont.
    m_pFont.reset();
    Clear();
}

bool CFontProgramType1::OnIsCID() const
{
    return m_pFont->m_pFontDicts != nullptr && m_pFont->m_nFontDicts > 0;
}

bool CFontProgramType1::OnRead(RUV::CBufferedInputStream* pInput, char const*, bool)
{
    Clear();
    return m_pFont->Read(pInput, true);
}

bool CFontProgramType1::OnWrite(RUV::CBufferedOutputStream* pOutput)
{
    // The second argument is the one the longer OnWrite overload passes as bBinary, so this asks
    // for the non-binary form. The three lengths are copied only afterwards because they are read
    // from the font as the write left them.
    bool const bResult = m_pFont->Write(pOutput, false);
    m_nLength1 = m_pFont->m_nLength1;
    m_nLength2 = m_pFont->m_nLength2;
    m_nLength3 = m_pFont->m_nLength3;
    return bResult;
}

int64_t CFontProgramType1::OnGetLength1()
{
    return m_pFont->m_nLength1;
}

// ---------------------------------------------------------------------------------------
// Names and metrics

unsigned short const* CFontProgramType1::OnGetBaseFont()
{
    m_baseFont[0] = 0;
    char const* sz = m_pFont->m_szFontName;
    int n = 0;
    // Stops at 127 units to leave room for the terminator. The name also ends at the first
    // character that does not map to exactly one non-zero unit, so the rest of such a name is cut
    // off. The result lives in a member buffer that the next call overwrites.
    for (; sz && sz[n] && n < 127; ++n) {
        unsigned short u[2] = {};
        unsigned long const nUnits = CEncoding::m_pdfdoc.GetUnicodes(static_cast<unsigned char>(sz[n]), u, 2);
        m_baseFont[n] = nUnits == 1 ? u[0] : 0;
        if (!m_baseFont[n])
            break;
    }
    m_baseFont[n] = 0;
    return m_baseFont;
}

// Code 255 is the answer both when it is the first named code and when no code has a name. With no
// names at all OnGetLastChar gives 0, so first is greater than last and a loop from one to the
// other runs zero times.
int CFontProgramType1::OnGetFirstChar() const
{
    for (int c = 0; c < 255; ++c)
        if (HasName(m_pFont->m_szEncoding[c]))
            return c;
    return 255;
}

int CFontProgramType1::OnGetLastChar() const
{
    for (int c = 255; c >= 1; --c)
        if (HasName(m_pFont->m_szEncoding[c]))
            return c;
    return 0;
}

int CFontProgramType1::OnGetGlyphCount() const
{
    return std::max(m_pFont->m_nGlyphs, 0);
}

double const* CFontProgramType1::OnGetWidths()
{
    if (m_pWidths)
        return m_pWidths;
    int const n = OnGetGlyphCount();
    // At least one element is allocated, so a font without glyphs still gets a valid array and the
    // null test above keeps working as the sign that nothing is cached. The block is zeroed, which
    // leaves width 0 for glyphs without a charstring.
    m_pWidths = static_cast<double*>(tt::Calloc(static_cast<size_t>(std::max(n, 1)), sizeof(double)));
    // Converts glyph space to thousandths of the text unit. A matrix entry of 0.001 gives factor
    // 1; with 0.0005, a charstring width of 1200 becomes 600.
    double const dScale = 1000 * m_pFont->m_dFontMatrix[0];
    for (int i = 0; i < n; ++i) {
        unsigned char const* p = m_pFont->m_pGlyphs ? m_pFont->m_pGlyphs[i] : nullptr;
        int64_t const nLength = m_pFont->m_pGlyphLengths ? m_pFont->m_pGlyphLengths[i] : 0;
        if (!p || nLength <= 0)
            continue;
        PFB::CType1CharWidthParser parser(*m_pFont);
        parser.Parse(p, static_cast<unsigned long>(nLength));
        m_pWidths[i] = parser.m_wx * dScale;
    }
    return m_pWidths;
}

char const* const* CFontProgramType1::OnGetCharset()
{
    if (m_pCharset)
        return m_pCharset;
    int const n = OnGetGlyphCount();
    m_pCharset = static_cast<char const**>(tt::Calloc(static_cast<size_t>(std::max(n, 1)), sizeof(char const*)));
    // Only the pointers are copied; the strings stay with the font. Whatever replaces or moves
    // entries in m_pGlyphNames must also update or drop this array.
    for (int i = 0; m_pFont->m_pGlyphNames && i < n; ++i)
        m_pCharset[i] = m_pFont->m_pGlyphNames[i];
    return m_pCharset;
}

char const* const* CFontProgramType1::OnGetEncoding()
{
    if (OnIsCID())
        return nullptr;
    if (!m_pEncoding)
        m_pEncoding = new char const*[256];
    // Filled again on every call, unlike the other arrays, so changes made directly to
    // m_szEncoding show up. The array itself is allocated once, and its address stays the same.
    // Null entries become kEmpty, so callers need no null check per code.
    for (int c = 0; c < 256; ++c)
        m_pEncoding[c] = m_pFont->m_szEncoding[c] ? m_pFont->m_szEncoding[c] : PFB::CPFB::kEmpty;
    return m_pEncoding;
}

uint16_t const* CFontProgramType1::OnGetGIDToUnicodeMap()
{
    if (m_pGIDToUnicode)
        return m_pGIDToUnicode;
    int const n = OnGetGlyphCount();
    m_pGIDToUnicode = static_cast<uint16_t*>(tt::Calloc(static_cast<size_t>(std::max(n, 1)), sizeof(uint16_t)));
    for (int i = 0; m_pFont->m_pGlyphNames && i < n; ++i) {
        // This is the lookup in the general glyph name list, whose index leads into g_iUnicode,
        // not m_pFont->FindGlyph, which yields a glyph number of this font. Names outside the list
        // keep the value 0.
        int const k = FindGlyph(m_pFont->m_pGlyphNames[i]);
        if (k >= 0)
            m_pGIDToUnicode[i] = g_iUnicode[k];
    }
    return m_pGIDToUnicode;
}

bool CFontProgramType1::OnGetFontMatrix(CTransformMatrix& matrix)
{
    double const* m = m_pFont->m_dFontMatrix;
    matrix = CTransformMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    return true;
}

int CFontProgramType1::OnGetFontWeight() const
{
    char const* sz = m_pFont->m_szWeight;
    // Only the exact word "Bold" counts; any other weight name, or none, reports 400.
    return sz && std::strcmp(sz, "Bold") == 0 ? 700 : 400;
}

unsigned CFontProgramType1::OnGetFlags() const
{
    // The value 32 is set for every font and the rest is added from the font's fields. A
    // fixed-pitch italic font gives 32 + 1 + 64 = 97.
    unsigned n = 32;
    if (m_pFont->m_bFixedPitch)
        n += 1;
    if (m_pFont->m_dItalicAngle != 0)
        n |= 64;
    if (m_pFont->m_bForceBold)
        n |= 0x40000;
    return n;
}

bool CFontProgramType1::OnGetFontBBox(RUV::CRect& rect)
{
    double const* b = m_pFont->m_dFontBBox;
    rect.left = b[0];
    rect.bottom = b[1];
    rect.right = b[2];
    rect.top = b[3];
    return false;
}

double CFontProgramType1::OnGetItalicAngle() const
{
    return m_pFont->m_dItalicAngle;
}

double CFontProgramType1::OnGetAscent() const
{
    // The box can raise the ascent above the blue values but never lower it: blues reaching 700
    // and a box top of 750 give 750. OnGetDescent mirrors this downwards.
    return std::max(HighestEvenBlue(*m_pFont), m_pFont->m_dFontBBox[3]);
}

double CFontProgramType1::OnGetDescent() const
{
    return std::min(LowestEvenOtherBlue(*m_pFont), m_pFont->m_dFontBBox[1]);
}

double CFontProgramType1::OnGetStemV() const
{
    return m_pFont->m_dStdVW;
}

double CFontProgramType1::OnGetStemH() const
{
    return m_pFont->m_dStdHW;
}

bool CFontProgramType1::OnGetCIDToGIDMap(int nCount, bool bSymbolic, char const* const* pNames)
{
    if (HoldsMapFor(nCount, bSymbolic, pNames))
        return true;
    if (!pNames || nCount <= 0)
        return false;
    auto* pMap = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * static_cast<size_t>(nCount)));
    if (!pMap)
        return false;
    // 0xFFFF marks a code without a glyph. That is why glyph number 0xFFFF itself is refused
    // below, and why readers of the map must test for this value before using an entry as an
    // index.
    std::fill(pMap, pMap + nCount, uint16_t(0xFFFF));
    for (int c = 0; c < nCount; ++c) {
        if (!HasName(pNames[c]))
            continue;
        // The name .notdef goes to glyph 0 without a search, wherever the font's own glyph of that
        // name may stand.
        if (std::strcmp(pNames[c], ".notdef") == 0) {
            pMap[c] = 0;
            continue;
        }
        int32_t const k = m_pFont->FindGlyph(pNames[c]);
        if (k >= 0 && k < 0xFFFF)
            pMap[c] = static_cast<uint16_t>(k);
    }
    m_pCIDToGIDMap = pMap;
    m_nCIDToGIDMap = nCount;
    return true;
}

// ---------------------------------------------------------------------------------------
// Outlines

bool CFontProgramType1::OnHasGlyphOutline(int nGlyph)
{
    return nGlyph >= 0 && nGlyph < OnGetGlyphCount() && m_pFont->m_pGlyphs && m_pFont->m_pGlyphs[nGlyph] &&
           m_pFont->m_pGlyphLengths && m_pFont->m_pGlyphLengths[nGlyph] > 0;
}

CFontOutlineTypes::COutline* CFontProgramType1::OnGetGlyphOutline(int nGlyph, bool bHints)
{
    int const n = OnGetGlyphCount();
    if (nGlyph < 0 || nGlyph >= n)
        return nullptr;
    // The cache grows on demand because OnDuplicateGlyph adds a glyph without touching it. Growing
    // keeps the outlines already built.
    if (m_outlines.size() < static_cast<size_t>(n))
        m_outlines.resize(static_cast<size_t>(n), nullptr);
    if (m_outlines[nGlyph])
        return m_outlines[nGlyph];
    if (!OnHasGlyphOutline(nGlyph))
        return nullptr;
    CType1CharstringToOutlineConverter converter(*m_pFont, bHints);
    m_outlines[nGlyph] =
        converter.Parse(m_pFont->m_pGlyphs[nGlyph], static_cast<unsigned long>(m_pFont->m_pGlyphLengths[nGlyph]));
    return m_outlines[nGlyph];
}

// ---------------------------------------------------------------------------------------
// Changes

bool CFontProgramType1::OnSetBaseFont(unsigned short const* szName)
{
    if (!szName)
        return false;
    char buffer[128];
    int n = 0;
    for (; szName[n] && n < 127; ++n) {
        int const c = CEncoding::m_pdfdoc.EncodeEx(szName[n]);
        // Characters the PDF document encoding cannot express become question marks, so the name
        // keeps its length up to the limit of 127.
        buffer[n] = c > 0 && c < 256 ? static_cast<char>(c) : '?';
    }
    buffer[n] = 0;
    m_pFont->SetName(buffer, buffer);
    return true;
}

bool CFontProgramType1::OnSetEncoding(char const* const* pNames)
{
    if (!pNames)
        return false;
    if (!m_pEncoding)
        m_pEncoding = new char const*[256];
    for (int c = 0; c < 256; ++c) {
        // The font's table and the array handed out by OnGetEncoding receive the same pointer, so
        // a caller still holding that array sees the new names.
        char const* sz = m_pFont->Dup(pNames[c] ? pNames[c] : "");
        m_pFont->m_szEncoding[c] = sz;
        m_pEncoding[c] = sz;
    }
    return true;
}

bool CFontProgramType1::OnSetFontWeight(int nWeight)
{
    // Only 700 has an effect. Other weights are accepted, yet leave the stored weight name as it
    // was.
    if (nWeight == 700)
        m_pFont->m_szWeight = m_pFont->Dup("Bold");
    return true;
}

bool CFontProgramType1::OnSetFlags(unsigned nFlags)
{
    // Flags are only switched on; a clear bit does not reset a field. The italic bit is not looked
    // at here, since OnGetFlags derives it from the angle.
    if (nFlags & 1)
        m_pFont->m_bFixedPitch = true;
    if (nFlags & 0x40000)
        m_pFont->m_bForceBold = true;
    return true;
}

bool CFontProgramType1::OnSetFontBBox(CRect const& rect)
{
    double* b = m_pFont->m_dFontBBox;
    // The box only ever grows to the union of old and new: a horizontal range of 0 to 500 joined
    // with 50 to 600 becomes 0 to 600. OnSetAscent and OnSetDescent widen one edge by the same
    // rule.
    b[0] = std::min(b[0], rect.left);
    b[1] = std::min(b[1], rect.bottom);
    b[2] = std::max(b[2], rect.right);
    b[3] = std::max(b[3], rect.top);
    return true;
}

bool CFontProgramType1::OnSetItalicAngle(double d)
{
    m_pFont->m_dItalicAngle = d;
    return true;
}

bool CFontProgramType1::OnSetAscent(double d)
{
    m_pFont->m_dFontBBox[3] = std::max(m_pFont->m_dFontBBox[3], d);
    return true;
}

bool CFontProgramType1::OnSetDescent(double d)
{
    m_pFont->m_dFontBBox[1] = std::min(m_pFont->m_dFontBBox[1], d);
    return true;
}

bool CFontProgramType1::OnSetStemV(double d)
{
    m_pFont->m_dStdVW = d;
    return true;
}

bool CFontProgramType1::OnSetStemH(double d)
{
    m_pFont->m_dStdHW = d;
    return true;
}

// ---------------------------------------------------------------------------------------
// Subsetting and duplication

bool CFontProgramType1::OnPrepareSubsetting()
{
    if (!m_pGIDSet)
        return false;
    // The set and the font may differ in size, so only indices valid in both are visited.
    int const n = std::min(OnGetGlyphCount(), m_nGIDSet);
    for (int i = 0; i < n; ++i) {
        if (m_pGIDSet[i]) {
            if (OnHasGlyphOutline(i)) {
                // A seac accented character is drawn from two other glyphs of the font. The
                // checker gets the set along with the charstring, so that those parts can be kept
                // too; this has to happen before OnDoSubsetting deletes unmarked programs.
                CType1SeacChecker checker(*m_pFont, m_pGIDSet);
                checker.Parse(m_pFont->m_pGlyphs[i], static_cast<unsigned long>(m_pFont->m_pGlyphLengths[i]));
            }
        } else if (m_pFont->m_pGlyphNames && m_pFont->m_pGlyphNames[i] &&
                   std::strcmp(m_pFont->m_pGlyphNames[i], ".notdef") == 0) {
            // The .notdef glyph stays in the subset even when no text uses it.
            m_pGIDSet[i] = 1;
        }
    }
    return true;
}

bool CFontProgramType1::OnDoSubsetting(int)
{
    if (!m_pGIDSet)
        return false;
    PFB::CPFB& f = *m_pFont;
    int const n = OnGetGlyphCount();
    if (!f.m_pGlyphs || !f.m_pGlyphNames || !f.m_pGlyphLengths)
        return false;
    int nKept = 0;
    for (int i = 0; i < n; ++i) {
        bool const bUsed = i < m_nGIDSet && m_pGIDSet[i];
        if (bUsed) {
            // Kept glyphs slide down into the gaps: with glyphs 0, 3 and 5 used, they become 0, 1
            // and 2. The old slot is set to null after the move so that each charstring has one
            // owner and is not deleted twice.
            if (nKept != i) {
                f.m_pGlyphNames[nKept] = f.m_pGlyphNames[i];
                f.m_pGlyphs[nKept] = f.m_pGlyphs[i];
                f.m_pGlyphLengths[nKept] = f.m_pGlyphLengths[i];
                f.m_pGlyphs[i] = nullptr;
                f.m_pGlyphLengths[i] = 0;
                f.m_pGlyphNames[i] = nullptr;
                m_pGIDSet[nKept] = 1;
            }
            ++nKept;
        } else {
            delete[] f.m_pGlyphs[i];
            f.m_pGlyphs[i] = nullptr;
            f.m_pGlyphLengths[i] = 0;
            f.m_pGlyphNames[i] = nullptr;
        }
    }
    // Nothing was removed or moved in this case, so the caches remain valid and false reports that
    // the font is unchanged.
    if (nKept == n)
        return false;
    // After the move the marks must describe the new numbering: the first nKept entries are 1, and
    // leftovers from old positions are cleared.
    for (int i = nKept; i < m_nGIDSet; ++i)
        m_pGIDSet[i] = 0;
    f.m_nGlyphs = nKept;
    // All of these arrays are indexed by glyph number or hold glyph numbers, so they would
    // describe the wrong glyphs now. They are rebuilt on the next request.
    std::free(m_pCIDToGIDMap);
    m_pCIDToGIDMap = nullptr;
    m_nCIDToGIDMap = 0;
    std::free(m_pWidths);
    m_pWidths = nullptr;
    std::free(m_pCharset);
    m_pCharset = nullptr;
    std::free(m_pGIDToUnicode);
    m_pGIDToUnicode = nullptr;
    // The cached outlines belong to the old glyph numbers.
    FreeOutlines();
    return true;
}

int CFontProgramType1::OnDuplicateGlyph(int nGlyph, int nCode, char const* szName)
{
    PFB::CPFB& f = *m_pFont;
    int const n = OnGetGlyphCount();
    if (nGlyph < 0 || nGlyph >= n || nCode < 0 || nCode > 255 || !szName || !f.m_pGlyphs || !f.m_pGlyphNames ||
        !f.m_pGlyphLengths)
        return 0;
    char const* szCopy = f.Dup(szName);
    f.m_szEncoding[nCode] = szCopy;
    // A built encoding array would otherwise keep the old name at that code.
    if (m_pEncoding)
        m_pEncoding[nCode] = szCopy;

    // The font's arrays are allocated with new[], so they are copied into larger ones instead of
    // going through GrowByOne, which is for the C-allocated caches.
    auto* pNames = new char const*[n + 1];
    auto* pGlyphs = new unsigned char*[n + 1];
    auto* pLengths = new int64_t[n + 1];
    std::copy(f.m_pGlyphNames, f.m_pGlyphNames + n, pNames);
    std::copy(f.m_pGlyphs, f.m_pGlyphs + n, pGlyphs);
    std::copy(f.m_pGlyphLengths, f.m_pGlyphLengths + n, pLengths);
    pNames[n] = szCopy;
    pLengths[n] = f.m_pGlyphLengths[nGlyph];
    // The duplicate gets its own copy of the charstring, because OnDoSubsetting deletes programs
    // glyph by glyph and a shared one would be freed twice.
    pGlyphs[n] = f.m_pGlyphs[nGlyph] ? PFB::CPFB::NewProgram(f.m_pGlyphs[nGlyph], pLengths[n]) : nullptr;
    delete[] f.m_pGlyphNames;
    delete[] f.m_pGlyphs;
    delete[] f.m_pGlyphLengths;
    f.m_pGlyphNames = pNames;
    f.m_pGlyphs = pGlyphs;
    f.m_pGlyphLengths = pLengths;
    f.m_nGlyphs = n + 1;

    if (m_pWidths) {
        m_pWidths = GrowByOne(m_pWidths, n);
        m_pWidths[n] = m_pWidths[nGlyph];
    }
    // The set grows only if it covered exactly the old glyphs; one of another size is left alone.
    // The new entry starts as 0, meaning unused.
    if (m_pGIDSet && m_nGIDSet == n) {
        m_pGIDSet = GrowByOne(m_pGIDSet, n);
        m_nGIDSet = n + 1;
    }
    if (m_pCharset) {
        m_pCharset = GrowByOne(m_pCharset, n);
        m_pCharset[n] = szCopy;
    }
    std::free(m_pGIDToUnicode);
    m_pGIDToUnicode = nullptr;
    // The old count is the number of the new glyph. Since refused arguments return 0, a caller can
    // tell the two apart: success needs at least one existing glyph and so returns 1 or more.
    return n;
}

// ---------------------------------------------------------------------------------------
// Fingerprints

void CFontProgramType1::OnComputeFingerprint(RUV::CHashFunction& hash)
{
    unsigned char const nCID = OnIsCID() ? 1 : 0;
    // The kind of font goes in first. For a CID font the hints of each font dictionary follow
    // those of the font itself, in index order, so reordering the dictionaries can change the
    // result.
    hash.ContinueHash(&nCID, 1);
    FeedHints(hash, *m_pFont);
    if (nCID) {
        Feed<int32_t>(hash, m_pFont->m_nFontDicts);
        for (int i = 0; i < m_pFont->m_nFontDicts; ++i)
            FeedHints(hash, m_pFont->m_pFontDicts[i]);
    }
}

void CFontProgramType1::OnComputeGlyphFingerprint(RUV::CHashFunction& hash, int nGlyph, bool)
{
    // A glyph number out of range or a glyph without a program is hashed as length 0, which makes
    // all such glyphs look alike here.
    int64_t const n = nGlyph >= 0 && nGlyph < OnGetGlyphCount() && m_pFont->m_pGlyphLengths && m_pFont->m_pGlyphs &&
                              m_pFont->m_pGlyphs[nGlyph]
                          ? m_pFont->m_pGlyphLengths[nGlyph]
                          : 0;
    Feed<int64_t>(hash, n);
    if (n > 0)
        hash.ContinueHash(m_pFont->m_pGlyphs[nGlyph], static_cast<unsigned long>(n));
}

} // namespace PDF
