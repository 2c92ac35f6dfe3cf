// The developer extensions a document declares in its catalog's "Extensions"
// dictionary: one entry per developer prefix, each a developer-extensions dictionary
// (under "ISO_" also an array of them) naming a base version and an extension level.
// Writers that use a feature of an extension declare it: CDocument::
// SetMinimalExtensionLevel raises a prefix's entry, and CStandardExtensions adds the
// extensions published as ISO standards under "ISO_". The dictionary and its entries
// are written as direct objects.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/system/ruvversion.h>

namespace PDF {

class CDocument;

// The ISO extensions that can be added by value: the catalogue number of the standard.
enum TPdfStandardExtensions : int {
    // Extension level 32001 of PDF 2.0 (newer hash algorithms), revision "2021".
    eIsoExtension32001 = 45874,
    // Extension level 32002 of PDF 2.0 (elliptic-curve signatures), revision ":2021".
    eIsoExtension32002 = 45875,
};

class CStandardExtensions {
public:
    explicit CStandardExtensions(CDocument* pDocument) noexcept : m_pDocument(pDocument) {}
    CStandardExtensions(CStandardExtensions const&) = delete;
    CStandardExtensions& operator=(CStandardExtensions const&) = delete;

    // The catalog's "Extensions", or empty.
    CObjectPtr GetExtensions();
    // Adds the extension of the value; any other value adds nothing.
    void AddIsoExtension(TPdfStandardExtensions eExtension);
    // Adds a dictionary under "ISO_" unless an equal one is there, keeping an array of
    // them ordered by base version and level; the document's version is raised to the
    // base version.
    void AddIsoExtension(int nNumber, RUV::CMajorMinorVersion const& version, int nLevel, char const* szRevision);
    // Whether "ISO_" holds a dictionary equal to the version and level.
    bool ExistsIsoExtension(RUV::CMajorMinorVersion const& version, int nLevel);
    // Equal base version, and equal level (-1 for a dictionary without level). URL,
    // revision and type are not compared.
    static bool IsEqual(CObjectPtr const& pExtension, RUV::CMajorMinorVersion const& version, int nLevel);
    // Stores an "Extensions" that a file holds as an indirect object; true.
    bool Store();

    CDocument* GetDocument() const noexcept { return m_pDocument; }

private:
    CDocument* m_pDocument;
};

} // namespace PDF
