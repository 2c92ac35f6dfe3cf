// The toolbox: input and output documents, and pages and groups (form XObjects) seen in
// the coordinates in which they are displayed.
//
// A toolbox page is addressed in its L system: the page as a viewer shows it after its
// "Rotate", with the origin at the displayed lower-left corner of the crop box. PDF
// objects are written in the R system, the page's default user space; GetLtoRTransform
// converts. For a group the L-to-R matrix is the form's "Matrix".
//
// Output documents hand out pages and groups whose objects stay locked (loaded) while
// they are open and are stored (written to the output) when they are finished; objects
// made here use object-stream category 9 and content streams are Flate-encoded. Pages and
// groups keep a plain pointer to their document, which must outlive them. Soft failures
// are logged at level error on the logger "rudadu" and reported through the results.
// Everything is used by one thread at a time.
#pragma once

#include <rudadu/edit/pdfedit.h>
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/content/pdfgraphics_path.h>
#include <rudadu/document/pdfaction.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdfoutline.h>
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdestination.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <libdoc/doccolorspace.h>
#include <libdoc/docgraphics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace FDF {
class CFdfFile;
}

namespace PDF {

class CAnnotation;
class CCircleAnnotation;
class CColorSpace;
class CDocument;
class CFont;
class CICCBasedColorSpace;
class CMarkupAnnotation;
class CMetadata;
class CPage_new;
class CPolybaseAnnotation;
class CSquareAnnotation;

namespace TBX {

class CContent;
class CCopier;
class CGroup;
class CInputDocument;
class COutputDocument;
class CPage;
class CPaint;
class CStrokeParams;

// --- Content -----------------------------------------------------------------------------
// What content is painted into: a page or a group. Couples the editable element model of
// the content stream with the format-neutral content of the page or form, and keeps the
// content state that decides how further content streams are attached.
class CContent : public RUV::CObject {
public:
    // Bits and values of the content state.
    enum TContentState : int32_t {
        // The content already there has not been checked for balanced q and Q.
        eContentUnchecked = 0x1,
        // The content already there leaves the graphics state changed: it is enclosed in
        // q ... Q before more content is appended.
        eContentNeedsSave = 0x2,
        // No content stream may be added.
        eContentClosed = 0x1000,
    };

    CContent(PDF::Edit::CContent* pEditContent, int nContentState, PDFDOC::IContent* pContent);
    ~CContent() override;
    CContent(CContent const&) = delete;
    CContent& operator=(CContent const&) = delete;

    // Slots in this order. Equality is double dispatch: the content-typed form of a page
    // asks the other object's page-typed form, that of a group its group-typed form; a
    // null argument gives false.
    virtual bool Equals(CContent const* pOther) const = 0;
    virtual bool Equals(CPage const* pOther) const;
    virtual bool Equals(CGroup const* pOther) const;
    // Whether the group may be painted here: false when it belongs to another document
    // or is still open; true when it was never painted; else only when it holds no
    // interactive content.
    virtual bool CanPaintGroup(CGroup& group);
    // The group was painted here with the matrix (placement space to this content's
    // space); by default only marks the group painted.
    virtual void PaintedGroup(CGroup& group, PDF::CTransformMatrix const& matrix);
    // From L (where callers work) to R (where objects are written).
    virtual void GetLtoRTransform(PDF::CTransformMatrix& matrix) = 0;
    // True unless the content is closed; the flag is not consulted.
    virtual bool CanAddContentStream(bool bPrepend);
    virtual bool AddContentStream(RUV::IBasicStream<unsigned char>* pStream, bool bPrepend) = 0;
    virtual PDF::CObjectPtr CreateResources() = 0;
    virtual PDFDOC::CDocument* GetDocument() = 0;

    int32_t GetContentState() const noexcept { return m_nContentState; }
    void SetContentState(int32_t nState) noexcept { m_nContentState = nState; }
    PDF::Edit::CContent* GetEditContent() const noexcept { return m_pEditContent.get(); }
    PDFDOC::IContent* GetContent() const noexcept { return m_pContent.get(); }

protected:
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }

    // Fields in this order.
    int32_t m_nContentState;
    RUV::CObjectPtr<PDF::Edit::CContent> m_pEditContent;
    RUV::CObjectPtr<PDFDOC::IContent> m_pContent;
};

// --- Pages -------------------------------------------------------------------------------
// One page of an input or output document in its L system, with its boxes, rotation,
// content streams, resources, annotations, metadata and destinations.
class CPage : public CContent {
public:
    // Over the element model built on a PDFDOC::CPage's content; the semantic page is
    // taken from the document's cache or loaded ("Failed to load page." when it cannot
    // be: boxes, rotation and content still work then).
    CPage(PDF::Edit::CContent* pEditContent, PDFDOC::CDocument* pDocument, int nContentState);
    // Unloads the page dictionary.
    ~CPage() override;

