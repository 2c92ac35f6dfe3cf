// The recognition result of one scanned page: a tree of plain heap elements (sections,
// headers, footers, artifacts, text blocks, paragraphs, headings, lists, words, text
// fragments, pictures, tables, barcodes, incuts and footnotes), each owned by the one
// container that lists it, walked by visitors. The traverser walks a whole tree
// depth-first; the stack visitor keeps a walk of its own; the tab-separated writer puts
// out one line per text fragment and barcode.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>

namespace RUV {
class CTextOutputStream;
}

namespace XML {
class CDocument;
class CElement;
} // namespace XML

namespace TIFF {

class COCRImageDescr;
class IOcrVisitor;

// Font families and styles of recognised text.
enum TPDFOCRFontFamily : int32_t {
    ePDFOCRFontFamilySerif = 0,
    ePDFOCRFontFamilySans = 1,
    ePDFOCRFontFamilyMono = 2,
};

// A bit set.
enum TPDFOCRFontStyle : int32_t {
    ePDFOCRFontStyleNone = 0,
    ePDFOCRFontStyleBarcode = 1,
    ePDFOCRFontStyleBold = 2,
    ePDFOCRFontStyleItalic = 4,
    ePDFOCRFontStyleUnderline = 8,
    ePDFOCRFontStyleStrikeout = 16,
};

// ---------------------------------------------------------------------------
// Where an element may stand. Every interface derives from its base virtually, so an
// element holds exactly one IOcrElement.

class IOcrElement {
public:
    virtual ~IOcrElement() = default;
    virtual void Accept(IOcrVisitor& visitor) = 0;

protected:
    IOcrElement() = default;
    IOcrElement(IOcrElement const&) = default;
    IOcrElement& operator=(IOcrElement const&) = default;
};

class IOcrPageElement : public virtual IOcrElement {};
class IOcrPageSectionElement : public virtual IOcrPageElement {};
class IOcrContentElement : public virtual IOcrPageSectionElement {};
class IOcrTableElement : public virtual IOcrElement {};
class IOcrTextElement : public virtual IOcrElement {};
class IOcrParagraphElement : public virtual IOcrTextElement {};

// ---------------------------------------------------------------------------
// An element that owns an ordered list of children. A null child may be appended; a
// walk ends at it.

template <class T>
class COcrContainer : public virtual IOcrElement {
public:
    COcrContainer() = default;
    COcrContainer(COcrContainer const&) = delete;
    COcrContainer& operator=(COcrContainer const&) = delete;
    ~COcrContainer() override { DeleteChildren(); }

    // Takes ownership of pChild (may be null).
    void Append(T* pChild)
    {
        m_children.push_back(pChild);
        m_nCount = static_cast<int32_t>(m_children.size());
    }
    int32_t GetCount() const noexcept { return m_nCount; }
    // The child at nIndex, or null outside the list.
    T* GetAt(int32_t nIndex) const noexcept
    {
        return nIndex >= 0 && nIndex < m_nCount ? m_children[static_cast<uint64_t>(nIndex)] : nullptr;
    }
    // Removes the child at nIndex from the list and hands it to the caller (null outside
    // the list); the children after it move up.
    T* Detach(int32_t nIndex)
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            return nullptr;
        T* pChild = m_children[static_cast<uint64_t>(nIndex)];
        for (int32_t i = nIndex + 1; i < m_nCount; ++i)
            m_children[static_cast<uint64_t>(i - 1)] = m_children[static_cast<uint64_t>(i)];
        m_children.pop_back();
        m_nCount = static_cast<int32_t>(m_children.size());
        return pChild;
    }
    // Deletes every non-null child in list order and empties the list.
    void DeleteChildren()
    {
        for (uint64_t i = 0; i < m_children.size(); ++i) {
            T* pChild = m_children[i];
            m_children[i] = nullptr;
            delete pChild;
        }
        m_children.Free();
        m_nCount = 0;
    }

    // The index of the next child that the running walk visits.
    int32_t GetCursor() const noexcept { return m_nCursor; }
    void SetCursor(int32_t nCursor) noexcept { m_nCursor = nCursor; }

private:
    RUV::CBuffer<T*> m_children;
    int32_t m_nCount = 0;
    int32_t m_nCursor = 0;
};

