// Reading and writing the PDF/A extension-schema container.
#include <libxmp/xmpschemaext.h>
#include <libxmp/xmpschemasets.h>

#include "xmpschema_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace schematest;
using XMP::CSchemaDescriptionPool;

// Fixture of the extension-schema tests. A test builds a container with t, sets it as the
// "schemas" property on t's root, runs the parser and inspects pPool. Reports of the parser land
// in t's handler, because the root was made with that handler as its error context. The members
// initialise in declaration order, so t has to stay first: the URI pointers and pPool are made
// from it.
struct CExtension : ::testing::Test {
    CTreeBuilder t;
    XML::CUri* pExt = t.Ns(XMP::szSchemaPDFAExtension, "pdfaExtension");
    XML::CUri* pSch = t.Ns(XMP::szFSchemaPDFASchema, "pdfaSchema");
    XML::CUri* pProp = t.Ns(XMP::szFSchemaPDFAProperty, "pdfaProperty");
    XML::CUri* pType = t.Ns(XMP::szFSchemaPDFAValueType, "pdfaType");
    XML::CUri* pField = t.Ns(XMP::szFSchemaPDFAField, "pdfaField");
    // Registered without a prefix, as the one-argument Ns binds none. The tests hang the
    // qualifiers "required", "validateAs" and "useInstead" on nodes under this namespace.
    XML::CUri* pOwn = t.Ns(XMP::szQSchemaExtension);
    // Built over the builder's URI pool, so that a URI the parser stores and the one t.Ns returns
    // for the same text are the same object. The tests compare such URIs by pointer.
    RUV::CObjectPtr<CSchemaDescriptionPool> pPool = new CSchemaDescriptionPool(t.Uris(), false);

    // Builds one property description. An empty category or description leaves the field out
    // instead of writing an empty literal, so callers can test what the parser assumes for an
    // absent field.
    XMP::CStructure* Property(std::string const& name, std::string const& type, std::string const& category = "",
                              std::string const& description = "")
    {
        XMP::CStructure* p = t.S(pProp, {{"name", t.L(name)}, {"valueType", t.L(type)}});
        if (!category.empty())
            p->_SetProperty(pProp, SU(u"category"), t.L(category));
        if (!description.empty())
            p->_SetProperty(pProp, SU(u"description"), t.L(description));
        return p;
    }
    // Builds one schema description. Its "schema" text is derived from the prefix: "tst" gives
    // "Schema of tst", which comes back as the schema's name and inside report messages. A null
    // list leaves its field out.
    XMP::CStructure* Schema(std::string const& ns, std::string const& prefix, XMP::CNode* pProperties,
                            XMP::CNode* pValueTypes = nullptr)
    {
        XMP::CStructure* p =
            t.S(pSch, {{"schema", t.L("Schema of " + prefix)}, {"namespaceURI", t.L(ns)}, {"prefix", t.L(prefix)}});
        if (pProperties)
            p->_SetProperty(pSch, SU(u"property"), pProperties);
        if (pValueTypes)
            p->_SetProperty(pSch, SU(u"valueType"), pValueTypes);
        return p;
    }
    // Runs a new parser over t's root and adds what it finds to pPool. The tree must be complete
    // by then, since nodes attached later are not seen.
    void Extract()
    {
        XMP::CSchemaParser parser;
        parser.ExtractSchemas(*t.Meta(), pPool);
    }
    // Looks the namespace up in pPool and gives null if extraction produced no description for it.
    // Tests use that null as the sign of a rejected or unread schema.
    XMP::CSchemaDescription* Described(std::string const& ns)
    {
        return pPool->GetCurrentSchemaMap().GetEntry(t.Ns(ns));
    }
};

// Plain metadata without a "schemas" property is a normal case: the pool stays empty and nothing
// is reported.
TEST_F(CExtension, NoContainerAddsNothing)
{
    t.Set(t.Ns("http://purl.org/dc/elements/1.1/"), "format", t.L("application/pdf"));
    Extract();
    EXPECT_EQ(pPool->GetCurrentSchemaMap().GetCount(), 0);
    EXPECT_TRUE(t.Handler().m_records.empty());
}

