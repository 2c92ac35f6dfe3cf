// An RDF graph as RDF/XML elements.
#include <libxmp/rdfxmlgenerator.h>

#include "xmpinternal.h"

#include <cstdint>
#include <vector>

namespace RDF {

using XMP::Internal::CText;
using XMP::Internal::ItemName;
using XMP::Internal::ParseItemName;
using XMP::Internal::W;

namespace {

// Writes an RDF graph as RDF/XML elements by visiting its nodes. GenerateXml visits the graph,
// which makes the rdf:RDF root and visits the resources; a resource picks or creates its element
// and then visits its properties, and a property creates an element and visits its value, which
// may be a resource again. The visits pass their position through members such as
// m_pCurrentElement and m_bTopLevel, so callers set these before each visit and do not count on
// them afterwards. Namespace declarations go through CNSDeclGuard objects that share one map of
// what is in scope and take their own entries out when they end.
constexpr unsigned int kResourceAttribute = 0x01;
constexpr unsigned int kPropertyAttributes = 0x02;
constexpr unsigned int kParseTypeResource = 0x04;
constexpr unsigned int kTypedNodes = 0x08;
constexpr unsigned int kNoTypedNodes = 0x10;
constexpr unsigned int kDeclareOnRoot = 0x20;
constexpr unsigned int kDeclareOnTopLevel = 0x40;
constexpr unsigned int kOneNamespacePerElement = 0x80;

// Invented prefixes are tried up to this number before a declaration is given up.
constexpr int kMaxPrefixAttempts = 10000;

// A simplified test of XML name characters: from 0xC0 up every unit is accepted. The colon is left
// out, because a prefix must not contain one.
bool IsNameStart(unsigned short c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0;
}

bool IsNameChar(unsigned short c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7;
}

// A prefix that can be written: an NCName other than the reserved "xml" and "xmlns".
bool IsUsablePrefix(unsigned short const* szPrefix)
{
    // An empty string fails here too, as its terminator is no name start. "dc" and "x-1" pass,
    // "1x" does not.
    if (!szPrefix || !IsNameStart(szPrefix[0]))
        return false;
    for (unsigned short const* p = szPrefix; *p; ++p)
        if (!IsNameChar(*p))
            return false;
    CText const prefix(szPrefix);
    return prefix != W(u"xml") && prefix != W(u"xmlns");
}

// Gives an empty text for a null declaration as well as for one without a prefix. The first call
// asks for the size, the second fills the buffer.
CText DeclPrefix(XML::CNamespaceDecl const* pDecl)
{
    CText prefix;
    unsigned long const n = pDecl ? pDecl->_GetPrefix(nullptr, 0) : 0;
    if (n) {
        std::vector<unsigned short> buffer(n);
        if (pDecl->_GetPrefix(buffer.data(), n))
            prefix = buffer.data();
    }
    return prefix;
}

bool DeclHasPrefix(XML::CNamespaceDecl const* pDecl)
{
    return pDecl && pDecl->_GetPrefix(nullptr, 0) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Namespace declarations

CXmlGenerator::CNSDeclGuard::CNSDeclGuard(CXmlGenerator& generator, XML::CElement* pElement)
    : m_generator(generator), m_pElement(pElement)
{
}

CXmlGenerator::CNSDeclGuard::~CNSDeclGuard()
{
    // The declarations hold for this element and its content. Their keys leave the map so that a
    // sibling written later declares them again on its own element.
    auto& map = m_generator.m_namespaces;
    for (int i = 0; i < m_declared.size(); ++i)
        map.Delete(m_declared[i]);
    // A map keeps the records of deleted keys, and the scope check walks them all: with a
    // declaration per element that would make writing quadratic. Once most records are
    // deleted ones, the live entries move to a fresh map in their order (nothing keeps
    // this map's entry numbers).
    if (map.GetEnd() > 2 * map.GetCount() + 32) {
        // With 10 live entries this happens once the map has more than 52 records.
        RUV::CValueKeyPtrMap<XML::CUri*, XML::CNamespaceDecl*> live;
        for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i))
            live.AddEntry(map.GetKey(i), map.GetValue(i));
        map = std::move(live);
    }
}

// A null prefix asks whether a default namespace is in scope. Prefixes of enclosing elements count
// too, since declaring one again here would hide the outer meaning from names written further in.
bool CXmlGenerator::CNSDeclGuard::IsPrefixInScope(unsigned short const* szPrefix) const
{
    auto const& map = m_generator.m_namespaces;
    for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i)) {
        XML::CNamespaceDecl* pDecl = map.GetValue(i);
        // DeclareNamespace also records namespaces whose declaration failed, so null values do
        // occur in the map.
        if (!pDecl || !pDecl->GetHandle())
            continue;
        if (!szPrefix ? !DeclHasPrefix(pDecl) : (DeclHasPrefix(pDecl) && DeclPrefix(pDecl) == szPrefix))
            return true;
    }
    return false;
}

