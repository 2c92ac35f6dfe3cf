// Thin geometry at its real weight: squares of about a point, fills and strokes narrower than
// a pixel, written one kind per page and drawn at 72 to 300 dpi in gray. The ink of a page
// (the sum of 1 - gray over its pixels, in pixels) is at least 0.8 of the exact area the
// shapes cover and at most 1.2 times what mutool draws for them; a fill of zero area paints
// nothing.
#include "ren_colour_testutil.h"
#include "ren_page_testdriver.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using rentest::CImage;
using rentest::CPageDriver;

constexpr double kPageW = 200;
constexpr double kPageH = 160;
constexpr double kPi = 3.14159265358979323846;

struct CThinPage {
    char const* szName;
    std::string content;
    double dExactPt2; // the covered area in square points
};

std::string Num(double v)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.4f", v);
    return sz;
}

// The pages: the positions step by fractions of a point so that the shapes fall on every
// phase of the pixel grid.
std::vector<CThinPage> Pages()
{
    std::vector<CThinPage> pages;
    {
        // 12 × 10 squares of 1.004 pt.
        CThinPage p{"squares", "0 g\n", 0};
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 10; ++j) {
                p.content += Num(10 + i * 14.37) + " " + Num(10 + j * 13.71) + " 1.004 1.004 re f\n";
                p.dExactPt2 += 1.004 * 1.004;
            }
        pages.push_back(p);
    }
    {
        // Rules 0.4 pt high and wide, as fills.
        CThinPage p{"fills-0.4", "0 g\n", 0};
        for (int i = 0; i < 8; ++i) {
            p.content += "10 " + Num(12 + i * 9.13) + " 150 0.4 re f\n";
            p.content += Num(14 + i * 9.37) + " 90 0.4 60 re f\n";
            p.dExactPt2 += 150 * 0.4 + 60 * 0.4;
        }
        pages.push_back(p);
    }
    for (double w : {0.4, 0.1}) {
        // Horizontal, vertical and slanted strokes with butt caps.
        CThinPage p{w == 0.4 ? "strokes-0.4" : "strokes-0.1", "0 G " + Num(w) + " w 0 J\n", 0};
        for (int i = 0; i < 8; ++i) {
            p.content += "10 " + Num(12 + i * 9.13) + " m 160 " + Num(12 + i * 9.13) + " l S\n";
            p.content += Num(14 + i * 9.37) + " 90 m " + Num(14 + i * 9.37) + " 150 l S\n";
            p.content += Num(100 + i * 9.71) + " 90 m " + Num(130 + i * 9.71) + " 150 l S\n";
            p.dExactPt2 += w * (150 + 60 + std::hypot(30.0, 60.0));
        }
        pages.push_back(p);
    }
    return pages;
}

std::string MakePdf(std::vector<std::string> const& contents)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (auto const& content : contents) {
        int const n = static_cast<int>(objects.size()) + 1;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(kPageW) + " " + Num(kPageH) +
                          "] /Contents " + std::to_string(n + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
        kids += std::to_string(n) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    return rentest::MakePdf(objects, "%PDF-1.4\n");
}

double Ink(CImage const& image)
{
    double d = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3)
        d += (255.0 - image.rgb[i]) / 255.0;
    return d;
}

// The ink of a binary PGM (P5, 8 bits) as mutool writes it; -1 when it cannot be read.
double PgmInk(std::string const& path)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    int w = 0, h = 0, maxval = 0, consumed = 0;
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &w, &h, &maxval, &consumed) != 3 || maxval != 255)
        return -1;
    size_t const start = size_t(consumed) + 1;
    if (bytes.size() < start + size_t(w) * size_t(h))
        return -1;
    double d = 0;
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        d += (255.0 - static_cast<unsigned char>(bytes[start + i])) / 255.0;
    return d;
}

