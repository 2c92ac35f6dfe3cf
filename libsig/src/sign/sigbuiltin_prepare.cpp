// The signature preparation: the signing certificate's chain and its validity, the CMS
// template with room for a time-stamp token, and the number of bytes to reserve. Signatures
// without validation information only: gathering OCSP responses and CRLs comes with the
// revocation clients.
#include <libsig/provider/sigprovider.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigdistinguished.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvdate.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace SIG::BuiltIn {

namespace {

constexpr TPDFErrorCode kErrSession = 0x80300101u;
constexpr TPDFErrorCode kErrArgument = 0x80300103u;

// The reference time lies this far ahead, so that the signature is still valid when made.
constexpr int64_t kValidityMargin = 5;

// What the placeholders of the template grow by when filled, besides the RSA modulus:
// digest algorithms, message digest, signature algorithm and value, and their headers.
constexpr uint64_t kRoomRSAPkcs1 = 96;
constexpr uint64_t kRoomRSAPss = 153;
constexpr uint64_t kRoomECDSA = 241;
constexpr uint64_t kRoomOther = 81;
constexpr uint64_t kRoomModulusHeader = 6;

// Whether element 0 of a node (an algorithm or attribute type) is the OID of these arcs,
// compared arc by arc: a node writes its dotted text out anew for every text comparison.
template <size_t N>
bool HasOID(CDataValue const* pIdentifier, int const (&arcs)[N])
{
    if (!RUV::IsObjectAddress(pIdentifier) || pIdentifier->GetCount() < 1)
        return false;
    CObjectIdentifier const* const pOID = dynamic_cast<CObjectIdentifier const*>(pIdentifier->GetAt(0));
    if (!pOID || pOID->GetArcCount() != static_cast<int>(N))
        return false;
    for (size_t i = 0; i < N; ++i) {
        if (pOID->GetArcs()[i] != arcs[i])
            return false;
    }
    return true;
}

constexpr int kArcsRSA[] = {1, 2, 840, 113549, 1, 1, 1};
constexpr int kArcsECPublicKey[] = {1, 2, 840, 10045, 2, 1};

unsigned short const* SubjectOf(SIG::CCertificate const* pCertificate)
{
    static unsigned short const kEmpty[] = {0};
    unsigned short const* const sz = RUV::IsObjectAddress(pCertificate) ? pCertificate->GetSubjectName() : nullptr;
    return sz ? sz : kEmpty;
}

// "<szBefore><subject name><szAfter>".
RUV::IError* CertificateError(TPDFErrorCode code, char const* szBefore, SIG::CCertificate const* pCertificate,
                              char const* szAfter)
{
    std::vector<unsigned short> before;
    for (char const* p = szBefore; *p; ++p)
        before.push_back(static_cast<unsigned char>(*p));
    before.push_back(0);
    std::vector<unsigned short> after;
    for (char const* p = szAfter; *p; ++p)
        after.push_back(static_cast<unsigned char>(*p));
    after.push_back(0);
    return new RUV::CError(code, "error",
                           {static_cast<unsigned short const*>(before.data()), SubjectOf(pCertificate),
                            static_cast<unsigned short const*>(after.data())});
}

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

} // namespace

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
    reference += RUV::CTimeDiff(kValidityMargin);

    // Once per configuration: a second preparation keeps the chain it found.
    RUV::CObjectArray<SIG::CCertificate*>& chain = pConfiguration->GetCertificateChain();
    if (!pConfiguration->IsChainBuilt()) {
        pConfiguration->SetChainBuilt(true);
        chain.Clear();
        RUV::CLastErrorSetter inner;
        CCertificateStore::GetCertificateChain(chain, pSigner.get(),
                                               {pConfiguration->GetCertificateList().get(), GetCertificateStore(),
                                                GetSystemCertificateStore().get()});
    }
    // The CMS names its signer by the chain's first certificate.
    if (chain.size() == 0)
        chain.Add(pSigner.get());

    int const nChain = chain.size();
    for (int i = 0; i < nChain; ++i) {
        SIG::CCertificate* const pCertificate = chain[i];
        if (!RUV::IsObjectAddress(pCertificate))
            continue;
        if (!pCertificate->Verify(reference)) {
            setter.Set(CertificateError(kErrArgument, "The certificate '", pCertificate,
                                        "' has expired or is not yet valid."));
            return {};
        }
        if (IsRoot(pCertificate))
            break;
        if (pConfiguration->GetValidationInformation() != eValidationNone) {
            // Revocation information is gathered by the revocation clients, not here yet.
            setter.Set(new RUV::CError(kErrArgument, "error", {"Invalid value of validation information configuration."}));
            return {};
        }
    }

    // The template carries the whole chain, the signer first.
    RUV::CObjectPtr<CCMS> const pCMS = new CCMS(chain, pConfiguration->GetSignatureFormat(), nullptr, nullptr);

    RUV::CObjectPtr<SIG::CTimestampConfiguration> pTimestampConfig;
    RUV::CObjectPtr<SIG::CPreparedSignature> pPreparedTimestamp;
    if (pConfiguration->GetAddTimeStamp()) {
        pTimestampConfig = CreateTimestampConfiguration(pConfig);
        pPreparedTimestamp = pTimestampConfig ? PrepareTimestamp(pTimestampConfig, pDSS) : nullptr;
        if (!pPreparedTimestamp) {
            setter.Propagate();
            return {};
        }
        // Zeros as long as the token may be, so that the size below counts it.
        uint64_t const nRoom = pPreparedTimestamp->GetSize();
        RUV::CObjectPtr<CDataValue> const pPlaceholder =
            new COctetStringValue(COctetStringValue::TAdopt{}, nRoom ? static_cast<unsigned char*>(std::calloc(nRoom, 1)) : nullptr,
                                  nRoom);
        if (nRoom && !pPlaceholder->GetData()) {
            setter.Set(new RUV::CError(kErrArgument, "error", {"Invalid size of the prepared time-stamp."}));
            return {};
        }
        pCMS->SetTimeStamp(pPlaceholder);
    }

    CDERSizeComputer computer;
    if (!pCMS->Visit(&computer)) {
        RUV_LOG_ERROR("Error calculating size of signature.");
        setter.Propagate();
        return {};
    }
    uint64_t nTotal = computer.GetSize();

    RUV::CObjectPtr<CDataValue> const pKeyInfo = pSigner->GetSubjectPublicKey();
    RUV::CObjectPtr<CDataValue> const pKeyAlgorithm = CPublicKeyInfo::GetAlgorithm(pKeyInfo.get());
    if (HasOID(pKeyAlgorithm.get(), kArcsRSA)) {
        switch (pConfiguration->GetPaddingType()) {
        case eSignaturePaddingPKCS1:
            nTotal += kRoomRSAPkcs1;
            break;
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
        CDataValue* const pModulus = pPublicKey && pPublicKey->GetCount() > 0 ? pPublicKey->GetAt(0) : nullptr;
        if (!RUV::IsObjectAddress(pModulus) || pModulus->GetTag() != eTagInteger) {
            setter.Set(new RUV::CError(kErrSession, "error", {"Error getting size of rsa modulus n."}));
            return {};
        }
        nTotal += kRoomModulusHeader + pModulus->GetSize();
    } else if (HasOID(pKeyAlgorithm.get(), kArcsECPublicKey)) {
        nTotal += kRoomECDSA;
    } else {
        nTotal += kRoomOther;
    }

    // 2.5 % more for what the estimate cannot know.
    RUV::CObjectPtr<CPreparedSignature> const pSized = new CPreparedSignature(nTotal + nTotal / 40);
    pSized->SetCertificate(pSigner);
    pSized->SetCMS(pCMS);
    pSized->SetTimestampConfiguration(pTimestampConfig);
    pSized->SetPreparedTimestamp(pPreparedTimestamp);
    return pSized.get();
}

RUV::CObjectPtr<SIG::CPreparedSignature> CSession::PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                                    RUV::CObjectPtr<CDSS> const& pDSS)
{
    if (CPreparedSignatureConfiguration* const pSized = RUV::ObjectCast<CPreparedSignatureConfiguration*>(pConfig.get())) {
        RUV::CLastErrorSetter setter;
        return new CPreparedSignature(pSized->GetSize());
    }
    if (CExternalSignatureConfiguration* const pExternal = RUV::ObjectCast<CExternalSignatureConfiguration*>(pConfig.get())) {
        RUV::CLastErrorSetter setter;
        return new CPreparedSignature(pExternal->GetSignatureData().size());
    }
    return CSessionBase::PrepareSignature(pConfig, pDSS);
}

} // namespace SIG::BuiltIn
