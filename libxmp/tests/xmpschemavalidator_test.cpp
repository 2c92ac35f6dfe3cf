// Validation of metadata against the built-in schema sets and extension schemas.
#include <libxmp/xmpschemaext.h>
#include <libxmp/xmpschemasets.h>
#include <libxmp/xmpschemavalidator.h>

#include "xmpschema_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace schematest;
using XMP::CSchemaDescriptionPool;
using XMP::CValidator;

// Reported for a value that does not fit its type under any options. Strict checking does not
// change the code for such a value: 4 2 as an integer gives this one with eStrictValues on.
constexpr TPDFErrorCode kWrongType = 0x0A09C884;
// Reported for a value that passes a lenient check and fails a strict one. The integer 42 with a
// blank on either side gives no report without eStrictValues and this code with it.
constexpr TPDFErrorCode kWrongTypeStrict = 0x0342C884;

// The built-in pools with PDF/UA over PDF/A-2.
struct CPools : CSchemaPools {
    // The base class is complete before this member is initialised, so the URI pool and the
    // PDF/A-2 pool it is built from already exist.
    RUV::CObjectPtr<CSchemaDescriptionPool> pPdfUa{XMP::CreateSchemas_PDFUA_1(pUris, pPdfa2, false)};
};

// Holds one metadata tree and the pools it is checked against. The order of the members matters:
// the builder takes the URI pool from pools, and the namespaces are made by the builder. Tree and
// pools have to share that URI pool, since schemas are found by URI object and not by text.
struct CValidation : ::testing::Test {
    CPools pools;
    CTreeBuilder t{pools.pUris};
    // Ns also settles the prefix that the tree uses for the namespace. The prefixes here are the
    // usual ones, so they cause no prefix reports; the prefix tests pass others on purpose.
    XML::CUri* pDc = t.Ns(XMP::szSchemaDublinCore, "dc");
    XML::CUri* pXmp = t.Ns(XMP::szSchemaXMPBasic, "xmp");
    XML::CUri* pRights = t.Ns(XMP::szSchemaXMPRightsManagement, "xmpRights");
    XML::CUri* pMM = t.Ns(XMP::szSchemaXMPMediaManagement, "xmpMM");
    XML::CUri* pTiff = t.Ns(XMP::szSchemaTIFF, "tiff");
    XML::CUri* pPdf = t.Ns(XMP::szSchemaPDF, "pdf");
    XML::CUri* pCrs = t.Ns("http://ns.adobe.com/camera-raw-settings/1.0/", "crs");
    XML::CUri* pStRef = t.Ns(XMP::szFSchemaResourceRef, "stRef");

    // Each call uses a new validator, but the reports gather in the handler of the tree. A test
    // that validates twice has to clear m_records in between unless the first run left none.
    // bExtract decides whether extension schemas found in the metadata are used as well.
    bool Validate(CSchemaDescriptionPool* pPool, CValidator::COptions options = CValidator::s_pdfa2Options,
                  bool bExtract = false)
    {
        CValidator validator;
        return validator.ValidateMetadata(*t.Meta(), pPool, options, bExtract, false);
    }
    // The codes in the order in which they were reported, so that tests can compare number, kind
    // and order in one step.
    std::vector<TPDFErrorCode> Codes() { return t.Handler().Codes(); }
    CRecordingHandler& H() { return t.Handler(); }
};

// ---------------------------------------------------------------------------
// Literal syntax, one property per case.

struct SLiteralCase {
    char const* prefix;  // dc, xmp, xmpRights, xmpMM, tiff, crs
    char const* name;
    // The array the text is put into as its single item. It also decides the path expected in the
    // report: an array item adds its index, and a plain value does not.
    char const* wrap;    // "", "seq", "bag", "alt"
    char const* text;
    bool bStrict;
    // A case expects either no report at all or exactly one, so the text must not break two rules
    // at once.
    TPDFErrorCode expected;  // 0: no report
    char const* type;        // "type" of the report
};

// The tree and the handler are built anew for each case, so a report cannot carry over from one
// case to the next.
class CLiteralSyntax : public CValidation, public ::testing::WithParamInterface<SLiteralCase> {};

// Found by the test framework through the parameter's type and used to describe the case in
// failure messages, where the test name itself is just a number.
void PrintTo(SLiteralCase const& c, std::ostream* os)
{
    *os << c.prefix << "_" << c.name << "_" << CaseText(c.text) << (c.bStrict ? "_strict" : "");
}

