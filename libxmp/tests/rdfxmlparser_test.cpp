// RDF/XML into graphs: the syntax forms, the refused and deprecated features with their
// reports, and agreement with rapper (raptor2) on the same documents.
#include <libxmp/rdfxmlparser.h>

#include "rdf_testutil.h"

using namespace xmptest;

namespace {

// Wraps the body in rdf:RDF with the prefixes rdf, dc and ex. Attributes use single quotes so that
// the C++ strings need no escapes. The extra text goes inside the start tag right after an
// attribute, so it has to begin with a space.
std::string Rdf(std::string const& body, std::string const& extraNs = "")
{
    return "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns:dc='http://purl.org/dc/elements/1.1/'"
           " xmlns:ex='http://ex.org/ns#'" +
           extraNs + ">" + body + "</rdf:RDF>";
}

// The same namespace as the ex prefix in the wrapper, so that names built from it match the parsed
// predicates.
constexpr char16_t kEx[] = u"http://ex.org/ns#";

} // namespace

TEST(RdfXmlParser, AgreesWithRapper)
{
    if (!HaveRdfPeer())
        GTEST_SKIP() << "rapper or rdflib missing";
    struct SCase {
        char const* name;
        std::string xml;
        // The default lets most cases leave this out. Only a case that rapper reads differently
        // names the other judge.
        char const* reference = "rapper";
    } const cases[] = {
        {"plain", Rdf("<rdf:Description rdf:about=''><dc:format>application/pdf</dc:format>"
                      "<ex:n xml:lang='de'>Wert</ex:n></rdf:Description>")},
        {"attributes", Rdf("<rdf:Description rdf:about='http://x/' ex:a='1' ex:b='zwei'/>")},
        // rapper leaves property attributes without the element's language.
        {"attribute_language", Rdf("<rdf:Description rdf:about='http://x/' ex:a='1' ex:b='zwei' xml:lang='de'/>"),
         "rdflib"},
        {"arrays", Rdf("<rdf:Description rdf:about=''><dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li>B</rdf:li>"
                       "</rdf:Seq></dc:creator><dc:subject><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></dc:subject>"
                       "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li><rdf:li xml:lang='en'>T</rdf:li>"
                       "</rdf:Alt></dc:title></rdf:Description>")},
        {"structures", Rdf("<rdf:Description rdf:about=''><ex:s rdf:parseType='Resource'><ex:f>1</ex:f><ex:g>2</ex:g>"
                           "</ex:s><ex:t><rdf:Description><ex:h>3</ex:h></rdf:Description></ex:t>"
                           "<ex:u ex:k='4'/></rdf:Description>")},
        {"references", Rdf("<rdf:Description rdf:about=''><ex:r rdf:resource='http://ex.org/other' ex:a='1'/>"
                           "<ex:q rdf:resource='rel'/></rdf:Description>"
                           "<rdf:Description rdf:about='http://ex.org/other'><ex:b>2</ex:b></rdf:Description>")},
        {"qualifiers", Rdf("<rdf:Description rdf:about=''><ex:v rdf:parseType='Resource'><rdf:value>v</rdf:value>"
                           "<ex:q>y</ex:q></ex:v></rdf:Description>")},
        {"typed", Rdf("<ex:Thing rdf:about='http://t/'><ex:p rdf:datatype='http://www.w3.org/2001/XMLSchema#int'>5"
                      "</ex:p><rdf:type rdf:resource='http://ex.org/ns#Other'/></ex:Thing>")},
        {"escapes", Rdf("<rdf:Description rdf:about=''><ex:e>a &amp; b &lt;c&gt; \"q\" \xC3\xA4\xE2\x82\xAC</ex:e>"
                        "<ex:empty></ex:empty></rdf:Description>")},
        {"base", Rdf("<rdf:Description rdf:about='sub/x' xml:base='http://other.org/dir/'><ex:p>1</ex:p>"
                     "</rdf:Description>")},
        // Items take the language of the nearest element with one, their own first.
        {"inherited_language", Rdf("<rdf:Description rdf:about=''><dc:title><rdf:Alt xml:lang='de'><rdf:li>T</rdf:li>"
                                   "<rdf:li xml:lang='en'>E</rdf:li><rdf:li>U</rdf:li></rdf:Alt></dc:title>"
                                   "<ex:p xml:lang='fr'><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></ex:p>"
                                   "<ex:q>n</ex:q></rdf:Description>")},
        {"nested_li", Rdf("<rdf:Seq rdf:about='http://s'><rdf:li>1</rdf:li><rdf:li><rdf:Bag><rdf:li>a</rdf:li>"
                          "</rdf:Bag></rdf:li><rdf:li>3</rdf:li></rdf:Seq>")},
    };
    // Each case gets a parser state of its own, so neither resources nor reports carry over from
    // the case before.
    for (auto const& c : cases) {
        SParsed parsed;
        ParseRdfXml(parsed, c.xml);
        std::string const verdict = CompareWithRapper(parsed, c.xml, c.name, c.reference);
        EXPECT_EQ(verdict.rfind("ISOMORPHIC", 0), 0u) << c.name << "\n" << verdict << parsed.Triples();
        // Agreement on the triples is not enough: these documents use only accepted syntax, so
        // even a warning fails the case.
        EXPECT_TRUE(parsed.handler.m_records.empty()) << c.name << "\n" << parsed.handler.Dump();
    }
}

