// The XMP rules on RDF graphs: reading graphs into value trees with the findings of the
// XMP data model, the bounds on hostile graphs, and writing trees back as graphs.
#include <libxmp/xmprdf.h>

#include "rdf_testutil.h"
#include "vorlex_test_env.h"

#include <chrono>

using namespace xmptest;

namespace {

// Wraps a body in the rdf:RDF root element and binds the prefixes rdf, dc, ex and q. A test that
// needs a further prefix has to declare it inside its body, as StrictFindings does with bad.
std::string Rdf(std::string const& body)
{
    return "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
           "xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:ex='http://ex.org/ns/' xmlns:q='http://q.org/ns/'>" +
           body + "</rdf:RDF>";
}

// These names must match the declarations in Rdf character for character, including the closing
// slash. With any difference, the lookups would ask for a namespace that the parsed body never
// used.
constexpr char16_t kDc[] = u"http://purl.org/dc/elements/1.1/";
constexpr char16_t kEx[] = u"http://ex.org/ns/";
constexpr char16_t kQ[] = u"http://q.org/ns/";

// Holds everything one reading leaves behind, so that a test can check the tree, the findings and
// the information loss together. Members are destroyed in reverse order: the metadata reference
// goes first, then the mapper, then the parsed graph with its handler.
struct SMapped {
    SParsed parsed;
    XMP::CRdfParser mapping;
    RUV::CObjectPtr<XMP::CMeta> meta;

    // Takes the name from the metadata's own pool, so meta must be set: call it after Map.
    XML::CUri* Ns(char16_t const* sz) { return meta->GetNamespacePool()->UriRefFromString(XU(sz)); }
    XMP::CNode* Get(char16_t const* ns, char16_t const* local) { return meta->_GetProperty(Ns(ns), XU(local)); }
    std::string Text(XMP::CNode* p) { return p && p->_GetTextContent() ? A(p->_GetTextContent()) : "<none>"; }
};

// Runs both stages, XML to RDF graph and graph to value tree. It fills a reference argument and
// returns void because the ASSERT macros of GoogleTest can only be used in void functions.
void Map(SMapped& m, std::string const& body, bool bStrict = false,
         XMP::TConformance eConformance = XMP::eConformancePDFA1)
{
    ParseRdfXml(m.parsed, Rdf(body), 0xFFFFFFFFu, nullptr);
    // Drops whatever the first stage reported. The same handler then serves the mapping, so
    // Codes() and m_records hold findings of ParseRdf alone, and index 0 is its first one.
    m.parsed.handler.m_records.clear();
    m.meta = m.mapping.ParseRdf(*m.parsed.graph, eConformance, &m.parsed.handler, bStrict);
    ASSERT_TRUE(m.meta);
}

} // namespace

