// The PDF/A validator: one opened document checked against one compliance (a PDF
// version, or a PDF/A part and level), every deviation reported as a located finding.
//
// CValidator is a typed document traverser whose hooks are the checks, and a listener
// of the file's events (object loads, a rebuilt cross-reference table). A caller
// constructs it over a document, sets options, calls Open, SetStopOnError, Validate,
// reads the verdict (IsConforming) and the collected data, and calls Close. The caller
// owns the document; neither Close nor the destructor closes it.
//
// Every finding travels through the validator's error context, which adds the object
// number, the page number and the context description, to the document's error
// handler; while a validation runs the validator's error observer is the handler's head
// recorder: it classifies the finding, keeps the verdict and the issue categories,
// records it and may stop the validation.
#pragma once

#include <rudadu/copy/pdfdoctraverser.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdferrorrecorder.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <libxmp/xmpschema.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruvbuffer.h>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>
#include <string>

namespace PDF {

class CColorSpace;
class CContextDescription;
class CDocument;
class CEncoding;
class CFont;
class CFontProgram;
class CValProfile;
struct TPDFValidationDictionary;
class CValidator;

// The issue category of a finding, one bit per area, carried as "PdfIssueCat".
enum TPdfIssueCategory : std::uint32_t {
    eIssueNone = 0,
    eIssueFormat = 0x1,
    eIssuePdf = 0x2,
    eIssueEncryption = 0x4,
    eIssueColor = 0x8,
    eIssueRendering = 0x10,
    eIssueAlternate = 0x20,
    eIssuePostScript = 0x40,
    eIssueExternal = 0x80,
    eIssueFont = 0x100,
    eIssueUnicode = 0x200,
    eIssueTransparency = 0x400,
    eIssueAnnotationType = 0x800,
    eIssueMultimedia = 0x1000,
    eIssueVisibility = 0x2000,
    eIssueAppearance = 0x4000,
    eIssueAction = 0x8000,
    eIssueMetadata = 0x10000,
    eIssueStructure = 0x20000,
    eIssueOptionalContent = 0x40000,
    eIssueEmbeddedFile = 0x80000,
    eIssueProfile = 0x80000000u,
};

// Making findings and reading their validator properties. A new error belongs to the
// caller until it is reported.
class CValidatorErrors {
public:
    // "PdfIssueCat": the issue category; "ContextDesc": where the finding lies.
    static char const g_szIssueCategory[];
    static char const g_szContextDesc[];

    // The code with "PdfIssueCat" alone.
    static RUV::CContextError* Create(TPDFErrorCode code, TPdfIssueCategory category);
    // The code with the property (8-bit or UTF-16 text), then "PdfIssueCat".
    static RUV::CContextError* Create(TPDFErrorCode code, TPdfIssueCategory category, char const* szName,
                                      char const* szValue);
    static RUV::CContextError* Create(TPDFErrorCode code, TPdfIssueCategory category, char const* szName,
                                      unsigned short const* szValue);
    // Adds the property and returns the same error.
    static RUV::CContextError* SetIssueCategory(RUV::CContextError* pError, TPdfIssueCategory category);
    static RUV::CContextError* SetContext(RUV::CContextError* pError, unsigned short const* szContext);
    // 0 when "PdfIssueCat" is missing.
    static std::uint32_t GetIssueCategory(RUV::CContextError const* pError);
    // "(null)" when "ContextDesc" is missing; valid while the error lives.
    static unsigned short const* GetContext(RUV::CContextError const* pError);
};

// The validator's head recorder: classifies, counts and records the findings that pass
// the handler's threshold while it is started.
class CValidatorErrorObserver : public CErrorRecorder {
public:
    // Over the validator's error handler; without one ("No error context." is logged)
    // the observer receives nothing.
    explicit CValidatorErrorObserver(CValidator* pValidator);
    ~CValidatorErrorObserver() override;

    // Classifies and counts the finding, records it (taking it over) and, when the
    // validation is to stop, throws a new RUV::CError* 0x80410601 afterwards.
    void ErrorCallback(RUV::CContextError* pError) override;
    // Links the recorder (the handler's level saved on the first start only) and sets
    // the recording mask and the handler's threshold for the compliance; true.
    bool Start() override;
    // Unlinks the recorder and restores the saved level; the records stay.
    void Stop() override;

    // The level the owner asks for (CErrorHandler::TReportingLevel numbering), -1 for
    // the default of the compliance.
    void SetReportingLevel(int nLevel) noexcept { m_nReportingLevel = nLevel; }
    int GetReportingLevel() const noexcept { return m_nReportingLevel; }
    int GetSavedReportingLevel() const noexcept { return m_nSavedReportingLevel; }
    int GetEffectiveReportingLevel() const noexcept { return m_nEffectiveLevel; }
    std::uint32_t GetRecordingMask() const noexcept { return m_nRecordingMask; }
    bool GetCountWarnings() const noexcept { return m_bCountWarnings; }

