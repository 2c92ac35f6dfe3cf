// The visitor that turns annotations of FDF and XFDF files into annotations of a target
// document: FDF annotations are copied as they stand, XFDF elements become typed
// annotations whose properties are read attribute by attribute. A single attribute that
// cannot be read is logged and left out; only a missing or broken rectangle (and, per
// element, its geometry or attached data) drops the whole annotation.
#include <rudadu/fdf/fdffile.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffilter.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>
#include <libxml/xmltypedcontent.h>
#include <libxml/xmluri.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvfilestream.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace FDF {

namespace {

using TText = RUV::CBasicString<unsigned short>;
using TUnits = std::basic_string<unsigned short>;

// An ASCII name as the XML layer's UTF-16 text, for one look-up. Attribute and element
// names are short and read for every annotation: they stay on the stack.
class CUnits {
public:
    // Widens each byte to one unit, which is right for ASCII alone. Names of up to 31 characters
    // fit the array together with their terminator, which the loop copies as well (i <= n); longer
    // ones go to the string.
    explicit CUnits(char const* sz)
    {
        size_t const n = std::strlen(sz);
        if (n < std::size(m_aShort)) {
            for (size_t i = 0; i <= n; ++i)
                m_aShort[i] = static_cast<unsigned char>(sz[i]);
            m_p = m_aShort;
            return;
        }
        for (; *sz; ++sz)
            m_long.push_back(static_cast<unsigned char>(*sz));
        m_p = m_long.c_str();
    }
    // m_p may point into the object's own array, so a copy would go on pointing into the original.
    // Copying is therefore ruled out.
    CUnits(CUnits const&) = delete;
    CUnits& operator=(CUnits const&) = delete;

