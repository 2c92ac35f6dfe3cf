// A read-only walk over a whole document with one hook per kind of object, and the
// content parser that hands it the resources each content stream uses.
//
// CDocTraverser starts at the trailer ("Encrypt", then the catalog, then "Info") and goes
// down through the page tree, every page's content, annotations and their appearances,
// actions, destinations, outlines, fonts, images, forms, patterns and shadings. Every
// hook returns bool, false meaning "stop"; where a caller passes a false result on, the
// whole walk ends and TraverseDocument answers false, elsewhere the result is ignored.
// On the way the base checks the links of outline items, explicit destinations and the
// appearance state of annotations, and reports what it finds through its error context
// (with the page number while a page is visited).
//
// Content is parsed by CContentTraverser, made by OnCreateContentTraverser: for each
// operator naming a resource it looks the resource up and calls the matching hook of its
// document traverser before the parser's own handling, so that a traverser reaches the
// resources a stream uses rather than all those listed.
//
// Objects reached along several paths are visited at each use; the walk ends on any
// graph all the same:
//   - a page-tree node, an outline item and an action of one "Next" chain are entered at
//     most once per walk (per chain for actions); a node met again is skipped;
//   - forms, patterns, images and "Contents" arrays met again while they are being walked
//     (a form that paints itself, an image that is its own soft mask) are skipped;
//   - "Parent" chains, page-tree, outline and action nesting stop at c_nMaxDepth levels,
//     forms and patterns within forms and patterns at CContentParser::c_nMaxFormDepth,
//     nested "Contents" arrays at c_nMaxContentsDepth;
//   - forms and patterns parsed for a content stream count their operators against that
//     stream's work bound (CContentParser::c_nMaxOperators), so that forms painting
//     each other many times cannot multiply the work without end.
// Every skip is logged at info level on the logger "rudadu".
#pragma once

#include <rudadu/content/pdfcontent.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdftraverser.h>

#include <duzuru/core/ruverror.h>

#include <cstdarg>
#include <unordered_set>

namespace PDF {

class CDocTraverser;
class CDocument;

// The content parser of a document traverser: page content, form XObjects and tiling
// patterns.
class CContentTraverser : public CContentParser {
public:
    // The document traverser (not owned) outlives the parser.
    CContentTraverser(CDocTraverser* pDocTraverser, TByteStream* pStream, CRect const& rcBox, int nRotation);
    ~CContentTraverser() override;

    // Each looks the named resource up in the current context's resources and, when it is
    // there, hands it to the document traverser's hook (the result is ignored), then does
    // the parser's own handling.
    void OnGraphicsStateParameters(char const* szName) override;
    void OnStrokeColorSpace(char const* szName) override;
    void OnFillColorSpace(char const* szName) override;
    // Only a pattern colour (a pattern name given) reaches the hook.
    void OnStrokeColor(CColor const& color, char const* szPattern) override;
    void OnFillColor(CColor const& color, char const* szPattern) override;
    void OnFillWithShading(char const* szName) override;
    void OnInvokeXObject(char const* szName) override;
    // The hook's flag is false.
    void OnFont(char const* szName, double dSize) override;

    CDocTraverser* GetDocTraverser() const noexcept { return m_pDocTraverser; }

protected:
    // The resource of the category under the name in the current context; empty when
    // there is none.
    CObjectPtr Lookup(char const* szCategory, char const* szName) const;

    CDocTraverser* m_pDocTraverser;
};

class CDocTraverser : public CObjectTraverser, public RUV::IErrorContext {
public:
    // Nesting of page-tree nodes, outline items, action chains, images and "Parent" chains
    // beyond this is not followed (the document's page tree has the same bound).
    static constexpr int c_nMaxDepth = 512;
    // Nested "Contents" arrays beyond this are not read (as the page does).
    static constexpr int c_nMaxContentsDepth = 32;

    // Font kinds of OnEncoding and OnFontDescriptor.
    enum TFontKind : int { eFontType0 = 0, eFontType1 = 1, eFontTrueType = 2, eFontType3 = 3 };

    // The document (not owned) is open and outlives the traverser.
    explicit CDocTraverser(CDocument* pDocument);
    CDocTraverser(CDocTraverser const&) = delete;
    CDocTraverser& operator=(CDocTraverser const&) = delete;
    ~CDocTraverser() override;

    // The walk: OnEncrypt (when the trailer has "Encrypt"), OnCatalog, OnInfo (when it has
    // "Info"); false when a hook ended it. An error code thrown below is reported (with
    // the page number when one is being visited) and ends the walk with false.
    bool TraverseDocument();

