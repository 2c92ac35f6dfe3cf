/*
 * Tests the buffered input and output streams, the memory and cached inputs and the buffered
 * filter bases against scripted in-memory streams. Input tests wrap a source, read, seek or skip
 * through the buffer, and compare bytes, positions and results, in places also how often the
 * source was read. Output tests write through a buffer and inspect the bytes and write sizes that
 * reached the sink. Where release does the final flush, the stream lives in an inner block, so
 * that it is gone before the sink is examined. The filter tests put a small run-length encoder and
 * decoder on the two bases to exercise end, reset, error and trailer handling.
 */
#include <duzuru/core/ruvbufferedstream.h>

#include "ruverror_testutil.h"
#include "ruvfilter_testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using filtertest::Bytes;
using filtertest::CRecordingContext;
using filtertest::CScriptStream;
using filtertest::RandomBytes;
using filtertest::ReadAllIn;
using filtertest::TByteStream;
using filtertest::TBytes;
using RUV::CBufferedInputStream;
using RUV::CBufferedOutputStream;
using RUV::CObjectPtr;

// Passed to Skip to ask for everything that is left. What follows depends on the stream: the
// buffered input stays where it is, the cached input moves to its end, and a decoder decodes up to
// its end marker.
constexpr uint64_t kToEnd = UINT64_MAX;

// Builds the scripted stream used as source and, with empty data, as sink. The defaults give a
// seekable stream of known length without a limit per read; a test overrides just the property it
// is about. The preferred size matters most, because it decides the buffer capacity of the stream
// on top.
CObjectPtr<CScriptStream> Source(TBytes data, uint64_t nPreferred = 8192, bool bSeekable = true,
                                 bool bKnownLength = true, uint64_t nMaxRead = UINT64_MAX)
{
    CObjectPtr<CScriptStream> p = new CScriptStream(std::move(data), nPreferred);
    p->m_bSeekable = bSeekable;
    p->m_bKnownLength = bKnownLength;
    p->m_nMaxRead = nMaxRead;
    return p;
}

// --- Buffered input --------------------------------------------------------------------

TEST(BufferedInput, BufferSizeFollowsSource)
{
    // In these cases the requested size takes effect only when the source prefers 8192, as in 8192
    // with 256 giving 256. A source that prefers 4096 or 1 keeps its own size, whether the request
    // is smaller or larger.
    struct {
        uint64_t preferred, requested, capacity;
    } const cases[] = {{8192, 256, 256}, {4096, 256, 4096}, {4096, 8192, 4096}, {8192, 8192, 8192}, {1, 8192, 1}};
    for (auto const& c : cases) {
        auto source = Source(TBytes(20000), c.preferred);
        CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(source, false, c.requested);
        // The buffer is empty until something is read. Peeking fills it without consuming a byte,
        // so the available count right after it equals the capacity; the 20000 source bytes are
        // more than the largest capacity here, so the fill is not cut short.
        EXPECT_EQ(in->PeekByte(), 0);
        EXPECT_EQ(in->GetAvailable(), c.capacity) << c.preferred << " " << c.requested;
    }
}

TEST(BufferedInput, MissingOrInvalidSource)
{
    auto invalid = Source(Bytes("abc"));
    invalid->m_bValid = false;
    // The casts give both entries one type for the list. A null source and an existing but invalid
    // one must behave alike: no bytes, and -1 from the byte and integer readers.
    for (TByteStream* pSource : {static_cast<TByteStream*>(nullptr), static_cast<TByteStream*>(invalid.get())}) {
        CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(pSource);
        EXPECT_FALSE(in->IsValid());
        unsigned char b[4];
        EXPECT_EQ(in->Read(b, 4), 0u);
        EXPECT_EQ(in->GetByte(), -1);
        EXPECT_EQ(in->ReadShort(), -1);
    }
}

