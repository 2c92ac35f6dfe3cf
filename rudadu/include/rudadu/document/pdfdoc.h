// The PDF document: the typed layer over one PDF file on which every feature works.
//
// A document opens an existing file (from a stream, with a password, optionally for an
// incremental update, or over a file the caller has opened), or creates a new one on an
// output stream, optionally encrypted. It keeps the catalog, the page tree, the metadata
// object, the compliance (the PDF version it is written as and its PDF/A claim) and the
// per-document caches that the other layers fill (fonts, colour spaces, appearances,
// semantic objects). Ending it brings the catalog, the Info dictionary, the XMP
// metadata, the extensions, the form fields and the page tree up to date before the file
// is written; closing tells the listeners, writes what is pending, empties the caches
// and closes the file.
//
// Problems of the document model are logged at level error on "rudadu" and the
// operation goes on with what could be read; problems of the file, its parser and its
// security handler are reported to the file, which is an error context. A document and
// its file are used by one thread at a time.
#pragma once

#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/document/pdfextensions.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdfnametree.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvevent.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DOC {
class CCMS;
}

namespace PDF {

class CBTree;
class CDPartRoot;
class CDestination;
class CEmbeddedFile;
class CFormFieldRoot;
class CColor;
class CColorSpace;
class CDeviceGrayColorSpace;
class CDocument;
class CFont;
class CHighlightAnnotation;
class CMetadata;
class COCG;
class COptionalContentMembership;
class COutline;
class CPage_new;
class CRect;
class CXMPEnvironment;

// A set of electronic-invoice kinds, one bit per standard and profile (pdfinvoice.h).
using TInvoice = uint32_t;

// The kind of structure tree a document builds (the structure layer gives the values).
enum StructElemTreeType : int {
    eStructElemTreeNone = 0,
};

// Told when a document closes, before anything is released. The hook does nothing by
// default.
class CDocumentEventListener : public RUV::CEventListener<CDocumentEventListener> {
public:
    ~CDocumentEventListener() override = default;

    virtual void CDocumentEvent_OnClose(CDocument* pDocument);
};

class CDocument : public RUV::CEventCaller<CDocumentEventListener> {
public:
    // Object kinds with an object-stream category of their own (m_aObjStmCategory).
    enum TObjectKind : int {
        eKindPageTree = 2,    // page-tree nodes and the Info dictionary
        eKindAcroForm = 4,
        eKindPage = 5,
        eKindResource = 6,    // fonts, colour spaces, output intents, appearances
        eKindStructure = 7,
        eKindEmbeddedFile = 8,
    };
    static constexpr int c_nObjectKinds = 10;
    // One slot per colour-space kind of the graphics model.
    static constexpr int c_nColorSpaceKinds = 13;
    // The colour kind of the PDF/A output intent.
    enum TOutputIntentKind : int {
        eOutputIntentGray = 0,
        eOutputIntentRGB = 2,
        eOutputIntentCMYK = 4,
        eOutputIntentNone = 11,
    };

    // A closed document with a file of its own reporting to the context.
    explicit CDocument(RUV::IErrorContext* pErrorContext);
    // A document over a file the caller has opened and keeps owning; opened at once.
    explicit CDocument(CFile* pFile);
    virtual ~CDocument();
    CDocument(CDocument const&) = delete;
    CDocument& operator=(CDocument const&) = delete;

    // Opening. With bUpdate the file is opened for an incremental update: the next
    // revision is appended to the stream itself.
    bool Open(TByteStream* pStream, CTextString const& password, bool bUpdate);
    // FDF or XFDF streams are merged into the PDF they name first.
    bool Open(TByteStream* pStream, RUV::CObjectArray<TByteStream*> const& fdf, CTextString const& password,
              bool bUpdate);
    bool DoOpen(TByteStream* pStream, RUV::CObjectArray<TByteStream*> const& fdf, CTextString const& password,
                bool bUpdate);
    // Opens the document over a stream holding the first nEnd bytes of an unencrypted
    // source file, to be written as one new file whose unchanged objects keep their bytes
    // (CFile::OpenCopy); as an update otherwise.
    bool OpenCopy(TByteStream* pStream, CFile& source, long long nEnd);

