// DeviceCMYK on an RGB page without an output intent: the colours go through the colour
// module's CMYK profile to sRGB (relative colorimetric, black-point compensation), as both
// peers convert them through a CMYK profile of their own. Ours is as close to the nearer
// peer as the peers are to each other, plus a few levels; pure black ink is a dark grey,
// not (0, 0, 0).
#include "ren_page_testdriver.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::string Pdf()
{
    std::string content;
    for (size_t i = 0; i < kPatches.size(); ++i) {
        char sz[160];
        std::snprintf(sz, sizeof sz, "%.2f %.2f %.2f %.2f k %zu 0 10 10 re f\n", kPatches[i].c, kPatches[i].m,
                      kPatches[i].y, kPatches[i].k, 10 * i);
        content += sz;
    }
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(10 * kPatches.size()) +
            " 10] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%010zu 00000 n \n", o);
        out += sz;
    }
    return out + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// The RGB of the pixel at the centre of every patch in a binary PPM written at 72 dpi.
std::vector<std::vector<int>> PpmPatches(std::string const& path)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    int w = 0, h = 0, maxval = 0, consumed = 0;
    std::vector<std::vector<int>> out;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) != 3 || maxval != 255)
        return out;
    size_t const start = size_t(consumed) + 1;
    for (size_t i = 0; i < kPatches.size(); ++i) {
        size_t const at = start + 3 * (size_t(5) * size_t(w) + 10 * i + 5);
        if (at + 3 > bytes.size())
            return {};
        out.push_back({static_cast<unsigned char>(bytes[at]), static_cast<unsigned char>(bytes[at + 1]),
                       static_cast<unsigned char>(bytes[at + 2])});
    }
    return out;
}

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
    vorlex_test::WriteFile(pdf, Pdf());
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
    auto const ours = PpmPatches(folder + "/ours.ppm");
    auto const poppler = PpmPatches(folder + "/poppler.ppm");
    auto const mupdf = PpmPatches(folder + "/mupdf.ppm");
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

} // namespace
