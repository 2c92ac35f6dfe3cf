#include <duzuru/system/ruvfile.h>
#include <duzuru/system/ruvlibrary.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

unsigned short const* W(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

std::u16string Text(unsigned short const* sz)
{
    return sz ? std::u16string(reinterpret_cast<char16_t const*>(sz)) : std::u16string(u"(null)");
}

// The texts and the proxy live as long as the process: each test starts from the state of
// a process that set none, whichever tests ran before it.
class Library : public testing::Test {
protected:
    void SetUp() override
    {
        RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
        pLibrary->SetVersion(W(u""));
        pLibrary->SetProductName(nullptr);
        pLibrary->SetProducer(nullptr, nullptr);
        pLibrary->SetProxy(nullptr);
    }
};

TEST_F(Library, OneObjectCreatedOnFirstUse)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    ASSERT_NE(pLibrary, nullptr);
    EXPECT_EQ(RUV::CLibrary::GetInstance(), pLibrary);

    std::vector<RUV::CLibrary*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = RUV::CLibrary::GetInstance(); });
    for (std::thread& thread : threads)
        thread.join();
    for (RUV::CLibrary* p : seen)
        EXPECT_EQ(p, pLibrary);
}

TEST_F(Library, TextsAreNullUntilSetAndAfterAnEmptyText)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    EXPECT_EQ(pLibrary->GetVersion(), nullptr);
    EXPECT_EQ(pLibrary->GetVersionA(), nullptr);
    EXPECT_EQ(pLibrary->GetProductName(), nullptr);
    EXPECT_EQ(pLibrary->GetProductNameA(), nullptr);
    ASSERT_NE(pLibrary->GetProducer(), nullptr);
    EXPECT_EQ(Text(pLibrary->GetProducer()), u"");

    pLibrary->SetVersion(W(u"1.2"));
    pLibrary->SetProductName(W(u"X"));
    pLibrary->SetVersion(W(u""));
    pLibrary->SetProductName(nullptr);
    EXPECT_EQ(pLibrary->GetVersion(), nullptr);
    EXPECT_EQ(pLibrary->GetVersionA(), nullptr);
    EXPECT_EQ(pLibrary->GetProductName(), nullptr);
    EXPECT_EQ(pLibrary->GetProductNameA(), nullptr);
}

TEST_F(Library, ProducerFollowsWhatWasSetLast)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    pLibrary->SetVersion(W(u"1.14.0"));
    EXPECT_EQ(Text(pLibrary->GetVersion()), u"1.14.0");
    EXPECT_STREQ(pLibrary->GetVersionA(), "1.14.0");
    EXPECT_EQ(Text(pLibrary->GetProducer()), u"1.14.0 (https://www.vorlex.com)");

    // The order of the C API's start-up: version, then product name.
    pLibrary->SetProductName(W(u"Vorlex SDK"));
    EXPECT_EQ(Text(pLibrary->GetProductName()), u"Vorlex SDK");
    EXPECT_STREQ(pLibrary->GetProductNameA(), "Vorlex SDK");
    EXPECT_EQ(Text(pLibrary->GetProducer()), u"Vorlex SDK 1.14.0, Vorlex (www.vorlex.com)");

    pLibrary->SetVersion(W(u"2.0"));
    EXPECT_EQ(Text(pLibrary->GetProducer()), u"Vorlex SDK 2.0 (https://www.vorlex.com)");

    // A caller's suffix replaces the composed text.
    pLibrary->SetProducer(W(u"Base"), nullptr);
    EXPECT_EQ(Text(pLibrary->GetProducer()), u"Base");
    pLibrary->SetProducer(nullptr, W(u"Suffix"));
    EXPECT_EQ(Text(pLibrary->GetProducer()), u"Suffix");
    pLibrary->SetProducer(W(u""), W(u"Suffix"));
    EXPECT_EQ(Text(pLibrary->GetProducer()), u"Suffix");
    pLibrary->SetProducer(W(u"Base"), W(u"Suffix"));
    EXPECT_EQ(Text(pLibrary->GetProducer()), u"Base Suffix");
    pLibrary->SetProducer(nullptr, nullptr);
    EXPECT_EQ(Text(pLibrary->GetProducer()), u"");

    // The producer itself may be the base of the next one.
    pLibrary->SetProducer(W(u"A"), nullptr);
    pLibrary->SetProducer(pLibrary->GetProducer(), W(u"B"));
    EXPECT_EQ(Text(pLibrary->GetProducer()), u"A B");
}

TEST_F(Library, RegisteredSignIsSpelledOutInThe8BitName)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    pLibrary->SetProductName(W(u"Vorlex\u00AE SDK\u00AE"));
    EXPECT_EQ(Text(pLibrary->GetProductName()), u"Vorlex\u00AE SDK\u00AE");
    EXPECT_STREQ(pLibrary->GetProductNameA(), "Vorlex(R) SDK(R)");
}

