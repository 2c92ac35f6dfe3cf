// The documents of split and merge: inputs opened and repaired, outputs closed with what
// was merged into them, and the sibling locks and clean-up tasks that let an input go
// before its output, also on another thread.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdfoutline.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <unordered_set>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errUnrenderedXFA = 0x80410117u;

CObjectPtr Dictionary()
{
    return CObjectPtr(new CDictionaryObject());
}

CObjectPtr Array()
{
    return CObjectPtr(new CArrayObject());
}

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// The sibling maps are keyed by the other document's address.
template <class T> struct SKey {
    explicit SKey(T const* p) noexcept : pDocument(p) {}
    T const* pDocument;
};

template <class T> void* FindLock(RUV::CBasicMap const& map, T const* pDocument)
{
    SKey<T> const key(pDocument);
    return map.GetEntry(&key, sizeof(key));
}

// Releases the reference every entry holds and empties the map; each lock first sees
// its document side cleared under its section.
template <class F> void DetachAll(RUV::CBasicMap& map, F&& clear)
{
    for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i)) {
        auto* const pLock = static_cast<CSiblingLock*>(map.GetValue(i));
        if (!pLock)
            continue;
        pLock->m_section.Enter();
        clear(pLock);
        pLock->m_section.Leave();
        pLock->Release();
    }
    map.Clear();
}

} // namespace

// ---------------------------------------------------------------------------------------
// Sibling locks and tasks

CSiblingLock::~CSiblingLock() = default;

CTask::~CTask() = default;

CClanupInputFileTask::CClanupInputFileTask(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput)
    : m_pInput(pInput), m_pOutput(pOutput), m_pInputFile(pInput ? pInput->GetFile() : nullptr),
      m_pOutputFile(pOutput ? pOutput->GetFile() : nullptr)
{
    CObjectPtr const pCatalog = pInput ? pInput->GetCatalog() : CObjectPtr();
    if (!IsSet(pCatalog) || !pCatalog->IsDictionary())
        return;
    CObjectPtr const pRoot = pCatalog->GetEntry("StructTreeRoot");
    CObjectPtr const pKids = IsSet(pRoot) ? pRoot->GetEntry("K") : CObjectPtr();
    if (IsSet(pKids) && pKids->IsArray()) {
        int const nCount = pKids->GetSize();
        for (int i = 0; i < nCount; ++i) {
            CObjectPtr const pKid = pKids->GetAt(i);
            m_structureKids.push_back(IsSet(pKid) && pKid->IsReference() ? pKid->GetObjNumber() : 0);
        }
    }
    CObjectPtr const pOutlines = pCatalog->GetEntry("Outlines");
    CObjectPtr pItem = IsSet(pOutlines) ? pOutlines->GetEntry("First") : CObjectPtr();
    // A "Next" chain that runs back into itself ends at the first item met again.
    std::unordered_set<int> seen;
    while (IsSet(pItem) && pItem->IsDictionary()) {
        int const nNumber = pItem->IsReference() ? pItem->GetObjNumber() : 0;
        if (nNumber != 0 && !seen.insert(nNumber).second)
            break;
        m_outlineItems.push_back(nNumber);
        pItem = pItem->GetEntry("Next");
    }
}

CClanupInputFileTask::~CClanupInputFileTask() = default;

void CClanupInputFileTask::Execute()
{
    CSplMrgOutputDocument* const pOutput = m_pOutput;
    CFile* const pOutputFile = m_pOutputFile;
    if (!pOutput || !pOutputFile)
        return;
    // The input and its file serve as keys only: both may be gone.
    int const nInput = pOutputFile->GetInputFileNo(m_pInputFile);
    if (nInput >= 0) {
        pOutput->GetDestinationManager().CloseInputFile(nInput);
        for (int nNumber : m_structureKids) {
            if (nNumber <= 0)
                continue;
            CObjectPtr const pElement = pOutputFile->GetOutputObject(m_pInputFile, nNumber);
            if (IsSet(pElement))
                UnlockStructElems(pElement.get());
        }
        if (!m_outlineItems.empty()) {
            pOutput->GetOutlines();
            for (int nNumber : m_outlineItems) {
                if (nNumber <= 0)
                    continue;
                CObjectPtr const pCopy = pOutputFile->GetOutputObject(m_pInputFile, nNumber);
                if (!IsSet(pCopy))
                    continue;
                auto* const pItem = dynamic_cast<COutlineItem*>(pOutput->GetSemanticObject(pCopy->GetObjNumber()));
                if (pItem) {
                    pItem->Store(pOutput);
                    pItem->UnloadChildren();
                }
            }
        }
    }
    pOutputFile->ForgetInputFile(m_pInputFile);
    pOutput->DropSibling(m_pInput);
}

