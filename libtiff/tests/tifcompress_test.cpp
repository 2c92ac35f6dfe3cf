// The MRC document compressor: its parameters, the pages it copies unchanged, the mixed
// raster content layout as tiffdump and tifffile read it, the page put together again from
// the layers against the input (ImageMagick compare), the per-class path, and the failures.
#include "tif_compress_testutil.h"
#include "vorlex_test_records.h"

#include <libtiff/tifcompress.h>
#include <libtiff/tifcompress_filters.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

using namespace tiftest;

namespace {

// Runs TIFF documents built in memory through the compressor and checks what comes out by reading
// it back with the library, by matching tag lines in tiffdump's text, and by having a script put
// the page together from its layers for ImageMagick to compare with the input. Tests that use
// outside tools or the rendered fixture pages skip themselves when those are absent, which an
// empty fixture directory name signals. Most tests follow one path: fill an SMrcPage, write it
// with WriteMrcDocument, pass the bytes to Compress, then inspect them. Later tests feed short
// data and a stream with limited room to provoke failures.
std::string const& MrcPagesDir()
{
    // The directory is worked out on the first call and kept for the whole run. The Python modules
    // are probed first, so a machine without them gets the empty name and not a script that fails
    // halfway.
    static std::string const dir = [] {
        if (std::system((vorlex_test::Python() + " -c 'import reportlab, PIL, numpy, tifffile' 2>/dev/null").c_str()) != 0)
            return std::string();
        return ScriptFixtureDir("tif_mrcpages.py", {"pdftoppm", "flock"});
    }();
    return dir;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; from a
// helper it would return to a test that carries on.
#define MRC_REQUIRE_PAGES()                                                                                            \
    if (MrcPagesDir().empty())                                                                                         \
    GTEST_SKIP() << "pdftoppm (poppler-utils), reportlab, Pillow, numpy and tifffile (python3-tifffile) are needed"

// The tools are looked up first: when one is absent, the || stops there and the fixture pages are
// not prepared for nothing.
#define MRC_REQUIRE_TOOLS()                                                                                            \
    if (!vorlex_test::HaveTool("tiffdump") || !vorlex_test::HaveTool("compare") || MrcPagesDir().empty())             \
    GTEST_SKIP() << "tiffdump (libtiff-tools), compare (imagemagick) and the page fixtures are needed"

struct SFixture {
    std::string name;
    // Left, top, right, bottom, with right and bottom exclusive: a box's width is b[2] - b[0].
    std::vector<std::array<int32_t, 4>> boxes;
};

// Each entry of the index is a name, a width, a height and a box list without blanks, such as
// 10,10,50,50;60,10,90,40, or a single dash for a page without pictures. Width and height are read
// to keep the fields in step and then dropped, as LoadPpm takes the size from the image itself.
std::vector<SFixture> Fixtures()
{
    std::vector<SFixture> out;
    std::ifstream in(MrcPagesDir() + "/index");
    std::string name, boxes;
    int w = 0, h = 0;
    while (in >> name >> w >> h >> boxes) {
        SFixture f{name, {}};
        std::stringstream list(boxes);
        std::string item;
        while (boxes != "-" && std::getline(list, item, ';')) {
            std::array<int32_t, 4> b{};
            std::sscanf(item.c_str(), "%d,%d,%d,%d", &b[0], &b[1], &b[2], &b[3]);
            f.boxes.push_back(b);
        }
        out.push_back(f);
    }
    return out;
}

// The pages a sweep over the fixtures takes: all but the legible pages after the first
// two, which repeat those two (one picture, two pictures) with other words and the
// pictures moved.
bool Sampled(SFixture const& f)
{
    // rfind with position 0 can match only at the very start, which makes it a test for the
    // prefix.
    return f.name.rfind("legible", 0) != 0 || f.name == "legible0.ppm" || f.name == "legible1.ppm";
}

// Reads a binary PPM with 8-bit samples and no comment lines in its header. The maximum value is
// read past and not used for scaling.
SMrcPage LoadPpm(std::string const& path)
{
    std::string const data = vorlex_test::ReadFile(path);
    std::istringstream in(data);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // The extraction stops in front of the single whitespace byte after the maximum value. It has
    // to be taken out here, or each sample would land one byte late and the colours would rotate.
    in.get();
    SMrcPage page = MrcPage(w, h, 3, 0);
    in.read(reinterpret_cast<char*>(page.samples.data()), static_cast<std::streamsize>(page.samples.size()));
    return page;
}

// The fifth number tells the kinds apart: 0 for the boxes that are to be cut out. bVector adds an
// entry of kind 1, which the lossless test expects to leave no picture in the output.
std::string XmlOf(SMrcPage const& page, std::vector<std::array<int32_t, 4>> const& boxes, bool bVector = false)
{
    std::vector<std::array<int32_t, 5>> pictures;
    for (auto const& b : boxes)
        pictures.push_back({b[0], b[1], b[2], b[3], 0});
    if (bVector)
        pictures.push_back({10, 10, 60, 60, 1});
    return PicturesXml(page.w, page.h, pictures);
}

// tiffdump of the page chain and of every SubIFD chain it names.
std::string Dump(std::string const& path)
{
    std::string dump = Shell("tiffdump " + vorlex_test::ShellQuote(path));
    // Matches a SubIFD tag with a single offset. That is enough for the chain, since the page
    // names its first sub-image and the others follow through their next-directory links.
    std::string const key = "SubIFD (330) LONG (4) 1<";
    // The dump grows while it is searched. The position is an index and not an iterator, so it
    // stays usable, and the appended text is searched in its turn.
    for (size_t at = dump.find(key); at != std::string::npos; at = dump.find(key, at + 1)) {
        // Takes the digits between the key and the closing bracket: for 1<5120> the offset is
        // 5120.
        std::string const offset = dump.substr(at + key.size(), dump.find('>', at) - at - key.size());
        dump += Shell("tiffdump -o " + offset + " " + vorlex_test::ShellQuote(path) + " | tail -n +3");
    }
    return dump;
}

int Occurrences(std::string const& text, std::string const& what)
{
    int n = 0;
    // Moves on by one character and not by the length of the match, so overlapping matches count
    // too: aa occurs twice in aaa.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The directories the assembling script reports and the ImageMagick AE (or PSNR) of its
// page against the input image.
struct SAssembled {
    // In chain order: the page, the background, the foreground, then the pictures with the last
    // one first.
    std::vector<std::string> directories;
    // Kept as the text compare prints. Lossless tests match it with 0 exactly, and the PSNR test
    // converts it to a number.
    std::string metric;
    std::string path;
};

// nPage counts from 0, unlike GetPage, which counts from 1. It is part of the output name, so the
// pages of one document do not overwrite each other.
SAssembled Assemble(std::string const& mrc, int nPage, std::string const& input, char const* szMetric = "AE")
{
    SAssembled a;
    std::string const out = mrc + "." + std::to_string(nPage) + ".assembled.tif";
    a.path = out;
    int status = 0;
    std::string const lines = Shell(vorlex_test::Python() + " " +
                                        vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/tif_mrcpages.py") +
                                        " assemble " + vorlex_test::ShellQuote(mrc) + " " + std::to_string(nPage) + " " +
                                        vorlex_test::ShellQuote(out),
                                    &status);
    EXPECT_EQ(status, 0) << lines;
    std::stringstream list(lines);
    std::string line;
    while (std::getline(list, line))
        a.directories.push_back(line);
    // compare also ends with a nonzero status when the images merely differ, so the metric is what
    // decides here and the status is not asked for.
    a.metric = Shell("compare -metric " + std::string(szMetric) + " " + vorlex_test::ShellQuote(input) + " " +
                     vorlex_test::ShellQuote(out) + " null:");
    return a;
}

std::string Write(std::string const& name, TBytes const& bytes)
{
    std::string const path = OutPath(name);
    WriteBytes(path, bytes);
    return path;
}

// An input page written as a TIFF of its own for compare.
std::string WriteInput(std::string const& name, SMrcPage page)
{
    // The page came by value, so the caller's copy keeps its picture list and mask while the file
    // for compare holds the image alone.
    page.xml.clear();
    page.maskW = 0;
    return Write(name, WriteMrcDocument({page}));
}

// ---------------------------------------------------------------------------
// Parameters.

TEST(MrcParameters, DefaultsAndValidity)
{
    TIFF::CCompressorParameters const d;
    for (int32_t c = 0; c < TIFF::kClassCount; ++c) {
        EXPECT_EQ(d.downSamplingFactor[c], 1.0);
        EXPECT_EQ(d.compression[c], 0);
        EXPECT_EQ(d.quality[c], 80);
    }
    EXPECT_EQ(d.layerDownSamplingFactor, 1.0);
    EXPECT_EQ(d.layerCompression, 0);
    EXPECT_EQ(d.layerQuality, 10);
    EXPECT_EQ(d.maskThreshold, -1);
    EXPECT_FALSE(d.recompressLossy || d.segmentPages || d.jpegAsNewStyle || d.convertToGray);
    EXPECT_TRUE(d.IsValid());

    // NaN needs a case of its own: a comparison with it is false, so a plain test for below 1
    // would let it through.
    double const nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // One entry is changed at a time and the rest stay at their defaults, so the verdict hangs on
    // that pair of class and compression. The same value can be right for one class and wrong for
    // another: 34715 is accepted for classes 2 and 4 and refused for 5 and 6, while 34712 is
    // accepted for 8 and refused for 2 and 7.
    struct {
        int32_t cls, compression;
        bool valid;
    } const compressions[] = {
        {2, 6, false},  {2, 7, false},  {2, 34712, false}, {2, 4, true},     {2, 34715, true},  {5, 2, false},
        {5, 4, false},  {5, 34715, false}, {5, 7, true},   {8, 3, false},    {8, 34712, true},  {10, 4, false},
        {6, 34715, false}, {9, 2, false}, {7, 5, true},    {7, 6, false},    {7, 7, false},     {7, 34712, false},
        {7, 3, false},  {0, 7, true},   {1, 4, true},      {3, 6, true},     {4, 34715, true},
    };
    for (auto const& c : compressions) {
        TIFF::CCompressorParameters p;
        p.compression[c.cls] = c.compression;
        EXPECT_EQ(p.IsValid(), c.valid) << "class " << c.cls << " compression " << c.compression;
    }
    for (int32_t layer : {2, 3, 4, 34715}) {
        TIFF::CCompressorParameters p;
        p.layerCompression = layer;
        EXPECT_FALSE(p.IsValid()) << layer;
    }
    // Factors below 1 or not finite would make empty cells: refused.
    for (double f : {0.0, 0.5, 0.999, -2.0, nan, inf, 5000.0}) {
        // Two separate objects, so the class factor and the layer factor must each be refused
        // alone. 5000 is in the list because the factor has an upper limit as well.
        TIFF::CCompressorParameters p;
        p.downSamplingFactor[8] = f;
        EXPECT_FALSE(p.IsValid()) << f;
        TIFF::CCompressorParameters q;
        q.layerDownSamplingFactor = f;
        EXPECT_FALSE(q.IsValid()) << f;
    }
    TIFF::CCompressorParameters p;
    p.downSamplingFactor[5] = 2.5;
    p.layerDownSamplingFactor = 300.0 / 70;
    EXPECT_TRUE(p.IsValid());
}

TEST(MrcParameters, BlockSizeOfFactors)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // The block side is 16 times the factor, rounded to the nearest whole number: 1.02 gives 16.32
    // and so 16, 300 / 70 gives 68.57 and so 69. Factors below 1 and those that are not finite
    // count as 1. A huge finite factor is held at the maximum, since converting 1.6e301 to a
    // 32-bit integer would be undefined.
    struct {
        double factor;
        int32_t block;
    } const cases[] = {{1.0, 16},  {2.0, 32},  {1.02, 16}, {1.5, 24}, {300.0 / 70, 69},
                       {0.5, 16},  {0.0, 16},  {-1, 16},   {nan, 16}, {std::numeric_limits<double>::infinity(), 16},
                       {1e300, TIFF::CDocumentCompressor::kMaxBlockSize}};
    for (auto const& c : cases)
        EXPECT_EQ(TIFF::CDocumentCompressor::BlockSizeOf(c.factor), c.block) << c.factor;
}

// ---------------------------------------------------------------------------
// Copies.

TEST(MrcCompressor, DefaultsCopyEveryPageUnchanged)
{
    if (!vorlex_test::HaveTool("tiffcmp"))
        GTEST_SKIP() << "tiffcmp (libtiff-tools) is needed";
    SMrcPage rgb = MrcPage(120, 90, 3, 200);
    for (size_t i = 0; i < rgb.samples.size(); ++i)
        rgb.samples[i] = static_cast<unsigned char>(i * 7);
    // The page names a picture, yet with segmentPages off it must not be cut out.
    rgb.xml = XmlOf(rgb, {{10, 10, 50, 50}});
    SMrcPage gray = MrcPage(70, 65, 1, 0);
    for (size_t i = 0; i < gray.samples.size(); ++i)
        gray.samples[i] = static_cast<unsigned char>(i);
    gray.compression = TIFF::eDeflate;
    SMrcPage bilevel = MrcPage(100, 40, 1, 0);
    bilevel.bits = 1;
    // One bit a pixel: 100 pixels take 13 bytes a row. The buffer from MrcPage was sized for whole
    // bytes and has to be replaced.
    bilevel.samples.assign(13 * 40, 0x5A);
    bilevel.compression = TIFF::eCCITTFax4;
    std::string const in = Write("defaults_in.tif", WriteMrcDocument({rgb, gray, bilevel}));
    bool bOk = false;
    std::string const out = Write("defaults_out.tif", Compress(ReadBytes(in), TIFF::CCompressorParameters(), &bOk));
    ASSERT_TRUE(bOk);
    // Starts at -1, so the check below cannot pass on a status that was never set.
    int status = -1;
    std::string const diff = Shell("tiffcmp " + in + " " + out, &status);
    EXPECT_EQ(status, 0) << diff;
}

TEST(MrcCompressor, EligibleSizesAndKinds)
{
    MRC_REQUIRE_TOOLS();
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    // A page must be longer than 64 pixels on at least one side: 64 x 64 is copied, while 65 x 10
    // and 10 x 65 are split into layers. Gray pages qualify when 0 is black, but not when 0 is
    // white.
    struct {
        char const* name;
        int32_t w, h, spp, photometric;
        bool segmented;
    } const cases[] = {
        {"64x64", 64, 64, 3, TIFF::eRGB, false},          {"65x10", 65, 10, 3, TIFF::eRGB, true},
        {"10x65", 10, 65, 3, TIFF::eRGB, true},           {"gray", 80, 80, 1, TIFF::eBlackIsZero, true},
        {"whiteiszero", 80, 80, 1, TIFF::eWhiteIsZero, false},
    };
    for (auto const& c : cases) {
        SMrcPage page = MrcPage(c.w, c.h, c.spp, 240);
        page.photometric = c.photometric;
        // A dark bar in columns 3 to 6 and rows 2 to 5, small enough for the 10-pixel sides, gives
        // each page something to set apart from the paper.
        for (int32_t y = 2; y < 6; ++y)
            std::fill_n(page.At(3, y), 4 * c.spp, 20);
        bool bOk = false;
        std::string const out = Write(std::string("eligible_") + c.name + ".tif", Compress(WriteMrcDocument({page}), params, &bOk));
        ASSERT_TRUE(bOk) << c.name;
        std::string const dump = Dump(out);
        EXPECT_EQ(dump.find("SubIFD") != std::string::npos, c.segmented) << c.name << "\n" << dump;
        EXPECT_EQ(dump.find("<18>") != std::string::npos, c.segmented) << c.name << "\n" << dump;
        // A page that is not split must come out exactly as it went in, not just without layers.
        if (!c.segmented) {
            int status = -1;
            std::string const in = WriteInput(std::string("eligible_in_") + c.name + ".tif", page);
            Shell("tiffcmp " + in + " " + out, &status);
            EXPECT_EQ(status, 0) << c.name;
        }
    }
}

TEST(MrcCompressor, PagesTooLargeForMemoryKeepToTheClassPath)
{
    vorlex_test::CLogCapture log({"libtiff"});
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    // 40000 x 9000 x 3 bytes claimed is more than 2^30; the data is a few bytes.
    SMrcPage page = MrcPage(1, 1, 3, 0);
    page.w = 40000;
    page.h = 9000;
    page.samples.assign(300, 7);
    page.compression = TIFF::eCompressionNone;
    page.xml = XmlOf(page, {{0, 0, 100, 100}});
    bool bOk = false;
    // Compression 0 for its class copies the page as it stands. The samples that are not there are
    // therefore no error, and the call succeeds.
    TBytes const bytes = Compress(WriteMrcDocument({page}), params, &bOk);
    EXPECT_TRUE(bOk);
    EXPECT_EQ(log.Count("Segmenting page"), 0);
    SDoc doc(bytes);
    CObjectPtr<TIFF::CPage> pPage(doc.pDoc->GetPage(1));
    ASSERT_TRUE(pPage);
    EXPECT_EQ(pPage->GetWidth(), 40000);
    EXPECT_EQ(pPage->GetSubImageCount(), 0);
}

// ---------------------------------------------------------------------------
// Mixed raster content pages.

TEST(MrcCompressor, LosslessLayersGiveThePageBack)
{
    MRC_REQUIRE_TOOLS();
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    for (SFixture const& f : Fixtures()) {
        if (!Sampled(f))
            continue;
        SMrcPage page = LoadPpm(MrcPagesDir() + "/" + f.name);
        page.xml = XmlOf(page, f.boxes, true);
        // sizeof counts the closing zero byte as well. The content does not matter, because the
        // test looks for the tag and does not interpret the profile.
        unsigned char const icc[] = "not a real profile, only bytes that travel";
        page.icc.assign(icc, icc + sizeof(icc));
        std::string const xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
        page.xmp.assign(xmp.begin(), xmp.end());
        // Made anew for each fixture, so the count below starts from zero.
        vorlex_test::CLogCapture log({"libtiff"});
        bool bOk = false;
        std::string const out = Write("lossless_" + f.name + ".tif", Compress(WriteMrcDocument({page}), params, &bOk));
        ASSERT_TRUE(bOk) << f.name;
        EXPECT_EQ(log.Count("Segmenting page 1."), 1) << f.name;

        std::string const dump = Dump(out);
        // Pictures, foreground and background are 16, the page 18; only the page has tag 41202.
        EXPECT_EQ(Occurrences(dump, "SubFileType (254) LONG (4) 1<16>"), static_cast<int>(f.boxes.size()) + 2)
            << dump;
        EXPECT_EQ(Occurrences(dump, "SubFileType (254) LONG (4) 1<18>"), 1) << dump;
        EXPECT_EQ(Occurrences(dump, "41202 (0xa0f2) ASCII"), 1) << dump;
        // Tag 34732 holds the image layer. Its first number is 1 for the background, 2 for the
        // mask and 3 for the foreground; the pictures share the 3 and are told apart by their
        // second number, 2.
        EXPECT_EQ(Occurrences(dump, "34732 (0x87ac) SHORT (3) 2<3 2>"), static_cast<int>(f.boxes.size())) << dump;
        EXPECT_EQ(Occurrences(dump, "34732 (0x87ac) SHORT (3) 2<3 1>"), 1) << dump;
        EXPECT_EQ(Occurrences(dump, "34732 (0x87ac) SHORT (3) 2<1 1>"), 1) << dump;
        EXPECT_EQ(Occurrences(dump, "34732 (0x87ac) SHORT (3) 2<2 1>"), 1) << dump;
        EXPECT_EQ(Occurrences(dump, "PageNumber (297) SHORT (3) 2<0 0>"), static_cast<int>(f.boxes.size()) + 3) << dump;
        // As many as there are colour images: the pictures and two layers. With the one-bit mask
        // page there are three directories besides the pictures, and one of them goes without the
        // profile.
        EXPECT_EQ(Occurrences(dump, "ICC Profile (34675)"), static_cast<int>(f.boxes.size()) + 2) << dump;
        EXPECT_EQ(Occurrences(dump, "SubIFD (330)"), 1) << dump;
        EXPECT_EQ(Occurrences(dump, "700 (0x2bc) BYTE"), 1) << dump;
        // The position is expected only where the left edge is above 0; a picture at the page edge
        // has no such tag.
        EXPECT_EQ(Occurrences(dump, "XPosition (286)"), static_cast<int>(std::count_if(
                                                       f.boxes.begin(), f.boxes.end(), [](auto const& b) { return b[0] > 0; })))
            << dump;

        std::string const in = WriteInput("lossless_in_" + f.name + ".tif", page);
        SAssembled const a = Assemble(out, 0, in);
        ASSERT_EQ(a.directories.size(), f.boxes.size() + 3) << f.name;
        EXPECT_EQ(a.directories[0], "page 1000 1200 0");
        EXPECT_EQ(a.directories[1], "background 1000 1200 0");
        EXPECT_EQ(a.directories[2], "foreground 1000 1200 0");
        for (size_t i = 0; i < f.boxes.size(); ++i) {
            auto const& b = f.boxes[f.boxes.size() - 1 - i]; // the last picture comes first
            EXPECT_EQ(a.directories[3 + i],
                      "picture " + std::to_string(b[2] - b[0]) + " " + std::to_string(b[3] - b[1]) + " 0");
        }
        // AE is the number of pixels that differ, so this asks for an exact copy. It can hold
        // because the layers have full size and lossless compression: each pixel survives in the
        // layer the mask picks for it, or in a picture.
        EXPECT_EQ(a.metric, "0") << f.name;
    }
}

TEST(MrcCompressor, JpegLayersAtReducedSize)
{
    MRC_REQUIRE_TOOLS();
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    params.layerCompression = TIFF::eJPEG;
    params.layerDownSamplingFactor = 300.0 / 70;
    params.compression[TIFF::eClassRGB] = TIFF::eJPEG;
    params.quality[TIFF::eClassRGB] = 75;
    for (SFixture const& f : Fixtures()) {
        if (!Sampled(f))
            continue;
        SMrcPage page = LoadPpm(MrcPagesDir() + "/" + f.name);
        // The boxes go in without the extra vector entry; the lossless test covers that one.
        page.xml = XmlOf(page, f.boxes);
        bool bOk = false;
        TBytes const bytes = Compress(WriteMrcDocument({page}), params, &bOk);
        ASSERT_TRUE(bOk) << f.name;
        std::string const out = Write("jpeg_" + f.name + ".tif", bytes);
        // Block side 69: layers of int(1000 / 4.3125 + 0.5) x int(1200 / 4.3125 + 0.5).
        SAssembled const a = Assemble(out, 0, WriteInput("jpeg_in_" + f.name + ".tif", page), "PSNR");
        ASSERT_GE(a.directories.size(), 3u);
        // The factor in use comes from the rounded block side, 69 / 16 = 4.3125. The requested
        // 4.2857 would give a width of 233 instead of 232.
        EXPECT_EQ(a.directories[1], "background 232 278 0");
        EXPECT_EQ(a.directories[2], "foreground 232 278 0");
        SDoc doc(bytes);
        CObjectPtr<TIFF::CPage> pPage(doc.pDoc->GetPage(1));
        ASSERT_TRUE(pPage);
        CObjectPtr<TIFF::CImage> pBackground(pPage->GetSubImage(0));
        ASSERT_TRUE(pBackground);
        EXPECT_EQ(pBackground->GetCompression(), TIFF::eJPEG);
        // The physical size stays: 232 pixels over 1000 / 300 inches.
        EXPECT_NEAR(pBackground->GetXResolution(), 232 * 300.0 / 1000, 1e-6);
        EXPECT_NEAR(pBackground->GetYResolution(), 278 * 300.0 / 1200, 1e-6);
        std::printf("[ PSNR ] %s: %s dB, %zu bytes\n", f.name.c_str(), a.metric.c_str(), bytes.size());
        // atof gives 0 for text that is not a number, so an error message from compare fails the
        // bound below.
        double const psnr = std::atof(a.metric.c_str());
        EXPECT_GT(psnr, 18.0) << f.name << ": " << a.metric;
    }
}

TEST(MrcCompressor, HalfSizeLayersKeepThePhysicalSize)
{
    MRC_REQUIRE_TOOLS();
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    params.layerDownSamplingFactor = 2.0;
    SMrcPage page = MrcPage(201, 150, 3, 230);
    page.xres = 0; // written as 72 on the mask page
    page.yres = 0;
    // Twenty rows of a bar 100 pixels long, the count being in samples.
    for (int32_t y = 40; y < 60; ++y)
        std::fill_n(page.At(30, y), 3 * 100, 10);
    bool bOk = false;
    TBytes const bytes = Compress(WriteMrcDocument({page}), params, &bOk);
    ASSERT_TRUE(bOk);
    SDoc doc(bytes);
    CObjectPtr<TIFF::CPage> pPage(doc.pDoc->GetPage(1));
    ASSERT_TRUE(pPage);
    EXPECT_EQ(pPage->GetXResolution(), 72.0);
    EXPECT_EQ(pPage->GetYResolution(), 72.0);
    // The parameters leave the bilevel class and the layers at compression 0. For the parts of a
    // split page that means a choice by the compressor: Group 4 for the mask and, below, LZW for
    // the layers.
    EXPECT_EQ(pPage->GetCompression(), TIFF::eCCITTFax4);
    CObjectPtr<TIFF::CImage> pBackground(pPage->GetSubImage(0));
    ASSERT_TRUE(pBackground);
    CObjectPtr<TIFF::CImage> pForeground(pBackground->GetNextImage());
    ASSERT_TRUE(pForeground);
    // The page has no picture list, so the chain must end after the two layers.
    EXPECT_FALSE(pForeground->GetNextImage());
    for (TIFF::CImage* p : {pBackground.get(), pForeground.get()}) {
        EXPECT_EQ(p->GetWidth(), 101); // int(201 / 2 + 0.5)
        EXPECT_EQ(p->GetHeight(), 75);
        EXPECT_EQ(p->GetCompression(), TIFF::eLZW);
        // The resolution follows the width really written: 101 of 201 pixels give about 36.18, not
        // exactly half of 72. The height divides evenly and gives 36.
        EXPECT_NEAR(p->GetXResolution(), 101 * 72.0 / 201, 1e-4);
        EXPECT_NEAR(p->GetYResolution(), 36.0, 1e-6);
    }
    EXPECT_EQ(pBackground->GetImageLayer()[0], 1);
    EXPECT_EQ(pForeground->GetImageLayer()[0], 3);
    // Factor 1 at the same page: layers at the page's size.
    params.layerDownSamplingFactor = 0.25; // below 1: taken as 1
    TBytes const same = Compress(WriteMrcDocument({page}), params, &bOk);
    ASSERT_TRUE(bOk);
    SDoc doc1(same);
    CObjectPtr<TIFF::CPage> pPage1(doc1.pDoc->GetPage(1));
    CObjectPtr<TIFF::CImage> pLayer(pPage1->GetSubImage(0));
    ASSERT_TRUE(pLayer);
    EXPECT_EQ(pLayer->GetWidth(), 201);
    EXPECT_EQ(pLayer->GetHeight(), 150);
}

// The reduced layers of a computed mask are made in one pass over the samples; they must be
// what the mask and colour steps and the layer filters give one after the other.
TEST(MrcCompressor, OnePassLayersMatchTheFilterChain)
{
    struct SCase {
        int32_t w, h, spp;
        double factor;
    };
    // The factors give block sides of 32, 69, 24 and 128. The last is larger than its 70 x 70
    // page, which leaves a single clipped block.
    SCase const cases[] = {{203, 151, 3, 2.0}, {301, 77, 3, 300.0 / 70}, {130, 97, 1, 1.5}, {70, 70, 3, 8.0}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " spp " << c.spp << " factor " << c.factor);
        SMrcPage page = MrcPage(c.w, c.h, c.spp, 0);
        uint32_t seed = static_cast<uint32_t>(c.w * 7 + c.h);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                // Unsigned arithmetic wraps in a defined way, so the noise is the same on each
                // platform and in each run.
                seed = seed * 1103515245u + 12345u;
                unsigned char* p = page.At(x, y);
                // Paper, strokes, and a dark band that leaves some blocks without paper.
                bool const bInk = ((x / 5 + y / 7) % 9 == 0) || (y > c.h / 2 && y < c.h / 2 + 20);
                // Ink is 20 to 79 and paper 200 to 249, the same in each channel. The midpoint
                // then lies between 110 and 164 and the threshold between 132 and 196, so the
                // computed mask parts ink from paper whatever the noise gives.
                for (int32_t k = 0; k < c.spp; ++k)
                    p[k] = static_cast<unsigned char>(bInk ? 20 + (seed >> 8) % 60 : 200 + (seed >> 16) % 50);
            }
        TIFF::CCompressorParameters params;
        params.segmentPages = true;
        params.layerDownSamplingFactor = c.factor;
        bool bOk = false;
        TBytes const bytes = Compress(WriteMrcDocument({page}), params, &bOk);
        ASSERT_TRUE(bOk);
        SDoc doc(bytes);
        CObjectPtr<TIFF::CPage> pPage(doc.pDoc->GetPage(1));
        ASSERT_TRUE(pPage);
        CObjectPtr<TIFF::CImage> pBackground(pPage->GetSubImage(0));
        ASSERT_TRUE(pBackground);
        CObjectPtr<TIFF::CImage> pForeground(pBackground->GetNextImage());
        ASSERT_TRUE(pForeground);

        // The same steps one after the other.
        CObjectPtr<RUV::CMemoryStream> pSink(new RUV::CMemoryStream(0, 8192));
        CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pSink.get(), nullptr, true));
        CObjectPtr<TIFF::CDocumentCompressor> pCompressor(new TIFF::CDocumentCompressor(pTarget.get(), params));
        // The same rounded block side the compressor works out from the factor. Another value
        // would shift the block grid and change the colours.
        int32_t const nBlock = TIFF::CDocumentCompressor::BlockSizeOf(c.factor);
        pCompressor->SetPageGeometry(c.w, c.h, nBlock);
        TIFF::CSegmentationParameters seg;
        seg.m_nWidth = c.w;
        seg.m_nHeight = c.h;
        seg.m_nSamplesPerPixel = c.spp;
        seg.m_nBlockSize = nBlock;
        TIFF::TStreamPtr pSamples(MemoryOf(page.samples).get());
        // The order matters: the colour step needs the mask, and the layer filters below need both
        // results in seg.
        ASSERT_TRUE(pCompressor->ComputeMask(pSamples, seg));
        ASSERT_TRUE(pCompressor->ComputeMissingColors(pSamples, seg));
        // The page itself stores the mask, so its samples must equal the mask of the separate
        // steps bit for bit.
        EXPECT_EQ(ReadAll(pPage->GetSamples().get()), ReadAll(seg.m_pMask.get()));
        TIFF::CResampleParameters resample;
        resample.m_nWidth = c.w;
        resample.m_nHeight = c.h;
        resample.m_nBitsPerSample = 8;
        resample.m_nSamplesPerPixel = c.spp;
        // Called after the input size is set; the output size compared below is read from the same
        // object.
        resample.SetDownSamplingFactor(c.factor);
        for (bool const bForeground : {true, false}) {
            // Both layers are drawn from the same sample stream, and the first pass leaves it at
            // its end.
            pSamples->Reset();
            TIFF::TStreamPtr pLayer(new TIFF::CSegmentationFilter(pSamples.get(), seg, bForeground, 10, TIFF::eLZW));
            // The new filter is built on the old one before pLayer lets go of it. The chain
            // therefore depends on the filter keeping a reference to its source.
            pLayer = new TIFF::CResampleFilter(pLayer.get(), resample);
            TIFF::CImage* pWritten = bForeground ? pForeground.get() : pBackground.get();
            EXPECT_EQ(pWritten->GetWidth(), resample.m_nOutputWidth);
            EXPECT_EQ(pWritten->GetHeight(), resample.m_nOutputHeight);
            TBytes const expected = ReadAll(pLayer.get());
            // Guards the comparison below: two reads that both stopped early could otherwise
            // agree.
            EXPECT_EQ(expected.size(), static_cast<size_t>(resample.m_nOutputWidth) * resample.m_nOutputHeight * c.spp);
            EXPECT_EQ(ReadAll(pWritten->GetSamples().get()), expected) << "foreground " << bForeground;
        }
    }
}

