// The rich-text parser: the DS declarations into the base style, then a depth-first walk
// of the RC document that keeps a stack of styles (one per open element) and appends a
// run for every text node and line break.
#include <rudadu/annotation/pdfrichtext.h>

#include <rudadu/syntax/pdferror.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/filters/ruvcharset.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>

#include <cmath>
#include <cstring>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errNotParsed = 0x8041080Fu;
constexpr TPDFErrorCode c_warnRichText = 0x00418810u;

// Elements nested deeper than this are not looked into (libxml2 stops far earlier; this
// only keeps the walk's recursion bounded whatever the parser lets through).
constexpr int c_nMaxDepth = 1024;

using CText16 = RUV::CBasicString<unsigned short>;

bool IsWhite(unsigned short c) noexcept
{
    return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20;
}

bool IsDigit(unsigned short c) noexcept
{
    return c >= '0' && c <= '9';
}

void SkipWhite(unsigned short const*& p) noexcept
{
    while (IsWhite(*p))
        ++p;
}

// The text starts with the keyword (ASCII), compared unit by unit.
bool StartsWith(unsigned short const* p, char const* szKeyword) noexcept
{
    for (; *szKeyword; ++p, ++szKeyword)
        if (*p != static_cast<unsigned char>(*szKeyword))
            return false;
    return true;
}

void AppendAscii(CText16& text, char const* sz)
{
    for (; *sz; ++sz)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*sz));
}

// Moves p to the next semicolon or the end and appends what it passed, quoted.
void AppendQuotedDeclaration(CText16& msg, unsigned short const*& p)
{
    AppendAscii(msg, ": '");
    unsigned short const* const pStart = p;
    while (*p && *p != ';')
        ++p;
    msg.Append(pStart, static_cast<uint64_t>(p - pStart));
    msg += static_cast<unsigned short>('\'');
}

int HexDigit(unsigned short c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "#rrggbb" or "rgb(r, g, b)" into the colour (set to 0 first); false when malformed, the
// components read so far kept.
bool ParseColor(unsigned short const*& p, uint32_t& nColor)
{
    nColor = 0;
    SkipWhite(p);
    if (*p == '#') {
        ++p;
        for (int i = 0; i < 3; ++i) {
            int const hi = HexDigit(p[0]);
            if (hi < 0)
                return false;
            int const lo = HexDigit(p[1]);
            if (lo < 0)
                return false;
            nColor |= static_cast<uint32_t>(hi * 16 + lo) << (8 * i);
            p += 2;
        }
        return true;
    }
    if (!StartsWith(p, "rgb"))
        return false;
    p += 3;
    // The opening parenthesis; any character is taken for it, but never the end.
    if (!*p)
        return false;
    ++p;
    for (int i = 0; i < 3; ++i) {
        while (*p == ' ' || *p == ',')
            ++p;
        if (!IsDigit(*p))
            return false;
        uint32_t n = 0;
        while (IsDigit(*p)) {
            n = n * 10 + (*p - '0');
            if (n > 255)
                return false;
            ++p;
        }
        nColor |= n << (8 * i);
    }
    // The closing parenthesis (whatever stands there).
    if (*p)
        ++p;
    return true;
}

// The family of a value's first word; the rest of the word is skipped. -1 (p unchanged)
// when the value names none.
int ParseFamily(unsigned short const*& p)
{
    static struct {
        char const* szPrefix;
        int iFamily;
    } const s_families[] = {
        {"helvetica", 0}, {"Helvetica", 0}, {"sans", 0},   {"arial", 0},  {"Arial", 0},
        {"times", 1},     {"Times", 1},     {"courier", 2}, {"Courier", 2}, {"symbol", 3},
        {"Symbol", 3},    {"ZapfDingbats", 4},
    };
    unsigned short const* q = p;
    SkipWhite(q);
    for (auto const& family : s_families) {
        if (StartsWith(q, family.szPrefix)) {
            q += std::strlen(family.szPrefix);
            while (*q && *q != ' ' && *q != ';')
                ++q;
            p = q;
            return family.iFamily;
        }
    }
    return -1;
}

// "italic" or "normal"; p unchanged when neither.
bool ParseFontStyle(unsigned short const*& p, bool& bItalic)
{
    if (CompareAndAdvance(p, "italic")) {
        bItalic = true;
        return true;
    }
    if (CompareAndAdvance(p, "normal")) {
        bItalic = false;
        return true;
    }
    return false;
}

// A size item of the font shorthand: the number is taken only with "pt".
bool ParseSizeItem(unsigned short const*& p, double& dSize)
{
    unsigned short const* q = p;
    double d = 0;
    if (!ParseDouble(q, d))
        return false;
    dSize = d;
    p = q;
    return true;
}

} // namespace

