#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/filters/ruvfilterlzw.h>
#include <duzuru/filters/ruvfilterprediction.h>

#include <gtest/gtest.h>

#include "core/ruverror_testutil.h"
#include "ruvfiltercodec_testutil.h"

#include <climits>
#include <string>
#include <vector>

using namespace codectest;

namespace {

RUV::CPredictionParameters Parameters(int nPredictor, int nColors, int nBits, int nColumns)
{
    RUV::CPredictionParameters p;
    p.m_nPredictor = nPredictor;
    p.m_nColors = nColors;
    p.m_nBitsPerComponent = nBits;
    p.m_nColumns = nColumns;
    return p;
}

TBytes Decode(TBytes const& encoded, RUV::CPredictionParameters p, uint64_t nChunk = 100000)
{
    TStreamPtr source = Source(encoded);
    TStreamPtr decoder(new RUV::CPredictionDecodeFilter(source, &p));
    return ReadAll(decoder, nChunk);
}

TBytes Encode(TBytes const& data, RUV::CPredictionParameters p, uint64_t nWriteSize = 1000)
{
    RUV::CObjectPtr<CTestSink> sink(new CTestSink());
    {
        TStreamPtr encoder(new RUV::CPredictionEncodeFilter(sink, &p));
        for (std::size_t i = 0; i < data.size(); i += nWriteSize) {
            uint64_t const n = std::min<uint64_t>(nWriteSize, data.size() - i);
            EXPECT_EQ(n, encoder->Write(data.data() + i, n));
        }
    }
    return sink->Data();
}

TBytes Deflate(TBytes const& data)
{
    RUV::CObjectPtr<CTestSink> sink(new CTestSink());
    {
        TStreamPtr encoder(new RUV::CFlateEncodeFilter(sink, nullptr, false, false));
        encoder->Write(data.data(), data.size());
    }
    return sink->Data();
}

// Flate decoding followed by the predictor, as the PDF file layer stacks them.
TBytes DecodeFlateThenPredictor(TBytes const& compressed, RUV::CPredictionParameters p, uint64_t nChunk = 100000)
{
    TStreamPtr source = Source(compressed);
    TStreamPtr flate(new RUV::CFlateDecodeFilter(source, nullptr, false));
    TStreamPtr decoder(new RUV::CPredictionDecodeFilter(flate, &p));
    return ReadAll(decoder, nChunk);
}

std::string DecodeParms(RUV::CPredictionParameters const& p)
{
    return "/DecodeParms << /Predictor " + std::to_string(p.m_nPredictor) + " /Colors " + std::to_string(p.m_nColors) +
           " /BitsPerComponent " + std::to_string(p.m_nBitsPerComponent) + " /Columns " +
           std::to_string(p.m_nColumns) + " >>";
}

uint64_t RowLength(RUV::CPredictionParameters const& p)
{
    return (uint64_t(p.m_nColors) * uint64_t(p.m_nBitsPerComponent) * uint64_t(p.m_nColumns) + 7) / 8;
}

// Rows of smooth data with noise; the bits after the last sample of a row are zero.
TBytes Image(RUV::CPredictionParameters const& p, int nRows, unsigned nSeed)
{
    uint64_t const nRow = RowLength(p);
    uint64_t const nPadding = nRow * 8 - uint64_t(p.m_nColors) * uint64_t(p.m_nBitsPerComponent) * uint64_t(p.m_nColumns);
    TBytes const noise = RandomBytes(nRow * uint64_t(nRows), nSeed);
    TBytes out(noise.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>((i % nRow) * 3 + (i / nRow) * 5 + (noise[i] % 4 == 0 ? noise[i] : 0));
    if (nPadding)
        for (std::size_t r = 0; r < std::size_t(nRows); ++r)
            out[(r + 1) * nRow - 1] &= static_cast<unsigned char>(0xFF << nPadding);
    return out;
}

struct SConfig {
    int nColors;
    int nBits;
    int nColumns;
};

} // namespace

TEST(PredictionParameters, Defaults)
{
    RUV::CPredictionParameters const p;
    EXPECT_EQ(1, p.m_nPredictor);
    EXPECT_EQ(1, p.m_nColors);
    EXPECT_EQ(1, p.m_nColumns);
    EXPECT_EQ(8, p.m_nBitsPerComponent);
}

TEST(PredictionDecode, KnownAnswers)
{
    struct {
        char const* szName;
        RUV::CPredictionParameters p;
        TBytes input;
        TBytes expected;
    } const cases[] = {
        {"PNG Up", Parameters(12, 1, 8, 3), Bytes({2, 1, 1, 1, 2, 1, 1, 1}), Bytes({1, 1, 1, 2, 2, 2})},
        {"PNG Sub", Parameters(10, 3, 8, 2), Bytes({1, 0x0A, 0x0B, 0x0C, 1, 2, 3}),
         Bytes({0x0A, 0x0B, 0x0C, 0x0B, 0x0D, 0x0F})},
        {"PNG Paeth a=b=c", Parameters(14, 1, 8, 2), Bytes({0, 5, 5, 4, 0, 7}), Bytes({5, 5, 5, 12})},
        {"PNG Average", Parameters(13, 1, 8, 2), Bytes({0, 10, 20, 3, 1, 1}), Bytes({10, 20, 6, 14})},
        {"TIFF 8 bits", Parameters(2, 1, 8, 4), Bytes({1, 1, 1, 1}), Bytes({1, 2, 3, 4})},
        {"TIFF 8 bits 2 colors", Parameters(2, 2, 8, 2), Bytes({1, 2, 3, 4}), Bytes({1, 2, 4, 6})},
        {"TIFF 16 bits", Parameters(2, 1, 16, 2), Bytes({0, 1, 0, 2}), Bytes({0, 1, 0, 3})},
        {"TIFF 16 bits 2 colors", Parameters(2, 2, 16, 2), Bytes({0, 1, 0, 2, 0, 3, 0, 4}),
         Bytes({0, 1, 0, 2, 0, 4, 0, 6})},
        {"TIFF 16 bits carry", Parameters(2, 1, 16, 2), Bytes({0x12, 0xFF, 0x00, 0x01}), Bytes({0x12, 0xFF, 0x13, 0x00})},
        {"TIFF 1 bit", Parameters(2, 1, 1, 8), Bytes({0xFF, 0x80}), Bytes({0xAA, 0xFF})},
        {"predictor 1", Parameters(1, 3, 8, 5), Bytes({9, 8, 7}), Bytes({9, 8, 7})},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.expected, Decode(c.input, c.p)) << c.szName;
        EXPECT_EQ(c.expected, Decode(c.input, c.p, 1)) << c.szName;
    }
}

