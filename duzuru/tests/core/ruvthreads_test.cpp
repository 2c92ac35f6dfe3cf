/*
 * Runs the thread classes through their whole life: start, a refused second start, wait, exit
 * code, stop, cancel and destruction. Small subclasses count their callbacks in atomics and signal
 * events, so a test waits for a known point in the worker instead of guessing with delays. The
 * usual order is Start, an event wait, then Signal or Stop, then Wait, and final counts are read
 * only after Wait has returned. Event waits are bounded by kSafetyMs.
 */
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvthread.h>

#include <gtest/gtest.h>

#include "ruvtest_common.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ruvtest::CLogCapture;
using RUV::CEvent;
using RUV::CThread;

// Long enough never to pass on a working thread; it only keeps a broken one from hanging.
constexpr int kSafetyMs = 20000;

TPDFErrorCode LastErrorCode()
{
    // Reads through the pointer without a null check, so call it only once an error object is set;
    // the tests do so after Start.
    return RUV::IError::s_lastError->GetCode();
}

// Runs until released; returns what the parameter points to.
class CGatedThread : public CThread {
public:
    CEvent started{true};
    CEvent release{true};
    std::atomic<int> runs{0};

    // Joins here, while the events, the counter and the OnRun override still exist. A join left to
    // the base destructor would come after these members are gone.
    ~CGatedThread() override { Wait(); }

protected:
    uint32_t OnRun(void* pParam) override
    {
        ++runs;
        started.Signal();
        release.Wait(kSafetyMs);
        // The parameter is read only after the release, so what it points to must stay valid until
        // Wait returns.
        return *static_cast<uint32_t*>(pParam);
    }
};

TEST(Thread, WaitWithoutThread)
{
    CGatedThread thread;
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.GetExitCode(), 0u);
}

TEST(Thread, StartWaitAndExitCode)
{
    CGatedThread thread;
    uint32_t value = 0xDEADBEEF;
    // Plants a non-zero error first, so that the 0 expected below shows that a successful Start
    // resets it.
    RUV::IError::s_lastError.Replace(new RUV::CError(0x80410101));
    ASSERT_TRUE(thread.Start(&value));
    EXPECT_EQ(LastErrorCode(), 0u);
    thread.release.Signal();
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.GetExitCode(), 0xDEADBEEFu);
    // Waiting again on a finished thread succeeds at once.
    EXPECT_TRUE(thread.Wait());

    // Idle again: it can run once more.
    uint32_t second = 7;
    // No new release signal is given: the event is still set from the first run.
    ASSERT_TRUE(thread.Start(&second));
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.GetExitCode(), 7u);
    EXPECT_EQ(thread.runs.load(), 2);
}

TEST(Thread, SecondStartFailsWhileRunning)
{
    CGatedThread thread;
    uint32_t value = 3;
    ASSERT_TRUE(thread.Start(&value));
    {
        CLogCapture log;
        EXPECT_FALSE(thread.Start(&value));
        EXPECT_EQ(log.Lines(),
                  std::vector<std::string>{"Thread cannot be started because it is already running."});
    }
    EXPECT_EQ(LastErrorCode(), 0x8030FFFFu);
    EXPECT_STREQ(RUV::IError::GetLastErrorMessage(), "Unknown fatal error.");

    // The first thread still runs and ends normally.
    EXPECT_TRUE(thread.started.Wait(kSafetyMs));
    thread.release.Signal();
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.GetExitCode(), 3u);
    // One run in total shows that the refused Start never reached OnRun.
    EXPECT_EQ(thread.runs.load(), 1);
}

// Touches nothing of its own once running, so the destructor may join it.
class CDetachedWork : public CThread {
public:
    CDetachedWork(CEvent* pStarted, std::atomic<bool>* pFinished) : m_pStarted(pStarted), m_pFinished(pFinished) {}

protected:
    uint32_t OnRun(void*) override
    {
        // Both pointers are copied to locals before the signal. After it the test may begin
        // destroying the object, and the members must not be read any more.
        CEvent* pStarted = m_pStarted;
        std::atomic<bool>* pFinished = m_pFinished;
        pStarted->Signal();
        // Delays the end of the run, so a destructor that did not wait would leave the flag false
        // at the check.
        CThread::Sleep(20);
        *pFinished = true;
        return 0;
    }

private:
    CEvent* m_pStarted;
    std::atomic<bool>* m_pFinished;
};

