#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruverror.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using RUV::CBuffer;
using RUV::CBufferStorage;
using RUV::CError;
using RUV::CObjectBuffer;
using RUV::CSlice;

constexpr uint64_t kMax = UINT64_MAX;
// Large enough that no heap gives it, small enough to be asked for.
constexpr uint64_t kRefused = uint64_t{1} << 62;

// Runs f and answers the error pointer it threw (null when it threw nothing).
template <class F>
CError* ThrownError(F&& f)
{
    try {
        f();
    } catch (CError* pError) {
        return pError;
    }
    return nullptr;
}

CError* SharedError()
{
    return const_cast<CError*>(CError::GetMemoryAllocateError());
}

template <class Store>
bool AllZeroFrom(Store const& store, uint64_t nFrom)
{
    for (uint64_t i = nFrom; i < store.size(); ++i)
        if (store.data()[i] != 0)
            return false;
    return true;
}

template <class Store>
bool PointsIntoItself(Store const& store)
{
    auto const* pBegin = reinterpret_cast<unsigned char const*>(&store);
    return store.data() >= pBegin && store.data() < pBegin + sizeof store;
}

TEST(CBufferStorage, CapacityRule)
{
    struct SCase {
        uint64_t nRoom;
        uint64_t nRequest;
        uint64_t nExpected;
    };
    SCase const cases[] = {
        {8, 0, 8},
        {8, 5, 8},
        {8, 8, 8},
        {8, 9, 32},
        {8, 32, 32},
        {8, 33, 64},
        {8, 1025, 2048},
        {8, uint64_t{1} << 63, uint64_t{1} << 63},
        {8, (uint64_t{1} << 63) + 1, kMax},
        {8, kMax, kMax},
        {256, 256, 256},
        {256, 257, 512},
        {20, 21, 32},
        {512, 513, 1024},
        {4, 5, 32},
    };
    for (SCase const& c : cases) {
        uint64_t nActual = 0;
        switch (c.nRoom) {
        case 4: nActual = CBufferStorage<false, 4>::ComputeSize(c.nRequest); break;
        case 8: nActual = CBufferStorage<false, 8>::ComputeSize(c.nRequest); break;
        case 20: nActual = CBufferStorage<false, 20>::ComputeSize(c.nRequest); break;
        case 256: nActual = CBufferStorage<false, 256>::ComputeSize(c.nRequest); break;
        case 512: nActual = CBufferStorage<true, 512>::ComputeSize(c.nRequest); break;
        }
        EXPECT_EQ(nActual, c.nExpected) << "room " << c.nRoom << " request " << c.nRequest;
    }
}

TEST(CBufferStorage, GrowsToTheHeapAndComesBackInline)
{
    CBufferStorage<false, 8> store;
    EXPECT_TRUE(store.IsInline());
    EXPECT_EQ(store.size(), 8u);
    std::memcpy(store.data(), "ABCDEFGH", 8);
    store.SetMinimalSize(40, false);
    EXPECT_FALSE(store.IsInline());
    EXPECT_EQ(store.size(), 64u);
    EXPECT_EQ(std::memcmp(store.data(), "ABCDEFGH", 8), 0);
    store.SetMinimalSize(20, false); // never shrinks without the flag
    EXPECT_EQ(store.size(), 64u);
    store.SetMinimalSize(5, true);
    EXPECT_TRUE(store.IsInline());
    EXPECT_TRUE(PointsIntoItself(store));
    EXPECT_EQ(store.size(), 8u);
    EXPECT_EQ(std::memcmp(store.data(), "ABCDEFGH", 8), 0);
}

TEST(CBufferStorage, SetSizeIsExact)
{
    CBufferStorage<false, 8> store;
    store.SetSize(40, false);
    EXPECT_EQ(store.size(), 40u);
    store.SetSize(20, false);
    EXPECT_EQ(store.size(), 40u);
    store.SetSize(20, true);
    EXPECT_EQ(store.size(), 20u);
    store.SetSize(5, true);
    EXPECT_TRUE(store.IsInline());
    EXPECT_EQ(store.size(), 8u);
}

