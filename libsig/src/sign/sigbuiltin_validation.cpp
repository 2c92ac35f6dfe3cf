// Adding validation information to a signature that exists: the revocation data the
// signature carries, the signer's chain over the signature's, the store's, the session's and
// the system certificates, and for every link not yet covered an OCSP answer (with the
// delegated responder's own coverage) or a CRL written into the document security store;
// then the same for the signature's time-stamp tokens.
#include <libsig/provider/sigprovider.h>
#include "sign/sigbuiltin_texts.h"
#include "provider/sigbuiltin_nodes.h"

#include <libsig/asn1/sigasn1message.h>
#include <libsig/revoke/sigcrl.h>
#include <libsig/revoke/sigdss.h>
#include <libsig/revoke/sigocsp.h>
#include <libsig/signed/sigsigneddata.h>
#include <libsig/tsp/sigtsp.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvdate.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace SIG::BuiltIn {

namespace {

// Codes the two AddValidationInformation overloads attach to their errors: kErrArgument for
// unusable input, kErrNotFound for an issuer or revocation data that cannot be found, kErrCorrupt
// for a signature, responder or CRL that cannot be used.
constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrNotFound = 0x80300105u;
constexpr TPDFErrorCode kErrCorrupt = 0x80300110u;

// Object identifiers in dotted text form. The signed-attribute loop compares them with the
// narrowed text of the attribute type; the others are handed over as they are when an attribute, a
// format or a certificate extension is looked up.
char const kOID_AdobeRevocation[] = "1.2.840.113583.1.1.8";
char const kOID_SigningCertificate[] = "1.2.840.113549.1.9.16.2.12";
char const kOID_SigningCertificateV2[] = "1.2.840.113549.1.9.16.2.47";
char const kOID_ContentTimeStamp[] = "1.2.840.113549.1.9.16.2.20";
char const kOID_RevocationValues[] = "1.2.840.113549.1.9.16.2.24";
char const kOID_OcspRevocationInfo[] = "1.3.6.1.5.5.7.16.2";
char const kOID_OcspNoCheck[] = "1.3.6.1.5.5.7.48.1.5";

// Attribute types are read up to this many characters.
constexpr int kOidUnits = 81;
// Nested time-stamp tokens and delegated responders are followed this deep: a crafted
// signature or a responder that vouches for another in a ring must not run away.
constexpr int kMaxDepth = 8;
// The chain walk ends after this many links.
constexpr int kMaxChainLinks = 32;

// Shared by both AddValidationInformation overloads, so nested time-stamp tokens and delegated
// responders draw on one budget. Being thread-local, it counts the calls of one thread without a
// lock.
thread_local int t_nDepth = 0;

// Counts one running call for as long as the object lives, so every return path gives its level
// back. It has to be a named local: a temporary would drop the count again at the end of its own
// statement.
class CDepth {
public:
    CDepth() { ++t_nDepth; }
    ~CDepth() { --t_nDepth; }
    // A copy would decrement on destruction without having incremented, which would leave the
    // counter too low.
    CDepth(CDepth const&) = delete;
    CDepth& operator=(CDepth const&) = delete;
    // Asked after the constructor has counted the current call: the eighth nested call sees 8 and
    // proceeds, the ninth sees 9 and is refused. Within a signature the signer's certificate
    // already runs at level 2, which leaves six levels for responders vouching for one another.
    bool TooDeep() const { return t_nDepth > kMaxDepth; }
};

bool HasText(unsigned short const* sz) { return sz && *sz; }

// The elements of the SEQUENCE OF inside the explicit [nTag] member of a structure.
template <class F>
void ForEachTagged(CDataValue const* pNode, int nTag, F&& f)
{
    // A missing node counts as empty, so callers may pass the first value of an attribute without
    // testing it.
    for (int i = 0, n = RUV::IsObjectAddress(pNode) ? pNode->GetCount() : 0; i < n; ++i) {
        CDataValue* const pMember = At(pNode, i);
        if (!pMember || pMember->GetTag() != nTag)
            continue;
        // Explicit tagging wraps the list in a node of its own, so the list is the tagged member's
        // first child and the elements lie one level further down.
        CDataValue* const pList = At(pMember, 0);
        for (int j = 0, m = pList ? pList->GetCount() : 0; j < m; ++j)
            if (CDataValue* const pValue = At(pList, j))
                f(pValue);
    }
}

bool HasSources(CDSS const* pDSS)
{
    // The order matters: the document store itself is tested before its three sources are asked
    // for, and the first unusable one ends the test.
    return RUV::IsObjectAddress(pDSS) && RUV::IsObjectAddress(pDSS->GetCertSource().get()) &&
           RUV::IsObjectAddress(pDSS->GetOCSPSource().get()) && RUV::IsObjectAddress(pDSS->GetCRLSource().get());
}

// The first current CRL of the issuer in the revocation information that the issuer signed.
bool CoveredByCRL(CSessionBase* pSession, CRevocationInformation* pRI, SIG::CCertificate* pCertificate,
                  SIG::CCertificate* pIssuer, RUV::CTime const& time)
{
    if (!RUV::IsObjectAddress(pRI))
        return false;
    RUV::CLastErrorSetter quiet;
    // One CRL is tried. If it does not verify against the issuer, the result is false and the
    // caller moves on to its next source instead of searching this one further.
    CCRLResponse crl = pRI->GetCRL(pCertificate, time);
    return crl && crl.VerifySignature(pSession, RUV::CObjectPtr<SIG::CCertificate>(pIssuer), time);
}

bool CoveredByOCSP(CSessionBase* pSession, CRevocationInformation* pRI, SIG::CCertificate* pCertificate,
                   SIG::CCertificate* pIssuer, RUV::CTime const& time)
{
    if (!RUV::IsObjectAddress(pRI))
        return false;
    RUV::CLastErrorSetter quiet;
    COCSPResponse::TOcspCertStatus status = COCSPResponse::eOcspCannotTell;
    // The status is requested by the call but not evaluated: the question here is whether an
    // answer for the certificate is at hand, not what that answer says.
    return static_cast<bool>(pRI->GetOCSP(pCertificate, pIssuer, time, pSession, status));
}

} // namespace

