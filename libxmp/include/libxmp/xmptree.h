// The XMP value tree: the content of one x:xmpmeta element as reference-counted nodes.
//
// The root (XMP::CMeta) is a structure whose properties are the top-level properties.
// Every other node is a literal, an array (sequence, bag or alternative) or a structure.
// Names of properties, fields and qualifiers are full-name URIs (namespace URI followed
// by the local name) interned by the root's RDF::CUriNamespacePool, which also remembers
// how each name splits and holds the prefix table; names therefore compare by identity.
//
// Every node is an error context: a report made on a node climbs through its containers
// to the root and on to the root's parent context, collecting the node's path as the
// error property "XmpPath" (dc:creator/*[0], xmpMM:History/*[2]/stEvt:action, or
// dc:title/*[0]/@ns:q for a qualifier).
//
// Texts are zero-terminated UTF-16 in unsigned short units. Positions used to iterate
// properties, qualifiers and prefixes are entry numbers: for (i = Begin; i != End; i =
// Next(i)). Counted results that a factory returns belong to nobody until the receiver
// takes a reference; a pointer value below 4096 counts as no object.
#pragma once

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <libxml/xmluri.h>

namespace RUV {
class CDate;
} // namespace RUV

namespace XML {
class CDocument;
class CElement;
} // namespace XML

namespace RDF {

// The table of full names, namespaces, local names and prefixes shared by an XMP root
// and the RDF graphs made from or for it. All names are interned in one URI pool.
class CUriNamespacePool : public RUV::CObject {
public:
    // Shares the URI pool (a new empty one when none is given).
    explicit CUriNamespacePool(XML::CUriPool* pUriPool = nullptr);
    ~CUriNamespacePool() override;
    CUriNamespacePool(CUriNamespacePool const&) = delete;
    CUriNamespacePool& operator=(CUriNamespacePool const&) = delete;

    XML::CUriPool* GetUriPool() const noexcept { return m_pUriPool; }

    // The pool's URI of the text, made on first use; null for null.
    XML::CUri* UriRefFromString(unsigned short const* szText);
    // The interned namespace text followed by the local name, with the split remembered.
    // Null when the joined name has 256 units or more, or when the same full name was
    // formed before from a different namespace (a namespace ending in "/" with local name
    // "x" and the namespace without the "/" with local name "/x").
    XML::CUri* UriRefFromNsLocalName(XML::CUri* pNamespace, unsigned short const* szLocalName);
    // The pool's URI with the text of a URI that may come from another pool.
    XML::CUri* Import(XML::CUri* pUri);
    XML::CUri* UriFromComponents(unsigned short const* szScheme, unsigned short const* szAuthority,
                                 unsigned short const* szPath, unsigned short const* szQuery,
                                 unsigned short const* szFragment);
    XML::CUri* Resolve(XML::CUri const* pBase, XML::CUri* pReference);

    // The split of a full name formed by UriRefFromNsLocalName; null for any other URI.
    unsigned short const* GetLocalName(XML::CUri const* pFullName) const;
    XML::CUri* GetNamespace(XML::CUri const* pFullName) const;

    // Binds the prefix (a copy) to the namespace, replacing an earlier binding; nothing
    // when either is null. Neither uniqueness nor syntax is checked here.
    void SetPrefix(XML::CUri* pNamespace, unsigned short const* szPrefix);
    unsigned short const* GetPrefix(XML::CUri const* pNamespace) const;

    // The bound namespaces in the order they were first bound.
    int GetNamespaceBegin() const noexcept { return m_prefixes.GetBegin(); }
    int GetNamespaceEnd() const noexcept { return m_prefixes.GetEnd(); }
    int GetNamespaceNext(int nPosition) const noexcept { return m_prefixes.GetNext(nPosition); }
    XML::CUri* GetNamespaceValue(int nPosition) const noexcept { return m_prefixes.GetKey(nPosition); }
    int GetNamespaceCount() const noexcept { return m_prefixes.GetCount(); }

protected:
    bool OnIsValid() const override;

private:
    struct SLink {
        XML::CUri* m_pFullName;
        XML::CUri* m_pNamespace;
    };

    // The pool's URI of a namespace (its import); null for an invalid one.
    XML::CUri* PooledNamespace(XML::CUri* pNamespace);
    // The link of the full name, or null.
    SLink const* FindLink(XML::CUri const* pFullName) const noexcept;
    // Links the full name to the namespace, replacing an earlier link.
    void SetLink(XML::CUri* pFullName, XML::CUri* pNamespace);