// Bytes in one-byte steps, in large blocks and in irregular pieces are the same data,
// over sources that prefer different sizes, read short, or cannot seek.
TEST(BufferedInput, ByteAtATimeEqualsBlocks)
{
    TBytes const data = RandomBytes(50000, 7);
    // The second row makes many small refills, the third gets at most 77 bytes per source read
    // although the buffer is larger and cannot seek, and the last refills for each single byte.
    struct {
        uint64_t preferred, maxRead;
        bool seekable;
    } const sources[] = {{8192, UINT64_MAX, true}, {100, UINT64_MAX, true}, {4096, 77, false}, {1, 1, true}};
    for (auto const& s : sources) {
        // Each way of reading gets a fresh source and stream, since reading uses up the position
        // of both.
        auto make = [&] {
            return CObjectPtr<CBufferedInputStream>(new CBufferedInputStream(Source(data, s.preferred, s.seekable, true, s.maxRead)));
        };
        auto bytewise = make();
        TBytes one;
        // The byte is kept in an int, so that a data byte of 0xFF stays 255 and is not taken for
        // the -1 that ends the loop.
        for (int c; (c = bytewise->GetByte()) >= 0;)
            one.push_back(static_cast<unsigned char>(c));
        EXPECT_EQ(one, data);
        EXPECT_TRUE(bytewise->IsAtEnd());
        EXPECT_EQ(bytewise->Tell(), static_cast<int64_t>(data.size()));

        EXPECT_EQ(ReadAllIn(make(), 65536), data);

        auto pieces = make();
        TBytes mixed;
        // The fixed seed gives the same piece sizes on each run, so a failure can be repeated.
        std::mt19937 random(3);
        for (;;) {
            // Sizes run from 1 to 3000. A size of 0 would make Read return 0 and end the loop as
            // if the data were finished.
            TBytes chunk(1 + random() % 3000);
            uint64_t n = pieces->Read(chunk.data(), chunk.size());
            if (n == 0)
                break;
            mixed.insert(mixed.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        }
        EXPECT_EQ(mixed, data);
    }
}

TEST(BufferedInput, WindowAccess)
{
    // Eight bytes over a buffer of four give exactly two windows, "abcd" and "efgh".
    CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(Source(Bytes("abcdefgh"), 4));
    EXPECT_EQ(in->GetAvailable(), 0u);
    ASSERT_TRUE(in->Fill());
    ASSERT_EQ(in->GetAvailable(), 4u);
    EXPECT_EQ(std::memcmp(in->GetReadPointer(), "abcd", 4), 0);
    // Moving the read pointer consumes bytes just as reading does: three of the four are now used,
    // and Tell follows.
    in->SetReadPointer(in->GetReadPointer() + 3);
    EXPECT_EQ(in->Tell(), 3);
    // A full window is not replaced.
    EXPECT_TRUE(in->Fill());
    // The byte left over in the window is still delivered, so the Fill before it returned true
    // without dropping 'd'.
    EXPECT_EQ(in->GetByte(), 'd');
    in->SetReadPointer(in->GetWindowEnd() + 100);  // clamped to the window's end
    // The first window is used up here, so this call has to load the second one.
    EXPECT_EQ(in->GetByte(), 'e');
}

TEST(BufferedInput, PeekAndUnread)
{
    // An unseekable source makes the long step back harder, since the bytes before the window
    // cannot be fetched by seeking the source; the results must be the same for both.
    for (bool bSeekable : {true, false}) {
        CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(Source(Bytes("abcdefghij"), 4, bSeekable));
        EXPECT_EQ(in->PeekByte(), 'a');
        EXPECT_EQ(in->PeekByte(), 'a');
        EXPECT_EQ(in->GetByte(), 'a');
        EXPECT_EQ(in->GetByte(), 'b');
        EXPECT_TRUE(in->Unread());
        EXPECT_EQ(in->GetByte(), 'b');
        for (char c : std::string("cdef"))
            EXPECT_EQ(in->GetByte(), c);
        // The window now starts at 'e': stepping back three leaves the buffer.
        EXPECT_TRUE(in->Unread(3));
        // Six bytes were consumed, so three back is position 3, one before the window that starts
        // at 4.
        EXPECT_EQ(in->Tell(), 3);
        EXPECT_EQ(in->GetByte(), 'd');
        EXPECT_FALSE(in->Unread(100));
        // The refused Unread(100) must leave the position alone: 'd' was the last byte read, so
        // 'e' comes next.
        EXPECT_EQ(in->GetByte(), 'e');
    }
}

TEST(BufferedInput, ShortAndLongInBothOrders)
{
    TBytes const data = {0x12, 0x34, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x56};
    for (bool bBig : {false, true}) {
        // With a buffer of three bytes the first long, at offsets 2 to 5, crosses a refill, so the
        // integer readers cannot count on finding a whole value in one window.
        CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(Source(data, 3), bBig);
        EXPECT_EQ(in->ReadShort(), bBig ? 0x1234 : 0x3412);
        EXPECT_EQ(in->ReadLong(), bBig ? 0x01020304 : 0x04030201);
        // The value itself is -1 here, the same result as at the end of data. A caller that must
        // tell the two apart needs the position or the end flag as well.
        EXPECT_EQ(in->ReadLong(), -1);  // 0xFFFFFFFF
        EXPECT_EQ(in->ReadShort(), -1);  // one byte left: consumed
        EXPECT_EQ(in->GetByte(), -1);
    }
    CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(Source({1, 2, 3}));
    EXPECT_EQ(in->ReadLong(), -1);
    // A long that finds only three bytes fails, yet those three are consumed.
    EXPECT_EQ(in->Tell(), 3);
}

TEST(BufferedInput, Lines)
{
    struct {
        char const* data;
        int size;
        std::vector<std::string> lines;
    } const cases[] = {
        {"ab\r\ncd\ref\n", 16, {"ab", "cd", "ef", ""}},
        {"abcdef\nxy", 3, {"ab", "xy", ""}},
        {"\n\nz", 8, {"", "", "z", ""}},
        {"a\r\rb", 8, {"a", "", "b"}},
        {"last", 1, {"", ""}},
    };
    for (auto const& c : cases) {
        CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(Source(Bytes(c.data), 2));
        for (auto const& expected : c.lines) {
            char line[64];
            // The filler makes a missing terminator show up, because the comparison below would
            // then run into the X characters.
            std::memset(line, 'X', sizeof line);
            int32_t n = in->ReadLine(line, c.size);
            EXPECT_EQ(n, static_cast<int32_t>(expected.size())) << c.data;
            EXPECT_EQ(std::string(line), expected) << c.data;
        }
    }
}

TEST(BufferedInput, SeekToEndOfUnknownLength)
{
    TBytes const data = RandomBytes(30000, 1);
    CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(Source(data, 8192, false, false));
    // The source offers neither a length nor seeking, so the end can only be found by reading
    // through all 30000 bytes.
    EXPECT_TRUE(in->Seek(-1));
    EXPECT_EQ(in->Tell(), 30000);
    EXPECT_EQ(in->GetByte(), -1);
}

TEST(BufferedInput, SeeksAndSkips)
{
    TBytes const data = RandomBytes(10000, 2);
    for (bool bSeekable : {true, false}) {
        auto source = Source(data, 1000, bSeekable);
        CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(source);
        // The targets mix short steps and long jumps in both directions, and include the first and
        // the last byte. Over the unseekable source a jump back beyond the window means starting
        // again from the beginning.
        struct {
            int64_t target;
        } const seeks[] = {{5000}, {5010}, {4999}, {20}, {9999}, {0}, {7000}, {123}};
        for (auto const& s : seeks) {
            ASSERT_TRUE(in->Seek(s.target)) << s.target;
            EXPECT_EQ(in->Tell(), s.target);
            EXPECT_EQ(in->GetByte(), data[static_cast<size_t>(s.target)]) << s.target << " " << bSeekable;
        }
        // Past the end: true, at the end, the end flag set.
        EXPECT_EQ(in->Seek(20000), bSeekable);
        EXPECT_EQ(in->GetByte(), -1);
        ASSERT_TRUE(in->Seek(100));
        // Skipping to the end reports success but does not move this stream: Tell still gives 100,
        // so the next skip of 2900 lands on 3000.
        EXPECT_TRUE(in->Skip(kToEnd));
        EXPECT_EQ(in->Tell(), 100);
        EXPECT_TRUE(in->Skip(0));
        EXPECT_TRUE(in->Skip(2900));
        EXPECT_EQ(in->Tell(), 3000);
        EXPECT_EQ(in->GetByte(), data[3000]);
        // For this stream -1 means the end, while -2 is refused. The cached input differs and
        // counts negative positions from the end.
        EXPECT_FALSE(in->Seek(-2));
    }
}

TEST(BufferedInput, SeekInsideBufferAndResetReadNothing)
{
    auto source = Source(RandomBytes(5000, 4), 2000);
    CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(source);
    unsigned char b[100];
    ASSERT_EQ(in->Read(b, 100), 100u);
    // The first read filled the buffer with bytes 0 to 1999. Positions 1500, 10 and 0 all lie
    // inside it, so the source's read count must stay at this value to the end of the test.
    int nReads = source->m_nReads;
    ASSERT_TRUE(in->Seek(1500));
    ASSERT_TRUE(in->Seek(10));
    ASSERT_TRUE(in->Reset());
    unsigned char again[100];
    ASSERT_EQ(in->Read(again, 100), 100u);
    EXPECT_EQ(std::memcmp(b, again, 100), 0);
    EXPECT_EQ(source->m_nReads, nReads);
}

TEST(BufferedInput, SeekNearEndReadsTheTail)
{
    auto source = Source(RandomBytes(10000, 5), 1000);
    CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(source);
    ASSERT_TRUE(in->Seek(9500));
    // With a known length the buffer is loaded with the last full 1000 bytes, 9000 to 9999, and
    // not from 9500 on. That leaves 500 bytes after the position and makes 9000 reachable without
    // another read.
    EXPECT_EQ(in->GetAvailable(), 500u);
    ASSERT_TRUE(in->Seek(9000));  // inside the tail buffer: no read
    EXPECT_EQ(in->GetAvailable(), 1000u);
}

TEST(BufferedInput, WritingLogs)
{
    errtest::CLogCapture log;
    CObjectPtr<CBufferedInputStream> in = new CBufferedInputStream(Source(Bytes("abc")));
    EXPECT_EQ(in->Write(reinterpret_cast<unsigned char const*>("x"), 1), 0u);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Writing to input stream.");
}

// --- Memory input ----------------------------------------------------------------------

TEST(MemoryInput, ReadsTheDataOfItsBlocks)
{
    TBytes const data = RandomBytes(1000, 6);
    CObjectPtr<RUV::CMemoryStream> memory = new RUV::CMemoryStream(4096, 256);
    ASSERT_EQ(memory->Write(data.data(), 100), 100u);
    CObjectPtr<CBufferedInputStream> in = new RUV::CMemoryInputStream(memory);
    EXPECT_TRUE(in->IsValid());
    // The length is not known at the start. It is reported as 1000 for the second reader below,
    // once that one has sought to the end.
    EXPECT_EQ(in->GetLength(), -1);
    EXPECT_EQ(ReadAllIn(in, 7), TBytes(data.begin(), data.begin() + 100));

    ASSERT_EQ(memory->Write(data.data() + 100, 900), 900u);
    // The memory has grown from 100 to 1000 bytes, and a new reader must deliver the old and the
    // new ones as one run of data.
    CObjectPtr<CBufferedInputStream> all = new RUV::CMemoryInputStream(memory);
    TBytes bytewise;
    for (int c; (c = all->GetByte()) >= 0;)
        bytewise.push_back(static_cast<unsigned char>(c));
    EXPECT_EQ(bytewise, data);
    // The order jumps back and forth, and 255 and 256 sit on the two sides of the 256 given to the
    // memory stream.
    for (int64_t p : {int64_t(999), int64_t(0), int64_t(256), int64_t(255), int64_t(700)}) {
        ASSERT_TRUE(all->Seek(p));
        EXPECT_EQ(all->GetByte(), data[static_cast<size_t>(p)]) << p;
    }
    EXPECT_TRUE(all->Seek(-1));
    EXPECT_EQ(all->GetLength(), 1000);
    EXPECT_EQ(all->Tell(), 1000);
    EXPECT_EQ(all->GetByte(), -1);
}

// --- Cached input ----------------------------------------------------------------------

TEST(CachedInput, FetchesEachByteOnce)
{
    TBytes const data = RandomBytes(20000, 8);
    // This source can neither seek nor tell its length, so going back has to be served from what
    // the cache has kept.
    auto source = Source(data, 8192, false, false);
    CObjectPtr<RUV::CCachedInputStream> cached = new RUV::CCachedInputStream(source);
    EXPECT_TRUE(cached->IsSeekable());
    EXPECT_EQ(cached->GetPreferredBufferSize(), 8192u);
    unsigned char b[10];
    ASSERT_EQ(cached->Read(b, 10), 10u);
    EXPECT_EQ(std::memcmp(b, data.data(), 10), 0);
    // Data is fetched in chunks of the preferred size: ten bytes cost one chunk of 8192, and
    // position 15000 needs a second one, 16384 in all.
    EXPECT_EQ(cached->GetFetched(), 8192);
    ASSERT_TRUE(cached->Seek(15000));
    EXPECT_EQ(cached->GetFetched(), 16384);
    ASSERT_EQ(cached->Read(b, 10), 10u);
    EXPECT_EQ(std::memcmp(b, data.data() + 15000, 10), 0);
    int nReads = source->m_nReads;
    ASSERT_TRUE(cached->Seek(0));
    ASSERT_EQ(cached->Read(b, 10), 10u);
    EXPECT_EQ(std::memcmp(b, data.data(), 10), 0);
    EXPECT_EQ(source->m_nReads, nReads);
    // Position 20000 is the end itself. The seek reports false but still moves there, and having
    // met the end the stream now knows its length.
    EXPECT_FALSE(cached->Seek(20000));
    EXPECT_EQ(cached->Tell(), 20000);
    EXPECT_EQ(cached->GetLength(), 20000);
    ASSERT_TRUE(cached->Reset());
    EXPECT_EQ(ReadAllIn(cached, 3333), data);
    EXPECT_EQ(source->m_nResets, 1);  // only the fetch of the first chunk
}

TEST(CachedInput, KnownLengthAndSkips)
{
    TBytes const data = RandomBytes(1000, 9);
    CObjectPtr<RUV::CCachedInputStream> cached = new RUV::CCachedInputStream(Source(data, 64));
    EXPECT_EQ(cached->GetLength(), 1000);
    // Negative positions count back from the end, 1000 - 10 = 990, which needs the length.
    ASSERT_TRUE(cached->Seek(-10));
    EXPECT_EQ(cached->Tell(), 990);
    EXPECT_TRUE(cached->Skip(5));
    EXPECT_EQ(cached->Tell(), 995);
    EXPECT_TRUE(cached->Skip(kToEnd));
    EXPECT_EQ(cached->Tell(), 1000);
    unsigned char b[8];
    EXPECT_EQ(cached->Read(b, 8), 0u);
    EXPECT_EQ(cached->Write(b, 8), 0u);

    CObjectPtr<RUV::CCachedInputStream> none = new RUV::CCachedInputStream(nullptr);
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->Read(b, 8), 0u);
    EXPECT_FALSE(none->Seek(0));
}

