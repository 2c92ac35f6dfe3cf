// Copying and repairing metadata trees.
#include <libxmp/xmpschemaext.h>
#include <libxmp/xmpschemarepair.h>
#include <libxmp/xmpschemasets.h>
#include <libxmp/xmpschemavalidator.h>

#include "xmpschema_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace schematest;
using XMP::CRepair;
using XMP::CSchemaDescriptionPool;

// The two removal codes differ in a single bit, 0x8000. In the tests below kRemoved goes with
// HadInformationLoss() being true, while a run that reports no removal but kRemovedNoLoss leaves
// it false, so mixing them up changes the meaning of an expectation.
constexpr TPDFErrorCode kRemoved = 0x0A09C8C1;
constexpr TPDFErrorCode kRemovedNoLoss = 0x0A0948C1;
constexpr TPDFErrorCode kRenamed = 0x0A0948C2;
constexpr TPDFErrorCode kPrefixChanged = 0x0A0948C3;
constexpr TPDFErrorCode kNamespaceChanged = 0x0A0948C4;
constexpr TPDFErrorCode kArrayChanged = 0x0A0948C5;
constexpr TPDFErrorCode kWrapped = 0x0A0948C6;
constexpr TPDFErrorCode kLanguageAdded = 0x0A0948C7;
constexpr TPDFErrorCode kLiteralChanged = 0x0A0948C8;
constexpr TPDFErrorCode kReordered = 0x0A0948C9;

// A canonical text of a tree: prefixes as the root binds them, items in order.
std::string Dump(XMP::CNode const* pNode);

// Mutually recursive with Dump, because a qualifier's value is itself a node and may carry
// qualifiers. The prefix comes from the node's meta object, so a qualified node has to belong to a
// tree. A node without qualifiers gives an empty string.
std::string DumpQualifiers(XMP::CNode const* pNode)
{
    std::string out;
    for (int i = pNode->GetQualifierBegin(); i != pNode->GetQualifierEnd(); i = pNode->GetQualifierNext(i))
        out += " @" + A(pNode->GetMetaObject()->GetPrefix(pNode->GetQualifierSchema(i))) + ":" +
               A(pNode->GetQualifierName(i)) + "=" + Dump(pNode->GetQualifierValue(i));
    return out;
}

// The tests compare whole trees through this text, so its format is part of nearly every
// expectation. A literal "Title" with language x-default and a qualifier q:note prints as
// 'Title'@x-default @q:note='kept': the language is joined directly, qualifiers follow after a
// space. A CMeta prints like any structure, and an empty one gives {}.
std::string Dump(XMP::CNode const* pNode)
{
    // A missing property becomes the text "null", so a lookup result can be passed in unchecked
    // and still gives a readable mismatch.
    if (!pNode)
        return "null";
    std::string out;
    if (auto const* p = dynamic_cast<XMP::CLiteral const*>(pNode)) {
        out = "'" + A(p->GetText()) + "'";
        // Having no language and having one are told apart here, which the tests for x-default
        // rely on.
        if (p->HasLanguage())
            out += "@" + A(p->GetLanguage());
    } else if (auto const* p = dynamic_cast<XMP::CArray const*>(pNode)) {
        // Whatever array is neither a CSeq nor a CBag is printed as alt, so a new array kind would
        // show up under that name until it gets its own branch.
        out = dynamic_cast<XMP::CSeq const*>(p) ? "seq[" : dynamic_cast<XMP::CBag const*>(p) ? "bag[" : "alt[";
        for (int i = 0; i < p->size(); ++i)
            out += (i ? ", " : "") + Dump(p->GetAt(i));
        out += "]";
    } else if (auto const* p = dynamic_cast<XMP::CStructure const*>(pNode)) {
        out = "{";
        bool bFirst = true;
        // Fields appear in the order the structure iterates them and are not sorted. Expected
        // texts therefore depend on the order in which a test sets its properties.
        for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
            // Namespaces are shown by their bound prefix alone. A test that cares about the URI
            // itself has to check it separately, for example through the message text.
            out += (bFirst ? "" : ", ") + A(pNode->GetMetaObject()->GetPrefix(p->GetSchema(i))) + ":" +
                   A(p->GetName(i)) + "=" + Dump(p->GetValue(i));
            bFirst = false;
        }
        out += "}";
    }
    return out + DumpQualifiers(pNode);
}

// Member order matters: the builder t takes the URI pool out of pools, and the namespace handles
// are then obtained from t. Moving a handle above t, or t above pools, would use a member before
// it is constructed.
struct CRepairing : ::testing::Test {
    CSchemaPools pools;
    CTreeBuilder t{pools.pUris};
    XML::CUri* pDc = t.Ns(XMP::szSchemaDublinCore, "dc");
    XML::CUri* pXmp = t.Ns(XMP::szSchemaXMPBasic, "xmp");
    XML::CUri* pMM = t.Ns(XMP::szSchemaXMPMediaManagement, "xmpMM");
    XML::CUri* pPdf = t.Ns(XMP::szSchemaPDF, "pdf");
    XML::CUri* pTiff = t.Ns(XMP::szSchemaTIFF, "tiff");
    XML::CUri* pStRef = t.Ns(XMP::szFSchemaResourceRef, "stRef");
    // One repairer serves several runs within a test. The loss flag describes the latest run, as
    // the tests show that see true first and false after the next call.
    CRepair repair;

