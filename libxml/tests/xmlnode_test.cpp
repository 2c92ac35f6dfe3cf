// The node wrappers: names and text, navigation, identity and lifetime, editing,
// traversal, serialisation and error location.
#include <libxml/xmldocument.h>
#include <libxml/xmlvisitor.h>

#include "xml_testutil.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstring.h>

#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace xmltest;
using RUV::CObjectPtr;
using XML::CAttr;
using XML::CDocument;
using XML::CElement;
using XML::CNode;

namespace {

// Drives the node wrappers over libxml2 trees and checks what they return, write and report. Most
// tests parse a short document, reach nodes through the wrappers and compare names, text,
// pointers, reference counts or serialised output with fixed results. Later parts run a recording
// visitor, collect error records with their XPath, and set text and language beside libxml2's own
// answers. The sample below serves several tests, which rely on its exact child order: four
// prefixed or plain elements, a comment, an instruction, a CDATA section, the text "tail" and an
// empty element.
char const kSample[] = "<?xml version=\"1.0\"?>\n"
                       "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" p:a=\"1\" b=\"2\" p:c=\"3\">"
                       "<p:x>one</p:x><x>two</x><p:y/><p:x>three</p:x>"
                       "<!--note--><?pi data?><![CDATA[raw]]>tail<e></e>"
                       "</r>";

// Hands back a plain pointer that keeps nothing alive. A test that looks at the root after the
// document has gone must first put it in a CObjectPtr, as WrapperTurnsInvalidWhenTheDocumentGoes
// does.
CElement* Root(CDocument* pDoc)
{
    return pDoc->_GetDocumentElement();
}

// A stream whose writes all fail.
class CFailingStream : public RUV::CMemoryStream {
protected:
    // Zero means that no byte was taken, whatever length was offered.
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
};

} // namespace

// Checks the name, prefix and value that the wrappers give for the different node kinds, with
// libxml2's kinds without a name of their own reported under a "#" name.
TEST(Node, NamesPerKind)
{
    auto pDoc = Parse(kSample);
    CElement* r = Root(pDoc);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(A(pDoc->_GetName()), "#document");
    // An element in a default namespace has its local name; a prefixed one p:local.
    EXPECT_EQ(A(r->_GetName()), "r");
    CElement* x = r->_GetFirstChildElement();
    EXPECT_EQ(A(x->_GetName()), "p:x");
    EXPECT_EQ(A(x->_GetLocalName()), "x");
    EXPECT_EQ(A(x->_GetPrefix()), "p");
    // An element that takes its namespace from a default declaration has a null prefix, not an
    // empty one.
    EXPECT_EQ(r->_GetPrefix(), nullptr);
    EXPECT_EQ(A(r->_GetFirstAttribute()->_GetName()), "p:a");
    EXPECT_EQ(A(x->_GetFirstChild()->_GetName()), "#text");

    // Walks back from the last child, the empty element: one step gives "tail", the second the
    // CDATA section, the third the instruction and the fourth the comment.
    CNode* pComment = r->_GetLastChild()->_GetPreviousSibling()->_GetPreviousSibling()->_GetPreviousSibling()
                          ->_GetPreviousSibling();
    EXPECT_EQ(A(pComment->_GetName()), "#comment");
    EXPECT_EQ(A(pComment->_GetValue()), "note");
    CNode* pPi = pComment->_GetNextSibling();
    EXPECT_EQ(A(pPi->_GetName()), "pi");
    EXPECT_EQ(A(pPi->_GetValue()), "data");
    CNode* pCData = pPi->_GetNextSibling();
    EXPECT_EQ(A(pCData->_GetName()), "#cdata-section");
    // The parser keeps the CDATA section apart from the text that follows it. The casts below pin
    // down that its wrapper class is no kind of CText, so code that looks for text by casting must
    // test for both.
    EXPECT_EQ(pCData->_GetType(), XML_CDATA_SECTION_NODE);
    EXPECT_NE(dynamic_cast<XML::CCData*>(pCData), nullptr);
    EXPECT_EQ(dynamic_cast<XML::CText*>(pCData), nullptr);

    CObjectPtr<XML::CDocumentFragment> pFragment(pDoc->CreateDocumentFragment());
    EXPECT_EQ(A(pFragment->_GetName()), "#document-fragment");

    // Elements have no value; documents have no text content.
    EXPECT_EQ(r->_GetValue(), nullptr);
    // Null here differs from the empty string that an element without content gives.
    EXPECT_EQ(pDoc->_GetTextContent(), nullptr);
    // The text of the descendants is joined in document order: one, two, three, raw, tail. The
    // comment and the instruction add nothing.
    EXPECT_EQ(A(r->_GetTextContent()), "onetwothreerawtail");
}

TEST(Node, BufferFormsAndHasTests)
{
    auto pDoc = Parse("<r a=\"\"><e/><t>abc</t></r>");
    CElement* r = Root(pDoc);
    CElement* t = r->_GetLastChildElement();
    // A null buffer asks for the needed size, which counts the terminator: three characters and
    // one more make 4.
    EXPECT_EQ(t->_GetTextContent(nullptr, 0), 4u);
    unsigned short buffer[8];
    // Three units can't hold "abc" with its terminator, so the call reports 0 instead of cutting
    // the text. With four units it returns the same 4 as the size query.
    EXPECT_EQ(t->_GetTextContent(buffer, 3), 0u);
    EXPECT_EQ(t->_GetTextContent(buffer, 4), 4u);
    EXPECT_EQ(A(buffer), "abc");
    // Empty content still needs room for the terminator, so 1 means empty while 0 is left for
    // failure or no text.
    EXPECT_EQ(r->_GetFirstChildElement()->_GetTextContent(nullptr, 0), 1u);
    EXPECT_EQ(r->_GetFirstAttribute()->_GetValue(nullptr, 0), 1u);

    EXPECT_TRUE(t->_HasTextContent(XU(u"abc")));
    EXPECT_FALSE(t->_HasTextContent(XU(u"ABC")));
    EXPECT_FALSE(t->_HasTextContent(nullptr));
    // Passing null asks whether there is no value. A document has no text content, so it matches,
    // while the element t above does not.
    EXPECT_TRUE(pDoc->_HasTextContent(nullptr));
    EXPECT_TRUE(t->_HasName(XU(u"t")));
    EXPECT_TRUE(r->_GetFirstChildElement()->_HasTextContent(XU(u"")));
    EXPECT_FALSE(r->_HasLang(XU(u"en")));
    // No xml:lang applies to this element, so null matches here and any real language would not,
    // as the test for "en" shows.
    EXPECT_TRUE(r->_HasLang(nullptr));
}

// Separates three outcomes of filling a caller's string: no text at all, empty text and real text.
TEST(Node, GetTextContentIntoString)
{
    auto pDoc = Parse("<r><e/><t>x&amp;y</t></r>");
    RUV::CBasicString<unsigned short> text(XU(u"kept"));
    // The call succeeds on a document although there is no text, and leaves the string as it was.
    // A caller who reuses a string can't tell this from a result by the return value.
    EXPECT_TRUE(pDoc->GetTextContent(text));
    EXPECT_EQ(A(text.data()), "kept");
    // For an empty element the text is known and empty, so the old "kept" has to go.
    EXPECT_TRUE(Root(pDoc)->_GetFirstChildElement()->GetTextContent(text));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(Root(pDoc)->_GetLastChildElement()->GetTextContent(text));
    EXPECT_EQ(A(text.data()), "x&y");
    EXPECT_EQ(text.size(), 3u);
}

