/*
 * Tests the composite operations of the stream interface and the two in-memory streams.
 * CScriptStream serves scripted data, short transfers and failures and logs requests, so the tests
 * can check how ReadAll, WriteAll, Copy, Compare and ReadToEnd drive a stream. The memory streams
 * are run through tables and random operations beside SModel, a plain byte array with a position,
 * and the contents are then read back and compared. Reads and comparisons start at the current
 * position, so tests call Reset or Seek where they need another one.
 */
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include "ruvtest_common.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using RUV::CBufferStream;
using RUV::CMemoryStream;
using RUV::CObjectPtr;
using RUV::IBasicStream;
using TByteStream = IBasicStream<unsigned char>;
using TBytes = std::vector<unsigned char>;

// Passed to Skip, this means the end of the stream and not a distance; the neighbouring value
// UINT64_MAX - 1 is treated as a distance and overflows.
constexpr uint64_t kAllOnes = UINT64_MAX;

using ruvtest::Bytes;
using ruvtest::RandomBytes;

// A scripted stream for the composite operations: it serves data with a chosen
// preferred size, short reads or writes, an unknown length, or a failure at a position,
// and records what it was asked.
template <class T>
class CScriptStream : public RUV::CObject, public IBasicStream<T> {
public:
    explicit CScriptStream(std::vector<T> data = {}, uint64_t nPreferred = 8192)
        : m_data(std::move(data)), m_nPreferred(nPreferred)
    {
    }
    using RUV::CObject::IsValid;

    std::vector<T> m_data;
    uint64_t m_nPosition = 0;
    uint64_t m_nPreferred;
    bool m_bValid = true;
    // When false, both GetLength and Tell answer -1, which sends ReadToEnd down the path that
    // collects blocks.
    bool m_bKnownLength = true;
    int64_t m_nFailAt = -1;              // Read2 fails once the position reaches it
    uint64_t m_nMaxRead = UINT64_MAX;    // largest read served at once
    uint64_t m_nMaxWrite = UINT64_MAX;   // largest write accepted at once
    uint64_t m_nWriteRoom = UINT64_MAX;  // units accepted in total
    // Sizes as requested, before any limit is applied, so the chunk size a composite operation
    // chose can be read off here.
    std::vector<uint64_t> m_readRequests;
    std::vector<uint64_t> m_writeRequests;
    std::vector<T> m_written;

protected:
    bool OnIsValid() const override { return m_bValid; }
    int64_t OnGetLength() const override { return m_bKnownLength ? static_cast<int64_t>(m_data.size()) : -1; }
    // Skip and Seek answer false as well, so the composite operations must manage with plain reads
    // and writes.
    bool OnIsSeekable() const override { return false; }
    bool OnReset() override
    {
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t) override { return false; }
    int64_t OnTell() const override { return m_bKnownLength ? static_cast<int64_t>(m_nPosition) : -1; }
    bool OnSeek(int64_t) override { return false; }
    uint64_t OnGetPreferredBufferSize() const override { return m_nPreferred; }
    // Logs the request first, so zero, null and failing reads leave an entry too. A failure is
    // returned as 0 and looks like the end of the data; only Read2 can tell the two apart.
    uint64_t OnRead(T* p, uint64_t n) override
    {
        m_readRequests.push_back(n);
        if (!p || n == 0 || Failing())
            return 0;
        n = std::min({n, m_nMaxRead, m_data.size() - m_nPosition});
        std::copy_n(m_data.data() + m_nPosition, n, p);
        m_nPosition += n;
        return n;
    }
    // Logs only on failure, because OnRead logs the other requests; each call thus leaves exactly
    // one entry.
    int64_t OnRead2(T* p, uint64_t n) override
    {
        if (Failing()) {
            m_readRequests.push_back(n);
            return -1;
        }
        return static_cast<int64_t>(OnRead(p, n));
    }
    uint64_t OnWrite(T const* p, uint64_t n) override
    {
        m_writeRequests.push_back(n);
        // With a maximum of 3 and room for 7 the accepted sizes are 3, 3, 1 and then 0. The room
        // left cannot wrap, since no write takes more than what is left.
        n = std::min({n, m_nMaxWrite, m_nWriteRoom - m_written.size()});
        m_written.insert(m_written.end(), p, p + n);
        return n;
    }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    // Checked only at the start of a read, so a read may cross the position. With m_nFailAt 5 and
    // reads of 3 the position goes 0, 3, 6, and the third read fails.
    bool Failing() const { return m_nFailAt >= 0 && m_nPosition >= static_cast<uint64_t>(m_nFailAt); }
};

template <class T>
CObjectPtr<CScriptStream<T>> Script(std::vector<T> data = {}, uint64_t nPreferred = 8192)
{
    return CObjectPtr<CScriptStream<T>>(new CScriptStream<T>(std::move(data), nPreferred));
}

// Fills the stream by writing and then rewinds, since a write leaves the position behind the data.
// A block size of 0 selects the default. The expectation inside reports a short write in the
// calling test.
CObjectPtr<CMemoryStream> Memory(TBytes const& data, uint64_t nBlockSize = 0)
{
    CObjectPtr<CMemoryStream> p(new CMemoryStream(0, nBlockSize));
    EXPECT_EQ(p->Write(data.data(), data.size()), data.size());
    p->Reset();
    return p;
}

