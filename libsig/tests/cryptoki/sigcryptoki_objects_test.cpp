// Token object management against the scripted module: the import templates per Cryptoki
// version, private keys and their roll-back, export, deletion by index and by identity, and
// clearing groups of objects (expiry by CKA_END_DATE, batches, a token that keeps objects).
#include "cryptoki/sigcryptoki_token_testutil.h"

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruvstream.h>

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace sigcryptoki_token_test;
using SIG::CrypTokI::CCertificate;

namespace {

// The DER PKCS#8 form of a key file.
TBytes Pkcs8(std::string const& keyPath)
{
    // A new folder for each call keeps the keys of several calls apart, although the file name is
    // the same.
    std::string const out = vorlex_test::NewScratchFolder("pkcs8") + "/key.p8";
    int status = 0;
    vorlex_test::RunCommand("openssl pkcs8 -topk8 -nocrypt -outform DER -in " + vorlex_test::ShellQuote(keyPath) +
                                " -out " + vorlex_test::ShellQuote(out) + " 2>&1",
                            &status);
    // A fatal ASSERT needs a function returning void, so a failed conversion is only recorded here
    // and the caller goes on with whatever was read.
    EXPECT_EQ(status, 0);
    std::string const der = vorlex_test::ReadFile(out);
    return TBytes(der.begin(), der.end());
}

RUV::CBuffer<unsigned char, false, 8> Buffer(TBytes const& bytes)
{
    RUV::CBuffer<unsigned char, false, 8> buffer;
    // Sized first, because std::copy writes through data() and does not make the buffer grow.
    buffer.resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.data());
    return buffer;
}

// A date in local time as the eight CK_DATE digits, days from today: counted on the
// calendar (24 hours back is still today late on a day of 25 hours).
std::string LocalDate(int nDays)
{
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The day may leave its month here: mktime brings it back into range, so day 0 of March
    // becomes the last day of February.
    local.tm_mday += nDays;
    // Noon keeps the result on the wanted day even if the clocks change by an hour, and the -1
    // below lets mktime find out whether summer time applies on that day.
    local.tm_hour = 12;
    local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    std::time_t const day = std::mktime(&local);
    localtime_r(&day, &local);
    char sz[16];
    std::strftime(sz, sizeof sz, "%Y%m%d", &local);
    return sz;
}

// The attribute types of a logged template, in order.
std::vector<unsigned long> LoggedTypes(std::string const& line)
{
    std::vector<unsigned long> types;
    // The leading space is part of the pattern, so only the start of an attribute counts. Values
    // are logged as bare hex digits without 0x and are passed over; strtoul stops at the first
    // character after the type that is no hex digit.
    for (size_t at = line.find(" 0x"); at != std::string::npos; at = line.find(" 0x", at + 1))
        types.push_back(std::strtoul(line.c_str() + at + 1, nullptr, 16));
    return types;
}

// Encodes a name as DER and returns it as hex, the form in which LoggedAttribute gives a
// template's values, so the two can be compared as strings.
std::string DerOf(RUV::CObjectPtr<SIG::CDataValue> const& pValue)
{
    SIG::CMessage message;
    EXPECT_TRUE(message.Encode(pValue));
    return Hex(message.GetData(), message.GetSize());
}

// The tests import and script real keys and certificates. Without those files a skip in SetUp
// keeps the test body from running at all.
class CrypTokIObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Fixtures().skip.empty())
            GTEST_SKIP() << Fixtures().skip;
    }
};

} // namespace

