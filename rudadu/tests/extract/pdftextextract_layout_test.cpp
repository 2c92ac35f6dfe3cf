// Lines and words of plain text as typesetters set them, in both layouts, against the
// lines each fixture was made from (pdftextextract_layout_fixtures.py): vocalised Arabic
// and Thai whose marks are moved onto their letters by TJ and Ts, text drawn several
// times a fraction of a point apart, letters of a proportional font set on a fixed pitch,
// Nastaliq, and vertical Japanese with upright digits and a turned word in its columns.
// Where pdftotext reads a fixture right its verdict is checked too.
#include "extract/pdftextextract_testutil.h"

#include "vorlex_test_env.h"

#include <duzuru/core/ruvtextstream.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using vorlex_test::ShellQuote;

std::string Script()
{
    return "/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdftextextract_layout_fixtures.py");
}

bool HavePeers()
{
    return vorlex_test::HaveTool("/usr/bin/python3") && vorlex_test::HaveTool("pdftotext") &&
           vorlex_test::HaveTool("hb-shape");
}

std::string const& FixtureDir()
{
    static std::string const dir = extracttest::ScriptFixtures("pdftextextract_layout_fixtures.py", "layout");
    return dir;
}

// Our text of every page of the file, as UTF-8.
std::string Extract(std::string const& path, int nMode)
{
    return extracttest::ExtractFile(path, nMode);
}

std::string Trimmed(std::string out)
{
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The script's verdict on our text of the fixture in the mode.
std::string Verdict(char const* szName, int nMode)
{
    std::string const ours = vorlex_test::ScratchPath("layout-ours.txt");
    vorlex_test::WriteFile(ours, Extract(FixtureDir() + "/" + szName, nMode));
    std::string out;
    int const status = pdfdoctest::Status(
        Script() + " compare " + ShellQuote(FixtureDir()) + " " + szName + " " + ShellQuote(ours), &out);
    EXPECT_EQ(status, 0) << out;
    return Trimmed(out);
}

std::string PeerVerdict(char const* szName, bool bLayout)
{
    std::string out;
    pdfdoctest::Status(Script() + " peer " + ShellQuote(FixtureDir()) + " " + szName + (bLayout ? " -layout" : ""),
                       &out);
    return Trimmed(out);
}

TEST(PlainTextLayout, MarksStayOnTheirLetters)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, hb-shape and pdftotext";
    // Vocalised Arabic placed as xdvipdfmx places it (each mark before its letter, moved
    // back onto it by TJ and up or down by Ts) and Thai tone marks over vowels: one line
    // per line, every word whole (a tanween stays on its word), in both layouts.
    // pdftotext breaks these lines apart.
    for (int nMode : {0, 1})
        EXPECT_EQ(Verdict("marks.pdf", nMode), "OK") << "mode " << nMode;
}

TEST(PlainTextLayout, NastaliqLinesStayWhole)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, hb-shape and pdftotext";
    // Urdu in Noto Nastaliq Urdu: every letter of a word a step lower than the one before
    // (a Ts each), dots drawn as glyphs without a value. Each line whole, its words whole,
    // in both layouts (the laid-out text placed each step on a line of its own).
    for (int nMode : {0, 1})
        EXPECT_EQ(Verdict("nastaliq.pdf", nMode), "OK") << "mode " << nMode;
}

TEST(PlainTextLayout, VerticalColumnsKeepWhatIsSetAcrossThem)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, hb-shape and pdftotext";
    // Columns of vertical Japanese holding two and four upright digits across the column
    // (tate-chu-yoko) and a Latin word turned down it: each column one line, in both
    // layouts. pdftotext, like every peer, cuts such a column into pieces.
    for (int nMode : {0, 1})
        EXPECT_EQ(Verdict("vertical.pdf", nMode), "OK") << "mode " << nMode;
}

TEST(PlainTextLayout, TextDrawnAgainNearbyIsReadOnce)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf, hb-shape and pdftotext";
    // Three copies 0.3 pt apart and a shadow a point off: each line once, as pdftotext
    // reads them.
    for (int nMode : {0, 1})
        EXPECT_EQ(Verdict("bold.pdf", nMode), "OK") << "mode " << nMode;
    EXPECT_EQ(PeerVerdict("bold.pdf", false), "OK");
    EXPECT_EQ(PeerVerdict("bold.pdf", true), "OK");
}

TEST(PlainTextLayout, FixedPitchListingsReadAsWords)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and reportlab, hb-shape and pdftotext";
    // Helvetica set on a 0.6 em pitch (LaTeX listings' fixed columns), letter by letter
    // through TJ and through Td: words whole and one space where a cell stays empty, in
    // both layouts (pdftotext spaces "s t r" and "Hel l o" apart).
    for (int nMode : {0, 1})
        EXPECT_EQ(Verdict("pitch.pdf", nMode), "OK") << "mode " << nMode;
}

} // namespace
