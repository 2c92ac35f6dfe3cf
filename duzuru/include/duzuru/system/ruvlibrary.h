// The process-wide library object: version, product name, producer text, the HTTP
// proxy of every online request, the per-thread pseudo-random state, and the components
// initialised through it.
#pragma once

#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvthread.h>
#include <duzuru/core/ruvuri.h>

#include <atomic>
#include <cstdint>

namespace RUV {

class CFile;
class CLibrary;

// A thread-local integer kept in the slot's pointer value itself: nothing is allocated
// per thread and every thread reads 0 at first.
template <class T>
class CTLSInteger : private CTLSBase {
    static_assert(sizeof(T) <= sizeof(void*), "the value lives in the slot's pointer");

public:
    CTLSInteger() = default;

    T Get() const { return static_cast<T>(reinterpret_cast<uintptr_t>(CTLSBase::Get())); }
    void Set(T value) { CTLSBase::Set(reinterpret_cast<void*>(static_cast<uintptr_t>(value))); }
};

// The registration of one component: the function that initialises it (true: ready)
// and the one that uninitialises it (may be null). The library object runs them and
// keeps the handles of the initialised components in a list. Handles are static objects
// of their components; the destructor does not unlink.
class CLibraryHandle {
public:
    using TInitialize = bool (*)();
    using TUninitialize = void (*)();

    CLibraryHandle(TInitialize pfnInitialize, TUninitialize pfnUninitialize) noexcept;
    virtual ~CLibraryHandle();

    CLibraryHandle(CLibraryHandle const&) = delete;
    CLibraryHandle& operator=(CLibraryHandle const&) = delete;

    // The component is ready: its last initialisation succeeded and it has not been
    // uninitialised since.
    bool IsInitialized() const noexcept
    {
        return m_bInitialized.load(std::memory_order_acquire) && m_bResult.load(std::memory_order_acquire);
    }
    // The initialise function has run (or the component was uninitialised since).
    bool HasRun() const noexcept { return m_bInitialized.load(std::memory_order_acquire); }

private:
    friend class CLibrary;

    std::atomic<bool> m_bInitialized;
    std::atomic<bool> m_bResult;
    TInitialize m_pfnInitialize;
    TUninitialize m_pfnUninitialize;
    CLibraryHandle* m_pNext;
    CLibraryHandle* m_pPrevious;
};

class CLibrary {
public:
    // The library object, created on first use; nothing in the system frees it.
    static CLibrary* GetInstance();
    // Deletes the library object (uninitialising every component, the latest first).
    // Only for tests: the object otherwise lives until the process ends.
    static void Destroy();

    // True when the component is initialised, now or before. A failed initialisation is
    // tried again at the next call. The initialise function runs under the recursive
    // library lock; an exception from it passes out and leaves the handle as it was.
    bool Initialize(CLibraryHandle& handle);
    bool Initialize(CLibraryHandle* pHandle) { return pHandle && Initialize(*pHandle); }
    // Uninitialises one initialised component; nothing for any other handle.
    void Destroy(CLibraryHandle& handle);
    void Destroy(CLibraryHandle* pHandle)
    {
        if (pHandle)
            Destroy(*pHandle);
    }

    // The texts are the stored ones, valid until the same value is set again; the
    // version and product name getters answer null while the text is empty.
    void SetVersion(unsigned short const* szVersion);
    unsigned short const* GetVersion();
    char const* GetVersionA();
    // The 8-bit form has "(R)" in place of each registered sign.
    void SetProductName(unsigned short const* szName);
    unsigned short const* GetProductName();
    char const* GetProductNameA();
    // The base (null: empty), then, for a suffix that is not null, a blank when the base
    // is not empty and the suffix.
    void SetProducer(unsigned short const* szBase, unsigned short const* szSuffix);
    // Never null; empty while nothing was set.
    unsigned short const* GetProducer();

    // A null pointer clears the proxy.
    void SetProxy(CUri const* pProxy);
    // Copies the proxy into the URI and answers true; false, the URI untouched, without one.
    bool GetProxy(CUri& proxy);

    // A seed from the time, the processor time used and two addresses, through MD5.
    uint32_t GetRandSeed();
    // The next number of the calling thread's sequence (0 to RAND_MAX): seeded on first
    // use, drawn with rand_r, the advanced state stored back. Not for secrets.
    int GetRandomNumber();

    // The process-wide temporary directory, filled on first use.
    static CFile* GetTempDirectory();

    static std::atomic<CLibrary*> m_pLibrary;

private:
    CLibrary();
    virtual ~CLibrary();
    CLibrary(CLibrary const&) = delete;
    CLibrary& operator=(CLibrary const&) = delete;

    void Uninitialize(CLibraryHandle& handle);
    void Unlink(CLibraryHandle& handle) noexcept;

    bool m_bHasProxy;
    CUri m_proxy;
    CReadWriteSection m_proxySection;

public:
    // The calling thread's pseudo-random state; 0 in a thread that has not drawn yet.
    CTLSInteger<unsigned int> m_randState;

private:
    // The latest initialised component, head of the list of all initialised ones.
    CLibraryHandle* m_pFirstHandle;
};

} // namespace RUV