    // Pages from 1.
    int PageNo() const;
    PDFDOC::CDocument* GetDocument() override { return m_pDocument; }
    PDFDOC::CPage* GetPage() const noexcept { return m_pPage.get(); }
    PDF::CPage_new* GetSemanticPage() const noexcept { return m_pSemanticPage.get(); }
    // The page dictionary.
    PDF::CObjectPtr GetPageObject() const;
    bool IsModified() const noexcept { return m_bModified; }
    void SetModified(bool bModified = true) noexcept { m_bModified = bModified; }

    bool Equals(CContent const* pOther) const override;
    // The same semantic page object.
    bool Equals(CPage const* pOther) const override;
    // Places the group on the page with the matrix (group placement space to R), then
    // marks it painted.
    void PaintedGroup(CGroup& group, PDF::CTransformMatrix const& matrix) override;
    // By the crop box and the rotation (0, 90, 180, 270; the identity otherwise).
    void GetLtoRTransform(PDF::CTransformMatrix& matrix) override;
    // Appends (or with bPrepend puts first) a new Flate stream to "Contents": a single
    // stream becomes an array; content appended after content that leaves the graphics
    // state changed is enclosed by the output's shared "q" stream and a leading "Q".
    // Only pages of output documents take content while a check or save is pending.
    bool AddContentStream(RUV::IBasicStream<unsigned char>* pStream, bool bPrepend) override;
    // The page's own "Resources", made empty when missing.
    PDF::CObjectPtr CreateResources() override;

    // A pair of optional numbers (number objects or empty) converted in place; an absent
    // coordinate stays absent in the coordinate computed from it.
    void TransformLtoRPreservingNull(PDF::CObjectPtr& pX, PDF::CObjectPtr& pY) const;
    static void TransformRtoLPreservingNull(PDF::CPage const& page, PDF::CObjectPtr& pX, PDF::CObjectPtr& pY);

    // Boxes in L. The media box getter throws RUV::CError 0x8030FFFF when the box cannot
    // be read. The crop box is origin-anchored (width and height swapped for 90 and 270).
    void GetMediaBox(PDF::CRect& box) const;
    void GetCropBox(PDF::CRect& box) const;
    // True only when the page dictionary itself has the box.
    bool GetBleedBox(PDF::CRect& box) const;
    bool GetTrimBox(PDF::CRect& box) const;
    bool GetArtBox(PDF::CRect& box) const;
    // Only for a page under construction (its dictionary locked).
    bool SetMediaBox(PDF::CRect const& box);
    // A box larger than the present one clips the content already there to the present
    // box.
    bool SetCropBox(PDF::CRect const& box);

    // "Rotate" brought into 0..359.
    int GetRotate() const;
    // Adds the degrees (any integer) to the rotation.
    bool Rotate(int nDegrees);

    // --- Annotations, metadata and destinations ----------------------------------------
    // The annotation given in L, optionally with a group as its appearance; output
    // documents only.
    bool AddAnnotation(PDF::CAnnotation* pAnnotation, CGroup* pGroup);
    // Top-level annotations: attached popups and replies are not counted.
    int GetAnnotationCount();
    RUV::CObjectPtr<PDF::CAnnotation> GetAnnotation(int nIndex);
    // Moves the page's markup annotations into the FDF file (pages under construction).
    bool SeparateAnnotations(RUV::CObjectPtr<FDF::CFdfFile> const& pFdf);
    // Null when the page has none.
    PDF::CMetadata* GetMetadata();
    bool SetMetadata(PDF::CMetadata* pMetadata);
    // bBounding asks for the bounding-box variant (FitB, FitBH, FitBV).
    PDF::CDestination CreateFitDestination(bool bBounding);
    PDF::CDestination CreateFitHDestination(bool bBounding);
    PDF::CDestination CreateFitVDestination(bool bBounding);
    // The rectangle in L.
    PDF::CDestination CreateFitRDestination(RUV::CRect const& rect);
    // Each optional (null: unspecified); left and top in L.
    PDF::CDestination CreateXYZDestination(double const* pLeft, double const* pTop, double const* pZoom);

protected:
    // The crop box in R (zeros when it cannot be read) and the normalised rotation.
    void GetGeometry(PDF::CRect& cropBox, int& nRotate) const;
    // The L-to-R matrix of the geometry.
    static PDF::CTransformMatrix LtoR(PDF::CRect const& cropBox, int nRotate);
    // A box in R mapped into L (bounding rectangle).
    void ToL(PDF::CRect const& inR, PDF::CRect& outL) const;
    // The page's own box under the key (not inherited) in L; false when it has none.
    bool GetOwnBoxInL(char const* szKey, PDF::CRect& box) const;