// The bounding box in pixels of the recognised image, y growing downward.
class COcrBlock {
public:
    int32_t m_nLeft = 0;
    int32_t m_nTop = 0;
    int32_t m_nRight = 0;
    int32_t m_nBottom = 0;
};

class COcrCaption;
class COcrIncut;
class COcrTableCell;
class COcrListItem;
class COcrTextFragment;

// ---------------------------------------------------------------------------
// Element classes.

class COcrHeader : public COcrContainer<IOcrContentElement>, public virtual IOcrPageElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrFooter : public COcrContainer<IOcrContentElement>, public virtual IOcrPageElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrPageSection : public COcrContainer<IOcrPageSectionElement>, public virtual IOcrPageElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrArtifact : public COcrContainer<IOcrContentElement>, public virtual IOcrPageElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrIncutGroup : public COcrContainer<COcrIncut>, public virtual IOcrPageSectionElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrIncut : public COcrContainer<IOcrContentElement>, public virtual IOcrPageSectionElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrFootnote : public COcrContainer<IOcrContentElement>, public virtual IOcrPageSectionElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrPicture : public COcrBlock, public COcrContainer<COcrCaption>, public virtual IOcrContentElement {
public:
    void Accept(IOcrVisitor& visitor) override;

    // 0 raster, non-zero vector.
    int32_t m_nKind = 0;
};

class COcrBarcode : public COcrBlock, public virtual IOcrContentElement {
public:
    enum TType : int32_t {
        eUnknown = 0,
        eCode11 = 1,
        eCode39,
        eCode93,
        eCode128,
        eCodabar,
        eInter2of5,
        ePatchCode,
        eEAN8,
        eUPCE,
        eEAN13,
        eUPCA,
        ePlus2,
        ePlus5,
        ePDF417,
        eDataMatrix,
        eQRCode,
        ePostnet,
        ePlanet,
        eRM4SCC,
        eAustraliaPost,
        eIntelligentMail,
        eCode39Extended,
        eMicroQRCode,
        ePharmaCode,
        eUCC128,
        eRSS14,
        eRSSLimited,
        eRSSExpanded,
        eIndu2of5,
        eIATA25,
        eMatrix25,
        eAztec,
        eMaxiCode,
        eCode32 = 34,
    };
    static constexpr int32_t kTypeCount = 34;

    COcrBarcode() = default;
    COcrBarcode(COcrBarcode const&) = delete;
    COcrBarcode& operator=(COcrBarcode const&) = delete;
    ~COcrBarcode() override;

    void Accept(IOcrVisitor& visitor) override;

    // The type whose name equals szName exactly; 0 for null, empty or unknown names.
    static TType ParseType(char const* szName);
    // The name of a type, or null for 0 and values outside the table.
    static char const* TypeToString(TType type);

    // Replaces the value by a copy of nCount units (up to the terminator when nCount is
    // -1); null clears it.
    void SetValue(unsigned short const* pValue, int64_t nCount = -1);

    // Set when the value is given in hexadecimal encoding.
    bool m_bHex = false;
    // Owned zero-terminated UTF-16 text, or null.
    unsigned short* m_pValue = nullptr;
    TType m_eType = eUnknown;
};

class COcrTable : public COcrContainer<IOcrTableElement>, public virtual IOcrContentElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrTableRow : public COcrContainer<COcrTableCell>, public virtual IOcrTableElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrTableCell : public COcrContainer<IOcrContentElement>, public virtual IOcrElement {
public:
    void Accept(IOcrVisitor& visitor) override;

    // 0 normal cell, 1 heading cell.
    int32_t m_nKind = 0;
    int32_t m_nRowSpan = 1;
    int32_t m_nColumnSpan = 1;
};

class COcrCaption : public COcrContainer<IOcrContentElement>, public virtual IOcrTableElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

// A text block.
class COcrText : public COcrContainer<IOcrTextElement>, public virtual IOcrContentElement {
public:
    COcrText() = default;
    void Accept(IOcrVisitor& visitor) override;
};

class COcrList : public COcrContainer<COcrListItem>, public virtual IOcrTextElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrListItem : public COcrContainer<IOcrTextElement>, public virtual IOcrElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrParagraph : public COcrBlock,
                      public COcrContainer<IOcrParagraphElement>,
                      public virtual IOcrTextElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrHeading : public COcrParagraph {
public:
    void Accept(IOcrVisitor& visitor) override;
};