TEST(MrcCompressor, MaskFromTheInputPage)
{
    vorlex_test::CLogCapture log({"libtiff"});
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    SMrcPage page = MrcPage(100, 70, 3, 250);
    // A mask that says nothing of the samples: every fourth column paper.
    page.maskW = 100;
    page.maskH = 70;
    // 0x88 marks columns 0 and 4 of each byte as paper. A mask computed from this even page would
    // be all zeros, as 250 gives a threshold of 300, so finding this pattern again shows that the
    // input's mask was used.
    page.mask.assign(13 * 70, 0x88);
    for (int32_t y = 0; y < 70; ++y)
        page.mask[static_cast<size_t>(y) * 13 + 12] = 0x80;
    bool bOk = false;
    TBytes const bytes = Compress(WriteMrcDocument({page}), params, &bOk);
    ASSERT_TRUE(bOk);
    EXPECT_EQ(log.Count("Mask from input file not valid."), 0);
    SDoc doc(bytes);
    CObjectPtr<TIFF::CPage> pPage(doc.pDoc->GetPage(1));
    ASSERT_TRUE(pPage);
    EXPECT_EQ(ReadAll(pPage->GetSamples().get()), page.mask);

    // A mask of another size is ignored and the mask computed: a white page is all marks.
    page.maskW = 99;
    page.mask.assign(13 * 70, 0xFF);
    TBytes const other = Compress(WriteMrcDocument({page}), params, &bOk);
    ASSERT_TRUE(bOk);
    EXPECT_EQ(log.Count("Mask from input file not valid."), 1);
    SDoc doc2(other);
    CObjectPtr<TIFF::CPage> pPage2(doc2.pDoc->GetPage(1));
    EXPECT_EQ(ReadAll(pPage2->GetSamples().get()), TBytes(13 * 70, 0));
}

