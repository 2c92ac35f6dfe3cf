// The system certificate store.
#include <libsig/provider/sigprovider.h>

namespace SIG::BuiltIn {

void AddCertificates(RUV::CObjectPtr<CCertificateList> const&, RUV::CFile const&) {}

CSystemCertificateStore::CSystemCertificateStore() : CLazyLoadingStore("system") {}
CSystemCertificateStore::~CSystemCertificateStore() = default;

RUV::CObjectPtr<SIG::CCertificate> CSystemCertificateStore::GetIssuerCertificate(SIG::CCertificate* pCertificate)
{
    return CLazyLoadingStore::GetIssuerCertificate(pCertificate);
}

bool CSystemCertificateStore::AddToStore(RUV::CObjectPtr<SIG::CCertificate> const&) { return false; }
bool CSystemCertificateStore::DoAddToStore(RUV::CObjectPtr<SIG::CCertificate> const&) { return false; }

RUV::CObjectPtr<SIG::CCertificate>
CSystemCertificateStore::ReadCertificate(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const&)
{
    return {};
}

void CSystemCertificateStore::OnLoad(RUV::CObjectPtr<CCertificateList> const&) {}

} // namespace SIG::BuiltIn