TEST_P(CLiteralSyntax, Checks)
{
    SLiteralCase const& c = GetParam();
    std::string const prefix = c.prefix;
    // A chain of choices with crs as the last resort: a prefix it does not know is taken as crs,
    // so a new prefix in the table needs a branch here.
    XML::CUri* pNs = prefix == "dc" ? pDc : prefix == "xmp" ? pXmp : prefix == "xmpRights" ? pRights
                   : prefix == "xmpMM" ? pMM : prefix == "tiff" ? pTiff : pCrs;
    std::string const wrap = c.wrap;
    XMP::CNode* pValue = t.L(c.text);
    if (wrap == "seq")
        pValue = t.Seq({pValue});
    else if (wrap == "bag")
        pValue = t.Bag({pValue});
    else if (wrap == "alt")
        pValue = t.Alt({pValue});
    t.Set(pNs, c.name, pValue);
    // The default options do not include strict values, so the flag is added for the strict cases
    // and the rest stays the same for both.
    CValidator::COptions const options = CValidator::s_pdfa2Options | (c.bStrict ? CValidator::COptions{CValidator::eStrictValues} : 0u);
    bool const bValid = Validate(pools.pPdfa2, options);
    if (c.expected == 0) {
        EXPECT_TRUE(bValid) << H().Dump();
        // The valid result alone is not enough, because a warning leaves the result true. This
        // makes sure that nothing was reported at all.
        EXPECT_TRUE(H().m_records.empty()) << H().Dump();
    } else {
        EXPECT_FALSE(bValid);
        // Fatal, since the lines below read the first record.
        ASSERT_EQ(H().m_records.size(), 1u) << H().Dump();
        EXPECT_EQ(H().m_records[0].code, c.expected) << H().Dump();
        EXPECT_EQ(H().m_records[0].Property("type"), c.type);
        std::string const path = wrap.empty() ? prefix + ":" + c.name : prefix + ":" + c.name + "/*[0]";
        EXPECT_EQ(H().m_records[0].Property("XmpPath"), path);
        EXPECT_EQ(H().m_records[0].message, path + " :: Wrong value type. Expected type '" + c.type + "'.");
    }
}

// Pairs with the same text show where strictness sets in: 10 ,20 passes as a point and fails when
// strict. Some limits are easily missed: an empty text is accepted as a real but not as an
// integer, and a lone dot or minus is a valid real even when strict. A wrong Rating is reported as
// Real, its element type. The test names come from the index, because names allow no blanks or
// punctuation, so inserting a case renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Values, CLiteralSyntax,
    ::testing::Values(
        SLiteralCase{"xmpRights", "Marked", "", "True", false, 0, ""},
        SLiteralCase{"xmpRights", "Marked", "", "False", true, 0, ""},
        SLiteralCase{"xmpRights", "Marked", "", "true", false, kWrongType, "Boolean"},
        SLiteralCase{"xmpRights", "Marked", "", " True", false, kWrongType, "Boolean"},
        SLiteralCase{"tiff", "ImageWidth", "", "42", true, 0, ""},
        SLiteralCase{"tiff", "ImageWidth", "", " 42 ", false, 0, ""},
        SLiteralCase{"tiff", "ImageWidth", "", " 42 ", true, kWrongTypeStrict, "Integer"},
        SLiteralCase{"tiff", "ImageWidth", "", "-7", true, 0, ""},
        SLiteralCase{"tiff", "ImageWidth", "", "+", false, kWrongType, "Integer"},
        SLiteralCase{"tiff", "ImageWidth", "", "", false, kWrongType, "Integer"},
        SLiteralCase{"tiff", "ImageWidth", "", "4 2", true, kWrongType, "Integer"},
        SLiteralCase{"tiff", "ImageWidth", "", "4.0", false, kWrongType, "Integer"},
        SLiteralCase{"crs", "CropTop", "", "", false, 0, ""},
        SLiteralCase{"crs", "CropTop", "", ".", true, 0, ""},
        SLiteralCase{"crs", "CropTop", "", "-", true, 0, ""},
        SLiteralCase{"crs", "CropTop", "", "-1.25", true, 0, ""},
        SLiteralCase{"crs", "CropTop", "", "\t1.5\n", true, kWrongTypeStrict, "Real"},
        SLiteralCase{"crs", "CropTop", "", "1e3", false, kWrongType, "Real"},
        SLiteralCase{"xmp", "Rating", "", "-1", true, 0, ""},
        SLiteralCase{"xmp", "Rating", "", "2.5", true, 0, ""},
        SLiteralCase{"xmp", "Rating", "", "five", false, kWrongType, "Real"},
        SLiteralCase{"dc", "language", "bag", "x-default", false, 0, ""},
        SLiteralCase{"dc", "language", "bag", "en-US", false, 0, ""},
        SLiteralCase{"dc", "language", "bag", "de-CH-1996", false, 0, ""},
        SLiteralCase{"dc", "language", "bag", "abcdefghi", false, kWrongType, "Locale"},
        SLiteralCase{"dc", "language", "bag", "en-", false, kWrongType, "Locale"},
        SLiteralCase{"dc", "language", "bag", "en_US", false, kWrongType, "Locale"},
        SLiteralCase{"dc", "language", "bag", " en", false, kWrongType, "Locale"},
        // Letters and digits are not enough: the tag parses as RFC 3066.
        SLiteralCase{"dc", "language", "bag", "i-klingon", false, 0, ""},
        SLiteralCase{"dc", "language", "bag", "zh-Hant-TW", false, 0, ""},
        SLiteralCase{"dc", "language", "bag", "en-12", false, kWrongType, "Locale"},
        SLiteralCase{"dc", "language", "bag", "en-GB-x", false, kWrongType, "Locale"},
        SLiteralCase{"dc", "language", "bag", "e", false, kWrongType, "Locale"},
        SLiteralCase{"dc", "language", "bag", "de-419-419", false, kWrongType, "Locale"},
        SLiteralCase{"dc", "language", "bag", "http://example.com/en", false, kWrongType, "Locale"},
        SLiteralCase{"tiff", "XResolution", "", "1/2", true, 0, ""},
        SLiteralCase{"tiff", "XResolution", "", "-1/2", false, 0, ""},
        SLiteralCase{"tiff", "XResolution", "", "-1/2", true, kWrongTypeStrict, "Rational"},
        SLiteralCase{"tiff", "XResolution", "", "72", true, kWrongTypeStrict, "Rational"},
        SLiteralCase{"crs", "ToneCurve", "seq", "10,20", true, 0, ""},
        SLiteralCase{"crs", "ToneCurve", "seq", "10, 20", true, 0, ""},
        SLiteralCase{"crs", "ToneCurve", "seq", "10 ,20", false, 0, ""},
        SLiteralCase{"crs", "ToneCurve", "seq", "10 ,20", true, kWrongTypeStrict, "Point"},
        SLiteralCase{"crs", "ToneCurve", "seq", "10,  20", true, kWrongTypeStrict, "Point"},
        SLiteralCase{"xmpMM", "ManageTo", "", "relative/path", false, 0, ""},
        SLiteralCase{"xmpMM", "ManageTo", "", "relative/path", true, kWrongTypeStrict, "URI"},
        SLiteralCase{"xmpMM", "ManageTo", "", "urn:uuid:1b4e28ba-2fa1-11d2-883f-0016d3cca427", true, 0, ""},
        SLiteralCase{"xmp", "BaseURL", "", "www.example.com", true, kWrongTypeStrict, "URL"},
        SLiteralCase{"xmp", "BaseURL", "", "http://www.example.com/", true, 0, ""},
        SLiteralCase{"xmp", "CreateDate", "", "2024-03-01T10:20:30+01:00", true, 0, ""},
        SLiteralCase{"xmp", "CreateDate", "", "2024", false, 0, ""},
        SLiteralCase{"xmp", "CreateDate", "", "D:20240301102030", false, kWrongType, "Date"},
        SLiteralCase{"xmp", "CreateDate", "", "yesterday", false, kWrongType, "Date"},
        SLiteralCase{"dc", "date", "seq", "2024-3-1", false, kWrongType, "Date"},
        SLiteralCase{"dc", "format", "", "any text at all", true, 0, ""},
        SLiteralCase{"xmpMM", "Manager", "", "a simple type", true, 0, ""},
        SLiteralCase{"xmpMM", "DerivedFrom", "", "a literal for a structure", false, kWrongType, "ResourceRef"}),
    [](::testing::TestParamInfo<SLiteralCase> const& info) { return "Case" + std::to_string(info.index); });

