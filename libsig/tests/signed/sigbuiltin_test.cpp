// The software-key signature objects: configuration defaults from certificates made by
// openssl (RSA and EC keys, with and without CRL and OCSP addresses), the values the C API
// may set, the prepared-signature and external configurations, and the order in which
// configurations and prepared signatures release what they hold.
#include "signed/signed_testutil.h"

#include <libsig/signed/sigbuiltin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace sigtest;
using RUV::CObjectPtr;

namespace {

// Builds the signature objects directly and reads their getters back; no signature is made here.
// Expected values stand in tables of cases or beside the calls that set them. Release order is
// observed through subclasses whose destructors append a name to the shared g_released, which has
// to be cleared before each measured scope and compared after it. Tests that load certificates
// begin with NEED_FIXTURES, which skips them with the reason when no fixture folder is available.
#define NEED_FIXTURES()                                                                                                \
    do {                                                                                                               \
        std::string why;                                                                                               \
        if (FixtureFolder(&why).empty())                                                                               \
            GTEST_SKIP() << why;                                                                                       \
    } while (0)

// Names of destroyed objects in the order they died. Entries stay until cleared, so a scope
// measured without a clear() before it would also see those of earlier scopes.
std::vector<std::string> g_released;

CObjectPtr<SIG::CDataValue> CertificateValue(std::string const& name)
{
    Bytes const der = ReadBytes(Fixture(name));
    return new SIG::CEncodedValue(der.data(), der.size());
}

// The name is a label for the log and the file is the fixture to load. A destructor body runs
// before members and bases are destroyed, so m_name is still alive when it is pushed, and the
// entry precedes anything the certificate itself releases.
class CTracedCertificate : public SIG::CEmbeddedCertificate {
public:
    CTracedCertificate(std::string name, std::string const& file)
        : SIG::CEmbeddedCertificate(CertificateValue(file)), m_name(std::move(name))
    {
    }
    ~CTracedCertificate() override { g_released.push_back(m_name); }

private:
    std::string m_name;
};

// Takes the place of revocation information. A bare object is enough, because the configuration is
// only asked to hold it and let it go.
class CTracedObject : public RUV::CObject {
public:
    explicit CTracedObject(std::string name) : m_name(std::move(name)) {}
    ~CTracedObject() override { g_released.push_back(m_name); }

private:
    std::string m_name;
};

// Format and certificates play no part in the release order; the class exists for its destructor.
class CTracedCMS : public SIG::CCMS {
public:
    explicit CTracedCMS(RUV::CObjectArray<SIG::CCertificate*> const& certificates)
        : SIG::CCMS(certificates, SIG::eEtsiCadesDetached, nullptr, nullptr)
    {
    }
    ~CTracedCMS() override { g_released.push_back("cms"); }
};

class CTracedTimestampConfiguration : public SIG::BuiltIn::CTimestampConfiguration {
public:
    ~CTracedTimestampConfiguration() override { g_released.push_back("timestamp configuration"); }
};

class CTracedPreparedSignature : public SIG::BuiltIn::CPreparedSignature {
public:
    CTracedPreparedSignature() : SIG::BuiltIn::CPreparedSignature(100) {}
    ~CTracedPreparedSignature() override { g_released.push_back("prepared timestamp"); }
};

// Narrows the API's 16-bit text so that it compares with plain literals. Names expected to be null
// are compared with nullptr directly and not passed through here.
std::string Text(unsigned short const* sz)
{
    return vorlex_test::A(sz);
}

} // namespace

