// The Netpbm, bitmap and GIF codecs against their peers: files made by netpbm,
// ImageMagick, gifsicle and giflib's tools read as bmptopnm, giftopnm and pnmdepth read
// them, and our files read back by those tools.
#include "pdfcodec_testutil.h"

#include "image/pdfcodecsamples.h"

#include <gtest/gtest.h>

#include <gif/gif.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <map>

namespace {

using namespace codectest;
using PDF::codec::GetSample;

std::string Q(std::string const& path)
{
    return ShellQuote(path);
}

// Every pixel as 8-bit red, green, blue: palettes applied, gray repeated, 16 bits cut to
// their high byte.
std::vector<TBytes> RGBOf(TPage const& page)
{
    std::vector<TBytes> out;
    for (TBytes const& row : page.rows) {
        TBytes rgb;
        for (int32_t x = 0; x < page.nWidth; ++x) {
            size_t const i = static_cast<size_t>(x) * page.nComponents;
            if (page.eColorSpace == eColorSpaceIndexed) {
                uint32_t const k = GetSample(row.data(), i, page.nBits);
                rgb.insert(rgb.end(), page.palette.begin() + 3 * k, page.palette.begin() + 3 * k + 3);
                continue;
            }
            int const nGray = page.eColorSpace == eColorSpaceGray || page.eColorSpace == eColorSpaceGrayAlpha;
            for (int c = 0; c < 3; ++c) {
                uint32_t v = GetSample(row.data(), i + (nGray ? 0 : c), page.nBits);
                if (page.nBits == 16)
                    v >>= 8;
                else if (page.nBits < 8)
                    v = v * 255 / ((1u << page.nBits) - 1);
                rgb.push_back(static_cast<unsigned char>(v));
            }
        }
        out.push_back(rgb);
    }
    return out;
}

std::vector<TBytes> RGBOf(TPnm const& pnm)
{
    std::vector<TBytes> out;
    for (int y = 0; y < pnm.nHeight; ++y) {
        TBytes const row = pnm.Row(y);
        TBytes rgb;
        for (int x = 0; x < pnm.nWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                uint32_t v;
                if (pnm.bBitmap)
                    v = GetSample(row.data(), static_cast<size_t>(x), 1) ? 0 : 255;
                else {
                    size_t const i = static_cast<size_t>(x) * pnm.nDepth + (pnm.nDepth >= 3 ? c : 0);
                    v = GetSample(row.data(), i, pnm.nMaxValue > 255 ? 16 : 8);
                    if (pnm.nMaxValue > 255)
                        v >>= 8;
                    else if (pnm.nMaxValue != 255)
                        v = v * 255 / pnm.nMaxValue;
                }
                rgb.push_back(static_cast<unsigned char>(v));
            }
        }
        out.push_back(rgb);
    }
    return out;
}

// --- PBM, PGM, PPM ----------------------------------------------------------------------

class PbmPeers : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOLS("pbmmake", "pgmramp", "ppmpat", "pnmdepth", "pnmtoplainpnm", "pnmtopng", "pngtopam"); }
};

// Samples at the codec's depth equal the file's samples rescaled by pnmdepth to that
// depth's maximum; bitmaps come out with 0 = black.
TEST_F(PbmPeers, ReadsEveryFormAsPnmdepthDoes)
{
    struct TCase {
        char const* szMake;
        int nMax;      // the file's maximum value
        int nBits;     // expected depth
        int nComponents;
    };
    TCase const cases[] = {
        {"pbmmake -g 37 5", 1, 1, 1},
        {"pgmramp -lr 41 3 | pnmdepth 1", 1, 1, 1},
        {"pgmramp -lr 41 3 | pnmdepth 3", 3, 2, 1},
        {"pgmramp -lr 41 3 | pnmdepth 15", 15, 4, 1},
        {"pgmramp -lr 41 3 | pnmdepth 100", 100, 8, 1},
        {"pgmramp -lr 41 3", 255, 8, 1},
        {"pgmramp -lr 41 3 | pnmdepth 1000", 1000, 16, 1},
        {"pgmramp -lr 41 3 | pnmdepth 65535", 65535, 16, 1},
        {"ppmpat -gingham2 33 6", 255, 8, 3},
        {"ppmpat -gingham2 33 6 | pnmdepth 15", 15, 4, 3},
        {"ppmpat -gingham2 33 6 | pnmdepth 100", 100, 8, 3},
        {"ppmpat -gingham2 33 6 | pnmdepth 65535", 65535, 16, 3},
    };
    for (TCase const& c : cases) {
        for (bool bPlain : {false, true}) {
            SCOPED_TRACE(std::string(c.szMake) + (bPlain ? " plain" : " raw"));
            std::string const file = ScratchFile("in.pnm");
            ASSERT_TRUE(Shell("(" + std::string(c.szMake) + ")" + (bPlain ? " | pnmtoplainpnm" : "") + " > " + Q(file)));
            std::string name;
            TPage const page = ReadImage(ReadBytes(file), &name);
            ASSERT_EQ("PBM", name);
            ASSERT_GT(page.nHeight, 0);
            EXPECT_EQ(c.nBits, page.nBits);
            EXPECT_EQ(c.nComponents, page.nComponents);
            EXPECT_EQ(96.0, page.dXDPI);
            int const nTargetMax = (1 << c.nBits) - 1;
            TPnm const ref = PnmOf(c.nBits == 1 && c.nMax == 1 && std::string(c.szMake).find("pbm") == 0
                                       ? "pamtopnm " + Q(file)
                                       : "pnmdepth " + std::to_string(nTargetMax) + " " + Q(file));
            ASSERT_EQ(page.nWidth, ref.nWidth);
            ASSERT_EQ(page.nHeight, ref.nHeight);
            size_t const nSamples = static_cast<size_t>(page.nWidth) * page.nComponents;
            for (int y = 0; y < page.nHeight; ++y) {
                TBytes const refRow = ref.Row(y);
                for (size_t i = 0; i < nSamples; ++i) {
                    uint32_t const ours = GetSample(page.rows[y].data(), i, page.nBits);
                    uint32_t const theirs = ref.bBitmap ? 1u - GetSample(refRow.data(), i, 1)
                                                        : GetSample(refRow.data(), i, nTargetMax > 255 ? 16 : 8);
                    ASSERT_EQ(theirs, ours) << "row " << y << " sample " << i;
                }
            }
        }
    }
}

