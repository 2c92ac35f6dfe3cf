// The JPEG 2000 image-file codec: detection, the factory rows, lossless round trips of
// packed rows (1 to 16 bits), palettes, resolution, quality, pass-through after the trial
// decode, and the conformance files against opj_decompress.
#include <rudadu/image/pdfcodec.h>
#include <rudadu/image/pdfcodecformats.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/filters/ruvfilterjpx.h>

#include <gtest/gtest.h>

#include "pdfcodec_testutil.h"
#include "vorlex_test_jp2.h"
#include "vorlex_test_records.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace codectest;

TBytes Write(char const* szName, TPage const& page, int32_t nQuality = 100)
{
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, szName));
    if (!pCodec)
        return {};
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    if (!pCodec->Create(pOut))
        return {};
    pCodec->SetWidth(page.nWidth);
    pCodec->SetHeight(page.nHeight);
    pCodec->SetBitsPerComponent(page.nBits);
    pCodec->SetComponentsPerPixel(page.nComponents);
    pCodec->SetColorSpace(page.eColorSpace);
    pCodec->SetXDPI(page.dXDPI);
    pCodec->SetYDPI(page.dYDPI);
    pCodec->SetQuality(nQuality);
    if (!page.palette.empty()) {
        auto* pPalette = new unsigned char[page.palette.size()];
        std::memcpy(pPalette, page.palette.data(), page.palette.size());
        pCodec->SetPalette(pPalette);
        pCodec->SetPaletteSize(static_cast<int32_t>(page.palette.size() / 3));
    }
    if (!pCodec->BeginPage())
        return {};
    for (int32_t y = 0; y < page.nHeight; ++y)
        if (!pCodec->Encode(y, page.rows[y].data()))
            return {};
    if (!pCodec->EndPage())
        return {};
    // One page per file.
    EXPECT_FALSE(pCodec->BeginPage());
    pCodec->Close();
    return Contents(pOut);
}

TEST(CodecJpeg2000, DetectionAndFactoryRows)
{
    PDF::CCodecJPEG2000 codec(nullptr, true);
    auto raw = Input({0xFF, 0x4F, 0xFF, 0x51, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(codec.CanOpen(raw));
    EXPECT_FALSE(codec.GetFileFormat());
    auto signature = Input({0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A});
    EXPECT_TRUE(codec.CanOpen(signature));
    EXPECT_TRUE(codec.GetFileFormat());
    auto damaged = Input({0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x21, 0x0D, 0x0A, 0x87, 0x0A});
    EXPECT_FALSE(codec.CanOpen(damaged));
    EXPECT_STREQ("JPEG2000", codec.GetName());

    auto NameOf = [](char const* szFile) -> std::string {
        std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, szFile));
        return pCodec ? pCodec->GetName() : "";
    };
    EXPECT_EQ("JPEG2000", NameOf("a.jpx"));
    EXPECT_EQ("JPEG2000", NameOf("A.JP2"));

    // ".jpx" writes JPX, ".jp2" JP2 (the file-type box tells).
    TPage const page = Pattern(9, 7, eColorSpaceRGB, 3, 8);
    TBytes const jpx = Write("x.jpx", page);
    TBytes const jp2 = Write("x.jp2", page);
    ASSERT_GT(jpx.size(), 24u);
    ASSERT_GT(jp2.size(), 24u);
    EXPECT_EQ("jpx ", std::string(jpx.begin() + 20, jpx.begin() + 24));
    EXPECT_EQ("jp2 ", std::string(jp2.begin() + 20, jp2.begin() + 24));
    std::string name;
    EXPECT_EQ(7, ReadImage(jpx, &name).nHeight);
    EXPECT_EQ("JPEG2000", name);
}