TEST(RdfXmlParser, NodeElementWithoutRdfWrapper)
{
    SParsed parsed;
    ParseRdfXml(parsed, "<rdf:Description xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
                        "xmlns:ex='http://ex.org/ns#' rdf:about='http://a'><ex:p>1</ex:p></rdf:Description>");
    // The document's root is itself the node element, and that is accepted without a report.
    EXPECT_TRUE(parsed.handler.m_records.empty());
    RDF::CResource* a = parsed.Named(u"http://a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetPropertyNumber(), 1);
}

TEST(RdfXmlParser, ItemsAreNumberedPerResource)
{
    SParsed parsed;
    // The inner bag stands inside the second item. Its own item starts again at _1, and the outer
    // count goes on to _3 afterwards.
    ParseRdfXml(parsed, Rdf("<rdf:Seq rdf:about='http://s'><rdf:li>1</rdf:li><rdf:li><rdf:Bag><rdf:li>a</rdf:li>"
                            "</rdf:Bag></rdf:li><rdf:li>3</rdf:li></rdf:Seq>"));
    RDF::CResource* s = parsed.Named(u"http://s");
    ASSERT_NE(s, nullptr);
    // rdf:type rdf:Seq, then rdf:_1, rdf:_2, rdf:_3.
    ASSERT_EQ(s->GetPropertyNumber(), 4);
    EXPECT_EQ(s->GetPropertyValue(0)->_GetPredicate(), parsed.Name(kRdf, u"type"));
    EXPECT_EQ(s->GetPropertyValue(0)->_GetObject(), parsed.Named(u"http://www.w3.org/1999/02/22-rdf-syntax-ns#Seq"));
    EXPECT_EQ(s->GetPropertyValue(1)->_GetPredicate(), parsed.Name(kRdf, u"_1"));
    EXPECT_EQ(s->GetPropertyValue(2)->_GetPredicate(), parsed.Name(kRdf, u"_2"));
    EXPECT_EQ(s->GetPropertyValue(3)->_GetPredicate(), parsed.Name(kRdf, u"_3"));
    // The object is held as a general node, and the cast gives null if the nested element was read
    // as anything but a resource.
    auto* bag = dynamic_cast<RDF::CResource*>(s->GetPropertyValue(2)->_GetObject());
    ASSERT_NE(bag, nullptr);
    // Index 0 of the bag is its rdf:type, as with the sequence, so the first item is at 1.
    EXPECT_EQ(bag->GetPropertyValue(1)->_GetPredicate(), parsed.Name(kRdf, u"_1"));
    // The prefix declared in the document is carried over into the graph.
    EXPECT_EQ(A(parsed.graph->GetPrefix(parsed.graph->GetRdfNamespace())), "rdf");
}

TEST(RdfXmlParser, ValuesOfPropertyElements)
{
    SParsed parsed;
    // The language on the outer element reaches the property elements below it unless one sets its
    // own. The five property elements become the properties 0 to 4 in document order.
    ParseRdfXml(parsed, Rdf("<rdf:Description rdf:about='http://a' xml:lang='fr'>"
                            "<ex:s rdf:parseType='Resource'><ex:f>1</ex:f><ex:g>2</ex:g></ex:s>"
                            "<ex:r rdf:resource='http://r' ex:a='1'/>"
                            "<ex:two><rdf:Description><ex:x>1</ex:x></rdf:Description>"
                            "<rdf:Description><ex:y>2</ex:y></rdf:Description></ex:two>"
                            "<ex:lang>texte</ex:lang><ex:nolang xml:lang=''>text</ex:nolang>"
                            "</rdf:Description>"));
    EXPECT_TRUE(parsed.handler.m_records.empty()) << parsed.handler.Dump();
    RDF::CResource* a = parsed.Named(u"http://a");
    ASSERT_NE(a, nullptr);
    // This has to stop the test on failure, because the lines below use the indexes without
    // checking them.
    ASSERT_EQ(a->GetPropertyNumber(), 5);

    auto* s = dynamic_cast<RDF::CResource*>(a->GetPropertyValue(0)->_GetObject());
    ASSERT_NE(s, nullptr);
    // parseType="Resource" creates a blank resource for the value, with the child elements as its
    // properties.
    EXPECT_EQ(s->_GetUriRef(), nullptr);
    EXPECT_EQ(s->GetPropertyNumber(), 2);

    auto* r = dynamic_cast<RDF::CResource*>(a->GetPropertyValue(1)->_GetObject());
    ASSERT_EQ(r, parsed.Named(u"http://r"));
    ASSERT_EQ(r->GetPropertyNumber(), 1);
    EXPECT_EQ(r->GetPropertyValue(0)->_GetPredicate(), parsed.Name(kEx, u"a"));
    EXPECT_TRUE(static_cast<RDF::CLiteral*>(r->GetPropertyValue(0)->_GetObject())->_HasContent(XU(u"1")));

    // Only the first node element is the value.
    auto* two = dynamic_cast<RDF::CResource*>(a->GetPropertyValue(2)->_GetObject());
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->GetPropertyValue(0)->_GetPredicate(), parsed.Name(kEx, u"x"));
    // One blank resource is the value of ex:s and one that of ex:two. The second description
    // inside ex:two adds none.
    EXPECT_EQ(parsed.graph->GetAnonResourceEnd(), 2);

    auto* lang = dynamic_cast<RDF::CPlainLiteral*>(a->GetPropertyValue(3)->_GetObject());
    ASSERT_NE(lang, nullptr);
    EXPECT_TRUE(lang->_HasLang(XU(u"fr")));
    auto* nolang = dynamic_cast<RDF::CPlainLiteral*>(a->GetPropertyValue(4)->_GetObject());
    ASSERT_NE(nolang, nullptr);
    // The empty xml:lang cancels the inherited "fr", and the literal ends up with no language at
    // all.
    EXPECT_TRUE(nolang->_HasLang(nullptr));
}

