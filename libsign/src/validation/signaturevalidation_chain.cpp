// The signer's certificate chain over the profile's sources, each certificate's validity
// period, key usage and revocation status (OCSP, then CRL), the trust decision, and the
// time a clean time-stamp gives to the validation.
#include <libsign/validation/signaturevalidation.h>

#include <libsign/signer/pdfsign_signer.h>

#include <libsig/revoke/sigcrl.h>
#include <libsig/revoke/sigocsp.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>

#include <string>

namespace SIGVAL {

namespace {

unsigned short const* U(char16_t const* szText)
{
    return reinterpret_cast<unsigned short const*>(szText);
}

RUV::IError* LastError()
{
    return RUV::IError::s_lastError;
}

unsigned short const* Text(unsigned short const* szText)
{
    return szText ? szText : U(u"");
}

std::string ToText(unsigned short const* szText)
{
    if (!szText)
        return {};
    return RUV::CStringAdapter<unsigned short, char>(szText).data();
}

// Issuers are sought at most this far up: a loop of cross-issued certificates must end.
constexpr int kMaxChainLength = SIG::CCertificateStore::kMaxChainLength;

// The first byte of the key-usage bits, -1 without the extension.
int KeyUsageByte(SIG::CCertificate* pCertificate)
{
    RUV::CObjectPtr<SIG::CDataValue> const pKeyUsage = pCertificate->GetKeyUsage();
    if (!pKeyUsage)
        return -1;
    unsigned char const* pData = pKeyUsage->GetData();
    return pData && pKeyUsage->GetSize() > 0 ? pData[0] : 0;
}

// Whether the store holds this very certificate (by fingerprint, then by content).
bool Holds(SIG::CCertificateStore& store, SIG::CCertificate* pCertificate)
{
    RUV::CObjectPtr<SIG::CDataValue> const pFingerprint = pCertificate->GetSha1FP();
    if (!pFingerprint || pFingerprint->GetSize() != 20 || !pFingerprint->GetData())
        return false;
    RUV::CObjectPtr<SIG::CCertificate> const pFound =
        store.FindCertificate(pFingerprint->GetData(), nullptr, nullptr, nullptr);
    return pFound && pFound->Equals(pCertificate);
}

// Points the validator's current validity at a certificate's for one scope.
class CValidityGuard {
public:
    CValidityGuard(TConstraintResultPtr*& slot, TConstraintResultPtr* pValidity) : m_slot(slot), m_saved(slot)
    {
        m_slot = pValidity;
    }
    ~CValidityGuard() { m_slot = m_saved; }
    CValidityGuard(CValidityGuard const&) = delete;
    CValidityGuard& operator=(CValidityGuard const&) = delete;

private:
    TConstraintResultPtr*& m_slot;
    TConstraintResultPtr* m_saved;
};

} // namespace

struct CValidator::TRevocationContext {
    int32_t policy = eRevocationRequired;
    int32_t failure = eIndicationInvalid;
    int32_t sources = 0;
    CValidationTime const* time = nullptr;
    RUV::CObjectPtr<SIG::CRevocationInformation> dssRI;
    RUV::CObjectPtr<SIG::CRevocationInformation> signatureRI;
    SIG::CCRLCache crlCache{false};
    SIG::COCSPCache ocspCache{false};
};

void CValidator::CheckCertificates(CmsSignatureContentBase& content, bool bTimeStamp,
                                   RUV::CObjectPtr<SIG::CCertificate> const& pSigner,
                                   RUV::CObjectPtr<SIG::CCertificateList> const& pCmsStore,
                                   RUV::CObjectPtr<SIG::CRevocationInformation> const& pSignatureRI,
                                   CValidationTime& time)
{
    auto const pSigning = std::make_shared<CCertificate>(pSigner, eSourceSignature);
    auto const pChain = std::make_shared<CCertificateChain>();
    content.signingCertificate = pSigning;
    content.certificateChain = pChain;

    std::shared_ptr<CTrustConstraints> pTrust =
        bTimeStamp ? profile->timeStampTrustConstraints : profile->signingCertTrustConstraints;
    if (!pTrust)
        pTrust = std::make_shared<CTrustConstraints>();
    CValidationOptions const& options = *profile->validationOptions;
    int32_t const nSearchSources = options.certificateSources | pTrust->trustSources;
    bool const bDownload = (options.certificateSources & eSourceDownload) != 0;

    TRevocationContext context;
    context.policy = pTrust->revocationCheckPolicy;
    context.sources = options.revocationInformationSources;
    context.time = &time;
    context.signatureRI = pSignatureRI;
    if ((context.sources & eRevocationDocumentDSS) && dss)
        context.dssRI = dss->GetRI();

    RUV::CObjectPtr<SIG::CCertificateList> const pDssStore =
        (nSearchSources & eSourceDocumentDSS) && dss ? dss->GetStore() : RUV::CObjectPtr<SIG::CCertificateList>();
    RUV::CObjectPtr<SIG::BuiltIn::CSystemCertificateStore> const pSystem =
        (nSearchSources & eSourceSystem) ? session->GetSystemCertificateStore()
                                         : RUV::CObjectPtr<SIG::BuiltIn::CSystemCertificateStore>();
    RUV::CObjectPtr<SIG::CCertificateList> const pCustom =
        (nSearchSources & eSourceCustomTrustList) ? profile->customTrustList : RUV::CObjectPtr<SIG::CCertificateList>();

    std::shared_ptr<CCertificate> pCurrent = pSigning;
    for (int nDepth = 0; pCurrent && pCurrent->certificate; ++nDepth) {
        SIG::CCertificate* const pCertificate = pCurrent->certificate.get();
        CDataPartGuard const part(dataPart, U(u"certificate"), pCertificate->GetSubjectName());
        CValidityGuard const validity(currentValidity, &pCurrent->validity);
        bool const bSigner = pCurrent == pSigning;

        // Every store that holds the certificate itself counts among its sources, so that a
        // certificate put into the custom trust list is an anchor whether or not it is
        // self-signed or its issuer is known. A CA-issuers download earns nothing.
        if (pDssStore && Holds(*pDssStore, pCertificate))
            pCurrent->source |= eSourceDocumentDSS;
        if (pSystem && Holds(*pSystem, pCertificate) && !pSystem->IsDownloaded(pCertificate))
            pCurrent->source |= eSourceSystem;
        if (pCustom && Holds(*pCustom, pCertificate))
            pCurrent->source |= eSourceCustomTrustList;

        if (pCertificate->Verify(time.time))
            OnConstraints({U(u"The certificate is time valid.")}, nullptr, eIndicationValid, eSubNone);
        else
            OnConstraints({U(u"The certificate has expired or is not yet valid.")}, nullptr, eIndicationInvalid,
                          eSubNotTimeValid);

        if (int const nKeyUsage = KeyUsageByte(pCertificate); nKeyUsage >= 0) {
            unsigned const nByte = static_cast<unsigned>(nKeyUsage);
            if (bSigner && !(nByte & 0xC0)) {
                RUV_LOG_ERROR("Certificate cannot be used for signing (key usage {:#02X}).", nByte);
                OnConstraints({U(u"The certificate cannot be used for signing (missing key usage).")}, nullptr,
                              eIndicationInvalid, eSubSigningCertKeyUsage);
            } else if (!bSigner && !(nByte & 0x04)) {
                RUV_LOG_ERROR("CA certificate invalid (key usage {:#02X}).", nByte);
                OnConstraints({U(u"The CA certificate is invalid (missing key usage).")}, nullptr, eIndicationInvalid,
                              eSubCaCertKeyUsage);
            }
        }

        // The issuer from each source that takes part, in order; a candidate counts only when
        // its key verifies the certificate's signature.
        auto pIssuer = std::make_shared<CCertificate>(RUV::CObjectPtr<SIG::CCertificate>(), 0);
        auto const consider = [&](RUV::CObjectPtr<SIG::CCertificate> const& pCandidate, int32_t nBit) {
            if (!pCandidate)
                return;
            if (!pIssuer->certificate) {
                if (session->VerifyIssuerSignature(pCurrent->certificate, pCandidate)) {
                    pIssuer->certificate = pCandidate;
                    pIssuer->source |= nBit;
                }
            } else if (pIssuer->certificate->Equals(pCandidate.get())) {
                pIssuer->source |= nBit;
            }
        };
        if ((nSearchSources & eSourceSignature) && pCmsStore)
            consider(pCmsStore->GetIssuerCertificate(pCertificate), eSourceSignature);
        if (pDssStore)
            consider(pDssStore->GetIssuerCertificate(pCertificate), eSourceDocumentDSS);
        if (pSystem) {
            // The installed certificates first; an issuer that only the CA-issuers download
            // (or an earlier one) supplies completes the chain but earns no source bit, so a
            // document cannot make its own anchor a trusted one.
            RUV::CObjectPtr<SIG::CCertificate> pCandidate = pSystem->SIG::CLazyLoadingStore::GetIssuerCertificate(pCertificate);
            if (pCandidate && !pSystem->IsDownloaded(pCandidate.get())) {
                consider(pCandidate, eSourceSystem);
            } else {
                pCandidate = bDownload ? pSystem->GetIssuerCertificate(pCertificate)
                                       : pSystem->GetDownloadedCertificates()->GetIssuerCertificate(pCertificate);
                consider(pCandidate, 0);
            }
        }
        if (pCustom)
            consider(pCustom->GetIssuerCertificate(pCertificate), eSourceCustomTrustList);

        if (!pIssuer->certificate) {
            OnConstraints({U(u"Certificate "), U(u"\""), Text(pCertificate->GetIssuerName()),
                           U(u"\" of certificate chain is missing.")},
                          nullptr, eIndicationValid, eSubIssuerMissing);
            pIssuer.reset();
        } else if (pIssuer->certificate->Equals(pCertificate)) {
            // A self-signed certificate ends the chain; where it was found as its own issuer
            // are its own sources.
            pCurrent->source |= pIssuer->source;
            pChain->complete = true;
            break;
        }

        CheckRevocation(context, *pCurrent, pIssuer.get());

        if (!pIssuer)
            break;
        // A certificate that comes round again would make the chain endless.
        bool bRepeated = pIssuer->certificate->Equals(pSigner.get());
        for (auto const& pKnown : pChain->certificates)
            bRepeated = bRepeated || pIssuer->certificate->Equals(pKnown->certificate.get());
        if (bRepeated || nDepth + 1 >= kMaxChainLength) {
            RUV_LOG_INFO("Certificate chain of \"{}\" ends at a repeated issuer or at its maximum length.",
                         ToText(pSigner->GetSubjectName()));
            break;
        }
        pChain->certificates.push_back(pIssuer);
        pCurrent = pIssuer;
    }

    if (pTrust->trustSources != 0) {
        CDataPartGuard const part(dataPart, U(u"certificate"), pSigner->GetSubjectName());
        CValidityGuard const validity(currentValidity, &pSigning->validity);
        int32_t nSources = pSigning->source;
        for (auto const& pIssuer : pChain->certificates)
            nSources |= pIssuer->source;
        if (nSources & pTrust->trustSources)
            OnConstraints({U(u"The certificate is trusted.")}, nullptr, eIndicationValid, eSubNone);
        else if (!pChain->complete)
            OnConstraints({U(u"Unable to determine the certificate's trust because the certificate chain is "
                             u"incomplete.")},
                          nullptr, eIndicationIndeterminate, eSubChainIncomplete);
        else
            OnConstraints({U(u"The certificate is not trusted.")}, nullptr, eIndicationInvalid, eSubNotTrusted);
    }

    if (pSigning->validity && (!content.validity || pSigning->validity->indication > content.validity->indication))
        content.validity = pSigning->validity;

    if (bTimeStamp) {
        auto const& stamp = static_cast<CTimeStampContent const&>(content);
        if (stamp.status == 1) {
            time.time = stamp.date.GetTime();
            time.source = 1;
        } else if (stamp.status == 2 && (options.timeSource & eTimeSourceTimeStampExpired)) {
            time.time = stamp.date.GetTime();
            time.source = 2;
        }
    }
}

void CValidator::CheckRevocation(TRevocationContext& context, CCertificate& certificate, CCertificate* pIssuer)
{
    SIG::CCertificate* const pCertificate = certificate.certificate.get();
    unsigned short const* const szOcsp = pCertificate->GetOcspUrl();
    unsigned short const* const szCrl = pCertificate->GetCrlUrl();
    bool const bOcsp = szOcsp && *szOcsp;
    bool const bCrl = szCrl && *szCrl;

    switch (context.policy) {
    case eRevocationNoCheck:
        return;
    case eRevocationSupported:
    case eRevocationOptional:
        context.failure = context.policy == eRevocationSupported ? eIndicationInvalid : eIndicationValid;
        if (!bOcsp && !bCrl)
            return;
        break;
    default:
        context.failure = eIndicationInvalid;
        if (!bOcsp && !bCrl) {
            OnConstraints({U(u"Unable to check revocation information because the certificate does not have OCSP or "
                             u"CRL information.")},
                          nullptr, eIndicationInvalid, eSubNoRevocationInfoInCert);
            return;
        }
        break;
    }
    if (!pIssuer || !pIssuer->certificate) {
        OnConstraints({U(u"Unable to check revocation information because the issuer certificate "), U(u"\""),
                       Text(pCertificate->GetIssuerName()), U(u"\" is missing.")},
                      nullptr, context.failure, eSubIssuerMissing);
        return;
    }
    if (bOcsp) {
        if (CheckOCSP(context, certificate, *pIssuer))
            return;
        if (bCrl)
            CheckCRL(context, certificate, *pIssuer);
        else if (!(context.sources & eRevocationOnline))
            ReportMissingRevocation(context);
        return;
    }
    CheckCRL(context, certificate, *pIssuer);
}

// True when the revocation check of the certificate is over (a response was judged, or the
// certificate cannot be checked online any more). A "revoked" answer from any allowed source
// wins over a "good" one: a good answer stored in the document or the signature says only
// that the certificate was good when it was made, so the remaining sources are still asked,
// and a stored good answer stands when they cannot answer.
bool CValidator::CheckOCSP(TRevocationContext& context, CCertificate& certificate, CCertificate& issuer)
{
    RUV::CObjectPtr<SIG::CCertificate> const& pCertificate = certificate.certificate;
    RUV::CObjectPtr<SIG::CCertificate> const& pIssuer = issuer.certificate;
    SIG::COCSPResponse response(nullptr);
    SIG::COCSPResponse::TOcspCertStatus status = SIG::COCSPResponse::eOcspCannotTell;
    // Stored answers are taken only when their signature verifies (the readers check it).
    auto const stored = [&](RUV::CObjectPtr<SIG::CRevocationInformation> const& pRI) {
        SIG::COCSPResponse::TOcspCertStatus found = SIG::COCSPResponse::eOcspCannotTell;
        SIG::COCSPResponse answer =
            pRI->GetOCSP(pCertificate.get(), pIssuer.get(), context.time->time, session.get(), found);
        if (answer && (!response || found == SIG::COCSPResponse::eOcspRevoked)) {
            response = answer;
            status = found;
        }
    };
    if ((context.sources & eRevocationDocumentDSS) && context.dssRI)
        stored(context.dssRI);
    if (status != SIG::COCSPResponse::eOcspRevoked && (context.sources & eRevocationSignature) && context.signatureRI)
        stored(context.signatureRI);

    if (status != SIG::COCSPResponse::eOcspRevoked && (context.sources & eRevocationOnline)) {
        bool const bStoredGood = static_cast<bool>(response);
        if (!pCertificate->Verify(RUV::CTime::Now())) {
            if (!bStoredGood) {
                OnConstraints({U(u"Revocation check of certificate not possible because the certificate is not "
                                 u"time valid.")},
                              nullptr, context.failure, eSubRevocationCheckImpossible);
                return true;
            }
        } else {
            SIG::COCSPResponse downloaded(context.ocspCache.GetResponse(session.get(), pCertificate, pIssuer).get());
            int nIndex = -1;
            SIG::COCSPResponse::TOcspCertStatus online = SIG::COCSPResponse::eOcspCannotTell;
            char16_t const* szFailure = nullptr;
            bool bWithError = true;
            if (!downloaded || !downloaded.FindResponse(nIndex, session.get(), pIssuer, pCertificate)) {
                szFailure = u"Failed to download OCSP response for certificate.";
            } else if (nIndex == -1) {
                szFailure = u"Downloaded invalid OCSP response for certificate.";
                bWithError = false;
            } else if (!downloaded.Verify(session.get(), pIssuer, true)) {
                szFailure = u"Downloaded invalid OCSP response for certificate.";
            } else if ((online = downloaded.GetCertStatus(nIndex, context.time->time)) >=
                       SIG::COCSPResponse::eOcspUnknown) {
                szFailure = u"Downloaded malformed OCSP response for certificate.";
                bWithError = false;
            }
            if (!szFailure) {
                if (!bStoredGood || online == SIG::COCSPResponse::eOcspRevoked) {
                    response = downloaded;
                    status = online;
                }
            } else if (!bStoredGood) {
                OnConstraints({U(szFailure)}, bWithError ? LastError() : nullptr, eIndicationIndeterminate,
                              eSubRevocationUnavailable);
            } else {
                RUV_LOG_INFO("No usable OCSP answer online for \"{}\"; the stored good answer stands.",
                             ToText(pCertificate->GetSubjectName()));
            }
        }
    }

    if (!response)
        return false;
    if (status == SIG::COCSPResponse::eOcspGood)
        OnConstraints({U(u"The certificate is considered valid according to the OCSP response.")}, nullptr,
                      eIndicationValid, eSubNone);
    else if (status == SIG::COCSPResponse::eOcspRevoked)
        OnConstraints({U(u"The certificate has been revoked according to the OCSP response.")}, nullptr,
                      eIndicationInvalid, eSubRevoked);
    return true;
}

// As for OCSP, a CRL that lists the certificate as revoked wins over one that does not: a
// stored CRL that does not list it may only be older than the revocation, so the signature's
// CRL and the distribution point are still asked when their sources are allowed; a stored
// CRL that does not list the certificate stands when they cannot answer.
void CValidator::CheckCRL(TRevocationContext& context, CCertificate& certificate, CCertificate& issuer)
{
    RUV::CObjectPtr<SIG::CCertificate> const& pCertificate = certificate.certificate;
    // The status of a CRL that verifies: 0 not listed, 1 revoked, else undetermined; -1
    // when its signature does not verify. As with OCSP, the certificate is judged at the
    // validation time: a revocation dated after the time a time-stamp proved leaves the
    // signature good, whichever source tells of it.
    auto const judge = [&](SIG::CCRLResponse& crl) {
        if (!crl.VerifySignature(session.get(), issuer.certificate, context.time->time))
            return -1;
        return crl.GetCertStatus(pCertificate.get(), &context.time->time);
    };
    SIG::CCRLResponse dssCrl(nullptr);
    if ((context.sources & eRevocationDocumentDSS) && context.dssRI)
        dssCrl = context.dssRI->GetCRL(pCertificate.get(), context.time->time);
    SIG::CCRLResponse signatureCrl(nullptr);
    if ((context.sources & eRevocationSignature) && context.signatureRI)
        signatureCrl = context.signatureRI->GetCRL(pCertificate.get(), context.time->time);

    int nStatus = -2; // no CRL yet
    if (dssCrl) {
        nStatus = judge(dssCrl);
        // A stored CRL that does not verify or cannot tell is reported as before; only a
        // "not listed" verdict is open to a later revocation.
        if (nStatus == 0 && signatureCrl && judge(signatureCrl) == 1)
            nStatus = 1;
    } else if (signatureCrl) {
        nStatus = judge(signatureCrl);
    }

    bool const bStoredGood = nStatus == 0;
    if (nStatus == -2 || bStoredGood) {
        if (!(context.sources & eRevocationOnline)) {
            if (!bStoredGood) {
                ReportMissingRevocation(context);
                return;
            }
        } else if (!pCertificate->Verify(RUV::CTime::Now())) {
            if (!bStoredGood) {
                OnConstraints({U(u"Revocation check of certificate not possible because the certificate is not "
                                 u"time valid.")},
                              nullptr, context.failure, eSubRevocationCheckImpossible);
                return;
            }
        } else {
            // Asked with the issuer: a cached CRL the issuer did not sign is fetched again.
            SIG::CCRLResponse online(
                context.crlCache.GetResponse(pCertificate.get(), session.get(), issuer.certificate).get());
            if (!online) {
                if (!bStoredGood) {
                    OnConstraints({U(u"Failed to download CRL for certificate.")}, LastError(),
                                  eIndicationIndeterminate, eSubRevocationUnavailable);
                    return;
                }
                RUV_LOG_INFO("No CRL online for \"{}\"; the stored CRL stands.", ToText(pCertificate->GetSubjectName()));
            } else {
                int const nOnline = judge(online);
                if (!bStoredGood || nOnline == 1)
                    nStatus = nOnline;
            }
        }
    }

    if (nStatus == -1)
        OnConstraints({U(u"CRL for certificate is invalid.")}, LastError(), eIndicationIndeterminate,
                      eSubRevocationUnavailable);
    else if (nStatus == 0)
        OnConstraints({U(u"The certificate is considered valid according to the CRL.")}, nullptr, eIndicationValid,
                      eSubNone);
    else if (nStatus == 1)
        OnConstraints({U(u"The certificate has been revoked according to the CRL.")}, nullptr, eIndicationInvalid,
                      eSubRevoked);
    else
        OnConstraints({U(u"Unable to determine the certificate's revocation information from the CRL.")}, LastError(),
                      eIndicationIndeterminate, eSubRevocationUnavailable);
}

void CValidator::ReportMissingRevocation(TRevocationContext& context)
{
    if (context.policy == eRevocationOptional)
        OnConstraints({U(u"Revocation check of certificate skipped because the policy is set to optional.")}, nullptr,
                      eIndicationValid, eSubRevocationInfoMissing);
    else
        OnConstraints({U(u"Revocation check of certificate is not possible because revocation information is "
                         u"missing from the revocation information sources.")},
                      nullptr, eIndicationInvalid, eSubRevocationInfoMissing);
}

} // namespace SIGVAL