// ---------------------------------------------------------------------------
// Arrays and languages

TEST_F(CValidation, LanguageAlternatives)
{
    // The first title has a language and the second has none, so one report is expected, and it
    // has to name index 1.
    t.Set(pDc, "title", t.Alt({t.L("Title", "x-default"), t.L("Titel")}));
    // The type of dc:source is plain text, where a missing language is no error. The single code
    // below proves that it stays silent.
    t.Set(pDc, "source", t.L("no language needed"));
    EXPECT_FALSE(Validate(pools.pPdfa2));
    ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{0x0A09C88A}) << H().Dump();
    EXPECT_EQ(H().m_records[0].message, "dc:title/*[1] :: Missing language qualifier.");
}

TEST_F(CValidation, WrongArrayKindStillChecksItems)
{
    // Two independent faults: the array is a bag where a sequence is described, and its second
    // item is no date. The valid first item must not be reported.
    t.Set(pDc, "date", t.Bag({t.L("2024-01-01"), t.L("not a date")}));
    EXPECT_FALSE(Validate(pools.pPdfa2));
    ASSERT_EQ(Codes(), (std::vector<TPDFErrorCode>{kWrongType, kWrongType})) << H().Dump();
    EXPECT_EQ(H().m_records[0].Property("type"), "seq");
    // The wrong kind of array is reported on the property itself and the bad item on its own path.
    // The first report therefore does not end the walk through the items.
    EXPECT_EQ(H().m_records[0].Property("XmpPath"), "dc:date");
    EXPECT_EQ(H().m_records[1].Property("type"), "Date");
    EXPECT_EQ(H().m_records[1].Property("XmpPath"), "dc:date/*[1]");
}

TEST_F(CValidation, ArrayWhereNoneIsDescribed)
{
    // Three mismatches of form: an array for plain text, a literal for a bag and a structure for a
    // language alternative. Each gives a single report that names the form expected, in the order
    // of the properties.
    t.Set(pDc, "source", t.Seq({t.L("one")}));
    t.Set(pDc, "subject", t.L("not in a bag"));
    t.Set(pDc, "description", t.S(pDc, {{"format", t.L("a structure")}}));
    EXPECT_FALSE(Validate(pools.pPdfa2));
    ASSERT_EQ(Codes(), (std::vector<TPDFErrorCode>{kWrongType, kWrongType, kWrongType})) << H().Dump();
    EXPECT_EQ(H().m_records[0].Property("type"), "Text");
    EXPECT_EQ(H().m_records[1].Property("type"), "bag");
    EXPECT_EQ(H().m_records[2].Property("type"), "lang alt");
}