// Rows of every depth the base lays out come back as they went in; a file without
// resolution reads at the default.
TEST(CodecJpeg2000, LosslessRoundTrips)
{
    struct {
        TPDFColorSpace eSpace;
        int32_t nComponents;
        int32_t nBits;
    } const cases[] = {
        {eColorSpaceGray, 1, 1},  {eColorSpaceGray, 1, 2},      {eColorSpaceGray, 1, 4},
        {eColorSpaceGray, 1, 8},  {eColorSpaceGray, 1, 16},     {eColorSpaceRGB, 3, 8},
        {eColorSpaceRGB, 3, 16},  {eColorSpaceCMYK, 4, 8},      {eColorSpaceGrayAlpha, 2, 8},
        {eColorSpaceRGBAlpha, 4, 8},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "space " << c.eSpace << " bits " << c.nBits);
        TPage page = Pattern(13, 6, c.eSpace, c.nComponents, c.nBits, static_cast<unsigned>(c.nBits));
        page.dXDPI = 150;
        page.dYDPI = 300;
        TBytes const file = Write("p.jpx", page);
        ASSERT_FALSE(file.empty());
        TPage const read = ReadImage(file);
        ASSERT_EQ(page.nHeight, read.nHeight);
        EXPECT_EQ(page.nWidth, read.nWidth);
        EXPECT_EQ(c.nBits, read.nBits);
        EXPECT_EQ(c.nComponents, read.nComponents);
        EXPECT_EQ(c.eSpace, read.eColorSpace);
        EXPECT_EQ(150, read.dXDPI);
        EXPECT_EQ(300, read.dYDPI);
        EXPECT_EQ(page.rows, read.rows);
    }
    TPage page = Pattern(5, 5, eColorSpaceGray, 1, 8);
    page.dXDPI = page.dYDPI = 0;
    TPage const read = ReadImage(Write("q.jp2", page));
    EXPECT_EQ(96, read.dXDPI);
    EXPECT_EQ(96, read.dYDPI);
}

TEST(CodecJpeg2000, PalettesAndQuality)
{
    TPage page = Pattern(11, 4, eColorSpaceIndexed, 1, 8);
    page.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 30, 40, 50};
    for (auto& row : page.rows)
        for (auto& b : row)
            b = static_cast<unsigned char>(b % 4);
    TPage const read = ReadImage(Write("i.jpx", page));
    ASSERT_EQ(4, read.nHeight);
    EXPECT_EQ(eColorSpaceIndexed, read.eColorSpace);
    EXPECT_EQ(4, read.nPaletteSize);
    EXPECT_EQ(page.palette, read.palette);
    EXPECT_EQ(page.rows, read.rows);

    // Below 100 the irreversible path: smaller, close, not equal.
    TPage const photo = Pattern(64, 64, eColorSpaceGray, 1, 8);
    TBytes const lossless = Write("l.jpx", photo, 100);
    TBytes const lossy = Write("l.jpx", photo, 30);
    EXPECT_LT(lossy.size(), lossless.size());
    TPage const decoded = ReadImage(lossy);
    ASSERT_EQ(64, decoded.nHeight);
    EXPECT_NE(photo.rows, decoded.rows);
}

