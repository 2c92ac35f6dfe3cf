// TIFF page import against its peers: pages written with the library's TIFF writer (and
// tiffcp, tiffset and ImageMagick) imported as PDF pages, read back with pikepdf
// (pdftiffimport_page_check.py): sizes and MediaBox, orientations 1 to 8 drawn by
// Ghostscript pixel for pixel as ImageMagick turns the TIFF upright (by pdftoppm within a
// PSNR of the upright page's render), plain pages equal to tiff2pdf's, mixed
// raster content with its layers, cut-outs and optional content (qpdf --json), the
// recognised text through pdftotext, and the pages that give no result.
#include <rudadu/optimize/pdftiffimport.h>

#include "optimize/pdfocr_testutil.h"

#include <rudadu/document/pdfpagetree.h>

#include <vorlex_test_env.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using ocrtest::CImageSpec;
using ocrtest::RunCommand;
using ocrtest::ShellQuote;

namespace {

std::string Check(std::string const& cmd, std::string const& path)
{
    return RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdftiffimport_page_check.py") +
                      " " + cmd + " " + ShellQuote(path) + " 2>&1");
}

bool HavePikepdf()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>&1").empty();
}

#define REQUIRE_PIKEPDF()                                                                                      \
    if (!HavePikepdf())                                                                                        \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf"

// Lines of the check's output that start with the prefix.
std::vector<std::string> Lines(std::string const& text, std::string const& prefix = "")
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

// Gray samples of a pattern that tells every orientation apart.
CImageSpec Gray(int w, int h, double dRes, int nOrientation = 0)
{
    CImageSpec s;
    s.nWidth = w;
    s.nHeight = h;
    s.dResolution = dRes;
    s.nOrientation = nOrientation;
    s.nCompression = TIFF::eLZW;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.samples.push_back(static_cast<char>((x * 255 / std::max(w - 1, 1) + y * 37) & 0xFF));
    return s;
}

CImageSpec Rgb(int w, int h, double dRes, unsigned char r, unsigned char g, unsigned char b)
{
    CImageSpec s;
    s.nWidth = w;
    s.nHeight = h;
    s.nSamples = 3;
    s.nPhotometric = TIFF::eRGB;
    s.dResolution = dRes;
    for (int i = 0; i < w * h; ++i) {
        s.samples.push_back(static_cast<char>(r));
        s.samples.push_back(static_cast<char>(g + (i % w)));
        s.samples.push_back(static_cast<char>(b));
    }
    return s;
}

// A 1-bit page, black where the predicate holds (BlackIsZero: 0 is black).
template <class F>
CImageSpec Bitonal(int w, int h, double dRes, F black)
{
    CImageSpec s;
    s.nWidth = w;
    s.nHeight = h;
    s.nBits = 1;
    s.dResolution = dRes;
    s.nCompression = TIFF::eCCITTFax4;
    int const nStride = (w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        std::string row(static_cast<size_t>(nStride), '\xFF');
        for (int x = 0; x < w; ++x)
            if (black(x, y))
                row[static_cast<size_t>(x / 8)] = static_cast<char>(row[static_cast<size_t>(x / 8)] & ~(0x80 >> (x % 8)));
        s.samples += row;
    }
    return s;
}

// Imports one TIFF page into a new document and saves it; empty when CreatePage failed.
std::string ImportOne(std::string const& tiff, std::string const& name, CTIFFImporterParameters params = {},
                      bool bLayers = false, bool* pResult = nullptr)
{
    ocrtest::CImporterDoc doc;
    doc.importer.m_bLayers = bLayers;
    ocrtest::CTiffFile file(tiff);
    EXPECT_NE(file.pPage, nullptr);
    bool const bResult = file.pPage && doc.importer.CreatePage(file.pPage, params);
    if (pResult)
        *pResult = bResult;
    std::string const path = doc.Save(name);
    int status = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return path;
}