TEST_F(CValidation, ChoicesCheckTheirElementType)
{
    // The first item fits the choice's element type and the second does not. The list of a closed
    // choice is not enforced: Rating is a closed choice of reals, and the literal cases above
    // accept 2.5.
    t.Set(pTiff, "YCbCrSubSampling", t.Seq({t.L("2"), t.L("x")}));
    t.Set(pTiff, "Orientation", t.L("1"));
    EXPECT_FALSE(Validate(pools.pPdfa2));
    ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{kWrongType}) << H().Dump();
    EXPECT_EQ(H().m_records[0].Property("XmpPath"), "tiff:YCbCrSubSampling/*[1]");
}

TEST_F(CValidation, EditionsDifferInArrayForm)
{
    XML::CUri* pPs = t.Ns(XMP::szSchemaPhotoshop, "photoshop");
    t.Set(pPs, "SupplementalCategories", t.Bag({t.L("news")}));
    // A run without reports, so the records need not be cleared before the next one. The bag is
    // right for the 2005 edition below PDF/A-2, while the 2004 edition below PDF/A-1 describes
    // plain text.
    EXPECT_TRUE(Validate(pools.pPdfa2)) << H().Dump();
    EXPECT_FALSE(Validate(pools.pPdfa1));
    EXPECT_EQ(Codes(), std::vector<TPDFErrorCode>{kWrongType});
}

// ---------------------------------------------------------------------------
// Schemas, properties, prefixes, deprecation

TEST_F(CValidation, UndescribedNamespace)
{
    XML::CUri* pOwn = t.Ns("urn:private#", "priv");
    t.Set(pOwn, "anything", t.S(pOwn, {{"x", t.L("whatever")}}));
    // The two options ask for reports on undefined properties and for strict definitions but not
    // for missing schemas. A namespace without a description then passes in silence.
    EXPECT_TRUE(Validate(pools.pPdfa2, CValidator::eReportUndefinedProperties | CValidator::eStrictDefinitions));
    EXPECT_TRUE(H().m_records.empty());
    EXPECT_FALSE(Validate(pools.pPdfa2));
    // One report for the property, although the structure inside it uses the same namespace.
    // Without a description there is nothing to check its contents against.
    ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{0x0A09C881});
    EXPECT_EQ(H().m_records[0].message, "The schema description for namespace 'priv:' (urn:private#) is missing.");
    // The report is about the namespace as a whole, so it carries no path to a value.
    EXPECT_FALSE(H().m_records[0].Has("XmpPath"));
}

TEST_F(CValidation, UndefinedProperty)
{
    // Rating exists in the 2005 edition and not in 2004, so the same tree is valid under PDF/A-2
    // and not under PDF/A-1.
    t.Set(pXmp, "Rating", t.L("3"));
    EXPECT_TRUE(Validate(pools.pPdfa2)) << H().Dump();
    EXPECT_FALSE(Validate(pools.pPdfa1));
    ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{0x0A09C882});
    EXPECT_EQ(H().m_records[0].message, "The property 'xmp:Rating' is not defined in schema 'XMP Basic Schema'.");
    H().m_records.clear();
    // The schema is described and just the property is unknown. With the option for undefined
    // properties left out, that is neither reported nor counted against the result.
    EXPECT_TRUE(Validate(pools.pPdfa1, CValidator::eReportMissingSchemas));
    EXPECT_TRUE(H().m_records.empty());
}

TEST_F(CValidation, Prefixes)
{
    // The namespace is right and the prefix is not: the schema demands pdfaid. For PDF/UA below,
    // the description merely prefers pdfuaid.
    XML::CUri* pId = t.Ns(XMP::szSchemaPDFAid, "pdfa");
    t.Set(pId, "part", t.L("2"));
    t.Set(pId, "conformance", t.L("B"));
    XML::CUri* pUa = t.Ns(XMP::szSchemaPDFUAid, "ua");
    t.Set(pUa, "part", t.L("1"));
    EXPECT_FALSE(Validate(pools.pPdfUa));
    // Prefixes are reported per property and not per namespace, hence two errors for part and
    // conformance. The PDF/UA property gets the other code, a warning.
    ASSERT_EQ(Codes(), (std::vector<TPDFErrorCode>{0x0A09C887, 0x0A09C887, 0x0A094887})) << H().Dump();
    EXPECT_EQ(H().m_records[0].message,
              "Wrong prefix 'pdfa:' for namespace 'http://www.aiim.org/pdfa/ns/id/'. The required prefix is 'pdfaid:'.");
    EXPECT_EQ(H().m_records[2].message, "Unusual prefix 'ua:' for namespace 'http://www.aiim.org/pdfua/ns/id/'. "
                                        "The preferred prefix is 'pdfuaid:'.");
    // An unusual prefix alone leaves the result alone.
    CTreeBuilder only(pools.pUris);
    // A second tree is needed because t already holds the two errors, which would make the result
    // false whatever the warning did.
    only.Set(only.Ns(XMP::szSchemaPDFUAid, "ua"), "part", only.L("1"));
    CValidator validator;
    // Calls the validator directly, since the helper Validate works on t.
    EXPECT_TRUE(validator.ValidateMetadata(*only.Meta(), pools.pPdfUa, CValidator::s_pdfa2Options, false, false));
    EXPECT_EQ(only.Handler().Count(0x0A094887), 1);
}

