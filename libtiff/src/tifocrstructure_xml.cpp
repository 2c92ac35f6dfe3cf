// The XML form of a recognition result: the writer and the attribute readers of the
// inherited text state.
#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>
#include <libtiff/tifocrstructure_xml.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include "tifocrstructure_xml_p.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace TIFF {

using RUV::CObjectPtr;
using RUV::CRect;
using RUV::CTransformMatrix;

namespace ocrxml {

// Turns a recognition result into XML, with a version number deciding which elements exist:
// barcodes from 2, tables and paragraphs from 3, the remaining containers from 4.
// COCRResult::CreateXml builds the page and hands page-content to CXmlSerializer, whose visitors
// append below m_pCurrent. Open and Close move m_pCurrent and keep a frame for each open element.
// When an element closes, Lift moves the commonest font and locale values of its children up to
// it, so a value missing on a text is found on its nearest ancestor that has one. SaveToXML
// attaches the page to a new document and writes it.
std::u16string Number(double dValue)
{
    char szBuffer[64];
    ruv_ftoa(szBuffer, sizeof(szBuffer), 0, -1, dValue);
    // Widens char by char, which is right for the ASCII digits, sign and point of a number.
    return std::u16string(szBuffer, szBuffer + std::strlen(szBuffer));
}

std::u16string Integer(long nValue)
{
    std::string const text = std::to_string(nValue);
    return std::u16string(text.begin(), text.end());
}

// Null gives an empty string. The converted buffer is copied out and then released with std::free,
// so it must not be handed to delete.
std::string Narrow(unsigned short const* szText)
{
    std::string out;
    if (!szText)
        return out;
    char* pUtf8 = XML::UTF16_to_UTF8_alloc(szText);
    if (pUtf8) {
        out = pUtf8;
        std::free(pUtf8);
        return out;
    }
    // A lone surrogate has no UTF-8 form: the units below 128 as they are, others as '?'.
    for (unsigned short const* p = szText; *p; ++p)
        out.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    return out;
}

// Counts UTF-16 units, not characters: a surrogate pair counts as 2. Null counts as 0.
size_t Length(unsigned short const* szText)
{
    size_t n = 0;
    if (szText)
        while (szText[n])
            ++n;
    return n;
}

// An exact, case-sensitive comparison. With "ab" against "abc" the terminator at index 2 differs
// from 'c', so the loop ends there and reads no further. Null equals nothing, not even an empty
// literal.
bool Equals(unsigned short const* szText, char16_t const* szLiteral)
{
    if (!szText)
        return false;
    size_t i = 0;
    for (; szLiteral[i]; ++i)
        if (szText[i] != szLiteral[i])
            return false;
    return szText[i] == 0;
}

// Numbers separated by white space, as "%lf %lf ..." scans them: stops at the first
// text that does not start a number. Returns how many were read (at most nMax).
int ReadNumbers(unsigned short const* szText, double* pValues, int nMax)
{
    int n = 0;
    if (!szText)
        return 0;
    std::string const text = Narrow(szText);
    char const* p = text.c_str();
    while (n < nMax) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
        if (!*p)
            break;
        char* pEnd = nullptr;
        double const d = std::strtod(p, &pEnd);
        // No progress means that no number starts here; without this test the loop would not end.
        // "10 20 x 30" stores 10 and 20 and returns 2, leaving the rest of pValues untouched.
        if (pEnd == p)
            break;
        pValues[n++] = d;
        p = pEnd;
    }
    return n;
}

} // namespace ocrxml

using namespace ocrxml;

// ---------------------------------------------------------------------------
// Writer

void SetBoundingBox(XML::CElement& element, CRect const& rect)
{
    // The order is left, bottom, right, top, with bottom the smaller y once the rectangle is
    // normalized.
    std::u16string const text =
        Number(rect.left) + u" " + Number(rect.bottom) + u" " + Number(rect.right) + u" " + Number(rect.top);
    element.SetAttributeText(W(u"bb"), W(text.c_str()));
}

