// Stand-ins for hashing and verifying on the token and for token object management, whose
// sources come separately: the software hash, and refusals. Delete this file when they land.
#include "cryptoki/sigcryptoki_internal.h"

namespace SIG::CrypTokI {

RUV::CObjectPtr<SIG::CHash> CSession::CreateHash(char const* szOID)
{
    return SIG::CSession::CreateHash(szOID);
}

bool CSession::VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const&, RUV::CObjectPtr<CDataValue> const&,
                               RUV::CObjectPtr<CDataValue> const&, RUV::CObjectPtr<SIG::CHash> const&)
{
    RUV::CLastErrorSetter setter;
    setter.Set(Error(kErrUnsupported, {"Verifying on the token is not available."}));
    return false;
}

CHash::CHash(CSession* pSession, char const*) : m_session(nullptr), m_oid(nullptr), m_monitor(pSession) {}
CHash::~CHash() = default;
bool CHash::AddData(void const*, unsigned long) { return false; }
char const* CHash::GetOID() const { return nullptr; }
bool CHash::OnIsValid() const { return false; }
RUV::CObjectPtr<CDataValue> CHash::OnGetValue() { return nullptr; }

int CSession::ImportCertificate(CCertificate*, unsigned short const*, bool, CDataValue*, RUV::CBuffer<unsigned char, false, 8>*)
{
    return 3;
}
int CSession::ExportCertificate(RUV::IBasicStream<unsigned char>*, int) { return 3; }
int CSession::DeleteCertificate(int) { return 3; }
bool CSession::DeleteCertificate(void const*, unsigned long, CK_OBJECT_HANDLE) { return false; }
bool CSession::DeleteCertificate(CCertificate*) { return false; }
bool CSession::ClearObjects(int) { return false; }

} // namespace SIG::CrypTokI
