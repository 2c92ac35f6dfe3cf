// Plain text of documents that reportlab writes (Latin, Greek and Cyrillic text, two
// columns, a turned page, a filled form field) and of texlive's documentation when it is
// installed, compared with the peers: document order with pdftotext -raw and mutool draw
// -F txt (equal once white space is removed; for TeX's documents, whose accents are glyphs
// of their own, pdftotext with accents folded away), monospace with pdftotext -layout at the
// same fixed cell width (the same lines and words, columns within two cells).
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
    static std::string const dir = [] {
        std::string const d = vorlex_test::NewScratchFolder("plaintext");
        std::string out;
        int const status = pdfdoctest::Status(Script() + " fixtures " + ShellQuote(d), &out);
        EXPECT_EQ(status, 0) << out;
        return d;
    }();
    return dir;
}

// Our text of every page of the file, as UTF-8.
std::string Extract(std::string const& path, int nMode)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    EXPECT_TRUE(pdftreetest::Open(document, path)) << path;
    RUV::CObjectPtr<RUV::CMemoryStream> const pTarget(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CTextOutputStream> const pOut(new RUV::CTextOutputStream(
            pTarget.get(), RUV::CTextStream::eEncodingUTF8, false, RUV::CTextStream::eLineEndingLF));
        PDF::CTextExtractTraverser traverser(&document, pOut);
        traverser.SetPageRange(1, 1 << 30);
        traverser.SetMode(nMode);
        traverser.Traverse();
    }
    return pdfdoctest::Bytes(pTarget.get());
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