TEST(BuiltInSignatureConfiguration, DefaultsFromTheCertificate)
{
    // The skip returns from the enclosing function, so the macro has to stand in the test body
    // itself, ahead of the first fixture read.
    NEED_FIXTURES();
    // The three RSA certificates expect PSS and the EC one the default padding. The validation
    // value follows the addresses in the certificate: an OCSP address gives 2 with or without a
    // CRL address, and leaf2.der, with neither, gives 0.
    struct {
        char const* szFile;
        char const* szName;
        SIG::TSignaturePaddingType padding;
        bool bECDSA;
        int nValidation;
    } const cases[] = {
        {"leaf.der", "Signer One", SIG::eSignaturePaddingPSS, false, 2},  // CRL and OCSP
        {"ocsp.der", "Signer Ocsp", SIG::eSignaturePaddingPSS, false, 2}, // OCSP only
        {"leaf2.der", "Signer Two", SIG::eSignaturePaddingPSS, false, 0}, // neither
        {"ec.der", "Signer EC", SIG::eSignaturePaddingDefault, true, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szFile);
        // The temporary pointer lives to the end of the statement, so pCertificate has taken its
        // own reference before the temporary drops its one.
        CObjectPtr<SIG::CCertificate> const pCertificate = LoadCertificate(c.szFile).get();
        CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig =
            new SIG::BuiltIn::CSignatureConfiguration(pCertificate);
        // Compares addresses: the configuration keeps the very object it was given.
        EXPECT_EQ(pConfig->GetCertificate().get(), pCertificate.get());
        EXPECT_EQ(Text(pConfig->GetName()), c.szName);
        EXPECT_EQ(pConfig->GetHashAlgorithm(), SIG::eHashSHA256);
        EXPECT_STREQ(pConfig->GetMessageDigestOID(), "2.16.840.1.101.3.4.2.1");
        EXPECT_FALSE(pConfig->HasSHA3());
        EXPECT_EQ(pConfig->GetPaddingType(), c.padding);
        EXPECT_EQ(pConfig->HasECDSA(), c.bECDSA);
        EXPECT_EQ(pConfig->GetSignatureFormat(), SIG::eEtsiCadesDetached);
        EXPECT_STREQ(pConfig->GetSubFilter(), "ETSI.CAdES.detached");
        EXPECT_FALSE(pConfig->GetAddTimeStamp());
        EXPECT_EQ(pConfig->GetValidationInformation(), c.nValidation);
        EXPECT_FALSE(pConfig->IsChainBuilt());
        EXPECT_EQ(pConfig->GetCertificateChain().size(), 0);
        EXPECT_EQ(pConfig->GetRevocationInformation(), nullptr);
        // ASSERT, because the next lines dereference the list. The list object exists from the
        // start, named and empty, whereas the revocation information is null until it is set.
        ASSERT_TRUE(pConfig->GetCertificateList());
        EXPECT_STREQ(pConfig->GetCertificateList()->GetName(), "signature configuration");
        EXPECT_EQ(pConfig->GetCertificateList()->GetSize(), 0);
        EXPECT_EQ(Text(pConfig->GetLocation()), "");
        EXPECT_EQ(Text(pConfig->GetReason()), "");
        EXPECT_EQ(Text(pConfig->GetContactInfo()), "");
    }
}

