// ECDSA values: the integer rules, raw r||s to DER and back, the identifier pairs, and random
// r and s of the P-256, P-384 and P-521 widths against python3-cryptography's
// encode_dss_signature and decode_dss_signature.
#include <libsig/asn1/sigasn1message.h>
#include <libsig/asn1/sigecdsa.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;

TBytes FromHex(std::string const& hex)
{
    TBytes out;
    std::string digits;
    for (char c : hex) {
        if (c != ' ')
            digits.push_back(c);
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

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

std::string ToHex(TBytes const& bytes)
{
    return ToHex(bytes.data(), bytes.size());
}

std::string Content(SIG::CDataValue* p)
{
    return p && p->GetData() ? ToHex(p->GetData(), p->GetSize()) : std::string();
}

std::string Raw(RUV::CBuffer<unsigned char, false, 8ul> const& buffer)
{
    return ToHex(buffer.data(), buffer.size());
}

TEST(EcdsaInteger, CreateKeepsTheMinimalPositiveContent)
{
    struct {
        char const* szIn;
        char const* szContent;
    } const cases[] = {
        {"00 00 7F", "7f"}, {"00 80", "0080"}, {"80", "0080"},   {"00 00", "00"},
        {"01", "01"},       {"", "00"},        {"00 00 00 FF 01", "00ff01"}, {"7F FF", "7fff"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szIn);
        TBytes const in = FromHex(c.szIn);
        RUV::CObjectPtr<SIG::CDataValue> p = SIG::ECDSA::CreateIntegerValue(in.data(), in.size());
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetTag(), SIG::eTagInteger);
        auto* pString = dynamic_cast<SIG::CStringValue*>(p.get());
        ASSERT_NE(pString, nullptr);
        EXPECT_EQ(pString->GetClass(), SIG::eClassUniversal);
        EXPECT_EQ(Content(p), c.szContent);
    }
}

TEST(EcdsaInteger, SizeAndFieldWriting)
{
    TBytes const c005 = FromHex("00 00 05");
    TBytes const c0 = FromHex("00");
    RUV::CObjectPtr<SIG::CDataValue> p005 = new SIG::CStringValue(SIG::eTagInteger, c005.data(), c005.size());
    RUV::CObjectPtr<SIG::CDataValue> p0 = new SIG::CStringValue(SIG::eTagInteger, c0.data(), c0.size());
    EXPECT_EQ(SIG::ECDSA::GetSize(p005), 1u);
    EXPECT_EQ(SIG::ECDSA::GetSize(p0), 0u);
    EXPECT_EQ(SIG::ECDSA::GetSize(nullptr), 0u);
    // A decoded small integer keeps its content octets too.
    RUV::CObjectPtr<SIG::CDataValue> pSmall = new SIG::CIntegerValue(SIG::eTagInteger, 5, c005.data(), c005.size());
    EXPECT_EQ(SIG::ECDSA::GetSize(pSmall), 1u);

    struct {
        char const* szContent; // null: no node
        unsigned long nWidth;
        char const* szField;
    } const cases[] = {
        {"00 80 01", 2, "8001"}, // longer: the leading octets go
        {"12 34", 2, "1234"},    // equal
        {"05", 4, "00000005"},   // shorter: zeros first
        {nullptr, 3, "000000"},  // no node: zeros
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szContent ? c.szContent : "(null)");
        RUV::CObjectPtr<SIG::CDataValue> p;
        if (c.szContent) {
            TBytes const content = FromHex(c.szContent);
            p = new SIG::CStringValue(SIG::eTagInteger, content.data(), content.size());
        }
        std::vector<unsigned char> field(c.nWidth, 0xEE);
        SIG::ECDSA::WriteIntegerValue(field.data(), c.nWidth, p);
        EXPECT_EQ(ToHex(field), c.szField);
    }
}

