/*
 * Runs the hex encoder and decoder against fixed answers, against each other, against qpdf and
 * against damaged text. MakeDecoder and MakeEncoder are handed as factories to the shared Encode
 * and Decode helpers with a chunk size and a stream window, so the same data goes through under
 * many splits and has to come out the same. Tests about position, reset and failure build the
 * filters directly over a CScriptStream. Where a test inspects the stream through a raw pointer,
 * it also holds a CObjectPtr to it, so the stream outlives the filter.
 */
#include "ruvbytecodec_testutil.h"

#include <duzuru/filters/ruvfilterasciihex.h>

#include <gtest/gtest.h>

namespace {

using namespace codectest;

// Returns a raw pointer. Tests that call this directly put the result in a CObjectPtr at once,
// which releases the filter at the end of its scope.
RUV::CDecodeFilter* MakeDecoder(TByteStream* pSource, RUV::IErrorContext* pContext)
{
    return new RUV::CASCIIHexDecodeFilter(pSource, pContext);
}

RUV::CEncodeFilter* MakeEncoder(TByteStream* pTarget)
{
    return new RUV::CASCIIHexEncodeFilter(pTarget);
}

TBytes EncodeHex(TBytes const& data, uint64_t nChunk = 65536, uint64_t nWindow = 8192)
{
    return Encode(data, nChunk, nWindow, MakeEncoder);
}

SDecoded DecodeHex(TBytes const& text, uint64_t nChunk = 65536, uint64_t nWindow = 8192)
{
    return Decode(text, nChunk, nWindow, MakeDecoder);
}

std::string Text(TBytes const& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Expected text for bytes of 0xAA: a line breaks after 160 digits, which is 80 bytes. The newline
// follows each full line even when no data is left, so 80 bytes give 160 digits, a newline and
// then the marker.
std::string Lines(std::size_t nFull, std::string const& last)
{
    std::string text;
    for (std::size_t i = 0; i < nFull; ++i)
        text += std::string(160, 'A') + "\n";
    return text + last;
}

TEST(ASCIIHexEncode, KnownAnswers)
{
    struct SCase {
        TBytes data;
        std::string text;
    };
    SCase const cases[] = {
        {{}, ">"},
        {{0x00, 0xFF, 0x7A}, "00FF7A>"},
        {TBytes(80, 0xAA), Lines(1, ">")},
        {TBytes(81, 0xAA), Lines(1, "AA>")},
        {TBytes(160, 0xAA), Lines(2, ">")},
        {TBytes(250, 0xAA), Lines(3, "AAAAAAAAAAAAAAAAAAAA>")},
    };
    // 250 bytes are three full lines of 80 and 10 more, hence 20 digits before the marker. Chunks
    // of 1, 3 and 79 bytes don't match the 80-byte line, so the place in the line has to carry
    // over from one write to the next.
    for (auto const& c : cases)
        for (uint64_t nChunk : {1, 3, 79, 1000})
            for (uint64_t nWindow : {7, 8192})
                EXPECT_EQ(Text(EncodeHex(c.data, nChunk, nWindow)), c.text)
                    << c.data.size() << " chunk " << nChunk << " window " << nWindow;
}

TEST(ASCIIHexDecode, KnownAnswers)
{
    using namespace std::string_literals;
    struct SCase {
        std::string text;
        TBytes data;
        std::vector<::TPDFErrorCode> codes;
    };
    // The literal with \x01 is split because a hex escape takes in every hex digit after it, and
    // the b would become part of it. The s suffix keeps the NUL inside the string. Both characters
    // are passed over between the halves of a byte, so 6 and b still make 0x6B.
    SCase const cases[] = {
        {"00FF7A>", {0x00, 0xFF, 0x7A}, {}},
        {"4a\t\r\n6B>", {0x4A, 0x6B}, {}},
        {"4 a\f6\x01"
         "b\0>"s,
         {0x4A, 0x6B}, {}},
        {">", {}, {}},
        {"", {}, {}},
        // A lone digit before ">" is a high half.
        {"ABC>", {0xAB, 0xC0}, {}},
        {"4>", {0x40}, {}},
        // Without ">" the lone digit is dropped, silently.
        {"ABC", {0xAB}, {}},
        {"abcdef0123456789", {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}, {}},
        // An invalid character ends the data; the bytes before stay delivered.
        {"4G>", {}, {0x80300007}},
        {"4142x43>", {0x41, 0x42}, {0x80300007}},
        {"41\x80", {0x41}, {0x80300007}},
        // Nothing after ">" is decoded.
        {"41>42", {0x41}, {}},
        {"4>1", {0x40}, {}},
    };
    for (auto const& c : cases) {
        TBytes const text(c.text.begin(), c.text.end());
        for (uint64_t nChunk : Chunks())
            for (uint64_t nWindow : Windows()) {
                SDecoded const decoded = DecodeHex(text, nChunk, nWindow);
                EXPECT_EQ(Hex(decoded.data), Hex(c.data)) << c.text << " chunk " << nChunk << " window " << nWindow;
                EXPECT_EQ(decoded.codes, c.codes) << c.text << " chunk " << nChunk << " window " << nWindow;
                EXPECT_TRUE(decoded.bAtEnd) << c.text;
            }
    }
}

TEST(ASCIIHexDecode, ReadStopsAfterWholeBytesAndResetStartsAgain)
{
    // With a window of 1 and spaces between the digits, the halves of a byte arrive in separate
    // fetches. Tell below counts decoded bytes, 2, not the characters consumed.
    RUV::CObjectPtr<TByteStream> pSource(new CScriptStream(Bytes("4 1 4 2 4 3>"), 1));
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource.get(), nullptr));
    unsigned char b[4] = {};
    ASSERT_EQ(pDecoder->Read(b, 1), 1u);
    EXPECT_EQ(b[0], 0x41);
    ASSERT_EQ(pDecoder->Read(b, 1), 1u);
    EXPECT_EQ(b[0], 0x42);
    EXPECT_EQ(pDecoder->Tell(), 2);
    ASSERT_EQ(pDecoder->Read(b, 4), 1u);
    EXPECT_EQ(b[0], 0x43);
    EXPECT_TRUE(pDecoder->IsAtEnd());
    EXPECT_EQ(pDecoder->Read(b, 4), 0u);
    EXPECT_TRUE(pDecoder->Reset());
    ASSERT_EQ(pDecoder->Read(b, 4), 3u);
    EXPECT_EQ(Hex(TBytes(b, b + 3)), "41 42 43");
    // Seek takes a decoded position from the start and works even after the end was reached:
    // position 1 leaves 42 and 43.
    EXPECT_TRUE(pDecoder->Seek(1));
    ASSERT_EQ(pDecoder->Read(b, 4), 2u);
    EXPECT_EQ(Hex(TBytes(b, b + 2)), "42 43");
}