    RUV::CObjectPtr<XML::CUriPool> m_pUriPool;
    // Full name to namespace (URIs of the pool, which keeps them alive; null for a name
    // formed without one). The local name is the tail of the full name's text after the
    // namespace's text, so it needs no copy of its own. Every name a reader meets is
    // looked up here several times, so rather than a map with key copies this is an open
    // table on the full name's address: the links in the order they came, and per slot
    // (m_nLinkMask + 1 of them, at most half used) a link number + 1, 0 when empty.
    SLink* m_pLinks = nullptr;
    uint32_t m_nLinkCount = 0;
    uint32_t m_nLinkCapacity = 0;
    uint32_t* m_pLinkSlots = nullptr;
    uint32_t m_nLinkMask = 0;
    // Namespace to an owned copy of the prefix.
    RUV::CValueKeyPtrMap<XML::CUri*, unsigned short*> m_prefixes;
    // The namespace of the last full name formed, a URI of the pool.
    XML::CUri* m_pLastNamespace = nullptr;
    // The last binding made or confirmed (the namespace and the map's copy of its prefix):
    // readers bind the prefix of every name they meet, nearly always that one.
    XML::CUri* m_pLastPrefixNamespace = nullptr;
    unsigned short const* m_szLastPrefix = nullptr;
};

} // namespace RDF

namespace XMP {

class CNode;
class CLiteral;
class CArray;
class CSeq;
class CBag;
class CAlt;
class CStructure;
class CMeta;

// The walk interface over value trees. Accept calls the one overload of the node's own
// class; descending is the visitor's work.
class IVisitor {
public:
    virtual void Visit(CMeta& meta) = 0;
    virtual void Visit(CStructure& structure) = 0;
    virtual void Visit(CSeq& seq) = 0;
    virtual void Visit(CBag& bag) = 0;
    virtual void Visit(CAlt& alt) = 0;
    virtual void Visit(CLiteral& literal) = 0;

protected:
    ~IVisitor() = default;
};

// The namespaces the root knows by number (GetPredefinedSchema).
enum TPredefinedSchema : int {
    eSchemaNone = -1,
    eSchemaDublinCore = 0,
    eSchemaXMPBasic = 1,
    eSchemaXMPBasicJobTicket = 2,
    eSchemaXMPMediaManagement = 3,
    eSchemaXMPPagedText = 4,
    eSchemaXMPRightsManagement = 5,
    eSchemaPDF = 6,
    eSchemaPDFAid = 7,
    eSchemaPDFUAid = 8,
    eSchemaEXIF = 9,
    eSchemaTIFF = 10,
    eSchemaPhotoshop = 11,
    eFSchemaDimensions = 12,
    eFSchemaThumbnail = 13,
    eFSchemaResourceEvent = 14,
    eFSchemaResourceRef = 15,
    eFSchemaVersion = 16,
    eFSchemaJob = 17,
    eQSchemaXMPIdentifier = 18,
};

// Namespace URIs of the predefined schemas (the usual prefix in the comment).
extern char const szSchemaDublinCore[];           // dc
extern char const szSchemaXMPBasic[];             // xmp
extern char const szSchemaXMPBasicJobTicket[];    // xmpBJ
extern char const szSchemaXMPMediaManagement[];   // xmpMM
extern char const szSchemaXMPPagedText[];         // xmpTPg
extern char const szSchemaXMPRightsManagement[];  // xmpRights
extern char const szSchemaPDF[];                  // pdf
extern char const szSchemaPDFAid[];               // pdfaid
extern char const szSchemaPDFUAid[];              // pdfuaid
extern char const szSchemaEXIF[];                 // exif
extern char const szSchemaTIFF[];                 // tiff
extern char const szSchemaPhotoshop[];            // photoshop
extern char const szFSchemaDimensions[];          // stDim
extern char const szFSchemaThumbnail[];           // xapGImg
extern char const szFSchemaResourceEvent[];       // stEvt
extern char const szFSchemaResourceRef[];         // stRef
extern char const szFSchemaVersion[];             // stVer
extern char const szFSchemaJob[];                 // stJob
extern char const szQSchemaXMPIdentifier[];       // (no prefix bound by the system)

// The namespace text of a predefined schema, or null outside 0 to 18.
char const* GetPredefinedSchemaUri(TPredefinedSchema eSchema) noexcept;
// The prefix the metadata writers bind for a predefined schema, or null.
char const* GetPredefinedSchemaPrefix(TPredefinedSchema eSchema) noexcept;

// Option bits of the RDF/XML writer; packets are written with eXMLStylePacket.
enum TXMLStyle : unsigned int {
    eXMLStyleResourceAttribute = 0x01,   // named values as rdf:resource
    eXMLStylePropertyAttributes = 0x02,  // plain literals as property attributes
    eXMLStyleParseTypeResource = 0x04,   // nested resources with rdf:parseType="Resource"
    eXMLStyleTypedNodes = 0x08,          // typed node elements (rdf:Seq, ...)
    eXMLStyleNoTypedNodes = 0x10,        // with 0x04: no typed node elements
    eXMLStyleDeclareOnRoot = 0x20,       // all declarations on rdf:RDF
    eXMLStyleDeclareOnTopLevel = 0x40,   // declarations on each top-level element
    eXMLStyleOneNamespacePerElement = 0x80,
    eXMLStylePacket = 0xCC,
};

class CNode : public RUV::CObject, public RUV::CBasicErrorContext {
public:
    // The node belongs to the root (not counted); the qualifier structure, when given,
    // gains a reference.
    explicit CNode(CMeta* pRoot, CStructure* pQualifiers = nullptr);
    ~CNode() override;
    CNode(CNode const&) = delete;
    CNode& operator=(CNode const&) = delete;