TEST(Node, StringFormsShareTheScratchBuffer)
{
    auto pDoc = Parse("<r><a>first text</a><b>second</b></r>");
    CElement* a = Root(pDoc)->_GetFirstChildElement();
    CElement* b = a->_GetNextSiblingElement();
    unsigned short const* pFirst = a->_GetTextContent();
    // The first text has to be checked before the next call, because the second _GetTextContent
    // writes over it.
    ASSERT_EQ(A(pFirst), "first text");
    unsigned short const* pSecond = b->_GetTextContent();
    EXPECT_EQ(A(pSecond), "second");
    // Equal pointers prove the sharing: after the second call, pFirst also reads "second". Copy a
    // returned string if it has to last beyond the next such call.
    EXPECT_EQ(pFirst, pSecond);
    // A has-test leaves the buffer alone, so its argument may come from the buffer.
    EXPECT_TRUE(b->_HasTextContent(pSecond));
    // The name argument comes straight from another wrapper call, so the lookup must not overwrite
    // it while it compares. The null before it restricts nothing here, as neither element has a
    // namespace.
    EXPECT_TRUE(Root(pDoc)->_GetFirstChildElement(nullptr, b->_GetLocalName()) == b);
}

// Looks up attributes by position, by namespace and by name. The sample root has p:a, b and p:c in
// that order, so first, last and next give different answers for the p namespace and for none.
TEST(Node, AttributesAndNamespacesLookups)
{
    auto pDoc = Parse(kSample);
    CElement* r = Root(pDoc);
    XML::CUri* pP = pDoc->UriFromString(XU(u"urn:p"));
    XML::CUri* pD = pDoc->UriFromString(XU(u"urn:d"));

    EXPECT_EQ(A(r->_GetLastAttribute()->_GetName()), "p:c");
    EXPECT_EQ(A(r->_GetLastAttributeNS(pP)->_GetName()), "p:c");
    EXPECT_EQ(A(r->_GetFirstAttributeNS(pP)->_GetName()), "p:a");
    // A null namespace selects attributes without one, so p:a is passed over and b is found.
    EXPECT_EQ(A(r->_GetFirstAttributeNS(nullptr)->_GetName()), "b");
    EXPECT_EQ(A(r->_GetFirstAttribute()->_GetNextAttribute(pP)->_GetName()), "p:c");
    EXPECT_EQ(r->_GetFirstAttribute()->_GetOwnerElement(), r);

    EXPECT_EQ(A(r->_GetAttributeText(pP, XU(u"a"))), "1");
    EXPECT_EQ(A(r->_GetAttributeText(nullptr, XU(u"b"))), "2");
    EXPECT_EQ(A(r->_GetAttributeText(XU(u"b"))), "2");
    // With null given for the namespace, "a" must have none, so p:a is no match.
    EXPECT_EQ(r->_GetAttributeText(nullptr, XU(u"a")), nullptr);
    // Without a namespace argument the local name alone decides, and p:a answers to "a".
    EXPECT_TRUE(r->_HasAttribute(XU(u"a")));
    EXPECT_TRUE(r->_HasAttributeNS(pP, XU(u"c")));
    EXPECT_FALSE(r->_HasAttributeNS(pD, XU(u"c")));
    EXPECT_EQ(r->_GetAttribute(pP, XU(u"a")), r->_GetFirstAttribute());

    // Namespaces are interned: identity decides.
    EXPECT_TRUE(r->_HasNamespace(pD));
    // The element is in the default namespace, so it doesn't count as having none. The attribute b
    // does, because a default declaration doesn't reach attributes.
    EXPECT_FALSE(r->_HasNamespace(nullptr));
    EXPECT_TRUE(r->_GetFirstAttributeNS(nullptr)->_HasNamespace(nullptr));

    RUV::CPtrArray<XML::CUri*> uris;
    uris.Add(pP);
    // Attributes without a namespace don't count in this test. With p listed, p:a and p:c are
    // excepted and b is ignored, which leaves nothing.
    EXPECT_FALSE(r->_HasAttributesExceptAllNS(uris));
    auto pNoNs = Parse("<r a=\"1\" b=\"2\"/>");
    EXPECT_FALSE(Root(pNoNs)->_HasAttributesExceptAllNS(RUV::CPtrArray<XML::CUri*>()));
    // With an empty list p:a is already enough to make the answer true, whereas the two plain
    // attributes of the document above were not.
    EXPECT_TRUE(r->_HasAttributesExceptAllNS(RUV::CPtrArray<XML::CUri*>()));
}

// Filters by namespace and name together in both directions, so a search has to step over siblings
// that match in one part alone.
TEST(Node, ChildElementsByNamespaceAndName)
{
    auto pDoc = Parse(kSample);
    CElement* r = Root(pDoc);
    XML::CUri* pP = pDoc->UriFromString(XU(u"urn:p"));
    XML::CUri* pD = pDoc->UriFromString(XU(u"urn:d"));

    // x in urn:d is skipped for urn:p, and p:y for the name x.
    CElement* pFirst = r->_GetFirstChildElement(pP, XU(u"x"));
    EXPECT_EQ(A(pFirst->_GetTextContent()), "one");
    CElement* pNext = pFirst->_GetNextSiblingElement(pP, XU(u"x"));
    EXPECT_EQ(A(pNext->_GetTextContent()), "three");
    EXPECT_EQ(pNext->_GetNextSiblingElement(pP, XU(u"x")), nullptr);
    EXPECT_EQ(r->_GetLastChildElement(pP, XU(u"x")), pNext);
    // Going back from "three" passes p:y and the unprefixed x before it reaches "one", so the
    // previous search must return the same element the forward search began with.
    EXPECT_EQ(pNext->_GetPreviousSiblingElement(pP, XU(u"x")), pFirst);
    EXPECT_EQ(A(r->_GetFirstChildElement(pD)->_GetTextContent()), "two");
    // The closing e has no prefix and inherits the default namespace, which makes it the last
    // match.
    EXPECT_EQ(A(r->_GetLastChildElement(pD)->_GetName()), "e");
    EXPECT_EQ(A(r->_GetFirstChildElement(pP, XU(u"y"))->_GetName()), "p:y");
    EXPECT_EQ(pFirst->_GetParentElement(), r);
    EXPECT_EQ(pFirst->_GetParentElement(pD, XU(u"r")), r);
    // The root's parent is the document, which is a node but not an element: this call gives null
    // while _GetParent gives the document.
    EXPECT_EQ(r->_GetParentElement(), nullptr);
    EXPECT_EQ(r->_GetParent(), pDoc.get());
    EXPECT_EQ(r->_GetOwnerDocument(), pDoc.get());
}

// Whatever way a node is reached, the same wrapper object comes back, so wrappers can be compared
// by pointer.
TEST(Node, OneWrapperPerNode)
{
    auto pDoc = Parse(kSample);
    CElement* r = Root(pDoc);
    CElement* x = r->_GetFirstChildElement();
    EXPECT_EQ(Root(pDoc), r);
    EXPECT_EQ(r->_GetFirstChild(), x);
    EXPECT_EQ(x->_GetParent(), r);
    EXPECT_EQ(CNode::NodeFromHandle(x->GetHandle()), x);
    // The link from node to wrapper sits in libxml2's _private field, stored as a CNode pointer.
    // The cast matters, because a CElement pointer need not have the same address as its CNode
    // part.
    EXPECT_EQ(x->GetHandle()->_private, static_cast<CNode*>(x));
    EXPECT_EQ(XML::CElement::ElementFromHandle(x->GetHandle()), x);
    // The typed lookups check the kind of the node and give null for another one, rather than a
    // wrapper of the wrong class.
    EXPECT_EQ(XML::CText::TextFromHandle(x->GetHandle()), nullptr);
    EXPECT_EQ(CDocument::DocumentFromHandle(reinterpret_cast<xmlNode*>(pDoc->GetDocHandle())), pDoc.get());
    // A wrapper of a linked node holds the tree's reference.
    EXPECT_EQ(x->GetRefCount(), 1);
}

