// Revocation information and the document security store over in-memory sources: the store
// and the containers built once and kept in step by the adds, skipped entries, the CRL and
// OCSP lookups with their order and skip rules, and a forged answer that must not pass.
#include "revoke/crl_testutil.h"

#include <libsig/revoke/sigdss.h>

#include <libsig/asn1/sigasn1message.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace crltest;
using RUV::CObjectPtr;

namespace {

// An entry that decodes to nothing, and one the source cannot read.
Bytes const kGarbage = {0x00, 0x00};
// GetAt compares an entry with this value by content, so a test can put a failing read at a chosen
// index. kGarbage, by contrast, is read without trouble and drops out only when it is decoded.
Bytes const kUnreadable = {0xFF, 0xFF, 0xFF};

// One array of a document security store held in memory.
class CMemorySource : public RUV::CObject, public SIG::IDSSArraySource {
public:
    // Tests fill this directly, which bypasses Add and its failure flag.
    std::vector<Bytes> m_entries;
    // Only reported through IsWriteable; Add does not consult it.
    bool m_bWriteable = true;
    // Makes Add refuse before m_entries is touched, so the source stays as it was after a failed
    // add.
    bool m_bAddFails = false;
    // Lets a test see whether the number of entries is asked once or again before each read.
    int m_nCountCalls = 0;