    // The value of the key in the node or its nearest ancestor along "Parent" that has
    // it; empty when none has it. A "Parent" chain that returns to a node met before, or
    // is longer than c_nMaxDepth, ends there.
    CObjectPtr GetInheritedAttribute(CObjectPtr const& pNode, char const* szKey);

    // A new parser for a stream (the caller runs ParseContent on it and deletes it): a
    // CContentTraverser by default; an override returns its own, never null.
    virtual CContentParser* OnCreateContentTraverser(TByteStream* pStream, CRect const& rcBox, int nRotation);

    // Catalog entries in a fixed order ("OutputIntents", "Pages", "PageLabels", "Names",
    // "Dests", "ViewerPreferences", "Outlines", "Threads", "OpenAction", "AA", "URI",
    // "AcroForm", "StructTreeRoot", "MarkInfo", "SpiderInfo"); the first false ends it.
    virtual bool OnCatalog(CObjectPtr const& pCatalog);
    // A node with a "Kids" array: each kid in order, nCount their pages; otherwise the node
    // is a page: the page number advances, nCount is 1 and OnPage answers.
    virtual bool OnPages(CObjectPtr const& pNode, CObjectPtr const& pParent, int& nCount);
    // Content (parsed with the inherited resources, media box and rotation), then
    // annotations and the page's other entries; false only from the content.
    virtual bool OnPage(CObjectPtr const& pPage, CObjectPtr const& pParent);
    virtual bool OnBoxColorInfo(CObjectPtr const& pObject);
    // "Mask", "SMask", "ColorSpace", each of "Alternates".
    virtual bool OnImage(CObjectPtr const& pImage);
    // OnImage of the alternate's "Image"; true without one.
    virtual bool OnAlternateImage(CObjectPtr const& pAlternate);
    virtual bool OnBeads(CObjectPtr const& pObject);
    // The triggers in order: annotation, page, form field, then document triggers.
    virtual bool OnAdditionalActions(CObjectPtr const& pActions);
    virtual bool OnSeparationInfo(CObjectPtr const& pObject);
    // Not called by the base walk.
    virtual bool OnResources(CObjectPtr const& pResources);
    // An array gives one stream of its parts, separated by a space; anything else goes to
    // OnContent.
    virtual bool OnContents(CObjectPtr const& pContents, CByteStreamPtr& pStream);
    // A stream's decoded data; anything else leaves the stream as it is.
    virtual bool OnContent(CObjectPtr const& pContent, CByteStreamPtr& pStream);
    // Its destination and action (both: reported), and its appearances (a widget's with
    // the form's default resources in place of the page's); always true.
    virtual bool OnAnnot(CObjectPtr const& pAnnot);
    virtual bool OnPageLabels(CObjectPtr const& pObject);
    virtual bool OnNames(CObjectPtr const& pObject);
    virtual bool OnDests(CObjectPtr const& pObject);
    virtual bool OnViewerPreferences(CObjectPtr const& pObject);
    // The top-level items along "First" and "Next".
    virtual bool OnOutlines(CObjectPtr const& pRoot);
    virtual bool OnThreads(CObjectPtr const& pObject);
    // An array to OnDestination, a dictionary to OnAction.
    virtual bool OnOpenAction(CObjectPtr const& pObject);
    // The destination of GoTo and GoToR, then the "Next" actions.
    virtual bool OnAction(CObjectPtr const& pAction);
    virtual bool OnAcroForm(CObjectPtr const& pObject);
    virtual bool OnStructTreeRoot(CObjectPtr const& pObject);
    virtual bool OnMarkInfo(CObjectPtr const& pObject);
    virtual bool OnSpiderInfo(CObjectPtr const& pObject);
    // Each element of an array to OnOutputIntent; the first false ends it.
    virtual bool OnOutputIntents(CObjectPtr const& pObject);
    virtual bool OnOutputIntent(CObjectPtr const& pObject);
    // By kind (from "Subtype", else guessed): "Encoding" first, then the kind's hook.
    virtual bool OnFont(CObjectPtr const& pFont, bool bFlag);
    virtual bool OnFontType1(CObjectPtr const& pFont);
    virtual bool OnFontTrueType(CObjectPtr const& pFont);
    virtual bool OnFontType3(CObjectPtr const& pFont);
    // The first descendant font.
    virtual bool OnFontType0(CObjectPtr const& pFont);
    virtual bool OnCIDFontType0(CObjectPtr const& pFont);
    virtual bool OnCIDFontType2(CObjectPtr const& pFont);
    virtual bool OnEncoding(CObjectPtr const& pEncoding, int nKind, bool& bFlag);
    // The first font file of the descriptor.
    virtual bool OnFontDescriptor(CObjectPtr const& pDescriptor, bool bCID, int nKind);
    virtual bool OnFontFile(CObjectPtr const& pObject);
    virtual bool OnFontFile2(CObjectPtr const& pObject);
    virtual bool OnFontFile3(CObjectPtr const& pObject);
    virtual bool OnColorSpace(CObjectPtr const& pObject);
    // A tiling pattern's content (with its own resources), or a shading pattern's shading
    // and graphics state.
    virtual bool OnPattern(CObjectPtr const& pPattern);
    // "ColorSpace", then "Function".
    virtual bool OnShading(CObjectPtr const& pShading);
    virtual bool OnFunction(CObjectPtr const& pObject);
    virtual bool OnExtGState(CObjectPtr const& pObject);
    // By "Subtype": OnForm or OnImage; anything else is true.
    virtual bool OnXObject(CObjectPtr const& pXObject);
    // "Group", then the content (with the page's resources when the form has none; none
    // outside a page visit).
    virtual bool OnForm(CObjectPtr const& pForm);
    virtual bool OnGroup(CObjectPtr const& pObject);
    // A stream (a soft mask or stencil) to OnImage; a colour-key array is true.
    virtual bool OnMask(CObjectPtr const& pMask);
    virtual bool OnInfo(CObjectPtr const& pObject);
    virtual bool OnEncrypt(CObjectPtr const& pObject);
    // Checks "Parent", destination and action, then walks and checks the children.
    virtual bool OnOutlineItem(CObjectPtr const& pItem, CObjectPtr const& pParent);
    // Checks an explicit destination; always true.
    virtual bool OnDestination(CObjectPtr const& pDestination);
    // True for a name, false for null. Not called by the base walk.
    virtual bool OnRenderingIntent(char const* szName);
    // OnMetadata. Not called by the base walk.
    virtual bool OnDocumentMetadata(CObjectPtr const& pObject);
    virtual bool OnMetadata(CObjectPtr const& pObject);

