// The catalog, document information, encryption and XMP metadata checks: the order of
// the catalog's hooks, the PDF/A-only findings, tagging, permissions, the packet's
// encoding and PDF/A identification, the profile's creator, producer and encryption
// rules, and viewports.
#include "pdfvalidator_walk_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

using namespace PDF;
using namespace pdfawalk;

namespace {

// These codes serve as filters for Findings, Record and Count, so a test judges just the codes it
// passes and leaves other findings of the same run out of its result.
constexpr TPDFErrorCode c_errKeyForbidden = 0x00418608u;
constexpr TPDFErrorCode c_errKeyMissing = 0x00418604u;
constexpr TPDFErrorCode c_errKeyValue = 0x00418607u;
// Raised for an encrypted file under PDF/A whatever the profile holds; the next code is raised by
// the profile's own rule, which EncryptionRules tries as plain PDF to keep the two apart.
constexpr TPDFErrorCode c_errEncrypt = 0x00418110u;
constexpr TPDFErrorCode c_errProfileEncryption = 0x83510004u;
constexpr TPDFErrorCode c_errProfileCreator = 0x83510100u;
constexpr TPDFErrorCode c_errProfileProducer = 0x83510101u;
constexpr TPDFErrorCode c_errXmpEncoding = 0x0341852Fu;
constexpr TPDFErrorCode c_errConformance = 0x8341052Eu;

// CatalogCases compares these three codes. A row with empty findings therefore says that none of
// the three was reported, not that the run was without findings.
std::vector<TPDFErrorCode> const c_catalogCodes = {c_errKeyForbidden, c_errKeyMissing, c_errKeyValue};

// Gives the body of a metadata stream, not a numbered object. As the first entry of Doc's extra
// list it becomes object 4, which is why the catalogs here say /Metadata 4 0 R. The text in more
// goes into the packet, for example as further XMP properties.
std::string Metadata(int nPart, std::string const& conformance, std::string const& more = "")
{
    return Stream("/Type /Metadata /Subtype /XML", Xmp(nPart, conformance, more));
}

// Builds the whole line that Findings returns, code first and then the message: Forbidden("AA")
// gives the code 0x00418608, a blank and "The dictionary must not contain the key 'AA'." A change
// in the validator's wording must be followed here.
std::string Forbidden(char const* szKey)
{
    return Hex(c_errKeyForbidden) + " The dictionary must not contain the key '" + szKey + "'.";
}

// Same form as Forbidden, but this message names the key without quotes, so the two helpers cannot
// share one pattern.
std::string Missing(char const* szKey)
{
    return Hex(c_errKeyMissing) + " The key " + std::string(szKey) + " is required but missing.";
}

} // namespace

