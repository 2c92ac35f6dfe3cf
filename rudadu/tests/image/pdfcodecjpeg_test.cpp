// The JPEG, PNG and HEIF codecs against their peers: cjpeg, ImageMagick and exiftool
// files decoded as djpeg decodes them and passed through as exactly the input minus the
// dropped segments; PNG files of ImageMagick and pnmtopng read as pngtopam reads them and
// ours accepted by pngcheck; HEIF files of heif-enc read as heif-convert reads them.
#include "pdfcodec_testutil.h"

#include "image/pdfcodecsamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <vorlex_test_records.h>

namespace {

using namespace codectest;

std::string Q(std::string const& path)
{
    return ShellQuote(path);
}

std::vector<TBytes> RowsOf(TPnm const& pnm)
{
    std::vector<TBytes> rows;
    for (int y = 0; y < pnm.nHeight; ++y)
        rows.push_back(pnm.Row(y));
    return rows;
}

// The segments of a JPEG file before its first scan, and the rest.
struct TSegment {
    int nMarker;
    TBytes bytes; // marker, length and payload
};

std::vector<TSegment> Segments(TBytes const& file, TBytes* pRest)
{
    std::vector<TSegment> segments;
    size_t i = 2;
    while (i + 4 <= file.size() && file[i] == 0xFF) {
        int const nMarker = file[i + 1];
        size_t const nLength = (file[i + 2] << 8) | file[i + 3];
        segments.push_back({nMarker, TBytes(file.begin() + i, file.begin() + i + 2 + nLength)});
        i += 2 + nLength;
        if (nMarker == 0xDA)
            break;
    }
    pRest->assign(file.begin() + i, file.end());
    return segments;
}

// A colour profile for exiftool to embed (icc-profiles-free).
std::string IccProfile()
{
    for (char const* sz : {"/usr/share/color/icc/sRGB.icc", "/usr/share/color/icc/ghostscript/srgb.icc"})
        if (access(sz, R_OK) == 0)
            return sz;
    return "/usr/share/color/icc/sRGB.icc";
}

class JpegPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOLS("cjpeg", "djpeg", "ppmpat", "exiftool");
        if (!HaveTool(Convert()))
            GTEST_SKIP() << "ImageMagick is needed";
        ASSERT_TRUE(Shell("ppmpat -madras 67 41 > " + Q(ScratchFile("src.ppm"))));
        ASSERT_TRUE(Shell("ppmtopgm " + Q(ScratchFile("src.ppm")) + " > " + Q(ScratchFile("src.pgm"))));
    }

    std::string Make(std::string const& name, std::string const& command)
    {
        std::string const path = ScratchFile(name);
        EXPECT_TRUE(Shell(command + " > " + Q(path))) << command;
        return path;
    }
};

// Rows equal djpeg's, and clean baseline files pass through as the input without the
// application segments and comments; their copies decode to the same pixels.
TEST_F(JpegPeers, RowsAndPassThrough)
{
    std::string const ppm = Q(ScratchFile("src.ppm"));
    std::string const pgm = Q(ScratchFile("src.pgm"));
    struct TCase {
        std::string name;
        std::string command;
        bool bPassThrough;
    };
    std::vector<TCase> const cases = {
        {"gray", "cjpeg -grayscale " + pgm, true},
        {"rgb", "cjpeg " + ppm, true},
        {"444", "cjpeg -sample 1x1 " + ppm, true},
        {"422", "cjpeg -sample 2x1 " + ppm, true},
        {"420", "cjpeg -sample 2x2 " + ppm, true},
        {"restart", "cjpeg -restart 2 " + ppm, true},
        {"progressive", "cjpeg -progressive " + ppm, false},
        {"arithmetic", "cjpeg -arithmetic " + ppm, false},
        {"cmyk", Convert() + " " + ppm + " -colorspace CMYK jpg:-", true},
        {"exif", "cjpeg " + ppm + " > " + Q(ScratchFile("e.jpg")) + " && exiftool -q -overwrite_original -Artist=someone " +
                     "-Comment=note -ICC_Profile\\<=" + Q(IccProfile()) + " " + Q(ScratchFile("e.jpg")) + " && cat " +
                     Q(ScratchFile("e.jpg")),
         true},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = Make(c.name + ".jpg", c.command);
        TBytes const file = ReadBytes(path);
        std::string name;
        TPage const page = ReadImage(file, &name);
        ASSERT_EQ("JPEG", name);
        ASSERT_GT(page.nHeight, 0);
        TPnm const ref = PnmOf("djpeg -pnm " + Q(path));
        if (c.name == "cmyk") {
            // djpeg writes no CMYK Netpbm file: ImageMagick's raw ink amounts judge.
            ASSERT_EQ(eColorSpaceCMYK, page.eColorSpace);
            std::string const raw = RunCommand(Convert() + " " + Q(path) + " -depth 8 cmyk:-");
            std::vector<TBytes> rows;
            size_t const nRow = static_cast<size_t>(page.nWidth) * 4;
            ASSERT_EQ(nRow * page.nHeight, raw.size());
            for (int y = 0; y < page.nHeight; ++y)
                rows.emplace_back(raw.begin() + y * nRow, raw.begin() + (y + 1) * nRow);
            ExpectRows(rows, page.rows);
        } else {
            ASSERT_EQ(page.nWidth, ref.nWidth);
            ExpectRows(RowsOf(ref), page.rows);
        }

        auto pInput = Input(file);
        PDF::CCodecJPEG codec(nullptr);
        ASSERT_TRUE(codec.Open(pInput));
        codec.SetDecompress(false);
        ASSERT_TRUE(codec.SetPage(1));
        RUV::IBasicStream<unsigned char>* pCopy = codec.GetCompressedStream();
        EXPECT_EQ(c.bPassThrough, pCopy != nullptr);
        if (!pCopy)
            continue;
        EXPECT_EQ(eCompressionDCT, codec.GetCompression());
        TBytes const copy = Contents(pCopy);
        // The input without every APPn except long APP14, without comments.
        TBytes rest;
        TBytes expected = {0xFF, 0xD8};
        for (TSegment const& s : Segments(file, &rest)) {
            bool const bApp = s.nMarker >= 0xE0 && s.nMarker <= 0xEF;
            if (s.nMarker == 0xFE || (bApp && !(s.nMarker == 0xEE && s.bytes.size() > 15)))
                continue;
            expected.insert(expected.end(), s.bytes.begin(), s.bytes.end());
        }
        expected.insert(expected.end(), rest.begin(), rest.end());
        ExpectRows({expected}, {copy});
        EXPECT_EQ(c.name == "cmyk", codec.m_bInvertCMYK);
        // Rows still decode after the scan, and the copy decodes to them.
        TBytes row(codec.m_nBytesPerRow);
        ASSERT_TRUE(codec.Decode(page.nHeight - 1, row.data()));
        EXPECT_EQ(page.rows.back(), row);
        TPage const again = ReadImage(copy);
        ExpectRows(page.rows, again.rows);
    }
}

