// FDF and XFDF files: annotations that belong to a PDF document but are kept apart from
// it.
//
// FDF::CFile::OpenFdf opens a stream as an FDF file (it begins with "%FDF-") or as an
// XFDF file (it begins with "<?xml"), and the file lists, page by page, its annotations
// as objects of a target document: FDF annotations are copied as they stand, XFDF
// elements become typed annotations through the visitor FDF::CCopier. FDF::CMerger
// copies a PDF document with the annotations of a list of such files added to its pages
// or replacing those of the same unique name; FDF::CDocumentCopier copies pages the same
// way without importing, keeping a selection of their annotations. The writing side of
// FDF::CFdfFile moves the annotations of a document's pages into a new FDF file, each
// copied by FDF::CAnnotCopier without its page link and (but for stamps) appearance.
//
// Everything is logged on "rudadu"; failures to open are reported to the error context
// the file was opened with.
#pragma once

#include <rudadu/copy/pdfcopy.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace RUV {
class IErrorContext;
}

namespace XML {
class CDocument;
class CElement;
class CUri;
} // namespace XML

namespace PDF {
class CAnnotation;
class CBTree;
class CCircleAnnotation;
class CEmbeddedFile;
class CFileAttachmentAnnotation;
class CFileSpec;
class CFreeTextAnnotation;
class CInkAnnotation;
class CLineAnnotation;
class CMarkupAnnotation;
class CPolybaseAnnotation;
class CPolyLineAnnotation;
class CSquareAnnotation;
class CStampAnnotation;
class CTextAnnotation;
class CTextMarkupAnnotation;
} // namespace PDF

namespace FDF {

using TByteStream = RUV::IBasicStream<unsigned char>;
// Page number (from 1) to the indices (from 0) of the page's annotations.
using TAnnotSelection = RUV::CValueKeyPtrMap<int, RUV::CBasicArray<int>*>;
// Output object number to where the annotation came from: 0 the input document, i + 2
// the i-th file of the merger's list.
using TOriginMap = RUV::CValueKeyPtrMap<int, long>;
// Annotations an XFDF file made for a target document, in the order made.
using TMadeAnnotations = std::vector<RUV::CObjectPtr<PDF::CAnnotation>>;

class CAnnotation;
class CAnnotCopier;
class CFdfAnnotation;
class CFdfFile;
class CXfdfAnnotation;
class CXfdfFile;

// ---------------------------------------------------------------------------------------
// Annotations found in a file, and the visitor that turns them into annotations of a
// target document.

class IVisitor {
public:
    // The annotation object the visit made in the target document, or empty.
    virtual PDF::CObjectPtr Visit(CFdfAnnotation& annotation) = 0;
    virtual PDF::CObjectPtr Visit(CXfdfAnnotation& annotation) = 0;

protected:
    ~IVisitor() = default;
};

class CAnnotation : public RUV::CObject {
public:
    ~CAnnotation() override;

    // The page (from 1) the annotation belongs to.
    virtual int GetPage() = 0;
    // The visitor's overload for this class, called with this annotation.
    virtual PDF::CObjectPtr Accept(IVisitor& visitor) = 0;
};

// An annotation dictionary inside an FDF file.
class CFdfAnnotation : public CAnnotation {
public:
    explicit CFdfAnnotation(PDF::CObjectPtr const& pAnnot);
    ~CFdfAnnotation() override;

    // Page + 1; 1 without an annotation or without Page.
    int GetPage() override;
    PDF::CObjectPtr Accept(IVisitor& visitor) override;

    PDF::CObjectPtr const& GetObject() const noexcept { return m_pAnnot; }

private:
    PDF::CObjectPtr m_pAnnot;
};

// An annotation element of an XFDF file.
class CXfdfAnnotation : public CAnnotation {
public:
    explicit CXfdfAnnotation(XML::CElement* pElement);
    ~CXfdfAnnotation() override;