// Indices of 5 bits arrive in 8-bit fields with their values; 12-bit grey is rescaled to
// 16 bits. Both files come from the JPX encode filter.
TEST(CodecJpeg2000, OtherDepthsWidenToTheNextLayout)
{
    auto Jpx = [](int32_t nBits, TBytes const& packed, std::vector<unsigned char> const* pPalette) {
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        {
            RUV::CJPXParameters p;
            p.m_nWidth = 8;
            p.m_nHeight = 1;
            p.m_nComponents = 1;
            p.m_nBitsPerComponent = nBits;
            if (pPalette) {
                p.m_nColorSpace = 1;
                p.m_nPaletteEntries = static_cast<int32_t>(pPalette->size() / 3);
                p.m_nPaletteColumns = 3;
                p.m_pPalette = new unsigned char[pPalette->size()];
                std::copy(pPalette->begin(), pPalette->end(), p.m_pPalette);
            }
            RUV::CObjectPtr<RUV::CJPXEncodeFilter> pFilter(new RUV::CJPXEncodeFilter(pOut, &p, nullptr));
            EXPECT_EQ(packed.size(), pFilter->Write(packed.data(), packed.size()));
        }
        return Contents(pOut);
    };
    // Indices 0, 3, 17, 19, 1, 2, 18, 5 in 5 bits each.
    TBytes const indices = {0, 3, 17, 19, 1, 2, 18, 5};
    TBytes packed(5, 0);
    for (size_t i = 0; i < indices.size(); ++i)
        for (int b = 0; b < 5; ++b)
            if ((indices[i] >> (4 - b)) & 1)
                packed[(i * 5 + static_cast<size_t>(b)) / 8] |= static_cast<unsigned char>(0x80 >> ((i * 5 + static_cast<size_t>(b)) % 8));
    std::vector<unsigned char> palette(20 * 3);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<unsigned char>(i * 4);
    TPage const indexed = ReadImage(Jpx(5, packed, &palette));
    ASSERT_EQ(1, indexed.nHeight);
    EXPECT_EQ(eColorSpaceIndexed, indexed.eColorSpace);
    EXPECT_EQ(8, indexed.nBits);
    EXPECT_EQ(indices, indexed.rows[0]);

    // Grey of 12 bits: 0, 4095, 2048 and 1 become 0, 65535, 32775 and 16.
    TBytes grey(12, 0);
    uint16_t const values[8] = {0, 4095, 2048, 1, 0, 0, 0, 0};
    for (size_t i = 0; i < 8; ++i)
        for (int b = 0; b < 12; ++b)
            if ((values[i] >> (11 - b)) & 1)
                grey[(i * 12 + static_cast<size_t>(b)) / 8] |= static_cast<unsigned char>(0x80 >> ((i * 12 + static_cast<size_t>(b)) % 8));
    TPage const wide = ReadImage(Jpx(12, grey, nullptr));
    ASSERT_EQ(1, wide.nHeight);
    EXPECT_EQ(16, wide.nBits);
    ASSERT_EQ(16u, wide.rows[0].size());
    auto at = [&](size_t i) { return wide.rows[0][2 * i] << 8 | wide.rows[0][2 * i + 1]; };
    EXPECT_EQ(0, at(0));
    EXPECT_EQ(65535, at(1));
    EXPECT_EQ(2048 * 65535 / 4095, at(2));
    EXPECT_EQ(65535 / 4095, at(3));
}

// Pass-through hands out the file itself when PDF can carry it.
TEST(CodecJpeg2000, PassThrough)
{
    TPage const page = Pattern(10, 10, eColorSpaceRGB, 3, 8);
    TBytes const file = Write("t.jpx", page);
    auto pInput = Input(file);
    PDF::CCodecJPEG2000 codec(nullptr, true);
    ASSERT_TRUE(codec.Open(pInput));
    codec.SetDecompress(false);
    ASSERT_TRUE(codec.SetPage(1));
    EXPECT_EQ(eCompressionJPX, codec.GetCompression());
    RUV::IBasicStream<unsigned char>* pStream = codec.GetCompressedStream();
    ASSERT_NE(nullptr, pStream);
    EXPECT_EQ(file, Contents(pStream));
    EXPECT_EQ(eCompressionJPX, codec.GetCompression());
    codec.Close();
}

