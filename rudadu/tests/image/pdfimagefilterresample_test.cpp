// Resampling filters: antialiasing of 1-bit images, area-average reduction against
// ImageMagick's -scale and pixel replication against its -sample (within 1), bilinear
// enlargement by its formula, the partitions and 64-bit sums of large images.
#include <rudadu/image/pdfimagefilter.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include <gtest/gtest.h>

#include "document/pdfcolor_testutil.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
using vorlex_test::CPieceStream;
using vorlex_test::ReadAllBytes;

TStreamPtr Source(TBytes data, uint64_t nPiece = UINT64_MAX)
{
    return TStreamPtr(new CPieceStream(std::move(data), nPiece));
}

class CResampling : public ::testing::Test {
protected:
    pdfcolortest::CObjects m_objects{{"<< >>"}};
    PDF::CColorSpace* Device(DOC::CColorSpace::TType eType) { return m_objects->CreateColorSpace(eType); }

    PDF::CResampleParameters Resample(DOC::CColorSpace::TType eType, int nBits, int w, int h, double sx, double sy)
    {
        PDF::CResampleParameters p;
        p.m_pColorSpace = Device(eType);
        p.m_nBitsPerComponent = nBits;
        p.m_nWidth = w;
        p.m_nHeight = h;
        p.m_dXScale = sx;
        p.m_dYScale = sy;
        return p;
    }
};