// Header details: comments anywhere, long tokens cut, the raster right after one blank.
TEST(PbmCodec, HeaderTokens)
{
    std::string const header = "P5\n# a comment\n4 # another\n2\n255\n";
    TPage page = ReadImage(Bytes(header + "ABCDEFGH"));
    ASSERT_EQ(2, page.nHeight);
    EXPECT_EQ(4, page.nWidth);
    EXPECT_EQ(Bytes("ABCD"), page.rows[0]);
    EXPECT_EQ(Bytes("EFGH"), page.rows[1]);
    // 25 digits: the first 19 count, the others are skipped.
    page = ReadImage(Bytes("P5 0000000000000000003123456 1 255\nxyz"));
    ASSERT_EQ(1, page.nHeight);
    EXPECT_EQ(3, page.nWidth);
    for (char const* sz : {"P7 1 1 255\nx", "P0 1 1 255\nx", "Q1 1 1\n0", "P5 0 1 255\n", "P5 1 1 0\nx", "P5 1 1 65536\nxx"})
        EXPECT_EQ(0, ReadImage(Bytes(sz)).nHeight) << sz;
}

// A header announcing gigabytes costs the bytes that are there: the rows present read,
// the rest fail.
TEST(PbmCodec, ShortRasters)
{
    auto pInput = Input(Bytes("P5 65535 65535 255\n" + std::string(65535 + 10, 'x')));
    PDF::CCodecPBM codec(nullptr);
    ASSERT_TRUE(codec.Open(pInput));
    ASSERT_TRUE(codec.SetPage(1));
    EXPECT_EQ(65535, codec.GetHeight());
    TBytes row(codec.m_nBytesPerRow);
    EXPECT_TRUE(codec.Decode(0, row.data()));
    EXPECT_FALSE(codec.Decode(1, row.data()));
    EXPECT_EQ('x', row[0]);
    EXPECT_EQ(0, row[20]);
    EXPECT_FALSE(codec.Decode(65535, row.data()));
    EXPECT_FALSE(codec.Decode(-1, row.data()));
    // Plain samples above the maximum are held to it.
    TPage const page = ReadImage(Bytes("P2 3 1 15 1 99 15\n"));
    ASSERT_EQ(1, page.nHeight);
    EXPECT_EQ(TBytes({0x1F, 0xF0}), page.rows[0]);
}

// The page's samples stop at the first row that fails, so a header claiming a huge
// image costs no more than the rows its file holds.
TEST(PbmCodec, SamplesEndAtTheFirstFailingRow)
{
    auto pInput = Input(Bytes("P5 88888 881887888 255\n" + std::string(88888 * 2 + 5, 'y')));
    PDF::CCodecPBM codec(nullptr);
    ASSERT_TRUE(codec.Open(pInput));
    ASSERT_TRUE(codec.SetPage(1));
    auto* pSamples = codec.GetSamples();
    ASSERT_NE(nullptr, pSamples);
    EXPECT_TRUE(codec.m_bDecodeErrors);
    EXPECT_EQ(int64_t(88888) * 2, pSamples->GetLength());
}

// Our P4, P5 and P6 files read back through pnmtopng and pngtopam as written.
TEST_F(PbmPeers, WritesWhatNetpbmReads)
{
    struct TCase {
        TPDFColorSpace eSpace;
        int nComponents;
        int nBits;
    };
    for (TCase c : {TCase{eColorSpaceGray, 1, 1}, TCase{eColorSpaceGray, 1, 8}, TCase{eColorSpaceRGB, 3, 8},
                    TCase{eColorSpaceGray, 1, 16}, TCase{eColorSpaceRGB, 3, 16}}) {
        SCOPED_TRACE(c.nBits * 10 + c.nComponents);
        TPage const page = Pattern(29, 7, c.eSpace, c.nComponents, c.nBits, 7);
        TBytes const file = WriteImage("out.pnm", page);
        ASSERT_FALSE(file.empty());
        std::string const text(file.begin(), file.end());
        EXPECT_NE(std::string::npos, text.find("\n# " + std::string(PDF::CCodec::GetProducerAddress()) + "\n"));
        WriteBytes(ScratchFile("out.pnm"), file);
        TPnm const back = PnmOf("pnmtopng " + Q(ScratchFile("out.pnm")) + " | pngtopam");
        ASSERT_EQ(page.nHeight, back.nHeight);
        for (int y = 0; y < page.nHeight; ++y) {
            TBytes row = back.Row(y);
            if (c.nBits == 1)
                for (auto& b : row)
                    b = static_cast<unsigned char>(~b);
            if (c.nBits == 1)
                row.back() &= static_cast<unsigned char>(0xFF << (8 - page.nWidth % 8));
            ASSERT_EQ(page.rows[y], row) << y;
        }
        ExpectRows(page.rows, ReadImage(file).rows);
    }
    // Pages the format cannot hold are refused before any row.
    TPage cmyk = Pattern(4, 2, eColorSpaceCMYK, 4, 8);
    EXPECT_TRUE(WriteImage("out.ppm", cmyk).empty());
    PDF::CCodecPBM codec(nullptr);
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    ASSERT_TRUE(codec.Create(pOut));
    codec.SetWidth(2);
    codec.SetHeight(1);
    codec.SetBitsPerComponent(8);
    codec.SetComponentsPerPixel(1);
    ASSERT_TRUE(codec.BeginPage());
    unsigned char const row[2] = {1, 2};
    ASSERT_TRUE(codec.Encode(0, row));
    EXPECT_FALSE(codec.Encode(1, row));
    ASSERT_TRUE(codec.EndPage());
    codec.SetWidth(2);
    codec.SetHeight(1);
    codec.SetBitsPerComponent(8);
    codec.SetComponentsPerPixel(1);
    EXPECT_FALSE(codec.BeginPage());
}

