// The XML document, its parser binding, namespace declarations and the callbacks that
// keep wrappers and libxml2 nodes in step.
#include "xmlinternal.h"

#include <libxml/xmlvisitor.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <libxml/entities.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlversion.h>

#include <cstring>
#include <unordered_map>

namespace XML {

using namespace Internal;

namespace {

// The bytes that entity references may add to the document's text: libxml2 keeps
// references unexpanded, and reading text expands them, so a small document could
// otherwise stand for gigabytes of text. The same bound as libxml2's own for one text.
constexpr unsigned long long kMaxEntityExpansion = 10000000;
// Entities nest at most this deep (libxml2 itself stops at 40).
constexpr int kMaxEntityDepth = 64;

// ReportError maps libxml2's levels to these codes: fatal gives kXmlError, a recoverable error
// gives kXmlWarning, and what is left, warnings included, gives kXmlMessage.
constexpr TPDFErrorCode kXmlError = 0x8A080000u;
constexpr TPDFErrorCode kXmlWarning = 0x0A088000u;
constexpr TPDFErrorCode kXmlMessage = 0x0A080000u;

// Kept per thread because libxml2 calls back on the thread that called it: a failure during one
// thread's parse must not make another thread throw.
thread_local bool t_bCallbackFailure = false;

// The expanded text size of entities, each measured once.
class CEntitySizes {
public:
    // Keeps a plain pointer and caches by entity address, so the document must outlive this object
    // and its declarations must not change meanwhile.
    explicit CEntitySizes(xmlDoc* pDoc) noexcept : m_pDoc(pDoc) {}

    // The bytes of text that an entity reference stands for, or more than the limit.
    unsigned long long OfReference(xmlNode const* pReference, int nDepth)
    {
        // The declaration is looked up by name in the document. A name without declaration stands
        // for no text and counts 0.
        xmlEntity* pEntity = xmlGetDocEntity(m_pDoc, pReference->name);
        if (!pEntity)
            return 0;
        // This lookup also ends reference loops: an entity met again while it is being measured
        // answers with its placeholder, which is over the limit. It also keeps nested entities
        // cheap: if a holds 10 bytes, b ten references to a and c ten to b, then c comes to 1000
        // bytes with each entity walked once.
        auto const it = m_sizes.find(pEntity);
        if (it != m_sizes.end())
            return it->second;
        // References in the document start at depth 0 and each nesting adds one, so depth 64 is
        // still measured and 65 reads as too large. Nothing is cached on this path.
        if (nDepth > kMaxEntityDepth)
            return kMaxEntityExpansion + 1;
        // A reference loop reads as too large while the entity is being measured.
        m_sizes[pEntity] = kMaxEntityExpansion + 1;
        unsigned long long nSize = 0;
        for (xmlNode* c = pEntity->children; c && nSize <= kMaxEntityExpansion; c = c->next)
            nSize += OfTree(c, nDepth + 1);
        // The entry is found again by key, since the nested measurements may have inserted others
        // and a rehash invalidates the iterator from above.
        m_sizes[pEntity] = nSize;
        return nSize;
    }