// A held wrapper survives its document as an object, but its node is gone. The calls made on it
// here report null or false instead of reaching into the freed tree.
TEST(Node, WrapperTurnsInvalidWhenTheDocumentGoes)
{
    auto pDoc = Parse(kSample);
    // These references are taken while the document lives. Without them the wrappers would go with
    // the tree and there would be nothing left to ask.
    CObjectPtr<CElement> pRoot(Root(pDoc));
    CObjectPtr<CNode> pText(pRoot->_GetFirstChildElement()->_GetFirstChild());
    XML::CNamespaceDecl* pDecl = pRoot->_GetFirstChildElement()->_GetNamespaceDecl();
    CObjectPtr<XML::CNamespaceDecl> pKeptDecl(pDecl);
    // Drops the reference that pDoc holds; from here on the nodes no longer exist.
    pDoc = nullptr;
    EXPECT_FALSE(pRoot->IsValid());
    EXPECT_FALSE(pText->IsValid());
    // The names without a leading underscore are used on the dead wrappers, and they answer null.
    // The underscored forms aren't called on an invalid node here.
    EXPECT_EQ(pRoot->GetName(), nullptr);
    EXPECT_EQ(pRoot->GetFirstChildElement(), nullptr);
    EXPECT_EQ(pRoot->GetOwnerDocument(), nullptr);
    RUV::CBasicString<unsigned short> text(XU(u"kept"));
    // False marks the invalid node and the string stays untouched. On a living document the same
    // call leaves the string alone too, but returns true.
    EXPECT_FALSE(pRoot->GetTextContent(text));
    EXPECT_EQ(A(text.data()), "kept");
    EXPECT_EQ(pRoot->AppendChild(pText), nullptr);
    // False comes from the invalid wrapper, not from the null stream:
    // SerializeWritesNoDeclarationForElements passes null on a valid element and gets true.
    EXPECT_FALSE(pRoot->Serialize(nullptr));
    // The declaration loses its record but keeps its URI.
    EXPECT_EQ(pKeptDecl->GetHandle(), nullptr);
    EXPECT_EQ(A(pKeptDecl->_GetNamespace()->_GetString()), "urn:p");
    // With the record gone there is no prefix to measure, so 0 is returned, without even the unit
    // for a terminator.
    EXPECT_EQ(pKeptDecl->_GetPrefix(nullptr, 0), 0u);
    EXPECT_EQ(pKeptDecl->_GetURI(nullptr, 0), 0u);
}

// Namespace declarations are wrapped once as well, and the lookup needs both the record and the
// document that it belongs to.
TEST(Node, NamespaceDeclarationIdentity)
{
    auto pDoc = Parse(kSample);
    CElement* x = Root(pDoc)->_GetFirstChildElement();
    xmlNs* ns = x->GetHandle()->ns;
    XML::CNamespaceDecl* pDecl = XML::CNamespaceDecl::NsDeclFromHandle(ns, pDoc->GetDocHandle());
    EXPECT_EQ(XML::CNamespaceDecl::NsDeclFromHandle(ns, pDoc->GetDocHandle()), pDecl);
    EXPECT_EQ(x->_GetNamespaceDecl(), pDecl);
    EXPECT_EQ(XML::CNamespaceDecl::NsDeclFromHandle(nullptr, pDoc->GetDocHandle()), nullptr);
    EXPECT_EQ(XML::CNamespaceDecl::NsDeclFromHandle(ns, nullptr), nullptr);
    unsigned short buffer[16];
    // One character and the terminator make 2.
    EXPECT_EQ(pDecl->_GetPrefix(buffer, 16), 2u);
    EXPECT_EQ(A(buffer), "p");
    // The root's declaration is the default one and has no prefix at all, hence 0 and not 1.
    EXPECT_EQ(Root(pDoc)->_GetNamespaceDecl()->_GetPrefix(nullptr, 0), 0u);
    EXPECT_EQ(pDecl->_GetNamespace(), pDoc->UriFromString(XU(u"urn:p")));
}

// libxml2 joins a text node to a neighbouring text when it is appended and frees the added node,
// so the caller must go on with the returned node.
TEST(Node, AppendingTextMergesWithTheLastText)
{
    auto pDoc = Parse("<r>abc</r>");
    CElement* r = Root(pDoc);
    CNode* pExisting = r->_GetFirstChild();
    CObjectPtr<XML::CText> pNew(pDoc->CreateTextNode(XU(u"def")));
    EXPECT_EQ(pNew->GetRefCount(), 1);
    CNode* pResult = r->AppendChild(pNew);
    // The result is the text that was there before, not the node that was passed in.
    EXPECT_EQ(pResult, pExisting);
    EXPECT_FALSE(pNew->IsValid());
    // The tree took no reference on the merged wrapper. The caller's is the one left, and it now
    // stands for an invalid node.
    EXPECT_EQ(pNew->GetRefCount(), 1);
    EXPECT_EQ(A(r->_GetTextContent()), "abcdef");
}

// Follows ownership through removal, relinking and replacement: a detached subtree lives as long
// as someone holds its top node.
TEST(Node, RemoveAndReplaceChild)
{
    auto pDoc = Parse("<r><a><deep/></a><b/><c/></r>");
    CElement* r = Root(pDoc);
    // This reference keeps the wrapper object but not the node below it, which makes it a probe
    // for when the subtree is freed.
    CObjectPtr<CElement> pDeep(r->_GetFirstChildElement()->_GetFirstChildElement());
    {
        CObjectPtr<CNode> pRemoved = r->RemoveChild(r->_GetFirstChildElement());
        ASSERT_TRUE(pRemoved.IsValid());
        EXPECT_EQ(pRemoved->_GetParent(), nullptr);
        // The tree's reference has gone and the returned pointer holds the one that remains.
        EXPECT_EQ(pRemoved->GetRefCount(), 1);
        EXPECT_TRUE(pDeep->IsValid());
    }
    // Releasing the detached node frees its subtree.
    EXPECT_FALSE(pDeep->IsValid());
    EXPECT_EQ(A(r->_GetFirstChildElement()->_GetName()), "b");

    // Removed and linked again, a node stays alive in its new place.
    CObjectPtr<CNode> pB = r->RemoveChild(r->_GetFirstChildElement());
    CElement* c = r->_GetFirstChildElement();
    EXPECT_EQ(c->AppendChild(pB), pB.get());
    // Gives up the caller's reference after linking. The node stays because the tree now holds it,
    // as the output shows.
    pB = nullptr;
    EXPECT_EQ(Serialize(r), "<r>\n  <c>\n    <b/>\n  </c>\n</r>");

    CObjectPtr<CElement> pNew(pDoc->CreateElement(XU(u"n")));
    CObjectPtr<CElement> pInner(c->_GetFirstChildElement());
    CObjectPtr<CNode> pReplaced = r->ReplaceChild(pNew, c);
    // ReplaceChild hands back the old child, detached, and the new one takes its place.
    EXPECT_EQ(pReplaced.get(), c);
    EXPECT_EQ(pReplaced->_GetParent(), nullptr);
    EXPECT_EQ(pNew->_GetParent(), r);
    EXPECT_EQ(Serialize(r), "<r>\n  <n/>\n</r>");
    // Releases c together with the b inside it, so the probe pInner turns invalid although pInner
    // itself is still held.
    pReplaced = nullptr;
    EXPECT_FALSE(pInner->IsValid());
}