    // Starts a new document on the output stream, encrypted when a password is given or
    // the permissions are not -1 or -2 (which stand for none given). The key length and
    // the crypt filter methods go to the standard security handler; the identifier (16
    // random bytes when empty) and the choice of cross-reference streams to the file.
    bool Create(CByteStreamPtr const& pOutput, CTextString const& userPassword, CTextString const& ownerPassword,
                int nPermissions, int nKeyLength, char const* szStringMethod, char const* szStreamMethod,
                CString const& id, bool bCompressed);
    // The same, encrypted by the given handler (taken over), such as a copy of an opened
    // file's handler that keeps that file's encryption. A PDF/A document is not encrypted:
    // refused as by the other form.
    bool Create(CByteStreamPtr const& pOutput, std::unique_ptr<CSecurityHandler> pHandler, CString const& id,
                bool bCompressed);
    // The locked catalog and page-tree root of a new document; true.
    bool BeginDocument();
    // Brings the file's objects up to date before writing; true.
    bool EndDocument();
    // Ends the document and writes a revision when it is modified. A document whose
    // write failed stays modified, so that a later flush tries again.
    virtual bool Flush();
    virtual bool Close();
    // Closes a document being made without writing anything more to its output: a
    // making that failed leaves the stream with what was written before (no pages, cross-
    // reference section or trailer are added). A file of the caller's is left alone.
    bool Abandon();
    bool IsOpen() const { return RUV::IsObjectAddress(m_catalog.get()); }
    bool IsEncrypted() const;
    bool IsModified() const noexcept { return m_bModified; }
    void SetModified(bool bModified = true) noexcept { m_bModified = bModified; }

    // The merged file of a PDF and FDF or XFDF files, or empty (the reason reported to
    // the document's file). Defined with the FDF code (fdf/pdfdoc_merge.cpp).
    virtual CByteStreamPtr GetMergedPdf(TByteStream* pStream, RUV::CObjectArray<TByteStream*> const& fdf,
                                        CTextString const& password);
    // The merged file of one FDF or XFDF file and the PDF it names (opened with the
    // password), or empty (reported to the document's error context). A relative name
    // is also looked for beside the FDF file.
    CByteStreamPtr GetMergedPdf(TByteStream* pStream, CTextString const& password);
    // Whether an FDF or XFDF file opened in place of a PDF may have its source fetched
    // over HTTP or HTTPS. Off by default: opening an untrusted file must not make the
    // library reach the network on its own.
    void SetAllowRemoteMergeSource(bool bAllow) noexcept { m_bAllowRemoteMergeSource = bAllow; }
    bool GetAllowRemoteMergeSource() const noexcept { return m_bAllowRemoteMergeSource; }

    // Settings and parts.
    void SetObjStmMapping(bool bUseObjectStreams);
    TObjStmCategory GetObjStmCategory(int nKind) const noexcept
    {
        return nKind >= 0 && nKind < c_nObjectKinds ? m_aObjStmCategory[nKind] : eObjStmCategoryNone;
    }
    void SetUpdateMetadata(bool bUpdate) noexcept { m_bUpdateMetadata = bUpdate; }
    bool GetUpdateMetadata() const noexcept { return m_bUpdateMetadata; }
    void SetStructureTreeType(StructElemTreeType type) noexcept { m_eStructureTreeType = type; }
    StructElemTreeType GetStructureTreeType() const noexcept { return m_eStructureTreeType; }
    void SetOpenCollectionDocument(bool bOpen) noexcept { m_bOpenCollectionDocument = bOpen; }
    bool IsDummyCollectionCover() const noexcept { return m_bDummyCollectionCover; }
    // The most bytes a portfolio's initial document or a wrapper's payload may decode to
    // when it is opened as the document's file; larger ones are not opened.
    static constexpr long long c_nDefaultMaxEmbeddedDocumentSize = 1LL << 30;
    void SetMaxEmbeddedDocumentSize(long long nBytes) noexcept { m_nMaxEmbeddedDocumentSize = nBytes; }
    long long GetMaxEmbeddedDocumentSize() const noexcept { return m_nMaxEmbeddedDocumentSize; }