// Rows go out as they come while they come in order; rows after one out of order are held
// until the page ends, rows never given are zeros, and a row already written cannot change.
TEST(PbmCodec, RowsInAnyOrderGiveTheSameFile)
{
    for (int nBits : {1, 8}) {
        SCOPED_TRACE(nBits);
        TPage const page = Pattern(13, 7, eColorSpaceGray, 1, nBits, 3);
        TBytes const inOrder = WriteImage("out.pgm", page);
        ASSERT_FALSE(inOrder.empty());
        auto write = [&](std::vector<int> const& order, bool* pRewrite) {
            PDF::CCodecPBM codec(nullptr);
            RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
            EXPECT_TRUE(codec.Create(pOut));
            codec.SetWidth(page.nWidth);
            codec.SetHeight(page.nHeight);
            codec.SetBitsPerComponent(page.nBits);
            codec.SetComponentsPerPixel(1);
            codec.SetColorSpace(eColorSpaceGray);
            EXPECT_TRUE(codec.BeginPage());
            for (int y : order)
                EXPECT_TRUE(codec.Encode(y, page.rows[size_t(y)].data())) << y;
            if (pRewrite)
                *pRewrite = codec.Encode(0, page.rows[0].data());
            EXPECT_TRUE(codec.EndPage());
            codec.Close();
            return Contents(pOut);
        };
        EXPECT_EQ(write({0, 1, 2, 6, 5, 4, 3}, nullptr), inOrder);
        EXPECT_EQ(write({6, 5, 4, 3, 2, 1, 0}, nullptr), inOrder);
        bool bRewrite = true;
        EXPECT_EQ(write({0, 1, 2, 3, 4, 5, 6}, &bRewrite), inOrder);
        EXPECT_FALSE(bRewrite);
        // Rows 5 and 6 never given: as a page whose last rows are zeros.
        TPage blank = page;
        blank.rows[5].assign(blank.rows[5].size(), 0);
        blank.rows[6].assign(blank.rows[6].size(), 0);
        EXPECT_EQ(write({0, 1, 2, 3, 4}, nullptr), WriteImage("out.pgm", blank));
    }
}

// --- BMP ---------------------------------------------------------------------------------

class BmpPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOLS("bmptopnm", "ppmtobmp", "pnmquant", "ppmpat", "pbmmake");
        if (!HaveTool(Convert()))
            GTEST_SKIP() << "ImageMagick is needed";
        ASSERT_TRUE(Shell("ppmpat -madras 45 19 > " + Q(ScratchFile("src.ppm"))));
        ASSERT_TRUE(Shell(Convert() + " -size 45x19 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel " +
                        Q(ScratchFile("alpha.png"))));
    }

    // Our pixels against bmptopnm's, or ImageMagick's where bmptopnm does not read.
    void ExpectSame(std::string const& file, bool bMagick = false)
    {
        SCOPED_TRACE(file);
        std::string name;
        TPage const page = ReadImage(ReadBytes(file), &name);
        ASSERT_EQ("BMP", name);
        ASSERT_GT(page.nHeight, 0);
        TPnm const ref = PnmOf(bMagick ? Convert() + " " + Q(file) + " ppm:-" : "bmptopnm " + Q(file));
        ASSERT_EQ(page.nWidth, ref.nWidth);
        ASSERT_EQ(page.nHeight, ref.nHeight);
        ExpectRows(RGBOf(ref), RGBOf(page));
    }
};

