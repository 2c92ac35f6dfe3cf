// The software-key provider's signature and time-stamp configurations, prepared signatures
// and signatures.
#include <libsig/signed/sigbuiltin.h>

#include <cstring>

namespace SIG {

char const g_szOID_ECC_PublicKey[] = "1.2.840.10045.2.1";

namespace {

bool IsSHA3(THashAlgorithm algorithm)
{
    return algorithm == eHashSHA3_256 || algorithm == eHashSHA3_384 || algorithm == eHashSHA3_512;
}

// Whether the certificate's subject public key has that algorithm.
bool KeyAlgorithmIs(CCertificate const* pCertificate, char const* szOID)
{
    if (!RUV::IsObjectAddress(pCertificate))
        return false;
    RUV::CObjectPtr<CDataValue> const pKeyInfo = pCertificate->GetSubjectPublicKey();
    RUV::CObjectPtr<CDataValue> const pAlgorithm = CPublicKeyInfo::GetAlgorithm(pKeyInfo);
    return CAlgorithmIdentifier::EqualsOID(pAlgorithm, szOID);
}

} // namespace

namespace BuiltIn {

// ---------------------------------------------------------------------------
// Signature configuration

CSignatureConfiguration::CSignatureConfiguration(RUV::CObjectPtr<CCertificate> const& pCertificate)
    : m_pCertificate(pCertificate), m_pCertificates(new CCertificateList("signature configuration"))
{
    if (KeyAlgorithmIs(m_pCertificate, "1.2.840.113549.1.1.1"))
        m_paddingType = eSignaturePaddingPSS;
    if (RUV::IsObjectAddress(m_pCertificate.get()) && (m_pCertificate->GetCrlUrl() || m_pCertificate->GetOcspUrl()))
        m_nValidationInformation = eValidationEmbedInDocument;
}

CSignatureConfiguration::~CSignatureConfiguration() = default;

unsigned short const* CSignatureConfiguration::GetName() const
{
    return RUV::IsObjectAddress(m_pCertificate.get()) ? m_pCertificate->GetSubjectName() : nullptr;
}

char const* CSignatureConfiguration::GetSubFilter() const
{
    return SIG::GetSubFilter(m_format);
}

char const* CSignatureConfiguration::GetMessageDigestOID() const
{
    return GetHashOID(m_hashAlgorithm);
}

bool CSignatureConfiguration::HasSHA3() const
{
    return IsSHA3(m_hashAlgorithm);
}

bool CSignatureConfiguration::HasECDSA() const
{
    return KeyAlgorithmIs(m_pCertificate, g_szOID_ECC_PublicKey);
}

// ---------------------------------------------------------------------------
// Time-stamp configuration

CTimestampConfiguration::CTimestampConfiguration() noexcept = default;

CTimestampConfiguration::~CTimestampConfiguration() = default;

char const* CTimestampConfiguration::GetMessageDigestOID() const
{
    return GetHashOID(m_hashAlgorithm);
}

bool CTimestampConfiguration::HasSHA3() const
{
    return IsSHA3(m_hashAlgorithm);
}

// ---------------------------------------------------------------------------
// Prepared-signature configuration

CPreparedSignatureConfiguration::CPreparedSignatureConfiguration(uint64_t nSize, unsigned short const* szName,
                                                                 char const* szSubFilter)
    : m_nSize(nSize)
{
    if (szName)
        m_name = szName;
    if (szSubFilter)
        m_subFilter = szSubFilter;
}

CPreparedSignatureConfiguration::~CPreparedSignatureConfiguration() = default;

unsigned short const* CPreparedSignatureConfiguration::GetName() const
{
    return m_name;
}

char const* CPreparedSignatureConfiguration::GetSubFilter() const
{
    return m_subFilter;
}

char const* CPreparedSignatureConfiguration::GetMessageDigestOID() const
{
    return nullptr;
}

bool CPreparedSignatureConfiguration::HasSHA3() const
{
    return false;
}

bool CPreparedSignatureConfiguration::HasECDSA() const
{
    return false;
}

// ---------------------------------------------------------------------------
// External-signature configuration

CExternalSignatureConfiguration::CExternalSignatureConfiguration(void const* pData, uint64_t nSize)
{
    if (pData && nSize)
        m_data.append(static_cast<unsigned char const*>(pData), nSize);
}

CExternalSignatureConfiguration::~CExternalSignatureConfiguration() = default;

unsigned short const* CExternalSignatureConfiguration::GetName() const
{
    return nullptr;
}

char const* CExternalSignatureConfiguration::GetSubFilter() const
{
    return nullptr;
}

char const* CExternalSignatureConfiguration::GetMessageDigestOID() const
{
    return nullptr;
}

bool CExternalSignatureConfiguration::HasSHA3() const
{
    return false;
}

bool CExternalSignatureConfiguration::HasECDSA() const
{
    return false;
}

// ---------------------------------------------------------------------------
// Prepared signature and signature

CPreparedSignature::CPreparedSignature(uint64_t nSize) noexcept : m_nSize(nSize) {}

CPreparedSignature::~CPreparedSignature() = default;

uint64_t CPreparedSignature::GetSize() const
{
    return m_nSize;
}

CSignature::CSignature() noexcept = default;

CSignature::~CSignature() = default;

uint64_t CSignature::GetSize() const
{
    return m_data.size();
}

unsigned char const* CSignature::GetData() const
{
    return m_data.data();
}

void CSignature::SetData(void const* pData, uint64_t nSize)
{
    m_data.clear();
    if (pData && nSize)
        m_data.append(static_cast<unsigned char const*>(pData), nSize);
}

} // namespace BuiltIn
} // namespace SIG
