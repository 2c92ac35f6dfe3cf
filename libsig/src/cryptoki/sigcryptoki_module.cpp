// Loading Cryptoki modules once per path, listing their slots, opening and ending sessions,
// and tearing every module down.
#include "cryptoki/sigcryptoki_internal.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace SIG::CrypTokI {

namespace {

// Teardown at process exit, registered after each module that loaded: a handler runs
// before the static destructors of libraries loaded earlier, so every module is still
// whole when it is finalised. The first handler to run tears all modules down.
void TeardownAtExit()
{
    RUV::CLibrary::GetInstance()->Destroy(CModule::m_handle);
}

// The text of a fixed-size blank-padded Cryptoki field: the first n bytes, trailing
// blanks removed, read as UTF-8.
RUV::CBasicString<unsigned short> PaddedText(unsigned char const* p, size_t n)
{
    // The length is tested first, so an all-blank field ends at zero and gives an empty text
    // instead of reading before the array. Five bytes holding "AB" and three blanks give "AB".
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return Utf16(reinterpret_cast<char const*>(p), n);
}

} // namespace

// Loads a module and hands out a borrowed pointer, null on failure with the last error set by
// GetLibrary. A path loaded before is a failure too, not a second way to the same module.
CModule* CModule::Create(char const* szPath)
{
    // The registry's reference keeps the module alive once this reference goes.
    RUV::CObjectPtr<CModule> const pModule = m_handle.GetLibrary(szPath);
    return pModule.get();
}

// Loads, initialises and registers a module, in that order. Registration comes last, so OnDestroy
// meets only modules whose C_Initialize succeeded and whose function list is set; a failure before
// it just drops the new object with its local pointer.
RUV::CObjectPtr<CModule> CModule::CLibraryHandle::GetLibrary(char const* szPath)
{
    RUV::CLastErrorSetter setter;
    if (!m_handle.IsInitialized() && !RUV::CLibrary::GetInstance()->Initialize(m_handle)) {
        setter.Propagate();
        return nullptr;
    }
    if (!szPath) {
        setter.Set(Error(kErrArgument, {"The library is not a PKCS#11 module."}));
        return nullptr;
    }
    // Held from the lookup to the registration, so two threads that load the same path cannot both
    // find it absent.
    RUV::CMonitor const lock(&m_section);
    if (m_module.GetEntry(szPath)) {
        setter.Set(Error(kErrLoaded, {"The module has been loaded already by this application."}));
        return nullptr;
    }
    RUV::CObjectPtr<CModule> pModule = new CModule(szPath);
    if (!pModule->IsValid()) {
        RUV_LOG_ERROR("CreateSession(): {}", Utf8(pModule->GetErrorMessage()));
        setter.Set(ErrorW(kErrNotFound, {pModule->GetErrorMessage()}));
        return nullptr;
    }
    auto const pfnGetFunctionList = reinterpret_cast<CK_C_GetFunctionList>(pModule->GetSymbolAddress("C_GetFunctionList"));
    if (!pfnGetFunctionList) {
        RUV_LOG_ERROR("CreateSession(): Function list not available");
        setter.Set(Error(kErrArgument, {"The library is not a PKCS#11 module."}));
        return nullptr;
    }
    CK_RV rv = pfnGetFunctionList(&pModule->m_functionList);
    if (rv != CKR_OK || !pModule->m_functionList) {
        // A list pointer left null counts as a failure too: every call goes through it.
        CRYPTOKI_LOG_RV("C_GetFunctionList()", rv != CKR_OK ? rv : CKR_GENERAL_ERROR);
        pModule->m_functionList = nullptr;
        setter.Set(Error(kErrArgument, {"Unable to get PKCS#11 interface from module."}));
        return nullptr;
    }
    // Zeroed, so no mutex callbacks are passed; with CKF_OS_LOCKING_OK this tells the module that
    // several threads may call it and that it may lock with the system's own primitives.
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    rv = pModule->m_functionList->C_Initialize ? pModule->m_functionList->C_Initialize(&args) : CKR_GENERAL_ERROR;
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_Initialize()", rv);
        setter.Set(ErrorW(kErrArgument, {Utf16("Error "), RVtoString(rv), Utf16(" initializing PKCS#11 module.")}));
        return nullptr;
    }
    // This is the registry's own reference, since AddEntry gets a bare pointer. OnDestroy gives it
    // back with Release.
    pModule->AddRef();
    m_module.AddEntry(szPath, pModule.get());
    std::atexit(TeardownAtExit);
    return pModule;
}