// Null means that the element is not valid, that the prefix is taken or that the element refused
// the declaration. The caller may then try another prefix.
XML::CNamespaceDecl* CXmlGenerator::CNSDeclGuard::TryDeclare(XML::CUri* pDocumentUri, unsigned short const* szPrefix)
{
    if (!RUV::IsValidObject(m_pElement) || IsPrefixInScope(szPrefix))
        return nullptr;
    return m_pElement->_DeclareNamespace(pDocumentUri, szPrefix);
}

// Tries the recorded prefix first, or the default namespace if there is none. With bForce it goes
// on to numbered prefixes: if "dc" is taken, "dc_0" and "dc_1" follow; without a recorded prefix
// they are "_0" and "_1". The result can still be null.
XML::CNamespaceDecl* CXmlGenerator::CNSDeclGuard::DeclareNamespace(XML::CUri* pNamespace, bool bForce)
{
    auto& map = m_generator.m_namespaces;
    // The index is tested rather than the value, because a null entry is an answer as well: the
    // declaration failed, and the whole series of prefixes is not tried again in this scope.
    if (map.GetIndex(pNamespace) >= 0)
        return map.GetEntry(pNamespace);
    // The document may use another URI pool than the graph. The declaration gets the document's
    // URI, while the map stays keyed by the graph's.
    XML::CUri* pDocumentUri = m_generator.m_pDocument->GetUriPool()->Import(pNamespace);
    unsigned short const* szRecorded = m_generator.m_pGraph->GetPrefix(pNamespace);
    // A recorded prefix that cannot be written counts as none.
    CText const prefix(IsUsablePrefix(szRecorded) ? szRecorded : nullptr);
    XML::CNamespaceDecl* pDecl = TryDeclare(pDocumentUri, prefix.empty() ? nullptr : prefix.data());
    if (!pDecl && bForce) {
        for (int i = 0; i < kMaxPrefixAttempts && !pDecl && RUV::IsValidObject(m_pElement); ++i) {
            CText candidate(prefix);
            candidate.AppendFormat(W(u"_%d"), i);
            pDecl = TryDeclare(pDocumentUri, candidate.data());
        }
    }
    // Entered even when null, and noted in m_declared so that the destructor removes it again.
    map.AddEntry(pNamespace, pDecl);
    m_declared.Add(pNamespace);
    m_declarations.Add(pDecl);
    return pDecl;
}

// ---------------------------------------------------------------------------
// Generator

CXmlGenerator::CXmlGenerator() = default;

CXmlGenerator::~CXmlGenerator()
{
    m_pGraph = nullptr;
    m_pDocument = nullptr;
    m_pRdfDecl = nullptr;
}

// The returned element has not been linked into the document; that is left to the caller. Null
// means that the graph or the document is not valid or that the root could not be created.
XML::CElement* CXmlGenerator::GenerateXml(CGraph& graph, XML::CDocument* pDocument, unsigned int nOptions)
{
    m_pResultElement = nullptr;
    if (!RUV::IsValidObject(&graph) || !RUV::IsValidObject(pDocument))
        return nullptr;
    m_pDocument = pDocument;
    m_nOptions = nOptions;
    graph.Accept(*this);
    return m_pResultElement;
}