TEST_F(CrypTokIObjects, CertificateTemplatePerCryptokiVersion)
{
    // The pairs sit on both sides of each limit: CKA_TRUSTED appears between 2.9 and 2.11,
    // CKA_CERTIFICATE_CATEGORY between 2.19 and 2.20. The minor version has to be compared as a
    // number, since as text "9" would rank above "11".
    struct {
        char const* szVersion;
        unsigned nAttributes;
    } const cases[] = {{"2 40", 11}, {"2 20", 11}, {"2 19", 10}, {"2 11", 10}, {"2 9", 9}, {"2 1", 9}};
    RUV::CObjectPtr<CCertificate> const pCertificate = Certificate(CertPath("rsa2048"));
    std::string const der = vorlex_test::ReadFile(CertPath("rsa2048"));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szVersion);
        SFakeToken const token(std::string("version ") + c.szVersion + "\n");
        ASSERT_TRUE(token.pSession);
        EXPECT_EQ(token.pSession->ImportCertificate(pCertificate, nullptr, false, nullptr, nullptr), 0);
        std::vector<std::string> const lines = token.Lines("C_CreateObject");
        ASSERT_EQ(lines.size(), 1u);
        // Older versions lose attributes from the end only, so the expected template is a prefix
        // of this list: 10 drops the category, 9 drops CKA_TRUSTED as well.
        std::vector<unsigned long> const all = {CKA_CLASS,   CKA_TOKEN, CKA_PRIVATE, CKA_LABEL,   CKA_CERTIFICATE_TYPE, CKA_SUBJECT,
                                                CKA_ISSUER, CKA_ID,    CKA_VALUE,   CKA_TRUSTED, CKA_CERTIFICATE_CATEGORY};
        EXPECT_EQ(LoggedTypes(lines[0]), std::vector<unsigned long>(all.begin(), all.begin() + c.nAttributes));
        // No label and no identity: the subject name and the SHA-1 fingerprint.
        EXPECT_EQ(LoggedAttribute(lines[0], CKA_LABEL), Hex(std::string("Signer rsa2048")));
        EXPECT_EQ(LoggedAttribute(lines[0], CKA_ID), Hex(DigestOf(EVP_sha1(), der)));
        EXPECT_EQ(LoggedAttribute(lines[0], CKA_VALUE), Hex(der));
        EXPECT_EQ(LoggedAttribute(lines[0], CKA_SUBJECT), DerOf(pCertificate->GetSubject()));
        EXPECT_EQ(LoggedAttribute(lines[0], CKA_ISSUER), DerOf(pCertificate->GetIssuer()));
        EXPECT_EQ(LoggedAttribute(lines[0], CKA_TOKEN), "01");
        EXPECT_EQ(LoggedAttribute(lines[0], CKA_PRIVATE), "00");
        if (c.nAttributes == 11) {
            // The log shows the memory of a CK_ULONG, here eight octets with the lowest first, so
            // this is the value 1. The authority certificate further down gives 2.
            EXPECT_EQ(LoggedAttribute(lines[0], CKA_CERTIFICATE_CATEGORY), "0100000000000000");
        }
        EXPECT_EQ(token.Objects(), 1);
    }

    // A label, an identity and an authority certificate.
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    TBytes const id = {0xAB, 0xCD};
    std::basic_string<unsigned short> const label = sigcryptoki_test::W(u"Grüße");
    EXPECT_EQ(token.pSession->ImportCertificate(pCertificate, label.c_str(), true, Octets(id), nullptr), 0);
    std::vector<std::string> const lines = token.Lines("C_CreateObject");
    ASSERT_EQ(lines.size(), 1u);
    // The label goes in as 16-bit units and reaches the token as UTF-8, 5 characters becoming 7
    // octets. The literal is split before the last letter because "e" is a hex digit and would be
    // read as part of the \x9F escape.
    EXPECT_EQ(LoggedAttribute(lines[0], CKA_LABEL), Hex(std::string("Gr\xC3\xBC\xC3\x9F" "e")));
    EXPECT_EQ(LoggedAttribute(lines[0], CKA_ID), "abcd");
    // The third argument marks an authority certificate and changes two attributes together:
    // CKA_TRUSTED becomes 01 and the category becomes 2.
    EXPECT_EQ(LoggedAttribute(lines[0], CKA_TRUSTED), "01");
    EXPECT_EQ(LoggedAttribute(lines[0], CKA_CERTIFICATE_CATEGORY), "0200000000000000");
}