TEST(CBufferStorage, ZeroFillClearsBeyondEveryRequest)
{
    CBufferStorage<true, 32> store;
    EXPECT_TRUE(AllZeroFrom(store, 0));
    std::memset(store.data(), 0xAB, 32);
    store.SetMinimalSize(10, false);
    EXPECT_EQ(store.size(), 32u);
    EXPECT_EQ(store.data()[9], 0xAB);
    EXPECT_TRUE(AllZeroFrom(store, 10));
    store.SetMinimalSize(100, false);
    EXPECT_EQ(store.size(), 128u);
    EXPECT_EQ(store.data()[9], 0xAB);
    EXPECT_TRUE(AllZeroFrom(store, 10));
    std::memset(store.data(), 0xCD, 128);
    store.SetSize(300, false);
    EXPECT_EQ(store.size(), 300u);
    EXPECT_EQ(store.data()[127], 0xCD);
    EXPECT_TRUE(AllZeroFrom(store, 300 - 172));

    CBufferStorage<true, 8> sized(20);
    EXPECT_EQ(sized.size(), 32u);
    EXPECT_TRUE(AllZeroFrom(sized, 0));
}

TEST(CBufferStorage, CopiesCopyTheWholeCapacity)
{
    CBufferStorage<false, 8> store(64);
    ASSERT_EQ(store.size(), 64u);
    for (int i = 0; i < 64; ++i)
        store.data()[i] = static_cast<unsigned char>(i + 1);
    CBufferStorage<false, 8> copy(store);
    EXPECT_EQ(copy.size(), 64u);
    EXPECT_NE(copy.data(), store.data());
    EXPECT_EQ(std::memcmp(copy.data(), store.data(), 64), 0);

    // An exact capacity off the rule is rounded up in the copy; zero fill clears the rest.
    CBufferStorage<true, 8> exact;
    exact.SetSize(40, false);
    // GCC at -O3 takes data() for the inline room here, though the block is on the heap.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    std::memset(exact.data(), 0x11, 40);
#pragma GCC diagnostic pop
    CBufferStorage<true, 8> rounded(exact);
    EXPECT_EQ(rounded.size(), 64u);
    EXPECT_EQ(std::memcmp(rounded.data(), exact.data(), 40), 0);
    EXPECT_TRUE(AllZeroFrom(rounded, 40));

    // Assignment reuses a block of the right size, replaces one of another size.
    CBufferStorage<false, 8> target(64);
    unsigned char const* pBlock = target.data();
    target = store;
    EXPECT_EQ(target.data(), pBlock);
    EXPECT_EQ(std::memcmp(target.data(), store.data(), 64), 0);
    CBufferStorage<false, 8> small;
    std::memcpy(small.data(), "12345678", 8);
    target = small;
    EXPECT_TRUE(target.IsInline());
    EXPECT_EQ(std::memcmp(target.data(), "12345678", 8), 0);
    target = target;
    EXPECT_EQ(std::memcmp(target.data(), "12345678", 8), 0);
}

TEST(CBufferStorage, MovedFromStoreIsInline)
{
    CBufferStorage<false, 8> store(100);
    store.data()[99] = 7;
    unsigned char const* pBlock = store.data();
    CBufferStorage<false, 8> moved(std::move(store));
    EXPECT_EQ(moved.data(), pBlock);
    EXPECT_EQ(moved.size(), 128u);
    EXPECT_EQ(store.size(), 8u);
    EXPECT_TRUE(PointsIntoItself(store));

    CBufferStorage<false, 8> inlineSource;
    std::memcpy(inlineSource.data(), "abcdefgh", 8);
    CBufferStorage<false, 8> target(300);
    target = std::move(inlineSource);
    EXPECT_TRUE(target.IsInline());
    EXPECT_TRUE(PointsIntoItself(target));
    EXPECT_EQ(std::memcmp(target.data(), "abcdefgh", 8), 0);
    target = std::move(moved);
    EXPECT_EQ(target.data(), pBlock);
    EXPECT_EQ(target.data()[99], 7);
}

