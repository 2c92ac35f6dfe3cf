// CMS SignedData: the tree of a new signature in both formats, completed here the way the
// signing session completes it and checked by openssl cms -verify; time-stamp tokens; CMS
// made by openssl cms -sign read back field by field against asn1crypto; the layout rules
// on hand-made trees; and the scanners against asn1crypto's positions.
#include "signed/signed_testutil.h"

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cms/sigcms.h>
#include <libsig/signed/sigsigneddata.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvdate.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace sigtest;
using RUV::CObjectPtr;
using SIG::CDataValue;

namespace {

// Builds CMS trees, completes and encodes them, reads them back, and compares the results with
// openssl, with the asn1crypto peer or with DER worked out by hand. CompleteAndWrite links the two
// halves: it turns a fresh tree with empty slots into a file that Verify can judge. The
// CSignedData readers walk decoded trees and return nodes of the tree itself, while the scanners
// walk raw octets and return pointers into the caller's buffer, which must therefore outlive them.
// Tests that use files share one fixture folder and write fixed names into it, so a later step
// overwrites the file of an earlier one.
#define NEED_FIXTURES()                                                                                                \
    do {                                                                                                               \
        std::string why;                                                                                               \
        if (FixtureFolder(&why).empty())                                                                               \
            GTEST_SKIP() << why;                                                                                       \
    } while (0)

// SHA-256. CompleteAndWrite uses it for both digestAlgorithms and the SignerInfo, which have to
// name the same digest.
char const kSha256[] = "2.16.840.1.101.3.4.2.1";

// The two bracketed answers can't equal a dotted OID, so a node of another type, or an OID too
// long for the buffer, fails the comparison with readable text.
std::string OidText(CDataValue* p)
{
    auto* pOid = RUV::ObjectCast<SIG::CObjectIdentifier*>(p);
    if (!pOid)
        return "(none)";
    char text[512];
    return pOid->GetText(text, sizeof text) ? text : "(long)";
}

// The type OIDs of a SET of attributes in tree order.
std::vector<std::string> AttributeTypes(CDataValue* pAttributes)
{
    std::vector<std::string> types;
    // A null set gives an empty list, so a missing field shows as a mismatch and not as a crash.
    // Element 0 of an attribute is its type and element 1 the SET of its values.
    for (int i = 0; pAttributes && i < pAttributes->GetCount(); ++i)
        types.push_back(OidText(pAttributes->GetAt(i)->GetAt(0)));
    return types;
}

// Certificates enter the CMS in the order of the names, and the first one is the signer. The CRL
// and OCSP values become a signed attribute in the adbe.pkcs7.detached format and are ignored in
// the CAdES one.
CObjectPtr<SIG::CCMS> MakeCMS(std::vector<std::string> const& names, SIG::TSignatureFormat format,
                              CDataValue* pCRL = nullptr, CDataValue* pOCSP = nullptr)
{
    RUV::CObjectArray<SIG::CCertificate*> certificates;
    for (auto const& name : names)
        certificates.Add(LoadCertificate(name).get());
    return new SIG::CCMS(certificates, format, pCRL, pOCSP);
}

// Splits each line at its first blank and collects the rest under the key, because keys such as
// "certificate" repeat. A line "at 120 900" adds "120 900" under "at", keeping the pair together.
// Lines without a blank are dropped.
std::map<std::string, std::vector<std::string>> ParseLines(std::string const& out)
{
    std::map<std::string, std::vector<std::string>> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        auto const blank = line.find(' ');
        if (blank != std::string::npos)
            lines[line.substr(0, blank)].push_back(line.substr(blank + 1));
    }
    return lines;
}

// Fills the placeholders as the signing session does (digest algorithms, message digest
// from openssl dgst, signature by openssl pkeyutl over the DER of the signed attributes)
// and writes the CMS to the file.
void CompleteAndWrite(SIG::CCMS* pCMS, std::string const& key, std::string const& file)
{
    // This node belongs to the tree of pCMS, as do the signer info and the attributes taken from
    // it below. Changing them changes the CMS that is encoded at the end. The ASSERTs return from
    // this helper alone, and the calling test goes on.
    CObjectPtr<CDataValue> const pSignedData = pCMS->GetSignedData();
    ASSERT_TRUE(pSignedData);
    // In a new tree digestAlgorithms is an empty SET, so the algorithm is added. Element 2 of the
    // SignerInfo already exists as a NULL, so there it is replaced.
    pSignedData->GetAt(1)->Add(CObjectPtr<CDataValue>(new SIG::CAlgorithmIdentifier(kSha256)));
    CObjectPtr<CDataValue> const pSignerInfo = SIG::CSignedData::GetSignerInfo(pSignedData);
    pSignerInfo->SetAt(2, CObjectPtr<CDataValue>(new SIG::CAlgorithmIdentifier(kSha256)));

    int status = 0;
    // This digest covers the content file, not the attributes. A shell pipeline reports the status
    // of its last command, here od, so a failing openssl is caught by the length check of 32
    // octets below.
    std::string const digestHex = InFixtures("openssl dgst -sha256 -binary data | od -An -tx1 -v", &status);
    ASSERT_EQ(status, 0) << digestHex;
    Bytes const digest = Hex(digestHex);
    ASSERT_EQ(digest.size(), 32u);
    CObjectPtr<CDataValue> const pDigest = new SIG::COctetStringValue(digest.data(), digest.size());
    CObjectPtr<CDataValue> const pSigned = SIG::CSignedData::GetSignedAttributes(pSignedData);
    // Element 1 is the message digest attribute in both formats. It has to be in place before the
    // attributes are encoded, since the signature covers their encoding and with it the content's
    // digest.
    pSigned->SetAt(1, CObjectPtr<CDataValue>(new SIG::CAttribute("1.2.840.113549.1.9.4", pDigest)));

    // The signature covers the attributes as a universal SET.
    Bytes attributes = Encode(pSigned);
    ASSERT_FALSE(attributes.empty());
    // Inside the SignerInfo the set carries the implicit tag [0], octet A0, but CMS signs it under
    // the tag of a SET, 31. Length and contents are the same in both forms, so replacing the first
    // octet is enough.
    attributes[0] = 0x31;
    WriteBytes(Fixture("attrs.der"), attributes);
    // The hash is made first and then signed as a finished digest. With digest:sha256, pkeyutl
    // wraps the 32 octets in a DigestInfo and uses RSA's default PKCS#1 v1.5 padding, which is
    // what the algorithm set next announces.
    std::string const out = InFixtures("openssl dgst -sha256 -binary attrs.der > attrs.hash && openssl pkeyutl -sign "
                                       "-inkey " + key + " -pkeyopt digest:sha256 -in attrs.hash -out attrs.sig",
                                       &status);
    ASSERT_EQ(status, 0) << out;
    Bytes const signature = ReadBytes(Fixture("attrs.sig"));
    // The signed attributes occupy element 3, so the algorithm is element 4 and the signature
    // element 5. sha256WithRSAEncryption replaces the plain rsaEncryption of a new tree.
    pSignerInfo->SetAt(4, CObjectPtr<CDataValue>(new SIG::CAlgorithmIdentifier("1.2.840.113549.1.1.11")));
    pSignerInfo->SetAt(5, CObjectPtr<CDataValue>(new SIG::COctetStringValue(signature.data(), signature.size())));
    Bytes const der = Encode(pCMS);
    ASSERT_FALSE(der.empty());
    WriteBytes(Fixture(file), der);
}

