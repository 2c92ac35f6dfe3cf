// Keys and certificates from PKCS#12, PEM and DER data.
#include <libsig/provider/sigprovider.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace SIG::BuiltIn {

CKey::CKey() noexcept = default;
CKey::~CKey() = default;

CEvpPKey::CEvpPKey(EVP_PKEY* pKey, RUV::CObjectPtr<CAlgorithmIdentifier> const& pAlgorithm) noexcept
    : m_pKey(pKey), m_pAlgorithm(pAlgorithm)
{
}

CEvpPKey::~CEvpPKey() { EVP_PKEY_free(m_pKey); }

RUV::CObjectPtr<CAlgorithmIdentifier> CEvpPKey::GetAlgorithm() const { return m_pAlgorithm; }

CCertificate::CCertificate(RUV::CObjectPtr<CDataValue> const& pValue, X509* pX509, EVP_PKEY* pKey)
    : CEmbeddedCertificate(pValue), m_pX509(pX509)
{
    if (pKey)
        m_pKey = new CEvpPKey(pKey, nullptr);
}

CCertificate::~CCertificate() { X509_free(m_pX509); }

RUV::CObjectPtr<CCertificate> CCertificate::Create(X509* pX509, EVP_PKEY* pKey)
{
    X509_free(pX509);
    EVP_PKEY_free(pKey);
    return {};
}

RUV::CObjectPtr<CCertificate> CCertificate::Create(RUV::CSlice<unsigned char const>&) { return {}; }

bool CCertificate::ParsePkcs12(RUV::CSlice<unsigned char const>, unsigned short const*, RUV::CObjectPtr<CCertificate>&,
                               RUV::CObjectArray<CCertificate*>&)
{
    return false;
}

EVP_MD const* GetEvpMd(char const*) { return nullptr; }

std::shared_ptr<BIO> BIO_new_mem_buf(RUV::CSlice<unsigned char const> data)
{
    BIO* const pBio = ::BIO_new_mem_buf(data.data(), static_cast<int>(data.size()));
    if (!pBio)
        return {};
    return std::shared_ptr<BIO>(pBio, BIO_free);
}

} // namespace SIG::BuiltIn