// A file that warns while decoding (its end cut off) is decoded, not passed through.
TEST_F(JpegPeers, TruncatedFileIsNotPassedThrough)
{
    TBytes file = ReadBytes(Make("t.jpg", "cjpeg " + Q(ScratchFile("src.ppm"))));
    file.resize(file.size() * 2 / 3);
    auto pInput = Input(file);
    PDF::CCodecJPEG codec(nullptr);
    ASSERT_TRUE(codec.Open(pInput));
    codec.SetDecompress(false);
    ASSERT_TRUE(codec.SetPage(1));
    EXPECT_EQ(nullptr, codec.GetCompressedStream());
    EXPECT_NE(nullptr, codec.GetSamples());
    EXPECT_EQ(eCompressionNone, codec.GetCompression());
    // Damaged after the first bytes: recognised, not opened.
    TBytes const damaged = {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3};
    EXPECT_TRUE(Probe(damaged));
    EXPECT_EQ(0, ReadImage(damaged).nHeight);
}

// The pass-through verdict on damaged files (each checked without decoding the samples):
// clean files pass, any warning or error keeps the file from passing; the samples of a
// refused file still come out.
TEST_F(JpegPeers, DamagedFilesAreDecodedNotPassedThrough)
{
    TBytes const clean = ReadBytes(Make("c.jpg", "cjpeg -quality 90 " + Q(ScratchFile("src.ppm"))));
    TBytes rest;
    std::vector<TSegment> const segments = Segments(clean, &rest);
    size_t const nScan = clean.size() - rest.size();
    size_t const nMiddle = nScan + rest.size() / 2;
    auto edited = [&](auto edit) {
        TBytes file = clean;
        edit(file);
        return file;
    };
    struct {
        char const* szName;
        TBytes file;
        bool bPassed;
    } const cases[] = {
        {"clean", clean, true},
        {"corrupt entropy data", edited([&](TBytes& f) {
             // Stuffed 0xFF bytes: a run of 1 bits, which no Huffman code is.
             for (size_t i = nMiddle; i < nMiddle + 16; i += 2) {
                 f[i] = 0xFF;
                 f[i + 1] = 0x00;
             }
         }), false},
        {"stray restart marker", edited([&](TBytes& f) {
             f[nMiddle] = 0xFF;
             f[nMiddle + 1] = 0xD3;
         }), false},
        {"bytes before the end", edited([&](TBytes& f) {
             // More than libjpeg's bit reader takes in ahead after the last MCU.
             f.insert(f.end() - 2, 64, 0x5A);
         }), false},
        {"cut in the scan", TBytes(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(nMiddle)), false},
        {"fractional sampling", edited([&](TBytes& f) {
             // Frame header: luma 3x1, the first chroma 2x1 (libjpeg cannot upsample 3:2).
             for (TSegment const& s : segments)
                 if (s.nMarker == 0xC0) {
                     size_t const nAt = static_cast<size_t>(std::search(f.begin(), f.end(), s.bytes.begin(),
                                                                        s.bytes.end()) - f.begin());
                     f[nAt + 11] = 0x31;
                     f[nAt + 14] = 0x21;
                 }
         }), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        auto pInput = Input(c.file);
        PDF::CCodecJPEG codec(nullptr);
        if (!codec.Open(pInput)) {
            EXPECT_FALSE(c.bPassed);
            continue;
        }
        codec.SetDecompress(false);
        ASSERT_TRUE(codec.SetPage(1));
        EXPECT_EQ(c.bPassed, codec.GetCompressedStream() != nullptr);
        if (!c.bPassed) {
            EXPECT_NE(nullptr, codec.GetSamples());
            EXPECT_EQ(eCompressionNone, codec.GetCompression());
        }
    }
}

// A baseline gray JPEG whose Huffman tables have one code each (a 0 bit: DC difference 0,
// then end of block), so every block is two 0 bits and the zeros libjpeg pads with after
// a marker decode without a warning of their own. The scan holds a few zero bytes, then
// a second frame header of another geometry (32 x 53, three components), then the end.
TBytes ClaimingJpeg(unsigned nWidth, unsigned nHeight)
{
    TBytes f = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    f.insert(f.end(), 64, 1);
    TBytes const frame = {0xFF, 0xC0, 0x00, 0x0B, 0x08, static_cast<unsigned char>(nHeight >> 8),
                          static_cast<unsigned char>(nHeight), static_cast<unsigned char>(nWidth >> 8),
                          static_cast<unsigned char>(nWidth), 0x01, 0x01, 0x11, 0x00};
    f.insert(f.end(), frame.begin(), frame.end());
    for (unsigned char const nClass : {0x00, 0x10}) {
        TBytes table = {0xFF, 0xC4, 0x00, 0x14, nClass, 0x01};
        table.insert(table.end(), 15, 0);
        table.push_back(0x00);
        f.insert(f.end(), table.begin(), table.end());
    }
    TBytes const scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    f.insert(f.end(), scan.begin(), scan.end());
    f.insert(f.end(), 40, 0);
    TBytes const other = {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x20, 0x00, 0x35, 0x03, 0x01,
                          0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    f.insert(f.end(), other.begin(), other.end());
    f.insert(f.end(), 40, 0);
    f.push_back(0xFF);
    f.push_back(0xD9);
    return f;
}

// A frame header met inside the scan data refuses the copy and leaves the page as opening
// found it: the rows then come out by that geometry, and a claim far beyond the data ends
// where the data ends (a decode error, a few hundred rows), not padded to its height.
TEST(JpegCodec, AFrameHeaderInTheScanLeavesTheGeometryAndTheDataBoundsTheRows)
{
    struct TCase {
        unsigned nWidth, nHeight;
        bool bWhole;
    };
    for (TCase const c : {TCase{67, 41, true}, TCase{65000, 65000, false}}) {
        SCOPED_TRACE(c.nWidth);
        auto pInput = Input(ClaimingJpeg(c.nWidth, c.nHeight));
        PDF::CCodecJPEG codec(nullptr);
        ASSERT_TRUE(codec.Open(pInput));
        codec.SetDecompress(false);
        ASSERT_TRUE(codec.SetPage(1));
        EXPECT_EQ(nullptr, codec.GetCompressedStream());
        EXPECT_EQ(static_cast<int32_t>(c.nWidth), codec.GetWidth());
        EXPECT_EQ(static_cast<int32_t>(c.nHeight), codec.GetHeight());
        EXPECT_EQ(1, codec.GetComponentsPerPixel());
        EXPECT_EQ(eColorSpaceGray, codec.GetColorSpace());
        RUV::IBasicStream<unsigned char>* const pSamples = codec.GetSamples();
        ASSERT_NE(nullptr, pSamples);
        int64_t const nRow = static_cast<int64_t>(c.nWidth);
        int64_t const nLength = pSamples->GetLength();
        ASSERT_EQ(0, nLength % nRow);
        if (c.bWhole) {
            EXPECT_EQ(nRow * c.nHeight, nLength);
        } else {
            EXPECT_TRUE(codec.m_bDecodeErrors);
            EXPECT_GT(nLength, 0);
            EXPECT_LE(nLength / nRow, 1024);
        }
    }
}

// JFIF densities: units 1 and 2, units 0 as an aspect ratio, and density 0.
TEST(JpegCodec, JfifResolution)
{
    if (!HaveTool("cjpeg"))
        GTEST_SKIP() << "cjpeg is needed";
    ASSERT_TRUE(Shell("ppmpat -gingham2 16 8 | cjpeg > " + ShellQuote(ScratchFile("d.jpg"))));
    TBytes const base = ReadBytes(ScratchFile("d.jpg"));
    ASSERT_EQ(0xE0, base[3]);
    struct TCase {
        int nUnits, nX, nY;
        double dX, dY;
    };
    for (TCase c : {TCase{1, 72, 72, 72, 72}, TCase{2, 118, 118, 299.72, 299.72}, TCase{0, 1, 1, 96, 96},
                    TCase{0, 2, 1, 192, 96}, TCase{0, 0, 0, 96, 96}, TCase{1, 0, 0, 96, 96}}) {
        TBytes file = base;
        file[13] = static_cast<unsigned char>(c.nUnits);
        file[14] = static_cast<unsigned char>(c.nX >> 8);
        file[15] = static_cast<unsigned char>(c.nX);
        file[16] = static_cast<unsigned char>(c.nY >> 8);
        file[17] = static_cast<unsigned char>(c.nY);
        auto pInput = Input(file);
        PDF::CCodecJPEG codec(nullptr);
        ASSERT_TRUE(codec.Open(pInput));
        codec.SetDecompress(false);
        ASSERT_TRUE(codec.SetPage(1));
        ASSERT_NE(nullptr, codec.GetCompressedStream());
        EXPECT_NEAR(c.dX, codec.GetXDPI(), 1e-9) << c.nUnits << " " << c.nX;
        EXPECT_NEAR(c.dY, codec.GetYDPI(), 1e-9) << c.nUnits << " " << c.nY;
    }
}

// Writing: palettes, alpha over white, fewer and more than 8 bits, one page only.
TEST(JpegCodec, Writing)
{
    auto Decode = [](TBytes const& file) { return ReadImage(file); };
    TPage bilevel = Pattern(8, 1, eColorSpaceGray, 1, 1);
    bilevel.rows[0] = {0x80};
    TPage page = Decode(WriteImage("a.jpg", bilevel));
    ASSERT_EQ(1, page.nHeight);
    EXPECT_GE(page.rows[0][0], 250);
    EXPECT_LE(page.rows[0][7], 5);
    TPage rgba = Pattern(8, 8, eColorSpaceRGBAlpha, 4, 8);
    for (auto& row : rgba.rows)
        for (size_t x = 0; x < 8; ++x)
            std::memcpy(&row[4 * x], "\xC8\x64\x00\x80", 4);
    page = Decode(WriteImage("a.jpg", rgba));
    ASSERT_EQ(8, page.nHeight);
    EXPECT_NEAR(227, page.rows[4][12], 3);
    EXPECT_NEAR(177, page.rows[4][13], 3);
    EXPECT_NEAR(127, page.rows[4][14], 3);
    // 16-bit rows: the high bytes are encoded.
    TPage wide = Pattern(16, 16, eColorSpaceGray, 1, 16);
    for (auto& row : wide.rows)
        for (size_t i = 0; i < row.size(); i += 2) {
            row[i] = 0x80;
            row[i + 1] = 0xFF;
        }
    page = Decode(WriteImage("a.jpg", wide));
    ASSERT_EQ(16, page.nHeight);
    EXPECT_NEAR(0x80, page.rows[8][8], 2);
    TPage indexed = Pattern(8, 8, eColorSpaceIndexed, 1, 8);
    indexed.palette = {255, 0, 0, 0, 0, 255};
    for (auto& row : indexed.rows)
        std::fill(row.begin(), row.end(), 1);
    page = Decode(WriteImage("a.jpg", indexed));
    ASSERT_EQ(8, page.nHeight);
    EXPECT_LE(page.rows[4][12], 10);
    EXPECT_GE(page.rows[4][14], 245);
    // One page per file.
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    PDF::CCodecJPEG codec(nullptr);
    ASSERT_TRUE(codec.Create(pOut));
    codec.SetWidth(8);
    codec.SetHeight(1);
    codec.SetBitsPerComponent(8);
    codec.SetComponentsPerPixel(1);
    ASSERT_TRUE(codec.BeginPage());
    unsigned char row[8] = {};
    ASSERT_TRUE(codec.Encode(0, row));
    EXPECT_FALSE(codec.Encode(1, row));
    ASSERT_TRUE(codec.EndPage());
    codec.SetWidth(8);
    codec.SetHeight(1);
    EXPECT_FALSE(codec.BeginPage());
}

// --- PNG ---------------------------------------------------------------------------------

class PngPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOLS("pngtopam", "pnmtopng", "pngcheck", "ppmpat", "pgmramp");
        if (!HaveTool(Convert()))
            GTEST_SKIP() << "ImageMagick is needed";
    }
};