// A file whose image header box disagrees with its codestream's SIZ marker is not passed
// on (viewers that trust the box cannot decode it): the rows come from the codestream and
// the importer writes them again.
TEST(CodecJpeg2000, HeaderBoxDisagreeingWithTheCodestreamIsNotPassedOn)
{
    TPage const page = Pattern(12, 10, eColorSpaceRGB, 3, 8);
    TBytes const file = Write("t.jpx", page);
    auto const at = std::search(file.begin(), file.end(), std::begin("ihdr"), std::begin("ihdr") + 4);
    ASSERT_NE(file.end(), at);
    size_t const nIhdr = static_cast<size_t>(at - file.begin()) + 4;
    struct {
        char const* szCase;
        size_t nOffset;  // in the box's content
        unsigned char byte;
    } const cases[] = {
        {"height", 3, 11},           {"width", 7, 13},           {"height, upper byte", 0, 0x77},
        {"components", 9, 1},        {"depth", 10, 6},           {"signed", 10, 0x87},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szCase);
        TBytes lying = file;
        lying[nIhdr + c.nOffset] = c.byte;
        auto pInput = Input(lying);
        PDF::CCodecJPEG2000 codec(nullptr, true);
        ASSERT_TRUE(codec.Open(pInput));
        codec.SetDecompress(false);
        ASSERT_TRUE(codec.SetPage(1));
        EXPECT_EQ(12, codec.GetWidth());
        EXPECT_EQ(10, codec.GetHeight());
        EXPECT_EQ(nullptr, codec.GetCompressedStream());
        EXPECT_EQ(eCompressionNone, codec.GetCompression());
        std::vector<unsigned char> row(page.rows[0].size());
        for (int32_t y = 0; y < page.nHeight; ++y) {
            ASSERT_TRUE(codec.Decode(y, row.data()));
            EXPECT_EQ(page.rows[static_cast<size_t>(y)], row) << "row " << y;
        }
        codec.Close();
    }
    // A JP2 header without its image header box is refused by the decoder.
    {
        TBytes headless = file;
        headless[nIhdr - 1] = 'x';
        auto pInput = Input(headless);
        PDF::CCodecJPEG2000 codec(nullptr, true);
        ASSERT_TRUE(codec.Open(pInput));
        codec.SetDecompress(false);
        EXPECT_FALSE(codec.SetPage(1));
        codec.Close();
    }
    // The same file unchanged, and its bare codestream, pass.
    for (bool const bBare : {false, true}) {
        TBytes whole = file;
        if (bBare) {
            auto const soc = std::search(file.begin(), file.end(), std::begin("jp2c"), std::begin("jp2c") + 4);
            ASSERT_NE(file.end(), soc);
            whole.assign(soc + 4, file.end());
        }
        auto pInput = Input(whole);
        PDF::CCodecJPEG2000 codec(nullptr, true);
        ASSERT_TRUE(codec.Open(pInput));
        codec.SetDecompress(false);
        ASSERT_TRUE(codec.SetPage(1));
        RUV::IBasicStream<unsigned char>* pStream = codec.GetCompressedStream();
        ASSERT_NE(nullptr, pStream) << (bBare ? "bare" : "file");
        EXPECT_EQ(whole, Contents(pStream));
        codec.Close();
    }
}

std::string ConformanceDir()
{
    return vorlex_test::SharedTestData("jpeg2000-conformance");
}

// The conformance files read like opj_decompress's PNM output (8-bit files; sYCC
// converted to RGB; the palette file as indices into its table).
TEST(CodecJpeg2000, ConformanceFilesLikeOpenJpeg)
{
    std::string const dir = ConformanceDir();
    if (dir.empty() || !HaveTool("opj_decompress"))
        GTEST_SKIP() << "the conformance files or opj_decompress (libopenjp2-tools) are not available";
    for (char const* szName : {"file1.jp2", "file2.jp2", "file3.jp2", "file4.jp2", "file9.jp2"}) {
        SCOPED_TRACE(szName);
        TBytes const file = ReadBytes(dir + "/" + szName);
        ASSERT_FALSE(file.empty());
        std::string name;
        TPage const read = ReadImage(file, &name);
        ASSERT_GT(read.nHeight, 0);
        EXPECT_EQ("JPEG2000", name);
        std::string const out = ScratchFile(std::string(szName) + ".pnm");
        ASSERT_TRUE(Shell("opj_decompress -upsample -i " + ShellQuote(dir + "/" + szName) + " -o " + ShellQuote(out) +
                          " >/dev/null 2>&1"));
        TPnm const pnm = ParsePnm(ReadText(out));
        ASSERT_EQ(read.nWidth, pnm.nWidth);
        ASSERT_EQ(read.nHeight, pnm.nHeight);
        // opj expands the palette; compare through the table.
        int64_t nPeak = 0;
        double dSum = 0;
        uint64_t nCount = 0;
        for (int y = 0; y < read.nHeight; ++y) {
            TBytes const theirs = pnm.Row(y);
            TBytes ours = read.rows[static_cast<size_t>(y)];
            if (read.eColorSpace == eColorSpaceIndexed) {
                TBytes expanded;
                for (unsigned char i : ours)
                    expanded.insert(expanded.end(), read.palette.begin() + 3 * i, read.palette.begin() + 3 * i + 3);
                ours = expanded;
            }
            ASSERT_EQ(theirs.size(), ours.size());
            for (size_t i = 0; i < ours.size(); ++i) {
                int64_t const d = static_cast<int64_t>(ours[i]) - theirs[i];
                nPeak = std::max(nPeak, d < 0 ? -d : d);
                dSum += static_cast<double>(d * d);
                ++nCount;
            }
        }
        EXPECT_LE(nPeak, 4);
        EXPECT_LE(dSum / static_cast<double>(nCount), 4.0);
    }
}