TEST_F(CrypTokIObjects, NothingToImportAndRefusedCertificates)
{
    // The error is meant for the first C_CreateObject. The two empty imports must not use it up,
    // which the count of 0 confirms before the real certificate is tried.
    SFakeToken const token("rv C_CreateObject 0xd1 1\n");
    ASSERT_TRUE(token.pSession);
    vorlex_test::CLogCapture const capture({"libsig"}, RUV::Logging::info);
    // Result 1 means that there was nothing to import, 3 that the import failed and 0 that it
    // succeeded. Both a null certificate and one made from an empty buffer count as nothing.
    EXPECT_EQ(token.pSession->ImportCertificate(nullptr, nullptr, false, nullptr, nullptr), 1);
    RUV::CObjectPtr<CCertificate> const pEmpty = new CCertificate(RUV::CBuffer<unsigned char, false, 8>(), nullptr, 0);
    EXPECT_EQ(token.pSession->ImportCertificate(pEmpty, nullptr, false, nullptr, nullptr), 1);
    EXPECT_EQ(token.Count("C_CreateObject"), 0u);
    // The token refuses the certificate: nothing to roll back.
    EXPECT_EQ(token.pSession->ImportCertificate(Certificate(CertPath("p256")), nullptr, false, nullptr, nullptr), 3);
    EXPECT_EQ(capture.Count("CrypTokI::C_CreateObject(hCert): rv = TEMPLATE_INCONSISTENT"), 1);
    EXPECT_EQ(token.Count("C_DestroyObject"), 0u);
    EXPECT_EQ(token.Objects(), 0);
}

