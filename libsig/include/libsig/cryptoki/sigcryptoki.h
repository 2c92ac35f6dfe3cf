// The PKCS#11 provider: Cryptoki modules loaded once per path into a process-wide registry,
// the slots that hold a token, sessions with per-slot locking and login, the token's
// certificates and private keys, signing digests, hashing and verifying on the token, and
// writing and clearing token objects. CMS signing, time-stamps and validation information
// come from SIG::BuiltIn::CSessionBase.
#pragma once

#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvthread.h>
#include <duzuru/system/ruvdynlib.h>
#include <duzuru/system/ruvlibrary.h>

#include <p11-kit/pkcs11.h>

#include <cstdint>

namespace RUV {
class CDate;
} // namespace RUV

namespace SIG::CrypTokI {

class CSession;
class CCertificateStore;

// The name of a Cryptoki return value without its CKR_ prefix ("OK", "PIN_INCORRECT"); any
// value the standard does not name as "0x%08x" in a buffer of the calling thread, valid
// until that thread's next unknown value.
unsigned short const* RVtoString(unsigned long rv);

// One loaded Cryptoki module. Modules are made only by Create, which lists them in the
// registry for the life of the process (or until the component is torn down).
class CModule : public RUV::CDynamicLibrary {
public:
    // The component hook and the registry of loaded modules.
    class CLibraryHandle : public RUV::CLibraryHandle {
    public:
        CLibraryHandle() noexcept;
        ~CLibraryHandle() override;

        // A newly loaded and initialised module, registered under the path; empty with the
        // thread's last error set.
        RUV::CObjectPtr<CModule> GetLibrary(char const* szPath);

        static bool OnInitialize();
        // Ends every module's sessions, finalises each module and empties the registry.
        static void OnDestroy();

        // Path (octets with the terminating zero) to module; one reference per entry.
        static RUV::CPtrMap<char*, CModule*> m_module;
        // Guards the registry, every module's slot sections and every module's sessions.
        static RUV::CCriticalSection m_section;
    };

    explicit CModule(char const* szPath);
    ~CModule() override;

    // The module for the path, loaded once per process; null with the thread's last error.
    // The registry keeps the module alive.
    static CModule* Create(char const* szPath);

    // The slot's section, made on first request.
    RUV::CReadWriteSection* CreateSection(int nSlotId);
    // The slots that hold a token, in the module's order.
    bool GetSlotIDs(RUV::CBasicArray<int>& slotIds);
    // The slot's description and manufacturer; false (texts and last error untouched) when
    // the module refuses.
    bool GetSlotInfos(int nSlotId, RUV::CBasicString<unsigned short>& description,
                      RUV::CBasicString<unsigned short>& manufacturer);
    // Ends every open session, telling standard error when there are any.
    void EndSessions();

    CK_FUNCTION_LIST* GetFunctionList() const noexcept { return m_functionList; }
    bool GetFullParallelization() const noexcept { return m_fullParallelization; }
    void SetFullParallelization(bool b) noexcept { m_fullParallelization = b; }
    // Sessions open on this module (under CLibraryHandle::m_section).
    int GetSessionCount() const noexcept { return m_sessions.GetCount(); }

    static CLibraryHandle m_handle;

private:
    friend class CSession;
    friend class CLibraryHandle;

    CK_FUNCTION_LIST* m_functionList;
    RUV::CPtrSet<CSession*> m_sessions;
    bool m_fullParallelization;
    RUV::CBasicMap m_slotSections;
};

// The eight characters of a CK_DATE: year, month, day as ASCII digits.
class CKDate {
public:
    explicit CKDate(RUV::CDate& date);
    explicit CKDate(CK_DATE& date);

    bool Set(RUV::CDate& date);
    bool GetDate(RUV::CDate& date);

    unsigned char const* GetData() const noexcept { return m_chars; }
    static constexpr unsigned long GetSize() noexcept { return 8; }

private:
    unsigned char m_chars[8];
};

// An unsigned integer big-endian in the fewest octets; 0 is empty.
class CKBigInteger {
public:
    explicit CKBigInteger(unsigned int nValue);

    unsigned char const* GetData() const noexcept { return m_bytes; }
    unsigned long GetSize() const noexcept { return m_nSize; }

private:
    unsigned char m_bytes[4];
    unsigned long m_nSize;
};

// The length of an INTEGER value's content octets, one less when the first is 0; 0 for a
// missing value.
class CBigIntPtr {
public:
    explicit CBigIntPtr(CDataValue const* pValue) noexcept : m_pValue(pValue) {}