    unsigned short const* c_str() const noexcept { return m_p; }

private:
    unsigned short m_aShort[32];
    TUnits m_long;
    unsigned short const* m_p = nullptr;
};

// The returned object is built directly in the caller's place, which C++17 guarantees even for a
// type that cannot be copied. In a call such as f(Units(sz).c_str()) the text lives until that
// full expression ends, so the pointer must not be kept.
CUnits Units(char const* sz)
{
    return CUnits(sz);
}

// The process locale's 8-bit form of a text (empty when it cannot be converted).
std::string Local(unsigned short const* sz)
{
    // A missing text gives the same empty string as an empty one; a caller that must tell them
    // apart asks GetAttributeText for its result.
    if (!sz)
        return std::string();
    RUV::CStringAdapter<unsigned short, char> const adapter(sz);
    return std::string(adapter.data() ? adapter.data() : "", adapter.size());
}

// UTF-8 for log lines.
std::string Utf8(unsigned short const* sz)
{
    if (!sz || !*sz)
        return std::string();
    // The converted text belongs to the caller and goes back through std::free. A failed
    // conversion gives an empty string, so logging never has a null to deal with.
    char* const p = XML::UTF16_to_UTF8_alloc(sz);
    std::string out(p ? p : "");
    std::free(p);
    return out;
}

// These four are the white space characters of XML; a no-break space is not trimmed.
bool IsBlank(unsigned short c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Narrows the range from both ends. In a text of blanks alone the first loop runs to the end, the
// second has nothing left to do, and the result is empty.
TUnits Trimmed(TUnits const& text)
{
    size_t nFirst = 0;
    size_t nLast = text.size();
    while (nFirst < nLast && IsBlank(text[nFirst]))
        ++nFirst;
    while (nLast > nFirst && IsBlank(text[nLast - 1]))
        --nLast;
    return text.substr(nFirst, nLast - nFirst);
}

// The items between the separators, each trimmed of white space.
std::vector<TUnits> Split(unsigned short const* sz, unsigned short separator)
{
    // The result has one item more than the text has separators: "1,2; 3,4;" split at ';' gives
    // "1,2", "3,4" and an empty item, and a null or empty text gives a single empty item. What an
    // empty item means is left to the caller: ReadPoints passes over it, CopyFlags rejects it.
    std::vector<TUnits> items;
    TUnits item;
    // The loop has no end condition because the terminator also closes an item; it is tested in
    // the body, after the last item has been pushed.
    for (unsigned short const* p = sz ? sz : reinterpret_cast<unsigned short const*>(u""); ; ++p) {
        if (*p == separator || *p == 0) {
            items.push_back(Trimmed(item));
            item.clear();
            if (*p == 0)
                break;
        } else {
            item.push_back(*p);
        }
    }
    return items;
}

// nCount numbers separated by commas ("%lf,%lf,..."): white space may follow a comma but
// not precede it, and text after the last number is ignored. Numbers that are not
// finite count as unreadable: a NaN rectangle or point would reach the appearance code.
bool ReadNumbers(std::string const& text, double* pValues, int nCount)
{
    // Indexed by nCount. sscanf ignores arguments beyond the conversions of its pattern, so one
    // call with four pointers serves all counts.
    static char const* const s_aszPatterns[] = {"", "%lf", "%lf,%lf", "%lf,%lf,%lf", "%lf,%lf,%lf,%lf"};
    if (nCount < 1 || nCount > 4)
        return false;
    double a[4] = {};
    if (std::sscanf(text.c_str(), s_aszPatterns[nCount], &a[0], &a[1], &a[2], &a[3]) != nCount)
        return false;
    // Values are handed over one at a time, so when a later number is not finite the earlier ones
    // have already been written. After false the array must not be used.
    for (int i = 0; i < nCount; ++i) {
        if (!std::isfinite(a[i]))
            return false;
        pValues[i] = a[i];
    }
    return true;
}

// The first child element of that local name in the element's own namespace.
XML::CElement* Child(XML::CElement* pElement, char const* szName)
{
    // Looking in the parent's own namespace lets the same code read a file with a default
    // namespace and one without any.
    return pElement->_GetFirstChildElement(pElement->_GetNamespace(), Units(szName).c_str());
}

// The text content of the child, or false without the child.
bool ChildText(XML::CElement* pElement, char const* szName, TText& text)
{
    // Without the child, text keeps what it held; an empty child gives an empty text and whatever
    // GetTextContent returns.
    XML::CElement* const pChild = Child(pElement, szName);
    if (!RUV::IsObjectAddress(pChild))
        return false;
    text = TText();
    return pChild->GetTextContent(text);
}

// Colours read as "#" and a hexadecimal number 0xRRGGBB.
bool ReadColor(TText const& text, PDF::CColor& color)
{
    // "#FF8000" reads as 0xFF8000 and gives red 255/255 = 1, green 128/255, about 0.5, and blue 0.
    // Short forms are not expanded: "#F80" is the number 0x000F80, with red 0, green 15 and blue
    // 128. Bits above the lower 24 are masked away.
    unsigned int v = 0;
    if (std::sscanf(Local(text.data()).c_str(), "#%x", &v) != 1)
        return false;
    color = PDF::CColor::CreateRgbColor(((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0);
    return true;
}

// The PDF date of the text: whatever RUV::CDate::Set reads of it.
PDF::CDate ReadDate(TText const& text)
{
    RUV::CDate date;
    date.Set(text.data(), RUV::CDate::eDatePDF);
    return PDF::CDate(date);
}

PDF::CTextString TextString(TText const& text)
{
    return text.empty() ? PDF::CTextString() : PDF::CTextString(text.data());
}

// One flag name with its bit. The bits are distinct powers of two, to be combined with "or", and
// none is 0, so CopyFlags can use 0 for a name it did not find.
struct SFlagName {
    char const* szName;
    int nBit;
};
constexpr SFlagName c_aFlags[] = {
    {"invisible", 1}, {"hidden", 2},   {"print", 4},   {"nozoom", 8},         {"norotate", 16},
    {"noview", 32},   {"readonly", 64}, {"locked", 128}, {"togglenoview", 256},
};

// Line ending names; any other (Slash included) is None.
PDF::CAnnotation::TLineEnding LineEnding(std::string const& name)
{
    static char const* const s_aszNames[] = {"None",    "OpenArrow", "ClosedArrow", "Square",      "Circle",
                                             "Diamond", "Butt",      "ROpenArrow",  "RClosedArrow"};
    // The position in the table is cast to the enumeration, so the order of the names has to
    // follow TLineEnding: "ClosedArrow" becomes value 2.
    for (int i = 0; i < static_cast<int>(std::size(s_aszNames)); ++i) {
        if (name == s_aszNames[i])
            return static_cast<PDF::CAnnotation::TLineEnding>(i);
    }
    return PDF::CAnnotation::eLineEndingNone;
}

// Hands the attribute's text to use; false (use not called) when the element lacks it.
template <class TUse>
bool WithAttributeText(XML::CElement* pElement, char const* szName, TUse&& use)
{
    // An attribute that is present but empty still reaches use, with an empty text; only a missing
    // one leaves the annotation's property as it was.
    TText text;
    if (!CCopier::GetAttributeText(pElement, szName, text))
        return false;
    use(text);
    return true;
}

// The names each of the two kinds of endpoint attribute accepts.
bool ReadLineEnding(XML::CElement* pElement, char const* szName, PDF::CAnnotation::TLineEnding& ending)
{
    return WithAttributeText(pElement, szName, [&](TText const& text) { ending = LineEnding(Local(text.data())); });
}

// Reads "x,y" items separated by ";" into the values; false when an item could not be
// read (it contributes nothing; the items after it are still read). Empty items, as after
// a trailing ";", are passed over.
bool ReadPoints(unsigned short const* sz, RUV::CBasicArray<double>& values)
{
    // "1,2;x;3,4;" gives the values 1, 2, 3, 4 and the result false. Both numbers of a point are
    // added or neither, so the count stays even, as CopyVertices needs when it takes them in
    // pairs.
    bool bAllRead = true;
    for (TUnits const& item : Split(sz, ';')) {
        if (item.empty())
            continue;
        double a[2];
        if (!ReadNumbers(Local(item.c_str()), a, 2)) {
            bAllRead = false;
            continue;
        }
        values.push_back(a[0]);
        values.push_back(a[1]);
    }
    return bAllRead;
}

// Reads the stream to its end into a new stream, at most nMaxBytes (negative: no bound):
// in memory while small, in a temporary file past c_nInMemory bytes, so that a large
// attachment does not sit in memory until the document is written. bTooLarge tells a
// stream that decodes to more.
constexpr long long c_nInMemory = 4LL << 20;

// The result is rewound to its start, ready for reading. An empty pointer means failure: with
// bTooLarge set the bound was passed, without it reading, writing or the temporary file failed.
PDF::CByteStreamPtr ReadBounded(PDF::TByteStream* pSource, long long nMaxBytes, bool& bTooLarge)
{
    bTooLarge = false;
    PDF::CByteStreamPtr pOut(new RUV::CMemoryStream());
    bool bInFile = false;
    unsigned char buffer[16384];
    long long nTotal = 0;
    for (;;) {
        int64_t const nRead = pSource->Read2(buffer, sizeof buffer);
        if (nRead < 0)
            return PDF::CByteStreamPtr();
        if (nRead == 0)
            break;
        nTotal += nRead;
        // Tested before the chunk is written, so nothing beyond the bound is kept, and the
        // decoding stops at most one buffer past it. A few bytes that unpack to gigabytes thus
        // cost little.
        if (nMaxBytes >= 0 && nTotal > nMaxBytes) {
            bTooLarge = true;
            return PDF::CByteStreamPtr();
        }
        if (!pOut->WriteAll(buffer, static_cast<uint64_t>(nRead)))
            return PDF::CByteStreamPtr();
        // The move happens once, when the total first exceeds 4 << 20 = 4194304 bytes. With full
        // chunks of 16384 bytes, 256 of them reach exactly that size and stay in memory; the 257th
        // triggers the move. That chunk is already in pOut, so buffer is free to carry the copy.
        if (!bInFile && nTotal > c_nInMemory) {
            PDF::CByteStreamPtr const pFile(new RUV::CTempFileStream());
            if (!RUV::IsValidObject(pFile.get()) || !pOut->Reset())
                return PDF::CByteStreamPtr();
            for (int64_t n; (n = pOut->Read2(buffer, sizeof buffer)) > 0;) {
                if (!pFile->WriteAll(buffer, static_cast<uint64_t>(n)))
                    return PDF::CByteStreamPtr();
            }
            // From here on the loop writes to the end of the temporary file, and the memory stream
            // is let go.
            pOut = pFile;
            bInFile = true;
        }
    }
    // Leaves the stream at its beginning, since the consumer reads from the current position.
    if (!pOut->Reset())
        return PDF::CByteStreamPtr();
    return pOut;
}

// Gives a new annotation the element's name before its first store, which would
// otherwise make up a name only to have it replaced (as CCopier::CopyName does later).
void NameBeforeStore(PDF::CAnnotation* pAnnot, XML::CElement* pElement)
{
    // Without the attribute nothing is set here, and the first store makes up a name.
    TText text;
    if (CCopier::GetAttributeText(pElement, "name", text))
        pAnnot->SetName(TextString(text));
}

// Holds a new annotation of the class; the pop-up parent link keeps it counted too.
template <class T>
RUV::CObjectPtr<T> NewAnnotation()
{
    PDF::InstallAnnotationClasses();
    return RUV::CObjectPtr<T>(new T());
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction and the two visits

CCopier::CCopier(PDF::CDocument* pTarget)
    : m_pTarget(pTarget), m_copier(nullptr, nullptr, PDF::eObjStmCategoryNone)
{
}

// The copier gets its two files only when both the FDF file and the target exist. Otherwise it
// stays without them, and the visit of an FDF annotation returns an empty pointer.
CCopier::CCopier(PDF::CDocument* pTarget, RUV::CObjectPtr<CFdfFile> const& pFdfFile)
    : m_pTarget(pTarget), m_pFdfFile(pFdfFile), m_copier(nullptr, nullptr, PDF::eObjStmCategoryNone)
{
    if (RUV::IsObjectAddress(pFdfFile.get()) && RUV::IsObjectAddress(pTarget))
        m_copier.Init(static_cast<PDF::CFile*>(pFdfFile.get()), pTarget->GetFile());
    // The merger still changes the copied annotation (P, Page) before the page is
    // written: the copies are left for the output's own store.
    m_copier.SetStore(false);
}

CCopier::~CCopier() = default;

// An FDF annotation is already a PDF object, so the object copier does the whole job, and the
// attribute readers of the XFDF side play no part.
PDF::CObjectPtr CCopier::Visit(CFdfAnnotation& annotation)
{
    PDF::CObjectPtr const& pAnnot = annotation.GetObject();
    if (!RUV::IsObjectAddress(pAnnot.get()) || !m_copier.GetInputFile() || !m_copier.GetOutputFile())
        return PDF::CObjectPtr();
    return m_copier.Traverse(pAnnot);
}

// Picks the creator by the element's name, so <square> goes to CreateSquareAnnotation. An empty
// result means that no annotation came of the element, whether its kind is not in the table or its
// creator gave up on it.
PDF::CObjectPtr CCopier::Visit(CXfdfAnnotation& annotation)
{
    XML::CElement* const pElement = annotation.GetElement();
    if (!RUV::IsObjectAddress(pElement) || !RUV::IsObjectAddress(m_pTarget) || !m_pTarget->GetFile())
        return PDF::CObjectPtr();
    using TCreate = PDF::CObjectPtr (CCopier::*)(XML::CElement*);
    // One row per element: a new kind needs a creator with this signature and a line in the table.
    struct SKind {
        char const* szName;
        TCreate pCreate;
    };
    static SKind const s_aKinds[] = {
        {"text", &CCopier::CreateTextAnnotation},
        {"highlight", &CCopier::CreateHighlightAnnotation},
        {"underline", &CCopier::CreateUnderlineAnnotation},
        {"strikeout", &CCopier::CreateStrikeOutAnnotation},
        {"squiggly", &CCopier::CreateSquigglyAnnotation},
        {"line", &CCopier::CreateLineAnnotation},
        {"circle", &CCopier::CreateCircleAnnotation},
        {"square", &CCopier::CreateSquareAnnotation},
        {"polygon", &CCopier::CreatePolygonAnnotation},
        {"polyline", &CCopier::CreatePolylineAnnotation},
        {"stamp", &CCopier::CreateStampAnnotation},
        {"ink", &CCopier::CreateInkAnnotation},
        {"freetext", &CCopier::CreateFreeTextAnnotation},
        {"fileattachment", &CCopier::CreateFileAttachmentAnnotation},
    };
    // The qualified name as written: a prefixed element is none of these.
    std::string const name = Utf8(pElement->_GetName());
    // The comparison minds case, so "Text" is not taken for "text".
    for (SKind const& kind : s_aKinds) {
        if (name == kind.szName)
            return (this->*kind.pCreate)(pElement);
    }
    // link, sound, caret, redact, projection and every other name make nothing.
    return PDF::CObjectPtr();
}

// ---------------------------------------------------------------------------------------
// Attribute readers

bool CCopier::GetAttributeText(XML::CElement* pElement, char const* szName, TText& text)
{
    // The look-up under all the attribute readers. When it gives false, text is unchanged; when it
    // gives true, the text may still be empty.
    if (!RUV::IsObjectAddress(pElement))
        return false;
    // One look-up: the XML layer gives no text for an attribute the element lacks and
    // an empty one for an empty value (attribute values were checked as UTF-8 when parsed).
    unsigned short const* const sz = pElement->_GetAttributeText(Units(szName).c_str());
    if (!sz)
        return false;
    text = TText(sz);
    return true;
}

// The caller's value is written only on success, so a default set beforehand survives. False
// covers a missing attribute as well as an unreadable one, but only the latter is logged.
bool CCopier::GetAttributeDouble(XML::CElement* pElement, char const* szName, double& dValue)
{
    TText text;
    if (!GetAttributeText(pElement, szName, text))
        return false;
    double d = 0;
    if (!XML::ParseDecimal(text.data(), d) || !std::isfinite(d)) {
        RUV_LOG_ERROR("Attribute '\"{}\"' has wrong format.", szName);
        return false;
    }
    dValue = d;
    return true;
}

// Keeps the same contract as GetAttributeDouble: nValue changes only when the whole reading
// succeeded.
bool CCopier::GetAttributeInt(XML::CElement* pElement, char const* szName, int& nValue)
{
    TText text;
    if (!GetAttributeText(pElement, szName, text))
        return false;
    int n = 0;
    if (!XML::ParseInteger(text.data(), n)) {
        RUV_LOG_ERROR("Attribute '\"{}\"' has wrong format.", szName);
        return false;
    }
    nValue = n;
    return true;
}

// Accepts what XML::ParseBoolean accepts. The "yes" and "no" attributes of pop-ups and captions
// are compared as text by their own copiers instead.
bool CCopier::GetAttributeBool(XML::CElement* pElement, char const* szName, bool& bValue)
{
    TText text;
    if (!GetAttributeText(pElement, szName, text))
        return false;
    bool b = false;
    if (!XML::ParseBoolean(text.data(), b)) {
        RUV_LOG_ERROR("Attribute '\"{}\"' has wrong format.", szName);
        return false;
    }
    bValue = b;
    return true;
}

// Compares only the tail of the name, so a prefixed form of a standard name passes as well: for
// "SBDraft" the length is 7 and "Draft" has 5 characters, so the comparison starts at position 2
// and matches. "Draft2" fails. The length test must come first, or the start position would lie
// before the name.
bool CCopier::IsStandardStampName(char const* szName)
{
    static char const* const s_aszNames[] = {
        "NotApproved", "Approved", "NotForPublicRelease", "ForPublicRelease", "Experimental", "AsIs",
        "ForComment",  "Expired",  "Confidential",        "Final",            "Sold",         "Departmental",
        "TopSecret",   "Draft",    "Completed",           "Void",             "PreliminaryResults",
        "InformationOnly",
    };
    if (!szName || !*szName)
        return false;
    size_t const nLength = std::strlen(szName);
    for (char const* szSuffix : s_aszNames) {
        size_t const n = std::strlen(szSuffix);
        if (nLength >= n && std::strcmp(szName + nLength - n, szSuffix) == 0)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Property groups

bool CCopier::CopyColor(PDF::CAnnotation* pAnnot, XML::CElement* pElement)
{
    // A missing or unreadable colour leaves the annotation's colour alone. CopyMarkupAttributes
    // ignores the false result, so the annotation is kept.
    TText text;
    if (!GetAttributeText(pElement, "color", text))
        return false;
    PDF::CColor color;
    if (!ReadColor(text, color)) {
        RUV_LOG_ERROR("Attribute 'color' has wrong format.");
        return false;
    }
    pAnnot->SetColor(color);
    return true;
}

bool CCopier::CopyInteriorColor(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!GetAttributeText(pElement, "interior-color", text))
        return false;
    PDF::CColor color;
    if (!ReadColor(text, color)) {
        RUV_LOG_ERROR("Attribute 'interior-color' has wrong format.");
        return false;
    }
    pAnnot->SetInteriorColor(color);
    return true;
}

// Serves polygons and polylines through their common base class; circles and squares have copiers
// with names of their own. The four routines follow the same rule for the format, so a change to
// one belongs in all.
bool CCopier::CopyInteriorColor(PDF::CPolybaseAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!GetAttributeText(pElement, "interior-color", text))
        return false;
    PDF::CColor color;
    if (!ReadColor(text, color)) {
        RUV_LOG_ERROR("Attribute 'interior-color' has wrong format.");
        return false;
    }
    pAnnot->SetInteriorColor(color);
    return true;
}

bool CCopier::CopyCircleInteriorColor(PDF::CCircleAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!GetAttributeText(pElement, "interior-color", text))
        return false;
    PDF::CColor color;
    if (!ReadColor(text, color)) {
        RUV_LOG_ERROR("Attribute 'interior-color' has wrong format.");
        return false;
    }
    pAnnot->SetInteriorColor(color);
    return true;
}

bool CCopier::CopySquareInteriorColor(PDF::CSquareAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!GetAttributeText(pElement, "interior-color", text))
        return false;
    PDF::CColor color;
    if (!ReadColor(text, color)) {
        RUV_LOG_ERROR("Attribute 'interior-color' has wrong format.");
        return false;
    }
    pAnnot->SetInteriorColor(color);
    return true;
}

// The one step of CopyMarkupAttributes that can fail the whole group. CopyPopup uses it too, and
// there a bad rectangle costs only the pop-up.
bool CCopier::CopyRect(PDF::CAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!GetAttributeText(pElement, "rect", text)) {
        RUV_LOG_ERROR("Required attribute 'rect' is missing.");
        return false;
    }
    double a[4];
    if (!ReadNumbers(Local(text.data()), a, 4)) {
        RUV_LOG_ERROR("Attribute 'rect' has wrong format.");
        return false;
    }
    pAnnot->SetRect(PDF::CRect(a[0], a[1], a[2], a[3]));
    return true;
}

namespace {

// Shared by circle and square. The caller's fringe is assigned only after all four numbers have
// been read.
bool ReadFringe(XML::CElement* pElement, PDF::CRect& fringe)
{
    TText text;
    if (!CCopier::GetAttributeText(pElement, "fringe", text))
        return false;
    double a[4];
    if (!ReadNumbers(Local(text.data()), a, 4)) {
        RUV_LOG_ERROR("Attribute 'fringe' has wrong format.");
        return false;
    }
    // The insets as written (left, bottom, right, top), not normalised as a rectangle.
    RUV::CRect raw;
    // Insets are distances, not corners, and need no order: "5,2,3,4" means 5 on the left and 3 on
    // the right, which normalising would swap. So the sides are filled one by one.
    raw.left = a[0];
    raw.bottom = a[1];
    raw.right = a[2];
    raw.top = a[3];
    fringe = raw;
    return true;
}

} // namespace

bool CCopier::CopyCircleRectDist(PDF::CCircleAnnotation* pAnnot, XML::CElement* pElement)
{
    PDF::CRect fringe;
    if (!ReadFringe(pElement, fringe))
        return false;
    pAnnot->SetRectangleDistance(fringe);
    return true;
}

bool CCopier::CopySquareRectDist(PDF::CSquareAnnotation* pAnnot, XML::CElement* pElement)
{
    PDF::CRect fringe;
    if (!ReadFringe(pElement, fringe))
        return false;
    pAnnot->SetRectangleDistance(fringe);
    return true;
}

bool CCopier::CopyDate(PDF::CAnnotation* pAnnot, XML::CElement* pElement)
{
    return WithAttributeText(pElement, "date", [&](TText const& text) { pAnnot->SetDate(ReadDate(text)); });
}

bool CCopier::CopyCreationDate(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement)
{
    return WithAttributeText(pElement, "creationdate", [&](TText const& text) { pAnnot->SetCreationDate(ReadDate(text)); });
}

// Creators have already set this name through NameBeforeStore; it is set again with the shared
// attributes, and for a pop-up this is the only place.
bool CCopier::CopyName(PDF::CAnnotation* pAnnot, XML::CElement* pElement)
{
    return WithAttributeText(pElement, "name", [&](TText const& text) { pAnnot->SetName(TextString(text)); });
}

bool CCopier::CopyTextLabel(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement)
{
    return WithAttributeText(pElement, "title", [&](TText const& text) { pAnnot->SetTextLabel(TextString(text)); });
}

bool CCopier::CopySubject(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement)
{
    return WithAttributeText(pElement, "subject", [&](TText const& text) { pAnnot->SetSubject(TextString(text)); });
}

// Without a readable number the setter is not called, so the annotation keeps the opacity it was
// made with.
bool CCopier::CopyOpacity(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement)
{
    double d = 1;
    if (!GetAttributeDouble(pElement, "opacity", d))
        return false;
    pAnnot->SetOpacity(d);
    return true;
}

// Combines the named bits: "print,locked" gives 4 | 128 = 132. One unknown name voids the whole
// list, so "print,foo" ends as 0, not 4. An empty attribute takes the same path, because Split
// returns one empty item for it.
bool CCopier::CopyFlags(PDF::CAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!GetAttributeText(pElement, "flags", text))
        return false;
    int nFlags = 0;
    for (TUnits const& item : Split(text.data(), ',')) {
        std::string const name = Local(item.c_str());
        int nBit = 0;
        for (SFlagName const& flag : c_aFlags) {
            if (name == flag.szName)
                nBit = flag.nBit;
        }
        if (nBit == 0) {
            RUV_LOG_ERROR("Attribute 'flags' has non-existing value: \"{}\".", Utf8(item.c_str()));
            pAnnot->SetFlags(0);
            return false;
        }
        nFlags |= nBit;
    }
    pAnnot->SetFlags(nFlags);
    return true;
}

bool CCopier::CopyIconName(PDF::CTextAnnotation* pAnnot, XML::CElement* pElement)
{
    return WithAttributeText(pElement, "icon", [&](TText const& text) { pAnnot->SetIconName(Local(text.data()).c_str()); });
}

// Sets whatever name is written. Whether the stamp can be made from it is decided by
// CreateStampAnnotation through IsStandardStampName.
bool CCopier::CopyIconName(PDF::CStampAnnotation* pAnnot, XML::CElement* pElement)
{
    return WithAttributeText(pElement, "icon", [&](TText const& text) { pAnnot->SetStampName(Local(text.data()).c_str()); });
}

bool CCopier::CopyIconName(PDF::CFileAttachmentAnnotation* pAnnot, XML::CElement* pElement)
{
    return WithAttributeText(pElement, "icon", [&](TText const& text) { pAnnot->SetIconName(Local(text.data()).c_str()); });
}

bool CCopier::CopyRotate(PDF::CStampAnnotation* pAnnot, XML::CElement* pElement)
{
    int n = 0;
    if (!GetAttributeInt(pElement, "rotation", n))
        return false;
    pAnnot->SetRotate(n);
    return true;
}

bool CCopier::CopyRotate(PDF::CFreeTextAnnotation* pAnnot, XML::CElement* pElement)
{
    int n = 0;
    if (!GetAttributeInt(pElement, "rotation", n))
        return false;
    pAnnot->SetRotate(n);
    return true;
}

bool CCopier::CopyQuadding(PDF::CFreeTextAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!GetAttributeText(pElement, "justification", text))
        return false;
    std::string const value = Local(text.data());
    // Left is the starting value, so "left" and unknown words both end there without a message.
    // Only a missing attribute leaves the setting untouched.
    PDF::CAnnotation::TQuadding quadding = PDF::CAnnotation::eQuaddingLeft;
    if (value == "centered")
        quadding = PDF::CAnnotation::eQuaddingCentered;
    else if (value == "right")
        quadding = PDF::CAnnotation::eQuaddingRight;
    pAnnot->SetQuadding(quadding);
    return true;
}