    // Runs the repair and also checks, for each test that goes through it, that the source tree
    // reads the same before and after. Records are not cleared here, so a test that runs a second
    // repair and looks at codes must empty m_records in between.
    RUV::CObjectPtr<XMP::CMeta> Repair(CSchemaDescriptionPool* pPool, std::uint32_t options = CRepair::iPdfaOptions,
                                       bool bExtract = false)
    {
        std::string const before = Dump(t.Meta());
        RUV::CObjectPtr<XMP::CMeta> pResult = repair.RepairMetadata(*t.Meta(), pPool, options, bExtract);
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(Dump(t.Meta()), before) << "the source changed";
        return pResult;
    }
    // Reports are read from the source tree's handler. Since the repaired tree has the same parent
    // context, there is one list to look at.
    std::vector<TPDFErrorCode> Codes() { return t.Handler().Codes(); }
    CRecordingHandler& H() { return t.Handler(); }
    XMP::CNode* Get(XMP::CMeta* pMeta, XML::CUri* pNs, char16_t const* szName)
    {
        return pMeta->_GetProperty(pNs, SU(szName));
    }
};

// ---------------------------------------------------------------------------
// Copying

TEST_F(CRepairing, CopyIsDeepAndKeepsOnlyLiteralQualifiers)
{
    // Qualifiers are put on an array, on a structure and on a literal inside the array, so one
    // copy shows which of the three survive.
    XML::CUri* pQ = t.Ns("urn:qualifiers#", "q");
    t.Set(pDc, "title", t.Qualify(t.Alt({t.Qualify(t.L("Title", "x-default"), pQ, "note", t.L("kept"))}), pQ, "on",
                                  t.L("array qualifier")));
    t.Set(pMM, "DerivedFrom",
          t.Qualify(t.S(pStRef, {{"documentID", t.L("d")}}), pQ, "on", t.L("structure qualifier")));
    // A second pool and a second handler make it visible whether the copy takes over what it is
    // given or clings to the source's own.
    RUV::CObjectPtr<XML::CUriPool> pOther(new XML::CUriPool());
    CRecordingHandler other;
    XMP::CCopier copier;
    RUV::CObjectPtr<XMP::CMeta> pCopy = copier.Copy(*t.Meta(), &other, pOther);
    // Fatal on failure, since the following lines dereference the copy.
    ASSERT_TRUE(pCopy);
    EXPECT_EQ(pCopy->GetUriPool(), pOther.get());
    EXPECT_EQ(pCopy->GetParentContext(), &other);
    // "array qualifier" and "structure qualifier" are gone, while q:note on the title literal and
    // its x-default language are still there.
    EXPECT_EQ(Dump(pCopy), "{dc:title=alt['Title'@x-default @q:note='kept'], xmpMM:DerivedFrom={stRef:documentID='d'}}");
    // The names are interned in the other pool.
    XML::CUri* pOtherDc = pOther->UriFromString(U8(XMP::szSchemaDublinCore).c_str());
    // Handles are compared as pointers, so the source's pDc is not the key to use in the copy. The
    // other pool maps it to its own handle, which must be the one found by the URI text.
    EXPECT_EQ(pOther->Get(pDc), pOtherDc);
    EXPECT_NE(pCopy->_GetProperty(pOtherDc, SU(u"title")), nullptr);
    // Different node addresses for the same property show that the value was duplicated, not
    // shared.
    EXPECT_NE(pCopy->_GetProperty(pOtherDc, SU(u"title")), t.Meta()->_GetProperty(pDc, SU(u"title")));

    XMP::CCopier same;
    // With a null pool the copy falls back to the source's URI pool, so handles such as pDc stay
    // usable on it.
    RUV::CObjectPtr<XMP::CMeta> pSame = same.Copy(*t.Meta(), nullptr, nullptr);
    EXPECT_EQ(pSame->GetUriPool(), t.Uris());
}

// ---------------------------------------------------------------------------
// Root properties

TEST_F(CRepairing, UndescribedSchemaByOptionSet)
{
    // The description pool knows nothing of urn:private#. The PDF/A option set removes such a
    // property and counts it as a loss, whereas the PDF set keeps it and reports nothing.
    XML::CUri* pOwn = t.Ns("urn:private#", "priv");
    t.Set(pOwn, "note", t.L("mine"));
    t.Set(pDc, "format", t.L("application/pdf"));
    auto pRepaired = Repair(pools.pPdfa2, CRepair::iPdfaOptions);
    EXPECT_EQ(Dump(pRepaired), "{dc:format='application/pdf'}");
    EXPECT_TRUE(repair.HadInformationLoss());
    // Fatal, because the next line indexes the first record.
    ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{kRemoved});
    EXPECT_EQ(H().m_records[0].message, "Removed metadata value priv:note because the schema description is missing.");

    H().m_records.clear();
    pRepaired = Repair(pools.pPdfa2, CRepair::iPdfOptions);
    EXPECT_EQ(Dump(pRepaired), "{priv:note='mine', dc:format='application/pdf'}");
    EXPECT_FALSE(repair.HadInformationLoss());
    EXPECT_TRUE(H().m_records.empty()) << H().Dump();

    // Values that no description types are kept whatever their form, also under
    // eRemoveInvalid (which iPdfOptions includes).
    t.Set(pOwn, "list", t.Bag({t.L("a"), t.S(pOwn, {{"x", t.L("1")}})}));
    t.Set(pOwn, "record", t.S(pOwn, {{"y", t.Alt({t.L("2")})}}));
    pRepaired = Repair(pools.pPdfa2, CRepair::iPdfOptions);
    EXPECT_EQ(Dump(pRepaired), "{priv:note='mine', dc:format='application/pdf', priv:list=bag['a', {priv:x='1'}], "
                               "priv:record={priv:y=alt['2']}}");
    EXPECT_FALSE(repair.HadInformationLoss());
}

