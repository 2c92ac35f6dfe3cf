/*
 * Tests the ASCII85 encoder and decoder against fixed answers, against each other, and against
 * Python and qpdf. Most tests go through EncodeA85 and DecodeA85, which run a filter over an
 * in-memory stream in chosen chunk and window sizes, because a group of four bytes or five digits
 * may be split at any boundary and the result must not change. The encoder completes its text only
 * when it is released, so the sink is examined after that. The decoder reports problems as codes
 * to the error context and carries on, so tests compare both the data and the list of codes.
 */
#include "ruvbytecodec_testutil.h"

#include <duzuru/filters/ruvfilterascii85.h>

#include <gtest/gtest.h>

namespace {

using namespace codectest;

// Handed to Decode as its factory. The caller must put the new filter into a CObjectPtr, which
// then owns it.
RUV::CDecodeFilter* MakeDecoder(TByteStream* pSource, RUV::IErrorContext* pContext)
{
    return new RUV::CASCII85DecodeFilter(pSource, pContext);
}

RUV::CEncodeFilter* MakeEncoder(TByteStream* pTarget)
{
    return new RUV::CASCII85EncodeFilter(pTarget);
}

TBytes EncodeA85(TBytes const& data, uint64_t nChunk = 65536)
{
    return Encode(data, nChunk, 8192, MakeEncoder);
}

// With the defaults a short text is decoded in one read from one window; tests of split groups
// pass smaller sizes.
SDecoded DecodeA85(TBytes const& text, uint64_t nChunk = 65536, uint64_t nWindow = 8192)
{
    return Decode(text, nChunk, nWindow, MakeDecoder);
}

std::string Text(TBytes const& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(ASCII85Encode, KnownAnswers)
{
    // "Man " is 0x4D616E20, in base 85 the digits 24, 73, 80, 78, 61; adding 33 to each gives
    // "9jqo^". A final group of n bytes gives n + 1 digits, so "Man" gives "9jqo". Four zero bytes
    // become "z" only when more data follow: eight zeros give "z!!!!!", nine give "zz!!".
    struct SCase {
        TBytes data;
        char const* szText;
    };
    SCase const cases[] = {
        {{}, "~>"},
        {{0x4D, 0x61, 0x6E, 0x20}, "9jqo^~>"},
        {{0x4D, 0x61, 0x6E}, "9jqo~>"},
        {{0x68, 0x65, 0x6C, 0x6C, 0x6F}, "BOu!rDZ~>"},
        {TBytes(4, 0), "!!!!!~>"},
        {TBytes(8, 0), "z!!!!!~>"},
        {TBytes(9, 0), "zz!!~>"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "s8W-!~>"},
        {{0}, "!!~>"},
    };
    // 1 and 3 split the groups at different places, while 100 passes each input in a single write.
    for (auto const& c : cases)
        for (uint64_t nChunk : {1, 3, 100})
            EXPECT_EQ(Text(EncodeA85(c.data, nChunk)), c.szText) << Hex(c.data) << " chunk " << nChunk;
}

TEST(ASCII85Encode, PositionCountsInputAndOutputIsOneLine)
{
    TBytes const data = RandomBytes(5000, 1);
    auto* pSink = new CScriptStream();
    // Keeps the sink alive after the encoder is released, so that its data can still be read
    // through pSink.
    RUV::CObjectPtr<TByteStream> pHold(pSink);
    {
        RUV::CObjectPtr<TByteStream> pEncoder(MakeEncoder(pSink));
        EXPECT_TRUE(pEncoder->IsValid());
        EXPECT_FALSE(pEncoder->IsSeekable());
        EXPECT_EQ(pEncoder->Write(data.data(), 0), 0u);
        // A null buffer takes nothing even with a length. Tell below gives exactly 5000, so
        // neither this call nor the empty write moved the position.
        EXPECT_EQ(pEncoder->Write(nullptr, 5), 0u);
        EXPECT_TRUE(pEncoder->WriteAll(data.data(), data.size()));
        EXPECT_EQ(pEncoder->Tell(), 5000);
        EXPECT_EQ(pEncoder->GetLength(), 5000);
        unsigned char b;
        EXPECT_EQ(pEncoder->Read(&b, 1), 0u);
    }
    // 1250 full groups of five digits and the marker make 6252. This holds only if no group is all
    // zero, since "z" would put one character in place of five.
    EXPECT_EQ(pSink->m_data.size(), 5000u / 4 * 5 + 2);
    for (unsigned char c : pSink->m_data)
        EXPECT_TRUE(c > ' ' && c != 'z') << int(c);
}

TEST(ASCII85Decode, KnownAnswers)
{
    struct SCase {
        char const* szText;
        TBytes data;
        std::vector<::TPDFErrorCode> codes;
    };
    // A partial group is completed with "u", the highest digit, and cut to its length: "9jqo"
    // becomes 0x4D616E37 and yields 4D 61 6E, whereas filling with "!" would give 0x4D616DE3 and a
    // wrong third byte. That filling can overflow: "s8" is 4294576125, and three "u" digits raise
    // it to 4295190249, above 4294967295, so it saturates and yields FF. The codes are listed in
    // the order of their first report.
    SCase const cases[] = {
        {"9jqo~>", {0x4D, 0x61, 0x6E}, {}},
        {"9jqo^~>", {0x4D, 0x61, 0x6E, 0x20}, {}},
        {"BOu!rDZ~>", {0x68, 0x65, 0x6C, 0x6C, 0x6F}, {}},
        {"z~>", TBytes(4, 0), {}},
        {"~>", {}, {}},
        {" 9 j\tq\r\no\f^\x01~>", {0x4D, 0x61, 0x6E, 0x20}, {}},
        {"zz!!~>", TBytes(9, 0), {}},
        {"s8W-!~>", {0xFF, 0xFF, 0xFF, 0xFF}, {}},
        // Missing end marker: the partial group is dropped.
        {"9jqo", {}, {0x80300006}},
        {"9jqo^9jq", {0x4D, 0x61, 0x6E, 0x20}, {0x80300006}},
        {"", {}, {0x80300006}},
        // One digit before the marker.
        {"9~>", {}, {0x80300004}},
        {"9jqo^9~>", {0x4D, 0x61, 0x6E, 0x20}, {0x80300004}},
        // "z" inside a group is ignored.
        {"9jz~>", {0x4D}, {0x80300003}},
        // One above 2^32 - 1: the group saturates.
        {"s8W-\"~>", {0xFF, 0xFF, 0xFF, 0xFF}, {0x80300002}},
        {"uuuuu~>", {0xFF, 0xFF, 0xFF, 0xFF}, {0x80300002}},
        // A partial group completed with "u" digits overflows too.
        {"s8~>", {0xFF}, {0x80300002}},
        {"s8W~>", {0xFF, 0xFF}, {0x80300002}},
        // Characters above "u" are skipped.
        {"9jvqo~>", {0x4D, 0x61, 0x6E}, {0x80300005}},
        // Each problem is reported once per pass, however often the data repeats it.
        {"9j\xFFqo\x80^~>", {0x4D, 0x61, 0x6E, 0x20}, {0x80300005}},
        {"9jz\xFFqz\x80o^~>", {0x4D, 0x61, 0x6E, 0x20}, {0x80300003, 0x80300005}},
        // The character after "~" is taken unseen; nothing after it is decoded.
        {"9jqo~>9jqo~>", {0x4D, 0x61, 0x6E}, {}},
        {"9jqo~", {0x4D, 0x61, 0x6E}, {}},
        {"9jqo~x9jqo", {0x4D, 0x61, 0x6E}, {}},
    };
    for (auto const& c : cases) {
        TBytes const text = Bytes(c.szText);
        for (uint64_t nChunk : Chunks())
            for (uint64_t nWindow : Windows()) {
                // Eight chunk sizes and three windows give 24 passes for each text, so groups and
                // the marker itself are split between reads and windows.
                SDecoded const decoded = DecodeA85(text, nChunk, nWindow);
                EXPECT_EQ(Hex(decoded.data), Hex(c.data)) << c.szText << " chunk " << nChunk << " window " << nWindow;
                EXPECT_EQ(decoded.codes, c.codes) << c.szText << " chunk " << nChunk << " window " << nWindow;
                EXPECT_TRUE(decoded.bAtEnd) << c.szText;
            }
    }
}

TEST(ASCII85Decode, NothingAfterTheMarkerIsDecodedAndResetStartsAgain)
{
    TBytes const text = Bytes("9jqo^BOu!rDZ~>garbage-that-is-never-looked-at");
    CRecordingContext context;
    RUV::CObjectPtr<TByteStream> pSource(new CScriptStream(text));
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource.get(), &context));
    TBytes buffer(100);
    // Asking for 100 bytes gives 9, four from the first group and five from the rest; what follows
    // "~>" adds neither data nor codes.
    ASSERT_EQ(pDecoder->Read(buffer.data(), 100), 9u);
    EXPECT_EQ(pDecoder->Tell(), 9);
    EXPECT_EQ(pDecoder->Read(buffer.data(), 100), 0u);
    EXPECT_TRUE(pDecoder->IsAtEnd());
    EXPECT_TRUE(pDecoder->Reset());
    EXPECT_FALSE(pDecoder->IsAtEnd());
    EXPECT_EQ(pDecoder->Tell(), 0);
    // Takes three of the first group's four bytes, so one decoded byte is still waiting when the
    // next Reset comes. If it survived, the following read would begin with a stray space.
    ASSERT_EQ(pDecoder->Read(buffer.data(), 3), 3u);
    EXPECT_EQ(Text(TBytes(buffer.begin(), buffer.begin() + 3)), "Man");
    // A reset in the middle of a group forgets what was pending.
    EXPECT_TRUE(pDecoder->Reset());
    ASSERT_EQ(pDecoder->Read(buffer.data(), 100), 9u);
    EXPECT_EQ(Text(TBytes(buffer.begin(), buffer.begin() + 9)), "Man hello");
    EXPECT_TRUE(context.m_codes.empty());
    // Seeking back decodes again from the start.
    EXPECT_TRUE(pDecoder->Seek(4));
    ASSERT_EQ(pDecoder->Read(buffer.data(), 100), 5u);
    EXPECT_EQ(Text(TBytes(buffer.begin(), buffer.begin() + 5)), "hello");
}