    // Embedded files (pdfdocembedded.cpp). The list holds the file specs of the
    // "EmbeddedFiles" name tree and of annotations with an embedded file, built on first
    // use, in portfolio order ("Collection" "Sort" and "Schema"), each once.
    int GetEmbeddedFilesCount();
    // The file spec at the index of the list, or empty.
    CObjectPtr GetEmbeddedFileNo(int nIndex);
    // Appends the values of the name-tree node and its descendants to the list.
    void EnumerateEmbeddedFiles(CObjectPtr const& pNode);
    // Puts the list into portfolio order and drops adjacent duplicates.
    void SortEmbeddedFiles();
    // The file spec under a name-tree key (the files added since the open or
    // create when there are any, else the file's tree), or empty.
    CObjectPtr GetEmbeddedFile(CString const& key) const;
    // The same for a string object's value; empty for any other object.
    CObjectPtr GetEmbeddedFile(CObjectPtr const& pKey) const;
    // Enters the file spec under the key, made unique in place (" (n)"); with
    // bList it joins the list too.
    bool AddEmbeddedFile(CTextString& key, PDF::CObject* pFileSpec, bool bList);
    // Stores the file, lists it in the /AF of its associate (the catalog, or a page; a
    // PDF/A-3 document associates every file, a document below PDF 2.0 none) and enters
    // it under its file name, prefixed by "<folder>" when the folder is not 0. The file
    // keeps the key it was entered under as its identifier. A failure after the file was
    // stored takes it out of /AF again.
    bool AddEmbeddedFile(RUV::CObjectPtr<CEmbeddedFile> const& pFile, int nFolder);
    // Whether the catalog has a "Collection" entry.
    bool IsCollection() const;
    // Whether the file spec is the portfolio's initial document ("Collection"
    // "D"); without a portfolio, whether it is empty.
    bool IsInitialDocument(CObjectPtr const& pFileSpec) const;

    // Electronic invoices (pdfinvoice.h): checks the invoice XML of the file against the
    // kinds the caller accepts (a TInvoice set), attaches it as the document's
    // associated file and describes it in the XMP metadata. PDF/A-3 documents only. The
    // outcome is left in the thread's last error.
    bool SetInvoiceXml(TInvoice eInvoice, RUV::CObjectPtr<CEmbeddedFile> const& pFile, char const* szAFRelationship);

    CFile* GetFile() const noexcept { return m_pFile; }
    // The file the document was opened from when Open took a portfolio's initial document
    // or a wrapper's payload in place of the file's own cover document; null otherwise.
    CFile* GetOuterFile() const noexcept { return m_pWrapperFile; }
    CObjectPtr const& GetCatalog() const noexcept { return m_catalog; }
    RUV::IErrorContext* GetErrorContext() const noexcept { return m_pErrorContext; }
    CBTree* GetPageTree() const noexcept { return m_pPageTree; }