    virtual void Accept(IVisitor& visitor) = 0;
    // Literal content; null (false) for nodes that are no literals.
    virtual unsigned short const* _GetTextContent() const;
    virtual XML::CUri* _GetUriContent() const;
    virtual bool _GetDateContent(RUV::CDate* pDate) const;

    CMeta* GetMetaObject() const noexcept { return m_pRoot; }

    // Qualifiers: a structure created on the first SetQualifier and released when the
    // last qualifier is removed.
    bool IsQualified() const noexcept { return m_pQualifiers.get() != nullptr; }
    CStructure* GetQualifiers() const noexcept { return m_pQualifiers; }
    CNode* GetQualifier(XML::CUri* pNamespace, unsigned short const* szLocalName);
    CNode const* GetQualifier(XML::CUri* pNamespace, unsigned short const* szLocalName) const;
    // Stores the value (which must be given) and returns it.
    CNode* SetQualifier(XML::CUri* pNamespace, unsigned short const* szLocalName, CNode* pValue);
    // The removed qualifier (null when absent).
    RUV::CObjectPtr<CNode> RemoveQualifier(XML::CUri* pNamespace, unsigned short const* szLocalName);
    // All three are -1 without qualifiers.
    int GetQualifierBegin() const noexcept;
    int GetQualifierEnd() const noexcept;
    int GetQualifierNext(int nPosition) const noexcept;
    CNode* GetQualifierValue(int nPosition) const noexcept;
    XML::CUri* GetQualifierKey(int nPosition) const noexcept;
    XML::CUri* GetQualifierSchema(int nPosition) const;
    unsigned short const* GetQualifierName(int nPosition) const;

    void SetParentContext(RUV::IErrorContext* pContext) noexcept { m_pParent = pContext; }
    RUV::IErrorContext* GetParentContext() const noexcept { return m_pParent; }

protected:
    bool OnIsValid() const override;
    // Moves "@" in front of a path that came from a qualifier and names this node as the
    // child the error passed last ("ChildPtr").
    void OnAddContextInfo(RUV::CContextError* pError) override;
    // Puts a segment in front of "XmpPath" (or makes it the path).
    static void PrependPathSegment(RUV::CContextError* pError, unsigned short const* szSegment);
    // The node named by "ChildPtr", or null.
    static void* GetChildPtr(RUV::CContextError* pError);

    CMeta* m_pRoot;
    RUV::CObjectPtr<CStructure> m_pQualifiers;
};

class CLiteral : public CNode {
public:
    // Text and language (null gives empty ones).
    CLiteral(CMeta* pRoot, unsigned short const* szText, unsigned short const* szLanguage);
    // The XMP date form (2024-03-01T10:20:30+01:00 and shorter forms).
    CLiteral(CMeta* pRoot, RUV::CDate const* pDate);
    CLiteral(CMeta* pRoot, int nValue);
    // The base library's "%g" form.
    CLiteral(CMeta* pRoot, double dValue);
    // "True" or "False".
    CLiteral(CMeta* pRoot, bool bValue);
    ~CLiteral() override;

