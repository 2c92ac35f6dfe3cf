// The certificate model against openssl x509 on certificates made at test time (v1 and v3,
// CRL and AIA variants, critical extensions, display-name fallbacks), and RFC 4514 names
// against python3-cryptography and the escaping rules.
#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/cert/sigdistinguished.h>

#include <duzuru/system/ruvdate.h>

#include "cert/sigcert_testutil.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

using sigcert_test::Fixtures;
using sigcert_test::Hex;
using vorlex_test::A;
using vorlex_test::Utf8;

// Checks certificate getters against the recorded peer text or fixed answers, and the name writer
// against names assembled in memory. Tests that need the shared set begin with this macro, which
// has to expand in the test body because GTEST_SKIP returns from the function it stands in.
// Certificates are then loaded by name, and each load creates a new object. The name tests build
// their input with Attribute and Name and read the result through Text, so most of their cases
// need neither openssl nor the set.
#define NEED_FIXTURES()                                                                                              \
    do {                                                                                                             \
        if (!Fixtures().skip.empty())                                                                                \
            GTEST_SKIP() << Fixtures().skip;                                                                         \
    } while (0)

// Each name is both the stem of a .der file and the first word of the keys in peer.txt. A name the
// set lacks makes its lookups return "(none)", so the comparisons fail.
char const* const kNames[] = {"root",   "v1",    "crl_ldap_http", "crl_ldap", "crl_caps", "aia",
                              "critical", "ou_o", "email",         "noname",   "escapes",  "inter",
                              "leaf",   "sharedB", "leaf_keyid",   "leaf_issuer", "leaf_noaki", "multi",
                              "printable_ca", "utf8_leaf"};

// openssl's date text ("Dec 20 05:24:07 2026 GMT") as seconds since 1970.
int64_t PeerTime(std::string const& text)
{
    std::tm tm{};
    // Parsing stops after the year, so the trailing " GMT" is ignored. Text that is no date, such
    // as "(none)", gives -1.
    if (!strptime(text.c_str(), "%b %d %H:%M:%S %Y", &tm))
        return -1;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    return static_cast<int64_t>(timegm(&tm));
}

std::string Fingerprint(SIG::CCertificate const& certificate)
{
    // The digest is joined with colons and in capitals, the form the recorded sha1 text has.
    RUV::CObjectPtr<SIG::CDataValue> const p = certificate.GetSha1FP();
    return Hex(p, ":");
}

// Display name, serial, dates, fingerprint and URLs of every certificate, as openssl reads them.
TEST(CertificatePeer, FieldsMatchOpensslX509)
{
    NEED_FIXTURES();
    auto const& f = Fixtures();
    for (char const* szName : kNames) {
        SCOPED_TRACE(szName);
        std::string const name = szName;
        auto const pCertificate = f.Certificate(name);
        ASSERT_TRUE(pCertificate->GetDecodedValue());

        // openssl leaves out the sign octet of the content.
        std::string serial = Hex(pCertificate->GetSerialNumber());
        // A serial of 0x81 has the content 00 81, because its top bit would otherwise make it
        // negative, and "0081" becomes "81" here. The size check keeps a serial that is the single
        // octet 00.
        if (serial.size() > 2 && serial.rfind("00", 0) == 0)
            serial.erase(0, 2);
        EXPECT_EQ(serial, f.One(name + " serial"));
        EXPECT_EQ(Fingerprint(*pCertificate), f.One(name + " sha1"));
        RUV::CDate start;
        RUV::CDate end;
        ASSERT_TRUE(pCertificate->GetStartDate(start));
        ASSERT_TRUE(pCertificate->GetEndDate(end));
        EXPECT_EQ(start.GetTime().GetSeconds(), PeerTime(f.One(name + " notbefore")));
        EXPECT_EQ(end.GetTime().GetSeconds(), PeerTime(f.One(name + " notafter")));

        // The stored order, joined by ", ": cryptography's text of the reversed RDNs with
        // its separators widened and every space escaped as this writer does.
        auto const widened = [](std::string text) {
            std::string out;
            for (char c : text) {
                if (c == ',' || c == '+')
                    out += ", ";
                else if (c == ' ')
                    out += "\\ ";
                else
                    out += c;
            }
            return out;
        };
        // This subject has commas and a plus sign inside its values, which the character-wise
        // widening would take for separators. Its text is checked against a fixed string in
        // EscapedSubjectOfCertificate.
        if (name != "escapes") {
            EXPECT_EQ(Utf8(reinterpret_cast<unsigned short const*>(
                          SIG::GetRfc4514DN(pCertificate->GetSubject(), u", ").c_str())),
                      widened(f.One(name + " rfc4514")));
            EXPECT_EQ(Utf8(reinterpret_cast<unsigned short const*>(
                          SIG::GetRfc4514DN(pCertificate->GetIssuer(), u", ").c_str())),
                      widened(f.One(name + " rfc4514issuer")));
        }

        // URLs: openssl lists the CRL URIs in order; the first http(s) one, else the last.
        std::string crl = "(null)";
        // Each URI overwrites the one before, and the loop ends at the first http or https one. An
        // LDAP URI followed by an HTTP one gives the HTTP one, two LDAP URIs give the second, and
        // no URI leaves "(null)", the text A gives for a null pointer.
        for (std::string const& uri : f.All(name + " uri")) {
            crl = uri;
            if (uri.rfind("http:", 0) == 0 || uri.rfind("https:", 0) == 0)
                break;
        }
        EXPECT_EQ(A(pCertificate->GetCrlUrl()), crl);
        std::string const ocsp = f.One(name + " ocsp");
        std::string const ca = f.One(name + " ca");
        // The two sides spell a missing value differently: "(none)" comes from the lookup,
        // "(null)" from a null URL pointer.
        EXPECT_EQ(A(pCertificate->GetOcspUrl()), ocsp == "(none)" ? "(null)" : ocsp);
        EXPECT_EQ(A(pCertificate->GetCaIssuersUrl()), ca == "(none)" ? "(null)" : ca);
    }
}

