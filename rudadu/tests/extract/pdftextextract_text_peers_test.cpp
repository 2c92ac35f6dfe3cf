// Plain text of documents that reportlab and pikepdf write (Latin, Greek and Cyrillic text,
// two columns, a turned page, a filled form field, Arabic and Hebrew lines written as they
// stand, tables turned in the content, runs across the page's edge) and of texlive's
// documentation when it is installed, compared with the peers: document order with
// pdftotext -raw and mutool draw -F txt (equal once white space is removed; for TeX's
// documents, whose accents are glyphs of their own, pdftotext with accents folded away),
// monospace with pdftotext -layout at the same fixed cell width (the same lines and words,
// columns within two cells), right-to-left lines with pdftotext's words and reading order.
#include "extract/pdftextextract_testutil.h"

#include "vorlex_test_env.h"

#include <duzuru/core/ruvtextstream.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::ShellQuote;

std::string Script()
{
    return "/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdftextextract_text_fixtures.py");
}

bool HavePeers()
{
    return vorlex_test::HaveTool("/usr/bin/python3") && vorlex_test::HaveTool("mutool") &&
           vorlex_test::HaveTool("pdftotext");
}

std::string const& FixtureDir()
{
    static std::string const dir = extracttest::ScriptFixtures("pdftextextract_text_fixtures.py", "plaintext");
    return dir;
}

// Our text of every page of the file, as UTF-8.
std::string Extract(std::string const& path, int nMode)
{
    return extracttest::ExtractFile(path, nMode);
}

// The script's verdict on our text of the file in the mode.
std::string Compare(std::string const& path, int nMode, bool bTex = false)
{
    std::string const ours = vorlex_test::ScratchPath("plaintext-ours.txt");
    vorlex_test::WriteFile(ours, Extract(path, nMode));
    std::string const command = Script() + (nMode == 0 ? (bTex ? " texraw " : " raw ") : " layout ") +
                                ShellQuote(path) + " " + ShellQuote(ours) + (nMode == 0 ? "" : " 7.2");
    std::string out;
    int const status = pdfdoctest::Status(command, &out);
    EXPECT_EQ(status, 0) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The verdict of one of the script's comparisons (rtl, lines, raw) on our text in the mode.
std::string Verdict(char const* szCommand, std::string const& path, int nMode)
{
    std::string const ours = vorlex_test::ScratchPath("plaintext-verdict.txt");
    vorlex_test::WriteFile(ours, Extract(path, nMode));
    std::string out;
    int const status =
        pdfdoctest::Status(Script() + " " + szCommand + " " + ShellQuote(path) + " " + ShellQuote(ours), &out);
    EXPECT_EQ(status, 0) << out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

TEST(PlainTextPeers, RightToLeftLinesInReadingOrder)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, and pdftotext";
    // Arabic and Hebrew written from left to right as they stand: every word reads as
    // pdftotext -raw gives it, and every line as pdftotext's reading order, in both
    // layouts; numbers and Latin words inside keep their order.
    for (int nMode : {0, 1})
        EXPECT_EQ(Verdict("rtl", FixtureDir() + "/rtl.pdf", nMode), "OK") << "mode " << nMode;
}

TEST(PlainTextPeers, TurnedContentKeepsItsLines)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with reportlab, and pdftotext";
    // Tables turned by 90, 180 and 270 degrees in the content of upright pages: as many
    // lines as pdftotext -layout finds, with the same words.
    EXPECT_EQ(Verdict("lines", FixtureDir() + "/turned.pdf", 1), "OK");
    // Document order is not laid out: the same text, in the order of the content.
    EXPECT_EQ(Verdict("raw", FixtureDir() + "/turned.pdf", 0), "OK");
}

TEST(PlainTextPeers, RunsAcrossThePageEdgeAreCut)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with reportlab, mutool and pdftotext";
    // "STRADDLE" at 580 on a page 612 wide keeps "STRA", "LEFTEDGE" at -40 keeps "DGE",
    // as pdftotext and mutool give them, in both layouts.
    EXPECT_EQ(Verdict("raw", FixtureDir() + "/edges.pdf", 0), "OK");
    EXPECT_EQ(Verdict("lines", FixtureDir() + "/edges.pdf", 1), "OK");
    std::string const text = Extract(FixtureDir() + "/edges.pdf", 0);
    EXPECT_EQ(text, "inside\nSTRA\nDGE here\f");
}

TEST(PlainTextPeers, DocumentOrderMatchesPdftotextAndMutool)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with reportlab, mutool and pdftotext";
    for (char const* szName : {"text.pdf", "form.pdf"})
        EXPECT_EQ(Compare(FixtureDir() + "/" + szName, 0), "OK") << szName;
}

TEST(PlainTextPeers, MonospaceMatchesPdftotextLayout)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with reportlab, mutool and pdftotext";
    for (char const* szName : {"text.pdf", "form.pdf"})
        EXPECT_EQ(Compare(FixtureDir() + "/" + szName, 1), "OK") << szName;
}

TEST(PlainTextPeers, TexliveDocumentation)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3, mutool and pdftotext";
    std::string list;
    pdfdoctest::Status(Script() + " texlive 6", &list);
    std::vector<std::string> paths;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            paths.push_back(line);
    ASSERT_EQ(paths.size(), 6u) << list;
    for (std::string const& path : paths)
        if (access(path.c_str(), R_OK) != 0)
            GTEST_SKIP() << "needs texlive-latex-base-doc and texlive-pictures-doc: " << path << " is missing";
    for (std::string const& path : paths)
        EXPECT_EQ(Compare(path, 0, true), "OK") << path;
}

} // namespace
