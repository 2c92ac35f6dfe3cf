// The codec's memory object and common helpers.
#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/core/jp2_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// An allocator that records what it is asked and can be told to fail.
struct Recorder {
    int allocations = 0;
    bool fail = false;
    std::vector<void*> allocated;
    std::vector<void*> released;
};

void* RecordingAlloc(uint64_t size, uint64_t parameter)
{
    auto* r = reinterpret_cast<Recorder*>(parameter);
    // Counted before the failure check, so refused requests count too.
    ++r->allocations;
    if (r->fail)
        return nullptr;
    void* p = std::malloc(size);
    r->allocated.push_back(p);
    return p;
}

int64_t RecordingFree(void* block, uint64_t parameter)
{
    auto* r = reinterpret_cast<Recorder*>(parameter);
    // The address is noted before the block is freed; afterwards tests only compare it and never
    // read through it.
    r->released.push_back(block);
    std::free(block);
    return 0;
}

struct MemoryTest : testing::Test {
    Recorder recorder;
    JP2_Memory* memory = nullptr;

    void SetUp() override
    {
        auto const param = reinterpret_cast<uint64_t>(&recorder);
        // Both callbacks get the same recorder, its address passed as an integer, so allocations
        // and releases can be matched.
        ASSERT_EQ(0, JP2_Memory_New(&memory, RecordingAlloc, param, RecordingFree, param));
    }
    void TearDown() override
    {
        // A test that has already deleted the object leaves the pointer null, which prevents a
        // second release here.
        if (memory)
            JP2_Memory_Delete(&memory);
    }
};

TEST_F(MemoryTest, BlocksCarryAHeaderThatTheReleaseCallbackReceives)
{
    void* block = JP2_Memory_Alloc(memory, 40);
    ASSERT_NE(nullptr, block);
    // The header is two 64-bit words, so it starts 16 bytes before the block; the second word
    // holds the requested size.
    auto const* header = static_cast<uint64_t const*>(block) - 2;
    EXPECT_EQ(0u, header[0]);
    EXPECT_EQ(40u, header[1]);
    EXPECT_EQ(0, JP2_Memory_Free(memory, &block));
    EXPECT_EQ(nullptr, block);
    // The callback gets the start of the header, not the address the caller held.
    EXPECT_EQ(static_cast<void const*>(header), recorder.released.back());
    // The memory object itself is allocated and released without a header.
    void* object = memory;
    // Deleting clears the pointer, hence the copy taken above. The object was the first
    // allocation, made in SetUp, so it is compared with the front of that list.
    JP2_Memory_Delete(&memory);
    EXPECT_EQ(object, recorder.released.back());
    EXPECT_EQ(object, recorder.allocated.front());
}

TEST_F(MemoryTest, SizesThatAreNotPositiveAllocateNothing)
{
    // SetUp has already allocated once, so the count is compared with this value and not with
    // zero. An unchanged count shows that the refusals happen before the allocator is called.
    int const before = recorder.allocations;
    EXPECT_EQ(nullptr, JP2_Memory_Alloc(memory, 0));
    EXPECT_EQ(nullptr, JP2_Memory_Alloc(memory, -5));
    EXPECT_EQ(nullptr, JP2_Memory_Alloc(nullptr, 8));
    EXPECT_EQ(before, recorder.allocations);
}

TEST_F(MemoryTest, ReallocGrowsOnlyAndClearsTheNewTail)
{
    auto* grown = static_cast<unsigned char*>(JP2_Memory_Realloc(memory, nullptr, 0, 16));
    ASSERT_NE(nullptr, grown);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, grown[i]);
    // A pattern other than zero tells kept bytes from cleared ones.
    std::memset(grown, 0xAB, 16);
    // Null here means that nothing was done and the old block still belongs to the caller, so the
    // result must not replace the pointer.
    EXPECT_EQ(nullptr, JP2_Memory_Realloc(memory, grown, 16, 16));
    EXPECT_EQ(nullptr, JP2_Memory_Realloc(memory, grown, 16, 8));
    EXPECT_EQ(0xAB, grown[15]);  // untouched
    grown = static_cast<unsigned char*>(JP2_Memory_Realloc(memory, grown, 16, 32));
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(0xAB, grown[15]);
    EXPECT_EQ(0, grown[16]);
    EXPECT_EQ(0, grown[31]);
    // A failed growth still releases the old block.
    std::size_t const released = recorder.released.size();
    recorder.fail = true;
    // Null again, but this time the old block is gone: grown must not be used or freed after this
    // call. The return value alone does not tell the two cases apart.
    EXPECT_EQ(nullptr, JP2_Memory_Realloc(memory, grown, 32, 64));
    EXPECT_EQ(released + 1, recorder.released.size());
    recorder.fail = false;
}

TEST_F(MemoryTest, DeleteReleasesAtTheLastReference)
{
    // Two references now: the first delete drops one and leaves the pointer alone, the second
    // releases the object and clears it.
    JP2_Memory_Add_Ref(memory);
    JP2_Memory* copy = memory;
    EXPECT_EQ(0, JP2_Memory_Delete(&copy));
    EXPECT_EQ(memory, copy);
    EXPECT_EQ(0, JP2_Memory_Delete(&copy));
    EXPECT_EQ(nullptr, copy);
    // Only the copy was cleared; without this line TearDown would delete the released object
    // again.
    memory = nullptr;
}

