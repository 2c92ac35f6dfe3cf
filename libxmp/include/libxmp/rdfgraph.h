// The RDF graph between RDF/XML text and the XMP value tree: resources (named by an
// interned URI or blank), properties (a predicate with one object) and plain or typed
// literals. All URIs are interned in the graph's URI pool and split by its
// RDF::CUriNamespacePool, so every comparison is a pointer comparison.
//
// The graph owns its resources, a resource its properties, a property its predicate and
// object. A property whose object is a resource holds the resource's CResourceRef, which
// points back without a reference, so nodes and properties are valid only while their
// graph lives. Results of lookups are borrowed unless they are RUV::CObjectPtr.
#pragma once

#include <libxmp/xmptree.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>

namespace RDF {

class CGraph;
class CNode;
class CResource;
class CProperty;
class CLiteral;
class CPlainLiteral;
class CTypedLiteral;

// The RDF syntax namespace of W3C RDF/XML and names within it (UTF-16).
extern unsigned short const szRdfNamespaceUri[];
extern unsigned short const sz_RDF[];
extern unsigned short const sz_rdf[];
extern unsigned short const sz_value[];
extern unsigned short const sz_type[];
extern unsigned short const sz_Bag[];
extern unsigned short const sz_Seq[];
extern unsigned short const sz_Alt[];
// "_%u", the local name of numbered items.
extern unsigned short const szLiFormat[];

class IVisitor {
public:
    virtual void Visit(CGraph& graph) = 0;
    virtual void Visit(CPlainLiteral& literal) = 0;
    virtual void Visit(CTypedLiteral& literal) = 0;
    virtual void Visit(CProperty& property) = 0;
    virtual void Visit(CResource& resource) = 0;
    virtual ~IVisitor() = default;
};

// What a property holds as its object.
class IObjectNode : public virtual RUV::IObject {
public:
    virtual CNode* GetNode() = 0;

protected:
    ~IObjectNode() = default;
};

class CNode : public RUV::CObject {
public:
    explicit CNode(CGraph* pGraph) noexcept : m_pGraph(pGraph) {}
    ~CNode() override;
    CNode(CNode const&) = delete;
    CNode& operator=(CNode const&) = delete;

    virtual void Accept(IVisitor& visitor) = 0;
    // The object under which the node can be the object of a property.
    virtual IObjectNode* GetObjectNode() = 0;

    CGraph* GetOwnerGraph() const noexcept { return m_pGraph; }

protected:
    bool OnIsValid() const override;

    CGraph* m_pGraph;
};

// The object form of a resource: a back pointer without a reference.
class CResourceRef : public RUV::CObject, public IObjectNode {
public:
    explicit CResourceRef(CResource* pResource) noexcept : m_pResource(pResource) {}
    ~CResourceRef() override;
    CNode* GetNode() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

private:
    CResource* m_pResource;
};

class CProperty : public RUV::CObject {
public:
    // References the predicate and the object's GetObjectNode().
    CProperty(XML::CUri* pPredicate, CNode* pObject);
    ~CProperty() override;
    CProperty(CProperty const&) = delete;
    CProperty& operator=(CProperty const&) = delete;

    virtual void Accept(IVisitor& visitor);

    XML::CUri* _GetPredicate() const noexcept { return m_pPredicate; }
    CNode* _GetObject() const;
    CNode* _SetObject(CNode* pObject);

protected:
    bool OnIsValid() const override;

private:
    RUV::CObjectPtr<XML::CUri> m_pPredicate;
    RUV::CObjectPtr<IObjectNode> m_pObject;
};

class CResource : public CNode {
public:
    // Made only by CGraph::GetResource.
    CResource(XML::CUri* pUri, CGraph* pGraph);
    ~CResource() override;

    void Accept(IVisitor& visitor) override;
    IObjectNode* GetObjectNode() override;

    // Null for a blank node.
    XML::CUri* _GetUriRef() const noexcept { return m_pUri; }

    // The new property (held by the resource), or null without predicate or object.
    CProperty* AddProperty(XML::CUri* pPredicate, CNode* pObject);
    // Takes the property out of the list; null outside it.
    RUV::CObjectPtr<CProperty> RemoveProperty(int nPosition);