TEST_F(CrypTokIObjects, PrivateKeyTemplates)
{
    RUV::CObjectPtr<CCertificate> const pRsa = Certificate(CertPath("rsa2048"));
    SFakeToken const token("");
    ASSERT_TRUE(token.pSession);
    RUV::CBuffer<unsigned char, false, 8> rsaKey = Buffer(Pkcs8(KeyPath("rsa2048")));
    EXPECT_EQ(token.pSession->ImportCertificate(pRsa, nullptr, false, nullptr, &rsaKey), 0);
    std::vector<std::string> lines = token.Lines("C_CreateObject");
    // The certificate is created first and the key second, so lines[0] and lines[1] below are the
    // certificate's and the key's templates.
    ASSERT_EQ(lines.size(), 2u);
    // RSA and EC keys share these attributes in this order; those of the key type follow behind.
    std::vector<unsigned long> const common = {CKA_CLASS,      CKA_TOKEN,    CKA_PRIVATE, CKA_MODIFIABLE,
                                               CKA_LABEL,      CKA_KEY_TYPE, CKA_ID,      CKA_START_DATE,
                                               CKA_END_DATE,   CKA_SUBJECT,  CKA_SENSITIVE, CKA_SIGN};
    std::vector<unsigned long> rsaTypes = common;
    for (unsigned long t : {CKA_MODULUS, CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT, CKA_PRIME_1, CKA_PRIME_2,
                            CKA_EXPONENT_1, CKA_EXPONENT_2, CKA_COEFFICIENT})
        rsaTypes.push_back(t);
    EXPECT_EQ(LoggedTypes(lines[1]), rsaTypes);
    EXPECT_EQ(LoggedAttribute(lines[1], CKA_CLASS), "0300000000000000");
    // The shared CKA_ID is what ties a key to its certificate. Deleting by identity and clearing
    // keys with their certificates both work on that pair.
    EXPECT_EQ(LoggedAttribute(lines[1], CKA_ID), LoggedAttribute(lines[0], CKA_ID));
    EXPECT_EQ(LoggedAttribute(lines[1], CKA_LABEL), LoggedAttribute(lines[0], CKA_LABEL));
    // The DER modulus has a leading zero octet; the token gets the 256 octets without it.
    std::string const modulus = LoggedAttribute(lines[1], CKA_MODULUS);
    // 512 hex digits are 256 octets. DER integers are signed, so a modulus with its top bit set
    // carries an extra zero octet there, which would make 514 digits.
    EXPECT_EQ(modulus.size(), 512u);
    EXPECT_NE(modulus.substr(0, 2), "00");
    EXPECT_EQ(LoggedAttribute(lines[1], CKA_PUBLIC_EXPONENT), "010001");
    // The validity dates as CK_DATE digits.
    RUV::CDate end;
    ASSERT_TRUE(pRsa->GetEndDate(end));
    char szEnd[32];
    // Zero padding matters: CK_DATE has a fixed four, two and two digits, so 5 March 2030 has to
    // be 20300305.
    std::snprintf(szEnd, sizeof szEnd, "%04d%02d%02d", end.year, end.month, end.day);
    EXPECT_EQ(LoggedAttribute(lines[1], CKA_END_DATE), Hex(std::string(szEnd)));
    EXPECT_EQ(token.Objects(), 2);

    // This empties the log but not the token. The RSA pair stays, so the EC import ends with 4
    // objects and not 2.
    token.ClearLog();
    RUV::CBuffer<unsigned char, false, 8> ecKey = Buffer(Pkcs8(KeyPath("p256")));
    EXPECT_EQ(token.pSession->ImportCertificate(Certificate(CertPath("p256")), nullptr, false, nullptr, &ecKey), 0);
    lines = token.Lines("C_CreateObject");
    ASSERT_EQ(lines.size(), 2u);
    std::vector<unsigned long> ecTypes = common;
    ecTypes.push_back(CKA_EC_PARAMS);
    ecTypes.push_back(CKA_VALUE);
    EXPECT_EQ(LoggedTypes(lines[1]), ecTypes);
    EXPECT_EQ(LoggedAttribute(lines[1], CKA_KEY_TYPE), "0300000000000000");
    // The parameters are handed over as a whole DER element, with tag 06 and length 08 in front of
    // the eight octets of the curve's identifier.
    EXPECT_EQ(LoggedAttribute(lines[1], CKA_EC_PARAMS), "06082a8648ce3d030107");
    // 64 hex digits are the 32 octets of a P-256 private value, without a DER tag or length.
    EXPECT_EQ(LoggedAttribute(lines[1], CKA_VALUE).size(), 64u);
    EXPECT_EQ(token.Objects(), 4);
}