// --- Buffered output -------------------------------------------------------------------

TEST(BufferedOutput, SinkReceivesWholeBuffers)
{
    TBytes const data = RandomBytes(10000, 10);
    auto sink = Source({}, 4096);
    {
        CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(sink);
        ASSERT_EQ(out->Write(data.data(), data.size()), data.size());
        // Only full buffers have gone out: 10000 = 2 * 4096 + 1808, and the last 1808 bytes wait
        // for the release at the end of this block. Length and position already count them.
        EXPECT_EQ(sink->m_writes, (std::vector<uint64_t>{4096, 4096}));
        EXPECT_EQ(out->GetLength(), 10000);
        EXPECT_EQ(out->Tell(), 10000);
    }
    EXPECT_EQ(sink->m_writes, (std::vector<uint64_t>{4096, 4096, 1808}));
    EXPECT_EQ(sink->m_data, data);
}

// A smaller minimum leaves the sink's size; a larger one makes the buffer, and the
// sink's writes, that large.
TEST(BufferedOutput, MinimumCapacity)
{
    TBytes const data = RandomBytes(10000, 12);
    struct CCase {
        uint64_t nMin;
        uint64_t nRoom;
        std::vector<uint64_t> writes;
    };
    // Room is the capacity less the bytes still waiting. With 1000 asked for, the capacity stays
    // 4096 and 1808 bytes wait; with 6000 it is 6000 and 4000 wait, leaving 2000.
    for (CCase const& c : {CCase{1000, 4096 - 1808, {4096, 4096, 1808}}, CCase{6000, 2000, {6000, 4000}}}) {
        auto sink = Source({}, 4096);
        {
            CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(sink, false, c.nMin);
            ASSERT_EQ(out->Write(data.data(), data.size()), data.size());
            EXPECT_EQ(out->GetRoom(), c.nRoom);
        }
        EXPECT_EQ(sink->m_writes, c.writes);
        EXPECT_EQ(sink->m_data, data);
    }
}

