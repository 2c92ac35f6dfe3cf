// The content stream writer: operators as text, with the deferred path and text endings.
#include <rudadu/content/pdfcontentgen.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstream.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace PDF {

// Writes PDF content operators into a buffered stream, holding back those whose form depends on
// what follows. Path calls set flags for an open path, a pending close and a pending clip; a
// painting call folds these into its own operators, while calls such as Save or BeginText first
// end the path through FinishPath. Fractional numbers are looked up in a cache of earlier texts
// before ruv_ftoa formats them into m_szNumber, a shared scratch buffer that the next formatting
// overwrites. EndStream comes last: it flushes and drops m_pOut, after which the low-level writers
// do nothing.
CContentGenerator::CContentGenerator(RUV::IBasicStream<unsigned char>* pStream)
    : CGenerator(RUV::IsObjectAddress(pStream) ? new RUV::CBufferedOutputStream(pStream) : nullptr, false)
{
    // A new object starts without references: the base holds the only one.
    m_pOut = GetOutput();
    m_szNumber[0] = 0;
}

CContentGenerator::~CContentGenerator() = default;

// --- Low-level writers ---------------------------------------------------------------

void CContentGenerator::PutChar(char c)
{
    if (m_pOut)
        m_pOut->WriteChar(static_cast<unsigned char>(c));
}

void CContentGenerator::PutText(char const* sz)
{
    if (m_pOut && sz)
        m_pOut->OnWriteString(sz);
}

namespace {

// A value beyond the range of reals (which the number form would clamp to a 39-digit
// integer that qpdf refuses and mupdf, keeping integer parts in 32 bits, wraps to 0) is
// written as the largest integer that every reader takes back as it is.
constexpr double c_dMaxReal = 3.403e38;
constexpr double c_dBeyondReal = 2147483647.0;

double ClampOperand(double d) noexcept
{
    // Infinities become plus or minus 2147483647. NaN fails both comparisons and passes through
    // unchanged.
    return d > c_dMaxReal ? c_dBeyondReal : d < -c_dMaxReal ? -c_dBeyondReal : d;
}

// Zero and the whole numbers below 10^12 come out of ruv_ftoa as their digits whatever
// the digits and decimals asked (most coordinates and colour components are such):
// written at p, which has room for 13 bytes. Null for any other number, told inline.
[[gnu::always_inline]] inline char* PutWholeNumberAt(char* p, double d) noexcept
{
    // Negative zero compares equal to zero and so loses its sign here.
    if (d == 0) {
        *p = '0';
        return p + 1;
    }
    double const a = std::fabs(d);
    // Below 10^12 the conversion to an integer is exact, so the round trip tells a whole
    // number (NaN fails the first comparison).
    if (!(a >= 1.0 && a < 1e12))
        return nullptr;
    // For -250.0 the magnitude 250 survives the round trip and "-250" is written; 2.5 becomes 2,
    // differs, and is left to the general formatter.
    auto const t = static_cast<uint64_t>(a);
    if (static_cast<double>(t) != a)
        return nullptr;
    if (d < 0)
        *p++ = '-';
    return ruv_utoa_at(p, t);
}

bool PutWholeNumber(RUV::CBufferedOutputStream* pOut, double d)
{
    // The longest text is a sign and twelve digits. It needs no terminating zero, because the
    // length is passed on separately.
    char text[16];
    char const* const pEnd = PutWholeNumberAt(text, d);
    if (!pEnd)
        return false;
    pOut->WriteText(text, static_cast<std::size_t>(pEnd - text));
    return true;
}

} // namespace

// Returns a pointer either into the cache or to m_szNumber. It holds only until the next number
// that misses, which may overwrite the entry, replace the whole cache or reuse the buffer.
[[gnu::always_inline]] inline char const* CContentGenerator::NumberText(double d, int nDigits, int nDecimals,
                                                                        std::size_t& nLength)
{
    uint64_t nBits;
    std::memcpy(&nBits, &d, sizeof nBits);
    // Digits 1 to 12 and decimals -1 to 12: never 0.
    auto const nForm = static_cast<uint32_t>(nDigits) << 8 | static_cast<uint32_t>(nDecimals + 1);
    if (m_pNumberCache) [[likely]] {
        // The multiplication spreads the key into the high bits and the shift keeps just enough of
        // them to index the table. Each slot holds one number, and a later one with the same index
        // replaces it.
        SNumberText const& entry =
            m_pNumberCache[((nBits ^ nForm) * 0x9E3779B97F4A7C15ULL) >> m_nNumberCacheShift];
        // The full key is compared, since different numbers can share a slot. A fresh entry has
        // form 0, which no request has, so it cannot match by accident. With 5 digits and 2
        // decimals the form is 5 * 256 + 3 = 1283.
        if (entry.nForm == nForm && entry.nBits == nBits) {
            nLength = entry.nLength;
            return entry.szText;
        }
    }
    nLength = FormatUncached(d, nDigits, nDecimals);
    return m_szNumber;
}

