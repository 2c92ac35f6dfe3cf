// Signing a digest with a private key on the token: the data each key type and padding
// hands to the token, the mechanism, and the check of each certificate's first signature.
#include "cryptoki/sigcryptoki_internal.h"

#include <libsig/asn1/sigasn1message.h>
#include <libsig/asn1/sigecdsa.h>
#include <libsig/cert/sigrsa.h>
#include <libsig/cms/sigcms.h>

#include <cstring>
#include <vector>

namespace SIG::CrypTokI {

namespace {

char const kOID_RSA[] = "1.2.840.113549.1.1.1";
char const kOID_EC[] = "1.2.840.10045.2.1";
char const kOID_RSA_PSS[] = "1.2.840.113549.1.1.10";
char const kOID_MGF1[] = "1.2.840.113549.1.1.8";

// The first C_Sign gets this much room, enough for RSA keys of 32768 bits.
constexpr CK_ULONG kSignatureRoom = 4096;

RUV::CObjectPtr<CDataValue> Explicit(int nTag, RUV::CObjectPtr<CDataValue> const& pValue)
{
    RUV::CObjectPtr<CDataValue> const pWrapper = new CStructValue(eClassContextSpecific, nTag);
    pWrapper->Add(pValue);
    return pWrapper;
}

// RSASSA-PSS-params with all four fields written, also where they equal the defaults.
RUV::CObjectPtr<CDataValue> PssParameters(char const* szDigestOID, unsigned long nSaltLength)
{
    RUV::CObjectPtr<CDataValue> const pParams = new CSequence();
    pParams->Add(Explicit(0, new CAlgorithmIdentifier(szDigestOID)));
    pParams->Add(Explicit(1, new CAlgorithmIdentifier(kOID_MGF1, new CAlgorithmIdentifier(szDigestOID))));
    pParams->Add(Explicit(2, new CIntegerValue(static_cast<int>(nSaltLength))));
    pParams->Add(Explicit(3, new CIntegerValue(1)));
    return pParams;
}

} // namespace

bool CSession::SignHash(RUV::CObjectPtr<SIG::CHash> const& pHash, RUV::CObjectPtr<BuiltIn::CKey> const& pKeyIn,
                        TSignaturePaddingType padding, RUV::CObjectPtr<CDataValue>& pSignatureValue,
                        RUV::CObjectPtr<CDataValue>& pSignatureAlgorithm)
{
    if (m_hSession == 0)
        return false;
    RUV::CLastErrorSetter setter;
    CKey* const pKey = RUV::ObjectCast<CKey*>(pKeyIn.get());
    if (!pKey || !pHash) {
        setter.Set(Error(kErrArgument, {"Invalid hash or key argument."}));
        return false;
    }
    char const* const szHashOID = pHash->GetOID() ? pHash->GetOID() : "";
    RUV::CObjectPtr<CDataValue> pDigest;
    {
        RUV::CLastErrorSetter keep;
        keep.Propagate();
        pDigest = pHash->GetValue();
    }
    unsigned char const* const pDigestBytes = pDigest ? pDigest->GetData() : nullptr;
    unsigned long const nDigest = pDigestBytes ? static_cast<unsigned long>(pDigest->GetSize()) : 0;
    RUV::CObjectPtr<CAlgorithmIdentifier> const pKeyAlgorithm = pKey->GetAlgorithm();

    CK_MECHANISM mechanism{0, nullptr, 0};
    CK_RSA_PKCS_PSS_PARAMS pssParams{};
    std::vector<unsigned char> data;
    bool bEC = false;
    if (pKeyAlgorithm && pKeyAlgorithm->EqualsOID(kOID_RSA)) {
        if (padding == eSignaturePaddingDefault || padding == eSignaturePaddingPKCS1) {
            char const* const szAlgorithm = SIG::RSA::GetRSA_RSA_Algo(szHashOID);
            if (!szAlgorithm) {
                setter.Set(Error(kErrUnsupported, {"Unsupported hash algorithm ", szHashOID, " for RSA."}));
                return false;
            }
            pSignatureAlgorithm = new CAlgorithmIdentifier(szAlgorithm);
            RUV::CObjectPtr<CDataValue> const pDigestInfo = new CSequence();
            pDigestInfo->Add(new CAlgorithmIdentifier(szHashOID));
            pDigestInfo->Add(new COctetStringValue(pDigestBytes, nDigest));
            CMessage message;
            if (!message.Encode(pDigestInfo)) {
                setter.Propagate();
                return false;
            }
            data.assign(message.GetData(), message.GetData() + message.GetSize());
            mechanism.mechanism = CKM_RSA_PKCS;
        } else if (padding == eSignaturePaddingPSS) {
            unsigned long const nSalt = nDigest;
            if (HasRSA_PKCS_PSS()) {
                if (!Fill(pssParams, szHashOID, nSalt)) {
                    RUV_LOG_INFO("SignHash(): Unimplemented RSASSA-PSS algorithm {}.", szHashOID);
                    setter.Set(Error(kErrUnsupported, {"Unsupported hash algorithm ", szHashOID, " for RSASSA-PSS."}));
                    return false;
                }
                mechanism.mechanism = CKM_RSA_PKCS_PSS;
                mechanism.pParameter = &pssParams;
                mechanism.ulParameterLen = sizeof pssParams;
                data.assign(pDigestBytes, pDigestBytes + nDigest);
            } else {
                int const nModBits = SIG::RSA::GetModBits(pKey->GetCertificate());
                if (nModBits <= 0) {
                    setter.Set(Error(kErrUnsupported, {"Key of signing certificate is not supported."}));
                    return false;
                }
                SIG::RSA::TPL_EMSA_PSS_ENCODE const pfnEncode = SIG::RSA::Get_PSS_Encode_MGF1(szHashOID);
                if (!pfnEncode) {
                    RUV_LOG_ERROR("SignHash(): Unimplemented RSASSA-PSS algorithm {}.", szHashOID);
                    setter.Set(Error(kErrUnsupported, {"Unimplemented hash algorithm ", szHashOID, " for RSASSA-PSS."}));
                    return false;
                }
                SIG::RSA::TBytes encoded;
                if (!pfnEncode(encoded, pDigestBytes, nDigest, static_cast<unsigned long>(nModBits - 1), nSalt)) {
                    setter.Set(Error(kErrUnsupported, {"Unimplemented RSASSA-PSS algorithm."}));
                    return false;
                }
                // The raw operation takes a block as long as the modulus: emBits one less than
                // the modulus can leave the encoding an octet short, which a zero fills.
                size_t const nModBytes = static_cast<size_t>((nModBits + 7) / 8);
                data.assign(nModBytes > encoded.size() ? nModBytes - encoded.size() : 0, 0);
                data.insert(data.end(), encoded.data(), encoded.data() + encoded.size());
                mechanism.mechanism = CKM_RSA_X_509;
            }
            pSignatureAlgorithm = new CAlgorithmIdentifier(kOID_RSA_PSS, PssParameters(szHashOID, nSalt));
        } else {
            RUV_LOG_ERROR("Signature padding algorithm {:d} is not supported.", static_cast<int>(padding));
            setter.Set(Error(kErrUnsupported, {"Unsupported signature padding algorithm."}));
            return false;
        }
    } else if (pKeyAlgorithm && pKeyAlgorithm->EqualsOID(kOID_EC)) {
        char const* const szAlgorithm = SIG::ECDSA::Get_ECDSA_SigAlgo(szHashOID);
        if (!szAlgorithm) {
            RUV_LOG_ERROR("Hash algorithm {} not supported with ECDSA signing certificate.", szHashOID);
            setter.Set(Error(kErrUnsupported, {"Unsupported hash algorithm ", szHashOID, " for ECDSA."}));
            return false;
        }
        pSignatureAlgorithm = new CAlgorithmIdentifier(szAlgorithm, pKeyAlgorithm->GetParams());
        data.assign(pDigestBytes, pDigestBytes + nDigest);
        mechanism.mechanism = CKM_ECDSA;
        bEC = true;
    } else {
        char szOID[128] = {};
        if (pKeyAlgorithm)
            pKeyAlgorithm->GetOID(szOID, sizeof szOID);
        setter.Set(Error(kErrUnsupported, {"Public key algorithm ", szOID, " is not supported."}));
        return false;
    }

    CSessionReadMonitor const monitor(this);
    CK_RV rv = m_functionList->C_SignInit(m_hSession, &mechanism, pKey->GetHandle());
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_SignInit()", rv);
        switch (rv) {
        case CKR_FUNCTION_FAILED:
            setter.Set(Error(kErrUnsupported, {"Initialization of the device for signing failed."}));
            break;
        case CKR_KEY_FUNCTION_NOT_PERMITTED:
            setter.Set(Error(kErrPermission, {"The password does not allow sign operation."}));
            break;
        case CKR_PIN_EXPIRED:
            setter.Set(Error(kErrPermission, {"The password has expired for the device."}));
            break;
        case CKR_USER_NOT_LOGGED_IN:
            setter.Set(Error(kErrPermission, {"Inappropriate password for the device."}));
            break;
        default:
            setter.Set(ErrorW(kErrUnsupported, {Utf16("Initialization of sign operation failed. Device returned error "),
                                                RVtoString(rv), Utf16(".")}));
            break;
        }
        return false;
    }
    std::vector<unsigned char> signature(kSignatureRoom);
    CK_ULONG nSignature = kSignatureRoom;
    rv = m_functionList->C_Sign(m_hSession, data.data(), data.size(), signature.data(), &nSignature);
    if (rv == CKR_BUFFER_TOO_SMALL) {
        CRYPTOKI_LOG_RV("C_Sign()", rv);
        if (nSignature > kMaxSignatureLength) {
            // A length no signature has: the token's operation is not fed a huge buffer.
            rv = CKR_GENERAL_ERROR;
        } else {
            signature.assign(nSignature, 0);
            rv = m_functionList->C_Sign(m_hSession, data.data(), data.size(), signature.data(), &nSignature);
        }
    }
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_Sign()", rv);
        setter.Set(ErrorW(kErrUnsupported, {Utf16("Sign operation failed. Device returned error "), RVtoString(rv), Utf16(".")}));
        return false;
    }
    // Never more than the buffer holds, whatever the token says.
    if (nSignature > signature.size())
        nSignature = signature.size();
    if (bEC) {
        RUV::CObjectPtr<COctetStringValue> const pValue = SIG::ECDSA::P1363_to_OctetString(signature.data(), nSignature);
        pSignatureValue = pValue.get();
    } else {
        pSignatureValue = new COctetStringValue(signature.data(), nSignature);
    }

    CCertificate* const pCertificate = pKey->GetCertificate();
    if (pCertificate && !pCertificate->m_keyVerified) {
        RUV::CObjectPtr<BuiltIn::CSession> const pSoftware = new BuiltIn::CSession();
        bool bVerified;
        {
            RUV::CLastErrorSetter inner;
            bVerified = pSoftware->VerifySignature(pCertificate, pSignatureAlgorithm, pSignatureValue, pHash);
        }
        if (!bVerified) {
            setter.Set(Error(kErrArgument, {"Sign operation failed because of certificate and private key mismatch."}));
            return false;
        }
        pCertificate->m_keyVerified = true;
    }
    return true;
}

} // namespace SIG::CrypTokI
