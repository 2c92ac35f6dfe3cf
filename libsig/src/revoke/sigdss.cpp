// Revocation information and the document security store: CRLs and OCSP responses as value
// trees with the lookups that pick the one covering a certificate, and the library's view of
// a document's DSS over the three byte-array sources the PDF side supplies.
#include <libsig/revoke/sigdss.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cms/sigcms.h>

#include <duzuru/core/ruverror.h>

#include <memory>

namespace SIG {

namespace {

// The value trees of every readable entry of a source, the count asked before each entry.
template <class F>
void ForEachEntry(IDSSArraySource* pSource, F&& f)
{
    // The one buffer serves the whole loop, so its contents hold only until the next GetAt.
    RUV::CBuffer<unsigned char, false, 8ul> buffer;
    for (uint64_t i = 0; i < pSource->GetCount(); ++i) {
        if (!pSource->GetAt(i, buffer))
            continue;
        // An entry that cannot be decoded is skipped rather than ending the walk, and the setter's
        // scope is meant to keep its error from the caller.
        RUV::CLastErrorSetter quiet;
        CMessage message(buffer.data(), static_cast<unsigned long>(buffer.size()));
        if (RUV::CObjectPtr<CDataValue> const pValue = message.Decode())
            f(pValue);
    }
}

} // namespace

CRevocationInformation::CRevocationInformation() = default;

CRevocationInformation::~CRevocationInformation() = default;

void CRevocationInformation::AddCRL(RUV::CObjectPtr<CDataValue> const& pCRL) { m_crls.Add(pCRL.get()); }

void CRevocationInformation::AddOCSP(RUV::CObjectPtr<CDataValue> const& pOCSP) { m_ocsps.Add(pOCSP.get()); }

// Appends the other object's CRLs and OCSP responses after the ones already here, without looking
// for duplicates. The lookups walk the arrays from the front, so entries held before the merge are
// tried first.
void CRevocationInformation::AddRI(RUV::CObjectPtr<CRevocationInformation> const& pOther)
{
    // Merging an object with itself must be refused: the loops ask for the size on each pass, and
    // appending to the array being read would make it grow as fast as the index.
    if (!RUV::IsObjectAddress(pOther.get()) || pOther.get() == this)
        return;
    for (int i = 0; i < pOther->m_crls.size(); ++i)
        m_crls.Add(pOther->m_crls[i]);
    for (int i = 0; i < pOther->m_ocsps.size(); ++i)
        m_ocsps.Add(pOther->m_ocsps[i]);
}

// Returns the first stored CRL that decodes to a CRL object, has status 0 at the given time and
// matches both the issuer name and the certificate. An empty response means that none did; it says
// nothing about whether the certificate is revoked.
CCRLResponse CRevocationInformation::GetCRL(CCertificate* pCertificate, RUV::CTime const& time)
{
    if (!RUV::IsObjectAddress(this) || m_crls.size() == 0 || !RUV::IsObjectAddress(pCertificate))
        return CCRLResponse(nullptr);
    // The issuer name is encoded once, ahead of the loop, because each Match call needs the same
    // bytes.
    CMessage issuer;
    if (!issuer.Encode(pCertificate->GetIssuer()))
        return CCRLResponse(nullptr);
    for (int i = 0; i < m_crls.size(); ++i) {
        CCRLResponse crl(dynamic_cast<CDataValue*>(m_crls[i]));
        if (crl && crl.GetCrlStatus(&time) == 0 && crl.Match(issuer, pCertificate))
            return crl;
    }
    return CCRLResponse(nullptr);
}

// Picks the stored OCSP answer for a certificate in a single pass. A verified revoked answer ends
// the search at once, while the first verified good one is only kept until the rest have been
// seen. With the entries good, good, revoked, the first is verified and kept, the second is
// skipped without a signature check, and the third is verified and returned. Callers should read
// status only when the returned response is not empty, since entries that are later rejected write
// to it too.
COCSPResponse CRevocationInformation::GetOCSP(CCertificate* pCertificate, CCertificate* pIssuer, RUV::CTime const& time,
                                              BuiltIn::CSessionBase* pSession, COCSPResponse::TOcspCertStatus& status)
{
    if (!RUV::IsObjectAddress(this) || m_ocsps.size() == 0 || !RUV::IsObjectAddress(pCertificate) ||
        !RUV::IsObjectAddress(pIssuer))
        return COCSPResponse(nullptr);
    // The issuer key, the serial number and the encoded issuer name do not depend on the entry, so
    // they are prepared once and handed to FindResponse for each response.
    RUV::CObjectPtr<CDataValue> pIssuerKey;
    {
        RUV::CObjectPtr<CDataValue> const pKeyInfo = pIssuer->GetSubjectPublicKey();
        RUV::CLastErrorSetter quiet;
        pIssuerKey = CPublicKeyInfo::GetPublicKey(pKeyInfo.get());
    }
    RUV::CObjectPtr<CDataValue> const pSerial = pCertificate->GetSerialNumber();
    CMessage issuerName;
    {
        RUV::CLastErrorSetter setter;
        if (!issuerName.Encode(pCertificate->GetIssuer())) {
            setter.Propagate();
            return COCSPResponse(nullptr);
        }
    }
    RUV::CObjectPtr<CCertificate> const pIssuerRef(pIssuer);
    std::unique_ptr<RUV::IError> pRemembered;
    // A verified "revoked" answer wins over an earlier "good" one: the good one may only be
    // older than the revocation.
    COCSPResponse good(nullptr);
    for (int i = 0; i < m_ocsps.size(); ++i) {
        COCSPResponse response(dynamic_cast<CDataValue*>(m_ocsps[i]));
        // Response status 0 is "successful" in OCSP; an answer with another status carries no
        // certificate status to look up.
        if (!response || response.GetResponseStatus() != 0)
            continue;
        int nIndex = -1;
        bool bFound = false;
        {
            // A response about other certificates is an ordinary case here, so a failed search
            // must not look like an error of the whole lookup.
            RUV::CLastErrorSetter quiet;
            bFound = response.FindResponse(nIndex, pSession, &issuerName, pIssuerKey, pSerial);
        }
        if (!bFound || nIndex == -1)
            continue;
        status = response.GetCertStatus(nIndex, time);
        // Unknown and other statuses are dropped here, and so is a second good answer once one is
        // kept, which saves its signature check. Revoked answers always pass on to Verify.
        if (status != COCSPResponse::eOcspRevoked && (status != COCSPResponse::eOcspGood || good))
            continue;
        // The signature is checked too: a stored answer is trusted no more than a fresh one.
        if (response.Verify(pSession, pIssuerRef, true)) {
            if (status == COCSPResponse::eOcspRevoked) {
                RUV::CLastErrorSetter success;
                return response;
            }
            good = response;
            continue;
        }
        // Take moves the verification error out of the last-error slot. Each new failure replaces
        // the one before, so the last one is reported if nothing usable turns up.
        pRemembered.reset(RUV::IError::s_lastError.Take());
    }
    if (good) {
        // Entries after the good one may have failed and changed both the last error and status,
        // so both are put right before returning. For good followed by a revoked answer that fails
        // Verify, status would otherwise still say revoked.
        RUV::CLastErrorSetter success;
        status = COCSPResponse::eOcspGood;
        return good;
    }
    RUV::CLastErrorSetter setter;
    // Ownership of the remembered error passes to the setter. It is null when no candidate got as
    // far as a failed Verify.
    setter.Set(pRemembered.release());
    return COCSPResponse(nullptr);
}

CDSS::CDSS(RUV::CObjectPtr<IDSSArraySource> const& pCerts, RUV::CObjectPtr<IDSSArraySource> const& pOCSPs,
           RUV::CObjectPtr<IDSSArraySource> const& pCRLs)
    : m_pCerts(pCerts), m_pOCSPs(pOCSPs), m_pCRLs(pCRLs)
{
}

CDSS::~CDSS()
{
    // What was built from the sources is let go before the sources themselves.
    m_pRI = nullptr;
    m_pStore = nullptr;
    m_pCRLs = nullptr;
    m_pOCSPs = nullptr;
    m_pCerts = nullptr;
}

RUV::CObjectPtr<CCertificateList> CDSS::GetStore()
{
    if (!RUV::IsObjectAddress(this))
        return {};
    // The store is built on the first request and the same object is returned afterwards, which
    // lets AddCert extend it in place. OnGetStore returns a list even when no entry is readable,
    // so a null member means only that it has not been built yet.
    if (!m_pStore)
        m_pStore = OnGetStore();
    return m_pStore;
}

RUV::CObjectPtr<CRevocationInformation> CDSS::GetRI()
{
    if (!RUV::IsObjectAddress(this))
        return {};
    // Built on first use like the store; AddOCSP and AddCRL update this object once it exists.
    if (!m_pRI)
        m_pRI = OnGetRI();
    return m_pRI;
}

RUV::CObjectPtr<CCertificateList> CDSS::OnGetStore()
{
    RUV::CObjectArray<CCertificate*> certificates;
    uint64_t const nCount = m_pCerts->GetCount();
    RUV::CBuffer<unsigned char, false, 8ul> buffer;
    for (uint64_t i = 0; i < nCount; ++i) {
        if (!m_pCerts->GetAt(i, buffer))
            continue;
        // Unreadable certificates are left out one by one, so a single damaged entry does not cost
        // the rest of the store.
        RUV::CLastErrorSetter quiet;
        CMessage message(buffer.data(), static_cast<unsigned long>(buffer.size()));
        if (RUV::CObjectPtr<CDataValue> const pValue = message.Decode()) {
            RUV::CObjectPtr<CCertificate> const pCertificate = new CEmbeddedCertificate(pValue);
            certificates.Add(pCertificate.get());
        }
    }
    return new CCertificateList("DSS Store", certificates);
}

RUV::CObjectPtr<CRevocationInformation> CDSS::OnGetRI()
{
    RUV::CObjectPtr<CRevocationInformation> const pRI = new CRevocationInformation();
    {
        // CRLs go through their own decoder, which keeps long revoked lists compact.
        RUV::CBuffer<unsigned char, false, 8ul> buffer;
        for (uint64_t i = 0; i < m_pCRLs->GetCount(); ++i) {
            if (!m_pCRLs->GetAt(i, buffer))
                continue;
            RUV::CLastErrorSetter quiet;
            // Decode takes its buffer by move, so the entry gets a buffer of its own and the outer
            // one remains available for the next GetAt.
            RUV::CBuffer<unsigned char, false, 8ul> data(buffer.GetSlice());
            if (RUV::CObjectPtr<CDataValue> const pValue = CCRLResponse::Decode(std::move(data)))
                pRI->AddCRL(pValue);
        }
    }
    ForEachEntry(m_pOCSPs.get(), [&](RUV::CObjectPtr<CDataValue> const& pValue) { pRI->AddOCSP(pValue); });
    return pRI;
}

bool CDSS::AddCert(RUV::CObjectPtr<CCertificate> const& pCertificate)
{
    if (!RUV::IsObjectAddress(pCertificate.get()))
        return false;
    RUV::CObjectPtr<CDataValue> const pValue = pCertificate->GetDataValue();
    if (!pValue || !pValue->GetData())
        return false;
    // The source is written first and the store follows only on success, so the store never gains
    // a certificate the source refused. If the store has not been built, nothing more is done
    // here, as OnGetStore reads from the source.
    bool const bOk = m_pCerts->Add(pValue->GetData(), pValue->GetSize());
    if (bOk && m_pStore)
        m_pStore->AddCertificate(pCertificate.get());
    return bOk;
}

bool CDSS::AddOCSP(RUV::CObjectPtr<CDataValue> const& pOCSP)
{
    // The source takes bytes, so the tree is encoded for it, while the revocation information gets
    // the tree itself and needs no second decoding.
    CMessage encoded;
    if (!RUV::IsObjectAddress(pOCSP.get()) || !encoded.Encode(pOCSP))
        return false;
    bool const bOk = m_pOCSPs->Add(encoded.GetData(), encoded.GetSize());
    if (bOk && m_pRI)
        m_pRI->AddOCSP(pOCSP);
    return bOk;
}

bool CDSS::AddCRL(RUV::CObjectPtr<CDataValue> const& pCRL)
{
    CMessage encoded;
    if (!RUV::IsObjectAddress(pCRL.get()) || !encoded.Encode(pCRL))
        return false;
    bool const bOk = m_pCRLs->Add(encoded.GetData(), encoded.GetSize());
    // As in AddOCSP, the object already handed out by GetRI is kept in step, and only after the
    // source has accepted the bytes.
    if (bOk && m_pRI)
        m_pRI->AddCRL(pCRL);
    return bOk;
}

} // namespace SIG