// Formats a number the cache did not have, leaves the text in m_szNumber and stores it when a
// cache exists. The miss counter decides when a cache is worth its memory.
std::size_t CContentGenerator::FormatUncached(double d, int nDigits, int nDecimals)
{
    uint64_t nBits;
    std::memcpy(&nBits, &d, sizeof nBits);
    auto const nForm = static_cast<uint32_t>(nDigits) << 8 | static_cast<uint32_t>(nDecimals + 1);
    ++m_nNumberMisses;
    if (!m_pNumberCache) {
        // Short streams never pay for the table. The miss that creates it also fills its first
        // entry below.
        if (m_nNumberMisses >= c_nMissesBeforeCaching)
            m_pNumberCache = std::make_unique<SNumberText[]>(std::size_t(1) << c_nNumberCacheBits);
    } else if (m_nNumberMisses == c_nMissesBeforeGrowing) {
        // A fresh, larger cache: its texts come back one miss each.
        m_pNumberCache = std::make_unique<SNumberText[]>(std::size_t(1) << c_nLargeNumberCacheBits);
        // Shift and table size belong together: an old shift would reach only the first part of
        // the larger table. The slot is computed further down, after this change.
        m_nNumberCacheShift = 64 - c_nLargeNumberCacheBits;
    }
    ruv_ftoa(m_szNumber, static_cast<int>(sizeof m_szNumber), nDigits, nDecimals, ClampOperand(d));
    // A tiny negative number that rounds away keeps no sign.
    if (m_szNumber[0] == '-' && m_szNumber[1] == '0' && m_szNumber[2] == 0) {
        m_szNumber[0] = '0';
        m_szNumber[1] = 0;
    }
    std::size_t const nLength = std::strlen(m_szNumber);
    if (!m_pNumberCache)
        return nLength;
    SNumberText& entry = m_pNumberCache[((nBits ^ nForm) * 0x9E3779B97F4A7C15ULL) >> m_nNumberCacheShift];
    // The strict comparison keeps room for the terminating zero. A longer text is not cached and
    // is formatted again each time it occurs.
    if (nLength < sizeof entry.szText) {
        entry.nBits = nBits;
        entry.nForm = nForm;
        entry.nLength = static_cast<uint8_t>(nLength);
        // The whole block: bytes beyond the terminating zero never count.
        std::memcpy(entry.szText, m_szNumber, sizeof entry.szText);
    }
    return nLength;
}

// Guarantees that the text ends up in m_szNumber, which is where PutFormatted reads it, whether or
// not the cache had it.
std::size_t CContentGenerator::FormatCached(double d, int nDigits, int nDecimals)
{
    std::size_t nLength;
    char const* const sz = NumberText(d, nDigits, nDecimals, nLength);
    // A different pointer means a cache hit. The whole block is copied, terminating zero included.
    if (sz != m_szNumber)
        std::memcpy(m_szNumber, sz, sizeof SNumberText::szText);
    return nLength;
}

// Values outside the accepted ranges fall back to 12 digits and to -1 for decimals: a precision of
// 0 with 15 decimals yields 12 and -1. NumberText relies on these ranges when it builds its key.
void CContentGenerator::NumberForm(int& nDigits, int& nDecimals) const noexcept
{
    nDigits = m_iPrecision >= 1 && m_iPrecision <= 12 ? m_iPrecision : 12;
    nDecimals = m_iDecimals >= 0 && m_iDecimals <= 12 ? m_iDecimals : -1;
}

// Colour components get fewer decimals than coordinates. A precision of -1 gives 7 decimals, 2
// gives 2, and 5 gives 3; m_iDecimals can only lower that. With 7 decimals one third is written as
// 0.3333333.
void CContentGenerator::ColorForm(int& nDigits, int& nDecimals) const noexcept
{
    nDigits = m_iPrecision >= 1 && m_iPrecision <= 12 ? m_iPrecision : 12;
    nDecimals = 7;
    if (m_iPrecision != -1)
        nDecimals = m_iPrecision < 3 ? m_iPrecision : 3;
    if (m_iDecimals >= 0 && m_iDecimals <= 12 && m_iDecimals < nDecimals)
        nDecimals = m_iDecimals;
    // A precision below -1 would otherwise arrive here as a negative count.
    if (nDecimals < 0)
        nDecimals = 0;
}