CCleanupTasks::~CCleanupTasks()
{
    Clear();
}

bool CCleanupTasks::Push(CTask* pTask)
{
    if (!pTask)
        return false;
    bool bPushed = false;
    {
        RUV::CMonitor const monitor(&m_section);
        try {
            bPushed = m_queue.Push(reinterpret_cast<long>(pTask));
        } catch (...) {
            bPushed = false;
        }
    }
    if (!bPushed) {
        RUV_LOG_ERROR("A clean-up task could not be queued.");
        delete pTask;
    }
    return bPushed;
}

CTask* CCleanupTasks::Pop()
{
    RUV::CMonitor const monitor(&m_section);
    return reinterpret_cast<CTask*>(m_queue.Pop());
}

void CCleanupTasks::Execute()
{
    // Outside the lock, so that an input closing meanwhile queues behind the running task.
    while (CTask* pTask = Pop()) {
        std::unique_ptr<CTask> const owned(pTask);
        owned->Execute();
    }
}

void CCleanupTasks::Clear()
{
    while (CTask* pTask = Pop())
        delete pTask;
}

unsigned long CCleanupTasks::GetCount()
{
    RUV::CMonitor const monitor(&m_section);
    return m_queue.size();
}

// ---------------------------------------------------------------------------------------
// Helpers of the document-level mergers: what they do until their mergers land


ISplMrgMergerHelper::~ISplMrgMergerHelper() = default;

CSplMrgMergerHelpers::~CSplMrgMergerHelpers() = default;

void CSplMrgMergerHelpers::Add(ISplMrgMergerHelper* pHelper)
{
    if (!pHelper || pHelper == this)
        return;
    for (int i = 0; i < m_helpers.size(); ++i)
        if (m_helpers[i] == pHelper)
            return;
    m_helpers.Add(pHelper);
}

void CSplMrgMergerHelpers::Remove(ISplMrgMergerHelper* pHelper)
{
    for (int i = 0; i < m_helpers.size(); ++i) {
        if (m_helpers[i] == pHelper) {
            m_helpers.Delete(i);
            return;
        }
    }
}

void CSplMrgMergerHelpers::AssociateDocuments(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput)
{
    for (int i = 0; i < m_helpers.size(); ++i)
        m_helpers[i]->AssociateDocuments(pInput, pOutput);
}

bool CSplMrgMergerHelpers::OnTeardownCopyPages(CSplMrgCopier* pCopier, int nFirst, int nLast)
{
    bool bResult = true;
    for (int i = 0; i < m_helpers.size(); ++i)
        bResult = m_helpers[i]->OnTeardownCopyPages(pCopier, nFirst, nLast) && bResult;
    return bResult;
}

void CSplMrgMergerHelpers::CloseOutputDocument(CSplMrgOutputDocument* pOutput)
{
    for (int i = 0; i < m_helpers.size(); ++i)
        m_helpers[i]->CloseOutputDocument(pOutput);
}

CSplMrgMergerHelpers g_mergeHelpers;

namespace {
// The stamp merger is the one helper every copier and output calls. It is registered in
// this unit, right after the list is made; the merger itself is constant-initialised.
struct SRegisterStampMerger {
    SRegisterStampMerger() { g_mergeHelpers.Add(&CSplMrgStampMerger::g_instance); }
} const s_registerStampMerger;
} // namespace

// ---------------------------------------------------------------------------------------
// The common document

CSplMrgDocument::CSplMrgDocument(RUV::CErrorContextPlug* pPlug) : PDFDOC::CDocument(pPlug) {}

CSplMrgDocument::~CSplMrgDocument() = default;

// ---------------------------------------------------------------------------------------
// Input documents