TEST(EcdsaValue, RawToDerAndBack)
{
    TBytes const raw = FromHex("00 01 80 00");
    RUV::CObjectPtr<SIG::COctetStringValue> pDer = SIG::ECDSA::P1363_to_OctetString(raw.data(), raw.size());
    ASSERT_TRUE(pDer);
    EXPECT_EQ(pDer->GetTag(), SIG::eTagOctetString);
    EXPECT_EQ(Content(pDer), "30080201010203008000");

    RUV::CObjectPtr<SIG::CDataValue> pValue = pDer.get();
    struct {
        unsigned long nWidth;
        char const* szRaw;
    } const widths[] = {{4, "00018000"}, {0, "00018000"}, {8, "0000000100008000"}};
    for (auto const& w : widths) {
        SCOPED_TRACE(w.nWidth);
        RUV::CBuffer<unsigned char, false, 8ul> out;
        ASSERT_TRUE(SIG::ECDSA::OctetString_to_P1363(out, w.nWidth, pValue));
        EXPECT_EQ(Raw(out), w.szRaw);
    }

    // Both integers with leading zeros: the automatic width is shorter than the raw form.
    TBytes const small = FromHex("00 01 00 02");
    RUV::CObjectPtr<SIG::CDataValue> pSmall = SIG::ECDSA::P1363_to_OctetString(small.data(), small.size()).get();
    RUV::CBuffer<unsigned char, false, 8ul> out;
    ASSERT_TRUE(SIG::ECDSA::OctetString_to_P1363(out, 0, pSmall));
    EXPECT_EQ(Raw(out), "0102");

    // An odd last octet is ignored.
    TBytes const odd = FromHex("01 02 03");
    EXPECT_EQ(Content(SIG::ECDSA::P1363_to_OctetString(odd.data(), odd.size())), "3006020101020102");
    // No octets: both integers are zero.
    EXPECT_EQ(Content(SIG::ECDSA::P1363_to_OctetString(nullptr, 0)), "3006020100020100");
}

TEST(EcdsaValue, SignOctetBeyondTheWidthIsCut)
{
    // A 32-octet r whose top bit is set has 33 content octets; its field keeps the 32.
    TBytes raw(64, 0x11);
    raw[0] = 0x80;
    raw[32] = 0x7F;
    RUV::CObjectPtr<SIG::CDataValue> pDer = SIG::ECDSA::P1363_to_OctetString(raw.data(), raw.size()).get();
    SIG::CMessage message(pDer->GetData(), static_cast<unsigned long>(pDer->GetSize()));
    RUV::CObjectPtr<SIG::CDataValue> pSeq = message.Decode();
    ASSERT_TRUE(pSeq);
    ASSERT_EQ(pSeq->GetCount(), 2);
    EXPECT_EQ(pSeq->GetAt(0)->GetSize(), 33u);
    EXPECT_EQ(pSeq->GetAt(1)->GetSize(), 32u);
    RUV::CBuffer<unsigned char, false, 8ul> out;
    ASSERT_TRUE(SIG::ECDSA::OctetString_to_P1363(out, 64, pDer));
    EXPECT_EQ(Raw(out), ToHex(raw));
    // The automatic width counts significant octets only.
    ASSERT_TRUE(SIG::ECDSA::OctetString_to_P1363(out, 0, pDer));
    EXPECT_EQ(Raw(out), ToHex(raw));
}

TEST(EcdsaValue, UndecodableAndIncompleteValues)
{
    RUV::CBuffer<unsigned char, false, 8ul> out;
    out.push_back(0xAB);
    // Nothing decodes: false and the buffer untouched.
    RUV::CObjectPtr<SIG::CDataValue> pEmpty = new SIG::COctetStringValue(nullptr, 0);
    EXPECT_FALSE(SIG::ECDSA::OctetString_to_P1363(out, 4, pEmpty));
    EXPECT_FALSE(SIG::ECDSA::OctetString_to_P1363(out, 4, nullptr));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 0xAB);

    // Only r: s is a zero field. Not a structure at all: both are.
    struct {
        char const* szDer;
        unsigned long nWidth;
        char const* szRaw;
    } const cases[] = {
        {"30 03 02 01 07", 4, "00070000"},
        {"30 03 02 01 07", 0, "0700"},
        {"04 01 07", 4, "00000000"},
        {"30 06 02 01 07 02 01 09", 5, "0007000900"}, // odd width: the last octet is zero
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szDer);
        TBytes const der = FromHex(c.szDer);
        RUV::CObjectPtr<SIG::CDataValue> p = new SIG::COctetStringValue(der.data(), der.size());
        ASSERT_TRUE(SIG::ECDSA::OctetString_to_P1363(out, c.nWidth, p));
        EXPECT_EQ(Raw(out), c.szRaw);
    }
}