TEST(ASCII85Decode, ReportsComeWithTheReadThatReachesThem)
{
    CRecordingContext context;
    RUV::CObjectPtr<TByteStream> pSource(new CScriptStream(Bytes("9jqo^v9jqo^~>")));
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource.get(), &context));
    unsigned char b[8];
    // The first group alone fills this read, so the "v" behind it is not reached and not yet
    // reported.
    ASSERT_EQ(pDecoder->Read(b, 4), 4u);
    EXPECT_TRUE(context.m_codes.empty());
    // This read passes the "v" and reports it, then meets the marker and returns 4 of the 8 bytes
    // asked for.
    ASSERT_EQ(pDecoder->Read(b, 8), 4u);
    EXPECT_EQ(context.m_codes, std::vector<::TPDFErrorCode>{0x80300005});
}

TEST(ASCII85Decode, SynchronizeSkipsToTheMarker)
{
    {
        CRecordingContext context;
        RUV::CObjectPtr<TByteStream> pSource(new CScriptStream(Bytes("9jqo^9jqo~>tail"), 3));
        RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource.get(), &context));
        unsigned char b[8];
        // Leaves two decoded bytes of the first group undelivered. Synchronize must discard them
        // too, or the read after it would not return 0.
        ASSERT_EQ(pDecoder->Read(b, 2), 2u);
        EXPECT_TRUE(pDecoder->Synchronize());
        EXPECT_TRUE(pDecoder->IsAtEnd());
        EXPECT_EQ(pDecoder->Read(b, 8), 0u);
        // Repeating the call at the end succeeds again, as the marker has already been found.
        EXPECT_TRUE(pDecoder->Synchronize());
        EXPECT_TRUE(context.m_codes.empty());
    }
    {
        CRecordingContext context;
        RUV::CObjectPtr<TByteStream> pSource(new CScriptStream(Bytes("9jqo^9jqo")));
        RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource.get(), &context));
        // Without a marker the call runs to the end of the source and returns false, but the
        // decoder still counts as at its end.
        EXPECT_FALSE(pDecoder->Synchronize());
        EXPECT_TRUE(pDecoder->IsAtEnd());
        EXPECT_EQ(context.m_codes, std::vector<::TPDFErrorCode>{0x80300006});
        // Skipping to the end synchronizes and skips the source to its end.
        EXPECT_TRUE(pDecoder->Reset());
        EXPECT_FALSE(pDecoder->Skip(UINT64_MAX));
    }
    {
        RUV::CObjectPtr<TByteStream> pSource(new CScriptStream(Bytes("9jqo^~>")));
        RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource.get(), nullptr));
        EXPECT_TRUE(pDecoder->Skip(UINT64_MAX));
        EXPECT_TRUE(pDecoder->Reset());
        // An ordinary skip decodes and drops: after "Man" the next byte is the space, 0x20.
        // Nothing is left after that, so skipping one more fails.
        EXPECT_TRUE(pDecoder->Skip(3));
        unsigned char b = 0;
        EXPECT_EQ(pDecoder->Read(&b, 1), 1u);
        EXPECT_EQ(b, 0x20);
        EXPECT_FALSE(pDecoder->Skip(1));
    }
}

