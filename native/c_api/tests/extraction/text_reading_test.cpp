// Extracted text as a reader takes it, through libVorlexSdk.so in document order: words
// and lines kept apart between runs (turned text too), no control characters for glyphs
// (TeX and rule-made glyph names, the program's own encoding and glyphs, codes nothing
// names left out), runs outside the crop box left out, ligatures kept by default, a form
// feed for every page; and, on named manuals of texlive-latex-base-doc, the words of each
// page against pdftotext -raw. The small PDFs are made once per program by
// text_reading_fixtures.py.
#include "vorlex_sdk.h"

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
    // same font without an encoding of its own reads the program's.
    EXPECT_EQ(pages[2], "\u27E8AB\n\u27E8AB");
    // A composite font without a map: the program's glyphs give their characters (glyph
    // 12 is a parenthesis); a glyph no character stands for is left out.
    EXPECT_EQ(pages[3], "Hi)");
}

TEST(TextReading, RunsOutsideTheCropBoxAreLeftOut)
{
    REQUIRE_FIXTURES();
    // Beyond the crop box, beyond the media box and below the page: left out; text that
    // crosses the edge is kept whole, and so is an annotation inside; one outside is not.
    // On the turned page only the run inside its box is kept.
    EXPECT_EQ(Extract(Fixtures() + "/offpage.pdf"), "inside\ncrossing the edge\nboxed note\fkept\f");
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

// Manuals of texlive-latex-base-doc, about 140 pages together.
char const* const c_aszManuals[] = {"usrguide.pdf", "clsguide.pdf", "encguide.pdf", "cmfonts.pdf",
                                    "doc.pdf",      "alltt.pdf",    "ltnews36.pdf"};
char const* const c_szManualFolder = "/usr/share/doc/texlive-doc/latex/base/";

TEST(TextReading, ManualsReadLikePdftotext)
{
    if (!vorlex_test::HaveTool("pdftotext") || !vorlex_test::HaveTool("pdfinfo"))
        GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are needed";
    std::vector<std::string> names;
    std::vector<size_t> feeds;
    std::string pairs;
    for (char const* szName : c_aszManuals) {
        std::string const path = std::string(c_szManualFolder) + szName;
        if (!std::ifstream(path)) {
            std::fprintf(stderr, "%s is missing (texlive-latex-base-doc): not compared\n", path.c_str());
            continue;
        }
        std::string const text = Extract(path);
        ASSERT_NE(text, "<failed>") << szName;
        EXPECT_EQ(Controls(text), "") << szName;
        std::string const ours = vorlex_test::ScratchPath("reading-" + std::to_string(names.size()) + ".txt");
        vorlex_test::WriteFile(ours, text);
        pairs += " " + ShellQuote(path) + " " + ShellQuote(ours);
        names.push_back(szName);
        feeds.push_back(FormFeeds(text));
    }
    if (names.empty())
        GTEST_SKIP() << "texlive-latex-base-doc is not installed under " << c_szManualFolder;
    int status = 0;
    std::string const out = RunCommand(Script() + " agree" + pairs + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    int nPages = 0;
    int nAgreeing = 0;
    std::string worst;
    for (size_t k = 0; k < names.size(); ++k) {
        int nCount = -1;
        size_t nFeeds = 0;
        std::string word;
        lines >> word >> nCount >> word >> nFeeds;
        ASSERT_GT(nCount, 0) << names[k] << ": " << out;
        // pdftotext's users split the text at form feeds: one per page.
        EXPECT_EQ(nFeeds, static_cast<size_t>(nCount)) << names[k];
        EXPECT_EQ(feeds[k], static_cast<size_t>(nCount)) << names[k];
        for (int i = 0; i < nCount; ++i) {
            double ratio = -1;
            lines >> ratio;
            ASSERT_GE(ratio, 0) << names[k] << " page " << i + 1 << ": " << out;
            ++nPages;
            if (ratio >= 0.95)
                ++nAgreeing;
            else
                worst += names[k] + " page " + std::to_string(i + 1) + ": " + std::to_string(ratio) + "\n";
        }
    }
    // The pages below 0.95 are mostly encguide's font tables, where pdftotext writes
    // control characters for the codes and we the glyphs' characters.
    EXPECT_GE(nAgreeing * 10, nPages * 9) << nAgreeing << " of " << nPages << " pages agree; below 0.95:\n" << worst;
    std::fprintf(stderr, "%d of %d pages agree at 0.95 or more; below:\n%s", nAgreeing, nPages, worst.c_str());
}

} // namespace
