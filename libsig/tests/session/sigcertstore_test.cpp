// Certificate lists, the lazy store, chains and issuer/signer matching on certificates made
// by openssl at test time: chains against openssl verify -show_chain, signers of CMS made by
// openssl cms -sign, signing-certificate hashes from openssl dgst.
#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/cms/sigcms.h>
#include <libsig/session/sigcertstore.h>
#include <libsig/session/sigsession.h>

#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstring.h>

#include "cert/sigcert_testutil.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include "sigsession_testutil.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using sigcert_test::Fixtures;
using sigcert_test::Hex;
using vorlex_test::A;
using vorlex_test::U;
using vorlex_test::U8;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and must
// leave the test itself. An empty skip text means that the tests can run; otherwise it is the
// reason shown.
#define NEED_FIXTURES()                                                                                              \
    do {                                                                                                             \
        if (!Fixtures().skip.empty())                                                                                \
            GTEST_SKIP() << Fixtures().skip;                                                                         \
    } while (0)

using TCert = RUV::CObjectPtr<SIG::CEmbeddedCertificate>;

// Tests count on a new object for a repeated name: FindByFingerprint tells two objects of "leaf"
// apart by their address.
TCert Cert(char const* szName)
{
    return Fixtures().Certificate(szName);
}

// Keeps the order of the names. It matters, since several fixtures share a display name and a
// lookup may take the first that fits.
RUV::CObjectPtr<SIG::CCertificateList> List(std::initializer_list<char const*> names)
{
    RUV::CObjectPtr<SIG::CCertificateList> const p = new SIG::CCertificateList("test");
    for (char const* sz : names)
        p->AddCertificate(Cert(sz));
    return p;
}

// The fixture whose fingerprint the certificate has.
std::string NameOf(SIG::CCertificate* p)
{
    if (!p)
        return "(null)";
    std::string const fp = Hex(p->GetSha1FP(), ":");
    // The keys used here are made of a fixture name and a kind: "leaf sha1" ends in the five
    // characters " sha1", and cutting them off leaves "leaf". The size check keeps compare from
    // starting before the string and refuses an empty name.
    for (auto const& [key, value] : Fixtures().peer) {
        if (value == fp && key.size() > 5 && key.compare(key.size() - 5, 5, " sha1") == 0)
            return key.substr(0, key.size() - 5);
    }
    return "(unknown)";
}

// Log lines of the "libsig" logger while the object lives.
class CLogLines {
public:
    CLogLines()
    {
        // The callback holds this object's address, so the object must stay where it is until its
        // destructor has run. The text is copied, because m.message need not outlive the call.
        RUV::Logging::CLogger::InitializeCallback([this](RUV::Logging::LogMessage const& m) {
            m_lines.emplace_back(std::string(m.message), m.level);
        });
        // Incomplete chains, missing issuers and hash mismatches are logged at info level, so that
        // level must be let through for the tests to see them.
        RUV::Logging::CLogger::GetInstance().SetLogLevel("libsig", RUV::Logging::info);
    }
    ~CLogLines() { RUV::Logging::CLogger::Initialize(); }
    std::vector<std::pair<std::string, int>> m_lines;
};

// ---------------------------------------------------------------------------
// Lookups in a list.