// Here the schema is described but the property is not, which gives another cause text than a
// missing schema. The same tree passes with the PDF/A-2 pool, so the outcome depends on the
// descriptions, not on the value.
TEST_F(CRepairing, UndefinedPropertyRemoved)
{
    t.Set(pXmp, "Rating", t.L("3"));
    auto pRepaired = Repair(pools.pPdfa1);
    EXPECT_EQ(Dump(pRepaired), "{}");
    EXPECT_TRUE(repair.HadInformationLoss());
    ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{kRemoved});
    EXPECT_EQ(H().m_records[0].Property("cause"), "because it is not defined in the schema description");
    EXPECT_EQ(H().m_records[0].Property("XmpPath"), "xmp:Rating");
    H().m_records.clear();
    EXPECT_EQ(Dump(Repair(pools.pPdfa2)), "{xmp:Rating='3'}");
}

TEST_F(CRepairing, DeprecatedWithSameValuePresentIsDroppedWithoutLoss)
{
    // The deprecated property is set before its replacement. The repair must therefore take the
    // source's dc:title into account although it comes later in the tree, or it would rename
    // pdf:Title and then meet a second title.
    t.Set(pPdf, "Title", t.L("The Title"));
    t.Set(pDc, "title", t.Alt({t.L("The Title", "x-default")}));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{dc:title=alt['The Title'@x-default]}");
    EXPECT_FALSE(repair.HadInformationLoss());
    // Nothing is lost because the literal 'The Title' equals the x-default item of dc:title.
    ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{kRemovedNoLoss}) << H().Dump();
    EXPECT_EQ(H().m_records[0].message,
              "Removed metadata value pdf:Title because another property with the same meaning is already present.");
}

TEST_F(CRepairing, DeprecatedWithOtherValuePresentIsALoss)
{
    // The replacement already present wins: "Old Title" is not merged into the array or added
    // under another language. As its text differs from "New Title", dropping it is reported as a
    // loss.
    t.Set(pDc, "title", t.Alt({t.L("New Title", "x-default")}));
    t.Set(pPdf, "Title", t.L("Old Title"));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{dc:title=alt['New Title'@x-default]}");
    EXPECT_TRUE(repair.HadInformationLoss());
    EXPECT_EQ(Codes(), std::vector<TPDFErrorCode>{kRemoved});
}

TEST_F(CRepairing, DeprecatedIsRenamedAndWrapped)
{
    t.Set(pPdf, "Author", t.L("Ann Author"));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{dc:creator=seq['Ann Author']}");
    EXPECT_FALSE(repair.HadInformationLoss());
    // Wrapping is reported before renaming, and under the old name pdf:Author. The path in a
    // message is thus the source's, even though the value is already shaped for dc:creator, a seq.
    ASSERT_EQ(Codes(), (std::vector<TPDFErrorCode>{kWrapped, kRenamed})) << H().Dump();
    EXPECT_EQ(H().m_records[0].message, "Wrapped value pdf:Author in array of type 'seq'.");
    EXPECT_EQ(H().m_records[1].message, "Renamed property pdf:Author to 'dc:creator'.");
}

TEST_F(CRepairing, DeprecatedReplacementAsOneItemArrayCountsAsSame)
{
    // A plain 'Ann' and a seq holding just 'Ann' count as the same value, so the comparison looks
    // through the wrapping that a rename would have added.
    t.Set(pDc, "creator", t.Seq({t.L("Ann")}));
    t.Set(pTiff, "Artist", t.L("Ann"));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{dc:creator=seq['Ann']}");
    EXPECT_EQ(Codes(), std::vector<TPDFErrorCode>{kRemovedNoLoss});
    EXPECT_FALSE(repair.HadInformationLoss());
    // Without renaming, the deprecated property is repaired like any other.
    H().m_records.clear();
    // Clearing the one bit from the set leaves the other repairs active, yet both properties stay,
    // because their being related matters just to the renaming step.
    EXPECT_EQ(Dump(Repair(pools.pPdfa2, CRepair::iPdfaOptions & ~CRepair::eRenameDeprecated)),
              "{dc:creator=seq['Ann'], tiff:Artist='Ann'}");
}

// Two prefixes deviate: pdfa for the identification schema and dublin for Dublin Core.
// eFixRequiredPrefixes corrects the first and leaves the second, eFixPrefixes corrects both. The
// second run starts from the same deviations, since the source tree is not altered.
TEST_F(CRepairing, PrefixesFixedByOption)
{
    XML::CUri* pId = t.Ns(XMP::szSchemaPDFAid, "pdfa");
    t.Set(pId, "part", t.L("2"));
    t.Meta()->SetPrefix(pDc, SU(u"dublin"));
    t.Set(pDc, "format", t.L("application/pdf"));
    auto pRepaired = Repair(pools.pPdfa2, CRepair::eFixRequiredPrefixes);
    EXPECT_EQ(A(pRepaired->GetPrefix(pId)), "pdfaid");
    EXPECT_EQ(A(pRepaired->GetPrefix(pDc)), "dublin");
    ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{kPrefixChanged}) << H().Dump();
    EXPECT_EQ(H().m_records[0].message,
              "Changed prefix for schema 'http://www.aiim.org/pdfa/ns/id/' from 'pdfa' to 'pdfaid'.");
    H().m_records.clear();
    pRepaired = Repair(pools.pPdfa2, CRepair::eFixPrefixes);
    EXPECT_EQ(A(pRepaired->GetPrefix(pDc)), "dc");
    // Two changes from eFixPrefixes on its own show that it covers the required prefixes too,
    // without the other bit being set.
    EXPECT_EQ(Codes(), (std::vector<TPDFErrorCode>{kPrefixChanged, kPrefixChanged}));
}

