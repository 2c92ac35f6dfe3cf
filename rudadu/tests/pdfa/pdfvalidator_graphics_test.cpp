// The graphics-state, soft-mask, pattern, shading and function checks of the PDF/A
// validator on documents made per rule by pdfvalidator_graphics_fixtures.py (pikepdf,
// checked by qpdf): the codes each must yield under PDF/A-1b and 2b, the properties of the
// findings and the page flags they set.
#include "pdfvalidator_walk_testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace PDF;
using pdfawalk::CWalkSetup;
using pdfawalk::Hex;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Every code of these checks and of the schemas they apply: none may appear where a case
// does not name it.
std::vector<TPDFErrorCode> const c_codes = {0x00418608u, 0x00410602u, 0x00418607u, 0x80410607u, 0x80410604u,
                                            0x83410617u, 0x8041031Bu, 0x8041031Au, 0x80410603u, 0x80410609u};

// Runs the same interpreter that Fixtures uses, since another Python on the path may have other
// packages. A failed import prints nothing to standard output, so the result is not "1\n" and the
// answer is false.
bool HavePikepdf()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n";
}

// The static is set by a lambda, so the script runs on the first call only and later calls return
// the same folder. The script's output is not looked at here; a run that made no files shows up in
// the tests that read them.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-graphics-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_graphics_fixtures.py") +
                   " " + ShellQuote(folder));
        return folder;
    }();
    return dir;
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// ahead of the first call of Bytes or Fixtures. In a helper it would leave only the helper, and
// the test would go on.
#define SKIP_WITHOUT_FIXTURES()                                                                                 \
    if (!HavePikepdf() || !vorlex_test::HaveTool("qpdf") ||                                                     \
        vorlex_test::ReadFile("/usr/share/color/icc/sRGB.icc").empty())                                         \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf), qpdf and the sRGB profile of "    \
                    "icc-profiles-free in /usr/share/color/icc"

// The first call also makes all the fixtures through Fixtures, which is why each test runs the
// skip check before it.
std::string Bytes(std::string const& file)
{
    return vorlex_test::ReadFile(Fixtures() + "/" + file);
}

} // namespace

TEST(PdfValidatorGraphics, FixturesAreSoundForQpdf)
{
    SKIP_WITHOUT_FIXTURES();
    // A sample from the graphics states, shadings and patterns, not the whole set.
    for (char const* szFile : {"gs_ca05.pdf", "gs_smask_lum.pdf", "sh4_badfunction.pdf", "pattern_tiling_coloured.pdf"})
    {
        // Starts at a value that is no success, so a command that sets no status fails the check
        // below. qpdf --check exits with 0 only when it has neither errors nor warnings.
        int nStatus = -1;
        RunCommand("qpdf --check " + ShellQuote(Fixtures() + "/" + szFile) + " >/dev/null 2>&1", &nStatus);
        EXPECT_EQ(nStatus, 0) << szFile;
    }
}

