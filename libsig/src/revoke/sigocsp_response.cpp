// The reader of one OCSP response: status, the basic response, the responder, trust for an
// issuer, the single response of a certificate and what it says at a point in time.
#include <libsig/revoke/sigocsp.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cms/sigcms.h>
#include <libsig/session/sigcertstore.h>
#include <libsig/session/sigsession.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cstring>

namespace SIG {

namespace {

// Reads a decoded OCSP response as a tree of ASN.1 nodes and answers three questions: who signed
// it, whether that signer may speak for an issuer, and what it says of one certificate at a given
// time. Verify builds on GetInfo, which picks the responder certificate, then checks its validity,
// its authority and, when asked, the signature. FindResponse turns an issuer and serial number
// into an index, and GetCertStatus reads the entry there. Neither of those two calls Verify, so a
// caller must do so itself. The basic response is not cached; these methods decode it again from
// the root node.
constexpr TPDFErrorCode kErrNotFound = 0x80300105u;
constexpr TPDFErrorCode kErrCorrupt = 0x80300110u;
constexpr TPDFErrorCode kErrUnsupported = 0x80300113u;
char const g_szOID_ocspBasic[] = "1.3.6.1.5.5.7.48.1.1";
char const g_szOID_kpOCSPSigning[] = "1.3.6.1.5.5.7.3.9";
// A good answer without nextUpdate counts as fresh for this long after thisUpdate.
constexpr int64_t kFreshWithoutNextUpdate = 300;

// Null for an absent node, a bad index or an absent child, so lookups can be nested, as in
// Child(Child(pResponses, i), 0), and tested once at the end.
CDataValue* Child(CDataValue const* pNode, int nIndex)
{
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0 || nIndex >= pNode->GetCount())
        return nullptr;
    CDataValue* p = pNode->GetAt(nIndex);
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

// A negative index from Find ends as null in Child.
CDataValue* FindChild(CDataValue const* pNode, int nTag)
{
    return RUV::IsObjectAddress(pNode) ? Child(pNode, pNode->Find(nTag)) : nullptr;
}

// Two empty runs are equal even when their pointers are null; memcmp is reached only with a
// nonzero length and two non-null pointers.
bool SameOctets(unsigned char const* pA, uint64_t nA, unsigned char const* pB, uint64_t nB)
{
    return nA == nB && (nA == 0 || (pA && pB && std::memcmp(pA, pB, nA) == 0));
}

// Tags are not compared, so a bare digest can be matched with a tagged field. Two absent nodes are
// not equal: a missing field never counts as a match.
bool SameContent(CDataValue const* pA, CDataValue const* pB)
{
    return pA && pB && SameOctets(pA->GetData(), pA->GetSize(), pB->GetData(), pB->GetSize());
}

// The cast lets u"" literals stand beside the library's own unsigned short texts in one error
// message.
unsigned short const* U(char16_t const* sz) { return reinterpret_cast<unsigned short const*>(sz); }

void Fail(RUV::CLastErrorSetter& setter, TPDFErrorCode code, char const* szText)
{
    setter.Set(new RUV::CError(code, "error", {szText}));
}

// The responses SEQUENCE of the basic response's tbsResponseData, or null.
RUV::CObjectPtr<CDataValue> GetResponses(COCSPResponse const& response, RUV::CObjectPtr<CDataValue>& pBasic)
{
    // The decoded tree goes out through pBasic so that the caller holds it while using the
    // returned node, which lies inside it.
    pBasic = response.GetBasicOCSPResponse();
    CDataValue* pTbs = FindChild(pBasic, eTagSequence);
    // The version, responder ID and producedAt precede responses but carry other tags, so the
    // search by tag works with or without the optional version.
    CDataValue* pResponses = FindChild(pTbs, eTagSequence);
    if (!pResponses || pResponses->GetTag() != eTagSequence)
        return {};
    return pResponses;
}

bool ReadTime(CDataValue* pValue, RUV::CTime& time)
{
    // The output is written only on success, and a value that parses but is not a valid date is
    // refused too.
    RUV::CDate date;
    if (!pValue || !pValue->GetDate(date) || !date.IsValid())
        return false;
    time = date.GetTime();
    return true;
}

// Differences in tag, size or child count end the comparison before either name is encoded. Only
// identical encodings match; there is no fallback to the names' text.
bool SameName(CDataValue* pA, CDataValue* pB)
{
    if (!RUV::IsObjectAddress(pA) || !RUV::IsObjectAddress(pB))
        return false;
    if (pA->GetTag() != pB->GetTag() || pA->GetSize() != pB->GetSize() || pA->GetCount() != pB->GetCount())
        return false;
    CMessage a;
    CMessage b;
    return a.Encode(pA) && b.Encode(pB) && SameOctets(a.GetData(), a.GetSize(), b.GetData(), b.GetSize());
}

// A certificate without an extended key usage is refused, and no other purpose, such as
// anyExtendedKeyUsage, stands in for OCSPSigning.
bool HasOCSPSigning(CCertificate const* pCertificate)
{
    RUV::CObjectPtr<CDataValue> const pUsage = pCertificate->GetExtKeyUsage();
    if (!RUV::IsObjectAddress(pUsage.get()))
        return false;
    for (int i = 0; i < pUsage->GetCount(); ++i)
        if (CDataValue* p = Child(pUsage, i); p && p->EqualsOID(g_szOID_kpOCSPSigning))
            return true;
    return false;
}

// False means the session gave no hash for szOID. Empty input is allowed and yields the digest of
// zero octets.
bool Digest(BuiltIn::CSessionBase* pSession, char const* szOID, void const* pData, uint64_t nSize,
            RUV::CObjectPtr<CDataValue>& pDigest)
{
    RUV::CObjectPtr<CHash> const pHash = pSession->CreateHash(szOID);
    if (!pHash)
        return false;
    if (nSize)
        pHash->AddData(pData, static_cast<unsigned long>(nSize));
    pDigest = pHash->GetValue();
    return true;
}

} // namespace

// The object is itself the pointer to the root node. A null root is tolerated, because the readers
// reach it through Child or FindChild: the status is then -1 and the basic response absent.
COCSPResponse::COCSPResponse(CDataValue* pResponse) : RUV::CObjectPtr<CDataValue>(pResponse) {}

COCSPResponse::~COCSPResponse() = default;

// -1 marks a status that is absent or of another type. It lies outside the values of RFC 6960,
// where 0 means successful.
int COCSPResponse::GetResponseStatus() const
{
    CDataValue* pStatus = Child(get(), 0);
    if (!pStatus || (pStatus->GetTag() != eTagInteger && pStatus->GetTag() != eTagEnumerated))
        return -1;
    return pStatus->GetIntegerValue();
}

RUV::CObjectPtr<CDataValue> COCSPResponse::GetBasicOCSPResponse() const
{
    RUV::CLastErrorSetter setter;
    // The optional [0] element wraps a SEQUENCE of response type and response octets. Responders
    // leave it out of error replies, so its absence returns null without setting an error here.
    CDataValue* pBytes = FindChild(get(), 0);
    CDataValue* pSeq = Child(pBytes, 0);
    if (!pSeq)
        return {};
    CDataValue* pType = Child(pSeq, 0);
    if (!pType || !pType->EqualsOID(g_szOID_ocspBasic)) {
        Fail(setter, kErrNotFound, "Basic OCSP response data missing in OCSP response.");
        return {};
    }
    // The basic response is a separately encoded structure inside this octet string, hence the
    // second decoding pass.
    CDataValue* pOctets = Child(pSeq, 1);
    if (!pOctets || !pOctets->GetData() || !pOctets->GetSize())
        return {};
    RUV::CObjectPtr<CDataValue> pBasic;
    {
        // The decoder's error is not passed on: an undecodable basic response is just absent.
        RUV::CLastErrorSetter inner;
        CMessage message(pOctets->GetData(), static_cast<unsigned long>(pOctets->GetSize()));
        pBasic = message.Decode();
    }
    return pBasic;
}

// The responder is null on every false return, but producedAt stays set when only the responder
// certificate could not be found.
bool COCSPResponse::GetInfo(RUV::CObjectPtr<CCertificate> const& pExtra, RUV::CObjectPtr<CCertificate>& pResponder,
                            RUV::CDate& producedAt) const
{
    pResponder = nullptr;
    producedAt.SetInvalid();
    RUV::CLastErrorSetter setter;
    RUV::CObjectPtr<CDataValue> const pBasic = GetBasicOCSPResponse();
    if (!pBasic) {
        setter.Propagate();
        return false;
    }
    CDataValue* pTbs = Child(pBasic, 0);
    CDataValue* pFirst = Child(pTbs, 0);
    // With the optional [0] version present, the responder ID and producedAt sit at 1 and 2;
    // without it they sit at 0 and 1.
    int const nOffset = pFirst && pFirst->GetTag() == 0 ? 1 : 0;
    CDataValue* pResponderID = Child(pTbs, nOffset);
    CDataValue* pProducedAt = Child(pTbs, nOffset + 1);
    if (!pProducedAt || !pProducedAt->GetDate(producedAt)) {
        producedAt.SetInvalid();
        Fail(setter, kErrCorrupt, "Invalid producedAt value in OCSP response.");
        return false;
    }

    RUV::CObjectArray<CCertificate*> candidates;
    // Embedded certificates take precedence: pExtra is tried only when the response brings none.
    // Verify passes the issuer as pExtra, which is how a response signed by the CA itself and
    // carrying no certificates finds its signer.
    CDataValue* pCerts = Child(FindChild(pBasic, 0), 0);
    if (pCerts && pCerts->GetCount() > 0) {
        for (int i = 0; i < pCerts->GetCount(); ++i)
            if (CDataValue* p = Child(pCerts, i))
                candidates.Add(RUV::CObjectPtr<CCertificate>(new CEmbeddedCertificate(p)));
    } else if (pExtra) {
        candidates.Add(pExtra);
    }

    // The responder ID is a choice: [1] wraps a Name, compared with each candidate's subject, and
    // [2] wraps the SHA-1 digest of the responder's public key. Any other tag leaves every
    // candidate unmatched.
    CDataValue* pKeyOrName = Child(pResponderID, 0);
    int const nChoice = pResponderID ? pResponderID->GetTag() : -1;
    for (int i = 0; i < candidates.size() && pKeyOrName; ++i) {
        CCertificate* pCandidate = candidates[i];
        bool bMatch = false;
        if (nChoice == 1) {
            RUV::CObjectPtr<CDataValue> const pSubject = pCandidate->GetSubject();
            bMatch = SameName(pSubject, pKeyOrName);
        } else if (nChoice == 2) {
            // Always the library's own SHA-1, whatever the session would use.
            RUV::CObjectPtr<CDataValue> const pKey = CPublicKeyInfo::GetPublicKey(pCandidate->GetSubjectPublicKey());
            if (RUV::IsObjectAddress(pKey.get())) {
                CHashImplSHA1 sha1;
                if (pKey->GetSize())
                    sha1.AddData(pKey->GetData(), static_cast<unsigned long>(pKey->GetSize()));
                RUV::CObjectPtr<CDataValue> const pDigest = sha1.GetValue();
                bMatch = SameContent(pDigest, pKeyOrName);
            }
        }
        if (bMatch) {
            pResponder = pCandidate;
            return true;
        }
    }
    Fail(setter, kErrNotFound, "OCSP responder certificate not found.");
    return false;
}

// True with bSignature false means only that the responder fits by time, usage and issuer match;
// the response's signature has not been checked.
bool COCSPResponse::Verify(BuiltIn::CSessionBase* pSession, RUV::CObjectPtr<CCertificate> const& pIssuer,
                           bool bSignature) const
{
    RUV::CLastErrorSetter setter;
    RUV::CObjectPtr<CCertificate> pResponder;
    RUV::CDate producedAt;
    if (!GetInfo(pIssuer, pResponder, producedAt)) {
        setter.Propagate();
        return false;
    }
    // Validity is judged at producedAt, not at the current time, so an old response can still be
    // verified after its responder certificate has expired.
    if (!pResponder->Verify(producedAt.GetTime())) {
        Fail(setter, kErrCorrupt, "OCSP responder certificate not time valid.");
        return false;
    }
    RUV::CObjectPtr<CDataValue> const pBasic = GetBasicOCSPResponse();
    if (!pBasic) {
        setter.Propagate();
        return false;
    }
    CDataValue* pTbs = Child(pBasic, 0);
    CDataValue* pAlgorithm = Child(pBasic, 1);
    CDataValue* pSignatureValue = Child(pBasic, 2);
    CMessage tbs;
    // The signature covers the encoding of this node, so it is turned back into octets. This
    // happens without bSignature too, so a node that cannot be encoded fails in both modes.
    if (!pTbs || !tbs.Encode(pTbs)) {
        setter.Propagate();
        // An error the encoder left is kept; the general text is used only when there is none or
        // its code is zero.
        if (!setter.m_pError || !setter.m_pError->GetCode())
            Fail(setter, kErrCorrupt, "OCSP response cannot be read.");
        return false;
    }

    // A CA may answer for its own certificates directly. Any other responder is a delegate and
    // needs both the OCSPSigning usage and a link to pIssuer.
    if (pIssuer && !pResponder->Equals(pIssuer)) {
        if (!HasOCSPSigning(pResponder)) {
            Fail(setter, kErrCorrupt, "OCSP responder certificate not usable for OCSPSigning.");
            return false;
        }
        bool bIssued;
        if (bSignature) {
            bIssued = RUV::IsObjectAddress(pSession) && pSession->VerifyIssuerSignature(pResponder, pIssuer);
        } else {
            // Without signature checks, a store holding just the issuer lets GetIssuerCertificate
            // compare names and key identifiers. No signature on the responder certificate is
            // computed on this path.
            RUV::CObjectPtr<CCertificateList> const pStore(new CCertificateList("OCSP Responder Validation Store"));
            pStore->AddCertificate(pIssuer);
            RUV::CObjectPtr<CCertificate> const pFound = pStore->GetIssuerCertificate(pResponder);
            bIssued = pFound && pFound->Equals(pIssuer);
        }
        if (!bIssued) {
            setter.Set(new RUV::CError(kErrCorrupt, "error",
                                       {U(u"OCSP responder certificate '"), pResponder->GetSubjectName(),
                                        U(u"' issued by wrong CA, should be \""), pIssuer->GetSubjectName(), U(u"\".")}));
            return false;
        }
    }
    if (!bSignature)
        return true;
    if (!RUV::IsObjectAddress(pSession) || !pAlgorithm || !pSignatureValue) {
        Fail(setter, kErrCorrupt, "OCSP response cannot be read.");
        return false;
    }
    bool const bValid = pSession->VerifySignature(pResponder, pAlgorithm, pSignatureValue, tbs.GetData(), tbs.GetSize());
    setter.Propagate();
    return bValid;
}

// True means the search ran through, not that an entry was found: nIndex is -1 when none matched.
// If the responses cannot be read, nIndex is left untouched.
bool COCSPResponse::FindResponse(int& nIndex, BuiltIn::CSessionBase* pSession, CMessage* pIssuerName,
                                 RUV::CObjectPtr<CDataValue> const& pIssuerKey,
                                 RUV::CObjectPtr<CDataValue> const& pSerial) const
{
    RUV::CLastErrorSetter setter;
    RUV::CObjectPtr<CDataValue> pBasic;
    RUV::CObjectPtr<CDataValue> const pResponses = GetResponses(*this, pBasic);
    if (!pResponses) {
        Fail(setter, kErrCorrupt, "OCSP response cannot be read.");
        return false;
    }
    nIndex = -1;
    if (!RUV::IsObjectAddress(pSession)) {
        Fail(setter, 0x80300103u, "Session missing.");
        return false;
    }
    unsigned char const* pName = pIssuerName ? pIssuerName->GetData() : nullptr;
    uint64_t const nName = pIssuerName ? pIssuerName->GetSize() : 0;
    bool const bKey = RUV::IsObjectAddress(pIssuerKey.get());
    bool const bSerial = RUV::IsObjectAddress(pSerial.get());
    for (int i = 0; i < pResponses->GetCount(); ++i) {
        CDataValue* pCertID = Child(Child(pResponses, i), 0);
        if (!pCertID)
            continue;
        // Without a serial number this test drops out and the first entry for the issuer wins.
        // Testing it before hashing also keeps an entry for another serial with an unsupported
        // algorithm from ending the search.
        if (bSerial && !SameContent(Child(pCertID, 3), pSerial))
            continue;
        char szOID[128];
        {
            RUV::CLastErrorSetter quiet;
            if (!CAlgorithmIdentifier::GetOID(Child(pCertID, 0), szOID, sizeof szOID))
                continue;
        }
        // Each CertID holds digests made with the algorithm it names, which may differ between
        // entries, so name and key are hashed anew here. A missing name or key is hashed as empty
        // input, not ignored.
        RUV::CObjectPtr<CDataValue> pNameDigest;
        RUV::CObjectPtr<CDataValue> pKeyDigest;
        bool bKnown;
        {
            RUV::CLastErrorSetter quiet;
            bKnown = Digest(pSession, szOID, pName, nName, pNameDigest) &&
                     Digest(pSession, szOID, bKey ? pIssuerKey->GetData() : nullptr, bKey ? pIssuerKey->GetSize() : 0,
                            pKeyDigest);
        }
        // The search ends with an error instead of moving on, since an index of -1 would claim
        // that the response has no entry for the certificate.
        if (!bKnown) {
            Fail(setter, kErrUnsupported, "Unable to find ocsp response, because used hash algorithm is not supported.");
            return false;
        }
        if (SameContent(pNameDigest, Child(pCertID, 1)) && SameContent(pKeyDigest, Child(pCertID, 2))) {
            nIndex = i;
            break;
        }
    }
    return true;
}

// Derives the three search values from certificates: the issuer's encoded subject, the issuer's
// public key and the certificate's serial number. The name comes from the issuer's own subject,
// not from the certificate's issuer field.
bool COCSPResponse::FindResponse(int& nIndex, BuiltIn::CSessionBase* pSession, RUV::CObjectPtr<CCertificate> const& pIssuer,
                                 RUV::CObjectPtr<CCertificate> const& pCertificate) const
{
    RUV::CLastErrorSetter setter;
    if (!RUV::IsObjectAddress(pIssuer.get()) || !RUV::IsObjectAddress(pCertificate.get())) {
        Fail(setter, 0x80300103u, "Certificate and issuer must not be null.");
        return false;
    }
    CMessage name;
    RUV::CObjectPtr<CDataValue> const pSubject = pIssuer->GetSubject();
    if (!RUV::IsObjectAddress(pSubject.get()) || !name.Encode(pSubject)) {
        setter.Propagate();
        if (!setter.m_pError || !setter.m_pError->GetCode())
            Fail(setter, kErrCorrupt, "The issuer's name cannot be encoded.");
        return false;
    }
    RUV::CObjectPtr<CDataValue> const pKey = CPublicKeyInfo::GetPublicKey(pIssuer->GetSubjectPublicKey());
    bool const bFound = FindResponse(nIndex, pSession, &name, pKey, pCertificate->GetSerialNumber());
    setter.Propagate();
    return bFound;
}

// An index of -1 from FindResponse reaches no entry and ends as eOcspUnknown, so a response silent
// about the certificate is not read as good.
COCSPResponse::TOcspCertStatus COCSPResponse::GetCertStatus(int nIndex, RUV::CTime const& time) const
{
    RUV::CObjectPtr<CDataValue> pBasic;
    RUV::CObjectPtr<CDataValue> const pResponses = GetResponses(*this, pBasic);
    if (!pResponses) {
        RUV_LOG_ERROR("OCSP failure, certificate status unknown because response is malformed.");
        return eOcspCannotTell;
    }
    // An entry holds the CertID at 0, the status at 1, thisUpdate at 2 and then optional tagged
    // fields.
    CDataValue* pSingle = Child(pResponses, nIndex);
    CDataValue* pStatus = Child(pSingle, 1);
    if (!pStatus) {
        RUV_LOG_ERROR("OCSP failure, unknown CertStatus with tag {:d}.", -1);
        return eOcspUnknown;
    }
    switch (pStatus->GetTag()) {
    case 1: {
        RUV::CTime revoked;
        // A revocation time that cannot be read counts as revoked. For a revocation at 12:00:00,
        // asking about 12:00:00 gives revoked, while 11:59:59 goes on to the freshness rules.
        if (!ReadTime(Child(pStatus, 0), revoked) || time >= revoked) {
            RUV_LOG_ERROR("OCSP failure, certificate was revoked.");
            return eOcspRevoked;
        }
        // Revoked only after the asked time: at that time the certificate was still good,
        // as the CRL check counts it, so the good branch's freshness rules decide.
        RUV_LOG_ERROR("OCSP failure, certificate was revoked after signature was applied.");
        [[fallthrough]];
    }
    case 0: {
        RUV::CTime thisUpdate;
        if (!ReadTime(Child(pSingle, 2), thisUpdate))
            return eOcspCannotTell;
        CDataValue* pNext = Child(pSingle, 3);
        // Extensions under [1] may stand here when nextUpdate is absent, so the tag decides. A
        // time equal to nextUpdate still passes. Without nextUpdate, 300 seconds after thisUpdate
        // is still good and 301 is unknown.
        if (pNext && pNext->GetTag() == 0) {
            RUV::CTime nextUpdate;
            if (!ReadTime(Child(pNext, 0), nextUpdate))
                return eOcspCannotTell;
            if (time > nextUpdate) {
                RUV_LOG_ERROR("Certificate status unknown because nextUpdate reached.");
                return eOcspUnknown;
            }
        } else if ((time - thisUpdate).GetSeconds() > kFreshWithoutNextUpdate) {
            RUV_LOG_ERROR("Certificate status unknown because nextUpdate missing and thisUpdate older than 5min.");
            return eOcspUnknown;
        }
        return eOcspGood;
    }
    case 2:
        RUV_LOG_ERROR("OCSP failure, certificate status is unknown.");
        return eOcspUnknown;
    default:
        RUV_LOG_ERROR("OCSP failure, unknown CertStatus with tag {:d}.", pStatus->GetTag());
        return eOcspUnknown;
    }
}

} // namespace SIG