TEST_F(BmpPeers, ReadsWhatPeersWrite)
{
    std::string const src = Q(ScratchFile("src.ppm"));
    std::string const pal16 = "pnmquant 16 " + src + " 2>/dev/null";
    std::string const pal256 = "pnmquant 256 " + src + " 2>/dev/null";
    std::vector<std::pair<std::string, bool>> files;
    auto make = [&](std::string const& name, std::string const& command, bool bMagick = false) {
        std::string const path = ScratchFile(name);
        ASSERT_TRUE(Shell(command + " > " + Q(path))) << command;
        files.emplace_back(path, bMagick);
    };
    make("p1.bmp", "pbmmake -g 45 19 | ppmtobmp -windows -bpp 1");
    make("p4.bmp", pal16 + " | ppmtobmp -windows -bpp 4");
    make("p8.bmp", pal256 + " | ppmtobmp -windows -bpp 8");
    make("p24.bmp", "ppmtobmp -windows -bpp 24 " + src);
    make("m3.bmp", Convert() + " " + src + " bmp3:-");
    make("m4.bmp", Convert() + " " + src + " -type palette -colors 16 bmp3:-");
    make("m8.bmp", Convert() + " " + src + " -type palette bmp3:-");
    make("m565.bmp", Convert() + " " + src + " -define bmp:subtype=RGB565 bmp:-");
    make("m555.bmp", Convert() + " " + src + " -define bmp:subtype=RGB555 bmp:-");
    make("m5.bmp", Convert() + " " + src + " bmp:-");
    // bmptopnm refuses ImageMagick's RLE8 (runs that end at the row's end).
    make("rle8.bmp", Convert() + " " + src + " -type palette -compress RLE bmp3:-", true);
    make("rle4.bmp", "/usr/bin/python3 " + Q(vorlex_test::SourceDir() + "/pdfcodec_fixtures.py") + " rle 23 9 4 /dev/stdout");
    make("rle8s.bmp", "/usr/bin/python3 " + Q(vorlex_test::SourceDir() + "/pdfcodec_fixtures.py") + " rle 23 9 8 /dev/stdout");
    make("rle8d.bmp",
         "/usr/bin/python3 " + Q(vorlex_test::SourceDir() + "/pdfcodec_fixtures.py") + " rle 23 9 8 /dev/stdout delta",
         true);
    for (auto const& [path, bMagick] : files)
        ExpectSame(path, bMagick);
}

// Headers and layouts built from a 24-bit file of ImageMagick's.
TEST_F(BmpPeers, HeaderForms)
{
    std::string const path = ScratchFile("b.bmp");
    ASSERT_TRUE(Shell(Convert() + " " + Q(ScratchFile("src.ppm")) + " bmp3:" + Q(path)));
    TBytes const file = ReadBytes(path);
    TPage const bottomUp = ReadImage(file);
    ASSERT_EQ(19, bottomUp.nHeight);
    size_t const nOffset = file[10] | (file[11] << 8);
    size_t const nRaw = (45 * 3 + 3) / 4 * 4;
    // Rows stored top first.
    TBytes topDown(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(nOffset));
    int32_t const nHeight = -19;
    std::memcpy(&topDown[22], &nHeight, 4);
    for (int y = 18; y >= 0; --y)
        topDown.insert(topDown.end(), file.begin() + static_cast<std::ptrdiff_t>(nOffset + y * nRaw),
                       file.begin() + static_cast<std::ptrdiff_t>(nOffset + (y + 1) * nRaw));
    ExpectRows(bottomUp.rows, ReadImage(topDown).rows);
    // A gap before the pixels: the data offset says where they start.
    TBytes gap(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(nOffset));
    gap.insert(gap.end(), 6, 0xEE);
    gap.insert(gap.end(), file.begin() + static_cast<std::ptrdiff_t>(nOffset), file.end());
    gap[10] = static_cast<unsigned char>(nOffset + 6);
    ExpectRows(bottomUp.rows, ReadImage(gap).rows);
    // A core header, the sizes between 41 and 55, "BA" and a raster missing rows.
    for (uint32_t nSize : {12u, 41u, 52u}) {
        TBytes bad = file;
        std::memcpy(&bad[14], &nSize, 4);
        EXPECT_EQ(0, ReadImage(bad).nHeight) << nSize;
    }
    TBytes ba = file;
    ba[1] = 'A';
    EXPECT_FALSE(Probe(ba));
    TBytes shortFile(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(nOffset + 3 * nRaw));
    EXPECT_EQ(0, ReadImage(shortFile).nHeight);
    TBytes huge = file;
    int32_t const nHuge = 1 << 30;
    std::memcpy(&huge[22], &nHuge, 4);
    EXPECT_EQ(0, ReadImage(huge).nHeight);
    // Bit fields of 0 are refused; colours used beyond the depth's entries are capped.
    TBytes fields = file;
    fields[28] = 32;
    fields[30] = 3;
    fields.insert(fields.begin() + 54, 12, 0);
    EXPECT_EQ(0, ReadImage(fields).nHeight);
    std::string const p8 = ScratchFile("p8.bmp");
    ASSERT_TRUE(Shell("pnmquant 256 " + Q(ScratchFile("src.ppm")) + " 2>/dev/null | ppmtobmp -windows -bpp 8 > " + Q(p8)));
    TBytes used = ReadBytes(p8);
    std::memset(&used[46], 0xFF, 4);
    TPage const capped = ReadImage(used);
    EXPECT_EQ(256, capped.nPaletteSize);
    EXPECT_EQ(19, capped.nHeight);
}

// 32-bit files with alpha bit fields read as RGB with straight alpha; a 16-bit
// pixel 0x7C00 without bit fields is pure red.
TEST(BmpCodec, AlphaAnd555)
{
    auto header = [](int nBits, uint32_t nCompression, uint32_t nHeaderSize) {
        TBytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        uint32_t const v[] = {nHeaderSize, 1, 1};
        for (uint32_t x : v)
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<unsigned char>(x >> (8 * i)));
        b.insert(b.end(), {1, 0, static_cast<unsigned char>(nBits), 0});
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(nCompression >> (8 * i)));
        b.resize(14 + 40, 0);
        return b;
    };
    TBytes f16 = header(16, 0, 40);
    f16.insert(f16.end(), {0x00, 0x7C, 0, 0});
    TPage page = ReadImage(f16);
    ASSERT_EQ(1, page.nHeight);
    EXPECT_EQ(TBytes({255, 0, 0}), page.rows[0]);
    TBytes f32 = header(32, 3, 108);
    uint32_t const masks[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    for (uint32_t m : masks)
        for (int i = 0; i < 4; ++i)
            f32.push_back(static_cast<unsigned char>(m >> (8 * i)));
    f32.resize(14 + 108, 0);
    f32.insert(f32.end(), {10, 20, 30, 128});
    page = ReadImage(f32);
    ASSERT_EQ(1, page.nHeight);
    EXPECT_EQ(eColorSpaceRGBAlpha, page.eColorSpace);
    EXPECT_FALSE(page.bPremultiplied);
    EXPECT_EQ(TBytes({30, 20, 10, 128}), page.rows[0]);
}

