// The maker's private data and the stamp merger: GetPrivate reads without changing, and
// CreatePrivate completes only what is missing (read back with pikepdf); assembled
// documents keep one registry entry per shared stamp, drop a name that stands for two
// appearances, register only what the copied pages use, and a font registered under a
// name the output gives to another font keeps its own glyphs (pdftoppm against the
// input page) under a new name. Outputs pass qpdf --check.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>

#include "pdfsplmrg_merging_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace splmrgmerging;

// The generator script runs on the first call and its folder stays in a function-local static, so
// every test of the program reads the same inputs. Ready() takes an empty string as failure, so a
// test has to pass Ready() before it builds paths with Fixture().
std::string const& Fixtures()
{
    static std::string const dir = MakeFixtures("pdfsplmrg_stamps_fixtures.py");
    return dir;
}

std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// All outputs share one scratch folder, made on first use, so each test needs a file name of its
// own; two tests with the same name would write the same file.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-stamps");
    return dir + "/" + name;
}

// The two command-line tools are looked up by name, while the Python side is judged only by its
// result: an empty fixture folder.
bool Ready()
{
    return !Fixtures().empty() && vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm");
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave only the helper and the test would run on. It belongs at the top of a test body,
// before any fixture is opened.
#define REQUIRE_PEERS()                                                                                            \
    if (!Ready())                                                                                                  \
    GTEST_SKIP() << "needs pikepdf (/usr/bin/python3), qpdf and pdftoppm"

// One run of pages to copy. Page numbers start at 1 and both ends are included, so {"stamp_a.pdf",
// 1, 2} copies two pages. The file is a bare fixture name, to which Merge adds the folder.
struct SRange {
    std::string file;
    int nFirst;
    int nLast;
};

// Every range copied in order (each input opened once), then the output closed before
// the inputs.
bool Merge(std::string const& output, std::vector<SRange> const& ranges, int nOptions = 0x3)
{
    TOutputPtr const pOutput = CreateOutput(output);
    if (!pOutput)
        return false;
    // Keyed by fixture name, and a list rather than a map because a test uses only a few files. It
    // also keeps the inputs open until the output has been closed.
    std::vector<std::pair<std::string, TInputPtr>> inputs;
    bool bResult = true;
    for (SRange const& range : ranges) {
        TInputPtr pInput;
        for (auto const& input : inputs)
            if (input.first == range.file)
                pInput = input.second;
        // Ranges of the same file must come from the same input object. The ranges plain.pdf 1-1,
        // stamp_a.pdf 2-2 and stamp_a.pdf 1-1 open two inputs but make three copiers.
        if (!pInput) {
            pInput = OpenInput(Fixture(range.file));
            if (!pInput)
                return false;
            inputs.emplace_back(range.file, pInput);
        }
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), nOptions);
        // The call stands left of && so that a range is still copied after an earlier one failed;
        // with the operands swapped it would be skipped. The closing of the output below follows
        // the same pattern.
        bResult = copier.CopyPages(range.nFirst, range.nLast) && bResult;
    }
    bResult = pOutput->Close() && bResult;
    for (auto& input : inputs)
        input.second->Close();
    return bResult;
}

// Python that prints the output's registries: "stamps: names" and "fonts: name=BaseFont".
constexpr char c_szRegistries[] =
    "pi = pdf.Root.get('/PieceInfo')\n"
    "d = pi.get('/Vorlex AG') if pi is not None else None\n"
    "if d is None:\n"
    "    print('none')\n"
    "else:\n"
    "    p = d.Private\n"
    "    print('stamps:', ' '.join(sorted(str(k) for k in p.Stamps.keys())))\n"
    "    print('fonts:', ' '.join(sorted(str(k) + '=' + str(v.BaseFont) for k, v in p.Fonts.items())))\n";

// Needs no fixtures, so it runs without the peers. The helper list is global to the program, and
// the second Add must leave it as the other tests expect it.
TEST(SplMrgStampsTest, StampMergerIsTheOneRegisteredHelper)
{
    EXPECT_EQ(PDF::g_mergeHelpers.GetCount(), 1);
    // Registering it again adds nothing.
    PDF::g_mergeHelpers.Add(&PDF::CSplMrgStampMerger::g_instance);
    EXPECT_EQ(PDF::g_mergeHelpers.GetCount(), 1);
}