    unsigned long GetSize() const;
    // The content octets without that leading zero.
    unsigned char const* GetData() const;

private:
    CDataValue const* m_pValue;
};

// The RSA-PSS parameters for a dotted hash OID and salt length; false (untouched) for a hash
// without an entry.
bool Fill(CK_RSA_PKCS_PSS_PARAMS& params, char const* szHashOID, unsigned long nSaltLength);

// Holds the session's slot section for its life: shared with full parallelization, else
// exclusive. A null session takes nothing.
class CSessionReadMonitor {
public:
    explicit CSessionReadMonitor(CSession* pSession);
    ~CSessionReadMonitor();
    CSessionReadMonitor(CSessionReadMonitor const&) = delete;
    CSessionReadMonitor& operator=(CSessionReadMonitor const&) = delete;

private:
    CSession* m_pSession;
};

// One object search on a session, holding the slot section for its life.
class CObjectFinder {
public:
    CObjectFinder(CSession* pSession, CK_ATTRIBUTE* pTemplate, unsigned long nCount);
    virtual ~CObjectFinder();
    CObjectFinder(CObjectFinder const&) = delete;
    CObjectFinder& operator=(CObjectFinder const&) = delete;

    bool IsActive() const noexcept { return m_pSession != nullptr; }
    bool FindObjects(CK_OBJECT_HANDLE* pHandles, unsigned long nMax, unsigned long* pnCount);
    bool GetAttributeValue(CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, unsigned long nCount);

private:
    CSession* m_pSession;
    CSessionReadMonitor m_monitor;
};

// A certificate read from or matched to the token: its CKA_ID and, once known, the handle of
// its private key.
class CCertificate : public CEmbeddedCertificate {
public:
    // The DER (taken over) and an identity, copied when not empty.
    CCertificate(RUV::CBuffer<unsigned char, false, 8>&& der, void const* pId, unsigned long nIdLength);
    // A decoded certificate value and a private-key handle; no identity.
    CCertificate(CDataValue* pValue, CK_OBJECT_HANDLE hPrivateKey);
    ~CCertificate() override;

    unsigned char const* GetId() const noexcept { return m_id; }
    unsigned long GetIdLength() const noexcept { return m_idLength; }
    CK_OBJECT_HANDLE GetPrivateKeyHandle() const noexcept { return m_hPrivateKey; }
    bool IsKeyVerified() const noexcept { return m_keyVerified; }

private:
    friend class CSession;

    unsigned char* m_id;
    unsigned long m_idLength;
    CK_OBJECT_HANDLE m_hPrivateKey;
    bool m_keyVerified;
};

// A private key on the token as the signing code sees it.
class CKey : public BuiltIn::CKey {
public:
    CKey(CK_OBJECT_HANDLE hKey, CCertificate* pCertificate);
    ~CKey() override;

    RUV::CObjectPtr<CAlgorithmIdentifier> GetAlgorithm() const override;

    CK_OBJECT_HANDLE GetHandle() const noexcept { return m_hKey; }
    CCertificate* GetCertificate() const noexcept { return m_pCertificate.get(); }

private:
    CK_OBJECT_HANDLE m_hKey;
    RUV::CObjectPtr<CCertificate> m_pCertificate;
};

// The session's lazily loaded store of the token's certificates ("CryptTokI Store").
class CCertificateStore : public CLazyLoadingStore {
public:
    explicit CCertificateStore(CSession* pSession);
    ~CCertificateStore() override;

protected:
    void OnLoad(RUV::CObjectPtr<CCertificateList> const& pList) override;

private:
    CSession* m_pSession;
};

// A digest computed by the token, holding the slot section for its life.
class CHash : public SIG::CHash {
public:
    CHash(CSession* pSession, char const* szOID);
    ~CHash() override;

    bool AddData(void const* pData, unsigned long nSize) override;
    char const* GetOID() const override;

protected:
    bool OnIsValid() const override;
    RUV::CObjectPtr<CDataValue> OnGetValue() override;

private:
    CSession* m_session;
    char* m_oid;
    CSessionReadMonitor m_monitor;
};

// One Cryptoki session on one slot of a loaded module.
class CSession : public BuiltIn::CSessionBase {
public:
    CSession(RUV::CObjectPtr<CModule> const& pModule, int nSlotId, bool bReadOnly);
    ~CSession() override;