TEST(PdfValidatorCatalog, CatalogCases)
{
    // Object 4 is the metadata of the document (part 2, conformance A accepted by every
    // level of parts 2 and 3; part 1 documents get their own).
    struct SCase {
        char const* szName;
        std::string catalog;
        // Bodies of the objects from number 4 on: the first entry is object 4, the second object
        // 5, and the references in the catalog text count on that order.
        std::vector<std::string> extra;
        TPDFCompliance compliance;
        // The order of reporting is not tested, as the list is sorted before the comparison. In
        // the Perms row three keys point to object 5, yet DigestMethod and DigestValue are
        // expected once each; with Other that makes three findings.
        std::vector<std::string> findings;
        // One category for each expected finding, repeats included: the Perms row needs 2 three
        // times. Which finding has which category is not tied down, since both sides are compared
        // as multisets.
        std::vector<int> categories;
    } const cases[] = {
        {"JavaScript and AA under PDF/A-2b",
         "/Metadata 4 0 R /Names << /JavaScript << /Names [] >> >> /AA << /WC << /S /JavaScript /JS (1) >> >>",
         {Metadata(2, "A")},
         ePDFA2b,
         {Forbidden("JavaScript"), Forbidden("AA")},
         {0x8000, 0x8000}},
        {"the same as PDF 1.7",
         "/Metadata 4 0 R /Names << /JavaScript << /Names [] >> >> /AA << /WC << /S /JavaScript /JS (1) >> >>",
         {Metadata(2, "A")},
         ePDF17,
         {},
         {}},
        {"no metadata", "", {}, ePDFA2b, {Missing("Metadata")}, {0x10000}},
        {"no metadata, plain PDF", "", {}, ePDF17, {}, {}},
        {"PDF/A-1a Marked false",
         "/Metadata 4 0 R /MarkInfo << /Marked false >> /StructTreeRoot << /Type /StructTreeRoot >> /Lang (en)",
         {Metadata(1, "A")},
         ePDFA1a,
         {Hex(c_errKeyValue) + " The value of the key Marked is false but must be true."},
         {0x20000}},
        {"PDF/A-1a without StructTreeRoot",
         "/Metadata 4 0 R /MarkInfo << /Marked true >> /Lang (en)",
         {Metadata(1, "A")},
         ePDFA1a,
         {Missing("StructTreeRoot")},
         {0x20000}},
        {"PDF/A-2a without MarkInfo",
         "/Metadata 4 0 R /StructTreeRoot << /Type /StructTreeRoot >> /Lang (en)",
         {Metadata(2, "A")},
         ePDFA2a,
         {Missing("MarkInfo")},
         {0x20000}},
        {"PDF/A-2a MarkInfo without Marked",
         "/Metadata 4 0 R /MarkInfo << >> /StructTreeRoot << /Type /StructTreeRoot >> /Lang (en)",
         {Metadata(2, "A")},
         ePDFA2a,
         {Missing("Marked")},
         {0x20000}},
        {"PDF/A-2b without MarkInfo", "/Metadata 4 0 R", {Metadata(2, "A")}, ePDFA2b, {}, {}},
        {"PDF/A-1b OCProperties",
         "/Metadata 4 0 R /OCProperties << /OCGs [] /D << >> >>",
         {Metadata(1, "B")},
         ePDFA1b,
         {Forbidden("OCProperties")},
         {0x40000}},
        {"Perms", "/Metadata 4 0 R /Perms << /DocMDP 5 0 R /UR3 5 0 R /Other 5 0 R >>",
         {Metadata(2, "A"), "<< /Type /Sig /Reference [<< /Type /SigRef /DigestMethod /MD5 /DigestValue (x) >>] >>"},
         ePDFA2b,
         {Forbidden("DigestMethod"), Forbidden("DigestValue"), Forbidden("Other")},
         {2, 2, 2}},
        {"Perms under PDF/A-1b",
         "/Metadata 4 0 R /Perms << /Other << >> >>",
         {Metadata(1, "B")},
         ePDFA1b,
         {},
         {}},
        {"part 2 keys",
         "/Metadata 4 0 R /Names << /AlternatePresentations << >> >> /Requirements [] /NeedsRendering false",
         {Metadata(2, "A")},
         ePDFA3b,
         {Forbidden("AlternatePresentations"), Forbidden("Requirements"), Forbidden("NeedsRendering")},
         {2, 2, 0x4000}},
    };
    // Each row opens its own document with its own validator, so records of one row cannot count
    // in the next.
    for (SCase const& c : cases) {
        CWalkSetup setup(Doc(c.catalog, c.extra));
        setup.Run(c.compliance);
        CWalkValidator& v = setup.m_validator;
        EXPECT_EQ(v.Findings(c_catalogCodes), Sorted(c.findings)) << c.szName << "\n" << v.Dump();
        // A multiset rather than a set, because a set would reduce {0x8000, 0x8000} to a single
        // entry and miss a finding with a wrong or lost category.
        std::multiset<int> categories;
        for (auto const* p : v.Records())
            for (TPDFErrorCode code : c_catalogCodes)
                if (p->m_code == code)
                    categories.insert(p->m_nCategory);
        EXPECT_EQ(categories, std::multiset<int>(c.categories.begin(), c.categories.end())) << c.szName;
    }
}

// The signature is object 5 and its reference dictionary object 6. The finding has to carry 6, the
// object that really holds the key, not the signature or the catalog through which the check got
// there.
TEST(PdfValidatorCatalog, DigestFindingsCarryTheReferenceObject)
{
    CWalkSetup setup(Doc("/Metadata 4 0 R /Perms << /DocMDP 5 0 R >>",
                         {Metadata(2, "A"), "<< /Type /Sig /Reference [6 0 R] >>",
                          "<< /Type /SigRef /DigestLocation [0 1] >>"}));
    setup.Run(ePDFA2b);
    CErrorRecorder::CError const* p = setup.m_validator.Record(c_errKeyForbidden);
    ASSERT_NE(p, nullptr) << setup.m_validator.Dump();
    EXPECT_EQ(vorlex_test::A(p->m_szMessage), "The dictionary must not contain the key 'DigestLocation'.");
    EXPECT_EQ(p->m_nObjNo, 6);
}

