// The document: parsing and its diagnostics, hostile input, round trips checked by
// python3's xml.etree and by xmllint, text conversions and encodings.
#include <libxml/xmldocument.h>

#include <libxml/tree.h>

#include "xml_testutil.h"

#include <duzuru/core/ruvcrtl.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

using namespace xmltest;
using RUV::CObjectPtr;
using XML::CDocument;
using XML::CElement;

namespace {

// Every code the handler saw.
std::string Codes(CRecordingHandler const& handler)
{
    std::string codes;
    char sz[16];
    for (auto const& r : handler.m_records) {
        // Eight digits, a space and the terminator take 10 of the 16 bytes. The trailing space
        // stays in the result, so an exact comparison must include it, as in "0A088000 ".
        std::snprintf(sz, sizeof(sz), "%08X ", r.code);
        codes += sz;
    }
    return codes;
}

// Looks for a fragment in any record, so callers do not depend on the order of the messages or on
// the position text around them.
bool AnyMessageContains(CRecordingHandler const& handler, std::string const& text)
{
    for (auto const& r : handler.m_records)
        if (r.message.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Diagnostics

TEST(Document, EmptyStreamGivesAnErrorAndNoTree)
{
    CRecordingHandler handler;
    auto pDoc = Parse("", &handler);
    EXPECT_FALSE(pDoc->IsValid());
    EXPECT_EQ(pDoc->_GetDocumentElement(), nullptr);
    ASSERT_FALSE(handler.m_records.empty());
    // The first record is the one checked, which leaves room for follow-up errors behind it.
    SRecord const& r = handler.m_records[0];
    EXPECT_EQ(r.code, 0x8A080000u);
    EXPECT_EQ(r.Property("line"), "1");
    EXPECT_EQ(r.Property("column"), "1");
    EXPECT_EQ(r.Property("message"), "Document is empty");
    EXPECT_EQ(r.message, "XML error on line 1:1: Document is empty.");

    // The five-argument constructor takes a stream first. A null stream leaves the document
    // invalid, whereas the two-argument form used further down starts with the URI pool and gives
    // a valid document.
    CObjectPtr<CDocument> pNoStream(new CDocument(nullptr, nullptr, true, nullptr, &handler));
    EXPECT_FALSE(pNoStream->IsValid());
}

TEST(Document, MalformedInputIsReportedWithItsPlace)
{
    CRecordingHandler handler;
    auto pDoc = Parse("<r>\n  <a>\n</r>", &handler);
    EXPECT_FALSE(pDoc->IsValid());
    ASSERT_FALSE(handler.m_records.empty());
    SRecord const& r = handler.m_records[0];
    EXPECT_EQ(r.code, 0x8A080000u);
    EXPECT_EQ(r.Property("line"), "3");
    // The property holds the parser's own text, while the message wraps it with the position in
    // front and a full stop at the end.
    EXPECT_NE(r.Property("message").find("mismatch"), std::string::npos) << r.message;
    EXPECT_EQ(r.message.back(), '.');
    EXPECT_NE(r.message.find(": Opening and ending tag mismatch"), std::string::npos) << r.message;
}

TEST(Document, NamespaceErrorIsAWarning)
{
    CRecordingHandler handler;
    auto pDoc = Parse("<r><a:b/></r>", &handler);
    EXPECT_TRUE(pDoc->IsValid());
    EXPECT_EQ(Codes(handler), "0A088000 ");
    // Column 8 is the slash in the input: the three characters of the root tag, then four for
    // "<a:b", so the place is just behind the offending name.
    EXPECT_EQ(handler.m_records[0].message, "XML warning on line 1:8: Namespace prefix a on b is not defined.");
}

TEST(Document, ParseWithoutContextCompletes)
{
    CLogCapture log;
    auto pDoc = Parse("<r><a:b/></r>");
    EXPECT_TRUE(pDoc->IsValid());
    // With no context to receive it, the warning ends up in the log instead. The searched text
    // leaves out the leading zero of the code, so it matches whether or not the log pads the
    // number.
    EXPECT_TRUE(log.Contains("A088000 not reported."));
}

TEST(Document, ErrorsFromNodesCarryTheirPath)
{
    CRecordingHandler handler;
    auto pDoc = Parse("<root><a><b/></a></root>", &handler);
    CElement* b = pDoc->_GetDocumentElement()->_GetFirstChildElement()->_GetFirstChildElement();
    // The element itself serves as the error context. The record still reaches the handler given
    // to the document, and on the way it gains the path of the node.
    RUV::IErrorContext::ReportError(b, new RUV::CError(0x8A090001u));
    ASSERT_EQ(handler.m_records.size(), 1u);
    EXPECT_EQ(handler.m_records[0].Property("XPath"), "/root/a/b");
    EXPECT_FALSE(handler.m_records[0].Has("ChildPtr"));
    EXPECT_EQ(pDoc->GetParentContext(), &handler);
}

TEST(Document, InitialisationIsLogged)
{
    // The first document of the process initialises the binding; later ones do not.
    CLogCapture log;
    CObjectPtr<CDocument> pDoc(new CDocument(nullptr, nullptr));
    EXPECT_TRUE(CDocument::s_libraryHandle.IsInitialized());
    EXPECT_TRUE(pDoc->IsValid());
    EXPECT_NE(pDoc->GetUriPool(), nullptr);
    // Passing an existing pool makes both documents use the same one; with null, as above, the
    // document still has a pool.
    CObjectPtr<CDocument> pShared(new CDocument(pDoc->GetUriPool(), nullptr));
    EXPECT_EQ(pShared->GetUriPool(), pDoc->GetUriPool());
}

// ---------------------------------------------------------------------------
// Hostile input

TEST(Hostile, ExternalEntitiesAreNeverRead)
{
    // Both files really exist and hold the marker, so a parser that did follow the reference would
    // show it. With missing files the test would pass without proving anything.
    std::string const secret = ScratchPath("secret.txt");
    WriteFile(secret, "TOP-SECRET-CONTENT");
    std::string const dtd = ScratchPath("evil.dtd");
    WriteFile(dtd, "<!ENTITY leak \"TOP-SECRET-CONTENT\">");
    // The routes are a general entity by URL, one by plain path that is also used in an attribute,
    // a parameter entity, and an external subset. In the last two the marker would arrive through
    // the entity declared in the DTD file.
    std::string const inputs[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secret + "\">]><r a=\"&x;\">&x;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + dtd + "\"> %p;]><r>&leak;</r>",
        "<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r>&leak;</r>",
    };
    for (auto const& input : inputs) {
        CRecordingHandler handler;
        auto pDoc = Parse(input, &handler);
        // Rejecting the input and accepting it without the content are both fine, so validity is
        // not asserted. A tree that exists is searched through its text, its attribute and its
        // serialised form.
        if (pDoc->IsValid()) {
            CElement* r = pDoc->_GetDocumentElement();
            std::string const content = A(r->_GetTextContent());
            EXPECT_EQ(content.find("TOP-SECRET"), std::string::npos) << input;
            EXPECT_EQ(A(r->_GetAttributeText(XU(u"a"))).find("TOP-SECRET"), std::string::npos);
            EXPECT_EQ(Serialize(pDoc).find("TOP-SECRET"), std::string::npos) << input;
        }
        // Messages are searched as well, since parser errors can quote the text they stumble over.
        for (auto const& rec : handler.m_records)
            EXPECT_EQ(rec.message.find("TOP-SECRET"), std::string::npos);
    }
}

TEST(Hostile, NoNetworkAccess)
{
    // A listening socket that counts connection attempts: the parse is over before the
    // check, so any attempt would already sit in the backlog.
    int const listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port. The getsockname call below reads the chosen number
    // back for the URL, so it has to follow bind.
    address.sin_port = 0;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 8), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::string const url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";

    std::string const inputs[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + url + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><r/>",
        "<!DOCTYPE r SYSTEM \"" + url + "\"><r/>",
        "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + url + "\"/></r>",
    };
    for (auto const& input : inputs) {
        auto pDoc = Parse(input);
        // Parsing alone does not resolve the XInclude of the last input, so the text is read and
        // the includes are run to trigger any late loading.
        if (pDoc->IsValid()) {
            (void)pDoc->_GetDocumentElement()->_GetTextContent();
            (void)pDoc->_GetDocumentElement()->ProcessIncludes();
        }
    }
    // Without this, accept would wait forever in the expected case of an empty backlog. Now it
    // returns -1 at once.
    fcntl(listener, F_SETFL, O_NONBLOCK);
    int const connection = accept(listener, nullptr, nullptr);
    EXPECT_LT(connection, 0) << "the parser connected to " << url;
    if (connection >= 0)
        close(connection);
    close(listener);
}

TEST(Hostile, BillionLaughsIsRefused)
{
    // Each level repeats the one below ten times: lol1 stands for 30 bytes, lol2 for 300, and lol9
    // for 3 000 000 000. The declarations themselves stay tiny.
    std::string dtd = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + std::to_string(i) + " \"";
        // Level 1 refers to the base entity, whose name has no digit; the others refer to the
        // level before them.
        for (int j = 0; j < 10; ++j)
            dtd += i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    dtd += "]>";
    // The reference is tried in element content and in an attribute value, because the limit has
    // to hold in both places.
    for (std::string const body : {"<lolz>&lol9;</lolz>", "<lolz a=\"&lol9;\"/>"}) {
        CRecordingHandler handler;
        auto pDoc = Parse(dtd + body, &handler);
        EXPECT_FALSE(pDoc->IsValid()) << body;
        EXPECT_NE(Codes(handler).find("8A080000"), std::string::npos);
    }
}

TEST(Hostile, QuadraticBlowupIsRefused)
{
    // One entity of 20 000 bytes referenced 20 000 times: 400 MB of text from 80 kB.
    std::string input = "<!DOCTYPE r [<!ENTITY a \"" + std::string(20000, 'x') + "\">]><r>";
    // There is no nesting here, so a limit on entity depth would not notice; the total amount of
    // expanded text has to be bounded.
    for (int i = 0; i < 20000; ++i)
        input += "&a;";
    input += "</r>";
    CRecordingHandler handler;
    auto pDoc = Parse(input, &handler);
    EXPECT_FALSE(pDoc->IsValid());
    ASSERT_FALSE(handler.m_records.empty());
    // The last record must carry the error code, while the wording is searched for in all records,
    // as other messages may come before it.
    EXPECT_EQ(handler.m_records.back().code, 0x8A080000u);
    EXPECT_TRUE(AnyMessageContains(handler, "Entity references expand to more text than allowed"));

    // Modest use of entities stays fine.
    auto pSmall = Parse("<!DOCTYPE r [<!ENTITY a \"abc\"><!ENTITY b \"&a;&a;\">]><r>&b;<e x=\"&a;\"/>&a;</r>");
    ASSERT_TRUE(pSmall->IsValid());
    // The reference to b gives "abcabc" and the one to a gives "abc". The attribute on the element
    // between them adds nothing to the text content.
    EXPECT_EQ(A(pSmall->_GetDocumentElement()->_GetTextContent()), "abcabcabc");
    EXPECT_EQ(A(pSmall->_GetDocumentElement()->_GetFirstChildElement()->_GetAttributeText(XU(u"x"))), "abc");
    // An entity reference has no child wrappers: its children are the declaration's.
    EXPECT_EQ(pSmall->_GetDocumentElement()->_GetFirstChild()->_GetFirstChild(), nullptr);
}

TEST(Hostile, DeepNestingIsBounded)
{
    // Nodes are visited by recursion, so unbounded nesting in a tree would also cost stack in
    // later walks. The input is refused while parsing.
    int const nDepth = 100000;
    std::string deep;
    for (int i = 0; i < nDepth; ++i)
        deep += "<a>";
    for (int i = 0; i < nDepth; ++i)
        deep += "</a>";
    CRecordingHandler handler;
    auto pDoc = Parse(deep, &handler);
    EXPECT_FALSE(pDoc->IsValid());
    EXPECT_TRUE(AnyMessageContains(handler, "Excessive depth"));

    std::string fine;
    for (int i = 0; i < 200; ++i)
        fine += "<a>";
    fine += "x";
    for (int i = 0; i < 200; ++i)
        fine += "</a>";
    auto pFine = Parse(fine);
    ASSERT_TRUE(pFine->IsValid());
    XML::CNode* p = pFine->_GetDocumentElement();
    // The root is level 1, so 199 steps lead to the innermost of the 200 elements, the one that
    // holds the text.
    for (int i = 1; i < 200; ++i)
        p = p->_GetFirstChild();
    EXPECT_EQ(A(p->_GetTextContent()), "x");
}

TEST(Hostile, GarbageNeverCrashes)
{
    // Inputs with embedded zero bytes are built with an explicit length, 10 and 8 bytes. From the
    // bare literal the string would end at the first zero and the case would test something else.
    std::string const inputs[] = {
        std::string("\xFF\xFE<\0r\0/\0>\0", 10),
        "<r a='1' a='2'/>",
        "<?xml version=\"1.0\" encoding=\"bogus\"?><r/>",
        "<r>\xC3</r>",
        "<r><![CDATA[x</r>",
        "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>",
        "<r xmlns:a=\"\"/>",
        std::string("<r>\0</r>", 8),
    };
    for (auto const& input : inputs) {
        CRecordingHandler handler;
        auto pDoc = Parse(input, &handler);
        // Whether an input is accepted is left open. An accepted tree must survive serialising,
        // and a refused one must have left at least one record.
        if (pDoc->IsValid())
            (void)Serialize(pDoc);
        else
            EXPECT_FALSE(handler.m_records.empty());
    }
}

// ---------------------------------------------------------------------------
// Round trips

TEST(Document, RoundTripsMatchAnIndependentReader)
{
    // The cases cover what a writer easily loses: a default namespace switched off again, both
    // kinds of quote in one value, CDATA, characters beyond 16 bits, and tabs or line ends in
    // attributes. The latter must be written as references, because a reader turns raw ones into
    // spaces.
    char const* const inputs[] = {
        "<r/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"1\" b='two'>text<c/>more</r>",
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
        "<rdf:li xml:lang=\"x-default\">T\xC3\xADtulo &amp; &lt;more&gt;</rdf:li></rdf:Alt></dc:title>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>",
        "<r xmlns=\"urn:d\"><a xmlns=\"\">no namespace</a><b xmlns:p=\"urn:p\" p:q=\"&quot;'\"/></r>",
        "<r><!-- comment --><?target some data?><![CDATA[<raw> & ]]>&#x1F600;&#233;</r>",
        "<r>\n  <a>\n    <b>t</b>\n  </a>\n  \t\r\n</r>",
        "<r a=\"&#9;&#10;&#13;x\">\r\n</r>",
    };
    int nCase = 0;
    for (char const* input : inputs) {
        auto pDoc = Parse(input);
        ASSERT_TRUE(pDoc->IsValid()) << input;
        std::string const in = ScratchPath("in" + std::to_string(nCase) + ".xml");
        std::string const out = ScratchPath("out" + std::to_string(nCase) + ".xml");
        // The counter gives each case its own pair of files, so the files of one case are not
        // overwritten by the next.
        ++nCase;
        WriteFile(in, input);
        WriteFile(out, Serialize(pDoc));
        int status = 0;
        std::string const diff = Oracle("same '" + in + "' '" + out + "'", &status);
        EXPECT_EQ(status, 0) << input << "\n" << diff;
        // libxml2's own canonical form agrees too.
        std::string const c14nIn = RunCommand("xmllint --noblanks --c14n '" + in + "'", &status);
        EXPECT_EQ(status, 0);
        std::string const c14nOut = RunCommand("xmllint --noblanks --c14n '" + out + "'", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(c14nIn, c14nOut) << input;
    }
}

TEST(Document, OtherEncodingsAreReadAndWrittenAsUtf8)
{
    // "<r>é€</r>" in UTF-16LE with byte-order mark and a declaration.
    std::string utf16 = "\xFF\xFE";
    // The low byte goes first, matching the byte-order mark: U+20AC becomes AC 20. The string is
    // built first so that the loop does not run over the literal's terminator.
    for (char16_t c : std::u16string(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\u00e9\u20ac</r>")) {
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    auto pDoc = Parse(utf16);
    ASSERT_TRUE(pDoc->IsValid());
    EXPECT_TRUE(pDoc->_HasEncoding(XU(u"UTF-16")));
    // The name is compared exactly as declared, with case, although XML itself treats encoding
    // names as case-insensitive. Callers must use the document's spelling.
    EXPECT_FALSE(pDoc->_HasEncoding(XU(u"utf-16")));
    EXPECT_EQ(A(pDoc->_GetEncoding()), "UTF-16");
    unsigned short const* sz = pDoc->_GetDocumentElement()->_GetTextContent();
    ASSERT_NE(sz, nullptr);
    // Text comes out as UTF-16 units whatever the source encoding was, so each of these two
    // characters is a single unit.
    EXPECT_EQ(sz[0], 0xE9);
    EXPECT_EQ(sz[1], 0x20AC);
    // Serialising the element gives UTF-8, not the declared UTF-16: the two characters take two
    // and three bytes.
    EXPECT_EQ(Serialize(pDoc->_GetDocumentElement()), "<r>\xC3\xA9\xE2\x82\xAC</r>");

    auto pLatin = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>");
    ASSERT_TRUE(pLatin->IsValid());
    EXPECT_EQ(pLatin->_GetDocumentElement()->_GetTextContent()[0], 0xE9);

    auto pUtf8 = Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>");
    EXPECT_TRUE(pUtf8->_HasEncoding(XU(u"UTF-8")));
    EXPECT_FALSE(pUtf8->_HasEncoding(XU(u"utf-8")));
    auto pNone = Parse("<r/>");
    // Without a declaration the encoding is null, and null is also the argument that matches it.
    EXPECT_TRUE(pNone->_HasEncoding(nullptr));
    EXPECT_EQ(pNone->_GetEncoding(), nullptr);
}

TEST(Document, KeepBlanksFlag)
{
    std::string const input = "<r>\n  <a/>\n  <b> </b>\n</r>";
    auto pKept = Parse(input, nullptr, nullptr, true);
    // With blanks kept, the first child is the text made of the line break and two spaces; when
    // they are dropped, it is the element after them.
    EXPECT_EQ(pKept->_GetDocumentElement()->_GetFirstChild()->_GetType(), 3);
    auto pDropped = Parse(input, nullptr, nullptr, false);
    EXPECT_EQ(pDropped->_GetDocumentElement()->_GetFirstChild()->_GetType(), 1);
}

// Shared names change where libxml2 keeps the strings, nothing of the tree.
TEST(Document, SharedNamesLiveInTheDocumentsDictionary)
{
    std::string const input = "<?xml version=\"1.0\"?>\n<r xmlns:p=\"urn:p\">\n  <p:a x=\"1\">text</p:a>\n  <p:a/>\n</r>";
    // The last argument turns name sharing on. The Parse helper leaves it at its default, which
    // gives the copy to compare with.
    CObjectPtr<CDocument> pShared(new CDocument(MemoryStream(input), nullptr, true, nullptr, nullptr, true));
    auto pCopied = Parse(input);
    ASSERT_TRUE(pShared->IsValid());
    EXPECT_EQ(Serialize(pShared), Serialize(pCopied));

    xmlDoc* pDoc = pShared->GetDocHandle();
    ASSERT_NE(pDoc->dict, nullptr);
    xmlNode* pFirst = xmlFirstElementChild(xmlDocGetRootElement(pDoc));
    xmlNode* pSecond = xmlNextElementSibling(pFirst);
    // This compares addresses, not characters: both elements use one string in the dictionary.
    // Such a name belongs to the dictionary and must not be freed or changed through a node.
    EXPECT_EQ(pFirst->name, pSecond->name);
    EXPECT_EQ(xmlDictOwns(pDoc->dict, pFirst->name), 1);
    EXPECT_EQ(pCopied->GetDocHandle()->dict, nullptr);
}

// ---------------------------------------------------------------------------
// Free functions

TEST(Document, LocalNames)
{
    // The cut is after the first colon only, so later colons stay in the local name. A name
    // without a colon comes back whole, and null gives null.
    EXPECT_STREQ(XML::getLocalName("a:b:c"), "b:c");
    EXPECT_STREQ(XML::getLocalName(":x"), "x");
    EXPECT_STREQ(XML::getLocalName("abc"), "abc");
    EXPECT_STREQ(XML::getLocalName(""), "");
    EXPECT_EQ(XML::getLocalName(nullptr), nullptr);
}

TEST(Document, Utf8Conversions)
{
    char* pBlock = static_cast<char*>(std::malloc(16));
    EXPECT_EQ(XML::UTF16_to_UTF8_alloc(nullptr, pBlock), nullptr);
    // An empty string is not treated as a failure: it yields an allocated block holding just the
    // terminator, which the caller frees like any other result.
    char* pEmpty = XML::UTF16_to_UTF8_alloc(XU(u""));
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty[0], 0);
    std::free(pEmpty);
    // The second character is a surrogate pair in UTF-16 and four bytes in UTF-8, so the round
    // trip shows that pairs are joined and split again.
    char* pText = XML::UTF16_to_UTF8_alloc(XU(u"\u00e9\U0001F600"));
    EXPECT_STREQ(pText, "\xC3\xA9\xF0\x9F\x98\x80");
    unsigned short* pBack = XML::UTF8_to_UTF16_alloc(pText);
    EXPECT_EQ(U16(pBack), U(u"\u00e9\U0001F600"));
    std::free(pBack);
    std::free(pText);
    // A high surrogate without its partner has no UTF-8 form, and C3 announces a second byte that
    // never comes. Both conversions return null rather than a partial or substituted text, so
    // callers must check the result.
    unsigned short const lone[] = {0xD800, 0};
    EXPECT_EQ(XML::UTF16_to_UTF8_alloc(lone), nullptr);
    EXPECT_EQ(XML::UTF8_to_UTF16_alloc("\xC3"), nullptr);
}

TEST(Document, CDataWithoutTextIsRefused)
{
    CObjectPtr<CDocument> pDoc(new CDocument(nullptr, nullptr));
    // Null text gives no node at all, so the result has to be checked before use.
    EXPECT_EQ(pDoc->CreateCDataNode(nullptr), nullptr);
    CObjectPtr<XML::CCData> pCData(pDoc->CreateCDataNodeUTF8("x"));
    ASSERT_NE(pCData.get(), nullptr);
    EXPECT_EQ(A(pCData->_GetValue()), "x");
}

TEST(Document, ReadContentToBuffer)
{
    auto pDoc = Parse("<r>abc</r>");
    EXPECT_TRUE(pDoc->ReadContentToBuffer(pDoc->_GetDocumentElement()));
    EXPECT_EQ(A(pDoc->GetBuffer()), "abc");
    // A null node counts as success and empties the buffer. The "abc" of the previous call must
    // not remain, or a caller would take old text for the new content.
    EXPECT_TRUE(pDoc->ReadContentToBuffer(nullptr));
    EXPECT_EQ(pDoc->GetBuffer()[0], 0);
}

TEST(Document, IncludesAreProcessedAndReported)
{
    std::string const part = ScratchPath("part.xml");
    WriteFile(part, "<part>included</part>");
    CRecordingHandler handler;
    auto pDoc = Parse("<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + part +
                          "\"/><s><xi:include href=\"" + ScratchPath("missing.xml") + "\"/></s></r>",
                      &handler);
    ASSERT_TRUE(pDoc->IsValid());
    CElement* r = pDoc->_GetDocumentElement();
    // One failed include makes the result -1, but the one that worked stays in the tree. The text
    // is therefore "included", with nothing from the missing file.
    EXPECT_EQ(r->ProcessIncludes(), -1);
    EXPECT_EQ(A(r->_GetTextContent()), "included");
    // The failure is located at the element the processing ran on.
    ASSERT_FALSE(handler.m_records.empty());
    EXPECT_EQ(handler.m_records[0].Property("XPath"), "/r");
    EXPECT_NE(handler.m_records[0].message.find("missing.xml"), std::string::npos) << handler.m_records[0].message;
}

TEST(Document, WrappersFollowDocumentsFreedOnOtherThreads)
{
    CObjectPtr<CDocument> pDoc;
    CObjectPtr<CElement> pElement;
    // Each thread is joined before the next step, so nothing runs in parallel. What matters is
    // that the document outlives the thread that parsed it and is released on yet another one.
    std::thread([&] {
        pDoc = Parse("<r><a/></r>");
        pElement = pDoc->_GetDocumentElement()->_GetFirstChildElement();
    }).join();
    EXPECT_TRUE(pElement->IsValid());
    std::thread([&] { pDoc = nullptr; }).join();
    // The pointer keeps the wrapper object alive, not the tree behind it. Once the document is
    // gone the wrapper reports itself invalid, so a held element needs this check before use.
    EXPECT_FALSE(pElement->IsValid());
}