TEST(ASCIIHexDecode, SynchronizeSkipsPastTheMarker)
{
    {
        RUV::CObjectPtr<TByteStream> pSource(new CScriptStream(Bytes("41 zz 42>43>"), 2));
        RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource.get(), nullptr));
        unsigned char b[4];
        ASSERT_EQ(pDecoder->Read(b, 1), 1u);
        // "zz" would be invalid, but nothing is decoded on the way.
        EXPECT_TRUE(pDecoder->Synchronize());
        // The 43 after the first marker is not reached, because Synchronize leaves the decoder at
        // its end.
        EXPECT_EQ(pDecoder->Read(b, 4), 0u);
        EXPECT_TRUE(pDecoder->Skip(UINT64_MAX));
    }
    {
        CRecordingContext context;
        RUV::CObjectPtr<TByteStream> pSource(new CScriptStream(Bytes("414243")));
        RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource.get(), &context));
        // With no marker to find, Synchronize uses up the source and returns false without
        // reporting a code. After Reset three bytes are there again: the first Skip(2) takes two,
        // the second finds one and fails.
        EXPECT_FALSE(pDecoder->Synchronize());
        EXPECT_TRUE(pDecoder->IsAtEnd());
        EXPECT_TRUE(context.m_codes.empty());
        EXPECT_TRUE(pDecoder->Reset());
        EXPECT_TRUE(pDecoder->Skip(2));
        EXPECT_FALSE(pDecoder->Skip(2));
    }
}

TEST(ASCIIHexCodec, MissingOrRefusingStreams)
{
    // A null stream still gives an object, so IsValid has to be asked; reads and writes then
    // transfer 0 bytes.
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(nullptr, nullptr));
    EXPECT_FALSE(pDecoder->IsValid());
    unsigned char b[4];
    EXPECT_EQ(pDecoder->Read(b, 4), 0u);
    EXPECT_FALSE(pDecoder->Synchronize());

    RUV::CObjectPtr<TByteStream> pEncoder(MakeEncoder(nullptr));
    EXPECT_FALSE(pEncoder->IsValid());
    EXPECT_EQ(pEncoder->Write(b, 4), 0u);

    auto* pSink = new CScriptStream();
    pSink->m_bFailWrites = true;
    RUV::CObjectPtr<TByteStream> pHold(pSink);
    // These bytes make 100000 digits, so the refusal has to show in WriteAll itself and not just
    // when the encoder is destroyed.
    TBytes const data = RandomBytes(50000, 3);
    {
        RUV::CObjectPtr<TByteStream> pRefused(MakeEncoder(pSink));
        EXPECT_FALSE(pRefused->WriteAll(data.data(), data.size()));
    }
    EXPECT_TRUE(pSink->m_data.empty());
}