TEST(PdfValidatorGraphics, RulesOnFixtures)
{
    SKIP_WITHOUT_FIXTURES();
    // Many files stand here under several compliances, to show where a rule begins or ends:
    // gs_ca05.pdf gives one 0x00418607 as PDF/A-1b and nothing as 2b or plain PDF 1.7.
    struct SCase {
        char const* szFile;
        TPDFCompliance compliance;
        // The exact number of findings by code. An empty map means that no code of c_codes may be
        // found, not that the case is left unchecked.
        std::map<TPDFErrorCode, int> expected;
        // A negative value keeps the observer's own reporting level. The cases ending in 3 raise
        // it to see the information findings: gs_htp_ucr.pdf then yields three 0x00410602 besides
        // its one 0x00418608.
        int nLevel = -1;
    } const cases[] = {
        // Constant alpha: PDF/A-1 only, within 1e-6 of 1.
        {"gs_ca05.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"gs_ca05.pdf", ePDFA2b, {}},
        {"gs_ca05.pdf", ePDF17, {}},
        {"gs_ca_near1.pdf", ePDFA1b, {}},
        {"gs_ca_fill.pdf", ePDFA1b, {{0x00418607u, 1}}},
        // Blend modes: part 1 looks at the first element only, part 2 at each.
        {"gs_bm_multiply.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"gs_bm_multiply.pdf", ePDFA2b, {}},
        {"gs_bm_unknown.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"gs_bm_unknown.pdf", ePDFA2b, {{0x80410607u, 1}}},
        {"gs_bm_array.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"gs_bm_array.pdf", ePDFA2b, {{0x80410607u, 1}}},
        {"gs_bm_compatible.pdf", ePDFA1b, {}},
        {"gs_bm_compatible.pdf", ePDFA2b, {}},
        // Transfer functions; TR2 Default passes.
        {"gs_tr.pdf", ePDFA1b, {{0x00418608u, 1}}},
        {"gs_tr.pdf", ePDFA2b, {{0x00418608u, 1}}},
        {"gs_tr.pdf", ePDF17, {}},
        {"gs_tr2_default.pdf", ePDFA1b, {}},
        {"gs_tr2_function.pdf", ePDFA2b, {{0x00418608u, 1}}},
        // Halftones: HT ignored (information at level 3), types 1 and 5 from part 2.
        {"gs_ht_name.pdf", ePDFA1b, {}},
        {"gs_ht_name.pdf", ePDFA1b, {{0x00410602u, 1}}, 3},
        {"gs_ht5.pdf", ePDFA2b, {}},
        {"gs_ht6.pdf", ePDFA2b, {{0x00418607u, 1}}},
        {"gs_ht6.pdf", ePDFA1b, {}},
        {"gs_ht_notype.pdf", ePDFA2b, {{0x00418607u, 1}, {0x00418608u, 1}}},
        // Type 5 halftones per colorant; threshold streams are halftones too.
        {"gs_ht5_spot_tf.pdf", ePDFA2b, {}},
        {"gs_ht5_spot_tf.pdf", ePDFA3b, {}},
        {"gs_ht5_spot_notf.pdf", ePDFA2b, {{0x80410604u, 1}}},
        {"gs_ht5_spot_notf.pdf", ePDFA3b, {{0x80410604u, 1}}},
        {"gs_ht5_spot_notf.pdf", ePDFA1b, {}},
        {"gs_ht5_cyan_tf.pdf", ePDFA2b, {{0x00418608u, 1}}},
        {"gs_ht5_nested.pdf", ePDFA2b, {{0x00418607u, 1}}},
        {"gs_ht5_named.pdf", ePDFA2b, {{0x00418608u, 1}}},
        {"gs_ht5_integer.pdf", ePDFA2b, {{0x80410603u, 1}}},
        {"gs_ht6_stream.pdf", ePDFA2b, {{0x00418607u, 1}}},
        {"gs_ht5_stream_notf.pdf", ePDFA2b, {{0x00418607u, 1}, {0x80410604u, 1}}},
        {"gs_htp_ucr.pdf", ePDFA2b, {{0x00418608u, 1}}},
        {"gs_htp_ucr.pdf", ePDFA2b, {{0x00418608u, 1}, {0x00410602u, 3}}, 3},
        // Soft masks: none under part 1, the dictionary checked from part 2.
        {"gs_smask_name.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"gs_smask_none.pdf", ePDFA1b, {}},
        {"gs_smask_lum.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"gs_smask_lum.pdf", ePDFA2b, {}},
        {"gs_smask_lum_nogroup.pdf", ePDFA2b, {{0x80410604u, 1}}},
        {"gs_smask_lum_nogroup.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"gs_smask_alpha_nogroup.pdf", ePDFA2b, {}},
        // Shadings: the function's inputs by type, its outputs by the colour space.
        {"sh2_good.pdf", ePDFA2b, {}},
        {"sh3_good.pdf", ePDFA2b, {}},
        {"sh2_array.pdf", ePDFA2b, {}},
        {"sh2_outputs.pdf", ePDFA2b, {{0x8041031Bu, 1}}},
        {"sh1_good.pdf", ePDFA2b, {}},
        {"sh1_one_input.pdf", ePDFA2b, {{0x8041031Bu, 1}}},
        {"sh_badspace.pdf", ePDFA2b, {{0x83410617u, 1}}},
        {"sh_type8.pdf", ePDFA2b, {{0x80410607u, 1}}},
        {"sh4_nofunction.pdf", ePDFA2b, {}},
        {"sh5_nofunction.pdf", ePDFA2b, {}},
        {"sh6_nofunction.pdf", ePDFA2b, {}},
        {"sh7_nofunction.pdf", ePDFA2b, {}},
        {"sh4_badfunction.pdf", ePDFA2b, {{0x8041031Bu, 1}}},
        {"sh5_badfunction.pdf", ePDFA2b, {{0x8041031Bu, 1}}},
        {"sh6_badfunction.pdf", ePDFA2b, {{0x8041031Bu, 1}}},
        {"sh7_badfunction.pdf", ePDFA2b, {{0x8041031Bu, 1}}},
        {"sh2_stitch_bad.pdf", ePDFA2b, {{0x8041031Bu, 1}}},
        // Patterns.
        {"pattern_shading.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"pattern_shading.pdf", ePDFA2b, {}},
        {"pattern_type3.pdf", ePDFA2b, {{0x80410607u, 1}}},
        {"pattern_tiling_coloured.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"pattern_tiling_uncoloured.pdf", ePDFA2b, {}},
    };
    // Each case has a setup of its own, so no findings, flags or reporting level carry over to the
    // next.
    for (auto const& c : cases) {
        CWalkSetup setup(Bytes(c.szFile));
        // Set before Run, so that the level holds for the whole validation.
        if (c.nLevel >= 0)
            setup.m_validator.GetObserver().SetReportingLevel(c.nLevel);
        setup.Run(c.compliance);
        std::map<TPDFErrorCode, int> got;
        // Only codes with a count above zero enter the map, else a clean file would give zero
        // entries and differ from {}. A code used in a new case must also be in c_codes: one that
        // is not is never counted here, and its case cannot pass.
        for (TPDFErrorCode code : c_codes)
            if (int const n = setup.m_validator.Count(code))
                got[code] = n;
        // The maps are equal only if codes and counts both agree, so the same finding reported
        // twice fails as well as a missing or extra code.
        EXPECT_EQ(got, c.expected) << c.szFile << " as 0x" << std::hex << c.compliance << "\n"
                                   << setup.m_validator.Dump();
    }
}

// The colorant is part of the key's name in the message, within the usual sentence: "The key CS is
// required but missing." becomes "The key TransferFunction of colorant Spot1 is required but
// missing."
TEST(PdfValidatorGraphics, HalftoneFindingsNameTheColorant)
{
    SKIP_WITHOUT_FIXTURES();
    struct SCase {
        char const* szFile;
        TPDFErrorCode code;
        char const* szMessage;
    } const cases[] = {
        {"gs_ht5_spot_notf.pdf", 0x80410604u, "The key TransferFunction of colorant Spot1 is required but missing."},
        {"gs_ht5_cyan_tf.pdf", 0x00418608u,
         "The dictionary must not contain the key 'TransferFunction of colorant Cyan'."},
        {"gs_ht5_nested.pdf", 0x00418607u,
         "The value of the key HalftoneType of colorant Black is 5 but must be 1 in a type 5 halftone."},
        {"gs_ht5_named.pdf", 0x00418608u,
         "The dictionary must not contain the key 'HalftoneName of colorant Magenta'."},
        {"gs_ht5_integer.pdf", 0x80410603u,
         "The value of the key halftone of colorant Yellow must be of type dictionary or stream."},
    };
    for (auto const& c : cases) {
        CWalkSetup setup(Bytes(c.szFile));
        setup.Run(ePDFA2b);
        // RulesOnFixtures expects each of these codes exactly once in its file under PDF/A-2b, so
        // there is no second record of the code that could be meant.
        CErrorRecorder::CError const* const p = setup.m_validator.Record(c.code);
        // An assertion rather than an expectation, because the record is read next. It ends the
        // test, so the cases after a missing record do not run.
        ASSERT_NE(p, nullptr) << c.szFile << "\n" << setup.m_validator.Dump();
        EXPECT_EQ(vorlex_test::A(p->m_szMessage), c.szMessage) << c.szFile;
    }
}

TEST(PdfValidatorGraphics, PageFlagsAndUpgradeHint)
{
    SKIP_WITHOUT_FIXTURES();
    // Transparency is used whatever the part; only PDF/A-1 findings set the hint.
    {
        // The finding, the hint and the transparency flag come together under PDF/A-1b. The
        // message shows the alpha as found, 0.5, beside the value needed.
        CWalkSetup setup(Bytes("gs_ca05.pdf"));
        setup.Run(ePDFA1b);
        EXPECT_TRUE(setup.m_validator.m_bPageTransparency);
        EXPECT_EQ(setup.m_validator.m_nPartUpgradeHint, 3);
        auto const* pRecord = setup.m_validator.Record(0x00418607u);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_nCategory, 0x400u);
        EXPECT_EQ(vorlex_test::A(pRecord->m_szMessage), "The value of the key CA is 0.5 but must be 1.0.");
    }
    {
        // The same file under 2b: the flag is still set although there is no finding, and the hint
        // stays 0.
        CWalkSetup setup(Bytes("gs_ca05.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_TRUE(setup.m_validator.m_bPageTransparency);
        EXPECT_EQ(setup.m_validator.m_nPartUpgradeHint, 0);
    }
    // None of these counts as transparency: an alpha that near to 1, a soft mask given as a name,
    // and a transfer function. The last does give a finding under 2b, so a finding alone does not
    // set the flag.
    for (char const* szFile : {"gs_ca_near1.pdf", "gs_smask_name.pdf", "gs_tr.pdf"}) {
        CWalkSetup setup(Bytes(szFile));
        setup.Run(ePDFA2b);
        EXPECT_FALSE(setup.m_validator.m_bPageTransparency) << szFile;
    }
    {
        // For a soft mask the message names the kind of value, "a dictionary", where the one for
        // CA prints the number.
        CWalkSetup setup(Bytes("gs_smask_lum.pdf"));
        setup.Run(ePDFA1b);
        EXPECT_TRUE(setup.m_validator.m_bPageTransparency);
        EXPECT_EQ(vorlex_test::A(setup.m_validator.Record(0x00418607u)->m_szMessage),
                  "The value of the key SMask is a dictionary but must be None.");
    }
    {
        // The missing key is CS, so the check reaches into the group of the mask and does not stop
        // at the mask dictionary.
        CWalkSetup setup(Bytes("gs_smask_lum_nogroup.pdf"));
        setup.Run(ePDFA2b);
        auto const* pRecord = setup.m_validator.Record(0x80410604u);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(vorlex_test::A(pRecord->m_szMessage), "The key CS is required but missing.");
    }
    {
        CWalkSetup setup(Bytes("pattern_type3.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_EQ(vorlex_test::A(setup.m_validator.Record(0x80410607u)->m_szMessage),
                  "The value of the key PatternType is 3 but must be 1 or 2.");
    }
}

namespace {

// Writes down the coloured-content and blank flags the pattern check leaves, starting
// from a page without colour or painting (the page's own content selects a Pattern space,
// which counts as colour there).
class CPatternFlagsValidator : public pdfawalk::CWalkValidator {
public:
    using CWalkValidator::CWalkValidator;
    // Runs the check of CValidator itself between a reset and a copy of the page flags, and hands
    // its result back unchanged so that the walk goes on as it would without this class. With
    // several patterns the copies are those of the last call.
    bool OnPattern(CObjectPtr const& pPattern) override
    {
        m_bPageColored = false;
        // Set to blank so that a false value afterwards can come only from the pattern's own
        // painting.
        m_bPageBlank = true;
        bool const b = CValidator::OnPattern(pPattern);
        // Copied at once, because the flags belong to the page and what is walked after the
        // pattern may change them.
        m_bColouredAfter = m_bPageColored;
        m_bBlankAfter = m_bPageBlank;
        ++m_nPatterns;
        return b;
    }
    bool m_bColouredAfter = false;
    // Starts as true, so the test's check for false fails if no pattern was reached.
    bool m_bBlankAfter = true;
    // Needed for the uncoloured file: m_bColouredAfter starts as false, which is also the value
    // expected there, so it alone would not show that the check ran.
    int m_nPatterns = 0;
};

} // namespace

TEST(PdfValidatorGraphics, UncolouredTilingPatternLeavesColouredContent)
{
    SKIP_WITHOUT_FIXTURES();
    for (auto const& [szFile, bColoured] :
         {std::pair{"pattern_tiling_coloured.pdf", true}, std::pair{"pattern_tiling_uncoloured.pdf", false}}) {
        // Set up by hand because CWalkSetup brings its own validator. The validator comes last and
        // is destroyed first, while the document and the stream it was given still exist.
        std::string const bytes = Bytes(szFile);
        CByteStreamPtr const pStream = pdfawalk::MemoryOf(bytes);
        vorlex_test::CRecordingHandler handler;
        CDocument document(&handler);
        CPatternFlagsValidator validator(&document);
        ASSERT_TRUE(validator.Open(pStream.get(), CTextString(""), ePDFA2b));
        validator.Validate();
        EXPECT_GE(validator.m_nPatterns, 1) << szFile;
        // Both patterns paint, so the blank flag ends as false for both, and only the colour flag
        // tells them apart: true for the coloured file, false for the other.
        EXPECT_EQ(validator.m_bColouredAfter, bColoured) << szFile;
        EXPECT_FALSE(validator.m_bBlankAfter) << szFile;
        // The pattern's graphics state is found in the pattern's own resources.
        EXPECT_TRUE(validator.m_bPageTransparency) << szFile;
    }
}
