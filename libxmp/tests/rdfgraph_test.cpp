// The RDF graph model: resources named and blank, the lost list, properties, literals.
#include <libxmp/rdfgraph.h>

#include "rdf_testutil.h"

using namespace xmptest;

namespace {

// The cast gives the null first argument a pointer type. SharedNamespacePool below passes a
// CUriNamespacePool in the same position.
struct SGraph {
    RUV::CObjectPtr<RDF::CGraph> graph{new RDF::CGraph(static_cast<XML::CUriPool*>(nullptr), nullptr)};
    XML::CUri* Uri(char16_t const* sz) { return graph->UriRefFromString(XU(sz)); }
    // The namespace is looked up first and the local name joined to it. Tests compare URIs by
    // pointer, so equal text has to give the same CUri from one graph.
    XML::CUri* Name(char16_t const* ns, char16_t const* local)
    {
        return graph->UriRefFromNsLocalName(Uri(ns), XU(local));
    }
};

} // namespace

TEST(RdfGraph, ResourcesNamedAndBlank)
{
    SGraph g;
    EXPECT_EQ(A(g.graph->GetRdfNamespace()->_GetString()), "http://www.w3.org/1999/02/22-rdf-syntax-ns#");
    XML::CUri* a = g.Uri(u"http://ex.org/a");
    // This lookup has to stay ahead of the creating call, because afterwards the same URI is found
    // with either flag.
    EXPECT_EQ(g.graph->GetResource(a, false), nullptr);
    RDF::CResource* r = g.graph->GetResource(a, true);
    EXPECT_EQ(g.graph->GetResource(a, true), r);
    EXPECT_EQ(g.graph->GetResource(a, false), r);
    EXPECT_TRUE(r->IsValid());
    EXPECT_EQ(g.graph->GetResource(nullptr, false), nullptr);

    // A null URI matches nothing when only looking up, but with creation on, each call makes a new
    // blank resource.
    RDF::CResource* b1 = g.graph->GetResource(nullptr, true);
    RDF::CResource* b2 = g.graph->GetResource(nullptr, true);
    EXPECT_NE(b1, b2);
    EXPECT_FALSE(b1->IsValid());
    EXPECT_EQ(b1->_GetUriRef(), nullptr);
    // Only blank resources count here, so r is left out. Both also start on the lost list, since
    // no property has them as its object yet.
    EXPECT_EQ(g.graph->GetAnonResourceEnd(), 2);
    EXPECT_EQ(g.graph->GetLostResourceEnd(), 2);
    EXPECT_EQ(g.graph->GetResourceValue(g.graph->GetResourceBegin()), r);

    // Becoming an object takes a blank resource off the lost list, once.
    XML::CUri* p = g.Name(u"http://ex.org/ns#", u"p");
    ASSERT_NE(r->AddProperty(p, b1), nullptr);
    EXPECT_EQ(g.graph->GetLostResourceEnd(), 1);
    // The list closes up when b1 leaves, so b2 moves from index 1 to index 0.
    EXPECT_EQ(g.graph->GetLostResourceValue(0), b2);
    EXPECT_EQ(g.graph->GetAnonResourceEnd(), 2);
    r->AddProperty(p, b1);
    EXPECT_EQ(g.graph->GetLostResourceEnd(), 1);
    EXPECT_EQ(b1->GetObjectNode(), b1->GetObjectNode());
    EXPECT_EQ(r->GetPropertyValue(0)->_GetObject(), b1);
    EXPECT_EQ(g.graph->GetAnonResourceValue(5), nullptr);
}

TEST(RdfGraph, PropertiesAndNamespaces)
{
    SGraph g;
    RDF::CResource* r = g.graph->GetResource(g.Uri(u""), true);
    XML::CUri* nsA = g.Uri(u"http://a/");
    XML::CUri* nsB = g.Uri(u"http://b/");
    XML::CUri* p = g.Name(u"http://a/", u"p");
    XML::CUri* q = g.Name(u"http://b/", u"q");
    RUV::CObjectPtr<RDF::CPlainLiteral> lit(g.graph->CreatePlainLiteral(XU(u"v"), nullptr));

    // A null on either side is refused with a null result, and nothing is left behind: the count
    // stays 0 and the namespace range stays empty.
    EXPECT_EQ(r->AddProperty(p, nullptr), nullptr);
    EXPECT_EQ(r->AddProperty(nullptr, lit), nullptr);
    EXPECT_EQ(r->GetPropertyNumber(), 0);
    EXPECT_EQ(r->GetNamespaceBegin(), r->GetNamespaceEnd());

    // The order p, q, p gives the indexes 0, 1, 2 that the searches below rely on.
    r->AddProperty(p, lit);
    r->AddProperty(q, RUV::CObjectPtr<RDF::CNode>(g.graph->CreatePlainLiteral(XU(u"w"), XU(u"en"))));
    r->AddProperty(p, RUV::CObjectPtr<RDF::CNode>(g.graph->CreatePlainLiteral(XU(u"x"), nullptr)));
    EXPECT_EQ(r->GetPropertyNumber(), 3);
    EXPECT_EQ(r->GetPropertyBeginByPredicate(p), 0);
    EXPECT_EQ(r->GetPropertyBeginByPredicate(nullptr), r->GetPropertyEnd());
    EXPECT_EQ(r->GetPropertyBeginByPredicate(g.Name(u"http://a/", u"none")), r->GetPropertyEnd());
    EXPECT_EQ(r->GetPropertyBeginByNamespace(nsB), 1);
    // The search starts after the given index. From 0 it passes over q at 1 and stops at 2; from 2
    // nothing is left, so the end comes back.
    EXPECT_EQ(r->GetPropertyNextByNamespace(0, nsA), 2);
    EXPECT_EQ(r->GetPropertyNextByNamespace(2, nsA), r->GetPropertyEnd());
    std::vector<XML::CUri*> namespaces;
    // The walk skips namespaces already seen: three properties give two entries, in order of first
    // use.
    for (int i = r->GetNamespaceBegin(); i != r->GetNamespaceEnd(); i = r->GetNamespaceNext(i))
        namespaces.push_back(r->GetNamespaceValue(i));
    EXPECT_EQ(namespaces, (std::vector<XML::CUri*>{nsA, nsB}));
    // One reference is held by lit here and one by the first property. Replacing that property's
    // object below brings the count back to 1.
    EXPECT_EQ(lit->GetRefCount(), 2);
    EXPECT_EQ(r->GetPropertyValue(0)->_GetObject(), lit.get());

    // The removed property is handed over in an owning pointer and stays usable. An index past the
    // end gives an empty pointer instead.
    RUV::CObjectPtr<RDF::CProperty> removed = r->RemoveProperty(1);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->_GetPredicate(), q);
    EXPECT_EQ(r->GetPropertyNumber(), 2);
    EXPECT_FALSE(r->RemoveProperty(7));

    // Replacing the object of a property.
    RDF::CResource* other = g.graph->GetResource(g.Uri(u"http://o"), true);
    EXPECT_EQ(r->GetPropertyValue(0)->_SetObject(other), other);
    EXPECT_EQ(lit->GetRefCount(), 1);
}