TEST_F(CValidation, Deprecation)
{
    // Both values are valid in themselves, so the reports come from the deprecation alone. The
    // replacement is mandatory for pdf:Author and a suggestion for tiff:Artist, which gives one
    // error and one warning.
    t.Set(pPdf, "Author", t.L("Writer"));
    t.Set(pTiff, "Artist", t.L("Painter"));
    EXPECT_FALSE(Validate(pools.pPdfa2));
    ASSERT_EQ(Codes(), (std::vector<TPDFErrorCode>{0x0A09C883, 0x0A094883})) << H().Dump();
    EXPECT_EQ(H().m_records[0].message,
              "The property 'pdf:Author' is deprecated and thus forbidden. Use 'dc:creator' instead.");
    EXPECT_EQ(H().m_records[1].message, "The property 'tiff:Artist' is deprecated. Use 'dc:creator' instead.");
    H().m_records.clear();
    // Without strict definitions both are warnings, and a warning leaves the result.
    EXPECT_TRUE(Validate(pools.pPdfa2, CValidator::eReportMissingSchemas | CValidator::eReportUndefinedProperties));
    // Leaving out strict definitions turns the error for pdf:Author into the code that tiff:Artist
    // has in both runs.
    EXPECT_EQ(Codes(), (std::vector<TPDFErrorCode>{0x0A094883, 0x0A094883}));
}

TEST_F(CValidation, ForbiddenDeprecatedValueIsNotChecked)
{
    // Wrong in two ways, deprecated and of the wrong form, to show which of the checks are run.
    t.Set(pXmp, "Author", t.Seq({t.L("wrong form")}));
    EXPECT_FALSE(Validate(pools.pPdfa2));
    // A property that is forbidden is done with after that report, so the wrong form of its value
    // does not appear.
    EXPECT_EQ(Codes(), std::vector<TPDFErrorCode>{0x0A09C883});
    H().m_records.clear();
    EXPECT_FALSE(Validate(pools.pPdfa2, 0));
    // With no options set the deprecation is a warning and the value is checked after all. Wrong
    // types are reported and fail the result even without options.
    EXPECT_EQ(Codes(), (std::vector<TPDFErrorCode>{0x0A094883, kWrongType}));
}

// ---------------------------------------------------------------------------
// Structures

TEST_F(CValidation, StructureFieldsNamespaceAndPrefix)
{
    XML::CUri* pWrong = t.Ns("urn:wrong#", "wr");
    // The field name is a valid one, so the fault lies in the namespace. It brings two reports,
    // the wrong namespace and then the unusual prefix wr, but none about the field.
    t.Set(pMM, "DerivedFrom", t.S(pWrong, {{"documentID", t.L("uuid:1")}}));
    // The right namespace with one known and one unknown field. Only color may be reported.
    t.Set(pMM, "ManagedFrom", t.S(pStRef, {{"documentID", t.L("uuid:2")}, {"color", t.L("blue")}}));
    XML::CUri* pOddPrefix = t.Ns(XMP::szFSchemaVersion, "ver");
    // Here the namespace is right and the prefix differs from the preferred one, which yields a
    // warning on the array item.
    t.Set(pMM, "Versions", t.Seq({t.S(pOddPrefix, {{"version", t.L("1")}})}));
    EXPECT_FALSE(Validate(pools.pPdfa2));
    ASSERT_EQ(Codes(), (std::vector<TPDFErrorCode>{0x0A09C888, 0x0A094887, 0x0A09C886, 0x0A094887})) << H().Dump();
    EXPECT_EQ(H().m_records[0].message, "Wrong namespace 'urn:wrong#' for value type 'ResourceRef'. The required "
                                        "namespace is 'http://ns.adobe.com/xap/1.0/sType/ResourceRef#'.");
    EXPECT_EQ(H().m_records[0].Property("XmpPath"), "xmpMM:DerivedFrom");
    EXPECT_EQ(H().m_records[2].message,
              "xmpMM:ManagedFrom :: The field 'color' is not defined in value type 'ResourceRef'.");
    EXPECT_EQ(H().m_records[3].Property("prefix"), "ver");
    EXPECT_EQ(H().m_records[3].Property("XmpPath"), "xmpMM:Versions/*[0]");
    // Without strict definitions an undefined field is ignored.
    H().m_records.clear();
    // The result is not looked at, because this run is about a single code; the other faults of
    // the tree are still there.
    Validate(pools.pPdfa2, CValidator::eReportMissingSchemas);
    EXPECT_EQ(H().Count(0x0A09C886), 0);
}