// Our files, as bmptopnm reads them: every depth of gray (2 bits in 4-bit pixels, 3 and
// 16 bits in 8-bit pixels, each with its ramp), indexed, RGB, alpha and CMYK.
TEST_F(BmpPeers, WritesWhatBmptopnmReads)
{
    struct TCase {
        TPDFColorSpace eSpace;
        int nComponents;
        int nBits;
        char const* szName;
    };
    TCase const cases[] = {
        {eColorSpaceGray, 1, 1, "a.bmp"},  {eColorSpaceGray, 1, 2, "a.bmp"},     {eColorSpaceGray, 1, 3, "a.bmp"},
        {eColorSpaceGray, 1, 4, "a.bmp"},  {eColorSpaceGray, 1, 8, "a.bmp"},     {eColorSpaceGray, 1, 16, "a.bmp"},
        {eColorSpaceRGB, 3, 8, "a.bmp"},   {eColorSpaceRGB, 3, 16, "a.bmp"},     {eColorSpaceIndexed, 1, 4, "a.bmp"},
        {eColorSpaceIndexed, 1, 8, "a.dib"}, {eColorSpaceRGBAlpha, 4, 8, "a.bmp"}, {eColorSpaceGrayAlpha, 2, 8, "a.bmp"},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.eSpace) + "/" + std::to_string(c.nBits));
        TPage page = Pattern(37, 11, c.eSpace, c.nComponents, c.nBits, 3);
        if (c.eSpace == eColorSpaceIndexed) {
            page.palette = vorlex_test::RandomBytes(3u << c.nBits, 9);
            page.nPaletteSize = 1 << c.nBits;
        }
        if (c.eSpace == eColorSpaceRGBAlpha || c.eSpace == eColorSpaceGrayAlpha)
            for (auto& row : page.rows)
                for (size_t i = c.nComponents - 1; i < row.size(); i += c.nComponents)
                    row[i] = 255;
        TBytes file = WriteImage(c.szName, page);
        ASSERT_FALSE(file.empty());
        if (std::string(c.szName) == "a.dib") {
            // A DIB has no file header; bmptopnm reads it with one put in front.
            ASSERT_NE('B', file[0]);
            uint32_t const nOffset = 14 + 40 + 4 * 256;
            TBytes head = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(nOffset),
                           static_cast<unsigned char>(nOffset >> 8), 0, 0};
            file.insert(file.begin(), head.begin(), head.end());
        }
        WriteBytes(ScratchFile("ours.bmp"), file);
        TPnm const ref = PnmOf("bmptopnm " + Q(ScratchFile("ours.bmp")));
        ASSERT_EQ(page.nHeight, ref.nHeight);
        TPage expected = page;
        if (c.nComponents == 4 || c.nComponents == 2) {
            // The alpha channel is not part of the peer's output.
            expected.eColorSpace = c.nComponents == 4 ? eColorSpaceRGB : eColorSpaceGray;
            for (auto& row : expected.rows) {
                TBytes colour;
                for (size_t i = 0; i < row.size(); ++i)
                    if (i % c.nComponents != static_cast<size_t>(c.nComponents - 1))
                        colour.push_back(row[i]);
                row = colour;
            }
            expected.nComponents = c.nComponents - 1;
        }
        ExpectRows(RGBOf(expected), RGBOf(ref));
    }
    // 72 dots per inch are 2835 pixels per metre; straight alpha is written as it is, and
    // reads back the same.
    TPage rgba = Pattern(1, 1, eColorSpaceRGBAlpha, 4, 8);
    rgba.rows[0] = {255, 0, 0, 128};
    TBytes const file = WriteImage("x.bmp", rgba);
    ASSERT_EQ(14u + 108 + 4, file.size());
    EXPECT_EQ(2835u, static_cast<uint32_t>(file[38] | (file[39] << 8)));
    EXPECT_EQ(TBytes({0, 0, 255, 128}), TBytes(file.end() - 4, file.end()));
    EXPECT_EQ(rgba.rows[0], ReadImage(file).rows[0]);
    // Spaces a bitmap cannot hold are refused before any row.
    for (TPDFColorSpace e : {eColorSpaceYCbCr, static_cast<TPDFColorSpace>(6), eColorSpaceLab, eColorSpaceCMYKAlpha,
                             eColorSpaceUnknown}) {
        TPage odd = Pattern(3, 2, e, 3, 8);
        EXPECT_TRUE(WriteImage("x.bmp", odd).empty()) << e;
    }
    // CMYK goes through the colour management module: no ink is white, full black black.
    TPage cmyk = Pattern(2, 1, eColorSpaceCMYK, 4, 8);
    cmyk.rows[0] = {0, 0, 0, 0, 0, 0, 0, 255};
    TBytes const c = WriteImage("c.bmp", cmyk);
    ASSERT_EQ(14u + 108 + 8, c.size());
    EXPECT_GE(c[c.size() - 8], 250);
    EXPECT_LE(c[c.size() - 3], 40);
}