TEST(SplMrgStampsTest, GetPrivateReadsWithoutChanging)
{
    REQUIRE_PEERS();
    struct SCase {
        char const* szFile;
        bool bPrivate, bStamps, bFonts;
    } const cases[] = {
        {"plain.pdf", false, false, false},
        {"stamp_a.pdf", true, true, true},
        {"onlystamps.pdf", true, true, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szFile);
        TInputPtr const pInput = OpenInput(Fixture(c.szFile));
        ASSERT_TRUE(pInput);
        // All three pointers start out set, to one dummy dictionary, so a result that GetPrivate
        // left untouched would show: for plain.pdf all three must come back unset.
        PDF::CObjectPtr pPrivate(new PDF::CDictionaryObject()), pStamps = pPrivate, pFonts = pPrivate;
        PDF::GetPrivate(pInput.get(), pPrivate, pStamps, pFonts);
        EXPECT_EQ(IsSet(pPrivate), c.bPrivate);
        EXPECT_EQ(IsSet(pStamps), c.bStamps);
        EXPECT_EQ(IsSet(pFonts), c.bFonts);
        if (c.bStamps) {
            // The registry has to come back as the reference itself, not as the dictionary behind
            // it, and entries must still be found through it.
            EXPECT_TRUE(pStamps->IsReference() && IsSet(pStamps->GetEntry("Approved")));
        }
        PDF::CObjectPtr const& pCatalog = pInput->GetCatalog();
        // Looking for private data must not create it: plain.pdf still has no PieceInfo
        // afterwards, and no catalog is marked as changed.
        EXPECT_EQ(IsSet(pCatalog->GetEntry("PieceInfo")), c.bPrivate);
        EXPECT_FALSE(pCatalog->IsDirty());
        EXPECT_TRUE(pInput->Close());
    }
    PDF::CObjectPtr pPrivate, pStamps, pFonts;
    // Without a file the call must simply return, with the private data still unset.
    PDF::GetPrivate(nullptr, pPrivate, pStamps, pFonts);
    EXPECT_FALSE(IsSet(pPrivate));
}

TEST(SplMrgStampsTest, CreatePrivateCreatesOnlyWhatIsMissing)
{
    REQUIRE_PEERS();
    std::string const path = Out("created.pdf");
    {
        TOutputPtr const pOutput = CreateOutput(path);
        ASSERT_TRUE(pOutput);
        PDF::CFile* const pFile = pOutput->GetFile();
        PDF::CObjectPtr pPrivate, pStamps, pFonts;
        PDF::CreatePrivate(pFile, pPrivate, pStamps, pFonts);
        ASSERT_TRUE(IsSet(pPrivate) && IsSet(pStamps) && IsSet(pFonts));
        EXPECT_TRUE(pStamps->IsReference() && pStamps->IsLocked());
        EXPECT_TRUE(pFonts->IsReference() && pFonts->IsLocked());
        PDF::CObjectPtr const pData = pOutput->GetCatalog()->GetEntry("PieceInfo")->GetEntry("Vorlex AG");
        ASSERT_TRUE(IsSet(pData) && pData->IsReference());
        PDF::CObjectPtr const pDate = pData->GetEntry("LastModified");
        ASSERT_TRUE(IsSet(pDate) && pDate->IsString());
        EXPECT_TRUE(PDF::CDate(pDate).IsValid());

        // A second call finds everything: the same objects, the same date object.
        PDF::CObjectPtr pPrivate2, pStamps2, pFonts2;
        // Fresh pointers go in, so the matches below cannot be leftovers of the first call. The
        // registries are compared by object number, which identifies an indirect object whichever
        // pointer leads to it.
        PDF::CreatePrivate(pFile, pPrivate2, pStamps2, pFonts2);
        EXPECT_EQ(pPrivate2.get(), pPrivate.get());
        EXPECT_EQ(pStamps2->GetObjNumber(), pStamps->GetObjNumber());
        EXPECT_EQ(pFonts2->GetObjNumber(), pFonts->GetObjNumber());
        EXPECT_EQ(pData->GetEntry("LastModified").get(), pDate.get());
        EXPECT_EQ(pStamps->IsLocked(), true);
        // Nothing is registered, so the merger writes the empty registries.
        EXPECT_TRUE(pOutput->Close());
    }
    std::string out;
    EXPECT_TRUE(QpdfClean(path, &out)) << out;
    // Only the "D:" prefix of the date is compared, as the rest depends on when the test runs.
    EXPECT_EQ(Pike(path, "d = pdf.Root.PieceInfo['/Vorlex AG']\n"
                         "print(d.is_indirect, sorted(d.keys()), sorted(d.Private.keys()),\n"
                         "      d.Private.Stamps.is_indirect, d.Private.Fonts.is_indirect, str(d.LastModified)[:2])"),
              "True ['/LastModified', '/Private'] ['/Fonts', '/Stamps'] True True D:\n");
}

