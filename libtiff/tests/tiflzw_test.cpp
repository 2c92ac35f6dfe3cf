// The strip LZW decoder against the general one: the same bytes and the same reports for
// encoded data of every kind, any read size, damaged and random data and the old
// low-bit-first packing.
#include "tif_testutil.h"
#include "vorlex_test_records.h"

#include <libtiff/tiflzw.h>

#include <duzuru/filters/ruvfilterlzw.h>

#include <random>

using namespace tiftest;

namespace {

using TStreamPtr = CObjectPtr<RUV::IBasicStream<unsigned char>>;

TBytes Encode(TBytes const& data)
{
    // Declared outside the block so that it outlives the encoder. The encoder is let go at the end
    // of the block, before the bytes are taken, so anything it still writes on release is
    // included.
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 65536));
    {
        RUV::CLZWParameters p;
        TStreamPtr pEncoder(new RUV::CLZWEncodeFilter(pOut.get(), &p));
        EXPECT_TRUE(pEncoder->WriteAll(data.data(), data.size()));
    }
    return BytesOf(pOut.get());
}

// Codes keep the order in which they were reported, so comparing two results also compares the
// number and sequence of reports.
struct SResult {
    TBytes bytes;
    std::vector<TPDFErrorCode> codes;
};

// Everything the decoder delivers in reads of nChunk bytes, and what it reported.
SResult Decode(TBytes const& encoded, bool bStrip, uint64_t nChunk)
{
    SResult r;
    // Declared before the source and the decoder, and therefore destroyed after both, so a decoder
    // holding this pointer never outlives it.
    vorlex_test::CCodeContext context;
    CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(encoded.data(), encoded.size()));
    TStreamPtr pDecoder;
    if (bStrip) {
        pDecoder = new TIFF::CLZWStripDecodeFilter(pSource.get(), &context);
    } else {
        RUV::CLZWParameters p;
        pDecoder = new RUV::CLZWDecodeFilter(pSource.get(), &p, &context);
    }
    TBytes buffer(static_cast<size_t>(nChunk));
    for (;;) {
        // A short read is no end of data: only the n bytes delivered are appended, and only 0
        // stops the loop.
        uint64_t const n = pDecoder->Read(buffer.data(), nChunk);
        if (n == 0)
            break;
        r.bytes.insert(r.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // Taken after the last read, because a missing end code can be reported only once the input
    // has run out.
    r.codes = context.m_codes;
    return r;
}

// Each decoder gets its own source and context from Decode, so neither sees the other's position
// or reports.
void ExpectSame(TBytes const& encoded, char const* szName, uint64_t nChunk)
{
    SResult const general = Decode(encoded, false, nChunk);
    SResult const strip = Decode(encoded, true, nChunk);
    EXPECT_EQ(general.bytes, strip.bytes) << szName << " in reads of " << nChunk;
    EXPECT_EQ(general.codes, strip.codes) << szName << " in reads of " << nChunk;
}

// std::mt19937 gives the same sequence for a seed on every platform, and a plain remainder keeps
// it that way, where the standard distributions may differ between libraries. nRange must not be
// 0; 4 gives the values 0 to 3.
TBytes RandomBytes(size_t n, unsigned nSeed, unsigned nRange = 256)
{
    std::mt19937 random(nSeed);
    TBytes out(n);
    for (auto& b : out)
        b = static_cast<unsigned char>(random() % nRange);
    return out;
}

// Runs of growing length: long strings, codes that name the entry being defined, and
// far more output than the decoder's window.
TBytes Runs(size_t n)
{
    // Run i is i % 300 + 1 bytes long, so the data starts "abbcccaaaa". As 300 is a multiple of 3,
    // lengths and letters repeat together every 45150 bytes. The last run usually overshoots n and
    // is cut by the resize.
    TBytes out;
    for (size_t i = 0; out.size() < n; ++i)
        out.insert(out.end(), i % 300 + 1, static_cast<unsigned char>('a' + i % 3));
    out.resize(n);
    return out;
}

// Rows of a scanned page: noisy paper and dark strokes.
TBytes PageRows(int32_t w, int32_t h)
{
    std::mt19937 random(7);
    TBytes out(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Strokes are 3 pixels wide and 33 apart, and move 3 pixels left every 5 rows: x = 33
            // starts one in row 0, x = 30 in row 5. Ink takes values 20 to 49, paper 235 to 246.
            bool const bInk = (x / 3 + y / 5) % 11 == 0;
            unsigned char const v = static_cast<unsigned char>(bInk ? 20 + random() % 30 : 235 + random() % 12);
            size_t const i = (static_cast<size_t>(y) * w + x) * 3;
            out[i] = out[i + 1] = out[i + 2] = v;
        }
    return out;
}

// Codes of 9 bits packed high bit first, or low bit first.
TBytes Pack(std::vector<int> const& codes, bool bLow = false)
{
    // Codes 256, 65 become 80 10 40 high bit first and 00 83 00 low bit first. The width never
    // grows, so this suits only lists too short for the decoder to move on to 10-bit codes.
    TBytes out;
    uint32_t nBits = 0;
    int nCount = 0;
    for (int nCode : codes) {
        if (bLow) {
            nBits |= static_cast<uint32_t>(nCode) << nCount;
            nCount += 9;
            while (nCount >= 8) {
                out.push_back(static_cast<unsigned char>(nBits));
                nBits >>= 8;
                nCount -= 8;
            }
        } else {
            // Bits already written stay above the lowest nCount bits. They are harmless: the cast
            // to a byte drops them, and later shifts push them out of the 32 bits.
            nBits = (nBits << 9) | static_cast<uint32_t>(nCode);
            nCount += 9;
            while (nCount >= 8) {
                nCount -= 8;
                out.push_back(static_cast<unsigned char>(nBits >> nCount));
            }
        }
    }
    if (nCount)
        out.push_back(static_cast<unsigned char>(bLow ? nBits : nBits << (8 - nCount)));
    return out;
}

} // namespace

