// The schema model: value-type texts, interning, pools, sealing, chains, iteration and
// traversal.
#include <libxmp/xmpschema.h>

#include "xmpschema_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace schematest;
using XMP::CArrayType;
using XMP::CChoiceType;
using XMP::CSchemaDescription;
using XMP::CSchemaDescriptionPool;
using XMP::CTypeReference;

// The pool lives as long as the test and every namespace comes from it, so equal texts give the
// same CUri pointer. Comparisons with Ns(...) are therefore pointer comparisons; a CUri from
// another pool would not match.
struct CFixture : ::testing::Test {
    RUV::CObjectPtr<XML::CUriPool> pUris = new XML::CUriPool();
    XML::CUri* Ns(char16_t const* sz) { return pUris->UriFromString(SU(sz)); }

    // The returned pointer holds the only reference. The tests that check GetRefCount() count up
    // from this 1.
    RUV::CObjectPtr<CSchemaDescription> NewSchema(char16_t const* szNs, char16_t const* szPrefix = u"n",
                                                  bool bRequired = false)
    {
        return RUV::CObjectPtr<CSchemaDescription>(
            new CSchemaDescription(SU(u"Test Schema"), Ns(szNs), SU(szPrefix), bRequired));
    }

    // The type text is read by the same description that gets the property, because type objects
    // are interned per description. The closing arguments say that there is no replacement schema
    // or name and that the use-instead flag is true, a value PropertyChainWithoutNextDefaults
    // reads back.
    static XMP::CPropertyDescription* AddProperty(CSchemaDescription* pSchema, char16_t const* szName,
                                                  char16_t const* szType, char16_t const* szDescription = u"")
    {
        return pSchema->CreateProperty(SU(szName), pSchema->CreateAdHocType(SU(szType)),
                                       XMP::IPropertyDescription::eExternal, SU(szDescription), XMP::eFalse,
                                       nullptr, nullptr, true);
    }
};

// ---------------------------------------------------------------------------
// Value-type texts

struct STypeCase {
    char16_t const* text;
    char const* fullName;  // text form
    char const* shortName; // GetName of the outermost type
    char const* kind;      // "ref", "seq", "bag", "alt", "open", "closed"
};

// CFixture already derives from ::testing::Test, so only the parameter interface is mixed in.
// TestWithParam would bring a second Test base and make the class ambiguous.
class CTypeText : public CFixture, public ::testing::WithParamInterface<STypeCase> {};

// gtest finds this by argument-dependent lookup when it prints a parameter. Without it the struct
// would be shown as raw bytes, including pointer values.
void PrintTo(STypeCase const& c, std::ostream* os)
{
    *os << CaseText(c.fullName);
}

// Classifies by dynamic type because names are not enough: the text "seq" alone becomes a
// reference whose name is also "seq". An array that is neither eSeq nor eBag counts as "alt". Null
// or an unlisted class ends in "?", which no table row expects, so such a result fails the test.
char const* KindOf(XMP::CAdHocType const* pType)
{
    if (auto const* p = dynamic_cast<CArrayType const*>(pType))
        return p->GetArrayType() == CArrayType::eSeq ? "seq" : p->GetArrayType() == CArrayType::eBag ? "bag" : "alt";
    if (auto const* p = dynamic_cast<CChoiceType const*>(pType))
        return p->IsOpen() ? "open" : "closed";
    if (dynamic_cast<CTypeReference const*>(pType))
        return "ref";
    return "?";
}

TEST_P(CTypeText, ReadsAndPrints)
{
    STypeCase const& c = GetParam();
    auto pSchema = NewSchema(u"urn:t#");
    XMP::CAdHocType* pType = pSchema->CreateAdHocType(SU(c.text));
    // Has to be fatal, since the checks below dereference pType.
    ASSERT_NE(pType, nullptr);
    EXPECT_EQ(FullName(pType), c.fullName);
    EXPECT_EQ(A(pType->GetName()), c.shortName);
    EXPECT_STREQ(KindOf(pType), c.kind);
    // The printed form reads back to the same interned object.
    EXPECT_EQ(pSchema->CreateAdHocType(U8(c.fullName).c_str()), pType);
}