// The signature is detached, so -content supplies the data, and -binary keeps openssl from
// translating its line ends. -purpose any lifts the check of what the signer's certificate may be
// used for. The printed text is returned for the failure messages.
std::string Verify(std::string const& file, int* pStatus)
{
    return InFixtures("openssl cms -verify -binary -inform DER -in " + file +
                          " -content data -CAfile root.pem -purpose any -out /dev/null",
                      pStatus);
}

// The OIDs of the "object:" lines of openssl cms -cmsout -print inside signedAttrs.
std::vector<std::string> PrintedSignedAttributes(std::string const& file)
{
    int status = 0;
    // The status goes unchecked: a failed command prints no "object:" lines, and the caller then
    // compares an empty list with a filled one.
    std::string const out = InFixtures("openssl cms -cmsout -print -inform DER -in " + file, &status);
    std::vector<std::string> oids;
    std::istringstream in(out);
    bool bInside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("signedAttrs:") != std::string::npos) {
            bInside = true;
            continue;
        }
        // The signature algorithm follows the signed attributes in a SignerInfo, so it closes the
        // section. Without this, types listed among the unsigned attributes would be counted too.
        if (line.find("signatureAlgorithm:") != std::string::npos)
            bInside = false;
        auto const pos = line.find("object: ");
        if (bInside && pos != std::string::npos) {
            // A line such as "object: undefined (1.2.840.113583.1.1.8)" yields the OID between the
            // last brackets. Without brackets, all the text behind "object: ", eight characters,
            // is taken.
            auto const open = line.rfind('(');
            auto const close = line.rfind(')');
            oids.push_back(open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1)
                                                                     : line.substr(pos + 8));
        }
    }
    return oids;
}

} // namespace

TEST(SignedDataBuild, TreeOfBothFormats)
{
    NEED_FIXTURES();
    for (auto format : {SIG::eEtsiCadesDetached, SIG::eAdbePkcs7Detached}) {
        SCOPED_TRACE(format);
        CObjectPtr<SIG::CCMS> const pCMS = MakeCMS({"leaf.der", "int.der", "root.der"}, format);
        EXPECT_TRUE(pCMS->GetAt(0)->EqualsOID("1.2.840.113549.1.7.2"));
        CObjectPtr<CDataValue> const pSignedData = pCMS->GetSignedData();
        ASSERT_TRUE(pSignedData);
        // Version, digestAlgorithms, encapContentInfo, certificates and signerInfos; a CRLs field
        // would make six.
        EXPECT_EQ(pSignedData->GetCount(), 5);
        EXPECT_EQ(SIG::CSignedData::GetVersion(pSignedData), 1);
        EXPECT_EQ(pSignedData->GetAt(1)->GetTag(), SIG::eTagSet);
        // The set stays empty until signing, when the hash algorithm is known.
        EXPECT_EQ(pSignedData->GetAt(1)->GetCount(), 0);
        CObjectPtr<CDataValue> const pContentInfo = SIG::CSignedData::GetContentInfo(pSignedData);
        // The OID for plain data with no content element after it, which makes the signature
        // detached: 2 octets of header and 9 of OID give the length 0B.
        EXPECT_EQ(ToHex(Encode(pContentInfo)), "30 0B 06 09 2A 86 48 86 F7 0D 01 07 01");
        // Every certificate, in the order given, and no CRLs.
        CObjectPtr<CDataValue> const pCertificates = SIG::CSignedData::GetCertificates(pSignedData);
        ASSERT_TRUE(pCertificates);
        ASSERT_EQ(pCertificates->GetCount(), 3);
        EXPECT_EQ(ToHex(Encode(pCertificates->GetAt(0))), ToHex(ReadBytes(Fixture("leaf.der"))));
        EXPECT_EQ(ToHex(Encode(pCertificates->GetAt(2))), ToHex(ReadBytes(Fixture("root.der"))));
        EXPECT_FALSE(SIG::CSignedData::GetCRLs(pSignedData));

        CObjectPtr<CDataValue> const pSignerInfo = SIG::CSignedData::GetSignerInfo(pSignedData);
        ASSERT_TRUE(pSignerInfo);
        // Version, signer identifier, digest algorithm, signed attributes, signature algorithm and
        // signature. Unsigned attributes would be a seventh element.
        EXPECT_EQ(pSignerInfo->GetCount(), 6);
        EXPECT_EQ(pSignerInfo->GetAt(0)->GetIntegerValue(), 1);
        CObjectPtr<SIG::CEmbeddedCertificate> const pLeaf = LoadCertificate("leaf.der");
        CObjectPtr<CDataValue> const pSid = SIG::CSignedData::GetSignerIdentifier(pSignedData);
        EXPECT_EQ(ToHex(Encode(pSid->GetAt(0))), ToHex(Encode(pLeaf->GetIssuer())));
        EXPECT_EQ(ToHex(Encode(pSid->GetAt(1))), ToHex(Encode(pLeaf->GetSerialNumber())));
        // A NULL keeps the place of the digest algorithm, so that the later fields already have
        // their final positions. The signature and the message digest value are held open in the
        // same way.
        EXPECT_EQ(SIG::CSignedData::GetDigestAlgorithm(pSignedData)->GetTag(), SIG::eTagNull);
        EXPECT_TRUE(SIG::CAlgorithmIdentifier::EqualsOID(SIG::CSignedData::GetSignatureAlgorithm(pSignedData),
                                                         "1.2.840.113549.1.1.1"));
        // The exact octets also show the parameters written out as NULL, the 05 00 at the end,
        // which a comparison of OIDs would miss.
        EXPECT_EQ(ToHex(Encode(SIG::CSignedData::GetSignatureAlgorithm(pSignedData))),
                  "30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00");
        EXPECT_EQ(SIG::CSignedData::GetSignature(pSignedData)->GetTag(), SIG::eTagNull);
        EXPECT_FALSE(SIG::CSignedData::GetUnsignedAttributes(pSignedData));

        CObjectPtr<CDataValue> const pSigned = SIG::CSignedData::GetSignedAttributes(pSignedData);
        ASSERT_TRUE(pSigned);
        std::vector<std::string> expected = {"1.2.840.113549.1.9.3", "1.2.840.113549.1.9.4",
                                             "1.2.840.113549.1.9.16.2.47"};
        // Only this format carries the signing time, and it stands third, behind the message
        // digest.
        if (format == SIG::eAdbePkcs7Detached)
            expected.insert(expected.begin() + 2, "1.2.840.113549.1.9.5");
        EXPECT_EQ(AttributeTypes(pSigned), expected);
        EXPECT_EQ(OidText(SIG::CSignedData::GetSignedAttribute(pSignedData, "1.2.840.113549.1.9.3")),
                  "1.2.840.113549.1.7.1");
        EXPECT_EQ(SIG::CSignedData::GetSignedAttribute(pSignedData, "1.2.840.113549.1.9.4")->GetTag(), SIG::eTagNull);

        // ESSCertIDv2: the SHA-256 of the signer's DER, default hash, no issuerSerial.
        CObjectPtr<CDataValue> const pSigningCertificate =
            SIG::CSignedData::GetSignedAttribute(pSignedData, "1.2.840.113549.1.9.16.2.47");
        ASSERT_TRUE(pSigningCertificate);
        // The value holds a sequence of certificate identifiers; this is the first of them. Its
        // single element is the hash: SHA-256 is the default algorithm of this structure and is
        // left out.
        CDataValue* pCertId = pSigningCertificate->GetAt(0)->GetAt(0);
        ASSERT_EQ(pCertId->GetCount(), 1);
        int status = 0;
        std::string const sha256 = InFixtures("openssl dgst -sha256 -binary leaf.der | od -An -tx1 -v", &status);
        // Each call of Hex makes its own temporary, and both live until the end of the full
        // expression, so the pointer stays valid while LowerHex runs.
        EXPECT_EQ(LowerHex(pCertId->GetAt(0)), LowerHex(Hex(sha256).data(), Hex(sha256).size()));

        if (format == SIG::eAdbePkcs7Detached) {
            // The current UTC time, as UTCTime.
            CObjectPtr<CDataValue> const pTime =
                SIG::CSignedData::GetSignedAttribute(pSignedData, "1.2.840.113549.1.9.5");
            ASSERT_TRUE(pTime);
            EXPECT_EQ(pTime->GetTag(), SIG::eTagUTCTime);
            RUV::CDate date;
            ASSERT_TRUE(pTime->GetDate(date));
            // The attribute was made before the clock is read here, so the difference should not
            // be negative. Ten minutes leave room for a slow run, yet a time written in a local
            // zone an hour or more off would fail.
            int64_t const nDiff = RUV::CTime::Now().GetSeconds() - date.GetTime().GetSeconds();
            EXPECT_GE(nDiff, 0);
            EXPECT_LT(nDiff, 600);
        } else {
            EXPECT_FALSE(SIG::CSignedData::GetSignedAttribute(pSignedData, "1.2.840.113549.1.9.5"));
        }
        // MakeCMS was given neither CRL nor OCSP data here, so the revocation attribute is missing
        // in both formats.
        EXPECT_FALSE(SIG::CSignedData::GetSignedAttribute(pSignedData, "1.2.840.113583.1.1.8"));
        // The built CMS names its own signer.
        EXPECT_EQ(Fingerprint(SIG::CSignedData::GetSignerCertificate(pSignedData)), Fingerprint(pLeaf));
    }
}