namespace {

// Image rows grow downwards, so the block's m_nTop lands in rect.bottom and its m_nBottom in
// rect.top. A block with left 10, top 20, right 110 and bottom 50 gives bottom 20 and top 50. Code
// that uses the box has to read rect.top as the lower edge in the image.
CRect BoxOf(COcrBlock const& block)
{
    CRect rect(block.m_nLeft, block.m_nTop, block.m_nRight, block.m_nBottom);
    rect.Normalize();
    return rect;
}

// The remainder keeps the sign of its operand in C++, hence the correction: -90 becomes 270, and
// 450 becomes 90. Angles such as 45 pass through unrounded.
int RightAngle(int nDegrees)
{
    nDegrees %= 360;
    if (nDegrees < 0)
        nDegrees += 360;
    return nDegrees;
}

// Bit i stands for names[i], so the order of the array must follow the style bits. The value 6 has
// bits 1 and 2 set and gives "bold italic"; bits from 5 up are ignored, and 0 gives an empty
// string.
std::u16string StyleWords(uint32_t nStyles)
{
    static char16_t const* const names[] = {u"barcode", u"bold", u"italic", u"underline", u"strikeout"};
    std::u16string out;
    for (int i = 0; i < 5; ++i) {
        if (nStyles & (1u << i)) {
            if (!out.empty())
                out += u' ';
            out += names[i];
        }
    }
    return out;
}

// Values other than 1 and 2 are written as serif.
char16_t const* FamilyName(int nFamily)
{
    return nFamily == 1 ? u"sans" : nFamily == 2 ? u"mono" : u"serif";
}

std::u16string Matrix(CTransformMatrix const& m)
{
    return Number(m.a) + u" " + Number(m.b) + u" " + Number(m.c) + u" " + Number(m.d) + u" " + Number(m.e) + u" " +
           Number(m.f);
}

// Lists the indexes of the characters whose flags contain nBit: flags 0, 1, 1 with bit 1 give "1
// 2". m_pFlags must not be null and must cover m_nCharCount entries.
std::u16string FlagList(COcrTextFragment const& fragment, uint32_t nBit)
{
    std::u16string out;
    for (int32_t i = 0; i < fragment.m_nCharCount; ++i) {
        if (static_cast<uint32_t>(fragment.m_pFlags[i]) & nBit) {
            if (!out.empty())
                out += u' ';
            out += Integer(i);
        }
    }
    return out;
}

// The separator depends on the index, so each of the nCount entries keeps its place, zeros
// included; the reader can match them to characters by position.
std::u16string PositionList(int32_t const* pValues, int32_t nCount)
{
    std::u16string out;
    for (int32_t i = 0; i < nCount; ++i) {
        if (i)
            out += u' ';
        out += Integer(pValues[i]);
    }
    return out;
}

void SetImageAttributes(XML::CElement& element, COCRImageDescr const& descr)
{
    SetBoundingBox(element, CRect(0, 0, descr.m_nWidth, descr.m_nHeight));
    std::u16string const res = Number(descr.m_dXResolution) + u" " + Number(descr.m_dYResolution);
    element.SetAttributeText(W(u"res"), W(res.c_str()));
    // An image without a name gets no img attribute rather than an empty one.
    if (descr.m_szName[0])
        element.SetAttributeText(W(u"img"), descr.m_szName);
}

} // namespace

CXmlSerializer::CXmlSerializer(int nVersion) noexcept : m_nVersion(nVersion) {}

// The first frame stands for the given element itself and has no parent to return to. It collects
// the records of the top-level children, which Visit of the result lifts. rect is the content area
// in pixels, needed later to place turned text.
void CXmlSerializer::Serialize(COCRResult& result, XML::CElement& element, CRect const& rect)
{
    m_pCurrent = &element;
    m_rect = rect;
    m_frames.clear();
    m_frames.emplace_back();
    m_frames.back().pParent = nullptr;
    result.Accept(*this);
    m_frames.clear();
}