TEST_F(CrypTokIObjects, RefusedPrivateKeysRollBack)
{
    std::string const folder = vorlex_test::NewScratchFolder("ed25519");
    int status = 0;
    vorlex_test::RunCommand("openssl genpkey -algorithm ed25519 -out " + vorlex_test::ShellQuote(folder + "/k.pem") + " 2>&1",
                            &status);
    ASSERT_EQ(status, 0);
    // ECPrivateKey version 2 instead of 1.
    TBytes version2 = Pkcs8(KeyPath("p256"));
    // The version INTEGER 1 followed by the header of the 32-octet key. Searching for this
    // sequence avoids a fixed offset into the PKCS#8 wrapping, and the third octet is the
    // version's value.
    TBytes const marker = {0x02, 0x01, 0x01, 0x04, 0x20};
    auto const at = std::search(version2.begin(), version2.end(), marker.begin(), marker.end());
    // Must be fatal, as the next line writes through the iterator. Changing one value octet leaves
    // all the DER lengths correct, so only the version check can refuse the key.
    ASSERT_NE(at, version2.end());
    at[2] = 0x02;
    // The PKCS#8 SEQUENCE with an INTEGER where the key's OCTET STRING belongs.
    TBytes const noOctets = {0x30, 0x0b, 0x02, 0x01, 0x00, 0x30, 0x03, 0x06, 0x01, 0x2a, 0x02, 0x01, 0x05};
    // The first four keys are refused while they are being read, the last by the token. Its script
    // lets the first C_CreateObject, for the certificate, pass with 0x0 and fails the second, for
    // the key, with 0x13.
    struct {
        char const* szScript;
        TBytes key;
        char const* szKind;
        char const* szLog;
    } const cases[] = {
        {"", version2, "p256", "Unable to import ECPrivateKey, because the key version 2 is not supported."},
        {"", Pkcs8(folder + "/k.pem"), "p256", "Unable to import private key, because the key algorithm 1.3.101.112 is not supported."},
        {"", TBytes{0x04, 0x01, 0x00}, "rsa2048", "Unable to import private key, because the key version is not supported."},
        {"", noOctets, "rsa2048", "Private key has invalid type."},
        {"rv C_CreateObject 0x0 1\nrv C_CreateObject 0x13 1\n", Pkcs8(KeyPath("rsa2048")), "rsa2048",
         "CrypTokI::C_CreateObject(hPrivateKey): rv = ATTRIBUTE_VALUE_INVALID"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szLog);
        SFakeToken const token(c.szScript);
        ASSERT_TRUE(token.pSession);
        vorlex_test::CLogCapture const capture({"libsig"}, RUV::Logging::info);
        RUV::CBuffer<unsigned char, false, 8> key = Buffer(c.key);
        // Holding the old store through the import keeps its address from being used again, so
        // that the comparison of pointers at the end of the loop means something.
        RUV::CObjectPtr<SIG::CrypTokI::CCertificateStore> const pStore =
            RUV::ObjectCast<SIG::CrypTokI::CCertificateStore*>(token.pSession->GetCertificateStore().get());
        EXPECT_EQ(token.pSession->ImportCertificate(Certificate(CertPath(c.szKind)), nullptr, false, nullptr, &key), 3);
        EXPECT_EQ(capture.Count(c.szLog), 1);
        // The one object destroyed is the certificate, which was already on the token when the key
        // failed. Without that step it would stay behind without its key.
        EXPECT_EQ(token.Count("C_DestroyObject"), 1u);
        EXPECT_EQ(token.Objects(), 0);
        // The store was dropped: the next one is new.
        EXPECT_NE(token.pSession->GetCertificateStore().get(), static_cast<SIG::CCertificateStore*>(pStore.get()));
    }
}