// A refused edit returns null and changes nothing, which the unchanged output at the end confirms.
TEST(Node, RefusesCyclesAndMisplacedKinds)
{
    auto pDoc = Parse("<r><a><b/></a></r>");
    CElement* r = Root(pDoc);
    CElement* a = r->_GetFirstChildElement();
    CElement* b = a->_GetFirstChildElement();
    // Here a is the parent of b, so linking it below b would close a loop. The next line tries the
    // shortest loop, a node below itself.
    EXPECT_EQ(b->AppendChild(a), nullptr);
    EXPECT_EQ(a->AppendChild(a), nullptr);
    EXPECT_EQ(b->ReplaceChild(a, b).get(), nullptr);
    CObjectPtr<XML::CText> pText(pDoc->CreateTextNode(XU(u"t")));
    // Text can't stand directly under a document, and a text node can't take children.
    EXPECT_EQ(pDoc->AppendChild(pText), nullptr);
    EXPECT_EQ(pText->AppendChild(a), nullptr);
    EXPECT_EQ(Serialize(r), "<r>\n  <a>\n    <b/>\n  </a>\n</r>");
}

// Needs no RemoveChild first: the node leaves its old parent as part of the append.
TEST(Node, AppendingAnAttachedNodeMovesIt)
{
    auto pDoc = Parse("<r><a><x/></a><b/></r>");
    CElement* r = Root(pDoc);
    CElement* x = r->_GetFirstChildElement()->_GetFirstChildElement();
    CElement* b = r->_GetLastChildElement();
    EXPECT_EQ(b->AppendChild(x), x);
    // The old parent's reference has to be exchanged for the new one's. A count of 2 would mean a
    // leak, and the wrapper would outlive the tree.
    EXPECT_EQ(x->GetRefCount(), 1);
    EXPECT_EQ(Serialize(r), "<r>\n  <a/>\n  <b>\n    <x/>\n  </b>\n</r>");
}

TEST(Node, DocumentFragmentChildrenMoveInOrder)
{
    auto pDoc = Parse("<r><z/></r>");
    CObjectPtr<XML::CDocumentFragment> pFragment(pDoc->CreateDocumentFragment());
    // The temporary pointer gives up its reference at the end of the statement, and the fragment
    // keeps the new element alive.
    pFragment->AppendChild(CObjectPtr<CElement>(pDoc->CreateElement(XU(u"a"))));
    pFragment->AppendChild(CObjectPtr<CElement>(pDoc->CreateElement(XU(u"b"))));
    CElement* r = Root(pDoc);
    // Inserting a fragment moves its children and not the fragment itself. The result is the last
    // child moved, here b, and the fragment is left empty.
    CNode* pLast = r->InsertBefore(pFragment, r->_GetFirstChild());
    ASSERT_NE(pLast, nullptr);
    EXPECT_EQ(A(pLast->_GetName()), "b");
    EXPECT_FALSE(pFragment->_HasChildNodes());
    EXPECT_EQ(Serialize(r), "<r>\n  <a/>\n  <b/>\n  <z/>\n</r>");
    CObjectPtr<CElement> pFirst(pDoc->CreateElement(XU(u"first")));
    r->PrependChild(pFirst);
    EXPECT_EQ(r->_GetFirstChild(), pFirst.get());
}

// A copy is deep and independent of its source; the target document decides whether it gets an
// owner.
TEST(Node, DuplicateWithAndWithoutTarget)
{
    auto pDoc = Parse("<r xmlns:p=\"urn:p\"><p:a k=\"v\">t</p:a></r>");
    CElement* a = Root(pDoc)->_GetFirstChildElement();
    CObjectPtr<CNode> pLoose = a->Duplicate(nullptr);
    ASSERT_TRUE(pLoose.IsValid());
    EXPECT_EQ(pLoose->_GetOwnerDocument(), nullptr);
    EXPECT_EQ(pLoose->_GetParent(), nullptr);
    EXPECT_NE(pLoose.get(), a);

    // The target shares the source's URI pool. Namespaces are compared by identity, so the check
    // further down with a URI from the source document works on the copy.
    CObjectPtr<CDocument> pTarget(new CDocument(pDoc->GetUriPool(), nullptr));
    CObjectPtr<CNode> pCopy = a->Duplicate(pTarget);
    ASSERT_TRUE(pCopy.IsValid());
    EXPECT_EQ(pCopy->_GetOwnerDocument(), pTarget.get());
    auto* pCopyElement = dynamic_cast<CElement*>(pCopy.get());
    ASSERT_NE(pCopyElement, nullptr);
    EXPECT_NE(pCopyElement->_GetFirstChild(), a->_GetFirstChild());
    EXPECT_EQ(A(pCopyElement->_GetTextContent()), "t");
    EXPECT_TRUE(pCopyElement->_HasNamespace(pDoc->UriFromString(XU(u"urn:p"))));
    pTarget->AppendChild(pCopy);
    // The source goes before the copy is written. Its p declaration sat on the source's root, so
    // the copy must carry one of its own, which the expected output shows on p:a.
    pDoc = nullptr;
    EXPECT_EQ(Serialize(pTarget->_GetDocumentElement()), "<p:a xmlns:p=\"urn:p\" k=\"v\">t</p:a>");
}

// Covers both ways to hold a node outside the tree, one created and never linked, the other
// removed, after the document pointer has gone out of scope.
TEST(Node, DetachedNodesOutliveTheirDocumentSafely)
{
    CObjectPtr<CElement> pLoose;
    CObjectPtr<CNode> pRemoved;
    {
        auto pDoc = Parse("<r xmlns:p=\"urn:p\"><p:a p:k=\"v\"><p:b/></p:a></r>");
        pLoose = pDoc->CreateElement(XU(u"loose"));
        pRemoved = Root(pDoc)->RemoveChild(Root(pDoc)->_GetFirstChildElement());
    }
    // The detached nodes keep what they refer to; their namespaces come along.
    EXPECT_TRUE(pLoose->IsValid());
    // The p prefix was declared on the old root, so the removed element has to bring the
    // declaration with it for its own name, its attribute and its child.
    EXPECT_EQ(Serialize(pRemoved), "<p:a xmlns:p=\"urn:p\" p:k=\"v\">\n  <p:b/>\n</p:a>");
    pLoose = nullptr;
    pRemoved = nullptr;
}

// Moves an element into another document and then drops the source, so what the element needs must
// have come with it.
TEST(Node, MovingBetweenDocumentsKeepsNamespaces)
{
    auto pTarget = Parse("<t/>");
    {
        auto pSource = Parse("<s xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:a p:k=\"v\"><b xml:lang=\"en\"/></p:a></s>");
        CElement* a = Root(pSource)->_GetFirstChildElement();
        // The wrapper stays the same across documents, and pointers held to it remain good.
        EXPECT_EQ(Root(pTarget)->AppendChild(a), a);
    }
    std::string const out = Serialize(Root(pTarget));
    // Both declarations land on the moved element: p is used by the element and its attribute, and
    // the default one by the b inside it. The xml prefix needs no declaration.
    EXPECT_EQ(out,
              "<t>\n  <p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\" p:k=\"v\">\n    <b xml:lang=\"en\"/>\n  </p:a>\n</t>");
    CElement* b = Root(pTarget)->_GetFirstChildElement()->_GetFirstChildElement();
    EXPECT_EQ(A(b->_GetLang()), "en");
    EXPECT_TRUE(b->_HasNamespace(pTarget->UriFromString(XU(u"urn:d"))));
}