CSplMrgInputDocument::CSplMrgInputDocument(RUV::CErrorContextPlug* pPlug) : CSplMrgDocument(pPlug)
{
    SetFinishesFonts(false);
    // A portfolio opens as itself: its cover pages and its embedded files.
    SetOpenCollectionDocument(false);
}

CSplMrgInputDocument::~CSplMrgInputDocument()
{
    RemoveSiblingData();
    m_pOutputIntent = nullptr;
    m_digests.Close();
}

bool CSplMrgInputDocument::Open(TByteStream* pStream, TByteStream* pSecondStream, CTextString const& password,
                                bool bDuplicate, bool bAllowXFA)
{
    RUV::CObjectArray<TByteStream*> additional;
    if (RUV::IsObjectAddress(pSecondStream))
        additional.Add(pSecondStream);
    // The file reads through a duplicate of the caller's stream, which keeps its own
    // position; the document is never opened for an update.
    CByteStreamPtr pDuplicate;
    TByteStream* pRead = pStream;
    if (bDuplicate && RUV::IsObjectAddress(pStream)) {
        pDuplicate = CByteStreamPtr(pStream->Duplicate());
        if (RUV::IsObjectAddress(pDuplicate.get()))
            pRead = pDuplicate.get();
    }
    bool const bOpened = PDF::CDocument::Open(pRead, additional, password, false);
    if (!bOpened)
        return false;
    if (!bAllowXFA && GetXFANeedsRendering()) {
        RUV::IErrorContext::ReportError(GetErrorContext(), new CError(c_errUnrenderedXFA, 0));
        PDFDOC::CDocument::Close();
        return false;
    }
    RepairOptionalContent();
    ChooseOutputIntent();
    return true;
}

void CSplMrgInputDocument::RepairOptionalContent()
{
    CObjectPtr const& pCatalog = GetCatalog();
    if (!IsSet(pCatalog))
        return;
    CObjectPtr const pProperties = pCatalog->GetEntry("OCProperties");
    CObjectPtr const pDefault = IsSet(pProperties) ? pProperties->GetEntry("D") : CObjectPtr();
    if (!IsSet(pDefault) || !pDefault->IsDictionary())
        return;
    CObjectPtr const pBaseState = pDefault->GetEntry("BaseState");
    if (!IsSet(pBaseState) || !pBaseState->NameIs("OFF"))
        return;
    CObjectPtr const pOn = pDefault->GetEntry("ON");
    std::unordered_set<CObject const*> on;
    int const nOn = IsSet(pOn) && pOn->IsArray() ? pOn->GetSize() : 0;
    for (int i = 0; i < nOn; ++i) {
        CObjectPtr const pGroup = pOn->GetAt(i);
        if (IsSet(pGroup))
            on.insert(pGroup.get());
    }
    pDefault->DeleteEntry("BaseState");
    pDefault->DeleteEntry("OFF");
    CObjectPtr const pOff = Array();
    CObjectPtr const pGroups = pProperties->GetEntry("OCGs");
    int const nGroups = IsSet(pGroups) && pGroups->IsArray() ? pGroups->GetSize() : 0;
    for (int i = 0; i < nGroups; ++i) {
        CObjectPtr const pGroup = pGroups->GetAt(i);
        // Identity of the loaded objects: the same group object, not an equal one.
        if (IsSet(pGroup) && on.count(pGroup.get()) == 0)
            pOff->Add(pGroup);
    }
    if (pOff->GetSize() > 0)
        pDefault->AddEntry("OFF", pOff);
    pDefault->DeleteEntry("ON");
    RUV_LOG_INFO("The default optional-content configuration with base state OFF was rewritten as an OFF list.");
}

