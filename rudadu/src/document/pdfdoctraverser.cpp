#include <rudadu/document/pdfdoctraverser.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errInvalidKids = 0x80410403u;
constexpr TPDFErrorCode c_errPageTreeCycle = 0x80410409u;
// Nested "Contents" arrays deeper than this are not walked.
constexpr int c_nMaxContentDepth = 32;

bool WalkContents(CDocumentTraverser& traverser, CObjectPtr const& pContents, int nDepth)
{
    if (pContents->IsDictionary())
        return traverser.OnContent(pContents);
    if (pContents->IsArray() && nDepth < c_nMaxContentDepth) {
        int const nParts = pContents->GetSize();
        for (int i = 0; i < nParts; ++i) {
            CObjectPtr const pPart = pContents->GetAt(i);
            if (pPart.get() == pContents.get())
                continue;
            bool const bGoOn = pPart->IsArray() ? WalkContents(traverser, pPart, nDepth + 1)
                                                : traverser.OnContents(pPart);
            if (!bGoOn)
                return false;
        }
    }
    return true;
}

} // namespace

CDocumentTraverser::~CDocumentTraverser() = default;

void CDocumentTraverser::OnSetDocument(CDocument* pDocument)
{
    m_pDocument = pDocument;
}

bool CDocumentTraverser::Traverse()
{
    if (!m_pDocument || !RUV::IsObjectAddress(m_pDocument->GetCatalog().get()))
        return false;
    m_nDepth = 0;
    return OnCatalog(m_pDocument->GetCatalog());
}

bool CDocumentTraverser::OnCatalog(CObjectPtr const& pCatalog)
{
    CObjectPtr const pForm = pCatalog->GetEntry("AcroForm");
    if (pForm->GetIndex("DR") >= 0)
        OnResources(pForm->GetEntry("DR"));
    int nPage = 1;
    return OnPageTree(pCatalog->GetEntry("Pages"), nPage);
}

bool CDocumentTraverser::OnPageTree(CObjectPtr const& pNode, int& nPage)
{
    CFile* pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (m_nDepth >= c_nMaxDepth) {
        RUV::IErrorContext::ReportError(pFile, new CError(c_errInvalidKids, pNode->GetObjNumber()));
        return false;
    }
    CObjectPtr const pType = pNode->GetEntry("Type");
    if (pType->NameIs("Page")) {
        bool const bResult = OnPage(pNode, nPage);
        pNode->Unload();
        ++nPage;
        return bResult;
    }
    if (pType->NameIs("Catalog"))
        return false;

    // Locked while walked: a kid leading back here closes a cycle. It is cut there, as
    // the page tree cuts it, so that the pages below it count once, where it was first
    // listed.
    if (pNode->IsLocked()) {
        int const nObjNumber = pNode->GetObjNumber();
        RUV::IErrorContext::ReportError(pFile, new CError(c_errPageTreeCycle, nObjNumber, "object", nObjNumber));
        return true;
    }
    CObjectLockGuard const lock(pNode, true);
    ++m_nDepth;
    struct SDepth {
        int& n;
        ~SDepth() { --n; }
    } const depth{m_nDepth};

    if (!OnResources(pNode->GetEntry("Resources")))
        return false;
    CObjectPtr const pKids = pNode->GetEntry("Kids");
    if (!pKids->IsArray()) {
        RUV::IErrorContext::ReportError(pFile, new CError(c_errInvalidKids, pNode->GetObjNumber()));
        return false;
    }
    int const nKids = pKids->GetSize();
    for (int i = 0; i < nKids; ++i)
        if (!OnPageTree(pKids->GetAt(i), nPage))
            return false;
    if (nKids == 0) {
        CObjectPtr const pCount = pNode->GetEntry("Count");
        return RUV::IsObjectAddress(pCount.get()) && pCount->GetIntegerValue() == 0 && pCount->IsNumber();
    }
    return true;
}

bool CDocumentTraverser::OnPage(CObjectPtr const& pPage, int)
{
    if (!OnResources(pPage->GetEntry("Resources")))
        return false;
    if (!OnContents(pPage->GetEntry("Contents")))
        return false;
    CObjectPtr const pAnnots = pPage->GetEntry("Annots");
    int const nAnnots = pAnnots->IsArray() ? pAnnots->GetSize() : 0;
    for (int i = 0; i < nAnnots; ++i)
        if (!OnAnnot(pAnnots->GetAt(i), pPage))
            return false;
    return true;
}

bool CDocumentTraverser::OnAnnot(CObjectPtr const& pAnnot, CObjectPtr const&)
{
    CObjectPtr const pNormal = pAnnot->GetEntry("AP")->GetEntry("N");
    if (!RUV::IsObjectAddress(pNormal.get()))
        return true;
    CObjectPtr pAppearance;
    if (pNormal->IsStream()) {
        pAppearance = pNormal;
    } else if (pNormal->IsDictionary() && pNormal->GetSize() > 0) {
        char const* szState = pAnnot->GetEntry("AS")->GetName();
        if (!szState)
            szState = pAnnot->GetEntry("V")->GetName();
        if (!szState)
            return true;
        pAppearance = pNormal->GetEntry(szState);
        if (RUV::IsObjectAddress(pAppearance.get()) && !pAppearance->IsStream())
            pAppearance = pAppearance->GetValue(pAppearance->GetBegin());
    }
    if (pAppearance->IsStream())
        return OnResources(pAppearance->GetEntry("Resources"));
    return true;
}

bool CDocumentTraverser::OnResources(CObjectPtr const& pResources)
{
    for (int i = pResources->GetBegin(); i != pResources->GetEnd(); i = pResources->GetNext(i)) {
        char szCategory[80];
        char const* szKey = pResources->GetKey(i);
        std::strncpy(szCategory, szKey ? szKey : "", sizeof szCategory - 1);
        szCategory[sizeof szCategory - 1] = '\0';
        CObjectPtr const pCategory = pResources->GetValue(i);
        if (!pCategory->IsDictionary())
            continue;
        for (int k = pCategory->GetBegin(); k != pCategory->GetEnd(); k = pCategory->GetNext(k)) {
            char const* szName = pCategory->GetKey(k);
            if (!OnResource(szCategory, szName, pCategory->GetValue(k)))
                return false;
        }
    }
    return true;
}

bool CDocumentTraverser::OnResource(char const*, char const*, CObjectPtr const&)
{
    return true;
}

bool CDocumentTraverser::OnContents(CObjectPtr const& pContents)
{
    return WalkContents(*this, pContents, 0);
}

bool CDocumentTraverser::OnContent(CObjectPtr const&)
{
    return true;
}

} // namespace PDF