// An extension schema described in the metadata, in the PDF/A extension container.
struct CExtensionValidation : CValidation {
    // The prefixes are the ones that the PDF/A sets demand for these namespaces. Others would add
    // prefix reports to the cases below.
    XML::CUri* pExt = t.Ns(XMP::szSchemaPDFAExtension, "pdfaExtension");
    XML::CUri* pSch = t.Ns(XMP::szFSchemaPDFASchema, "pdfaSchema");
    XML::CUri* pProp = t.Ns(XMP::szFSchemaPDFAProperty, "pdfaProperty");
    XML::CUri* pType = t.Ns(XMP::szFSchemaPDFAValueType, "pdfaType");
    XML::CUri* pField = t.Ns(XMP::szFSchemaPDFAField, "pdfaField");
    XML::CUri* pInv = t.Ns("urn:example:invoice#", "inv");

    // Fills in name, valueType, category and description, the four fields that a property entry
    // must have in all parts of PDF/A. Tests that use it thus get no report about the property
    // entry itself.
    XMP::CStructure* Prop(std::string const& name, std::string const& type)
    {
        return t.S(pProp, {{"name", t.L(name)}, {"valueType", t.L(type)}, {"category", t.L("external")},
                           {"description", t.L("about " + name)}});
    }
    // A complete schema entry, less the fields named in `omit`.
    XMP::CStructure* Schema(std::vector<std::string> const& omit, XMP::CNode* pProperties, XMP::CNode* pTypes)
    {
        // True for a field that is not in the list. An empty list therefore gives the complete
        // entry.
        auto keep = [&](char const* sz) { return std::find(omit.begin(), omit.end(), sz) == omit.end(); };
        XMP::CStructure* p = t.S(pSch, {});
        if (keep("schema"))
            p->_SetProperty(pSch, SU(u"schema"), t.L("Invoice data"));
        if (keep("namespaceURI"))
            p->_SetProperty(pSch, SU(u"namespaceURI"), t.L("urn:example:invoice#"));
        if (keep("prefix"))
            p->_SetProperty(pSch, SU(u"prefix"), t.L("inv"));
        if (keep("property"))
            p->_SetProperty(pSch, SU(u"property"), pProperties);
        if (keep("valueType"))
            p->_SetProperty(pSch, SU(u"valueType"), pTypes);
        return p;
    }
    // Describes a structure type Amount with a namespace and prefix of its own. The field list can
    // be left out because whether it is required depends on the PDF/A part and on strict values.
    XMP::CStructure* StructType(bool bWithFields)
    {
        XMP::CStructure* p = t.S(pType, {{"type", t.L("Amount")},
                                         {"namespaceURI", t.L("urn:example:amount#")},
                                         {"prefix", t.L("amt")},
                                         {"description", t.L("money")}});
        if (bWithFields)
            p->_SetProperty(pType, SU(u"field"),
                            t.Seq({t.S(pField, {{"name", t.L("value")},
                                                {"valueType", t.L("Real")},
                                                {"description", t.L("how much")}})}));
        return p;
    }
};

TEST_F(CExtensionValidation, ValidExtensionSchemaDescribesItsProperties)
{
    // Namespace and prefix repeat what StructType declares for Amount; a value in another
    // namespace would not match the type.
    XML::CUri* pAmt = t.Ns("urn:example:amount#", "amt");
    // Total uses a type defined in the same entry and Count a built-in one, so both ways of
    // resolving a type are needed.
    t.Set(pExt, "schemas",
          t.Bag({Schema({}, t.Seq({Prop("Total", "Amount"), Prop("Count", "Integer")}), t.Seq({StructType(true)}))}));
    t.Set(pInv, "Total", t.S(pAmt, {{"value", t.L("12.5")}}));
    t.Set(pInv, "Count", t.L("3"));
    EXPECT_TRUE(Validate(pools.pPdfa2, CValidator::s_pdfa2Options | CValidator::eStrictValues, true)) << H().Dump();
    EXPECT_TRUE(H().m_records.empty()) << H().Dump();
    // Without extraction the namespace is undescribed.
    EXPECT_FALSE(Validate(pools.pPdfa2, CValidator::s_pdfa2Options, false));
    // One report each for Total and Count.
    EXPECT_EQ(H().Count(0x0A09C881), 2);
    // The comparison with Codes() further down expects the reports of the last run alone.
    H().m_records.clear();
    // A wrong value of an extension property is found like any other.
    t.Set(pInv, "Count", t.L("three"));
    EXPECT_FALSE(Validate(pools.pPdfa2, CValidator::s_pdfa2Options, true));
    EXPECT_EQ(Codes(), std::vector<TPDFErrorCode>{kWrongType});
}

TEST_F(CExtensionValidation, UndefinedValueTypeFailsEvenWhenTheWalkPasses)
{
    // Money is neither a built-in type nor defined in the entry, whose list of types is empty. No
    // value of Total is set, so the report has to come from reading the definition and not from a
    // value.
    t.Set(pExt, "schemas", t.Bag({Schema({}, t.Seq({Prop("Total", "Money")}), t.Seq({}))}));
    EXPECT_FALSE(Validate(pools.pPdfa2, CValidator::s_pdfa2Options, true));
    ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{0x0A09C885}) << H().Dump();
    EXPECT_EQ(H().m_records[0].message, "The value type 'Money' used in an XMP extension schema is undefined.");
}