std::string Compare(std::string const& a, std::string const& b, char const* szMetric = "AE")
{
    std::string out = RunCommand(std::string("compare -metric ") + szMetric + " " + ShellQuote(a) + " " +
                                 ShellQuote(b) + " null: 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace

// Sizes from the resolution, bounded, with the default resolution and the user unit.
TEST(TiffPageImport, PageSizes)
{
    REQUIRE_PIKEPDF();
    struct {
        char const* name;
        CImageSpec spec;
        double dUserUnit;
        char const* expected;
    } const cases[] = {
        {"letter", Bitonal(2550, 3300, 300, [](int x, int y) { return (x / 50 + y / 50) % 2 == 0; }), 1,
         "mediabox 612 792 userunit 1"},
        {"onepixel", Bitonal(1, 1, 300, [](int, int) { return true; }), 1, "mediabox 3 3 userunit 1"},
        {"wide", Gray(2000, 100, 7.2), 1, "mediabox 14399 719.95 userunit 1"},
        {"nores", Gray(96, 48, 0), 1, "mediabox 72 36 userunit 1"},
        {"userunit", Gray(600, 300, 300), 2, "mediabox 72 36 userunit 2"},
    };
    for (auto const& c : cases) {
        CTIFFImporterParameters params;
        params.m_dUserUnit = c.dUserUnit;
        std::string const path = ImportOne(ocrtest::WriteTiff(c.spec), std::string("size_") + c.name, params);
        EXPECT_EQ(Lines(Check("pages", path), "mediabox"), std::vector<std::string>{c.expected}) << c.name;
    }
}

// Orientations 1 to 8: the MediaBox turns with the axes, the matrix follows the table and
// pdftoppm at the page's resolution draws what ImageMagick makes of the TIFF upright.
TEST(TiffPageImport, Orientations)
{
    REQUIRE_PIKEPDF();
    if (!vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("convert"))
        GTEST_SKIP() << "needs pdftoppm and ImageMagick";
    // Wp 14.4, Hp 9.6 at 300 dpi.
    char const* const matrices[9] = {nullptr,
                                     "cm 14.4 0 0 9.6 0 0",
                                     "cm -14.4 0 0 9.6 14.4 0",
                                     "cm -14.4 0 0 -9.6 14.4 9.6",
                                     "cm 14.4 0 0 -9.6 0 9.6",
                                     "cm 0 -14.4 -9.6 0 9.6 14.4",
                                     "cm 0 -14.4 9.6 0 0 14.4",
                                     "cm 0 14.4 9.6 0 0 0",
                                     "cm 0 14.4 -9.6 0 9.6 0"};
    for (int v = 1; v <= 8; ++v) {
        std::string const name = "orient" + std::to_string(v);
        std::string const tiff = ocrtest::WriteTiff(Gray(60, 40, 300, v));
        std::string const tiffPath = vorlex_test::ScratchPath(name + ".tif");
        vorlex_test::WriteFile(tiffPath, tiff);
        std::string const path = ImportOne(tiff, name);
        std::string const pages = Check("pages", path);
        EXPECT_EQ(Lines(pages, "mediabox")[0], v >= 5 ? "mediabox 9.6 14.4 userunit 1" : "mediabox 14.4 9.6 userunit 1")
            << name;
        EXPECT_EQ(Lines(pages, "cm")[0], matrices[v]) << name;
        // The reference: the pixels ImageMagick turns upright, imported as an upright page
        // and rendered alike (this pdftoppm manages the colour of DeviceGray, so both
        // renders go through it).
        std::string const raw = vorlex_test::ScratchPath(name + "_upright.gray");
        RunCommand("convert " + ShellQuote(tiffPath) + " -auto-orient -depth 8 gray:" + ShellQuote(raw) + " 2>&1");
        CImageSpec upright = Gray(v >= 5 ? 40 : 60, v >= 5 ? 60 : 40, 300);
        upright.samples = vorlex_test::ReadFile(raw);
        ASSERT_EQ(upright.samples.size(), 2400u) << name;
        std::string const peer = ImportOne(ocrtest::WriteTiff(upright), name + "_upright");
        // Ghostscript draws both pixel for pixel; this pdftoppm manages the colour of
        // DeviceGray and samples mirrored images half a pixel off, so both of its renders
        // are compared, within a PSNR.
        std::string const ours = vorlex_test::ScratchPath(name + "_ours");
        std::string const ref = vorlex_test::ScratchPath(name + "_ref");
        if (vorlex_test::HaveTool("gs")) {
            RunCommand("gs -q -dNOPAUSE -dBATCH -sDEVICE=pnggray -r300 -sOutputFile=" + ShellQuote(ours + "_gs.png") +
                       " " + ShellQuote(path) + " 2>&1");
            RunCommand("convert -size " + std::to_string(upright.nWidth) + "x" + std::to_string(upright.nHeight) +
                       " -depth 8 gray:" + ShellQuote(raw) + " " + ShellQuote(ref + "_gs.png") + " 2>&1");
            EXPECT_EQ(Compare(ours + "_gs.png", ref + "_gs.png"), "0") << name;
        }
        RunCommand("pdftoppm -r 300 -png -singlefile " + ShellQuote(path) + " " + ShellQuote(ours) + " 2>&1");
        RunCommand("pdftoppm -r 300 -png -singlefile " + ShellQuote(peer) + " " + ShellQuote(ref) + " 2>&1");
        std::string const psnr = Compare(ours + ".png", ref + ".png", "PSNR");
        EXPECT_TRUE(psnr == "inf" || std::atof(psnr.c_str()) > 12) << name << " " << psnr;
    }
}

// A plain page: the same MediaBox as tiff2pdf's and the same render.
TEST(TiffPageImport, PlainPageAgainstTiff2pdf)
{
    REQUIRE_PIKEPDF();
    if (!vorlex_test::HaveTool("tiff2pdf") || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("compare"))
        GTEST_SKIP() << "needs tiff2pdf, pdftoppm and ImageMagick";
    // Pages of the library's writer, of tiffcp (LZW, from a written page) and of
    // ImageMagick (Group 4); the resolution they are rendered at.
    std::string const written = vorlex_test::ScratchPath("plain_source.tif");
    vorlex_test::WriteFile(written, ocrtest::WriteTiff(Gray(150, 100, 150)));
    struct {
        char const* name;
        std::string tiff;
        int nDpi;
    } cases[] = {
        {"gray", ocrtest::WriteTiff(Gray(150, 100, 150)), 150},
        {"rgb", ocrtest::WriteTiff(Rgb(90, 60, 100, 200, 40, 90)), 100},
        {"g4", ocrtest::WriteTiff(Bitonal(300, 200, 200, [](int x, int y) { return (x * y) % 7 == 0; })), 200},
        {"tiffcp_lzw", "", 150},
        {"magick_g4", "", 200},
    };
    if (vorlex_test::HaveTool("tiffcp")) {
        RunCommand("tiffcp -c lzw " + ShellQuote(written) + " " + ShellQuote(written + ".lzw.tif") + " 2>&1");
        cases[3].tiff = vorlex_test::ReadFile(written + ".lzw.tif");
    }
    if (vorlex_test::HaveTool("convert")) {
        std::string const magick = vorlex_test::ScratchPath("plain_magick.tif");
        RunCommand("convert -size 200x100 pattern:checkerboard -monochrome -compress Group4 -units PixelsPerInch "
                   "-density 200 " + ShellQuote(magick) + " 2>&1");
        cases[4].tiff = vorlex_test::ReadFile(magick);
    }
    for (auto const& c : cases) {
        if (c.tiff.empty())
            continue;
        std::string const name = std::string("plain_") + c.name;
        std::string const tiffPath = vorlex_test::ScratchPath(name + ".tif");
        vorlex_test::WriteFile(tiffPath, c.tiff);
        std::string const path = ImportOne(c.tiff, name);
        std::string const peer = vorlex_test::ScratchPath(name + "_t2p.pdf");
        RunCommand("tiff2pdf -o " + ShellQuote(peer) + " " + ShellQuote(tiffPath) + " 2>&1");
        EXPECT_EQ(Lines(Check("pages", path), "mediabox"), Lines(Check("pages", peer), "mediabox")) << name;
        std::string const dpi = std::to_string(c.nDpi);
        RunCommand("pdftoppm -r " + dpi + " -png -singlefile " + ShellQuote(path) + " " +
                   ShellQuote(vorlex_test::ScratchPath(name + "_a")) + " 2>&1");
        RunCommand("pdftoppm -r " + dpi + " -png -singlefile " + ShellQuote(peer) + " " +
                   ShellQuote(vorlex_test::ScratchPath(name + "_b")) + " 2>&1");
        EXPECT_EQ(Compare(vorlex_test::ScratchPath(name + "_a.png"), vorlex_test::ScratchPath(name + "_b.png")), "0")
            << name;
    }
}

namespace {

// A mixed raster content page of 120 x 80 pixels at 100 dpi: a mask with a black bar,
// a red-ish foreground, a blue-ish background and two cut-out pictures (10 x 10 at
// 0.1, 0.2 inch and 20 x 10 at 0.6, 0.4 inch), plus optional extra sub-images.
std::vector<CImageSpec> MrcLayers(std::vector<CImageSpec> extra = {})
{
    CImageSpec background = Rgb(60, 40, 50, 20, 40, 220);
    background.aLayer[0] = 1;
    background.aLayer[1] = 1;
    CImageSpec foreground = Rgb(120, 80, 100, 230, 10, 10);
    foreground.aLayer[0] = 3;
    foreground.aLayer[1] = 1;
    CImageSpec cut1 = Rgb(10, 10, 100, 10, 200, 10);
    cut1.aLayer[0] = 3;
    cut1.aLayer[1] = 2;
    cut1.dX = 0.1;
    cut1.dY = 0.2;
    CImageSpec cut2 = Rgb(20, 10, 100, 250, 250, 0);
    cut2.aLayer[0] = 3;
    cut2.aLayer[1] = 3;
    cut2.dX = 0.6;
    cut2.dY = 0.4;
    std::vector<CImageSpec> layers{background, foreground, cut1, cut2};
    for (CImageSpec& e : extra)
        layers.push_back(e);
    return layers;
}

CImageSpec MrcMask()
{
    CImageSpec mask = Bitonal(120, 80, 100, [](int x, int y) { return y >= 30 && y < 50 && x >= 5 && x < 115; });
    mask.nSubfileType = 16;
    return mask;
}

} // namespace

// Background, foreground through the mask, cut-outs from the top in order; the render
// equals the page put together by hand.
TEST(TiffPageImport, MixedRasterContent)
{
    REQUIRE_PIKEPDF();
    std::string const path = ImportOne(ocrtest::WriteTiff(MrcMask(), MrcLayers()), "mrc");
    std::string const pages = Check("pages", path);
    EXPECT_EQ(Lines(pages, "mediabox")[0], "mediabox 86.4 57.6 userunit 1");
    std::vector<std::string> const does = Lines(pages, "Do");
    ASSERT_EQ(does.size(), 4u) << pages;
    std::vector<std::string> const cms = Lines(pages, "cm");
    ASSERT_EQ(cms.size(), 4u) << pages;
    // The foreground's page matrix for both layers; the cut-outs at 72 x position from the
    // top: 7.2 wide, y = 57.6 - 14.4 - 7.2; 14.4 x 7.2 at 43.2, 57.6 - 28.8 - 7.2.
    EXPECT_EQ(cms[0], "cm 86.4 0 0 57.6 0 0");
    EXPECT_EQ(cms[1], "cm 86.4 0 0 57.6 0 0");
    EXPECT_EQ(cms[2], "cm 7.2 0 0 7.2 7.2 36");
    EXPECT_EQ(cms[3], "cm 14.4 0 0 7.2 43.2 21.6");
    EXPECT_EQ(Lines(Check("ocprops", path))[0], "none");

    if (!vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("compare"))
        GTEST_SKIP() << "needs pdftoppm and ImageMagick for the render";
    // The page by hand at 100 dpi: background doubled, the bar from the foreground, the
    // pictures over it.
    std::vector<CImageSpec> const layers = MrcLayers();
    CImageSpec const mask = MrcMask();
    std::string ppm = "P6\n120 80\n255\n";
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x) {
            CImageSpec const* pLayer = &layers[0];
            int lx = x / 2, ly = y / 2;
            bool const bBlack = !(static_cast<unsigned char>(mask.samples[static_cast<size_t>(y * 15 + x / 8)]) &
                                  (0x80 >> (x % 8)));
            if (bBlack) {
                pLayer = &layers[1];
                lx = x;
                ly = y;
            }
            if (x >= 10 && x < 20 && y >= 20 && y < 30) {
                pLayer = &layers[2];
                lx = x - 10;
                ly = y - 20;
            } else if (x >= 60 && x < 80 && y >= 40 && y < 50) {
                pLayer = &layers[3];
                lx = x - 60;
                ly = y - 40;
            }
            size_t const i = static_cast<size_t>((ly * pLayer->nWidth + lx) * 3);
            ppm += pLayer->samples.substr(i, 3);
        }
    }
    std::string const ref = vorlex_test::ScratchPath("mrc_ref.ppm");
    vorlex_test::WriteFile(ref, ppm);
    std::string const ours = vorlex_test::ScratchPath("mrc_ours");
    RunCommand("pdftoppm -r 100 -png -singlefile " + ShellQuote(path) + " " + ShellQuote(ours) + " 2>&1");
    std::string const psnr = Compare(ours + ".png", ref, "PSNR");
    // pdftoppm draws each picture one pixel wider at its right edge.
    EXPECT_TRUE(psnr == "inf" || std::atof(psnr.c_str()) > 20) << psnr;
    if (vorlex_test::HaveTool("gs")) {
        RunCommand("gs -q -dNOPAUSE -dBATCH -sDEVICE=png16m -r100 -sOutputFile=" + ShellQuote(ours + "_gs.png") + " " +
                   ShellQuote(path) + " 2>&1");
        std::string const gs = Compare(ours + "_gs.png", ref, "PSNR");
        EXPECT_TRUE(gs == "inf" || std::atof(gs.c_str()) > 30) << gs;
    }
}

