// Plain-text extraction on documents written here: page ranges and form feeds, pages
// without content, both layouts with their cell arithmetic (advance width, line height,
// tolerance, turned pages, content turned without /Rotate), runs cut at the crop box,
// right-to-left lines in reading order, other modes, the bound on spaces and line feeds
// before a run far outside the page, and the preparation of fonts through resources that
// loop.
#include "extract/pdftextextract_testutil.h"
#include "font/pdffont_texmath_testutil.h"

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
    return extracttest::ExtractBytes("plaintext", pdf, setup);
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

struct CSeparatorCase {
    char const* szName;
    std::string content;
    std::string expected;
};

TEST(PlainText, DocumentOrderSeparatesRunsByTheirPlace)
{
    // Letters advance 5 and a space 2.5 at size 10 (the fixture's font).
    std::string const turned = "BT /F1 10 Tf 0 1 -1 0 300 100 Tm (up) Tj 0 1 -1 0 300 130 Tm (more) Tj "
                               "0 1 -1 0 314 100 Tm (next) Tj ET";
    std::vector<CSeparatorCase> const cases = {
        // A gap too wide to become spaces inside the run: a space between the runs.
        {"gap on the line", Line(72, 700, "one") + Line(100, 700, "two"), "one two\f"},
        // A narrow gap is filled inside the run, as before.
        {"narrow gap", Line(72, 700, "one") + Line(88, 700, "two"), "one two\f"},
        {"next line", Line(72, 700, "one") + Line(72, 686, "two"), "one\ntwo\f"},
        {"touching runs", Line(72, 700, "one") + "BT /F1 10 Tf 1 0 0 1 87 702 Tm (two) Tj ET", "onetwo\f"},
        // A superscript right after its base stays with it; the line goes on after it.
        {"superscript", "BT /F1 10 Tf 1 0 0 1 72 700 Tm (x) Tj 3 Ts (2) Tj 0 Ts 1 0 0 1 100 700 Tm (y) Tj ET",
         "x2 y\f"},
        {"baseline moved by more than half the size", Line(72, 700, "one") + Line(87, 694, "two"), "one\ntwo\f"},
        // Turned text is measured along its own direction.
        {"turned text", turned, "up more\nnext\f"},
        {"direction changes", Line(72, 700, "flat") + "BT /F1 10 Tf 0 1 -1 0 92 700 Tm (up) Tj ET", "flat\nup\f"},
        // A run that ends with a space gets no second one.
        {"run ending with a space", Line(72, 700, "one ") + Line(120, 700, "two"), "one two\f"},
        {"text over text", Line(72, 700, "over") + Line(80, 700, "lay"), "over\nlay\f"},
    };
    for (CSeparatorCase const& c : cases) {
        std::string const pdf = MakeDocument({{c.content.c_str()}});
        EXPECT_EQ(Extract(pdf), c.expected) << c.szName;
    }
}

