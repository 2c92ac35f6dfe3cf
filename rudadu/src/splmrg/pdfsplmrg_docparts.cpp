// The document-level parts an assembled output takes from its inputs besides pages:
// embedded and associated files, viewer settings, the output intent, the XMP metadata
// and the Info dictionary; and the documents' plain embedded files and viewer
// preferences set from text.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdfnametree.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvthrownerror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstringutils.h>

#include <climits>
#include <cstring>
#include <string>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errUnknown = 0x8030FFFFu;
// The maker's own page-piece entry, merged by the stamp merger rather than here.
constexpr char c_szMakerPieceInfo[] = "Vorlex AG";

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

bool NameIs(CObjectPtr const& p, char const* szName)
{
    return IsSet(p) && p->IsName() && p->NameIs(szName);
}

// Restores the copier's current context and store flag, also when an exception passes.
class CStateGuard {
public:
    explicit CStateGuard(CSplMrgCopier& copier) noexcept
        : m_copier(copier), m_pContext(copier.GetContext()), m_bStore(copier.GetStore())
    {
    }
    ~CStateGuard()
    {
        m_copier.SetContext(m_pContext);
        m_copier.SetStore(m_bStore);
    }
    CStateGuard(CStateGuard const&) = delete;
    CStateGuard& operator=(CStateGuard const&) = delete;

private:
    CSplMrgCopier& m_copier;
    CContext const* m_pContext;
    bool m_bStore;
};

// A library error is reported as it is, anything else as the unknown fatal error; both
// to the input's file.
void ReportCaught(CSplMrgInputDocument* pInput, std::exception_ptr const& caught)
{
    RUV::IErrorContext* const pContext = pInput ? pInput->GetFile() : nullptr;
    try {
        std::rethrow_exception(caught);
    } catch (RUV::CContextError const& error) {
        RUV::IErrorContext::ReportError(pContext, static_cast<RUV::CContextError*>(error.Clone()));
    } catch (RUV::CContextError* pError) {
        // Errors thrown as pointers (a library that cannot be loaded): reported as they are.
        RUV::ReportThrownContextError(pContext, pError, c_errUnknown);
    } catch (...) {
        RUV::IErrorContext::ReportError(pContext, new CError(c_errUnknown, 0));
    }
}

// A changed object that lives in the output file on its own is written again with the
// change; a direct one travels with its holder.
void MarkChanged(CObjectPtr const& pObject)
{
    if (IsSet(pObject) && pObject->IsReference())
        pObject->SetDirty(true);
}

