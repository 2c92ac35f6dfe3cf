// Keys and certificates from PKCS#12, PEM and DER data, and digest OIDs as OpenSSL digests.
#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/net/ruvssl.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <cstring>
#include <mutex>
#include <vector>

namespace SIG::BuiltIn {

namespace {

// Turns PKCS#12, PEM and DER input into certificate objects, with a private key where the file has
// one, and maps digest OIDs to OpenSSL digests. ParsePkcs12 reads the container through ReadPkcs12
// and ReadBags, which share one derivation budget per file, and hands the results to Create. A
// certificate object owns its X509 and, through CEvpPKey, the private key, which in turn keeps
// prepared signing contexts. OpenSSL's error queue is per thread, so the readers clear it before
// they start and after a failure.
constexpr TPDFErrorCode kErrData = 0x80300110u;
constexpr TPDFErrorCode kErrPassword = 0x80300111u;

// Every temporary OpenSSL object has an owner that frees it on every path out.
using TPkcs12Ptr = std::shared_ptr<PKCS12>;
using TKeyPtr = std::shared_ptr<EVP_PKEY>;
using TX509Ptr = std::shared_ptr<X509>;
using TX509StackPtr = std::shared_ptr<STACK_OF(X509)>;

// Frees the stack together with the certificates in it. The smart pointers need a function of one
// argument as deleter, which sk_X509_pop_free with its two is not.
void FreeX509Stack(STACK_OF(X509) * pStack)
{
    sk_X509_pop_free(pStack, X509_free);
}

// The reason part of an OpenSSL error code: system errors keep 31 bits, library errors 23.
unsigned long ReasonOf(unsigned long nError)
{
    // The two kinds of code are told apart by bit 31. 0x80000002 gives 2, and 0x11800071 gives
    // 0x71 because the library number sits above the lower 23 bits.
    return (nError & 0x80000000ul) ? (nError & 0x7FFFFFFFul) : (nError & 0x7FFFFFul);
}

char const* ReasonText(unsigned long nError)
{
    // OpenSSL returns null for a code it has no text for; the log lines need a string.
    char const* const sz = ERR_reason_error_string(nError);
    return sz ? sz : "";
}

// The identifier of the certificate's public key as an identifier object of its own (the
// decoded nodes are shared, not copied). Keeps the thread's last error as it was.
RUV::CObjectPtr<CAlgorithmIdentifier> PublicKeyAlgorithm(CEmbeddedCertificate const& certificate)
{
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    RUV::CObjectPtr<CDataValue> const pKeyInfo = certificate.GetSubjectPublicKey();
    RUV::CObjectPtr<CDataValue> const pAlgorithm = CPublicKeyInfo::GetAlgorithm(pKeyInfo);
    char szOID[128] = {};
    // An identifier that cannot be read gives a null object. The key made with it still exists,
    // and its GetAlgorithm then returns null.
    if (!pAlgorithm || !CAlgorithmIdentifier::GetOID(pAlgorithm, szOID, sizeof(szOID)))
        return {};
    return new CAlgorithmIdentifier(szOID, CAlgorithmIdentifier::GetParams(pAlgorithm));
}

// A PKCS#12 file names the work of its key derivations itself. Every derivation the file
// asks for is counted against this budget before it runs, so that a file cannot keep the
// caller busy for hours: it covers three derivations of well over a million iterations.
constexpr uint64_t kKeyDerivationBudget = 4000000;
// Safe-contents bags nest; deeper than this is no real file.
constexpr int kMaxBagDepth = 8;

using TPkcs7StackPtr = std::shared_ptr<STACK_OF(PKCS7)>;
using TBagStackPtr = std::shared_ptr<STACK_OF(PKCS12_SAFEBAG)>;

void FreePkcs7Stack(STACK_OF(PKCS7) * pStack)
{
    // Like the other two stack deleters, this frees the elements as well as the stack itself.
    sk_PKCS7_pop_free(pStack, PKCS7_free);
}

void FreeBagStack(STACK_OF(PKCS12_SAFEBAG) * pStack)
{
    sk_PKCS12_SAFEBAG_pop_free(pStack, PKCS12_SAFEBAG_free);
}

uint64_t IntegerCost(ASN1_INTEGER const* pInteger, uint64_t nDefault)
{
    // An absent count is the default of its field and no error. A negative or unreadable one
    // becomes the largest cost, which no budget covers, so the derivation is refused and not run.
    if (!pInteger)
        return nDefault;
    int64_t nValue = 0;
    if (ASN1_INTEGER_get_int64(&nValue, pInteger) <= 0 || nValue < 0)
        return UINT64_MAX;
    return static_cast<uint64_t>(nValue);
}

uint64_t Product(uint64_t a, uint64_t b)
{
    uint64_t n = 0;
    // The product saturates. A plain multiplication could wrap around to a small number and let an
    // enormous scrypt request through the budget.
    return __builtin_mul_overflow(a, b, &n) ? UINT64_MAX : n;
}

// The iterations (or, for scrypt, N * r * p) of a password-based encryption; 0 for an
// algorithm that derives no key from the password (OpenSSL then refuses it).
uint64_t DerivationCost(X509_ALGOR const* pAlgorithm)
{
    if (!pAlgorithm)
        return 0;
    ASN1_OBJECT const* pOID = nullptr;
    int nType = 0;
    void const* pValue = nullptr;
    // Only the type of the parameter is used from this call, since the parameters are unpacked
    // from the ASN1_TYPE itself. Password-based algorithms carry a SEQUENCE; with something else
    // there is no count to read.
    X509_ALGOR_get0(&pOID, &nType, &pValue, pAlgorithm);
    ASN1_TYPE const* const pParams = pAlgorithm->parameter;
    if (!pParams || nType != V_ASN1_SEQUENCE)
        return 0;
    int const nNid = OBJ_obj2nid(pOID);
    // PBES2 keeps the key derivation in an identifier of its own inside the parameters, so there
    // is a second level to unpack before the count is found.
    if (nNid == NID_pbes2) {
        std::unique_ptr<PBE2PARAM, void (*)(PBE2PARAM*)> const pPbe2(
            static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), pParams)), PBE2PARAM_free);
        if (!pPbe2 || !pPbe2->keyfunc || !pPbe2->keyfunc->parameter ||
            pPbe2->keyfunc->parameter->type != V_ASN1_SEQUENCE)
            return 0;
        int const nKdf = OBJ_obj2nid(pPbe2->keyfunc->algorithm);
        if (nKdf == NID_id_pbkdf2) {
            std::unique_ptr<PBKDF2PARAM, void (*)(PBKDF2PARAM*)> const pKdf(
                static_cast<PBKDF2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pPbe2->keyfunc->parameter)),
                PBKDF2PARAM_free);
            // The cost is the plain iteration count, so 600000 iterations take 600000 from the
            // budget.
            return pKdf ? IntegerCost(pKdf->iter, 1) : 0;
        }
        if (nKdf == NID_id_scrypt) {
            std::unique_ptr<SCRYPT_PARAMS, void (*)(SCRYPT_PARAMS*)> const pKdf(
                static_cast<SCRYPT_PARAMS*>(
                    ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(SCRYPT_PARAMS), pPbe2->keyfunc->parameter)),
                SCRYPT_PARAMS_free);
            if (!pKdf)
                return 0;
            // N = 16384, r = 8, p = 1 costs 131072 and fits. N = 1048576 with the same r and p
            // costs 8388608, more than the whole budget. An unreadable factor counts as the
            // maximum.
            return Product(Product(IntegerCost(pKdf->costParameter, UINT64_MAX), IntegerCost(pKdf->blockSize, UINT64_MAX)),
                           IntegerCost(pKdf->parallelizationParameter, UINT64_MAX));
        }
        return 0;
    }
    // PKCS#5 v1.5 and PKCS#12 PBE: salt and iteration count.
    std::unique_ptr<PBEPARAM, void (*)(PBEPARAM*)> const pPbe(
        static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), pParams)), PBEPARAM_free);
    return pPbe ? IntegerCost(pPbe->iter, 1) : 0;
}