// ---------------------------------------------------------------------------
// Arrays and languages

TEST_F(CRepairing, SingleValuesWrapped)
{
    t.Set(pDc, "subject", t.L("keyword"));
    t.Set(pDc, "title", t.L("A Title"));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{dc:subject=bag['keyword'], dc:title=alt['A Title'@x-default]}");
    // The first record belongs to dc:subject, whose bag needs no language. For dc:title the
    // literal first receives x-default and is then wrapped, hence the language report at index 1
    // and the alt report at index 2.
    ASSERT_EQ(Codes(), (std::vector<TPDFErrorCode>{kWrapped, kLanguageAdded, kWrapped})) << H().Dump();
    EXPECT_EQ(H().m_records[0].Property("arrtype"), "bag");
    EXPECT_EQ(H().m_records[2].Property("arrtype"), "alt");
    EXPECT_FALSE(repair.HadInformationLoss());
}

TEST_F(CRepairing, ArrayKindFixed)
{
    // Only the kind of array changes: the items keep their order, so bag['A', 'B'] becomes
    // seq['A', 'B'] and one report covers the whole array.
    t.Set(pDc, "creator", t.Bag({t.L("A"), t.L("B")}));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{dc:creator=seq['A', 'B']}");
    ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{kArrayChanged});
    EXPECT_EQ(H().m_records[0].message, "Changed type of array dc:creator from 'bag' to 'seq'.");
    H().m_records.clear();
    EXPECT_EQ(Dump(Repair(pools.pPdfa2, CRepair::iPdfaOptions & ~CRepair::eFixArrayTypes)),
              "{dc:creator=bag['A', 'B']}");
}

TEST_F(CRepairing, DefaultLanguageItemGoesFirst)
{
    // The x-default item moves from index 1 to the front while 'de' and 'fr' keep their relative
    // order. It is a move, not a swap, and gives a single report.
    t.Set(pDc, "title", t.Alt({t.L("Titel", "de"), t.L("Title", "x-default"), t.L("Titre", "fr")}));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{dc:title=alt['Title'@x-default, 'Titel'@de, 'Titre'@fr]}");
    ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{kReordered});
    EXPECT_EQ(H().m_records[0].message, "Reordered elements of array dc:title.");
}

TEST_F(CRepairing, ItemsWithoutLanguage)
{
    // Four items cover the cases. Item 0 has no language and becomes x-default. Item 1 has one and
    // stays. Item 2 has none but repeats the x-default text, so it goes without loss. Item 3 has
    // none and a text of its own, so removing it is a loss.
    t.Set(pDc, "title", t.Alt({t.L("Same"), t.L("Titel", "de"), t.L("Same"), t.L("Other")}));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{dc:title=alt['Same'@x-default, 'Titel'@de]}");
    ASSERT_EQ(Codes(), (std::vector<TPDFErrorCode>{kLanguageAdded, kRemovedNoLoss, kRemoved})) << H().Dump();
    // Indices in paths are zero-based and refer to the source array: the last two items are
    // reported as [2] and [3], although the result has just two items.
    EXPECT_EQ(H().m_records[0].message, "Added xml:lang qualifier to dc:title/*[0].");
    EXPECT_EQ(H().m_records[1].message,
              "Removed metadata value dc:title/*[2] because the language (xml:lang) is missing.");
    EXPECT_EQ(H().m_records[2].message, "Removed metadata value dc:title/*[3] because the language is missing.");
    EXPECT_TRUE(repair.HadInformationLoss());

    // Without the removal option the items stay as they are.
    H().m_records.clear();
    // Adding the default language affects the first item alone. The later ones without a language
    // would otherwise compete for the same x-default.
    EXPECT_EQ(Dump(Repair(pools.pPdfa2, CRepair::eAddDefaultLanguage)),
              "{dc:title=alt['Same'@x-default, 'Titel'@de, 'Same', 'Other']}");
    EXPECT_FALSE(repair.HadInformationLoss());
}

TEST_F(CRepairing, ChoiceOfArrayKeepsItsArray)
{
    // A valid value whose type is a choice of arrays must not be dropped as a misfit.
    t.Set(pTiff, "YCbCrSubSampling", t.Seq({t.L("2"), t.L("1")}));
    XML::CUri* pExif = t.Ns(XMP::szSchemaEXIF, "exif");
    t.Set(pExif, "ComponentsConfiguration", t.Seq({t.L("+1"), t.L("2")}));
    auto pRepaired = Repair(pools.pPdfa2);
    // Items are still normalised inside the chosen array: '+1' turns into '1' while the seq itself
    // is kept.
    EXPECT_EQ(Dump(pRepaired), "{tiff:YCbCrSubSampling=seq['2', '1'], exif:ComponentsConfiguration=seq['1', '2']}");
    EXPECT_FALSE(repair.HadInformationLoss());
}