TEST(RenThinGeometry, InkFollowsTheCoveredArea)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool missing (mupdf-tools)";
    std::string const folder = vorlex_test::NewScratchFolder("renthin");
    std::vector<CThinPage> const pages = Pages();
    std::vector<std::string> contents;
    for (auto const& p : pages)
        contents.push_back(p.content);
    std::string const pdf = folder + "/thin.pdf";
    vorlex_test::WriteFile(pdf, MakePdf(contents));

    CPageDriver driver(pdf);
    ASSERT_TRUE(driver.IsOpen());
    for (double dpi : {72.0, 100.0, 150.0, 300.0}) {
        int status = 0;
        std::string const pattern = folder + "/mupdf-" + std::to_string(int(dpi)) + "-%d.pgm";
        vorlex_test::RunCommand("mutool draw -q -c gray -r " + std::to_string(int(dpi)) + " -o " +
                                    vorlex_test::ShellQuote(pattern) + " " + vorlex_test::ShellQuote(pdf) +
                                    " 2>/dev/null",
                                &status);
        ASSERT_EQ(status, 0);
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(std::string(pages[i].szName) + " at " + std::to_string(int(dpi)) + " dpi");
            CImage image;
            ASSERT_TRUE(driver.Render(int(i) + 1, dpi, image, CPageDriver::eSpaceGray));
            double const dOurs = Ink(image);
            double const dExact = pages[i].dExactPt2 * (dpi / 72.0) * (dpi / 72.0);
            double const dMupdf =
                PgmInk(folder + "/mupdf-" + std::to_string(int(dpi)) + "-" + std::to_string(i + 1) + ".pgm");
            ASSERT_GT(dMupdf, 0);
            std::printf("%-12s %3d dpi: ours %8.1f exact %8.1f mutool %8.1f\n", pages[i].szName, int(dpi), dOurs,
                        dExact, dMupdf);
            EXPECT_GE(dOurs, 0.8 * dExact);
            EXPECT_LE(dOurs, 1.2 * dMupdf);
        }
    }
}

// Fills without area: zero-height and zero-width rectangles, a closed line, a degenerate
// curve; none of them leaves a trace at any resolution. Their strokes still draw.
TEST(RenThinGeometry, ZeroAreaFillsPaintNothing)
{
    std::string const folder = vorlex_test::NewScratchFolder("renthin");
    std::string const pdf = folder + "/zero.pdf";
    vorlex_test::WriteFile(pdf, MakePdf({
                                    "0 g 10 20 150 0 re f 20 10 0 120 re f 10.3 40.6 0 0 re f",
                                    "0 g 10 10 m 150 130 l h f 30 30 m 90 30 l 140 30 l f*",
                                    "0 g 20 20 m 60 20 100 20 140 20 c f 0 G 10 50 150 0 re S",
                                }));
    CPageDriver driver(pdf);
    ASSERT_TRUE(driver.IsOpen());
    for (double dpi : {72.0, 100.0, 300.0}) {
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE("page " + std::to_string(n) + " at " + std::to_string(int(dpi)) + " dpi");
            CImage image;
            ASSERT_TRUE(driver.Render(n, dpi, image, CPageDriver::eSpaceGray));
            double const dInk = Ink(image);
            if (n < 3) {
                EXPECT_EQ(dInk, 0.0);
            } else {
                // Only the stroked rule: 150 pt long, one point wide.
                double const dRule = 150 * dpi / 72.0 * dpi / 72.0;
                EXPECT_GT(dInk, 0.9 * dRule);
                EXPECT_LT(dInk, 1.1 * dRule + 2 * dpi / 72.0);
            }
        }
    }
}

