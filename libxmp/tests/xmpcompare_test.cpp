// Comparison of XMP value trees: every kind of difference with its report, exclusions,
// and the result of nested comparisons.
#include <libxmp/xmpcompare.h>

#include "xmptree_testutil.h"

using namespace xmptest;

namespace {

// Two roots over one URI pool, each reporting to its own handler.
struct SPair {
    // Members are initialised in declaration order, so the pool must come first: both roots take
    // it in their initialisers. The handlers precede the roots that are given their addresses, and
    // are therefore also destroyed after them.
    RUV::CObjectPtr<XML::CUriPool> pool{new XML::CUriPool};
    CRecordingHandler leftHandler;
    CRecordingHandler rightHandler;
    RUV::CObjectPtr<XMP::CMeta> left{new XMP::CMeta(nullptr, pool, &leftHandler)};
    RUV::CObjectPtr<XMP::CMeta> right{new XMP::CMeta(nullptr, pool, &rightHandler)};
    // The pointer is fetched through the left root but serves as key in both, which works because
    // the two roots share one URI pool.
    XML::CUri* dc = left->GetPredefinedSchema(XMP::eSchemaDublinCore);

    SPair()
    {
        left->SetPrefix(dc, XU(u"dc"));
        right->SetPrefix(dc, XU(u"dc"));
    }
    XML::CUri* Ns(char16_t const* sz) { return pool->UriFromString(XU(sz)); }
    // Returns a bare pointer, which each caller in these tests puts into a CObjectPtr at once.
    // Without a language the literal is created with a null one, not with an empty string.
    XMP::CLiteral* Literal(XMP::CMeta* m, char16_t const* text, char16_t const* lang = nullptr)
    {
        return m->CreateLiteral(XU(text), lang ? XU(lang) : nullptr);
    }
    // Kind 's' makes a sequence and 'b' a bag; any other letter makes an alternative, for which
    // the tests pass 'a'. Items are added in list order, and that order matters because the
    // comparison goes by position.
    RUV::CObjectPtr<XMP::CArray> Array(XMP::CMeta* m, char kind, std::initializer_list<char16_t const*> items)
    {
        RUV::CObjectPtr<XMP::CArray> a;
        if (kind == 's')
            a = m->CreateSeq();
        else if (kind == 'b')
            a = m->CreateBag();
        else
            a = m->CreateAlt();
        for (char16_t const* item : items)
            a->Add(RUV::CObjectPtr<XMP::CNode>(Literal(m, item)));
        return a;
    }
    // Builds a new CCompare for each call, so exclusions and settings do not carry over from one
    // call to the next. The result is true when no difference was found; the differences
    // themselves arrive at the handlers of the two roots.
    bool Compare(XMP::CNode& a, XMP::CNode& b)
    {
        XMP::CCompare compare(pool);
        return compare.Compare(a, b);
    }
    // The handlers collect across comparisons. A test that checks the codes of a second comparison
    // has to clear m_records first, or the earlier codes are still in the list.
    std::vector<TPDFErrorCode> LeftCodes() const { return leftHandler.Codes(); }
    std::vector<TPDFErrorCode> RightCodes() const { return rightHandler.Codes(); }
};

} // namespace

TEST(XmpCompare, Literals)
{
    SPair p;
    RUV::CObjectPtr<XMP::CLiteral> a(p.Literal(p.left, u"a", u"en"));
    RUV::CObjectPtr<XMP::CLiteral> b(p.Literal(p.right, u"A", u"en-US"));
    RUV::CObjectPtr<XMP::CLiteral> c(p.Literal(p.right, u"a", u"en"));
    // The equal pair goes first, while the handler is still empty, so the codes checked further
    // down stem from the unequal pair alone.
    EXPECT_TRUE(p.Compare(*a, *c));
    EXPECT_TRUE(p.leftHandler.m_records.empty());
    EXPECT_FALSE(p.Compare(*a, *b));
    // One pair of literals can give two reports, content first and language second; the comparison
    // does not stop at the first difference. Case counts in the content: "a" and "A" differ.
    ASSERT_EQ(p.LeftCodes(), (std::vector<TPDFErrorCode>{0x0A09CC02u, 0x0A09CC03u}));
    EXPECT_EQ(p.leftHandler.m_records[0].Property("content1"), "a");
    EXPECT_EQ(p.leftHandler.m_records[0].Property("content2"), "A");
    EXPECT_EQ(p.leftHandler.m_records[1].Property("language2"), "en-US");
}

