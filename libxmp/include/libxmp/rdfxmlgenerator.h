// An RDF graph as RDF/XML elements of an XML document: one rdf:RDF element with one
// element per named resource, property elements (or attributes) below them, nested
// descriptions for resources that are property values, and literal text with xml:lang
// and rdf:datatype. Option bits (XMP::TXMLStyle) choose the abbreviated forms. Namespace
// declarations are made once per scope by CNSDeclGuard, which invents a prefix when the
// recorded one is taken or unusable.
#pragma once

#include <libxmp/rdfgraph.h>

#include <libxml/xmldocument.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvmap.h>

namespace RDF {

class CXmlGenerator : public IVisitor {
public:
    CXmlGenerator();
    ~CXmlGenerator() override;
    CXmlGenerator(CXmlGenerator const&) = delete;
    CXmlGenerator& operator=(CXmlGenerator const&) = delete;

    // The new rdf:RDF element, not yet linked; null when the graph or the document is
    // invalid.
    XML::CElement* GenerateXml(CGraph& graph, XML::CDocument* pDocument, unsigned int nOptions);

    void Visit(CGraph& graph) override;
    void Visit(CPlainLiteral& literal) override;
    void Visit(CTypedLiteral& literal) override;
    void Visit(CProperty& property) override;
    void Visit(CResource& resource) override;
    virtual void Visit(CLiteral& literal);

    void GenerateResourceElement(CResource& resource, XML::CUri* pNamespaceFilter);
    void FillResourceElement(XML::CElement& element, CResource& resource, XML::CUri* pNamespaceFilter,
                             CNode* pTypeNode);

    class CNSDeclGuard {
    public:
        CNSDeclGuard(CXmlGenerator& generator, XML::CElement* pElement);
        ~CNSDeclGuard();
        CNSDeclGuard(CNSDeclGuard const&) = delete;
        CNSDeclGuard& operator=(CNSDeclGuard const&) = delete;

        // The declaration of the namespace in scope here, made on the guard's element if
        // needed; with force a free prefix is invented when the recorded one is taken.
        XML::CNamespaceDecl* DeclareNamespace(XML::CUri* pNamespace, bool bForce);

    private:
        XML::CNamespaceDecl* TryDeclare(XML::CUri* pDocumentUri, unsigned short const* szPrefix);
        // Whether a declaration in scope already binds the prefix (null: the default
        // namespace) to another namespace.
        bool IsPrefixInScope(unsigned short const* szPrefix) const;

        CXmlGenerator& m_generator;
        XML::CElement* m_pElement;
        RUV::CIObjectArray m_declarations;
        RUV::CPtrArray<XML::CUri*> m_declared;
    };

private:
    // The guard through which a declaration for an element is made.
    CNSDeclGuard& DeclaringGuard(CNSDeclGuard& own) { return m_pSharedGuard ? *m_pSharedGuard : own; }
    void SetRdfAttribute(XML::CElement& element, char16_t const* szName, unsigned short const* szValue);

    unsigned int m_nOptions = 0;
    RUV::CObjectPtr<CGraph> m_pGraph;
    RUV::CObjectPtr<XML::CDocument> m_pDocument;
    XML::CElement* m_pResultElement = nullptr;
    XML::CNode* m_pCurrentElement = nullptr;
    bool m_bTopLevel = false;
    int m_nItemCounter = 0;
    RUV::CObjectPtr<XML::CNamespaceDecl> m_pRdfDecl;
    RUV::CValueKeyPtrMap<XML::CUri*, XML::CNamespaceDecl*> m_namespaces;
    CNSDeclGuard* m_pSharedGuard = nullptr;
    // The guard of the resource element whose properties are being written.
    CNSDeclGuard* m_pElementGuard = nullptr;
    // Set while properties go into an rdf:parseType="Resource" property element, which
    // may carry no property attributes.
    bool m_bIntoPropertyElement = false;
};

} // namespace RDF
