// Colour conversion filters: unpacking and scaling of narrow samples, whole rows and
// preferred sizes, Indexed samples to their base space, the seven dithers bit-exact
// against pdfimagefilter_dither.py (written from the methods' formulas), and conversions
// to RGB against what mutool draws of the same image at 1:1.
#include <rudadu/image/pdfimagefilter.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include <gtest/gtest.h>

#include "document/pdfcolor_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;
using vorlex_test::CPieceStream;
using vorlex_test::ReadAllBytes;

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Source(TBytes data, uint64_t nPiece = UINT64_MAX)
{
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(new CPieceStream(std::move(data), nPiece));
}

// A document whose object 2 is [/Indexed /DeviceRGB 3 <palette>] and object 3 a gray
// palette stored in RGB; device spaces come from the document.
class CSpaces : public ::testing::Test {
protected:
    pdfcolortest::CObjects m_objects{{"[/Indexed /DeviceRGB 3 <FF000000FF000000FF808080>]",
                                      "[/Indexed /DeviceRGB 2 <101010 202020 303030>]",
                                      "[/Indexed /DeviceCMYK 1 <00000000 FFFFFFFF>]"}};
    PDF::CColorSpace* Device(DOC::CColorSpace::TType eType) { return m_objects->CreateColorSpace(eType); }
    PDF::CColorSpace* Object(int n) { return PDF::CColorSpace::Create(m_objects.get(), m_objects.Object(n)); }

    static PDF::CColorConversionParameters Params(PDF::CColorSpace* pSpace, int nBits, int nWidth, int nHeight)
    {
        PDF::CColorConversionParameters p;
        p.m_pColorSpace = pSpace;
        p.m_nBitsPerComponent = nBits;
        p.m_nWidth = nWidth;
        p.m_nHeight = nHeight;
        return p;
    }
};

TEST_F(CSpaces, ValidityAndPreferredSizes)
{
    PDF::CColorSpace* pRGB = Device(DOC::CColorSpace::eDeviceRGB);
    PDF::CColorSpace* pGray = Device(DOC::CColorSpace::eDeviceGray);
    struct SCase {
        char const* szFilter;
        PDF::CColorSpace* pSpace;
        int nBits, nWidth, nHeight;
        bool bValid;
        uint64_t nPreferred;
    };
    SCase const cases[] = {
        {"rgb", pRGB, 8, 3000, 0, true, 9000},  {"gray", pGray, 8, 100, 50, true, 5000},
        {"gray", pGray, 8, 100, 0, true, 8100}, {"cmyk", pRGB, 4, 10, 3, true, 120},
        {"rgb", pRGB, 16, 10, 3, false, 0},     {"rgb", nullptr, 8, 10, 3, false, 0},
        {"rgb", pRGB, 8, 0, 3, false, 0},       {"rgb", pRGB, 0, 10, 3, false, 0},
        {"rgb", pRGB, 8, -5, 3, false, 0},      {"8", pRGB, 16, 10, 0, true, 8190},
        {"8", pRGB, 12, 10, 0, false, 0},       {"bitonal", pGray, 8, 10, 0, true, 8192},
        {"bitonal", pGray, 4, 10, 0, false, 0}, {"bitonal", pGray, 8, 100, 7, true, 91},
        {"bitonal", nullptr, 8, 10, 0, false, 0},
    };
    for (SCase const& c : cases) {
        PDF::CColorConversionParameters const p = Params(c.pSpace, c.nBits, c.nWidth, c.nHeight);
        auto pSource = Source(TBytes(10));
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pFilter;
        std::string const f = c.szFilter;
        if (f == "rgb")
            pFilter = new PDF::CConvertToRGBFilter(pSource.get(), &p);
        else if (f == "gray")
            pFilter = new PDF::CConvertToGrayFilter(pSource.get(), &p);
        else if (f == "cmyk")
            pFilter = new PDF::CConvertToCMYKFilter(pSource.get(), &p);
        else if (f == "8")
            pFilter = new PDF::CConvertTo8BPCFilter(pSource.get(), &p);
        else
            pFilter = new PDF::CConvertToBitonalFilter(pSource.get(), &p, eDitheringNone);
        EXPECT_EQ(pFilter->IsValid(), c.bValid) << f << " " << c.nBits << " " << c.nWidth;
        if (c.bValid) {
            EXPECT_EQ(pFilter->GetPreferredBufferSize(), c.nPreferred) << f << " " << c.nWidth;
        }
    }
    // No parameters at all.
    RUV::CObjectPtr<PDF::CConvertToRGBFilter> const pNone(new PDF::CConvertToRGBFilter(Source({1}).get(), nullptr));
    EXPECT_FALSE(pNone->IsValid());
    unsigned char b[8];
    EXPECT_EQ(pNone->Read(b, 8), 0u);
}

