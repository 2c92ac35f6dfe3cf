// The revocation walk of the signature preparation over a three-level chain served by
// prep_peer.py: OCSP before CRL, both embedding choices with their refusals, the document
// security store and the configuration's revocation information as sources, the pending
// OCSP error, every refusal text, and what openssl says about the gathered answers.
#include <libsig/provider/sigprovider.h>
#include <libsig/revoke/sigcrl.h>
#include <libsig/revoke/sigdss.h>
#include <libsig/revoke/sigocsp.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruverror.h>

#include <gtest/gtest.h>

#include "sign/sigprep_testutil.h"
#include "sign/sigsign_testutil.h"

#include <string>
#include <vector>

namespace {

using namespace sigprep_test;
using sigsign_test::LastCode;
using sigsign_test::LastMessage;

// The signed attribute that holds the gathered answers. As it is signed, its content must be
// settled in the preparation, before the signature is made.
char const kAdobeRevocation[] = "1.2.840.113583.1.1.8";
std::string const kDocument = std::string("%PDF-1.7\n") + std::string(3000, 'r') + "\n%%EOF\n";

// The DER of each member of the [nTag] part of the revocation attribute of a CMS.
std::vector<TBytes> Members(SIG::CDataValue* pCMS, int nTag)
{
    // The attribute is a sequence of tagged wrappers, each around one list: the tests find CRLs
    // under tag 0 and OCSP answers under tag 1. For "leaf" with good answers, tag 1 gives two
    // entries and tag 0 none. The order of the list is kept, and the tests rely on it to know
    // which certificate an entry is about.
    std::vector<TBytes> out;
    RUV::CObjectPtr<SIG::CDataValue> const pSignedData = SIG::CCMS::GetSignedData(pCMS);
    RUV::CObjectPtr<SIG::CDataValue> const pArchival = SIG::CSignedData::GetSignedAttribute(pSignedData.get(), kAdobeRevocation);
    // The condition tests pArchival too, so a CMS without the attribute gives an empty result
    // instead of a null access.
    for (int i = 0; pArchival && i < pArchival->GetCount(); ++i) {
        SIG::CDataValue* const pWrapper = pArchival->GetAt(i);
        // The count is checked here because the list is taken from index 0 of the wrapper just
        // below.
        if (!pWrapper || pWrapper->GetTag() != nTag || pWrapper->GetCount() == 0)
            continue;
        SIG::CDataValue* const pList = pWrapper->GetAt(0);
        for (int j = 0; pList && j < pList->GetCount(); ++j)
            out.push_back(DerOf(pList->GetAt(j)));
    }
    return out;
}

bool HasRevocationAttribute(SIG::CDataValue* pCMS)
{
    RUV::CObjectPtr<SIG::CDataValue> const pSignedData = SIG::CCMS::GetSignedData(pCMS);
    // Tells a missing attribute from one with empty lists; Members gives an empty result for both.
    return static_cast<bool>(SIG::CSignedData::GetSignedAttribute(pSignedData.get(), kAdobeRevocation));
}

int CertificateCount(SIG::CDataValue* pCMS)
{
    RUV::CObjectPtr<SIG::CDataValue> const pSignedData = SIG::CCMS::GetSignedData(pCMS);
    RUV::CObjectPtr<SIG::CDataValue> const pCertificates = SIG::CSignedData::GetCertificates(pSignedData.get());
    // A CMS without a certificates field counts as zero, so a test can compare the number without
    // asking first whether the field is there.
    return pCertificates ? pCertificates->GetCount() : 0;
}

// Walks the chain leaf, inter, root against a peer whose answers each test chooses. Prepare marks
// where the peer's request list stands, and Requests then tells what that one preparation asked
// for.
class SigPrepareRevocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        NEED_PREP_PEER();
        // The caches are static and outlive a session. An answer left by an earlier test would be
        // used without a request, and the request lists the tests compare would come out short.
        SIG::COCSPCache::Clear();
        SIG::CCRLCache::Clear();
        // The peer is shared by the tests as well, so a mode such as "http500" would stay set for
        // the next one.
        CPeer::Get().SetMode("good");
        CPeer::Get().SetCrlMode("good");
        m_pSession = new SIG::BuiltIn::CSession;
    }

    // The choice is a plain int so that tests can pass values outside the enumeration, such as 3
    // and -1. Null comes back when the label cannot be loaded, which callers assert.
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> Config(std::string const& label, int nChoice,
                                                                 SIG::TSignatureFormat format = SIG::eAdbePkcs7Detached)
    {
        RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Configuration(m_pSession.get(), label);
        if (pConfig) {
            pConfig->SetValidationInformation(nChoice);
            pConfig->SetSignatureFormat(format);
        }
        return pConfig;
    }

    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> Prepare(SIG::CSignatureConfiguration* pConfig,
                                                            RUV::CObjectPtr<SIG::CDSS> const& pDSS = {})
    {
        // Must be read before PrepareSignature, or the requests of this very call would be missing
        // from Requests().
        m_nRequests = CPeer::Get().Requests();
        RUV::CObjectPtr<SIG::CPreparedSignature> const pPrepared = m_pSession->PrepareSignature(pConfig, pDSS);
        // The returned pointer takes a reference of its own before pPrepared goes out of scope. A
        // failed preparation gives null, and the tests of refusals rely on that.
        return RUV::ObjectCast<SIG::BuiltIn::CPreparedSignature*>(pPrepared.get());
    }

    std::vector<std::string> Requests() const { return CPeer::Get().RequestsSince(m_nRequests); }

    // The signature made over the prepared one: its bytes, which must fit.
    std::string Sign(SIG::BuiltIn::CSignatureConfiguration* pConfig, SIG::BuiltIn::CPreparedSignature* pPrepared)
    {
        RUV::CObjectPtr<SIG::CHash> const pHash =
            sigsign_test::DocumentHash(m_pSession.get(), pConfig->GetMessageDigestOID(), kDocument);
        RUV::CObjectPtr<SIG::CSignature> const pSignature = m_pSession->CreateSignature(pConfig, pPrepared, pHash);
        EXPECT_TRUE(pSignature) << LastMessage();
        // EXPECT_TRUE does not leave the function, so the null pointer must be caught before
        // GetSize. Callers see the failure as an empty string.
        if (!pSignature)
            return {};
        // The prepared size is an upper bound for the finished signature, with the gathered
        // answers included.
        EXPECT_LE(pSignature->GetSize(), pPrepared->GetSize());
        return sigsign_test::BytesOf(pSignature.get());
    }

    RUV::CObjectPtr<SIG::BuiltIn::CSession> m_pSession;
    size_t m_nRequests = 0;
};

