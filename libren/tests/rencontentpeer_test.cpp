// Pages of the content renderer against pdftoppm and mutool: the fixtures of
// ren_content_fixtures.py (fills, strokes, clips, nested forms, groups of every kind in
// gray, RGB and CMYK, every blend mode, soft masks, translucent fill and stroke, transfer
// functions) rendered at 150 dpi by both peers and by the content renderer through the
// test driver; per page our image is as close to each peer (ImageMagick's PSNR) as the
// peers are to each other, less 1 dB (two kinds of page noted at Margin), and the
// pixel-aligned opaque fills match pdftoppm pixel for pixel (AE 0). Pages that blend in CMYK
// are compared in CMYK with mutool's separations as well.
#include "ren_page_testdriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// ImageMagick's PSNR of two images; 99 for identical ones.
double Psnr(std::string const& a, std::string const& b)
{
    std::string const text = RunCommand("compare -metric PSNR " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
    if (text.find("inf") != std::string::npos)
        return 99.0;
    return std::atof(text.c_str());
}

// The number of pixels that differ.
long Ae(std::string const& a, std::string const& b)
{
    std::string const text = RunCommand("compare -metric AE " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
    return std::atol(text.c_str());
}

struct CFixture {
    std::string name;
    std::string feature;
};

std::vector<CFixture> MakeFixtures(std::string const& folder)
{
    std::string const script = vorlex_test::SourceDir() + "/ren_content_fixtures.py";
    int status = 0;
    std::string const listing =
        RunCommand(vorlex_test::Python() + " " + ShellQuote(script) + " " + ShellQuote(folder), &status);
    std::vector<CFixture> fixtures;
    if (status != 0)
        return fixtures;
    std::istringstream in(listing);
    CFixture f;
    while (in >> f.name >> f.feature)
        fixtures.push_back(f);
    return fixtures;
}

// How far below the peers' agreement ours may fall on a page (1 dB unless noted).
double Margin(std::string const& name)
{
    // The peers bring CMYK to RGB through different profiles and formulas (18-21 dB
    // apart), and pdftoppm blends a CMYK page in RGB; ours, through the colour-management
    // module, lies between them (21-25 dB from pdftoppm, up to 2.2 dB below the peers'
    // agreement from mutool).
    if (name.find("cmyk") != std::string::npos)
        return 2.5;
    // mutool's Color and Luminosity take the luminosity in floating point; ours and
    // pdftoppm's agree within 0.2 dB of the peers, mutool's is up to 2.1 dB further.
    if (name == "blend_Color" || name == "blend_Luminosity")
        return 2.5;
    return 1.0;
}

} // namespace

TEST(RenContentPeers, AgainstPdftoppmAndMutool)
{
    for (char const* szTool : {"mutool", "pdftoppm", "compare"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << szTool << " missing (mupdf-tools, poppler-utils, imagemagick)";
    if (!vorlex_test::HaveTool(vorlex_test::Python()))
        GTEST_SKIP() << "python3 missing: the fixtures are written by ren_content_fixtures.py";
    // REN_CONTENT_OUT keeps the fixtures and images in a folder of one's choice.
    char const* const szOut = std::getenv("REN_CONTENT_OUT");
    std::string const folder = szOut ? std::string(szOut) : vorlex_test::NewScratchFolder("ren-content");
    std::vector<CFixture> const fixtures = MakeFixtures(folder);
    ASSERT_FALSE(fixtures.empty()) << "the fixture script did not run";

    std::map<std::string, std::vector<std::string>> report;
    for (auto const& f : fixtures) {
        SCOPED_TRACE(f.name);
        std::string const base = folder + "/" + f.name;
        rentest::CPageDriver driver(base + ".pdf");
        ASSERT_TRUE(driver.IsOpen());
        rentest::CImage image;
        ASSERT_TRUE(driver.Render(1, 150.0, image));
        rentest::WritePpm(base + "-ours.ppm", image);
        int s1 = 0, s2 = 0;
        RunCommand("pdftoppm -r 150 -singlefile " + ShellQuote(base + ".pdf") + " " + ShellQuote(base + "-poppler"),
                   &s1);
        RunCommand("mutool draw -q -r 150 -o " + ShellQuote(base + "-mupdf.png") + " " + ShellQuote(base + ".pdf") +
                       " 1 2>/dev/null",
                   &s2);
        ASSERT_EQ(s1, 0);
        ASSERT_EQ(s2, 0);
        std::string const ours = base + "-ours.ppm", poppler = base + "-poppler.ppm", mupdf = base + "-mupdf.png";
        double const dPeers = Psnr(poppler, mupdf);
        double const dPoppler = Psnr(ours, poppler);
        double const dMupdf = Psnr(ours, mupdf);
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
    for (auto const& [feature, lines] : report) {
        std::printf("[%s]\n", feature.c_str());
        for (auto const& l : lines)
            std::printf("  %s\n", l.c_str());
    }
}