    // The category a finding without "PdfIssueCat" gets.
    static TPdfIssueCategory GetDefaultCategory(TPDFErrorCode code) noexcept;

protected:
    // Hands the new record to the validator's OnNewValidationError.
    void OnNewError(CError* pRecord) override;

private:
    CValidator* m_pValidator;
    bool m_bCountWarnings = false;
    int m_nSavedReportingLevel = -1;
    int m_nReportingLevel = -1;
    int m_nEffectiveLevel = 0;
    std::uint32_t m_nRecordingMask = 0;
};

class CValidator : public CDocTraverser, public CFileEventListener {
public:
    // Object flag bits (one word per object number; the PDF/A converter reads them all).
    enum TObjFlag : int {
        eObjFlagICCMask = 0x7F,            // components and defects of an ICC profile stream
        eObjFlagDefectiveStream = 0x80,    // the stream's data has to be re-encoded
        eObjFlagImageLength = 0x100,       // image data length does not match the image
        eObjFlagAssociatedFile = 0x200,    // a file spec dictionary named in an AF array
        eObjFlagEmbeddedFile = 0x400,      // a file spec dictionary with an embedded file outside AF
        eObjFlagLoaded = 0x800,            // loaded during Open or Validate
        eObjFlagImageMarks = 0xF000,       // image marks
        eObjFlagContent = 0x10000,         // page or form content marks
        eObjFlagStructElem = 0x20000,      // structure element checked
        eObjFlagActualText = 0x40000,      // structure element with ActualText
        eObjFlagOCGUsed = 0x80000,         // optional content group in use
        eObjFlagGlyphProcMarks = 0x300000, // Type 3 glyph procedure marks
        eObjFlagNoAppearance = 0x400000,   // annotation appearance that cannot be made
        eObjFlagEmbeddedStream = 0x800000, // embedded file stream mark
        eObjFlagChecked = 0x1000000,       // the object was checked
    };

    static constexpr int c_nMaxObjFlags = 1 << 24;

    // Over the caller's document (not owned, neither closed here nor by Close).
    explicit CValidator(CDocument* pDocument);
    ~CValidator() override;

    // Opens the document over the stream for validation against the compliance; 0 takes
    // the compliance the document claims (0x83410546 and false when it claims none).
    // Clears stop on error.
    bool Open(RUV::IBasicStream<unsigned char>* pStream, CTextString const& password, TPDFCompliance compliance);
    // True when the walk was completed; the verdict is IsConforming.
    bool Validate();
    // Ends the validation and empties the collected data; true.
    bool Close();
    // Resets the compliance, the options and the state of the validator to their
    // defaults.
    void Init();

    // Options.
    void SetStopOnError(bool b) noexcept { m_bStopOnError = b; }
    // Sets record findings and report details.
    void SetReportDetails(bool b) noexcept { m_bRecordFindings = m_bReportDetails = b; }
    void SetReportSummary(bool b) noexcept { m_bReportSummary = b; }
    // Keeps the findings as records without reporting them in detail.
    void SetRecordFindings(bool b) noexcept { m_bRecordFindings = b; }
    void SetNoTempFiles(bool b) noexcept { m_bNoTempFiles = b; }
    void SetPrepareToConvert(bool b) noexcept { m_bPrepareToConvert = b; }
    bool GetStopOnError() const noexcept { return m_bStopOnError; }
    bool GetRecordFindings() const noexcept { return m_bRecordFindings; }
    bool GetReportDetails() const noexcept { return m_bReportDetails; }
    bool GetReportSummary() const noexcept { return m_bReportSummary; }
    bool GetNoTempFiles() const noexcept { return m_bNoTempFiles; }
    bool GetPrepareToConvert() const noexcept { return m_bPrepareToConvert; }

    // Results.
    bool IsConforming() const noexcept { return m_bConforming; }
    bool GetFindingSeen() const noexcept { return m_bFindingSeen; }
    bool IsValidating() const noexcept { return m_bValidating; }
    std::uint32_t GetIssueCategories() const noexcept { return m_nIssueCategories; }
    // The issue-category set mapped to the nineteen summary categories.
    std::uint32_t GetCategories() const noexcept;
    int GetPartUpgradeHint() const noexcept { return m_nPartUpgradeHint; }
    bool GetGStateOverflow() const noexcept { return m_bGStateOverflow; }
    bool GetSigned() const noexcept { return m_bSigned; }
    int GetTaggingFlags() const noexcept { return m_nTaggingFlags; }
    CValidatorErrorObserver& GetObserver() noexcept { return m_observer; }
    CValidatorErrorObserver const& GetObserver() const noexcept { return m_observer; }

    // Object flags: moved into the caller's array (its previous contents freed; this
    // validator's array is empty afterwards).
    void GetObjFlags(RUV::CBasicArray<int>& flags);
    // ORs the flags into the word of the object number, growing the array; a negative
    // number records nothing, nor does one at or beyond c_nMaxObjFlags (no file has
    // that many objects: a hostile number must not make the array huge).
    void AddObjFlag(int nObjNumber, int nFlags);
    // The word of the object number, 0 beyond the array.
    int GetObjFlag(int nObjNumber) const noexcept { return m_objFlags[nObjNumber]; }
    int GetObjFlagCount() const noexcept { return m_objFlags.size(); }

    // The number findings carry as "Object No."; 0 for none.
    int GetObjNo() const noexcept { return m_nObjNo; }
    void SetObjNo(int n) noexcept { m_nObjNo = n; }

    // The owner's pointer to the innermost context description.
    CContextDescription const*& GetChainTop() noexcept { return m_pChainTop; }

    // Called once for each new record; does nothing here.
    virtual void OnNewValidationError(CErrorRecorder::CError const& record) const;

    // The file check, the validator's first hook: header, binary comment, trailer ID and
    // object count for PDF/A, then the profile's file rules; true.
    virtual bool OnFile(CFile* pFile);
    // The verdict finding 0x83410612 when the document does not conform; true.
    virtual bool OnValidateEnd();

    // Installs, replaces or (with a null stream) removes the validation profile, loaded
    // from its INI file; false (0x8041080C reported) when it does not load.
    bool SetProfile(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream);
    CValProfile* GetProfile() const noexcept { return m_pProfile.get(); }

    // File events.
    void CFileEvent_OnLoadObject(CFile* pFile, int nObjNumber, int nGenNumber) override;
    void CFileEvent_RecoveredXRefTable(CFile* pFile) override;

