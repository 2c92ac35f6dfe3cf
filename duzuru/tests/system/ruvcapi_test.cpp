/*
 * Checks the lifetime rules between RUV::CAPIObject parents and children, the stream handle built
 * on them, and the nesting count of CCAPIInitializer. A child registers with its parent while it
 * is being constructed and the parent then holds a reference, so tests may drop the result of new
 * and still have a live child. Closings and destructions are written to a journal owned by the
 * test, which compares the whole sequence. Cleanup depends on comparing a static release time with
 * the parent's last cleanup time, so tests set the static directly instead of waiting.
 */
#include <duzuru/system/ruvcapi.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

// Records DoClose calls in a shared journal.
class CTestHandle : public RUV::CAPIObject {
public:
    // pJournal is borrowed and written to even by the destructor, so the vector must be declared
    // before the handles that use it. Null turns recording off.
    CTestHandle(std::string name, std::vector<std::string>* pJournal, RUV::CAPIObject* pParent = nullptr)
        : RUV::CAPIObject(pParent), m_name(std::move(name)), m_pJournal(pJournal)
    {
    }
    ~CTestHandle() override
    {
        if (m_pJournal)
            m_pJournal->push_back("~" + m_name);
    }

    bool DoClose() override
    {
        // Recorded before the result is returned, so a close that reports failure appears in the
        // journal too.
        if (m_pJournal)
            m_pJournal->push_back("close " + m_name);
        return m_bCloseResult;
    }

    bool m_bCloseResult = true;

private:
    std::string m_name;
    std::vector<std::string>* m_pJournal;
};

// The shared release time is process-wide: every test sets it as it needs.
class CAPIObjectTest : public ::testing::Test {
protected:
    // Zero stands for no release recorded. The static outlives each test, so a future time left
    // behind would make cleanups due in later ones.
    void SetUp() override { RUV::CAPIObject::s_cleanupScheduledTime = 0; }
    void TearDown() override { RUV::CAPIObject::s_cleanupScheduledTime = 0; }
};

TEST_F(CAPIObjectTest, ParentHoldsOneReferencePerChild)
{
    RUV::CObjectPtr<CTestHandle> pParent = new CTestHandle("p", nullptr);
    RUV::CObjectPtr<CTestHandle> pChild = new CTestHandle("c", nullptr, pParent);
    // One reference is pChild's, the other the parent's.
    EXPECT_EQ(pChild->GetRefCount(), 2);
    EXPECT_EQ(pChild->GetParent(), pParent.get());
    EXPECT_EQ(pParent->GetChildren().GetCount(), 1);

    // The same parent again: registered once, true both times.
    EXPECT_TRUE(pChild->SetParent(pParent));
    // A second registration would give 3, and one disconnect would then leave a reference behind.
    EXPECT_EQ(pChild->GetRefCount(), 2);
    EXPECT_EQ(pParent->GetChildren().GetCount(), 1);
    // Null is "another parent" once there is one; without a parent it changes nothing.
    EXPECT_FALSE(pChild->SetParent(nullptr));
    RUV::CObjectPtr<CTestHandle> pLone = new CTestHandle("l", nullptr);
    EXPECT_TRUE(pLone->SetParent(nullptr));
    EXPECT_EQ(pLone->GetParent(), nullptr);

    // A second parent is refused and the first stays.
    RUV::CObjectPtr<CTestHandle> pOther = new CTestHandle("o", nullptr);
    EXPECT_FALSE(pChild->SetParent(pOther));
    EXPECT_EQ(pChild->GetParent(), pParent.get());
    EXPECT_EQ(pOther->GetChildren().GetCount(), 0);

    // Removing a child from a handle that is not its parent is refused and leaves its real parent
    // link intact.
    EXPECT_FALSE(pOther->DoRemoveChild(pChild));
    pChild->DisconnectParent();
    EXPECT_EQ(pChild->GetParent(), nullptr);
    EXPECT_EQ(pChild->GetRefCount(), 1);
    EXPECT_EQ(pParent->GetChildren().GetCount(), 0);
}

TEST_F(CAPIObjectTest, CloseClosesChildrenFirstThenDisconnects)
{
    std::vector<std::string> journal;
    RUV::CObjectPtr<CTestHandle> pRoot = new CTestHandle("root", &journal);
    RUV::CObjectPtr<CTestHandle> pParent = new CTestHandle("p", &journal, pRoot);
    RUV::CObjectPtr<CTestHandle> pA = new CTestHandle("a", &journal, pParent);
    RUV::CObjectPtr<CTestHandle> pB = new CTestHandle("b", &journal, pParent);
    pParent->m_bCloseResult = false;

    EXPECT_FALSE(pParent->Close());
    // Children close in the order they were added, then the parent. Closing does not travel up, so
    // root has no entry.
    EXPECT_EQ(journal, (std::vector<std::string>{"close a", "close b", "close p"}));
    EXPECT_EQ(pA->GetParent(), nullptr);
    EXPECT_EQ(pB->GetParent(), nullptr);
    EXPECT_EQ(pA->GetRefCount(), 1);
    EXPECT_EQ(pParent->GetChildren().GetCount(), 0);
    // The false from DoClose reaches the caller of Close but does not stop the handle from leaving
    // its parent.
    EXPECT_EQ(pParent->GetParent(), nullptr);
    EXPECT_EQ(pRoot->GetChildren().GetCount(), 0);
    EXPECT_EQ(pParent->GetRefCount(), 1);
}