TEST(Thread, DestructorWaitsForTheThread)
{
    CEvent started(true);
    std::atomic<bool> finished{false};
    {
        CDetachedWork work(&started, &finished);
        ASSERT_TRUE(work.Start(nullptr));
        // Destruction must not begin before OnRun is entered, since the override belongs to the
        // derived class.
        ASSERT_TRUE(started.Wait(kSafetyMs));
    }
    EXPECT_TRUE(finished);
}

class CCountingLoop : public RUV::CLoopingThread {
public:
    std::atomic<int> steps{0};
    std::atomic<int> stops{0};
    std::atomic<int> stopped{0};
    CEvent thirdStep{true};

    ~CCountingLoop() override { Wait(); }

protected:
    void OnLoop(void*, bool& bFlag) override
    {
        EXPECT_FALSE(bFlag);
        if (++steps == 3)
            thirdStep.Signal();
        CThread::Sleep(0);
    }
    void OnStop() override { ++stops; }
    void OnStopped() override { ++stopped; }
};

TEST(LoopingThread, LoopsUntilStopped)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "stop");
        CCountingLoop loop;
        EXPECT_FALSE(loop.IsStopping());
        ASSERT_TRUE(loop.Start(nullptr));
        ASSERT_TRUE(loop.thirdStep.Wait(kSafetyMs));
        EXPECT_TRUE(loop.Stop(cancel));
        EXPECT_TRUE(loop.IsStopping());
        EXPECT_EQ(loop.IsCanceling(), cancel);
        EXPECT_TRUE(loop.Wait());
        EXPECT_EQ(loop.GetExitCode(), 0u);
        EXPECT_GE(loop.steps.load(), 3);
        // Stop was called once so far, and both hooks ran once, whether cancelling or not.
        EXPECT_EQ(loop.stops.load(), 1);
        EXPECT_EQ(loop.stopped.load(), 1);

        // The cancelling flag is never cleared again.
        loop.Stop(false);
        EXPECT_EQ(loop.IsCanceling(), cancel);
    }
}

class CSignaledCounter : public RUV::CSignaledThread {
public:
    std::atomic<int> signals{0};
    std::atomic<int> stopped{0};
    // Resets itself after a wait, unlike the events above, so each pass of the test loop waits for
    // its own step.
    CEvent done{false};

    ~CSignaledCounter() override { Wait(); }

protected:
    void OnSignaled(void* pParam, bool&) override
    {
        ++*static_cast<std::atomic<int>*>(pParam);
        ++signals;
        // Signalled last, so that both counters are up to date when the test wakes.
        done.Signal();
    }
    void OnStopped() override { ++stopped; }
};

TEST(SignaledThread, OneStepPerSignal)
{
    CSignaledCounter thread;
    std::atomic<int> seen{0};
    ASSERT_TRUE(thread.Start(&seen));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(thread.Signal());
        // Waiting before the next Signal keeps two signals from merging into one step.
        ASSERT_TRUE(thread.done.Wait(kSafetyMs));
        EXPECT_EQ(thread.signals.load(), i);
    }
    EXPECT_TRUE(thread.Stop(false));
    EXPECT_TRUE(thread.Wait());
    // Stop ends the waiting thread without counting as a signal, so the number stays at 3.
    EXPECT_EQ(thread.signals.load(), 3);
    EXPECT_EQ(seen.load(), 3);
    EXPECT_EQ(thread.stopped.load(), 1);
}

TEST(SignaledThread, StopBeforeAnySignal)
{
    CSignaledCounter thread;
    std::atomic<int> seen{0};
    ASSERT_TRUE(thread.Start(&seen));
    EXPECT_TRUE(thread.Stop(true));
    EXPECT_TRUE(thread.Wait());
    EXPECT_EQ(thread.signals.load(), 0);
    EXPECT_EQ(thread.stopped.load(), 1);
    EXPECT_TRUE(thread.IsCanceling());
}

} // namespace
