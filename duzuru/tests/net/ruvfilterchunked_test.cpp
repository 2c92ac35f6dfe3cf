/*
 * Checks the buffered TCP input stream and the HTTP chunked transfer filters built on it. Scripted
 * wire text passes from a piece stream, which limits each delivery and can fail at a given offset,
 * through CTCPInputStream into the decoder, while the encoder writes to a memory stream. Read2
 * separates data, a clean end (0) and a failure (-1), and the last error then tells a truncated
 * body, a bad size line and a connection error apart. Releasing a filter has effects of its own,
 * so several tests use inner blocks to fix the moment of release.
 */
#include <duzuru/net/ruvfilterchunked.h>
#include <duzuru/net/ruvtcpstream.h>

#include "core/ruverror_testutil.h"
#include "core/ruvtextstreams_testutil.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using RUV::CChunkedDecodeFilter;
using RUV::CChunkedEncodeFilter;
using RUV::CMemoryStream;
using RUV::CObjectPtr;
using RUV::CTCPInputStream;
using ruvtest::Bytes;
using ruvtest::CPieceStream;
using ruvtest::LastErrorCode;
using ruvtest::TBytes;

// Expected when the connection ends before a line or the body is complete.
constexpr uint32_t kUnexpectedEnd = 0x80300040;
// Expected when a size line holds no usable chunk size.
constexpr uint32_t kChunkedError = 0x80300044;

// A failAt of -1 means no failure; otherwise the connection delivers that many bytes and then
// fails with error 104. The two local pointers are gone on return, so the filter has to keep the
// streams below it alive.
CObjectPtr<CChunkedDecodeFilter> Decoder(std::string const& wire, uint64_t piece = UINT64_MAX, int64_t failAt = -1)
{
    CObjectPtr<CPieceStream> connection(new CPieceStream(Bytes(wire), piece, false, false, failAt, 104));
    CObjectPtr<CTCPInputStream> tcp(new CTCPInputStream(connection));
    return CObjectPtr<CChunkedDecodeFilter>(new CChunkedDecodeFilter(tcp, nullptr));
}

// Reads until the end or a failure; the result is the bytes, and -1 or 0 as the last read.
std::pair<std::string, int64_t> Drain(CChunkedDecodeFilter* d, uint64_t n = 100)
{
    std::string out;
    std::string buf(n, '\0');
    for (;;) {
        int64_t got = d->Read2(reinterpret_cast<unsigned char*>(buf.data()), n);
        if (got <= 0)
            return {out, got};
        // Each read that delivers data must also leave no last error.
        EXPECT_EQ(LastErrorCode(), 0u);
        out.append(buf, 0, static_cast<size_t>(got));
    }
}

TEST(TCPInputStream, LinesAndReads)
{
    // Deliveries of three bytes cut the text into "ab\r", "\ncd", "\re\n", "f\r\r", "\n\r\n",
    // "res" and "t", so the first line end is itself split between two receives.
    CObjectPtr<CPieceStream> connection(new CPieceStream(Bytes("ab\r\ncd\re\nf\r\r\n\r\nrest"), 3));
    CObjectPtr<CTCPInputStream> tcp(new CTCPInputStream(connection));
    char line[128];
    ASSERT_TRUE(tcp->ReadLine(line, 128));
    EXPECT_STREQ(line, "ab");
    ASSERT_TRUE(tcp->ReadLine(line, 128));
    EXPECT_STREQ(line, "cd\re\nf\r"); // only CR LF ends a line
    ASSERT_TRUE(tcp->ReadLine(line, 128));
    EXPECT_STREQ(line, "");
    ASSERT_TRUE(tcp->ReadLine(line, 3));
    EXPECT_STREQ(line, "re"); // cut at size - 1; the rest stays
    unsigned char b[10];
    // A read delivers what one receive brought, at most.
    EXPECT_EQ(tcp->Read2(b, 10), 1);
    EXPECT_EQ(b[0], 's');
    EXPECT_EQ(tcp->Read2(b, 10), 1);
    EXPECT_EQ(tcp->Read2(b, 10), 0);
    // At the end Read2 reports a plain 0, but a line was asked for here and none can be completed,
    // which makes it an error.
    EXPECT_FALSE(tcp->ReadLine(line, 128));
    EXPECT_EQ(LastErrorCode(), kUnexpectedEnd);
    // The position counts the line ends too, though ReadLine strips them: all 19 bytes of the
    // text.
    EXPECT_EQ(tcp->Tell(), 19);
    EXPECT_FALSE(tcp->IsSeekable());
    EXPECT_EQ(tcp->Duplicate(), nullptr);
    ASSERT_TRUE(tcp->Reset());
    ASSERT_TRUE(tcp->ReadLine(line, 128));
    EXPECT_STREQ(line, "ab");

    // A line cut by the end of the data is not a line.
    CObjectPtr<CTCPInputStream> cut(new CTCPInputStream(CObjectPtr<CPieceStream>(new CPieceStream(Bytes("abc\r")))));
    EXPECT_FALSE(cut->ReadLine(line, 128));
    EXPECT_EQ(LastErrorCode(), kUnexpectedEnd);

    // A failing connection: its own error stays.
    CObjectPtr<CTCPInputStream> failing(
        new CTCPInputStream(CObjectPtr<CPieceStream>(new CPieceStream(Bytes("abcdef"), 100, false, false, 2, 104))));
    // The two bytes that arrived before the failure are delivered first; the error comes with the
    // next read.
    EXPECT_EQ(failing->Read2(b, 10), 2);
    EXPECT_EQ(failing->Read2(b, 10), -1);
    EXPECT_EQ(LastErrorCode(), 104u);
    EXPECT_FALSE(failing->ReadLine(line, 128));
    // The line is incomplete here as well, but the connection's error must not be replaced by
    // kUnexpectedEnd.
    EXPECT_EQ(LastErrorCode(), 104u);
}