TEST_F(Library, ProxyIsCopiedInAndOut)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    RUV::CUri untouched("http://untouched.example/");
    EXPECT_FALSE(pLibrary->GetProxy(untouched));
    EXPECT_STREQ(untouched.GetText(), "http://untouched.example/");

    {
        RUV::CUri proxy("http://user:secret@proxy.example:3128/path?q#f");
        pLibrary->SetProxy(&proxy);
    }
    RUV::CUri copy;
    ASSERT_TRUE(pLibrary->GetProxy(copy));
    EXPECT_STREQ(copy.GetText(), "http://user:secret@proxy.example:3128/path?q#f");
    ASSERT_TRUE(copy.m_authority.has_value());
    EXPECT_STREQ(copy.m_authority->m_host.data(), "proxy.example");
    EXPECT_EQ(copy.m_authority->m_port, 3128);
    EXPECT_STREQ(copy.m_authority->m_userInfo.data(), "user:secret");

    // Unset parts of the new proxy become unset in the copy.
    RUV::CUri bare("proxy2.example");
    pLibrary->SetProxy(&bare);
    ASSERT_TRUE(pLibrary->GetProxy(copy));
    EXPECT_FALSE(copy.HasScheme());
    EXPECT_FALSE(copy.HasQuery());
    EXPECT_FALSE(copy.HasFragment());

    pLibrary->SetProxy(nullptr);
    EXPECT_FALSE(pLibrary->GetProxy(untouched));
    EXPECT_STREQ(untouched.GetText(), "http://untouched.example/");
}

TEST_F(Library, RandomStateIsPerThreadAndFollowsRandR)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    pLibrary->m_randState.Set(12345u);
    unsigned int nExpected = 12345u;
    for (int i = 0; i < 5; ++i) {
        int const nNumber = rand_r(&nExpected);
        EXPECT_EQ(pLibrary->GetRandomNumber(), nNumber);
        EXPECT_EQ(pLibrary->m_randState.Get(), nExpected);
    }

    unsigned int nInThread = 1;
    unsigned int nAfterDraw = 0;
    std::thread thread([&] {
        nInThread = pLibrary->m_randState.Get();
        pLibrary->GetRandomNumber();
        nAfterDraw = pLibrary->m_randState.Get();
    });
    thread.join();
    EXPECT_EQ(nInThread, 0u);
    EXPECT_NE(nAfterDraw, 0u);
    // The other thread's drawing left this thread's sequence alone.
    EXPECT_EQ(pLibrary->m_randState.Get(), nExpected);
}

TEST_F(Library, SeedsVary)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    // The processor time and the stack address differ between these calls often enough
    // that a hundred identical seeds would mean the inputs do not reach the digest.
    std::vector<uint32_t> seeds;
    for (int i = 0; i < 100; ++i) {
        std::vector<char> work(1000 + i, 'x');
        seeds.push_back(pLibrary->GetRandSeed());
    }
    bool bDifferent = false;
    for (uint32_t n : seeds)
        bDifferent = bDifferent || n != seeds[0];
    EXPECT_TRUE(bDifferent);
}

TEST_F(Library, TemporaryDirectoryIsFilledOnce)
{
    RUV::CFile* pDirectory = RUV::CLibrary::GetTempDirectory();
    ASSERT_NE(pDirectory, nullptr);
    char const* szTemp = std::getenv("PDFTMPDIR");
    ASSERT_NE(szTemp, nullptr);
    EXPECT_STREQ(pDirectory->GetPath(), szTemp);
    EXPECT_EQ(RUV::CLibrary::GetTempDirectory(), pDirectory);
}

// ---------------------------------------------------------------------------
// Components

struct SCalls {
    std::atomic<int> nInit{0};
    std::atomic<int> nUninit{0};
    bool bResult = true;
    bool bThrow = false;
    std::vector<char> order;
};

bool InitA();
void UninitA();
bool InitB();
void UninitB();
bool InitNested();

// The components of one test, made fresh for each: a handle keeps whether it has run.
struct SComponents {
    SCalls a;
    SCalls b;
    std::vector<char> uninitOrder;
    RUV::CLibraryHandle handleA{&InitA, &UninitA};
    RUV::CLibraryHandle handleB{&InitB, &UninitB};
    // An initialise function that uses the library object itself.
    RUV::CLibraryHandle handleNested{&InitNested, nullptr};
};

SComponents* g_pComponents = nullptr;

SComponents& C()
{
    return *g_pComponents;
}

