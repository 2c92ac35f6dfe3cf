// Page content read as a sequence of items that a caller pulls one at a time: text runs
// (CText), images, painted paths, save and restore markers, and the beginnings and ends
// of optional content. The extended parser makes the items in its operator callbacks,
// ahead of the caller, and queues them in a ring; each pull moves the oldest item into
// the current item.
//
// Text is joined: the strings of the content become runs, spaces are inserted where the
// gap between two strings is wide enough, runs split where the text jumps, and letters
// printed twice over themselves (simulated bold) are kept once. A run stays queued while
// the next string may still extend it.
//
// The plain-text extraction writes the runs of a range of pages into a text stream.
#pragma once

#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoctraverser.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdftext.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvtextstream.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace RUV {
template <class T>
class IBasicStream;
}

namespace PDF {

class CAnnotation;
class CEncoding;
class CImage;
class CPath;

// The resource context of one stream the extraction parses: the resources and initial
// state, and the page the stream belongs to (forms and appearances know their page).
class CExtractorContext : public CParserContext {
public:
    CExtractorContext(CDocument* pDocument, CObjectPtr const& pResources, CPage const& page);
    ~CExtractorContext() override;

    CPage m_Page;
};

// A ring of reusable content items; grows by doubling and never shrinks.
class CContentFifo {
public:
    // One content item. Text and image are owned; Clear deletes them.
    class CFifoEntry {
    public:
        explicit CFifoEntry(CContentFifo* pFifo);
        ~CFifoEntry();
        CFifoEntry(CFifoEntry const&) = delete;
        CFifoEntry& operator=(CFifoEntry const&) = delete;

        // Deletes text and image (the image's object is unloaded), releases the path and
        // empties the rest; the marked-content identifier stays.
        void Clear();

        CText* m_pText = nullptr;
        CImage* m_pImage = nullptr;
        // The painted path as a small content stream in page space.
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pPath;
        CGraphicsState m_GraphicsState;
        bool m_bSave = false;
        bool m_bRestore = false;
        // The condition of an optional-content section that begins here: group numbers
        // joined with "&&", "||" and "!".
        CTextString m_OCExpression;
        bool m_bOCEnd = false;
        // The flags of the annotation whose appearance made the item; -1 for page content.
        int32_t m_iAnnotFlags = -1;
        std::optional<int32_t> m_MCID;
    };

    explicit CContentFifo(CDocument* pDocument);
    virtual ~CContentFifo();
    CContentFifo(CContentFifo const&) = delete;
    CContentFifo& operator=(CContentFifo const&) = delete;

    // A fresh item at the tail (the queue grows when full).
    CFifoEntry* ShiftIn();
    // The head item, which leaves the queue (the head itself when the queue is empty).
    CFifoEntry* ShiftOut();
    // Shifts out and clears every queued item.
    void Clear();
    // Room for n items; the queued ones keep their order.
    void Alloc(int n);

    int GetCount() const noexcept { return m_nCount; }
    int GetCapacity() const noexcept { return m_nCapacity; }
    // The newest and the oldest queued item; null when the queue is empty.
    CFifoEntry* GetNewest() const noexcept { return m_nCount > 0 ? m_ppEntries[m_iTail] : nullptr; }
    CFifoEntry* GetOldest() const noexcept { return m_nCount > 0 ? m_ppEntries[m_iHead] : nullptr; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }

    // Copied into every new item.
    std::optional<int32_t> m_MCID;

private:
    int32_t m_nCapacity = 0;
    int32_t m_nCount = 0;
    int32_t m_iTail = 0;
    int32_t m_iHead = 0;
    CFifoEntry** m_ppEntries = nullptr;
    CDocument* m_pDocument;
};

class CContentParserEx : public CContentParser {
public:
    // Bits of the joining options.
    enum : int32_t {
        // A new font, size or scaling, or a changed text matrix, starts a new run.
        eJoinSplitOnState = 1,
        // A new fill or stroke colour starts a new run.
        eJoinSplitOnColor = 2,
        // Whitespace is not stored; it ends the run.
        eJoinDropWhitespace = 4,
        // Narrow gaps (up to the space factor plus one spacing units) become spaces.
        eJoinFillNarrowGaps = 8,
        // Wider gaps become spaces too.
        eJoinFillWideGaps = 16,
    };
    // Item kinds of GetObject, in the order they are checked.
    enum TObject : int {
        eObjectNone = 0,
        eObjectText = 1,
        eObjectImage = 2,
        eObjectPath = 3,
        eObjectSave = 4,
        eObjectRestore = 5,
        eObjectOCBegin = 6,
        eObjectOCEnd = 7,
    };
    // Results of GetNextOperator beyond the operator tokens.
    static constexpr int c_nEndOfContent = 21;
    static constexpr int c_nAborted = 22;
    // The most spaces one gap between strings becomes.
    static constexpr int c_nMaxGapSpaces = 10001;
    // A run this long is closed and the text goes on in a new one, so that the queue
    // never holds more than this at once.
    static constexpr int c_nMaxRunLength = 1 << 20;

