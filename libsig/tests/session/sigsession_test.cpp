// The signing session's hash service: the nine software hashes against `openssl dgst` on
// empty, one-octet and 10 MB inputs (whole and one octet at a time), the errors of
// CreateHash, and the order of the session's operations.
#include <libsig/session/sigsession.h>

#include <duzuru/core/ruverror.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include "sigsession_testutil.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string ToHex(unsigned char const* p, uint64_t n)
{
    static char const kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint64_t i = 0; i < n; ++i) {
        out.push_back(kDigits[p[i] >> 4]);
        out.push_back(kDigits[p[i] & 15]);
    }
    return out;
}

TPDFErrorCode LastCode()
{
    return RUV::IError::s_lastError->GetCode();
}

std::string LastMessage()
{
    char const* sz = RUV::IError::GetLastErrorMessage();
    return sz ? sz : "";
}

using sigtest::CHashOnlySession;

RUV::CObjectPtr<SIG::CHash> CreateHash(char const* szOID)
{
    RUV::CObjectPtr<SIG::CSession> pSession = new CHashOnlySession();
    return pSession->CreateHash(szOID);
}

struct TDigest {
    char const* szOID;
    char const* szOpenssl; // the option of openssl dgst
    uint64_t nSize;
};

TDigest const kDigests[] = {
    {"1.3.14.3.2.26", "-sha1", 20},
    {"2.16.840.1.101.3.4.2.1", "-sha256", 32},
    {"2.16.840.1.101.3.4.2.2", "-sha384", 48},
    {"2.16.840.1.101.3.4.2.3", "-sha512", 64},
    {"1.3.36.3.2.1", "-ripemd160", 20},
    {"1.2.840.113549.2.5", "-md5", 16},
    {"2.16.840.1.101.3.4.2.8", "-sha3-256", 32},
    {"2.16.840.1.101.3.4.2.9", "-sha3-384", 48},
    {"2.16.840.1.101.3.4.2.10", "-sha3-512", 64},
};

// Test names show the openssl option instead of the raw bytes of the row.
void PrintTo(TDigest const& d, std::ostream* pOut)
{
    *pOut << d.szOID;
}

std::string Value(RUV::CObjectPtr<SIG::CHash> const& pHash)
{
    RUV::CObjectPtr<SIG::CDataValue> pValue = pHash->GetValue();
    if (!pValue)
        return "(none)";
    EXPECT_EQ(pValue->GetTag(), SIG::eTagOctetString);
    EXPECT_NE(dynamic_cast<SIG::COctetStringValue*>(pValue.get()), nullptr);
    return ToHex(pValue->GetData(), pValue->GetSize());
}

