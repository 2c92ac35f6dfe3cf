// Signing digests with OpenSSL keys, and checking signature values over digests, over bytes
// and on certificates.
#include <libsig/provider/sigprovider.h>
#include "sigbuiltin_nodes.h"

#include <libsig/asn1/sigasn1message.h>
#include <libsig/asn1/sigecdsa.h>
#include <libsig/cert/sigrsa.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <vector>

namespace SIG::BuiltIn {

namespace {

// Three kinds of failure are told apart: a missing or unusable argument, malformed signed data,
// and an algorithm or OpenSSL step that could not be carried out. A failing EVP_PKEY_sign also
// reports kErrUnsupported, so that code does not prove the algorithm is unknown.
constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrData = 0x80300110u;
constexpr TPDFErrorCode kErrUnsupported = 0x80300113u;

// Written into new identifiers and also matched with strcmp, so the text has to be exactly the
// dotted form that GetOID yields.
char const kOID_RSA_PSS[] = "1.2.840.113549.1.1.10";
char const kOID_MGF1[] = "1.2.840.113549.1.1.8";
// Fallback for RSASSA-PSS parameters that leave out the hash or the MGF1 digest; the standard
// makes SHA-1 the default of both.
char const kOID_SHA1[] = "1.3.14.3.2.26";

// Room for any dotted OID the library meets.
constexpr unsigned long kOIDSize = 128;
// The salt of an RSASSA-PSS identifier that does not name one.
constexpr int kDefaultPssSalt = 20;

// Every OpenSSL object of a call is freed on every path out of it.
struct SCtxFree {
    void operator()(EVP_PKEY_CTX* p) const noexcept { EVP_PKEY_CTX_free(p); }
};
// For keys the call owns, such as the new reference from X509_get_pubkey. The key from
// CEvpPKey::GetEvpPKey is only borrowed and must not go into a TKeyPtr.
struct SKeyFree {
    void operator()(EVP_PKEY* p) const noexcept { EVP_PKEY_free(p); }
};
using TCtxPtr = std::unique_ptr<EVP_PKEY_CTX, SCtxFree>;
using TKeyPtr = std::unique_ptr<EVP_PKEY, SKeyFree>;

// The parts form one message, so fixed text and an OID can be mixed without building a string
// first.
RUV::IError* Error(TPDFErrorCode code, std::initializer_list<char const*> parts)
{
    return new RUV::CError(code, "error", parts);
}

// OpenSSL gives null for a code without registered text, such as the 0 of an empty queue. The log
// formats the result as a string, so null becomes an empty one.
char const* ReasonText(unsigned long nError)
{
    char const* const sz = ERR_reason_error_string(nError);
    return sz ? sz : "";
}

// HasOID deduces the arc count from the array, 7 here and 6 for the EC key, and refuses any other
// count before comparing arcs. 1.2.840.113549.1.1.10 also has 7 arcs and fails on the last one.
constexpr int kArcsRSA[] = {1, 2, 840, 113549, 1, 1, 1};
constexpr int kArcsECPublicKey[] = {1, 2, 840, 10045, 2, 1};

// The digest OID of an AlgorithmIdentifier node into the buffer; false when it has none.
bool DigestOIDOf(CDataValue const* pIdentifier, char* szOID, unsigned long nSize)
{
    // Null is an ordinary case: PssField returns it for a field that was left out, and the callers
    // then choose SHA-1.
    if (!pIdentifier)
        return false;
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    // Empty text counts as no OID. The buffer may have been written to even when the result is
    // false, so callers go by the result and overwrite the buffer.
    return CAlgorithmIdentifier::GetOID(pIdentifier, szOID, nSize) && szOID[0];
}

// The digest a hash holds, the thread's last error kept.
RUV::CObjectPtr<CDataValue> DigestValueOf(RUV::CObjectPtr<CHash> const& pHash)
{
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    return pHash->GetValue();
}

// [n] EXPLICIT around a value, as the RSASSA-PSS parameters carry their fields.
RUV::CObjectPtr<CDataValue> Explicit(int nTag, RUV::CObjectPtr<CDataValue> const& pValue)
{
    // The value becomes the only child of the tagged node, which is the shape PssField expects: it
    // matches class and tag, then returns element 0.
    RUV::CObjectPtr<CDataValue> const pWrapper = new CStructValue(eClassContextSpecific, nTag);
    pWrapper->Add(pValue);
    return pWrapper;
}

// RSASSA-PSS-params with every field written: the digest, MGF1 over the digest, a salt as
// long as the digest and trailerField 1.
RUV::CObjectPtr<CDataValue> PssParameters(char const* szDigestOID, int nSaltLength)
{
    // For SHA-256 the fields are [0] SHA-256, [1] MGF1 with SHA-256 as its parameter, [2] 32 and
    // [3] 1. Hash and salt have to be written, because a reader that misses them assumes SHA-1 and
    // 20.
    RUV::CObjectPtr<CDataValue> const pParams = new CSequence();
    pParams->Add(Explicit(0, new CAlgorithmIdentifier(szDigestOID)));
    pParams->Add(Explicit(1, new CAlgorithmIdentifier(kOID_MGF1, new CAlgorithmIdentifier(szDigestOID))));
    // This must be the salt length the signing context really uses, since a verifier takes it from
    // here. SignHash passes the digest size to both.
    pParams->Add(Explicit(2, new CIntegerValue(nSaltLength)));
    pParams->Add(Explicit(3, new CIntegerValue(1)));
    return pParams;
}

} // namespace

// Signs a finished digest, not the data. It obtains a context for the key, builds the algorithm
// identifier to store beside the signature, then signs. The padding argument matters for RSA keys
// only. On failure pSignatureAlgorithm may already have been replaced, because it is assigned
// before the signing step; pSignatureValue is assigned only on success.
bool CSession::SignHash(RUV::CObjectPtr<CHash> const& pHash, RUV::CObjectPtr<CKey> const& pKey,
                        TSignaturePaddingType padding, RUV::CObjectPtr<CDataValue>& pSignatureValue,
                        RUV::CObjectPtr<CDataValue>& pSignatureAlgorithm)
{
    RUV::CLastErrorSetter setter;
    // Only keys backed by OpenSSL can sign here; a key of another kind ends in the same argument
    // error as a missing hash.
    CEvpPKey* const pEvpKey = RUV::ObjectCast<CEvpPKey*>(pKey.get());
    if (!pEvpKey || !pEvpKey->GetEvpPKey() || !pHash) {
        setter.Set(Error(kErrArgument, {"Invalid hash or key argument."}));
        return false;
    }
    char const* const szDigestOID = pHash->GetOID();
    // pDigestBytes is borrowed from this value, so the value is held until the signing call is
    // done.
    RUV::CObjectPtr<CDataValue> const pDigest = DigestValueOf(pHash);
    unsigned char const* const pDigestBytes = pDigest ? pDigest->GetData() : nullptr;
    // Besides being the input length, this size serves as the PSS salt length, for example 32 with
    // SHA-256.
    size_t const nDigest = pDigestBytes ? static_cast<size_t>(pDigest->GetSize()) : 0;

    EVP_MD const* const pMd = GetEvpMd(szDigestOID);
    if (!pMd) {
        setter.Set(Error(kErrUnsupported, {"Unsupported hash algorithm ", szDigestOID, " for signing."}));
        return false;
    }
    // ERR_get_error returns the oldest queued entry. Without this, a failed signing could be
    // logged with an error left behind by earlier work on the thread.
    ERR_clear_error();
    RUV::CObjectPtr<CAlgorithmIdentifier> const pKeyAlgorithm = pEvpKey->GetAlgorithm();
    bool const bRSA = HasOID(pKeyAlgorithm.get(), kArcsRSA);
    bool const bEC = !bRSA && HasOID(pKeyAlgorithm.get(), kArcsECPublicKey);
    // A context the key keeps set up for this digest and padding is copied; when there is
    // none, the context is set up step by step, each step's failure reported as its own.
    TCtxPtr pCtx;
    // True when the context arrived with digest and padding in place; the RSA branches then skip
    // their own padding setup.
    bool bConfigured = false;
    if (bEC) {
        // Padding and salt length are RSA settings, so an EC key gets 0 for both.
        pCtx.reset(pEvpKey->NewSignContext(pMd, 0, 0));
    } else if (bRSA && (padding == eSignaturePaddingDefault || padding == eSignaturePaddingPKCS1)) {
        pCtx.reset(pEvpKey->NewSignContext(pMd, RSA_PKCS1_PADDING, 0));
    } else if (bRSA && padding == eSignaturePaddingPSS) {
        // The salt length has to agree with the step-by-step setup and with PssParameters below.
        pCtx.reset(pEvpKey->NewSignContext(pMd, RSA_PKCS1_PSS_PADDING, static_cast<int>(nDigest)));
    }
    if (pCtx) {
        bConfigured = true;
    } else {
        // An RSA padding or a key type that none of the branches above handles also arrives here.
        // It gets a plain context if OpenSSL can make one, and is refused in the branches further
        // down.
        ERR_clear_error();
        pCtx.reset(EVP_PKEY_CTX_new(pEvpKey->GetEvpPKey(), nullptr));
        // The order is fixed: OpenSSL takes a signature digest only on a context already
        // initialised for signing. The chain stops at the first failure, so a null context is not
        // used. Results are tested with <= 0 because OpenSSL also reports failure with negative
        // values.
        if (!pCtx || EVP_PKEY_sign_init(pCtx.get()) <= 0 || EVP_PKEY_CTX_set_signature_md(pCtx.get(), pMd) <= 0) {
            ERR_clear_error();
            setter.Set(Error(kErrUnsupported, {"Failed to initialize signing algorithm."}));
            return false;
        }
    }

    if (bRSA) {
        if (padding == eSignaturePaddingDefault || padding == eSignaturePaddingPKCS1) {
            if (!bConfigured && EVP_PKEY_CTX_set_rsa_padding(pCtx.get(), RSA_PKCS1_PADDING) <= 0) {
                ERR_clear_error();
                setter.Set(Error(kErrUnsupported, {"Failed to configure signing algorithm."}));
                return false;
            }
            // The identifier names RSA and the digest together. CSessionBase::VerifySignature goes
            // the other way with GetRSA_RSA_HashAlgo. A digest can be known to OpenSSL and still
            // have no such OID, hence the check.
            char const* const szAlgorithm = SIG::RSA::GetRSA_RSA_Algo(szDigestOID);
            if (!szAlgorithm) {
                setter.Set(Error(kErrUnsupported, {"Unsupported hash algorithm ", szDigestOID, " for RSA."}));
                return false;
            }
            pSignatureAlgorithm = new CAlgorithmIdentifier(szAlgorithm);
        } else if (padding == eSignaturePaddingPSS) {
            // Padding comes first, since OpenSSL refuses a PSS salt length under any other
            // padding. The length is set explicitly because OpenSSL would otherwise choose one
            // itself, which might differ from the number written into the parameters.
            if (!bConfigured && (EVP_PKEY_CTX_set_rsa_padding(pCtx.get(), RSA_PKCS1_PSS_PADDING) <= 0 ||
                                 EVP_PKEY_CTX_set_rsa_pss_saltlen(pCtx.get(), static_cast<int>(nDigest)) <= 0)) {
                ERR_clear_error();
                setter.Set(Error(kErrUnsupported, {"Failed to configure signing algorithm."}));
                return false;
            }
            // OpenSSL's MGF1 digest defaults to the signing digest, as the parameters say.
            pSignatureAlgorithm = new CAlgorithmIdentifier(kOID_RSA_PSS, PssParameters(szDigestOID, static_cast<int>(nDigest)));
        } else {
            RUV_LOG_ERROR("Signature padding algorithm {:d} is not supported.", static_cast<int>(padding));
            setter.Set(Error(kErrUnsupported, {"Unsupported signature padding algorithm."}));
            return false;
        }
    } else if (bEC) {
        // As with PKCS#1 v1.5, one OID stands for algorithm and digest, so a digest without an
        // ECDSA counterpart is refused even though GetEvpMd knows it.
        char const* const szAlgorithm = SIG::ECDSA::Get_ECDSA_SigAlgo(szDigestOID);
        if (!szAlgorithm) {
            RUV_LOG_ERROR("Hash algorithm {} not supported with ECDSA signing certificate.", szDigestOID);
            setter.Set(Error(kErrUnsupported, {"Unsupported hash algorithm ", szDigestOID, " for ECDSA."}));
            return false;
        }
        // The named curve of the key goes along as the parameters.
        pSignatureAlgorithm = new CAlgorithmIdentifier(szAlgorithm, pKeyAlgorithm->GetParams());
    } else {
        // The identifier's string value, which an algorithm identifier does not write.
        unsigned short szName[80] = {};
        if (pKeyAlgorithm)
            pKeyAlgorithm->GetStringValue(szName, 80);
        // Ends the text at 79 units even if the name filled the buffer, so the copy loop below is
        // sure to stop.
        szName[79] = 0;
        // The name is 16-bit text and the fixed parts are char, so the whole message is built in
        // 16-bit units. The casts through unsigned char prevent sign extension.
        std::vector<unsigned short> text;
        for (char const* p = "Public key algorithm "; *p; ++p)
            text.push_back(static_cast<unsigned char>(*p));
        for (unsigned short const* p = szName; *p; ++p)
            text.push_back(*p);
        for (char const* p = " is not supported."; *p; ++p)
            text.push_back(static_cast<unsigned char>(*p));
        text.push_back(0);
        setter.Set(new RUV::CError(kErrUnsupported, "error", {static_cast<unsigned short const*>(text.data())}));
        return false;
    }

    // Room on the stack for keys up to 8192 bits, the heap beyond.
    int const nSize = EVP_PKEY_get_size(pEvpKey->GetEvpPKey());
    // For RSA the size equals the modulus length: 2048 bits need 256 bytes, 8192 bits fill these
    // 1024 exactly, and 16384 bits take 2048 from the heap.
    unsigned char local[1024];
    std::vector<unsigned char> heap;
    unsigned char* pSignature = local;
    // The cast keeps the comparison signed; otherwise a negative size would turn into a huge one
    // and ask for that much heap.
    if (nSize > static_cast<int>(sizeof local)) {
        heap.resize(static_cast<size_t>(nSize));
        pSignature = heap.data();
    }
    // Holds the available room going in and the written length coming out. An ECDSA signature in
    // DER is often shorter than the maximum, so the value below is built from nSignature and not
    // from nSize.
    size_t nSignature = nSize > 0 ? static_cast<size_t>(nSize) : 0;
    if (nSize <= 0 || EVP_PKEY_sign(pCtx.get(), pSignature, &nSignature, pDigestBytes, nDigest) <= 0) {
        // Read before the queue is cleared, or the reason would be lost to the log. If the key
        // size was not positive, signing was skipped and the queue may hold nothing.
        unsigned long const nError = ERR_get_error();
        RUV_LOG_INFO("Error {:#08X} while signing: {}", nError, ReasonText(nError));
        ERR_clear_error();
        setter.Set(Error(kErrUnsupported, {"Sign operation failed."}));
        return false;
    }
    pSignatureValue = new COctetStringValue(pSignature, static_cast<unsigned long>(nSignature));
    return true;
}

// Checks a signature over a finished digest. The digest algorithm comes from pHash, while the
// identifier selects the RSA padding or ECDSA. False means either a mismatch or a check that could
// not be run; an error object is set here only when the setup fails, not when EVP_PKEY_verify
// does.
bool CSession::VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                               RUV::CObjectPtr<CDataValue> const& pSignatureAlgorithm,
                               RUV::CObjectPtr<CDataValue> const& pSignatureValue, RUV::CObjectPtr<CHash> const& pHash)
{
    RUV::CLastErrorSetter setter;
    if (!pHash) {
        setter.Set(Error(kErrArgument, {"Hash parameter must not be null."}));
        return false;
    }
    char const* const szDigestOID = pHash->GetOID();
    RUV::CObjectPtr<CDataValue> const pDigest = DigestValueOf(pHash);
    unsigned char const* const pDigestBytes = pDigest ? pDigest->GetData() : nullptr;
    size_t const nDigest = pDigestBytes ? static_cast<size_t>(pDigest->GetSize()) : 0;
    EVP_MD const* const pMd = GetEvpMd(szDigestOID);
    if (!pMd) {
        setter.Set(Error(kErrUnsupported, {"Unsupported hash algorithm ", szDigestOID, " for signature verification."}));
        return false;
    }

    if (!pCertificate) {
        setter.Set(Error(kErrArgument, {"Certificate parameter must not be null."}));
        return false;
    }
    // Within this namespace, plain CCertificate is the provider's own class with an X509 behind
    // it, not the SIG::CCertificate of the parameter.
    RUV::CObjectPtr<CCertificate> pSoftware = RUV::ObjectCast<CCertificate*>(pCertificate.get());
    if (!pSoftware) {
        // Another provider's certificate is read again from its DER octets.
        RUV::CObjectPtr<CDataValue> const pData = pCertificate->GetDataValue();
        // Only a view of the octets held by pData, which therefore has to stay alive until Create
        // returns.
        RUV::CSlice<unsigned char const> slice;
        if (pData && pData->GetData())
            slice = RUV::CSlice<unsigned char const>(pData->GetData(), pData->GetSize());
        pSoftware = CCertificate::Create(slice);
        if (!pSoftware) {
            setter.Propagate();
            return false;
        }
    }

    ERR_clear_error();
    // X509_get_pubkey returns a reference of its own, released by TKeyPtr. A missing X509 or
    // unreadable key carries on as null and is caught by the one check on pCtx.
    TKeyPtr const pPublicKey(pSoftware->GetX509() ? X509_get_pubkey(pSoftware->GetX509()) : nullptr);
    TCtxPtr const pCtx(pPublicKey ? EVP_PKEY_CTX_new(pPublicKey.get(), nullptr) : nullptr);
    // Verification has to be initialised before the digest is set, and the padding calls further
    // down depend on both having succeeded.
    if (!pCtx || EVP_PKEY_verify_init(pCtx.get()) <= 0 || EVP_PKEY_CTX_set_signature_md(pCtx.get(), pMd) <= 0) {
        ERR_clear_error();
        setter.Set(Error(kErrUnsupported, {"Failed to initialize signature verification algorithm."}));
        return false;
    }

    char szOID[kOIDSize] = {};
    {
        RUV::CLastErrorSetter inner;
        if (!CAlgorithmIdentifier::GetOID(pSignatureAlgorithm.get(), szOID, sizeof szOID)) {
            // The reason GetOID failed is attached to the new error, so a caller can see both.
            RUV::IError* const pInner = inner.Propagate();
            setter.Set(new RUV::CError(kErrUnsupported, "error", {"Invalid signature algorithm identifier."}, pInner));
            return false;
        }
    }

    // Both forms mean PKCS#1 v1.5: an OID that names its hash, and the bare RSA OID that
    // CSessionBase::VerifySignature passes on after taking the hash out of the identifier.
    if (SIG::RSA::GetRSA_RSA_HashAlgo(szOID) || std::strcmp(szOID, g_szOID_RSA_RSA) == 0) {
        if (EVP_PKEY_CTX_set_rsa_padding(pCtx.get(), RSA_PKCS1_PADDING) <= 0) {
            ERR_clear_error();
            setter.Set(Error(kErrUnsupported, {"Failed to configure signature verification algorithm RSA with PKCS#1 v1.5."}));
            return false;
        }
    } else if (std::strcmp(szOID, kOID_RSA_PSS) == 0) {
        if (EVP_PKEY_CTX_set_rsa_padding(pCtx.get(), RSA_PKCS1_PSS_PADDING) <= 0) {
            ERR_clear_error();
            setter.Set(Error(kErrUnsupported, {"Failed to configure signature verification algorithm RSA with SSA-PSS."}));
            return false;
        }
        // Held for the whole branch, because the pointers PssField returns are borrowed from this
        // tree.
        RUV::CObjectPtr<CDataValue> const pParams = CAlgorithmIdentifier::GetParams(pSignatureAlgorithm.get());
        // MGF1 and its digest; SHA-1 when the parameters name none.
        char szMgfDigest[kOIDSize] = {};
        CDataValue* const pMgf = PssField(pParams.get(), 1);
        // Field [1] unwraps to the MGF1 identifier, and the parameters of that identifier are
        // themselves the identifier of the digest, hence two steps down.
        RUV::CObjectPtr<CDataValue> const pMgfDigest = pMgf ? CAlgorithmIdentifier::GetParams(pMgf) : nullptr;
        if (!DigestOIDOf(pMgfDigest.get(), szMgfDigest, sizeof szMgfDigest))
            std::strcpy(szMgfDigest, kOID_SHA1);
        // OpenSSL looks this digest up by name and also knows digests by their dotted OID, so the
        // text needs no translation.
        if (EVP_PKEY_CTX_set_rsa_mgf1_md_name(pCtx.get(), szMgfDigest, nullptr) <= 0) {
            ERR_clear_error();
            setter.Set(Error(kErrUnsupported,
                             {"Failed to configure MFG1 hash algo of signature verification algorithm RSA with SSA-PSS."}));
            return false;
        }
        // A salt length that is written counts, 0 included; 20 when it is left out.
        CDataValue* const pSalt = PssField(pParams.get(), 2);
        // The tag is tested before the number is read, so a field of another type is treated like
        // a missing one. A [2] holding INTEGER 32 gives 32; no [2] gives 20.
        int const nSalt = pSalt && pSalt->GetTag() == eTagInteger ? pSalt->GetIntegerValue() : kDefaultPssSalt;
        if (EVP_PKEY_CTX_set_rsa_pss_saltlen(pCtx.get(), nSalt) <= 0) {
            ERR_clear_error();
            setter.Set(Error(kErrUnsupported,
                             {"Failed to configure salt len of signature verification algorithm RSA with SSA-PSS."}));
            return false;
        }
    } else if (SIG::ECDSA::Is_ECDSA(szOID)) {
        // The digest and the DER signature value are all ECDSA needs.
    } else {
        RUV_LOG_ERROR("Verify(): Unsupported signature verification algorithm {}.", szOID);
        setter.Set(Error(kErrUnsupported, {"Signature verification algorithm ", szOID, " is not supported."}));
        return false;
    }

    unsigned char const* const pSignature = pSignatureValue ? pSignatureValue->GetData() : nullptr;
    size_t const nSignature = pSignature ? static_cast<size_t>(pSignatureValue->GetSize()) : 0;
    int const nResult = EVP_PKEY_verify(pCtx.get(), pSignature, nSignature, pDigestBytes, nDigest);
    // A mismatch is an answer, not an error: nothing of it stays queued for later calls.
    ERR_clear_error();
    // EVP_PKEY_verify returns 1 for a match, 0 for a mismatch and a negative value for other
    // failures. A plain nonzero test would accept the negative ones.
    return nResult > 0;
}