// The rows fix the reading rules. Keywords match in any case, and "of" may be left out but is
// printed after a choice and dropped after an array. Runs of blanks between words collapse. Only a
// blank separates: "seq\tText" and "seqText" are plain names. Leading blanks go, while a trailing
// one stays in the name. A keyword with no element, such as "seq", is a reference. Whatever
// follows "lang alt" is dropped. Cases are named by index because gtest allows only letters,
// digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Texts, CTypeText,
    ::testing::Values(STypeCase{u"seq Text", "seq Text", "seq", "seq"}, STypeCase{u"bag Text", "bag Text", "bag", "bag"},
                      STypeCase{u"alt Text", "alt Text", "alt", "alt"},
                      STypeCase{u"SEQ of Text", "seq Text", "seq", "seq"},
                      STypeCase{u"Bag of ProperName", "bag ProperName", "bag", "bag"},
                      STypeCase{u"open choice Text", "open choice of Text", "open choice of", "open"},
                      STypeCase{u"closed choice of Integer", "closed choice of Integer", "closed choice of", "closed"},
                      STypeCase{u"closed choice Integer", "closed choice of Integer", "closed choice of", "closed"},
                      STypeCase{u"seq seq Integer", "seq seq Integer", "seq", "seq"},
                      STypeCase{u"bag open choice of Text", "bag open choice of Text", "bag", "bag"},
                      STypeCase{u"closed choice of seq Integer", "closed choice of seq Integer", "closed choice of",
                                "closed"},
                      STypeCase{u"lang alt", "lang alt", "lang alt", "alt"},
                      STypeCase{u"Lang Alt", "lang alt", "lang alt", "alt"},
                      STypeCase{u"lang alt of ProperName", "lang alt", "lang alt", "alt"},
                      STypeCase{u"seq", "seq", "seq", "ref"}, STypeCase{u"seq\tText", "seq\tText", "seq\tText", "ref"},
                      STypeCase{u"seqText", "seqText", "seqText", "ref"}, STypeCase{u"  Text", "Text", "Text", "ref"},
                      STypeCase{u"Text ", "Text ", "Text ", "ref"}, STypeCase{u"OECF/SFR", "OECF/SFR", "OECF/SFR", "ref"},
                      STypeCase{u"seq  of   Text", "seq Text", "seq", "seq"}),
    [](::testing::TestParamInfo<STypeCase> const& info) { return "Case" + std::to_string(info.index); });

TEST_F(CFixture, EqualTextsShareOneObjectPerDescription)
{
    auto pSchema = NewSchema(u"urn:t#");
    auto* pSeq = dynamic_cast<CArrayType*>(pSchema->CreateAdHocType(SU(u"seq Text")));
    ASSERT_NE(pSeq, nullptr);
    EXPECT_EQ(pSchema->CreateAdHocType(SU(u"SEQ of Text")), pSeq);
    auto* pElement = dynamic_cast<CTypeReference*>(pSeq->GetElementType());
    ASSERT_NE(pElement, nullptr);
    EXPECT_EQ(A(pElement->GetName()), "Text");
    // Nested types are interned as well: the reference made while reading "seq Text" is the one a
    // direct request for "Text" returns.
    EXPECT_EQ(pSchema->CreateTypeReference(SU(u"Text")), pElement);

    auto* pLangAlt = dynamic_cast<CArrayType*>(pSchema->CreateAdHocType(SU(u"lang alt")));
    ASSERT_NE(pLangAlt, nullptr);
    // "lang alt" is no class of its own but an eAlt array over the Text reference with this flag
    // set. The flag is all that separates it from "alt Text".
    EXPECT_TRUE(pLangAlt->GetElementsNeedLangQualifier());
    EXPECT_EQ(pLangAlt->GetArrayType(), CArrayType::eAlt);
    EXPECT_EQ(pLangAlt->GetElementType(), pElement);
    EXPECT_EQ(pSchema->CreateAdHocType(SU(u"Lang Alt")), pLangAlt);
    // The element named after "of" is ignored, so this text does not give an alt of ProperName.
    EXPECT_EQ(pSchema->CreateAdHocType(SU(u"lang alt of ProperName")), pLangAlt);
    // An alt of text without the language flag is another type.
    EXPECT_NE(pSchema->CreateAdHocType(SU(u"alt Text")), pLangAlt);

    EXPECT_EQ(pSchema->CreateAdHocType(SU(u"closed choice of Integer")),
              pSchema->CreateAdHocType(SU(u"closed choice Integer")));
    // A seq differing only in the language flag has the same text form: the first serves.
    CArrayType* pFlagged = pSchema->CreateArrayType(CArrayType::eSeq, true, pElement);
    // The request passed true but gets the object that was made first, with its flag still false.
    // Callers of CreateArrayType can't assume that the result carries the flag they asked for.
    EXPECT_EQ(pFlagged, pSeq);
    EXPECT_FALSE(pFlagged->GetElementsNeedLangQualifier());

    // Another description interns its own objects.
    auto pOther = NewSchema(u"urn:u#");
    EXPECT_NE(pOther->CreateAdHocType(SU(u"seq Text")), pSeq);
    // A null text gives a null type and not a reference with an empty name.
    EXPECT_EQ(pSchema->CreateAdHocType(nullptr), nullptr);
}