TEST_F(CExtension, ReadsSchemasPropertiesAndTypes)
{
    // Declared as "Text" but qualified with "seq Integer". The qualifier sits on the valueType
    // literal, not on the property structure, which is why the literal is fetched back from the
    // finished structure. "Internal" here and "INTERNAL" below also show that the category is
    // matched without regard to case.
    XMP::CStructure* pValidated = Property("Checked", "Text", "Internal");
    t.Qualify(dynamic_cast<XMP::CLiteral*>(pValidated->_GetProperty(pProp, SU(u"valueType"))), pOwn, "validateAs",
              t.L("seq Integer"));
    // Here the qualifier belongs to the property structure itself, and its value is a structure
    // naming the replacement. "False" switches the required flag off; the property "Plain", which
    // has no such qualifier, is checked further down to have it on.
    XMP::CStructure* pDeprecated = Property("Old", "Text", "INTERNAL", "an old one");
    t.Qualify(pDeprecated, pOwn, "useInstead",
              t.S(pOwn, {{"schemaURI", t.L("urn:new#")}, {"name", t.L("New")}, {"required", t.L("False")}}));
    // The four fields cover the spellings of "required": x has none and becomes eFalse, y has
    // "True" and becomes eTrue, z has "true" and stays eFalse, w has "TrueIfStrict" and becomes
    // eTrueIfStrict. The prefix literal carries its own "required", which is separate from those
    // of the fields.
    XMP::CStructure* pStructType = t.S(
        pType, {{"type", t.L("Point2")},
                {"namespaceURI", t.L("urn:point#")},
                {"prefix", t.Qualify(t.L("pt"), pOwn, "required", t.L("True"))},
                {"description", t.L("a point")},
                {"field", t.Seq({t.S(pField, {{"name", t.L("x")}, {"valueType", t.L("Integer")}}),
                                 t.Qualify(t.S(pField, {{"name", t.L("y")}, {"valueType", t.L("Integer")},
                                                        {"description", t.L("vertical")}}),
                                           pOwn, "required", t.L("True")),
                                 t.Qualify(t.S(pField, {{"name", t.L("z")}, {"valueType", t.L("Real")}}), pOwn,
                                           "required", t.L("true")),
                                 t.Qualify(t.S(pField, {{"name", t.L("w")}, {"valueType", t.L("Real")}}), pOwn,
                                           "required", t.L("TrueIfStrict"))})}});
    // The presence of "field" decides the kind of type, not its content: an empty bag still makes
    // a structure type, with zero fields, while the next description has no "field" at all and
    // becomes a simple type.
    XMP::CStructure* pEmptyStruct = t.S(pType, {{"type", t.L("Empty")}, {"field", t.Bag({})}});
    XMP::CStructure* pSimple = t.S(pType, {{"type", t.L("Code")}, {"description", t.L("a code")}});
    // "Where" uses Point2, which the same schema declares in its value types, so a property may
    // refer to a type local to its own container.
    XMP::CStructure* pSchema = Schema("urn:test#", "tst",
                                      t.Seq({Property("Plain", "bag Text"), pValidated, pDeprecated,
                                             Property("Where", "Point2", "external", "a place")}),
                                      t.Seq({pStructType, pEmptyStruct, pSimple}));
    // Marks the schema's prefix as mandatory. As with the struct type above, the qualifier goes on
    // the prefix literal.
    t.Qualify(dynamic_cast<XMP::CLiteral*>(pSchema->_GetProperty(pSch, SU(u"prefix"))), pOwn, "required",
              t.L("True"));
    // A Bag serves as the container here; other tests use a Seq or a bare structure. The second
    // item is no structure and must be passed over without a report, which the assertion after
    // Extract confirms.
    t.Set(pExt, "schemas", t.Bag({pSchema, t.L("a literal item is ignored")}));
    Extract();
    ASSERT_TRUE(t.Handler().m_records.empty()) << t.Handler().Dump();

    XMP::CSchemaDescription* p = Described("urn:test#");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(A(p->GetName()), "Schema of tst");
    EXPECT_EQ(A(p->GetPreferredPrefix()), "tst");
    EXPECT_TRUE(p->GetPrefixIsRequired());
    std::vector<std::string> names;
    // The properties are walked by index with GetPropertyNext up to GetPropertyEnd. The comparison
    // below fixes the order as well as the names: descriptions come back in the order in which the
    // container lists them.
    for (int i = p->GetPropertyBegin(); i != p->GetPropertyEnd(); i = p->GetPropertyNext(i))
        names.push_back(A(p->GetPropertyKey(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"Plain", "Checked", "Old", "Where"}));

    auto pPlain = p->FindProperty(SU(u"Plain"));
    EXPECT_EQ(FullName(pPlain->GetValueType()), "bag Text");
    EXPECT_EQ(pPlain->GetCategory(), XMP::IPropertyDescription::eExternal);  // no category given
    EXPECT_TRUE(pPlain->GetUseInsteadRequired());
    EXPECT_EQ(pPlain->IsRequired(), XMP::eFalse);
    auto pChecked = p->FindProperty(SU(u"Checked"));
    EXPECT_EQ(FullName(pChecked->GetValueType()), "seq Integer");  // validateAs wins
    EXPECT_EQ(pChecked->GetCategory(), XMP::IPropertyDescription::eInternal);
    auto pOld = p->FindProperty(SU(u"Old"));
    EXPECT_EQ(pOld->GetCategory(), XMP::IPropertyDescription::eInternal);
    EXPECT_EQ(A(pOld->GetDescription()), "an old one");
    EXPECT_EQ(pOld->GetUseInsteadSchema(), t.Ns("urn:new#"));
    EXPECT_EQ(A(pOld->GetUseInsteadName()), "New");
    EXPECT_FALSE(pOld->GetUseInsteadRequired());
    EXPECT_EQ(A(p->FindProperty(SU(u"Where"))->GetDescription()), "a place");

    // The cast checks the kind of type that was created as well as its name. A type read as simple
    // would give null here and stop the test.
    auto* pPoint = dynamic_cast<XMP::CStructTypeDescription*>(p->GetValueType(SU(u"Point2")));
    ASSERT_NE(pPoint, nullptr);
    EXPECT_EQ(pPoint->GetNamespaceUri(), t.Ns("urn:point#"));
    EXPECT_EQ(A(pPoint->GetPreferredPrefix()), "pt");
    EXPECT_TRUE(pPoint->GetPrefixIsRequired());
    EXPECT_EQ(A(pPoint->GetDescription()), "a point");
    EXPECT_EQ(pPoint->GetFieldCount(), 4);
    EXPECT_EQ(pPoint->GetField(SU(u"x"))->IsRequired(), XMP::eFalse);
    EXPECT_EQ(pPoint->GetField(SU(u"y"))->IsRequired(), XMP::eTrue);
    EXPECT_EQ(A(pPoint->GetField(SU(u"y"))->GetDescription()), "vertical");
    EXPECT_EQ(pPoint->GetField(SU(u"z"))->IsRequired(), XMP::eFalse);  // "true" is not "True"
    EXPECT_EQ(pPoint->GetField(SU(u"w"))->IsRequired(), XMP::eTrueIfStrict);
    auto* pEmpty = dynamic_cast<XMP::CStructTypeDescription*>(p->GetValueType(SU(u"Empty")));
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->GetFieldCount(), 0);
    auto* pCode = dynamic_cast<XMP::CSimpleTypeDescription*>(p->GetValueType(SU(u"Code")));
    ASSERT_NE(pCode, nullptr);
    EXPECT_EQ(A(pCode->GetDescription()), "a code");
    // The pool registers the types for every layer above.
    EXPECT_EQ(pPool->GetValueType(SU(u"Point2")), pPoint);
}

