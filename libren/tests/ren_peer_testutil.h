// What the peer tests of the content renderer share: the fixture listing a script writes,
// the peers' presence, each page rendered by ours, pdftoppm and mutool at 150 dpi with
// ImageMagick's PSNR between the three, and the report by feature.
#pragma once

#include "ren_page_testdriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace rentest {

// ImageMagick's PSNR of two images; 99 for identical ones.
inline double Psnr(std::string const& a, std::string const& b)
{
    std::string const text = vorlex_test::RunCommand("compare -metric PSNR " + vorlex_test::ShellQuote(a) + " " +
                                                     vorlex_test::ShellQuote(b) + " null: 2>&1");
    if (text.find("inf") != std::string::npos)
        return 99.0;
    return std::atof(text.c_str());
}

// A fixture page: its path without ".pdf" below the folder, and its feature in the report.
struct CFixture {
    std::string name;
    std::string feature;
};

// Why the peers cannot run (a tool missing), or empty; the script writes the fixtures.
inline std::string MissingPeer(std::string const& script)
{
    for (char const* szTool : {"mutool", "pdftoppm", "compare"})
        if (!vorlex_test::HaveTool(szTool))
            return std::string(szTool) + " missing (mupdf-tools, poppler-utils, imagemagick)";
    if (!vorlex_test::HaveTool(vorlex_test::Python()))
        return "python3 missing: the fixtures are written by " + script;
    return std::string();
}

// The fixtures the script beside the tests writes into the folder, one "name feature" line
// each; none when the script fails.
inline std::vector<CFixture> MakeFixtures(std::string const& script, std::string const& folder)
{
    std::string const path = vorlex_test::SourceDir() + "/" + script;
    int status = 0;
    std::string const listing = vorlex_test::RunCommand(
        vorlex_test::Python() + " " + vorlex_test::ShellQuote(path) + " " + vorlex_test::ShellQuote(folder), &status);
    std::vector<CFixture> fixtures;
    if (status != 0)
        return fixtures;
    std::istringstream in(listing);
    CFixture f;
    while (in >> f.name >> f.feature)
        fixtures.push_back(f);
    return fixtures;
}

// One page as ours (base-ours.ppm), pdftoppm's (base-poppler.ppm) and mutool's
// (base-mupdf.png), with the PSNR of ours to each peer and of the peers to each other.
struct CPeerPage {
    std::string ours, poppler, mupdf;
    double dPoppler = 0, dMupdf = 0, dPeers = 0;
};

// Renders page 1 of base.pdf at 150 dpi through the driver and by both peers; fatal
// failures when a side does not render.
inline void RenderWithPeers(std::string const& base, CPageDriver& driver, CImage& image, CPeerPage& page)
{
    using vorlex_test::RunCommand;
    using vorlex_test::ShellQuote;
    ASSERT_TRUE(driver.IsOpen());
    ASSERT_TRUE(driver.Render(1, 150.0, image));
    WritePpm(base + "-ours.ppm", image);
    int s1 = 0, s2 = 0;
    RunCommand("pdftoppm -r 150 -singlefile " + ShellQuote(base + ".pdf") + " " + ShellQuote(base + "-poppler"), &s1);
    RunCommand("mutool draw -q -r 150 -o " + ShellQuote(base + "-mupdf.png") + " " + ShellQuote(base + ".pdf") +
                   " 1 2>/dev/null",
               &s2);
    ASSERT_EQ(s1, 0);
    ASSERT_EQ(s2, 0);
    page.ours = base + "-ours.ppm";
    page.poppler = base + "-poppler.ppm";
    page.mupdf = base + "-mupdf.png";
    page.dPeers = Psnr(page.poppler, page.mupdf);
    page.dPoppler = Psnr(page.ours, page.poppler);
    page.dMupdf = Psnr(page.ours, page.mupdf);
}

// The report lines by feature.
inline void PrintReport(std::map<std::string, std::vector<std::string>> const& report)
{
    for (auto const& [feature, lines] : report) {
        std::printf("[%s]\n", feature.c_str());
        for (auto const& l : lines)
            std::printf("  %s\n", l.c_str());
    }
}

} // namespace rentest
