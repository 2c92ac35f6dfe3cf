// Hashing on the token: a Cryptoki digest operation behind the hash interface, used only for
// digests the software hash cannot make.
#include "cryptoki/sigcryptoki_internal.h"

#include <cstring>

namespace SIG::CrypTokI {

namespace {

// Makes hashes for a session, in software where possible and otherwise as a digest operation on
// the token. The table turns the OID into a Cryptoki mechanism, the CHash constructor starts the
// operation, AddData feeds it, and OnGetValue finishes it and wraps the octets. The operation
// lives in the session handle, not in the object, so the calls must come in that order and the
// slot stays held meanwhile. A null m_session marks a hash that never started, and its methods
// then answer false or empty.
struct SDigestMechanism {
    char const* szOID;
    CK_MECHANISM_TYPE mechanism;
};

SDigestMechanism const kDigestMechanisms[] = {
    {"1.3.14.3.2.26", CKM_SHA_1},
    {"2.16.840.1.101.3.4.2.1", CKM_SHA256},
    {"2.16.840.1.101.3.4.2.2", CKM_SHA384},
    {"2.16.840.1.101.3.4.2.3", CKM_SHA512},
    {"1.3.36.3.2.1", CKM_RIPEMD160},
    {"1.2.840.113549.2.5", CKM_MD5},
    // CKM_SHA3_256, CKM_SHA3_384, CKM_SHA3_512: newer than the 2.40 header.
    {"2.16.840.1.101.3.4.2.8", 0x2B0},
    {"2.16.840.1.101.3.4.2.9", 0x2C0},
    {"2.16.840.1.101.3.4.2.10", 0x2D0},
};

// Every digest of the table fits; SHA-512 and SHA3-512 give 64.
constexpr CK_ULONG kMaxDigestLength = 80;

} // namespace

RUV::CObjectPtr<SIG::CHash> CSession::CreateHash(char const* szOID)
{
    // The token is asked only after the software hash declined, so an OID both can make does not
    // occupy the session's digest operation.
    if (RUV::CObjectPtr<SIG::CHash> pSoftware = SIG::CSession::CreateHash(szOID))
        return pSoftware;
    if (m_hSession == 0)
        return {};
    // The constructor cannot return a failure: it leaves the hash invalid, and the test below
    // turns that into an empty pointer.
    RUV::CObjectPtr<CHash> const pHash = new CHash(this, szOID);
    if (!pHash->IsValid())
        return {};
    return RUV::CObjectPtr<SIG::CHash>(pHash.get());
}

CHash::CHash(CSession* pSession, char const* szOID) : m_session(nullptr), m_oid(nullptr), m_monitor(pSession)
{
    if (!pSession || !szOID)
        return;
    SDigestMechanism const* pEntry = nullptr;
    for (SDigestMechanism const& entry : kDigestMechanisms)
        if (std::strcmp(entry.szOID, szOID) == 0) {
            pEntry = &entry;
            break;
        }
    RUV::CLastErrorSetter setter;
    if (!pEntry) {
        RUV_LOG_INFO("CreateHash(): Unimplemented algorithm {}", szOID);
        setter.Set(Error(kErrUnsupported, {"The hash algorithm ", szOID, " is not supported."}));
        return;
    }
    CK_MECHANISM mechanism{pEntry->mechanism, nullptr, 0};
    CK_RV const rv = pSession->GetFunctionList()->C_DigestInit(pSession->GetSessionHandle(), &mechanism);
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_DigestInit()", rv);
        // ErrorW receives bare pointers, so these locals keep the converted text alive until the
        // error object is built.
        RUV::CBasicString<unsigned short> const prefix = Utf16("The hash algorithm ");
        RUV::CBasicString<unsigned short> const oid = Utf16(szOID);
        RUV::CBasicString<unsigned short> const middle = Utf16(" is not supported. Device returned error ");
        RUV::CBasicString<unsigned short> const dot = Utf16(".");
        setter.Set(ErrorW(kErrUnsupported, {prefix.data(), oid.data(), middle.data(), RVtoString(rv), dot.data()}));
        return;
    }
    size_t const nOID = std::strlen(szOID);
    m_oid = new char[nOID + 1];
    std::memcpy(m_oid, szOID, nOID + 1);
    // Set last, because this pointer is the validity mark: on every earlier return it is still
    // null.
    m_session = pSession;
}

CHash::~CHash()
{
    delete[] m_oid;
}

bool CHash::OnIsValid() const
{
    return m_session != nullptr;
}

char const* CHash::GetOID() const
{
    return m_session ? m_oid : nullptr;
}

bool CHash::AddData(void const* pData, unsigned long nSize)
{
    if (!m_session)
        return false;
    // The monitor holds the slot section for the hash's life: no further lock here.
    CK_RV const rv = m_session->GetFunctionList()->C_DigestUpdate(
        m_session->GetSessionHandle(), static_cast<CK_BYTE_PTR>(const_cast<void*>(pData)), nSize);
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_DigestUpdate()", rv);
        return false;
    }
    return true;
}

RUV::CObjectPtr<CDataValue> CHash::OnGetValue()
{
    if (!m_session)
        return {};
    unsigned char digest[kMaxDigestLength];
    // Goes in as the room in the buffer, 80, and comes back as the length written, so a SHA-256
    // gives 32 and only those octets are copied.
    CK_ULONG nDigest = kMaxDigestLength;
    CK_RV const rv = m_session->GetFunctionList()->C_DigestFinal(m_session->GetSessionHandle(), digest, &nDigest);
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_DigestFinal()", rv);
        return {};
    }
    // A token that reports more than the buffer it was given is not believed.
    if (nDigest > kMaxDigestLength) {
        CRYPTOKI_LOG_RV("C_DigestFinal()", CKR_GENERAL_ERROR);
        return {};
    }
    return new COctetStringValue(digest, nDigest);
}

} // namespace SIG::CrypTokI
