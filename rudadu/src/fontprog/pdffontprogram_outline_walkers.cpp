// Charstring walkers: outlines, boxes and the subsetting checkers over the Type 1 and
// Type 2 interpreters.
#include <rudadu/fontfile/cfftables.h>
#include <rudadu/fontprog/pdffontprogram_outline_walkers.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/fontfile/pfb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PDF {

namespace {

using T = CFontOutlineTypes;

// Each point is matched against the hints when it is added: a hostile charstring with
// hundreds of thousands of stems would make that quadratic. Paths keep at most as many
// hints as a Type 2 glyph may declare; later stems are dropped.
constexpr int32_t kMaxPathHints = 96;

// A stem with a negative width is a ghost: width 0, and -20 and -21 are told apart.
void GhostStem(double& dWidth, uint8_t& nFlags, double dCompared)
{
    if (dWidth >= 0)
        return;
    // dCompared is separate from the width because the two formats differ: Type 1 passes the width
    // itself, Type 2 the width without its fraction. A width of -20.5 is thus marked as -20 in
    // Type 2 but gets no mark in Type 1. Other negative widths become 0 unmarked.
    if (dCompared == -20)
        nFlags |= T::eHintGhost20;
    else if (dCompared == -21)
        nFlags |= T::eHintGhost21;
    dWidth = 0;
}

char const* StandardName(int nCode)
{
    // The range test stands before the table access, as the code comes straight from a charstring.
    // Callers have to handle both null and an empty name.
    return nCode >= 0 && nCode < 256 ? g_szGlyph[g_iStandardEncoding[nCode]] : nullptr;
}

// The first glyph of that name, 0 when none.
int32_t Type1Glyph(PFB::CPFB const& font, int nCode)
{
    char const* sz = StandardName(nCode);
    if (!sz || !*sz || !font.m_pGlyphNames)
        return 0;
    for (int32_t g = 0; g < font.m_nGlyphs; ++g)
        if (font.m_pGlyphNames[g] && std::strcmp(font.m_pGlyphNames[g], sz) == 0)
            return g;
    return 0;
}

uint16_t StandardSid(int nCode)
{
    // A code out of range gives 0, which Type2Glyph turns down, so both kinds of failure end as -1
    // there.
    return nCode >= 0 && nCode < 256 ? CFF::StandardEncoding[nCode] : uint16_t{0};
}

// The first glyph whose charset entry is the string id, -1 when none.
int32_t Type2Glyph(CFF::CDictionary const* pDict, uint16_t nSid)
{
    if (!pDict || !pDict->m_pCharset || nSid == 0)
        return -1;
    for (int32_t g = 0; g < pDict->GetGlyphCount(); ++g)
        if (pDict->m_pCharset[g] == nSid)
            return g;
    return -1;
}

// The base stays in place and the accent is moved by (adx, ady). Only glyph numbers are stored,
// and the caller owns the compound.
T::CCompound* Seac(int32_t nBase, int32_t nAccent, double adx, double ady)
{
    auto* p = new T::CCompound(0);
    p->Alloc(2);
    p->Add(nBase, RUV::CTransformMatrix(1, 0, 0, 1, 0, 0));
    p->Add(nAccent, RUV::CTransformMatrix(1, 0, 0, 1, adx, ady));
    return p;
}

// Adds a curve's three points from the offsets at the current point.
void Curve(T::CPath* pPath, double x, double y, double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    // Each offset counts from the point before it, not from the start. At (10,10) the offsets
    // (5,0), (5,5), (0,5) give (15,10), (20,15) and (20,20).
    double const x1 = x + dx1, y1 = y + dy1;
    double const x2 = x1 + dx2, y2 = y1 + dy2;
    pPath->AddPoint(x1, y1, T::ePointCubic);
    pPath->AddPoint(x2, y2, T::ePointCubic);
    pPath->AddPoint(x2 + dx3, y2 + dy3, T::ePointCubic);
}

void CloseContour(T::CPath* pPath)
{
    // The flag goes on the last point stored, so closing adds no point and the counting pass can
    // ignore it.
    if (pPath && pPath->m_nPoints > 0)
        pPath->m_pKinds[pPath->m_nPoints - 1] |= T::ePointClose;
}

// Hands ownership to the caller. A compound wins over a path, which is then deleted. Both members
// are cleared so that neither the destructor nor the next Parse frees what the caller now holds.
T::COutline* Result(T::CPath*& pPath, T::CCompound*& pCompound)
{
    T::COutline* pResult = nullptr;
    if (pCompound) {
        delete pPath;
        pResult = pCompound;
    } else {
        pResult = pPath;
    }
    pPath = nullptr;
    pCompound = nullptr;
    return pResult;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Type 1 outlines

CType1CharstringToOutlineConverter::CType1CharstringToOutlineConverter(PFB::CPFB& font, bool bHints)
    : PFB::CType1CharStringParser(font), m_bHints(bHints)
{
}

CType1CharstringToOutlineConverter::~CType1CharstringToOutlineConverter()
{
    delete m_pPath;
    delete m_pCompound;
}

// Interprets the charstring twice: the first pass counts points and hints, the second stores them
// in arrays of that size. The caller owns the result, which is null if there is neither a point
// nor a compound.
T::COutline* CType1CharstringToOutlineConverter::Parse(unsigned char const* p, unsigned long nLength)
{
    delete m_pPath;
    delete m_pCompound;
    m_pPath = nullptr;
    m_pCompound = nullptr;
    if (!p)
        return nullptr;
    m_bCounting = true;
    m_nCount = 0;
    m_cpx = m_cpy = 0;
    PFB::CType1CharStringParser::Parse(p, nLength);
    // Hints alone make no path. Stems are counted without a limit, so the cap is applied here, and
    // AddHint drops the rest.
    if (m_nPointCount > 0) {
        m_pPath = new T::CPath(0);
        m_pPath->Alloc(m_nPointCount, std::min(m_nHintCount, kMaxPathHints));
    }
    m_bCounting = false;
    m_nCount = 0;
    // The second pass has to start from the same point as the first, or every coordinate would be
    // off by the first pass's final position.
    m_cpx = m_cpy = 0;
    PFB::CType1CharStringParser::Parse(p, nLength);
    return Result(m_pPath, m_pCompound);
}

void CType1CharstringToOutlineConverter::Hint(double dPosition, double dWidth, uint8_t nFlags)
{
    // With hints off the count is not raised here, so these calls ask for no hint storage and
    // points are not matched against stems.
    if (!m_bHints)
        return;
    if (m_bCounting) {
        ++m_nHintCount;
        return;
    }
    // The width is passed twice: the first is changed to 0 through the reference, while the copy
    // keeps the value to compare.
    GhostStem(dWidth, nFlags, dWidth);
    if (m_pPath)
        m_pPath->AddHint(dPosition, dWidth, nFlags);
}

void CType1CharstringToOutlineConverter::OnHStem(double y, double dy)
{
    Hint(y, dy, T::eHintHorizontal);
}

void CType1CharstringToOutlineConverter::OnVStem(double x, double dx)
{
    Hint(x, dx, T::eHintVertical);
}

// The handler adds the offset to the current point itself, so the interpreter must move that point
// only after the call. The same holds for moves and curves.
void CType1CharstringToOutlineConverter::OnLineTo(double dx, double dy)
{
    if (m_bCounting)
        ++m_nPointCount;
    else if (m_pPath)
        m_pPath->AddPoint(m_cpx + dx, m_cpy + dy, T::ePointLine);
}

void CType1CharstringToOutlineConverter::OnMoveTo(double dx, double dy)
{
    if (m_bCounting)
        ++m_nPointCount;
    else if (m_pPath)
        m_pPath->AddPoint(m_cpx + dx, m_cpy + dy, T::ePointMove);
}

void CType1CharstringToOutlineConverter::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3,
                                                   double dy3)
{
    if (m_bCounting)
        m_nPointCount += 3;
    else if (m_pPath)
        Curve(m_pPath, m_cpx, m_cpy, dx1, dy1, dx2, dy2, dx3, dy3);
}

void CType1CharstringToOutlineConverter::OnClosePath()
{
    if (!m_bCounting)
        CloseContour(m_pPath);
}

// Nothing to count, as the compound needs no points. A second call replaces the first compound. A
// character whose name is not found becomes glyph 0.
void CType1CharstringToOutlineConverter::OnSeac(double /*asb*/, double adx, double ady, int bchar, int achar)
{
    if (m_bCounting)
        return;
    delete m_pCompound;
    m_pCompound = Seac(Type1Glyph(*m_pFont, bchar), Type1Glyph(*m_pFont, achar), adx, ady);
}

// ---------------------------------------------------------------------------------------
// Type 2 outlines

CType2CharstringToOutlineConverter::CType2CharstringToOutlineConverter(CFF::CDictionary* pDictionary, bool bHints)
    : CFF::CType2Parser(pDictionary), m_bHints(bHints)
{
}

CType2CharstringToOutlineConverter::~CType2CharstringToOutlineConverter()
{
    delete m_pPath;
    delete m_pCompound;
}

namespace {

// The index is checked before the charstring array is read, so any glyph number may be passed.
bool EmptyCharstring(CFF::CDictionary const* pDict, int nGlyph)
{
    return !pDict || nGlyph < 0 || nGlyph >= pDict->GetGlyphCount() || pDict->m_CharStrings[nGlyph].m_nLength == 0;
}

} // namespace

// Works in two passes like the Type 1 converter, but takes a glyph number and leaves early when
// the glyph has no charstring.
T::COutline* CType2CharstringToOutlineConverter::Parse(int nGlyph)
{
    delete m_pPath;
    delete m_pCompound;
    m_pPath = nullptr;
    m_pCompound = nullptr;
    if (EmptyCharstring(m_pDictionary, nGlyph))
        return nullptr;
    m_bCounting = true;
    m_nCount = 0;
    CFF::CType2Parser::Parse(nGlyph);
    if (m_nPointCount > 0) {
        m_pPath = new T::CPath(0);
        m_pPath->Alloc(m_nPointCount, std::min(m_nHintCount, kMaxPathHints));
    }
    m_bCounting = false;
    m_nCount = 0;
    CFF::CType2Parser::Parse(nGlyph);
    return Result(m_pPath, m_pCompound);
}

// Runs the counting pass only, so no path is built; a curve counts as three points. Counting is
// switched off again before the return.
int32_t CType2CharstringToOutlineConverter::CountPoints(int nGlyph)
{
    if (EmptyCharstring(m_pDictionary, nGlyph))
        return 0;
    m_bCounting = true;
    m_nCount = 0;
    CFF::CType2Parser::Parse(nGlyph);
    m_bCounting = false;
    return m_nPointCount;
}

void CType2CharstringToOutlineConverter::Hint(double dPosition, double dWidth, uint8_t nFlags)
{
    if (!m_bHints)
        return;
    if (m_bCounting) {
        ++m_nHintCount;
        return;
    }
    // Type 2 widths can carry a fraction, which is cut off for the comparison: -21.5 still counts
    // as -21.
    GhostStem(dWidth, nFlags, std::trunc(dWidth));
    if (m_pPath)
        m_pPath->AddHint(dPosition, dWidth, nFlags);
}

void CType2CharstringToOutlineConverter::OnVStem(double x, double dx)
{
    Hint(x, dx, T::eHintVertical);
}

void CType2CharstringToOutlineConverter::OnHStem(double y, double dy)
{
    Hint(y, dy, T::eHintHorizontal);
}

// Switches stems on and off for the points that follow; points already added keep their
// references. The mask is read from the highest bit down in the order the hints were added: hint 0
// is 0x80 of byte 0, hint 9 is 0x40 of byte 1. Hints beyond the mask keep their state.
void CType2CharstringToOutlineConverter::OnHintMask(unsigned char const* pMask, int nBytes)
{
    if (!m_bHints || m_bCounting || !m_pPath || !pMask)
        return;
    for (int32_t i = 0; i < m_pPath->m_nHints && i / 8 < nBytes; ++i) {
        bool const bOn = pMask[i / 8] & (0x80 >> (i % 8));
        uint8_t& f = m_pPath->m_pHints[i].flags;
        f = bOn ? uint8_t(f & ~T::eHintInactive) : uint8_t(f | T::eHintInactive);
    }
}

void CType2CharstringToOutlineConverter::OnLineTo(double dx, double dy)
{
    if (m_bCounting)
        ++m_nPointCount;
    else if (m_pPath)
        m_pPath->AddPoint(m_x + dx, m_y + dy, T::ePointLine);
}

void CType2CharstringToOutlineConverter::OnMoveTo(double dx, double dy)
{
    if (m_bCounting)
        ++m_nPointCount;
    else if (m_pPath)
        m_pPath->AddPoint(m_x + dx, m_y + dy, T::ePointMove);
}

void CType2CharstringToOutlineConverter::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3,
                                                   double dy3)
{
    if (m_bCounting)
        m_nPointCount += 3;
    else if (m_pPath)
        Curve(m_pPath, m_x, m_y, dx1, dy1, dx2, dy2, dx3, dy3);
}

