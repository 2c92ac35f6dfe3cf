// The up-sampling dithering filter: blocks against the plain reference of
// pdfupsampledither_reference.py for both matrices, the block size by scale, row layout,
// small buffers, reset, invalid sources and sizes that do not fit.
#include <rudadu/pdfacopy/pdfupsampledither.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include "document/pdfcolor_testutil.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
using vorlex_test::CPieceStream;
using vorlex_test::ReadAllBytes;

std::string Hex(TBytes const& bytes)
{
    static char const digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

class CDithering : public ::testing::Test {
protected:
    pdfcolortest::CObjects m_objects{{"<< >>"}};

    PDF::CUpsamplingDitheringParameters Parameters(int w, int h, int nScale,
                                                   DOC::CColorSpace::TType eSpace = DOC::CColorSpace::eDeviceGray,
                                                   int nBits = 8)
    {
        PDF::CUpsamplingDitheringParameters p;
        p.m_pColorSpace = m_objects->CreateColorSpace(eSpace);
        p.m_nBitsPerComponent = nBits;
        p.m_nWidth = w;
        p.m_nHeight = h;
        p.m_nScale = nScale;
        return p;
    }
    // The whole output of the filter over the samples, read in pieces of nPiece bytes.
    TBytes Dither(TBytes const& samples, PDF::CUpsamplingDitheringParameters& p, uint64_t nPiece = 4096,
                  bool* pValid = nullptr)
    {
        TStreamPtr const pSource(new CPieceStream(samples, UINT64_MAX));
        TStreamPtr const pFilter(new PDF::CUpsamplingDitheringFilter(pSource.get(), p));
        if (pValid)
            *pValid = pFilter->IsValid();
        return ReadAllBytes(pFilter.get(), nPiece);
    }
};

TEST_F(CDithering, BlocksEqualTheReference)
{
    if (!vorlex_test::HaveTool("/usr/bin/python3"))
        GTEST_SKIP() << "needs /usr/bin/python3";
    struct SCase {
        int w, h, nScale;
    };
    // Widths that fill whole bytes and widths that leave part of the last byte.
    std::vector<SCase> const cases = {{1, 1, 4}, {3, 2, 4}, {5, 3, 4}, {16, 4, 4}, {17, 5, 4},
                                      {1, 1, 8}, {3, 2, 8}, {7, 3, 8}, {16, 2, 8}, {33, 3, 8}};
    std::vector<unsigned char> const random = vorlex_test::RandomBytes(4096, 113);
    std::ostringstream input;
    std::vector<std::string> ours;
    std::size_t nAt = 0;
    for (SCase const& c : cases) {
        TBytes samples(random.begin() + nAt, random.begin() + nAt + std::size_t(c.w) * c.h);
        nAt += samples.size();
        // Every level somewhere: the first samples run through 0 ... 255.
        for (std::size_t i = 0; i < samples.size() && c.w * c.h >= 16; ++i)
            samples[i] = static_cast<unsigned char>((i * 37) & 255);
        PDF::CUpsamplingDitheringParameters p = Parameters(c.w, c.h, c.nScale);
        TBytes const out = Dither(samples, p);
        EXPECT_EQ(p.m_nOutputWidth, c.w * c.nScale);
        EXPECT_EQ(p.m_nOutputHeight, c.h * c.nScale);
        ours.push_back(Hex(out));
        input << c.nScale << " " << c.w << " " << c.h << " " << Hex(samples) << "\n";
    }
    // Every level of each matrix: 256 samples in one row.
    for (int n : {4, 8}) {
        TBytes levels(256);
        for (int v = 0; v < 256; ++v)
            levels[v] = static_cast<unsigned char>(v);
        PDF::CUpsamplingDitheringParameters p = Parameters(256, 1, n);
        ours.push_back(Hex(Dither(levels, p)));
        input << n << " 256 1 " << Hex(levels) << "\n";
    }
    std::string const path = vorlex_test::ScratchPath("dither-cases.txt");
    vorlex_test::WriteFile(path, input.str());
    int status = 0;
    std::string const reference =
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                    vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfupsampledither_reference.py") +
                                    " < " + vorlex_test::ShellQuote(path),
                                &status);
    ASSERT_EQ(status, 0) << reference;
    std::istringstream lines(reference);
    std::string line;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ASSERT_TRUE(std::getline(lines, line)) << i;
        EXPECT_EQ(ours[i], line) << "case " << i;
    }
}

TEST_F(CDithering, BlockSizeByScale)
{
    struct SCase {
        int nScale, n;
    };
    for (SCase const c : {SCase{0, 4}, SCase{4, 4}, SCase{5, 4}, SCase{6, 8}, SCase{7, 8}, SCase{8, 8}, SCase{100, 8}}) {
        PDF::CUpsamplingDitheringParameters p = Parameters(3, 2, c.nScale);
        TBytes const out = Dither(TBytes{0, 255, 0, 255, 0, 255}, p);
        EXPECT_EQ(p.m_nScale, c.n) << c.nScale;
        EXPECT_EQ(p.m_nOutputWidth, 3 * c.n);
        EXPECT_EQ(p.m_nOutputHeight, 2 * c.n);
        EXPECT_EQ(out.size(), std::size_t(2 * c.n) * ((3 * c.n + 7) / 8)) << c.nScale;
    }
}