// Follows the lowest bit of m_nTaggingFlags, which records that the catalog does not mark the
// document as tagged. At level A it is set by the check itself; at PDF/A-2b the cases here set it
// under prepare to convert.
TEST(PdfValidatorCatalog, TaggingFlags)
{
    {
        CWalkSetup setup(Doc("/Metadata 4 0 R /MarkInfo << /Marked false >>", {Metadata(1, "A")}));
        setup.Run(ePDFA1a);
        // The mask leaves the other bits of the flags out of the test, so they may change without
        // breaking it.
        EXPECT_EQ(setup.m_validator.m_nTaggingFlags & 1, 1);
    }
    {
        // Other levels only when a conversion is prepared, and without findings.
        CWalkSetup setup(Doc("/Metadata 4 0 R", {Metadata(2, "A")}));
        // Has to come before Run, because the catalog is checked during that call and the flag is
        // set there.
        setup.m_validator.SetPrepareToConvert(true);
        setup.Run(ePDFA2b);
        EXPECT_EQ(setup.m_validator.m_nTaggingFlags & 1, 1);
        // The catalog has no MarkInfo, which is a missing key at level A. Here the bit must be set
        // without that finding, since level B does not require tagging.
        EXPECT_TRUE(setup.m_validator.Findings({c_errKeyMissing}).empty());
    }
    {
        CWalkSetup setup(Doc("/Metadata 4 0 R /MarkInfo << /Marked true >>", {Metadata(2, "A")}));
        setup.m_validator.SetPrepareToConvert(true);
        setup.Run(ePDFA2b);
        // Marked true keeps the bit clear even though this catalog names no StructTreeRoot.
        EXPECT_EQ(setup.m_validator.m_nTaggingFlags & 1, 0);
    }
}

TEST(PdfValidatorCatalog, OptionalContentUnderPartOneIsNotTraversed)
{
    // Both runs read the same bytes, so the level alone makes the difference. The packet claims
    // part 1 in both; the run as part 2 looks only at the hook and the forbidden key, so a finding
    // about that claim would not disturb it.
    std::string const bytes = Doc("/Metadata 4 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>",
                                  {Metadata(1, "B"), "<< /Type /OCG /Name (hidden) >>"});
    {
        CWalkSetup setup(bytes);
        setup.Run(ePDFA1b);
        EXPECT_FALSE(setup.m_validator.Called("OnOCProperties"));
        // Part 1 reports the OCProperties key itself once and does not go into the dictionary
        // behind it.
        EXPECT_EQ(setup.m_validator.Count(c_errKeyForbidden), 1);
    }
    {
        CWalkSetup setup(bytes);
        setup.Run(ePDFA2b);
        EXPECT_TRUE(setup.m_validator.Called("OnOCProperties"));
        EXPECT_EQ(setup.m_validator.Count(c_errKeyForbidden), 0);
    }
}

TEST(PdfValidatorCatalog, HooksInOrderAndAFalseOneEndsTheCatalog)
{
    // The order is part of what is tested. The catalog text passed below names only Metadata, yet
    // all nine hooks are expected, so a hook is called even when the catalog text gives it nothing
    // to work on.
    std::vector<std::string> const all = {"OnAdditionalAction", "OnAssociatedFiles", "OnCollection",
                                          "OnEmbeddedFiles",    "OnStructTreeRoot",  "OnOutputIntents",
                                          "OnPagesRoot",        "OnAcroForm",        "OnOutlines"};
    // Reduces the recorded calls to the first occurrence of each hook name. Entries without the
    // prefix On are dropped, and so is OnNumberFormats, which belongs to the measures of viewports
    // and not to the catalog.
    auto order = [](CWalkValidator const& v) {
        std::vector<std::string> out;
        // The catalog's own calls: the page hands its AF to the same hook.
        for (auto const& c : v.m_calls)
            if (c.rfind("On", 0) == 0 && c != "OnNumberFormats" && std::find(out.begin(), out.end(), c) == out.end())
                out.push_back(c);
        return out;
    };
    {
        CWalkSetup setup(Doc("/Metadata 4 0 R", {Metadata(2, "A")}));
        EXPECT_TRUE(setup.Run(ePDFA2b));
        EXPECT_EQ(order(setup.m_validator), all);
    }
    {
        // Collections from PDF 1.7 on only.
        CWalkSetup setup(Doc(""));
        setup.Run(ePDF16);
        std::vector<std::string> expected = all;
        // Index 2 is OnCollection; a hook added before it in the list above would shift this
        // index. The other eight must keep their order.
        expected.erase(expected.begin() + 2);
        EXPECT_EQ(order(setup.m_validator), expected);
    }
    // OnAdditionalAction is not tried here, and OnAssociatedFiles has its own case below because
    // its answer is handled differently.
    for (char const* szFalse : {"OnCollection", "OnEmbeddedFiles", "OnStructTreeRoot", "OnOutputIntents",
                                "OnPagesRoot", "OnAcroForm", "OnOutlines"}) {
        CWalkSetup setup(Doc("/Metadata 4 0 R", {Metadata(2, "A")}));
        // Names the hook that is to answer false; it must be set before Run.
        setup.m_validator.m_falseAt = szFalse;
        // The false answer is passed up as the result of the whole run, not just used to skip the
        // remaining hooks.
        EXPECT_FALSE(setup.Run(ePDFA2b)) << szFalse;
        std::vector<std::string> const calls = order(setup.m_validator);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), szFalse) << "nothing after a false hook";
        // The early return must undo the same state as the normal way out: object number and
        // description are set for the catalog, and left in place they would be attached to later
        // findings.
        EXPECT_EQ(setup.m_validator.GetObjNo(), 0) << "the catalog's object number is restored";
        EXPECT_EQ(setup.m_validator.GetChainTop(), nullptr) << "its description is popped";
    }
    {
        // The associated-files hook's answer does not end the catalog.
        CWalkSetup setup(Doc("/Metadata 4 0 R", {Metadata(2, "A")}));
        setup.m_validator.m_falseAt = "OnAssociatedFiles";
        EXPECT_TRUE(setup.Run(ePDFA2b));
        EXPECT_EQ(order(setup.m_validator).back(), "OnOutlines");
    }
}