void CType2CharstringToOutlineConverter::OnClosePath()
{
    if (!m_bCounting)
        CloseContour(m_pPath);
}

void CType2CharstringToOutlineConverter::OnSeac(double /*asb*/, double adx, double ady, int bchar, int achar)
{
    if (m_bCounting)
        return;
    delete m_pCompound;
    int32_t const nBase = Type2Glyph(m_pDictionary, StandardSid(bchar));
    int32_t const nAccent = Type2Glyph(m_pDictionary, StandardSid(achar));
    // Type2Glyph gives -1 for a character it cannot find; raising it to 0 puts glyph 0 in its
    // place.
    m_pCompound = Seac(std::max(nBase, 0), std::max(nAccent, 0), adx, ady);
}

// ---------------------------------------------------------------------------------------
// Type 1 boxes

bool CType1CharstringToBBoxConverter::Parse(unsigned char const* p, unsigned long nLength, RUV::CRect& rect)
{
    // On null the box is left untouched.
    if (!p)
        return false;
    m_cpx = m_cpy = 0;
    m_nCount = 0;
    // The box passed in is the starting value, so it only ever grows, and calls for several glyphs
    // can gather one common box. With 0..100 on both axes, a point at (120,-5) moves the right
    // edge to 120 and the bottom to -5.
    m_xMin = rect.left;
    m_xMax = rect.right;
    m_yMin = rect.bottom;
    m_yMax = rect.top;
    PFB::CType1CharStringParser::Parse(p, nLength);
    rect = RUV::CRect(m_xMin, m_yMin, m_xMax, m_yMax);
    return true;
}