// Works on the attributes already in the tree and serves when no frame is open; Lift does the same
// from records. The value carried by most children moves to the current element and is removed
// from those children. Children without the attribute are not counted, and if none has it nothing
// changes.
void CXmlSerializer::LiftAttributeDefault(unsigned short const* szName)
{
    XML::CElement* pElement = m_pCurrent;
    if (!pElement)
        return;
    // Values in first-insertion order with their counts; most elements see one or two
    // values, so a hash index is made only for many.
    std::vector<std::pair<std::u16string, int>> counts;
    std::unordered_map<std::u16string, size_t> index;
    constexpr size_t kLinear = 8;
    for (XML::CElement* pChild = pElement->_GetFirstChildElement(); pChild; pChild = pChild->_GetNextSiblingElement()) {
        unsigned short const* szValue = pChild->_GetAttributeText(szName);
        if (!szValue)
            continue;
        auto const* szText = reinterpret_cast<char16_t const*>(szValue);
        // Up to eight distinct values are searched in line. The ninth is still added here, and
        // then the index is built from all nine, so the branch below starts with a complete index.
        if (counts.size() <= kLinear) {
            bool bFound = false;
            for (auto& entry : counts) {
                if (entry.first == szText) {
                    ++entry.second;
                    bFound = true;
                    break;
                }
            }
            if (bFound)
                continue;
            counts.emplace_back(szText, 1);
            if (counts.size() > kLinear)
                for (size_t i = 0; i < counts.size(); ++i)
                    index.emplace(counts[i].first, i);
            continue;
        }
        std::u16string value(szText);
        // counts.size() is taken before the append, so the index stores the very slot that the new
        // value is about to fill.
        auto const [it, bNew] = index.try_emplace(value, counts.size());
        if (bNew)
            counts.emplace_back(std::move(value), 1);
        else
            ++counts[it->second].second;
    }
    if (counts.empty())
        return;
    size_t nBest = 0;
    // The strict comparison lets the earliest value win a tie: a, b, b, a gives a, which keeps the
    // output the same from run to run.
    for (size_t i = 1; i < counts.size(); ++i)
        if (counts[i].second > counts[nBest].second)
            nBest = i;
    std::u16string const best = counts[nBest].first;
    pElement->SetAttributeText(szName, W(best.c_str()));
    for (XML::CElement* pChild = pElement->_GetFirstChildElement(); pChild; pChild = pChild->_GetNextSiblingElement()) {
        unsigned short const* szValue = pChild->_GetAttributeText(szName);
        if (szValue && best == reinterpret_cast<char16_t const*>(szValue))
            pChild->RemoveAttribute(szName);
    }
}

void CXmlSerializer::LiftTextAttributesDefault()
{
    LiftAttributeDefault(W(u"font-name"));
    LiftAttributeDefault(W(u"font-family"));
    LiftAttributeDefault(W(u"font-styles"));
    LiftAttributeDefault(W(u"font-size"));
    LiftAttributeDefault(W(u"locale"));
}

// Null when no element is current or the append fails. Callers then write no element of their own.
XML::CElement* CXmlSerializer::AppendChild(char16_t const* szName)
{
    if (!m_pCurrent)
        return nullptr;
    return m_pCurrent->_AppendNewChildElementSameNS(W(szName));
}

namespace {

// The position in this table is the index k used in the has and values arrays of a record, so
// reordering it means changing WriteFragment and WriteTextAttributes too.
char16_t const* const kTextAttributes[CXmlSerializer::kTextAttributeCount] = {u"font-name", u"font-family",
                                                                             u"font-styles", u"font-size", u"locale"};

} // namespace

// The parent is saved in the new frame before m_pCurrent is replaced. Each Open needs one Close,
// or later siblings would be appended inside this element.
void CXmlSerializer::Open(XML::CElement* pElement)
{
    m_frames.emplace_back();
    m_frames.back().pParent = m_pCurrent;
    m_pCurrent = pElement;
}

// The frame is taken off first, so that back() below is the frame of the parent. The element's own
// record goes there, and the values it just received can be lifted again one level up.
void CXmlSerializer::Close()
{
    if (m_frames.empty())
        return;
    SFrame frame = std::move(m_frames.back());
    m_frames.pop_back();
    SChild self = Lift(frame, m_pCurrent);
    m_pCurrent = frame.pParent;
    if (!m_frames.empty() && self.pElement)
        m_frames.back().children.push_back(std::move(self));
}