// ---------------------------------------------------------------------------
// Literal normalisation

struct SLiteralCase {
    char const* prefix;  // xmpRights, tiff, crs, xmp, xmpMM, dc
    char const* name;
    char const* text;
    // Passed to the repair as it stands. Zero means that no optional repair is enabled, which is
    // how the cases show that an invalid value such as "42.5" for ImageWidth stays.
    std::uint32_t options;
    // Read in three ways by the test: null expects removal with a loss, a text equal to the input
    // expects no report at all, and a different text expects exactly one literal change.
    char const* result;  // null: removed
};

class CLiteralRepair : public CRepairing, public ::testing::WithParamInterface<SLiteralCase> {};

// GoogleTest finds this overload through the parameter's namespace, so it has to stay in the same
// one as SLiteralCase. It gives failure output a readable case instead of raw bytes.
void PrintTo(SLiteralCase const& c, std::ostream* os)
{
    *os << c.prefix << "_" << c.name << "_" << CaseText(c.text) << "_" << c.options;
}

TEST_P(CLiteralRepair, Normalises)
{
    SLiteralCase const& c = GetParam();
    std::string const prefix = c.prefix;
    // Prefixes that match none of the comparisons end up as Dublin Core. A case with a new prefix
    // needs its own branch here, or it would silently test a dc property.
    XML::CUri* pNs = prefix == "xmpRights" ? t.Ns(XMP::szSchemaXMPRightsManagement, "xmpRights")
                   : prefix == "tiff"      ? pTiff
                   : prefix == "crs"       ? t.Ns("http://ns.adobe.com/camera-raw-settings/1.0/", "crs")
                   : prefix == "xmp"       ? pXmp
                   : prefix == "xmpMM"     ? pMM
                                           : pDc;
    t.Set(pNs, c.name, t.L(c.text));
    auto pRepaired = Repair(pools.pPdfa2, c.options);
    XMP::CNode* pValue = pRepaired->_GetProperty(pNs, U8(c.name).c_str());
    if (!c.result) {
        EXPECT_EQ(pValue, nullptr) << Dump(pValue);
        EXPECT_EQ(H().Count(kRemoved), 1) << H().Dump();
        EXPECT_TRUE(repair.HadInformationLoss());
        // Leaves before the checks below, which need an existing value and the absence of loss.
        return;
    }
    EXPECT_EQ(Text(pValue), c.result);
    // Converting to std::string compares contents. Comparing the two char pointers directly would
    // depend on whether equal string literals share storage.
    if (std::string(c.result) == c.text) {
        EXPECT_TRUE(H().m_records.empty()) << H().Dump();
    } else {
        ASSERT_EQ(Codes(), std::vector<TPDFErrorCode>{kLiteralChanged}) << H().Dump();
        EXPECT_EQ(H().m_records[0].Property("oldvalue"), c.text);
        EXPECT_EQ(H().m_records[0].Property("newvalue"), c.result);
        EXPECT_EQ(H().m_records[0].Property("XmpPath"), prefix + ":" + c.name);
    }
    EXPECT_FALSE(repair.HadInformationLoss());
}

constexpr std::uint32_t kInvalid = CRepair::eRemoveInvalid;
constexpr std::uint32_t kUuids = CRepair::eFixUuidUris;

// Some results are easy to misjudge. For CropTop "1.0" becomes "1" but "1.50" is left alone, as a
// fraction is cut just when it is zero. A rational "3" gains a denominator and becomes "3/1".
// "no/uuid" is unchanged even with kUuids. Cases are named by index, from Case0 on, so inserting
// one in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Values, CLiteralRepair,
    ::testing::Values(
        SLiteralCase{"xmpRights", "Marked", "True", kInvalid, "True"},
        SLiteralCase{"xmpRights", "Marked", "true", kInvalid, "True"},
        SLiteralCase{"xmpRights", "Marked", " FALSE ", kInvalid, "False"},
        SLiteralCase{"xmpRights", "Marked", "yes", kInvalid, nullptr},
        SLiteralCase{"xmpRights", "Marked", "yes", 0, "yes"},
        SLiteralCase{"tiff", "ImageWidth", "+42", kInvalid, "42"},
        SLiteralCase{"tiff", "ImageWidth", "42.000", kInvalid, "42"},
        SLiteralCase{"tiff", "ImageWidth", " -7 ", kInvalid, "-7"},
        SLiteralCase{"tiff", "ImageWidth", "42.5", kInvalid, nullptr},
        SLiteralCase{"tiff", "ImageWidth", "42.5", 0, "42.5"},
        SLiteralCase{"crs", "CropTop", "1.50", kInvalid, "1.50"},
        SLiteralCase{"crs", "CropTop", "1.0", kInvalid, "1"},
        SLiteralCase{"crs", "CropTop", "+2.", kInvalid, "2"},
        SLiteralCase{"crs", "CropTop", ".5", kInvalid, nullptr},
        SLiteralCase{"tiff", "XResolution", "3", kInvalid, "3/1"},
        SLiteralCase{"tiff", "XResolution", " 72 / 1 ", kInvalid, "72/1"},
        SLiteralCase{"tiff", "XResolution", "72/1", kInvalid, "72/1"},
        SLiteralCase{"tiff", "XResolution", "-3/1", kInvalid, nullptr},
        SLiteralCase{"xmp", "BaseURL", "www.example.com", kInvalid, "http://www.example.com"},
        SLiteralCase{"xmp", "BaseURL", "ftp.example.com", kInvalid, "ftp://ftp.example.com"},
        SLiteralCase{"xmp", "BaseURL", "https://example.com/", kInvalid, "https://example.com/"},
        SLiteralCase{"xmp", "BaseURL", "example", kInvalid, nullptr},
        SLiteralCase{"xmpMM", "ManageTo", "1b4e28ba-2fa1-11d2-883f-0016d3cca427", kInvalid,
                     "1b4e28ba-2fa1-11d2-883f-0016d3cca427"},
        SLiteralCase{"xmpMM", "ManageTo", "1b4e28ba-2fa1-11d2-883f-0016d3cca427", kInvalid | kUuids,
                     "urn:uuid:1b4e28ba-2fa1-11d2-883f-0016d3cca427"},
        SLiteralCase{"xmpMM", "ManageTo", "no/uuid", kInvalid | kUuids, "no/uuid"},
        SLiteralCase{"xmp", "CreateDate", "2024-03-01T10:20:30+01:00", kInvalid, "2024-03-01T10:20:30+01:00"},
        SLiteralCase{"xmp", "CreateDate", "20240301", kInvalid, "2024-03-01"},
        SLiteralCase{"xmp", "CreateDate", "never", kInvalid, nullptr},
        SLiteralCase{"xmp", "Nickname", "  any text  ", kInvalid, "  any text  "}),
    [](::testing::TestParamInfo<SLiteralCase> const& info) { return "Case" + std::to_string(info.index); });