void CXmlGenerator::SetRdfAttribute(XML::CElement& element, char16_t const* szName, unsigned short const* szValue)
{
    element.SetAttributeText(m_pRdfDecl, W(szName), szValue);
}

void CXmlGenerator::Visit(CGraph& graph)
{
    m_pGraph = &graph;
    m_pResultElement = nullptr;
    // Created without a namespace, because a declaration needs an element to stand on; the
    // namespace is set once the guard has declared it.
    XML::CElement* pRoot = m_pDocument->CreateElement(sz_RDF);
    if (!pRoot)
        return;
    {
        // This guard has to outlive the loop: the RDF namespace it declares is used for the
        // elements and attributes written below the root.
        CNSDeclGuard guard(*this, pRoot);
        m_pRdfDecl = guard.DeclareNamespace(graph.GetRdfNamespace(), true);
        pRoot->_SetNamespaceDecl(m_pRdfDecl);
        // With this option a guard on the root is offered for the declarations of all elements
        // below.
        if (m_nOptions & kDeclareOnRoot)
            m_pSharedGuard = &guard;
        for (int i = graph.GetResourceBegin(); i != graph.GetResourceEnd(); i = graph.GetResourceNext(i)) {
            CResource* pResource = graph.GetResourceValue(i);
            if (!pResource)
                continue;
            // Set again for each resource, because writing the previous one has moved the current
            // element and cleared the top-level mark.
            m_pCurrentElement = pRoot;
            m_bTopLevel = true;
            pResource->Accept(*this);
        }
        // The guard ends with this block, so the pointer to it must be cleared first.
        m_pSharedGuard = nullptr;
    }
    m_pResultElement = pRoot;
}

// With one element per namespace, a top-level resource with properties in two namespaces becomes
// two elements with the same rdf:about, each holding the properties of one namespace. A resource
// without any namespace then writes nothing. Nested resources are written whole.
void CXmlGenerator::Visit(CResource& resource)
{
    if (!(m_nOptions & kOneNamespacePerElement) || !m_bTopLevel) {
        GenerateResourceElement(resource, nullptr);
        return;
    }
    XML::CNode* pParent = m_pCurrentElement;
    for (int i = resource.GetNamespaceBegin(); i != resource.GetNamespaceEnd(); i = resource.GetNamespaceNext(i)) {
        // Both values are set for every pass, since writing the properties changes them.
        m_pCurrentElement = pParent;
        m_bTopLevel = true;
        GenerateResourceElement(resource, resource.GetNamespaceValue(i));
    }
}