TEST(PredictionDecode, PreferredBufferSizeIsWholeRows)
{
    struct {
        RUV::CPredictionParameters p;
        uint64_t nExpected;
    } const cases[] = {
        {Parameters(12, 1, 8, 100), 8100},
        {Parameters(12, 1, 8, 10000), 10000},
        {Parameters(2, 3, 16, 7), 8190},
        {Parameters(12, 1, 1, 1), 8192},
    };
    for (auto const& c : cases) {
        RUV::CPredictionParameters p = c.p;
        TStreamPtr source = Source({});
        TStreamPtr decoder(new RUV::CPredictionDecodeFilter(source, &p));
        EXPECT_EQ(c.nExpected, decoder->GetPreferredBufferSize());
    }
}

// PNG data filtered by the python reference (types 0 to 4 in turn) and by our encoder
// (predictors 10 to 15), deflated into a PDF stream: qpdf and our decoder agree on the
// image.
TEST(PredictionDecode, PNGAgreesWithQpdf)
{
    ASSERT_TRUE(HaveProgram("qpdf"));
    SConfig const configs[] = {{1, 8, 7}, {3, 8, 5}, {4, 16, 3}, {1, 1, 13}, {2, 4, 9},
                               {3, 2, 5}, {1, 16, 4}, {4, 8, 1}, {3, 8, 400}};
    int nConfig = 0;
    for (auto const& config : configs) {
        RUV::CPredictionParameters const p = Parameters(12, config.nColors, config.nBits, config.nColumns);
        std::string const args = std::to_string(p.m_nColors) + " " + std::to_string(p.m_nBitsPerComponent) + " " +
                                 std::to_string(p.m_nColumns);
        TBytes const image = Image(p, 12, 10 + nConfig);
        TBytes const filtered = Oracle("png", image, args);
        ASSERT_EQ(image.size() + 12, filtered.size());
        TBytes const compressed = Deflate(filtered);
        EXPECT_EQ(image, QpdfDecode(compressed, "/Filter /FlateDecode " + DecodeParms(p))) << args;
        EXPECT_EQ(image, DecodeFlateThenPredictor(compressed, p)) << args;
        EXPECT_EQ(image, DecodeFlateThenPredictor(compressed, p, 1)) << args;

        // Every encoder predictor on the first two settings, one each on the others.
        for (int nPredictor = 10; nPredictor <= 15; ++nPredictor) {
            if (nConfig >= 2 && nPredictor != 10 + nConfig % 6)
                continue;
            RUV::CPredictionParameters const q = Parameters(nPredictor, config.nColors, config.nBits, config.nColumns);
            TBytes const ours = Encode(image, q, 333);
            ASSERT_EQ(image.size() + 12, ours.size());
            TBytes const oursCompressed = Deflate(ours);
            EXPECT_EQ(image, QpdfDecode(oursCompressed, "/Filter /FlateDecode " + DecodeParms(q)))
                << args << " predictor " << nPredictor;
            EXPECT_EQ(image, DecodeFlateThenPredictor(oursCompressed, q, 7)) << args << " predictor " << nPredictor;
        }
        ++nConfig;
    }
}