TEST_F(CrypTokIObjects, ExportAndDeleteByIndex)
{
    // Indexes follow the order of the script: 0 is rsa2048, 1 is p256 and 2 is p384, the same as
    // in kinds below.
    std::string const script = "cert a 01 " + CertPath("rsa2048") + "\ncert b 02 " + CertPath("p256") + "\ncert c 03 " +
                                CertPath("p384") + "\n";
    SFakeToken const token(script);
    ASSERT_TRUE(token.pSession);
    char const* const kinds[] = {"rsa2048", "p256", "p384"};
    for (int i = 0; i < 3; ++i) {
        RUV::CObjectPtr<RUV::CMemoryStream> const pStream = new RUV::CMemoryStream();
        EXPECT_EQ(token.pSession->ExportCertificate(pStream.get(), i), 0);
        std::string bytes(static_cast<size_t>(pStream->GetLength()), '\0');
        // Exporting has moved the stream's position, so reading has to go back to the first octet.
        pStream->Seek(0);
        pStream->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
        EXPECT_EQ(bytes, vorlex_test::ReadFile(CertPath(kinds[i])));
    }
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream = new RUV::CMemoryStream();
    // With three certificates, -1 and 3 are the nearest indexes outside the range. These refusals
    // and the one for a null stream write nothing, as the length of 0 shows.
    EXPECT_EQ(token.pSession->ExportCertificate(pStream.get(), -1), 3);
    EXPECT_EQ(token.pSession->ExportCertificate(pStream.get(), 3), 3);
    EXPECT_EQ(token.pSession->ExportCertificate(nullptr, 0), 3);
    EXPECT_EQ(pStream->GetLength(), 0);
    {
        // A certificate length no buffer is made for.
        SFakeToken const liar(script + "attrlen 0x11 1099511627776\n");
        ASSERT_TRUE(liar.pSession);
        // The claimed length is 2 to the power of 40. The export has to fail on the number itself
        // and leave the shared stream as empty as before.
        EXPECT_EQ(liar.pSession->ExportCertificate(pStream.get(), 0), 3);
        EXPECT_EQ(pStream->GetLength(), 0);
    }

    RUV::CObjectArray<SIG::CCertificate*> before;
    // Lists the certificates before anything is deleted, so the checks below also show that a list
    // read earlier does not outlive the deletion.
    EXPECT_EQ(token.pSession->GetCertificates(before), 3);
    EXPECT_EQ(token.pSession->DeleteCertificate(3), 3);
    EXPECT_EQ(token.pSession->DeleteCertificate(-1), 3);
    EXPECT_EQ(token.pSession->DeleteCertificate(1), 0);
    EXPECT_EQ(token.Objects(), 2);
    RUV::CObjectPtr<RUV::CMemoryStream> const pSecond = new RUV::CMemoryStream();
    // With p256 gone, p384 moves from index 2 to 1. A stale list would still point at the deleted
    // certificate here.
    EXPECT_EQ(token.pSession->ExportCertificate(pSecond.get(), 1), 0);
    EXPECT_EQ(pSecond->GetLength(), static_cast<int64_t>(vorlex_test::ReadFile(CertPath("p384")).size()));
}

TEST_F(CrypTokIObjects, DeleteByIdentity)
{
    // Identity 01 has both a certificate and a key, 02 only a certificate and 03 only a key, four
    // objects in all.
    std::string const script = "cert a 01 " + CertPath("rsa2048") + "\nkey a 01 " + KeyPath("rsa2048") + "\ncert b 02 " +
                                CertPath("p256") + "\nkey c 03 " + KeyPath("p384") + "\n";
    SFakeToken const token(script);
    ASSERT_TRUE(token.pSession);
    // In PKCS#11 private objects can be found only by a logged-in session, so the login comes
    // before any search for keys.
    ASSERT_TRUE(token.pSession->Login(nullptr, false));
    unsigned char const ids[][1] = {{1}, {2}, {3}, {4}};
    // One call removes whatever carries the identity and succeeds if it finds either part: the
    // objects go from 4 to 2, then to 1 and to 0. It fails for 04, which nothing carries.
    EXPECT_TRUE(token.pSession->DeleteCertificate(ids[0], 1, 0)); // key and certificate
    EXPECT_EQ(token.Objects(), 2);
    EXPECT_TRUE(token.pSession->DeleteCertificate(ids[1], 1, 0)); // certificate only
    EXPECT_TRUE(token.pSession->DeleteCertificate(ids[2], 1, 0)); // key only
    EXPECT_EQ(token.Objects(), 0);
    EXPECT_FALSE(token.pSession->DeleteCertificate(ids[3], 1, 0)); // neither
    RUV::CObjectPtr<CCertificate> const pNoId = Certificate(CertPath("rsa2048"));
    EXPECT_FALSE(token.pSession->DeleteCertificate(static_cast<CCertificate*>(nullptr)));
    EXPECT_FALSE(token.pSession->DeleteCertificate(pNoId.get()));
}

