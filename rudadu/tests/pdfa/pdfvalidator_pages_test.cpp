// The page tree and page checks: Kids, Count and Parent, cycles, shared nodes walked
// once, boundaries, rotation, the transparency-group rules and the profile's page rules.
#include "pdfvalidator_walk_testutil.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace PDF;
using namespace pdfawalk;

namespace {

constexpr TPDFErrorCode c_errKids = 0x80410403u;
constexpr TPDFErrorCode c_errCount = 0x80410404u;
constexpr TPDFErrorCode c_errParent = 0x80410405u;
constexpr TPDFErrorCode c_errNoPages = 0x80410408u;
constexpr TPDFErrorCode c_errCycle = 0x80410409u;
constexpr TPDFErrorCode c_errBoundary = 0x00418315u;
constexpr TPDFErrorCode c_errKeyForbidden = 0x00418608u;
constexpr TPDFErrorCode c_errNoBlendingSpace = 0x0041861Cu;
constexpr TPDFErrorCode c_errBlendingSpaceType = 0x0041861Du;

// Holds the findings about the tree's structure. Boundary and blending findings are left out, so
// what a page contains does not disturb the expected sequences.
std::vector<TPDFErrorCode> const c_treeCodes = {c_errKids, c_errCount, c_errParent, c_errNoPages, c_errCycle};

// A file of the objects (catalog first, its Pages 2 0 R).
std::string Tree(std::vector<std::string> objects)
{
    // The catalog goes in front, which makes the caller's first entry object 2, the next one
    // object 3, and so on. The vector is taken by value because it is changed here.
    objects.insert(objects.begin(), "<< /Type /Catalog /Pages 2 0 R >>");
    return pdfdoctest::MakePdf(objects, "1.7", c_id);
}

// Its Parent is fixed to object 2, so it fits only directly below the root; listed under another
// node it would cause a Parent finding.
std::string const c_page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";

} // namespace

// A node without Kids counts as a page when it is a kid, but a root of type Pages without Kids
// gives no pages at all. A page listed twice is counted once, so a Count of 2 is then wrong as
// well. A null kid is counted, so Count 2 holds and only its Parent is reported.
TEST(PdfValidatorPages, TreeCases)
{
    struct SCase {
        char const* szName;
        std::vector<std::string> objects; // from object 2
        // Damage in the tree does not fail the walk in any of these cases; DeepTreeEndsAsACycle
        // has the failing one.
        bool bResult;
        // The pages the walk really reached, which may differ from the Count in the file: with a
        // kid that leads back to the root it is 1 against a Count of 2.
        int nPages;
        // In the order in which they are reported. For an empty Kids array the wrong Count comes
        // before the finding that there are no pages.
        std::vector<TPDFErrorCode> codes;
    } const cases[] = {
        {"sound", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", c_page, c_page}, true, 2, {}},
        {"empty Kids", {"<< /Type /Pages /Kids [] /Count 3 >>"}, true, 0, {c_errCount, c_errNoPages}},
        {"Count 5 for 3 pages",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 5 >>", c_page, c_page, c_page},
         true,
         3,
         {c_errCount}},
        // The kid that closes a cycle is reported (naming the node met again) and passed
        // over; the walk goes on.
        {"kid back to the root",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", c_page,
          "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"},
         true,
         1,
         {c_errCycle, c_errCount}},
        {"cycle before a page",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>",
          c_page},
         true,
         1,
         {c_errCycle, c_errCount}},
        {"node without Kids is a page",
         {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Pages /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
         true,
         1,
         {}},
        {"Parent of another node",
         {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", c_page,
          "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>"},
         true,
         2,
         {c_errParent}},
        {"one kid listed twice",
         {"<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>", c_page},
         true,
         1,
         {c_errParent, c_errCount}},
        {"a null kid is checked as a page",
         {"<< /Type /Pages /Kids [3 0 R null] /Count 2 >>", c_page},
         true,
         2,
         {c_errParent}},
        {"root is a page", {"<< /Type /Page /MediaBox [0 0 200 200] >>"}, true, 1, {}},
        {"root is nothing", {"<< /Type /Pages >>"}, true, 0, {c_errNoPages}},
    };
    for (SCase const& c : cases) {
        CWalkSetup setup(Tree(c.objects));
        EXPECT_EQ(setup.Run(ePDFA2b), c.bResult) << c.szName;
        CWalkValidator& v = setup.m_validator;
        EXPECT_EQ(v.m_nPages, c.nPages) << c.szName;
        // Compared unsorted, unlike the text comparisons in this file, so a change in the order of
        // the checks shows up here.
        EXPECT_EQ(v.Order(c_treeCodes), c.codes) << c.szName << "\n" << v.Dump();
        EXPECT_EQ(v.m_nPageNo, 0) << c.szName << ": the page counter is restored after the walk";
        // The catalog's checks after the page tree run (a false walk would end them).
        EXPECT_EQ(v.Called("OnAcroForm"), c.bResult) << c.szName;
    }
}

