// Data channels, the external block store and the byte cache.
#include "jp2_test_util.h"

#include "jpeg2000/image/jp2_adt_external_cache.h"
#include "jpeg2000/core/jp2_common.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using jp2_test::ReadString;
using jp2_test::WriteString;

// A source that counts its reads.
struct CountingSource {
    std::string bytes;
    int reads = 0;
};

// The parameter is the address of the CountingSource, and the string's address is taken anew on
// each call. A test may therefore assign new bytes between reads without remaking the channel, but
// the source must outlive it.
int64_t ReadCounting(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto* s = reinterpret_cast<CountingSource*>(parameter);
    ++s->reads;
    return ReadString(buffer, offset, count, reinterpret_cast<uint64_t>(&s->bytes));
}

// A store whose writes fail once the budget of calls is used up.
struct FailingStore {
    std::string bytes;
    int writes_left = 1000;
};

int64_t WriteFailing(unsigned char const* bytes, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto* s = reinterpret_cast<FailingStore*>(parameter);
    // The budget counts calls, not bytes, and the decrement happens even on a refused call. With
    // writes_left at 1, one write goes through and the next returns 1, which stands for failure,
    // before the string is touched.
    if (s->writes_left-- <= 0)
        return 1;
    return WriteString(bytes, offset, count, reinterpret_cast<uint64_t>(&s->bytes));
}

// Reads leave the write budget alone, so what was stored before a refused write can still be
// fetched.
int64_t ReadFailingStore(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter)
{
    auto* s = reinterpret_cast<FailingStore*>(parameter);
    return ReadString(buffer, offset, count, reinterpret_cast<uint64_t>(&s->bytes));
}

