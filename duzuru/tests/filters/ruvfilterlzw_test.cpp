#include <duzuru/filters/ruvfilterlzw.h>

#include <gtest/gtest.h>

#include "ruvfiltercodec_testutil.h"

#include <string>
#include <vector>

using namespace codectest;

namespace {

TBytes Encode(TBytes const& data, int nEarlyChange = 1, uint64_t nWriteSize = 65536)
{
    RUV::CObjectPtr<CTestSink> sink(new CTestSink());
    {
        RUV::CLZWParameters parameters;
        parameters.m_nEarlyChange = nEarlyChange;
        TStreamPtr encoder(new RUV::CLZWEncodeFilter(sink, &parameters));
        for (std::size_t i = 0; i < data.size(); i += nWriteSize) {
            uint64_t const n = std::min<uint64_t>(nWriteSize, data.size() - i);
            EXPECT_EQ(n, encoder->Write(data.data() + i, n));
        }
    }
    return sink->Data();
}

TBytes Decode(TBytes const& encoded, int nEarlyChange = 1, uint64_t nChunk = 100000,
              RUV::IErrorContext* pContext = nullptr, uint64_t nPiece = UINT64_MAX)
{
    RUV::CLZWParameters parameters;
    parameters.m_nEarlyChange = nEarlyChange;
    TStreamPtr source = Source(encoded, 8192, nPiece);
    TStreamPtr decoder(new RUV::CLZWDecodeFilter(source, &parameters, pContext));
    return ReadAll(decoder, nChunk);
}

// Packs codes of the given widths, most significant bit first.
TBytes Pack(std::vector<std::pair<int, int>> const& codes)
{
    TBytes out;
    uint32_t nBits = 0;
    int nCount = 0;
    for (auto [nCode, nWidth] : codes) {
        nBits = (nBits << nWidth) | static_cast<uint32_t>(nCode);
        nCount += nWidth;
        while (nCount >= 8) {
            nCount -= 8;
            out.push_back(static_cast<unsigned char>(nBits >> nCount));
        }
    }
    if (nCount)
        out.push_back(static_cast<unsigned char>(nBits << (8 - nCount)));
    return out;
}

// Bytes that make long strings (and codes that name the entry being defined).
TBytes Runs(std::size_t n)
{
    TBytes out;
    for (std::size_t i = 0; out.size() < n; ++i)
        out.insert(out.end(), i % 50 + 1, static_cast<unsigned char>('a' + i % 3));
    out.resize(n);
    return out;
}

struct SSample {
    char const* szName;
    TBytes data;
};

std::vector<SSample> const& Samples()
{
    static std::vector<SSample> const samples = {
        {"empty", {}},           {"text", Words(250000, 1)}, {"random", RandomBytes(60000, 2)},
        {"zeros", TBytes(300000, 0)}, {"runs", Runs(100000)},
    };
    return samples;
}

} // namespace

TEST(LZWParameters, Defaults)
{
    RUV::CLZWParameters const parameters;
    EXPECT_EQ(1, parameters.m_nEarlyChange);
    EXPECT_EQ(8, parameters.m_nSymbolSize);
    EXPECT_FALSE(parameters.m_bLowBitFirst);
}

TEST(LZWEncode, KnownAnswers)
{
    TBytes const text = Bytes({0x2D, 0x2D, 0x2D, 0x2D, 0x2D, 0x41, 0x2D, 0x2D, 0x2D, 0x42});
    TBytes const code = Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01});
    EXPECT_EQ(code, Encode(text));
    EXPECT_EQ(text, Decode(code));
    EXPECT_EQ(Bytes({0x80, 0x80}), Encode({}));
    EXPECT_EQ(Bytes({0x80, 0x10, 0x60, 0x20}), Encode(Bytes({0x41})));
    // The default parameters are those of a null record.
    RUV::CObjectPtr<CTestSink> sink(new CTestSink());
    {
        TStreamPtr encoder(new RUV::CLZWEncodeFilter(sink, nullptr));
        encoder->Write(text.data(), text.size());
    }
    EXPECT_EQ(code, sink->Data());
}