// Ends a module's sessions before C_Finalize, as closing them needs an initialised module, and
// releases it only afterwards, because the function list belongs to the loaded library. The
// registry is cleared after the walk, so the positions stay valid while it runs.
void CModule::CLibraryHandle::OnDestroy()
{
    for (int i = m_module.GetBegin(); i != m_module.GetEnd(); i = m_module.GetNext(i)) {
        CModule* const pModule = m_module.GetValue(i);
        if (!pModule)
            continue;
        pModule->EndSessions();
        CK_RV const rv = pModule->m_functionList->C_Finalize(nullptr);
        if (rv != CKR_OK)
            CRYPTOKI_LOG_RV("C_Finalize()", rv);
        pModule->Release();
    }
    m_module.Clear();
}

// Finds or makes the lock of a slot, keyed by the bytes of the slot number. Sessions on the same
// slot and GetSlotInfos thereby meet on one section; the module section keeps two threads from
// making two.
RUV::CReadWriteSection* CModule::CreateSection(int nSlotId)
{
    RUV::CMonitor const lock(&CLibraryHandle::m_section);
    auto* pSection = static_cast<RUV::CReadWriteSection*>(m_slotSections.GetEntry(&nSlotId, sizeof nSlotId));
    if (!pSection) {
        pSection = new RUV::CReadWriteSection();
        m_slotSections.AddEntry(&nSlotId, sizeof nSlotId, pSection);
    }
    return pSection;
}

// Lists the slots that hold a token by asking for the count first and then for the numbers. The
// array is written only after success.
bool CModule::GetSlotIDs(RUV::CBasicArray<int>& slotIds)
{
    RUV::CLastErrorSetter setter;
    RUV::CMonitor const lock(&CLibraryHandle::m_section);
    std::vector<CK_SLOT_ID> buffer;
    CK_ULONG nCount = 0;
    bool bDone = false;
    // A token plugged in between the two calls makes the buffer too small, and only that answer is
    // retried: counted 2, now 3, so the next round counts 3. Ten rounds bound the loop.
    for (int nAttempt = 0; nAttempt < 10 && !bDone; ++nAttempt) {
        nCount = 0;
        CK_RV rv = m_functionList->C_GetSlotList(CK_TRUE, nullptr, &nCount);
        if (rv != CKR_OK) {
            CRYPTOKI_LOG_RV("C_GetSlotList(nullptr)", rv);
            break;
        }
        if (nCount > kMaxSlotCount) {
            // A count no module can mean: refused before it sizes anything.
            CRYPTOKI_LOG_RV("C_GetSlotList(nullptr)", CKR_GENERAL_ERROR);
            break;
        }
        buffer.assign(nCount, 0);
        CK_ULONG nReturned = nCount;
        // With a count of zero the pointer is null and the call merely asks for the count again.
        // Should it now say 1, the minimum below still gives 0, as the buffer is empty.
        rv = m_functionList->C_GetSlotList(CK_TRUE, nCount ? buffer.data() : nullptr, &nReturned);
        if (rv == CKR_BUFFER_TOO_SMALL) {
            CRYPTOKI_LOG_RV("C_GetSlotList(buffer)", rv);
            continue;
        }
        if (rv != CKR_OK) {
            CRYPTOKI_LOG_RV("C_GetSlotList(buffer)", rv);
            break;
        }
        // Never more than the buffer holds, whatever the module says.
        nCount = nReturned < nCount ? nReturned : nCount;
        bDone = true;
    }
    if (!bDone) {
        setter.Set(Error(kErrUnsupportedOperation, {"Unable to retrieve the list of connected PKCS#11 devices."}));
        return false;
    }
    slotIds.SetSize(static_cast<int>(nCount));
    for (CK_ULONG i = 0; i < nCount; ++i)
        slotIds[static_cast<int>(i)] = static_cast<int>(buffer[i]);
    return true;
}

// Takes the slot's section shared, so it can run beside other readers of the slot. Both texts are
// left as they were when the call fails.
bool CModule::GetSlotInfos(int nSlotId, RUV::CBasicString<unsigned short>& description,
                           RUV::CBasicString<unsigned short>& manufacturer)
{
    RUV::CReadWriteSection* const pSection = CreateSection(nSlotId);
    RUV::CReadLock const lock(*pSection);
    CK_SLOT_INFO info;
    std::memset(&info, 0, sizeof info);
    CK_RV const rv = m_functionList->C_GetSlotInfo(static_cast<CK_SLOT_ID>(nSlotId), &info);
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_GetSlotInfo()", rv);
        return false;
    }
    description = PaddedText(info.slotDescription, sizeof info.slotDescription - 1);
    manufacturer = PaddedText(info.manufacturerID, sizeof info.manufacturerID - 1);
    return true;
}