// What is left of the budget of one file.
class CDerivationBudget {
public:
    // False (with a log line) when the derivation would overdraw the budget.
    bool Spend(uint64_t nCost)
    {
        // A cost equal to what is left is still allowed. A refused cost is not subtracted, but the
        // readers give up the file on the first refusal.
        if (nCost > m_nLeft) {
            RUV_LOG_INFO("PKCS#12 file asks for {} key-derivation iterations, more than the {} allowed.", nCost,
                         kKeyDerivationBudget);
            m_bExceeded = true;
            return false;
        }
        m_nLeft -= nCost;
        return true;
    }
    bool IsExceeded() const noexcept { return m_bExceeded; }

private:
    uint64_t m_nLeft = kKeyDerivationBudget;
    bool m_bExceeded = false;
};

// The bags of one safe: the first key (plain or shrouded) and every X.509 certificate, in
// order; other bags are skipped. False with OpenSSL's error queued when a bag that counts
// cannot be read.
bool ReadBags(STACK_OF(PKCS12_SAFEBAG) const* pBags, char const* szPassword, TKeyPtr& pKey,
              STACK_OF(X509) * pCertificates, CDerivationBudget& budget, int nDepth)
{
    // The top level is depth 0, so bags at depth 8 are still read and depth 9 ends the reading.
    // This bounds the recursion by a constant and not by the file.
    if (nDepth > kMaxBagDepth)
        return false;
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(pBags); ++i) {
        PKCS12_SAFEBAG const* const pBag = sk_PKCS12_SAFEBAG_value(pBags, i);
        switch (PKCS12_SAFEBAG_get_nid(pBag)) {
        case NID_keyBag:
            // pKey is passed through all safes and nested bags, so the first key of the whole file
            // wins. Later key bags are not even decoded and cost no derivation.
            if (!pKey) {
                pKey.reset(EVP_PKCS82PKEY(PKCS12_SAFEBAG_get0_p8inf(pBag)), EVP_PKEY_free);
                if (!pKey)
                    return false;
            }
            break;
        case NID_pkcs8ShroudedKeyBag:
            if (!pKey) {
                X509_ALGOR const* pAlgorithm = nullptr;
                // The encryption algorithm can be read without decrypting anything, which is what
                // allows the cost to be charged before PKCS12_decrypt_skey runs the derivation.
                X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(pBag), &pAlgorithm, nullptr);
                if (!budget.Spend(DerivationCost(pAlgorithm)))
                    return false;
                // The decrypted structure is only an intermediate: EVP_PKCS82PKEY builds a key of
                // its own from it, and the structure is freed at the end of the case.
                std::unique_ptr<PKCS8_PRIV_KEY_INFO, void (*)(PKCS8_PRIV_KEY_INFO*)> const pInfo(
                    PKCS12_decrypt_skey(pBag, szPassword, -1), PKCS8_PRIV_KEY_INFO_free);
                if (!pInfo)
                    return false;
                pKey.reset(EVP_PKCS82PKEY(pInfo.get()), EVP_PKEY_free);
                if (!pKey)
                    return false;
            }
            break;
        case NID_certBag:
            if (PKCS12_SAFEBAG_get_bag_nid(pBag) == NID_x509Certificate) {
                // This returns a reference that belongs to the caller. A successful push hands it
                // to the stack; after a failed one it has to be freed here.
                X509* const pX509 = PKCS12_SAFEBAG_get1_cert(pBag);
                if (!pX509)
                    return false;
                if (!sk_X509_push(pCertificates, pX509)) {
                    X509_free(pX509);
                    return false;
                }
            }
            break;
        case NID_safeContentsBag:
            // The nested bags share the key, the certificate stack and the budget, so nesting
            // gives a file neither a second key nor more iterations.
            if (!ReadBags(PKCS12_SAFEBAG_get0_safes(pBag), szPassword, pKey, pCertificates, budget, nDepth + 1))
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

// PKCS12_parse's reading (a null or empty password tries none and the empty one, the MAC
// is checked first, the key's certificate is the first one it matches, the others follow
// in stored order) with every key derivation counted against the budget first.
bool ReadPkcs12(PKCS12* pPkcs12, char const* szPassword, TKeyPtr& pKey, TX509Ptr& pX509, TX509StackPtr& pChain)
{
    CDerivationBudget budget;
    // The MAC covers the contents, so checking it first tells a wrong password from damaged data
    // before anything is decrypted. A file without a MAC skips this and goes on with the password
    // as given.
    if (PKCS12_mac_present(pPkcs12)) {
        ASN1_INTEGER const* pIterations = nullptr;
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &pIterations, pPkcs12);
        uint64_t const nCost = IntegerCost(pIterations, 1);
        bool bVerified = false;
        // A null password and an empty one lead to different keys in the PKCS#12 derivation, and
        // files of both kinds exist. Both are tried, and szPassword is set to the form that
        // matched, because the decryption below has to use the same one.
        if (!szPassword || !*szPassword) {
            if (!budget.Spend(nCost))
                return false;
            if (PKCS12_verify_mac(pPkcs12, nullptr, 0)) {
                szPassword = nullptr;
                bVerified = true;
            } else {
                // The second try derives a key again and is charged again. With 2048 iterations in
                // the file the two tries together cost 4096.
                if (!budget.Spend(nCost))
                    return false;
                if (PKCS12_verify_mac(pPkcs12, "", 0)) {
                    szPassword = "";
                    bVerified = true;
                }
            }
        } else {
            if (!budget.Spend(nCost))
                return false;
            bVerified = PKCS12_verify_mac(pPkcs12, szPassword, -1) == 1;
        }
        if (!bVerified) {
            // ParsePkcs12 reads the oldest entry of the queue. Clearing it first makes the MAC
            // failure that entry, and this is how the caller comes to report a password error.
            ERR_clear_error();
            ERR_raise(ERR_LIB_PKCS12, PKCS12_R_MAC_VERIFY_FAILURE);
            return false;
        }
    }

    // The certificates of all safes are collected here first. Which one belongs to the key can
    // only be decided at the end, as the key may come after them.
    TX509StackPtr const pCertificates(sk_X509_new_null(), FreeX509Stack);
    TPkcs7StackPtr const pSafes(PKCS12_unpack_authsafes(pPkcs12), FreePkcs7Stack);
    if (!pCertificates || !pSafes)
        return false;
    for (int i = 0; i < sk_PKCS7_num(pSafes.get()); ++i) {
        PKCS7* const pSafe = sk_PKCS7_value(pSafes.get(), i);
        TBagStackPtr pBags;
        switch (OBJ_obj2nid(pSafe->type)) {
        case NID_pkcs7_data:
            pBags.reset(PKCS12_unpack_p7data(pSafe), FreeBagStack);
            break;
        case NID_pkcs7_encrypted:
            // The parts inside come from the file and may be absent, so they are tested before the
            // algorithm is read. The cost is charged before PKCS12_unpack_p7encdata, which derives
            // the key and decrypts.
            if (!pSafe->d.encrypted || !pSafe->d.encrypted->enc_data ||
                !budget.Spend(DerivationCost(pSafe->d.encrypted->enc_data->algorithm)))
                return false;
            pBags.reset(PKCS12_unpack_p7encdata(pSafe, szPassword, -1), FreeBagStack);
            break;
        default:
            // Other content types are passed over, and the safes after them are still read.
            continue;
        }
        if (!pBags || !ReadBags(pBags.get(), szPassword, pKey, pCertificates.get(), budget, 0))
            return false;
    }

    pChain.reset(sk_X509_new_null(), FreeX509Stack);
    if (!pChain)
        return false;
    // Taking from the front keeps the stored order in pChain. The reference moves from the stack
    // to pCandidate and must end in pX509, in pChain or in X509_free.
    while (X509* const pCandidate = sk_X509_shift(pCertificates.get())) {
        if (pKey && !pX509) {
            // A certificate that does not match the key makes OpenSSL queue an error. The mark
            // removes just those entries, so that a normal mismatch is not mistaken for a parsing
            // failure.
            ERR_set_mark();
            int const nMatch = X509_check_private_key(pCandidate, pKey.get());
            ERR_pop_to_mark();
            if (nMatch) {
                pX509.reset(pCandidate, X509_free);
                continue;
            }
        }
        if (!sk_X509_push(pChain.get(), pCandidate)) {
            X509_free(pCandidate);
            return false;
        }
    }
    // A file without a key, or without a certificate that fits its key, is a success too: pX509
    // stays null and the certificates are all in pChain.
    return true;
}

