// The optimizer's stages together, through Open and SaveAs of the optimizer itself: the
// content rewriting painting what the image stage made of each image (mixed raster
// content layers, cut images, converted images), and the output's size at equal quality
// on real documents against qpdf and Ghostscript. Inputs come from
// pdfoptimizestages_fixtures.py and the texlive documentation; outputs are judged by
// qpdf --qdf (content), pikepdf (image dictionaries), pdfimages -list, pdftoppm and
// mutool renders compared with ImageMagick, and tesseract.
#include <rudadu/optimize/pdfoptimizer.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include "optimize/optimize_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using optimizetest::QdfContent;

namespace {

bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("compare") &&
           vorlex_test::HaveTool("pdfimages") && vorlex_test::HaveTool("img2pdf") &&
           optimizetest::PythonImports("pikepdf, PIL");
}

#define REQUIRE_PEERS()                                                                                              \
    do {                                                                                                             \
        if (!HavePeers())                                                                                            \
            GTEST_SKIP() << "needs qpdf, pdftoppm, pdfimages, img2pdf, ImageMagick compare and python3 with "      \
                            "pikepdf and PIL";                                                                      \
    } while (0)

std::string const& Fixtures()
{
    static std::string const dir =
        optimizetest::MakeFixtures("optstages-fixtures", "pdfoptimizestages_fixtures.py", "make");
    return dir;
}

std::string In(std::string const& name)
{
    return Fixtures() + "/" + name;
}

std::string Out(std::string const& name)
{
    return vorlex_test::ScratchPath("optstages-" + name);
}

bool Readable(std::string const& path)
{
    return RunCommand("test -r " + ShellQuote(path) + " && echo 1") == "1\n";
}

using optimizetest::TConfigure;

// Optimizes the input into the output; true when SaveAs succeeded. The inspection sees
// the optimizer after SaveAs, before Close clears its maps.
bool Optimize(std::string const& input, std::string const& output, TConfigure const& configure,
              TConfigure const& inspect = nullptr)
{
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    return optimizetest::Run(optimizer, input, output, configure, inspect);
}

// What pikepdf sees of the image XObjects of page 1, by resource name: the dictionary
// entries asked for, "-" for an absent one; a stream Mask is "stencil" or "image".
std::map<std::string, std::map<std::string, std::string>> XObjects(std::string const& path)
{
    std::string const script =
        "import pikepdf,sys\n"
        "p=pikepdf.open(sys.argv[1])\n"
        "xo=p.pages[0].Resources.get('/XObject',{})\n"
        "for k in sorted(xo.keys()):\n"
        "  s=xo[k]; m=s.get('/Mask')\n"
        "  m='-' if m is None else (('stencil' if m.get('/ImageMask') else 'image') if isinstance(m,pikepdf.Stream) "
        "else 'array')\n"
        "  cs=s.get('/ColorSpace'); cs='-' if cs is None else (str(cs) if isinstance(cs,pikepdf.Name) else "
        "str(cs[0]))\n"
        "  print(k[1:], str(s.get('/Subtype')), s.get('/Width',0), s.get('/Height',0), cs, m, "
        "'smask' if s.get('/SMask') is not None else '-', "
        "'imagemask' if s.get('/ImageMask') else '-', sep='\\t')\n";
    std::istringstream lines(RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path)));
    std::map<std::string, std::map<std::string, std::string>> result;
    std::string line;
    char const* const aKeys[] = {"Subtype", "Width", "Height", "ColorSpace", "Mask", "SMask", "ImageMask"};
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, field;
        std::getline(fields, name, '\t');
        for (char const* szKey : aKeys) {
            std::getline(fields, field, '\t');
            result[name][szKey] = field;
        }
    }
    return result;
}

std::string Check(std::string const& path)
{
    return RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1");
}

void ExpectClean(std::string const& path)
{
    std::string const check = Check(path);
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
}

// Renders pages first to last at the resolution with pdftoppm into files "<prefix>-N.ppm"
// (or .pgm with -gray); the names, in page order.
std::vector<std::string> Render(std::string const& pdf, std::string const& prefix, int nDpi, int nFirst, int nLast,
                                std::string const& options = "")
{
    RunCommand("rm -f " + ShellQuote(prefix) + "-*.p?m; pdftoppm " + options + " -r " + std::to_string(nDpi) +
               " -f " + std::to_string(nFirst) + " -l " + std::to_string(nLast) + " " + ShellQuote(pdf) + " " +
               ShellQuote(prefix));
    std::istringstream names(RunCommand("ls -1 " + ShellQuote(prefix) + "-*.p?m 2>/dev/null | sort -V"));
    std::vector<std::string> files;
    std::string name;
    while (std::getline(names, name))
        files.push_back(name);
    return files;
}