// Display names: CN, else OU, O, emailAddress; the empty text (not null) without any.
TEST(Certificate, DisplayNamesAndEmail)
{
    NEED_FIXTURES();
    struct {
        char const* szName;
        char const* szSubject;
        char const* szEmail;
    } const cases[] = {
        {"root", "Example CA", "(null)"},
        {"ou_o", "Dept", "(null)"},
        {"email", "anna@example.org", "anna@example.org"},
        {"noname", "", "(null)"},
        {"escapes", "Smith, John", "(null)"},
        {"multi", "Multi", "(null)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        auto const p = Fixtures().Certificate(c.szName);
        // Even "noname" has to return a pointer to an empty text, so null is ruled out before the
        // texts are compared.
        ASSERT_NE(p->GetSubjectName(), nullptr);
        EXPECT_EQ(A(p->GetSubjectName()), c.szSubject);
        EXPECT_EQ(A(p->GetIssuerName()), "Example CA");
        EXPECT_EQ(A(p->GetSubjectEmail()), c.szEmail);
        // Cached: the same pointer on the next call.
        EXPECT_EQ(p->GetSubjectName(), p->GetSubjectName());
    }
}

// v1 (no [0], no extensions) and v3 give the same positions; extensions after a critical
// flag are decoded and found.
TEST(Certificate, VersionsAndExtensions)
{
    NEED_FIXTURES();
    auto const pV1 = Fixtures().Certificate("v1");
    auto const pTbs = pV1->GetDecodedValue()->GetAt(0);
    ASSERT_TRUE(pTbs);
    // Version 1 is the default and is not encoded, so the optional [0] element is missing and the
    // serial number is the first element instead of the second. Getters that counted from a fixed
    // index would be off by one here.
    EXPECT_EQ(pTbs->Find(0), -1);
    EXPECT_EQ(Hex(pV1->GetSerialNumber()), "0081");
    EXPECT_TRUE(pV1->GetSubjectPublicKey());
    EXPECT_EQ(pV1->GetSubjectPublicKey()->GetTag(), SIG::eTagSequence);
    EXPECT_TRUE(pV1->GetSignatureAlgorithm());
    // Without an extension block each lookup has to end in null, both through the named getters
    // and by OID.
    EXPECT_FALSE(pV1->GetSubjectKeyIdentifier());
    EXPECT_FALSE(pV1->GetAuthorityKeyIdentifier());
    EXPECT_FALSE(pV1->GetExtension("2.5.29.14"));
    EXPECT_EQ(pV1->GetCrlUrl(), nullptr);

    auto const pCritical = Fixtures().Certificate("critical");
    // The critical flag is an optional BOOLEAN between the OID and the OCTET STRING, so the
    // extension's value is its third element here and not its second. GetKeyUsage returns the BIT
    // STRING decoded from inside that OCTET STRING.
    RUV::CObjectPtr<SIG::CDataValue> const pKeyUsage = pCritical->GetKeyUsage();
    ASSERT_TRUE(pKeyUsage);
    EXPECT_EQ(pKeyUsage->GetTag(), SIG::eTagBitString);
    RUV::CObjectPtr<SIG::CDataValue> const pEKU = pCritical->GetExtKeyUsage();
    ASSERT_TRUE(pEKU);
    ASSERT_EQ(pEKU->GetCount(), 1);
    EXPECT_TRUE(pEKU->GetAt(0)->EqualsOID("1.3.6.1.5.5.7.3.4"));
    // GetExtension hands out the OCTET STRING itself, whose content is still DER: 03 is the BIT
    // STRING tag, 02 the length, 06 the number of unused bits and C0 the bits.
    RUV::CObjectPtr<SIG::CDataValue> const pRaw = pCritical->GetExtension("2.5.29.15");
    ASSERT_TRUE(pRaw);
    EXPECT_EQ(pRaw->GetTag(), SIG::eTagOctetString);
    EXPECT_EQ(Hex(pRaw), "030206C0");
    RUV::CObjectPtr<SIG::CDataValue> const pSKI = pCritical->GetSubjectKeyIdentifier();
    ASSERT_TRUE(pSKI);
    EXPECT_EQ(pSKI->GetSize(), 20u);
}

// Validity bounds are included; one second outside is not valid; a value that is no date
// is not valid.
TEST(Certificate, VerifyBounds)
{
    NEED_FIXTURES();
    auto const p = Fixtures().Certificate("printable_ca");
    RUV::CDate start;
    RUV::CDate end;
    ASSERT_TRUE(p->GetStartDate(start));
    ASSERT_TRUE(p->GetEndDate(end));
    // The limits are read from the certificate itself, so the checks one second either side hold
    // whenever the set was made.
    RUV::CTime const t0 = start.GetTime();
    RUV::CTime const t1 = end.GetTime();
    EXPECT_TRUE(p->Verify(t0));
    EXPECT_TRUE(p->Verify(t1));
    EXPECT_FALSE(p->Verify(RUV::CTime(t0.GetSeconds() - 1)));
    EXPECT_FALSE(p->Verify(RUV::CTime(t1.GetSeconds() + 1)));
    // UTCTime has a two-digit year, and 30 means 2030; GeneralizedTime writes all four digits. The
    // lengths 13 and 15 include the closing Z. The certificate has to be valid on 1 January 2030
    // and expired by 1 January 2035 for these expectations to hold.
    RUV::CObjectPtr<SIG::CDataValue> const pInside = new SIG::CStringValue(SIG::eTagUTCTime, "300101000000Z", 13);
    RUV::CObjectPtr<SIG::CDataValue> const pAfter = new SIG::CStringValue(SIG::eTagGeneralizedTime, "20350101000000Z", 15);
    RUV::CObjectPtr<SIG::CDataValue> const pNoDate = new SIG::CIntegerValue(5);
    EXPECT_TRUE(p->Verify(pInside.get()));
    EXPECT_FALSE(p->Verify(pAfter.get()));
    EXPECT_FALSE(p->Verify(pNoDate.get()));
    // A null pointer is expected to pass, unlike a value that is present but no date. The cast
    // selects the overload that takes a value.
    EXPECT_TRUE(p->Verify(static_cast<SIG::CDataValue*>(nullptr)));
}

// Equality by fingerprint; a certificate built from its decoded tree encodes to the same DER.
TEST(Certificate, EqualsAndTreeConstruction)
{
    NEED_FIXTURES();
    // Two separate loads of one file, so equality has to come from the content and not from the
    // object's address.
    auto const pA = Fixtures().Certificate("leaf");
    auto const pB = Fixtures().Certificate("leaf");
    auto const pOther = Fixtures().Certificate("inter");
    EXPECT_TRUE(pA->Equals(pB));
    EXPECT_FALSE(pA->Equals(pOther));
    EXPECT_FALSE(pA->Equals(nullptr));
    // Only the decoded tree is handed over, so the DER below has to be encoded from it. A
    // difference in a length form or a tag would also change the fingerprint and break Equals.
    RUV::CObjectPtr<SIG::CEmbeddedCertificate> const pFromTree = new SIG::CEmbeddedCertificate(pA->GetDecodedValue());
    EXPECT_TRUE(pFromTree->Equals(pA));
    RUV::CObjectPtr<SIG::CDataValue> const pData = pFromTree->GetDataValue();
    ASSERT_TRUE(pData);
    EXPECT_EQ(pData->GetTag(), SIG::eTagEncoded);
    std::string const der = Fixtures().Der("leaf");
    // Equal sizes are asserted first, because memcmp reads der.size() octets from both sides.
    ASSERT_EQ(pData->GetSize(), der.size());
    EXPECT_EQ(std::memcmp(pData->GetData(), der.data(), der.size()), 0);
}

// Bytes that are no certificate give empty answers, never a crash.
TEST(Certificate, NotACertificate)
{
    // Well-formed DER, a SEQUENCE holding the INTEGER 5, so decoding succeeds and the getters have
    // to cope with a tree of the wrong shape.
    unsigned char const kJunk[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    RUV::CObjectPtr<SIG::CEmbeddedCertificate> const p =
        new SIG::CEmbeddedCertificate(new SIG::CEncodedValue(kJunk, sizeof kJunk));
    EXPECT_EQ(A(p->GetSubjectName()), "");
    EXPECT_EQ(A(p->GetIssuerName()), "");
    EXPECT_FALSE(p->GetSerialNumber());
    EXPECT_FALSE(p->GetSubject());
    EXPECT_EQ(p->GetCrlUrl(), nullptr);
    EXPECT_EQ(p->GetOcspUrl(), nullptr);
    RUV::CDate date;
    EXPECT_FALSE(p->GetStartDate(date));
    // Without readable dates there is no validity period, so the certificate is not valid at the
    // time asked for.
    EXPECT_FALSE(p->Verify(RUV::CTime(0)));
    // The fingerprint is still there, as a digest needs only the octets and not a certificate's
    // structure.
    EXPECT_TRUE(p->GetSha1FP());
    // With no value at all there is no tree either, yet the display name is still the empty text
    // and not null.
    RUV::CObjectPtr<SIG::CEmbeddedCertificate> const pNull = new SIG::CEmbeddedCertificate(nullptr);
    EXPECT_FALSE(pNull->GetDecodedValue());
    EXPECT_EQ(A(pNull->GetSubjectName()), "");
}

// ---------------------------------------------------------------------------
// RFC 4514 names built in the test.

RUV::CObjectPtr<SIG::CDataValue> Attribute(char const* szOID, char16_t const* szValue)
{
    RUV::CObjectPtr<SIG::CSequence> const p = new SIG::CSequence;
    p->Add(new SIG::CObjectIdentifier(szOID));
    std::string utf8;
    // Each UTF-16 unit is cut to one octet, which is correct UTF-8 for ASCII only, so callers pass
    // ASCII. The loop also ends at the first zero unit, so a value with U+0000 inside cannot be
    // built this way.
    for (char16_t const* q = szValue; *q; ++q)
        utf8.push_back(static_cast<char>(*q));
    p->Add(new SIG::CStringValue(SIG::eTagUTF8String, utf8.data(), utf8.size()));
    return p.get();
}

RUV::CObjectPtr<SIG::CDataValue> Name(std::initializer_list<std::initializer_list<RUV::CObjectPtr<SIG::CDataValue>>> rdns)
{
    // The outer list holds the RDNs and each inner list the attributes of one RDN: {{a}, {b}}
    // gives a SEQUENCE of two SETs, {{a, b}} a single SET with two attributes.
    RUV::CObjectPtr<SIG::CSequence> const pName = new SIG::CSequence;
    for (auto const& rdn : rdns) {
        RUV::CObjectPtr<SIG::CSet> const pSet = new SIG::CSet;
        for (auto const& a : rdn)
            pSet->Add(a);
        pName->Add(pSet);
    }
    return pName.get();
}

std::string Text(std::u16string const& s)
{
    // The conversion gets only a pointer and so ends at the first zero unit. Results that may
    // contain U+0000 have to be compared as u16string.
    return Utf8(reinterpret_cast<unsigned short const*>(s.c_str()));
}

TEST(Rfc4514, NamesAndEscapes)
{
    struct {
        RUV::CObjectPtr<SIG::CDataValue> pName;
        char16_t const* szSeparator;
        char const* szExpected;
    } const cases[] = {
        {Name({{Attribute("2.5.4.6", u"CH")}, {Attribute("2.5.4.10", u"Org")}, {Attribute("2.5.4.3", u"Anna")}}), u", ",
         "C=CH, O=Org, CN=Anna"},
        {Name({{Attribute("2.5.4.3", u"Anna"), Attribute("0.9.2342.19200300.100.1.1", u"a7")}}), u", ",
         "CN=Anna, UID=a7"},
        {Name({{Attribute("2.5.4.42", u"Anna")}}), u", ", "2.5.4.42=Anna"},
        // Every space is escaped, not only leading and trailing ones.
        {Name({{Attribute("2.5.4.3", u"Smith, John")}}), u", ", "CN=Smith\\,\\ John"},
        {Name({{Attribute("2.5.4.3", u"a b")}}), u", ", "CN=a\\ b"},
        {Name({{Attribute("2.5.4.3", u"#x")}}), u", ", "CN=\\#x"},
        {Name({{Attribute("2.5.4.3", u"a\nb\rc")}}), u", ", "CN=a\\0Ab\\0Dc"},
        {Name({{Attribute("2.5.4.3", u"\\\"+;<=>")}}), u", ", "CN=\\\\\\\"\\+\\;\\<\\=\\>"},
        {Name({{Attribute("2.5.4.6", u"CH")}, {Attribute("2.5.4.3", u"Anna")}}), u"", "C=CHCN=Anna"},
        {Name({{Attribute("2.5.4.7", u"L")}, {Attribute("2.5.4.8", u"S")}, {Attribute("2.5.4.11", u"U")},
               {Attribute("2.5.4.9", u"R")}, {Attribute("0.9.2342.19200300.100.1.25", u"D")},
               {Attribute("2.5.4.4", u"N")}, {Attribute("2.5.4.5", u"5")}, {Attribute("2.5.4.12", u"T")},
               {Attribute("2.5.4.32", u"W")}, {Attribute("2.5.4.43", u"I")}}),
         u";", "L=L;ST=S;OU=U;STREET=R;DC=D;SN=N;SERIALNUMBER=5;TITLE=T;OWNER=W;INITIALS=I"},
        {nullptr, u", ", ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szExpected);
        EXPECT_EQ(Text(SIG::GetRfc4514DN(c.pName, c.szSeparator)), c.szExpected);
    }

    // An attribute whose type is no OID is left out with its separator.
    RUV::CObjectPtr<SIG::CSequence> const pBad = new SIG::CSequence;
    // An INTEGER stands where the OID belongs. If the separator were written before the type is
    // known, the result would read "C=CH, , CN=Anna".
    pBad->Add(new SIG::CIntegerValue(3));
    pBad->Add(new SIG::CStringValue(SIG::eTagUTF8String, "x", 1));
    RUV::CObjectPtr<SIG::CDataValue> const pName =
        Name({{Attribute("2.5.4.6", u"CH")}, {pBad.get()}, {Attribute("2.5.4.3", u"Anna")}});
    EXPECT_EQ(Text(SIG::GetRfc4514DN(pName, u", ")), "C=CH, CN=Anna");

    // U+0000 gets a backslash too.
    unsigned short const kZero[] = {'a', 0, 'b'};
    // Both lengths are given explicitly because a zero unit would otherwise end the text: three
    // units go in, and four come out (a, backslash, U+0000, b).
    EXPECT_EQ(SIG::Rfc4514escape(RUV::CBasicString<unsigned short>(kZero, 3)), std::u16string(u"a\\\0b", 4));
}

// The text of a decoded certificate's escaped subject, against the escaping rules.
TEST(Rfc4514, EscapedSubjectOfCertificate)
{
    NEED_FIXTURES();
    auto const p = Fixtures().Certificate("escapes");
    // The raw values are "Smith, John", "a b" and "#hash+plus;x". The ", " between attributes
    // stays unescaped, which sets it apart from the escaped comma and space inside the first
    // value.
    EXPECT_EQ(Text(SIG::GetRfc4514DN(p->GetSubject(), u", ")), "CN=Smith\\,\\ John, O=a\\ b, OU=\\#hash\\+plus\\;x");
}

} // namespace
