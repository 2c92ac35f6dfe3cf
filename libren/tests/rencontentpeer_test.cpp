// Pages of the content renderer against pdftoppm and mutool: the fixtures of
// ren_content_fixtures.py (fills, strokes, clips, nested forms, groups of every kind in
// gray, RGB and CMYK, every blend mode, soft masks, translucent fill and stroke, transfer
// functions) rendered at 150 dpi by both peers and by the content renderer through the
// test driver; per page our image is as close to each peer (ImageMagick's PSNR) as the
// peers are to each other, less 1 dB (two kinds of page noted at Margin), and the
// pixel-aligned opaque fills match pdftoppm pixel for pixel (AE 0). Pages that blend in CMYK
// are compared in CMYK with mutool's separations as well.
#include "ren_page_testfile.h"
#include "ren_peer_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using rentest::Psnr;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The number of pixels that differ.
long Ae(std::string const& a, std::string const& b)
{
    std::string const text = RunCommand("compare -metric AE " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
    return std::atol(text.c_str());
}

// The ink of an image: the gray darkness summed over its pixels.
double Ink(std::string const& path)
{
    return std::atof(
        RunCommand("convert " + ShellQuote(path) + " -colorspace gray -format '%[fx:(1-mean)*w*h]' info: 2>/dev/null")
            .c_str());
}

// A 96 x 60 pt page of the content, rendered by ours and the peers at 150 dpi (whole pixels).
void RenderSmallPage(std::string const& base, std::string const& content, std::string const& resources,
                     rentest::CPeerPage& page)
{
    vorlex_test::WriteFile(base + ".pdf", rentest::PagePdf(content, resources, {}, 96, 60));
    rentest::CPageDriver driver(base + ".pdf");
    rentest::CImage image;
    ASSERT_NO_FATAL_FAILURE(rentest::RenderWithPeers(base, driver, image, page));
}

// How far below the peers' agreement ours may fall on a page (1 dB unless noted).
double Margin(std::string const& name)
{
    // The peers bring CMYK to RGB through different profiles and formulas (18-21 dB
    // apart; mutool here without a profile, 1 - c - k), and pdftoppm blends a CMYK page in
    // RGB; ours, through the colour-management module's profile, lies nearer pdftoppm
    // (21-25 dB, above the peers' agreement), up to 3.3 dB below it from mutool.
    if (name.find("cmyk") != std::string::npos)
        return 3.5;
    // mutool's Color and Luminosity take the luminosity in floating point; ours and
    // pdftoppm's agree within 0.2 dB of the peers, mutool's is up to 2.1 dB further.
    if (name == "blend_Color" || name == "blend_Luminosity")
        return 2.5;
    return 1.0;
}

} // namespace