TEST_F(CFixture, DeepNestingIsBounded)
{
    // A hostile text nests far deeper than any schema: reading stays flat and bounded.
    std::string text;
    // This gives 100000 levels in about 400000 characters. The count must stay well above
    // kMaxTypeNesting, or no unread "seq seq " would be left for the last check.
    for (int i = 0; i < 100000; ++i)
        text += "seq ";
    text += "Text";
    auto pSchema = NewSchema(u"urn:t#");
    XMP::CAdHocType* pType = pSchema->CreateAdHocType(U8(text).c_str());
    ASSERT_NE(pType, nullptr);
    int nDepth = 0;
    XMP::CAdHocType const* p = pType;
    // Walks down in a loop, so the test's own stack use does not grow with the nesting.
    while (auto const* pArray = dynamic_cast<CArrayType const*>(p)) {
        ++nDepth;
        p = pArray->GetElementType();
    }
    // Reading stops at exactly this many arrays. The remaining text is not rejected: it becomes
    // the name of one reference, which is why that name still starts with keywords.
    EXPECT_EQ(nDepth, CSchemaDescription::kMaxTypeNesting);
    auto const* pRest = dynamic_cast<CTypeReference const*>(p);
    ASSERT_NE(pRest, nullptr);
    EXPECT_EQ(A(pRest->GetName()).substr(0, 8), "seq seq ");
}

TEST(CBuiltinType, NamesByValue)
{
    // The values are plain ints so that the table can also hold numbers without a name. 11, 14 and
    // -1 must give an empty name, and 12 and 13 show that named values continue after the gap at
    // 11. Renumbering the enum breaks this test.
    struct {
        int value;
        char const* name;
    } const cases[] = {{0, "Boolean"}, {1, "Date"},     {2, "Integer"},  {3, "Locale"},      {4, "Real"},
                       {5, "MIMEType"}, {6, "ProperName"}, {7, "Text"},     {8, "URI"},        {9, "URL"},
                       {10, "XPath"},  {11, ""},        {12, "Rational"}, {13, "Point"},     {14, ""},
                       {-1, ""}};
    for (auto const& c : cases) {
        RUV::CObjectPtr<XMP::CBuiltinTypeDescription> pType(
            new XMP::CBuiltinTypeDescription(static_cast<XMP::CBuiltinTypeDescription::TType>(c.value)));
        // The streamed value tells which row failed, as all rows share one test.
        EXPECT_EQ(A(pType->GetName()), c.name) << c.value;
        EXPECT_EQ(A(pType->GetDescription()), "");
    }
}

TEST_F(CFixture, NamedTypesAndStructures)
{
    auto pSchema = NewSchema(u"urn:t#");
    XMP::CStructTypeDescription* pStruct = pSchema->CreateStructType(SU(u"Dim"), SU(u"dims"), Ns(u"urn:dim#"),
                                                                     SU(u"stDim"), false);
    pStruct->CreateField(SU(u"w"), pSchema->CreateAdHocType(SU(u"Real")), SU(u"width"), XMP::eTrue);
    pStruct->CreateField(SU(u"h"), pSchema->CreateAdHocType(SU(u"Real")), nullptr, XMP::eFalse);
    // A second field "w" replaces the first as a whole: type Real becomes Integer and eTrue
    // becomes eTrueIfStrict, while the count stays at 2.
    pStruct->CreateField(SU(u"w"), pSchema->CreateAdHocType(SU(u"Integer")), nullptr, XMP::eTrueIfStrict);
    EXPECT_EQ(pStruct->GetFieldCount(), 2);
    ASSERT_NE(pStruct->GetField(SU(u"w")), nullptr);
    EXPECT_EQ(FullName(pStruct->GetField(SU(u"w"))->GetValueType()), "Integer");
    EXPECT_EQ(pStruct->GetField(SU(u"w"))->IsRequired(), XMP::eTrueIfStrict);
    EXPECT_EQ(pStruct->GetField(SU(u"x")), nullptr);
    EXPECT_EQ(A(pStruct->GetPreferredPrefix()), "stDim");
    EXPECT_EQ(pStruct->GetNamespaceUri(), Ns(u"urn:dim#"));
    // Field order is insertion order; a replaced field keeps its place.
    std::vector<std::string> names;
    // Positions are to be stepped with GetFieldNext and compared with GetFieldEnd.
    for (int i = pStruct->GetFieldBegin(); i != pStruct->GetFieldEnd(); i = pStruct->GetFieldNext(i))
        names.push_back(A(pStruct->GetFieldValue(i)->GetName()));
    EXPECT_EQ(names, (std::vector<std::string>{"w", "h"}));
    // A position that holds no field gives null, so callers can probe without checking the range
    // first.
    EXPECT_EQ(pStruct->GetFieldValue(99), nullptr);

    // Namespace, description and prefix may all be null, and a missing prefix is reported as null.
    RUV::CObjectPtr<XMP::CStructTypeDescription> pNoPrefix(
        new XMP::CStructTypeDescription(SU(u"S"), nullptr, nullptr, nullptr, false));
    EXPECT_EQ(pNoPrefix->GetPreferredPrefix(), nullptr);

    pSchema->CreateBuiltinType(XMP::CBuiltinTypeDescription::eText);
    pSchema->CreateSimpleType(SU(u"Agent"), SU(u"an agent"));
    EXPECT_EQ(A(pSchema->GetValueType(SU(u"Agent"))->GetDescription()), "an agent");
    // CreateBuiltinType takes no name: the type is filed under the name its enum value gives, here
    // "Text".
    EXPECT_NE(dynamic_cast<XMP::CBuiltinTypeDescription*>(pSchema->GetValueType(SU(u"Text"))), nullptr);
    EXPECT_EQ(pSchema->GetValueType(SU(u"Dim")), pStruct);
    EXPECT_EQ(pSchema->GetValueType(SU(u"Missing")), nullptr);
    // A later type of the same name replaces the earlier one in place.
    pSchema->CreateSimpleType(SU(u"Dim"), nullptr);
    EXPECT_NE(dynamic_cast<XMP::CSimpleTypeDescription*>(pSchema->GetValueType(SU(u"Dim"))), nullptr);
    // The entries are Dim, Text and Agent. Replacing Dim adds none, so the count is 3 and not 4.
    EXPECT_EQ(pSchema->GetValueTypeCount(), 3);
}