    // The attribute "page" + 1; -1 (logged) when it is missing or no integer.
    int GetPage() override;
    PDF::CObjectPtr Accept(IVisitor& visitor) override;

    XML::CElement* GetElement() const noexcept { return m_pElement.get(); }

private:
    RUV::CObjectPtr<XML::CElement> m_pElement;
};

// ---------------------------------------------------------------------------------------
// Files.

class CFile : public RUV::CObject {
public:
    ~CFile() override;
    CFile(CFile const&) = delete;
    CFile& operator=(CFile const&) = delete;

    // The stream opened as an FDF file ("%FDF-") or an XFDF file ("<?xml"), reporting to
    // the context; empty for anything else or when it does not open.
    static RUV::CObjectPtr<CFile> OpenFdf(RUV::CObjectPtr<TByteStream> const& pStream,
                                          RUV::IErrorContext* pErrorContext, bool bUpdate);

    // Appends one object of the target document for every annotation of the file on
    // the page (from 1), in file order. Problems are logged and the annotation skipped.
    // With pMade, the annotations an XFDF file makes stay alive there, registered with
    // the target, so that the caller works on them instead of reading each back.
    virtual void CopyAnnotsForPage(int nPage, PDF::CDocument* pTarget, RUV::CObjectArray<PDF::CObject*>& out,
                                   TMadeAnnotations* pMade = nullptr) = 0;
    // Reads the file from the stream; called once, by OpenFdf.
    virtual bool OnOpen(TByteStream* pStream, bool bUpdate) = 0;
    // Starts a new file on the output stream (only FDF files are written).
    virtual bool Create(TByteStream* pOutput) = 0;
    virtual bool Close() = 0;
    // The file spec (`FileSpec` dictionary or string) of the PDF the data belongs to; false when there is none.
    virtual bool GetFileSpec(PDF::CFileSpec* pFileSpec) = 0;
    // The name of the stream the file was read from, or null.
    virtual char const* GetFdfFileName() const = 0;
    // The name set, else the stream's.
    virtual char const* GetFileName() const = 0;
    virtual void SetFileName(char const* szName) = 0;

protected:
    explicit CFile(RUV::IErrorContext* pErrorContext) noexcept : m_pErrorContext(pErrorContext) {}

    RUV::IErrorContext* m_pErrorContext;
};

class CFdfFile : public CFile, public PDF::CFile {
public:
    explicit CFdfFile(RUV::IErrorContext* pErrorContext);
    ~CFdfFile() override;

    using PDF::CFile::Create;

    void CopyAnnotsForPage(int nPage, PDF::CDocument* pTarget, RUV::CObjectArray<PDF::CObject*>& out,
                           TMadeAnnotations* pMade = nullptr) override;
    bool OnOpen(TByteStream* pStream, bool bUpdate) override;
    // The stream becomes input and output; the header "%FDF-1.2" and its binary comment
    // are written. Reports 0x80410102 when the stream cannot be used.
    bool Create(TByteStream* pOutput) override;
    // Writes the trailer first when objects were stored into the file, then releases
    // everything; false without an input stream.
    bool Close() override;
    // From F of the FDF dictionary (a string or a file spec dictionary).
    bool GetFileSpec(PDF::CFileSpec* pFileSpec) override;
    char const* GetFdfFileName() const override;
    char const* GetFileName() const override;
    void SetFileName(char const* szName) override;

    // The file has an input stream and the stream reports itself valid.
    bool IsOpen() const;
    // The annotations of the page (from 1) that CopyAnnotsForPage visits, in file order.
    void ListAnnotsForPage(int nPage, RUV::CObjectArray<CAnnotation*>& out);
    // Root -> FDF, or empty.
    PDF::CObjectPtr GetFdfDictionary();