// --- The value readers --------------------------------------------------------------------

bool CompareAndAdvance(unsigned short const*& p, char const* szKeyword)
{
    unsigned short const* q = p;
    SkipWhite(q);
    if (!StartsWith(q, szKeyword))
        return false;
    p = q + std::strlen(szKeyword);
    return true;
}

bool ParseDouble(unsigned short const*& p, double& dValue)
{
    unsigned short const* q = p;
    SkipWhite(q);
    unsigned short const* const pStart = q;
    double d = 0;
    bool bDigits = false;
    while (IsDigit(*q)) {
        d = d * 10 + (*q - '0');
        bDigits = true;
        ++q;
    }
    if (*q == '.' && IsDigit(q[1])) {
        ++q;
        double dScale = 0.1;
        while (IsDigit(*q)) {
            d += (*q - '0') * dScale;
            dScale /= 10;
            bDigits = true;
            ++q;
        }
    }
    // A number too long to be finite reads as none.
    if (!bDigits || !std::isfinite(d)) {
        p = pStart;
        return false;
    }
    dValue = d;
    SkipWhite(q);
    if (!StartsWith(q, "pt")) {
        p = pStart;
        return false;
    }
    p = q + 2;
    return true;
}

bool ParseFontWeight(unsigned short const*& p, bool& bBold)
{
    if (CompareAndAdvance(p, "bold")) {
        bBold = true;
        return true;
    }
    if (CompareAndAdvance(p, "normal")) {
        bBold = false;
        return true;
    }
    unsigned short const* q = p;
    SkipWhite(q);
    if (q[0] >= '1' && q[0] <= '9' && q[1] == '0' && q[2] == '0' && !IsDigit(q[3])) {
        bBold = q[0] >= '7';
        p = q + 3;
        return true;
    }
    return false;
}

bool ParseVerticalAlign(unsigned short const*& p, CRichTextStyle::TScript& script)
{
    unsigned short const* q = p;
    SkipWhite(q);
    if (!*q || *q == ';')
        return false;
    if (*q == '-') {
        script = CRichTextStyle::eScriptLowered;
        ++q;
    } else {
        script = CRichTextStyle::eScriptRaised;
    }
    while (IsDigit(*q) || *q == '.')
        ++q;
    SkipWhite(q);
    if (!StartsWith(q, "pt"))
        return false;
    p = q + 2;
    return true;
}

// --- Runs ---------------------------------------------------------------------------------

CRichTextElement::CRichTextElement(CRichTextStyle const& style, unsigned short const* pText, uint64_t nLength)
    : m_style(style), m_text(pText ? pText : reinterpret_cast<unsigned short const*>(u""), pText ? nLength : 0)
{
}

CRichTextElement::~CRichTextElement() = default;

// --- The parser ---------------------------------------------------------------------------

CRichTextParser::CRichTextParser() = default;

CRichTextParser::~CRichTextParser() = default;

void CRichTextParser::SetRC(unsigned short const* szRC)
{
    m_szRC = szRC;
    m_bParsed = false;
}

void CRichTextParser::SetDS(unsigned short const* szDS)
{
    m_szDS = szDS;
    m_bParsed = false;
}

CRichTextElement const* CRichTextParser::GetRun(int i) const noexcept
{
    if (i < 0 || i >= m_runs.size())
        return nullptr;
    return RUV::ObjectCast<CRichTextElement const*>(m_runs.GetAt(i));
}

bool CRichTextParser::Parse(RUV::IErrorContext* pErrorContext)
{
    if (m_bParsed)
        return true;
    if (!m_szRC)
        return false;
    m_pErrorContext = pErrorContext;

    // The text as it is held (UTF-16, little-endian in memory) read as UTF-8 XML.
    size_t nLength = 0;
    while (m_szRC[nLength])
        ++nLength;
    RUV::CObjectPtr<RUV::CMemoryStream> const pBytes(new RUV::CMemoryStream(
        reinterpret_cast<unsigned char const*>(m_szRC), static_cast<unsigned long>(nLength * 2)));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pUtf8 =
        RUV::TranscodeStream(pBytes.get(), RUV::CByteEncoding(RUV::CByteEncoding::eUTF8, 0),
                             RUV::CByteEncoding(RUV::CByteEncoding::eUTF16, 1), RUV::CByteEncoding(), pErrorContext);
    RUV::CObjectPtr<XML::CDocument> pDocument;
    if (pUtf8.get())
        pDocument = new XML::CDocument(pUtf8.get(), nullptr, true, nullptr, nullptr, true);

    m_runs.Clear();
    if (m_styles.empty())
        m_styles.emplace_back();
    else
        m_styles.ShrinkSize(1, false);
    ParseStyle(m_szDS, m_styles[0]);
    m_baseStyle = m_styles[0];

    if (!pDocument.get() || !pDocument->IsValid() || !pDocument->_GetDocumentElement()) {
        RUV::IErrorContext::ReportError(pErrorContext, new CError(c_errNotParsed, 0));
        return false;
    }
    m_bParsed = true;
    m_nDepth = 0;
    Traverse(*pDocument);
    return true;
}