// Every colour type and depth, with and without tRNS, interlaced or not, as pngtopam
// -alpha reads them: 16 bits kept for gray only, tRNS as an alpha channel.
TEST_F(PngPeers, EveryTypeAsPngtopamReadsIt)
{
    std::string const src = Q(ScratchFile("s.ppm"));
    ASSERT_TRUE(Shell("ppmpat -madras 37 13 > " + src));
    std::string const gray = "ppmtopgm " + src;
    std::vector<std::string> commands;
    for (int nBits : {1, 2, 4, 8, 16}) {
        commands.push_back(gray + " | pnmdepth " + std::to_string((1 << nBits) - 1) + " | pnmtopng");
        commands.push_back(gray + " | pnmdepth " + std::to_string((1 << nBits) - 1) + " | pnmtopng -interlace");
    }
    for (int nBits : {2, 8, 16})
        commands.push_back(gray + " | pnmdepth " + std::to_string((1 << nBits) - 1) + " | pnmtopng -transparent =" +
                           (nBits == 2 ? "#555555" : "#000000"));
    commands.push_back("pnmtopng " + src);
    commands.push_back("pnmdepth 65535 " + src + " | pnmtopng -interlace");
    commands.push_back("pnmquant 16 " + src + " 2>/dev/null | pnmtopng");
    commands.push_back("pnmquant 16 " + src + " 2>/dev/null | pnmtopng -transparent =#000000");
    commands.push_back(Convert() + " " + src + " -alpha set -channel A -fx 'i/w' +channel png32:-");
    commands.push_back(Convert() + " " + src + " -alpha set -channel A -fx 'i/w' +channel -depth 16 png64:-");
    commands.push_back(Convert() + " " + src + " -colorspace Gray -alpha set -channel A -fx 'j/h' +channel png:-");
    commands.push_back(Convert() + " " + src + " -colors 200 png8:-");
    for (std::string const& command : commands) {
        SCOPED_TRACE(command);
        std::string const path = ScratchFile("t.png");
        ASSERT_TRUE(Shell(command + " > " + Q(path)));
        std::string name;
        TPage const page = ReadImage(ReadBytes(path), &name);
        ASSERT_EQ("PNG", name);
        ASSERT_GT(page.nHeight, 0);
        // Colour from pngtopam, alpha from pngtopam -alpha, put together as the codec
        // interleaves them.
        TPnm ref = PnmOf("pngtopam " + Q(path));
        ASSERT_EQ(page.nWidth, ref.nWidth);
        bool const bAlpha = page.eColorSpace == eColorSpaceGrayAlpha || page.eColorSpace == eColorSpaceRGBAlpha;
        if (bAlpha) {
            TPnm const alpha = PnmOf("pngtopam -alpha " + Q(path));
            ASSERT_GT(alpha.nMaxValue, 0);
            size_t const nSample = ref.nMaxValue > 255 ? 2 : 1;
            TBytes joined;
            for (int y = 0; y < ref.nHeight; ++y) {
                TBytes const c = ref.Row(y);
                TBytes const a = alpha.Row(y);
                for (int x = 0; x < ref.nWidth; ++x) {
                    size_t const nColor = nSample * ref.nDepth;
                    joined.insert(joined.end(), c.begin() + x * nColor, c.begin() + (x + 1) * nColor);
                    // Alpha at the colour's maximum (a binary alpha comes with maximum 1).
                    uint32_t const nAlpha = alpha.bBitmap ? 1u - PDF::codec::GetSample(a.data(), x, 1)
                                                          : PDF::codec::GetSample(a.data(), x, alpha.nMaxValue > 255 ? 16 : 8);
                    uint32_t const v = nAlpha * static_cast<uint32_t>(ref.nMaxValue) / static_cast<uint32_t>(alpha.nMaxValue);
                    if (nSample == 2)
                        joined.push_back(static_cast<unsigned char>(v >> 8));
                    joined.push_back(static_cast<unsigned char>(v));
                }
            }
            ref.data = joined;
            ref.nDepth += 1;
        }
        bool const bIndexed = page.eColorSpace == eColorSpaceIndexed;
        int const nDepth = bIndexed ? 3 : page.nComponents;
        // pngtopam writes gray for a palette of grays: its one channel stands for three.
        int const nOurColour = nDepth - (bAlpha ? 1 : 0);
        int const nRefColour = ref.nDepth - (bAlpha ? 1 : 0);
        ASSERT_TRUE(nRefColour == nOurColour || nRefColour == 1);
        // Compare sample by sample at the codec's depth.
        for (int y = 0; y < page.nHeight; ++y) {
            TBytes const refRow = ref.Row(y);
            for (int x = 0; x < page.nWidth; ++x)
                for (int c = 0; c < nDepth; ++c) {
                    int const nRefChannel = c >= nOurColour ? ref.nDepth - 1 : nRefColour == 1 ? 0 : c;
                    uint32_t theirs = ref.bBitmap ? 1u - PDF::codec::GetSample(refRow.data(), x, 1)
                                                  : PDF::codec::GetSample(refRow.data(),
                                                                          static_cast<size_t>(x) * ref.nDepth + nRefChannel,
                                                                          ref.nMaxValue > 255 ? 16 : 8);
                    uint32_t ours;
                    if (bIndexed) {
                        uint32_t const k = PDF::codec::GetSample(page.rows[y].data(), x, page.nBits);
                        ours = page.palette[3 * k + c];
                        theirs = ref.nMaxValue > 255 ? theirs >> 8 : theirs * 255 / ref.nMaxValue;
                    } else {
                        ours = PDF::codec::GetSample(page.rows[y].data(), static_cast<size_t>(x) * nDepth + c, page.nBits);
                        if (page.nBits == 8 && ref.nMaxValue < 255) {
                            theirs = theirs * 255 / ref.nMaxValue;
                        } else if (ref.nMaxValue > 255 && page.nBits == 8) {
                            theirs >>= 8;
                        } else if (page.nBits < 8 || (ref.nMaxValue != 255 && ref.nMaxValue != 65535)) {
                            theirs = theirs * 255 / ref.nMaxValue;
                            ours = ours * 255 / ((1u << page.nBits) - 1);
                        }
                    }
                    ASSERT_EQ(theirs, ours) << "row " << y << " x " << x << " c " << c;
                }
        }
    }
}

