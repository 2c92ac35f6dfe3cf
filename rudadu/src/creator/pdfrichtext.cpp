// The creator's plain reading of rich text: paragraphs of an XHTML body set line by line
// in Helvetica. The forms layer brings styles and fonts.
#include <rudadu/creator/pdfrichtext.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/tables/pdftables.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <cstdio>
#include <cstring>

namespace PDF {

namespace {

// Writes one code point as one to four bytes, the lead byte carrying the high bits and each
// further byte six more. U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUTF8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A lone surrogate becomes U+FFFD, so that the XML reader sees well-formed UTF-8.
std::string ToUTF8(std::u16string const& text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate counts as a pair only if a low one follows; the index test comes first
        // so that nothing is read past the end. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600, and the extra ++i steps over the second half.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        AppendUTF8(out, cp);
    }
    return out;
}

bool IsBlock(XML::CElement const* pElement)
{
    char const* const szName = pElement->_GetLocalNameUtf8();
    return szName &&
           (std::strcmp(szName, "p") == 0 || std::strcmp(szName, "div") == 0 || std::strcmp(szName, "li") == 0);
}

// Splits the node's whole text content, descendants included, at CR, LF or CR LF. At least one
// line is added even for empty text, so an empty paragraph keeps its place as a blank line.
// "a\r\nb" gives "a" and "b"; a trailing break gives an extra empty line.
void AddLines(std::vector<std::u16string>& lines, XML::CNode const* pNode)
{
    unsigned short const* const szText = pNode->_GetTextContent();
    std::u16string line;
    for (unsigned short const* p = szText; p && *p; ++p) {
        if (*p == '\n' || *p == '\r') {
            // p[1] can be read here because the text ends with a zero, which is at worst what it
            // finds.
            if (*p == '\r' && p[1] == '\n')
                ++p;
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char16_t>(*p == '\t' ? ' ' : *p);
        }
    }
    lines.push_back(line);
}

// Block elements give lines; the walk does not look into a block nor below the depth.
bool CollectBlocks(std::vector<std::u16string>& lines, XML::CElement const* pElement, int nDepth)
{
    bool bFound = false;
    if (nDepth > CRichTextParser::c_nMaxDepth)
        return false;
    // Children are visited in document order, so the lines come out in reading order. Blocks
    // nested in a block arrive as part of the outer block's text.
    for (XML::CElement* pChild = pElement->_GetFirstChildElement(); pChild; pChild = pChild->_GetNextSiblingElement()) {
        if (IsBlock(pChild)) {
            AddLines(lines, pChild);
            bFound = true;
        } else if (CollectBlocks(lines, pChild, nDepth + 1)) {
            // A block found deeper down must be reported upwards too, or Parse would add the
            // root's whole text on top of the lines already collected.
            bFound = true;
        }
    }
    return bFound;
}

// Helvetica widths (thousandths) and WinAnsi codes of the characters, made once.
struct SWinAnsiHelvetica {
    // Indexed by WinAnsi code; a code without a Helvetica glyph keeps width 0.
    uint16_t aWidth[256] = {};
    // Indexed by UTF-16 unit, so every char16_t is a valid index; 0 means that the character has
    // no code.
    unsigned char aCode[0x10000] = {};
    SWinAnsiHelvetica()
    {
        for (int c = 0x20; c < 256; ++c) {
            uint16_t const glyph = g_iWinAnsiEncoding[c];
            if (glyph == 0)
                continue;
            for (CStandardFont::CMetric const& metric : g_Helvetica)
                if (metric.m_nGlyph == glyph) {
                    aWidth[c] = metric.m_nWidth;
                    break;
                }
            unsigned short const u = WinAnsiEncoding::ToUnicode(static_cast<unsigned char>(c));
            // The first code that maps to a character wins, so a later duplicate does not replace
            // it.
            if (u && !aCode[u])
                aCode[u] = static_cast<unsigned char>(c);
        }
        // A no-break space without a code of its own is shown as a plain space instead of a
        // question mark.
        aCode[0xA0] = aCode[0xA0] ? aCode[0xA0] : ' ';
    }
    // Characters without a code become '?'. The table is filled from 0x20 up, and a surrogate pair
    // is looked up as two units, so it gives two question marks.
    unsigned char Code(char16_t u) const
    {
        unsigned char const c = aCode[u];
        return c ? c : '?';
    }
};

// The table takes over 64 KB and a search through the font metrics for each code, so it is built
// at the first call and shared by later ones.
SWinAnsiHelvetica const& Metrics()
{
    static SWinAnsiHelvetica const metrics;
    return metrics;
}

void AppendNumber(std::string& out, double d)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", d);
    out += buffer;
}

