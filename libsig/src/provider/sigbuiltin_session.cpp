// The software-key session and the base of the sessions that build CMS signatures here.
#include <libsig/provider/sigprovider.h>

namespace SIG::BuiltIn {

CSessionBase::CSessionBase() : m_timestampUrl(nullptr), m_pSystemStore(new CSystemCertificateStore) {}
CSessionBase::~CSessionBase() = default;

bool CSessionBase::CanAddValidationInformation() const { return true; }

bool CSessionBase::AddValidationInformation(RUV::CObjectPtr<CCMS> const&, RUV::CTime const&, RUV::CObjectPtr<CDSS> const&)
{
    return false;
}

bool CSessionBase::SetTimestampUrl(char const*) { return false; }
char const* CSessionBase::GetTimestampUrl() const { return nullptr; }

RUV::CObjectPtr<SIG::CSignatureConfiguration>
CSessionBase::CreateSignatureConfiguration(RUV::CObjectPtr<SIG::CCertificate> const&)
{
    return {};
}

CSession::CSession() : m_pCertificates(new CCertificateList("session")) {}
CSession::~CSession() = default;

RUV::CObjectPtr<CCertificateStore> CSession::GetCertificateStore() { return m_pCertificates.get(); }

RUV::CObjectPtr<CKey> CSession::GetPrivateKey(RUV::CObjectPtr<SIG::CCertificate> const&) { return {}; }

RUV::CObjectPtr<SIG::CTimestampConfiguration>
CSession::CreateTimestampConfiguration(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&)
{
    return {};
}

RUV::CObjectPtr<SIG::CSignatureConfiguration>
CSession::CreateSignatureFromCertificate(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const&, unsigned short const*)
{
    return {};
}

RUV::CObjectPtr<SIG::CSignatureConfiguration> CSession::CreatePreparedSignature(uint64_t nSize, unsigned short const* szName,
                                                                                char const* szSubFilter)
{
    return new CPreparedSignatureConfiguration(nSize, szName, szSubFilter);
}

RUV::CObjectPtr<SIG::CSignatureConfiguration> CSession::ReadExternalSignature(unsigned char const* pData, uint64_t nSize)
{
    return new CExternalSignatureConfiguration(pData, nSize);
}

bool CSession::OnIsValid() const { return true; }

} // namespace SIG::BuiltIn