TEST(XmpRdfParser, TopLevelResources)
{
    {
        SMapped m;
        // Two descriptions of the same name are one resource: format comes from the first and
        // source from the second, which gives the count of 2 without a finding.
        Map(m, "<rdf:Description rdf:about='uuid:a'><dc:format>f</dc:format></rdf:Description>"
               "<rdf:Description rdf:about='uuid:a'><dc:source>s</dc:source></rdf:Description>");
        EXPECT_TRUE(m.parsed.handler.m_records.empty()) << m.parsed.handler.Dump();
        EXPECT_EQ(A(m.meta->GetUri()->_GetString()), "uuid:a");
        EXPECT_EQ(m.meta->GetCount(), 2);
        EXPECT_FALSE(m.mapping.GetInformationLoss());
        EXPECT_EQ(A(m.meta->GetPrefix(m.Ns(kDc))), "dc");
    }
    {
        SMapped m;
        Map(m, "<rdf:Description rdf:about='uuid:a'><dc:format>f</dc:format></rdf:Description>"
               "<rdf:Description rdf:about='uuid:b'><dc:source>s</dc:source></rdf:Description>");
        // The second name is reported once and the first stays the name of the metadata. The
        // properties of uuid:b are still merged into the tree; what gets lost is that they
        // belonged to another resource.
        EXPECT_EQ(m.parsed.handler.Codes(), std::vector<TPDFErrorCode>{0x0A09C403u});
        EXPECT_EQ(A(m.meta->GetUri()->_GetString()), "uuid:a");
        EXPECT_EQ(m.Text(m.Get(kDc, u"source")), "s");
        EXPECT_TRUE(m.mapping.GetInformationLoss());
    }
    // A description without rdf:about is a finding in strict mode only. In both modes its
    // properties are read, the name is the empty string and nothing counts as lost.
    for (bool bStrict : {false, true}) {
        SMapped m;
        Map(m, "<rdf:Description><dc:format>f</dc:format></rdf:Description>", bStrict);
        EXPECT_EQ(m.parsed.handler.Codes(), bStrict ? std::vector<TPDFErrorCode>{0x0A09C40Cu}
                                                    : std::vector<TPDFErrorCode>{});
        EXPECT_EQ(m.Text(m.Get(kDc, u"format")), "f");
        EXPECT_FALSE(m.mapping.GetInformationLoss());
        EXPECT_EQ(A(m.meta->GetUri()->_GetString()), "");
    }
    {
        // A named value with properties of its own is also read at the top level.
        SMapped m;
        Map(m, "<rdf:Description rdf:about=''><ex:ref rdf:resource='uuid:r'/></rdf:Description>"
               "<rdf:Description rdf:about='uuid:r'><ex:f>1</ex:f></rdf:Description>");
        // The cast gives null both for a missing property and for a value of another kind, so the
        // one assertion below covers both.
        auto* ref = dynamic_cast<XMP::CStructure*>(m.Get(kEx, u"ref"));
        ASSERT_NE(ref, nullptr);
        // uuid:r is reached twice: as the value of ex:ref, where f is a field of the structure,
        // and as a described resource, where f becomes a property of the metadata. The second
        // reading accounts for the one finding.
        EXPECT_EQ(m.Text(ref->_GetProperty(m.Ns(kEx), XU(u"f"))), "1");
        EXPECT_EQ(m.Text(m.Get(kEx, u"f")), "1");
        EXPECT_EQ(m.parsed.handler.Codes(), std::vector<TPDFErrorCode>{0x0A09C403u});
    }
}

// An empty rdf:about names the packet's own resource, so descriptions about "" and about
// one other name describe one resource; two names that are not empty, or a resource that
// is also the value of a property, are still a second resource.
TEST(XmpRdfParser, EmptyAboutJoinsAnyName)
{
    struct SCase {
        char const* szBody;
        char const* szUri;    // the metadata's name afterwards
        int nFindings;        // 0x0A09C403 reports
        char const* szSource; // dc:source, read in every case
    };
    // The first three bodies mix "" with one name in different orders, and the name wins each
    // time. In the fourth, uuid:a has already joined "", so only uuid:b is foreign. In the last,
    // uuid:r is the value of ex:ref and therefore may not lend its name to the packet: the name
    // stays empty and one finding is made.
    SCase const cases[] = {
        {"<rdf:Description rdf:about=''><dc:format>f</dc:format></rdf:Description>"
         "<rdf:Description rdf:about='uuid:a'><dc:source>s</dc:source></rdf:Description>",
         "uuid:a", 0, "s"},
        {"<rdf:Description rdf:about='uuid:a'><dc:format>f</dc:format></rdf:Description>"
         "<rdf:Description rdf:about=''><dc:source>s</dc:source></rdf:Description>",
         "uuid:a", 0, "s"},
        {"<rdf:Description rdf:about=''><dc:format>f</dc:format></rdf:Description>"
         "<rdf:Description rdf:about='uuid:a'><dc:title>t</dc:title></rdf:Description>"
         "<rdf:Description rdf:about=''><dc:source>s</dc:source></rdf:Description>",
         "uuid:a", 0, "s"},
        {"<rdf:Description rdf:about=''><dc:format>f</dc:format></rdf:Description>"
         "<rdf:Description rdf:about='uuid:a'><dc:title>t</dc:title></rdf:Description>"
         "<rdf:Description rdf:about='uuid:b'><dc:source>s</dc:source></rdf:Description>",
         "uuid:a", 1, "s"},
        {"<rdf:Description rdf:about=''><dc:format>f</dc:format><ex:ref rdf:resource='uuid:r'/></rdf:Description>"
         "<rdf:Description rdf:about='uuid:r'><dc:source>s</dc:source></rdf:Description>",
         "", 1, "s"},
    };
    for (auto const& c : cases) {
        SCase const& test = c;
        SMapped m;
        Map(m, test.szBody);
        // All cases share the expectations below, so the trace adds the body to a failure message
        // to tell which case it was.
        SCOPED_TRACE(test.szBody);
        // Builds nFindings copies of the code. With 0 the vector is empty, so the comparison also
        // proves that no other code was reported.
        std::vector<TPDFErrorCode> const expected(static_cast<size_t>(test.nFindings), 0x0A09C403u);
        EXPECT_EQ(m.parsed.handler.Codes(), expected);
        EXPECT_EQ(m.mapping.GetInformationLoss(), test.nFindings > 0);
        EXPECT_EQ(A(m.meta->GetUri()->_GetString()), test.szUri);
        EXPECT_EQ(m.Text(m.Get(kDc, u"format")), "f");
        EXPECT_EQ(m.Text(m.Get(kDc, u"source")), test.szSource);
    }
}

