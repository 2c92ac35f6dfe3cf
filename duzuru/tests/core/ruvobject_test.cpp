#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvobject.h>

#include <gtest/gtest.h>

#include "ruvtest_common.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using ruvtest::CLogCapture;
using RUV::CError;
using RUV::CObject;
using RUV::CObjectPtr;
using RUV::PreReleaseLock;
using RUV::SelfDestructionTracker;

// Records every low-count hook call and its own destruction.
class CProbe : public CObject {
public:
    explicit CProbe(bool* pDestroyed = nullptr) : m_pDestroyed(pDestroyed) {}
    CProbe(CProbe const& other) : CObject(other), m_pDestroyed(nullptr) {}
    CProbe& operator=(CProbe const&) = default;
    ~CProbe() override
    {
        if (m_pDestroyed)
            *m_pDestroyed = true;
    }

    std::vector<int32_t> m_hookCounts;

protected:
    bool OnIsValid() const override { return true; }
    PreReleaseLock OnRefCountChangeLow(int32_t nNewCount) override
    {
        m_hookCounts.push_back(nNewCount);
        return PreReleaseLock();
    }

private:
    bool* m_pDestroyed;
};

// Keeps the default validity hook.
class CPlain : public CObject {};

TEST(CObject, NewObjectStartsAtZeroAndDiesSilentlyOnLastRelease)
{
    CLogCapture log;
    bool bDestroyed = false;
    auto* p = new CProbe(&bDestroyed);
    EXPECT_EQ(p->GetRefCount(), 0);
    p->AddRef();
    EXPECT_EQ(p->GetRefCount(), 1);
    p->Release();
    EXPECT_TRUE(bDestroyed);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(CObject, CountIsNeverCopied)
{
    CLogCapture log;
    auto* a = new CProbe;
    a->AddRef();
    a->AddRef();
    auto* b = new CProbe(*a);
    EXPECT_EQ(b->GetRefCount(), 0);
    b->AddRef();
    *b = *a;
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(b->GetRefCount(), 1);
    a->Release();
    a->Release();
    b->Release();
    EXPECT_TRUE(log.Lines().empty());
}

TEST(CObject, ValidityOfNearNullAddressesWithoutTouchingMemory)
{
    EXPECT_FALSE(RUV::IsValidObject(static_cast<CProbe const*>(nullptr)));
    EXPECT_FALSE(RUV::IsValidObject(reinterpret_cast<CProbe const*>(uintptr_t{8})));
    EXPECT_FALSE(RUV::IsValidObject(reinterpret_cast<RUV::IObject const*>(uintptr_t{4088})));
    CProbe probe;
    EXPECT_TRUE(RUV::IsValidObject(&probe));
    EXPECT_TRUE(probe.IsValid());
    EXPECT_TRUE(static_cast<RUV::IObject&>(probe).IsValid());
}

TEST(CObject, DefaultValidityHookLogsAndAnswersFalse)
{
    CLogCapture log;
    CPlain plain;
    EXPECT_FALSE(plain.IsValid());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"RUV Object: IsValid() not implemented."});
}

TEST(CObject, LowCountHookOnlyAtTwoToOneAndOneToZero)
{
    bool bDestroyed = false;
    auto* p = new CProbe(&bDestroyed);
    std::vector<int32_t>* pHooks = &p->m_hookCounts;
    p->AddRef();
    p->AddRef();
    p->AddRef();
    p->Release(); // 3 -> 2
    EXPECT_TRUE(pHooks->empty());
    p->Release(); // 2 -> 1
    EXPECT_EQ(*pHooks, std::vector<int32_t>{1});
    EXPECT_FALSE(bDestroyed);
    std::vector<int32_t> seen;
    // Capture the hook's record before the last release frees it.
    struct CSpy : CProbe {
        using CProbe::CProbe;
        std::vector<int32_t>* m_pOut = nullptr;
        ~CSpy() override { *m_pOut = m_hookCounts; }
    };
    auto* q = new CSpy(&bDestroyed);
    q->m_pOut = &seen;
    q->AddRef();
    q->Release(); // 1 -> 0
    EXPECT_EQ(seen, std::vector<int32_t>{0});
    EXPECT_TRUE(bDestroyed);
    bDestroyed = false;
    p->Release();
    EXPECT_TRUE(bDestroyed);
}

