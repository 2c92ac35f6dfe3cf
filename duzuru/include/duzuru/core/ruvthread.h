// Locks, events, thread-safe counted objects, threads and thread-local slots.
#pragma once

#include <duzuru/core/ruvobject.h>

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <sys/time.h>
#include <time.h>

namespace RUV {

// A recursive mutex: the holder may enter again and must leave as often. When the
// system mutex cannot be set up the section locks nothing and Enter and Leave fail.
class CCriticalSection {
public:
    CCriticalSection();
    virtual ~CCriticalSection();

    CCriticalSection(CCriticalSection const&) = delete;
    CCriticalSection& operator=(CCriticalSection const&) = delete;

    bool Enter();
    bool Leave();

private:
    friend class CEvent;

    pthread_mutex_t* m_pMutex;
};

// Holds a critical section for one scope; a null section is allowed and does nothing.
class CMonitor {
public:
    explicit CMonitor(CCriticalSection* pSection);
    virtual ~CMonitor();

    CMonitor(CMonitor const&) = delete;
    CMonitor& operator=(CMonitor const&) = delete;

private:
    CCriticalSection* m_pSection;
};

// Many readers or one writer; the preference between them is the platform's. Without a
// system lock (set-up failed, logged) every operation succeeds without locking.
class CReadWriteSection {
public:
    CReadWriteSection();
    ~CReadWriteSection();

    CReadWriteSection(CReadWriteSection const&) = delete;
    CReadWriteSection& operator=(CReadWriteSection const&) = delete;

    bool EnterRead();
    bool LeaveRead();
    bool EnterWrite();
    bool LeaveWrite();

private:
    pthread_rwlock_t* m_pLock;
};

// Holds the reader or the writer side of a section for one scope.
class CReadLock {
public:
    explicit CReadLock(CReadWriteSection& section) : m_section(section) { m_section.EnterRead(); }
    ~CReadLock() { m_section.LeaveRead(); }
    CReadLock(CReadLock const&) = delete;
    CReadLock& operator=(CReadLock const&) = delete;

private:
    CReadWriteSection& m_section;
};

class CWriteLock {
public:
    explicit CWriteLock(CReadWriteSection& section) : m_section(section) { m_section.EnterWrite(); }
    ~CWriteLock() { m_section.LeaveWrite(); }
    CWriteLock(CWriteLock const&) = delete;
    CWriteLock& operator=(CWriteLock const&) = delete;

private:
    CReadWriteSection& m_section;
};

// An event that is signalled and waited for. With manual reset a signal wakes every
// waiter and stays until Reset; with automatic reset it wakes one waiter and the first
// successful wait consumes it.
class CEvent {
public:
    explicit CEvent(bool bManualReset);
    virtual ~CEvent();

    CEvent(CEvent const&) = delete;
    CEvent& operator=(CEvent const&) = delete;

    // True when the waiters could be woken.
    bool Signal();
    bool Reset();
    // nTimeoutMs -1 waits without limit; any other negative time-out has passed already.
    // True when the event was signalled, false when the time-out passed first.
    bool Wait(int nTimeoutMs);

    // The absolute time nTimeoutMs after now, on the clock of the condition variable,
    // with the nanoseconds in 0 to 999,999,999.
    static timespec Deadline(timeval const& now, int nTimeoutMs);

private:
    bool const m_bManualReset;
    pthread_cond_t* m_pCondition;
    CCriticalSection m_lock;
    bool m_bSignaled;
};

// A counted object whose count is changed only atomically and whose last release
// destroys it at once: it takes no lock and never calls OnRefCountChangeLow.
class CThreadSafeObject : public CObject {
public:
    CThreadSafeObject() noexcept : m_nRefCount(0) {}
    // A copy is a new object that nobody references yet.
    CThreadSafeObject(CThreadSafeObject const& other) noexcept : IObject(), CObject(other), m_nRefCount(0) {}
    CThreadSafeObject& operator=(CThreadSafeObject const&) noexcept { return *this; }
    ~CThreadSafeObject() override = default;

protected:
    void OnAddRef() override;
    void OnRelease() override;
    int32_t OnGetRefCount() const override;

private:
    std::atomic<int32_t> m_nRefCount;
};

// A worker thread that runs OnRun once. The object must outlive its thread: a class
// that derives from it waits for the thread in its own destructor, because by the
// time this destructor joins, the derived part is gone.
class CThread {
public:
    CThread();
    virtual ~CThread();

    CThread(CThread const&) = delete;
    CThread& operator=(CThread const&) = delete;

    // False when a thread is running already (recorded in the last error) or none could
    // be created.
    bool Start(void* pParam);
    // True when no thread is running any more; false when joining failed.
    bool Wait();
    // What OnRun returned, once the thread was waited for.
    uint32_t GetExitCode() const { return static_cast<uint32_t>(m_nExitValue); }

    static void Sleep(uint32_t nMilliseconds);

protected:
    virtual uint32_t OnRun(void* pParam) = 0;

private:
    static void* ThreadProc(void* pRecord);

    pthread_t* m_pHandle;
    uintptr_t m_nExitValue;
};

// A thread that repeats OnLoop until Stop. A stopped object is not started again.
class CLoopingThread : public CThread {
public:
    CLoopingThread();

    // The loop ends after its current step.
    bool Stop(bool bCancel);
    bool IsStopping() const { return m_bStopping.load(); }
    bool IsCanceling() const { return m_bCanceling.load(); }

protected:
    uint32_t OnRun(void* pParam) override;
    virtual void OnLoop(void* pParam, bool& bFlag) = 0;
    // Runs on the thread that calls Stop.
    virtual void OnStop();
    // Runs on the worker thread after the last step.
    virtual void OnStopped();

private:
    std::atomic<bool> m_bStopping;
    std::atomic<bool> m_bCanceling;
};

// A looping thread that runs OnSignaled once per signal. Signals given while a step runs
// are not lost (automatic reset: they make one more step). Stop it through this class:
// the stop of the looping base does not wake a thread that waits for a signal.
class CSignaledThread : public CLoopingThread {
public:
    CSignaledThread();

    bool Signal();
    // Wakes the thread so that it ends without another step; the result of that signal.
    bool Stop(bool bCancel);

protected:
    uint32_t OnRun(void* pParam) override;
    void OnLoop(void* pParam, bool& bFlag) override;
    virtual void OnSignaled(void* pParam, bool& bFlag) = 0;

private:
    CEvent m_event;
};

// One pointer-sized value per thread. A thread that never stored anything reads null.
// The slot owns only its key: values are not released when a thread ends or when the
// slot is destroyed; what they point to is the user's to free.
class CTLSBase {
public:
    CTLSBase();
    virtual ~CTLSBase();

    CTLSBase(CTLSBase const&) = delete;
    CTLSBase& operator=(CTLSBase const&) = delete;

    // Null when no key could be created or the calling thread has set nothing.
    void* Get() const;
    // Ignored when no key could be created.
    void Set(void* pValue);

private:
    pthread_key_t* m_pKey;
};

template <class T>
class CTLSPtr : public CTLSBase {
public:
    T* Get() const { return static_cast<T*>(CTLSBase::Get()); }
    void Set(T* pValue) { CTLSBase::Set(const_cast<void*>(static_cast<void const volatile*>(pValue))); }
};

} // namespace RUV