TEST(XmpCompare, ArraysOfKindsAndSizes)
{
    SPair p;
    auto seq = p.Array(p.left, 's', {u"a", u"b"});
    auto bag = p.Array(p.right, 'b', {u"a", u"b"});
    // Both arrays hold the same items, so the only report is the one about their kinds.
    EXPECT_FALSE(p.Compare(*seq, *bag));
    ASSERT_EQ(p.LeftCodes(), std::vector<TPDFErrorCode>{0x0A09CC01u});
    EXPECT_EQ(p.leftHandler.m_records[0].Property("type1"), "seq");
    EXPECT_EQ(p.leftHandler.m_records[0].Property("type2"), "bag");

    p.leftHandler.m_records.clear();
    auto ab = p.Array(p.left, 'b', {u"a", u"b"});
    auto ba = p.Array(p.right, 'b', {u"b", u"a"});
    // Bags are compared by position too: "a" meets "b" at index 0 and "b" meets "a" at index 1,
    // which gives two content reports although both bags hold the same values.
    EXPECT_FALSE(p.Compare(*ab, *ba));
    EXPECT_EQ(p.LeftCodes(), (std::vector<TPDFErrorCode>{0x0A09CC02u, 0x0A09CC02u}));

    p.leftHandler.m_records.clear();
    auto two = p.Array(p.left, 'a', {u"a", u"b"});
    auto three = p.Array(p.right, 'a', {u"a", u"b", u"c"});
    // The common items are equal, and the surplus "c" gets no report of its own; the difference in
    // size is reported once.
    EXPECT_FALSE(p.Compare(*two, *three));
    ASSERT_EQ(p.LeftCodes(), std::vector<TPDFErrorCode>{0x0A09CC04u});
    EXPECT_EQ(p.leftHandler.m_records[0].Property("size1"), "2");
    EXPECT_EQ(p.leftHandler.m_records[0].Property("size2"), "3");

    // An empty position against an item.
    p.leftHandler.m_records.clear();
    auto holes = p.Array(p.left, 's', {u"a"});
    // Growing the array from one item to two leaves position 1 empty. The sizes then match, and
    // the single report comes from nothing meeting the literal "b", with "none" as the kind of the
    // empty side.
    holes->SetSize(2);
    auto full = p.Array(p.right, 's', {u"a", u"b"});
    EXPECT_FALSE(p.Compare(*holes, *full));
    EXPECT_EQ(p.LeftCodes(), std::vector<TPDFErrorCode>{0x0A09CC01u});
    EXPECT_EQ(p.leftHandler.m_records[0].Property("type1"), "none");
}

TEST(XmpCompare, MixedKindsCompareQualifiersOnly)
{
    SPair p;
    XML::CUri* q = p.Ns(u"http://q/");
    p.left->SetPrefix(q, XU(u"q"));
    p.right->SetPrefix(q, XU(u"q"));
    RUV::CObjectPtr<XMP::CLiteral> lit(p.Literal(p.left, u"x"));
    lit->SetQualifier(q, XU(u"a"), RUV::CObjectPtr<XMP::CNode>(p.Literal(p.left, u"1")));
    RUV::CObjectPtr<XMP::CStructure> s(p.right->CreateStructure());
    s->SetQualifier(q, XU(u"b"), RUV::CObjectPtr<XMP::CNode>(p.Literal(p.right, u"2")));
    // A literal and a structure have no values to set against each other, but their qualifiers are
    // still compared. Each side has one that the other lacks, so one kind report and two reports
    // of missing qualifiers are due.
    EXPECT_FALSE(p.Compare(*lit, *s));
    ASSERT_EQ(p.LeftCodes(), (std::vector<TPDFErrorCode>{0x0A09CC01u, 0x0A09CC05u}));
    EXPECT_EQ(p.leftHandler.m_records[0].Property("type1"), "literal");
    EXPECT_EQ(p.leftHandler.m_records[0].Property("type2"), "structure");
    // "lr" gives the side that lacks the qualifier, 1 for left and 2 for right. The report goes
    // through the side that has it: "a" exists on the left, so the left handler hears that side 2
    // is without it.
    EXPECT_EQ(p.leftHandler.m_records[1].Property("lr"), "2");
    EXPECT_EQ(p.leftHandler.m_records[1].Property("name"), "a");
    ASSERT_EQ(p.RightCodes(), std::vector<TPDFErrorCode>{0x0A09CC05u});
    EXPECT_EQ(p.rightHandler.m_records[0].Property("lr"), "1");
    EXPECT_EQ(p.rightHandler.m_records[0].Property("prefix"), "q");

    // A root against a structure.
    p.leftHandler.m_records.clear();
    RUV::CObjectPtr<XMP::CStructure> plain(p.right->CreateStructure());
    EXPECT_FALSE(p.Compare(*p.left, *plain));
    ASSERT_EQ(p.LeftCodes(), std::vector<TPDFErrorCode>{0x0A09CC01u});
    EXPECT_EQ(p.leftHandler.m_records[0].Property("type1"), "meta");
    EXPECT_EQ(p.leftHandler.m_records[0].Property("type2"), "structure");
}