TEST_F(CRepairing, PointsAndLocales)
{
    XML::CUri* pCrs = t.Ns("http://ns.adobe.com/camera-raw-settings/1.0/", "crs");
    // Brackets and uneven spacing are normalised, so "(10,20)" and "10, 20" end up equal and both
    // remain: a seq is not stripped of duplicates. "1;2" has no comma and is no point.
    t.Set(pCrs, "ToneCurve", t.Seq({t.L("(10,20)"), t.L("10, 20"), t.L(" 1 ,2 "), t.L("1;2")}));
    // " en-US " is trimmed and "de" passes. The empty text, "en_US" with its underscore and the
    // nine-letter "abcdefghi" do not fit; RFC 3066 allows at most eight letters in a subtag.
    t.Set(pDc, "language", t.Bag({t.L(" en-US "), t.L(""), t.L("de"), t.L("en_US"), t.L("abcdefghi")}));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{crs:ToneCurve=seq['10, 20', '10, 20', '1, 2'], dc:language=bag['en-US', 'de']}");
    // Without eRemoveInvalid the malformed ones stay, the empty locale and the
    // overlong primary tag do not.
    H().m_records.clear();
    // Options of zero still normalise points and trim locales, so those steps do not hang on an
    // option bit. What eRemoveInvalid decides is the fate of '1;2' and 'en_US'.
    pRepaired = Repair(pools.pPdfa2, 0);
    EXPECT_EQ(Dump(Get(pRepaired, pDc, u"language")), "bag['en-US', 'de', 'en_US']");
    EXPECT_EQ(Dump(Get(pRepaired, pCrs, u"ToneCurve")), "seq['10, 20', '10, 20', '1, 2', '1;2']");
}

// A locale of letters and digits that RFC 3066 does not parse keeps the first subtags
// that do; one whose primary subtag is no language's does not fit the type.
TEST_F(CRepairing, LocalesKeepWhatParses)
{
    // "en-12" is cut to 'en', "de-419-419" to 'de' and "en-GB-x" to 'en-GB'. "e" has nothing
    // shorter to fall back on and is removed as invalid, whereas the single letter in "i-klingon"
    // is a registered form and stays.
    t.Set(pDc, "language", t.Bag({t.L("en-12"), t.L("de-419-419"), t.L("en-GB-x"), t.L("e"), t.L("i-klingon")}));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{dc:language=bag['en', 'de', 'en-GB', 'i-klingon']}");
    H().m_records.clear();
    pRepaired = Repair(pools.pPdfa2, 0);
    // The cuts are the same without any option; the one difference is that 'e' is kept.
    EXPECT_EQ(Dump(Get(pRepaired, pDc, u"language")), "bag['en', 'de', 'en-GB', 'e', 'i-klingon']");
}

// Literal changes reach only a handler that reports every level.
TEST_F(CRepairing, LiteralChangesNeedAFullHandler)
{
    t.Set(pTiff, "ImageWidth", t.L("+1"));
    // The quieter level has to be tried first: the expectation of code 0 holds because nothing has
    // been reported on this handler yet. The value is repaired at either level, so a missing
    // report does not mean an unchanged tree.
    H().SetReportingLevel(RUV::CErrorHandler::eReportWarnings);
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Text(Get(pRepaired, pTiff, u"ImageWidth")), "1");
    EXPECT_EQ(H().GetLastCode(), 0u);
    H().SetReportingLevel(RUV::CErrorHandler::eReportAll);
    pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(H().GetLastCode(), kLiteralChanged);
}

// ---------------------------------------------------------------------------
// Structures