void CType1CharstringToBBoxConverter::AddPoint(double x, double y)
{
    m_xMin = std::min(m_xMin, x);
    m_xMax = std::max(m_xMax, x);
    m_yMin = std::min(m_yMin, y);
    m_yMax = std::max(m_yMax, y);
}

void CType1CharstringToBBoxConverter::OnLineTo(double dx, double dy)
{
    AddPoint(m_cpx + dx, m_cpy + dy);
}

void CType1CharstringToBBoxConverter::OnMoveTo(double dx, double dy)
{
    // A move counts even if nothing is drawn from it.
    AddPoint(m_cpx + dx, m_cpy + dy);
}

void CType1CharstringToBBoxConverter::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    double const x1 = m_cpx + dx1, y1 = m_cpy + dy1;
    double const x2 = x1 + dx2, y2 = y1 + dy2;
    // Control points count too. The curve lies within their hull, so the box holds it but may be
    // larger: for (0,0) (0,3) (3,3) (3,0) the top is 3, though the curve only reaches 2.25.
    AddPoint(x1, y1);
    AddPoint(x2, y2);
    AddPoint(x2 + dx3, y2 + dy3);
}

// ---------------------------------------------------------------------------------------
// Checkers

void CType1SeacChecker::OnSeac(double, double, double, int bchar, int achar)
{
    if (!m_pFlags || !m_pFont->m_pGlyphNames)
        return;
    for (int nCode : {bchar, achar}) {
        char const* sz = StandardName(nCode);
        if (!sz || !*sz)
            continue;
        // Marks each glyph with that name, not just the first, so the search does not stop at a
        // match. The flag array needs one entry per glyph; flags are only set, never cleared, so
        // several charstrings can share it.
        for (int32_t g = 0; g < m_pFont->m_nGlyphs; ++g)
            if (m_pFont->m_pGlyphNames[g] && std::strcmp(m_pFont->m_pGlyphNames[g], sz) == 0)
                m_pFlags[g] = 1;
    }
}