TEST(PredictionDecode, TIFFAgreesWithQpdf)
{
    ASSERT_TRUE(HaveProgram("qpdf"));
    SConfig const configs[] = {{1, 1, 13}, {2, 1, 17}, {9, 1, 5}, {3, 1, 1}, {1, 8, 7},
                               {3, 8, 5},  {4, 8, 1},  {1, 16, 4}, {4, 16, 3}, {2, 16, 50}};
    int nConfig = 0;
    for (auto const& config : configs) {
        RUV::CPredictionParameters const p = Parameters(2, config.nColors, config.nBits, config.nColumns);
        std::string const args = std::to_string(p.m_nColors) + " " + std::to_string(p.m_nBitsPerComponent) + " " +
                                 std::to_string(p.m_nColumns);
        TBytes const image = Image(p, 10, 40 + nConfig++);
        TBytes const reference = Oracle("tiff", image, args);
        TBytes const ours = Encode(image, p, 5);
        EXPECT_EQ(reference, ours) << args;
        TBytes const compressed = Deflate(ours);
        EXPECT_EQ(image, QpdfDecode(compressed, "/Filter /FlateDecode " + DecodeParms(p))) << args;
        EXPECT_EQ(image, DecodeFlateThenPredictor(compressed, p)) << args;
        EXPECT_EQ(image, DecodeFlateThenPredictor(compressed, p, 1)) << args;
        EXPECT_EQ(image, Decode(reference, p, 3)) << args;
    }
}

TEST(PredictionDecode, UnderLZWAgreesWithQpdf)
{
    RUV::CPredictionParameters const p = Parameters(15, 3, 8, 40);
    TBytes const image = Image(p, 20, 60);
    TBytes const filtered = Encode(image, p);
    RUV::CObjectPtr<CTestSink> sink(new CTestSink());
    {
        TStreamPtr lzw(new RUV::CLZWEncodeFilter(sink, nullptr));
        lzw->Write(filtered.data(), filtered.size());
    }
    EXPECT_EQ(image, QpdfDecode(sink->Data(), "/Filter /LZWDecode " + DecodeParms(p)));
    TStreamPtr source = Source(sink->Data());
    TStreamPtr lzw(new RUV::CLZWDecodeFilter(source, nullptr, nullptr));
    RUV::CPredictionParameters q = p;
    TStreamPtr decoder(new RUV::CPredictionDecodeFilter(lzw, &q));
    EXPECT_EQ(image, ReadAll(decoder, 50));
}

// A last row that is cut short decodes with zero differences for its missing bytes and
// comes out whole, as qpdf delivers it.
TEST(PredictionDecode, ShortLastRowAgreesWithQpdf)
{
    for (int nPredictor : {2, 12}) {
        RUV::CPredictionParameters const p = Parameters(nPredictor, 3, 8, 6);
        TBytes const image = Image(p, 5, 70);
        TBytes encoded = Encode(image, p);
        encoded.erase(encoded.end() - 7, encoded.end());
        TBytes const expected = QpdfDecode(Deflate(encoded), "/Filter /FlateDecode " + DecodeParms(p));
        EXPECT_EQ(image.size(), expected.size());
        EXPECT_EQ(expected, Decode(encoded, p)) << nPredictor;
        EXPECT_EQ(expected, Decode(encoded, p, 1)) << nPredictor;
    }
}

