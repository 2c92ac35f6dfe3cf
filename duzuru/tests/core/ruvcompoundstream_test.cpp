/*
 * Runs three stream adaptors over small known sources: one that joins parts end to end with an
 * optional separator, one that takes bytes from its parts in turn, and one that shows a window of
 * another stream. Parts come from Mem, or from CPieceStream where a part must hide its length or
 * refuse to seek, and the bytes read back are mostly compared as text. Position carries over from
 * one step of a test to the next, so a read starts where the last read, seek or insertion left off
 * and the order of the expectations matters.
 */
#include <duzuru/core/ruvcompoundstream.h>

#include "ruvtextstreams_testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using RUV::CCompoundStream;
using RUV::CEmbeddedStream;
using RUV::CInterleaverStream;
using RUV::CMemoryStream;
using RUV::CObjectPtr;
using ruvtest::Bytes;
using ruvtest::CPieceStream;
using ruvtest::ReadAllBytes;
using ruvtest::TBytes;
using TByteStream = RUV::IBasicStream<unsigned char>;

// Callers pass temporary strings that are gone before the first read, so the tests count on the
// stream keeping its own copy of the bytes.
CObjectPtr<CMemoryStream> Mem(std::string const& s)
{
    return CObjectPtr<CMemoryStream>(new CMemoryStream(s.data(), static_cast<unsigned long>(s.size())));
}

std::string Str(TBytes const& b)
{
    return std::string(b.begin(), b.end());
}

// Makes a single Read call and cuts the text to the count returned, so a short read shows as
// shorter text. Asking for more than is left is therefore a way to read to the end.
std::string ReadN(TByteStream* p, uint64_t n)
{
    std::string s(n, '\0');
    uint64_t got = p->Read(reinterpret_cast<unsigned char*>(s.data()), n);
    s.resize(got);
    return s;
}

TEST(CompoundStream, PartsWithSeparator)
{
    CObjectPtr<CCompoundStream> c(new CCompoundStream(" "));
    EXPECT_FALSE(c->IsValid());
    ASSERT_TRUE(c->AddStream(Mem("ab")));
    ASSERT_TRUE(c->AddStream(Mem("cd")));
    EXPECT_TRUE(c->IsValid());
    // Two bytes, one separator and two bytes: 2 + 1 + 2 = 5.
    EXPECT_EQ(c->GetLength(), 5);
    EXPECT_EQ(Str(ReadAllBytes(c)), "ab cd");
    // The first part fills offsets 0 and 1 and the separator offset 2, so offset 3 is the start of
    // the second part.
    ASSERT_TRUE(c->Seek(3));
    EXPECT_EQ(ReadN(c, 2), "cd");
    // Backwards inside the current element, then before it.
    ASSERT_TRUE(c->Seek(4));
    EXPECT_EQ(ReadN(c, 5), "d");
    ASSERT_TRUE(c->Seek(1));
    EXPECT_EQ(c->Tell(), 1);
    EXPECT_EQ(ReadN(c, 10), "b cd");

    // Appended at the end: the separator and the new part follow.
    ASSERT_TRUE(c->AddStream(Mem("e")));
    // The position was 5, the old end. The length grows by a separator and one byte to 7, and
    // reading goes on at the new separator.
    EXPECT_EQ(c->GetLength(), 7);
    EXPECT_EQ(ReadN(c, 10), " e");
}

TEST(CompoundStream, WithoutSeparatorOneReadCrossesParts)
{
    CObjectPtr<CCompoundStream> c(new CCompoundStream());
    ASSERT_TRUE(c->AddStream(Mem("ab")));
    ASSERT_TRUE(c->AddStream(Mem("cd")));
    EXPECT_EQ(c->GetLength(), 4);
    EXPECT_EQ(ReadN(c, 10), "abcd");
    // An empty separator is a separator of no bytes.
    CObjectPtr<CCompoundStream> e(new CCompoundStream(""));
    e->AddStream(Mem("x"));
    e->AddStream(Mem("y"));
    EXPECT_EQ(ReadN(e, 10), "xy");
}