    // Fields in this order.
    RUV::CObjectPtr<PDFDOC::CPage> m_pPage;
    RUV::CObjectPtr<PDF::CPage_new> m_pSemanticPage;
    PDFDOC::CDocument* m_pDocument;
    bool m_bModified;
    RUV::CObjectPtr<PDF::CMetadata> m_pMetadata;
};

// --- Groups ------------------------------------------------------------------------------
// A form XObject under construction or ready to be painted onto pages, into other groups,
// or as an annotation's appearance. Besides its form it remembers what must follow it
// onto the page where it is finally placed.
class CGroup : public CContent {
public:
    // A group painted into this group and the matrix current where it was painted (its
    // placement space to this group's form space).
    class CGroupRef : public RUV::CObject {
    public:
        CGroupRef(CGroup* pGroup, PDF::CTransformMatrix const& matrix) : m_pGroup(pGroup), m_matrix(matrix) {}
        ~CGroupRef() override;

        RUV::CObjectPtr<CGroup> m_pGroup;
        PDF::CTransformMatrix m_matrix;

    protected:
        bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
    };

    // An XObject painted after the group's form, with its placement matrix in the group.
    class CXObject : public RUV::CObject {
    public:
        CXObject(PDF::CObjectPtr const& pXObject, PDF::CTransformMatrix const& matrix)
            : m_xobject(pXObject), m_matrix(matrix)
        {
        }
        ~CXObject() override;

        PDF::CObjectPtr m_xobject;
        PDF::CTransformMatrix m_matrix;

    protected:
        bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
    };

    using TGroupRefs = std::vector<RUV::CObjectPtr<CGroupRef>>;
    using TXObjects = std::vector<RUV::CObjectPtr<CXObject>>;
    using TObjects = std::vector<PDF::CObjectPtr>;

    // nSourceInput and nSourcePage: the input file number and the object number of the
    // page copied into the group, -1 for none.
    CGroup(RUV::CObjectPtr<PDFDOC::CForm> const& pForm, int nContentState, int nSourceInput, int nSourcePage,
           bool bAllowPaintWithInteractive);
    ~CGroup() override;

    PDF::CObjectPtr const& GetGroupObject() const noexcept { return m_form; }
    PDFDOC::CDocument* GetDocument() override { return m_pDocument; }
    int GetSourceInput() const noexcept { return m_nSourceInput; }
    int GetSourcePage() const noexcept { return m_nSourcePage; }
    TGroupRefs const& GetPaintedGroups() const noexcept { return m_paintedGroups; }
    TXObjects const& GetXObjects() const noexcept { return m_xobjects; }
    // The group structure copier appends here directly.
    TObjects& GetStructElems() noexcept { return m_structElems; }
    TObjects& GetAnnots() noexcept { return m_annots; }
    bool IsPainted() const noexcept { return m_bPainted; }
    void SetPainted(bool bPainted = true) noexcept { m_bPainted = bPainted; }
    bool AllowsPaintWithInteractive() const noexcept { return m_bAllowPaintWithInteractive; }
    // Open while its form object is locked (until its content stream is added).
    bool IsOpen() const;

    bool Equals(CContent const* pOther) const override;
    // The same form object.
    bool Equals(CGroup const* pOther) const override;
    bool CanPaintGroup(CGroup& group) override;
    // Records the group as painted into this one; it follows this group when it is
    // placed.
    void PaintedGroup(CGroup& group, PDF::CTransformMatrix const& matrix) override;
    // The form's "Matrix", the identity without one.
    void GetLtoRTransform(PDF::CTransformMatrix& matrix) override;
    // Once: the content closes the group.
    bool AddContentStream(RUV::IBasicStream<unsigned char>* pStream, bool bPrepend) override;
    // The form's "Resources" (made empty when missing) while open; else empty.
    PDF::CObjectPtr CreateResources() override;

    void GetBBox(PDF::CRect& box);
    bool SetBBox(PDF::CRect const& box);
    bool IsIsolated() const;
    bool IsKnockOut() const;
    bool SetIsolated(bool bIsolated);
    bool SetKnockOut(bool bKnockOut);
    // Own structure elements or annotations, or a painted group holding them.
    bool HasInteractiveContent() const;