// The encoder writes byte for byte what the python reference encoder writes, for both
// early change values; the decoder and qpdf decode it to the input.
TEST(LZWEncode, MatchesReferenceEncoderAndQpdfDecodes)
{
    ASSERT_TRUE(HaveProgram("qpdf"));
    for (auto const& sample : Samples()) {
        for (int nEarly : {0, 1}) {
            TBytes const reference = Oracle("lzw", sample.data, std::to_string(nEarly));
            TBytes const encoded = Encode(sample.data, nEarly, 9973);
            EXPECT_EQ(reference, encoded) << sample.szName << " early " << nEarly;
            CRecordingContext context;
            EXPECT_EQ(sample.data, Decode(reference, nEarly, 100000, &context)) << sample.szName;
            EXPECT_TRUE(context.m_codes.empty());
            std::string const entries = "/Filter /LZWDecode /DecodeParms << /EarlyChange " + std::to_string(nEarly) + " >>";
            EXPECT_EQ(sample.data, QpdfDecode(encoded, entries)) << sample.szName << " early " << nEarly;
        }
    }
}

// Every length from 0 to 4200 random bytes, which passes each width change and the
// first full table (near 4000 bytes): the encoder agrees with the reference and the decoder restores the
// input.
TEST(LZWEncode, EveryLengthAgreesWithReference)
{
    TBytes const data = RandomBytes(4200, 3);
    for (int nEarly : {0, 1}) {
        TBytes const all = Oracle("lzw-prefixes", data, std::to_string(nEarly));
        std::size_t nOffset = 0;
        for (std::size_t n = 0; n <= data.size(); ++n) {
            ASSERT_LE(nOffset + 4, all.size());
            std::size_t const nSize = (std::size_t{all[nOffset]} << 24) | (std::size_t{all[nOffset + 1]} << 16) |
                                      (std::size_t{all[nOffset + 2]} << 8) | all[nOffset + 3];
            TBytes const reference(all.begin() + static_cast<std::ptrdiff_t>(nOffset + 4),
                                   all.begin() + static_cast<std::ptrdiff_t>(nOffset + 4 + nSize));
            nOffset += 4 + nSize;
            TBytes const prefix(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
            TBytes const encoded = Encode(prefix, nEarly);
            ASSERT_EQ(reference, encoded) << "length " << n << " early " << nEarly;
            CRecordingContext context;
            ASSERT_EQ(prefix, Decode(encoded, nEarly, 4096, &context)) << "length " << n << " early " << nEarly;
            ASSERT_TRUE(context.m_codes.empty());
        }
    }
}

// With early change 1 the 9-bit codes end once code 510 is entered, with 0 once 511 is.
TEST(LZWDecode, WidthChangesWithEarlyChange)
{
    for (int nEarly : {0, 1}) {
        // 256 distinct pairs of bytes each add one table entry per code.
        std::vector<std::pair<int, int>> codes{{256, 9}};
        TBytes expected;
        int nNext = 258;
        int nWidth = 9;
        for (int i = 0; i < 600; ++i) {
            int const nByte = (i * 7) % 256;
            codes.push_back({nByte, nWidth});
            expected.push_back(static_cast<unsigned char>(nByte));
            if (i > 0) {
                ++nNext;
                if (nNext > 511 - nEarly && nWidth == 9)
                    nWidth = 10;
            }
        }
        codes.push_back({257, nWidth});
        EXPECT_EQ(10, nWidth);
        EXPECT_EQ(expected, Decode(Pack(codes), nEarly)) << "early " << nEarly;
        // Read with the other setting the codes go out of step.
        EXPECT_NE(expected, Decode(Pack(codes), 1 - nEarly));
    }
}

TEST(LZWDecode, ReadSizesDoNotChangeTheData)
{
    for (auto const& sample : Samples()) {
        TBytes const encoded = Encode(sample.data);
        for (uint64_t nChunk : {uint64_t{1}, uint64_t{3}, uint64_t{4096}, uint64_t{100000}})
            EXPECT_EQ(sample.data, Decode(encoded, 1, nChunk)) << sample.szName << " chunk " << nChunk;
        EXPECT_EQ(sample.data, Decode(encoded, 1, 5, nullptr, 1)) << sample.szName;
    }
}

TEST(LZWDecode, LowBitFirstIsDetected)
{
    TBytes const data = Words(30000, 4);
    TBytes const encoded = Oracle("lzw", data, "0 lsb");
    ASSERT_EQ(0x00, encoded[0]);
    RUV::CLZWParameters parameters;
    parameters.m_nEarlyChange = 1;
    TStreamPtr source = Source(encoded);
    CRecordingContext context;
    TStreamPtr decoder(new RUV::CLZWDecodeFilter(source, &parameters, &context));
    EXPECT_TRUE(parameters.m_bLowBitFirst);
    EXPECT_EQ(0, parameters.m_nEarlyChange);
    EXPECT_EQ(8, parameters.m_nSymbolSize);
    EXPECT_EQ(data, ReadAll(decoder, 777));
    EXPECT_TRUE(context.m_codes.empty());

    // High-bit-first data leaves the record's setting as it was given.
    RUV::CLZWParameters pdf;
    pdf.m_bLowBitFirst = true;
    pdf.m_nEarlyChange = 0;
    TStreamPtr source2 = Source(Encode(data, 0));
    TStreamPtr decoder2(new RUV::CLZWDecodeFilter(source2, &pdf, nullptr));
    EXPECT_FALSE(pdf.m_bLowBitFirst);
    EXPECT_EQ(0, pdf.m_nEarlyChange);
    EXPECT_EQ(data, ReadAll(decoder2));
}

TEST(LZWDecode, InvalidCodesAreReported)
{
    struct {
        char const* szName;
        std::vector<std::pair<int, int>> codes;
        TBytes expected;
    } const cases[] = {
        // After 'A' and 'B' the next code is 259; 300 lies beyond it.
        {"above next", {{256, 9}, {65, 9}, {66, 9}, {300, 9}, {65, 9}, {257, 9}}, Bytes({65, 66})},
        // The entry being defined needs a previous code.
        {"next after clear", {{256, 9}, {258, 9}, {257, 9}}, {}},
        {"next after inner clear", {{256, 9}, {65, 9}, {256, 9}, {258, 9}, {257, 9}}, Bytes({65})},
    };
    for (auto const& c : cases) {
        CRecordingContext context;
        EXPECT_EQ(c.expected, Decode(Pack(c.codes), 1, 100, &context)) << c.szName;
        EXPECT_EQ(std::vector<TPDFErrorCode>{0x8030001Au}, context.m_codes) << c.szName;
    }
}

// Cut anywhere before the end code, the data decoded so far is delivered and the
// missing end code reported.
TEST(LZWDecode, TruncatedDataReportsMissingEndCode)
{
    TBytes const data = Words(20000, 5);
    TBytes const encoded = Encode(data);
    for (std::size_t nCut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{100}, encoded.size() / 2,
                             encoded.size() - 2}) {
        TBytes const cut(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(nCut));
        for (uint64_t nChunk : {uint64_t{1}, uint64_t{100000}}) {
            CRecordingContext context;
            TBytes const decoded = Decode(cut, 1, nChunk, &context);
            ASSERT_LE(decoded.size(), data.size());
            EXPECT_EQ(TBytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(decoded.size())), decoded);
            EXPECT_EQ(std::vector<TPDFErrorCode>{0x80300019u}, context.m_codes) << "cut " << nCut;
            if (nCut > 100) {
                EXPECT_GT(decoded.size(), nCut);
            }
        }
    }
}

