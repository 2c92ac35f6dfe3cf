#include <duzuru/system/ruvlibrary.h>

#include <duzuru/system/ruvfile.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

namespace RUV {

// The process-wide values, built when the library is loaded.
CFile g_tempDirectory;
std::atomic<bool> g_bTempDirectoryInitialized{false};
CBasicString<unsigned short> g_productname;
CBasicString<char> g_productnameA;
CBasicString<unsigned short> g_version;
CBasicString<char> g_versionA;
CBasicString<unsigned short> g_producer;
// Recursive: an initialise function may use the library object itself.
CCriticalSection g_section;

std::atomic<CLibrary*> CLibrary::m_pLibrary{nullptr};

namespace {

// The maker's web address, as a full URL and as the bare host name.
char const c_szMakerUrl[] = "https://www.vorlex.com";
char const c_szMakerHost[] = "www.vorlex.com";

void AppendAscii(CBasicString<unsigned short>& text, char const* szAscii)
{
    for (; *szAscii; ++szAscii)
        text += static_cast<unsigned short>(static_cast<unsigned char>(*szAscii));
}

// The caller holds the library lock.
void ComposeProducer(unsigned short const* szBase, unsigned short const* szSuffix)
{
    // Built apart, so that a base or suffix inside the producer itself stays readable.
    CBasicString<unsigned short> producer(szBase);
    if (szSuffix) {
        if (!producer.empty())
            producer += static_cast<unsigned short>(' ');
        producer += szSuffix;
    }
    g_producer = std::move(producer);
}

} // namespace

// ---------------------------------------------------------------------------
// Component handles

CLibraryHandle::CLibraryHandle(TInitialize pfnInitialize, TUninitialize pfnUninitialize) noexcept
    : m_bInitialized(false),
      m_bResult(false),
      m_pfnInitialize(pfnInitialize),
      m_pfnUninitialize(pfnUninitialize),
      m_pNext(nullptr),
      m_pPrevious(nullptr)
{
}

CLibraryHandle::~CLibraryHandle() = default;

// ---------------------------------------------------------------------------
// The library object

CLibrary::CLibrary() : m_bHasProxy(false), m_proxy(static_cast<char const*>(nullptr)), m_pFirstHandle(nullptr) {}

CLibrary::~CLibrary()
{
    // The latest initialised first, so components go in the reverse order of their start.
    while (CLibraryHandle* pHandle = m_pFirstHandle) {
        try {
            Uninitialize(*pHandle);
        } catch (...) {
            // A component that fails to stop still leaves the list, or this would not end.
            pHandle->m_bResult.store(false, std::memory_order_release);
            Unlink(*pHandle);
        }
    }
}

CLibrary* CLibrary::GetInstance()
{
    CLibrary* pLibrary = m_pLibrary.load(std::memory_order_acquire);
    if (pLibrary)
        return pLibrary;
    CMonitor monitor(&g_section);
    pLibrary = m_pLibrary.load(std::memory_order_relaxed);
    if (!pLibrary) {
        pLibrary = new (std::nothrow) CLibrary();
        if (!pLibrary)
            ThrowMemoryAllocateError();
        // Published only once complete.
        m_pLibrary.store(pLibrary, std::memory_order_release);
    }
    return pLibrary;
}

void CLibrary::Destroy()
{
    CMonitor monitor(&g_section);
    CLibrary* pLibrary = m_pLibrary.exchange(nullptr, std::memory_order_acq_rel);
    delete pLibrary;
}

bool CLibrary::Initialize(CLibraryHandle& handle)
{
    if (handle.IsInitialized())
        return true;
    CMonitor monitor(&g_section);
    if (!handle.IsInitialized() && handle.m_pfnInitialize) {
        // An exception leaves the flags as they were.
        bool const bResult = handle.m_pfnInitialize();
        handle.m_bResult.store(bResult, std::memory_order_release);
        handle.m_bInitialized.store(true, std::memory_order_release);
        if (bResult) {
            handle.m_pPrevious = nullptr;
            handle.m_pNext = m_pFirstHandle;
            if (m_pFirstHandle)
                m_pFirstHandle->m_pPrevious = &handle;
            m_pFirstHandle = &handle;
        }
    }
    return handle.HasRun() && handle.m_bResult.load(std::memory_order_acquire);
}

void CLibrary::Destroy(CLibraryHandle& handle)
{
    if (!handle.IsInitialized())
        return;
    CMonitor monitor(&g_section);
    if (handle.IsInitialized())
        Uninitialize(handle);
}

void CLibrary::Uninitialize(CLibraryHandle& handle)
{
    if (handle.m_pfnUninitialize)
        handle.m_pfnUninitialize();
    handle.m_bInitialized.store(true, std::memory_order_release);
    handle.m_bResult.store(false, std::memory_order_release);
    Unlink(handle);
}

void CLibrary::Unlink(CLibraryHandle& handle) noexcept
{
    if (handle.m_pPrevious)
        handle.m_pPrevious->m_pNext = handle.m_pNext;
    else if (m_pFirstHandle == &handle)
        m_pFirstHandle = handle.m_pNext;
    if (handle.m_pNext)
        handle.m_pNext->m_pPrevious = handle.m_pPrevious;
    handle.m_pNext = nullptr;
    handle.m_pPrevious = nullptr;
}

// ---------------------------------------------------------------------------
// Texts

void CLibrary::SetVersion(unsigned short const* szVersion)
{
    CMonitor monitor(&g_section);
    g_version = szVersion;
    g_versionA = CStringAdapter<unsigned short, char>(szVersion);
    CBasicString<unsigned short> suffix(g_version);
    AppendAscii(suffix, " (");
    AppendAscii(suffix, c_szMakerUrl);
    AppendAscii(suffix, ")");
    ComposeProducer(g_productname.data(), suffix.data());
}

unsigned short const* CLibrary::GetVersion()
{
    CMonitor monitor(&g_section);
    return g_version.empty() ? nullptr : g_version.data();
}

char const* CLibrary::GetVersionA()
{
    CMonitor monitor(&g_section);
    return g_versionA.empty() ? nullptr : g_versionA.data();
}

void CLibrary::SetProductName(unsigned short const* szName)
{
    CMonitor monitor(&g_section);
    g_productname = szName;
    // The sign may have no form in the locale's encoding; the letters always have.
    CBasicString<unsigned short> name8;
    for (uint64_t i = 0; i < g_productname.size(); ++i) {
        unsigned short const unit = g_productname[i];
        if (unit == 0x00AE)
            AppendAscii(name8, "(R)");
        else
            name8 += unit;
    }
    g_productnameA = CStringAdapter<unsigned short, char>(name8);
    CBasicString<unsigned short> suffix(g_version);
    AppendAscii(suffix, ", Vorlex (");
    AppendAscii(suffix, c_szMakerHost);
    AppendAscii(suffix, ")");
    ComposeProducer(g_productname.data(), suffix.data());
}

unsigned short const* CLibrary::GetProductName()
{
    CMonitor monitor(&g_section);
    return g_productname.empty() ? nullptr : g_productname.data();
}

char const* CLibrary::GetProductNameA()
{
    CMonitor monitor(&g_section);
    return g_productnameA.empty() ? nullptr : g_productnameA.data();
}

void CLibrary::SetProducer(unsigned short const* szBase, unsigned short const* szSuffix)
{
    CMonitor monitor(&g_section);
    ComposeProducer(szBase, szSuffix);
}

unsigned short const* CLibrary::GetProducer()
{
    CMonitor monitor(&g_section);
    return g_producer.data();
}

// ---------------------------------------------------------------------------
// Proxy

void CLibrary::SetProxy(CUri const* pProxy)
{
    if (!pProxy) {
        CWriteLock lock(m_proxySection);
        m_bHasProxy = false;
        return;
    }
    // Copied before the lock, so that running out of memory leaves the old proxy whole.
    CUri proxy(*pProxy);
    CWriteLock lock(m_proxySection);
    m_proxy = std::move(proxy);
    m_bHasProxy = true;
}

bool CLibrary::GetProxy(CUri& proxy)
{
    CReadLock lock(m_proxySection);
    if (!m_bHasProxy)
        return false;
    proxy = m_proxy;
    return true;
}

// ---------------------------------------------------------------------------
// Temporary directory

CFile* CLibrary::GetTempDirectory()
{
    if (!g_bTempDirectoryInitialized.load(std::memory_order_acquire)) {
        CMonitor monitor(&g_section);
        if (!g_bTempDirectoryInitialized.load(std::memory_order_relaxed)) {
            g_tempDirectory.SetTempDirectory();
            g_bTempDirectoryInitialized.store(true, std::memory_order_release);
        }
    }
    return &g_tempDirectory;
}

} // namespace RUV