void SetError(TPDFErrorCode code, char const* szText)
{
    RUV::CLastErrorSetter setter;
    setter.Set(new RUV::CError(code, "error", {szText}));
}

void ClearError()
{
    RUV::CLastErrorSetter setter;
}

} // namespace

CKey::CKey() noexcept = default;

CKey::~CKey() = default;

// The prepared contexts of one key, found again by digest, padding and salt length. Setting a
// context up takes several OpenSSL calls, so it is done once per combination and then duplicated.
// The mutex guards the array and its count, because NewSignContext is const and may be called for
// one key from several threads. The first nEntries entries are in use, and their contexts belong
// to this object.
struct CEvpPKey::SSignContexts {
    struct SEntry {
        EVP_MD const* pMd;
        int nPadding;
        int nSaltLength;
        EVP_PKEY_CTX* pCtx;
    };
    // A key signs with few digest and padding pairs; beyond these, contexts are set up afresh.
    static constexpr int kMaxEntries = 8;
    std::mutex mutex;
    SEntry entries[kMaxEntries] = {};
    int nEntries = 0;

    ~SSignContexts()
    {
        for (int i = 0; i < nEntries; ++i)
            EVP_PKEY_CTX_free(entries[i].pCtx);
    }
};

// Takes over the caller's reference to the key, which the destructor frees. The allocation must
// not throw because the constructor is noexcept; if it fails, the key still signs, only without
// kept contexts.
CEvpPKey::CEvpPKey(EVP_PKEY* pKey, RUV::CObjectPtr<CAlgorithmIdentifier> const& pAlgorithm) noexcept
    : m_pKey(pKey), m_pAlgorithm(pAlgorithm), m_pSignContexts(new (std::nothrow) SSignContexts)
{
}

