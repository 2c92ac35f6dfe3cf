// Long-term validation data between the signature library and a document: revocation
// information (CRLs and OCSP responses as value trees) and the document security store
// over three byte-array sources.
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/provider/sigprovider.h>
#include <libsig/revoke/sigcrl.h>
#include <libsig/revoke/sigocsp.h>
#include <libsig/session/sigcertstore.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/system/ruvdate.h>

#include <cstdint>

namespace SIG {

class CRevocationInformation : public RUV::CObject {
public:
    CRevocationInformation();
    ~CRevocationInformation() override;

    void AddCRL(RUV::CObjectPtr<CDataValue> const& pCRL);
    void AddOCSP(RUV::CObjectPtr<CDataValue> const& pOCSP);
    // The other's CRLs, then its OCSP responses, in its order.
    void AddRI(RUV::CObjectPtr<CRevocationInformation> const& pOther);
    // The first CRL current at the time and issued by the certificate's issuer.
    CCRLResponse GetCRL(CCertificate* pCertificate, RUV::CTime const& time);
    // An OCSP response that answers good or revoked for the certificate at the time and
    // verifies against the issuer: the first revoked one, else the first good one.
    COCSPResponse GetOCSP(CCertificate* pCertificate, CCertificate* pIssuer, RUV::CTime const& time,
                          BuiltIn::CSessionBase* pSession, COCSPResponse::TOcspCertStatus& status);

    RUV::CIObjectArray const& GetCRLs() const noexcept { return m_crls; }
    RUV::CIObjectArray const& GetOCSPs() const noexcept { return m_ocsps; }

private:
    RUV::CIObjectArray m_crls;
    RUV::CIObjectArray m_ocsps;
};

// One array of a document security store ("Certs", "OCSPs" or "CRLs"), DER entries.
class IDSSArraySource : public virtual RUV::IObject {
public:
    virtual uint64_t GetCount() = 0;
    // The complete DER bytes of the entry; false when it cannot be read.
    virtual bool GetAt(uint64_t nIndex, RUV::CBuffer<unsigned char, false, 8ul>& buffer) = 0;
    // Appends a copy of the bytes; true when taken.
    virtual bool Add(unsigned char const* pData, uint64_t nSize) = 0;
    virtual bool IsWriteable() const = 0;

protected:
    virtual ~IDSSArraySource() = default;
};

class CDSS : public RUV::CObject {
public:
    CDSS(RUV::CObjectPtr<IDSSArraySource> const& pCerts, RUV::CObjectPtr<IDSSArraySource> const& pOCSPs,
         RUV::CObjectPtr<IDSSArraySource> const& pCRLs);
    ~CDSS() override;

    // "DSS Store", built on first use and kept.
    RUV::CObjectPtr<CCertificateList> GetStore();
    // Built on first use and kept.
    RUV::CObjectPtr<CRevocationInformation> GetRI();
    bool AddCert(RUV::CObjectPtr<CCertificate> const& pCertificate);
    bool AddOCSP(RUV::CObjectPtr<CDataValue> const& pOCSP);
    bool AddCRL(RUV::CObjectPtr<CDataValue> const& pCRL);

    RUV::CObjectPtr<IDSSArraySource> const& GetCertSource() const noexcept { return m_pCerts; }
    RUV::CObjectPtr<IDSSArraySource> const& GetOCSPSource() const noexcept { return m_pOCSPs; }
    RUV::CObjectPtr<IDSSArraySource> const& GetCRLSource() const noexcept { return m_pCRLs; }

protected:
    RUV::CObjectPtr<CCertificateList> OnGetStore();
    RUV::CObjectPtr<CRevocationInformation> OnGetRI();

private:
    RUV::CObjectPtr<IDSSArraySource> m_pCerts;
    RUV::CObjectPtr<IDSSArraySource> m_pOCSPs;
    RUV::CObjectPtr<IDSSArraySource> m_pCRLs;
    RUV::CObjectPtr<CCertificateList> m_pStore;
    RUV::CObjectPtr<CRevocationInformation> m_pRI;
};

} // namespace SIG