// The digest openssl gives for a file, lower-case hexadecimal.
std::string OpensslDigest(char const* szOption, std::string const& path)
{
    int status = 0;
    std::string out = vorlex_test::RunCommand(
        std::string("openssl dgst ") + szOption + " -r " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    if (status != 0)
        return "(openssl failed: " + out + ")";
    return out.substr(0, out.find(' '));
}

class SoftwareHash : public ::testing::TestWithParam<TDigest> {};

// Empty input, one octet and 10 MB of seeded random octets, fed whole and one octet at a time.
TEST_P(SoftwareHash, AgreesWithOpensslDgst)
{
    if (!vorlex_test::HaveTool("openssl"))
        GTEST_SKIP() << "openssl is missing";
    TDigest const& d = GetParam();
    std::string const folder = vorlex_test::NewScratchFolder("dgst");
    std::vector<unsigned char> const big = vorlex_test::RandomBytes(10 * 1024 * 1024, 84);
    struct {
        char const* szName;
        std::string data;
    } const inputs[] = {
        {"empty", std::string()},
        {"one", std::string(1, '\xA5')},
        {"big", std::string(big.begin(), big.end())},
    };
    for (auto const& input : inputs) {
        SCOPED_TRACE(input.szName);
        std::string const path = folder + "/" + input.szName;
        vorlex_test::WriteFile(path, input.data);
        std::string const expected = OpensslDigest(d.szOpenssl, path);
        ASSERT_EQ(expected.size(), 2 * d.nSize) << expected;

        RUV::CObjectPtr<SIG::CHash> pWhole = CreateHash(d.szOID);
        ASSERT_TRUE(pWhole);
        EXPECT_STREQ(pWhole->GetOID(), d.szOID);
        EXPECT_TRUE(pWhole->AddData(input.data.data(), input.data.size()));
        EXPECT_EQ(Value(pWhole), expected);

        RUV::CObjectPtr<SIG::CHash> pPieces = CreateHash(d.szOID);
        ASSERT_TRUE(pPieces);
        for (char c : input.data)
            pPieces->AddData(&c, 1);
        EXPECT_EQ(Value(pPieces), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(NineDigests, SoftwareHash, ::testing::ValuesIn(kDigests),
                         [](::testing::TestParamInfo<TDigest> const& info) {
                             std::string name = info.param.szOpenssl + 1;
                             for (auto& c : name) {
                                 if (c == '-')
                                     c = '_';
                             }
                             return name;
                         });

TEST(SessionCreateHash, KnownValuesAndTheValueKept)
{
    struct {
        char const* szOID;
        char const* szEmpty;
        char const* szAbc;
    } const cases[] = {
        {"2.16.840.1.101.3.4.2.1", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"1.2.840.113549.2.5", "d41d8cd98f00b204e9800998ecf8427e", "900150983cd24fb0d6963f7d28e17f72"},
        {"1.3.14.3.2.26", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szOID);
        EXPECT_EQ(Value(CreateHash(c.szOID)), c.szEmpty);
        RUV::CObjectPtr<SIG::CHash> pOne = CreateHash(c.szOID);
        pOne->AddData("abc", 3);
        RUV::CObjectPtr<SIG::CHash> pThree = CreateHash(c.szOID);
        pThree->AddData("a", 1);
        pThree->AddData("b", 1);
        pThree->AddData("c", 1);
        EXPECT_EQ(Value(pOne), c.szAbc);
        EXPECT_EQ(Value(pThree), c.szAbc);
        // The value is kept: more data and a second call give the same object.
        RUV::CObjectPtr<SIG::CDataValue> pFirst = pOne->GetValue();
        EXPECT_TRUE(pOne->AddData("d", 1));
        EXPECT_EQ(pOne->GetValue().get(), pFirst.get());
        EXPECT_EQ(Value(pOne), c.szAbc);
        // No data at all is a valid call.
        EXPECT_TRUE(CreateHash(c.szOID)->AddData(nullptr, 0));
    }
}

TEST(SessionCreateHash, ErrorsAndTheirClearing)
{
    struct {
        char const* szOID; // null: no OID
        TPDFErrorCode code;
        char const* szMessage;
    } const cases[] = {
        {nullptr, 0x80300103u, "Illegal hash algorithm OID."},
        {"2.16.840.1.101.3.4.2.1 ", 0x80300113u, "The hash algorithm 2.16.840.1.101.3.4.2.1  is not supported."},
        {"2.16.840.1.101.3.4.2.4", 0x80300113u, "The hash algorithm 2.16.840.1.101.3.4.2.4 is not supported."},
        {"", 0x80300113u, "The hash algorithm  is not supported."},
        {"1.3.36.3.2.2", 0x80300113u, "The hash algorithm 1.3.36.3.2.2 is not supported."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szMessage);
        EXPECT_FALSE(CreateHash(c.szOID));
        EXPECT_EQ(LastCode(), c.code);
        EXPECT_EQ(LastMessage(), c.szMessage);
        // Success replaces the error of the failed call.
        EXPECT_TRUE(CreateHash(SIG::g_szOID_OIWSEC_sha3_512));
        EXPECT_EQ(LastCode(), 0u);
    }
    RUV::CObjectPtr<SIG::CHash> p = CreateHash("2.16.840.1.101.3.4.2.10");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetValue()->GetSize(), 64u);
}

// The operations keep their order in the virtual table: providers built apart from this
// library and the signer rely on it. (Itanium C++ ABI: a pointer to a virtual member holds
// 1 + the slot's offset in the table.)
template <class TMember>
std::ptrdiff_t SlotOffset(TMember member)
{
    struct {
        std::ptrdiff_t nPtr;
        std::ptrdiff_t nAdjust;
    } raw;
    static_assert(sizeof(raw) == sizeof(member));
    std::memcpy(&raw, &member, sizeof(raw));
    return raw.nPtr - 1;
}

TEST(Session, OperationsInContractOrder)
{
    std::ptrdiff_t const slots[] = {
        SlotOffset(&SIG::CSession::PrepareSignature),
        SlotOffset(&SIG::CSession::CreateSignature),
        SlotOffset(&SIG::CSession::PrepareTimestamp),
        SlotOffset(&SIG::CSession::CreateTimestamp),
        SlotOffset(&SIG::CSession::CanAddValidationInformation),
        SlotOffset(&SIG::CSession::AddValidationInformation),
        SlotOffset(&SIG::CSession::CreateHash),
    };
    for (size_t i = 1; i < sizeof(slots) / sizeof(slots[0]); ++i)
        EXPECT_EQ(slots[i], slots[i - 1] + static_cast<std::ptrdiff_t>(sizeof(void*))) << i;
    // The operations follow those of the counted object and the two destructor slots.
    EXPECT_EQ(SlotOffset(&SIG::CHash::AddData) + static_cast<std::ptrdiff_t>(sizeof(void*)),
              SlotOffset(&SIG::CHash::GetOID));
    EXPECT_EQ(SlotOffset(&SIG::CSession::PrepareSignature), SlotOffset(&SIG::CHash::AddData));
}

TEST(Session, HashAdaptersKeepTheirDigestSizes)
{
    EXPECT_EQ(SIG::CHashImplSHA1::kDigestSize, 20);
    EXPECT_EQ(SIG::CHashImplSHA256::kDigestSize, 32);
    EXPECT_EQ(SIG::CHashImplSHA384::kDigestSize, 48);
    EXPECT_EQ(SIG::CHashImplSHA512::kDigestSize, 64);
    EXPECT_EQ(SIG::CHashImplRipeMd160::kDigestSize, 20);
    EXPECT_EQ(SIG::CHashImplMD5::kDigestSize, 16);
    EXPECT_EQ(SIG::CHashImplSHA3_256::kDigestSize, 32);
    EXPECT_EQ(SIG::CHashImplSHA3_384::kDigestSize, 48);
    EXPECT_EQ(SIG::CHashImplSHA3_512::kDigestSize, 64);
    // Made directly, an adapter is ready as well.
    RUV::CObjectPtr<SIG::CHash> p = new SIG::CHashImplSHA384();
    EXPECT_STREQ(p->GetOID(), "2.16.840.1.101.3.4.2.2");
    EXPECT_EQ(p->GetValue()->GetSize(), 48u);
}

} // namespace