// In the request lists POST is an OCSP query with the number of the certificate asked about: 1001
// is leaf, 1003 is ocsponly and 2 is inter. GET names the CRL that was fetched. The lists are
// compared whole, so their order and the absence of further requests are tested too.
TEST_F(SigPrepareRevocation, EmbedInSignatureTakesOcspForEveryLinkAndNoCrl)
{
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("leaf", SIG::eValidationEmbedInSignature);
    ASSERT_TRUE(pConfig);
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get());
    ASSERT_TRUE(pPrepared) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
    // The leaf first, then inter; the root is not asked about.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"POST 1001", "POST 2"}));
    SIG::CDataValue* const pTemplate = pPrepared->GetCMS().get();
    // The template already holds leaf, inter and root: the certificates go in with the
    // preparation, before anything is signed.
    EXPECT_EQ(CertificateCount(pTemplate), 3);
    EXPECT_TRUE(Members(pTemplate, 0).empty());
    std::vector<TBytes> const answers = Members(pTemplate, 1);
    ASSERT_EQ(answers.size(), 2u);
    // The issuer comes first and the certificate asked about second. The first answer is about
    // leaf and checked against inter; the second is about inter and checked against root.
    std::string out = OpensslOcsp(answers[0], "inter", "leaf");
    EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
    EXPECT_NE(out.find("leaf.pem: good"), std::string::npos) << out;
    out = OpensslOcsp(answers[1], "root", "inter");
    EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
    EXPECT_NE(out.find("inter.pem: good"), std::string::npos) << out;

    // The finished signature carries the attribute, verifies and fits.
    std::string const signature = Sign(pConfig.get(), pPrepared.get());
    ASSERT_FALSE(signature.empty());
    std::string const folder = vorlex_test::NewScratchFolder("prepsig");
    vorlex_test::WriteFile(folder + "/sig.der", signature);
    vorlex_test::WriteFile(folder + "/data.bin", kDocument);
    int status = 0;
    std::string const printed = CPeer::Get().Run("openssl cms -cmsout -print -inform DER -in " +
                                                     vorlex_test::ShellQuote(folder + "/sig.der"),
                                                 &status);
    EXPECT_EQ(status, 0) << printed;
    EXPECT_NE(printed.find("1.2.840.113583.1.1.8"), std::string::npos) << printed;
    // Root alone is given as trusted, so openssl can build the chain just because inter is among
    // the certificates in the CMS.
    std::string const verified = CPeer::Get().Run(
        "openssl cms -verify -binary -inform DER -purpose any -in " + vorlex_test::ShellQuote(folder + "/sig.der") +
            " -content " + vorlex_test::ShellQuote(folder + "/data.bin") + " -CAfile root.pem -out /dev/null",
        &status);
    EXPECT_EQ(status, 0) << verified;
}