// ImageMagick's PSNR of two pictures in dB; 1000 for identical ones.
double Psnr(std::string const& a, std::string const& b)
{
    std::string const text = RunCommand("compare -metric PSNR " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
    return text.rfind("inf", 0) == 0 ? 1000 : std::atof(text.c_str());
}

long DifferentPixels(std::string const& a, std::string const& b)
{
    return std::atol(
        RunCommand("compare -metric AE " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1").c_str());
}

// The PSNR of the renders of two files over the pages given, the lowest page's.
double RenderPsnr(std::string const& a, std::string const& b, int nDpi, int nFirst, int nLast,
                  std::string const& options = "")
{
    std::vector<std::string> const ra = Render(a, Out("psnr-a"), nDpi, nFirst, nLast, options);
    std::vector<std::string> const rb = Render(b, Out("psnr-b"), nDpi, nFirst, nLast, options);
    if (ra.empty() || ra.size() != rb.size())
        return -1;
    double dLowest = 1000;
    for (size_t i = 0; i < ra.size(); ++i)
        dLowest = std::min(dLowest, Psnr(ra[i], rb[i]));
    return dLowest;
}

long FileSize(std::string const& path)
{
    return std::atol(RunCommand("stat -c %s " + ShellQuote(path) + " 2>/dev/null").c_str());
}

// The words tesseract reads on the 300-dpi gray render of page 1.
std::multiset<std::string> Words(std::string const& path)
{
    std::vector<std::string> const pages = Render(path, Out("ocr"), 300, 1, 1, "-gray");
    std::multiset<std::string> words;
    if (pages.empty())
        return words;
    std::istringstream text(RunCommand("tesseract " + ShellQuote(pages[0]) + " - 2>/dev/null"));
    std::string word;
    while (text >> word)
        words.insert(word);
    return words;
}

} // namespace

// --- Mixed raster content through the whole optimizer ------------------------------------

TEST(OptimizerStages, ScanBecomesLayersPaintedInOrder)
{
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("tesseract"))
        GTEST_SKIP() << "needs tesseract";
    std::string const out = Out("scan.pdf");
    size_t nPictures = 0;
    ASSERT_TRUE(Optimize(
        In("scan.pdf"), out, [](COptimizer& o) { o.SetProfile(eOptimizationProfileMrc); },
        [&](COptimizer& o) {
            ASSERT_EQ(o.m_mapMrcLayers.size(), 1u);
            nPictures = o.m_mapMrcLayers.begin()->second->m_aPictures.size();
        }));
    ExpectClean(out);
    // Both photographs are cut out.
    EXPECT_EQ(nPictures, 2u);

    // The page paints the background over the whole page, the foreground through its
    // stencil mask under the same matrix, then each picture under a matrix of its own.
    std::string const content = QdfContent(out, 1);
    std::regex const order("q\\n([0-9.]+) 0 0 ([0-9.]+) 0 0 cm\\n/(\\w+) Do\\n/(\\w+) Do\\n"
                           "((q\\n[0-9.]+ 0 0 [0-9.]+ [0-9.]+ [0-9.]+ cm\\n/\\w+ Do\\nQ\\n)+)Q");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(content, match, order)) << content;
    EXPECT_NEAR(std::atof(match[1].str().c_str()), 360.0, 1e-3);
    EXPECT_NEAR(std::atof(match[2].str().c_str()), 288.0, 1e-3);
    auto const xobjects = XObjects(out);
    auto const background = xobjects.find(match[3].str());
    auto const foreground = xobjects.find(match[4].str());
    ASSERT_NE(background, xobjects.end()) << content;
    ASSERT_NE(foreground, xobjects.end()) << content;
    EXPECT_EQ(background->second.at("Mask"), "-");
    EXPECT_EQ(background->second.at("ImageMask"), "-");
    EXPECT_EQ(foreground->second.at("Mask"), "stencil");
    // The background is at the layer resolution (70 dpi of 300), the mask at full size.
    EXPECT_LT(std::atoi(background->second.at("Width").c_str()), 1500 / 3);
    std::string const pictureRuns = match[5].str();
    std::regex const picture("q\\n([0-9.]+) 0 0 ([0-9.]+) ([0-9.]+) ([0-9.]+) cm\\n/(\\w+) Do\\nQ\\n");
    std::set<std::string> names;
    std::vector<std::vector<double>> boxes;
    for (std::sregex_iterator it(pictureRuns.begin(), pictureRuns.end(), picture), end; it != end; ++it) {
        names.insert((*it)[5].str());
        boxes.push_back({std::atof((*it)[1].str().c_str()), std::atof((*it)[2].str().c_str()),
                         std::atof((*it)[3].str().c_str()), std::atof((*it)[4].str().c_str())});
        auto const found = xobjects.find((*it)[5].str());
        ASSERT_NE(found, xobjects.end()) << (*it)[5].str();
        EXPECT_EQ(found->second.at("Mask"), "-");
    }
    EXPECT_EQ(names.size(), 2u) << pictureRuns;
    // Each picture lies on the photograph it was cut from (480 x 340 pixels at x 960, y 80
    // and 720 from the top; a picture's matrix is relative to the unit square of the
    // image) and covers most of it; the picture finder may leave a band of a photograph to
    // the layers.
    std::sort(boxes.begin(), boxes.end(), [](auto const& a, auto const& b) { return a[3] > b[3]; });
    double const aTop[] = {80, 720};
    for (size_t i = 0; i < boxes.size() && i < 2; ++i) {
        double const dBottom = 1.0 - (aTop[i] + 340) / 1200;
        double const dTop = 1.0 - aTop[i] / 1200;
        EXPECT_NEAR(boxes[i][0], 480.0 / 1500, 0.01) << i;
        EXPECT_NEAR(boxes[i][2], 960.0 / 1500, 0.01) << i;
        EXPECT_GE(boxes[i][3], dBottom - 0.01) << i;
        EXPECT_LE(boxes[i][3] + boxes[i][1], dTop + 0.01) << i;
        EXPECT_GE(boxes[i][1], (dTop - dBottom) / 2) << i;
    }

    // The text stays legible.
    std::multiset<std::string> const before = Words(In("scan.pdf"));
    std::multiset<std::string> const after = Words(out);
    size_t nFound = 0;
    for (std::string const& word : before)
        nFound += after.count(word) > 0 ? 1 : 0;
    ASSERT_GT(before.size(), 20u);
    EXPECT_GE(nFound * 100, before.size() * 98) << nFound << " of " << before.size();
    std::printf("scan: tesseract finds %zu of %zu words\n", nFound, before.size());

    // The page renders close to the scan; smaller than the input.
    double const dPsnr = RenderPsnr(In("scan.pdf"), out, 150, 1, 1);
    RecordProperty("psnr_150dpi", std::to_string(dPsnr));
    RecordProperty("bytes", std::to_string(FileSize(out)) + " of " + std::to_string(FileSize(In("scan.pdf"))));
    std::printf("scan: %ld bytes of %ld, PSNR at 150 dpi %.2f dB\n", FileSize(out), FileSize(In("scan.pdf")), dPsnr);
    EXPECT_GE(dPsnr, 25.0);
    EXPECT_LT(FileSize(out) * 4, FileSize(In("scan.pdf")));
}