// Works out the digest from the algorithm identifier, hashes the bytes with it and leaves the
// check to the overload that takes a hash. The digest is named by the RSA or ECDSA OID itself, or
// by field [0] of the PSS parameters.
bool CSessionBase::VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                                   RUV::CObjectPtr<CDataValue> const& pSignatureAlgorithm,
                                   RUV::CObjectPtr<CDataValue> const& pSignatureValue, unsigned char const* pData,
                                   uint64_t nSize)
{
    RUV::CLastErrorSetter setter;
    // Null with size 0 is allowed and stands for an empty message: AddData is skipped and the
    // digest of no bytes is checked.
    if (nSize && !pData) {
        setter.Set(Error(kErrArgument, {"Data parameter must not be null."}));
        return false;
    }
    char szOID[kOIDSize] = {};
    bool bHaveOID = false;
    {
        RUV::CLastErrorSetter inner;
        bHaveOID = CAlgorithmIdentifier::GetOID(pSignatureAlgorithm.get(), szOID, sizeof szOID);
    }
    if (!bHaveOID) {
        RUV_LOG_ERROR("Malformed CMS: Unable to get signature algorithm OID.");
        setter.Set(Error(kErrData, {"Malformed CMS. Unable to get signature algorithm OID."}));
        return false;
    }

    char szDigestOID[kOIDSize] = {};
    // PSS and ECDSA pass the caller's identifier on unchanged; for PSS this is required, because
    // the other overload reads MGF1 digest and salt length from its parameters.
    RUV::CObjectPtr<CDataValue> pAlgorithm = pSignatureAlgorithm;
    if (char const* const szHash = SIG::RSA::GetRSA_RSA_HashAlgo(szOID)) {
        std::strcpy(szDigestOID, szHash);
        // The hash is carried by pHash from here on, so the identifier handed over names RSA
        // alone.
        pAlgorithm = new CAlgorithmIdentifier(g_szOID_RSA_RSA);
    } else if (std::strcmp(szOID, kOID_RSA_PSS) == 0) {
        RUV::CObjectPtr<CDataValue> const pParams = CAlgorithmIdentifier::GetParams(pSignatureAlgorithm.get());
        CDataValue* const pHashAlgorithm = PssField(pParams.get(), 0);
        if (!DigestOIDOf(pHashAlgorithm, szDigestOID, sizeof szDigestOID))
            std::strcpy(szDigestOID, kOID_SHA1);
    } else if (char const* const szEcdsaHash = SIG::ECDSA::Get_ECDSA_HashAlgo(szOID)) {
        std::strcpy(szDigestOID, szEcdsaHash);
    } else {
        RUV_LOG_ERROR("Verify(): Unsupported signature algorithm {}.", szOID);
        setter.Set(Error(kErrUnsupported, {"Unsupported signature algorithm ", szOID, "."}));
        return false;
    }

    RUV::CObjectPtr<CHash> pHash;
    {
        // CreateHash runs under a setter of its own; the error reported for a failure is the one
        // below, which names the OID.
        RUV::CLastErrorSetter inner;
        pHash = CreateHash(szDigestOID);
    }
    if (!pHash) {
        RUV_LOG_ERROR("Verify(): Unsupported hash algorithm {}.", szDigestOID);
        setter.Set(Error(kErrUnsupported, {"Unsupported hash algorithm ", szDigestOID, "."}));
        return false;
    }
    // AddData takes at most what an unsigned long holds, which on this platform is all.
    if (nSize)
        pHash->AddData(pData, static_cast<unsigned long>(nSize));
    bool const bResult = VerifySignature(pCertificate, pAlgorithm, pSignatureValue, pHash);
    // Called after the check, so that an error set by the other overload reaches the caller.
    setter.Propagate();
    return bResult;
}

