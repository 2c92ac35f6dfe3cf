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
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>
#include <cstring>
#include <vector>

namespace SIG::BuiltIn {

namespace {

constexpr TPDFErrorCode kErrData = 0x80300110u;
constexpr TPDFErrorCode kErrPassword = 0x80300111u;

// Every temporary OpenSSL object has an owner that frees it on every path out.
using TPkcs12Ptr = std::shared_ptr<PKCS12>;
using TKeyPtr = std::shared_ptr<EVP_PKEY>;
using TX509Ptr = std::shared_ptr<X509>;
using TX509StackPtr = std::shared_ptr<STACK_OF(X509)>;

void FreeX509Stack(STACK_OF(X509) * pStack)
{
    sk_X509_pop_free(pStack, X509_free);
}

// The reason part of an OpenSSL error code: system errors keep 31 bits, library errors 23.
unsigned long ReasonOf(unsigned long nError)
{
    return (nError & 0x80000000ul) ? (nError & 0x7FFFFFFFul) : (nError & 0x7FFFFFul);
}

char const* ReasonText(unsigned long nError)
{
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
    if (!pAlgorithm || !CAlgorithmIdentifier::GetOID(pAlgorithm, szOID, sizeof(szOID)))
        return {};
    return new CAlgorithmIdentifier(szOID, CAlgorithmIdentifier::GetParams(pAlgorithm));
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

CEvpPKey::CEvpPKey(EVP_PKEY* pKey, RUV::CObjectPtr<CAlgorithmIdentifier> const& pAlgorithm) noexcept
    : m_pKey(pKey), m_pAlgorithm(pAlgorithm)
{
}

CEvpPKey::~CEvpPKey()
{
    EVP_PKEY_free(m_pKey);
}

RUV::CObjectPtr<CAlgorithmIdentifier> CEvpPKey::GetAlgorithm() const
{
    return m_pAlgorithm;
}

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

RUV::CObjectPtr<CCertificate> CCertificate::Create(X509* pX509, EVP_PKEY* pKey)
{
    std::unique_ptr<X509, void (*)(X509*)> pOwnedX509(pX509, X509_free);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> pOwnedKey(pKey, EVP_PKEY_free);
    if (!pX509)
        return {};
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

RUV::CObjectPtr<CCertificate> CCertificate::Create(RUV::CSlice<unsigned char const>& data)
{
    RUV::CSslContext::GetDefaultContext();
    RUV::CLastErrorSetter setter;
    ERR_clear_error();
    // DER first: exactly the octets d2i consumed make the certificate.
    if (!data.empty()) {
        unsigned char const* p = data.data();
        long const nLength = data.size() > LONG_MAX ? LONG_MAX : static_cast<long>(data.size());
        X509* const pX509 = d2i_X509(nullptr, &p, nLength);
        if (pX509) {
            uint64_t const nUsed = static_cast<uint64_t>(p - data.data());
            RUV::CObjectPtr<CCertificate> pCertificate =
                new CCertificate(new CEncodedValue(data.data(), static_cast<unsigned long>(nUsed)), pX509, nullptr);
            data = data.subslice(nUsed);
            return pCertificate;
        }
        ERR_clear_error();
    }
    // PEM: the first certificate block, whatever text comes before it.
    std::shared_ptr<BIO> const pBio = BIO_new_mem_buf(data);
    if (pBio) {
        TX509Ptr const pX509(PEM_read_bio_X509(pBio.get(), nullptr, nullptr, nullptr), X509_free);
        if (pX509) {
            long const nRead = BIO_ctrl(pBio.get(), BIO_C_FILE_TELL, 0, nullptr);
            int const nLength = i2d_X509(pX509.get(), nullptr);
            if (nRead >= 0 && static_cast<uint64_t>(nRead) <= data.size() && nLength > 0) {
                RUV::CBuffer<unsigned char, false, 8ul> der;
                der.resize(static_cast<uint64_t>(nLength));
                unsigned char* p = der.data();
                if (i2d_X509(pX509.get(), &p) == nLength) {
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

bool CCertificate::ParsePkcs12(RUV::CSlice<unsigned char const> data, unsigned short const* szPassword,
                               RUV::CObjectPtr<CCertificate>& pCertificate, RUV::CObjectArray<CCertificate*>& chain)
{
    RUV::CSslContext::GetDefaultContext();
    ERR_clear_error();
    unsigned char const* p = data.data();
    long const nLength = data.size() > LONG_MAX ? LONG_MAX : static_cast<long>(data.size());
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
        size_t const nUnits = ::UTF16_to_UTF8(szPassword, static_cast<size_t>(-1), nullptr, 0);
        password.resize(nUnits ? nUnits : 1, '\0');
        if (nUnits && ::UTF16_to_UTF8(szPassword, static_cast<size_t>(-1), password.data(), password.size()) == 0)
            password.assign(1, '\0');
    }

    EVP_PKEY* pRawKey = nullptr;
    X509* pRawX509 = nullptr;
    STACK_OF(X509)* pRawStack = nullptr;
    int const nParsed =
        PKCS12_parse(pPkcs12.get(), szPassword ? password.data() : nullptr, &pRawKey, &pRawX509, &pRawStack);
    TKeyPtr const pKey(pRawKey, EVP_PKEY_free);
    TX509Ptr const pX509(pRawX509, X509_free);
    TX509StackPtr const pStack(pRawStack, FreeX509Stack);
    // The password's octets do not outlive the call.
    OPENSSL_cleanse(password.data(), password.size());
    if (nParsed <= 0) {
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
        X509* const pChainX509 = sk_X509_pop(pStack.get());
        RUV::CObjectPtr<CCertificate> const pChainCertificate = Create(pChainX509, nullptr);
        if (pChainCertificate)
            chain.Add(pChainCertificate.get());
    }
    ClearError();
    return true;
}

EVP_MD const* GetEvpMd(char const* szOID)
{
    if (!szOID)
        return nullptr;
    struct SDigest {
        char const* szOID;
        EVP_MD const* (*pfnDigest)();
    };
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

std::shared_ptr<BIO> BIO_new_mem_buf(RUV::CSlice<unsigned char const> data)
{
    // OpenSSL takes the length as an int; a larger slice is read as far as that reaches.
    int const nLength = data.size() > INT_MAX ? INT_MAX : static_cast<int>(data.size());
    BIO* const pBio = ::BIO_new_mem_buf(data.empty() ? "" : static_cast<void const*>(data.data()), nLength);
    if (!pBio)
        return {};
    return std::shared_ptr<BIO>(pBio, BIO_free);
}

} // namespace SIG::BuiltIn