// Run as PDF 1.7 to show that neither the finding nor the correction depends on a PDF/A part.
TEST(PdfValidatorPages, EmptyKidsSetsCountZeroInMemory)
{
    CWalkSetup setup(Tree({"<< /Type /Pages /Kids [] /Count 3 >>"}));
    EXPECT_TRUE(setup.Run(ePDF17));
    CErrorRecorder::CError const* p = setup.m_validator.Record(c_errNoPages);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vorlex_test::A(p->m_szMessage), "The document contains no pages.");
    EXPECT_EQ(p->m_nCategory, 2);
    // The validator changes the loaded document: the file says 3, and after the walk the same
    // object in memory says 0. Code that reads Count after a validation sees the corrected value.
    EXPECT_EQ(setup.m_document.GetFile()->GetObject(2, 0)->GetEntry("Count")->GetIntegerValue(), 0);
}

TEST(PdfValidatorPages, TreeFindingsCarryTheirTexts)
{
    // Object 4 is listed by object 2 but names object 3 as its Parent. It still counts as a page,
    // so the walk finds two pages against a Count of 3 and both findings arise in one document.
    CWalkSetup setup(Tree({"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>", c_page,
                           "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>"}));
    setup.Run(ePDF17);
    CWalkValidator& v = setup.m_validator;
    CErrorRecorder::CError const* pParent = v.Record(c_errParent);
    ASSERT_NE(pParent, nullptr) << v.Dump();
    EXPECT_EQ(vorlex_test::A(pParent->m_szMessage),
              "The page or page tree node has a missing or invalid \"Parent\" key.");
    // The finding belongs to the page with the wrong key, not to the node that lists it.
    EXPECT_EQ(pParent->m_nObjNo, 4);
    CErrorRecorder::CError const* pCount = v.Record(c_errCount);
    ASSERT_NE(pCount, nullptr);
    EXPECT_EQ(vorlex_test::A(pCount->m_szMessage), "The page tree node has a missing or invalid \"Count\" key.");
    EXPECT_EQ(pCount->m_nObjNo, 2);
    EXPECT_EQ(pCount->m_nPage, 0) << "the tree's own findings carry no page";
}

// Reaching a node a second time must cost nothing but a finding. Without that rule each level
// would double the work of the level above.
TEST(PdfValidatorPages, SharedKidsTreeIsWalkedOncePerNode)
{
    // 40 levels whose nodes each list the next one twice: walked once per node, not 2^40
    // times.
    int const nLevels = 40;
    std::vector<std::string> objects;
    for (int i = 0; i < nLevels; ++i) {
        // Object 1 is the catalog, so level 0 is object 2 and level 39 is object 41. The page then
        // becomes object 42 with 41 as its Parent.
        int const nSelf = 2 + i;
        // The root must have no Parent, so level 0 leaves it out.
        std::string const parent = i == 0 ? "" : "/Parent " + std::to_string(nSelf - 1) + " 0 R ";
        std::string const kid = std::to_string(nSelf + 1) + " 0 R";
        // Count is 1 although two kids are listed, because the second reach adds no page. That is
        // why no Count finding is expected below.
        objects.push_back("<< /Type /Pages " + parent + "/Kids [" + kid + " " + kid + "] /Count " +
                          std::to_string(1) + " >>");
    }
    objects.push_back("<< /Type /Page /Parent " + std::to_string(1 + nLevels) + " 0 R /MediaBox [0 0 200 200] >>");
    CWalkSetup setup(Tree(objects));
    auto const start = std::chrono::steady_clock::now();
    EXPECT_TRUE(setup.Run(ePDFA2b));
    auto const elapsed = std::chrono::steady_clock::now() - start;
    CWalkValidator& v = setup.m_validator;
    EXPECT_EQ(v.m_nPages, 1);
    // Each second reach is one Parent finding, not descended.
    EXPECT_EQ(v.Count(c_errParent), nLevels) << v.Dump();
    EXPECT_EQ(v.Count(c_errKids), 0);
    EXPECT_EQ(v.Count(c_errCount), 0);
    (void)elapsed; // reported by the test's own run time, not asserted
}