TEST(PlainText, RunsOutsideTheCropBoxAreLeftOut)
{
    std::string const content = Line(72, 700, "in") + Line(400, 700, "out") + Line(290, 680, "edge") +
                                Line(-10, 660, "abcd") + Line(72, -40, "under") + Line(72, 795, "above");
    std::string const crop = "/CropBox [0 0 300 792] /Annots [4 0 R 5 0 R]";
    std::vector<std::string> const annots = {
        "<< /Type /Annot /Subtype /Widget /Rect [72 600 200 620] /T (a) /V (field in) >>",
        "<< /Type /Annot /Subtype /Widget /Rect [320 600 400 620] /T (b) /V (field out) >>"};
    std::string const pdf = MakeDocument({{content.c_str(), crop}}, annots);
    // Text across an edge keeps the characters that reach into the box (every glyph is 5
    // wide: "e" and "d" of the run at 290 before the edge at 300, "c" and "d" of the run at
    // -10 after the edge at 0); text above the box's top is left out.
    EXPECT_EQ(Extract(pdf), "in\ned\ncd\nfield in\f");
    std::string const mono = Extract(pdf, Monospace);
    EXPECT_NE(mono.find("ed\n"), std::string::npos) << mono;
    EXPECT_EQ(mono.find("edg"), std::string::npos) << mono;
    // The cut run starts where its first kept character stands, at the box's left edge.
    EXPECT_NE(mono.find("\n cd\n"), std::string::npos) << mono;
    EXPECT_EQ(mono.find("out"), std::string::npos) << mono;
    EXPECT_EQ(mono.find("under"), std::string::npos) << mono;
    // Positions in page space (not turned to the page) meet the same box.
    EXPECT_EQ(Extract(pdf, [](Traverser& t) { t.SetRotateToPageOrientation(false); }), "in\ned\ncd\nfield in\f");

    // Turned by 90 with the box away from the origin: the box the runs must touch is
    // turned and moved with them.
    std::string const turned = Line(150, 300, "kept") + Line(150, 150, "below") + Line(600, 300, "right");
    std::string const pdf2 = MakeDocument({{turned.c_str(), "/CropBox [100 200 500 700] /Rotate 90"}});
    EXPECT_EQ(Extract(pdf2), "kept\f");
    EXPECT_EQ(Extract(pdf2, [](Traverser& t) { t.SetRotateToPageOrientation(false); }), "kept\f");

    // A page without a usable box hides nothing.
    std::string const far = Line(5000, 700, "far");
    EXPECT_EQ(Extract(MakeDocument({{far.c_str(), "/MediaBox [0 0 0 0]"}})), "far\f");
}

TEST(PlainText, ExpandLigaturesSplitsEveryLigature)
{
    // Codes 1 to 7: U+FB00 to U+FB06 through the ToUnicode map, 8 and 9: U+0133 and
    // U+01C6; 128 and 129: the glyph names fi and fl of the fixture's font.
    std::string const cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                             "<00> <FF> endcodespacerange 1 beginbfrange <01> <07> <FB00> endbfrange 2 beginbfchar "
                             "<08> <0133> <09> <01C6> endbfchar endcmap CMapName currentdict /CMap defineresource pop "
                             "end end";
    std::vector<std::string> const extra = {extracttest::SimpleFont("/ToUnicode 5 0 R"),
                                            Stream("", cmap), extracttest::SimpleFont()};
    std::string const content = "BT /F2 10 Tf 72 700 Td <010203040506070809> Tj /F3 10 Tf ( \200\201) Tj ET";
    std::string const pdf = MakeDocument({{content.c_str(), "/Resources << /Font << /F2 4 0 R /F3 6 0 R >> >>"}},
                                         extra);
    EXPECT_EQ(Extract(pdf), "\uFB00\uFB01\uFB02\uFB03\uFB04\uFB05\uFB06\u0133\u01C6 \uFB01\uFB02\f");
    EXPECT_EQ(Extract(pdf, [](Traverser& t) { t.SetExpandLigatures(true); }),
              "fffiflffiffl\u017Ftstijd\u017E fifl\f");
}