    // Pages. Each page handed out here or created has one page object (its number and
    // annotations), kept in the document's list and found by the dictionary's number.
    int GetPageCount();
    // The node at which a walk of the page tree met a cycle (and cut it), 0 while none
    // was met; a page the count promises but the cut tree lacks is missing for this.
    int GetPageTreeCycle() const;
    // The text that names the cycle, "the page tree has a cycle at object N", or empty.
    std::string DescribePageTreeCycle() const;
    // Page n (from 1); an empty page for any other number.
    CPage GetPage(int nPage);
    // The number of a page of this document, 0 for any other.
    int GetPage(CPage const& page);
    // The page object of a page dictionary of this document (made when missing), or null.
    CPage_new* GetPageNew(CObjectPtr const& pPage);
    // A new page dictionary, not yet in the page tree.
    CPage CreatePage();
    // A new page of the output file standing for a page of another document.
    CPage CreatePage(CPage const& source);
    // Appends the page.
    bool AddPage(CPage const& page);
    // Inserts the page so that it becomes page nIndex (count + 1 appends).
    bool InsertPage(CPage const& page, int nIndex);
    // Moves page nFrom so that it becomes page nTo; the page objects' numbers follow.
    bool MovePage(int nFrom, int nTo);
    // Removes page n (1 to the count) from the tree; later page objects move down.
    bool DeletePage(int nPage);
    // Drops the document's reference to a page object (the page unloads).
    void ReleasePageObject(CPage_new* pPage);
    // The document-wide counter behind new resource names.
    int GetNextResourceNumber() const noexcept { return m_nNextResourceNumber; }
    void SetNextResourceNumber(int n) noexcept { m_nNextResourceNumber = n; }
    CObjectPtr const& GetColorants() const noexcept { return m_pColorants; }
    // Replaces the colorant dictionary (name to Separation array).
    void SetColorants(CObjectPtr const& pColorants) { m_pColorants = pColorants; }
    // The colour spaces made for the document so far, in the order they were made.
    std::vector<CColorSpace*> GetColorSpaces() const;

    // The metadata object, made on first use over the Info dictionary and the catalog's
    // Metadata stream.
    CMetadata* GetMetadata();
    bool SetMetadata(CMetadata* pMetadata);
    bool DeleteMetadata();
    // The XMP environment, made on first use with a new URI pool, reporting to the file.
    CXMPEnvironment* GetXMPEnvironment();

    // The interactive form (defined with the forms, in pdfdoc_formfields.cpp). The form
    // field root, loaded on first use and kept until the document closes (not counted);
    // with bCreate a document without "AcroForm" gains one with empty "Fields". Null
    // without a catalog, without a form (and no bCreate), or when the form does not load
    // (logged; the next call tries again).
    CFormFieldRoot* GetFormFields(bool bCreate = false);
    // Whether the form has at least one field.
    bool HasFormFields();
    // Whether the catalog's "NeedsRendering" is true and "AcroForm" has an "XFA" stream or
    // array.
    bool GetXFANeedsRendering() const;

    // Semantic objects by object number (0 is never stored or found; not counted).
    CSemanticObject* GetSemanticObject(int nObjNumber) const;
    bool SetObjectMapping(int nObjNumber, CSemanticObject* pObject);
    bool RemoveObjectMapping(int nObjNumber);

    // Compliance: the PDF version the document is written as and its PDF/A claim,
    // determined once from the XMP's PDF/A identification, else the file's version.
    void DetermineCompliance();
    CCompliance const& GetCompliance();
    TPDFCompliance GetClaimedCompliance();
    bool IsComplianceDetermined() const noexcept { return m_bComplianceDetermined; }
    // The setters mark the compliance determined and write the file with its version.
    void SetCompliance(TPDFCompliance compliance);
    void SetCompliance(CCompliance const& compliance);
    void MergeCompliance(TPDFCompliance compliance);
    void SetMinimalVersion(int nMajor, int nMinor);

    // Developer extensions: raises the prefix's entry in the catalog's "Extensions" to at
    // least the version and level (never lowering it), and the document's version with
    // it.
    void SetMinimalExtensionLevel(char const* szPrefix, RUV::CMajorMinorVersion const& version, int nLevel);
    CStandardExtensions* GetStandardExtension() noexcept { return &m_standardExtensions; }