// With layers: the foreground twice (through its mask under "Text Color", the mask in
// black under the "AllOff" membership), the background and the pictures under their
// groups; Close writes the groups in the order Foreground, Text Color, Background.
TEST(TiffPageImport, LayersAsOptionalContent)
{
    REQUIRE_PIKEPDF();
    std::string const path = ImportOne(ocrtest::WriteTiff(MrcMask(), MrcLayers()), "mrc_layers", {}, true);
    std::vector<std::string> const does = Lines(Check("pages", path));
    // BDC, Do, EMC for the background; then the foreground (image), the black mask, the two
    // pictures.
    int nBDC = 0, nEMC = 0, nMask = 0;
    for (std::string const& line : does) {
        nBDC += line.rfind("BDC", 0) == 0;
        nEMC += line == "EMC";
        nMask += line.find(" mask") != std::string::npos;
    }
    std::vector<std::string> sequence;
    for (std::string const& line : does)
        if (line.rfind("BDC", 0) == 0 || line.rfind("Do", 0) == 0 || line == "EMC" || line.rfind("cs ", 0) == 0 ||
            line.rfind("g ", 0) == 0)
            sequence.push_back(line.substr(0, line.rfind("BDC", 0) == 0 || line.rfind("Do", 0) == 0 ? 3 : line.size()));
    for (std::string const& line : does)
        if (line.rfind("Do", 0) == 0)
            sequence.push_back(line.substr(line.rfind(' ') + 1));
    // The black of the mask is written where it paints (the generator writes state lazily).
    EXPECT_EQ(sequence, (std::vector<std::string>{"BDC", "Do ", "EMC", "BDC", "Do ", "EMC", "BDC", "g 0", "Do ", "EMC",
                                                  "BDC", "Do ", "EMC", "BDC", "Do ", "EMC", "image", "image", "mask",
                                                  "image", "image"}))
        << Check("pages", path);
    EXPECT_EQ(nBDC, 5) << Check("pages", path);
    EXPECT_EQ(nEMC, 5);
    EXPECT_EQ(nMask, 1);
    EXPECT_EQ(Lines(Check("ocprops", path)),
              (std::vector<std::string>{"ocg Foreground OCG", "ocg Text Color OCG", "ocg Background OCG",
                                        "default Default ON View", "order Foreground Text Color Background",
                                        "ocmd AllOff Text Color"}));
    if (vorlex_test::HaveTool("qpdf")) {
        std::string const json = RunCommand("qpdf --json " + ShellQuote(path) + " 2>&1");
        EXPECT_NE(json.find("\"/OCProperties\""), std::string::npos);
        EXPECT_NE(json.find("\"/P\": \"/AllOff\""), std::string::npos);
        EXPECT_NE(json.find("\"/BaseState\": \"/ON\""), std::string::npos);
    }
}