// The result says whether the attribute was there, not how many quadrilaterals it gave: a markup
// with empty coords is kept, one without coords is dropped by CopyTextMarkupAttributes.
bool CCopier::CopyCoords(PDF::CTextMarkupAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!GetAttributeText(pElement, "coords", text))
        return false;
    // An empty value gives no quadrilaterals (the text form would read one empty number).
    if (text.empty())
        pAnnot->CAnnotation::SetQuadPoints(RUV::CBasicArray<double>());
    else
        pAnnot->SetQuadPoints(text.data());
    return true;
}

// The reading step for highlight, underline, strike-out and squiggly, handed to MakeTextMarkup. It
// fails on a bad rectangle or on missing coords; contents and pop-up are optional, and their
// results are ignored.
bool CCopier::CopyTextMarkupAttributes(PDF::CTextMarkupAnnotation* pAnnot, XML::CElement* pElement)
{
    CopyContents(pAnnot, pElement);
    CopyPopup(pAnnot, pElement);
    if (!CopyMarkupAttributes(pAnnot, pElement))
        return false;
    // Without coords the markup marks nothing: dropped without a message.
    return CopyCoords(pAnnot, pElement);
}

// Writes into the border style the annotation already has, or attaches a new one first. Width is
// set in any case, dashes and style only when their attributes are present.
bool CCopier::CopyBorderStyle(PDF::CAnnotation* pAnnot, XML::CElement* pElement)
{
    auto* pStyle = dynamic_cast<PDF::CAnnotBorderStyle*>(pAnnot->GetBorder());
    if (!pStyle) {
        RUV::CObjectPtr<PDF::CAnnotBorderStyle> const pNew(new PDF::CAnnotBorderStyle(pAnnot));
        pAnnot->SetBorder(pNew.get());
        // Fetched again from the annotation, so that what follows changes the border it really
        // holds. If it still offers no border style, the copy ends here.
        pStyle = dynamic_cast<PDF::CAnnotBorderStyle*>(pAnnot->GetBorder());
        if (!pStyle)
            return false;
    }
    double dWidth = 1;
    // A missing or unreadable width becomes 1, and it is set explicitly even over a width the
    // style had before.
    if (!GetAttributeDouble(pElement, "width", dWidth))
        dWidth = 1;
    pStyle->SetWidth(dWidth);
    TText text;
    if (GetAttributeText(pElement, "dashes", text)) {
        std::vector<double> dashes;
        // An unreadable item becomes 0 instead of being left out, so the others keep their places
        // in the alternation of dashes and gaps: "3,x,2" gives 3, 0, 2.
        for (TUnits const& item : Split(text.data(), ',')) {
            double d = 0;
            if (!ReadNumbers(Local(item.c_str()), &d, 1))
                d = 0;
            dashes.push_back(d);
        }
        pStyle->SetDashPattern(dashes.data(), static_cast<unsigned long>(dashes.size()));
    }
    if (GetAttributeText(pElement, "style", text)) {
        static char const* const s_aszStyles[] = {"solid", "dash", "bevelled", "inset", "underline"};
        std::string const value = Local(text.data());
        // The position in the table is cast to TPDFAnnotBorderStyle, so the order of the names is
        // fixed by that enumeration: "inset" gives 3. Unknown words stay at 0, the place of
        // "solid".
        int nStyle = 0;
        for (int i = 0; i < static_cast<int>(std::size(s_aszStyles)); ++i) {
            if (value == s_aszStyles[i])
                nStyle = i;
        }
        pStyle->SetBorderStyle(static_cast<PDF::TPDFAnnotBorderStyle>(nStyle));
    }
    return true;
}