TEST(CompoundStream, InsertAndRefuse)
{
    CObjectPtr<CCompoundStream> c(new CCompoundStream(" "));
    EXPECT_FALSE(c->AddStream(nullptr));
    EXPECT_FALSE(c->AddStream(Mem("a"), 0)); // nothing to insert before
    ASSERT_TRUE(c->AddStream(Mem("ab")));
    ASSERT_TRUE(c->AddStream(Mem("cd")));
    // An explicit index names an existing part to insert before, so with two parts only 0 and 1
    // are taken. Appending is done by leaving the index out.
    EXPECT_FALSE(c->AddStream(Mem("x"), 2)); // index equal to the number of parts
    EXPECT_FALSE(c->AddStream(Mem("x"), -2));
    ASSERT_TRUE(c->AddStream(Mem("X"), 0));
    EXPECT_EQ(c->GetLength(), 7);
    ASSERT_TRUE(c->Reset());
    EXPECT_EQ(Str(ReadAllBytes(c)), "X ab cd");
    // Index 2 is the part cd, so Y lands in front of it. The last read ended at the end, so the
    // whole text shows only after a Reset.
    ASSERT_TRUE(c->AddStream(Mem("Y"), 2));
    ASSERT_TRUE(c->Reset());
    EXPECT_EQ(Str(ReadAllBytes(c)), "X ab Y cd");
}

TEST(CompoundStream, InsertBeforeTheElementBeingReadKeepsTheReading)
{
    CObjectPtr<CCompoundStream> c(new CCompoundStream(" "));
    c->AddStream(Mem("abc"));
    c->AddStream(Mem("de"));
    EXPECT_EQ(ReadN(c, 2), "ab");
    ASSERT_TRUE(c->AddStream(Mem("XY"), 0));
    // The next byte is still c: the position moves from 2 to 5 because XY and its separator put
    // three bytes in front.
    EXPECT_EQ(c->Tell(), 5);
    EXPECT_EQ(ReadN(c, 10), "c de");
    ASSERT_TRUE(c->Seek(0));
    EXPECT_EQ(ReadN(c, 10), "XY abc de");
}

TEST(CompoundStream, SkipToTheExactEndFails)
{
    CObjectPtr<CCompoundStream> c(new CCompoundStream(" "));
    c->AddStream(Mem("ab"));
    c->AddStream(Mem("cd"));
    // A skip of the whole length fails and leaves the position at the start of the last part,
    // offset 3, not where it began. A skip of 4 stops before the last byte and succeeds.
    EXPECT_FALSE(c->Skip(5));
    EXPECT_EQ(c->Tell(), 3);
    ASSERT_TRUE(c->Reset());
    EXPECT_TRUE(c->Skip(4));
    EXPECT_EQ(c->Tell(), 4);
    EXPECT_EQ(ReadN(c, 3), "d");
    EXPECT_TRUE(c->Skip(0));
    // At the end of the text the largest distance is accepted, while one less is refused like
    // other distances that are too long.
    EXPECT_TRUE(c->Skip(UINT64_MAX));
    EXPECT_FALSE(c->Skip(UINT64_MAX - 1));
    EXPECT_FALSE(c->Seek(-1));
}

TEST(CompoundStream, UnknownLengthAndForwardOnlyParts)
{
    CObjectPtr<CCompoundStream> c(new CCompoundStream(nullptr));
    c->AddStream(Mem("abc"));
    CObjectPtr<CPieceStream> tail(new CPieceStream(Bytes("defgh"), 2, false, false));
    c->AddStream(tail);
    // One part of unknown length makes the whole length unknown, reported as -1, yet a single read
    // still crosses into that part.
    EXPECT_EQ(c->GetLength(), -1);
    EXPECT_EQ(ReadN(c, 100), "abcdefgh");
    // Backwards inside a part that cannot seek: reset and skip that part only.
    ASSERT_TRUE(c->Seek(5));
    // The first part fills offsets 0 to 2, so offset 5 is two bytes into the tail, its f.
    EXPECT_EQ(ReadN(c, 100), "fgh");
    EXPECT_EQ(CObjectPtr<CCompoundStream>(new CCompoundStream())->Seek(0), false);
}

