/*
 * Exercises the critical section, the read-write lock, events and thread-safe reference counting,
 * mostly with real threads. The exclusion tests take a lock, start threads that want it, let them
 * run, check that none got in, and only then release and join. Results that are read while threads
 * still run are atomic; plain variables are guarded by the lock under test or read after join,
 * which makes the thread's writes visible. The event tests also cover time-outs without any second
 * thread, and the last tests follow an object's count through a probe that records its
 * destruction.
 */
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvthread.h>

#include <gtest/gtest.h>

#include "ruvtest_common.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ruvtest::CLogCapture;
using RUV::CCriticalSection;
using RUV::CEvent;
using RUV::CMonitor;
using RUV::CReadWriteSection;
using RUV::CThreadSafeObject;

// Long enough never to pass on a working lock; it only keeps a broken one from hanging.
constexpr int kSafetyMs = 20000;

// Unlocking a mutex one does not hold is what Leave must refuse; ThreadSanitizer reports
// it as a misuse, so its runs leave those checks out.
#if defined(__SANITIZE_THREAD__)
constexpr bool kCheckForeignUnlock = false;
#else
// Tested with an ordinary if, so the guarded checks still compile in both kinds of build.
constexpr bool kCheckForeignUnlock = true;
#endif

// Lets other threads run for a while; the assertions around it hold however the
// scheduler behaves, the yielding only gives a broken lock the chance to show.
void LetOthersRun()
{
    for (int i = 0; i < 2000; ++i)
        std::this_thread::yield();
}

TEST(CriticalSection, IsRecursiveAndOwned)
{
    CCriticalSection section;
    // Three entries need three leaves: the depth goes 3, 2, 1, 0, and the other thread may enter
    // only at 0.
    ASSERT_TRUE(section.Enter());
    ASSERT_TRUE(section.Enter());
    ASSERT_TRUE(section.Enter());

    // Held twice more: another thread must not get in, nor release it.
    std::atomic<bool> entered{false};
    bool foreignLeave = false;
    std::thread other([&] {
        // This may run before or after the main thread's releases. Either way this thread holds
        // nothing, so Leave must return false.
        if (kCheckForeignUnlock)
            foreignLeave = section.Leave();
        // Blocks until the main thread's third Leave.
        section.Enter();
        entered = true;
        section.Leave();
    });
    EXPECT_TRUE(section.Leave());
    LetOthersRun();
    EXPECT_FALSE(entered);
    EXPECT_TRUE(section.Leave());
    LetOthersRun();
    EXPECT_FALSE(entered);
    EXPECT_TRUE(section.Leave());
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_FALSE(foreignLeave);

    // Not held any more.
    if (kCheckForeignUnlock) {
        // After the join the other thread has left as well, so nobody holds the section.
        EXPECT_FALSE(section.Leave());
    }
}

TEST(CriticalSection, NestedMonitorsExcludeOtherThreads)
{
    CCriticalSection section;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            // The monitors are destroyed in reverse order: inner gives up one level and outer the
            // last, so the lock covers the whole read, yield and write.
            CMonitor outer(&section);
            CMonitor inner(&section);
            // Reading and writing are split to widen the gap. If two threads got in together, both
            // could read 5 and both write 6, and the total would fall short of 4 times 2000.
            long const seen = counter;
            std::this_thread::yield();
            counter = seen + 1;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(work);
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 8000);
}

TEST(CriticalSection, MonitorHoldsForItsScope)
{
    // A monitor without a section must pass through construction and destruction without locking
    // anything.
    CMonitor nothing(nullptr);

    CCriticalSection section;
    std::atomic<bool> entered{false};
    // Declared outside the block so that it can be joined after the monitor has gone. A join
    // inside would deadlock, because the thread waits for the section this scope holds.
    std::thread other;
    {
        CMonitor monitor(&section);
        other = std::thread([&] {
            CMonitor inThread(&section);
            entered = true;
        });
        LetOthersRun();
        EXPECT_FALSE(entered);
    }
    other.join();
    EXPECT_TRUE(entered);
    // Every entry was left again.
    if (kCheckForeignUnlock) {
        EXPECT_FALSE(section.Leave());
    }
}

TEST(ReadWriteSection, ReadersShareTheLock)
{
    CReadWriteSection section;
    CEvent firstIn(true);
    CEvent secondIn(true);
    bool firstSawSecond = false;
    bool secondSawFirst = false;
    // Each reader waits inside its read lock for the other to be inside too.
    std::thread first([&] {
        section.EnterRead();
        firstIn.Signal();
        // If only one reader were admitted, it would wait here holding the lock while the other
        // could not enter to signal. The wait would then time out and give false.
        firstSawSecond = secondIn.Wait(kSafetyMs);
        section.LeaveRead();
    });
    std::thread second([&] {
        section.EnterRead();
        secondIn.Signal();
        secondSawFirst = firstIn.Wait(kSafetyMs);
        section.LeaveRead();
    });
    first.join();
    second.join();
    EXPECT_TRUE(firstSawSecond);
    EXPECT_TRUE(secondSawFirst);
}