    // --- Separating the annotations of a document into this file --------------------
    // False without a document, its file, or an open file here. With bRemove the
    // separated annotations leave the source pages.
    bool StartSeparateAnnotations(PDF::CDocument* pSource, bool bRemove);
    // The page object (null: page nPage of the source's page tree) and the page number
    // (from 1); only the listed indices when a list is given. False when not started.
    bool SeparateAnnotationsFromPage(PDF::CObjectPtr const& pPage, int nPage, RUV::CBasicArray<int> const* pIndices);
    // Writes the FDF dictionary (Annots, F, ID) and the catalog; Close writes the trailer.
    bool EndSeparateAnnotations();
    // Start (without removing), every page with its list from the map (all annotations
    // without one), end. The file argument is not used.
    bool SeparateAnnotations(PDF::CFile* pUnused, PDF::CDocument* pSource, TAnnotSelection const* pSelection);

private:
    void DeleteSeparationState() noexcept;
    void ForgetPageIndex() noexcept;

    PDF::CDocument* m_pSepDocument = nullptr;
    PDF::CObjectPtr m_pSepAnnots;
    CAnnotCopier* m_pSepCopier = nullptr;
    PDF::CBTree* m_pSepPageTree = nullptr;
    // The positions in Annots of each page's annotations, made on the first listing of
    // that array (a merge lists every page: a scan per page would cost pages times
    // annotations).
    std::unordered_map<int, std::vector<int>> m_pageIndex;
    PDF::CObject* m_pIndexedAnnots = nullptr;
    int m_nIndexedCount = -1;
    bool m_bSepRemove = false;
    bool m_bMarkedOpen = false;
    // Made by Create: Close writes the trailer.
    bool m_bCreated = false;
};

class CXfdfFile : public CFile {
public:
    explicit CXfdfFile(RUV::IErrorContext* pErrorContext);
    ~CXfdfFile() override;

    void CopyAnnotsForPage(int nPage, PDF::CDocument* pTarget, RUV::CObjectArray<PDF::CObject*>& out,
                           TMadeAnnotations* pMade = nullptr) override;
    // The update flag is not used.
    bool OnOpen(TByteStream* pStream, bool bUpdate) override;
    // XFDF files are not written: false.
    bool Create(TByteStream* pOutput) override;
    // Writes nothing; true.
    bool Close() override;
    // From "href" of the first "f" element.
    bool GetFileSpec(PDF::CFileSpec* pFileSpec) override;
    char const* GetFdfFileName() const override;
    char const* GetFileName() const override;
    void SetFileName(char const* szName) override;

    XML::CDocument* GetXmlDocument() const noexcept { return m_pDocument.get(); }
    // The XFDF namespace, interned when the file was opened (null before).
    XML::CUri* GetNamespace() const noexcept { return m_pNamespace; }
    // The first child element of the document element with that local name in the
    // XFDF namespace, or null.
    XML::CElement* FindTopElement(char const* szLocalName) const;
    // The annotation elements of the page (from 1) that CopyAnnotsForPage visits.
    void ListAnnotsForPage(int nPage, RUV::CObjectArray<CAnnotation*>& out);

private:
    RUV::CObjectPtr<XML::CDocument> m_pDocument;
    RUV::CObjectPtr<TByteStream> m_pStream;
    RUV::CBasicString<char> m_fileName;
    XML::CUri* m_pNamespace = nullptr;
    // The annotation elements of each page, made on the first listing after the open.
    std::unordered_map<int, std::vector<XML::CElement*>> m_pageIndex;
    bool m_bIndexed = false;
};

// ---------------------------------------------------------------------------------------
// The visitor: FDF annotations copied as they stand into the target document's file,
// XFDF elements made into typed annotations of the target document.

class CCopier : public IVisitor {
public:
    // For XFDF files: nothing is copied from a file.
    explicit CCopier(PDF::CDocument* pTarget);
    // For FDF files: objects are copied from the FDF file into the target's file.
    CCopier(PDF::CDocument* pTarget, RUV::CObjectPtr<CFdfFile> const& pFdfFile);
    virtual ~CCopier();
    CCopier(CCopier const&) = delete;
    CCopier& operator=(CCopier const&) = delete;