TEST_F(CExtensionValidation, ExtensionCannotRedefineBuiltIns)
{
    // The entry tries to turn dc:title into plain text and also adds a property that Dublin Core
    // does not have.
    XMP::CStructure* pSchema = t.S(pSch, {{"schema", t.L("Dublin Core again")},
                                          {"namespaceURI", t.L(XMP::szSchemaDublinCore)},
                                          {"prefix", t.L("dc")},
                                          {"property", t.Seq({Prop("title", "Text"), Prop("extra", "Integer")})},
                                          {"valueType", t.Seq({})}});
    t.Set(pExt, "schemas", t.Bag({pSchema}));
    // A literal would be valid if the redefinition counted. The one error, with lang alt as the
    // type expected, shows that the built-in definition stays in force.
    t.Set(pDc, "title", t.L("a plain title"));
    // No report names this value, so the new property is accepted although the redefinition next
    // to it is dropped.
    t.Set(pDc, "extra", t.L("5"));
    // Has to exist before the validation, as it collects the log written meanwhile. The refused
    // redefinition appears in the log and not among the reports.
    CLogCapture log;
    EXPECT_FALSE(Validate(pools.pPdfa2, CValidator::s_pdfa2Options, true));
    EXPECT_EQ(log.Count("Property dc:title already defined and sealed, deleting."), 1);
    EXPECT_EQ(Codes(), std::vector<TPDFErrorCode>{kWrongType}) << H().Dump();
    EXPECT_EQ(H().m_records[0].Property("type"), "lang alt");
}

// Required fields of extension entries by PDF/A part and strictness: a missing field is
// reported without failing the check.
struct SRequiredCase {
    char const* omit;  // field of the schema entry left out; "field" for the value type's
    bool bPdfa1;
    bool bStrict;
    TPDFErrorCode expected;  // 0: nothing
};

// Each case builds its own entry in a fresh tree, so the one report expected belongs to the field
// left out.
class CRequiredFields : public CExtensionValidation, public ::testing::WithParamInterface<SRequiredCase> {};

void PrintTo(SRequiredCase const& c, std::ostream* os)
{
    *os << c.omit << (c.bPdfa1 ? "_pdfa1" : "_pdfa2") << (c.bStrict ? "_strict" : "");
}

TEST_P(CRequiredFields, Reported)
{
    SRequiredCase const& c = GetParam();
    std::string const omit = c.omit;
    // The word field does not belong to the schema entry. In that case the schema entry is
    // complete and the value type loses its field list; in the other cases it is the other way
    // round.
    XMP::CStructure* pSchema = Schema(omit == "field" ? std::vector<std::string>{} : std::vector<std::string>{omit},
                                      t.Seq({Prop("Count", "Integer")}), t.Seq({StructType(omit != "field")}));
    t.Set(pExt, "schemas", t.Bag({pSchema}));
    // The options are the same for both parts, so the differences between the cases come from the
    // pool and from eStrictValues.
    CValidator::COptions const options = CValidator::s_pdfa1Options | (c.bStrict ? CValidator::COptions{CValidator::eStrictValues} : 0u);
    // The result is true even where a report is expected: a missing field is recorded and does not
    // fail the validation.
    EXPECT_TRUE(Validate(c.bPdfa1 ? pools.pPdfa1 : pools.pPdfa2, options, true)) << H().Dump();
    if (c.expected == 0) {
        EXPECT_TRUE(H().m_records.empty()) << H().Dump();
    } else {
        ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{c.expected}) << H().Dump();
        EXPECT_EQ(H().m_records[0].Property("field"), omit);
        // The report names the type of the entry that lacks the field, which is ValueType for the
        // field list and Schema for the rest.
        EXPECT_EQ(H().m_records[0].Property("type"), omit == "field" ? "ValueType" : "Schema");
    }
}

// The codes follow the requirement levels in the PDF/A sets. A field that is required outright
// gives 0x0A09C889 without strict values; one required if strict gives nothing then and 0x0342C889
// with them. For property this means silence in lenient PDF/A-1, the strict code in strict PDF/A-1
// and the plain code in PDF/A-2.
INSTANTIATE_TEST_SUITE_P(
    ByPart, CRequiredFields,
    ::testing::Values(SRequiredCase{"schema", true, true, 0}, SRequiredCase{"schema", false, false, 0x0A09C889},
                      SRequiredCase{"prefix", true, false, 0x0A09C889},
                      SRequiredCase{"prefix", false, false, 0x0A09C889}, SRequiredCase{"field", true, true, 0},
                      SRequiredCase{"field", false, false, 0}, SRequiredCase{"field", false, true, 0x0342C889},
                      SRequiredCase{"property", true, false, 0}, SRequiredCase{"property", true, true, 0x0342C889},
                      SRequiredCase{"property", false, false, 0x0A09C889},
                      SRequiredCase{"valueType", false, false, 0},
                      SRequiredCase{"valueType", false, true, 0x0342C889}),
    [](::testing::TestParamInfo<SRequiredCase> const& info) { return "Case" + std::to_string(info.index); });