// A row length taken from the parameters costs nothing until its data arrives: a few bytes
// under rows of 64 MiB come out as the bytes present, and a cut row of more than 64 KiB is
// completed only while the missing part is no longer than the data read.
TEST(PredictionDecode, DeclaredRowsBeyondTheDataEndWithTheData)
{
    TBytes const data = RandomBytes(19, 7);
    {
        TBytes encoded = data;
        encoded.insert(encoded.begin(), 0);
        EXPECT_EQ(data, Decode(encoded, Parameters(10, 1, 8, 1 << 26)));
        EXPECT_EQ(data, Decode(encoded, Parameters(12, 1, 8, 1 << 26), 1));
        encoded[0] = 1;
        TBytes sub = data;
        for (size_t i = 1; i < sub.size(); ++i)
            sub[i] = static_cast<unsigned char>(sub[i] + sub[i - 1]);
        EXPECT_EQ(sub, Decode(encoded, Parameters(15, 1, 8, 1 << 26)));
    }
    TBytes tiff = data;
    for (size_t i = 1; i < tiff.size(); ++i)
        tiff[i] = static_cast<unsigned char>(tiff[i] + tiff[i - 1]);
    EXPECT_EQ(tiff, Decode(data, Parameters(2, 1, 8, 1 << 26)));
    EXPECT_EQ(data.size(), Decode(data, Parameters(2, 1, 16, 1 << 25)).size());
    EXPECT_EQ(data.size(), Decode(data, Parameters(2, 1, 1, 1 << 29)).size());
    // Rows of 300000 bytes, the third cut by 1000 bytes: completed, since more was read.
    RUV::CPredictionParameters const wide = Parameters(12, 3, 8, 100000);
    TBytes const image = Image(wide, 3, 11);
    TBytes encoded = Encode(image, wide, 65536);
    encoded.resize(encoded.size() - 1000);
    TBytes expected = image;
    for (size_t i = image.size() - 1000; i < image.size(); ++i)
        expected[i] = static_cast<unsigned char>(expected[i - 300000]);
    TBytes const decoded = Decode(encoded, wide);
    ASSERT_EQ(image.size(), decoded.size());
    // The type byte of each row is Up (12 encodes every row with filter type 2).
    EXPECT_EQ(expected, decoded);
    // After a reset the same data comes again.
    TStreamPtr source = Source(data);
    RUV::CPredictionParameters p = Parameters(2, 1, 8, 1 << 26);
    TStreamPtr decoder(new RUV::CPredictionDecodeFilter(source, &p));
    EXPECT_EQ(tiff, ReadAll(decoder, 7));
    EXPECT_TRUE(decoder->Reset());
    EXPECT_EQ(tiff, ReadAll(decoder, 100));
}

TEST(PredictionDecode, UnknownPNGTypeIsLoggedAndRowKept)
{
    errtest::CLogCapture capture;
    EXPECT_EQ(Bytes({1, 2, 3, 2, 3, 4}), Decode(Bytes({5, 1, 2, 3, 2, 1, 1, 1}), Parameters(10, 1, 8, 3)));
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("PDF Predictor: Unknown PNG predictor 5.", capture.Entries()[0].message);
    EXPECT_EQ(RUV::Logging::error, capture.Entries()[0].level);
}

TEST(PredictionDecode, UnsupportedSettingsAreLoggedAndReadEmpty)
{
    struct {
        RUV::CPredictionParameters p;
        char const* szMessage;
    } const cases[] = {
        {Parameters(3, 1, 8, 4), "Unimplemented predictor function 3."},
        {Parameters(2, 1, 4, 4), "PDF Predictor: Bits per component is 4."},
        {Parameters(2, 1, 0, 4), "PDF Predictor: Bits per component is 0."},
        {Parameters(12, 0, 8, 4), "PDF Predictor: Invalid parameters (Colors 0, Columns 4, BitsPerComponent 8)."},
        {Parameters(12, -1, 8, 4), "PDF Predictor: Invalid parameters (Colors -1, Columns 4, BitsPerComponent 8)."},
        {Parameters(2, 1, 8, 0), "PDF Predictor: Invalid parameters (Colors 1, Columns 0, BitsPerComponent 8)."},
        {Parameters(11, 1, -8, 5), "PDF Predictor: Invalid parameters (Colors 1, Columns 5, BitsPerComponent -8)."},
        // Rows beyond 64 MiB, and rows that do not even fit in 32 bits.
        {Parameters(12, 1, 8, 1 << 27),
         "PDF Predictor: Invalid parameters (Colors 1, Columns 134217728, BitsPerComponent 8)."},
        {Parameters(12, 1 << 20, 8, 1 << 20),
         "PDF Predictor: Invalid parameters (Colors 1048576, Columns 1048576, BitsPerComponent 8)."},
        {Parameters(2, 1, 16, INT_MAX),
         "PDF Predictor: Invalid parameters (Colors 1, Columns 2147483647, BitsPerComponent 16)."},
        {Parameters(15, INT_MAX, INT_MAX, INT_MAX),
         "PDF Predictor: Invalid parameters (Colors 2147483647, Columns 2147483647, BitsPerComponent 2147483647)."},
    };
    for (auto const& c : cases) {
        errtest::CLogCapture capture;
        RUV::CPredictionParameters p = c.p;
        TStreamPtr source = Source(RandomBytes(1000, 80));
        TStreamPtr decoder(new RUV::CPredictionDecodeFilter(source, &p));
        EXPECT_GT(decoder->GetPreferredBufferSize(), 0u);
        unsigned char buffer[100];
        EXPECT_EQ(0u, decoder->Read(buffer, 100));
        EXPECT_EQ(0u, decoder->Read(buffer, 100));
        ASSERT_EQ(3u, capture.Entries().size()) << c.szMessage;
        for (auto const& entry : capture.Entries())
            EXPECT_EQ(c.szMessage, entry.message);

        RUV::CObjectPtr<CTestSink> sink(new CTestSink());
        TStreamPtr encoder(new RUV::CPredictionEncodeFilter(sink, &p));
        EXPECT_EQ(0u, encoder->Write(buffer, 100));
    }
}

