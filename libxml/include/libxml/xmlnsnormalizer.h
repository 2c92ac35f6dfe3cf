// Folds redundant namespace declarations of a subtree into the outermost ones: elements
// and attributes of one namespace URI end up bound to the declaration that the outermost
// element of that URI uses, and inner declarations made redundant by that are removed
// unless an attribute still needs them. Run it with CTraverser::Traverse on a document
// or an element, for instance before serialising.
#pragma once

#include <libxml/xmlvisitor.h>

#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobjectmap.h>

namespace XML {

class CNamespaceDecl;

class CNamespaceNormalizer : public CTraverser {
public:
    CNamespaceNormalizer() = default;
    ~CNamespaceNormalizer() override;
    CNamespaceNormalizer(CNamespaceNormalizer const&) = delete;
    CNamespaceNormalizer& operator=(CNamespaceNormalizer const&) = delete;

    using CTraverser::Visit;
    int Visit(CAttr& attr) override;
    int Visit(CElement& element) override;

private:
    void Keep(CNamespaceDecl* pDecl);
    bool IsKept(CNamespaceDecl* pDecl) const;

    // Namespace URI text to the declaration in scope for it.
    RUV::CObjectMap<unsigned short*, CNamespaceDecl*> m_scope;
    // Declarations that attributes still need, keyed by address.
    RUV::CBasicMap m_keep;
};

} // namespace XML
