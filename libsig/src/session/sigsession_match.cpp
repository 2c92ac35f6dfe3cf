// Issuer and signer matching over a certificate list: display names filter first, so
// encodings and RFC 4514 texts are made only for the few candidates that pass.
#include <libsig/session/sigcertstore.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigdistinguished.h>
#include <libsig/cms/sigcms.h>
#include <libsig/session/sigsession.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <string>

namespace SIG {

namespace {

// Searches a certificate list for the issuer of a certificate, or for the signer that a CMS signer
// identifier names. Both searches run in list order and return the first certificate that passes,
// or null. The issuer search picks one way of matching from the authority key identifier and keeps
// to it for all candidates. The signer search compares whole encodings, then, if a
// signing-certificate attribute is given, also requires its certificate hash to match. The helpers
// above the two methods treat absent nodes as no match.
char const g_szOID_signingCertificateV2[] = "1.2.840.113549.1.9.16.2.47";

// Null for an absent node or a negative index, which lets the deep attribute paths in
// FindSignerCertificate be written as nested calls with one test at the end.
CDataValue* Child(CDataValue const* pNode, int nIndex)
{
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0)
        return nullptr;
    CDataValue* p = pNode->GetAt(nIndex);
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

CDataValue* FindChild(CDataValue const* pNode, int nTag)
{
    return RUV::IsObjectAddress(pNode) ? Child(pNode, pNode->Find(nTag)) : nullptr;
}

// An exact comparison in which null equals nothing, not even null. The loop stops at the first
// difference or at the end of a, so "AB" against "ABC" ends on 0 against 'C' and is false.
bool SameText(unsigned short const* a, unsigned short const* b)
{
    if (!a || !b)
        return false;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool SameOctets(unsigned char const* pA, uint64_t nA, unsigned char const* pB, uint64_t nB)
{
    return nA == nB && (nA == 0 || (pA && pB && std::memcmp(pA, pB, nA) == 0));
}

// Only content octets count, not tags, so a key identifier under its context tag can equal one
// held in an OCTET STRING.
bool SameContent(CDataValue const* pA, CDataValue const* pB)
{
    return pA && pB && SameOctets(pA->GetData(), pA->GetSize(), pB->GetData(), pB->GetSize());
}

// Adds the null test, so a certificate lacking the wanted field simply fails to encode and is
// passed over.
bool Encode(CDataValue* pValue, CMessage& message)
{
    return RUV::IsObjectAddress(pValue) && message.Encode(pValue);
}

bool SameEncoding(CMessage const& a, CMessage const& b)
{
    return SameOctets(a.GetData(), a.GetSize(), b.GetData(), b.GetSize());
}

// A serial number's octets: the content octets, else the integer in the fewest octets.
uint64_t SerialOctets(CDataValue const* pSerial, unsigned char (&buffer)[4], unsigned char const*& pData)
{
    // The result points either into the node or into the caller's buffer, so both must outlive its
    // use.
    pData = pSerial->GetData();
    uint64_t const nSize = pSerial->GetSize();
    if (pData && nSize)
        return nSize;
    // The integer is laid out high octet first and leading zeros are dropped: 258 becomes 00 00 01
    // 02, two octets are skipped and 01 02 remains. Stopping at three skipped octets leaves zero
    // as one octet 00.
    uint32_t const nValue = static_cast<uint32_t>(pSerial->GetIntegerValue());
    for (int i = 0; i < 4; ++i)
        buffer[i] = static_cast<unsigned char>(nValue >> (24 - 8 * i));
    int nSkip = 0;
    while (nSkip < 3 && buffer[nSkip] == 0)
        ++nSkip;
    pData = buffer + nSkip;
    return static_cast<uint64_t>(4 - nSkip);
}

// Both sides go through SerialOctets, so a serial number held as octets can equal one held as a
// plain integer.
bool SameSerial(CDataValue const* pA, CDataValue const* pB)
{
    if (!pA || !pB)
        return false;
    unsigned char bufferA[4];
    unsigned char bufferB[4];
    unsigned char const* pDataA = nullptr;
    unsigned char const* pDataB = nullptr;
    uint64_t const nA = SerialOctets(pA, bufferA, pDataA);
    uint64_t const nB = SerialOctets(pB, bufferB, pDataB);
    return SameOctets(pDataA, nA, pDataB, nB);
}

// Two Names: the same DER octets or the same RFC 4514 text.
bool SameName(CDataValue* pA, CDataValue* pB)
{
    if (!pA || !pB)
        return false;
    // The texts are built only when the encodings differ or one of the names cannot be encoded.
    CMessage a;
    CMessage b;
    if (Encode(pA, a) && Encode(pB, b) && SameEncoding(a, b))
        return true;
    return GetRfc4514DN(pA, u", ") == GetRfc4514DN(pB, u", ");
}

// The candidate is the certificate the authority key identifier names by issuer and serial:
// its issuer Name is a directoryName of authorityCertIssuer, its serial number
// authorityCertSerialNumber.
bool MatchesIssuerAndSerial(CDataValue const* pAKI, CCertificate* pCandidate)
{
    // In the authority key identifier, [1] is the list of issuer names and [2] the serial number.
    // Both are needed, and the serial number is compared first because it spares the encoding of
    // names.
    CDataValue* pNames = FindChild(pAKI, 1);
    CDataValue* pSerial = FindChild(pAKI, 2);
    RUV::CObjectPtr<CDataValue> const pCandidateSerial = pCandidate->GetSerialNumber();
    if (!pNames || !SameSerial(pSerial, pCandidateSerial))
        return false;
    RUV::CObjectPtr<CDataValue> const pCandidateIssuer = pCandidate->GetIssuer();
    int const nNames = pNames->GetCount();
    for (int i = 0; i < nNames; ++i) {
        CDataValue* pGeneralName = Child(pNames, i);
        // directoryName [4], an explicit tag around the Name.
        if (pGeneralName && pGeneralName->GetTag() == 4 && SameName(Child(pGeneralName, 0), pCandidateIssuer))
            return true;
    }
    return false;
}

// The adapter is a temporary, so its text is copied into a string before it is destroyed.
std::string ToText(unsigned short const* szText)
{
    return RUV::CStringAdapter<unsigned short, char>(szText).data();
}

} // namespace

// A candidate must carry the issuer's display name in every mode; the mode only decides what else
// must agree. Signatures and validity dates are not looked at, so a result is a match by identity
// alone.
RUV::CObjectPtr<CCertificate> CCertificateList::GetIssuerCertificate(CCertificate* pCertificate)
{
    if (!RUV::IsObjectAddress(pCertificate))
        return {};
    unsigned short const* const szIssuerName = pCertificate->GetIssuerName();
    if (!szIssuerName)
        return {};

    enum { eByKeyIdentifier, eByIssuerAndSerial, eByName } eMode = eByName;
    RUV::CObjectPtr<CDataValue> const pAKI = pCertificate->GetAuthorityKeyIdentifier();
    CDataValue* const pFirst = Child(pAKI.get(), 0);
    bool bReference = true;
    // A key identifier [0] comes first when present and wins over issuer and serial. Without it,
    // [1] and [2] count only as a pair. If just one of them is there, the search goes by name with
    // bReference false, which leaves out the comparison of encodings and uses the RFC 4514 text
    // alone. No identifier at all means by name with both comparisons.
    if (pFirst && pFirst->GetTag() == 0) {
        eMode = eByKeyIdentifier;
    } else if (pFirst && (pFirst->GetTag() == 1 || pFirst->GetTag() == 2)) {
        if (pAKI->Find(1) >= 0 && pAKI->Find(2) >= 0)
            eMode = eByIssuerAndSerial;
        else
            bReference = false;
    }

    RUV::CObjectPtr<CDataValue> const pIssuer = pCertificate->GetIssuer();
    CMessage reference;
    bool bReferenceMade = false;
    bool bIssuerTextMade = false;
    std::u16string issuerText;

    for (int i = 0; i < m_certificates.size(); ++i) {
        CCertificate* pCandidate = m_certificates[i];
        if (!pCandidate || !SameText(pCandidate->GetSubjectName(), szIssuerName))
            continue;
        bool bFound = false;
        switch (eMode) {
        case eByKeyIdentifier: {
            // There is no fallback to the name here: a candidate with the right name but a
            // different or missing key identifier is rejected, which tells apart CA certificates
            // that share a name but not a key.
            RUV::CObjectPtr<CDataValue> const pKeyID = pCandidate->GetSubjectKeyIdentifier();
            bFound = pKeyID && SameContent(pKeyID, pFirst);
            break;
        }
        case eByIssuerAndSerial:
            bFound = MatchesIssuerAndSerial(pAKI, pCandidate);
            break;
        case eByName: {
            RUV::CObjectPtr<CDataValue> const pSubject = pCandidate->GetSubject();
            if (!pSubject)
                break;
            // The issuer's encoding is tried once, at the first candidate that needs it. If it
            // fails, bReference turns false and later candidates go straight to the text
            // comparison.
            if (bReference && !bReferenceMade) {
                bReferenceMade = true;
                bReference = Encode(pIssuer, reference);
            }
            if (bReference) {
                CMessage subject;
                bFound = Encode(pSubject, subject) && SameEncoding(subject, reference);
            }
            if (!bFound && pIssuer) {
                // A separate flag records that the text was made, so an empty result is not
                // computed again for each candidate.
                if (!bIssuerTextMade) {
                    bIssuerTextMade = true;
                    issuerText = GetRfc4514DN(pIssuer, u", ");
                }
                bFound = GetRfc4514DN(pSubject, u", ") == issuerText;
            }
            break;
        }
        }
        if (bFound)
            return pCandidate;
    }
    RUV_LOG_INFO("Issuer certificate \"{}\" not found.", ToText(szIssuerName));
    return {};
}

// A null identifier gives null. The session is used only to hash for version 2 attributes, so the
// other searches work without one.
RUV::CObjectPtr<CCertificate> CCertificateList::FindSignerCertificate(CSession* pSession,
                                                                      RUV::CObjectPtr<CDataValue> const& pSid,
                                                                      RUV::CObjectPtr<CDataValue> const& pAttribute)
{
    CDataValue* const pSidNode = pSid.get();
    if (!RUV::IsObjectAddress(pSidNode))
        return {};
    // Tag 0 is the subject key identifier choice; anything else is taken as the SEQUENCE of issuer
    // and serial number.
    bool const bByKeyIdentifier = pSidNode->GetTag() == 0;
    CMessage identifier;
    if (bByKeyIdentifier) {
        // A child node here means the key identifier was wrapped explicitly, and it is encoded as
        // it stands.
        if (CDataValue* pKeyID = Child(pSidNode, 0)) {
            if (!Encode(pKeyID, identifier))
                return {};
        } else {
            // CMS tags the subjectKeyIdentifier choice implicitly, so the decoded sid is a
            // primitive [0] holding the key identifier's octets: compare it as the OCTET
            // STRING the certificate's extension holds.
            unsigned char const* pData = pSidNode->GetData();
            uint64_t const nSize = pSidNode->GetSize();
            if (!pData || !nSize)
                return {};
            RUV::CObjectPtr<CDataValue> const pOctets = new COctetStringValue(pData, static_cast<unsigned long>(nSize));
            if (!Encode(pOctets, identifier))
                return {};
        }
    } else if (!Encode(pSidNode, identifier)) {
        return {};
    }

    CDataValue* const pAttributeNode = pAttribute.get();
    bool const bAttribute = RUV::IsObjectAddress(pAttributeNode);
    // Any attribute with another OID is read as the older form, whose hash is SHA-1.
    bool const bVersion2 = bAttribute && CAttribute::EqualsOID(pAttributeNode, g_szOID_signingCertificateV2);

    for (int i = 0; i < m_certificates.size(); ++i) {
        CCertificate* pCandidate = m_certificates[i];
        if (!pCandidate)
            continue;
        CMessage candidate;
        if (bByKeyIdentifier) {
            RUV::CObjectPtr<CDataValue> const pKeyID = pCandidate->GetSubjectKeyIdentifier();
            if (!Encode(pKeyID, candidate))
                continue;
        } else {
            RUV::CObjectPtr<CDataValue> const pIssuer = pCandidate->GetIssuer();
            RUV::CObjectPtr<CDataValue> const pSerial = pCandidate->GetSerialNumber();
            if (!pIssuer || !pSerial)
                continue;
            // Rebuilds the pair in the identifier's own order, issuer then serial number, so that
            // one comparison of encodings covers both fields.
            RUV::CObjectPtr<CSequence> const pPair = new CSequence;
            pPair->Add(pIssuer);
            pPair->Add(pSerial);
            if (!Encode(pPair.get(), candidate))
                continue;
        }
        if (!SameEncoding(candidate, identifier))
            continue;
        // Without an attribute the identifier alone decides; with one, a candidate whose hash
        // differs is passed over and the search goes on.
        if (!bAttribute)
            return pCandidate;

        if (bVersion2) {
            // The path runs from the attribute's value set through the signing-certificate value
            // and its list of certificate IDs to the first ID. Later IDs in the list are not read.
            CDataValue* pCertID = Child(Child(Child(Child(pAttributeNode, 1), 0), 0), 0);
            CDataValue* pHashAlgorithm = Child(pCertID, 0);
            if (!pHashAlgorithm) {
                RUV_LOG_ERROR("Unable to get certHash of ESSCertIDv2.");
                continue;
            }
            char szOID[80];
            CDataValue* pCertHash = pHashAlgorithm;
            // The hash algorithm is optional and defaults to SHA-256. When it is left out, the
            // first child is already the certificate hash, so a SEQUENCE there means an algorithm
            // and moves the hash to index 1.
            if (pHashAlgorithm->GetTag() == eTagSequence) {
                if (!CAlgorithmIdentifier::GetOID(pHashAlgorithm, szOID, sizeof szOID)) {
                    RUV_LOG_ERROR("Unable to get hashAlgorithm of ESSCertIDv2.");
                    continue;
                }
                pCertHash = Child(pCertID, 1);
                if (!pCertHash) {
                    RUV_LOG_ERROR("Unable to get certHash of ESSCertIDv2.");
                    continue;
                }
            } else {
                std::strcpy(szOID, g_szOID_OIWSEC_sha256);
            }
            RUV::CObjectPtr<CHash> const pHash =
                RUV::IsObjectAddress(pSession) ? pSession->CreateHash(szOID) : RUV::CObjectPtr<CHash>();
            // The algorithm comes from the attribute, not the candidate, so the next one would
            // fail in the same way and the search ends here.
            if (!pHash) {
                RUV_LOG_ERROR("Unable to create hash algorithm {}.", szOID);
                return {};
            }
            RUV::CObjectPtr<CDataValue> const pData = pCandidate->GetDataValue();
            if (pData && pData->GetData())
                pHash->AddData(pData->GetData(), static_cast<unsigned long>(pData->GetSize()));
            RUV::CObjectPtr<CDataValue> const pValue = pHash->GetValue();
            if (SameContent(pCertHash, pValue))
                return pCandidate;
            RUV_LOG_INFO("Signing certificate hash mismatch of ESSCertIDv2.");
            continue;
        }

        CDataValue* pType = Child(pAttributeNode, 0);
        // One level deeper than the version 2 path, because the first child of this older ID is
        // always the hash; it has no algorithm field.
        CDataValue* pCertHash = Child(Child(Child(Child(Child(pAttributeNode, 1), 0), 0), 0), 0);
        if (!pType || !pCertHash) {
            RUV_LOG_ERROR("Unable to get certHash of ESSCertID.");
            continue;
        }
        RUV::CObjectPtr<CDataValue> const pFP = pCandidate->GetSha1FP();
        if (SameContent(pCertHash, pFP))
            return pCandidate;
        RUV_LOG_INFO("Signing certificate hash mismatch of ESSCertID.");
    }
    return {};
}

} // namespace SIG