// A catalog without Metadata gives a finding that belongs to no object of its own, so it is
// reported under the catalog, which is object 1 in the documents Doc makes.
TEST(PdfValidatorCatalog, CatalogFindingsCarryItsNumberAndDescription)
{
    CWalkSetup setup(Doc(""));
    setup.Run(ePDFA2b);
    CErrorRecorder::CError const* p = setup.m_validator.Record(c_errKeyMissing);
    ASSERT_NE(p, nullptr) << setup.m_validator.Dump();
    EXPECT_EQ(p->m_nObjNo, 1);
    EXPECT_EQ(vorlex_test::A(p->m_szContextDesc), "catalog");
}

// ---------------------------------------------------------------------------------------
// Encryption and the document information

TEST(PdfValidatorCatalog, EncryptionRules)
{
    // The document itself is not encrypted. The test opens it to set the level and then hands
    // OnEncrypt a dictionary directly, which needs no encrypted file and no password.
    CWalkSetup setup(Doc("/Metadata 4 0 R", {Metadata(2, "A")}));
    ASSERT_TRUE(setup.Open(ePDFA2b));
    CWalkValidator& v = setup.m_validator;
    // The hook answers true although it reports a finding: an Encrypt key is a defect of the file,
    // not a reason to stop the validation.
    EXPECT_TRUE(v.OnEncrypt(pdfdoctest::Dict({{"Filter", pdfdoctest::Name("Standard")}})));
    CErrorRecorder::CError const* p = v.Record(c_errEncrypt);
    ASSERT_NE(p, nullptr) << v.Dump();
    EXPECT_EQ(vorlex_test::A(p->m_szMessage), "The file trailer dictionary must not have an encrypt key.");
    EXPECT_EQ(p->m_nCategory, 4);
    EXPECT_EQ(vorlex_test::A(p->m_szContextDesc), "encryption");

    // The profile's rule has three settings. Required complains about an open file, prohibited
    // about an encrypted one, and none about neither.
    struct SCase {
        TCheckStatus status;
        bool bEncrypted;
        std::vector<std::string> findings;
    } const cases[] = {
        {eCheckRequired, false, {"0x83510004 The file must be password protected."}},
        {eCheckRequired, true, {}},
        {eCheckProhibited, true, {"0x83510004 The file must not be password protected."}},
        {eCheckProhibited, false, {}},
        {eCheckNone, true, {}},
    };
    for (SCase const& c : cases) {
        CWalkSetup s(Doc(""));
        // Opened as PDF 1.7 so that the PDF/A finding on encryption stays out and the profile's
        // rule is seen alone.
        ASSERT_TRUE(s.Open(ePDF17));
        RUV::CObjectPtr<CValProfile> pProfile(new CValProfile());
        pProfile->m_encryption = c.status;
        s.m_validator.m_pProfile = pProfile;
        // A null pointer stands for a trailer without Encrypt. The hook has to accept it, because
        // the required setting can only be judged when the entry is absent.
        s.m_validator.OnEncrypt(c.bEncrypted ? pdfdoctest::Dict({{"Filter", pdfdoctest::Name("Standard")}})
                                             : CObjectPtr());
        EXPECT_EQ(s.m_validator.Findings({c_errProfileEncryption}), c.findings) << c.status << c.bEncrypted;
        EXPECT_FALSE(s.m_validator.Record(c_errEncrypt)) << "plain PDF";
    }
}