TEST(ChunkedDecodeFilter, WellFormedBodies)
{
    // Sizes are hexadecimal, so 1a announces 26 letters. Extensions after a semicolon and trailer
    // lines are skipped even when they are hundreds of characters long, and blanks around the
    // number and a 0x prefix are accepted. The last case has 127 digits and still fits; 128 digits
    // are refused in MalformedSizeLines.
    struct {
        std::string wire;
        std::string body;
    } const cases[] = {
        {"4\r\nWiki\r\n0\r\n\r\n", "Wiki"},
        {"1a;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n", "abcdefghijklmnopqrstuvwxyz"},
        {"3\r\nabc\r\n0\r\nX-A: 1\r\nX-B: 2\r\n\r\nnot body", "abc"},
        {"  A \r\n0123456789\r\n2\r\n!!\r\n0\r\n\r\n", "0123456789!!"},
        {"0x3\r\nabc\r\n00000\r\n\r\n", "abc"},
        {"0\r\n\r\n", ""},
        {"4;" + std::string(300, 'x') + "\r\nWiki\r\n0\r\n" + std::string(200, 't') + "\r\n\r\n", "Wiki"},
        {std::string(126, '0') + "4\r\nWiki\r\n0\r\n\r\n", "Wiki"},
    };
    for (auto const& c : cases) {
        // With pieces of one byte, each CR LF and each size line is spread over several receives.
        for (uint64_t piece : {uint64_t{1}, uint64_t{7}, UINT64_MAX}) {
            for (uint64_t n : {uint64_t{1}, uint64_t{100}}) {
                auto d = Decoder(c.wire, piece);
                auto [body, last] = Drain(d, n);
                EXPECT_EQ(body, c.body) << c.wire << " piece " << piece;
                EXPECT_EQ(last, 0) << c.wire;
                EXPECT_EQ(LastErrorCode(), 0u);
                EXPECT_TRUE(d->IsAtEnd());
                unsigned char b;
                // The end is lasting: a further read gives 0 again and not an error.
                EXPECT_EQ(d->Read2(&b, 1), 0);
            }
        }
    }
    // A read never crosses a chunk boundary.
    auto d = Decoder("4\r\nWiki\r\n3\r\npdf\r\n0\r\n\r\n");
    unsigned char buf[100];
    EXPECT_EQ(d->Read2(buf, 100), 4);
    EXPECT_EQ(d->Read2(buf, 100), 3);
    EXPECT_EQ(d->GetPreferredBufferSize(), 8192u);
    // Only body bytes count, 4 + 3, without size lines and line ends.
    EXPECT_EQ(d->Tell(), 7);
    // Back to the start: the connection is read again.
    ASSERT_TRUE(d->Seek(2));
    // Two bytes remain of the first chunk after offset 2, and the read stops at its end.
    EXPECT_EQ(d->Read2(buf, 100), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2), "ki");
}