void CType2SeacChecker::OnSeac(double, double, double, int bchar, int achar)
{
    if (!m_pFlags)
        return;
    for (int nCode : {bchar, achar}) {
        int32_t const g = Type2Glyph(m_pDictionary, StandardSid(nCode));
        // Unlike in the outline converter, a character that is not found marks nothing, not even
        // glyph 0.
        if (g >= 0)
            m_pFlags[g] = 1;
    }
}

// The flag array is indexed by subroutine number and must have an entry for each global
// subroutine.
void CType2GSubrChecker::OnCallGSubr(int nIndex)
{
    // The interpreter reports only numbers of subroutines that exist.
    if (m_pFlags && nIndex >= 0)
        m_pFlags[nIndex] = 1;
}

namespace {
// Thrown to end the walk at the first drawing segment; the interpreter catches codes.
constexpr int kStopDrawn = 100;
} // namespace

// The glyph counts as empty until a line or curve with a nonzero offset clears the flag; moves
// alone leave it empty. The code thrown by the handlers is caught inside the interpreter, so
// control comes back here and the flag holds the answer.
bool CType2CharstringChecker::IsEmpty(int nGlyph)
{
    m_bEmpty = true;
    m_nCount = 0;
    CFF::CType2Parser::Parse(nGlyph);
    return m_bEmpty;
}

void CType2CharstringChecker::OnLineTo(double dx, double dy)
{
    if (dx != 0 || dy != 0) {
        // Set before the throw, since nothing after it runs.
        m_bEmpty = false;
        throw kStopDrawn;
    }
}

void CType2CharstringChecker::OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    // A curve whose six offsets are all 0 stays on one point and does not count as drawing.
    if (dx1 != 0 || dy1 != 0 || dx2 != 0 || dy2 != 0 || dx3 != 0 || dy3 != 0) {
        m_bEmpty = false;
        throw kStopDrawn;
    }
}

} // namespace PDF
