// What a document is made of apart from page content: the images, form XObjects, fonts
// and colour spaces its pages, form default resources and annotation appearances use, its
// outline items, its embedded files and the label of any page.
//
// CExtractor is a document traverser whose resource hooks collect the resources on one
// walk, made on the first request for any resource list; the lists are then read with
// first/next pairs, each kind with its own position. It listens to its document and
// forgets everything when the document closes. Nested resources (forms, Type 3 fonts,
// tiling patterns) are followed with every dictionary and XObject locked while it is
// visited, so that self-referencing resources end; the nesting depth and the number of
// dictionaries one walk visits are bounded as well, so hostile files cannot run away.
// The XObjects listed are remembered by the extractor, not in the objects' user data
// (which other layers own), so a second extractor or a new binding lists them again.
//
// Outline iteration keeps the path from the root to the current item in a stack that
// grows with the tree (the outline layer loads at most COutline::c_nMaxDepth levels).
// Page labels are built in a growable text; a number longer than c_nMaxLabelNumber
// characters (Roman numerals add one "M" per thousand, letters repeat value / 26 + 1
// times) is cut there and reported.
//
// CPageExtractor is a page that iterates over its annotations.
#pragma once

#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfdoctraverser.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvobject.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace PDF {

class CColorSpace;
class CFont;
class COutlineItem;

class CExtractor : public CDocumentTraverser, public CDocumentEventListener {
public:
    // Digits, numerals or letters of one page label at most; the rest is cut (logged).
    static constexpr int c_nMaxLabelNumber = 4096;
    // Resource dictionaries nested deeper than this (forms in forms, patterns, Type 3
    // fonts) are not followed.
    static constexpr int c_nMaxResourceDepth = 100;
    // Resource dictionaries one walk visits at most; further ones are skipped (logged).
    static constexpr int c_nMaxResourceVisits = 100000;

    CExtractor();
    ~CExtractor() override;

    // Empties the outline stack and the lists, deletes the current image, clears the
    // traversed flag and sets every position to 0.
    void Initialize();

    // When set, an image or form XObject met again on the walk is not processed again.
    void SetSkipSeenObjects(bool bSkip) noexcept { m_bSkipSeenObjects = bSkip; }
    bool GetSkipSeenObjects() const noexcept { return m_bSkipSeenObjects; }

    // Initializes, binds the document and listens to it (once).
    void OnSetDocument(CDocument* pDocument) override;
    void CDocumentEvent_OnClose(CDocument* pDocument) override;

    // The walk's hooks.
    bool OnResources(CObjectPtr const& pResources) override;
    virtual bool OnFont(CObjectPtr const& pFont);
    virtual bool OnShading(CObjectPtr const& pShading);
    virtual void OnColorSpace(CObjectPtr const& pColorSpace);
    virtual bool OnImageXObject(CObjectPtr const& pImage);
    virtual bool OnFormXObject(CObjectPtr const& pForm);
    virtual void OnGroup(CObjectPtr const& pGroup);

    // Images in the order first met, each once; owned by the extractor and valid until
    // the next image call, Initialize or the document's close. Null at the end.
    CImage* GetFirstImageResource();
    CImage* GetNextImageResource();
    // Form XObjects in the order first met, each once; empty at the end.
    CObjectPtr GetFirstFormResource();
    CObjectPtr GetNextFormResource();
    // Fonts in the order first met, each once, without the descendants of composite
    // fonts (owned by the document); null at the end.
    CFont* GetFirstFontResource();
    CFont* GetNextFontResource();
    // Colour spaces in the order first met, each once (owned by the document); null at
    // the end.
    CColorSpace* GetFirstColorSpaceResource();
    CColorSpace* GetNextColorSpaceResource();

    // The first top-level outline item (level 1), or null.
    COutlineItem* GetFirstOutlineItem();
    // The next item in document order: the first child when the current level is below
    // nMaxLevel and the item is open or bOpenOnly is false, else the next sibling of the
    // item or of its nearest ancestor that has one; null at the end.
    COutlineItem* GetNextOutlineItem(int nMaxLevel, bool bOpenOnly);
    // The level of the current item (1 for top-level items), 0 when there is none.
    int GetCurrentOutlineLevel() const noexcept { return static_cast<int>(m_outlineStack.size()); }

    // The file specs of the document's embedded files (owned by the document); empty at
    // the end.
    CObjectPtr GetFirstEmbeddedFile();
    CObjectPtr GetNextEmbeddedFile();

    // The label of page n (from 1) as zero-terminated UTF-16 text, valid until the next
    // call; the empty text without labels; null when no document is open.
    unsigned short const* GetPageLabel(int nPage);

protected:
    // The document going away (or the extractor leaving it) unbinds the extractor.
    void OnRemoveFromCaller(RUV::CEventCallerBase* pCaller) override;

private:
    bool IsBound() const;
    void Traverse();
    CImage* ImageAt(int nIndex);
    CObjectPtr FormAt(int nIndex);
    // Whether the XObject was met before; else it is remembered and, with an object
    // number, appended to the list.
    bool MarkSeen(CObjectPtr const& pObject, std::vector<std::pair<int, int>>& list);

    bool m_bSkipSeenObjects = false;
    std::vector<std::pair<int, int>> m_images; // object and generation numbers
    std::vector<std::pair<int, int>> m_forms;
    std::unordered_set<long long> m_seen;   // XObjects listed (by object key)
    std::unordered_set<long long> m_active; // indirect objects being visited
    std::vector<CFont*> m_fonts;
    std::vector<CColorSpace*> m_colorSpaces;
    std::basic_string<unsigned short> m_label;
    std::unique_ptr<CImage> m_pCurrentImage;
    std::vector<COutlineItem*> m_outlineStack;
    int m_nFontIndex = 0;
    int m_nImageIndex = 0;
    int m_nFormIndex = 0;
    int m_nColorSpaceIndex = 0;
    int m_nEmbeddedFileIndex = 0;
    bool m_bTraversed = false;
    int m_nResourceDepth = 0;
    int m_nResourceVisits = 0;
};

class CPageExtractor : public CPage {
public:
    explicit CPageExtractor(CObjectPtr const& pPage);
    ~CPageExtractor() override;
    CPageExtractor(CPageExtractor const&) = delete;
    CPageExtractor& operator=(CPageExtractor const&) = delete;

    // The annotations of the page that are present, in order, each held as the current
    // annotation; null after the last.
    CAnnotation* GetFirstAnnotation();
    CAnnotation* GetNextAnnotation();

private:
    int m_nAnnotIndex = 0;
    RUV::CObjectPtr<CAnnotation> m_pCurrentAnnotation;
};

} // namespace PDF