    // Makes the form the annotation's normal appearance, the matrix applied before the
    // form's own; refused for interactive content.
    bool SetAsAnnotationAppearance(PDF::CAnnotation& annotation, RUV::CTransformMatrix const& matrix);
    void AddXObject(PDF::CObjectPtr const& pXObject, PDF::CTransformMatrix const& matrix);
    // With bUnique an object held already is not added again. The object stays locked
    // until the group is placed.
    void AddAnnot(PDF::CObjectPtr const& pAnnot, bool bUnique);
    // Carries onto the page what cannot live in the form, with the matrix (placement
    // space to the page's R system; the form itself is painted by whoever paints the
    // group): structure elements name the page, destinations to the source page lead
    // there, annotations join the page's "Annots" in its geometry, and the groups painted
    // into this one are placed too.
    void PlaceOnPage(CPage& page, PDF::CTransformMatrix const& matrix);

protected:
    // Fields in this order.
    PDF::CObjectPtr m_form;
    PDFDOC::CDocument* m_pDocument;
    int32_t m_nSourceInput;
    int32_t m_nSourcePage;
    TGroupRefs m_paintedGroups;
    TXObjects m_xobjects;
    TObjects m_structElems;
    TObjects m_annots;
    bool m_bPainted;
    bool m_bAllowPaintWithInteractive;
};

// --- Documents ---------------------------------------------------------------------------
// A document that is read. Its owner opens it (CSplMrgInputDocument::Open).
class CInputDocument : public PDF::CSplMrgInputDocument {
public:
    explicit CInputDocument(RUV::CErrorContextPlug* pPlug);
    ~CInputDocument() override;

    bool Close() override;

    PDF::Edit::CTextHelperCache& GetTextHelperCache() noexcept { return m_textHelperCache; }

protected:
    PDF::Edit::CTextHelperCache m_textHelperCache;
};

// A document under construction; Close writes it.
class COutputDocument : public PDF::CSplMrgOutputDocument {
public:
    // bDeferAnnotationStore keeps added and copied annotations in memory (changeable)
    // instead of writing them at once.
    COutputDocument(RUV::CErrorContextPlug* pPlug, bool bDeferAnnotationStore);
    ~COutputDocument() override;

    // Destroys the element copiers, then closes (writes) the document. True when it was
    // not open.
    bool Close() override;

    // A new page with the media box, not yet in the page tree; reference count 0.
    CPage* CreatePage(PDF::CRect const& mediaBox);
    // A new, open group with the bounding box (unchanged). Without bTransparency the
    // group shares the delayed transparency group dictionary. Reference count 0.
    CGroup* CreateGroup(PDF::CRect const& bbox, bool bTransparency, bool bAllowPaintWithInteractive);

    // --- Resources new content refers to, and document-level entries -----------------
    // Fonts are embedded and subset: Identity-H with bUnicode, else WinAnsiEncoding. Null
    // on failure. From a font file stream (szName picks a font of a collection, may be
    // null):
    PDF::CFont* CreateFont(RUV::IBasicStream<unsigned char>* pStream, unsigned short const* szName, bool bUnicode);
    // From an installed font: the family without spaces, then "," and the style without
    // spaces unless the style is null, empty, "Regular" or "Normal"; a key not installed
    // is tried through the names of its standard font. 0x8A1A0002 "The font cannot be
    // found." when nothing is found or its data cannot be opened.
    PDF::CFont* CreateFont(unsigned short const* szFamily, unsigned short const* szStyle, bool bUnicode);
    // An image XObject from an image file, recompressed and written; JPEG and JPEG 2000
    // data (kept as they come) are marked Interpolate. Empty on failure.
    PDF::CImage CreateImage(RUV::IBasicStream<unsigned char>* pStream);
    // A stencil mask from a one-bit image file, recompressed and written.
    PDF::CImage CreateImageMask(RUV::IBasicStream<unsigned char>* pStream);
    // An ICC-based space over the profile, its alternate chosen by the creator.
    PDF::CICCBasedColorSpace* CreateICCColorSpace(RUV::IBasicStream<unsigned char>* pProfile);
    using PDF::CCreator::CreateICCColorSpace;
    // The GTS_PDFA1 output intent over the space's profile stream (shared). The texts
    // are used when identifier and info are both given and not empty (a null condition
    // then leaves OutputCondition out); otherwise all three are the profile's
    // description. False for an unusable profile, a profile without description where
    // one is needed, or when the document refuses the intent.
    bool SetOutputIntent(PDF::CICCBasedColorSpace* pColorSpace, PDF::CTextString const* pIdentifier,
                         PDF::CTextString const* pInfo, PDF::CTextString const* pCondition);
    using PDF::CSplMrgOutputDocument::SetOutputIntent;
    // The destination under the name in the output's named destinations: a new string
    // object holding the name, for GoTo actions and links; empty when the name is null or
    // taken already (nothing changes then).
    PDF::CObjectPtr CreateNamedDestination(unsigned short const* szName, PDF::CDestination const& destination);
    // The catalog's PageLayout, PageMode and ViewerPreferences become the dictionary's
    // values (shared); a key the dictionary lacks, or a null dictionary, removes them.
    void SetViewerSettings(PDF::CObject* pSettings);
    // The group dictionary shared by the groups made without transparency becomes a
    // transparency group and is written; groups made afterwards share a new one.
    void UpgradeDelayedTransparencyGroups();