TEST_F(SigPrepareRevocation, EveryChoiceAndFormat)
{
    // What one pair of choice and format must lead to. In a refused row the certificate count and
    // the attribute flag are not looked at, because the loop goes on to the next row before those
    // checks.
    struct SCase {
        int nChoice;
        SIG::TSignatureFormat format;
        bool bRefused;
        int nCertificates; // in the CMS
        size_t nStored;    // entries of the store afterwards
        bool bAttribute;
    };
    // Choice 0 gathers nothing, 1 embeds in the signature and 2 in the document. The 4 stored
    // entries are the certificates inter and root and the OCSP answers for leaf and inter. The
    // signer's certificate stays in the CMS, which leaves 1 of 3 there.
    SCase const cases[] = {
        {0, SIG::eAdbePkcs7Detached, false, 3, 0, false}, {0, SIG::eEtsiCadesDetached, false, 3, 0, false},
        {1, SIG::eAdbePkcs7Detached, false, 3, 0, true},  {1, SIG::eEtsiCadesDetached, true, 0, 0, false},
        {2, SIG::eAdbePkcs7Detached, false, 1, 4, false}, {2, SIG::eEtsiCadesDetached, false, 1, 4, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.nChoice) + " format " + std::to_string(c.format));
        // Without this the second row with the same choice could take its answers from the cache,
        // and the count of two requests would fail.
        SIG::COCSPCache::Clear();
        SStore store;
        RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("leaf", c.nChoice, c.format);
        ASSERT_TRUE(pConfig);
        RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get(), store.Make());
        // Checked before the branch for refused rows, so it also shows that a refusal leaves the
        // store empty.
        EXPECT_EQ(store.Entries(), c.nStored);
        if (c.bRefused) {
            EXPECT_FALSE(pPrepared);
            EXPECT_TRUE(Requests().empty());
            continue;
        }
        ASSERT_TRUE(pPrepared) << LastMessage();
        // Two requests are one OCSP query each for leaf and inter. Root ends the chain and is not
        // asked about.
        EXPECT_EQ(Requests().size(), c.nChoice == 0 ? 0u : 2u);
        EXPECT_EQ(CertificateCount(pPrepared->GetCMS().get()), c.nCertificates);
        EXPECT_EQ(HasRevocationAttribute(pPrepared->GetCMS().get()), c.bAttribute);
        std::string const signature = Sign(pConfig.get(), pPrepared.get());
        ASSERT_FALSE(signature.empty());
        // The chain file holds inter too: the store may have taken it out of the CMS.
        std::string const folder = vorlex_test::NewScratchFolder("prepsig");
        vorlex_test::WriteFile(folder + "/sig.der", signature);
        vorlex_test::WriteFile(folder + "/data.bin", kDocument);
        int status = 0;
        std::string const verified = CPeer::Get().Run(
            "openssl cms -verify -binary -inform DER -purpose any -in " + vorlex_test::ShellQuote(folder + "/sig.der") +
                " -content " + vorlex_test::ShellQuote(folder + "/data.bin") +
                " -CAfile chain.pem -out /dev/null",
            &status);
        EXPECT_EQ(status, 0) << verified;
    }
}