    // Strict mode: more checks, some tolerated defects become findings. No setter: the
    // owner (the PDF/A converter) writes it.
    bool m_bStrictMode = false;

protected:
    friend class CValidatorErrorObserver;

    // Adds "Object No.", "Page No." and "ContextDesc".
    void OnAddContextInfo(RUV::CContextError* pError) override;
    // A file that goes away first drops the validator: forget it.
    void OnRemoveFromCaller(RUV::CEventCallerBase* pCaller) override;

    // The validation steps after the entry hooks (unreferenced objects, marked content,
    // font passes, unassociated files), and the end steps. Each returns false when the
    // result becomes false.
    void ValidateUnreferencedObjects(CFile* pFile);
    void CheckAssociatedFiles();
    bool RunEndSteps();
    // The two text reports.
    void WriteDetailReport();
    void WriteSummaryReport();
    // Registers the validator with the file's events unless it is already registered.
    void ListenTo(CFile* pFile);
    void LeaveCallers();
    // Clears the handler's last code and the OR of its codes.
    void ResetHandlerFlags();
    // The developer extension level of the catalog (Extensions/ADBE/ExtensionLevel), 0
    // when any part is missing.
    int GetExtensionLevel();

    // Options.
    bool m_bStopOnError = false;
    bool m_bValidating = false;
    bool m_bPrepareToConvert = false;
    bool m_bRecordFindings = true;
    bool m_bReportDetails = false;
    bool m_bReportSummary = false;
    bool m_bNoTempFiles = false;

    // Verdict and categories; the saved copies hold what Open found.
    std::uint32_t m_nIssueCategories = 0;
    std::uint32_t m_nSavedIssueCategories = 0;
    bool m_bConforming = true;
    bool m_bFindingSeen = false;
    bool m_bSavedConforming = true;
    bool m_bSavedFindingSeen = false;

    int m_nObjNo = 0;
    CContextDescription const* m_pChainTop = nullptr;
    // 0, 1 or 3; 3 after a PDF/A-1 validation: every finding that set it is lifted under
    // PDF/A-2.
    int m_nPartUpgradeHint = 0;
    bool m_bNumberLimits = true;
    bool m_bGStateOverflow = false;
    RUV::CBasicArray<int> m_objFlags;
    // The file spec dictionaries the embedded-file checks met.
    RUV::IObjectSet m_fileSpecs;

    // State of later checks that Open, Validate and Close reset.
    CObjectPtr m_pOutputIntentProfile;
    RUV::CObjectPtr<RUV::IObject> m_pOutputIntentColorSpace;
    RUV::CStringArray<char*> m_inconsistentColorants;
    bool m_bTagged = false;
    int m_nTaggingFlags = 0;
    bool m_bInStructTree = false;
    bool m_bSigned = false;
    bool m_bDirectAnnotAppearance = false;
    bool m_bAnnotAppearanceGenerated = false;

    // The validation profile (counted; none by default).
    RUV::CObjectPtr<CValProfile> m_pProfile;

    // The files whose events the validator receives.
    RUV::CPtrArray<CFile*> m_listenedFiles;

    // Context descriptions, the schema engine and the profile add their members here.

    // --- Catalog, document information, metadata and encryption; page tree and pages ---
public:
    // The catalog: its own checks, then its entries handed to the hooks in a fixed order;
    // false as soon as one of them answers false.
    bool OnCatalog(CObjectPtr const& pCatalog) override;
    // True.
    bool OnInfo(CObjectPtr const& pInfo) override;
    bool OnEncrypt(CObjectPtr const& pEncrypt) override;
    // The catalog's XMP packet: encoding, schemas, PDF/A identification, Info agreement.
    bool OnDocumentMetadata(CObjectPtr const& pMetadata) override;
    // The XMP packet of any other object; true.
    bool OnMetadata(CObjectPtr const& pMetadata) override;
    // A page's "VP" array and the number formats of a measure; true.
    virtual bool OnViewports(CObjectPtr const& pViewports);
    virtual bool OnNumberFormats(CObjectPtr const& pFormats);

    // The page tree below the catalog's "Pages": false only when a node or page check
    // answered false (a cycle, or content that cannot be read).
    virtual bool OnPagesRoot(CObjectPtr const& pRoot);
    // One node and its subtree; each node is walked once per validation.
    bool OnPages(CObjectPtr const& pNode, CObjectPtr const& pParent, int& nCount) override;
    bool OnPage(CObjectPtr const& pPage, CObjectPtr const& pParent) override;
    // One page boundary (part 2 and 3: each side 3 to 14400 units); true.
    virtual bool OnPageBoundaries(CObjectPtr const& pBox, char const* szName);

    // Hooks of the checks the catalog and the pages hand entries to (actions, associated
    // and embedded files, collections, optional content); true until those checks
    // override them. Each accepts an empty entry.
    virtual bool OnAdditionalAction(CObjectPtr const& pActions);
    virtual bool OnAssociatedFiles(CObjectPtr const& pFiles);
    virtual bool OnCollection(CObjectPtr const& pCollection);
    virtual bool OnEmbeddedFiles(CObjectPtr const& pTree);
    virtual bool OnOCProperties(CObjectPtr const& pProperties);

    // Page flags, reset at the start of every page and set by the content, graphics-state,
    // image and group checks while the page is checked.
    bool m_bPageTransparency = false;
    bool m_bPageBlank = true;
    bool m_bPageText = false;
    bool m_bPageScannedImage = true;
    bool m_bPageColored = true;

protected:
    // The resource context of a page's content (the caller deletes it).
    CParserContext* CreatePageContext(CObjectPtr const& pResources, bool bOwnResources);