TEST(SignedDataBuild, RevocationInformation)
{
    NEED_FIXTURES();
    // Small sequences with different integers, 7 for the CRL and 9 for the OCSP value, so that the
    // expected octets show which one landed where.
    CObjectPtr<CDataValue> const pCRL = new SIG::CSequence();
    pCRL->Add(CObjectPtr<CDataValue>(new SIG::CIntegerValue(7)));
    CObjectPtr<CDataValue> const pOCSP = new SIG::CSequence();
    pOCSP->Add(CObjectPtr<CDataValue>(new SIG::CIntegerValue(9)));
    // The CRL goes under [0] and the OCSP value under [1]. Each encodes to 5 octets and to 7 with
    // its tag, so both together give 14, the 0E of the third row, and one alone gives 07. The last
    // row passes both in the CAdES format and still expects no attribute.
    struct {
        SIG::TSignatureFormat format;
        CDataValue* pCRL;
        CDataValue* pOCSP;
        char const* szExpected; // the attribute's value, or null for no attribute
    } const cases[] = {
        {SIG::eAdbePkcs7Detached, nullptr, pOCSP, "30 07 A1 05 30 03 02 01 09"},
        {SIG::eAdbePkcs7Detached, pCRL, nullptr, "30 07 A0 05 30 03 02 01 07"},
        {SIG::eAdbePkcs7Detached, pCRL, pOCSP, "30 0E A0 05 30 03 02 01 07 A1 05 30 03 02 01 09"},
        {SIG::eAdbePkcs7Detached, nullptr, nullptr, nullptr},
        {SIG::eEtsiCadesDetached, pCRL, pOCSP, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szExpected ? c.szExpected : "none");
        CObjectPtr<SIG::CCMS> const pCMS = MakeCMS({"leaf.der"}, c.format, c.pCRL, c.pOCSP);
        CObjectPtr<CDataValue> const pSignedData = pCMS->GetSignedData();
        // GetSignedAttribute returns the value inside the attribute's SET, not the SET, so the
        // expected octets begin with the 30 of a sequence.
        CObjectPtr<CDataValue> const pValue =
            SIG::CSignedData::GetSignedAttribute(pSignedData, "1.2.840.113583.1.1.8");
        if (!c.szExpected) {
            EXPECT_FALSE(pValue);
            continue;
        }
        ASSERT_TRUE(pValue);
        EXPECT_EQ(ToHex(Encode(pValue)), c.szExpected);
        // Fourth, between the signing time and the signing certificate.
        EXPECT_EQ(AttributeTypes(SIG::CSignedData::GetSignedAttributes(pSignedData)),
                  (std::vector<std::string>{"1.2.840.113549.1.9.3", "1.2.840.113549.1.9.4", "1.2.840.113549.1.9.5",
                                            "1.2.840.113583.1.1.8", "1.2.840.113549.1.9.16.2.47"}));
    }
}