// Writes the codes as a PDF literal string. Brackets and backslashes are escaped, since a bare one
// could end the string early or change the bytes after it.
void AppendString(std::string& out, std::string const& codes)
{
    out += '(';
    for (unsigned char c : codes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buffer[8];
            // Always three octal digits, so that a digit following in the text is not read as part
            // of the escape: 0xE9 followed by '1' gives \3511, which is 0xE9 and then '1'.
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += ')';
}

// The line's codes cut into pieces no wider than the width: at the last space that
// fits, else before the character that does not.
void BreakLine(std::string const& codes, double dWidth, std::vector<std::string>& pieces)
{
    // An empty line still gives one empty piece, which keeps its height on the page.
    if (codes.empty()) {
        pieces.emplace_back();
        return;
    }
    SWinAnsiHelvetica const& metrics = Metrics();
    size_t start = 0;
    while (start < codes.size()) {
        double dRun = 0;
        size_t end = start;
        size_t lastSpace = std::string::npos;
        while (end < codes.size()) {
            double const dChar =
                metrics.aWidth[static_cast<unsigned char>(codes[end])] * CRichTextAPGenerator::c_dFontSize / 1000;
            // The first character of a piece is taken even if it is wider than the width; without
            // end > start the outer loop would never advance.
            if (dRun + dChar > dWidth && end > start)
                break;
            if (codes[end] == ' ')
                lastSpace = end;
            dRun += dChar;
            ++end;
        }
        // With room for six characters of equal width, "aaa bbb ccc" first runs to "aaa bb", goes
        // back to the space and gives "aaa", then "bbb", then "ccc". A space at the very start is
        // no place to cut, as the piece would be empty.
        if (end < codes.size() && lastSpace != std::string::npos && lastSpace > start) {
            pieces.push_back(codes.substr(start, lastSpace - start));
            // The space at the cut is dropped, so the next piece begins with the word.
            start = lastSpace + 1;
        } else {
            pieces.push_back(codes.substr(start, end - start));
            start = end;
        }
    }
}

} // namespace

CRichTextParser::~CRichTextParser() = default;

// Stores the text and discards earlier results; Parse has to run again before the lines can be
// used. Null leaves the parser empty.
void CRichTextParser::SetRC(unsigned short const* szRichText)
{
    m_text.clear();
    m_lines.clear();
    m_bParsed = false;
    if (!szRichText)
        return;
    size_t n = 0;
    // Counts up to one unit beyond the limit, so an overlong text is stored with c_nMaxText + 1
    // units and Parse can tell it from one that just fits.
    while (szRichText[n] && n <= c_nMaxText)
        ++n;
    m_text.assign(reinterpret_cast<char16_t const*>(szRichText), n);
}

// Turns the stored text into lines, starting afresh on each call. Empty, overlong or malformed
// text returns false and leaves IsParsed unset, which makes GenerateRichTextAP refuse the parser.
bool CRichTextParser::Parse(RUV::IErrorContext* pErrorContext)
{
    m_lines.clear();
    m_bParsed = false;
    if (m_text.empty() || m_text.size() > c_nMaxText)
        return false;
    std::string const bytes = ToUTF8(m_text);
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    RUV::CObjectPtr<XML::CDocument> const pDocument(
        new XML::CDocument(pStream.get(), nullptr, true, nullptr, pErrorContext, true));
    XML::CElement* const pRoot = pDocument->IsValid() ? pDocument->_GetDocumentElement() : nullptr;
    if (!pRoot) {
        RUV_LOG_ERROR("The rich text is not well-formed XML.");
        return false;
    }
    // Text without any block element within the depth is still shown: the root's whole content is
    // split at its line breaks.
    if (!CollectBlocks(m_lines, pRoot, 0))
        AddLines(m_lines, pRoot);
    m_bParsed = true;
    return true;
}

