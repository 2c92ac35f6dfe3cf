// Plain-text extraction on documents written here: page ranges and form feeds, pages
// without content, both layouts with their cell arithmetic (advance width, line height,
// tolerance, turned pages), other modes, the bound on spaces and line feeds before a run
// far outside the page, and the preparation of fonts through resources that loop.
#include "extract/pdftextextract_testutil.h"

#include <duzuru/core/ruvtextstream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace {

using Traverser = PDF::CTextExtractTraverser;

std::string Stream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

struct CPageSpec {
    // Null content: the page has no "Contents".
    CPageSpec(char const* sz, std::string e = "") : szContent(sz), extra(std::move(e)) {}
    char const* szContent;
    std::string extra;
};

// Objects 1 catalog, 2 page tree, 3 font F1, then the extra objects from 4, then per page
// its dictionary and content stream.
std::string MakeDocument(std::vector<CPageSpec> const& pages, std::vector<std::string> const& extra = {},
                         std::string const& catalogExtra = "")
{
    int const nFirst = 4 + static_cast<int>(extra.size());
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(nFirst + 2 * static_cast<int>(i)) + " 0 R ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
            " /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> >>",
        extracttest::SimpleFont(),
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    for (size_t i = 0; i < pages.size(); ++i) {
        int const nContent = nFirst + 2 * static_cast<int>(i) + 1;
        std::string const contents =
            pages[i].szContent ? "/Contents " + std::to_string(nContent) + " 0 R " : std::string();
        objects.push_back("<< /Type /Page /Parent 2 0 R " + contents + pages[i].extra + " >>");
        objects.push_back(Stream("", pages[i].szContent ? pages[i].szContent : ""));
    }
    return pdfdoctest::MakePdf(objects);
}

std::string Extract(std::string const& pdf, std::function<void(Traverser&)> const& setup = {})
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    static int n = 0;
    EXPECT_TRUE(pdftreetest::OpenBytes(document, "plaintext" + std::to_string(n++) + ".pdf", pdf));
    RUV::CObjectPtr<RUV::CMemoryStream> const pTarget(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CTextOutputStream> const pOut(new RUV::CTextOutputStream(
            pTarget.get(), RUV::CTextStream::eEncodingUTF8, false, RUV::CTextStream::eLineEndingLF));
        Traverser traverser(&document, pOut);
        traverser.SetPageRange(1, 1 << 20);
        if (setup)
            setup(traverser);
        traverser.Traverse();
    }
    return pdfdoctest::Bytes(pTarget.get());
}

std::string Line(double x, double y, std::string const& text)
{
    return "BT /F1 10 Tf 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm (" + text + ") Tj ET ";
}

auto const Monospace = [](Traverser& t) { t.SetMode(Traverser::eModeMonospace); };

TEST(PlainText, RangeOfPagesEachEndedByFormFeed)
{
    std::vector<CPageSpec> pages;
    std::vector<std::string> texts = {"one", "two", "three", "four", "five"};
    std::vector<std::string> contents;
    for (std::string const& t : texts)
        contents.push_back(Line(72, 700, t));
    for (std::string const& c : contents)
        pages.push_back({c.c_str()});
    std::string const pdf = MakeDocument(pages);
    EXPECT_EQ(Extract(pdf, [](Traverser& t) { t.SetPageRange(2, 3); }), "two\fthree\f");
    EXPECT_EQ(Extract(pdf), "one\ftwo\fthree\ffour\ffive\f");
    // The constructor's range ends the walk at once.
    EXPECT_EQ(Extract(pdf, [](Traverser& t) { t.SetPageRange(1, -1); }), "");
}

TEST(PlainText, PageWithoutContentOrAnnotationsAddsItsFormFeed)
{
    // Splitting the text at form feeds gives one part per page, empty pages included.
    std::string const annotated = "/Annots [4 0 R]";
    std::string const pdf = MakeDocument(
        {{"BT /F1 10 Tf 72 700 Td (first) Tj ET"}, {nullptr}, {nullptr, "/Annots []"}, {nullptr, annotated}},
        {"<< /Type /Annot /Subtype /Widget /Rect [72 600 200 620] /T (f) /V (field) >>"});
    EXPECT_EQ(Extract(pdf), "first\f\f\ffield\f");
    std::string const sp10(10, ' ');
    EXPECT_EQ(Extract(pdf, Monospace), "\n" + sp10 + "first\f\f\f\n" + sp10 + "field\f");
    // A range of empty pages only, and other modes, which print nothing for any page.
    EXPECT_EQ(Extract(pdf, [](Traverser& t) { t.SetPageRange(2, 3); }), "\f\f");
    EXPECT_EQ(Extract(pdf, [](Traverser& t) { t.SetMode(2); }), "");
}