TEST(RdfXmlParser, TypesAndUnqualifiedAttributes)
{
    SParsed parsed;
    ParseRdfXml(parsed, Rdf("<rdf:Description about='http://a' type='http://ex.org/ns#T'><ex:p>1</ex:p>"
                            "</rdf:Description>"));
    // Both "about" and "type" lack the rdf prefix, yet a single report is expected, and it names
    // only "about".
    ASSERT_EQ(parsed.handler.m_records.size(), 1u) << parsed.handler.Dump();
    SRecord const& warning = parsed.handler.m_records[0];
    EXPECT_EQ(warning.code, 0x0A09000Bu);
    EXPECT_EQ(warning.Property("attr1"), "about");
    EXPECT_EQ(warning.Property("attr2"), "about");
    EXPECT_TRUE(warning.Has("XPath"));
    RDF::CResource* a = parsed.Named(u"http://a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetPropertyNumber(), 2);
    // The attribute is read before the child elements, so the type comes first. Its value becomes
    // a resource and not a literal.
    EXPECT_EQ(a->GetPropertyValue(0)->_GetPredicate(), parsed.Name(kRdf, u"type"));
    EXPECT_EQ(a->GetPropertyValue(0)->_GetObject(), parsed.Named(u"http://ex.org/ns#T"));
}

TEST(RdfXmlParser, ReportsOfRefusedAndDeprecatedFeatures)
{
    struct SCase {
        char const* name;
        std::string body;
        // The options decide how a feature is reported. rdf:nodeID gives 0x8A090001 under
        // 0xFFFFFFFF but 0x0A098004 under 0, while a fragment in rdf:about is reported under 0 and
        // gives no report under 0xFFFFFFFF.
        unsigned int options;
        // The whole list is compared, in order, so a missing, additional or swapped report fails
        // the case.
        std::vector<TPDFErrorCode> codes;
        // Names one property of the first report and is null where none is checked. Later reports,
        // as in the first case, are compared by code only.
        char const* property;
        char const* value;
        // The count also shows how far a refusal reaches. A refused parseType='Literal' loses that
        // property, but the ex:q after it is read, which gives 1. With a refused rdf:ID on a
        // property element the statement itself stays, again 1.
        int properties;  // statements of the resource http://a, -1 when it must not exist
    } const cases[] = {
        {"about and ID", "<rdf:Description rdf:about='http://a' rdf:ID='x'><ex:p>1</ex:p></rdf:Description>",
         0xFFFFFFFF, {0x8A090001u, 0x0A098007u}, "feature", "rdf:ID", -1},
        {"ID allowed", "<rdf:Description rdf:ID='x'><ex:p>1</ex:p></rdf:Description>", 0, {0x0A098004u}, "feature",
         "rdf:ID", -1},
        {"nodeID", "<rdf:Description rdf:about='http://a'><ex:p><rdf:Description rdf:nodeID='n'/></ex:p>"
                   "</rdf:Description>",
         0xFFFFFFFF, {0x8A090001u}, "feature", "rdf:nodeID", 0},
        {"nodeID allowed", "<rdf:Description rdf:nodeID='n'/>", 0, {0x0A098004u}, "feature", "rdf:nodeID", -1},
        {"nodeID on property", "<rdf:Description rdf:about='http://a'><ex:p rdf:nodeID='n'/></rdf:Description>",
         0xFFFFFFFF, {0x8A090001u}, "feature", "rdf:nodeID", 0},
        {"bagID", "<rdf:Description rdf:about='http://a' rdf:bagID='b'/>", 0xFFFFFFFF, {0x8A090003u}, "feature",
         "rdf:bagID", -1},
        {"aboutEach", "<rdf:Description rdf:aboutEach='http://x'/>", 0xFFFFFFFF, {0x8A090003u}, "feature",
         "rdf:aboutEach", -1},
        {"fragment about", "<rdf:Description rdf:about='#frag'/>", 0, {0x0A098004u}, "feature",
         "fragment-only URI-reference(rdf:about='#...')", -1},
        {"fragment about accepted", "<rdf:Description rdf:about='#frag'/>", 0xFFFFFFFF, {}, nullptr, nullptr, -1},
        {"literal", "<rdf:Description rdf:about='http://a'><ex:p rdf:parseType='Literal'><b>x</b></ex:p>"
                    "<ex:q>1</ex:q></rdf:Description>",
         0xFFFFFFFF, {0x8A090001u}, "feature", "parseType='Literal'", 1},
        {"collection", "<rdf:Description rdf:about='http://a'><ex:p rdf:parseType='Collection'/></rdf:Description>",
         0xFFFFFFFF, {0x8A090001u}, "feature", "parseType='Collection'", 0},
        {"unknown parse type", "<rdf:Description rdf:about='http://a'><ex:p rdf:parseType='Odd'/></rdf:Description>",
         0xFFFFFFFF, {0x8A090008u}, "type", "Odd", 0},
        {"li attribute", "<rdf:Description rdf:about='http://a' rdf:li='x'/>", 0xFFFFFFFF, {0x8A090002u}, nullptr,
         nullptr, 1},
        {"reserved type", "<rdf:li rdf:about='http://a'/>", 0xFFFFFFFF, {0x8A090005u}, "n2", "typed node element name",
         -1},
        {"reserved property", "<rdf:Description rdf:about='http://a'><rdf:Description>x</rdf:Description>"
                              "</rdf:Description>",
         0xFFFFFFFF, {0x8A090005u}, "n2", "property name", 0},
        {"rdf outside vocabulary", "<rdf:Description rdf:about='http://a'><rdf:odd>x</rdf:odd></rdf:Description>",
         0xFFFFFFFF, {0x0A090006u}, "name", "odd", 1},
        {"no namespace", "<rdf:Description rdf:about='http://a'><plain>x</plain></rdf:Description>", 0xFFFFFFFF,
         {0x0A090009u}, "property", "plain", 0},
        {"relative datatype", "<rdf:Description rdf:about='http://a'><ex:p rdf:datatype='int'>5</ex:p>"
                              "</rdf:Description>",
         0xFFFFFFFF, {0x8A09000Au}, "uri", "int", 0},
        {"reification", "<rdf:Description rdf:about='http://a'><ex:p rdf:ID='s'>1</ex:p></rdf:Description>",
         0xFFFFFFFF, {0x8A090001u}, "feature", "rdf:ID", 1},
    };
    for (auto const& c : cases) {
        SParsed parsed;
        ParseRdfXml(parsed, Rdf(c.body), c.options);
        EXPECT_EQ(parsed.handler.Codes(), c.codes) << c.name << "\n" << parsed.handler.Dump();
        // The list may be empty when the codes already differ, and reading its first element would
        // then be invalid.
        if (c.property && !parsed.handler.m_records.empty()) {
            EXPECT_EQ(parsed.handler.m_records[0].Property(c.property), c.value) << c.name;
        }
        // Every report has to say where in the document it arose.
        for (auto const& r : parsed.handler.m_records)
            EXPECT_TRUE(r.Has("XPath")) << c.name;
        RDF::CResource* a = parsed.Named(u"http://a");
        // A resource that exists but has no statements is accepted here too, which is looser than
        // a missing one. Cases with 0 are stricter and need the resource to be there.
        if (c.properties < 0) {
            EXPECT_TRUE(a == nullptr || a->GetPropertyNumber() == 0) << c.name;
        } else {
            // A failure here leaves the whole test function, so the cases after it are not run.
            ASSERT_NE(a, nullptr) << c.name;
            EXPECT_EQ(a->GetPropertyNumber(), c.properties) << c.name;
        }
    }
}

TEST(RdfXmlParser, RefusedNodeElementLeavesNothing)
{
    // The reserved type name is refused before any resource exists.
    SParsed parsed;
    ParseRdfXml(parsed, Rdf("<rdf:li rdf:about='http://a'><ex:p>1</ex:p></rdf:li><rdf:Bag/>"));
    // The lookup must not create the resource it asks for, or this check could never hold.
    EXPECT_EQ(parsed.Named(u"http://a"), nullptr);
    // The one blank resource is the rdf:Bag that follows, so reading goes on after the refused
    // element.
    EXPECT_EQ(parsed.graph->GetAnonResourceEnd(), 1);
}

TEST(RdfXmlParser, HostileInputIsBounded)
{
    // Deep nesting beyond libxml2's limit: no document, and nothing runs away.
    std::string deep;
    // 3000 start tags and as many end tags: the text is well formed, and only its depth can make
    // it fail.
    for (int i = 0; i < 3000; ++i)
        deep += "<ex:p rdf:parseType='Resource'>";
    for (int i = 0; i < 3000; ++i)
        deep += "</ex:p>";
    std::string const xml = Rdf("<rdf:Description rdf:about=''>" + deep + "</rdf:Description>");
    CRecordingHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> stream = MemoryStream(xml);
    // The document is built directly and not through ParseRdfXml, because loading the XML is the
    // step that has to fail.
    RUV::CObjectPtr<XML::CDocument> document(new XML::CDocument(stream, nullptr, true, nullptr, &handler));
    EXPECT_FALSE(document->IsValid());

    // Nesting within the limit is read completely.
    std::string nested;
    // Each level is the value of the property around it, and the innermost one holds a literal.
    for (int i = 0; i < 100; ++i)
        nested += "<ex:p rdf:parseType='Resource'>";
    nested += "<ex:leaf>x</ex:leaf>";
    for (int i = 0; i < 100; ++i)
        nested += "</ex:p>";
    SParsed parsed;
    ParseRdfXml(parsed, Rdf("<rdf:Description rdf:about='http://a'>" + nested + "</rdf:Description>"));
    // One blank resource for each of the 100 levels. The leaf is a literal and adds none.
    EXPECT_EQ(parsed.graph->GetAnonResourceEnd(), 100);
    // Every level became the object of a property, so none of them is left on the lost list.
    EXPECT_EQ(parsed.graph->GetLostResourceEnd(), 0);
}

TEST(RdfXmlParser, LongNamesAndPrefixesAreReadWhole)
{
    // With the colon the qualified name is 301 characters long, so a reader that cut names at a
    // smaller fixed size would give a different local name or prefix below.
    std::string const prefix(100, 'p');
    std::string const local(200, 'l');
    SParsed parsed;
    ParseRdfXml(parsed, Rdf("<rdf:Description rdf:about='http://a' xmlns:" + prefix + "='http://l/'><" + prefix + ":" +
                            local + ">v</" + prefix + ":" + local + "></rdf:Description>"));
    EXPECT_TRUE(parsed.handler.m_records.empty()) << parsed.handler.Dump();
    RDF::CResource* a = parsed.Named(u"http://a");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->GetPropertyNumber(), 1);
    XML::CUri* predicate = a->GetPropertyValue(0)->_GetPredicate();
    EXPECT_EQ(A(parsed.graph->GetLocalName(predicate)), local);
    // The prefix is looked up by its namespace and has to come back with all 100 characters.
    EXPECT_EQ(A(parsed.graph->GetPrefix(parsed.graph->UriRefFromString(XU(u"http://l/")))), prefix);
}