// For this certificate the walk goes straight to the CRL, while its issuer inter still has OCSP.
// The source is thus chosen for each certificate and not once for the chain.
TEST_F(SigPrepareRevocation, EmbedInSignatureWithCrlOnlyCertificates)
{
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("crlonly", SIG::eValidationEmbedInSignature);
    ASSERT_TRUE(pConfig);
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get());
    ASSERT_TRUE(pPrepared) << LastMessage();
    EXPECT_EQ(Requests(), (std::vector<std::string>{"GET /inter.crl", "POST 2"}));
    // One CRL under tag 0 for the signer and one OCSP answer under tag 1 for inter: a single
    // attribute can hold both kinds.
    std::vector<TBytes> const crls = Members(pPrepared->GetCMS().get(), 0);
    ASSERT_EQ(crls.size(), 1u);
    EXPECT_TRUE(OpensslCrlVerifies(crls[0], "inter"));
    EXPECT_EQ(Members(pPrepared->GetCMS().get(), 1).size(), 1u);
    EXPECT_FALSE(Sign(pConfig.get(), pPrepared.get()).empty());
}

TEST_F(SigPrepareRevocation, AnUnknownOcspStatusIsSettledByTheCrl)
{
    CPeer::Get().SetMode("unknown");
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("leaf", SIG::eValidationEmbedInSignature);
    ASSERT_TRUE(pConfig);
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get());
    ASSERT_TRUE(pPrepared) << LastMessage();
    // The pending OCSP error does not outlive the CRL that settles the certificate.
    EXPECT_EQ(LastCode(), 0u);
    // For each certificate OCSP is asked first and the CRL is fetched when the answer settles
    // nothing. The walk finishes with leaf before it turns to inter.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"POST 1001", "GET /inter.crl", "POST 2", "GET /root.crl"}));
    std::vector<TBytes> const crls = Members(pPrepared->GetCMS().get(), 0);
    ASSERT_EQ(crls.size(), 2u);
    EXPECT_TRUE(OpensslCrlVerifies(crls[0], "inter"));
    EXPECT_TRUE(OpensslCrlVerifies(crls[1], "root"));
    // The answers with status unknown were received but prove nothing, so they are not embedded;
    // the two CRLs take their place.
    EXPECT_TRUE(Members(pPrepared->GetCMS().get(), 1).empty());
}

TEST_F(SigPrepareRevocation, RevokedCertificatesAreRefused)
{
    struct SCase {
        char const* szMode;
        char const* szText;
    };
    // The mode decides which source proves the revocation. With "good" the OCSP answer does it;
    // with "unknown" that answer is of no use and the CRL is read. The text has to name the source
    // that was used.
    SCase const cases[] = {
        {"good", "The certificate 'Prep Test revoked' has been revoked according to OCSP response."},
        {"unknown", "The certificate 'Prep Test revoked' has been revoked according to CRL."},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szMode);
        // The cache must be emptied before the mode changes, or an answer from the first case
        // would be used in the second and the text would still speak of OCSP.
        SIG::COCSPCache::Clear();
        CPeer::Get().SetMode(c.szMode);
        for (int nChoice : {1, 2}) {
            SStore store;
            RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("revoked", nChoice);
            ASSERT_TRUE(pConfig);
            EXPECT_FALSE(Prepare(pConfig.get(), store.Make()));
            EXPECT_EQ(LastCode(), 0x80300103u);
            EXPECT_EQ(LastMessage(), c.szText);
            // The refusal must leave nothing behind in the store, for either choice.
            EXPECT_EQ(store.Entries(), 0u);
        }
    }
}

TEST_F(SigPrepareRevocation, OcspFailuresWithoutCrl)
{
    // An answer that does not name the certificate is logged and signing goes on.
    CPeer::Get().SetMode("other");
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("ocsponly", SIG::eValidationEmbedInSignature);
    ASSERT_TRUE(pConfig);
    {
        // The block limits the log to this one preparation, so messages of the failures further
        // down are not taken for its own.
        CLog log;
        RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get());
        ASSERT_TRUE(pPrepared) << LastMessage();
        EXPECT_TRUE(log.Has("OCSP response is missing cert status of \"Prep Test ocsponly\"."));
        // No CRL can take over for this certificate. Lacking data is treated differently from
        // revoked: it is noted in the log and the signature is prepared without an answer for it.
        EXPECT_TRUE(log.Has("No OCSP or CRL available for certificate \"Prep Test ocsponly\"."));
        // inter's answer is no better; its CRL settles it.
        EXPECT_EQ(Requests(), (std::vector<std::string>{"POST 1003", "POST 2", "GET /root.crl"}));
        EXPECT_TRUE(Members(pPrepared->GetCMS().get(), 1).empty());
        EXPECT_EQ(Members(pPrepared->GetCMS().get(), 0).size(), 1u);
    }

    // A download that fails fails the call with its error.
    SIG::COCSPCache::Clear();
    // The difference from the case above is the kind of failure: there an answer arrived that did
    // not help, here none arrives. As no CRL can be tried, the error ends the walk and inter is
    // not asked about.
    CPeer::Get().SetMode("http500");
    EXPECT_FALSE(Prepare(pConfig.get()));
    EXPECT_EQ(LastCode(), 0x80300020u);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"POST 1003"}));

    // A forged answer under the issuer's name fails with the client's text and reason.
    SIG::COCSPCache::Clear();
    CPeer::Get().SetMode("forged");
    EXPECT_FALSE(Prepare(pConfig.get()));
    EXPECT_EQ(LastCode(), 0x80301018u);
    // rfind with position 0 tests for a prefix and yields 0 on a match. The full message goes on
    // with a reason, which this check leaves open.
    EXPECT_EQ(LastMessage().rfind("OCSP response provided from server for certificate 'Prep Test ocsponly' is invalid.", 0), 0u)
        << LastMessage();
}