// --- GIF ---------------------------------------------------------------------------------

class GifPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOLS("giftopnm", "giftext", "gifsicle", "gifbuild", "ppmpat", "pnmquant", "ppmtogif");
        if (!HaveTool(Convert()))
            GTEST_SKIP() << "ImageMagick is needed";
        ASSERT_TRUE(Shell("ppmpat -madras 53 21 | pnmquant 200 > " + Q(ScratchFile("src.ppm"))));
        ASSERT_TRUE(Shell("ppmtogif " + Q(ScratchFile("src.ppm")) + " > " + Q(ScratchFile("src.gif"))));
    }
};

TEST_F(GifPeers, FirstImageAsGiftopnmReadsIt)
{
    std::string const src = Q(ScratchFile("src.gif"));
    std::string const ppm = Q(ScratchFile("src.ppm"));
    std::vector<std::string> commands = {
        "cat " + src,
        "gifsicle -i " + src,
        "gifsicle --loopcount=3 " + src + " " + src,
        "gifsicle --transparent=5 " + src,
        Convert() + " " + ppm + " -interlace GIF gif:-",
        Convert() + " " + ppm + " " + ppm + " -loop 0 gif:-",
        Convert() + " -size 53x21 pattern:checkerboard gif:-",
        // giflib's own writer, from its text form of the file
        "gifbuild -d " + src + " | gifbuild",
    };
    // The first image with a local colour table: the global table of ppmtogif's file
    // moved behind the image descriptor.
    {
        TBytes const global = ReadBytes(ScratchFile("src.gif"));
        ASSERT_TRUE(global.size() > 13 && (global[10] & 0x80));
        size_t const nTable = 3u << ((global[10] & 7) + 1);
        TBytes local(global.begin(), global.begin() + 13);
        local[10] &= 0x70;
        size_t i = 13 + nTable;
        while (global[i] == '!') { // extensions before the image
            size_t j = i + 2;
            while (global[j])
                j += global[j] + 1;
            local.insert(local.end(), global.begin() + i, global.begin() + j + 1);
            i = j + 1;
        }
        ASSERT_EQ(',', global[i]);
        local.insert(local.end(), global.begin() + i, global.begin() + i + 10);
        local.back() = static_cast<unsigned char>((local.back() & 0x40) | 0x80 | (global[10] & 7));
        local.insert(local.end(), global.begin() + 13, global.begin() + 13 + nTable);
        local.insert(local.end(), global.begin() + i + 10, global.end());
        WriteBytes(ScratchFile("local.gif"), local);
        commands.push_back("cat " + Q(ScratchFile("local.gif")));
    }
    for (std::string const& command : commands) {
        SCOPED_TRACE(command);
        std::string const path = ScratchFile("t.gif");
        ASSERT_TRUE(Shell(command + " > " + Q(path)));
        std::string name;
        TPage const page = ReadImage(ReadBytes(path), &name);
        ASSERT_EQ("GIF", name);
        ASSERT_GT(page.nHeight, 0);
        EXPECT_EQ(eColorSpaceIndexed, page.eColorSpace);
        TPnm const ref = PnmOf("giftopnm " + Q(path));
        ASSERT_EQ(page.nWidth, ref.nWidth);
        ExpectRows(RGBOf(ref), RGBOf(page));
    }
}

// A transparent index becomes the mask index, and the mask marks its pixels.
TEST_F(GifPeers, TransparencyMask)
{
    // The index of the first pixel becomes transparent.
    TPage const plain = ReadImage(ReadBytes(ScratchFile("src.gif")));
    ASSERT_GT(plain.nHeight, 0);
    int const nIndex = plain.rows[0][0];
    std::string const path = ScratchFile("tr.gif");
    ASSERT_TRUE(Shell("gifsicle --transparent=" + std::to_string(nIndex) + " " + Q(ScratchFile("src.gif")) + " > " + Q(path)));
    auto pInput = Input(ReadBytes(path));
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, pInput.get()));
    ASSERT_TRUE(pCodec && pCodec->Open(pInput) && pCodec->SetPage(1));
    EXPECT_EQ(nIndex, pCodec->GetMaskIndex());
    TBytes const mask = Contents(pCodec->GetMask());
    TBytes const samples = Contents(pCodec->GetSamples());
    int const w = pCodec->GetWidth();
    ASSERT_EQ(static_cast<size_t>(w * pCodec->GetHeight()), samples.size());
    size_t const nMaskRow = (w + 7) / 8;
    ASSERT_EQ(nMaskRow * pCodec->GetHeight(), mask.size());
    int nMasked = 0;
    for (int y = 0; y < pCodec->GetHeight(); ++y)
        for (int x = 0; x < w; ++x) {
            bool const bMasked = GetSample(mask.data() + y * nMaskRow, x, 1) != 0;
            EXPECT_EQ(samples[y * w + x] == nIndex, bMasked);
            nMasked += bMasked;
        }
    EXPECT_GT(nMasked, 0);
    EXPECT_EQ(1, pCodec->GetPageCount());
    EXPECT_FALSE(pCodec->SetPage(2));
}