TEST(ChunkedDecodeFilter, MalformedSizeLines)
{
    // The size has to start with a hexadecimal digit, which rules out the minus sign, the bare
    // extension and the empty line. 8000000000000000 is one more than the largest accepted size,
    // 7fffffffffffffff, which appears in the next test.
    std::string const kHostile[] = {
        "xyz\r\n",
        "-1\r\nab\r\n0\r\n\r\n",
        ";ext\r\n",
        "10000000000000000\r\n",                     // more than 64 bits
        "8000000000000000\r\n",                      // more than a signed 64-bit size
        std::string(127, '0') + "1\r\nx\r\n0\r\n\r\n", // the number runs past the line buffer
        "\r\n",
    };
    for (auto const& wire : kHostile) {
        // A new capture for each case makes entry 0 the message of this decoder.
        errtest::CLogCapture log;
        auto d = Decoder(wire);
        unsigned char buf[16];
        EXPECT_EQ(d->Read2(buf, 16), -1) << wire;
        EXPECT_EQ(LastErrorCode(), kChunkedError) << wire;
        ASSERT_FALSE(log.Entries().empty());
        EXPECT_EQ(log.Entries()[0].message, "Invalid chunk.");
        // A refused size line is a failure, not an end of the body.
        EXPECT_FALSE(d->IsAtEnd());
    }
    // After the failure the next line is read as a size line.
    auto d = Decoder("zz\r\n2\r\nok\r\n0\r\n\r\n");
    unsigned char buf[16];
    EXPECT_EQ(d->Read2(buf, 16), -1);
    // The line "zz" was used up by the failed read, so this one starts at the size 2.
    EXPECT_EQ(d->Read2(buf, 16), 2);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST(ChunkedDecodeFilter, TruncatedAndFailingConnections)
{
    // Whatever arrived is delivered before the failure is reported: the size a announces ten
    // bytes, three come, and these three are returned ahead of the -1. A body counts as complete
    // only after the last chunk and the empty line behind the trailers.
    struct {
        std::string wire;
        std::string delivered;
    } const cases[] = {
        {"", ""},
        {"4", ""},
        {"a\r\nabc", "abc"},
        {"4\r\nWiki", "Wiki"}, // the line end after the chunk is missing
        {"4\r\nWiki\r\n", "Wiki"},
        {"4\r\nWiki\r\n0\r\n", "Wiki"},
        {"4\r\nWiki\r\n0\r\nTrailer: x\r\n", "Wiki"},
        {"7fffffffffffffff\r\nshort", "short"},
    };
    for (auto const& c : cases) {
        for (uint64_t piece : {uint64_t{1}, UINT64_MAX}) {
            auto d = Decoder(c.wire, piece);
            auto [body, last] = Drain(d, 1000);
            EXPECT_EQ(body, c.delivered) << c.wire;
            EXPECT_EQ(last, -1) << c.wire;
            EXPECT_EQ(LastErrorCode(), kUnexpectedEnd) << c.wire;
            EXPECT_FALSE(d->IsAtEnd());
        }
    }
    // The connection's own error reaches the caller, in a line and inside a chunk.
    auto d = Decoder("5\r\nabcde\r\n0\r\n\r\n", UINT64_MAX, 5);
    auto [body, last] = Drain(d);
    // Five wire bytes arrive, "5", CR, LF and "ab", so the failure falls inside the chunk.
    EXPECT_EQ(body, "ab");
    EXPECT_EQ(last, -1);
    EXPECT_EQ(LastErrorCode(), 104u);
    // Failing after two bytes cuts the size line between its CR and LF, before any body byte.
    auto e = Decoder("5\r\nabcde\r\n0\r\n\r\n", UINT64_MAX, 2);
    EXPECT_EQ(Drain(e).second, -1);
    EXPECT_EQ(LastErrorCode(), 104u);

    CObjectPtr<CChunkedDecodeFilter> none(new CChunkedDecodeFilter(nullptr));
    unsigned char b;
    EXPECT_EQ(none->Read2(&b, 1), -1);
    // Read returns an unsigned count, so it gives 0 where Read2 gives -1.
    EXPECT_EQ(none->Read(&b, 1), 0u);
}

TEST(ChunkedDecodeFilter, ReleaseWithDataLeft)
{
    {
        errtest::CLogCapture log;
        {
            auto d = Decoder("4\r\nWiki\r\n0\r\n\r\n");
            unsigned char b[2];
            EXPECT_EQ(d->Read2(b, 2), 2);
            // Sets a known last error just before the decoder is released, to show that the
            // message logged on release does not overwrite it.
            RUV::IError::s_lastError.Replace(new RUV::CError(0x80300001));
        }
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Data left on stream close.");
        EXPECT_EQ(LastErrorCode(), 0x80300001u); // the caller's last error stays
    }
    {
        errtest::CLogCapture log;
        {
            auto d = Decoder("4\r\nWiki\r\n0\r\n\r\n");
            unsigned char b[4];
            EXPECT_EQ(d->Read2(b, 4), 4);
            // The chunk's four bytes are read, but its line end and the last chunk are still
            // waiting. Synchronize consumes them, so the release has nothing to report.
            EXPECT_TRUE(d->Synchronize());
            EXPECT_TRUE(d->IsAtEnd());
        }
        EXPECT_TRUE(log.Entries().empty());
    }
}

TBytes Encode(TBytes const& data, unsigned long chunk, uint64_t writePiece)
{
    CObjectPtr<CMemoryStream> target(new CMemoryStream());
    {
        // The filter finishes the body when it is released, writing the pending chunk and the last
        // one, so the target may only be examined after this block.
        CObjectPtr<CChunkedEncodeFilter> e(new CChunkedEncodeFilter(target, chunk));
        // The writePiece must not be 0, or the loop would not advance. The last write takes what
        // is left.
        for (uint64_t i = 0; i < data.size(); i += writePiece) {
            uint64_t n = std::min<uint64_t>(writePiece, data.size() - i);
            EXPECT_EQ(e->Write(data.data() + i, n), n);
        }
        // The length counts the bytes accepted so far, including those not yet written to the
        // target as a chunk.
        EXPECT_EQ(e->GetLength(), static_cast<int64_t>(data.size()));
    }
    return ruvtest::MemoryBytes(target);
}

TEST(ChunkedEncodeFilter, ChunksAndFinish)
{
    TBytes data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    // 0x2000 is 8192, and the 10000 - 8192 = 1808 bytes left are 0x710.
    TBytes expected = Bytes("2000\r\n");
    expected.insert(expected.end(), data.begin(), data.begin() + 8192);
    TBytes const mid = Bytes("\r\n710\r\n");
    expected.insert(expected.end(), mid.begin(), mid.end());
    expected.insert(expected.end(), data.begin() + 8192, data.end());
    TBytes const tail = Bytes("\r\n0\r\n\r\n");
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Encode(data, 8192, 10000), expected);
    // Single-byte writes must be gathered into full chunks, not sent as chunks of one.
    EXPECT_EQ(Encode(data, 8192, 1), expected);
    // An empty body is the last chunk alone; a zero-size chunk before it would end the body early.
    EXPECT_EQ(Encode({}, 8192, 1), Bytes("0\r\n\r\n"));
    // The fourth write, "jk", straddles the boundary: j fills the chunk of ten and k starts the
    // next.
    EXPECT_EQ(Encode(Bytes("abcdefghijk"), 10, 3), Bytes("a\r\nabcdefghij\r\n1\r\nk\r\n0\r\n\r\n"));
    EXPECT_EQ(Encode(Bytes("xy"), 0, 1), Bytes("2\r\nxy\r\n0\r\n\r\n")); // chunk size 0 is 8192
}

// Encoded bodies of random sizes and chunk sizes decode to themselves, whatever the
// sizes of the connection's deliveries and of the reads.
TEST(ChunkedFilters, RoundTrip)
{
    // The fixed seed repeats the same thirty bodies on each run; the length may also come out as
    // 0.
    std::mt19937 rng(11);
    for (int round = 0; round < 30; ++round) {
        TBytes data(rng() % 20000);
        for (auto& b : data)
            b = static_cast<unsigned char>(rng());
        // Adding 1 keeps the chunk size off 0, which would mean 8192, and gives Encode a write
        // size that advances.
        TBytes const wire = Encode(data, 1 + rng() % 5000, 1 + rng() % 3000);
        auto d = Decoder(std::string(wire.begin(), wire.end()), 1 + rng() % 9000);
        auto [body, last] = Drain(d, 1 + rng() % 10000);
        EXPECT_EQ(last, 0);
        ASSERT_EQ(body, std::string(data.begin(), data.end())) << round;
    }
}

} // namespace
