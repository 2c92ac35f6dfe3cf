// The signature preparation: the signing certificate's chain and its validity, revocation
// information for every certificate of the chain (from the document security store, the
// configuration or online, OCSP before CRL) put into the signature or the store, the CMS
// template with room for a time-stamp token, and the number of bytes to reserve.
#include <libsig/provider/sigprovider.h>
#include "sign/sigbuiltin_texts.h"
#include "provider/sigbuiltin_nodes.h"

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigdistinguished.h>
#include <libsig/revoke/sigcrl.h>
#include <libsig/revoke/sigdss.h>
#include <libsig/revoke/sigocsp.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvdate.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace SIG::BuiltIn {

namespace {

// kErrSession is used where the signer's RSA modulus cannot be read, kErrNotFound for an issuer
// missing from the chain, and kErrArgument for everything else.
constexpr TPDFErrorCode kErrSession = 0x80300101u;
constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrNotFound = 0x80300105u;

// The reference time lies this far ahead, so that the signature is still valid when made.
constexpr int64_t kValidityMargin = 5;

// What the placeholders of the template grow by when filled, besides the RSA modulus:
// digest algorithms, message digest, signature algorithm and value, and their headers.
constexpr uint64_t kRoomRSAPkcs1 = 96;
// Also used for the default padding.
constexpr uint64_t kRoomRSAPss = 153;
// One amount for every curve: the ECDSA branch adds no key size, so this has to cover the whole
// signature value.
constexpr uint64_t kRoomECDSA = 241;
// For keys that are neither RSA nor EC, and for RSA with a padding value not listed in
// PrepareSignature.
constexpr uint64_t kRoomOther = 81;
// Added for RSA keys in addition to the length of the modulus, whatever the padding.
constexpr uint64_t kRoomModulusHeader = 6;

// 1.2.840.113549.1.1.1, rsaEncryption, as it appears in the certificate's public key information.
constexpr int kArcsRSA[] = {1, 2, 840, 113549, 1, 1, 1};
// 1.2.840.10045.2.1, id-ecPublicKey. The curve is a parameter beside it and plays no part in the
// comparison.
constexpr int kArcsECPublicKey[] = {1, 2, 840, 10045, 2, 1};

// Shared by two cases in Gather: a document without a usable store, and a store that would have to
// take new entries but is read-only.
char const kTextWritableDSS[] = "Validation information value 'EmbedInDocument' requires writable DSS.";
// The text begins with the quote that closes the certificate's name, since CertificateError puts
// the name between two fragments.
char const kTextRevokedOCSP[] = "' has been revoked according to OCSP response.";
char const kTextRevokedCRL[] = "' has been revoked according to CRL.";

unsigned short const* SubjectOf(SIG::CCertificate const* pCertificate)
{
    return OrEmpty(RUV::IsObjectAddress(pCertificate) ? pCertificate->GetSubjectName() : nullptr);
}

// The subject name as 8-bit text for the log.
std::string Narrow(SIG::CCertificate const* pCertificate)
{
    return SIG::BuiltIn::Narrow(SubjectOf(pCertificate));
}

// Joins fragment, subject name and fragment, as in: The certificate 'Example' has been revoked
// according to CRL. pInner is the underlying reason, if there is one. Where the issuer's name has
// to be quoted instead of the subject's, NameError is called directly.
RUV::IError* CertificateError(TPDFErrorCode code, char const* szBefore, SIG::CCertificate const* pCertificate,
                              char const* szAfter, RUV::IError* pInner = nullptr)
{
    return NameError(code, szBefore, SubjectOf(pCertificate), szAfter, pInner);
}

// Two missing texts count as equal here. IsRoot relies on it: a certificate with neither display
// name goes on to the comparison of the Names themselves instead of being ruled out.
bool SameText(unsigned short const* a, unsigned short const* b)
{
    if (!a || !b)
        return a == b;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool SameDer(CDataValue* pA, CDataValue* pB)
{
    // Both values must be present and encode before their octets are read, and the sizes must
    // agree before memcmp runs. A value that cannot be encoded makes the result false, never a
    // match.
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    CMessage a;
    CMessage b;
    return RUV::IsObjectAddress(pA) && RUV::IsObjectAddress(pB) && a.Encode(pA) && b.Encode(pB) &&
           a.GetSize() == b.GetSize() && std::memcmp(a.GetData(), b.GetData(), a.GetSize()) == 0;
}

// A root is a certificate whose issuer Name is its subject Name (the same octets or the
// same RFC 4514 text): equal display names are not enough, since an intermediate may share
// its issuer's common name.
bool IsRoot(SIG::CCertificate* pCertificate)
{
    // Equal Names have equal display names: most certificates are told apart here, before
    // anything is encoded or written as text.
    unsigned short const* const szIssuer = pCertificate->GetIssuerName();
    unsigned short const* const szSubject = pCertificate->GetSubjectName();
    // A mismatch is final, while a match proves nothing yet and only leads on to the exact
    // comparison.
    if (!SameText(szIssuer, szSubject))
        return false;
    RUV::CObjectPtr<CDataValue> const pIssuer = pCertificate->GetIssuer();
    RUV::CObjectPtr<CDataValue> const pSubject = pCertificate->GetSubject();
    if (!pIssuer || !pSubject)
        return false;
    if (SameDer(pIssuer.get(), pSubject.get()))
        return true;
    return GetRfc4514DN(pIssuer, u", ") == GetRfc4514DN(pSubject, u", ");
}

// Null and empty text both count as no address. The walk uses this to decide whether a certificate
// names an OCSP responder or a CRL distribution point.
bool HasText(unsigned short const* sz) { return sz && *sz; }

bool Writeable(IDSSArraySource const* pSource) { return RUV::IsObjectAddress(pSource) && pSource->IsWriteable(); }

// New entries go into the store only when all three of its arrays take them.
bool IsWriteable(CDSS const* pDSS)
{
    return RUV::IsObjectAddress(pDSS) && Writeable(pDSS->GetCertSource().get()) &&
           Writeable(pDSS->GetOCSPSource().get()) && Writeable(pDSS->GetCRLSource().get());
}

// Enough for reading the store: the three arrays exist. Adding entries needs IsWriteable on top.
bool HasSources(CDSS const* pDSS)
{
    return RUV::IsObjectAddress(pDSS) && RUV::IsObjectAddress(pDSS->GetCertSource().get()) &&
           RUV::IsObjectAddress(pDSS->GetOCSPSource().get()) && RUV::IsObjectAddress(pDSS->GetCRLSource().get());
}

// Whether the issuer signed the CRL; a CRL under the issuer's name but signed by another key
// says nothing about the certificate.
bool SignedByIssuer(CSessionBase* pSession, CCRLResponse& crl, SIG::CCertificate* pIssuer, RUV::CTime const& time)
{
    // A false result leaves an error behind as the reason. GoOnline attaches it to its own
    // message, while the lookups in the store and the configuration treat the CRL as not usable
    // and go on.
    RUV::CLastErrorSetter check;
    bool const bOk = crl.VerifySignature(pSession, RUV::CObjectPtr<SIG::CCertificate>(pIssuer), time);
    if (bOk)
        return true;
    // Keep the check's reason as the thread's error for the caller to wrap.
    if (RUV::IError* const pReason = check.Propagate(); !pReason || pReason->GetCode() == 0)
        check.Set(new RUV::CError(0x80300110u, "error", {"The signature of the CRL does not verify."}));
    return false;
}

// The revocation walk of one preparation: what it gathers and the caches it asks.
class CRevocationWalk {
public:
    // The pointers are borrowed, so session, configuration and store must outlive the walk.
    // PrepareSignature keeps it as a local variable. One walk serves the whole chain, so its
    // collected answers and its caches are shared by the certificates.
    CRevocationWalk(CSessionBase* pSession, CSignatureConfiguration* pConfiguration, CDSS* pDSS,
                    RUV::CTime const& reference)
        : m_pSession(pSession), m_pConfiguration(pConfiguration), m_pDSS(pDSS), m_reference(reference),
          m_ocspCache(false), m_crlCache(false)
    {
        // The configuration may carry no revocation information or one of another type. Both end
        // as null, and LookInConfiguration then has nothing to ask.
        m_pConfigRI = dynamic_cast<CRevocationInformation*>(pConfiguration->GetRevocationInformation());
        if (!RUV::IsObjectAddress(m_pConfigRI))
            m_pConfigRI = nullptr;
    }

    // Revocation information for the certificate, which is no root, has an issuer and names
    // a CRL distribution point or an OCSP responder. False with the error set.
    bool Gather(RUV::CLastErrorSetter& setter, SIG::CCertificate* pCertificate, SIG::CCertificate* pIssuer)
    {
        // Asks the sources from the nearest to the farthest: the document's store, the
        // configuration, then the network. Each lookup has three outcomes: false means failure
        // with the error set, true with bSettled means done, and true without it means that the
        // next source is asked.
        int const nChoice = m_pConfiguration->GetValidationInformation();
        if (nChoice == eValidationEmbedInSignature) {
            // In the CAdES format, revocation data cannot be embedded through this choice, so the
            // combination is refused before any source is asked.
            if (m_pConfiguration->GetSignatureFormat() == eEtsiCadesDetached) {
                setter.Set(TextError(kErrArgument, "Validation information value 'EmbedInSignature' not allowed for "
                                                   "signature format 'ETSI_CAdES_detached'."));
                return false;
            }
            // For this choice the store is optional. PrepareSignature passes null when it lacks
            // one of its arrays.
            if (m_pDSS) {
                bool bSettled = false;
                if (!LookInDSS(setter, pCertificate, pIssuer, bSettled))
                    return false;
                if (bSettled)
                    return true;
            }
        } else if (nChoice == eValidationEmbedInDocument) {
            if (!HasSources(m_pDSS)) {
                setter.Set(TextError(kErrArgument, kTextWritableDSS));
                return false;
            }
            bool bSettled = false;
            if (!LookInDSS(setter, pCertificate, pIssuer, bSettled))
                return false;
            if (bSettled)
                return true;
            // Tested only after the lookup. A read-only store is good enough as long as it already
            // settles the certificate, and only new entries need one that can be written.
            if (!IsWriteable(m_pDSS)) {
                setter.Set(TextError(kErrArgument, kTextWritableDSS));
                return false;
            }
        } else {
            setter.Set(TextError(kErrArgument, "Invalid value of validation information configuration."));
            return false;
        }

        bool bSettled = false;
        if (!LookInConfiguration(setter, pCertificate, pIssuer, bSettled))
            return false;
        if (bSettled)
            return true;
        return GoOnline(setter, pCertificate, pIssuer);
    }

    // Holds what came from the configuration or the network. Certificates settled by the store add
    // nothing, because their information is already in the document.
    RUV::CIObjectArray const& GetCRLs() const noexcept { return m_crls; }
    RUV::CIObjectArray const& GetOCSPs() const noexcept { return m_ocsps; }

private:
    // The document security store settles a certificate with a current OCSP answer of its
    // issuer, else with a current CRL of the issuer that the issuer signed. A certificate the store proves revoked
    // is not signed with.
    bool LookInDSS(RUV::CLastErrorSetter& setter, SIG::CCertificate* pCertificate, SIG::CCertificate* pIssuer,
                   bool& bSettled)
    {
        // Without revocation information in the store nothing is settled, and Gather goes on to
        // the configuration.
        RUV::CObjectPtr<CRevocationInformation> const pRI = m_pDSS->GetRI();
        if (!pRI)
            return true;
        if (HasText(pCertificate->GetOcspUrl())) {
            COCSPResponse::TOcspCertStatus status = COCSPResponse::eOcspCannotTell;
            // Declared outside the inner block, because the answer is examined after the block's
            // error setter is gone.
            COCSPResponse response(nullptr);
            {
                // Not finding an answer is no error at this point, since other sources follow. The
                // search therefore runs under a setter of its own.
                RUV::CLastErrorSetter quiet;
                response = pRI->GetOCSP(pCertificate, pIssuer, m_reference, m_pSession, status);
            }
            if (response) {
                if (status == COCSPResponse::eOcspRevoked) {
                    setter.Set(CertificateError(kErrArgument, "The certificate '", pCertificate, kTextRevokedOCSP));
                    return false;
                }
                bSettled = true;
                return true;
            }
        }
        // A certificate with both addresses is settled by the store's CRL too.
        if (HasText(pCertificate->GetCrlUrl())) {
            RUV::CLastErrorSetter quiet;
            // The CRL must also carry the issuer's signature before its content counts, even when
            // it says revoked.
            CCRLResponse crl = pRI->GetCRL(pCertificate, m_reference);
            if (crl && SignedByIssuer(m_pSession, crl, pIssuer, m_reference)) {
                if (crl.GetCertStatus(pCertificate, &m_reference) == 1) {
                    setter.Set(CertificateError(kErrArgument, "The certificate '", pCertificate, kTextRevokedCRL));
                    return false;
                }
                bSettled = true;
            }
        }
        return true;
    }

    // Revocation data a provider put into the configuration: a good answer or a CRL that
    // does not list the certificate is collected; revoked fails; anything else goes online.
    bool LookInConfiguration(RUV::CLastErrorSetter& setter, SIG::CCertificate* pCertificate, SIG::CCertificate* pIssuer,
                             bool& bSettled)
    {
        if (!m_pConfigRI)
            return true;
        // The responder's answer is consulted first. Only when it decides nothing is the CRL
        // looked at, so a certificate with both addresses may use either.
        if (HasText(pCertificate->GetOcspUrl())) {
            COCSPResponse::TOcspCertStatus status = COCSPResponse::eOcspCannotTell;
            COCSPResponse response(nullptr);
            {
                RUV::CLastErrorSetter quiet;
                response = m_pConfigRI->GetOCSP(pCertificate, pIssuer, m_reference, m_pSession, status);
            }
            // Only a good status is collected. An answer that cannot tell falls through to the CRL
            // and, failing that, to the network.
            if (response && status == COCSPResponse::eOcspGood) {
                m_ocsps.Add(response.get());
                bSettled = true;
                return true;
            }
            if (response && status == COCSPResponse::eOcspRevoked) {
                setter.Set(CertificateError(kErrArgument, "The certificate '", pCertificate, kTextRevokedOCSP));
                return false;
            }
        }
        if (HasText(pCertificate->GetCrlUrl())) {
            // 0 means the CRL does not list the certificate, 1 that it is revoked. The initial -1
            // remains when there is no CRL or its signature does not verify, and then neither case
            // below applies.
            int nStatus = -1;
            CCRLResponse crl(nullptr);
            {
                RUV::CLastErrorSetter quiet;
                crl = m_pConfigRI->GetCRL(pCertificate, m_reference);
                if (crl && SignedByIssuer(m_pSession, crl, pIssuer, m_reference))
                    nStatus = crl.GetCertStatus(pCertificate, &m_reference);
            }
            if (nStatus == 0) {
                m_crls.Add(crl.get());
                bSettled = true;
                return true;
            }
            if (nStatus == 1) {
                setter.Set(CertificateError(kErrArgument, "The certificate '", pCertificate, kTextRevokedCRL));
                return false;
            }
        }
        return true;
    }

    // OCSP first; its failure becomes the result only when no CRL settles the certificate.
    bool GoOnline(RUV::CLastErrorSetter& setter, SIG::CCertificate* pCertificate, SIG::CCertificate* pIssuer)
    {
        RUV::CObjectPtr<SIG::CCertificate> const pCertificateRef(pCertificate);
        RUV::CObjectPtr<SIG::CCertificate> const pIssuerRef(pIssuer);
        // Decides what happens when the certificate has no CRL address. True means that the OCSP
        // failure in pPending becomes the result. It turns false when there is no responder
        // address or when the answer does not contain this certificate.
        bool bOcspFailed = true;
        std::unique_ptr<RUV::IError> pPending;
        if (!HasText(pCertificate->GetOcspUrl())) {
            bOcspFailed = false;
        } else {
            RUV::CObjectPtr<CDataValue> pAnswer;
            {
                RUV::CLastErrorSetter fetch;
                pAnswer = m_ocspCache.GetResponse(m_pSession, pCertificateRef, pIssuerRef);
                if (!pAnswer) {
                    // Takes the error over from the setter. Clearing m_pError leaves pPending as
                    // the only owner, otherwise both would hold the same object.
                    pPending.reset(fetch.Propagate());
                    fetch.m_pError = nullptr;
                }
            }
            if (pAnswer) {
                COCSPResponse const response(pAnswer.get());
                // -1 is the mark for an answer without an entry for this certificate. It must be
                // ruled out before the index is used for the status.
                int nIndex = -1;
                bool bFound = false;
                {
                    RUV::CLastErrorSetter quiet;
                    bFound = response.FindResponse(nIndex, m_pSession, pIssuerRef, pCertificateRef);
                }
                if (!bFound) {
                    RUV_LOG_ERROR("Error finding ocsp response.");
                    bOcspFailed = false;
                } else if (nIndex == -1) {
                    RUV_LOG_ERROR("OCSP response is missing cert status of \"{}\".", Narrow(pCertificate));
                    bOcspFailed = false;
                } else {
                    // The status is judged at the reference time, the same moment for which the
                    // certificates themselves are checked.
                    COCSPResponse::TOcspCertStatus const status = response.GetCertStatus(nIndex, m_reference);
                    if (status == COCSPResponse::eOcspGood) {
                        // The complete decoded answer is kept, since that is what goes into the
                        // signature or the store. A good answer makes the CRL unnecessary.
                        m_ocsps.Add(pAnswer.get());
                        return true;
                    }
                    if (status == COCSPResponse::eOcspRevoked) {
                        // Revoked is final. The CRL is not asked for a second opinion.
                        setter.Set(CertificateError(kErrArgument, "The certificate '", pCertificate, kTextRevokedOCSP));
                        return false;
                    }
                    RUV_LOG_ERROR("OCSP response for \"{}\" invalid.", Narrow(pCertificate));
                    // An answer that is neither good nor revoked is remembered, not reported yet,
                    // because a CRL may still settle the certificate.
                    pPending.reset(CertificateError(kErrArgument, "The OCSP response provided for certificate '",
                                                    pCertificate, "' is invalid."));
                }
            }
        }

        // No CRL address means that the OCSP result stands. Gather is called only with at least
        // one address, so reaching this with bOcspFailed false means the responder answered
        // without an entry for this certificate.
        if (!HasText(pCertificate->GetCrlUrl())) {
            if (!bOcspFailed) {
                RUV_LOG_ERROR("No OCSP or CRL available for certificate \"{}\".", Narrow(pCertificate));
                return true;
            }
            // release hands the pending error on to the setter, which keeps it from being deleted
            // with pPending on return.
            setter.Set(pPending.release());
            return false;
        }
        RUV::CObjectPtr<CDataValue> pCRL;
        {
            RUV::CLastErrorSetter fetch;
            // If the download fails, its error becomes the result, and a pending OCSP error is
            // dropped.
            pCRL = m_crlCache.GetResponse(pCertificate, m_pSession, RUV::CObjectPtr<SIG::CCertificate>(pIssuer));
            if (!pCRL) {
                setter.Set(fetch.Propagate());
                fetch.m_pError = nullptr;
                return false;
            }
        }
        CCRLResponse crl(pCRL.get());
        int nStatus = -1;
        std::unique_ptr<RUV::IError> pReason;
        {
            RUV::CLastErrorSetter check;
            // The status is read only from a CRL that the issuer signed. Otherwise nStatus stays
            // -1 and the reason of the failed check is taken over, in the same way as the OCSP
            // error above.
            if (SignedByIssuer(m_pSession, crl, pIssuer, m_reference)) {
                nStatus = crl.GetCertStatus(pCertificate, &m_reference);
            } else {
                pReason.reset(check.Propagate());
                check.m_pError = nullptr;
            }
        }
        if (nStatus == 0) {
            m_crls.Add(pCRL.get());
            return true;
        }
        if (nStatus == 1) {
            setter.Set(CertificateError(kErrArgument, "The certificate '", pCertificate, kTextRevokedCRL));
            return false;
        }
        RUV_LOG_ERROR("CRL response for \"{}\" invalid.", Narrow(pCertificate));
        // pReason is null when the signature verified but the status was neither 0 nor 1. The
        // error then names the certificate without an underlying reason.
        setter.Set(CertificateError(kErrArgument, "The CRL provided for certificate '", pCertificate, "' is invalid.",
                                    pReason.get()));
        return false;
    }

    CSessionBase* m_pSession;
    CSignatureConfiguration* m_pConfiguration;
    // Null when the document has no store or one of its three arrays is missing. Gather tests this
    // before each lookup.
    CDSS* m_pDSS;
    CRevocationInformation* m_pConfigRI = nullptr;
    // One moment for the whole walk, so that answers for different certificates are judged by the
    // same time.
    RUV::CTime m_reference;
    COCSPCache m_ocspCache;
    CCRLCache m_crlCache;
    // Filled in the order of the chain. PrepareSignature either wraps them in sequences for the
    // CMS or adds them one by one to the store.
    RUV::CIObjectArray m_crls;
    RUV::CIObjectArray m_ocsps;
};

// A SEQUENCE of the collected value trees, or null when there are none.
RUV::CObjectPtr<CDataValue> SequenceOf(RUV::CIObjectArray const& values)
{
    // Null tells the CMS constructor that there is nothing of this kind, which differs from
    // passing an empty SEQUENCE.
    if (values.size() == 0)
        return {};
    RUV::CObjectPtr<CDataValue> const pSequence = new CSequence;
    for (int i = 0; i < values.size(); ++i)
        pSequence->Add(dynamic_cast<CDataValue*>(values[i]));
    return pSequence;
}

} // namespace

// Works in a fixed order: chain, validity and revocation of each certificate, CMS template,
// time-stamp placeholder, size. The size has to come last, since it is measured on the finished
// template. CreateSignature later fills that same template. An empty result comes with an error
// set.
RUV::CObjectPtr<SIG::CPreparedSignature> CSessionBase::PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                                        RUV::CObjectPtr<CDSS> const& pDSS)
{
    RUV::CLastErrorSetter setter;
    CSignatureConfiguration* const pConfiguration = RUV::ObjectCast<CSignatureConfiguration*>(pConfig.get());
    if (!pConfiguration || !pConfiguration->GetCertificate()) {
        setter.Set(new RUV::CError(kErrArgument, "error", {"Invalid signature configuration."}));
        return {};
    }
    RUV::CObjectPtr<SIG::CCertificate> const& pSigner = pConfiguration->GetCertificate();
    // The prepared signature is made last, when its size is known.

    RUV::CTime reference = RUV::CTime::Now();
    // A certificate that would expire within this margin is refused already here. The moved time
    // also serves as the reference for the revocation answers.
    reference += RUV::CTimeDiff(kValidityMargin);

    // Once per configuration: a second preparation keeps the chain it found.
    RUV::CObjectArray<SIG::CCertificate*>& chain = pConfiguration->GetCertificateChain();
    if (!pConfiguration->IsChainBuilt()) {
        // Set before the search, so an incomplete chain counts as built as well and is not
        // searched for again with the same configuration.
        pConfiguration->SetChainBuilt(true);
        chain.Clear();
        RUV::CLastErrorSetter inner;
        // The configuration's own certificates take precedence over the session's store, and the
        // system's store comes last. The result is ignored on purpose: an incomplete chain is
        // acceptable until an issuer is needed for revocation information.
        CCertificateStore::GetCertificateChain(chain, pSigner.get(),
                                               {pConfiguration->GetCertificateList().get(), GetCertificateStore(),
                                                GetSystemCertificateStore().get()});
    }
    // The CMS names its signer by the chain's first certificate.
    if (chain.size() == 0)
        chain.Add(pSigner.get());

    // A store without all three arrays is passed as none at all, so the walk can read from it
    // without checking each array.
    CRevocationWalk walk(this, pConfiguration, HasSources(pDSS.get()) ? pDSS.get() : nullptr, reference);
    int const nChoice = pConfiguration->GetValidationInformation();
    int const nChain = chain.size();
    for (int i = 0; i < nChain; ++i) {
        SIG::CCertificate* const pCertificate = chain[i];
        if (!RUV::IsObjectAddress(pCertificate))
            continue;
        // Comes before the root test, so an expired root stops the preparation too.
        if (!pCertificate->Verify(reference)) {
            setter.Set(CertificateError(kErrArgument, "The certificate '", pCertificate,
                                        "' has expired or is not yet valid."));
            return {};
        }
        // A root has no issuer to vouch for its revocation state, and nothing above it belongs to
        // the chain.
        if (IsRoot(pCertificate))
            break;
        // Going on instead of leaving the loop keeps the validity check for the rest of the chain
        // when no revocation information is wanted.
        if (nChoice == eValidationNone)
            continue;
        // A certificate with neither address offers nothing to ask, so it passes without
        // revocation information. This also ensures the condition that Gather expects.
        if (!HasText(pCertificate->GetCrlUrl()) && !HasText(pCertificate->GetOcspUrl()))
            continue;
        // The chain runs from the signer upwards, so the issuer is the next element. With a signer
        // and one intermediate but no root, index 1 finds no successor. If the intermediate names
        // an address, the preparation fails with the missing issuer's name.
        SIG::CCertificate* const pIssuer = i + 1 < nChain ? chain[i + 1] : nullptr;
        if (!RUV::IsObjectAddress(pIssuer)) {
            setter.Set(NameError(kErrNotFound, "The issuer certificate '", pCertificate->GetIssuerName(),
                                 "' is missing but required to get revocation information."));
            return {};
        }
        if (!walk.Gather(setter, pCertificate, pIssuer))
            return {};
    }

    // The template carries the chain, the signer first, less what the store took over.
    RUV::CObjectArray<SIG::CCertificate*> certificates(chain);
    // Both stay null unless the information goes into the signature, so the template has no
    // revocation data when the store receives it.
    RUV::CObjectPtr<CDataValue> pCRLs;
    RUV::CObjectPtr<CDataValue> pOCSPs;
    if (nChoice == eValidationEmbedInSignature) {
        pCRLs = SequenceOf(walk.GetCRLs());
        pOCSPs = SequenceOf(walk.GetOCSPs());
    } else if (nChoice == eValidationEmbedInDocument && HasSources(pDSS.get())) {
        RUV::CObjectPtr<CCertificateList> const pStore = pDSS->GetStore();
        // Starts at 1 because the signer's certificate must stay in the CMS even when the store
        // has it too.
        for (int i = 1; i < certificates.size();) {
            SIG::CCertificate* const pCertificate = certificates[i];
            RUV::CObjectPtr<CDataValue> const pFingerprint =
                RUV::IsObjectAddress(pCertificate) ? pCertificate->GetSha1FP() : nullptr;
            bool bInStore = false;
            // FindCertificate reads 20 octets from the pointer, so the length is checked first.
            if (pStore && pFingerprint && pFingerprint->GetData() && pFingerprint->GetSize() == 20) {
                RUV::CLastErrorSetter quiet;
                bInStore = pStore->FindCertificate(pFingerprint->GetData(), nullptr, nullptr, nullptr) != nullptr;
            }
            // A certificate not yet in the store is added if the store takes entries. If that
            // fails, it stays in the CMS and is not lost to a verifier.
            if (!bInStore && RUV::IsObjectAddress(pCertificate) && IsWriteable(pDSS.get())) {
                RUV::CLastErrorSetter quiet;
                bInStore = pDSS->AddCert(RUV::CObjectPtr<SIG::CCertificate>(pCertificate));
            }
            // Deleting moves the next certificate to index i, so i stays. With signer, A and B,
            // and A in the store, B moves to index 1 and is looked at next. Advancing here would
            // skip it.
            if (bInStore)
                certificates.Delete(i);
            else
                ++i;
        }
        RUV::CLastErrorSetter quiet;
        // The collected data goes into the store only after the whole chain has passed, so a
        // preparation that fails on a certificate adds nothing to the document.
        for (int i = 0; i < walk.GetCRLs().size(); ++i)
            pDSS->AddCRL(RUV::CObjectPtr<CDataValue>(dynamic_cast<CDataValue*>(walk.GetCRLs()[i])));
        for (int i = 0; i < walk.GetOCSPs().size(); ++i)
            pDSS->AddOCSP(RUV::CObjectPtr<CDataValue>(dynamic_cast<CDataValue*>(walk.GetOCSPs()[i])));
    }
    // Created after the trimming above, because the list passed here determines which certificates
    // the signature carries.
    RUV::CObjectPtr<CCMS> const pCMS = new CCMS(certificates, pConfiguration->GetSignatureFormat(), pCRLs.get(), pOCSPs.get());

    RUV::CObjectPtr<SIG::CTimestampConfiguration> pTimestampConfig;
    RUV::CObjectPtr<SIG::CPreparedSignature> pPreparedTimestamp;
    if (pConfiguration->GetAddTimeStamp()) {
        // The configuration and the prepared time-stamp are kept with the result. CreateSignature
        // needs both to request the real token.
        pTimestampConfig = CreateTimestampConfiguration(pConfig);
        pPreparedTimestamp = pTimestampConfig ? PrepareTimestamp(pTimestampConfig, pDSS) : nullptr;
        if (!pPreparedTimestamp) {
            setter.Propagate();
            return {};
        }
        // Zeros as long as the token may be, so that the size below counts it.
        uint64_t const nRoom = pPreparedTimestamp->GetSize();
        // TAdopt hands the calloc buffer over to the value, so it is not freed here. With a size
        // of 0 nothing is allocated and null is passed.
        RUV::CObjectPtr<CDataValue> const pPlaceholder =
            new COctetStringValue(COctetStringValue::TAdopt{}, nRoom ? static_cast<unsigned char*>(std::calloc(nRoom, 1)) : nullptr,
                                  nRoom);
        // Null data is a failed allocation only when room was asked for. It must be caught before
        // the size is computed and the placeholder used.
        if (nRoom && !pPlaceholder->GetData()) {
            setter.Set(new RUV::CError(kErrArgument, "error", {"Invalid size of the prepared time-stamp."}));
            return {};
        }
        pCMS->SetTimeStamp(pPlaceholder);
    }

    // Measures the template with the placeholders still unfilled. The amounts added below stand
    // for what Sign puts into them.
    CDERSizeComputer computer;
    if (!pCMS->Visit(&computer)) {
        RUV_LOG_ERROR("Error calculating size of signature.");
        setter.Propagate();
        return {};
    }
    // Worked example for an EC key: a template of 4000 bytes plus 241 gives 4241. The surcharge at
    // the end is 4241 / 40 = 106, so 4347 bytes are reserved.
    uint64_t nTotal = computer.GetSize();

    RUV::CObjectPtr<CDataValue> const pKeyInfo = pSigner->GetSubjectPublicKey();
    // The signer's key alone decides the extra room. The keys of the other certificates in the
    // chain do not matter.
    RUV::CObjectPtr<CDataValue> const pKeyAlgorithm = CPublicKeyInfo::GetAlgorithm(pKeyInfo.get());
    if (HasOID(pKeyAlgorithm.get(), kArcsRSA)) {
        switch (pConfiguration->GetPaddingType()) {
        case eSignaturePaddingPKCS1:
            nTotal += kRoomRSAPkcs1;
            break;
        // The default padding is given the PSS amount, which is the larger of the two and so
        // leaves enough for either.
        case eSignaturePaddingDefault:
        case eSignaturePaddingPSS:
            nTotal += kRoomRSAPss;
            break;
        default:
            nTotal += kRoomOther;
            break;
        }
        RUV::CObjectPtr<CDataValue> pPublicKey;
        {
            RUV::CLastErrorSetter inner;
            pPublicKey = CPublicKeyInfo::DecodePublicKey(pKeyInfo.get());
        }
        // An RSA public key is the sequence of modulus n and exponent e, so n is element 0.
        // Missing or undecodable keys end in the error below, since without n the length of the
        // signature is unknown.
        CDataValue* const pModulus = pPublicKey && pPublicKey->GetCount() > 0 ? pPublicKey->GetAt(0) : nullptr;
        if (!RUV::IsObjectAddress(pModulus) || pModulus->GetTag() != eTagInteger) {
            setter.Set(new RUV::CError(kErrSession, "error", {"Error getting size of rsa modulus n."}));
            return {};
        }
        // An RSA signature is as long as the modulus. If n has 257 content octets, as a 2048-bit
        // modulus has with its leading zero, PKCS #1 padding adds 96 + 6 + 257 = 359 in total.
        nTotal += kRoomModulusHeader + pModulus->GetSize();
    } else if (HasOID(pKeyAlgorithm.get(), kArcsECPublicKey)) {
        nTotal += kRoomECDSA;
    } else {
        nTotal += kRoomOther;
    }

    // 2.5 % more for what the estimate cannot know.
    RUV::CObjectPtr<CPreparedSignature> const pSized = new CPreparedSignature(nTotal + nTotal / 40);
    // The result carries everything CreateSignature reads: the certificate to find the key, the
    // CMS to fill, and the time-stamp objects. The latter two are null when no time-stamp was
    // requested.
    pSized->SetCertificate(pSigner);
    pSized->SetCMS(pCMS);
    pSized->SetTimestampConfiguration(pTimestampConfig);
    pSized->SetPreparedTimestamp(pPreparedTimestamp);
    return pSized.get();
}

// Handles the two configurations whose size is known without a template and leaves the rest to
// CSessionBase.
RUV::CObjectPtr<SIG::CPreparedSignature> CSession::PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                                    RUV::CObjectPtr<CDSS> const& pDSS)
{
    if (CPreparedSignatureConfiguration* const pSized = RUV::ObjectCast<CPreparedSignatureConfiguration*>(pConfig.get())) {
        RUV::CLastErrorSetter setter;
        // The size is the caller's own and nothing is added. The result has no CMS, since the
        // signature itself is supplied later by other means, and CSession::CreateSignature refuses
        // this kind of configuration.
        return new CPreparedSignature(pSized->GetSize());
    }
    if (CExternalSignatureConfiguration* const pExternal = RUV::ObjectCast<CExternalSignatureConfiguration*>(pConfig.get())) {
        RUV::CLastErrorSetter setter;
        // The finished signature is already at hand, so its exact length is reserved without a
        // surcharge.
        return new CPreparedSignature(pExternal->GetSignatureData().size());
    }
    return CSessionBase::PrepareSignature(pConfig, pDSS);
}

} // namespace SIG::BuiltIn