    void Accept(IVisitor& visitor) override;
    unsigned short const* _GetTextContent() const override;
    // The text interned in the root's URI pool.
    XML::CUri* _GetUriContent() const override;
    // Reads the text as an XMP date; false when it is none.
    bool _GetDateContent(RUV::CDate* pDate) const override;

    unsigned short const* GetText() const noexcept { return m_szText; }
    void SetText(unsigned short const* szText)
    {
        m_ownText = szText;
        m_szText = m_ownText.data();
    }
    // The xml:lang of the value; empty when none.
    unsigned short const* GetLanguage() const noexcept { return m_language.data(); }
    bool HasLanguage() const noexcept { return !m_language.empty(); }
    void SetLanguage(unsigned short const* szLanguage) { m_language = szLanguage; }

private:
    friend class CMeta;
    // A text the creator already stored in the object's own allocation, after it.
    struct SPlacedText {
        unsigned short const* m_szText;
    };
    CLiteral(CMeta* pRoot, SPlacedText text, unsigned short const* szLanguage);

    // The text: placed after the object when created so, else m_ownText's.
    unsigned short const* m_szText;
    RUV::CBasicString<unsigned short> m_ownText;
    RUV::CBasicString<unsigned short> m_language;
};

// The items in order, one reference each; read through the array base (size, GetAt).
// Positions that the reader left empty hold null.
class CArray : public CNode, public RUV::CObjectArray<CNode*> {
public:
    explicit CArray(CMeta* pRoot) : CNode(pRoot) {}
    ~CArray() override;

    // The array becomes the node's parent context; the node must be given.
    void Add(CNode* pNode);
    // Replaces the item at the index (0 to size() - 1).
    void SetAt(int nIndex, CNode* pNode);

protected:
    // Adds the item's index ("*[i]") to "XmpPath".
    void OnAddContextInfo(RUV::CContextError* pError) override;
};

class CSeq : public CArray {
public:
    explicit CSeq(CMeta* pRoot) : CArray(pRoot) {}
    void Accept(IVisitor& visitor) override;
};

class CBag : public CArray {
public:
    explicit CBag(CMeta* pRoot) : CArray(pRoot) {}
    void Accept(IVisitor& visitor) override;
};

// Alternatives; a language alternative when its items are literals with languages.
class CAlt : public CArray {
public:
    explicit CAlt(CMeta* pRoot) : CArray(pRoot) {}
    void Accept(IVisitor& visitor) override;

    // The first literal item whose language equals the text exactly; no "x-default" or
    // first-item fallback.
    CLiteral* GetValueForLang(unsigned short const* szLanguage);
    CLiteral const* GetValueForLang(unsigned short const* szLanguage) const;
    unsigned short const* _GetTextForLang(unsigned short const* szLanguage) const;
};

// Properties under interned full names, one reference per node, in the order of first
// insertion (a replaced property keeps its place; one set again after removal goes last).
class CStructure : public CNode, private RUV::CValueKeyPtrMap<XML::CUri*, CNode*> {
    using TMap = RUV::CValueKeyPtrMap<XML::CUri*, CNode*>;

public:
    explicit CStructure(CMeta* pRoot) : CNode(pRoot) {}
    ~CStructure() override;

    void Accept(IVisitor& visitor) override;

    // Iteration over the properties.
    using TMap::GetBegin;
    using TMap::GetCount;
    using TMap::GetEnd;
    using TMap::GetNext;
    // The full name and the node at a position.
    XML::CUri* GetKey(int nPosition) const noexcept { return TMap::GetKey(nPosition); }
    CNode* GetValue(int nPosition) const noexcept { return TMap::GetValue(nPosition); }
    // Namespace and local name of the property at a position.
    XML::CUri* GetSchema(int nPosition) const;
    unsigned short const* GetName(int nPosition) const;
    // The position of the node among the properties, or -1.
    int Find(CNode const* pNode) const noexcept;