// Our files: giftopnm reads the pixels, giftext sees the comment and graphic control.
TEST_F(GifPeers, WritesWhatGiflibReads)
{
    TPage gray = Pattern(61, 17, eColorSpaceGray, 1, 8, 4);
    TPage indexed = Pattern(61, 17, eColorSpaceIndexed, 1, 8, 5);
    indexed.palette = vorlex_test::RandomBytes(3 * 300, 6); // more entries than a table holds
    indexed.nMaskIndex = 7;
    for (TPage const* pPage : {&gray, &indexed}) {
        TPage page = *pPage;
        TBytes const file = WriteImage("o.gif", page);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ("GIF89a", std::string(file.begin(), file.begin() + 6));
        WriteBytes(ScratchFile("o.gif"), file);
        TPnm const ref = PnmOf("giftopnm " + Q(ScratchFile("o.gif")));
        TPage expected = page;
        if (expected.eColorSpace == eColorSpaceIndexed)
            expected.palette.resize(3 * 256);
        ExpectRows(RGBOf(expected), RGBOf(ref));
        std::string const text = RunCommand("giftext " + Q(ScratchFile("o.gif")) + " 2>&1");
        EXPECT_NE(std::string::npos, text.find("GIF89 comment")) << text;
        EXPECT_NE(std::string::npos, std::string(file.begin(), file.end()).find(PDF::CCodec::GetProducerAddress()));
        EXPECT_NE(std::string::npos, text.find("GIF89 graphics control")) << text;
        ExpectRows(page.rows, ReadImage(file).rows);
    }
    // Not 8-bit gray or indexed, or beyond 16 bits of size: refused.
    TPage bits1 = Pattern(8, 2, eColorSpaceIndexed, 1, 1);
    bits1.palette = {0, 0, 0, 255, 255, 255};
    EXPECT_TRUE(WriteImage("o.gif", bits1).empty());
    EXPECT_TRUE(WriteImage("o.gif", Pattern(8, 2, eColorSpaceRGB, 3, 8)).empty());
    TPage wide = Pattern(65536, 1, eColorSpaceGray, 1, 8);
    EXPECT_TRUE(WriteImage("o.gif", wide).empty());
    // Deleted without Close, a writing codec still completes its file.
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    {
        PDF::CCodecGIF codec(nullptr);
        ASSERT_TRUE(codec.Create(pOut));
        codec.SetWidth(3);
        codec.SetHeight(1);
        codec.SetBitsPerComponent(8);
        codec.SetComponentsPerPixel(1);
        ASSERT_TRUE(codec.BeginPage());
        unsigned char const row[3] = {1, 2, 3};
        ASSERT_TRUE(codec.Encode(0, row));
        ASSERT_TRUE(codec.EndPage());
    }
    TBytes const file = Contents(pOut);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(';', file.back());
    EXPECT_EQ((std::vector<TBytes>{{1, 2, 3}}), ReadImage(file).rows);
}

// "JIF99a" files from the zlib fixture script.
// The GIF library prints its errors to stderr unless told otherwise: the codec never lets
// it, whatever the file (a library writes nothing to stderr or stdout).
std::string g_gifPrinted;
int PrintGifToString(FILE*, char const* szFormat, ...)
{
    char text[256];
    va_list args;
    va_start(args, szFormat);
    int const n = std::vsnprintf(text, sizeof text, szFormat, args);
    va_end(args);
    g_gifPrinted += text;
    return n;
}

TEST(GifCodec, DamagedFilesPrintNothing)
{
    TBytes const whole = WriteImage("o.gif", Pattern(16, 8, eColorSpaceGray, 1, 8));
    ASSERT_GT(whole.size(), 40u);
    g_gifPrinted.clear();
    set_gif_fprintf(PrintGifToString);
    // Cut in the header, the screen descriptor, the image descriptor and the data; a bad
    // block tag.
    for (size_t const nCut : {size_t{4}, size_t{10}, size_t{16}, whole.size() / 2, whole.size() - 2}) {
        SCOPED_TRACE(nCut);
        TBytes const cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(nCut));
        ReadImage(cut);
    }
    TBytes bad = whole;
    bad[bad.size() - 1] = 'x';
    ReadImage(bad);
    set_gif_fprintf(nullptr);
    EXPECT_EQ("", g_gifPrinted);
}

TEST_F(GifPeers, Jif99a)
{
    TPage const page = Pattern(19, 7, eColorSpaceGray, 1, 8, 11);
    TBytes raw;
    for (auto const& row : page.rows)
        raw.insert(raw.end(), row.begin(), row.end());
    WriteBytes(ScratchFile("jif.raw"), raw);
    ASSERT_TRUE(Shell("/usr/bin/python3 " + Q(vorlex_test::SourceDir() + "/pdfcodec_fixtures.py") + " jif " +
                    Q(ScratchFile("jif.raw")) + " 19 7 " + Q(ScratchFile("t.jif"))));
    std::string name;
    TPage const back = ReadImage(ReadBytes(ScratchFile("t.jif")), &name);
    EXPECT_EQ("GIF", name);
    ExpectRows(page.rows, back.rows);
}

// --- Declared sizes beyond the data ----------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr long kMemoryBoundKB = 100 * 1024;

// Reads the file in a child process, whose address space is limited to 100 MB where the
// sanitizers do not need it all; its peak memory growth is measured either way. Exit
// status 0: the page was refused with the error expected and the growth stayed below
// 100 MB.
int ReadInChild(TBytes const& data, TPDFErrorCode expected)
{
    pid_t const pid = fork();
    if (pid == 0) {
        if (!kSanitized) {
            rlimit const limit{kMemoryBoundKB * 1024, kMemoryBoundKB * 1024};
            setrlimit(RLIMIT_AS, &limit);
        }
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        vorlex_test::CRecordingHandler handler;
        TPage const page = ReadImage(data, nullptr, &handler);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        if (page.nHeight != 0)
            _exit(1);
        if (!handler.Has(expected))
            _exit(2);
        _exit(after.ru_maxrss - before.ru_maxrss < kMemoryBoundKB ? 0 : 3);
    }
    int nStatus = -1;
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid)
        return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 100 + WTERMSIG(nStatus);
}

