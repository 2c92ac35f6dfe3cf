// The document's page interface over its page tree: pages handed out with one page
// object per page dictionary, created, appended, inserted, moved and deleted, with the
// page objects' numbers kept right.
#include <rudadu/document/pdfdoc.h>

#include <rudadu/document/pdfpageobject.h>
#include <rudadu/document/pdfpagetree.h>

namespace PDF {

int CDocument::GetPageCount()
{
    return m_pPageTree ? m_pPageTree->GetPageCount() : 0;
}

int CDocument::GetPageTreeCycle() const
{
    return m_pPageTree ? m_pPageTree->GetCycleObject() : 0;
}

std::string CDocument::DescribePageTreeCycle() const
{
    int const nObject = GetPageTreeCycle();
    if (nObject == 0)
        return std::string();
    return nObject > 0 ? "the page tree has a cycle at object " + std::to_string(nObject)
                       : std::string("the page tree has a cycle");
}

CPage_new* CDocument::MakePageObject(CObjectPtr const& pPage, int nPage)
{
    auto* pObject = new CPage_new();
    pObject->Load(pPage.get(), this);
    pObject->SetPageNo(nPage);
    pPage->SetUserData(this);
    m_aPages.Add(pObject);
    return pObject;
}

CPage CDocument::GetPage(int nPage)
{
    if (!m_pPageTree || nPage < 1 || nPage > m_pPageTree->GetPageCount())
        return CPage();
    CObjectPtr const pPage = m_pPageTree->GetPage(nPage);
    if (!pPage->IsDictionary())
        return CPage();
    int const nObjNumber = pPage->GetObjNumber();
    if (nObjNumber == 0 || !dynamic_cast<CPage_new*>(GetSemanticObject(nObjNumber)))
        MakePageObject(pPage, nPage);
    return CPage(pPage);
}

int CDocument::GetPage(CPage const& page)
{
    return m_pPageTree ? m_pPageTree->GetPage(static_cast<CObjectPtr const&>(page)) : 0;
}

CPage_new* CDocument::GetPageNew(CObjectPtr const& pPage)
{
    if (!m_pPageTree)
        return nullptr;
    int const nPage = m_pPageTree->GetPage(pPage);
    if (nPage == 0)
        return nullptr;
    GetPage(nPage);
    return dynamic_cast<CPage_new*>(GetSemanticObject(pPage->GetObjNumber()));
}

CPage CDocument::CreatePage()
{
    if (!m_pPageTree)
        return CPage();
    CObjectPtr const pPage = m_pPageTree->CreatePage();
    if (!RUV::IsObjectAddress(pPage.get()))
        return CPage();
    m_bModified = true;
    MakePageObject(pPage, m_aPages.size() + 1);
    return CPage(pPage);
}

CPage CDocument::CreatePage(CPage const& source)
{
    if (!m_pPageTree)
        return CPage();
    CObjectPtr const pPage = m_pPageTree->CreatePage(source);
    if (!RUV::IsObjectAddress(pPage.get()))
        return CPage();
    m_bModified = true;
    if (!pPage->GetUserData())
        MakePageObject(pPage, m_aPages.size() + 1);
    return CPage(pPage);
}

bool CDocument::AddPage(CPage const& page)
{
    return InsertPage(page, -1);
}

bool CDocument::InsertPage(CPage const& page, int nIndex)
{
    if (!m_pPageTree)
        return false;
    int const nCount = m_pPageTree->GetPageCount();
    if (nIndex == 0 || nIndex > nCount + 1)
        return false;
    int const nAt = nIndex < 0 ? nCount + 1 : nIndex;
    CObjectPtr pPage = page;
    if (m_pPageTree->AddPage(pPage, nIndex) <= 0)
        return false;
    m_bModified = true;
    // Page objects at or after the place move up; the page's own object gets its place.
    // Appending moves none, so the walk (linear in the pages made) is left out.
    CPage_new* pOwn = dynamic_cast<CPage_new*>(GetSemanticObject(pPage->GetObjNumber()));
    for (int i = 0; nAt <= nCount && i < m_aPages.size(); ++i) {
        auto* pObject = dynamic_cast<CPage_new*>(m_aPages[i]);
        if (pObject && pObject != pOwn && pObject->GetPageNo() >= nAt)
            pObject->SetPageNo(pObject->GetPageNo() + 1);
    }
    if (pOwn)
        pOwn->SetPageNo(nAt);
    return true;
}

bool CDocument::MovePage(int nFrom, int nTo)
{
    if (!m_pPageTree)
        return false;
    int const nCount = m_pPageTree->GetPageCount();
    if (nFrom < 1 || nFrom > nCount || nTo < 1 || nTo > nCount)
        return false;
    if (nFrom == nTo)
        return true;
    if (!m_pPageTree->MovePage(nFrom, nTo))
        return false;
    m_bModified = true;
    // Only page objects that exist carry numbers; the others are made with the right one.
    int const nLow = nFrom < nTo ? nFrom : nTo;
    int const nHigh = nFrom < nTo ? nTo : nFrom;
    int const nStep = nFrom < nTo ? -1 : 1;
    CPage_new* pMoved = nullptr;
    for (int i = 0; i < m_aPages.size(); ++i) {
        auto* pObject = dynamic_cast<CPage_new*>(m_aPages[i]);
        if (!pObject)
            continue;
        int const n = pObject->GetPageNo();
        if (n == nFrom && !pMoved)
            pMoved = pObject;
        else if (n >= nLow && n <= nHigh)
            pObject->SetPageNo(n + nStep);
    }
    if (pMoved)
        pMoved->SetPageNo(nTo);
    return true;
}

bool CDocument::DeletePage(int nPage)
{
    // The number is checked before anything is renumbered.
    if (!m_pPageTree || nPage < 1 || nPage > m_pPageTree->GetPageCount())
        return false;
    CObjectPtr const pPage = m_pPageTree->RemovePage(nPage);
    if (!RUV::IsObjectAddress(pPage.get()))
        return false;
    m_bModified = true;
    for (int i = 0; i < m_aPages.size(); ++i) {
        auto* pObject = dynamic_cast<CPage_new*>(m_aPages[i]);
        if (pObject && pObject->GetPageNo() > nPage)
            pObject->SetPageNo(pObject->GetPageNo() - 1);
        else if (pObject && pObject->GetPageNo() == nPage && pObject->GetObject() == pPage.get())
            pObject->SetPageNo(0);
    }
    pPage->Unload();
    return true;
}

void CDocument::ReleasePageObject(CPage_new* pPage)
{
    int const nIndex = m_aPages.Find(pPage);
    if (nIndex < m_aPages.size())
        m_aPages.Delete(nIndex);
}

} // namespace PDF