TEST(SignedDataBuild, CompletedSignaturesVerifyWithOpenSSL)
{
    NEED_FIXTURES();
    // An empty sequence is enough to make the revocation attribute appear in the PKCS#7 row; the
    // CAdES row ignores it.
    CObjectPtr<CDataValue> const pOCSP = new SIG::CSequence();
    // DER sorts a SET by the encodings of its members, so here the shorter attributes come first.
    // In the PKCS#7 row the contents are 19, 24, 28, 47 and 55 octets long, which moves the
    // revocation attribute from fourth place in the tree to first and puts the signing time ahead
    // of the message digest.
    struct {
        SIG::TSignatureFormat format;
        char const* szFile;
        std::vector<std::string> printed; // openssl's listing: the DER order of the SET
    } const cases[] = {
        {SIG::eEtsiCadesDetached, "cades.der",
         {"1.2.840.113549.1.9.3", "1.2.840.113549.1.9.4", "1.2.840.113549.1.9.16.2.47"}},
        {SIG::eAdbePkcs7Detached, "pkcs7.der",
         {"1.2.840.113583.1.1.8", "1.2.840.113549.1.9.3", "1.2.840.113549.1.9.5", "1.2.840.113549.1.9.4",
          "1.2.840.113549.1.9.16.2.47"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szFile);
        CObjectPtr<SIG::CCMS> const pCMS = MakeCMS({"leaf.der", "int.der"}, c.format, nullptr, pOCSP);
        CompleteAndWrite(pCMS, "leaf.key", c.szFile);
        int status = 0;
        std::string out = Verify(c.szFile, &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("Verification successful"), std::string::npos) << out;
        std::vector<std::string> printed = PrintedSignedAttributes(c.szFile);
        // openssl names some types instead of giving the OID.
        for (auto& oid : printed) {
            // The expected lists hold OIDs, so names are mapped back to them. An entry that is
            // already an OID, such as the revocation attribute's, passes through unchanged.
            if (oid == "contentType")
                oid = "1.2.840.113549.1.9.3";
            else if (oid == "messageDigest")
                oid = "1.2.840.113549.1.9.4";
            else if (oid == "signingTime")
                oid = "1.2.840.113549.1.9.5";
            else if (oid == "id-smime-aa-signingCertificateV2")
                oid = "1.2.840.113549.1.9.16.2.47";
        }
        EXPECT_EQ(printed, c.printed);

        // A time-stamp token joins as the one unsigned attribute; the signature still holds.
        Bytes const tokenDer = [&] {
            // An ordinary CMS signature by another signer serves as the token. SetTimeStamp
            // accepts it, since nothing here depends on the token's content being a real time
            // stamp.
            InFixtures("openssl cms -sign -binary -in data -outform DER -out token.der -signer leaf2.pem "
                       "-inkey leaf2.key -nocerts",
                       &status);
            return ReadBytes(Fixture("token.der"));
        }();
        ASSERT_FALSE(tokenDer.empty());
        // The signature covers the signed attributes, and the token goes into the unsigned ones,
        // so the file written next has to verify with the signature value unchanged.
        EXPECT_TRUE(pCMS->SetTimeStamp(Decode(tokenDer)));
        Bytes const der = Encode(pCMS.get());
        WriteBytes(Fixture(std::string("ts-") + c.szFile), der);
        out = Verify(std::string("ts-") + c.szFile, &status);
        EXPECT_EQ(status, 0) << out;
        // The tree is also read by the peer, so that an attribute misplaced by both the writer and
        // the readers of this library would still be noticed.
        out = SignedPeer("attrs " + vorlex_test::ShellQuote(Fixture(std::string("ts-") + c.szFile)), &status);
        EXPECT_NE(out.find("unsigned 1.2.840.113549.1.9.16.2.14 1 1.2.840.113549.1.7.2"), std::string::npos) << out;
        CObjectPtr<SIG::CCMS> const pToken = pCMS->GetSignedData() ? SIG::CSignedData::GetTimeStamp(pCMS->GetSignedData())
                                                                   : nullptr;
        ASSERT_TRUE(pToken);
        // The token comes back octet for octet. Any change in re-encoding would break the
        // signature inside a real token.
        EXPECT_EQ(ToHex(Encode(pToken.get())), ToHex(tokenDer));
    }
}

TEST(SignedDataRead, MessagesOfOpenSSL)
{
    NEED_FIXTURES();
    // The rows vary what the readers must cope with: one signer or two, signers named by issuer
    // and serial or by key identifier, another digest, and a SignerInfo without signed attributes,
    // in which the later fields move up by one.
    struct {
        char const* szName;
        char const* szArgs;
    } const cases[] = {
        {"one", "-signer leaf.pem -inkey leaf.key -certfile chain.pem"},
        {"two", "-signer leaf.pem -inkey leaf.key -signer leaf2.pem -inkey leaf2.key"},
        {"cades", "-signer leaf2.pem -inkey leaf2.key -cades -md sha384"},
        {"keyid", "-signer leaf.pem -inkey leaf.key -keyid -certfile chain.pem"},
        {"twokeyid", "-signer ec.pem -inkey ec.key -signer leaf2.pem -inkey leaf2.key -keyid"},
        {"noattr", "-signer leaf.pem -inkey leaf.key -noattr"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        int status = 0;
        std::string out = SignedPeer(std::string("sign ") + vorlex_test::ShellQuote(FixtureFolder()) + " " +
                                         c.szName + " " + c.szArgs,
                                     &status);
        ASSERT_EQ(status, 0) << out;
        std::string const file = Fixture(std::string(c.szName) + ".der");
        out = SignedPeer("read " + vorlex_test::ShellQuote(file), &status);
        ASSERT_EQ(status, 0) << out;
        // Not const, because operator[] inserts a missing key. For "certificate" and "at" a
        // missing key reads as an empty list, which compares like any other.
        auto peer = ParseLines(out);

        Bytes const der = ReadBytes(file);
        CObjectPtr<CDataValue> const pRoot = Decode(der);
        ASSERT_TRUE(pRoot);
        CObjectPtr<CDataValue> const pSignedData = SIG::CCMS::GetSignedData(pRoot);
        ASSERT_TRUE(pSignedData);
        // CMS gives a SignedData version 3 when a signer is named by subject key identifier, and
        // version 1 for these plain messages otherwise.
        EXPECT_EQ(SIG::CSignedData::GetVersion(pSignedData), peer["sid"][0] == "subject_key_identifier" ? 3 : 1);
        EXPECT_EQ(Fingerprint(SIG::CSignedData::GetSignerCertificate(pSignedData)), peer["signer"][0]);
        CObjectPtr<CDataValue> const pInfos = SIG::CSignedData::GetSignerInfos(pSignedData);
        EXPECT_EQ(std::to_string(pInfos->GetCount()), peer["signerInfos"][0]);
        char oid[128];
        // ASSERT, because oid is filled by this call and the comparison below would otherwise read
        // an unset buffer.
        ASSERT_TRUE(SIG::CAlgorithmIdentifier::GetOID(SIG::CSignedData::GetDigestAlgorithm(pSignedData), oid, 128));
        EXPECT_EQ(oid, peer["digestAlgorithm"][0]);
        ASSERT_TRUE(SIG::CAlgorithmIdentifier::GetOID(SIG::CSignedData::GetSignatureAlgorithm(pSignedData), oid, 128));
        EXPECT_EQ(oid, peer["signatureAlgorithm"][0]);
        CObjectPtr<CDataValue> const pDigest =
            SIG::CSignedData::GetSignedAttribute(pSignedData, "1.2.840.113549.1.9.4");
        EXPECT_EQ(LowerHex(pDigest), peer["messageDigest"][0]);
        // The noattr message has no message digest, so the pointer is null and its tag can't be
        // read.
        if (pDigest) {
            EXPECT_EQ(pDigest->GetTag(), SIG::eTagOctetString);
        }
        EXPECT_EQ(LowerHex(SIG::CSignedData::GetSignature(pSignedData)), peer["signature"][0]);
        CObjectPtr<CDataValue> const pCertificates = SIG::CSignedData::GetCertificates(pSignedData);
        ASSERT_TRUE(pCertificates);
        // The counts have to agree before the loop, which indexes the peer's list by the position
        // in ours.
        ASSERT_EQ(static_cast<size_t>(pCertificates->GetCount()), peer["certificate"].size());
        for (int i = 0; i < pCertificates->GetCount(); ++i) {
            CObjectPtr<SIG::CEmbeddedCertificate> const pCertificate =
                new SIG::CEmbeddedCertificate(pCertificates->GetAt(i));
            EXPECT_EQ(Fingerprint(pCertificate), peer["certificate"][i]);
        }
        EXPECT_FALSE(SIG::CSignedData::GetCRLs(pSignedData));
        EXPECT_FALSE(SIG::CSignedData::GetTimeStamp(pSignedData));
        if (std::string(c.szName) == "noattr") {
            EXPECT_FALSE(SIG::CSignedData::GetSignedAttributes(pSignedData));
            // Without signed attributes the algorithm is element 3 instead of 4. Comparing
            // pointers shows that the reader returns the node of the tree, not a copy.
            EXPECT_EQ(SIG::CSignedData::GetSignatureAlgorithm(pSignedData).get(),
                      SIG::CSignedData::GetSignerInfo(pSignedData)->GetAt(3));
        }

        // The scanners find the same octets as asn1crypto.
        SIG::CContentInfoScanner contentInfo;
        CObjectPtr<SIG::CObjectIdentifier> const pType = contentInfo.GetContentType(der.data(), der.size());
        EXPECT_EQ(OidText(pType), "1.2.840.113549.1.7.2");
        void const* pContent = nullptr;
        unsigned long nContent = 0;
        ASSERT_TRUE(contentInfo.GetContent(der.data(), der.size(), pContent, nContent));
        // The scanner returns a pointer into der, so subtracting the start gives the offset of the
        // SignedData, which the peer reports together with its length.
        auto const nOffset = static_cast<unsigned char const*>(pContent) - der.data();
        EXPECT_EQ(std::to_string(nOffset) + " " + std::to_string(nContent), peer["content"][0]);
        SIG::CSignedDataScanner signedData;
        // The second scanner starts where the first one ended: it takes the SignedData's octets,
        // not those of the whole message.
        CObjectPtr<CDataValue> const pEncap = signedData.GetContentInfo(pContent, nContent);
        EXPECT_EQ(LowerHex(Encode(pEncap).data(), Encode(pEncap).size()), peer["encap"][0]);
        std::vector<std::string> positions;
        void const* pCertificate = nullptr;
        unsigned long nCertificate = 0;
        // GetFirstCertificate opens the walk and GetNextCertificate continues it until one of them
        // returns false. Offsets count from the start of the SignedData, not of the file.
        for (bool b = signedData.GetFirstCertificate(pContent, nContent, pCertificate, nCertificate); b;
             b = signedData.GetNextCertificate(pCertificate, nCertificate)) {
            positions.push_back(std::to_string(static_cast<unsigned char const*>(pCertificate) -
                                               static_cast<unsigned char const*>(pContent)) +
                                " " + std::to_string(nCertificate));
        }
        EXPECT_EQ(positions, peer["at"]);
        // The end of the walk clears both outputs, so no pointer to the last certificate is left
        // behind.
        EXPECT_EQ(pCertificate, nullptr);
        EXPECT_EQ(nCertificate, 0u);
    }
}

namespace {

// A SignedData of hand-made elements.
CObjectPtr<CDataValue> Sequence(std::vector<CObjectPtr<CDataValue>> const& children, int nClass = SIG::eClassUniversal,
                                int nTag = SIG::eTagSequence)
{
    // The defaults give an ordinary sequence; another class or tag needs the general node, such as
    // context-specific 0 for a constructed [0]. Children are shared with the caller, not copied,
    // and tests below rely on that when they compare pointers.
    CObjectPtr<CDataValue> p = nClass == SIG::eClassUniversal && nTag == SIG::eTagSequence
                                   ? CObjectPtr<CDataValue>(new SIG::CSequence())
                                   : CObjectPtr<CDataValue>(new SIG::CStructValue(nClass, nTag));
    for (auto const& c : children)
        p->Add(c);
    return p;
}

// Small integers fill fields whose type does not matter to the reader under test. Different
// numbers tell which element a getter picked.
CObjectPtr<CDataValue> Int(int n)
{
    return new SIG::CIntegerValue(n);
}

CObjectPtr<CDataValue> Octets(std::string const& s)
{
    return new SIG::COctetStringValue(s.data(), s.size());
}

} // namespace

TEST(SignedDataRead, OptionalFieldsByTagNumber)
{
    // CRLs and no certificates: the signerInfos move to element 4.
    CObjectPtr<CDataValue> const pSignerA = Sequence({Int(1), Int(0), Int(2), Int(3), Octets("first")});
    // Both optional fields are present: [0] at element 3 pushes the algorithm, 4, to element 4 and
    // the signature to element 5, and [1] follows as element 6. The token is a sequence holding
    // 77.
    CObjectPtr<CDataValue> const pSignerB =
        Sequence({Int(1), Int(0), Int(2), Sequence({}, SIG::eClassContextSpecific, 0), Int(4), Octets("second"),
                  Sequence({Sequence({CObjectPtr<CDataValue>(new SIG::CObjectIdentifier("1.2.840.113549.1.9.16.2.14")),
                                      Sequence({Sequence({Int(77)})}, SIG::eClassUniversal, SIG::eTagSet)})},
                           SIG::eClassContextSpecific, 1)});
    CObjectPtr<CDataValue> const pCRLs = Sequence({Int(5)}, SIG::eClassContextSpecific, 1);
    CObjectPtr<CDataValue> const pInfos = Sequence({pSignerA, pSignerB}, SIG::eClassUniversal, SIG::eTagSet);
    // CRLs take element 3 because there is no certificates field, so a reader that went by
    // position would mistake them for certificates.
    CObjectPtr<CDataValue> const pSignedData = Sequence({Int(1), Int(0), Int(0), pCRLs, pInfos});
    EXPECT_FALSE(SIG::CSignedData::GetCertificates(pSignedData));
    EXPECT_EQ(SIG::CSignedData::GetCRLs(pSignedData).get(), pCRLs.get());
    EXPECT_EQ(SIG::CSignedData::GetSignerInfos(pSignedData).get(), pInfos.get());
    // The last SignerInfo answers; it has signed attributes, so the fields shift by one.
    EXPECT_EQ(SIG::CSignedData::GetSignerInfo(pSignedData).get(), pSignerB.get());
    EXPECT_EQ(SIG::CSignedData::GetSignatureAlgorithm(pSignedData)->GetIntegerValue(), 4);
    EXPECT_EQ(LowerHex(SIG::CSignedData::GetSignature(pSignedData)), LowerHex(Octets("second")));
    // Unlike the getter for signed attributes, this one returns the whole SET of values, as the
    // tag check below shows.
    CObjectPtr<CDataValue> const pValues =
        SIG::CSignedData::GetUnsignedAttribute(pSignedData, "1.2.840.113549.1.9.16.2.14");
    ASSERT_TRUE(pValues);
    EXPECT_EQ(pValues->GetTag(), SIG::eTagSet);
    CObjectPtr<SIG::CCMS> const pToken = SIG::CSignedData::GetTimeStamp(pSignedData);
    ASSERT_TRUE(pToken);
    // The first value of the SET, taken as it is: 77 is 4D. The reader does not insist that the
    // token has the shape of a ContentInfo.
    EXPECT_EQ(ToHex(Encode(pToken.get())), "30 03 02 01 4D");
    EXPECT_FALSE(SIG::CSignedData::GetUnsignedAttribute(pSignedData, "1.2.3"));

    // The first SignerInfo alone: no signed attributes, no shift, no unsigned attributes.
    CObjectPtr<CDataValue> const pOnlyA =
        Sequence({Int(1), Int(0), Int(0), Sequence({Int(5)}, SIG::eClassContextSpecific, 0), pCRLs,
                  Sequence({pSignerA}, SIG::eClassUniversal, SIG::eTagSet)});
    EXPECT_TRUE(SIG::CSignedData::GetCertificates(pOnlyA));
    EXPECT_EQ(SIG::CSignedData::GetCRLs(pOnlyA).get(), pCRLs.get());
    EXPECT_EQ(SIG::CSignedData::GetSignerInfo(pOnlyA).get(), pSignerA.get());
    EXPECT_FALSE(SIG::CSignedData::GetSignedAttributes(pOnlyA));
    // Element 3 of this signer is the integer 3 and not a [0], so it is read as the algorithm
    // itself and the signature is element 4.
    EXPECT_EQ(SIG::CSignedData::GetSignatureAlgorithm(pOnlyA)->GetIntegerValue(), 3);
    EXPECT_EQ(LowerHex(SIG::CSignedData::GetSignature(pOnlyA)), LowerHex(Octets("first")));
    EXPECT_FALSE(SIG::CSignedData::GetUnsignedAttributes(pOnlyA));
    EXPECT_FALSE(SIG::CSignedData::GetTimeStamp(pOnlyA));

    // Nothing there: empty answers, no crash.
    CObjectPtr<CDataValue> const pEmptySet = Sequence({Int(1), Int(0), Int(0), Sequence({}, 0, SIG::eTagSet)});
    CObjectPtr<CDataValue> const pLeafValue = Int(3);
    // A null pointer, a SignedData whose signerInfos are empty, a value that has no children, and
    // an address that is no object. The last has to be refused by its value alone, since following
    // it would crash.
    CDataValue* const nodes[] = {nullptr, pEmptySet, pLeafValue, reinterpret_cast<CDataValue*>(16)};
    for (CDataValue* p : nodes) {
        EXPECT_FALSE(SIG::CSignedData::GetSignerInfo(p));
        EXPECT_FALSE(SIG::CSignedData::GetSignerIdentifier(p));
        EXPECT_FALSE(SIG::CSignedData::GetSignedAttribute(p, "1.2.840.113549.1.9.4"));
        EXPECT_FALSE(SIG::CSignedData::GetSignature(p));
        EXPECT_FALSE(SIG::CSignedData::GetTimeStamp(p));
        EXPECT_FALSE(SIG::CSignedData::GetSignerCertificate(p));
        // The second node is a SignedData already, not the ContentInfo around one, so even there
        // nothing is found.
        EXPECT_FALSE(SIG::CCMS::GetSignedData(p));
    }
    EXPECT_EQ(SIG::CSignedData::GetVersion(nullptr), 0);
}

TEST(SignedDataRead, SignerCertificateByIdentifier)
{
    NEED_FIXTURES();
    CObjectPtr<SIG::CEmbeddedCertificate> const pLeaf = LoadCertificate("leaf.der");
    CObjectPtr<SIG::CEmbeddedCertificate> const pLeaf2 = LoadCertificate("leaf2.der");
    CObjectPtr<SIG::CEmbeddedCertificate> const pRoot = LoadCertificate("root.der");
    // Builds a SignedData around the given signer identifier. The certificates are always root,
    // leaf2 and leaf in that order, so each result depends on the identifier alone. The signer has
    // no attributes, and its remaining fields are fillers.
    auto const make = [&](CObjectPtr<CDataValue> const& pSid) {
        CObjectPtr<CDataValue> const pCertificates =
            Sequence({pRoot->GetDataValue(), pLeaf2->GetDataValue(), pLeaf->GetDataValue()}, SIG::eClassContextSpecific,
                     0);
        CObjectPtr<CDataValue> const pSigner = Sequence({Int(1), pSid, Int(0), Int(0), Octets("s")});
        return Sequence({Int(1), Int(0), Int(0), pCertificates, Sequence({pSigner}, 0, SIG::eTagSet)});
    };
    // Issuer and serial, the matching certificate last in the field.
    CObjectPtr<CDataValue> const pSerialSid = Sequence({pLeaf->GetIssuer(), pLeaf->GetSerialNumber()});
    EXPECT_EQ(Fingerprint(SIG::CSignedData::GetSignerCertificate(make(pSerialSid))), Fingerprint(pLeaf));
    // The issuer of one and the serial of another match nothing.
    EXPECT_FALSE(SIG::CSignedData::GetSignerCertificate(
        make(Sequence({pRoot->GetIssuer(), pLeaf->GetSerialNumber()}))));

    // The subject key identifier as RFC 5652 writes it: [0] IMPLICIT, primitive.
    CObjectPtr<CDataValue> const pKeyId = pLeaf2->GetSubjectKeyIdentifier();
    ASSERT_TRUE(pKeyId);
    // Implicit tagging puts [0] in place of the OCTET STRING tag, so the node gets the
    // identifier's bare octets and no inner 04 header.
    CObjectPtr<CDataValue> const pImplicit = new SIG::CStringValue(SIG::eClassContextSpecific, 0, pKeyId->GetData(),
                                                                   static_cast<unsigned long>(pKeyId->GetSize()));
    EXPECT_EQ(Fingerprint(SIG::CSignedData::GetSignerCertificate(make(pImplicit))), Fingerprint(pLeaf2));
    // A constructed [0] holding the OCTET STRING is matched by its element.
    EXPECT_EQ(Fingerprint(SIG::CSignedData::GetSignerCertificate(
                  make(Sequence({pKeyId}, SIG::eClassContextSpecific, 0)))),
              Fingerprint(pLeaf2));
    // A [0] with nothing inside, and an unknown key identifier, give nothing.
    EXPECT_FALSE(SIG::CSignedData::GetSignerCertificate(make(Sequence({}, SIG::eClassContextSpecific, 0))));
    EXPECT_FALSE(SIG::CSignedData::GetSignerCertificate(
        make(CObjectPtr<CDataValue>(new SIG::CStringValue(SIG::eClassContextSpecific, 0, "unknown", 7)))));
    // Without a certificates field there is nothing to find.
    CObjectPtr<CDataValue> const pNoCertificates =
        Sequence({Int(1), Int(0), Int(0), Sequence({Sequence({Int(1), pSerialSid})}, 0, SIG::eTagSet)});
    // The identifier is one that matched above, so the missing certificates field is the sole
    // reason for the empty answer.
    EXPECT_FALSE(SIG::CSignedData::GetSignerCertificate(pNoCertificates));
}

TEST(CMSTimeStamp, ReplacesTheUnsignedAttributes)
{
    NEED_FIXTURES();
    CObjectPtr<SIG::CCMS> const pCMS = MakeCMS({"leaf.der"}, SIG::eEtsiCadesDetached);
    // Kept across the calls below: it is the node inside the tree, so its count follows what
    // SetTimeStamp does.
    CObjectPtr<CDataValue> const pSignerInfo = SIG::CSignedData::GetSignerInfo(pCMS->GetSignedData());
    CObjectPtr<CDataValue> const pFirst = Sequence({Int(1)});
    CObjectPtr<CDataValue> const pSecond = Sequence({Int(2)});

    // Plants an old error first. The check for code 0 then shows that a successful call clears it,
    // not merely that it sets none.
    SetStaleError();
    EXPECT_TRUE(pCMS->SetTimeStamp(pFirst));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(pSignerInfo->GetCount(), 7);
    EXPECT_TRUE(pCMS->SetTimeStamp(pSecond));
    // Still seven, so the second token replaced the [1] field and no eighth element was appended.
    ASSERT_EQ(pSignerInfo->GetCount(), 7);
    CObjectPtr<CDataValue> const pUnsigned = SIG::CSignedData::GetUnsignedAttributes(pCMS->GetSignedData());
    ASSERT_TRUE(pUnsigned);
    ASSERT_EQ(pUnsigned->GetCount(), 1);
    // The OID takes 13 octets with its header and the SET with the token 7, together 20 or 14 in
    // hex; the attribute's own header makes 22, the 16 after A1. The final 02 belongs to the
    // second token.
    EXPECT_EQ(ToHex(Encode(pUnsigned)), "A1 16 30 14 06 0B 2A 86 48 86 F7 0D 01 09 10 02 0E 31 05 30 03 02 01 02");
    // The token's elements, seen as a CCMS.
    CObjectPtr<SIG::CCMS> const pToken = SIG::CSignedData::GetTimeStamp(pCMS->GetSignedData());
    ASSERT_TRUE(pToken);
    // Equal pointers: the CCMS returned here is a new view that shares the token's elements.
    EXPECT_EQ(pToken->GetAt(0), pSecond->GetAt(0));

    // Other unsigned attributes go as well.
    pUnsigned->Add(CObjectPtr<CDataValue>(new SIG::CAttribute("1.2.3.4", Int(5))));
    EXPECT_TRUE(pCMS->SetTimeStamp(pFirst));
    EXPECT_EQ(SIG::CSignedData::GetUnsignedAttributes(pCMS->GetSignedData())->GetCount(), 1);

    // An empty token leaves an empty [1].
    EXPECT_TRUE(pCMS->SetTimeStamp(CObjectPtr<CDataValue>()));
    // The field stays in place with nothing in it, so the count remains 7 and a reader still finds
    // a [1].
    ASSERT_EQ(pSignerInfo->GetCount(), 7);
    EXPECT_EQ(ToHex(Encode(pSignerInfo->GetAt(6))), "A1 00");
    // Without unsigned attributes an empty token changes nothing.
    CObjectPtr<SIG::CCMS> const pOther = MakeCMS({"leaf.der"}, SIG::eEtsiCadesDetached);
    EXPECT_TRUE(pOther->SetTimeStamp(CObjectPtr<CDataValue>()));
    // Six elements: no empty [1] is created where none was before.
    EXPECT_EQ(SIG::CSignedData::GetSignerInfo(pOther->GetSignedData())->GetCount(), 6);

    // A ContentInfo without SignedData is an error; one without SignerInfo is not.
    CObjectPtr<CDataValue> const pBare = new SIG::CContentInfo("1.2.840.113549.1.7.2", nullptr);
    SetStaleError();
    // The static form works on any tree, here a ContentInfo whose content was given as null.
    EXPECT_FALSE(SIG::CCMS::SetTimeStamp(pBare, pFirst));
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_EQ(LastMessage(), "CMS is missing signed data.");
    CObjectPtr<CDataValue> const pNoSigner =
        new SIG::CContentInfo("1.2.840.113549.1.7.2", Sequence({Int(1), Int(0), Int(0), Sequence({}, 0, SIG::eTagSet)}));
    SetStaleError();
    // With no signer there is nowhere to put the token, yet the call reports success and clears
    // the planted error.
    EXPECT_TRUE(SIG::CCMS::SetTimeStamp(pNoSigner, pFirst));
    EXPECT_EQ(LastCode(), 0u);
}

TEST(CMSScanners, ContentType)
{
    // The first sub-identifier joins two arcs as 40 times the first plus the second: 27 is 39 and
    // gives 0.39, 28 is 40 and gives 1.0, and from 80 on the first arc is 2. The octets 88 37 are
    // 8 * 128 + 55 = 1079, less 80 is 999. In the overflow pair, 87 FF FF FF 7F is 2147483647, and
    // 88 80 80 80 00 is one more and yields no OID.
    struct {
        char const* szHex;
        char const* szExpected; // null: empty
    } const cases[] = {
        {"30 0B 06 09 2A 86 48 86 F7 0D 01 07 02", "1.2.840.113549.1.7.2"},
        // X.690's split of the first sub-identifier.
        {"30 03 06 01 27", "0.39"},
        {"30 03 06 01 28", "1.0"},
        {"30 03 06 01 4F", "1.39"},
        {"30 03 06 01 50", "2.0"},
        {"30 04 06 02 88 37", "2.999"},
        // The largest 31-bit sub-identifier, and one past it.
        {"30 08 06 06 2A 87 FF FF FF 7F", "1.2.2147483647"},
        {"30 08 06 06 2A 88 80 80 80 00", nullptr},
        // An unfinished last sub-identifier is dropped; with nothing finished, no OID.
        {"30 05 06 03 2A 03 81", "1.2.3"},
        {"30 03 06 01 81", nullptr},
        // Not a SEQUENCE, no OID first, an empty OID, a context-specific tag.
        {"31 03 06 01 2A", nullptr},
        {"30 03 02 01 2A", nullptr},
        {"30 02 06 00", nullptr},
        {"30 03 86 01 2A", nullptr},
        // Lengths beyond the input are cut to it.
        {"30 7F 06 7F 2A 03", "1.2.3"},
        {"", nullptr},
        {"30", nullptr},
    };
    SIG::CContentInfoScanner scanner;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szHex);
        Bytes const b = Hex(c.szHex);
        // data() of an empty vector need not be null, so null is passed explicitly to cover that
        // input.
        CObjectPtr<SIG::CObjectIdentifier> const p = scanner.GetContentType(b.empty() ? nullptr : b.data(), b.size());
        if (!c.szExpected)
            EXPECT_FALSE(p);
        else
            EXPECT_EQ(OidText(p), c.szExpected);
    }
    // As many arcs as an identifier node holds, and one more.
    for (int n : {SIG::CObjectIdentifier::kMaxArcs, SIG::CObjectIdentifier::kMaxArcs + 1, 300}) {
        SCOPED_TRACE(n);
        // The octet 2A stands for the two arcs 1.2, and each 05 adds one more. The loop therefore
        // starts at 2, and n arcs take n - 1 content octets. The zeros are lengths filled in
        // below.
        Bytes b = {0x30, 0x00, 0x06, 0x00, 0x2A};
        for (int i = 2; i < n; ++i)
            b.push_back(0x05);
        // The content starts after four header octets. A single length octet reaches up to 127; a
        // longer content gets 0 here, and the block below rebuilds the whole value.
        b[3] = static_cast<unsigned char>(b.size() - 4 < 128 ? b.size() - 4 : 0);
        if (b.size() - 4 >= 128) {
            // Long form lengths.
            Bytes const content(b.begin() + 4, b.end());
            // 82 announces two length octets, so each header grows to four. For 300 arcs the
            // content is 299 octets, 01 2B, and the outer length is 303, 01 2F.
            b = {0x30, 0x82, 0, 0, 0x06, 0x82, static_cast<unsigned char>(content.size() >> 8),
                 static_cast<unsigned char>(content.size())};
            b.insert(b.end(), content.begin(), content.end());
            // The outer length counts everything behind its own four octets, so it is written
            // after the content has been inserted.
            b[2] = static_cast<unsigned char>((b.size() - 4) >> 8);
            b[3] = static_cast<unsigned char>(b.size() - 4);
        } else {
            b[1] = static_cast<unsigned char>(b.size() - 2);
        }
        CObjectPtr<SIG::CObjectIdentifier> const p = scanner.GetContentType(b.data(), b.size());
        if (n <= SIG::CObjectIdentifier::kMaxArcs) {
            ASSERT_TRUE(p);
            EXPECT_EQ(p->GetArcCount(), n);
        } else {
            // One arc too many gives no OID at all, not one cut to the limit, which would be a
            // different identifier.
            EXPECT_FALSE(p);
        }
    }
}