TEST(CertificateList, FindByFingerprint)
{
    NEED_FIXTURES();
    RUV::CObjectPtr<SIG::CCertificateList> const pList = List({});
    TCert const pLeaf = Cert("leaf");
    unsigned char const* pFP = pLeaf->GetSha1FP()->GetData();
    EXPECT_FALSE(pList->FindCertificate(pFP, nullptr, nullptr, nullptr));
    // The index, still empty, is built on the next lookup.
    pList->AddCertificate(Cert("root"));
    pList->AddCertificate(pLeaf);
    EXPECT_EQ(pList->FindCertificate(pFP, nullptr, nullptr, nullptr).get(), pLeaf.get());
    // Kept current from then on; among equal certificates the one entered last is found.
    TCert const pInter = Cert("inter");
    pList->AddCertificate(pInter);
    EXPECT_EQ(pList->FindCertificate(pInter->GetSha1FP()->GetData(), nullptr, nullptr, nullptr).get(), pInter.get());
    TCert const pLeafAgain = Cert("leaf");
    pList->AddCertificate(pLeafAgain);
    EXPECT_EQ(pList->FindCertificate(pFP, nullptr, nullptr, nullptr).get(), pLeafAgain.get());
    // The second "leaf" is kept as an entry of its own: the order is root, leaf, inter, leaf.
    // Indexes outside 0 to 3 give null instead of failing.
    EXPECT_EQ(pList->GetSize(), 4);
    EXPECT_FALSE((*pList)[-1]);
    EXPECT_FALSE((*pList)[4]);
    EXPECT_EQ((*pList)[1].get(), pLeaf.get());
    EXPECT_STREQ(pList->GetName(), "test");
    RUV::CObjectPtr<SIG::CCertificateList> const pUnnamed = new SIG::CCertificateList(nullptr);
    EXPECT_STREQ(pUnnamed->GetName(), "");
}

