/*
 * Wraps pthread mutexes, reader-writer locks, condition variables, threads and thread-local keys
 * in classes that own the system object through a pointer. CEvent pairs a condition with its own
 * critical section and a flag, and CSignaledThread builds on it: its loop sleeps on the event
 * between passes. Stopping sets an atomic flag and then signals the event, so the sleeping loop
 * wakes and sees the flag. Stop only asks for the end; Wait or the destructor of CThread joins the
 * thread.
 */
#include <duzuru/core/ruvthread.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cerrno>
#include <exception>
#include <limits>
#include <new>

namespace RUV {

namespace {

// Uses the non-throwing new so that a failure goes through ThrowMemoryAllocateError and not
// std::bad_alloc. The object comes back uninitialised; the calling constructor must run the
// matching pthread init on it.
template <class T>
T* NewSystemObject()
{
    T* p = new (std::nothrow) T;
    if (!p)
        ThrowMemoryAllocateError();
    return p;
}

// pthread_create passes a single pointer, so the object and its parameter travel together in this
// heap record. Once the thread exists, the record belongs to it and ThreadProc deletes it.
struct SStartRecord {
    CThread* pThread;
    void* pParam;
};

} // namespace

// ---------------------------------------------------------------------------
// Critical section and monitor

CCriticalSection::CCriticalSection() : m_pMutex(NewSystemObject<pthread_mutex_t>())
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        delete m_pMutex;
        m_pMutex = nullptr;
        return;
    }
    // The recursive type lets the owning thread enter again, with one Leave due for each Enter. If
    // either call fails, m_pMutex becomes null, which makes Enter and Leave return false from then
    // on.
    if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0
        || pthread_mutex_init(m_pMutex, &attr) != 0) {
        delete m_pMutex;
        m_pMutex = nullptr;
    }
    pthread_mutexattr_destroy(&attr);
}

CCriticalSection::~CCriticalSection()
{
    if (m_pMutex) {
        pthread_mutex_destroy(m_pMutex);
        delete m_pMutex;
    }
}

bool CCriticalSection::Enter()
{
    return m_pMutex && pthread_mutex_lock(m_pMutex) == 0;
}

bool CCriticalSection::Leave()
{
    return m_pMutex && pthread_mutex_unlock(m_pMutex) == 0;
}

// Holds the section for the lifetime of the monitor object. A null section is accepted, and then
// neither constructor nor destructor does anything.
CMonitor::CMonitor(CCriticalSection* pSection) : m_pSection(pSection)
{
    if (m_pSection)
        m_pSection->Enter();
}

CMonitor::~CMonitor()
{
    if (m_pSection)
        m_pSection->Leave();
}

// ---------------------------------------------------------------------------
// Reader-writer lock

CReadWriteSection::CReadWriteSection() : m_pLock(NewSystemObject<pthread_rwlock_t>())
{
    // A null m_pLock has the opposite meaning to a null mutex in CCriticalSection: the enter and
    // leave methods then return true without locking.
    if (pthread_rwlock_init(m_pLock, nullptr) != 0) {
        delete m_pLock;
        m_pLock = nullptr;
        RUV_LOG_ERROR("Initialization failed.");
    }
}

CReadWriteSection::~CReadWriteSection()
{
    if (m_pLock) {
        pthread_rwlock_destroy(m_pLock);
        delete m_pLock;
    }
}

bool CReadWriteSection::EnterRead()
{
    return !m_pLock || pthread_rwlock_rdlock(m_pLock) == 0;
}

bool CReadWriteSection::LeaveRead()
{
    return !m_pLock || pthread_rwlock_unlock(m_pLock) == 0;
}

bool CReadWriteSection::EnterWrite()
{
    return !m_pLock || pthread_rwlock_wrlock(m_pLock) == 0;
}

bool CReadWriteSection::LeaveWrite()
{
    return !m_pLock || pthread_rwlock_unlock(m_pLock) == 0;
}