// Random input never makes the decoder step outside its tables (the sanitizers watch);
// it ends with one of the two reports or at an end code.
TEST(LZWDecode, RandomInputEndsCleanly)
{
    for (unsigned nSeed = 0; nSeed < 300; ++nSeed) {
        TBytes input = RandomBytes(1 + nSeed * 11, 200 + nSeed);
        if (nSeed % 3 == 0)
            input[0] = 0x80;
        for (int nEarly : {0, 1}) {
            CRecordingContext context;
            RUV::CLZWParameters parameters;
            parameters.m_nEarlyChange = nEarly;
            TStreamPtr source = Source(input);
            RUV::CObjectPtr<RUV::CLZWDecodeFilter> decoder(new RUV::CLZWDecodeFilter(source, &parameters, &context));
            ReadAll(decoder, 1 + nSeed % 17);
            EXPECT_TRUE(decoder->IsAtEnd());
            EXPECT_LE(context.m_codes.size(), 1u);
            for (TPDFErrorCode code : context.m_codes)
                EXPECT_TRUE(code == 0x80300019u || code == 0x8030001Au);
        }
    }
}

TEST(LZWDecode, ResetAfterPartialReadStartsAgain)
{
    TBytes const data = Runs(40000);
    RUV::CObjectPtr<CTestSource> source(new CTestSource(Encode(data)));
    RUV::CObjectPtr<RUV::CLZWDecodeFilter> decoder(new RUV::CLZWDecodeFilter(source, nullptr, nullptr));
    unsigned char buffer[777];
    ASSERT_EQ(777u, decoder->Read(buffer, 777));
    EXPECT_TRUE(decoder->Reset());
    EXPECT_EQ(0, decoder->Tell());
    EXPECT_EQ(data, ReadAll(decoder));
    EXPECT_TRUE(decoder->IsAtEnd());
    EXPECT_EQ(0u, decoder->Read(buffer, 777));
    EXPECT_TRUE(decoder->Seek(5));
    ASSERT_EQ(10u, decoder->Read(buffer, 10));
    EXPECT_EQ(TBytes(data.begin() + 5, data.begin() + 15), TBytes(buffer, buffer + 10));
    EXPECT_EQ(8192u, decoder->GetPreferredBufferSize());
}

