// The page tree of one document: the catalog's "Pages" root, its intermediate nodes and
// the page dictionaries at its leaves. The document makes one when it opens or creates
// a file, stores it when the document is ended and deletes it on close.
#pragma once

#include <rudadu/pdfobject.h>

namespace PDF {

class CCompliance;
class CDocument;
class CFile;

class CBTree {
public:
    // A page tree over the file's catalog. The page mark goes into the user data of the
    // page dictionaries met; the compliance (may be null) decides what new pages get.
    CBTree(CFile* pFile, CDocument* pDocument, void* pPageMark, CCompliance const* pCompliance);
    virtual ~CBTree();
    CBTree(CBTree const&) = delete;
    CBTree& operator=(CBTree const&) = delete;

    // The root's "Count"; 0 without a root or without a count.
    int GetPageCount();
    // Writes the changed nodes from the catalog down.
    void Store();
    // For one node and the nodes under it: a changed node first stores what hangs below
    // it (the kids of a /Pages node, the root of the /Catalog), then a locked node is
    // unlocked and written. The walk is bounded in depth and never enters a node twice.
    void Store(CObjectPtr const& pNode);

    // Nodes below the root deeper than this are not walked (real trees of twenty kids a
    // node need a few levels for millions of pages).
    static constexpr int c_nMaxDepth = 64;

    CFile* GetFile() const noexcept { return m_pFile; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    void* GetPageMark() const noexcept { return m_pPageMark; }
    CCompliance const* GetCompliance() const noexcept { return m_pCompliance; }

private:
    CFile* m_pFile;
    CDocument* m_pDocument;
    void* m_pPageMark;
    int m_nCount = -1;
    CCompliance const* m_pCompliance;
};

} // namespace PDF