CRichTextStyle& CRichTextParser::Top()
{
    // After the end of a body (which pushed nothing) the stack may be empty; what follows
    // stands in the base style again.
    if (m_styles.empty())
        m_styles.push_back(m_baseStyle);
    return m_styles.back();
}

void CRichTextParser::AddRun(unsigned short const* pText, uint64_t nLength)
{
    RUV::CObjectPtr<CRichTextElement> const pRun(new CRichTextElement(Top(), pText, nLength));
    m_runs.Add(pRun.get());
}

bool CRichTextParser::EndsInText() const noexcept
{
    for (int i = m_runs.size() - 1; i >= 0; --i) {
        CRichTextElement const* const pRun = GetRun(i);
        if (!pRun || pRun->m_text.empty())
            continue;
        unsigned short const c = pRun->m_text[pRun->m_text.size() - 1];
        return c != 0x0A && c != 0x0D;
    }
    return false;
}

void CRichTextParser::Warn(CText16 const& msg)
{
    m_bWarned = true;
    RUV::IErrorContext::ReportError(m_pErrorContext, new CError(c_warnRichText, 0, "msg", msg));
}

void CRichTextParser::StyleWarningAndAdvance(unsigned short const*& p, char const* szProperty)
{
    CText16 msg;
    AppendAscii(msg, "Ignoring unknown or malformed ");
    AppendAscii(msg, szProperty);
    AppendAscii(msg, " style");
    AppendQuotedDeclaration(msg, p);
    Warn(msg);
}

void CRichTextParser::StyleElementWarningAndAdvance(unsigned short const*& p)
{
    CText16 msg;
    AppendAscii(msg, "Ignoring unknown or malformed style");
    AppendQuotedDeclaration(msg, p);
    Warn(msg);
}

bool CRichTextParser::ParseStyle(unsigned short const* szStyle, CRichTextStyle& style)
{
    enum TProperty {
        eColor,
        eFontFamily,
        eFontSize,
        eFontStretch,
        eFontStyle,
        eFontWeight,
        eFont,
        eLineHeight,
        eTextAlign,
        eTextDecoration,
        eVerticalAlign,
    };
    static char const* const s_szProperties[] = {
        "color",      "font-family", "font-size",       "font-stretch",   "font-style", "font-weight",
        "font",       "line-height", "text-align",      "text-decoration", "vertical-align",
    };

    // No declarations at all (an element without a style attribute) change nothing.
    if (!szStyle)
        return true;
    unsigned short const* p = szStyle;
    while (*p) {
        while (IsWhite(*p) || *p == ';')
            ++p;
        if (!*p)
            break;
        int iProperty = -1;
        for (int i = 0; i < static_cast<int>(sizeof s_szProperties / sizeof s_szProperties[0]); ++i) {
            if (StartsWith(p, s_szProperties[i])) {
                iProperty = i;
                break;
            }
        }
        if (iProperty < 0) {
            StyleElementWarningAndAdvance(p);
            continue;
        }
        char const* const szProperty = s_szProperties[iProperty];
        p += std::strlen(szProperty);
        while (IsWhite(*p) || *p == ':')
            ++p;
        unsigned short const* const pValue = p;
        bool bRead = false;
        switch (iProperty) {
        case eColor:
            bRead = ParseColor(p, style.m_nColor);
            break;
        case eFontFamily: {
            int const iFamily = ParseFamily(p);
            if (iFamily >= 0) {
                style.m_iFamily = iFamily;
                bRead = true;
            }
            break;
        }
        case eFontSize:
            bRead = ParseDouble(p, style.m_dSize);
            break;
        case eFontStretch:
            bRead = CompareAndAdvance(p, "normal");
            break;
        case eFontStyle:
            bRead = ParseFontStyle(p, style.m_bItalic);
            break;
        case eFontWeight:
            bRead = ParseFontWeight(p, style.m_bBold);
            break;
        case eFont:
            // Up to four items in any order; the first must read, a later one that does
            // not ends the shorthand (what follows is the next declaration).
            for (int nItem = 0; nItem < 4; ++nItem) {
                unsigned short const* const pItem = p;
                bool bItem = false;
                int const iFamily = ParseFamily(p);
                if (iFamily >= 0) {
                    style.m_iFamily = iFamily;
                    bItem = true;
                } else {
                    bItem = ParseFontStyle(p, style.m_bItalic) || ParseFontWeight(p, style.m_bBold) ||
                            ParseSizeItem(p, style.m_dSize);
                }
                if (!bItem) {
                    p = pItem;
                    break;
                }
                bRead = true;
            }
            break;
        case eLineHeight: {
            double d = 0;
            if (ParseDouble(p, d)) {
                m_bLineHeight = true;
                m_dLineHeight = d;
                bRead = true;
            }
            break;
        }
        case eTextAlign: {
            static char const* const s_szAlign[] = {"left", "right", "center", "justify"};
            for (int i = 0; i < 4 && !bRead; ++i) {
                if (CompareAndAdvance(p, s_szAlign[i])) {
                    m_iAlignment = i;
                    bRead = true;
                }
            }
            break;
        }
        case eTextDecoration: {
            // "double word" before "word" and "double", so that the longer one wins.
            static struct {
                char const* szKeyword;
                int32_t nFlags;
            } const s_keywords[] = {
                {"underline", 1}, {"double word", 7}, {"word", 3}, {"double", 5}, {"line-through", 8},
            };
            style.m_nDecoration = 0;
            for (int nKeyword = 0; nKeyword < 2; ++nKeyword) {
                bool bKeyword = false;
                for (auto const& keyword : s_keywords) {
                    if (CompareAndAdvance(p, keyword.szKeyword)) {
                        style.m_nDecoration |= keyword.nFlags;
                        bKeyword = true;
                        break;
                    }
                }
                if (!bKeyword)
                    break;
                bRead = true;
                // A comma ends the list.
                if (*p == ',')
                    break;
            }
            break;
        }
        case eVerticalAlign:
            bRead = ParseVerticalAlign(p, style.m_script);
            break;
        default:
            break;
        }
        if (!bRead) {
            p = pValue;
            StyleWarningAndAdvance(p, szProperty);
        }
    }
    if (style.m_script != CRichTextStyle::eScriptNormal)
        style.m_dSize = style.m_dSize * 2 / 3;
    return true;
}