// The lifting passes of the element over the children recorded in its frame: what the
// element receives is set on it, what the children keep is written on them (texts) or
// stays on them (elements closed before). Returns the element's own record.
CXmlSerializer::SChild CXmlSerializer::Lift(SFrame& frame, XML::CElement* pElement)
{
    SChild self;
    self.pElement = pElement;
    for (int k = 0; k < kTextAttributeCount; ++k) {
        // Values in first-insertion order with their counts.
        std::vector<std::pair<std::u16string const*, int>> counts;
        // The keys are copies, while counts points into child.values. Those pointers hold because
        // frame.children is not resized here.
        std::unordered_map<std::u16string, size_t> index;
        constexpr size_t kLinear = 8;
        for (SChild const& child : frame.children) {
            if (!child.has[k])
                continue;
            std::u16string const& value = child.values[k];
            if (counts.size() <= kLinear) {
                bool bFound = false;
                for (auto& entry : counts) {
                    if (*entry.first == value) {
                        ++entry.second;
                        bFound = true;
                        break;
                    }
                }
                if (bFound)
                    continue;
                counts.emplace_back(&value, 1);
                if (counts.size() > kLinear)
                    for (size_t i = 0; i < counts.size(); ++i)
                        index.emplace(*counts[i].first, i);
                continue;
            }
            auto const [it, bNew] = index.try_emplace(value, counts.size());
            if (bNew)
                counts.emplace_back(&value, 1);
            else
                ++counts[it->second].second;
        }
        if (counts.empty())
            continue;
        size_t nBest = 0;
        for (size_t i = 1; i < counts.size(); ++i)
            if (counts[i].second > counts[nBest].second)
                nBest = i;
        // Three texts of size 10, 10 and 12 give the element font-size 10. The first two lose the
        // value and the third keeps 12.
        std::u16string const best = *counts[nBest].first;
        if (pElement)
            pElement->SetAttributeText(W(kTextAttributes[k]), W(best.c_str()));
        self.values[k] = best;
        self.has[k] = true;
        for (SChild& child : frame.children) {
            if (child.has[k] && child.values[k] == best) {
                child.has[k] = false;
                // An element closed before already had the attribute set by its own Lift, so it
                // must be removed from the tree. A text has nothing written yet, and clearing its
                // flag is enough.
                if (!child.bText && child.pElement)
                    child.pElement->RemoveAttribute(W(kTextAttributes[k]));
            }
        }
    }
    // Runs after the loop over the five attributes, when the flags show what each text still has
    // to state itself.
    for (SChild const& child : frame.children)
        if (child.bText)
            WriteTextAttributes(child);
    // Prevents a second Lift on the same frame from counting these children again; the result's
    // frame stays open after its Lift.
    frame.children.clear();
    return self;
}

// Expects a record whose pElement is set, as WriteFragment makes it. The calls set locale last,
// after the per-character lists, which is why index 4 stands outside the first loop.
void CXmlSerializer::WriteTextAttributes(SChild const& child)
{
    static char16_t const* const extras[] = {u"suspicious-chars", u"subscript-chars", u"superscript-chars",
                                             u"char-left-pos", u"char-right-pos"};
    XML::CElement* pText = child.pElement;
    for (int k = 0; k < 4; ++k)
        if (child.has[k])
            pText->SetAttributeText(W(kTextAttributes[k]), W(child.values[k].c_str()));
    for (int k = 0; k < 5; ++k)
        if (child.hasExtra[k])
            pText->SetAttributeText(W(extras[k]), W(child.extra[k].c_str()));
    if (child.has[4])
        pText->SetAttributeText(W(kTextAttributes[4]), W(child.values[4].c_str()));
}

// A null name means that the version has no such element. The children are then written straight
// into the current element, so their text is kept and their records join the frame of the nearest
// open ancestor.
template <class TContainer>
void CXmlSerializer::WriteContainer(TContainer& container, char16_t const* szName)
{
    XML::CElement* pElement = szName ? AppendChild(szName) : nullptr;
    if (!pElement) {
        VisitContainer(container);
        return;
    }
    Open(pElement);
    VisitContainer(container);
    Close();
}