TEST(LZWDecode, WithoutSourceIsInvalid)
{
    TStreamPtr decoder(new RUV::CLZWDecodeFilter(nullptr, nullptr, nullptr));
    EXPECT_FALSE(decoder->IsValid());
    unsigned char buffer[4];
    EXPECT_EQ(0u, decoder->Read(buffer, 4));
    EXPECT_FALSE(decoder->Reset());
}

TEST(LZWEncode, WithoutTargetTakesNothing)
{
    TStreamPtr encoder(new RUV::CLZWEncodeFilter(nullptr, nullptr));
    EXPECT_FALSE(encoder->IsValid());
    unsigned char const data[3] = {1, 2, 3};
    EXPECT_EQ(0u, encoder->Write(data, 3));
}

// After table code 4094 the encoder sends a clear code at 12 bits and goes on at 9.
TEST(LZWEncode, ClearsFullTable)
{
    TBytes const data = RandomBytes(20000, 6);
    TBytes const encoded = Encode(data);
    // The clear code that follows the first full table comes after the first clear code
    // and 3838 codes: 254 of 9 bits, 512 of 10, 1024 of 11 and 2048 of 12.
    uint64_t const nBit = 9 + 254 * 9 + 512 * 10 + 1024 * 11 + 2048 * 12;
    auto bitsAt = [&](uint64_t nAt, int nWidth) {
        int v = 0;
        for (int i = 0; i < nWidth; ++i) {
            uint64_t const b = nAt + static_cast<uint64_t>(i);
            v = (v << 1) | ((encoded[b / 8] >> (7 - b % 8)) & 1);
        }
        return v;
    };
    EXPECT_EQ(256, bitsAt(nBit, 12));
    EXPECT_GE(bitsAt(nBit + 12, 9), 0);
    EXPECT_EQ(data, Decode(encoded));
    EXPECT_EQ(data, QpdfDecode(encoded, "/Filter /LZWDecode"));
}