TEST(PdfValidatorCatalog, CreatorAndProducerJudgedAsTheProfileSays)
{
    // Packet and Info get different values for both fields, so the name in a finding shows which
    // source was judged.
    std::string const more = "<xmp:CreatorTool>XmpTool</xmp:CreatorTool><pdf:Producer>XmpProducer</pdf:Producer>";
    std::string const info = "<< /Creator (InfoTool) /Producer (InfoProducer) >>";
    struct SCase {
        TPDFCompliance compliance;
        bool bXmp;
        // The same entry goes into the list of creators and the list of producers, so a row also
        // shows that the other field does not match. Info* matches InfoTool and InfoProducer and
        // gives both findings.
        char const* szListed;
        std::vector<std::string> findings;
    } const cases[] = {
        // Under PDF/A the packet's values count.
        {ePDFA2b, true, "XmpProducer", {"0x83510101 The producer \"XmpProducer\" must meet the organization's standard."}},
        {ePDFA2b, true, "InfoProducer", {}},
        {ePDFA2b, true, "XmpTool", {"0x83510100 The creator \"XmpTool\" must meet the organization's standard."}},
        // Otherwise Info's, the packet filling in what Info lacks.
        {ePDF17, true, "InfoProducer", {"0x83510101 The producer \"InfoProducer\" must meet the organization's standard."}},
        {ePDF17, true, "XmpProducer", {}},
        {ePDF17, false, "Info*", {"0x83510100 The creator \"InfoTool\" must meet the organization's standard.",
                                  "0x83510101 The producer \"InfoProducer\" must meet the organization's standard."}},
    };
    for (SCase const& c : cases) {
        // Info must be object 5 because the trailer says so. Without a packet, object 4 is filled
        // with a copy of Info that nothing refers to, which keeps the numbering the same in both
        // kinds of row.
        CWalkSetup setup(Doc(c.bXmp ? "/Metadata 4 0 R" : "", {c.bXmp ? Metadata(2, "A", more) : info, info},
                             "", "/Info 5 0 R"));
        RUV::CObjectPtr<CValProfile> pProfile(new CValProfile());
        // Widens the entry to 16-bit units. The + 1 copies the terminating zero too, as data() is
        // passed without a length: XmpTool has 7 characters and gives 8 units.
        std::vector<unsigned short> listed(c.szListed, c.szListed + std::strlen(c.szListed) + 1);
        pProfile->m_nonCreators.Add(listed.data());
        pProfile->m_nonProducers.Add(listed.data());
        setup.m_validator.m_pProfile = pProfile;
        setup.Run(c.compliance);
        EXPECT_EQ(setup.m_validator.Findings({c_errProfileCreator, c_errProfileProducer}), Sorted(c.findings))
            << c.szListed << " as " << Hex(c.compliance) << "\n"
            << setup.m_validator.Dump();
    }
}

// ---------------------------------------------------------------------------------------
// XMP metadata

namespace {

// The packet as UTF-16 big-endian with its byte-order mark.
std::string Utf16(std::string const& text)
{
    // The two bytes are the big-endian byte-order mark.
    std::string out = "\xFE\xFF";
    // Right for ASCII text only: A becomes the bytes 00 41, but a character that takes two bytes
    // in UTF-8 would become two separate units.
    for (char ch : text) {
        // Appended as a character, because the string literal "\0" would count as empty and add
        // nothing.
        out += '\0';
        out += ch;
    }
    return out;
}

} // namespace