// Writes one text element in a frame of its own: the origin lies on the baseline where the text
// starts, tf leads from there to content pixels, and bb is the box in that frame. An upright box
// of 10, 20, 110, 50 with baseline 45 gives tf "1 0 0 1 10 45" and bb "0 -25 100 5".
void CXmlSerializer::WriteFragment(COcrTextFragment const& fragment)
{
    XML::CElement* pText = AppendChild(u"text");
    if (!pText)
        return;
    CRect const box = BoxOf(fragment);
    int32_t const nWidth = static_cast<int32_t>(m_rect.right);
    int32_t const nHeight = static_cast<int32_t>(m_rect.top);
    double const y0 = fragment.m_nBaseline;
    CTransformMatrix tf;
    switch (RightAngle(fragment.m_nOrientation)) {
    case 90:
        // The text runs up the image, so it starts at box.top, the larger y, and the baseline is
        // an x position.
        tf = CTransformMatrix(0, -1, 1, 0, y0, box.top);
        break;
    case 180:
        // Here and at 270 the baseline counts from the far edge: with a content height of 2000 and
        // a baseline of 500 the line lies at y 1500.
        tf = CTransformMatrix(-1, 0, 0, -1, box.right, nHeight - y0);
        break;
    case 270:
        tf = CTransformMatrix(0, 1, -1, 0, nWidth - y0, box.bottom);
        break;
    default:
        // Only the four right angles have a frame of their own; others are written upright.
        tf = CTransformMatrix(1, 0, 0, 1, box.left, y0);
        break;
    }
    // The box is in content pixels and has to go through the inverse of tf to reach the text's own
    // frame.
    CTransformMatrix inverse = tf;
    inverse.Invert();
    CRect bb = box;
    inverse.Transform(bb);
    pText->SetAttributeText(W(u"tf"), W(Matrix(tf).c_str()));
    SetBoundingBox(*pText, bb);
    SChild child;
    child.pElement = pText;
    child.bText = true;
    if (fragment.m_pFlags) {
        // Bits 0, 1 and 2 match the first three names in WriteTextAttributes. When flags exist the
        // three lists are written even if empty, which differs from having no flags at all.
        for (int k = 0; k < 3; ++k) {
            child.extra[k] = FlagList(fragment, 1u << k);
            child.hasExtra[k] = true;
        }
    }
    if (fragment.m_pLeft) {
        child.extra[3] = PositionList(fragment.m_pLeft, fragment.m_nCharCount);
        child.hasExtra[3] = true;
    }
    if (fragment.m_pRight) {
        child.extra[4] = PositionList(fragment.m_pRight, fragment.m_nCharCount);
        child.hasExtra[4] = true;
    }
    child.values[0] = reinterpret_cast<char16_t const*>(fragment.m_szFontName);
    child.values[1] = FamilyName(fragment.m_eFontFamily);
    child.values[2] = StyleWords(fragment.m_eFontStyles);
    child.values[3] = Number(fragment.m_dFontSize);
    child.values[4] = reinterpret_cast<char16_t const*>(fragment.m_szLocale);
    // Each text states all five values, an empty style or locale included. Lift relies on this: a
    // text that left one out would take over a value lifted from its siblings.
    for (bool& b : child.has)
        b = true;
    // Without a frame no Close will come to write the attributes, so they are set at once.
    if (m_frames.empty()) {
        WriteTextAttributes(child);
    } else {
        // The text attributes are set when the parent is closed, after lifting, so that
        // the values lifted away are never written here.
        m_frames.back().children.push_back(std::move(child));
    }
    // pText is used here and not child.pElement, because the record may have been moved away
    // above. A fragment without text still leaves its element with tf and bb.
    if (fragment.m_pText && fragment.m_pText[0]) {
        XML::CDocument* pDoc = pText->_GetOwnerDocument();
        CObjectPtr<XML::CText> pNode(pDoc ? pDoc->CreateTextNode(fragment.m_pText) : nullptr);
        if (pNode)
            pText->AppendChild(pNode);
    }
}

void CXmlSerializer::Visit(COCRResult& element)
{
    if (element.GetIsBlank() && m_pCurrent)
        m_pCurrent->SetAttributeText(W(u"blank-page"), W(u"true"));
    VisitContainer(element);
    // "page-content" is lifted last and stays current.
    if (!m_frames.empty())
        Lift(m_frames.back(), m_pCurrent);
    else
        LiftTextAttributesDefault();
}

// Below version 4 the header disappears as an element and its content goes to the parent; the
// other containers named only from version 4 behave the same way.
void CXmlSerializer::Visit(COcrHeader& element)
{
    WriteContainer(element, m_nVersion >= 4 ? u"header" : nullptr);
}

void CXmlSerializer::Visit(COcrFooter& element)
{
    WriteContainer(element, m_nVersion >= 4 ? u"footer" : nullptr);
}

void CXmlSerializer::Visit(COcrPageSection& element)
{
    WriteContainer(element, m_nVersion >= 4 ? u"section" : nullptr);
}

void CXmlSerializer::Visit(COcrArtifact& element)
{
    WriteContainer(element, m_nVersion >= 4 ? u"artifact" : nullptr);
}