// Every node here is different and correctly linked, so it is the depth alone that stops the walk.
TEST(PdfValidatorPages, DeepTreeEndsAsACycle)
{
    // Deeper than the traverser's bound: reported once, the walk ends.
    int const nLevels = CDocTraverser::c_nMaxDepth + 20;
    std::vector<std::string> objects;
    for (int i = 0; i < nLevels; ++i) {
        int const nSelf = 2 + i;
        std::string const parent = i == 0 ? "" : "/Parent " + std::to_string(nSelf - 1) + " 0 R ";
        objects.push_back("<< /Type /Pages " + parent + "/Kids [" + std::to_string(nSelf + 1) + " 0 R] /Count 1 >>");
    }
    objects.push_back("<< /Type /Page /Parent " + std::to_string(1 + nLevels) + " 0 R /MediaBox [0 0 200 200] >>");
    CWalkSetup setup(Tree(objects));
    // Unlike a kid that closes a cycle, which is passed over, going beyond the depth bound makes
    // the whole validation return false.
    EXPECT_FALSE(setup.Run(ePDF17));
    // The finding is made under c_errKids, and once: the levels above do not repeat it as the walk
    // unwinds.
    EXPECT_EQ(setup.m_validator.Count(c_errKids), 1);
    // The only page lies below the bound, so the walk stops before it counts anything.
    EXPECT_EQ(setup.m_validator.m_nPages, 0);
}