TEST(MemoryNew, FailingAllocatorGivesMinusOne)
{
    Recorder recorder;
    recorder.fail = true;
    // Starts out non-null, so the last check proves that a failure writes null.
    JP2_Memory* memory = reinterpret_cast<JP2_Memory*>(1);
    auto const param = reinterpret_cast<uint64_t>(&recorder);
    EXPECT_EQ(-1, JP2_Memory_New(&memory, RecordingAlloc, param, RecordingFree, param));
    EXPECT_EQ(nullptr, memory);
}

TEST(MemoryAlign, RoundsUpToMultiplesOfEight)
{
    uint64_t sizes[][2] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {23, 24}};
    for (auto const& s : sizes) {
        uint64_t v = s[0];
        JP2_Memory_Align_Integer(&v);
        EXPECT_EQ(s[1], v);
    }
    // The address is only rounded, never read through.
    void* p = reinterpret_cast<void*>(uintptr_t(0x1001));
    JP2_Memory_Align_Pointer(&p);
    EXPECT_EQ(uintptr_t(0x1008), reinterpret_cast<uintptr_t>(p));
}

TEST(Common, LibraryVersion)
{
    // Arbitrary starting values show that a call with a missing output pointer fails before it
    // writes to the others.
    uint64_t major = 7, minor = 7;
    char const* text = "unchanged";
    uint8_t reserved = 9;
    EXPECT_EQ(-5, JP2_Common_Get_Library_Version(&major, &minor, nullptr, &reserved));
    EXPECT_EQ(7u, major);
    EXPECT_EQ(9, reserved);
    EXPECT_EQ(0, JP2_Common_Get_Library_Version(&major, &minor, &text, &reserved));
    EXPECT_EQ(2u, major);
    EXPECT_EQ(12u, minor);
    EXPECT_STREQ("v2.1.00.12 (Apr 2012)", text);
    EXPECT_EQ(0, reserved);
    EXPECT_EQ(0, JP2_Common_Get_Native_Byte_Order());
    EXPECT_EQ(0, JP2_Common_SIMD_Support());
}

TEST(Common, GreatestCommonDivisorAndLeastCommonMultiple)
{
    EXPECT_EQ(6, JP2_Common_GCD(48, 18));
    EXPECT_EQ(6, JP2_Common_GCD(18, 48));
    EXPECT_EQ(1, JP2_Common_GCD(17, 5));
    EXPECT_EQ(64, JP2_Common_GCD(64, 64));
    // 48 * 18 / 6 = 144.
    EXPECT_EQ(144, JP2_Common_LCM(48, 18));
}

TEST(Common, WidthsAndHeightsPerLevel)
{
    struct Case {
        // Samples at even positions go to the low band, those at odd positions to the high band.
        // Width 5 from position 1 covers 1 to 5: 2 and 4 are low, 1, 3 and 5 high. A single sample
        // at an odd position leaves the low band empty. The next level is as wide as the low band.
        uint64_t width, x0, low, high, next;
    } const cases[] = {{5, 1, 2, 3, 2}, {5, 0, 3, 2, 3}, {1, 1, 0, 1, 0}, {0, 1, 0, 0, 0}, {8, 3, 4, 4, 4}};
    for (auto const& c : cases) {
        // One entry more than the levels asked for, as the last one receives the size of the
        // remaining low band.
        JP2_Wavelet_Level levels[2] = {};
        EXPECT_EQ(0, JP2_Common_Calc_Widths_Heights(c.width, 3, c.x0, 0, 1, levels));
        EXPECT_EQ(c.low, levels[0].low_count) << c.width << " at " << c.x0;
        EXPECT_EQ(c.high, levels[0].high_count) << c.width << " at " << c.x0;
        EXPECT_EQ(c.next, levels[1].width) << c.width << " at " << c.x0;
        EXPECT_EQ(c.x0 & 1, levels[0].x0_odd);
    }
    // Three levels of a 13 × 7 tile-component at (3, 5).
    JP2_Wavelet_Level levels[4] = {};
    // Both edges are halved and rounded up at each level, so the columns run 3 to 16, 2 to 8, 1 to
    // 4 and 1 to 2 (end excluded). Halving the width alone would go wrong: 13 becomes 6 here, but
    // 7 from an even start.
    JP2_Common_Calc_Widths_Heights(13, 7, 3, 5, 3, levels);
    EXPECT_EQ(13u, levels[0].width);
    // The end row of the tile-component, its height plus its first row, not the height alone.
    EXPECT_EQ(7u + 5u, levels[0].rows_to_produce);
    EXPECT_EQ(6u, levels[1].width);  // ⌈16/2⌉ − ⌈3/2⌉
    EXPECT_EQ(3u, levels[1].height); // ⌈12/2⌉ − ⌈5/2⌉
    EXPECT_EQ(3u, levels[2].width);  // ⌈8/2⌉ − ⌈2/2⌉
    EXPECT_EQ(1u, levels[3].width);  // ⌈4/2⌉ − ⌈1/2⌉
}

} // namespace