TEST(PdfValidatorCatalog, MetadataCases)
{
    struct SCase {
        char const* szName;
        std::string metadata;
        TPDFCompliance compliance;
        // Codes that must occur; those in absent must not. A code in neither list is not judged,
        // so a row need not name every finding its small packet causes.
        std::vector<TPDFErrorCode> present;
        std::vector<TPDFErrorCode> absent;
    } const cases[] = {
        {"2u claiming B", Metadata(2, "B"), ePDFA2u, {c_errConformance}, {}},
        {"2u claiming A", Metadata(2, "A"), ePDFA2u, {}, {c_errConformance}},
        {"2u claiming U", Metadata(2, "U"), ePDFA2u, {}, {c_errConformance}},
        {"1b claiming U", Metadata(1, "U"), ePDFA1b, {c_errConformance}, {}},
        {"2b claiming B", Metadata(2, "B"), ePDFA2b, {}, {c_errConformance, c_errXmpEncoding}},
        {"UTF-16 under PDF/A-2b",
         Stream("/Type /Metadata /Subtype /XML", Utf16(Xmp(2, "B"))),
         ePDFA2b,
         {c_errXmpEncoding},
         {}},
        {"UTF-16 under PDF/A-1b",
         Stream("/Type /Metadata /Subtype /XML", Utf16(Xmp(1, "B"))),
         ePDFA1b,
         {},
         {c_errXmpEncoding}},
        // A corrigendum names the edition followed: no finding outside strict mode.
        {"2b with a corrigendum", Stream("/Type /Metadata /Subtype /XML", Xmp(2, "B", "<pdfaid:corr>1:2011</pdfaid:corr>")),
         ePDFA2b, {}, {c_errConformance, 0x8342052Eu}},
        {"Filter under PDF/A-1b",
         "<< /Type /Metadata /Subtype /XML /Filter /ASCIIHexDecode /Length 2 >>\nstream\n3C>\nendstream",
         ePDFA1b,
         {c_errKeyForbidden},
         {}},
    };
    // The rows on conformance show that the claim may be higher than the level checked but not
    // lower: 2u takes A and U and refuses B. Part 1 has no level U, so 1b refuses that claim.
    for (SCase const& c : cases) {
        CWalkSetup setup(Doc("/Metadata 4 0 R", {c.metadata}));
        setup.Run(c.compliance);
        CWalkValidator& v = setup.m_validator;
        for (TPDFErrorCode code : c.present)
            EXPECT_TRUE(v.Record(code)) << c.szName << ": " << Hex(code) << "\n" << v.Dump();
        for (TPDFErrorCode code : c.absent)
            EXPECT_FALSE(v.Record(code)) << c.szName << ": " << Hex(code) << "\n" << v.Dump();
    }
    {
        // In strict mode the corrigendum is an observation, not a defect.
        CWalkSetup setup(Doc("/Metadata 4 0 R", {Stream("/Type /Metadata /Subtype /XML",
                                                        Xmp(2, "B", "<pdfaid:corr>1:2011</pdfaid:corr>"))}));
        // Set before Run, since the packet is judged there. The same packet without strict mode is
        // a row of the table above, where this code must be absent.
        setup.m_validator.m_bStrictMode = true;
        setup.Run(ePDFA2b);
        CErrorRecorder::CError const* p = setup.m_validator.Record(0x8342052Eu);
        ASSERT_NE(p, nullptr) << setup.m_validator.Dump();
        EXPECT_NE(vorlex_test::A(p->m_szMessage).find("pdfaid:corr"), std::string::npos);
        // The corrigendum must not count against the identification, even when strict mode
        // mentions it.
        EXPECT_FALSE(setup.m_validator.Record(c_errConformance)) << setup.m_validator.Dump();
    }
    {
        CWalkSetup setup(Doc("/Metadata 4 0 R", {Metadata(2, "B")}));
        setup.Run(ePDFA2u);
        CErrorRecorder::CError const* p = setup.m_validator.Record(c_errConformance);
        ASSERT_NE(p, nullptr);
        std::string const message = vorlex_test::A(p->m_szMessage);
        EXPECT_NE(message.find("B"), std::string::npos) << message;
        // The message has to name the levels that would be accepted along with the one claimed, so
        // that a reader can tell what to correct.
        EXPECT_NE(message.find("A or U"), std::string::npos) << message;
    }
    {
        CWalkSetup setup(Doc("/Metadata 4 0 R", {Stream("/Type /Metadata /Subtype /XML", Utf16(Xmp(2, "B")))}));
        setup.Run(ePDFA2b);
        CErrorRecorder::CError const* p = setup.m_validator.Record(c_errXmpEncoding);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(vorlex_test::A(p->m_szMessage), "Invalid encoding of XMP packet: UTF-16 (BE), expected UTF-8.");
        EXPECT_EQ(p->m_nCategory, 0x10000);
    }
}

// The document's packet and the page's packet are checked in one run. The pool of extension
// schemas must still be there afterwards, so checking the page's metadata may not drop it.
TEST(PdfValidatorCatalog, ExtensionPoolKeptForObjectMetadata)
{
    // The page's metadata is object 5.
    CWalkSetup setup(Doc("/Metadata 4 0 R", {Metadata(2, "A"), Stream("/Type /Metadata /Subtype /XML", Xmp(2, "A"))},
                         "/Metadata 5 0 R"));
    EXPECT_TRUE(setup.Run(ePDFA2b));
    EXPECT_TRUE(setup.m_validator.m_pExtensionSchemas) << "made by the document metadata";
}

// ---------------------------------------------------------------------------------------
// Viewports

