/*
 * Checks the run-length encode and decode filters against hand-written byte sequences, damaged
 * input, qpdf, and each other. The two factories below hand a fresh filter to the shared Encode
 * and Decode helpers, which move the data through it in steps of nChunk and nWindow. The result
 * must not depend on those steps, so the same vectors are repeated over many pairs of them. Tests
 * about reading position, reset and source use drive a filter directly on a scripted stream
 * instead.
 */
#include "ruvbytecodec_testutil.h"

#include <duzuru/filters/ruvfilterrun.h>

#include <gtest/gtest.h>

namespace {

using namespace codectest;

RUV::CDecodeFilter* MakeDecoder(TByteStream* pSource, RUV::IErrorContext* pContext)
{
    return new RUV::CRunLengthDecodeFilter(pSource, pContext);
}

RUV::CEncodeFilter* MakeEncoder(TByteStream* pTarget)
{
    return new RUV::CRunLengthEncodeFilter(pTarget);
}

// The defaults serve callers that only want the encoded bytes; tests of splitting pass their own
// sizes.
TBytes EncodeRun(TBytes const& data, uint64_t nChunk = 65536, uint64_t nWindow = 8192)
{
    return Encode(data, nChunk, nWindow, MakeEncoder);
}

SDecoded DecodeRun(TBytes const& text, uint64_t nChunk = 65536, uint64_t nWindow = 8192)
{
    return Decode(text, nChunk, nWindow, MakeDecoder);
}

// Neighbouring values always differ, so the encoder finds no run in them. The cast wraps after
// 255.
TBytes Counting(int nFrom, int nCount)
{
    TBytes bytes;
    for (int i = 0; i < nCount; ++i)
        bytes.push_back(static_cast<unsigned char>(nFrom + i));
    return bytes;
}

TEST(RunLengthEncode, KnownAnswers)
{
    struct SCase {
        TBytes data;
        TBytes encoded;
    };
    // A length byte L up to 0x7F is followed by L + 1 literal bytes, one from 0x81 up by a single
    // byte to repeat 257 - L times, and 0x80 ends the data. So 0xFE 0x41 is three times 0x41. 130
    // equal bytes exceed the maximum of 128 and split into 0x81 (128) and 0xFF (2), while 129
    // leave a single byte that goes out as a literal. In the 129 counted bytes, the last 0x80 is
    // the end byte and the one before it is data.
    SCase const cases[] = {
        {{}, {0x80}},
        {{0x41}, {0x00, 0x41, 0x80}},
        {{0x41, 0x41}, {0xFF, 0x41, 0x80}},
        {{0x41, 0x41, 0x41, 0x42}, {0xFE, 0x41, 0x00, 0x42, 0x80}},
        {{0x41, 0x42, 0x41, 0x42}, {0x03, 0x41, 0x42, 0x41, 0x42, 0x80}},
        {{0x41, 0x42, 0x42}, {0x00, 0x41, 0xFF, 0x42, 0x80}},
        {{0x41, 0x42, 0x43, 0x43, 0x43, 0x44, 0x45}, {0x01, 0x41, 0x42, 0xFE, 0x43, 0x01, 0x44, 0x45, 0x80}},
        {TBytes(130, 0x41), {0x81, 0x41, 0xFF, 0x41, 0x80}},
        {TBytes(128, 0x41), {0x81, 0x41, 0x80}},
        {TBytes(129, 0x41), {0x81, 0x41, 0x00, 0x41, 0x80}},
        {Counting(0, 129), Concat(Concat({0x7F}, Counting(0, 128)), {0x00, 0x80, 0x80})},
        {Counting(0, 128), Concat(Concat({0x7F}, Counting(0, 128)), {0x80})},
    };
    // Splitting the input must not split a run: 130 equal bytes written one at a time still have
    // to give 0x81 and 0xFF units, so the encoder has to carry its pending bytes from one write to
    // the next.
    for (auto const& c : cases)
        for (uint64_t nChunk : {1, 2, 3, 127, 1000})
            for (uint64_t nWindow : {1, 5, 8192})
                EXPECT_EQ(Hex(EncodeRun(c.data, nChunk, nWindow)), Hex(c.encoded))
                    << Hex(c.data) << " chunk " << nChunk << " window " << nWindow;
}

TEST(RunLengthDecode, KnownAnswers)
{
    struct SCase {
        TBytes encoded;
        TBytes data;
    };
    // An 0x80 ends the data only where a length byte is due. In FF 00 7F 80 the first unit gives
    // two zeros, then 7F announces 128 literals and the 80 is the first of them. In 00 41 F0 the
    // last byte asks for 17 copies but the byte to copy is absent, so it adds nothing.
    SCase const cases[] = {
        {{0x02, 0x41, 0x42, 0x43, 0xFE, 0x44, 0x80}, {0x41, 0x42, 0x43, 0x44, 0x44, 0x44}},
        {{0x80}, {}},
        {{}, {}},
        // Bytes after the end byte are not decoded.
        {{0x00, 0x41, 0x80, 0x00, 0x42, 0x80}, {0x41}},
        {{0x81, 0x7A, 0x80}, TBytes(128, 0x7A)},
        {{0xFF, 0x00, 0x7F, 0x80}, {0x00, 0x00, 0x80}},
        // Truncated: what was there is the data.
        {{0x05, 0x41, 0x42}, {0x41, 0x42}},
        {{0x05}, {}},
        {{0x00, 0x41, 0xF0}, {0x41}},
        {{0x00, 0x41}, {0x41}},
        {{0x7F, 0x80, 0x80, 0x80}, {0x80, 0x80, 0x80}},
    };
    for (auto const& c : cases)
        for (uint64_t nChunk : Chunks())
            for (uint64_t nWindow : Windows()) {
                SDecoded const decoded = DecodeRun(c.encoded, nChunk, nWindow);
                EXPECT_EQ(Hex(decoded.data), Hex(c.data)) << Hex(c.encoded) << " chunk " << nChunk << " window " << nWindow;
                // Truncation is not an error for this filter: even a lone 0x05 leaves no code
                // behind and counts as a normal end.
                EXPECT_TRUE(decoded.codes.empty());
                EXPECT_TRUE(decoded.bAtEnd);
            }
}

TEST(RunLengthDecode, RunsContinueAcrossReads)
{
    // The source holds 128 times 0x55, then a literal unit that announces 128 bytes but has only
    // three.
    RUV::CObjectPtr<TByteStream> pSource(new CScriptStream({0x81, 0x55, 0x7F, 1, 2, 3}));
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource.get(), nullptr));
    EXPECT_EQ(pDecoder->GetPreferredBufferSize(), 8192u);
    TBytes buffer(100);
    ASSERT_EQ(pDecoder->Read(buffer.data(), 100), 100u);
    EXPECT_EQ(buffer, TBytes(100, 0x55));
    // 28 copies remain of the run after the first 100, so this read crosses into the literals and
    // takes two of them.
    ASSERT_EQ(pDecoder->Read(buffer.data(), 30), 30u);
    EXPECT_EQ(TBytes(buffer.begin(), buffer.begin() + 30), Concat(TBytes(28, 0x55), {1, 2}));
    // Tell counts decoded bytes, 100 + 30, not the few encoded ones consumed.
    EXPECT_EQ(pDecoder->Tell(), 130);
    ASSERT_EQ(pDecoder->Read(buffer.data(), 30), 1u);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(pDecoder->Read(buffer.data(), 30), 0u);
    EXPECT_TRUE(pDecoder->IsAtEnd());
    // Reset forgets the run in progress.
    ASSERT_EQ(pDecoder->Seek(5), true);
    // The decoder now stands inside the run again, with 122 copies left, which is the state that
    // Reset has to drop.
    ASSERT_EQ(pDecoder->Read(buffer.data(), 1), 1u);
    EXPECT_TRUE(pDecoder->Reset());
    ASSERT_EQ(pDecoder->Read(buffer.data(), 100), 100u);
    EXPECT_EQ(buffer, TBytes(100, 0x55));
}