TEST(PlainText, NoControlCharacters)
{
    // Code 128 names a glyph nobody knows (and StandardEncoding, the base, has none
    // there): left out, with no gap where it stood; code 129 a TeX glyph, read through its
    // name also without the guessed map; the ToUnicode map gives a form feed for code 67,
    // whose name C stands in. A field value (UTF-16) with CR LF, CR, a tab, a form feed
    // and a C1 control keeps its line breaks and the tab only.
    std::string const cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                             "<00> <FF> endcodespacerange 1 beginbfchar <43> <000C> endbfchar endcmap CMapName "
                             "currentdict /CMap defineresource pop end end";
    std::string widths;
    for (int i = 32; i <= 255; ++i)
        widths += " 500";
    std::string const font = "<< /Type /Font /Subtype /Type1 /BaseFont /TestMath /FirstChar 32 /LastChar 255 "
                             "/Widths [" + widths + "] /Encoding << /Differences [128 /nosuchglyph /angbracketleft] >> "
                             "/ToUnicode 6 0 R >>";
    std::vector<std::string> const extra = {
        "<< /Type /Annot /Subtype /Widget /Rect [72 600 200 620] /T (f) /V <FEFF006F006E0065000D000A00740077006F000D"
        "007400680072006500650009000C0085> >>",
        font, Stream("", cmap)};
    std::string const content = "BT /F2 10 Tf 72 700 Td (x\200y\201zC) Tj ET";
    std::string const pdf = MakeDocument(
        {{content.c_str(), "/Annots [4 0 R] /Resources << /Font << /F2 5 0 R >> >>"}}, extra);
    EXPECT_EQ(Extract(pdf), "xy\u27E8zC\none\ntwo\nthree\t\f");
    EXPECT_EQ(Extract(pdf, [](Traverser& t) { t.SetGuessUnicode(false); }), "xy\u27E8zC\none\ntwo\nthree\t\f");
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
        // Turned by 90: the first line position is the crop box's right edge (612). The
        // text runs up the unturned page, so it reads from left to right on the turned one.
        {"turned page", "BT /F1 10 Tf 0 1 -1 0 500 100 Tm (R) Tj ET", {}, "/Rotate 90",
         "\n" + std::string(14, ' ') + "R\f"},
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

// The non-empty lines of a page's text, without their indentation and trailing spaces.
std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = text.find_first_of("\n\f", i);
        if (j == std::string::npos)
            j = text.size();
        std::string line = text.substr(i, j - i);
        size_t const a = line.find_first_not_of(' ');
        if (a != std::string::npos)
            lines.push_back(line.substr(a, line.find_last_not_of(' ') - a + 1));
        i = j + 1;
    }
    return lines;
}

TEST(PlainText, MonospaceFollowsTurnedContent)
{
    // Rows of a table turned in the content (the page has no /Rotate), under an upright
    // header: the rows are laid out along their own direction, one line each, in order.
    struct CTurn {
        char const* szMatrix;
        char const* szName;
    };
    for (CTurn const& turn : {CTurn{"0 1 -1 0 300 100", "90"}, CTurn{"-1 0 0 -1 500 300", "180"},
                              CTurn{"0 -1 1 0 300 700", "270"}, CTurn{"1 0 0 1 72 600", "0"}}) {
        std::string content = Line(72, 770, "header") + "q " + std::string(turn.szMatrix) + " cm ";
        char const* const rows[] = {"first row", "second row", "third row", "fourth row"};
        for (int i = 0; i < 4; ++i)
            content += Line(0, -14 * i, rows[i]) + Line(120, -14 * i, "cell " + std::to_string(i));
        content += "Q";
        std::string const pdf = MakeDocument({{content.c_str()}});
        std::vector<std::string> lines = Lines(Extract(pdf, Monospace));
        ASSERT_EQ(lines.size(), 5u) << turn.szName;
        lines.erase(std::remove(lines.begin(), lines.end(), "header"), lines.end());
        ASSERT_EQ(lines.size(), 4u) << turn.szName;
        for (int i = 0; i < 4; ++i) {
            std::string const& line = lines[static_cast<size_t>(i)];
            EXPECT_EQ(line.substr(0, std::string(rows[i]).size()), rows[i]) << turn.szName;
            EXPECT_EQ(line.substr(line.size() - 6), "cell " + std::to_string(i)) << turn.szName;
        }
    }
}

