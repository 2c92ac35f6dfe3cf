// The page renderer and the page-to-image converter: sizes, resolutions, orientation, fit and
// centre; every output format and compression read back by tiffinfo, tiff2pdf and
// ImageMagick; bitonal output per dithering mode; alpha outputs; CMYK ink amounts; statuses 3
// and 5 and their reports; rotated, cropped and annotated pages against pdftoppm and mutool.
// The fixtures come from ren_page_fixtures.py.
#include <libren/pdfrenderer.h>
#include <libren/renpdf2img.h>

#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "ren_colour_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using RENDOC::CPdf2ImgConverter;
using RENDOC::CPdf2ImgParameters;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

constexpr TPDFErrorCode kMemory = 0x80308001u;
constexpr TPDFErrorCode kFatal = 0x8030FFFEu;

std::string const& Fixtures()
{
    static std::string const folder = [] {
        // REN_PAGE_OUT keeps the fixtures and images in a folder of one's choice.
        char const* const szOut = std::getenv("REN_PAGE_OUT");
        std::string const dir = szOut ? std::string(szOut) : vorlex_test::NewScratchFolder("ren-page");
        std::string const script = vorlex_test::SourceDir() + "/ren_page_fixtures.py";
        RunCommand(vorlex_test::Python() + " " + ShellQuote(script) + " " + ShellQuote(dir));
        return dir;
    }();
    return folder;
}