// Splits the certificate into signed part, algorithm and signature, then verifies the signed part
// with the issuer's key through the overload over bytes. The answer covers the signature only, not
// names or validity dates.
bool CSessionBase::VerifyIssuerSignature(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                                         RUV::CObjectPtr<SIG::CCertificate> const& pIssuer)
{
    RUV::CLastErrorSetter setter;
    if (!pCertificate || !pIssuer) {
        setter.Set(Error(kErrArgument, {"Certificate and issuer parameter must not be null."}));
        return false;
    }
    // Declared outside the scope below because pTbs is a bare pointer into this tree and is used
    // up to the encoding step.
    RUV::CObjectPtr<CDataValue> pDecoded;
    {
        RUV::CLastErrorSetter inner;
        // An embedded certificate already has its decoded tree; any other is decoded from its
        // octets.
        if (CEmbeddedCertificate* const pEmbedded = RUV::ObjectCast<CEmbeddedCertificate*>(pCertificate.get())) {
            pDecoded = pEmbedded->GetDecodedValue();
        } else if (RUV::CObjectPtr<CDataValue> const pData = pCertificate->GetDataValue()) {
            if (pData->GetData()) {
                CMessage message(pData->GetData(), static_cast<unsigned long>(pData->GetSize()));
                pDecoded = message.Decode();
            }
        }
    }
    // At accepts a null tree and an index past the end, so a failed decode and a structure with
    // too few elements both end in the one check below.
    CDataValue* const pTbs = At(pDecoded.get(), 0);
    RUV::CObjectPtr<CDataValue> const pOuterAlgorithm = At(pDecoded.get(), 1);
    RUV::CObjectPtr<CDataValue> const pSignature = At(pDecoded.get(), 2);
    if (!pTbs || !pOuterAlgorithm || !pSignature) {
        setter.Set(Error(kErrData, {"Invalid certificate. Unable to read the certificate's signature."}));
        return false;
    }

    // The two identifiers must be the same to the octet.
    RUV::CObjectPtr<CDataValue> const pInnerAlgorithm = pCertificate->GetSignatureAlgorithm();
    // The outer identifier lies outside the signed octets and the inner one within them, so
    // equality ties the algorithm used for the check to what the issuer signed. A failed encoding
    // leaves this false and counts as a difference. Sizes are compared before memcmp so that it
    // does not read past the shorter buffer.
    bool bSame = false;
    {
        RUV::CLastErrorSetter inner;
        CMessage outer;
        CMessage tbsAlgorithm;
        bSame = pInnerAlgorithm && outer.Encode(pOuterAlgorithm) && tbsAlgorithm.Encode(pInnerAlgorithm) &&
                outer.GetSize() == tbsAlgorithm.GetSize() &&
                std::memcmp(outer.GetData(), tbsAlgorithm.GetData(), outer.GetSize()) == 0;
    }
    if (!bSame) {
        setter.Set(Error(kErrData, {"Invalid certificate. The algorithm used for the issuer signature does not match the "
                                    "algorithm specified in the certificate."}));
        return false;
    }

    CMessage tbs;
    // The issuer signed octets, not a tree, so the node is encoded again. The check can succeed
    // only if this yields the very octets that were signed.
    if (!tbs.Encode(pTbs)) {
        setter.Propagate();
        return false;
    }
    // GetData points into tbs, which must therefore live until the check returns.
    bool const bResult = VerifySignature(pIssuer, pOuterAlgorithm, pSignature, tbs.GetData(), tbs.GetSize());
    setter.Propagate();
    return bResult;
}

} // namespace SIG::BuiltIn