TEST_F(CFixture, PropertiesCreateReplaceRemove)
{
    auto pSchema = NewSchema(u"urn:t#");
    XML::CUri* pDc = Ns(u"http://purl.org/dc/elements/1.1/");
    // Here the use-instead part is filled in: a schema, the name "creator" in it, and false for
    // the flag, so each getter below has a value that differs from what AddProperty passes.
    XMP::CPropertyDescription* pProperty = pSchema->CreateProperty(
        SU(u"Author"), pSchema->CreateAdHocType(SU(u"ProperName")), XMP::IPropertyDescription::eInternal,
        SU(u"who wrote it"), XMP::eTrue, pDc, SU(u"creator"), false);
    EXPECT_EQ(A(pProperty->GetName()), "Author");
    EXPECT_EQ(A(pProperty->GetDescription()), "who wrote it");
    EXPECT_EQ(pProperty->GetCategory(), XMP::IPropertyDescription::eInternal);
    EXPECT_EQ(pProperty->IsRequired(), XMP::eTrue);
    EXPECT_EQ(pProperty->GetUseInsteadSchema(), pDc);
    EXPECT_EQ(A(pProperty->GetUseInsteadName()), "creator");
    EXPECT_FALSE(pProperty->GetUseInsteadRequired());
    AddProperty(pSchema, u"Title", u"lang alt");
    // Same name again: the new property takes over the entry, so the count stays at 2 and "Author"
    // is still at the first position, ahead of "Title".
    AddProperty(pSchema, u"Author", u"Text");
    EXPECT_EQ(pSchema->GetPropertyCount(), 2);
    EXPECT_EQ(FullName(pSchema->GetProperty(SU(u"Author"))->GetValueType()), "Text");
    EXPECT_EQ(A(pSchema->GetPropertyKey(pSchema->GetPropertyBegin())), "Author");
    // Property names are case-sensitive, unlike the keywords in type texts.
    EXPECT_FALSE(pSchema->GetProperty(SU(u"author")));
    // Removal hands the property to the caller, who can still read it once its entry is gone.
    // Removing a name that isn't there gives an empty pointer.
    auto pRemoved = pSchema->RemoveProperty(SU(u"Title"));
    ASSERT_TRUE(pRemoved);
    EXPECT_EQ(A(pRemoved->GetName()), "Title");
    EXPECT_FALSE(pSchema->RemoveProperty(SU(u"Title")));
    // Positions beyond the end or below zero give null for values and keys alike.
    EXPECT_EQ(pSchema->GetPropertyValue(12345), nullptr);
    EXPECT_EQ(pSchema->GetPropertyKey(-3), nullptr);
}

// ---------------------------------------------------------------------------
// Pools

TEST_F(CFixture, SecondDescriptionOfANamespaceIsRefused)
{
    RUV::CObjectPtr<CSchemaDescriptionPool> pPool(new CSchemaDescriptionPool(pUris, false));
    auto pFirst = NewSchema(u"urn:n#");
    AddProperty(pFirst, u"a", u"Text");
    auto pSecond = NewSchema(u"urn:n#");
    AddProperty(pSecond, u"b", u"Text");
    EXPECT_TRUE(pPool->AddDescription(Ns(u"urn:n#"), pFirst));
    // Within one pool the first description of a namespace stays. The second is neither merged nor
    // kept, which is why "b" can't be found below.
    EXPECT_FALSE(pPool->AddDescription(Ns(u"urn:n#"), pSecond));
    EXPECT_EQ(pSecond->GetRefCount(), 1);  // the caller still owns it
    auto pView = pPool->GetSchemaDescription(Ns(u"urn:n#"));
    ASSERT_TRUE(pView);
    EXPECT_TRUE(pView->GetProperty(SU(u"a")));
    EXPECT_FALSE(pView->GetProperty(SU(u"b")));
    EXPECT_EQ(pPool->GetUriPool(), pUris.get());
    EXPECT_TRUE(pPool->SchemaExists(Ns(u"urn:n#")));
    // An unknown namespace is no error: SchemaExists says false and GetSchemaDescription gives an
    // empty pointer.
    EXPECT_FALSE(pPool->SchemaExists(Ns(u"urn:other#")));
    EXPECT_FALSE(pPool->GetSchemaDescription(Ns(u"urn:other#")));
}

