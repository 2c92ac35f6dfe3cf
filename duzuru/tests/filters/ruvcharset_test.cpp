/*
 * Tests the names of encodings, the detection of a byte stream's encoding, and the streams that
 * decode, encode and transcode. An encoding is one 16-bit value: the low byte selects the UTF
 * form, the high byte the byte order, 1 for little and 2 for big endian. When the source encoding
 * passed in is unset, decoding and transcoding detect it first, turn to a fallback if nothing is
 * recognised, and then start from the first byte. The unsupported requests tested here give a null
 * stream, except that decoding UTF-16 without a byte order gives a reader that is not valid.
 */
#include <duzuru/filters/ruvcharset.h>

#include "core/ruvtextstreams_testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using RUV::CByteEncoding;
using RUV::CMemoryStream;
using RUV::CObjectPtr;
using ruvtest::TBytes;

CObjectPtr<CMemoryStream> Mem(TBytes const& b)
{
    return CObjectPtr<CMemoryStream>(new CMemoryStream(b.data(), static_cast<unsigned long>(b.size())));
}

// The default of 1024 is larger than the short samples below, so nMax cuts off only the sample of
// over 5000 bytes.
uint16_t Detect(TBytes const& b, uint64_t nMax = 1024)
{
    return RUV::DetectStreamEncoding(Mem(b), nMax).GetValue();
}

TEST(ByteEncoding, TextAndValue)
{
    // 0x0103 is form 3 with order 1, hence "UTF-16 (LE)". UTF-8 shows no order even for 0x0102,
    // and an order that is neither 1 nor 2 adds no suffix, as 0x0503 shows.
    struct {
        uint16_t value;
        char const* text;
    } const cases[] = {
        {0x0002, "UTF-8"},         {0x0102, "UTF-8"},       {0x0103, "UTF-16 (LE)"}, {0x0203, "UTF-16 (BE)"},
        {0x0003, "UTF-16"},        {0x0104, "UTF-32 (LE)"}, {0x0204, "UTF-32 (BE)"}, {0x0004, "UTF-32"},
        {0x0100, "unkown (LE)"},   {0x0201, "unkown (BE)"}, {0x0000, "unkown"},      {0x0503, "UTF-16"},
    };
    for (auto const& c : cases)
        EXPECT_STREQ(static_cast<char const*>(CByteEncoding(c.value)), c.text) << std::hex << c.value;
    // The constructor takes the form, then the order: 3 + 1 * 256 is 0x0103.
    CByteEncoding e(3, 1);
    EXPECT_EQ(e.GetValue(), 0x0103);
    EXPECT_EQ(e, CByteEncoding(0x0103));
}