// The ink of a stroke follows its width from the thinnest up: lines of 0.01 to 0.4 pt at 72
// to 300 dpi, horizontal, vertical and slanted at every phase of the pixel grid, put down
// more ink the wider they are, within 0.8 to 1.2 times the area they cover once they are a
// tenth of a device pixel wide; a zero width is a hairline of one device pixel.
TEST(RenThinGeometry, StrokeInkGrowsWithWidth)
{
    std::string const folder = vorlex_test::NewScratchFolder("renthin");
    std::vector<double> const widths = {0.01, 0.02, 0.03, 0.05, 0.07, 0.072, 0.1, 0.15, 0.2, 0.3, 0.4};
    double const dLength = 8 * (150 + 60 + std::hypot(30.0, 60.0));
    std::vector<std::string> contents;
    for (double w : widths) {
        std::string content = "0 G " + Num(w) + " w 0 J\n";
        for (int i = 0; i < 8; ++i) {
            content += "10 " + Num(12 + i * 9.13) + " m 160 " + Num(12 + i * 9.13) + " l S\n";
            content += Num(14 + i * 9.37) + " 90 m " + Num(14 + i * 9.37) + " 150 l S\n";
            content += Num(100 + i * 9.71) + " 90 m " + Num(130 + i * 9.71) + " 150 l S\n";
        }
        contents.push_back(content);
    }
    // The same lines as hairlines, one a page apart from each other in length.
    contents.push_back("0 G 0 w 0 J\n10 12 m 160 12 l S 14 30 m 14 150 l S\n");
    std::string const pdf = folder + "/widths.pdf";
    vorlex_test::WriteFile(pdf, MakePdf(contents));

    CPageDriver driver(pdf);
    ASSERT_TRUE(driver.IsOpen());
    for (double dpi : {72.0, 100.0, 150.0, 300.0}) {
        double const s = dpi / 72.0;
        double dPrevious = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            SCOPED_TRACE(Num(widths[i]) + " pt at " + std::to_string(int(dpi)) + " dpi");
            CImage image;
            ASSERT_TRUE(driver.Render(int(i) + 1, dpi, image, CPageDriver::eSpaceGray));
            double const dInk = Ink(image);
            double const dExact = widths[i] * dLength * s * s;
            std::printf("%5.3f pt %3d dpi (%6.4f px): ink %8.2f exact %8.2f ratio %5.3f\n", widths[i], int(dpi),
                        widths[i] * s, dInk, dExact, dInk / dExact);
            EXPECT_GT(dInk, dPrevious);
            dPrevious = dInk;
            if (widths[i] * s >= 0.1) {
                EXPECT_GE(dInk, 0.8 * dExact);
                EXPECT_LE(dInk, 1.2 * dExact);
            }
        }
        SCOPED_TRACE("hairline at " + std::to_string(int(dpi)) + " dpi");
        CImage image;
        ASSERT_TRUE(driver.Render(int(widths.size()) + 1, dpi, image, CPageDriver::eSpaceGray));
        double const dHairline = (150 + 120) * s;
        EXPECT_GE(Ink(image), 0.9 * dHairline);
        EXPECT_LE(Ink(image), 1.1 * dHairline + 2);
    }
}

// Zero-length dashes are dots of the line width: round caps circles and square caps
// squares, as many as the pattern puts on the line; butt caps still draw a dot.
TEST(RenThinGeometry, ZeroLengthDashesAreDotsOfTheLineWidth)
{
    std::string const folder = vorlex_test::NewScratchFolder("renthin");
    // Rows of 20 dots 2 pt wide, 6 pt apart, 117 pt long (no dot on the end), at several
    // phases; the slanted row has 20 too.
    auto const page = [](int iCap) {
        std::string content = "0 G 2 w " + std::to_string(iCap) + " J [0 6] 0 d\n";
        for (int i = 0; i < 4; ++i)
            content += Num(20.3 + i * 0.27) + " " + Num(20.2 + i * 20.31) + " m " + Num(137.3 + i * 0.27) + " " +
                       Num(20.2 + i * 20.31) + " l S\n";
        content += "50.4 80.1 m " + Num(50.4 + 117 * 0.8) + " " + Num(80.1 + 117 * 0.6) + " l S\n";
        return content;
    };
    std::string const pdf = folder + "/dots.pdf";
    vorlex_test::WriteFile(pdf, MakePdf({page(1), page(2), page(0)}));
    CPageDriver driver(pdf);
    ASSERT_TRUE(driver.IsOpen());
    double const nDots = 5 * 20;
    for (double dpi : {72.0, 100.0, 150.0, 300.0}) {
        double const s = dpi / 72.0;
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE("page " + std::to_string(n) + " at " + std::to_string(int(dpi)) + " dpi");
            CImage image;
            ASSERT_TRUE(driver.Render(n, dpi, image, CPageDriver::eSpaceGray));
            double const dInk = Ink(image);
            // A circle of 1 pt radius, a square of 2 pt, a rectangle of the width by a pixel.
            double const dDot = n == 1 ? kPi * s * s : n == 2 ? 4 * s * s : 2 * s;
            std::printf("cap %d %3d dpi: ink %8.2f dots %8.2f ratio %5.3f\n", n == 3 ? 0 : n, int(dpi), dInk,
                        nDots * dDot, dInk / (nDots * dDot));
            EXPECT_GE(dInk, 0.93 * nDots * dDot);
            EXPECT_LE(dInk, 1.07 * nDots * dDot);
        }
    }
}

} // namespace