TEST(PlainText, OtherModesPrintNothing)
{
    std::string const pdf = MakeDocument({{"BT /F1 10 Tf 72 700 Td (text) Tj ET"}});
    EXPECT_EQ(Extract(pdf, [](Traverser& t) { t.SetMode(2); }), "");
    EXPECT_EQ(Extract(pdf, [](Traverser& t) { t.SetMode(-1); }), "");
}

TEST(PlainText, WithoutStreamTheWalkEnds)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    ASSERT_TRUE(pdftreetest::OpenBytes(document, "plaintext-nostream.pdf",
                                       MakeDocument({CPageSpec("BT /F1 10 Tf 72 700 Td (x) Tj ET")})));
    Traverser traverser(&document, RUV::CObjectPtr<RUV::CTextOutputStream>());
    traverser.SetPageRange(1, 10);
    EXPECT_FALSE(traverser.Traverse());
}

TEST(PlainText, DocumentOrderKeepsContentOrder)
{
    // Two runs on one line, the second left of the first in the content.
    std::string const content = Line(300, 700, "right") + Line(72, 700, "left");
    std::string const pdf = MakeDocument({{content.c_str()}});
    // Text that goes back along its line is written over what came before: a line end.
    EXPECT_EQ(Extract(pdf), "right\nleft\f");
    // 72 / 7.2 = 10 cells before "left" (at least one space, then up to x), its four
    // letters take 28.8, and "right" at 300 is reached after 28 more cells.
    EXPECT_EQ(Extract(pdf, Monospace), "\n" + std::string(10, ' ') + "left" + std::string(28, ' ') + "right\f");
}

struct CMonoCase {
    char const* szName;
    std::string content;
    std::function<void(Traverser&)> setup;
    std::string pageExtra;
    std::string expected;
};

TEST(PlainText, MonospaceCells)
{
    std::string const sp10(10, ' ');
    std::vector<CMonoCase> const cases = {
        // The first run lies more than 3 below the top (792): one line feed first.
        {"start of line", Line(72, 700, "A"), {}, "", "\n" + sp10 + "A\f"},
        // Within the tolerance of the top: no line feed; each run at least one space.
        {"at the top", Line(0, 790, "T"), {}, "", " T\f"},
        {"new line once", Line(72, 700, "A") + Line(72, 650, "B"), {}, "", "\n" + sp10 + "A\n" + sp10 + "B\f"},
        {"same line within tolerance", Line(72, 700, "A") + Line(144, 698, "B"), {}, "",
         "\n" + sp10 + "A" + std::string(9, ' ') + "B\f"},
        {"line height 12", Line(0, 780, "A") + Line(0, 744, "B"),
         [](Traverser& t) { t.SetLineHeight(12.0); }, "", "\n A\n\n\n B\f"},
        {"advance width 0", Line(72, 700, "A") + Line(300, 700, "B"),
         [](Traverser& t) { t.SetAdvanceWidth(0); }, "", "\n A B\f"},
        {"tolerance 60 joins lines", Line(72, 700, "B") + Line(36, 650, "A"),
         [](Traverser& t) { t.SetTolerance(60); }, "", "\n" + std::string(5, ' ') + "A" + std::string(4, ' ') + "B\f"},
        // The crop box starts 100 up; positions are taken from its corner but the line
        // position starts at its top, so text at its top still gets a line feed.
        {"raised crop box", Line(100, 690, "C"), {}, "/CropBox [100 100 612 692]", "\n C\f"},
        // Turned by 90: the first line position is the crop box's right edge (612).
        {"turned page", Line(500, 100, "R"), {}, "/Rotate 90", "\n" + std::string(14, ' ') + "R\f"},
    };
    for (CMonoCase const& c : cases) {
        std::string const pdf = MakeDocument({{c.content.c_str(), c.pageExtra}});
        EXPECT_EQ(Extract(pdf,
                          [&](Traverser& t) {
                              Monospace(t);
                              if (c.setup)
                                  c.setup(t);
                          }),
                  c.expected)
            << c.szName;
    }
}