TEST_F(CAPIObjectTest, ChildOnlyHeldByItsParentGoesWithTheParentsClose)
{
    std::vector<std::string> journal;
    RUV::CObjectPtr<CTestHandle> pParent = new CTestHandle("p", &journal);
    new CTestHandle("orphan", &journal, pParent);
    EXPECT_TRUE(pParent->Close());
    // The orphan's last reference goes only after the parent's own DoClose, so the child object
    // still exists while that runs.
    EXPECT_EQ(journal, (std::vector<std::string>{"close orphan", "close p", "~orphan"}));
}

TEST_F(CAPIObjectTest, DestructionDisconnectsWithoutClosing)
{
    std::vector<std::string> journal;
    RUV::CObjectPtr<CTestHandle> pChild;
    {
        RUV::CObjectPtr<CTestHandle> pParent = new CTestHandle("p", &journal);
        pChild = new CTestHandle("c", &journal, pParent);
    }
    // No close entry for either handle: destroying the parent only cuts the link and gives up its
    // reference, taking the child from 2 to 1.
    EXPECT_EQ(journal, (std::vector<std::string>{"~p"}));
    EXPECT_EQ(pChild->GetParent(), nullptr);
    EXPECT_EQ(pChild->GetRefCount(), 1);
}

TEST_F(CAPIObjectTest, ClosingAChildHeldOnlyByItsParentDestroysIt)
{
    std::vector<std::string> journal;
    RUV::CObjectPtr<CTestHandle> pParent = new CTestHandle("p", &journal);
    // A raw pointer, so that the parent's reference is the only one. It dangles once Close returns
    // and must not be used after that.
    CTestHandle* pChild = new CTestHandle("c", &journal, pParent);
    EXPECT_TRUE(pChild->Close());
    EXPECT_EQ(journal, (std::vector<std::string>{"close c", "~c"}));
    EXPECT_EQ(pParent->GetChildren().GetCount(), 0);
}

TEST_F(CAPIObjectTest, CleanupDropsOnlyChildrenThatNobodyElseHolds)
{
    std::vector<std::string> journal;
    RUV::CObjectPtr<CTestHandle> pParent = new CTestHandle("p", &journal);
    RUV::CObjectPtr<CTestHandle> pKept = new CTestHandle("kept", &journal, pParent);
    new CTestHandle("released", &journal, pParent);

    // Nothing recorded since the last cleanup: not due.
    pParent->CleanupChildren(false);
    EXPECT_EQ(pParent->GetChildren().GetCount(), 2);

    // True skips the check whether a cleanup is due. "released" has one reference and goes; "kept"
    // has two and stays.
    pParent->CleanupChildren(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"close released", "~released"}));
    EXPECT_EQ(pParent->GetChildren().GetCount(), 1);
    EXPECT_EQ(pKept->GetParent(), pParent.get());
    EXPECT_GT(pParent->GetLastCleanupTime(), 0);

    // A release recorded later than the last cleanup makes it due.
    journal.clear();
    new CTestHandle("second", &journal, pParent);
    // The added second makes the release strictly later without waiting for the clock to advance.
    RUV::CAPIObject::s_cleanupScheduledTime = pParent->GetLastCleanupTime() + 1;
    pParent->CleanupChildren(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"close second", "~second"}));
}

TEST_F(CAPIObjectTest, AdditionsBeyond1025CleanUpWhenAReleaseWasRecorded)
{
    RUV::CObjectPtr<CTestHandle> pParent = new CTestHandle("p", nullptr);
    for (int i = 0; i < 1025; ++i)
        new CTestHandle("c", nullptr, pParent);
    RUV::CAPIObject::ScheduleCleanup();
    EXPECT_GT(RUV::CAPIObject::s_cleanupScheduledTime, 0);
    // The caller let go of all of them; the parent still holds them.
    EXPECT_EQ(pParent->GetChildren().GetCount(), 1025);

    // This is addition 1026 and triggers the cleanup. pNew is not assigned until the constructor
    // returns, so the newcomer has no outside holder yet and must still be spared.
    RUV::CObjectPtr<CTestHandle> pNew = new CTestHandle("new", nullptr, pParent);
    EXPECT_EQ(pParent->GetChildren().GetCount(), 1);
    EXPECT_TRUE(pParent->GetChildren().Contains(pNew));
    int64_t const nCleanup = pParent->GetLastCleanupTime();
    EXPECT_GE(nCleanup, RUV::CAPIObject::s_cleanupScheduledTime);

    // A release in the same second as that cleanup does not make additions clean up.
    RUV::CAPIObject::s_cleanupScheduledTime = nCleanup;
    for (int i = 0; i < 1100; ++i)
        new CTestHandle("c", nullptr, pParent);
    // 1 + 1100 children: the additions pass 1025 again, but the release time equals the last
    // cleanup time and is not later.
    EXPECT_EQ(pParent->GetChildren().GetCount(), 1101);
}

