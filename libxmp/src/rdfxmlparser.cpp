// RDF/XML into an RDF graph.
#include <libxmp/rdfxmlparser.h>

#include "xmpinternal.h"

#include <libxml/xmldocument.h>

#include <cstring>
#include <initializer_list>

namespace RDF {

using XMP::Internal::CText;
using XMP::Internal::FormatItemName;
using XMP::Internal::W;

namespace {

// Reads RDF/XML elements into a new CGraph. ParseXml sets up the state and visits the start
// element; after that, m_eParseType decides whether a visited node is read as a resource, a
// property or a literal. VisitResource finds or creates a resource and walks its attributes and
// child elements as properties, and VisitProperty reads a value, often through VisitResource
// again, and adds the statement to the current resource. A value travels back in m_pResultNode,
// where null means that there is none and no statement is made. CContextGuard changes the parse
// state for a nested step and restores it afterwards.
constexpr TPDFErrorCode kWarnRdfNamespace = 0x0A090006u;
constexpr TPDFErrorCode kWarnNoNamespace = 0x0A090009u;
constexpr TPDFErrorCode kWarnUnqualified = 0x0A09000Bu;
constexpr TPDFErrorCode kWarnNotAllowed = 0x0A098004u;
constexpr TPDFErrorCode kWarnTwoIdentifiers = 0x0A098007u;
constexpr TPDFErrorCode kErrNotImplemented = 0x8A090001u;
constexpr TPDFErrorCode kErrLiAttribute = 0x8A090002u;
constexpr TPDFErrorCode kErrRemoved = 0x8A090003u;
constexpr TPDFErrorCode kErrReservedName = 0x8A090005u;
constexpr TPDFErrorCode kErrParseType = 0x8A090008u;
constexpr TPDFErrorCode kErrInvalidUri = 0x8A09000Au;

unsigned short const szXmlNamespaceUri[] = {'h', 't', 't', 'p', ':', '/', '/', 'w', 'w', 'w', '.', 'w', '3', '.',
                                            'o', 'r', 'g', '/', 'X', 'M', 'L', '/', '1', '9', '9', '8', '/', 'n',
                                            'a', 'm', 'e', 's', 'p', 'a', 'c', 'e', 0};

bool Is(CText const& text, char16_t const* sz)
{
    return text == W(sz);
}

bool IsOneOf(CText const& text, std::initializer_list<char16_t const*> names)
{
    for (char16_t const* sz : names)
        if (Is(text, sz))
            return true;
    return false;
}

// "_" and a decimal number: the names of numbered items.
bool IsItemName(CText const& text)
{
    return text.size() >= 2 && text[0] == '_' && text[1] >= '0' && text[1] <= '9';
}

CText LocalNameOf(XML::CNSNode const& node)
{
    return CText(node._GetLocalName());
}

CText PrefixOf(XML::CNSNode const& node)
{
    return CText(node._GetPrefix());
}

// Asks for the size alone, so no text is copied.
bool HasPrefix(XML::CNSNode const& node)
{
    return node._GetPrefix(nullptr, 0) != 0;
}

CText TextOf(XML::CNode const& node)
{
    return CText(node._GetTextContent());
}

RUV::CError* Feature(TPDFErrorCode code, char16_t const* szFeature)
{
    return new RUV::CError(code, "feature", W(szFeature));
}

} // namespace

// ---------------------------------------------------------------------------
// Context guard

CContextGuard::CContextGuard(CXmlParser& parser, CXmlParser::TParseType eParseType, bool bObjectMode,
                             CResource* pResource, int nItemCounter) noexcept
    : m_parser(parser),
      m_eSavedParseType(parser.m_eParseType),
      m_bSavedObjectMode(parser.m_bObjectMode),
      m_pSavedResource(parser.m_pCurrentResource),
      m_nSavedItemCounter(parser.m_nItemCounter)
{
    // The old values were saved in the initializer list above, so they can be overwritten now.
    parser.m_eParseType = eParseType;
    parser.m_bObjectMode = bObjectMode;
    parser.m_pCurrentResource = pResource;
    parser.m_nItemCounter = nItemCounter;
}

// Runs on early returns and exceptions too. Guards must end in the reverse order of their
// creation, which holding them as local variables ensures.
CContextGuard::~CContextGuard()
{
    m_parser.m_eParseType = m_eSavedParseType;
    m_parser.m_bObjectMode = m_bSavedObjectMode;
    m_parser.m_pCurrentResource = m_pSavedResource;
    m_parser.m_nItemCounter = m_nSavedItemCounter;
}

// ---------------------------------------------------------------------------
// Parser

CXmlParser::~CXmlParser() = default;

// Gives an empty pointer when the element has no valid document. Otherwise the caller gets a graph
// even if parts of the input were refused; such parts are reported and left out.
RUV::CObjectPtr<CGraph> CXmlParser::ParseXml(XML::CElement& element, unsigned int nOptions, XML::CUri* pRdfNamespace)
{
    m_nOptions = nOptions;
    RUV::CObjectPtr<CGraph> pGraph;
    XML::CDocument* pDocument = element._GetOwnerDocument();
    if (!RUV::IsValidObject(pDocument))
        return pGraph;
    // The graph uses the URI pool of the document, because namespaces of nodes are compared with
    // the graph's URIs by address.
    pGraph = new CGraph(pDocument->GetUriPool(), pDocument);
    m_pGraph = pGraph;
    // A caller can pass another URI to be treated as the RDF namespace. All syntax names are then
    // looked for under that one.
    m_pRdfNamespace = RUV::IsValidObject(pRdfNamespace) ? pRdfNamespace : pGraph->GetRdfNamespace();
    m_pXmlNamespace = pDocument->UriFromString(szXmlNamespaceUri);
    m_eParseType = eParseTop;
    m_pResultNode = nullptr;
    // Left from an earlier run, the remembered prefix would make BindPrefix skip a binding that
    // this new graph does not have yet.
    m_pBoundNamespace = nullptr;
    m_pLangScope = nullptr;
    element.Accept(*this);
    m_pResultNode = nullptr;
    // From here on a visit does nothing, as both Visit methods test for the graph first.
    m_pGraph = nullptr;
    return pGraph;
}

// Visits the attributes first and then the child elements, so the statements of a resource are
// added in that order. Text between the child elements is not visited.
void CXmlParser::WalkElement(XML::CElement& element)
{
    if (!RUV::IsValidObject(&element))
        return;
    // Keeps the language of this element for its children, filled in by VisitLiteral when first
    // needed. The scope lives on the stack, so the outer one has to be restored before this call
    // ends.
    SLangScope scope;
    scope.m_pParent = &element;
    struct SRestore {
        SLangScope*& m_pSlot;
        SLangScope* m_pSaved;
        ~SRestore() { m_pSlot = m_pSaved; }
    } restore{m_pLangScope, m_pLangScope};
    m_pLangScope = &scope;
    // Each member is held during its visit, so a visit may remove it.
    RUV::CObjectPtr<XML::CAttr> pAttr(element._GetFirstAttribute());
    while (pAttr && pAttr->IsValid()) {
        pAttr->Accept(*this);
        // A visit may have made the attribute invalid; its successor is then not asked for and the
        // walk ends.
        if (!pAttr->IsValid())
            break;
        pAttr = pAttr->_GetNextAttribute();
    }
    RUV::CObjectPtr<XML::CElement> pChild(element._GetFirstChildElement());
    while (pChild && pChild->IsValid()) {
        pChild->Accept(*this);
        if (!pChild->IsValid())
            break;
        XML::CElement* const pDone = pChild.get();
        // The next sibling is fetched before the finished child may be released below, since it is
        // reached through that child.
        pChild = pChild->_GetNextSiblingElement();
        // Still held by the tree, so alive here.
        if (m_nOptions & eOptionReleaseWrappers)
            pDone->ReleaseIfUnused();
    }
}

// The start element can be rdf:RDF, whose children are then the resources, or a single resource
// without that wrapper. Attributes of rdf:RDF are visited as well, but in this parse state Visit
// ignores them.
void CXmlParser::VisitGraph(XML::CElement& element)
{
    CContextGuard guard(*this, eParseNode, false, nullptr, 0);
    if (IsRdf(element) && Is(LocalNameOf(element), u"RDF"))
        WalkElement(element);
    else
        VisitResource(element);
}

int CXmlParser::Visit(XML::CElement& element)
{
    if (!m_pGraph)
        return 0;
    // The element itself does not say what it is; the state set by the nearest guard does. In the
    // property and literal cases the second argument tells the callee that the node is an element.
    switch (m_eParseType) {
    case eParseTop:
        VisitGraph(element);
        break;
    case eParseNode:
        VisitResource(element);
        break;
    case eParseProperty:
        VisitProperty(element, &element);
        break;
    case eParseLiteral:
        VisitLiteral(element, &element);
        break;
    }
    return 0;
}

int CXmlParser::Visit(XML::CAttr& attr)
{
    if (!m_pGraph)
        return 0;
    // Reached from VisitProperty, which sends an attribute here again to have its value read as a
    // literal.
    if (m_eParseType == eParseLiteral) {
        VisitLiteral(attr, nullptr);
    } else if (m_eParseType == eParseProperty) {
        // Syntax attributes were read with the node element.
        if (IsRdfOrNone(attr) && IsOneOf(LocalNameOf(attr), {u"about", u"aboutEach", u"aboutEachPrefix", u"ID",
                                                             u"parseType", u"resource", u"nodeID"}))
            return 0;
        // Leaves out xml:lang and namespace declarations, which are no statements.
        if (PrefixOf(attr).StartsWith(W(u"xml")))
            return 0;
        VisitProperty(attr, nullptr);
    }
    return 0;
}

// Equal URIs from one pool are the same object, so comparing addresses is enough.
bool CXmlParser::IsRdf(XML::CNSNode const& node) const
{
    return node._GetNamespace() == m_pRdfNamespace;
}

// Syntax attributes are also accepted without a prefix, for example about instead of rdf:about.
bool CXmlParser::IsRdfOrNone(XML::CNSNode const& node) const
{
    XML::CUri* pNamespace = node._GetNamespace();
    return pNamespace == nullptr || pNamespace == m_pRdfNamespace;
}

void CXmlParser::Report(XML::CNode& node, RUV::CError* pError)
{
    RUV::IErrorContext::ReportError(&node, pError);
}

// Records in the graph the prefix a namespace had in the source. The last pair is remembered, so a
// run of properties with the same prefix calls SetPrefix once. A node without a prefix leaves the
// record as it is.
void CXmlParser::BindPrefix(XML::CUri* pNamespace, XML::CNSNode const& node)
{
    char const* szPrefix = node._GetPrefixUtf8();
    if (!szPrefix)
        return;
    if (m_pBoundNamespace && pNamespace == m_pBoundNamespace && std::strcmp(m_boundPrefix.data(), szPrefix) == 0)
        return;
    if (unsigned short const* szPrefix16 = node._GetPrefix()) {
        m_pGraph->SetPrefix(pNamespace, szPrefix16);
        m_pBoundNamespace = pNamespace;
        m_boundPrefix = szPrefix;
    }
}

XML::CUri* CXmlParser::ResolvedUri(XML::CAttr& attr, XML::CElement& element)
{
    XML::CUri* pReference = attr._GetUriContent();
    // An attribute that yields no URI gets a reference from the graph instead, so Resolve has one
    // in both cases.
    if (!pReference)
        pReference = m_pGraph->UriRefFromString(W(u""));
    return m_pGraph->GetUriNamespacePool()->Resolve(element._GetBaseUri(), pReference);
}

// Reads an element as a resource and leaves the result in m_pResultNode, or null if the element is
// refused. In object mode the element is a property element that describes its own value: the
// identifier is then rdf:resource, and the element name gives no type.
void CXmlParser::VisitResource(XML::CElement& element)
{
    m_pResultNode = nullptr;

    // 1. The identifier, from the syntax attributes.
    XML::CUri* pIdentifier = nullptr;
    // All attributes are looked at, since a second identifier or a refused name can come after a
    // valid one.
    for (XML::CAttr* pAttr = element._GetFirstAttribute(); pAttr; pAttr = pAttr->_GetNextAttribute()) {
        if (!IsRdfOrNone(*pAttr))
            continue;
        CText const name = LocalNameOf(*pAttr);
        XML::CUri* pFound = nullptr;
        if (Is(name, u"nodeID")) {
            if (m_nOptions & eOptionNodeIdNotImplemented)
                Report(*pAttr, Feature(kErrNotImplemented, u"rdf:nodeID"));
            else
                Report(*pAttr, Feature(kWarnNotAllowed, u"rdf:nodeID"));
            // The option changes the code reported, not the outcome: the element is refused in
            // both cases.
            return;
        }
        if (Is(name, u"bagID")) {
            Report(*pAttr, Feature(kErrRemoved, u"rdf:bagID"));
            return;
        }
        if (!m_bObjectMode) {
            if (Is(name, u"about")) {
                CText const value = TextOf(*pAttr);
                if (!value.empty() && value[0] == '#' && !(m_nOptions & eOptionIdNotImplemented))
                    Report(*pAttr, Feature(kWarnNotAllowed, u"fragment-only URI-reference(rdf:about='#...')"));
                pFound = ResolvedUri(*pAttr, element);
            } else if (Is(name, u"ID")) {
                // The value becomes a fragment that is resolved against the base URI: rdf:ID="a"
                // names the base URI with "#a". Unlike the refused attributes, this one is
                // reported and still used.
                CText const value = TextOf(*pAttr);
                XML::CUri* pFragment = m_pGraph->GetUriNamespacePool()->UriFromComponents(
                    nullptr, nullptr, W(u""), nullptr, value.data());
                pFound = m_pGraph->GetUriNamespacePool()->Resolve(element._GetBaseUri(), pFragment);
                if (m_nOptions & eOptionIdNotImplemented)
                    Report(*pAttr, Feature(kErrNotImplemented, u"rdf:ID"));
                else
                    Report(*pAttr, Feature(kWarnNotAllowed, u"rdf:ID"));
            } else if (Is(name, u"aboutEach") || Is(name, u"aboutEachPrefix")) {
                Report(*pAttr, Feature(kErrRemoved, Is(name, u"aboutEach") ? u"rdf:aboutEach" : u"rdf:aboutEachPrefix"));
                return;
            }
        } else if (Is(name, u"resource")) {
            pFound = ResolvedUri(*pAttr, element);
        }
        // Ordinary property attributes end up here too. They are read later, in the walk over the
        // element.
        if (!pFound)
            continue;
        if (!pAttr->_GetNamespace())
            Report(*pAttr, new RUV::CError(kWarnUnqualified, "attr1", name, "attr2", name));
        // Two identifiers, such as rdf:about together with rdf:ID, leave open which resource is
        // meant, so the whole element is refused.
        if (pIdentifier) {
            Report(*pAttr, new RUV::CError(kWarnTwoIdentifiers));
            return;
        }
        pIdentifier = pFound;
    }

    // 2. The type of a typed node element (checked before the resource exists, so that a
    // refused element leaves nothing behind).
    XML::CUri* pTypeNamespace = nullptr;
    CText typeName;
    bool bTyped = false;
    if (!m_bObjectMode) {
        pTypeNamespace = element._GetNamespace();
        typeName = LocalNameOf(element);
        // Within the RDF namespace, Description means no type, the listed classes are types and
        // the syntax names are refused. Any other name is reported and still taken as a type.
        if (pTypeNamespace == m_pRdfNamespace) {
            if (Is(typeName, u"Description")) {
                bTyped = false;
            } else if (IsOneOf(typeName, {u"Seq", u"Bag", u"Alt", u"Statement", u"Property", u"XMLLiteral", u"List"})) {
                bTyped = true;
            } else if (IsOneOf(typeName, {u"RDF", u"ID", u"about", u"bagID", u"parseType", u"resource", u"nodeID",
                                          u"li", u"aboutEach", u"aboutEachPrefix"})) {
                Report(element, new RUV::CError(kErrReservedName, "n1", typeName, "n2", W(u"typed node element name")));
                return;
            } else {
                Report(element, new RUV::CError(kWarnRdfNamespace, "name", typeName));
                bTyped = true;
            }
        } else {
            bTyped = true;
        }
    }

    // 3. The resource, with its rdf:type.
    CResource* pResource = m_pGraph->GetResource(pIdentifier, true);
    // A URI met before gives the same resource again, so several elements about it add to one list
    // of properties. Without an identifier the resource is a new blank one.
    if (bTyped) {
        if (XML::CUri* pType = m_pGraph->UriRefFromNsLocalName(pTypeNamespace, typeName.data())) {
            XML::CUri* pRdfType = m_pGraph->UriRefFromNsLocalName(m_pRdfNamespace, sz_type);
            pResource->AddProperty(pRdfType, m_pGraph->GetResource(pType, true));
            if (HasPrefix(element)) {
                m_pGraph->SetPrefix(pTypeNamespace, PrefixOf(element).data());
                // SetPrefix was called directly here, so the pair remembered by BindPrefix may no
                // longer match the graph. Forgetting it makes the next property bind its prefix
                // anew.
                m_pBoundNamespace = nullptr;
            }
        }
    }

    // 4. The properties: attributes, then child elements.
    {
        // The item counter starts at 0 for each resource, so its first rdf:li becomes rdf:_1. The
        // guard brings back the counter of an enclosing resource.
        CContextGuard guard(*this, eParseProperty, false, pResource, 0);
        WalkElement(element);
    }
    // Set last, because reading the properties has used m_pResultNode for their values.
    m_pResultNode = pResource;
}

// Tests the possible forms in a fixed order: rdf:parseType, rdf:resource, rdf:nodeID, a child
// element, then property attributes. True means that the form was recognized, even if it was
// refused and left no value; the caller must then not read the text as a literal. False leaves the
// element to be read as text.
bool CXmlParser::ReadPropertyElementValue(XML::CElement& element)
{
    // Most property elements have no attribute: their lookups are skipped.
    if (element._MayHaveAttributes()) {
        XML::CAttr* pParseType = element._GetAttribute(m_pRdfNamespace, W(u"parseType"));
        if (!pParseType)
            pParseType = element._GetAttribute(nullptr, W(u"parseType"));
        if (pParseType) {
            CText const type = TextOf(*pParseType);
            if (Is(type, u"Resource")) {
                // Object mode, because the content of this element consists of properties of an
                // unnamed value and its own name is that of the property.
                CContextGuard guard(*this, eParseNode, true, nullptr, 0);
                VisitResource(element);
            } else if (Is(type, u"Literal")) {
                Report(element, Feature(kErrNotImplemented, u"parseType='Literal'"));
            } else if (Is(type, u"Collection")) {
                Report(element, Feature(kErrNotImplemented, u"parseType='Collection'"));
            } else {
                Report(element, new RUV::CError(kErrParseType, "type", type));
            }
            return true;
        }
        if (element._GetAttribute(m_pRdfNamespace, W(u"resource")) || element._GetAttribute(nullptr, W(u"resource"))) {
            CContextGuard guard(*this, eParseNode, true, nullptr, 0);
            VisitResource(element);
            return true;
        }
        if (element._GetAttribute(m_pRdfNamespace, W(u"nodeID")) || element._GetAttribute(nullptr, W(u"nodeID"))) {
            Report(element, Feature(kErrNotImplemented, u"rdf:nodeID"));
            return true;
        }
    }
    if (XML::CElement* pChild = element._GetFirstChildElement()) {
        // Here the child is a node element of its own, so its name may give a type and object mode
        // is off.
        CContextGuard guard(*this, eParseNode, false, nullptr, 0);
        VisitResource(*pChild);
        return true;
    }
    for (XML::CAttr* pAttr = element._GetFirstAttribute(); pAttr; pAttr = pAttr->_GetNextAttribute()) {
        XML::CUri* pNamespace = pAttr->_GetNamespace();
        // An attribute from another namespace is a property of the value, so the value is a
        // resource. xml:lang, rdf:datatype and names without a namespace do not count, which
        // leaves an element with just those a literal.
        if (pNamespace && pNamespace != m_pRdfNamespace && pNamespace != m_pXmlNamespace) {
            CContextGuard guard(*this, eParseNode, true, nullptr, 0);
            VisitResource(element);
            return true;
        }
    }
    return false;
}

// pElement is the same node as an element, or null for an attribute. Checks the name, forms the
// predicate, reads the value and adds the statement to the resource that is current on entry.
void CXmlParser::VisitProperty(XML::CNSNode& node, XML::CElement* pElement)
{
    bool const bAttribute = pElement == nullptr;

    // 1. The name.
    XML::CUri* pNamespace = node._GetNamespace();
    // Items are nearly all the names met: they are told by the name as stored, and their
    // name is not copied out (nothing below reads it for them).
    char const* szUtf8Name = node._GetLocalNameUtf8();
    bool const bItem =
        pNamespace && pNamespace == m_pRdfNamespace && szUtf8Name && std::strcmp(szUtf8Name, "li") == 0;
    CText const name = bItem ? CText() : LocalNameOf(node);
    // Must live until the predicate has been formed, because szLocalName points into it for an
    // item.
    unsigned short itemName[26];
    unsigned short const* szLocalName = name.data();
    if (!pNamespace) {
        // The one property name accepted without a namespace is type, which is read as rdf:type.
        if (!Is(name, u"type")) {
            Report(node, new RUV::CError(kWarnNoNamespace, "property", name));
            return;
        }
        pNamespace = m_pRdfNamespace;
    } else if (pNamespace == m_pRdfNamespace) {
        if (bItem || IsOneOf(name, {u"subject", u"predicate", u"object", u"type", u"value", u"first", u"rest"}) ||
            IsItemName(name)) {
            // The RDF vocabulary.
        } else if (IsOneOf(name, {u"Description", u"RDF", u"ID", u"about", u"bagID", u"parseType", u"resource",
                                  u"nodeID", u"aboutEach", u"aboutEachPrefix"})) {
            Report(node, new RUV::CError(kErrReservedName, "n1", name, "n2", W(u"property name")));
            return;
        } else {
            Report(node, new RUV::CError(kWarnRdfNamespace, "name", name));
        }
        if (bItem) {
            if (bAttribute)
                Report(node, new RUV::CError(kErrLiAttribute));
            // The counter belongs to the current resource. Names with an explicit number do not
            // move it: li, _5, li become _1, _5, _2.
            ++m_nItemCounter;
            // Formed on the stack: only the interned full name keeps it.
            szLocalName = FormatItemName(static_cast<unsigned long>(m_nItemCounter), itemName);
        }
    }
    // Has to come after the checks above, which may replace both the namespace and the local name.
    XML::CUri* pPredicate = m_pGraph->UriRefFromNsLocalName(pNamespace, szLocalName);
    BindPrefix(pNamespace, node);
    CResource* pSubject = m_pCurrentResource;

    // 2. Reification is not built.
    if (pElement && pElement->_MayHaveAttributes()) {
        // The identifier is reported and otherwise has no effect; the property itself is still
        // read.
        if (pElement->_GetAttribute(m_pRdfNamespace, W(u"ID")))
            Report(node, Feature(kErrNotImplemented, u"rdf:ID"));
        if (pElement->_GetAttribute(m_pRdfNamespace, W(u"bagID")))
            Report(node, Feature(kErrRemoved, u"rdf:bagID"));
    }

    // 3. to 5. The value.
    m_pResultNode = nullptr;
    bool bDone = pElement && ReadPropertyElementValue(*pElement);
    // The text of rdf:type is a URI, so the value becomes a resource and not a literal. This
    // covers the attribute form as well as an element with plain text.
    if (!bDone && pNamespace == m_pRdfNamespace && Is(name, u"type")) {
        CText const text = TextOf(node);
        m_pResultNode = m_pGraph->GetResource(m_pGraph->UriRefFromString(text.data()), true);
        bDone = true;
    }
    if (!bDone) {
        // In this state the visit comes back to VisitLiteral, with or without an element according
        // to the kind of node.
        CContextGuard guard(*this, eParseLiteral, false, nullptr, 0);
        node.Accept(*this);
    }

    // 6. The statement.
    RUV::CObjectPtr<CNode> pValue = m_pResultNode;
    m_pResultNode = nullptr;
    // The address test lets a blank subject through, which a validity test would refuse for its
    // missing URI.
    if (pValue && RUV::IsObjectAddress(pSubject))
        pSubject->AddProperty(pPredicate, pValue);
}

// Makes a typed literal when there is an rdf:datatype and otherwise a plain one with the language
// in scope. Attributes pass null for pElement and so always give plain literals.
void CXmlParser::VisitLiteral(XML::CNSNode& node, XML::CElement* pElement)
{
    m_pResultNode = nullptr;
    if (XML::CAttr* pDatatype = pElement && pElement->_MayHaveAttributes()
                                   ? pElement->_GetAttribute(m_pRdfNamespace, W(u"datatype"))
                                   : nullptr) {
        CText const text = TextOf(node);
        XML::CUri* pType = pDatatype->_GetUriContent();
        // A datatype must be an absolute URI. Otherwise it is reported and no value is left, so
        // the property makes no statement.
        if (RUV::IsValidObject(pType) && !pType->_IsRelative()) {
            m_pResultNode = m_pGraph->CreateTypedLiteral(text.data(), pType);
        } else {
            CText const value = TextOf(*pDatatype);
            Report(*pDatatype, new RUV::CError(kErrInvalidUri, "uri", value));
        }
        return;
    }
    CText language;
    // An element without attributes has no xml:lang of its own, so its language is that of its
    // parent. Siblings of this kind share one lookup; the test of the parent makes sure that the
    // stored scope is the right one.
    if (pElement && m_pLangScope && !pElement->_MayHaveAttributes() &&
        pElement->_GetParent() == m_pLangScope->m_pParent) {
        if (!m_pLangScope->m_bKnown) {
            m_pLangScope->m_language = m_pLangScope->m_pParent->_GetLang();
            m_pLangScope->m_bKnown = true;
        }
        language = m_pLangScope->m_language;
    } else {
        // Read before the text below, since a later lookup could disturb the scratch buffer that
        // holds it.
        language = node._GetLang();
    }
    // The text is taken from the document's scratch buffer, which nothing touches before
    // the literal has copied it.
    unsigned short const* szText = node._GetTextContent();
    // A missing text becomes an empty one, because a literal without content would not be valid.
    // An empty language is stored as none.
    m_pResultNode = m_pGraph->CreatePlainLiteral(szText ? szText : W(u""), language.empty() ? nullptr : language.data());
}

} // namespace RDF
