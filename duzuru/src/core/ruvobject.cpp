/*
 * Counts references, destroys an object when the last one goes, and lets other threads hold that
 * destruction off. OnRelease settles high counts alone and passes the rest to ReleaseLow, which
 * holds the lock from OnRefCountChangeLow while it unregisters and deletes the object. Such a lock
 * rests either on the futex word of a CReleaseGuard or on a CReleaseMutex that
 * SelfDestructionTracker keeps per registered address. The tracker gives its own mutex back before
 * it waits for an object's, because unregistering takes the two in the opposite order.
 */
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <climits>
#include <mutex>
#include <new>
#include <unordered_map>

#include <linux/futex.h>
#include <sched.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace RUV {

// What is thrown is a pointer, so a handler has to catch a pointer type; one for std::bad_alloc
// does not see it.
void ThrowMemoryAllocateError()
{
    throw const_cast<CError*>(CError::GetMemoryAllocateError());
}

// ---------------------------------------------------------------------------------------
// CObject

namespace {

// No heap hands out more than half the address space; such requests fail without asking it.
constexpr std::size_t c_nMaxAllocation = static_cast<std::size_t>(PTRDIFF_MAX);

} // namespace

CObject::~CObject()
{
    // The destructor carries on whatever the count is. Anything but 0 means that references are
    // still held or that too many were released.
    int32_t const nCount = m_nRefCount.load();
    if (nCount != 0)
        RUV_LOG_ERROR("m_nRefCount == {:d}", nCount);
}