    CContentParserEx(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, CRect const& rcPage,
                     int nRotation);
    ~CContentParserEx() override;

    void SetSpaceFactor(double d) noexcept { m_dSpaceFactor = d; }
    double GetSpaceFactor() const noexcept { return m_dSpaceFactor; }
    void SetJoinOptions(int32_t n) noexcept { m_nJoinOptions = n; }
    int32_t GetJoinOptions() const noexcept { return m_nJoinOptions; }
    void SetExpandLigatures(bool b) noexcept { m_bExpandLigatures = b; }
    void SetMapSymbols(bool b) noexcept { m_bMapSymbols = b; }
    void SetGuessUnicode(bool b) noexcept { m_bGuessUnicode = b; }
    // The kinds the next pulls make; items of other kinds are not made.
    void SetWanted(bool bText, bool bImages, bool bPaths) noexcept
    {
        m_bTextWanted = bText;
        m_bImagesWanted = bImages;
        m_bPathsWanted = bPaths;
    }

    using CContentParser::Reset;
    // Empties the queue and the current item and starts the content again; with true the
    // CTM also makes positions relative to the crop box and turned as the page shows.
    void Reset(bool bApplyPageTransform) override;
    // 0 when a queued item was delivered without parsing, else the parser's result (21
    // at the end of the content, 22 when parsing stopped).
    int GetNextOperator() override;
    // The kind of the current item.
    int GetObject() const;
    CContentFifo::CFifoEntry& GetCurrent() noexcept { return m_Current; }
    CContentFifo& GetFifo() noexcept { return m_Fifo; }

    using CContentParser::OnCreate;
    // A creation hook of the extraction; does nothing here.
    virtual bool OnCreate(CDocument* pDocument, CObjectPtr const& pObject, CRect const& rect, int nRotation);
    CParserContext* OnCreateContext(CDocument* pDocument, CObjectPtr const& pResources,
                                    CParserContext const* pParent) override;

    void OnCTM(CTransformMatrix const& m) override;
    void OnFont(char const* szName, double dSize) override;
    void OnHorizontalScaling(double d) override;
    void OnTextRise(double d) override;
    void OnBeginText() override;
    void OnMoveToNextLine(double tx, double ty) override;
    void OnTextMatrix(CTransformMatrix& m) override;
    void OnFillColor(CColor const& color, char const* szPattern) override;
    void OnStrokeColor(CColor const& color, char const* szPattern) override;
    void OnFillMode(bool bEvenOdd) override;
    void OnSave() override;
    void OnRestore() override;
    void OnMove(double x, double y) override;
    void OnRectangle(double x, double y, double w, double h) override;
    void OnLine(double x, double y) override;
    void OnCurve(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void OnClosePath() override;
    void OnIntersectClipping() override;
    void OnStroke() override;
    void OnFill() override;
    void OnStrokeAndFill() override;
    void OnEndPath() override;
    void OnText(CString const& s) override;
    void OnAdjustment(double d) override;
    void OnInvokeImageXObject(char const* szName) override;
    void OnInlineImage(CObjectPtr const& pImage) override;
    void OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount) override;
    void OnEndMarkedContent() override;

protected:
    // Moves the oldest queued item into the current item.
    void Deliver();
    // A new queued item with the graphics state and the annotation flags.
    CContentFifo::CFifoEntry* AddItem();
    // A new queued empty run (without font).
    CContentFifo::CFifoEntry* AddRun();
    void ExecPath(bool bFill, bool bStroke, bool bClip);
    void AddImage(CObjectPtr const& pImage);
    // The optional-content condition of a group or membership dictionary, or empty.
    CTextString GetOCExpression(CObjectPtr const& pProperties) const;
    // The value of a code that the font's map leaves without a usable one: from the glyph
    // name of the code, then the font program's own encoding, for composite fonts from
    // the program's glyph; without control characters. 0 units when none.
    unsigned long UnicodesOfGlyph(CFont* pFont, CEncoding* pEncoding, bool bCID, unsigned nCode, int nCID,
                                  unsigned short* pUnits, unsigned long nCapacity);
    // Ends the marked content opened deeper than nDepth (what a nested stream or the page
    // content left open), an ActualText span among it.
    void LeaveMarkedContent(int32_t nDepth);
    int32_t GetMarkedDepth() const noexcept { return m_nMarkedDepth; }

