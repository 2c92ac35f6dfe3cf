// DeviceCMYK on an RGB page without an output intent: the colours go through the colour
// module's CMYK profile to sRGB (relative colorimetric, black-point compensation), as both
// peers convert them through a CMYK profile of their own. Ours is as close to the nearer
// peer as the peers are to each other, plus a few levels; pure black ink is a dark grey,
// not (0, 0, 0).
#include "ren_colour_testutil.h"
#include "ren_page_testdriver.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct CPatch {
    double c, m, y, k;
};

std::vector<CPatch> const kPatches = {
    {0, 0, 0, 1},   {1, 0, 0, 0},     {0, 1, 0, 0},     {0, 0, 1, 0},   {1, 1, 1, 1},       {0, 0, 0, 0.5},
    {1, 1, 0, 0},   {0, 1, 1, 0},     {1, 0, 1, 0},     {0.2, 0.4, 0.6, 0.1}, {0.7, 0.1, 0.3, 0.2}, {0, 0, 0, 0.2},
};

// Patches of 10 x 10 points in one row, one per colour, and the centre pixels of n of
// them in a binary PPM at 72 dpi (below).
std::string PatchPdf(std::vector<CPatch> const& patches);
std::vector<std::vector<int>> PatchCentres(std::string const& path, size_t n);

int Distance(std::vector<int> const& a, std::vector<int> const& b)
{
    int d = 0;
    for (int k = 0; k < 3; ++k)
        d = std::max(d, std::abs(a[size_t(k)] - b[size_t(k)]));
    return d;
}

TEST(RenDeviceCmyk, ThroughTheModulesProfileLikeThePeers)
{
    for (char const* szTool : {"mutool", "pdftoppm"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << szTool << " missing (mupdf-tools, poppler-utils)";
    std::string const folder = vorlex_test::NewScratchFolder("rencmyk");
    std::string const pdf = folder + "/cmyk.pdf";
    vorlex_test::WriteFile(pdf, PatchPdf(kPatches));
    int s1 = 0, s2 = 0;
    vorlex_test::RunCommand("pdftoppm -r 72 -singlefile " + vorlex_test::ShellQuote(pdf) + " " +
                                vorlex_test::ShellQuote(folder + "/poppler"),
                            &s1);
    vorlex_test::RunCommand("mutool draw -q -r 72 -o " + vorlex_test::ShellQuote(folder + "/mupdf.ppm") + " " +
                                vorlex_test::ShellQuote(pdf) + " 1 2>/dev/null",
                            &s2);
    ASSERT_EQ(s1, 0);
    ASSERT_EQ(s2, 0);
    rentest::CPageDriver driver(pdf);
    ASSERT_TRUE(driver.IsOpen());
    rentest::CImage image;
    ASSERT_TRUE(driver.Render(1, 72.0, image));
    rentest::WritePpm(folder + "/ours.ppm", image);
    auto const ours = PatchCentres(folder + "/ours.ppm", kPatches.size());
    auto const poppler = PatchCentres(folder + "/poppler.ppm", kPatches.size());
    auto const mupdf = PatchCentres(folder + "/mupdf.ppm", kPatches.size());
    ASSERT_EQ(ours.size(), kPatches.size());
    ASSERT_EQ(poppler.size(), kPatches.size());
    ASSERT_EQ(mupdf.size(), kPatches.size());
    for (size_t i = 0; i < kPatches.size(); ++i) {
        CPatch const& p = kPatches[i];
        std::printf("cmyk %.2f %.2f %.2f %.2f: ours %3d %3d %3d  pdftoppm %3d %3d %3d  mutool %3d %3d %3d\n", p.c, p.m,
                    p.y, p.k, ours[i][0], ours[i][1], ours[i][2], poppler[i][0], poppler[i][1], poppler[i][2],
                    mupdf[i][0], mupdf[i][1], mupdf[i][2]);
        int const dPeers = Distance(poppler[i], mupdf[i]);
        int const dNearer = std::min(Distance(ours[i], poppler[i]), Distance(ours[i], mupdf[i]));
        EXPECT_LE(dNearer, dPeers + 12) << "patch " << i;
    }
    // Pure black ink is the profile's black, a dark grey.
    EXPECT_GE(ours[0][0], 20);
    EXPECT_LE(ours[0][0], 60);
}

// ---------------------------------------------------------------------------------------
// Against Ghostscript, which prints DeviceCMYK through its default CMYK profile

// Patches of 10 x 10 points in one row, one per colour.
std::string PatchPdf(std::vector<CPatch> const& patches)
{
    std::string content;
    for (size_t i = 0; i < patches.size(); ++i) {
        char sz[160];
        std::snprintf(sz, sizeof sz, "%.3f %.3f %.3f %.3f k %zu 0 10 10 re f\n", patches[i].c, patches[i].m,
                      patches[i].y, patches[i].k, 10 * i);
        content += sz;
    }
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(10 * patches.size()) +
            " 10] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    return rentest::MakePdf(objects, "%PDF-1.4\n");
}

// The centre pixels of n patches in a binary PPM at 72 dpi (header comments allowed).
std::vector<std::vector<int>> PatchCentres(std::string const& path, size_t n)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    size_t pos = 0;
    std::vector<long> header;
    while (header.size() < 4 && pos < bytes.size()) {
        if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
            ++pos;
        } else if (bytes[pos] == '#') {
            while (pos < bytes.size() && bytes[pos] != '\n')
                ++pos;
        } else if (header.empty()) {
            if (bytes.compare(pos, 2, "P6") != 0)
                return {};
            header.push_back(6);
            pos += 2;
        } else {
            header.push_back(std::strtol(bytes.c_str() + pos, nullptr, 10));
            while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])))
                ++pos;
        }
    }
    ++pos;
    if (header.size() != 4 || header[3] != 255)
        return {};
    size_t const w = size_t(header[1]);
    std::vector<std::vector<int>> out;
    for (size_t i = 0; i < n; ++i) {
        size_t const at = pos + 3 * (5 * w + 10 * i + 5);
        if (at + 3 > bytes.size())
            return {};
        out.push_back({static_cast<unsigned char>(bytes[at]), static_cast<unsigned char>(bytes[at + 1]),
                       static_cast<unsigned char>(bytes[at + 2])});
    }
    return out;
}