TEST(SplMrgStampsTest, CreatePrivateAddsFontsOnly)
{
    REQUIRE_PEERS();
    std::string const path = Out("fontsonly.pdf");
    TOutputPtr const pOutput = CreateOutput(path);
    ASSERT_TRUE(pOutput);
    PDF::CFile* const pFile = pOutput->GetFile();
    // Private data with a stamp registry and no date, as another writer may leave it.
    PDF::CObjectPtr const pStamps = pFile->CreateObject(0, 0, 9);
    pStamps->SetValueObject(PDF::CObjectPtr(new PDF::CDictionaryObject()));
    PDF::CObjectPtr const pPrivate(new PDF::CDictionaryObject());
    pPrivate->AddEntry("Stamps", pStamps);
    PDF::CObjectPtr const pData(new PDF::CDictionaryObject());
    pData->AddEntry("Private", pPrivate);
    PDF::CObjectPtr const pPieceInfo(new PDF::CDictionaryObject());
    pPieceInfo->AddEntry("Vorlex AG", pData);
    // The whole chain hangs on the catalog before CreatePrivate is called, since the call is given
    // only the file and has to find the existing data from there.
    pOutput->GetCatalog()->AddEntry("PieceInfo", pPieceInfo);

    PDF::CObjectPtr pP, pS, pF;
    PDF::CreatePrivate(pFile, pP, pS, pF);
    // Existing private data is completed in place: the same dictionary and stamp registry come
    // back, and only the font registry is a new object.
    EXPECT_EQ(pP.get(), pPrivate.get());
    EXPECT_EQ(pS->GetObjNumber(), pStamps->GetObjNumber());
    ASSERT_TRUE(IsSet(pF));
    EXPECT_NE(pF->GetObjNumber(), pStamps->GetObjNumber());
    // The date is set only when the entry that holds it is created, as in the test above; here
    // that entry already existed, so it stays without one.
    EXPECT_FALSE(IsSet(pData->GetEntry("LastModified")));
    EXPECT_EQ(pOutput->GetCatalog()->GetEntry("PieceInfo").get(), pPieceInfo.get());
    EXPECT_TRUE(pOutput->Close());
    EXPECT_EQ(Pike(path, "d = pdf.Root.PieceInfo['/Vorlex AG']\nprint(sorted(d.keys()), sorted(d.Private.keys()))"),
              "['/Private'] ['/Fonts', '/Stamps']\n");
}

TEST(SplMrgStampsTest, EqualStampsAreStoredOnce)
{
    REQUIRE_PEERS();
    std::string const path = Out("equal.pdf");
    ASSERT_TRUE(Merge(path, {{"stamp_a.pdf", 1, 1}, {"stamp_b.pdf", 1, 1}}));
    std::string out;
    EXPECT_TRUE(QpdfClean(path, &out)) << out;
    // The unused stamp stays out; both pages draw the one registered appearance.
    EXPECT_EQ(Pike(path, std::string(c_szRegistries) +
                             "x = [pg.Resources.XObject.S1.objgen for pg in pdf.pages]\n"
                             "print(x[0] == x[1], p.Stamps.Approved.X.objgen == x[0], sorted(p.Stamps.Approved.keys()),\n"
                             "      str(p.Stamps.Approved.M))\n"
                             "print(p.Fonts.F1.objgen == p.Stamps.Approved.X.Resources.Font.F1.objgen)\n"
                             "print(sum(1 for o in pdf.objects if isinstance(o, pikepdf.Stream) and\n"
                             "          b'APPROVED' in o.read_bytes()))"),
              "stamps: /Approved\nfonts: /F1=/Helvetica\nTrue True ['/M', '/X'] D:20240102030405Z\nTrue\n1\n");
}