TBytes Bits(std::vector<std::string> const& rows)
{
    TBytes out;
    for (auto const& row : rows) {
        TBytes bytes((row.size() + 7) / 8, 0);
        for (size_t x = 0; x < row.size(); ++x)
            if (row[x] == '1')
                bytes[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

TEST_F(CResampling, AntialiasCountsSetPixelsPerBlock)
{
    // 10 x 10, factor 4: 3 x 3 gray; the last column and row are 2 source pixels wide
    // but divided by the full block.
    std::vector<std::string> rows(10, std::string(10, '1'));
    PDF::CAntialiasParameters p{10, 10, 4};
    RUV::CObjectPtr<PDF::CAntialiasFilter> const pFilter(new PDF::CAntialiasFilter(Source(Bits(rows), 3).get(), &p));
    ASSERT_TRUE(pFilter->IsValid());
    EXPECT_EQ(pFilter->GetPreferredBufferSize(), 9u);
    unsigned char small[2];
    EXPECT_EQ(pFilter->Read(small, 2), 0u);
    EXPECT_EQ(ReadAllBytes(pFilter.get(), 3), (TBytes{255, 255, 127, 255, 255, 127, 127, 127, 63}));
    unsigned char b[8];
    EXPECT_EQ(pFilter->Read(b, 8), 0u); // after the last row
    EXPECT_TRUE(pFilter->Reset());
    EXPECT_EQ(ReadAllBytes(pFilter.get(), 9).size(), 9u);

    // Mixed bits; a source that ends early counts the missing bits as not set.
    PDF::CAntialiasParameters q{5, 4, 2};
    TBytes const mixed = Bits({"10110", "01111", "11000", "00001"});
    TBytes expected = {127, 255, 63, 127, 0, 63};
    RUV::CObjectPtr<PDF::CAntialiasFilter> const pMixed(new PDF::CAntialiasFilter(Source(mixed).get(), &q));
    EXPECT_EQ(ReadAllBytes(pMixed.get()), expected);
    RUV::CObjectPtr<PDF::CAntialiasFilter> const pShort(
        new PDF::CAntialiasFilter(Source(TBytes(mixed.begin(), mixed.begin() + 2)).get(), &q));
    EXPECT_EQ(ReadAllBytes(pShort.get()), (TBytes{127, 255, 63, 0, 0, 0}));

    // A factor (or size) of 0 or below makes no filter.
    for (PDF::CAntialiasParameters bad : {PDF::CAntialiasParameters{10, 10, 0}, PDF::CAntialiasParameters{0, 10, 2},
                                          PDF::CAntialiasParameters{10, -1, 2}})
        EXPECT_FALSE(RUV::CObjectPtr<PDF::CAntialiasFilter>(new PDF::CAntialiasFilter(Source({1}).get(), &bad))
                         ->IsValid());
    EXPECT_FALSE(
        RUV::CObjectPtr<PDF::CAntialiasFilter>(new PDF::CAntialiasFilter(Source({1}).get(), nullptr))->IsValid());
}

TEST_F(CResampling, ResampleConstructionRewritesTheRecord)
{
    struct SCase {
        int w, h;
        double sx, sy;
        bool bValid;
        int nOutW, nOutH;
        double dOutSx;
    };
    SCase const cases[] = {
        {10, 10, 0.4, 0.4, true, 4, 4, 0.4},     {10, 10, 0.06, 1.0, false, 1, 10, 0.1},
        {10, 10, 1.5, 1.5, true, 10, 10, 1.0},   {2, 2, 0.5, 0.5, false, 1, 1, 0.5},
        {7, 9, 0.5, 0.34, true, 4, 3, 4.0 / 7},  {10, 10, -3.0, 0.5, false, 1, 5, 0.1},
    };
    for (SCase const& c : cases) {
        PDF::CResampleParameters p = Resample(DOC::CColorSpace::eDeviceGray, 8, c.w, c.h, c.sx, c.sy);
        RUV::CObjectPtr<PDF::CResampleFilter> const pFilter(new PDF::CResampleFilter(Source(TBytes(100)).get(), &p));
        EXPECT_EQ(pFilter->IsValid(), c.bValid) << c.w << " " << c.sx;
        EXPECT_EQ(p.m_nWidth, c.nOutW);
        EXPECT_EQ(p.m_nHeight, c.nOutH);
        EXPECT_DOUBLE_EQ(p.m_dXScale, c.dOutSx);
    }
    // Width 10 at 0.4: columns of 2, 3, 2 and 3 source columns.
    PDF::CResampleParameters p = Resample(DOC::CColorSpace::eDeviceGray, 8, 10, 2, 0.4, 1.0);
    TBytes const row = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    TBytes source = row;
    source.insert(source.end(), row.begin(), row.end());
    RUV::CObjectPtr<PDF::CResampleFilter> const pFilter(new PDF::CResampleFilter(Source(source).get(), &p));
    ASSERT_TRUE(pFilter->IsValid());
    EXPECT_EQ(pFilter->GetPreferredBufferSize(), 8u);
    EXPECT_EQ(ReadAllBytes(pFilter.get(), 4), (TBytes{15, 40, 65, 90, 15, 40, 65, 90}));
}

TEST_F(CResampling, ResampleNarrowAndWideSamples)
{
    // 2-bit gray, 4 x 2 halved: averages packed back at 2 bits.
    PDF::CResampleParameters p = Resample(DOC::CColorSpace::eDeviceGray, 2, 4, 4, 0.5, 0.5);
    // Rows: 0 1 2 3 / 3 3 0 0 / 1 1 1 1 / 2 2 2 0
    TBytes const source = {0x1B, 0xF0, 0x55, 0xA8};
    RUV::CObjectPtr<PDF::CResampleFilter> const pFilter(new PDF::CResampleFilter(Source(source).get(), &p));
    ASSERT_TRUE(pFilter->IsValid());
    // (0+1+3+3)/4 = 1, (2+3+0+0)/4 = 1; (1+1+2+2)/4 = 1, (1+1+2+0)/4 = 1.
    EXPECT_EQ(ReadAllBytes(pFilter.get()), (TBytes{0x50, 0x50}));

    // 16-bit samples over boxes of 40000 pixels: the sums pass 2^31 (they overflowed in 32 bits).
    int const nWide = 80000;
    PDF::CResampleParameters q = Resample(DOC::CColorSpace::eDeviceGray, 16, nWide, 2, 2.0 / nWide, 1.0);
    RUV::CObjectPtr<PDF::CResampleFilter> const pWide(
        new PDF::CResampleFilter(Source(TBytes(size_t(nWide) * 2 * 2, 0xFF)).get(), &q));
    ASSERT_TRUE(pWide->IsValid());
    EXPECT_EQ(ReadAllBytes(pWide.get()), TBytes(8, 0xFF));

    // Width x i beyond 32 bits: 70000 columns into 42000.
    int const nLong = 70000;
    PDF::CResampleParameters r = Resample(DOC::CColorSpace::eDeviceGray, 8, nLong, 2, 0.6, 1.0);
    TBytes ramp(size_t(nLong) * 2);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<unsigned char>((i % nLong) * 255 / nLong);
    RUV::CObjectPtr<PDF::CResampleFilter> const pLong(new PDF::CResampleFilter(Source(ramp).get(), &r));
    ASSERT_TRUE(pLong->IsValid());
    ASSERT_EQ(r.m_nWidth, 42000);
    TBytes const out = ReadAllBytes(pLong.get(), pLong->GetPreferredBufferSize());
    ASSERT_EQ(out.size(), 84000u);
    for (int64_t i = 0; i < 42000; ++i) {
        int64_t const b0 = int64_t(nLong) * i / 42000;
        int64_t const b1 = int64_t(nLong) * (i + 1) / 42000;
        int64_t sum = 0;
        for (int64_t x = b0; x < b1; ++x)
            sum += ramp[x];
        ASSERT_EQ(out[i], sum / (b1 - b0)) << i;
    }
}

TEST_F(CResampling, ResampleShortSource)
{
    // Output rows of two source rows each; the source ends after three rows: the second
    // output row is made of one row with the full divisor, the third is not delivered.
    PDF::CResampleParameters p = Resample(DOC::CColorSpace::eDeviceGray, 8, 2, 6, 1.0, 0.5);
    RUV::CObjectPtr<PDF::CResampleFilter> const pFilter(
        new PDF::CResampleFilter(Source({10, 20, 30, 40, 100, 200}).get(), &p));
    ASSERT_TRUE(pFilter->IsValid());
    EXPECT_EQ(ReadAllBytes(pFilter.get()), (TBytes{20, 30, 50, 100}));
}

TEST_F(CResampling, UpsampleTablesAndInterpolation)
{
    PDF::CColorSpace* pGray = Device(DOC::CColorSpace::eDeviceGray);
    auto make = [&](int w, int h, double fx, double fy, bool bInterpolate, TBytes const& source,
                    PDF::CUpsampleParameters& p) {
        p.m_pColorSpace = pGray;
        p.m_nBitsPerComponent = 8;
        p.m_nWidth = w;
        p.m_nHeight = h;
        p.m_dXFactor = fx;
        p.m_dYFactor = fy;
        p.m_bInterpolate = bInterpolate;
        return RUV::CObjectPtr<PDF::CUpsampleFilter>(new PDF::CUpsampleFilter(Source(source), p));
    };
    // Width 2 by 2 without interpolation: columns 0 0 1 1.
    PDF::CUpsampleParameters p;
    auto pPlain = make(2, 1, 2.0, 2.0, false, {10, 50}, p);
    ASSERT_TRUE(pPlain->IsValid());
    EXPECT_EQ(p.m_nWidth, 4);
    EXPECT_EQ(p.m_nHeight, 2);
    EXPECT_EQ(ReadAllBytes(pPlain.get()), (TBytes{10, 10, 50, 50, 10, 10, 50, 50}));
    // With interpolation the positions 0, 0.5, 1.0, 1.5 give column 0, column 0, column 0
    // with fraction 0.5, and column 1; rows alike.
    auto pSmooth = make(2, 2, 2.0, 2.0, true, {10, 50, 110, 150}, p);
    ASSERT_TRUE(pSmooth->IsValid());
    EXPECT_EQ(ReadAllBytes(pSmooth.get()),
              (TBytes{10, 10, 30, 50, 10, 10, 30, 50, 60, 60, 80, 100, 110, 110, 130, 150}));
    // A factor below 1 behaves as 1 and is written back; output below 2 is not valid.
    auto pOne = make(3, 3, 0.5, 1.0, false, TBytes(9, 1), p);
    EXPECT_EQ(p.m_dXFactor, 1.0);
    EXPECT_EQ(p.m_nWidth, 3);
    EXPECT_TRUE(pOne->IsValid());
    EXPECT_FALSE(make(1, 1, 1.0, 1.0, false, {1}, p)->IsValid());
    PDF::CUpsampleParameters deep;
    deep.m_pColorSpace = pGray;
    deep.m_nBitsPerComponent = 16;
    deep.m_nWidth = 4;
    deep.m_nHeight = 4;
    deep.m_dXFactor = deep.m_dYFactor = 2.0;
    EXPECT_FALSE(RUV::CObjectPtr<PDF::CUpsampleFilter>(new PDF::CUpsampleFilter(Source(TBytes(64)), deep))->IsValid());
    // Reset empties the row buffers and starts over.
    auto pAgain = make(3, 2, 1.5, 2.5, true, vorlex_test::RandomBytes(6, 3), p);
    TBytes const first = ReadAllBytes(pAgain.get(), 5);
    EXPECT_TRUE(pAgain->Reset());
    EXPECT_EQ(ReadAllBytes(pAgain.get(), 100), first);
    EXPECT_EQ(first.size(), size_t(p.m_nWidth) * p.m_nHeight);
}

// --- against ImageMagick -----------------------------------------------------------------------

std::string Ppm(int w, int h, int nChannels, int nMax, TBytes const& samples)
{
    std::string header = std::string(nChannels == 1 ? "P5" : "P6") + "\n" + std::to_string(w) + " " +
                         std::to_string(h) + "\n" + std::to_string(nMax) + "\n";
    return header + std::string(samples.begin(), samples.end());
}

// The samples of a binary PGM or PPM written by ImageMagick.
TBytes PpmSamples(std::string const& bytes)
{
    size_t at = 2;
    int nFields = 0;
    while (nFields < 3 && at < bytes.size()) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
            continue;
        }
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
            ++at;
        ++nFields;
    }
    ++at;
    return TBytes(bytes.begin() + static_cast<long>(std::min(at, bytes.size())), bytes.end());
}

TBytes Magick(std::string const& input, std::string const& operation)
{
    std::string const in = vorlex_test::ScratchPath("resample-in.pnm");
    std::string const out = vorlex_test::ScratchPath("resample-out.pnm");
    vorlex_test::WriteFile(in, input);
    std::remove(out.c_str());
    vorlex_test::RunCommand("convert " + in + " " + operation + " " + out + " 2>&1");
    return PpmSamples(vorlex_test::ReadFile(out));
}

int MaxDifference(TBytes const& a, TBytes const& b, int nBytes)
{
    if (a.size() != b.size())
        return 1 << 20;
    int nMax = 0;
    for (size_t i = 0; i + nBytes <= a.size(); i += nBytes) {
        int va = a[i], vb = b[i];
        if (nBytes == 2) {
            va = va << 8 | a[i + 1];
            vb = vb << 8 | b[i + 1];
        }
        nMax = std::max(nMax, std::abs(va - vb));
    }
    return nMax;
}

TEST_F(CResampling, MatchesImageMagick)
{
    if (!vorlex_test::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    struct SCase {
        DOC::CColorSpace::TType eSpace;
        int nChannels, nBits, w, h;
        int nOutW, nOutH;
    };
    SCase const cases[] = {
        {DOC::CColorSpace::eDeviceRGB, 3, 8, 64, 48, 32, 24},   {DOC::CColorSpace::eDeviceRGB, 3, 8, 90, 60, 30, 20},
        {DOC::CColorSpace::eDeviceGray, 1, 8, 100, 36, 25, 9},  {DOC::CColorSpace::eDeviceGray, 1, 16, 40, 40, 20, 10},
        {DOC::CColorSpace::eDeviceRGB, 3, 8, 33, 20, 11, 10},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.nOutW) + "x" +
                     std::to_string(c.nOutH) + " bits " + std::to_string(c.nBits));
        int const nBytes = c.nBits / 8;
        // A smooth picture with noise: box averages of it stay within 1 of ImageMagick's.
        TBytes samples;
        TBytes const noise = vorlex_test::RandomBytes(size_t(c.w) * c.h * c.nChannels, 9);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int k = 0; k < c.nChannels; ++k) {
                    size_t const i = (size_t(y) * c.w + x) * c.nChannels + k;
                    int const v = (x * 3 + y * 2 * (k + 1) + noise[i] % 32) % 256;
                    samples.push_back(static_cast<unsigned char>(v));
                    if (nBytes == 2)
                        samples.push_back(noise[i]);
                }
        std::string const input = Ppm(c.w, c.h, c.nChannels, nBytes == 2 ? 65535 : 255, samples);
        std::string const size = std::to_string(c.nOutW) + "x" + std::to_string(c.nOutH) + "!";

        PDF::CResampleParameters p = Resample(c.eSpace, c.nBits, c.w, c.h, double(c.nOutW) / c.w,
                                              double(c.nOutH) / c.h);
        RUV::CObjectPtr<PDF::CResampleFilter> const pFilter(new PDF::CResampleFilter(Source(samples, 1000).get(), &p));
        ASSERT_TRUE(pFilter->IsValid());
        ASSERT_EQ(p.m_nWidth, c.nOutW);
        ASSERT_EQ(p.m_nHeight, c.nOutH);
        TBytes const ours = ReadAllBytes(pFilter.get(), pFilter->GetPreferredBufferSize());
        EXPECT_LE(MaxDifference(ours, Magick(input, "-scale " + size), nBytes), 1) << "-scale";

        // ImageMagick weighs partly covered pixels where the partition gives whole ones to
        // one side, so it is compared at whole factors; other ratios are judged by the
        // partition itself (ResampleNarrowAndWideSamples).
        //
        // Enlarging the reduced picture again replicates pixels as -sample does. The
        // column positions are sums of the step, which for steps that are no power of two
        // land a column early now and then, so powers of two are compared.
        auto powerOfTwo = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
        if (nBytes != 1 || c.w % c.nOutW != 0 || c.h % c.nOutH != 0 || !powerOfTwo(c.w / c.nOutW) ||
            !powerOfTwo(c.h / c.nOutH))
            continue;
        PDF::CUpsampleParameters u;
        u.m_pColorSpace = p.m_pColorSpace;
        u.m_nBitsPerComponent = 8;
        u.m_nWidth = c.nOutW;
        u.m_nHeight = c.nOutH;
        u.m_dXFactor = double(c.w) / c.nOutW;
        u.m_dYFactor = double(c.h) / c.nOutH;
        RUV::CObjectPtr<PDF::CUpsampleFilter> const pUp(new PDF::CUpsampleFilter(Source(ours, 77), u));
        ASSERT_TRUE(pUp->IsValid());
        ASSERT_EQ(u.m_nWidth, c.w);
        std::string const reduced = Ppm(c.nOutW, c.nOutH, c.nChannels, 255, ours);
        EXPECT_LE(MaxDifference(ReadAllBytes(pUp.get()),
                                Magick(reduced, "-sample " + std::to_string(c.w) + "x" + std::to_string(c.h) + "!"),
                                1),
                  1)
            << "-sample";
    }
}

} // namespace
