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
    return d > c_dMaxReal ? c_dBeyondReal : d < -c_dMaxReal ? -c_dBeyondReal : d;
}

// Zero and the whole numbers below 10^12 come out of ruv_ftoa as their digits whatever
// the digits and decimals asked (most coordinates and colour components are such):
// written straight into the output. False for any other number.
bool PutWholeNumber(RUV::CBufferedOutputStream* pOut, double d)
{
    if (d == 0) {
        pOut->WriteChar('0');
        return true;
    }
    double const a = std::fabs(d);
    if (!(a >= 1.0 && a < 1e12 && a == std::floor(a)))
        return false;
    char text[16];
    int n = static_cast<int>(sizeof text);
    text[--n] = 0;
    for (auto t = static_cast<uint64_t>(a); t != 0; t /= 10)
        text[--n] = static_cast<char>('0' + t % 10);
    if (d < 0)
        text[--n] = '-';
    pOut->OnWriteString(text + n);
    return true;
}

} // namespace

std::size_t CContentGenerator::FormatCached(double d, int nDigits, int nDecimals)
{
    uint64_t nBits;
    std::memcpy(&nBits, &d, sizeof nBits);
    // Digits 1 to 12 and decimals -1 to 12: never 0.
    auto const nForm = static_cast<uint32_t>(nDigits) << 8 | static_cast<uint32_t>(nDecimals + 1);
    if (!m_pNumberCache)
        m_pNumberCache = std::make_unique<SNumberText[]>(std::size_t(1) << c_nNumberCacheBits);
    SNumberText& entry =
        m_pNumberCache[((nBits ^ nForm) * 0x9E3779B97F4A7C15ULL) >> (64 - c_nNumberCacheBits)];
    if (entry.nForm == nForm && entry.nBits == nBits) {
        std::memcpy(m_szNumber, entry.szText, sizeof entry.szText);
        return entry.nLength;
    }
    ruv_ftoa(m_szNumber, static_cast<int>(sizeof m_szNumber), nDigits, nDecimals, ClampOperand(d));
    // A tiny negative number that rounds away keeps no sign.
    if (m_szNumber[0] == '-' && m_szNumber[1] == '0' && m_szNumber[2] == 0) {
        m_szNumber[0] = '0';
        m_szNumber[1] = 0;
    }
    std::size_t const nLength = std::strlen(m_szNumber);
    if (nLength < sizeof entry.szText) {
        entry.nBits = nBits;
        entry.nForm = nForm;
        entry.nLength = static_cast<uint8_t>(nLength);
        std::memcpy(entry.szText, m_szNumber, nLength + 1);
    }
    return nLength;
}

std::size_t CContentGenerator::FormatNumberText(double d)
{
    int const nDigits = m_iPrecision >= 1 && m_iPrecision <= 12 ? m_iPrecision : 12;
    int const nDecimals = m_iDecimals >= 0 && m_iDecimals <= 12 ? m_iDecimals : -1;
    return FormatCached(d, nDigits, nDecimals);
}

std::size_t CContentGenerator::FormatColorText(double d)
{
    int const nDigits = m_iPrecision >= 1 && m_iPrecision <= 12 ? m_iPrecision : 12;
    int nDecimals = 7;
    if (m_iPrecision != -1)
        nDecimals = m_iPrecision < 3 ? m_iPrecision : 3;
    if (m_iDecimals >= 0 && m_iDecimals <= 12 && m_iDecimals < nDecimals)
        nDecimals = m_iDecimals;
    if (nDecimals < 0)
        nDecimals = 0;
    return FormatCached(d, nDigits, nDecimals);
}

char const* CContentGenerator::FormatNumber(double d)
{
    FormatNumberText(d);
    return m_szNumber;
}

char const* CContentGenerator::FormatColorComponent(double d)
{
    FormatColorText(d);
    return m_szNumber;
}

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

void CContentGenerator::PutNumber(double d)
{
    if (m_pOut && !PutWholeNumber(m_pOut, d))
        PutFormatted(FormatNumberText(d));
}