std::size_t CContentGenerator::FormatNumberText(double d)
{
    int nDigits;
    int nDecimals;
    NumberForm(nDigits, nDecimals);
    return FormatCached(d, nDigits, nDecimals);
}

std::size_t CContentGenerator::FormatColorText(double d)
{
    int nDigits;
    int nDecimals;
    ColorForm(nDigits, nDecimals);
    return FormatCached(d, nDigits, nDecimals);
}

// Inline where the operands are written: it is the work of every number.
[[gnu::always_inline]] inline char* CContentGenerator::PutNumberAt(char* p, double d, int nDigits, int nDecimals)
{
    // The caller must have c_nNumberRoom bytes free at p even for a short number, because fixed
    // blocks are copied. No terminating zero is promised at the returned end.
    if (char* const pEnd = PutWholeNumberAt(p, d))
        return pEnd;
    std::size_t nLength;
    char const* const sz = NumberText(d, nDigits, nDecimals, nLength);
    // The text is copied as a whole fixed block, of which only its length counts: p has
    // the room, and a cached text's block or m_szNumber's first bytes are there to read.
    if (sz != m_szNumber)
        std::memcpy(p, sz, sizeof SNumberText::szText);
    else
        std::memcpy(p, sz, c_nNumberRoom);
    return p + nLength;
}

// Writes the operands separated by single spaces, with none after the last. In the fast case it
// returns the position behind them without moving the stream's write pointer, so that the caller
// can append the operator and then advance once.
char* CContentGenerator::PutOperands(double const* pNumbers, int nCount, std::size_t nOperator)
{
    if (!m_pOut)
        return nullptr;
    // Each operand is reckoned at its full block plus a separator, and nOperator reserves the
    // bytes for what the caller appends. This one test replaces a check for every number.
    std::size_t const nNeeded = static_cast<std::size_t>(nCount) * (c_nNumberRoom + 1) + nOperator;
    if (m_pOut->GetRoom() < nNeeded) {
        // Near the end of the buffer: piece by piece, flushing where it fills.
        for (int i = 0; i < nCount; ++i) {
            if (i)
                PutChar(' ');
            PutNumber(pNumbers[i]);
        }
        // Null means there is nothing left to place at a pointer: the operands have already gone
        // through the stream, or there is no output at all.
        return nullptr;
    }
    int nDigits;
    int nDecimals;
    NumberForm(nDigits, nDecimals);
    auto* p = reinterpret_cast<char*>(m_pOut->GetWritePointer());
    for (int i = 0; i < nCount; ++i) {
        if (i)
            *p++ = ' ';
        p = PutNumberAt(p, pNumbers[i], nDigits, nDecimals);
    }
    return p;
}

// Expects the text in m_szNumber and a non-null m_pOut; the callers test the latter before
// formatting.
void CContentGenerator::PutFormatted(std::size_t nLength)
{
    // A short text goes into the buffer as one fixed block, of which only its length
    // counts; what lies beyond is overwritten by the next write.
    constexpr std::size_t c_nBlock = 32;
    unsigned char* const p = m_pOut->GetWritePointer();
    if (nLength <= c_nBlock && m_pOut->GetRoom() >= c_nBlock) {
        std::memcpy(p, m_szNumber, c_nBlock);
        m_pOut->SetWritePointer(p + nLength);
    } else {
        m_pOut->OnWriteString(m_szNumber);
    }
}

// Whole numbers bypass both the cache and m_szNumber.
void CContentGenerator::PutNumber(double d)
{
    if (m_pOut && !PutWholeNumber(m_pOut, d))
        PutFormatted(FormatNumberText(d));
}

void CContentGenerator::PutColorComponent(double d)
{
    if (m_pOut && !PutWholeNumber(m_pOut, d))
        PutFormatted(FormatColorText(d));
}

void CContentGenerator::PutName(char const* szName)
{
    if (m_pOut)
        WriteName(szName);
}

void CContentGenerator::PutString(CString const& s)
{
    if (m_pOut)
        WriteString(s);
}