TEST_F(CRepairing, StructureFieldsMovedAndRemoved)
{
    // DerivedFrom is described with fields of the stRef namespace. documentID exists there by name
    // and is moved; colour does not and is removed. The two outcomes come from the same wrong
    // namespace, so the field name decides.
    XML::CUri* pWrong = t.Ns("urn:wrong#", "wr");
    XMP::CStructure* pRef = t.S(pWrong, {{"documentID", t.L("uuid:d")}, {"colour", t.L("blue")}});
    // Set separately because t.S places its whole field list in one namespace. This field is
    // already right and must come through unchanged beside the moved one.
    pRef->_SetProperty(pStRef, SU(u"instanceID"), t.L("uuid:i"));
    t.Set(pMM, "DerivedFrom", pRef);
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{xmpMM:DerivedFrom={stRef:documentID='uuid:d', stRef:instanceID='uuid:i'}}");
    ASSERT_EQ(Codes(), (std::vector<TPDFErrorCode>{kNamespaceChanged, kPrefixChanged, kRemoved})) << H().Dump();
    EXPECT_EQ(H().m_records[0].message, "Changed namespace of field xmpMM:DerivedFrom from 'urn:wrong#' to "
                                        "'http://ns.adobe.com/xap/1.0/sType/ResourceRef#'.");
    EXPECT_EQ(H().m_records[1].message,
              "Changed prefix for schema 'http://ns.adobe.com/xap/1.0/sType/ResourceRef#' from 'wr' to 'stRef'.");
    // The removed field is still named with the prefix wr, as it stood in the source.
    EXPECT_EQ(H().m_records[2].Property("XmpPath"), "xmpMM:DerivedFrom/wr:colour");
    EXPECT_TRUE(repair.HadInformationLoss());

    // Without those options the structure is copied as it is.
    H().m_records.clear();
    // Removing invalid values does not by itself touch fields in a foreign namespace: wr:colour
    // stays, and no field is moved.
    EXPECT_EQ(Dump(Repair(pools.pPdfa2, CRepair::eRemoveInvalid)),
              "{xmpMM:DerivedFrom={wr:documentID='uuid:d', wr:colour='blue', stRef:instanceID='uuid:i'}}");
}

TEST_F(CRepairing, MisfitsRemovedUnderRemoveInvalid)
{
    // Three kinds of misfit: a literal in place of a structure, an array in place of a literal,
    // and a structure in place of a literal. A one-item array is not unwrapped, so dc:format is
    // lost here although its item would be valid.
    t.Set(pMM, "DerivedFrom", t.L("not a structure"));
    t.Set(pDc, "format", t.Seq({t.L("application/pdf")}));
    t.Set(pDc, "source", t.S(pDc, {{"x", t.L("y")}}));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{}");
    EXPECT_EQ(Codes(), (std::vector<TPDFErrorCode>{kRemoved, kRemoved, kRemoved}));
    EXPECT_EQ(H().m_records[0].Property("cause"), "because it cannot be repaired");
    H().m_records.clear();
    EXPECT_EQ(Dump(Repair(pools.pPdfa2, 0)),
              "{xmpMM:DerivedFrom='not a structure', dc:format=seq['application/pdf'], dc:source={dc:x='y'}}");
    EXPECT_FALSE(repair.HadInformationLoss());
}

TEST_F(CRepairing, QualifiersOfLiteralsSurvive)
{
    XML::CUri* pQ = t.Ns("urn:q#", "q");
    // Normalising "+5" to '5' changes the text of the literal, and the qualifier must be carried
    // over to the new value. The qualifier on the creator array is dropped, in line with what the
    // plain copy does.
    t.Set(pTiff, "ImageWidth", t.Qualify(t.L("+5"), pQ, "unit", t.L("px")));
    t.Set(pDc, "creator", t.Qualify(t.Seq({t.L("A")}), pQ, "on", t.L("dropped")));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(Dump(pRepaired), "{tiff:ImageWidth='5' @q:unit='px', dc:creator=seq['A']}");
}

// ---------------------------------------------------------------------------
// Extension schemas

struct CExtensionRepair : CRepairing {
    // Adds the namespaces for metadata that describes its own schema. Describe() stores the
    // description in the tree, and it takes effect in a repair when bExtract is true.
    XML::CUri* pExt = t.Ns(XMP::szSchemaPDFAExtension, "pdfaExtension");
    XML::CUri* pSch = t.Ns(XMP::szFSchemaPDFASchema, "pdfaSchema");
    XML::CUri* pProp = t.Ns(XMP::szFSchemaPDFAProperty, "pdfaProperty");
    XML::CUri* pInv = t.Ns("urn:example:invoice#", "inv");

    // Builds one schema entry for the inv namespace. The valueType list is left out in both forms
    // and the property list when bWithProperties is false, which gives the repair something to
    // add.
    void Describe(bool bWithProperties)
    {
        XMP::CStructure* pSchema = t.S(pSch, {{"schema", t.L("Invoice")},
                                              {"namespaceURI", t.L("urn:example:invoice#")},
                                              {"prefix", t.L("inv")}});
        if (bWithProperties)
            pSchema->_SetProperty(pSch, SU(u"property"),
                                  t.Seq({t.S(pProp, {{"name", t.L("Total")},
                                                     {"valueType", t.L("Integer")},
                                                     {"category", t.L("external")},
                                                     {"description", t.L("sum")}})}));
        t.Set(pExt, "schemas", t.Bag({pSchema}));
    }
};