CEvpPKey::~CEvpPKey()
{
    m_pSignContexts.reset();
    EVP_PKEY_free(m_pKey);
}

namespace {

EVP_PKEY_CTX* SetUpSignContext(EVP_PKEY* pKey, EVP_MD const* pMd, int nPadding, int nSaltLength)
{
    EVP_PKEY_CTX* const pCtx = EVP_PKEY_CTX_new(pKey, nullptr);
    // The calls are compared with > 0 because OpenSSL reports an unsupported operation with a
    // negative value, which would count as true otherwise.
    bool bReady = pCtx && EVP_PKEY_sign_init(pCtx) > 0 && EVP_PKEY_CTX_set_signature_md(pCtx, pMd) > 0;
    // Padding 0 stands for leaving the padding alone, as for keys that are not RSA. The salt
    // length is set only for PSS, since OpenSSL refuses it under another padding.
    if (bReady && nPadding != 0)
        bReady = EVP_PKEY_CTX_set_rsa_padding(pCtx, nPadding) > 0 &&
                 (nPadding != RSA_PKCS1_PSS_PADDING || EVP_PKEY_CTX_set_rsa_pss_saltlen(pCtx, nSaltLength) > 0);
    if (!bReady) {
        EVP_PKEY_CTX_free(pCtx);
        return nullptr;
    }
    return pCtx;
}

} // namespace