// The same mode makes the preparation fail for "ocsponly". Here a CRL is at hand, so the invalid
// answer is dropped, leaf is settled by the CRL of inter and the call succeeds.
TEST_F(SigPrepareRevocation, AForgedOcspAnswerFallsBackToTheCrl)
{
    CPeer::Get().SetMode("forged");
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("leaf", SIG::eValidationEmbedInSignature);
    ASSERT_TRUE(pConfig);
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get());
    ASSERT_TRUE(pPrepared) << LastMessage();
    EXPECT_EQ(Requests(), (std::vector<std::string>{"POST 1001", "GET /inter.crl", "POST 2"}));
    // The CRL stands in for the rejected answer about leaf; the answer for inter is valid, so no
    // second CRL is needed.
    EXPECT_EQ(Members(pPrepared->GetCMS().get(), 0).size(), 1u);
    // Only inter's answer, which root signed.
    std::vector<TBytes> const answers = Members(pPrepared->GetCMS().get(), 1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(OpensslOcsp(answers[0], "root", "inter").find("inter.pem: good"), std::string::npos);
}

TEST_F(SigPrepareRevocation, ACrlNotSignedByTheIssuerIsRefused)
{
    // This certificate is settled by its CRL alone, so a CRL that does not verify leaves no other
    // source and the call fails. An invalid OCSP answer is different when a CRL can follow it.
    CPeer::Get().SetCrlMode("forged");
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("crlonly", SIG::eValidationEmbedInSignature);
    ASSERT_TRUE(pConfig);
    CLog log;
    EXPECT_FALSE(Prepare(pConfig.get()));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage().rfind("The CRL provided for certificate 'Prep Test crlonly' is invalid.", 0), 0u)
        << LastMessage();
    EXPECT_TRUE(log.Has("CRL response for \"Prep Test crlonly\" invalid."));
}