TEST(XmpCompare, StructuresAndMissingFields)
{
    SPair p;
    XML::CUri* a = p.Ns(u"http://a/");
    XML::CUri* b = p.Ns(u"http://b/");
    p.left->SetPrefix(a, XU(u"a"));
    p.right->SetPrefix(a, XU(u"a"));
    RUV::CObjectPtr<XMP::CStructure> l(p.left->CreateStructure());
    RUV::CObjectPtr<XMP::CStructure> r(p.right->CreateStructure());
    l->SetPropertyLiteral(a, XU(u"both"), XU(u"1"));
    l->SetPropertyLiteral(a, XU(u"leftonly"), XU(u"2"));
    r->SetPropertyLiteral(a, XU(u"both"), XU(u"1"));
    r->SetPropertyLiteral(a, XU(u"rightonly"), XU(u"3"));
    EXPECT_FALSE(p.Compare(*l, *r));
    // Missing on the right: reported through the right structure; missing on the left:
    // through the left one.
    ASSERT_EQ(p.RightCodes(), std::vector<TPDFErrorCode>{0x0A09CC09u});
    // "lr" again names the side without the entry, but a missing field is reported through that
    // same side, the reverse of a missing qualifier.
    EXPECT_EQ(p.rightHandler.m_records[0].Property("lr"), "2");
    EXPECT_EQ(p.rightHandler.m_records[0].Property("name"), "leftonly");
    ASSERT_EQ(p.LeftCodes(), std::vector<TPDFErrorCode>{0x0A09CC09u});
    EXPECT_EQ(p.leftHandler.m_records[0].Property("lr"), "1");
    EXPECT_EQ(p.leftHandler.m_records[0].Property("name"), "rightonly");
    EXPECT_EQ(p.leftHandler.m_records[0].Property("prefix"), "a");

    // Different shared namespaces.
    p.leftHandler.m_records.clear();
    p.rightHandler.m_records.clear();
    RUV::CObjectPtr<XMP::CStructure> x(p.left->CreateStructure());
    RUV::CObjectPtr<XMP::CStructure> y(p.right->CreateStructure());
    x->SetPropertyLiteral(a, XU(u"f"), XU(u"1"));
    y->SetPropertyLiteral(b, XU(u"f"), XU(u"1"));
    // Field name and value are the same on both sides; only the namespace differs.
    EXPECT_FALSE(p.Compare(*x, *y));
    // Stops the test before record 0 is read from an empty list. Only that first record is
    // checked, so further reports about the fields may follow it.
    ASSERT_FALSE(p.leftHandler.m_records.empty());
    EXPECT_EQ(p.leftHandler.m_records[0].code, 0x0A09CC0Au);
    EXPECT_EQ(p.leftHandler.m_records[0].Property("ns1"), "http://a/");
    EXPECT_EQ(p.leftHandler.m_records[0].Property("ns2"), "http://b/");
}