// Scalars other than strings bring a trailing space, so that the next operand or operator cannot
// run into them. Strings, brackets and dictionary marks delimit themselves. A kind not listed
// writes nothing.
void CContentGenerator::PutOperand(CContentOperand const& o)
{
    switch (o.m_iKind) {
    case CScanner::eTokenNull:
        PutLiteral("null ");
        break;
    case CScanner::eTokenFalse:
        PutLiteral("false ");
        break;
    case CScanner::eTokenTrue:
        PutLiteral("true ");
        break;
    case CScanner::eTokenInteger:
        if (m_pOut)
            WriteInt(o.m_iValue);
        PutChar(' ');
        break;
    case CScanner::eTokenReal:
        PutNumber(o.m_dValue);
        PutChar(' ');
        break;
    case CScanner::eTokenString:
        PutString(o.m_String);
        break;
    case CScanner::eTokenName:
        PutName(o.m_Name.c_str());
        PutChar(' ');
        break;
    case CScanner::eTokenArrayBegin:
        PutChar('[');
        break;
    case CScanner::eTokenArrayEnd:
        PutChar(']');
        break;
    case CScanner::eTokenDictBegin:
        PutLiteral("<<");
        break;
    case CScanner::eTokenDictEnd:
        PutLiteral(">>");
        break;
    default:
        break;
    }
}

// --- The two recurring steps -----------------------------------------------------------

void CContentGenerator::FinishPath()
{
    // Ends a path that no painting operator consumed. With none open it does nothing, so callers
    // need not check first.
    if (!m_bPathOpen)
        return;
    // The order is fixed by the PDF syntax: the close still belongs to construction, and the clip
    // operator must stand directly before the one that ends the path. A closed path used for
    // clipping comes out as h, W, n.
    if (m_bClosePending)
        PutLiteral("h\n");
    if (m_bClipPending)
        PutText(m_bClipEvenOdd ? "W*\n" : "W\n");
    PutLiteral("n\n");
    m_bClosePending = false;
    m_bClipPending = false;
    m_bPathOpen = false;
}

// Harmless outside a text object, which lets every operator that cannot stand inside one call it
// unconditionally.
void CContentGenerator::EndTextObject()
{
    if (!m_bInText)
        return;
    PutLiteral("ET\n");
    m_bInText = false;
}

// --- Path construction -------------------------------------------------------------------

bool CContentGenerator::Move(double x, double y)
{
    EndTextObject();
    // Must come before the new "m", or the deferred "h" would close the new subpath instead of the
    // old one.
    WritePendingClose();
    PutOperation({x, y}, " m\n");
    m_bPathOpen = true;
    // The subpath start is remembered because closing brings the current point back to it.
    m_dCurrentX = m_dSubpathX = x;
    m_dCurrentY = m_dSubpathY = y;
    return true;
}

// Writes the deferred close once construction goes on after it. The current point moves back to
// the subpath start, and Curve depends on this when it picks its short form.
void CContentGenerator::WritePendingClose()
{
    if (!m_bClosePending)
        return;
    PutLiteral("h\n");
    m_bClosePending = false;
    m_dCurrentX = m_dSubpathX;
    m_dCurrentY = m_dSubpathY;
}

// Without an open path there is no current point to draw from, so nothing is written and the call
// returns false.
bool CContentGenerator::Line(double x, double y)
{
    if (!m_bPathOpen)
        return false;
    WritePendingClose();
    PutOperation({x, y}, " l\n");
    m_dCurrentX = x;
    m_dCurrentY = y;
    return true;
}

bool CContentGenerator::Curve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (!m_bPathOpen)
        return false;
    // The pending close goes first because it changes the current point compared next.
    WritePendingClose();
    // The shorter operators need exactly equal coordinates. From (10, 10), a curve with control
    // points (10, 10) and (20, 30) ending at (40, 40) is written as "20 30 40 40 v". If both
    // conditions hold, "v" wins.
    if (x1 == m_dCurrentX && y1 == m_dCurrentY) {
        PutOperation({x2, y2, x3, y3}, " v\n");
    } else if (x2 == x3 && y2 == y3) {
        PutOperation({x1, y1, x3, y3}, " y\n");
    } else {
        PutOperation({x1, y1, x2, y2, x3, y3}, " c\n");
    }
    m_dCurrentX = x3;
    m_dCurrentY = y3;
    return true;
}

bool CContentGenerator::Rectangle(double x, double y, double dWidth, double dHeight)
{
    EndTextObject();
    WritePendingClose();
    PutOperation({x, y, dWidth, dHeight}, " re\n");
    m_bPathOpen = true;
    // "re" leaves the current point at the rectangle's start, so a following "v" is
    // measured from there.
    m_dCurrentX = m_dSubpathX = x;
    m_dCurrentY = m_dSubpathY = y;
    return true;
}