TEST(BufferedOutput, BytewiseEqualsBlock)
{
    TBytes const data = RandomBytes(5000, 11);
    auto sink = Source({}, 300);
    {
        CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(sink);
        for (unsigned char b : data)
            ASSERT_TRUE(out->PutByte(b));
    }
    EXPECT_EQ(sink->m_data, data);
}

TEST(BufferedOutput, FirstFlushWritesWhereTheSinkStands)
{
    auto sink = Source(Bytes("0123456789"));
    ASSERT_TRUE(sink->Seek(4));
    CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(sink);
    // The buffer takes over the sink's position when it is created, so writing starts at 4 and not
    // at 0.
    EXPECT_EQ(out->Tell(), 4);
    ASSERT_TRUE(out->WriteString("ab"));
    ASSERT_TRUE(out->Flush());
    EXPECT_EQ(sink->m_data, Bytes("0123ab6789"));
    // A seekable sink is sought to the buffer position before every flush.
    ASSERT_TRUE(sink->Seek(0));
    ASSERT_TRUE(out->WriteString("cd"));
    ASSERT_TRUE(out->Flush());
    EXPECT_EQ(sink->m_data, Bytes("0123abcd89"));
    // Moving the sink behind the buffer's back did not matter: the second flush went to 6, after
    // the 4 bytes before the start and the 2 of "ab".
    EXPECT_EQ(sink->m_writeAt.back(), 6);
}