TEST(DetectStreamEncoding, MarksAndContent)
{
    std::string const cafe = "caf\xC3\xA9 au lait";
    // FF FE 00 00 also begins with the UTF-16 little-endian mark, so the longer mark has to win.
    // Without a mark the position of the zero bytes decides: 00 61 repeated is big-endian UTF-16,
    // 61 00 00 00 repeated is little-endian UTF-32. Plain ASCII and text with an invalid byte such
    // as FF both give 0, meaning not recognised.
    struct {
        TBytes bytes;
        uint16_t expected;
    } const cases[] = {
        {{0xFF, 0xFE, 0x41, 0x00}, 0x0103},
        {{0xFF, 0xFE, 0x00, 0x00}, 0x0104},
        {{0x00, 0x00, 0xFE, 0xFF}, 0x0204},
        {{0xFE, 0xFF, 0x00, 0x41}, 0x0203},
        {{0xFE, 0xFF}, 0x0203},
        {{0xFF, 0xFE, 0x41}, 0x0103},
        {{0xEF, 0xBB, 0xBF}, 0x0002},
        {{0xEF, 0xBB, 0xBF, 'a'}, 0x0002},
        {ruvtest::Bytes("abc"), 0},
        {ruvtest::Bytes(cafe), 0x0002},
        {ruvtest::Bytes(cafe.substr(0, 5)), 0}, // the last three bytes are not examined alone
        {{0x00, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x64}, 0x0203},
        {{0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x64, 0x00}, 0x0103},
        {{0x61, 0, 0, 0, 0x62, 0, 0, 0, 0x63, 0, 0, 0, 0x64, 0, 0, 0}, 0x0104},
        {{0, 0, 0, 0x61, 0, 0, 0, 0x62, 0, 0, 0, 0x63, 0, 0, 0, 0x64}, 0x0204},
        {ruvtest::Bytes("plain ASCII text only"), 0},
        {ruvtest::Bytes("bad \xFF here and more text"), 0},
        {{}, 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Detect(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(RUV::DetectStreamEncoding(nullptr, 1024).GetValue(), 0);

    // Only the first nMax bytes count: a multi-byte sequence beyond them is not seen,
    // and a long sample is examined across the stream's blocks.
    std::string longText(5000, 'a');
    longText += "\xC3\xA9 tail";
    // The two-byte sequence starts at offset 5000: a limit of 1024 sees only ASCII, 6000 reaches
    // it.
    EXPECT_EQ(Detect(ruvtest::Bytes(longText), 1024), 0);
    EXPECT_EQ(Detect(ruvtest::Bytes(longText), 6000), 0x0002);
    CObjectPtr<ruvtest::CPieceStream> slow(new ruvtest::CPieceStream(ruvtest::Bytes(longText), 3));
    slow->m_nPreferred = 7;
    // With UINT64_MAX as the limit the scan has to end with the stream itself.
    EXPECT_EQ(RUV::DetectStreamEncoding(slow, UINT64_MAX).GetValue(), 0x0002);
}

TEST(TranscodeStream, ChainsAndRefusals)
{
    auto utf8 = Mem(ruvtest::Bytes("h\xC3\xA9llo"));
    // Same encoding on both sides: the stream itself, reset.
    utf8->Seek(3);
    // The encodings are passed as target, source, fallback. The stream stands at 3 here, so
    // handing it back without rewinding would lose three bytes.
    auto same = RUV::TranscodeStream(utf8, CByteEncoding(2, 0), CByteEncoding(2, 0), CByteEncoding(), nullptr);
    EXPECT_EQ(same.get(), static_cast<RUV::IBasicStream<unsigned char>*>(utf8.get()));
    EXPECT_EQ(utf8->Tell(), 0);

    // UTF-16LE with its mark, detected, to UTF-8: the mark travels as U+FEFF.
    auto utf16 = Mem({0xFF, 0xFE, 'h', 0, 0xE9, 0, 'y', 0});
    auto out = RUV::TranscodeStream(utf16, CByteEncoding(2, 0), CByteEncoding(), CByteEncoding(), nullptr);
    ASSERT_TRUE(out.get());
    // E9 00 is U+00E9 and becomes C3 A9; FF FE is U+FEFF and becomes EF BB BF, since the mark is
    // not stripped.
    EXPECT_EQ(ruvtest::ReadAllBytes(out), (TBytes{0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9, 'y'}));

    // Nothing recognised: the fallback, else nothing.
    auto plain = Mem(ruvtest::Bytes("plain"));
    EXPECT_FALSE(RUV::TranscodeStream(plain, CByteEncoding(2, 0), CByteEncoding(), CByteEncoding(), nullptr).get());
    // The fallback stands in for the source encoding, here UTF-8. The target is big-endian UTF-16,
    // so each letter gets a leading zero byte.
    auto viaFallback =
        RUV::TranscodeStream(plain, CByteEncoding(3, 2), CByteEncoding(), CByteEncoding(2, 0), nullptr);
    ASSERT_TRUE(viaFallback.get());
    EXPECT_EQ(ruvtest::ReadAllBytes(viaFallback), (TBytes{0, 'p', 0, 'l', 0, 'a', 0, 'i', 0, 'n'}));
    // An unset target is refused: only the source encoding is ever detected.
    EXPECT_FALSE(RUV::TranscodeStream(plain, CByteEncoding(), CByteEncoding(2, 0), CByteEncoding(), nullptr).get());
    EXPECT_FALSE(RUV::TranscodeStream(nullptr, CByteEncoding(2, 0), CByteEncoding(2, 0), CByteEncoding(), nullptr).get());
    // UTF-16 without a byte order cannot be written.
    EXPECT_FALSE(RUV::TranscodeStream(plain, CByteEncoding(3, 0), CByteEncoding(2, 0), CByteEncoding(), nullptr).get());
}

TEST(DecodeStream, DetectsThenDecodesFromTheStart)
{
    auto be = Mem({0x00, 'a', 0x00, 'b', 0x00, 'c', 0x00, 'd'});
    auto chars = RUV::DecodeStream(be, CByteEncoding(), CByteEncoding(), nullptr);
    ASSERT_TRUE(chars.get());
    EXPECT_EQ(ruvtest::ReadAllUnits<wchar_t>(chars), (std::vector<wchar_t>{'a', 'b', 'c', 'd'}));

    // A UTF-16 encoding without a byte order makes a reader that delivers nothing;
    // UTF-32 without one and other encodings make none.
    auto ascii = Mem(ruvtest::Bytes("abcd"));
    auto noOrder = RUV::DecodeStream(ascii, CByteEncoding(3, 0), CByteEncoding(), nullptr);
    // A non-null result is not enough to go by in this case; a caller must also ask IsValid.
    ASSERT_TRUE(noOrder.get());
    EXPECT_FALSE(noOrder->IsValid());
    EXPECT_TRUE(ruvtest::ReadAllUnits<wchar_t>(noOrder).empty());
    EXPECT_FALSE(RUV::DecodeStream(ascii, CByteEncoding(4, 0), CByteEncoding(), nullptr).get());
    EXPECT_FALSE(RUV::DecodeStream(ascii, CByteEncoding(7, 1), CByteEncoding(), nullptr).get());
    EXPECT_FALSE(RUV::DecodeStream(nullptr, CByteEncoding(2, 0), CByteEncoding(), nullptr).get());

    // Characters out as UTF-32 big-endian.
    auto chars8 = RUV::DecodeStream(Mem(ruvtest::Bytes("\xE2\x82\xAC")), CByteEncoding(2, 0), CByteEncoding(), nullptr);
    // E2 82 AC is U+20AC, which in four big-endian bytes is 00 00 20 AC.
    auto bytes = RUV::EncodeStream(chars8, CByteEncoding(4, 2), nullptr);
    ASSERT_TRUE(bytes.get());
    EXPECT_EQ(ruvtest::ReadAllBytes(bytes), (TBytes{0, 0, 0x20, 0xAC}));
    EXPECT_FALSE(RUV::EncodeStream(chars8, CByteEncoding(4, 0), nullptr).get());
    EXPECT_FALSE(RUV::EncodeStream(nullptr, CByteEncoding(2, 0), nullptr).get());
}

} // namespace