// Reads from the current position, not the start, in steps of nChunk until Read returns 0. nChunk
// must be above 0, or an unread stream would look empty.
TBytes ReadRest(TByteStream* p, uint64_t nChunk)
{
    TBytes all, chunk(nChunk);
    while (uint64_t n = p->Read(chunk.data(), nChunk))
        all.insert(all.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    return all;
}

// Calls through missing streams are deliberate here; the sanitizer's member-call check
// would reject them before the stream can answer.
__attribute__((no_sanitize("undefined"))) void ExpectNeutral(TByteStream* p, TByteStream* pOther)
{
    // The values 1 to 4 are there to show that failed reads leave the buffer alone; the last check
    // looks at the first of them.
    unsigned char buffer[4] = {1, 2, 3, 4};
    TByteStream::TBuffer out;
    EXPECT_EQ(p->GetLength(), 0);
    EXPECT_FALSE(p->IsSeekable());
    EXPECT_FALSE(p->Reset());
    EXPECT_FALSE(p->Skip(1));
    EXPECT_FALSE(p->Skip(kAllOnes));
    EXPECT_EQ(p->Tell(), 0);
    EXPECT_FALSE(p->Seek(0));
    EXPECT_EQ(p->GetPreferredBufferSize(), 1u);
    EXPECT_EQ(p->Read(buffer, 4), 0u);
    EXPECT_EQ(p->Read2(buffer, 4), -1);
    EXPECT_EQ(p->Write(buffer, 4), 0u);
    EXPECT_FALSE(p->IsFile());
    EXPECT_EQ(p->GetFileName(), nullptr);
    EXPECT_EQ(p->Duplicate(), nullptr);
    EXPECT_FALSE(p->Copy(pOther, 4, false));
    EXPECT_EQ(p->Compare(pOther), -1);
    EXPECT_EQ(p->Compare(nullptr), 0);
    // Address 100 lies in the range treated as missing, and two missing streams compare equal.
    EXPECT_EQ(p->Compare(reinterpret_cast<TByteStream*>(100)), 0);
    EXPECT_FALSE(p->IsValid());
    EXPECT_FALSE(p->WriteAll(buffer, 4));
    EXPECT_EQ(p->ReadAll(buffer, 4), 0u);
    EXPECT_EQ(p->ReadAll2(buffer, 4), -1);
    EXPECT_FALSE(p->ReadToEnd(out));
    EXPECT_EQ(buffer[0], 1);
}

TEST(StreamInterface, MissingStreamGivesNeutralResults)
{
    auto other = Memory(Bytes("abc"));
    // Addresses 1, 8 and 4095 must be treated like null, so a plain comparison with null inside
    // the interface would not be enough.
    for (std::uintptr_t nAddress : {0u, 1u, 8u, 4095u})
        ExpectNeutral(reinterpret_cast<TByteStream*>(nAddress), other);
    EXPECT_EQ(other->Tell(), 0);
}

TEST(StreamInterface, ZeroCountsDoNotCallTheStream)
{
    // An empty request must be answered before the stream's own methods run; the two logs prove
    // it, because OnRead and OnWrite record even zero counts.
    auto s = Script<unsigned char>(Bytes("abc"));
    unsigned char b = 0;
    EXPECT_TRUE(s->WriteAll(&b, 0));
    EXPECT_EQ(s->ReadAll2(&b, 0), 0);
    EXPECT_EQ(s->ReadAll(&b, 0), 0u);
    EXPECT_TRUE(s->m_readRequests.empty());
    EXPECT_TRUE(s->m_writeRequests.empty());
}

TEST(StreamInterface, ReadAllAndWriteAll)
{
    // An early end is a success with a smaller count, a failure is not: with reads of 3 and a
    // failure at 5, six units reach the buffer, yet ReadAll2 gives -1 and ReadAll 0.
    struct {
        char const* szCase;
        std::size_t nData;
        uint64_t nMaxRead;
        int64_t nFailAt;
        uint64_t nAsk;
        int64_t nReadAll2;
        uint64_t nReadAll;
    } const cases[] = {
        {"exact", 10, UINT64_MAX, -1, 10, 10, 10},
        {"short reads are joined", 10, 3, -1, 10, 10, 10},
        {"data ends early", 10, 4, -1, 25, 10, 10},
        {"failure after some units", 10, 3, 5, 10, -1, 0},
        {"failure at once", 10, 3, 0, 10, -1, 0},
    };
    for (auto const& c : cases) {
        for (bool bReadAll2 : {true, false}) {
            auto s = Script<unsigned char>(RandomBytes(c.nData, 1));
            s->m_nMaxRead = c.nMaxRead;
            s->m_nFailAt = c.nFailAt;
            TBytes out(c.nAsk);
            if (bReadAll2)
                EXPECT_EQ(s->ReadAll2(out.data(), c.nAsk), c.nReadAll2) << c.szCase;
            else
                EXPECT_EQ(s->ReadAll(out.data(), c.nAsk), c.nReadAll) << c.szCase;
            if (c.nReadAll2 > 0) {
                EXPECT_TRUE(std::equal(s->m_data.begin(), s->m_data.end(), out.begin())) << c.szCase;
            }
        }
    }

    // WriteAll repeats short writes until one accepts nothing. With room for 7 it returns false,
    // but the seven units already taken stay written.
    struct {
        uint64_t nMaxWrite, nRoom;
        bool bResult;
        std::size_t nWritten;
    } const writes[] = {{UINT64_MAX, UINT64_MAX, true, 10}, {3, UINT64_MAX, true, 10}, {3, 7, false, 7}, {3, 0, false, 0}};
    for (auto const& w : writes) {
        auto s = Script<unsigned char>();
        s->m_nMaxWrite = w.nMaxWrite;
        s->m_nWriteRoom = w.nRoom;
        TBytes const data = RandomBytes(10, 2);
        EXPECT_EQ(s->WriteAll(data.data(), data.size()), w.bResult);
        ASSERT_EQ(s->m_written.size(), w.nWritten);
        EXPECT_TRUE(std::equal(s->m_written.begin(), s->m_written.end(), data.begin()));
    }
}

TEST(StreamInterface, CopyChoosesTheChunkSize)
{
    // The smaller preferred size becomes the chunk in these rows, with one exception: a source
    // preferring 65536 is read in chunks of 65536 although the target prefers 8192.
    struct {
        uint64_t nSource, nDestination, nChunk;
    } const cases[] = {
        {8192, 4096, 4096}, {65536, 8192, 65536}, {100, 200, 100}, {1, 8192, 1}, {300, 300, 300}, {200, 100, 100},
    };
    for (auto const& c : cases) {
        auto source = Script<unsigned char>(RandomBytes(1000, 3), c.nSource);
        auto target = Script<unsigned char>({}, c.nDestination);
        // INT64_MAX as count copies until the source ends, so the first logged request shows the
        // chunk size itself and not a remainder.
        EXPECT_TRUE(target->Copy(source, INT64_MAX, false));
        EXPECT_EQ(target->m_written, source->m_data);
        ASSERT_FALSE(source->m_readRequests.empty());
        EXPECT_EQ(source->m_readRequests.front(), std::min<uint64_t>(c.nChunk, INT64_MAX))
            << c.nSource << " to " << c.nDestination;
    }
}

TEST(StreamInterface, CopyCountsPaddingAndFailures)
{
    TBytes const data = RandomBytes(1000, 4);
    // A count of zero or less succeeds without reading. Without padding a source that ends early
    // is no failure: 1500 from 1000 units writes 1000 and returns true. With padding the missing
    // 500 units are written as zeros.
    struct {
        char const* szCase;
        int64_t nCount;
        bool bPad;
        bool bResult;
        std::size_t nWritten;
    } const cases[] = {
        {"zero count", 0, false, true, 0},
        {"negative count", -5, true, true, 0},
        {"part", 300, false, true, 300},
        {"all", INT64_MAX, false, true, 1000},
        {"longer than source without padding", 1500, false, true, 1000},
        {"longer than source with padding", 1500, true, true, 1500},
        {"padding not needed", 1000, true, true, 1000},
    };
    for (auto const& c : cases) {
        auto source = Script<unsigned char>(data, 128);
        auto target = Script<unsigned char>({}, 128);
        EXPECT_EQ(target->Copy(source, c.nCount, c.bPad), c.bResult) << c.szCase;
        ASSERT_EQ(target->m_written.size(), c.nWritten) << c.szCase;
        std::size_t const nData = std::min(c.nWritten, data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(nData), target->m_written.begin()));
        EXPECT_TRUE(std::all_of(target->m_written.begin() + static_cast<std::ptrdiff_t>(nData), target->m_written.end(),
                                [](unsigned char b) { return b == 0; }))
            << c.szCase;
        if (c.nCount <= 0) {
            EXPECT_TRUE(source->m_readRequests.empty()) << c.szCase;
        }
    }

    auto target = Script<unsigned char>();
    auto invalid = Script<unsigned char>(data);
    invalid->m_bValid = false;
    // An invalid or null source fails even with count 0, so validity is checked before the count.
    EXPECT_FALSE(target->Copy(invalid, 0, false));
    EXPECT_FALSE(target->Copy(nullptr, 0, false));
    // If both streams prefer a size of 0 there is no chunk size to work with, and the copy fails.
    auto zero = Script<unsigned char>(data, 0);
    auto zeroTarget = Script<unsigned char>({}, 0);
    EXPECT_FALSE(zeroTarget->Copy(zero, 10, false));
    auto failing = Script<unsigned char>(data, 128);
    failing->m_nFailAt = 200;
    EXPECT_FALSE(target->Copy(failing, INT64_MAX, false));
    auto full = Script<unsigned char>();
    full->m_nWriteRoom = 10;
    EXPECT_FALSE(full->Copy(Script<unsigned char>(data), INT64_MAX, false));
}