TEST_F(CFixture, SealedNamespaceLosesRedefinedProperties)
{
    // Must exist before the first AddDescription, so that the message count at the end covers all
    // of them.
    CLogCapture log;
    RUV::CObjectPtr<CSchemaDescriptionPool> pB(new CSchemaDescriptionPool(pUris, false));
    auto pBN = NewSchema(u"urn:n#", u"n");
    AddProperty(pBN, u"a", u"Text", u"from B");
    AddProperty(pBN, u"b", u"Text");
    ASSERT_TRUE(pB->AddDescription(Ns(u"urn:n#"), pBN));

    RUV::CObjectPtr<CSchemaDescriptionPool> pC(new CSchemaDescriptionPool(pB, false));
    // A pool built on another pool uses the URI pool of that parent, so namespace pointers compare
    // equal across levels.
    EXPECT_EQ(pC->GetUriPool(), pUris.get());
    // A namespace is sealed for C because C may not override and the level below defines it. B's
    // own description does not seal it for B.
    EXPECT_TRUE(pC->SchemaIsSealed(Ns(u"urn:n#")));
    EXPECT_FALSE(pC->SchemaIsSealed(Ns(u"urn:x#")));
    EXPECT_FALSE(pB->SchemaIsSealed(Ns(u"urn:n#")));
    auto pCN = NewSchema(u"urn:n#", u"n");
    AddProperty(pCN, u"a", u"Integer", u"from C");
    AddProperty(pCN, u"c", u"Integer");
    // Adding to a sealed namespace succeeds but changes the description passed in: "a", which B
    // defines, is deleted from pCN itself, and "c" stays.
    ASSERT_TRUE(pC->AddDescription(Ns(u"urn:n#"), pCN));
    EXPECT_EQ(log.Count("Property n:a already defined and sealed, deleting."), 1);
    // One message in all: the new property "c" goes in without a word.
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_FALSE(pCN->GetProperty(SU(u"a")));
    EXPECT_TRUE(pCN->GetProperty(SU(u"c")));

    auto pView = pC->GetSchemaDescription(Ns(u"urn:n#"));
    ASSERT_TRUE(pView);
    // Both levels describe the namespace, so the view is a chain that asks C first and then B. "a"
    // comes from B because C's copy is gone.
    EXPECT_NE(dynamic_cast<XMP::CSchemaDescriptionChain*>(pView.get()), nullptr);
    auto pA = pView->GetProperty(SU(u"a"));
    ASSERT_TRUE(pA);
    EXPECT_EQ(A(pA->GetDescription()), "from B");
    EXPECT_EQ(FullName(pA->GetValueType()), "Text");
    EXPECT_TRUE(pView->GetProperty(SU(u"b")));
    EXPECT_TRUE(pView->GetProperty(SU(u"c")));
    EXPECT_EQ(FullName(pView->GetProperty(SU(u"c"))->GetValueType()), "Integer");
    // Through B itself only B's properties exist.
    EXPECT_FALSE(pB->GetSchemaDescription(Ns(u"urn:n#"))->GetProperty(SU(u"c")));
}