TEST(MrcCompressor, PicturesOverMostOfThePageAbort)
{
    MRC_REQUIRE_TOOLS();
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    SMrcPage page = MrcPage(100, 100, 3, 128);
    // 8600 of 10000 pixels, just over the 0.85 at which splitting the page is given up.
    page.xml = XmlOf(page, {{0, 0, 100, 86}});
    bool bOk = false;
    std::string const out = Write("abort.tif", Compress(WriteMrcDocument({page}), params, &bOk));
    ASSERT_TRUE(bOk);
    std::string const dump = Dump(out);
    // Copied by its class (compression 0: unchanged): no layers, no pictures.
    EXPECT_EQ(dump.find("SubIFD"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("34732"), std::string::npos) << dump;
    SDoc doc(ReadBytes(out));
    CObjectPtr<TIFF::CPage> pPage(doc.pDoc->GetPage(1));
    // Giving up must not lose anything: the page has to hold the original samples, without a fill
    // where the picture was.
    EXPECT_EQ(ReadAll(pPage->GetSamples().get()), page.samples);
}

TEST(MrcCompressor, GrayPagesHaveNoPicturesCut)
{
    MRC_REQUIRE_TOOLS();
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    SMrcPage page = MrcPage(90, 90, 1, 200);
    for (int32_t y = 10; y < 30; ++y)
        std::fill_n(page.At(10, y), 40, 30);
    // The box is valid and inside the page. It is passed over because the page has a single sample
    // per pixel, so the script must list just the page and its two layers.
    page.xml = XmlOf(page, {{5, 5, 50, 50}});
    bool bOk = false;
    std::string const out = Write("gray_pictures.tif", Compress(WriteMrcDocument({page}), params, &bOk));
    ASSERT_TRUE(bOk);
    SAssembled const a = Assemble(out, 0, WriteInput("gray_pictures_in.tif", page));
    ASSERT_EQ(a.directories.size(), 3u);
    EXPECT_EQ(a.directories[1], "background 90 90 0");
    EXPECT_EQ(a.metric, "0");
}

// Boxes outside the page, negative, empty or overlapping come from the page's own XML.
TEST(MrcCompressor, BoxesClippedSkippedAndOverlapping)
{
    MRC_REQUIRE_TOOLS();
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    SMrcPage page = MrcPage(400, 300, 3, 0);
    for (size_t i = 0; i < page.samples.size(); ++i)
        page.samples[i] = static_cast<unsigned char>((i * 31) ^ (i >> 7));
    // Boxes are cut to the 400 x 300 page before they are used: (-40, -30, 50, 60) becomes 50 x
    // 60, and (350, 250, 450, 350) becomes 50 x 50. What has no width or height left is dropped.
    // The straddling pair is listed in reverse, as pictures come last first.
    struct {
        char const* name;
        std::vector<std::array<int32_t, 4>> boxes;
        std::vector<std::string> pictures; // as the assembling script lists them
    } cases[] = {
        {"negative", {{-40, -30, 50, 60}}, {"picture 50 60 0"}},
        {"outside", {{500, 10, 600, 40}, {10, 400, 40, 500}, {-90, -90, -10, -10}}, {}},
        {"empty", {{50, 50, 50, 90}, {70, 100, 90, 100}, {100, 10, 150, 10}}, {}},
        {"straddling", {{350, 250, 450, 350}, {20, 20, 60, 70}}, {"picture 40 50 0", "picture 50 50 0"}},
    };
    std::vector<std::array<int32_t, 4>> overlapping;
    for (int i = 0; i < 100; ++i)
        overlapping.push_back({10 + i, 10 + i / 2, 40 + i, 30 + i / 2});
    for (auto& c : cases) {
        page.xml = XmlOf(page, c.boxes);
        bool bOk = false;
        std::string const out = Write(std::string("boxes_") + c.name + ".tif", Compress(WriteMrcDocument({page}), params, &bOk));
        ASSERT_TRUE(bOk) << c.name;
        SAssembled const a = Assemble(out, 0, WriteInput("boxes_in.tif", page));
        ASSERT_EQ(a.directories.size(), 3 + c.pictures.size()) << c.name;
        for (size_t i = 0; i < c.pictures.size(); ++i)
            EXPECT_EQ(a.directories[3 + i], c.pictures[i]) << c.name;
        // Holds for the dropped boxes too: what was not cut out as a picture has to come back from
        // the layers.
        EXPECT_EQ(a.metric, "0") << c.name;
    }
    // 100 overlapping boxes of 30 x 20: 60000 pixels counted, half the page; each later
    // picture shows the fill where it overlaps an earlier one, and the page still comes back.
    page.xml = XmlOf(page, overlapping);
    bool bOk = false;
    std::string const out = Write("boxes_overlapping.tif", Compress(WriteMrcDocument({page}), params, &bOk));
    ASSERT_TRUE(bOk);
    SAssembled const a = Assemble(out, 0, WriteInput("boxes_in.tif", page));
    // The page and its two layers besides the 100 pictures: no overlapping box may be merged or
    // dropped.
    EXPECT_EQ(a.directories.size(), 103u);
    EXPECT_EQ(a.metric, "0");
}

TEST(MrcCompressor, PageNumbersOverPaths)
{
    MRC_REQUIRE_TOOLS();
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    // The class of one-bit pages gets another compression than the input has, so the middle page
    // is really rewritten and not copied.
    params.compression[TIFF::eClassBilevel] = TIFF::eCCITTFax3;
    SMrcPage rgb = MrcPage(100, 80, 3, 220);
    rgb.xml = XmlOf(rgb, {{10, 10, 40, 40}});
    SMrcPage bilevel = MrcPage(100, 40, 1, 0);
    bilevel.bits = 1;
    bilevel.samples.assign(13 * 40, 0xF0);
    bilevel.compression = TIFF::eCCITTFax4;
    vorlex_test::CLogCapture log({"libtiff"});
    bool bOk = false;
    std::string const out = Write("numbers.tif", Compress(WriteMrcDocument({rgb, bilevel, rgb}), params, &bOk));
    ASSERT_TRUE(bOk);
    EXPECT_EQ(log.Count("Segmenting page 1."), 1);
    EXPECT_EQ(log.Count("Segmenting page 3."), 1);
    std::string const dump = Dump(out);
    // Four directories carry the number of the first page: the page, two layers and one picture.
    // The middle page has a single one. The tag counts from 0, the log and GetPage from 1.
    EXPECT_EQ(Occurrences(dump, "PageNumber (297) SHORT (3) 2<0 0>"), 4) << dump;
    EXPECT_EQ(Occurrences(dump, "PageNumber (297) SHORT (3) 2<1 0>"), 1) << dump;
    EXPECT_EQ(Occurrences(dump, "PageNumber (297) SHORT (3) 2<2 0>"), 4) << dump;
    SDoc doc(ReadBytes(out));
    ASSERT_EQ(doc.pDoc->GetPageCount(), 3);
    CObjectPtr<TIFF::CPage> pSecond(doc.pDoc->GetPage(2));
    EXPECT_EQ(pSecond->GetCompression(), TIFF::eCCITTFax3);
    // Both fax codings are lossless, so the recompressed page must give back the same bits.
    EXPECT_EQ(ReadAll(pSecond->GetSamples().get()), bilevel.samples);
}

// The words Tesseract reads on each image, lower case, letters only: one run over a list
// of the images, whose pages it ends with form feeds.
std::vector<std::vector<std::string>> Words(std::vector<std::string> const& images)
{
    std::string list;
    for (std::string const& image : images)
        list += image + "\n";
    // The number of images and a hash of their names keep the list files of different calls apart.
    std::string const listPath = OutPath("tesseract-" + std::to_string(images.size()) + "-" +
                                         std::to_string(std::hash<std::string>()(list)) + ".txt");
    vorlex_test::WriteFile(listPath, list);
    std::string const text =
        vorlex_test::RunCommand("OMP_THREAD_LIMIT=1 tesseract " + vorlex_test::ShellQuote(listPath) + " - 2>/dev/null");
    std::vector<std::vector<std::string>> pages(1);
    std::string word;
    // The added blank closes a word that ends right at the end of the text.
    for (char ch : text + " ") {
        // The cast is needed because isalpha is undefined for negative values, which bytes beyond
        // ASCII give where char is signed. Anything but a letter ends the word, so don't is read
        // as don and t.
        if (std::isalpha(static_cast<unsigned char>(ch))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            continue;
        }
        if (!word.empty()) {
            pages.back().push_back(word);
            word.clear();
        }
        if (ch == '\f')
            pages.emplace_back();
    }
    EXPECT_EQ(pages.size(), images.size()) << text.substr(0, 2000);
    // After a failed count the caller still indexes one list per image, so the result is brought
    // to that size.
    pages.resize(images.size());
    return pages;
}

// Four pages of text with photographs (both kinds of the legible pages twice), layers JPEG
// at factor 300/70 and quality 10, mask G4, pictures JPEG 75: Tesseract reads on the page
// put together again at least 98 % of the words it reads on the input, and the file is
// at most 0.3 of tiffcp -c jpeg:75's. Tesseract takes most of the time, the pages of each
// side in one run.
TEST(MrcCompressor, LegibleAndSmall)
{
    MRC_REQUIRE_TOOLS();
    if (!vorlex_test::HaveTool("tesseract") || !vorlex_test::HaveTool("tiffcp"))
        GTEST_SKIP() << "tesseract (tesseract-ocr) and tiffcp (libtiff-tools) are needed";
    std::vector<SMrcPage> pages;
    std::vector<std::string> names;
    for (SFixture const& f : Fixtures()) {
        // Takes the first four legible pages in index order; the assertion after the loop catches
        // a shorter index.
        if (f.name.rfind("legible", 0) != 0 || names.size() == 4)
            continue;
        SMrcPage page = LoadPpm(MrcPagesDir() + "/" + f.name);
        page.xml = XmlOf(page, f.boxes);
        pages.push_back(page);
        names.push_back(f.name);
    }
    ASSERT_EQ(pages.size(), 4u);
    TBytes const input = WriteMrcDocument(pages);
    std::string const in = Write("legible_in.tif", input);
    std::string const peer = OutPath("legible_tiffcp.tif");
    int status = -1;
    // The yardstick for size: the same input with each page compressed as one JPEG of the same
    // quality the pictures get.
    std::string const log = Shell("tiffcp -c jpeg:75 " + in + " " + peer, &status);
    ASSERT_EQ(status, 0) << log;

    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    params.layerCompression = TIFF::eJPEG;
    params.layerDownSamplingFactor = 300.0 / 70;
    params.compression[TIFF::eClassBilevel] = TIFF::eCCITTFax4;
    params.compression[TIFF::eClassRGB] = TIFF::eJPEG;
    params.quality[TIFF::eClassRGB] = 75;
    bool bOk = false;
    TBytes const bytes = Compress(input, params, &bOk);
    ASSERT_TRUE(bOk);
    std::string const out = Write("legible_mrc.tif", bytes);
    double const ratio = static_cast<double>(bytes.size()) / static_cast<double>(ReadBytes(peer).size());
    std::printf("[ SIZE ] MRC %zu bytes, tiffcp -c jpeg:75 %zu bytes: %.3f\n", bytes.size(), ReadBytes(peer).size(),
                ratio);
    EXPECT_LE(ratio, 0.3);

    std::vector<std::string> inputs, assembled, metrics;
    for (size_t i = 0; i < pages.size(); ++i) {
        // Compared with the original PPM, which is also what Tesseract reads for the first word
        // list.
        SAssembled const a = Assemble(out, static_cast<int>(i), MrcPagesDir() + "/" + names[i], "PSNR");
        inputs.push_back(MrcPagesDir() + "/" + names[i]);
        assembled.push_back(a.path);
        metrics.push_back(a.metric);
    }
    std::vector<std::vector<std::string>> const wordsBefore = Words(inputs);
    std::vector<std::vector<std::string>> const wordsAfter = Words(assembled);
    size_t nInput = 0, nFound = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        std::vector<std::string> const& before = wordsBefore[i];
        // A copy, because matched words are taken out of it.
        std::vector<std::string> after = wordsAfter[i];
        size_t n = 0;
        for (std::string const& w : before) {
            auto it = std::find(after.begin(), after.end(), w);
            if (it != after.end()) {
                ++n;
                // Each word read can answer for one word of the input only. If a word stands there
                // three times and is found twice, two are counted. Word order plays no part.
                after.erase(it);
            }
        }
        std::printf("[ WORDS ] %s: %zu of %zu, PSNR %s dB\n", names[i].c_str(), n, before.size(), metrics[i].c_str());
        // Without this a page on which nothing was read would pass, as 0 of 0 words meets the
        // bound below.
        EXPECT_GT(before.size(), 50u) << names[i];
        nInput += before.size();
        nFound += n;
    }
    // The share is taken over the four pages together, so one page may fall slightly below it if
    // the others make up for it.
    EXPECT_GE(static_cast<double>(nFound), 0.98 * static_cast<double>(nInput)) << nFound << " of " << nInput;
}