// --- The walk -----------------------------------------------------------------------------

int CRichTextParser::Visit(XML::CNode& node)
{
    return XML::CTraverser::Visit(node);
}

int CRichTextParser::Visit(XML::CAttr&)
{
    // Attribute values are no text of the rich text.
    return 0;
}

int CRichTextParser::Visit(XML::CElement& element)
{
    char const* szName = element._GetLocalNameUtf8();
    if (!szName)
        szName = "";
    bool const bBody = std::strcmp(szName, "body") == 0;
    bool const bBreak = std::strcmp(szName, "br") == 0;

    if (bBody) {
        ParseStyle(element._GetAttributeText(reinterpret_cast<unsigned short const*>(u"style")), Top());
    } else if (bBreak) {
        unsigned short const lf = 0x0A;
        AddRun(&lf, 1);
    } else {
        // A paragraph after text of its own line starts a new line, so that the words of
        // two paragraphs do not run together.
        if (std::strcmp(szName, "p") == 0 && EndsInText()) {
            unsigned short const lf = 0x0A;
            AddRun(&lf, 1);
        }
        CRichTextStyle const top = Top();
        m_styles.push_back(top);
        if (std::strcmp(szName, "b") == 0) {
            m_styles.back().m_bBold = true;
        } else if (std::strcmp(szName, "i") == 0) {
            m_styles.back().m_bItalic = true;
        } else if (std::strcmp(szName, "p") == 0 || std::strcmp(szName, "span") == 0) {
            ParseStyle(element._GetAttributeText(reinterpret_cast<unsigned short const*>(u"style")), m_styles.back());
        } else {
            CText16 msg;
            AppendAscii(msg, "Ignoring unknown element: '");
            msg += element._GetName();
            msg += static_cast<unsigned short>('\'');
            Warn(msg);
        }
    }

    if (m_nDepth < c_nMaxDepth) {
        ++m_nDepth;
        XML::CTraverser::Visit(element);
        --m_nDepth;
    }

    // Every end but that of br takes the top style off; body's end takes the one beneath,
    // and an empty stack stays empty.
    if (!bBreak && !m_styles.empty())
        m_styles.pop_back();
    return 0;
}

int CRichTextParser::Visit(XML::CText& text)
{
    unsigned short const* const szText = text._GetValue();
    uint64_t n = 0;
    if (szText)
        while (szText[n])
            ++n;
    AddRun(szText, n);
    return 0;
}

int CRichTextParser::Visit(XML::CCData&)
{
    return 0;
}

int CRichTextParser::Visit(XML::CComment&)
{
    return 0;
}

int CRichTextParser::Visit(XML::CProcessingInstruction&)
{
    return 0;
}

} // namespace PDF
