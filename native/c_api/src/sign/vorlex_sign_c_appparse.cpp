// The XML and JSON readers of signature appearance descriptions.
#include "vorlex_sign_c_appparse.h"

#include <duzuru/core/ruvcrtl.h>

#include <rapidjson/reader.h>

#include <cstring>
#include <string>
#include <vector>

namespace APPPARSE {

namespace {

using PDFSIGN::CAppearanceBlock;
using PDFSIGN::CAppearanceImage;
using PDFSIGN::CAppearancePdf;
using PDFSIGN::CAppearanceText;
using PDFSIGN::CAppearanceTextFragment;
using PDFSIGN::CAppearanceTextSpan;

// The library's text type is unsigned short, while u"" literals are char16_t. Both are 16-bit
// units here, so the cast changes the pointer type only and copies nothing.
unsigned short const* U(char16_t const* sz) { return reinterpret_cast<unsigned short const*>(sz); }

// Copies unit by unit up to the terminating zero; null gives an empty string, which lets
// SetMalformed quote a missing value as "".
std::u16string Str(unsigned short const* sz)
{
    std::u16string out;
    if (sz)
        for (; *sz; ++sz)
            out.push_back(static_cast<char16_t>(*sz));
    return out;
}

// Plain substring search, case-sensitive. The inner loop cannot run past the end of szText: its
// terminating zero differs from every character of szWord and stops the comparison.
bool Contains(unsigned short const* szText, char const* szWord)
{
    if (!szText)
        return false;
    std::size_t const n = std::strlen(szWord);
    for (unsigned short const* p = szText; *p; ++p) {
        std::size_t i = 0;
        while (i < n && p[i] == static_cast<unsigned char>(szWord[i]))
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

// Whole-text, case-sensitive comparison. A shorter szText fails at its terminating zero, and a
// longer one fails the last check, so "ptx" does not equal "pt". Null equals nothing.
bool Equals(unsigned short const* szText, char const* szWord)
{
    if (!szText)
        return false;
    std::size_t i = 0;
    for (; szWord[i]; ++i)
        if (szText[i] != static_cast<unsigned char>(szWord[i]))
            return false;
    return szText[i] == 0;
}

// Space and the control characters below it count as blank. Zero is excluded so that loops
// skipping blanks stop at the end of the text.
bool IsBlank(unsigned short c) { return c != 0 && c <= 0x20; }

// The longest unit token a length may carry; a longer one is malformed.
constexpr std::size_t kMaxUnitLength = 15;

// One length: a number as the library's scanner reads "%lf", then after optional blanks a
// unit token (a run of non-blank units), scanned with a bounded width. On success p stands
// just after the token.
bool ScanLength(unsigned short const*& p, double& dPoints)
{
    // Works on a copy of p, so a failed scan leaves the caller's position where it was.
    unsigned short const* in = p;
    while (IsBlank(*in))
        ++in;
    // The number is delimited by hand first: optional sign, digits, at most one point. An exponent
    // is not part of it: "1e3pt" yields the number "1" and the unit "e3pt", which is then refused.
    unsigned short const* const numberStart = in;
    bool sign = false;
    if (*in == '-' || *in == '+') {
        sign = true;
        ++in;
    }
    int digits = 0;
    bool point = false;
    for (;; ++in) {
        if (*in >= '0' && *in <= '9')
            ++digits;
        else if (*in == '.') {
            if (point)
                return false; // the scanner gives up on a second decimal point
            point = true;
        } else
            break;
    }
    // Nothing that could start a number was found. A lone sign or point gets past this check and
    // is left to the scanner call below to judge.
    if (digits == 0 && !point && !sign)
        return false;
    // The scanner gets a zero-terminated copy holding just the delimited part, so it cannot read
    // on into the unit.
    std::vector<unsigned short> number(numberStart, in);
    number.push_back(0);
    double dValue = 0.0;
    if (ruv_swscanf(number.data(), U(u"%lf"), &dValue) != 1)
        return false;

    while (IsBlank(*in))
        ++in;
    // One element more than the longest token and zeroed at the start, so the token stays
    // terminated even at 15 units.
    unsigned short unit[kMaxUnitLength + 1] = {};
    std::size_t n = 0;
    // The token ends at a blank or at the terminating zero, as both are at most 0x20. Whatever
    // follows is left for the caller to look at through p.
    while (*in > 0x20) {
        if (n == kMaxUnitLength)
            return false;
        unit[n++] = *in++;
    }
    // The unit is mandatory: a bare "10" is refused instead of being taken as points.
    if (n == 0)
        return false;
    // Lengths are converted to points, 72 to the inch. For example, "25.4mm", "2.54cm" and "1in"
    // each come to 72, and "10mm" to about 28.35. Unit names must be lower case.
    if (Equals(unit, "pt"))
        dPoints = dValue;
    else if (Equals(unit, "mm"))
        dPoints = (72.0 * dValue) / 25.4;
    else if (Equals(unit, "cm"))
        dPoints = (72.0 * dValue) / 2.54;
    else if (Equals(unit, "in"))
        dPoints = 72.0 * dValue;
    else
        return false;
    p = in;
    return true;
}

} // namespace

// --- CAppearanceParser --------------------------------------------------------------

CAppearanceParser::CAppearanceParser() : m_pAppearance(new PDFSIGN::CAppearance())
{
    m_pAppearance->SetContent(true);
}

CAppearanceParser::~CAppearanceParser() = default;

// Records a failure for Parse to return. The latest call wins, replacing an earlier message and
// code, whereas m_bSuccess stays false once cleared: no later successful step sets it back.
void CAppearanceParser::SetError(std::u16string const& message, int32_t nCode)
{
    m_message = TText(reinterpret_cast<unsigned short const*>(message.c_str()));
    m_nCode = nCode;
    m_bSuccess = false;
}

// Builds the message as the given sentence, then the offending value in quotes. szWhat is widened
// byte by byte, so it has to be plain ASCII.
void CAppearanceParser::SetMalformed(char const* szWhat, unsigned short const* szValue)
{
    std::u16string message;
    for (char const* p = szWhat; *p; ++p)
        message.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    message += u" Malformed value: \"";
    message += Str(szValue);
    message += u"\".\n";
    SetError(message, eCodeMalformed);
}

// Reads one non-negative length into points. dValue is written on success only, so the caller's
// value survives a malformed text.
bool CAppearanceParser::OnParseRealUnits(unsigned short const* szValue, double& dValue)
{
    unsigned short const* p = szValue ? szValue : U(u"");
    double d = 0.0;
    // The comparison is negated so that anything not provably zero or more is refused, a NaN
    // included; "-5pt" scans correctly but fails here.
    if (!ScanLength(p, d) || !(d >= 0.0)) {
        SetMalformed("Unable to parse real attribute.", szValue);
        return false;
    }
    dValue = d;
    return true;
}

// Reads a pair such as "210mm 297mm", giving about 595.28 and 841.89 points. Both outputs are
// written together or not at all.
bool CAppearanceParser::OnParse2RealUnits(unsigned short const* szValue, double& dFirst, double& dSecond)
{
    unsigned short const* p = szValue ? szValue : U(u"");
    double a = 0.0;
    double b = 0.0;
    // "%lf%ls %lf%ls": one blank exactly between the first unit and the second number.
    bool const bOk = ScanLength(p, a) && *p == ' ' && ScanLength(++p, b);
    if (!bOk) {
        SetMalformed("Unable to parse \"size\" attribute.", szValue);
        return false;
    }
    dFirst = a;
    dSecond = b;
    return true;
}

bool CAppearanceParser::OnParseAppSize(unsigned short const* szValue)
{
    double w = 0.0;
    double h = 0.0;
    if (!OnParse2RealUnits(szValue, w, h))
        return false;
    m_pAppearance->SetSize(RUV::CSize(w, h));
    return true;
}

// Expects three numbers separated by blanks, for example "1 0 0". Fewer than three conversions, as
// with "0.5 0.5", is malformed and leaves color untouched.
bool CAppearanceParser::OnParseColor(unsigned short const* szValue, PDF::CColor& color)
{
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    if (!szValue || ruv_swscanf(szValue, U(u"%lf %lf %lf"), &r, &g, &b) != 3) {
        SetMalformed("Unable to parse \"color\" attribute.", szValue);
        return false;
    }
    color = PDF::CColor::CreateRgbColor(r, g, b);
    return true;
}

// Unlike the lengths, a font size takes no unit: only the leading number is converted and what
// follows it is not looked at, so "12pt" gives 12.
bool CAppearanceParser::OnParseFontSize(unsigned short const* szValue, double& dSize)
{
    double d = 0.0;
    if (!szValue || ruv_swscanf(szValue, U(u"%lf"), &d) != 1) {
        SetMalformed("Unable to parse \"font-size\" attribute.", szValue);
        return false;
    }
    dSize = d;
    return true;
}

// The words are searched for inside the value, not compared with the whole of it. "fill" is tested
// first, so a value holding both words selects fill.
bool CAppearanceParser::OnParseTextMode(unsigned short const* szValue, PDFSIGN::TTextMode& eMode)
{
    if (Contains(szValue, "fill"))
        eMode = PDFSIGN::eTextModeFill;
    else if (Contains(szValue, "stroke"))
        eMode = PDFSIGN::eTextModeStroke;
    else {
        SetMalformed("Unable to parse \"text-mode\" attribute.", szValue);
        return false;
    }
    return true;
}

// Same substring matching as the text mode, with the precedence center, left, right. eAlign keeps
// its value when none of the words occurs.
bool CAppearanceParser::OnParseTextAlign(unsigned short const* szValue, PDFSIGN::TTextAlign& eAlign)
{
    if (Contains(szValue, "center"))
        eAlign = PDFSIGN::eTextAlignCenter;
    else if (Contains(szValue, "left"))
        eAlign = PDFSIGN::eTextAlignLeft;
    else if (Contains(szValue, "right"))
        eAlign = PDFSIGN::eTextAlignRight;
    else {
        SetMalformed("Unable to parse \"text-align\" attribute.", szValue);
        return false;
    }
    return true;
}

bool CAppearanceParser::OnParseWidth(unsigned short const* szValue, CAppearanceBlock& block)
{
    double d = 0.0;
    if (!OnParseRealUnits(szValue, d))
        return false;
    block.SetWidth(d);
    return true;
}

bool CAppearanceParser::OnParseHeight(unsigned short const* szValue, CAppearanceBlock& block)
{
    double d = 0.0;
    if (!OnParseRealUnits(szValue, d))
        return false;
    block.SetHeight(d);
    return true;
}

// An empty optional stands for "auto"; otherwise the margin is a non-negative length in points. On
// failure margin is not changed.
bool CAppearanceParser::OnParseMargin(unsigned short const* szValue, std::optional<double>& margin)
{
    if (Equals(szValue, "auto")) {
        margin.reset();
        return true;
    }
    double d = 0.0;
    if (!OnParseRealUnits(szValue, d))
        return false;
    margin = d;
    return true;
}

// The block is updated only after the value has parsed, so a malformed margin leaves the declared
// one in place.
bool CAppearanceParser::OnParseMarginTop(unsigned short const* szValue, CAppearanceBlock& block)
{
    std::optional<double> margin = block.GetDeclared().marginTop;
    if (!OnParseMargin(szValue, margin))
        return false;
    block.SetMarginTop(margin);
    return true;
}

bool CAppearanceParser::OnParseMarginLeft(unsigned short const* szValue, CAppearanceBlock& block)
{
    std::optional<double> margin = block.GetDeclared().marginLeft;
    if (!OnParseMargin(szValue, margin))
        return false;
    block.SetMarginLeft(margin);
    return true;
}

// Any text is accepted as a font name, and null becomes the empty name, so this step cannot fail;
// it returns bool to fit the other attribute parsers.
bool CAppearanceParser::OnParseFontName(unsigned short const* szValue, TText& font)
{
    font = szValue ? szValue : U(u"");
    return true;
}

// The XML traversal does not pass the current block along, so it is found again as the last one
// appended. Null when there is no block yet or when the last one is an image or a pdf, whose
// character data is then ignored.
PDFSIGN::CAppearanceText* CAppearanceParser::GetLastText() const
{
    auto const& blocks = m_pAppearance->GetBlocks();
    if (blocks.empty())
        return nullptr;
    return dynamic_cast<CAppearanceText*>(blocks.back().get());
}

// Splits the text at line feeds into fragments appended to pText. "a\nb" gives "a", which ends its
// line, and "b", which does not. "a\n" gives "a" and an empty last fragment, and an empty text
// gives one empty fragment.
bool CAppearanceParser::OnTextFragment(unsigned short const* szText, CAppearanceText* pText)
{
    if (!szText || !pText)
        return true;
    unsigned short const* pStart = szText;
    // The loop has no end condition of its own because the terminating zero must be processed too:
    // it closes the last piece before the break.
    for (unsigned short const* p = szText;; ++p) {
        // A carriage return restarts the line: what came before it on the line is dropped.
        if (*p == '\r')
            pStart = p + 1;
        if (*p == '\n' || *p == 0) {
            std::vector<unsigned short> piece(pStart, p);
            piece.push_back(0);
            bool const bEndsLine = *p == '\n';
            pText->GetFragments().emplace_back(new CAppearanceTextFragment(piece.data(), bEndsLine, pText));
            if (!bEndsLine)
                break;
            pStart = p + 1;
        }
    }
    return true;
}

// Puts the text into the span that is already the last fragment, so the caller has to append that
// span first. Each line feed closes the current span and opens another: "a\nb" ends as the spans
// "a", ending its line, and "b".
bool CAppearanceParser::OnTextSpan(unsigned short const* szText, CAppearanceText* pText)
{
    if (!szText || !pText)
        return true;
    unsigned short const* pStart = szText;
    for (unsigned short const* p = szText;; ++p) {
        if (*p == '\r')
            pStart = p + 1;
        if (*p != '\n' && *p != 0)
            continue;
        auto& fragments = pText->GetFragments();
        // This check also guards the static_cast below, which relies on the last fragment really
        // being a span.
        if (fragments.empty() || !fragments.back()->IsSpan())
            return false;
        auto* pSpan = static_cast<CAppearanceTextSpan*>(fragments.back().get());
        std::vector<unsigned short> piece(pStart, p);
        piece.push_back(0);
        pSpan->SetText(piece.data());
        if (*p == 0)
            break;
        pSpan->SetEndsLine(true);
        // The following span is created empty with the parameters of the one just closed, so all
        // lines of a split span look alike. The next round finds it as the last fragment and fills
        // it.
        fragments.emplace_back(new CAppearanceTextSpan(U(u""), false, pText, pSpan->GetParam()));
        pStart = p + 1;
    }
    return true;
}

// --- CXmlAppearanceParser -----------------------------------------------------------

CXmlAppearanceParser::CXmlAppearanceParser(RUV::IBasicStream<unsigned char>* pStream)
{
    m_errorHandler.SetPrint(false);
    // Without a stream the document stays null, which Parse reports as unreadable input.
    if (pStream)
        // Read once and dropped, its nodes never move: names can be shared through the dictionary.
        m_pDocument = new XML::CDocument(pStream, nullptr, true, nullptr, &m_errorHandler, true);
}

CXmlAppearanceParser::~CXmlAppearanceParser() = default;

// Checks that a document with a root element was read, then lets the traversal call the Visit
// methods. The traversal's own result is not needed, since failures are recorded through SetError.
bool CXmlAppearanceParser::Parse()
{
    bool const bValid = m_pDocument.get() && m_pDocument->IsValid() && m_pDocument->_GetDocumentElement();
    if (!bValid) {
        // The XML reader's message is preferred; the fixed text serves when the handler has none,
        // as when there was no stream.
        unsigned short const* szMessage = m_errorHandler.GetLastErrorMessage();
        SetError(szMessage && *szMessage ? Str(szMessage) : std::u16string(u"The file is not a valid xml file.\n"),
                 eCodeUnreadable);
    }
    // Depth 1 is the root element, 2 the blocks, 3 the spans. OnElement and the text visitor
    // decide by this number what a node means.
    m_nDepth = 1;
    if (bValid)
        Traverse(*m_pDocument);
    return m_bSuccess;
}

// Handles the element itself before its children, so the block or span exists when its character
// data arrives. A failure returns before the depth is raised, so the counter stays balanced.
int CXmlAppearanceParser::Visit(XML::CElement& element)
{
    if (!OnElement(element))
        return -1;
    ++m_nDepth;
    // Children only: attribute values are no character data of the description.
    int const nResult = VisitNode(element);
    // Lowered whatever the children returned, so that the next sibling is seen at the same depth
    // as this element.
    --m_nDepth;
    return nResult;
}

int CXmlAppearanceParser::Visit(XML::CText& text)
{
    // The depth was already raised for the enclosing element: character data directly inside a
    // block arrives at 3, that inside a span at 4. Text at other depths, such as blanks between
    // blocks, is ignored.
    if (m_nDepth == 3) {
        if (CAppearanceText* pText = GetLastText())
            OnTextFragment(text._GetValue(), pText);
    } else if (m_nDepth == 4) {
        if (CAppearanceText* pText = GetLastText())
            OnTextSpan(text._GetValue(), pText);
    }
    return 0;
}

// Dispatches by depth and local name; unknown names are passed over without an error. The result
// is the overall state, so the first recorded error makes Visit stop descending.
bool CXmlAppearanceParser::OnElement(XML::CElement& element)
{
    char const* szName = element._GetLocalNameUtf8();
    if (!szName)
        return m_bSuccess;
    if (m_nDepth == 1) {
        if (std::strcmp(szName, "content") == 0) {
            if (unsigned short const* szSize = element._GetAttributeText(U(u"size"))) {
                TText const size(szSize);
                OnParseAppSize(size);
            }
        }
    } else if (m_nDepth == 2) {
        if (std::strcmp(szName, "image") == 0)
            OnImageXml(element);
        else if (std::strcmp(szName, "pdf") == 0)
            OnPdfXml(element);
        else if (std::strcmp(szName, "text") == 0)
            OnTextXml(element);
    } else if (m_nDepth == 3) {
        if (std::strcmp(szName, "span") == 0)
            OnSpan(element);
    }
    return m_bSuccess;
}

namespace {

// An attribute's text copied out of the document's shared scratch buffer.
std::optional<TText> Attribute(XML::CElement& element, char16_t const* szName)
{
    unsigned short const* sz = element._GetAttributeText(U(szName));
    if (!sz)
        return std::nullopt;
    return TText(sz);
}

} // namespace

// The results of the single parsers are not tested: a malformed attribute clears m_bSuccess and
// the remaining ones are still read. If several are malformed, the last one's message is reported.
void CXmlAppearanceParser::OnBlockXml(XML::CElement& element, CAppearanceBlock& block)
{
    if (auto v = Attribute(element, u"width"))
        OnParseWidth(*v, block);
    if (auto v = Attribute(element, u"height"))
        OnParseHeight(*v, block);
    if (auto v = Attribute(element, u"margin-top"))
        OnParseMarginTop(*v, block);
    if (auto v = Attribute(element, u"margin-left"))
        OnParseMarginLeft(*v, block);
}

// Overrides only those parameters whose attribute is present and well formed. The others keep what
// param came with: the block's initial values for a text, the text's values for a span.
void CXmlAppearanceParser::OnTextParametersXml(XML::CElement& element, PDFSIGN::TAppearanceTextParam& param)
{
    if (auto v = Attribute(element, u"text-mode"))
        OnParseTextMode(*v, param.eTextMode);
    if (auto v = Attribute(element, u"font-size"))
        OnParseFontSize(*v, param.dFontSize);
    if (auto v = Attribute(element, u"color"))
        OnParseColor(*v, param.color);
    if (auto v = Attribute(element, u"font"))
        OnParseFontName(*v, param.font);
}

bool CXmlAppearanceParser::OnImageXml(XML::CElement& element)
{
    RUV::CObjectPtr<CAppearanceImage> const pImage(new CAppearanceImage(m_pAppearance.get()));
    // The block joins the appearance before its attributes are read, so it is there even if "src"
    // turns out to be missing; the parse as a whole then fails.
    m_pAppearance->GetBlocks().emplace_back(pImage.get());
    if (auto v = Attribute(element, u"src"))
        pImage->SetSource(*v);
    else
        SetError(u"Required \"src\" attribute for image.\n", eCodeStructure);
    // Still run after a missing "src", so a malformed width, for instance, replaces that error
    // with its own.
    OnBlockXml(element, *pImage);
    return m_bSuccess;
}

bool CXmlAppearanceParser::OnPdfXml(XML::CElement& element)
{
    RUV::CObjectPtr<CAppearancePdf> const pPdf(new CAppearancePdf(m_pAppearance.get()));
    m_pAppearance->GetBlocks().emplace_back(pPdf.get());
    if (auto v = Attribute(element, u"src"))
        pPdf->SetSource(*v);
    else
        SetError(u"Required \"src\" attribute for pdf.\n", eCodeStructure);
    OnBlockXml(element, *pPdf);
    return m_bSuccess;
}

bool CXmlAppearanceParser::OnTextXml(XML::CElement& element)
{
    RUV::CObjectPtr<CAppearanceText> const pText(new CAppearanceText(m_pAppearance.get()));
    m_pAppearance->GetBlocks().emplace_back(pText.get());
    if (auto v = Attribute(element, u"text-align")) {
        PDFSIGN::TTextAlign eAlign = pText->GetAlign();
        if (OnParseTextAlign(*v, eAlign))
            pText->SetAlign(eAlign);
    }
    // The text's parameters must be complete before its children are visited, because OnSpan
    // starts each span from them.
    OnTextParametersXml(element, pText->GetParam());
    OnBlockXml(element, *pText);
    return m_bSuccess;
}

bool CXmlAppearanceParser::OnSpan(XML::CElement& element)
{
    CAppearanceText* pText = GetLastText();
    if (!pText)
        return m_bSuccess;
    // The span begins empty with the enclosing text's parameters, and its own attributes then
    // override them. Its character data comes later, through OnTextSpan.
    RUV::CObjectPtr<CAppearanceTextSpan> const pSpan(new CAppearanceTextSpan(U(u""), false, pText, pText->GetParam()));
    pText->GetFragments().emplace_back(pSpan.get());
    OnTextParametersXml(element, pSpan->GetParam());
    return m_bSuccess;
}

// --- CJsonAppearanceParser ----------------------------------------------------------

// A JSON value as the reader keeps it: only strings, arrays and objects carry content
// here; other values keep their kind.
struct CJsonAppearanceParser::SValue {
    // eOther covers numbers, booleans and null, whose values are not kept.
    enum TKind { eOther, eString, eArray, eObject } kind = eOther;
    std::string text;
    // Runs parallel to items: keys[i] names items[i]. It stays empty for an array.
    std::vector<std::string> keys; // of an object, one per item
    std::vector<SValue> items;

    bool IsString() const noexcept { return kind == eString; }
    bool IsArray() const noexcept { return kind == eArray; }
    bool IsObject() const noexcept { return kind == eObject; }
    // Ends at the first zero byte, so a string with an escaped zero inside is seen only up to it.
    char const* GetString() const noexcept { return text.c_str(); }
};

namespace {

using SJson = CJsonAppearanceParser::SValue;

// The deepest nesting of arrays and objects read; deeper text is invalid.
constexpr std::size_t kMaxJsonDepth = 256;

// Builds the value tree from RapidJSON's events. Parsing in place with a handler of our
// own keeps RapidJSON's internal stacks unused, and the depth bound keeps its recursion
// short.
class CJsonTreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CJsonTreeBuilder> {
public:
    SJson root;

    // RapidJSON's base handler routes the events not overridden here, such as numbers, booleans
    // and null, to this method.
    bool Default() { return Add(SJson::eOther) != nullptr; }
    bool String(char const* sz, rapidjson::SizeType n, bool)
    {
        SJson* p = Add(SJson::eString);
        p->text.assign(sz, n);
        return true;
    }
    // Holds the key until its value arrives. Add stores it in the parent as the value begins, so
    // keys of a nested object can overwrite m_key without harm.
    bool Key(char const* sz, rapidjson::SizeType n, bool)
    {
        m_key.assign(sz, n);
        return true;
    }
    bool StartObject() { return Open(SJson::eObject); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(SJson::eArray); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

private:
    SJson* Add(SJson::TKind kind)
    {
        // With no container open the value is the root itself; otherwise it is appended to the
        // innermost open container, with the pending key if that is an object.
        SJson* p = &root;
        if (!m_open.empty()) {
            SJson* pParent = m_open.back();
            if (pParent->IsObject())
                pParent->keys.push_back(m_key);
            pParent->items.emplace_back();
            p = &pParent->items.back();
        }
        p->kind = kind;
        return p;
    }
    bool Open(SJson::TKind kind)
    {
        // Returning false makes the reader stop with an error, so the text is reported as invalid
        // JSON. 256 nested containers are accepted, the 257th is not.
        if (m_open.size() >= kMaxJsonDepth)
            return false;
        // Only the open containers are held: a container grows only while it is the last open one.
        m_open.push_back(Add(kind));
        return true;
    }
    bool Close()
    {
        if (!m_open.empty())
            m_open.pop_back();
        return true;
    }

    std::vector<SJson*> m_open;
    std::string m_key;
};

// A JSON string in UTF-16 through the process locale's conversion; text the locale
// rejects is read as UTF-8 instead, so no value is lost.
TText Wide(SJson const& v)
{
    char const* sz = v.GetString();
    std::size_t const nBytes = std::strlen(sz);
    // One unit per byte plus the terminator is enough: UTF-8 never needs more UTF-16 units than it
    // has bytes. A two-byte character gives one unit, a four-byte one gives two.
    std::vector<unsigned short> buffer(nBytes + 1, 0);
    // Zero means failure only when there was something to convert; for an empty string it is the
    // normal result. The buffer is cleared first so that nothing of a partial conversion remains.
    if (ruv_a2w(buffer.data(), buffer.size(), sz) == 0 && nBytes > 0) {
        std::fill(buffer.begin(), buffer.end(), 0);
        std::size_t const n = UTF8_to_UTF16(sz, nBytes, buffer.data(), buffer.size() - 1);
        buffer[std::min(n, buffer.size() - 1)] = 0;
    }
    return TText(buffer.data());
}

// The first member of that key (of duplicates the first counts), or null.
SJson const* Member(SJson const& object, char const* szKey)
{
    if (!object.IsObject())
        return nullptr;
    for (std::size_t i = 0; i < object.keys.size(); ++i)
        if (object.keys[i] == szKey)
            return &object.items[i];
    return nullptr;
}

// A member of another kind counts as absent. For instance, "font-size": 12 is passed over and the
// default stays, while "font-size": "12" is read.
SJson const* StringMember(SJson const& object, char const* szKey)
{
    SJson const* p = Member(object, szKey);
    return p && p->IsString() ? p : nullptr;
}

} // namespace

CJsonAppearanceParser::CJsonAppearanceParser(RUV::IBasicStream<unsigned char>* pStream) : m_pStream(pStream) {}

CJsonAppearanceParser::~CJsonAppearanceParser() = default;

// Reads the whole stream into memory, parses it into a value tree, then walks the tree. A read
// failure and invalid JSON share one code but have different messages.
bool CJsonAppearanceParser::Parse()
{
    std::string buffer;
    bool bRead = m_pStream.get() != nullptr;
    if (bRead) {
        unsigned char chunk[16384];
        for (;;) {
            int64_t const n = m_pStream->ReadAll2(chunk, sizeof(chunk));
            if (n < 0) {
                bRead = false;
                break;
            }
            buffer.append(reinterpret_cast<char const*>(chunk), static_cast<std::size_t>(n));
            // A chunk that is not full is taken for the end. 20000 bytes arrive as 16384 and 3616;
            // a length of exactly 16384 takes a second read that returns 0.
            if (static_cast<uint64_t>(n) < sizeof(chunk))
                break;
        }
    }
    if (!bRead) {
        SetError(u"Failed to read all the json file.\n", eCodeUnreadable);
        return false;
    }
    // Standard JSON up to the zero byte that ends the text (what follows one is never read).
    CJsonTreeBuilder builder;
    rapidjson::Reader reader;
    // In-place parsing decodes strings inside buffer, so buffer must be writable, zero-terminated
    // and alive during the parse. The builder copies each string out.
    rapidjson::InsituStringStream input(buffer.data());
    rapidjson::ParseResult const result = reader.Parse<rapidjson::kParseInsituFlag>(input, builder);
    m_nParseError = static_cast<int>(result.Code());
    m_nErrorOffset = result.Offset();
    // A well-formed text whose root is an array or a plain value is refused as well.
    if (result.IsError() || !builder.root.IsObject()) {
        SetError(u"The file is not a valid json file.\n", eCodeUnreadable);
        return false;
    }
    OnDocumentJson(builder.root);
    return m_bSuccess;
}

bool CJsonAppearanceParser::OnDocumentJson(SValue const& root)
{
    // The size is optional. A malformed one ends the parse, while one of the wrong type is
    // recorded and the content is still read, though the result remains a failure.
    if (SJson const* pSize = Member(root, "size")) {
        if (pSize->IsString()) {
            if (!OnParseAppSize(Wide(*pSize)))
                return false;
        } else
            SetError(u"\"size\" is not of string type.\n", eCodeStructure);
    }
    SJson const* pContent = Member(root, "content");
    if (!pContent)
        return m_bSuccess;
    if (!pContent->IsArray()) {
        SetError(u"\"content\" is not of array type.\n", eCodeStructure);
        return false;
    }
    for (auto const& item : pContent->items) {
        // Only objects are items; anything else in the list is passed over.
        if (!item.IsObject())
            continue;
        bool bOk = true;
        // Presence alone selects the kind, whatever the value's type, so the called method can
        // report a wrong type. With several of these keys in one item, pdf comes before image and
        // image before text.
        if (Member(item, "pdf"))
            bOk = OnPdfJson(item);
        else if (Member(item, "image"))
            bOk = OnImageJson(item);
        else if (Member(item, "text"))
            bOk = OnTextJson(item);
        if (!bOk)
            return false;
    }
    return m_bSuccess;
}

// Absent members leave the block's defaults. Unlike the XML reader, this one stops at the first
// malformed value, so that is the error reported.
bool CJsonAppearanceParser::OnBlockJson(SValue const& item, CAppearanceBlock& block)
{
    if (auto const* p = StringMember(item, "width"); p && !OnParseWidth(Wide(*p), block))
        return false;
    if (auto const* p = StringMember(item, "height"); p && !OnParseHeight(Wide(*p), block))
        return false;
    if (auto const* p = StringMember(item, "margin-top"); p && !OnParseMarginTop(Wide(*p), block))
        return false;
    if (auto const* p = StringMember(item, "margin-left"); p && !OnParseMarginLeft(Wide(*p), block))
        return false;
    return true;
}

bool CJsonAppearanceParser::OnTextParametersJson(SValue const& item, PDFSIGN::TAppearanceTextParam& param)
{
    if (auto const* p = StringMember(item, "text-mode"); p && !OnParseTextMode(Wide(*p), param.eTextMode))
        return false;
    if (auto const* p = StringMember(item, "font-size"); p && !OnParseFontSize(Wide(*p), param.dFontSize))
        return false;
    if (auto const* p = StringMember(item, "color"); p && !OnParseColor(Wide(*p), param.color))
        return false;
    if (auto const* p = StringMember(item, "font"); p && !OnParseFontName(Wide(*p), param.font))
        return false;
    return true;
}

// A missing alignment is a success and keeps the text's current one.
bool CJsonAppearanceParser::OnParseTextAlignJson(SValue const& item, CAppearanceText& text)
{
    auto const* p = StringMember(item, "text-align");
    if (!p)
        return true;
    PDFSIGN::TTextAlign eAlign = text.GetAlign();
    if (!OnParseTextAlign(Wide(*p), eAlign))
        return false;
    text.SetAlign(eAlign);
    return true;
}

bool CJsonAppearanceParser::OnPdfJson(SValue const& item)
{
    RUV::CObjectPtr<CAppearancePdf> const pPdf(new CAppearancePdf(m_pAppearance.get()));
    m_pAppearance->GetBlocks().emplace_back(pPdf.get());
    auto const* p = StringMember(item, "pdf");
    if (!p) {
        SetError(u"\"pdf\" must be non-empty and of string type.\n", eCodeStructure);
        return false;
    }
    pPdf->SetSource(Wide(*p));
    return OnBlockJson(item, *pPdf);
}

bool CJsonAppearanceParser::OnImageJson(SValue const& item)
{
    RUV::CObjectPtr<CAppearanceImage> const pImage(new CAppearanceImage(m_pAppearance.get()));
    m_pAppearance->GetBlocks().emplace_back(pImage.get());
    auto const* p = StringMember(item, "image");
    if (!p) {
        SetError(u"\"image\" must be non-empty and of string type.\n", eCodeStructure);
        return false;
    }
    pImage->SetSource(Wide(*p));
    return OnBlockJson(item, *pImage);
}

bool CJsonAppearanceParser::OnSpanJson(SValue const& span, CAppearanceText& text)
{
    RUV::CObjectPtr<CAppearanceTextSpan> const pSpan(new CAppearanceTextSpan(U(u""), false, &text, text.GetParam()));
    // Appended before its text is read because OnTextSpan writes to the last fragment. A span
    // without a "text" string stays empty.
    text.GetFragments().emplace_back(pSpan.get());
    if (!OnTextParametersJson(span, pSpan->GetParam()))
        return false;
    if (auto const* p = StringMember(span, "text"))
        OnTextSpan(Wide(*p), &text);
    return true;
}

bool CJsonAppearanceParser::OnTextJson(SValue const& item)
{
    RUV::CObjectPtr<CAppearanceText> const pText(new CAppearanceText(m_pAppearance.get()));
    m_pAppearance->GetBlocks().emplace_back(pText.get());
    // The text's own parameters are read before its items, whatever the order of the keys in the
    // file, since each span starts from them.
    if (!OnParseTextAlignJson(item, *pText) || !OnTextParametersJson(item, pText->GetParam()) ||
        !OnBlockJson(item, *pText))
        return false;
    SJson const* pItems = Member(item, "text");
    if (!pItems || !pItems->IsArray()) {
        SetError(u"\"text\" is not of array type.\n", eCodeStructure);
        return false;
    }
    // Each string becomes at least one fragment of its own but ends a line only where it contains
    // a line feed: ["a", "b"] gives two fragments on one line. An item of another type records an
    // error and the loop goes on, so the final result is a failure.
    for (auto const& element : pItems->items) {
        if (element.IsString())
            OnTextFragment(Wide(element), pText.get());
        else if (element.IsObject()) {
            if (!OnSpanJson(element, *pText))
                return false;
        } else
            SetError(u"\"text\" must either contain strings or objects.\n", eCodeStructure);
    }
    return m_bSuccess;
}

} // namespace APPPARSE
