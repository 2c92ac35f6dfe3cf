// The developer extensions a document declares in its catalog's "Extensions"
// dictionary. The document holds one and stores it when it is ended.
#pragma once

namespace PDF {

class CDocument;

// The extensions published as ISO standards, declared under the prefix "ISO_". Writers
// that use such an extension add it here; none is declared yet, so storing writes
// nothing.
class CStandardExtensions {
public:
    explicit CStandardExtensions(CDocument* pDocument) noexcept : m_pDocument(pDocument) {}
    CStandardExtensions(CStandardExtensions const&) = delete;
    CStandardExtensions& operator=(CStandardExtensions const&) = delete;

    // Writes the declared extensions into the catalog; true.
    bool Store();

    CDocument* GetDocument() const noexcept { return m_pDocument; }

private:
    CDocument* m_pDocument;
};

} // namespace PDF