// ---------------------------------------------------------------------------
// The per-class path.

TEST(MrcCompressor, ClassPathGrayAtHalfSize)
{
    TIFF::CCompressorParameters params;
    params.compression[TIFF::eClassRGB] = TIFF::eLZW;
    params.compression[TIFF::eClassGray] = TIFF::eDeflate;
    // The factor is set for the RGB class alone and the gray class keeps 1. The output still has
    // to be half size: the factor comes from the class of the input page, the compression from the
    // gray class it is turned into.
    params.downSamplingFactor[TIFF::eClassRGB] = 2.0;
    params.convertToGray = true;
    SMrcPage page = MrcPage(80, 61, 3, 0);
    // The step of 3 sets the first sample of each pixel, and the page becomes pure red. (306 x 255
    // + 512) >> 10 gives 76, and averaging equal pixels does not change it.
    for (size_t i = 0; i < page.samples.size(); i += 3)
        page.samples[i] = 255; // red: gray 76
    page.xml = XmlOf(page, {});
    bool bOk = false;
    TBytes const bytes = Compress(WriteMrcDocument({page}), params, &bOk);
    ASSERT_TRUE(bOk);
    SDoc doc(bytes);
    CObjectPtr<TIFF::CPage> pPage(doc.pDoc->GetPage(1));
    ASSERT_TRUE(pPage);
    EXPECT_EQ(pPage->GetWidth(), 40);
    EXPECT_EQ(pPage->GetHeight(), 31); // int(61 / 2 + 0.5)
    EXPECT_EQ(pPage->GetSamplesPerPixel(), 1);
    EXPECT_EQ(pPage->GetPhotometric(), TIFF::eBlackIsZero);
    EXPECT_EQ(pPage->GetCompression(), TIFF::eDeflate);
    EXPECT_EQ(pPage->GetXResolution(), 150.0);
    EXPECT_EQ(ReadAll(pPage->GetSamples().get()), TBytes(40 * 31, 76));
    // The picture list has to travel with the page even though it names no pictures.
    EXPECT_TRUE(pPage->GetStream(TIFF::CDocumentCompressor::kOcrXmlTag));
}