TEST(StreamInterface, Compare)
{
    TBytes const data = RandomBytes(20000, 5);
    // The variants place their differences deliberately: changed differs at 17000, beyond the
    // prefix and beyond a first block of 8192, and early differs at 100 and is also shorter.
    TBytes prefix(data.begin(), data.begin() + 15000);
    TBytes changed = data;
    // Flipping the top bit always changes the byte; which side is greater depends on the random
    // value, so the table works out the sign.
    changed[17000] ^= 0x80;
    TBytes early = prefix;
    early[100] ^= 0x80;
    struct {
        char const* szCase;
        TBytes a, b;
        uint64_t nPreferredA, nPreferredB;
        int nSign;
    } const cases[] = {
        {"equal", data, data, 8192, 8192, 0},
        {"equal, other sizes", data, data, 7, 1000, 0},
        {"longer than its prefix", data, prefix, 8192, 8192, 1},
        {"prefix of the longer", prefix, data, 300, 8192, -1},
        {"both empty", {}, {}, 8192, 8192, 0},
        {"empty and not", {}, data, 8192, 8192, -1},
        {"greater byte", changed, data, 100, 64, data[17000] < changed[17000] ? 1 : -1},
        {"smaller byte", data, changed, 100, 64, data[17000] < changed[17000] ? -1 : 1},
        {"difference decides over length", data, early, 8192, 8192, data[100] < early[100] ? -1 : 1},
    };
    for (auto const& c : cases) {
        auto a = Script<unsigned char>(c.a, c.nPreferredA);
        auto b = Script<unsigned char>(c.b, c.nPreferredB);
        int const n = a->Compare(b);
        EXPECT_EQ((n > 0) - (n < 0), c.nSign) << c.szCase;
    }
    // The comparison reads on until one stream ends, also after a difference.
    auto a = Memory(changed);
    auto b = Memory(data);
    EXPECT_NE(a->Compare(b), 0);
    EXPECT_EQ(a->Tell(), 20000);
    EXPECT_EQ(b->Tell(), 20000);

    auto valid = Script<unsigned char>(data);
    auto invalid = Script<unsigned char>(data);
    invalid->m_bValid = false;
    auto invalid2 = Script<unsigned char>(data);
    invalid2->m_bValid = false;
    // A valid stream is greater than a missing or invalid one, and two invalid streams are equal.
    EXPECT_EQ(valid->Compare(nullptr), 1);
    EXPECT_EQ(valid->Compare(invalid), 1);
    EXPECT_EQ(invalid->Compare(invalid2), 0);
    EXPECT_EQ(valid->Compare(reinterpret_cast<TByteStream*>(16)), 1);
}