TEST_F(CSpaces, NarrowSamplesScaleToEightBits)
{
    PDF::CColorSpace* pGray = Device(DOC::CColorSpace::eDeviceGray);
    struct SCase {
        int nBits;
        int nWidth;
        TBytes source;
        TBytes expected;
    };
    SCase const cases[] = {
        // 1 bit: 0 or 255; every row starts at a byte boundary.
        {1, 3, {0xA0, 0x40}, {255, 0, 255, 0, 255, 0}},
        // 4 bits: 15 -> 255, 7 -> 119.
        {4, 2, {0xF7}, {255, 119}},
        // 3 bits truncate: 5 -> 182, 1 -> 36.
        {3, 2, {0xA4}, {182, 36}},
        {2, 4, {0x1B}, {0, 85, 170, 255}},
    };
    for (SCase const& c : cases) {
        PDF::CColorConversionParameters const p = Params(pGray, c.nBits, c.nWidth, 0);
        RUV::CObjectPtr<PDF::CConvertToGrayFilter> const pGrayFilter(
            new PDF::CConvertToGrayFilter(Source(c.source).get(), &p));
        EXPECT_EQ(ReadAllBytes(pGrayFilter.get(), 64), c.expected) << c.nBits;
        RUV::CObjectPtr<PDF::CConvertTo8BPCFilter> const p8(new PDF::CConvertTo8BPCFilter(Source(c.source).get(), &p));
        EXPECT_EQ(ReadAllBytes(p8.get(), 64), c.expected) << c.nBits;
    }
    // 16 bits: the high byte of each sample.
    PDF::CColorConversionParameters const p16 = Params(pGray, 16, 2, 0);
    RUV::CObjectPtr<PDF::CConvertTo8BPCFilter> const p16Filter(
        new PDF::CConvertTo8BPCFilter(Source({0x12, 0x34, 0xAB, 0xCD, 0x77}).get(), &p16));
    EXPECT_EQ(ReadAllBytes(p16Filter.get(), 64), (TBytes{0x12, 0xAB, 0x77}));
    // The 8-bit filter keeps the samples of a row its source ends in; 1 to 7 bits alike.
    PDF::CColorConversionParameters const p4 = Params(pGray, 4, 4, 0);
    RUV::CObjectPtr<PDF::CConvertTo8BPCFilter> const p4Filter(
        new PDF::CConvertTo8BPCFilter(Source({0xF0, 0x00, 0x1F}).get(), &p4));
    EXPECT_EQ(ReadAllBytes(p4Filter.get(), 64), (TBytes{255, 0, 0, 0, 17, 255}));
}

TEST_F(CSpaces, WholeRowsOnly)
{
    PDF::CColorSpace* pRGB = Device(DOC::CColorSpace::eDeviceRGB);
    PDF::CColorConversionParameters const p = Params(pRGB, 8, 2, 0);
    TBytes source = vorlex_test::RandomBytes(6 * 3 + 4, 7); // three rows and part of a fourth
    RUV::CObjectPtr<PDF::CConvertToRGBFilter> const pFilter(new PDF::CConvertToRGBFilter(Source(source, 5).get(), &p));
    unsigned char buffer[64];
    // A buffer smaller than one row yields nothing.
    EXPECT_EQ(pFilter->Read(buffer, 5), 0u);
    // Whole rows that fit: 13 bytes take two rows.
    EXPECT_EQ(pFilter->Read(buffer, 13), 12u);
    EXPECT_EQ(pFilter->Tell(), 12);
    EXPECT_EQ(pFilter->Read(buffer + 12, 64), 6u);
    EXPECT_EQ(pFilter->Read(buffer, 64), 0u);
    EXPECT_EQ(TBytes(buffer, buffer + 18), TBytes(source.begin(), source.begin() + 18));
    // Reset starts over.
    EXPECT_TRUE(pFilter->Reset());
    EXPECT_EQ(ReadAllBytes(pFilter.get(), 6), TBytes(source.begin(), source.begin() + 18));
}