    int GetPropertyBegin() const noexcept { return 0; }
    int GetPropertyEnd() const noexcept { return m_properties.size(); }
    int GetPropertyNext(int nPosition) const noexcept { return nPosition + 1; }
    int GetPropertyNumber() const noexcept { return m_properties.size(); }
    CProperty* GetPropertyValue(int nPosition) noexcept { return m_properties.GetAt(nPosition); }
    CProperty const* GetPropertyValue(int nPosition) const noexcept { return m_properties.GetAt(nPosition); }
    // The first position with that predicate (pointer comparison), or the end.
    int GetPropertyBeginByPredicate(XML::CUri const* pPredicate) const;
    // The first position (after the given one) whose predicate is in the namespace.
    int GetPropertyBeginByNamespace(XML::CUri const* pNamespace) const;
    int GetPropertyNextByNamespace(int nPosition, XML::CUri const* pNamespace) const;

    // The namespaces of the predicates in first-use order.
    int GetNamespaceBegin() const noexcept { return m_namespaces.GetBegin(); }
    int GetNamespaceEnd() const noexcept { return m_namespaces.GetEnd(); }
    int GetNamespaceNext(int nPosition) const noexcept { return m_namespaces.GetNext(nPosition); }
    XML::CUri* GetNamespaceValue(int nPosition) const noexcept { return m_namespaces.GetAt(nPosition); }

    // Nested visits in progress, counted by the XMP mapping.
    int m_nVisitDepth = 0;

protected:
    // A blank resource reports itself as not valid.
    bool OnIsValid() const override;

private:
    RUV::CObjectPtr<XML::CUri> m_pUri;
    RUV::CObjectArray<CProperty*> m_properties;
    RUV::CPtrSet<XML::CUri*> m_namespaces;
    // The namespace added to the set last (a URI of the graph's pool, which keeps it).
    XML::CUri* m_pLastNamespace = nullptr;
    RUV::CObjectPtr<CResourceRef> m_pObjectNode;
};

class CLiteral : public CNode, public IObjectNode {
public:
    CLiteral(CGraph* pGraph, unsigned short const* szContent);
    ~CLiteral() override;

    IObjectNode* GetObjectNode() override;
    CNode* GetNode() override;

    unsigned short const* _GetContent() const noexcept { return m_szContent; }
    // At most nSize units copied as wcsncpy does (no terminator when the content fills
    // the buffer); returns the smaller of nSize and the length plus one; 0 without
    // buffer or content.
    unsigned long _GetContent(unsigned short* pBuffer, unsigned long nSize) const;
    // With null: whether there is no content; otherwise equality unit by unit.
    bool _HasContent(unsigned short const* szText) const;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    // A content the creator already stored in the object's own allocation, after it.
    struct SPlacedContent {
        unsigned short* m_szContent;
    };
    CLiteral(CGraph* pGraph, SPlacedContent content) noexcept;

    bool OnIsValid() const override;

private:
    unsigned short* m_szContent = nullptr;
    // False for placed content, which goes with the object.
    bool m_bOwnsContent = true;
};

class CPlainLiteral : public CLiteral {
public:
    CPlainLiteral(CGraph* pGraph, unsigned short const* szContent, unsigned short const* szLanguage);
    ~CPlainLiteral() override;

    void Accept(IVisitor& visitor) override;

    unsigned short const* _GetLang() const noexcept { return m_szLanguage; }
    unsigned long _GetLang(unsigned short* pBuffer, unsigned long nSize) const;
    bool _HasLang(unsigned short const* szLanguage) const;

private:
    friend class CGraph;
    CPlainLiteral(CGraph* pGraph, SPlacedContent content, unsigned short const* szLanguage);

    unsigned short* m_szLanguage = nullptr;
};

class CTypedLiteral : public CLiteral {
public:
    CTypedLiteral(CGraph* pGraph, unsigned short const* szContent, XML::CUri* pDatatype);
    ~CTypedLiteral() override;

    void Accept(IVisitor& visitor) override;

    XML::CUri* _GetType() const noexcept { return m_pDatatype; }

protected:
    bool OnIsValid() const override;

private:
    RUV::CObjectPtr<XML::CUri> m_pDatatype;
};

class CGraph : public RUV::CObject, public RUV::CBasicErrorContext {
public:
    // A new namespace pool over the URI pool.
    CGraph(XML::CUriPool* pUriPool, RUV::IErrorContext* pParent);
    // Shares the namespace pool with its other users.
    CGraph(CUriNamespacePool* pPool, RUV::IErrorContext* pParent);
    ~CGraph() override;
    CGraph(CGraph const&) = delete;
    CGraph& operator=(CGraph const&) = delete;

    bool Initialize(CUriNamespacePool* pPool);