TEST(StreamInterface, CompareWideUnitsByBytes)
{
    // 0x0100 is greater than 0x00FF as a number but its first byte in memory (0x00 on a
    // little-endian machine) is smaller.
    auto a = Script<unsigned short>({0x0100});
    auto b = Script<unsigned short>({0x00FF});
    EXPECT_LT(a->Compare(b), 0);
    auto c = Script<wchar_t>({L'a', L'b'});
    auto d = Script<wchar_t>({L'a', L'b'});
    EXPECT_EQ(c->Compare(d), 0);
    auto e = Script<wchar_t>({L'a', L'b', L'c'});
    EXPECT_GT(e->Compare(d), 0);
}

TEST(StreamInterface, ReadToEnd)
{
    TBytes const data = RandomBytes(5000, 6);
    {
        // Known length: sized once, a larger buffer shrinks.
        auto s = Memory(data);
        // ReadToEnd starts at the position, so 4000 of the 5000 bytes remain.
        s->Seek(1000);
        TByteStream::TBuffer buffer;
        buffer.resize(100000);
        ASSERT_TRUE(s->ReadToEnd(buffer));
        ASSERT_EQ(buffer.size(), 4000u);
        EXPECT_LT(buffer.capacity(), 100000u);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), data.begin() + 1000));
        // At the end: true and empty.
        ASSERT_TRUE(s->ReadToEnd(buffer));
        EXPECT_EQ(buffer.size(), 0u);
    }
    // The sizes run from far below to above the 5000 bytes of data; 0 must work as well, so the
    // step cannot simply be the stream's answer.
    for (uint64_t nPreferred : {1u, 100u, 1000u, 5000u, 8192u, 0u}) {
        // Unknown length: collected in preferred-size steps, shrunk to the total.
        auto s = Script<unsigned char>(data, nPreferred);
        s->m_bKnownLength = false;
        s->m_nMaxRead = 333;
        TByteStream::TBuffer buffer;
        ASSERT_TRUE(s->ReadToEnd(buffer)) << nPreferred;
        ASSERT_EQ(buffer.size(), data.size());
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), data.begin()));
        // The capacity comes out the same for each step size, so it follows from the total and not
        // from how the data was collected.
        EXPECT_EQ(buffer.capacity(), 8192u);
    }
    auto failing = Script<unsigned char>(data, 1000);
    failing->m_bKnownLength = false;
    failing->m_nFailAt = 2500;
    TByteStream::TBuffer buffer;
    EXPECT_FALSE(failing->ReadToEnd(buffer));
    auto failingKnown = Script<unsigned char>(data, 1000);
    failingKnown->m_nFailAt = 2500;
    // Without this limit one read could take all 5000 bytes, and the failure at 2500 would never
    // be met.
    failingKnown->m_nMaxRead = 1000;
    EXPECT_FALSE(failingKnown->ReadToEnd(buffer));

    auto wide = Script<unsigned short>({1, 2, 3, 4, 5}, 2);
    wide->m_bKnownLength = false;
    IBasicStream<unsigned short>::TBuffer wideBuffer;
    ASSERT_TRUE(wide->ReadToEnd(wideBuffer));
    EXPECT_EQ(std::vector<unsigned short>(wideBuffer.begin(), wideBuffer.end()), (std::vector<unsigned short>{1, 2, 3, 4, 5}));
}

// The two memory stream kinds against a plain model of a byte array with a position.
struct SModel {
    TBytes data;
    uint64_t nPosition = 0;

    // Mirrors the streams' Seek: a negative n counts back from the end and stops at 0, and a
    // target beyond the size extends the data with zeros. With 100 bytes, -1 gives 99 and -500
    // gives 0.
    bool Seek(int64_t n)
    {
        // Adding 1 before negating keeps INT64_MIN representable: -(n + 1) is then INT64_MAX, and
        // the missing 1 is added back as unsigned.
        uint64_t target = n < 0 ? (static_cast<uint64_t>(-(n + 1)) + 1 >= data.size() ? 0 : data.size() + n)
                                : static_cast<uint64_t>(n);
        if (target > data.size())
            data.resize(target, 0);
        nPosition = target;
        return true;
    }
};

enum class EOp { Write, Read, Seek, Skip, Reset };
// One operation with the state expected after it. For Skip nArg is converted to unsigned, so -1
// stands for the end of the stream; for Write it is the size and also the seed of the data.
struct SStep {
    EOp op;
    int64_t nArg;
    int64_t nResult; // bytes moved or 1/0 for true/false
    int64_t nPosition, nLength;
};

using TFactory = std::function<CObjectPtr<TByteStream>(TBytes const&)>;

// Builds the stream variants that the table and random tests run through. Block sizes of 1, 3 and
// 7 put block boundaries inside many transfers, while 8192 keeps small data in one block.
std::vector<std::pair<std::string, TFactory>> Kinds()
{
    std::vector<std::pair<std::string, TFactory>> kinds;
    for (uint64_t nBlock : {1u, 3u, 7u, 64u, 8192u}) {
        kinds.emplace_back("memory/" + std::to_string(nBlock), [nBlock](TBytes const& data) {
            // Memory's temporary pointer lives until the end of the statement, so the new pointer
            // takes its reference before the old one is dropped.
            return CObjectPtr<TByteStream>(Memory(data, nBlock).get());
        });
    }
    kinds.emplace_back("memory/from-bytes", [](TBytes const& data) {
        return CObjectPtr<TByteStream>(new CMemoryStream(data.data(), data.size()));
    });
    kinds.emplace_back("buffer", [](TBytes const& data) {
        return CObjectPtr<TByteStream>(new CBufferStream(data.data(), data.size()));
    });
    return kinds;
}