TEST(ASCII85Decode, MissingSourceGivesAnInvalidDecoder)
{
    // A decoder without a source can still be called: it answers with false or 0, and its
    // preferred buffer size is 1 rather than 0.
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(nullptr, nullptr));
    EXPECT_FALSE(pDecoder->IsValid());
    EXPECT_EQ(pDecoder->GetPreferredBufferSize(), 1u);
    EXPECT_FALSE(pDecoder->Reset());
    unsigned char b[4];
    EXPECT_EQ(pDecoder->Read(b, 4), 0u);
    EXPECT_EQ(pDecoder->Write(b, 4), 0u);
}

TEST(ASCII85Encode, RefusingTargetMakesWriteAllFail)
{
    auto* pSink = new CScriptStream();
    pSink->m_bFailWrites = true;
    RUV::CObjectPtr<TByteStream> pHold(pSink);
    TBytes const data = RandomBytes(100000, 2);
    {
        RUV::CObjectPtr<TByteStream> pEncoder(MakeEncoder(pSink));
        // The refusal has to show in WriteAll itself, so the input is far larger than a group;
        // output still held back at the end would meet the refusal only on release, where no
        // result is returned.
        EXPECT_FALSE(pEncoder->WriteAll(data.data(), data.size()));
    }
    EXPECT_TRUE(pSink->m_data.empty());
    RUV::CObjectPtr<TByteStream> pEncoder(MakeEncoder(nullptr));
    EXPECT_FALSE(pEncoder->IsValid());
    EXPECT_EQ(pEncoder->Write(data.data(), 10), 0u);
}