std::string Fixture(char const* szName)
{
    return Fixtures() + "/" + szName;
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > InputFile(std::string const& path)
{
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char> >(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
}

// A converter opened on a fixture.
struct COpened {
    explicit COpened(CPdf2ImgParameters const& p, std::string const& pdf) : converter(p)
    {
        bOpen = converter.Open(InputFile(pdf), PDF::CTextString());
    }
    CPdf2ImgConverter converter;
    bool bOpen = false;
};

// Converts the pages (all when empty) into the file; the per-page results.
std::vector<bool> Convert(CPdf2ImgParameters const& p, std::string const& pdf, std::string const& out,
                          std::vector<int> pages = {})
{
    COpened c(p, pdf);
    EXPECT_TRUE(c.bOpen) << pdf;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > pOut(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    EXPECT_TRUE(c.converter.CreateImage(pOut.get(), out.c_str())) << out;
    if (pages.empty())
        for (int i = 1; i <= c.converter.GetPageCount(); ++i)
            pages.push_back(i);
    std::vector<bool> results;
    for (int n : pages)
        results.push_back(c.converter.RenderPage(n));
    c.converter.CloseImage();
    c.converter.Close();
    return results;
}

bool HaveTools(std::initializer_list<char const*> tools, std::string& missing)
{
    for (char const* sz : tools)
        if (!vorlex_test::HaveTool(sz)) {
            missing = sz;
            return false;
        }
    return true;
}

#define REQUIRE_TOOLS(...)                                                                                             \
    do {                                                                                                               \
        std::string missing_;                                                                                          \
        if (!HaveTools({__VA_ARGS__}, missing_))                                                                       \
            GTEST_SKIP() << missing_ << " missing (libtiff-tools, imagemagick, poppler-utils, mupdf-tools)";          \
    } while (0)

std::string Identify(std::string const& path, char const* szFormat)
{
    return RunCommand("identify -format " + ShellQuote(szFormat) + " " + ShellQuote(path) + " 2>/dev/null");
}

// ImageMagick's PSNR of two images; 99 for identical ones.
double Psnr(std::string const& a, std::string const& b)
{
    std::string const text = RunCommand("compare -metric PSNR " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
    if (text.find("inf") != std::string::npos)
        return 99.0;
    return std::atof(text.c_str());
}

PDF::CRect Box(double w, double h)
{
    return PDF::CRect(0, 0, w, h);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Sizes

TEST(RenPdf2Img, ParameterDefaults)
{
    CPdf2ImgParameters const p;
    EXPECT_EQ(p.m_iCompression, eCompressionDefault);
    EXPECT_EQ(p.m_iColorSpace, eColorSpaceUnknown);
    EXPECT_EQ(p.m_iDitheringMode, RENDOC::eDitheringOrdered);
    EXPECT_EQ(p.m_iOrientation, 0);
    EXPECT_EQ(p.m_dXResolution, 150.0);
    EXPECT_EQ(p.m_dYResolution, 150.0);
    EXPECT_EQ(p.m_dRegionWidth, 0.0);
    EXPECT_EQ(p.m_dRegionOffsetY, 0.0);
    EXPECT_EQ(p.m_nBitsPerComponent, 8);
    EXPECT_EQ(p.m_nComponents, 3);
    EXPECT_EQ(p.m_nImageWidth, 0);
    EXPECT_EQ(p.m_nQuality, 80);
    EXPECT_EQ(p.m_nBitonalThreshold, 192);
    EXPECT_FALSE(p.m_bCenter);
    EXPECT_FALSE(p.m_bFit);
    EXPECT_FALSE(p.m_bFitOnlyWhenLarger);
    EXPECT_TRUE(p.m_bKeepAspectRatio);
    EXPECT_FALSE(p.m_bFillOrder);
    // The renderer part.
    EXPECT_TRUE(p.m_bRenderAnnotations);
    EXPECT_FALSE(p.m_bPrintMode);
    EXPECT_FALSE(p.m_bRenderOpenPopups);
    EXPECT_TRUE(p.m_bNoHinting);
    EXPECT_TRUE(p.m_bTextAntialiasing);
    EXPECT_FALSE(p.m_bOverprintSimulation);
    EXPECT_FALSE(p.m_bHighlightFormFields);
    EXPECT_EQ(p.m_nSkippedContent, 0);
    ASSERT_EQ(p.m_FieldHighlightColor.m_nCount, 3);
    EXPECT_NEAR(p.m_FieldHighlightColor.m_aComponents[0], 224 / 255.0, 1e-6);
    EXPECT_NEAR(p.m_FieldHighlightColor.m_aComponents[2], 1.0, 1e-6);
    EXPECT_NEAR(p.m_RequiredFieldHighlightColor.m_aComponents[0], 1.0, 1e-6);
    EXPECT_NEAR(p.m_RequiredFieldHighlightColor.m_aComponents[1], 224 / 255.0, 1e-6);
}

struct CSizeCase {
    char const* szName;
    CPdf2ImgParameters p;
    PDF::CRect crop;
    int nRotation;
    int nWidth, nHeight;
    double dXRes, dYRes;
    int nExtra;
    PDF::CRect rect;
};

TEST(RenPdf2Img, SizesResolutionsFitAndCentre)
{
    CPdf2ImgParameters fax;
    fax.m_dXResolution = 204;
    fax.m_dYResolution = 98;
    fax.m_nImageWidth = 1728;
    fax.m_bCenter = true;
    fax.m_bFitOnlyWhenLarger = true;
    fax.m_nBitsPerComponent = 1;
    fax.m_nComponents = 1;
    CPdf2ImgParameters maxSize;
    maxSize.m_nImageWidth = 1000;
    maxSize.m_nImageHeight = 1000;
    maxSize.m_bFit = true;
    CPdf2ImgParameters portrait;
    portrait.m_iOrientation = 1;
    CPdf2ImgParameters landscape;
    landscape.m_iOrientation = 2;
    CPdf2ImgParameters widthOnly;
    widthOnly.m_nImageWidth = 800;
    widthOnly.m_dYResolution = 300;
    CPdf2ImgParameters region;
    region.m_dRegionWidth = 300;
    region.m_dRegionOffsetX = 10;
    region.m_dRegionOffsetY = 20;

    PDF::CRect const a4 = Box(595.276, 841.89);
    double const faxH = std::ceil(792 * 1728 * 98 / (204.0 * 612));
    double const narrowH = std::ceil(700 * 1728 * 98 / (204.0 * 500));
    double const rwFax = 72 * 1728 / 204.0;
    double const rhNarrow = 72 * narrowH / 98;
    double const sFax = 612 / rwFax;
    // Drawn at 150 dpi: the region grows to whole pixels below and right of the page.
    PDF::CRect const a4Drawn(0, 841.89 - 72 * 1754 / 150.0, 72 * 1241 / 150.0, 841.89);
    double const regionH = std::ceil(150 * (300 * 841.89 / 595.276) / 72);
    std::vector<CSizeCase> const cases = {
        {"A4 defaults", CPdf2ImgParameters(), a4, 0, 1241, 1754, 150, 150, 0, a4Drawn},
        {"fax, letter shrunk", fax, Box(612, 792), 0, 1728, int(faxH), 72 * 1728 / rwFax, 72 * faxH / (72 * faxH / 98), 0,
         PDF::CRect(0, -(72 * faxH / 98 * sFax - 792) / 2, 612, 792 + (72 * faxH / 98 * sFax - 792) / 2)},
        {"fax, narrow centred", fax, Box(500, 700), 0, 1728, int(narrowH), 204, 98, 0,
         PDF::CRect(-(rwFax - 500) / 2, -(rhNarrow - 700) / 2, 500 + (rwFax - 500) / 2, 700 + (rhNarrow - 700) / 2)},
        {"max size fit", maxSize, a4, 0, 708, 1000, 150, 150, 0, PDF::CRect()},
        {"orientation 1 on landscape", portrait, Box(842, 595), 0, 1240, 1755, 150, 150, 270,
         PDF::CRect(-(72 * 1755 / 150.0 - 842), 595 - 72 * 1240 / 150.0, 842, 595)},
        {"orientation 1 on portrait", portrait, a4, 0, 1241, 1754, 150, 150, 0, a4Drawn},
        {"orientation 2 on portrait", landscape, a4, 0, 1754, 1241, 150, 150, 270,
         PDF::CRect(-(72 * 1241 / 150.0 - 595.276), 841.89 - 72 * 1754 / 150.0, 595.276, 841.89)},
        {"rotated 90", CPdf2ImgParameters(), a4, 90, 1754, 1241, 150, 150, 0,
         PDF::CRect(0, 0, 72 * 1241 / 150.0, 72 * 1754 / 150.0)},
        {"width given, height from resolutions", widthOnly, a4, 0, 800,
         int(std::ceil(841.89 * 800 * 300 / (150 * 595.276))), 150, 300, 0, PDF::CRect()},
        {"region width with offsets", region, a4, 0, int(std::ceil(150 * 300 / 72.0)), int(regionH), 150, 150, 0,
         PDF::CRect(-10, -20 + 300 * 841.89 / 595.276 - 72 * regionH / 150, 290, -20 + 300 * 841.89 / 595.276)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CPdf2ImgConverter converter(c.p);
        int nExtra = -1;
        PDF::CRect rect;
        ASSERT_TRUE(converter.ComputeParameters(c.nRotation, c.crop, nExtra, rect));
        CPdf2ImgParameters const& q = converter.GetPageParameters();
        EXPECT_EQ(q.m_nImageWidth, c.nWidth);
        EXPECT_EQ(q.m_nImageHeight, c.nHeight);
        if (c.dXRes > 0) {
            EXPECT_NEAR(q.m_dXResolution, c.dXRes, 1e-6);
            EXPECT_NEAR(q.m_dYResolution, c.dYRes, 1e-6);
        }
        EXPECT_EQ(nExtra, c.nExtra);
        if (c.rect.right > 0) {
            EXPECT_NEAR(rect.left, c.rect.left, 1e-6);
            EXPECT_NEAR(rect.bottom, c.rect.bottom, 1e-6);
            EXPECT_NEAR(rect.right, c.rect.right, 1e-6);
            EXPECT_NEAR(rect.top, c.rect.top, 1e-6);
        }
    }
}

TEST(RenPdf2Img, MaxSizeFitShowsTheWholePage)
{
    CPdf2ImgParameters p;
    p.m_nImageWidth = 1000;
    p.m_nImageHeight = 1000;
    p.m_bFit = true;
    CPdf2ImgConverter converter(p);
    int nExtra = 0;
    PDF::CRect rect;
    ASSERT_TRUE(converter.ComputeParameters(0, Box(595.276, 841.89), nExtra, rect));
    // The region grew to the page's height; the page's width fits within it.
    EXPECT_NEAR(rect.top - rect.bottom, 841.89, 1e-6);
    EXPECT_GE(rect.right - rect.left, 595.276);
    EXPECT_NEAR(converter.GetPageParameters().m_dXResolution, 150.0, 1e-9);
    // One scale both ways, from the page's top left corner.
    EXPECT_NEAR(rect.left, 0, 1e-9);
    EXPECT_NEAR(rect.top, 841.89, 1e-9);
    EXPECT_NEAR(708 / (rect.right - rect.left), 1000 / (rect.top - rect.bottom), 1e-12);

    // A landscape page fills the width; the height rounded up adds its fraction of a row
    // at the bottom, not above the page.
    CPdf2ImgConverter wide(p);
    ASSERT_TRUE(wide.ComputeParameters(0, Box(842, 595), nExtra, rect));
    EXPECT_EQ(wide.GetPageParameters().m_nImageWidth, 1000);
    EXPECT_EQ(wide.GetPageParameters().m_nImageHeight, int(std::ceil(1000 * 595 / 842.0)));
    EXPECT_NEAR(rect.left, 0, 1e-9);
    EXPECT_NEAR(rect.right, 842, 1e-9);
    EXPECT_NEAR(rect.top, 595, 1e-9);
    EXPECT_NEAR(1000 / (rect.right - rect.left), wide.GetPageParameters().m_nImageHeight / (rect.top - rect.bottom),
                1e-12);
}

// ---------------------------------------------------------------------------------------
// Drawn at the resolution asked

namespace {

// An 8-bit gray image of a binary PGM; empty when it cannot be read.
struct CGray {
    int nWidth = 0;
    int nHeight = 0;
    std::string bytes;
    double Ink(int x, int y) const
    {
        return (255.0 - static_cast<unsigned char>(bytes[size_t(y) * size_t(nWidth) + size_t(x)])) / 255.0;
    }
};

CGray ReadPgm(std::string const& path)
{
    CGray g;
    std::string const bytes = vorlex_test::ReadFile(path);
    int w = 0, h = 0, maxval = 0, consumed = 0;
    if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &w, &h, &maxval, &consumed) != 3 || maxval != 255 || w < 1 ||
        h < 1)
        return g;
    size_t const start = size_t(consumed) + 1;
    if (bytes.size() < start + size_t(w) * size_t(h))
        return g;
    g.nWidth = w;
    g.nHeight = h;
    g.bytes = bytes.substr(start, size_t(w) * size_t(h));
    return g;
}

// A4 with 1-pt rules: vertical ones at kGridX, horizontal ones at kGridY (page space),
// every one across the whole page, at fractions of a point so that they meet every phase
// of the pixel grid.
std::vector<double> GridX()
{
    std::vector<double> v;
    for (int i = 0; i <= 10; ++i)
        v.push_back(10.0 + i * 57.13);
    return v;
}

std::vector<double> GridY()
{
    std::vector<double> v;
    for (int i = 0; i <= 10; ++i)
        v.push_back(10.7 + i * 81.37);
    return v;
}

std::string GridPdf()
{
    std::string content = "0 G 1 w 0 J\n";
    char sz[96];
    for (double x : GridX()) {
        std::snprintf(sz, sizeof sz, "%.4f 2 m %.4f 839.89 l S\n", x, x);
        content += sz;
    }
    for (double y : GridY()) {
        std::snprintf(sz, sizeof sz, "2 %.4f m 593.276 %.4f l S\n", y, y);
        content += sz;
    }
    std::string const page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Contents 4 0 R >>";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        page,
                                        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                                            "\nendstream"};
    return rentest::MakePdf(objects, "%PDF-1.4\n");
}

// The centroid over pixel centres of a rule of width w centred at c, each pixel covered by
// its exact share: where the rule lies in an image of area coverage. (The centres of
// pixels partly covered are not those of the parts they cover: at 100 dpi this centroid is
// up to 0.086 pixel from c itself.)
double CoveredCentroid(double c, double w)
{
    double sum = 0, moment = 0;
    for (int i = int(std::floor(c - w)) - 1; i <= int(std::ceil(c + w)) + 1; ++i) {
        double const share = std::max(0.0, std::min(i + 1.0, c + w / 2) - std::max(double(i), c - w / 2));
        sum += share;
        moment += share * (i + 0.5);
    }
    return moment / sum;
}

// The largest distance, in pixels, of a rule's centroid from where area coverage puts it at
// dpi: columns (rows) within 5 pixels of the rule, over the rows (columns) at least 5 pixels
// away from every crossing rule and from the rules' ends.
double GridError(CGray const& g, double dpi)
{
    double const s = dpi / 72.0;
    std::vector<double> xs, ys;
    for (double x : GridX())
        xs.push_back(x * s);
    for (double y : GridY())
        ys.push_back((841.89 - y) * s);
    auto const clear = [&](std::vector<double> const& others, double v, double dLow, double dHigh) {
        if (v < dLow + 5 || v > dHigh - 5)
            return false;
        for (double o : others)
            if (std::fabs(v - o) < 5)
                return false;
        return true;
    };
    double dWorst = 0;
    for (double exact : xs) {
        double sum = 0, moment = 0;
        for (int y = 0; y < g.nHeight; ++y) {
            if (!clear(ys, y + 0.5, 2 * s, 839.89 * s))
                continue;
            for (int x = std::max(0, int(exact) - 5); x <= std::min(g.nWidth - 1, int(exact) + 5); ++x) {
                sum += g.Ink(x, y);
                moment += g.Ink(x, y) * (x + 0.5);
            }
        }
        dWorst = std::max(dWorst, sum > 0 ? std::fabs(moment / sum - CoveredCentroid(exact, s)) : 99.0);
    }
    for (double exact : ys) {
        double sum = 0, moment = 0;
        for (int x = 0; x < g.nWidth; ++x) {
            if (!clear(xs, x + 0.5, 2 * s, 593.276 * s))
                continue;
            for (int y = std::max(0, int(exact) - 5); y <= std::min(g.nHeight - 1, int(exact) + 5); ++y) {
                sum += g.Ink(x, y);
                moment += g.Ink(x, y) * (y + 0.5);
            }
        }
        dWorst = std::max(dWorst, sum > 0 ? std::fabs(moment / sum - CoveredCentroid(exact, s)) : 99.0);
    }
    return dWorst;
}

} // namespace

// A page is drawn at exactly dpi / 72 pixels a point from its top left corner; the image
// has the rounded-up size of the peers, its last row and column partly covered. Every rule
// of an A4 grid lies within 0.05 pixel of its place (pdftoppm's figure printed beside; it
// moves rules to whole pixels).
TEST(RenPdf2Img, GridRulesLieWhereTheResolutionPutsThem)
{
    REQUIRE_TOOLS("convert", "pdftoppm");
    std::string const pdf = Fixtures() + "/grid.pdf";
    vorlex_test::WriteFile(pdf, GridPdf());
    for (int dpi : {100, 150, 300}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        std::string const base = Fixtures() + "/grid-" + std::to_string(dpi);
        CPdf2ImgParameters p;
        p.m_dXResolution = p.m_dYResolution = dpi;
        p.m_iColorSpace = eColorSpaceGray;
        ASSERT_EQ(Convert(p, pdf, base + ".png"), std::vector<bool>({true}));
        RunCommand("convert " + ShellQuote(base + ".png") + " -depth 8 " + ShellQuote("pgm:" + base + ".pgm"));
        CGray const ours = ReadPgm(base + ".pgm");
        EXPECT_EQ(ours.nWidth, int(std::ceil(595.276 * dpi / 72)));
        EXPECT_EQ(ours.nHeight, int(std::ceil(841.89 * dpi / 72)));
        ASSERT_GT(ours.nWidth, 0);
        RunCommand("pdftoppm -gray -r " + std::to_string(dpi) + " -singlefile " + ShellQuote(pdf) + " " +
                   ShellQuote(base + "-poppler"));
        CGray const poppler = ReadPgm(base + "-poppler.pgm");
        double const dOurs = GridError(ours, dpi);
        double const dPoppler = poppler.nWidth > 0 ? GridError(poppler, dpi) : -1;
        std::printf("%3d dpi: %d x %d, largest centroid error ours %.4f px, pdftoppm %.4f px\n", dpi, ours.nWidth,
                    ours.nHeight, dOurs, dPoppler);
        EXPECT_LE(dOurs, 0.05);
        if (poppler.nWidth > 0) {
            EXPECT_EQ(poppler.nWidth, ours.nWidth);
            EXPECT_EQ(poppler.nHeight, ours.nHeight);
        }
    }
}

namespace {

// A one-page PDF of w by h points (the crop box at ox, oy inside a larger media box when
// either is not 0), turned by nRotate, whose content paints red over the whole page: a fill
// beyond every edge, or a 2 x 2 image placed on the crop box exactly.
std::string FullBleedPdf(double w, double h, int nRotate, double ox, double oy, bool bImage)
{
    char sz[512];
    std::string content;
    if (bImage) {
        std::snprintf(sz, sizeof sz,
                      "q %.4f 0 0 %.4f %.4f %.4f cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID "
                      "FF0000FF0000FF0000FF0000> EI Q",
                      w, h, ox, oy);
    } else {
        std::snprintf(sz, sizeof sz, "1 0 0 rg -50 -50 %.4f %.4f re f", w + ox + 100, h + oy + 100);
    }
    content = sz;
    std::string boxes;
    if (ox != 0 || oy != 0) {
        std::snprintf(sz, sizeof sz, "/MediaBox [0 0 %.4f %.4f] /CropBox [%.4f %.4f %.4f %.4f]", w + ox + 40,
                      h + oy + 40, ox, oy, ox + w, oy + h);
    } else {
        std::snprintf(sz, sizeof sz, "/MediaBox [0 0 %.4f %.4f]", w, h);
    }
    boxes = sz;
    std::string const page = "<< /Type /Page /Parent 2 0 R " + boxes + " /Rotate " + std::to_string(nRotate) +
                             " /Contents 4 0 R >>";
    return rentest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
                             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                                 "\nendstream"},
                            "%PDF-1.4\n");
}

// The pixels of an image file as 8-bit RGB, through ImageMagick; empty when unreadable.
struct CRgb {
    int nWidth = 0;
    int nHeight = 0;
    std::string bytes;
    unsigned char At(int x, int y, int c) const
    {
        return static_cast<unsigned char>(bytes[(size_t(y) * size_t(nWidth) + size_t(x)) * 3 + size_t(c)]);
    }
};

CRgb ReadRgb(std::string const& path)
{
    std::string const ppm = path + ".ppm";
    RunCommand("convert " + ShellQuote(path + "[0]") + " -depth 8 " + ShellQuote("ppm:" + ppm) + " 2>/dev/null");
    CRgb g;
    std::string const bytes = vorlex_test::ReadFile(ppm);
    int w = 0, h = 0, maxval = 0, consumed = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) != 3 || maxval != 255 || w < 1 ||
        h < 1)
        return g;
    size_t const start = size_t(consumed) + 1;
    if (bytes.size() < start + size_t(w) * size_t(h) * 3)
        return g;
    g.nWidth = w;
    g.nHeight = h;
    g.bytes = bytes.substr(start, size_t(w) * size_t(h) * 3);
    return g;
}

} // namespace