// sYCC data is always delivered as RGB, even when compressed data is asked for.
TEST(CodecJpeg2000, SyccIsDecodedEvenForPassThrough)
{
    std::string const dir = ConformanceDir();
    if (dir.empty())
        GTEST_SKIP() << "the conformance files are not available";
    TBytes const file = ReadBytes(dir + "/file2.jp2");
    ASSERT_FALSE(file.empty());
    auto pInput = Input(file);
    PDF::CCodecJPEG2000 codec(nullptr, true);
    ASSERT_TRUE(codec.Open(pInput));
    codec.SetDecompress(false);
    ASSERT_TRUE(codec.SetPage(1));
    EXPECT_TRUE(codec.GetDecompress());
    EXPECT_EQ(eColorSpaceRGB, codec.GetColorSpace());
    EXPECT_EQ(eCompressionNone, codec.GetCompression());
    EXPECT_EQ(nullptr, codec.GetCompressedStream());
    codec.Close();
}

std::vector<unsigned char> RampPlanes(int nWidth, int nHeight, std::vector<int> const& bases)
{
    std::vector<unsigned char> p;
    for (int base : bases)
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x)
                p.push_back(static_cast<unsigned char>(base + x + 2 * y));
    return p;
}

TEST(CodecJpeg2000, ChannelDefinitionsAndRefusedProfiles)
{
    int const w = 12, h = 5;
    std::string const rgb = vorlex_test::OpjCompressPlanes("codecjp2_rgb", w, h, 3, RampPlanes(w, h, {10, 100, 180}));
    if (rgb.empty())
        GTEST_SKIP() << "opj_compress (libopenjp2-tools) is not installed";
    std::string const reversed = vorlex_test::Jp2WithHeaderBoxes(
        rgb, vorlex_test::Jp2ChannelDefinitions({{0, 0, 3}, {1, 0, 2}, {2, 0, 1}}), {"cdef"});
    TPage const page = ReadImage(Bytes(reversed));
    ASSERT_EQ(h, page.nHeight);
    EXPECT_EQ(eColorSpaceRGB, page.eColorSpace);
    std::vector<unsigned char> const theirs = vorlex_test::OpjDecompressPlanes("codecjp2_rgb_rev", reversed);
    ASSERT_EQ(size_t(w * h * 3), theirs.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(theirs[size_t(k * w * h + y * w + x)], page.rows[size_t(y)][size_t(x * 3 + k)]) << x << "," << y;
    EXPECT_EQ(180, page.rows[0][0]);

    // A profile with no colour space in it: RGB by the components, and a warning.
    std::string const bad = vorlex_test::Jp2WithHeaderBoxes(
        rgb, vorlex_test::Jp2Box("colr", std::string("\x02\x00\x00", 3) + std::string(128, '\0')), {"colr"});
    vorlex_test::CCodeContext context;
    auto pInput = Input(Bytes(bad));
    PDF::CCodecJPEG2000 codec(&context, true);
    ASSERT_TRUE(codec.Open(pInput));
    ASSERT_TRUE(codec.SetPage(1));
    EXPECT_EQ(eColorSpaceRGB, codec.GetColorSpace());
    ASSERT_FALSE(context.m_codes.empty());
    EXPECT_EQ(0x0A05FFC8u, context.m_codes[0]);
    codec.Close();
}

TEST(CodecJpeg2000, ImagesPastTheMemoryBudgetAreRefusedAtOnce)
{
    // 65535 x 65535 samples from a few dozen bytes, in one tile and in tiles of 256 rows.
    // The codec holds a strip, not the image: under the default budgets both open at once
    // and their first rows come, as many as a codestream of its size may decode to;
    // under an image budget too small for the decoder's
    // records or the strip of a tile row, both are refused at once with the decoder
    // budget's code.
    std::string const images[] = {vorlex_test::TinyCodestream(65535, 65535, 1),
                                  vorlex_test::TinyCodestream(65535, 65535, 1, 65535, 256)};
    for (std::string const& bytes : images) {
        auto const start = std::chrono::steady_clock::now();
        vorlex_test::CCodeContext context;
        auto pInput = Input(Bytes(bytes));
        PDF::CCodecJPEG2000 codec(&context, false);
        ASSERT_TRUE(codec.Open(pInput));
        ASSERT_TRUE(codec.SetPage(1));
        EXPECT_TRUE(context.m_codes.empty());
        ASSERT_EQ(65535, codec.GetHeight());
        std::vector<unsigned char> row(codec.m_nBytesPerRow);
        // Rows of several strips of the tile, or of the first tile row (the only tile the
        // codestream has).
        for (int y : {0, 1, 2, 15})
            ASSERT_TRUE(codec.Decode(y, row.data())) << y;
        EXPECT_EQ(128, row[777]);
        codec.Close();
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
    }
    // The image budget, smaller than the decoder's, is passed down to the decoder.
    PDF::CCodec::SetImageMemoryBudget(uint64_t(8) << 20);
    for (std::string const& bytes : images) {
        auto const start = std::chrono::steady_clock::now();
        vorlex_test::CCodeContext context;
        auto pInput = Input(Bytes(bytes));
        PDF::CCodecJPEG2000 codec(&context, false);
        ASSERT_TRUE(codec.Open(pInput));
        EXPECT_FALSE(codec.SetPage(1));
        ASSERT_EQ(1u, context.m_codes.size());
        EXPECT_EQ(0x8A057FA6u, context.m_codes[0]);
        codec.Close();
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
    }
    // A small image decodes as before, under the smaller budget too; rows the image budget
    // cannot hold are refused with its own code, before the decoder starts.
    std::string const small = vorlex_test::TinyCodestream(64, 32, 1);
    PDF::CCodec::SetImageMemoryBudget(uint64_t(8) << 20);
    TPage const page = ReadImage(Bytes(small));
    ASSERT_EQ(32, page.nHeight);
    EXPECT_EQ(128, page.rows[5][7]);
    PDF::CCodec::SetImageMemoryBudget(63);
    vorlex_test::CCodeContext context;
    auto pInput = Input(Bytes(small));
    PDF::CCodecJPEG2000 codec(&context, false);
    ASSERT_TRUE(codec.Open(pInput));
    EXPECT_FALSE(codec.SetPage(1));
    ASSERT_EQ(1u, context.m_codes.size());
    EXPECT_EQ(0x8A170001u, context.m_codes[0]);
    codec.Close();
    PDF::CCodec::SetImageMemoryBudget(0);
}

// A PGM or PPM of the given depth: rows of interleaved samples, 16 bits big-endian, like
// the codec's rows.
std::string Pnm(int width, int height, int components, int bits, unsigned seed)
{
    std::string s = std::string(components == 1 ? "P5" : "P6") + "\n" + std::to_string(width) + " " +
                    std::to_string(height) + "\n" + (bits == 8 ? "255" : "65535") + "\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                // Smooth ramps with a little texture, so that every strip has its own rows.
                unsigned const v = static_cast<unsigned>(x * (3 + c) + y * (5 - c) + ((x * y + seed) % 7) * 11);
                if (bits == 8) {
                    s.push_back(static_cast<char>(v & 0xFF));
                } else {
                    unsigned const w = (v * 37u) & 0xFFFFu;
                    s.push_back(static_cast<char>(w >> 8));
                    s.push_back(static_cast<char>(w & 0xFF));
                }
            }
    return s;
}