// Collects the signature's own revocation data, picks a reference time, walks from the signer up
// to a self-issued certificate and then calls itself for the time-stamp tokens. False comes with
// an error in the setter. Nothing is rolled back: certificates and answers stored for earlier
// links stay in pDSS after a later link fails.
bool CSessionBase::AddValidationInformation(RUV::CObjectPtr<CCMS> const& pCMS, RUV::CTime const& time,
                                            RUV::CObjectPtr<CDSS> const& pDSS)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::IsObjectAddress(pCMS.get()) || !HasSources(pDSS.get())) {
        setter.Set(TextError(kErrArgument, "Signature and DSS parameter must not be null."));
        return false;
    }
    CDepth const depth;
    if (depth.TooDeep()) {
        setter.Set(TextError(kErrCorrupt, "The time-stamp tokens of the signature are nested too deeply."));
        return false;
    }
    RUV::CObjectPtr<CDataValue> const pSignedData = CCMS::GetSignedData(pCMS.get());
    if (!pSignedData) {
        setter.Set(TextError(kErrCorrupt,
                             "The signed data value is missing in the signature but required to embed validation "
                             "information."));
        return false;
    }

    // What the signature itself carries.
    RUV::CObjectPtr<CRevocationInformation> const pRI = new CRevocationInformation;
    RUV::CObjectPtr<CDataValue> pSigningCertificate;
    RUV::CObjectPtr<CDataValue> pContentTimeStamp;
    RUV::CObjectPtr<CDataValue> const pSignedAttributes = CSignedData::GetSignedAttributes(pSignedData.get());
    for (int i = 0, n = pSignedAttributes ? pSignedAttributes->GetCount() : 0; i < n; ++i) {
        CDataValue* const pAttribute = At(pSignedAttributes.get(), i);
        // Cleared anew for each attribute, so no characters of a previous type can remain in the
        // buffer.
        unsigned short oid[kOidUnits] = {};
        bool bRead = false;
        {
            RUV::CLastErrorSetter quiet;
            bRead = pAttribute && CAttribute::GetOID(pAttribute, oid, kOidUnits);
        }
        // An unreadable attribute is logged and skipped, so the remaining ones can still
        // contribute their data.
        if (!bRead) {
            RUV_LOG_ERROR("Malformed CMS: invalid signed attribute {:d}.", i);
            continue;
        }
        std::string const type = Narrow(oid);
        // An attribute is a type followed by a set of values: index 1 is the set, index 0 in it
        // the first value.
        CDataValue* const pFirst = At(At(pAttribute, 1), 0);
        if (type == kOID_AdobeRevocation) {
            ForEachTagged(pFirst, 0, [&](CDataValue* p) { pRI->AddCRL(p); });
            ForEachTagged(pFirst, 1, [&](CDataValue* p) { pRI->AddOCSP(p); });
        } else if (type == kOID_SigningCertificate || type == kOID_SigningCertificateV2) {
            // The whole attribute is kept because FindSignerCertificate takes it in that form; for
            // the content time-stamp below it is the value, from which a CMS object is built. If
            // both signing-certificate versions occur, the later one in the list wins.
            pSigningCertificate = pAttribute;
        } else if (type == kOID_ContentTimeStamp) {
            pContentTimeStamp = pFirst;
        }
    }
    RUV::CObjectPtr<CDataValue> const pCRLs = CSignedData::GetCRLs(pSignedData.get());
    for (int i = 0, n = pCRLs ? pCRLs->GetCount() : 0; i < n; ++i) {
        CDataValue* const pChoice = At(pCRLs.get(), i);
        if (!pChoice)
            continue;
        // A plain CRL stands here untagged, while tag 1 marks another format, given as an
        // identifier followed by the data. OCSP is the one such format taken over.
        if (pChoice->GetTag() == 1) {
            CDataValue* const pFormat = At(pChoice, 0);
            if (pFormat && pFormat->EqualsOID(kOID_OcspRevocationInfo)) {
                if (CDataValue* const pInfo = At(pChoice, 1))
                    pRI->AddOCSP(pInfo);
            } else {
                RUV_LOG_INFO("Unknown type in RevocationInfoChoice.");
            }
            continue;
        }
        pRI->AddCRL(pChoice);
    }
    if (RUV::CObjectPtr<CDataValue> const pValues =
            CSignedData::GetUnsignedAttribute(pSignedData.get(), kOID_RevocationValues)) {
        // The getter returns the value set itself, so the first value is at index 0 without the
        // extra step the signed attributes need. Tags 0 and 1 again separate CRLs from OCSP
        // answers.
        CDataValue* const pFirst = At(pValues.get(), 0);
        ForEachTagged(pFirst, 0, [&](CDataValue* p) { pRI->AddCRL(p); });
        ForEachTagged(pFirst, 1, [&](CDataValue* p) { pRI->AddOCSP(p); });
    }

    // A valid signature time-stamp fixes the time the lookups ask about.
    RUV::CTime reference = time;
    RUV::CObjectPtr<CCMS> pTimeStamp = CSignedData::GetTimeStamp(pSignedData.get());
    if (pTimeStamp) {
        RUV::CDate generated;
        bool bDated = false;
        {
            RUV::CLastErrorSetter quiet;
            RUV::CObjectPtr<CTSTInfo> const pInfo = CTSTInfo::Create(pTimeStamp);
            bDated = pInfo && pInfo->GetGenTime(generated);
        }
        if (bDated) {
            // With a caller's time in 2024 and a token generated in 2019, the chain below is
            // looked up for 2019. The tokens themselves are still processed with the caller's
            // time.
            reference = generated.GetTime();
        } else {
            RUV_LOG_ERROR("Ignoring invalid embedded signature time-stamp.");
            // Clearing the pointer also takes the unreadable token out of the loop over tokens at
            // the end; otherwise it would be processed there and could fail the whole call.
            pTimeStamp = nullptr;
        }
    }

    // Shared by two exits, an empty certificate list and a signer that is not found in it. It
    // returns false so that the callers can return its result directly.
    auto const MissingSigner = [&] {
        setter.Set(TextError(kErrCorrupt, "The signing certificate is missing in the signature but required to embed "
                                          "validation information."));
        return false;
    };
    RUV::CObjectPtr<CDataValue> const pCertificates = CSignedData::GetCertificates(pSignedData.get());
    if (!pCertificates || pCertificates->GetCount() == 0)
        return MissingSigner();
    RUV::CObjectPtr<CCertificateList> const pCMSStore = new CCertificateList("CMS Store");
    for (int i = 0; i < pCertificates->GetCount(); ++i) {
        if (CDataValue* const pValue = At(pCertificates.get(), i)) {
            RUV::CObjectPtr<SIG::CCertificate> const pCertificate = new CEmbeddedCertificate(pValue);
            pCMSStore->AddCertificate(pCertificate.get());
        }
    }
    RUV::CObjectPtr<SIG::CCertificate> pCurrent;
    {
        RUV::CLastErrorSetter quiet;
        // pSigningCertificate is null when the signature has no such attribute; the signer
        // identifier is passed in either case. The certificate found is the first link of the
        // walk.
        pCurrent = pCMSStore->FindSignerCertificate(this, CSignedData::GetSignerIdentifier(pSignedData.get()),
                                                    pSigningCertificate);
    }
    if (!pCurrent)
        return MissingSigner();

    RUV::CObjectPtr<CCertificateList> const pDSSStore = pDSS->GetStore();
    RUV::CObjectPtr<CCertificateStore> const pSessionStore = GetCertificateStore();
    for (int nLinks = 0; nLinks < kMaxChainLinks; ++nLinks) {
        RUV::CObjectPtr<SIG::CCertificate> pIssuer;
        bool bFromSession = false;
        {
            RUV::CLastErrorSetter quiet;
            // The sources are tried from the nearest outwards: signature, document store, session,
            // system. The flag marks an issuer from either of the last two, since neither the
            // signature nor the document store supplied it.
            pIssuer = pCMSStore->GetIssuerCertificate(pCurrent.get());
            if (!pIssuer && pDSSStore)
                pIssuer = pDSSStore->GetIssuerCertificate(pCurrent.get());
            if (!pIssuer && pSessionStore) {
                pIssuer = pSessionStore->GetIssuerCertificate(pCurrent.get());
                bFromSession = static_cast<bool>(pIssuer);
            }
            if (!pIssuer && GetSystemCertificateStore()) {
                pIssuer = GetSystemCertificateStore()->GetIssuerCertificate(pCurrent.get());
                bFromSession = static_cast<bool>(pIssuer);
            }
        }
        // A gap in the chain fails the whole call, because the links above it can no longer be
        // determined.
        if (!pIssuer) {
            setter.Set(NameError(kErrNotFound, "The issuer certificate '", pCurrent->GetIssuerName(),
                                 "' is missing but required to embed validation information."));
            return false;
        }
        if (bFromSession) {
            RUV::CLastErrorSetter quiet;
            // Done before the self-issued test below, so that a root known just to the session or
            // the system is also handed to the document store.
            pDSS->AddCert(pIssuer);
        }
        if (pIssuer->Equals(pCurrent.get()))
            break;
        // The argument types select the overload for a single certificate. It receives the
        // reference time and the revocation data gathered from the signature.
        if (!AddValidationInformation(pCurrent, pIssuer, reference, pRI, pDSS)) {
            setter.Propagate();
            return false;
        }
        pCurrent = pIssuer;
    }

    // The time-stamp authorities' chains, through the virtual operation a provider may
    // override.
    RUV::CObjectPtr<CCMS> const pContentToken = pContentTimeStamp ? CCMS::FromValue(pContentTimeStamp.get()) : nullptr;
    // Either entry may be null: the signature time-stamp when absent or rejected above, the
    // content time-stamp when the attribute is absent or yields no token.
    for (RUV::CObjectPtr<CCMS> const& pToken : {pTimeStamp, pContentToken}) {
        if (!pToken)
            continue;
        if (!AddValidationInformation(pToken, time, pDSS)) {
            setter.Propagate();
            return false;
        }
    }
    return true;
}