TEST_F(CrypTokIObjects, DeleteByIdentityWhenTheCertificateSearchFails)
{
    // The first search is let through and the second fails. The key is looked for first and the
    // certificate second, so it is the certificate's search that breaks.
    std::string const script = "cert a 01 " + CertPath("rsa2048") + "\nkey a 01 " + KeyPath("rsa2048") +
                                "\nrv C_FindObjectsInit 0x0 1\nrv C_FindObjectsInit 0x30 1\n";
    SFakeToken const token(script);
    ASSERT_TRUE(token.pSession);
    ASSERT_TRUE(token.pSession->Login(nullptr, false));
    vorlex_test::CLogCapture const capture({"libsig"}, RUV::Logging::info);
    unsigned char const id[] = {1};
    EXPECT_FALSE(token.pSession->DeleteCertificate(id, 1, 0));
    EXPECT_EQ(capture.Count("DeleteCertificate(): Certificate not found."), 1);
    // The key was already deleted and is not put back: the certificate alone remains, and the
    // false result is the caller's only sign of a half-done deletion.
    EXPECT_EQ(token.Objects(), 1);
}

TEST_F(CrypTokIObjects, ClearExpiredKeysByEndDate)
{
    // A run that crosses local midnight between making the token and clearing it is made
    // again for the new day: the key ending "today" would have ended by then.
    for (int nTry = 0; nTry < 2; ++nTry) {
        // Read once and used both in the script and in the check after clearing, so that a change
        // of day in between is noticed.
        std::string const today = LocalDate(0);
        // Objects are numbered in script order: certificates 1 to 3, then the keys old 4, now 5,
        // none 6 and later 7. The last key has no certificate.
        std::string const script = "cert old 01 " + CertPath("rsa2048") + "\ncert now 02 " + CertPath("p256") +
                                    "\ncert none 03 " + CertPath("p384") + "\nkey old 01 " + KeyPath("rsa2048") +
                                    " end=" + LocalDate(-1) + "\nkey now 02 " + KeyPath("p256") + " end=" + today +
                                    "\nkey none 03 " + KeyPath("p384") + "\nkey later 04 " + KeyPath("p384") +
                                    " end=" + LocalDate(400) + "\n";
        SFakeToken const token(script);
        ASSERT_TRUE(token.pSession);
        ASSERT_TRUE(token.pSession->Login(nullptr, false));
        EXPECT_EQ(token.Objects(), 7);
        token.ClearLog();
        EXPECT_TRUE(token.pSession->ClearObjects(1));
        // Only the first round may be given up. The second goes on to the checks whatever the
        // date, so the loop cannot end without having checked anything.
        if (nTry == 0 && LocalDate(0) != today)
            continue;
        // Only the key that ended yesterday goes, with its certificate (objects 1 and 4).
        EXPECT_EQ(token.Lines("C_DestroyObject"),
                  (std::vector<std::string>{"C_DestroyObject object=4", "C_DestroyObject object=1"}));
        // A key lasts through its end date, and one without an end date does not expire, so of the
        // seven objects only the pair 01 is missing.
        EXPECT_EQ(token.Objects(), 5);
        // A pass that deleted something is followed by a new search; the second pass deletes
        // nothing and ends the loop.
        EXPECT_EQ(token.Lines("C_FindObjects max=200").size(), 2u);
        break;
    }
}

TEST_F(CrypTokIObjects, ClearCertificatesStopsAfterTheBatchWithAFailure)
{
    // The 3 at the end of the cert line makes three certificates, and only the first attempt to
    // destroy one is refused.
    std::string const script = "cert c 10 " + CertPath("rsa2048") + " 3\nrv C_DestroyObject 0x82 1\n";
    SFakeToken const token(script);
    ASSERT_TRUE(token.pSession);
    token.ClearLog();
    EXPECT_FALSE(token.pSession->ClearObjects(4));
    EXPECT_EQ(token.Lines("C_FindObjects max=200").size(), 1u);
    // The refusal does not cut the batch short: all three are tried and two go. No further search
    // follows, since it would find the refused certificate again, and the result is false.
    EXPECT_EQ(token.Count("C_DestroyObject"), 3u);
    EXPECT_EQ(token.Objects(), 1);
}