// Returns a context ready for signing that the caller owns and has to free, or null when there is
// no key or digest or when OpenSSL fails.
EVP_PKEY_CTX* CEvpPKey::NewSignContext(EVP_MD const* pMd, int nPadding, int nSaltLength) const
{
    if (!m_pKey || !pMd)
        return nullptr;
    SSignContexts* const pCache = m_pSignContexts.get();
    if (!pCache)
        return SetUpSignContext(m_pKey, pMd, nPadding, nSaltLength);
    // The lock is held across lookup, setup and insertion, so two threads asking for the same
    // combination do not both add it.
    std::lock_guard<std::mutex> const lock(pCache->mutex);
    for (int i = 0; i < pCache->nEntries; ++i) {
        SSignContexts::SEntry const& entry = pCache->entries[i];
        // Digests are compared by address. That works for the EVP_MD objects from GetEvpMd, where
        // OpenSSL returns the same object for repeated calls. Padding and salt length must match
        // too, because they are already fixed in the stored context.
        if (entry.pMd == pMd && entry.nPadding == nPadding && entry.nSaltLength == nSaltLength)
            return EVP_PKEY_CTX_dup(entry.pCtx);
    }
    EVP_PKEY_CTX* const pCtx = SetUpSignContext(m_pKey, pMd, nPadding, nSaltLength);
    // With 8 entries stored, a ninth combination is not kept and nothing is replaced. The caller
    // gets the fresh context itself and no copy.
    if (!pCtx || pCache->nEntries == SSignContexts::kMaxEntries)
        return pCtx;
    // The kept context is never signed with, only copied.
    EVP_PKEY_CTX* const pCopy = EVP_PKEY_CTX_dup(pCtx);
    // The original is stored and the copy handed out. If the copy could not be made, the original
    // goes to the caller instead and must not be stored, or it would be freed twice.
    if (pCopy)
        pCache->entries[pCache->nEntries++] = {pMd, nPadding, nSaltLength, pCtx};
    return pCopy ? pCopy : pCtx;
}