TEST(EcdsaValue, HostileValuesStayBounded)
{
    // 10,000 nested indefinite SEQUENCEs: the decoder refuses the depth, nothing overflows.
    TBytes deep;
    for (int i = 0; i < 10000; ++i) {
        deep.push_back(0x30);
        deep.push_back(0x80);
    }
    RUV::CObjectPtr<SIG::CDataValue> pDeep = new SIG::COctetStringValue(deep.data(), deep.size());
    RUV::CBuffer<unsigned char, false, 8ul> out;
    SIG::ECDSA::OctetString_to_P1363(out, 64, pDeep);

    // A length of 4 GB and one past the end: the integers are cut to the data there is.
    TBytes const huge = FromHex("30 84 FF FF FF FF 02 84 7F FF FF FF 01 02");
    RUV::CObjectPtr<SIG::CDataValue> pHuge = new SIG::COctetStringValue(huge.data(), huge.size());
    SIG::ECDSA::OctetString_to_P1363(out, 0, pHuge);
    TBytes const past = FromHex("30 0A 02 08 01 02");
    RUV::CObjectPtr<SIG::CDataValue> pPast = new SIG::COctetStringValue(past.data(), past.size());
    ASSERT_TRUE(SIG::ECDSA::OctetString_to_P1363(out, 0, pPast));
    EXPECT_EQ(Raw(out), "01020000");

    // An r of 1,000 octets keeps its last 32 in a 64-octet raw value.
    TBytes big(1000, 0x5A);
    big.push_back(0x01);
    TBytes der = FromHex("30 82 03 F0 02 82 03 E9");
    der.insert(der.end(), big.begin(), big.end());
    for (unsigned char c : FromHex("02 01 03"))
        der.push_back(c);
    RUV::CObjectPtr<SIG::CDataValue> pBig = new SIG::COctetStringValue(der.data(), der.size());
    ASSERT_TRUE(SIG::ECDSA::OctetString_to_P1363(out, 64, pBig));
    EXPECT_EQ(Raw(out), ToHex(TBytes(big.end() - 32, big.end())) + std::string(62, '0') + "03");
    ASSERT_TRUE(SIG::ECDSA::OctetString_to_P1363(out, 0, pBig));
    EXPECT_EQ(out.size(), 2002u);
}

TEST(EcdsaAlgorithms, DigestAndSignatureIdentifiers)
{
    struct {
        char const* szHash;
        char const* szSignature;
    } const pairs[] = {
        {"1.3.14.3.2.26", "1.2.840.10045.4.1"},
        {"2.16.840.1.101.3.4.2.1", "1.2.840.10045.4.3.2"},
        {"2.16.840.1.101.3.4.2.2", "1.2.840.10045.4.3.3"},
        {"2.16.840.1.101.3.4.2.3", "1.2.840.10045.4.3.4"},
        {"2.16.840.1.101.3.4.2.8", "2.16.840.1.101.3.4.3.10"},
        {"2.16.840.1.101.3.4.2.9", "2.16.840.1.101.3.4.3.11"},
        {"2.16.840.1.101.3.4.2.10", "2.16.840.1.101.3.4.3.12"},
    };
    for (auto const& p : pairs) {
        SCOPED_TRACE(p.szHash);
        EXPECT_STREQ(SIG::ECDSA::Get_ECDSA_SigAlgo(p.szHash), p.szSignature);
        EXPECT_STREQ(SIG::ECDSA::Get_ECDSA_HashAlgo(p.szSignature), p.szHash);
        EXPECT_TRUE(SIG::ECDSA::Is_ECDSA(p.szSignature));
        EXPECT_FALSE(SIG::ECDSA::Is_ECDSA(p.szHash));
    }
    char const* const others[] = {
        "2.16.840.1.101.3.4.2.4",  // SHA-224: no pairing
        "1.2.840.10045.2.1",       // the EC public key
        "1.2.840.10045.4.3.1",     // ECDSA with SHA-224
        "2.16.840.1.101.3.4.2.1 ", // exact text only
        "1.2.840.113549.2.5",      // MD5
        "",
    };
    for (char const* sz : others) {
        SCOPED_TRACE(sz);
        EXPECT_EQ(SIG::ECDSA::Get_ECDSA_SigAlgo(sz), nullptr);
        EXPECT_EQ(SIG::ECDSA::Get_ECDSA_HashAlgo(sz), nullptr);
        EXPECT_FALSE(SIG::ECDSA::Is_ECDSA(sz));
    }
    EXPECT_EQ(SIG::ECDSA::Get_ECDSA_SigAlgo(nullptr), nullptr);
    EXPECT_EQ(SIG::ECDSA::Get_ECDSA_HashAlgo(nullptr), nullptr);
    EXPECT_FALSE(SIG::ECDSA::Is_ECDSA(nullptr));
}