TEST_F(CExtensionRepair, DescribedPropertiesStay)
{
    Describe(true);
    // Turning "+12" into "12" is proof that the type Integer was taken from the embedded
    // description, since the built-in pools do not describe inv.
    t.Set(pInv, "Total", t.L("+12"));
    auto pRepaired = Repair(pools.pPdfa2, CRepair::iPdfaOptions, true);
    EXPECT_EQ(Text(Get(pRepaired, pInv, u"Total")), "12");
    EXPECT_FALSE(repair.HadInformationLoss()) << H().Dump();
    // Required array fields the entry lacks are added empty, and the result is valid.
    auto* pEntry = dynamic_cast<XMP::CBag*>(Get(pRepaired, pExt, u"schemas"))->GetAt(0);
    EXPECT_EQ(Dump(pEntry), "{pdfaSchema:schema='Invoice', pdfaSchema:namespaceURI='urn:example:invoice#', "
                            "pdfaSchema:prefix='inv', pdfaSchema:property=seq[{pdfaProperty:name='Total', "
                            "pdfaProperty:valueType='Integer', pdfaProperty:category='external', "
                            "pdfaProperty:description='sum'}], pdfaSchema:valueType=seq[]}");
    XMP::CValidator validator;
    CRecordingHandler check;
    // Sends the validator's findings to a handler of their own, so they do not mix with the
    // records of the repair.
    pRepaired->SetParentContext(&check);
    EXPECT_TRUE(validator.ValidateMetadata(*pRepaired, pools.pPdfa2,
                                           XMP::CValidator::s_pdfa2Options | XMP::CValidator::eStrictValues, true,
                                           false))
        << check.Dump();

    // Without reading the metadata's own schemas the property is undescribed.
    H().m_records.clear();
    // The description is still in the tree but not consulted, so inv:Total meets the fate of any
    // undescribed property under the PDF/A options.
    pRepaired = Repair(pools.pPdfa2, CRepair::iPdfaOptions, false);
    EXPECT_EQ(Get(pRepaired, pInv, u"Total"), nullptr);
    EXPECT_TRUE(repair.HadInformationLoss());
}

TEST_F(CExtensionRepair, MissingPropertyListAddedForEveryPart)
{
    Describe(false);
    // The same unmodified source goes through both pools, so the added lists cannot be left over
    // from the first round.
    for (CSchemaDescriptionPool* pPool : {pools.pPdfa1.get(), pools.pPdfa2.get()}) {
        auto pRepaired = Repair(pPool, CRepair::iPdfaOptions, true);
        auto* pEntry = dynamic_cast<XMP::CStructure*>(
            dynamic_cast<XMP::CBag*>(Get(pRepaired, pExt, u"schemas"))->GetAt(0));
        // Stops the test before the entry is dereferenced if the cast fails.
        ASSERT_NE(pEntry, nullptr);
        EXPECT_EQ(Dump(pEntry->_GetProperty(pSch, SU(u"property"))), "seq[]");
        EXPECT_EQ(Dump(pEntry->_GetProperty(pSch, SU(u"valueType"))), "seq[]");
    }
}

TEST_F(CRepairing, NoPoolNoTree)
{
    t.Set(pDc, "format", t.L("x"));
    // Without a description pool the result is empty, even with extraction switched on: the
    // metadata's own schemas do not replace the pool. The call bypasses the Repair helper.
    EXPECT_FALSE(repair.RepairMetadata(*t.Meta(), nullptr, CRepair::iPdfaOptions, true));
    // Pins the numeric values of the option sets. They differ in the three lowest bits, 0x17FF -
    // 0x17F8 = 7, so renumbering an option or changing a set is noticed here.
    EXPECT_EQ(CRepair::iPdfaOptions, 0x17FFu);
    EXPECT_EQ(CRepair::iPdfOptions, 0x17F8u);
}

TEST_F(CRepairing, RepairedTreeSharesTheSourcePoolAndContext)
{
    t.Set(pDc, "format", t.L("application/pdf"));
    auto pRepaired = Repair(pools.pPdfa2);
    EXPECT_EQ(pRepaired->GetUriPool(), t.Uris());
    EXPECT_EQ(pRepaired->GetParentContext(), t.Meta()->GetParentContext());
    // The value belongs to the new tree, not to the source. Prefix lookups through GetMetaObject()
    // would otherwise consult the wrong root.
    EXPECT_EQ(pRepaired->_GetProperty(pDc, SU(u"format"))->GetMetaObject(), pRepaired.get());
}

TEST_F(CRepairing, DeepTreesAreCut)
{
    // An undescribed namespace under iPdfOptions is normally kept without loss, as shown earlier,
    // so the loss expected at the end comes from the depth.
    XML::CUri* pOwn = t.Ns("urn:deep#", "deep");
    XMP::CNode* pNode = t.L("leaf");
    // Wraps from the inside out, giving 3000 nested arrays around one literal. The Repair helper
    // dumps the source as well, so Dump recurses just as deep and needs the stack for it.
    for (int i = 0; i < 3000; ++i)
        pNode = t.Seq({pNode});
    t.Set(pOwn, "nest", pNode);
    auto pRepaired = Repair(pools.pPdfa2, CRepair::iPdfOptions);
    // Cutting must still yield a tree: excessive depth is reported as a loss, not as a failed
    // repair.
    ASSERT_TRUE(pRepaired);
    EXPECT_TRUE(repair.HadInformationLoss());
}

} // namespace