TEST(CBufferStorage, FailedGrowthKeepsTheContents)
{
    struct SCase {
        uint64_t nFirst; // the store's size before the failing request
        uint64_t nRequest;
        bool bExact; // SetSize instead of SetMinimalSize
    };
    SCase const cases[] = {
        {8, kRefused, false},     // inline to heap, the heap refuses
        {100, kRefused, false},   // heap to heap, the reallocation fails
        {100, kMax, false},       // the rule's value wraps
        {100, kMax - 7, true},    // no heap could ever give it
        {8, (uint64_t{1} << 63) + 1, false},
    };
    for (SCase const& c : cases) {
        CBufferStorage<true, 8> store(c.nFirst);
        uint64_t const nSize = store.size();
        std::memset(store.data(), 0x5A, nSize);
        unsigned char const* pData = store.data();
        CError* pError = ThrownError([&] {
            if (c.bExact)
                store.SetSize(c.nRequest, false);
            else
                store.SetMinimalSize(c.nRequest, false);
        });
        EXPECT_EQ(pError, SharedError()) << c.nRequest;
        EXPECT_EQ(store.size(), nSize);
        EXPECT_EQ(store.data(), pData);
        for (uint64_t i = 0; i < nSize; ++i)
            ASSERT_EQ(store.data()[i], 0x5A);
    }
    EXPECT_EQ(ThrownError([] { CBufferStorage<false, 8> huge(kRefused); }), SharedError());
}

// ---------------------------------------------------------------------------------------

TEST(CBuffer, InlineCountsAndGrowth)
{
    EXPECT_EQ((CBuffer<unsigned char>::kInlineCount), 8u);
    EXPECT_EQ((CBuffer<unsigned short>::kInlineCount), 4u);
    EXPECT_EQ((CBuffer<int>::kInlineCount), 2u);
    EXPECT_EQ((CBuffer<double>::kInlineCount), 1u);
    EXPECT_EQ((CBuffer<void*>::kInlineCount), 1u);
    struct SQuad {
        double v[8];
    };
    EXPECT_EQ((CBuffer<SQuad>::kInlineCount), 0u);

    CBuffer<unsigned short> buffer;
    std::vector<uint64_t> capacities;
    for (unsigned short i = 0; i < 70; ++i) {
        buffer.push_back(i);
        if (capacities.empty() || capacities.back() != buffer.capacity())
            capacities.push_back(buffer.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint64_t>{4, 16, 32, 64, 128}));
    for (unsigned short i = 0; i < 70; ++i)
        ASSERT_EQ(buffer[i], i);
    buffer.clear();
    buffer.push_back(1);
    EXPECT_EQ(buffer.capacity(), 128u); // refilling keeps the block

    CBuffer<SQuad> noRoom;
    EXPECT_EQ(noRoom.capacity(), 0u);
    noRoom.push_back(SQuad{{1, 2, 3, 4, 5, 6, 7, 8}});
    EXPECT_EQ(noRoom.capacity(), 1u); // 64 bytes
    EXPECT_EQ(noRoom[0].v[7], 8);
}

TEST(CBuffer, FromSliceCopiesAndMoves)
{
    int const values[] = {1, 2, 3, 4, 5};
    CBuffer<int> buffer(CSlice<int const>(values, 5));
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_EQ(buffer.capacity(), 8u); // 20 bytes -> 32
    EXPECT_EQ(buffer[4], 5);

    CBuffer<int> copy(buffer);
    copy[0] = 9;
    EXPECT_EQ(buffer[0], 1);
    CBuffer<int> moved(std::move(copy));
    EXPECT_EQ(copy.size(), 0u);
    EXPECT_EQ(moved.size(), 5u);
    EXPECT_EQ(moved[0], 9);
    CSlice<int const> slice = moved;
    EXPECT_EQ(slice.size(), 5u);
    EXPECT_EQ(slice.subslice(3).size(), 2u);
    EXPECT_EQ(slice.subslice(9, 2).size(), 0u);
    EXPECT_EQ(slice.subslice(1, kMax)[0], 2);

    CBuffer<int> empty(CSlice<int const>{});
    EXPECT_TRUE(empty.empty());
}