TEST(TiffLzw, EncodedDataDecodesAsTheGeneralDecoder)
{
    struct {
        char const* szName;
        TBytes data;
    } const cases[] = {
        {"empty", {}},
        {"one byte", {42}},
        {"random", RandomBytes(200000, 1)},
        {"few values", RandomBytes(400000, 2, 4)},
        {"zeros", TBytes(3000000, 0)},
        {"runs", Runs(1500000)},
        {"page rows", PageRows(700, 500)},
    };
    for (auto const& c : cases) {
        TBytes const encoded = Encode(c.data);
        // Checked against the original input as well, since two decoders that were wrong in the
        // same way would still agree with each other.
        EXPECT_EQ(c.data, Decode(encoded, true, 1 << 20).bytes) << c.szName;
        EXPECT_TRUE(Decode(encoded, true, 1 << 20).codes.empty()) << c.szName;
        // Single-byte reads are limited to inputs of up to 400000 bytes, which keeps "few values"
        // in and leaves out the zeros, runs and page rows.
        for (uint64_t nChunk : {uint64_t{1}, uint64_t{777}, uint64_t{8192}, uint64_t{1} << 20})
            if (nChunk > 1 || c.data.size() <= 400000)
                ExpectSame(encoded, c.szName, nChunk);
    }
}

TEST(TiffLzw, DamagedDataReportsAsTheGeneralDecoder)
{
    // Code 256 clears the table, 257 ends the data and 258 is the first new entry. In "above next"
    // only 258 is defined when 300 arrives; in "next after clear" 258 comes with no previous
    // string to build it from.
    struct {
        char const* szName;
        std::vector<int> codes;
    } const cases[] = {
        {"above next", {256, 65, 66, 300, 65, 257}},
        {"next after clear", {256, 258, 257}},
        {"next after inner clear", {256, 65, 256, 258, 257}},
        {"defined entry", {256, 65, 258, 259, 257}},
        {"no end code", {256, 65, 66, 258}},
        {"no clear code", {65, 66, 258, 257}},
    };
    for (auto const& c : cases)
        for (uint64_t nChunk : {uint64_t{1}, uint64_t{100}})
            ExpectSame(Pack(c.codes), c.szName, nChunk);
    // Cut anywhere, the bytes before are delivered and the missing end code reported.
    TBytes const encoded = Encode(PageRows(300, 200));
    // The cuts run from no input at all to the loss of just the last byte.
    for (size_t nCut : {size_t{0}, size_t{1}, size_t{2}, size_t{100}, encoded.size() / 2, encoded.size() - 1}) {
        TBytes const cut(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(nCut));
        ExpectSame(cut, "cut", 4096);
        // The whole list is compared, so the report must come exactly once, even for empty input.
        EXPECT_EQ(std::vector<TPDFErrorCode>{0x80300019u}, Decode(cut, true, 4096).codes) << nCut;
    }
    // The seed also sets the length, from 3100 bytes for seed 1 to 7000 for seed 40.
    for (unsigned nSeed = 1; nSeed <= 40; ++nSeed) {
        TBytes random = RandomBytes(3000 + nSeed * 100, nSeed);
        random[0] = 0x80; // high bit first, else the low-bit-first decoder takes it
        ExpectSame(random, "random", 513);
    }
}

TEST(TiffLzw, LowBitFirstGoesToTheGeneralDecoder)
{
    // After A and B, 258 is AB. Code 260 arrives while it is still being defined, so it is the
    // previous string plus its own first byte, ABA.
    TBytes const packed = Pack({256, 65, 66, 258, 260, 257}, true);
    // The low eight bits of 256 are zero, so this packing starts with 0x00, where high bit first
    // starts with 0x80.
    ASSERT_EQ(0x00, packed[0]);
    SResult const strip = Decode(packed, true, 3);
    EXPECT_EQ(Decode(packed, false, 3).bytes, strip.bytes);
    EXPECT_EQ((TBytes{65, 66, 65, 66, 65, 66, 65}), strip.bytes); // A, B, AB, ABA
    EXPECT_TRUE(strip.codes.empty());
}

TEST(TiffLzw, ResetAfterPartialReadStartsAgain)
{
    TBytes const data = Runs(600000);
    TBytes const encoded = Encode(data);
    CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(encoded.data(), encoded.size()));
    TStreamPtr pDecoder(new TIFF::CLZWStripDecodeFilter(pSource.get(), nullptr));
    TBytes part(400000);
    // Stops at 400000 of 600000 bytes, so the reset meets a decoder in the middle of its data.
    ASSERT_EQ(part.size(), pDecoder->ReadAll(part.data(), part.size()));
    EXPECT_TRUE(std::equal(part.begin(), part.end(), data.begin()));
    ASSERT_TRUE(pDecoder->Reset());
    // Must give all 600000 bytes from the first; a decoder that merely carried on would deliver
    // the last 200000.
    EXPECT_EQ(data, ReadAll(pDecoder.get()));
}