TEST(InterleaverStream, AlternatesBytes)
{
    CObjectPtr<CInterleaverStream> s(new CInterleaverStream());
    EXPECT_FALSE(s->IsValid());
    EXPECT_EQ(s->GetPreferredBufferSize(), 0u);
    // The refused part is not kept: the length of 6 below counts just the two parts added after
    // it.
    EXPECT_FALSE(s->AddStream(Mem("ace"), 16));
    ASSERT_TRUE(s->AddStream(Mem("ace")));
    ASSERT_TRUE(s->AddStream(Mem("bdf")));
    EXPECT_TRUE(s->IsValid());
    EXPECT_EQ(s->GetLength(), 6);
    EXPECT_EQ(s->GetPreferredBufferSize(), 8192u);
    EXPECT_EQ(ReadN(s, 6), "abcdef");
    EXPECT_EQ(s->Tell(), 6);
    // Skip and Seek are both refused here, so going back to the start takes a Reset.
    EXPECT_FALSE(s->Skip(1));
    EXPECT_FALSE(s->Seek(0));
    ASSERT_TRUE(s->Reset());
    EXPECT_EQ(ReadN(s, 7), "abcdef"); // 7 / 2 = 3 per part
    // Three parts: 8192 rounded down to a multiple of 24.
    s->AddStream(Mem("xyz"));
    // 24 is 8 bytes for each of three parts, and 341 * 24 = 8184. With two parts 8192 is already a
    // multiple of 16.
    EXPECT_EQ(s->GetPreferredBufferSize(), 8184u);
}

TEST(InterleaverStream, UnequalPartsKeepTheCallersBytes)
{
    CObjectPtr<CInterleaverStream> s(new CInterleaverStream());
    s->AddStream(Mem("ace"));
    s->AddStream(Mem("bd"));
    unsigned char buf[6] = {'-', '-', '-', '-', '-', '-'};
    EXPECT_EQ(s->Read(buf, 6), 6u);
    // Slots 0, 2 and 4 take a, c, e and slots 1 and 3 take b, d. The second part has no third
    // byte, so slot 5 keeps its dash although the count returned is 6.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "abcde-");
}

TEST(EmbeddedStream, WindowLengths)
{
    std::string hundred(100, 'x');
    for (int i = 0; i < 100; ++i)
        hundred[i] = static_cast<char>('0' + i % 10);
    auto src = Mem(hundred);
    // A length of 0 means up to the end of the source, 100 - 10 = 90. A longer request is cut to
    // the same 90, and an offset past the end gives an empty window.
    EXPECT_EQ(CObjectPtr<CEmbeddedStream>(new CEmbeddedStream(src, 10, 0))->GetLength(), 90);
    EXPECT_EQ(CObjectPtr<CEmbeddedStream>(new CEmbeddedStream(src, 10, 200))->GetLength(), 90);
    EXPECT_EQ(CObjectPtr<CEmbeddedStream>(new CEmbeddedStream(src, 200, 0))->GetLength(), 0);
    CObjectPtr<CPieceStream> unknown(new CPieceStream(ruvtest::Bytes(hundred), 7, true, false));
    // With a source of unknown length there is nothing to cut against, so the window keeps the 200
    // asked for.
    CObjectPtr<CEmbeddedStream> open(new CEmbeddedStream(unknown, 10, 200));
    EXPECT_EQ(open->GetLength(), 200);
    CObjectPtr<CEmbeddedStream> endless(new CEmbeddedStream(unknown, 10, 0));
    EXPECT_EQ(endless->GetLength(), -1);
    EXPECT_EQ(endless->GetPreferredBufferSize(), 1u);
    // The open-ended window reports no length, but reading it still stops with the source, after
    // 90 bytes.
    EXPECT_EQ(ReadAllBytes(endless).size(), 90u);

    CObjectPtr<CEmbeddedStream> invalid(new CEmbeddedStream(nullptr, 10, 10));
    EXPECT_FALSE(invalid->IsValid());
    EXPECT_EQ(invalid->GetLength(), 0);
    unsigned char b[4];
    EXPECT_EQ(invalid->Read(b, 4), 0u);
    EXPECT_EQ(invalid->GetPreferredBufferSize(), 1u);
    EXPECT_FALSE(invalid->IsSeekable());
}