class COcrWord : public COcrBlock, public COcrContainer<COcrTextFragment>, public virtual IOcrParagraphElement {
public:
    void Accept(IOcrVisitor& visitor) override;
};

// A run of recognised text in one font.
class COcrTextFragment : public COcrBlock, public virtual IOcrParagraphElement {
public:
    static constexpr int32_t kFontNameSize = 40;
    static constexpr int32_t kLocaleSize = 10;

    // Character flags.
    static constexpr int32_t kSuspicious = 1;
    static constexpr int32_t kSubscript = 2;
    static constexpr int32_t kSuperscript = 4;

    COcrTextFragment();
    // A deep copy: the text and every per-character array of the other fragment.
    COcrTextFragment(COcrTextFragment const& other);
    COcrTextFragment& operator=(COcrTextFragment const&) = delete;
    ~COcrTextFragment() override;

    void Accept(IOcrVisitor& visitor) override;

    // Store at most 39 and 9 units of the given zero-terminated text (nCount units when
    // not -1); longer texts are cut so that the fixed arrays always end in a terminator.
    void SetFontName(unsigned short const* szName, int64_t nCount = -1);
    void SetLocale(unsigned short const* szLocale, int64_t nCount = -1);

    // Replaces the text by a copy of nCount units (up to the terminator when -1; null
    // clears it) and releases every per-character array, which no longer fits.
    void SetText(unsigned short const* pText, int64_t nCount = -1);
    // Allocates the left and right positions (and with bFlags the character flags) for
    // the current character count, zero-filled; false when there is no text.
    bool AllocatePositions(bool bFlags);

    double m_dFontSize = 0;
    unsigned short m_szFontName[kFontNameSize] = {};
    TPDFOCRFontFamily m_eFontFamily = ePDFOCRFontFamilySerif;
    TPDFOCRFontStyle m_eFontStyles = ePDFOCRFontStyleNone;
    // In the upright frame of the text; the y of the baseline for upright text.
    int32_t m_nBaseline = 0;
    // 0, 90, 180 or 270 degrees.
    int32_t m_nOrientation = 0;
    unsigned short m_szLocale[kLocaleSize] = {};
    // UTF-16 units of the text without the terminator; every per-character array has
    // this many entries.
    int32_t m_nCharCount = 0;
    unsigned short* m_pText = nullptr;
    int32_t* m_pLeft = nullptr;
    int32_t* m_pRight = nullptr;
    // Carried along with the fragment; nothing fills or reads them.
    int32_t* m_pExtra1 = nullptr;
    int32_t* m_pExtra2 = nullptr;
    uint16_t* m_pExtra3 = nullptr;
    int32_t* m_pFlags = nullptr;

private:
    void FreeArrays() noexcept;
};

// The root of one page's result.
class COCRResult : public COcrContainer<IOcrPageElement>, public virtual IOcrElement {
public:
    COCRResult() = default;
    ~COCRResult() override;

    void Accept(IOcrVisitor& visitor) override;

    // Deletes every page element and empties the texts and the blank-page flag.
    void Clear();
    bool GetIsBlank() const noexcept { return m_bIsBlank; }
    void SetIsBlank(bool bBlank) noexcept { m_bIsBlank = bBlank; }

    // The tab-separated form; true when every line was written.
    bool SaveToCSV(RUV::IBasicStream<unsigned char>* pStream);

    // The XML form: the "page" element of the result in pDocument, not yet attached to
    // it. pPage is required, pContent and pMask may be null.
    RUV::CObjectPtr<XML::CElement> CreateXml(int32_t nVersion, XML::CDocument* pDocument, COCRImageDescr const* pPage,
                                             COCRImageDescr const* pContent, COCRImageDescr const* pMask);
    bool SaveToXML(int32_t nVersion, RUV::IBasicStream<unsigned char>* pStream, COCRImageDescr const* pPage,
                   COCRImageDescr const* pContent, COCRImageDescr const* pMask);
    // Reads a page from its XML form; pPage is required, pContent and pMask may be null.
    bool LoadFromXML(RUV::IBasicStream<unsigned char>* pStream, COCRImageDescr* pPage, COCRImageDescr* pContent,
                     COCRImageDescr* pMask);
    bool LoadFromXML(XML::CElement* pRoot, COCRImageDescr* pPage, COCRImageDescr* pContent, COCRImageDescr* pMask);

