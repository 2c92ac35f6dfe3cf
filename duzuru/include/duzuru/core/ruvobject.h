// Counted objects, smart pointers and scope guards.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace RUV {

class CError;

// Throws the shared, preallocated out-of-memory error (as RUV::CError*). Logs nothing.
[[noreturn]] void ThrowMemoryAllocateError();

// Pointer values below one page are never objects; every validity test goes through this.
inline bool IsObjectAddress(void const* p) noexcept
{
    return reinterpret_cast<std::uintptr_t>(p) >= 4096;
}

class PreReleaseLock;

// The interface of every counted object. There is no virtual destructor: an object
// deletes itself inside OnRelease and is never deleted through an IObject pointer.
class IObject {
public:
    void AddRef() { OnAddRef(); }
    void Release() { OnRelease(); }
    // False for a near-null address without reading the object.
    bool IsValid() const { return IsObjectAddress(this) && OnIsValid(); }

protected:
    ~IObject() = default;
    virtual void OnAddRef() = 0;
    virtual void OnRelease() = 0;
    virtual bool OnIsValid() const = 0;
};

// The object as a T (a pointer to a class with IObject as a base), or null when it is
// none or p is no object address: dynamic_cast<T>, cheaper when repeated. A cast from the
// virtual base searches the class's type information, yet within every object of one
// class the T part lies at the same distance from the IObject part. So each thread keeps,
// per T, the table pointer of the IObject part (one per class, and apart from the tables
// used during construction) and that distance from its last successful cast, and
// repeats the distance for the next object with the same table.
template <class T>
T ObjectCast(IObject* p) noexcept
{
    if (!IsObjectAddress(p))
        return nullptr;
    struct SLast {
        void const* pTable;
        std::ptrdiff_t nDistance;
    };
    static thread_local SLast t_last{nullptr, 0};
    void const* const pTable = *reinterpret_cast<void const* const*>(p);
    char* const pBase = reinterpret_cast<char*>(p);
    if (pTable == t_last.pTable)
        return reinterpret_cast<T>(pBase + t_last.nDistance);
    T const pResult = dynamic_cast<T>(p);
    if (pResult)
        t_last = SLast{pTable, reinterpret_cast<char const*>(pResult) - pBase};
    return pResult;
}

// The counted base. IObject is a virtual base so that a class implementing several
// interfaces that all derive from IObject still carries a single count.
class CObject : public virtual IObject {
public:
    CObject() noexcept : m_nRefCount(0) {}
    // The count is never copied: a copy is a new object that nobody references yet.
    CObject(CObject const&) noexcept : IObject(), m_nRefCount(0) {}
    CObject& operator=(CObject const&) noexcept { return *this; }
    virtual ~CObject();

    // Hides IObject's forms so that the address test happens before the conversion to
    // the virtual base, which reads the object.
    void AddRef() { OnAddRef(); }
    void Release() { OnRelease(); }
    bool IsValid() const { return IsObjectAddress(this) && OnIsValid(); }
    int32_t GetRefCount() const { return OnGetRefCount(); }

    // Counted objects come from the heap without the platform's allocation exception:
    // a failed allocation throws the shared out-of-memory error.
    static void* operator new(std::size_t nSize);
    static void* operator new[](std::size_t nSize);
    static void* operator new(std::size_t nSize, std::align_val_t nAlign);
    static void* operator new[](std::size_t nSize, std::align_val_t nAlign);
    static void* operator new(std::size_t, void* p) noexcept { return p; }
    static void operator delete(void* p) noexcept;
    static void operator delete[](void* p) noexcept;
    static void operator delete(void* p, std::align_val_t nAlign) noexcept;
    static void operator delete[](void* p, std::align_val_t nAlign) noexcept;
    static void operator delete(void*, void*) noexcept {}

protected:
    void OnAddRef() override;
    void OnRelease() override;
    bool OnIsValid() const override;
    virtual int32_t OnGetRefCount() const;
    // Called by OnRelease whenever the count has dropped to 1 or below, with the new
    // count. The returned lock is held until the release is complete.
    virtual PreReleaseLock OnRefCountChangeLow(int32_t nNewCount);

private:
    // The part of a release that reaches the low counts, kept apart from the common path.
    [[gnu::noinline]] void ReleaseLow(int32_t nOldCount);

    std::atomic<int32_t> m_nRefCount;
};

// The mutex of one object registered by its address, shared by the tracker entry and
// every lock taken on it. Its layout is private to the tracker.
class CReleaseMutex;

// The final-release guard an object carries itself: one word holding whether the object
// is registered, whether the guard is locked and how many threads wait for it. Taking and
// giving it back is an atomic instruction each, with no allocation and no lock shared with
// other objects; a waiter sleeps on the word. It lives and dies with its object, so it
// needs no entry anywhere. Only the tracker's guard forms use it.
class CReleaseGuard {
public:
    CReleaseGuard() noexcept = default;
    CReleaseGuard(CReleaseGuard const&) = delete;
    CReleaseGuard& operator=(CReleaseGuard const&) = delete;

private:
    friend class SelfDestructionTracker;
    friend class PreReleaseLock;