// ---------------------------------------------------------------------------
// Event

CEvent::CEvent(bool bManualReset)
    : m_bManualReset(bManualReset), m_pCondition(NewSystemObject<pthread_cond_t>()), m_bSignaled(false)
{
    if (pthread_cond_init(m_pCondition, nullptr) != 0) {
        delete m_pCondition;
        m_pCondition = nullptr;
    }
}

CEvent::~CEvent()
{
    if (m_pCondition) {
        pthread_cond_destroy(m_pCondition);
        delete m_pCondition;
    }
}

bool CEvent::Signal()
{
    if (!m_pCondition || !m_lock.Enter())
        return false;
    // The flag changes under the lock, so a waiter cannot test it as false and then miss the
    // wake-up before it sleeps. The flag also keeps a signal that arrives while nobody waits; two
    // such signals count as one.
    m_bSignaled = true;
    m_lock.Leave();
    // A manual-reset event stays set and lets all waiters pass, so all are woken. Otherwise one
    // waiter uses up the signal, and waking one is enough.
    int const rc = m_bManualReset ? pthread_cond_broadcast(m_pCondition) : pthread_cond_signal(m_pCondition);
    return rc == 0;
}

bool CEvent::Reset()
{
    if (m_lock.Enter()) {
        m_bSignaled = false;
        m_lock.Leave();
    }
    return true;
}

timespec CEvent::Deadline(timeval const& now, int nTimeoutMs)
{
    // In 64 bits: neither a huge time-out nor a negative one can wrap, and a negative
    // remainder borrows from the seconds instead of giving negative nanoseconds, which
    // the timed wait would refuse.
    int64_t nSeconds = static_cast<int64_t>(now.tv_sec) + nTimeoutMs / 1000;
    // At 10 s and 900000 us, a time-out of 1250 ms gives 11 s and 1150000000 ns here; the carry
    // below turns that into 12 s and 150000000 ns.
    int64_t nNanoseconds = (static_cast<int64_t>(nTimeoutMs % 1000) * 1000 + now.tv_usec) * 1000;
    nSeconds += nNanoseconds / 1000000000;
    nNanoseconds %= 1000000000;
    // At 10 s and 200000 us, a time-out of -500 ms leaves 10 s and -300000000 ns; the borrow makes
    // it 9 s and 700000000 ns.
    if (nNanoseconds < 0) {
        nNanoseconds += 1000000000;
        --nSeconds;
    }
    timespec deadline{};
    // Only a time_t narrower than 64 bits can overflow here. A moment before the epoch becomes
    // zero, which is simply a deadline already past.
    if (nSeconds > std::numeric_limits<time_t>::max()) {
        deadline.tv_sec = std::numeric_limits<time_t>::max();
        deadline.tv_nsec = 999999999;
    } else if (nSeconds < 0) {
        deadline.tv_sec = 0;
        deadline.tv_nsec = 0;
    } else {
        deadline.tv_sec = static_cast<time_t>(nSeconds);
        deadline.tv_nsec = static_cast<long>(nNanoseconds);
    }
    return deadline;
}

// A time-out of -1 waits without limit; other values, zero and negative ones included, set a
// deadline. It is computed once, so repeated wake-ups do not prolong the wait, and it uses the
// wall clock because that is the default clock of a condition.
bool CEvent::Wait(int nTimeoutMs)
{
    if (!m_pCondition)
        return false;
    timespec deadline{};
    if (nTimeoutMs != -1) {
        timeval now{};
        gettimeofday(&now, nullptr);
        deadline = Deadline(now, nTimeoutMs);
    }
    if (!m_lock.Enter())
        return false;
    // Tests the flag before sleeping, so an event already set succeeds even with a time-out of
    // zero. The loop is needed because a wait can return without a signal, or after another waiter
    // has taken it. The mutex is recursive, but it is entered just once here, so the condition
    // wait releases it fully.
    while (!m_bSignaled) {
        int const rc = nTimeoutMs == -1 ? pthread_cond_wait(m_pCondition, m_lock.m_pMutex)
                                        : pthread_cond_timedwait(m_pCondition, m_lock.m_pMutex, &deadline);
        // Anything but a wake-up would only repeat: give up like a time-out.
        if (rc != 0) {
            m_lock.Leave();
            return false;
        }
    }
    if (!m_bManualReset)
        m_bSignaled = false;
    m_lock.Leave();
    return true;
}