// Runs one step and turns its result into a number. The data written or read stays in scratch,
// from which the caller updates or checks its model.
int64_t RunStep(TByteStream* p, SStep const& step, TBytes& scratch)
{
    switch (step.op) {
    case EOp::Write:
        scratch = RandomBytes(static_cast<std::size_t>(step.nArg), static_cast<unsigned>(step.nArg));
        return static_cast<int64_t>(p->Write(scratch.data(), scratch.size()));
    case EOp::Read:
        scratch.assign(static_cast<std::size_t>(step.nArg), 0);
        return static_cast<int64_t>(p->Read(scratch.data(), scratch.size()));
    case EOp::Seek:
        return p->Seek(step.nArg);
    case EOp::Skip:
        return p->Skip(static_cast<uint64_t>(step.nArg));
    case EOp::Reset:
        return p->Reset();
    }
    return -2;
}

TEST(MemoryStreams, EdgeCaseTable)
{
    // Skip with -1 goes to the end, but -2 is the distance 2^64 - 2; from position 50 the sum
    // overflows, so it is refused and the position stays. A seek to 2^48 is refused as well, with
    // length and position unchanged, while a seek to 20000 extends the stream.
    struct {
        char const* szCase;
        std::size_t nInitial;
        std::vector<SStep> steps;
    } const cases[] = {
        {"seek back from the end", 100, {{EOp::Seek, -1, 1, 99, 100}, {EOp::Seek, -500, 1, 0, 100}, {EOp::Seek, INT64_MIN, 1, 0, 100}, {EOp::Seek, -100, 1, 0, 100}}},
        {"seek to the end and past it", 100, {{EOp::Seek, 100, 1, 100, 100}, {EOp::Seek, 20000, 1, 20000, 20000}, {EOp::Write, 5, 5, 20005, 20005}}},
        {"skip to the end", 100, {{EOp::Seek, 10, 1, 10, 100}, {EOp::Skip, -1, 1, 100, 100}, {EOp::Read, 10, 0, 100, 100}}},
        {"skip forward and past the end", 100, {{EOp::Skip, 40, 1, 40, 100}, {EOp::Skip, 100, 1, 140, 140}}},
        {"skip that would overflow", 100, {{EOp::Seek, 50, 1, 50, 100}, {EOp::Skip, INT64_MAX, 0, 50, 100}, {EOp::Skip, -2, 0, 50, 100}}},
        {"seek beyond any memory", 10, {{EOp::Seek, INT64_MAX, 0, 0, 10}, {EOp::Seek, int64_t(1) << 48, 0, 0, 10}}},
        {"read more than remains", 10, {{EOp::Seek, 6, 1, 6, 10}, {EOp::Read, 100, 4, 10, 10}, {EOp::Read, 100, 0, 10, 10}}},
        {"read nothing", 10, {{EOp::Read, 0, 0, 0, 10}}},
        {"overwrite in the middle", 10, {{EOp::Seek, 3, 1, 3, 10}, {EOp::Write, 4, 4, 7, 10}, {EOp::Write, 5, 5, 12, 12}}},
        {"write nothing", 10, {{EOp::Write, 0, 0, 0, 10}}},
        {"reset", 10, {{EOp::Read, 7, 7, 7, 10}, {EOp::Reset, 0, 1, 0, 10}}},
        {"empty stream", 0, {{EOp::Read, 1, 0, 0, 0}, {EOp::Seek, -1, 1, 0, 0}, {EOp::Skip, -1, 1, 0, 0}, {EOp::Write, 20000, 20000, 20000, 20000}}},
    };
    for (auto const& [name, create] : Kinds()) {
        for (auto const& c : cases) {
            TBytes const initial = RandomBytes(c.nInitial, 9);
            auto stream = create(initial);
            SModel model{initial};
            for (std::size_t i = 0; i < c.steps.size(); ++i) {
                SStep const& step = c.steps[i];
                TBytes scratch;
                std::string const where = name + ": " + c.szCase + " step " + std::to_string(i);
                EXPECT_EQ(RunStep(stream, step, scratch), step.nResult) << where;
                EXPECT_EQ(stream->Tell(), step.nPosition) << where;
                EXPECT_EQ(stream->GetLength(), step.nLength) << where;
                // model.nPosition still holds the position from before the step here, which is
                // where the transfer began.
                if (step.op == EOp::Write && step.nResult > 0) {
                    model.data.resize(std::max<std::size_t>(model.data.size(), model.nPosition + scratch.size()), 0);
                    std::copy(scratch.begin(), scratch.end(), model.data.begin() + static_cast<std::ptrdiff_t>(model.nPosition));
                } else if (step.op == EOp::Read && step.nResult > 0) {
                    EXPECT_TRUE(std::equal(scratch.begin(), scratch.begin() + step.nResult,
                                           model.data.begin() + static_cast<std::ptrdiff_t>(model.nPosition)))
                        << where;
                } else if (step.nResult == 1 && (step.op == EOp::Seek || step.op == EOp::Skip)) {
                    // Takes the maximum, so a seek backwards does not shorten the model.
                    model.data.resize(std::max<std::size_t>(model.data.size(), static_cast<std::size_t>(step.nPosition)), 0);
                }
                model.nPosition = static_cast<uint64_t>(step.nPosition);
            }
            // The gap left by a seek past the end reads as zeros.
            stream->Reset();
            EXPECT_EQ(ReadRest(stream, 4096), model.data) << name << ": " << c.szCase;
            EXPECT_TRUE(stream->IsValid());
        }
    }
}