    // The extension schema pool of the document metadata (PDF/A-2 and 3); object
    // metadata is validated against it.
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> m_pExtensionSchemas;
    // The page being checked (its content context is the current content context).
    CObjectPtr m_pCurrentPage;
    // Whether the page's resources are its own (not inherited).
    bool m_bPageOwnResources = false;
    // Page-tree nodes on the path from the root, and those walked in this validation
    // (a node shared by several Kids arrays is walked once): object numbers shifted left
    // by one with the low bit set, direct nodes by address.
    std::unordered_set<std::uintptr_t> m_pageTreePath;
    std::unordered_set<std::uintptr_t> m_pageTreeVisited;
    int m_nPageTreeDepth = 0;
    // --- end of catalog and pages ---

public:
    // The schema engine: applies the table to the dictionary (a stream through its
    // dictionary), every finding with the category. False when the engine made an error
    // finding, and without any for an empty object or one that is not a dictionary;
    // the number-limit and filter findings leave the result alone.
    bool ValidateDictionary(TPDFValidationDictionary const* pTable, CObjectPtr const& pDict,
                            TPdfIssueCategory category);
    // The number limits of the compliance: up to PDF 1.4 beyond +-32767 and the 32-bit
    // range, later beyond the 32-bit range; lenient checks report some only in strict mode.
    void ValidateNumber(double dValue, bool bInteger, bool bLenient);
    // The 32-bit range of an integer (a real by its value truncated toward zero); a chain
    // of more than 128 references is reported as a corrupt file.
    void ValidateInteger(CObjectPtr const& pValue);
    void ValidateInteger(long long nValue);
    // 0x8041031A unless the array has exactly nCount elements.
    void ValidateArraySize(CObjectPtr const& pArray, char const* szName, int nCount);

protected:
    // Whether the error handler lets information findings through.
    bool ReportsInformation();

    CValidatorErrorObserver m_observer;
    // ---- Outlines, destinations, name and number trees ----------------------------------
public:
    // The outline root and its whole tree; always true. An empty root finds nothing.
    bool OnOutlines(CObjectPtr const& pRoot) override;
    // One item and its children; always true.
    bool OnOutlineItem(CObjectPtr const& pItem, CObjectPtr const& pParent) override;
    // A destination of this document.
    bool OnDestination(CObjectPtr const& pDestination) override { return OnDestination(pDestination, false); }
    // One destination; remote for GoToR and GoToE (a page number of another document).
    // Only arrays are checked; always true.
    bool OnDestination(CObjectPtr const& pDestination, bool bRemote);
    // A name or number tree node and its subtree below the tree's root (the Limits rule
    // skips the root); false when a cycle was found. Each node is checked once per tree.
    virtual bool OnNameTree(CObjectPtr const& pNode, CObjectPtr const& pRoot);
    bool OnNumberTree(CObjectPtr const& pNode, CObjectPtr const& pRoot);

protected:
    // The sibling chain below the holder (outline root or item); without children only
    // the holder's Last and Count are checked.
    void CheckOutlineChain(CObjectPtr const& pHolder, bool bChildren);
    bool CheckTree(CObjectPtr const& pNode, CObjectPtr const& pRoot, bool bNumbers);
    // Outline items and tree nodes checked in the current walk (a node shared by several
    // parents is checked once), and those on the path from the root (the cycle mark: the
    // document's own code may hold object locks too); by object number, direct ones by
    // address.
    std::unordered_set<std::uintptr_t> m_outlineVisited;
    std::unordered_set<std::uintptr_t> m_treeVisited;
    std::unordered_set<std::uintptr_t> m_outlinePath;
    std::unordered_set<std::uintptr_t> m_treePath;
    int m_nOutlineDepth = 0;
    int m_nTreeDepth = 0;
    // ---- end of outlines, destinations, name and number trees ---------------------------

    // ---- Embedded and associated files ------------------------------------------------
public:
    // OnEmbeddedFiles, OnAssociatedFiles and OnCollection are declared with the catalog's
    // hooks: the EmbeddedFiles name tree (each node once per walk), an AF value and the
    // portable-collection dictionary.
    // One file spec (string or Filespec dictionary); bNameTreeEntry from the name tree, bAFElement from an AF
    // array (both false from annotations and actions). Always true.
    bool OnFilespec(CObjectPtr const& pFileSpec, bool bNameTreeEntry, bool bAFElement);
    // One embedded file stream named by a file spec; always true.
    bool OnEmbeddedFile(CObjectPtr const& pStream, CTextString const& fileName);
    // Looks into the data of an embedded file stream (each stream once per validation):
    // an embedded PDF is opened for its claim and, under PDF/A-2, validated by a nested
    // validator. False only when the data could not be copied.
    virtual bool OnEmbeddedFileStream(CObjectPtr const& pStream, CTextString const& fileName);
    // The nested validation of an embedded PDF against the compliance (0: the one it
    // claims); its findings are appended to this validator's records, each naming the
    // embedded file as "File". True when it ran to the end without a counted finding.
    virtual bool OnValidateEmbeddedPdf(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pData,
                                       CTextString const& fileName, TPDFCompliance compliance);