TEST(RunLengthDecode, SynchronizeStopsAtTheFirstEndByte)
{
    {
        // The 80 inside the literal run ends the search.
        RUV::CObjectPtr<TByteStream> pSource(new CScriptStream({0x02, 0x41, 0x80, 0x43, 0x80}));
        RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource.get(), nullptr));
        // Synchronize looks at raw bytes and does not follow the unit structure, and it leaves the
        // decoder at its end, so the next read gives nothing.
        EXPECT_TRUE(pDecoder->Synchronize());
        EXPECT_TRUE(pDecoder->IsAtEnd());
        unsigned char b[4];
        EXPECT_EQ(pDecoder->Read(b, 4), 0u);
        EXPECT_TRUE(pDecoder->Reset());
        // Decoding from the start again follows the units, and the same 0x80 is now the second of
        // three literals.
        EXPECT_EQ(pDecoder->Read(b, 4), 3u);
    }
    {
        RUV::CObjectPtr<TByteStream> pSource(new CScriptStream({0x02, 0x41, 0x42}, 1));
        RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource.get(), nullptr));
        // Without any 0x80 the search fails, yet it has used up the source, so the decoder is at
        // its end all the same.
        EXPECT_FALSE(pDecoder->Synchronize());
        EXPECT_TRUE(pDecoder->IsAtEnd());
        EXPECT_TRUE(pDecoder->Reset());
        // Only two bytes can be decoded, so a skip of the largest count must stop at the end and
        // report failure.
        EXPECT_FALSE(pDecoder->Skip(UINT64_MAX));
    }
}