// Chooses where the properties of a resource go: an element named after its type, the enclosing
// property element itself or a new rdf:Description. A reference to a named resource can end after
// a single attribute. With a filter, the properties of that one namespace are written.
void CXmlGenerator::GenerateResourceElement(CResource& resource, XML::CUri* pNamespaceFilter)
{
    auto* pParent = dynamic_cast<XML::CElement*>(m_pCurrentElement);
    if (!pParent)
        return;
    // Copied now, because visiting the properties below clears the member.
    bool const bTopLevel = m_bTopLevel;
    CGraph& graph = *m_pGraph;

    // 1. URI and type.
    XML::CUri* pUri = resource._GetUriRef();
    XML::CUri* pRdfType = graph.UriRefFromNsLocalName(graph.GetRdfNamespace(), sz_type);
    CResource* pTypeNode = nullptr;
    int const nTypePosition = resource.GetPropertyBeginByPredicate(pRdfType);
    if (CProperty* pTypeProperty = resource.GetPropertyValue(nTypePosition))
        pTypeNode = dynamic_cast<CResource*>(pTypeProperty->_GetObject());
    // The type must have a namespace to serve as an element name. Under a filter the type stays an
    // ordinary property and appears in the element for the RDF namespace.
    bool const bTypable =
        !pNamespaceFilter && pTypeNode && graph.GetNamespace(pTypeNode->_GetUriRef()) != nullptr;

    // 2. to 5. The element that receives the properties.
    XML::CElement* pElement = nullptr;
    bool bTyped = false;
    bool bIntoProperty = false;
    // A nested named resource becomes rdf:resource on the property element, and none of its
    // properties are written at this place.
    if ((m_nOptions & kResourceAttribute) && !bTopLevel && pUri) {
        SetRdfAttribute(*pParent, u"resource", pUri->_GetString());
        return;
    }
    // kNoTypedNodes works together with kParseTypeResource; alone it does not turn typed elements
    // off.
    bool const bNoTyped = (m_nOptions & kNoTypedNodes) && (m_nOptions & kParseTypeResource);
    if ((m_nOptions & kTypedNodes) && bTypable && !bNoTyped) {
        // Gets its namespace further down, when a guard for this element exists.
        pElement = m_pDocument->CreateElement(graph.GetLocalName(pTypeNode->_GetUriRef()));
        if (!pElement)
            return;
        pParent->AppendChild(pElement);
        if (pUri)
            SetRdfAttribute(*pElement, u"about", pUri->_GetString());
        bTyped = true;
    } else if ((m_nOptions & kParseTypeResource) && !bTopLevel && !pUri) {
        // A named value is written as a reference below (an rdf:parseType="Resource"
        // element could not keep its name).
        SetRdfAttribute(*pParent, u"parseType", W(u"Resource"));
        // The enclosing property element takes the properties itself, so no node element stands
        // between them.
        pElement = pParent;
        // RDF/XML does not allow property attributes beside rdf:parseType="Resource"; this mark
        // makes FillResourceElement write every property as an element.
        bIntoProperty = true;
    } else {
        pElement = m_pDocument->CreateElement(m_pRdfDecl, W(u"Description"));
        if (!pElement)
            return;
        pParent->AppendChild(pElement);
        if (pUri) {
            SetRdfAttribute(*pElement, u"about", pUri->_GetString());
            // Inside a property the rdf:about is enough as a reference, so the properties are left
            // out here.
            if (!bTopLevel)
                return;
        }
    }

    // 6. and 7. Declarations and properties.
    CNSDeclGuard guard(*this, pElement);
    // Nested resources come back through this method while the properties are written, so the
    // outer guards and the mark are saved and put back at the end.
    CNSDeclGuard* pSavedShared = m_pSharedGuard;
    CNSDeclGuard* pSavedElementGuard = m_pElementGuard;
    if ((m_nOptions & kDeclareOnTopLevel) && bTopLevel)
        m_pSharedGuard = &guard;
    m_pElementGuard = &guard;
    // The namespace is forced, because an element name without its declaration would lose the
    // type.
    if (bTyped)
        pElement->_SetNamespaceDecl(guard.DeclareNamespace(graph.GetNamespace(pTypeNode->_GetUriRef()), true));
    bool const bSavedInto = m_bIntoPropertyElement;
    m_bIntoPropertyElement = bIntoProperty;
    FillResourceElement(*pElement, resource, pNamespaceFilter, bTyped ? pTypeNode : nullptr);
    m_bIntoPropertyElement = bSavedInto;
    m_pElementGuard = pSavedElementGuard;
    m_pSharedGuard = pSavedShared;
}