    // Embedded PDF files inside embedded PDF files are validated this many levels deep;
    // a deeper one is not opened.
    static constexpr int c_nMaxEmbeddedDepth = 8;
    // The least number of bytes an embedded file may decode to before it is refused
    // (the file's own length counts when larger).
    static constexpr long long c_nDefaultMaxEmbeddedFileSize = 256LL << 20;
    // The most bytes of an embedded file's data that are copied to be opened; 0 (the
    // default) for the larger of c_nDefaultMaxEmbeddedFileSize and the input's length.
    void SetMaxEmbeddedFileSize(long long nBytes) noexcept { m_nMaxEmbeddedFileSize = nBytes < 0 ? 0 : nBytes; }
    long long GetMaxEmbeddedFileSize() const noexcept { return m_nMaxEmbeddedFileSize; }
    // The limit in force for this validation.
    long long GetEmbeddedFileSizeLimit() const;
    // 0 for the outermost validator, one more for each nested validation.
    int GetEmbeddedDepth() const noexcept { return m_nEmbeddedDepth; }

protected:
    bool WalkEmbeddedFiles(CObjectPtr const& pNode, int nDepth);
    // The file name an EF or RF entry is reported under.
    CTextString EmbeddedFileName(CObjectPtr const& pFileSpec, char const* szKey) const;

    long long m_nMaxEmbeddedFileSize = 0;
    int m_nEmbeddedDepth = 0;
    // Name-tree nodes of EmbeddedFiles walked in this validation (by object number, direct
    // ones by address): a kid shared or looping back is walked once.
    std::unordered_set<std::uintptr_t> m_embeddedTreeVisited;
    // ---- end of embedded and associated files -------------------------------------------

    // ---- Optional content ---------------------------------------------------------------
public:
    // OnOCProperties, declared with the catalog's hooks, checks the properties with their
    // groups and configurations (always true).
    // One configuration against the properties' OCGs array; always true.
    virtual bool OnOCConfig(CObjectPtr const& pConfig, CObjectPtr const& pOCGs);
    // Marks the groups of an OC entry (a group or a membership dictionary) as used;
    // always true, no findings.
    virtual bool OnOC(CObjectPtr const& pOC);
    // ---- end of optional content ----------------------------------------------------------

    // ---- Content streams and colour spaces --------------------------------------------
public:
    // A CContentValidator for the stream.
    CContentParser* OnCreateContentTraverser(TByteStream* pStream, CRect const& rcBox, int nRotation) override;
    // An array is joined with one space between its parts; each part goes to OnContents.
    bool OnContents(CObjectPtr const& pContents, CByteStreamPtr& pStream) override;
    // A stream (checked as a stream dictionary) gives its decoded data; anything else is
    // reported and gives no stream (true).
    bool OnContent(CObjectPtr const& pContent, CByteStreamPtr& pStream) override;

    // The colour-space checks: the traversal hook (used, not inline), the same for callers
    // that know the use, and the check proper (false for a missing space and an Indexed
    // lookup that cannot be read).
    bool OnColorSpace(CObjectPtr const& pObject) override;
    virtual bool OnColorSpace(CObjectPtr const& pObject, bool bUsed, bool bInline);
    virtual bool OnColorSpace(CColorSpace* pColorSpace, bool bUsed, bool bInline);
    // One ICC profile stream; the profile's colour space out (0 when unreadable). False
    // only when the stream's Metadata check answers false.
    virtual bool OnICCProfile(CObjectPtr const& pStream, DOC::CCMS::TColorSpace& iColorSpace, bool bOutputIntent);
    // The output intents; the first GTS_PDFA1 intent over a Gray, RGB or CMYK profile
    // gives the output-intent colour space. Always true.
    bool OnOutputIntents(CObjectPtr const& pObject) override;
    // False without a name; unknown names are reported under PDF/A.
    bool OnRenderingIntent(char const* szName) override;

    // The document's device space of the output intent's family; null without one.
    CColorSpace* GetOutputIntentColorSpace() const noexcept;
    // The resource context of the content being validated (null outside content).
    CParserContext* GetContentContext() const noexcept { return m_pCurrentContentContext; }
    void SetContentContext(CParserContext* pContext) noexcept { m_pCurrentContentContext = pContext; }
    // The slot of the current content context (a content validator sets it for a parse).
    CParserContext*& ContentContextSlot() noexcept { return m_pCurrentContentContext; }
    // The form or pattern handed to a hook whose content the next content validator
    // parses (it tells whether that content's resources are the holder's own).
    void SetContentHolder(CObjectPtr const& pHolder);
    CObjectPtr TakeContentHolder();
    // Whether the current content context owns its resources (true outside a validator
    // context).
    bool HasOwnContentResources() const;
    // The colorants whose Separation definitions differ (each name once after Validate).
    RUV::CStringArray<char*> const& GetInconsistentColorants() const noexcept { return m_inconsistentColorants; }

protected:
    bool CheckIndexed(CColorSpace* pColorSpace, bool bUsed, bool bInline);
    void CheckSeparation(CColorSpace* pColorSpace, bool bUsed);
    void CheckDeviceN(CColorSpace* pColorSpace, bool bUsed);
    void CheckTintTransform(CColorSpace* pColorSpace);
    // Sets the checked mark of a shared space and remembers it, so that the next
    // validation checks it again.
    void MarkColorSpaceChecked(CColorSpace* pColorSpace);
    void ClearColorSpaceMarks();
    // 1 when the Little CMS module turns profiles (made on first use), 0 when not.
    int CanTransform();

