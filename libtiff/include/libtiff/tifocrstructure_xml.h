// The XML form of a recognition result: the writer (a walker that builds the "page"
// element of any format version 1 to 4 and lifts the text attributes to the outermost
// element they are common to) and the reader object with its inherited text state, its
// attribute readers and one reader per element kind.
#pragma once

#include <libtiff/tifocrstructure.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <string>
#include <vector>

namespace XML {
class CElement;
} // namespace XML

namespace TIFF {

class COCRImageDescr;

// The format version the system writes (the "version" of "document").
inline constexpr char const szCurrentVersion[] = "4";
// The highest format version a reader accepts.
inline constexpr int kOcrXmlMaxVersion = 4;
// The namespace of every element of the form (declared as the default one).
inline constexpr char16_t const szOcrXmlNamespace[] = u"http://ns.vorlex.com/ocr/1.0/";

// Sets "bb" to the rectangle's four numbers (left, bottom, right, top of the normalised
// rectangle: x1 y1 x2 y2 in pixel coordinates, y growing downward).
void SetBoundingBox(XML::CElement& element, RUV::CRect const& rect);

class CXmlSerializer : public COcrTraverser {
public:
    explicit CXmlSerializer(int nVersion) noexcept;

    // Makes the element current, keeps the rectangle of "page-content" and lets the
    // result accept the serializer.
    void Serialize(COCRResult& result, XML::CElement& element, RUV::CRect const& rect);

    // One lifting pass on the current element for the attribute; the five passes.
    void LiftAttributeDefault(unsigned short const* szName);
    void LiftTextAttributesDefault();

    void Visit(COCRResult& element) override;
    void Visit(COcrHeader& element) override;
    void Visit(COcrFooter& element) override;
    void Visit(COcrPageSection& element) override;
    void Visit(COcrArtifact& element) override;
    void Visit(COcrIncutGroup& element) override;
    void Visit(COcrIncut& element) override;
    void Visit(COcrFootnote& element) override;
    void Visit(COcrPicture& element) override;
    void Visit(COcrBarcode& element) override;
    void Visit(COcrTable& element) override;
    void Visit(COcrTableRow& element) override;
    void Visit(COcrTableCell& element) override;
    void Visit(COcrCaption& element) override;
    void Visit(COcrText& element) override;
    void Visit(COcrList& element) override;
    void Visit(COcrListItem& element) override;
    void Visit(COcrHeading& element) override;
    void Visit(COcrParagraph& element) override;
    void Visit(COcrWord& element) override;
    void Visit(COcrTextFragment& element) override;

    static constexpr int kTextAttributeCount = 5;

private:
    // A child of an open element as lifting sees it: the text attributes it carries
    // (texts set theirs, and their per-character lists, when the parent closes).
    struct SChild {
        XML::CElement* pElement = nullptr;
        bool bText = false;
        std::u16string values[kTextAttributeCount];
        bool has[kTextAttributeCount] = {};
        std::u16string extra[5];
        bool hasExtra[5] = {};
    };
    struct SFrame {
        XML::CElement* pParent = nullptr;
        std::vector<SChild> children;
    };

    // Makes the element current; Close lifts it and makes its parent current again.
    void Open(XML::CElement* pElement);
    void Close();
    SChild Lift(SFrame& frame, XML::CElement* pElement);
    void WriteTextAttributes(SChild const& child);
    // Appends a new child of the current element (null when the document makes none).
    XML::CElement* AppendChild(char16_t const* szName);
    // Makes the new element current, walks the container, lifts and closes the element.
    template <class TContainer>
    void WriteContainer(TContainer& container, char16_t const* szName);
    void WriteFragment(COcrTextFragment const& fragment);

    int m_nVersion = 0;
    RUV::CRect m_rect;
    RUV::CObjectPtr<XML::CElement> m_pCurrent;
    std::vector<SFrame> m_frames;
};

class COcrXmlParser {
public:
    // The inherited text state; copied before an element and restored after it, so that an
    // element's attributes act on its descendants only.
    class CState {
    public:
        RUV::CTransformMatrix m_transform;
        RUV::CBasicString<unsigned short> m_fontName;
        double m_dFontSize = 0.0;
        TPDFOCRFontFamily m_eFontFamily = ePDFOCRFontFamilySerif;
        TPDFOCRFontStyle m_eFontStyles = ePDFOCRFontStyleNone;
        RUV::CBasicString<unsigned short> m_locale;
    };