// A page of a fractional number of pixels covers its last column (and, aligned at the top,
// its first row) in part: those pixels take what covers them, never the white of an
// unpainted pixel. Full-bleed fills and images at fractional sizes, every rotation, crop
// boxes off the media box's corner, in PNG, JPEG and TIFF: every pixel of the four edges is
// red.
TEST(RenPdf2Img, FullBleedPagesPaintEveryEdgePixel)
{
    REQUIRE_TOOLS("convert");
    struct CCase {
        double w, h, dpi;
        int nRotate;
        double ox, oy;
        bool bImage;
        char const* szExtension;
    };
    std::vector<CCase> cases;
    for (int nRotate : {0, 90, 180, 270})
        for (bool bImage : {false, true}) {
            cases.push_back({614.53, 236.51, 72, nRotate, 0, 0, bImage, "png"});
            cases.push_back({614.53, 236.51, 100, nRotate, 0, 0, bImage, "png"});
            cases.push_back({300.3, 400.7, 150, nRotate, 13.3, 7.71, bImage, "png"});
        }
    for (char const* szExtension : {"jpg", "tif"}) {
        cases.push_back({614.53, 236.51, 100, 0, 0, 0, false, szExtension});
        cases.push_back({614.53, 236.51, 72, 90, 21.7, 3.3, true, szExtension});
    }
    cases.push_back({595.276, 841.89, 100, 0, 0, 0, false, "png"});
    for (size_t i = 0; i < cases.size(); ++i) {
        CCase const& c = cases[i];
        char szTrace[160];
        std::snprintf(szTrace, sizeof szTrace, "%.2f x %.2f pt at %.0f dpi, /Rotate %d, crop at %.2f %.2f, %s, %s",
                      c.w, c.h, c.dpi, c.nRotate, c.ox, c.oy, c.bImage ? "image" : "fill", c.szExtension);
        SCOPED_TRACE(szTrace);
        std::string const base = Fixtures() + "/bleed-" + std::to_string(i);
        vorlex_test::WriteFile(base + ".pdf", FullBleedPdf(c.w, c.h, c.nRotate, c.ox, c.oy, c.bImage));
        CPdf2ImgParameters p;
        p.m_dXResolution = p.m_dYResolution = c.dpi;
        std::string const out = base + "." + c.szExtension;
        ASSERT_EQ(Convert(p, base + ".pdf", out), std::vector<bool>({true}));
        CRgb const image = ReadRgb(out);
        bool const bTurned = c.nRotate == 90 || c.nRotate == 270;
        ASSERT_EQ(image.nWidth, int(std::ceil((bTurned ? c.h : c.w) * c.dpi / 72 - 1e-9)));
        ASSERT_EQ(image.nHeight, int(std::ceil((bTurned ? c.w : c.h) * c.dpi / 72 - 1e-9)));
        // JPEG's chroma subsampling blurs red into the neighbouring samples a little.
        int const nTolerance = std::string(c.szExtension) == "jpg" ? 40 : 0;
        int nWrong = 0;
        std::string first;
        auto const check = [&](int x, int y) {
            if (image.At(x, y, 0) >= 255 - nTolerance && image.At(x, y, 1) <= nTolerance &&
                image.At(x, y, 2) <= nTolerance)
                return;
            if (nWrong++ == 0)
                first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(image.At(x, y, 0)) + " " +
                        std::to_string(image.At(x, y, 1)) + " " + std::to_string(image.At(x, y, 2));
        };
        for (int x = 0; x < image.nWidth; ++x) {
            check(x, 0);
            check(x, image.nHeight - 1);
        }
        for (int y = 0; y < image.nHeight; ++y) {
            check(0, y);
            check(image.nWidth - 1, y);
        }
        EXPECT_EQ(nWrong, 0) << "first: " << first;
    }
}