TEST_F(CFixture, OverridingPoolRedefinesThroughAChain)
{
    RUV::CObjectPtr<CSchemaDescriptionPool> pA(new CSchemaDescriptionPool(pUris, false));
    auto pAN = new CSchemaDescription(SU(u"Name in A"), Ns(u"urn:n#"), SU(u"na"), true);
    pAN->CreateProperty(SU(u"a"), pAN->CreateAdHocType(SU(u"Text")), XMP::IPropertyDescription::eExternal,
                        SU(u"described in A"), XMP::eTrue, Ns(u"urn:r#"), SU(u"repl"), false);
    ASSERT_TRUE(pA->AddDescription(Ns(u"urn:n#"), pAN));

    RUV::CObjectPtr<CSchemaDescriptionPool> pB(new CSchemaDescriptionPool(pA, true));
    // B may override and its parent A seals nothing, so A's properties can be redefined here.
    EXPECT_FALSE(pB->SchemaIsSealed(Ns(u"urn:n#")));
    // Held by a raw pointer, so the pool's reference is what keeps pBN alive for the check after
    // AddDescription.
    auto pBN = new CSchemaDescription(nullptr, Ns(u"urn:n#"), nullptr, false);
    pBN->CreateProperty(SU(u"a"), pBN->CreateAdHocType(SU(u"Integer")), XMP::IPropertyDescription::eInternal, nullptr,
                        XMP::eFalse, nullptr, nullptr, true);
    ASSERT_TRUE(pB->AddDescription(Ns(u"urn:n#"), pBN));
    // Unlike in the sealed case, the redefined property stays in the added description.
    EXPECT_TRUE(pBN->GetProperty(SU(u"a")));

    auto pView = pB->GetSchemaDescription(Ns(u"urn:n#"));
    // Empty texts of the nearer level fall through to the next.
    EXPECT_EQ(A(pView->GetName()), "Name in A");
    EXPECT_EQ(A(pView->GetPreferredPrefix()), "na");
    // B passed false and has no prefix of its own; true comes from A, the level that supplies
    // "na".
    EXPECT_TRUE(pView->GetPrefixIsRequired());
    EXPECT_EQ(pView->GetNamespaceUri(), Ns(u"urn:n#"));
    auto pProperty = pView->GetProperty(SU(u"a"));
    // The property is itself a chain, since both levels define "a". It is merged part by part and
    // not replaced as a whole.
    ASSERT_NE(dynamic_cast<XMP::CPropertyDescriptionChain*>(pProperty.get()), nullptr);
    EXPECT_EQ(FullName(pProperty->GetValueType()), "Integer");
    EXPECT_EQ(A(pProperty->GetDescription()), "described in A");
    // Type, requirement and category come from the nearer level even where A differs: eFalse from
    // B hides eTrue from A. Only parts left empty fall through.
    EXPECT_EQ(pProperty->IsRequired(), XMP::eFalse);
    EXPECT_EQ(pProperty->GetCategory(), XMP::IPropertyDescription::eInternal);
    EXPECT_EQ(pProperty->GetUseInsteadSchema(), Ns(u"urn:r#"));
    EXPECT_EQ(A(pProperty->GetUseInsteadName()), "repl");
    // B passed true, yet the answer is A's false: the flag comes from the level that supplies the
    // replacement schema and name.
    EXPECT_FALSE(pProperty->GetUseInsteadRequired());

    // An extension pool that may not override over B is sealed for what A defines.
    RUV::CObjectPtr<CSchemaDescriptionPool> pExt(new CSchemaDescriptionPool(pB, false));
    EXPECT_TRUE(pExt->SchemaIsSealed(Ns(u"urn:n#")));
    // An overriding pool over a non-overriding one is sealed as its parent is.
    RUV::CObjectPtr<CSchemaDescriptionPool> pOver(new CSchemaDescriptionPool(pExt, true));
    // pOver may override, but that does not lift the seal of pExt beneath it.
    EXPECT_TRUE(pOver->SchemaIsSealed(Ns(u"urn:n#")));
    // No level defines this namespace, so there is nothing to seal.
    EXPECT_FALSE(pOver->SchemaIsSealed(Ns(u"urn:z#")));
}

TEST_F(CFixture, PropertyChainWithoutNextDefaults)
{
    auto pSchema = NewSchema(u"urn:t#");
    XMP::CPropertyDescription* pOwn = AddProperty(pSchema, u"p", u"Text");
    // With no next level, parts missing in the own property end in defaults: an empty name and a
    // null schema. The flag is true because AddProperty passed true.
    RUV::CObjectPtr<XMP::CPropertyDescriptionChain> pChain(new XMP::CPropertyDescriptionChain(pOwn, nullptr));
    EXPECT_EQ(A(pChain->GetName()), "p");
    EXPECT_EQ(A(pChain->GetUseInsteadName()), "");
    EXPECT_TRUE(pChain->GetUseInsteadRequired());
    EXPECT_EQ(pChain->GetUseInsteadSchema(), nullptr);
    RUV::CObjectPtr<XMP::CSchemaDescriptionChain> pSchemaChain(new XMP::CSchemaDescriptionChain(pSchema, nullptr));
    // A lookup that fails in the own description must stop at the null next level and not follow
    // it.
    EXPECT_EQ(pSchemaChain->GetValueType(SU(u"none")), nullptr);
    EXPECT_TRUE(pSchemaChain->GetProperty(SU(u"p")));
    EXPECT_FALSE(pSchemaChain->GetProperty(SU(u"q")));
}