void CContentGenerator::PutNumbers(std::initializer_list<double> numbers)
{
    bool bFirst = true;
    for (double d : numbers) {
        if (!bFirst)
            PutChar(' ');
        PutNumber(d);
        bFirst = false;
    }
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

void CContentGenerator::PutOperand(CContentOperand const& o)
{
    switch (o.m_iKind) {
    case CScanner::eTokenNull:
        PutText("null ");
        break;
    case CScanner::eTokenFalse:
        PutText("false ");
        break;
    case CScanner::eTokenTrue:
        PutText("true ");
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
        PutText("<<");
        break;
    case CScanner::eTokenDictEnd:
        PutText(">>");
        break;
    default:
        break;
    }
}

// --- The two recurring steps -----------------------------------------------------------

void CContentGenerator::FinishPath()
{
    if (!m_bPathOpen)
        return;
    if (m_bClosePending)
        PutText("h\n");
    if (m_bClipPending)
        PutText(m_bClipEvenOdd ? "W*\n" : "W\n");
    PutText("n\n");
    m_bClosePending = false;
    m_bClipPending = false;
    m_bPathOpen = false;
}

void CContentGenerator::EndTextObject()
{
    if (!m_bInText)
        return;
    PutText("ET\n");
    m_bInText = false;
}

// --- Path construction -------------------------------------------------------------------

bool CContentGenerator::Move(double x, double y)
{
    EndTextObject();
    WritePendingClose();
    PutNumbers({x, y});
    PutText(" m\n");
    m_bPathOpen = true;
    m_dCurrentX = m_dSubpathX = x;
    m_dCurrentY = m_dSubpathY = y;
    return true;
}

void CContentGenerator::WritePendingClose()
{
    if (!m_bClosePending)
        return;
    PutText("h\n");
    m_bClosePending = false;
    m_dCurrentX = m_dSubpathX;
    m_dCurrentY = m_dSubpathY;
}

bool CContentGenerator::Line(double x, double y)
{
    if (!m_bPathOpen)
        return false;
    WritePendingClose();
    PutNumbers({x, y});
    PutText(" l\n");
    m_dCurrentX = x;
    m_dCurrentY = y;
    return true;
}

bool CContentGenerator::Curve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (!m_bPathOpen)
        return false;
    WritePendingClose();
    if (x1 == m_dCurrentX && y1 == m_dCurrentY) {
        PutNumbers({x2, y2, x3, y3});
        PutText(" v\n");
    } else if (x2 == x3 && y2 == y3) {
        PutNumbers({x1, y1, x3, y3});
        PutText(" y\n");
    } else {
        PutNumbers({x1, y1, x2, y2, x3, y3});
        PutText(" c\n");
    }
    m_dCurrentX = x3;
    m_dCurrentY = y3;
    return true;
}

bool CContentGenerator::Rectangle(double x, double y, double dWidth, double dHeight)
{
    EndTextObject();
    WritePendingClose();
    PutNumbers({x, y, dWidth, dHeight});
    PutText(" re\n");
    m_bPathOpen = true;
    // "re" leaves the current point at the rectangle's start, so a following "v" is
    // measured from there.
    m_dCurrentX = m_dSubpathX = x;
    m_dCurrentY = m_dSubpathY = y;
    return true;
}

bool CContentGenerator::CloseSubpath()
{
    if (!m_bPathOpen)
        return false;
    m_bClosePending = true;
    return true;
}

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
    if (m_bClipPending)
        PutText(m_bClipEvenOdd ? "W*\n" : "W\n");
    PutText(m_bClosePending ? "s\n" : "S\n");
    m_bClosePending = m_bClipPending = m_bPathOpen = false;
    return true;
}

bool CContentGenerator::FillPath()
{
    if (!m_bPathOpen)
        return false;
    if (m_bClosePending)
        PutText("h\n");
    if (m_bClipPending)
        PutText(m_bClipEvenOdd ? "W*\n" : "W\n");
    PutText(m_bFillEvenOdd ? "f*\n" : "f\n");
    m_bClosePending = m_bClipPending = m_bPathOpen = false;
    return true;
}

bool CContentGenerator::StrokeAndFillPath()
{
    if (!m_bPathOpen)
        return false;
    if (m_bClipPending)
        PutText(m_bClipEvenOdd ? "W*\n" : "W\n");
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
    PutText("q\n");
    return true;
}

