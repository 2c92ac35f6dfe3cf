// The XML node model: reference-counted wrappers over libxml2's nodes.
//
// A wrapper keeps no copy of names or text; it reads and edits its libxml2 node and
// converts between libxml2's UTF-8 and the system's UTF-16. One libxml2 node has at most
// one wrapper, found again through the node's private pointer. A wrapper whose node has a
// parent holds one reference on itself for the tree; a wrapper whose node has no parent
// owns the node and frees its subtree when its last reference goes (and keeps the node's
// document alive meanwhile). When libxml2 frees a node, its wrapper becomes invalid and
// answers every public operation with null, false or 0.
//
// Operations whose names begin with an underscore expect a valid wrapper; the forms
// without underscore test the wrapper first. Raw pointer results are borrowed: a caller
// that keeps a node holds it in a RUV::CObjectPtr.
//
// Text getters come in three shapes:
//  - buffer form (buffer, size in UTF-16 units): a null buffer asks for the size including
//    the terminating zero; otherwise the units written including the zero; 0 when there is
//    no such text, the buffer is too small or the UTF-8 is malformed;
//  - string form (no arguments): a pointer into the owner document's one scratch buffer,
//    valid until the next string form, has-test or typed read on any node of that
//    document; null without text or without owner document;
//  - has-test (a text): true when both texts are absent or both equal (case-sensitive).
#pragma once

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvobject.h>

struct _xmlNode;
struct _xmlNs;
struct _xmlDoc;

namespace RUV {
template <class T>
class CBasicString;
template <class T>
class IBasicStream;
class CDate;
} // namespace RUV

namespace XML {

class CUri;
class CDocument;
class CNamespaceDecl;
class CElement;
class CAttr;
class IVisitor;

void deregisterNode(_xmlNode* pNode);

class CNode : public RUV::CObject, public RUV::IErrorContext {
public:
    // Binds the wrapper to the node (which may be null); see NodeFromHandle.
    explicit CNode(_xmlNode* pHandle = nullptr);
    ~CNode() override;
    CNode(CNode const&) = delete;
    CNode& operator=(CNode const&) = delete;

    // The wrapper of a node, made on first request; null for null and for the kinds that
    // libxml2 frees without notice (DTD declarations, namespace records). No reference is
    // added for the caller.
    static CNode* NodeFromHandle(_xmlNode* pHandle);
    // Clears the private pointers of the node's attributes, children and all their
    // descendants, then of the node itself.
    static void UnsetPrivateRecursive(_xmlNode* pNode);
    // Binds a wrapper built without node; true.
    bool SetHandle(_xmlNode* pHandle);
    _xmlNode* GetHandle() const noexcept { return m_pHandle; }
    // Lets go of the wrapper of a node in a tree when only the tree holds it (a later
    // request makes a new one); true when it went, and this pointer is then dead. For
    // readers walking a document of their own, whose wrappers would otherwise live as
    // long as it.
    bool ReleaseIfUnused();

    virtual int Accept(IVisitor& visitor);
    // The parent node as error context (for an attribute its element, for the root
    // element the document); null without parent or when invalid.
    virtual RUV::IErrorContext* GetParentContext();
    // The name: the qualified name for elements and attributes, "#text",
    // "#cdata-section", "#comment", "#document", "#document-fragment", else libxml2's.
    virtual unsigned long _GetName(unsigned short* pBuffer, unsigned long nSize) const;
    // The value: the text of attributes, texts, CDATA sections, comments and processing
    // instructions; none for other kinds.
    virtual unsigned long _GetValue(unsigned short* pBuffer, unsigned long nSize) const;

    unsigned short const* _GetName() const;
    bool _HasName(unsigned short const* szName) const;
    unsigned short const* _GetValue() const;
    bool _HasValue(unsigned short const* szValue) const;
    // The text of all descendants (elements, fragments), the value of other kinds; none
    // for documents, document types and notations.
    unsigned long _GetTextContent(unsigned short* pBuffer, unsigned long nSize) const;
    unsigned short const* _GetTextContent() const;
    bool _HasTextContent(unsigned short const* szText) const;
    // The xml:lang value in scope.
    unsigned long _GetLang(unsigned short* pBuffer, unsigned long nSize) const;
    unsigned short const* _GetLang() const;
    bool _HasLang(unsigned short const* szLang) const;
    bool _SetLang(unsigned short const* szLang);
    // The string-form text content interned by the owner document; null without text.
    CUri* _GetUriContent() const;