TEST_F(CFixture, RepeatedValueTypeNameTakesTheLaterOne)
{
    CLogCapture log;
    RUV::CObjectPtr<CSchemaDescriptionPool> pPool(new CSchemaDescriptionPool(pUris, false));
    auto pOne = NewSchema(u"urn:one#");
    pOne->CreateSimpleType(SU(u"Shared"), SU(u"first"));
    pOne->CreateBuiltinType(XMP::CBuiltinTypeDescription::eText);
    auto pTwo = NewSchema(u"urn:two#");
    pTwo->CreateSimpleType(SU(u"Shared"), SU(u"second"));
    ASSERT_TRUE(pPool->AddDescription(Ns(u"urn:one#"), pOne));
    ASSERT_TRUE(pPool->AddDescription(Ns(u"urn:two#"), pTwo));
    // Value type names are shared by the whole pool and not kept per namespace, so "Shared" in
    // urn:one# and urn:two# collide. The pool logs this, still accepts the description, and the
    // later type wins.
    EXPECT_EQ(log.Count("Value Type already defined"), 1);
    auto* pShared = dynamic_cast<XMP::CTypeDescription*>(pPool->GetValueType(SU(u"Shared")));
    ASSERT_NE(pShared, nullptr);
    EXPECT_EQ(A(pShared->GetDescription()), "second");

    // Layered pools find the types of every level below; the nearer level wins.
    RUV::CObjectPtr<CSchemaDescriptionPool> pUpper(new CSchemaDescriptionPool(pPool, false));
    auto pThree = NewSchema(u"urn:three#");
    pThree->CreateSimpleType(SU(u"Shared"), SU(u"third"));
    ASSERT_TRUE(pUpper->AddDescription(Ns(u"urn:three#"), pThree));
    EXPECT_EQ(log.Count("Value Type already defined"), 1);  // only the own level counts
    // pUpper may not override, yet its "third" wins over "second": sealing covers properties, not
    // value types.
    EXPECT_EQ(A(dynamic_cast<XMP::CTypeDescription*>(pUpper->GetValueType(SU(u"Shared")))->GetDescription()),
              "third");
    // pUpper has no Text of its own. It is found one level down, through urn:one#.
    EXPECT_NE(pUpper->GetValueType(SU(u"Text")), nullptr);
    EXPECT_EQ(pUpper->GetValueType(SU(u"Nothing")), nullptr);
}

TEST_F(CFixture, IterationListsNearestDescriptionOnce)
{
    RUV::CObjectPtr<CSchemaDescriptionPool> pA(new CSchemaDescriptionPool(pUris, true));
    RUV::CObjectPtr<CSchemaDescriptionPool> pB(new CSchemaDescriptionPool(pA, true));
    RUV::CObjectPtr<CSchemaDescriptionPool> pC(new CSchemaDescriptionPool(pB, true));
    // The local pointer is gone when the lambda returns, so the raw result stays valid only
    // through the pool's reference. EXPECT_TRUE is used because gtest's ASSERT macros need a
    // function returning void.
    auto add = [&](CSchemaDescriptionPool* pPool, char16_t const* szNs, char16_t const* szPrefix) {
        auto pSchema = NewSchema(szNs, szPrefix);
        EXPECT_TRUE(pPool->AddDescription(Ns(szNs), pSchema));
        return pSchema.get();
    };
    add(pA, u"urn:x#", u"ax");
    add(pA, u"urn:n#", u"an");
    add(pB, u"urn:b#", u"bb");
    add(pB, u"urn:n#", u"bn");
    add(pB, u"urn:m#", u"bm");
    auto* pCN = add(pC, u"urn:n#", u"cn");
    add(pC, u"urn:c#", u"cc");

    std::vector<std::string> listed;
    // The walk goes from the nearest level down and skips a namespace already described nearer. C
    // gives cn and cc, B gives bb and bm, and A only ax, as "n" was listed from C.
    for (int i = pC->GetBegin(); i != pC->GetEnd(); i = pC->GetNext(i)) {
        ASSERT_NE(pC->GetValue(i), nullptr);
        ASSERT_EQ(pC->GetKey(i), pC->GetValue(i)->GetNamespaceUri());
        listed.push_back(A(pC->GetValue(i)->GetPreferredPrefix()));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"cn", "cc", "bb", "bm", "ax"}));
    EXPECT_EQ(pC->GetValue(pC->GetBegin()), pCN);
    // The end counts all entries, shadowed ones too: 2 in C, 3 in B and 2 in A make 7, though only
    // 5 are listed.
    EXPECT_EQ(pC->GetEnd(), 7);
    // Positions of shadowed or missing entries give nothing.
    EXPECT_EQ(pC->GetValue(3), nullptr);  // B's n
    EXPECT_EQ(pC->GetKey(-1), nullptr);
    EXPECT_EQ(pC->GetValue(pC->GetEnd()), nullptr);
    // The current map holds only the own level.
    EXPECT_EQ(pC->GetCurrentSchemaMap().GetCount(), 2);
    // Through a chain of three levels the view is own + chain(B, A).
    auto pView = pC->GetSchemaDescription(Ns(u"urn:n#"));
    auto* pChain = dynamic_cast<XMP::CSchemaDescriptionChain*>(pView.get());
    ASSERT_NE(pChain, nullptr);
    EXPECT_EQ(pChain->GetOwn(), pCN);
    // The next level is a chain again, since both B and A describe urn:n#.
    EXPECT_NE(dynamic_cast<XMP::CSchemaDescriptionChain*>(pChain->GetNext()), nullptr);

    RUV::CObjectPtr<CSchemaDescriptionPool> pEmpty(new CSchemaDescriptionPool(pUris, false));
    EXPECT_EQ(pEmpty->GetBegin(), pEmpty->GetEnd());
}