TEST(MemoryStreams, RandomOperationsMatchTheModel)
{
    for (auto const& [name, create] : Kinds()) {
        // Seeding inside the loop gives each stream kind the same sequence of operations.
        std::mt19937 random(42);
        auto stream = create(RandomBytes(50, 1));
        SModel model{RandomBytes(50, 1)};
        for (int i = 0; i < 400; ++i) {
            switch (random() % 4) {
            case 0: {
                TBytes data = RandomBytes(random() % 200, static_cast<unsigned>(i));
                ASSERT_EQ(stream->Write(data.data(), data.size()), data.size()) << name;
                model.data.resize(std::max<std::size_t>(model.data.size(), model.nPosition + data.size()), 0);
                std::copy(data.begin(), data.end(), model.data.begin() + static_cast<std::ptrdiff_t>(model.nPosition));
                model.nPosition += data.size();
                break;
            }
            case 1: {
                TBytes got(random() % 300);
                uint64_t const n = stream->Read(got.data(), got.size());
                // The position never passes the size, because seeks and skips beyond the end
                // extend the model; the subtraction cannot wrap.
                uint64_t const want = std::min<uint64_t>(got.size(), model.data.size() - model.nPosition);
                ASSERT_EQ(n, want) << name;
                ASSERT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n),
                                       model.data.begin() + static_cast<std::ptrdiff_t>(model.nPosition)))
                    << name;
                model.nPosition += n;
                break;
            }
            case 2: {
                // With 50 bytes this gives -150 to 199, so targets before the start, counted from
                // the end, inside and past the end all occur.
                int64_t const target = static_cast<int64_t>(random() % (model.data.size() + 300)) - 150;
                ASSERT_TRUE(stream->Seek(target));
                model.Seek(target);
                break;
            }
            default:
                // About one skip in eight goes to the end, which moves the position without
                // extending the data.
                if (random() % 8 == 0) {
                    ASSERT_TRUE(stream->Skip(kAllOnes));
                    model.nPosition = model.data.size();
                } else {
                    uint64_t const n = random() % 100;
                    ASSERT_TRUE(stream->Skip(n));
                    model.Seek(static_cast<int64_t>(model.nPosition + n));
                }
                break;
            }
            ASSERT_EQ(stream->Tell(), static_cast<int64_t>(model.nPosition)) << name;
            ASSERT_EQ(stream->GetLength(), static_cast<int64_t>(model.data.size())) << name;
        }
        // Reading one byte at a time gives what reading in large blocks gives.
        stream->Reset();
        // ReadRest leaves the stream at its end, hence the Reset before each pass.
        TBytes const bytewise = ReadRest(stream, 1);
        stream->Reset();
        TBytes const blockwise = ReadRest(stream, 100000);
        stream->Reset();
        TByteStream::TBuffer all;
        ASSERT_TRUE(stream->ReadToEnd(all));
        EXPECT_EQ(bytewise, model.data) << name;
        EXPECT_EQ(blockwise, model.data) << name;
        EXPECT_EQ(TBytes(all.begin(), all.end()), model.data) << name;
    }
}

TEST(MemoryStreams, BlockAllocation)
{
    // A requested capacity is rounded up to whole blocks: 20000 bytes in blocks of 8192 take 3,
    // 16384 take exactly 2. Building from bytes makes their count the block size, so four bytes
    // after abc need 7 bytes in blocks of 3, which is 3 blocks. No bytes or a null pointer fall
    // back to 8192, and a capacity of -1 allocates nothing but leaves the stream valid.
    struct {
        char const* szCase;
        std::function<CMemoryStream*()> create;
        std::function<void(CMemoryStream*)> act;
        uint64_t nBlockSize, nBlocks;
        int64_t nLength;
    } const cases[] = {
        {"default block size", [] { return new CMemoryStream(0, 0); }, [](CMemoryStream*) {}, 8192, 0, 0},
        {"10000 bytes make two blocks", [] { return new CMemoryStream(0, 0); },
         [](CMemoryStream* p) {
             TBytes const data(10000, 7);
             p->Write(data.data(), data.size());
         },
         8192, 2, 10000},
        {"capacity allocated at once", [] { return new CMemoryStream(20000, 8192); }, [](CMemoryStream*) {}, 8192, 3, 0},
        {"capacity of whole blocks", [] { return new CMemoryStream(16384, 8192); }, [](CMemoryStream*) {}, 8192, 2, 0},
        {"from three bytes", [] { return new CMemoryStream("abc", 3); }, [](CMemoryStream*) {}, 3, 1, 3},
        {"from three bytes, four more", [] { return new CMemoryStream("abc", 3); },
         [](CMemoryStream* p) {
             // A stream built from bytes starts at 0, so without the skip the write would replace
             // abc.
             p->Skip(kAllOnes);
             p->Write(reinterpret_cast<unsigned char const*>("defg"), 4);
         },
         3, 3, 7},
        {"from zero bytes", [] { return new CMemoryStream("", 0); },
         [](CMemoryStream* p) { p->Write(reinterpret_cast<unsigned char const*>("xy"), 2); }, 8192, 1, 2},
        {"from null bytes", [] { return new CMemoryStream(nullptr, 10); }, [](CMemoryStream*) {}, 8192, 0, 0},
        {"seek past the end", [] { return new CMemoryStream(0, 8192); }, [](CMemoryStream* p) { p->Seek(20000); }, 8192, 3, 20000},
        {"absurd capacity", [] { return new CMemoryStream(-1, 8192); }, [](CMemoryStream*) {}, 8192, 0, 0},
        {"block size of one", [] { return new CMemoryStream(5, 1); }, [](CMemoryStream*) {}, 1, 5, 0},
    };
    for (auto const& c : cases) {
        CObjectPtr<CMemoryStream> p(c.create());
        c.act(p);
        EXPECT_EQ(p->GetStorage()->GetBlockSize(), c.nBlockSize) << c.szCase;
        EXPECT_EQ(p->GetStorage()->GetBlockCount(), c.nBlocks) << c.szCase;
        EXPECT_EQ(p->GetLength(), c.nLength) << c.szCase;
        EXPECT_TRUE(p->IsValid()) << c.szCase;
        unsigned char b;
        p->Reset();
        // Allocated blocks are capacity, not data, so nothing can be read from them yet.
        if (c.nLength == 0) {
            EXPECT_EQ(p->Read(&b, 1), 0u) << c.szCase;
        }
    }
    CObjectPtr<CMemoryStream> p(new CMemoryStream("abc", 3));
    p->Skip(kAllOnes);
    p->Write(reinterpret_cast<unsigned char const*>("defg"), 4);
    p->Reset();
    EXPECT_EQ(ReadRest(p, 2), Bytes("abcdefg"));
}

