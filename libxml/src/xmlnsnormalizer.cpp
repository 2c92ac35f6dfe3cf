// Namespace normalisation of a subtree.
#include <libxml/xmlnsnormalizer.h>

#include "xmlinternal.h"

namespace XML {

using namespace Internal;

namespace {

// Whether a node of the element written with the outer declaration's prefix would mean
// that declaration once the node's own declaration (pOwn, which may be removed) is
// gone: the nearest other declaration of that prefix must be the outer one.
bool IsInScope(xmlNode* pElement, xmlNs* pOuter, xmlNs* pOwn)
{
    for (xmlNode* p = pElement; p; p = p->parent) {
        if (!IsElementLike(p))
            continue;
        for (xmlNs* ns = p->nsDef; ns; ns = ns->next)
            if (ns != pOwn && xmlStrEqual(ns->prefix, pOuter->prefix))
                return ns == pOuter;
    }
    return false;
}

} // namespace

CNamespaceNormalizer::~CNamespaceNormalizer() = default;

void CNamespaceNormalizer::Keep(CNamespaceDecl* pDecl)
{
    static int const kOne = 1;
    m_keep.AddEntry(&pDecl, sizeof(pDecl), const_cast<int*>(&kOne));
}

bool CNamespaceNormalizer::IsKept(CNamespaceDecl* pDecl) const
{
    return m_keep.GetIndex(&pDecl, sizeof(pDecl)) >= 0;
}

int CNamespaceNormalizer::Visit(CElement& element)
{
    if (!element.IsValid())
        return CTraverser::Visit(element);
    CNamespaceDecl* pDecl = element._GetNamespaceDecl();
    CUri* pUri = pDecl ? pDecl->_GetNamespace() : nullptr;
    if (!RUV::IsValidObject(pUri) || !pUri->_GetString())
        return CTraverser::Visit(element);

    RUV::CBasicString<unsigned short> key(pUri->_GetString());
    RUV::CObjectPtr<CNamespaceDecl> pOuter(m_scope.GetEntry(key.data()));
    xmlNode* e = element.GetHandle();
    if (!pOuter || !pOuter->GetHandle() || !IsInScope(e, pOuter->GetHandle(), pDecl->GetHandle())) {
        // The outermost use of the URI here (or the outer one is hidden at this element):
        // the elements below rebind to this declaration.
        if (pOuter)
            Keep(pDecl);
        m_scope.AddEntry(key.data(), pDecl);
        CTraverser::Visit(element);
        m_scope.Delete(key.data());
        if (pOuter)
            m_scope.AddEntry(key.data(), pOuter);
        return 0;
    }

    RUV::CObjectPtr<CNamespaceDecl> pHold(pDecl);
    element._SetNamespaceDecl(pOuter);
    CTraverser::Visit(element);
    if (IsKept(pDecl))
        return 0;
    xmlNs* ns = pDecl->GetHandle();
    if (!ns || !element.GetHandle() || pDecl == pOuter.get())
        return 0;
    for (xmlNs** pp = &e->nsDef; *pp; pp = &(*pp)->next) {
        if (*pp == ns) {
            *pp = ns->next;
            // Kept among the document's global declarations until the document goes, so
            // that no reference can outlive the record; it is no longer written out.
            if (e->doc)
                AppendToDocumentNamespaces(e->doc, ns);
            else
                ns->next = nullptr;
            pDecl->ReleaseRecordReference();
            if (!e->doc) {
                // Without a document nothing else could own the record.
                pDecl->Unbind();
                xmlFreeNs(ns);
            }
            break;
        }
    }
    return 0;
}

int CNamespaceNormalizer::Visit(CAttr& attr)
{
    if (!attr.IsValid())
        return 0;
    CNamespaceDecl* pDecl = attr._GetNamespaceDecl();
    CUri* pUri = pDecl ? pDecl->_GetNamespace() : nullptr;
    if (!RUV::IsValidObject(pUri) || !pUri->_GetString())
        return 0;
    CNamespaceDecl* pOuter = m_scope.GetEntry(pUri->_GetString());
    if (!pOuter || pOuter == pDecl || !pOuter->GetHandle())
        return 0;
    xmlNode* pOwner = attr.GetHandle()->parent;
    if (pOuter->GetHandle()->prefix && pOwner && IsInScope(pOwner, pOuter->GetHandle(), pDecl->GetHandle()))
        attr._SetNamespaceDecl(pOuter);
    else
        // An attribute cannot use a default namespace (or a hidden prefix): it keeps its
        // own declaration, which must then stay.
        Keep(pDecl);
    return 0;
}

} // namespace XML