    // Logical structure: the catalog's "StructTreeRoot" (empty without one), created
    // empty with its parent tree on request; the structure parent stored under exactly
    // the key in the parent tree; the "Marked" flag of the catalog's "MarkInfo".
    CObjectPtr GetStructTreeRoot() const;
    CObjectPtr CreateStructTreeRoot();
    CObjectPtr GetStructParent(int nKey) const;
    void SetMarked(bool bMarked);
    bool IsMarked() const;
    COutputNameTree& GetEmbeddedFilesTree() noexcept { return m_embeddedFilesTree; }

    // Destinations (pdfdestination.h): an explicit array, a dictionary with "D", a name
    // (from "Dests") or a string (from the "Names" tree) resolved to its array; a name
    // or string not found where its kind belongs is looked for in the other place. Empty
    // when nothing resolves.
    CDestination GetDestination(CObjectPtr const& pDestination) const;
    CDestination GetDestination(char const* szName) const;
    // The outline root (pdfoutline.h), loaded from the catalog's "Outlines" on first use
    // and kept; never null. The document does not link a new root into the catalog.
    COutline* GetOutlines();
    // The document-part hierarchy (pdfdpart.h), or null (logged) without one.
    CDPartRoot* GetDPartRoot();

    // Optional content (pdfoptionalcontent.h): the list made at open, the usage events
    // that change the groups' states, and the visibility of a group or membership
    // dictionary, within the membership of an enclosing block when one is given.
    enum EOcgUaEvent : int {
        eOcgUaView = 0,
        eOcgUaPrint = 1,
    };
    int GetOCGCount() const noexcept { return m_aOCGs.size(); }
    COCG* GetOCG(int nIndex) const noexcept { return m_aOCGs[nIndex]; }
    void ApplyOcgUaEvent(EOcgUaEvent event);
    COptionalContentMembership RetrieveOcmBlock(CObjectPtr const& pMembership,
                                                COptionalContentMembership const* pEnclosing = nullptr) const;
    bool DetermineOcVisibility(CObjectPtr const& pMembership) const;
    // Output intents and colour management.
    // Makes a Flate-encoded profile stream of the ICC profile (RGB, CMYK or gray, of
    // class 'mntr' or 'prtr', of a version the PDF/A part allows) and a GTS_PDFA1
    // output-intent dictionary naming it, which replaces an existing GTS_PDFA1 intent;
    // the profile stream, or empty when nothing was registered (nothing is then added).
    CObjectPtr SetOutputIntent(TByteStream* pProfile);
    CObjectPtr SetOutputIntent(char const* szPath);
    // Registers an existing intent dictionary of a profile of that ICC version and
    // colour space (a DOC::CCMS::TColorSpace); false when the version is beyond the
    // PDF/A part's or the colour space is not gray, RGB or CMYK.
    bool DoSetOutputIntent(CObjectPtr const& pIntent, uint32_t nICCVersion, int iColorSpace);
    // The colour kind of the catalog's first GTS_PDFA1 intent.
    void DetermineOutputIntent();
    bool IsOutputIntentDetermined() const noexcept { return m_bOutputIntentDetermined; }
    int GetOutputIntentKind() const noexcept { return m_eOutputIntentKind; }
    // The document's colour-management module, made on first use with the library's
    // engine and black-point compensation on. With bDetach the caller owns it and the
    // document makes a new one when asked again.
    DOC::CCMS* GetCMS(bool bDetach);
    // The document takes the module (null allowed). A module replaced while colour
    // spaces made with it may live on is kept until the document is destroyed.
    void SetCMS(DOC::CCMS* pCMS);
    // A module of the named engine with the current black-point-compensation setting.
    void SetCMSEngine(char const* szEngine);
    // The document's single instance of a DOC::CColorSpace::TType kind: DeviceGray,
    // DeviceRGB, DeviceCMYK, a default Lab and a bare Pattern space; null for the others.
    // It lives until the document closes.
    CColorSpace* CreateColorSpace(int iType);
    // A DeviceGray space of the document's own, apart from CreateColorSpace's.
    CDeviceGrayColorSpace* GetDefaultDevGrayColorSpace();