// Makes sure one certificate has revocation data: first from the document store, then from the
// signature, then by an OCSP download, last by a CRL download. True means covered already, newly
// stored, or no address to ask. Calls itself for delegated OCSP responders.
bool CSessionBase::AddValidationInformation(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                                            RUV::CObjectPtr<SIG::CCertificate> const& pIssuer, RUV::CTime const& time,
                                            RUV::CObjectPtr<CRevocationInformation> const& pRI,
                                            RUV::CObjectPtr<CDSS> const& pDSS)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::IsObjectAddress(pCertificate.get()) || !RUV::IsObjectAddress(pIssuer.get()) || !HasSources(pDSS.get())) {
        setter.Set(TextError(kErrArgument, "Certificate, issuer and DSS parameter must not be null."));
        return false;
    }
    CDepth const depth;
    if (depth.TooDeep()) {
        setter.Set(NameError(kErrCorrupt, "The OCSP responders for certificate '", pCertificate->GetSubjectName(),
                             "' are delegated too deeply."));
        return false;
    }
    SIG::CCertificate* const pThis = pCertificate.get();
    SIG::CCertificate* const pBy = pIssuer.get();
    // Unlike the other arguments, pRI is optional; without it the signature's data simply covers
    // nothing.
    CRevocationInformation* const pSignatureRI = RUV::IsObjectAddress(pRI.get()) ? pRI.get() : nullptr;
    RUV::CObjectPtr<CRevocationInformation> const pStoreRI = pDSS->GetRI();
    // The addresses named in the certificate decide which kinds are considered at all, both when
    // looking for existing coverage and when downloading.
    bool const bOcsp = HasText(pThis->GetOcspUrl());
    bool const bCrl = HasText(pThis->GetCrlUrl());

    if (bOcsp && (CoveredByOCSP(this, pStoreRI.get(), pThis, pBy, time) || CoveredByOCSP(this, pSignatureRI, pThis, pBy, time)))
        return true;
    if (bCrl && (CoveredByCRL(this, pStoreRI.get(), pThis, pBy, time) || CoveredByCRL(this, pSignatureRI, pThis, pBy, time)))
        return true;
    // A certificate that names neither an OCSP nor a CRL address offers nothing to fetch, which
    // counts as success so that the chain walk can go on.
    if (!bOcsp && !bCrl)
        return true;

    // Judged by the present clock, not by the time passed in, because from here on new data is
    // fetched. Its place after the coverage tests matters: a certificate that ended in 2020 still
    // succeeds if existing data covers it and fails here if not.
    if (!pThis->Verify(RUV::CTime::Now())) {
        setter.Set(NameError(kErrArgument, "The certificate '", pThis->GetSubjectName(),
                             "' has expired so validation information cannot be added anymore."));
        return false;
    }

    // Holds the latest reason why the OCSP route failed. It is reported if the certificate has no
    // CRL address; otherwise the CRL route decides the result and supplies its own error.
    std::unique_ptr<RUV::IError> pPending;
    auto const Pend = [&](RUV::CLastErrorSetter& inner) {
        pPending.reset(inner.Propagate());
        // The unique_ptr has taken over the error, so the inner setter must let go of it or two
        // owners would remain.
        inner.m_pError = nullptr;
    };
    if (bOcsp) {
        COCSPCache cache(false);
        RUV::CObjectPtr<CDataValue> pAnswer;
        {
            // A failed download is the reason when no CRL helps either.
            RUV::CLastErrorSetter fetch;
            pAnswer = cache.GetResponse(this, pCertificate, pIssuer);
            if (!pAnswer)
                Pend(fetch);
        }
        if (pAnswer) {
            COCSPResponse const response(pAnswer.get());
            int nIndex = -1;
            bool bFound = false;
            {
                RUV::CLastErrorSetter find;
                // Two outcomes lead to rejection: false, with the reason in the setter, and true
                // with the index still at -1, meaning the answer was processed but has no entry
                // for this certificate.
                bFound = response.FindResponse(nIndex, this, pIssuer, pCertificate);
                if (!bFound)
                    Pend(find);
            }
            if (bFound && nIndex == -1) {
                pPending.reset(NameError(kErrNotFound, "The downloaded OCSP response is missing the status of the "
                                                       "certificate '",
                                         pThis->GetSubjectName(), "'."));
                RUV_LOG_ERROR("OCSP response is missing cert status of \"{}\".", Narrow(pThis->GetSubjectName()));
            }
            bool bKeep = bFound && nIndex != -1;
            if (bKeep) {
                RUV::CObjectPtr<SIG::CCertificate> pResponder;
                RUV::CDate producedAt;
                bool bInfo = false;
                {
                    RUV::CLastErrorSetter quiet;
                    bInfo = response.GetInfo(pIssuer, pResponder, producedAt);
                }
                // An answer from the issuer itself needs no further proof. A different responder
                // holds a certificate of its own, which must be covered too unless it carries the
                // no-check extension.
                if (bInfo && RUV::IsObjectAddress(pResponder.get()) && !pResponder->Equals(pBy) &&
                    !pResponder->GetExtension(kOID_OcspNoCheck)) {
                    // A responder that answers about itself proves nothing: its certificate
                    // needs a CRL or the no-check extension.
                    bool bCovered = false;
                    if (pResponder->Equals(pThis)) {
                        pPending.reset(NameError(kErrCorrupt, "The OCSP responder '", pThis->GetSubjectName(),
                                                 "' answers about its own certificate."));
                    } else {
                        RUV::CLastErrorSetter inner;
                        // The responder is checked against the same issuer, as delegation
                        // requires. Its own data is stored before the answer that depends on it,
                        // and each further responder uses up one level of the shared depth limit.
                        bCovered = AddValidationInformation(pResponder, pIssuer, time, pRI, pDSS);
                        if (!bCovered)
                            Pend(inner);
                    }
                    if (!bCovered) {
                        RUV_LOG_ERROR("Unable to embed revocation information for OCSP responder \"{}\".",
                                      Narrow(pResponder->GetSubjectName()));
                        // The answer is dropped rather than the call failed, so a CRL can still
                        // cover the certificate.
                        bKeep = false;
                    }
                }
            }
            if (bKeep) {
                RUV::CLastErrorSetter quiet;
                pDSS->AddOCSP(pAnswer);
                return true;
            }
        }
    }

    // Reached when the OCSP route stored nothing. Without a CRL address there is no other route
    // left.
    if (!bCrl) {
        RUV_LOG_ERROR("Unable to embed revocation information for \"{}\".", Narrow(pThis->GetSubjectName()));
        // A false result always carries a reason.
        if (!pPending || pPending->GetCode() == 0)
            pPending.reset(NameError(kErrNotFound, "No revocation information could be found for certificate '",
                                     pThis->GetSubjectName(), "'."));
        // release() passes ownership on to the setter, which outlives pPending's use here.
        setter.Set(pPending.release());
        return false;
    }
    CCRLCache cache(false);
    RUV::CObjectPtr<CDataValue> pCRL;
    {
        RUV::CLastErrorSetter fetch;
        pCRL = cache.GetResponse(pThis, this, pIssuer);
        if (!pCRL) {
            RUV_LOG_ERROR("Unable to embed revocation information for \"{}\".", Narrow(pThis->GetSubjectName()));
            // The download's own error becomes the result, replacing a pending OCSP reason. As in
            // Pend, the inner setter is cleared afterwards so that the error has one owner.
            setter.Set(fetch.Propagate());
            fetch.m_pError = nullptr;
            return false;
        }
    }
    {
        // Only a CRL the issuer signed goes into the store.
        CCRLResponse crl(pCRL.get());
        RUV::CLastErrorSetter check;
        if (!crl.VerifySignature(this, pIssuer, time)) {
            // Takes ownership of the verification error, which is then attached as the inner error
            // to a message naming the certificate.
            std::unique_ptr<RUV::IError> const pReason(check.Propagate());
            check.m_pError = nullptr;
            RUV_LOG_ERROR("Unable to embed revocation information for \"{}\".", Narrow(pThis->GetSubjectName()));
            setter.Set(NameError(kErrCorrupt, "The CRL provided for certificate '", pThis->GetSubjectName(),
                                 "' is invalid.", pReason.get()));
            return false;
        }
    }
    {
        RUV::CLastErrorSetter quiet;
        pDSS->AddCRL(pCRL);
    }
    return true;
}

} // namespace SIG::BuiltIn