// --- Content rewriting with the image stage ----------------------------------------------

// The analysis finds the clip, the image stage cuts the image to it, and the content
// paints the cut image under its clip matrix.
TEST(OptimizerStages, ClippedImageIsCutAndPaintedUnderItsClipMatrix)
{
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "needs mutool";
    std::string const out = Out("cut.pdf");
    bool bClipped = false;
    ASSERT_TRUE(Optimize(
        In("cut.pdf"), out,
        [](COptimizer& o) {
            o.m_bClipImages = true;
            o.m_iCntCompr = eComprAttemptFlate;
        },
        [&](COptimizer& o) {
            for (auto const& [nObj, pInfo] : o.m_mapImages)
                bClipped = bClipped || pInfo->m_bClipped;
        }));
    ExpectClean(out);
    EXPECT_TRUE(bClipped);
    std::string const content = QdfContent(out, 1);
    EXPECT_TRUE(std::regex_search(content, std::regex("200 0 0 100 0 0 cm\\nq\\n0.5 0 0 1 0 0 cm\\n/\\w+ Do\\nQ\\n")))
        << content;
    // pdfimages lists the cut image: 100 x 100 samples of the 200 x 100.
    std::string const list = RunCommand("pdfimages -list " + ShellQuote(out) + " 2>&1");
    EXPECT_TRUE(std::regex_search(list, std::regex("\\n\\s*1\\s+0\\s+image\\s+100\\s+100\\s+rgb"))) << list;
    // Rendered by mutool draw (pdftoppm resamples the whole and the cut image apart at the
    // sample edges): at most one level of 255 apart.
    std::string const a = Out("cut-a.ppm");
    std::string const b = Out("cut-b.ppm");
    RunCommand("mutool draw -q -r 72 -o " + ShellQuote(a) + " " + ShellQuote(In("cut.pdf")));
    RunCommand("mutool draw -q -r 72 -o " + ShellQuote(b) + " " + ShellQuote(out));
    std::string const pae = RunCommand("compare -metric PAE " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
    size_t const open = pae.find('(');
    ASSERT_NE(open, std::string::npos) << pae;
    EXPECT_LE(std::atof(pae.c_str() + open + 1), 1.0 / 255 + 1e-6) << pae;
}

// A page converted to gray: the content writes gray operators and every image is gray,
// the palette one too, and the JPEG whose data is smaller than its gray samples in Flate.
TEST(OptimizerStages, GrayConversionConvertsTheImagesToo)
{
    REQUIRE_PEERS();
    std::string const out = Out("gray.pdf");
    ASSERT_TRUE(Optimize(In("colour.pdf"), out, [](COptimizer& o) {
        o.m_bRewriteContent = true;
        o.m_iColorConversion = 3;
        o.m_iCntCompr = eComprAttemptFlate;
        o.m_iIndCompr = eComprAttemptFlate;
    }));
    ExpectClean(out);
    std::string const content = QdfContent(out, 1);
    EXPECT_FALSE(std::regex_search(content, std::regex("( rg| RG| k| K| sc| SC| scn| SCN| cs| CS)\\n"))) << content;
    EXPECT_TRUE(std::regex_search(content, std::regex("[0-9.]+ g\\n"))) << content;
    auto const xobjects = XObjects(out);
    ASSERT_EQ(xobjects.size(), 3u);
    for (auto const& [name, entries] : xobjects)
        EXPECT_EQ(entries.at("ColorSpace"), "/DeviceGray") << name;
    std::string const list = RunCommand("pdfimages -list " + ShellQuote(out) + " 2>&1");
    EXPECT_EQ(std::regex_search(list, std::regex("\\s(rgb|index|cmyk)\\s")), false) << list;
    // Against the input's colour render turned gray colorimetrically (luminance in linear
    // light, sRGB-encoded), as the conversion does; poppler's own gray render weighs the
    // components plainly and differs by up to 25 levels on saturated colours.
    std::vector<std::string> const colour = Render(In("colour.pdf"), Out("gray-in"), 72, 1, 1);
    std::vector<std::string> const gray = Render(out, Out("gray-out"), 72, 1, 1, "-gray");
    ASSERT_EQ(colour.size(), 1u);
    ASSERT_EQ(gray.size(), 1u);
    std::string const reference = Out("gray-ref.pgm");
    RunCommand("convert " + ShellQuote(colour[0]) + " -colorspace RGB -grayscale Rec709Luminance -colorspace sRGB " +
               "-colorspace gray -depth 8 " + ShellQuote(reference));
    double const dPsnr = Psnr(reference, gray[0]);
    std::printf("gray conversion: PSNR %.2f dB against the colorimetric gray of the input's render, %.2f dB "
                "against poppler's gray render\n",
                dPsnr, RenderPsnr(In("colour.pdf"), out, 72, 1, 1, "-gray"));
    EXPECT_GE(dPsnr, 40.0);
}

// --- Size at equal quality on real documents --------------------------------------------

namespace {

std::string const c_texdoc = "/usr/share/doc/texlive-doc";

// Lossless: duplicates removed, images kept or tried with Flate (and G4 for bitonal ones).
void Lossless(COptimizer& o)
{
    o.SetProfile(eOptimizationProfileDefault);
    o.m_bRemoveDuplicates = true;
    o.SetContinuousCompression(eComprAttemptFlate | eComprAttemptExisting);
    o.SetIndexedCompression(eComprAttemptFlate | eComprAttemptExisting);
    o.SetBitonalCompression(eComprAttemptFlate | eComprAttemptG4 | eComprAttemptExisting);
}

// Lossy, as Ghostscript's /ebook: 150-dpi targets above 225 dpi, DCT at quality 0.75;
// an image left as it is keeps its data (no JPEG encoded again).
void Lossy(COptimizer& o)
{
    Lossless(o);
    o.m_bSkipUnchanged = true;
    o.SetContinuousCompression(eComprAttemptDCT | eComprAttemptFlate | eComprAttemptExisting);
    o.m_dColorResolution = 150;
    o.m_dColorThreshold = 225;
    o.m_dGrayResolution = 150;
    o.m_dGrayThreshold = 225;
    o.m_dQuality = 0.75;
}

} // namespace

TEST(OptimizerStages, LosslessAtMostQpdfsSizeRenderingTheSame)
{
    REQUIRE_PEERS();
    std::vector<std::string> files;
    for (char const* sz : {"latex/base/alltt.pdf", "latex/base/clsguide.pdf", "latex/getmap/getmap.pdf",
                           "generic/pgf/pgfmanual.pdf"})
        if (Readable(c_texdoc + "/" + sz))
            files.push_back(c_texdoc + "/" + sz);
    if (files.empty())
        GTEST_SKIP() << "needs texlive-latex-base-doc";
    long nOurs = 0;
    long nQpdf = 0;
    for (std::string const& file : files) {
        std::string const stem = file.substr(file.rfind('/') + 1);
        std::string const ours = Out("lossless-" + stem);
        std::string const qpdf = Out("qpdf-" + stem);
        ASSERT_TRUE(Optimize(file, ours, Lossless)) << file;
        RunCommand("qpdf --recompress-flate --object-streams=generate " + ShellQuote(file) + " " + ShellQuote(qpdf));
        std::printf("%s: %ld bytes in, ours %ld, qpdf %ld\n", stem.c_str(), FileSize(file), FileSize(ours),
                    FileSize(qpdf));
        nOurs += FileSize(ours);
        nQpdf += FileSize(qpdf);
        // The first pages and the first page with an image render the same.
        std::vector<std::string> const a = Render(file, Out("ll-a"), 72, 1, 3);
        std::vector<std::string> const b = Render(ours, Out("ll-b"), 72, 1, 3);
        ASSERT_EQ(a.size(), b.size()) << file;
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(DifferentPixels(a[i], b[i]), 0) << file << " page " << i + 1;
    }
    // In all: the writer's line-broken dictionaries and object streams by category cost a
    // small file up to 1 % more than qpdf's compact form, duplicates removed win it back.
    std::printf("lossless in all: ours %ld, qpdf %ld\n", nOurs, nQpdf);
    EXPECT_LE(nOurs, nQpdf);
    RecordProperty("bytes", std::to_string(nOurs) + " ours, " + std::to_string(nQpdf) + " qpdf");
}

TEST(OptimizerStages, LossyAsCloseAsGhostscriptsEbook)
{
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "needs ghostscript";
    // Photographs at 300 dpi, and a document of JPEG photographs painted at 84 to 173 dpi.
    std::vector<std::pair<std::string, int>> files = {{In("photos.pdf"), 2}};
    if (Readable(c_texdoc + "/latex/fitbox/sample.pdf"))
        files.emplace_back(c_texdoc + "/latex/fitbox/sample.pdf", 2);
    long nOurs = 0;
    long nGs = 0;
    for (auto const& [file, nPages] : files) {
        std::string const stem = file.substr(file.rfind('/') + 1);
        std::string const ours = Out("lossy-" + stem);
        std::string const gs = Out("gs-" + stem);
        ASSERT_TRUE(Optimize(file, ours, Lossy)) << file;
        RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dPDFSETTINGS=/ebook -sOutputFile=" +
                   ShellQuote(gs) + " " + ShellQuote(file));
        double const dOurs = RenderPsnr(file, ours, 150, 1, nPages);
        double const dGs = RenderPsnr(file, gs, 150, 1, nPages);
        std::printf("%s: %ld bytes in, ours %ld at %.2f dB, gs /ebook %ld at %.2f dB\n", stem.c_str(), FileSize(file),
                    FileSize(ours), dOurs, FileSize(gs), dGs);
        EXPECT_GE(dOurs, dGs) << file;
        if (file == In("photos.pdf")) {
            // Both 1500 x 1050 photographs painted at 300 dpi become 750 x 525 JPEGs.
            std::string const list = RunCommand("pdfimages -list " + ShellQuote(ours) + " 2>&1");
            std::regex const row("\\n\\s*\\d+\\s+\\d+\\s+image\\s+750\\s+525\\s+rgb\\s+3\\s+8\\s+jpeg");
            auto const rows = std::distance(std::sregex_iterator(list.begin(), list.end(), row), std::sregex_iterator());
            EXPECT_EQ(rows, 2) << list;
            EXPECT_LT(FileSize(ours), FileSize(gs) * 3 / 2);
        }
        nOurs += FileSize(ours);
        nGs += FileSize(gs);
    }
    RecordProperty("bytes", std::to_string(nOurs) + " ours, " + std::to_string(nGs) + " gs");
}
