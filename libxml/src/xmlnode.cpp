// The XML node wrappers: binding and lifetime, navigation, editing, names and text,
// serialisation and the error-context chain that locates errors by an XPath-like path.
#include "xmlinternal.h"

#include <libxml/xmlvisitor.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <libxml/xinclude.h>

#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

namespace XML {

using namespace Internal;

namespace {

// The owner document's scratch buffer filled by a buffer-form getter; null without text
// or without owner document. Arguments of the getter are converted before the buffer is
// touched, so they may point into it.
template <class F>
unsigned short const* FillScratch(CNode const& node, F&& getter)
{
    // The getter runs twice, first for the units needed and then to fill the buffer. The result
    // stays good until the same document's buffer is used again, so callers that need two texts at
    // once must copy the first.
    CDocument* pDoc = node._GetOwnerDocument();
    if (!pDoc)
        return nullptr;
    unsigned long const n = getter(nullptr, 0);
    if (!n)
        return nullptr;
    pDoc->SetBufferSize(n);
    if (getter(pDoc->GetBuffer(), n) == 0)
        return nullptr;
    return pDoc->GetBuffer();
}

// UTF-8 text into the document's scratch buffer. A unit per byte is always room enough,
// so the text is decoded once instead of counted first.
unsigned short const* FillScratchUtf8(CNode const& node, char const* szText)
{
    CDocument* pDoc = node._GetOwnerDocument();
    if (!pDoc || !szText)
        return nullptr;
    // UTF-8 sequences of one to three bytes become one unit and those of four bytes two, so the
    // count of bytes is an upper bound. "é" has 2 bytes, 3 with the terminator; 3 units are
    // reserved and 2 used.
    size_t const n = std::strlen(szText) + 1;
    pDoc->SetBufferSize(static_cast<unsigned long>(n));
    if (UTF8_to_UTF16(szText, n, pDoc->GetBuffer(), n) == 0)
        return nullptr;
    return pDoc->GetBuffer();
}

// The kinds that may be linked below a parent of the given kind.
bool CanHaveChild(int nParent, xmlNode const* pChild)
{
    int const nChild = pChild->type;
    switch (nChild) {
    case XML_ELEMENT_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
        // Text is missing here on purpose: a document takes elements, comments and processing
        // instructions directly, but no text or entity references.
        return nParent == XML_ELEMENT_NODE || nParent == XML_DOCUMENT_NODE || nParent == XML_DOCUMENT_FRAG_NODE;
    case XML_TEXT_NODE:
    case XML_ENTITY_REF_NODE:
        // An attribute's value is itself a list of text and entity reference nodes, hence the
        // attribute as parent.
        return nParent == XML_ELEMENT_NODE || nParent == XML_DOCUMENT_FRAG_NODE || nParent == XML_ATTRIBUTE_NODE;
    case XML_CDATA_SECTION_NODE:
        return nParent == XML_ELEMENT_NODE || nParent == XML_DOCUMENT_FRAG_NODE;
    case XML_ATTRIBUTE_NODE:
        return nParent == XML_ELEMENT_NODE;
    default:
        // Documents, DTDs and fragments are refused; the contents of a fragment go through
        // MoveFragment instead.
        return false;
    }
}

// A node's text content as xmlNodeGetContent gives it. A text node, or an element or
// attribute with no children or one text child, is read in place; anything else is
// gathered by libxml2 into a copy.
class CNodeContent {
public:
    // The text may be borrowed from the node, so it must be used before the node changes or goes.
    explicit CNodeContent(xmlNode* p)
    {
        switch (p->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            m_p = p->content;
            return;
        case XML_ELEMENT_NODE:
        case XML_DOCUMENT_FRAG_NODE:
        case XML_ATTRIBUTE_NODE:
            if (!p->children) {
                // An empty text rather than null: an element without children has the text "",
                // which Utf8ToBuffer reports as 1 unit, while 0 stands for no text at all.
                m_p = BAD_CAST "";
                return;
            }
            // An element's text node without content adds nothing, the attribute's is its value.
            if (!p->children->next && IsText(p->children) &&
                (p->children->content || p->type == XML_ATTRIBUTE_NODE)) {
                m_p = p->children->content;
                return;
            }
            break;
        default:
            break;
        }
        // Several children, or a single one that is not text, end up here. libxml2 expands entity
        // references in this copy, which is the growth that Parse bounds beforehand.
        m_pOwned = xmlNodeGetContent(p);
        m_p = m_pOwned;
    }
    ~CNodeContent() { FreeXml(m_pOwned); }
    CNodeContent(CNodeContent const&) = delete;
    CNodeContent& operator=(CNodeContent const&) = delete;

    xmlChar const* get() const noexcept { return m_p; }

private:
    static bool IsText(xmlNode const* p) { return p->type == XML_TEXT_NODE || p->type == XML_CDATA_SECTION_NODE; }

    // The text to read: borrowed from the node, a constant, or the same block as m_pOwned.
    xmlChar const* m_p = nullptr;
    // Set only when libxml2 made a copy; this pointer alone is freed.
    xmlChar* m_pOwned = nullptr;
};

// Whether looking up an attribute of the element can find one: libxml2 finds its own
// attributes and defaults declared in the internal subset, nothing else.
bool MayHaveAttributes(xmlNode const* p)
{
    // Lets callers skip a lookup that cannot succeed. A document with an internal subset has to be
    // asked even for an element without attributes, because of declared defaults.
    return p->properties || (p->doc && p->doc->intSubset);
}

// The xml:lang in scope (a copy), as xmlNodeGetLang finds it: the nearest element, from
// the node up, with the attribute. Elements without attributes are passed over without
// a lookup.
xmlChar* LangInScope(xmlNode* p)
{
    // A namespace record is an xmlNs, not an xmlNode, and has no parent field to follow.
    if (p->type == XML_NAMESPACE_DECL)
        return nullptr;
    for (xmlNode* pCur = p; pCur; pCur = pCur->parent) {
        if (pCur->type != XML_ELEMENT_NODE || !MayHaveAttributes(pCur))
            continue;
        // An empty xml:lang is found too and ends the search, so it hides the language of outer
        // elements. The caller frees the copy, here through CXmlText.
        if (xmlChar* pLang = xmlGetNsProp(pCur, BAD_CAST "lang", XML_XML_NAMESPACE))
            return pLang;
    }
    return nullptr;
}

// Guards moves against cycles: a node linked below itself or a descendant would cut the subtree
// off from its document in a ring.
bool IsAncestorOrSelf(xmlNode const* pCandidate, xmlNode const* pNode)
{
    for (xmlNode const* p = pNode; p; p = p->parent)
        if (p == pCandidate)
            return true;
    return false;
}

// The qualified name in UTF-8: in the stack buffer when it fits, else allocated (then
// freed by the holder).
class CQName {
public:
    explicit CQName(xmlNode const* p)
    {
        if (!p->name)
            return;
        // xmlBuildQName answers with the given buffer when prefix, colon, name and terminator fit,
        // else with a new block. "svg" and "rect" need 9 of the 64 bytes.
        if (p->ns && p->ns->prefix)
            m_p = xmlBuildQName(p->name, p->ns->prefix, m_buffer, sizeof(m_buffer));
        else
            m_p = const_cast<xmlChar*>(p->name);
        // Three origins are told apart: the node's own name, the member buffer and a heap block.
        // Only the last may be freed.
        m_bOwned = m_p && m_p != m_buffer && m_p != p->name;
    }
    ~CQName()
    {
        if (m_bOwned)
            FreeXml(m_p);
    }
    // A copy would point into the other object's buffer or free the same block twice.
    CQName(CQName const&) = delete;
    CQName& operator=(CQName const&) = delete;

