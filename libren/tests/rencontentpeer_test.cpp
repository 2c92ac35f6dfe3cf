// Pages of the content renderer against pdftoppm and mutool: the fixtures of
// ren_content_fixtures.py (fills, strokes, clips, nested forms, groups of every kind in
// gray, RGB and CMYK, every blend mode, soft masks, translucent fill and stroke, transfer
// functions) rendered at 150 dpi by both peers and by the content renderer through the
// test driver; per page our image is as close to each peer (ImageMagick's PSNR) as the
// peers are to each other, less 1 dB (two kinds of page noted at Margin), and the
// pixel-aligned opaque fills match pdftoppm pixel for pixel (AE 0). Pages that blend in CMYK
// are compared in CMYK with mutool's separations as well.
#include "ren_peer_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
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