    // Where the graph reports from now on (not owned), for a graph that outlives its
    // parent context.
    void SetParentContext(RUV::IErrorContext* pParent) noexcept { m_pParent = pParent; }

    virtual void Accept(IVisitor& visitor);

    // The resource of the URI (made when bCreate is set), or with a null URI a new blank
    // resource (only with bCreate). Held by the graph.
    CResource* GetResource(XML::CUri* pUri, bool bCreate);
    CPlainLiteral* CreatePlainLiteral(unsigned short const* szContent, unsigned short const* szLanguage);
    CTypedLiteral* CreateTypedLiteral(unsigned short const* szContent, XML::CUri* pDatatype);

    XML::CUri* GetRdfNamespace() const noexcept { return m_pRdfNamespace; }
    CUriNamespacePool* GetUriNamespacePool() const noexcept { return m_pPool; }

    XML::CUri* UriRefFromString(unsigned short const* szText) { return m_pPool->UriRefFromString(szText); }
    XML::CUri* UriRefFromNsLocalName(XML::CUri* pNamespace, unsigned short const* szLocalName)
    {
        return m_pPool->UriRefFromNsLocalName(pNamespace, szLocalName);
    }
    unsigned short const* GetLocalName(XML::CUri const* pFullName) const { return m_pPool->GetLocalName(pFullName); }
    XML::CUri* GetNamespace(XML::CUri const* pFullName) const { return m_pPool->GetNamespace(pFullName); }
    unsigned short const* GetPrefix(XML::CUri const* pNamespace) const { return m_pPool->GetPrefix(pNamespace); }
    void SetPrefix(XML::CUri* pNamespace, unsigned short const* szPrefix) { m_pPool->SetPrefix(pNamespace, szPrefix); }

    // The named resources in creation order.
    int GetResourceBegin() const noexcept { return m_resources.GetBegin(); }
    int GetResourceEnd() const noexcept { return m_resources.GetEnd(); }
    int GetResourceNext(int nPosition) const noexcept { return m_resources.GetNext(nPosition); }
    CResource* GetResourceValue(int nPosition) noexcept { return m_resources.GetValue(nPosition); }
    CResource const* GetResourceValue(int nPosition) const noexcept { return m_resources.GetValue(nPosition); }

    // The blank resources.
    int GetAnonResourceBegin() const noexcept { return 0; }
    int GetAnonResourceEnd() const noexcept { return m_anonymous.size(); }
    int GetAnonResourceNext(int nPosition) const noexcept { return nPosition + 1; }
    CResource* GetAnonResourceValue(int nPosition) noexcept { return m_anonymous.GetAt(nPosition); }
    CResource const* GetAnonResourceValue(int nPosition) const noexcept { return m_anonymous.GetAt(nPosition); }

    // The blank resources that are the object of no property yet.
    int GetLostResourceBegin() const noexcept { return 0; }
    int GetLostResourceEnd() const noexcept { return m_lost.size(); }
    int GetLostResourceNext(int nPosition) const noexcept { return nPosition + 1; }
    CResource* GetLostResourceValue(int nPosition) noexcept { return m_lost.GetAt(nPosition); }
    CResource const* GetLostResourceValue(int nPosition) const noexcept { return m_lost.GetAt(nPosition); }

    // The namespaces that have a prefix.
    int GetNamespaceBegin() const noexcept { return m_pPool->GetNamespaceBegin(); }
    int GetNamespaceEnd() const noexcept { return m_pPool->GetNamespaceEnd(); }
    int GetNamespaceNext(int nPosition) const noexcept { return m_pPool->GetNamespaceNext(nPosition); }
    XML::CUri* GetNamespaceValue(int nPosition) const noexcept { return m_pPool->GetNamespaceValue(nPosition); }

    // The number of properties of all resources (a measure of the graph's size).
    int GetPropertyCount() const noexcept { return m_nProperties; }

protected:
    bool OnIsValid() const override;
    void OnAddContextInfo(RUV::CContextError* pError) override;

private:
    friend class CResource;

    // The resource is now the object of a property.
    void Found(CResource* pResource);

    RUV::CValueKeyObjectMap<XML::CUri*, CResource> m_resources;
    RUV::CObjectArray<CResource*> m_anonymous;
    RUV::CObjectArray<CResource*> m_lost;
    RUV::CObjectPtr<CUriNamespacePool> m_pPool;
    RUV::CObjectPtr<XML::CUri> m_pRdfNamespace;
    int m_nProperties = 0;
};

} // namespace RDF