TEST(PdfValidatorCatalog, MeasureWithoutSubtypeIsRectilinear)
{
    struct SCase {
        char const* szMeasure;
        // Expected calls of OnNumberFormats, one for each of the arrays X, D and A. The first row
        // has no Subtype and still gives 3, as RL does; the GEO row has an X array and gives 0, so
        // the subtype decides and not the key.
        int nFormats;
    } const cases[] = {
        {"<< /Type /Measure /R (1 in = 1 ft) /X [<< /U (ft) /C 1 >>] /D [<< /U (ft) /C 1 >>] /A [<< /U (sq ft) /C 1 >>] >>", 3},
        {"<< /Type /Measure /Subtype /RL /R (1:1) /X [<< /U (m) /C 1 >>] /D [<< /U (m) /C 1 >>] /A [<< /U (m2) /C 1 >>] >>", 3},
        {"<< /Type /Measure /Subtype /GEO /X [<< /U (m) /C 1 >>] >>", 0},
    };
    for (SCase const& c : cases) {
        // The third argument of Doc adds entries to the page, which is where VP belongs; the
        // catalog and the extra objects stay empty.
        CWalkSetup setup(
            Doc("", {}, std::string("/VP [<< /Type /Viewport /BBox [0 0 100 100] /Measure ") + c.szMeasure + " >>]"));
        setup.Run(ePDF17);
        int n = 0;
        for (auto const& call : setup.m_validator.m_calls)
            n += call == "OnNumberFormats" ? 1 : 0;
        EXPECT_EQ(n, c.nFormats) << c.szMeasure;
    }
}

TEST(PdfValidatorCatalog, InfoAgainstXmpByPart)
{
    // Differs from the title in Info on purpose, so that the comparison of the two has something
    // to report.
    std::string const title = "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Packet title</rdf:li></rdf:Alt></dc:title>";
    struct SCase {
        int nPart;
        char const* szConformance;
        TPDFCompliance compliance;
        bool bError;
    } const cases[] = {{1, "B", ePDFA1b, true}, {2, "B", ePDFA2b, false}};
    // Both documents have the same mismatch and differ only in the part they claim and are checked
    // as. For part 2 the test says that this error code is absent, not that nothing is reported.
    for (SCase const& c : cases) {
        CWalkSetup setup(Doc("/Metadata 4 0 R", {Metadata(c.nPart, c.szConformance, title), "<< /Title (Info title) >>"},
                             "", "/Info 5 0 R"));
        setup.Run(c.compliance);
        CWalkValidator& v = setup.m_validator;
        // Part 1 requires Info and XMP in step, as an error; later parts only tell.
        EXPECT_EQ(v.Record(0x8341053Eu) != nullptr, c.bError) << Hex(c.compliance) << "\n" << v.Dump();
    }
}

TEST(PdfValidatorCatalog, LangRecommendedOnlyWhenInformationIsReported)
{
    // The catalog has all that level 2a requires of tagging, and only Lang is left out. The same
    // file must give the recommendation in one run and nothing under this code in the other.
    for (bool bInformation : {true, false}) {
        CWalkSetup setup(Doc("/Metadata 4 0 R /MarkInfo << /Marked true >> /StructTreeRoot << /Type /StructTreeRoot >>",
                             {Metadata(2, "A")}));
        // The observer asks for information findings only when told to.
        if (bInformation)
            setup.m_validator.GetObserver().SetReportingLevel(RUV::CErrorHandler::eReportAll);
        setup.Run(ePDFA2a);
        EXPECT_EQ(setup.m_validator.Findings({0x0041060Bu}),
                  bInformation ? std::vector<std::string>{"0x0041060B The key Lang is recommended."}
                               : std::vector<std::string>{})
            << setup.m_validator.Dump();
    }
}

TEST(PdfValidatorCatalog, PlainPdfMetadataIsCheckedAsObjectMetadata)
{
    // From PDF 1.4 on a plain validation reads the packet as any object's; before, not at all.
    for (TPDFCompliance compliance : {ePDF13, ePDF17}) {
        // The stream holds the 9 bytes <x:broken, a tag that is not closed, so any reading of the
        // packet as XML must fail and leave a finding. No finding means that the packet was not
        // read.
        CWalkSetup setup(Doc("/Metadata 4 0 R", {"<< /Type /Metadata /Subtype /XML /Length 9 >>\nstream\n<x:broken\nendstream"}));
        setup.Run(compliance);
        bool bXmpFinding = false;
        for (auto const* p : setup.m_validator.Records())
            bXmpFinding |= ((p->m_code >> 16) & 0xFFFu) == 0xA08u; // the packet's XML
        EXPECT_EQ(bXmpFinding, compliance == ePDF17) << Hex(compliance) << "\n" << setup.m_validator.Dump();
    }
}