// The samples of a PGM or PPM (the header's four fields, with comment lines, then the
// data).
std::string PnmSamples(std::string const& pnm)
{
    size_t at = 0;
    for (int field = 0; field < 4 && at < pnm.size(); ++field) {
        while (at < pnm.size() && (std::isspace(static_cast<unsigned char>(pnm[at])) || pnm[at] == '#')) {
            if (pnm[at] == '#')
                at = std::min(pnm.find('\n', at), pnm.size());
            else
                ++at;
        }
        while (at < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[at])))
            ++at;
    }
    return at < pnm.size() ? pnm.substr(at + 1) : std::string();
}

TEST(CodecJpeg2000, RowsAreDecodedAsTheCallerReadsThemLikeOpenJpeg)
{
    if (!HaveTool("opj_compress") || !HaveTool("opj_decompress"))
        GTEST_SKIP() << "opj_compress or opj_decompress (libopenjp2-tools) is not installed";
    // Single tiles of two to four strips of about 1 MiB, each going on from the last, and
    // tiled images read by tile rows; 1 and 3 components, 8 and 16 bits.
    struct Case {
        char const* name;
        int width, height, components, bits;
        char const* options;
    } const cases[] = {
        {"grey8", 1500, 1600, 1, 8, ""},
        {"grey16", 1000, 1300, 1, 16, ""},
        {"rgb8", 700, 1200, 3, 8, "-I"},
        {"rgb16", 500, 900, 3, 16, ""},
        {"grey8_tiles", 1100, 1000, 1, 8, "-t 512,384"},
        {"rgb16_tiles", 600, 500, 3, 16, "-t 256,200 -I"},
    };
    std::string const dir = vorlex_test::NewScratchFolder("codecjp2rows");
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        std::string const base = dir + "/" + k.name;
        std::string const ext = k.components == 1 ? ".pgm" : ".ppm";
        vorlex_test::WriteFile(base + ext, Pnm(k.width, k.height, k.components, k.bits, 3));
        int status = 0;
        vorlex_test::RunCommand("opj_compress -i " + ShellQuote(base + ext) + " -o " + ShellQuote(base + ".jp2") +
                                    " -n 4 " + k.options + " >/dev/null 2>&1",
                                &status);
        ASSERT_EQ(0, status);
        vorlex_test::RunCommand("opj_decompress -i " + ShellQuote(base + ".jp2") + " -o " +
                                    ShellQuote(base + ".out" + ext) + " >/dev/null 2>&1",
                                &status);
        ASSERT_EQ(0, status);
        std::string const theirs = PnmSamples(vorlex_test::ReadFile(base + ".out" + ext));
        size_t const nRow = size_t(k.width) * size_t(k.components) * size_t(k.bits / 8);
        ASSERT_EQ(nRow * size_t(k.height), theirs.size());

        vorlex_test::CCodeContext context;
        auto pInput = Input(Bytes(vorlex_test::ReadFile(base + ".jp2")));
        PDF::CCodecJPEG2000 codec(&context, true);
        ASSERT_TRUE(codec.Open(pInput));
        ASSERT_TRUE(codec.SetPage(1));
        ASSERT_EQ(k.width, codec.GetWidth());
        ASSERT_EQ(k.height, codec.GetHeight());
        ASSERT_EQ(k.bits, codec.GetBitsPerComponent());
        ASSERT_EQ(k.components, codec.GetComponentsPerPixel());
        EXPECT_EQ(k.components == 1 ? eColorSpaceGray : eColorSpaceRGB, codec.GetColorSpace());
        ASSERT_EQ(nRow, codec.m_nBytesPerRow);
        std::vector<unsigned char> row(nRow);
        // The irreversible filter's rounding may differ from opj_decompress's by one in
        // 8 bits and a few in 16 (4 seen); the reversible one is exact.
        int const nTolerance = !std::strstr(k.options, "-I") ? 0 : k.bits == 8 ? 1 : 16;
        size_t const nSample = size_t(k.bits / 8);
        auto same = [&](int y) {
            if (!codec.Decode(y, row.data()))
                return false;
            unsigned char const* pTheirs = reinterpret_cast<unsigned char const*>(theirs.data()) + size_t(y) * nRow;
            for (size_t i = 0; i < nRow; i += nSample) {
                int const a = nSample == 1 ? row[i] : row[i] << 8 | row[i + 1];
                int const b = nSample == 1 ? pTheirs[i] : pTheirs[i] << 8 | pTheirs[i + 1];
                if (std::abs(a - b) > nTolerance)
                    return false;
            }
            return true;
        };
        for (int y = 0; y < k.height; ++y)
            ASSERT_TRUE(same(y)) << y;
        // Rows asked again, out of order: the last one once more, then back up the image
        // (decoded afresh from the top) and on down.
        for (int y : {k.height - 1, k.height / 2, k.height / 2, k.height / 2 + 1, 3, k.height - 1})
            ASSERT_TRUE(same(y)) << y;
        EXPECT_FALSE(codec.Decode(k.height, row.data()));
        EXPECT_TRUE(context.m_codes.empty());
        codec.Close();
    }
    vorlex_test::RunCommand("rm -rf " + ShellQuote(dir));
}

