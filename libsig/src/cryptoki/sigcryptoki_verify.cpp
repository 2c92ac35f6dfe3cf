// Verifying signatures with the token: the certificate's public key goes in as a temporary
// session object, the token checks the signature (RSA PKCS#1 v1.5, RSA-PSS or ECDSA), and
// the key is destroyed again on every path. RSA-PSS on a token without the PSS mechanism is
// raw RSA on the token with the encoding checked here.
#include "cryptoki/sigcryptoki_internal.h"
#include "provider/sigbuiltin_nodes.h"

#include <libsig/asn1/sigasn1message.h>
#include <libsig/asn1/sigecdsa.h>
#include <libsig/cert/sigrsa.h>
#include <libsig/cms/sigcms.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

namespace SIG::CrypTokI {

namespace {

// Decides whether a signature fits a digest and a certificate, with a PKCS#11 token doing the
// public-key arithmetic. VerifySignature works in a fixed order: it decodes the key, creates a
// token object from it, reads the signature algorithm and the digest, then branches on the
// algorithm OID. The helpers before it build the encodings the token expects and turn return codes
// into errors. The object handle is shared by the later steps and given up when the function is
// left.
char const kOID_RSA[] = "1.2.840.113549.1.1.1";
char const kOID_RSA_PSS[] = "1.2.840.113549.1.1.10";
char const kOID_MGF1[] = "1.2.840.113549.1.1.8";
char const kOID_ECPublicKey[] = "1.2.840.10045.2.1";
char const kOID_SHA1[] = "1.3.14.3.2.26";

// Algorithm OIDs are read into buffers of this size.
constexpr unsigned long kOIDSize = 128;
// The first raw RSA result: enough for 32768-bit keys.
constexpr CK_ULONG kRawRSASize = 4096;

// Destroys the temporary public key when the verification ends, whichever way it ends.
class CKeyDestroyer {
public:
    // The handle must come from a C_CreateObject that succeeded, because the destructor passes it
    // to the token without checking it.
    CKeyDestroyer(CK_OBJECT_HANDLE hKey, CK_FUNCTION_LIST* pFunctions, CK_SESSION_HANDLE hSession) noexcept
        : m_hKey(hKey), m_pFunctions(pFunctions), m_hSession(hSession)
    {
    }
    ~CKeyDestroyer()
    {
        // A destructor has no result to give back, so a failure here is only logged and does not
        // change the outcome of the verification.
        CK_RV const rv = m_pFunctions->C_DestroyObject(m_hSession, m_hKey);
        if (rv != CKR_OK)
            CRYPTOKI_LOG_RV("C_DestroyObject(hKey)", rv);
    }
    // A copy would destroy the same object handle a second time.
    CKeyDestroyer(CKeyDestroyer const&) = delete;
    CKeyDestroyer& operator=(CKeyDestroyer const&) = delete;

private:
    // The function list and the session are borrowed from the CSession that runs the verification,
    // so both have to outlive this object. Only the key object is given up here.
    CK_OBJECT_HANDLE m_hKey;
    CK_FUNCTION_LIST* m_pFunctions;
    CK_SESSION_HANDLE m_hSession;
};

using BuiltIn::At;
using BuiltIn::PssField;

// The OID of an AlgorithmIdentifier node into the buffer, the thread's last error kept;
// an empty text when it cannot be read.
void ReadOID(CDataValue const* pIdentifier, char* szOID)
{
    // The buffer must hold kOIDSize characters. It is emptied first and again after a failed read,
    // so a default OID that the caller had put there does not survive an identifier that is
    // present but unreadable.
    szOID[0] = 0;
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    if (!pIdentifier || !CAlgorithmIdentifier::GetOID(pIdentifier, szOID, kOIDSize))
        szOID[0] = 0;
}

// The DigestInfo of a digest, with or without the NULL parameter.
RUV::CObjectPtr<CDataValue> DigestInfo(char const* szDigestOID, bool bNull, CDataValue const* pDigest)
{
    // The order of the Add calls is the order in the encoding: OID and optional NULL form the
    // algorithm, then algorithm and digest form the DigestInfo. Swapping them gives other octets,
    // and the token compares octets.
    RUV::CObjectPtr<CDataValue> const pAlgorithm = new CSequence();
    pAlgorithm->Add(new CObjectIdentifier(szDigestOID));
    if (bNull)
        pAlgorithm->Add(new CNullValue());
    RUV::CObjectPtr<CDataValue> const pInfo = new CSequence();
    pInfo->Add(pAlgorithm.get());
    // A missing digest becomes an OCTET STRING of length 0, so the pointer and the length passed
    // on agree with each other.
    pInfo->Add(new COctetStringValue(pDigest ? pDigest->GetData() : nullptr,
                                     pDigest && pDigest->GetData() ? static_cast<unsigned long>(pDigest->GetSize()) : 0));
    return pInfo;
}

// The ASCII parts of a message and the return value's name as one UTF-16 text.
RUV::IError* DeviceError(char const* szPrefix, CK_RV rv)
{
    // The prefix has to end with its own space, since the name of the return value follows it
    // directly and only the final dot is added here.
    RUV::CBasicString<unsigned short> const prefix = Utf16(szPrefix);
    RUV::CBasicString<unsigned short> const dot = Utf16(".");
    return ErrorW(kErrUnsupported, {prefix.data(), RVtoString(rv), dot.data()});
}

// Twice the order's octet length of the EC key in the DER subjectPublicKeyInfo; 0 when
// OpenSSL cannot read it.
unsigned long RawEcdsaLength(CDataValue* pPublicKeyInfo)
{
    // The key goes through its DER form because OpenSSL is the one that knows the curve and the
    // size of its order.
    CMessage message;
    {
        RUV::CLastErrorSetter keep;
        keep.Propagate();
        if (!pPublicKeyInfo || !message.Encode(pPublicKeyInfo))
            return 0;
    }
    // d2i_PUBKEY moves the pointer it is given, so it gets a copy and not the message's own
    // pointer.
    unsigned char const* p = message.GetData();
    EVP_PKEY* const pKey = d2i_PUBKEY(nullptr, &p, static_cast<long>(message.GetSize()));
    unsigned long nLength = 0;
    // For an EC key OpenSSL's bit count is that of the group order.
    if (pKey && EVP_PKEY_get_base_id(pKey) == EVP_PKEY_EC) {
        int const nBits = EVP_PKEY_get_bits(pKey);
        // The order's bits are rounded up to octets and doubled for r and s. A 256-bit order gives
        // 2 * 32 = 64, and a 521-bit order gives (521 + 7) / 8 = 66 and so 132.
        if (nBits > 0)
            nLength = 2 * ((static_cast<unsigned long>(nBits) + 7) / 8);
    }
    EVP_PKEY_free(pKey);
    // A key that d2i_PUBKEY could not read leaves entries in OpenSSL's error queue of this thread.
    // They are dropped here so that a later, unrelated OpenSSL call is not blamed for them.
    ERR_clear_error();
    return nLength;
}

} // namespace

// True means that the token, or the PSS check on the token's raw RSA result, accepted the
// signature. False comes in two forms: the steps that could not be carried out set an error, while
// a final C_Verify or PSS check that fails sets none here, and a token's return code is only
// logged. The signature value may be null; it then reaches the token as a null pointer with length
// 0.
bool CSession::VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                               RUV::CObjectPtr<CDataValue> const& pSignatureAlgorithm,
                               RUV::CObjectPtr<CDataValue> const& pSignatureValue,
                               RUV::CObjectPtr<SIG::CHash> const& pHash)
{
    RUV::CLastErrorSetter setter;
    if (!pCertificate || !pHash) {
        setter.Set(Error(kErrArgument, {"Certificate and hash parameter must not be null."}));
        return false;
    }
    // 0 is the invalid handle in PKCS#11. The test comes before the key is decoded, as nothing
    // below can work without a session.
    if (m_hSession == 0) {
        setter.Set(Error(kErrUnsupported, {"The session is not open."}));
        return false;
    }

    // 1. The certificate's key.
    RUV::CObjectPtr<CDataValue> const pPublicKeyInfo = pCertificate->GetSubjectPublicKey();
    RUV::CObjectPtr<CDataValue> const pKeyAlgorithm = CPublicKeyInfo::GetAlgorithm(pPublicKeyInfo.get());
    RUV::CObjectPtr<CDataValue> const pPublicKey = CPublicKeyInfo::GetPublicKey(pPublicKeyInfo.get());
    // Pointer and length are taken together: when there is no key data the length is 0 too, so the
    // branches below need to look at the pointer alone.
    unsigned char const* const pKeyBytes = pPublicKey ? pPublicKey->GetData() : nullptr;
    unsigned long const nKeyBytes = pKeyBytes ? static_cast<unsigned long>(pPublicKey->GetSize()) : 0;

    // 2. Into the token as a session object.
    CK_OBJECT_CLASS keyClass = CKO_PUBLIC_KEY;
    // The attribute arrays below store addresses and not values, so the class, the key type and
    // this flag have to stay alive until C_CreateObject has returned.
    CK_BBOOL bTrue = CK_TRUE;
    CK_OBJECT_HANDLE hKey = 0;
    if (CAlgorithmIdentifier::EqualsOID(pKeyAlgorithm.get(), kOID_RSA)) {
        RUV::CObjectPtr<CDataValue> pDecoded;
        {
            RUV::CLastErrorSetter keep;
            keep.Propagate();
            // Without key octets nothing is decoded and pDecoded stays null, which ends in the
            // same error as octets that are no valid encoding.
            if (pKeyBytes) {
                CMessage message(pKeyBytes, nKeyBytes);
                pDecoded = message.Decode();
            }
        }
        if (!pDecoded) {
            RUV_LOG_ERROR("Public key cannot be decoded.");
            setter.Set(Error(kErrUnsupported, {"Public key cannot be decoded."}));
            return false;
        }
        // An RSA public key is a SEQUENCE of the modulus and then the public exponent, hence the
        // positions 0 and 1.
        CBigIntPtr const modulus(At(pDecoded.get(), 0));
        CBigIntPtr const exponent(At(pDecoded.get(), 1));
        CK_KEY_TYPE keyType = CKK_RSA;
        // CKA_TOKEN is left out, and its default makes this a session object. CKA_VERIFY serves
        // the signature mechanisms; CKA_ENCRYPT is needed by the raw RSA path further down, which
        // runs C_Encrypt with this key. The count given to C_CreateObject must follow the number
        // of entries here.
        CK_ATTRIBUTE attributes[] = {
            {CKA_CLASS, &keyClass, sizeof keyClass},
            {CKA_KEY_TYPE, &keyType, sizeof keyType},
            {CKA_MODULUS, const_cast<unsigned char*>(modulus.GetData()), modulus.GetSize()},
            {CKA_PUBLIC_EXPONENT, const_cast<unsigned char*>(exponent.GetData()), exponent.GetSize()},
            {CKA_VERIFY, &bTrue, sizeof bTrue},
            {CKA_ENCRYPT, &bTrue, sizeof bTrue},
        };
        CK_RV rv;
        {
            CSessionReadMonitor const monitor(this);
            rv = m_functionList->C_CreateObject(m_hSession, attributes, 6, &hKey);
        }
        // Returning here is right without a cleanup step: no object was created, and the
        // CKeyDestroyer is set up only after both branches have succeeded.
        if (rv != CKR_OK) {
            CRYPTOKI_LOG_RV("C_CreateObject(CKO_PUBLIC_KEY, CKK_RSA)", rv);
            RUV_LOG_ERROR("Unable to import RSA public key into store.");
            setter.Set(Error(kErrUnsupported, {"Device does not allow import of RSA public key into store."}));
            return false;
        }
    } else if (CAlgorithmIdentifier::EqualsOID(pKeyAlgorithm.get(), kOID_ECPublicKey)) {
        CMessage params;
        CMessage point;
        {
            RUV::CLastErrorSetter keep;
            keep.Propagate();
            // For an EC key the algorithm parameters name the curve, and the token wants them in
            // DER as CKA_EC_PARAMS. When they are absent the attribute goes in empty and the token
            // decides.
            RUV::CObjectPtr<CDataValue> const pParams = CAlgorithmIdentifier::GetParams(pKeyAlgorithm.get());
            if (pParams)
                params.Encode(pParams);
            // CKA_EC_POINT is the DER OCTET STRING around the point, while the certificate's key
            // holds the bare point octets, so they are wrapped once more.
            point.Encode(new COctetStringValue(pKeyBytes, nKeyBytes));
        }
        CK_KEY_TYPE keyType = CKK_EC;
        // No CKA_ENCRYPT here, unlike the RSA key: the ECDSA path only verifies. With five entries
        // the count below is 5.
        CK_ATTRIBUTE attributes[] = {
            {CKA_CLASS, &keyClass, sizeof keyClass},
            {CKA_KEY_TYPE, &keyType, sizeof keyType},
            {CKA_EC_PARAMS, params.GetData(), static_cast<CK_ULONG>(params.GetSize())},
            {CKA_EC_POINT, point.GetData(), static_cast<CK_ULONG>(point.GetSize())},
            {CKA_VERIFY, &bTrue, sizeof bTrue},
        };
        CK_RV rv;
        {
            CSessionReadMonitor const monitor(this);
            rv = m_functionList->C_CreateObject(m_hSession, attributes, 5, &hKey);
        }
        if (rv != CKR_OK) {
            CRYPTOKI_LOG_RV("C_CreateObject(CKO_PUBLIC_KEY, CKK_EC)", rv);
            RUV_LOG_ERROR("Unable to import ECDSA public key into store.");
            setter.Set(Error(kErrUnsupported, {"Device does not allow import of ECDSA public key into store."}));
            return false;
        }
    } else {
        RUV_LOG_ERROR("Public key algorithm not supported.");
        // The identifier's string value, which an algorithm identifier does not write.
        unsigned short szName[80] = {};
        if (pKeyAlgorithm)
            pKeyAlgorithm->GetStringValue(szName, 80);
        // The last unit is forced to zero so that the name ends inside the buffer whatever
        // GetStringValue wrote.
        szName[79] = 0;
        RUV::CBasicString<unsigned short> const prefix = Utf16("Public key algorithm ");
        RUV::CBasicString<unsigned short> const suffix = Utf16(" is not supported.");
        setter.Set(ErrorW(kErrUnsupported, {prefix.data(), static_cast<unsigned short const*>(szName), suffix.data()}));
        return false;
    }
    // From here on the key goes again however the operation ends; it is declared before
    // every slot-section monitor below, so it is destroyed after they were released.
    CKeyDestroyer const destroyer(hKey, m_functionList, m_hSession);

    // 3. The signature algorithm.
    char szOID[kOIDSize] = {};
    {
        RUV::CLastErrorSetter inner;
        // The reading error is taken out of the inner setter and attached to the new error as its
        // cause, so the caller sees both.
        if (!CAlgorithmIdentifier::GetOID(pSignatureAlgorithm.get(), szOID, sizeof szOID)) {
            RUV::IError* const pInner = inner.Propagate();
            setter.Set(new RUV::CError(kErrUnsupported, "error", {"Invalid signature algorithm identifier."}, pInner));
            return false;
        }
    }

    // 4. The digest.
    char const* const szDigestOID = pHash->GetOID() ? pHash->GetOID() : "";
    RUV::CObjectPtr<CDataValue> pDigest;
    {
        RUV::CLastErrorSetter keep;
        keep.Propagate();
        pDigest = pHash->GetValue();
    }
    // The PKCS#11 functions take pointers to non-const data even for input, which is why the const
    // is cast away here and for the signature.
    unsigned char* const pDigestBytes = pDigest ? const_cast<unsigned char*>(pDigest->GetData()) : nullptr;
    CK_ULONG const nDigest = pDigestBytes ? static_cast<CK_ULONG>(pDigest->GetSize()) : 0;
    unsigned char* const pSignature = pSignatureValue ? const_cast<unsigned char*>(pSignatureValue->GetData()) : nullptr;
    CK_ULONG const nSignature = pSignature ? static_cast<CK_ULONG>(pSignatureValue->GetSize()) : 0;

    // 5. By the signature algorithm.
    if (std::strcmp(szOID, kOID_RSA) == 0) {
        // The DigestInfo with the NULL parameter first (msg1), then without it (msg2).
        CMessage msg1;
        CMessage msg2;
        // CKM_RSA_PKCS only handles the padding and does not know the digest algorithm, so the
        // DigestInfo has to be supplied ready-made. Signers differ in whether they write the NULL
        // parameter, and the two forms are different octets. Both are encoded before the token is
        // asked.
        if (!msg2.Encode(DigestInfo(szDigestOID, false, pDigest.get())) ||
            !msg1.Encode(DigestInfo(szDigestOID, true, pDigest.get()))) {
            // The encoder's error stays the last error.
            setter.Propagate();
            return false;
        }
        // The monitor covers init and verify of both attempts: C_VerifyInit leaves an active
        // operation in the session, and the C_Verify that follows it must be the one that ends it.
        CSessionReadMonitor const monitor(this);
        CK_MECHANISM mechanism{CKM_RSA_PKCS, nullptr, 0};
        CK_RV rv = m_functionList->C_VerifyInit(m_hSession, &mechanism, hKey);
        if (rv != CKR_OK) {
            CRYPTOKI_LOG_RV("C_VerifyInit(CKM_RSA_PKCS)", rv);
            setter.Set(DeviceError("Initializaion of signature verification operation failed. Device returned error ", rv));
            return false;
        }
        rv = m_functionList->C_Verify(m_hSession, msg1.GetData(), static_cast<CK_ULONG>(msg1.GetSize()), pSignature,
                                      nSignature);
        if (rv == CKR_OK)
            return true;
        // The second form is tried after a failure of whatever kind, not only after a signature
        // mismatch.
        CRYPTOKI_LOG_RV("C_Verify(msg1)", rv);
        // C_Verify ends the active operation even when it fails, so the second attempt needs an
        // init of its own.
        rv = m_functionList->C_VerifyInit(m_hSession, &mechanism, hKey);
        if (rv != CKR_OK) {
            CRYPTOKI_LOG_RV("C_VerifyInit(CKM_RSA_PKCS)", rv);
            setter.Set(DeviceError("Initializaion of signature verification operation 2 failed. Device returned error ", rv));
            return false;
        }
        rv = m_functionList->C_Verify(m_hSession, msg2.GetData(), static_cast<CK_ULONG>(msg2.GetSize()), pSignature,
                                      nSignature);
        if (rv == CKR_OK)
            return true;
        CRYPTOKI_LOG_RV("C_Verify(msg2)", rv);
        return false;
    }

    if (std::strcmp(szOID, kOID_RSA_PSS) == 0) {
        RUV::CObjectPtr<CDataValue> const pParams = CAlgorithmIdentifier::GetParams(pSignatureAlgorithm.get());
        char szHashOID[kOIDSize] = {};
        char szMaskOID[kOIDSize] = {};
        char szMaskHashOID[kOIDSize] = {};
        // These are the defaults of RSASSA-PSS-params: SHA-1, MGF1 with SHA-1, a salt of 20 octets
        // and trailer field 1. An absent field keeps its default, so a signature without
        // parameters is taken as SHA-1 and is refused below unless the caller's hash is SHA-1 as
        // well.
        std::strcpy(szHashOID, kOID_SHA1);
        std::strcpy(szMaskOID, kOID_MGF1);
        std::strcpy(szMaskHashOID, kOID_SHA1);
        int nSaltLength = 20;
        int nTrailerField = 1;
        if (CDataValue* const pField = PssField(pParams.get(), 0))
            ReadOID(pField, szHashOID);
        if (CDataValue* const pField = PssField(pParams.get(), 1)) {
            ReadOID(pField, szMaskOID);
            // The parameter of MGF1 is itself an algorithm identifier, the hash the mask is made
            // with. If field 1 is present without it, the text becomes empty and does not fall
            // back to SHA-1.
            RUV::CObjectPtr<CDataValue> const pMaskHash = CAlgorithmIdentifier::GetParams(pField);
            ReadOID(pMaskHash.get(), szMaskHashOID);
        }
        if (CDataValue* const pField = PssField(pParams.get(), 2))
            nSaltLength = pField->GetIntegerValue();
        if (CDataValue* const pField = PssField(pParams.get(), 3))
            nTrailerField = pField->GetIntegerValue();

        if (nTrailerField != 1) {
            RUV_LOG_ERROR("Trailer field {:d} in RSASSA-PSS-params not supported.", nTrailerField);
            setter.Set(Error(kErrUnsupported, {""}));
            return false;
        }
        // The digest was computed by the caller's hash object, so parameters that name another
        // hash cannot describe it.
        if (std::strcmp(szHashOID, szDigestOID) != 0) {
            RUV_LOG_ERROR("Hash algorithm mismatch in RSASSA-PSS-params.");
            setter.Set(Error(kErrUnsupported, {"Hash algorithm mismatch in RSASSA-PSS params."}));
            return false;
        }
        if (std::strcmp(szMaskOID, kOID_MGF1) != 0) {
            RUV_LOG_ERROR("MaskGenAlgorithm  algorithm {} not supported.", static_cast<char const*>(szMaskOID));
            setter.Set(Error(kErrUnsupported, {"The MaskGenAlgorithm algorithm ", szMaskOID, " is not supported."}));
            return false;
        }
        // The mask hash must equal the message hash as well. PSS itself would allow two different
        // ones, but both verification paths below are chosen by the single digest OID.
        if (std::strcmp(szMaskHashOID, szDigestOID) != 0) {
            RUV_LOG_ERROR("MaskGen Hash algorithm mismatch in RSASSA-PSS-params.");
            setter.Set(Error(kErrUnsupported, {"MaskGen Hash algorithm mismatch in RSASSA-PSS params."}));
            return false;
        }
        // A negative salt length is no length: nothing can match it.
        unsigned long const nSalt = nSaltLength < 0 ? ~0ul : static_cast<unsigned long>(nSaltLength);

        // The choice depends only on what the token offers. A hash that Fill does not know ends in
        // an error and does not lead on to the raw RSA path.
        if (HasRSA_PKCS_PSS()) {
            CK_RSA_PKCS_PSS_PARAMS params{};
            if (!Fill(params, szDigestOID, nSalt)) {
                RUV_LOG_INFO("Verify(): Unimplemented RSASSA-PSS algorithm {}.", szDigestOID);
                setter.Set(Error(kErrUnsupported, {"Unimplemented RSASSA-PSS hash algorithm ", szDigestOID, "."}));
                return false;
            }
            CSessionReadMonitor const monitor(this);
            CK_MECHANISM mechanism{CKM_RSA_PKCS_PSS, &params, sizeof params};
            CK_RV rv = m_functionList->C_VerifyInit(m_hSession, &mechanism, hKey);
            if (rv != CKR_OK) {
                CRYPTOKI_LOG_RV("C_VerifyInit(CKM_RSA_PKCS_PSS)", rv);
                setter.Set(DeviceError("Initializaion of signature verification operation failed. Device returned error ", rv));
                return false;
            }
            // The PSS mechanism takes the bare digest; the DigestInfo belongs to PKCS#1 v1.5 only.
            rv = m_functionList->C_Verify(m_hSession, pDigestBytes, nDigest, pSignature, nSignature);
            if (rv != CKR_OK)
                CRYPTOKI_LOG_RV("C_Verify()", rv);
            return rv == CKR_OK;
        }

        // Raw RSA on the token: the signature "encrypted" with the public key is EM.
        SIG::RSA::TBytes EM;
        {
            // This block holds the monitor just for the token calls. The encoding check after it
            // works on memory and needs no token.
            CSessionReadMonitor const monitor(this);
            CK_MECHANISM mechanism{CKM_RSA_X_509, nullptr, 0};
            CK_RV rv = m_functionList->C_EncryptInit(m_hSession, &mechanism, hKey);
            if (rv != CKR_OK) {
                CRYPTOKI_LOG_RV("C_EncryptInit(CKM_RSA_X_509)", rv);
                setter.Set(DeviceError("Initializaion of data encryption operation failed. Device returned error ", rv));
                return false;
            }
            EM.resize(kRawRSASize);
            CK_ULONG nOut = kRawRSASize;
            // nOut goes in as the size of the buffer and comes back as the length written or, with
            // CKR_BUFFER_TOO_SMALL, as the length needed.
            rv = m_functionList->C_Encrypt(m_hSession, pSignature, nSignature, EM.data(), &nOut);
            if (rv != CKR_OK)
                CRYPTOKI_LOG_RV("C_Encrypt()", rv);
            if (rv == CKR_BUFFER_TOO_SMALL) {
                // The token's length is believed only within what any RSA key can give.
                if (nOut == 0 || nOut > kMaxSignatureLength) {
                    setter.Set(DeviceError("Data encryption operation failed. Device returned error ", rv));
                    return false;
                }
                EM.resize(nOut);
                // CKR_BUFFER_TOO_SMALL leaves the encryption active, so the call is repeated
                // without another C_EncryptInit. It is repeated once; a second refusal is an
                // error.
                rv = m_functionList->C_Encrypt(m_hSession, pSignature, nSignature, EM.data(), &nOut);
                if (rv != CKR_OK)
                    CRYPTOKI_LOG_RV("C_Encrypt()", rv);
            }
            if (rv != CKR_OK) {
                setter.Set(DeviceError("Data encryption operation failed. Device returned error ", rv));
                return false;
            }
            // A length beyond the buffer it was given is a broken token.
            if (nOut > EM.size()) {
                CRYPTOKI_LOG_RV("C_Encrypt()", CKR_GENERAL_ERROR);
                setter.Set(DeviceError("Data encryption operation failed. Device returned error ", CKR_GENERAL_ERROR));
                return false;
            }
            // The buffer was sized for the largest expected key, and the check below goes by
            // EM.size(), so it is cut to what the token wrote.
            EM.resize(nOut);
        }
        int const nModBits = SIG::RSA::GetModBits(pCertificate.get());
        if (nModBits <= 0) {
            setter.Set(Error(kErrUnsupported, {"Key of signing certificate is not supported."}));
            return false;
        }
        SIG::RSA::TPL_EMSA_PSS_VERIFY const pVerify = SIG::RSA::Get_PSS_Verify_MGF1(szDigestOID);
        if (!pVerify) {
            RUV_LOG_ERROR("Verify(): Unimplemented RSASSA-PSS algorithm {}.", szDigestOID);
            setter.Set(Error(kErrUnsupported, {"Unimplemented RSASSA-PSS hash algorithm ", szDigestOID, "."}));
            return false;
        }
        // PSS encodes into one bit less than the modulus has, which keeps the encoded message
        // below the modulus.
        unsigned long const nEmBits = static_cast<unsigned long>(nModBits) - 1;
        // EM is emBits rounded up to octets; raw RSA gives the modulus length, one octet more
        // (a leading zero) when the modulus bits are one more than a multiple of 8.
        unsigned long const nEmLen = (nEmBits + 7) / 8;
        uint64_t nSkip = 0;
        // A 2048-bit modulus gives nEmBits 2047 and nEmLen 256, the length of the raw result, so
        // nothing is skipped. A 2049-bit modulus gives 2048 and 256 against 257 raw octets, so one
        // zero is skipped. An octet that is not zero stops the loop, and EM then goes to the check
        // with its surplus length.
        while (EM.size() - nSkip > nEmLen && EM[nSkip] == 0)
            ++nSkip;
        if (nSkip) {
            SIG::RSA::TBytes trimmed;
            trimmed.resize(EM.size() - nSkip);
            std::memcpy(trimmed.data(), EM.data() + nSkip, trimmed.size());
            EM = std::move(trimmed);
        }
        return pVerify(pDigestBytes, nDigest, EM, nEmBits, nSalt);
    }

    if (SIG::ECDSA::Is_ECDSA(szOID)) {
        // The width of r and s comes from the certificate's key and not from the signature, whose
        // DER integers vary in length.
        unsigned long const nRaw = RawEcdsaLength(pPublicKeyInfo.get());
        RUV::CBuffer<unsigned char, false, 8ul> raw;
        {
            RUV::CLastErrorSetter keep;
            keep.Propagate();
            // CKM_ECDSA expects r and s as two halves of equal length without DER, so the
            // signature value is converted before the token sees it. For a 256-bit order that is
            // 64 octets.
            SIG::ECDSA::OctetString_to_P1363(raw, nRaw, pSignatureValue);
        }
        CSessionReadMonitor const monitor(this);
        CK_MECHANISM mechanism{CKM_ECDSA, nullptr, 0};
        CK_RV rv = m_functionList->C_VerifyInit(m_hSession, &mechanism, hKey);
        if (rv != CKR_OK) {
            CRYPTOKI_LOG_RV("C_VerifyInit(CKM_ECDSA)", rv);
            setter.Set(DeviceError("Initializaion of signature verification operation failed. Device returned error ", rv));
            return false;
        }
        rv = m_functionList->C_Verify(m_hSession, pDigestBytes, nDigest, raw.data(), static_cast<CK_ULONG>(raw.size()));
        if (rv != CKR_OK)
            CRYPTOKI_LOG_RV("C_Verify()", rv);
        return rv == CKR_OK;
    }

    // Only algorithm OIDs that none of the three branches took get here. The key is already in the
    // token by then and is removed on return.
    RUV_LOG_ERROR("Verify(): Unsupported signature algorithm {}.", static_cast<char const*>(szOID));
    setter.Set(Error(kErrUnsupported, {"Signing algorithm ", szOID, " is not supported."}));
    return false;
}

} // namespace SIG::CrypTokI
