// Document parts: the "DPartRoot" hierarchy, read one level at a time.
#include <rudadu/document/pdfdpart.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpagetree.h>

#include <duzuru/core/ruvlog.h>

#include <vector>

namespace PDF {

namespace {

// The UTF-16 buffer a node name is converted into.
constexpr unsigned long c_nNameUnits = 128;

// Resolves the page on every call, so a number follows the current page tree. The result is 0
// without a document or page tree, which is also what a part answers after Detach.
int PageNumber(CDocument* pDocument, CObjectPtr const& pPage)
{
    CBTree* pTree = pDocument ? pDocument->GetPageTree() : nullptr;
    return pTree ? pTree->GetPage(pPage) : 0;
}

} // namespace

// GetChildren follows m_pContainer upwards, so a child that outlives this node must not keep a
// pointer to it. A child that names another container by now is left alone.
CDPart::~CDPart()
{
    for (int i = 0; i < m_aChildren.size(); ++i)
        if (CDPart* pChild = m_aChildren[i]; pChild && pChild->m_pContainer == this)
            pChild->m_pContainer = nullptr;
}

bool CDPart::Load(PDF::CObject* pObject, CDocument* pDocument)
{
    if (!CSemanticObject::Load(pObject))
        return false;
    // The page objects are kept as they are and turned into numbers only when asked for; "DParts"
    // is not touched here but in GetChildren.
    m_pDocument = pDocument;
    CObjectPtr const pNode(m_pObject);
    m_pStart = pNode->GetEntry("Start");
    m_pEnd = pNode->GetEntry("End");
    m_pDPM = pNode->GetEntry("DPM");
    m_bModified = false;
    return true;
}

RUV::CObjectArray<CDPart*> const& CDPart::GetChildren() const
{
    if (m_bChildrenLoaded)
        return m_aChildren;
    // Set before anything is read, so an empty, malformed or too deep level is tried and logged
    // once, and later calls return the same array.
    m_bChildrenLoaded = true;
    CObjectPtr const pParts = CObjectPtr(m_pObject)->GetEntry("DParts");
    if (!pParts->IsArray())
        return m_aChildren;
    if (m_nDepth >= c_nMaxDepth) {
        RUV_LOG_ERROR("Document parts nested deeper than {:d} levels are not loaded.", c_nMaxDepth);
        return m_aChildren;
    }
    // A part must not lead back to this node or the nodes it lies below.
    std::vector<PDF::CObject const*> ancestors;
    // The chain starts at this node and ends at the root. With A above B above C, loading C's
    // parts collects C, B and A, so a part of C that is A again is skipped. Only this chain
    // counts: a part listed under two siblings is no loop and gets a node under each.
    for (CDPart const* p = this; p; p = p->m_pContainer)
        if (RUV::IsObjectAddress(p->m_pObject))
            ancestors.push_back(p->m_pObject);

    // "DParts" is an array of arrays, flattened here in order: [[a b] [c]] gives the children a,
    // b, c. An element that is no array adds nothing.
    int const nArrays = pParts->GetSize();
    for (int i = 0; i < nArrays; ++i) {
        CObjectPtr const pArray = pParts->GetAt(i);
        int const nParts = pArray->IsArray() ? pArray->GetSize() : 0;
        for (int j = 0; j < nParts; ++j) {
            CObjectPtr const pPart = pArray->GetAt(j);
            bool bLoop = false;
            for (size_t k = 0; k < ancestors.size() && !bLoop; ++k)
                bLoop = ancestors[k] == pPart.get();
            if (bLoop) {
                RUV_LOG_ERROR("Loop detected for object {:d}", pPart->GetObjNumber());
                continue;
            }
            RUV::CObjectPtr<CDPart> const pChild(new CDPart());
            pChild->m_pContainer = this;
            pChild->m_nDepth = m_nDepth + 1;
            // A part that fails is left out while its siblings still load, so an index in
            // m_aChildren need not match the position in the file.
            if (!pPart->IsDictionary() || !pChild->Load(pPart.get(), m_pDocument)) {
                RUV_LOG_ERROR("Failed to load document part");
                continue;
            }
            m_aChildren.Add(pChild.get());
        }
    }
    return m_aChildren;
}

int CDPart::GetStartPageNumber() const
{
    return PageNumber(m_pDocument, m_pStart);
}

int CDPart::GetEndPageNumber() const
{
    return PageNumber(m_pDocument, m_pEnd);
}

void CDPart::Detach()
{
    // Walks with its own stack instead of recursion and reads m_aChildren directly, since
    // GetChildren would load levels nobody asked for. Levels loaded later get their document from
    // the parent, which is null by then.
    std::vector<CDPart*> stack{this};
    while (!stack.empty()) {
        CDPart* p = stack.back();
        stack.pop_back();
        p->m_pDocument = nullptr;
        for (int i = 0; i < p->m_aChildren.size(); ++i)
            if (CDPart* pChild = p->m_aChildren[i])
                stack.push_back(pChild);
    }
}

CDPartRoot::~CDPartRoot() = default;

bool CDPartRoot::Load(PDF::CObject* pRoot, CDocument* pDocument)
{
    CObjectPtr const pDictionary(RUV::IsObjectAddress(pRoot) ? pRoot : nullptr);
    if (!pDictionary->IsDictionary() || !pDocument)
        return false;
    CObjectPtr const pNode = pDictionary->GetEntry("DPartRootNode");
    // The base class is loaded with the root node, not with the "DPartRoot" dictionary, so
    // m_pObject and the children belong to the node. The dictionary itself is kept in m_pRoot.
    if (!pNode->IsDictionary() || !CDPart::Load(pNode.get(), pDocument))
        return false;
    m_pRoot = pDictionary;
    m_nRecordLevel = pDictionary->GetEntry("RecordLevel")->GetIntegerValue();
    m_aNodeNames.Clear();
    CObjectPtr const pNames = pDictionary->GetEntry("NodeNameList");
    int const nNames = pNames->IsArray() ? pNames->GetSize() : 0;
    for (int i = 0; i < nNames; ++i) {
        // Zeroed for each name, so no characters of the previous one remain. Each element of the
        // list adds one entry, which keeps the indices equal to those of "NodeNameList".
        unsigned short szName[c_nNameUnits] = {};
        CName::Name2UTF16(szName, c_nNameUnits, pNames->GetAt(i)->GetName());
        m_aNodeNames.Add(szName);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The document's hierarchy

CDPartRoot* CDocument::GetDPartRoot()
{
    // Only a successful load is cached. After a failure the next call reads the catalog again and
    // logs again.
    if (auto* pRoot = static_cast<CDPartRoot*>(m_pDPartRoot.get()))
        return pRoot;
    RUV::CObjectPtr<CDPartRoot> const pRoot(new CDPartRoot());
    if (!pRoot->Load(m_catalog->GetEntry("DPartRoot").get(), this)) {
        RUV_LOG_ERROR("Failed to load document parts.");
        return nullptr;
    }
    m_pDPartRoot = pRoot.get();
    return pRoot.get();
}

} // namespace PDF
