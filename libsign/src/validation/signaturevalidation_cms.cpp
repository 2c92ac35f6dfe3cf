// The examination of one CMS signature or time-stamp token: structure and format rules of
// its type, digests, the cryptographic signature, the embedded time-stamp and the choice of
// the validation time; then the chain checks.
#include <libsign/validation/signaturevalidation.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/tsp/sigtsp.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cstring>

namespace SIGVAL {

namespace {

// Turns one CMS object into a content record, with findings reported through OnConstraints as the
// parse goes on. The helpers at the top read ASN.1 nodes tolerantly and bring revocation data of
// several layouts into one collection; ValidateSignature then runs numbered steps whose results
// feed the later ones. A signature that carries a time-stamp token makes ValidateSignature call
// itself once for that token, with a hash over the signature value. The two calls share the
// validator's currentValidity and timeStampStatus pointers, which a guard puts back, and the time
// object, which is passed by reference. Most findings do not stop the run; a return before the
// last step means that a part needed by the following steps is absent or unusable.
unsigned short const* U(char16_t const* szText)
{
    return reinterpret_cast<unsigned short const*>(szText);
}

// Reads the shared error slot without clearing it, so it may still hold the error of an earlier
// call. Use it directly after a failing call, or empty the slot first as step 13 does.
RUV::IError* LastError()
{
    return RUV::IError::s_lastError;
}

char const kOidContentType[] = "1.2.840.113549.1.9.3";
char const kOidMessageDigest[] = "1.2.840.113549.1.9.4";
char const kOidSigningTime[] = "1.2.840.113549.1.9.5";
// This attribute and its v2 form are tracked separately for duplicates but end up in the same
// pEssAttribute variable. If a signature carries both, the one later in the attribute list is
// used.
char const kOidSigningCertificate[] = "1.2.840.113549.1.9.16.2.12";
char const kOidSigningCertificateV2[] = "1.2.840.113549.1.9.16.2.47";
// Looked up among the signed attributes, whereas kOidRevocationValues is looked up among the
// unsigned ones. Both containers are read by AddRevocationContainer.
char const kOidRevocationArchival[] = "1.2.840.113583.1.1.8";
char const kOidRevocationValues[] = "1.2.840.113549.1.9.16.2.24";
char const kOidOcspRevocationFormat[] = "1.3.6.1.5.5.7.16.2";
// Serves two checks: the content-type value of a CAdES signature and the type of the encapsulated
// content in the PKCS#7 SHA-1 form.
char const kOidData[] = "1.2.840.113549.1.7.1";
char const kOidOcspBasic[] = "1.3.6.1.5.5.7.48.1.1";

using TType = PDF::PDFSIG::CSignedSignatureField::TSigType;

// Returns an empty pointer for a null parent, a negative index or an index past the end. Callers
// therefore chain calls, such as taking child 0 of a child that may not exist, and test just the
// final result.
RUV::CObjectPtr<SIG::CDataValue> Child(SIG::CDataValue const* pNode, int nIndex)
{
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0 || nIndex >= pNode->GetCount())
        return {};
    return RUV::CObjectPtr<SIG::CDataValue>(pNode->GetAt(nIndex));
}

// A missing operand counts as different, so an absent digest leads to a mismatch finding and never
// to a match. Two present values of size zero are equal, and that case is settled before the data
// pointers are read, as they may be null then.
bool SameOctets(SIG::CDataValue const* pFirst, SIG::CDataValue const* pSecond)
{
    if (!RUV::IsObjectAddress(pFirst) || !RUV::IsObjectAddress(pSecond))
        return false;
    uint64_t const nSize = pFirst->GetSize();
    if (nSize != pSecond->GetSize())
        return false;
    if (nSize == 0)
        return true;
    unsigned char const* pA = pFirst->GetData();
    unsigned char const* pB = pSecond->GetData();
    return pA && pB && std::memcmp(pA, pB, nSize) == 0;
}

// The class bits are available on structured and string values. Other node types, and null, fall
// through both casts and are reported as universal, so a caller that needs a real node has to test
// for null itself.
int ClassOf(SIG::CDataValue const* pNode)
{
    if (auto const* pStruct = dynamic_cast<SIG::CStructValue const*>(pNode))
        return pStruct->GetClass() & SIG::eClassMask;
    if (auto const* pString = dynamic_cast<SIG::CStringValue const*>(pNode))
        return pString->GetClass() & SIG::eClassMask;
    return SIG::eClassUniversal;
}

// The tag number alone is not enough: a context-specific element may carry the same number as
// SEQUENCE, so the class is compared too. Null yields false, which lets callers pass the result of
// Child unchecked.
bool IsSequence(SIG::CDataValue const* pNode)
{
    return RUV::IsObjectAddress(pNode) && pNode->GetTag() == SIG::eTagSequence &&
           ClassOf(pNode) == SIG::eClassUniversal;
}

// An OCSPResponse starts with its ENUMERATED status; a list of them does not.
bool IsOcspResponse(SIG::CDataValue const* pNode)
{
    RUV::CObjectPtr<SIG::CDataValue> const pFirst = Child(pNode, 0);
    return IsSequence(pNode) && pFirst && pFirst->GetTag() == SIG::eTagEnumerated;
}

// A CertificateList ends with its signature BIT STRING; a list of them does not.
bool IsCrl(SIG::CDataValue const* pNode)
{
    // The count is tested first so that index 2 is the last child. A list of three CRLs also has
    // three children, but its last one is a SEQUENCE and not a BIT STRING, so it is still
    // recognised as a list.
    if (!IsSequence(pNode) || pNode->GetCount() != 3)
        return false;
    RUV::CObjectPtr<SIG::CDataValue> const pLast = Child(pNode, 2);
    return pLast && pLast->GetTag() == SIG::eTagBitString;
}

// A BasicOCSPResponse (as revocation values carry them) wrapped into the OCSPResponse the
// revocation readers take: { successful, [0] { id-pkix-ocsp-basic, OCTET STRING } }.
RUV::CObjectPtr<SIG::CDataValue> WrapBasicResponse(RUV::CObjectPtr<SIG::CDataValue> const& pBasic)
{
    SIG::CMessage encoded(0);
    if (!encoded.Encode(pBasic))
        return {};
    RUV::CObjectPtr<SIG::CDataValue> const pResponseBytes = new SIG::CSequence();
    pResponseBytes->Add(RUV::CObjectPtr<SIG::CDataValue>(new SIG::CObjectIdentifier(kOidOcspBasic)).get());
    pResponseBytes->Add(RUV::CObjectPtr<SIG::CDataValue>(
                            new SIG::COctetStringValue(encoded.GetData(), static_cast<unsigned long>(encoded.GetSize())))
                            .get());
    // The [0] is a node of its own around the SEQUENCE, because the tag is explicit in
    // OCSPResponse; replacing the SEQUENCE tag instead would give a different encoding.
    RUV::CObjectPtr<SIG::CDataValue> const pWrapper = new SIG::CStructValue(SIG::eClassContextSpecific, 0);
    pWrapper->Add(pResponseBytes.get());
    RUV::CObjectPtr<SIG::CDataValue> const pResponse = new SIG::CSequence();
    pResponse->Add(RUV::CObjectPtr<SIG::CDataValue>(new SIG::CIntegerValue(SIG::eTagEnumerated, 0)).get());
    pResponse->Add(pWrapper.get());
    return pResponse;
}

// Adds the items of one [0] (CRLs) or [1] (OCSP responses) element of a revocation
// container, whether the element holds the list or the items themselves.
void AddRevocationItems(SIG::CDataValue const* pElement, bool bOCSP, SIG::CRevocationInformation& information)
{
    if (!RUV::IsObjectAddress(pElement))
        return;
    // Sorts a single item into the collection. CRLs are added as they are; on the OCSP side a full
    // response is added directly and anything else is treated as a basic response and wrapped
    // first.
    auto const add = [&](RUV::CObjectPtr<SIG::CDataValue> const& pItem) {
        if (!pItem)
            return;
        if (!bOCSP) {
            information.AddCRL(pItem);
        } else if (IsOcspResponse(pItem.get())) {
            information.AddOCSP(pItem);
        } else if (RUV::CObjectPtr<SIG::CDataValue> const pWrapped = WrapBasicResponse(pItem)) {
            information.AddOCSP(pWrapped);
        }
    };
    for (int i = 0; i < pElement->GetCount(); ++i) {
        RUV::CObjectPtr<SIG::CDataValue> const pInner = Child(pElement, i);
        // Decides between the two layouts for each child. With [0] { SEQUENCE { crl1, crl2 } } the
        // child has two elements, so IsCrl is false and the inner loop adds both. With [0] { crl1,
        // crl2 } each child passes IsCrl and is added directly.
        bool const bItem = bOCSP ? IsOcspResponse(pInner.get()) : IsCrl(pInner.get());
        if (bItem || !IsSequence(pInner.get())) {
            add(pInner);
            continue;
        }
        for (int j = 0; j < pInner->GetCount(); ++j)
            add(Child(pInner.get(), j));
    }
}

// The [0] and [1] elements of a RevocationInfoArchival or RevocationValues SEQUENCE.
void AddRevocationContainer(SIG::CDataValue const* pContainer, SIG::CRevocationInformation& information)
{
    if (!RUV::IsObjectAddress(pContainer))
        return;
    for (int i = 0; i < pContainer->GetCount(); ++i) {
        RUV::CObjectPtr<SIG::CDataValue> const pElement = Child(pContainer, i);
        if (!pElement || ClassOf(pElement.get()) != SIG::eClassContextSpecific)
            continue;
        if (pElement->GetTag() == 0)
            AddRevocationItems(pElement.get(), false, information);
        else if (pElement->GetTag() == 1)
            AddRevocationItems(pElement.get(), true, information);
    }
}

// Restores the validator's current validity and time-stamp status on every return path.
class CSlotGuard {
public:
    // Takes references to the pointer members, so the destructor writes to the validator itself.
    // It saves the values but does not change them; the new targets are set by the code that
    // follows.
    CSlotGuard(TConstraintResultPtr*& validity, int32_t*& status)
        : m_validity(validity), m_status(status), m_savedValidity(validity), m_savedStatus(status)
    {
    }
    ~CSlotGuard()
    {
        m_validity = m_savedValidity;
        m_status = m_savedStatus;
    }
    // A copy would restore the saved pointers a second time, at the end of its own lifetime.
    CSlotGuard(CSlotGuard const&) = delete;
    CSlotGuard& operator=(CSlotGuard const&) = delete;

private:
    TConstraintResultPtr*& m_validity;
    int32_t*& m_status;
    TConstraintResultPtr* m_savedValidity;
    int32_t* m_savedStatus;
};

} // namespace