    CNode* _GetParent() const;
    CNode* _GetFirstChild() const;
    CNode* _GetLastChild() const;
    CNode* _GetNextSibling() const;
    CNode* _GetPreviousSibling() const;
    CDocument* _GetOwnerDocument() const;
    // The libxml2 node type for 1 to 12, 0 for every other kind.
    int _GetType() const;
    bool _HasChildNodes() const;
    bool _HasAttributes() const;
    // The base URI in scope, interned by the owner document.
    CUri* _GetBaseUri() const;

    // Public forms: neutral results for an invalid wrapper.
    unsigned short const* GetName() const;
    unsigned short const* GetValue() const;
    unsigned short const* GetTextContent() const;
    // False for an invalid node, else true: the string receives the text content, and
    // keeps its value when the node has none.
    bool GetTextContent(RUV::CBasicString<unsigned short>& text) const;
    CNode* GetParent() const;
    CNode* GetFirstChild() const;
    CNode* GetLastChild() const;
    CNode* GetNextSibling() const;
    CNode* GetPreviousSibling() const;
    CDocument* GetOwnerDocument() const;
    int GetType() const;

    // Replaces the content by the text: on an element or attribute the children become one
    // text node holding the text.
    void SetValue(unsigned short const* szText);

    // Links a node that has no parent (one that has a parent is moved) as the last child;
    // returns the node added, which is the surviving neighbour when libxml2 merges two text
    // nodes (the appended wrapper then turns invalid). A fragment's children are moved in
    // order and the last of them is returned. Null when the node cannot go there.
    CNode* AppendChild(CNode* pChild);
    CNode* PrependChild(CNode* pChild);
    // Links the new child before the reference child, in that child's parent.
    CNode* InsertBefore(CNode* pNewChild, CNode* pRefChild);
    // Detaches the child from its parent; releasing the result frees the subtree unless
    // it has been linked again.
    RUV::CObjectPtr<CNode> RemoveChild(CNode* pChild);
    // Puts the new child in the old child's place and returns the old one, detached.
    RUV::CObjectPtr<CNode> ReplaceChild(CNode* pNewChild, CNode* pOldChild);
    // A deep copy without parent, in the target document or, without target, in none.
    RUV::CObjectPtr<CNode> Duplicate(CDocument* pTarget) const;
    bool ReconciliateNamespaces();
    // XInclude substitution in the subtree (never over the network): the substitutions
    // made, 0, or -1.
    int ProcessIncludes();
    bool ProcessAllIncludes();

    // Writes the node and its subtree as UTF-8 XML, indenting element content; an XML
    // declaration only for a document. Write failures of the stream are not reported.
    bool Serialize(RUV::IBasicStream<unsigned char>* pStream);

    // Typed reads of the text content (false, or 0 items, without text content).
    bool _GetIntContent(int& nValue);
    bool _GetDoubleContent(double& dValue);
    bool _GetBoolContent(bool& bValue);
    bool _GetHexContent(unsigned int& nValue);
    bool _GetDateContent(RUV::CDate& date);
    int _GetIntArrayContent(int* pValues, int nCount);
    int _GetDoubleArrayContent(double* pValues, int nCount);
    // The Boolean text content, or the default.
    bool _GetBoolContent(bool bDefault) const;
    bool GetIntContent(int& nValue);
    bool GetDoubleContent(double& dValue);
    bool GetBoolContent(bool& bValue);
    bool GetHexContent(unsigned int& nValue);
    bool GetDateContent(RUV::CDate& date);
    int GetIntArrayContent(int* pValues, int nCount);
    int GetDoubleArrayContent(double* pValues, int nCount);
    bool GetBoolContent(bool bDefault) const;

protected:
    bool OnIsValid() const override;
    RUV::CErrorHandler* OnGetErrorHandler() override;
    void OnReportError(RUV::CContextError* pError) override;
    void OnReport(TPDFErrorCode code, va_list args) override;
    // Sets "ChildPtr" to this node.
    void OnAddContextInfo(RUV::CContextError* pError) override;

    bool IsUsable() const noexcept { return RUV::IsObjectAddress(this) && m_pHandle != nullptr; }

    _xmlNode* m_pHandle = nullptr;

private:
    friend class CDocument;
    friend void deregisterNode(_xmlNode* pNode);

    // The tree reference (held while the node has a parent) and the document reference
    // (held while the wrapper owns a node without parent).
    void TakeTreeReference();
    void GiveBackTreeReference();
    void TakeDocumentReference();
    void DropDocumentReference(RUV::CObjectPtr<CDocument>& keep);
    // Links the child into the parent, before pBefore or as the last child.
    static CNode* Link(_xmlNode* pParent, _xmlNode* pBefore, CNode* pChild);
    CNode* MoveFragment(_xmlNode* pParent, _xmlNode* pBefore, CNode* pFragment);
    void Detach();