TEST_F(CAPIObjectTest, NoCleanupUpTo1025AdditionsEvenAfterARelease)
{
    RUV::CObjectPtr<CTestHandle> pParent = new CTestHandle("p", nullptr);
    // Ten seconds ahead, so a release counts as pending throughout and only the number of
    // additions holds the cleanup back.
    RUV::CAPIObject::s_cleanupScheduledTime = static_cast<int64_t>(std::time(nullptr)) + 10;
    for (int i = 0; i < 1025; ++i)
        new CTestHandle("c", nullptr, pParent);
    EXPECT_EQ(pParent->GetChildren().GetCount(), 1025);
    new CTestHandle("c", nullptr, pParent);
    EXPECT_EQ(pParent->GetChildren().GetCount(), 1);
}

TEST_F(CAPIObjectTest, ALongLivedParentDoesNotGrowWithItsReleasedChildren)
{
    RUV::CObjectPtr<CTestHandle> pParent = new CTestHandle("p", nullptr);
    RUV::CObjectPtr<CTestHandle> pKept = new CTestHandle("kept", nullptr, pParent);
    RUV::CAPIObject::ScheduleCleanup();
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 1100; ++i)
            new CTestHandle("c", nullptr, pParent);
        // Makes a cleanup due again for the next round, which may well run within the same second.
        RUV::CAPIObject::s_cleanupScheduledTime = pParent->GetLastCleanupTime() + 1;
    }
    // Forced, because children added since the last automatic cleanup are still registered.
    pParent->CleanupChildren(true);
    EXPECT_EQ(pParent->GetChildren().GetCount(), 1);
    EXPECT_TRUE(pParent->GetChildren().Contains(pKept));
    // 55,000 children came and went; the records do not keep them all.
    EXPECT_LT(pParent->GetChildren().GetEnd(), 4096);
    EXPECT_EQ(pKept->GetParent(), pParent.get());
}

TEST_F(CAPIObjectTest, NativeStreamHoldsAndReleasesItsStream)
{
    RUV::CObjectPtr<CTestHandle> pParent = new CTestHandle("p", nullptr);
    RUV::CObjectPtr<RUV::CMemoryStream> pStream = new RUV::CMemoryStream(0, 64);
    RUV::CObjectPtr<RUV::CNativeStream> pNative = new RUV::CNativeStream(pStream, pParent);
    EXPECT_EQ(pStream->GetRefCount(), 2);
    EXPECT_EQ(pNative->GetParent(), pParent.get());

    // Closing the parent closes the stream handle.
    EXPECT_TRUE(pParent->Close());
    // Back from 2 to 1: closing the handle drops its reference to the stream, while pStream keeps
    // the stream alive.
    EXPECT_EQ(pStream->GetRefCount(), 1);
    EXPECT_EQ(pNative->GetStream(), nullptr);
    EXPECT_TRUE(pNative->Close());

    RUV::CObjectPtr<RUV::CNativeStream> pEmpty = new RUV::CNativeStream(nullptr, nullptr);
    EXPECT_TRUE(pEmpty->Close());
}

class CCountingInitializer : public RUV::CCAPIInitializer {
public:
    int m_nInit = 0;
    int m_nUninit = 0;
    // Starts at a value the count does not reach here, so a later 0 proves that the hook stored
    // it.
    int m_nCountAtUninit = -100;

protected:
    void OnInitialize() override { ++m_nInit; }
    void OnUninitialize() override
    {
        ++m_nUninit;
        // Sampled inside the hook to show that the count has already dropped when the hook runs.
        m_nCountAtUninit = GetCount();
    }
};

TEST(CAPIInitializer, NestedPairsRunTheHooksOnce)
{
    CCountingInitializer init;
    init.Initialize();
    init.Initialize();
    EXPECT_EQ(init.m_nInit, 1);
    // The count goes 1, 2, 1, 0, and the hooks run only on the steps 0 to 1 and 1 to 0.
    init.Uninitialize();
    EXPECT_EQ(init.m_nUninit, 0);
    init.Uninitialize();
    EXPECT_EQ(init.m_nUninit, 1);
    EXPECT_EQ(init.m_nCountAtUninit, 0);

    // Unbalanced: the count goes below 0 and the next Initialize runs nothing.
    init.Uninitialize();
    EXPECT_EQ(init.m_nUninit, 1);
    init.Initialize();
    EXPECT_EQ(init.m_nInit, 1);
    init.Initialize();
    // From -1 the first Initialize only returns the count to 0; the second takes it to 1 and runs
    // the hook again.
    EXPECT_EQ(init.m_nInit, 2);
}

} // namespace