// pHYs: metres converted, below 12 dpi the default, unit 0 ignored; 300 dpi written as
// 11811; pngcheck accepts our files; CMYK and a second page are refused.
TEST_F(PngPeers, ResolutionAndWriting)
{
    struct {
        char const* szOption;
        double dDPI;
    } const cases[] = {{"-units PixelsPerCentimeter -density 118.11", 299.9994}, {"-units PixelsPerCentimeter -density 4", 96},
                       {"-units Undefined -density 300", 96}};
    for (auto const& c : cases) {
        std::string const path = ScratchFile("r.png");
        ASSERT_TRUE(Shell(Convert() + " -size 4x4 xc:gray " + c.szOption + " " + Q(path)));
        EXPECT_NEAR(c.dDPI, ReadImage(ReadBytes(path)).dXDPI, 0.01) << c.szOption;
    }
    struct TCase {
        TPDFColorSpace eSpace;
        int nComponents;
        int nBits;
    };
    for (TCase c : {TCase{eColorSpaceGray, 1, 1}, TCase{eColorSpaceGray, 1, 16}, TCase{eColorSpaceGrayAlpha, 2, 8},
                    TCase{eColorSpaceRGB, 3, 8}, TCase{eColorSpaceRGBAlpha, 4, 16}, TCase{eColorSpaceIndexed, 1, 4}}) {
        TPage page = Pattern(31, 9, c.eSpace, c.nComponents, c.nBits, 2);
        page.dXDPI = page.dYDPI = 300;
        if (c.eSpace == eColorSpaceIndexed)
            page.palette = vorlex_test::RandomBytes(48, 3);
        TBytes const file = WriteImage("o.png", page);
        ASSERT_FALSE(file.empty());
        WriteBytes(ScratchFile("o.png"), file);
        std::string const check = RunCommand("pngcheck -v " + Q(ScratchFile("o.png")) + " 2>&1");
        EXPECT_NE(std::string::npos, check.find("No errors detected")) << check;
        EXPECT_NE(std::string::npos, check.find("11811x11811 pixels/meter")) << check;
        std::string const text = RunCommand("pngcheck -t " + Q(ScratchFile("o.png")) + " 2>&1");
        EXPECT_NE(std::string::npos, text.find("Kestrane")) << text;
        EXPECT_NE(std::string::npos, text.find("Description")) << text;
        TPage const back = ReadImage(file);
        std::vector<TBytes> expected = page.rows;
        if (c.nBits == 16 && c.eSpace != eColorSpaceGray)
            for (auto& row : expected) {
                TBytes high;
                for (size_t i = 0; i < row.size(); i += 2)
                    high.push_back(row[i]);
                row = high;
            }
        ExpectRows(expected, back.rows);
        EXPECT_NEAR(300, back.dXDPI, 0.01);
    }
    EXPECT_TRUE(WriteImage("o.png", Pattern(3, 3, eColorSpaceCMYK, 4, 8)).empty());
}