TEST(RunLengthCodec, MissingOrRefusingStreams)
{
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(nullptr, nullptr));
    EXPECT_FALSE(pDecoder->IsValid());
    unsigned char b[4];
    EXPECT_EQ(pDecoder->Read(b, 4), 0u);
    EXPECT_FALSE(pDecoder->Synchronize());
    EXPECT_FALSE(pDecoder->Reset());

    RUV::CObjectPtr<TByteStream> pEncoder(MakeEncoder(nullptr));
    EXPECT_FALSE(pEncoder->IsValid());
    EXPECT_EQ(pEncoder->Write(b, 4), 0u);

    // The raw pointer stays usable for the final check because pHold keeps the sink alive after
    // the encoder is gone.
    auto* pSink = new CScriptStream();
    pSink->m_bFailWrites = true;
    RUV::CObjectPtr<TByteStream> pHold(pSink);
    TBytes const data = MixedData(200000, 3);
    {
        // The encoder is released at the end of this block, so whatever it tries to write on
        // release is covered by the check of the sink as well.
        RUV::CObjectPtr<TByteStream> pRefused(MakeEncoder(pSink));
        EXPECT_FALSE(pRefused->WriteAll(data.data(), data.size()));
    }
    EXPECT_TRUE(pSink->m_data.empty());
}

TEST(RunLengthCodec, RoundTripInEveryChunkSize)
{
    // The sizes sit around the limits of the format: 2 and 3 for the shortest runs, 127 to 130 for
    // the 128-byte maximum of a unit.
    for (std::size_t n : {0, 1, 2, 3, 127, 128, 129, 130, 256, 10000}) {
        for (unsigned nSeed = 0; nSeed < 3; ++nSeed) {
            // Seeds 0 and 1 give mixed data that also varies with n, for example seed 382 for n =
            // 127 and nSeed = 1; the third pass uses random bytes.
            TBytes const data = nSeed == 2 ? RandomBytes(n, 5) : MixedData(n, static_cast<unsigned>(n) * 3 + nSeed);
            TBytes const encoded = EncodeRun(data);
            for (uint64_t nChunk : Chunks()) {
                EXPECT_EQ(EncodeRun(data, nChunk), encoded) << n << " chunk " << nChunk;
                for (uint64_t nWindow : Windows()) {
                    SDecoded const decoded = DecodeRun(encoded, nChunk, nWindow);
                    EXPECT_EQ(decoded.data, data) << n << " chunk " << nChunk << " window " << nWindow;
                }
            }
        }
    }
}

