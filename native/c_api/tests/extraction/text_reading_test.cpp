// Extracted text as a reader takes it, through libVorlexSdk.so in document order: words
// and lines kept apart between runs (turned text too), no control characters for glyphs
// (TeX and rule-made glyph names, the program's own encoding and glyphs, codes nothing
// names left out), characters outside the crop box left out, ligatures kept by default, a form
// feed for every page; and, on the fixed sample of texlive-latex-base-doc, the words of
// each page against pdftotext -raw. The small PDFs are made once per program by
// text_reading_fixtures.py.
#include "vorlex_sdk.h"

#include "vorlex_test_texlive.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

std::string Script()
{
    return vorlex_test::Python() + " " + ShellQuote(vorlex_test::SourceDir() + "/text_reading_fixtures.py");
}

std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("reading-fixtures");
        int status = 0;
        std::string const out = RunCommand(Script() + " fixtures " + ShellQuote(folder) + " 2>&1", &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

#define REQUIRE_FIXTURES()                                                                       \
    do {                                                                                         \
        if (Fixtures().empty())                                                                  \
            GTEST_SKIP() << "fixtures need /usr/bin/python3 with pikepdf, reportlab and fontTools"; \
    } while (0)

// The text is written as the process locale encodes it: UTF-8 here.
struct TLocale {
    TLocale() { std::setlocale(LC_ALL, "C.UTF-8"); }
    ~TLocale() { std::setlocale(LC_ALL, "C"); }
};

// Our text of the pages of a file (0: from the first, to the last), or "<failed>".
std::string Extract(std::string const& path, int nFirst = 0, int nLast = 0)
{
    TLocale const locale;
    std::string text = "<failed>";
    TVorlexSys_StreamDescriptor in{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, path.c_str(), 1))
        return text;
    if (TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr)) {
        TVorlexExtraction_Extractor* const pExtractor = VorlexExtraction_Extractor_New();
        TVorlexSys_StreamDescriptor memory{};
        VorlexSys_MemoryStreamDescriptor_Create(&memory);
        if (VorlexExtraction_Extractor_ExtractText(pExtractor, pDocument, &memory, nullptr, nFirst ? &nFirst : nullptr,
                                                   nLast ? &nLast : nullptr)) {
            int64_t const n = memory.pfGetLength(memory.pHandle);
            text.assign(static_cast<size_t>(n > 0 ? n : 0), '\0');
            memory.pfSeek(memory.pHandle, 0);
            if (n > 0)
                memory.pfRead(memory.pHandle, text.data(), text.size());
        }
        VorlexSys_MemoryStreamDescriptor_Close(&memory);
        Vorlex_Release(pExtractor);
        VorlexPdf_Document_Close(pDocument);
    }
    VorlexSys_PathStreamDescriptor_Close(&in);
    return text;
}

// The C0 and C1 control characters of UTF-8 text other than line feed, tab and form
// feed, as "U+XXXX at N" (empty when there are none).
std::string Controls(std::string const& text)
{
    std::string found;
    for (size_t i = 0; i < text.size(); ++i) {
        auto const c = static_cast<unsigned char>(text[i]);
        unsigned u = c;
        if (c == 0xC2 && i + 1 < text.size())
            u = static_cast<unsigned char>(text[i + 1]);
        else if (c >= 0x80)
            continue;
        bool const bC0 = c < 0x20 && c != '\n' && c != '\t' && c != '\f';
        bool const bC1 = c == 0xC2 && u >= 0x80 && u <= 0x9F;
        if (bC0 || c == 0x7F || bC1) {
            char sz[32];
            std::snprintf(sz, sizeof sz, "U+%04X at %zu ", u, i);
            found += sz;
        }
    }
    return found;
}

size_t FormFeeds(std::string const& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\f'));
}

TEST(TextReading, WordsAndLinesBetweenRuns)
{
    REQUIRE_FIXTURES();
    // Every word its own run: one space where the line goes on after a gap, a line feed
    // where the next starts on another line, nothing after a superscript's base; turned
    // text measured along its own direction.
    EXPECT_EQ(Extract(Fixtures() + "/words.pdf"), "The quick brown fox\n"
                                                  "jumps over the dog\n"
                                                  "x2 after\n"
                                                  "Left column Right column\n"
                                                  "Up the page\n"
                                                  "second line\f");
}

TEST(TextReading, GlyphsWithoutValues)
{
    REQUIRE_FIXTURES();
    std::string const text = Extract(Fixtures() + "/glyphs.pdf");
    EXPECT_EQ(Controls(text), "");
    std::vector<std::string> pages;
    std::istringstream in(text);
    for (std::string page; std::getline(in, page, '\f');)
        pages.push_back(page);
    ASSERT_EQ(pages.size(), 4u) << text;
    // TeX names (code 12 is angbracketleft), uni and u forms, components joined with
    // underscores (a ligature: the default keeps it), a suffix after a full stop; the
    // unknown name is left out.
    EXPECT_EQ(pages[0], "\u27E8\u27E9\u0338\u2203\uFB03\U0001D400\u20DD A");
    // Control characters of a ToUnicode map: the glyph name stands in, or nothing.
    EXPECT_EQ(pages[1], "\u27E8A");
    // Code 12 has no name in WinAnsiEncoding: the program's own encoding names it; the
    // same font without an encoding of its own reads the program's. A code named .notdef
    // gives nothing, though the program's first glyph is a C, and so does a name that
    // neither the glyph list nor the program knows.
    EXPECT_EQ(pages[2], "\u27E8AB\n\u27E8AB\nA");
    // A composite font without a map: the program's glyphs give their characters (glyph
    // 12 is a parenthesis); a glyph no character stands for is left out.
    EXPECT_EQ(pages[3], "Hi)");
}