TEST(ReadWriteSection, WriterExcludesReadersAndWriters)
{
    CReadWriteSection section;
    // Taken before the threads start, so neither flag can be set until LeaveWrite below.
    ASSERT_TRUE(section.EnterWrite());
    std::atomic<bool> reader{false};
    std::atomic<bool> writer{false};
    std::thread readerThread([&] {
        EXPECT_TRUE(section.EnterRead());
        reader = true;
        EXPECT_TRUE(section.LeaveRead());
    });
    std::thread writerThread([&] {
        EXPECT_TRUE(section.EnterWrite());
        writer = true;
        EXPECT_TRUE(section.LeaveWrite());
    });
    LetOthersRun();
    EXPECT_FALSE(reader);
    EXPECT_FALSE(writer);
    EXPECT_TRUE(section.LeaveWrite());
    readerThread.join();
    writerThread.join();
    EXPECT_TRUE(reader);
    EXPECT_TRUE(writer);
}

// Writers keep two values equal; a reader that ever sees them differ caught a writer
// half-way.
TEST(ReadWriteSection, ReadersNeverSeeHalfAWrite)
{
    CReadWriteSection section;
    // Plain variables on purpose of the test: only the section orders access to them until the
    // threads are joined.
    long a = 0;
    long b = 0;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                section.EnterWrite();
                ++a;
                // Here a is one ahead of b, for example 5 and 4, which a reader let in too early
                // would see.
                std::this_thread::yield();
                ++b;
                section.LeaveWrite();
            }
        });
    for (int r = 0; r < 3; ++r)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                section.EnterRead();
                if (a != b)
                    torn = true;
                section.LeaveRead();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(torn);
    // Two writers add 1000 each; writers overlapping could lose an increment and end below 2000.
    EXPECT_EQ(a, 2000);
    EXPECT_EQ(b, 2000);
}

TEST(Event, WaitWithoutTimeToWait)
{
    // The fields first and second are the results of two waits in a row. A signalled automatic
    // event is used up by the first, giving true then false; a manual one stays set and gives true
    // twice.
    struct SCase {
        bool manual;
        bool signal;
        int timeout;
        bool first;
        bool second;
    };
    SCase const cases[] = {
        {false, false, 0, false, false},
        {false, true, 0, true, false},
        {true, false, 0, false, false},
        {true, true, 0, true, true},
        // A negative time-out other than -1 has passed already.
        {false, false, -5, false, false},
        {false, true, -5, true, false},
        {true, true, INT_MIN, true, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << "manual " << c.manual << " signal " << c.signal << " timeout "
                                        << c.timeout);
        CEvent event(c.manual);
        if (c.signal) {
            EXPECT_TRUE(event.Signal());
        }
        EXPECT_EQ(event.Wait(c.timeout), c.first);
        EXPECT_EQ(event.Wait(c.timeout), c.second);
        // Clears a manual event that is still set, and must also succeed when there is nothing to
        // clear.
        EXPECT_TRUE(event.Reset());
        EXPECT_FALSE(event.Wait(0));
    }
}

TEST(Event, TimeOutPasses)
{
    CEvent event(false);
    // Nothing signals this event, so only the time-out can end the wait.
    EXPECT_FALSE(event.Wait(30));
}

TEST(Event, DeadlineCarriesAndBorrows)
{
    struct SCase {
        long sec, usec;
        int timeout;
        long wantSec, wantNsec;
    };
    // The nanoseconds must end up in 0 to 999999999. For 10 s 999999 us plus 1 ms the sum is
    // 1000999000 ns, so one second carries over: 11 s and 999000 ns. For 10 s minus 5 ms one
    // second is borrowed: 9 s and 995000000 ns.
    SCase const cases[] = {
        {10, 0, 0, 10, 0},
        {10, 250000, 1500, 11, 750000000},
        // Milliseconds and microseconds together pass one second.
        {10, 999999, 1, 11, 999000},
        {10, 500000, 2500, 13, 0},
        {10, 999999, 999, 11, 998999000},
        // Negative time-outs lie in the past, with the nanoseconds still in range.
        {10, 0, -5, 9, 995000000},
        {10, 0, -1001, 8, 999000000},
        {10, 0, INT_MAX, 10 + INT_MAX / 1000, (INT_MAX % 1000) * 1000000L},
        {1700000000, 999999, INT_MAX, 1700000000L + INT_MAX / 1000 + 1, 646999000},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sec << "s " << c.usec << "us + " << c.timeout << "ms");
        timeval now{};
        now.tv_sec = c.sec;
        now.tv_usec = c.usec;
        // The current time is passed in, so the results are exact and do not depend on the clock.
        timespec const deadline = CEvent::Deadline(now, c.timeout);
        EXPECT_EQ(deadline.tv_sec, c.wantSec);
        EXPECT_EQ(deadline.tv_nsec, c.wantNsec);
    }
}