TEST(CBuffer, ElementsOfItselfMayBeAppended)
{
    CBuffer<char> buffer;
    for (char c : std::string("abcdefgh"))
        buffer.push_back(c);
    buffer.push_back(buffer[0]); // grows from the room to the heap
    buffer.append(buffer.data(), buffer.size());
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), "abcdefghaabcdefgha");
    while (buffer.size() < 32)
        buffer.push_back('x');
    buffer.append(buffer.data() + 1, 3); // grows on the heap
    EXPECT_EQ(std::string(buffer.data() + 32, 3), "bcd");
}

TEST(CBuffer, ZeroFillAndRelease)
{
    CBuffer<int, true> buffer;
    buffer.resize(3);
    EXPECT_EQ(buffer[0] | buffer[1] | buffer[2], 0);
    buffer[2] = 7;
    buffer.pop_back();
    buffer.resize(3);
    EXPECT_EQ(buffer[2], 0);
    buffer.resize(100);
    EXPECT_EQ(buffer.capacity(), 128u);
    for (int v : buffer)
        ASSERT_EQ(v, 0);
    buffer.Free();
    EXPECT_TRUE(buffer.storage().IsInline());
    EXPECT_EQ(buffer.size(), 0u);

    // What strings do to give their block back and keep one terminator.
    CBuffer<unsigned short> text;
    text.resize(40);
    text.storage().SetMinimalSize(2, true);
    EXPECT_TRUE(text.storage().IsInline());
}

TEST(CBuffer, ByteSizesThatWrapFailTheAllocation)
{
    struct SCase {
        uint64_t nCount;
    };
    SCase const cases[] = {{kMax}, {kMax / 4 + 1}, {kMax / 2}, {uint64_t{1} << 61}, {kRefused / 4}};
    for (SCase const& c : cases) {
        CBuffer<uint32_t> buffer;
        for (uint32_t i = 0; i < 10; ++i)
            buffer.push_back(i);
        EXPECT_EQ(ThrownError([&] { buffer.resize(c.nCount); }), SharedError()) << c.nCount;
        EXPECT_EQ(ThrownError([&] { buffer.reserve(c.nCount); }), SharedError()) << c.nCount;
        EXPECT_EQ(buffer.size(), 10u);
        EXPECT_EQ(buffer.capacity(), 16u);
        for (uint32_t i = 0; i < 10; ++i)
            ASSERT_EQ(buffer[i], i);
        buffer.push_back(10);
        EXPECT_EQ(buffer[10], 10u);
    }
    CBuffer<uint32_t> buffer;
    buffer.push_back(1);
    EXPECT_EQ(ThrownError([&] { buffer.append(buffer.data(), kMax); }), SharedError());
    EXPECT_EQ(buffer.size(), 1u);
}

// ---------------------------------------------------------------------------------------

// Logs constructions, moves and destructions into a shared journal.
class CTracer {
public:
    CTracer(std::vector<std::string>* pJournal, int nId) : m_pJournal(pJournal), m_nId(nId) {}
    CTracer(CTracer const& other) : m_pJournal(other.m_pJournal), m_nId(other.m_nId) { Note("copy"); }
    CTracer(CTracer&& other) noexcept : m_pJournal(other.m_pJournal), m_nId(other.m_nId)
    {
        other.m_nId = -1;
    }
    ~CTracer() { Note("drop"); }
    int Id() const { return m_nId; }

private:
    void Note(char const* szWhat)
    {
        if (m_nId >= 0)
            m_pJournal->push_back(std::string(szWhat) + std::to_string(m_nId));
    }
    std::vector<std::string>* m_pJournal;
    int m_nId;
};