// Works in two passes. The first marks the literals that may become attributes, the second writes
// attributes and property elements in the order of the list. pTypeNode is the type that the
// element name already states, or null.
void CXmlGenerator::FillResourceElement(XML::CElement& element, CResource& resource, XML::CUri* pNamespaceFilter,
                                        CNode* pTypeNode)
{
    CGraph& graph = *m_pGraph;
    XML::CUri* pRdfNamespace = graph.GetRdfNamespace();
    // With a filter these two step through one namespace and otherwise through all positions; both
    // end at nEnd.
    auto const first = [&]() {
        return pNamespaceFilter ? resource.GetPropertyBeginByNamespace(pNamespaceFilter) : resource.GetPropertyBegin();
    };
    auto const next = [&](int i) {
        return pNamespaceFilter ? resource.GetPropertyNextByNamespace(i, pNamespaceFilter)
                                : resource.GetPropertyNext(i);
    };
    int const nEnd = resource.GetPropertyEnd();

    // 1. The plain literals that can be written as attributes.
    std::vector<bool> candidate(static_cast<size_t>(nEnd), false);
    if ((m_nOptions & kPropertyAttributes) && !m_bIntoPropertyElement) {
        // A null entry means that the predicate was met but has no candidate. The position is
        // stored plus one so that position 0 differs from null.
        RUV::CValueKeyPtrMap<XML::CUri*, void*> seen;  // predicate -> candidate position + 1
        bool bHaveLanguage = false;
        CText language;
        for (int i = first(); i < nEnd; i = next(i)) {
            CProperty* pProperty = resource.GetPropertyValue(i);
            if (!pProperty)
                continue;
            XML::CUri* pPredicate = pProperty->_GetPredicate();
            unsigned long nItem = 0;
            // Numbered items stay elements, where they can be written as rdf:li.
            if (graph.GetNamespace(pPredicate) == pRdfNamespace && ParseItemName(graph.GetLocalName(pPredicate), nItem))
                continue;
            // An element can carry an attribute name just once. A predicate that comes again
            // therefore withdraws its earlier candidate, and all its values are written as
            // elements.
            if (seen.GetIndex(pPredicate) >= 0) {
                if (auto nAt = reinterpret_cast<std::uintptr_t>(seen.GetEntry(pPredicate)))
                    candidate[nAt - 1] = false;
                continue;
            }
            auto* pLiteral = dynamic_cast<CPlainLiteral*>(pProperty->_GetObject());
            seen.AddEntry(pPredicate, nullptr);
            if (!pLiteral)
                continue;
            // One xml:lang applies to all attributes of an element. The first plain literal fixes
            // the language, and literals in another language stay elements.
            CText const own(pLiteral->_GetLang());
            if (!bHaveLanguage) {
                bHaveLanguage = true;
                language = own;
            } else if (own != language) {
                continue;
            }
            candidate[static_cast<size_t>(i)] = true;
            seen.AddEntry(pPredicate, reinterpret_cast<void*>(static_cast<std::uintptr_t>(i) + 1));
        }
        bool bAny = false;
        for (bool b : candidate)
            bAny = bAny || b;
        // Set before the property elements are made: they inherit this language, and the visit of
        // a plain literal writes xml:lang only where its own differs.
        if (bAny && !language.empty())
            element._SetLang(language.data());
    }

    // 2. and 3. Attributes and property elements.
    int const nSavedCounter = m_nItemCounter;
    bool const bSavedInto = m_bIntoPropertyElement;
    m_bIntoPropertyElement = false;
    // Each resource numbers its items from 1. The counter of the enclosing resource is restored at
    // the end.
    m_nItemCounter = 1;
    CNSDeclGuard localGuard(*this, &element);
    // Normally the guard that GenerateResourceElement made for this element; the local one serves
    // when none is set.
    CNSDeclGuard& ownGuard = m_pElementGuard ? *m_pElementGuard : localGuard;
    for (int i = first(); i < nEnd; i = next(i)) {
        CProperty* pProperty = resource.GetPropertyValue(i);
        if (!pProperty)
            continue;
        if (candidate[static_cast<size_t>(i)]) {
            XML::CUri* pPredicate = pProperty->_GetPredicate();
            XML::CNamespaceDecl* pDecl = DeclaringGuard(ownGuard).DeclareNamespace(graph.GetNamespace(pPredicate), true);
            // An attribute without prefix would lose its namespace: such a property is
            // written as an element instead.
            if (DeclHasPrefix(pDecl) && graph.GetLocalName(pPredicate)) {
                // The first pass marked this position after a cast to CPlainLiteral had succeeded,
                // so the object is a literal.
                auto* pLiteral = static_cast<CLiteral*>(pProperty->_GetObject());
                element.SetAttributeText(pDecl, graph.GetLocalName(pPredicate), pLiteral->_GetContent());
                continue;
            }
        }
        if (pTypeNode && pProperty->_GetObject() == pTypeNode)
            continue;
        // Visiting a property leaves the current element at that property's element, so it is set
        // back each time.
        m_pCurrentElement = &element;
        pProperty->Accept(*this);
    }
    m_nItemCounter = nSavedCounter;
    m_bIntoPropertyElement = bSavedInto;
}