TEST(ASCII85Codec, RoundTripInEveryChunkSize)
{
    // The sizes cover the empty input, each remainder of a division by four, and data longer than
    // the 8192-byte window.
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 8, 999, 20000}) {
        TBytes const data = MixedData(n, static_cast<unsigned>(n));
        TBytes const text = EncodeA85(data);
        for (uint64_t nChunk : Chunks()) {
            // The text written in one block is the reference, so a dependence on the write size
            // shows here even if the result would still decode.
            EXPECT_EQ(EncodeA85(data, nChunk), text) << n << " chunk " << nChunk;
            for (uint64_t nWindow : Windows()) {
                SDecoded const decoded = DecodeA85(text, nChunk, nWindow);
                EXPECT_EQ(decoded.data, data) << n << " chunk " << nChunk << " window " << nWindow;
                EXPECT_TRUE(decoded.codes.empty());
            }
        }
    }
}

TEST(ASCII85Codec, AgreesWithPython)
{
    std::vector<TBytes> inputs, ours;
    for (std::size_t n : {1, 3, 4, 7, 100, 4097, 30001}) {
        inputs.push_back(MixedData(n, static_cast<unsigned>(n) + 11));
        ours.push_back(EncodeA85(inputs.back()));
    }
    // Makes certain that the zero-tail case below occurs: Python writes "zz~>" where this encoder
    // writes "z!!!!!~>".
    inputs.push_back(TBytes(8, 0));
    ours.push_back(EncodeA85(inputs.back()));
    auto const pythonTexts = PythonA85("a85encode", inputs);
    auto const pythonData = PythonA85("a85decode", ours);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        TBytes const& data = inputs[i];
        // Stops the test when the oracle gave no output, as the optionals are dereferenced below.
        ASSERT_TRUE(pythonTexts[i] && pythonData[i]) << "python3 oracle did not run";
        std::size_t const n = data.size();
        // Python writes a full final group of zeros as "z" where this encoder writes it out.
        bool const bZeroTail = n % 4 == 0 && !data[n - 1] && !data[n - 2] && !data[n - 3] && !data[n - 4];
        if (!bZeroTail) {
            EXPECT_EQ(Text(ours[i]), Text(*pythonTexts[i])) << n;
        }
        // The texts may differ for a zero tail, but each side must decode the other's text to the
        // same data.
        EXPECT_EQ(DecodeA85(*pythonTexts[i]).data, data) << n;
        EXPECT_EQ(*pythonData[i], data) << n;
    }
}