// A window told the source's length is the window the source's own answer gives.
TEST(EmbeddedStream, KnownSourceLengthGivesTheSameWindow)
{
    std::string hundred(100, 'x');
    for (int i = 0; i < 100; ++i)
        hundred[i] = static_cast<char>('a' + i % 26);
    auto src = Mem(hundred);
    // Covers a cut window, offsets at and past the end, the last byte alone and a negative length.
    struct SCase {
        int64_t nOffset, nLength;
    } const cases[] = {{10, 0}, {10, 200}, {10, 20}, {200, 0}, {200, 5}, {0, -3}, {99, 1}, {100, 0}};
    for (SCase const& c : cases) {
        CObjectPtr<CEmbeddedStream> asked(new CEmbeddedStream(src, c.nOffset, c.nLength));
        CObjectPtr<CEmbeddedStream> told(new CEmbeddedStream(src, c.nOffset, c.nLength, 100));
        EXPECT_EQ(told->GetLength(), asked->GetLength()) << c.nOffset << " " << c.nLength;
        // Equal lengths could hide a window that starts at the wrong offset, so the bytes are
        // compared too.
        EXPECT_EQ(ReadAllBytes(told), ReadAllBytes(asked)) << c.nOffset << " " << c.nLength;
    }
    // An unknown length (-1) leaves the window as asked, open-ended for 0.
    EXPECT_EQ(CObjectPtr<CEmbeddedStream>(new CEmbeddedStream(src, 10, 200, -1))->GetLength(), 200);
    EXPECT_EQ(CObjectPtr<CEmbeddedStream>(new CEmbeddedStream(src, 10, 0, -1))->GetLength(), -1);
    // Without a source there is nothing to cut.
    CObjectPtr<CEmbeddedStream> invalid(new CEmbeddedStream(nullptr, 10, 10, 100));
    EXPECT_FALSE(invalid->IsValid());
    EXPECT_EQ(invalid->GetLength(), 0);
}

TEST(EmbeddedStream, ReadSeekWrite)
{
    auto src = Mem("0123456789abcdefghij");
    // This window shows source offsets 5 to 14, the text 56789abcde. Each window keeps its own
    // position over the one source.
    CObjectPtr<CEmbeddedStream> w(new CEmbeddedStream(src, 5, 10));
    CObjectPtr<CEmbeddedStream> v(new CEmbeddedStream(src, 0, 3));
    EXPECT_EQ(ReadN(w, 3), "567");
    EXPECT_EQ(ReadN(v, 10), "012"); // alternating windows on one source
    EXPECT_EQ(ReadN(w, 100), "89abcde");
    EXPECT_EQ(ReadN(w, 100), "");
    // A negative offset counts from the end of the window: 10 - 5 = 5, which is the a.
    ASSERT_TRUE(w->Seek(-5));
    EXPECT_EQ(w->Tell(), 5);
    EXPECT_EQ(ReadN(w, 2), "ab");

    ASSERT_TRUE(w->Seek(8));
    EXPECT_EQ(w->Write(reinterpret_cast<unsigned char const*>("VWXYZ"), 5), 5u);
    // Writing five bytes at 8 stretches the window from 10 to 13. They land at source offsets 13
    // to 17, over defgh.
    EXPECT_EQ(w->GetLength(), 13);
    EXPECT_EQ(Str(ruvtest::MemoryBytes(src)), "0123456789abcVWXYZij");

    // A window whose end does not fit 64 bits fails its reads.
    CObjectPtr<CPieceStream> unknown(new CPieceStream(Bytes("abc"), 7, true, false));
    CObjectPtr<CEmbeddedStream> far(new CEmbeddedStream(unknown, INT64_MAX, 10));
    ASSERT_TRUE(far->Seek(5));
    unsigned char b[2];
    // Read2 reports the failure as -1, while Read can only show it as no bytes.
    EXPECT_EQ(far->Read2(b, 2), -1);
    EXPECT_EQ(far->Read(b, 2), 0u);
}

} // namespace
