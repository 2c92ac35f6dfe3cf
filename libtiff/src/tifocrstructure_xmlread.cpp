// Reading a recognition result back from its XML form: the attribute readers of the
// inherited text state, one reader per element kind, the page and its "page-content".
#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>
#include <libtiff/tifocrstructure_xml.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include "tifocrstructure_xml_p.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>

namespace TIFF {

using RUV::CBasicString;
using RUV::CObjectPtr;
using RUV::CRect;
using RUV::CTransformMatrix;
using namespace ocrxml;

namespace {

using TText = CBasicString<unsigned short>;

// An attribute's text, copied out of the document's scratch buffer. False when the
// element has no such attribute.
bool Attribute(XML::CElement const& element, char16_t const* szName, TText& value)
{
    unsigned short const* szValue = element._GetAttributeText(W(szName));
    if (!szValue)
        return false;
    value = szValue;
    return true;
}

bool HasName(XML::CElement const& element, char const* szName)
{
    char const* szLocal = element._GetLocalNameUtf8();
    return szLocal && std::strcmp(szLocal, szName) == 0;
}

// The element's name for messages, with its prefix.
std::string NameOf(XML::CElement const& element)
{
    std::string name;
    if (char const* szPrefix = element._GetPrefixUtf8()) {
        name = szPrefix;
        name += ':';
    }
    if (char const* szLocal = element._GetLocalNameUtf8())
        name += szLocal;
    return name;
}

// Truncation toward zero into 32 bits; NaN gives 0 and values beyond the range its ends.
int32_t Truncate(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

// "%d" scanning: leading white space and a sign allowed, trailing characters ignored.
bool ScanInt(TText const& text, int32_t& nValue)
{
    std::string const narrow = Narrow(text.data());
    char const* p = narrow.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    char const* q = p;
    if (*q == '+' || *q == '-')
        ++q;
    if (*q < '0' || *q > '9')
        return false;
    long long const n = std::strtoll(p, nullptr, 10);
    nValue = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
    return true;
}

// The tokens of a list separated by white space.
template <class TFunction>
void ForEachToken(TText const& text, TFunction function)
{
    unsigned short const* p = text.data();
    while (p && *p) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (!*p)
            break;
        std::u16string token;
        while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
            token.push_back(static_cast<char16_t>(*p++));
        if (!function(token))
            return;
    }
}

int32_t TokenValue(std::u16string const& token)
{
    long const n = ruv_wtol(W(token.c_str()));
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
}

// The image's reference text; false (and the name unchanged) when it does not fit.
bool SetImageName(COCRImageDescr& descr, TText const& value)
{
    if (value.size() >= static_cast<uint64_t>(COCRImageDescr::kNameSize))
        return false;
    descr.SetName(value.data(), static_cast<int64_t>(value.size()));
    return true;
}

// Whole degrees of the transform's rotation, 0 to 359.
int32_t OrientationOf(CTransformMatrix const& transform)
{
    double const dDegrees = transform.GetRotation() * -180.0 / std::numbers::pi;
    if (!std::isfinite(dDegrees))
        return 0;
    // The quarter turns the writer produces come back a hair away from the right angle.
    double const dRounded = std::round(dDegrees);
    double const d = std::fabs(dDegrees - dRounded) < 1e-9 ? dRounded : std::trunc(dDegrees);
    int32_t n = static_cast<int32_t>(std::fmod(d, 360.0));
    if (n < 0)
        n += 360;
    return n;
}

template <class T>
void DeleteAll(RUV::CPtrArray<T*>& array)
{
    for (int i = 0; i < array.size(); ++i)
        delete array[i];
    array.Clear();
}

} // namespace

// ---------------------------------------------------------------------------
// Attribute readers

bool COcrXmlParser::GetTransform(XML::CElement const& element, CTransformMatrix& matrix) const
{
    if (!element._HasAttribute(W(u"tf")))
        return false;
    TText value;
    if (!Attribute(element, u"tf", value)) {
        RUV_LOG_ERROR("Error parsing transform: cannot get content of 'tf' attibute.");
        return false;
    }
    double v[6];
    if (ReadNumbers(value.data(), v, 6) != 6) {
        RUV_LOG_ERROR("Error parsing transform: 'tf' attribute has invalid format '{}'.", Narrow(value.data()));
        return false;
    }
    matrix = CTransformMatrix(v[0], v[1], v[2], v[3], v[4], v[5]);
    return true;
}

bool COcrXmlParser::GetFontSize(XML::CElement const& element, double& dSize) const
{
    TText value;
    if (!Attribute(element, u"font-size", value))
        return false;
    double d = 0;
    if (ReadNumbers(value.data(), &d, 1) != 1) {
        RUV_LOG_ERROR("Error parsing font size '{}'.", Narrow(value.data()));
        return false;
    }
    dSize = d;
    return true;
}

bool COcrXmlParser::GetFontFamily(XML::CElement const& element, TPDFOCRFontFamily& eFamily) const
{
    TText value;
    if (!Attribute(element, u"font-family", value))
        return false;
    if (Equals(value.data(), u"serif"))
        eFamily = ePDFOCRFontFamilySerif;
    else if (Equals(value.data(), u"sans"))
        eFamily = ePDFOCRFontFamilySans;
    else if (Equals(value.data(), u"mono"))
        eFamily = ePDFOCRFontFamilyMono;
    else {
        RUV_LOG_ERROR("Error parsing font family: Invalid value '{}'.", Narrow(value.data()));
        return false;
    }
    return true;
}

bool COcrXmlParser::GetFontStyles(XML::CElement const& element, TPDFOCRFontStyle& eStyles) const
{
    TText value;
    if (!Attribute(element, u"font-styles", value))
        return false;
    static char16_t const* const names[] = {u"barcode", u"bold", u"italic", u"underline", u"strikeout"};
    int32_t nStyles = 0;
    bool bValid = true;
    ForEachToken(value, [&](std::u16string const& word) {
        for (int i = 0; i < 5; ++i) {
            if (word == names[i]) {
                nStyles |= 1 << i;
                return true;
            }
        }
        RUV_LOG_ERROR("Error parsing font styles: Invalid style value '{}'.", Narrow(W(word.c_str())));
        bValid = false;
        return false;
    });
    eStyles = static_cast<TPDFOCRFontStyle>(nStyles);
    return bValid;
}

bool COcrXmlParser::GetFontName(XML::CElement const& element, TText& name) const
{
    return Attribute(element, u"font-name", name);
}

bool COcrXmlParser::GetLocale(XML::CElement const& element, TText& locale) const
{
    return Attribute(element, u"locale", locale);
}

bool COcrXmlParser::GetBoundingBox(XML::CElement const& element, CRect& rect) const
{
    TText value;
    if (!Attribute(element, u"bb", value))
        return false;
    double v[4];
    // A box needs its four numbers: with fewer the missing coordinates would be made up.
    if (ReadNumbers(value.data(), v, 4) != 4)
        return false;
    CRect box(v[0], v[1], v[2], v[3]);
    box.Normalize();
    m_state.m_transform.Transform(box);
    rect = box;
    return true;
}

bool COcrXmlParser::GetBoundingBox(XML::CElement const& element, COcrBlock& block) const
{
    CRect rect;
    if (!GetBoundingBox(element, rect))
        return false;
    block.m_nLeft = Truncate(rect.left);
    block.m_nTop = Truncate(rect.bottom);
    block.m_nRight = Truncate(rect.right);
    block.m_nBottom = Truncate(rect.top);
    return true;
}

bool COcrXmlParser::UpdateState(XML::CElement const& element, bool bPageContent)
{
    CTransformMatrix tf;
    if (GetTransform(element, tf)) {
        if (!bPageContent) {
            // The element's own transform acts first, the inherited one after it.
            m_state.m_transform.LeftMultiply(tf);
        } else if (m_pContent) {
            int32_t nOrientation = 0;
            switch (tf.GetOrientation()) {
            case CTransformMatrix::eOrientationNormal:
                nOrientation = 0;
                break;
            case CTransformMatrix::eOrientationRotate180:
                nOrientation = 180;
                break;
            case CTransformMatrix::eOrientationRotate90:
                nOrientation = 270;
                break;
            case CTransformMatrix::eOrientationRotate270:
                nOrientation = 90;
                break;
            default:
                RUV_LOG_ERROR("Error parsing transform: invalid orientation '{:d}'.",
                              static_cast<int>(tf.GetOrientation()));
                return false;
            }
            constexpr double kTwoPi = 2 * std::numbers::pi;
            double dAngle = tf.GetRotation();
            if (!std::isfinite(dAngle))
                dAngle = 0;
            if (dAngle < 0)
                dAngle += kTwoPi * std::ceil(-dAngle / kTwoPi);
            dAngle = -(dAngle - nOrientation * std::numbers::pi / 180.0);
            dAngle = std::remainder(dAngle, kTwoPi);
            m_pContent->m_nOrientation = nOrientation;
            m_pContent->m_dSkew = dAngle;
        }
    }
    TText text;
    if (GetFontName(element, text))
        m_state.m_fontName = text;
    GetFontSize(element, m_state.m_dFontSize);
    GetFontFamily(element, m_state.m_eFontFamily);
    GetFontStyles(element, m_state.m_eFontStyles);
    if (GetLocale(element, text))
        m_state.m_locale = text;
    return true;
}

// ---------------------------------------------------------------------------
// Element readers

namespace {

// Restores the inherited text state on every way out of a reader.
class CStateGuard {
public:
    explicit CStateGuard(COcrXmlParser::CState& state) : m_state(state), m_saved(state) {}
    ~CStateGuard() { m_state = m_saved; }
    CStateGuard(CStateGuard const&) = delete;
    CStateGuard& operator=(CStateGuard const&) = delete;

private:
    COcrXmlParser::CState& m_state;
    COcrXmlParser::CState m_saved;
};

void InvalidElement(XML::CElement const& child)
{
    RUV_LOG_ERROR("Invalid XML element <{}>", NameOf(child));
}

// Appends a reader's answer to the container; false for a failed child.
template <class TChild, class TContainer>
bool Take(TChild* pChild, TContainer& container)
{
    if (!pChild)
        return false;
    container.Append(pChild);
    return true;
}

} // namespace

COcrXmlParser::COcrXmlParser(COCRResult* pResult, COCRImageDescr* pPage, COCRImageDescr* pContent,
                             COCRImageDescr* pMask) noexcept
    : m_pResult(pResult), m_pPage(pPage), m_pContent(pContent), m_pMask(pMask)
{
}

template <class T, class TFill>
T* COcrXmlParser::ReadElement(XML::CElement const& element, bool bNeedsBox, TFill fill)
{
    CStateGuard guard(m_state);
    if (!UpdateState(element, false))
        return nullptr;
    std::unique_ptr<T> pObject(new T());
    if constexpr (std::is_base_of_v<COcrBlock, T>) {
        if (bNeedsBox && !GetBoundingBox(element, static_cast<COcrBlock&>(*pObject)))
            return nullptr;
    }
    if (!fill(*pObject))
        return nullptr;
    return pObject.release();
}

IOcrElement* COcrXmlParser::ParseTextFragment(XML::CElement const& element)
{
    CStateGuard guard(m_state);
    if (!UpdateState(element, false))
        return nullptr;
    TText text;
    element.GetTextContent(text);

    if (m_nVersion <= 1 && (Equals(m_state.m_fontName.data(), u"Barcode") ||
                            Equals(m_state.m_fontName.data(), u"BarcodeHex"))) {
        std::unique_ptr<COcrBarcode> pBarcode(new COcrBarcode());
        pBarcode->SetValue(text.data(), static_cast<int64_t>(text.size()));
        pBarcode->m_bHex = Equals(m_state.m_fontName.data(), u"BarcodeHex");
        if (!GetBoundingBox(element, static_cast<COcrBlock&>(*pBarcode)))
            return nullptr;
        return pBarcode.release();
    }

    std::unique_ptr<COcrTextFragment> pFragment(new COcrTextFragment());
    pFragment->SetText(text.data(), static_cast<int64_t>(text.size()));
    // The fixed arrays of the fragment keep what fits of a longer name or locale.
    pFragment->SetFontName(m_state.m_fontName.data());
    pFragment->m_eFontFamily = m_state.m_eFontFamily;
    pFragment->m_eFontStyles = m_state.m_eFontStyles;
    pFragment->m_dFontSize = m_state.m_dFontSize;
    pFragment->SetLocale(m_state.m_locale.data());

    int32_t const nOrientation = OrientationOf(m_state.m_transform);
    pFragment->m_nOrientation = nOrientation;
    COCRImageDescr const* pImage = m_pContent ? m_pContent : m_pPage;
    CRect const rect(0, 0, pImage ? pImage->m_nWidth : 0, pImage ? pImage->m_nHeight : 0);
    CTransformMatrix upright(-nOrientation, rect);
    upright.LeftMultiply(m_state.m_transform);
    pFragment->m_nBaseline = Truncate(upright.f);

    if (!GetBoundingBox(element, static_cast<COcrBlock&>(*pFragment)))
        return nullptr;

    int32_t const nCount = pFragment->m_nCharCount;
    struct SFlagList {
        char16_t const* szName;
        int32_t nBit;
        char const* szMessage;
    };
    static SFlagList const lists[] = {
        {u"suspicious-chars", COcrTextFragment::kSuspicious, "invalid position for suspicious character"},
        {u"subscript-chars", COcrTextFragment::kSubscript, "invalid position for subscript character"},
        {u"superscript-chars", COcrTextFragment::kSuperscript, "invalid position for superscript character"},
    };
    for (SFlagList const& list : lists) {
        TText value;
        if (!Attribute(element, list.szName, value))
            continue;
        if (!pFragment->m_pFlags)
            pFragment->m_pFlags = new int32_t[static_cast<size_t>(nCount)]();
        ForEachToken(value, [&](std::u16string const& token) {
            int32_t const n = TokenValue(token);
            if (n >= 0 && n < nCount)
                pFragment->m_pFlags[n] |= list.nBit;
            else
                RUV_LOG_ERROR("{}", list.szMessage);
            return true;
        });
    }
    for (int i = 0; i < 2; ++i) {
        TText value;
        if (!Attribute(element, i == 0 ? u"char-left-pos" : u"char-right-pos", value))
            continue;
        int32_t*& pArray = i == 0 ? pFragment->m_pLeft : pFragment->m_pRight;
        pArray = new int32_t[static_cast<size_t>(nCount)]();
        int32_t nRead = 0;
        bool bTooMany = false;
        ForEachToken(value, [&](std::u16string const& token) {
            if (nRead == nCount) {
                bTooMany = true;
                return false;
            }
            pArray[nRead++] = TokenValue(token);
            return true;
        });
        if (nRead < nCount) {
            RUV_LOG_ERROR("Not enough character positions.");
            return nullptr;
        }
        if (bTooMany)
            RUV_LOG_ERROR("Too many character positions.");
    }
    return pFragment.release();
}

COcrBarcode* COcrXmlParser::ParseBarcode(XML::CElement const& element)
{
    CStateGuard guard(m_state);
    if (!UpdateState(element, false))
        return nullptr;
    std::unique_ptr<COcrBarcode> pBarcode(new COcrBarcode());
    TText text;
    element.GetTextContent(text);
    pBarcode->SetValue(text.data(), static_cast<int64_t>(text.size()));
    TText value;
    if (Attribute(element, u"type", value) && !value.empty()) {
        std::string const name = Narrow(value.data());
        pBarcode->m_eType = COcrBarcode::ParseType(name.c_str());
    }
    if (Attribute(element, u"encoding", value)) {
        if (!Equals(value.data(), u"hex")) {
            RUV_LOG_ERROR("Error parsing barcode encoding: Invalid value '{}'.", Narrow(value.data()));
            return nullptr;
        }
        pBarcode->m_bHex = true;
    }
    if (!GetBoundingBox(element, static_cast<COcrBlock&>(*pBarcode)))
        return nullptr;
    return pBarcode.release();
}

bool COcrXmlParser::ReadParagraphChildren(XML::CElement const& element, COcrParagraph& paragraph)
{
    for (XML::CElement* pChild = element._GetFirstChildElement(); pChild; pChild = pChild->_GetNextSiblingElement()) {
        if (HasName(*pChild, "text")) {
            IOcrElement* pRead = ParseTextFragment(*pChild);
            auto* pFragment = dynamic_cast<COcrTextFragment*>(pRead);
            if (!pFragment) {
                delete pRead;
                return false;
            }
            paragraph.Append(pFragment);
        } else if (HasName(*pChild, "word") && m_nVersion > 3) {
            m_bFallback = false;
            if (!Take(ParseWord(*pChild), paragraph))
                return false;
        } else {
            InvalidElement(*pChild);
            return false;
        }
    }
    return true;
}

COcrWord* COcrXmlParser::ParseWord(XML::CElement const& element)
{
    return ReadElement<COcrWord>(element, true, [&](COcrWord& word) {
        for (XML::CElement* pChild = element._GetFirstChildElement(); pChild;
             pChild = pChild->_GetNextSiblingElement()) {
            if (!HasName(*pChild, "text")) {
                InvalidElement(*pChild);
                return false;
            }
            IOcrElement* pRead = ParseTextFragment(*pChild);
            auto* pFragment = dynamic_cast<COcrTextFragment*>(pRead);
            if (!pFragment) {
                delete pRead;
                return false;
            }
            word.Append(pFragment);
        }
        return true;
    });
}

COcrHeading* COcrXmlParser::ParseHeading(XML::CElement const& element)
{
    return ReadElement<COcrHeading>(element, true,
                                    [&](COcrHeading& heading) { return ReadParagraphChildren(element, heading); });
}

COcrParagraph* COcrXmlParser::ParseParagraph(XML::CElement const& element)
{
    return ReadElement<COcrParagraph>(
        element, true, [&](COcrParagraph& paragraph) { return ReadParagraphChildren(element, paragraph); });
}

bool COcrXmlParser::ReadTextChildren(XML::CElement const& element, COcrContainer<IOcrTextElement>& target)
{
    for (XML::CElement* pChild = element._GetFirstChildElement(); pChild; pChild = pChild->_GetNextSiblingElement()) {
        bool bRead = false;
        if (HasName(*pChild, "list"))
            bRead = Take(ParseList(*pChild), target);
        else if (HasName(*pChild, "paragraph"))
            bRead = Take(ParseParagraph(*pChild), target);
        else if (HasName(*pChild, "heading"))
            bRead = Take(ParseHeading(*pChild), target);
        else if (HasName(*pChild, "word"))
            bRead = Take(ParseWord(*pChild), target);
        else if (HasName(*pChild, "text")) {
            IOcrElement* pRead = ParseTextFragment(*pChild);
            auto* pFragment = dynamic_cast<COcrTextFragment*>(pRead);
            if (pFragment)
                target.Append(pFragment);
            else
                delete pRead;
            bRead = pFragment != nullptr;
        } else {
            InvalidElement(*pChild);
            return false;
        }
        if (!bRead)
            return false;
    }
    return true;
}

COcrList* COcrXmlParser::ParseList(XML::CElement const& element)
{
    return ReadElement<COcrList>(element, false, [&](COcrList& list) {
        for (XML::CElement* pChild = element._GetFirstChildElement(); pChild;
             pChild = pChild->_GetNextSiblingElement()) {
            if (!HasName(*pChild, "item")) {
                InvalidElement(*pChild);
                return false;
            }
            if (!Take(ParseListItem(*pChild), list))
                return false;
        }
        return true;
    });
}

COcrListItem* COcrXmlParser::ParseListItem(XML::CElement const& element)
{
    return ReadElement<COcrListItem>(element, false,
                                     [&](COcrListItem& item) { return ReadTextChildren(element, item); });
}

COcrText* COcrXmlParser::ParseText(XML::CElement const& element)
{
    return ReadElement<COcrText>(element, false, [&](COcrText& text) { return ReadTextChildren(element, text); });
}

bool COcrXmlParser::ReadContentChild(XML::CElement const& child, COcrContainer<IOcrContentElement>& target,
                                     bool& bAccepted)
{
    bAccepted = true;
    if (HasName(child, "textblock"))
        return Take(ParseText(child), target);
    if (HasName(child, "table"))
        return Take(ParseTable(child), target);
    if (HasName(child, "image"))
        return Take(ParseImage(child), target);
    if (HasName(child, "barcode"))
        return Take(ParseBarcode(child), target);
    bAccepted = false;
    return false;
}

// The readers of the containers of content elements differ only in their class.
#define TIFF_OCR_CONTENT_READER(Function, Class)                                                                       \
    Class* COcrXmlParser::Function(XML::CElement const& element)                                                       \
    {                                                                                                                  \
        return ReadElement<Class>(element, false, [&](Class& object) {                                                 \
            for (XML::CElement* pChild = element._GetFirstChildElement(); pChild;                                      \
                 pChild = pChild->_GetNextSiblingElement()) {                                                          \
                bool bAccepted = false;                                                                                \
                if (ReadContentChild(*pChild, object, bAccepted))                                                      \
                    continue;                                                                                          \
                if (!bAccepted)                                                                                        \
                    InvalidElement(*pChild);                                                                           \
                return false;                                                                                          \
            }                                                                                                          \
            return true;                                                                                               \
        });                                                                                                            \
    }

TIFF_OCR_CONTENT_READER(ParseCaption, COcrCaption)
TIFF_OCR_CONTENT_READER(ParseHeader, COcrHeader)
TIFF_OCR_CONTENT_READER(ParseFooter, COcrFooter)
TIFF_OCR_CONTENT_READER(ParseArtifact, COcrArtifact)
TIFF_OCR_CONTENT_READER(ParseIncut, COcrIncut)
TIFF_OCR_CONTENT_READER(ParseFootnote, COcrFootnote)

#undef TIFF_OCR_CONTENT_READER

COcrIncutGroup* COcrXmlParser::ParseIncutGroup(XML::CElement const& element)
{
    return ReadElement<COcrIncutGroup>(element, false, [&](COcrIncutGroup& group) {
        for (XML::CElement* pChild = element._GetFirstChildElement(); pChild;
             pChild = pChild->_GetNextSiblingElement()) {
            if (!HasName(*pChild, "incut")) {
                InvalidElement(*pChild);
                return false;
            }
            if (!Take(ParseIncut(*pChild), group))
                return false;
        }
        return true;
    });
}

COcrPageSection* COcrXmlParser::ParsePageSection(XML::CElement const& element)
{
    return ReadElement<COcrPageSection>(element, false, [&](COcrPageSection& section) {
        for (XML::CElement* pChild = element._GetFirstChildElement(); pChild;
             pChild = pChild->_GetNextSiblingElement()) {
            bool bRead = false;
            if (HasName(*pChild, "textblock"))
                bRead = Take(ParseText(*pChild), section);
            else if (HasName(*pChild, "table"))
                bRead = Take(ParseTable(*pChild), section);
            else if (HasName(*pChild, "image"))
                bRead = Take(ParseImage(*pChild), section);
            else if (HasName(*pChild, "barcode"))
                bRead = Take(ParseBarcode(*pChild), section);
            else if (HasName(*pChild, "incut-group"))
                bRead = Take(ParseIncutGroup(*pChild), section);
            else if (HasName(*pChild, "footnote"))
                bRead = Take(ParseFootnote(*pChild), section);
            else if (HasName(*pChild, "incut"))
                // The writer puts an incut that stands directly in a section there.
                bRead = Take(ParseIncut(*pChild), section);
            else {
                InvalidElement(*pChild);
                return false;
            }
            if (!bRead)
                return false;
        }
        return true;
    });
}

COcrPicture* COcrXmlParser::ParseImage(XML::CElement const& element)
{
    return ReadElement<COcrPicture>(element, true, [&](COcrPicture& picture) {
        TText value;
        picture.m_nKind = Attribute(element, u"type", value) && Equals(value.data(), u"vector") ? 1 : 0;
        for (XML::CElement* pChild = element._GetFirstChildElement(); pChild;
             pChild = pChild->_GetNextSiblingElement()) {
            if (m_nVersion <= 3 || !HasName(*pChild, "caption")) {
                InvalidElement(*pChild);
                return false;
            }
            m_bFallback = false;
            if (!Take(ParseCaption(*pChild), picture))
                return false;
        }
        return true;
    });
}

COcrTable* COcrXmlParser::ParseTable(XML::CElement const& element)
{
    return ReadElement<COcrTable>(element, false, [&](COcrTable& table) {
        for (XML::CElement* pChild = element._GetFirstChildElement(); pChild;
             pChild = pChild->_GetNextSiblingElement()) {
            bool bRead = false;
            if (HasName(*pChild, "row"))
                bRead = Take(ParseTableRow(*pChild), table);
            else if (HasName(*pChild, "caption") && m_nVersion > 3) {
                m_bFallback = false;
                bRead = Take(ParseCaption(*pChild), table);
            } else {
                InvalidElement(*pChild);
                return false;
            }
            if (!bRead)
                return false;
        }
        return true;
    });
}

COcrTableRow* COcrXmlParser::ParseTableRow(XML::CElement const& element)
{
    return ReadElement<COcrTableRow>(element, false, [&](COcrTableRow& row) {
        for (XML::CElement* pChild = element._GetFirstChildElement(); pChild;
             pChild = pChild->_GetNextSiblingElement()) {
            if (!HasName(*pChild, "cell")) {
                InvalidElement(*pChild);
                return false;
            }
            if (!Take(ParseTableCell(*pChild), row))
                return false;
        }
        return true;
    });
}

namespace {

bool IsVersion3Only(XML::CElement const& element)
{
    return HasName(element, "div") || HasName(element, "paragraph") || HasName(element, "heading") ||
           HasName(element, "text");
}

} // namespace

bool COcrXmlParser::ReadCellChildren(XML::CElement const& element, COcrTableCell& cell)
{
    std::unique_ptr<COcrText> pGathered;
    for (XML::CElement* pChild = element._GetFirstChildElement(); pChild; pChild = pChild->_GetNextSiblingElement()) {
        if (m_nVersion == 4 && m_bFallback && IsVersion3Only(*pChild)) {
            RUV_LOG_ERROR("Incorrect XML version detected, continue parsing as version 3.");
            m_nVersion = 3;
            m_bFallback = false;
        }
        bool bRead = false;
        if (HasName(*pChild, "table"))
            bRead = Take(ParseTable(*pChild), cell);
        else if (HasName(*pChild, "image"))
            bRead = Take(ParseImage(*pChild), cell);
        else if (HasName(*pChild, "barcode"))
            bRead = Take(ParseBarcode(*pChild), cell);
        else if (m_nVersion >= 4 && HasName(*pChild, "textblock")) {
            m_bFallback = false;
            bRead = Take(ParseText(*pChild), cell);
        } else if (m_nVersion == 3 && HasName(*pChild, "div")) {
            m_bFallback = false;
            RUV::CPtrArray<IOcrContentElement*> list;
            bRead = ParseDivision(*pChild, list);
            if (!bRead) {
                DeleteAll(list);
            } else {
                for (int i = 0; i < list.size(); ++i)
                    cell.Append(list[i]);
            }
        } else if (m_nVersion == 3 && (HasName(*pChild, "paragraph") || HasName(*pChild, "heading") ||
                                       HasName(*pChild, "text"))) {
            m_bFallback = false;
            if (!pGathered)
                pGathered.reset(new COcrText());
            if (HasName(*pChild, "paragraph"))
                bRead = Take(ParseParagraph(*pChild), *pGathered);
            else if (HasName(*pChild, "heading"))
                bRead = Take(ParseHeading(*pChild), *pGathered);
            else {
                IOcrElement* pRead = ParseTextFragment(*pChild);
                auto* pFragment = dynamic_cast<COcrTextFragment*>(pRead);
                if (pFragment)
                    pGathered->Append(pFragment);
                else
                    delete pRead;
                bRead = pFragment != nullptr;
            }
        } else {
            InvalidElement(*pChild);
            return false;
        }
        if (!bRead)
            return false;
    }
    if (pGathered)
        cell.Append(pGathered.release());
    return true;
}

COcrTableCell* COcrXmlParser::ParseTableCell(XML::CElement const& element)
{
    return ReadElement<COcrTableCell>(element, false, [&](COcrTableCell& cell) {
        TText value;
        cell.m_nKind = Attribute(element, u"type", value) && Equals(value.data(), u"heading") ? 1 : 0;
        int32_t n = 1;
        cell.m_nRowSpan = Attribute(element, u"row-span", value) && ScanInt(value, n) ? n : 1;
        n = 1;
        cell.m_nColumnSpan = Attribute(element, u"col-span", value) && ScanInt(value, n) ? n : 1;
        return ReadCellChildren(element, cell);
    });
}

bool COcrXmlParser::ParseDivision(XML::CElement const& element, RUV::CPtrArray<IOcrContentElement*>& out)
{
    CStateGuard guard(m_state);
    if (!UpdateState(element, false))
        return false;
    std::unique_ptr<COcrText> pGathered;
    for (XML::CElement* pChild = element._GetFirstChildElement(); pChild; pChild = pChild->_GetNextSiblingElement()) {
        if (HasName(*pChild, "div")) {
            if (!ParseDivision(*pChild, out))
                return false;
            continue;
        }
        IOcrContentElement* pContent = nullptr;
        bool bContent = true;
        if (HasName(*pChild, "table"))
            pContent = ParseTable(*pChild);
        else if (HasName(*pChild, "image"))
            pContent = ParseImage(*pChild);
        else if (HasName(*pChild, "barcode"))
            pContent = ParseBarcode(*pChild);
        else
            bContent = false;
        if (bContent) {
            if (!pContent)
                return false;
            out.Add(pContent);
            continue;
        }
        bool bRead = false;
        if (!pGathered && (HasName(*pChild, "paragraph") || HasName(*pChild, "heading") || HasName(*pChild, "text")))
            pGathered.reset(new COcrText());
        if (HasName(*pChild, "paragraph"))
            bRead = Take(ParseParagraph(*pChild), *pGathered);
        else if (HasName(*pChild, "heading"))
            bRead = Take(ParseHeading(*pChild), *pGathered);
        else if (HasName(*pChild, "text")) {
            IOcrElement* pRead = ParseTextFragment(*pChild);
            auto* pFragment = dynamic_cast<COcrTextFragment*>(pRead);
            if (pFragment)
                pGathered->Append(pFragment);
            else
                delete pRead;
            bRead = pFragment != nullptr;
        } else {
            InvalidElement(*pChild);
            return false;
        }
        if (!bRead)
            return false;
    }
    if (pGathered)
        out.Add(pGathered.release());
    return true;
}

// ---------------------------------------------------------------------------
// The page

bool COcrXmlParser::ReadImageSize(XML::CElement const& element, COCRImageDescr& descr, char const* szWhere)
{
    (void)szWhere;
    TText value;
    if (Attribute(element, u"bb", value)) {
        double v[4];
        // A size needs the four numbers; with fewer the size stays as it was.
        if (ReadNumbers(value.data(), v, 4) == 4) {
            CRect box(v[0], v[1], v[2], v[3]);
            box.Normalize();
            m_state.m_transform.Transform(box);
            int64_t const w = static_cast<int64_t>(Truncate(box.right)) - Truncate(box.left);
            int64_t const h = static_cast<int64_t>(Truncate(box.top)) - Truncate(box.bottom);
            descr.m_nWidth = static_cast<int32_t>(std::min<int64_t>(std::llabs(w), INT32_MAX));
            descr.m_nHeight = static_cast<int32_t>(std::min<int64_t>(std::llabs(h), INT32_MAX));
        }
    } else if (&descr != m_pPage) {
        descr.m_nWidth = m_pPage->m_nWidth;
        descr.m_nHeight = m_pPage->m_nHeight;
    }
    if (Attribute(element, u"res", value)) {
        double v[2];
        // Fewer than two numbers keep the resolutions already set.
        if (ReadNumbers(value.data(), v, 2) == 2) {
            descr.m_dXResolution = v[0];
            descr.m_dYResolution = v[1];
        }
    } else if (&descr != m_pPage) {
        descr.m_dXResolution = m_pPage->m_dXResolution;
        descr.m_dYResolution = m_pPage->m_dYResolution;
    }
    return true;
}

bool COcrXmlParser::OnDocument(XML::CElement const& element)
{
    int32_t const nSavedVersion = m_nVersion;
    struct SRestore {
        int32_t& nVersion;
        int32_t nSaved;
        ~SRestore() { nVersion = nSaved; }
    } restore{m_nVersion, nSavedVersion};
    TText value;
    if (Attribute(element, u"version", value)) {
        int32_t n = 0;
        if (!ScanInt(value, n) || n > kOcrXmlMaxVersion) {
            RUV_LOG_ERROR("Error parsing version: Invalid value '{}'.", Narrow(value.data()));
            return false;
        }
        m_nVersion = n;
        m_bFallback = false;
    }
    XML::CUri const* pUri = element._GetNamespace();
    XML::CElement* pPage = nullptr;
    XML::CElement* pChild = element._GetFirstChildElement();
    for (; pChild; pChild = pChild->_GetNextSiblingElement()) {
        if (HasName(*pChild, "page") && pChild->_GetNamespace() == pUri) {
            pPage = pChild;
            break;
        }
    }
    if (!pPage) {
        RUV_LOG_ERROR("Error parsing document: No <page> element found in <document> element.");
        return false;
    }
    if (!OnPage(*pPage))
        return false;
    for (pChild = pPage->_GetNextSiblingElement(); pChild; pChild = pChild->_GetNextSiblingElement()) {
        if (HasName(*pChild, "page") && pChild->_GetNamespace() == pUri) {
            RUV_LOG_ERROR("More than one <page> found in <document> element.");
            break;
        }
    }
    return true;
}

bool COcrXmlParser::OnPage(XML::CElement const& element)
{
    if (!m_pResult || !m_pPage)
        return false;
    struct SRestore {
        int32_t& nVersion;
        int32_t nSaved;
        ~SRestore() { nVersion = nSaved; }
    } restore{m_nVersion, m_nVersion};
    TText value;
    if (Attribute(element, u"version", value)) {
        int32_t n = 0;
        if (!ScanInt(value, n) || n > kOcrXmlMaxVersion) {
            RUV_LOG_ERROR("Error parsing version: Invalid value '{}'.", Narrow(value.data()));
            return false;
        }
        m_nVersion = n;
        m_bFallback = true;
    }
    if (m_pResult) {
        m_pResult->m_sPluginName = Attribute(element, u"plugin-name", value) ? value : TText();
        m_pResult->m_sPluginVersion = Attribute(element, u"plugin-version", value) ? value : TText();
        m_pResult->m_sEngineVersion = Attribute(element, u"engine-version", value) ? value : TText();
    }
    ReadImageSize(element, *m_pPage, "page");
    if (Attribute(element, u"img", value) && !SetImageName(*m_pPage, value)) {
        RUV_LOG_ERROR("Error parsing page: Cannot get content of 'img' attribute.");
        return false;
    }
    XML::CUri const* pUri = element._GetNamespace();
    XML::CElement* pContent = nullptr;
    XML::CElement* pChild = element._GetFirstChildElement();
    for (; pChild; pChild = pChild->_GetNextSiblingElement()) {
        if (HasName(*pChild, "page-content") && pChild->_GetNamespace() == pUri) {
            pContent = pChild;
            break;
        }
    }
    if (!pContent) {
        RUV_LOG_ERROR("Error parsing page: No <page-content> element found in <page> element.");
        return false;
    }
    if (!OnPageContent(*pContent))
        return false;
    for (pChild = pContent->_GetNextSiblingElement(); pChild; pChild = pChild->_GetNextSiblingElement()) {
        if (HasName(*pChild, "page-content") && pChild->_GetNamespace() == pUri) {
            RUV_LOG_ERROR("More than one <page-content> element found in <page> element.");
            break;
        }
    }
    return true;
}

bool COcrXmlParser::ReadPageChildren(XML::CElement const& element)
{
    std::unique_ptr<COcrText> pGathered;
    for (XML::CElement* pChild = element._GetFirstChildElement(); pChild; pChild = pChild->_GetNextSiblingElement()) {
        if (m_nVersion == 4 && m_bFallback && IsVersion3Only(*pChild)) {
            RUV_LOG_ERROR("Incorrect XML version detected, continue parsing as version 3.");
            m_nVersion = 3;
            m_bFallback = false;
        }
        int32_t const v = m_nVersion;
        bool bRead = false;
        IOcrPageElement* pElement = nullptr;
        bool bElement = true;
        if (HasName(*pChild, "image"))
            pElement = ParseImage(*pChild);
        else if (v >= 2 && HasName(*pChild, "barcode"))
            pElement = ParseBarcode(*pChild);
        else if (v >= 3 && HasName(*pChild, "table"))
            pElement = ParseTable(*pChild);
        else if (v >= 4 && (HasName(*pChild, "header") || HasName(*pChild, "footer") || HasName(*pChild, "section") ||
                            HasName(*pChild, "artifact") || HasName(*pChild, "textblock") ||
                            HasName(*pChild, "incut-group") || HasName(*pChild, "incut") ||
                            HasName(*pChild, "footnote"))) {
            m_bFallback = false;
            if (HasName(*pChild, "header"))
                pElement = ParseHeader(*pChild);
            else if (HasName(*pChild, "footer"))
                pElement = ParseFooter(*pChild);
            else if (HasName(*pChild, "section"))
                pElement = ParsePageSection(*pChild);
            else if (HasName(*pChild, "artifact"))
                pElement = ParseArtifact(*pChild);
            else if (HasName(*pChild, "textblock"))
                pElement = ParseText(*pChild);
            // The writer puts incut groups, incuts and footnotes that stand directly on
            // the page there.
            else if (HasName(*pChild, "incut-group"))
                pElement = ParseIncutGroup(*pChild);
            else if (HasName(*pChild, "incut"))
                pElement = ParseIncut(*pChild);
            else
                pElement = ParseFootnote(*pChild);
        } else
            bElement = false;
        if (bElement) {
            if (!pElement)
                return false;
            m_pResult->Append(pElement);
            continue;
        }
        if (v == 3 && HasName(*pChild, "div")) {
            m_bFallback = false;
            RUV::CPtrArray<IOcrContentElement*> list;
            if (!ParseDivision(*pChild, list)) {
                DeleteAll(list);
                return false;
            }
            for (int i = 0; i < list.size(); ++i)
                m_pResult->Append(list[i]);
            continue;
        }
        bool const bText = HasName(*pChild, "text");
        if (v <= 3 && (bText || (v == 3 && (HasName(*pChild, "paragraph") || HasName(*pChild, "heading"))))) {
            m_bFallback = false;
            if (bText) {
                IOcrElement* pRead = ParseTextFragment(*pChild);
                if (!pRead)
                    return false;
                if (auto* pBarcode = dynamic_cast<COcrBarcode*>(pRead)) {
                    // A version-1 barcode stands on the page, before the gathered text.
                    m_pResult->Append(pBarcode);
                    continue;
                }
                auto* pFragment = dynamic_cast<COcrTextFragment*>(pRead);
                if (!pFragment) {
                    delete pRead;
                    return false;
                }
                if (!pGathered)
                    pGathered.reset(new COcrText());
                pGathered->Append(pFragment);
                continue;
            }
            if (!pGathered)
                pGathered.reset(new COcrText());
            bRead = HasName(*pChild, "paragraph") ? Take(ParseParagraph(*pChild), *pGathered)
                                                  : Take(ParseHeading(*pChild), *pGathered);
            if (!bRead)
                return false;
            continue;
        }
        InvalidElement(*pChild);
        return false;
    }
    if (pGathered)
        m_pResult->Append(pGathered.release());
    return true;
}

bool COcrXmlParser::OnPageContent(XML::CElement const& element)
{
    if (!m_pResult || !m_pPage)
        return false;
    TText value;
    if (m_pContent) {
        ReadImageSize(element, *m_pContent, "content");
        if (Attribute(element, u"img", value) && !SetImageName(*m_pContent, value)) {
            RUV_LOG_ERROR("Error parsing content: Cannot get content of 'img' attribute.");
            return false;
        }
    }
    if (m_pMask && Attribute(element, u"mask", value) && !SetImageName(*m_pMask, value)) {
        RUV_LOG_ERROR("Error parsing content: Cannot get content of 'mask' attribute.");
        return false;
    }
    if (Attribute(element, u"blank-page", value)) {
        std::string text = Narrow(value.data());
        for (char& c : text)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (text == "true")
            m_pResult->SetIsBlank(true);
        else if (text == "false")
            m_pResult->SetIsBlank(false);
        else {
            RUV_LOG_ERROR("Error parsing content: Cannot get content of 'blank-page' attribute.");
            return false;
        }
    }
    CStateGuard guard(m_state);
    if (!UpdateState(element, true))
        return false;
    return ReadPageChildren(element);
}

bool COcrXmlParser::Parse(XML::CElement const& page, COCRResult* pResult, COCRImageDescr* pPage,
                          COCRImageDescr* pContent, COCRImageDescr* pMask)
{
    if (!pResult || !pPage)
        return false;
    m_pResult = pResult;
    m_pPage = pPage;
    m_pContent = pContent;
    m_pMask = pMask;
    m_nVersion = 1;
    CStateGuard guard(m_state);
    return OnPage(page);
}

bool COcrXmlParser::Load(XML::CElement const& page)
{
    if (!m_pResult || !m_pPage)
        return false;
    m_nVersion = 1;
    m_bFallback = false;
    m_state = CState();
    CStateGuard guard(m_state);
    return OnPage(page);
}

bool COCRResult::LoadFromXML(XML::CElement* pRoot, COCRImageDescr* pPage, COCRImageDescr* pContent,
                             COCRImageDescr* pMask)
{
    if (!pRoot || !pPage)
        return false;
    COcrXmlParser parser(this, pPage, pContent, pMask);
    return parser.Load(*pRoot);
}

bool COCRResult::LoadFromXML(RUV::IBasicStream<unsigned char>* pStream, COCRImageDescr* pPage,
                             COCRImageDescr* pContent, COCRImageDescr* pMask)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->IsValid()) {
        RUV_LOG_ERROR("Error loading XML: invalid stream.");
        return false;
    }
    CObjectPtr<XML::CDocument> pDocument(new XML::CDocument(pStream, nullptr, true, nullptr, nullptr));
    XML::CElement* pRoot = pDocument->IsValid() ? pDocument->_GetDocumentElement() : nullptr;
    if (!pRoot) {
        RUV_LOG_ERROR("Error loading XML: XML parsing error.");
        return false;
    }
    return LoadFromXML(pRoot, pPage, pContent, pMask);
}

} // namespace TIFF