// Writes one property as a child of the current element. Without a local name for the predicate
// nothing is written.
void CXmlGenerator::Visit(CProperty& property)
{
    m_pResultElement = nullptr;
    CGraph& graph = *m_pGraph;
    auto* pParent = dynamic_cast<XML::CElement*>(m_pCurrentElement);
    XML::CUri* pPredicate = property._GetPredicate();
    XML::CUri* pNamespace = graph.GetNamespace(pPredicate);
    unsigned short const* szLocalName = graph.GetLocalName(pPredicate);
    if (!pParent || !szLocalName)
        return;

    // 1. Items in sequence are written as rdf:li.
    CText name(szLocalName);
    unsigned long nItem = 0;
    // rdf:li stands for the next number, so a name is shortened only when it is exactly that
    // number. For _1, _2, _4 the output is rdf:li, rdf:li, rdf:_4, and the counter stays at 3.
    if (pNamespace == graph.GetRdfNamespace() && ParseItemName(szLocalName, nItem) &&
        name == ItemName(nItem).data() && nItem == static_cast<unsigned long>(m_nItemCounter)) {
        ++m_nItemCounter;
        name = W(u"li");
    }

    // 2. The element, linked at once so that the language in scope is its parent's.
    XML::CElement* pElement = m_pDocument->CreateElement(name.data());
    if (!pElement)
        return;
    pParent->AppendChild(pElement);
    CNSDeclGuard guard(*this, pElement);
    pElement->_SetNamespaceDecl(DeclaringGuard(guard).DeclareNamespace(pNamespace, true));

    // 3. The value.
    m_bTopLevel = false;
    m_pCurrentElement = pElement;
    if (CNode* pValue = property._GetObject()) {
        CNSDeclGuard* pSavedElementGuard = m_pElementGuard;
        // The guard in this member belongs to the element of the enclosing resource and must not
        // serve for elements inside the value.
        m_pElementGuard = nullptr;
        pValue->Accept(*this);
        m_pElementGuard = pSavedElementGuard;
    }
    // A nested resource has moved the current element on by now.
    m_pCurrentElement = pElement;
    m_pResultElement = pElement;
}

void CXmlGenerator::Visit(CLiteral& literal)
{
    if (RUV::IsObjectAddress(m_pCurrentElement))
        m_pCurrentElement->SetValue(literal._GetContent());
}

void CXmlGenerator::Visit(CTypedLiteral& literal)
{
    // The cast selects the overload for the base class; without it this method would call itself
    // without end.
    Visit(static_cast<CLiteral&>(literal));
    if (auto* pElement = dynamic_cast<XML::CElement*>(m_pCurrentElement)) {
        XML::CUri* pType = literal._GetType();
        SetRdfAttribute(*pElement, u"datatype", pType ? pType->_GetString() : nullptr);
    }
}

void CXmlGenerator::Visit(CPlainLiteral& literal)
{
    Visit(static_cast<CLiteral&>(literal));
    XML::CNode* pCurrent = m_pCurrentElement;
    if (!RUV::IsObjectAddress(pCurrent))
        return;
    unsigned short const* szInScope = pCurrent->_GetLang();
    // Copied before the literal is asked for its own language. The text alone cannot tell an
    // absent language from an empty one, so that is kept in bInScope.
    CText const inScope(szInScope);
    bool const bInScope = szInScope != nullptr;
    unsigned short const* szOwn = literal._GetLang();
    // With "en" in scope, a literal in "en" needs no attribute, one in "de" gets xml:lang="de" and
    // one without a language gets an empty xml:lang, which ends the inherited one.
    bool const bSame = (!bInScope && !szOwn) || (bInScope && szOwn && inScope == szOwn);
    if (!bSame)
        pCurrent->_SetLang(szOwn ? szOwn : W(u""));
}

} // namespace RDF
