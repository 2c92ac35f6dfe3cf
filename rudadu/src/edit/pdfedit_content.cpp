// The editable content (elements written back with the fewest state changes), the editor
// page (a page's elements loaded once and stored back) and the editor that hands out pages.
#include <rudadu/edit/pdfedit.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdoc/pdfdoccontentgenerator.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cstdio>
#include <string>
#include <vector>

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

// One optional-content block to be written: what identifies it among the open ones, and
// either its recorded properties or the condition (one block's part of a membership's
// expression) to rebuild them from.
struct TOcBlock {
    std::string key;
    PDF::CObjectPtr pSource;
    std::string expression;
};

// Whether the object, or an object it holds directly (a membership dictionary's groups
// and visibility expression), is an indirect object of another file.
bool IsForeign(PDF::CObjectPtr const& pObject, PDF::CFile* pFile, int nDepth)
{
    if (!RUV::IsObjectAddress(pObject.get()) || nDepth > 16)
        return false;
    if (pObject->GetObjNumber() > 0)
        return pObject->GetFile() != pFile;
    if (pObject->IsArray()) {
        int const nSize = pObject->GetSize();
        for (int i = 0; i < nSize; ++i)
            if (IsForeign(pObject->GetAt(i), pFile, nDepth + 1))
                return true;
    } else if (pObject->IsDictionary()) {
        for (int i = pObject->GetBegin(); i != pObject->GetEnd(); i = pObject->GetNext(i))
            if (IsForeign(pObject->GetValue(i), pFile, nDepth + 1))
                return true;
    }
    return false;
}

// Splits an expression as the document's membership builder nests it, "(outer) && (inner)"
// (the outer part nested the same way again), into the blocks' own parts, outermost first.
bool SplitNesting(std::string const& expression, std::vector<std::string>& parts, int nDepth)
{
    if (nDepth > 64)
        return false;
    if (expression.empty() || expression[0] != '(') {
        parts.push_back(expression);
        return true;
    }
    int nLevel = 0;
    size_t nClose = std::string::npos;
    for (size_t i = 0; i < expression.size(); ++i) {
        if (expression[i] == '(') {
            ++nLevel;
        } else if (expression[i] == ')' && --nLevel == 0) {
            nClose = i;
            break;
        }
    }
    static constexpr char c_szJoin[] = ") && (";
    if (nClose == std::string::npos || expression.compare(nClose, sizeof c_szJoin - 1, c_szJoin) != 0 ||
        expression.back() != ')')
        return false;
    size_t const nInner = nClose + sizeof c_szJoin - 1;
    std::string const inner = expression.substr(nInner, expression.size() - 1 - nInner);
    if (inner.find_first_of("()") != std::string::npos)
        return false;
    if (!SplitNesting(expression.substr(1, nClose - 1), parts, nDepth + 1))
        return false;
    parts.push_back(inner);
    return true;
}

// The group (one index) or a new membership dictionary (several, or negated) that one
// block's part of an expression stands for, over the document's list of groups; empty
// when the part is no expression the membership builder makes.
PDF::CObjectPtr RebuildProperties(PDF::CDocument* pDocument, std::string const& part)
{
    if (!pDocument || part.empty())
        return PDF::CObjectPtr();
    std::vector<PDF::CObjectPtr> groups;
    int nNegated = 0;
    char cJoin = 0;
    size_t nPosition = 0;
    for (;;) {
        bool const bNegated = nPosition < part.size() && part[nPosition] == '!';
        if (bNegated) {
            ++nNegated;
            ++nPosition;
        }
        size_t nEnd = nPosition;
        while (nEnd < part.size() && part[nEnd] >= '0' && part[nEnd] <= '9')
            ++nEnd;
        if (nEnd == nPosition || nEnd - nPosition > 9)
            return PDF::CObjectPtr();
        int const nIndex = std::stoi(part.substr(nPosition, nEnd - nPosition));
        if (nIndex >= pDocument->GetOCGCount() || !pDocument->GetOCG(nIndex) || pDocument->GetOCG(nIndex)->GetLabel())
            return PDF::CObjectPtr();
        groups.push_back(PDF::CObjectPtr(pDocument->GetOCG(nIndex)->GetObject()));
        if (nEnd == part.size())
            break;
        if (part.compare(nEnd, 4, " && ") == 0 && cJoin != '|')
            cJoin = '&';
        else if (part.compare(nEnd, 4, " || ") == 0 && cJoin != '&')
            cJoin = '|';
        else
            return PDF::CObjectPtr();
        nPosition = nEnd + 4;
    }
    if (nNegated != 0 && nNegated != static_cast<int>(groups.size()))
        return PDF::CObjectPtr();
    if (groups.size() == 1 && nNegated == 0)
        return groups[0];
    char const* szPolicy = nNegated ? (cJoin == '&' ? "AllOff" : "AnyOff") : (cJoin == '&' ? "AllOn" : "AnyOn");
    PDF::CObjectPtr const pGroups(new PDF::CArrayObject());
    for (PDF::CObjectPtr const& pGroup : groups)
        pGroups->Add(pGroup);
    PDF::CObjectPtr const pMembership(new PDF::CDictionaryObject());
    pMembership->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("OCMD")));
    pMembership->AddEntry("OCGs", pGroups);
    pMembership->AddEntry("P", PDF::CObjectPtr(new PDF::CNameObject(szPolicy)));
    return pMembership;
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
    SwitchOptionalContent(pElement->GetOcm());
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

