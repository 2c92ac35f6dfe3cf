// The RDF graph model.
#include <libxmp/rdfgraph.h>

#include "xmpinternal.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstring.h>

#include <cstdlib>
#include <cstring>

namespace RDF {

using XMP::Internal::W;

// Stores RDF statements as a graph: a resource keeps a list of properties, and a property pairs a
// predicate URI with an object node. CGraph creates resources and literals and keeps the
// resources, by URI for named ones and in separate lists for blank ones. CResource::AddProperty
// builds a property and, when its object is a resource, tells the graph through Found that this
// resource is now referenced. Predicates and namespaces are compared by address, so URIs passed in
// must come from the pool the graph works with. Accept tells a visitor the concrete kind of a
// node.
unsigned short const szRdfNamespaceUri[] = {'h', 't', 't', 'p', ':', '/', '/', 'w', 'w', 'w', '.', 'w', '3', '.',
                                            'o', 'r', 'g', '/', '1', '9', '9', '9', '/', '0', '2', '/', '2', '2',
                                            '-', 'r', 'd', 'f', '-', 's', 'y', 'n', 't', 'a', 'x', '-', 'n', 's',
                                            '#', 0};
unsigned short const sz_RDF[] = {'R', 'D', 'F', 0};
unsigned short const sz_rdf[] = {'r', 'd', 'f', 0};
unsigned short const sz_value[] = {'v', 'a', 'l', 'u', 'e', 0};
unsigned short const sz_type[] = {'t', 'y', 'p', 'e', 0};
unsigned short const sz_Bag[] = {'B', 'a', 'g', 0};
unsigned short const sz_Seq[] = {'S', 'e', 'q', 0};
unsigned short const sz_Alt[] = {'A', 'l', 't', 0};
unsigned short const szLiFormat[] = {'_', '%', 'u', 0};

namespace {

// Returns the number of units used in the buffer, terminator counted. A null buffer gives 0, so
// such a call does not ask for the needed size. "abc" needs 4 units: nSize 10 returns 4 and nSize
// 2 returns 2. A result equal to nSize thus does not tell an exact fit from a cut text.
unsigned long CopyText(unsigned short const* szText, unsigned short* pBuffer, unsigned long nSize)
{
    if (!pBuffer || !szText)
        return 0;
    ruv_wcsncpy(pBuffer, szText, nSize);
    unsigned long const nNeeded = static_cast<unsigned long>(ruv_wcslen(szText)) + 1;
    return nNeeded < nSize ? nNeeded : nSize;
}

// The same text, or both absent.
bool SameOrBothNull(unsigned short const* szOwn, unsigned short const* szText)
{
    // An empty string counts as present, so it does not match an absent text.
    if (!szText)
        return szOwn == nullptr;
    return szOwn && ruv_wcscmp(szOwn, szText) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Nodes

CNode::~CNode() = default;

bool CNode::OnIsValid() const
{
    // A node counts as valid while it has a graph; the derived classes add their own conditions to
    // this one.
    return m_pGraph != nullptr;
}

CResourceRef::~CResourceRef() = default;

// The way back from CResource::GetObjectNode: a property holds the reference object, and
// CProperty::_GetObject gets the resource through this call.
CNode* CResourceRef::GetNode()
{
    return m_pResource;
}

CProperty::CProperty(XML::CUri* pPredicate, CNode* pObject)
{
    // An argument that fails the address test leaves its member empty. The constructor reports
    // nothing; OnIsValid then returns false, which is what AddProperty checks.
    if (RUV::IsObjectAddress(pPredicate))
        m_pPredicate = pPredicate;
    // The object is stored through its object node: a literal gives itself, a resource gives its
    // CResourceRef.
    if (RUV::IsObjectAddress(pObject))
        m_pObject = pObject->GetObjectNode();
}

CProperty::~CProperty() = default;

void CProperty::Accept(IVisitor& visitor)
{
    visitor.Visit(*this);
}

bool CProperty::OnIsValid() const
{
    return m_pPredicate.get() != nullptr && m_pObject.get() != nullptr;
}

CNode* CProperty::_GetObject() const
{
    return m_pObject ? m_pObject->GetNode() : nullptr;
}

CNode* CProperty::_SetObject(CNode* pObject)
{
    // Returns the object as it stands after the change. A pointer that fails the address test
    // clears the object, which makes the property invalid.
    RUV::CObjectPtr<IObjectNode> pNew;
    if (RUV::IsObjectAddress(pObject))
        pNew = pObject->GetObjectNode();
    m_pObject = pNew;
    return _GetObject();
}

CResource::CResource(XML::CUri* pUri, CGraph* pGraph) : CNode(pGraph)
{
    if (RUV::IsObjectAddress(pUri))
        m_pUri = pUri;
}

CResource::~CResource()
{
    m_pObjectNode = nullptr;
    m_namespaces.Clear();
    m_properties.Clear();
    m_pUri = nullptr;
}

// A blank resource has no URI and so is not valid in this sense. Code that must accept blank
// resources tests the address with IsObjectAddress instead.
bool CResource::OnIsValid() const
{
    return CNode::OnIsValid() && m_pUri.get() != nullptr;
}

void CResource::Accept(IVisitor& visitor)
{
    visitor.Visit(*this);
}

IObjectNode* CResource::GetObjectNode()
{
    // Created on first use and then kept, so every property that points to this resource shares
    // one reference object.
    if (!m_pObjectNode)
        m_pObjectNode = new CResourceRef(this);
    return m_pObjectNode;
}

namespace {

// The resource a node is, if it is one: a visit costs a fraction of a cast across the
// virtual base, and every statement asks.
class CResourceOf : public IVisitor {
public:
    // Stays null for the other node kinds. Nothing resets it, so a fresh visitor is needed for
    // each question.
    CResource* m_pResource = nullptr;

    void Visit(CGraph&) override {}
    void Visit(CPlainLiteral&) override {}
    void Visit(CTypedLiteral&) override {}
    void Visit(CProperty&) override {}
    void Visit(CResource& resource) override { m_pResource = &resource; }
};

} // namespace

// Returns null, with the resource unchanged, when the predicate or the object is missing.
// Duplicates are not looked for: adding the same pair twice gives two properties.
CProperty* CResource::AddProperty(XML::CUri* pPredicate, CNode* pObject)
{
    RUV::CObjectPtr<CProperty> pProperty(new CProperty(pPredicate, pObject));
    if (!pProperty->IsValid())
        return nullptr;
    // The address test is used rather than a validity test because the object may be a blank
    // resource, and those are the ones Found has to take off its list.
    if (m_pGraph && RUV::IsObjectAddress(pObject)) {
        CResourceOf resource;
        pObject->Accept(resource);
        if (resource.m_pResource)
            m_pGraph->Found(resource.m_pResource);
    }
    m_properties.Add(pProperty);
    if (m_pGraph) {
        ++m_pGraph->m_nProperties;
        // Statements come in runs of one namespace; the set is asked once per run.
        XML::CUri* pNamespace = m_pGraph->GetNamespace(pPredicate);
        // For predicates in the namespaces A, A, B, A the set is asked three times: at the first
        // A, at B and at the last A.
        if (pNamespace && pNamespace != m_pLastNamespace) {
            m_namespaces.Add(pNamespace);
            m_pLastNamespace = pNamespace;
        }
    }
    return pProperty;
}

// An index outside 0 to size - 1 gives an empty pointer and removes nothing.
RUV::CObjectPtr<CProperty> CResource::RemoveProperty(int nPosition)
{
    RUV::CObjectPtr<CProperty> pRemoved;
    if (nPosition < 0 || nPosition >= m_properties.size())
        return pRemoved;
    // Taken before the deletion, so that the property outlives its place in the list and passes to
    // the caller.
    pRemoved = m_properties.GetAt(nPosition);
    m_properties.Delete(nPosition);
    return pRemoved;
}

// The size of the list means "not found", which is also the result for a null predicate. Equal
// text in another CUri object does not match, since addresses are compared.
int CResource::GetPropertyBeginByPredicate(XML::CUri const* pPredicate) const
{
    int const n = m_properties.size();
    if (!pPredicate)
        return n;
    for (int i = 0; i < n; ++i) {
        CProperty const* pProperty = m_properties.GetAt(i);
        if (pProperty && pProperty->_GetPredicate() == pPredicate)
            return i;
    }
    return n;
}

int CResource::GetPropertyBeginByNamespace(XML::CUri const* pNamespace) const
{
    // The search starts one past the given position, so -1 makes it begin at 0.
    return GetPropertyNextByNamespace(-1, pNamespace);
}

// With properties in the namespaces A, B, A, a search for A from 0 gives 2, and from 2 gives 3,
// the end. Without a graph no namespace can be asked for and the end is returned at once.
int CResource::GetPropertyNextByNamespace(int nPosition, XML::CUri const* pNamespace) const
{
    int const n = m_properties.size();
    if (!m_pGraph)
        return n;
    for (int i = nPosition + 1; i < n; ++i) {
        CProperty const* pProperty = m_properties.GetAt(i);
        if (pProperty && m_pGraph->GetNamespace(pProperty->_GetPredicate()) == pNamespace)
            return i;
    }
    return n;
}

CLiteral::CLiteral(CGraph* pGraph, unsigned short const* szContent)
    : CNode(pGraph), m_szContent(RUV::DuplicateText(szContent))
{
}

// The text already lies in the literal's own memory block, see CGraph::CreatePlainLiteral, so it
// is neither copied here nor freed in the destructor.
CLiteral::CLiteral(CGraph* pGraph, SPlacedContent content) noexcept
    : CNode(pGraph), m_szContent(content.m_szContent), m_bOwnsContent(false)
{
}

CLiteral::~CLiteral()
{
    // Placed text is part of a larger block; passing its address to free would corrupt the heap.
    if (m_bOwnsContent)
        std::free(m_szContent);
}

bool CLiteral::OnIsValid() const
{
    return CNode::OnIsValid() && m_szContent != nullptr;
}

IObjectNode* CLiteral::GetObjectNode()
{
    // A literal is its own object node, so GetObjectNode and GetNode both lead back to this
    // object.
    return this;
}

CNode* CLiteral::GetNode()
{
    return this;
}

unsigned long CLiteral::_GetContent(unsigned short* pBuffer, unsigned long nSize) const
{
    return CopyText(m_szContent, pBuffer, nSize);
}

bool CLiteral::_HasContent(unsigned short const* szText) const
{
    return SameOrBothNull(m_szContent, szText);
}

CPlainLiteral::CPlainLiteral(CGraph* pGraph, unsigned short const* szContent, unsigned short const* szLanguage)
    : CLiteral(pGraph, szContent), m_szLanguage(RUV::DuplicateText(szLanguage))
{
}

CPlainLiteral::CPlainLiteral(CGraph* pGraph, SPlacedContent content, unsigned short const* szLanguage)
    : CLiteral(pGraph, content), m_szLanguage(RUV::DuplicateText(szLanguage))
{
}

CPlainLiteral::~CPlainLiteral()
{
    std::free(m_szLanguage);
}

void CPlainLiteral::Accept(IVisitor& visitor)
{
    visitor.Visit(*this);
}

unsigned long CPlainLiteral::_GetLang(unsigned short* pBuffer, unsigned long nSize) const
{
    return CopyText(m_szLanguage, pBuffer, nSize);
}

bool CPlainLiteral::_HasLang(unsigned short const* szLanguage) const
{
    return SameOrBothNull(m_szLanguage, szLanguage);
}

CTypedLiteral::CTypedLiteral(CGraph* pGraph, unsigned short const* szContent, XML::CUri* pDatatype)
    : CLiteral(pGraph, szContent)
{
    if (RUV::IsObjectAddress(pDatatype))
        m_pDatatype = pDatatype;
}

CTypedLiteral::~CTypedLiteral() = default;

bool CTypedLiteral::OnIsValid() const
{
    return m_pDatatype.get() != nullptr && CLiteral::OnIsValid();
}

void CTypedLiteral::Accept(IVisitor& visitor)
{
    visitor.Visit(*this);
}

// ---------------------------------------------------------------------------
// CGraph

CGraph::CGraph(XML::CUriPool* pUriPool, RUV::IErrorContext* pParent) : RUV::CBasicErrorContext(pParent)
{
    // Held here until Initialize has stored the pool in the graph.
    RUV::CObjectPtr<CUriNamespacePool> pPool(new CUriNamespacePool(pUriPool));
    Initialize(pPool);
}

CGraph::CGraph(CUriNamespacePool* pPool, RUV::IErrorContext* pParent) : RUV::CBasicErrorContext(pParent)
{
    Initialize(pPool);
}

// The resources are dropped while the graph still holds its pool, since their destructors release
// URIs.
CGraph::~CGraph()
{
    m_pRdfNamespace = nullptr;
    m_lost.Clear();
    m_anonymous.Clear();
    m_resources.Clear();
    m_pPool = nullptr;
}

// A graph always gets a pool: without a usable one it makes its own. The pool has to be set first
// because the RDF namespace is looked up in it, once, for the address comparisons made later.
bool CGraph::Initialize(CUriNamespacePool* pPool)
{
    if (RUV::IsObjectAddress(pPool))
        m_pPool = pPool;
    else
        m_pPool = new CUriNamespacePool(nullptr);
    m_pRdfNamespace = m_pPool->UriRefFromString(szRdfNamespaceUri);
    return true;
}

bool CGraph::OnIsValid() const
{
    return m_pPool.get() != nullptr;
}

void CGraph::OnAddContextInfo(RUV::CContextError*) {}

void CGraph::Accept(IVisitor& visitor)
{
    visitor.Visit(*this);
}

// The same URI object gives the same resource on each call, so statements about it collect in one
// place. Without a URI each creating call makes a new blank resource, and a call with bCreate
// false gives null.
CResource* CGraph::GetResource(XML::CUri* pUri, bool bCreate)
{
    if (RUV::IsObjectAddress(pUri)) {
        if (CResource* pFound = m_resources.GetEntry(pUri))
            return pFound;
        if (!bCreate)
            return nullptr;
        RUV::CObjectPtr<CResource> pNew(new CResource(pUri, this));
        m_resources.AddEntry(pUri, pNew);
        return pNew;
    }
    if (!bCreate)
        return nullptr;
    RUV::CObjectPtr<CResource> pBlank(new CResource(nullptr, this));
    m_anonymous.Add(pBlank);
    // A blank resource counts as lost until it becomes the object of a statement; AddProperty then
    // calls Found.
    m_lost.Add(pBlank);
    return pBlank;
}

// A resource that is not on the list, such as a named one or a blank one found before, leaves it
// unchanged.
void CGraph::Found(CResource* pResource)
{
    for (int i = 0; i < m_lost.size(); ++i) {
        if (m_lost.GetAt(i) == pResource) {
            m_lost.Delete(i);
            return;
        }
    }
}

// A packet holds a literal per item: its text goes into the literal's own allocation.
CPlainLiteral* CGraph::CreatePlainLiteral(unsigned short const* szContent, unsigned short const* szLanguage)
{
    // There is no text to place, so the ordinary constructor handles this case.
    if (!szContent)
        return new CPlainLiteral(this, szContent, szLanguage);
    size_t const nUnits = ruv_wcslen(szContent) + 1;
    static_assert(sizeof(CPlainLiteral) % alignof(unsigned short) == 0);
    // One block holds the object followed by the text. For "abc" nUnits is 4, so four units are
    // added to the size of the object. The assertion above keeps the address right after the
    // object aligned for them.
    void* const pMemory = RUV::CObject::operator new(sizeof(CPlainLiteral) + nUnits * sizeof(unsigned short));
    auto* const szPlaced = reinterpret_cast<unsigned short*>(static_cast<char*>(pMemory) + sizeof(CPlainLiteral));
    std::memcpy(szPlaced, szContent, nUnits * sizeof(unsigned short));
    try {
        // The constructor takes just the address of the text. The language is still copied to
        // memory of its own, and that step can throw.
        return new (pMemory) CPlainLiteral(this, CPlainLiteral::SPlacedContent{szPlaced}, szLanguage);
    } catch (...) {
        // The block was allocated apart from the construction, so a throwing constructor would
        // otherwise leak it.
        RUV::CObject::operator delete(pMemory);
        throw;
    }
}

CTypedLiteral* CGraph::CreateTypedLiteral(unsigned short const* szContent, XML::CUri* pDatatype)
{
    return new CTypedLiteral(this, szContent, pDatatype);
}

} // namespace RDF