TEST_F(CDithering, RowLayoutAndLevels)
{
    // Width 3, n 4: 12 pixels in 2 bytes, the last 4 bits 0; 0 dark, 255 light, 128 half.
    PDF::CUpsamplingDitheringParameters p = Parameters(3, 1, 4);
    TBytes const out = Dither(TBytes{0, 255, 128}, p);
    ASSERT_EQ(out.size(), 8u);
    // Matrix values below 8 in each row: row 0 {0 8 2 10}, 1 {12 4 14 6}, 2 {3 11 1 9},
    // 3 {15 7 13 5}.
    EXPECT_EQ(Hex(out), "0fa00f500fa00f50");
    int nLit = 0;
    for (int r = 0; r < 4; ++r)
        for (int b = 0; b < 4; ++b)
            nLit += (out[2 * r + 1] >> (7 - b)) & 1;
    EXPECT_EQ(nLit, 8);
}

TEST_F(CDithering, SmallBuffersAndReset)
{
    PDF::CUpsamplingDitheringParameters p = Parameters(5, 2, 8);
    TBytes const samples{10, 60, 120, 180, 240, 250, 200, 100, 50, 0};
    TBytes const whole = Dither(samples, p);
    ASSERT_EQ(whole.size(), 16u * 5);
    TStreamPtr const pSource(new CPieceStream(samples, 3));
    PDF::CUpsamplingDitheringParameters q = Parameters(5, 2, 8);
    TStreamPtr const pFilter(new PDF::CUpsamplingDitheringFilter(pSource.get(), q));
    unsigned char buffer[64] = {};
    // Less than one output row: nothing.
    EXPECT_EQ(pFilter->Read(buffer, 4), 0u);
    // Row by row equals the whole.
    TBytes pieces;
    for (int r = 0; r < 16; ++r) {
        ASSERT_EQ(pFilter->Read(buffer, 7), 5u) << r;
        pieces.insert(pieces.end(), buffer, buffer + 5);
    }
    EXPECT_EQ(pFilter->Read(buffer, 64), 0u);
    EXPECT_EQ(pieces, whole);
    // After a reset, from the first source row again.
    ASSERT_TRUE(pFilter->Reset());
    EXPECT_EQ(ReadAllBytes(pFilter.get(), 13), whole);
    // The preferred buffer is whole rows.
    EXPECT_EQ(pFilter->GetPreferredBufferSize() % 5, 0u);
}

TEST_F(CDithering, InvalidSourcesAndSizes)
{
    struct SCase {
        char const* szWhat;
        DOC::CColorSpace::TType eSpace;
        int nBits, w, h, nScale;
        int nOutWidth, nOutHeight;
    };
    SCase const cases[] = {
        {"rgb", DOC::CColorSpace::eDeviceRGB, 8, 4, 4, 4, 16, 16},
        {"cmyk", DOC::CColorSpace::eDeviceCMYK, 8, 4, 4, 8, 32, 32},
        {"4-bit gray", DOC::CColorSpace::eDeviceGray, 4, 4, 4, 4, 16, 16},
        {"16-bit gray", DOC::CColorSpace::eDeviceGray, 16, 4, 4, 4, 16, 16},
        {"no width", DOC::CColorSpace::eDeviceGray, 8, 0, 4, 4, 0, 16},
        {"negative width", DOC::CColorSpace::eDeviceGray, 8, -3, 4, 4, 0, 0},
        // A row of width x n pixels beyond 32 bits, and a height beyond it.
        {"row overflow", DOC::CColorSpace::eDeviceGray, 8, 0x10000000, 1, 8, 0, 0},
        {"height overflow", DOC::CColorSpace::eDeviceGray, 8, 2, 0x7FFFFFFF, 4, 0, 0},
    };
    for (SCase const& c : cases) {
        PDF::CUpsamplingDitheringParameters p = Parameters(c.w, c.h, c.nScale, c.eSpace, c.nBits);
        bool bValid = true;
        TBytes const out = Dither(TBytes(64, 128), p, 4096, &bValid);
        EXPECT_FALSE(bValid) << c.szWhat;
        EXPECT_TRUE(out.empty()) << c.szWhat;
        EXPECT_EQ(p.m_nOutputWidth, c.nOutWidth) << c.szWhat;
        EXPECT_EQ(p.m_nOutputHeight, c.nOutHeight) << c.szWhat;
    }
    // Without a colour space.
    PDF::CUpsamplingDitheringParameters p = Parameters(2, 2, 4);
    p.m_pColorSpace = nullptr;
    bool bValid = true;
    EXPECT_TRUE(Dither(TBytes(4, 0), p, 4096, &bValid).empty());
    EXPECT_FALSE(bValid);
}

TEST_F(CDithering, ShortSourceEndsOrPadsTheLastRow)
{
    // Two source rows claimed, one and a half delivered: the second is dark where the
    // source ends, and nothing follows it.
    PDF::CUpsamplingDitheringParameters p = Parameters(2, 3, 4);
    TBytes const out = Dither(TBytes{255, 255, 255}, p);
    EXPECT_EQ(Hex(out), "ffffffff" "f0f0f0f0");
    // More source than the height: only the height's rows.
    PDF::CUpsamplingDitheringParameters q = Parameters(2, 1, 4);
    EXPECT_EQ(Dither(TBytes{255, 255, 0, 0, 0}, q).size(), 4u);
}

} // namespace
