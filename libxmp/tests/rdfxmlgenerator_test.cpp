// Graphs written as RDF/XML: the abbreviated forms chosen by the option bits, namespace
// declarations and invented prefixes, literals with language and datatype, and round
// trips judged by rapper (raptor2) with rdflib's isomorphism.
#include <libxmp/rdfxmlgenerator.h>

#include "rdf_testutil.h"

using namespace xmptest;

namespace {

// Shorthand for building graphs: every URI, resource and literal comes from the one graph, so
// resources can be linked freely within a builder but not across two of them.
struct SBuilder {
    RUV::CObjectPtr<RDF::CGraph> graph{new RDF::CGraph(static_cast<XML::CUriPool*>(nullptr), nullptr)};

    XML::CUri* Uri(char16_t const* sz) { return graph->UriRefFromString(XU(sz)); }
    XML::CUri* Name(char16_t const* ns, char16_t const* local)
    {
        return graph->UriRefFromNsLocalName(Uri(ns), XU(local));
    }
    XML::CUri* RdfName(char16_t const* local) { return graph->UriRefFromNsLocalName(graph->GetRdfNamespace(), XU(local)); }
    // Asking twice for the same name gives the same resource, so statements can be added to it in
    // several places.
    RDF::CResource* Named(char16_t const* sz) { return graph->GetResource(Uri(sz), true); }
    // Each call makes another resource, so keep the pointer: there is no name to find it by again.
    RDF::CResource* Blank() { return graph->GetResource(nullptr, true); }
    // A missing language is passed on as null and not run through XU, because a null language
    // means a literal without one.
    void Literal(RDF::CResource* r, XML::CUri* p, char16_t const* text, char16_t const* lang = nullptr)
    {
        // The temporary pointer drops its reference at the end of the statement. The property
        // holds its own, which keeps the literal alive.
        r->AddProperty(p, RUV::CObjectPtr<RDF::CNode>(graph->CreatePlainLiteral(XU(text), lang ? XU(lang) : nullptr)));
    }
    void Prefix(char16_t const* ns, char16_t const* prefix) { graph->SetPrefix(Uri(ns), XU(prefix)); }
};

// The graph written with the options, as serialised XML text.
std::string Generate(RDF::CGraph& graph, unsigned int nOptions)
{
    RUV::CObjectPtr<XML::CDocument> document(new XML::CDocument(nullptr, nullptr));
    RDF::CXmlGenerator generator;
    XML::CElement* pRoot = generator.GenerateXml(graph, document, nOptions);
    // The ASSERT macros return without a value and cannot be used in a function that returns a
    // string, so the failure is recorded here and the empty text is returned by hand.
    EXPECT_NE(pRoot, nullptr);
    if (!pRoot)
        return "";
    // The generator returns the root without putting it into the document. Without this call the
    // root would be missing from the output.
    document->AppendChild(pRoot);
    RUV::CObjectPtr<RUV::CMemoryStream> out(new RUV::CMemoryStream());
    document->Serialize(out);
    return ReadAll(out);
}

size_t Count(std::string const& text, std::string const& part)
{
    size_t n = 0;
    // The search goes on one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// rapper's reading of the XML against the graph itself.
std::string RoundTrip(RDF::CGraph& graph, std::string const& xml, std::string const& name)
{
    // Both files stay in the scratch directory under this name. Some tests read them again for a
    // second comparison, so a name must not be shared by two graphs or option sets.
    std::string const xmlPath = ScratchPath(name + ".rdf");
    std::string const ntPath = ScratchPath(name + ".nt");
    WriteFile(xmlPath, xml);
    // The triples are written straight from the graph and not from the XML, so a fault of the
    // generator shows up as a difference between the two files.
    std::string const triples = CNTriplesWriter().Write(graph);
    WriteFile(ntPath, triples);
    // The verdict has to come first, because callers test only how the text begins. The triples
    // after it are there for the failure message.
    return OracleCompare(xmlPath, ntPath) + "\nour triples:\n" + triples;
}

// Where the peer is installed, it reads the XML as the graph itself.
void ExpectRoundTrip(RDF::CGraph& graph, std::string const& xml, std::string const& name)
{
    // Without the peer this check is passed over quietly, so the text searches in the calling test
    // still count.
    if (!HaveRdfPeer())
        return;
    std::string const verdict = RoundTrip(graph, xml, name);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // test for a prefix.
    EXPECT_EQ(verdict.rfind("ISOMORPHIC", 0), 0u) << verdict << xml;
}

constexpr char16_t kA[] = u"http://a.org/ns/";
constexpr char16_t kB[] = u"http://b.org/ns/";

} // namespace

TEST(RdfXmlGenerator, OneDescriptionPerNamespace)
{
    SBuilder b;
    b.Prefix(kA, u"a");
    b.Prefix(kB, u"b");
    b.Prefix(kRdf, u"rdf");
    RDF::CResource* r = b.Named(u"");
    // The namespaces alternate a, b, a, so the output has to gather "one" and "three" into one
    // description although "two" was added between them.
    b.Literal(r, b.Name(kA, u"one"), u"1");
    b.Literal(r, b.Name(kB, u"two"), u"2");
    b.Literal(r, b.Name(kA, u"three"), u"3");
    std::string const xml = Generate(*b.graph, 0xCC);
    EXPECT_EQ(Count(xml, "<rdf:Description "), 2u) << xml;
    EXPECT_EQ(Count(xml, "rdf:about=\"\""), 2u) << xml;
    // The inner search finds the first start tag and the outer one goes on a character later, so
    // the text is cut exactly where the second description begins.
    size_t const second = xml.find("<rdf:Description", xml.find("<rdf:Description") + 1);
    std::string const first = xml.substr(0, second);
    std::string const rest = xml.substr(second);
    EXPECT_NE(first.find("xmlns:a=\"http://a.org/ns/\""), std::string::npos) << xml;
    EXPECT_NE(first.find("<a:one>1</a:one>"), std::string::npos) << xml;
    EXPECT_NE(first.find("<a:three>3</a:three>"), std::string::npos) << xml;
    EXPECT_NE(rest.find("xmlns:b=\"http://b.org/ns/\""), std::string::npos) << xml;
    EXPECT_NE(rest.find("<b:two>2</b:two>"), std::string::npos) << xml;
    // Neither a name nor a declaration of the first namespace may reach the second description.
    // The short search text works because rdf, xmlns, b and http do not end in "a".
    EXPECT_EQ(rest.find("a:"), std::string::npos) << xml;
}

TEST(RdfXmlGenerator, NestedResourcesArraysAndLiterals)
{
    SBuilder b;
    b.Prefix(kA, u"a");
    b.Prefix(kRdf, u"rdf");
    RDF::CResource* r = b.Named(u"");
    // A blank resource with plain fields and no rdf:type, which is expected as
    // parseType="Resource" on the property element.
    RDF::CResource* s = b.Blank();
    b.Literal(s, b.Name(kA, u"f"), u"1");
    b.Literal(s, b.Name(kA, u"g"), u"2");
    r->AddProperty(b.Name(kA, u"s"), s);

    RDF::CResource* seq = b.Blank();
    // The rdf:type statement turns the blank resource into a typed element, rdf:Seq, and is not
    // written out as a property of its own.
    seq->AddProperty(b.RdfName(u"type"), b.graph->GetResource(b.RdfName(u"Seq"), true));
    b.Literal(seq, b.RdfName(u"_1"), u"x");
    b.Literal(seq, b.RdfName(u"_2"), u"y");
    r->AddProperty(b.Name(kA, u"list"), seq);

    // The numbering jumps from _1 to _3. An rdf:li in second place would be read back as _2, so
    // the last item has to keep its explicit name.
    RDF::CResource* gap = b.Blank();
    gap->AddProperty(b.RdfName(u"type"), b.graph->GetResource(b.RdfName(u"Bag"), true));
    b.Literal(gap, b.RdfName(u"_1"), u"x");
    b.Literal(gap, b.RdfName(u"_3"), u"z");
    r->AddProperty(b.Name(kA, u"gap"), gap);

    r->AddProperty(b.Name(kA, u"typed"),
                   RUV::CObjectPtr<RDF::CNode>(b.graph->CreateTypedLiteral(
                       XU(u"5"), b.Uri(u"http://www.w3.org/2001/XMLSchema#int"))));
    b.Literal(r, b.Name(kA, u"esc"), u"a<b & c>");

    std::string const xml = Generate(*b.graph, 0xCC);
    EXPECT_NE(xml.find("rdf:parseType=\"Resource\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<a:f>1</a:f>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<rdf:Seq>"), std::string::npos) << xml;
    // Two items come from the sequence and one from the bag, whose other item is written as
    // rdf:_3.
    EXPECT_EQ(Count(xml, "<rdf:li>"), 3u) << xml;
    EXPECT_NE(xml.find("<rdf:_3>z</rdf:_3>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("rdf:datatype=\"http://www.w3.org/2001/XMLSchema#int\">5<"), std::string::npos) << xml;
    EXPECT_NE(xml.find("a&lt;b &amp; c&gt;"), std::string::npos) << xml;
    ExpectRoundTrip(*b.graph, xml, "nested");
}

TEST(RdfXmlGenerator, LanguagesInScope)
{
    SBuilder b;
    b.Prefix(kA, u"a");
    b.Prefix(kRdf, u"rdf");
    RDF::CResource* r = b.Named(u"");
    RDF::CResource* s = b.Blank();
    // The German literal comes first, so its language is the one that lands on the element. The
    // second literal has none and must not inherit it.
    b.Literal(s, b.Name(kA, u"de"), u"Wert", u"de");
    b.Literal(s, b.Name(kA, u"none"), u"value");
    r->AddProperty(b.Name(kA, u"s"), s);
    b.Literal(r, b.Name(kA, u"title"), u"T", u"x-default");

    // Option 0x02 puts the German literal on the element as an attribute with xml:lang,
    // so the literal without language below it needs an empty xml:lang.
    std::string const xml = Generate(*b.graph, 0x02);
    EXPECT_NE(xml.find("xml:lang=\"\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("xml:lang=\"x-default\""), std::string::npos) << xml;
    if (HaveRdfPeer()) {
        std::string const verdict = RoundTrip(*b.graph, xml, "languages");
        // rapper ignores xml:lang on property attributes; judge with rdflib as well.
        std::string const xmlPath = ScratchPath("languages.rdf");
        std::string const ntPath = ScratchPath("languages.nt");
        // RoundTrip has to run before this, because it writes the two files that are compared
        // here.
        std::string const rdflib = OracleCompare(xmlPath, ntPath, "rdflib");
        EXPECT_EQ(rdflib.rfind("ISOMORPHIC", 0), 0u) << rdflib << xml;
    }

    // A literal whose language is already in scope gets none of its own.
    SBuilder c;
    c.Prefix(kA, u"a");
    c.Prefix(kRdf, u"rdf");
    RDF::CResource* t = c.Named(u"");
    RDF::CResource* inner = c.Blank();
    c.Literal(inner, c.Name(kA, u"x"), u"1", u"en");
    c.Literal(inner, c.Name(kA, u"y"), u"2", u"en");
    t->AddProperty(c.Name(kA, u"s"), inner);
    std::string const xml2 = Generate(*c.graph, 0x02);
    // Both literals are in "en", so a single xml:lang on their element serves the two of them.
    EXPECT_EQ(Count(xml2, "xml:lang"), 1u) << xml2;
}

TEST(RdfXmlGenerator, AttributeCandidates)
{
    SBuilder b;
    b.Prefix(kA, u"a");
    b.Prefix(kRdf, u"rdf");
    // A repeated predicate is written as elements, the other literal as an attribute.
    RDF::CResource* r = b.Named(u"http://r/");
    // The repeat is not adjacent: "once" stands between the two. XML allows an attribute name only
    // once per element, so both values of "twice" need elements.
    b.Literal(r, b.Name(kA, u"twice"), u"1");
    b.Literal(r, b.Name(kA, u"once"), u"x");
    b.Literal(r, b.Name(kA, u"twice"), u"2");
    // The first literal fixes the language; literals in another one become elements.
    RDF::CResource* q = b.Named(u"http://q/");
    // "en2" comes after the French literal and still becomes an attribute, so one literal in
    // another language does not end the choice for those that follow.
    b.Literal(q, b.Name(kA, u"en1"), u"e", u"en");
    b.Literal(q, b.Name(kA, u"fr"), u"f", u"fr");
    b.Literal(q, b.Name(kA, u"en2"), u"e2", u"en");
    // Numbered items are never attributes.
    RDF::CResource* s = b.Named(u"http://s/");
    // The item is expected as an rdf:li element, even under the option that turns other literals
    // into attributes.
    b.Literal(s, b.RdfName(u"_1"), u"i");
    std::string const xml = Generate(*b.graph, 0x02);
    EXPECT_EQ(Count(xml, "<a:twice"), 2u) << xml;
    EXPECT_NE(xml.find("a:once=\"x\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("xml:lang=\"en\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("a:en1=\"e\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("a:en2=\"e2\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("xml:lang=\"fr\">f</a:fr>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<rdf:li>i</rdf:li>"), std::string::npos) << xml;
}

TEST(RdfXmlGenerator, PrefixesTakenOrUnusable)
{
    // dc is declared on rdf:RDF for another namespace: the property's namespace gets dc_0.
    SBuilder b;
    // Two namespaces ask for the same prefix. The first to be declared keeps dc, the second gets
    // the same text with _0 added.
    b.Prefix(kA, u"dc");
    b.Prefix(kB, u"dc");
    b.Prefix(kRdf, u"rdf");
    RDF::CResource* r = b.Named(u"");
    b.Literal(r, b.Name(kA, u"x"), u"1");
    b.Literal(r, b.Name(kB, u"y"), u"2");
    std::string const xml = Generate(*b.graph, 0x20);
    EXPECT_NE(xml.find("xmlns:dc=\"http://a.org/ns/\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("xmlns:dc_0=\"http://b.org/ns/\""), std::string::npos) << xml;

    // A prefix bound further out to another namespace is not reused further in, even on
    // another element: a nested property of the outer namespace would change meaning.
    SBuilder c;
    c.Prefix(kA, u"p");
    c.Prefix(kB, u"p");
    c.Prefix(kRdf, u"rdf");
    RDF::CResource* top = c.Named(u"");
    RDF::CResource* outer = c.Blank();
    RDF::CResource* inner = c.Blank();
    c.Literal(inner, c.Name(kA, u"z"), u"deep");
    // The elements nest as a:x, b:y, a:z. Declaring p for the second namespace on y would hide the
    // outer p, and z inside it would be read in the wrong namespace. With p_0 on y, the outer p
    // keeps its meaning down to z.
    outer->AddProperty(c.Name(kB, u"y"), inner);
    top->AddProperty(c.Name(kA, u"x"), outer);
    std::string const xml2 = Generate(*c.graph, 0x0C);
    EXPECT_NE(xml2.find("p_0"), std::string::npos) << xml2;
    ExpectRoundTrip(*c.graph, xml2, "shadow");

    // Prefixes that cannot be written are replaced.
    SBuilder d;
    // A name with a space cannot be an XML prefix, and xmlns is reserved by the namespace rules.
    d.Prefix(kA, u"not valid");
    d.Prefix(kB, u"xmlns");
    d.Prefix(kRdf, u"rdf");
    RDF::CResource* q = d.Named(u"");
    d.Literal(q, d.Name(kA, u"x"), u"1");
    d.Literal(q, d.Name(kB, u"y"), u"2");
    std::string const xml3 = Generate(*d.graph, 0xCC);
    // Only the absence of the bad prefixes is checked, so the generator is free in what it
    // invents. The round trip then shows that the names still mean the same.
    EXPECT_EQ(xml3.find("not valid"), std::string::npos) << xml3;
    EXPECT_EQ(xml3.find("xmlns:xmlns"), std::string::npos) << xml3;
    ExpectRoundTrip(*d.graph, xml3, "unusable");
}

// With a declaration on every property element, each one declares the prefix anew:
// the declarations of the elements before are out of scope, however many there were.
TEST(RdfXmlGenerator, DeclarationsPerElementStayFree)
{
    SBuilder b;
    b.Prefix(kA, u"a");
    b.Prefix(kRdf, u"rdf");
    RDF::CResource* r = b.Named(u"");
    // Every predicate is different, p0 to p1999, which gives 2000 sibling elements in one
    // namespace.
    for (int i = 0; i < 2000; ++i)
        b.Literal(r, b.graph->UriRefFromNsLocalName(b.Uri(kA), U8("p" + std::to_string(i)).c_str()), u"v");
    std::string const xml = Generate(*b.graph, 0x00);
    EXPECT_EQ(Count(xml, "xmlns:a=\"http://a.org/ns/\""), 2000u);
    // An invented prefix would show that a declaration on an earlier sibling was still taken to be
    // in scope.
    EXPECT_EQ(Count(xml, "a_0"), 0u);
    EXPECT_EQ(Count(xml, "<a:p1999 xmlns:a="), 1u);
}

TEST(RdfXmlGenerator, RoundTripsUnderEveryStyle)
{
    // Here the whole test is skipped, because each of its checks needs the peer.
    if (!HaveRdfPeer())
        GTEST_SKIP() << "rapper or rdflib missing";
    SBuilder b;
    b.Prefix(kA, u"a");
    b.Prefix(kB, u"b");
    b.Prefix(kRdf, u"rdf");
    // The graph brings together a plain literal, one with a language, a nested structure, an array
    // and a second named resource, so that each style meets all of them.
    RDF::CResource* r = b.Named(u"");
    b.Literal(r, b.Name(kA, u"one"), u"1");
    b.Literal(r, b.Name(kB, u"two"), u"zwei", u"de");
    RDF::CResource* s = b.Blank();
    b.Literal(s, b.Name(kB, u"f"), u"field");
    r->AddProperty(b.Name(kA, u"s"), s);
    RDF::CResource* bag = b.Blank();
    bag->AddProperty(b.RdfName(u"type"), b.graph->GetResource(b.RdfName(u"Bag"), true));
    b.Literal(bag, b.RdfName(u"_1"), u"i1");
    // A value with a qualifier, used as the second item of the bag: the resource has rdf:value and
    // one more property.
    RDF::CResource* item = b.Blank();
    b.Literal(item, b.RdfName(u"value"), u"v");
    b.Literal(item, b.Name(kA, u"q"), u"qual");
    bag->AddProperty(b.RdfName(u"_2"), item);
    r->AddProperty(b.Name(kB, u"bag"), bag);
    RDF::CResource* other = b.Named(u"http://other/");
    b.Literal(other, b.Name(kA, u"o"), u"o");

    // Bit 0x01 is in none of these values; ReferencesAndInvalidInput covers it. Bit 0x10 is set
    // only together with others, in 0x1C and 0xFE.
    for (unsigned int options : {0x00u, 0x02u, 0x04u, 0x08u, 0x0Cu, 0x1Cu, 0x20u, 0x40u, 0x80u, 0xCCu, 0xFEu}) {
        std::string const xml = Generate(*b.graph, options);
        // The number is decimal, so 0xCC writes style204.rdf, while the failure messages below
        // print the options in hexadecimal.
        std::string const name = "style" + std::to_string(options);
        std::string const verdict = RoundTrip(*b.graph, xml, name);
        // This holds for 0x02 and 0xFE in the list. The rdflib comparison reads the files that
        // RoundTrip has just written.
        if (options & 0x02u) {
            // rapper drops the element's language from attributes; rdflib keeps it.
            std::string const rdflib = OracleCompare(ScratchPath(name + ".rdf"), ScratchPath(name + ".nt"), "rdflib");
            EXPECT_EQ(rdflib.rfind("ISOMORPHIC", 0), 0u) << std::hex << options << "\n" << rdflib << xml;
        } else {
            EXPECT_EQ(verdict.rfind("ISOMORPHIC", 0), 0u) << std::hex << options << "\n" << verdict << xml;
        }
    }
}

TEST(RdfXmlGenerator, ReferencesAndInvalidInput)
{
    SBuilder b;
    b.Prefix(kA, u"a");
    b.Prefix(kRdf, u"rdf");
    RDF::CResource* r = b.Named(u"http://r/");
    r->AddProperty(b.Name(kA, u"ref"), b.Named(u"http://target/"));
    std::string const xml = Generate(*b.graph, 0x01);
    EXPECT_NE(xml.find("rdf:resource=\"http://target/\"/>"), std::string::npos) << xml;
    std::string const xml2 = Generate(*b.graph, 0x00);
    // The position is kept so that the next search starts at the property element and finds the
    // description nested after it.
    size_t const ref = xml2.find("<a:ref");
    ASSERT_NE(ref, std::string::npos) << xml2;
    EXPECT_NE(xml2.find("<rdf:Description rdf:about=\"http://target/\"/>", ref), std::string::npos) << xml2;
    // Under 0x04 a named value keeps its name as a reference.
    std::string const xml3 = Generate(*b.graph, 0x04);
    EXPECT_NE(xml3.find("<rdf:Description rdf:about=\"http://target/\"/>"), std::string::npos) << xml3;
    // parseType="Resource" has no place for a name, so using it here would turn the named target
    // into a blank resource.
    EXPECT_EQ(xml3.find("parseType"), std::string::npos) << xml3;

    RDF::CXmlGenerator generator;
    RUV::CObjectPtr<XML::CDocument> document(new XML::CDocument(nullptr, nullptr));
    // A null document is answered with null, even for a graph that was written without trouble
    // above.
    EXPECT_EQ(generator.GenerateXml(*b.graph, nullptr, 0xCC), nullptr);
}