void CXmlSerializer::Visit(COcrIncutGroup& element)
{
    WriteContainer(element, m_nVersion >= 4 ? u"incut-group" : nullptr);
}

void CXmlSerializer::Visit(COcrIncut& element)
{
    WriteContainer(element, m_nVersion >= 4 ? u"incut" : nullptr);
}

void CXmlSerializer::Visit(COcrFootnote& element)
{
    WriteContainer(element, m_nVersion >= 4 ? u"footnote" : nullptr);
}

// A raster picture is written in all versions, a vector one from version 3, as is the type
// attribute. A vector picture in version 2 leaves no image element, but its children are still
// visited.
void CXmlSerializer::Visit(COcrPicture& element)
{
    bool const bVector = element.m_nKind != 0;
    XML::CElement* pImage = !bVector || m_nVersion >= 3 ? AppendChild(u"image") : nullptr;
    if (pImage) {
        SetBoundingBox(*pImage, BoxOf(element));
        if (m_nVersion >= 3)
            pImage->SetAttributeText(W(u"type"), W(bVector ? u"vector" : u"raster"));
    }
    if (!pImage || m_nVersion < 4) {
        // The captions (left out below version 4) follow the picture in the same parent.
        VisitContainer(element);
        return;
    }
    Open(pImage);
    VisitContainer(element);
    Close();
}

void CXmlSerializer::Visit(COcrBarcode& element)
{
    if (m_nVersion < 2) {
        // Before barcodes had an element of their own they travelled as text in a font
        // named for them.
        COcrTextFragment substitute;
        substitute.SetText(element.m_pValue);
        substitute.m_dFontSize = 11;
        substitute.SetFontName(W(element.m_bHex ? u"BarcodeHex" : u"Barcode"));
        substitute.m_eFontFamily = ePDFOCRFontFamilyMono;
        substitute.m_eFontStyles = ePDFOCRFontStyleBarcode;
        CRect const box = BoxOf(element);
        // BoxOf has put the upper image edge into box.bottom, so the edges cross over here.
        // WriteFragment calls BoxOf again and arrives at the same rectangle.
        substitute.m_nLeft = static_cast<int32_t>(box.left);
        substitute.m_nTop = static_cast<int32_t>(box.bottom);
        substitute.m_nRight = static_cast<int32_t>(box.right);
        substitute.m_nBottom = static_cast<int32_t>(box.top);
        substitute.m_nBaseline = substitute.m_nBottom;
        WriteFragment(substitute);
        return;
    }
    // No record is added to the frame, so a barcode has no influence on which font or locale is
    // lifted.
    XML::CElement* pBarcode = AppendChild(u"barcode");
    if (!pBarcode)
        return;
    SetBoundingBox(*pBarcode, BoxOf(element));
    // A type without a name gets no type attribute.
    if (char const* szType = COcrBarcode::TypeToString(element.m_eType))
        pBarcode->SetAttributeTextUTF8(nullptr, "type", szType);
    if (element.m_bHex)
        pBarcode->SetAttributeText(W(u"encoding"), W(u"hex"));
    if (element.m_pValue && element.m_pValue[0]) {
        XML::CDocument* pDoc = pBarcode->_GetOwnerDocument();
        CObjectPtr<XML::CText> pNode(pDoc ? pDoc->CreateTextNode(element.m_pValue) : nullptr);
        if (pNode)
            pBarcode->AppendChild(pNode);
    }
}

void CXmlSerializer::Visit(COcrTable& element)
{
    if (m_nVersion != 3) {
        WriteContainer(element, m_nVersion >= 4 ? u"table" : nullptr);
        return;
    }
    // Version 3 has no captions, and a table holds rows only: the content of a table's
    // captions follows the table in its parent, as a picture's captions do.
    XML::CElement* pTable = AppendChild(u"table");
    if (!pTable) {
        VisitContainer(element);
        return;
    }
    // These pointers are borrowed from the table, which keeps its children during the visit.
    std::vector<COcrCaption*> captions;
    Open(pTable);
    element.SetCursor(0);
    for (int32_t i = 0; i < element.GetCount(); i = element.GetCursor()) {
        IOcrTableElement* pChild = element.GetAt(i);
        element.SetCursor(i + 1);
        if (!pChild)
            break;
        if (auto* pCaption = dynamic_cast<COcrCaption*>(pChild))
            captions.push_back(pCaption);
        else
            pChild->Accept(*this);
    }
    Close();
    // Has to come after Close, when m_pCurrent is the table's parent again; earlier the caption
    // text would end up inside the table.
    for (COcrCaption* pCaption : captions)
        pCaption->Accept(*this);
}