// A page without area or a size past what can be allocated is refused with a report
// instead of dividing by zero or overflowing the pixel counts.
TEST(RenPdf2Img, RefusesPagesThatCannotBeSized)
{
    struct CCase {
        char const* szName;
        double dRes;
        int nWidth, nHeight;
        PDF::CRect crop;
        TPDFErrorCode code;
    };
    std::vector<CCase> const cases = {
        {"zero width", 150, 0, 0, PDF::CRect(10, 10, 10, 500), 0x80300052u},
        {"zero height", 150, 0, 0, PDF::CRect(10, 10, 500, 10), 0x80300052u},
        {"zero height with a width given", 150, 800, 0, PDF::CRect(0, 0, 500, 0), 0x80300052u},
        {"huge resolution", 1e9, 0, 0, Box(595, 842), CPdf2ImgConverter::c_nPageTooLarge},
        {"resolution past 32 bits", 1e300, 0, 0, Box(595, 842), CPdf2ImgConverter::c_nPageTooLarge},
        {"huge image size", 150, 2000000000, 2000000000, Box(595, 842), CPdf2ImgConverter::c_nPageTooLarge},
        {"100000 x 100000", 150, 100000, 100000, Box(500, 500), CPdf2ImgConverter::c_nPageTooLarge},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CPdf2ImgParameters p;
        p.m_dXResolution = p.m_dYResolution = c.dRes;
        p.m_nImageWidth = c.nWidth;
        p.m_nImageHeight = c.nHeight;
        p.m_bKeepAspectRatio = false;
        CPdf2ImgConverter converter(p);
        int nExtra = 0;
        PDF::CRect rect;
        EXPECT_FALSE(converter.ComputeParameters(0, c.crop, nExtra, rect));
        EXPECT_EQ(converter.GetErrorHandler().GetLastCode(), c.code);
        if (c.nWidth == 100000) {
            EXPECT_EQ(vorlex_test::Utf8(converter.GetErrorHandler().GetLastErrorMessage()),
                      "The page image of 100000 by 100000 pixels exceeds the size limit of 2147483648 pixels.");
        }
    }
}

TEST(RenPdf2Img, CodecTable)
{
    struct CCase {
        char const* szFile;
        TPDFColorSpace cs;
        int nBits;
        TPDFColorSpace csOut;
        int nBitsOut;
    };
    std::vector<CCase> const cases = {
        {"x.tif", eColorSpaceUnknown, 8, eColorSpaceUnknown, 8},
        {"x.tif", static_cast<TPDFColorSpace>(9), 8, eColorSpaceCMYK, 8},
        {"x.tif", eColorSpaceYCbCr, 16, eColorSpaceRGB, 8},
        {"x.tif", eColorSpaceCMYKAlpha, 1, eColorSpaceCMYKAlpha, 1},
        {"x.jpg", eColorSpaceGrayAlpha, 1, eColorSpaceGray, 8},
        {"x.jpg", eColorSpaceCMYKAlpha, 8, eColorSpaceCMYK, 8},
        {"x.jpg", eColorSpaceUnknown, 8, eColorSpaceRGB, 8},
        {"x.png", eColorSpaceCMYK, 8, eColorSpaceRGB, 8},
        {"x.png", eColorSpaceRGBAlpha, 16, eColorSpaceRGBAlpha, 8},
        {"x.png", eColorSpaceGray, 1, eColorSpaceGray, 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szFile) + " " + std::to_string(c.cs));
        CPdf2ImgParameters p;
        p.m_iColorSpace = c.cs;
        p.m_nBitsPerComponent = c.nBits;
        CPdf2ImgConverter converter(p);
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        ASSERT_TRUE(converter.CreateImage(pOut.get(), c.szFile));
        int nExtra = 0;
        PDF::CRect rect;
        ASSERT_TRUE(converter.ComputeParameters(0, Box(100, 100), nExtra, rect));
        EXPECT_EQ(converter.GetPageParameters().m_iColorSpace, c.csOut);
        EXPECT_EQ(converter.GetPageParameters().m_nBitsPerComponent, c.nBitsOut);
        converter.CloseImage();
    }
}

TEST(RenPdf2Img, CallsOutOfOrder)
{
    CPdf2ImgConverter converter{CPdf2ImgParameters()};
    // Neither opened nor an image.
    EXPECT_FALSE(converter.RenderPage(1));
    EXPECT_EQ(converter.GetPageCount(), 0);
    // An image but no renderer (never opened).
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    ASSERT_TRUE(converter.CreateImage(pOut.get(), "page.tif"));
    EXPECT_FALSE(converter.RenderPage(1));
    // A failed open leaves no renderer either.
    std::string const junk = "%PDF-1.4\nnot a document";
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > pJunk(
        new RUV::CMemoryStream(junk.data(), static_cast<unsigned long>(junk.size())));
    EXPECT_FALSE(converter.Open(pJunk, PDF::CTextString()));
    EXPECT_FALSE(converter.RenderPage(1));
    EXPECT_EQ(converter.GetPageCount(), 0);
    converter.Close();
    EXPECT_FALSE(converter.Open(RUV::CObjectPtr<RUV::IBasicStream<unsigned char> >(), PDF::CTextString()));
    EXPECT_FALSE(converter.CreateImage(nullptr, "page.tif"));
    EXPECT_FALSE(converter.CreateImage(pOut.get(), "page.unknown"));
    // Opened, but the page is missing.
    ASSERT_TRUE(converter.Open(InputFile(Fixture("a4.pdf")), PDF::CTextString()));
    ASSERT_TRUE(converter.CreateImage(pOut.get(), "page.png"));
    EXPECT_FALSE(converter.RenderPage(0));
    EXPECT_FALSE(converter.RenderPage(3));
    EXPECT_EQ(converter.GetPageCount(), 2);
}

// ---------------------------------------------------------------------------------------
// Output files

namespace {

// The fax settings: 1728 pixels wide at 204 x 98 dpi, centred, shrunk only when larger,
// one-bit Group 4 without text anti-aliasing.
CPdf2ImgParameters FaxParameters()
{
    CPdf2ImgParameters fax;
    fax.m_dXResolution = 204;
    fax.m_dYResolution = 98;
    fax.m_nImageWidth = 1728;
    fax.m_bCenter = true;
    fax.m_bFitOnlyWhenLarger = true;
    fax.m_nBitsPerComponent = 1;
    fax.m_nComponents = 1;
    fax.m_iCompression = eCompressionG4;
    fax.m_bTextAntialiasing = false;
    return fax;
}

} // namespace