    // Standard Type 1 fonts (not embedded), one per name and encoding (names compared
    // without regard to case; null encoding: no Encoding entry). For PDF 2.0 documents
    // the standard fonts' names also get widths and a descriptor from the built-in
    // metrics. The font belongs to the document; null when none could be made.
    CFont* CreateStandardFont(unsigned short const* szName, char const* szEncoding);
    // Helvetica with WinAnsiEncoding, made on first use.
    CFont* GetDefaultFont();
    // An installed font referenced without its program, one per name and encoding (the
    // cache of CreateStandardFont): a simple TrueType or Type 1 font with 224 widths, or,
    // for "Identity-H", a Type 0 font over a CIDFont with widths and a ToUnicode map. A
    // Type 1 program is always simple, over WinAnsiEncoding. The font belongs to the
    // document; null (and nothing cached) when the font is not installed, its program
    // cannot be read or its name does not fit in 255 UTF-16 units.
    CFont* CreateNonEmbeddedFont(unsigned short const* szName, char const* szEncoding);
    // Adds the code-to-Unicode entries of an INI file (a section per font name, entries
    // "code = unit unit ...") to the ToUnicode maps of the document's loaded fonts. False
    // when the file is unreadable or some entry of a matching section was not applied.
    bool UpdateEncodings(RUV::IBasicStream<unsigned char>* pStream);

    // New forms and annotations.
    // The shared appearance cache: forms that many annotations draw alike (note icons,
    // stamps, file attachment icons) under a key of their drawing parameters. Entries are
    // added or replaced, never removed, and live until the document closes.
    RUV::CIObjectMap<char*>& GetAppearanceCache() noexcept { return m_mapAppearances; }
    // An empty form XObject over the box, the canvas of appearance and stamp generators:
    // Type, Subtype, FormType and BBox, and one space as its unfiltered data, so that it
    // is a valid form until drawing code replaces the data. Kept out of object streams.
    // Null when the document has no file. Defined in pdfdoc_form.cpp.
    CObjectPtr CreateForm(CRect const& box);
    // Adds a highlight over the rectangle (in the page's viewing coordinates: relative to
    // the crop box, turned by the page's rotation) of page n (from 1), drawn in the colour
    // with the blend mode Multiply. The new annotation, held by the page, or null (and
    // nothing created) for a number that names no page. Defined with the annotation
    // classes, in pdfannotation_highlight.cpp.
    CHighlightAnnotation* CreateAnnotationHighlight(int nPage, CRect& rect, CColor& color, int nFlags,
                                                    CString const& contents, CString const& label);

    // Balances the page's saves and restores before content is added after it: "q"
    // streams in front for restores without a save, "Q" streams behind for saves left
    // open. The flag tells whether the content changes the graphics state outside every
    // save. False, with nothing changed (and the flag set), when the content could not
    // be read to its end. Defined in pdfcontentsanitize.cpp.
    bool SanitizeContent(CPage& page, bool& bChanged);

    // Page questions answered without rendering (pages counted from 1; false for a
    // number that names no page). HasColor follows the content, hidden optional content
    // included, and stops at the first colour; image verdicts are kept by object number
    // for the document's lifetime. The annotation questions read the page tree and need
    // an open document. Defined in pdfdoccolorcheck.cpp.
    bool HasColor(int nPage);
    bool HasAnnotations(int nPage);
    bool HasPopups(int nPage);

protected:
    // Opens the file over the stream (the file's own Open by default).
    virtual bool OnOpenPdfFile(TByteStream* pStream, bool bUpdate);