TEST(CObject, UnderflowLogsAndDoesNotDestroyAgain)
{
    CLogCapture log;
    bool bDestroyed = false;
    {
        CProbe probe(&bDestroyed);
        probe.Release(); // count was 0
        EXPECT_FALSE(bDestroyed);
        EXPECT_EQ(probe.m_hookCounts, std::vector<int32_t>{-1});
        EXPECT_EQ(probe.GetRefCount(), -1);
        probe.AddRef(); // back to 0 so its scope end is an orderly destruction
    }
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"nOldCount == 0 (should be 1)"});
}

TEST(CObject, DestroyingAReferencedObjectLogsTheCount)
{
    CLogCapture log;
    {
        CProbe probe;
        probe.AddRef();
        probe.AddRef();
        probe.AddRef();
    }
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"m_nRefCount == 3"});
}

TEST(CObject, MemoryErrorIsSharedAndIntact)
{
    CError const* p1 = CError::GetMemoryAllocateError();
    CError const* p2 = CError::GetMemoryAllocateError();
    ASSERT_EQ(p1, p2);
    EXPECT_EQ(p1->GetCode(), 0x80308001u);
    for (int i = 0; i < 3; ++i) {
        CError* pCaught = nullptr;
        try {
            // Alternately a size the heap refuses and one no heap could ever give.
            void* p = CObject::operator new(i % 2 ? SIZE_MAX - 4095 : size_t{1} << 62);
            CObject::operator delete(p);
        } catch (CError* pError) {
            pCaught = pError;
        }
        EXPECT_EQ(pCaught, p1);
        ASSERT_NE(pCaught, nullptr);
        EXPECT_EQ(pCaught->GetCode(), 0x80308001u);
    }
    CError* pCaught = nullptr;
    try {
        RUV::ThrowMemoryAllocateError();
    } catch (CError* pError) {
        pCaught = pError;
    }
    EXPECT_EQ(pCaught, p1);
}

TEST(CObject, ArrayAllocationFailureThrowsTheSharedError)
{
    CError* pCaught = nullptr;
    try {
        void* p = CObject::operator new[](size_t{1} << 62);
        CObject::operator delete[](p);
    } catch (CError* pError) {
        pCaught = pError;
    }
    EXPECT_EQ(pCaught, CError::GetMemoryAllocateError());
}

// ---------------------------------------------------------------------------------------

TEST(CObjectPtr, SelfAssignmentWithTheOnlyReference)
{
    bool bDestroyed = false;
    CObjectPtr<CProbe> ptr(new CProbe(&bDestroyed));
    EXPECT_EQ(ptr->GetRefCount(), 1);
    CProbe* pRaw = ptr;
    ptr = pRaw;
    EXPECT_FALSE(bDestroyed);
    EXPECT_EQ(ptr->GetRefCount(), 1);
    ptr = ptr; // copy-assign to itself
    EXPECT_EQ(ptr->GetRefCount(), 1);
    ptr = nullptr;
    EXPECT_TRUE(bDestroyed);
    EXPECT_EQ(ptr.get(), nullptr);
}

// An object that alone keeps its successor alive.
class CChain : public CObject {
public:
    CChain(bool* pDestroyed, CChain* pNext) : m_pDestroyed(pDestroyed), m_pNext(pNext) {}
    ~CChain() override { *m_pDestroyed = true; }
    bool* m_pDestroyed;
    CObjectPtr<CChain> m_pNext;

protected:
    bool OnIsValid() const override { return true; }
};

TEST(CObjectPtr, AssigningAnObjectKeptAliveOnlyByTheOldOne)
{
    bool bFirst = false, bSecond = false;
    CObjectPtr<CChain> ptr(new CChain(&bFirst, new CChain(&bSecond, nullptr)));
    ptr = ptr->m_pNext.get();
    EXPECT_TRUE(bFirst);
    EXPECT_FALSE(bSecond);
    EXPECT_EQ(ptr->GetRefCount(), 1);
    ptr = nullptr;
    EXPECT_TRUE(bSecond);
}

TEST(CObjectPtr, CopiesMovesAndInterfaces)
{
    bool bDestroyed = false;
    {
        CObjectPtr<CProbe> a(new CProbe(&bDestroyed));
        CObjectPtr<CProbe> b(a);
        EXPECT_EQ(a->GetRefCount(), 2);
        CObjectPtr<CProbe> c(std::move(b));
        EXPECT_EQ(b.get(), nullptr);
        EXPECT_EQ(a->GetRefCount(), 2);
        CObjectPtr<RUV::IObject> asInterface(a.get());
        EXPECT_EQ(a->GetRefCount(), 3);
        EXPECT_TRUE(asInterface.IsValid());
        // Near-null values are held but never referenced or released.
        CObjectPtr<CProbe> nearNull(reinterpret_cast<CProbe*>(uintptr_t{16}));
        EXPECT_FALSE(nearNull.IsValid());
        nearNull.Detach();
    }
    EXPECT_TRUE(bDestroyed);
}

