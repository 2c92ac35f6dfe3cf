// The session's lock discipline, object searches, login and the RSA-PSS mechanism query.
#include "cryptoki/sigcryptoki_internal.h"

#include <map>

namespace SIG::CrypTokI {

namespace {

struct SHeld {
    int nDepth = 0;
    bool bShared = false;
};

// The sections the calling thread holds.
std::map<RUV::CReadWriteSection*, SHeld>& Held()
{
    thread_local std::map<RUV::CReadWriteSection*, SHeld> held;
    return held;
}

} // namespace

void EnterSlot(RUV::CReadWriteSection* pSection, bool bShared)
{
    if (!pSection)
        return;
    SHeld& held = Held()[pSection];
    if (held.nDepth++ > 0)
        return;
    held.bShared = bShared;
    if (bShared)
        pSection->EnterRead();
    else
        pSection->EnterWrite();
}

void LeaveSlot(RUV::CReadWriteSection* pSection)
{
    if (!pSection)
        return;
    auto& map = Held();
    auto const it = map.find(pSection);
    if (it == map.end() || --it->second.nDepth > 0)
        return;
    bool const bShared = it->second.bShared;
    map.erase(it);
    if (bShared)
        pSection->LeaveRead();
    else
        pSection->LeaveWrite();
}

// Monitor

CSessionReadMonitor::CSessionReadMonitor(CSession* pSession) : m_pSession(pSession)
{
    if (m_pSession)
        EnterSlot(m_pSession->m_slotSection, m_pSession->m_sharedLock);
}

CSessionReadMonitor::~CSessionReadMonitor()
{
    if (m_pSession)
        LeaveSlot(m_pSession->m_slotSection);
}

// Object search

CObjectFinder::CObjectFinder(CSession* pSession, CK_ATTRIBUTE* pTemplate, unsigned long nCount)
    : m_pSession(nullptr), m_monitor(pSession)
{
    if (!pSession || pSession->m_hSession == 0)
        return;
    CK_RV const rv = pSession->m_functionList->C_FindObjectsInit(pSession->m_hSession, pTemplate, nCount);
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_FindObjectsInit()", rv);
        return;
    }
    m_pSession = pSession;
}

CObjectFinder::~CObjectFinder()
{
    if (!m_pSession)
        return;
    CK_RV const rv = m_pSession->m_functionList->C_FindObjectsFinal(m_pSession->m_hSession);
    if (rv != CKR_OK)
        CRYPTOKI_LOG_RV("C_FindObjectsFinal()", rv);
}

bool CObjectFinder::FindObjects(CK_OBJECT_HANDLE* pHandles, unsigned long nMax, unsigned long* pnCount)
{
    if (!m_pSession)
        return false;
    CK_ULONG nFound = 0;
    CK_RV const rv = m_pSession->m_functionList->C_FindObjects(m_pSession->m_hSession, pHandles, nMax, &nFound);
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_FindObjects()", rv);
        return false;
    }
    // A count beyond what was asked would have the caller read past its array.
    *pnCount = nFound <= nMax ? nFound : nMax;
    return true;
}

bool CObjectFinder::GetAttributeValue(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, unsigned long nCount)
{
    if (!m_pSession)
        return false;
    CK_RV const rv = m_pSession->m_functionList->C_GetAttributeValue(m_pSession->m_hSession, hObject, pTemplate, nCount);
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_GetAttributeValue()", rv);
        return false;
    }
    return true;
}

// Session

bool CSession::OnIsValid() const
{
    return m_hSession != 0;
}

void CSession::OnObjectCountChange(int)
{
}

bool CSession::Login(unsigned short const* szPin, bool bSecurityOfficer)
{
    RUV::CLastErrorSetter setter;
    if (m_hSession == 0) {
        setter.Set(ErrorW(kErrUnsupportedOperation, {Utf16("Login returned error "), RVtoString(CKR_SESSION_HANDLE_INVALID), Utf16(".")}));
        return false;
    }
    std::string const pin = Utf8(szPin);
    {
        CSessionReadMonitor const monitor(this);
        CK_SESSION_INFO info{};
        CK_RV const rv = m_functionList->C_GetSessionInfo(m_hSession, &info);
        if (rv != CKR_OK)
            CRYPTOKI_LOG_RV("C_GetSessionInfo()", rv);
        else if (info.state != CKS_RO_PUBLIC_SESSION && info.state != CKS_RW_PUBLIC_SESSION)
            return true;
    }
    CK_RV rv;
    {
        CSlotLock const lock(m_slotSection, false);
        rv = m_functionList->C_Login(m_hSession, bSecurityOfficer ? CKU_SO : CKU_USER,
                                     szPin ? reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(pin.c_str())) : nullptr,
                                     szPin ? pin.size() : 0);
    }
    if (rv == CKR_OK)
        return true;
    CRYPTOKI_LOG_RV("C_Login()", rv);
    switch (rv) {
    case CKR_USER_ALREADY_LOGGED_IN:
        return true;
    case CKR_PIN_INCORRECT:
        setter.Set(Error(kErrPassword, {"The specified password is incorrect."}));
        break;
    case CKR_PIN_INVALID:
        setter.Set(Error(kErrPassword, {"The specified password has invalid characters in it."}));
        break;
    case CKR_PIN_LEN_RANGE:
        setter.Set(Error(kErrPassword, {"The specified password is too long or too short."}));
        break;
    case CKR_PIN_EXPIRED:
        setter.Set(Error(kErrPermission, {"The specified password has expired."}));
        break;
    case CKR_PIN_LOCKED:
        setter.Set(Error(kErrPermission, {"The specified password is locked, and cannot be used."}));
        break;
    case CKR_USER_PIN_NOT_INITIALIZED:
        setter.Set(Error(kErrPermission, {"The user's password has not yet been initialized."}));
        break;
    default:
        setter.Set(ErrorW(kErrUnsupportedOperation, {Utf16("Login returned error "), RVtoString(rv), Utf16(".")}));
        break;
    }
    return false;
}

bool CSession::HasRSA_PKCS_PSS() const
{
    if (m_pssChecked)
        return m_pssSupported;
    if (!m_functionList)
        return false;
    CK_MECHANISM_INFO info{};
    CK_RV const rv = m_functionList->C_GetMechanismInfo(static_cast<CK_SLOT_ID>(m_slotId), CKM_RSA_PKCS_PSS, &info);
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_GetMechanismInfo(CKM_RSA_PKCS_PSS)", rv);
        return false;
    }
    m_pssSupported = (info.flags & CKF_SIGN) && (info.flags & CKF_VERIFY);
    m_pssChecked = true;
    return m_pssSupported;
}

} // namespace SIG::CrypTokI
