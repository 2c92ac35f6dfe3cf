// The XMP value tree: names and their splits, structures, arrays, literals, qualifiers,
// predefined schemas and the path that errors collect on their way up.
#include <libxmp/xmptree.h>

#include <duzuru/system/ruvdate.h>

#include "xmptree_testutil.h"

#include <string>

using namespace xmptest;

namespace {

// No test checks this value. Reports are judged by the properties and the message they carry when
// they reach the handler.
constexpr TPDFErrorCode kAnyReport = 0x0A09CC02u;

// Member order matters: meta is given the address of handler, and dc is looked up through meta.
// Members are destroyed in reverse, so the handler also outlives the tree that reports to it.
struct STree {
    CRecordingHandler handler;
    RUV::CObjectPtr<XMP::CMeta> meta{new XMP::CMeta(nullptr, nullptr, &handler)};
    XML::CUri* dc = meta->GetPredefinedSchema(XMP::eSchemaDublinCore);

    // Takes URIs from the root's own pool. Namespaces are compared by pointer, so one from another
    // pool would not match even with the same text.
    XML::CUri* Ns(char16_t const* sz) { return meta->GetNamespacePool()->UriRefFromString(XU(sz)); }
    // Makes a new error for each call, so the path collected by one report cannot run into the
    // next.
    void Report(XMP::CNode* pNode) { RUV::IErrorContext::ReportError(pNode, new RUV::CError(kAnyReport)); }
    std::string LastPath() const
    {
        // back() on an empty vector is undefined, so a marker text stands in that matches no
        // expected path and makes the failure readable.
        return handler.m_records.empty() ? "<no report>" : handler.m_records.back().Property("XmpPath");
    }
};

} // namespace