// A rendered page (white with anti-aliased lines, rules, a filled shape, a gradient inset
// and a band of vertical bars, rows that repeat the one above) in gray and in RGB:
// pngtopam reads back every sample written, and the file is no
// larger than what libpng makes of the same pixels with its own row filtering (pnmtopng),
// text chunks included.
TEST_F(PngPeers, RenderedPageIsLosslessAndCompact)
{
    std::string const ppm = ScratchFile("page.ppm");
    std::string draw = Convert() + " -size 620x520 xc:white -fill none -stroke '#101010' -strokewidth 0.8";
    for (int i = 0; i < 30; ++i) {
        int const y = 20 + 9 * i;
        draw += " -draw 'line 24," + std::to_string(y) + " " + std::to_string(300 + (i * 37) % 280) + "," +
                std::to_string(y + 2) + "'";
    }
    draw += " -strokewidth 2 -draw 'circle 470,120 520,170' -fill '#3366cc' -stroke none"
            " -draw 'polygon 60,330 200,300 260,420 90,410'"
            " \\( -size 180x110 gradient:'#ffcc00'-'#0033aa' \\) -geometry +400+300 -composite -depth 8";
    for (int i = 0; i < 20; ++i)
        draw += " -fill '#" + std::string(i % 2 ? "303030" : "a05020") + "' -draw 'rectangle " + std::to_string(20 + 29 * i) +
                ",440 " + std::to_string(31 + 29 * i) + ",505'";
    ASSERT_TRUE(Shell(draw + " ppm:" + Q(ppm)));
    for (bool bGray : {false, true}) {
        SCOPED_TRACE(bGray ? "gray" : "RGB");
        std::string const source = ScratchFile(bGray ? "page.pgm" : "page2.ppm");
        ASSERT_TRUE(Shell((bGray ? "ppmtopgm " : "cat ") + Q(ppm) + " > " + Q(source)));
        TPnm const pnm = PnmOf("cat " + Q(source));
        ASSERT_EQ(620, pnm.nWidth);
        ASSERT_EQ(520, pnm.nHeight);
        ASSERT_EQ(255, pnm.nMaxValue);
        TPage page;
        page.nWidth = pnm.nWidth;
        page.nHeight = pnm.nHeight;
        page.nBits = 8;
        page.nComponents = pnm.nDepth;
        page.eColorSpace = bGray ? eColorSpaceGray : eColorSpaceRGB;
        page.dXDPI = page.dYDPI = 150;
        for (int y = 0; y < pnm.nHeight; ++y)
            page.rows.push_back(pnm.Row(y));
        TBytes const file = WriteImage("o.png", page);
        ASSERT_FALSE(file.empty());
        std::string const ours = ScratchFile("ours.png");
        WriteBytes(ours, file);
        TPnm const back = PnmOf("pngtopam " + Q(ours));
        ASSERT_EQ(pnm.nWidth, back.nWidth);
        ASSERT_EQ(pnm.nHeight, back.nHeight);
        ASSERT_EQ(pnm.nDepth, back.nDepth);
        EXPECT_TRUE(pnm.data == back.data) << "pixels changed";
        std::string const theirs = ScratchFile("theirs.png");
        ASSERT_TRUE(Shell("pnmtopng " + Q(source) + " > " + Q(theirs)));
        size_t const nTheirs = ReadBytes(theirs).size();
        EXPECT_LE(file.size(), nTheirs) << "ours " << file.size() << " bytes, pnmtopng " << nTheirs;
    }
}