bool CContentGenerator::Restore()
{
    FinishPath();
    EndTextObject();
    PutText("Q\n");
    return true;
}

void CContentGenerator::CTM(CTransformMatrix const& m)
{
    if (m.IsIdentity())
        return;
    FinishPath();
    EndTextObject();
    PutNumbers({m.a, m.b, m.c, m.d, m.e, m.f});
    PutText(" cm\n");
}

void CContentGenerator::LineWidth(double dWidth)
{
    PutNumber(dWidth);
    PutText(" w\n");
}

void CContentGenerator::LineCap(int iCap)
{
    if (!m_pOut)
        return;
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
    PutText(" M\n");
}

void CContentGenerator::FlatnessTolerance(double dFlatness)
{
    PutNumber(dFlatness);
    PutText(" i\n");
}

void CContentGenerator::DashPattern(double const* pDash, int nCount, double dPhase)
{
    PutChar('[');
    if (pDash) {
        for (int i = 0; i < nCount; ++i) {
            PutNumber(pDash[i]);
            PutChar(' ');
        }
    }
    PutText("] ");
    PutNumber(dPhase);
    PutText(" d\n");
}

void CContentGenerator::RenderingIntent(char const* szIntent)
{
    if (!szIntent)
        return;
    PutName(szIntent);
    PutText(" ri\n");
}

void CContentGenerator::SetGraphicsStateParameters(char const* szName)
{
    if (!szName)
        return;
    PutName(szName);
    PutText(" gs\n");
}

// --- Colour ------------------------------------------------------------------------------------

void CContentGenerator::FillColorSpace(char const* szName)
{
    if (!szName)
        return;
    PutName(szName);
    PutText(" cs\n");
}

void CContentGenerator::StrokeColorSpace(char const* szName)
{
    if (!szName)
        return;
    PutName(szName);
    PutText(" CS\n");
}

void CContentGenerator::SetColorSpace(char const* szName, bool bStroke)
{
    PutName(szName ? szName : "Pattern");
    PutText(bStroke ? " CS\n" : " cs\n");
}

void CContentGenerator::SetColor(CColor const& color, char const* szPattern, bool bStroke)
{
    int n = color.m_nCount;
    if (n > CColor::c_nMaxComponents)
        n = CColor::c_nMaxComponents;
    for (int i = 0; i < n; ++i) {
        PutColorComponent(color.m_aComponents[i]);
        PutChar(' ');
    }
    if (szPattern) {
        PutName(szPattern);
        PutChar(' ');
    }
    PutText(bStroke ? "SCN\n" : "scn\n");
}

void CContentGenerator::FillColor(CColor const& color, char const* szPattern)
{
    SetColor(color, szPattern, false);
}

void CContentGenerator::StrokeColor(CColor const& color, char const* szPattern)
{
    SetColor(color, szPattern, true);
}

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
    FinishPath();
    EndTextObject();
    if (!szName)
        return false;
    PutName(szName);
    PutText(" sh\n");
    return true;
}

// --- External objects and inline images ------------------------------------------------------

void CContentGenerator::InvokeXObject(char const* szName)
{
    if (!szName)
        return;
    FinishPath();
    EndTextObject();
    PutName(szName);
    PutText(" Do\n");
}

bool CContentGenerator::InlineImage(CObjectPtr const& dictionary, RUV::IBasicStream<unsigned char>* pData)
{
    CObject* pDict = dictionary.get();
    if (!RUV::IsObjectAddress(pDict) || !pDict->IsDictionary())
        return false;
    FinishPath();
    EndTextObject();
    PutText("BI\n");
    for (int i = pDict->GetBegin(); i != pDict->GetEnd(); i = pDict->GetNext(i)) {
        PutName(pDict->GetKey(i));
        PutChar(' ');
        if (m_pOut)
            GenerateValue<false>(pDict->GetValue(i));
        PutChar('\n');
    }
    PutText("ID\n");
    bool bOk = true;
    if (RUV::IsObjectAddress(pData)) {
        unsigned char buffer[4096];
        for (;;) {
            int64_t const n = pData->Read2(buffer, sizeof buffer);
            if (n < 0)
                bOk = false;
            if (n <= 0)
                break;
            if (m_pOut)
                m_pOut->Write(buffer, static_cast<uint64_t>(n));
        }
    }
    PutText("\nEI\n");
    return bOk;
}