RUV::CObjectPtr<CAlgorithmIdentifier> CEvpPKey::GetAlgorithm() const
{
    return m_pAlgorithm;
}

// Takes over one reference to the certificate and, if there is one, to the key. The base class is
// already built from the encoded value at this point, so PublicKeyAlgorithm can read the public
// key through *this.
CCertificate::CCertificate(RUV::CObjectPtr<CDataValue> const& pValue, X509* pX509, EVP_PKEY* pKey)
    : CEmbeddedCertificate(pValue), m_pX509(pX509)
{
    // The key signs as what the certificate says it is.
    if (pKey)
        m_pKey = new CEvpPKey(pKey, PublicKeyAlgorithm(*this));
}

CCertificate::~CCertificate()
{
    X509_free(m_pX509);
}

// Both references pass to this function whether it succeeds or not. The two owners free them on
// the early returns, also the key when there is no certificate, and let go only once the new
// object holds them.
RUV::CObjectPtr<CCertificate> CCertificate::Create(X509* pX509, EVP_PKEY* pKey)
{
    std::unique_ptr<X509, void (*)(X509*)> pOwnedX509(pX509, X509_free);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pOwnedKey(pKey, EVP_PKEY_free);
    if (!pX509)
        return {};
    // The first call only measures. The second writes the octets and moves p forward, which is why
    // p is separate from the buffer, and its result must agree with the measured length.
    int const nLength = i2d_X509(pX509, nullptr);
    if (nLength <= 0)
        return {};
    RUV::CBuffer<unsigned char, false, 8ul> der;
    der.resize(static_cast<uint64_t>(nLength));
    unsigned char* p = der.data();
    if (i2d_X509(pX509, &p) != nLength)
        return {};
    RUV::CObjectPtr<CDataValue> const pValue = new CEncodedValue(std::move(der));
    // The new certificate owns both from here on.
    RUV::CObjectPtr<CCertificate> pCertificate = new CCertificate(pValue, pX509, pKey);
    (void)pOwnedX509.release();
    (void)pOwnedKey.release();
    return pCertificate;
}