    // Steps of opening after the file is open.
    // A portable collection's initial document, or an unencrypted wrapper's payload,
    // becomes the document's file; bClosed tells that the document was closed.
    void OpenCollectionDocument(CTextString const& password, bool& bClosed);
    // The decoded data of an embedded document opened as the document's file.
    void OpenEmbeddedDocument(CObjectPtr const& pStream, CTextString const& password, char const* szFileName,
                              bool bWrapper, bool& bClosed);
    // Close, steps 3 to 7: the resource caches of the font and colour layers.
    void ReleaseResourceCaches();
    // The font-map key of a font name and an encoding name (null: none): the name, "-"
    // and the encoding, zero-terminated.
    static std::vector<unsigned short> FontKey(unsigned short const* szName, char const* szEncoding);
    // The encoding dictionary of an encoding name other than WinAnsiEncoding and
    // MacRomanEncoding (Differences against WinAnsiEncoding), made once per document.
    CObjectPtr GetEncodingDictionary(char const* szEncoding);
    // A colour space made for the document: kept until Close (one reference) and known
    // by its address.
    void KeepColorSpace(CColorSpace* pColorSpace);
    bool IsColorSpaceOf(void const* pColorSpace) const;
    // Close: every colour space forgets the document.
    void DetachColorSpaces();
    void DeleteRetiredCMS();
    // Whether the PDF/A part of the document allows a profile of that ICC version.
    bool AcceptsICCVersion(uint32_t nICCVersion);
    // Close, step 9: semantic objects forget the document.
    void DetachSemanticObjects();
    // Open, step 9: the optional-content list from "OCProperties"; close, step 11.
    void LoadOCGs();
    void DeleteOCGs();
    // Close, step 8: the outline and document-part roots forget the document.
    void DetachRoots();
    void DeletePageTree();
    void TakeCatalog();
    // The compliance setters' tail: the file is written with the compliance's version.
    void ApplyComplianceVersion();

    TObjStmCategory m_aObjStmCategory[c_nObjectKinds];
    RUV::CIObjectArray m_aKeptObjects;
    RUV::CPtrArray<CFont*> m_aFonts;
    RUV::CBasicMap m_mapFontDescriptors;
    RUV::CBasicMap m_mapFontFiles;
    // Font programs read from font files, by digest of the data and use (shared).
    RUV::CBasicMap m_mapFontPrograms;
    RUV::CBasicMap m_mapFontsByHash;
    RUV::CBasicMap m_mapColorSpaces;
    RUV::CIObjectMap<char*> m_mapAppearances;
    CObjectPtr m_pColorants;
    bool m_bModified = false;
    bool m_bAllowRemoteMergeSource = false;
    RUV::CCIPtrMap<unsigned short*, CFont*> m_mapFontsByName;
    RUV::CIObjectMap<char*> m_mapEncodings;
    RUV::CObjectPtr<CMetadata> m_pMetadata;
    bool m_bUpdateMetadata = true;
    CObjectPtr m_catalog;
    CFile* m_pFile = nullptr;
    // The outline root, the document-part root and the form-field root: semantic objects
    // of the outline, document-part and form layers.
    RUV::CObjectPtr<CSemanticObject> m_pOutlines;
    RUV::CObjectPtr<CSemanticObject> m_pDPartRoot;
    int m_nNextResourceNumber = 0;
    RUV::CPtrArray<COCG*> m_aOCGs;
    RUV::CObjectPtr<CSemanticObject> m_pFormFields;
    CFile* m_pOwnFile = nullptr;
    CFile* m_pWrapperFile = nullptr;
    bool m_bOpenCollectionDocument = true;
    CByteStreamPtr m_pPayloadStream;
    CBTree* m_pPageTree = nullptr;
    RUV::CIObjectArray m_aPages;
    RUV::IErrorContext* m_pErrorContext = nullptr;
    bool m_bOutputIntentDetermined = false;
    int m_eOutputIntentKind = 0;
    CFont* m_pDefaultFont = nullptr;
    StructElemTreeType m_eStructureTreeType = eStructElemTreeNone;
    CCompliance m_compliance;
    bool m_bComplianceDetermined = false;
    // The file an OpenCopy under way takes its table from, and where the copy ends.
    CFile* m_pCopySource = nullptr;
    long long m_nCopyEnd = 0;
    CStandardExtensions m_standardExtensions;
    RUV::CObjectPtr<CXMPEnvironment> m_pXMPEnvironment;
    RUV::CBasicMap m_mapSemanticObjects;
    CObjectPtr m_pEmbeddedFiles;
    COutputNameTree m_embeddedFilesTree;
    bool m_bDummyCollectionCover = false;
    // Colour spaces by kind, and the default grey space, of the colour layer.
    RUV::CObjectPtr<RUV::IObject> m_apColorSpaces[c_nColorSpaceKinds];
    // The same spaces as the colour layer's class, so that every colour operator of a
    // content finds its device space without a cast.
    CColorSpace* m_apColorSpaceOf[c_nColorSpaceKinds] = {};
    RUV::CObjectPtr<RUV::IObject> m_pDefaultGray;
    // The default grey space as its class: every colour and painting operator of a
    // converted content asks for it, which a cast made a search of the class hierarchy.
    CDeviceGrayColorSpace* m_pDefaultGrayOf = nullptr;
    DOC::CCMS* m_pCMS = nullptr;
    RUV::CBasicMap m_mapColorCheck;
    // The colour spaces kept in m_aKeptObjects by address: a user-data link of the
    // colour layer is told from those of other layers by it.
    RUV::CBasicMap m_mapColorSpaceObjects;
    // Modules replaced while colour spaces made with them may still be alive.
    RUV::CPtrArray<DOC::CCMS*> m_aRetiredCMS;