    CNode* _GetProperty(XML::CUri* pNamespace, unsigned short const* szLocalName);
    CNode const* _GetProperty(XML::CUri* pNamespace, unsigned short const* szLocalName) const;
    CNode* _GetProperty(XML::CUri const* pFullName);
    CNode const* _GetProperty(XML::CUri const* pFullName) const;
    // Stores the node (which must be given) and returns it.
    CNode* _SetProperty(XML::CUri* pNamespace, unsigned short const* szLocalName, CNode* pNode);
    CNode* _SetProperty(XML::CUri* pFullName, CNode* pNode);
    // The removed node (null when absent); its parent context becomes the root's.
    RUV::CObjectPtr<CNode> _RemoveProperty(XML::CUri* pNamespace, unsigned short const* szLocalName);
    RUV::CObjectPtr<CNode> _RemoveProperty(XML::CUri* pFullName);

    // New values holding the text without language; true when stored.
    bool SetPropertyLiteral(XML::CUri* pNamespace, unsigned short const* szLocalName, unsigned short const* szText);
    bool SetPropertySeq(XML::CUri* pNamespace, unsigned short const* szLocalName, unsigned short const* szText);
    bool SetPropertyBag(XML::CUri* pNamespace, unsigned short const* szLocalName, unsigned short const* szText);
    bool SetPropertyAlt(XML::CUri* pNamespace, unsigned short const* szLocalName, unsigned short const* szText);
    // An alternative with one literal in the language "x-default".
    bool SetPropertyAltLang(XML::CUri* pNamespace, unsigned short const* szLocalName, unsigned short const* szText);

    // The namespace all properties share, or null when they do not.
    XML::CUri* GetNamespace() const noexcept { return m_pNamespace; }
    // Moves every property into the namespace (moved ones go last, in their order).
    void SetNamespace(XML::CUri* pNamespace);

protected:
    // Adds the property's name (prefix:local, or local) to "XmpPath".
    void OnAddContextInfo(RUV::CContextError* pError) override;
    // Adds the path segment of the child named by "ChildPtr", if it is a property.
    void AddPropertySegment(RUV::CContextError* pError);
    // Releases every property.
    void ReleaseAll() noexcept;

private:
    bool StoreNew(XML::CUri* pNamespace, unsigned short const* szLocalName, CNode* pNode);

    XML::CUri* m_pNamespace = nullptr;
};

class CMeta : public CStructure {
public:
    // The root is its own owner root; its namespace pool lies over the URI pool (a new
    // one when none is given). Without a URI the root has the URI with the empty text.
    CMeta(XML::CUri* pUri, XML::CUriPool* pUriPool, RUV::IErrorContext* pContext);
    ~CMeta() override;

    void Accept(IVisitor& visitor) override;

    CLiteral* CreateLiteral(unsigned short const* szText, unsigned short const* szLanguage);
    CLiteral* CreateLiteral(RUV::CDate const* pDate);
    CLiteral* CreateLiteral(int nValue);
    CLiteral* CreateLiteral(double dValue);
    CLiteral* CreateLiteral(bool bValue);
    CSeq* CreateSeq();
    CBag* CreateBag();
    CAlt* CreateAlt();
    CStructure* CreateStructure();

    // The interned namespace of a predefined schema, null for -1 and outside 0 to 18.
    XML::CUri* GetPredefinedSchema(TPredefinedSchema eSchema);
    // Removes every top-level property in the namespace (a URI of this root's pool).
    bool DeleteSchema(XML::CUri* pNamespace);

    void SetPrefix(XML::CUri* pNamespace, unsigned short const* szPrefix);
    unsigned short const* GetPrefix(XML::CUri const* pNamespace) const;

    XML::CUri* GetUri() const noexcept { return m_pUri; }
    XML::CUri* SetUri(XML::CUri* pUri);

    RDF::CUriNamespacePool* GetNamespacePool() const noexcept { return m_pNamespacePool; }
    XML::CUriPool* GetUriPool() const;

    // The x:xmpmeta element of the metadata in the document, not yet attached; its
    // rdf:RDF child is written with the style's option bits.
    XML::CElement* ToXmlElement(XML::CDocument* pDocument, TXMLStyle style);

protected:
    bool OnIsValid() const override;
    // Adds the top-level segment and drops "ChildPtr": errors leave the tree with the
    // path only.
    void OnAddContextInfo(RUV::CContextError* pError) override;

private:
    RUV::CObjectPtr<RDF::CUriNamespacePool> m_pNamespacePool;
    RUV::CObjectPtr<XML::CUri> m_pUri;
    XML::CUri* m_predefined[19] = {};
};

} // namespace XMP