// Only the groups used are written: a plain page with layers has the foreground group only.
TEST(TiffPageImport, OnlyReservedGroupsAreWritten)
{
    REQUIRE_PIKEPDF();
    std::string const path = ImportOne(ocrtest::WriteTiff(Gray(30, 20, 100)), "plain_layers", {}, true);
    EXPECT_EQ(Lines(Check("ocprops", path)),
              (std::vector<std::string>{"ocg Foreground OCG", "default Default ON View", "order Foreground"}));
}

// A cut-out picture whose image cannot be made (CIELab gives none) is left out; the others
// are painted.
TEST(TiffPageImport, CutOutThatCannotBeMadeIsSkipped)
{
    REQUIRE_PIKEPDF();
    CImageSpec lab = Rgb(10, 10, 100, 50, 0, 0);
    lab.nPhotometric = TIFF::eCIELab;
    lab.aLayer[0] = 3;
    lab.aLayer[1] = 4;
    lab.dX = 0.3;
    lab.dY = 0.3;
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    bool bResult = false;
    std::string const path = ImportOne(ocrtest::WriteTiff(MrcMask(), MrcLayers({lab})), "mrc_badcut", {}, false, &bResult);
    EXPECT_TRUE(bResult);
    std::string const pages = Check("pages", path);
    EXPECT_EQ(Lines(pages, "Do").size(), 4u) << pages;
    EXPECT_EQ(log.Count("could not be imported; it is left out."), 1);
}