// ---------------------------------------------------------------------------
// Thread-safe counted object

void CThreadSafeObject::OnAddRef()
{
    // Relaxed order is enough, since a caller adding a reference already has access to the object.
    m_nRefCount.fetch_add(1, std::memory_order_relaxed);
}

void CThreadSafeObject::OnRelease()
{
    // Release order publishes what this thread wrote to the object, and acquire order lets the
    // last owner see the writes of the others before deleting. After this line another thread may
    // delete the object, so only the local count is used below.
    int32_t const nOldCount = m_nRefCount.fetch_sub(1, std::memory_order_acq_rel);
    if (nOldCount == 1) {
        delete this;
        return;
    }
    if (nOldCount - 1 < 0)
        RUV_LOG_ERROR("m_nRefCount == {:d}", nOldCount - 1);
}

int32_t CThreadSafeObject::OnGetRefCount() const
{
    return m_nRefCount.load();
}

// ---------------------------------------------------------------------------
// Threads

CThread::CThread() : m_pHandle(nullptr), m_nExitValue(0) {}

// Blocks until a started thread has ended. The derived part of the object is already destroyed at
// this point, so a class whose OnRun uses its own members must have the thread finished earlier.
CThread::~CThread()
{
    if (!m_pHandle)
        return;
    void* pExitValue = nullptr;
    // Joining fails only from the thread itself; then nobody is left to join it.
    if (pthread_join(*m_pHandle, &pExitValue) != 0)
        pthread_detach(*m_pHandle);
    delete m_pHandle;
}

bool CThread::Start(void* pParam)
{
    CLastErrorSetter lastError;
    // A handle means started and not yet joined, even if OnRun has returned. Wait must succeed
    // before the object can be started again.
    if (m_pHandle) {
        RUV_LOG_ERROR("Thread cannot be started because it is already running.");
        lastError = 0x8030FFFF;
        return false;
    }
    SStartRecord* pRecord = new (std::nothrow) SStartRecord{this, pParam};
    pthread_t* pHandle = new (std::nothrow) pthread_t;
    if (!pRecord || !pHandle) {
        delete pRecord;
        delete pHandle;
        ThrowMemoryAllocateError();
    }
    // On success the new thread may already have deleted pRecord, so it must not be touched
    // afterwards. On failure no thread took it, and it is deleted here.
    int const rc = pthread_create(pHandle, nullptr, &CThread::ThreadProc, pRecord);
    if (rc != 0) {
        delete pRecord;
        delete pHandle;
        RUV_LOG_ERROR("The thread could not be created (error {:d}).", rc);
        lastError = static_cast<TPDFErrorCode>(rc);
        return false;
    }
    m_pHandle = pHandle;
    return true;
}

void* CThread::ThreadProc(void* pRecordArg)
{
    SStartRecord* pRecord = static_cast<SStartRecord*>(pRecordArg);
    CThread* pThread = pRecord->pThread;
    void* pParam = pRecord->pParam;
    delete pRecord;
    // Stays as the exit code when OnRun ends by one of the exceptions caught below.
    uint32_t nExitCode = 0x8030FFFF;
    // An exception must not leave the thread, which would end the process.
    try {
        nExitCode = pThread->OnRun(pParam);
    } catch (CError*) {
        RUV_LOG_ERROR("The thread ended by an error exception.");
    } catch (std::exception const& e) {
        RUV_LOG_ERROR("The thread ended by an exception: {}", e.what());
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(nExitCode));
}