// The given string is plain text and not markup: it is stored character by character and escaped
// when the node is written.
TEST(Node, SetValueStoresTheTextAsGiven)
{
    auto pDoc = Parse("<r a=\"x\"><c>old<d/></c>text</r>");
    CElement* r = Root(pDoc);
    CObjectPtr<CElement> d(r->_GetFirstChildElement()->_GetFirstChildElement());
    // Setting the value of an element replaces its content, so the old text and the child d are
    // freed.
    r->_GetFirstChildElement()->SetValue(XU(u"a<b&c\"d"));
    EXPECT_FALSE(d->IsValid());
    EXPECT_EQ(A(r->_GetFirstChildElement()->_GetTextContent()), "a<b&c\"d");
    r->_GetFirstAttribute()->SetValue(XU(u"1&2"));
    EXPECT_EQ(A(r->_GetAttributeText(XU(u"a"))), "1&2");
    // Five characters go in and the same five come back. On output the leading ampersand is
    // escaped in turn, which gives "&amp;amp;".
    r->_GetLastChild()->SetValue(XU(u"&amp;"));
    EXPECT_EQ(A(r->_GetLastChild()->_GetValue()), "&amp;");
    // The root holds text beside an element, so no line breaks or indents are added. The quote
    // stays as it is in element text.
    EXPECT_EQ(Serialize(r), "<r a=\"1&amp;2\"><c>a&lt;b&amp;c\"d</c>&amp;amp;</r>");
}

TEST(Node, AttributesEdited)
{
    CObjectPtr<CDocument> pDoc(new CDocument(nullptr, nullptr));
    XML::CUri* pU = pDoc->UriFromString(XU(u"urn:u"));
    CObjectPtr<CElement> pRoot(pDoc->CreateElementDeclareNS(pU, XU(u"u"), XU(u"root")));
    pDoc->AppendChild(pRoot);
    // The declaration carries prefix and URI together, and the setters below take it to put an
    // attribute into the namespace.
    XML::CNamespaceDecl* pDecl = pRoot->_GetNamespaceDecl();
    pRoot->SetAttributeText(XU(u"plain"), XU(u"1"));
    pRoot->SetAttributeText(pDecl, XU(u"q"), XU(u"2"));
    // The two bytes are the UTF-8 form of U+00E9, which shows up in the output as the reference
    // E9.
    pRoot->SetAttributeTextUTF8(pDecl, "utf", "\xC3\xA9");
    CObjectPtr<CAttr> pPlain(pRoot->_GetAttribute(XU(u"plain")));
    // Setting an existing attribute changes its text in place: the wrapper taken before stays
    // valid and reads "3". Its position in the output doesn't change either.
    pRoot->SetAttributeText(XU(u"plain"), XU(u"3"));
    EXPECT_TRUE(pPlain->IsValid());
    EXPECT_EQ(A(pPlain->_GetValue()), "3");
    // A new document names no encoding, so libxml2 writes non-ASCII attribute text as
    // character references.
    EXPECT_EQ(Serialize(pRoot), "<u:root xmlns:u=\"urn:u\" plain=\"3\" u:q=\"2\" u:utf=\"&#xE9;\"/>");
    pRoot->RemoveAttribute(XU(u"plain"));
    EXPECT_FALSE(pPlain->IsValid());
    pRoot->RemoveAttribute(pU, XU(u"q"));
    // Removing an attribute that isn't there has no effect on the others.
    pRoot->RemoveAttribute(pU, XU(u"missing"));
    EXPECT_EQ(Serialize(pRoot), "<u:root xmlns:u=\"urn:u\" u:utf=\"&#xE9;\"/>");
    // A prefix that is declared here already is refused.
    EXPECT_EQ(pRoot->_DeclareNamespace(pU, XU(u"u")), nullptr);
}

// Builds a document by calls alone, writes it and has it read back independently, so that a
// mistake shared by writing and reading in the wrappers would not go unseen.
TEST(Node, CreatedChildElementsAndRoundTrip)
{
    CObjectPtr<CDocument> pDoc(new CDocument(nullptr, nullptr));
    XML::CUri* pRdf = pDoc->UriFromString(XU(u"http://www.w3.org/1999/02/22-rdf-syntax-ns#"));
    XML::CUri* pDc = pDoc->UriFromString(XU(u"http://purl.org/dc/elements/1.1/"));
    CObjectPtr<CElement> pRoot(pDoc->CreateElementDeclareNS(pRdf, XU(u"rdf"), XU(u"RDF")));
    pDoc->AppendChild(pRoot);
    XML::CNamespaceDecl* pDcDecl = pRoot->_DeclareNamespace(pDc, XU(u"dc"));
    ASSERT_NE(pDcDecl, nullptr);
    CElement* pDescription = pRoot->_AppendNewChildElementSameNS(XU(u"Description"));
    pDescription->SetAttributeText(pRoot->_GetNamespaceDecl(), XU(u"about"), XU(u""));
    CElement* pTitle = pDescription->_AppendNewChildElementNS(pDcDecl, XU(u"title"));
    // A null declaration asks for an element in no namespace, and the parent's namespace isn't
    // passed on.
    CElement* pPlain = pDescription->_AppendNewChildElementNS(nullptr, XU(u"plain"));
    ASSERT_NE(pPlain, nullptr);
    EXPECT_TRUE(pPlain->_HasNamespace(nullptr));
    // Mixes an accented letter, characters that need escaping and one beyond the 16-bit range,
    // which takes two units in the wrapper's strings.
    CObjectPtr<XML::CText> pText(pDoc->CreateTextNode(XU(u"T\u00e9st <&> \U0001F600")));
    pTitle->AppendChild(pText);
    CObjectPtr<XML::CComment> pComment(pDoc->CreateComment(XU(u"c")));
    pDescription->AppendChild(pComment);
    CObjectPtr<XML::CCData> pCData(pDoc->CreateCDataNode(XU(u"a]]b")));
    pDescription->AppendChild(pCData);
    CObjectPtr<XML::CProcessingInstruction> pPi(pDoc->CreateProcessingInstruction(XU(u"t"), XU(u"d")));
    pDescription->AppendChild(pPi);
    // A target is required for an instruction, as a name is for an element. Both calls give null
    // without one.
    EXPECT_EQ(pDoc->CreateProcessingInstruction(nullptr, XU(u"d")), nullptr);
    EXPECT_EQ(pDoc->CreateElement(nullptr), nullptr);
    EXPECT_TRUE(pTitle->_HasNamespace(pDc));
    EXPECT_TRUE(pDescription->_HasNamespace(pRdf));

    std::string const out = Serialize(pDoc);
    std::string const path = ScratchPath("created.xml");
    WriteFile(path, out);
    int status = 0;
    std::string const tree = Oracle("tree '" + path + "'", &status);
    EXPECT_EQ(status, 0) << tree;
    // The comment and the instruction don't appear in this listing, so the CDATA text counts as
    // the tail of plain. Since Description holds character data its children aren't indented,
    // which is why title has no tail.
    EXPECT_EQ(tree,
              "{http://www.w3.org/1999/02/22-rdf-syntax-ns#}RDF [] text='\\n  ' tail=None\n"
              "  {http://www.w3.org/1999/02/22-rdf-syntax-ns#}Description "
              "[{http://www.w3.org/1999/02/22-rdf-syntax-ns#}about=''] text=None tail='\\n'\n"
              "    {http://purl.org/dc/elements/1.1/}title [] text='T\\xe9st <&> \\U0001f600' tail=None\n"
              "    plain [] text=None tail='a]]b'\n");
}