    // Assigned directly by whoever fills the result.
    RUV::CBasicString<unsigned short> m_sPluginName;
    RUV::CBasicString<unsigned short> m_sPluginVersion;
    RUV::CBasicString<unsigned short> m_sEngineVersion;

private:
    bool m_bIsBlank = false;
};

// ---------------------------------------------------------------------------
// Visitors. The order of the operations is the order of the virtual operations of
// every visitor class.

class IOcrVisitor {
public:
    virtual void Visit(COCRResult& element) = 0;
    virtual void Visit(COcrHeader& element) = 0;
    virtual void Visit(COcrFooter& element) = 0;
    virtual void Visit(COcrPageSection& element) = 0;
    virtual void Visit(COcrArtifact& element) = 0;
    virtual void Visit(COcrIncutGroup& element) = 0;
    virtual void Visit(COcrIncut& element) = 0;
    virtual void Visit(COcrFootnote& element) = 0;
    virtual void Visit(COcrPicture& element) = 0;
    virtual void Visit(COcrBarcode& element) = 0;
    virtual void Visit(COcrTable& element) = 0;
    virtual void Visit(COcrTableRow& element) = 0;
    virtual void Visit(COcrTableCell& element) = 0;
    virtual void Visit(COcrCaption& element) = 0;
    virtual void Visit(COcrText& element) = 0;
    virtual void Visit(COcrList& element) = 0;
    virtual void Visit(COcrListItem& element) = 0;
    virtual void Visit(COcrHeading& element) = 0;
    virtual void Visit(COcrParagraph& element) = 0;
    virtual void Visit(COcrWord& element) = 0;
    virtual void Visit(COcrTextFragment& element) = 0;

protected:
    IOcrVisitor() = default;
    IOcrVisitor(IOcrVisitor const&) = default;
    IOcrVisitor& operator=(IOcrVisitor const&) = default;
    ~IOcrVisitor() = default;
};

// Walks a whole result depth-first in tree order; leaves do nothing. A derived visitor
// overrides what it needs and calls these operations where it wants to descend.
class COcrTraverser : public IOcrVisitor {
public:
    COcrTraverser() = default;
    virtual ~COcrTraverser() = default;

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

    // The walk of one container: children in list order, the count read again after
    // every child, the position kept in the container's cursor (a child's visitor may
    // move it), ending at the first null child.
    template <class T>
    void VisitContainer(COcrContainer<T>& container)
    {
        int32_t const nCount = container.GetCount();
        container.SetCursor(0);
        if (nCount < 1)
            return;
        container.SetCursor(1);
        T* pChild = container.GetAt(0);
        while (pChild != nullptr) {
            pChild->Accept(*this);
            int32_t const i = container.GetCursor();
            if (i < 0 || i >= container.GetCount())
                return;
            container.SetCursor(i + 1);
            pChild = container.GetAt(i);
        }
    }
};

// Pushes the elements it visits onto a stack that does not own them; containers get
// their cursor set to 0 first, so a walk kept on the stack starts each at its first
// child.
class COcrStack : public IOcrVisitor {
public:
    COcrStack() = default;
    virtual ~COcrStack() = default;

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

    // Lets the element accept the stack (null is ignored).
    void Push(IOcrElement* pElement);
    // The top element, removed; null on an empty stack.
    IOcrElement* Pop();
    // The top element; null on an empty stack.
    IOcrElement* Peek() const;
    void Clear() { m_stack.clear(); }
    int32_t GetCount() const noexcept { return static_cast<int32_t>(m_stack.size()); }

private:
    RUV::CBuffer<IOcrElement*> m_stack;
};

// The tab-separated form: a header line, then one line per non-empty text fragment and
// per barcode in walk order. Fields are neither quoted nor escaped.
class CCsvSerializer : public COcrTraverser {
public:
    CCsvSerializer();
    ~CCsvSerializer() override;

    void Visit(COcrBarcode& element) override;
    void Visit(COcrTextFragment& element) override;
    using COcrTraverser::Visit;

    // True when every line was written; false at once for a missing or invalid stream.
    bool Serialize(RUV::IBasicStream<unsigned char>* pStream, COCRResult& result);

private:
    RUV::CObjectPtr<RUV::CTextOutputStream> m_pStream;
    bool m_bSuccess = false;
};

} // namespace TIFF