TEST(BufferedOutput, SeekInsideBufferOverwrites)
{
    auto sink = Source({});
    CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(sink);
    ASSERT_TRUE(out->WriteString("abcdefghij"));
    EXPECT_EQ(out->GetLength(), 10);
    ASSERT_TRUE(out->Seek(2));
    ASSERT_TRUE(out->WriteString("XY"));
    EXPECT_TRUE(sink->m_writes.empty());
    EXPECT_EQ(out->Tell(), 4);
    // The length is the furthest byte written, not the position. A flush must therefore write all
    // ten bytes although the position is 4, or "efghij" would be lost.
    EXPECT_EQ(out->GetLength(), 10);
    // Flushing keeps the position: the next bytes follow the overwritten ones.
    ASSERT_TRUE(out->Flush());
    EXPECT_EQ(out->Tell(), 4);
    ASSERT_TRUE(out->WriteString("Z"));
    ASSERT_TRUE(out->Flush());
    EXPECT_EQ(sink->m_data, Bytes("abXYZfghij"));
    // Outside the buffer: flush, then the buffer position moves.
    ASSERT_TRUE(out->Seek(20));
    ASSERT_TRUE(out->WriteChar('!'));
    ASSERT_TRUE(out->Flush());
    EXPECT_EQ(sink->m_data.size(), 21u);
    // The '!' sits at 20, so the sink ends up with 21 bytes.
    EXPECT_EQ(sink->m_data[20], '!');
    EXPECT_TRUE(out->Skip(kToEnd));
    EXPECT_EQ(out->Tell(), 21);
}

TEST(BufferedOutput, SeekOutsideBufferFailsOverUnseekableSink)
{
    auto sink = Source({});
    sink->m_bSeekable = false;
    CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(sink);
    ASSERT_TRUE(out->WriteString("abc"));
    EXPECT_TRUE(out->Seek(1));
    // The position 100 needs the sink to seek, which it cannot. The flush that comes first has
    // still happened, and it wrote all three bytes although the position was 1.
    EXPECT_FALSE(out->Seek(100));
    EXPECT_EQ(sink->m_data, Bytes("abc"));
}

TEST(BufferedOutput, IntegersInBothOrders)
{
    for (bool bBig : {false, true}) {
        auto sink = Source({});
        {
            CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(sink, bBig);
            ASSERT_TRUE(out->WriteShort(0x1234));
            ASSERT_TRUE(out->WriteLong(0x01020304));
            ASSERT_TRUE(out->WriteInt64(0x0A0B0C0D0E0F1011));
        }
        TBytes const expected = bBig ? TBytes{0x12, 0x34, 1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11}
                                     : TBytes{0x34, 0x12, 4, 3, 2, 1, 0x11, 0x10, 0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A};
        EXPECT_EQ(sink->m_data, expected);
    }
}

TEST(BufferedOutput, StringsAndLines)
{
    auto sink = Source({});
    {
        CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(sink);
        // A null string counts as empty: WriteString adds nothing, and WriteLine still adds its
        // line feed, the first byte expected below.
        EXPECT_TRUE(out->WriteString(nullptr));
        EXPECT_TRUE(out->WriteLine(nullptr));
        EXPECT_TRUE(out->WriteLine("ab"));
        EXPECT_TRUE(out->WriteString("cd"));
    }
    EXPECT_EQ(sink->m_data, Bytes("\nab\ncd"));
}

// Texts of known length, zeros included, fill the buffer to its end and go on after the
// flush, as a byte at a time would place them; without a buffer or past a failing sink
// they report the failure.
TEST(BufferedOutput, TextsOfKnownLength)
{
    TBytes const data = RandomBytes(5000, 13);
    auto sink = Source({}, 300);
    {
        CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(sink);
        std::size_t n = 0;
        // The piece sizes go 0, 3, 24, 171, 499, 692 and so on, below and above the buffer's 300
        // bytes, so pieces end inside a buffer, cross its end or span more than one. The loop
        // stops before a piece that would pass the end of the data, and the write after it adds
        // the remainder.
        for (std::size_t nPiece = 0; n + nPiece <= data.size(); n += nPiece, nPiece = (nPiece * 7 + 3) % 701)
            ASSERT_TRUE(out->WriteText(reinterpret_cast<char const*>(data.data()) + n, nPiece));
        ASSERT_TRUE(out->WriteText(reinterpret_cast<char const*>(data.data()) + n, data.size() - n));
    }
    EXPECT_EQ(sink->m_data, data);

    CObjectPtr<CBufferedOutputStream> none = new CBufferedOutputStream(nullptr);
    EXPECT_TRUE(none->WriteText("", 0));
    EXPECT_FALSE(none->WriteText("ab", 2));
    auto failing = Source({}, 4);
    failing->m_bFailWrites = true;
    CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(failing);
    // Four bytes just fill the buffer and need no flush, so this succeeds even over a failing
    // sink. The failure shows with the next text, which first has to empty the buffer.
    EXPECT_TRUE(out->WriteText("abcd", 4));
    EXPECT_FALSE(out->WriteText("efgh", 4));
}