    PDF::CObjectPtr Visit(CFdfAnnotation& annotation) override;
    PDF::CObjectPtr Visit(CXfdfAnnotation& annotation) override;

    PDF::CDocument* GetTarget() const noexcept { return m_pTarget; }
    // Every annotation made from now on is also kept in the list (null: none kept).
    void KeepMade(TMadeAnnotations* pMade) noexcept { m_pMade = pMade; }

    // Attribute readers. The text form is true when the element has the attribute (also
    // with an empty value). The typed forms (XML Schema decimal, integer, boolean) are
    // false without a log when it is absent, and log "Attribute '"name"' has wrong
    // format." when it does not parse.
    static bool GetAttributeText(XML::CElement* pElement, char const* szName, RUV::CBasicString<unsigned short>& text);
    static bool GetAttributeDouble(XML::CElement* pElement, char const* szName, double& dValue);
    static bool GetAttributeInt(XML::CElement* pElement, char const* szName, int& nValue);
    static bool GetAttributeBool(XML::CElement* pElement, char const* szName, bool& bValue);
    // Whether the stamp name ends in one of the 18 standard stamp names.
    static bool IsStandardStampName(char const* szName);
    // The second and last store of a made annotation, which is kept when asked; its
    // dictionary, or empty.
    PDF::CObjectPtr Finish(PDF::CAnnotation* pAnnot);

protected:
    // One per element name; the stored annotation dictionary, or empty when the element
    // makes none.
    PDF::CObjectPtr CreateTextAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreateHighlightAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreateUnderlineAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreateStrikeOutAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreateSquigglyAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreateLineAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreateCircleAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreateSquareAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreatePolygonAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreatePolylineAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreateStampAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreateInkAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreateFreeTextAnnotation(XML::CElement* pElement);
    PDF::CObjectPtr CreateFileAttachmentAnnotation(XML::CElement* pElement);