bool InitA()
{
    ++C().a.nInit;
    if (C().a.bThrow)
        throw 42;
    return C().a.bResult;
}
void UninitA()
{
    ++C().a.nUninit;
    C().uninitOrder.push_back('A');
}
bool InitB()
{
    ++C().b.nInit;
    return C().b.bResult;
}
void UninitB()
{
    ++C().b.nUninit;
    C().uninitOrder.push_back('B');
}
bool InitNested()
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    pLibrary->GetVersion();
    return pLibrary->Initialize(C().handleB);
}

// Each test starts with a new library object and components that never ran, and ends
// with the library object gone (uninitialising what the test left initialised) before
// its components are.
class LibraryComponents : public testing::Test {
protected:
    void SetUp() override
    {
        RUV::CLibrary::Destroy();
        g_pComponents = new SComponents;
    }
    void TearDown() override
    {
        RUV::CLibrary::Destroy();
        delete g_pComponents;
        g_pComponents = nullptr;
    }
};

TEST_F(LibraryComponents, InitialisedOnceAndAgainAfterAFailure)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    C().a.bResult = false;
    EXPECT_FALSE(pLibrary->Initialize(C().handleA));
    EXPECT_FALSE(pLibrary->Initialize(C().handleA));
    EXPECT_EQ(C().a.nInit, 2);
    EXPECT_TRUE(C().handleA.HasRun());
    EXPECT_FALSE(C().handleA.IsInitialized());
    // A failed component was never linked: nothing to uninitialise.
    pLibrary->Destroy(C().handleA);
    EXPECT_EQ(C().a.nUninit, 0);

    C().a.bResult = true;
    EXPECT_TRUE(pLibrary->Initialize(C().handleA));
    EXPECT_TRUE(pLibrary->Initialize(&C().handleA));
    EXPECT_EQ(C().a.nInit, 3);
    EXPECT_TRUE(C().handleA.IsInitialized());

    pLibrary->Destroy(C().handleA);
    EXPECT_EQ(C().a.nUninit, 1);
    EXPECT_FALSE(C().handleA.IsInitialized());
    pLibrary->Destroy(C().handleA);
    EXPECT_EQ(C().a.nUninit, 1);

    EXPECT_TRUE(pLibrary->Initialize(C().handleA));
    EXPECT_EQ(C().a.nInit, 4);
    pLibrary->Destroy(C().handleA);
}

TEST_F(LibraryComponents, HandleWithoutInitialiseFunctionStaysUntouched)
{
    RUV::CLibraryHandle handle(nullptr, nullptr);
    EXPECT_FALSE(RUV::CLibrary::GetInstance()->Initialize(handle));
    EXPECT_FALSE(handle.HasRun());
    EXPECT_FALSE(RUV::CLibrary::GetInstance()->Initialize(nullptr));
}

TEST_F(LibraryComponents, ExceptionLeavesTheHandleAsItWasAndTheLockFree)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    C().a.bThrow = true;
    EXPECT_THROW(pLibrary->Initialize(C().handleA), int);
    EXPECT_FALSE(C().handleA.HasRun());

    // Another thread can take the library lock.
    bool bOther = false;
    std::thread thread([&] { bOther = pLibrary->Initialize(C().handleB); });
    thread.join();
    EXPECT_TRUE(bOther);

    C().a.bThrow = false;
    EXPECT_TRUE(pLibrary->Initialize(C().handleA));
    EXPECT_EQ(C().a.nInit, 2);
}

TEST_F(LibraryComponents, ConcurrentInitialisationRunsOnce)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    std::vector<std::thread> threads;
    std::atomic<int> nTrue{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (pLibrary->Initialize(C().handleA))
                ++nTrue;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nTrue, 8);
    EXPECT_EQ(C().a.nInit, 1);
}

TEST_F(LibraryComponents, InitialiseFunctionMayUseTheLibrary)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    EXPECT_TRUE(pLibrary->Initialize(C().handleNested));
    EXPECT_TRUE(C().handleB.IsInitialized());
    EXPECT_EQ(C().b.nInit, 1);
}

TEST_F(LibraryComponents, DestroyingTheLibraryUninitialisesInReverseOrder)
{
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    ASSERT_TRUE(pLibrary->Initialize(C().handleA));
    ASSERT_TRUE(pLibrary->Initialize(C().handleB));
    RUV::CLibrary::Destroy();
    EXPECT_EQ(C().uninitOrder, (std::vector<char>{'B', 'A'}));
    EXPECT_FALSE(C().handleA.IsInitialized());
    EXPECT_FALSE(C().handleB.IsInitialized());

    // A new library object starts the components again.
    EXPECT_TRUE(RUV::CLibrary::GetInstance()->Initialize(C().handleA));
    EXPECT_EQ(C().a.nInit, 2);
}

} // namespace