// Only notes the close. Stroking can then merge it into "s" or "b", while any further construction
// writes it out as "h". Repeated calls still give a single close.
bool CContentGenerator::CloseSubpath()
{
    if (!m_bPathOpen)
        return false;
    m_bClosePending = true;
    return true;
}

// The clip operator is written when the path ends, and m_bClipEvenOdd is read at that moment
// rather than here. Without an open path the request is dropped.
void CContentGenerator::SetClipPath()
{
    if (m_bPathOpen)
        m_bClipPending = true;
}

// --- Path painting -------------------------------------------------------------------------

bool CContentGenerator::StrokePath()
{
    if (!m_bPathOpen)
        return false;
    // The clip operator precedes the painting operator, which then both paints the path and lets
    // the clip take effect.
    if (m_bClipPending)
        PutText(m_bClipEvenOdd ? "W*\n" : "W\n");
    // Lower case "s" closes and strokes in one operator, so no separate "h" is needed.
    if (m_bClosePending)
        PutLiteral("s\n");
    else
        PutLiteral("S\n");
    // Painting consumes the path. A flag left set would attach an old close or clip to the next
    // one.
    m_bClosePending = m_bClipPending = m_bPathOpen = false;
    return true;
}

bool CContentGenerator::FillPath()
{
    if (!m_bPathOpen)
        return false;
    // PDF has no operator that closes and fills, so the close is written out, ahead of the clip
    // operator.
    if (m_bClosePending)
        PutLiteral("h\n");
    if (m_bClipPending)
        PutText(m_bClipEvenOdd ? "W*\n" : "W\n");
    if (m_bFillEvenOdd)
        PutLiteral("f*\n");
    else
        PutLiteral("f\n");
    m_bClosePending = m_bClipPending = m_bPathOpen = false;
    return true;
}

bool CContentGenerator::StrokeAndFillPath()
{
    if (!m_bPathOpen)
        return false;
    if (m_bClipPending)
        PutText(m_bClipEvenOdd ? "W*\n" : "W\n");
    // The fill rule and the pending close together choose among four operators: closed and
    // even-odd gives "b*", open and nonzero gives "B".
    if (m_bClosePending)
        PutText(m_bFillEvenOdd ? "b*\n" : "b\n");
    else
        PutText(m_bFillEvenOdd ? "B*\n" : "B\n");
    m_bClosePending = m_bClipPending = m_bPathOpen = false;
    return true;
}

bool CContentGenerator::EndNoPaintPath()
{
    if (!m_bPathOpen)
        return false;
    FinishPath();
    return true;
}

// --- Graphics state --------------------------------------------------------------------------

bool CContentGenerator::Save()
{
    // "q" may not stand inside a path object: the open path ends first, as at "Q".
    FinishPath();
    EndTextObject();
    PutLiteral("q\n");
    return true;
}

bool CContentGenerator::Restore()
{
    FinishPath();
    EndTextObject();
    PutLiteral("Q\n");
    return true;
}

// An identity matrix writes nothing and therefore leaves an open path or text object undisturbed;
// any other matrix ends both first.
void CContentGenerator::CTM(CTransformMatrix const& m)
{
    if (m.IsIdentity())
        return;
    FinishPath();
    EndTextObject();
    PutOperation({m.a, m.b, m.c, m.d, m.e, m.f}, " cm\n");
}

void CContentGenerator::LineWidth(double dWidth)
{
    PutNumber(dWidth);
    PutLiteral(" w\n");
}

void CContentGenerator::LineCap(int iCap)
{
    if (!m_pOut)
        return;
    // A 32-bit integer takes at most 11 characters, so the operator and the terminating zero fit
    // easily.
    char sz[32];
    CGenerator::sprintf(sz, "%d J\n", iCap);
    PutText(sz);
}

void CContentGenerator::LineJoin(int iJoin)
{
    if (!m_pOut)
        return;
    char sz[32];
    CGenerator::sprintf(sz, "%d j\n", iJoin);
    PutText(sz);
}

void CContentGenerator::MiterLimit(double dLimit)
{
    PutNumber(dLimit);
    PutLiteral(" M\n");
}

void CContentGenerator::FlatnessTolerance(double dFlatness)
{
    PutNumber(dFlatness);
    PutLiteral(" i\n");
}