TEST_F(SigPrepareRevocation, RefusalsBeforeAnyRequest)
{
    struct SCase {
        char const* szLabel;
        int nChoice;
        SIG::TSignatureFormat format;
        bool bStore;
        TPDFErrorCode code;
        char const* szText;
    };
    // The rows fail for different reasons: a format that forbids the attribute, a missing store
    // and two numbers outside the choices. The row with 3 is given a store, so the refusal cannot
    // be put down to a missing one.
    SCase const cases[] = {
        {"leaf", 1, SIG::eEtsiCadesDetached, false, 0x80300103u,
         "Validation information value 'EmbedInSignature' not allowed for signature format 'ETSI_CAdES_detached'."},
        {"leaf", 2, SIG::eAdbePkcs7Detached, false, 0x80300103u,
         "Validation information value 'EmbedInDocument' requires writable DSS."},
        {"leaf", 3, SIG::eAdbePkcs7Detached, true, 0x80300103u, "Invalid value of validation information configuration."},
        {"leaf", -1, SIG::eAdbePkcs7Detached, false, 0x80300103u, "Invalid value of validation information configuration."},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szText);
        SStore store;
        RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config(c.szLabel, c.nChoice, c.format);
        ASSERT_TRUE(pConfig);
        // Both branches of the conditional must have one type, so the case without a store is
        // written as an empty pointer.
        EXPECT_FALSE(Prepare(pConfig.get(), c.bStore ? store.Make() : RUV::CObjectPtr<SIG::CDSS>()));
        EXPECT_EQ(LastCode(), c.code);
        EXPECT_EQ(LastMessage(), c.szText);
        // The settings are judged before the network is used, so a wrong configuration costs no
        // request.
        EXPECT_TRUE(Requests().empty());
    }

    // A store without its arrays is no store.
    RUV::CObjectPtr<SIG::CDSS> const pHollow = new SIG::CDSS(nullptr, nullptr, nullptr);
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pInDocument = Config("leaf", SIG::eValidationEmbedInDocument);
    ASSERT_TRUE(pInDocument);
    EXPECT_FALSE(Prepare(pInDocument.get(), pHollow));
    EXPECT_EQ(LastMessage(), "Validation information value 'EmbedInDocument' requires writable DSS.");
    EXPECT_TRUE(Requests().empty());

    // The issuer must be in the chain.
    RUV::CObjectPtr<SIG::BuiltIn::CCertificate> const pLone =
        sigsign_test::CertificateWithKey(CPeer::Get().Path("leaf.pem"), CPeer::Get().Path("leaf.key"));
    ASSERT_TRUE(pLone);
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = new SIG::BuiltIn::CSignatureConfiguration(pLone.get());
    pConfig->SetValidationInformation(SIG::eValidationEmbedInSignature);
    EXPECT_FALSE(Prepare(pConfig.get()));
    EXPECT_EQ(LastCode(), 0x80300105u);
    EXPECT_EQ(LastMessage(), "The issuer certificate 'Prep Test Inter' is missing but required to get revocation information.");
    EXPECT_TRUE(Requests().empty());
}