TEST(CMSScanners, ContentAndCertificates)
{
    SIG::CContentInfoScanner contentInfo;
    void const* p = nullptr;
    unsigned long n = 0;
    // No [0]; [0] of another class; an empty [0].
    for (char const* hex : {"30 0B 06 09 2A 86 48 86 F7 0D 01 07 01", "30 08 06 01 2A 20 03 02 01 05",
                            "30 05 06 01 2A A0 00", "31 08 06 01 2A A0 03 02 01 05"}) {
        SCOPED_TRACE(hex);
        Bytes const b = Hex(hex);
        // The last input does hold a [0] with a value, but its outer tag is 31 and not a SEQUENCE,
        // so it is refused as well.
        EXPECT_FALSE(contentInfo.GetContent(b.data(), b.size(), p, n));
    }
    // Indefinite lengths: the inner value's whole encoding.
    Bytes const indefinite = Hex("30 80 06 01 2A A0 80 30 80 02 01 05 00 00 00 00 00 00");
    ASSERT_TRUE(contentInfo.GetContent(indefinite.data(), indefinite.size(), p, n));
    // The outer header takes 2 octets, the OID 3 and the [0] header 2, so the inner value starts
    // at offset 7. It is 7 octets long: header 2, integer 3 and its own end-of-contents 2. The two
    // later pairs of zeros belong to the [0] and to the outer sequence.
    EXPECT_EQ(static_cast<unsigned char const*>(p) - indefinite.data(), 7);
    EXPECT_EQ(n, 7u);

    // version, digestAlgorithms, encapContentInfo, [0] with three "certificates".
    Bytes const signedData = Hex("30 17 02 01 01 31 00 30 03 06 01 2A A0 0A 30 01 01 30 02 04 00 30 01 05 31 00");
    // The scanner keeps its place in the certificates field between calls, so one object serves
    // one walk.
    SIG::CSignedDataScanner scanner;
    // Asking for the content info does not open the walk: the first certificate is still returned
    // below.
    EXPECT_EQ(ToHex(Encode(scanner.GetContentInfo(signedData.data(), signedData.size()))), "30 03 06 01 2A");
    std::vector<std::string> seen;
    ASSERT_TRUE(scanner.GetFirstCertificate(signedData.data(), signedData.size(), p, n));
    seen.push_back(ToHex(static_cast<unsigned char const*>(p), n));
    // A second GetFirstCertificate goes on with the walk.
    ASSERT_TRUE(scanner.GetFirstCertificate(signedData.data(), signedData.size(), p, n));
    seen.push_back(ToHex(static_cast<unsigned char const*>(p), n));
    ASSERT_TRUE(scanner.GetNextCertificate(p, n));
    seen.push_back(ToHex(static_cast<unsigned char const*>(p), n));
    EXPECT_EQ(seen, (std::vector<std::string>{"30 01 01", "30 02 04 00", "30 01 05"}));
    EXPECT_FALSE(scanner.GetNextCertificate(p, n));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n, 0u);
    // Once the field is used up, even GetFirstCertificate finds nothing. A new walk needs a new
    // scanner, which is why the cases below create their own.
    EXPECT_FALSE(scanner.GetFirstCertificate(signedData.data(), signedData.size(), p, n));

    // An indefinite certificates field ends before its end-of-contents octets.
    Bytes const streamed = Hex("30 80 02 01 01 31 00 30 03 06 01 2A A0 80 30 01 01 00 00 31 00 00 00");
    SIG::CSignedDataScanner streamedScanner;
    seen.clear();
    for (bool b = streamedScanner.GetFirstCertificate(streamed.data(), streamed.size(), p, n); b;
         b = streamedScanner.GetNextCertificate(p, n))
        seen.push_back(ToHex(static_cast<unsigned char const*>(p), n));
    // The 00 00 that closes the [0] is not reported as a certificate, and neither is the empty SET
    // behind it.
    EXPECT_EQ(seen, (std::vector<std::string>{"30 01 01"}));

    // No certificates field, a [1] in its place, too few elements.
    for (char const* hex : {"30 0A 02 01 01 31 00 30 03 06 01 2A 31 00", "30 0C 02 01 01 31 00 30 03 06 01 2A A1 00",
                            "30 05 02 01 01 31 00", ""}) {
        SCOPED_TRACE(hex);
        Bytes const b = Hex(hex);
        // A fresh scanner for each input, so that no position from an earlier walk can influence
        // the answer.
        SIG::CSignedDataScanner s;
        EXPECT_FALSE(s.GetFirstCertificate(b.empty() ? nullptr : b.data(), b.size(), p, n));
        EXPECT_EQ(p, nullptr);
    }
    // No field has been opened on this scanner, so asking for the next certificate has to answer
    // false.
    SIG::CSignedDataScanner unset;
    EXPECT_FALSE(unset.GetNextCertificate(p, n));
    // Just two elements, so there is no third to return as content info. The temporary vector
    // lives until the call is done, and 7 is its full length.
    EXPECT_FALSE(scanner.GetContentInfo(Hex("30 05 02 01 01 31 00").data(), 7));
}