// A null array gives the solid line "[] 0 d" at phase 0. Each element is followed by a space, so
// {3, 2} comes out as "[3 2 ] 0 d".
void CContentGenerator::DashPattern(double const* pDash, int nCount, double dPhase)
{
    PutChar('[');
    if (pDash) {
        for (int i = 0; i < nCount; ++i) {
            PutNumber(pDash[i]);
            PutChar(' ');
        }
    }
    PutLiteral("] ");
    PutNumber(dPhase);
    PutLiteral(" d\n");
}

void CContentGenerator::RenderingIntent(char const* szIntent)
{
    if (!szIntent)
        return;
    PutName(szIntent);
    PutLiteral(" ri\n");
}

void CContentGenerator::SetGraphicsStateParameters(char const* szName)
{
    if (!szName)
        return;
    PutName(szName);
    PutLiteral(" gs\n");
}

// --- Colour ------------------------------------------------------------------------------------

void CContentGenerator::FillColorSpace(char const* szName)
{
    if (!szName)
        return;
    PutName(szName);
    PutLiteral(" cs\n");
}

void CContentGenerator::StrokeColorSpace(char const* szName)
{
    if (!szName)
        return;
    PutName(szName);
    PutLiteral(" CS\n");
}

void CContentGenerator::SetColorSpace(char const* szName, bool bStroke)
{
    // A null name selects the Pattern colour space, unlike in FillColorSpace and StrokeColorSpace,
    // which write nothing for null.
    PutName(szName ? szName : "Pattern");
    if (bStroke)
        PutLiteral(" CS\n");
    else
        PutLiteral(" cs\n");
}

// Writes the components, then the pattern name if there is one, then the operator. A pattern
// without underlying colour has a count of 0, and only its name is written.
void CContentGenerator::SetColor(CColor const& color, char const* szPattern, bool bStroke)
{
    int n = color.m_nCount;
    if (n > CColor::c_nMaxComponents)
        n = CColor::c_nMaxComponents;
    // One test covers all components, each with its trailing space; the write pointer moves once
    // at the end. Otherwise the components go out one at a time and the stream may flush in
    // between.
    if (m_pOut && m_pOut->GetRoom() >= static_cast<std::size_t>(n > 0 ? n : 0) * (c_nNumberRoom + 1)) {
        int nDigits;
        int nDecimals;
        ColorForm(nDigits, nDecimals);
        auto* p = reinterpret_cast<char*>(m_pOut->GetWritePointer());
        for (int i = 0; i < n; ++i) {
            p = PutNumberAt(p, color.m_aComponents[i], nDigits, nDecimals);
            *p++ = ' ';
        }
        m_pOut->SetWritePointer(reinterpret_cast<unsigned char*>(p));
    } else {
        for (int i = 0; i < n; ++i) {
            PutColorComponent(color.m_aComponents[i]);
            PutChar(' ');
        }
    }
    if (szPattern) {
        PutName(szPattern);
        PutChar(' ');
    }
    if (bStroke)
        PutLiteral("SCN\n");
    else
        PutLiteral("scn\n");
}

void CContentGenerator::FillColor(CColor const& color, char const* szPattern)
{
    SetColor(color, szPattern, false);
}

void CContentGenerator::StrokeColor(CColor const& color, char const* szPattern)
{
    SetColor(color, szPattern, true);
}

// Uses the short operators that select a device colour space and its colour together. Any other
// type, or null values, writes nothing; pValues must hold 1, 3 or 4 numbers for gray, RGB or CMYK.
void CContentGenerator::SetColorSpaceAndColor(DOC::CColorSpace::TType type, double const* pValues, bool bStroke)
{
    int n;
    char const* szOp;
    switch (type) {
    case DOC::CColorSpace::eDeviceGray:
        n = 1;
        szOp = bStroke ? " G\n" : " g\n";
        break;
    case DOC::CColorSpace::eDeviceRGB:
        n = 3;
        szOp = bStroke ? " RG\n" : " rg\n";
        break;
    case DOC::CColorSpace::eDeviceCMYK:
        n = 4;
        szOp = bStroke ? " K\n" : " k\n";
        break;
    default:
        return;
    }
    if (!pValues)
        return;
    for (int i = 0; i < n; ++i) {
        if (i)
            PutChar(' ');
        PutColorComponent(pValues[i]);
    }
    PutText(szOp);
}

bool CContentGenerator::FillWithShading(char const* szName)
{
    // The path and text object are ended before the name is tested, so they are closed even when
    // the call returns false.
    FinishPath();
    EndTextObject();
    if (!szName)
        return false;
    PutName(szName);
    PutLiteral(" sh\n");
    return true;
}