TEST(MrcCompressor, ClassPathChoices)
{
    SMrcPage rgb = MrcPage(50, 40, 3, 90);
    for (size_t i = 0; i < rgb.samples.size(); ++i)
        rgb.samples[i] = static_cast<unsigned char>(i % 251);
    TBytes const input = WriteMrcDocument({rgb});
    // The output size is int(size / factor + 0.5). At factor 25 the 50 x 40 page becomes 2 x 2,
    // which is accepted. At factor 40 both sides come to 1, so the page keeps its size and only
    // the compression changes.
    struct {
        char const* name;
        int32_t compression;
        double factor;
        bool lossy;
        int32_t expectedCompression, expectedWidth;
    } const cases[] = {
        {"same compression, factor 1: copied", TIFF::eLZW, 1.0, false, TIFF::eLZW, 50},
        {"other compression", TIFF::eDeflate, 1.0, false, TIFF::eDeflate, 50},
        {"factor 2", TIFF::eLZW, 2.0, false, TIFF::eLZW, 25},
        {"factor below 1 taken as 1", TIFF::eLZW, 0.5, false, TIFF::eLZW, 50},
        {"NaN factor taken as 1", TIFF::eDeflate, std::numeric_limits<double>::quiet_NaN(), false, TIFF::eDeflate, 50},
        {"factor 25: an output of 2 pixels", TIFF::eLZW, 25.0, false, TIFF::eLZW, 2},
        {"factor 40: an output of 1 pixel keeps the size", TIFF::eDeflate, 40.0, false, TIFF::eDeflate, 50},
        {"JPEG", TIFF::eJPEG, 1.0, false, TIFF::eJPEG, 50},
    };
    for (auto const& c : cases) {
        TIFF::CCompressorParameters params;
        params.compression[TIFF::eClassRGB] = c.compression;
        params.downSamplingFactor[TIFF::eClassRGB] = c.factor;
        params.recompressLossy = c.lossy;
        bool bOk = false;
        TBytes const bytes = Compress(input, params, &bOk);
        ASSERT_TRUE(bOk) << c.name;
        SDoc doc(bytes);
        CObjectPtr<TIFF::CPage> pPage(doc.pDoc->GetPage(1));
        ASSERT_TRUE(pPage) << c.name;
        EXPECT_EQ(pPage->GetCompression(), c.expectedCompression) << c.name;
        EXPECT_EQ(pPage->GetWidth(), c.expectedWidth) << c.name;
        // Samples can be compared only at full size and without the loss of JPEG.
        if (c.expectedWidth == 50 && c.compression != TIFF::eJPEG) {
            EXPECT_EQ(ReadAll(pPage->GetSamples().get()), rgb.samples) << c.name;
        }
    }

    // A JPEG page is recompressed only with recompressLossy.
    TIFF::CCompressorParameters jpeg;
    jpeg.compression[TIFF::eClassRGB] = TIFF::eJPEG;
    bool bOk = false;
    TBytes const jpegPage = Compress(input, jpeg, &bOk);
    ASSERT_TRUE(bOk);
    TIFF::CCompressorParameters lzw;
    // Set for both colour classes, so the request for LZW holds whichever of them the JPEG page
    // falls into.
    lzw.compression[TIFF::eClassYCbCr] = TIFF::eLZW;
    lzw.compression[TIFF::eClassRGB] = TIFF::eLZW;
    TBytes const kept = Compress(jpegPage, lzw, &bOk);
    ASSERT_TRUE(bOk);
    // Without recompressLossy the request must have no effect at all: the file equals, byte for
    // byte, the one a plain copy gives.
    EXPECT_EQ(kept, Compress(jpegPage, TIFF::CCompressorParameters(), &bOk));
    lzw.recompressLossy = true;
    SDoc doc(Compress(jpegPage, lzw, &bOk));
    ASSERT_TRUE(bOk);
    EXPECT_EQ(CObjectPtr<TIFF::CPage>(doc.pDoc->GetPage(1))->GetCompression(), TIFF::eLZW);
}