    bool m_bTreeReference = false;
    CDocument* m_pDocumentReference = nullptr;
};

// A node that can carry a namespace: elements and attributes.
class CNSNode : public CNode {
public:
    explicit CNSNode(_xmlNode* pHandle = nullptr) : CNode(pHandle) {}

    using CNode::_GetName;
    // The qualified name prefix:local, or the local name without prefix.
    unsigned long _GetName(unsigned short* pBuffer, unsigned long nSize) const override;

    // The URI of the node's namespace (borrowed), null without namespace.
    CUri* _GetNamespace() const;
    CNamespaceDecl* _GetNamespaceDecl() const;
    // Identity with the node's namespace URI; a null URI matches a node without one.
    bool _HasNamespace(CUri const* pUri) const;
    // The prefix; absent without namespace and for a default namespace.
    unsigned long _GetPrefix(unsigned short* pBuffer, unsigned long nSize) const;
    unsigned short const* _GetPrefix() const;
    bool _HasPrefix(unsigned short const* szPrefix) const;
    // The prefix as the document holds it (UTF-8, not copied), or null: valid while the
    // node and its namespace declaration are.
    char const* _GetPrefixUtf8() const noexcept;
    // The local name as the document holds it (UTF-8, not copied), or null.
    char const* _GetLocalNameUtf8() const noexcept;
    unsigned long _GetLocalName(unsigned short* pBuffer, unsigned long nSize) const;
    unsigned short const* _GetLocalName() const;
    bool _HasLocalName(unsigned short const* szName) const;
    // Puts the node into the declaration's namespace; returns the declaration.
    CNamespaceDecl* _SetNamespaceDecl(CNamespaceDecl* pDecl);
    bool _SetLocalName(unsigned short const* szName);

    CUri* GetNamespace() const;
    unsigned short const* GetLocalName() const;
    bool HasLocalName(unsigned short const* szName) const;
};

class CElement : public CNSNode {
public:
    explicit CElement(_xmlNode* pHandle = nullptr) : CNSNode(pHandle) {}

    static CElement* ElementFromHandle(_xmlNode* pHandle);
    int Accept(IVisitor& visitor) override;

    // Attributes. A namespace is given as a URI; a null or invalid URI means none.
    CAttr* _GetAttribute(unsigned short const* szName) const;
    CAttr* _GetAttribute(CUri const* pUri, unsigned short const* szName) const;
    // False when no lookup can find an attribute (none of its own, no declared defaults).
    bool _MayHaveAttributes() const noexcept;
    bool _HasAttribute(unsigned short const* szName) const;
    bool _HasAttributeNS(CUri const* pUri, unsigned short const* szName) const;
    unsigned long _GetAttributeText(unsigned short* pBuffer, unsigned long nSize, unsigned short const* szName) const;
    unsigned long _GetAttributeText(unsigned short* pBuffer, unsigned long nSize, CUri const* pUri,
                                    unsigned short const* szName) const;
    unsigned short const* _GetAttributeText(unsigned short const* szName) const;
    unsigned short const* _GetAttributeText(CUri const* pUri, unsigned short const* szName) const;
    // A prefixed name uses the namespace bound to that prefix in scope.
    void SetAttributeText(unsigned short const* szName, unsigned short const* szText);
    void SetAttributeText(CNamespaceDecl const* pDecl, unsigned short const* szName, unsigned short const* szText);
    void SetAttributeTextUTF8(CNamespaceDecl const* pDecl, char const* szName, char const* szText);
    // The attribute of that name without namespace.
    void RemoveAttribute(unsigned short const* szName);
    void RemoveAttribute(CUri const* pUri, unsigned short const* szName);
    CAttr* _GetFirstAttribute() const;
    CAttr* _GetLastAttribute() const;
    CAttr* _GetFirstAttributeNS(CUri const* pUri) const;
    CAttr* _GetLastAttributeNS(CUri const* pUri) const;
    // True when some attribute has a namespace that is not in the array; attributes
    // without namespace do not count.
    bool _HasAttributesExceptAllNS(RUV::CPtrArray<CUri*> const& uris) const;