TEST(TextReading, RunsOutsideTheCropBoxAreLeftOut)
{
    REQUIRE_FIXTURES();
    // Beyond the crop box, beyond the media box and below the page: left out; of text
    // that crosses the edge only the characters that reach into the box are kept (as
    // mutool gives them: the "s" crosses the edge at 400), an annotation inside is kept,
    // one outside is not. On the turned page only the run inside its box is kept.
    EXPECT_EQ(Extract(Fixtures() + "/offpage.pdf"), "inside\ncros\nboxed note\fkept\f");
}

TEST(TextReading, LigaturesAreKeptByDefault)
{
    REQUIRE_FIXTURES();
    // The C API leaves the expansion of ligatures off.
    EXPECT_EQ(Extract(Fixtures() + "/ligatures.pdf"),
              "\uFB00\uFB01\uFB02\uFB03\uFB04\uFB05\uFB06\u0133 \uFB00\uFB01\uFB02\uFB03\uFB04\f");
}

TEST(TextReading, EveryPageEndsWithItsFormFeed)
{
    REQUIRE_FIXTURES();
    std::string const path = Fixtures() + "/empty.pdf";
    EXPECT_EQ(Extract(path), "one\f\f\ffour\f");
    EXPECT_EQ(Extract(path, 2, 3), "\f\f");
    EXPECT_EQ(Extract(path, 2, 2), "\f");
}

// Our text of each file, compared with pdftotext -raw page by page: the ratios of the
// pages of every file (one per page, checked against pdfinfo's count), and per file the
// form feeds of our text.
struct TAgreement {
    std::vector<std::vector<double>> ratios;
    std::vector<size_t> feeds;
};

TAgreement AgreeWithPdftotext(std::vector<std::string> const& paths)
{
    TAgreement result;
    std::string pairs;
    for (size_t k = 0; k < paths.size(); ++k) {
        std::string const text = Extract(paths[k]);
        EXPECT_NE(text, "<failed>") << paths[k];
        EXPECT_EQ(Controls(text), "") << paths[k];
        std::string const ours = vorlex_test::ScratchPath("reading-" + std::to_string(k) + ".txt");
        vorlex_test::WriteFile(ours, text);
        pairs += " " + ShellQuote(paths[k]) + " " + ShellQuote(ours);
        result.feeds.push_back(FormFeeds(text));
    }
    int status = 0;
    std::string const out = RunCommand(Script() + " agree" + pairs + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    std::istringstream lines(out);
    for (std::string const& path : paths) {
        int nCount = -1;
        size_t nFeeds = 0;
        std::string word;
        lines >> word >> nCount >> word >> nFeeds;
        EXPECT_GT(nCount, 0) << path << ": " << out;
        std::vector<double> page;
        for (int i = 0; i < nCount; ++i) {
            double ratio = -1;
            lines >> ratio;
            EXPECT_GE(ratio, 0) << path << " page " << i + 1 << ": " << out;
            page.push_back(ratio);
        }
        result.ratios.push_back(page);
    }
    return result;
}

class TextReadingManuals : public ::testing::TestWithParam<int> {};

// The fixed sample of texlive-latex-base-doc, in two halves.
TEST_P(TextReadingManuals, ReadLikePdftotext)
{
    if (!vorlex_test::HaveTool("pdftotext") || !vorlex_test::HaveTool("pdfinfo"))
        GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are needed";
    VORLEX_REQUIRE_FILES(vorlex_test::LatexBaseManuals());
    std::vector<std::string> const paths = vorlex_test::LatexBaseManuals(GetParam(), 2);
    TAgreement const agreement = AgreeWithPdftotext(paths);
    ASSERT_EQ(agreement.ratios.size(), paths.size());
    int nPages = 0;
    int nAgreeing = 0;
    std::string worst;
    for (size_t k = 0; k < paths.size(); ++k) {
        // pdftotext's users split the text at form feeds: one per page.
        EXPECT_EQ(agreement.feeds[k], agreement.ratios[k].size()) << paths[k];
        for (size_t i = 0; i < agreement.ratios[k].size(); ++i) {
            double const ratio = agreement.ratios[k][i];
            ++nPages;
            if (ratio >= 0.95)
                ++nAgreeing;
            else
                worst += paths[k] + " page " + std::to_string(i + 1) + ": " + std::to_string(ratio) + "\n";
        }
    }
    EXPECT_GE(nAgreeing * 10, nPages * 9) << nAgreeing << " of " << nPages << " pages agree; below 0.95:\n" << worst;
    std::fprintf(stderr, "%d of %d pages agree at 0.95 or more; below:\n%s", nAgreeing, nPages, worst.c_str());
}

INSTANTIATE_TEST_SUITE_P(Halves, TextReadingManuals, ::testing::Values(0, 1));

// Manuals made of font tables and math, where codes without values abound: no control
// characters, a form feed per page. Their words are not compared: pdftotext writes control
// characters for such codes, we the glyphs' characters or nothing.
TEST(TextReading, FontTablesGiveNoControls)
{
    if (!vorlex_test::HaveTool("pdftotext") || !vorlex_test::HaveTool("pdfinfo"))
        GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are needed";
    std::vector<std::string> const paths = {vorlex_test::c_latexBaseDir + "/encguide.pdf",
                                            vorlex_test::c_latexBaseDir + "/cmfonts.pdf"};
    VORLEX_REQUIRE_FILES(paths);
    TAgreement const agreement = AgreeWithPdftotext(paths);
    ASSERT_EQ(agreement.ratios.size(), paths.size());
    for (size_t k = 0; k < paths.size(); ++k)
        EXPECT_EQ(agreement.feeds[k], agreement.ratios[k].size()) << paths[k];
}

} // namespace