void CXmlSerializer::Visit(COcrTableRow& element)
{
    WriteContainer(element, m_nVersion >= 3 ? u"row" : nullptr);
}

// Attributes are written only where they differ from a plain cell of span 1 by 1, so a reader has
// to take a missing span as 1.
void CXmlSerializer::Visit(COcrTableCell& element)
{
    XML::CElement* pCell = m_nVersion >= 3 ? AppendChild(u"cell") : nullptr;
    if (!pCell) {
        VisitContainer(element);
        return;
    }
    if (element.m_nKind == 1)
        pCell->SetAttributeText(W(u"type"), W(u"heading"));
    if (element.m_nRowSpan != 1)
        pCell->SetAttributeText(W(u"row-span"), W(Integer(element.m_nRowSpan).c_str()));
    if (element.m_nColumnSpan != 1)
        pCell->SetAttributeText(W(u"col-span"), W(Integer(element.m_nColumnSpan).c_str()));
    Open(pCell);
    VisitContainer(element);
    Close();
}

void CXmlSerializer::Visit(COcrCaption& element)
{
    WriteContainer(element, m_nVersion >= 4 ? u"caption" : nullptr);
}

// Version 3 calls this element div and version 4 textblock; before that the paragraphs go straight
// to the parent.
void CXmlSerializer::Visit(COcrText& element)
{
    WriteContainer(element, m_nVersion >= 4 ? u"textblock" : m_nVersion == 3 ? u"div" : nullptr);
}

void CXmlSerializer::Visit(COcrList& element)
{
    WriteContainer(element, m_nVersion >= 4 ? u"list" : nullptr);
}

void CXmlSerializer::Visit(COcrListItem& element)
{
    WriteContainer(element, m_nVersion >= 4 ? u"item" : nullptr);
}

namespace {

// Paragraphs, headings and words carry their box.
template <class TElement>
XML::CElement* AppendBoxed(XML::CElement* pParent, char16_t const* szName, TElement const& element)
{
    // A null parent or a failed append returns null, and the visitors then fall back to writing
    // the children without this element.
    XML::CElement* pElement = pParent ? pParent->_AppendNewChildElementSameNS(W(szName)) : nullptr;
    if (pElement)
        SetBoundingBox(*pElement, BoxOf(element));
    return pElement;
}

} // namespace

void CXmlSerializer::Visit(COcrHeading& element)
{
    XML::CElement* pElement = m_nVersion >= 3 ? AppendBoxed(m_pCurrent, u"heading", element) : nullptr;
    if (!pElement) {
        VisitContainer(element);
        return;
    }
    Open(pElement);
    VisitContainer(element);
    Close();
}

void CXmlSerializer::Visit(COcrParagraph& element)
{
    XML::CElement* pElement = m_nVersion >= 3 ? AppendBoxed(m_pCurrent, u"paragraph", element) : nullptr;
    if (!pElement) {
        VisitContainer(element);
        return;
    }
    Open(pElement);
    VisitContainer(element);
    Close();
}

void CXmlSerializer::Visit(COcrWord& element)
{
    XML::CElement* pElement = m_nVersion >= 4 ? AppendBoxed(m_pCurrent, u"word", element) : nullptr;
    if (!pElement) {
        VisitContainer(element);
        return;
    }
    Open(pElement);
    VisitContainer(element);
    Close();
}

void CXmlSerializer::Visit(COcrTextFragment& element)
{
    WriteFragment(element);
}

// ---------------------------------------------------------------------------
// The result's XML form

