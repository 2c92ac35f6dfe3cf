/*
 * Checks the filters that replace each byte b by 255 - b, in both the decoding and the encoding
 * direction. Inversion undoes itself, so one expected result serves both directions and two
 * stacked decoders must return the source. The factories feed the shared Encode and Decode
 * helpers, while the tests of end detection, reset and refused writes work on a filter directly.
 */
#include "ruvbytecodec_testutil.h"

#include <duzuru/filters/ruvfiltertransform.h>

#include <gtest/gtest.h>

namespace {

using namespace codectest;

// The error context is unused, but the parameter has to stay so that the function fits the factory
// type Decode takes.
RUV::CDecodeFilter* MakeDecoder(TByteStream* pSource, RUV::IErrorContext*)
{
    return new RUV::CInvertDecodeFilter(pSource);
}

RUV::CEncodeFilter* MakeEncoder(TByteStream* pTarget)
{
    return new RUV::CInvertEncodeFilter(pTarget);
}

// Works on its own copy, so the caller's data stays available for comparison. 0x0F becomes 255 -
// 15 = 0xF0.
TBytes Inverted(TBytes bytes)
{
    for (auto& b : bytes)
        b = static_cast<unsigned char>(255 - b);
    return bytes;
}

TEST(Invert, KnownAnswers)
{
    TBytes const data = {0x00, 0xFF, 0x0F, 0x80};
    TBytes const inverted = {0xFF, 0x00, 0xF0, 0x7F};
    for (uint64_t nChunk : Chunks())
        for (uint64_t nWindow : Windows()) {
            EXPECT_EQ(Hex(Decode(data, nChunk, nWindow, MakeDecoder).data), Hex(inverted));
            EXPECT_EQ(Hex(Encode(data, nChunk, nWindow, MakeEncoder)), Hex(inverted));
        }
}

TEST(Invert, EveryChunkSizeAndWindowDeliversTheSameBytes)
{
    TBytes const data = RandomBytes(30000, 1);
    for (uint64_t nChunk : Chunks())
        for (uint64_t nWindow : Windows()) {
            SDecoded const decoded = Decode(data, nChunk, nWindow, MakeDecoder);
            EXPECT_EQ(decoded.data, Inverted(data)) << nChunk << " " << nWindow;
            EXPECT_TRUE(decoded.bAtEnd);
            EXPECT_EQ(Encode(data, nChunk, nWindow, MakeEncoder), Inverted(data)) << nChunk << " " << nWindow;
        }
}

TEST(Invert, TwoDecodersGiveTheSourceBack)
{
    TBytes const data = RandomBytes(10000, 2);
    RUV::CObjectPtr<TByteStream> pSource(new CScriptStream(data, 7));
    // The outer decoder reads from the inner one, which reads from the source; neither 7 nor 333
    // divides the 10000 bytes evenly, so the last read is a short one.
    RUV::CObjectPtr<TByteStream> pInner(new RUV::CInvertDecodeFilter(pSource.get()));
    RUV::CObjectPtr<RUV::CDecodeFilter> pOuter(new RUV::CInvertDecodeFilter(pInner.get()));
    EXPECT_EQ(filtertest::ReadAllIn(pOuter.get(), 333), data);
    // The outer decoder has reached the end, so its reset must rewind the inner decoder and the
    // source too, or the skip below would find no data.
    EXPECT_TRUE(pOuter->Reset());
    EXPECT_TRUE(pOuter->Skip(5000));
    unsigned char b = 0;
    ASSERT_EQ(pOuter->Read(&b, 1), 1u);
    // Skipping 5000 bytes leaves index 5000 as the next byte, inverted twice and so equal to the
    // source.
    EXPECT_EQ(b, data[5000]);
}

TEST(Invert, EmptySourceEndsAtTheFirstRead)
{
    RUV::CObjectPtr<TByteStream> pSource(new CScriptStream());
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(new RUV::CInvertDecodeFilter(pSource.get()));
    EXPECT_TRUE(pDecoder->IsValid());
    // An empty source is not known to be empty until something is read from it.
    EXPECT_FALSE(pDecoder->IsAtEnd());
    unsigned char b[4];
    // A read of zero bytes returns 0 as well, but must not be taken for the end; only the read of
    // four bytes below finds it.
    EXPECT_EQ(pDecoder->Read(b, 0), 0u);
    EXPECT_FALSE(pDecoder->IsAtEnd());
    EXPECT_EQ(pDecoder->Read(b, 4), 0u);
    EXPECT_TRUE(pDecoder->IsAtEnd());
}

TEST(Invert, MissingOrRefusingStreams)
{
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(new RUV::CInvertDecodeFilter(nullptr));
    EXPECT_FALSE(pDecoder->IsValid());
    unsigned char b[4] = {};
    EXPECT_EQ(pDecoder->Read(b, 4), 0u);

    RUV::CObjectPtr<TByteStream> pEncoder(new RUV::CInvertEncodeFilter(nullptr));
    EXPECT_FALSE(pEncoder->IsValid());
    EXPECT_EQ(pEncoder->Write(b, 4), 0u);

    auto* pSink = new CScriptStream();
    pSink->m_bFailWrites = true;
    // Holds the sink beyond the encoder's lifetime, so that m_data can be examined afterwards.
    RUV::CObjectPtr<TByteStream> pHold(pSink);
    TBytes const data = RandomBytes(50000, 3);
    {
        RUV::CObjectPtr<TByteStream> pRefused(new RUV::CInvertEncodeFilter(pSink));
        EXPECT_FALSE(pRefused->WriteAll(data.data(), data.size()));
        // Nothing of its own is written at the end.
    }
    EXPECT_TRUE(pSink->m_data.empty());
}

} // namespace
