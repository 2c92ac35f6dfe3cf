// Free-text annotations: the default appearance and its two forms (members or a pending
// DA string), the alignment, the rectangle differences, the rich text with its default
// style, plain text from rich text and rich text from plain text, and turning in quarter
// turns. The appearance is in pdfannotation_freetextappearance.cpp.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfapgenerator.h>
#include <rudadu/annotation/pdfrichtext.h>
#include "annotation/pdfannotation_frame.h"
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>

#include <libdoc/doccolorspace.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace PDF {

namespace {

// Row 4 of the standard fonts, the fallback of every lookup.
constexpr int c_nHelvetica = 4;
// A rich text from this many bytes on goes into a compressed stream (PDF 1.5 and later).
constexpr int c_nRichTextStreamBytes = 32768;
// Quarter-turn tolerance of a transformation's angle.
constexpr double c_dAngleTolerance = 1e-6;

// The view borrows the characters, so it holds only while the string behind it lives and stays
// unchanged. Null gives an empty view, which spares the callers a null test of their own.
std::u16string_view View(unsigned short const* sz) noexcept
{
    if (!sz)
        return {};
    size_t n = 0;
    while (sz[n])
        ++n;
    return std::u16string_view(reinterpret_cast<char16_t const*>(sz), n);
}

// Compared as text: the same words in another encoding are no change.
bool SameText(CString const& a, CString const& b)
{
    // An empty text equals only another empty one, so the conversion below always has characters
    // to compare.
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() == b.IsEmpty();
    return CTextString(a) == CTextString(b);
}

// Exact, without a tolerance: the slightest move counts as a change, and a rectangle holding a NaN
// equals nothing, not even itself.
bool SameRect(CRect const& a, CRect const& b) noexcept
{
    return a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
}

// Brings an angle of either sign into 0 to 359. The remainder of a negative number is negative in
// C++, hence the added full turn: -90 stays -90, becomes 270 and stays 270, while 450 goes to 90,
// 450 and 90 again.
int NormalisedDegrees(int n) noexcept
{
    return ((n % 360) + 360) % 360;
}

// The bytes of a string, or the decoded data of a stream (cut at 16 MiB); empty for
// anything else.
CString ReadTextEntry(CObjectPtr const& pValue)
{
    CString text;
    ReadRichText(pValue, text);
    return text;
}

// The default-appearance parser with the fill colour the string set.
class CDAReader : public CDAParser {
public:
    using CDAParser::CDAParser;
    CColor const& GetFillColor() const noexcept { return m_GraphicsState.m_fillColor; }
};

// The standard-font row of a UTF-16 name: the synonyms by bisection, the short resource
// names, then the synonyms in table order; -1 for none.
int StandardFontRow(unsigned short const* szName)
{
    // Names are compared unit by unit, so upper and lower case differ. A null name would look like
    // an empty one here; SetFont sorts it out before the call.
    std::u16string_view const name = View(szName);
    int lo = 0;
    int hi = g_nStandardFontSynonyms - 1;
    while (lo <= hi) {
        // The bisection relies on the synonyms standing in ascending order of their UTF-16 units,
        // the order compare() uses. The scan at the end of the function still finds a synonym that
        // stands out of that order.
        int const mid = lo + (hi - lo) / 2;
        int const c = View(g_StandardFontSynonym[mid].m_szName).compare(name);
        if (c == 0)
            return g_StandardFontSynonym[mid].m_nFont;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // A unit outside ASCII becomes '?' instead of being dropped, so a name cannot turn into one of
    // the short names by losing characters.
    std::string narrow;
    for (char16_t const c : name)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    for (int i = 0; i < g_nStandardFonts; ++i)
        if (narrow == g_StandardFont[i].m_szShortName)
            return i;
    for (int i = 0; i < g_nStandardFontSynonyms; ++i)
        if (View(g_StandardFontSynonym[i].m_szName) == name)
            return g_StandardFontSynonym[i].m_nFont;
    return -1;
}

std::string Narrow(unsigned short const* sz)
{
    std::string out;
    for (char16_t const c : View(sz))
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace

// Starts in the member form: with a font set and no pending string, ParseDA has nothing to read,
// and the text is Helvetica in black, one gray component of 0.
CFreeTextAnnotation::CFreeTextAnnotation()
    : CMarkupAnnotation("FreeText"), m_pFont(&g_StandardFont[c_nHelvetica]), m_pParser(new CRichTextParser())
{
    m_fontColor.m_nCount = 1;
    m_fontColor.m_aComponents[0] = 0;
    m_pBorder = new CAnnotBorderStyle(this);
}

CFreeTextAnnotation::~CFreeTextAnnotation()
{
    // The parser reads the texts in place: it goes first.
    m_pParser.reset();
}

// Has to follow every assignment to m_rc or m_ds. The parser keeps pointers into both strings, and
// an assignment may leave those pointing at characters that are gone.
void CFreeTextAnnotation::HandTextsToParser()
{
    // The parser never forgets a style warning, which would make every later appearance
    // of new texts report a failure: new texts get a new parser.
    if (m_pParser->IsWarned())
        m_pParser.reset(new CRichTextParser());
    // An absent text is handed over as null, not as an empty string.
    m_pParser->SetRC(m_rc.IsEmpty() ? nullptr : m_rc.GetUnicode());
    m_pParser->SetDS(m_ds.IsEmpty() ? nullptr : m_ds.GetUnicode());
}

// ---------------------------------------------------------------------------------------
// The text style

void CFreeTextAnnotation::SetFont(CStandardFont const* pFont)
{
    // The pending string is resolved first, so that its size and colour reach the members and
    // survive the change of font. Without this the later clearing of m_da would lose them. The
    // setters for size and colour start the same way.
    ParseDA();
    if (pFont == m_pFont)
        return;
    m_pFont = pFont;
    m_da.Clear();
    MarkChanged();
}

// Returns whether a font is in place for the name. An unknown or null name leaves a present font
// alone and gives false; only an annotation without a font takes Helvetica and gives true.
bool CFreeTextAnnotation::SetFont(unsigned short const* szName)
{
    ParseDA();
    int const nRow = szName ? StandardFontRow(szName) : -1;
    if (nRow >= 0) {
        CStandardFont const* const pFont = &g_StandardFont[nRow];
        if (pFont != m_pFont) {
            m_pFont = pFont;
            m_da.Clear();
            MarkChanged();
        }
        return true;
    }
    if (m_pFont)
        return false;
    m_pFont = &g_StandardFont[c_nHelvetica];
    m_da.Clear();
    MarkChanged();
    return true;
}

void CFreeTextAnnotation::SetFontSize(double dSize)
{
    ParseDA();
    if (dSize == m_dFontSize)
        return;
    // The member now holds the truth, so no string may stay pending: the next ParseDA would
    // overwrite the new size with the old one.
    m_dFontSize = dSize;
    m_da.Clear();
    MarkChanged();
}

void CFreeTextAnnotation::SetFontColor(CColor const& color)
{
    ParseDA();
    if (color == m_fontColor)
        return;
    m_fontColor = color;
    m_da.Clear();
    MarkChanged();
}

CStandardFont const* CFreeTextAnnotation::GetFont()
{
    ParseDA();
    return m_pFont;
}

double CFreeTextAnnotation::GetFontSize()
{
    ParseDA();
    return m_dFontSize;
}

// The reference is to the member itself, so a later setter, or a reader that resolves a new
// string, changes the value the caller sees. Copy it to keep it.
CColor const& CFreeTextAnnotation::GetFontColor()
{
    ParseDA();
    return m_fontColor;
}

CColorSpace* CFreeTextAnnotation::GetFontColorSpace() const
{
    // Reading the style resolves a pending DA string, as every reader does.
    auto* const pThis = const_cast<CFreeTextAnnotation*>(this);
    // Has to come before the component count is read below, because parsing may replace the colour
    // and with it the number of components.
    pThis->ParseDA();
    return AnnotDeviceColorSpace(m_pDocument, m_fontColor.m_nCount);
}

// Moves the style from the members into m_da. Exactly one of the two forms is current: a non-empty
// m_da outranks the members, and ParseDA moves the style back.
bool CFreeTextAnnotation::CreateDA()
{
    // Without a font the members cannot be written; the call then succeeds only if a string is
    // already there.
    if (!m_pFont)
        return !m_da.IsEmpty();
    char buffer[512];
    std::string da;
    double const* c = m_fontColor.m_aComponents;
    // The component count picks the operator: 1 gives g, 3 gives rg, 4 gives k. With another count
    // no colour is written, and the string holds the font and size alone.
    switch (m_fontColor.m_nCount) {
    case 1:
        CGenerator::sprintf(buffer, "%f g ", c[0]);
        da += buffer;
        break;
    case 3:
        CGenerator::sprintf(buffer, "%f %f %f rg ", c[0], c[1], c[2]);
        da += buffer;
        break;
    case 4:
        CGenerator::sprintf(buffer, "%f %f %f %f k ", c[0], c[1], c[2], c[3]);
        da += buffer;
        break;
    default:
        break;
    }
    CGenerator::sprintf(buffer, "/%s %f Tf", m_pFont->m_szShortName, m_dFontSize);
    da += buffer;
    m_da = da.c_str();
    // A null font marks the members as handed over. A second call then returns at the top and
    // leaves the string as it is.
    m_pFont = nullptr;
    return true;
}

// Moves a pending string into the members and empties it, so a repeated call is cheap and changes
// nothing. The result is false only when there is neither a string nor a font; after true, m_pFont
// is not null.
bool CFreeTextAnnotation::ParseDA()
{
    if (m_da.IsEmpty())
        return m_pFont != nullptr;
    CDAReader parser(m_pDocument, m_da);
    // Whatever the result: an unreadable string still leaves Helvetica.
    parser.Parse();
    // A font the parser cannot match to a standard one is replaced by Helvetica, while the size
    // and colour it read are still taken over below.
    CStandardFont const* pFont = parser.GetStandardFont();
    if (!pFont)
        pFont = &g_StandardFont[c_nHelvetica];
    if (pFont != m_pFont) {
        m_pFont = pFont;
        MarkChanged();
    }
    m_dFontSize = parser.GetFontSize();
    m_fontColor = parser.GetFillColor();
    m_da.Clear();
    return true;
}

// ---------------------------------------------------------------------------------------
// Entries

void CFreeTextAnnotation::SetRectDiff(CRect const& rectDiff)
{
    if (SameRect(rectDiff, m_rectDiff))
        return;
    // As given: the differences are not normalised.
    m_rectDiff.left = rectDiff.left;
    m_rectDiff.bottom = rectDiff.bottom;
    m_rectDiff.right = rectDiff.right;
    m_rectDiff.top = rectDiff.top;
    MarkChanged();
}

void CFreeTextAnnotation::SetQuadding(TQuadding quadding)
{
    m_quadding = quadding;
    // Separates an alignment that was set from the default value. Store writes Q for plain text
    // only with this flag, and then writes it even when the value is 0.
    m_bHasQuadding = true;
    MarkChanged();
}

// Keeps m_nRotate at 0, 90, 180 or 270, which the appearance code relies on when it swaps the
// sides and picks a matrix. For example -90 is stored as 270, and 45 is refused.
void CFreeTextAnnotation::SetRotate(int nRotate)
{
    int const nNew = NormalisedDegrees(nRotate);
    if (nNew == m_nRotate)
        return;
    if (nNew % 90 != 0) {
        RUV_LOG_ERROR("Free-text annotation: a rotation of {:d} degrees is no multiple of 90; the rotation stays.",
                      nRotate);
        return;
    }
    int const nOld = m_nRotate;
    m_nRotate = nNew;
    CObjectPtr const pAppearance = m_direct.m_apStreams[eAnnotAPNormal];
    if (RUV::IsObjectAddress(pAppearance.get())) {
        CObjectPtr const pMatrix = pAppearance->GetEntry("Matrix");
        CTransformMatrix matrix = CTransformMatrix::Identity;
        if (pMatrix->IsArray())
            matrix = pMatrix;
        // Only the difference is applied, because the matrix already contains the old turn: going
        // from 90 to 270 adds 180, and going back to 0 from 270 adds -270. The form's drawing
        // itself is not made again.
        matrix.Rotate(nNew - nOld);
        // A form without a Matrix entry has the identity by default, so the entry can go.
        if (matrix.IsIdentity())
            pAppearance->DeleteEntry("Matrix");
        else
            pAppearance->AddEntry("Matrix", static_cast<CObjectPtr>(matrix));
    }
    // Turning is no new content: the date-due mark stays.
    m_bModified = true;
}

// Plain text replaces rich text completely. RC and DS leave the dictionary as well as the members,
// since a remaining rich text would win over the new contents when the appearance is made.
void CFreeTextAnnotation::SetContents(CString const& contents)
{
    if (RUV::IsObjectAddress(m_pObject)) {
        m_pObject->DeleteEntry("RC");
        m_pObject->DeleteEntry("DS");
    }
    m_rc.Clear();
    m_ds.Clear();
    m_styledRC.Clear();
    // The parser must let go of the two cleared strings before anything can use it again.
    HandTextsToParser();
    // The appearances of all kinds still show the old text, so they are dropped; a new one has to
    // be made with CreateAppearance.
    for (CObjectPtr& pStream : m_direct.m_apStreams)
        pStream = CObjectPtr();
    CAnnotation::SetContents(contents);
}

void CFreeTextAnnotation::SetRichText(CString const& richText)
{
    m_rc = richText;
    m_styledRC.Clear();
    HandTextsToParser();
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    // The result is not tested: whatever runs the parser delivers make up the plain text, and no
    // runs give empty contents.
    m_pParser->Parse(pFile);
    std::u16string text;
    for (int i = 0; i < m_pParser->GetRunCount(); ++i)
        if (CRichTextElement const* const pRun = m_pParser->GetRun(i); pRun && !pRun->m_text.empty())
            text.append(reinterpret_cast<char16_t const*>(pRun->m_text.data()), pRun->m_text.size());
    CTextString plain;
    plain = text.empty() ? nullptr : reinterpret_cast<unsigned short const*>(text.c_str());
    if (SameText(plain, m_contents))
        return;
    // Assigned directly, because SetContents would throw away the rich text that was just set.
    m_contents = plain;
    MarkChanged();
}

// Merges the default style into the body element's style attribute, so the returned text carries
// it without DS. The merged text is kept in m_styledRC until m_rc or m_ds changes; whoever changes
// one of them has to clear it.
CTextString const& CFreeTextAnnotation::GetRichText() const
{
    if (m_ds.IsEmpty() || m_rc.IsEmpty())
        return m_rc;
    if (!m_styledRC.IsEmpty())
        return m_styledRC;
    std::u16string text(View(m_rc.GetUnicode()));
    // Without a body tag that is closed there is no place for the style, and the text is returned
    // unchanged.
    size_t const nBody = text.find(u"<body");
    size_t const nClose = nBody == std::u16string::npos ? nBody : text.find(u'>', nBody);
    if (nClose == std::u16string::npos)
        return m_rc;
    size_t nAt = text.find(u"style=\"", nBody);
    // An attribute found behind the closing bracket belongs to an inner element and must not be
    // touched.
    if (nAt != std::u16string::npos && nAt < nClose) {
        // Skips the 7 characters of style=" to stand just behind the opening quote.
        nAt += 7;
    } else {
        text.insert(nClose, u" style=\"\"");
        // The inserted attribute has 9 characters, a blank first and two quotes last, so 8 on from
        // the old bracket position lies between the quotes.
        nAt = nClose + 8;
    }
    std::u16string_view const style = View(m_ds.GetUnicode());
    // The default goes in front, because in a style list the later declaration wins:
    // font-size:12pt put before color:#FF0000; font-size:9pt leaves the text at 9 points.
    text.insert(nAt, style);
    size_t const nAfter = nAt + style.size();
    // A separator is needed only when declarations follow; directly before the closing quote it is
    // left out.
    if (nAfter >= text.size() || text[nAfter] != u'"')
        text.insert(nAfter, 1, u';');
    m_styledRC = reinterpret_cast<unsigned short const*>(text.c_str());
    return m_styledRC;
}

void CFreeTextAnnotation::GenerateRichtextFromContents()
{
    // Existing rich text is never overwritten, so a repeated call does nothing.
    if (!m_rc.IsEmpty())
        return;
    std::u16string text = u"<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
                          u"xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:APIVersion=\"Acrobat:23.1.0\" "
                          u"xfa:spec=\"2.0.2\"><p>";
    for (char16_t const c : View(m_contents.GetUnicode())) {
        // Markup characters are escaped so that contents such as a<b arrive as text, written
        // a&lt;b, and do not open a tag. Line ends become character references because an XML
        // parser normalises literal ones.
        switch (c) {
        case u'\r':
        case u'\n':
            text += u"&#13;";
            break;
        case u'"':
            text += u"&quot;";
            break;
        case u'&':
            text += u"&amp;";
            break;
        case u'\'':
            text += u"&apos;";
            break;
        case u'<':
            text += u"&lt;";
            break;
        case u'>':
            text += u"&gt;";
            break;
        default:
            text += c;
            break;
        }
    }
    text += u"</p></body>";
    m_rc = reinterpret_cast<unsigned short const*>(text.c_str());
    m_styledRC.Clear();
    // A default style that is already set stays; only a missing one is derived from the font, size
    // and colour.
    if (m_ds.IsEmpty()) {
        if (ParseDA()) {
            // The colour stays black when the component count has no device space or the
            // conversion fails.
            unsigned int rgb[3] = {0, 0, 0};
            if (CColorSpace* const pSpace = AnnotDeviceColorSpace(m_pDocument, m_fontColor.m_nCount)) {
                double adRGB[3] = {0, 0, 0};
                if (pSpace->ColorToRGB(static_cast<DOC::CColor>(m_fontColor), adRGB))
                    for (int i = 0; i < 3; ++i) {
                        double const d = adRGB[i] * 255;
                        // Clamps to 0 to 255 and cuts off the fraction: 0.5 gives 127.5 and so
                        // 127, written 7F. A NaN fails the first comparison and becomes 0, which
                        // keeps the cast defined.
                        rgb[i] = d > 0 ? (d < 255 ? static_cast<unsigned int>(d) : 255u) : 0u;
                    }
            }
            // ParseDA returned true, so m_pFont is not null here.
            std::string const family = Narrow(m_pFont->m_szFamily);
            char buffer[512];
            CGenerator::sprintf(buffer, "font-family:%s; font-size:%fpt; color:#%02X%02X%02X", family.c_str(),
                                m_dFontSize, static_cast<int>(rgb[0]), static_cast<int>(rgb[1]),
                                static_cast<int>(rgb[2]));
            m_ds = buffer;
        } else {
            m_ds = "font-family:Helvetica; font-size:12pt; color:#000000";
        }
    }
    HandTextsToParser();
}

void CFreeTextAnnotation::SetDefaultStyle(CString const& style)
{
    if (SameText(style, m_ds))
        return;
    m_ds = style;
    // The merged text was built with the old style and has to be built anew on the next request.
    m_styledRC.Clear();
    HandTextsToParser();
    MarkChanged();
}

// ---------------------------------------------------------------------------------------
// Geometry

bool CFreeTextAnnotation::Transform(RUV::CTransformMatrix const& matrix)
{
    // All refusals come before the first change, so a false result leaves the rotation and the
    // rectangle as they were.
    if (matrix.IsIdentity())
        return true;
    if (!matrix.IsValid())
        return false;
    double dRotation = 0, dXSkew = 0, dYSkew = 0;
    matrix.GetRotationAndSkew(dRotation, dXSkew, dYSkew);
    if (std::fabs(dXSkew) > c_dAngleTolerance || std::fabs(dYSkew) > c_dAngleTolerance) {
        RUV_LOG_ERROR("Free-text annotation: a skewing transformation is refused.");
        return false;
    }
    if (std::fabs(dRotation) > c_dAngleTolerance) {
        // Counts the angle in quarter turns: pi/2 radians give 2 * (pi/2) / pi = 1. A value away
        // from a whole number would need a slanted box, which a rectangle cannot hold.
        double const q = 2 * matrix.GetRotation() / 3.14159265358979323846;
        double const n = std::round(q);
        // A NaN angle fails here too.
        if (!(std::fabs(q - n) <= c_dAngleTolerance)) {
            RUV_LOG_ERROR("Free-text annotation: a turn by other than a multiple of 90 degrees is refused.");
            return false;
        }
        // The sign is reversed between the matrix and the entry: one quarter turn of the matrix, n
        // = 1, gives -90 and so 270.
        SetRotate(NormalisedDegrees(-static_cast<int>(n) * 90));
    }
    RUV::CRect box(m_rect.left, m_rect.bottom, m_rect.right, m_rect.top);
    matrix.Transform(box);
    CRect const rect(box.left, box.bottom, box.right, box.top);
    if (!SameRect(rect, m_rect)) {
        // A transformed annotation is changed but not due for a new date.
        CAutoDatePause const autoDatePause(*this);
        m_rect = rect;
        MarkChanged();
    }
    return true;
}

bool CFreeTextAnnotation::Resize(CRect const& rect)
{
    if (SameRect(rect, m_rect))
        return true;
    m_rect = CRect(rect.left, rect.bottom, rect.right, rect.top);
    MarkChanged();
    // Only an annotation on a page gets its appearance made at once. If that fails the result is
    // false, but the new rectangle stays.
    if (RUV::IsObjectAddress(m_pPage))
        return CreateAppearance(eAnnotAPNormal, nullptr, true);
    return true;
}

// ---------------------------------------------------------------------------------------
// Load and Store

bool CFreeTextAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    // The base class goes first, since the entries below are read from the object it leaves in
    // m_pObject.
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    CAutoDatePause const autoDatePause(*this);
    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);

    CObjectPtr const pQuadding = pDictionary->GetEntry("Q");
    if (pQuadding->IsNumber()) {
        int const n = pQuadding->GetIntegerValue();
        // Values out of range go to the nearest valid one: -1 becomes 0 and 5 becomes 2.
        m_quadding = static_cast<TQuadding>(n < 0 ? 0 : (n > 2 ? 2 : n));
        m_bHasQuadding = true;
    }
    // Kept as a string here; the first reader or setter of the text style parses it.
    m_da = pDictionary->GetEntry("DA")->GetStringValue();
    CObjectPtr const pDiff = pDictionary->GetEntry("RD");
    double values[4] = {0, 0, 0, 0};
    // A missing array, a short one or an element that is no number gives 0 for that side. The
    // order is left, bottom, right, top, the one Store writes.
    for (int i = 0; i < 4; ++i) {
        CObjectPtr const pValue = pDiff->IsArray() ? pDiff->GetAt(i) : CObjectPtr();
        values[i] = pValue->IsNumber() ? pValue->GetRealValue() : 0;
    }
    m_rectDiff.left = values[0];
    m_rectDiff.bottom = values[1];
    m_rectDiff.right = values[2];
    m_rectDiff.top = values[3];
    m_rc = ReadTextEntry(pDictionary->GetEntry("RC"));
    m_ds = pDictionary->GetEntry("DS")->GetStringValue();
    m_styledRC.Clear();
    CObjectPtr const pRotate = pDictionary->GetEntry("Rotate");
    if (pRotate->IsInteger()) {
        // A negative angle is accepted, -90 as 270, but one that is no multiple of 90 is ignored
        // and leaves the rotation as it was.
        int const n = NormalisedDegrees(pRotate->GetIntegerValue());
        if (n % 90 == 0)
            m_nRotate = n;
    }
    HandTextsToParser();
    // Reading is no change: Store hands back the loaded object untouched until something is
    // modified.
    m_bModified = false;
    return true;
}

PDF::CObject* CFreeTextAnnotation::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CMarkupAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    // Removed first and written again below only where there is a value, so that no entry outlives
    // a text or difference that has been cleared.
    for (char const* szKey : {"RD", "RC", "DS"})
        pDictionary->DeleteEntry(szKey);
    // The round trip gives the string one uniform form with a standard font's short name.
    // Afterwards the style is pending in m_da again, and the next reader parses it.
    ParseDA();
    CreateDA();
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (!m_rc.IsEmpty()) {
        bool bStream = false;
        if (pFile && m_rc.GetLength() >= c_nRichTextStreamBytes) {
            auto const& version = pFile->GetVersion();
            bStream = version.GetMajor() > 1 || (version.GetMajor() == 1 && version.GetMinor() >= 5);
        }
        CObjectPtr pStream;
        if (bStream) {
            pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
            if (RUV::IsObjectAddress(pStream.get())) {
                CByteStreamPtr const pWriter = pStream->GetEncodeFilter("FlateDecode", CObjectPtr());
                if (pWriter.IsValid())
                    pWriter->Write(m_rc.GetData(), static_cast<uint64_t>(m_rc.GetLength()));
                else
                    pStream = CObjectPtr();
                // Releasing the writer completes the compressed data.
            }
        }
        if (RUV::IsObjectAddress(pStream.get()))
            pDictionary->AddEntry("RC", pStream);
        else
            pDictionary->AddEntry("RC", CObjectPtr(new CStringObject(m_rc)));
        if (!m_ds.IsEmpty())
            pDictionary->AddEntry("DS", CObjectPtr(new CStringObject(m_ds)));
    } else {
        pDictionary->DeleteEntry("Q");
        pDictionary->DeleteEntry("DA");
        if (m_bHasQuadding)
            pDictionary->AddEntry("Q", CObjectPtr(new CIntegerObject(m_quadding)));
        if (!m_da.IsEmpty())
            pDictionary->AddEntry("DA", CObjectPtr(new CStringObject(m_da)));
    }
    // Four zeros are the same as no entry, so the array is written only when a side differs.
    if (m_rectDiff.left != 0 || m_rectDiff.bottom != 0 || m_rectDiff.right != 0 || m_rectDiff.top != 0) {
        CObjectPtr const pArray(new CArrayObject());
        for (double const d : {m_rectDiff.left, m_rectDiff.bottom, m_rectDiff.right, m_rectDiff.top})
            pArray->Add(CObjectPtr(new CRealObject(d)));
        pDictionary->AddEntry("RD", pArray);
    }
    pDictionary->DeleteEntry("Rotate");
    if (m_nRotate != 0)
        pDictionary->AddEntry("Rotate", CObjectPtr(new CIntegerObject(m_nRotate)));
    // Cleared last, because ParseDA above may itself report a change.
    m_bModified = false;
    return pDictionary;
}

} // namespace PDF