// Covers two shapes of input: a container that is one structure instead of an array, and an array
// that describes the same namespace twice.
TEST_F(CExtension, SingleStructureContainerAndDuplicates)
{
    t.Set(pExt, "schemas", Schema("urn:one#", "one", t.Seq({Property("a", "Text")})));
    Extract();
    EXPECT_NE(Described("urn:one#"), nullptr);

    // A second root over the same URI pool. Its handler is separate, so the single expected report
    // can be counted without regard to the first half of the test, while URIs stay comparable with
    // those of t.
    CTreeBuilder t2(t.Uris());
    XML::CUri* pSch2 = t2.Ns(XMP::szFSchemaPDFASchema, "pdfaSchema");
    // The two descriptions differ just in the prefix, which is how the test can tell which of them
    // was kept. They have no "schema" text and no properties, and neither lack is reported.
    auto schema = [&](std::string const& prefix) {
        return t2.S(pSch2, {{"namespaceURI", t2.L("urn:dup#")}, {"prefix", t2.L(prefix)}});
    };
    t2.Set(t2.Ns(XMP::szSchemaPDFAExtension, "pdfaExtension"), "schemas", t2.Seq({schema("first"), schema("second")}));
    RUV::CObjectPtr<CSchemaDescriptionPool> pFresh(new CSchemaDescriptionPool(t.Uris(), false));
    XMP::CSchemaParser parser;
    parser.ExtractSchemas(*t2.Meta(), pFresh);
    auto const* pDup = pFresh->GetCurrentSchemaMap().GetEntry(t2.Ns("urn:dup#"));
    ASSERT_NE(pDup, nullptr);
    // The first description wins. The report points at the second one, and since array positions
    // in XmpPath count from zero, its path ends in *[1].
    EXPECT_EQ(A(pDup->GetPreferredPrefix()), "first");
    ASSERT_EQ(t2.Handler().m_records.size(), 1u) << t2.Handler().Dump();
    SRecord const& r = t2.Handler().m_records[0];
    EXPECT_EQ(r.code, 0x0A094842u);
    EXPECT_EQ(r.Property("uri"), "urn:dup#");
    EXPECT_EQ(r.Property("XmpPath"), "pdfaExtension:schemas/*[1]");
    EXPECT_EQ(r.message, "Multiple schema descriptions for schema namespace 'urn:dup#'.");
}