// Returns true at once if there is no thread to join. A successful join stores the exit code and
// clears the handle, which permits another Start; a failed one keeps the handle.
bool CThread::Wait()
{
    if (!m_pHandle)
        return true;
    void* pExitValue = nullptr;
    if (pthread_join(*m_pHandle, &pExitValue) != 0)
        return false;
    m_nExitValue = reinterpret_cast<uintptr_t>(pExitValue);
    delete m_pHandle;
    m_pHandle = nullptr;
    return true;
}

void CThread::Sleep(uint32_t nMilliseconds)
{
    // nanosleep rather than usleep: no limit of one second and no overflow of the
    // microseconds for long sleeps.
    timespec rest{static_cast<time_t>(nMilliseconds / 1000), static_cast<long>(nMilliseconds % 1000) * 1000000L};
    // An interrupted nanosleep writes the remaining time back into rest, so the next round sleeps
    // only for what is left.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

CLoopingThread::CLoopingThread() : m_bStopping(false), m_bCanceling(false) {}

// The flag is read between passes, so a pass in progress runs to its end. bFlag lives for the
// whole run and carries state from one OnLoop call to the next. If Stop comes first, OnLoop is
// skipped but OnStopped still runs.
uint32_t CLoopingThread::OnRun(void* pParam)
{
    bool bFlag = false;
    while (!m_bStopping.load())
        OnLoop(pParam, bFlag);
    OnStopped();
    return 0;
}

bool CLoopingThread::Stop(bool bCancel)
{
    m_bStopping.store(true);
    if (bCancel)
        m_bCanceling.store(true);
    // OnStop runs on the thread that calls Stop, whereas OnStopped runs on the looping thread.
    OnStop();
    return true;
}

void CLoopingThread::OnStop() {}

void CLoopingThread::OnStopped() {}

CSignaledThread::CSignaledThread() : m_event(false) {}

bool CSignaledThread::Signal()
{
    return m_event.Signal();
}

bool CSignaledThread::Stop(bool bCancel)
{
    // The flag must be set before the signal. In the other order the thread could wake, find no
    // stop request and go back to sleep for good.
    CLoopingThread::Stop(bCancel);
    return m_event.Signal();
}

uint32_t CSignaledThread::OnRun(void* pParam)
{
    // Holds back the first pass until a first signal. If that signal came from Stop, the loop ends
    // without calling OnSignaled.
    m_event.Wait(-1);
    return CLoopingThread::OnRun(pParam);
}

void CSignaledThread::OnLoop(void* pParam, bool& bFlag)
{
    // Signals that arrive during this call are kept by the event but merge: three of them cause
    // one further pass. OnSignaled therefore has to deal with all pending work, not one item per
    // signal.
    OnSignaled(pParam, bFlag);
    m_event.Wait(-1);
}

// ---------------------------------------------------------------------------
// Thread-local slots

CTLSBase::CTLSBase() : m_pKey(new (std::nothrow) pthread_key_t)
{
    // No destructor function: values outlive their threads by design.
    if (m_pKey && pthread_key_create(m_pKey, nullptr) != 0) {
        // Without a key, Get returns null and Set does nothing, so a failure here is not reported
        // to the caller.
        delete m_pKey;
        m_pKey = nullptr;
    }
}

CTLSBase::~CTLSBase()
{
    if (m_pKey) {
        pthread_key_delete(*m_pKey);
        delete m_pKey;
    }
}

void* CTLSBase::Get() const
{
    return m_pKey ? pthread_getspecific(*m_pKey) : nullptr;
}

void CTLSBase::Set(void* pValue)
{
    if (m_pKey)
        pthread_setspecific(*m_pKey, pValue);
}

} // namespace RUV