    // --- Structure tagging (pdftoolbox_tagging.cpp) -----------------------------------------
    // The tree as the structure tree root's ParentTree and its next key as
    // ParentTreeNextKey (both replaced). False, nothing changed, without a structure tree
    // root in the catalog.
    bool SetParentTree(PDF::COutParentTree& tree);

    // --- Annotation creation (pdftoolbox_annotcreate.cpp) -----------------------------------
    // Each makes one annotation, stored in this document but on no page (a page's
    // AddAnnotation places it, appearances are made there), and returns it with one
    // reference for the caller; null, nothing created, when a paint, stroke or path is
    // not usable for the annotation. Null paints and strokes keep the subtype's defaults.
    // Markup annotations are dated with the local time. No appearance is made here.
    using TQuadPointsBuffer = RUV::CBuffer<RUV::CQuadPoints, false, 0ul>;
    RUV::CObjectPtr<PDF::CHighlightAnnotation> CreateHighlightAnnotation(TQuadPointsBuffer const& quads, CPaint* pPaint);
    RUV::CObjectPtr<PDF::CUnderlineAnnotation> CreateUnderlineAnnotation(TQuadPointsBuffer const& quads, CPaint* pPaint);
    RUV::CObjectPtr<PDF::CStrikeOutAnnotation> CreateStrikeOutAnnotation(TQuadPointsBuffer const& quads, CPaint* pPaint);
    RUV::CObjectPtr<PDF::CSquigglyAnnotation> CreateSquigglyAnnotation(TQuadPointsBuffer const& quads, CPaint* pPaint);
    // Never refused; not dated.
    RUV::CObjectPtr<PDF::CLinkAnnotation> CreateLinkAnnotation(PDF::CRect const& rect, PDF::CDestination const& destination);
    RUV::CObjectPtr<PDF::CLinkAnnotation> CreateLinkAnnotation(TQuadPointsBuffer const& quads,
                                                               PDF::CDestination const& destination);
    RUV::CObjectPtr<PDF::CLinkAnnotation> CreateLinkAnnotation(PDF::CRect const& rect, PDF::CAction const& action);
    RUV::CObjectPtr<PDF::CLinkAnnotation> CreateLinkAnnotation(TQuadPointsBuffer const& quads, PDF::CAction const& action);
    RUV::CObjectPtr<PDF::CLineAnnotation> CreateLineAnnotation(RUV::CPoint const& start, RUV::CPoint const& end,
                                                               CStrokeParams* pStroke);
    // Move and line points only, none closing a subpath.
    RUV::CObjectPtr<PDF::CPolyLineAnnotation> CreatePolyLineAnnotation(PDF::CPath const& path, CStrokeParams* pStroke);
    RUV::CObjectPtr<PDF::CCircleAnnotation> CreateCircleAnnotation(PDF::CRect const& rect, CStrokeParams* pStroke,
                                                                   CPaint* pPaint);
    RUV::CObjectPtr<PDF::CSquareAnnotation> CreateSquareAnnotation(PDF::CRect const& rect, CStrokeParams* pStroke,
                                                                   CPaint* pPaint);
    // One closed subpath of move and line points (a rectangle counts), closed at its last point.
    RUV::CObjectPtr<PDF::CPolygonAnnotation> CreatePolygonAnnotation(PDF::CPath const& path, CStrokeParams* pStroke,
                                                                     CPaint* pPaint);
    // One stroke per closed subpath (and one for the rest); no curves, rectangles or
    // dashes; the border width is always 1.
    RUV::CObjectPtr<PDF::CInkAnnotation> CreateInkAnnotation(PDF::CPath const& path, CStrokeParams* pStroke);
    // The predefined stamp hanging from its top-left corner at the point, the height
    // given (30 for null) and the width from its text; a custom name gets no rectangle.
    RUV::CObjectPtr<PDF::CStampAnnotation> CreateStampAnnotation(RUV::CPoint const& point, double const* pHeight,
                                                                 PDF::CStampAnnotation::TPredefinedName name);
    // Intent StampSnapshot; the appearance is the caller's (a group can be made it).
    RUV::CObjectPtr<PDF::CStampAnnotation> CreateCustomStampAnnotation(PDF::CRect const& rect);
    RUV::CObjectPtr<PDF::CTextAnnotation> CreateTextAnnotation(RUV::CPoint const& point, unsigned short const* szText,
                                                               CPaint* pPaint);
    // A stroke gives the text colour and the border; the paint (none: no colour, opacity
    // 1) the annotation colour.
    RUV::CObjectPtr<PDF::CFreeTextAnnotation> CreateFreeTextAnnotation(PDF::CRect const& rect, unsigned short const* szText,
                                                                       CPaint* pPaint, CStrokeParams* pStroke);
    // The file's description (else its file name) becomes the contents.
    RUV::CObjectPtr<PDF::CFileAttachmentAnnotation> CreateFileAttachmentAnnotation(RUV::CPoint const& point,
                                                                                   PDF::CEmbeddedFile* pFile,
                                                                                   CPaint* pPaint);