// pHash holds the digest input that the caller has already fed: the signed document bytes, or the
// signature value for an embedded token. bEmbedded changes nothing but the wording of the imprint
// messages. The time argument is input and output, and its final state goes to CheckCertificates.
// The result is non-null on each return path, so the caller has to read the recorded findings to
// learn the outcome.
std::shared_ptr<CmsSignatureContentBase> CValidator::ValidateSignature(RUV::CObjectPtr<SIG::CCMS> const& pCMS,
                                                                       TType type, bool bEmbedded,
                                                                       RUV::CObjectPtr<SIG::CHash> const& pHash,
                                                                       CValidationTime& time)
{
    bool const bTimeStamp = type == TType::eSigTypeDocTimeStamp;
    // Must come before the first assignment to either pointer below, or the guard would save the
    // new target in place of the caller's.
    CSlotGuard const slots(currentValidity, timeStampStatus);

    // 1. The content.
    std::shared_ptr<CmsSignatureContentBase> pContent;
    std::shared_ptr<CTimeStampContent> pTimeStampContent;
    std::shared_ptr<CmsSignatureContent> pSignatureContent;
    if (bTimeStamp) {
        pTimeStampContent =
            std::make_shared<CTimeStampContent>(std::make_shared<CConstraintResult>(TText(U(u"The time-stamp is valid."))));
        // The value 1 is what the enclosing call later accepts as a clean token. The field is
        // exposed through timeStampStatus, so the status can change while the token is examined
        // and must be read after the nested call has ended.
        pTimeStampContent->status = 1;
        timeStampStatus = &pTimeStampContent->status;
        pContent = pTimeStampContent;
    } else {
        pSignatureContent =
            std::make_shared<CmsSignatureContent>(std::make_shared<CConstraintResult>(TText(U(u"The signature is valid."))));
        pContent = pSignatureContent;
    }
    // Stored at once so that an early return also leaves a validation time in the record. Wherever
    // steps 14 and 15 change the time, they assign this field again.
    pContent->validationTime = time;
    pContent->hashAlgorithm = pHash ? SIG::GetHashAlgo(pHash->GetOID()) : SIG::eHashUnknown;
    // Has to be set before the first OnConstraints call, so that findings concern this record and
    // not that of the caller.
    currentValidity = &pContent->validity;
    // Without a hash the digest stays empty, and the comparisons through SameOctets then report a
    // mismatch.
    RUV::CObjectPtr<SIG::CDataValue> const pDigest = pHash ? pHash->GetValue() : RUV::CObjectPtr<SIG::CDataValue>();

    // 2. The time-stamp info.
    RUV::CObjectPtr<SIG::CTSTInfo> pInfo;
    if (bTimeStamp) {
        pInfo = SIG::CTSTInfo::Create(pCMS);
        if (!pInfo) {
            OnConstraints({U(u"Cannot decode time-stamp info data.")}, LastError(), eIndicationInvalid,
                          eSubFormatFailure);
            return pContent;
        }
        RUV::CDate date;
        // A token without a readable generation time is not rejected here; the record merely keeps
        // its initial date.
        if (pInfo->GetGenTime(date))
            pTimeStampContent->date = date;
    }

    // 3. The signed data.
    RUV::CObjectPtr<SIG::CDataValue> const pSignedData =
        pCMS ? SIG::CCMS::GetSignedData(pCMS.get()) : RUV::CObjectPtr<SIG::CDataValue>();
    if (!pSignedData) {
        OnConstraints({U(u"Signature CMS is missing signed data.")}, nullptr, eIndicationInvalid, eSubFormatFailure);
        return pContent;
    }
    SIG::CDataValue const* const pSD = pSignedData.get();

    // 4. The signed attributes.
    RUV::CObjectPtr<SIG::CDataValue> const pSignedAttributes = SIG::CSignedData::GetSignedAttributes(pSD);
    // Holds the whole set of values, unlike the message digest and signing time, which hold the
    // first value. The format rules of step 8 test the set for emptiness or take its first entry.
    RUV::CObjectPtr<SIG::CDataValue> pContentTypes;
    RUV::CObjectPtr<SIG::CDataValue> pMessageDigest;
    bool bMessageDigestSeen = false;
    RUV::CObjectPtr<SIG::CDataValue> pSigningTime;
    RUV::CObjectPtr<SIG::CDataValue> pEssAttribute;
    bool bArchival = false;
    // Gathers from three places: the archival signed attribute, SignedData.crls and the unsigned
    // revocation values. Items are collected even where the format rules object to their location,
    // so such a finding does not take them away from the chain checks.
    RUV::CObjectPtr<SIG::CRevocationInformation> const pSignatureRI = new SIG::CRevocationInformation();
    // Signed attributes are stored in the message under an implicit [0] tag, but CMS defines the
    // signature over their encoding as a SET. The attributes are therefore copied into a real SET,
    // which step 12 encodes and hashes.
    RUV::CObjectPtr<SIG::CDataValue> const pAttributeSet = new SIG::CStructValue(SIG::eConstructed, SIG::eTagSet);
    struct SSingleValued {
        char const* szOid;
        char16_t const* szName;
        bool bSeen;
    } singleValued[] = {{kOidContentType, u"content-type", false},
                        {kOidMessageDigest, u"message-digest", false},
                        {kOidSigningTime, u"signing-time", false},
                        {kOidSigningCertificate, u"ESS signing-certificate", false},
                        {kOidSigningCertificateV2, u"ESS signing-certificate-v2", false}};
    if (pSignedAttributes) {
        for (int i = 0; i < pSignedAttributes->GetCount(); ++i) {
            RUV::CObjectPtr<SIG::CDataValue> const pAttribute = Child(pSignedAttributes.get(), i);
            TText oid;
            if (!pAttribute || !SIG::CAttribute::GetOID(pAttribute.get(), oid) || oid.empty()) {
                OnConstraints({U(u"Invalid signed attribute found.")}, nullptr, eIndicationInvalid, eSubFormatFailure);
                // A malformed attribute still belongs to the bytes that the signer hashed. Leaving
                // it out of the set would alter the digest and make the cryptographic check fail
                // for a second, misleading reason.
                if (pAttribute)
                    pAttributeSet->Add(pAttribute.get());
                continue;
            }
            SIG::CDataValue const* const pA = pAttribute.get();
            RUV::CObjectPtr<SIG::CDataValue> const pValues = Child(pA, 1);
            // Attributes that hold one value: a second value, or the attribute twice, leaves
            // open which one was signed for (a reader that takes another value than ours
            // would see another digest, time or signer).
            for (SSingleValued& single : singleValued) {
                if (!SIG::CAttribute::EqualsOID(pA, single.szOid))
                    continue;
                auto const report = [&](char16_t const* szWhat) {
                    TText text = U(u"The signed attribute ");
                    text += U(single.szName);
                    text += U(szWhat);
                    OnConstraints({text.data()}, nullptr, eIndicationInvalid, eSubFormatFailure);
                };
                // Tested before the flag is set below, so the first occurrence passes. For two
                // signing-time attributes with one value each, the second one triggers this
                // report; a single attribute with two values triggers the next one instead. Both
                // can apply to the same attribute.
                if (single.bSeen)
                    report(u" must not occur more than once.");
                if (pValues && pValues->GetCount() > 1)
                    report(u" must have exactly one value.");
                single.bSeen = true;
            }
            if (SIG::CAttribute::EqualsOID(pA, kOidContentType)) {
                pContentTypes = pValues;
            } else if (SIG::CAttribute::EqualsOID(pA, kOidMessageDigest)) {
                bMessageDigestSeen = true;
                pMessageDigest = Child(pValues.get(), 0);
                if (!pMessageDigest)
                    OnConstraints({U(u"Message digest attribute of signature is malformed.")}, nullptr,
                                  eIndicationInvalid, eSubFormatFailure);
                // For the two excluded types the message digest covers the encapsulated content
                // and not the caller's data, so comparing it with pDigest would be meaningless.
                // Step 12 compares it with the hash of that content.
                if (type != TType::eSigTypeAdbePkcs7Sha1 && !bTimeStamp) {
                    if (pMessageDigest && SameOctets(pMessageDigest.get(), pDigest.get()))
                        OnConstraints(
                            {U(u"The message digest does match. The document revision has not been modified.")},
                            nullptr, eIndicationValid, eSubNone);
                    else
                        OnConstraints(
                            {U(u"The message digest does not match. The document revision has been modified.")},
                            nullptr, eIndicationInvalid, eSubHashFailure);
                }
            } else if (SIG::CAttribute::EqualsOID(pA, kOidRevocationArchival)) {
                bArchival = true;
                RUV::CObjectPtr<SIG::CDataValue> const pArchive = Child(pValues.get(), 0);
                AddRevocationContainer(pArchive.get(), *pSignatureRI);
            } else if (SIG::CAttribute::EqualsOID(pA, kOidSigningTime)) {
                pSigningTime = Child(pValues.get(), 0);
            } else if (SIG::CAttribute::EqualsOID(pA, kOidSigningCertificate) ||
                       SIG::CAttribute::EqualsOID(pA, kOidSigningCertificateV2)) {
                // Keeps the complete attribute, OID included, because the search for the signer's
                // certificate in step 10 receives it in this form.
                pEssAttribute = pAttribute;
            }
            pAttributeSet->Add(pAttribute.get());
        }
    }

    // 5. Revocation information in SignedData.crls.
    RUV::CObjectPtr<SIG::CDataValue> const pCrls = SIG::CSignedData::GetCRLs(pSD);
    if (pCrls) {
        for (int i = 0; i < pCrls->GetCount(); ++i) {
            RUV::CObjectPtr<SIG::CDataValue> const pEntry = Child(pCrls.get(), i);
            if (!pEntry)
                continue;
            // RevocationInfoChoice is either a plain CRL or a [1] element made of a format OID and
            // the data. OCSP responses arrive in the second form; other formats are logged and
            // skipped, which does not affect the verdict. The tag number needs the class test
            // beside it, since number 1 also exists in the universal class.
            if (pEntry->GetTag() == 1 && ClassOf(pEntry.get()) == SIG::eClassContextSpecific) {
                RUV::CObjectPtr<SIG::CDataValue> const pFormat = Child(pEntry.get(), 0);
                if (pFormat && pFormat->EqualsOID(kOidOcspRevocationFormat)) {
                    if (RUV::CObjectPtr<SIG::CDataValue> const pResponse = Child(pEntry.get(), 1))
                        pSignatureRI->AddOCSP(pResponse);
                } else {
                    RUV_LOG_INFO("Unknown type in RevocationInfoChoice.");
                }
                continue;
            }
            pSignatureRI->AddCRL(pEntry);
        }
    }

    // 6. Unsigned revocation values.
    RUV::CObjectPtr<SIG::CDataValue> const pRevocationValues =
        SIG::CSignedData::GetUnsignedAttribute(pSD, kOidRevocationValues);
    if (pRevocationValues) {
        RUV::CObjectPtr<SIG::CDataValue> const pValues = Child(pRevocationValues.get(), 0);
        AddRevocationContainer(pValues.get(), *pSignatureRI);
    }

    // 7. The encapsulated content.
    RUV::CObjectPtr<SIG::CDataValue> const pEncapInfo = SIG::CSignedData::GetContentInfo(pSD);
    // Empty for a detached signature. This one pointer decides about format rules in step 8 and
    // about the hash to build in step 12.
    RUV::CObjectPtr<SIG::CDataValue> const pEncapsulated(
        pEncapInfo ? SIG::CContentInfo::GetContent(pEncapInfo.get()) : nullptr);

    // 8. The format rules of the type.
    switch (type) {
    case TType::eSigTypeAdbePkcs7Detached: {
        bool bClean = true;
        // Applies when signed attributes exist at all. A detached signature without them is
        // accepted here, because its signature then covers the document digest directly and step
        // 12 keeps pHash.
        if (pSignedAttributes && (!pContentTypes || pContentTypes->GetCount() == 0 || !pMessageDigest)) {
            bClean = false;
            OnConstraints({U(u"The required attributes content type and message digest are missing. Cannot determine "
                             u"whether the document revision has been modified.")},
                          nullptr, eIndicationInvalid, eSubFormatFailure);
        }
        // Reported with a valid indication and a format failure as sub-indication, so it is
        // recorded as a deviation from the format. The CAdES branch reports the same condition as
        // invalid.
        if (pEncapsulated) {
            bClean = false;
            OnConstraints({U(u"The signature attribute encapsulated content info is not allowed for signature type.")},
                          nullptr, eIndicationValid, eSubFormatFailure);
        }
        if (pCrls) {
            bClean = false;
            OnConstraints({U(u"The signature attribute SignedData.crls is not allowed for signature type.")}, nullptr,
                          eIndicationValid, eSubFormatFailure);
        }
        if (bClean)
            OnConstraints({U(u"The verification of the signature format was successful.")}, nullptr, eIndicationValid,
                          eSubNone);
        break;
    }
    case TType::eSigTypeAdbePkcs7Sha1: {
        // The reader for algorithm identifiers fits here because EncapsulatedContentInfo is also a
        // SEQUENCE that begins with an OID.
        if (!pEncapInfo || !SIG::CAlgorithmIdentifier::EqualsOID(pEncapInfo.get(), kOidData)) {
            OnConstraints({U(u"The signature attribute encapsulated content info has a wrong OID. Cannot determine "
                             u"whether the document revision has been modified.")},
                          nullptr, eIndicationValid, eSubFormatFailure);
            break;
        }
        if (!pEncapsulated || pEncapsulated->GetTag() != SIG::eTagOctetString ||
            ClassOf(pEncapsulated.get()) != SIG::eClassUniversal) {
            OnConstraints({U(u"The SHA-1 digest is missing in the signature attribute encapsulated content info. "
                             u"Cannot determine whether the document revision has been modified.")},
                          nullptr, eIndicationInvalid, eSubFormatFailure);
            break;
        }
        // In this type the encapsulated octets are themselves the document digest, so they are
        // compared with pDigest as they stand, without hashing them again.
        if (SameOctets(pEncapsulated.get(), pDigest.get()))
            OnConstraints({U(u"The message digest does match. The document revision has not been modified.")}, nullptr,
                          eIndicationValid, eSubNone);
        else
            OnConstraints({U(u"The message digest does not match. The document revision has been modified.")},
                          nullptr, eIndicationInvalid, eSubHashFailure);
        OnConstraints({U(u"The verification of the signature format was successful.")}, nullptr, eIndicationValid,
                      eSubNone);
        break;
    }
    case TType::eSigTypeDocTimeStamp: {
        // A MessageImprint is a SEQUENCE of the hash algorithm and the hashed octets. Child
        // accepts a null parent, so both parts can be fetched before the imprint itself is tested,
        // and the branches below tell a missing imprint from an incomplete one.
        RUV::CObjectPtr<SIG::CDataValue> const pImprint = pInfo ? pInfo->GetMessageImprint() : nullptr;
        RUV::CObjectPtr<SIG::CDataValue> const pImprintAlgorithm = Child(pImprint.get(), 0);
        RUV::CObjectPtr<SIG::CDataValue> const pImprintValue = Child(pImprint.get(), 1);
        if (!pImprint) {
            OnConstraints({bEmbedded ? U(u"The required message imprint is missing from the time-stamp. Cannot "
                                         u"determine whether the signature has been modified.")
                                     : U(u"The required message imprint is missing from the time-stamp. Cannot "
                                         u"determine whether the document revision has been modified.")},
                          nullptr, eIndicationInvalid, eSubFormatFailure);
        } else if (!pImprintAlgorithm || !pImprintValue) {
            OnConstraints({bEmbedded ? U(u"The required message imprint value is missing from the time-stamp. Cannot "
                                         u"determine whether the signature has been modified.")
                                     : U(u"The required message imprint value is missing from the time-stamp. Cannot "
                                         u"determine whether the document revision has been modified.")},
                          nullptr, eIndicationInvalid, eSubFormatFailure);
        } else {
            // pDigest must have been made with the algorithm named in the imprint, or the sizes or
            // octets differ. For an embedded token step 14 ensures this by creating the hash from
            // the imprint's own OID.
            if (SameOctets(pImprintValue.get(), pDigest.get()))
                OnConstraints({bEmbedded ? U(u"The message imprint of the time-stamp does match. The signature has "
                                             u"not been modified.")
                                         : U(u"The message imprint of the time-stamp does match. The document "
                                             u"revision has not been modified.")},
                              nullptr, eIndicationValid, eSubNone);
            else
                OnConstraints({bEmbedded ? U(u"The message imprint of the time-stamp does not match. The signature "
                                             u"has been modified.")
                                         : U(u"The message imprint of the time-stamp does not match. The document "
                                             u"revision has been modified.")},
                              nullptr, eIndicationInvalid, eSubHashFailure);
            OnConstraints({U(u"The verification of the signature format was successful.")}, nullptr, eIndicationValid,
                          eSubNone);
        }
        break;
    }
    case TType::eSigTypeEtsiCadesDetached: {
        // Cleared by each broken rule below, whatever its indication, so that the success message
        // appears just when no rule of this type was broken. The rules do not exclude each other,
        // and one signature can collect several findings.
        bool bClean = true;
        RUV::CObjectPtr<SIG::CDataValue> const pFirstType = Child(pContentTypes.get(), 0);
        if (!pFirstType || !pFirstType->EqualsOID(kOidData)) {
            bClean = false;
            OnConstraints({U(u"The attribute content-type has an invalid value.")}, nullptr, eIndicationInvalid,
                          eSubFormatFailure);
        }
        if (!pMessageDigest) {
            bClean = false;
            OnConstraints({U(u"The required attribute message digest is missing. Cannot determine whether the "
                             u"document revision has been modified.")},
                          nullptr, eIndicationInvalid, eSubFormatFailure);
        }
        if (bArchival) {
            bClean = false;
            OnConstraints({U(u"The signed attribute adbe-revocationInfoArchival is not allowed.")}, nullptr,
                          eIndicationValid, eSubFormatFailure);
        }
        // The finding does not discard the attribute: step 15 can still take the claimed time from
        // it if the profile permits that source.
        if (pSigningTime) {
            bClean = false;
            OnConstraints({U(u"The signed attribute signing-time is not allowed.")}, nullptr, eIndicationValid,
                          eSubFormatFailure);
        }
        if (!pEssAttribute) {
            bClean = false;
            OnConstraints({U(u"The required attribute ESS signing-certificate(-v2) is missing.")}, nullptr,
                          eIndicationInvalid, eSubFormatFailure);
        }
        if (pEncapsulated) {
            bClean = false;
            OnConstraints({U(u"The signature attribute encapsulated content info is not allowed for signature type.")},
                          nullptr, eIndicationInvalid, eSubFormatFailure);
        }
        if (pCrls) {
            bClean = false;
            OnConstraints({U(u"The signature attribute SignedData.crls is not allowed for signature type.")}, nullptr,
                          eIndicationValid, eSubFormatFailure);
        }
        if (pRevocationValues) {
            bClean = false;
            OnConstraints({U(u"The signature attribute id-aa-ets-revocationValues is not allowed for signature type.")},
                          nullptr, eIndicationValid, eSubFormatFailure);
        }
        if (bClean)
            OnConstraints({U(u"The verification of the signature format was successful.")}, nullptr, eIndicationValid,
                          eSubNone);
        break;
    }
    default:
        // Without known format rules nothing says what the signature covers, so the run ends here,
        // before the cryptographic and certificate checks.
        OnConstraints({U(u"The signature type is not supported.")}, nullptr, eIndicationInvalid, eSubFormatFailure);
        return pContent;
    }
    (void)bMessageDigestSeen;

    // 9. One signer info. The readers below answer from the signer info that the signature
    // library's readers choose, as the signer does.
    RUV::CObjectPtr<SIG::CDataValue> const pSignerInfos = SIG::CSignedData::GetSignerInfos(pSD);
    // A finding, not a reason to stop: the steps below go on with the signer info chosen by the
    // library's readers.
    if (!pSignerInfos || pSignerInfos->GetCount() != 1)
        OnConstraints({U(u"The signed data of the signature must not contain multiple signer infos.")}, nullptr,
                      eIndicationValid, eSubFormatFailure);

    // 10. The certificates and the signer's.
    RUV::CObjectPtr<SIG::CDataValue> const pCertificates = SIG::CSignedData::GetCertificates(pSD);
    if (!pCertificates) {
        OnConstraints({U(u"The required element certificates is missing from the signed data.")}, nullptr,
                      eIndicationInvalid, eSubFormatFailure);
        return pContent;
    }
    // Collects the certificates of this CMS alone. The signer is searched in it first, and the
    // same store goes to the chain checks as a source of further certificates.
    RUV::CObjectPtr<SIG::CCertificateList> const pCmsStore = new SIG::CCertificateList("CMS Store");
    for (int i = 0; i < pCertificates->GetCount(); ++i) {
        RUV::CObjectPtr<SIG::CDataValue> const pValue = Child(pCertificates.get(), i);
        if (!pValue)
            continue;
        RUV::CObjectPtr<SIG::CCertificate> const pCertificate = new SIG::CEmbeddedCertificate(pValue);
        pCmsStore->AddCertificate(pCertificate.get());
    }
    RUV::CObjectPtr<SIG::CCertificate> const pSigner =
        pCmsStore->FindSignerCertificate(session.get(), SIG::CSignedData::GetSignerIdentifier(pSD), pEssAttribute);
    if (!pSigner) {
        OnConstraints({U(u"The signature data does not contain the signer's certificate.")}, nullptr,
                      eIndicationInvalid, eSubFormatFailure);
        return pContent;
    }

    // 11. The signature value.
    RUV::CObjectPtr<SIG::CDataValue> const pSignatureValue = SIG::CSignedData::GetSignature(pSD);
    if (!pSignatureValue) {
        OnConstraints({U(u"The signature data does not contain the cryptographic signature.")}, nullptr,
                      eIndicationInvalid, eSubFormatFailure);
        return pContent;
    }

    // 12. The hash to verify.
    RUV::CObjectPtr<SIG::CHash> pVerifyHash = pHash;
    if (pEncapsulated || pSignedAttributes) {
        RUV::CObjectPtr<SIG::CDataValue> const pAlgorithm = SIG::CSignedData::GetDigestAlgorithm(pSD);
        if (!pAlgorithm) {
            OnConstraints({U(u"The signed data does not contain the digest algorithm.")}, nullptr, eIndicationInvalid,
                          eSubFormatFailure);
            return pContent;
        }
        char szOID[129] = {};
        // An OID that reads as an empty string is handled like a failed read, so CreateHash is not
        // called with an empty name.
        if (!SIG::CAlgorithmIdentifier::GetOID(pAlgorithm.get(), szOID, sizeof(szOID)) || !szOID[0]) {
            OnConstraints({U(u"The signed data contains an invalid digest algorithm identifier.")}, LastError(),
                          eIndicationInvalid, eSubFormatFailure);
            return pContent;
        }
        pVerifyHash = session->CreateHash(szOID);
        if (!pVerifyHash) {
            OnConstraints({U(u"Failed to create digest algorithm of the signed data.")}, LastError(),
                          eIndicationIndeterminate, eSubSigCryptoFailure);
            return pContent;
        }
        if (pEncapsulated) {
            if (uint64_t const nSize = pEncapsulated->GetSize(); nSize && pEncapsulated->GetData())
                pVerifyHash->AddData(pEncapsulated->GetData(), static_cast<unsigned long>(nSize));
            // For a time-stamp token this hashes the encoded time-stamp info and compares it with
            // the message digest attribute, the comparison that step 4 left out. A mismatch is
            // recorded as a hash failure and the run goes on.
            if (pMessageDigest && !SameOctets(pMessageDigest.get(), pVerifyHash->GetValue().get()))
                OnConstraints({U(u"The message digest and digest of encapsulated content do not match.")}, nullptr,
                              eIndicationInvalid, eSubHashFailure);
            // The previous hash object has already taken in the content. The signed attributes
            // have to be hashed on their own, so a fresh object of the same algorithm is needed.
            pVerifyHash = session->CreateHash(szOID);
            if (!pVerifyHash) {
                OnConstraints({U(u"Failed to create digest algorithm of the signed data.")}, LastError(),
                              eIndicationIndeterminate, eSubSigCryptoFailure);
                return pContent;
            }
        }
        if (pSignedAttributes) {
            SIG::CMessage encoded(0);
            if (!encoded.Encode(pAttributeSet)) {
                OnConstraints({U(u"Failed to encode signed data for signature validation.")}, LastError(),
                              eIndicationIndeterminate, eSubSigCryptoFailure);
                return pContent;
            }
            pVerifyHash->AddData(encoded.GetData(), static_cast<unsigned long>(encoded.GetSize()));
        }
    }

    // 13. The cryptographic signature.
    RUV::IError::s_lastError.Replace(nullptr);
    bool const bVerified = pVerifyHash && session->VerifySignature(pSigner, SIG::CSignedData::GetSignatureAlgorithm(pSD),
                                                                   pSignatureValue, pVerifyHash);
    if (bVerified) {
        OnConstraints({U(u"The verification of the cryptographic signature was successful.")}, nullptr,
                      eIndicationValid, eSubNone);
    } else if (RUV::IError* pError = LastError(); pError && pError->GetCode() != 0) {
        OnConstraints({U(u"Failed to verify the cryptographic signature.")}, pError, eIndicationIndeterminate,
                      eSubSigCryptoFailure);
    } else {
        OnConstraints({U(u"Verification of cryptographic signature failed.")}, nullptr, eIndicationInvalid,
                      eSubSigCryptoFailure);
    }

    // 14. The embedded time-stamp.
    bool bTimeFromTimeStamp = false;
    // Tokens are not searched for further tokens. As the nested call always uses the time-stamp
    // type, this condition also limits the recursion to one level.
    if (!bTimeStamp) {
        if (RUV::CObjectPtr<SIG::CCMS> const pToken = SIG::CSignedData::GetTimeStamp(pSD)) {
            // Remains empty if the token info, its algorithm or the hash object cannot be
            // obtained. The nested validation is then skipped and the signature is judged without
            // a time-stamp.
            RUV::CObjectPtr<SIG::CHash> pTokenHash;
            if (RUV::CObjectPtr<SIG::CTSTInfo> const pTokenInfo = SIG::CTSTInfo::Create(pToken); !pTokenInfo) {
                OnConstraints({U(u"Cannot decode info data of embedded time-stamp.")}, LastError(), eIndicationValid,
                              eSubFormatFailure);
            } else {
                char szOID[81] = {};
                RUV::CObjectPtr<SIG::CAlgorithmIdentifier> const pImprintAlgorithm =
                    pTokenInfo->GetMessageImprintAlgorithm();
                if (!pImprintAlgorithm ||
                    !SIG::CAlgorithmIdentifier::GetOID(pImprintAlgorithm.get(), szOID, sizeof(szOID)) || !szOID[0]) {
                    OnConstraints({U(u"Unable to determine message digest algorithm of embedded time-stamp.")},
                                  LastError(), eIndicationValid, eSubFormatFailure);
                } else if (!(pTokenHash = session->CreateHash(szOID))) {
                    OnConstraints({U(u"Failed to create digest algorithm of the embedded time-stamp.")}, LastError(),
                                  eIndicationIndeterminate, eSubSigCryptoFailure);
                }
            }
            if (pTokenHash) {
                // The token vouches for the signature value, not for the document, so these octets
                // are hashed for comparison with the imprint.
                if (uint64_t const nSize = pSignatureValue->GetSize(); nSize && pSignatureValue->GetData())
                    pTokenHash->AddData(pSignatureValue->GetData(), static_cast<unsigned long>(nSize));
                RUV::CObjectPtr<SIG::CDataValue> const pTokenSignedData = SIG::CCMS::GetSignedData(pToken.get());
                // Looked up just to give the data part a subject name; it may be empty, and the
                // nested call finds and checks the token's signer by itself.
                RUV::CObjectPtr<SIG::CEmbeddedCertificate> const pTokenSigner =
                    pTokenSignedData ? SIG::CSignedData::GetSignerCertificate(pTokenSignedData.get())
                                     : RUV::CObjectPtr<SIG::CEmbeddedCertificate>();
                std::shared_ptr<CmsSignatureContentBase> pNested;
                {
                    CDataPartGuard const part(dataPart, U(u"time-stamp"),
                                              pTokenSigner ? pTokenSigner->GetSubjectName() : nullptr);
                    // The nested call points currentValidity and timeStampStatus at the token's
                    // record, and its guard sets them back on return. It also receives the same
                    // time object, so it may already have written the token's date there with
                    // source 4.
                    pNested = ValidateSignature(pToken, TType::eSigTypeDocTimeStamp, true, pTokenHash, time);
                }
                pSignatureContent->timeStamp = std::dynamic_pointer_cast<CTimeStampContent>(pNested);
                if (CTimeStampContent const* pStamp = pSignatureContent->timeStamp.get()) {
                    // Status 1 gives source 1. Status 2 gives source 2, provided the profile
                    // accepts expired time-stamps as a time source. With status 2 and no such
                    // option, or with another status, the flag stays false and step 15 may choose
                    // the time.
                    bool const bClean = pStamp->status == 1;
                    bool const bTimeOnly = pStamp->status == 2 &&
                                           (profile->validationOptions->timeSource & eTimeSourceTimeStampExpired);
                    if (bClean || bTimeOnly) {
                        // Replaces whatever the nested call left in the shared object, so that the
                        // source tells a time-stamped time from a claimed one.
                        time.time = pStamp->date.GetTime();
                        time.source = bClean ? 1 : 2;
                        pContent->validationTime = time;
                        bTimeFromTimeStamp = true;
                    }
                }
            }
        }
    }

    // 15. The claimed signing time.
    if (!bTimeFromTimeStamp && (profile->validationOptions->timeSource & eTimeSourceClaimedTime)) {
        if (bTimeStamp) {
            // For a token its own generation time plays the part of the claimed time, with source
            // 4 as for the other claimed times below.
            time.time = pTimeStampContent->date.GetTime();
            time.source = 4;
            pContent->validationTime = time;
        } else {
            RUV::CDate signingTime;
            // The signing-time attribute has priority. If it is missing, unreadable or not a valid
            // date, the claimed time supplied by the caller is used, where zero seconds mean that
            // none was given. If neither exists, the time stays as it is.
            if (pSigningTime && pSigningTime->GetDate(signingTime) && signingTime.IsValid()) {
                time.time = signingTime.GetTime();
                time.source = 4;
                pContent->validationTime = time;
            } else if (time.claimedTime.GetSeconds() != 0) {
                time.time = time.claimedTime;
                time.source = 4;
                pContent->validationTime = time;
            }
        }
    }

    // 16. Certificates, revocation and trust.
    CheckCertificates(*pContent, bTimeStamp, pSigner, pCmsStore, pSignatureRI, time);
    return pContent;
}

} // namespace SIGVAL