TEST(MemoryStreams, WriteFromOwnData)
{
    // The source of a write may lie in the stream's own storage; growing must not lose it.
    TBytes const data = RandomBytes(6, 3);
    CObjectPtr<CBufferStream> buffer(new CBufferStream(data.data(), data.size()));
    for (int i = 0; i < 6; ++i) {
        uint64_t const nLength = static_cast<uint64_t>(buffer->GetLength());
        buffer->Skip(kAllOnes);
        // The source pointer is taken before the buffer grows, so the stream must keep the old
        // storage until the bytes are copied. Each round doubles the data, from 6 bytes to 384.
        ASSERT_EQ(buffer->Write(buffer->GetBuffer().data(), nLength), nLength);
    }
    TBytes expected = data;
    for (int i = 0; i < 6; ++i)
        expected.insert(expected.end(), expected.begin(), expected.end());
    EXPECT_EQ(TBytes(buffer->GetBuffer().begin(), buffer->GetBuffer().end()), expected);

    // The blocks are 0123, 4567 and 89. Appending block 0 fills up the third block and opens a
    // fourth; then 45 from block 1 is written at position 1 over 12, which gives 04534567890123.
    auto memory = Memory(Bytes("0123456789"), 4);
    memory->Skip(kAllOnes);
    memory->Write(memory->GetStorage()->GetBlock(0), 4);
    memory->Seek(1);
    memory->Write(memory->GetStorage()->GetBlock(1), 2);
    memory->Reset();
    EXPECT_EQ(ReadRest(memory, 100), Bytes("04534567890123"));
}

TEST(MemoryStreams, Duplicates)
{
    CObjectPtr<CMemoryStream> parent(new CMemoryStream(0, 4));
    parent->Write(reinterpret_cast<unsigned char const*>("hello"), 5);
    CObjectPtr<TByteStream> dup(parent->Duplicate());
    ASSERT_TRUE(dup.IsValid());
    // The second reference belongs to the duplicate, which shares the parent's data.
    EXPECT_EQ(parent->GetRefCount(), 2);
    EXPECT_EQ(dup->Tell(), 0);
    EXPECT_EQ(dup->GetLength(), 5);
    unsigned char buffer[16] = {};
    EXPECT_EQ(dup->Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "hel");
    // Later writes, from either side, are seen by both; positions stay apart.
    parent->Write(reinterpret_cast<unsigned char const*>(" world"), 6);
    EXPECT_EQ(dup->Tell(), 3);
    EXPECT_EQ(dup->GetLength(), 11);
    parent->Reset();
    EXPECT_EQ(dup->Tell(), 3);
    // Position 10 of 11: the first byte written replaces d, the second extends the shared data to
    // 12.
    dup->Seek(-1);
    dup->Write(reinterpret_cast<unsigned char const*>("D!"), 2);
    EXPECT_EQ(ReadRest(parent, 100), Bytes("hello worlD!"));

    // A duplicate of a duplicate refers to the parent.
    CObjectPtr<TByteStream> dup2(dup->Duplicate());
    // dup2 holds the parent and not dup, so the count rises here and falls by one when dup goes.
    EXPECT_EQ(parent->GetRefCount(), 3);
    dup = nullptr;
    EXPECT_EQ(parent->GetRefCount(), 2);

    // The duplicate keeps the data alive.
    CMemoryStream* pParent = parent;
    parent = nullptr;
    EXPECT_EQ(pParent->GetRefCount(), 1);
    EXPECT_EQ(ReadRest(dup2, 5), Bytes("hello worlD!"));
    CObjectPtr<TByteStream> dup3(dup2->Duplicate());
    EXPECT_EQ(pParent->GetRefCount(), 2);
    EXPECT_EQ(ReadRest(dup3, 1), Bytes("hello worlD!"));
}

TEST(MemoryStreams, Find)
{
    // Blocks of 5 make efgh and ghijklm cross a block boundary, and the 16 letters span four
    // blocks.
    auto p = Memory(Bytes("abcdefghijklmnop"), 5);
    // Find searches from the start and leaves the position alone: a is found at 0 although the
    // position is 7.
    p->Seek(7);
    struct {
        char const* szPattern;
        std::size_t nCount;
        int64_t nResult;
    } const cases[] = {
        {"a", 1, 0}, {"efgh", 4, 4}, {"ghijklm", 7, 6}, {"p", 1, 15}, {"op", 2, 14}, {"abcdefghijklmnop", 16, 0},
        {"pq", 2, -1}, {"abcdefghijklmnopq", 17, -1}, {"xyz", 3, -1}, {"", 0, -1}, {nullptr, 3, -1}, {"ee", 2, -1},
    };
    for (auto const& c : cases)
        EXPECT_EQ(p->Find(c.szPattern, c.nCount), c.nResult) << (c.szPattern ? c.szPattern : "(null)");
    EXPECT_EQ(p->Tell(), 7);

    // Partial matches that restart, across blocks of one byte.
    auto q = Memory(Bytes("aaab aab aaaab"), 1);
    // A mismatch must not throw away the overlap. For aab the search matches aa at 0, meets a
    // third a, and has to go on with the match that begins at 1.
    EXPECT_EQ(q->Find("aaaab", 5), 9);
    EXPECT_EQ(q->Find("aab", 3), 1);
    EXPECT_EQ(q->Find("b a", 3), 3);
    // Blocks beyond the data hold no match.
    CObjectPtr<CMemoryStream> r(new CMemoryStream(100, 10));
    r->Write(reinterpret_cast<unsigned char const*>("xyz"), 3);
    EXPECT_EQ(r->Find("z", 1), 2);
    // The count of 2 includes the zero byte; the byte after z lies beyond the length, so it cannot
    // match.
    EXPECT_EQ(r->Find("z\0", 2), -1);
    CObjectPtr<CMemoryStream> empty(new CMemoryStream());
    EXPECT_EQ(empty->Find("a", 1), -1);
}