    // One per property group; false when the property could not be copied.
    static bool CopyColor(PDF::CAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyInteriorColor(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyInteriorColor(PDF::CPolybaseAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyCircleInteriorColor(PDF::CCircleAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopySquareInteriorColor(PDF::CSquareAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyRect(PDF::CAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyCircleRectDist(PDF::CCircleAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopySquareRectDist(PDF::CSquareAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyDate(PDF::CAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyCreationDate(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyName(PDF::CAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyTextLabel(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopySubject(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyOpacity(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyFlags(PDF::CAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyIconName(PDF::CTextAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyIconName(PDF::CStampAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyIconName(PDF::CFileAttachmentAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyRotate(PDF::CStampAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyRotate(PDF::CFreeTextAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyQuadding(PDF::CFreeTextAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyCoords(PDF::CTextMarkupAnnotation* pAnnot, XML::CElement* pElement);
    // The text markups' shared order: contents, pop-up, the markup attributes, coords.
    bool CopyTextMarkupAttributes(PDF::CTextMarkupAnnotation* pAnnot, XML::CElement* pElement);
    bool CopyBorderStyle(PDF::CAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyLineEnding(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyPolyLineEnding(PDF::CPolyLineAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyLine(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyLeader(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyLineIntent(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyIntent(PDF::CPolybaseAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyFreeTextIntent(PDF::CFreeTextAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyCaption(PDF::CLineAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyState(PDF::CTextAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyIrt(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyContents(PDF::CAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyRichText(PDF::CFreeTextAnnotation* pAnnot, XML::CElement* pElement);
    bool CopyPopup(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyVertices(PDF::CPolybaseAnnotation* pAnnot, XML::CElement* pElement);
    static bool CopyInkList(PDF::CInkAnnotation* pAnnot, XML::CElement* pElement);
    bool CopyEmbeddedFile(PDF::CFileAttachmentAnnotation* pAnnot, XML::CElement* pElement);
    // Fills the file's stream from the "data" child; the decoded size is bounded by the
    // target document's GetMaxEmbeddedDocumentSize.
    bool CopyData(PDF::CEmbeddedFile* pFile, XML::CElement* pElement);

private:
    // The attributes every markup element copies after its children: color, date,
    // flags, name, rect, title, creationdate, opacity, subject. False when rect fails.
    bool CopyMarkupAttributes(PDF::CMarkupAnnotation* pAnnot, XML::CElement* pElement);

    PDF::CDocument* m_pTarget;
    TMadeAnnotations* m_pMade = nullptr;
    RUV::CObjectPtr<CFdfFile> m_pFdfFile;
    PDF::CObjectCopier m_copier;
};

// ---------------------------------------------------------------------------------------
// Separation: one annotation with its pop-up, parent and in-reply-to annotations, without
// their page links and (but for stamps) appearances.

class CAnnotCopier : private PDF::CObjectCopier {
public:
    CAnnotCopier(PDF::CFile* pInput, PDF::CFile* pOutput, PDF::TObjStmCategory category = PDF::eObjStmCategoryNone);
    ~CAnnotCopier() override;

    // The copy of the annotation in the output file.
    PDF::CObjectPtr CopyAnnot(PDF::CObjectPtr const& pAnnot);
    // The copy of any object by the plain rules.
    PDF::CObjectPtr Traverse(PDF::CObjectPtr const& pObject);

    using PDF::CObjectCopier::GetStore;
    using PDF::CObjectCopier::SetStore;

protected:
    PDF::CObjectPtr OnDictionaryElement(char const* szKey, PDF::CObjectPtr const& pValue) override;
    // An annotation reached too deep for the stack is filled here, still as an annotation.
    void OnDeferred(PDF::CObjectPtr const& pSource, PDF::CObjectPtr const& pOutput) override;

private:
    // P, Page and (but for stamps) AP leave the copied annotation dictionary.
    static void StripPageLinks(PDF::CObjectPtr const& pCopy, bool bStamp);

    bool m_bAnnotLevel = false;
    bool m_bStamp = false;
    // The object numbers of the sources copied as annotations.
    std::unordered_set<int> m_annotSources;
};

// ---------------------------------------------------------------------------------------
// Copies of a document with imported annotations.

class CMerger : public PDF::CDocumentCopierT<PDF::CObjectCopier> {
public:
    // Input and output are the merger's own documents reporting to the context; each
    // file is held with one reference, in the order their annotations go in.
    CMerger(RUV::IErrorContext* pErrorContext, RUV::CObjectArray<CFile*> const& files);
    // The caller's documents (not owned).
    CMerger(PDF::CDocument* pInput, PDF::CDocument* pOutput, RUV::CObjectArray<CFile*> const& files);
    // Closes every file of the list.
    ~CMerger() override;

    PDF::CFile* GetInputFile() const noexcept { return CDocumentCopierT::GetInputFile(); }
    // The copy written into the stream (no encryption); the origin map (not owned, may
    // be null) records where each annotation of the output came from.
    bool SaveAs(PDF::CByteStreamPtr const& pStream, TOriginMap* pOrigins);
    // The input page with the imports of every file.
    bool OnCopyPage(int nPage) override;

    int GetFileCount() const noexcept { return m_files.size(); }

private:
    RUV::CObjectArray<CFile*> m_files;
    TOriginMap* m_pOrigins = nullptr;
};

class CDocumentCopier : public PDF::CDocumentCopierT<PDF::CObjectCopier> {
public:
    CDocumentCopier(PDF::CDocument* pInput, PDF::CDocument* pOutput);
    ~CDocumentCopier() override;

    // Per page, the indices of the annotations to keep (not owned; null keeps all).
    void SetSelection(TAnnotSelection const* pSelection) noexcept { m_pSelection = pSelection; }
    TAnnotSelection const* GetSelection() const noexcept { return m_pSelection; }

    // The input page with its (selected) annotations copied into a new array.
    bool OnCopyPage(int nPage) override;

private:
    TAnnotSelection const* m_pSelection = nullptr;
};

} // namespace FDF
