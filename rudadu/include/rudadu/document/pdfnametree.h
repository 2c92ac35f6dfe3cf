// Name and number trees: the balanced trees of dictionaries in which a document keeps
// keyed collections (named destinations, embedded files, page labels, the structure
// parent tree).
//
// CNameTree and CNumberTree are read-only views of a tree in a file: a lookup prunes
// subtrees by their "Limits" and scans a leaf in order. Name keys are strings compared
// by their bytes; a number lookup answers the entry whose key range holds the number
// (the entry with the greatest key not above it), the way page-label ranges read, and
// tells which key it found, so that exact lookups can check it.
//
// COutputNameTree is an editable name tree held in memory: loaded from a tree of a file,
// changed entry by entry, and written back as a new balanced tree of at most 64 entries
// or kids per node, each node stored into the file as soon as it is complete.
//
// Every walk visits a node once and goes at most c_nMaxTreeDepth levels deep, so trees
// whose kids share or loop back to nodes end.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvmap.h>

namespace PDF {

class CDocument;

// Trees deeper than this are not followed further.
constexpr int c_nMaxTreeDepth = 64;

class CNameTree : public CObjectPtr {
public:
    CNameTree() noexcept = default;
    CNameTree(CObjectPtr const& pRoot) : CObjectPtr(pRoot) {}

    // The value stored under the key in the tree, or empty.
    CObjectPtr Lookup(CString const& key) const;
    // The value stored under the key in the subtree at the node, or empty.
    CObjectPtr Lookup(CString const& key, CObjectPtr const& pNode) const;
};

class CNumberTree {
public:
    CNumberTree(CObjectPtr const& pRoot) : m_pRoot(pRoot) {}

    // The value of the entry whose range holds the key, with that entry's own key in
    // nFoundKey; empty, and nFoundKey untouched, when no entry's key is at or below it.
    CObjectPtr Lookup(int nKey, int& nFoundKey) const;
    CObjectPtr Lookup(int nKey, CObjectPtr const& pNode, int& nFoundKey) const;

    CObjectPtr const& GetRoot() const noexcept { return m_pRoot; }

private:
    CObjectPtr m_pRoot;
};

class COutputNameTree : public CSemanticObject, private RUV::CBasicMap {
public:
    // One entry as Store sorts them.
    struct SEntry {
        unsigned char const* pKey;
        unsigned long nKeyLength;
        PDF::CObject* pValue;
    };

    // The largest number tried for a unique key.
    static constexpr int c_nMaxKeySuffix = 32768;

    COutputNameTree() noexcept = default;
    ~COutputNameTree() override;

    // Remembers the root and adds every entry below it (a loaded entry replaces one of an
    // equal key); not modified afterwards; true.
    bool Load(PDF::CObject* pRoot) override;
    // Stores the value (counted; null is stored as it is) under the key, replacing and
    // releasing the value that was there; true.
    bool AddEntry(CString const& key, PDF::CObject* pValue);
    // Adds the value under a free key made from the key ("key", then "key (0)",
    // "key (1)", ...) and writes the key used back; false, with nothing added, when all
    // are taken.
    bool AddEntry2(CTextString& key, PDF::CObject* pValue);
    // The value under the key (no reference added), or null.
    PDF::CObject* operator[](CString const& key) const;
    // Releases every value and forgets the document; modified.
    void Clear();
    // Writes the entries into the document's file as a new balanced tree and returns its
    // root (not counted), or null for an empty tree. A node the file cannot create ends
    // the write: the failure is logged, null is returned and the tree stays modified, so
    // that nothing is taken for an empty tree.
    PDF::CObject* Store(CDocument* pDocument) override;

    // The number of entries.
    int GetCount() const noexcept { return RUV::CBasicMap::GetCount(); }

    // The order of Store: the key bytes over the shorter length, then the shorter key.
    static int CompareEntries(void const* pA, void const* pB);

private:
    // Adds the entries of the subtree at the node, each node once.
    void DoLoadTree(CObjectPtr const& pNode);
    void ReleaseValues() noexcept;

    CDocument* m_pDocument = nullptr;
};

} // namespace PDF