    friend class CColorSpace;
    // The colour checker keeps its image verdicts in m_mapColorCheck.
    friend class CColorChecker;
    // The font layer keeps its fonts, descriptors and font files in the caches above.
    friend struct CFontCaches;

private:
    void Construct();
    // Encrypts the new file with the handler (owned by the file from now on).
    void Secure(CSecurityHandler* pHandler);
    // Page tree, colorants and catalog of a new document.
    bool Begin();
    void EnumerateEmbeddedFiles(CObjectPtr const& pNode, int nDepth, void* pVisited);
    // Takes the file spec out of the array again (the last entry that is it).
    static void RemoveFromArray(CObjectPtr const& pArray, PDF::CObject* pObject);
    long long m_nMaxEmbeddedDocumentSize = c_nDefaultMaxEmbeddedDocumentSize;
    // The page object made for a page dictionary of number n.
    CPage_new* MakePageObject(CObjectPtr const& pPage, int nPage);
};

// Reads one number of an encoding-update entry at the position and moves the position
// past it: blanks (units 1 to 32) skipped, "0x" and hexadecimal digits, a quoted
// character ('c'), "-" and decimal digits, or decimal digits; anything else gives 0.
// 32-bit arithmetic that wraps.
int parseInt(unsigned short const*& pPos);

// Deletes the fonts, descriptors and font files of the document when it closes; the font
// layer, which makes them, defines it.
void DeleteDocumentFonts(CDocument* pDocument);

// The pieces of a non-embedded Type 0 font, on their own for their tests.
namespace NonEmbeddedFont {
// DW: the largest width for a fixed-pitch font (flag 1), else glyph 0's width; rounded
// by adding 0.5 and truncating (the largest width is truncated).
int DefaultWidth(unsigned nFlags, double dMaxWidth, double const* pWidths, int nGlyphs);
// The W array: runs of consecutive glyphs whose rounded width is not nDefault.
CObjectPtr WidthRuns(double const* pWidths, int nGlyphs, int nDefault);
// The ToUnicode CMap of glyph ids 0 to nGlyphs - 1 (pGIDToUnicode: one unit per glyph,
// 0 for none, may be null); bfranges never cross a multiple of 256 in glyph ids or in
// Unicode values. False when a write failed.
bool WriteToUnicode(RUV::IBasicStream<unsigned char>* pStream, unsigned short const* szBaseFont,
                    uint16_t const* pGIDToUnicode, int nGlyphs);
} // namespace NonEmbeddedFont

} // namespace PDF