// A page of several deflate blocks and IDAT chunks (lines, a gradient, repeated rows and a
// band of noise; RGB and 16-bit gray): pngcheck accepts it, every IDAT chunk holds at most
// 128 KiB, pngtopam reads back every sample, and the RGB page's image data is no larger
// than zlib makes of the same filtered rows at the same level with its own blocks (memory
// levels 7 and 8), which is what ending the blocks in the codec buys.
TEST_F(PngPeers, LargePageInBlocksAndChunks)
{
    REQUIRE_TOOLS("/usr/bin/python3", "pnmdepth");
    std::string const ppm = ScratchFile("large.ppm");
    std::string draw = Convert() + " -size 1300x1100 xc:white -fill none -stroke '#181818' -strokewidth 0.7";
    for (int i = 0; i < 90; ++i) {
        int const y = 16 + 8 * i;
        draw += " -draw 'line " + std::to_string(20 + (i * 53) % 90) + "," + std::to_string(y) + " " +
                std::to_string(500 + (i * 211) % 780) + "," + std::to_string(y + 1 + i % 3) + "'";
    }
    draw += " \\( -size 600x180 gradient:'#f0e0a0'-'#2040a0' \\) -geometry +650+760 -composite"
            " \\( -size 500x160 xc:gray50 -seed 7 +noise Gaussian -colorspace Gray \\) -geometry +40+900 -composite"
            " -fill '#405060' -stroke none -draw 'rectangle 40,760 600,880' -depth 8";
    ASSERT_TRUE(Shell(draw + " ppm:" + Q(ppm)));
    struct {
        char const* szName;
        char const* szCommand;
        char const* szAfter;
        TPDFColorSpace eSpace;
        int nBits;
    } const cases[] = {{"RGB", "cat ", "", eColorSpaceRGB, 8},
                       {"gray16", "ppmtopgm ", " | pnmdepth 65535", eColorSpaceGray, 16}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const source = ScratchFile(std::string("large-") + c.szName + ".pnm");
        ASSERT_TRUE(Shell(c.szCommand + Q(ppm) + c.szAfter + " > " + Q(source)));
        TPnm const pnm = PnmOf("cat " + Q(source));
        ASSERT_EQ(1100, pnm.nHeight);
        ASSERT_EQ(c.nBits == 16 ? 65535 : 255, pnm.nMaxValue);
        TPage page;
        page.nWidth = pnm.nWidth;
        page.nHeight = pnm.nHeight;
        page.nBits = c.nBits;
        page.nComponents = pnm.nDepth;
        page.eColorSpace = c.eSpace;
        page.dXDPI = page.dYDPI = 150;
        for (int y = 0; y < pnm.nHeight; ++y)
            page.rows.push_back(pnm.Row(y));
        TBytes const file = WriteImage("o.png", page);
        ASSERT_FALSE(file.empty());
        std::string const ours = ScratchFile("large.png");
        WriteBytes(ours, file);
        std::string const check = RunCommand("pngcheck -v " + Q(ours) + " 2>&1");
        EXPECT_NE(std::string::npos, check.find("No errors detected")) << check;
        int nChunks = 0;
        for (size_t at = check.find("chunk IDAT"); at != std::string::npos; at = check.find("chunk IDAT", at + 1)) {
            ++nChunks;
            size_t const nLength = std::strtoul(check.c_str() + check.find("length ", at) + 7, nullptr, 10);
            EXPECT_LE(nLength, 131072u);
        }
        EXPECT_GE(nChunks, 2) << check;
        TPnm const back = PnmOf("pngtopam " + Q(ours));
        ASSERT_EQ(pnm.nDepth, back.nDepth);
        EXPECT_TRUE(pnm.data == back.data) << "pixels changed";
        // The image data beside zlib's own blocks over the same filtered rows.
        std::string const script =
            "import sys, struct, zlib\n"
            "d = open(sys.argv[1], 'rb').read(); p = 8; idat = b''\n"
            "while p < len(d):\n"
            "    n, = struct.unpack('>I', d[p:p + 4])\n"
            "    if d[p + 4:p + 8] == b'IDAT': idat += d[p + 8:p + 8 + n]\n"
            "    p += 12 + n\n"
            "raw = zlib.decompress(idat)\n"
            "def z(m):\n"
            "    c = zlib.compressobj(6, zlib.DEFLATED, 15, m)\n"
            "    return len(c.compress(raw) + c.flush())\n"
            "print(len(idat), z(7), z(8))\n";
        WriteBytes(ScratchFile("idat.py"), TBytes(script.begin(), script.end()));
        std::string const sizes = RunCommand("/usr/bin/python3 " + Q(ScratchFile("idat.py")) + " " + Q(ours));
        long nOurs = 0, nLevel7 = 0, nLevel8 = 0;
        ASSERT_EQ(3, std::sscanf(sizes.c_str(), "%ld %ld %ld", &nOurs, &nLevel7, &nLevel8)) << sizes;
        // The 16-bit page is mostly noise in its low bytes, where the blocks hardly matter.
        if (c.nBits == 8) {
            EXPECT_LE(nOurs, nLevel7) << sizes;
            EXPECT_LE(nOurs, nLevel8) << sizes;
        }
    }
}

