#include <duzuru/core/ruvbitstring.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Hex(RUV::CBitString const& bits)
{
    std::string text;
    bits.EncodeHexBase2N(4, text);
    return text;
}

std::vector<unsigned short> U16(char const* sz)
{
    std::vector<unsigned short> text;
    for (; *sz; ++sz)
        text.push_back(static_cast<unsigned char>(*sz));
    text.push_back(0);
    return text;
}

TEST(BitString, SingleBitsAreMostSignificantFirst)
{
    unsigned char const byte = 0x80;
    RUV::CBitString bits(&byte, 8);
    EXPECT_TRUE(bits.Get(0));
    EXPECT_FALSE(bits.Get(7));

    RUV::CBitString zero(16);
    zero.Set(9, true);
    EXPECT_EQ(zero.GetData()[1], 0x40);
    zero.Set(9, false);
    EXPECT_EQ(zero.GetData()[1], 0x00);
}

TEST(BitString, FieldsReadAndWriteAcrossBytes)
{
    struct SCase {
        std::vector<unsigned char> bytes;
        unsigned long nFirst;
        unsigned long nCount;
        uint64_t nExpected;
    };
    std::vector<SCase> const cases = {
        {{0xA5}, 0, 4, 10},
        {{0xA5}, 4, 4, 5},
        {{0xA5, 0x3C}, 6, 4, 0x4},
        {{0x12, 0x34, 0x56}, 4, 16, 0x2345},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, 0, 64, 0x0123456789ABCDEFull},
        {{0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, 4, 64, 0xFFFFFFFFFFFFFFFFull},
    };
    for (SCase const& c : cases) {
        RUV::CBitString bits(c.bytes.data(), c.bytes.size() * 8);
        EXPECT_EQ(bits.Get(c.nFirst, c.nCount), c.nExpected) << c.nFirst << "+" << c.nCount;
    }

    RUV::CBitString bits(8);
    bits.Set(4, 4, 0xF);
    EXPECT_EQ(bits.GetData()[0], 0x0F);

    // Only the low bits of the value are written; neighbours keep theirs.
    RUV::CBitString wide(24);
    wide.Set(0, 24, 0xFFFFFF);
    wide.Set(5, 10, 0xFC00 | 0x155);
    EXPECT_EQ(wide.Get(5, 10), 0x155u);
    EXPECT_EQ(wide.Get(0, 5), 0x1Fu);
    EXPECT_EQ(wide.Get(15, 9), 0x1FFu);
}

TEST(BitString, GrowingClearsTheNewBits)
{
    unsigned char const byte = 0xFF;
    RUV::CBitString bits(&byte, 3);
    bits.SetLength(16);
    EXPECT_EQ(bits.GetLength(), 16u);
    EXPECT_EQ(bits.GetByteCount(), 2u);
    EXPECT_EQ(bits.Get(0, 16), 0xE000u);

    // Shrinking and growing again does not bring old bits back.
    bits.SetLength(1);
    bits.SetLength(40);
    EXPECT_EQ(bits.Get(0, 40), 0x8000000000ull);
}

TEST(BitString, OutOfRangeAccessReadsZeroAndWritesNothing)
{
    RUV::CBitString bits(8);
    bits.Set(100, true);
    bits.Set(6, 8, 0xFF);
    EXPECT_FALSE(bits.Get(100));
    EXPECT_EQ(bits.Get(60, 20), 0u);
    EXPECT_EQ(bits.GetData()[0], 0x03);
}

TEST(BitString, HexadecimalTextOfWholeDigits)
{
    unsigned char const bytes[] = {0x1F, 0xA0};
    EXPECT_EQ(Hex(RUV::CBitString(bytes, 16)), "1FA0");
    unsigned char const abc[] = {0xAB, 0xC0};
    EXPECT_EQ(Hex(RUV::CBitString(abc, 12)), "ABC");
    EXPECT_EQ(Hex(RUV::CBitString(abc, 11)), "AB");

    RUV::CBasicString<char> text("x:");
    RUV::CBitString(bytes, 16).EncodeHexBase2N(4, text);
    EXPECT_STREQ(text.data(), "x:1FA0");

    // A 160-bit digest gives 40 digits.
    unsigned char digest[20] = {};
    EXPECT_EQ(Hex(RUV::CBitString(digest, 160)).size(), 40u);
}

TEST(BitString, Base32OfRfc4648Vectors)
{
    struct SCase {
        char const* szPlain;
        char const* szEncoded;
    };
    // The RFC 4648 vectors up to the last whole group: no padding, no partial group.
    for (SCase const& c : {SCase{"f", "M"}, SCase{"fo", "MZX"}, SCase{"foo", "MZXW"}, SCase{"foob", "MZXW6Y"},
                           SCase{"fooba", "MZXW6YTB"}, SCase{"foobar", "MZXW6YTBO"}}) {
        std::string const plain = c.szPlain;
        RUV::CBitString bits(plain.data(), plain.size() * 8);
        RUV::CBasicString<char> text;
        bits.EncodeBase32(text);
        EXPECT_STREQ(text.data(), c.szEncoded) << plain;
        RUV::CBasicString<unsigned short> wide;
        bits.EncodeBase32(wide);
        EXPECT_EQ(wide.size(), text.size());
    }
}

TEST(BitString, DecodingAppendsAndSkipsForeignCharacters)
{
    RUV::CBitString bits;
    bits.DecodeBase32(U16("MZXW6YTB").data());
    ASSERT_EQ(bits.GetLength(), 40u);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(bits.GetData()), 5), "fooba");

    RUV::CBitString padded;
    padded.DecodeBase32(U16("my======").data());
    EXPECT_EQ(padded.GetLength(), 10u);
    EXPECT_EQ(padded.Get(0, 8), static_cast<uint64_t>('f'));

    RUV::CBitString hex;
    hex.DecodeBase16("{1f-a0}");
    EXPECT_EQ(hex.GetLength(), 16u);
    EXPECT_EQ(Hex(hex), "1FA0");
    hex.DecodeBase16("7");
    EXPECT_EQ(Hex(hex), "1FA07");
    hex.DecodeBase16(nullptr);
    hex.DecodeBase32(nullptr);
    EXPECT_EQ(hex.GetLength(), 20u);
}

} // namespace
