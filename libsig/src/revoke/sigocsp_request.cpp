// The OCSP request for one certificate: CertID over SHA-1, an 18-octet nonce, and on demand
// the requestor's signature.
#include <libsig/revoke/sigocsp.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cms/sigcms.h>

#include <duzuru/core/ruverror.h>

#include <openssl/rand.h>

namespace SIG {

namespace {

constexpr TPDFErrorCode kErrArgument = 0x80300103u;
// FindResponseNonce in the OCSP client recognises the echoed nonce by its own copy of this OID, so
// the two have to stay equal.
char const g_szOID_ocspNonce[] = "1.3.6.1.5.5.7.48.1.2";

void Fail(RUV::CLastErrorSetter& setter, TPDFErrorCode code, char const* szText)
{
    setter.Set(new RUV::CError(code, "error", {szText}));
}

// The bits of a subjectPublicKeyInfo's key, without the unused-bits octet.
bool AddKeyBits(CHash* pHash, CCertificate* pCertificate)
{
    RUV::CObjectPtr<CDataValue> const pInfo = pCertificate->GetSubjectPublicKey();
    RUV::CObjectPtr<CDataValue> const pKey = CPublicKeyInfo::GetPublicKey(pInfo);
    if (!RUV::IsObjectAddress(pKey.get()) || !pKey->GetData())
        return true;
    return pHash->AddData(pKey->GetData(), static_cast<unsigned long>(pKey->GetSize()));
}

} // namespace

// Builds the complete unsigned request. A constructor has no return value, so failure shows as a
// request without children: each early return comes before the single Add at the end, and
// OnIsValid tests for exactly that.
COCSPRequest::COCSPRequest(BuiltIn::CSessionBase* pSession, CCertificate* pCertificate, CCertificate* pIssuer)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::IsObjectAddress(pCertificate) || !RUV::IsObjectAddress(pIssuer) || !RUV::IsObjectAddress(pSession)) {
        Fail(setter, kErrArgument, "Certificate and issuer must not be null.");
        return;
    }
    RUV::CObjectPtr<CHash> const pNameHash = pSession->CreateHash(g_szOID_OIWSEC_sha1);
    if (!pNameHash) {
        setter.Propagate();
        return;
    }
    CMessage issuerName;
    // The name hash covers the encoded issuer field of the certificate being checked, while the
    // key hash below comes from the issuer's own certificate. Together with the serial number they
    // tell the responder which certificate is meant.
    RUV::CObjectPtr<CDataValue> const pIssuerField = pCertificate->GetIssuer();
    if (!RUV::IsObjectAddress(pIssuerField.get()) || !issuerName.Encode(pIssuerField)) {
        setter.Propagate();
        return;
    }
    pNameHash->AddData(issuerName.GetData(), static_cast<unsigned long>(issuerName.GetSize()));
    RUV::CObjectPtr<CDataValue> const pNameDigest = pNameHash->GetValue();

    // Created from the first hash's OID because a CertID names one algorithm for both digests.
    RUV::CObjectPtr<CHash> const pKeyHash = pSession->CreateHash(pNameHash->GetOID());
    if (!pKeyHash) {
        setter.Propagate();
        return;
    }
    AddKeyBits(pKeyHash, pIssuer);
    RUV::CObjectPtr<CDataValue> const pKeyDigest = pKeyHash->GetValue();
    RUV::CObjectPtr<CDataValue> const pSerial = pCertificate->GetSerialNumber();
    // The digests and the serial number are checked together here, so no null child gets into the
    // tree built below.
    if (!pNameDigest || !pKeyDigest || !RUV::IsObjectAddress(pSerial.get())) {
        Fail(setter, 0x80300110u, "The certificate cannot be read.");
        return;
    }

    // The order is fixed by the CertID definition: algorithm, name hash, key hash, serial number.
    // The OID alone tells the responder how to recompute both hashes.
    RUV::CObjectPtr<CDataValue> const pCertID(new CSequence);
    pCertID->Add(RUV::CObjectPtr<CDataValue>(new CAlgorithmIdentifier(pKeyHash->GetOID())));
    pCertID->Add(pNameDigest);
    pCertID->Add(pKeyDigest);
    pCertID->Add(pSerial);
    // The two sequences are separate levels: a Request holding the CertID, and the requestList,
    // which could hold several requests but gets one here.
    RUV::CObjectPtr<CDataValue> const pRequest(new CSequence);
    pRequest->Add(pCertID);
    RUV::CObjectPtr<CDataValue> const pRequestList(new CSequence);
    pRequestList->Add(pRequest);

    unsigned char nonce[kNonceSize];
    // RAND_bytes reports success with 1 only. A predictable nonce could not tie an answer to this
    // request, so no request is built without random data.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
        Fail(setter, 0x80300113u, "No random data for the OCSP nonce.");
        return;
    }
    RUV::CObjectPtr<CDataValue> const pExtension(new CSequence);
    pExtension->Add(RUV::CObjectPtr<CDataValue>(new CObjectIdentifier(g_szOID_ocspNonce)));
    // The random octets are put into extnValue directly, with no inner OCTET STRING. A responder
    // may return them wrapped, which is why SameNonce accepts both forms.
    pExtension->Add(RUV::CObjectPtr<CDataValue>(new COctetStringValue(nonce, kNonceSize)));
    RUV::CObjectPtr<CDataValue> const pExtensions(new CSequence);
    pExtensions->Add(pExtension);
    RUV::CObjectPtr<CDataValue> const pWrapper(new CStructValue(eClassContextSpecific, 2));
    pWrapper->Add(pExtensions);
    RUV::CObjectPtr<CDataValue> const pTbs(new CSequence);
    pTbs->Add(pRequestList);
    pTbs->Add(pWrapper);
    // Nothing is attached to the request itself before this point, so a half-built one is never
    // seen as valid.
    Add(pTbs);
}