    // Child and sibling elements; the URI forms look for the nearest element in that
    // namespace, the URI and name forms also for that local name.
    CElement* _GetFirstChildElement() const;
    CElement* _GetFirstChildElement(CUri const* pUri) const;
    CElement* _GetFirstChildElement(CUri const* pUri, unsigned short const* szName) const;
    CElement* _GetLastChildElement() const;
    CElement* _GetLastChildElement(CUri const* pUri) const;
    CElement* _GetLastChildElement(CUri const* pUri, unsigned short const* szName) const;
    CElement* _GetNextSiblingElement() const;
    CElement* _GetNextSiblingElement(CUri const* pUri) const;
    CElement* _GetNextSiblingElement(CUri const* pUri, unsigned short const* szName) const;
    CElement* _GetPreviousSiblingElement() const;
    CElement* _GetPreviousSiblingElement(CUri const* pUri) const;
    CElement* _GetPreviousSiblingElement(CUri const* pUri, unsigned short const* szName) const;
    CElement* _GetParentElement() const;
    CElement* _GetParentElement(CUri const* pUri) const;
    CElement* _GetParentElement(CUri const* pUri, unsigned short const* szName) const;

    // A new last child in the declaration's namespace (none for null); borrowed.
    CElement* _AppendNewChildElementNS(CNamespaceDecl const* pDecl, unsigned short const* szName);
    // A new last child in this element's namespace; borrowed.
    CElement* _AppendNewChildElementSameNS(unsigned short const* szName);
    // Declares the namespace on this element (a null prefix declares the default one);
    // null when libxml2 declines, for instance for a prefix already declared here.
    CNamespaceDecl* _DeclareNamespace(CUri* pUri, unsigned short const* szPrefix);
    // A direct text child (CDATA sections do not count) that is not blank.
    bool _ContainsNonWhitespaceText() const;

    CAttr* GetAttribute(unsigned short const* szName) const;
    CAttr* GetAttribute(CUri const* pUri, unsigned short const* szName) const;
    unsigned short const* GetAttributeText(unsigned short const* szName) const;
    unsigned short const* GetAttributeText(CUri const* pUri, unsigned short const* szName) const;
    CElement* GetFirstChildElement() const;
    CElement* GetFirstChildElement(CUri const* pUri) const;
    CElement* GetFirstChildElement(CUri const* pUri, unsigned short const* szName) const;
    CElement* GetNextSiblingElement() const;
    CElement* GetNextSiblingElement(CUri const* pUri) const;
    CElement* GetNextSiblingElement(CUri const* pUri, unsigned short const* szName) const;
    CElement* AppendNewChildElementNS(CNamespaceDecl const* pDecl, unsigned short const* szName);
    CElement* AppendNewChildElementSameNS(unsigned short const* szName);

protected:
    // Adds the step of the child the error came through to "XPath", then sets "ChildPtr".
    void OnAddContextInfo(RUV::CContextError* pError) override;

private:
    CElement* FindSibling(_xmlNode* pStart, bool bForward, CUri const* pUri, unsigned short const* szName) const;
};

class CAttr : public CNSNode {
public:
    explicit CAttr(_xmlNode* pHandle = nullptr) : CNSNode(pHandle) {}

    static CAttr* AttrFromHandle(_xmlNode* pHandle);
    int Accept(IVisitor& visitor) override;

    CElement* _GetOwnerElement() const;
    CAttr* _GetNextAttribute() const;
    CAttr* _GetNextAttribute(CUri const* pUri) const;
    CAttr* _GetPreviousAttribute() const;
    CAttr* _GetPreviousAttribute(CUri const* pUri) const;
};

class CText : public CNode {
public:
    explicit CText(_xmlNode* pHandle = nullptr) : CNode(pHandle) {}

    static CText* TextFromHandle(_xmlNode* pHandle);
    int Accept(IVisitor& visitor) override;
    // The text is empty or blanks only.
    bool IsElementContentWhitespace() const;
};

class CCData : public CNode {
public:
    explicit CCData(_xmlNode* pHandle = nullptr) : CNode(pHandle) {}

    static CCData* CDataFromHandle(_xmlNode* pHandle);
    int Accept(IVisitor& visitor) override;
    bool IsElementContentWhitespace() const;
};

class CComment : public CNode {
public:
    explicit CComment(_xmlNode* pHandle = nullptr) : CNode(pHandle) {}

    static CComment* CommentFromHandle(_xmlNode* pHandle);
    int Accept(IVisitor& visitor) override;
};

class CProcessingInstruction : public CNode {
public:
    explicit CProcessingInstruction(_xmlNode* pHandle = nullptr) : CNode(pHandle) {}

    static CProcessingInstruction* ProcessingInstructionFromHandle(_xmlNode* pHandle);
    int Accept(IVisitor& visitor) override;
};

class CDocumentFragment : public CNode {
public:
    explicit CDocumentFragment(_xmlNode* pHandle = nullptr) : CNode(pHandle) {}

    static CDocumentFragment* DocumentFragmentFromHandle(_xmlNode* pHandle);
    int Accept(IVisitor& visitor) override;
};

} // namespace XML