// ---------------------------------------------------------------------------
// Failures.

TEST(MrcCompressor, ShortSamplesFailThePage)
{
    vorlex_test::CLogCapture log({"libtiff"});
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    SMrcPage page = MrcPage(100, 80, 3, 100);
    // Stored uncompressed, so the bytes cut off below are missing when the samples are read,
    // without a decoder in between.
    page.compression = TIFF::eCompressionNone;
    SMrcPage shortPage = page;
    shortPage.samples.resize(page.samples.size() - 700);
    bool bOk = true;
    // The short page stands between two good ones. The output must end after the first, so the
    // good third page is not written either once the second has failed.
    TBytes const bytes = Compress(WriteMrcDocument({page, shortPage, page}), params, &bOk);
    EXPECT_FALSE(bOk);
    EXPECT_EQ(log.Count("Couldn't read from samples."), 1);
    EXPECT_EQ(log.Count("Couldn't create mask."), 1);
    // The first page was written.
    SDoc doc(bytes);
    EXPECT_EQ(doc.pDoc->GetPageCount(), 1);

    // With pictures, the page copy is where the short data shows.
    shortPage.xml = XmlOf(shortPage, {{10, 10, 20, 20}});
    // The result bytes are of no interest here, only the outcome and the message. The short page
    // is now reported by the picture step, which comes before the mask.
    Compress(WriteMrcDocument({shortPage}), params, &bOk);
    EXPECT_FALSE(bOk);
    EXPECT_EQ(log.Count("Couldn't embed photographic pictures."), 1);
}