// Two interfaces over one count.
struct IFirst : virtual RUV::IObject {
    virtual int First() const = 0;
};
struct ISecond : virtual RUV::IObject {
    virtual int Second() const = 0;
};
class CBoth : public CObject, public IFirst, public ISecond {
public:
    explicit CBoth(bool* pDestroyed) : m_pDestroyed(pDestroyed) {}
    ~CBoth() override { *m_pDestroyed = true; }
    int First() const override { return 1; }
    int Second() const override { return 2; }

protected:
    bool OnIsValid() const override { return true; }

private:
    bool* m_pDestroyed;
};

TEST(CObjectPtr, InterfacesShareTheOneCount)
{
    bool bDestroyed = false;
    auto* p = new CBoth(&bDestroyed);
    {
        CObjectPtr<IFirst> first(p);
        CObjectPtr<ISecond> second(p);
        p->AddRef();
        EXPECT_EQ(p->GetRefCount(), 3);
        EXPECT_TRUE(RUV::IsValidObject(second.get()));
        EXPECT_EQ(first->First() + second->Second(), 3);
        p->Release();
    }
    EXPECT_TRUE(bDestroyed);
}

TEST(COwnerPtr, TakesOverWithoutAddingAndReleasesAtTheEnd)
{
    bool bDestroyed = false;
    auto* p = new CProbe(&bDestroyed);
    p->AddRef();
    p->AddRef();
    {
        RUV::COwnerPtr<RUV::IObject> owner(p);
        EXPECT_EQ(p->GetRefCount(), 2);
        RUV::COwnerPtr<RUV::IObject> moved(std::move(owner));
        EXPECT_EQ(owner.get(), nullptr);
    }
    EXPECT_FALSE(bDestroyed);
    EXPECT_EQ(p->GetRefCount(), 1);
    p->Release();
    EXPECT_TRUE(bDestroyed);
    EXPECT_EQ(RUV::COwnerPtr<RUV::IObject>::null.get(), nullptr);
}

TEST(CAutoDisposePtr, DisposesOnceAndOnMoveIn)
{
    struct SCounted {
        int* pCount;
        ~SCounted() { ++*pCount; }
    };
    int nDeleted = 0;
    {
        RUV::CAutoDisposePtr<SCounted> a(new SCounted{&nDeleted});
        RUV::CAutoDisposePtr<SCounted> b(new SCounted{&nDeleted});
        a = std::move(b);
        EXPECT_EQ(nDeleted, 1);
        EXPECT_EQ(b.get(), nullptr);
        a.Dispose();
        EXPECT_EQ(nDeleted, 2);
        a.Dispose();
        EXPECT_EQ(nDeleted, 2);
        a = RUV::CAutoDisposePtr<SCounted>(new SCounted{&nDeleted});
    }
    EXPECT_EQ(nDeleted, 3);
}

TEST(CValueGuard, RestoresAlsoOnException)
{
    std::string value = "before";
    {
        RUV::CValueGuard<std::string> guard(value, "inside");
        EXPECT_EQ(value, "inside");
    }
    EXPECT_EQ(value, "before");
    try {
        RUV::CValueGuard<std::string> guard(value, std::string("thrown"));
        throw std::runtime_error("leave");
    } catch (std::runtime_error const&) {
    }
    EXPECT_EQ(value, "before");
}

// ---------------------------------------------------------------------------------------

TEST(SelfDestructionTracker, UnregisteredAddressGivesAnEmptyLock)
{
    SelfDestructionTracker tracker;
    int object = 0;
    PreReleaseLock lock = tracker.lock(&object);
    EXPECT_TRUE(lock.IsEmpty());
    lock.unregisterObject();
    EXPECT_FALSE(tracker.IsRegistered(&object));
}