// Sides of 3 and 14400 are still accepted, while 2, 2.5 and 14401 are not, and one bad side is
// enough. The same 2 by 800 box passes under PDF/A-1b and PDF 1.7, where the range is not applied.
// The BleedBox fails through its width, from 10 to 9.
TEST(PdfValidatorPages, BoundariesByPart)
{
    struct SCase {
        char const* szPage;
        TPDFCompliance compliance;
        // The boxes expected to be reported, one finding for each. Boxes within the range, like
        // the ArtBox of 100 by 100, must not appear.
        std::vector<std::string> names;
    } const cases[] = {
        {"/MediaBox [0 0 2 800]", ePDFA2b, {"MediaBox"}},
        {"/MediaBox [0 0 2 800]", ePDFA1b, {}},
        {"/MediaBox [0 0 2 800]", ePDF17, {}},
        {"/MediaBox [0 0 3 14400]", ePDFA3b, {}},
        {"/MediaBox [0 0 200 14401] /CropBox [0 0 200 2.5] /ArtBox [0 0 100 100]", ePDFA2u, {"MediaBox", "CropBox"}},
        {"/MediaBox [0 0 200 200] /BleedBox [10 10 9 300] /TrimBox [0 0 20000 20]", ePDFA2b, {"BleedBox", "TrimBox"}},
    };
    for (SCase const& c : cases) {
        CWalkSetup setup(Tree({"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               std::string("<< /Type /Page /Parent 2 0 R ") + c.szPage + " >>"}));
        setup.Run(c.compliance);
        std::vector<std::string> expected;
        for (std::string const& name : c.names)
            expected.push_back(Hex(c_errBoundary) + " The page boundary " + name + " is not within the allowed range.");
        EXPECT_EQ(setup.m_validator.Findings({c_errBoundary}), Sorted(expected)) << c.szPage;
    }
}

// The box of 1 by 1 stands on the Pages node and the page has none of its own, so the finding
// proves that the check uses the inherited value and not just the page's own keys.
TEST(PdfValidatorPages, InheritedBoxIsChecked)
{
    CWalkSetup setup(Tree({"<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 1 1] >>",
                           "<< /Type /Page /Parent 2 0 R >>"}));
    setup.Run(ePDFA2b);
    EXPECT_EQ(setup.m_validator.Count(c_errBoundary), 1) << setup.m_validator.Dump();
}

// Rotate is set on the parent node, so inheritance is tested along with the arithmetic: -90
// becomes 270, 450 becomes 90 and -720 becomes 0.
TEST(PdfValidatorPages, RotationReachesTheContentNormalised)
{
    struct SCase {
        char const* szRotate;
        int nExpected;
    } const cases[] = {{"", 0}, {"/Rotate -90", 270}, {"/Rotate 450", 90}, {"/Rotate 180", 180}, {"/Rotate -720", 0}};
    for (SCase const& c : cases) {
        // The page needs a content stream, since the rotation is observed at the point where it is
        // handed to the content.
        CWalkSetup setup(Tree({"<< /Type /Pages /Kids [3 0 R] /Count 1 " + std::string(c.szRotate) + " >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                               Stream("", "0 0 m 10 10 l S")}));
        setup.Run(ePDF17);
        // Comparing with a vector of one element also checks that the content was handed on
        // exactly once.
        EXPECT_EQ(setup.m_validator.m_rotations, std::vector<int>{c.nExpected}) << c.szRotate;
    }
}

// One document is checked under three targets: PDF/A-2b reports both keys, PDF/A-1b only AA, and
// PDF 1.7 neither.
TEST(PdfValidatorPages, PageActionsAndPresentationSteps)
{
    std::string const bytes =
        Tree({"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /AA << /O << /S /JavaScript /JS (1) >> >> "
              "/PresSteps << /Type /NavNode >> >>"});
    {
        CWalkSetup setup(bytes);
        setup.Run(ePDFA2b);
        CWalkValidator& v = setup.m_validator;
        std::vector<std::string> const expected = {
            Hex(c_errKeyForbidden) + " The dictionary must not contain the key 'AA'.",
            Hex(c_errKeyForbidden) + " The dictionary must not contain the key 'PresSteps'."};
        EXPECT_EQ(v.Findings({c_errKeyForbidden}), Sorted(expected)) << v.Dump();
        // The AA finding is made before the actions are handed on.
        int nBefore = -1;
        // The recorded call carries a number after AA@, used here as the number of findings made
        // by then. With AA@1 the entry to look at is m_order[0].
        for (auto const& call : v.m_calls)
            if (call.rfind("AA@", 0) == 0)
                nBefore = std::stoi(call.substr(3));
        // Also fails when no such call was recorded, because nBefore is then still -1. It has to
        // be fatal, as the next line uses nBefore - 1 as an index.
        ASSERT_GE(nBefore, 1);
        EXPECT_EQ(v.m_order[static_cast<size_t>(nBefore - 1)], c_errKeyForbidden);
        // Both findings have the same code, so the records are told apart by their text.
        CErrorRecorder::CError const* pAA = v.RecordOf("The dictionary must not contain the key 'AA'.");
        ASSERT_NE(pAA, nullptr);
        EXPECT_EQ(pAA->m_nCategory, 0x8000);
        EXPECT_EQ(pAA->m_nPage, 1);
        // The same code comes with a different category here: 2 for PresSteps, 0x8000 for AA.
        EXPECT_EQ(v.RecordOf("The dictionary must not contain the key 'PresSteps'.")->m_nCategory, 2);
    }
    {
        CWalkSetup setup(bytes);
        setup.Run(ePDFA1b);
        EXPECT_EQ(setup.m_validator.Findings({c_errKeyForbidden}),
                  std::vector<std::string>{Hex(c_errKeyForbidden) + " The dictionary must not contain the key 'AA'."});
    }
    {
        CWalkSetup setup(bytes);
        setup.Run(ePDF17);
        EXPECT_TRUE(setup.m_validator.Findings({c_errKeyForbidden}).empty());
        EXPECT_TRUE(setup.m_validator.Called("AA@0") || setup.m_validator.Called("OnAdditionalAction"));
    }
}

TEST(PdfValidatorPages, TransparencyGroupRules)
{
    struct SCase {
        char const* szGroup;
        // Stands in for transparent content: the page objects here have no Contents, so the hook
        // sets the flag instead. The cases with false show that a Transparency group is enough by
        // itself, while a group with another S value is not.
        bool bTransparency;
        bool bOutputIntent;
        TPDFCompliance compliance;
        std::vector<TPDFErrorCode> codes;
    } const cases[] = {
        {"/Group << /S /Transparency >>", true, false, ePDFA2b, {c_errNoBlendingSpace}},
        {"", true, false, ePDFA2b, {c_errNoBlendingSpace}},
        // A bare /Lab describes no space (Lab needs its dictionary): both findings.
        {"/Group << /S /Transparency /CS /Lab >>",
         true,
         false,
         ePDFA2b,
         {c_errBlendingSpaceType, c_errNoBlendingSpace}},
        {"/Group << /S /Transparency /CS [/Lab << /WhitePoint [0.95 1 1.09] >>] >>",
         true,
         false,
         ePDFA3b,
         // The group check's own finding (issue category 2), then the page's.
         {c_errBlendingSpaceType, c_errBlendingSpaceType}},
        {"/Group << /S /Transparency /CS /Unknown >>",
         true,
         false,
         ePDFA2b,
         {c_errBlendingSpaceType, c_errNoBlendingSpace}},
        {"/Group << /S /Transparency /CS /DeviceRGB >>", true, false, ePDFA2b, {}},
        {"/Group << /S /Transparency /CS /DeviceCMYK >>", true, false, ePDFA2b, {}},
        {"/Group << /S /Transparency /CS [/CalRGB << /WhitePoint [0.95 1 1.09] >>] >>", true, false, ePDFA2b, {}},
        {"/Group << /S /Transparency >>", true, true, ePDFA2b, {}},
        // A transparency group is transparency used, whatever the content paints.
        {"/Group << /S /Transparency >>", false, false, ePDFA2b, {c_errNoBlendingSpace}},
        {"/Group << /S /Knockout >>", false, false, ePDFA2b, {}},
        {"/Group << /S /Transparency >>", true, false, ePDFA1b, {}},
        {"/Group << /S /Transparency >>", true, false, ePDF17, {}},
    };
    for (SCase const& c : cases) {
        CWalkSetup setup(Tree({"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] ") + c.szGroup +
                                   " >>"}));
        CWalkValidator& v = setup.m_validator;
        // Set directly on the validator, so the test files do not need a real output intent and
        // its colour profile.
        v.m_bOutputIntent = c.bOutputIntent;
        if (c.bTransparency)
            v.m_atGroup = [](CWalkValidator& w) { w.m_bPageTransparency = true; };
        setup.Run(c.compliance);
        // Order keeps repeated codes, which matters for the Lab dictionary: it is reported twice
        // under one code.
        EXPECT_EQ(v.Order({c_errNoBlendingSpace, c_errBlendingSpaceType}), c.codes) << c.szGroup << " as " << Hex(c.compliance) << "\n" << v.Dump();
        for (auto const* p : v.Records()) {
            if (p->m_code == c_errNoBlendingSpace || p->m_code == c_errBlendingSpaceType) {
                // The group check reports the blending space's type with issue category 2.
                if (p->m_code != c_errBlendingSpaceType || p->m_nCategory != 2) {
                    // Findings made for the page itself have category 8. The exception above is
                    // needed because the group check uses the same type code with category 2.
                    EXPECT_EQ(p->m_nCategory, 8);
                }
            }
        }
    }
}

// Both pages have a group, so the hook runs on each, but its S value is not Transparency and does
// not count as transparency by itself. The flag set on page 1 is then the only possible source of
// a finding.
TEST(PdfValidatorPages, PageFlagsAreResetPerPage)
{
    // Transparency met on the first page does not carry over to the second.
    CWalkSetup setup(Tree({"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Group << /S /Knockout >> >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Group << /S /Knockout >> >>"}));
    CWalkValidator& v = setup.m_validator;
    v.m_atGroup = [](CWalkValidator& w) {
        if (w.m_nPageNo == 1)
            w.m_bPageTransparency = true;
    };
    setup.Run(ePDFA2b);
    // Fatal because the next line dereferences the record. A flag that survived the change of page
    // would give 2.
    ASSERT_EQ(v.Count(c_errNoBlendingSpace), 1) << v.Dump();
    EXPECT_EQ(v.Record(c_errNoBlendingSpace)->m_nPage, 1);
}

// ---------------------------------------------------------------------------------------
// The profile's page rules

namespace {

// Starts from a default profile and lets the caller change the fields under test, so each rule is
// tried with the others left as they are by default.
RUV::CObjectPtr<CValProfile> PageProfile(std::function<void(CValProfile&)> const& fill)
{
    RUV::CObjectPtr<CValProfile> p(new CValProfile());
    fill(*p);
    return p;
}

// The profile findings of one page of the size, with the content flags the hook sets.
std::vector<std::string> ProfileFindings(RUV::CObjectPtr<CValProfile> const& pProfile, std::string const& page,
                                         std::function<void(CWalkValidator&)> const& atContent = {},
                                         std::function<void(CWalkValidator&)> const& atPage = {})
{
    // The content stream is object 4 and is used only when the page text names it with Contents 4
    // 0 R; otherwise the page has no content.
    std::vector<std::string> objects = {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R " + page + " >>", Stream("", "0 0 10 10 re f")};
    CWalkSetup setup(Tree(objects));
    CWalkValidator& v = setup.m_validator;
    // The profile object is assigned directly, without going through profile text. It has to be
    // there before Run, as do the hooks.
    v.m_pProfile = pProfile;
    v.m_atContent = atContent;
    v.m_atPage = atPage;
    setup.Run(ePDFA2b);
    std::vector<std::string> out;
    // The run is made as PDF/A-2b, so other findings may be recorded too. The upper 16 bits of the
    // code pick out those of the profile.
    for (auto const* p : v.Records())
        if ((p->m_code & 0xFFFF0000u) == 0x83510000u) {
            // The constant is cast to int because the category is held as a signed value and
            // 0x80000000 becomes negative in it.
            EXPECT_EQ(p->m_nCategory, static_cast<int>(0x80000000u)) << Hex(p->m_code);
            out.push_back(Hex(p->m_code) + " " + vorlex_test::A(p->m_szMessage));
        }
    return Sorted(out);
}

} // namespace

TEST(PdfValidatorPages, ProfilePageRules)
{
    // The meaning of the tolerance depends on its size: 0.01 is a share of the side, 3 is a number
    // of points. For A4, 598 by 845 is about 0.5 and 0.4 percent off and passes, while 612 by 792
    // is about 3 and 6 percent off and fails.
    auto const a4 = [](double dTolerance) {
        return PageProfile([=](CValProfile& p) {
            p.m_pageSizes.push_back(RUV::CSize(595, 842));
            p.m_dSizeTolerance = dTolerance;
        });
    };
    // The message gives rounded millimetres: 612 / 72 * 25.4 is 215.9, shown as 216, and 792
    // points give 279.
    EXPECT_EQ(ProfileFindings(a4(0.01), "/MediaBox [0 0 612 792]"),
              std::vector<std::string>{
                  "0x83510180 The page size 216x279mm of page no. 1 is not on the approved list."});
    EXPECT_TRUE(ProfileFindings(a4(0.01), "/MediaBox [0 0 842 595]").empty()) << "A4 landscape matches";
    EXPECT_TRUE(ProfileFindings(a4(0.01), "/MediaBox [0 0 598 845]").empty()) << "within 1 %";
    EXPECT_FALSE(ProfileFindings(a4(0), "/MediaBox [0 0 596 842]").empty()) << "tolerance 0 asks for equality";
    EXPECT_FALSE(ProfileFindings(a4(-1), "/MediaBox [0 0 595 842]").empty()) << "a negative tolerance matches nothing";
    EXPECT_TRUE(ProfileFindings(a4(3), "/MediaBox [0 0 597 840]").empty()) << "3 points";

    // One side over the limit is enough: 600 exceeds 595 although 800 is below 842. A page of
    // exactly the limit passes.
    auto const max = PageProfile([](CValProfile& p) {
        p.m_maxPageSize = RUV::CSize(595, 842);
        p.m_dSizeTolerance = 0;
    });
    EXPECT_EQ(ProfileFindings(max, "/MediaBox [0 0 600 800]"),
              std::vector<std::string>{
                  "0x83510182 The page size 212x282mm of page no. 1 exceeds the page size limit."});
    EXPECT_TRUE(ProfileFindings(max, "/MediaBox [0 0 595 842]").empty());

    // Status 1 demands a blank page and status 2 forbids one; the resource rule below uses the
    // same two values.
    auto const blank = [](TCheckStatus status) {
        return PageProfile([=](CValProfile& p) { p.m_emptyPage = status; });
    };
    // Takes the part of content that paints something. It is passed as the content hook, so the
    // pages that use it also name a content stream.
    auto const painted = [](CWalkValidator& w) { w.m_bPageBlank = false; };
    EXPECT_TRUE(ProfileFindings(blank(1), "/MediaBox [0 0 200 200]").empty());
    EXPECT_EQ(ProfileFindings(blank(1), "/MediaBox [0 0 200 200] /Contents 4 0 R", painted),
              std::vector<std::string>{"0x83510181 The page no. 1 must be blank."});
    EXPECT_EQ(ProfileFindings(blank(2), "/MediaBox [0 0 200 200]"),
              std::vector<std::string>{"0x83510181 The page no. 1 must not be blank."});
    EXPECT_TRUE(ProfileFindings(blank(2), "/MediaBox [0 0 200 200] /Contents 4 0 R", painted).empty());

    // An empty dictionary counts as present: it satisfies status 1 and breaks status 2.
    auto const resources = [](TCheckStatus status) {
        return PageProfile([=](CValProfile& p) { p.m_requirePageResources = status; });
    };
    EXPECT_EQ(ProfileFindings(resources(1), "/MediaBox [0 0 200 200]"),
              std::vector<std::string>{"0x83510183 The page no. 1 must have a resource dictionary."});
    EXPECT_TRUE(ProfileFindings(resources(1), "/MediaBox [0 0 200 200] /Resources << >>").empty());
    EXPECT_EQ(ProfileFindings(resources(2), "/MediaBox [0 0 200 200] /Resources << >>"),
              std::vector<std::string>{"0x83510183 The page no. 1 must not have a resource dictionary."});

    // These rules depend on flags that are set while a page is processed, so the same profile is
    // tried once with the flags untouched and once with them set by the hook.
    auto const bans = PageProfile([](CValProfile& p) {
        p.m_bProhibitColor = true;
        p.m_bProhibitTransparency = true;
        p.m_ocrText = eCheckRequired;
    });
    EXPECT_TRUE(ProfileFindings(bans, "/MediaBox [0 0 200 200]").empty()) << "flags start false with a profile";
    // The empty braces skip the content hook; the flags are set by the page hook, so a page
    // without Contents can be used.
    EXPECT_EQ(ProfileFindings(bans, "/MediaBox [0 0 200 200]", {},
                              [](CWalkValidator& w) {
                                  w.m_bPageColored = true;
                                  w.m_bPageTransparency = true;
                                  w.m_bPageScannedImage = true;
                              }),
              Sorted({"0x83510210 The page no. 1 must not contain colored objects.",
                      "0x83510211 The page no. 1 must not contain transparent objects.",
                      "0x83510203 The scanned image must be word searchable."}));
}

// The page of 1 by 1 point breaks the boundary range of PDF/A-2b, so there is a finding to look
// through, and none of them may come from the profile group.
TEST(PdfValidatorPages, NoProfileNoProfileFindings)
{
    CWalkSetup setup(Tree({"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"}));
    setup.Run(ePDFA2b);
    for (auto const* p : setup.m_validator.Records())
        EXPECT_NE(p->m_code & 0xFFFF0000u, 0x83510000u) << Hex(p->m_code);
    // True here means there is nothing left to detect, so the flags must not be read as a result
    // when no profile is set. With a profile they start false, as the ban cases above rely on.
    EXPECT_TRUE(setup.m_validator.m_bPageScannedImage) << "without a profile the detections start done";
    EXPECT_TRUE(setup.m_validator.m_bPageColored);
}