    // An open session, or empty with the thread's last error.
    static RUV::CObjectPtr<CSession> Create(RUV::CObjectPtr<CModule> const& pModule, int nSlotId, bool bReadOnly);
    // Closes the session; safe more than once.
    void EndSession();

    // Logs in as user (or security officer); a null PIN uses the protected path.
    bool Login(unsigned short const* szPin, bool bSecurityOfficer);
    bool HasRSA_PKCS_PSS() const;

    // Hashing prefers the software hash; the token only for what software lacks.
    RUV::CObjectPtr<SIG::CHash> CreateHash(char const* szOID) override;
    RUV::CObjectPtr<SIG::CCertificateStore> GetCertificateStore() override;
    RUV::CObjectPtr<BuiltIn::CKey> GetPrivateKey(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate) override;
    RUV::CObjectPtr<SIG::CTimestampConfiguration>
    CreateTimestampConfiguration(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig) override;
    bool SignHash(RUV::CObjectPtr<SIG::CHash> const& pHash, RUV::CObjectPtr<BuiltIn::CKey> const& pKey,
                  TSignaturePaddingType padding, RUV::CObjectPtr<CDataValue>& pSignatureValue,
                  RUV::CObjectPtr<CDataValue>& pSignatureAlgorithm) override;
    using BuiltIn::CSessionBase::VerifySignature;
    bool VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                         RUV::CObjectPtr<CDataValue> const& pSignatureAlgorithm,
                         RUV::CObjectPtr<CDataValue> const& pSignatureValue,
                         RUV::CObjectPtr<SIG::CHash> const& pHash) override;
    // Called after token objects were added (+) or removed (-); does nothing here.
    virtual void OnObjectCountChange(int nDelta);

    // Every certificate on the token; the count.
    int GetCertificates(RUV::CObjectArray<SIG::CCertificate*>& certificates);
    // The CKA_LABEL of the token certificate with the certificate's identity.
    bool GetAttributes(CCertificate* pCertificate, RUV::CBasicString<unsigned short>& label);
    using BuiltIn::CSessionBase::CreateSignatureConfiguration;
    // With the private key found by CKA_LABEL or by CKA_ID.
    RUV::CObjectPtr<SIG::CSignatureConfiguration>
    CreateSignatureConfiguration(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate, unsigned short const* szKeyLabel);
    RUV::CObjectPtr<SIG::CSignatureConfiguration>
    CreateSignatureConfiguration(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate,
                                 RUV::CSlice<unsigned char const> keyId);

    // Token object management. Status codes: 0 success, 1 nothing to import, 3 failure.
    int ImportCertificate(CCertificate* pCertificate, unsigned short const* szLabel, bool bAuthority,
                          CDataValue* pIdentity, RUV::CBuffer<unsigned char, false, 8>* pPrivateKey);
    int ExportCertificate(RUV::IBasicStream<unsigned char>* pStream, int nIndex);
    int DeleteCertificate(int nIndex);
    bool DeleteCertificate(void const* pId, unsigned long nIdLength, CK_OBJECT_HANDLE hCertificate);
    bool DeleteCertificate(CCertificate* pCertificate);
    // Bits: 8 every token object, 4 every certificate, 2 every private key, 1 expired keys.
    bool ClearObjects(int nBits);

    CK_FUNCTION_LIST* GetFunctionList() const noexcept { return m_functionList; }
    CK_SESSION_HANDLE GetSessionHandle() const noexcept { return m_hSession; }
    CModule* GetModule() const noexcept { return m_cryptokiModule; }
    int GetCryptokiVersion() const noexcept { return m_cryptokiVersion; }
    int GetSlotId() const noexcept { return m_slotId; }
    bool GetSharedLock() const noexcept { return m_sharedLock; }
    RUV::CReadWriteSection* GetSlotSection() const noexcept { return m_slotSection; }

protected:
    bool OnIsValid() const override;

private:
    friend class CSessionReadMonitor;
    friend class CObjectFinder;
    friend class CHash;
    friend class CModule;

    CK_FUNCTION_LIST* m_functionList;
    CK_SESSION_HANDLE m_hSession;
    CModule* m_cryptokiModule;
    RUV::CObjectPtr<CCertificateStore> m_store;
    int m_cryptokiVersion;
    int m_slotId;
    mutable bool m_pssChecked;
    mutable bool m_pssSupported;
    bool m_sharedLock;
    RUV::CReadWriteSection* m_slotSection;
};

} // namespace SIG::CrypTokI