    // The bytes of text below a node (of an entity's content), references expanded.
    unsigned long long OfTree(xmlNode* pRoot, int nDepth)
    {
        unsigned long long nSize = 0;
        // ForEachNode cannot be stopped, so the first test turns the rest of the walk into a no-op
        // once the limit is passed. It does not enter entity references, which is why their size
        // comes from OfReference.
        ForEachNode(pRoot, [&](xmlNode* p) {
            if (nSize > kMaxEntityExpansion)
                return;
            // The type tests keep strlen away from attributes: an attribute is an xmlAttr seen as
            // an xmlNode, and what lies at the place of content there is no text. Its value is
            // still counted, because the walk visits the value nodes.
            if (p->type == XML_ENTITY_REF_NODE)
                nSize += OfReference(p, nDepth);
            else if (p->content && p->type != XML_ELEMENT_NODE && p->type != XML_ATTRIBUTE_NODE)
                nSize += std::strlen(reinterpret_cast<char const*>(p->content));
        });
        return nSize;
    }

private:
    xmlDoc* m_pDoc;
    // Holds finished sizes and, for entities still being measured, the placeholder of limit + 1.
    std::unordered_map<xmlEntity const*, unsigned long long> m_sizes;
};

// The first entity reference of the document at which the expansions add up to more
// than the limit, or null.
xmlNode* FindExcessiveExpansion(xmlDoc* pDoc)
{
    // Entities are declared in a DTD, so a document with neither subset skips the walk.
    if (!pDoc->intSubset && !pDoc->extSubset)
        return nullptr;
    CEntitySizes sizes(pDoc);
    unsigned long long nTotal = 0;
    xmlNode* pFound = nullptr;
    // Cached sizes are added again for every reference, since each one expands when text is read.
    // With an entity of 1000000 bytes, ten references give 10000000, which is still allowed; the
    // eleventh gives 11000000 and is the node returned.
    ForEachNode(reinterpret_cast<xmlNode*>(pDoc), [&](xmlNode* p) {
        if (pFound || p->type != XML_ENTITY_REF_NODE)
            return;
        nTotal += sizes.OfReference(p, 0);
        if (nTotal > kMaxEntityExpansion)
            pFound = p;
    });
    return pFound;
}

} // namespace

namespace Internal {

// libxml2 keeps the callback per thread. On a thread without it, freed nodes would leave their
// wrappers with dangling handles, so this runs before work that may free nodes, as in the CNode
// destructor and ProcessIncludes.
void EnsureThreadCallback()
{
    if (!CDocument::s_libraryHandle.IsInitialized())
        return;
    // Null only when libxml2 could not be loaded and the call was made while an error
    // unwinds (the lazy binding then answers every call with 0).
    xmlDeregisterNodeFunc const* const pCurrent = __xmlDeregisterNodeDefaultValue();
    if (pCurrent && *pCurrent != &deregisterNode)
        xmlDeregisterNodeDefault(&deregisterNode);
}

void NoteCallbackFailure() noexcept
{
    t_bCallbackFailure = true;
}

// Reading clears the flag, so one failure is thrown once. Parse also calls it up front to discard
// what an earlier call on the thread left behind.
bool TakeCallbackFailure() noexcept
{
    bool const b = t_bCallbackFailure;
    t_bCallbackFailure = false;
    return b;
}

} // namespace Internal

// ---------------------------------------------------------------------------
// Free functions

char* UTF16_to_UTF8_alloc(unsigned short const* szText, char* pBlock)
{
    // Takes over pBlock in every case: it is either resized into the result or freed, so the
    // caller must not use the old pointer afterwards, not even after a null result.
    if (!szText) {
        std::free(pBlock);
        return nullptr;
    }
    // The first pass measures and the second converts. Even an empty text needs its terminator, so
    // 0 can only mean failure.
    size_t const n = UTF16_to_UTF8(szText, static_cast<size_t>(-1), nullptr, 0);
    // With n of 0, realloc is not called at all; when realloc fails, it leaves the old block
    // alive. Both cases end in the free below.
    char* p = n ? static_cast<char*>(std::realloc(pBlock, n)) : nullptr;
    if (!p) {
        std::free(pBlock);
        return nullptr;
    }
    if (UTF16_to_UTF8(szText, static_cast<size_t>(-1), p, n) == 0) {
        std::free(p);
        return nullptr;
    }
    return p;
}

// The counterpart of UTF16_to_UTF8_alloc, with the same rule that pBlock is consumed whatever the
// outcome.
unsigned short* UTF8_to_UTF16_alloc(char const* szText, unsigned short* pBlock)
{
    if (!szText) {
        std::free(pBlock);
        return nullptr;
    }
    size_t const n = UTF8_to_UTF16(szText, static_cast<size_t>(-1), nullptr, 0);
    // The block takes n * 2 bytes. Without the second test a huge n would wrap to a small size and
    // the conversion would write past the block.
    if (n == 0 || n > static_cast<size_t>(-1) / sizeof(unsigned short)) {
        std::free(pBlock);
        return nullptr;
    }
    auto* p = static_cast<unsigned short*>(std::realloc(pBlock, n * sizeof(unsigned short)));
    if (!p) {
        std::free(pBlock);
        return nullptr;
    }
    if (UTF8_to_UTF16(szText, static_cast<size_t>(-1), p, n) == 0) {
        std::free(p);
        return nullptr;
    }
    return p;
}

// The result points into the argument and lives as long as it does. The split is at the first
// colon: "a:b" gives "b", "a:b:c" gives "b:c", and a name without colon comes back whole.
char const* getLocalName(char const* szQName)
{
    if (!szQName)
        return nullptr;
    char const* pColon = std::strchr(szQName, ':');
    return pColon ? pColon + 1 : szQName;
}

int readFromRUVStream(void* pStream, char* pBuffer, int nSize)
{
    // libxml2 takes 0 as the end of input, so a missing stream reads as an empty one.
    if (!RUV::IsObjectAddress(pStream) || nSize <= 0)
        return 0;
    try {
        auto* pBytes = static_cast<RUV::IBasicStream<unsigned char>*>(pStream);
        return static_cast<int>(pBytes->Read(reinterpret_cast<unsigned char*>(pBuffer), static_cast<uint64_t>(nSize)));
    } catch (...) {
        // The exception ends here; -1 makes libxml2 stop reading, and Parse throws once libxml2
        // has returned.
        NoteCallbackFailure();
        return -1;
    }
}

int writeToRUVStream(void* pStream, char const* pBuffer, int nSize)
{
    if (!RUV::IsObjectAddress(pStream) || nSize <= 0)
        return 0;
    try {
        auto* pBytes = static_cast<RUV::IBasicStream<unsigned char>*>(pStream);
        return static_cast<int>(
            pBytes->Write(reinterpret_cast<unsigned char const*>(pBuffer), static_cast<uint64_t>(nSize)));
    } catch (...) {
        // Serialize looks at this note after the output buffer is closed and throws then.
        NoteCallbackFailure();
        return -1;
    }
}

// libxml2 calls this for a node it is about to free. Both the namespace wrappers of the records
// that go with the node and the node's own wrapper are cut loose, so objects still held elsewhere
// turn invalid instead of pointing at freed memory.
void deregisterNode(_xmlNode* pNode)
{
    if (!pNode)
        return;
    // The kind decides where records hang: nsDef exists on element-like nodes, while a document
    // keeps its global ones in oldNs. Other kinds have no list to visit.
    xmlNs* pList = nullptr;
    if (IsElementLike(pNode))
        pList = pNode->nsDef;
    else if (pNode->type == XML_DOCUMENT_NODE)
        pList = reinterpret_cast<xmlDoc*>(pNode)->oldNs;
    // Unbind may destroy the wrapper but leaves the record alone, so reading ns->next afterwards
    // is fine.
    for (xmlNs* ns = pList; ns; ns = ns->next) {
        if (auto* pDecl = static_cast<CNamespaceDecl*>(ns->_private)) {
            if (pDecl->m_pHandle == ns)
                pDecl->Unbind();
        }
    }
    if (auto* pWrapper = static_cast<CNode*>(pNode->_private)) {
        if (pWrapper->m_pHandle == pNode) {
            // Both links are cut before the reference is given back. That call may destroy the
            // wrapper, and a destructor that still saw a parentless handle would free the node a
            // second time.
            pWrapper->m_pHandle = nullptr;
            pNode->_private = nullptr;
            pWrapper->GiveBackTreeReference();
        }
    }
}

// ---------------------------------------------------------------------------
// Library initialisation and the error receiver

CLibraryHandle CDocument::s_libraryHandle;

CLibraryHandle::~CLibraryHandle() = default;

bool CLibraryHandle::Initialize()
{
    xmlCheckVersion(LIBXML_VERSION);
    // A libxml2 that could not be loaded, met while an error unwinds, answers 0 to every
    // call instead of failing it: it is not initialised then.
    if (!__xmlDeregisterNodeDefaultValue())
        return false;
    // The first call serves the current thread, the second sets the default for threads whose
    // libxml2 state is created later. Threads that already have their state are covered by
    // EnsureThreadCallback.
    xmlDeregisterNodeDefault(&deregisterNode);
    xmlThrDefDeregisterNodeDefault(&deregisterNode);
    RUV_LOG_INFO("Module initialized.");
    return true;
}

// Nothing is undone: the callbacks stay registered, so nodes freed later still reach
// deregisterNode.
void CLibraryHandle::Destroy() {}

CLibXML2ErrorHandler::~CLibXML2ErrorHandler() = default;

bool CLibXML2ErrorHandler::OnIsValid() const
{
    return true;
}

// The entry that libxml2 calls; pHandler is the context pointer that CDiagnosticsScope registered
// together with it.
void CLibXML2ErrorHandler::ReportError(void* pHandler, _xmlError* pError)
{
    if (!RUV::IsObjectAddress(pHandler))
        return;
    try {
        static_cast<CLibXML2ErrorHandler*>(pHandler)->ReportError(pError);
    } catch (...) {
        // Exceptions must not unwind through libxml2.
        NoteCallbackFailure();
    }
}

void CLibXML2ErrorHandler::ReportError(_xmlError* pError)
{
    if (!RUV::IsObjectAddress(m_pTarget) || !pError)
        return;
    TPDFErrorCode const code =
        pError->level == XML_ERR_FATAL ? kXmlError : pError->level == XML_ERR_ERROR ? kXmlWarning : kXmlMessage;
    RUV::CBasicString<char> message(pError->message ? pError->message : "");
    // libxml2 ends its messages with a newline. One is removed: "bad\n" has 4 characters and keeps
    // the first 3.
    if (!message.empty() && message[message.size() - 1] == '\n')
        message.Trim(0, message.size() - 1);

    auto* pReport = new RUV::CError(code);
    // libxml2 writes its messages in UTF-8.
    if (unsigned short* szMessage = UTF8_to_UTF16_alloc(message.data())) {
        pReport->GetProperties().Add("message", static_cast<unsigned short const*>(szMessage));
        std::free(szMessage);
    } else {
        // When the conversion fails, the bytes are passed on unconverted so that the message is
        // not lost.
        pReport->GetProperties().Add("message", message.data());
    }
    pReport->GetProperties().Add("line", pError->line);
    // libxml2 keeps the column of a parser error in int2. The error that Parse builds itself
    // leaves it 0.
    pReport->GetProperties().Add("column", pError->int2);
    RUV::IErrorContext::ReportError(m_pTarget, pReport);
}

// ---------------------------------------------------------------------------
// Namespace declarations

CNamespaceDecl::CNamespaceDecl(_xmlNs* pHandle, CUri* pUri)
{
    // This object holds its own reference to the URI, given back in the destructor. Without a
    // valid URI the declaration has no namespace object.
    if (RUV::IsObjectAddress(pUri)) {
        pUri->AddRef();
        m_pNamespace = pUri;
    }
    Bind(pHandle);
}

CNamespaceDecl::CNamespaceDecl(_xmlNs* pHandle, _xmlDoc* pDocument)
{
    if (pHandle && pHandle->href) {
        if (CDocument* pDoc = CDocument::DocumentFromHandle(reinterpret_cast<xmlNode*>(pDocument))) {
            unsigned short* szHref = UTF8_to_UTF16_alloc(reinterpret_cast<char const*>(pHandle->href));
            if (szHref) {
                // CNSNode::_HasNamespace compares CUri pointers, not texts, so the URI has to come
                // from the document's pool to match those that callers get there.
                m_pNamespace = pDoc->UriFromString(szHref);
                std::free(szHref);
                if (m_pNamespace)
                    m_pNamespace->AddRef();
            }
        }
    }
    Bind(pHandle);
}

CNamespaceDecl::~CNamespaceDecl()
{
    // The record stays in its list (element or document), which frees it; only the link
    // back to this object goes.
    if (m_pHandle && m_pHandle->_private == this)
        m_pHandle->_private = nullptr;
    m_pHandle = nullptr;
    if (m_pNamespace)
        m_pNamespace->Release();
}

bool CNamespaceDecl::OnIsValid() const
{
    return true;
}

// Links record and object in both directions. The added reference belongs to the record, so a
// wrapper made with new stays alive while its record does, without any other holder.
void CNamespaceDecl::Bind(_xmlNs* pHandle)
{
    if (!pHandle)
        return;
    m_pHandle = pHandle;
    pHandle->_private = this;
    m_bRecordReference = true;
    AddRef();
}

// Called when the record is about to be freed. The reference goes last, because the object may be
// destroyed by it and no member may be touched afterwards.
void CNamespaceDecl::Unbind()
{
    if (m_pHandle) {
        if (m_pHandle->_private == this)
            m_pHandle->_private = nullptr;
        m_pHandle = nullptr;
    }
    ReleaseRecordReference();
}

void CNamespaceDecl::ReleaseRecordReference()
{
    if (m_bRecordReference) {
        // Cleared before Release: afterwards the object may no longer exist, and the flag stops a
        // second call from releasing again.
        m_bRecordReference = false;
        Release();
    }
}

// A record has one wrapper, found through _private, so repeated calls give the same object. A null
// document gives null even for a record that already has one.
CNamespaceDecl* CNamespaceDecl::NsDeclFromHandle(_xmlNs* pHandle, _xmlDoc* pDocument)
{
    if (!pHandle || !pDocument)
        return nullptr;
    if (pHandle->_private)
        return static_cast<CNamespaceDecl*>(pHandle->_private);
    return new CNamespaceDecl(pHandle, pDocument);
}

unsigned long CNamespaceDecl::_GetURI(unsigned short* pBuffer, unsigned long nSize) const
{
    return m_pHandle ? Utf8ToBuffer(m_pHandle->href, pBuffer, nSize) : 0;
}

unsigned long CNamespaceDecl::_GetPrefix(unsigned short* pBuffer, unsigned long nSize) const
{
    // The default namespace has no prefix and gives 0, as does an object whose record is gone.
    return m_pHandle ? Utf8ToBuffer(m_pHandle->prefix, pBuffer, nSize) : 0;
}

// ---------------------------------------------------------------------------
// Documents

CDocument::CDocument(CUriPool* pPool, RUV::IErrorContext* pContext) : m_pParentContext(pContext)
{
    // Initialize comes first so that the callback is in place before a libxml2 tree exists. If
    // xmlNewDoc fails, the object stays without handle and is invalid.
    Initialize(pPool);
    if (xmlDoc* pDoc = xmlNewDoc(nullptr))
        SetHandle(reinterpret_cast<xmlNode*>(pDoc));
}

CDocument::CDocument(RUV::IBasicStream<unsigned char>* pStream, CUri* pBaseUri, bool bKeepBlanks, CUriPool* pPool,
                     RUV::IErrorContext* pContext, bool bSharedNames)
    : m_pParentContext(pContext)
{
    Initialize(pPool);
    Parse(pStream, pBaseUri, bKeepBlanks, bSharedNames);
}

// NodeFromHandle comes here for a document node without wrapper. No pool is passed, so the
// document gets a new one of its own.
CDocument::CDocument(_xmlDoc* pHandle)
{
    RUV_LOG_ERROR("This code should never be reached!");
    Initialize(nullptr);
    SetHandle(reinterpret_cast<xmlNode*>(pHandle));
}

CDocument::~CDocument()
{
    // This body runs before the CNode destructor, which frees the libxml2 tree. While the nodes
    // go, the pool is already null, a case that UriFromString allows for.
    m_buffer.Free();
    if (m_pPool) {
        m_pPool->Release();
        m_pPool = nullptr;
    }
}

bool CDocument::Initialize(CUriPool* pPool)
{
    if (!s_libraryHandle.IsInitialized())
        RUV::CLibrary::GetInstance()->Initialize(s_libraryHandle);
    bool const bResult = s_libraryHandle.IsInitialized();
    EnsureThreadCallback();
    CUriPool* pNew = RUV::IsObjectAddress(pPool) ? pPool : new CUriPool;
    // The new pool is referenced before the old one is released, so being given the current pool
    // again cannot destroy it.
    pNew->AddRef();
    if (m_pPool)
        m_pPool->Release();
    m_pPool = pNew;
    return bResult;
}

void CDocument::Parse(RUV::IBasicStream<unsigned char>* pStream, CUri* pBaseUri, bool bKeepBlanks,
                      bool bSharedNames)
{
    // Kept in a local because libxml2 is handed the bare pointer below; an invalid URI gives null,
    // meaning no base.
    CUtf8 baseUri(RUV::IsValidObject(pBaseUri) ? pBaseUri->_GetString() : nullptr);
    TakeCallbackFailure();
    {
        CDiagnosticsScope diagnostics(this);
        // Without a parser context pDoc stays null, SetHandle ignores it, and the document ends up
        // invalid like after a failed parse.
        xmlParserCtxt* pContext = xmlNewParserCtxt();
        xmlDoc* pDoc = nullptr;
        if (pContext) {
            // No entity substitution, no DTD loading and no network: nothing outside the
            // stream is ever read. Unless asked, names are not shared through a
            // dictionary, so nodes can move between documents. libxml2's size and depth
            // limits stay in force.
            int nOptions = XML_PARSE_NONET;
            if (!bSharedNames)
                nOptions |= XML_PARSE_NODICT;
            if (!bKeepBlanks)
                nOptions |= XML_PARSE_NOBLANKS;
            // The null close callback leaves the stream to the caller, and the null encoding lets
            // libxml2 detect it from the content.
            pDoc = xmlCtxtReadIO(pContext, &readFromRUVStream, nullptr, pStream, baseUri.c_str(), nullptr,
                                 nOptions);
        }
        if (pDoc) {
            // Checked before SetHandle, while no wrapper is bound to the tree, so an excessive
            // document can simply be freed. The error takes the same route as libxml2's own.
            if (xmlNode* pAt = FindExcessiveExpansion(pDoc)) {
                xmlError error;
                // Zeroed so that the fields not set below, such as int2 for the column, have
                // defined values when ReportError reads them.
                std::memset(&error, 0, sizeof(error));
                error.level = XML_ERR_FATAL;
                error.line = pAt->line;
                char szMessage[] = "Entity references expand to more text than allowed\n";
                error.message = szMessage;
                CLibXML2ErrorHandler::ReportError(diagnostics.GetHandler(), &error);
                xmlFreeDoc(pDoc);
                pDoc = nullptr;
            }
        }
        SetHandle(reinterpret_cast<xmlNode*>(pDoc));
        if (pContext)
            xmlFreeParserCtxt(pContext);
    }
    // Thrown here, with libxml2's frames gone, the context freed and the earlier error receiver
    // back in place.
    if (TakeCallbackFailure())
        RUV::ThrowMemoryAllocateError();
}

CDocument* CDocument::DocumentFromHandle(_xmlNode* pHandle)
{
    if (!pHandle || pHandle->type != XML_DOCUMENT_NODE)
        return nullptr;
    return static_cast<CDocument*>(NodeFromHandle(pHandle));
}

int CDocument::Accept(IVisitor& visitor)
{
    // Visit is overloaded by class and picks the overload from the static type of *this, so each
    // node class needs its own Accept.
    return visitor.Visit(*this);
}

// Here the upward walk of CNode leaves the tree: the context given at construction takes the place
// of a parent node.
RUV::IErrorContext* CDocument::GetParentContext()
{
    return m_pParentContext;
}

// Ends the path that the elements below built up. With the root "list" as child and "item[2]/@id"
// collected so far, the result is "/list/item[2]/@id". The child pointer is dropped, since it only
// served to build the path.
void CDocument::OnAddContextInfo(RUV::CContextError* pError)
{
    if (!pError)
        return;
    RUV::CErrorProperties& properties = pError->GetProperties();
    auto* pChildPtr = dynamic_cast<RUV::CPtrErrorProperty*>(properties.Get("ChildPtr"));
    if (pChildPtr && pChildPtr->GetValue()) {
        auto* pChild = static_cast<CNode*>(pChildPtr->GetValue());
        RUV::CBasicString<unsigned short> path(W(u"/"));
        if (RUV::IsValidObject(pChild))
            path += pChild->_GetName();
        if (auto* pOld = dynamic_cast<RUV::CStrErrorProperty*>(properties.Get("XPath"))) {
            path += W(u"/");
            path += pOld->GetValue() ? pOld->GetValue() : RUV::CErrorProperty::g_szNull;
            properties.Remove("XPath");
        }
        properties.Add("XPath", static_cast<unsigned short const*>(path.data()));
    }
    properties.Remove("ChildPtr");
}

CElement* CDocument::_GetDocumentElement() const
{
    return m_pHandle ? CElement::ElementFromHandle(xmlDocGetRootElement(GetDocHandle())) : nullptr;
}

CElement* CDocument::CreateElement(unsigned short const* szName)
{
    return CreateElement(nullptr, szName);
}

// The new node has no parent, so its wrapper owns it and keeps the document alive; dropped without
// being linked, the node is freed with it. The declaration may belong to another place, since Link
// checks namespaces later.
CElement* CDocument::CreateElement(CNamespaceDecl const* pDecl, unsigned short const* szName)
{
    if (!m_pHandle)
        return nullptr;
    CUtf8 name(szName);
    if (!name.get())
        return nullptr;
    xmlNs* ns = RUV::IsValidObject(pDecl) ? pDecl->GetHandle() : nullptr;
    return CElement::ElementFromHandle(xmlNewDocNode(GetDocHandle(), ns, name.get(), nullptr));
}

CElement* CDocument::CreateElementDeclareNS(CUri* pUri, unsigned short const* szPrefix,
                                            unsigned short const* szLocalName)
{
    // The element is made first because a declaration needs an element to sit on. If declaring
    // fails, the element is still returned, without namespace.
    CElement* pElement = CreateElement(szLocalName);
    if (!pElement)
        return nullptr;
    if (CNamespaceDecl* pDecl = pElement->_DeclareNamespace(pUri, szPrefix))
        pElement->_SetNamespaceDecl(pDecl);
    return pElement;
}

CText* CDocument::CreateTextNode(unsigned short const* szText)
{
    if (!m_pHandle)
        return nullptr;
    CUtf8 text(szText);
    return CText::TextFromHandle(xmlNewDocText(GetDocHandle(), text.get()));
}

CCData* CDocument::CreateCDataNode(unsigned short const* szText)
{
    CUtf8 text(szText);
    // Null text gives no node here, whereas CreateTextNode makes a text node without content from
    // it.
    return text.get() ? CreateCDataNodeUTF8(text.c_str()) : nullptr;
}

CCData* CDocument::CreateCDataNodeUTF8(char const* szText)
{
    if (!m_pHandle || !szText)
        return nullptr;
    size_t const n = std::strlen(szText);
    // libxml2 takes the length as int, so a longer text is refused instead of being cut.
    if (n > static_cast<size_t>(INT32_MAX))
        return nullptr;
    return CCData::CDataFromHandle(xmlNewCDataBlock(GetDocHandle(), BAD_CAST szText, static_cast<int>(n)));
}

CComment* CDocument::CreateComment(unsigned short const* szText)
{
    if (!m_pHandle)
        return nullptr;
    CUtf8 text(szText);
    return CComment::CommentFromHandle(xmlNewDocComment(GetDocHandle(), text.get()));
}

CProcessingInstruction* CDocument::CreateProcessingInstruction(unsigned short const* szTarget,
                                                               unsigned short const* szData)
{
    if (!m_pHandle)
        return nullptr;
    CUtf8 target(szTarget);
    CUtf8 data(szData);
    // The target is the node's name and must be present; data may be null.
    if (!target.get())
        return nullptr;
    return CProcessingInstruction::ProcessingInstructionFromHandle(
        xmlNewDocPI(GetDocHandle(), target.get(), data.get()));
}

CDocumentFragment* CDocument::CreateDocumentFragment()
{
    if (!m_pHandle)
        return nullptr;
    return CDocumentFragment::DocumentFragmentFromHandle(xmlNewDocFragment(GetDocHandle()));
}

CUri* CDocument::UriFromString(unsigned short const* szText) const
{
    return m_pPool ? m_pPool->UriFromString(szText) : nullptr;
}

// A document has one scratch buffer, shared by the getters that return pointers. A pointer from an
// earlier getter is good only until the next one uses the buffer.
bool CDocument::SetBufferSize(unsigned long nSize) const
{
    m_buffer.resize(nSize);
    return true;
}

bool CDocument::ReadContentToBuffer(CNode const* pNode) const
{
    unsigned long const n = RUV::IsValidObject(pNode) ? pNode->_GetTextContent(nullptr, 0) : 0;
    if (n) {
        SetBufferSize(n);
        if (pNode->_GetTextContent(GetBuffer(), n))
            return true;
    }
    // Without text the buffer gets a lone terminator, so after this call it holds a terminated
    // string in either case.
    SetBufferSize(1);
    GetBuffer()[0] = 0;
    return true;
}

unsigned long CDocument::_GetEncoding(unsigned short* pBuffer, unsigned long nSize) const
{
    return m_pHandle ? Utf8ToBuffer(GetDocHandle()->encoding, pBuffer, nSize) : 0;
}

unsigned short const* CDocument::_GetEncoding() const
{
    unsigned long const n = _GetEncoding(nullptr, 0);
    if (!n)
        return nullptr;
    SetBufferSize(n);
    return _GetEncoding(GetBuffer(), n) ? GetBuffer() : nullptr;
}

// A document without encoding matches a null name. The comparison is exact, so "utf-8" does not
// match "UTF-8".
bool CDocument::_HasEncoding(unsigned short const* szName) const
{
    xmlChar const* szEncoding = m_pHandle ? GetDocHandle()->encoding : nullptr;
    return SameText(szEncoding, szName);
}

} // namespace XML