TEST(CMSScanners, BuiltCMS)
{
    NEED_FIXTURES();
    CObjectPtr<SIG::CCMS> const pCMS = MakeCMS({"leaf.der", "int.der"}, SIG::eEtsiCadesDetached);
    // A fresh tree can be encoded while its slots are still NULL, so the scanners are tried on a
    // CMS that has not been signed.
    Bytes const der = Encode(pCMS.get());
    ASSERT_FALSE(der.empty());
    SIG::CContentInfoScanner contentInfo;
    EXPECT_EQ(OidText(contentInfo.GetContentType(der.data(), der.size())), "1.2.840.113549.1.7.2");
    void const* p = nullptr;
    unsigned long n = 0;
    ASSERT_TRUE(contentInfo.GetContent(der.data(), der.size(), p, n));
    // The content found in the octets equals the separately encoded SignedData, so pointer and
    // length cover the complete value with its header.
    EXPECT_EQ(ToHex(static_cast<unsigned char const*>(p), n), ToHex(Encode(pCMS->GetSignedData())));
    SIG::CSignedDataScanner scanner;
    int nCount = 0;
    // p and n are input and output at once. After the first call they describe a certificate and
    // no longer the SignedData, which does no harm, because the scanner remembers its own place
    // and GetNextCertificate needs no input.
    for (bool b = scanner.GetFirstCertificate(p, n, p, n); b; b = scanner.GetNextCertificate(p, n))
        ++nCount;
    EXPECT_EQ(nCount, 2);
}