// "head" belongs to the start point and "tail" to the end point. The two are read independently,
// and the result is true when at least one was present.
bool CCopier::CopyLineEnding(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement)
{
    PDF::CAnnotation::TLineEnding ending = PDF::CAnnotation::eLineEndingNone;
    bool bAny = false;
    if (ReadLineEnding(pElement, "head", ending)) {
        pAnnot->SetStartPointEnding(ending);
        bAny = true;
    }
    if (ReadLineEnding(pElement, "tail", ending)) {
        pAnnot->SetEndPointEnding(ending);
        bAny = true;
    }
    return bAny;
}

// Follows the same mapping as CopyLineEnding: "head" goes to the first end of the polyline, "tail"
// to the last.
bool CCopier::CopyPolyLineEnding(PDF::CPolyLineAnnotation* pAnnot, XML::CElement* pElement)
{
    PDF::CAnnotation::TLineEnding ending = PDF::CAnnotation::eLineEndingNone;
    bool bAny = false;
    if (ReadLineEnding(pElement, "head", ending)) {
        pAnnot->SetStartPointEnding(ending);
        bAny = true;
    }
    if (ReadLineEnding(pElement, "tail", ending)) {
        pAnnot->SetEndPointEnding(ending);
        bAny = true;
    }
    return bAny;
}