TBytes HugeFixture(char const* szKind)
{
    std::string const path = ScratchFile(std::string("huge.") + szKind);
    EXPECT_TRUE(Shell("/usr/bin/python3 " + Q(vorlex_test::SourceDir() + "/pdfcodec_fixtures.py") + " huge " +
                      szKind + " " + Q(path)));
    return ReadBytes(path);
}

// A header of 2^31 - 1 x 1 pixels over 16 bytes of data: the page (6 GiB decoded) is
// refused with the budget's error, quickly and without the memory. libpng refuses such
// a width itself, with its own error.
TEST(DeclaredSize, HugeHeadersAreRefusedWithinTheBudget)
{
    EXPECT_EQ(0, ReadInChild(HugeFixture("png"), 0x8A0F0000u));
    for (char const* szKind : {"bmp", "pbm"}) {
        SCOPED_TRACE(szKind);
        TBytes const data = HugeFixture(szKind);
        ASSERT_FALSE(data.empty());
        auto const start = std::chrono::steady_clock::now();
        EXPECT_EQ(0, ReadInChild(data, 0x8A170001u));
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
        // The error says what was asked and what is allowed.
        vorlex_test::CRecordingHandler handler;
        ReadImage(data, nullptr, &handler);
        vorlex_test::SRecord const* pRecord = handler.Find(0x8A170001u);
        ASSERT_NE(nullptr, pRecord);
        EXPECT_NE(std::string::npos, pRecord->message.find("6442450941 bytes")) << pRecord->message;
        EXPECT_NE(std::string::npos, pRecord->message.find("2147483648 bytes")) << pRecord->message;
    }
}

// A legal PNG of 256 MiB of samples whose data is a thousandth of them: a decompression
// bomb, refused before any row is inflated, with an error that says so; in the memory of
// a page the size of its rows, not of its samples.
TEST(DeclaredSize, PngBombIsRefusedBeforeInflating)
{
    TBytes const data = HugeFixture("pngbomb");
    ASSERT_GT(data.size(), 200000u);
    EXPECT_EQ(0, ReadInChild(data, 0x8A0F0000u));
    vorlex_test::CRecordingHandler handler;
    EXPECT_EQ(0, ReadImage(data, nullptr, &handler).nHeight);
    vorlex_test::SRecord const* pRecord = handler.Find(0x8A0F0000u);
    ASSERT_NE(nullptr, pRecord);
    EXPECT_EQ(pRecord->message.rfind("The image's 268697600 bytes of samples are more than 100 times its ", 0), 0u)
        << pRecord->message;
    EXPECT_NE(pRecord->message.find(" bytes of data: taken for a decompression bomb."), std::string::npos)
        << pRecord->message;
}

// The budget is a setting: a page above it is refused, the same page below it reads.
// The Netpbm codec keeps only the rows its data holds and the TIFF codec decodes a row
// at a time, so for them only a row must fit.
TEST(DeclaredSize, BudgetIsASetting)
{
    EXPECT_EQ(PDF::CCodec::c_nDefaultImageMemoryBudget, PDF::CCodec::GetImageMemoryBudget());
    TPage const page = Pattern(40, 30, eColorSpaceRGB, 3, 8, 5);
    for (auto const& [szName, nNeeded] : {std::pair{"a.bmp", 40 * 30 * 3}, std::pair{"a.ppm", 40 * 3}, std::pair{"a.png", 40 * 30 * 3},
          std::pair{"a.tif", 40 * 3}}) {
        SCOPED_TRACE(szName);
        TBytes const file = WriteImage(szName, page);
        ASSERT_FALSE(file.empty());
        PDF::CCodec::SetImageMemoryBudget(static_cast<uint64_t>(nNeeded) - 1);
        vorlex_test::CRecordingHandler handler;
        EXPECT_EQ(0, ReadImage(file, nullptr, &handler).nHeight);
        EXPECT_TRUE(handler.Has(0x8A170001u));
        PDF::CCodec::SetImageMemoryBudget(static_cast<uint64_t>(nNeeded));
        ExpectRows(page.rows, ReadImage(file).rows);
        PDF::CCodec::SetImageMemoryBudget(0);
        EXPECT_EQ(PDF::CCodec::c_nDefaultImageMemoryBudget, PDF::CCodec::GetImageMemoryBudget());
    }
}

// A bitmap whose pixels stop inside its last row (the one row a raster may lack): the
// rows stored are those the data reaches, the rest decode as zeros.
TEST(DeclaredSize, BitmapStoresTheRowsItsDataFills)
{
    TPage const page = Pattern(40, 3, eColorSpaceRGB, 3, 8, 7);
    TBytes file = WriteImage("a.bmp", page);
    ASSERT_FALSE(file.empty());
    size_t const nRaw = (40 * 3 + 3) / 4 * 4;
    // The file's first row is the page's last; cut the file's last row (the page's
    // first) after 10 pixels.
    file.resize(file.size() - nRaw + 30);
    TPage const back = ReadImage(file);
    ASSERT_EQ(3, back.nHeight);
    EXPECT_EQ(page.rows[1], back.rows[1]);
    EXPECT_EQ(page.rows[2], back.rows[2]);
    TBytes first(page.rows[0].begin(), page.rows[0].begin() + 30);
    first.resize(40 * 3, 0);
    EXPECT_EQ(first, back.rows[0]);
}

} // namespace