    // --- Compliance merge (pdftoolbox_compliance.cpp) ---------------------------------------
    // Whether the input's pages may be copied here: the target compliance must take the
    // input's (CCompliance::CanMergeWith), and this document's own compliance must share
    // the input's major PDF version. When both hold, the input's compliance is merged into
    // this document's (the file's version follows) and the result is true; false changes
    // nothing and reports nothing.
    bool MergeCompliance(CInputDocument* pInput);
    using PDF::CDocument::MergeCompliance;

    PDF::CCompliance& GetBaseCompliance() noexcept { return m_baseCompliance; }
    bool IsAnnotationStoreDeferred() const noexcept { return m_bDeferAnnotationStore; }
    PDF::Edit::CTextHelperCache& GetTextHelperCache() noexcept { return m_textHelperCache; }
    PDF::CObjectPtr const& GetDelayedGroup() const noexcept { return m_delayedGroup; }
    // The element copier of an input document (made on first use), or null.
    PDF::Edit::CCopier* GetElementCopier(PDFDOC::CDocument* pInput);
    int GetElementCopierCount() const noexcept { return int(m_elementCopiers.size()); }

    // --- Copying from input documents ----------------------------------------------------
    // Each builds a toolbox copier (or a form field copier) for the one call; the copier
    // is bound to both documents when both are given. Failures give false, null or an
    // empty pointer; what was copied before stays in the output.
    // Pages first to last (from 1, inclusive) appended to pages, not to the page tree.
    bool CopyPages(CInputDocument* pInput, int nFirst, int nLast, uint32_t nOptions,
                   RUV::CObjectArray<PDF::CObject*>& pages);
    // A page of an input document as a new open page of this document; null for a page
    // of no input document. Reference count 0.
    CPage* CopyPage(CPage& page, uint32_t nOptions);
    // A page of an input document as a closed group; null for a page of no input
    // document. Reference count 0.
    CGroup* CopyGroup(CPage& page, uint32_t nOptions);
    // Finishes a page of this document and appends it to the page tree; once per page.
    bool AppendPage(CPage& page);
    // The annotation in its page's L system, attached to no page.
    RUV::CObjectPtr<PDF::CAnnotation> CopyAnnotation(CInputDocument* pInput,
                                                     RUV::CObjectPtr<PDF::CAnnotation> const& pAnnotation);
    // A field into this document's field tree (unattached for terminal fields).
    RUV::CObjectPtr<PDF::CFormField> CopyFormField(CInputDocument* pInput, RUV::CObjectPtr<PDF::CFormField> const& pField);
    // The item and all its descendants, attached to nothing; every call copies anew.
    RUV::CObjectPtr<PDF::COutlineItem> CopyOutlineItem(CInputDocument* pInput,
                                                       RUV::CObjectPtr<PDF::COutlineItem> const& pItem,
                                                       uint32_t nOptions);
    // The file with its streams written at once; not listed among this document's files.
    RUV::CObjectPtr<PDF::CEmbeddedFile> CopyEmbeddedFile(CInputDocument* pInput,
                                                         RUV::CObjectPtr<PDF::CEmbeddedFile> const& pFile);
    // A new dictionary with the input catalog's "PageLayout", "PageMode" and
    // "ViewerPreferences"; not applied.
    PDF::CObjectPtr CopyViewerSettings(CInputDocument* pInput);
    // Null when it cannot be copied. Reference count 0.
    PDF::CColorSpace* CopyColorSpace(CInputDocument* pInput, PDF::CColorSpace* pColorSpace);
    // Info and XMP copied without producer and modification date; not made this
    // document's metadata.
    RUV::CObjectPtr<PDF::CMetadata> CopyMetadata(CInputDocument* pInput, PDF::CMetadata* pMetadata);
    // Through the input's element copier, which lives as long as this document.
    RUV::CObjectPtr<PDF::Edit::CElement> CopyContentElement(CInputDocument* pInput,
                                                           RUV::CObjectPtr<PDF::Edit::CElement>& pElement);
    // The copied group's form stays locked so that content can be added to it.
    RUV::CObjectPtr<PDF::Edit::CGroupElement>
    CopyGroupElementWithoutContent(CInputDocument* pInput, RUV::CObjectPtr<PDF::Edit::CGroupElement> const& pElement);

protected:
    // Fields in this order.
    PDF::CCompliance m_baseCompliance;
    bool m_bDeferAnnotationStore;
    PDF::Edit::CTextHelperCache m_textHelperCache;
    // Keyed by the input document's identity; owns the copiers.
    std::map<PDFDOC::CDocument const*, std::unique_ptr<PDF::Edit::CCopier>> m_elementCopiers;
    PDF::CObjectPtr m_delayedGroup;
};

// --- Copying ---------------------------------------------------------------------------
// The split/merge copier between a toolbox input and a toolbox output document: pages,
// pages as groups, new pages and groups, single annotations, outline trees, embedded
// files and viewer settings. One copier serves one operation and is then destroyed.
class CCopier : public PDF::CSplMrgCopier {
public:
    // Flatten bits that make a group copy flatten the page's annotations.
    static constexpr uint32_t c_nFlattenMask = 0xA1C0;
    // Copy bits that make a group copy copy the page's annotations.
    static constexpr uint32_t c_nCopyAnnotsMask = 0x4007;

