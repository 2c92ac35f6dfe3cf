// Return-value names, CK_DATE digits, big integers and the RSA-PSS parameter table.
#include <libsig/cryptoki/sigcryptoki.h>

#include <duzuru/system/ruvdate.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using SIG::CrypTokI::RVtoString;
using vorlex_test::A;

// Checks the library's small value conversions against tables of expected results, without loading
// a module. The tests are independent of each other. Known return values give names, and others
// give eight hex digits of their low 32 bits, so 0x1234567890 becomes 0x34567890. The text for an
// unknown value lasts only until the next unknown lookup on that thread, so callers must copy what
// they want to keep.
TEST(CrypTokIValues, ReturnValueNamesAndUnknownValues)
{
    struct {
        unsigned long rv;
        char const* szName;
    } const cases[] = {
        {0x0, "OK"},           {0xA0, "PIN_INCORRECT"}, {0x150, "BUFFER_TOO_SMALL"}, {0x1B1, "NEXT_OTP"},
        {0x200, "FUNCTION_REJECTED"}, {0x101, "USER_NOT_LOGGED_IN"}, {0x191, "CRYPTOKI_ALREADY_INITIALIZED"},
        {0x6, "FUNCTION_FAILED"}, {0x1B, "0x0000001b"}, {0x140, "0x00000140"}, {0x1B5, "0x000001b5"},
        {0x1B9, "0x000001b9"}, {0x80000001ul, "0x80000001"}, {0x1234567890ul, "0x34567890"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(A(RVtoString(c.rv)), c.szName) << std::hex << c.rv;

    // Exactly 87 values have names.
    int nNamed = 0;
    for (unsigned long rv = 0; rv <= 0x300; ++rv)
        if (A(RVtoString(rv)).rfind("0x", 0) != 0)
            ++nNamed;
    EXPECT_EQ(nNamed, 87);

    // Unknown values share one buffer per thread; other threads have their own.
    unsigned short const* const pFirst = RVtoString(0x1B6);
    unsigned short const* const pSecond = RVtoString(0x1B7);
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_EQ(A(pFirst), "0x000001b7");
    unsigned short const* pOther = nullptr;
    std::string otherText;
    std::thread([&] {
        // The text is copied inside the thread because its buffer belongs to that thread and may
        // not outlive it.
        pOther = RVtoString(0x1B8);
        otherText = A(pOther);
    }).join();
    EXPECT_EQ(otherText, "0x000001b8");
    EXPECT_EQ(A(pFirst), "0x000001b7");
}

TEST(CrypTokIValues, DatesAsEightDigits)
{
    RUV::CDate date(2024, 3, 7);
    SIG::CrypTokI::CKDate const fromDate(date);
    // The date is eight characters with no terminator, so the length is passed explicitly.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(fromDate.GetData()), 8), "20240307");

    RUV::CDate late(12345, 11, 30);
    SIG::CrypTokI::CKDate const fromLate(late);
    // Only the last four digits of the year fit, so 12345 is written as 2345.
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(fromLate.GetData()), 8), "23451130");

    CK_DATE raw;
    std::memcpy(raw.year, "1999", 4);
    std::memcpy(raw.month, "12", 2);
    std::memcpy(raw.day, "31", 2);
    SIG::CrypTokI::CKDate fromRaw(raw);
    // The target starts with a time of day, so the checks below show that GetDate clears the hour
    // and its field bit instead of leaving old values.
    RUV::CDate back(2000, 1, 1, 10, 20, 30);
    EXPECT_TRUE(fromRaw.GetDate(back));
    EXPECT_EQ(back.year, 1999);
    EXPECT_EQ(back.month, 12);
    EXPECT_EQ(back.day, 31);
    EXPECT_EQ(back.hour, 0);
    EXPECT_EQ(back.fieldMask & RUV::CDate::eFieldHour, 0);
}

TEST(CrypTokIValues, BigIntegersInTheFewestOctets)
{
    // Octets run from the most significant down with no leading zeros, and zero has none at all:
    // 65537 is 01 00 01. Strings with a zero octet need an explicit length, or they would end at
    // it.
    struct {
        unsigned int n;
        std::string bytes;
    } const cases[] = {
        {0, ""}, {1, "\x01"}, {255, "\xff"}, {256, std::string("\x01\x00", 2)}, {65537, std::string("\x01\x00\x01", 3)},
        {4294967295u, "\xff\xff\xff\xff"},
    };
    for (auto const& c : cases) {
        SIG::CrypTokI::CKBigInteger const value(c.n);
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(value.GetData()), value.GetSize()), c.bytes) << c.n;
    }
}

TEST(CrypTokIValues, PssParametersByHash)
{
    struct {
        char const* szOID;
        bool bFound;
        CK_MECHANISM_TYPE hashAlg;
        CK_RSA_PKCS_MGF_TYPE mgf;
    } const cases[] = {
        {"1.3.14.3.2.26", true, 0x220, 1},          {"2.16.840.1.101.3.4.2.1", true, 0x250, 2},
        {"2.16.840.1.101.3.4.2.2", true, 0x260, 3}, {"2.16.840.1.101.3.4.2.3", true, 0x270, 4},
        {"2.16.840.1.101.3.4.2.8", true, 0x2B0, 7}, {"2.16.840.1.101.3.4.2.9", true, 0x2C0, 8},
        {"2.16.840.1.101.3.4.2.10", true, 0x2D0, 9}, {"1.2.840.113549.2.5", false, 0, 0},
        {"1.3.36.3.2.1", false, 0, 0},              {"2.16.840.1.101.3.4.2.1 ", false, 0, 0},
    };
    for (auto const& c : cases) {
        // The 77s mark untouched fields: an identifier that is not found must leave the whole
        // structure as it was. The row with a trailing space shows that the match is exact.
        CK_RSA_PKCS_PSS_PARAMS params{77, 77, 77};
        EXPECT_EQ(SIG::CrypTokI::Fill(params, c.szOID, 32), c.bFound) << c.szOID;
        EXPECT_EQ(params.hashAlg, c.bFound ? c.hashAlg : 77u) << c.szOID;
        EXPECT_EQ(params.mgf, c.bFound ? c.mgf : 77u) << c.szOID;
        EXPECT_EQ(params.sLen, c.bFound ? 32u : 77u) << c.szOID;
    }
    CK_RSA_PKCS_PSS_PARAMS params{};
    // A null identifier counts as not found.
    EXPECT_FALSE(SIG::CrypTokI::Fill(params, nullptr, 32));
}