    char const* c_str() const noexcept { return reinterpret_cast<char const*>(m_p); }

private:
    xmlChar m_buffer[64];
    xmlChar* m_p = nullptr;
    bool m_bOwned = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Internal helpers

namespace Internal {

char* CUtf8::ToUtf8(unsigned short const* szText, char* pBuffer, size_t nSize)
{
    // The result is either pBuffer itself or a heap block, and the CUtf8 destructor tells the two
    // apart by comparing pointers.
    if (!szText)
        return nullptr;
    // ASCII is copied unit by unit; anything else takes the general conversion.
    size_t i = 0;
    // With the 192 bytes of CUtf8, up to 191 ASCII characters and the terminator are done in this
    // loop. If it runs to the end, the text did not fit.
    for (; i < nSize; ++i) {
        unsigned short const c = szText[i];
        if (c >= 0x80)
            break;
        pBuffer[i] = static_cast<char>(c);
        if (c == 0)
            return pBuffer;
    }
    // After a character outside ASCII the conversion starts over from the beginning and overwrites
    // what was copied. Its 0 means too long or invalid; the heap form below settles which,
    // returning null for invalid text. When i reached nSize the attempt is skipped as hopeless.
    if (i < nSize && UTF16_to_UTF8(szText, static_cast<size_t>(-1), pBuffer, nSize) != 0)
        return pBuffer;
    return UTF16_to_UTF8_alloc(szText);
}

CUriUtf8::CUriUtf8(CUri const* pUri) : CUtf8(RUV::IsValidObject(pUri) ? pUri->_GetString() : nullptr) {}

unsigned long Utf8ToBuffer(char const* szText, unsigned short* pBuffer, unsigned long nSize)
{
    if (!szText)
        return 0;
    // The terminator is converted along with the text, so "" needs 1 unit and 0 remains free to
    // mean failure or no text.
    size_t const n = std::strlen(szText) + 1;
    if (!pBuffer)
        return static_cast<unsigned long>(UTF8_to_UTF16(szText, n, nullptr, 0));
    if (nSize == 0)
        return 0;
    return static_cast<unsigned long>(UTF8_to_UTF16(szText, n, pBuffer, nSize));
}

bool SameText(char const* szNode, unsigned short const* szGiven)
{
    // Null and "" are different here: null equals only null.
    if (!szNode || !szGiven)
        return !szNode && !szGiven;
    CUtf8 given(szGiven);
    // A given text that is not valid UTF-16 converts to null and equals nothing.
    return given.c_str() && std::strcmp(given.c_str(), szNode) == 0;
}

void AppendToDocumentNamespaces(xmlDoc* pDoc, xmlNs* pNs)
{
    // The xml namespace heads the list; libxml2 creates it on this lookup.
    xmlNs* pHead = xmlSearchNs(pDoc, reinterpret_cast<xmlNode*>(pDoc), BAD_CAST "xml");
    if (!pHead)
        return;
    // After the lookup above succeeded, oldNs is not null, so the loop can read pLast->next at
    // once.
    xmlNs* pLast = pDoc->oldNs;
    while (pLast->next)
        pLast = pLast->next;
    // The record must not be part of another list: its next link is overwritten. From here on the
    // document owns it.
    pNs->next = nullptr;
    pLast->next = pNs;
}

namespace {

// A global declaration of the document with that href and prefix, made when missing.
xmlNs* StoreDocumentNamespace(xmlDoc* pDoc, xmlChar const* szHref, xmlChar const* szPrefix)
{
    if (!pDoc)
        return nullptr;
    if (szPrefix && xmlStrEqual(szPrefix, BAD_CAST "xml"))
        return xmlSearchNs(pDoc, reinterpret_cast<xmlNode*>(pDoc), BAD_CAST "xml");
    // Making sure of the xml record first means that AppendToDocumentNamespaces will find a head
    // for the new record.
    if (!xmlSearchNs(pDoc, reinterpret_cast<xmlNode*>(pDoc), BAD_CAST "xml"))
        return nullptr;
    // An equal record is reused, so moving nodes about repeatedly does not make the list grow.
    // Both href and prefix must agree.
    for (xmlNs* p = pDoc->oldNs; p; p = p->next)
        if (xmlStrEqual(p->href, szHref) && xmlStrEqual(p->prefix, szPrefix))
            return p;
    // With a null node the record is created unattached, ready to be put into the document's list.
    xmlNs* pNew = xmlNewNs(nullptr, szHref, szPrefix);
    if (pNew)
        AppendToDocumentNamespaces(pDoc, pNew);
    return pNew;
}

// The nearest declaration of the prefix in scope of an element (own ones first).
xmlNs* FindDeclaration(xmlNode* pElement, xmlChar const* szPrefix)
{
    // The first match on the prefix wins even if its URI is another one, since it hides outer
    // declarations. The caller therefore compares the href. A null prefix finds the default
    // namespace.
    for (xmlNode* p = pElement; p; p = p->parent) {
        if (!IsElementLike(p))
            continue;
        for (xmlNs* ns = p->nsDef; ns; ns = ns->next)
            if (xmlStrEqual(ns->prefix, szPrefix))
                return ns;
    }
    return nullptr;
}

} // namespace

void SecureNamespaces(xmlNode* pRoot, bool bKeepDocumentNamespaces)
{
    if (!pRoot)
        return;
    // The document the subtree belongs to now, which after a move may differ from the one its
    // records came from.
    xmlDoc* const pDoc = pRoot->doc;
    // Records known to live long enough: those on the ancestors and those in the subtree. What
    // counts is lifetime, so a declaration in the subtree is accepted for all of the subtree's
    // nodes.
    std::unordered_set<xmlNs const*> allowed;
    auto const allow = [&allowed](xmlNs const* list) {
        for (; list; list = list->next)
            allowed.insert(list);
    };
    for (xmlNode* p = pRoot->parent; p; p = p->parent)
        if (IsElementLike(p))
            allow(p->nsDef);
    ForEachNode(pRoot, [&](xmlNode* p) {
        if (IsElementLike(p))
            allow(p->nsDef);
    });
    auto const isDocumentNamespace = [pDoc](xmlNs const* ns) {
        for (xmlNs const* p = pDoc ? pDoc->oldNs : nullptr; p; p = p->next)
            if (p == ns)
                return true;
        return false;
    };

    // Remembers the replacement of each old record, null results included, so all users of one
    // record end up with the same new one.
    std::vector<std::pair<xmlNs*, xmlNs*>> remapped;
    // An attribute cannot carry declarations, so its search starts at the owner element. For an
    // attribute without owner this is null.
    xmlNode* const pScope = pRoot->type == XML_ATTRIBUTE_NODE ? pRoot->parent : pRoot;
    auto const remap = [&](xmlNs* pOld) -> xmlNs* {
        for (auto const& entry : remapped)
            if (entry.first == pOld)
                return entry.second;
        bool const bDocumentNamespace = bKeepDocumentNamespaces && isDocumentNamespace(pOld);
        xmlNs* pNew = nullptr;
        if (pOld->prefix && xmlStrEqual(pOld->prefix, BAD_CAST "xml")) {
            // Predefined: never declared, always the document's own record.
            if (bDocumentNamespace)
                pNew = pOld;
            else if (pScope)
                pNew = xmlSearchNs(pDoc, pScope, BAD_CAST "xml");
        } else {
            // Global declarations are never written out, so a declaration in scope is
            // preferred even to one of this document.
            if (pScope && IsElementLike(pScope)) {
                // If p means "urn:b" on a near element and "urn:a" further out, a lookup for p
                // with "urn:a" meets the near one first. The hrefs differ, so it is not used and a
                // fresh declaration is tried.
                xmlNs* pFound = FindDeclaration(pScope, pOld->prefix);
                if (pFound && xmlStrEqual(pFound->href, pOld->href))
                    pNew = pFound;
            }
            if (!pNew && IsElementLike(pRoot)) {
                // libxml2 returns null when the root already declares this prefix with another
                // URI; the document's global list then serves as the last resort.
                pNew = xmlNewNs(pRoot, pOld->href, pOld->prefix);
                // Entered as allowed so that nodes already pointing to the new record are not
                // remapped.
                if (pNew)
                    allowed.insert(pNew);
            }
            if (!pNew)
                pNew = bDocumentNamespace ? pOld : StoreDocumentNamespace(pDoc, pOld->href, pOld->prefix);
        }
        remapped.emplace_back(pOld, pNew);
        return pNew;
    };
    // Example: p:x with a child p:y leaves the element that declared p as "urn:a", for a place
    // without p. The record is not in allowed, none is found in scope, so x gets a new
    // declaration, and y takes the same record from remapped.
    ForEachNode(pRoot, [&](xmlNode* p) {
        if ((IsElementLike(p) || p->type == XML_ATTRIBUTE_NODE) && p->ns && !allowed.count(p->ns))
            p->ns = remap(p->ns);
    });
}

// Must run after the nodes carry their new document, because the lookup goes through p->doc. A
// name the new document does not declare leaves null pointers rather than links into the old one.
void RebindEntityReferences(xmlNode* pRoot)
{
    ForEachNode(pRoot, [](xmlNode* p) {
        if (p->type == XML_ENTITY_REF_NODE) {
            // Both the children and the content of a reference point into its entity
            // (the content is not owned by the reference).
            xmlEntity* pEntity = xmlGetDocEntity(p->doc, p->name);
            p->children = reinterpret_cast<xmlNode*>(pEntity);
            p->last = reinterpret_cast<xmlNode*>(pEntity);
            p->content = pEntity ? pEntity->content : nullptr;
        }
    });
}

} // namespace Internal

// ---------------------------------------------------------------------------
// Binding and lifetime

CNode::CNode(_xmlNode* pHandle)
{
    // Null is accepted because documents bind later, once libxml2 has made or parsed the tree.
    if (pHandle)
        SetHandle(pHandle);
}

bool CNode::SetHandle(_xmlNode* pHandle)
{
    // A wrapper is bound once: a second handle is ignored, and so is null.
    if (!pHandle || m_pHandle)
        return true;
    m_pHandle = pHandle;
    // Stored as CNode* because that is how _private is read back; a pointer of the derived type
    // could hold another address.
    pHandle->_private = static_cast<CNode*>(this);
    // The two states of ownership. For a linked node the tree owns the node and holds a reference
    // to the wrapper. For a parentless node the wrapper owns the node and holds a reference to the
    // document. Linking and detaching switch between them, and a node must not be left in both or
    // neither.
    if (pHandle->parent)
        TakeTreeReference();
    else
        TakeDocumentReference();
    return true;
}

CNode::~CNode()
{
    if (xmlNode* p = m_pHandle) {
        // Both links are cut before the node is freed, so deregisterNode, which runs during the
        // free, does not come back to this half-destroyed object.
        m_pHandle = nullptr;
        if (p->_private == static_cast<CNode*>(this))
            p->_private = nullptr;
        // A node with a parent belongs to its tree and is left there; without parent it has no
        // other owner. The callback is checked because this may be a thread that has not used the
        // library before.
        if (!p->parent) {
            EnsureThreadCallback();
            // Attributes and documents are structures of their own and need their own free
            // functions.
            if (p->type == XML_ATTRIBUTE_NODE)
                xmlFreeProp(reinterpret_cast<xmlAttr*>(p));
            else if (p->type == XML_DOCUMENT_NODE)
                xmlFreeDoc(reinterpret_cast<xmlDoc*>(p));
            else
                xmlFreeNode(p);
        }
    }
    // Released last: freeing a node still looks at its document, for instance for shared names.
    if (CDocument* pDoc = m_pDocumentReference) {
        m_pDocumentReference = nullptr;
        pDoc->Release();
    }
}

// Lets a wrapper go while its node stays in the tree, provided the tree's reference is the sole
// one left. NodeFromHandle makes a new wrapper when the node is next asked for. After true, this
// object may be gone.
bool CNode::ReleaseIfUnused()
{
    xmlNode* p = m_pHandle;
    if (!p || !p->parent || !m_bTreeReference || p->_private != static_cast<CNode*>(this) || GetRefCount() != 1)
        return false;
    // With the links cut first, the destructor finds no handle and leaves the node alone.
    p->_private = nullptr;
    m_pHandle = nullptr;
    GiveBackTreeReference();
    return true;
}

void CNode::TakeTreeReference()
{
    // The flag makes taking the reference repeatable, so callers need not know whether it is
    // already held.
    if (!m_bTreeReference) {
        m_bTreeReference = true;
        AddRef();
    }
}

void CNode::GiveBackTreeReference()
{
    if (m_bTreeReference) {
        // Cleared before Release, which may destroy this object.
        m_bTreeReference = false;
        Release();
    }
}

void CNode::TakeDocumentReference()
{
    // A document holds no reference to itself, as it could then never go. The other tests make the
    // call repeatable and harmless without a node.
    if (m_pDocumentReference || !m_pHandle || m_pHandle->type == XML_DOCUMENT_NODE || !m_pHandle->doc)
        return;
    if (void* pPrivate = m_pHandle->doc->_private) {
        // Cast in two steps, since _private holds a CNode*.
        auto* pDoc = static_cast<CDocument*>(static_cast<CNode*>(pPrivate));
        pDoc->AddRef();
        m_pDocumentReference = pDoc;
    }
}

// Hands the document over to the caller's pointer, which takes its reference before this one is
// released. The source document so outlives the whole move, even when this node was its last
// holder.
void CNode::DropDocumentReference(RUV::CObjectPtr<CDocument>& keep)
{
    if (CDocument* pDoc = m_pDocumentReference) {
        m_pDocumentReference = nullptr;
        keep = pDoc;
        pDoc->Release();
    }
}

CNode* CNode::NodeFromHandle(_xmlNode* p)
{
    if (!p)
        return nullptr;
    // One wrapper per node, so pointer equality of wrappers means equality of nodes.
    if (p->_private)
        return static_cast<CNode*>(p->_private);
    switch (p->type) {
    case XML_ELEMENT_NODE:
        return new CElement(p);
    case XML_ATTRIBUTE_NODE:
        return new CAttr(p);
    case XML_TEXT_NODE:
        return new CText(p);
    case XML_CDATA_SECTION_NODE:
        return new CCData(p);
    case XML_PI_NODE:
        return new CProcessingInstruction(p);
    case XML_COMMENT_NODE:
        return new CComment(p);
    case XML_DOCUMENT_NODE:
        return new CDocument(reinterpret_cast<xmlDoc*>(p));
    case XML_DOCUMENT_FRAG_NODE:
        return new CDocumentFragment(p);
    case XML_ENTITY_REF_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE:
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
        // These kinds have no class of their own and share the general wrapper.
        return new CNode(p);
    default:
        // Declarations of the DTD are freed by libxml2 without telling anyone, so they
        // must never get wrappers.
        return nullptr;
    }
}

// Clears links without giving back references, so it suits a fresh copy whose nodes have no
// wrappers yet. On a tree with wrappers it would leave those with one-sided links.
void CNode::UnsetPrivateRecursive(_xmlNode* pNode)
{
    if (pNode)
        ForEachNode(pNode, [](xmlNode* p) { p->_private = nullptr; });
}

bool CNode::OnIsValid() const
{
    // Turns false when libxml2 frees the node, because deregisterNode clears the handle of a
    // wrapper that is still held.
    return m_pHandle != nullptr;
}

int CNode::Accept(IVisitor& visitor)
{
    return visitor.Visit(*this);
}

// ---------------------------------------------------------------------------
// Names and text

unsigned long CNode::_GetName(unsigned short* pBuffer, unsigned long nSize) const
{
    xmlNode const* p = m_pHandle;
    if (!p)
        return 0;
    char const* sz = nullptr;
    // Kinds without a name of their own answer with the fixed names of the DOM. The name in the
    // default case has no prefix; CNSNode adds it in its own version.
    switch (p->type) {
    case XML_TEXT_NODE:
        sz = "#text";
        break;
    case XML_CDATA_SECTION_NODE:
        sz = "#cdata-section";
        break;
    case XML_COMMENT_NODE:
        sz = "#comment";
        break;
    case XML_DOCUMENT_NODE:
        sz = "#document";
        break;
    case XML_DOCUMENT_FRAG_NODE:
        sz = "#document-fragment";
        break;
    default:
        sz = reinterpret_cast<char const*>(p->name);
        break;
    }
    return Utf8ToBuffer(sz, pBuffer, nSize);
}

unsigned long CNode::_GetValue(unsigned short* pBuffer, unsigned long nSize) const
{
    xmlNode* p = m_pHandle;
    if (!p)
        return 0;
    // Elements fall to the default and have no value, as in the DOM; their text is read with
    // _GetTextContent.
    switch (p->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: {
        CNodeContent text(p);
        return Utf8ToBuffer(text.get(), pBuffer, nSize);
    }
    case XML_XINCLUDE_START:
    case XML_XINCLUDE_END:
        return Utf8ToBuffer(p->content, pBuffer, nSize);
    default:
        // Other kinds either have no value or do not share the node's content field.
        return 0;
    }
}

unsigned long CNode::_GetTextContent(unsigned short* pBuffer, unsigned long nSize) const
{
    xmlNode* p = m_pHandle;
    if (!p)
        return 0;
    // The document and DTD kinds have no text content; for the others an empty text still counts 1
    // unit.
    switch (p->type) {
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_NOTATION_NODE:
    case XML_DTD_NODE:
        return 0;
    default: {
        CNodeContent text(p);
        return Utf8ToBuffer(text.get(), pBuffer, nSize);
    }
    }
}

unsigned long CNode::_GetLang(unsigned short* pBuffer, unsigned long nSize) const
{
    if (!m_pHandle)
        return 0;
    // LangInScope returns a copy, which CXmlText frees when the conversion is done.
    CXmlText text(LangInScope(m_pHandle));
    return Utf8ToBuffer(text.get(), pBuffer, nSize);
}

unsigned short const* CNode::_GetName() const
{
    // The lambda selects the overload with a buffer, which FillScratch calls twice.
    return FillScratch(*this, [this](unsigned short* b, unsigned long n) { return _GetName(b, n); });
}

bool CNode::_HasName(unsigned short const* szName) const
{
    unsigned long const n = _GetName(nullptr, 0);
    if (!n)
        return szName == nullptr;
    // Read into a local array rather than the scratch buffer, because szName may itself point into
    // that buffer.
    std::vector<unsigned short> text(n);
    if (_GetName(text.data(), n) == 0)
        return szName == nullptr;
    return szName && ruv_wcscmp(text.data(), szName) == 0;
}

unsigned short const* CNode::_GetValue() const
{
    return FillScratch(*this, [this](unsigned short* b, unsigned long n) { return _GetValue(b, n); });
}

bool CNode::_HasValue(unsigned short const* szValue) const
{
    unsigned long const n = _GetValue(nullptr, 0);
    // A node without value matches a null argument alone; "" matches an empty value.
    if (!n)
        return szValue == nullptr;
    std::vector<unsigned short> text(n);
    if (_GetValue(text.data(), n) == 0)
        return szValue == nullptr;
    return szValue && ruv_wcscmp(text.data(), szValue) == 0;
}

unsigned short const* CNode::_GetTextContent() const
{
    xmlNode* p = m_pHandle;
    if (!p)
        return nullptr;
    switch (p->type) {
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_TYPE_NODE:
    case XML_NOTATION_NODE:
    case XML_DTD_NODE:
        return nullptr;
    default: {
        // The content is gathered once for both the size and the copy.
        CNodeContent text(p);
        return FillScratchUtf8(*this, reinterpret_cast<char const*>(text.get()));
    }
    }
}

bool CNode::_HasTextContent(unsigned short const* szText) const
{
    // The size query sorts out kinds without text and text that cannot be decoded. After it, the
    // comparison is made in UTF-8, without the scratch buffer.
    if (!m_pHandle || _GetTextContent(nullptr, 0) == 0)
        return szText == nullptr;
    CNodeContent text(m_pHandle);
    return SameText(text.get(), szText);
}

unsigned short const* CNode::_GetLang() const
{
    if (!m_pHandle)
        return nullptr;
    CXmlText text(LangInScope(m_pHandle));
    if (!text.get())
        return nullptr;
    return FillScratchUtf8(*this, reinterpret_cast<char const*>(text.get()));
}

bool CNode::_HasLang(unsigned short const* szLang) const
{
    if (!m_pHandle)
        return szLang == nullptr;
    CXmlText text(LangInScope(m_pHandle));
    return SameText(text.get(), szLang);
}

bool CNode::_SetLang(unsigned short const* szLang)
{
    if (m_pHandle) {
        CUtf8 lang(szLang);
        // Sets the attribute on this very node; libxml2 ignores the call for kinds that cannot
        // have attributes.
        xmlNodeSetLang(m_pHandle, lang.get());
    }
    return true;
}

CUri* CNode::_GetUriContent() const
{
    CDocument* pDoc = _GetOwnerDocument();
    // The text lies in the document's scratch buffer while the pool reads it, so the buffer must
    // not be used in between.
    unsigned short const* sz = _GetTextContent();
    return pDoc && sz ? pDoc->UriFromString(sz) : nullptr;
}

bool CNode::GetTextContent(RUV::CBasicString<unsigned short>& text) const
{
    if (!IsUsable())
        return false;
    unsigned long const n = _GetTextContent(nullptr, 0);
    if (n) {
        text.EnsureCapacity(n);
        unsigned short* p = text.data();
        if (_GetTextContent(p, n) == 0)
            p[0] = 0;
        p[n] = 0;
        text.AdjustLength(RUV::CBasicString<unsigned short>::npos);
    }
    return true;
}

void CNode::SetValue(unsigned short const* szText)
{
    if (!IsUsable())
        return;
    xmlNode* p = m_pHandle;
    // Converted before the node changes, so the argument may come from the scratch buffer.
    CUtf8 text(szText);
    switch (p->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_DOCUMENT_FRAG_NODE: {
        // libxml2 reads entity and character references in the content of these kinds.
        CXmlText escaped(text.get() ? xmlEncodeSpecialChars(p->doc, text.get()) : nullptr);
        // The escaping is undone by libxml2 as it reads the content: "a & b" goes in as "a &amp;
        // b" and is stored as "a & b". The old children are freed, and wrappers still held for
        // them become invalid.
        xmlNodeSetContent(p, escaped.get());
        break;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
        // These keep their content as it is given.
        xmlNodeSetContent(p, text.get());
        break;
    default:
        // Setting the content of an entity reference would free the entity's own nodes.
        break;
    }
}

// ---------------------------------------------------------------------------
// Navigation

CNode* CNode::_GetParent() const
{
    // For an attribute this is the owner element, for the root element the document.
    return m_pHandle ? NodeFromHandle(m_pHandle->parent) : nullptr;
}

CNode* CNode::_GetFirstChild() const
{
    // The children of an entity reference are its entity's declaration.
    if (!m_pHandle || m_pHandle->type == XML_ENTITY_REF_NODE)
        return nullptr;
    return NodeFromHandle(m_pHandle->children);
}

CNode* CNode::_GetLastChild() const
{
    // Refused for the same reason as in _GetFirstChild: the child of an entity reference is a
    // declaration.
    if (!m_pHandle || m_pHandle->type == XML_ENTITY_REF_NODE)
        return nullptr;
    return NodeFromHandle(xmlGetLastChild(m_pHandle));
}

CNode* CNode::_GetNextSibling() const
{
    // Attributes are chained among themselves, so from an attribute this leads to the next
    // attribute, not to a child of the element.
    return m_pHandle ? NodeFromHandle(m_pHandle->next) : nullptr;
}

CNode* CNode::_GetPreviousSibling() const
{
    return m_pHandle ? NodeFromHandle(m_pHandle->prev) : nullptr;
}

CDocument* CNode::_GetOwnerDocument() const
{
    // A document's doc field points to itself, so a document answers with itself.
    return m_pHandle ? CDocument::DocumentFromHandle(reinterpret_cast<xmlNode*>(m_pHandle->doc)) : nullptr;
}

int CNode::_GetType() const
{
    if (!m_pHandle)
        return 0;
    int const n = m_pHandle->type;
    // 1 to 12 are the node types of the DOM. libxml2's further kinds, such as XML_DTD_NODE with
    // 14, read as 0.
    return n >= 1 && n <= 12 ? n : 0;
}

bool CNode::_HasChildNodes() const
{
    return m_pHandle && m_pHandle->children;
}

bool CNode::_HasAttributes() const
{
    // The type is tested first because properties has a meaning only on elements; other kinds may
    // be different structures.
    return m_pHandle && m_pHandle->type == XML_ELEMENT_NODE && m_pHandle->properties;
}

CUri* CNode::_GetBaseUri() const
{
    CDocument* pDoc = _GetOwnerDocument();
    if (!pDoc)
        return nullptr;
    // libxml2 works the base out from xml:base attributes and the document's URL and returns a
    // copy. The pool then supplies the CUri.
    CXmlText base(xmlNodeGetBase(m_pHandle->doc, m_pHandle));
    if (!base.get())
        return nullptr;
    unsigned short* sz = UTF8_to_UTF16_alloc(base.c_str());
    CUri* pUri = sz ? pDoc->UriFromString(sz) : nullptr;
    std::free(sz);
    return pUri;
}

unsigned short const* CNode::GetName() const
{
    // The forms without underscore first test IsUsable and answer null, or 0 for the type, when
    // the wrapper cannot be used. The underscored forms look at the handle alone.
    return IsUsable() ? _GetName() : nullptr;
}

unsigned short const* CNode::GetValue() const
{
    return IsUsable() ? _GetValue() : nullptr;
}

unsigned short const* CNode::GetTextContent() const
{
    return IsUsable() ? _GetTextContent() : nullptr;
}

CNode* CNode::GetParent() const
{
    return IsUsable() ? _GetParent() : nullptr;
}

CNode* CNode::GetFirstChild() const
{
    return IsUsable() ? _GetFirstChild() : nullptr;
}

CNode* CNode::GetLastChild() const
{
    return IsUsable() ? _GetLastChild() : nullptr;
}

CNode* CNode::GetNextSibling() const
{
    return IsUsable() ? _GetNextSibling() : nullptr;
}

CNode* CNode::GetPreviousSibling() const
{
    return IsUsable() ? _GetPreviousSibling() : nullptr;
}

CDocument* CNode::GetOwnerDocument() const
{
    return IsUsable() ? _GetOwnerDocument() : nullptr;
}

int CNode::GetType() const
{
    return IsUsable() ? _GetType() : 0;
}

// ---------------------------------------------------------------------------
// Editing

void CNode::Detach()
{
    xmlNode* p = m_pHandle;
    // A node without parent is already owned by its wrapper, so there is nothing to switch.
    if (!p || !p->parent)
        return;
    xmlUnlinkNode(p);
    // By now the DTD is unlinked, so names declared in it are no longer found and the references
    // to them lose their pointers.
    if (p->type == XML_DTD_NODE && p->doc)
        // The document's entity references must not keep pointing into the declarations.
        RebindEntityReferences(reinterpret_cast<xmlNode*>(p->doc));
    // The former ancestors may go before this subtree does.
    SecureNamespaces(p, true);
    // The order matters: giving back the tree's reference may destroy the wrapper and with it the
    // now parentless node, and the document has to be held by then. Callers that want to keep the
    // node must hold a reference themselves.
    TakeDocumentReference();
    GiveBackTreeReference();
}

CNode* CNode::Link(_xmlNode* pParent, _xmlNode* pBefore, CNode* pChild)
{
    xmlNode* c = pChild->m_pHandle;
    // All refusals come before the first change, so a refused child stays where it was. A node
    // cannot be put before itself, because it is unlinked first and the reference point would go
    // with it.
    if (!CanHaveChild(pParent->type, c) || IsAncestorOrSelf(c, pParent) || c == pBefore)
        return nullptr;
    // Attributes and children are separate lists, so a reference point must be of the same sort as
    // the new node.
    if (pBefore && (pBefore->type == XML_ATTRIBUTE_NODE) != (c->type == XML_ATTRIBUTE_NODE))
        return nullptr;
    // Keeps the wrapper alive through the move, during which libxml2 may free the node and the
    // tree's reference is given back.
    RUV::CObjectPtr<CNode> hold(pChild);
    RUV::CObjectPtr<CDocument> keepDocument;
    xmlDoc* const pSourceDoc = c->doc;
    if (c->parent) {
        // Moved from another place: it keeps its tree reference.
        xmlUnlinkNode(c);
        // Done while the old records still exist: binding the references again reads their prefix
        // and URI.
        SecureNamespaces(c, true);
    } else {
        // From parentless to linked: the document reference moves to keepDocument and the tree
        // gets its reference to the wrapper.
        pChild->DropDocumentReference(keepDocument);
        pChild->TakeTreeReference();
    }
    // libxml2 may merge a text into a neighbouring text, freeing c, and returns the node that
    // remains.
    xmlNode* pResult = pBefore ? xmlAddPrevSibling(pBefore, c) : xmlAddChild(pParent, c);
    if (!pResult) {
        // The handle is tested first because c must not be read once it is freed; deregisterNode
        // has cleared the handle in that case. A node that is still alive but was not linked goes
        // back to the parentless state.
        if (pChild->m_pHandle && !c->parent) {
            pChild->TakeDocumentReference();
            pChild->GiveBackTreeReference();
        }
        return nullptr;
    }
    if (pChild->m_pHandle) {
        // Not merged into a neighbouring text: make its namespaces valid in the new place.
        bool const bSameDocument = c->doc == pSourceDoc;
        // The old document's global declarations do not count after a change of document, so
        // references to them are bound anew.
        SecureNamespaces(c, bSameDocument);
        if (!bSameDocument)
            RebindEntityReferences(c);
    }
    // May differ from pChild: appending the text "b" after a last child "a" leaves one node "ab",
    // whose wrapper is returned, while pChild becomes invalid. Callers should go on with the
    // result.
    return NodeFromHandle(pResult);
}

CNode* CNode::MoveFragment(_xmlNode* pParent, _xmlNode* pBefore, CNode* pFragment)
{
    xmlNode* f = pFragment->m_pHandle;
    // A fragment cannot be emptied into itself or into one of its own descendants.
    if (IsAncestorOrSelf(f, pParent))
        return nullptr;
    // All or nothing: a child that cannot go there would otherwise be lost on the way.
    for (xmlNode* c = f->children; c; c = c->next)
        if (!CanHaveChild(pParent->type, c) || (pBefore && c->type == XML_ATTRIBUTE_NODE))
            return nullptr;
    RUV::CObjectPtr<CNode> hold(pFragment);
    RUV::CObjectPtr<CNode> pLast;
    // Each turn moves the first child, so the list is read anew. Inserting each before the same
    // node keeps the order: a and b placed before x give a, b, x.
    while (pFragment->m_pHandle && f->children) {
        // Holds the child between Detach and Link, when it has no tree to keep it. A child that
        // can have no wrapper ends the loop, which could not get past it.
        RUV::CObjectPtr<CNode> pMoved(NodeFromHandle(f->children));
        if (!pMoved)
            break;
        pMoved->Detach();
        pLast = Link(pParent, pBefore, pMoved);
    }
    // The last node linked, kept alive by the reference its tree holds; null for an empty
    // fragment.
    return pLast.get();
}

CNode* CNode::AppendChild(CNode* pChild)
{
    if (!IsUsable() || !RUV::IsValidObject(pChild))
        return nullptr;
    // A fragment is not linked itself: its children move and it stays behind empty.
    if (pChild->m_pHandle->type == XML_DOCUMENT_FRAG_NODE)
        return MoveFragment(m_pHandle, nullptr, pChild);
    return Link(m_pHandle, nullptr, pChild);
}

CNode* CNode::PrependChild(CNode* pChild)
{
    if (!IsUsable() || !RUV::IsValidObject(pChild))
        return nullptr;
    xmlNode* pFirst = m_pHandle->children;
    // With no first child to go before, prepending is appending. For an entity reference children
    // is a declaration, and AppendChild refuses such a parent by its kind.
    if (!pFirst || m_pHandle->type == XML_ENTITY_REF_NODE)
        return AppendChild(pChild);
    if (pChild->m_pHandle->type == XML_DOCUMENT_FRAG_NODE)
        return MoveFragment(m_pHandle, pFirst, pChild);
    return Link(m_pHandle, pFirst, pChild);
}

CNode* CNode::InsertBefore(CNode* pNewChild, CNode* pRefChild)
{
    if (!IsUsable() || !RUV::IsValidObject(pNewChild) || !RUV::IsValidObject(pRefChild))
        return nullptr;
    xmlNode* pRef = pRefChild->m_pHandle;
    // The parent is taken from the reference child, so one without a parent gives no place to
    // insert at.
    if (!pRef->parent)
        return nullptr;
    if (pNewChild->m_pHandle->type == XML_DOCUMENT_FRAG_NODE)
        return MoveFragment(pRef->parent, pRef, pNewChild);
    return Link(pRef->parent, pRef, pNewChild);
}

RUV::CObjectPtr<CNode> CNode::RemoveChild(CNode* pChild)
{
    if (!IsUsable() || !RUV::IsValidObject(pChild))
        return {};
    // Without this reference Detach could destroy the wrapper and free the subtree. The caller's
    // pointer now decides how long it lives; if it is dropped, the subtree goes.
    RUV::CObjectPtr<CNode> hold(pChild);
    pChild->Detach();
    return hold;
}

RUV::CObjectPtr<CNode> CNode::ReplaceChild(CNode* pNewChild, CNode* pOldChild)
{
    if (!IsUsable() || !RUV::IsValidObject(pNewChild) || !RUV::IsValidObject(pOldChild))
        return {};
    xmlNode* n = pNewChild->m_pHandle;
    xmlNode* o = pOldChild->m_pHandle;
    xmlNode* pParent = o->parent;
    // The same checks as in Link, made before anything changes. A fragment is refused because one
    // node cannot be replaced by several here.
    if (!pParent || n == o || n->type == XML_DOCUMENT_FRAG_NODE || !CanHaveChild(pParent->type, n) ||
        (n->type == XML_ATTRIBUTE_NODE) != (o->type == XML_ATTRIBUTE_NODE) || IsAncestorOrSelf(n, pParent))
        return {};
    // Both wrappers are held: either may lose its tree's reference during the exchange.
    RUV::CObjectPtr<CNode> holdOld(pOldChild);
    RUV::CObjectPtr<CNode> holdNew(pNewChild);
    RUV::CObjectPtr<CDocument> keepDocument;
    xmlDoc* const pSourceDoc = n->doc;
    // The new node leaves its old place just as in Link, with its namespaces bound anew while the
    // old records exist.
    if (n->parent) {
        xmlUnlinkNode(n);
        SecureNamespaces(n, true);
    } else {
        pNewChild->DropDocumentReference(keepDocument);
        pNewChild->TakeTreeReference();
    }
    xmlNode* pReplaced = xmlReplaceNode(o, n);
    // On success libxml2 returns the old node, unlinked. Anything else is a failure, after which
    // the new node is parentless and its wrapper takes it over again.
    if (pReplaced != o || o->parent) {
        if (!n->parent) {
            pNewChild->TakeDocumentReference();
            pNewChild->GiveBackTreeReference();
        }
        return {};
    }
    bool const bSameDocument = n->doc == pSourceDoc;
    SecureNamespaces(n, bSameDocument);
    if (!bSameDocument)
        RebindEntityReferences(n);
    // Replacing a DTD takes its declarations away, so the document's references are looked up
    // again, as in Detach.
    if (o->type == XML_DTD_NODE && o->doc)
        RebindEntityReferences(reinterpret_cast<xmlNode*>(o->doc));
    SecureNamespaces(o, true);
    // The old node becomes parentless: the document reference is taken before the tree's is given
    // back, as in Detach.
    pOldChild->TakeDocumentReference();
    pOldChild->GiveBackTreeReference();
    return holdOld;
}

RUV::CObjectPtr<CNode> CNode::Duplicate(CDocument* pTarget) const
{
    if (!IsUsable())
        return {};
    // The 1 asks for a deep copy with attributes and namespaces. With a valid target the copy
    // belongs to that document, else to the same one as the original.
    xmlNode* pCopy = RUV::IsValidObject(pTarget) ? xmlDocCopyNode(m_pHandle, pTarget->GetDocHandle(), 1)
                                                  : xmlCopyNode(m_pHandle, 1);
    if (!pCopy)
        return {};
    UnsetPrivateRecursive(pCopy);
    // Frees an unowned copy with the function for its kind, the same choice as in the destructor.
    auto const freeCopy = [pCopy] {
        if (pCopy->type == XML_ATTRIBUTE_NODE)
            xmlFreeProp(reinterpret_cast<xmlAttr*>(pCopy));
        else if (pCopy->type == XML_DOCUMENT_NODE)
            xmlFreeDoc(reinterpret_cast<xmlDoc*>(pCopy));
        else
            xmlFreeNode(pCopy);
    };
    CNode* pWrapper = nullptr;
    // Until a wrapper exists nobody owns the copy, so an exception from its creation must free it
    // on the way.
    try {
        pWrapper = NodeFromHandle(pCopy);
    } catch (...) {
        freeCopy();
        throw;
    }
    // Kinds that get no wrapper, such as DTD declarations, cannot be handed out, so their copy is
    // freed and the result is empty.
    if (!pWrapper)
        freeCopy();
    return RUV::CObjectPtr<CNode>(pWrapper);
}

bool CNode::ReconciliateNamespaces()
{
    return IsUsable() && xmlReconciliateNs(m_pHandle->doc, m_pHandle) != -1;
}

int CNode::ProcessIncludes()
{
    if (!IsUsable())
        return -1;
    // Processing replaces nodes and frees others, so their wrappers have to be told on this
    // thread.
    EnsureThreadCallback();
    int r = 0;
    {
        CDiagnosticsScope diagnostics(this);
        // The number of substitutions, 0 for none and -1 for an error. The options match Parse: no
        // network, and names not shared through a dictionary.
        r = xmlXIncludeProcessTreeFlags(m_pHandle, XML_PARSE_NONET | XML_PARSE_NODICT);
    }
    if (TakeCallbackFailure())
        RUV::ThrowMemoryAllocateError();
    return r;
}

bool CNode::ProcessAllIncludes()
{
    int r = 0;
    // Included content may bring includes of its own, so passes are repeated until one substitutes
    // nothing, which is success. -1 ends the loop with false. The usability test is needed because
    // a pass may free this very node.
    do
        r = ProcessIncludes();
    while (r > 0 && IsUsable());
    return r == 0;
}

bool CNode::Serialize(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!IsUsable())
        return false;
    // The null close callback leaves the stream to the caller.
    xmlOutputBuffer* pOut = xmlOutputBufferCreateIO(&writeToRUVStream, nullptr, pStream, nullptr);
    if (!pOut)
        return true;
    {
        CDiagnosticsScope diagnostics(this);
        xmlNodeDumpOutput(pOut, m_pHandle->doc, m_pHandle, 0, 1, "utf-8");
        // Closing writes the bytes still buffered, so the callback can fail even here. That is why
        // the failure is looked for afterwards.
        xmlOutputBufferClose(pOut);
    }
    if (TakeCallbackFailure())
        RUV::ThrowMemoryAllocateError();
    return true;
}

// ---------------------------------------------------------------------------
// Error context

RUV::IErrorContext* CNode::GetParentContext()
{
    if (!IsUsable())
        return nullptr;
    // Errors travel from node to parent node; a parentless node ends the chain with null, unless
    // it is a document, which overrides this.
    return NodeFromHandle(m_pHandle->parent);
}

namespace {

CNode* AsNode(RUV::IErrorContext* pContext)
{
    // Tells tree nodes from foreign contexts: the loops below go on while this gives a node and
    // stop at the first context that is none.
    return RUV::IsObjectAddress(pContext) ? dynamic_cast<CNode*>(pContext) : nullptr;
}

} // namespace

RUV::CErrorHandler* CNode::OnGetErrorHandler()
{
    RUV::IErrorContext* pContext = GetParentContext();
    // Climbs past all nodes in a loop, so deep trees cost no stack, and asks the first context
    // outside the tree.
    while (CNode* pNode = AsNode(pContext))
        pContext = pNode->GetParentContext();
    return RUV::IErrorContext::GetErrorHandler(pContext);
}

void CNode::OnReportError(RUV::CContextError* pError)
{
    if (!pError)
        return;
    // Walked as a loop rather than from context to context, so that deep trees cost no
    // stack; the nodes add their information on the way up.
    CNode* pNode = this;
    for (;;) {
        // Each level adds its part before the parent is visited, because the parent reads what its
        // child left in the properties.
        pNode->OnAddContextInfo(pError);
        RUV::IErrorContext* pParent = pNode->GetParentContext();
        CNode* pParentNode = AsNode(pParent);
        if (!pParentNode) {
            // Outside the tree the error goes to the context that the document was given, with the
            // path complete.
            RUV::IErrorContext::ReportError(pParent, pError);
            return;
        }
        pNode = pParentNode;
    }
}

void CNode::OnReport(TPDFErrorCode code, va_list args)
{
    RUV::IErrorContext* pContext = GetParentContext();
    // The same climb as in OnGetErrorHandler: the code and its arguments go straight to the first
    // context outside the tree, and no path is collected.
    while (CNode* pNode = AsNode(pContext))
        pContext = pNode->GetParentContext();
    RUV::IErrorContext::ReportV(pContext, code, args);
}

void CNode::OnAddContextInfo(RUV::CContextError* pError)
{
    // Leaves this node for the parent's turn, replacing the child recorded one level below. The
    // parent uses it to find the step's name and position.
    if (pError)
        pError->GetProperties().SetProperty("ChildPtr", new RUV::CPtrErrorProperty(static_cast<CNode*>(this)));
}

void CElement::OnAddContextInfo(RUV::CContextError* pError)
{
    if (!pError)
        return;
    RUV::CErrorProperties& properties = pError->GetProperties();
    // Puts the child's step in front of the path. For the attribute id of the second item in list:
    // item adds "@id", then list adds "item[2]" and gets "item[2]/@id", and the document completes
    // it to "/list/item[2]/@id".
    if (auto* pChildPtr = dynamic_cast<RUV::CPtrErrorProperty*>(properties.Get("ChildPtr"))) {
        auto* pChild = static_cast<CNode*>(pChildPtr->GetValue());
        // A step has room for 63 characters and the terminator; longer names are cut.
        constexpr unsigned long kStep = 64;
        unsigned short szStep[kStep];
        // Only elements and attributes get a named step; for other children, such as text, it
        // stays empty.
        szStep[0] = 0;
        int const nType = RUV::IsValidObject(pChild) ? pChild->_GetType() : 0;
        if (nType == XML_ATTRIBUTE_NODE || nType == XML_ELEMENT_NODE) {
            unsigned long const n = pChild->_GetName(nullptr, 0);
            // At least one zero unit, so %s below finds a terminated string even without a name.
            std::vector<unsigned short> name(n ? n : 1, 0);
            if (n)
                pChild->_GetName(name.data(), n);
            ruv_swprintf(szStep, kStep, W(nType == XML_ATTRIBUTE_NODE ? u"@%s" : u"%s"), name.data());
            // Terminates the step even if the formatting filled the array to its end.
            szStep[kStep - 1] = 0;
            if (nType == XML_ELEMENT_NODE && m_pHandle) {
                CQName childName(pChild->GetHandle());
                int nCount = 0;
                int nIndex = 0;
                // Counts the element children with the same qualified name, from 1 as XPath does,
                // and notes the position of the one that reported.
                for (xmlNode* e = xmlFirstElementChild(m_pHandle); e; e = xmlNextElementSibling(e)) {
                    CQName sibling(e);
                    if (childName.c_str() && sibling.c_str() && std::strcmp(childName.c_str(), sibling.c_str()) == 0) {
                        ++nCount;
                        if (e == pChild->GetHandle())
                            nIndex = nCount;
                    }
                }
                // The index is left out when the name is unique. In a, b, a the last child becomes
                // "a[2]" and b stays "b".
                if (nCount >= 2 && nIndex > 0) {
                    size_t const nLength = ruv_wcslen(szStep);
                    // A name that fills the step leaves no room, so the index is dropped.
                    if (nLength < kStep - 1) {
                        ruv_swprintf(szStep + nLength, kStep - nLength, W(u"[%d]"), nIndex);
                        szStep[kStep - 1] = 0;
                    }
                }
            }
        }
        if (auto* pOld = dynamic_cast<RUV::CStrErrorProperty*>(properties.Get("XPath"))) {
            unsigned short const* szOld = pOld->GetValue() ? pOld->GetValue() : RUV::CErrorProperty::g_szNull;
            RUV::CBasicString<unsigned short> path(szStep);
            path += W(u"/");
            path += szOld;
            // The old path is read into the new one before it is removed.
            properties.Remove("XPath");
            properties.Add("XPath", static_cast<unsigned short const*>(path.data()));
        } else {
            properties.Add("XPath", static_cast<unsigned short const*>(szStep));
        }
    }
    // Comes last because it overwrites ChildPtr with this element; earlier, the child would be
    // lost before its step was made.
    CNode::OnAddContextInfo(pError);
}

// ---------------------------------------------------------------------------
// Nodes with a namespace

unsigned long CNSNode::_GetName(unsigned short* pBuffer, unsigned long nSize) const
{
    if (!m_pHandle)
        return 0;
    // With a prefix the result is "p:name", else the bare name. CQName avoids an allocation for
    // usual lengths.
    CQName name(m_pHandle);
    return Utf8ToBuffer(name.c_str(), pBuffer, nSize);
}

CNamespaceDecl* CNSNode::_GetNamespaceDecl() const
{
    if (!m_pHandle || !m_pHandle->ns)
        return nullptr;
    // The wrapper of the record is made on first use and found again later.
    return CNamespaceDecl::NsDeclFromHandle(m_pHandle->ns, m_pHandle->doc);
}

CUri* CNSNode::_GetNamespace() const
{
    CNamespaceDecl* pDecl = _GetNamespaceDecl();
    return pDecl ? pDecl->_GetNamespace() : nullptr;
}

bool CNSNode::_HasNamespace(CUri const* pUri) const
{
    // Compared by pointer, which works as long as both URIs come from the same pool. Null asks for
    // a node without namespace.
    return _GetNamespace() == pUri;
}

unsigned long CNSNode::_GetPrefix(unsigned short* pBuffer, unsigned long nSize) const
{
    if (!m_pHandle || !m_pHandle->ns)
        return 0;
    return Utf8ToBuffer(m_pHandle->ns->prefix, pBuffer, nSize);
}

unsigned short const* CNSNode::_GetPrefix() const
{
    xmlNs const* pNs = m_pHandle ? m_pHandle->ns : nullptr;
    return FillScratchUtf8(*this, pNs ? reinterpret_cast<char const*>(pNs->prefix) : nullptr);
}

bool CNSNode::_HasPrefix(unsigned short const* szPrefix) const
{
    // A node without namespace and one in a default namespace both have no prefix, and both match
    // null.
    if (!m_pHandle || !m_pHandle->ns)
        return szPrefix == nullptr;
    return SameText(m_pHandle->ns->prefix, szPrefix);
}

char const* CNSNode::_GetLocalNameUtf8() const noexcept
{
    // Points into the node itself, without conversion or scratch buffer, and is good until the
    // node is renamed or freed.
    return m_pHandle ? reinterpret_cast<char const*>(m_pHandle->name) : nullptr;
}

char const* CNSNode::_GetPrefixUtf8() const noexcept
{
    return m_pHandle && m_pHandle->ns ? reinterpret_cast<char const*>(m_pHandle->ns->prefix) : nullptr;
}

unsigned long CNSNode::_GetLocalName(unsigned short* pBuffer, unsigned long nSize) const
{
    return m_pHandle ? Utf8ToBuffer(m_pHandle->name, pBuffer, nSize) : 0;
}

unsigned short const* CNSNode::_GetLocalName() const
{
    // Converts the node's name directly, without the prefix, into the scratch buffer.
    return FillScratchUtf8(*this, m_pHandle ? reinterpret_cast<char const*>(m_pHandle->name) : nullptr);
}

bool CNSNode::_HasLocalName(unsigned short const* szName) const
{
    return SameText(m_pHandle ? m_pHandle->name : nullptr, szName);
}

CNamespaceDecl* CNSNode::_SetNamespaceDecl(CNamespaceDecl* pDecl)
{
    // An unusable declaration changes nothing, so passing null does not remove a namespace. The
    // argument comes back in every case and is no sign of success.
    if (!m_pHandle || !RUV::IsValidObject(pDecl) || !pDecl->GetHandle())
        return pDecl;
    xmlSetNs(m_pHandle, pDecl->GetHandle());
    // A node in a tree must not keep a declaration that may go before it; a node without
    // parent is checked when it is linked.
    if (m_pHandle->parent)
        SecureNamespaces(m_pHandle, true);
    return pDecl;
}

bool CNSNode::_SetLocalName(unsigned short const* szName)
{
    if (m_pHandle) {
        CUtf8 name(szName);
        // The name is set without prefix, since that belongs to the namespace record. Null or
        // invalid text leaves the old name, and the result is still true.
        if (name.get())
            xmlNodeSetName(m_pHandle, name.get());
    }
    return true;
}

CUri* CNSNode::GetNamespace() const
{
    return IsUsable() ? _GetNamespace() : nullptr;
}

unsigned short const* CNSNode::GetLocalName() const
{
    return IsUsable() ? _GetLocalName() : nullptr;
}

bool CNSNode::HasLocalName(unsigned short const* szName) const
{
    return IsUsable() && _HasLocalName(szName);
}

// ---------------------------------------------------------------------------
// Elements

CElement* CElement::ElementFromHandle(_xmlNode* p)
{
    if (!p || p->type != XML_ELEMENT_NODE)
        return nullptr;
    // A wrapper made here for an element is one; one bound before may be of any kind.
    if (!p->_private)
        return static_cast<CElement*>(NodeFromHandle(p));
    // Null when the wrapper bound earlier is no CElement.
    return dynamic_cast<CElement*>(static_cast<CNode*>(p->_private));
}

int CElement::Accept(IVisitor& visitor)
{
    return visitor.Visit(*this);
}

CAttr* CElement::_GetAttribute(unsigned short const* szName) const
{
    if (!m_pHandle || !MayHaveAttributes(m_pHandle))
        return nullptr;
    CUtf8 name(szName);
    xmlAttr* a = name.get() ? xmlHasProp(m_pHandle, name.get()) : nullptr;
    // xmlHasProp may answer with a declaration from the DTD when the attribute has only a default.
    // That is no node of the element and gets no wrapper, hence the type test.
    return a && a->type == XML_ATTRIBUTE_NODE ? CAttr::AttrFromHandle(reinterpret_cast<xmlNode*>(a)) : nullptr;
}

bool CElement::_MayHaveAttributes() const noexcept
{
    // A cheap test for callers that want to skip conversions and lookups; true does not promise an
    // attribute.
    return m_pHandle && MayHaveAttributes(m_pHandle);
}

CAttr* CElement::_GetAttribute(CUri const* pUri, unsigned short const* szName) const
{
    if (!m_pHandle || !MayHaveAttributes(m_pHandle))
        return nullptr;
    CUtf8 name(szName);
    CUriUtf8 uri(pUri);
    // A null or invalid URI looks for an attribute without namespace.
    xmlAttr* a = name.get() ? xmlHasNsProp(m_pHandle, name.get(), uri.get()) : nullptr;
    return a && a->type == XML_ATTRIBUTE_NODE ? CAttr::AttrFromHandle(reinterpret_cast<xmlNode*>(a)) : nullptr;
}

bool CElement::_HasAttribute(unsigned short const* szName) const
{
    if (!m_pHandle || !MayHaveAttributes(m_pHandle))
        return false;
    CUtf8 name(szName);
    // Also true for a default declared in the DTD, for which _GetAttribute gives null.
    return m_pHandle && name.get() && xmlHasProp(m_pHandle, name.get());
}

bool CElement::_HasAttributeNS(CUri const* pUri, unsigned short const* szName) const
{
    if (!m_pHandle || !MayHaveAttributes(m_pHandle))
        return false;
    CUtf8 name(szName);
    CUriUtf8 uri(pUri);
    return m_pHandle && name.get() && xmlHasNsProp(m_pHandle, name.get(), uri.get());
}

unsigned long CElement::_GetAttributeText(unsigned short* pBuffer, unsigned long nSize,
                                          unsigned short const* szName) const
{
    CUtf8 name(szName);
    if (!m_pHandle || !name.get())
        return 0;
    // Declared defaults are returned too. An absent attribute gives 0, an empty one 1 for the
    // terminator.
    CXmlText text(xmlGetProp(m_pHandle, name.get()));
    return Utf8ToBuffer(text.get(), pBuffer, nSize);
}

unsigned long CElement::_GetAttributeText(unsigned short* pBuffer, unsigned long nSize, CUri const* pUri,
                                          unsigned short const* szName) const
{
    CUtf8 name(szName);
    if (!m_pHandle || !name.get())
        return 0;
    CUriUtf8 uri(pUri);
    // Without URI only attributes outside any namespace count, whereas the form without URI
    // parameter ignores namespaces.
    CXmlText text(uri.get() ? xmlGetNsProp(m_pHandle, name.get(), uri.get()) : xmlGetNoNsProp(m_pHandle, name.get()));
    return Utf8ToBuffer(text.get(), pBuffer, nSize);
}

unsigned short const* CElement::_GetAttributeText(unsigned short const* szName) const
{
    // The name is converted once, before the scratch buffer that it may live in changes.
    CUtf8 name(szName);
    if (!m_pHandle || !name.get())
        return nullptr;
    CXmlText text(xmlGetProp(m_pHandle, name.get()));
    return FillScratchUtf8(*this, reinterpret_cast<char const*>(text.get()));
}

unsigned short const* CElement::_GetAttributeText(CUri const* pUri, unsigned short const* szName) const
{
    // As in the form above, the arguments are converted before the scratch buffer changes.
    CUtf8 name(szName);
    if (!m_pHandle || !name.get())
        return nullptr;
    CUriUtf8 uri(pUri);
    CXmlText text(uri.get() ? xmlGetNsProp(m_pHandle, name.get(), uri.get()) : xmlGetNoNsProp(m_pHandle, name.get()));
    return FillScratchUtf8(*this, reinterpret_cast<char const*>(text.get()));
}

void CElement::SetAttributeText(unsigned short const* szName, unsigned short const* szText)
{
    if (!IsUsable())
        return;
    CUtf8 name(szName);
    CUtf8 text(szText);
    // Adds the attribute or replaces its value. libxml2 resolves a prefix within the name when it
    // is in scope.
    if (name.get())
        xmlSetProp(m_pHandle, name.get(), text.get());
}

void CElement::SetAttributeText(CNamespaceDecl const* pDecl, unsigned short const* szName,
                                unsigned short const* szText)
{
    if (!IsUsable())
        return;
    CUtf8 name(szName);
    CUtf8 text(szText);
    if (!name.get())
        return;
    xmlNs* ns = RUV::IsValidObject(pDecl) ? pDecl->GetHandle() : nullptr;
    xmlAttr* a = xmlSetNsProp(m_pHandle, ns, name.get(), text.get());
    // The declaration given may not be in scope here. Checking the attribute alone suffices, since
    // nothing else changed; an element without parent is checked when it is linked.
    if (a && m_pHandle->parent)
        SecureNamespaces(reinterpret_cast<xmlNode*>(a), true);
}

void CElement::SetAttributeTextUTF8(CNamespaceDecl const* pDecl, char const* szName, char const* szText)
{
    // The texts go to libxml2 unconverted, so they must already be UTF-8.
    if (!IsUsable() || !szName)
        return;
    xmlNs* ns = RUV::IsValidObject(pDecl) ? pDecl->GetHandle() : nullptr;
    xmlAttr* a = xmlSetNsProp(m_pHandle, ns, BAD_CAST szName, BAD_CAST szText);
    if (a && m_pHandle->parent)
        SecureNamespaces(reinterpret_cast<xmlNode*>(a), true);
}

void CElement::RemoveAttribute(unsigned short const* szName)
{
    if (!IsUsable())
        return;
    CUtf8 name(szName);
    // Reaches attributes without namespace; the other form takes a URI. A wrapper still held for
    // the attribute becomes invalid.
    if (name.get())
        xmlUnsetProp(m_pHandle, name.get());
}

void CElement::RemoveAttribute(CUri const* pUri, unsigned short const* szName)
{
    if (!IsUsable())
        return;
    CUtf8 name(szName);
    CUriUtf8 uri(pUri);
    xmlAttr* a = name.get() ? xmlHasNsProp(m_pHandle, name.get(), uri.get()) : nullptr;
    // The type test keeps DTD defaults out: freeing such a declaration as an attribute would
    // damage the DTD.
    if (a && a->type == XML_ATTRIBUTE_NODE)
        xmlRemoveProp(a);
}

CAttr* CElement::_GetFirstAttribute() const
{
    if (!m_pHandle || m_pHandle->type != XML_ELEMENT_NODE)
        return nullptr;
    return CAttr::AttrFromHandle(reinterpret_cast<xmlNode*>(m_pHandle->properties));
}

CAttr* CElement::_GetLastAttribute() const
{
    if (!m_pHandle || m_pHandle->type != XML_ELEMENT_NODE || !m_pHandle->properties)
        return nullptr;
    xmlAttr* a = m_pHandle->properties;
    // An element keeps a pointer to its first attribute only, so the last is found by walking the
    // list.
    while (a->next)
        a = a->next;
    return CAttr::AttrFromHandle(reinterpret_cast<xmlNode*>(a));
}

CAttr* CElement::_GetFirstAttributeNS(CUri const* pUri) const
{
    // A null URI finds the first attribute without namespace.
    for (CAttr* a = _GetFirstAttribute(); a; a = a->_GetNextAttribute())
        if (a->_HasNamespace(pUri))
            return a;
    return nullptr;
}

CAttr* CElement::_GetLastAttributeNS(CUri const* pUri) const
{
    for (CAttr* a = _GetLastAttribute(); a; a = a->_GetPreviousAttribute())
        if (a->_HasNamespace(pUri))
            return a;
    return nullptr;
}

bool CElement::_HasAttributesExceptAllNS(RUV::CPtrArray<CUri*> const& uris) const
{
    for (CAttr* a = _GetFirstAttribute(); a; a = a->_GetNextAttribute()) {
        CUri* pUri = a->_GetNamespace();
        // Find answers with size() for a URI that is not in the array. Attributes without
        // namespace are passed over, so they do not make the result true.
        if (pUri && uris.Find(pUri) == uris.size())
            return true;
    }
    return false;
}

CElement* CElement::FindSibling(_xmlNode* pStart, bool bForward, CUri const* pUri,
                                unsigned short const* szName) const
{
    // pStart itself is tested first. The URI always has to match, with null meaning no namespace,
    // while a null name accepts any. Elements passed on the way get wrappers as well.
    for (xmlNode* e = pStart; e; e = bForward ? xmlNextElementSibling(e) : xmlPreviousElementSibling(e)) {
        CElement* pElement = ElementFromHandle(e);
        if (pElement && pElement->_HasNamespace(pUri) && (!szName || pElement->_HasLocalName(szName)))
            return pElement;
    }
    return nullptr;
}

CElement* CElement::_GetFirstChildElement() const
{
    // The form without arguments takes any element. The forms with a URI go through FindSibling,
    // where even null is a condition: no namespace.
    return m_pHandle ? ElementFromHandle(xmlFirstElementChild(m_pHandle)) : nullptr;
}

CElement* CElement::_GetFirstChildElement(CUri const* pUri) const
{
    return m_pHandle ? FindSibling(xmlFirstElementChild(m_pHandle), true, pUri, nullptr) : nullptr;
}

CElement* CElement::_GetFirstChildElement(CUri const* pUri, unsigned short const* szName) const
{
    return m_pHandle ? FindSibling(xmlFirstElementChild(m_pHandle), true, pUri, szName) : nullptr;
}

CElement* CElement::_GetLastChildElement() const
{
    return m_pHandle ? ElementFromHandle(xmlLastElementChild(m_pHandle)) : nullptr;
}

CElement* CElement::_GetLastChildElement(CUri const* pUri) const
{
    // Starts at the last element child and goes backwards, so the match nearest the end is found.
    return m_pHandle ? FindSibling(xmlLastElementChild(m_pHandle), false, pUri, nullptr) : nullptr;
}

CElement* CElement::_GetLastChildElement(CUri const* pUri, unsigned short const* szName) const
{
    return m_pHandle ? FindSibling(xmlLastElementChild(m_pHandle), false, pUri, szName) : nullptr;
}

CElement* CElement::_GetNextSiblingElement() const
{
    return m_pHandle ? ElementFromHandle(xmlNextElementSibling(m_pHandle)) : nullptr;
}

CElement* CElement::_GetNextSiblingElement(CUri const* pUri) const
{
    // Starts behind this element, so it cannot find itself.
    return m_pHandle ? FindSibling(xmlNextElementSibling(m_pHandle), true, pUri, nullptr) : nullptr;
}

CElement* CElement::_GetNextSiblingElement(CUri const* pUri, unsigned short const* szName) const
{
    return m_pHandle ? FindSibling(xmlNextElementSibling(m_pHandle), true, pUri, szName) : nullptr;
}

CElement* CElement::_GetPreviousSiblingElement() const
{
    return m_pHandle ? ElementFromHandle(xmlPreviousElementSibling(m_pHandle)) : nullptr;
}

CElement* CElement::_GetPreviousSiblingElement(CUri const* pUri) const
{
    return m_pHandle ? FindSibling(xmlPreviousElementSibling(m_pHandle), false, pUri, nullptr) : nullptr;
}

CElement* CElement::_GetPreviousSiblingElement(CUri const* pUri, unsigned short const* szName) const
{
    return m_pHandle ? FindSibling(xmlPreviousElementSibling(m_pHandle), false, pUri, szName) : nullptr;
}

CElement* CElement::_GetParentElement() const
{
    // Null at the root element, whose parent is the document; this ends the loops over ancestors
    // below.
    return m_pHandle ? ElementFromHandle(m_pHandle->parent) : nullptr;
}

CElement* CElement::_GetParentElement(CUri const* pUri) const
{
    for (CElement* p = _GetParentElement(); p; p = p->_GetParentElement())
        if (p->_HasNamespace(pUri))
            return p;
    return nullptr;
}

CElement* CElement::_GetParentElement(CUri const* pUri, unsigned short const* szName) const
{
    for (CElement* p = _GetParentElement(); p; p = p->_GetParentElement())
        if (p->_HasNamespace(pUri) && p->_HasLocalName(szName))
            return p;
    return nullptr;
}

CElement* CElement::_AppendNewChildElementNS(CNamespaceDecl const* pDecl, unsigned short const* szName)
{
    if (!m_pHandle)
        return nullptr;
    CUtf8 name(szName);
    if (!name.get())
        return nullptr;
    if (RUV::IsValidObject(pDecl) && pDecl->GetHandle()) {
        // libxml2 links the new element at once. The declaration may lie out of scope, so the
        // namespaces are put right afterwards.
        xmlNode* pNew = xmlNewChild(m_pHandle, pDecl->GetHandle(), name.get(), nullptr);
        if (!pNew)
            return nullptr;
        SecureNamespaces(pNew, true);
        return ElementFromHandle(pNew);
    }
    CDocument* pDoc = _GetOwnerDocument();
    if (!pDoc)
        return nullptr;
    // Built unlinked and then appended, because xmlNewChild without a namespace would give the
    // element that of its parent. The pointer holds it until the tree does.
    RUV::CObjectPtr<CElement> pNew(pDoc->CreateElement(nullptr, szName));
    if (!pNew)
        return nullptr;
    CNode* pAdded = AppendChild(pNew);
    return pAdded ? ElementFromHandle(pAdded->GetHandle()) : nullptr;
}

CElement* CElement::_AppendNewChildElementSameNS(unsigned short const* szName)
{
    if (!m_pHandle)
        return nullptr;
    CUtf8 name(szName);
    if (!name.get())
        return nullptr;
    // Uses that inheritance: with a null namespace libxml2 gives the child the parent's.
    return ElementFromHandle(xmlNewChild(m_pHandle, nullptr, name.get(), nullptr));
}

CNamespaceDecl* CElement::_DeclareNamespace(CUri* pUri, unsigned short const* szPrefix)
{
    if (!m_pHandle)
        return nullptr;
    CUriUtf8 uri(pUri);
    CUtf8 prefix(szPrefix);
    // Null if this element already declares the prefix. A null prefix declares the default
    // namespace.
    xmlNs* ns = xmlNewNs(m_pHandle, uri.get(), prefix.get());
    if (!ns)
        return nullptr;
    // The URI is passed along, which spares the lookup in the pool. The record's reference keeps
    // the new object alive.
    return new CNamespaceDecl(ns, RUV::IsValidObject(pUri) ? pUri : nullptr);
}

bool CElement::_ContainsNonWhitespaceText() const
{
    if (!m_pHandle)
        return false;
    // Looks at direct text children only; CDATA sections and text in nested elements do not count.
    for (xmlNode* c = m_pHandle->children; c; c = c->next)
        if (c->type == XML_TEXT_NODE && !xmlIsBlankNode(c))
            return true;
    return false;
}

CAttr* CElement::GetAttribute(unsigned short const* szName) const
{
    // As in CNode, the forms without underscore add the IsUsable test and then pass on to their
    // counterparts.
    return IsUsable() ? _GetAttribute(szName) : nullptr;
}

CAttr* CElement::GetAttribute(CUri const* pUri, unsigned short const* szName) const
{
    return IsUsable() ? _GetAttribute(pUri, szName) : nullptr;
}

unsigned short const* CElement::GetAttributeText(unsigned short const* szName) const
{
    return IsUsable() ? _GetAttributeText(szName) : nullptr;
}

unsigned short const* CElement::GetAttributeText(CUri const* pUri, unsigned short const* szName) const
{
    return IsUsable() ? _GetAttributeText(pUri, szName) : nullptr;
}

CElement* CElement::GetFirstChildElement() const
{
    return IsUsable() ? _GetFirstChildElement() : nullptr;
}

CElement* CElement::GetFirstChildElement(CUri const* pUri) const
{
    return IsUsable() ? _GetFirstChildElement(pUri) : nullptr;
}

CElement* CElement::GetFirstChildElement(CUri const* pUri, unsigned short const* szName) const
{
    return IsUsable() ? _GetFirstChildElement(pUri, szName) : nullptr;
}

CElement* CElement::GetNextSiblingElement() const
{
    return IsUsable() ? _GetNextSiblingElement() : nullptr;
}

CElement* CElement::GetNextSiblingElement(CUri const* pUri) const
{
    return IsUsable() ? _GetNextSiblingElement(pUri) : nullptr;
}

CElement* CElement::GetNextSiblingElement(CUri const* pUri, unsigned short const* szName) const
{
    return IsUsable() ? _GetNextSiblingElement(pUri, szName) : nullptr;
}

CElement* CElement::AppendNewChildElementNS(CNamespaceDecl const* pDecl, unsigned short const* szName)
{
    return IsUsable() ? _AppendNewChildElementNS(pDecl, szName) : nullptr;
}

CElement* CElement::AppendNewChildElementSameNS(unsigned short const* szName)
{
    return IsUsable() ? _AppendNewChildElementSameNS(szName) : nullptr;
}

// ---------------------------------------------------------------------------
// Attributes and the other kinds

CAttr* CAttr::AttrFromHandle(_xmlNode* p)
{
    // The type is tested before NodeFromHandle, so no wrapper is made for a node of another kind.
    return p && p->type == XML_ATTRIBUTE_NODE ? dynamic_cast<CAttr*>(NodeFromHandle(p)) : nullptr;
}

int CAttr::Accept(IVisitor& visitor)
{
    return visitor.Visit(*this);
}

CElement* CAttr::_GetOwnerElement() const
{
    // libxml2 stores the owner element as the attribute's parent; for a detached attribute this is
    // null.
    return m_pHandle ? CElement::ElementFromHandle(m_pHandle->parent) : nullptr;
}

CAttr* CAttr::_GetNextAttribute() const
{
    return m_pHandle ? AttrFromHandle(m_pHandle->next) : nullptr;
}

CAttr* CAttr::_GetNextAttribute(CUri const* pUri) const
{
    // The search begins after this attribute, so calling it again on each result visits every
    // attribute of the namespace once.
    for (CAttr* a = _GetNextAttribute(); a; a = a->_GetNextAttribute())
        if (a->_HasNamespace(pUri))
            return a;
    return nullptr;
}

CAttr* CAttr::_GetPreviousAttribute() const
{
    // Null before the first attribute, which ends the backward searches here and in CElement.
    return m_pHandle ? AttrFromHandle(m_pHandle->prev) : nullptr;
}

CAttr* CAttr::_GetPreviousAttribute(CUri const* pUri) const
{
    for (CAttr* a = _GetPreviousAttribute(); a; a = a->_GetPreviousAttribute())
        if (a->_HasNamespace(pUri))
            return a;
    return nullptr;
}

CText* CText::TextFromHandle(_xmlNode* p)
{
    return p && p->type == XML_TEXT_NODE ? dynamic_cast<CText*>(NodeFromHandle(p)) : nullptr;
}

int CText::Accept(IVisitor& visitor)
{
    return visitor.Visit(*this);
}

bool CText::IsElementContentWhitespace() const
{
    // True for spaces, tabs and line breaks, and also for a text that is empty or has no content.
    return m_pHandle && xmlIsBlankNode(m_pHandle);
}

CCData* CCData::CDataFromHandle(_xmlNode* p)
{
    return p && p->type == XML_CDATA_SECTION_NODE ? dynamic_cast<CCData*>(NodeFromHandle(p)) : nullptr;
}

int CCData::Accept(IVisitor& visitor)
{
    return visitor.Visit(*this);
}

bool CCData::IsElementContentWhitespace() const
{
    // Decided by content alone, so a blank CDATA section counts as whitespace too.
    return m_pHandle && xmlIsBlankNode(m_pHandle);
}

CComment* CComment::CommentFromHandle(_xmlNode* p)
{
    return p && p->type == XML_COMMENT_NODE ? dynamic_cast<CComment*>(NodeFromHandle(p)) : nullptr;
}

int CComment::Accept(IVisitor& visitor)
{
    return visitor.Visit(*this);
}

CProcessingInstruction* CProcessingInstruction::ProcessingInstructionFromHandle(_xmlNode* p)
{
    // Null passes through, so the result of a failed creation in libxml2 can be handed in
    // directly.
    return p && p->type == XML_PI_NODE ? dynamic_cast<CProcessingInstruction*>(NodeFromHandle(p)) : nullptr;
}

int CProcessingInstruction::Accept(IVisitor& visitor)
{
    return visitor.Visit(*this);
}

CDocumentFragment* CDocumentFragment::DocumentFragmentFromHandle(_xmlNode* p)
{
    // The same pattern as for the other kinds: null for another type, else the node's one wrapper.
    return p && p->type == XML_DOCUMENT_FRAG_NODE ? dynamic_cast<CDocumentFragment*>(NodeFromHandle(p)) : nullptr;
}

int CDocumentFragment::Accept(IVisitor& visitor)
{
    return visitor.Visit(*this);
}

} // namespace XML