    CParserContext* m_pCurrentContentContext = nullptr;
    CObjectPtr m_pContentHolder;
    // Valid while m_pOutputIntentProfile is set.
    CColorSpace* m_pOutputIntentSpace = nullptr;
    std::vector<CColorSpace*> m_checkedColorSpaces;
    // The spaces whose check is running (a check reached again from inside ends there).
    std::unordered_set<CColorSpace*> m_colorSpacesInCheck;
    std::unique_ptr<DOC::CCMS> m_pCMS;
    int m_nCanTransform = -1;
    // ---- end of content streams and colour spaces ---------------------------------------
    // ---- Fonts, CMaps and font programs ---------------------------------------------
public:
    // Font validation bits of CFont::m_nValidationFlags.
    enum TFontFlag : std::uint32_t {
        eFontNoGlyph = 0x1,             // a used code has no glyph or no glyph name
        eFontEncoding = 0x2,            // the encoding or CMap is not acceptable
        eFontNeedsToUnicode = 0x4,      // used, and needs a ToUnicode map
        eFontNotEmbedded = 0x8,         // no usable program although it must have one
        eFontDuplicateCMap = 0x10,      // TrueType cmap subtables repeat a platform and encoding
        eFontCIDSet = 0x20,             // the CIDSet of a subset is to be provided or corrected
        eFontCharSet = 0x40,            // the CharSet of a subset is to be provided or corrected
        eFontWidths = 0x80,             // a program width differs from the dictionary
        eFontDamaged = 0x100,           // the program is damaged or contradicts its stream
        eFontWrongKind = 0x200,         // unknown subtype or a program of the wrong kind
        eFontToUnicodeInvalid = 0x400,  // the ToUnicode stream is no ToUnicode CMap
        eFontNoUnicode = 0x800,         // a used code has no Unicode value
        eFontCIDToGIDMap = 0x1000,      // a CIDFontType0 font has a CIDToGIDMap stream
        eFontValidated = 0x10000000,    // validated
        eFontUseMask = 0xE0000000u,     // use in content; 0x40000000 visible text
        eFontVisible = 0x40000000,
    };

    // The codes content validation showed of one font: one byte per code (simple fonts)
    // or CID, 1 for a code shown outside an ActualText span.
    class CFontProps : public RUV::CObject {
    public:
        ~CFontProps() override;
        void Mark(int nCode);
        bool IsMarked(int nCode) const noexcept { return nCode >= 0 && std::uint64_t(nCode) < m_used.size() && m_used[nCode]; }
        RUV::CBuffer<unsigned char, true> m_used;
    };
    using CFontPropsMap = RUV::CValueKeyObjectMap<CFont*, CFontProps>;

    using CDocTraverser::OnCIDFontType0;
    using CDocTraverser::OnCIDFontType2;
    using CDocTraverser::OnEncoding;
    using CDocTraverser::OnFont;
    using CDocTraverser::OnFontDescriptor;

    // The traverser's font hook (resources and content call it): OnFont.
    bool OnFont(CObjectPtr const& pFont, bool bFlag) override;
    // Validates one font dictionary, once per font object; false when it was given up.
    bool OnFont(CObjectPtr const& pFont);
    // Every font of a Font resource dictionary, each marked referenced.
    bool OnFontResources(CObjectPtr const& pFonts);
    bool OnFontType1(CObjectPtr const& pFont) override;
    bool OnFontTrueType(CObjectPtr const& pFont) override;
    bool OnFontType3(CObjectPtr const& pFont) override;
    bool OnFontType0(CObjectPtr const& pFont) override;
    virtual bool OnCIDFontType0(CObjectPtr const& pDescendant, CObjectPtr const& pType0);
    virtual bool OnCIDFontType2(CObjectPtr const& pDescendant, CObjectPtr const& pType0);
    // The descriptor of the font (for a descendant: the Type0 dictionary); kind 0
    // CIDFontType0, 1 Type1, 2 TrueType or CIDFontType2, 3 Type3. True.
    virtual bool OnFontDescriptor(CObjectPtr const& pDescriptor, CObjectPtr const& pFont, bool bCID, int nKind);
    // The three font files of a descriptor (the stream, the descriptor, the font
    // dictionary); false only where the program cannot be read or its metadata fails.
    bool OnFontFile(CObjectPtr const& pStream, CObjectPtr const& pDescriptor, CObjectPtr const& pFont);
    bool OnFontFile2(CObjectPtr const& pStream, CObjectPtr const& pDescriptor, CObjectPtr const& pFont);
    bool OnFontFile3(CObjectPtr const& pStream, CObjectPtr const& pDescriptor, CObjectPtr const& pFont);
    using CDocTraverser::OnFontFile;
    using CDocTraverser::OnFontFile2;
    using CDocTraverser::OnFontFile3;
    // The value of a font's Encoding; true.
    bool OnEncoding(CObjectPtr const& pEncoding, CFont* pFont);
    // Whether the CMap name needs no embedding under the compliance (null: true).
    bool IsPredefinedCMap(char const* szName) const;
    // The fonts of the document's cache that are no descendant fonts.
    int GetFontCount() const;
    // Empties the map and fills it with the property records, one reference each.
    void GetFontProps(CFontPropsMap& map) const;
    // The record of a font (made on demand when bCreate), for content validation.
    CFontProps* GetFontPropsOf(CFont* pFont, bool bCreate);
    // Forgets the validation marks of the document's fonts and the property records.
    void ClearFontMarks();

protected:
    // The checks of an embedded encoding CMap; R, O and S of the first descendant.
    void CheckEmbeddedCMap(CObjectPtr const& pStream, CFont* pFont, CObjectPtr const& pDescendant,
                           std::string const& registry, std::string const& ordering, int nSupplement);
    // A font file's schema and metadata, then its program; null when the hook ends
    // (bResult its answer).
    CFontProgram* ReadFontFileProgram(CObjectPtr const& pStream, CObjectPtr const& pFont,
                                      TPDFValidationDictionary const* pTable, CFont*& pObject, bool& bResult);
    // The font pass after the walk, over every font the document made.
    void RunFontPass();
    // Its second loop: CIDSet and CharSet of subset fonts against program and content.
    void RunDescriptorPass();
    // Its Type 3 step: the glyph procedures of the codes shown, and their widths.
    void CheckType3Glyphs(CFont* pFont, CEncoding* pEncoding);
    // The W or W2 array of a descendant font.
    void CheckWidthArray(CObjectPtr const& pArray, char const* szKey, int nIntegers);
    // The profile's font rules for a validated font.
    void CheckFontProfile(CObjectPtr const& pFont, CFont* pObject);