TEST(BuiltInSignatureConfiguration, ValuesSetThroughTheAPI)
{
    NEED_FIXTURES();
    CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig =
        new SIG::BuiltIn::CSignatureConfiguration(LoadCertificate("leaf.der").get());
    // The number is stored as given even if it names no algorithm: 10 and -1 read back unchanged
    // but have a null OID, as 0 has. Of these rows, 7, 8 and 9 are the SHA-3 ones.
    struct {
        int nHash;
        char const* szOID;
        bool bSHA3;
    } const hashes[] = {
        {0, nullptr, false},
        {1, "1.2.840.113549.2.5", false},
        {3, "1.3.14.3.2.26", false},
        {6, "2.16.840.1.101.3.4.2.3", false},
        {7, "2.16.840.1.101.3.4.2.8", true},
        {8, "2.16.840.1.101.3.4.2.9", true},
        {9, "2.16.840.1.101.3.4.2.10", true},
        {10, nullptr, false},
        {-1, nullptr, false},
    };
    for (auto const& h : hashes) {
        SCOPED_TRACE(h.nHash);
        // One configuration serves all rows, so a value left over from the row before would show:
        // 10 follows 9 and must lose both the OID and the SHA-3 answer.
        pConfig->SetHashAlgorithm(static_cast<SIG::THashAlgorithm>(h.nHash));
        EXPECT_EQ(pConfig->GetHashAlgorithm(), h.nHash);
        EXPECT_STREQ(pConfig->GetMessageDigestOID(), h.szOID);
        EXPECT_EQ(pConfig->HasSHA3(), h.bSHA3);
    }
    // Format numbers without a sub-filter give null and not the text of the format set before.
    for (int n : {0, 3, -2}) {
        pConfig->SetSignatureFormat(static_cast<SIG::TSignatureFormat>(n));
        EXPECT_EQ(pConfig->GetSubFilter(), nullptr) << n;
    }
    pConfig->SetSignatureFormat(SIG::eAdbePkcs7Detached);
    EXPECT_STREQ(pConfig->GetSubFilter(), "adbe.pkcs7.detached");
    // leaf.der gave PSS and validation 2 at construction; the setters override these values
    // derived from the certificate.
    pConfig->SetPaddingType(SIG::eSignaturePaddingPKCS1);
    EXPECT_EQ(pConfig->GetPaddingType(), SIG::eSignaturePaddingPKCS1);
    pConfig->SetAddTimeStamp(true);
    EXPECT_TRUE(pConfig->GetAddTimeStamp());
    pConfig->SetValidationInformation(1);
    EXPECT_EQ(pConfig->GetValidationInformation(), 1);

    std::u16string const where = u"Z\u00FCrich";
    RUV::CBasicString<unsigned short> location(reinterpret_cast<unsigned short const*>(where.c_str()));
    pConfig->SetLocation(location);
    // The second unit is the single 16-bit value 0xFC. Had the text passed through UTF-8, 0xC3
    // would stand here.
    EXPECT_EQ(pConfig->GetLocation()[1], 0xFC);
    pConfig->SetReason(vorlex_test::U8("Approved").c_str());
    EXPECT_EQ(Text(pConfig->GetReason()), "Approved");
    // "Approved" is set first, so the empty answer shows that null clears a text and not merely
    // that none was set.
    pConfig->SetReason(nullptr);
    EXPECT_EQ(Text(pConfig->GetReason()), "");

    // A configuration without certificate answers without one.
    CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pBare =
        new SIG::BuiltIn::CSignatureConfiguration(CObjectPtr<SIG::CCertificate>());
    EXPECT_EQ(pBare->GetName(), nullptr);
    EXPECT_FALSE(pBare->HasECDSA());
    // The PSS default needs an RSA certificate; with no certificate the padding stays at the
    // default value, and the name is null.
    EXPECT_EQ(pBare->GetPaddingType(), SIG::eSignaturePaddingDefault);
    EXPECT_EQ(pBare->GetValidationInformation(), 0);
}