TEST(RdfGraph, Literals)
{
    SGraph g;
    RUV::CObjectPtr<RDF::CPlainLiteral> plain(g.graph->CreatePlainLiteral(XU(u"content"), nullptr));
    unsigned short buffer[16];
    // The fill pattern shows which units a call has written.
    std::fill(std::begin(buffer), std::end(buffer), 0xAAAA);
    EXPECT_EQ(plain->_GetContent(buffer, 3), 3u);
    EXPECT_EQ(buffer[2], 'n');
    EXPECT_EQ(buffer[3], 0xAAAA);  // no terminator written
    // The seven letters and a terminator make 8. With room for only 3, the call above returned 3
    // and wrote no terminator.
    EXPECT_EQ(plain->_GetContent(buffer, 16), 8u);
    EXPECT_EQ(A(buffer), "content");
    EXPECT_EQ(plain->_GetContent(nullptr, 16), 0u);
    EXPECT_TRUE(plain->_HasContent(XU(u"content")));
    EXPECT_FALSE(plain->_HasContent(XU(u"conten")));
    EXPECT_FALSE(plain->_HasContent(nullptr));
    EXPECT_TRUE(plain->_HasLang(nullptr));
    EXPECT_TRUE(plain->IsValid());

    RUV::CObjectPtr<RDF::CPlainLiteral> french(g.graph->CreatePlainLiteral(XU(u"texte"), XU(u"fr")));
    EXPECT_FALSE(french->_HasLang(nullptr));
    EXPECT_TRUE(french->_HasLang(XU(u"fr")));
    // Two letters and the terminator.
    EXPECT_EQ(french->_GetLang(buffer, 16), 3u);

    RUV::CObjectPtr<RDF::CPlainLiteral> empty(g.graph->CreatePlainLiteral(nullptr, nullptr));
    // Null content is kept as null and matches null, but leaves the literal invalid.
    EXPECT_TRUE(empty->_HasContent(nullptr));
    EXPECT_FALSE(empty->IsValid());

    XML::CUri* type = g.Uri(u"http://www.w3.org/2001/XMLSchema#int");
    RUV::CObjectPtr<RDF::CTypedLiteral> typed(g.graph->CreateTypedLiteral(XU(u"5"), type));
    EXPECT_EQ(typed->_GetType(), type);
    EXPECT_TRUE(typed->IsValid());
    RUV::CObjectPtr<RDF::CTypedLiteral> untyped(g.graph->CreateTypedLiteral(XU(u"5"), nullptr));
    EXPECT_FALSE(untyped->IsValid());
    EXPECT_EQ(static_cast<RDF::CNode*>(typed.get())->GetObjectNode()->GetNode(), typed.get());
}

TEST(RdfGraph, SharedNamespacePool)
{
    RUV::CObjectPtr<RDF::CUriNamespacePool> pool(new RDF::CUriNamespacePool());
    RUV::CObjectPtr<RDF::CGraph> graph(new RDF::CGraph(pool.get(), nullptr));
    XML::CUri* ns = pool->UriRefFromString(XU(u"http://purl.org/dc/elements/1.1/"));
    graph->SetPrefix(ns, XU(u"dc"));
    EXPECT_EQ(A(pool->GetPrefix(ns)), "dc");
    EXPECT_EQ(graph->GetUriNamespacePool(), pool.get());
    // The graph has no resources, so the namespace it lists comes from the shared pool.
    EXPECT_EQ(graph->GetNamespaceValue(graph->GetNamespaceBegin()), ns);
    EXPECT_TRUE(graph->IsValid());
}