    COcrXmlParser() noexcept = default;
    COcrXmlParser(COCRResult* pResult, COCRImageDescr* pPage, COCRImageDescr* pContent,
                  COCRImageDescr* pMask) noexcept;

    // Reads the element as the page element on this reader object (version 1, the state
    // kept).
    bool Parse(XML::CElement const& page, COCRResult* pResult, COCRImageDescr* pPage, COCRImageDescr* pContent,
               COCRImageDescr* pMask);
    // The whole load on a fresh reader (the entry of COCRResult::LoadFromXML).
    bool Load(XML::CElement const& page);

    bool OnDocument(XML::CElement const& element);
    bool OnPage(XML::CElement const& element);
    bool OnPageContent(XML::CElement const& element);

    // Element readers: a new object owned by the caller, or null.
    IOcrElement* ParseTextFragment(XML::CElement const& element);
    COcrBarcode* ParseBarcode(XML::CElement const& element);
    COcrWord* ParseWord(XML::CElement const& element);
    COcrHeading* ParseHeading(XML::CElement const& element);
    COcrParagraph* ParseParagraph(XML::CElement const& element);
    COcrList* ParseList(XML::CElement const& element);
    COcrListItem* ParseListItem(XML::CElement const& element);
    COcrText* ParseText(XML::CElement const& element);
    COcrTable* ParseTable(XML::CElement const& element);
    COcrTableRow* ParseTableRow(XML::CElement const& element);
    COcrTableCell* ParseTableCell(XML::CElement const& element);
    COcrCaption* ParseCaption(XML::CElement const& element);
    COcrPicture* ParseImage(XML::CElement const& element);
    COcrHeader* ParseHeader(XML::CElement const& element);
    COcrFooter* ParseFooter(XML::CElement const& element);
    COcrArtifact* ParseArtifact(XML::CElement const& element);
    COcrIncut* ParseIncut(XML::CElement const& element);
    COcrIncutGroup* ParseIncutGroup(XML::CElement const& element);
    COcrFootnote* ParseFootnote(XML::CElement const& element);
    COcrPageSection* ParsePageSection(XML::CElement const& element);
    // Appends the division's content elements to out; on failure what was appended stays
    // there for the caller to delete.
    bool ParseDivision(XML::CElement const& element, RUV::CPtrArray<IOcrContentElement*>& out);

    // Applies the element's "tf" and text attributes to the state; false for a refused
    // orientation of "page-content".
    bool UpdateState(XML::CElement const& element, bool bPageContent);

    // Attribute readers: true when the attribute was read into the value.
    bool GetTransform(XML::CElement const& element, RUV::CTransformMatrix& matrix) const;
    bool GetFontSize(XML::CElement const& element, double& dSize) const;
    bool GetFontFamily(XML::CElement const& element, TPDFOCRFontFamily& eFamily) const;
    bool GetFontStyles(XML::CElement const& element, TPDFOCRFontStyle& eStyles) const;
    bool GetFontName(XML::CElement const& element, RUV::CBasicString<unsigned short>& name) const;
    bool GetLocale(XML::CElement const& element, RUV::CBasicString<unsigned short>& locale) const;
    // "bb" normalised and transformed by the state's transform; false without four numbers.
    bool GetBoundingBox(XML::CElement const& element, COcrBlock& block) const;
    bool GetBoundingBox(XML::CElement const& element, RUV::CRect& rect) const;

    CState const& GetState() const noexcept { return m_state; }
    int GetVersion() const noexcept { return m_nVersion; }

private:
    template <class T, class TFill>
    T* ReadElement(XML::CElement const& element, bool bNeedsBox, TFill fill);
    bool ReadContentChild(XML::CElement const& child, COcrContainer<IOcrContentElement>& target, bool& bAccepted);
    bool ReadTextChildren(XML::CElement const& element, COcrContainer<IOcrTextElement>& target);
    bool ReadParagraphChildren(XML::CElement const& element, COcrParagraph& paragraph);
    bool ReadCellChildren(XML::CElement const& element, COcrTableCell& cell);
    bool ReadPageChildren(XML::CElement const& element);
    bool ReadImageSize(XML::CElement const& element, COCRImageDescr& descr, char const* szWhere);
    void ClearFallbackFor(int nFamily);

    COCRResult* m_pResult = nullptr;
    COCRImageDescr* m_pPage = nullptr;
    COCRImageDescr* m_pContent = nullptr;
    COCRImageDescr* m_pMask = nullptr;
    int m_nVersion = 1;
    bool m_bFallback = false;
    CState m_state;
};

} // namespace TIFF
