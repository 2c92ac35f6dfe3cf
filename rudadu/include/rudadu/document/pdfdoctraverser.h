// A small read-only walk over one document: the catalog, the interactive form's default
// resources, the page tree, each page's own resources, content streams and annotations'
// normal appearances, down to the single resources of each resource dictionary. Every
// step is a hook whose default walks on; a subclass overrides the hooks it cares about
// (calling the base to keep walking below) and stops the walk by returning false. Page
// attributes are not inherited, and resources of forms, patterns and fonts are not
// followed. A page-tree node met again while it is walked (a cycle) is reported and ends
// the walk; so does a tree nested deeper than c_nMaxDepth.
#pragma once

#include <rudadu/syntax/pdfobject.h>

namespace PDF {

class CDocument;

class CDocumentTraverser {
public:
    static constexpr int c_nMaxDepth = 64;

    CDocumentTraverser() = default;
    CDocumentTraverser(CDocumentTraverser const&) = delete;
    CDocumentTraverser& operator=(CDocumentTraverser const&) = delete;
    virtual ~CDocumentTraverser();

    virtual void OnSetDocument(CDocument* pDocument);
    // False without a document or a catalog; else what OnCatalog gives.
    bool Traverse();

    virtual bool OnCatalog(CObjectPtr const& pCatalog);
    virtual bool OnPageTree(CObjectPtr const& pNode, int& nPage);
    virtual bool OnPage(CObjectPtr const& pPage, int nPage);
    virtual bool OnAnnot(CObjectPtr const& pAnnot, CObjectPtr const& pPage);
    virtual bool OnResources(CObjectPtr const& pResources);
    virtual bool OnResource(char const* szCategory, char const* szName, CObjectPtr const& pResource);
    virtual bool OnContents(CObjectPtr const& pContents);
    virtual bool OnContent(CObjectPtr const& pContent);

    CDocument* GetDocument() const noexcept { return m_pDocument; }

protected:
    CDocument* m_pDocument = nullptr;

private:
    int m_nDepth = 0;
};

} // namespace PDF
