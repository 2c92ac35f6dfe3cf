// Document parts: the hierarchy of the catalog's "DPartRoot" into which a document may
// divide its pages (as PDF/VT uses it). It is only read: each node gives its page range,
// its document-part metadata and its children, which load on first request, one level
// at a time. A node leading back to one above it, and nodes deeper than c_nMaxDepth
// levels, are left out (logged), so every walk down the hierarchy ends.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>

#include <duzuru/core/ruvarray.h>

namespace PDF {

class CDocument;

class CDPart : public CSemanticObject {
public:
    // Children are not loaded deeper than this below the root node.
    static constexpr int c_nMaxDepth = 64;

    CDPart() noexcept = default;
    ~CDPart() override;

    // Binds the node and takes its "Start", "End" and "DPM"; true.
    virtual bool Load(PDF::CObject* pObject, CDocument* pDocument);
    using CSemanticObject::Load;

    // The children in the order of "DParts" (an array of arrays of nodes), loaded on the
    // first call.
    RUV::CObjectArray<CDPart*> const& GetChildren() const;
    // The page numbers of the start and end pages (0 for none).
    int GetStartPageNumber() const;
    int GetEndPageNumber() const;
    CObjectPtr const& GetStart() const noexcept { return m_pStart; }
    CObjectPtr const& GetEnd() const noexcept { return m_pEnd; }
    CObjectPtr const& GetDPM() const noexcept { return m_pDPM; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    // Forgets the document (it closes), down through the loaded children.
    void Detach();

protected:
    mutable bool m_bChildrenLoaded = false;
    mutable RUV::CObjectArray<CDPart*> m_aChildren;
    CObjectPtr m_pStart;
    CObjectPtr m_pEnd;
    CObjectPtr m_pDPM;
    CDocument* m_pDocument = nullptr;
    // The node whose child this is (not counted, cleared when it goes), and its depth.
    CDPart const* m_pContainer = nullptr;
    int m_nDepth = 0;
};

class CDPartRoot : public CDPart {
public:
    CDPartRoot() noexcept = default;
    ~CDPartRoot() override;

    // Over the "DPartRoot" dictionary: false without dictionary, document or
    // "DPartRootNode".
    bool Load(PDF::CObject* pRoot, CDocument* pDocument) override;

    CObjectPtr const& GetRootDictionary() const noexcept { return m_pRoot; }
    int GetRecordLevel() const noexcept { return m_nRecordLevel; }
    RUV::CStringArray<unsigned short*> const& GetNodeNames() const noexcept { return m_aNodeNames; }

private:
    CObjectPtr m_pRoot;
    int m_nRecordLevel = 0;
    RUV::CStringArray<unsigned short*> m_aNodeNames;
};

} // namespace PDF