// Both end points are required; without either one CreateLineAnnotation drops the line.
bool CCopier::CopyLine(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement)
{
    double aPoints[4];
    char const* const aszNames[] = {"start", "end"};
    for (int i = 0; i < 2; ++i) {
        TText text;
        if (!GetAttributeText(pElement, aszNames[i], text)) {
            RUV_LOG_ERROR("Required attribute '{}' is missing.", aszNames[i]);
            return false;
        }
        // Point i fills two places from 2 * i on: start="10,20" goes to 0 and 1, end="110,20" to 2
        // and 3, and SetLine gets 10, 20, 110, 20.
        if (!ReadNumbers(Local(text.data()), aPoints + 2 * i, 2)) {
            RUV_LOG_ERROR("Attribute '{}' has wrong format.", aszNames[i]);
            return false;
        }
    }
    pAnnot->SetLine(aPoints[0], aPoints[1], aPoints[2], aPoints[3]);
    return true;
}

// Sets all three leader values in any case. A missing or unreadable one becomes 0, and the result
// is true either way.
bool CCopier::CopyLeader(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement)
{
    double dLength = 0;
    double dExtended = 0;
    double dOffset = 0;
    if (!GetAttributeDouble(pElement, "leaderLength", dLength))
        dLength = 0;
    if (!GetAttributeDouble(pElement, "leaderExtended", dExtended))
        dExtended = 0;
    if (!GetAttributeDouble(pElement, "leader-offset", dOffset))
        dOffset = 0;
    pAnnot->SetLL(dLength);
    pAnnot->SetLLE(dExtended);
    pAnnot->SetLLO(dOffset);
    return true;
}

namespace {

// The intent when it is one the class accepts, with the name it is set as.
bool ReadIntent(XML::CElement* pElement, std::initializer_list<std::pair<char const*, char const*>> accepted,
                std::string& intent)
{
    // Each pair holds the spelling in XFDF and the name to set in the PDF: "polygon-dimension" is
    // set as "PolygonDimension". A value outside the list is logged and intent stays unchanged, so
    // the callers set nothing and the annotation remains without it.
    TText text;
    if (!CCopier::GetAttributeText(pElement, "intent", text))
        return false;
    std::string const value = Local(text.data());
    for (auto const& entry : accepted) {
        if (value == entry.first) {
            intent = entry.second;
            return true;
        }
    }
    RUV_LOG_ERROR("Attribute 'intent' has wrong format.");
    return false;
}

} // namespace

bool CCopier::CopyLineIntent(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement)
{
    std::string intent;
    if (!ReadIntent(pElement, {{"LineArrow", "LineArrow"}, {"LineDimension", "LineDimension"}}, intent))
        return false;
    pAnnot->SetIntent(intent.c_str());
    return true;
}

// One list for polygons and polylines, whose creators both call this. The two dimension intents
// are the ones whose XFDF spelling differs from the PDF name.
bool CCopier::CopyIntent(PDF::CPolybaseAnnotation* pAnnot, XML::CElement* pElement)
{
    std::string intent;
    if (!ReadIntent(pElement,
                    {{"PolygonCloud", "PolygonCloud"},
                     {"polygon-dimension", "PolygonDimension"},
                     {"polyline-dimension", "PolyLineDimension"}},
                    intent))
        return false;
    pAnnot->SetIntent(intent.c_str());
    return true;
}

bool CCopier::CopyFreeTextIntent(PDF::CFreeTextAnnotation* pAnnot, XML::CElement* pElement)
{
    std::string intent;
    if (!ReadIntent(pElement, {{"FreeTextCallout", "FreeTextCallout"}, {"FreeTextTypeWriter", "FreeTextTypeWriter"}},
                    intent))
        return false;
    pAnnot->SetIntent(intent.c_str());
    return true;
}

// Only "yes" switches the caption on. Any other value switches it off and still returns true, and
// style and offsets are not looked at then.
bool CCopier::CopyCaption(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!GetAttributeText(pElement, "caption", text))
        return false;
    bool const bCaption = Local(text.data()) == "yes";
    pAnnot->SetCaption(bCaption);
    if (!bCaption)
        return true;
    // Exactly "Top" puts the caption above the line; any other value means "Inline". Without the
    // attribute the style is not touched.
    if (GetAttributeText(pElement, "caption-style", text))
        pAnnot->SetCaptionStyle(PDF::CName(Local(text.data()) == "Top" ? "Top" : "Inline"));
    double dH = 0;
    double dV = 0;
    if (!GetAttributeDouble(pElement, "caption-offset-h", dH))
        dH = 0;
    if (!GetAttributeDouble(pElement, "caption-offset-v", dV))
        dV = 0;
    // Set with every caption: an offset that is missing or unreadable is 0 in that direction.
    pAnnot->SetCaptionOffset(RUV::CPoint(dH, dV));
    return true;
}

// A state means something only within its model, so the model is checked first. A state without a
// model is logged; when both are missing there is simply nothing to do, and false is returned
// without a message.
bool CCopier::CopyState(PDF::CTextAnnotation* pAnnot, XML::CElement* pElement)
{
    TText modelText;
    TText stateText;
    bool const bModel = GetAttributeText(pElement, "statemodel", modelText);
    bool const bState = GetAttributeText(pElement, "state", stateText);
    std::string const model = Local(modelText.data());
    std::string const state = Local(stateText.data());
    if (!bModel || model.empty()) {
        if (bState)
            RUV_LOG_ERROR("Attribute 'statemodel' has an empty value although required when 'state' is present.");
        return false;
    }
    if (model != "Marked" && model != "Review") {
        RUV_LOG_ERROR("Attribute 'statemodel' has non-existing value: {}.", Utf8(modelText.data()));
        return false;
    }
    pAnnot->SetStateModel(PDF::CString(model.c_str()));
    if (!bState) {
        // A model without a state gets that model's neutral state: "Unmarked" for Marked, "None"
        // for Review.
        pAnnot->SetState(PDF::CString(model == "Marked" ? "Unmarked" : "None"));
        return true;
    }
    static char const* const s_aszStates[] = {"Marked",    "Unmarked",  "Accepted", "Rejected",
                                              "Cancelled", "Completed", "None"};
    for (char const* sz : s_aszStates) {
        if (state == sz) {
            pAnnot->SetState(PDF::CString(sz));
            return true;
        }
    }
    // The model was set above and stays, so an unknown state costs the state alone.
    RUV_LOG_ERROR("Attribute 'state' has a not allowed value: {}.", Utf8(stateText.data()));
    return false;
}

