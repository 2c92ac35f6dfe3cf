// Image pages against pdftoppm and mutool: the fixtures of ren_image_fixtures.py (1 to 16
// bits in gray, RGB, CMYK, Indexed, Lab, ICCBased, Separation and DeviceN, Decode arrays;
// enlarged, reduced and turned images; soft masks with and without Matte, colour keys,
// stencils and image masks) rendered at 150 dpi by both peers and by the content renderer
// through the test driver; per page our image is as close to each peer (ImageMagick's
// PSNR) as the peers are to each other, less the margin noted per page.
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

struct CFixture {
    std::string name;
    std::string feature;
};

std::vector<CFixture> MakeFixtures(std::string const& folder)
{
    std::string const script = vorlex_test::SourceDir() + "/ren_image_fixtures.py";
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
    // DeviceCMYK, and Separation and DeviceN over a CMYK alternate: the peers bring CMYK
    // to RGB through different formulas (16-21 dB apart; mutool here without a profile);
    // ours, through the colour module's profile, lies between them, up to 2 dB below the
    // peers' agreement from mutool, 6-12 dB closer to pdftoppm than mutool is.
    if (name == "separation_8" || name == "devicen_8" || name == "cmyk_8")
        return 2.5;
    return 1.0;
}

} // namespace

TEST(RenImagePeers, AgainstPdftoppmAndMutool)
{
    for (char const* szTool : {"mutool", "pdftoppm", "compare"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << szTool << " missing (mupdf-tools, poppler-utils, imagemagick)";
    if (!vorlex_test::HaveTool(vorlex_test::Python()))
        GTEST_SKIP() << "python3 missing: the fixtures are written by ren_image_fixtures.py";
    // REN_IMAGE_OUT keeps the fixtures and images in a folder of one's choice.
    char const* const szOut = std::getenv("REN_IMAGE_OUT");
    std::string const folder = szOut ? std::string(szOut) : vorlex_test::NewScratchFolder("ren-image");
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
    }
    for (auto const& [feature, lines] : report) {
        std::printf("[%s]\n", feature.c_str());
        for (auto const& l : lines)
            std::printf("  %s\n", l.c_str());
    }
}