TEST(XmpNamespacePool, FullNamesSplitOnceAndHaveALengthLimit)
{
    RUV::CObjectPtr<RDF::CUriNamespacePool> pool(new RDF::CUriNamespacePool());
    XML::CUri* ns = pool->UriRefFromString(XU(u"http://ex.org/a/"));
    XML::CUri* full = pool->UriRefFromNsLocalName(ns, XU(u"x"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(A(full->_GetString()), "http://ex.org/a/x");
    EXPECT_EQ(pool->GetNamespace(full), ns);
    EXPECT_EQ(A(pool->GetLocalName(full)), "x");
    // Forming the same name again gives the same object, which is why pointer comparison is enough
    // here.
    EXPECT_EQ(pool->UriRefFromNsLocalName(ns, XU(u"x")), full);

    // The same full name split differently is refused.
    XML::CUri* nsNoSlash = pool->UriRefFromString(XU(u"http://ex.org/a"));
    EXPECT_EQ(pool->UriRefFromNsLocalName(nsNoSlash, XU(u"/x")), nullptr);
    EXPECT_EQ(pool->GetNamespace(full), ns);

    // 255 units are accepted, 256 refused.
    U16 base = U(u"http://ex.org/a/");
    // The limit applies to the whole name, not to the local part: base has 16 units, so 239
    // letters make 255 and 240 make 256.
    U16 local255(255 - base.size(), 'n');
    U16 local256(256 - base.size(), 'n');
    EXPECT_NE(pool->UriRefFromNsLocalName(ns, local255.c_str()), nullptr);
    EXPECT_EQ(pool->UriRefFromNsLocalName(ns, local256.c_str()), nullptr);

    // Never-formed URIs have no split; null arguments are harmless.
    EXPECT_EQ(pool->GetLocalName(ns), nullptr);
    EXPECT_EQ(pool->GetNamespace(nullptr), nullptr);
    EXPECT_EQ(pool->UriRefFromString(nullptr), nullptr);
}

TEST(XmpNamespacePool, PrefixTableKeepsFirstBindingOrder)
{
    RUV::CObjectPtr<RDF::CUriNamespacePool> pool(new RDF::CUriNamespacePool());
    XML::CUri* a = pool->UriRefFromString(XU(u"http://a/"));
    XML::CUri* b = pool->UriRefFromString(XU(u"http://b/"));
    pool->SetPrefix(a, XU(u"pa"));
    pool->SetPrefix(b, XU(u"pb"));
    // Binding a namespace again changes its prefix but neither adds an entry nor moves it: a stays
    // ahead of b in the walk below.
    pool->SetPrefix(a, XU(u"pa2"));
    // A null namespace or a null prefix changes nothing. The walk still finds two entries, and a
    // keeps "pa2" instead of losing its prefix.
    pool->SetPrefix(nullptr, XU(u"x"));
    pool->SetPrefix(a, nullptr);
    EXPECT_EQ(A(pool->GetPrefix(a)), "pa2");
    std::vector<XML::CUri*> order;
    for (int i = pool->GetNamespaceBegin(); i != pool->GetNamespaceEnd(); i = pool->GetNamespaceNext(i))
        order.push_back(pool->GetNamespaceValue(i));
    EXPECT_EQ(order, (std::vector<XML::CUri*>{a, b}));
    // Interning a URI binds no prefix to it, so the answer is null.
    EXPECT_EQ(pool->GetPrefix(pool->UriRefFromString(XU(u"http://c/"))), nullptr);
}

// Thousands of names, as a packet's items give, in a fragment and a path namespace; a
// name formed first without a namespace takes the one it is formed with later.
TEST(XmpNamespacePool, ManyNamesKeepTheirSplits)
{
    RUV::CObjectPtr<RDF::CUriNamespacePool> pool(new RDF::CUriNamespacePool());
    XML::CUri* const spaces[] = {pool->UriRefFromString(XU(u"http://ex.org/a#")),
                                 pool->UriRefFromString(XU(u"http://ex.org/b/"))};
    // With no namespace given, the whole text counts as the local name. The loop below forms the
    // same text again, this time with a namespace.
    XML::CUri* late = pool->UriRefFromNsLocalName(nullptr, XU(u"http://ex.org/b/_7"));
    EXPECT_EQ(pool->GetNamespace(late), nullptr);
    EXPECT_EQ(A(pool->GetLocalName(late)), "http://ex.org/b/_7");
    std::vector<XML::CUri*> names;
    for (int i = 0; i < 3000; ++i) {
        // Each number is used twice, once per namespace: i = 14 gives "_7" in the first and i = 15
        // gives "_7" in the second.
        U16 const local = U8("_" + std::to_string(i / 2));
        names.push_back(pool->UriRefFromNsLocalName(spaces[i % 2], local.c_str()));
        ASSERT_NE(names.back(), nullptr) << i;
    }
    EXPECT_EQ(names[15], late);
    // A second pass, made once all names exist, shows that later additions left the earlier splits
    // and texts as they were.
    for (int i = 0; i < 3000; ++i) {
        std::string const local = "_" + std::to_string(i / 2);
        EXPECT_EQ(pool->GetNamespace(names[i]), spaces[i % 2]) << i;
        EXPECT_EQ(A(pool->GetLocalName(names[i])), local) << i;
        EXPECT_EQ(A(names[i]->_GetScheme()), "http") << i;
        EXPECT_EQ(A(names[i]->_GetString()), A(spaces[i % 2]->_GetString()) + local) << i;
        // Looking up the full text finds the object that was formed from two parts; both ways
        // share one table of names.
        EXPECT_EQ(pool->UriRefFromString(names[i]->_GetString()), names[i]) << i;
    }
    // i = 2 falls in the namespace ending in "#", so its local name is the fragment. i = 3 falls
    // in the one ending in "/", so its local name is the end of the path.
    EXPECT_EQ(A(names[2]->_GetFragment()), "_1");
    EXPECT_EQ(A(names[3]->_GetPath()), "/b/_1");

    // Binding the same prefix again and again, then another and back.
    pool->SetPrefix(spaces[0], XU(u"pa"));
    pool->SetPrefix(spaces[0], XU(u"pa"));
    pool->SetPrefix(spaces[1], XU(u"pb"));
    pool->SetPrefix(spaces[0], XU(u"pc"));
    EXPECT_EQ(A(pool->GetPrefix(spaces[0])), "pc");
    // A prefix that was replaced can be bound again, and the other namespace keeps its own
    // throughout.
    pool->SetPrefix(spaces[0], XU(u"pa"));
    EXPECT_EQ(A(pool->GetPrefix(spaces[0])), "pa");
    EXPECT_EQ(A(pool->GetPrefix(spaces[1])), "pb");
}

TEST(XmpTree, LiteralTextForms)
{
    STree t;
    struct SCase {
        RUV::CObjectPtr<XMP::CLiteral> literal;
        char const* text;
    };
    // The last argument is the zone offset in minutes: 60 is written as +01:00, and -330, which is
    // 5 * 60 + 30 west, as -05:30. The one before it is the fraction of a second; -1 leaves it out
    // of the text.
    RUV::CDate date(2024, 3, 1, 10, 20, 30, -1, 60);
    RUV::CDate dateOnly(2024, 3, 1);
    RUV::CDate withFraction(2024, 3, 1, 10, 20, 30, 125, -330);
    // The checks after the loop pick cases by index: 0 must stay a literal that is no date and 4
    // the full date.
    SCase const cases[] = {
        {t.meta->CreateLiteral(true), "True"},
        {t.meta->CreateLiteral(false), "False"},
        {t.meta->CreateLiteral(-12), "-12"},
        {t.meta->CreateLiteral(2.5), "2.5"},
        {t.meta->CreateLiteral(&date), "2024-03-01T10:20:30+01:00"},
        {t.meta->CreateLiteral(&dateOnly), "2024-03-01"},
        // A fraction of a second needs more than the short form's room; it is kept whole.
        {t.meta->CreateLiteral(&withFraction), "2024-03-01T10:20:30.125-05:30"},
        {t.meta->CreateLiteral(nullptr, nullptr), ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(A(c.literal->GetText()), c.text);
        EXPECT_FALSE(c.literal->HasLanguage()) << c.text;
    }
    RUV::CDate back;
    // The text carries the offset, so reading it back gives the same point in time as well as the
    // same fields.
    EXPECT_TRUE(cases[4].literal->_GetDateContent(&back));
    EXPECT_EQ(back.GetTime(), date.GetTime());
    EXPECT_EQ(back.second, 30);
    // "True" is no date, so the call returns false, and it does so with a null target too.
    EXPECT_FALSE(cases[0].literal->_GetDateContent(&back));
    EXPECT_FALSE(cases[0].literal->_GetDateContent(nullptr));

    // URI content is interned in the root's pool.
    RUV::CObjectPtr<XMP::CLiteral> uri(t.meta->CreateLiteral(XU(u"http://ex.org/"), nullptr));
    EXPECT_EQ(uri->_GetUriContent(), t.Ns(u"http://ex.org/"));
}

TEST(XmpTree, AltLanguageLookupIsExact)
{
    STree t;
    RUV::CObjectPtr<XMP::CAlt> alt(t.meta->CreateAlt());
    alt->Add(RUV::CObjectPtr<XMP::CNode>(t.meta->CreateLiteral(XU(u"one"), XU(u"en"))));
    // There is no fallback in either direction: asking for "x-default" does not settle for the
    // only item, and the next line shows that letter case counts.
    EXPECT_EQ(alt->GetValueForLang(XU(u"x-default")), nullptr);
    EXPECT_EQ(alt->GetValueForLang(XU(u"EN")), nullptr);
    // An alternative may hold nodes that are not literals. The search for "de" below has to pass
    // this structure and still end in null.
    alt->Add(RUV::CObjectPtr<XMP::CNode>(t.meta->CreateStructure()));
    alt->Add(RUV::CObjectPtr<XMP::CNode>(t.meta->CreateLiteral(XU(u"two"), XU(u"en"))));
    // Two items are marked "en"; the first one added wins.
    EXPECT_EQ(A(alt->_GetTextForLang(XU(u"en"))), "one");
    EXPECT_EQ(alt->_GetTextForLang(XU(u"de")), nullptr);
}

TEST(XmpTree, SetPropertyHelpersMakeOneItem)
{
    STree t;
    EXPECT_TRUE(t.meta->SetPropertyAltLang(t.dc, XU(u"title"), XU(u"T")));
    EXPECT_TRUE(t.meta->SetPropertySeq(t.dc, XU(u"creator"), XU(u"C")));
    EXPECT_TRUE(t.meta->SetPropertyBag(t.dc, XU(u"subject"), XU(u"S")));
    EXPECT_TRUE(t.meta->SetPropertyAlt(t.dc, XU(u"rights"), XU(u"R")));
    EXPECT_TRUE(t.meta->SetPropertyLiteral(t.dc, XU(u"format"), XU(u"F")));

    // _GetProperty returns the base type, so the cast is the real check of which container the
    // helper made: a wrong kind turns into null.
    auto* title = dynamic_cast<XMP::CAlt*>(t.meta->_GetProperty(t.dc, XU(u"title")));
    ASSERT_NE(title, nullptr);
    ASSERT_EQ(title->size(), 1);
    EXPECT_EQ(A(dynamic_cast<XMP::CLiteral*>(title->GetAt(0))->GetLanguage()), "x-default");
    EXPECT_NE(dynamic_cast<XMP::CSeq*>(t.meta->_GetProperty(t.dc, XU(u"creator"))), nullptr);
    EXPECT_NE(dynamic_cast<XMP::CBag*>(t.meta->_GetProperty(t.dc, XU(u"subject"))), nullptr);
    auto* rights = dynamic_cast<XMP::CAlt*>(t.meta->_GetProperty(t.dc, XU(u"rights")));
    ASSERT_NE(rights, nullptr);
    // This is what sets SetPropertyAlt apart from SetPropertyAltLang: the item carries no
    // language, not even "x-default".
    EXPECT_FALSE(dynamic_cast<XMP::CLiteral*>(rights->GetAt(0))->HasLanguage());
    EXPECT_EQ(A(t.meta->_GetProperty(t.dc, XU(u"format"))->_GetTextContent()), "F");
    EXPECT_EQ(t.meta->_GetProperty(t.dc, XU(u"missing")), nullptr);
}

TEST(XmpTree, PropertyOrderAndSharedNamespace)
{
    STree t;
    XML::CUri* a = t.Ns(u"http://a/");
    XML::CUri* b = t.Ns(u"http://b/");
    RUV::CObjectPtr<XMP::CStructure> s(t.meta->CreateStructure());
    auto set = [&](XML::CUri* ns, char16_t const* name, char16_t const* text) {
        // The temporary CObjectPtr gives up its reference at the end of the statement, which
        // leaves the structure as the owner of the literal.
        s->_SetProperty(ns, XU(name), RUV::CObjectPtr<XMP::CNode>(t.meta->CreateLiteral(XU(text), nullptr)));
    };
    auto names = [&]() {
        std::string out;
        for (int i = s->GetBegin(); i != s->GetEnd(); i = s->GetNext(i))
            out += A(s->GetName(i)) + "=" + A(s->GetValue(i)->_GetTextContent()) + " ";
        return out;
    };
    set(a, u"p", u"1");
    // GetNamespace answers with the one namespace that the properties share, and with null once
    // they are mixed.
    EXPECT_EQ(s->GetNamespace(), a);
    set(a, u"q", u"2");
    EXPECT_EQ(s->GetNamespace(), a);
    set(b, u"r", u"3");
    EXPECT_EQ(s->GetNamespace(), nullptr);
    EXPECT_EQ(s->_RemoveProperty(b, XU(u"r"))->_GetTextContent()[0], '3');
    // Only p and q are left, both in a, yet the answer stays null: removing a property does not
    // bring the shared namespace back.
    EXPECT_EQ(s->GetNamespace(), nullptr);

    set(b, u"r", u"3");
    set(a, u"p", u"1b");  // replaced in place
    EXPECT_EQ(names(), "p=1b q=2 r=3 ");
    s->_RemoveProperty(a, XU(u"p"));
    set(a, u"p", u"1c");  // set again after removal: last
    EXPECT_EQ(names(), "q=2 r=3 p=1c ");

    set(b, u"s", u"4");
    // Moves every property into a. The order before is q, r, p, s. Those already in a, q and p,
    // come first, and the moved r and s follow in their old order.
    s->SetNamespace(a);
    EXPECT_EQ(s->GetNamespace(), a);
    EXPECT_EQ(names(), "q=2 p=1c r=3 s=4 ");
    for (int i = s->GetBegin(); i != s->GetEnd(); i = s->GetNext(i))
        EXPECT_EQ(s->GetSchema(i), a);
    // Find goes by node identity: s, set under b, is now found under a, while a node that is not a
    // property here gives -1.
    EXPECT_NE(s->Find(s->_GetProperty(a, XU(u"s"))), -1);
    EXPECT_EQ(s->Find(t.meta), -1);
    EXPECT_EQ(s->_RemoveProperty(b, XU(u"none")).get(), nullptr);
}

TEST(XmpTree, RemovedNodesAreDetached)
{
    STree t;
    t.meta->SetPropertyLiteral(t.dc, XU(u"format"), XU(u"x"));
    // A plain pointer without a reference of its own, otherwise the count checked below would be
    // 2. It stays valid after the removal because removed holds the node.
    XMP::CNode* node = t.meta->_GetProperty(t.dc, XU(u"format"));
    EXPECT_EQ(node->GetParentContext(), static_cast<RUV::IErrorContext*>(t.meta.get()));
    RUV::CObjectPtr<XMP::CNode> removed = t.meta->_RemoveProperty(t.dc, XU(u"format"));
    EXPECT_EQ(removed.get(), node);
    EXPECT_EQ(removed->GetRefCount(), 1);
    // The root remains the error context of the node even though it no longer holds it.
    EXPECT_EQ(removed->GetParentContext(), static_cast<RUV::IErrorContext*>(t.meta.get()));
    EXPECT_EQ(t.meta->GetCount(), 0);
}

TEST(XmpTree, Qualifiers)
{
    STree t;
    XML::CUri* q = t.Ns(u"http://q/");
    RUV::CObjectPtr<XMP::CLiteral> lit(t.meta->CreateLiteral(XU(u"v"), nullptr));
    EXPECT_FALSE(lit->IsQualified());
    // Begin and end are equal on an unqualified node, so the usual loop runs zero times, and the
    // getters give null for an index that does not exist.
    EXPECT_EQ(lit->GetQualifierBegin(), -1);
    EXPECT_EQ(lit->GetQualifierEnd(), -1);
    EXPECT_EQ(lit->GetQualifierValue(0), nullptr);
    EXPECT_EQ(lit->GetQualifierKey(0), nullptr);
    EXPECT_EQ(lit->GetQualifier(q, XU(u"a")), nullptr);

    lit->SetQualifier(q, XU(u"a"), RUV::CObjectPtr<XMP::CNode>(t.meta->CreateLiteral(XU(u"1"), nullptr)));
    lit->SetQualifier(q, XU(u"b"), RUV::CObjectPtr<XMP::CNode>(t.meta->CreateLiteral(XU(u"2"), nullptr)));
    EXPECT_TRUE(lit->IsQualified());
    std::string seen;
    for (int i = lit->GetQualifierBegin(); i != lit->GetQualifierEnd(); i = lit->GetQualifierNext(i)) {
        EXPECT_EQ(lit->GetQualifierSchema(i), q);
        seen += A(lit->GetQualifierName(i)) + A(lit->GetQualifierValue(i)->_GetTextContent());
        EXPECT_EQ(A(lit->GetQualifierKey(i)->_GetString()), "http://q/" + A(lit->GetQualifierName(i)));
    }
    EXPECT_EQ(seen, "a1b2");
    EXPECT_EQ(A(lit->RemoveQualifier(q, XU(u"a"))->_GetTextContent()), "1");
    // One qualifier is left, so the node still counts as qualified; only removing the last one
    // clears that.
    EXPECT_TRUE(lit->IsQualified());
    EXPECT_EQ(lit->RemoveQualifier(q, XU(u"zz")).get(), nullptr);
    lit->RemoveQualifier(q, XU(u"b"));
    EXPECT_FALSE(lit->IsQualified());
}

TEST(XmpTree, PredefinedSchemasAndRootUri)
{
    STree t;
    XML::CUri* pdfaid = t.meta->GetPredefinedSchema(XMP::eSchemaPDFAid);
    ASSERT_NE(pdfaid, nullptr);
    EXPECT_EQ(A(pdfaid->_GetString()), "http://www.aiim.org/pdfa/ns/id/");
    EXPECT_EQ(t.meta->GetPredefinedSchema(XMP::eSchemaPDFAid), pdfaid);
    EXPECT_EQ(t.meta->GetPredefinedSchema(XMP::eSchemaNone), nullptr);
    // The valid values run from 0 to 18, as the loop below checks, so 19 is the first one past the
    // end.
    EXPECT_EQ(t.meta->GetPredefinedSchema(static_cast<XMP::TPredefinedSchema>(19)), nullptr);
    for (int i = 0; i <= 18; ++i)
        EXPECT_NE(t.meta->GetPredefinedSchema(static_cast<XMP::TPredefinedSchema>(i)), nullptr) << i;
    EXPECT_EQ(std::string(XMP::GetPredefinedSchemaPrefix(XMP::eFSchemaResourceEvent)), "stEvt");
    EXPECT_EQ(t.meta->GetPrefix(pdfaid), nullptr);  // nothing bound by the lookup

    ASSERT_NE(t.meta->GetUri(), nullptr);
    EXPECT_EQ(A(t.meta->GetUri()->_GetString()), "");
    EXPECT_TRUE(t.meta->IsValid());
    XML::CUri* uri = t.meta->SetUri(t.Ns(u"uuid:1"));
    EXPECT_EQ(t.meta->GetUri(), uri);
    // Passing null does not leave the root without a URI: the call still returns an object that
    // can be read.
    EXPECT_EQ(A(t.meta->SetUri(nullptr)->_GetString()), "");
}

TEST(XmpTree, DeleteSchemaByIdentity)
{
    STree t;
    XML::CUri* x = t.Ns(u"http://x/");
    t.meta->SetPropertyLiteral(t.dc, XU(u"a"), XU(u"1"));
    t.meta->SetPropertyLiteral(x, XU(u"b"), XU(u"2"));
    t.meta->SetPropertyLiteral(t.dc, XU(u"c"), XU(u"3"));

    // A namespace URI of another pool is another object: nothing is removed.
    RUV::CObjectPtr<XML::CUriPool> other(new XML::CUriPool);
    // True does not mean that something was removed, so the count has to be checked as well.
    EXPECT_TRUE(t.meta->DeleteSchema(other->UriFromString(XU(u"http://purl.org/dc/elements/1.1/"))));
    EXPECT_EQ(t.meta->GetCount(), 3);
    // Takes out both a and c, although b of another namespace stands between them.
    EXPECT_TRUE(t.meta->DeleteSchema(t.dc));
    EXPECT_EQ(t.meta->GetCount(), 1);
    EXPECT_NE(t.meta->_GetProperty(x, XU(u"b")), nullptr);
}

TEST(XmpTree, ErrorsCarryTheirPath)
{
    STree t;
    t.meta->SetPrefix(t.dc, XU(u"dc"));
    t.meta->SetPropertyBag(t.dc, XU(u"subject"), XU(u"a"));
    auto* subject = dynamic_cast<XMP::CBag*>(t.meta->_GetProperty(t.dc, XU(u"subject")));
    subject->Add(RUV::CObjectPtr<XMP::CNode>(t.meta->CreateLiteral(XU(u"b"), nullptr)));
    // Indexes in the path start at 0, so the second item, "b", is reported as *[1]. The item adds
    // its place in the bag, and the bag adds its name in the root in front.
    t.Report(subject->GetAt(1));
    EXPECT_EQ(t.LastPath(), "dc:subject/*[1]");
    // ChildPtr must not be left in the report that reaches the handler.
    EXPECT_FALSE(t.handler.m_records.back().Has("ChildPtr"));
    // rfind with position 0 can match only at the very start, so this tests that the message
    // begins with the path and " :: ".
    EXPECT_EQ(t.handler.m_records.back().message.rfind("dc:subject/*[1] :: ", 0), 0u);

    // Without a prefix the segment is the local name; the root itself has no path.
    XML::CUri* x = t.Ns(u"http://x/");
    t.meta->SetPropertyLiteral(x, XU(u"plain"), XU(u"v"));
    t.Report(t.meta->_GetProperty(x, XU(u"plain")));
    EXPECT_EQ(t.LastPath(), "plain");
    t.Report(t.meta);
    EXPECT_FALSE(t.handler.m_records.back().Has("XmpPath"));
    EXPECT_FALSE(t.handler.m_records.back().Has("ChildPtr"));

    // A field of a history entry and a qualifier of a title item.
    XML::CUri* mm = t.meta->GetPredefinedSchema(XMP::eSchemaXMPMediaManagement);
    XML::CUri* evt = t.meta->GetPredefinedSchema(XMP::eFSchemaResourceEvent);
    t.meta->SetPrefix(mm, XU(u"xmpMM"));
    t.meta->SetPrefix(evt, XU(u"stEvt"));
    RUV::CObjectPtr<XMP::CSeq> history(t.meta->CreateSeq());
    for (int i = 0; i < 3; ++i) {
        RUV::CObjectPtr<XMP::CStructure> event(t.meta->CreateStructure());
        event->SetPropertyLiteral(evt, XU(u"action"), XU(u"saved"));
        // The sequence keeps its own reference, so the entry lives on when event goes out of scope
        // at the end of each round.
        history->Add(event);
    }
    t.meta->_SetProperty(mm, XU(u"History"), history);
    auto* third = dynamic_cast<XMP::CStructure*>(history->GetAt(2));
    // Three levels deep: the field adds "stEvt:action", its entry "*[2]", and the sequence
    // "xmpMM:History". The entries are alike, so only the index tells them apart.
    t.Report(third->_GetProperty(evt, XU(u"action")));
    EXPECT_EQ(t.LastPath(), "xmpMM:History/*[2]/stEvt:action");

    XML::CUri* ns = t.Ns(u"http://ns/");
    t.meta->SetPrefix(ns, XU(u"ns"));
    t.meta->SetPropertyAltLang(t.dc, XU(u"title"), XU(u"T"));
    auto* title = dynamic_cast<XMP::CAlt*>(t.meta->_GetProperty(t.dc, XU(u"title")));
    XMP::CNode* q =
        title->GetAt(0)->SetQualifier(ns, XU(u"q"), RUV::CObjectPtr<XMP::CNode>(t.meta->CreateLiteral(XU(u"v"), nullptr)));
    // SetQualifier returned the node it stored, which can report directly. The "@" in the path
    // marks a qualifier, as against a field.
    t.Report(q);
    EXPECT_EQ(t.LastPath(), "dc:title/*[0]/@ns:q");

    // A detached node reports through the root without a path.
    RUV::CObjectPtr<XMP::CNode> loose(t.meta->CreateLiteral(XU(u"x"), nullptr));
    t.Report(loose);
    EXPECT_FALSE(t.handler.m_records.back().Has("XmpPath"));
}

TEST(XmpTree, LongPrefixedNamesStayWholeInThePath)
{
    // A prefix and local name far beyond any fixed room end up complete and terminated.
    STree t;
    // The segment comes to 120 + 1 + 100 = 221 characters. The full name has only 12 + 100 = 112
    // units, well under the limit of 255, so it can still be formed.
    U16 prefix(120, 'p');
    U16 local(100, 'l');
    XML::CUri* ns = t.Ns(u"http://long/");
    t.meta->SetPrefix(ns, prefix.c_str());
    t.meta->SetPropertyLiteral(ns, local.c_str(), XU(u"v"));
    t.Report(t.meta->_GetProperty(ns, local.c_str()));
    EXPECT_EQ(t.LastPath(), std::string(120, 'p') + ":" + std::string(100, 'l'));
}

TEST(XmpTree, UnknownNameGivesNullSegment)
{
    // A name that cannot be formed (split differently before) is stored under the null
    // name; its path segment reads "(null)" innermost and empty further out.
    STree t;
    XML::CUri* slash = t.Ns(u"http://e/a/");
    XML::CUri* noSlash = t.Ns(u"http://e/a");
    t.meta->SetPropertyLiteral(slash, XU(u"x"), XU(u"1"));
    RUV::CObjectPtr<XMP::CStructure> s(t.meta->CreateStructure());
    s->SetPropertyLiteral(noSlash, XU(u"/x"), XU(u"2"));
    t.meta->_SetProperty(t.dc, XU(u"s"), s);
    // The value is fetched by index because it has no name to look it up by. No prefix is bound to
    // dc here, so the outer segment is plain "s".
    t.Report(s->GetValue(s->GetBegin()));
    EXPECT_EQ(t.LastPath(), "s/(null)");
}

TEST(XmpTree, NodesAreReleasedWithTheirContainers)
{
    // Declared outside the block because the root keeps its address and must not outlive it.
    CRecordingHandler handler;
    RUV::CObjectPtr<XMP::CLiteral> survivor;
    {
        RUV::CObjectPtr<XMP::CMeta> meta(new XMP::CMeta(nullptr, nullptr, &handler));
        XML::CUri* dc = meta->GetPredefinedSchema(XMP::eSchemaDublinCore);
        meta->SetPropertySeq(dc, XU(u"creator"), XU(u"a"));
        survivor = meta->CreateLiteral(XU(u"kept"), nullptr);
        EXPECT_EQ(survivor->GetRefCount(), 1);
        meta->_SetProperty(dc, XU(u"k"), survivor);
        // One reference belongs to the test and one to the root. The end of the block gives back
        // the root's, which takes the count from 2 to 1.
        EXPECT_EQ(survivor->GetRefCount(), 2);
    }
    // The root is gone; the literal the test still holds is intact.
    EXPECT_EQ(survivor->GetRefCount(), 1);
    EXPECT_EQ(A(survivor->GetText()), "kept");
}