    bool m_bTextWanted = false;
    bool m_bImagesWanted = false;
    bool m_bPathsWanted = false;
    CPath* m_pCurrentPath = nullptr;
    CContentFifo m_Fifo;
    CContentFifo::CFifoEntry m_Current;
    double m_dSpaceFactor = 0.3;
    int32_t m_iAnnotFlags = -1;
    bool m_bColorChanged = true;
    bool m_bStateChanged = true;
    bool m_bPositionChanged = true;
    int32_t m_nJoinOptions = 7;
    bool m_bClipPending = false;
    // Per marked-content depth: whether the section begun there made an optional-content
    // item (so that its end makes one too).
    bool* m_pOCEnd = nullptr;
    bool m_bExpandLigatures = false;
    bool m_bMapSymbols = false;
    bool m_bGuessUnicode = true;
    // What UnicodesOfGlyph found for the font it was last asked about.
    CFont* m_pGlyphFont = nullptr;
    bool m_bGlyphProgram = false;
    // Whether the clear text of the font's Type 1 file was looked at for its names.
    bool m_bGlyphClearText = false;
    char const* const* m_pGlyphNames = nullptr;
    // Whether the font's "a1" to "a206" are dingbats; its name without subset tag.
    bool m_bGlyphDingbats = false;
    char m_szGlyphFont[256] = {};
    char const* const* m_pBuiltInNames = nullptr;
    uint16_t const* m_pGlyphUnicodes = nullptr;
    uint16_t const* m_pToGlyph = nullptr;
    int m_nGlyphs = 0;
    int m_nCIDs = 0;
    // The marked content open (BMC and BDC not yet ended), and the ActualText span among
    // it: the depth its BDC opened (0 when none), its text without control characters, and
    // whether a glyph of it has given the text. The outermost span's text stands for all
    // the glyphs it covers, once, in place of the first.
    int32_t m_nMarkedDepth = 0;
    int32_t m_nActualTextDepth = 0;
    std::vector<unsigned short> m_ActualText;
    bool m_bActualTextGiven = false;
};

// The content items of one page across everything the page content shows: its stream,
// the form XObjects and coloured tiling patterns it uses (entered as nested streams with
// their own resources, in the one parser), and then the page's annotations. The caller
// sets a CExtractorContext for the page, calls Reset and pulls.
class CContentExtractor : public CContentParserEx {
public:
    // One entered nested stream: what the parser goes back to when it ends.
    struct _XObjectStack {
        // The parent's context (the parser owns it again after the level is left).
        CParserContext* m_pContext = nullptr;
        CByteStreamPtr m_pStream;
        CScanner* m_pScanner = nullptr;
        // The XObject (or pattern) entered at this level, locked while it is parsed.
        CObjectPtr m_XObject;
        bool m_bLocked = false;
        int64_t m_nStateDepth = 0;
        // The marked content open when the level was entered.
        int32_t m_nMarkedDepth = 0;
    };
    static constexpr int c_nInitialLevels = 102;
    // Nesting beyond this many levels is refused like a form that contains itself: each
    // level holds a scanner and its buffer, and a chain of distinct forms is unbounded.
    static constexpr int c_nMaxLevels = 4096;

    CContentExtractor(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, CRect const& rcPage,
                      int nRotation);
    ~CContentExtractor() override;

    using CContentParserEx::Reset;
    // Leaves every entered stream and starts the page again with a cleared state.
    void Reset(bool bApplyPageTransform) override;
    void SetExtractAnnotations(bool b) noexcept { m_bExtractAnnotations = b; }
    // With true only annotations shown on screen are visited (off by default: hidden
    // and no-view annotations give their text too).
    void SetVisibleAnnotationsOnly(bool b) noexcept { m_bVisibleAnnotationsOnly = b; }

    // The next run (null at the end); owned by the current item unless bDetach, when the
    // caller owns it.
    CText* GetNextText(bool bDetach);
    // The next image, valid until the next pull; null at the end.
    CImage* GetNextImage();
    // The next painted path as a content stream in page space; null at the end.
    RUV::IBasicStream<unsigned char>* GetNextPath();
    // The kind of the next item of any kind (1 to 7), 0 at the end.
    int GetNextObject();