TEST(SelfDestructionTracker, RegisterTwiceKeepsTheFirstMutex)
{
    SelfDestructionTracker tracker;
    int object = 0, other = 0;
    tracker.registerObject(&object);
    std::atomic<bool> bLocked{false};
    std::thread waiter;
    {
        PreReleaseLock held = tracker.lock(&object);
        ASSERT_TRUE(held.HasMutex());
        ASSERT_TRUE(held.HasCallback());
        tracker.registerObject(&object);
        tracker.unregisterObject(&other);
        EXPECT_TRUE(tracker.IsRegistered(&object));
        // A replaced mutex would let this lock through while the first one is held.
        waiter = std::thread([&] {
            PreReleaseLock second = tracker.lock(&object);
            bLocked = second.HasMutex();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(bLocked.load());
    }
    waiter.join();
    EXPECT_TRUE(bLocked.load());
}

TEST(SelfDestructionTracker, CallbackUnregistersAndTheMutexOutlivesTheEntry)
{
    SelfDestructionTracker tracker;
    int object = 0;
    tracker.registerObject(&object);
    {
        PreReleaseLock lock = tracker.lock(&object);
        PreReleaseLock moved(std::move(lock));
        EXPECT_TRUE(lock.IsEmpty());
        moved.unregisterObject();
        EXPECT_FALSE(tracker.IsRegistered(&object));
        moved.unregisterObject(); // nothing left to do
        EXPECT_TRUE(moved.HasMutex());
    }
    EXPECT_TRUE(tracker.lock(&object).IsEmpty());
}

// A class guarding its final release as the file layer does, registered either by its
// address or by the guard it carries.
class CTracked : public CObject {
public:
    CTracked(SelfDestructionTracker& tracker, std::atomic<int>* pDestroyed, bool bGuard)
        : m_tracker(tracker), m_pDestroyed(pDestroyed), m_bGuard(bGuard)
    {
        if (m_bGuard)
            SelfDestructionTracker::registerObject(m_guard);
        else
            m_tracker.registerObject(this);
    }
    ~CTracked() override { m_pDestroyed->fetch_add(1); }

    bool IsRegistered() const
    {
        return m_bGuard ? SelfDestructionTracker::IsRegistered(m_guard) : m_tracker.IsRegistered(this);
    }

    int m_nLowCalls = 0; // changed only under the object's lock

protected:
    bool OnIsValid() const override { return true; }
    PreReleaseLock OnRefCountChangeLow(int32_t nNewCount) override
    {
        PreReleaseLock lock = m_bGuard ? SelfDestructionTracker::lock(m_guard) : m_tracker.lock(this);
        if (lock.HasMutex() && nNewCount == 1)
            ++m_nLowCalls;
        return lock;
    }

private:
    SelfDestructionTracker& m_tracker;
    std::atomic<int>* m_pDestroyed;
    bool m_bGuard;
    RUV::CReleaseGuard m_guard;
};

// Both forms of registration behave alike.
class SelfDestructionForms : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(ByAddressAndByGuard, SelfDestructionForms, ::testing::Values(false, true));

TEST_P(SelfDestructionForms, FinalReleaseLeavesTheTrackerOnce)
{
    SelfDestructionTracker tracker;
    std::atomic<int> nDestroyed{0};
    auto* p = new CTracked(tracker, &nDestroyed, GetParam());
    void const* pAddress = p;
    EXPECT_TRUE(p->IsRegistered());
    p->AddRef();
    p->AddRef();
    p->Release();
    EXPECT_EQ(p->m_nLowCalls, 1);
    EXPECT_TRUE(p->IsRegistered());
    p->Release();
    EXPECT_EQ(nDestroyed.load(), 1);
    EXPECT_FALSE(tracker.IsRegistered(pAddress));
}

// As in the file layer, one owner (here the test) keeps the last reference while other
// threads take and give back theirs: their drops to one are serialised by the object's
// lock, and the owner's final release destroys the object once.
TEST_P(SelfDestructionForms, ConcurrentLowCountHandlingIsSerialised)
{
    SelfDestructionTracker& tracker = SelfDestructionTracker::GetInstance();
    std::atomic<int> nDestroyed{0};
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    constexpr int kPairs = 100;
    for (int round = 0; round < kRounds; ++round) {
        auto* p = new CTracked(tracker, &nDestroyed, GetParam());
        p->AddRef();
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([p] {
                for (int j = 0; j < kPairs; ++j) {
                    p->AddRef();
                    p->Release();
                }
            });
        for (auto& thread : threads)
            thread.join();
        EXPECT_GE(p->m_nLowCalls, 1);
        EXPECT_LE(p->m_nLowCalls, kThreads * kPairs);
        p->Release();
    }
    EXPECT_EQ(nDestroyed.load(), kRounds);
}

TEST(SelfDestructionGuard, RegistrationAndEmptyLocks)
{
    RUV::CReleaseGuard guard;
    EXPECT_FALSE(SelfDestructionTracker::IsRegistered(guard));
    EXPECT_TRUE(SelfDestructionTracker::lock(guard).IsEmpty());
    SelfDestructionTracker::registerObject(guard);
    SelfDestructionTracker::registerObject(guard);
    EXPECT_TRUE(SelfDestructionTracker::IsRegistered(guard));
    {
        PreReleaseLock lock = SelfDestructionTracker::lock(guard);
        EXPECT_TRUE(lock.HasMutex());
        EXPECT_TRUE(lock.HasCallback());
        PreReleaseLock moved(std::move(lock));
        EXPECT_TRUE(lock.IsEmpty());
        EXPECT_TRUE(moved.HasMutex());
    }
    // Given back by the destructor: it can be taken again.
    EXPECT_TRUE(SelfDestructionTracker::lock(guard).HasMutex());
    SelfDestructionTracker::unregisterObject(guard);
    EXPECT_FALSE(SelfDestructionTracker::IsRegistered(guard));
    EXPECT_TRUE(SelfDestructionTracker::lock(guard).IsEmpty());
}

// Threads waiting for the guard while its holder takes the object out come back with
// empty locks, and the holder goes on only once they all have: the object may be freed.
TEST(SelfDestructionGuard, WaitersOfAFinalReleaseGetEmptyLocks)
{
    auto guard = std::make_unique<RUV::CReleaseGuard>();
    SelfDestructionTracker::registerObject(*guard);
    PreReleaseLock held = SelfDestructionTracker::lock(*guard);
    ASSERT_TRUE(held.HasMutex());
    constexpr int kWaiters = 4;
    std::atomic<int> nStarted{0};
    std::atomic<int> nEmpty{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            nStarted.fetch_add(1);
            PreReleaseLock lock = SelfDestructionTracker::lock(*guard);
            if (lock.IsEmpty())
                nEmpty.fetch_add(1);
        });
    while (nStarted.load() < kWaiters)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(nEmpty.load(), 0);
    held.unregisterObject();
    EXPECT_TRUE(held.IsEmpty());
    EXPECT_FALSE(SelfDestructionTracker::IsRegistered(*guard));
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(nEmpty.load(), kWaiters);
    guard.reset();
}

} // namespace