// Places one defect at each level of the container and checks both the reports and what survives.
// The first schema lacks its namespace and is dropped as a whole; the second is usable but holds
// defective properties, types and fields among good ones.
TEST_F(CExtension, MalformedDescriptionsAreReported)
{
    XMP::CStructure* pNoNamespace = t.S(pSch, {{"schema", t.L("Nameless")}, {"prefix", t.L("x")}});
    XMP::CStructure* pGood = Schema(
        "urn:good#", "good",
        t.Seq({t.S(pProp, {{"valueType", t.L("Text")}}), t.S(pProp, {{"name", t.L("untyped")}}),
               Property("ok", "Text")}),
        t.Seq({t.S(pType, {{"description", t.L("no type name")}}),
               t.S(pType, {{"type", t.L("Fields")},
                           {"field", t.Seq({t.S(pField, {{"valueType", t.L("Text")}}),
                                            t.S(pField, {{"name", t.L("f")}}),
                                            t.S(pField, {{"name", t.L("g")}, {"valueType", t.L("Text")}})})}})}));
    t.Set(pExt, "schemas", t.Bag({pNoNamespace, pGood}));
    Extract();

    // The rows stand in the order in which the parser reports. Value types come before properties,
    // although Schema() sets "property" first, so a change of the reading order in the parser
    // shows up here. The path of a row counts through the nested arrays: the field "f" is item 1
    // of the fields of type 1 in schema 1.
    struct {
        TPDFErrorCode code;
        char const* path;
        char const* message;
    } const expected[] = {
        {0x8A094841, "pdfaExtension:schemas/*[0]", "Namespace URI missing in schema description for 'Nameless'."},
        {0x8A094845, "pdfaExtension:schemas/*[1]/pdfaSchema:valueType/*[0]",
         "Value type description without name found in schema 'Schema of good'."},
        {0x8A094846, "pdfaExtension:schemas/*[1]/pdfaSchema:valueType/*[1]/pdfaType:field/*[0]",
         "Field description without name found in value type 'Fields' in schema 'Schema of good'."},
        {0x0A09C847, "pdfaExtension:schemas/*[1]/pdfaSchema:valueType/*[1]/pdfaType:field/*[1]",
         "Value type missing in field description for 'f' in value type 'Fields' in schema 'Schema of good'."},
        {0x8A094843, "pdfaExtension:schemas/*[1]/pdfaSchema:property/*[0]",
         "Property description without name found in schema 'Schema of good'."},
        {0x0A09C844, "pdfaExtension:schemas/*[1]/pdfaSchema:property/*[1]",
         "Value type missing in property description for 'untyped' in schema 'Schema of good'."},
    };
    auto const& records = t.Handler().m_records;
    // Stops on a different count, because the loop below indexes both lists with the same i and
    // would otherwise run past the end of expected.
    ASSERT_EQ(records.size(), std::size(expected)) << t.Handler().Dump();
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].code, expected[i].code) << i;
        EXPECT_EQ(records[i].Property("XmpPath"), expected[i].path) << i;
        EXPECT_EQ(records[i].message, expected[i].message) << i;
    }
    // A report stops only the structure concerned.
    XMP::CSchemaDescription* p = Described("urn:good#");
    // Of three properties just "ok" has both a name and a type, so one remains. Of the three
    // fields of "Fields" just "g" does, again leaving one. The pool holds a single schema, as the
    // one without a namespace gave no entry.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetPropertyCount(), 1);
    auto* pFields = dynamic_cast<XMP::CStructTypeDescription*>(p->GetValueType(SU(u"Fields")));
    ASSERT_NE(pFields, nullptr);
    EXPECT_EQ(pFields->GetFieldCount(), 1);
    EXPECT_EQ(pPool->GetCurrentSchemaMap().GetCount(), 1);
}