TEST_F(CrypTokIObjects, ClearEveryTokenObjectInBatches)
{
    // 250 certificates and a key are 251 objects, more than the 200 that one search returns.
    std::string const script = "cert c 0100 " + CertPath("rsa2048") + " 250\nkey k 01 " + KeyPath("rsa2048") + "\n";
    SFakeToken const token(script);
    ASSERT_TRUE(token.pSession);
    ASSERT_TRUE(token.pSession->Login(nullptr, false));
    token.ClearLog();
    EXPECT_TRUE(token.pSession->ClearObjects(8));
    // Each search starts afresh after the previous batch was deleted: 200, then the remaining 51,
    // then none, which ends the loop.
    EXPECT_EQ(token.Lines("C_FindObjects max=200"),
              (std::vector<std::string>{"C_FindObjects max=200 found=200", "C_FindObjects max=200 found=51",
                                        "C_FindObjects max=200 found=0"}));
    EXPECT_EQ(token.Count("C_DestroyObject"), 251u);
    EXPECT_EQ(token.Objects(), 0);
}

TEST_F(CrypTokIObjects, ClearPrivateKeysWithTheirCertificates)
{
    std::string const script = "cert a 01 " + CertPath("rsa2048") + "\nkey a 01 " + KeyPath("rsa2048") + "\ncert b 02 " +
                                CertPath("p256") + "\nkey c 03 " + KeyPath("p384") + "\n";
    SFakeToken const token(script);
    ASSERT_TRUE(token.pSession);
    ASSERT_TRUE(token.pSession->Login(nullptr, false));
    // Group 2 takes keys a and c and the certificate that shares identity 01, three of the four
    // objects.
    EXPECT_TRUE(token.pSession->ClearObjects(2));
    EXPECT_EQ(token.Objects(), 1); // certificate b has no key
    // The groups are bits and can be combined. Adding 4 takes certificates without a key too, and
    // having no keys left to clear is not a failure.
    EXPECT_TRUE(token.pSession->ClearObjects(4 | 2));
    EXPECT_EQ(token.Objects(), 0);
}

TEST_F(CrypTokIObjects, ClearingEndsWhenTheTokenKeepsWhatItCannotName)
{
    // Every CKA_ID read fails (a length beyond any buffer): nothing is deleted, so the
    // certificates found again are not searched for ever.
    std::string const script = "cert c 10 " + CertPath("rsa2048") + " 3\nattrlen 0x102 4294967295\n";
    SFakeToken const token(script);
    ASSERT_TRUE(token.pSession);
    token.ClearLog();
    // Unlike a refused C_DestroyObject, an identity that cannot be read does not count as a
    // failure: the result is true although all three certificates remain. Callers cannot take true
    // to mean that the token is empty.
    EXPECT_TRUE(token.pSession->ClearObjects(4));
    EXPECT_EQ(token.Lines("C_FindObjects max=200").size(), 1u);
    EXPECT_EQ(token.Objects(), 3);
}

TEST_F(CrypTokIObjects, ClosedSessionsDoNothing)
{
    SFakeToken const token("rv C_OpenSession 0xb1 *\n");
    ASSERT_TRUE(token.pModule);
    RUV::CObjectPtr<SIG::CrypTokI::CSession> const pSession = new SIG::CrypTokI::CSession(token.pModule, 1, false);
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream = new RUV::CMemoryStream();
    // A closed session gives 1 even for a good certificate, the same result as for nothing to
    // import, while export and deletion by index give 3.
    EXPECT_EQ(pSession->ImportCertificate(Certificate(CertPath("p256")), nullptr, false, nullptr, nullptr), 1);
    EXPECT_EQ(pSession->ExportCertificate(pStream.get(), 0), 3);
    EXPECT_EQ(pSession->DeleteCertificate(0), 3);
    unsigned char const id[] = {1};
    EXPECT_FALSE(pSession->DeleteCertificate(id, 1, 0));
    // 15 is 1, 2, 4 and 8 together, so every group used in these tests is asked for at once.
    EXPECT_FALSE(pSession->ClearObjects(15));
}
