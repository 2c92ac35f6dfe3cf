// Content copied with its resources under their schema nodes, and the read-only walk of a
// document with the same nodes.
#include <rudadu/copy/pdfcontextcopier.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {

namespace {

constexpr int c_nKindPageObjects = 6;

bool IsPresent(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// Sets the copier's form depth for a scope, also when an exception passes.
class CFormDepthScope {
public:
    CFormDepthScope(int& nDepth, int nNew) : m_nDepth(nDepth), m_nSaved(nDepth) { m_nDepth = nNew; }
    ~CFormDepthScope() { m_nDepth = m_nSaved; }
    CFormDepthScope(CFormDepthScope const&) = delete;
    CFormDepthScope& operator=(CFormDepthScope const&) = delete;

private:
    int& m_nDepth;
    int m_nSaved;
};

} // namespace

// ---------------------------------------------------------------------------------------

CContextContentCopier::CContextContentCopier(CDocument* pInputDocument, RUV::IBasicStream<unsigned char>* pContent,
                                             CRect const& rcPage, int nRotation, CDocument* pOutputDocument,
                                             CContextDocumentCopier* pCopier)
    : CContentCopier(pInputDocument, pContent, rcPage, nRotation, pOutputDocument, pCopier)
{
    // A copier made for the content of a form runs at the depth of the forms around it.
    if (pCopier)
        SetFormDepth(pCopier->GetFormDepth());
}

CContextContentCopier::~CContextContentCopier() = default;

// Differs from the hooks below in that an absent object is still passed on, under the null node.
CObjectPtr CContextContentCopier::CopyExtGState(CObjectPtr const& pObject)
{
    if (!Copier())
        return CObjectPtr();
    return Copier()->Traverse(pObject, IsPresent(pObject) ? CTX::Instance<CTX::CExtGState>()
                                                          : CTX::Instance<CTX::CNull>());
}

// Each hook narrows the general node to the one that fits the object at hand and copies the object
// under it. Without a copier or an object the result is an empty handle.
#define VORLEX_CONTEXT_COPY_HOOK(Name, Node)                                                                       \
    CObjectPtr CContextContentCopier::Name(CObjectPtr const& pObject)                                              \
    {                                                                                                              \
        if (!Copier() || !IsPresent(pObject))                                                                      \
            return CObjectPtr();                                                                                   \
        return Copier()->Traverse(pObject, CTX::CSpecializer<CTX::Node>::Specialize(pObject.get()));               \
    }
VORLEX_CONTEXT_COPY_HOOK(CopyFont, CFont)
VORLEX_CONTEXT_COPY_HOOK(CopyProperties, CProperties)
VORLEX_CONTEXT_COPY_HOOK(CopyShading, CShading)
VORLEX_CONTEXT_COPY_HOOK(CopyPattern, CPattern)
VORLEX_CONTEXT_COPY_HOOK(CopyColorSpace, CColorSpace)
#undef VORLEX_CONTEXT_COPY_HOOK

void CContextContentCopier::OnGlyphWidth(double wx, double wy)
{
    CContentCopier::OnGlyphWidth(wx, wy);
}

// Also notes that the content stated a bounding box; OnGlyphWidth leaves m_bBoundingBox as it is.
void CContextContentCopier::OnBoundingBox(double wx, double wy, double llx, double lly, double urx, double ury)
{
    CContentCopier::OnBoundingBox(wx, wy, llx, lly, urx, ury);
    m_bBoundingBox = true;
}

// Copies the invoked XObject, enters it under the same name in the target resources and then lets
// the base class handle the operator. Each early return skips that base call, so it is reached
// only with an entry of that name in the target.
void CContextContentCopier::OnInvokeXObject(char const* szName)
{
    CContextDocumentCopier* const pCopier = Copier();
    if (!szName || !m_pContext || !pCopier || !m_pTargetContext)
        return;
    CObjectPtr const pXObject = m_pContext->m_Resources.GetXObject(m_pDocument, szName);
    if (!IsPresent(pXObject))
        return;
    CTX::IContext const* const pContext = CTX::CSpecializer<CTX::CXObject>::Specialize(pXObject.get());
    CObjectPtr pOutput;
    int const nNumber = pXObject->GetObjNumber();
    CFile* const pOutputFile = pCopier->GetOutputFile();
    // Only a form with an object number can be mapped to one output object and rewritten there;
    // anything else is copied as an object through Traverse.
    if (dynamic_cast<CTX::CForm const*>(pContext) && nNumber > 0 && pOutputFile) {
        // m_nFormDepth counts the forms around this content, so the form met here would be one
        // deeper; at exactly c_nMaxFormDepth it is still rewritten.
        if (m_nFormDepth + 1 > c_nMaxFormDepth) {
            // Each nested form costs a parser on the stack: past the bound the form and
            // what it invokes are copied as objects, their content as it stands.
            if (!IsPresent(pOutputFile->GetOutputObject(pCopier->GetInputFile(), nNumber)))
                RUV_LOG_INFO("Form XObject {:d} nested deeper than {:d} forms is copied without rewriting its content.",
                             nNumber, c_nMaxFormDepth);
            pOutput = pCopier->Traverse(pXObject, pContext);
        } else {
            TObjStmCategory category = m_pTargetDocument ? m_pTargetDocument->GetObjStmCategory(c_nKindPageObjects)
                                                         : eObjStmCategoryNone;
            // A form that came with a category of its own still gets one when the target document
            // gives none.
            if (category == eObjStmCategoryNone && pXObject->GetObjStmCategory() != eObjStmCategoryNone)
                category = c_nKindPageObjects;
            bool bCreated = false;
            pOutput = pOutputFile->CreateOutputObject(pCopier->GetInputFile(), nNumber, bCreated, category);
            // A form copied before (or being copied: it invokes itself) is used as it is.
            if (bCreated && IsPresent(pOutput) && !pOutput->IsLocked()) {
                CLockingStoreGuard const guard(pOutput, false);
                // A form without its own Resources draws with those of the content that invokes
                // it. The copy gets its own dictionary, filled with what its content turns out to
                // use.
                CObjectPtr pInputResources = pXObject->GetEntry("Resources");
                if (!IsPresent(pInputResources) || !pInputResources->IsDictionary())
                    pInputResources = static_cast<CObjectPtr const&>(m_pContext->m_Resources);
                CObjectPtr const pResources(new CDictionaryObject());
                pOutput->AddEntry("Resources", pResources);
                // The content copier made for the form reads this depth in its constructor; the
                // scope puts the old value back for the next form at this level.
                CFormDepthScope const depth(pCopier->m_nFormDepth, m_nFormDepth + 1);
                pCopier->OnCopyContentStream(pContext, pXObject, pOutput, pInputResources, pResources);
            }
        }
    } else {
        pOutput = pCopier->Traverse(pXObject, pContext);
    }
    if (!IsPresent(pOutput))
        return;
    CResources& target = m_pTargetContext->m_Resources;
    if (!IsPresent(target))
        return;
    CObjectPtr pXObjects = target->GetEntry("XObject");
    if (!IsPresent(pXObjects) || !pXObjects->IsDictionary()) {
        pXObjects = CObjectPtr(new CDictionaryObject());
        target->AddEntry("XObject", pXObjects);
    }
    // A second use of the same name keeps the first entry; the operator is still passed on each
    // time.
    if (pXObjects->GetIndex(szName) < 0)
        pXObjects->AddEntry(szName, pOutput);
    CContentCopier::OnInvokeXObject(szName);
}

// ---------------------------------------------------------------------------------------

CContextDocumentTraverser::CContextDocumentTraverser(CDocument* pDocument) : m_pDocument(pDocument) {}

CContextDocumentTraverser::~CContextDocumentTraverser() = default;

// The node lies on top of the stack while the object is visited, and OnDictionaryElement and
// OnArrayElement choose the child nodes from it.
CObjectPtr CContextDocumentTraverser::Traverse(CObjectPtr const& pObject, CTX::IContext const* pContext)
{
    CObjectPtr result;
    {
        m_contexts.push_back(pContext);
        // Pops on an exception too, since a node left behind would be taken for the parent of
        // later objects.
        struct CPop {
            std::vector<CTX::IContext const*>& stack;
            ~CPop() { stack.pop_back(); }
        } const pop{m_contexts};
        result = OnTraverse(pObject);
    }
    // Back at the start: every deferred object has been visited.
    if (GetDepth() == 0)
        m_deferred.clear();
    return result;
}

// Walks from the root object under the catalog node. No document or no file counts as nothing to
// do, not as a failure.
bool CContextDocumentTraverser::TraverseDocument()
{
    if (!m_pDocument || !m_pDocument->GetFile())
        return true;
    Traverse(m_pDocument->GetFile()->GetRootObject(), CTX::Instance<CTX::CCatalog>());
    return true;
}

// Where the current node is no dictionary the value gets a null node and is walked all the same,
// as are the elements in OnArrayElement.
CObjectPtr CContextDocumentTraverser::OnDictionaryElement(char const* szKey, CObjectPtr const& pValue)
{
    auto const* pDict = CTX::AsDict(GetContext());
    return Traverse(pValue, pDict ? pDict->Get(szKey, pValue.get()) : nullptr);
}

CObjectPtr CContextDocumentTraverser::OnArrayElement(int nIndex, CObjectPtr const& pElement)
{
    auto const* pArray = CTX::AsArray(GetContext());
    return Traverse(pElement, pArray ? pArray->Get(nIndex, pElement.get()) : nullptr);
}

// emplace keeps the first node noted for an object, so meeting it again under another node changes
// nothing. The handle stored beside the address keeps the object alive while the entry stands.
CObjectPtr CContextDocumentTraverser::OnIndirectObject(CObjectPtr const& pObject)
{
    // Met too deep for the stack, the object is visited later: under the node it was
    // first met with here.
    if (IsPresent(pObject) && ShouldDefer() && !pObject->IsLocked() && !ChainTooDeep())
        m_deferred.emplace(pObject.get(), std::make_pair(pObject, GetContext()));
    return CObjectTraverser::OnIndirectObject(pObject);
}

// By now the stack has unwound from the place where the object was met, so its noted node is
// pushed again before the visit; an object not noted is visited under a null node.
void CContextDocumentTraverser::OnDeferred(CObjectPtr const& pFirst, CObjectPtr const& pSecond)
{
    CTX::IContext const* pContext = nullptr;
    auto const it = m_deferred.find(pFirst.get());
    if (it != m_deferred.end())
        pContext = it->second.second;
    m_contexts.push_back(pContext);
    struct CPop {
        std::vector<CTX::IContext const*>& stack;
        ~CPop() { stack.pop_back(); }
    } const pop{m_contexts};
    CObjectTraverser::OnDeferred(pFirst, pSecond);
}

} // namespace PDF