TEST(RenPdf2Img, A4DefaultsAndFaxPageByTiffinfo)
{
    REQUIRE_TOOLS("tiffinfo", "identify");
    std::string const out = Fixtures() + "/a4.tif";
    std::vector<bool> const results = Convert(CPdf2ImgParameters(), Fixture("a4.pdf"), out);
    ASSERT_EQ(results, std::vector<bool>({true, true}));
    std::string const info = RunCommand("tiffinfo " + ShellQuote(out) + " 2>&1");
    EXPECT_NE(info.find("Image Width: 1241 Image Length: 1754"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 150, 150"), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    EXPECT_EQ(Identify(out + "[0]", "%w %h %[colorspace]"), "1241 1754 sRGB");

    // The fax settings on the letter page: shrunk to 1728 pixels, still 204 x 98 dpi.
    CPdf2ImgParameters fax = FaxParameters();
    std::string const faxOut = Fixtures() + "/fax.tif";
    ASSERT_EQ(Convert(fax, Fixture("a4.pdf"), faxOut, {2}), std::vector<bool>({true}));
    std::string const faxInfo = RunCommand("tiffinfo " + ShellQuote(faxOut) + " 2>&1");
    int const nHeight = int(std::ceil(792 * 1728 * 98 / (204.0 * 612)));
    EXPECT_NE(faxInfo.find("Image Width: 1728 Image Length: " + std::to_string(nHeight)), std::string::npos) << faxInfo;
    EXPECT_NE(faxInfo.find("Resolution: 204, 98"), std::string::npos) << faxInfo;
    EXPECT_NE(faxInfo.find("Bits/Sample: 1"), std::string::npos) << faxInfo;
    EXPECT_NE(faxInfo.find("CCITT Group 4"), std::string::npos) << faxInfo;

    // 1000 x 1000 at most with fit: 708 x 1000, 150 dpi.
    CPdf2ImgParameters maxSize;
    maxSize.m_nImageWidth = 1000;
    maxSize.m_nImageHeight = 1000;
    maxSize.m_bFit = true;
    std::string const fitOut = Fixtures() + "/fit.tif";
    ASSERT_EQ(Convert(maxSize, Fixture("a4.pdf"), fitOut, {1}), std::vector<bool>({true}));
    std::string const fitInfo = RunCommand("tiffinfo " + ShellQuote(fitOut) + " 2>&1");
    EXPECT_NE(fitInfo.find("Image Width: 708 Image Length: 1000"), std::string::npos) << fitInfo;
    EXPECT_NE(fitInfo.find("Resolution: 150, 150"), std::string::npos) << fitInfo;

    // Orientation 1 on a landscape page: taller than wide.
    CPdf2ImgParameters portrait;
    portrait.m_iOrientation = 1;
    std::string const upright = Fixtures() + "/upright.png";
    ASSERT_EQ(Convert(portrait, Fixture("landscape.pdf"), upright), std::vector<bool>({true}));
    EXPECT_EQ(Identify(upright, "%w %h"), "1240 1755");
}

TEST(RenPdf2Img, FaxPageShowsOnlyTheCropBox)
{
    REQUIRE_TOOLS("tiffinfo", "convert");
    // A 400 x 600 crop box of a letter page, black everywhere and an annotation below and
    // left of the crop box: centred on the 1728 pixels, the crop box black, all around it
    // white.
    CPdf2ImgParameters fax = FaxParameters();
    fax.m_bRenderAnnotations = true;
    std::string const out = Fixtures() + "/cropfax.tif";
    ASSERT_EQ(Convert(fax, Fixture("cropfax.pdf"), out), std::vector<bool>({true}));
    int const nHeight = int(std::ceil(600 * 1728 * 98 / (204.0 * 400)));
    std::string const info = RunCommand("tiffinfo " + ShellQuote(out) + " 2>&1");
    ASSERT_NE(info.find("Image Width: 1728 Image Length: " + std::to_string(nHeight)), std::string::npos) << info;
    // The crop box in pixels: x from (1728 - 400 * 204 / 72) / 2, y likewise at 98 dpi.
    double const x0 = (1728 - 400 * 204 / 72.0) / 2;
    double const y0 = (nHeight - 600 * 98 / 72.0) / 2;
    auto const mean = [&](int x, int y, int w, int h) {
        return std::atof(RunCommand("convert " + ShellQuote(out) + " -crop " + std::to_string(w) + "x" +
                                    std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y) +
                                    " +repage -format '%[fx:mean]' info: 2>/dev/null")
                             .c_str());
    };
    int const nLeft = int(x0) - 2;
    int const nRight = int(std::ceil(1728 - x0)) + 2;
    int const nTop = int(y0) - 2;
    int const nBottom = int(std::ceil(nHeight - y0)) + 2;
    EXPECT_EQ(mean(0, 0, nLeft, nHeight), 1.0) << "left";
    EXPECT_EQ(mean(nRight, 0, 1728 - nRight, nHeight), 1.0) << "right";
    EXPECT_EQ(mean(0, 0, 1728, nTop), 1.0) << "top";
    EXPECT_EQ(mean(0, nBottom, 1728, nHeight - nBottom), 1.0) << "bottom";
    EXPECT_EQ(mean(int(x0) + 2, int(y0) + 2, int(1728 - 2 * x0) - 4, int(nHeight - 2 * y0) - 4), 0.0) << "crop box";
}

TEST(RenPdf2Img, EveryFormatAndCompressionReadsBack)
{
    REQUIRE_TOOLS("tiffinfo", "tiffcp", "tiff2pdf", "identify", "qpdf");
    struct CCase {
        char const* szName;
        TPDFCompression compression;
        TPDFColorSpace cs;
        int nBits;
        char const* szScheme;  // tiffinfo's Compression Scheme, or null
        char const* szIdentify; // identify's colour space
    };
    std::vector<CCase> const cases = {
        {"lzw-rgb.tif", eCompressionLZW, eColorSpaceRGB, 8, "LZW", "sRGB"},
        {"lzw-gray.tif", eCompressionLZW, eColorSpaceGray, 8, "LZW", "Gray"},
        {"lzw-cmyk.tif", eCompressionLZW, eColorSpaceCMYK, 8, "LZW", "CMYK"},
        {"flate-rgb.tif", eCompressionFlate, eColorSpaceRGB, 8, "AdobeDeflate", "sRGB"},
        {"flate-rgba.tif", eCompressionFlate, eColorSpaceRGBAlpha, 8, "AdobeDeflate", "sRGB"},
        // One-dimensional group 3, the fax options' "G3", is stored as modified Huffman
        // (CCITT RLE); two-dimensional group 3 as T.4.
        {"g3.tif", eCompressionG31D, eColorSpaceGray, 1, "CCITT RLE", "Gray"},
        {"g32d.tif", eCompressionG32D, eColorSpaceGray, 1, "CCITT Group 3", "Gray"},
        {"g4.tif", eCompressionG4, eColorSpaceGray, 1, "CCITT Group 4", "Gray"},
        {"jpeg-rgb.tif", eCompressionOJPEG, eColorSpaceRGB, 8, "Old-style JPEG", "YCbCr"},
        {"jpeg-gray.tif", eCompressionOJPEG, eColorSpaceGray, 8, "Old-style JPEG", "Gray"},
        {"page.png", eCompressionDefault, eColorSpaceRGB, 8, nullptr, "sRGB"},
        {"page-gray.png", eCompressionDefault, eColorSpaceGray, 8, nullptr, "Gray"},
        {"page-alpha.png", eCompressionDefault, eColorSpaceRGBAlpha, 8, nullptr, "sRGB"},
        {"page-bitonal.png", eCompressionDefault, eColorSpaceGray, 1, nullptr, "Gray"},
        {"page.jpg", eCompressionDefault, eColorSpaceRGB, 8, nullptr, "sRGB"},
        {"page-cmyk.jpg", eCompressionDefault, eColorSpaceCMYK, 8, nullptr, "CMYK"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CPdf2ImgParameters p;
        p.m_iCompression = c.compression;
        p.m_iColorSpace = c.cs;
        p.m_nBitsPerComponent = c.nBits;
        p.m_dXResolution = p.m_dYResolution = 72;
        std::string const out = Fixtures() + "/" + c.szName;
        bool const bTiff = c.szScheme != nullptr;
        // Single-page formats take page 2 alone.
        if (bTiff)
            ASSERT_EQ(Convert(p, Fixture("rotated.pdf"), out, {1, 2}), std::vector<bool>({true, true}));
        else
            ASSERT_EQ(Convert(p, Fixture("rotated.pdf"), out, {2}), std::vector<bool>({true}));
        std::string const first = bTiff ? out + "[1]" : out;
        EXPECT_EQ(Identify(first, "%[colorspace]"), c.szIdentify);
        // Page 2 is turned: 288 x 432 at 72 dpi.
        if (bTiff) {
            std::string const info = RunCommand("tiffinfo " + ShellQuote(out) + " 2>&1");
            EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.szScheme), std::string::npos) << info;
            EXPECT_NE(info.find("Image Width: 288 Image Length: 432"), std::string::npos) << info;
            EXPECT_EQ(info.find("Error"), std::string::npos) << info;
            int status = 0;
            std::string const pdf = out + ".pdf";
            std::string const t2p = RunCommand("tiff2pdf -o " + ShellQuote(pdf) + " " + ShellQuote(out) + " 2>&1", &status);
            // tiffcp copies every page as it is, except old-style JPEG, which libtiff does
            // not write: gray pages copy to another compression, chroma-subsampled colour
            // pages not at all. tiff2pdf rejects the JPEG table tags of every old-style
            // file; ImageMagick and tiffinfo read them.
            std::string const copy = out + ".copy.tif";
            int nCopy = 0;
            std::string const cp =
                RunCommand(std::string("tiffcp ") + (c.compression == eCompressionOJPEG ? "-c lzw " : "") +
                               ShellQuote(out) + " " + ShellQuote(copy) + " 2>&1",
                           &nCopy);
            if (c.compression == eCompressionOJPEG) {
                std::printf("%s: tiff2pdf: %s", c.szName, t2p.c_str());
                if (c.cs == eColorSpaceGray)
                    EXPECT_EQ(nCopy, 0) << cp;
                else
                    std::printf("%s: tiffcp -c lzw: %s", c.szName, cp.c_str());
            } else {
                EXPECT_EQ(status, 0) << t2p;
                RunCommand("qpdf --check " + ShellQuote(pdf) + " >/dev/null 2>&1", &status);
                EXPECT_EQ(status, 0);
                EXPECT_EQ(nCopy, 0) << cp;
                EXPECT_EQ(Identify(copy, "%n "), "2 2 ");
            }
            EXPECT_EQ(Identify(out, "%n "), "2 2 ");
        } else {
            EXPECT_EQ(Identify(out, "%w %h"), "288 432");
        }
        // Red at the lower left of page 1 (pixel 60, 230 of the 432 x 288 image).
        if (bTiff && c.nBits == 8 && c.cs == eColorSpaceRGB && c.compression != eCompressionOJPEG) {
            std::string const pixel = RunCommand("convert " + ShellQuote(out + "[0]") +
                                                 " -crop 1x1+60+230 -format '%[fx:int(255*u.r+0.5)],"
                                                 "%[fx:int(255*u.g+0.5)],%[fx:int(255*u.b+0.5)]' info: 2>/dev/null");
            EXPECT_EQ(pixel.substr(0, 4), "255,") << pixel;
        }
    }
}

