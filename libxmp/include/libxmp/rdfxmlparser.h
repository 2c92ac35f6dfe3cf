// RDF/XML into an RDF graph.
//
// The parser walks an element tree (normally the rdf:RDF element of an XMP packet) and
// switches between four parse contexts as it descends: node elements named by rdf:about
// (or in object mode by rdf:resource) or blank, typed node elements, property attributes,
// property elements with literal, resource or nested node values, rdf:li numbering and
// rdf:parseType="Resource". Collections, XML literals and blank-node identifiers are
// refused with reports, reification is reported without statements, and unqualified RDF
// attributes are tolerated with warnings. Each finding goes to the error context of the
// XML node concerned (so it carries the node's "XPath"); the walk never stops.
#pragma once

#include <libxmp/rdfgraph.h>

#include <libxml/xmlnode.h>
#include <libxml/xmlvisitor.h>

namespace RDF {

class CXmlParser : public XML::CTraverser {
public:
    enum TParseType : int {
        eParseTop = 0,
        eParseNode = 1,
        eParseLiteral = 2,
        eParseProperty = 3,
    };

    // Bit 0 and bit 1 turn some warnings into "not implemented" errors; the packet
    // reader passes all bits.
    enum TOptions : unsigned int {
        eOptionIdNotImplemented = 0x1,
        eOptionNodeIdNotImplemented = 0x2,
        // The document is the caller's own, read once: wrappers of the elements walked
        // are let go when nothing else holds them.
        eOptionReleaseWrappers = 0x4,
    };

    CXmlParser() = default;
    ~CXmlParser() override;
    CXmlParser(CXmlParser const&) = delete;
    CXmlParser& operator=(CXmlParser const&) = delete;

    // A new graph over the URI pool of the element's document; empty when the element
    // belongs to no document. The RDF namespace is the given URI, or the RDF syntax
    // namespace when none is given.
    RUV::CObjectPtr<CGraph> ParseXml(XML::CElement& element, unsigned int nOptions, XML::CUri* pRdfNamespace);
    // The top-level step on its own.
    void VisitGraph(XML::CElement& element);

    using XML::CTraverser::Visit;
    int Visit(XML::CElement& element) override;
    int Visit(XML::CAttr& attr) override;

    void VisitResource(XML::CElement& element);
    // pElement: the node as an element, null for an attribute.
    void VisitProperty(XML::CNSNode& node, XML::CElement* pElement);
    void VisitLiteral(XML::CNSNode& node, XML::CElement* pElement);

private:
    friend class CContextGuard;

    // The traverser's walk of an element (attributes, then children) without the text,
    // comments and the like among the children, which the parser passes over anyway: their
    // nodes need no wrappers.
    void WalkElement(XML::CElement& element);

    bool IsRdf(XML::CNSNode const& node) const;
    bool IsRdfOrNone(XML::CNSNode const& node) const;
    // The attribute's value resolved against the base URI in scope.
    XML::CUri* ResolvedUri(XML::CAttr& attr, XML::CElement& element);
    // Reads a property element's value by the rules of the syntax; true when one of the
    // rules applied (the result node is then the value, or null when refused).
    bool ReadPropertyElementValue(XML::CElement& element);
    void Report(XML::CNode& node, RUV::CError* pError);
    // Binds the prefix of a property's name to its namespace in the graph.
    void BindPrefix(XML::CUri* pNamespace, XML::CNSNode const& node);

    CGraph* m_pGraph = nullptr;
    unsigned int m_nOptions = 0;
    XML::CUri* m_pRdfNamespace = nullptr;
    XML::CUri* m_pXmlNamespace = nullptr;
    bool m_bObjectMode = false;
    TParseType m_eParseType = eParseTop;
    CResource* m_pCurrentResource = nullptr;
    // Held, so that a literal that is refused later does not leak.
    RUV::CObjectPtr<CNode> m_pResultNode;
    int m_nItemCounter = 0;
    // The binding made last by BindPrefix (its prefix in UTF-8): names nearly always
    // repeat it, which is then seen without reading the prefix out.
    XML::CUri* m_pBoundNamespace = nullptr;
    RUV::CBasicString<char> m_boundPrefix;
    // The element whose children are being walked, with its xml:lang in scope once read:
    // a child without attributes has the same.
    struct SLangScope {
        XML::CElement* m_pParent = nullptr;
        bool m_bKnown = false;
        RUV::CBasicString<unsigned short> m_language;
    };
    SLangScope* m_pLangScope = nullptr;
};

// Switches the parser's context for a scope and restores it afterwards.
class CContextGuard {
public:
    CContextGuard(CXmlParser& parser, CXmlParser::TParseType eParseType, bool bObjectMode, CResource* pResource,
                  int nItemCounter) noexcept;
    ~CContextGuard();
    CContextGuard(CContextGuard const&) = delete;
    CContextGuard& operator=(CContextGuard const&) = delete;

private:
    CXmlParser& m_parser;
    CXmlParser::TParseType m_eSavedParseType;
    bool m_bSavedObjectMode;
    CResource* m_pSavedResource;
    int m_nSavedItemCounter;
};

} // namespace RDF