// --- Text ----------------------------------------------------------------------------------------

void CContentGenerator::BeginText()
{
    FinishPath();
    // Text objects do not nest: a "BT" inside an open one would be invalid.
    EndTextObject();
    PutText("BT\n");
    m_bInText = true;
}

void CContentGenerator::EndText()
{
    EndTextObject();
}

void CContentGenerator::CharacterSpacing(double dSpacing)
{
    PutNumber(dSpacing);
    PutText(" Tc\n");
}

void CContentGenerator::WordSpacing(double dSpacing)
{
    PutNumber(dSpacing);
    PutText(" Tw\n");
}

void CContentGenerator::HorizontalScaling(double dScale)
{
    PutNumber(dScale * 100);
    PutText(" Tz\n");
}

void CContentGenerator::TextLeading(double dLeading)
{
    PutNumber(dLeading);
    PutText(" TL\n");
}

void CContentGenerator::TextRenderingMode(int iMode)
{
    PutNumber(iMode);
    PutText(" Tr\n");
}

void CContentGenerator::TextRise(double dRise)
{
    PutNumber(dRise);
    PutText(" Ts\n");
}

void CContentGenerator::Font(char const* szName, double dSize)
{
    PutName(szName);
    PutChar(' ');
    PutNumber(dSize);
    PutText(" Tf\n");
}

void CContentGenerator::MoveToNextLine(double tx, double ty)
{
    PutNumbers({tx, ty});
    PutText(" Td\n");
}

void CContentGenerator::TextMatrix(CTransformMatrix const& m)
{
    PutNumbers({m.a, m.b, m.c, m.d, m.e, m.f});
    PutText(" Tm\n");
}

void CContentGenerator::ShowText(CString const& text)
{
    if (!m_bInText)
        return;
    PutString(text);
    PutText(" Tj\n");
}

void CContentGenerator::ShowTextQuote(CString const& text)
{
    if (!m_bInText)
        return;
    PutString(text);
    PutText("'\n");
}

void CContentGenerator::ShowTextDblQuote(double aw, double ac, CString const& text)
{
    if (!m_bInText)
        return;
    PutNumber(aw);
    PutChar(' ');
    PutNumber(ac);
    PutString(text);
    PutText("\"\n");
}

void CContentGenerator::Text(CString const& text)
{
    PutString(text);
}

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
    PutText("] TJ\n");
}

// --- Type 3 glyph procedures -------------------------------------------------------------------

void CContentGenerator::GlyphWidth(double wx, double wy)
{
    PutNumbers({wx, wy});
    PutText(" d0\n");
}

void CContentGenerator::BoundingBox(double wx, double wy, double llx, double lly, double urx, double ury)
{
    PutNumbers({wx, wy, llx, lly, urx, ury});
    PutText(" d1\n");
}

// --- Marked content ---------------------------------------------------------------------------

void CContentGenerator::WriteMarkedContent(char const* szTag, CContentOperand const* pOperands, int nCount,
                                           char const* szNoProps, char const* szProps)
{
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

void CContentGenerator::BeginMarkedContent(char const* szTag, CObjectPtr const& properties)
{
    PutName(szTag);
    PutChar(' ');
    if (!RUV::IsObjectAddress(properties.get())) {
        PutText("BMC\n");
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
    PutText("BDC\n");
}

void CContentGenerator::EndMarkedContent()
{
    PutText("EMC\n");
}

// --- Other ---------------------------------------------------------------------------------------

void CContentGenerator::Operator(char const* szOperator)
{
    PutText(szOperator);
    PutChar('\n');
}

bool CContentGenerator::EndStream()
{
    FinishPath();
    EndTextObject();
    if (!m_pOut)
        return false;
    bool const bOk = m_pOut->Flush();
    m_pOut = nullptr;
    return bOk;
}

} // namespace PDF