// An element is written as a bare fragment; the document adds the declaration and a final line
// break, with the encoding name in lower case.
TEST(Node, SerializeWritesNoDeclarationForElements)
{
    auto pDoc = Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><a/></r>");
    EXPECT_EQ(Serialize(Root(pDoc)), "<r>\n  <a/>\n</r>");
    EXPECT_EQ(Serialize(pDoc), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r>\n  <a/>\n</r>\n");
    CObjectPtr<CFailingStream> pFailing(new CFailingStream());
    // The result doesn't report whether the stream took the data: it is true for a stream that
    // refuses it and for no stream. A caller who needs to know must ask the stream.
    EXPECT_TRUE(Root(pDoc)->Serialize(pFailing));
    EXPECT_TRUE(Root(pDoc)->Serialize(nullptr));
}

// Blank text is kept as a node by this parse, and CDATA is judged by the same test.
TEST(Node, TextWhitespaceTests)
{
    auto pDoc = Parse("<r> \n\t<a>x</a><b><![CDATA[  ]]></b><c> y </c></r>");
    CElement* r = Root(pDoc);
    auto* pBlank = dynamic_cast<XML::CText*>(r->_GetFirstChild());
    ASSERT_NE(pBlank, nullptr);
    EXPECT_TRUE(pBlank->IsElementContentWhitespace());
    // Looks at the element's own text and not below it: the root has just blanks of its own,
    // although its child a contains "x".
    EXPECT_FALSE(r->_ContainsNonWhitespaceText());
    CElement* b = r->_GetFirstChildElement()->_GetNextSiblingElement();
    EXPECT_FALSE(b->_ContainsNonWhitespaceText());
    EXPECT_TRUE(dynamic_cast<XML::CCData*>(b->_GetFirstChild())->IsElementContentWhitespace());
    EXPECT_TRUE(b->_GetNextSiblingElement()->_ContainsNonWhitespaceText());
}

// Language and base address are inherited from ancestors, and the base is also resolved step by
// step on the way down.
TEST(Node, LanguageAndBase)
{
    auto pStream = MemoryStream("<r xml:lang=\"de\" xml:base=\"sub/\"><a><b xml:base=\"x.xml\"/></a></r>");
    // A URI object is needed for the constructor before the document itself exists, so a second,
    // empty document makes it.
    CObjectPtr<CDocument> pBaseDoc(new CDocument(nullptr, nullptr));
    XML::CUri* pBase = pBaseDoc->UriFromString(XU(u"http://h/dir/doc.xml"));
    CObjectPtr<CDocument> pDoc(new CDocument(pStream, pBase, true, nullptr, nullptr));
    CElement* b = pDoc->_GetDocumentElement()->_GetFirstChildElement()->_GetFirstChildElement();
    EXPECT_EQ(A(b->_GetLang()), "de");
    EXPECT_TRUE(b->_HasLang(XU(u"de")));
    // The document's base ends in dir/doc.xml. The root's "sub/" turns that into dir/sub/, and
    // "x.xml" on b then gives dir/sub/x.xml.
    EXPECT_EQ(A(b->_GetBaseUri()->_GetString()), "http://h/dir/sub/x.xml");
    EXPECT_EQ(b->_GetBaseUri(), pDoc->UriFromString(XU(u"http://h/dir/sub/x.xml")));
    // A language set on the element itself takes the place of the one inherited from the root.
    b->_SetLang(XU(u"fr"));
    EXPECT_EQ(A(b->_GetLang()), "fr");
}

// ---------------------------------------------------------------------------
// Traversal

namespace {

// Records the names of visited elements and returns a chosen result for one of them.
class CRecorder : public XML::CTraverser {
public:
    using XML::CTraverser::Visit;
    std::string m_visited;
    // While this is empty no element matches, since element names aren't empty, and the walk
    // covers the whole tree.
    std::string m_stopAt;
    int m_nResult = 0;
    bool m_bRemove = false;

    // Calling the base version is what takes the walk into attributes and children. At the chosen
    // element it is left out, so nothing below that element is visited.
    int Visit(CElement& element) override
    {
        m_visited += A(element._GetName()) + " ";
        if (A(element._GetName()) == m_stopAt) {
            if (m_bRemove)
                element._GetParent()->RemoveChild(&element);
            return m_nResult;
        }
        return XML::CTraverser::Visit(element);
    }
    // Attributes are recorded with "@" so that the expected strings show them between their
    // element and its children.
    int Visit(CAttr& attr) override
    {
        m_visited += "@" + A(attr._GetName()) + " ";
        return XML::CTraverser::Visit(attr);
    }
};

} // namespace

TEST(Traverser, WalkOrderAndResults)
{
    auto pDoc = Parse("<r k=\"1\"><p><a/><b/></p><q><c/></q></r>");
    struct SCase {
        char const* stopAt;
        int result;
        char const* visited;
        // A result other than 0 ends the current list and goes up reduced by one. For 3 at a that
        // gives 2, 1 and then 0 at the top. For -1 it gives -2, -3 and -4, so a negative result
        // stops the walk and never reaches 0. From r there is one level to the top, and 5 becomes
        // 4.
        int traverseResult;
    } const cases[] = {
        {"", 0, "r @k p a b q c ", 0},
        // 1 for the first child of p skips its siblings and goes on with q.
        {"a", 1, "r @k p a q c ", 0},
        // 2 ends p's list and r's list.
        {"a", 2, "r @k p a ", 0},
        {"a", 3, "r @k p a ", 0},
        {"a", -1, "r @k p a ", -4},
        {"r", 5, "r ", 4},
    };
    for (auto const& c : cases) {
        // A new recorder for every case, because the list of visited names keeps growing.
        CRecorder recorder;
        recorder.m_stopAt = c.stopAt;
        recorder.m_nResult = c.result;
        int const r = recorder.Traverse(*pDoc);
        EXPECT_EQ(recorder.m_visited, c.visited) << c.stopAt << " " << c.result;
        EXPECT_EQ(r, c.traverseResult) << c.stopAt << " " << c.result;
    }
}

TEST(Traverser, VisitorMayRemoveTheVisitedNode)
{
    auto pDoc = Parse("<r><p><a/><b/></p><q/></r>");
    CRecorder recorder;
    recorder.m_stopAt = "a";
    // The result stays 0, so it is the removal and not a stop request that cuts the list of p
    // short.
    recorder.m_bRemove = true;
    EXPECT_EQ(recorder.Traverse(*pDoc), 0);
    // The removed node has no siblings left, so its list ends there.
    EXPECT_EQ(recorder.m_visited, "r p a q ");
    EXPECT_EQ(Serialize(Root(pDoc)), "<r>\n  <p>\n    <b/>\n  </p>\n  <q/>\n</r>");
}

// ---------------------------------------------------------------------------
// Error location

namespace {

// Sends one error from the given node and returns what reached the handler. The old records are
// cleared first, so the handler can serve many reports.
SRecord ReportOn(CNode* pNode, CRecordingHandler& handler)
{
    handler.m_records.clear();
    RUV::IErrorContext::ReportError(pNode, new RUV::CError(0x8A090001u, "message", "m"));
    EXPECT_EQ(handler.m_records.size(), 1u);
    // The expectation above doesn't end the function when it fails, so an empty list has to be
    // caught before its first entry is read.
    return handler.m_records.empty() ? SRecord{} : handler.m_records[0];
}

} // namespace

TEST(ErrorLocation, XPathOfTheReportingNode)
{
    // Declared before the document that uses it, so it is destroyed after that document.
    CRecordingHandler handler;
    std::string const name70(70, 'n');
    auto pDoc = Parse("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmlns:rdf=\"r\" xmlns:dc=\"d\"><rdf:RDF>"
                      "<rdf:Description rdf:about=\"\"><dc:subject><rdf:Bag>"
                      "<rdf:li>1</rdf:li><rdf:li>2</rdf:li><rdf:li>3</rdf:li>"
                      "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF><" +
                          name70 + "/></x:xmpmeta>",
                      &handler);
    CElement* pRoot = Root(pDoc);
    CElement* pDescription = pRoot->_GetFirstChildElement()->_GetFirstChildElement();
    CElement* pBag = pDescription->_GetFirstChildElement()->_GetFirstChildElement();
    CElement* pThird = pBag->_GetLastChildElement();

    SRecord record = ReportOn(pThird, handler);
    // The index counts from 1 among siblings of the same name, so the third rdf:li is [3]. The
    // steps above it have no such siblings and stay bare.
    EXPECT_EQ(record.Property("XPath"), "/x:xmpmeta/rdf:RDF/rdf:Description/dc:subject/rdf:Bag/rdf:li[3]");
    EXPECT_FALSE(record.Has("ChildPtr"));
    EXPECT_EQ(record.code, 0x8A090001u);

    record = ReportOn(pDescription->_GetFirstAttribute(), handler);
    // An attribute becomes an "@" step below its element.
    EXPECT_EQ(record.Property("XPath"), "/x:xmpmeta/rdf:RDF/rdf:Description/@rdf:about");

    // An only child has no index; a text node adds an empty step.
    record = ReportOn(pBag, handler);
    EXPECT_EQ(record.Property("XPath"), "/x:xmpmeta/rdf:RDF/rdf:Description/dc:subject/rdf:Bag");
    record = ReportOn(pThird->_GetFirstChild(), handler);
    EXPECT_EQ(record.Property("XPath"), "/x:xmpmeta/rdf:RDF/rdf:Description/dc:subject/rdf:Bag/rdf:li[3]/");

    // The step buffer holds 63 units and the terminator.
    record = ReportOn(pRoot->_GetLastChildElement(), handler);
    // The name has 70 letters, of which the first 63 fit and the last 7 are cut off.
    EXPECT_EQ(record.Property("XPath"), "/x:xmpmeta/" + std::string(63, 'n'));

    record = ReportOn(pRoot, handler);
    EXPECT_EQ(record.Property("XPath"), "/x:xmpmeta");
    record = ReportOn(pDoc, handler);
    // The document has no step of its own, so no XPath is attached rather than an empty one.
    EXPECT_FALSE(record.Has("XPath"));
}

// Checks what happens to reports when no handler can be found: they end up in the log and are not
// lost silently.
TEST(ErrorLocation, WithoutContext)
{
    auto pDoc = Parse("<r><a/></r>");
    CElement* a = Root(pDoc)->_GetFirstChildElement();
    {
        CLogCapture log;
        EXPECT_EQ(RUV::IErrorContext::GetErrorHandler(a), nullptr);
        EXPECT_TRUE(log.Contains("No error context."));
    }
    {
        CLogCapture log;
        RUV::IErrorContext::ReportError(a, new RUV::CError(0x8A090001u));
        EXPECT_TRUE(log.Contains("not reported"));
    }
    {
        CLogCapture log;
        RUV::IErrorContext::Report(a, 0x0A090001u, 1);
        // The code is logged as a decimal number: 0x0A090001 is 168361985.
        EXPECT_TRUE(log.Contains("Message 168361985 not reported."));
    }
    // Inside a fragment the chain ends at the fragment.
    CRecordingHandler handler;
    auto pWithContext = Parse("<r/>", &handler);
    // The fragment was made by a document that has a handler, but it isn't linked into that tree.
    // Going up from a node inside it doesn't reach the document.
    CObjectPtr<XML::CDocumentFragment> pFragment(pWithContext->CreateDocumentFragment());
    CObjectPtr<CElement> pInside(pWithContext->CreateElement(XU(u"in")));
    pFragment->AppendChild(pInside);
    {
        CLogCapture log;
        RUV::IErrorContext::ReportError(pInside, new RUV::CError(0x8A090001u));
        EXPECT_TRUE(log.Contains("not reported"));
    }
    // The handler that the creating document knows got nothing, while the root of the same
    // document does find it.
    EXPECT_TRUE(handler.m_records.empty());
    EXPECT_EQ(RUV::IErrorContext::GetErrorHandler(Root(pWithContext)), &handler);
}

// An entity reference names a declaration in the document type of its own document. Moving the
// node and dropping the source leaves the reference without its target.
TEST(Node, EntityReferencesMovedOutOfTheirDocument)
{
    auto pTarget = Parse("<t/>");
    {
        auto pSource = Parse("<!DOCTYPE r [<!ENTITY a \"abc\">]><r><e x=\"s/&a;\" xml:base=\"sub/&a;\">&a;</e></r>");
        ASSERT_TRUE(pSource->IsValid());
        CElement* e = Root(pSource)->_GetFirstChildElement();
        // As long as the source exists, the reference expands, and "s/" with "abc" gives "s/abc".
        EXPECT_EQ(A(e->_GetAttributeText(XU(u"x"))), "s/abc");
        Root(pTarget)->AppendChild(e);
    }
    // The entity is gone with its document: the references expand to nothing.
    CElement* e = Root(pTarget)->_GetFirstChildElement();
    EXPECT_EQ(A(e->_GetAttributeText(XU(u"x"))), "s/");
    EXPECT_EQ(A(e->_GetTextContent()), "");
    (void)e->_GetBaseUri();
    // The reference itself remains and is written by its name, although it no longer has any text.
    EXPECT_EQ(Serialize(e), "<e x=\"s/&a;\" xml:base=\"sub/&a;\">&a;</e>");
}

// The same loss of the target within one document: the declaration goes with the document type,
// while the references stay in the tree.
TEST(Node, RemovingTheDtdUnbindsEntityReferences)
{
    auto pDoc = Parse("<!DOCTYPE r [<!ENTITY a \"abc\">]><r x=\"&a;\">&a;</r>");
    ASSERT_TRUE(pDoc->IsValid());
    CNode* pDtd = pDoc->_GetFirstChild();
    ASSERT_EQ(A(pDtd->_GetName()), "r");
    // libxml2 numbers its node types from 1, so 0 means that the wrapper gives no libxml2 type for
    // the document type node.
    EXPECT_EQ(pDtd->_GetType(), 0);
    // The returned pointer isn't kept, so the removed node is released here and the entity with
    // it.
    pDoc->RemoveChild(pDtd);
    EXPECT_EQ(A(Root(pDoc)->_GetAttributeText(XU(u"x"))), "");
    EXPECT_EQ(A(Root(pDoc)->_GetTextContent()), "");
}

// A default from the document type is seen by the has-test and the text lookup, but it is not in
// the attribute list. Code that walks the attributes misses it.
TEST(Node, DefaultAttributesOfTheInternalSubset)
{
    auto pDoc = Parse("<!DOCTYPE r [<!ATTLIST r d CDATA \"def\">]><r/>");
    CElement* r = Root(pDoc);
    // Found as a default, but there is no attribute node to hand out.
    EXPECT_TRUE(r->_HasAttribute(XU(u"d")));
    EXPECT_EQ(r->_GetAttribute(XU(u"d")), nullptr);
    EXPECT_EQ(A(r->_GetAttributeText(XU(u"d"))), "def");
    EXPECT_EQ(r->_GetFirstAttribute(), nullptr);
}

// Reconciling works on an element and reports false on a text node.
TEST(Node, ReconciliateNamespaces)
{
    auto pDoc = Parse("<r xmlns:p=\"urn:p\"><p:a/></r>");
    EXPECT_TRUE(Root(pDoc)->ReconciliateNamespaces());
    CObjectPtr<XML::CText> pText(pDoc->CreateTextNode(XU(u"t")));
    EXPECT_FALSE(pText->ReconciliateNamespaces());
}

namespace {

// Every node of the tree below the node (attributes and their text included), in order.
void CollectNodes(CNode* pNode, std::vector<CNode*>& nodes)
{
    nodes.push_back(pNode);
    if (auto* pElement = dynamic_cast<CElement*>(pNode))
        for (CAttr* pAttr = pElement->_GetFirstAttribute(); pAttr; pAttr = pAttr->_GetNextAttribute())
            CollectNodes(pAttr, nodes);
    // In libxml2 the child of an entity reference is the declaration in the document type. Going
    // down would leave this tree, so the reference itself is collected and nothing under it.
    if (pNode->_GetType() == XML_ENTITY_REF_NODE)
        return;
    for (CNode* pChild = pNode->_GetFirstChild(); pChild; pChild = pChild->_GetNextSibling())
        CollectNodes(pChild, nodes);
}

std::string Utf8OrNone(xmlChar* p)
{
    std::string text = p ? reinterpret_cast<char const*>(p) : "<none>";
    xmlFree(p);
    return text;
}

} // namespace

// Text content and language are read in place where a node is or holds one text, and
// elements without attributes are passed over: the results are libxml2's own.
TEST(Node, TextContentAndLanguageAsLibxml2GivesThem)
{
    // The inputs cover one text, no content, a single CDATA section, mixed content, entities in
    // text and attributes, an inherited and an emptied language, a language that comes as a
    // default, and attributes in a namespace.
    char const* const cases[] = {
        "<r>plain</r>",
        "<r></r>",
        "<r><![CDATA[raw <text>]]></r>",
        "<r>a<![CDATA[b]]>c<e>d</e><!--no-->e<?pi f?></r>",
        "<!DOCTYPE r [<!ENTITY ent \"entity text\">]><r a=\"x&ent;y\" b=\"\">&ent;<e>&ent;</e></r>",
        "<r xml:lang=\"de\"><a><b><c>deep</c></b></a><d xml:lang=\"\">none</d></r>",
        "<!DOCTYPE r [<!ATTLIST e xml:lang CDATA \"fr\">]><r xml:lang=\"de\"><e><f>x</f></e></r>",
        "<r xmlns:x=\"urn:x\" x:a=\"v\" xml:lang=\"en\"><x:e x:b=\"w\">t</x:e></r>",
    };
    for (char const* szXml : cases) {
        SCOPED_TRACE(szXml);
        auto pDoc = Parse(szXml);
        ASSERT_NE(Root(pDoc), nullptr);
        std::vector<CNode*> nodes;
        CollectNodes(Root(pDoc), nodes);
        for (CNode* pNode : nodes) {
            xmlNode* p = pNode->GetHandle();
            SCOPED_TRACE(std::string("node ") + (p->name ? reinterpret_cast<char const*>(p->name) : "?"));
            unsigned short const* szContent = pNode->_GetTextContent();
            // Compared at once, since the next string call on a wrapper may use the same buffer
            // again.
            EXPECT_EQ(szContent ? A(szContent) : "<none>", Utf8OrNone(xmlNodeGetContent(p)));
            unsigned short const* szLang = pNode->_GetLang();
            std::string const lang = Utf8OrNone(xmlNodeGetLang(p));
            EXPECT_EQ(szLang ? A(szLang) : "<none>", lang);
            // The language that libxml2 reports must also satisfy the has-test, with null passed
            // when there is none.
            EXPECT_TRUE(pNode->_HasLang(lang == "<none>" ? nullptr : vorlex_test::U8(lang).c_str()));
        }
    }
}

// Names are converted on the stack up to a bound and on the heap beyond it, with the same
// results; text that is no UTF-16 finds nothing.
TEST(Node, AttributeNamesOfAnyLengthAndScript)
{
    std::string const longName(300, 'n');
    // The long name occurs twice on the element, without a namespace and in p. The values "long"
    // and "ns" show which of the two a lookup has found.
    std::string const xml = "<r xmlns:p=\"urn:p\" " + longName + "=\"long\" \xC3\xA9t\xC3\xA9=\"accent\" p:" +
                            longName + "=\"ns\" plain=\"p\"/>";
    auto pDoc = Parse(xml);
    CElement* r = Root(pDoc);
    ASSERT_NE(r, nullptr);
    XML::CUri* pNs = pDoc->UriFromString(XU(u"urn:p"));
    struct SCase {
        XML::CUri* pUri;
        // One entry is a single unit 0xD800, the first half of a surrogate pair without its
        // second. It can't be converted to UTF-8, and the lookup has to end in "not found".
        std::u16string name;
        char const* szValue;
    } const cases[] = {
        {nullptr, std::u16string(300, u'n'), "long"},
        {nullptr, u"\u00e9t\u00e9", "accent"},
        {pNs, std::u16string(300, u'n'), "ns"},
        {nullptr, u"plain", "p"},
        {pNs, u"plain", nullptr},
        {nullptr, std::u16string(1, char16_t(0xD800)), nullptr},
    };
    for (SCase const& c : cases) {
        auto const* szName = reinterpret_cast<unsigned short const*>(c.name.c_str());
        CAttr* pAttr = c.pUri ? r->_GetAttribute(c.pUri, szName) : r->_GetAttribute(nullptr, szName);
        EXPECT_EQ(pAttr ? A(pAttr->_GetValue()) : "<none>", c.szValue ? c.szValue : "<none>");
        // The has-test must agree with the lookup above for each case, including those that find
        // nothing.
        EXPECT_EQ(r->_HasAttributeNS(c.pUri, szName), c.szValue != nullptr);
    }
    // An element without attributes finds none, also through the namespaced lookups.
    auto pBare = Parse("<r><e/></r>");
    CElement* e = Root(pBare)->_GetFirstChildElement();
    EXPECT_EQ(e->_GetAttribute(XU(u"a")), nullptr);
    EXPECT_FALSE(e->_HasAttribute(XU(u"a")));
    EXPECT_FALSE(e->_HasAttributeNS(pNs, XU(u"a")));
}

// Only a wrapper that nothing but the tree holds goes; the node stays and a later request
// wraps it again. Detached nodes and documents keep theirs.
TEST(Node, ReleaseIfUnused)
{
    auto pDoc = Parse(kSample);
    CElement* r = Root(pDoc);
    ASSERT_NE(r, nullptr);
    {
        RUV::CObjectPtr<CElement> held(r->_GetFirstChildElement());
        // The pointer adds a reference to the tree's, so the wrapper counts as used and stays
        // valid.
        EXPECT_FALSE(held->ReleaseIfUnused());
        EXPECT_TRUE(held->IsValid());
        EXPECT_EQ(A(held->_GetTextContent()), "one");
    }
    CElement* x = r->_GetFirstChildElement();
    // Kept from before the release, because x must not be used once ReleaseIfUnused has returned
    // true.
    xmlNode* const pHandle = x->GetHandle();
    EXPECT_TRUE(x->ReleaseIfUnused());
    // The node's link back to its wrapper has to be cleared, or the next request would follow it
    // to a wrapper that is gone.
    EXPECT_EQ(pHandle->_private, nullptr);
    CElement* again = r->_GetFirstChildElement();
    ASSERT_NE(again, nullptr);
    // Compares the nodes and not the wrappers: a new wrapper may happen to get the address of the
    // old one, so that comparison would prove nothing.
    EXPECT_EQ(again->GetHandle(), pHandle);
    EXPECT_EQ(A(again->_GetTextContent()), "one");
    EXPECT_EQ(A(again->_GetNextSiblingElement()->_GetTextContent()), "two");

    RUV::CObjectPtr<CNode> removed = r->RemoveChild(again->_GetNextSiblingElement());
    ASSERT_TRUE(removed);
    // The one reference here is the caller's and not the tree's. Giving it up would leave the
    // detached node without an owner.
    EXPECT_FALSE(removed->ReleaseIfUnused());
    EXPECT_EQ(A(removed->_GetTextContent()), "two");
    EXPECT_FALSE(pDoc->ReleaseIfUnused());
    EXPECT_TRUE(pDoc->IsValid());
}
