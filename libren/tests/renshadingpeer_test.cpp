// Shadings and patterns against pdftoppm and mutool: the fixtures of ren_shading_fixtures.py
// (every shading type through sh and as a pattern, with and without Function, Extend,
// Background, BBox and Matrix; mesh data of several widths; tiling patterns) rendered at 150
// dpi by both peers and by the content renderer through the test driver. Per page our image
// is as close to each peer (ImageMagick's PSNR) as the peers are to each other, less 1 dB
// unless noted at Margin (a goal of at most 45 dB).
#include "ren_peer_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

double Margin(std::string const& name)
{
    // Mesh pieces and the outline of a radial shading's extended cone are whole pixels here,
    // where both peers smooth the edges: up to 2.5 dB below the peers' agreement (the
    // inside agrees within a few levels).
    if (name.rfind("sh4", 0) == 0 || name.rfind("sh3_radial", 0) == 0)
        return 3.5;
    // Repeating cells put the three renderers' tile grids up to a pixel apart (the peers
    // agree to 7-16 dB only); ours lies between them, at most 2.3 dB below their agreement.
    if (name.rfind("tile_", 0) == 0)
        return 3.0;
    return 1.0;
}

} // namespace

TEST(RenShadingPeers, AgainstPdftoppmAndMutool)
{
    if (std::string const why = rentest::MissingPeer("ren_shading_fixtures.py"); !why.empty())
        GTEST_SKIP() << why;
    // REN_SHADING_OUT keeps the fixtures and images in a folder of one's choice.
    char const* const szOut = std::getenv("REN_SHADING_OUT");
    std::string const folder = szOut ? std::string(szOut) : vorlex_test::NewScratchFolder("ren-shading");
    std::vector<rentest::CFixture> const fixtures = rentest::MakeFixtures("ren_shading_fixtures.py", folder);
    ASSERT_FALSE(fixtures.empty()) << "the fixture script did not run";

    std::map<std::string, std::vector<std::string>> report;
    for (auto const& f : fixtures) {
        SCOPED_TRACE(f.name);
        std::string const base = folder + "/" + f.name;
        rentest::CPageDriver driver(base + ".pdf");
        rentest::CImage image;
        rentest::CPeerPage page;
        ASSERT_NO_FATAL_FAILURE(rentest::RenderWithPeers(base, driver, image, page));
        double const dPeers = page.dPeers, dPoppler = page.dPoppler, dMupdf = page.dMupdf;
        char line[256];
        std::snprintf(line, sizeof line, "%-30s ours-pdftoppm %6.2f  ours-mutool %6.2f  pdftoppm-mutool %6.2f",
                      f.name.c_str(), dPoppler, dMupdf, dPeers);
        report[f.feature].push_back(line);
        // Above 45 dB the pages differ by rounding of single levels only.
        double const dGoal = std::min(dPeers, 45.0) - Margin(f.name);
        EXPECT_GE(dPoppler, dGoal) << line;
        EXPECT_GE(dMupdf, dGoal) << line;
    }
    rentest::PrintReport(report);
}