TEST_F(CExtensionValidation, EmptyStructureSkipsNamespaceButReportsRequiredFields)
{
    // The namespace is unrelated to the type, but a structure without fields has no field that
    // could be in the wrong namespace or have the wrong prefix. The required fields are still
    // missed.
    t.Set(pExt, "schemas", t.Bag({t.S(t.Ns("urn:elsewhere#", "else"), {})}));
    EXPECT_TRUE(Validate(pools.pPdfa2, CValidator::s_pdfa2Options, false)) << H().Dump();
    EXPECT_EQ(H().Count(0x0A09C888), 0);
    EXPECT_EQ(H().Count(0x0A09C887), 0);
    // The options lack strict values, so valueType, which is required if strict, is not counted.
    EXPECT_EQ(H().Count(0x0A09C889), 4);  // schema, namespaceURI, prefix, property (not valueType)
}

TEST_F(CValidation, NoPoolIsFalseWithoutReports)
{
    // As a plain literal this title would be reported under a pool that describes Dublin Core, so
    // the empty record list shows that no walk took place.
    t.Set(pDc, "title", t.L("x"));
    CValidator validator;
    EXPECT_FALSE(validator.ValidateMetadata(*t.Meta(), nullptr, CValidator::s_pdfa2Options, true, false));
    EXPECT_TRUE(H().m_records.empty());
    // Most tests here run with these defaults. A change of the values changes what those tests
    // check, not just this line.
    EXPECT_EQ(CValidator::s_pdfa1Options, 7u);
    EXPECT_EQ(CValidator::s_pdfa2Options, 7u);
}

TEST_F(CValidation, DeepTreesAreBounded)
{
    // A structure type that contains itself lets a tree nest without end.
    RUV::CObjectPtr<CSchemaDescriptionPool> pPool(new CSchemaDescriptionPool(pools.p2005, false));
    XML::CUri* pRec = t.Ns("urn:recursive#", "rec");
    auto* pSchema = new XMP::CSchemaDescription(SU(u"Recursive"), pRec, SU(u"rec"), false);
    // Node is named here before it is created below. References go by name, so the order is free,
    // and this is also what lets the type contain itself.
    pSchema->CreateProperty(SU(u"root"), pSchema->CreateAdHocType(SU(u"Node")), XMP::IPropertyDescription::eInternal,
                            nullptr, XMP::eFalse, nullptr, nullptr, true);
    XMP::CStructTypeDescription* pNodeType = pSchema->CreateStructType(SU(u"Node"), nullptr, pRec, SU(u"rec"), false);
    pNodeType->CreateField(SU(u"child"), pSchema->CreateAdHocType(SU(u"Node")), nullptr, XMP::eFalse);
    pNodeType->CreateField(SU(u"leaf"), pSchema->CreateAdHocType(SU(u"Integer")), nullptr, XMP::eFalse);
    ASSERT_TRUE(pPool->AddDescription(pRec, pSchema));

    // The one wrong value sits in the innermost structure. If the walk got that far, it would
    // report the wrong type and the result would be false.
    XMP::CNode* pNode = t.S(pRec, {{"leaf", t.L("not a number")}});
    // Wraps the node from the inside out. After the loop 5001 structures are nested, with the bad
    // leaf at the bottom.
    for (int i = 0; i < 5000; ++i)
        pNode = t.S(pRec, {{"child", pNode}});
    t.Set(pRec, "root", pNode);
    // The walk stops at its depth bound and never reaches the bad leaf.
    EXPECT_TRUE(Validate(pPool)) << H().Dump();
    // Reaching the bound gives no report of its own either.
    EXPECT_TRUE(H().m_records.empty());
}

TEST_F(CValidation, CleanMetadataPasses)
{
    // Both items have a language, in contrast to the failing case in LanguageAlternatives.
    t.Set(pDc, "title", t.Alt({t.L("A title", "x-default"), t.L("Ein Titel", "de")}));
    t.Set(pDc, "creator", t.Seq({t.L("Ann"), t.L("Bob")}));
    t.Set(pDc, "format", t.L("application/pdf"));
    t.Set(pXmp, "CreateDate", t.L("2024-03-01T10:20:30+01:00"));
    t.Set(pXmp, "Rating", t.L("4"));
    t.Set(pMM, "InstanceID", t.L("uuid:1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    t.Set(pMM, "DerivedFrom", t.S(pStRef, {{"documentID", t.L("uuid:x")}, {"instanceID", t.L("uuid:y")}}));
    // The same namespace and prefix are requested twice, so both properties end up in one
    // namespace under the prefix that PDF/A demands.
    t.Set(t.Ns(XMP::szSchemaPDFAid, "pdfaid"), "part", t.L("2"));
    t.Set(t.Ns(XMP::szSchemaPDFAid, "pdfaid"), "conformance", t.L("B"));
    // Runs with strict values and with extraction, although the tree has no extension schemas.
    // Finding none is no error.
    EXPECT_TRUE(Validate(pools.pPdfa2, CValidator::s_pdfa2Options | CValidator::eStrictValues, true)) << H().Dump();
    EXPECT_TRUE(H().m_records.empty()) << H().Dump();
}

} // namespace