TEST(ASCII85Codec, AgreesWithQpdf)
{
    // The second text is the first with white space put inside its groups, which both decoders
    // have to ignore.
    std::vector<TBytes> texts = {
        Bytes("9jqo^BlbD-BleB1DJ+*+F(f,q~>"),
        Bytes("9jqo^ Blb\nD-Bl\r\neB1DJ\t+*+F(f,q~>"),
        Bytes("zz!!~>"),
        Bytes("BOu!rDZ~>"),
        Bytes("s8W-!~>"),
    };
    for (std::size_t n : {5, 1000, 50000})
        texts.push_back(EncodeA85(MixedData(n, static_cast<unsigned>(n) + 3)));
    auto const decoded = QpdfDecode("ASCII85Decode", texts);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(decoded[i]) << "qpdf oracle did not run";
        EXPECT_EQ(Hex(DecodeA85(texts[i]).data), Hex(*decoded[i])) << Text(texts[i]).substr(0, 40);
    }
}

TEST(ASCII85Decode, TruncatedAndCorruptTextNeverOverruns)
{
    TBytes const data = MixedData(3000, 5);
    TBytes const text = EncodeA85(data);
    std::mt19937 random(9);
    for (int round = 0; round < 200; ++round) {
        // The length is below text.size(), so at least the final ">" is cut off. The text holds at
        // least its marker, so the modulus is not zero.
        TBytes corrupt(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(random() % text.size()));
        // Overwrites up to three bytes, at places that may coincide.
        for (int k = random() % 4; k > 0 && !corrupt.empty(); --k)
            corrupt[random() % corrupt.size()] = static_cast<unsigned char>(random());
        uint64_t const nChunk = Chunks()[random() % Chunks().size()];
        SDecoded const decoded = DecodeA85(corrupt, nChunk, 1 + random() % 9);
        EXPECT_TRUE(decoded.bAtEnd);
        // Five digits give four bytes, a "z" gives four from one character, and the last 4 covers
        // a partial group. Twelve characters without "z" may give at most 12 / 5 * 4 + 4 = 12
        // bytes.
        EXPECT_LE(decoded.data.size(), corrupt.size() / 5 * 4 + 4 * std::count(corrupt.begin(), corrupt.end(), 'z') + 4);
        // Only a text cut before its marker says so.
        if (std::find(corrupt.begin(), corrupt.end(), '~') == corrupt.end()) {
            EXPECT_NE(std::find(decoded.codes.begin(), decoded.codes.end(), 0x80300006u), decoded.codes.end());
        }
        // Whatever decoded before the first damaged group matches.
        std::size_t nSame = 0;
        // The damaged text is shorter than the original, so text[nSame] stays in range.
        while (nSame < corrupt.size() && corrupt[nSame] == text[nSame])
            ++nSame;
        TBytes const intact(corrupt.begin(), corrupt.begin() + static_cast<std::ptrdiff_t>(nSame));
        // An intact part that ends before the marker loses its partial group, so only complete
        // groups are compared. The minimum keeps std::equal within the decoded data.
        std::size_t const nGood = std::min(DecodeA85(intact).data.size(), decoded.data.size());
        EXPECT_TRUE(std::equal(decoded.data.begin(), decoded.data.begin() + static_cast<std::ptrdiff_t>(nGood), data.begin()));
    }
}

TEST(ASCII85Decode, ReadsTheSourceOneWindowAtATime)
{
    TBytes const encoded = EncodeA85(MixedData(200000, 4));
    auto* pSource = new CScriptStream(encoded, 4096);
    RUV::CObjectPtr<TByteStream> pHold(pSource);
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource, nullptr));
    unsigned char b[10];
    // Ten bytes need three groups, at most 15 characters, so one window is more than enough. The
    // checks below show that exactly one was fetched, rather than the whole source.
    ASSERT_EQ(pDecoder->Read(b, 10), 10u);
    EXPECT_EQ(pSource->m_nPosition, 4096u);
    EXPECT_EQ(pSource->m_nReads, 1);
}

} // namespace