// Formats into a fresh sink and returns what arrived there. The inner block releases the stream,
// and so flushes it, before the sink's data is read.
std::string Formatted(char const* szTemplate, ...)
{
    auto sink = Source({});
    {
        CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(sink);
        va_list args;
        va_start(args, szTemplate);
        EXPECT_TRUE(out->OnFormatString(szTemplate, args));
        va_end(args);
    }
    return std::string(sink->m_data.begin(), sink->m_data.end());
}

TEST(BufferedOutput, Formatting)
{
    EXPECT_EQ(Formatted("%05d|%d|%i", 42, -7, 123), "00042|-7|123");
    // The width includes the sign: -42 in five places is "-0042".
    EXPECT_EQ(Formatted("%05d", -42), "-0042");
    EXPECT_EQ(Formatted("%2d", 12345), "12345");
    // Hex digits are upper case for %x as well as for %X.
    EXPECT_EQ(Formatted("%x %X %08x", 255, 0xABCDu, 0x1Fu), "FF ABCD 0000001F");
    EXPECT_EQ(Formatted("%s|%s", "text", static_cast<char const*>(nullptr)), "text|(null)");
    // Only the low byte of a character argument is used: 0x142 gives 0x42, 'B'.
    EXPECT_EQ(Formatted("%c%C", 65, 0x142), "AB");
    EXPECT_EQ(Formatted("100%%"), "100%");
    EXPECT_EQ(Formatted("%ld", 7L), "7");
    // An unsupported conversion is copied as text but still uses up its argument, so the %d after
    // it prints 6 and not 5.
    EXPECT_EQ(Formatted("%u|%d", 5, 6), "%u|6");
    // Without a precision %f drops trailing zeros, unlike printf, which would print 1.500000.
    EXPECT_EQ(Formatted("%f|%.2f|%g", 1.5, 3.14159, 0.0), "1.5|3.14|0");
    EXPECT_EQ(Formatted("end%"), "end");
    // A conversion cut off by the end of the template is dropped, including the width digits
    // already read.
    EXPECT_EQ(Formatted("end%5"), "end");
    EXPECT_EQ(Formatted("end\\"), "end");
    // Backslash escapes are resolved by the formatter itself: octal 101 is 'A', and an unknown
    // escape such as \q yields the plain letter.
    EXPECT_EQ(Formatted("\\101x\\\\\\n\\t\\q"), "Ax\\\n\tq");
    EXPECT_EQ(Formatted("\\b\\f\\r"), "\x08\x0C\r");
}

TEST(BufferedOutput, MissingSinkAndFailingSink)
{
    CObjectPtr<CBufferedOutputStream> none = new CBufferedOutputStream(nullptr);
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->Write(reinterpret_cast<unsigned char const*>("ab"), 2), 0u);
    EXPECT_FALSE(none->WriteChar('a'));
    EXPECT_FALSE(none->WriteShort(1));

    auto sink = Source({}, 4);
    sink->m_bFailWrites = true;
    CObjectPtr<CBufferedOutputStream> out = new CBufferedOutputStream(sink);
    // The first four bytes fit the buffer and are counted. The flush needed for the rest fails, so
    // the result is 4, and with the buffer still full the single character fails too.
    EXPECT_EQ(out->Write(reinterpret_cast<unsigned char const*>("abcdefgh"), 8), 4u);
    EXPECT_FALSE(out->WriteChar('x'));
    EXPECT_FALSE(out->Flush());

    // The capture starts only here, so that the failed flushes above cannot add to the one entry
    // expected.
    errtest::CLogCapture log;
    unsigned char b;
    EXPECT_EQ(out->Read(&b, 1), 0u);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Reading from output stream.");
}

// --- Buffered filter bases -------------------------------------------------------------

constexpr ::TPDFErrorCode kTruncated = 0x80300040u;

// A run-length test format: pairs (count 1..127, byte), 0x80 ends the data. The decoder
// reads only through the buffered source's inline byte access.
class CTestRunDecoder : public RUV::CBufferedDecodeFilter {
public:
    using CBufferedDecodeFilter::CBufferedDecodeFilter;
    bool m_bStopEarly = false;  // stops delivering at the end marker without the end flag

protected:
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        if (!pBuffer || nCount == 0)
            return 0;
        CBufferedInputStream* in = GetInput();
        uint64_t nDone = 0;
        while (!m_bEnd && nDone < nCount) {
            if (m_nPending > 0) {
                uint64_t n = std::min<uint64_t>(m_nPending, nCount - nDone);
                std::memset(pBuffer + nDone, m_byte, n);
                nDone += n;
                m_nPending -= static_cast<int>(n);
                continue;
            }
            // Without an input the byte counts as -1, which ends the data below. Past that check
            // the input is known not to be null, so it is used without another test.
            int c = in ? in->GetByte() : -1;
            if (c < 0) {
                m_bEnd = true;
                break;
            }
            if (c == 0x80) {
                if (m_bStopEarly) {
                    // Putting the marker back makes each later call meet it again and return 0
                    // bytes with the end flag still unset. SkipToEnd uses this to get a decoder
                    // that stops without being finished.
                    in->Unread();
                    break;
                }
                m_bEnd = true;
                break;
            }
            int b = in->GetByte();
            if (b < 0) {
                // The bytes decoded so far are still returned. A later call finds no count byte
                // either and ends the data above, so the error is reported once.
                ReportDataError(kTruncated);
                break;
            }
            m_nPending = c & 0x7F;
            m_byte = static_cast<unsigned char>(b);
        }
        // The position counts decoded bytes, not the encoded ones taken from the source.
        m_nPosition += static_cast<int64_t>(nDone);
        return nDone;
    }
    bool OnReset() override
    {
        // The rest of a run must not outlive the reset, or its bytes would come before the first
        // ones decoded again. m_byte can stay, since it is used only while something is pending.
        m_nPending = 0;
        return CBufferedDecodeFilter::OnReset();
    }

