// The validator object: members, options, the Open, Validate and Close phases, the
// passes after the walk and the object flags.
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfstdstructtypes.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>

#include <cstring>
#include <exception>

namespace PDF {

namespace {

// Reported by Validate when the walk ends through an exception that leaves no CError to report.
constexpr TPDFErrorCode c_errStopped = 0x80410601;
constexpr TPDFErrorCode c_errNoCompliance = 0x83410546;
constexpr TPDFErrorCode c_errNoMarkedContent = 0x03428625;
constexpr TPDFErrorCode c_errNotAssociated = 0x0041880B;
constexpr TPDFErrorCode c_errNotConforming = 0x83410612;

// The handler offers no way to clear its last code and the OR of its codes; a derived
// class may name them as members of the base.
struct CHandlerFlags : RUV::CErrorHandler {
    // The member pointers are named through CHandlerFlags, which grants access to them as
    // inherited members, but their type belongs to RUV::CErrorHandler. They therefore apply to any
    // handler object and no cast to CHandlerFlags is needed.
    static void Reset(RUV::CErrorHandler* pHandler) noexcept
    {
        if (!RUV::IsObjectAddress(pHandler))
            return;
        pHandler->*(&CHandlerFlags::m_lastCode) = 0;
        pHandler->*(&CHandlerFlags::m_nFlags) = 0;
    }
};

} // namespace

// The standard structure types every validator looks its types up in: made when the
// library loads.
CStdStructTypeList CStdStructTypeList::m_instance;

// ---------------------------------------------------------------------------------------
// Construction

CValidator::CValidator(CDocument* pDocument) : CDocTraverser(pDocument), m_observer(this)
{
    // Without a document or a file, m_compliance keeps its default; Validate picks a fallback
    // later.
    CFile* const pFile = pDocument ? pDocument->GetFile() : nullptr;
    if (RUV::IsObjectAddress(pFile))
        m_compliance = pFile->GetValidateCompliance().GetCompliance();
}

CValidator::~CValidator()
{
    // A file still listed here would keep a listener pointer to a destroyed validator.
    LeaveCallers();
}

// Resets options and result flags to their defaults and takes the compliance from the file again.
// Collections such as m_objFlags and the list of listened files are not touched; Close handles
// those.
void CValidator::Init()
{
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    m_compliance = RUV::IsObjectAddress(pFile) ? pFile->GetValidateCompliance().GetCompliance() : 0;
    m_bStopOnError = m_bValidating = m_bPrepareToConvert = false;
    m_bRecordFindings = true;
    m_bReportDetails = m_bReportSummary = m_bNoTempFiles = false;
    m_bStrictMode = false;
    m_nIssueCategories = m_nSavedIssueCategories = 0;
    m_bConforming = m_bSavedConforming = true;
    m_bFindingSeen = m_bSavedFindingSeen = false;
    m_nObjNo = 0;
    m_nPartUpgradeHint = 0;
    m_bNumberLimits = true;
    m_bGStateOverflow = false;
}

// ---------------------------------------------------------------------------------------
// Open

bool CValidator::Open(RUV::IBasicStream<unsigned char>* pStream, CTextString const& password,
                      TPDFCompliance compliance)
{
    // A compliance of 0 asks for the document's own claim. It stays 0 when the probe cannot open
    // the stream, and the end of Open then reports c_errNoCompliance.
    if (compliance == 0 && RUV::IsObjectAddress(pStream)) {
        // The claim is read by a document of its own, which reports nothing and leaves
        // the validated document untouched.
        CDocument probe(static_cast<RUV::IErrorContext*>(nullptr));
        probe.SetOpenCollectionDocument(false);
        if (probe.Open(pStream, password, false))
            compliance = probe.GetClaimedCompliance();
        probe.Close();
        // The probe has consumed the stream, so it is reset before the validated document reads
        // it.
        pStream->Reset();
    }
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    // The file applies the PDF/A rules while it reads.
    if (RUV::IsObjectAddress(pFile))
        pFile->SetValidateCompliance(compliance, m_bStrictMode);

    m_pOutputIntentProfile = nullptr;
    m_pOutputIntentColorSpace = nullptr;
    // The spaces marked belong to the document's previous opening.
    m_checkedColorSpaces.clear();
    // The result flags are cleared before the document is opened, because reading it can already
    // report findings that must count.
    m_nIssueCategories = m_nSavedIssueCategories = 0;
    m_compliance = compliance;
    m_bConforming = m_bSavedConforming = true;
    m_bFindingSeen = m_bSavedFindingSeen = false;
    m_bStopOnError = false;
    m_bValidating = false;

    // PDF/A-2 and PDF/A-3 validate the document itself, not the initial document of a
    // portable collection.
    if (m_pDocument)
        m_pDocument->SetOpenCollectionDocument(compliance < 0x1700);
    // Listening starts before the document opens, so that objects loaded during opening reach
    // CFileEvent_OnLoadObject too.
    if (m_compliance.IsPDFA() && RUV::IsObjectAddress(pFile))
        ListenTo(pFile);
    ResetHandlerFlags();
    m_observer.Start();

    bool bResult = false;
    {
        CStaticContextDescription const desc(m_pChainTop, "file");
        RUV::CDynamicContextGuard const guard(this);
        bResult = m_pDocument && m_pDocument->Open(pStream, password, false);
        // This snapshot holds what opening alone found. Validate starts from it, so a second
        // Validate keeps the findings of Open but drops those of the first run. The
        // missing-compliance finding below comes after the snapshot and is not part of it.
        m_nSavedIssueCategories = m_nIssueCategories;
        m_bSavedConforming = m_bConforming;
        m_bSavedFindingSeen = m_bFindingSeen;
        // The document did open here, yet without a compliance there is nothing to validate
        // against, so the caller gets false.
        if (bResult && compliance == 0) {
            ReportError(new RUV::CError(c_errNoCompliance));
            bResult = false;
        }
    }
    return bResult;
}

// ---------------------------------------------------------------------------------------
// Validate

bool CValidator::Validate()
{
    m_pOutputIntentProfile = nullptr;
    m_pOutputIntentColorSpace = nullptr;
    // Back to the state saved by Open rather than to zero, so that findings made while reading the
    // file still count against conformance.
    m_nIssueCategories = m_nSavedIssueCategories;
    m_bConforming = m_bSavedConforming;
    m_bFindingSeen = m_bSavedFindingSeen;
    m_bValidating = false;
    m_nPartUpgradeHint = 0;
    m_bTagged = false;
    m_nTaggingFlags = 0;
    m_bNumberLimits = true;
    m_bInStructTree = false;
    m_bSigned = m_bDirectAnnotAppearance = m_bAnnotAppearanceGenerated = m_bGStateOverflow = false;
    m_inconsistentColorants.Clear();
    m_fileSpecs.Clear();
    // The structure types, the pages Pg entries may name and the elements beyond the
    // object flags belong to this validation.
    m_structTypes.Clear();
    m_documentPages.clear();
    m_bDocumentPagesRead = false;
    m_structElemsUnflagged.clear();
    m_nPageNo = 0;
    m_bInPage = false;
    m_nObjNo = 0;

    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    // The level given to Open wins, then the one the file holds, then plain PDF 1.4.
    if (m_compliance.IsEmpty()) {
        TPDFCompliance const fromFile =
            RUV::IsObjectAddress(pFile) ? pFile->GetValidateCompliance().GetCompliance() : 0;
        m_compliance = fromFile != 0 ? fromFile : ePDF14;
    }
    // Nothing to walk in a document that is not open.
    if (!RUV::IsObjectAddress(pFile) || !m_pDocument->IsOpen())
        return false;

    int const nCount = pFile->GetXRefTable().GetCount();
    {
        CXRefTable& table = pFile->GetXRefTable();
        // Only objects the table already holds can carry user data from an earlier run; entries
        // without an object are skipped and nothing is loaded for this.
        for (int n = table.GetNextEntryNumber(0); n < nCount; n = table.GetNextEntryNumber(n + 1)) {
            CIndirectObject* const pObject = table.GetEntry(n).m_pObject;
            if (RUV::IsObjectAddress(pObject))
                static_cast<CObject*>(pObject)->SetUserData(nullptr);
        }
    }
    // The per-validation marks of colour spaces the document keeps (fonts and font
    // descriptors gain theirs with the font checks).
    static int const s_aiDeviceSpaces[] = {0, 1, 2, 9};
    for (int iType : s_aiDeviceSpaces)
        if (CColorSpace* pSpace = m_pDocument->CreateColorSpace(iType))
            pSpace->m_bChecked = false;
    ClearColorSpaceMarks();
    ClearFontMarks();
    // Form results kept by page belong to the last validation.
    m_formResults.clear();
    m_formResultsPage = 0;

    if (m_compliance.IsPDFA()) {
        // One slot per cross-reference entry, capped at c_nMaxObjFlags so that a huge table cannot
        // demand a huge array. AddObjFlag keeps to the same cap.
        m_objFlags.SetSize(nCount < c_nMaxObjFlags ? nCount : c_nMaxObjFlags);
        ListenTo(pFile);
    }

    m_observer.Start();
    bool const bWasValidating = m_bValidating;
    bool bResult = true;
    RUV::CError* pCaught = nullptr;
    bool bOtherException = false;
    try {
        RUV::CDynamicContextGuard const guard(this);
        m_bValidating = true;
        // Restored by a destructor, so the flag is right again on the early return and, through
        // stack unwinding, before a catch block runs.
        struct CRestore {
            bool& m_b;
            bool m_bOld;
            ~CRestore() { m_b = m_bOld; }
        } const restore{m_bValidating, bWasValidating};

        // The checks run in this order and the first false ends the validation. The catalog comes
        // last; walking from it loads the objects it reaches, and the load events set the flags
        // the next pass relies on.
        if (!OnFile(pFile) || !OnEncrypt(pFile->GetEncryptDictionary()) || !OnInfo(pFile->GetInfoObject()) ||
            !OnCatalog(pFile->GetRootObject()))
            return false;

        if (m_compliance.IsPDFA()) {
            // Must follow the walk: whatever has no eObjFlagLoaded by now was not reached from the
            // checks above.
            ValidateUnreferencedObjects(pFile);
            if (m_compliance.GetConformanceLevel() == CCompliance::eLevelA && (m_nTaggingFlags & 4) == 0 &&
                m_bStrictMode)
                ReportError(CValidatorErrors::Create(c_errNoMarkedContent, eIssueStructure));
        }
        // The used-font pass.
        RunFontPass();
        if (m_compliance.IsPDFA() && m_compliance.GetPDFAPart() == 3)
            CheckAssociatedFiles();
    } catch (RUV::CError* pError) {
        // The shared out-of-memory error belongs to nobody: a copy of it is reported.
        if (pError == RUV::CError::GetMemoryAllocateError()) {
            // Cloning allocates and can fail for the same reason as the original error; the
            // generic c_errStopped is then reported instead.
            try {
                pCaught = pError->Clone();
            } catch (...) {
                pCaught = nullptr;
                bOtherException = true;
            }
        } else {
            pCaught = pError;
        }
    } catch (...) {
        bOtherException = true;
    }
    // The guard is gone and validating is off: the report cannot stop again. Running
    // out of memory while reporting leaves the finding out.
    try {
        if (pCaught)
            ReportError(pCaught);
        else if (bOtherException)
            ReportError(new RUV::CError(c_errStopped));
    } catch (RUV::CError* pError) {
        // An error caught by pointer belongs to the catcher and is deleted, except the shared
        // out-of-memory object, which must survive.
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
    }
    if (pCaught || bOtherException)
        bResult = false;
    // Runs after a caught exception too, so that the closing finding and the requested reports are
    // still produced.
    if (!RunEndSteps())
        bResult = false;
    return bResult;
}

void CValidator::ValidateUnreferencedObjects(CFile* pFile)
{
    CXRefTable& table = pFile->GetXRefTable();
    int const nCount = table.GetCount();
    // Starts at 1 because object 0 is the head of the free list and never a real object.
    for (int n = table.GetNextEntryNumber(1); n < nCount; n = table.GetNextEntryNumber(n + 1)) {
        if ((m_objFlags[n] & eObjFlagLoaded) != 0)
            continue;
        CXRefTable::CEntry const& entry = table.GetEntry(n);
        if (entry.m_type == CXRefTable::eFree)
            continue;
        // Only an in-use entry carries a generation of its own; an object kept in an object stream
        // has generation 0 by definition.
        CObjectPtr const pObject =
            pFile->GetObject(n, entry.m_type == CXRefTable::eInUse ? entry.m_nGeneration : 0);
        if (!RUV::IsObjectAddress(pObject.get()))
            continue;
        // Findings made while loading or decoding are attributed to this object.
        CObjectNumberGuard const number(this, pObject);
        // Loading and decoding are done for the findings they raise; the decoded data is dropped
        // at once. Unloading afterwards keeps the pass from holding every orphaned object in
        // memory.
        pObject->Load();
        if (pObject->IsStream())
            CByteStreamPtr const pDecoded = pObject->GetDecodedStream();
        pObject->Unload();
    }
}

void CValidator::CheckAssociatedFiles()
{
    // Goes through the file specifications gathered during the walk and reports each one that
    // nothing marked with eObjFlagAssociatedFile. This is only complete once the walk has ended.
    for (int i = m_fileSpecs.GetBegin(); i != m_fileSpecs.GetEnd(); i = m_fileSpecs.GetNext(i)) {
        auto* pMember = static_cast<RUV::IObject*>(m_fileSpecs.GetAt(i));
        auto* pSpec = RUV::IsObjectAddress(pMember) ? dynamic_cast<CObject*>(pMember) : nullptr;
        if (!pSpec)
            continue;
        int const nObjNo = pSpec->GetObjNumber();
        // A number below 1 or beyond the array has no flag to look up, so such a specification is
        // reported as not associated.
        if (nObjNo >= 1 && nObjNo < m_objFlags.size() && (m_objFlags[nObjNo] & eObjFlagAssociatedFile) != 0)
            continue;
        auto* pFinding = new CError(c_errNotAssociated, nObjNo);
        RUV::CBasicString<unsigned short> name;
        // The name is only extra detail; without one the finding is still reported.
        if (CFileSpec(CObjectPtr(pSpec)).GetSystemIndependentFileName(name, nullptr))
            pFinding->GetProperties().Add("name", name.data());
        CValidatorErrors::SetIssueCategory(pFinding, eIssuePdf);
        ReportError(pFinding);
    }
}

bool CValidator::RunEndSteps()
{
    bool bResult = true;
    // Comes before the observer stops, so that the final non-conformance finding is observed like
    // the others.
    if (!OnValidateEnd())
        bResult = false;
    m_observer.Stop();
    m_inconsistentColorants.Sort();
    // Sorting has put equal names side by side. Going from the end, a deletion moves only entries
    // already compared: for A, A, B, index 2 stays, index 1 equals index 0 and goes, leaving A, B.
    for (int i = m_inconsistentColorants.size() - 1; i > 0; --i) {
        char const* a = m_inconsistentColorants[i];
        char const* b = m_inconsistentColorants[i - 1];
        if (a && b && std::strcmp(a, b) == 0)
            m_inconsistentColorants.Delete(i);
    }
    // Written last, when the colorant list is free of duplicates and the closing finding has been
    // reported.
    if (m_bReportDetails)
        WriteDetailReport();
    if (m_bReportSummary)
        WriteSummaryReport();
    return bResult;
}

bool CValidator::OnValidateEnd()
{
    // Adds one overall finding on top of the individual ones. It does not change the return value,
    // so a non-conforming document alone does not make this step fail.
    if (!m_bConforming)
        ReportError(new RUV::CError(c_errNotConforming));
    return true;
}

// ---------------------------------------------------------------------------------------
// Close

bool CValidator::Close()
{
    // Drops what belongs to the document and stops listening to its files. The document itself is
    // not closed here.
    ResetHandlerFlags();
    if (m_observer.IsStarted())
        m_observer.Stop();
    m_observer.Clear();
    m_objFlags.Clear();
    m_checkedColorSpaces.clear();
    m_fileSpecs.Clear();
    m_fontProps.Clear();
    m_structTypes.Clear();
    m_structTasks.ShrinkSize(0, true);
    m_documentPages.clear();
    m_bDocumentPagesRead = false;
    m_structElemsUnflagged.clear();
    LeaveCallers();
    return true;
}

// ---------------------------------------------------------------------------------------
// Object flags and file events

void CValidator::GetObjFlags(RUV::CBasicArray<int>& flags)
{
    // The array is moved out, not copied. The validator is left without flags, so this belongs
    // after the passes that read them.
    flags = static_cast<RUV::CBasicArray<int>&&>(m_objFlags);
    m_objFlags.Clear();
}

void CValidator::AddObjFlag(int nObjNumber, int nFlags)
{
    // Flags are only ever added, never removed. The array grows on demand: with 10 slots, object
    // 12 enlarges it to 13. Negative numbers and those from c_nMaxObjFlags on are silently
    // ignored.
    if (nObjNumber < 0)
        return;
    if (nObjNumber >= m_objFlags.size()) {
        if (nObjNumber >= c_nMaxObjFlags)
            return;
        m_objFlags.SetSize(nObjNumber + 1);
        // Checked again in case the array could not grow.
        if (nObjNumber >= m_objFlags.size())
            return;
    }
    m_objFlags[nObjNumber] |= nFlags;
}

void CValidator::CFileEvent_OnLoadObject(CFile*, int nObjNumber, int)
{
    AddObjFlag(nObjNumber, eObjFlagLoaded);
}

void CValidator::ListenTo(CFile* pFile)
{
    if (!RUV::IsObjectAddress(pFile))
        return;
    // Only a successful registration is recorded, so LeaveCallers undoes exactly those made here.
    if (pFile->AddListener(this))
        m_listenedFiles.Add(pFile);
}

void CValidator::LeaveCallers()
{
    while (!m_listenedFiles.empty()) {
        CFile* const pFile = m_listenedFiles[m_listenedFiles.size() - 1];
        // The entry leaves the list before the file is told. Should RemoveListener lead back to
        // OnRemoveFromCaller, that finds nothing left to delete, and the loop reads the size
        // afresh each time.
        m_listenedFiles.Delete(m_listenedFiles.size() - 1);
        pFile->RemoveListener(this);
    }
}

void CValidator::OnRemoveFromCaller(RUV::CEventCallerBase* pCaller)
{
    // The caller is dropping this listener, so its pointer must not stay for LeaveCallers to use
    // later. Going backwards keeps the indices valid while deleting.
    for (int i = m_listenedFiles.size() - 1; i >= 0; --i)
        if (static_cast<RUV::CEventCallerBase*>(m_listenedFiles[i]) == pCaller)
            m_listenedFiles.Delete(i);
}

void CValidator::ResetHandlerFlags()
{
    CHandlerFlags::Reset(RUV::IErrorContext::GetErrorHandler(this));
}

void CValidator::OnNewValidationError(CErrorRecorder::CError const&) const {}

// ---------------------------------------------------------------------------------------
// Object-number guard

CObjectNumberGuard::CObjectNumberGuard(CValidator* pValidator, CObjectPtr const& pObject)
{
    // A direct object has number 0 and changes nothing, so its findings stay with the numbered
    // object around it.
    if (!pValidator || !RUV::IsObjectAddress(pObject.get()) || pObject->GetObjNumber() == 0)
        return;
    m_pValidator = pValidator;
    m_nSaved = pValidator->GetObjNo();
    pValidator->SetObjNo(pObject->GetObjNumber());
}

CObjectNumberGuard::~CObjectNumberGuard()
{
    // Guards nest: while object 30 is checked inside object 12, findings name 30, and afterwards
    // 12 again. A guard that did nothing has no validator and restores nothing.
    if (m_pValidator)
        m_pValidator->SetObjNo(m_nSaved);
}

} // namespace PDF