TEST_F(CSpaces, IndexedToRGBAndBase)
{
    PDF::CColorSpace* pIndexed = Object(2);
    ASSERT_NE(pIndexed, nullptr);
    ASSERT_EQ(pIndexed->GetType(), DOC::CColorSpace::eIndexed);
    // 2-bit indices, four per byte, unscaled; each row starts at a new byte.
    TBytes const indices = {0x1B, 0xC0, 0x1B, 0xC0}; // rows 0 1 2 3 3, twice
    TBytes const row = {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128, 128, 128, 128};
    TBytes expected = row;
    expected.insert(expected.end(), row.begin(), row.end());
    PDF::CColorConversionParameters const p = Params(pIndexed, 2, 5, 2);
    RUV::CObjectPtr<PDF::CConvertToRGBFilter> const pRGB(new PDF::CConvertToRGBFilter(Source(indices).get(), &p));
    EXPECT_EQ(ReadAllBytes(pRGB.get(), 64), expected);

    PDF::CConvertToBaseCSParameters base;
    static_cast<PDF::CColorConversionParameters&>(base) = p;
    RUV::CObjectPtr<PDF::CConvertToBaseCSFilter> const pBase(
        new PDF::CConvertToBaseCSFilter(Source(indices).get(), &base));
    ASSERT_TRUE(pBase->IsValid());
    EXPECT_EQ(pBase->GetPreferredBufferSize(), 30u);
    EXPECT_EQ(ReadAllBytes(pBase.get(), 64), expected);

    // A gray palette stored in RGB, one component per pixel; index 3 and above count
    // as hival 2; 8-bit indices come pixel by pixel.
    base.m_pColorSpace = Object(3);
    base.m_nBitsPerComponent = 8;
    base.m_nWidth = 3;
    base.m_bSingleComponent = true;
    RUV::CObjectPtr<PDF::CConvertToBaseCSFilter> const pSingle(
        new PDF::CConvertToBaseCSFilter(Source({0, 1, 2, 3, 200}).get(), &base));
    ASSERT_TRUE(pSingle->IsValid());
    EXPECT_EQ(ReadAllBytes(pSingle.get(), 3), (TBytes{0x10, 0x20, 0x30, 0x30, 0x30}));
    unsigned char small[2];
    EXPECT_EQ(pSingle->Read(small, 2), 0u); // less than one row of room

    // CMYK base: four bytes per entry.
    base.m_pColorSpace = Object(4);
    base.m_bSingleComponent = false;
    base.m_nBitsPerComponent = 1;
    base.m_nWidth = 2;
    RUV::CObjectPtr<PDF::CConvertToBaseCSFilter> const pCMYK(
        new PDF::CConvertToBaseCSFilter(Source({0x40}).get(), &base));
    EXPECT_EQ(ReadAllBytes(pCMYK.get(), 64), (TBytes{0, 0, 0, 0, 255, 255, 255, 255}));

    // A space without palette cannot be expanded.
    base.m_pColorSpace = Device(DOC::CColorSpace::eDeviceRGB);
    RUV::CObjectPtr<PDF::CConvertToBaseCSFilter> const pNone(
        new PDF::CConvertToBaseCSFilter(Source({0x40}).get(), &base));
    EXPECT_FALSE(pNone->IsValid());
}

// --- dithering ------------------------------------------------------------------------------

TBytes ReferenceDither(int nMethod, int nWidth, int nHeight, TBytes const& gray)
{
    std::string const in = vorlex_test::ScratchPath("dither-in.raw");
    std::string const out = vorlex_test::ScratchPath("dither-out.raw");
    vorlex_test::WriteFile(in, std::string(gray.begin(), gray.end()));
    std::remove(out.c_str());
    int status = 0;
    vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfimagefilter_dither.py") + " " +
                                std::to_string(nMethod) + " " + std::to_string(nWidth) + " " +
                                std::to_string(nHeight) + " " + in + " " + out + " 2>&1",
                            &status);
    EXPECT_EQ(status, 0);
    std::string const bytes = vorlex_test::ReadFile(out);
    return TBytes(bytes.begin(), bytes.end());
}