TEST(SplMrgStampsTest, StampNameOfTwoAppearancesIsDropped)
{
    REQUIRE_PEERS();
    std::string const path = Out("conflict.pdf");
    // Both inputs register a stamp as Approved, but with different appearances.
    ASSERT_TRUE(Merge(path, {{"stamp_a.pdf", 1, 1}, {"stamp_c.pdf", 1, 1}}));
    std::string out;
    EXPECT_TRUE(QpdfClean(path, &out)) << out;
    // With no stamp left, the join yields an empty string and print leaves "stamps: " with its
    // trailing blank. The font registry is not affected by the dropped name.
    EXPECT_EQ(Pike(path, std::string(c_szRegistries) +
                             "x = [pg.Resources.XObject.S1.objgen for pg in pdf.pages]\nprint(x[0] != x[1])"),
              "stamps: \nfonts: /F1=/Helvetica\nTrue\n");
    // Each page keeps its own appearance.
    EXPECT_EQ(Differences(Render(path, 1), Render(Fixture("stamp_a.pdf"), 1)), 0);
    EXPECT_EQ(Differences(Render(path, 2), Render(Fixture("stamp_c.pdf"), 1)), 0);
}

TEST(SplMrgStampsTest, SameNamedDifferentFontKeepsItsGlyphs)
{
    REQUIRE_PEERS();
    std::string const path = Out("fonts.pdf");
    // The Courier input stands between two that use Helvetica, so the third range has to find its
    // way back to the F1 of the first and not to the newer entry.
    ASSERT_TRUE(Merge(path, {{"stamp_a.pdf", 1, 1}, {"font_b.pdf", 1, 1}, {"stamp_b.pdf", 1, 1}}));
    std::string out;
    EXPECT_TRUE(QpdfClean(path, &out)) << out;
    // Identified by name alone, page 2 would show SIGNED in Helvetica.
    EXPECT_EQ(Pike(path, std::string(c_szRegistries) +
                             "print(pdf.pages[1].Resources.XObject.S1.Resources.Font.F1.BaseFont)\n"
                             "print(p.Fonts.F1.objgen == pdf.pages[2].Resources.XObject.S1.Resources.Font.F1.objgen)"),
              "stamps: /Approved /Signed\nfonts: /F1.R1=/Courier /F1=/Helvetica\n/Courier\nTrue\n");
    std::string const page = Render(path, 2);
    // Checked first because the comparison proves something only if the page was rendered at all.
    EXPECT_FALSE(page.empty());
    EXPECT_EQ(Differences(page, Render(Fixture("font_b.pdf"), 1)), 0);
}

TEST(SplMrgStampsTest, RegistriesAreMadeAtTheFirstRangeThatUsesThem)
{
    REQUIRE_PEERS();
    // An input's registries alone bring nothing into the output. Page 2 of stamp_a.pdf does not
    // draw the stamp, so copying it leaves "none"; once a later range copies page 1 of the same
    // open input, both registries appear. Copying page 1 in two ranges still gives one entry for
    // each name.
    struct SCase {
        char const* szName;
        std::vector<SRange> ranges;
        char const* szExpected;
    } const cases[] = {
        {"no private data", {{"plain.pdf", 1, 1}}, "none\n"},
        {"stamp not drawn", {{"plain.pdf", 1, 1}, {"stamp_a.pdf", 2, 2}}, "none\n"},
        {"stamps without fonts", {{"onlystamps.pdf", 1, 1}}, "none\n"},
        {"second range draws it",
         {{"plain.pdf", 1, 1}, {"stamp_a.pdf", 2, 2}, {"stamp_a.pdf", 1, 1}},
         "stamps: /Approved\nfonts: /F1=/Helvetica\n"},
        {"drawn twice", {{"stamp_a.pdf", 1, 2}, {"stamp_a.pdf", 1, 1}}, "stamps: /Approved\nfonts: /F1=/Helvetica\n"},
    };
    int n = 0;
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // Numbered first0.pdf to first4.pdf, so that no case overwrites the output of another.
        std::string const path = Out("first" + std::to_string(n++) + ".pdf");
        ASSERT_TRUE(Merge(path, c.ranges));
        std::string out;
        EXPECT_TRUE(QpdfClean(path, &out)) << out;
        EXPECT_EQ(Pike(path, c_szRegistries), c.szExpected);
    }
}

} // namespace