namespace {

class CShape : public CObject {
public:
    virtual int Sides() const = 0;

protected:
    bool OnIsValid() const override { return true; }
};

class CSquare : public CShape {
public:
    int Sides() const override { return 4; }
};

// The first base puts the shape part away from the start of the object.
struct SPadding {
    virtual ~SPadding() = default;
    long m_nPadding = 0;
};

class CTriangle : public SPadding, public CShape {
public:
    int Sides() const override { return 3; }
};

class CCircle : public CObject {
protected:
    bool OnIsValid() const override { return true; }
};

} // namespace

// The remembered distance of the last cast never carries over to an object of another
// class, nor to another target type.
TEST(ObjectCast, AgreesWithDynamicCastOverMixedClasses)
{
    CObjectPtr<CObject> const objects[] = {new CSquare, new CTriangle, new CCircle,
                                           new CTriangle, new CSquare, new CCircle};
    auto const check = [&objects] {
        for (int nRound = 0; nRound < 2; ++nRound) {
            for (auto const& p : objects) {
                RUV::IObject* pObject = p.get();
                EXPECT_EQ(RUV::ObjectCast<CShape*>(pObject), dynamic_cast<CShape*>(pObject));
                EXPECT_EQ(RUV::ObjectCast<CTriangle*>(pObject), dynamic_cast<CTriangle*>(pObject));
                EXPECT_EQ(RUV::ObjectCast<CCircle*>(pObject), dynamic_cast<CCircle*>(pObject));
            }
        }
    };
    check();
    EXPECT_EQ(RUV::ObjectCast<CShape*>(objects[1].get())->Sides(), 3);
    EXPECT_EQ(RUV::ObjectCast<CShape*>(nullptr), nullptr);
    EXPECT_EQ(RUV::ObjectCast<CShape*>(reinterpret_cast<RUV::IObject*>(uintptr_t{8})), nullptr);
    std::thread(check).join();
}