// Until the process starts its first thread nobody can race on a count, and a plain
// read and write are much cheaper than a locked instruction (the C++ runtime makes the
// same choice for its shared pointers). Thread creation orders everything before it.
void CObject::OnAddRef()
{
    if (__libc_single_threaded)
        m_nRefCount.store(m_nRefCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    else
        m_nRefCount.fetch_add(1);
}

// The old count decides the path. From 3 to 2 nothing more happens; from 2 to 1 ReleaseLow runs
// the low-count hook but keeps the object; from 1 to 0 it also deletes it. The object may be gone
// when this returns.
void CObject::OnRelease()
{
    int32_t nOldCount;
    if (__libc_single_threaded) {
        nOldCount = m_nRefCount.load(std::memory_order_relaxed);
        m_nRefCount.store(nOldCount - 1, std::memory_order_relaxed);
    } else {
        nOldCount = m_nRefCount.fetch_sub(1);
    }
    if (nOldCount > 2)
        return;
    ReleaseLow(nOldCount);
}

void CObject::ReleaseLow(int32_t nOldCount)
{
    if (nOldCount <= 0)
        RUV_LOG_ERROR("nOldCount == {:d} (should be 1)", nOldCount);
    // Held through the destruction: a concurrent low-count handling of this object waits.
    PreReleaseLock lock = OnRefCountChangeLow(nOldCount - 1);
    if (nOldCount == 1) {
        // Unregistering comes before the delete, so that the address is no longer registered once
        // its memory can be reused. With a guard it also waits until nobody is using the word
        // inside the object.
        lock.unregisterObject();
        delete this;
    }
}

bool CObject::OnIsValid() const
{
    RUV_LOG_ERROR("RUV Object: IsValid() not implemented.");
    return false;
}

int32_t CObject::OnGetRefCount() const
{
    return m_nRefCount.load();
}

// The default is an empty lock, so a release waits for nobody. An override that returns a filled
// one makes ReleaseLow hold it; the argument is the new count, not the old one.
PreReleaseLock CObject::OnRefCountChangeLow(int32_t)
{
    return PreReleaseLock();
}

// The nothrow form returns null on failure, so an exhausted heap and an oversized request both end
// in ThrowMemoryAllocateError instead of std::bad_alloc. The other three forms work the same way.
void* CObject::operator new(std::size_t nSize)
{
    void* p = nSize <= c_nMaxAllocation ? ::operator new(nSize, std::nothrow) : nullptr;
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

void* CObject::operator new[](std::size_t nSize)
{
    void* p = nSize <= c_nMaxAllocation ? ::operator new[](nSize, std::nothrow) : nullptr;
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

void* CObject::operator new(std::size_t nSize, std::align_val_t nAlign)
{
    void* p = nSize <= c_nMaxAllocation ? ::operator new(nSize, nAlign, std::nothrow) : nullptr;
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

void* CObject::operator new[](std::size_t nSize, std::align_val_t nAlign)
{
    void* p = nSize <= c_nMaxAllocation ? ::operator new[](nSize, nAlign, std::nothrow) : nullptr;
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

void CObject::operator delete(void* p) noexcept
{
    ::operator delete(p);
}

void CObject::operator delete[](void* p) noexcept
{
    ::operator delete[](p);
}

void CObject::operator delete(void* p, std::align_val_t nAlign) noexcept
{
    ::operator delete(p, nAlign);
}

void CObject::operator delete[](void* p, std::align_val_t nAlign) noexcept
{
    ::operator delete[](p, nAlign);
}

// ---------------------------------------------------------------------------------------
// The mutex of a registered object, shared between the tracker entry and its locks.

class CReleaseMutex {
public:
    std::mutex m_mutex;
    // Starts at 1 for the creator, whose share passes to the tracker entry.
    std::atomic<int32_t> m_nShares{1};

    void AddShare() noexcept { m_nShares.fetch_add(1); }
    void DropShare() noexcept
    {
        // fetch_sub returns the old value, so 1 means this was the last share. The caller must not
        // touch the mutex afterwards.
        if (m_nShares.fetch_sub(1) == 1)
            delete this;
    }
};

// ---------------------------------------------------------------------------------------
// CReleaseGuard

namespace {

// Sleeps while the word still holds nExpected (returns at once when it does not).
void WaitOnWord(std::atomic<uint32_t>& word, uint32_t nExpected) noexcept
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, nExpected, nullptr, nullptr, 0);
}

void WakeOnWord(std::atomic<uint32_t>& word, int nThreads) noexcept
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, nThreads, nullptr, nullptr, 0);
}

} // namespace

// Returns true with the lock held, or false if the object was unregistered meanwhile. The word
// holds the flags kRegistered and kLocked, with the number of waiters counted above them in steps
// of kWaiter.
bool CReleaseGuard::LockRegisteredSlow()
{
    // Counted as a waiter before the state is looked at, so that whoever unlocks after
    // this point wakes us.
    uint32_t nState = m_nState.fetch_add(kWaiter) + kWaiter;
    for (;;) {
        if (!(nState & kRegistered)) {
            m_nState.fetch_sub(kWaiter);
            return false;
        }
        if (!(nState & kLocked)) {
            // Taking the lock and leaving the waiters is one exchange, so no other thread sees a
            // half-done state. If it fails, nState has been reloaded and the tests start again.
            if (m_nState.compare_exchange_weak(nState, (nState | kLocked) - kWaiter, std::memory_order_acquire))
                return true;
            continue;
        }
        // A wake-up promises nothing, since another thread may have taken the lock first; the
        // state is therefore read and tested again.
        WaitOnWord(m_nState, nState);
        nState = m_nState.load();
    }
}

void CReleaseGuard::Unlock() noexcept
{
    // The caller must hold the lock: the subtraction clears kLocked only while that bit is set.
    // The old value tells whether a waiter needs waking.
    uint32_t const nState = m_nState.fetch_sub(kLocked, std::memory_order_release);
    if (nState >= kWaiter)
        WakeOnWord(m_nState, 1);
}

void CReleaseGuard::UnregisterAndUnlock() noexcept
{
    // Both flags go in one step, so no waiter can take the lock between the unlocking and the
    // unregistering.
    uint32_t const nState = m_nState.fetch_and(~(kRegistered | kLocked), std::memory_order_acq_rel);
    if (nState < kWaiter)
        return;
    // Every waiter leaves once it sees the object unregistered; the guard (and the object
    // around it) is not freed before the last of them has.
    WakeOnWord(m_nState, INT_MAX);
    while (m_nState.load(std::memory_order_acquire) != 0)
        sched_yield();
}

// ---------------------------------------------------------------------------------------
// PreReleaseLock

PreReleaseLock::PreReleaseLock(CReleaseMutex* pMutex, TCallback pfnCallback, void* pContext,
                               void const* pObject)
{
    if (pMutex) {
        pMutex->m_mutex.lock(); // throws std::system_error; nothing is shared then
        pMutex->AddShare();
    }
    m_pMutex = pMutex;
    m_pfnCallback = pfnCallback;
    m_pContext = pContext;
    m_pObject = pObject;
}

PreReleaseLock::PreReleaseLock(PreReleaseLock&& other) noexcept
    : m_pMutex(other.m_pMutex), m_pGuard(other.m_pGuard), m_pfnCallback(other.m_pfnCallback),
      m_pContext(other.m_pContext), m_pObject(other.m_pObject)
{
    // The source is emptied so that the mutex or guard is released once, by the new owner.
    other.m_pMutex = nullptr;
    other.m_pGuard = nullptr;
    other.m_pfnCallback = nullptr;
    other.m_pContext = nullptr;
    other.m_pObject = nullptr;
}

PreReleaseLock& PreReleaseLock::operator=(PreReleaseLock&& other) noexcept
{
    if (this != &other) {
        // Whatever this lock holds is released before it takes over the other's. The test for
        // self-assignment keeps it from releasing the lock it is about to keep.
        Reset();
        m_pMutex = other.m_pMutex;
        m_pGuard = other.m_pGuard;
        m_pfnCallback = other.m_pfnCallback;
        m_pContext = other.m_pContext;
        m_pObject = other.m_pObject;
        other.m_pMutex = nullptr;
        other.m_pGuard = nullptr;
        other.m_pfnCallback = nullptr;
        other.m_pContext = nullptr;
        other.m_pObject = nullptr;
    }
    return *this;
}

void PreReleaseLock::Reset() noexcept
{
    if (m_pMutex) {
        // Unlock first: dropping the share may delete the mutex.
        m_pMutex->m_mutex.unlock();
        m_pMutex->DropShare();
        m_pMutex = nullptr;
    }
    if (m_pGuard) {
        m_pGuard->Unlock();
        m_pGuard = nullptr;
    }
    // The callback is forgotten, not run; giving up a lock leaves the object registered.
    m_pfnCallback = nullptr;
    m_pContext = nullptr;
    m_pObject = nullptr;
}

void PreReleaseLock::RunCallback()
{
    // A guard is unregistered and unlocked together, so the pointer is cleared to keep Reset from
    // unlocking again. On the callback path the mutex stays locked until Reset.
    if (CReleaseGuard* pGuard = m_pGuard) {
        m_pGuard = nullptr;
        pGuard->UnregisterAndUnlock();
        return;
    }
    TCallback pfn = m_pfnCallback;
    m_pfnCallback = nullptr;
    pfn(m_pContext, m_pObject);
}

// ---------------------------------------------------------------------------------------
// SelfDestructionTracker

struct SelfDestructionTracker::CImpl {
    mutable std::mutex m_mutex;
    // Each entry owns one share of its mutex.
    std::unordered_map<void const*, CReleaseMutex*> m_objects;
};

namespace {

void UnregisterFromTracker(void* pTracker, void const* pObject)
{
    static_cast<SelfDestructionTracker*>(pTracker)->unregisterObject(pObject);
}

} // namespace

SelfDestructionTracker::SelfDestructionTracker()
{
    m_pImpl = new (std::nothrow) CImpl;
    if (!m_pImpl)
        ThrowMemoryAllocateError();
}

SelfDestructionTracker::~SelfDestructionTracker()
{
    for (auto& entry : m_pImpl->m_objects)
        entry.second->DropShare();
    delete m_pImpl;
}

SelfDestructionTracker& SelfDestructionTracker::GetInstance()
{
    // Created on first use and not deleted, so objects destroyed late in process exit still find
    // it.
    static SelfDestructionTracker* const s_pTracker = new SelfDestructionTracker;
    return *s_pTracker;
}

void SelfDestructionTracker::registerObject(void const* pObject)
{
    std::lock_guard guard(m_pImpl->m_mutex);
    // Registering an address twice changes nothing, so one unregistration is enough.
    if (m_pImpl->m_objects.count(pObject))
        return;
    auto* pMutex = new (std::nothrow) CReleaseMutex;
    if (!pMutex)
        ThrowMemoryAllocateError();
    try {
        m_pImpl->m_objects.emplace(pObject, pMutex);
    } catch (std::bad_alloc const&) {
        pMutex->DropShare();
        ThrowMemoryAllocateError();
    }
}

void SelfDestructionTracker::unregisterObject(void const* pObject)
{
    CReleaseMutex* pMutex = nullptr;
    {
        std::lock_guard guard(m_pImpl->m_mutex);
        auto it = m_pImpl->m_objects.find(pObject);
        if (it == m_pImpl->m_objects.end())
            return;
        pMutex = it->second;
        m_pImpl->m_objects.erase(it);
    }
    // Only the entry's share goes. With one lock still out the count falls from 2 to 1, and that
    // lock's Reset frees the mutex.
    pMutex->DropShare();
}

PreReleaseLock SelfDestructionTracker::lock(void const* pObject)
{
    CReleaseMutex* pMutex = nullptr;
    {
        std::lock_guard guard(m_pImpl->m_mutex);
        auto it = m_pImpl->m_objects.find(pObject);
        if (it == m_pImpl->m_objects.end())
            return PreReleaseLock();
        pMutex = it->second;
        // Taken while the registry is locked; otherwise a concurrent unregisterObject could free
        // the mutex before it is waited for.
        pMutex->AddShare();
    }
    // Wait for the object's mutex only after the registry's mutex is given back.
    struct SShare {
        CReleaseMutex* p;
        // Gives the temporary share back even if locking throws. By then a successful lock has its
        // own: the count goes from 1 to 2 to 3 and returns to 2.
        ~SShare() { p->DropShare(); }
    } share{pMutex};
    return PreReleaseLock(pMutex, &UnregisterFromTracker, this, pObject);
}

bool SelfDestructionTracker::IsRegistered(void const* pObject) const
{
    std::lock_guard guard(m_pImpl->m_mutex);
    return m_pImpl->m_objects.count(pObject) != 0;
}

} // namespace RUV