private:
    int m_nPending = 0;
    unsigned char m_byte = 0;
};

// Writes runs of equal bytes through the buffered target's PutByte and ends the data
// with 0x80 when it is released.
class CTestRunEncoder : public RUV::CBufferedEncodeFilter {
public:
    using CBufferedEncodeFilter::CBufferedEncodeFilter;
    // The last run is known to be complete only now, and it must be written before the end marker.
    // This body runs before the base class is destroyed, so the buffered target is still there to
    // take both. With an invalid target GetOutput gives null and nothing is written.
    ~CTestRunEncoder() override
    {
        if (CBufferedOutputStream* out = GetOutput()) {
            FlushRun(out);
            out->PutByte(0x80);
        }
    }

protected:
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override
    {
        CBufferedOutputStream* out = GetOutput();
        if (!out || !pBuffer)
            return 0;
        for (uint64_t i = 0; i < nCount; ++i) {
            // A run ends when the byte changes or at 127, the largest count that stays clear of
            // the marker 0x80. So 300 equal bytes become runs of 127, 127 and 46. It has to be
            // flushed before m_byte is overwritten.
            if (m_nRun > 0 && (pBuffer[i] != m_byte || m_nRun == 127))
                FlushRun(out);
            m_byte = pBuffer[i];
            ++m_nRun;
        }
        m_nPosition += static_cast<int64_t>(nCount);
        return nCount;
    }

private:
    void FlushRun(CBufferedOutputStream* out)
    {
        // The check keeps a pair with count 0 out of the data when nothing was written, for
        // example on releasing an unused encoder.
        if (m_nRun > 0) {
            out->PutByte(m_nRun);
            out->PutByte(m_byte);
        }
        m_nRun = 0;
    }
    int m_nRun = 0;
    unsigned char m_byte = 0;
};

// Returns the encoded form of the data. The sink is read only after the inner block, because the
// last run and the marker are written when the encoder is released.
TBytes Encode(TBytes const& data, uint64_t nSinkPreferred = 8192)
{
    auto sink = Source({}, nSinkPreferred);
    {
        CObjectPtr<TByteStream> encoder = new CTestRunEncoder(sink, nullptr);
        EXPECT_TRUE(encoder->IsValid());
        EXPECT_TRUE(encoder->WriteAll(data.data(), data.size()));
        // The encoder's length counts the plain bytes it was given, not the encoded ones.
        EXPECT_EQ(encoder->GetLength(), static_cast<int64_t>(data.size()));
    }
    return sink->m_data;
}

TEST(BufferedFilters, RoundTrip)
{
    TBytes data;
    std::mt19937 random(12);
    // Runs of 1 to 300 bytes need the split at 127, and with only four byte values neighbouring
    // runs often merge into a longer one.
    for (int i = 0; i < 3000; ++i)
        data.insert(data.end(), 1 + random() % 300, static_cast<unsigned char>(random() % 4));
    TBytes const encoded = Encode(data, 1000);
    ASSERT_FALSE(encoded.empty());
    EXPECT_EQ(encoded.back(), 0x80);
    // Chunks of one byte cut every longer run across calls and so test the pending state; the
    // largest chunk takes many runs in one call.
    for (uint64_t nChunk : {uint64_t(1), uint64_t(100), uint64_t(65536)}) {
        CObjectPtr<TByteStream> decoder = new CTestRunDecoder(Source(encoded, 512), nullptr);
        EXPECT_EQ(ReadAllIn(decoder, nChunk), data) << nChunk;
    }
}

TEST(BufferedFilters, ReleaseWritesTrailerBeforeBufferedBytes)
{
    auto sink = Source({});
    {
        CObjectPtr<TByteStream> encoder = new CTestRunEncoder(sink, nullptr);
        ASSERT_TRUE(encoder->WriteAll(Bytes("aab").data(), 3));
        EXPECT_TRUE(sink->m_data.empty());
    }
    EXPECT_EQ(sink->m_data, (TBytes{2, 'a', 1, 'b', 0x80}));
    // A single write shows that the last run and the marker entered the buffer before it was
    // flushed on release.
    EXPECT_EQ(sink->m_writes.size(), 1u);
}