// The peak resident size since the mark, in bytes: the kernel's high-water mark set back
// to the current size, read again after the work.
uint64_t ResidentKiB(char const* szField)
{
    std::string const status = vorlex_test::ReadFile("/proc/self/status");
    size_t const at = status.find(szField);
    return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + std::strlen(szField), nullptr, 10);
}

TEST(CodecJpeg2000, RowsPastTheEndOfTheDataFailAtOnce)
{
    // 4000 x 4000 grey samples from some 80 bytes: the filter delivers the first rows (what
    // so little data may decode to) and then ends. Every later row fails without decoding
    // the rows above it again (which cost some 4 x 10^9 samples for the page), and an
    // earlier row is still decoded from the top.
    vorlex_test::CCodeContext context;
    auto pInput = Input(Bytes(vorlex_test::TinyCodestream(4000, 4000, 1)));
    PDF::CCodecJPEG2000 codec(&context, false);
    ASSERT_TRUE(codec.Open(pInput));
    ASSERT_TRUE(codec.SetPage(1));
    std::vector<unsigned char> row(codec.m_nBytesPerRow);
    int nFirstFailed = -1;
    int nFailed = 0;
    for (int y = 0; y < 4000; ++y) {
        if (codec.Decode(y, row.data()))
            continue;
        if (nFirstFailed < 0)
            nFirstFailed = y;
        ++nFailed;
    }
    ASSERT_GT(nFirstFailed, 0);
    EXPECT_LT(nFirstFailed, 4000);
    EXPECT_EQ(nFailed, 4000 - nFirstFailed);
    EXPECT_TRUE(codec.Decode(0, row.data()));
    EXPECT_TRUE(codec.Decode(nFirstFailed - 1, row.data()));
    EXPECT_FALSE(codec.Decode(nFirstFailed, row.data()));
    codec.Close();
}