void CSplMrgInputDocument::ChooseOutputIntent()
{
    CObjectPtr const& pCatalog = GetCatalog();
    CObjectPtr const pIntents = IsSet(pCatalog) ? pCatalog->GetEntry("OutputIntents") : CObjectPtr();
    if (!IsSet(pIntents) || !pIntents->IsArray())
        return;
    int const nCount = pIntents->GetSize();
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pIntent = pIntents->GetAt(i);
        if (!IsSet(pIntent) || !pIntent->IsDictionary())
            continue;
        CObjectPtr const pSubtype = pIntent->GetEntry("S");
        if (!IsSet(pSubtype) || !(pSubtype->NameIs("GTS_PDFA1") || pSubtype->NameIs("GTS_PDFX")))
            continue;
        // A PDF/A or PDF/X intent that is passed over leaves the input without one, so
        // every such entry says why (an output would otherwise lose it unseen).
        CObjectPtr const pProfile = pIntent->GetEntry("DestOutputProfile");
        if (!IsSet(pProfile) || !pProfile->IsStream()) {
            RUV_LOG_WARN("Output intent {:d} is passed over: it has no profile stream.", i);
            continue;
        }
        CByteStreamPtr const pData = pProfile->GetDecodedStream();
        if (!RUV::IsObjectAddress(pData.get())) {
            RUV_LOG_WARN("Output intent {:d} is passed over: its profile cannot be decoded.", i);
            continue;
        }
        DOC::ClcmsProfile const profile(pData.get());
        if (!profile.IsValid()) {
            if (!DOC::Clcms::GetContext())
                RUV_LOG_ERROR("Output intent {:d} is passed over: Little CMS could not be set up to read its profile.",
                              i);
            else
                RUV_LOG_WARN("Output intent {:d} is passed over: its profile is not a valid ICC profile.", i);
            continue;
        }
        int nComponents = 0;
        switch (profile.GetColorSpace()) {
        case DOC::CCMS::eCSGray:
            nComponents = 1;
            break;
        case DOC::CCMS::eCSRGB:
            nComponents = 3;
            break;
        case DOC::CCMS::eCSCMYK:
            nComponents = 4;
            break;
        default:
            break;
        }
        if (nComponents == 0) {
            RUV_LOG_WARN("Output intent {:d} is passed over: its profile is neither a gray, an RGB nor a CMYK profile.",
                         i);
            continue;
        }
        CObjectPtr const pN = pProfile->GetEntry("N");
        if (!IsSet(pN) || !pN->IsInteger() || pN->GetIntegerValue() != nComponents) {
            pProfile->AddEntry("N", CObjectPtr(new CIntegerObject(nComponents)));
            RUV_LOG_INFO("The output profile's N was set to {:d}.", nComponents);
        }
        m_pOutputIntent = pIntent;
        return;
    }
}

bool CSplMrgInputDocument::Close()
{
    // Closing what is not open has nothing left to fail.
    if (!IsOpen()) {
        PDFDOC::CDocument::Close();
        return true;
    }
    RemoveSiblingData();
    m_digests.Close();
    m_pOutputIntent = nullptr;
    m_plainEmbeddedFiles.Clear();
    m_bPlainEmbeddedFilesLoaded = false;
    return PDFDOC::CDocument::Close();
}

void CSplMrgInputDocument::RemoveSiblingData()
{
    DetachAll(m_siblings, [this](CSiblingLock* pLock) {
        // The output cannot finish detaching while this section is held, so it is still
        // there to take the task; its queue's lock is taken inside this one.
        if (CSplMrgOutputDocument* const pOutput = pLock->m_pOutput)
            pOutput->GetCleanupTasks().Push(new CClanupInputFileTask(this, pOutput));
        pLock->m_pInput = nullptr;
    });
}

CSiblingLock* CSplMrgInputDocument::FindSibling(CSplMrgOutputDocument* pOutput) const
{
    return static_cast<CSiblingLock*>(FindLock(m_siblings, pOutput));
}

// ---------------------------------------------------------------------------------------
// Output documents

CSplMrgOutputDocument::CSplMrgOutputDocument(RUV::CErrorContextPlug* pPlug)
    : CSplMrgDocument(pPlug), m_destinations(this), m_pForm(Dictionary()), m_pFormFields(new CFormFieldArray()),
      m_pColorantDictionary(Dictionary()), m_parentTree(this, 7), m_pStructureKids(Array())
{
    // No compliance chosen yet: the copiers raise it as inputs are merged.
    PDF::CDocument::SetCompliance(TPDFCompliance(0));
}