// An output stream that takes the first n bytes and refuses the rest.
class CFullStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    // The room is a limit on the position and not on the sum of the writes: going back and
    // overwriting earlier bytes still works when the stream is full.
    explicit CFullStream(uint64_t nRoom) : m_nRoom(nRoom) {}
    using RUV::CObject::IsValid;

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return static_cast<int64_t>(m_nLength); }
    bool OnIsSeekable() const override { return true; }
    bool OnReset() override { m_nPosition = 0; return true; }
    bool OnSkip(uint64_t n) override { m_nPosition += n; return true; }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t n) override { m_nPosition = static_cast<uint64_t>(n); return n >= 0; }
    uint64_t OnGetPreferredBufferSize() const override { return 4096; }
    // There is nothing to read back, since the written bytes are counted and not kept.
    uint64_t OnRead(unsigned char*, uint64_t) override { return 0; }
    uint64_t OnWrite(unsigned char const*, uint64_t n) override
    {
        // The position is tested first, because the unsigned difference would wrap to a huge room
        // once it is past the limit. With room for 100 bytes and the position at 90, a write of 30
        // takes 10 and the next one takes 0.
        uint64_t const nTaken = m_nPosition >= m_nRoom ? 0 : std::min(n, m_nRoom - m_nPosition);
        m_nPosition += nTaken;
        // The length is the furthest position a write has reached, so rewriting an earlier part
        // does not shorten it.
        m_nLength = std::max(m_nLength, m_nPosition);
        return nTaken;
    }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    uint64_t m_nRoom = 0, m_nPosition = 0, m_nLength = 0;
};