    uint64_t GetCount() override
    {
        ++m_nCountCalls;
        return m_entries.size();
    }
    // Answers false for an index past the end and for kUnreadable, and then leaves the buffer as
    // it was. An empty entry is a successful read of zero bytes, so the reader has to skip it by
    // itself.
    bool GetAt(uint64_t nIndex, RUV::CBuffer<unsigned char, false, 8ul>& buffer) override
    {
        if (nIndex >= m_entries.size() || m_entries[nIndex] == kUnreadable)
            return false;
        Bytes const& b = m_entries[nIndex];
        buffer = RUV::CBuffer<unsigned char, false, 8ul>(RUV::CSlice<unsigned char const>(b.data(), b.size()));
        return true;
    }
    // Appends a copy of the bytes, so m_entries.back() is the latest accepted add.
    bool Add(unsigned char const* pData, uint64_t nSize) override
    {
        if (m_bAddFails)
            return false;
        m_entries.emplace_back(pData, pData + nSize);
        return true;
    }
    bool IsWriteable() const override { return m_bWriteable; }

protected:
    // These overrides settle reference counting and validity on RUV::CObject for the whole object,
    // whichever of the two bases a call comes through.
    void OnAddRef() override { RUV::CObject::OnAddRef(); }
    void OnRelease() override { RUV::CObject::OnRelease(); }
    bool OnIsValid() const override { return RUV::CObject::OnIsValid(); }
};

// Keeps its own references to the three sources, so a test can switch their flags and look at
// their entries after a CDSS has been made over them.
struct SStore {
    CObjectPtr<CMemorySource> pCerts = new CMemorySource;
    CObjectPtr<CMemorySource> pOCSPs = new CMemorySource;
    CObjectPtr<CMemorySource> pCRLs = new CMemorySource;
    // The order is certificates, OCSP answers, CRLs. The three pointers have the same type here,
    // so swapped arguments would still compile. Each call makes a new CDSS over the same sources.
    CObjectPtr<SIG::CDSS> Make() const { return new SIG::CDSS(pCerts.get(), pOCSPs.get(), pCRLs.get()); }
};

// Takes the bytes from the loaded certificate's data value and not from the PEM file, since this
// is the form the certificate source holds. The result is empty when the fixture does not load or
// has no data value.
Bytes CertificateBytes(std::string const& name)
{
    CObjectPtr<SIG::CCertificate> const p = LoadCertificate(Fixture(name));
    CObjectPtr<SIG::CDataValue> const pValue = p ? p->GetDataValue() : nullptr;
    return pValue ? Bytes(pValue->GetData(), pValue->GetData() + pValue->GetSize()) : Bytes();
}

CObjectPtr<SIG::CDataValue> LoadValue(std::string const& name) { return LoadPlain(Fixture(name)); }

// Empty sources still give containers that exist and have size 0, so a caller need not tell an
// empty store from a missing one.
TEST(DSS, EmptyStoreAndContainers)
{
    SStore s;
    CObjectPtr<SIG::CDSS> const pDSS = s.Make();
    CObjectPtr<SIG::CCertificateList> const pStore = pDSS->GetStore();
    ASSERT_TRUE(pStore);
    EXPECT_STREQ(pStore->GetName(), "DSS Store");
    EXPECT_EQ(pStore->GetSize(), 0);
    // The pointer is compared, not the content: the second call must hand out the list built by
    // the first, because later adds are expected to show up in a list already held.
    EXPECT_EQ(pDSS->GetStore().get(), pStore.get());
    CObjectPtr<SIG::CRevocationInformation> const pRI = pDSS->GetRI();
    ASSERT_TRUE(pRI);
    EXPECT_EQ(pRI->GetCRLs().size(), 0);
    EXPECT_EQ(pRI->GetOCSPs().size(), 0);
    EXPECT_EQ(pDSS->GetRI().get(), pRI.get());
    SIG::CDSS* pNull = nullptr;
    EXPECT_FALSE(pNull->GetStore());
    EXPECT_FALSE(pNull->GetRI());
}

// Covers both orders of AddCert and GetStore: with the list already built, the add has to reach
// list and source; with no list yet, the source alone carries it.
TEST(DSS, StoreSkipsUnreadableEntriesAndFollowsAddCert)
{
    NEED_CRL_FIXTURES();
    SStore s;
    // Five entries, of which those at 1, 2 and 3 fail in different ways: bytes that do not decode,
    // no bytes, and a failed read. The last good entry shows that the walk goes on after each of
    // them.
    s.pCerts->m_entries = {CertificateBytes("good.pem"), kGarbage, Bytes(), kUnreadable,
                             CertificateBytes("revoked.pem")};
    CObjectPtr<SIG::CDSS> const pDSS = s.Make();
    // Created before GetStore builds the list, so that it covers the build; the count of 0 below
    // means that entries are skipped without a log line.
    CLevelLog log;
    CObjectPtr<SIG::CCertificateList> const pStore = pDSS->GetStore();
    EXPECT_EQ(log.Count(), 0u);
    ASSERT_EQ(pStore->GetSize(), 2);
    EXPECT_EQ(sigtest::ToHex(CertificateBytes("good.pem")),
              sigtest::ToHex(pStore->operator[](0)->GetDataValue()->GetData(), pStore->operator[](0)->GetDataValue()->GetSize()));
    // The certificate at source index 4 sits at list index 1. Positions in the list therefore
    // cannot be used as indexes into the source once something was skipped.
    EXPECT_EQ(vorlex_test::Utf8(pStore->operator[](1)->GetSubjectName()), "Leaf revoked");

    // After the store is built an added certificate appears in it and in the source.
    CObjectPtr<SIG::CCertificate> const pHighbit = LoadCertificate(Fixture("highbit.pem"));
    EXPECT_TRUE(pDSS->AddCert(pHighbit));
    // pStore was fetched before the add, so 2 + 1 = 3 shows that AddCert extends the very list
    // handed out earlier.
    EXPECT_EQ(pStore->GetSize(), 3);
    EXPECT_EQ(s.pCerts->m_entries.back(), CertificateBytes("highbit.pem"));
    // A refused add changes nothing.
    s.pCerts->m_bAddFails = true;
    EXPECT_FALSE(pDSS->AddCert(LoadCertificate(Fixture("zero.pem"))));
    EXPECT_EQ(pStore->GetSize(), 3);
    EXPECT_FALSE(pDSS->AddCert(nullptr));

    // Before the store is built, the added certificate comes with the source.
    SStore t;
    CObjectPtr<SIG::CDSS> const pOther = t.Make();
    EXPECT_TRUE(pOther->AddCert(pHighbit));
    // One and not two: AddCert wrote to the source, and the later build reads it from there
    // without adding it a second time.
    ASSERT_EQ(pOther->GetStore()->GetSize(), 1);
    EXPECT_TRUE(pOther->GetStore()->operator[](0)->Equals(pHighbit.get()));
    EXPECT_TRUE(pOther->GetCertSource()->IsWriteable());
    // The flag is changed after the CDSS was made, so the next answer has to come from the source
    // itself and not from a remembered value.
    t.pCerts->m_bWriteable = false;
    EXPECT_FALSE(pOther->GetCertSource()->IsWriteable());
}

// The same contract as for certificates, checked on the two revocation arrays: unreadable entries
// are passed over, accepted adds reach both source and container, refused ones reach neither.
TEST(DSS, RevocationInformationFromTheSourcesAndTheAdds)
{
    NEED_CRL_FIXTURES();
    SStore s;
    // Two of the four entries survive, the first and the last, with the two kinds of bad entry
    // between them.
    s.pCRLs->m_entries = {ReadBytes(Fixture("v2.der")), kGarbage, kUnreadable, ReadBytes(Fixture("idp.der"))};
    s.pOCSPs->m_entries = {Bytes(), kUnreadable, ReadBytes(Fixture("ocsp_good.der"))};
    CObjectPtr<SIG::CDSS> const pDSS = s.Make();
    CLevelLog log;
    CObjectPtr<SIG::CRevocationInformation> const pRI = pDSS->GetRI();
    EXPECT_EQ(log.Count(), 0u);
    ASSERT_EQ(pRI->GetCRLs().size(), 2);
    ASSERT_EQ(pRI->GetOCSPs().size(), 1);
    // The count is asked again before every entry.
    EXPECT_GE(s.pCRLs->m_nCountCalls, 5);
    // Index 1 of the container is index 3 of the source, so the order is kept while the gaps
    // close.
    EXPECT_EQ(sigtest::Encode(dynamic_cast<SIG::CDataValue*>(pRI->GetCRLs()[1])), ReadBytes(Fixture("idp.der")));

    CObjectPtr<SIG::CDataValue> const pCRL = LoadValue("hours.der");
    EXPECT_TRUE(pDSS->AddCRL(pCRL));
    EXPECT_EQ(pRI->GetCRLs().size(), 3);
    EXPECT_EQ(s.pCRLs->m_entries.back(), ReadBytes(Fixture("hours.der")));
    CObjectPtr<SIG::CDataValue> const pOCSP = LoadValue("ocsp_revoked.der");
    EXPECT_TRUE(pDSS->AddOCSP(pOCSP));
    EXPECT_EQ(pRI->GetOCSPs().size(), 2);
    EXPECT_EQ(s.pOCSPs->m_entries.back(), ReadBytes(Fixture("ocsp_revoked.der")));

    s.pOCSPs->m_bAddFails = true;
    s.pCRLs->m_bAddFails = true;
    // Both values were accepted a moment ago, so the refusal comes from the source's flag. The
    // containers must keep their sizes, or they would hold entries that the source lacks.
    EXPECT_FALSE(pDSS->AddOCSP(pOCSP));
    EXPECT_FALSE(pDSS->AddCRL(pCRL));
    EXPECT_EQ(pRI->GetOCSPs().size(), 2);
    EXPECT_EQ(pRI->GetCRLs().size(), 3);
    EXPECT_FALSE(pDSS->AddCRL(nullptr));

    // Adds before the first GetRI reach the source and come back with it.
    SStore t;
    CObjectPtr<SIG::CDSS> const pOther = t.Make();
    EXPECT_TRUE(pOther->AddCRL(pCRL));
    EXPECT_TRUE(pOther->AddOCSP(pOCSP));
    // The first GetRI reads the source that the add has filled; a size of 2 would mean that the
    // add had also been kept aside and counted twice.
    EXPECT_EQ(pOther->GetRI()->GetCRLs().size(), 1);
    EXPECT_EQ(pOther->GetRI()->GetOCSPs().size(), 1);
}

TEST(RevocationInformation, GetCRLTakesTheFirstCurrentOneOfTheIssuer)
{
    NEED_CRL_FIXTURES();
    CObjectPtr<SIG::CCertificate> const pRevoked = LoadCertificate(Fixture("revoked.pem"));
    // Taken once, so that the lookups at the present time all judge the CRLs against the same
    // moment.
    RUV::CTime const now = RUV::CTime::Now();
    CObjectPtr<SIG::CRevocationInformation> const pRI = new SIG::CRevocationInformation;
    EXPECT_FALSE(pRI->GetCRL(pRevoked.get(), now));
    CObjectPtr<SIG::CDataValue> const pOther = LoadCRL(Fixture("other.der"));
    CObjectPtr<SIG::CDataValue> const pStale = LoadCRL(Fixture("stale.der"));
    CObjectPtr<SIG::CDataValue> const pV2 = LoadCRL(Fixture("v2.der"));
    CObjectPtr<SIG::CDataValue> const pIdp = LoadCRL(Fixture("idp.der"));
    pRI->AddCRL(pOther);
    // A CRL from another issuer does not qualify, even when it is the only one there.
    EXPECT_FALSE(pRI->GetCRL(pRevoked.get(), now));
    pRI->AddCRL(pStale);
    pRI->AddCRL(pV2);
    pRI->AddCRL(pIdp);
    // The list is other, stale, v2, idp. The first fails on the issuer and the second on the time,
    // so v2 is the first that fits and idp behind it is not chosen.
    EXPECT_EQ(pRI->GetCRL(pRevoked.get(), now).get(), pV2.get());
    // While the stale one was current, it is the first that fits.
    RUV::CTime const then(PeerTimes("stale").first + 60);
    EXPECT_EQ(pRI->GetCRL(pRevoked.get(), then).get(), pStale.get());
    EXPECT_FALSE(pRI->GetCRL(nullptr, now));
    SIG::CRevocationInformation* pNull = nullptr;
    EXPECT_FALSE(pNull->GetCRL(pRevoked.get(), now));
}

// Each block builds its own container and starts the status at eOcspCannotTell, so that a changed
// status must come from the lookup under test.
TEST(RevocationInformation, GetOCSPSkipsWhatDoesNotQualify)
{
    NEED_CRL_FIXTURES();
    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    CObjectPtr<SIG::CCertificate> const pRoot = LoadCertificate(Fixture("root.pem"));
    CObjectPtr<SIG::CCertificate> const pGood = LoadCertificate(Fixture("good.pem"));
    CObjectPtr<SIG::CCertificate> const pRevoked = LoadCertificate(Fixture("revoked.pem"));
    CObjectPtr<SIG::CCertificate> const pZero = LoadCertificate(Fixture("zero.pem"));
    ASSERT_TRUE(pRoot && pGood && pRevoked && pZero);
    RUV::CTime const now = RUV::CTime::Now();
    // Adds the answers in the order of the names. That order is part of each case, because the
    // lookup walks the list and its result depends on what comes earlier.
    auto const With = [](std::initializer_list<char const*> names) {
        CObjectPtr<SIG::CRevocationInformation> const p = new SIG::CRevocationInformation;
        for (char const* sz : names)
            p->AddOCSP(LoadValue(sz));
        return p;
    };
    using S = SIG::COCSPResponse;
    {
        // Failed status, another certificate, unknown, forged, then the real answer.
        auto const pRI = With({"ocsp_failed.der", "ocsp_revoked.der", "ocsp_forged.der", "ocsp_other.der",
                               "ocsp_good.der"});
        S::TOcspCertStatus status = S::eOcspCannotTell;
        // Plants an old error first; a code of 0 afterwards then shows that the lookup cleared it,
        // and not merely that nothing had gone wrong before.
        sigtest::SetStaleError();
        S const found = pRI->GetOCSP(pGood.get(), pRoot.get(), now, pSession.get(), status);
        ASSERT_TRUE(found) << sigtest::LastMessage();
        EXPECT_EQ(sigtest::LastCode(), 0u);
        EXPECT_EQ(status, S::eOcspGood);
        // The status alone cannot tell which answer was picked, since a forged one can say "good"
        // too; the encoding can.
        EXPECT_EQ(sigtest::Encode(found), ReadBytes(Fixture("ocsp_good.der")));
    }
    {
        auto const pRI = With({"ocsp_good.der", "ocsp_revoked.der"});
        S::TOcspCertStatus status = S::eOcspCannotTell;
        S const found = pRI->GetOCSP(pRevoked.get(), pRoot.get(), now, pSession.get(), status);
        ASSERT_TRUE(found);
        EXPECT_EQ(status, S::eOcspRevoked);
    }
    {
        // For one certificate a verified "revoked" answer wins over an earlier "good" one, and
        // a forged "revoked" one does not.
        auto const pRI = With({"ocsp_good.der", "ocsp_forged_revoked.der", "ocsp_revoked_good.der"});
        S::TOcspCertStatus status = S::eOcspCannotTell;
        S const found = pRI->GetOCSP(pGood.get(), pRoot.get(), now, pSession.get(), status);
        ASSERT_TRUE(found) << sigtest::LastMessage();
        EXPECT_EQ(status, S::eOcspRevoked);
        EXPECT_EQ(sigtest::Encode(found), ReadBytes(Fixture("ocsp_revoked_good.der")));
        auto const pForgedOnly = With({"ocsp_good.der", "ocsp_forged_revoked.der"});
        // The status still holds eOcspRevoked from the lookup before, so eOcspGood below proves
        // that it was written anew.
        S const kept = pForgedOnly->GetOCSP(pGood.get(), pRoot.get(), now, pSession.get(), status);
        ASSERT_TRUE(kept);
        EXPECT_EQ(status, S::eOcspGood);
        EXPECT_EQ(sigtest::Encode(kept), ReadBytes(Fixture("ocsp_good.der")));
    }
    {
        // An answer signed by another key under the root's name is refused: the signature is checked.
        auto const pRI = With({"ocsp_forged.der"});
        S::TOcspCertStatus status = S::eOcspCannotTell;
        sigtest::SetStaleError();
        EXPECT_FALSE(pRI->GetOCSP(pGood.get(), pRoot.get(), now, pSession.get(), status));
        EXPECT_NE(sigtest::LastCode(), 0x80300105u); // what the verification left, not the stale error
        // No answer is returned, yet the status carries what the refused answer claimed. Callers
        // have to test the returned response before they use the status.
        EXPECT_EQ(status, S::eOcspGood);
    }
    {
        auto const pRI = With({"ocsp_unknown.der"});
        S::TOcspCertStatus status = S::eOcspCannotTell;
        sigtest::SetStaleError();
        EXPECT_FALSE(pRI->GetOCSP(pZero.get(), pRoot.get(), now, pSession.get(), status));
        EXPECT_EQ(sigtest::LastCode(), 0u);
        // An answer that says "unknown" is reported in the status but not returned, and it leaves
        // no error behind.
        EXPECT_EQ(status, S::eOcspUnknown);
    }
    {
        auto const pRI = With({"ocsp_failed.der", "ocsp_good.der"});
        S::TOcspCertStatus status = S::eOcspCannotTell;
        sigtest::SetStaleError();
        EXPECT_FALSE(pRI->GetOCSP(pZero.get(), pRoot.get(), now, pSession.get(), status));
        EXPECT_EQ(sigtest::LastCode(), 0u);
        // Neither entry speaks about this certificate, so the status keeps its starting value;
        // finding nothing is not an error.
        EXPECT_EQ(status, S::eOcspCannotTell);
        // A fitting answer is in the list, but without the issuer none is returned.
        EXPECT_FALSE(pRI->GetOCSP(pGood.get(), nullptr, now, pSession.get(), status));
    }
}

// Merging appends the other container's entries behind the own ones, and since lookups go by
// position, the order decides which entry is found.
TEST(RevocationInformation, AddRIKeepsTheOtherOrder)
{
    NEED_CRL_FIXTURES();
    CObjectPtr<SIG::CRevocationInformation> const pA = new SIG::CRevocationInformation;
    CObjectPtr<SIG::CRevocationInformation> const pB = new SIG::CRevocationInformation;
    CObjectPtr<SIG::CDataValue> const pV2 = LoadCRL(Fixture("v2.der"));
    CObjectPtr<SIG::CDataValue> const pIdp = LoadCRL(Fixture("idp.der"));
    CObjectPtr<SIG::CDataValue> const pGood = LoadValue("ocsp_good.der");
    CObjectPtr<SIG::CDataValue> const pRevoked = LoadValue("ocsp_revoked.der");
    pA->AddCRL(pIdp);
    pB->AddCRL(pV2);
    pB->AddCRL(pIdp);
    pB->AddOCSP(pRevoked);
    pB->AddOCSP(pGood);
    pA->AddRI(pB);
    // One own entry and two appended ones give idp, v2, idp. The duplicate stays, and the pointer
    // comparisons show that the objects are shared rather than copied.
    ASSERT_EQ(pA->GetCRLs().size(), 3);
    EXPECT_EQ(pA->GetCRLs()[0], pIdp.get());
    EXPECT_EQ(pA->GetCRLs()[1], pV2.get());
    EXPECT_EQ(pA->GetCRLs()[2], pIdp.get());
    ASSERT_EQ(pA->GetOCSPs().size(), 2);
    EXPECT_EQ(pA->GetOCSPs()[0], pRevoked.get());
    EXPECT_EQ(pA->GetOCSPs()[1], pGood.get());

    CObjectPtr<SIG::BuiltIn::CSession> const pSession = new SIG::BuiltIn::CSession;
    CObjectPtr<SIG::CCertificate> const pLeaf = LoadCertificate(Fixture("good.pem"));
    CObjectPtr<SIG::CCertificate> const pRoot = LoadCertificate(Fixture("root.pem"));
    SIG::COCSPResponse::TOcspCertStatus status = SIG::COCSPResponse::eOcspCannotTell;
    // The "revoked" answer stands first but is about another certificate, so the lookup has to go
    // on to the second.
    EXPECT_TRUE(pA->GetOCSP(pLeaf.get(), pRoot.get(), RUV::CTime::Now(), pSession.get(), status));
    // Here idp precedes v2 and is the one found; in the opposite order, as in the CRL lookup test,
    // v2 is.
    EXPECT_EQ(pA->GetCRL(pLeaf.get(), RUV::CTime::Now()).get(), pIdp.get());
    // A null container adds nothing, so the size stays 3.
    pA->AddRI(nullptr);
    EXPECT_EQ(pA->GetCRLs().size(), 3);
}

} // namespace
