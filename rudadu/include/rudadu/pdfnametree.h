// Name trees written by the document: the EmbeddedFiles tree of the catalog's "Names".
#pragma once

#include <rudadu/pdfsemanticobject.h>

namespace PDF {

// A name tree to write. It is loaded from the tree a file already has (so that new
// entries join it) and marked modified when entries change; storing gives the tree's
// root. Entries are added by the embedded-file layer; until one is, the tree keeps the
// root it was loaded from.
class COutputNameTree : public CSemanticObject {
public:
    COutputNameTree() noexcept = default;
    ~COutputNameTree() override;

    // Binds the root (null for none); not modified afterwards.
    bool Load(PDF::CObject* pRoot) override;
    // The root to link from the catalog (not counted), null for an empty tree.
    PDF::CObject* Store(CDocument* pDocument) override;
    // Unbinds the root; not modified.
    void Clear();
};

} // namespace PDF