// The slice is input and output: on success it is moved past the certificate just read, so a
// caller can go through several in a row by calling again. Two DER certificates of 900 octets in a
// slice of 1800 leave 900 after the first call. On failure the slice is left as it was.
RUV::CObjectPtr<CCertificate> CCertificate::Create(RUV::CSlice<unsigned char const>& data)
{
    RUV::CSslContext::InitializeLibrary();
    RUV::CLastErrorSetter setter;
    ERR_clear_error();
    // DER first: exactly the octets d2i consumed make the certificate.
    if (!data.empty()) {
        unsigned char const* p = data.data();
        long const nLength = data.size() > LONG_MAX ? LONG_MAX : static_cast<long>(data.size());
        X509* const pX509 = d2i_X509(nullptr, &p, nLength);
        if (pX509) {
            // d2i_X509 leaves p behind the last octet it used, so the difference is the length of
            // the certificate without what follows it.
            uint64_t const nUsed = static_cast<uint64_t>(p - data.data());
            RUV::CObjectPtr<CCertificate> pCertificate =
                new CCertificate(new CEncodedValue(data.data(), static_cast<unsigned long>(nUsed)), pX509, nullptr);
            data = data.subslice(nUsed);
            return pCertificate;
        }
        // The failed DER attempt is normal for PEM data, so its errors are removed before the
        // second attempt.
        ERR_clear_error();
    }
    // PEM: the first certificate block, whatever text comes before it.
    std::shared_ptr<BIO> const pBio = BIO_new_mem_buf(data);
    if (pBio) {
        TX509Ptr const pX509(PEM_read_bio_X509(pBio.get(), nullptr, nullptr, nullptr), X509_free);
        if (pX509) {
            // The position in the BIO is the number of octets read up to the end of the PEM block.
            // It is checked against the slice before it is used to cut it.
            long const nRead = BIO_ctrl(pBio.get(), BIO_C_FILE_TELL, 0, nullptr);
            int const nLength = i2d_X509(pX509.get(), nullptr);
            if (nRead >= 0 && static_cast<uint64_t>(nRead) <= data.size() && nLength > 0) {
                RUV::CBuffer<unsigned char, false, 8ul> der;
                der.resize(static_cast<uint64_t>(nLength));
                unsigned char* p = der.data();
                if (i2d_X509(pX509.get(), &p) == nLength) {
                    // The local pointer and the new certificate each free one reference, so a
                    // second one is needed.
                    X509_up_ref(pX509.get());
                    RUV::CObjectPtr<CCertificate> pCertificate =
                        new CCertificate(new CEncodedValue(std::move(der)), pX509.get(), nullptr);
                    data = data.subslice(static_cast<uint64_t>(nRead));
                    return pCertificate;
                }
            }
        }
    }
    ERR_clear_error();
    setter.Set(new RUV::CError(kErrData, "error", {"Unable to read certificate."}));
    return {};
}

// On success pCertificate is replaced only if the file held a certificate matching its key;
// otherwise it keeps its value and the call still returns true. The other certificates are added
// to whatever chain already contains.
bool CCertificate::ParsePkcs12(RUV::CSlice<unsigned char const> data, unsigned short const* szPassword,
                               RUV::CObjectPtr<CCertificate>& pCertificate, RUV::CObjectArray<CCertificate*>& chain)
{
    RUV::CSslContext::InitializeLibrary();
    ERR_clear_error();
    unsigned char const* p = data.data();
    long const nLength = data.size() > LONG_MAX ? LONG_MAX : static_cast<long>(data.size());
    // Empty data is not given to OpenSSL at all and ends in the same error as data that is no
    // PKCS#12 structure.
    TPkcs12Ptr const pPkcs12(data.empty() ? nullptr : d2i_PKCS12(nullptr, &p, nLength), PKCS12_free);
    if (!pPkcs12) {
        unsigned long const nError = ERR_get_error();
        RUV_LOG_INFO("Error {:#08X} while reading PKCS#12 file: {}", nError, ReasonText(nError));
        ERR_clear_error();
        SetError(kErrData, "Unable to read PKCS#12 structure.");
        return false;
    }
    ERR_clear_error();

    std::vector<char> password;
    if (szPassword) {
        // The first call, without a buffer, asks for the size and the second converts. If either
        // gives 0, the password becomes the empty text. A null szPassword leaves the vector empty
        // and is passed on as null.
        size_t const nUnits = ::UTF16_to_UTF8(szPassword, static_cast<size_t>(-1), nullptr, 0);
        password.resize(nUnits ? nUnits : 1, '\0');
        if (nUnits && ::UTF16_to_UTF8(szPassword, static_cast<size_t>(-1), password.data(), password.size()) == 0)
            password.assign(1, '\0');
    }

    TKeyPtr pKey;
    TX509Ptr pX509;
    TX509StackPtr pStack;
    bool const bParsed = ReadPkcs12(pPkcs12.get(), szPassword ? password.data() : nullptr, pKey, pX509, pStack);
    // The password's octets do not outlive the call.
    OPENSSL_cleanse(password.data(), password.size());
    if (!bParsed) {
        // A refused derivation queues no OpenSSL error. Unless something else is queued, the code
        // is then 0 and the file is reported as unparsable, not as a wrong password.
        unsigned long const nError = ERR_get_error();
        RUV_LOG_INFO("Error {:#08X} while parsing PKCS#12 file: {}", nError, ReasonText(nError));
        ERR_clear_error();
        if (ReasonOf(nError) == PKCS12_R_MAC_VERIFY_FAILURE)
            SetError(kErrPassword, "Decoding of private key failed with password.");
        else
            SetError(kErrData, "Unable to parse PKCS#12 structure.");
        return false;
    }

    if (pX509) {
        // One reference each for the new object; the owners above keep theirs.
        X509_up_ref(pX509.get());
        if (pKey)
            EVP_PKEY_up_ref(pKey.get());
        RUV::CObjectPtr<CCertificate> const pNew = Create(pX509.get(), pKey.get());
        if (pNew)
            pCertificate = pNew;
    }
    // Popped from the end: the array holds the chain reversed.
    while (pStack && sk_X509_num(pStack.get()) > 0) {
        // The popped reference belongs to Create from here on. A certificate that it cannot turn
        // into an object is left out, and the rest of the chain is still read. Stored as A, B, C,
        // the certificates are added as C, B, A.
        X509* const pChainX509 = sk_X509_pop(pStack.get());
        RUV::CObjectPtr<CCertificate> const pChainCertificate = Create(pChainX509, nullptr);
        if (pChainCertificate)
            chain.Add(pChainCertificate.get());
    }
    ClearError();
    return true;
}