TEST(MrcCompressor, FailingWriterPerLayer)
{
    TIFF::CCompressorParameters params;
    params.segmentPages = true;
    SMrcPage page = MrcPage(300, 200, 3, 200);
    for (size_t i = 0; i < page.samples.size(); ++i)
        page.samples[i] = static_cast<unsigned char>((i * 13) ^ (i >> 5));
    page.xml = XmlOf(page, {{10, 10, 150, 90}, {160, 100, 290, 190}});
    TBytes const input = WriteMrcDocument({page});
    // The size of an undisturbed output sets the upper end of the range tried below.
    uint64_t const nFull = Compress(input, params).size();
    char const* const messages[] = {"Couldn't write image layer", "Couldn't write the first foreground layer.",
                                    "Couldn't write the background layer.", "Couldn't write the mask layer."};
    int seen[4] = {};
    // Output room from none to all of it: every step fails in its turn, once, and never crashes.
    uint64_t const nStep = std::max<uint64_t>(509, nFull / 80);
    for (uint64_t nRoom = 0; nRoom <= nFull + 64; nRoom += nStep) {
        vorlex_test::CLogCapture log({"libtiff"});
        // The input is opened anew in each round, so no round starts from stream positions the
        // last one left.
        SDoc doc(input);
        CObjectPtr<CFullStream> pOut(new CFullStream(nRoom));
        bool bOk = false;
        {
            // The inner block releases the compressor and the target before the log is counted, so
            // messages written while they close are included.
            CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
            CObjectPtr<TIFF::CDocumentCompressor> pCompressor(new TIFF::CDocumentCompressor(pTarget.get(), params));
            bOk = pCompressor->CopyPages(doc.pDoc.get(), 1, -1);
        }
        int nErrors = 0;
        for (int i = 0; i < 4; ++i) {
            seen[i] += log.Count(messages[i]) > 0 ? 1 : 0;
            nErrors += log.Count(messages[i]);
        }
        // A failed step must stop the page; a second message would mean that the next layer was
        // tried as well.
        EXPECT_LE(nErrors, 1) << nRoom;
        // A failed picture is reported twice, by the write itself and by the picture step around
        // it. The second message is not among the four counted.
        if (log.Count(messages[0])) {
            EXPECT_EQ(log.Count("Couldn't embed photographic pictures."), 1);
        }
        if (!bOk) {
            EXPECT_EQ(nErrors, 1) << nRoom;
        }
    }
    // Shows that the steps of room were fine enough to hit each of the four writes at least once.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(seen[i], 0) << messages[i];
}

TEST(MrcCompressor, UnwritableCompressionsFailTheirLayer)
{
    SMrcPage page = MrcPage(120, 100, 3, 220);
    page.xml = XmlOf(page, {{10, 10, 50, 50}});
    TBytes const input = WriteMrcDocument({page});
    // Each case sets one compression that cannot hold its image: fax coding for colour pictures
    // and layers, JPEG for the one-bit mask. The background has no case, as it shares its setting
    // with the foreground, which fails first.
    struct {
        char const* message;
        int32_t layer, picture, mask;
    } const cases[] = {
        {"Couldn't write image layer", 0, TIFF::eCCITTFax4, 0},
        {"Couldn't write the first foreground layer.", TIFF::eCCITTFax4, 0, 0},
        {"Couldn't write the mask layer.", 0, 0, TIFF::eJPEG},
    };
    for (auto const& c : cases) {
        vorlex_test::CLogCapture log({"libtiff"});
        TIFF::CCompressorParameters params;
        params.segmentPages = true;
        // IsValid refuses fax coding for the layers, but the compressor does not stop there: the
        // failure has to come from the write of the layer, with its own message.
        params.layerCompression = c.layer;
        params.compression[TIFF::eClassRGB] = c.picture;
        params.compression[TIFF::eClassBilevel] = c.mask;
        bool bOk = true;
        Compress(input, params, &bOk);
        EXPECT_FALSE(bOk) << c.message;
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
    }
}

} // namespace