    // Bound to the pair when both are given; a failing binding passes its exception on.
    CCopier(CInputDocument* pInput, COutputDocument* pOutput, uint32_t nOptions);
    ~CCopier() override;

    // Scalars are always new objects: the output never shares a direct object with the
    // input.
    PDF::CObjectPtr OnBooleanObject(PDF::CObjectPtr const& pObject) override;
    PDF::CObjectPtr OnIntegerObject(PDF::CObjectPtr const& pObject) override;
    PDF::CObjectPtr OnRealObject(PDF::CObjectPtr const& pObject) override;
    PDF::CObjectPtr OnStringObject(PDF::CObjectPtr const& pObject) override;
    PDF::CObjectPtr OnNameObject(PDF::CObjectPtr const& pObject) override;

    using PDF::CSplMrgCopier::CopyPages;
    // Input pages first to last (from 1, inclusive) copied and appended to pages (not
    // to the page tree); pages after a failure are copied but not appended.
    bool CopyPages(int nFirst, int nLast, RUV::CObjectArray<PDF::CObject*>& pages);
    // A new open page of the output, not in its page tree; null on failure.
    CPage* CopyPage(CPage& page);
    // The page as a closed group (form XObject) of the output; null on failure.
    CGroup* CopyGroup(CPage& page);
    // Builds the form between the range set-up and tear-down of CopyGroup.
    virtual CGroup* OnDoCopyGroup(CPage& page);
    // A new empty page with the media box, not in the page tree.
    CPage* CreatePage(PDF::CRect const& mediaBox);
    // A new open group with the bounding box (unchanged), "Group" a transparency group.
    CGroup* CreateGroup(PDF::CRect const& bbox);
    // Finishes an output page and appends it at the end of the page tree; false for a
    // page not under construction (so never twice).
    bool AppendPage(CPage& page);
    // The annotation in its page's L system, attached to no page; null on failure.
    PDF::CAnnotation* CopyAnnotation(RUV::CObjectPtr<PDF::CAnnotation> const& pAnnotation);
    // The item and its descendants copied anew on every call, attached to nothing.
    RUV::CObjectPtr<PDF::COutlineItem> CopyOutlineTree(RUV::CObjectPtr<PDF::COutlineItem> const& pItem);
    // The input's "EmbeddedFiles" name tree into the output's embedded files: with
    // bReferencedOnly only the files copying brought along, else the others too, under
    // the PDF/A embedding rules.
    bool CopyEmbeddedFiles(bool bReferencedOnly);
    // One name-tree node and what is below it (null: nothing to do).
    bool DoCopyEmbeddedFiles(PDF::CObject* pNode, bool bReferencedOnly);
    // The file over its copy, not listed among the output's embedded files.
    RUV::CObjectPtr<PDF::CEmbeddedFile> CopyEmbeddedFile(RUV::CObjectPtr<PDF::CEmbeddedFile> const& pFile);
    // A new dictionary with copies of "PageLayout", "PageMode" and "ViewerPreferences".
    PDF::CObjectPtr CopyViewerSettings();

    CInputDocument* GetInput() const noexcept;
    COutputDocument* GetOutput() const noexcept;

    // Deepest "Kids" nesting followed in an embedded-files name tree.
    static constexpr int c_nMaxNameTreeDepth = 64;

protected:
    // One embedded-files walk: the name-tree nodes met, kept locked (loaded, so each is
    // recognised again) until the walk ends, so that a "Kids" loop ends.
    struct SNameTreeWalk {
        std::vector<PDF::CObjectPtr> locked;
        std::unordered_set<PDF::CObject const*> visited;
        ~SNameTreeWalk();
    };
    bool DoCopyEmbeddedFiles(PDF::CObject* pNode, bool bReferencedOnly, SNameTreeWalk& walk, int nDepth);
};

// Copies form fields into an output's field tree and widgets onto its pages, attached to
// the fields copied before. Always without copy option bits.
class CFormFieldCopier : public CCopier {
public:
    CFormFieldCopier(CInputDocument* pInput, COutputDocument* pOutput);
    ~CFormFieldCopier() override;