CObjectPtr<XML::CElement> COCRResult::CreateXml(int32_t nVersion, XML::CDocument* pDocument,
                                                COCRImageDescr const* pPage, COCRImageDescr const* pContent,
                                                COCRImageDescr const* pMask)
{
    // The page image is required because the outer box and the default content area come from it.
    // Content and mask are optional.
    if (!pDocument || !pPage)
        return nullptr;
    XML::CUri* pUri = pDocument->UriFromString(W(szOcrXmlNamespace));
    CObjectPtr<XML::CElement> pPageElement(pDocument->CreateElementDeclareNS(pUri, nullptr, W(u"page")));
    if (!pPageElement)
        return nullptr;
    pPageElement->SetAttributeText(W(u"version"), W(Integer(nVersion).c_str()));
    pPageElement->SetAttributeText(W(u"plugin-name"), m_sPluginName.data());
    pPageElement->SetAttributeText(W(u"plugin-version"), m_sPluginVersion.data());
    pPageElement->SetAttributeText(W(u"engine-version"), m_sEngineVersion.data());
    XML::CElement* pContentElement = pPageElement->_AppendNewChildElementSameNS(W(u"page-content"));
    SetImageAttributes(*pPageElement, *pPage);
    // The page is still returned with its own attributes, but without any recognized content.
    if (!pContentElement)
        return pPageElement;
    // Without a content descriptor, text is placed directly in page pixels and page-content gets
    // no tf.
    CRect rect(0, 0, pPage->m_nWidth, pPage->m_nHeight);
    if (pContent) {
        double const w = pContent->m_nWidth;
        double const h = pContent->m_nHeight;
        CRect const page(0, 0, pPage->m_nWidth, pPage->m_nHeight);
        CTransformMatrix orientation;
        // A full turn such as 360 counts as no turn, and the matrix stays as constructed.
        if (RightAngle(pContent->m_nOrientation) != 0)
            orientation = CTransformMatrix(pContent->m_nOrientation, page);
        // The page box as it looks after the turn. For a quarter turn its width and height change
        // places, and the centre used below must come from this box.
        CRect turned = page;
        orientation.Transform(turned);
        CTransformMatrix inverse = orientation;
        inverse.Invert();
        // std::cos and std::sin take radians, so the skew is in radians; the sign is reversed
        // because the skew is being undone.
        double const s = -pContent->m_dSkew;
        // Content pixels: centred, turned back by the skew, moved to the centre of the
        // turned page, then turned back into the page image.
        CTransformMatrix tf(1, 0, 0, 1, -w / 2, -h / 2);
        // Each RightMultiply adds a step applied after those before it, so their order matters.
        // Without skew or turn, content of 990 by 1980 on a page of 1000 by 2000 moves by -495 +
        // 500 and -990 + 1000, which gives tf "1 0 0 1 5 10".
        tf.RightMultiply(CTransformMatrix(std::cos(s), std::sin(s), -std::sin(s), std::cos(s), 0, 0));
        tf.RightMultiply(CTransformMatrix(1, 0, 0, 1, (turned.right - turned.left) / 2, (turned.top - turned.bottom) / 2));
        tf.RightMultiply(inverse);
        pContentElement->SetAttributeText(W(u"tf"), W(Matrix(tf).c_str()));
        SetImageAttributes(*pContentElement, *pContent);
        // Fragments are placed in the content's own pixels, so the serializer needs this size and
        // not the page's when it counts from the far edge.
        rect = CRect(0, 0, pContent->m_nWidth, pContent->m_nHeight);
    } else {
        SetBoundingBox(*pContentElement, rect);
    }
    // Of the mask descriptor only the name is used; its size and resolution are not written.
    if (pMask && pMask->m_szName[0])
        pContentElement->SetAttributeText(W(u"mask"), pMask->m_szName);
    CXmlSerializer serializer(nVersion);
    serializer.Serialize(*this, *pContentElement, rect);
    return pPageElement;
}

// Returns false if the page cannot be built, before anything is serialized; otherwise the answer
// is that of the document's Serialize.
bool COCRResult::SaveToXML(int32_t nVersion, RUV::IBasicStream<unsigned char>* pStream, COCRImageDescr const* pPage,
                           COCRImageDescr const* pContent, COCRImageDescr const* pMask)
{
    if (!RUV::IsObjectAddress(pStream) || !pPage)
        return false;
    CObjectPtr<XML::CDocument> pDocument(new XML::CDocument(nullptr, nullptr));
    CObjectPtr<XML::CElement> pPageElement = CreateXml(nVersion, pDocument, pPage, pContent, pMask);
    if (!pPageElement)
        return false;
    // CreateXml makes the page element with this document but does not attach it; without this
    // call the document would be written without its page.
    pDocument->AppendChild(pPageElement);
    return pDocument->Serialize(pStream);
}

} // namespace TIFF