CSplMrgOutputDocument::~CSplMrgOutputDocument()
{
    RemoveSiblingData();
    // Unrun: the documents they would clean up after are going.
    m_cleanupTasks.Clear();
    m_secondCopies.Clear();
    m_objectCache.Clear();
}

CSiblingLock* CSplMrgOutputDocument::FindSibling(CSplMrgInputDocument* pInput) const
{
    return static_cast<CSiblingLock*>(FindLock(m_siblings, pInput));
}

void CSplMrgOutputDocument::DropSibling(CSplMrgInputDocument const* pInput)
{
    SKey<CSplMrgInputDocument> const key(pInput);
    auto* const pLock = static_cast<CSiblingLock*>(m_siblings.Delete(&key, sizeof(key)));
    if (pLock)
        pLock->Release();
}

void CSplMrgOutputDocument::RemoveSiblingData()
{
    DetachAll(m_siblings, [](CSiblingLock* pLock) { pLock->m_pOutput = nullptr; });
    // No association with an input survives; the inputs are never read for it.
    if (CFile* const pFile = GetFile())
        pFile->ForgetInputFiles();
}

void CSplMrgOutputDocument::ScheduleInputDocumentCleanup(CSplMrgInputDocument* pInput)
{
    m_cleanupTasks.Push(new CClanupInputFileTask(pInput, this));
}

CObjectPtr CSplMrgOutputDocument::CreateSaveOp()
{
    if (IsSet(m_pSaveOp))
        return m_pSaveOp;
    CFile* const pFile = GetFile();
    if (!pFile || !IsOpen())
        return CObjectPtr();
    CObjectPtr const pObject = pFile->CreateObject(0, 0, 9);
    if (!IsSet(pObject))
        return CObjectPtr();
    pObject->SetValueObject(Dictionary());
    // Counted: the object may keep the data stream.
    CByteStreamPtr const pData(new RUV::CMemoryStream(0, 8192));
    pData->Write(reinterpret_cast<unsigned char const*>("q\n"), 2);
    pData->Reset();
    if (!pObject->Encode(pData.get(), nullptr, CObjectPtr()))
        return CObjectPtr();
    pObject->Store(true);
    m_pSaveOp = pObject;
    return m_pSaveOp;
}

void CSplMrgOutputDocument::WriteForm()
{
    CObjectPtr const& pCatalog = GetCatalog();
    if (IsSet(m_pForm) && m_pForm->IsReference()) {
        m_pForm->Unlock();
        m_pForm->Store(true);
    }
    if (m_pFormFields && m_pFormFields->GetCount() > 0) {
        CObjectPtr const pFields(m_pFormFields->Store(this));
        if (IsSet(pFields) && IsSet(m_pForm)) {
            m_pForm->AddEntry("Fields", pFields);
            if (IsSet(m_pDefaultResources))
                m_pForm->AddEntry("DR", m_pDefaultResources);
            pCatalog->AddEntry("AcroForm", m_pForm);
        }
        m_pFormFields->Clear();
    }
    // Kept loaded while later inputs merged their resources into it.
    if (IsSet(m_pDefaultResources) && m_pDefaultResources->IsReference() && m_pDefaultResources->IsLocked()) {
        m_pDefaultResources->Unlock();
        m_pDefaultResources->Store(true);
    }
    m_pForm = nullptr;
    m_pDefaultResources = nullptr;
}