bool CCopier::CopyIrt(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!GetAttributeText(pElement, "inreplyto", text))
        return false;
    // No annotation is looked up by the name: the link is cleared.
    pAnnot->SetIrtAnnot(nullptr);
    // A reply type means something only beside the link; a group member without its
    // primary annotation would be written without its author, subject, rich text and
    // pop-up, which it shares with the primary.
    if (!pAnnot->GetIrtAnnot())
        return true;
    if (GetAttributeText(pElement, "replyType", text)) {
        std::string const value = Local(text.data());
        if (value == "reply")
            pAnnot->SetReplyType(PDF::eReplyTypeReply);
        else if (value == "group")
            pAnnot->SetReplyType(PDF::eReplyTypeGroup);
    }
    return true;
}

bool CCopier::CopyContents(PDF::CAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!ChildText(pElement, "contents", text))
        return false;
    // An empty contents element sets an empty text, whereas a missing one leaves the annotation
    // without the call.
    pAnnot->SetContents(TextString(text));
    return true;
}

// Rich text is kept in the PDF as markup, not as plain text. The first child element, normally the
// body, is therefore serialised back to XML, gathered as UTF-8 and converted to UTF-16 for the
// text string. A failure on the way leaves the annotation with its plain contents only.
bool CCopier::CopyRichText(PDF::CFreeTextAnnotation* pAnnot, XML::CElement* pElement)
{
    XML::CElement* const pRich = Child(pElement, "contents-richtext");
    if (!RUV::IsObjectAddress(pRich))
        return false;
    XML::CElement* const pBody = pRich->_GetFirstChildElement();
    if (!RUV::IsObjectAddress(pBody))
        return false;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(0, 8192));
    if (!pBody->Serialize(pStream.get()) || !pStream->Reset())
        return false;
    std::string bytes;
    unsigned char buffer[8192];
    // All bytes are gathered before the conversion, because a character of several UTF-8 bytes may
    // be split between two reads of 8192 bytes.
    for (int64_t n; (n = pStream->Read2(buffer, sizeof buffer)) > 0;)
        bytes.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    if (bytes.empty())
        return false;
    unsigned short* const pUnits = XML::UTF8_to_UTF16_alloc(bytes.c_str());
    if (!pUnits)
        return false;
    PDF::CTextString const richText(pUnits);
    std::free(pUnits);
    pAnnot->SetRichText(richText);
    return true;
}

// Makes the pop-up as an annotation of its own and ties it to its owner. Creators ignore the
// result, so a pop-up that fails leaves the owner in place without one. The owner must already
// have been stored in the target, as each creator calling this has done.
bool CCopier::CopyPopup(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement)
{
    XML::CElement* const pChild = Child(pElement, "popup");
    if (!RUV::IsObjectAddress(pChild))
        return false;
    RUV::CObjectPtr<PDF::CPopupAnnotation> const pPopup = NewAnnotation<PDF::CPopupAnnotation>();
    TText text;
    // A value other than "yes" or "no" is logged, but the pop-up is kept in the state it was made
    // with.
    if (GetAttributeText(pChild, "open", text)) {
        std::string const value = Local(text.data());
        if (value == "yes")
            pPopup->SetOpen(true);
        else if (value != "no")
            RUV_LOG_ERROR("Attribute 'open' has not allowed value.");
    }
    CopyDate(pPopup.get(), pChild);
    CopyFlags(pPopup.get(), pChild);
    CopyName(pPopup.get(), pChild);
    if (!CopyRect(pPopup.get(), pChild))
        return false;
    if (!pPopup->Store(m_pTarget))
        return false;
    // The pop-up was stored once before the link is made. Both sides are stored again afterwards,
    // because the link concerns the dictionaries of both.
    pPopup->SetParent(pAnnot);
    pPopup->Store(m_pTarget);
    pAnnot->Store(m_pTarget);
    return true;
}

// Readable points are added even when others fail: "1,2;x;5,6" gives the two vertices (1,2) and
// (5,6) and the result false. The polygon and polyline creators ignore that result, so a damaged
// list does not drop the shape.
bool CCopier::CopyVertices(PDF::CPolybaseAnnotation* pAnnot, XML::CElement* pElement)
{
    TText text;
    if (!ChildText(pElement, "vertices", text))
        return false;
    RUV::CBasicArray<double> values;
    bool const bAllRead = ReadPoints(text.data(), values);
    if (!bAllRead)
        RUV_LOG_ERROR("At least one 'vertices' element has a wrong format.");
    for (int i = 0; i + 1 < values.size(); i += 2)
        pAnnot->AddVertex(values[i], values[i + 1]);
    return bAllRead;
}

// Turns each gesture into a separate stroke, so the pen lifts between them. Points that cannot be
// read are missing from their stroke, which is added all the same, and CreateInkAnnotation keeps
// the annotation whatever the result.
bool CCopier::CopyInkList(PDF::CInkAnnotation* pAnnot, XML::CElement* pElement)
{
    XML::CElement* const pList = Child(pElement, "inklist");
    if (!RUV::IsObjectAddress(pList))
        return false;
    XML::CElement* pGesture = pList->_GetFirstChildElement(pElement->_GetNamespace(), Units("gesture").c_str());
    bool bAllRead = true;
    for (; RUV::IsObjectAddress(pGesture); pGesture = pGesture->_GetNextSiblingElement()) {
        TText text;
        pGesture->GetTextContent(text);
        // A new list for each gesture, because it is moved into the ink list below and must not be
        // used afterwards.
        RUV::CBasicArray<double> values;
        if (!ReadPoints(text.data(), values)) {
            RUV_LOG_ERROR("At least one 'gesture' element has a wrong format.");
            bAllRead = false;
        }
        pAnnot->AddVerticesToInkList(std::move(values));
    }
    return bAllRead;
}

// Dates, checksum, name and type are optional, the data are not. The file is attached only after
// its data have been read, and false makes the creator drop the annotation.
bool CCopier::CopyEmbeddedFile(PDF::CFileAttachmentAnnotation* pAnnot, XML::CElement* pElement)
{
    RUV::CObjectPtr<PDF::CEmbeddedFile> const pFile(new PDF::CEmbeddedFile());
    TText text;
    if (GetAttributeText(pElement, "modification", text))
        pFile->SetModDate(ReadDate(text));
    if (GetAttributeText(pElement, "creation", text))
        pFile->SetCreationDate(ReadDate(text));
    if (GetAttributeText(pElement, "checksum", text))
        pFile->SetCheckSum(TextString(text));
    if (GetAttributeText(pElement, "file", text))
        pFile->SetFileName(text.data());
    if (GetAttributeText(pElement, "mimetype", text))
        pFile->SetMimeType(Local(text.data()).c_str());
    if (!CopyData(pFile.get(), pElement))
        return false;
    return pAnnot->SetAttachedFile(pFile.get());
}