TEST(RenContentPeers, AgainstPdftoppmAndMutool)
{
    if (std::string const why = rentest::MissingPeer("ren_content_fixtures.py"); !why.empty())
        GTEST_SKIP() << why;
    // REN_CONTENT_OUT keeps the fixtures and images in a folder of one's choice.
    char const* const szOut = std::getenv("REN_CONTENT_OUT");
    std::string const folder = szOut ? std::string(szOut) : vorlex_test::NewScratchFolder("ren-content");
    std::vector<rentest::CFixture> const fixtures = rentest::MakeFixtures("ren_content_fixtures.py", folder);
    ASSERT_FALSE(fixtures.empty()) << "the fixture script did not run";

    std::map<std::string, std::vector<std::string>> report;
    for (auto const& f : fixtures) {
        SCOPED_TRACE(f.name);
        std::string const base = folder + "/" + f.name;
        rentest::CPageDriver driver(base + ".pdf");
        rentest::CImage image;
        rentest::CPeerPage page;
        ASSERT_NO_FATAL_FAILURE(rentest::RenderWithPeers(base, driver, image, page));
        std::string const &ours = page.ours, &poppler = page.poppler, &mupdf = page.mupdf;
        double const dPeers = page.dPeers, dPoppler = page.dPoppler, dMupdf = page.dMupdf;
        char line[256];
        std::snprintf(line, sizeof line, "%-34s ours-pdftoppm %6.2f  ours-mutool %6.2f  pdftoppm-mutool %6.2f",
                      f.name.c_str(), dPoppler, dMupdf, dPeers);
        report[f.feature].push_back(line);
        double const dGoal = std::min(dPeers, 99.0) - Margin(f.name);
        EXPECT_GE(dPoppler, dGoal) << line;
        EXPECT_GE(dMupdf, dGoal) << line;
        if (f.name.rfind("page_cmyk", 0) == 0) {
            // A page that blends in CMYK, compared in CMYK with mutool's separations (pdftoppm
            // has no CMYK output): the blending without the peers' conversions to RGB.
            ASSERT_TRUE(rentest::WriteCmykPam(base + "-ours.pam", driver.GetSurface(), image.nWidth, image.nHeight));
            RunCommand("mutool draw -q -r 150 -c cmyk -o " + ShellQuote(base + "-mupdf.pam") + " " +
                       ShellQuote(base + ".pdf") + " 1 2>/dev/null");
            double const dInk = Psnr(base + "-ours.pam", base + "-mupdf.pam");
            std::snprintf(line, sizeof line, "%-34s ours-mutool in CMYK %6.2f", f.name.c_str(), dInk);
            report[f.feature].push_back(line);
            // Edges aside, the pixels agree within about 4 levels (the groups' 8-bit
            // compositing against mupdf's): 39-51 dB.
            EXPECT_GE(dInk, 38.0) << line;
        }
        if (f.name == "fill_aligned") {
            EXPECT_EQ(Ae(ours, poppler), 0) << "pixel-aligned opaque fills against pdftoppm";
            // mutool's single-precision device matrix leaves a sliver of coverage above the
            // top edge of some rectangles: ours differs from it in no pixel more than
            // pdftoppm does.
            EXPECT_LE(Ae(ours, mupdf), Ae(poppler, mupdf)) << "pixel-aligned opaque fills against mutool";
        }
    }
    rentest::PrintReport(report);
}

// Strokes whose outline covers pixels more than once, against both peers: a chain of
// squares traced once, the same traced twice in one path (as fractal drawings do), and a
// zigzag of short segments drawn forth and back; 0.8-point lines at fractional positions on
// a page of whole pixels at 150 dpi (96 x 60 points).
// Before, the scan converter summed the layers: the twice-traced chain had 1.5 times the
// ink of the other and of both peers. Now its ink is that of the chain traced once and
// within the peers' range, and the pages are as close to each peer as the peers are to each
// other, less 1 dB.
TEST(RenContentPeers, StrokesCoveringThemselvesInkOnce)
{
    if (std::string const why = rentest::MissingPeer("ren_content_fixtures.py"); !why.empty())
        GTEST_SKIP() << why;
    char const* const szOut = std::getenv("REN_CONTENT_OUT");
    std::string const folder = szOut ? std::string(szOut) : vorlex_test::NewScratchFolder("ren-overlap");
    auto chain = [](int nTimes) {
        std::ostringstream ops;
        ops << "0.797 w 0 0.5 0 RG ";
        double const s = 4.25;
        for (int t = 0; t < nTimes; ++t)
            for (int i = 0; i < 12; ++i) {
                double const x = 20.3 + i * s, y = 30.45 + (i % 3) * s;
                if (i == 0)
                    ops << x << " " << y << " m ";
                ops << x + s << " " << y << " l " << x + s << " " << y + s << " l " << x << " " << y + s << " l " << x
                    << " " << y << " l ";
            }
        ops << "S";
        return ops.str();
    };
    std::string zigzag = "1 J 0.8 w 0 0 0.5 RG 10.35 12.6 m";
    for (int i = 1; i <= 40; ++i)
        zigzag += " " + std::to_string(10.35 + 2.05 * i) + " " + std::to_string(12.6 + (i % 2) * 1.3) + " l";
    for (int i = 39; i >= 0; --i)
        zigzag += " " + std::to_string(10.35 + 2.05 * i) + " " + std::to_string(12.6 + (i % 2) * 1.3) + " l";
    zigzag += " S";
    struct CPage {
        char const* szName;
        std::string content;
    };
    std::vector<CPage> const pages = {{"chain_once", chain(1)}, {"chain_twice", chain(2)}, {"zigzag_back", zigzag}};
    std::vector<double> ours;
    for (auto const& pg : pages) {
        SCOPED_TRACE(pg.szName);
        std::string const base = folder + "/" + pg.szName;
        rentest::CPeerPage page;
        ASSERT_NO_FATAL_FAILURE(RenderSmallPage(base, pg.content, "<< >>", page));
        double const dOurs = Ink(page.ours), dPoppler = Ink(page.poppler), dMupdf = Ink(page.mupdf);
        std::printf("%-12s ink ours %7.1f pdftoppm %7.1f mutool %7.1f; ours-pdftoppm %6.2f ours-mutool %6.2f "
                    "pdftoppm-mutool %6.2f\n",
                    pg.szName, dOurs, dPoppler, dMupdf, page.dPoppler, page.dMupdf, page.dPeers);
        EXPECT_GE(dOurs, 0.9 * std::min(dPoppler, dMupdf));
        EXPECT_LE(dOurs, 1.1 * std::max(dPoppler, dMupdf));
        double const dGoal = std::min(page.dPeers, 99.0) - 1.0;
        EXPECT_GE(page.dPoppler, dGoal);
        EXPECT_GE(page.dMupdf, dGoal);
        ours.push_back(dOurs);
    }
    ASSERT_EQ(ours.size(), 3u);
    EXPECT_NEAR(ours[1], ours[0], 0.02 * ours[0]);
}