TEST(XmpCompare, RootsPrefixesUrisAndExclusions)
{
    SPair p;
    XML::CUri* mm = p.left->GetPredefinedSchema(XMP::eSchemaXMPMediaManagement);
    p.left->SetPrefix(mm, XU(u"xmpMM"));
    p.right->SetPrefix(mm, XU(u"xmpMM"));
    // The format is equal on both sides, the InstanceID differs, and the DocumentID exists on the
    // left only, so each exclusion below meets a different situation.
    p.left->SetPropertyLiteral(p.dc, XU(u"format"), XU(u"a"));
    p.right->SetPropertyLiteral(p.dc, XU(u"format"), XU(u"a"));
    p.left->SetPropertyLiteral(mm, XU(u"InstanceID"), XU(u"uuid:1"));
    p.right->SetPropertyLiteral(mm, XU(u"InstanceID"), XU(u"uuid:2"));
    p.left->SetPropertyLiteral(mm, XU(u"DocumentID"), XU(u"d"));
    {
        XMP::CCompare compare(p.pool);
        compare.AddExcludedProperty(*mm, XU(u"InstanceID"));
        compare.AddExcludedProperty(*mm, XU(u"DocumentID"));
        EXPECT_FALSE(compare.Compare(*p.left, *p.right));
        // The excluded InstanceID is skipped; the DocumentID only the left has is still
        // reported, through the right root and without path.
        EXPECT_TRUE(p.leftHandler.m_records.empty()) << p.leftHandler.Dump();
        ASSERT_EQ(p.RightCodes(), std::vector<TPDFErrorCode>{0x0A09CC06u});
        EXPECT_EQ(p.rightHandler.m_records[0].Property("lr"), "2");
        EXPECT_FALSE(p.rightHandler.m_records[0].Has("XmpPath"));
        EXPECT_EQ(p.rightHandler.m_records[0].message, "Metadata 2 missing property 'xmpMM:DocumentID'.");
    }
    p.right->SetPropertyLiteral(mm, XU(u"DocumentID"), XU(u"d"));
    p.rightHandler.m_records.clear();
    {
        XMP::CCompare compare(p.pool);
        compare.AddExcludedProperty(*mm, XU(u"InstanceID"));
        // With the DocumentID now on both sides, the InstanceID is the only difference left, and
        // its exclusion makes the roots equal.
        EXPECT_TRUE(compare.Compare(*p.left, *p.right));
    }

    // Different URIs, unless switched off; different prefixes.
    p.right->SetUri(p.Ns(u"uuid:other"));
    p.right->SetPrefix(p.dc, XU(u"dcx"));
    {
        XMP::CCompare compare(p.pool);
        compare.AddExcludedProperty(*mm, XU(u"InstanceID"));
        EXPECT_FALSE(compare.Compare(*p.left, *p.right));
        // The URI of the root is reported before the prefixes. The prefix report carries the path
        // of a property in that namespace, written with the prefix of the left root.
        EXPECT_EQ(p.LeftCodes(), (std::vector<TPDFErrorCode>{0x0A09CC08u, 0x0A09CC07u}));
        EXPECT_EQ(p.leftHandler.m_records[0].Property("uri2"), "uuid:other");
        EXPECT_EQ(p.leftHandler.m_records[1].Property("prefix2"), "dcx");
        EXPECT_EQ(p.leftHandler.m_records[1].Property("XmpPath"), "dc:format");
    }
    p.leftHandler.m_records.clear();
    p.right->SetPrefix(p.dc, XU(u"dc"));
    {
        XMP::CCompare compare(p.pool);
        compare.AddExcludedProperty(*mm, XU(u"InstanceID"));
        // The URIs still differ here; only the prefix was put back. The true result therefore
        // depends on this switch and on the exclusion together.
        compare.SetCompareMetaUri(false);
        EXPECT_TRUE(compare.Compare(*p.left, *p.right));
    }
}

TEST(XmpCompare, NestedDifferenceReachesTheTop)
{
    SPair p;
    XML::CUri* evt = p.left->GetPredefinedSchema(XMP::eFSchemaResourceEvent);
    p.left->SetPrefix(evt, XU(u"stEvt"));
    p.right->SetPrefix(evt, XU(u"stEvt"));
    // Gives both roots the same tree, a sequence with one structure, that differs only in the text
    // of the action field two levels down.
    for (XMP::CMeta* m : {p.left.get(), p.right.get()}) {
        RUV::CObjectPtr<XMP::CSeq> history(m->CreateSeq());
        RUV::CObjectPtr<XMP::CStructure> event(m->CreateStructure());
        event->SetPropertyLiteral(evt, XU(u"action"), m == p.left.get() ? XU(u"saved") : XU(u"converted"));
        history->Add(event);
        m->_SetProperty(p.dc, XU(u"history"), history);
    }
    XMP::CCompare compare(p.pool);
    EXPECT_FALSE(compare.Compare(*p.left, *p.right));
    ASSERT_EQ(p.LeftCodes(), std::vector<TPDFErrorCode>{0x0A09CC02u});
    // The path runs from the root to the differing field. An array position appears as a
    // zero-based index, so the first event is [0].
    EXPECT_EQ(p.leftHandler.m_records[0].Property("XmpPath"), "dc:history/*[0]/stEvt:action");
    // A comparison without differences leaves the caller's result alone.
    EXPECT_TRUE(compare.Compare(*p.left->_GetProperty(p.dc, XU(u"history")),
                                *p.left->_GetProperty(p.dc, XU(u"history"))));
}