TBytes Dither(PDF::CColorSpace* pGray, int nMethod, int nWidth, int nHeight, TBytes const& gray, uint64_t nPiece)
{
    PDF::CColorConversionParameters p;
    p.m_pColorSpace = pGray;
    p.m_nBitsPerComponent = 8;
    p.m_nWidth = nWidth;
    p.m_nHeight = nHeight;
    RUV::CObjectPtr<PDF::CConvertToBitonalFilter> const pFilter(
        new PDF::CConvertToBitonalFilter(Source(gray, 7).get(), &p, static_cast<TPDFDithering>(nMethod)));
    EXPECT_TRUE(pFilter->IsValid());
    return ReadAllBytes(pFilter.get(), nPiece);
}

TEST_F(CSpaces, DithersMatchTheReference)
{
    PDF::CColorSpace* pGray = Device(DOC::CColorSpace::eDeviceGray);
    struct SSize {
        int nWidth, nHeight, nRows;
    };
    // Sizes with partial cells and bands; nRows source rows (fewer or more than the
    // height, or the height not given).
    SSize const sizes[] = {{1, 1, 1}, {5, 7, 7}, {37, 13, 13}, {64, 9, 9}, {10, 6, 4}, {9, 0, 11}, {12, 5, 8}};
    unsigned nSeed = 1;
    for (SSize const& s : sizes) {
        TBytes gray = vorlex_test::RandomBytes(static_cast<size_t>(s.nWidth) * s.nRows, nSeed++);
        // Smooth ramps too, where error diffusion carries far.
        if (nSeed % 2 == 0)
            for (size_t i = 0; i < gray.size(); ++i)
                gray[i] = static_cast<unsigned char>((i * 7) % 256);
        for (int nMethod = 0; nMethod <= 6; ++nMethod) {
            TBytes const expected = ReferenceDither(nMethod, s.nWidth, s.nHeight, gray);
            uint64_t const nRow = (s.nWidth + 7) / 8;
            EXPECT_EQ(Dither(pGray, nMethod, s.nWidth, s.nHeight, gray, 4096), expected)
                << "method " << nMethod << " width " << s.nWidth << " height " << s.nHeight;
            EXPECT_EQ(Dither(pGray, nMethod, s.nWidth, s.nHeight, gray, nRow), expected)
                << "method " << nMethod << " row-sized reads";
        }
    }
}

TEST_F(CSpaces, DitherEdgeCases)
{
    PDF::CColorSpace* pGray = Device(DOC::CColorSpace::eDeviceGray);
    // Threshold at 128 on a row of 10: two bytes, the last six bits 0.
    TBytes const row = {0, 127, 128, 255, 200, 1, 130, 129, 255, 255};
    EXPECT_EQ(Dither(pGray, 0, 10, 1, row, 64), (TBytes{0x3B, 0xC0}));
    // Clustered dot: 63 black, 191 white, 128 the pattern whose entries below 8 are white.
    EXPECT_EQ(Dither(pGray, 4, 4, 1, {63, 191, 63, 191}, 64), (TBytes{0x50}));
    EXPECT_EQ(Dither(pGray, 5, 4, 4, TBytes(16, 128), 64), (TBytes{0xC0, 0xE0, 0xE0, 0x00}));
    // Halftone and Atkinson deliver exactly height rows, one per call.
    for (int nMethod : {2, 6}) {
        for (int nHeight : {1, 2, 3, 5, 6, 7}) {
            TBytes const gray(static_cast<size_t>(3) * nHeight, 100);
            EXPECT_EQ(Dither(pGray, nMethod, 3, nHeight, gray, 64).size(), static_cast<size_t>(nHeight))
                << nMethod << " " << nHeight;
        }
    }
    // Atkinson without a height ends with the source (it never ended before).
    EXPECT_EQ(Dither(pGray, 6, 4, 0, TBytes(20, 90), 64).size(), 5u);
    EXPECT_EQ(Dither(pGray, 6, 4, 0, TBytes(), 64).size(), 0u);
    // A method outside 0 to 6 is logged and Floyd-Steinberg is used.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    TBytes const gray = vorlex_test::RandomBytes(40, 3);
    EXPECT_EQ(Dither(pGray, 9, 8, 5, gray, 64), Dither(pGray, 1, 8, 5, gray, 64));
    EXPECT_TRUE(log.Contains("Convert to bitonal filter: dithering algorithmus 9 not implemented."));
    // Reset restarts the diffusion from row 0.
    PDF::CColorConversionParameters p;
    p.m_pColorSpace = pGray;
    p.m_nBitsPerComponent = 8;
    p.m_nWidth = 8;
    p.m_nHeight = 5;
    RUV::CObjectPtr<PDF::CConvertToBitonalFilter> const pFilter(
        new PDF::CConvertToBitonalFilter(Source(gray).get(), &p, eDitheringAtkinson));
    TBytes const first = ReadAllBytes(pFilter.get(), 1);
    EXPECT_TRUE(pFilter->Reset());
    EXPECT_EQ(ReadAllBytes(pFilter.get(), 1), first);
    EXPECT_EQ(first, ReferenceDither(6, 8, 5, gray));
}