    CFontPropsMap m_fontProps;
    // ---- end of fonts, CMaps and font programs --------------------------------------
    // ---- Graphics states, soft masks, patterns, shadings and functions ------------------
public:
    // Transfer, halftone, alpha, blend-mode and soft-mask entries; false only when the
    // soft mask's check is.
    bool OnExtGState(CObjectPtr const& pObject) override;
    // A soft-mask dictionary: a luminosity mask's group needs CS; its form G is checked
    // as a form. True.
    virtual bool OnSMaskDict(CObjectPtr const& pObject);
    // The halftone of a graphics state (PDF/A-2 and -3), and each component of a type 5
    // one with the colorant it is for.
    void OnHalftone(CObjectPtr const& pHT, char const* szColorant);
    // A tiling pattern's content is validated in its own context; a shading pattern gives
    // its shading's and graphics state's answer; others are reported (true).
    bool OnPattern(CObjectPtr const& pPattern) override;
    // The colour space and the function counts against the shading type; true.
    bool OnShading(CObjectPtr const& pShading) override;
    // A function or an array of functions, stitched ones recursively; true.
    bool OnFunction(CObjectPtr const& pObject) override;

protected:
    // Sets the part-upgrade hint for a finding that PDF/A-2 lifts.
    void SetPartUpgradeHint() noexcept { m_nPartUpgradeHint = m_nPartUpgradeHint == 0 ? 3 : m_nPartUpgradeHint == 3 ? 3 : 1; }
    // Nesting of functions (stitching functions and arrays): a hostile file may make it
    // deep, and a cycle of references endless.
    int m_nFunctionDepth = 0;
    // ---- end of graphics states -------------------------------------------------------
    // ---- Images, XObjects, forms and groups --------------------------------------------
public:
    // By Subtype (or BBox, Width): form, image, or reported; then Metadata and AF. False
    // when the form, image or metadata check is.
    bool OnXObject(CObjectPtr const& pXObject) override;
    // An image XObject with the three roles false.
    bool OnImage(CObjectPtr const& pImage) override;
    // An image as a thumbnail, as another image's SMask or as its Mask; its data is
    // decoded once per image object. False when its Mask or SMask check is.
    virtual bool OnImage(CObjectPtr const& pImage, bool bThumbnail, bool bSoftMask, bool bMask);
    // A form XObject and its content (nesting up to c_nMaxFormDepth); the content's result.
    bool OnForm(CObjectPtr const& pForm) override;
    // A group attribute dictionary: transparency groups and their blending space; true.
    bool OnGroup(CObjectPtr const& pGroup) override;
    // The fonts of a resource dictionary (nothing else); true.
    bool OnResources(CObjectPtr const& pResources) override;

    static constexpr int c_nMaxFormDepth = 50;
    // "<object> <generation> R" for the reference texts of findings; any int pair fits
    // (a hostile cross-reference section may name numbers near 2^31, or negative ones).
    static std::string FormatReference(int nObjNumber, int nGenNumber);

protected:
    // What a form's content validation left, kept per page and resource context so that
    // a form painted again is not validated again.
    struct SFormResult {
        bool bResult = true;
        bool bPainted = false;
        bool bText = false;
        bool bColored = false;
        bool bTransparency = false;
    };
    struct SFormKey {
        std::uintptr_t form = 0;
        std::uintptr_t resources = 0;
        bool operator==(SFormKey const& o) const noexcept { return form == o.form && resources == o.resources; }
    };
    struct SFormKeyHash {
        std::size_t operator()(SFormKey const& k) const noexcept { return std::hash<std::uintptr_t>()(k.form) * 31u ^ k.resources; }
    };
    std::unordered_map<SFormKey, SFormResult, SFormKeyHash> m_formResults;
    // The page the kept form results belong to.
    std::uintptr_t m_formResultsPage = 0;
    int m_nFormDepth = 0;
    // ---- end of images, XObjects, forms and groups ------------------------------------
    // ---- Annotations and actions -------------------------------------------------------
public:
    // Subtype, flags, opacity and colours, destination and action, appearance streams
    // checked as forms; true.
    bool OnAnnot(CObjectPtr const& pAnnot) override;
    // Type, destination and Next chain (in chain order; an action already on the chain
    // ends it); true.
    bool OnAction(CObjectPtr const& pAction) override;

    static constexpr std::size_t c_nMaxActionChain = 256;

    // The annotation whose appearance is being checked (empty outside one).
    CObjectPtr const& GetCurrentAnnot() const noexcept { return m_pCurrentAnnot; }
    // Set when an annotation without object number needed an appearance that could not
    // be made (the object flag eObjFlagNoAppearance cannot carry it).
    bool GetDirectAnnotAppearance() const noexcept { return m_bDirectAnnotAppearance; }
    // Some annotation without appearance got one made by the validation.
    bool GetAnnotAppearanceGenerated() const noexcept { return m_bAnnotAppearanceGenerated; }

protected:
    // One appearance stream of the annotation, checked as a form placed on the
    // annotation's rectangle (page rotation and NoRotate applied), a widget's with the
    // form's default resources.
    void CheckAppearanceStream(CObjectPtr const& pAnnot, CObjectPtr const& pStream);
    // Prepare to convert: the visible annotations of the page without a usable
    // appearance get a new one (or the flag that none can be made), and every
    // annotation's appearance is checked.
    void CheckPageAppearances(CObjectPtr const& pPage);
    // The appearance check of a page of nothing but links, done on their dictionaries.
    template <class TCheck>
    bool CheckLinkAppearances(CObjectPtr const& pPage, TCheck const& check);

