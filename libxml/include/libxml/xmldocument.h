// The XML document, namespace declarations and the libxml2 parser binding.
//
// A document owns one libxml2 tree, parses XML from byte streams (never loading external
// entities, DTDs or anything over the network), creates the nodes of its tree, interns
// URIs through its pool and reports libxml2's diagnostics to its error context. A
// namespace declaration stands for one libxml2 namespace record of the tree.
#pragma once

#include <libxml/xmlnode.h>
#include <libxml/xmluri.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/system/ruvlibrary.h>

struct _xmlError;

namespace XML {

// UTF-16 to UTF-8 in the given heap block (null: a new one), reallocated to the exact
// size; null for null text or when conversion or allocation fails, the block then freed.
// The caller frees the result with free.
char* UTF16_to_UTF8_alloc(unsigned short const* szText, char* pBlock = nullptr);
unsigned short* UTF8_to_UTF16_alloc(char const* szText, unsigned short* pBlock = nullptr);
// The part after the first colon of a qualified name, or the whole name.
char const* getLocalName(char const* szQName);
// libxml2 input and output callbacks over a byte stream.
int readFromRUVStream(void* pStream, char* pBuffer, int nSize);
int writeToRUVStream(void* pStream, char const* pBuffer, int nSize);

// Initialises the libxml2 binding once per process.
class CLibraryHandle : public RUV::CLibraryHandle {
public:
    CLibraryHandle() noexcept : RUV::CLibraryHandle(&Initialize, &Destroy) {}
    ~CLibraryHandle() override;

    static bool Initialize();
    static void Destroy();
};

// Receives libxml2's structured errors during one parse and reports them to its target.
class CLibXML2ErrorHandler : public RUV::CObject {
public:
    explicit CLibXML2ErrorHandler(RUV::IErrorContext* pTarget) noexcept : m_pTarget(pTarget) {}
    ~CLibXML2ErrorHandler() override;

    // The libxml2 callback; pHandler is the handler.
    static void ReportError(void* pHandler, _xmlError* pError);
    void ReportError(_xmlError* pError);

protected:
    bool OnIsValid() const override;

private:
    RUV::IErrorContext* m_pTarget;
};

class CNamespaceDecl : public RUV::CObject {
public:
    // Binds the object to the namespace record and interns nothing: the URI is the given
    // one (may be null). The record holds one reference on the object.
    CNamespaceDecl(_xmlNs* pHandle, CUri* pUri);
    // The URI is the record's href, interned by the document.
    CNamespaceDecl(_xmlNs* pHandle, _xmlDoc* pDocument);
    ~CNamespaceDecl() override;
    CNamespaceDecl(CNamespaceDecl const&) = delete;
    CNamespaceDecl& operator=(CNamespaceDecl const&) = delete;

    // The object of a namespace record, made on first request; null when either is null.
    static CNamespaceDecl* NsDeclFromHandle(_xmlNs* pHandle, _xmlDoc* pDocument);

    _xmlNs* GetHandle() const noexcept { return m_pHandle; }
    // The interned URI (borrowed), also after libxml2 has freed the record.
    CUri* _GetNamespace() const noexcept { return m_pNamespace; }
    // The record's href and prefix in the buffer form; 0 once the record is gone, and
    // the prefix 0 for a default namespace.
    unsigned long _GetURI(unsigned short* pBuffer, unsigned long nSize) const;
    unsigned long _GetPrefix(unsigned short* pBuffer, unsigned long nSize) const;

protected:
    // A declaration object stays usable after its record is gone (its URI remains).
    bool OnIsValid() const override;

private:
    friend void deregisterNode(_xmlNode* pNode);
    friend class CNamespaceNormalizer;

    void Bind(_xmlNs* pHandle);
    // Unbinds and drops the reference the record held.
    void Unbind();
    // Drops the record's reference without unbinding (the record stays in its document).
    void ReleaseRecordReference();

    _xmlNs* m_pHandle = nullptr;
    CUri* m_pNamespace = nullptr;
    bool m_bRecordReference = false;
};

class CDocument : public CNode {
public:
    // An empty document (pool: null for a new one).
    CDocument(CUriPool* pPool, RUV::IErrorContext* pContext);
    // Parses the stream; after a failed parse the document has no tree. The base URI
    // (may be null) names the document; bKeepBlanks false drops blank text nodes.
    // bSharedNames true keeps names and short blank texts once, in a dictionary of the
    // document, instead of a copy per node: for a document read and dropped whose nodes
    // never move to another document (which would keep pointers into the dictionary).
    CDocument(RUV::IBasicStream<unsigned char>* pStream, CUri* pBaseUri, bool bKeepBlanks, CUriPool* pPool,
              RUV::IErrorContext* pContext, bool bSharedNames = false);
    // A wrapper for an existing libxml2 document that has none.
    explicit CDocument(_xmlDoc* pHandle);
    ~CDocument() override;

    // Library initialisation and pool assignment (null: a new pool).
    bool Initialize(CUriPool* pPool);
    static CDocument* DocumentFromHandle(_xmlNode* pHandle);

    int Accept(IVisitor& visitor) override;
    RUV::IErrorContext* GetParentContext() override;

    _xmlDoc* GetDocHandle() const noexcept { return reinterpret_cast<_xmlDoc*>(m_pHandle); }

    CElement* _GetDocumentElement() const;
    // New nodes without parent (owned by their wrappers until linked); null when libxml2
    // makes none.
    CElement* CreateElement(unsigned short const* szName);
    CElement* CreateElement(CNamespaceDecl const* pDecl, unsigned short const* szName);
    // A new element declaring the namespace with the prefix and placed in it.
    CElement* CreateElementDeclareNS(CUri* pUri, unsigned short const* szPrefix, unsigned short const* szLocalName);
    CText* CreateTextNode(unsigned short const* szText);
    CCData* CreateCDataNode(unsigned short const* szText);
    CCData* CreateCDataNodeUTF8(char const* szText);
    CComment* CreateComment(unsigned short const* szText);
    CProcessingInstruction* CreateProcessingInstruction(unsigned short const* szTarget, unsigned short const* szData);
    CDocumentFragment* CreateDocumentFragment();

    CUri* UriFromString(unsigned short const* szText) const;
    CUriPool* GetUriPool() const noexcept { return m_pPool; }

    // The scratch buffer shared by the text getters of all nodes of this document.
    unsigned short* GetBuffer() const noexcept { return m_buffer.data(); }
    bool SetBufferSize(unsigned long nSize) const;
    bool ReadContentToBuffer(CNode const* pNode) const;

    // The encoding named by the XML declaration.
    unsigned long _GetEncoding(unsigned short* pBuffer, unsigned long nSize) const;
    unsigned short const* _GetEncoding() const;
    bool _HasEncoding(unsigned short const* szName) const;

    static CLibraryHandle s_libraryHandle;

protected:
    // Puts "/" and the root element's name in front of "XPath" and removes "ChildPtr".
    void OnAddContextInfo(RUV::CContextError* pError) override;

private:
    void Parse(RUV::IBasicStream<unsigned char>* pStream, CUri* pBaseUri, bool bKeepBlanks, bool bSharedNames);

    CUriPool* m_pPool = nullptr;
    mutable RUV::CBuffer<unsigned short, false, 4> m_buffer;
    RUV::IErrorContext* m_pParentContext = nullptr;
};

} // namespace XML