    static constexpr uint32_t kRegistered = 1;
    static constexpr uint32_t kLocked = 2;
    static constexpr uint32_t kWaiter = 4; // one waiting thread; the count fills the rest

    // Locks the guard of a registered object; false (and not locked) when the object is
    // not registered, also when that is learnt only after waiting.
    bool LockRegistered();
    bool LockRegisteredSlow();
    void Unlock() noexcept;
    // With the guard locked: takes the object out and unlocks, then waits until every
    // thread that was waiting has seen that, so the object may be freed.
    void UnregisterAndUnlock() noexcept;

    std::atomic<uint32_t> m_nState{0};
};

// Holds the lock of an object taken through the release of that object, and the action
// that takes the object out of its tracker. Movable, not copyable.
class PreReleaseLock {
public:
    using TCallback = void (*)(void* pContext, void const* pObject);

    PreReleaseLock() noexcept = default;
    // Shares pMutex (adds one share) and locks it; a failure to lock throws
    // std::system_error. The callback, when given, is called as pfn(pContext, pObject).
    PreReleaseLock(CReleaseMutex* pMutex, TCallback pfnCallback, void* pContext, void const* pObject);
    PreReleaseLock(PreReleaseLock&& other) noexcept;
    PreReleaseLock& operator=(PreReleaseLock&& other) noexcept;
    PreReleaseLock(PreReleaseLock const&) = delete;
    PreReleaseLock& operator=(PreReleaseLock const&) = delete;
    // Unlocks the mutex, then drops the callback and the share.
    ~PreReleaseLock()
    {
        if (m_pMutex || m_pGuard)
            Reset();
    }

    // Runs the callback if there is one (once). The lock of a guard is given back with
    // the registration: the object may be freed next, and its guard with it. A lock
    // taken afterwards finds the object unregistered and is empty.
    void unregisterObject()
    {
        if (m_pfnCallback || m_pGuard)
            RunCallback();
    }

    bool HasMutex() const noexcept { return m_pMutex != nullptr || m_pGuard != nullptr; }
    bool HasCallback() const noexcept { return m_pfnCallback != nullptr || m_pGuard != nullptr; }
    bool IsEmpty() const noexcept { return !HasMutex() && !HasCallback(); }

private:
    friend class SelfDestructionTracker;

    // Holds a guard that the caller has locked.
    explicit PreReleaseLock(CReleaseGuard* pLockedGuard) noexcept : m_pGuard(pLockedGuard) {}

    void Reset() noexcept;
    void RunCallback();

    CReleaseMutex* m_pMutex = nullptr;
    CReleaseGuard* m_pGuard = nullptr;
    TCallback m_pfnCallback = nullptr;
    void* m_pContext = nullptr;
    void const* m_pObject = nullptr;
};

// Registry of objects whose final release must be serialised against the handling of
// their count dropping to one. Two forms with the same rules:
//   - by guard: the object carries a CReleaseGuard and registers that. Nothing is shared
//     between objects, so this is the form for objects made and released by the
//     hundred thousand (the indirect objects of a file);
//   - by address: for an object that cannot carry a guard; the registry keeps a mutex per
//     address in a map behind a mutex of its own. Lock order: an object's mutex may be
//     held while the registry's mutex is taken, never the other way round.
class SelfDestructionTracker {
public:
    SelfDestructionTracker();
    ~SelfDestructionTracker();
    SelfDestructionTracker(SelfDestructionTracker const&) = delete;
    SelfDestructionTracker& operator=(SelfDestructionTracker const&) = delete;

    // The process-wide tracker; never destroyed, so releases during exit still find it.
    static SelfDestructionTracker& GetInstance();

    // Gives the object its own mutex; an address already registered keeps its mutex.
    void registerObject(void const* pObject);
    // Removes the entry if there is one; locks still sharing its mutex keep it alive.
    void unregisterObject(void const* pObject);
    // Empty for an unregistered address; otherwise holds the object's mutex locked and
    // unregisters the object when its callback runs.
    PreReleaseLock lock(void const* pObject);
    // Whether the address is registered (for diagnostics and tests).
    bool IsRegistered(void const* pObject) const;

    // The guard forms. A guard belongs to one object and needs no tracker state, so they
    // are the same for every tracker.
    static void registerObject(CReleaseGuard& guard) noexcept
    {
        guard.m_nState.fetch_or(CReleaseGuard::kRegistered);
    }
    // With the guard not locked by the caller.
    static void unregisterObject(CReleaseGuard& guard) noexcept
    {
        guard.m_nState.fetch_and(~CReleaseGuard::kRegistered);
    }
    // Empty for an unregistered guard; otherwise holds the guard locked, and its callback
    // unregisters the object and gives the guard back.
    static PreReleaseLock lock(CReleaseGuard& guard)
    {
        return guard.LockRegistered() ? PreReleaseLock(&guard) : PreReleaseLock();
    }
    static bool IsRegistered(CReleaseGuard const& guard) noexcept
    {
        return (guard.m_nState.load() & CReleaseGuard::kRegistered) != 0;
    }

private:
    struct CImpl;
    CImpl* m_pImpl;
};