TEST_F(SigPrepareRevocation, ChoicesNeedNothingWhenNoCertificateNeedsData)
{
    // The provider fixtures name no revocation source: neither the format nor the store
    // matter, and nothing is asked.
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig =
        sigsign_test::Configuration(m_pSession.get(), "p256");
    ASSERT_TRUE(pConfig);
    SStore store;
    // A store that cannot be written is refused for EmbedInDocument when data must be gathered.
    // Here it has to be accepted with that choice.
    store.SetWriteable(false);
    // Choice 3 is refused as invalid in RefusalsBeforeAnyRequest but passes here: the choice is
    // examined when a certificate needs revocation data, and none of this chain does. The same
    // holds for choice 1 with the CAdES format.
    for (int nChoice : {0, 1, 2, 3}) {
        for (SIG::TSignatureFormat format : {SIG::eAdbePkcs7Detached, SIG::eEtsiCadesDetached}) {
            SCOPED_TRACE(std::to_string(nChoice) + " format " + std::to_string(format));
            pConfig->SetValidationInformation(nChoice);
            pConfig->SetSignatureFormat(format);
            RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get(), store.Make());
            ASSERT_TRUE(pPrepared) << LastMessage();
            EXPECT_EQ(LastCode(), 0u);
            EXPECT_FALSE(HasRevocationAttribute(pPrepared->GetCMS().get()));
            // Nothing could be moved into the read-only store.
            EXPECT_EQ(CertificateCount(pPrepared->GetCMS().get()), 3);
        }
    }
    // The counters also count adds that fail, as
    // AStoreThatTakesNothingKeepsTheCertificatesInTheCms shows. A sum of zero means the read-only
    // store was not even tried.
    EXPECT_EQ(store.pCerts->m_nAdds + store.pOCSPs->m_nAdds + store.pCRLs->m_nAdds, 0);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(SigPrepareRevocation, EmbedInDocumentFillsTheStore)
{
    SStore store;
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("leaf", SIG::eValidationEmbedInDocument);
    ASSERT_TRUE(pConfig);
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get(), store.Make());
    ASSERT_TRUE(pPrepared) << LastMessage();
    EXPECT_EQ(Requests(), (std::vector<std::string>{"POST 1001", "POST 2"}));
    // The chain's certificates went into the store and left the CMS; the signer stays.
    EXPECT_FALSE(HasRevocationAttribute(pPrepared->GetCMS().get()));
    EXPECT_EQ(CertificateCount(pPrepared->GetCMS().get()), 1);
    // The two issuers are stored in chain order, inter and then root. The signer's certificate is
    // not stored, because it stays in the CMS.
    ASSERT_EQ(store.pCerts->m_entries.size(), 2u);
    EXPECT_EQ(store.pCerts->m_entries[0], FileBytes(CPeer::Get().Path("inter.der")));
    EXPECT_EQ(store.pCerts->m_entries[1], FileBytes(CPeer::Get().Path("root.der")));
    ASSERT_EQ(store.pOCSPs->m_entries.size(), 2u);
    EXPECT_TRUE(store.pCRLs->m_entries.empty());
    std::string out = OpensslOcsp(store.pOCSPs->m_entries[0], "inter", "leaf");
    EXPECT_NE(out.find("Response verify OK"), std::string::npos) << out;
    EXPECT_NE(out.find("leaf.pem: good"), std::string::npos) << out;
    out = OpensslOcsp(store.pOCSPs->m_entries[1], "root", "inter");
    EXPECT_NE(out.find("inter.pem: good"), std::string::npos) << out;
    EXPECT_FALSE(Sign(pConfig.get(), pPrepared.get()).empty());

    // A read-only store that covers every certificate serves without a request, and the
    // certificates it holds stay out of the CMS.
    SIG::COCSPCache::Clear();
    CPeer::Get().SetMode("http500");
    CPeer::Get().SetCrlMode("missing");
    store.SetWriteable(false);
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pAgain = Config("leaf", SIG::eValidationEmbedInDocument);
    // Make is called again on the same arrays, so the read-only store still holds the four entries
    // of the first preparation.
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pCovered = Prepare(pAgain.get(), store.Make());
    ASSERT_TRUE(pCovered) << LastMessage();
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(CertificateCount(pCovered->GetCMS().get()), 1);
    EXPECT_EQ(store.Entries(), 4u);

    // EmbedInSignature looks there too.
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pInSignature = Config("leaf", SIG::eValidationEmbedInSignature);
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pFromStore = Prepare(pInSignature.get(), store.Make());
    ASSERT_TRUE(pFromStore) << LastMessage();
    EXPECT_TRUE(Requests().empty());
    // What the store already proves is not copied into the signature, so the attribute is absent.
    // The certificates do stay in the CMS with this choice, three of them, though the store holds
    // two.
    EXPECT_FALSE(HasRevocationAttribute(pFromStore->GetCMS().get()));
    EXPECT_EQ(CertificateCount(pFromStore->GetCMS().get()), 3);

    // One certificate it does not cover needs it writable.
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pOther = Config("crlonly", SIG::eValidationEmbedInDocument);
    EXPECT_FALSE(Prepare(pOther.get(), store.Make()));
    EXPECT_EQ(LastCode(), 0x80300103u);
    EXPECT_EQ(LastMessage(), "Validation information value 'EmbedInDocument' requires writable DSS.");
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(store.Entries(), 4u);
}

TEST_F(SigPrepareRevocation, AStoreThatTakesNothingKeepsTheCertificatesInTheCms)
{
    SStore store;
    // Adding certificates and OCSP answers fails while adding CRLs still works, so one preparation
    // shows both outcomes.
    store.pCerts->m_bAddFails = true;
    store.pOCSPs->m_bAddFails = true;
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("crlonly", SIG::eValidationEmbedInDocument);
    ASSERT_TRUE(pConfig);
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get(), store.Make());
    // The adds' results are ignored: the CRL went in, the rest did not.
    ASSERT_TRUE(pPrepared) << LastMessage();
    EXPECT_EQ(LastCode(), 0u);
    // A certificate leaves the CMS only when the store has taken it. If it were removed in spite
    // of the failed add, neither place would hold it and the chain could not be built.
    EXPECT_EQ(CertificateCount(pPrepared->GetCMS().get()), 3);
    // The adds that were tried: inter and root as certificates, and one OCSP answer, the one about
    // inter. The signer is settled by the CRL checked below.
    EXPECT_EQ(store.pCerts->m_nAdds, 2);
    EXPECT_EQ(store.pOCSPs->m_nAdds, 1);
    ASSERT_EQ(store.pCRLs->m_entries.size(), 1u);
    EXPECT_TRUE(OpensslCrlVerifies(store.pCRLs->m_entries[0], "inter"));
}