TEST(PdfValidatorCatalog, CatalogKeysOfAnotherTypeAreNamed)
{
    // Every catalog key the standard types: a value of another type is a finding naming the
    // key and what it holds, in every part and level, present instead of missing.
    struct SCase {
        char const* szKey;
        char const* szValue;
        // The type name as the message prints it. The first row is a plain dictionary with the
        // right Type and Subtype and still fails, because Metadata has to be a stream.
        char const* szHeld;
    } const cases[] = {
        {"Metadata", "<< /Type /Metadata /Subtype /XML >>", "dictionary"},
        {"Metadata", "7", "integer"},
        {"Metadata", "/XML", "name"},
        {"Metadata", "(xmp)", "string"},
        {"Lang", "/en", "name"},
        {"Lang", "12", "integer"},
        {"MarkInfo", "true", "boolean"},
        {"MarkInfo", "[/Marked true]", "array"},
        {"OutputIntents", "<< /S /GTS_PDFA1 >>", "dictionary"},
        {"StructTreeRoot", "/None", "name"},
        {"AcroForm", "[]", "array"},
        {"URI", "5", "integer"},
        {"AA", "(x)", "string"},
        {"Names", "/Names", "name"},
    };
    for (auto const& c : cases) {
        // Each of the 14 rows runs at six levels, 84 runs in all, because the type of a key must
        // be judged even at a level that does not require the key.
        for (TPDFCompliance const compliance : {ePDFA1a, ePDFA1b, ePDFA2a, ePDFA2b, ePDFA2u, ePDFA3b}) {
            // A part 1 file keeps Metadata out when it is the key under test.
            std::string catalog = std::string("/") + c.szKey + " " + c.szValue;
            // Adding the valid entry in every case would give the Metadata rows two keys of that
            // name, and it would be open which one is read.
            if (std::strcmp(c.szKey, "Metadata") != 0)
                catalog += " /Metadata 4 0 R";
            // The levels of part 1 have values below 0x1700, which selects the part the packet
            // claims. Conformance A satisfies the A, B and U levels alike, so the packet adds no
            // finding of its own on that point.
            CWalkSetup setup(Doc(catalog, {Metadata(compliance < 0x1700 ? 1 : 2, "A")}));
            setup.Run(compliance);
            CWalkValidator& v = setup.m_validator;
            std::string const expected =
                std::string("0x8041060D The value of the key ") + c.szKey + " must not be of type " + c.szHeld + ".";
            std::vector<std::string> const got = v.Findings({0x8041060Du});
            // Looks for the expected line among the findings instead of comparing the whole list,
            // so further findings with this code do not fail the row.
            EXPECT_NE(std::find(got.begin(), got.end(), expected), got.end())
                << c.szKey << " " << c.szValue << " at " << std::hex << compliance << "\n" << v.Dump();
            EXPECT_FALSE(v.IsConforming()) << c.szKey << " " << c.szValue;
            // Other keys may rightly be missing at these levels, such as StructTreeRoot at level
            // A, so only the key Metadata is looked for. A value of the wrong type must not be
            // reported as an absent key as well.
            for (std::string const& f : v.Findings({c_errKeyMissing}))
                EXPECT_EQ(f.find("key Metadata "), std::string::npos) << "present, not missing\n" << v.Dump();
        }
    }
    // An OutputIntents element that is no dictionary is named by its place.
    for (TPDFCompliance const compliance : {ePDFA1b, ePDFA2b}) {
        // The integer and the string are both wrong, so both must be reported: the check goes on
        // after the first bad element. Places count from 0, and the code is not the one used for
        // the keys themselves.
        CWalkSetup setup(Doc("/Metadata 4 0 R /OutputIntents [5 (x)]", {Metadata(compliance < 0x1700 ? 1 : 2, "B")}));
        setup.Run(compliance);
        std::string const must = " must be of type dictionary.";
        EXPECT_EQ(setup.m_validator.Findings({0x80410603u}),
                  (std::vector<std::string>{"0x80410603 The value of the key OutputIntents[0]" + must,
                                            "0x80410603 The value of the key OutputIntents[1]" + must}))
            << setup.m_validator.Dump();
    }
    // Under plain PDF the keys are typed as well, from the version that has them.
    CWalkSetup setup(Doc("/Metadata 7 /Lang /en", {}));
    setup.Run(ePDF17);
    // Lang comes first although the catalog names Metadata first, as Findings returns its lines in
    // sorted order.
    EXPECT_EQ(setup.m_validator.Findings({0x8041060Du}),
              (std::vector<std::string>{"0x8041060D The value of the key Lang must not be of type name.",
                                        "0x8041060D The value of the key Metadata must not be of type integer."}))
        << setup.m_validator.Dump();
}