TEST(RunLengthCodec, AgreesWithQpdf)
{
    std::vector<TBytes> encoded = {
        {0x02, 0x41, 0x42, 0x43, 0xFE, 0x44, 0x80},
        {0x81, 0x7A, 0x00, 0x01, 0x80},
        {0x80},
    };
    for (std::size_t n : {1, 129, 50000})
        encoded.push_back(EncodeRun(MixedData(n, static_cast<unsigned>(n) + 17)));
    encoded.push_back(EncodeRun(RandomBytes(1000, 4)));
    auto const decoded = QpdfDecode("RunLengthDecode", encoded);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // The assertion has to stop the test here, since the next line dereferences the result.
        ASSERT_TRUE(decoded[i]) << "qpdf oracle did not run";
        EXPECT_EQ(Hex(DecodeRun(encoded[i]).data), Hex(*decoded[i])) << i;
    }
}

TEST(RunLengthDecode, TruncatedAndCorruptDataNeverOverruns)
{
    TBytes const data = MixedData(5000, 8);
    TBytes const encoded = EncodeRun(data);
    // The fixed seed makes each run of the test damage the data in the same way.
    std::mt19937 random(21);
    for (int round = 0; round < 200; ++round) {
        // The remainder keeps the length below the full size, so at least the last encoded byte is
        // always lost; the result may be empty.
        TBytes corrupt(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(random() % encoded.size()));
        for (int k = random() % 3; k > 0 && !corrupt.empty(); --k)
            corrupt[random() % corrupt.size()] = static_cast<unsigned char>(random());
        SDecoded const decoded = DecodeRun(corrupt, Chunks()[random() % Chunks().size()], 1 + random() % 9);
        EXPECT_TRUE(decoded.bAtEnd);
        // At most 128 bytes come from every two encoded bytes.
        EXPECT_LE(decoded.data.size(), (corrupt.size() + 1) / 2 * 128);
        // Counts the leading bytes that survived. A byte overwritten with its old value counts as
        // intact.
        std::size_t nSame = 0;
        while (nSame < corrupt.size() && corrupt[nSame] == encoded[nSame])
            ++nSame;
        TBytes const intact(corrupt.begin(), corrupt.begin() + static_cast<std::ptrdiff_t>(nSame));
        // Output is comparable only as far as the intact prefix reaches. If 02 41 42 43 became 02
        // 41 99 43, the prefix is 02 41, which decodes to one byte, and only that byte is
        // compared. The minimum keeps std::equal inside both results.
        std::size_t const nGood = std::min(DecodeRun(intact).data.size(), decoded.data.size());
        EXPECT_TRUE(std::equal(decoded.data.begin(), decoded.data.begin() + static_cast<std::ptrdiff_t>(nGood), data.begin()));
    }
}

TEST(RunLengthDecode, ReadsTheSourceOneWindowAtATime)
{
    TBytes const encoded = EncodeRun(MixedData(200000, 4));
    auto* pSource = new CScriptStream(encoded, 4096);
    RUV::CObjectPtr<TByteStream> pHold(pSource);
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource, nullptr));
    unsigned char b[10];
    // Ten bytes must cost one read of the source, here 4096 bytes, and not pull in the rest of the
    // encoded data.
    ASSERT_EQ(pDecoder->Read(b, 10), 10u);
    EXPECT_EQ(pSource->m_nPosition, 4096u);
    EXPECT_EQ(pSource->m_nReads, 1);
}

} // namespace