    int GetNextOperator() override;
    // Enters the pending stream; leaves the current one.
    void Push();
    void Pop();
    int GetDepth() const noexcept { return m_nDepth; }

    void OnInvokeFormXObject(char const* szName) override;
    void OnFillColor(CColor const& color, char const* szPattern) override;
    void OnStrokeColor(CColor const& color, char const* szPattern) override;
    // Enters the cell of a coloured tiling pattern once.
    virtual void OnPattern(CObject* pPattern);

protected:
    // Prepares a nested stream: saves the state, applies the matrix and makes the pending
    // context and stream. False when the object has no content.
    bool Prepare(CObjectPtr const& pObject, CTransformMatrix const* pMatrix);
    // Sets up the next annotation of the page for extraction; false when none is left.
    virtual bool VisitNextAnnotation();
    // Enters the annotation's normal appearance (made first when the flattening rules ask
    // for one and the wanted kinds need it) and queues the runs of its value or state.
    void ProcessAnnotation(CAnnotation& annot);
    // Whether an appearance may be made for the type with the kinds now wanted.
    bool MayCreateAppearance(int nType) const noexcept;
    // Queues a run of the text at the rectangle's lower-left corner, without font or
    // metrics; with bDefaultFont its item's state gets the document's default font.
    void AddAnnotationText(CAnnotation const& annot, unsigned short const* pText, bool bDefaultFont);
    void ReleasePending();
    // The parser context's page (an empty page for a context of another kind).
    CPage GetContextPage() const;

    std::vector<_XObjectStack> m_Levels;
    int32_t m_nDepth = 0;
    CObjectPtr m_CurrentXObject;
    CExtractorContext* m_pPendingContext = nullptr;
    CByteStreamPtr m_pPendingStream;
    bool m_bExtractAnnotations = true;
    bool m_bVisibleAnnotationsOnly = false;
    int32_t m_iAnnotation = 0;
    // The CTM the page content starts from (after Reset), for patterns selected there.
    CTransformMatrix m_PageCTM;
};

// The text of a range of pages written into a text stream, page by page: in document
// order (the runs as the content extractor delivers them, a line feed before a run that
// starts on another line and a space before one that goes on along the line after a
// gap) or in a monospace layout (the runs of a page sorted top to bottom and left to
// right, placed on a grid of character cells with spaces and line feeds). Runs that lie
// wholly outside the page's crop box are left out. Every page of the range ends with a
// form feed, an empty one too. Set the range and the options, then Traverse.
// Whether UTF-16 text holds a right-to-left character (Hebrew, Arabic and their kin).
bool HasRightToLeft(unsigned short const* pText, size_t nLength);
// Turns one line of text, its characters as they stand on the page from left to right,
// into the order it is read: right-to-left stretches reversed (their brackets mirrored),
// numbers and left-to-right words inside them kept in their order. The line reads from
// right to left when most of its letters do. False (the line unchanged) when it holds no
// right-to-left character. The length stays the same.
bool ToReadingOrder(unsigned short* pText, size_t nLength);
// Whether the characters of one glyph (a lam-alef ligature, a letter with its point) are
// all right-to-left letters: the run stores them as the page shows them, last first.
bool IsRightToLeftCluster(unsigned short const* pUnits, int nUnits);
// Whether the UTF-16 unit is a non-spacing or enclosing mark (an Arabic vowel, a Thai
// tone mark, a combining accent): it belongs to the letter it sits on, wherever the pen
// went to place it.
bool IsCombiningMark(unsigned u);

class CTextExtractTraverser : public CDocumentTraverser {
public:
    enum TMode : int32_t {
        eModeDocumentOrder = 0,
        eModeMonospace = 1,
    };
    // The most spaces before one run and line feeds before one run in the monospace
    // layout, whatever the page's box and the cell sizes.
    static constexpr int c_nMaxCells = 1 << 16;
    // The content work (operators, forms and annotations entered, as the content parser
    // counts it) of one traversal: many pages sharing one content stream that is costly
    // but within the bound of one parse would otherwise multiply it without end.
    static constexpr int64_t c_nMaxWork = 1'000'000'000;

    CTextExtractTraverser(CDocument* pDocument, RUV::CObjectPtr<RUV::CTextOutputStream> pOutput);
    ~CTextExtractTraverser() override;