void CModule::EndSessions()
{
    RUV::CMonitor const lock(&CLibraryHandle::m_section);
    if (m_sessions.GetCount() == 0)
        return;
    // The library writes nothing to the console: the two lines go to the log.
    RUV_LOG_WARN(" * Unloading PKCS#11 module that still has open sessions.");
    RUV_LOG_WARN("   Please end all sessions before termination.");
    // EndSession removes the session from this list, so each round starts again at the beginning
    // instead of stepping on from a deleted entry. It also enters the section held here, which
    // therefore has to admit the same thread twice.
    while (m_sessions.GetCount() > 0) {
        CSession* pFirst = nullptr;
        for (int i = m_sessions.GetBegin(); i != m_sessions.GetEnd() && !pFirst; i = m_sessions.GetNext(i))
            pFirst = m_sessions.GetAt(i);
        if (!pFirst)
            break;
        pFirst->EndSession();
    }
}

// Sessions

CSession::CSession(RUV::CObjectPtr<CModule> const& pModule, int nSlotId, bool bReadOnly)
    : m_functionList(pModule ? pModule->m_functionList : nullptr),
      m_hSession(0),
      m_cryptokiModule(pModule.get()),
      m_cryptokiVersion(m_functionList ? (m_functionList->version.major << 8) | m_functionList->version.minor : 0),
      m_slotId(nSlotId),
      m_pssChecked(false),
      m_pssSupported(false),
      m_sharedLock(pModule ? pModule->m_fullParallelization : false),
      m_slotSection(pModule ? pModule->CreateSection(nSlotId) : nullptr)
{
    // From here a failure shows only in m_hSession staying 0 and in the last error; Create turns
    // that into a null pointer.
    RUV::CLastErrorSetter setter;
    if (!m_cryptokiModule || !m_functionList) {
        setter.Set(Error(kErrArgument, {"Invalid module."}));
        return;
    }
    CK_RV rv;
    {
        CSessionReadMonitor const monitor(this);
        // Cryptoki demands CKF_SERIAL_SESSION of every session. Without CKF_RW_SESSION, token
        // objects cannot be created or destroyed.
        CK_FLAGS const flags = bReadOnly ? CKF_SERIAL_SESSION : (CKF_SERIAL_SESSION | CKF_RW_SESSION);
        rv = m_functionList->C_OpenSession(static_cast<CK_SLOT_ID>(nSlotId), flags, nullptr, nullptr, &m_hSession);
    }
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_OpenSession()", rv);
        m_hSession = 0;
        switch (rv) {
        case CKR_SESSION_COUNT:
            setter.Set(Error(kErrUnsupportedOperation, {"Max session count reached."}));
            break;
        case CKR_SESSION_PARALLEL_NOT_SUPPORTED:
            setter.Set(Error(kErrUnsupportedOperation, {"No parallel sessions supported."}));
            break;
        case CKR_TOKEN_NOT_PRESENT:
            setter.Set(Error(kErrNotFound, {"Token not present."}));
            break;
        case CKR_TOKEN_WRITE_PROTECTED:
            setter.Set(Error(kErrPermission, {"Keystore is write protected."}));
            break;
        default:
            setter.Set(ErrorW(kErrUnsupportedOperation, {Utf16("Error "), RVtoString(rv), Utf16(" opening the session.")}));
            break;
        }
    }
    RUV::CMonitor const lock(&CModule::CLibraryHandle::m_section);
    // The list gets a bare pointer, also for a session that failed to open; the destructor's
    // EndSession takes it out again.
    m_cryptokiModule->m_sessions.Add(this);
}

CSession::~CSession()
{
    EndSession();
}

RUV::CObjectPtr<CSession> CSession::Create(RUV::CObjectPtr<CModule> const& pModule, int nSlotId, bool bReadOnly)
{
    RUV::CObjectPtr<CSession> pSession = new CSession(pModule, nSlotId, bReadOnly);
    if (pSession->m_hSession != 0)
        return pSession;
    // Ending it must not replace the opening's error.
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    pSession = nullptr;
    return nullptr;
}

// Can be called again, as the destructor does after an explicit end: the handle is then 0 and the
// module null, so nothing is closed twice. The store goes first, while the session is still open.
void CSession::EndSession()
{
    RUV::CMonitor const lock(&CModule::CLibraryHandle::m_section);
    m_store = nullptr;
    if (m_cryptokiModule)
        m_cryptokiModule->m_sessions.Delete(this);
    if (m_hSession != 0) {
        CK_RV const rv = m_functionList->C_CloseSession(m_hSession);
        if (rv != CKR_OK)
            CRYPTOKI_LOG_RV("C_CloseSession()", rv);
    }
    m_hSession = 0;
    m_cryptokiModule = nullptr;
}

} // namespace SIG::CrypTokI