// --- External objects and inline images ------------------------------------------------------

void CContentGenerator::InvokeXObject(char const* szName)
{
    // Here a null name returns before anything is written, and an open path stays open.
    if (!szName)
        return;
    FinishPath();
    EndTextObject();
    PutName(szName);
    PutLiteral(" Do\n");
}

// Copies the dictionary entries and then the data exactly as pData delivers it, so the data must
// already be encoded the way the dictionary says. Without a data stream the image is written with
// empty data and the call succeeds.
bool CContentGenerator::InlineImage(CObjectPtr const& dictionary, RUV::IBasicStream<unsigned char>* pData)
{
    CObject* pDict = dictionary.get();
    if (!RUV::IsObjectAddress(pDict) || !pDict->IsDictionary())
        return false;
    FinishPath();
    EndTextObject();
    PutLiteral("BI\n");
    for (int i = pDict->GetBegin(); i != pDict->GetEnd(); i = pDict->GetNext(i)) {
        PutName(pDict->GetKey(i));
        PutChar(' ');
        if (m_pOut)
            GenerateValue<false>(pDict->GetValue(i));
        PutChar('\n');
    }
    PutLiteral("ID\n");
    bool bOk = true;
    if (RUV::IsObjectAddress(pData)) {
        unsigned char buffer[4096];
        for (;;) {
            int64_t const n = pData->Read2(buffer, sizeof buffer);
            // A read error is remembered but does not stop the closing "EI", so the operators stay
            // paired and only the return value tells of the failure.
            if (n < 0)
                bOk = false;
            if (n <= 0)
                break;
            if (m_pOut)
                m_pOut->Write(buffer, static_cast<uint64_t>(n));
        }
    }
    PutLiteral("\nEI\n");
    return bOk;
}

// --- Text ----------------------------------------------------------------------------------------

void CContentGenerator::BeginText()
{
    // A path object and a text object cannot overlap, so an unpainted path is ended here.
    FinishPath();
    // Text objects do not nest: a "BT" inside an open one would be invalid.
    EndTextObject();
    PutLiteral("BT\n");
    m_bInText = true;
}

void CContentGenerator::EndText()
{
    EndTextObject();
}

void CContentGenerator::CharacterSpacing(double dSpacing)
{
    PutNumber(dSpacing);
    PutLiteral(" Tc\n");
}

void CContentGenerator::WordSpacing(double dSpacing)
{
    PutNumber(dSpacing);
    PutLiteral(" Tw\n");
}

void CContentGenerator::HorizontalScaling(double dScale)
{
    // The operator takes a percentage while the argument is a factor: 0.5 is written as 50.
    PutNumber(dScale * 100);
    PutLiteral(" Tz\n");
}

void CContentGenerator::TextLeading(double dLeading)
{
    PutNumber(dLeading);
    PutLiteral(" TL\n");
}

void CContentGenerator::TextRenderingMode(int iMode)
{
    PutNumber(iMode);
    PutLiteral(" Tr\n");
}

void CContentGenerator::TextRise(double dRise)
{
    PutNumber(dRise);
    PutLiteral(" Ts\n");
}

void CContentGenerator::Font(char const* szName, double dSize)
{
    PutName(szName);
    PutChar(' ');
    PutNumber(dSize);
    PutLiteral(" Tf\n");
}

void CContentGenerator::MoveToNextLine(double tx, double ty)
{
    PutOperation({tx, ty}, " Td\n");
}

void CContentGenerator::TextMatrix(CTransformMatrix const& m)
{
    PutOperation({m.a, m.b, m.c, m.d, m.e, m.f}, " Tm\n");
}

// Shown text is dropped outside a text object, where the operator would be invalid. The other
// three text-showing methods keep the same rule.
void CContentGenerator::ShowText(CString const& text)
{
    if (!m_bInText)
        return;
    PutString(text);
    PutLiteral(" Tj\n");
}

void CContentGenerator::ShowTextQuote(CString const& text)
{
    if (!m_bInText)
        return;
    PutString(text);
    PutLiteral("'\n");
}

void CContentGenerator::ShowTextDblQuote(double aw, double ac, CString const& text)
{
    if (!m_bInText)
        return;
    PutNumber(aw);
    PutChar(' ');
    PutNumber(ac);
    // No space is needed after the second number, because the string's opening delimiter ends it.
    PutString(text);
    PutLiteral("\"\n");
}