TEST(XmpRdfParser, ArraysAndItems)
{
    SMapped m;
    // The four arrays cover a hole in the numbering, members that are no items, plain rdf:li items
    // and a language alternative.
    Map(m, "<rdf:Description rdf:about=''>"
           "<dc:gap><rdf:Bag><rdf:_1>a</rdf:_1><rdf:_3>c</rdf:_3></rdf:Bag></dc:gap>"
           "<dc:wrong><rdf:Bag><rdf:li>x</rdf:li><dc:subject>s</dc:subject><rdf:_0>z</rdf:_0></rdf:Bag></dc:wrong>"
           "<dc:seq><rdf:Seq><rdf:li>1</rdf:li><rdf:li>2</rdf:li></rdf:Seq></dc:seq>"
           "<dc:alt><rdf:Alt><rdf:li xml:lang='x-default'>d</rdf:li></rdf:Alt></dc:alt>"
           "</rdf:Description>");
    auto* gap = dynamic_cast<XMP::CBag*>(m.Get(kDc, u"gap"));
    ASSERT_NE(gap, nullptr);
    // Item number n is stored at index n - 1: _1 goes to 0 and _3 to 2, so the size is 3 although
    // only two items were given.
    ASSERT_EQ(gap->size(), 3);
    EXPECT_EQ(m.Text(gap->GetAt(0)), "a");
    // The hole is kept as a null entry, so code that walks an array has to expect null from GetAt.
    EXPECT_EQ(gap->GetAt(1), nullptr);
    EXPECT_EQ(m.Text(gap->GetAt(2)), "c");

    auto* wrong = dynamic_cast<XMP::CBag*>(m.Get(kDc, u"wrong"));
    ASSERT_NE(wrong, nullptr);
    // Only the rdf:li survives. dc:subject is no item property, and item numbers start at 1, so _0
    // is none either. Each is dropped with a finding of its own, in document order.
    EXPECT_EQ(wrong->size(), 1);
    ASSERT_EQ(m.parsed.handler.Codes(), (std::vector<TPDFErrorCode>{0x8A094405u, 0x8A094405u}));
    EXPECT_EQ(m.parsed.handler.m_records[0].Property("prefix"), "dc");
    EXPECT_EQ(m.parsed.handler.m_records[0].Property("name"), "subject");
    EXPECT_EQ(m.parsed.handler.m_records[1].Property("name"), "_0");
    EXPECT_TRUE(m.mapping.GetInformationLoss());

    EXPECT_NE(dynamic_cast<XMP::CSeq*>(m.Get(kDc, u"seq")), nullptr);
    auto* alt = dynamic_cast<XMP::CAlt*>(m.Get(kDc, u"alt"));
    ASSERT_NE(alt, nullptr);
    EXPECT_EQ(A(alt->_GetTextForLang(XU(u"x-default"))), "d");

    // Positions left empty are skipped when written: the numbers stay consecutive.
    XMP::CRdfGenerator generator;
    RUV::CObjectPtr<RDF::CGraph> graph = generator.GenerateRdf(*m.meta);
    RDF::CResource* root = graph->GetResource(m.meta->GetUri(), false);
    auto* bag = dynamic_cast<RDF::CResource*>(
        root->GetPropertyValue(root->GetPropertyBeginByPredicate(graph->UriRefFromNsLocalName(m.Ns(kDc), XU(u"gap"))))
            ->_GetObject());
    ASSERT_NE(bag, nullptr);
    // Three properties are the rdf:type of the bag and its two items.
    ASSERT_EQ(bag->GetPropertyNumber(), 3);
    // Index 0 is the type and index 1 is _1, so index 2 is the item read as _3. It is now written
    // as _2, which means that a round trip does not keep the hole.
    EXPECT_EQ(A(graph->GetLocalName(bag->GetPropertyValue(2)->_GetPredicate())), "_2");
}