TEST_F(CFixture, SchemaMapCountsReferences)
{
    auto pSchema = NewSchema(u"urn:n#");
    auto pOther = NewSchema(u"urn:n#");
    {
        // The inner scope destroys the map before the last check, which shows that its destructor
        // releases what it still holds.
        XMP::CSchemaMap map;
        map.AddEntry(Ns(u"urn:n#"), pSchema);
        EXPECT_EQ(pSchema->GetRefCount(), 2);
        // The same key replaces the entry: pSchema drops from 2 to 1 as pOther rises from 1 to 2.
        map.AddEntry(Ns(u"urn:n#"), pOther);
        EXPECT_EQ(pSchema->GetRefCount(), 1);
        EXPECT_EQ(pOther->GetRefCount(), 2);
        EXPECT_EQ(map.GetEntry(Ns(u"urn:n#")), pOther.get());
        map.Delete(Ns(u"urn:n#"));
        EXPECT_EQ(pOther->GetRefCount(), 1);
        // Filled again so that the destructor has an entry to release.
        map.AddEntry(Ns(u"urn:n#"), pSchema);
    }
    EXPECT_EQ(pSchema->GetRefCount(), 1);
}

// ---------------------------------------------------------------------------
// Traversal

class CRecordingTraverser : public XMP::CSchemaConstTraverser {
public:
    // Each override adds its entry before it calls the base, so a parent is listed ahead of its
    // children.
    std::vector<std::string> m_visits;

    using XMP::CSchemaConstTraverser::Visit;
    // The base call does the descent. Without it the property's value type would not be visited.
    void Visit(XMP::CPropertyDescription const* p) override
    {
        m_visits.push_back("property " + A(p->GetName()));
        CSchemaConstTraverser::Visit(p);
    }
    void Visit(XMP::CFieldDescription const* p) override
    {
        m_visits.push_back("field " + A(p->GetName()));
        CSchemaConstTraverser::Visit(p);
    }
    // A leaf: the reference is recorded by name and the type it names is not entered from here.
    void Visit(XMP::CTypeReference const* p) override { m_visits.push_back("ref " + A(p->GetName())); }
    // Choices have no override here, so "closed choice of Text" leaves only its "ref Text" in the
    // list.
    void Visit(XMP::CArrayType const* p) override
    {
        m_visits.push_back(A(p->GetName()));
        CSchemaConstTraverser::Visit(p);
    }
    void Visit(XMP::CStructTypeDescription const* p) override
    {
        m_visits.push_back("struct " + A(p->GetName()));
        CSchemaConstTraverser::Visit(p);
    }
    void Visit(XMP::CBuiltinTypeDescription const* p) override { m_visits.push_back("builtin " + A(p->GetName())); }
};

class CCountingTraverser : public XMP::CSchemaTraverser {
public:
    int m_nReferences = 0;
    using XMP::CSchemaTraverser::Visit;
    // Counts through the non-const traverser, which checks that this second path reaches the same
    // references.
    void Visit(XMP::CTypeReference*) override { ++m_nReferences; }
};

TEST_F(CFixture, TraversalIsDepthFirstInInsertionOrder)
{
    auto pSchema = NewSchema(u"urn:t#");
    AddProperty(pSchema, u"p1", u"seq Point");
    AddProperty(pSchema, u"p2", u"closed choice of Text");
    // Made after p1, whose type already names it. References are only names, so the order of
    // creation is free.
    XMP::CStructTypeDescription* pStruct = pSchema->CreateStructType(SU(u"Point"), nullptr, nullptr, nullptr, false);
    pStruct->CreateField(SU(u"x"), pSchema->CreateAdHocType(SU(u"Integer")), nullptr, XMP::eFalse);
    pStruct->CreateField(SU(u"y"), pSchema->CreateAdHocType(SU(u"bag Integer")), nullptr, XMP::eFalse);
    pSchema->CreateBuiltinType(XMP::CBuiltinTypeDescription::eInteger);

    CRecordingTraverser walker;
    // The cast makes the object const, so that Accept is called with the const traverser on a
    // const description.
    static_cast<CSchemaDescription const*>(pSchema.get())->Accept(&walker);
    // Properties come first and then the value types, each in insertion order. "ref Integer"
    // appears twice although the description interns one object for it: visits go by use, and
    // shared types are not skipped.
    EXPECT_EQ(walker.m_visits,
              (std::vector<std::string>{"property p1", "seq", "ref Point", "property p2", "ref Text", "struct Point",
                                        "field x", "ref Integer", "field y", "bag", "ref Integer",
                                        "builtin Integer"}));
    CCountingTraverser counter;
    pSchema->Accept(&counter);
    // The four are Point, Text and Integer twice, once for field x and once as the element of y's
    // bag.
    EXPECT_EQ(counter.m_nReferences, 4);
}

} // namespace
