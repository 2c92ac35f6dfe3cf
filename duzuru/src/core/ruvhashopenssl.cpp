// The digests of OpenSSL's message-digest interface.
#include <duzuru/core/ruvhash.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvobject.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <mutex>

namespace RUV {

namespace {

// Some OpenSSL 3 builds keep RIPEMD-160 in the "legacy" provider only. When a digest
// cannot start, that provider is loaded once (keeping the default one) and the start is
// tried again.
bool LoadLegacyProviderOnce()
{
    static std::once_flag once;
    static bool bLoaded = false;
    std::call_once(once, [] { bLoaded = OSSL_PROVIDER_try_load(nullptr, "legacy", 1) != nullptr; });
    return bLoaded;
}

// The digest as fetched from the providers once. Starting a digest from the built-in
// method object looks it up in the providers on every start; a fetched one is used as it
// is. When the fetch fails (a digest of a provider not loaded yet), the built-in object is
// kept and each start looks it up as before.
template <EVP_MD const* (*pfnDigest)()>
EVP_MD const* Fetched()
{
    static EVP_MD const* const s_pMd = [] {
        EVP_MD const* const pBuiltIn = pfnDigest();
        if (!pBuiltIn)
            return pBuiltIn;
        ERR_set_mark();
        EVP_MD* const pFetched = EVP_MD_fetch(nullptr, EVP_MD_get0_name(pBuiltIn), nullptr);
        ERR_pop_to_mark();
        return pFetched ? static_cast<EVP_MD const*>(pFetched) : pBuiltIn;
    }();
    return s_pMd;
}

} // namespace

CHashOpenSSL::CHashOpenSSL(EVP_MD const* pAlgorithm) : m_pContext(EVP_MD_CTX_new()), m_pAlgorithm(pAlgorithm)
{
    if (!m_pContext)
        ThrowMemoryAllocateError();
}

CHashOpenSSL::~CHashOpenSSL()
{
    EVP_MD_CTX_free(m_pContext);
}

int CHashOpenSSL::GetHashSize() const
{
    return m_pAlgorithm ? EVP_MD_get_size(m_pAlgorithm) : 0;
}

void CHashOpenSSL::BeginHash()
{
    m_bStarted = m_pAlgorithm && EVP_DigestInit_ex(m_pContext, m_pAlgorithm, nullptr) == 1;
    if (!m_bStarted && m_pAlgorithm && LoadLegacyProviderOnce())
        m_bStarted = EVP_DigestInit_ex(m_pContext, m_pAlgorithm, nullptr) == 1;
    if (!m_bStarted)
        RUV_LOG_ERROR("Digest {} is not available.", m_pAlgorithm ? EVP_MD_get0_name(m_pAlgorithm) : "(none)");
}

void CHashOpenSSL::ContinueHash(void const* pData, unsigned long nLength)
{
    if (m_bStarted && pData && nLength > 0)
        EVP_DigestUpdate(m_pContext, pData, nLength);
}

void CHashOpenSSL::EndHash(unsigned char* pOutput)
{
    if (!pOutput)
        return;
    unsigned int nWritten = 0;
    if (!m_bStarted || EVP_DigestFinal_ex(m_pContext, pOutput, &nWritten) != 1) {
        int nSize = GetHashSize();
        if (nSize > 0)
            std::memset(pOutput, 0, static_cast<std::size_t>(nSize));
    }
    m_bStarted = false;
}

CHashMD5::CHashMD5() : CHashOpenSSL(Fetched<&EVP_md5>()) {}
CHashSHA1::CHashSHA1() : CHashOpenSSL(Fetched<&EVP_sha1>()) {}
CHashSHA224::CHashSHA224() : CHashOpenSSL(Fetched<&EVP_sha224>()) {}
CHashSHA256::CHashSHA256() : CHashOpenSSL(Fetched<&EVP_sha256>()) {}
CHashSHA384::CHashSHA384() : CHashOpenSSL(Fetched<&EVP_sha384>()) {}
CHashSHA512::CHashSHA512() : CHashOpenSSL(Fetched<&EVP_sha512>()) {}
CHashRipeMd160::CHashRipeMd160() : CHashOpenSSL(EVP_ripemd160()) {}
CHashSHA3_256::CHashSHA3_256() : CHashOpenSSL(Fetched<&EVP_sha3_256>()) {}
CHashSHA3_384::CHashSHA3_384() : CHashOpenSSL(Fetched<&EVP_sha3_384>()) {}
CHashSHA3_512::CHashSHA3_512() : CHashOpenSSL(Fetched<&EVP_sha3_512>()) {}

} // namespace RUV