// A page whose main image or background cannot be made adds nothing.
TEST(TiffPageImport, FailedImagesAddNoPage)
{
    CImageSpec lab = Rgb(10, 10, 100, 50, 0, 0);
    lab.nPhotometric = TIFF::eCIELab;
    CImageSpec badBackground = lab;
    badBackground.aLayer[0] = 1;
    badBackground.aLayer[1] = 1;
    CImageSpec foreground = Rgb(120, 80, 100, 230, 10, 10);
    foreground.aLayer[0] = 3;
    foreground.aLayer[1] = 1;
    struct {
        char const* name;
        std::string tiff;
    } const cases[] = {
        {"main", ocrtest::WriteTiff(lab)},
        {"background", ocrtest::WriteTiff(MrcMask(), {badBackground, foreground})},
    };
    for (auto const& c : cases) {
        ocrtest::CImporterDoc doc;
        ocrtest::CTiffFile file(c.tiff);
        ASSERT_NE(file.pPage, nullptr) << c.name;
        EXPECT_FALSE(doc.importer.CreatePage(file.pPage, {})) << c.name;
        EXPECT_EQ(doc.importer.GetPageCount(), 0) << c.name;
    }
}

// The recognised text of tag 41202 lies over the page, invisible; m_bNoText leaves it out.
TEST(TiffPageImport, RecognisedTextAndNoText)
{
    REQUIRE_PIKEPDF();
    if (!ocrtest::HaveLiberation() || !vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "needs fonts-liberation2 and pdftotext";
    auto const fonts = ocrtest::UseTestFonts();
    TIFF::COCRResult result;
    ocrtest::FillResult(result, {ocrtest::Fragment(u"Scanned", 100, 100, 700, 200, 24, 1, 0, 0, 180),
                                 ocrtest::Fragment(u"page", 800, 100, 1100, 200, 24, 1, 0, 0, 180)});
    auto const pXml = ocrtest::ResultXml(result, 1275, 1650, 150);
    std::string const tiff = ocrtest::WriteTiff(Gray(1275, 1650, 150), {}, pXml.get());
    for (bool bNoText : {false, true}) {
        CTIFFImporterParameters params;
        params.m_bNoText = bNoText;
        std::string const path = ImportOne(tiff, bNoText ? "text_off" : "text_on", params);
        std::string const pages = Check("pages", path);
        std::string text = RunCommand("pdftotext " + ShellQuote(path) + " - 2>&1");
        if (bNoText) {
            EXPECT_TRUE(Lines(pages, "Tr").empty()) << pages;
            EXPECT_EQ(text.find("Scanned"), std::string::npos) << text;
        } else {
            EXPECT_EQ(Lines(pages, "Tr"), std::vector<std::string>{"Tr 3"}) << pages;
            EXPECT_NE(text.find("Scanned"), std::string::npos) << text;
            EXPECT_NE(text.find("page"), std::string::npos) << text;
        }
    }
}

// The Software tag becomes the document's creator.
TEST(TiffPageImport, SoftwareTagBecomesCreator)
{
    REQUIRE_PIKEPDF();
    if (!vorlex_test::HaveTool("tiffset"))
        GTEST_SKIP() << "needs tiffset";
    std::string const tiffPath = vorlex_test::ScratchPath("software.tif");
    vorlex_test::WriteFile(tiffPath, ocrtest::WriteTiff(Gray(30, 20, 100)));
    RunCommand("tiffset -s 305 'Scanner 7.1' " + ShellQuote(tiffPath) + " 2>&1");
    std::string const path = ImportOne(vorlex_test::ReadFile(tiffPath), "software");
    EXPECT_EQ(Lines(Check("creator", path))[0], "Scanner 7.1");
}