void CSplMrgOutputDocument::WriteStructure()
{
    CObjectPtr const& pCatalog = GetCatalog();
    bool const bWritten = IsSet(m_pStructureKids) && m_pStructureKids->GetSize() > 0 && IsSet(m_pStructTreeRoot);
    if (bWritten)
        UnlockStructElems(m_pStructureKids.get());
    // Elements the tree does not reach (a broken or cyclic "P" in an input) would stay
    // locked and never be written, although the parent tree refers to them.
    if (CFile* const pFile = GetFile())
        for (int nNumber : m_structElems) {
            CObjectPtr const pElement = pFile->GetObject(nNumber, 0);
            if (IsSet(pElement) && pElement->IsLocked())
                UnlockStructElems(pElement.get());
        }
    m_structElems.clear();
    if (bWritten) {
        m_pStructTreeRoot->AddEntry("K", m_pStructureKids);
        CObjectPtr const pParentTree = m_parentTree.Finalize();
        if (IsSet(pParentTree)) {
            m_pStructTreeRoot->AddEntry("ParentTree", pParentTree);
            pParentTree->Store(true);
        }
        m_pStructTreeRoot->AddEntry("ParentTreeNextKey", CObjectPtr(new CIntegerObject(m_parentTree.GetParentTreeNextKey())));
        CObjectPtr const pRoleMap = m_pStructTreeRoot->GetEntry("RoleMap");
        if (IsSet(pRoleMap) && pRoleMap->IsReference())
            pRoleMap->Unlock();
        if (m_pStructTreeRoot->IsReference()) {
            m_pStructTreeRoot->Unlock();
            m_pStructTreeRoot->Store(true);
        }
        pCatalog->AddEntry("StructTreeRoot", m_pStructTreeRoot);
    } else {
        m_bMarked = false;
        // A root made for inputs that contributed no element is not written.
        if (IsSet(m_pStructTreeRoot)) {
            CObjectPtr const pEntry = pCatalog->GetEntry("StructTreeRoot");
            if (IsSet(pEntry) && pEntry->IsReference() && pEntry->GetObjNumber() == m_pStructTreeRoot->GetObjNumber())
                pCatalog->DeleteEntry("StructTreeRoot");
            if (m_pStructTreeRoot->IsLocked())
                m_pStructTreeRoot->Unlock();
        }
    }
    m_pStructTreeRoot = nullptr;
    m_parentTree.Clear();
    m_pStructureKids = Array();
}

void CSplMrgOutputDocument::AdjustCollection()
{
    CObjectPtr const& pCatalog = GetCatalog();
    CObjectPtr const pCollection = pCatalog->GetEntry("Collection");
    if (!IsSet(pCollection))
        return;
    if (GetEmbeddedFilesTree().GetCount() > 0 || GetEmbeddedFilesCount() > 0 || GetPageCount() > 1) {
        pCatalog->DeleteEntry("Collection");
        return;
    }
    CObjectPtr const pInitial = pCollection->GetEntry("D");
    if (IsSet(pInitial) && !IsSet(GetEmbeddedFile(pInitial)))
        pCollection->DeleteEntry("D");
}

bool CSplMrgOutputDocument::Close()
{
    // Closing what is not open has nothing left to fail.
    if (!IsOpen()) {
        PDFDOC::CDocument::Close();
        return true;
    }
    m_digests.Close();
    m_destinations.Close();
    m_cleanupTasks.Execute();
    g_mergeHelpers.CloseOutputDocument(this);
    m_pOutputIntent = nullptr;
    m_pColorantDictionary = Dictionary();

    CObjectPtr const& pCatalog = GetCatalog();
    if (IsSet(pCatalog)) {
        CObjectPtr const pDests = m_namedDestinations.Store(this);
        if (IsSet(pDests)) {
            CObjectPtr pNames = pCatalog->GetEntry("Names");
            if (!IsSet(pNames) || !pNames->IsDictionary()) {
                pNames = Dictionary();
                pCatalog->AddEntry("Names", pNames);
            }
            pNames->AddEntry("Dests", pDests);
        }
        m_namedDestinations.Clear();

        COutline* const pOutlines = GetOutlines();
        if (pOutlines && pOutlines->HasChildren()) {
            // Touched only when it changes: a catalog rewritten unchanged would add a
            // revision after one that must stay the last (a signed one).
            if (PDF::CObject* const pRoot = pOutlines->Store(this))
                if (pCatalog->GetEntry("Outlines").get() != pRoot)
                    pCatalog->AddEntry("Outlines", CObjectPtr(pRoot));
        }

        WriteForm();
        WriteStructure();
        if (m_bMarked) {
            CObjectPtr const pMarkInfo = Dictionary();
            pMarkInfo->AddEntry("Marked", CObjectPtr(new CBooleanObject(true)));
            pCatalog->AddEntry("MarkInfo", pMarkInfo);
            m_bMarked = false;
        }
        AdjustCollection();
    }
    RemoveSiblingData();
    m_secondCopies.Clear();
    m_objectCache.Clear();
    m_pSaveOp = nullptr;
    return PDFDOC::CDocument::Close();
}

} // namespace PDF