void CContentGenerator::Text(CString const& text)
{
    PutString(text);
}

// Adds no separator, brackets or operator; the caller has to write those around it.
void CContentGenerator::Adjustment(double dValue)
{
    PutNumber(dValue);
}

void CContentGenerator::ShowTextWithAdjustment(CContentOperand const* pElements, int nCount)
{
    if (!m_bInText)
        return;
    PutChar('[');
    // Numbers need a separator before them unless a string's delimiter ends the
    // previous element.
    bool bAfterNumber = false;
    // Numbers 10, string A, then 5 and 3 become "[10(A)5 3] TJ". Elements that are neither strings
    // nor numbers are skipped, and a null array gives an empty pair of brackets.
    for (int i = 0; pElements && i < nCount; ++i) {
        CContentOperand const& e = pElements[i];
        if (e.m_iKind == CScanner::eTokenString) {
            PutString(e.m_String);
            bAfterNumber = false;
        } else if (e.m_iKind == CScanner::eTokenInteger || e.m_iKind == CScanner::eTokenReal) {
            if (bAfterNumber)
                PutChar(' ');
            PutNumber(e.m_iKind == CScanner::eTokenInteger ? static_cast<double>(e.m_iValue) : e.m_dValue);
            bAfterNumber = true;
        }
    }
    PutLiteral("] TJ\n");
}

// --- Type 3 glyph procedures -------------------------------------------------------------------

void CContentGenerator::GlyphWidth(double wx, double wy)
{
    PutOperation({wx, wy}, " d0\n");
}

void CContentGenerator::BoundingBox(double wx, double wy, double llx, double lly, double urx, double ury)
{
    PutOperation({wx, wy, llx, lly, urx, ury}, " d1\n");
}

// --- Marked content ---------------------------------------------------------------------------

void CContentGenerator::WriteMarkedContent(char const* szTag, CContentOperand const* pOperands, int nCount,
                                           char const* szNoProps, char const* szProps)
{
    // Serves both the marked-content sequences and the single points: the caller supplies the
    // operator for each case, and the operand count decides which is written. The operands are
    // tokens, so a property dictionary arrives as its opening mark, its contents and its closing
    // mark.
    PutName(szTag);
    PutChar(' ');
    if (nCount < 1 || !pOperands) {
        PutText(szNoProps);
        return;
    }
    for (int i = 0; i < nCount; ++i)
        PutOperand(pOperands[i]);
    PutText(szProps);
}

void CContentGenerator::BeginMarkedContent(char const* szTag, CContentOperand const* pOperands, int nCount)
{
    WriteMarkedContent(szTag, pOperands, nCount, "BMC\n", "BDC\n");
}

void CContentGenerator::DesignateMarkedContentPoint(char const* szTag, CContentOperand const* pOperands, int nCount)
{
    WriteMarkedContent(szTag, pOperands, nCount, "MP\n", "DP\n");
}

// Takes the properties as one object instead of tokens. An unusable handle counts as having none
// and selects "BMC".
void CContentGenerator::BeginMarkedContent(char const* szTag, CObjectPtr const& properties)
{
    PutName(szTag);
    PutChar(' ');
    if (!RUV::IsObjectAddress(properties.get())) {
        PutLiteral("BMC\n");
        return;
    }
    if (m_pOut)
        GenerateValue<false>(properties);
    // A name (or a reference) runs into the operator without a separator: "/MC0BDC" would
    // read as one name and lose the operator.
    bool const bDelimited = properties->GetObjNumber() == 0 &&
                            (properties->IsDictionary() || properties->IsArray() || properties->IsString());
    if (!bDelimited)
        PutChar(' ');
    PutLiteral("BDC\n");
}

void CContentGenerator::EndMarkedContent()
{
    PutLiteral("EMC\n");
}

// --- Other ---------------------------------------------------------------------------------------

void CContentGenerator::Operator(char const* szOperator)
{
    // The text is passed through as it is and the path and text flags are not updated. An operator
    // that opens or ends a path or text object is therefore unknown to the methods that rely on
    // those flags.
    PutText(szOperator);
    PutChar('\n');
}

bool CContentGenerator::EndStream()
{
    // Both endings must be written before the flush to reach the output.
    FinishPath();
    EndTextObject();
    if (!m_pOut)
        return false;
    bool const bOk = m_pOut->Flush();
    // Only the borrowed pointer is cleared, since the base owns the buffered stream. Later writes
    // become no-ops, and a second call returns false.
    m_pOut = nullptr;
    return bOk;
}

} // namespace PDF