TEST(PlainText, RightToLeftLinesInReadingOrder)
{
    // A font whose codes a to d are the Hebrew letters alef to dalet, e the Arabic
    // ligature lam-alef (one glyph, two letters), f meem and g seen: the content shows
    // the glyphs from left to right as they stand on the page.
    std::string const cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                             "<00> <FF> endcodespacerange 3 beginbfrange <61> <64> <05D0> <30> <39> <0030> "
                             "<41> <5A> <0041> endbfrange 4 beginbfchar <20> <0020> <65> <06440627> <66> <0645> "
                             "<67> <0633> endbfchar endcmap CMapName "
                             "currentdict /CMap defineresource pop end end";
    std::vector<std::string> const extra = {extracttest::SimpleFont("/ToUnicode 5 0 R"), Stream("", cmap)};
    std::string const content = "BT /F2 10 Tf 400 700 Td (dc ba) Tj ET BT /F2 10 Tf 400 680 Td (12 dc) Tj ET "
                                "BT /F2 10 Tf 400 660 Td (dcba PDF) Tj ET BT /F2 10 Tf 380 640 Td (dc) Tj ET "
                                "BT /F2 10 Tf 420 640 Td (ba) Tj ET BT /F2 10 Tf 400 620 Td (feg) Tj ET";
    std::string const pdf = MakeDocument({{content.c_str(), "/Resources << /Font << /F2 4 0 R >> >>"}}, extra);
    // The two runs of the fourth line are joined before the line is turned; the
    // ligature's letters keep their order in "salaam".
    EXPECT_EQ(Extract(pdf), "\u05D0\u05D1 \u05D2\u05D3\n\u05D2\u05D3 12\nPDF \u05D0\u05D1\u05D2\u05D3\n"
                            "\u05D0\u05D1 \u05D2\u05D3\n\u0633\u0644\u0627\u0645\f");
    std::vector<std::string> const lines = Lines(Extract(pdf, Monospace));
    std::vector<std::string> const expected = {"\u05D0\u05D1 \u05D2\u05D3", "\u05D2\u05D3 12", "PDF \u05D0\u05D1\u05D2\u05D3",
                                               "\u05D0\u05D1    \u05D2\u05D3", "\u0633\u0644\u0627\u0645"};
    EXPECT_EQ(lines, expected);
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

TEST(PlainText, SizedTeXMathGlyphsGiveTheirSymbols)
{
    using namespace texmathtest;
    struct SCase {
        char const* szName;
        EKind kind;
    } const cases[] = {
        // Not embedded: the names alone say the symbols (not the codes' letters "ZRX").
        {"CMEX10 by name", eNamedNotEmbedded},
        // Embedded with TeX's codes named: the names, not the program's own codes ("Ú").
        {"Latin Modern with names", eNamedEmbedded},
        // Embedded with its own encoding: its codes reach the same names.
        {"Latin Modern's own codes", eOwnCodesEmbedded},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CTeXMathDocument const document = TeXMathDocument(c.kind);
        if (document.pdf.empty())
            GTEST_SKIP() << "needs " << c_szLmex10 << " (lmodern)";
        EXPECT_EQ(Extract(document.pdf), document.expected + "\f");
        EXPECT_EQ(Extract(document.pdf, [](Traverser& t) { t.SetGuessUnicode(false); }), document.expected + "\f");
    }
}

// LaTeX's picture fonts (here without programs) give the shapes their glyphs draw where
// no list knows the name; the same names name nothing in another font. A dingbat's name,
// "a2", is a dingbat in a font of the dingbats only: in the picture fonts it is their
// glyph 2, elsewhere it numbers the glyph at control code 131.
TEST(PlainText, PictureFontGlyphsGiveTheirShapes)
{
    struct SCase {
        char const* szFont;
        std::string expected;
    } const cases[] = {
        {"ABCDEF+LCIRCLE10", "\u25CF\u25DF\u25CF\u25DDx\f"},
        {"LINE10", "\u2572\u2571\u2572\u2571x\f"},
        {"TestSymbols", "x\f"},
    };
    std::string widths;
    for (int i = 0; i < 256; ++i)
        widths += " 500";
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szFont);
        std::string const font = std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + c.szFont +
                                 " /FirstChar 0 /LastChar 255 /Widths [" + widths +
                                 "] /Encoding << /Differences [128 /a114 /a0 /a113 /a2] >> >>";
        std::string const content = "BT /F2 10 Tf 72 700 Td (\\200\\201\\202\\203x) Tj ET";
        std::string const pdf =
            MakeDocument({{content.c_str(), "/Resources << /Font << /F2 5 0 R >> >>"}}, {"<< >>", font});
        EXPECT_EQ(Extract(pdf), c.expected);
        EXPECT_EQ(Extract(pdf, [](Traverser& t) { t.SetGuessUnicode(false); }), c.expected);
    }
}