TEST(Event, SignalWakesAWaiter)
{
    CEvent event(false);
    bool woken = false;
    std::thread waiter([&] { woken = event.Wait(-1); });
    // May come before the waiter has begun to wait; the event stays set until a wait uses it, so
    // either order wakes the thread.
    EXPECT_TRUE(event.Signal());
    waiter.join();
    EXPECT_TRUE(woken);

    // A time-out that is long enough behaves like no limit.
    std::thread timedWaiter([&] { woken = event.Wait(INT_MAX); });
    EXPECT_TRUE(event.Signal());
    timedWaiter.join();
    EXPECT_TRUE(woken);
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, AutomaticResetLetsOneWaiterThrough)
{
    CEvent event(false);
    std::atomic<int> through{0};
    auto wait = [&] {
        if (event.Wait(kSafetyMs))
            ++through;
    };
    std::thread first(wait);
    std::thread second(wait);
    EXPECT_TRUE(event.Signal());
    // The second signal must wait until the first has been used. An event is only set or not set
    // and does not count, so two signals in quick succession could release just one waiter.
    while (through.load() == 0)
        std::this_thread::yield();
    // Gives the second waiter the chance to slip through on the same signal, which it must not.
    LetOthersRun();
    EXPECT_EQ(through.load(), 1);
    EXPECT_TRUE(event.Signal());
    first.join();
    second.join();
    EXPECT_EQ(through.load(), 2);
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, ManualResetReleasesEveryWaiter)
{
    CEvent event(true);
    std::atomic<int> through{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(-1))
                ++through;
        });
    // One signal serves all three, even a waiter that starts later, because a manual event stays
    // set until Reset.
    EXPECT_TRUE(event.Signal());
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(through.load(), 3);
    EXPECT_TRUE(event.Wait(0));
}

// Records its destruction and any call of the low-count hook.
class CSafeProbe : public CThreadSafeObject {
public:
    // The counters belong to the test and must outlive the probe, since its destructor writes to
    // one. They are atomic because the last release may happen on any thread.
    CSafeProbe(std::atomic<int>* pDestroyed, std::atomic<int>* pHookCalls)
        : m_pDestroyed(pDestroyed), m_pHookCalls(pHookCalls)
    {
    }
    ~CSafeProbe() override { ++*m_pDestroyed; }

protected:
    RUV::PreReleaseLock OnRefCountChangeLow(int32_t) override
    {
        // Each test expects this count to stay 0, so a call of the hook shows up as a failure.
        ++*m_pHookCalls;
        return RUV::PreReleaseLock();
    }

private:
    std::atomic<int>* m_pDestroyed;
    std::atomic<int>* m_pHookCalls;
};

TEST(ThreadSafeObject, LastReleaseDestroysWithoutTheHook)
{
    std::atomic<int> destroyed{0};
    std::atomic<int> hookCalls{0};
    auto* p = new CSafeProbe(&destroyed, &hookCalls);
    // A new object starts at 0 rather than 1, so its creator must take the first reference.
    EXPECT_EQ(p->GetRefCount(), 0);
    p->AddRef();
    p->AddRef();
    p->AddRef();
    EXPECT_EQ(p->GetRefCount(), 3);
    p->Release();
    p->Release();
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(destroyed.load(), 0);
    // Destroys the object, so from here on only the counters may be read, not p.
    p->Release();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(hookCalls.load(), 0);
}

TEST(ThreadSafeObject, ReleaseBelowZeroIsLoggedOnly)
{
    std::atomic<int> destroyed{0};
    std::atomic<int> hookCalls{0};
    auto* p = new CSafeProbe(&destroyed, &hookCalls);
    {
        CLogCapture log;
        // Takes the count from 0 to -1. Destruction belongs to the step from 1 to 0, so here the
        // object stays alive and one line is logged.
        p->Release();
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"m_nRefCount == -1"});
    }
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_EQ(hookCalls.load(), 0);
    EXPECT_EQ(p->GetRefCount(), -1);
    // Release did not destroy the probe, so the test still owns it and deletes it directly.
    delete p;
}

TEST(ThreadSafeObject, SharedAcrossThreads)
{
    std::atomic<int> destroyed{0};
    std::atomic<int> hookCalls{0};
    // Keeps one reference throughout, so the count cannot reach 0 while the threads drop theirs.
    RUV::CObjectPtr<CSafeProbe> holder(new CSafeProbe(&destroyed, &hookCalls));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([p = holder.get()] {
            for (int i = 0; i < 5000; ++i) {
                // Building from the raw pointer adds a reference, and copying adds another; both
                // go at the end of each pass. With four threads the count can rise to 9 and must
                // return to exactly 1.
                RUV::CObjectPtr<CSafeProbe> local(p);
                RUV::CObjectPtr<CSafeProbe> copy(local);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(holder->GetRefCount(), 1);
    EXPECT_EQ(destroyed.load(), 0);
    // Gives up the last reference, which destroys the object at once.
    holder = nullptr;
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(hookCalls.load(), 0);
}

} // namespace