TEST_F(SigPrepareRevocation, AStoreThatProvesRevocationIsNotSignedWith)
{
    // The store's answer says revoked: no request, no signature.
    RUV::CObjectPtr<SIG::CDataValue> const pAnswer =
        SIG::COCSPCache(true).GetResponse(m_pSession.get(), Certificate("revoked"), Certificate("inter"));
    ASSERT_TRUE(pAnswer) << LastMessage();
    for (int nChoice : {1, 2}) {
        SCOPED_TRACE(nChoice);
        SStore store;
        // Put straight into the array, as if an earlier signature had left it there; Add is not
        // called.
        store.pOCSPs->m_entries.push_back(DerOf(pAnswer.get()));
        RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("revoked", nChoice);
        ASSERT_TRUE(pConfig);
        EXPECT_FALSE(Prepare(pConfig.get(), store.Make()));
        EXPECT_EQ(LastMessage(), "The certificate 'Prep Test revoked' has been revoked according to OCSP response.");
        EXPECT_TRUE(Requests().empty());
    }
    // The same for a CRL of the store that lists it.
    SStore store;
    store.pCRLs->m_entries.push_back(FileBytes(CPeer::Get().Path("inter-crl.der")));
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("crlonly", SIG::eValidationEmbedInDocument);
    ASSERT_TRUE(pConfig);
    // crlonly is not listed: the store's CRL covers it and nothing is fetched for it.
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get(), store.Make());
    ASSERT_TRUE(pPrepared) << LastMessage();
    // The CRL of inter speaks for the certificates inter issued, so it settles crlonly. It says
    // nothing about inter itself, which still takes one OCSP request.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"POST 2"}));
}

TEST_F(SigPrepareRevocation, TheConfigurationsRevocationInformationComesBeforeTheNetwork)
{
    RUV::CObjectPtr<SIG::CRevocationInformation> const pRI = new SIG::CRevocationInformation;
    // Both answers are fetched while the peer still works: leaf with its issuer inter, then inter
    // with its issuer root. This has to come before the peer is switched to failing below.
    for (auto const& link : {std::make_pair("leaf", "inter"), std::make_pair("inter", "root")}) {
        RUV::CObjectPtr<SIG::CDataValue> const pAnswer =
            SIG::COCSPCache(true).GetResponse(m_pSession.get(), Certificate(link.first), Certificate(link.second));
        ASSERT_TRUE(pAnswer) << LastMessage();
        pRI->AddOCSP(pAnswer);
    }
    CPeer::Get().SetMode("http500");
    CPeer::Get().SetCrlMode("missing");
    // Fetching the answers may have filled the cache as well. Emptying it makes sure that the
    // preparation takes them from the configuration.
    SIG::COCSPCache::Clear();
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pConfig = Config("leaf", SIG::eValidationEmbedInSignature);
    ASSERT_TRUE(pConfig);
    pConfig->SetRevocationInformation(pRI.get());
    RUV::CObjectPtr<SIG::BuiltIn::CPreparedSignature> const pPrepared = Prepare(pConfig.get());
    ASSERT_TRUE(pPrepared) << LastMessage();
    EXPECT_TRUE(Requests().empty());
    // Unlike answers found in the store, those from the configuration are embedded in the
    // signature, here one for each of the two links.
    EXPECT_EQ(Members(pPrepared->GetCMS().get(), 1).size(), 2u);

    // A CRL there that lists the certificate refuses it.
    RUV::CObjectPtr<SIG::CRevocationInformation> const pCRLs = new SIG::CRevocationInformation;
    TBytes const crl = FileBytes(CPeer::Get().Path("inter-crl.der"));
    RUV::CBuffer<unsigned char, false, 8ul> buffer(RUV::CSlice<unsigned char const>(crl.data(), crl.size()));
    pCRLs->AddCRL(SIG::CCRLResponse::Decode(std::move(buffer)));
    RUV::CObjectPtr<SIG::BuiltIn::CSignatureConfiguration> const pRevoked = Config("revoked", SIG::eValidationEmbedInSignature);
    ASSERT_TRUE(pRevoked);
    pRevoked->SetRevocationInformation(pCRLs.get());
    // The peer still fails for OCSP and CRL alike, so the revocation can be known just from the
    // CRL in the configuration. A walk that went to the network first would end with a download
    // error instead of this text.
    EXPECT_FALSE(Prepare(pRevoked.get()));
    EXPECT_EQ(LastMessage(), "The certificate 'Prep Test revoked' has been revoked according to CRL.");
    EXPECT_TRUE(Requests().empty());
}

} // namespace
