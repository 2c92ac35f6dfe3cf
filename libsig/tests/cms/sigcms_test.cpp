// The hash-algorithm and signature-format maps and the views over AlgorithmIdentifier,
// Attribute, ContentInfo and SubjectPublicKeyInfo: built nodes against their DER, decoded
// nodes read through the static forms, the errors of GetOID, and public keys made by openssl.
#include <libsig/asn1/sigasn1message.h>
#include <libsig/asn1/sigecdsa.h>
#include <libsig/cms/sigcms.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstring.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;

// Characters that are not hex digits are skipped, so the literals below can be grouped with
// blanks. An odd last digit is dropped without a complaint.
TBytes FromHex(std::string const& hex)
{
    TBytes out;
    std::string digits;
    for (char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes lower-case digits, which the expected strings in the tests must match, as the comparisons
// are plain text.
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

// A failed encoding gives a text that can't be mistaken for hex, so a comparison with the expected
// DER fails and shows the reason.
std::string Encode(SIG::CDataValue* p)
{
    SIG::CMessage message(0);
    if (!message.Encode(p))
        return "(fails)";
    return ToHex(message.GetData(), message.GetSize());
}

// Parses the octets into generic nodes, not into the view classes. That is why the tests read
// decoded data through the static forms of the views.
RUV::CObjectPtr<SIG::CDataValue> Decode(TBytes const& der)
{
    SIG::CMessage message(der.data(), der.size());
    return message.Decode();
}

RUV::CObjectPtr<SIG::CDataValue> Decode(std::string const& hex)
{
    return Decode(FromHex(hex));
}

// Reads the shared last error. The tests expect 0 here after a GetOID of an algorithm identifier
// that succeeded.
TPDFErrorCode LastCode()
{
    return RUV::IError::s_lastError->GetCode();
}

// A null message becomes the empty string, because a std::string must not be built from a null
// pointer.
std::string LastMessage()
{
    char const* sz = RUV::IError::GetLastErrorMessage();
    return sz ? sz : "";
}

// Plants an error with a known code, so that a test can tell whether the next call clears it,
// replaces it or leaves it in place.
void SetSomeError()
{
    RUV::IError::s_lastError.Replace(new RUV::CError(0x80300105u, "error", {"earlier"}));
}

TEST(HashAlgorithm, OIDsBothWays)
{
    // The rows must stay in the order of the enumeration, since the loop below also checks its
    // numeric values, counting up from 1.
    struct {
        SIG::THashAlgorithm algorithm;
        char const* szOID;
        char const* szGlobal;
    } const table[] = {
        {SIG::eHashMD5, "1.2.840.113549.2.5", SIG::g_szOID_RSA_MD5},
        {SIG::eHashRIPEMD160, "1.3.36.3.2.1", SIG::g_szOID_TELETRUST_ripemd160},
        {SIG::eHashSHA1, "1.3.14.3.2.26", SIG::g_szOID_OIWSEC_sha1},
        {SIG::eHashSHA256, "2.16.840.1.101.3.4.2.1", SIG::g_szOID_OIWSEC_sha256},
        {SIG::eHashSHA384, "2.16.840.1.101.3.4.2.2", SIG::g_szOID_OIWSEC_sha384},
        {SIG::eHashSHA512, "2.16.840.1.101.3.4.2.3", SIG::g_szOID_OIWSEC_sha512},
        {SIG::eHashSHA3_256, "2.16.840.1.101.3.4.2.8", SIG::g_szOID_OIWSEC_sha3_256},
        {SIG::eHashSHA3_384, "2.16.840.1.101.3.4.2.9", SIG::g_szOID_OIWSEC_sha3_384},
        {SIG::eHashSHA3_512, "2.16.840.1.101.3.4.2.10", SIG::g_szOID_OIWSEC_sha3_512},
    };
    int nValue = 1;
    for (auto const& row : table) {
        SCOPED_TRACE(row.szOID);
        EXPECT_EQ(static_cast<int>(row.algorithm), nValue++);
        EXPECT_STREQ(row.szGlobal, row.szOID);
        // The OID and the algorithm must map to each other in both directions, or a hash written
        // by its OID would not be recognised when read back.
        EXPECT_STREQ(SIG::GetHashOID(row.algorithm), row.szOID);
        EXPECT_EQ(SIG::GetHashAlgo(row.szOID), row.algorithm);
    }
    // 0 and 10 lie just outside the valid range of 1 to 9; together with a negative and a large
    // number they must give null, not some neighbouring entry.
    for (int n : {0, 10, -1, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(SIG::GetHashOID(static_cast<SIG::THashAlgorithm>(n)), nullptr);
    }
    // Near misses: blanks on either side, a neighbouring OID, one arc too few, one too many, no
    // text, and a name instead of an OID. The lookup compares whole strings and neither trims nor
    // matches prefixes.
    char const* const unknown[] = {
        "2.16.840.1.101.3.4.2.1 ", " 2.16.840.1.101.3.4.2.1", "2.16.840.1.101.3.4.2.4", "2.16.840.1.101.3.4.2",
        "1.3.14.3.2.26.0",         "",                        "sha256",
    };
    for (char const* sz : unknown) {
        SCOPED_TRACE(sz);
        EXPECT_EQ(SIG::GetHashAlgo(sz), SIG::eHashUnknown);
    }
    EXPECT_EQ(SIG::GetHashAlgo(nullptr), SIG::eHashUnknown);
}

TEST(SignatureFormat, SubFilterNames)
{
    // The numeric values are pinned as well as the names, so reordering the enumeration would show
    // up here.
    EXPECT_EQ(static_cast<int>(SIG::eAdbePkcs7Detached), 1);
    EXPECT_EQ(static_cast<int>(SIG::eEtsiCadesDetached), 2);
    EXPECT_STREQ(SIG::GetSubFilter(SIG::eAdbePkcs7Detached), "adbe.pkcs7.detached");
    EXPECT_STREQ(SIG::GetSubFilter(SIG::eEtsiCadesDetached), "ETSI.CAdES.detached");
    // 0 and 3 are the neighbours of the two valid formats; an unknown format has no name and gives
    // null.
    for (int n : {0, 3, -1})
        EXPECT_EQ(SIG::GetSubFilter(static_cast<SIG::TSignatureFormat>(n)), nullptr) << n;
}

TEST(AlgorithmIdentifier, BuiltFormsEncode)
{
    // Without parameters NULL is written, as openssl writes the SHA-256 identifier.
    RUV::CObjectPtr<SIG::CAlgorithmIdentifier> p = new SIG::CAlgorithmIdentifier(SIG::g_szOID_OIWSEC_sha256);
    EXPECT_EQ(p->GetCount(), 2);
    // The outer length 0d is 13: 11 octets for the OID with its header and 2 for the NULL.
    EXPECT_EQ(Encode(p), "300d06096086480165030402010500");
    RUV::CObjectPtr<SIG::CDataValue> pNull = p->GetParams();
    ASSERT_TRUE(pNull);
    EXPECT_EQ(pNull->GetTag(), SIG::eTagNull);
    EXPECT_TRUE(p->EqualsOID("2.16.840.1.101.3.4.2.1"));
    // A proper prefix of the OID is not a match, nor are the empty string and null.
    EXPECT_FALSE(p->EqualsOID("2.16.840.1.101.3.4.2"));
    EXPECT_FALSE(p->EqualsOID(""));
    EXPECT_FALSE(p->EqualsOID(nullptr));

    // Given parameters (the RSA-PSS salt length as a stand-in) are written as they are.
    RUV::CObjectPtr<SIG::CDataValue> pParams = new SIG::CIntegerValue(32);
    RUV::CObjectPtr<SIG::CAlgorithmIdentifier> p2 = new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.10", pParams);
    EXPECT_EQ(Encode(p2), "300e06092a864886f70d01010a020120");
    // The view hands back the very node it was given, not a copy, so a change to one is seen
    // through the other.
    EXPECT_EQ(p2->GetParams().get(), pParams.get());

    char buffer[64];
    // The error is planted first, so that the code 0 below shows that a successful GetOID clears
    // it, not merely that nothing had been set.
    SetSomeError();
    ASSERT_TRUE(p2->GetOID(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "1.2.840.113549.1.1.10");
    EXPECT_EQ(LastCode(), 0u);
}

TEST(AlgorithmIdentifier, DecodedFormsReadThroughTheStaticForms)
{
    // SHA-256 without parameters, as many signers write it.
    RUV::CObjectPtr<SIG::CDataValue> p = Decode("300b 0609 608648016503040201");
    ASSERT_TRUE(p);
    // Absent parameters give a null pointer, which differs from the explicit NULL node checked at
    // the end of this test. Callers have to accept both forms.
    EXPECT_FALSE(SIG::CAlgorithmIdentifier::GetParams(p));
    EXPECT_TRUE(SIG::CAlgorithmIdentifier::EqualsOID(p, SIG::g_szOID_OIWSEC_sha256));
    char buffer[64];
    ASSERT_TRUE(SIG::CAlgorithmIdentifier::GetOID(p, buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "2.16.840.1.101.3.4.2.1");
    EXPECT_EQ(SIG::GetHashAlgo(buffer), SIG::eHashSHA256);

    // Exactly the room for the text and its terminator, and one octet less.
    ASSERT_TRUE(SIG::CAlgorithmIdentifier::GetOID(p, buffer, 23));
    EXPECT_STREQ(buffer, "2.16.840.1.101.3.4.2.1");
    // With a buffer too small the call fails and leaves an empty string rather than a cut OID. No
    // error is set, so a caller must look at the return value.
    EXPECT_FALSE(SIG::CAlgorithmIdentifier::GetOID(p, buffer, 22));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LastCode(), 0u);

    RUV::CObjectPtr<SIG::CDataValue> pWithNull = Decode("300d06096086480165030402030500");
    ASSERT_TRUE(SIG::CAlgorithmIdentifier::GetParams(pWithNull));
    EXPECT_EQ(SIG::CAlgorithmIdentifier::GetParams(pWithNull)->GetTag(), SIG::eTagNull);
}

TEST(AlgorithmIdentifier, GetOIDErrors)
{
    // A missing first element and a first element of the wrong type are told apart: the empty
    // SEQUENCE gives the second message, an INTEGER or a NULL in front gives the third.
    struct {
        char const* szDer; // null: no node
        char const* szMessage;
    } const cases[] = {
        {nullptr, "The algorithm identifier is missing."},
        {"3000", "The algorithm identifier is missing the algorithm field."},
        {"3003 020105", "The algorithm identifier has an invalid algorithm field."},
        {"3004 0500 0500", "The algorithm identifier has an invalid algorithm field."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szMessage);
        RUV::CObjectPtr<SIG::CDataValue> p;
        if (c.szDer)
            p = Decode(c.szDer);
        char buffer[64] = "untouched";
        // The slot is emptied in each round, so the code and message checked below must come from
        // this very call.
        RUV::IError::s_lastError.Replace(nullptr);
        EXPECT_FALSE(SIG::CAlgorithmIdentifier::GetOID(p, buffer, sizeof(buffer)));
        // The cases share one error code, so the message is what tells them apart.
        EXPECT_EQ(LastCode(), 0x80300110u);
        EXPECT_EQ(LastMessage(), c.szMessage);
        // A following successful call clears the error.
        RUV::CObjectPtr<SIG::CAlgorithmIdentifier> pGood = new SIG::CAlgorithmIdentifier(SIG::g_szOID_OIWSEC_sha1);
        EXPECT_TRUE(pGood->GetOID(buffer, sizeof(buffer)));
        EXPECT_EQ(LastCode(), 0u);
    }
    // An identifier whose text does not fit the working room of 128 units.
    std::string longOID = "1.2";
    for (int i = 0; i < 20; ++i)
        longOID += ".2147483647";
    RUV::CObjectPtr<SIG::CAlgorithmIdentifier> pLong = new SIG::CAlgorithmIdentifier(longOID.c_str());
    char longBuffer[512];
    EXPECT_FALSE(pLong->GetOID(longBuffer, sizeof(longBuffer)));
    EXPECT_EQ(LastMessage(), "The algorithm identifier has an invalid algorithm field.");
    // Comparing is not bound by that limit: the same long OID still matches.
    EXPECT_TRUE(pLong->EqualsOID(longOID.c_str()));

    // A pointer below 4096 counts as no node.
    auto* pBogus = reinterpret_cast<SIG::CDataValue*>(static_cast<uintptr_t>(100));
    char buffer[8];
    EXPECT_FALSE(SIG::CAlgorithmIdentifier::GetOID(pBogus, buffer, sizeof(buffer)));
    EXPECT_EQ(LastMessage(), "The algorithm identifier is missing.");
    EXPECT_FALSE(SIG::CAlgorithmIdentifier::EqualsOID(pBogus, "1.2"));
    EXPECT_FALSE(SIG::CAlgorithmIdentifier::GetParams(pBogus));
    EXPECT_FALSE(SIG::CAlgorithmIdentifier::EqualsOID(nullptr, "1.2"));
    // The other accessors leave the last error alone.
    SetSomeError();
    EXPECT_FALSE(SIG::CAlgorithmIdentifier::EqualsOID(nullptr, "1.2"));
    EXPECT_FALSE(SIG::CAlgorithmIdentifier::GetParams(nullptr));
    EXPECT_EQ(LastCode(), 0x80300105u);
}

TEST(Attribute, BuiltAndDecoded)
{
    // content type id-data, the first signed attribute of every CMS signature
    RUV::CObjectPtr<SIG::CDataValue> pData = new SIG::CObjectIdentifier("1.2.840.113549.1.7.1");
    RUV::CObjectPtr<SIG::CAttribute> p = new SIG::CAttribute("1.2.840.113549.1.9.3", pData);
    // The value is wrapped in a SET: 11 octets of type, 2 of SET header and 11 of value make 24,
    // the 18 in the second octet.
    EXPECT_EQ(Encode(p), "301806092a864886f70d010903310b06092a864886f70d010701");
    RUV::CObjectPtr<SIG::CAttribute> pPlaceholder = new SIG::CAttribute("1.2.840.113583.1.1.8", new SIG::CNullValue());
    EXPECT_EQ(Encode(pPlaceholder), "300f06092a864886f72f01010831020500");
    ASSERT_EQ(p->GetCount(), 2);
    EXPECT_EQ(p->GetAt(1)->GetTag(), SIG::eTagSet);
    EXPECT_EQ(p->GetAt(1)->GetCount(), 1);

    // This error has to last through all the accessor calls up to the check of its code, including
    // the GetOID that fails for lack of room.
    SetSomeError();
    unsigned short text[64];
    // The size counts 16-bit units and not octets: the array has 64 of them, whereas sizeof would
    // give twice that.
    ASSERT_TRUE(p->GetOID(text, 64));
    EXPECT_EQ(vorlex_test::A(text), "1.2.840.113549.1.9.3");
    EXPECT_FALSE(p->GetOID(text, 20)); // the text and its terminator need 21
    // The string overload needs no size from the caller and must give the same text as the fixed
    // buffer.
    RUV::CBasicString<unsigned short> s;
    ASSERT_TRUE(p->GetOID(s));
    EXPECT_EQ(vorlex_test::A(s), "1.2.840.113549.1.9.3");
    EXPECT_TRUE(p->EqualsOID("1.2.840.113549.1.9.3"));
    EXPECT_FALSE(p->EqualsOID("1.2.840.113549.1.9.4"));
    EXPECT_EQ(LastCode(), 0x80300105u) << "attribute accessors set no error";

    // The same bytes decoded, read through the static forms.
    RUV::CObjectPtr<SIG::CDataValue> pDecoded = Decode("301806092a864886f70d010903310b06092a864886f70d010701");
    ASSERT_TRUE(SIG::CAttribute::GetOID(pDecoded, text, 64));
    EXPECT_EQ(vorlex_test::A(text), "1.2.840.113549.1.9.3");
    EXPECT_TRUE(SIG::CAttribute::EqualsOID(pDecoded, "1.2.840.113549.1.9.3"));
    EXPECT_FALSE(SIG::CAttribute::GetOID(nullptr, text, 64));
    EXPECT_FALSE(SIG::CAttribute::GetOID(nullptr, s));
    EXPECT_FALSE(SIG::CAttribute::EqualsOID(nullptr, "1.2"));
    // An INTEGER where the type should be: both forms of GetOID must refuse it instead of reading
    // its content as an OID.
    RUV::CObjectPtr<SIG::CDataValue> pNotOID = Decode("3003020101");
    EXPECT_FALSE(SIG::CAttribute::GetOID(pNotOID, text, 64));
    EXPECT_FALSE(SIG::CAttribute::GetOID(pNotOID, s));
}

TEST(ContentInfo, DetachedAndWithContent)
{
    RUV::CObjectPtr<SIG::CContentInfo> pDetached = new SIG::CContentInfo("1.2.840.113549.1.7.1", nullptr);
    // Null content leaves the second element out altogether; no empty wrapper is written.
    EXPECT_EQ(pDetached->GetCount(), 1);
    EXPECT_EQ(Encode(pDetached), "300b06092a864886f70d010701");
    EXPECT_EQ(pDetached->GetContent(), nullptr);

    RUV::CObjectPtr<SIG::CDataValue> pContent = new SIG::COctetStringValue("abc", 3);
    RUV::CObjectPtr<SIG::CContentInfo> p = new SIG::CContentInfo("1.2.840.113549.1.7.1", pContent);
    std::string const der = Encode(p);
    // The content sits in an explicit [0] wrapper: a0 05 around the five octets of the OCTET
    // STRING. With the 11 octets of the type that makes 18, written as 12 in hex.
    EXPECT_EQ(der, "301206092a864886f70d010701a0050403616263");
    EXPECT_EQ(p->GetContent(), pContent.get());
    ASSERT_EQ(p->GetCount(), 2);
    // The element itself is the wrapper, whereas GetContent steps through it and returns the node
    // inside.
    auto* pExplicit = dynamic_cast<SIG::CStructValue*>(p->GetAt(1));
    ASSERT_NE(pExplicit, nullptr);
    EXPECT_EQ(pExplicit->GetClass(), SIG::eClassContextSpecific | SIG::eConstructed);
    EXPECT_EQ(pExplicit->GetTag(), 0);

    // Held in a variable so that the decoded tree stays alive while pInner, a plain pointer, is in
    // use.
    RUV::CObjectPtr<SIG::CDataValue> pDecoded = Decode(FromHex(der));
    SIG::CDataValue* pInner = SIG::CContentInfo::GetContent(pDecoded);
    ASSERT_NE(pInner, nullptr);
    EXPECT_EQ(pInner->GetTag(), SIG::eTagOctetString);
    EXPECT_EQ(ToHex(pInner->GetData(), pInner->GetSize()), "616263");
    EXPECT_EQ(SIG::CContentInfo::GetContent(Decode("300b06092a864886f70d010701")), nullptr);
    // A wrapper that is present but empty counts as no content, the same as a missing one.
    EXPECT_EQ(SIG::CContentInfo::GetContent(Decode("300d06092a864886f70d010701a000")), nullptr);
    EXPECT_EQ(SIG::CContentInfo::GetContent(nullptr), nullptr);
}

// An RSA and an EC public key made by openssl: the algorithm, the key bits and, for RSA, the
// modulus and exponent that openssl reports.
TEST(PublicKeyInfo, KeysMadeByOpenssl)
{
    if (!vorlex_test::HaveTool("openssl"))
        GTEST_SKIP() << "openssl is missing";
    std::string const folder = vorlex_test::NewScratchFolder("spki");
    std::string const q = vorlex_test::ShellQuote(folder);
    int status = 0;
    vorlex_test::RunCommand("cd " + q +
                                " && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa.pem 2>/dev/null"
                                " && openssl pkey -in rsa.pem -pubout -outform DER -out rsa.der"
                                " && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem 2>/dev/null"
                                " && openssl pkey -in ec.pem -pubout -outform DER -out ec.der",
                            &status);
    ASSERT_EQ(status, 0);
    std::string modulus =
        vorlex_test::RunCommand("openssl rsa -in " + vorlex_test::ShellQuote(folder + "/rsa.pem") + " -modulus -noout");
    // The prefix is checked before its 8 characters are cut off, so an error text from openssl is
    // not taken for a modulus.
    ASSERT_EQ(modulus.rfind("Modulus=", 0), 0u) << modulus;
    modulus = modulus.substr(8);
    while (!modulus.empty() && (modulus.back() == '\n' || modulus.back() == '\r'))
        modulus.pop_back();
    // openssl prints the modulus in upper case, while ToHex writes lower case.
    for (auto& c : modulus)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    std::string const rsaDer = vorlex_test::ReadFile(folder + "/rsa.der");
    RUV::CObjectPtr<SIG::CDataValue> pRsa = Decode(TBytes(rsaDer.begin(), rsaDer.end()));
    ASSERT_TRUE(pRsa);
    RUV::CObjectPtr<SIG::CDataValue> pAlgorithm = SIG::CPublicKeyInfo::GetAlgorithm(pRsa);
    EXPECT_TRUE(SIG::CAlgorithmIdentifier::EqualsOID(pAlgorithm, "1.2.840.113549.1.1.1"));
    ASSERT_TRUE(SIG::CAlgorithmIdentifier::GetParams(pAlgorithm));
    EXPECT_EQ(SIG::CAlgorithmIdentifier::GetParams(pAlgorithm)->GetTag(), SIG::eTagNull);
    RUV::CObjectPtr<SIG::CDataValue> pKey = SIG::CPublicKeyInfo::GetPublicKey(pRsa);
    ASSERT_TRUE(pKey);
    EXPECT_EQ(pKey->GetTag(), SIG::eTagBitString);
    // The RSA key is itself DER inside the BIT STRING; this call parses it into a SEQUENCE of
    // modulus and exponent.
    RUV::CObjectPtr<SIG::CDataValue> pRsaKey = SIG::CPublicKeyInfo::DecodePublicKey(pRsa);
    ASSERT_TRUE(pRsaKey);
    ASSERT_EQ(pRsaKey->GetCount(), 2);
    SIG::CDataValue* pModulus = pRsaKey->GetAt(0);
    SIG::CDataValue* pExponent = pRsaKey->GetAt(1);
    // 129 content octets: the sign octet and 1024 bits.
    ASSERT_EQ(pModulus->GetSize(), 129u);
    // The first octet is skipped: the top bit of a 1024-bit modulus is set, so DER puts a zero in
    // front to keep the INTEGER positive, and openssl does not print that zero.
    EXPECT_EQ(ToHex(pModulus->GetData() + 1, 128), modulus);
    EXPECT_EQ(pExponent->GetIntegerValue(), 65537);
    // 65537 needs no sign octet, since the top bit of its first octet 01 is clear.
    EXPECT_EQ(ToHex(pExponent->GetData(), pExponent->GetSize()), "010001");

    std::string const ecDer = vorlex_test::ReadFile(folder + "/ec.der");
    RUV::CObjectPtr<SIG::CDataValue> pEc = Decode(TBytes(ecDer.begin(), ecDer.end()));
    RUV::CObjectPtr<SIG::CDataValue> pEcAlgorithm = SIG::CPublicKeyInfo::GetAlgorithm(pEc);
    EXPECT_TRUE(SIG::CAlgorithmIdentifier::EqualsOID(pEcAlgorithm, "1.2.840.10045.2.1"));
    // For an EC key the parameters are not NULL but the OID of the curve, here P-256.
    RUV::CObjectPtr<SIG::CDataValue> pCurve = SIG::CAlgorithmIdentifier::GetParams(pEcAlgorithm);
    ASSERT_TRUE(pCurve);
    EXPECT_TRUE(pCurve->EqualsOID("1.2.840.10045.3.1.7"));
    RUV::CObjectPtr<SIG::CDataValue> pPoint = SIG::CPublicKeyInfo::GetPublicKey(pEc);
    ASSERT_TRUE(pPoint);
    // One octet for the form and 32 each for x and y. The count of unused bits at the front of a
    // BIT STRING is not part of the size.
    ASSERT_EQ(pPoint->GetSize(), 65u); // the uncompressed point
    EXPECT_EQ(pPoint->GetData()[0], 0x04);
    // The key bits are the last element of the structure, so the point must equal the last 65
    // octets of the file.
    EXPECT_EQ(ToHex(pPoint->GetData(), 65), ToHex(reinterpret_cast<unsigned char const*>(ecDer.data()) + ecDer.size() - 65, 65));
}

TEST(PublicKeyInfo, MissingElements)
{
    // The outer SEQUENCE ends after the algorithm, so the key accessors must notice the missing
    // second element.
    RUV::CObjectPtr<SIG::CDataValue> pOnlyAlgorithm = Decode("300d 300b 06092a864886f70d010101");
    EXPECT_TRUE(SIG::CPublicKeyInfo::GetAlgorithm(pOnlyAlgorithm));
    EXPECT_FALSE(SIG::CPublicKeyInfo::GetPublicKey(pOnlyAlgorithm));
    EXPECT_FALSE(SIG::CPublicKeyInfo::DecodePublicKey(pOnlyAlgorithm));
    EXPECT_FALSE(SIG::CPublicKeyInfo::GetAlgorithm(nullptr));
    EXPECT_FALSE(SIG::CPublicKeyInfo::GetPublicKey(nullptr));
    EXPECT_FALSE(SIG::CPublicKeyInfo::DecodePublicKey(nullptr));
    // Key bits that are not DER decode to whatever they hold, never past them.
    RUV::CObjectPtr<SIG::CDataValue> pShortKey = Decode("3006 3000 03020030");
    RUV::CObjectPtr<SIG::CDataValue> pKey = SIG::CPublicKeyInfo::DecodePublicKey(pShortKey);
    ASSERT_TRUE(pKey);
    EXPECT_EQ(pKey->GetTag(), SIG::eTagSequence);
    EXPECT_EQ(pKey->GetCount(), 0);
}

// Runs the Python script that reads the same data with another library. Output that starts with
// SKIP sets the flag and is no failure. The caller has to skip by itself, because GTEST_SKIP
// returns without a value and cannot be used in a function that returns a string.
std::string Peer(std::string const& args, bool* pSkip)
{
    int status = 0;
    std::string const out = vorlex_test::RunCommand(
        vorlex_test::Python() + " " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/sigcms_peer.py") + " " + args +
            " 2>&1",
        &status);
    *pSkip = out.rfind("SKIP", 0) == 0;
    // The status counts unless the script asked to skip. The check does not stop the test; the
    // caller's comparison with the returned text still follows.
    EXPECT_TRUE(*pSkip || status == 0) << out;
    return out;
}

// Returns a readable text for each kind of failure instead of stopping, so that the reason shows
// up in the comparison of the two listings.
std::string OIDText(SIG::CDataValue* p)
{
    if (!p)
        return "(missing)";
    auto* pOID = dynamic_cast<SIG::CObjectIdentifier*>(p);
    if (!pOID)
        return "(not an OID)";
    char text[256];
    return pOID->GetText(text, sizeof(text)) ? text : "(too long)";
}

// The static GetOID copes with a null node, so callers may pass an element that is missing and get
// the text for an unreadable one.
std::string AlgorithmText(SIG::CDataValue* p)
{
    char text[128];
    return SIG::CAlgorithmIdentifier::GetOID(p, text, sizeof(text)) ? text : "(unreadable)";
}

// Our encodings of the built views, read by asn1crypto: the identifiers it finds and whether
// its own DER of what it read is our DER.
TEST(CmsViewsPeer, BuiltViewsParseInAsn1crypto)
{
    std::string hex;
    // The order matters: the expected output below lists two lines per view in this sequence.
    // Together they cover default parameters, an attribute value, absent content and content
    // present.
    RUV::CObjectPtr<SIG::CDataValue> views[] = {
        new SIG::CAlgorithmIdentifier(SIG::g_szOID_OIWSEC_sha3_384),
        new SIG::CAttribute("1.2.840.113549.1.9.4", new SIG::COctetStringValue("0123456789abcdef0123456789abcdef", 32)),
        new SIG::CContentInfo("1.2.840.113549.1.7.1", nullptr),
        new SIG::CContentInfo("1.2.840.113549.1.7.1", new SIG::COctetStringValue("content", 7)),
    };
    for (auto const& p : views) {
        std::string const one = Encode(p);
        // Without this check the failure text would be joined into the hex argument and garble the
        // views around it.
        ASSERT_NE(one, "(fails)");
        // The encodings are simply put one after the other, which loses nothing because each DER
        // element carries its own length.
        hex += one;
    }
    bool bSkip = false;
    std::string const out = Peer("views " + hex, &bSkip);
    if (bSkip)
        GTEST_SKIP() << out;
    EXPECT_EQ(out, "algorithm 2.16.840.1.101.3.4.2.9 Null\n"
                   "same True\n"
                   "attribute 1.2.840.113549.1.9.4 1\n"
                   "same True\n"
                   "contentInfo 1.2.840.113549.1.7.1 absent\n"
                   "same True\n"
                   "contentInfo 1.2.840.113549.1.7.1 OctetString\n"
                   "same True\n");
}

// CMS signatures made by `openssl cms -sign` (detached, RSA and EC signers, three digests):
// every identifier read through the views is the one asn1crypto reads.
TEST(CmsViewsPeer, OpensslSignaturesReadAsAsn1cryptoReadsThem)
{
    if (!vorlex_test::HaveTool("openssl"))
        GTEST_SKIP() << "openssl is missing";
    std::string const folder = vorlex_test::NewScratchFolder("cmsviews");
    std::string const q = vorlex_test::ShellQuote(folder);
    // The cases vary both the key type and the hash family, so the views meet RSA and ECDSA
    // signatures as well as SHA-2 and SHA-3 identifiers.
    struct {
        char const* szKey; // openssl genpkey options
        char const* szDigest;
    } const cases[] = {
        {"-algorithm RSA -pkeyopt rsa_keygen_bits:2048", "sha256"},
        {"-algorithm EC -pkeyopt ec_paramgen_curve:P-384", "sha384"},
        {"-algorithm RSA -pkeyopt rsa_keygen_bits:2048", "sha3-512"},
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szDigest);
        // The cases share one folder, so the number keeps their keys, certificates and signatures
        // apart, even where the key options are the same.
        std::string const stem = "s" + std::to_string(n++);
        int status = 0;
        // With -binary openssl signs the data as it is, without converting line ends. Without
        // -nodetach the content is left out of the result, which is why eContent is read as
        // absent.
        std::string const log = vorlex_test::RunCommand(
            "cd " + q + " && printf 'signed bytes' > data.bin && openssl genpkey " + c.szKey + " -out " + stem +
                ".key 2>&1 && openssl req -x509 -new -key " + stem + ".key -subj /CN=signer -days 30 -out " + stem +
                ".pem 2>&1 && openssl cms -sign -binary -in data.bin -signer " + stem + ".pem -inkey " + stem +
                ".key -md " + c.szDigest + " -outform DER -out " + stem + ".der 2>&1",
            &status);
        ASSERT_EQ(status, 0) << log;
        bool bSkip = false;
        std::string const theirs = Peer("cms " + vorlex_test::ShellQuote(folder + "/" + stem + ".der"), &bSkip);
        if (bSkip)
            GTEST_SKIP() << theirs;

        std::string const der = vorlex_test::ReadFile(folder + "/" + stem + ".der");
        RUV::CObjectPtr<SIG::CDataValue> pRoot = Decode(TBytes(der.begin(), der.end()));
        ASSERT_TRUE(pRoot);
        // The lines must be written in the order in which the script prints them, because the two
        // listings are compared as one string at the end.
        std::ostringstream ours;
        ours << "contentType " << OIDText(pRoot->GetAt(0)) << "\n";
        SIG::CDataValue* pSigned = SIG::CContentInfo::GetContent(pRoot);
        ASSERT_NE(pSigned, nullptr);
        // In SignedData the version is element 0, the digest algorithms are 1 and the encapsulated
        // content is 2; these positions are fixed, as nothing optional comes before them.
        SIG::CDataValue* pDigests = pSigned->GetAt(1);
        ASSERT_NE(pDigests, nullptr);
        for (int i = 0; i < pDigests->GetCount(); ++i)
            ours << "digestAlgorithm " << AlgorithmText(pDigests->GetAt(i)) << "\n";
        SIG::CDataValue* pEncap = pSigned->GetAt(2);
        ours << "eContentType " << OIDText(pEncap ? pEncap->GetAt(0) : nullptr) << "\n";
        // The encapsulated content has the same shape as a ContentInfo, a type and an optional
        // [0], so the same view reads it.
        ours << "eContent " << (SIG::CContentInfo::GetContent(pEncap) ? "present" : "absent") << "\n";
        // The signer infos are taken from the end because the optional certificates and revocation
        // lists before them shift their index.
        SIG::CDataValue* pSignerInfos = pSigned->GetAt(pSigned->GetCount() - 1);
        ASSERT_NE(pSignerInfos, nullptr);
        SIG::CDataValue* pSigner = pSignerInfos->GetAt(0);
        ASSERT_NE(pSigner, nullptr);
        ours << "signerDigest " << AlgorithmText(pSigner->GetAt(2)) << "\n";
        // Element 4 is the signature algorithm provided that the optional signed attributes are
        // present as element 3. The tag check below confirms that they are.
        ours << "signerSignature " << AlgorithmText(pSigner->GetAt(4)) << "\n";
        SIG::CDataValue* pSignedAttrs = pSigner->GetAt(3);
        ASSERT_NE(pSignedAttrs, nullptr);
        EXPECT_EQ(pSignedAttrs->GetTag(), 0);
        for (int i = 0; i < pSignedAttrs->GetCount(); ++i) {
            SIG::CDataValue* pAttribute = pSignedAttrs->GetAt(i);
            RUV::CBasicString<unsigned short> type;
            ASSERT_TRUE(SIG::CAttribute::GetOID(pAttribute, type));
            // Feeds the text just read back into the comparison, so the wide and the narrow
            // reading of the type must agree.
            EXPECT_TRUE(SIG::CAttribute::EqualsOID(pAttribute, vorlex_test::A(type).c_str()));
            SIG::CDataValue* pValues = pAttribute->GetAt(1);
            // -1 stands for a missing value set, which no real count can equal.
            ours << "signedAttribute " << vorlex_test::A(type) << " " << (pValues ? pValues->GetCount() : -1) << "\n";
        }
        // The certificates are optional and carry the tag [0], so they are looked up by tag, and
        // the index is checked before it is used.
        int const nCertificates = pSigned->Find(0);
        ASSERT_GE(nCertificates, 0);
        SIG::CDataValue* pCertificate = pSigned->GetAt(nCertificates)->GetAt(0);
        ASSERT_NE(pCertificate, nullptr);
        SIG::CDataValue* pTbs = pCertificate->GetAt(0);
        ASSERT_NE(pTbs, nullptr);
        // Counting the version, the key info is element 6: version, serial, algorithm, issuer,
        // validity, subject, then the key.
        RUV::CObjectPtr<SIG::CDataValue> pKeyAlgorithm = SIG::CPublicKeyInfo::GetAlgorithm(pTbs->GetAt(6));
        ours << "publicKey " << AlgorithmText(pKeyAlgorithm) << "\n";
        EXPECT_EQ(ours.str(), theirs);
        // An ECDSA signature value goes to raw r||s and back to the same DER.
        std::string const signatureOID = AlgorithmText(pSigner->GetAt(4));
        if (SIG::ECDSA::Is_ECDSA(signatureOID.c_str())) {
            // The hash named by the signature algorithm must be the one the signer lists as its
            // digest, as the two are stored separately.
            EXPECT_STREQ(SIG::ECDSA::Get_ECDSA_HashAlgo(signatureOID.c_str()), AlgorithmText(pSigner->GetAt(2)).c_str());
            RUV::CObjectPtr<SIG::CDataValue> pSignature = pSigner->GetAt(5);
            ASSERT_TRUE(pSignature);
            RUV::CBuffer<unsigned char, false, 8ul> raw;
            // 96 is twice 48, the octets of r and s on P-384, the one EC curve among the cases.
            // Another curve there would need another size.
            ASSERT_TRUE(SIG::ECDSA::OctetString_to_P1363(raw, 96, pSignature));
            RUV::CObjectPtr<SIG::CDataValue> pBack = SIG::ECDSA::P1363_to_OctetString(raw.data(), raw.size()).get();
            // DER drops leading zeros and the raw form pads to full width, so the way back must
            // strip the padding and restore a sign octet where needed to give the same octets.
            EXPECT_EQ(ToHex(pBack->GetData(), pBack->GetSize()), ToHex(pSignature->GetData(), pSignature->GetSize()));
        }
        // Goes from OID to algorithm and back. An unknown hash would give a null OID, which
        // matches nothing, so this also shows that the digest is one of the supported ones.
        EXPECT_TRUE(SIG::CAlgorithmIdentifier::EqualsOID(pSigner->GetAt(2), SIG::GetHashOID(SIG::GetHashAlgo(
                                                                                 AlgorithmText(pSigner->GetAt(2)).c_str()))));
    }
}

} // namespace