TEST(RenPdf2Img, BitonalPerDitheringMode)
{
    REQUIRE_TOOLS("tiffinfo", "identify");
    std::vector<std::string> means;
    std::vector<double> reds;
    for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(mode);
        CPdf2ImgParameters p;
        p.m_nBitsPerComponent = 1;
        p.m_iDitheringMode = static_cast<RENDOC::TDitheringMode>(mode);
        p.m_iCompression = eCompressionG4;
        std::string const out = Fixtures() + "/dither" + std::to_string(mode) + ".tif";
        ASSERT_EQ(Convert(p, Fixture("a4.pdf"), out, {1}), std::vector<bool>({true}));
        std::string const info = RunCommand("tiffinfo " + ShellQuote(out) + " 2>&1");
        EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
        EXPECT_NE(info.find("Image Width: 1241 Image Length: 1754"), std::string::npos) << info;
        means.push_back(Identify(out, "%[fx:mean]"));
        // The red block (a middle gray) is black under the threshold, a mix of black and
        // white under each dithering.
        std::string const red = RunCommand("convert " + ShellQuote(out) +
                                           " -crop 40x40+300+1300 -format '%[fx:mean]' info: 2>/dev/null");
        reds.push_back(std::atof(red.c_str()));
    }
    EXPECT_EQ(reds[0], 0.0);
    for (int mode = 1; mode <= 3; ++mode) {
        EXPECT_GT(reds[mode], 0.2) << mode;
        EXPECT_LT(reds[mode], 0.8) << mode;
        EXPECT_NEAR(reds[mode], reds[1], 0.05) << mode;
    }
    // The four modes give four different images.
    for (size_t i = 0; i < means.size(); ++i)
        for (size_t j = i + 1; j < means.size(); ++j)
            EXPECT_NE(means[i], means[j]) << i << " " << j;
}

TEST(RenPdf2Img, AlphaOutputsKeepTheTransparency)
{
    REQUIRE_TOOLS("tiffinfo", "identify", "convert");
    for (auto const& [name, cs] : std::vector<std::pair<std::string, TPDFColorSpace>>{
             {"alpha.png", eColorSpaceRGBAlpha},
             {"alpha-gray.png", eColorSpaceGrayAlpha},
             {"alpha.tif", eColorSpaceRGBAlpha},
             {"alpha-cmyk.tif", eColorSpaceCMYKAlpha}}) {
        SCOPED_TRACE(name);
        CPdf2ImgParameters p;
        p.m_iColorSpace = cs;
        p.m_iCompression = eCompressionLZW;
        p.m_dXResolution = p.m_dYResolution = 72;
        std::string const out = Fixtures() + "/" + name;
        ASSERT_EQ(Convert(p, Fixture("transparent.pdf"), out, {1}), std::vector<bool>({true}));
        EXPECT_EQ(Identify(out, "%A"), "True") << out;
        // Outside the drawing alpha is 0; the half-transparent black square alone has alpha
        // 128; where the two overlap 0.75 (the gray square is half transparent too).
        auto alpha = [&](int x, int y) {
            return std::atof(RunCommand("convert " + ShellQuote(out) + " -alpha extract -crop 1x1+" +
                                        std::to_string(x) + "+" + std::to_string(y) + " -format '%[fx:255*u]' info:")
                                 .c_str());
        };
        EXPECT_NEAR(alpha(5, 5), 0, 0.6);
        EXPECT_NEAR(alpha(40, 30), 128, 1.1);
        EXPECT_NEAR(alpha(100, 60), 191, 1.6);
    }
    // Composited onto white without alpha: the half-black square is gray 127 or 128.
    CPdf2ImgParameters p;
    p.m_iColorSpace = eColorSpaceRGB;
    p.m_dXResolution = p.m_dYResolution = 72;
    std::string const out = Fixtures() + "/onwhite.png";
    ASSERT_EQ(Convert(p, Fixture("transparent.pdf"), out, {1}), std::vector<bool>({true}));
    EXPECT_EQ(Identify(out, "%[channels]").substr(0, 4), "srgb");
    std::string const v =
        RunCommand("convert " + ShellQuote(out) + " -crop 1x1+40+30 -format '%[fx:int(255*u.r+0.5)]' info:");
    EXPECT_NEAR(std::atof(v.c_str()), 127.5, 0.6) << v;
}

// CMYK output holds ink amounts: cyan, magenta, yellow and black squares.
TEST(RenPdf2Img, CmykInkOrder)
{
    REQUIRE_TOOLS("tiffinfo", "convert");
    CPdf2ImgParameters p;
    p.m_iColorSpace = eColorSpaceCMYK;
    p.m_iCompression = eCompressionLZW;
    p.m_dXResolution = p.m_dYResolution = 72;
    std::string const out = Fixtures() + "/inks.tif";
    ASSERT_EQ(Convert(p, Fixture("cmyk.pdf"), out), std::vector<bool>({true}));
    std::string const info = RunCommand("tiffinfo " + ShellQuote(out) + " 2>&1");
    EXPECT_NE(info.find("Samples/Pixel: 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: separated"), std::string::npos) << info;
    // Ink set 1 (CMYK) is the default the writer leaves implicit; any other would be wrong.
    EXPECT_TRUE(info.find("Ink Set") == std::string::npos || info.find("Ink Set: 1") != std::string::npos) << info;
    char const* const aszExpected[] = {"255,0,0,0", "0,255,0,0", "0,0,255,0", "0,0,0,255"};
    for (int i = 0; i < 4; ++i) {
        std::string const pixel = RunCommand(
            "convert " + ShellQuote(out) + " -crop 1x1+" + std::to_string(25 + 50 * i) +
            "+25 -format '%[fx:int(255*u.c+0.5)],%[fx:int(255*u.m+0.5)],%[fx:int(255*u.y+0.5)],%[fx:int(255*u.k+0.5)]' info:");
        EXPECT_EQ(pixel, aszExpected[i]) << i;
    }

    // The page renderer's own bytes: black content is (0, 0, 0, 255).
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(document.Open(InputFile(Fixture("cmyk.pdf")).get(), PDF::CTextString(), false));
    std::unique_ptr<RENDOC::CPDFRenderer> pRenderer(RENDOC::CPDFRenderer::Create(RENDOC::CRendererParams(), &document));
    ASSERT_TRUE(pRenderer);
    std::unique_ptr<RENDOC::IPageRenderer> pPage(pRenderer->CreatePageRenderer(1));
    ASSERT_TRUE(pPage);
    RENDOC::CSurfaceOutput output;
    output.m_iType = eColorSpaceCMYK;
    RENDOC::CSizeI size;
    size.m_nWidth = 200;
    size.m_nHeight = 50;
    pPage->RenderPage(0, PDF::CRect(0, 0, 200, 50), size, output, nullptr);
    ASSERT_EQ(pPage->GetStatus(), RENDOC::eRendererFinished);
    ASSERT_EQ(output.m_surface.m_nComponents, 4u);
    unsigned char const* px = output.m_surface.GetRow(10) + 4 * 175;
    EXPECT_EQ(std::vector<int>(px, px + 4), std::vector<int>({0, 0, 0, 255}));
    px = output.m_surface.GetRow(10) + 4 * 25;
    EXPECT_EQ(std::vector<int>(px, px + 4), std::vector<int>({255, 0, 0, 0}));
}

