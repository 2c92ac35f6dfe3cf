// The editable content (elements written back with the fewest state changes), the editor
// page (a page's elements loaded once and stored back) and the editor that hands out pages.
#include <rudadu/edit/pdfedit.h>

#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <string>

namespace PDF {
namespace Edit {

namespace {

void Put(DOC::IGenerator<DOC::COperator>* pGenerator, DOC::CTempOperator op)
{
    pGenerator->Append(std::move(op));
}

bool IsIdentityCtm(CElementState const* pState)
{
    auto const* pCtm = dynamic_cast<CElementStateCtm const*>(pState);
    return pCtm && pCtm->GetMatrix() == RUV::CTransformMatrix::Identity;
}

std::string MessageOf(RUV::CError& error)
{
    unsigned short szMessage[1024];
    szMessage[0] = 0;
    if (error.FormatMessage(szMessage, 1024) == 0)
        szMessage[0] = 0;
    szMessage[1023] = 0;
    std::string out;
    for (unsigned short const* p = szMessage; *p; ++p)
        out += *p < 0x80 ? static_cast<char>(*p) : '?';
    return out;
}

} // namespace

// --- CContent ----------------------------------------------------------------------------

CContent::CContent(DOC::IContentStream* pContent)
    : m_pContent(RUV::IsObjectAddress(pContent) ? pContent : nullptr),
      m_pRoot(new CElementStateCtm(nullptr, RUV::CTransformMatrix::Identity))
{
}

CContent::~CContent()
{
    m_pOpen = nullptr;
    m_pGenerator = nullptr;
    m_pRoot = nullptr;
    m_pContent = nullptr;
}

bool CContent::SetGenerator(DOC::IGenerator<DOC::COperator>* pGenerator)
{
    if (m_pGenerator)
        return false;
    m_pGenerator = RUV::IsObjectAddress(pGenerator) ? pGenerator : nullptr;
    return true;
}

void CContent::OnAppend(RUV::CObjectPtr<CElement> pElement)
{
    if (!m_pGenerator || !pElement)
        return;
    CElementStateTerminal* pTerminal = pElement->GetTerminalState();
    if (!pTerminal)
        return;
    if (!m_pOpen)
        m_pOpen = m_pRoot.get();

    RUV::CPtrArray<CElementState*> element;
    pTerminal->GetTrace(element);
    RUV::CPtrArray<CElementState*> open;
    m_pOpen->GetTrace(open);

    // An identity root stands for this content's root and is not written; this content's
    // root is never compared; the terminal is written by the element itself.
    int i = element.size() - 1;
    if (IsIdentityCtm(element[i]))
        --i;
    int j = open.size() - 2;
    while (i >= 1 && j >= 0 && (element[i] == open[j] || *element[i] == *open[j])) {
        --i;
        --j;
    }

    // Close the open states the element does not share, then open its own.
    for (int k = j; k >= 0; --k)
        Put(m_pGenerator, DOC::COperator::MakeRestore());
    m_pOpen = open[j + 1];
    for (int k = i; k >= 1; --k) {
        Put(m_pGenerator, DOC::COperator::MakeSave());
        element[k]->Generate(m_pGenerator);
        m_pOpen = element[k]->CreateCopy(m_pOpen, nullptr);
    }
    pElement->Generate(m_pGenerator);
}

bool CContent::End(bool bRelease)
{
    if (!m_pGenerator)
        return false;
    for (CElementState* pState = m_pRoot; pState->GetChildCount() > 0; pState = pState->GetChild(0))
        Put(m_pGenerator, DOC::COperator::MakeRestore());
    if (bRelease)
        m_pGenerator = nullptr;
    m_pOpen = nullptr;
    return true;
}

// --- CEditorPage -------------------------------------------------------------------------

CEditorPage::CEditorPage(RUV::CObjectPtr<DOC::IPage> pPage, CContentExtractor::TUngrouping iUngrouping,
                         RUV::IErrorContext* pContext)
    : m_TextHelperCache(pContext), m_pContext(pContext)
{
    if (!pPage)
        return;
    m_pContent = new CContent(pPage.get());
    m_pExtractor = new CContentExtractor(pPage.get(), iUngrouping, &m_TextHelperCache, pContext, nullptr);
}

CEditorPage::~CEditorPage()
{
    // The elements' fragments use the cache: they go first.
    m_Elements.Clear();
    m_pExtractor = nullptr;
    m_pContent = nullptr;
}

void CEditorPage::LoadElements()
{
    if (m_bLoaded)
        return;
    m_bLoaded = true;
    if (!m_pExtractor)
        return;
    m_pExtractor->Reset();
    for (;;) {
        RUV::CObjectPtr<CElement> const pElement = m_pExtractor->GetNext();
        if (!pElement)
            break;
        m_Elements.Add(pElement.get());
    }
}

int CEditorPage::GetSize()
{
    LoadElements();
    return m_Elements.size();
}

RUV::CObjectPtr<CElement> CEditorPage::GetElement(int nIndex)
{
    LoadElements();
    if (nIndex < 0 || nIndex >= m_Elements.size())
        return nullptr;
    return RUV::ObjectCast<CElement*>(m_Elements[nIndex]);
}

RUV::CIObjectArray& CEditorPage::GetElements()
{
    LoadElements();
    return m_Elements;
}

bool CEditorPage::StoreElements()
{
    if (!m_pContent)
        return false;
    DOC::IContentStream* pStream = m_pContent->GetContentStream();
    if (!pStream)
        return false;
    {
        // Each store asks for a fresh generator: the last End released the previous one.
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const pGenerator = pStream->GetContentGenerator(m_pContext);
        if (!m_pContent->GetGenerator())
            m_pContent->SetGenerator(pGenerator.get());
    }
    try {
        for (int i = 0; i < m_Elements.size(); ++i) {
            auto* pElement = RUV::ObjectCast<CElement*>(m_Elements[i]);
            if (pElement)
                m_pContent->Append(RUV::CObjectPtr<CElement>(pElement));
        }
    } catch (RUV::CError& error) {
        // The generator refused an element: what was written stands, the store fails.
        RUV_LOG_ERROR("Failed to store element: {}", MessageOf(error));
        RUV::IErrorContext::ReportError(m_pContext, error.Clone());
        m_pContent->End(true);
        return false;
    } catch (RUV::CError* pError) {
        RUV_LOG_ERROR("Failed to store element: {}", pError ? MessageOf(*pError) : std::string());
        RUV::IErrorContext::ReportError(m_pContext, pError);
        m_pContent->End(true);
        return false;
    }
    // While its file is being written (a document opened for update) a page adds what a
    // generator writes to its content: the stored elements are to be the whole content.
    if (m_pContent->GetGenerator()) {
        auto* pPage = dynamic_cast<PDFDOC::CPage*>(pStream);
        if (pPage && pPage->HasDictionary())
            pPage->AsPdfPage()->DeleteEntry("Contents");
    }
    return m_pContent->End(true);
}

// --- CEditor -----------------------------------------------------------------------------

RUV::CObjectPtr<CEditorPage> CEditor::GetPage(int nPage)
{
    if (!RUV::IsObjectAddress(m_pDocument))
        return new CEditorPage(RUV::CObjectPtr<DOC::IPage>(), m_iUngrouping, m_pContext);
    PDF::CDocument& document = *m_pDocument;
    return GetPage(document.GetPage(nPage));
}

RUV::CObjectPtr<CEditorPage> CEditor::GetPage(PDF::CPage const& page)
{
    RUV::CObjectPtr<DOC::IPage> pPage;
    if (RUV::IsObjectAddress(m_pDocument) && RUV::IsObjectAddress(page.get()))
        pPage = new PDFDOC::CPage(m_pDocument, page);
    return new CEditorPage(pPage, m_iUngrouping, m_pContext);
}

} // namespace Edit
} // namespace PDF