// A signed base-10 number from the start of the text: white space skipped, reading
// stops at the first non-digit, 0 without digits; saturated to the int range.
int ParseInteger(char const* sz)
{
    if (!sz)
        return 0;
    while (*sz == ' ' || *sz == '\t' || *sz == '\n' || *sz == '\r' || *sz == '\f' || *sz == '\v')
        ++sz;
    bool bNegative = false;
    if (*sz == '+' || *sz == '-')
        bNegative = *sz++ == '-';
    long long n = 0;
    for (; *sz >= '0' && *sz <= '9'; ++sz) {
        n = n * 10 + (*sz - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1;
    }
    if (bNegative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    return static_cast<int>(n);
}

bool IsBooleanPreference(char const* szKey)
{
    for (char const* sz : {"HideToolbar", "HideMenubar", "HideWindowUI", "FitWindow", "CenterWindow",
                           "DisplayDocTitle", "PickTrayByPDFSize"})
        if (std::strcmp(szKey, sz) == 0)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Copier operations

bool CSplMrgCopier::CopyEmbeddedFiles(bool bCopy)
{
    if (!OnCopyFileversion(0))
        return false;
    CObjectPtr const pInputCatalog = m_pSplMrgInput->GetCatalog();
    CObjectPtr const pOutputCatalog = m_pSplMrgOutput->GetCatalog();
    if (!IsSet(pInputCatalog) || !IsSet(pOutputCatalog))
        return false;
    CStateGuard const guard(*this);

    // Document-level associated files of every input are kept, one list after the other.
    CObjectPtr const pInputAF = pInputCatalog->GetEntry("AF");
    int const nAF = IsSet(pInputAF) && pInputAF->IsArray() ? pInputAF->GetSize() : 0;
    for (int i = 0; i < nAF; ++i) {
        m_pContext = nullptr;
        CObjectPtr const pCopy = OnTraverse(pInputAF->GetAt(i));
        if (!IsSet(pCopy))
            continue;
        CObjectPtr pOutputAF = pOutputCatalog->GetEntry("AF");
        if (!IsSet(pOutputAF) || !pOutputAF->IsArray()) {
            pOutputAF = CObjectPtr(new CArrayObject());
            pOutputCatalog->AddEntry("AF", pOutputAF);
        }
        pOutputAF->Add(pCopy);
        MarkChanged(pOutputAF);
    }

    m_pContext = nullptr;
    CObjectPtr const pTree = pInputCatalog->GetEntry("Names")->GetEntry("EmbeddedFiles");
    return OnCopyEmbeddedFiles(pTree.operator->(), bCopy);
}

bool CSplMrgCopier::OnCopyEmbeddedFiles(CObject* pNode, bool bCopy)
{
    if (!RUV::IsObjectAddress(pNode))
        return true;
    // The outermost call owns the walk: the nodes it locked are released when it ends,
    // however it ends.
    bool const bOuter = !m_pEmbeddedFilesWalk;
    if (bOuter)
        m_pEmbeddedFilesWalk = std::make_unique<SNameTreeWalk>();
    struct SWalkEnd {
        CSplMrgCopier* pCopier;
        bool bOuter;
        ~SWalkEnd()
        {
            if (!bOuter || !pCopier->m_pEmbeddedFilesWalk)
                return;
            for (CObjectPtr const& pLocked : pCopier->m_pEmbeddedFilesWalk->locked) {
                pLocked->Unlock();
                pLocked->Unload();
            }
            pCopier->m_pEmbeddedFilesWalk.reset();
        }
    } const end{this, bOuter};
    SNameTreeWalk& walk = *m_pEmbeddedFilesWalk;

    CObjectPtr const pHold(pNode);
    if (pNode->IsReference()) {
        // A node met again (a "Kids" loop, or a shared subtree) is walked once.
        int const nNumber = pNode->GetObjNumber();
        if (!walk.visited.insert(nNumber).second) {
            RUV_LOG_INFO("Loop detected in embedded files for object {:d}", nNumber);
            return true;
        }
        if (pHold->Lock())
            walk.locked.push_back(pHold);
    }

    CObjectPtr const pKids = pNode->GetEntry("Kids");
    if (IsSet(pKids) && pKids->IsArray()) {
        if (walk.nDepth >= c_nMaxTreeDepth) {
            RUV_LOG_ERROR("Maximum embedded files nesting depth {:d} exceeded.", c_nMaxTreeDepth);
            return true;
        }
        ++walk.nDepth;
        int const nKids = pKids->GetSize();
        for (int i = 0; i < nKids; ++i) {
            CObjectPtr const pKid = pKids->GetAt(i);
            OnCopyEmbeddedFiles(pKid.operator->(), bCopy);
        }
        --walk.nDepth;
        return true;
    }

    CObjectPtr const pNames = pNode->GetEntry("Names");
    int const nNames = IsSet(pNames) && pNames->IsArray() ? pNames->GetSize() : 0;
    bool const bAssociated = m_pOutputFile && m_pInputFile && m_pOutputFile->GetInputFileNo(m_pInputFile) >= 0;
    for (int i = 0; i + 1 < nNames; i += 2) {
        CObjectPtr const pName = pNames->GetAt(i);
        CObjectPtr const pSpec = pNames->GetAt(i + 1);
        if (!IsSet(pSpec))
            continue;
        // A file spec that copied pages brought along (an annotation's file, say) is the
        // one named; the others are copied only when asked for.
        CObjectPtr pOutput;
        if (pSpec->IsReference() && bAssociated)
            pOutput = m_pOutputFile->GetOutputObject(m_pInputFile, pSpec->GetObjNumber());
        if (!IsSet(pOutput) && bCopy) {
            CStateGuard const guard(*this);
            m_pContext = nullptr;
            pOutput = OnTraverse(pSpec);
        }
        if (!IsSet(pName) || !pName->IsString() || !IsSet(pOutput) || !pOutput->IsDictionary())
            continue;
        CTextString key(pName->GetStringValue());
        if (!m_pSplMrgOutput->AddEmbeddedFile(key, pOutput.operator->(), false))
            RUV_LOG_ERROR("Embedded file \"{}\" could not be given a free name.", std::string(key.GetLocal()));
    }
    return true;
}

bool CSplMrgCopier::CopyViewerProperties()
{
    if (!OnCopyFileversion(0))
        return false;
    try {
        return OnCopyViewerProperties();
    } catch (...) {
        ReportCaught(m_pSplMrgInput, std::current_exception());
    }
    return false;
}

bool CSplMrgCopier::OnCopyViewerProperties()
{
    Init();
    CObjectPtr const pInputCatalog = m_pSplMrgInput->GetCatalog();
    CObjectPtr const pOutputCatalog = m_pSplMrgOutput->GetCatalog();
    if (!m_bBound || !IsSet(pInputCatalog) || !IsSet(pOutputCatalog))
        return false;
    CStateGuard const guard(*this);

    // The name and list mode of the default optional-content configuration follow the
    // input whose viewer settings are taken.
    CObjectPtr const pInputOC = pInputCatalog->GetEntry("OCProperties");
    CObjectPtr const pOutputOC = pOutputCatalog->GetEntry("OCProperties");
    CObjectPtr const pInputD = IsSet(pInputOC) ? pInputOC->GetEntry("D") : CObjectPtr();
    CObjectPtr const pOutputD = IsSet(pOutputOC) ? pOutputOC->GetEntry("D") : CObjectPtr();
    if (IsSet(pInputD) && pInputD->IsDictionary() && IsSet(pOutputD) && pOutputD->IsDictionary()) {
        bool bChanged = false;
        for (char const* szKey : {"Name", "ListMode"}) {
            CObjectPtr const pValue = pInputD->GetEntry(szKey);
            if (!IsSet(pValue))
                continue;
            m_pContext = nullptr;
            CObjectPtr const pCopy = OnTraverse(pValue);
            if (IsSet(pCopy)) {
                pOutputD->AddEntry(szKey, pCopy);
                bChanged = true;
            }
        }
        if (bChanged) {
            MarkChanged(pOutputD);
            MarkChanged(pOutputOC);
        }
    }

    CObject* const p = pInputCatalog.operator->();
    std::string key;
    int const nEnd = p->GetEnd();
    for (int i = p->GetBegin(); i != nEnd;) {
        int const nNext = p->GetNext(i);
        char const* const szKey = p->GetKey(i);
        CObjectPtr const pValue = szKey ? p->GetValue(i) : CObjectPtr();
        if (szKey && IsSet(pValue)) {
            key.assign(szKey);
            m_pContext = g_aCatalog;
            if (key == "ViewerPreferences" || key == "PageLayout" || key == "PageMode" || key == "OpenAction" ||
                key == "Collection") {
                CContext const* pChild = GetNextContext(g_aCatalog, key.c_str());
                if (key == "OpenAction" &&
                    (pValue->IsArray() || (pValue->IsDictionary() && NameIs(pValue->GetEntry("S"), "GoTo")))) {
                    // A destination reaches the output only through the destination
                    // manager, which points it at the output's pages.
                    m_pSplMrgOutput->GetDestinationManager().CopyItem(pInputCatalog, pOutputCatalog, "OpenAction",
                                                                      this);
                } else {
                    // Another action is copied as an action, so that a GoTo in its "Next"
                    // chain goes to the destination manager too.
                    if (pChild == g_aOpenAction && pValue->IsDictionary())
                        pChild = g_aAction;
                    m_pContext = pChild;
                    CObjectPtr const pCopy = OnTraverse(pValue);
                    if (IsSet(pCopy))
                        pOutputCatalog->AddEntry(key.c_str(), pCopy);
                }
            } else if (key == "PieceInfo") {
                MergePieceInfo(pValue, pOutputCatalog);
            }
        }
        m_pContext = g_aCatalog;
        if (nNext <= i)
            break;
        i = nNext;
    }
    return true;
}

void CSplMrgCopier::MergePieceInfo(CObjectPtr const& pInputPieceInfo, CObjectPtr const& pOutputCatalog)
{
    // Kept in memory until the output closes: a later input merges entries into it.
    CStateGuard const guard(*this);
    m_bStore = false;
    CObjectPtr const pOutputPieceInfo = pOutputCatalog->GetEntry("PieceInfo");
    if (!IsSet(pOutputPieceInfo) || !pOutputPieceInfo->IsDictionary()) {
        m_pContext = g_aPieceInfo;
        CObjectPtr const pCopy = OnTraverse(pInputPieceInfo);
        if (IsSet(pCopy))
            pOutputCatalog->AddEntry("PieceInfo", pCopy);
        return;
    }
    if (!pInputPieceInfo->IsDictionary())
        return;
    CObject* const p = pInputPieceInfo.operator->();
    std::string key;
    int const nEnd = p->GetEnd();
    bool bChanged = false;
    for (int i = p->GetBegin(); i != nEnd;) {
        int const nNext = p->GetNext(i);
        if (char const* const szKey = p->GetKey(i)) {
            key.assign(szKey);
            if (key == c_szMakerPieceInfo) {
                RUV_LOG_ERROR("Catalog PieceInfo \"{}\" is should be merged", c_szMakerPieceInfo);
            } else {
                m_pContext = GetNextContext(g_aPieceInfo, key.c_str());
                CObjectPtr const pCopy = OnTraverse(p->GetValue(i));
                if (IsSet(pCopy)) {
                    pOutputPieceInfo->AddEntry(key.c_str(), pCopy);
                    bChanged = true;
                }
            }
        }
        if (nNext <= i)
            break;
        i = nNext;
    }
    if (bChanged)
        MarkChanged(pOutputPieceInfo);
}

bool CSplMrgCopier::CopyOutputIntent()
{
    if (!OnCopyFileversion(0))
        return false;
    try {
        return OnCopyOutputIntent();
    } catch (...) {
        ReportCaught(m_pSplMrgInput, std::current_exception());
    }
    return false;
}

bool CSplMrgCopier::CopyDocumentMetadata()
{
    if (!m_pSplMrgInput->IsOpen() || !m_pSplMrgOutput->IsOpen())
        return false;
    if (!OnCopyFileversion(0))
        return false;
    try {
        return OnCopyDocumentMetadata();
    } catch (...) {
        ReportCaught(m_pSplMrgInput, std::current_exception());
    }
    return false;
}

CObjectPtr CSplMrgCopier::CopyInfo(CObjectPtr const& pInfo)
{
    if (!m_pSplMrgInput->IsOpen() || !m_pSplMrgOutput->IsOpen())
        return CObjectPtr();
    Init();
    if (!m_bBound)
        return CObjectPtr();
    return Traverse(pInfo, nullptr, true);
}

// ---------------------------------------------------------------------------------------
// Document services

bool CSplMrgDocument::LoadPlainEmbeddedFiles()
{
    if (m_bPlainEmbeddedFilesLoaded)
        return true;
    m_bPlainEmbeddedFilesLoaded = true;
    if (!IsOpen())
        return true;
    int const nFiles = GetEmbeddedFilesCount();
    for (int i = 0; i < nFiles; ++i) {
        CObjectPtr const pSpec = GetEmbeddedFileNo(i);
        if (!IsSet(pSpec))
            continue;
        RUV::CObjectPtr<CEmbeddedFile> const pFile(new CEmbeddedFile());
        if (!pFile->Load(pSpec.operator->(), this))
            continue;
        if (pFile->GetAssociate() < 0 && !pFile->GetUsedInAnnot())
            m_plainEmbeddedFiles.Add(pFile.get());
    }
    return true;
}

int CSplMrgDocument::GetPlainEmbeddedFilesCount()
{
    LoadPlainEmbeddedFiles();
    return m_plainEmbeddedFiles.size();
}

RUV::CObjectPtr<CEmbeddedFile> CSplMrgDocument::GetPlainEmbeddedFile(int nIndex)
{
    LoadPlainEmbeddedFiles();
    if (nIndex < 0 || nIndex >= m_plainEmbeddedFiles.size())
        return RUV::CObjectPtr<CEmbeddedFile>();
    return RUV::CObjectPtr<CEmbeddedFile>(dynamic_cast<CEmbeddedFile*>(m_plainEmbeddedFiles.GetAt(nIndex)));
}

bool CSplMrgDocument::AddEmbeddedOrAssociatedFile(RUV::CObjectPtr<CEmbeddedFile> const& pFile)
{
    if (!pFile.IsValid() || !IsOpen() || !GetFile())
        return false;
    // The list is complete before this file joins it, so that it is listed once.
    LoadPlainEmbeddedFiles();
    PDF::CObject* const pStored = pFile->Store(this);
    if (!RUV::IsObjectAddress(pStored))
        return false;
    CObjectPtr const pSpec(pStored);

    if (pFile->GetAssociate() == 0) {
        CObjectPtr const& pCatalog = GetCatalog();
        CObjectPtr pAF = pCatalog->GetEntry("AF");
        if (!IsSet(pAF) || !pAF->IsArray()) {
            pAF = GetFile()->CreateObject(0, 0, 9);
            if (!IsSet(pAF))
                return false;
            pAF->SetValueObject(CObjectPtr(new CArrayObject()));
            pCatalog->AddEntry("AF", pAF);
        }
        pAF->Add(pSpec);
        pAF->Store(true);
        if (!pAF->IsReference())
            pCatalog->SetDirty(true);
    }

    CTextString key(pFile->GetFileName().data());
    pFile->SetIdentifier(key);
    bool const bAdded = AddEmbeddedFile(key, pStored, true);
    if (!bAdded)
        return false;
    // The identifier names the entry as it was entered, also when it had to be renamed.
    if (pFile->GetIdentifier() != key)
        pFile->SetIdentifier(key);
    if (pFile->GetAssociate() < 0 && !pFile->GetUsedInAnnot())
        m_plainEmbeddedFiles.Add(pFile.get());
    return true;
}

bool CSplMrgOutputDocument::SetViewerPreference(char const* szKey, char const* szValue)
{
    CObjectPtr const& pCatalog = GetCatalog();
    if (!szKey || !IsSet(pCatalog))
        return true;
    if (std::strcmp(szKey, "PageMode") == 0 || std::strcmp(szKey, "PageLayout") == 0) {
        if (szValue)
            pCatalog->AddEntry(szKey, CObjectPtr(new CNameObject(szValue)));
        else
            pCatalog->DeleteEntry(szKey);
        pCatalog->SetDirty(true);
        return true;
    }
    CObjectPtr pPreferences = pCatalog->GetEntry("ViewerPreferences");
    bool const bHave = IsSet(pPreferences) && pPreferences->IsDictionary();
    if (!szValue) {
        if (bHave) {
            pPreferences->DeleteEntry(szKey);
            MarkChanged(pPreferences);
            pCatalog->SetDirty(true);
        }
        return true;
    }
    if (!bHave) {
        pPreferences = CObjectPtr(new CDictionaryObject());
        pCatalog->AddEntry("ViewerPreferences", pPreferences);
    }
    CObjectPtr pValue;
    if (IsBooleanPreference(szKey)) {
        bool const bTrue = std::strcmp(szValue, "true") == 0 || std::strcmp(szValue, "TRUE") == 0 ||
                           std::strcmp(szValue, "1") == 0;
        pValue = CObjectPtr(new CBooleanObject(bTrue));
    } else if (std::strcmp(szKey, "NumCopies") == 0) {
        pValue = CObjectPtr(new CIntegerObject(ParseInteger(szValue)));
    } else if (std::strcmp(szKey, "PrintPageRange") == 0) {
        pValue = CObjectPtr(new CArrayObject());
        // Empty pieces ("1,,3", a separator at either end) give no element.
        for (RUV::CTokenizer<char> tokens(szValue, ",;", 0, false, true); tokens.WasFound(); tokens.FindNextToken())
            pValue->Add(CObjectPtr(new CIntegerObject(ParseInteger(tokens.GetToken()))));
    } else {
        pValue = CObjectPtr(new CNameObject(szValue));
    }
    pPreferences->AddEntry(szKey, pValue);
    MarkChanged(pPreferences);
    pCatalog->SetDirty(true);
    return true;
}

} // namespace PDF