    // The copy (or the copy made before) of an input field; a sub form is added to the
    // parent (when given) under its identifier, with its kids copied below it; a
    // terminal field is returned unattached. Empty on failure.
    RUV::CObjectPtr<PDF::CFormField> CopyFormField(RUV::CObjectPtr<PDF::CFormField> const& pField,
                                                   PDF::CSubForm* pParent);
    // The input widget copied onto the output page and added to its copied field; the
    // caller adds it to the page's annotations. Empty when its field was not copied.
    RUV::CObjectPtr<PDF::CWidgetAnnotation> CopyWidget(PDF::CWidgetAnnotation* pWidget,
                                                       RUV::CObjectPtr<PDF::CPage_new> const& pPage);
};

// Rewrites a default appearance string with the font size of its first "Tf" scaled.
class CDACopier {
public:
    explicit CDACopier(double dScale) noexcept : m_dScale(dScale) {}

    // A new string object; strings without a font size to scale come back unchanged.
    PDF::CObjectPtr Copy(PDF::CString const& da) const;

    double GetScale() const noexcept { return m_dScale; }

private:
    double m_dScale;
};

// The content-item copier active while a page is copied as a group: marked-content
// identifiers become references into the group's form, and the structure elements with
// content in the group are collected in it.
class CCopyGroupCICopier : public PDF::CContentItemCopier {
public:
    CCopyGroupCICopier(PDF::CSplMrgCopier* pCopier, CGroup* pGroup);
    ~CCopyGroupCICopier() override;

    void SetStructElem(PDF::CObjectPtr const& pElement) override;
    PDF::CObjectPtr Copy(PDF::CObjectPtr const& pItem) override;
    // A new "MCR" dictionary with "Stm" the group's form.
    PDF::CObjectPtr CopyMCID(int nMCID) override;

protected:
    // Fields in this order. Not counted: the group outlives this copier.
    CGroup* m_pGroup;
    PDF::CObjectPtr m_pPending;
};

// --- Placement helpers -------------------------------------------------------------------
// Points a structure element (and its "MCR" and "OBJR" kids) that names the placeholder
// at the page instead; releases the element's lock.
void AssociateWithPage(PDF::CObject* pElement, PDF::CObjectPtr const& pPlaceholder, PDF::CPage const& page);
// Turns an appearance stream by -nAngle degrees about its "BBox" and writes it out.
void TransformAP(int nAngle, PDF::CObjectPtr const& pStream);

// --- Paint and stroke parameters ---------------------------------------------------------
// A fill: the fields of DOC::CPaint, usable wherever one is expected.
class CPaint : public DOC::CPaint {
public:
    CPaint() = default;
    CPaint(DOC::CPaint const& paint) : DOC::CPaint(paint) {}
    CPaint(CPaint const&) = default;
    CPaint& operator=(CPaint const&) = default;

    // A colour space and at least one component.
    bool IsValid() const;
    // The colour space as a PDF colour space, or null (no reference of its own).
    PDF::CColorSpace* GetColorSpace() const;
    // A device colour of the document with the alpha: gray, RGB or CMYK by the number of
    // components (none: transparent black); false for 2 or more than 4 components.
    bool SetDeviceColor(PDF::CDocument* pDocument, DOC::CColor const& color, double dAlpha);
    // Colour and opacity of the annotation. True.
    bool SetAnnotationPaint(PDF::CMarkupAnnotation* pAnnotation);
    // The annotation's interior colour. True.
    bool SetInteriorAnnotationPaint(PDF::CCircleAnnotation* pAnnotation);
    bool SetInteriorAnnotationPaint(PDF::CSquareAnnotation* pAnnotation);
    bool SetInteriorAnnotationPaint(PDF::CPolybaseAnnotation* pAnnotation);
};

// A stroke: the fields of DOC::CStrokeParams, usable wherever one is expected.
class CStrokeParams : public DOC::CStrokeParams {
public:
    CStrokeParams() = default;
    CStrokeParams(DOC::CStrokeParams const& params) : DOC::CStrokeParams(params) {}
    CStrokeParams(CStrokeParams const&) = default;
    CStrokeParams& operator=(CStrokeParams const&) = default;

    // Colour, opacity and border (width and dashes) of the annotation.
    bool SetAnnotationStroke(PDF::CMarkupAnnotation* pAnnotation);
};

// Whether the paint can colour an annotation (null: true).
bool IsValidForAnnotation(DOC::CPaint* pPaint);
// Whether the stroke can outline an annotation (null: true).
bool IsValidForAnnotation(DOC::CStrokeParams* pStroke);

} // namespace TBX
} // namespace PDF