std::string Pattern(std::size_t n)
{
    std::string s(n, '\0');
    // The i / 251 term stops the bytes from repeating every 256 positions: index 0 gives 0, while
    // index 256 gives (1792 + 1) & 0xFF = 1. A block served from the wrong offset thus shows up in
    // comparisons. Each byte depends on its index alone, so a longer pattern starts with every
    // shorter one.
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

struct CacheTest : testing::Test {
    JP2_Memory* memory = jp2_test::NewMemory();
    CountingSource source;
    JP2_Read_Data* read = nullptr;
    JP2_Cache* cache = nullptr;

    void Make(uint64_t style, uint64_t block_size)
    {
        // The read channel comes first because the cache is built on it. It receives the fixture's
        // own source, so a test can change source.bytes after this call.
        ASSERT_EQ(0, JP2_Read_Data_New(&read, memory, ReadCounting, reinterpret_cast<uint64_t>(&source)));
        ASSERT_EQ(0, JP2_Cache_New(&cache, memory, read, style, block_size, nullptr));
    }
    void TearDown() override
    {
        // Teardown runs in reverse order of creation: the cache, then the channel it reads
        // through, then the memory both were made with. The null checks cover tests that create no
        // read channel or stop before the cache exists.
        if (cache) {
            EXPECT_EQ(0, JP2_Cache_Delete(&cache));
        }
        if (read)
            JP2_Read_Data_Delete(&read, memory);
        JP2_Memory_Delete(&memory);
    }
};

TEST_F(CacheTest, ReadAcrossBlocksFillsBothBlocks)
{
    source.bytes = Pattern(30000);
    Make(JP2_Cache_Style_Memory, 10240);
    unsigned char out[4] = {};
    uint64_t got = 0;
    // With blocks of 10240 bytes, offsets 10238 and 10239 lie in block 0, and 10240 and 10241 in
    // block 1, so one call has to load both.
    EXPECT_EQ(0, JP2_Cache_Read(cache, 10238, 4, &got, out));
    EXPECT_EQ(4u, got);
    EXPECT_EQ(0, std::memcmp(out, source.bytes.data() + 10238, 4));
    EXPECT_NE(nullptr, cache->blocks[0]);
    EXPECT_NE(nullptr, cache->blocks[1]);
    // The size counts the bytes held so far, 20480, and not the 30000 the source could deliver.
    EXPECT_EQ(2u * 10240, JP2_Cache_Get_Size(cache));
    // Both blocks are kept: reading them again asks the source nothing.
    int const reads = source.reads;
    EXPECT_EQ(0, JP2_Cache_Read(cache, 100, 4, &got, out));
    EXPECT_EQ(reads, source.reads);
    uint16_t v16 = 0;
    uint64_t v32 = 0;
    // The two bytes straddle the block boundary: the high one is the last of block 0, the low one
    // the first of block 1. Multi-byte values are big-endian.
    EXPECT_EQ(0, JP2_Cache_Read_UShort(cache, 10239, &v16));
    EXPECT_EQ((uint16_t(uint8_t(source.bytes[10239])) << 8) | uint8_t(source.bytes[10240]), v16);
    EXPECT_EQ(0, JP2_Cache_Read_ULong(cache, 5, &v32));
    EXPECT_EQ(uint64_t(uint8_t(source.bytes[5])) << 24 | uint64_t(uint8_t(source.bytes[6])) << 16 |
                  uint64_t(uint8_t(source.bytes[7])) << 8 | uint8_t(source.bytes[8]),
              v32);
}

TEST_F(CacheTest, ReadingBeyondTheEndIsShortNotAnError)
{
    source.bytes = Pattern(100);
    Make(JP2_Cache_Style_Memory, 64);
    unsigned char out[64];
    // A value no read here would return, so the check fails if the call leaves the count unset.
    uint64_t got = 99;
    // Offsets 90 to 109 are asked for and the source ends at 100, so 10 bytes arrive and the call
    // still returns 0.
    EXPECT_EQ(0, JP2_Cache_Read(cache, 90, 20, &got, out));
    EXPECT_EQ(10u, got);
    EXPECT_EQ(0, JP2_Cache_Read(cache, 500, 4, &got, out));
    EXPECT_EQ(0u, got);
    uint16_t v = 0;
    // Typed reads have no count to report a short result with, so one remaining byte out of two is
    // an error, -2. The single byte at the same offset can still be read below.
    EXPECT_EQ(-2, JP2_Cache_Read_UShort(cache, 99, &v));
    EXPECT_EQ(-2, JP2_Cache_Read_UShort(cache, 500, &v));
    unsigned char b = 0;
    EXPECT_EQ(0, JP2_Cache_Read_UChar(cache, 99, &b));
    EXPECT_EQ(uint8_t(source.bytes[99]), b);
    EXPECT_EQ(0, JP2_Cache_Read(cache, 0, 0, &got, out));
    EXPECT_EQ(0u, got);
}

TEST_F(CacheTest, AReadFarBeyondTheInputDoesNotGrowTheBlockTable)
{
    source.bytes = Pattern(100);
    Make(JP2_Cache_Style_Memory, 1024);
    unsigned char out[4];
    uint64_t got = 0;
    // Offset 2^40 in blocks of 1024 is block 2^30. A table grown to reach that index would need
    // over a billion entries for a read that yields nothing.
    EXPECT_EQ(0, JP2_Cache_Read(cache, uint64_t(1) << 40, 4, &got, out));
    EXPECT_EQ(0u, got);
    EXPECT_LE(cache->entries, 32u);
}

TEST_F(CacheTest, APartlyValidBlockIsCompletedWhenTheSourceGrows)
{
    source.bytes = Pattern(1500);
    Make(JP2_Cache_Style_Memory, 1024);
    unsigned char out[600];
    uint64_t got = 0;
    // The request covers 1000 to 1599 but the source ends at 1500. Block 0 is full with 1024 bytes
    // and block 1 holds 476, which makes the size 1500.
    EXPECT_EQ(0, JP2_Cache_Read(cache, 1000, 600, &got, out));
    EXPECT_EQ(500u, got);
    EXPECT_EQ(1500u, JP2_Cache_Get_Size(cache));
    // Nothing more yet: a read in the next block stops at the partly valid one.
    EXPECT_EQ(0, JP2_Cache_Read(cache, 2100, 10, &got, out));
    EXPECT_EQ(0u, got);
    // The source grows: the partly valid block is completed first, then the next one read.
    source.bytes = Pattern(4000);
    // Offset 2100 lies in block 2, which starts at 2048. Bytes 1500 to 2047 of block 1 have to be
    // fetched before it, so that valid bytes stay contiguous from the start.
    EXPECT_EQ(0, JP2_Cache_Read(cache, 2100, 10, &got, out));
    EXPECT_EQ(10u, got);
    EXPECT_EQ(0, std::memcmp(out, source.bytes.data() + 2100, 10));
    EXPECT_EQ(0, JP2_Cache_Read(cache, 1020, 8, &got, out));
    EXPECT_EQ(8u, got);
    EXPECT_EQ(0, std::memcmp(out, source.bytes.data() + 1020, 8));
}

TEST_F(CacheTest, DirectReadsGoStraightToTheSourceAndCannotBeWritten)
{
    source.bytes = Pattern(50);
    Make(JP2_Cache_Style_Direct, 0);
    // A block size of 0 selects the default of 1024.
    EXPECT_EQ(1024u, cache->block_size);
    unsigned char out[8];
    uint64_t got = 0;
    EXPECT_EQ(0, JP2_Cache_Read(cache, 10, 8, &got, out));
    EXPECT_EQ(8u, got);
    EXPECT_EQ(0, JP2_Cache_Read(cache, 10, 8, &got, out));
    // The same range was read twice and the source was asked twice: this style keeps nothing,
    // which is also why the size below stays 0.
    EXPECT_EQ(2, source.reads);
    uint64_t written = 7;
    EXPECT_EQ(-100, JP2_Cache_Write(cache, 0, 4, &written, out));
    EXPECT_EQ(0u, written);
    EXPECT_EQ(0u, JP2_Cache_Get_Size(cache));
}

TEST_F(CacheTest, WrittenBytesReadBackAndResizeReleasesTheTail)
{
    // This cache has no source behind it, so every byte read back must come from an earlier write.
    // The fixture's read channel stays null.
    ASSERT_EQ(0, JP2_Cache_New(&cache, memory, nullptr, JP2_Cache_Style_Memory, 100, nullptr));
    std::string const bytes = Pattern(1000);
    uint64_t written = 0;
    EXPECT_EQ(0, JP2_Cache_Write(cache, 0, 1000, &written, reinterpret_cast<unsigned char const*>(bytes.data())));
    EXPECT_EQ(1000u, written);
    EXPECT_EQ(1000u, JP2_Cache_Get_Size(cache));
    std::string back(1000, '\0');
    uint64_t got = 0;
    EXPECT_EQ(0, JP2_Cache_Read(cache, 0, 1000, &got, reinterpret_cast<unsigned char*>(back.data())));
    EXPECT_EQ(bytes, back);
    // Block 2 covers 200 to 299 and still holds 50 valid bytes, so it stays. Blocks 3 to 9 lie
    // wholly past the new end and are released.
    EXPECT_EQ(0, JP2_Cache_Resize(cache, 250));
    EXPECT_EQ(250u, JP2_Cache_Get_Size(cache));
    EXPECT_NE(nullptr, cache->blocks[2]);
    EXPECT_EQ(nullptr, cache->blocks[3]);
    EXPECT_EQ(nullptr, cache->blocks[9]);
    EXPECT_EQ(0, JP2_Cache_Read(cache, 240, 100, &got, reinterpret_cast<unsigned char*>(back.data())));
    EXPECT_EQ(10u, got);
    EXPECT_EQ(0, JP2_Cache_Resize(cache, 0));  // no change
    EXPECT_EQ(250u, JP2_Cache_Get_Size(cache));
    // Emptying is a call of its own because a resize to 0 leaves the contents as they are.
    EXPECT_EQ(0, JP2_Cache_Empty(cache));
    EXPECT_EQ(0u, JP2_Cache_Get_Size(cache));
    EXPECT_EQ(nullptr, cache->blocks[0]);
}

TEST(CacheAccessors, NullCache)
{
    EXPECT_EQ(1u, JP2_Cache_Get_Style(nullptr));
    EXPECT_EQ(0u, JP2_Cache_Get_Size(nullptr));
    EXPECT_EQ(nullptr, JP2_Cache_Get_External(nullptr));
}

TEST(ExternalCache, SlotsAreReusedLowestFirst)
{
    JP2_Memory* memory = jp2_test::NewMemory();
    JP2_External_Cache* store = nullptr;
    ASSERT_EQ(0, JP2_External_Cache_New(&store, memory, nullptr, nullptr, 0));
    EXPECT_EQ(1024u, JP2_External_Cache_Get_Block_Size(store));
    uint64_t slot = 0;
    for (uint64_t i = 0; i < 10; ++i) {
        ASSERT_EQ(0, JP2_External_Cache_Alloc_Block(store, memory, &slot));
        EXPECT_EQ(i, slot);
    }
    // Slots 0 to 9 are taken. Freeing 3 makes it the lowest free slot, so the next allocation
    // returns 3 and the one after it moves on to 10.
    JP2_External_Cache_Free_Block(store, 3);
    ASSERT_EQ(0, JP2_External_Cache_Alloc_Block(store, memory, &slot));
    EXPECT_EQ(3u, slot);
    ASSERT_EQ(0, JP2_External_Cache_Alloc_Block(store, memory, &slot));
    EXPECT_EQ(10u, slot);
    // The slot map grows by 32 entries.
    for (int i = 0; i < 30; ++i)
        JP2_External_Cache_Alloc_Block(store, memory, &slot);
    // Thirty more allocations after slot 10 end at slot 40. That is 41 slots in use, more than 32,
    // hence a map of 64.
    EXPECT_EQ(40u, slot);
    EXPECT_EQ(64u, store->map_capacity);
    // With a second reference held, the first delete just drops one and leaves the caller's
    // pointer set. The last delete clears it.
    JP2_External_Cache_Add_Ref(store);
    EXPECT_EQ(0, JP2_External_Cache_Delete(&store, memory));
    EXPECT_NE(nullptr, store);
    EXPECT_EQ(0, JP2_External_Cache_Delete(&store, memory));
    EXPECT_EQ(nullptr, store);
    JP2_Memory_Delete(&memory);
}

TEST(ExternalCache, ACacheInTheCallersStorage)
{
    JP2_Memory* memory = jp2_test::NewMemory();
    FailingStore storage;
    auto const param = reinterpret_cast<uint64_t>(&storage);
    JP2_Read_Data* read = nullptr;
    JP2_Write_Data* write = nullptr;
    JP2_External_Cache* store = nullptr;
    JP2_Cache* cache = nullptr;
    ASSERT_EQ(0, JP2_Read_Data_New(&read, memory, ReadFailingStore, param));
    ASSERT_EQ(0, JP2_Write_Data_New(&write, memory, WriteFailing, param));
    ASSERT_EQ(0, JP2_External_Cache_New(&store, memory, read, write, 16));
    // The external style needs a store. Without one, creation fails with -100 and the cache
    // pointer stays null.
    EXPECT_EQ(-100, JP2_Cache_New(&cache, memory, nullptr, JP2_Cache_Style_External, 0, nullptr));
    EXPECT_EQ(nullptr, cache);
    // The store's block size of 16 wins over the 999 passed here.
    ASSERT_EQ(0, JP2_Cache_New(&cache, memory, nullptr, JP2_Cache_Style_External, 999, store));
    EXPECT_EQ(16u, cache->block_size);
    EXPECT_EQ(store, JP2_Cache_Get_External(cache));
    std::string const bytes = Pattern(100);
    uint64_t written = 0;
    EXPECT_EQ(0, JP2_Cache_Write(cache, 0, 40, &written, reinterpret_cast<unsigned char const*>(bytes.data())));
    EXPECT_EQ(40u, written);
    std::string back(40, '\0');
    uint64_t got = 0;
    EXPECT_EQ(0, JP2_Cache_Read(cache, 0, 40, &got, reinterpret_cast<unsigned char*>(back.data())));
    EXPECT_EQ(40u, got);
    EXPECT_EQ(bytes.substr(0, 40), back);
    // The write of the second chunk fails: only the first chunk counts.
    storage.writes_left = 1;
    // The call returns 0 although a callback failed, so a caller must compare the written count
    // with what it asked for.
    EXPECT_EQ(0, JP2_Cache_Write(cache, 40, 40, &written, reinterpret_cast<unsigned char const*>(bytes.data() + 40)));
    EXPECT_EQ(8u, written);  // 40..47 completes block 2; block 3 fails
    EXPECT_EQ(48u, JP2_Cache_Get_Size(cache));
    // The cache goes before the store it uses, the store before its channels, and the memory last.
    EXPECT_EQ(0, JP2_Cache_Delete(&cache));
    EXPECT_EQ(0, JP2_External_Cache_Delete(&store, memory));
    JP2_Write_Data_Delete(&write, memory);
    JP2_Read_Data_Delete(&read, memory);
    JP2_Memory_Delete(&memory);
}

TEST(DataChannels, WriteChannelKeepsTheHighestEnd)
{
    JP2_Memory* memory = jp2_test::NewMemory();
    std::string out;
    JP2_Write_Data* write = nullptr;
    ASSERT_EQ(0, JP2_Write_Data_New(&write, memory, nullptr, 0));
    unsigned char const bytes[4] = {1, 2, 3, 4};
    // A channel without a callback accepts no bytes and reports a count of 0.
    EXPECT_EQ(0u, JP2_Write_Data_Array(write, bytes, 0, 4));
    JP2_Write_Data_Set_Callback_Function(write, WriteString);
    JP2_Write_Data_Set_Callback_Parameter(write, reinterpret_cast<uint64_t>(&out));
    EXPECT_EQ(4u, JP2_Write_Data_Array(write, bytes, 10, 4));
    // This write ends at 4, below the 14 reached by the one before, so highest_end must not move
    // back.
    EXPECT_EQ(2u, JP2_Write_Data_Array(write, bytes, 2, 2));
    EXPECT_EQ(14u, write->highest_end);
    EXPECT_EQ(14u, out.size());
    JP2_Write_Data_Add_Ref(write);
    JP2_Write_Data_Delete(&write, memory);
    EXPECT_NE(nullptr, write);
    JP2_Write_Data_Delete(&write, memory);
    EXPECT_EQ(nullptr, write);
    JP2_Read_Data* read = nullptr;
    ASSERT_EQ(0, JP2_Read_Data_New(&read, memory, nullptr, 0));
    unsigned char buffer[4];
    EXPECT_EQ(0u, JP2_Read_Data_Array(read, buffer, 0, 4));
    JP2_Read_Data_Delete(&read, memory);
    JP2_Memory_Delete(&memory);
}

} // namespace