TEST(BufferedFilters, TruncatedSourceIsReported)
{
    CRecordingContext context;
    TBytes encoded = {3, 'x', 2};  // the second pair lacks its byte
    CObjectPtr<CTestRunDecoder> decoder = new CTestRunDecoder(Source(encoded), &context);
    EXPECT_EQ(ReadAllIn(decoder, 100), Bytes("xxx"));
    EXPECT_EQ(context.m_codes, (std::vector<::TPDFErrorCode>{kTruncated}));
    EXPECT_TRUE(decoder->IsAtEnd());
    unsigned char b;
    EXPECT_EQ(decoder->Read(&b, 1), 0u);
    EXPECT_EQ(context.m_codes.size(), 1u);

    // Without a context the report is logged as not reported.
    errtest::CLogCapture log;
    CObjectPtr<CTestRunDecoder> alone = new CTestRunDecoder(Source(encoded), nullptr);
    EXPECT_EQ(ReadAllIn(alone, 100), Bytes("xxx"));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].message.find("0X80300040"), std::string::npos) << log.Entries()[0].message;
}

TEST(BufferedFilters, ResetDecodesAgainAfterTheEnd)
{
    // The source cannot seek, so decoding again relies on its reset alone.
    auto source = Source(TBytes{2, 'a', 1, 'b', 0x80}, 8192, false);
    CObjectPtr<CTestRunDecoder> decoder = new CTestRunDecoder(source, nullptr);
    EXPECT_EQ(ReadAllIn(decoder, 2), Bytes("aab"));
    unsigned char b;
    EXPECT_EQ(decoder->Read(&b, 1), 0u);
    EXPECT_TRUE(decoder->Synchronize());
    EXPECT_TRUE(decoder->Reset());
    EXPECT_FALSE(decoder->IsAtEnd());
    EXPECT_EQ(decoder->Tell(), 0);
    EXPECT_EQ(ReadAllIn(decoder, 1), Bytes("aab"));
    // Seeking back and forward decodes through the base.
    ASSERT_TRUE(decoder->Seek(1));
    ASSERT_EQ(decoder->Read(&b, 1), 1u);
    EXPECT_EQ(b, 'a');
    EXPECT_EQ(decoder->GetLength(), -1);
    EXPECT_TRUE(decoder->IsSeekable());
}

TEST(BufferedFilters, SkipToEnd)
{
    auto source = Source(TBytes{2, 'a', 1, 'b', 0x80, 'z', 'z'});
    CObjectPtr<CTestRunDecoder> complete = new CTestRunDecoder(source, nullptr);
    EXPECT_TRUE(complete->Skip(kToEnd));
    EXPECT_TRUE(complete->IsAtEnd());
    // All seven bytes of the source are consumed, the two after the marker included, while none of
    // those two is decoded.
    EXPECT_EQ(source->Tell(), 7);

    auto early = Source(TBytes{2, 'a', 0x80, 'z'});
    CObjectPtr<CTestRunDecoder> stopping = new CTestRunDecoder(early, nullptr);
    stopping->m_bStopEarly = true;
    // Without the end flag the skip reports failure, although the source has been read to its end
    // here as well.
    EXPECT_FALSE(stopping->Skip(kToEnd));
    EXPECT_EQ(early->Tell(), 4);
}

TEST(BufferedFilters, InvalidEnds)
{
    auto invalid = Source({});
    invalid->m_bValid = false;
    for (TByteStream* pStream : {static_cast<TByteStream*>(nullptr), static_cast<TByteStream*>(invalid.get())}) {
        CObjectPtr<CTestRunDecoder> decoder = new CTestRunDecoder(pStream, nullptr);
        EXPECT_FALSE(decoder->IsValid());
        EXPECT_EQ(decoder->GetPreferredBufferSize(), 1u);
        EXPECT_FALSE(decoder->Reset());
        // Over an invalid stream the base hands out no input at all, which is why the test decoder
        // checks its input for null.
        EXPECT_EQ(decoder->GetInput(), nullptr);
        unsigned char b;
        EXPECT_EQ(decoder->Read(&b, 1), 0u);
        EXPECT_FALSE(decoder->Skip(kToEnd));

        CObjectPtr<TByteStream> encoder = new CTestRunEncoder(pStream, nullptr);
        EXPECT_FALSE(encoder->IsValid());
        EXPECT_EQ(encoder->Write(&b, 1), 0u);
        EXPECT_EQ(encoder->GetPreferredBufferSize(), 1u);
    }
}

TEST(BufferedFilters, WrongDirectionLogs)
{
    errtest::CLogCapture log;
    auto sink = Source({});
    CObjectPtr<TByteStream> encoder = new CTestRunEncoder(sink, nullptr);
    CObjectPtr<TByteStream> decoder = new CTestRunDecoder(Source(TBytes{1, 'a', 0x80}), nullptr);
    unsigned char b = 'q';
    EXPECT_EQ(encoder->Read(&b, 1), 0u);
    EXPECT_EQ(decoder->Write(&b, 1), 0u);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Reading from output stream.");
    EXPECT_EQ(log.Entries()[1].message, "Writing to input stream.");
}

TEST(BufferedFilters, PreferredSizeIsTheEncodedSides)
{
    CObjectPtr<TByteStream> decoder = new CTestRunDecoder(Source({}, 4096), nullptr);
    EXPECT_EQ(decoder->GetPreferredBufferSize(), 4096u);
    // An encoder writes its encoded side, so the size comes from its sink, as it comes from the
    // source for a decoder.
    CObjectPtr<TByteStream> encoder = new CTestRunEncoder(Source({}, 2048), nullptr);
    EXPECT_EQ(encoder->GetPreferredBufferSize(), 2048u);
}

} // namespace