// The message normally quotes the "schema" text to identify the description, as with 'Nameless'
// above. Without that text it must still be produced, with '(null)' in its place.
TEST_F(CExtension, MissingNameWithoutSchemaText)
{
    t.Set(pExt, "schemas", t.Bag({t.S(pSch, {{"prefix", t.L("x")}})}));
    Extract();
    ASSERT_EQ(t.Handler().m_records.size(), 1u);
    EXPECT_EQ(t.Handler().m_records[0].message, "Namespace URI missing in schema description for '(null)'.");
}

// Checks that a container can extend a built-in schema but not change what is already defined
// there. The pool that receives the container is layered over the built-in one.
TEST_F(CExtension, BuiltInPropertiesCannotBeRedefined)
{
    // Has to exist before the parser runs, since the refusal is looked for in the log and not in
    // the error handler.
    CLogCapture log;
    RUV::CObjectPtr<CSchemaDescriptionPool> p2005(XMP::CreateSchemas_XMP_2005_06(t.Uris(), nullptr, false));
    RUV::CObjectPtr<CSchemaDescriptionPool> pOwnPool(new CSchemaDescriptionPool(p2005, false));
    // "CreateDate" exists below with type Date and is redeclared here as Integer; "Extra" is new.
    // One is to be refused and the other accepted from the same description.
    t.Set(pExt, "schemas",
          t.Bag({Schema(XMP::szSchemaXMPBasic, "xmp", t.Seq({Property("CreateDate", "Integer"),
                                                             Property("Extra", "Integer")}))}));
    XMP::CSchemaParser parser;
    parser.ExtractSchemas(*t.Meta(), pOwnPool);
    EXPECT_EQ(log.Count("Property xmp:CreateDate already defined and sealed, deleting."), 1);
    // The view combines the layers: CreateDate still answers with the Date of the lower pool, and
    // Extra with the Integer that was just read.
    auto pView = pOwnPool->GetSchemaDescription(t.Ns(XMP::szSchemaXMPBasic));
    EXPECT_EQ(FullName(pView->GetProperty(SU(u"CreateDate"))->GetValueType()), "Date");
    EXPECT_EQ(FullName(pView->GetProperty(SU(u"Extra"))->GetValueType()), "Integer");
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(CExtension, WritesAndReadsBack)
{
    // The source pool is filled through the API instead of from a container, so the generator is
    // tested on descriptions that the parser has not touched.
    RUV::CObjectPtr<CSchemaDescriptionPool> pSource(new CSchemaDescriptionPool(t.Uris(), false));
    auto* pSchema = new XMP::CSchemaDescription(SU(u"Test"), t.Ns("urn:w#"), SU(u"w"), false);
    // The type text names Pair before the struct type of that name is created a few statements
    // later, so the order of creation is free for such references.
    pSchema->CreateProperty(SU(u"one"), pSchema->CreateAdHocType(SU(u"seq Pair")),
                            XMP::IPropertyDescription::eExternal, SU(u"first"), XMP::eFalse, nullptr, nullptr, true);
    // Given without a description, to see what the generator writes for a null text.
    pSchema->CreateProperty(SU(u"two"), pSchema->CreateAdHocType(SU(u"closed choice of Text")),
                            XMP::IPropertyDescription::eInternal, nullptr, XMP::eFalse, nullptr, nullptr, true);
    XMP::CStructTypeDescription* pPair =
        pSchema->CreateStructType(SU(u"Pair"), SU(u"two values"), t.Ns("urn:pair#"), SU(u"pr"), false);
    pPair->CreateField(SU(u"a"), pSchema->CreateAdHocType(SU(u"Integer")), SU(u"left"), XMP::eTrue);
    pPair->CreateField(SU(u"b"), pSchema->CreateAdHocType(SU(u"lang alt")), nullptr, XMP::eFalse);
    pSchema->CreateBuiltinType(XMP::CBuiltinTypeDescription::eInteger);  // writes nothing
    ASSERT_TRUE(pSource->AddDescription(t.Ns("urn:w#"), pSchema));

    // A separate root receives the output, so that nothing set on t can be mistaken for generated
    // nodes. The shared URI pool keeps namespaces comparable by pointer.
    CTreeBuilder out(t.Uris());
    {
        // The inner scope ends the generator before the tree is inspected, so the checks below run
        // on a tree that has outlived it.
        XMP::CSchemaXMPGenerator generator;
        generator.GenerateXMP(pSource->GetCurrentSchemaMap(), out.Meta());
    }
    // The one-argument Ns is needed here: the form with a prefix would bind it itself, and the
    // next checks would no longer show that the generator did so.
    XML::CUri* pOutExt = out.Ns(XMP::szSchemaPDFAExtension);
    EXPECT_EQ(A(out.Meta()->GetPrefix(pOutExt)), "pdfaExtension");
    EXPECT_EQ(A(out.Meta()->GetPrefix(out.Ns(XMP::szFSchemaPDFAValueType))), "pdfaType");
    // No container existed before, and the generator creates a Bag. The lists inside it,
    // "property", "valueType" and "field", are expected as Seq.
    auto* pBag = dynamic_cast<XMP::CBag*>(out.Meta()->_GetProperty(pOutExt, SU(u"schemas")));
    ASSERT_NE(pBag, nullptr);
    ASSERT_EQ(pBag->size(), 1);
    auto* pStructure = dynamic_cast<XMP::CStructure*>(pBag->GetAt(0));
    ASSERT_NE(pStructure, nullptr);
    EXPECT_EQ(pStructure->GetNamespace(), out.Ns(XMP::szFSchemaPDFASchema));
    std::vector<std::string> keys;
    // Fixes the order of the written fields, not just their presence.
    for (int i = pStructure->GetBegin(); i != pStructure->GetEnd(); i = pStructure->GetNext(i))
        keys.push_back(A(pStructure->GetName(i)));
    EXPECT_EQ(keys, (std::vector<std::string>{"schema", "namespaceURI", "prefix", "property", "valueType"}));
    auto* pProperties = dynamic_cast<XMP::CSeq*>(pStructure->_GetProperty(pStructure->GetNamespace(), SU(u"property")));
    ASSERT_NE(pProperties, nullptr);
    EXPECT_EQ(pProperties->size(), 2);
    auto* pFirst = dynamic_cast<XMP::CStructure*>(pProperties->GetAt(0));
    EXPECT_EQ(Text(pFirst->_GetProperty(pFirst->GetNamespace(), SU(u"valueType"))), "seq Pair");
    EXPECT_EQ(Text(pFirst->_GetProperty(pFirst->GetNamespace(), SU(u"category"))), "external");
    auto* pSecond = dynamic_cast<XMP::CStructure*>(pProperties->GetAt(1));
    EXPECT_EQ(Text(pSecond->_GetProperty(pSecond->GetNamespace(), SU(u"category"))), "internal");
    // Text gives "(none)" for a missing node, so the empty string shows that the null description
    // was written as an empty literal and not left out.
    EXPECT_EQ(Text(pSecond->_GetProperty(pSecond->GetNamespace(), SU(u"description"))), "");
    auto* pTypes = dynamic_cast<XMP::CSeq*>(pStructure->_GetProperty(pStructure->GetNamespace(), SU(u"valueType")));
    ASSERT_NE(pTypes, nullptr);
    // Two types were created, but the built-in Integer is not written, which leaves Pair alone.
    ASSERT_EQ(pTypes->size(), 1);
    auto* pTypeStructure = dynamic_cast<XMP::CStructure*>(pTypes->GetAt(0));
    auto* pFields = dynamic_cast<XMP::CSeq*>(pTypeStructure->_GetProperty(pTypeStructure->GetNamespace(), SU(u"field")));
    ASSERT_NE(pFields, nullptr);
    EXPECT_EQ(pFields->size(), 2);
    EXPECT_TRUE(out.Handler().m_records.empty());

    // Read back into a fresh pool: the same names, namespaces, prefixes and texts.
    RUV::CObjectPtr<CSchemaDescriptionPool> pBack(new CSchemaDescriptionPool(t.Uris(), false));
    XMP::CSchemaParser parser;
    parser.ExtractSchemas(*out.Meta(), pBack);
    EXPECT_TRUE(out.Handler().m_records.empty()) << out.Handler().Dump();
    XMP::CSchemaDescription* pRead = pBack->GetCurrentSchemaMap().GetEntry(t.Ns("urn:w#"));
    ASSERT_NE(pRead, nullptr);
    EXPECT_EQ(A(pRead->GetName()), "Test");
    EXPECT_EQ(A(pRead->GetPreferredPrefix()), "w");
    EXPECT_EQ(FullName(pRead->FindProperty(SU(u"one"))->GetValueType()), "seq Pair");
    EXPECT_EQ(A(pRead->FindProperty(SU(u"one"))->GetDescription()), "first");
    EXPECT_EQ(pRead->FindProperty(SU(u"one"))->GetCategory(), XMP::IPropertyDescription::eExternal);
    EXPECT_EQ(FullName(pRead->FindProperty(SU(u"two"))->GetValueType()), "closed choice of Text");
    EXPECT_EQ(pRead->FindProperty(SU(u"two"))->GetCategory(), XMP::IPropertyDescription::eInternal);
    auto* pReadPair = dynamic_cast<XMP::CStructTypeDescription*>(pRead->GetValueType(SU(u"Pair")));
    ASSERT_NE(pReadPair, nullptr);
    EXPECT_EQ(pReadPair->GetNamespaceUri(), t.Ns("urn:pair#"));
    EXPECT_EQ(A(pReadPair->GetPreferredPrefix()), "pr");
    EXPECT_EQ(A(pReadPair->GetDescription()), "two values");
    EXPECT_EQ(FullName(pReadPair->GetField(SU(u"a"))->GetValueType()), "Integer");
    EXPECT_EQ(A(pReadPair->GetField(SU(u"a"))->GetDescription()), "left");
    EXPECT_EQ(FullName(pReadPair->GetField(SU(u"b"))->GetValueType()), "lang alt");
    // The built-in type did not come back either, so one of the source's two value types is found
    // after the round trip.
    EXPECT_EQ(pRead->GetValueTypeCount(), 1);
}

// An existing array is extended in place, and the schemas already in it must survive.
TEST_F(CExtension, WritingAppendsToAnExistingSeq)
{
    // The starting point is a Seq with one schema that has an empty property list, whereas the
    // generator creates a Bag on its own.
    XMP::CSeq* pExisting = t.Seq({Schema("urn:old#", "old", t.Seq({}))});
    t.Set(pExt, "schemas", pExisting);
    RUV::CObjectPtr<CSchemaDescriptionPool> pInvoice(XMP::CreateSchemas_FacturX_1p0(t.Uris(), nullptr, false));
    XMP::CSchemaXMPGenerator generator;
    generator.GenerateXMP(pInvoice->GetCurrentSchemaMap(), t.Meta());
    // Compares the node itself: the container was neither copied nor exchanged for a Bag. Its size
    // goes from 1 to 2, the old schema plus the invoice one.
    EXPECT_EQ(t.Meta()->_GetProperty(pExt, SU(u"schemas")), pExisting);
    ASSERT_EQ(pExisting->size(), 2);
    Extract();
    XMP::CSchemaDescription* pFx = Described("urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#");
    ASSERT_NE(pFx, nullptr);
    EXPECT_EQ(A(pFx->GetPreferredPrefix()), "fx");
    EXPECT_EQ(pFx->GetPropertyCount(), 4);
    EXPECT_EQ(A(pFx->GetPropertyKey(pFx->GetPropertyBegin())), "DocumentType");
    EXPECT_EQ(A(pFx->FindProperty(SU(u"Version"))->GetDescription()),
              "The version of the XML schema for the invoice data.");
    EXPECT_NE(Described("urn:old#"), nullptr);
}

// The counterpart of the test above: a literal cannot take items, so the generator puts a new Bag
// in its place and the literal is gone. Reading the result back shows that the schema arrived
// complete, including its struct types.
TEST_F(CExtension, WritingReplacesANonArrayContainer)
{
    t.Set(pExt, "schemas", t.L("not an array"));
    RUV::CObjectPtr<CSchemaDescriptionPool> pOcr(XMP::CreateSchemas_OCR_1(t.Uris(), nullptr, false));
    XMP::CSchemaXMPGenerator generator;
    generator.GenerateXMP(pOcr->GetCurrentSchemaMap(), t.Meta());
    auto* pBag = dynamic_cast<XMP::CBag*>(t.Meta()->_GetProperty(pExt, SU(u"schemas")));
    ASSERT_NE(pBag, nullptr);
    Extract();
    XMP::CSchemaDescription* pRead = Described(XMP::szSchemaOCR);
    ASSERT_NE(pRead, nullptr);
    auto* pBarcode = dynamic_cast<XMP::CStructTypeDescription*>(pRead->GetValueType(SU(u"Barcode")));
    ASSERT_NE(pBarcode, nullptr);
    EXPECT_EQ(pBarcode->GetFieldCount(), 5);
    EXPECT_EQ(pBarcode->GetNamespaceUri(), t.Ns(XMP::szFSchemaBarcode));
    EXPECT_NE(pRead->GetValueType(SU(u"Position")), nullptr);
}

// A reader that recursed without a limit could exhaust the stack on such input. The expected
// outcome is quiet: no description and no report.
TEST_F(CExtension, DeeplyNestedContainerIsBounded)
{
    XMP::CNode* pNode = Schema("urn:deep#", "deep", t.Seq({}));
    // The innermost node is a complete schema that would be accepted in a shallow container. After
    // the loop it lies below 500 Bags, so the nesting alone accounts for its absence.
    for (int i = 0; i < 500; ++i)
        pNode = t.Bag({pNode});
    t.Set(pExt, "schemas", pNode);
    Extract();
    EXPECT_EQ(Described("urn:deep#"), nullptr);
    EXPECT_TRUE(t.Handler().m_records.empty());
}

} // namespace