TEST(CodecJpeg2000, ALargeSingleTileReadRowByRowHoldsAStrip)
{
    // 12000 x 12000 grey samples (144 MB) in one tile, read row by row: the rows held
    // stay far under the image.
    if (vorlex_test::WriteFile("/proc/self/clear_refs", "5"), ResidentKiB("VmHWM:") == 0)
        GTEST_SKIP() << "no resident size in /proc/self/status";
    // Comment segments make the codestream long enough to decode to all its samples.
    std::string bytes = vorlex_test::TinyCodestream(12000, 12000, 1);
    std::string comments;
    for (int i = 0; i < 2; ++i)
        comments += std::string("\xFF\x64\x9C\x44\x00\x01", 6) + std::string(40000, 'c');
    bytes.insert(bytes.find("\xFF\x90"), comments);
    vorlex_test::CCodeContext context;
    auto pInput = Input(Bytes(bytes));
    PDF::CCodecJPEG2000 codec(&context, false);
    ASSERT_TRUE(codec.Open(pInput));
    vorlex_test::WriteFile("/proc/self/clear_refs", "5");
    uint64_t const nBefore = ResidentKiB("VmRSS:");
    ASSERT_TRUE(codec.SetPage(1));
    ASSERT_EQ(12000u, codec.m_nBytesPerRow);
    std::vector<unsigned char> row(codec.m_nBytesPerRow);
    uint64_t nOther = 0;
    for (int y = 0; y < 12000; ++y) {
        ASSERT_TRUE(codec.Decode(y, row.data())) << y;
        nOther += static_cast<uint64_t>(std::count_if(row.begin(), row.end(), [](unsigned char v) { return v != 128; }));
    }
    uint64_t const nPeak = ResidentKiB("VmHWM:");
    codec.Close();
    EXPECT_EQ(0u, nOther);
    EXPECT_TRUE(context.m_codes.empty());
    ASSERT_GE(nPeak, nBefore);
    // The whole image would be 140,625 KiB; a strip, the decoder's rows and its records
    // are a few MiB (the sanitizer's shadow and quarantine included, well under 100 MiB).
    EXPECT_LT(nPeak - nBefore, uint64_t(100) << 10);
}

} // namespace