TEST(XmpRdfParser, HugeItemNumbersCannotGrowArrays)
{
    // An item number near the 32-bit limit is kept as a value at the end of its array
    // instead of asking for billions of positions; one beyond it is no item at all.
    SMapped m;
    auto const start = std::chrono::steady_clock::now();
    // 2147483647 is 2^31 - 1 and 4294967297 is 2^32 + 1. Cut to 32 bits, the latter would turn
    // into 1 and collide with the real first item, so the number has to be checked before it is
    // narrowed.
    Map(m, "<rdf:Description rdf:about=''><dc:big><rdf:Seq><rdf:_2147483647>far</rdf:_2147483647>"
           "<rdf:_1>first</rdf:_1><rdf:_4294967297>beyond</rdf:_4294967297></rdf:Seq></dc:big></rdf:Description>");
    // The sizes alone would not show a reader that first allocates or walks billions of positions;
    // the time bound does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
    auto* big = dynamic_cast<XMP::CSeq*>(m.Get(kDc, u"big"));
    ASSERT_NE(big, nullptr);
    // "far" comes first in the document but ends up behind "first", directly after it. "beyond" is
    // missing.
    ASSERT_EQ(big->size(), 2);
    EXPECT_EQ(m.Text(big->GetAt(0)), "first");
    EXPECT_EQ(m.Text(big->GetAt(1)), "far");
    // One finding is for the item that lost its position and one for the item that was dropped;
    // both carry the same code.
    EXPECT_EQ(m.parsed.handler.Codes(), (std::vector<TPDFErrorCode>{0x8A094405u, 0x8A094405u}));
    EXPECT_TRUE(m.mapping.GetInformationLoss());

    // Sparse numbering within the statements' reach keeps its positions.
    SMapped n;
    // Two statements give five positions: _5 lands at index 4 and _2 at index 1. The higher number
    // comes first here, so the array must not depend on the order of the statements.
    Map(n, "<rdf:Description rdf:about=''><dc:s><rdf:Seq><rdf:_5>e</rdf:_5><rdf:_2>b</rdf:_2></rdf:Seq></dc:s>"
           "</rdf:Description>");
    auto* s = dynamic_cast<XMP::CSeq*>(n.Get(kDc, u"s"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size(), 5);
    EXPECT_EQ(n.Text(s->GetAt(4)), "e");
    EXPECT_FALSE(n.mapping.GetInformationLoss());
}

TEST(XmpRdfParser, QualifiersTypesAndLiterals)
{
    SMapped m;
    // ex:v is a resource, but its rdf:value turns it into a literal with the text "v", and q:x
    // beside it becomes a qualifier. ex:thing holds a node with a type, and ex:typed a literal
    // with a datatype.
    Map(m, "<rdf:Description rdf:about=''>"
           "<ex:v rdf:parseType='Resource'><rdf:value xml:lang='en'>v</rdf:value><q:x>y</q:x>"
           "<rdf:type rdf:resource='http://ex.org/ns/Ignored'/></ex:v>"
           "<ex:thing><ex:Thing><ex:f>1</ex:f></ex:Thing></ex:thing>"
           "<ex:typed rdf:datatype='http://www.w3.org/2001/XMLSchema#int'>5</ex:typed>"
           "</rdf:Description>");
    auto* v = dynamic_cast<XMP::CLiteral*>(m.Get(kEx, u"v"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(A(v->GetText()), "v");
    EXPECT_EQ(A(v->GetLanguage()), "en");
    ASSERT_TRUE(v->IsQualified());
    EXPECT_EQ(m.Text(v->GetQualifier(m.Ns(kQ), XU(u"x"))), "y");
    EXPECT_EQ(A(m.meta->GetPrefix(m.Ns(kQ))), "q");
    int nQualifiers = 0;
    // The count of 1 shows that neither the language nor the rdf:type is listed as a qualifier:
    // the language is read through GetLanguage, and the type is left out.
    for (int i = v->GetQualifierBegin(); i != v->GetQualifierEnd(); i = v->GetQualifierNext(i))
        ++nQualifiers;
    EXPECT_EQ(nQualifiers, 1);

    auto* thing = dynamic_cast<XMP::CStructure*>(m.Get(kEx, u"thing"));
    ASSERT_NE(thing, nullptr);
    // The type Thing is reported, yet the node is still read as a structure with its field.
    EXPECT_EQ(m.Text(thing->_GetProperty(m.Ns(kEx), XU(u"f"))), "1");
    auto* typed = dynamic_cast<XMP::CLiteral*>(m.Get(kEx, u"typed"));
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(A(typed->GetText()), "5");
    ASSERT_EQ(m.parsed.handler.Codes(), (std::vector<TPDFErrorCode>{0x0A09C407u, 0x0A09C408u}));
    // The first finding names ex:Thing, not the rdf:type inside ex:v, which comes earlier in the
    // document. A type beside rdf:value thus makes no finding of this kind.
    EXPECT_EQ(m.parsed.handler.m_records[0].Property("prefix"), "ex");
    EXPECT_EQ(m.parsed.handler.m_records[0].Property("name"), "Thing");
    EXPECT_TRUE(m.mapping.GetInformationLoss());
}

// A node typed by rdf:type names the type by the prefix bound to its namespace, or by the
// whole reference when no declared namespace holds it.
TEST(XmpRdfParser, TypeNamedByReference)
{
    struct SCase {
        char const* szType;
        char const* szPrefix;
        char const* szName;
    } const cases[] = {
        {"http://ex.org/ns/Kind", "ex", "Kind"},
        {"http://ex.org/ns/sub/Kind", "ex", "sub/Kind"},
        {"http://unknown.org/Kind", "", "http://unknown.org/Kind"},
    };
    for (SCase const& c : cases) {
        SMapped m;
        Map(m, std::string("<rdf:Description rdf:about=''><ex:v><rdf:Description>"
                           "<rdf:type rdf:resource='") +
                   c.szType + "'/><ex:f>1</ex:f></rdf:Description></ex:v></rdf:Description>");
        ASSERT_EQ(m.parsed.handler.Codes(), (std::vector<TPDFErrorCode>{0x0A09C407u})) << c.szType;
        EXPECT_EQ(m.parsed.handler.m_records[0].Property("prefix"), c.szPrefix) << c.szType;
        EXPECT_EQ(m.parsed.handler.m_records[0].Property("name"), c.szName) << c.szType;
    }
}

TEST(XmpRdfParser, StrictFindings)
{
    SMapped m;
    // Unlike the namespaces in Rdf, this one does not end in a slash or a hash, which XMP expects
    // so that namespace and local name can be joined. The typed top node ex:Top is the second
    // finding.
    Map(m, "<ex:Top rdf:about='' xmlns:bad='http://bad.org/ns'><bad:p>1</bad:p></ex:Top>", true);
    EXPECT_EQ(m.parsed.handler.Codes(), (std::vector<TPDFErrorCode>{0x0A09440Bu, 0x0A09C404u}));
    EXPECT_EQ(m.parsed.handler.m_records[0].Property("uri"), "http://bad.org/ns");
    EXPECT_EQ(m.parsed.handler.m_records[1].Property("name"), "Top");
    // These findings are about form: the values were all read, so no loss is recorded.
    EXPECT_FALSE(m.mapping.GetInformationLoss());

    SMapped n;
    // The same namespace under the other conformance level gives a different code, 0x0A09C40B in
    // place of 0x0A09440B. The plain rdf:Description removes the finding about the top node.
    Map(n, "<rdf:Description rdf:about='' xmlns:bad='http://bad.org/ns'><bad:p>1</bad:p></rdf:Description>", true,
        XMP::eConformancePDFA2);
    EXPECT_EQ(n.parsed.handler.Codes(), std::vector<TPDFErrorCode>{0x0A09C40Bu});
}

TEST(XmpRdfParser, RepeatedProperties)
{
    for (bool bStrict : {false, true}) {
        SMapped m;
        // Repeating a property with an equal value changes nothing in the tree, so it is reported
        // in strict mode only and is no loss.
        Map(m, "<rdf:Description rdf:about=''><dc:format>a</dc:format></rdf:Description>"
               "<rdf:Description rdf:about=''><dc:format>a</dc:format></rdf:Description>",
            bStrict);
        EXPECT_EQ(m.parsed.handler.Codes(), bStrict ? std::vector<TPDFErrorCode>{0x0A09C40Eu}
                                                    : std::vector<TPDFErrorCode>{});
        EXPECT_FALSE(m.mapping.GetInformationLoss());
    }
    SMapped m;
    // With different values the repetition is reported even without strict mode. The later value
    // replaces the earlier one, so "a" is lost.
    Map(m, "<rdf:Description rdf:about=''><dc:format>a</dc:format><dc:format>b</dc:format></rdf:Description>");
    ASSERT_EQ(m.parsed.handler.Codes(), std::vector<TPDFErrorCode>{0x0A09C40Eu});
    EXPECT_EQ(m.parsed.handler.m_records[0].Property("prefix"), "dc");
    EXPECT_EQ(m.parsed.handler.m_records[0].Property("name"), "format");
    EXPECT_EQ(m.Text(m.Get(kDc, u"format")), "b");
    EXPECT_TRUE(m.mapping.GetInformationLoss());
}

TEST(XmpRdfParser, CyclesAndSharedResourcesAreBounded)
{
    {
        // A resource that is its own value.
        SMapped m;
        // The value of ex:p is uuid:r itself. It is expanded once, with its field f, and the ex:p
        // inside that copy is cut. This makes the tree finite at the price of one finding.
        Map(m, "<rdf:Description rdf:about='uuid:r'><ex:f>1</ex:f><ex:p rdf:resource='uuid:r'/></rdf:Description>");
        EXPECT_EQ(m.parsed.handler.Codes(), std::vector<TPDFErrorCode>{0x8A09440Du});
        EXPECT_TRUE(m.mapping.GetInformationLoss());
        auto* p = dynamic_cast<XMP::CStructure*>(m.Get(kEx, u"p"));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(m.Text(p->_GetProperty(m.Ns(kEx), XU(u"f"))), "1");
        EXPECT_EQ(p->_GetProperty(m.Ns(kEx), XU(u"p")), nullptr);
    }
    {
        // Each level refers twice to the next: a naive reading would make 2^40 nodes.
        std::string body = "<rdf:Description rdf:about=''><ex:a rdf:resource='uuid:0'/><ex:b rdf:resource='uuid:0'/>"
                           "</rdf:Description>";
        // Describes uuid:0 to uuid:39, each naming its successor in both ex:a and ex:b. No
        // resource repeats on a path, so detecting cycles is not enough here: the total amount of
        // expanded nodes has to be bounded too.
        for (int i = 0; i < 40; ++i)
            body += "<rdf:Description rdf:about='uuid:" + std::to_string(i) + "'><ex:a rdf:resource='uuid:" +
                    std::to_string(i + 1) + "'/><ex:b rdf:resource='uuid:" + std::to_string(i + 1) +
                    "'/></rdf:Description>";
        SMapped m;
        auto const start = std::chrono::steady_clock::now();
        Map(m, body);
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
        EXPECT_TRUE(m.mapping.GetInformationLoss());
        // Reaching the bound may be reported once for the whole reading, but not again for every
        // reference that is cut.
        EXPECT_LE(m.parsed.handler.Count(0x8A09440Du), 1);
    }
    {
        // A long chain of references stays within the nesting bound.
        std::string body = "<rdf:Description rdf:about=''><ex:n rdf:resource='uuid:0'/></rdf:Description>";
        // A chain of 3000 levels has neither a cycle nor any branching, so depth is the one thing
        // that can stop it.
        for (int i = 0; i < 3000; ++i)
            body += "<rdf:Description rdf:about='uuid:" + std::to_string(i) + "'><ex:n rdf:resource='uuid:" +
                    std::to_string(i + 1) + "'/></rdf:Description>";
        SMapped m;
        Map(m, body);
        EXPECT_TRUE(m.mapping.GetInformationLoss());
        int nDepth = 0;
        // Follows ex:n from structure to structure. The cast in the condition ends the walk at a
        // null or at a value of another kind, so the place where the chain was cut needs no
        // special treatment.
        for (XMP::CNode* p = m.Get(kEx, u"n"); auto* s = dynamic_cast<XMP::CStructure*>(p);
             p = s->_GetProperty(m.Ns(kEx), XU(u"n")))
            ++nDepth;
        // The lower limit keeps the bound from becoming so tight that ordinary nesting is cut; the
        // upper one ties the tree to the parser's own constant.
        EXPECT_GT(nDepth, 100);
        EXPECT_LE(nDepth, XMP::CRdfParser::kMaxNesting);
    }
}

TEST(XmpRdfGenerator, TreesBecomeGraphs)
{
    CRecordingHandler handler;
    // This tree is built by hand instead of being read, so the generator is tested without the
    // parser.
    RUV::CObjectPtr<XMP::CMeta> meta(new XMP::CMeta(nullptr, nullptr, &handler));
    XML::CUri* dc = meta->GetPredefinedSchema(XMP::eSchemaDublinCore);
    XML::CUri* q = meta->GetNamespacePool()->UriRefFromString(XU(u"http://q.org/ns/"));
    {
        XMP::CRdfGenerator generator;
        RUV::CObjectPtr<RDF::CGraph> empty = generator.GenerateRdf(*meta);
        // The successor of the first resource is already the end: metadata without properties
        // still gives a graph with exactly one resource, the root.
        ASSERT_EQ(empty->GetResourceNext(empty->GetResourceBegin()), empty->GetResourceEnd());
        RDF::CResource* root = empty->GetResourceValue(empty->GetResourceBegin());
        ASSERT_NE(root, nullptr);
        // Compares pointers, not text. This works because the graph uses the metadata's namespace
        // pool, which is checked further below.
        EXPECT_EQ(root->_GetUriRef(), meta->GetUri());
        EXPECT_EQ(root->GetPropertyNumber(), 0);
    }
    // The order of the calls matters: title, creator and source are set in this sequence, and the
    // checks below fetch them from the root as properties 0, 1 and 2.
    meta->SetPropertyAltLang(dc, XU(u"title"), XU(u"T"));
    RUV::CObjectPtr<XMP::CSeq> seq(meta->CreateSeq());
    seq->Add(RUV::CObjectPtr<XMP::CNode>(meta->CreateLiteral(XU(u"a"), nullptr)));
    seq->Add(RUV::CObjectPtr<XMP::CNode>(meta->CreateLiteral(XU(u"b"), nullptr)));
    meta->_SetProperty(dc, XU(u"creator"), seq);
    RUV::CObjectPtr<XMP::CLiteral> qualified(meta->CreateLiteral(XU(u"v"), nullptr));
    // The qualifier is what keeps this value from being written as a bare literal; it needs a node
    // of its own in the graph.
    qualified->SetQualifier(q, XU(u"x"), RUV::CObjectPtr<XMP::CNode>(meta->CreateLiteral(XU(u"y"), nullptr)));
    meta->_SetProperty(dc, XU(u"source"), qualified);

    XMP::CRdfGenerator generator;
    RUV::CObjectPtr<RDF::CGraph> graph = generator.GenerateRdf(*meta);
    EXPECT_EQ(graph->GetUriNamespacePool(), meta->GetNamespacePool());
    RDF::CResource* root = graph->GetResource(meta->GetUri(), false);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetPropertyNumber(), 3);

    auto* title = dynamic_cast<RDF::CResource*>(root->GetPropertyValue(0)->_GetObject());
    ASSERT_NE(title, nullptr);
    // Index 1 is the first item, because the array's type takes index 0. The text was set without
    // naming a language and must come out marked x-default.
    auto* item = dynamic_cast<RDF::CPlainLiteral*>(title->GetPropertyValue(1)->_GetObject());
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->_HasLang(XU(u"x-default")));

    auto* creators = dynamic_cast<RDF::CResource*>(root->GetPropertyValue(1)->_GetObject());
    ASSERT_NE(creators, nullptr);
    // One type statement and two items. The type comes first, and the items follow as _1 and _2 in
    // the order in which they were added.
    ASSERT_EQ(creators->GetPropertyNumber(), 3);
    EXPECT_EQ(A(graph->GetLocalName(creators->GetPropertyValue(0)->_GetPredicate())), "type");
    EXPECT_EQ(A(static_cast<RDF::CResource*>(creators->GetPropertyValue(0)->_GetObject())->_GetUriRef()->_GetString()),
              "http://www.w3.org/1999/02/22-rdf-syntax-ns#Seq");
    EXPECT_EQ(A(graph->GetLocalName(creators->GetPropertyValue(1)->_GetPredicate())), "_1");
    EXPECT_EQ(A(graph->GetLocalName(creators->GetPropertyValue(2)->_GetPredicate())), "_2");

    auto* source = dynamic_cast<RDF::CResource*>(root->GetPropertyValue(2)->_GetObject());
    ASSERT_NE(source, nullptr);
    // A qualified literal becomes a resource with rdf:value first and its qualifiers after it.
    // This is the same shape that the parser turns back into a literal in
    // QualifiersTypesAndLiterals.
    ASSERT_EQ(source->GetPropertyNumber(), 2);
    EXPECT_EQ(A(graph->GetLocalName(source->GetPropertyValue(0)->_GetPredicate())), "value");
    EXPECT_TRUE(static_cast<RDF::CLiteral*>(source->GetPropertyValue(0)->_GetObject())->_HasContent(XU(u"v")));
    // The qualifier's predicate must be the very URI object the graph returns for this namespace
    // and local name, so equal text in another object would not pass.
    EXPECT_EQ(source->GetPropertyValue(1)->_GetPredicate(),
              graph->UriRefFromNsLocalName(q, XU(u"x")));
    // Covers both runs, since the handler has been attached from the start: neither the empty nor
    // the filled metadata may cause a finding.
    EXPECT_TRUE(handler.m_records.empty());
}