TEST(CObjectBuffer, CapacityDoublesFromTheInitialCount)
{
    std::vector<std::string> journal;
    {
        CObjectBuffer<CTracer, false, 5> buffer;
        EXPECT_EQ(buffer.capacity(), 0u);
        EXPECT_EQ(buffer.data(), nullptr);
        buffer.emplace_back(&journal, 0);
        EXPECT_EQ(buffer.capacity(), 5u);
        CTracer* pNew = buffer.Reallocate(6);
        EXPECT_EQ(pNew, buffer.data());
        EXPECT_EQ(pNew[0].Id(), 0);
        EXPECT_EQ(buffer.capacity(), 10u);
        buffer.Reallocate(11);
        EXPECT_EQ(buffer.capacity(), 20u);
        CTracer* pItems = buffer.data();
        EXPECT_EQ(buffer.Reallocate(20), pItems);
        for (int i = 1; i < 4; ++i)
            buffer.emplace_back(&journal, i);
        EXPECT_TRUE(journal.empty()); // moves leave the moved-from quiet
        buffer.Reallocate(2); // shrinks only as far as the elements allow
        EXPECT_EQ(buffer.capacity(), 5u);
        EXPECT_EQ(buffer.size(), 4u);
        EXPECT_EQ(buffer[3].Id(), 3);
        buffer.ShrinkSize(1, false);
        EXPECT_EQ(journal, (std::vector<std::string>{"drop1", "drop2", "drop3"}));
        buffer.ShrinkSize(7, false); // never claims elements it does not have
        EXPECT_EQ(buffer.size(), 1u);
        buffer.emplace_back(&journal, 4);
        journal.clear();
        EXPECT_EQ(buffer.Reallocate(0), nullptr);
        EXPECT_EQ(journal, (std::vector<std::string>{"drop0", "drop4"}));
        EXPECT_EQ(buffer.capacity(), 0u);
        EXPECT_EQ(buffer.size(), 0u);
        buffer.emplace_back(&journal, 5);
        buffer.emplace_back(&journal, 6);
        journal.clear();
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"drop5", "drop6"}));
}

TEST(CObjectBuffer, OwnElementsAndMoveOnlyElements)
{
    CObjectBuffer<std::string, true, 1> strings;
    strings.push_back(std::string(100, 'a'));
    strings.push_back(strings[0]); // the source lives in the block being replaced
    strings.push_back(strings[1]);
    EXPECT_EQ(strings.capacity(), 4u);
    EXPECT_EQ(strings[2], std::string(100, 'a'));
    CObjectBuffer<std::string, true, 1> copy(strings);
    strings.clear();
    EXPECT_EQ(copy.size(), 3u);
    strings = std::move(copy);
    EXPECT_EQ(strings.size(), 3u);
    EXPECT_EQ(copy.size(), 0u);

    CObjectBuffer<std::unique_ptr<int>, false, 2> owners;
    for (int i = 0; i < 9; ++i)
        owners.push_back(std::make_unique<int>(i));
    EXPECT_EQ(owners.capacity(), 16u);
    EXPECT_EQ(*owners[8], 8);
    owners.pop_back();
    EXPECT_EQ(owners.size(), 8u);
}

TEST(CObjectBuffer, CountsWhoseByteSizeWrapsFailTheAllocation)
{
    struct SWide {
        char bytes[24];
    };
    constexpr uint64_t kMaxWide = kMax / sizeof(SWide);
    uint64_t const counts[] = {kMaxWide / 2 + 1, kMaxWide, kMax, kMaxWide / 2, kRefused / sizeof(SWide)};
    for (uint64_t nCount : counts) {
        CObjectBuffer<SWide, false, 5> buffer;
        buffer.push_back(SWide{{'x'}});
        SWide* pItems = buffer.data();
        EXPECT_EQ(ThrownError([&] { buffer.Reallocate(nCount); }), SharedError()) << nCount;
        EXPECT_EQ(buffer.data(), pItems);
        EXPECT_EQ(buffer.capacity(), 5u);
        EXPECT_EQ(buffer.size(), 1u);
        EXPECT_EQ(buffer[0].bytes[0], 'x');
    }
}

} // namespace