// Random r and s for the field sizes of P-256, P-384 and P-521, with leading zero octets and
// top bits set among them: our DER equals python3-cryptography's, and each side reads the
// other's DER back to the same numbers.
TEST(EcdsaPeer, RandomValuesAgreeWithPythonCryptography)
{
    std::string const folder = vorlex_test::NewScratchFolder("ecdsa");
    std::string const input = folder + "/values.txt";
    struct TCase {
        unsigned long nWidth;
        TBytes raw;
        std::string der;
    };
    std::vector<TCase> cases;
    unsigned seed = 84;
    for (unsigned long nWidth : {32ul, 48ul, 66ul}) {
        for (int k = 0; k < 40; ++k) {
            TBytes raw = vorlex_test::RandomBytes(2 * nWidth, seed++);
            for (int half = 0; half < 2; ++half) {
                unsigned char* p = raw.data() + half * nWidth;
                switch ((k + 3 * half) % 5) {
                case 0: // top bit set: a sign octet in the DER
                    p[0] |= 0x80;
                    break;
                case 1: // one leading zero, the next top bit set
                    p[0] = 0;
                    p[1] |= 0x80;
                    break;
                case 2: // several leading zeros
                    std::memset(p, 0, 1 + k % 7);
                    break;
                case 3: // top bit clear
                    p[0] &= 0x7F;
                    break;
                default: // all zero but the last octet
                    if (k % 10 == 4)
                        std::memset(p, 0, nWidth - 1);
                    break;
                }
            }
            RUV::CObjectPtr<SIG::COctetStringValue> pDer = SIG::ECDSA::P1363_to_OctetString(raw.data(), raw.size());
            ASSERT_TRUE(pDer);
            cases.push_back({nWidth, raw, Content(pDer)});
        }
    }
    {
        std::ostringstream lines;
        for (auto const& c : cases) {
            lines << c.nWidth << ' ' << ToHex(c.raw.data(), c.nWidth) << ' ' << ToHex(c.raw.data() + c.nWidth, c.nWidth)
                  << ' ' << c.der << '\n';
        }
        vorlex_test::WriteFile(input, lines.str());
    }
    int status = 0;
    std::string const out = vorlex_test::RunCommand(
        vorlex_test::Python() + " " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/sigecdsa_peer.py") + " " +
            vorlex_test::ShellQuote(input),
        &status);
    if (out.rfind("SKIP", 0) == 0)
        GTEST_SKIP() << out;
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    for (auto const& c : cases) {
        std::string theirs, r, s;
        ASSERT_TRUE(lines >> theirs >> r >> s);
        SCOPED_TRACE(ToHex(c.raw));
        EXPECT_EQ(c.der, theirs);
        EXPECT_EQ(r + s, ToHex(c.raw));
        // Their DER read back by us.
        TBytes const der = FromHex(theirs);
        RUV::CObjectPtr<SIG::CDataValue> pTheirs = new SIG::COctetStringValue(der.data(), der.size());
        RUV::CBuffer<unsigned char, false, 8ul> raw;
        ASSERT_TRUE(SIG::ECDSA::OctetString_to_P1363(raw, 2 * c.nWidth, pTheirs));
        EXPECT_EQ(Raw(raw), ToHex(c.raw));
    }
}

} // namespace