// Takes the file through three steps: the text of the data element becomes bytes by its encoding,
// the named filters decode them, and the outcome is read into a stream of bounded size for pFile.
// Any false result leaves pFile without a stream and ends the attachment.
bool CCopier::CopyData(PDF::CEmbeddedFile* pFile, XML::CElement* pElement)
{
    XML::CElement* const pData = Child(pElement, "data");
    if (!RUV::IsObjectAddress(pData))
        return false;
    int nLength = 0;
    TText text;
    // The length is only tested for being a number. A wrong or missing one is logged, and the data
    // are read to their end regardless.
    if (!GetAttributeText(pData, "length", text) || !XML::ParseInteger(text.data(), nLength))
        RUV_LOG_ERROR("Attribute 'length' has wrong format.");
    TText encoding;
    if (!GetAttributeText(pData, "encoding", encoding)) {
        RUV_LOG_ERROR("Attribute 'encoding' has wrong format.");
        return false;
    }
    TText content;
    pData->GetTextContent(content);
    std::string bytes;
    std::string const kind = Local(encoding.data());
    if (kind == "hex") {
        // The first call has no buffer and returns only the size, the second fills the bytes:
        // "48656C6C6F" has 10 digits and gives 5. A size of 0 leaves bytes empty, which is
        // reported below.
        uint64_t const nBytes =
            RUV::CStringTraits<unsigned short>::FromHex(nullptr, 0, content.data(), content.size());
        if (nBytes > 0) {
            bytes.resize(static_cast<size_t>(nBytes));
            RUV::CStringTraits<unsigned short>::FromHex(reinterpret_cast<unsigned char*>(bytes.data()), nBytes,
                                                       content.data(), content.size());
        }
        if (bytes.empty()) {
            RUV_LOG_ERROR("The hex encoded string contains an odd number of characters.");
            return false;
        }
    } else if (kind == "ascii") {
        // Local also gives an empty string for a text it cannot convert, so such data end with the
        // same message as empty ones.
        bytes = Local(content.data());
        if (bytes.empty()) {
            RUV_LOG_ERROR("The ascii encoded string is empty.");
            return false;
        }
    } else {
        RUV_LOG_ERROR("Attribute 'encoding' has unsupported value {}", Utf8(encoding.data()));
        return false;
    }

    // The decode filters named, in the order written, over the bytes. Each filter holds
    // its input, but the chain is kept here as well until it has been read.
    std::vector<PDF::CByteStreamPtr> chain;
    // The bytes are declared before the chain and so outlive it, whether or not the memory stream
    // makes its own copy of them.
    chain.emplace_back(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    if (GetAttributeText(pData, "filter", text)) {
        // Each filter reads from the stream before it: with two filters named, the chain holds
        // three streams, and reading the last pulls the data through all of them. The order of the
        // names therefore matters.
        for (TUnits const& item : Split(text.data(), ',')) {
            std::string const name = Local(item.c_str());
            PDF::CByteStreamPtr const pDecoded =
                PDF::CFilter::CreateDecodeFilter(chain.back().get(), name.c_str(), PDF::CObjectPtr(), PDF::CObjectPtr());
            if (!RUV::IsObjectAddress(pDecoded.get())) {
                RUV_LOG_ERROR("The filter '{}' of the attached data cannot be used; the attachment is dropped.", name);
                return false;
            }
            chain.push_back(pDecoded);
        }
    }
    // Both spellings of the attribute are accepted. The value leads to a message at most; the
    // filters apply in either mode.
    if (GetAttributeText(pData, "mode", text) || GetAttributeText(pData, "MODE", text)) {
        std::string const mode = Local(text.data());
        if (mode != "filtered" && mode != "raw")
            RUV_LOG_ERROR("Attribute 'mode' has wrong value {}", Utf8(text.data()));
    }

    // A few kilobytes of compressed data may decode to gigabytes: the decoded file is
    // bounded as an embedded document of the target is.
    long long const nMax = m_pTarget->GetMaxEmbeddedDocumentSize();
    bool bTooLarge = false;
    // The filters are driven from here, so damaged data show up as a failed read at this point and
    // not when the filters are created. A negative limit would mean no bound.
    PDF::CByteStreamPtr const pDecoded = ReadBounded(chain.back().get(), nMax, bTooLarge);
    if (bTooLarge) {
        RUV_LOG_ERROR("The attached data decodes to more than {} bytes; the attachment is dropped.", nMax);
        return false;
    }
    if (!RUV::IsObjectAddress(pDecoded.get())) {
        RUV_LOG_ERROR("The attached data cannot be decoded; the attachment is dropped.");
        return false;
    }
    // The stream holds the decoded file, rewound, in memory or in a temporary file depending on
    // its size; the filter chain is no longer needed.
    pFile->SetStream(pDecoded.get());
    return true;
}

// ---------------------------------------------------------------------------------------
// Making the annotations

bool CCopier::CopyMarkupAttributes(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement)
{
    // Reads what the markup annotations share. Only the rectangle decides the result: properties
    // before it are set either way, those after it are reached only when it is good. The results
    // of the others are ignored, so one bad attribute does not cost the annotation.
    CopyColor(pAnnot, pElement);
    CopyDate(pAnnot, pElement);
    CopyFlags(pAnnot, pElement);
    CopyName(pAnnot, pElement);
    if (!CopyRect(pAnnot, pElement))
        return false;
    CopyTextLabel(pAnnot, pElement);
    CopyCreationDate(pAnnot, pElement);
    CopyOpacity(pAnnot, pElement);
    CopySubject(pAnnot, pElement);
    return true;
}

// The last step of each creator. The first store came before most properties were read, so this
// one brings them into the target and returns the annotation's dictionary.
PDF::CObjectPtr CCopier::Finish(PDF::CAnnotation* pAnnot)
{
    PDF::CObject* const pDictionary = pAnnot->Store(m_pTarget);
    if (!RUV::IsObjectAddress(pDictionary))
        return PDF::CObjectPtr();
    // The collection is optional and is filled here alone, so it lists finished annotations and
    // not the ones a creator gave up.
    if (m_pMade)
        m_pMade->emplace_back(pAnnot);
    return PDF::CObjectPtr(pDictionary);
}

// Shows the order the creators share: make the annotation, name it, store it, read the properties,
// finish. The early store puts it into the target before CopyPopup links a pop-up to it. An empty
// pointer at any step means that the element is dropped.
PDF::CObjectPtr CCopier::CreateTextAnnotation(XML::CElement* pElement)
{
    auto const p = NewAnnotation<PDF::CTextAnnotation>();
    NameBeforeStore(p.get(), pElement);
    if (!p->Store(m_pTarget))
        return PDF::CObjectPtr();
    if (!CopyMarkupAttributes(p.get(), pElement))
        return PDF::CObjectPtr();
    CopyIconName(p.get(), pElement);
    CopyState(p.get(), pElement);
    CopyIrt(p.get(), pElement);
    CopyContents(p.get(), pElement);
    CopyPopup(p.get(), pElement);
    return Finish(p.get());
}

namespace {

// One body for the four text markups, which differ only in the class T. The reading step arrives
// as a member pointer, while Finish is called directly and so has to be accessible from outside
// the class.
template <class T>
PDF::CObjectPtr MakeTextMarkup(CCopier& copier, PDF::CDocument* pTarget, XML::CElement* pElement,
                               bool (CCopier::*pCopy)(PDF::CTextMarkupAnnotation*, XML::CElement*))
{
    auto const p = NewAnnotation<T>();
    NameBeforeStore(p.get(), pElement);
    if (!p->Store(pTarget) || !(copier.*pCopy)(p.get(), pElement))
        return PDF::CObjectPtr();
    return copier.Finish(p.get());
}

} // namespace

PDF::CObjectPtr CCopier::CreateHighlightAnnotation(XML::CElement* pElement)
{
    return MakeTextMarkup<PDF::CHighlightAnnotation>(*this, m_pTarget, pElement, &CCopier::CopyTextMarkupAttributes);
}

PDF::CObjectPtr CCopier::CreateUnderlineAnnotation(XML::CElement* pElement)
{
    return MakeTextMarkup<PDF::CUnderlineAnnotation>(*this, m_pTarget, pElement, &CCopier::CopyTextMarkupAttributes);
}

PDF::CObjectPtr CCopier::CreateStrikeOutAnnotation(XML::CElement* pElement)
{
    return MakeTextMarkup<PDF::CStrikeOutAnnotation>(*this, m_pTarget, pElement, &CCopier::CopyTextMarkupAttributes);
}

PDF::CObjectPtr CCopier::CreateSquigglyAnnotation(XML::CElement* pElement)
{
    return MakeTextMarkup<PDF::CSquigglyAnnotation>(*this, m_pTarget, pElement, &CCopier::CopyTextMarkupAttributes);
}

// Besides the rectangle a line needs both its end points; the remaining properties are optional
// and their results are ignored.
PDF::CObjectPtr CCopier::CreateLineAnnotation(XML::CElement* pElement)
{
    auto const p = NewAnnotation<PDF::CLineAnnotation>();
    NameBeforeStore(p.get(), pElement);
    if (!p->Store(m_pTarget))
        return PDF::CObjectPtr();
    if (!CopyMarkupAttributes(p.get(), pElement) || !CopyLine(p.get(), pElement))
        return PDF::CObjectPtr();
    CopyLeader(p.get(), pElement);
    CopyInteriorColor(p.get(), pElement);
    CopyLineIntent(p.get(), pElement);
    CopyLineEnding(p.get(), pElement);
    CopyCaption(p.get(), pElement);
    CopyBorderStyle(p.get(), pElement);
    CopyContents(p.get(), pElement);
    CopyPopup(p.get(), pElement);
    return Finish(p.get());
}

PDF::CObjectPtr CCopier::CreateCircleAnnotation(XML::CElement* pElement)
{
    auto const p = NewAnnotation<PDF::CCircleAnnotation>();
    NameBeforeStore(p.get(), pElement);
    if (!p->Store(m_pTarget))
        return PDF::CObjectPtr();
    CopyContents(p.get(), pElement);
    CopyPopup(p.get(), pElement);
    if (!CopyMarkupAttributes(p.get(), pElement))
        return PDF::CObjectPtr();
    // Border, interior colour and fringe are read once the rectangle has been accepted; each may
    // be missing without harm to the circle.
    CopyBorderStyle(p.get(), pElement);
    CopyCircleInteriorColor(p.get(), pElement);
    CopyCircleRectDist(p.get(), pElement);
    return Finish(p.get());
}

PDF::CObjectPtr CCopier::CreateSquareAnnotation(XML::CElement* pElement)
{
    auto const p = NewAnnotation<PDF::CSquareAnnotation>();
    NameBeforeStore(p.get(), pElement);
    if (!p->Store(m_pTarget))
        return PDF::CObjectPtr();
    CopyContents(p.get(), pElement);
    CopyPopup(p.get(), pElement);
    if (!CopyMarkupAttributes(p.get(), pElement))
        return PDF::CObjectPtr();
    CopyBorderStyle(p.get(), pElement);
    CopySquareInteriorColor(p.get(), pElement);
    CopySquareRectDist(p.get(), pElement);
    return Finish(p.get());
}

PDF::CObjectPtr CCopier::CreatePolygonAnnotation(XML::CElement* pElement)
{
    auto const p = NewAnnotation<PDF::CPolygonAnnotation>();
    NameBeforeStore(p.get(), pElement);
    if (!p->Store(m_pTarget))
        return PDF::CObjectPtr();
    // Unlike the end points of a line, the vertices are not required: their result is ignored, and
    // the polygon is kept with the points that could be read.
    CopyVertices(p.get(), pElement);
    CopyContents(p.get(), pElement);
    CopyPopup(p.get(), pElement);
    if (!CopyMarkupAttributes(p.get(), pElement))
        return PDF::CObjectPtr();
    CopyBorderStyle(p.get(), pElement);
    // The cast names the overload meant, since CopyInteriorColor exists for lines and for the
    // common base of polygon and polyline.
    CopyInteriorColor(static_cast<PDF::CPolybaseAnnotation*>(p.get()), pElement);
    CopyIntent(p.get(), pElement);
    return Finish(p.get());
}

PDF::CObjectPtr CCopier::CreatePolylineAnnotation(XML::CElement* pElement)
{
    auto const p = NewAnnotation<PDF::CPolyLineAnnotation>();
    NameBeforeStore(p.get(), pElement);
    if (!p->Store(m_pTarget))
        return PDF::CObjectPtr();
    CopyVertices(p.get(), pElement);
    CopyContents(p.get(), pElement);
    CopyPopup(p.get(), pElement);
    if (!CopyMarkupAttributes(p.get(), pElement))
        return PDF::CObjectPtr();
    CopyBorderStyle(p.get(), pElement);
    CopyInteriorColor(static_cast<PDF::CPolybaseAnnotation*>(p.get()), pElement);
    CopyIntent(p.get(), pElement);
    // Line endings are the one property a polyline has beyond those of a polygon, which is closed
    // and has no ends.
    CopyPolyLineEnding(p.get(), pElement);
    return Finish(p.get());
}

// The icon decides first. It is checked before the first store, so that a stamp that cannot be
// made leaves nothing in the target.
PDF::CObjectPtr CCopier::CreateStampAnnotation(XML::CElement* pElement)
{
    auto const p = NewAnnotation<PDF::CStampAnnotation>();
    TText icon;
    bool const bIcon = GetAttributeText(pElement, "icon", icon);
    if (bIcon)
        CopyIconName(p.get(), pElement);
    // A missing icon is refused like an unsupported one, because the appearance is made from the
    // stamp's name.
    if (!bIcon || !IsStandardStampName(Local(icon.data()).c_str())) {
        RUV_LOG_ERROR("Dependances are not supportd yet. Only the standard and Adobe stamp annotation are supported "
                      "so far.");
        return PDF::CObjectPtr();
    }
    NameBeforeStore(p.get(), pElement);
    if (!p->Store(m_pTarget))
        return PDF::CObjectPtr();
    CopyContents(p.get(), pElement);
    CopyPopup(p.get(), pElement);
    if (!CopyMarkupAttributes(p.get(), pElement))
        return PDF::CObjectPtr();
    CopyRotate(p.get(), pElement);
    // Built last, when rectangle, colour and rotation are in place, and before Finish stores the
    // annotation.
    p->CreateAppearance(PDF::eAnnotAPNormal, nullptr, true);
    return Finish(p.get());
}

PDF::CObjectPtr CCopier::CreateInkAnnotation(XML::CElement* pElement)
{
    auto const p = NewAnnotation<PDF::CInkAnnotation>();
    NameBeforeStore(p.get(), pElement);
    if (!p->Store(m_pTarget))
        return PDF::CObjectPtr();
    // The result is not looked at: an ink annotation with a damaged or missing list is still made
    // from its rectangle and other properties.
    CopyInkList(p.get(), pElement);
    CopyContents(p.get(), pElement);
    CopyPopup(p.get(), pElement);
    if (!CopyMarkupAttributes(p.get(), pElement))
        return PDF::CObjectPtr();
    CopyBorderStyle(p.get(), pElement);
    return Finish(p.get());
}

// No pop-up is read here, since a free text annotation shows its text on the page itself.
PDF::CObjectPtr CCopier::CreateFreeTextAnnotation(XML::CElement* pElement)
{
    auto const p = NewAnnotation<PDF::CFreeTextAnnotation>();
    NameBeforeStore(p.get(), pElement);
    if (!p->Store(m_pTarget))
        return PDF::CObjectPtr();
    if (!CopyMarkupAttributes(p.get(), pElement))
        return PDF::CObjectPtr();
    CopyBorderStyle(p.get(), pElement);
    CopyRotate(p.get(), pElement);
    CopyQuadding(p.get(), pElement);
    CopyFreeTextIntent(p.get(), pElement);
    // Plain and rich text are set side by side, so the plain contents remain when the rich text
    // cannot be read.
    CopyContents(p.get(), pElement);
    CopyRichText(p.get(), pElement);
    return Finish(p.get());
}

PDF::CObjectPtr CCopier::CreateFileAttachmentAnnotation(XML::CElement* pElement)
{
    auto const p = NewAnnotation<PDF::CFileAttachmentAnnotation>();
    NameBeforeStore(p.get(), pElement);
    if (!p->Store(m_pTarget))
        return PDF::CObjectPtr();
    CopyContents(p.get(), pElement);
    if (!CopyMarkupAttributes(p.get(), pElement))
        return PDF::CObjectPtr();
    CopyIconName(p.get(), pElement);
    // Decoding the file is the costly step and comes last, after a bad rectangle would have ended
    // the work. An attachment without readable data is dropped, because the file is its whole
    // purpose.
    if (!CopyEmbeddedFile(p.get(), pElement))
        return PDF::CObjectPtr();
    return Finish(p.get());
}

} // namespace FDF