    // The actions on the Next chain being checked (by object number, direct ones by
    // address).
    std::unordered_set<std::uintptr_t> m_actionChain;
    CObjectPtr m_pCurrentAnnot;
    // ---- end of annotations and actions -----------------------------------------------
    // ---- Interactive forms -------------------------------------------------------------
public:
    // NeedAppearances, XFA, DR under prepare to convert, the field tree, the signed-file
    // cross-reference rule; true.
    bool OnAcroForm(CObjectPtr const& pForm) override;
    // One field under its parent (empty for a top-level field) and its kids; true.
    virtual bool OnFormField(CObjectPtr const& pField, CObjectPtr const& pParent);

protected:
    // Fields whose kids were walked in this form check.
    std::unordered_set<std::uintptr_t> m_walkedFields;
    // ---- end of interactive forms -----------------------------------------------------
    // ---- Logical structure and marked content -------------------------------------------
public:
    // One queued structure element: the element, the object that led to it (the tree root
    // or an element) and its depth (children of the root have depth 0).
    struct StructElemTask {
        CObjectPtr pElem;
        CObjectPtr pParent;
        int nDepth = 0;
    };

    // The structure tree, breadth first (each element once), then its ParentTree as a
    // number tree; always true. The catalog check calls it before the pages.
    bool OnStructTreeRoot(CObjectPtr const& pRoot) override;
    // Checks one element and queues its child elements; always true.
    virtual bool OnStructElem(CObjectPtr const& pElem, CObjectPtr const& pParent, int nDepth);
    // Whether the type is a standard structure type of the validated version, directly or
    // through the RoleMap; the verdict is kept in the structure-type map.
    bool MapsToStandardStructType(char const* szType);
    // The ParentTree entry of the key: with bSingle the structure element of a
    // StructParent (whose OBJR child must name pObj or pOwner in strict mode), otherwise
    // the array of elements by MCID of a StructParents. Empty when there is no usable one.
    virtual CObjectPtr OnStructParent(int nKey, bool bSingle, CObjectPtr const& pObj, CObjectPtr const& pOwner);
    // Moves the structure-type map (type name to 1, maps to a standard type, or 2, does
    // not) into the caller's map; this validator's map is empty afterwards.
    void GetStructTypes(RUV::CPtrMap<char*, long>& types);

    // The structure tree root has children.
    bool IsTagged() const noexcept { return m_bTagged; }
    // At level a, a Lang the file states (catalog, structure element, marked-content
    // property list) must be a language tag (RFC 3066 for PDF/A-1, BCP 47 after); other
    // values are findings. With bCheckType (a Lang no dictionary schema types), a value
    // that is no string is a finding at every level.
    void CheckLanguage(CObjectPtr const& pLang, bool bCheckType = false);
    // ORs tagging flags in (2 the structure is defective, 4 referenced content found).
    void AddTaggingFlags(int nFlags) noexcept { m_nTaggingFlags |= nFlags; }
    // The object flags of an object number; 0 for numbers of no object and beyond the
    // flags.
    int ObjFlagOf(int nObjNumber) const noexcept
    {
        return nObjNumber > 0 && nObjNumber < m_objFlags.size() ? m_objFlags[nObjNumber] : 0;
    }
    CObjectPtr const& GetCurrentPage() const noexcept { return m_pCurrentPage; }

    // Deeper structure trees are reported in strict mode.
    static constexpr int c_nMaxStructDepth = 400;

protected:
    // Whether the object is a page of the document's page tree. Read from the tree once
    // per validation without mending it: the page checks run later and report what the
    // file has.
    bool IsDocumentPage(CObjectPtr const& pPage);
    // The Pg rule of elements, MCRs and OBJRs: a present Pg must be a page of the tree.
    bool CheckStructPage(CObjectPtr const& pPage);

    RUV::CObjectBuffer<StructElemTask, false, 170> m_structTasks;
    RUV::CPtrMap<char*, long> m_structTypes;
    // Pages of the page tree by object number, read on the first Pg.
    std::unordered_set<int> m_documentPages;
    bool m_bDocumentPagesRead = false;
    // Elements whose numbers lie beyond the object flags (no flag can mark them checked).
    std::unordered_set<int> m_structElemsUnflagged;
    // ---- end of logical structure and marked content -----------------------------------
};

// Whether the group occurs in the Order array or in an array nested in it, by object
// number. An array reached again through references is searched once, so an Order that
// contains itself ends.
bool InOCOrder(CObjectPtr const& pOCG, CObjectPtr const& pOrder);

// Whether the element has an OBJR child on the page (its own Pg, else the element's) whose
// Obj is the owner or the object.
bool FindObjRef(CObjectPtr const& pElement, CObjectPtr const& pPage, CObjectPtr const& pObj,
                CObjectPtr const& pOwner);
// Whether the element has a child for the MCID of content on the page: an integer (page
// content only, the element's Pg the page) or an MCR whose page, Stm and StmOwn agree.
bool FindMCID(CObjectPtr const& pElement, CObjectPtr const& pPage, CObjectPtr const& pStream,
              CObjectPtr const& pOwner, int nMCID);

// Makes an indirect object's number the validator's current object number for the
// guard's life; a direct object changes nothing.
class CObjectNumberGuard {
public:
    CObjectNumberGuard(CValidator* pValidator, CObjectPtr const& pObject);
    ~CObjectNumberGuard();
    CObjectNumberGuard(CObjectNumberGuard const&) = delete;
    CObjectNumberGuard& operator=(CObjectNumberGuard const&) = delete;

private:
    CValidator* m_pValidator = nullptr;
    int m_nSaved = -1;
};

} // namespace PDF