TEST(MemoryStreams, BufferStream)
{
    TBytes const data = RandomBytes(10, 8);
    CObjectPtr<CBufferStream> p(new CBufferStream(data.data(), data.size()));
    EXPECT_TRUE(p->Seek(50));
    EXPECT_EQ(p->GetLength(), 50);
    p->Seek(3);
    p->Write(reinterpret_cast<unsigned char const*>("xyz"), 3);
    EXPECT_EQ(p->GetLength(), 50);
    EXPECT_EQ(p->GetBuffer().size(), 50u);
    TBytes expected = data;
    expected.resize(50, 0);
    std::memcpy(expected.data() + 3, "xyz", 3);
    EXPECT_EQ(TBytes(p->GetBuffer().begin(), p->GetBuffer().end()), expected);
    EXPECT_EQ(p->Tell(), 6);
    EXPECT_EQ(p->Duplicate(), nullptr);
    EXPECT_FALSE(p->IsFile());
    EXPECT_EQ(p->GetFileName(), nullptr);
    EXPECT_EQ(p->GetPreferredBufferSize(), 8192u);

    CBufferStream::TBuffer buffer;
    buffer.append(data.data(), data.size());
    CObjectPtr<CBufferStream> q(new CBufferStream(std::move(buffer)));
    // The constructor takes the contents over and must leave the source empty.
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(q->GetLength(), 10);
    EXPECT_EQ(q->Tell(), 0);
    EXPECT_EQ(ReadRest(q, 3), data);

    CBufferStream::TBuffer small;
    small.append(data.data(), 5);
    CObjectPtr<CBufferStream> s(new CBufferStream(std::move(small)));
    EXPECT_EQ(small.size(), 0u);
    EXPECT_EQ(ReadRest(s, 3), TBytes(data.begin(), data.begin() + 5));

    CObjectPtr<CBufferStream> withRoom(new CBufferStream(1000));
    EXPECT_EQ(withRoom->GetLength(), 0);
    EXPECT_GE(withRoom->GetBuffer().capacity(), 1000u);
}

TEST(MemoryStreams, PlainAnswers)
{
    for (auto const& [name, create] : Kinds()) {
        auto p = create(Bytes("abc"));
        EXPECT_TRUE(p->IsSeekable()) << name;
        EXPECT_FALSE(p->IsFile()) << name;
        EXPECT_EQ(p->GetFileName(), nullptr) << name;
        EXPECT_EQ(p->GetPreferredBufferSize(), 8192u) << name;
        EXPECT_TRUE(p->IsValid()) << name;
        unsigned char b = 0;
        // A null buffer moves nothing. The position of 1 after the next read shows that these
        // calls did not advance it.
        EXPECT_EQ(p->Read(nullptr, 3), 0u) << name;
        EXPECT_EQ(p->Write(nullptr, 3), 0u) << name;
        EXPECT_EQ(p->Read2(&b, 1), 1) << name;
        EXPECT_EQ(p->Tell(), 1) << name;
    }
}

TEST(MemoryStreams, CopyAndCompareBetweenStreams)
{
    TBytes const data = RandomBytes(30000, 12);
    auto source = Memory(data, 1000);
    CObjectPtr<CBufferStream> target(new CBufferStream());
    ASSERT_TRUE(target->Copy(source, INT64_MAX, false));
    EXPECT_EQ(TBytes(target->GetBuffer().begin(), target->GetBuffer().end()), data);
    // Both are at the end after the copy, and without the resets Compare would see two empty
    // remainders.
    source->Reset();
    target->Reset();
    EXPECT_EQ(source->Compare(target), 0);
    source->Seek(1);
    target->Seek(1);
    EXPECT_EQ(source->Compare(target), 0);
    source->Seek(-10);
    target->Seek(-10);
    EXPECT_EQ(source->Compare(target), 0);
    // One more byte makes the target the longer stream, so the source compares as smaller.
    target->Skip(kAllOnes);
    target->Write(reinterpret_cast<unsigned char const*>("x"), 1);
    source->Reset();
    target->Reset();
    EXPECT_LT(source->Compare(target), 0);
    source->Reset();
    // Two bytes remain in the target against 30000 in the source, so the result cannot be 0
    // whatever the bytes are.
    target->Seek(29999);
    EXPECT_NE(source->Compare(target), 0);

    CObjectPtr<CMemoryStream> padded(new CMemoryStream());
    // Ten bytes remain, so a padded copy of 20 writes ten zeros after them.
    source->Seek(29990);
    ASSERT_TRUE(padded->Copy(source, 20, true));
    EXPECT_EQ(padded->GetLength(), 20);
    padded->Reset();
    TBytes expected(data.end() - 10, data.end());
    expected.resize(20, 0);
    EXPECT_EQ(ReadRest(padded, 7), expected);
}

} // namespace