// Damage: a bad CRC of an ancillary chunk is a warning, a damaged signature an error
// with libpng's text.
TEST_F(PngPeers, ErrorsAndWarnings)
{
    std::string const path = ScratchFile("e.png");
    ASSERT_TRUE(Shell("ppmpat -gingham2 9 9 | pnmtopng > " + Q(path)));
    TBytes file = ReadBytes(path);
    CRecorder recorder;
    TBytes damaged = file;
    damaged[5] = 'X';
    EXPECT_TRUE(Probe(damaged));
    EXPECT_EQ(0, ReadImage(damaged, nullptr, &recorder).nHeight);
    ASSERT_FALSE(recorder.m_codes.empty());
    EXPECT_EQ(0x8A0F0000u, recorder.m_codes.back());
    EXPECT_FALSE(recorder.m_messages.back().empty());
    // An IHDR CRC spoiled: used with a warning.
    CRecorder warnings;
    TBytes crc = file;
    crc[29] ^= 0xFF;
    TPage const page = ReadImage(crc, nullptr, &warnings);
    EXPECT_EQ(9, page.nHeight);
    ASSERT_FALSE(warnings.m_codes.empty());
    EXPECT_EQ(0x0A0F8000u, warnings.m_codes.front());
}

// --- HEIF --------------------------------------------------------------------------------