    // 1-based and inclusive; the walk ends after the last page.
    void SetPageRange(int nFirst, int nLast) noexcept
    {
        m_nFirstPage = nFirst;
        m_nLastPage = nLast;
    }
    void SetMode(int nMode) noexcept { m_nMode = nMode; }
    void SetRotateToPageOrientation(bool b) noexcept { m_bRotateToPageOrientation = b; }
    void SetMapSymbols(bool b) noexcept { m_bMapSymbols = b; }
    void SetGuessUnicode(bool b) noexcept { m_bGuessUnicode = b; }
    void SetExpandLigatures(bool b) noexcept { m_bExpandLigatures = b; }
    // The width of one cell of the monospace layout (0 or less: one space per run).
    void SetAdvanceWidth(double d) noexcept { m_dAdvanceWidth = d; }
    // The distance between lines of the monospace layout; unset: one line feed per line.
    void SetLineHeight(std::optional<double> d) noexcept { m_LineHeight = d; }
    // The vertical distance within which two runs share a line.
    void SetTolerance(double d) noexcept { m_dTolerance = d; }
    void SetSpaceFactor(double d) noexcept { m_dSpaceFactor = d; }
    // The work the traversal may still do (at least 1); once spent the walk ends.
    void SetWorkLimit(int64_t n) noexcept { m_nWorkLeft = n > 0 ? n : 1; }

    bool OnPage(CObjectPtr const& pPage, int nPage) override;
    // Makes the fonts of the resources and of the forms and coloured patterns below them.
    bool OnResources(CObjectPtr const& pResources) override;
    bool OnPageDocumentOrder(CContentExtractor& extractor);
    bool OnPageMonospace(CContentExtractor& extractor, CPage& page, CRect& cropBox);

protected:
    // The boxes that the runs of the page and of its annotations must touch to be kept.
    void SetVisibleBoxes(CRect const& cropBox, int nRotation);
    bool IsOutsideBox(CText const& run, bool bAnnotation) const;
    // Leaves out the characters of a run that crosses the edge of the box which lie
    // wholly outside it; false when none is left.
    bool CutToBox(CText& run, bool bAnnotation) const;
    // Writes a line of text in reading order, from the first character on after nKeep
    // (an indentation that stays where it is).
    void WriteLine(std::vector<unsigned short>& line, size_t nKeep = 0);
    // Leaves out the characters of a run drawn already (same character, font and size, at
    // most a seventh of the size away: fake bold, a shadow); false when none is left.
    bool DropRepeated(CText& run);
    // The next run of the page that is not wholly outside the crop box nor drawn already
    // (the caller owns it), or null at the end.
    CText* NextVisibleText(CContentExtractor& extractor);
    // The next run as the layouts take it: the visible runs, those of one line whose
    // letters stand on a fixed pitch (a listing in a proportional font) joined into one
    // with a space where the pitch leaves a cell empty. The caller owns it.
    CText* NextText(CContentExtractor& extractor);
    // Passes the runs of the line gathered so far on to NextText, joined when they are set
    // on a fixed pitch.
    void FlushLine();
    // Appends the run to the vertical column when it goes on down it, is a Latin word
    // turned to run down it, or two to four characters set across its next cell.
    bool JoinColumn(CText& column, CText& run);

    RUV::CObjectPtr<RUV::CTextOutputStream> m_pOutput;
    int32_t m_nFirstPage = 1;
    int32_t m_nLastPage = -1;
    bool m_bRotateToPageOrientation = true;
    int32_t m_nMode = eModeDocumentOrder;
    bool m_bMapSymbols = false;
    bool m_bGuessUnicode = true;
    bool m_bExpandLigatures = false;
    double m_dAdvanceWidth = 7.2;
    std::optional<double> m_LineHeight;
    double m_dTolerance = 3.0;
    double m_dSpaceFactor = 0.3;
    int64_t m_nWorkLeft = c_nMaxWork;
    RUV::CRect m_ContentBox;
    RUV::CRect m_AnnotBox;

private:
    // Forms and patterns whose resources were prepared (by object number): a graph of
    // forms that share each other is walked once, not once per path.
    std::unordered_set<int> m_prepared;
    int m_nResourceDepth = 0;
    // The characters the page drew so far, by character, font, size and cell of the page.
    struct CDrawn {
        CFont* pFont;
        unsigned short ch;
        double size;
        CVector pos;
    };
    std::unordered_multimap<uint64_t, CDrawn> m_drawn;
    // The runs of the line being gathered, and those ready to be taken.
    std::vector<std::unique_ptr<CText>> m_line;
    std::vector<std::unique_ptr<CText>> m_ready;
    size_t m_nReady = 0;
};

} // namespace PDF