TEST(ASCIIHexCodec, RoundTripInEveryChunkSize)
{
    for (std::size_t n : {0, 1, 2, 79, 80, 81, 5000}) {
        TBytes const data = MixedData(n, static_cast<unsigned>(n) + 1);
        TBytes const text = EncodeHex(data);
        for (uint64_t nChunk : Chunks()) {
            EXPECT_EQ(EncodeHex(data, nChunk), text) << n << " chunk " << nChunk;
            for (uint64_t nWindow : Windows()) {
                SDecoded const decoded = DecodeHex(text, nChunk, nWindow);
                EXPECT_EQ(decoded.data, data) << n << " chunk " << nChunk << " window " << nWindow;
                EXPECT_TRUE(decoded.codes.empty());
            }
        }
    }
}

TEST(ASCIIHexCodec, AgreesWithQpdf)
{
    std::vector<TBytes> texts = {
        Bytes("00FF7A>"), Bytes("4a \t\r\n6B>"), Bytes("ABC>"), Bytes("4>"), Bytes("aBcDeF>"), Bytes(">"),
    };
    for (std::size_t n : {1, 81, 40000})
        texts.push_back(EncodeHex(MixedData(n, static_cast<unsigned>(n) + 2)));
    auto const decoded = QpdfDecode("ASCIIHexDecode", texts);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(decoded[i]) << "qpdf oracle did not run";
        EXPECT_EQ(Hex(DecodeHex(texts[i]).data), Hex(*decoded[i])) << Text(texts[i]).substr(0, 40);
    }
}

TEST(ASCIIHexDecode, TruncatedAndCorruptTextNeverOverruns)
{
    TBytes const data = MixedData(2000, 7);
    TBytes const text = EncodeHex(data);
    std::mt19937 random(13);
    for (int round = 0; round < 200; ++round) {
        // The length is 0 to size - 1, so at least the final marker is cut off. Up to two bytes
        // are then overwritten, perhaps with the value they had. The fixed seed makes each run
        // repeat the same rounds.
        TBytes corrupt(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(random() % text.size()));
        for (int k = random() % 3; k > 0 && !corrupt.empty(); --k)
            corrupt[random() % corrupt.size()] = static_cast<unsigned char>(random());
        SDecoded const decoded = DecodeHex(corrupt, Chunks()[random() % Chunks().size()], 1 + random() % 9);
        EXPECT_TRUE(decoded.bAtEnd);
        // Two digits make a byte; the extra 1 allows for a lone digit completed by a marker that
        // the corruption put in.
        EXPECT_LE(decoded.data.size(), corrupt.size() / 2 + 1);
        EXPECT_LE(decoded.codes.size(), 1u);
        // Counts the prefix that the damage left alone. The cut text is shorter than the original,
        // so the index stays inside both.
        std::size_t nSame = 0;
        while (nSame < corrupt.size() && corrupt[nSame] == text[nSame])
            ++nSame;
        TBytes const intact(corrupt.begin(), corrupt.begin() + static_cast<std::ptrdiff_t>(nSame));
        // The prefix is decoded by itself to learn how many whole bytes it holds: without a marker
        // a lone last digit is dropped. That many bytes must match the original data, whatever
        // follows them.
        std::size_t const nGood = std::min(DecodeHex(intact).data.size(), decoded.data.size());
        EXPECT_TRUE(std::equal(decoded.data.begin(), decoded.data.begin() + static_cast<std::ptrdiff_t>(nGood), data.begin()));
    }
}

TEST(ASCIIHexDecode, ReadsTheSourceOneWindowAtATime)
{
    TBytes const encoded = EncodeHex(MixedData(200000, 4));
    auto* pSource = new CScriptStream(encoded, 4096);
    RUV::CObjectPtr<TByteStream> pHold(pSource);
    RUV::CObjectPtr<RUV::CDecodeFilter> pDecoder(MakeDecoder(pSource, nullptr));
    unsigned char b[10];
    // Ten bytes need 20 digits, yet the source moves by its whole window of 4096 in one read; the
    // rest stays unread.
    ASSERT_EQ(pDecoder->Read(b, 10), 10u);
    EXPECT_EQ(pSource->m_nPosition, 4096u);
    EXPECT_EQ(pSource->m_nReads, 1);
}

} // namespace