// CIE L*a*b* (D50, the sRGB primaries adapted by Bradford) of an sRGB pixel.
std::vector<double> Lab(std::vector<int> const& rgb)
{
    double lin[3];
    for (int i = 0; i < 3; ++i) {
        double const c = rgb[size_t(i)] / 255.0;
        lin[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    double const xyz[3] = {0.4360747 * lin[0] + 0.3850649 * lin[1] + 0.1430804 * lin[2],
                           0.2225045 * lin[0] + 0.7168786 * lin[1] + 0.0606169 * lin[2],
                           0.0139322 * lin[0] + 0.0971045 * lin[1] + 0.7141733 * lin[2]};
    double const white[3] = {0.9642, 1.0, 0.8249};
    double f[3];
    for (int i = 0; i < 3; ++i) {
        double const t = xyz[i] / white[i];
        f[i] = t > 216.0 / 24389.0 ? std::cbrt(t) : t * 24389.0 / 3132.0 + 4.0 / 29.0;
    }
    return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

double DeltaE76(std::vector<int> const& a, std::vector<int> const& b)
{
    std::vector<double> const p = Lab(a), q = Lab(b);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Process colours without an output intent, through the built-in CMYK profile: single inks,
// tints, overprints of two and three inks, greys and rich black, each within ΔE76 3 of
// what Ghostscript prints (it was 20 for cyan and magenta over each other).
TEST(RenDeviceCmyk, ProcessColoursAsGhostscriptPrintsThem)
{
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "gs missing (ghostscript)";
    std::vector<CPatch> const patches = {
        {0, 0, 0, 1},       {1, 0, 0, 0},       {0, 1, 0, 0},     {0, 0, 1, 0},         {1, 1, 1, 1},
        {0, 0, 0, 0.5},     {1, 1, 0, 0},       {0, 1, 1, 0},     {1, 0, 1, 0},         {0.2, 0.4, 0.6, 0.1},
        {0.7, 0.1, 0.3, 0.2}, {0, 0, 0, 0.2},   {0.5, 0.5, 0.5, 0.5}, {0.5, 0, 0, 0},   {0, 0.5, 0, 0},
        {0, 0, 0.5, 0},     {1, 1, 1, 0},       {0.6, 0.4, 0.4, 1}, {0.25, 0.25, 0.25, 0}, {0.5, 0.5, 0, 0},
        {0, 0.5, 0.5, 0},   {0.5, 0, 0.5, 0},   {0.3, 0.3, 0.3, 0.3}, {1, 0.5, 0, 0},   {0, 1, 0.5, 0},
        {0.8, 0.2, 0, 0.1},
    };
    std::string const folder = vorlex_test::NewScratchFolder("rencmyk");
    std::string const pdf = folder + "/process.pdf";
    vorlex_test::WriteFile(pdf, PatchPdf(patches));
    int status = 0;
    vorlex_test::RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -o " +
                                vorlex_test::ShellQuote(folder + "/gs.ppm") + " " + vorlex_test::ShellQuote(pdf) +
                                " 2>&1",
                            &status);
    ASSERT_EQ(status, 0);
    rentest::CPageDriver driver(pdf);
    ASSERT_TRUE(driver.IsOpen());
    rentest::CImage image;
    ASSERT_TRUE(driver.Render(1, 72.0, image));
    rentest::WritePpm(folder + "/ours.ppm", image);
    auto const ours = PatchCentres(folder + "/ours.ppm", patches.size());
    auto const gs = PatchCentres(folder + "/gs.ppm", patches.size());
    ASSERT_EQ(ours.size(), patches.size());
    ASSERT_EQ(gs.size(), patches.size());
    double dWorst = 0, dSum = 0;
    for (size_t i = 0; i < patches.size(); ++i) {
        CPatch const& p = patches[i];
        double const d = DeltaE76(ours[i], gs[i]);
        std::printf("cmyk %.2f %.2f %.2f %.2f: ours %3d %3d %3d  gs %3d %3d %3d  dE76 %5.2f\n", p.c, p.m, p.y, p.k,
                    ours[i][0], ours[i][1], ours[i][2], gs[i][0], gs[i][1], gs[i][2], d);
        EXPECT_LE(d, 3.0) << "patch " << i;
        dWorst = std::max(dWorst, d);
        dSum += d;
    }
    std::printf("dE76 against gs: mean %.2f, largest %.2f\n", dSum / double(patches.size()), dWorst);
}

} // namespace