TEST(CertificateList, FindBySerialAndNames)
{
    NEED_FIXTURES();
    RUV::CObjectPtr<SIG::CCertificateList> const pList = List({"v1", "serial", "root", "inter"});
    auto const issuer = U(u"Example CA");
    // Colons, spaces and case are ignored, and an odd number of digits gets a leading zero: a1b
    // becomes 0A1B. Beyond that the bytes must be equal, so 81 does not find the serial that 0081
    // finds.
    struct {
        char16_t const* szSerial;
        char const* szFound;
    } const cases[] = {
        {u"0A1B", "serial"}, {u"0a:1b", "serial"}, {u"a1b", "serial"}, {u"A 1 B", "serial"},
        {u"0081", "v1"},     {u"81", "(null)"},    {u"0A1C", "(null)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(A(U(c.szSerial).c_str()));
        // The subject plays no part when issuer and serial are given.
        auto const wrong = U(u"Nobody");
        EXPECT_EQ(NameOf(pList->FindCertificate(nullptr, wrong.c_str(), issuer.c_str(), U(c.szSerial).c_str())),
                  c.szFound);
    }
    // More than 256 digits match nothing.
    std::u16string const longSerial(300, u'1');
    EXPECT_FALSE(pList->FindCertificate(nullptr, nullptr, issuer.c_str(),
                                        reinterpret_cast<unsigned short const*>(longSerial.c_str())));
    // By subject: the first with that display name, whatever its issuer; with an issuer too.
    auto const subject = U(u"Example CA");
    // "inter" carries the same display name, so root is found because it was entered earlier.
    EXPECT_EQ(NameOf(pList->FindCertificate(nullptr, subject.c_str(), nullptr, nullptr)), "root");
    EXPECT_EQ(NameOf(pList->FindCertificate(nullptr, subject.c_str(), issuer.c_str(), nullptr)), "root");
    auto const other = U(u"Other");
    EXPECT_FALSE(pList->FindCertificate(nullptr, subject.c_str(), other.c_str(), nullptr));
    EXPECT_FALSE(pList->FindCertificate(nullptr, nullptr, nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// The lazy store.

class CTestLazyStore : public SIG::CLazyLoadingStore {
public:
    CTestLazyStore(std::vector<char const*> names, bool bThrow = false)
        : SIG::CLazyLoadingStore("lazy"), m_names(std::move(names)), m_bThrow(bThrow)
    {
    }
    int m_nLoads = 0;
    int m_nSeenDuringLoad = -1;

protected:
    // Runs inside the first operation that needs the list. The throw comes after the certificates
    // are added, which lets the test check what a failed load leaves behind.
    void OnLoad(RUV::CObjectPtr<SIG::CCertificateList> const& pList) override
    {
        // The GetSize call below would recurse without end if it started another load. The list
        // already counts as present but is still empty at that point, hence the 0 that LoadsOnce
        // expects.
        ++m_nLoads;
        // The store's own operations see the list already during the load.
        m_nSeenDuringLoad = GetSize();
        for (char const* sz : m_names)
            pList->AddCertificate(Cert(sz));
        if (m_bThrow)
            throw std::runtime_error("load failed");
    }

private:
    std::vector<char const*> m_names;
    bool m_bThrow;
};

TEST(LazyLoadingStore, LoadsOnce)
{
    NEED_FIXTURES();
    RUV::CObjectPtr<CTestLazyStore> const pStore = new CTestLazyStore({"root", "inter", "leaf"});
    EXPECT_EQ(pStore->m_nLoads, 0);
    EXPECT_EQ(pStore->GetSize(), 3);
    EXPECT_EQ(pStore->GetSize(), 3);
    EXPECT_EQ(NameOf(pStore->GetIssuerCertificate(Cert("leaf"))), "inter");
    auto const subject = U(u"Leaf");
    EXPECT_EQ(NameOf(pStore->FindCertificate(nullptr, subject.c_str(), nullptr, nullptr)), "leaf");
    // Goes into the loaded list behind the three names, which is why v1 is found at index 3.
    EXPECT_TRUE(pStore->AddCertificate(Cert("v1")));
    EXPECT_EQ(NameOf((*pStore)[3]), "v1");
    EXPECT_EQ(pStore->m_nLoads, 1);
    EXPECT_EQ(pStore->m_nSeenDuringLoad, 0);
    EXPECT_STREQ(pStore->GetName(), "lazy");

    RUV::CObjectPtr<CTestLazyStore> const pEmpty = new CTestLazyStore({});
    // A list that stays empty counts as loaded too; the load count of 1 below covers both this
    // call and the lookup.
    EXPECT_EQ(pEmpty->GetSize(), 0);
    EXPECT_FALSE(pEmpty->FindCertificate(nullptr, subject.c_str(), nullptr, nullptr));
    EXPECT_EQ(pEmpty->m_nLoads, 1);

    // A load that throws passes the exception on and is not repeated.
    RUV::CObjectPtr<CTestLazyStore> const pThrowing = new CTestLazyStore({"root"}, true);
    EXPECT_THROW(pThrowing->GetSize(), std::runtime_error);
    // The certificate added ahead of the throw stays in the store, so the size is 1 even though
    // the load failed.
    EXPECT_EQ(pThrowing->GetSize(), 1);
    EXPECT_EQ(pThrowing->m_nLoads, 1);
}

// ---------------------------------------------------------------------------
// Chains.

// A store that counts its questions and answers from a table.
class CTableStore : public SIG::CCertificateStore {
public:
    // Pairs of certificate and issuer. The first pair that matches by Equals answers, so a
    // different object of the same certificate is recognised.
    std::vector<std::pair<TCert, TCert>> m_issuers;
    int m_nAsked = 0;

    RUV::CObjectPtr<SIG::CCertificate> FindCertificate(unsigned char const*, unsigned short const*,
                                                       unsigned short const*, unsigned short const*) override
    {
        return {};
    }
    RUV::CObjectPtr<SIG::CCertificate> GetIssuerCertificate(SIG::CCertificate* p) override
    {
        // Counts questions without an answer too, so that 0 proves that the store was not asked at
        // all.
        ++m_nAsked;
        for (auto const& [pOf, pIssuer] : m_issuers) {
            if (pOf->Equals(p))
                return pIssuer.get();
        }
        return {};
    }
};

// Joins the subjects in chain order with " | ", the form in which the fixtures keep the chains
// built by openssl, so the two can be compared as strings.
std::string Subjects(RUV::CObjectArray<SIG::CCertificate*> const& chain)
{
    std::string out;
    for (int i = 0; i < chain.size(); ++i)
        out += (i ? " | " : "") + Fixtures().One(NameOf(chain[i]) + " subject");
    return out;
}

// Every leaf's chain over the CA certificates (two intermediates sharing a display name
// first), against the chain openssl builds.
TEST(CertificateChainPeer, ChainsMatchOpensslVerify)
{
    NEED_FIXTURES();
    RUV::CObjectPtr<SIG::CCertificateList> const pIntermediates = List({"sharedB2", "sharedA", "sharedB3", "sharedB", "inter"});
    RUV::CObjectPtr<SIG::CCertificateList> const pRoots = List({"printable_ca", "root"});
    for (char const* szName : {"leaf", "leaf_keyid", "leaf_issuer", "leaf_noaki", "utf8_leaf", "v1", "inter"}) {
        SCOPED_TRACE(szName);
        RUV::CObjectArray<SIG::CCertificate*> chain;
        // The null store must be passed over without harm to the search in the two others.
        EXPECT_TRUE(SIG::CCertificateStore::GetCertificateChain(chain, Cert(szName), {nullptr, pIntermediates.get(), pRoots.get()}));
        EXPECT_EQ(Subjects(chain), Fixtures().One(std::string("chain ") + szName));
    }
}

// An intermediate with its root's display name does not end the chain.
TEST(CertificateChain, IntermediateWithRootsDisplayName)
{
    NEED_FIXTURES();
    TCert const pInter = Cert("inter");
    // As both display names are equal, a test for self-issued certificates by display name would
    // stop at inter with two elements. The end of a chain has to be told by more than that name.
    EXPECT_EQ(A(pInter->GetIssuerName()), A(pInter->GetSubjectName()));
    RUV::CObjectArray<SIG::CCertificate*> chain;
    // The list is a temporary that ends with this statement, so the chain must hold its own
    // references for the check of chain[2] below.
    EXPECT_TRUE(SIG::CCertificateStore::GetCertificateChain(chain, Cert("leaf"), {List({"inter", "root"}).get()}));
    ASSERT_EQ(chain.size(), 3);
    EXPECT_EQ(NameOf(chain[2]), "root");

    // Without the root the chain is not complete.
    CLogLines log;
    // The chain still holds three elements from before; two afterwards show that it is filled
    // afresh. On false the part that was found stays in it for the caller.
    EXPECT_FALSE(SIG::CCertificateStore::GetCertificateChain(chain, Cert("leaf"), {List({"inter"}).get()}));
    EXPECT_EQ(chain.size(), 2);
    ASSERT_FALSE(log.m_lines.empty());
    // The list logs the missing issuer as well, so the last line is the one that belongs to the
    // chain.
    EXPECT_EQ(log.m_lines.back().first, "Trust chain for \"Leaf\" not complete.");
    EXPECT_EQ(log.m_lines.back().second, RUV::Logging::info);
}

TEST(CertificateChain, SelfIssuedUnknownIssuerAndLoops)
{
    NEED_FIXTURES();
    RUV::CObjectPtr<CTableStore> const pStore = new CTableStore;
    RUV::CObjectArray<SIG::CCertificate*> chain;
    // A self-issued certificate: one element, true, no store asked.
    EXPECT_TRUE(SIG::CCertificateStore::GetCertificateChain(chain, Cert("root"), {pStore.get()}));
    EXPECT_EQ(chain.size(), 1);
    EXPECT_EQ(pStore->m_nAsked, 0);

    {
        CLogLines log;
        EXPECT_FALSE(SIG::CCertificateStore::GetCertificateChain(chain, Cert("v1"), {pStore.get()}));
        EXPECT_EQ(chain.size(), 1);
        ASSERT_EQ(log.m_lines.size(), 1u);
        EXPECT_EQ(log.m_lines[0].first, "Trust chain for \"Version One\" not complete.");
        EXPECT_FALSE(SIG::CCertificateStore::GetCertificateChain(chain, Cert("v1"), {}));
    }

    // Two certificates naming each other as issuers end as an incomplete chain.
    TCert const pLeaf = Cert("leaf");
    TCert const pInter = Cert("inter");
    // The walk goes leaf, inter, leaf; the third is already in the chain, so it stops at two
    // elements. Without that test it would run on to the length bound.
    pStore->m_issuers = {{pLeaf, pInter}, {pInter, pLeaf}};
    EXPECT_FALSE(SIG::CCertificateStore::GetCertificateChain(chain, pLeaf, {pStore.get()}));
    EXPECT_EQ(chain.size(), 2);

    // A store that makes up a new issuer every time is cut off at the length bound.
    class CEndless : public CTableStore {
    public:
        RUV::CObjectPtr<SIG::CCertificate> GetIssuerCertificate(SIG::CCertificate*) override
        {
            ++m_nAsked;
            // A fresh certificate from a modified tree each time: never equal to one before,
            // nor to the leaf, whose serial the fixture script numbers from 1.
            RUV::CObjectPtr<SIG::CDataValue> const pTree = Cert("leaf")->GetDecodedValue();
            // Index 1 of the tbsCertificate is the serial number, after the version. Every
            // question raises m_nAsked, so the serials run 1000000001, 1000000002 and on.
            pTree->GetAt(0)->SetAt(1, new SIG::CIntegerValue(1000000000 + m_nAsked));
            return new SIG::CEmbeddedCertificate(pTree);
        }
    };
    RUV::CObjectPtr<CEndless> const pEndless = new CEndless;
    EXPECT_FALSE(SIG::CCertificateStore::GetCertificateChain(chain, pLeaf, {pEndless.get()}));
    EXPECT_EQ(chain.size(), SIG::CCertificateStore::kMaxChainLength);
}

// ---------------------------------------------------------------------------
// Issuer matching.

// Adds an authority key identifier holding only authorityCertIssuer (the issuer's Name as
// directoryName) to the certificate's tree.
TCert WithIssuerOnlyAKI(TCert const& pCertificate, SIG::CDataValue* pIssuerName)
{
    // Tag [4] is directoryName in a GeneralName and wraps the Name explicitly because Name is a
    // CHOICE; [1] is authorityCertIssuer. The key identifier [0] and the serial number [2] are
    // left out.
    RUV::CObjectPtr<SIG::CStructValue> const pDirectoryName = new SIG::CStructValue(SIG::eClassContextSpecific, 4);
    pDirectoryName->Add(pIssuerName);
    RUV::CObjectPtr<SIG::CStructValue> const pNames = new SIG::CStructValue(SIG::eClassContextSpecific, 1);
    pNames->Add(pDirectoryName);
    RUV::CObjectPtr<SIG::CSequence> const pAKI = new SIG::CSequence;
    pAKI->Add(pNames);
    // An extension carries its value as DER inside an OCTET STRING, so the identifier is encoded
    // on its own first.
    SIG::CMessage value;
    EXPECT_TRUE(value.Encode(pAKI.get()));
    RUV::CObjectPtr<SIG::CSequence> const pExtension = new SIG::CSequence;
    pExtension->Add(new SIG::CObjectIdentifier("2.5.29.35"));
    pExtension->Add(new SIG::COctetStringValue(value.GetData(), value.GetSize()));
    RUV::CObjectPtr<SIG::CDataValue> const pTree = pCertificate->GetDecodedValue();
    SIG::CDataValue* pTbs = pTree->GetAt(0);
    // The [3] wrapper holds the list of extensions, so the certificate passed in must already have
    // one. A plain if follows the expectation because the fatal ASSERT macros cannot be used in a
    // function that returns a value.
    SIG::CDataValue* pWrapper = pTbs->GetAt(pTbs->Find(3));
    EXPECT_TRUE(pWrapper);
    if (pWrapper)
        pWrapper->GetAt(0)->Add(pExtension);
    // The old signature does not cover the added extension; that does not matter here, as the
    // match is made by the issuer's name.
    return new SIG::CEmbeddedCertificate(pTree);
}

TEST(IssuerMatching, Modes)
{
    NEED_FIXTURES();
    // Several lists put a near miss ahead of the right issuer, so that a weaker rule would pick
    // the wrong one. For leaf_issuer, sharedB2 and sharedB3 come before sharedB, which alone fits.
    // For leaf_noaki, sharedA is passed over, and sharedB2 wins over sharedB because it comes
    // earlier.
    struct {
        char const* szCertificate;
        std::initializer_list<char const*> list;
        char const* szIssuer;
    } const cases[] = {
        // Key identifier: only the candidate with that key identifier, no fall-back to names.
        {"leaf_keyid", {"sharedA", "sharedB2", "sharedB3", "sharedB"}, "sharedB"},
        {"leaf_keyid", {"sharedB2", "sharedB3"}, "(null)"},
        // Issuer and serial: the same Name is not enough.
        {"leaf_issuer", {"sharedB2", "sharedB3", "sharedB"}, "sharedB"},
        {"leaf_issuer", {"sharedB2", "sharedB3"}, "(null)"},
        // Names: DER, then the RFC 4514 text (PrintableString against UTF8String).
        {"leaf_noaki", {"sharedA", "sharedB2", "sharedB"}, "sharedB2"},
        {"utf8_leaf", {"root", "printable_ca"}, "printable_ca"},
        {"leaf", {"root", "inter"}, "inter"},
        {"leaf", {"root"}, "(null)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szCertificate);
        RUV::CObjectPtr<SIG::CCertificateList> const pList = List(c.list);
        EXPECT_EQ(NameOf(pList->GetIssuerCertificate(Cert(c.szCertificate))), c.szIssuer);
    }

    // Only authorityCertIssuer: name mode without the DER comparison, the text still matches.
    TCert const pIssuerOnly = WithIssuerOnlyAKI(Cert("utf8_leaf"), Cert("printable_ca")->GetSubject());
    RUV::CObjectPtr<SIG::CDataValue> const pAKI = pIssuerOnly->GetAuthorityKeyIdentifier();
    ASSERT_TRUE(pAKI);
    // The first element is [1], so there is no key identifier [0] that would send the search into
    // key mode.
    EXPECT_EQ(pAKI->GetAt(0)->GetTag(), 1);
    EXPECT_EQ(NameOf(List({"printable_ca"})->GetIssuerCertificate(pIssuerOnly)), "printable_ca");

    CLogLines log;
    EXPECT_FALSE(List({"root"})->GetIssuerCertificate(Cert("leaf_noaki")));
    // A failed search logs one line, naming the issuer by its display name, at info level: a
    // missing issuer is no error at this point.
    ASSERT_EQ(log.m_lines.size(), 1u);
    EXPECT_EQ(log.m_lines[0].first, "Issuer certificate \"Shared CA\" not found.");
    EXPECT_EQ(log.m_lines[0].second, RUV::Logging::info);
}

// ---------------------------------------------------------------------------
// Signer matching.

using CTestSession = sigtest::CHashOnlySession;

// Both are counted references, so they remain usable after the message they were taken from is
// gone. pSigningCertificate stays empty for a signer without the attribute.
struct SSigner {
    RUV::CObjectPtr<SIG::CDataValue> pSid;
    RUV::CObjectPtr<SIG::CDataValue> pSigningCertificate;
};

// The sid and signing-certificate attribute of every SignerInfo of a DER CMS.
std::vector<SSigner> Signers(std::string const& der)
{
    std::vector<SSigner> signers;
    SIG::CMessage message(der.data(), der.size());
    RUV::CObjectPtr<SIG::CDataValue> const pRoot = message.Decode();
    SIG::CDataValue* pSignedData = pRoot ? SIG::CContentInfo::GetContent(pRoot) : nullptr;
    if (!pSignedData)
        return signers;
    // signerInfos is the last element of SignedData whatever optional certificates and CRLs come
    // before it, so it is taken from the end.
    SIG::CDataValue* pInfos = pSignedData->GetAt(pSignedData->GetCount() - 1);
    for (int i = 0; pInfos && i < pInfos->GetCount(); ++i) {
        SIG::CDataValue* pInfo = pInfos->GetAt(i);
        SSigner s;
        // Index 0 is the version, 1 the sid. The signed attributes are looked up by their tag [0],
        // and the loop tests for null because they are optional.
        s.pSid = pInfo->GetAt(1);
        SIG::CDataValue* pAttributes = pInfo->GetAt(pInfo->Find(0));
        for (int j = 0; pAttributes && j < pAttributes->GetCount(); ++j) {
            if (SIG::CAttribute::EqualsOID(pAttributes->GetAt(j), "1.2.840.113549.1.9.16.2.47") ||
                SIG::CAttribute::EqualsOID(pAttributes->GetAt(j), "1.2.840.113549.1.9.16.2.12"))
                s.pSigningCertificate = pAttributes->GetAt(j);
        }
        signers.push_back(s);
    }
    return signers;
}

std::string Sign(std::string const& options)
{
    // The command changes into the fixture folder first, so the options can name keys and
    // certificates by bare file name. Calls share the output cms.der, so it is read at once. The
    // redirection brings openssl's messages into the text shown on failure.
    std::string const q = vorlex_test::ShellQuote(Fixtures().folder);
    int status = 0;
    std::string const log = vorlex_test::RunCommand(
        "cd " + q + " && printf 'signed bytes' > data.bin && openssl cms -sign -binary -in data.bin -outform DER -out cms.der " +
            options + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << log;
    return vorlex_test::ReadFile(Fixtures().folder + "/cms.der");
}

TEST(SignerMatchingPeer, CmsMadeByOpenssl)
{
    NEED_FIXTURES();
    RUV::CObjectPtr<CTestSession> const pSession = new CTestSession;
    RUV::CObjectPtr<SIG::CCertificateList> const pList = List({"sharedB", "leaf_issuer", "critical", "leaf_keyid"});
    // The cases cover both forms of sid: issuer and serial by default, and a key identifier with
    // -keyid. The option -cades adds the signing-certificate attribute, which bAttribute expects
    // for every signer of the message. Signers are compared by position.
    struct {
        char const* szOptions;
        std::vector<char const*> signers;
        bool bAttribute;
    } const cases[] = {
        {"-signer leaf_keyid.pem -inkey leaf_keyid.key", {"leaf_keyid"}, false},
        {"-signer leaf_keyid.pem -inkey leaf_keyid.key -cades", {"leaf_keyid"}, true},
        {"-signer critical.pem -inkey critical.key -keyid", {"critical"}, false},
        {"-signer leaf_issuer.pem -inkey leaf_issuer.key -signer critical.pem -inkey critical.key -cades",
         {"leaf_issuer", "critical"}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szOptions);
        std::vector<SSigner> const signers = Signers(Sign(c.szOptions));
        ASSERT_EQ(signers.size(), c.signers.size());
        for (size_t i = 0; i < signers.size(); ++i) {
            EXPECT_EQ(static_cast<bool>(signers[i].pSigningCertificate), c.bAttribute);
            EXPECT_EQ(NameOf(pList->FindSignerCertificate(pSession, signers[i].pSid, signers[i].pSigningCertificate)),
                      c.signers[i]);
            // Without the attribute the identifier alone decides.
            EXPECT_EQ(NameOf(pList->FindSignerCertificate(pSession, signers[i].pSid, nullptr)), c.signers[i]);
        }
    }
}

// A signing-certificate attribute built here: v2 with the hash OID (or none), v1 with SHA-1.
RUV::CObjectPtr<SIG::CDataValue> SigningCertificate(char const* szType, char const* szHashOID, std::string const& hash)
{
    // Nests the certID in the list of certIDs and that in the attribute value. Without an OID the
    // algorithm field is absent, which in v2 means SHA-256 by default and is the one form v1 has.
    RUV::CObjectPtr<SIG::CSequence> const pCertID = new SIG::CSequence;
    if (szHashOID)
        pCertID->Add(new SIG::CAlgorithmIdentifier(szHashOID));
    pCertID->Add(new SIG::COctetStringValue(hash.data(), hash.size()));
    RUV::CObjectPtr<SIG::CSequence> const pCerts = new SIG::CSequence;
    pCerts->Add(pCertID);
    RUV::CObjectPtr<SIG::CSequence> const pValue = new SIG::CSequence;
    pValue->Add(pCerts);
    return new SIG::CAttribute(szType, pValue);
}

// Returns the raw digest bytes. They come from openssl over the DER file, so the expected hash
// does not depend on our own hash code.
std::string Digest(char const* szName, char const* szDigest)
{
    std::string const path = vorlex_test::ShellQuote(Fixtures().folder + "/" + szName + ".der");
    return vorlex_test::RunCommand(std::string("openssl dgst -") + szDigest + " -binary " + path);
}

TEST(SignerMatching, SigningCertificateHashes)
{
    NEED_FIXTURES();
    RUV::CObjectPtr<CTestSession> const pSession = new CTestSession;
    // Two objects of the same certificate: a mismatch moves on to the next.
    RUV::CObjectPtr<SIG::CCertificateList> const pList = List({"root", "leaf", "leaf"});
    TCert const pLeaf = Cert("leaf");
    RUV::CObjectPtr<SIG::CSequence> const pSid = new SIG::CSequence;
    pSid->Add(pLeaf->GetIssuer());
    pSid->Add(pLeaf->GetSerialNumber());

    char const kV2[] = "1.2.840.113549.1.9.16.2.47";
    char const kV1[] = "1.2.840.113549.1.9.16.2.12";
    std::string const sha256 = Digest("leaf", "sha256");
    std::string const sha512 = Digest("leaf", "sha512");
    std::string const sha1 = Digest("leaf", "sha1");
    // Catches a failed openssl run, whose output would otherwise be taken for a hash.
    ASSERT_EQ(sha256.size(), 32u);
    struct {
        RUV::CObjectPtr<SIG::CDataValue> pAttribute;
        char const* szFound;
        std::vector<std::string> log;
    } const cases[] = {
        {SigningCertificate(kV2, nullptr, sha256), "leaf", {}},
        {SigningCertificate(kV2, SIG::g_szOID_OIWSEC_sha512, sha512), "leaf", {}},
        {SigningCertificate(kV1, nullptr, sha1), "leaf", {}},
        {SigningCertificate(kV2, nullptr, sha512),
         "(null)",
         {"Signing certificate hash mismatch of ESSCertIDv2.", "Signing certificate hash mismatch of ESSCertIDv2."}},
        {SigningCertificate(kV1, nullptr, sha256),
         "(null)",
         {"Signing certificate hash mismatch of ESSCertID.", "Signing certificate hash mismatch of ESSCertID."}},
        {SigningCertificate(kV2, "1.2.3.4", sha256), "(null)", {"Unable to create hash algorithm 1.2.3.4."}},
        {new SIG::CAttribute(kV2, new SIG::CNullValue), "(null)",
         {"Unable to get certHash of ESSCertIDv2.", "Unable to get certHash of ESSCertIDv2."}},
        {new SIG::CAttribute(kV1, new SIG::CNullValue), "(null)",
         {"Unable to get certHash of ESSCertID.", "Unable to get certHash of ESSCertID."}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szFound + std::string(" ") + (c.log.empty() ? "" : c.log[0]));
        CLogLines log;
        EXPECT_EQ(NameOf(pList->FindSignerCertificate(pSession, pSid.get(), c.pAttribute)), c.szFound);
        std::vector<std::string> lines;
        for (auto const& [text, level] : log.m_lines) {
            lines.push_back(text);
            // rfind with position 0 tests for a prefix. Lines that begin with "Unable" are errors,
            // while a mismatch is mere information, since another candidate may still fit.
            EXPECT_EQ(level, text.rfind("Unable", 0) == 0 ? RUV::Logging::error : RUV::Logging::info) << text;
        }
        EXPECT_EQ(lines, c.log);
    }
    // A sid that cannot be encoded, and a key identifier nobody has.
    EXPECT_FALSE(pList->FindSignerCertificate(pSession, nullptr, nullptr));
    unsigned char const kKeyID[] = {1, 2, 3};
    // A sid by key identifier is [0] with the bytes directly inside, hence a primitive value.
    RUV::CObjectPtr<SIG::CDataValue> const pUnknown = new SIG::CStringValue(SIG::eClassContextSpecific, 0, kKeyID, 3);
    EXPECT_FALSE(pList->FindSignerCertificate(pSession, pUnknown, nullptr));
}

} // namespace