// Large but valid rows and 1-bit prediction over many colors stay inside the buffers.
TEST(PredictionDecode, WideRowsAndManyColors)
{
    for (auto const& p : {Parameters(2, 12, 1, 7), Parameters(2, 40, 1, 3), Parameters(12, 4, 16, 30000),
                          Parameters(2, 4, 16, 30000), Parameters(11, 5, 1, 1)}) {
        TBytes const image = Image(p, 3, 90);
        TBytes const encoded = Encode(image, p, 4096);
        EXPECT_EQ(image, Decode(encoded, p));
        EXPECT_EQ(image, Decode(encoded, p, 1000));
    }
    RUV::CPredictionParameters const p = Parameters(2, 12, 1, 7);
    TBytes const image = Image(p, 4, 91);
    EXPECT_EQ(Oracle("tiff", image, "12 1 7"), Encode(image, p));
}

TEST(PredictionDecode, ReadSizesAndResetMidRow)
{
    RUV::CPredictionParameters p = Parameters(15, 3, 8, 33);
    TBytes const image = Image(p, 50, 100);
    TBytes const encoded = Encode(image, p);
    for (uint64_t nChunk : {uint64_t{1}, uint64_t{98}, uint64_t{99}, uint64_t{100}, uint64_t{100000}})
        EXPECT_EQ(image, Decode(encoded, p, nChunk)) << nChunk;

    TStreamPtr source = Source(encoded);
    TStreamPtr decoder(new RUV::CPredictionDecodeFilter(source, &p));
    unsigned char buffer[150];
    ASSERT_EQ(150u, decoder->Read(buffer, 150));
    EXPECT_TRUE(decoder->Reset());
    EXPECT_EQ(image, ReadAll(decoder, 64));
    EXPECT_TRUE(decoder->Seek(200));
    ASSERT_EQ(10u, decoder->Read(buffer, 10));
    EXPECT_EQ(TBytes(image.begin() + 200, image.begin() + 210), TBytes(buffer, buffer + 10));
}

TEST(PredictionDecode, WithoutSourceIsInvalid)
{
    RUV::CPredictionParameters p = Parameters(12, 1, 8, 10);
    TStreamPtr decoder(new RUV::CPredictionDecodeFilter(nullptr, &p));
    EXPECT_FALSE(decoder->IsValid());
    unsigned char buffer[4];
    EXPECT_EQ(0u, decoder->Read(buffer, 4));
    EXPECT_FALSE(decoder->Reset());
    TStreamPtr encoder(new RUV::CPredictionEncodeFilter(nullptr, &p));
    EXPECT_FALSE(encoder->IsValid());
    EXPECT_EQ(0u, encoder->Write(buffer, 4));
}

// Random filtered data with random types never leaves the buffers.
TEST(PredictionDecode, RandomInputEndsCleanly)
{
    for (unsigned nSeed = 0; nSeed < 100; ++nSeed) {
        TBytes const input = RandomBytes(1 + nSeed * 13, 300 + nSeed);
        for (auto const& p : {Parameters(10 + nSeed % 6, 1 + nSeed % 4, 8, 1 + nSeed % 9),
                              Parameters(12, 1 + nSeed % 3, 16, 1 + nSeed % 5), Parameters(12, 1, 1 << (nSeed % 5), 7),
                              Parameters(2, 1 + nSeed % 10, 1, 1 + nSeed % 11), Parameters(2, 2, 16, 3)}) {
            errtest::CLogCapture capture;
            TBytes const out = Decode(input, p, 1 + nSeed % 7);
            EXPECT_EQ(0u, out.size() % RowLength(p));
        }
    }
}
