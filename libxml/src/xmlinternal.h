// Helpers shared by the sources of the XML document model; not part of its interface.
#pragma once

#include <libxml/xmldocument.h>

#include <libxml/globals.h>
#include <libxml/xmlmemory.h>
#include <libxml/tree.h>

#include <cstdlib>

namespace XML {
namespace Internal {

// A UTF-16 literal (u"...") as the library's unit type.
inline unsigned short const* W(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// The UTF-8 form of a UTF-16 argument for one libxml2 call; null for null text or text
// that is not UTF-16. Names and namespace URIs, the usual arguments, fit the inline
// buffer: only longer texts go to the heap.
class CUtf8 {
public:
    explicit CUtf8(unsigned short const* szText) : m_p(ToUtf8(szText, m_local, sizeof(m_local))) {}
    ~CUtf8()
    {
        if (m_p != m_local)
            std::free(m_p);
    }
    CUtf8(CUtf8 const&) = delete;
    CUtf8& operator=(CUtf8 const&) = delete;

    xmlChar const* get() const noexcept { return reinterpret_cast<xmlChar const*>(m_p); }
    char const* c_str() const noexcept { return m_p; }

    // The text in the buffer of nSize bytes when it fits, else in a new heap block (freed
    // with free); null for null or invalid text.
    static char* ToUtf8(unsigned short const* szText, char* pBuffer, size_t nSize);

private:
    char m_local[192];
    char* m_p;
};

// Frees what libxml2 allocated, through the free function it is set up with. Called
// rather than libxml2's xmlFree, which is a variable: the shared library binds libxml2 on
// first use and can only bind functions.
inline void FreeXml(void* p)
{
    if (!p)
        return;
    xmlFreeFunc pfnFree = nullptr;
    xmlMemGet(&pfnFree, nullptr, nullptr, nullptr);
    pfnFree(p);
}

// Owns a text that libxml2 allocated.
class CXmlText {
public:
    explicit CXmlText(xmlChar* p) noexcept : m_p(p) {}
    ~CXmlText() { FreeXml(m_p); }
    CXmlText(CXmlText const&) = delete;
    CXmlText& operator=(CXmlText const&) = delete;

    xmlChar const* get() const noexcept { return m_p; }
    char const* c_str() const noexcept { return reinterpret_cast<char const*>(m_p); }

private:
    xmlChar* m_p;
};

// The UTF-8 text of a valid URI for libxml2, else none.
class CUriUtf8 : public CUtf8 {
public:
    explicit CUriUtf8(CUri const* pUri);
};

// The buffer form over a UTF-8 text: with a null buffer the units needed, else the units
// written (terminator included); 0 for null text, a buffer too small or bad UTF-8.
unsigned long Utf8ToBuffer(char const* szText, unsigned short* pBuffer, unsigned long nSize);
inline unsigned long Utf8ToBuffer(xmlChar const* szText, unsigned short* pBuffer, unsigned long nSize)
{
    return Utf8ToBuffer(reinterpret_cast<char const*>(szText), pBuffer, nSize);
}

// Has-test over a UTF-8 text: both absent, or equal.
bool SameText(char const* szNode, unsigned short const* szGiven);
inline bool SameText(xmlChar const* szNode, unsigned short const* szGiven)
{
    return SameText(reinterpret_cast<char const*>(szNode), szGiven);
}

inline bool IsElementLike(xmlNode const* p)
{
    return p->type == XML_ELEMENT_NODE || p->type == XML_XINCLUDE_START || p->type == XML_XINCLUDE_END;
}

// Calls f for the node, its attributes with their value nodes and all descendants, in
// document order, without recursion. Entity references and DTDs are not entered: their
// children belong to the declarations.
template <class F>
void ForEachNode(xmlNode* pRoot, F&& f)
{
    xmlNode* cur = pRoot;
    while (cur) {
        f(cur);
        if (IsElementLike(cur)) {
            for (xmlAttr* a = cur->properties; a; a = a->next) {
                f(reinterpret_cast<xmlNode*>(a));
                for (xmlNode* c = a->children; c; c = c->next)
                    f(c);
            }
        }
        bool const bEnter = cur->children &&
                            (IsElementLike(cur) || cur->type == XML_DOCUMENT_NODE ||
                             cur->type == XML_DOCUMENT_FRAG_NODE || (cur == pRoot && cur->type == XML_ATTRIBUTE_NODE));
        if (bEnter) {
            cur = cur->children;
            continue;
        }
        while (cur != pRoot && !cur->next)
            cur = cur->parent;
        if (cur == pRoot)
            break;
        cur = cur->next;
    }
}

// Makes every namespace reference of the subtree point to a declaration that lives at
// least as long as the subtree in its current place: one declared in the subtree, on an
// ancestor, or (with bKeepDocumentNamespaces) among the document's global declarations.
// Others are bound to an equal declaration in scope, declared anew on the subtree's root,
// or stored among the document's global declarations. Run while the references are still
// alive, after every change of a node's place.
void SecureNamespaces(xmlNode* pRoot, bool bKeepDocumentNamespaces);
// Appends a namespace record to the document's global declarations (after the xml one).
void AppendToDocumentNamespaces(xmlDoc* pDoc, xmlNs* pNs);
// Entity references moved into another document refer to that document's declarations.
void RebindEntityReferences(xmlNode* pRoot);

// Sends libxml2's diagnostics on the calling thread to an error context for the scope,
// then puts back the receiver that was installed before.
class CDiagnosticsScope {
public:
    explicit CDiagnosticsScope(RUV::IErrorContext* pTarget)
        : m_pHandler(new CLibXML2ErrorHandler(pTarget)), m_pfnPrevious(xmlStructuredError),
          m_pPreviousContext(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(m_pHandler.get(), &CLibXML2ErrorHandler::ReportError);
    }
    ~CDiagnosticsScope() { xmlSetStructuredErrorFunc(m_pPreviousContext, m_pfnPrevious); }
    CDiagnosticsScope(CDiagnosticsScope const&) = delete;
    CDiagnosticsScope& operator=(CDiagnosticsScope const&) = delete;

    CLibXML2ErrorHandler* GetHandler() const noexcept { return m_pHandler.get(); }

private:
    RUV::CObjectPtr<CLibXML2ErrorHandler> m_pHandler;
    xmlStructuredErrorFunc m_pfnPrevious;
    void* m_pPreviousContext;
};

// Makes sure libxml2 announces freed nodes on the calling thread.
void EnsureThreadCallback();

// Set when memory ran out inside a callback that libxml2 called: C++ exceptions must not
// cross libxml2's frames, so they are caught there and thrown again afterwards.
void NoteCallbackFailure() noexcept;
bool TakeCallbackFailure() noexcept;

} // namespace Internal
} // namespace XML