// Gives null for a null OID and for one that is not in the table, so callers have to test the
// result. The object returned belongs to OpenSSL and is not freed by the caller.
EVP_MD const* GetEvpMd(char const* szOID)
{
    if (!szOID)
        return nullptr;
    struct SDigest {
        char const* szOID;
        EVP_MD const* (*pfnDigest)();
    };
    // The table holds the functions and not their results, so a digest is asked of OpenSSL only
    // when its OID is looked up.
    static SDigest const kDigests[] = {
        {"2.16.840.1.101.3.4.2.1", &EVP_sha256},   {"1.3.14.3.2.26", &EVP_sha1},
        {"2.16.840.1.101.3.4.2.2", &EVP_sha384},   {"2.16.840.1.101.3.4.2.3", &EVP_sha512},
        {"2.16.840.1.101.3.4.2.8", &EVP_sha3_256}, {"2.16.840.1.101.3.4.2.9", &EVP_sha3_384},
        {"2.16.840.1.101.3.4.2.10", &EVP_sha3_512}, {"1.3.36.3.2.1", &EVP_ripemd160},
        {"1.2.840.113549.2.5", &EVP_md5},
    };
    for (SDigest const& digest : kDigests) {
        if (std::strcmp(digest.szOID, szOID) == 0)
            return digest.pfnDigest();
    }
    return nullptr;
}

// The BIO reads straight from the caller's memory and makes no copy, so the data has to stay alive
// and unchanged as long as the BIO is used. Null is returned when OpenSSL cannot create it.
std::shared_ptr<BIO> BIO_new_mem_buf(RUV::CSlice<unsigned char const> data)
{
    // OpenSSL takes the length as an int; a larger slice is read as far as that reaches.
    int const nLength = data.size() > INT_MAX ? INT_MAX : static_cast<int>(data.size());
    // An empty slice may hold a null pointer, which OpenSSL refuses. It gets a valid pointer with
    // length 0 instead, and the BIO is simply at its end.
    BIO* const pBio = ::BIO_new_mem_buf(data.empty() ? "" : static_cast<void const*>(data.data()), nLength);
    if (!pBio)
        return {};
    return std::shared_ptr<BIO>(pBio, BIO_free);
}

} // namespace SIG::BuiltIn