TEST(BuiltInSignatureConfiguration, OtherConfigurations)
{
    CObjectPtr<SIG::BuiltIn::CTimestampConfiguration> const pTimestamp = new SIG::BuiltIn::CTimestampConfiguration();
    EXPECT_EQ(pTimestamp->GetHashAlgorithm(), SIG::eHashSHA256);
    EXPECT_STREQ(pTimestamp->GetMessageDigestOID(), "2.16.840.1.101.3.4.2.1");
    EXPECT_FALSE(pTimestamp->HasSHA3());
    // SHA-3 is set before the unknown hash, so the null OID that follows cannot be a value that
    // was there from the start.
    pTimestamp->SetHashAlgorithm(SIG::eHashSHA3_384);
    EXPECT_TRUE(pTimestamp->HasSHA3());
    pTimestamp->SetHashAlgorithm(SIG::eHashUnknown);
    EXPECT_EQ(pTimestamp->GetMessageDigestOID(), nullptr);

    // Null texts read as empty texts, not null.
    CObjectPtr<SIG::BuiltIn::CPreparedSignatureConfiguration> const pEmpty =
        new SIG::BuiltIn::CPreparedSignatureConfiguration(8192, nullptr, nullptr);
    EXPECT_EQ(pEmpty->GetSize(), 8192u);
    // Guards the index in the next line, which a null name would make invalid.
    ASSERT_NE(pEmpty->GetName(), nullptr);
    EXPECT_EQ(pEmpty->GetName()[0], 0);
    ASSERT_NE(pEmpty->GetSubFilter(), nullptr);
    EXPECT_STREQ(pEmpty->GetSubFilter(), "");
    EXPECT_EQ(pEmpty->GetMessageDigestOID(), nullptr);
    EXPECT_FALSE(pEmpty->HasSHA3());
    EXPECT_FALSE(pEmpty->HasECDSA());
    // 1ull << 33 is 8589934592; a size cut to 32 bits anywhere on the way would read back as 0.
    CObjectPtr<SIG::BuiltIn::CPreparedSignatureConfiguration> const pNamed =
        new SIG::BuiltIn::CPreparedSignatureConfiguration(1ull << 33, vorlex_test::U8("Remote").c_str(),
                                                          "adbe.pkcs7.detached");
    EXPECT_EQ(pNamed->GetSize(), 1ull << 33);
    EXPECT_EQ(Text(pNamed->GetName()), "Remote");
    EXPECT_STREQ(pNamed->GetSubFilter(), "adbe.pkcs7.detached");

    unsigned char const bytes[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    CObjectPtr<SIG::BuiltIn::CExternalSignatureConfiguration> const pExternal =
        new SIG::BuiltIn::CExternalSignatureConfiguration(bytes, sizeof bytes);
    EXPECT_EQ(pExternal->GetName(), nullptr);
    EXPECT_EQ(pExternal->GetSubFilter(), nullptr);
    EXPECT_EQ(pExternal->GetMessageDigestOID(), nullptr);
    EXPECT_FALSE(pExternal->HasSHA3());
    EXPECT_FALSE(pExternal->HasECDSA());
    ASSERT_EQ(pExternal->GetSignatureData().size(), sizeof bytes);
    // A different address with equal octets means the configuration holds its own copy, so the
    // caller's buffer need not outlive the call.
    EXPECT_NE(pExternal->GetSignatureData().data(), bytes);
    EXPECT_EQ(std::memcmp(pExternal->GetSignatureData().data(), bytes, sizeof bytes), 0);

    CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = new SIG::BuiltIn::CPreparedSignature(4096);
    // The size is known at once, while each of the four parts is empty until its setter is called.
    EXPECT_EQ(pPrepared->GetSize(), 4096u);
    EXPECT_FALSE(pPrepared->GetCertificate());
    EXPECT_FALSE(pPrepared->GetCMS());
    EXPECT_FALSE(pPrepared->GetTimestampConfiguration());
    EXPECT_FALSE(pPrepared->GetPreparedTimestamp());

    CObjectPtr<SIG::BuiltIn::CSignature> const pSignature = new SIG::BuiltIn::CSignature();
    EXPECT_EQ(pSignature->GetSize(), 0u);
    // Year 0 is what a signature without a date reports.
    EXPECT_EQ(pSignature->GetDate().year, 0);
    pSignature->SetData(bytes, sizeof bytes);
    ASSERT_EQ(pSignature->GetSize(), sizeof bytes);
    EXPECT_EQ(std::memcmp(pSignature->GetData(), bytes, sizeof bytes), 0);
}

TEST(BuiltInSignatureConfiguration, ReleaseOrder)
{
    NEED_FIXTURES();
    g_released.clear();
    {
        // The traced objects are created inside the calls, so the configuration ends up as their
        // owner, and leaving the block destroys them with it.
        CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> pConfig =
            new SIG::BuiltIn::CSignatureConfiguration(new CTracedCertificate("certificate", "leaf.der"));
        pConfig->GetCertificateList()->AddCertificate(new CTracedCertificate("list", "int.der"));
        pConfig->GetCertificateChain().Add(new CTracedCertificate("chain", "root.der"));
        pConfig->SetRevocationInformation(new CTracedObject("revocation information"));
        // Nothing may be released while the configuration lives; an entry here would mean that one
        // of the setters had not kept its object.
        EXPECT_TRUE(g_released.empty());
    }
    // The reverse of the order in which the block handed the objects over: the certificate goes
    // last.
    EXPECT_EQ(g_released, (std::vector<std::string>{"revocation information", "chain", "list", "certificate"}));

    g_released.clear();
    {
        CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = new SIG::BuiltIn::CPreparedSignature(10000);
        pPrepared->SetCertificate(new CTracedCertificate("certificate", "leaf.der"));
        RUV::CObjectArray<SIG::CCertificate*> certificates;
        // An untraced certificate, so that releasing the CMS logs "cms" and no certificate name of
        // its own.
        certificates.Add(LoadCertificate("leaf.der").get());
        pPrepared->SetCMS(new CTracedCMS(certificates));
        pPrepared->SetTimestampConfiguration(new CTracedTimestampConfiguration());
        pPrepared->SetPreparedTimestamp(new CTracedPreparedSignature());
        EXPECT_TRUE(g_released.empty());
    }
    // Again the reverse of the setting order. The certificate outlives the CMS and both time-stamp
    // parts.
    EXPECT_EQ(g_released,
              (std::vector<std::string>{"prepared timestamp", "timestamp configuration", "cms", "certificate"}));
}