void CContent::RestoreOpenStates()
{
    for (CElementState* pState = m_pRoot; pState->GetChildCount() > 0; pState = pState->GetChild(0))
        Put(m_pGenerator, DOC::COperator::MakeRestore());
    // The closed copies go with the last reference to them.
    m_pOpen = nullptr;
}

void CContent::LogOptionalContentOnce(std::string const& message)
{
    if (m_bOptionalContentLogged)
        return;
    m_bOptionalContentLogged = true;
    RUV_LOG_ERROR("{}", message);
}

void CContent::SwitchOptionalContent(PDF::COptionalContentMembership const& ocm)
{
    auto* pPdf = dynamic_cast<PDFDOC::CContentGenerator*>(m_pGenerator.get());
    if (!pPdf) {
        if (!ocm.IsEmpty())
            LogOptionalContentOnce(
                "Optional content is not written by this content generator; elements are written without it.");
        return;
    }
    PDF::CDocument* pDocument = pPdf->GetDocument();

    // The blocks the element is to stand in: its recorded properties when they belong to
    // this document, else rebuilt from the expression over this document's groups.
    std::vector<TOcBlock> blocks;
    if (!ocm.m_aSources.empty()) {
        PDF::CFile* pFile = pDocument ? pDocument->GetFile() : nullptr;
        for (PDF::CObjectPtr const& pSource : ocm.m_aSources) {
            if (!RUV::IsObjectAddress(pSource.get()))
                continue;
            if (IsForeign(pSource, pFile, 0)) {
                LogOptionalContentOnce(
                    "Optional content of another document is not written; elements are written without it.");
                blocks.clear();
                break;
            }
            char szKey[32];
            std::snprintf(szKey, sizeof szKey, "@%p", static_cast<void const*>(pSource.get()));
            blocks.push_back({szKey, pSource, std::string()});
        }
    } else if (!ocm.IsEmpty()) {
        std::vector<std::string> parts;
        std::string expression = ocm.m_expression;
        if (expression.empty() && ocm.m_aIndices.size() == 1)
            expression = std::to_string(ocm.m_aIndices[0]);
        bool bWritable = SplitNesting(expression, parts, 0);
        for (size_t i = 0; bWritable && i < parts.size(); ++i)
            bWritable = RUV::IsObjectAddress(RebuildProperties(pDocument, parts[i]).get());
        if (bWritable) {
            for (std::string const& part : parts)
                blocks.push_back({"#" + part, PDF::CObjectPtr(), part});
        } else {
            LogOptionalContentOnce("Optional-content membership \"" + ocm.m_expression +
                                   "\" cannot be written; elements are written without it.");
        }
    }

    size_t nShared = 0;
    while (nShared < blocks.size() && nShared < m_aOpenBlocks.size() && blocks[nShared].key == m_aOpenBlocks[nShared])
        ++nShared;
    if (nShared == blocks.size() && nShared == m_aOpenBlocks.size())
        return;
    // Saves and marked content nest: every save opened inside the innermost block closes
    // before it does.
    RestoreOpenStates();
    while (m_aOpenBlocks.size() > nShared) {
        pPdf->EndOptionalContent();
        m_aOpenBlocks.pop_back();
        m_aOpenProperties.pop_back();
    }
    for (size_t i = nShared; i < blocks.size(); ++i) {
        PDF::CObjectPtr const pProperties =
            blocks[i].pSource ? blocks[i].pSource : RebuildProperties(pDocument, blocks[i].expression);
        if (!pPdf->BeginOptionalContent(pProperties))
            break;
        m_aOpenBlocks.push_back(blocks[i].key);
        m_aOpenProperties.push_back(pProperties);
    }
}

bool CContent::End(bool bRelease)
{
    if (!m_pGenerator)
        return false;
    RestoreOpenStates();
    if (auto* pPdf = dynamic_cast<PDFDOC::CContentGenerator*>(m_pGenerator.get()))
        for (size_t i = 0; i < m_aOpenBlocks.size(); ++i)
            pPdf->EndOptionalContent();
    m_aOpenBlocks.clear();
    m_aOpenProperties.clear();
    if (bRelease)
        m_pGenerator = nullptr;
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
        // The shared out-of-memory error is not the thrower's to hand on.
        if (pError == RUV::CError::GetMemoryAllocateError())
            pError = pError->Clone();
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