// --- against mutool ---------------------------------------------------------------------------

double Psnr(TBytes const& a, TBytes const& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double dSum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        double const d = double(a[i]) - double(b[i]);
        dSum += d * d;
    }
    if (dSum == 0.0)
        return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (dSum / double(a.size())));
}

TEST(ConvertToRGB, MatchesMutoolAtOneToOne)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    struct SCase {
        std::string szSpace;
        int nComponents; // of the samples
        int nBits;
        // Whether mutool's colour management matches ours for the space; where it does
        // not (CIE-based spaces, CMYK) the filter is judged by the space's own row
        // conversion alone.
        bool bPeer;
    };
    std::string palette;
    for (int i = 0; i < 768; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", (i * 37 + i / 3) % 256);
        palette += hex;
    }
    SCase const cases[] = {
        {"/DeviceGray", 1, 4, true},
        {"/DeviceGray", 1, 8, true},
        {"/DeviceGray", 1, 1, true},
        {"/DeviceRGB", 3, 8, true},
        {"/DeviceRGB", 3, 2, true},
        {"[/Indexed /DeviceRGB 3 <FF0000 00FF00 0000FF 336699>]", 1, 2, true},
        {"[/Indexed /DeviceRGB 255 <" + palette + ">]", 1, 8, true},
        {"[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] >>]", 3, 8, false},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>]", 1, 4, false},
        {"[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]", 3, 8, false},
        {"/DeviceCMYK", 4, 8, false},
        {"/DeviceCMYK", 4, 4, false},
    };
    int const nWidth = 48;
    int const nHeight = 32;
    unsigned nSeed = 11;
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szSpace.substr(0, 80));
        // Smooth samples: a gradient per component with some noise.
        TBytes samples;
        uint64_t const nRow = (uint64_t(c.nComponents) * nWidth * c.nBits + 7) / 8;
        TBytes const noise = vorlex_test::RandomBytes(nRow * nHeight, nSeed++);
        for (int y = 0; y < nHeight; ++y) {
            TBytes row(nRow + 4, 0);
            uint32_t const nMax = (1u << c.nBits) - 1;
            for (int x = 0; x < nWidth; ++x)
                for (int k = 0; k < c.nComponents; ++k) {
                    uint32_t v = (uint32_t(x * (k + 1) * 5 + y * 3 * (2 - k % 2)) + noise[(y * nWidth + x) % noise.size()] % 16) % 256;
                    v = v * nMax / 255;
                    uint64_t const nBit = (uint64_t(x) * c.nComponents + k) * c.nBits;
                    for (int b = 0; b < c.nBits; ++b)
                        if (v & (1u << (c.nBits - 1 - b)))
                            row[(nBit + b) / 8] |= static_cast<unsigned char>(0x80 >> ((nBit + b) % 8));
                }
            samples.insert(samples.end(), row.begin(), row.begin() + static_cast<long>(nRow));
        }
        std::string const content = "q " + std::to_string(nWidth) + " 0 0 " + std::to_string(nHeight) +
                                    " 0 0 cm /Im Do Q";
        std::string const image = pdfcolortest::Stream(
            "/Type /XObject /Subtype /Image /Width " + std::to_string(nWidth) + " /Height " +
                std::to_string(nHeight) + " /BitsPerComponent " + std::to_string(c.nBits) + " /ColorSpace " +
                c.szSpace,
            std::string(samples.begin(), samples.end()));
        pdfcolortest::CObjects objects(
            {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(nWidth) + " " +
                 std::to_string(nHeight) + "] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
             pdfcolortest::Stream("", content), image},
            "/Pages 2 0 R");
        ASSERT_TRUE(objects.IsOpen());
        pdfcolortest::CImage const drawn = pdfcolortest::RenderMutool(objects.Path(), 72);
        ASSERT_EQ(drawn.nWidth, nWidth);
        ASSERT_EQ(drawn.nHeight, nHeight);
        ASSERT_EQ(drawn.nChannels, 3);

        PDF::CColorSpace* pSpace = PDF::CColorSpace::Create(objects.get(), objects.Object(5)["ColorSpace"]);
        ASSERT_NE(pSpace, nullptr);
        PDF::CColorConversionParameters p;
        p.m_pColorSpace = pSpace;
        p.m_nBitsPerComponent = c.nBits;
        p.m_nWidth = nWidth;
        p.m_nHeight = nHeight;
        RUV::CObjectPtr<PDF::CConvertToRGBFilter> const pFilter(
            new PDF::CConvertToRGBFilter(Source(samples).get(), &p));
        ASSERT_TRUE(pFilter->IsValid());
        TBytes const ours = ReadAllBytes(pFilter.get(), pFilter->GetPreferredBufferSize());
        double const dPsnr = Psnr(ours, drawn.pixels);
        if (c.bPeer) {
            EXPECT_GE(dPsnr, 40.0);
        }
        std::printf("%-70.70s PSNR against mutool %.1f dB\n", c.szSpace.c_str(), dPsnr);

        // Gray and CMYK of the same samples agree with the space's own row conversions.
        TBytes unpacked;
        {
            RUV::CObjectPtr<PDF::CConvertTo8BPCFilter> const p8(new PDF::CConvertTo8BPCFilter(Source(samples).get(), &p));
            unpacked = ReadAllBytes(p8.get());
        }
        if (pSpace->GetType() == DOC::CColorSpace::eIndexed) {
            unpacked.clear();
            for (int y = 0; y < nHeight; ++y)
                for (int x = 0; x < nWidth; ++x)
                    unpacked.push_back(c.nBits == 8 ? samples[y * nWidth + x]
                                                    : (samples[y * ((nWidth * 2 + 7) / 8) + x / 4] >> (6 - 2 * (x % 4))) & 3);
        }
        TBytes rgb(static_cast<size_t>(nWidth) * nHeight * 3);
        ASSERT_TRUE(pSpace->ColorToRGB(unpacked.data(), rgb.data(), nWidth * nHeight, DOC::CCMS::eFmtRGB8));
        EXPECT_EQ(ours, rgb);
        TBytes gray(static_cast<size_t>(nWidth) * nHeight);
        TBytes cmyk(static_cast<size_t>(nWidth) * nHeight * 4);
        ASSERT_TRUE(pSpace->ColorToGray(unpacked.data(), gray.data(), nWidth * nHeight));
        ASSERT_TRUE(pSpace->ColorToCMYK(unpacked.data(), cmyk.data(), nWidth * nHeight));
        RUV::CObjectPtr<PDF::CConvertToGrayFilter> const pGray(new PDF::CConvertToGrayFilter(Source(samples).get(), &p));
        EXPECT_EQ(ReadAllBytes(pGray.get()), gray);
        RUV::CObjectPtr<PDF::CConvertToCMYKFilter> const pCMYK(new PDF::CConvertToCMYKFilter(Source(samples).get(), &p));
        EXPECT_EQ(ReadAllBytes(pCMYK.get()), cmyk);
    }
}

} // namespace