    CDocument* GetDocument() const noexcept { return m_pDocument; }
    // The resource context of the page being visited; null outside a page visit.
    CParserContext* GetPageContext() const noexcept { return m_pPageContext; }
    // 1-based number of the page being visited (the pages visited so far).
    int GetPageNo() const noexcept { return m_nPageNo; }
    CCompliance& GetCompliance() noexcept { return m_compliance; }

protected:
    // The document's file's handler; none without a file.
    RUV::CErrorHandler* OnGetErrorHandler() override;
    // Adds the context, then passes the error on to the document's file.
    void OnReportError(RUV::CContextError* pError) override;
    void OnReport(TPDFErrorCode code, va_list args) override;
    // "Page No." while a page is visited.
    void OnAddContextInfo(RUV::CContextError* pError) override;

    // Runs a parser made by OnCreateContentTraverser over a form or pattern stream with
    // new resources: it counts against the work bound of the content being parsed (when
    // there is one) and runs one form level deeper. The parser's result.
    bool ParseNested(TByteStream* pStream, CRect const& rcBox, CObjectPtr const& pResources);

    CDocument* m_pDocument;
    CParserContext* m_pPageContext = nullptr;
    CCompliance m_compliance;
    int m_nPageNo = 0;
    // Whether a page is being visited (its number goes on reports).
    bool m_bInPage = false;

private:
    // Reports the code with properties through the traverser itself.
    void ReportCode(TPDFErrorCode code);
    void ReportKey(TPDFErrorCode code, char const* szKey);
    void ReportKeys(TPDFErrorCode code, char const* szKey1, char const* szKey2);
    void ReportLink(char const* szKey, CObjectPtr const& pFound, CObjectPtr const& pExpected);
    bool ParseWith(CContentParser* pParser, CParserContext* pContext);

    // Page-tree nodes entered in this walk.
    std::unordered_set<CObject const*> m_pageNodes;
    // Outline items entered in the outline walk in progress.
    std::unordered_set<CObject const*> m_outlineItems;
    int m_nOutlineDepth = 0;
    // Actions entered in the "Next" chain being walked, and its depth.
    std::unordered_set<CObject const*> m_actions;
    int m_nActionDepth = 0;
    // Forms, patterns, images and "Contents" arrays being walked, with their nesting.
    std::unordered_set<CObject const*> m_path;
    int m_nPathDepth = 0;
    int m_nFormDepth = 0;
    int m_nPagesDepth = 0;
    // "Contents" arrays of the content being assembled.
    std::unordered_set<CObject const*> m_contentsArrays;
    int m_nContentsDepth = 0;
    // The parser running now, whose hooks call in.
    CContentParser* m_pParser = nullptr;
};

} // namespace PDF