// Fills whose own subpaths cover a pixel more than once, against both peers, on a page of
// whole pixels at 150 dpi (96 x 60 points): a rectangle drawn twice at a fractional offset,
// two same-direction rectangles sharing their right edge, a glyph-like shape of two circles
// touching inside along their left side, even-odd with a hole on the outer edge and the
// doubled rectangle even-odd (nothing), and stroked text (render modes 1 and 2).
// The exact areas summed the layers: the pixels along a doubled edge had twice their ink,
// and even-odd left a ghost outline where the layers cancel (24.7 dB from pdftoppm where
// the peers agree at 36.9). Now each page is as close to the closer peer as the peers are
// to each other, less 1 dB, a doubled shape is drawn as the shape drawn once (within the 16
// sample lines' rounding), and the ink lies within the peers' range. Text is placed on
// whole pixels, unlike the peers; its pages are judged by their ink only.
TEST(RenContentPeers, FillsCoveringThemselvesInkOnce)
{
    if (std::string const why = rentest::MissingPeer("ren_content_fixtures.py"); !why.empty())
        GTEST_SKIP() << why;
    char const* const szOut = std::getenv("REN_CONTENT_OUT");
    std::string const folder = szOut ? std::string(szOut) : vorlex_test::NewScratchFolder("ren-fill-overlap");
    // A circle of four Bezier arcs.
    auto circle = [](double cx, double cy, double r) {
        double const k = 0.5523 * r;
        std::ostringstream ops;
        ops << cx + r << " " << cy << " m " << cx + r << " " << cy + k << " " << cx + k << " " << cy + r << " " << cx
            << " " << cy + r << " c " << cx - k << " " << cy + r << " " << cx - r << " " << cy + k << " " << cx - r
            << " " << cy << " c " << cx - r << " " << cy - k << " " << cx - k << " " << cy - r << " " << cx << " "
            << cy - r << " c " << cx + k << " " << cy - r << " " << cx + r << " " << cy - k << " " << cx + r << " "
            << cy << " c h ";
        return ops.str();
    };
    std::string const font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    std::string const cm = "1 0 0 1 5.37 4.41 cm ", rect = "0 0 60.2 40.3 re ";
    struct CCase {
        char const* szName;
        std::string content;
        std::string resources;
        std::string once;  // the same drawn without overlap, when there is such a drawing
        bool bPsnr = true;   // judged by the distance to the peers
        double dInk = 0.01; // how far the ink may lie outside the peers' range
    };
    std::vector<CCase> const cases = {
        {"rect_twice", "0 0.3 0.6 rg " + cm + rect + rect + "f", "<< >>", "0 0.3 0.6 rg " + cm + rect + "f"},
        {"rects_sharing_edge", "0.6 0 0 rg 10.3 8.45 50.2 40.1 re 30.3 20.45 30.2 35.1 re f", "<< >>", ""},
        {"glyph_contours", "0 0 0 rg " + circle(40.3, 30.2, 20.1) + circle(43.5, 30.2, 23.3) + "f", "<< >>",
         "0 0 0 rg " + circle(43.5, 30.2, 23.3) + "f"},
        {"evenodd_hole_on_edge", "0 0.4 0 rg 10.3 8.45 60.2 40.1 re 10.3 18.45 20.2 15.1 re f*", "<< >>", ""},
        {"evenodd_twice", "0 0 0.5 rg 0 0 96 60 re f 1 g " + cm + rect + rect + "f*", "<< >>", "0 0 0.5 rg 0 0 96 60 re f"},
        {"text_stroked", "BT /F1 40 Tf 1 Tr 1.9 w 0 0 0.5 RG 5.3 14.4 Td (Sg&) Tj ET", font, "", false, 0.03},
        {"text_fill_stroked", "BT /F1 40 Tf 2 Tr 1.3 w 0.7 g 0 0.4 0 RG 5.3 14.4 Td (@e8) Tj ET", font, "", false, 0.03},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const base = folder + "/" + c.szName;
        rentest::CPeerPage page;
        ASSERT_NO_FATAL_FAILURE(RenderSmallPage(base, c.content, c.resources, page));
        double const dOurs = Ink(page.ours), dPoppler = Ink(page.poppler), dMupdf = Ink(page.mupdf);
        std::printf("%-20s ink ours %8.1f pdftoppm %8.1f mutool %8.1f; ours-pdftoppm %6.2f ours-mutool %6.2f "
                    "pdftoppm-mutool %6.2f\n",
                    c.szName, dOurs, dPoppler, dMupdf, page.dPoppler, page.dMupdf, page.dPeers);
        // The peers' range, widened by 1% (3% for text, whose glyphs the peers place and
        // rasterize differently) and by 0.1% of the page's 25000 pixels for the edges.
        double const dSlack = c.dInk * std::max(dPoppler, dMupdf) + 25.0;
        EXPECT_GE(dOurs, std::min(dPoppler, dMupdf) - dSlack);
        EXPECT_LE(dOurs, std::max(dPoppler, dMupdf) + dSlack);
        if (c.bPsnr) {
            EXPECT_GE(std::max(page.dPoppler, page.dMupdf), std::min(page.dPeers, 99.0) - 1.0);
        }
        if (!c.once.empty()) {
            std::string const single = base + "-once";
            vorlex_test::WriteFile(single + ".pdf", rentest::PagePdf(c.once, c.resources, {}, 96, 60));
            rentest::CPageDriver onceDriver(single + ".pdf");
            rentest::CImage onceImage;
            ASSERT_TRUE(onceDriver.Render(1, 150.0, onceImage));
            rentest::WritePpm(single + "-ours.ppm", onceImage);
            // Horizontal edges are rounded to 1/16 pixel where the layers lie: 8 levels.
            std::string const text = RunCommand("compare -metric MAE " + ShellQuote(page.ours) + " " +
                                                ShellQuote(single + "-ours.ppm") + " null: 2>&1");
            std::string const peak = RunCommand("convert " + ShellQuote(page.ours) + " " +
                                                ShellQuote(single + "-ours.ppm") +
                                                " -compose difference -composite -format '%[fx:255*maxima]' info: "
                                                "2>/dev/null");
            EXPECT_LE(std::atof(peak.c_str()), 8.5) << "largest difference from the shape drawn once; MAE " << text;
        }
    }
}