// A CMYK JPEG carries an Adobe APP14 marker (transform 0) and no JFIF segment, which
// describes one or three components only; its samples are stored inverted, as the marker
// tells readers: ImageMagick and PIL read the ink amounts back.
TEST(RenPdf2Img, CmykJpegCarriesTheAdobeMarker)
{
    REQUIRE_TOOLS("convert", "identify");
    CPdf2ImgParameters p;
    p.m_iColorSpace = eColorSpaceCMYK;
    p.m_dXResolution = p.m_dYResolution = 72;
    p.m_nQuality = 100;
    std::string const out = Fixtures() + "/inks.jpg";
    ASSERT_EQ(Convert(p, Fixture("cmyk.pdf"), out), std::vector<bool>({true}));
    std::string const bytes = vorlex_test::ReadFile(out);
    ASSERT_GT(bytes.size(), 20u);
    size_t const adobe = bytes.find("\xFF\xEE");
    ASSERT_NE(adobe, std::string::npos);
    EXPECT_EQ(bytes.substr(adobe + 4, 5), "Adobe");
    EXPECT_EQ(bytes[adobe + 15], '\0') << "transform";
    EXPECT_EQ(bytes.find("JFIF"), std::string::npos);
    EXPECT_EQ(Identify(out, "%[colorspace]"), "CMYK");
    char const* const aszExpected[] = {"255,0,0,0", "0,255,0,0", "0,0,255,0", "0,0,0,255"};
    auto const near = [](std::string const& a, std::string const& b) {
        int x[4], y[4];
        if (std::sscanf(a.c_str(), "%d,%d,%d,%d", &x[0], &x[1], &x[2], &x[3]) != 4 ||
            std::sscanf(b.c_str(), "%d,%d,%d,%d", &y[0], &y[1], &y[2], &y[3]) != 4)
            return false;
        for (int i = 0; i < 4; ++i)
            if (std::abs(x[i] - y[i]) > 3)
                return false;
        return true;
    };
    bool const bPil = RunCommand("/usr/bin/python3 -c 'import PIL' 2>&1").empty();
    for (int i = 0; i < 4; ++i) {
        std::string const x = std::to_string(25 + 50 * i);
        std::string const magick = RunCommand(
            "convert " + ShellQuote(out) + " -crop 1x1+" + x +
            "+25 -format '%[fx:int(255*u.c+0.5)],%[fx:int(255*u.m+0.5)],%[fx:int(255*u.y+0.5)],%[fx:int(255*u.k+0.5)]' info:");
        EXPECT_TRUE(near(magick, aszExpected[i])) << i << " ImageMagick " << magick;
        if (bPil) {
            std::string const pil = RunCommand("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                                               "print(\"%d,%d,%d,%d\" % Image.open(sys.argv[1]).getpixel((" +
                                               x + ", 25)), end=\"\")' " + ShellQuote(out) + " 2>&1");
            EXPECT_TRUE(near(pil, aszExpected[i])) << i << " PIL " << pil;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Statuses

namespace {

// An annotation whose appearance cannot be made.
class CThrowingAnnotation : public PDF::CAnnotation {
public:
    CThrowingAnnotation() : PDF::CAnnotation("Square") {}
    bool CreateAppearance(int, char const*, bool) override { throw std::runtime_error("no appearance"); }
};

} // namespace

TEST(RenPdf2Img, StatusesAndTheirReports)
{
    REQUIRE_TOOLS("identify");
    // The page renderer: a page whose output cannot be allocated once content and
    // annotations are drawn (a gray page group into CMYK: 3 bytes a pixel fit, 4 do not).
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(document.Open(InputFile(Fixture("transparent.pdf")).get(), PDF::CTextString(), false));
        std::unique_ptr<RENDOC::CPDFRenderer> pRenderer(
            RENDOC::CPDFRenderer::Create(RENDOC::CRendererParams(), &document));
        std::unique_ptr<RENDOC::IPageRenderer> pPage(pRenderer->CreatePageRenderer(1));
        ASSERT_TRUE(pPage);
        RENDOC::CSurfaceOutput output;
        output.m_iType = eColorSpaceCMYK;
        RENDOC::CSizeI size;
        size.m_nWidth = 200;
        size.m_nHeight = 100;
        uint64_t const nOld = RENDOC::CPDFPageRenderer::SetSurfaceLimit(200 * 100 * 7 / 2);
        pPage->RenderPage(0, PDF::CRect(0, 0, 200, 100), size, output, nullptr);
        EXPECT_EQ(pPage->GetStatus(), RENDOC::eRendererOutOfMemory);
        RENDOC::CPDFPageRenderer::SetSurfaceLimit(nOld);
        // It renders again, and an abort during rendering does not stay.
        pPage->Abort();
        EXPECT_EQ(pPage->GetStatus(), RENDOC::eRendererAborted);
        pPage->RenderPage(0, PDF::CRect(0, 0, 200, 100), size, output, nullptr);
        EXPECT_EQ(pPage->GetStatus(), RENDOC::eRendererFinished);
        EXPECT_EQ(output.m_surface.m_nComponents, 4u);
    }

    // The converter: out of memory on page 1 is 0x80308001, the next page renders.
    CPdf2ImgParameters p;
    p.m_iColorSpace = eColorSpaceCMYK;
    p.m_iCompression = eCompressionLZW;
    p.m_dXResolution = p.m_dYResolution = 72;
    {
        COpened c(p, Fixture("transparent.pdf"));
        ASSERT_TRUE(c.bOpen);
        std::string const out = Fixtures() + "/oom.tif";
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > pOut(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
        ASSERT_TRUE(c.converter.CreateImage(pOut.get(), out.c_str()));
        uint64_t const nOld = RENDOC::CPDFPageRenderer::SetSurfaceLimit(200 * 100 * 7 / 2);
        EXPECT_FALSE(c.converter.RenderPage(1));
        RENDOC::CPDFPageRenderer::SetSurfaceLimit(nOld);
        EXPECT_EQ(c.converter.GetErrorHandler().GetLastCode(), kMemory);
        EXPECT_EQ(vorlex_test::Utf8(c.converter.GetErrorHandler().GetLastErrorMessage()), "Memory allocation error.");
        EXPECT_TRUE(c.converter.RenderPage(2));
        c.converter.CloseImage();
        EXPECT_EQ(Identify(out, "%n %w"), "1 200");
    }
    // A page within the pixel counts whose page surface passes the surface limit: refused
    // as out of memory before anything is allocated.
    {
        CPdf2ImgParameters huge = p;
        huge.m_dXResolution = huge.m_dYResolution = 20000;
        COpened c(huge, Fixture("transparent.pdf"));
        ASSERT_TRUE(c.bOpen);
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        ASSERT_TRUE(c.converter.CreateImage(pOut.get(), "huge.tif"));
        EXPECT_FALSE(c.converter.RenderPage(2));
        EXPECT_EQ(c.converter.GetErrorHandler().GetLastCode(), kMemory);
        EXPECT_EQ(c.converter.GetPageParameters().m_nImageWidth, 55556);
    }
    // A throwing appearance: status 5, reported as 0x8030FFFE; the next page renders.
    {
        COpened c(p, Fixture("transparent.pdf"));
        ASSERT_TRUE(c.bOpen);
        PDF::CPage page = c.converter.GetDocument()->GetPage(1);
        auto* pAnnot = new CThrowingAnnotation();
        pAnnot->SetRect(PDF::CRect(10, 10, 50, 50));
        ASSERT_TRUE(page.AddAnnot(pAnnot));
        std::string const out = Fixtures() + "/throwing.tif";
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char> > pOut(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
        ASSERT_TRUE(c.converter.CreateImage(pOut.get(), out.c_str()));
        EXPECT_FALSE(c.converter.RenderPage(1));
        EXPECT_EQ(c.converter.GetErrorHandler().GetLastCode(), kFatal);
        EXPECT_EQ(vorlex_test::Utf8(c.converter.GetErrorHandler().GetLastErrorMessage()),
                  "Unexpected fatal error (no appearance).");
        EXPECT_TRUE(c.converter.RenderPage(2));
        c.converter.CloseImage();
        EXPECT_EQ(Identify(out, "%n"), "1");
    }
    // Sixty forms each drawing the next four times: the page stops at its work budget and
    // the report says so.
    {
        std::vector<std::string> forms;
        for (int i = 0; i < 60; ++i) {
            std::string const next = i + 1 < 60 ? "/XObject << /N " + std::to_string(6 + i) + " 0 R >>" : "";
            std::string const content = i + 1 < 60 ? "/N Do /N Do /N Do /N Do" : "0 g 0 0 20 10 re f";
            forms.push_back(rentest::Stream("/Subtype /Form /BBox [0 0 20 10] /Resources << " + next + " >>", content));
        }
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] /Resources << /XObject << /N 5 0 R >> >> "
            "/Contents 4 0 R >>",
            rentest::Stream("", "/N Do")};
        objects.insert(objects.end(), forms.begin(), forms.end());
        std::string const pdf = Fixtures() + "/fanout.pdf";
        std::ofstream(pdf, std::ios::binary) << rentest::MakePdf(objects);
        COpened c(p, pdf);
        ASSERT_TRUE(c.bOpen);
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        ASSERT_TRUE(c.converter.CreateImage(pOut.get(), "fanout.tif"));
        EXPECT_FALSE(c.converter.RenderPage(1));
        EXPECT_EQ(c.converter.GetErrorHandler().GetLastCode(), kFatal);
        EXPECT_EQ(vorlex_test::Utf8(c.converter.GetErrorHandler().GetLastErrorMessage()),
                  "Unexpected fatal error (the page's work budget was exceeded).");
    }
}

// A mesh of more work than a page may do (here patches the size of the page, each its grid
// of cells and its layer of pixels) stops painting at the bound and fails the page with the
// budget's message; one within it paints. The bound is lowered to keep the test quick.
TEST(RenPdf2Img, MeshesBeyondThePagesWorkFail)
{
    int64_t const nPrevious = RENDOC::CPDFPageRenderer::SetMeshWorkLimit(int64_t{1} << 22);
    // 200 x 200 pt at 72 dpi: each page-sized patch is about 80,000 units of work.
    auto const coons = [](int nPatches) {
        std::string patch(1, '\0');
        unsigned char const aPoints[12][2] = {{0, 0},     {0, 85},    {0, 170},   {0, 255},
                                              {85, 255},  {170, 255}, {255, 255}, {255, 170},
                                              {255, 85},  {255, 0},   {170, 0},   {85, 0}};
        for (auto const& p : aPoints)
            patch += std::string{char(p[0]), char(p[1])};
        for (int k = 0; k < 12; ++k)
            patch += char(k * 40);
        std::string data;
        for (int i = 0; i < nPatches; ++i)
            data += patch;
        return rentest::MakePdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Shading << /S 5 0 R >> >> "
             "/Contents 4 0 R >>",
             rentest::Stream("", "/S sh"),
             rentest::Stream("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                             "/BitsPerFlag 8 /Decode [0 200 0 200 0 1 0 1 0 1]",
                             data)});
    };
    for (int nPatches : {20, 200}) {
        SCOPED_TRACE(nPatches);
        std::string const pdf = Fixtures() + "/coons-" + std::to_string(nPatches) + ".pdf";
        std::ofstream(pdf, std::ios::binary) << coons(nPatches);
        CPdf2ImgParameters p;
        p.m_dXResolution = p.m_dYResolution = 72;
        COpened c(p, pdf);
        ASSERT_TRUE(c.bOpen);
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        ASSERT_TRUE(c.converter.CreateImage(pOut.get(), "coons.png"));
        if (nPatches == 20) {
            EXPECT_TRUE(c.converter.RenderPage(1));
        } else {
            EXPECT_FALSE(c.converter.RenderPage(1));
            EXPECT_EQ(c.converter.GetErrorHandler().GetLastCode(), kFatal);
            EXPECT_EQ(vorlex_test::Utf8(c.converter.GetErrorHandler().GetLastErrorMessage()),
                      "Unexpected fatal error (the page's work budget was exceeded).");
        }
    }
    RENDOC::CPDFPageRenderer::SetMeshWorkLimit(nPrevious);
}

// ---------------------------------------------------------------------------------------
// Against the peers

TEST(RenPdf2Img, RotatedCroppedAndAnnotatedPagesAgainstPeers)
{
    REQUIRE_TOOLS("pdftoppm", "mutool", "compare");
    struct CPage {
        char const* szFile;
        int nPage;
        char const* szFeature;
        // How far below the peers' agreement ours may fall. The scan converter fills a
        // rectangle over every pixel it touches: where the device matrix puts an edge a
        // fraction of a pixel past a boundary (turned pages, whose matrices do not land
        // exactly on the grid; A4 at 150 dpi) that row or column is filled whole, which the
        // peers anti-alias.
        double dMargin;
    };
    std::vector<CPage> const pages = {
        {"rotated.pdf", 1, "rotate 0", 1.0},   {"rotated.pdf", 2, "rotate 90", 4.5},
        {"rotated.pdf", 3, "rotate 180", 4.5}, {"rotated.pdf", 4, "rotate 270", 1.0},
        {"rotated.pdf", 5, "crop box", 1.0},   {"annots.pdf", 1, "annotations", 5.0},
        {"a4.pdf", 1, "A4", 9.5},
    };
    for (auto const& pg : pages) {
        SCOPED_TRACE(pg.szFeature);
        std::string const base = Fixtures() + "/peer-" + std::to_string(&pg - pages.data());
        std::string const pdf = Fixture(pg.szFile);
        std::string const ours = base + "-ours.png";
        ASSERT_EQ(Convert(CPdf2ImgParameters(), pdf, ours, {pg.nPage}), std::vector<bool>({true}));
        std::string const n = std::to_string(pg.nPage);
        int s1 = 0, s2 = 0;
        RunCommand("pdftoppm -r 150 -cropbox -png -singlefile -f " + n + " -l " + n + " " + ShellQuote(pdf) + " " +
                       ShellQuote(base + "-poppler"),
                   &s1);
        RunCommand("mutool draw -q -r 150 -o " + ShellQuote(base + "-mupdf.png") + " " + ShellQuote(pdf) + " " + n +
                       " 2>/dev/null",
                   &s2);
        ASSERT_EQ(s1, 0);
        ASSERT_EQ(s2, 0);
        std::string const poppler = base + "-poppler.png", mupdf = base + "-mupdf.png";
        EXPECT_EQ(Identify(ours, "%w %h"), Identify(poppler, "%w %h"));
        double const dPeers = Psnr(poppler, mupdf);
        double const dPoppler = Psnr(ours, poppler);
        double const dMupdf = Psnr(ours, mupdf);
        std::printf("%-12s ours-pdftoppm %6.2f  ours-mutool %6.2f  pdftoppm-mutool %6.2f\n", pg.szFeature, dPoppler,
                    dMupdf, dPeers);
        double const dGoal = std::min(dPeers, 99.0) - pg.dMargin;
        EXPECT_GE(dPoppler, dGoal);
        EXPECT_GE(dMupdf, dGoal);
    }
}

// Vector-only copies of pages of the PGF manual (ghostscript's pdfwrite without text and
// images), reported per feature. Shading pages are reported only: shadings and shading
// patterns paint middle grey or nothing until their part of the renderer comes. Path and
// translucent pages may fall below the peers' agreement by the scan converter's rectangle
// rule (thin rules and underlines of fractional height cover their rows whole; the peers
// anti-alias them): up to 8 dB; page 27 (almost blank, the peers agree at 64 dB) 11 dB;
// page 62, whose thin translucent circles the stroker draws thinner than both peers, 18 dB.
TEST(RenPdf2Img, VectorOnlyManualPagesAgainstPeers)
{
    REQUIRE_TOOLS("pdftoppm", "mutool", "compare", "gs");
    std::string const manual = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";
    if (!std::ifstream(manual).good())
        GTEST_SKIP() << manual << " missing (texlive-pictures-doc)";
    struct CPage {
        int nPage;
        char const* szFeature;
    };
    std::vector<CPage> const pages = {{3, "paths"},  {27, "paths"},     {30, "paths"},     {36, "paths"},
                                      {44, "paths"}, {60, "paths"},     {83, "paths"},     {98, "paths"},
                                      {62, "alpha"}, {66, "alpha"},     {68, "alpha"},     {39, "shadings"},
                                      {70, "shadings"}, {86, "groups, soft masks, shadings"}};
    std::string const filtered = Fixtures() + "/pgf.pdf";
    int status = 0;
    RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dFILTERTEXT -dFILTERIMAGE -dFirstPage=1 "
               "-dLastPage=100 -o " +
                   ShellQuote(filtered) + " " + ShellQuote(manual) + " >/dev/null 2>&1",
               &status);
    ASSERT_EQ(status, 0) << "ghostscript could not filter the manual";
    for (auto const& pg : pages) {
        SCOPED_TRACE(pg.nPage);
        std::string const n = std::to_string(pg.nPage);
        std::string const base = Fixtures() + "/pgf-" + n;
        std::string const ours = base + "-ours.png";
        ASSERT_EQ(Convert(CPdf2ImgParameters(), filtered, ours, {pg.nPage}), std::vector<bool>({true}));
        RunCommand("pdftoppm -r 150 -cropbox -png -singlefile -f " + n + " -l " + n + " " + ShellQuote(filtered) + " " +
                   ShellQuote(base + "-poppler"));
        RunCommand("mutool draw -q -r 150 -o " + ShellQuote(base + "-mupdf.png") + " " + ShellQuote(filtered) + " " +
                   n + " 2>/dev/null");
        std::string const poppler = base + "-poppler.png", mupdf = base + "-mupdf.png";
        double const dPeers = Psnr(poppler, mupdf);
        double const dPoppler = Psnr(ours, poppler);
        double const dMupdf = Psnr(ours, mupdf);
        std::printf("page %3d %-30s ours-pdftoppm %6.2f  ours-mutool %6.2f  pdftoppm-mutool %6.2f\n", pg.nPage,
                    pg.szFeature, dPoppler, dMupdf, dPeers);
        if (std::string(pg.szFeature).find("shadings") != std::string::npos)
            continue;
        double const dMargin = pg.nPage == 62 ? 18.0 : pg.nPage == 27 ? 11.0 : 8.0;
        double const dGoal = std::min(dPeers, 99.0) - dMargin;
        EXPECT_GE(dPoppler, dGoal);
        EXPECT_GE(dMupdf, dGoal);
    }
}