inline bool CReleaseGuard::LockRegistered()
{
    uint32_t nState = kRegistered;
    // The common case, a registered guard nobody holds, is one exchange.
    if (m_nState.compare_exchange_strong(nState, kRegistered | kLocked, std::memory_order_acquire))
        return true;
    if (!(nState & kRegistered))
        return false;
    return LockRegisteredSlow();
}

// The validity test for a pointer that may be null or near-null: the address is checked
// before the object is touched in any way (the member form is only for real objects).
template <class T>
inline bool IsValidObject(T const* p)
{
    return IsObjectAddress(p) && p->IsValid();
}

// Holds one counted reference. On assignment the new object is referenced before the
// old one is released, so assigning the held pointer or an object that only the old
// one keeps alive is safe.
template <class T>
class CObjectPtr {
public:
    CObjectPtr() noexcept = default;
    CObjectPtr(T* p) : m_p(p) { AddRefOf(p); }
    CObjectPtr(CObjectPtr const& other) : m_p(other.m_p) { AddRefOf(m_p); }
    CObjectPtr(CObjectPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~CObjectPtr() { ReleaseOf(m_p); }

    CObjectPtr& operator=(T* p)
    {
        AddRefOf(p);
        ReleaseOf(m_p);
        m_p = p;
        return *this;
    }
    CObjectPtr& operator=(CObjectPtr const& other) { return *this = other.m_p; }
    CObjectPtr& operator=(CObjectPtr&& other) noexcept
    {
        if (this != &other) {
            T* pOld = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            ReleaseOf(pOld);
        }
        return *this;
    }

    operator T*() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    T* get() const noexcept { return m_p; }
    // The held pointer is a valid object: a usable address that reports itself valid.
    bool IsValid() const { return IsValidObject(m_p); }

    // Takes over a reference the caller already owns (no AddRef).
    void Attach(T* p)
    {
        ReleaseOf(m_p);
        m_p = p;
    }
    // Hands the reference to the caller (no Release).
    T* Detach() noexcept
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    static void AddRefOf(T* p)
    {
        if (IsObjectAddress(p)) {
            IObject* pObject = p;
            if (IsObjectAddress(pObject))
                pObject->AddRef();
        }
    }
    static void ReleaseOf(T* p)
    {
        if (IsObjectAddress(p)) {
            IObject* pObject = p;
            if (IsObjectAddress(pObject))
                pObject->Release();
        }
    }

    T* m_p = nullptr;
};

// Sole holder of one reference: takes a pointer over without adding a reference and
// releases it (never deletes it) when destroyed.
template <class T>
class COwnerPtr {
public:
    // An empty owner pointer for the life of the process.
    static COwnerPtr const null;

    COwnerPtr() noexcept = default;
    explicit COwnerPtr(T* p) noexcept : m_p(p) {}
    COwnerPtr(COwnerPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    COwnerPtr& operator=(COwnerPtr&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    COwnerPtr(COwnerPtr const&) = delete;
    COwnerPtr& operator=(COwnerPtr const&) = delete;
    ~COwnerPtr() { Reset(nullptr); }

    // Gives up the held reference and takes over p's.
    void Reset(T* p) noexcept
    {
        T* pOld = m_p;
        m_p = p;
        if (IsObjectAddress(pOld))
            pOld->Release();
    }
    T* Detach() noexcept
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    operator T*() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    T* get() const noexcept { return m_p; }

private:
    T* m_p = nullptr;
};

template <class T>
COwnerPtr<T> const COwnerPtr<T>::null{};

// Owns a plain (not counted) object and deletes it on Dispose() or at scope end.
template <class T>
class CAutoDisposePtr {
public:
    CAutoDisposePtr() noexcept = default;
    explicit CAutoDisposePtr(T* p) noexcept : m_p(p) {}
    CAutoDisposePtr(CAutoDisposePtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    CAutoDisposePtr& operator=(CAutoDisposePtr&& other) noexcept
    {
        if (this != &other) {
            Dispose();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }
    CAutoDisposePtr(CAutoDisposePtr const&) = delete;
    CAutoDisposePtr& operator=(CAutoDisposePtr const&) = delete;
    ~CAutoDisposePtr() { Dispose(); }

    void Dispose() noexcept
    {
        T* p = m_p;
        m_p = nullptr;
        delete p;
    }
    T* Detach() noexcept
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    operator T*() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    T* get() const noexcept { return m_p; }

private:
    T* m_p = nullptr;
};

// Sets a variable for the life of the guard and moves the earlier value back at the end,
// also when the scope is left by an exception.
template <class T>
class CValueGuard {
public:
    template <class U>
    CValueGuard(T& variable, U&& newValue) : m_pVariable(&variable), m_saved(variable)
    {
        variable = std::forward<U>(newValue);
    }
    CValueGuard(CValueGuard const&) = delete;
    CValueGuard& operator=(CValueGuard const&) = delete;
    ~CValueGuard() { *m_pVariable = std::move(m_saved); }

    T const& GetSaved() const noexcept { return m_saved; }

private:
    T* m_pVariable;
    T m_saved;
};

} // namespace RUV