TEST(PlainText, RunsFarOutsideThePageStayWithinItsCells)
{
    // Left alone, a run at x = 1e9 asks for 139 million spaces, and a line height of
    // 1e-6 for 700 million line feeds. On a page that wide the run is shown.
    std::string const far = Line(1e9 - 100, 700, "far") + Line(1e9 - 100, 500, "again");
    std::string const pdf = MakeDocument({{far.c_str(), "/MediaBox [0 0 1000000000 792]"}});
    std::string const text = Extract(pdf, Monospace);
    EXPECT_LE(std::count(text.begin(), text.end(), ' '), 2 * Traverser::c_nMaxCells);
    EXPECT_NE(text.find("far"), std::string::npos);
    EXPECT_NE(text.find("again"), std::string::npos);

    std::string const low = Line(0, 10, "low");
    std::string const text2 = Extract(MakeDocument({{low.c_str()}}), [](Traverser& t) {
        Monospace(t);
        t.SetLineHeight(1e-6);
    });
    EXPECT_LE(std::count(text2.begin(), text2.end(), '\n'), Traverser::c_nMaxCells);
    EXPECT_EQ(text2.substr(text2.size() - 5), " low\f");

    // A page box of 1e9 points: the counts stop at the cap.
    std::string const tall = Line(0, 10, "tall");
    std::string const text3 = Extract(MakeDocument({{tall.c_str(), "/MediaBox [0 0 1e9 1e9]"}}), [](Traverser& t) {
        Monospace(t);
        t.SetLineHeight(1.0);
    });
    EXPECT_LE(std::count(text3.begin(), text3.end(), '\n'), Traverser::c_nMaxCells);
    // A line height of 0 or less counts as one line feed per line.
    std::string const text4 = Extract(MakeDocument({{(Line(0, 700, "a") + Line(0, 600, "b")).c_str()}}),
                                      [](Traverser& t) {
                                          Monospace(t);
                                          t.SetLineHeight(0.0);
                                      });
    EXPECT_EQ(text4, "\n a\n b\f");
}

TEST(PlainText, WorkBoundEndsTheWalk)
{
    // Many pages sharing costly content: the walk ends once the bound is spent.
    std::vector<CPageSpec> pages(50, CPageSpec("BT /F1 10 Tf 72 700 Td (x) Tj ET"));
    std::string const pdf = MakeDocument(pages);
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const text = Extract(pdf, [](Traverser& t) { t.SetWorkLimit(20); });
    EXPECT_EQ(text.substr(0, 4), "x\fx\f");
    EXPECT_LT(std::count(text.begin(), text.end(), '\f'), 10);
    EXPECT_EQ(log.Count("the content of the pages exceeds the work bound"), 1);
    std::string const all = Extract(pdf);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\f'), 50);
}

TEST(PlainText, ResourcesThatLoopEnd)
{
    // The form default resources name forms that use each other and a coloured pattern
    // that names itself; the walk makes the fonts and ends.
    std::vector<std::string> const extra = {
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /Font << /F2 6 0 R >> "
               "/XObject << /B 5 0 R >> >>",
               ""),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /A 4 0 R >> "
               "/Pattern << /P 7 0 R >> >>",
               ""),
        extracttest::SimpleFont(),
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] /XStep 9 /YStep 9 "
               "/Resources << /Pattern << /P 7 0 R >> /XObject << /A 4 0 R >> >>",
               ""),
    };
    std::string const pdf = MakeDocument({{"BT /F1 10 Tf 72 700 Td (text) Tj ET"}}, extra,
                                         "/AcroForm << /DR << /XObject << /A 4 0 R >> /Font << /F1 3 0 R >> >> >>");
    EXPECT_EQ(Extract(pdf), "text\f");
}

TEST(PlainText, ToleranceIsPerThread)
{
    // The sort sets the calling thread's tolerance only.
    double const before = PDF::g_dTolerance;
    std::string const pdf = MakeDocument({{"BT /F1 10 Tf 72 700 Td (x) Tj ET"}});
    double seen = 0;
    std::thread worker([&] {
        Extract(pdf, [](Traverser& t) {
            Monospace(t);
            t.SetTolerance(42);
        });
        seen = PDF::g_dTolerance;
    });
    worker.join();
    EXPECT_EQ(seen, 42);
    EXPECT_EQ(PDF::g_dTolerance, before);
}

} // namespace