CRichTextAPGenerator::CRichTextAPGenerator(CDocument* pDocument, CObjectPtr const& pResources, TByteStream* pOutput,
                                           CRichTextParser const* pParser, bool)
    : m_pDocument(pDocument), m_pResources(pResources), m_pOutput(pOutput), m_pParser(pParser)
{
}

CRichTextAPGenerator::~CRichTextAPGenerator() = default;

// Enters a Helvetica font as "Helv" in the resources, the name that the content stream selects,
// and creates the Font dictionary if there is none. The caller uses the result only to see whether
// this worked.
CObjectPtr CRichTextAPGenerator::FontResource()
{
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (!pFile || !RUV::IsObjectAddress(m_pResources.get()))
        return CObjectPtr();
    CObjectPtr pFonts = m_pResources->GetEntry("Font");
    if (!RUV::IsObjectAddress(pFonts.get()) || !pFonts->IsDictionary()) {
        pFonts = new CDictionaryObject();
        m_pResources->AddEntry("Font", pFonts);
    }
    CObjectPtr const pFont = pFile->CreateObject(0, 0, m_pDocument->GetObjStmCategory(CDocument::eKindResource));
    if (!RUV::IsObjectAddress(pFont.get()))
        return CObjectPtr();
    pFont->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
    pFont->AddEntry("Subtype", CObjectPtr(new CNameObject("Type1")));
    pFont->AddEntry("BaseFont", CObjectPtr(new CNameObject("Helvetica")));
    // Must agree with the codes from SWinAnsiHelvetica, or characters beyond ASCII would show as
    // others.
    pFont->AddEntry("Encoding", CObjectPtr(new CNameObject("WinAnsiEncoding")));
    pFonts->AddEntry("Helv", pFont);
    return pFont;
}

// Writes a single text object with the parsed lines, wrapped to the width of the rectangle. Parse
// must have succeeded before.
bool CRichTextAPGenerator::GenerateRichTextAP(CRect const& rect)
{
    if (!m_pParser || !m_pParser->IsParsed() || !RUV::IsObjectAddress(m_pOutput.get()))
        return false;
    double const dWidth = rect.right - rect.left;
    // Helvetica reaches 0.718 of the size above the baseline and 0.207 below it.
    double const dAscent = 0.718 * c_dFontSize;
    double const dDescent = 0.207 * c_dFontSize;
    // Written as negated comparisons so that a NaN coordinate is refused as well.
    if (!(dWidth > 0) || !(rect.top - rect.bottom >= dAscent + dDescent))
        return false;
    if (!RUV::IsObjectAddress(FontResource().get()))
        return false;

    SWinAnsiHelvetica const& metrics = Metrics();
    std::vector<std::string> pieces;
    // Each line is encoded before it is broken, because the widths are looked up by code.
    for (std::u16string const& line : m_pParser->GetLines()) {
        std::string codes;
        codes.reserve(line.size());
        for (char16_t u : line)
            codes += static_cast<char>(metrics.Code(u));
        BreakLine(codes, dWidth, pieces);
    }

    std::string content = "BT\n/Helv ";
    AppendNumber(content, c_dFontSize);
    content += " Tf\n";
    // TL sets the distance that every later T* moves down; dBaseline follows with the same step.
    AppendNumber(content, c_dLeading);
    content += " TL\n";
    AppendNumber(content, rect.left);
    content += ' ';
    double dBaseline = rect.top - c_dFontSize;
    AppendNumber(content, dBaseline);
    content += " Td\n";
    bool bFirst = true;
    for (std::string const& piece : pieces) {
        if (!bFirst) {
            dBaseline -= c_dLeading;
            // Once the descenders of a piece would fall below the rectangle, this piece and the
            // rest are left out.
            if (dBaseline - dDescent < rect.bottom)
                break;
            content += "T*\n";
        }
        bFirst = false;
        AppendString(content, piece);
        content += " Tj\n";
    }
    content += "ET\n";
    return m_pOutput->WriteAll(reinterpret_cast<unsigned char const*>(content.data()), content.size());
}

} // namespace PDF