COCSPRequest::~COCSPRequest() = default;

bool COCSPRequest::OnIsValid() const { return RUV::IsObjectAddress(this) && GetCount() > 0; }

// Works before and after signing because it searches for the [2] tag instead of using a fixed
// index: the extensions are child 1 of the unsigned tbsRequest and child 2 once Sign has put the
// requestorName in front. The pointer returned belongs to the request's tree.
CDataValue* COCSPRequest::GetNonce() const
{
    // tbsRequest, then its [2] requestExtensions, Extensions, Extension, extnValue.
    CDataValue* p = GetCount() > 0 ? GetAt(0) : nullptr;
    p = p ? p->GetAt(p->Find(2)) : nullptr;
    for (int i = 0; p && i < 2; ++i)
        p = p->GetAt(0);
    return p ? p->GetAt(1) : nullptr;
}

// Replaces the tbsRequest with one that names the signer, then appends the signature over it.
// Every step that can fail comes before the tree is changed, so a false return leaves the unsigned
// request as it was.
bool COCSPRequest::Sign(BuiltIn::CSessionBase* pSession, CCertificate* pSigner)
{
    if (!RUV::IsObjectAddress(pSession) || !RUV::IsObjectAddress(pSigner))
        return false;
    RUV::CObjectPtr<BuiltIn::CKey> const pKey = pSession->GetPrivateKey(pSigner);
    if (!pKey)
        return false;
    CDataValue* pOldTbs = GetCount() > 0 ? GetAt(0) : nullptr;
    CDataValue* pFirst = RUV::IsObjectAddress(pOldTbs) && pOldTbs->GetCount() > 0 ? pOldTbs->GetAt(0) : nullptr;
    // A signed request starts its tbsRequest with requestorName [1], not the requestList.
    if (!RUV::IsObjectAddress(pFirst) || pFirst->GetTag() != eTagSequence)
        return false;
    RUV::CObjectPtr<CHash> const pHash = pSession->CreateHash(g_szOID_OIWSEC_sha256);
    if (!pHash)
        return false;
    RUV::CObjectPtr<CDataValue> const pSubject = pSigner->GetSubject();
    if (!RUV::IsObjectAddress(pSubject.get()))
        return false;

    // A requestorName is a GeneralName, and [4] is its directoryName choice. Both tags are
    // explicit, hence one wrapper inside the other.
    RUV::CObjectPtr<CDataValue> const pDirectoryName(new CStructValue(eClassContextSpecific, 4));
    pDirectoryName->Add(pSubject);
    RUV::CObjectPtr<CDataValue> const pRequestorName(new CStructValue(eClassContextSpecific, 1));
    pRequestorName->Add(pDirectoryName);
    RUV::CObjectPtr<CDataValue> const pTbs(new CSequence);
    pTbs->Add(pRequestorName);
    // The request list and the extensions are taken over from the old tbsRequest, so the signed
    // request asks the same question with the same nonce.
    for (int i = 0; i < pOldTbs->GetCount(); ++i)
        pTbs->Add(pOldTbs->GetAt(i));

    // The new tbsRequest is what gets hashed, since the signature has to cover the requestorName
    // too. Changing pTbs after this would make the signature invalid.
    CMessage encoded;
    if (!encoded.Encode(pTbs) || !pHash->AddData(encoded.GetData(), static_cast<unsigned long>(encoded.GetSize())))
        return false;
    RUV::CObjectPtr<CDataValue> pValue;
    RUV::CObjectPtr<CDataValue> pAlgorithm;
    if (!pSession->SignHash(pHash, pKey, TSignaturePaddingType(0), pValue, pAlgorithm) ||
        !RUV::IsObjectAddress(pValue.get()) || !RUV::IsObjectAddress(pAlgorithm.get()))
        return false;
    RUV::CObjectPtr<CDataValue> const pCertificate = pSigner->GetDataValue();
    if (!pCertificate)
        return false;

    // The signer's certificate travels with the signature so that the responder can check it. The
    // [0] tag wraps a SEQUENCE of certificates, even for a single one.
    RUV::CObjectPtr<CDataValue> const pCertList(new CSequence);
    pCertList->Add(pCertificate);
    RUV::CObjectPtr<CDataValue> const pCerts(new CStructValue(eClassContextSpecific, 0));
    pCerts->Add(pCertList);
    RUV::CObjectPtr<CDataValue> const pSignature(new CSequence);
    pSignature->Add(pAlgorithm);
    // The signature consists of whole octets, so the bit string has 0 unused bits.
    pSignature->Add(RUV::CObjectPtr<CDataValue>(
        new CBitStringValue(pValue->GetData(), static_cast<unsigned long>(pValue->GetSize()), 0)));
    pSignature->Add(pCerts);
    RUV::CObjectPtr<CDataValue> const pOptional(new CStructValue(eClassContextSpecific, 0));
    pOptional->Add(pSignature);

    // The signature must follow as the second child, after the tbsRequest it covers. pOldTbs is a
    // plain pointer into the tree and should not be used once SetAt has replaced that node.
    SetAt(0, pTbs);
    Add(pOptional);
    return true;
}

} // namespace SIG