TEST(HeifPeers, PrimaryImageAsHeifConvertReadsIt)
{
    REQUIRE_TOOLS("heif-enc", "heif-convert", "pngtopam");
    if (!HaveTool(Convert()))
        GTEST_SKIP() << "ImageMagick is needed";
    std::string const png = ScratchFile("h.png");
    std::string const heic = ScratchFile("h.heic");
    ASSERT_TRUE(Shell(Convert() + " -size 64x40 gradient:red-blue -depth 8 -density 300 " + Q(png)));
    ASSERT_TRUE(Shell("heif-enc -q 80 " + Q(png) + " -o " + Q(heic)));
    ASSERT_TRUE(Shell("heif-convert " + Q(heic) + " " + Q(ScratchFile("back.png"))));
    std::string name;
    TPage const page = ReadImage(ReadBytes(heic), &name);
    ASSERT_EQ("HEIF", name);
    EXPECT_EQ(eColorSpaceRGB, page.eColorSpace);
    EXPECT_EQ(8, page.nBits);
    EXPECT_EQ(96, page.dXDPI);
    TPnm const ref = PnmOf("pngtopam " + Q(ScratchFile("back.png")));
    ExpectRows(RowsOf(ref), page.rows);
    // One page, no writing, and a file libheif cannot read fails at opening.
    auto pInput = Input(ReadBytes(heic));
    PDF::CCodecHEIF codec(nullptr);
    ASSERT_TRUE(codec.Open(pInput));
    EXPECT_FALSE(codec.SetPage(2));
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    EXPECT_FALSE(codec.Create(pOut));
    TBytes mp4 = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm', 'm', 'p', '4', '1'};
    EXPECT_TRUE(Probe(mp4));
    EXPECT_EQ(0, ReadImage(mp4).nHeight);
}

// A picture larger than the image memory budget is refused before libheif decodes it.
TEST(HeifPeers, BudgetRefusesBeforeDecoding)
{
    REQUIRE_TOOLS("heif-enc");
    if (!HaveTool(Convert()))
        GTEST_SKIP() << "ImageMagick is needed";
    std::string const png = ScratchFile("b.png");
    std::string const heic = ScratchFile("b.heic");
    ASSERT_TRUE(Shell(Convert() + " -size 64x40 gradient:red-blue -depth 8 " + Q(png)));
    ASSERT_TRUE(Shell("heif-enc -q 80 " + Q(png) + " -o " + Q(heic)));
    TBytes const file = ReadBytes(heic);
    PDF::CCodec::SetImageMemoryBudget(64 * 40 * 3 - 1);
    vorlex_test::CRecordingHandler handler;
    EXPECT_EQ(0, ReadImage(file, nullptr, &handler).nHeight);
    EXPECT_TRUE(handler.Has(0x8A170001u));
    PDF::CCodec::SetImageMemoryBudget(64 * 40 * 3);
    EXPECT_EQ(40, ReadImage(file).nHeight);
    PDF::CCodec::SetImageMemoryBudget(0);
}

} // namespace
