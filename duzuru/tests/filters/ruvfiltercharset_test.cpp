/*
 * Tests the readers that decode UTF-8 and UTF-16 into wchar_t characters and encode them back. The
 * hand-written cases chain a source that hands out its data in small pieces to a reader, drain the
 * reader and compare the characters, while a context passed along collects the codes of malformed
 * input. The last test builds the same chains through DecodeStream and TranscodeStream and
 * compares them with the output of a Python script. Throughout, the piece size of the source and
 * the request size of the reader vary, since neither may change the result.
 */
#include <duzuru/filters/ruvcharset.h>
#include <duzuru/filters/ruvfiltercharset.h>

#include "core/ruvtextstreams_testutil.h"
#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using RUV::CByteEncoding;
using RUV::CMemoryStream;
using RUV::CObjectPtr;
using RUV::CUtf16DecodeReader;
using RUV::CUtf16EncodeReader;
using RUV::CUtf8DecodeReader;
using RUV::CUtf8EncodeReader;
using ruvtest::CCodeContext;
using ruvtest::CPieceStream;
using ruvtest::TBytes;
template <class T>
using Stream = RUV::IBasicStream<T>;

constexpr uint32_t kInvalidUtf8 = 0x80300041;
constexpr uint32_t kInvalidUtf16 = 0x80300042;

// The default nPiece sets no limit, so only tests that pass a size see their input cut up.
CObjectPtr<CPieceStream> Source(TBytes bytes, uint64_t nPiece = UINT64_MAX)
{
    return CObjectPtr<CPieceStream>(new CPieceStream(std::move(bytes), nPiece));
}

// Takes code points, not UTF-16 units: 0x1F600 must stay one element, which needs a wchar_t wider
// than 16 bits.
std::vector<wchar_t> Chars(std::initializer_list<unsigned> cps)
{
    std::vector<wchar_t> out;
    for (unsigned c : cps)
        out.push_back(static_cast<wchar_t>(c));
    return out;
}

// Each group of four bytes is one character, lowest byte first: 00 F6 01 00 gives 0x1F600. The
// loop condition leaves out an incomplete group at the end instead of reading past it.
std::vector<wchar_t> FromUtf32Le(TBytes const& b)
{
    std::vector<wchar_t> out;
    for (size_t i = 0; i + 3 < b.size(); i += 4)
        out.push_back(static_cast<wchar_t>(b[i] | b[i + 1] << 8 | b[i + 2] << 16 | b[i + 3] << 24));
    return out;
}

// A stream of UTF-16 units in native order over given units, in pieces.
class CUnitStream : public RUV::CObject, public Stream<unsigned short> {
public:
    // nPiece must be at least 1; with 0 every read would return nothing, which a reader takes for
    // the end.
    CUnitStream(std::vector<unsigned short> units, uint64_t nPiece) : m_units(std::move(units)), m_nPiece(nPiece) {}
    using CObject::IsValid;

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return static_cast<int64_t>(m_units.size()); }
    bool OnIsSeekable() const override { return false; }
    bool OnReset() override
    {
        m_nPos = 0;
        return true;
    }
    bool OnSkip(uint64_t) override { return false; }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPos); }
    bool OnSeek(int64_t) override { return false; }
    uint64_t OnGetPreferredBufferSize() const override { return 8192; }
    uint64_t OnRead(unsigned short* p, uint64_t n) override
    {
        // The smallest of the request, the piece size and what is left. Three units with a piece
        // size of 1 come out as 1, 1, 1 and then 0, whatever was asked for. m_nPos never passes
        // the size, so the subtraction cannot wrap.
        uint64_t k = std::min({n, m_nPiece, static_cast<uint64_t>(m_units.size() - m_nPos)});
        std::copy_n(m_units.begin() + static_cast<std::ptrdiff_t>(m_nPos), k, p);
        m_nPos += k;
        return k;
    }
    uint64_t OnWrite(unsigned short const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    std::vector<unsigned short> m_units;
    uint64_t m_nPiece;
    size_t m_nPos = 0;
};

TEST(Utf8DecodeReader, SplitSequencesAndMalformedBytes)
{
    // A two-byte and a four-byte character, the source cut into single bytes.
    for (uint64_t piece : {1ULL, 2ULL, 3ULL, 4096ULL}) {
        CCodeContext ctx;
        // C3 A9 is U+00E9 and F0 9F 98 80 is U+1F600. With pieces of one byte the second character
        // takes four source reads, so the decoder has to keep a partial sequence between them.
        CObjectPtr<CUtf8DecodeReader> r(new CUtf8DecodeReader(Source({0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}, piece), &ctx));
        EXPECT_EQ(ruvtest::ReadAllUnits<wchar_t>(r, 1), Chars({0xE9, 0x1F600})) << piece;
        EXPECT_TRUE(ctx.m_codes.empty());
    }
    CCodeContext ctx;
    // 0xFF can start no UTF-8 sequence. It costs one U+FFFD and one code, and decoding goes on
    // with the next byte.
    CObjectPtr<CUtf8DecodeReader> bad(new CUtf8DecodeReader(Source({0x41, 0xFF, 0x42}), &ctx));
    EXPECT_EQ(ruvtest::ReadAllUnits<wchar_t>(bad), Chars({'A', 0xFFFD, 'B'}));
    EXPECT_EQ(ctx.m_codes, std::vector<uint32_t>{kInvalidUtf8});

    // Cut inside a sequence at the end: reported, and the end.
    CCodeContext cut;
    // E2 announces three bytes and only two are there. Unlike a malformed sequence inside the
    // text, this yields a code but no U+FFFD.
    CObjectPtr<CUtf8DecodeReader> r(new CUtf8DecodeReader(Source({'x', 0xE2, 0x82}, 1), &cut));
    EXPECT_EQ(ruvtest::ReadAllUnits<wchar_t>(r), Chars({'x'}));
    EXPECT_EQ(cut.m_codes, std::vector<uint32_t>{kInvalidUtf8});
    wchar_t c;
    EXPECT_EQ(r->Read(&c, 1), 0u);

    // Malformed just before the end does not swallow what follows it.
    CCodeContext late;
    // F0 90 is a correct start of a four-byte sequence that 'A' cannot continue. The two bytes
    // together become one U+FFFD, and 'A' is still decoded as itself.
    CObjectPtr<CUtf8DecodeReader> l(new CUtf8DecodeReader(Source({0xF0, 0x90, 'A'}), &late));
    EXPECT_EQ(ruvtest::ReadAllUnits<wchar_t>(l), Chars({0xFFFD, 'A'}));

    // Above U+10FFFF is malformed; a byte-order mark passes as U+FEFF.
    CObjectPtr<CUtf8DecodeReader> big(new CUtf8DecodeReader(Source({0xF4, 0x90, 0x80, 0x80, 0xEF, 0xBB, 0xBF})));
    // F4 90 80 80 would be 0x110000, one past the limit, and is replaced as a whole: one U+FFFD,
    // not four.
    EXPECT_EQ(ruvtest::ReadAllUnits<wchar_t>(big), Chars({0xFFFD, 0xFEFF}));
}

TEST(Utf8DecodeReader, StreamHooksAndReset)
{
    CObjectPtr<CPieceStream> src = Source(ruvtest::Bytes("abc"));
    // A value unlike the usual default, so that the 50 expected below can only come from halving
    // the source's size.
    src->m_nPreferred = 100;
    CObjectPtr<CUtf8DecodeReader> r(new CUtf8DecodeReader(src));
    EXPECT_TRUE(r->IsValid());
    // A length or position of -1 means unknown: characters take differing numbers of bytes, so
    // neither follows from the byte counts of the source.
    EXPECT_EQ(r->GetLength(), -1);
    EXPECT_FALSE(r->IsSeekable());
    EXPECT_EQ(r->Tell(), -1);
    EXPECT_FALSE(r->Seek(0));
    EXPECT_FALSE(r->Skip(1));
    EXPECT_EQ(r->GetPreferredBufferSize(), 50u);
    wchar_t w[2] = {'z', 'z'};
    EXPECT_EQ(r->Write(w, 2), 0u);
    EXPECT_EQ(ruvtest::ReadAllUnits<wchar_t>(r), Chars({'a', 'b', 'c'}));
    // Reset has to rewind the source as well, or the second pass would find it at its end.
    EXPECT_TRUE(r->Reset());
    EXPECT_EQ(ruvtest::ReadAllUnits<wchar_t>(r), Chars({'a', 'b', 'c'}));

    // A reader without a source can still be called: it reports itself invalid and delivers
    // nothing.
    CObjectPtr<CUtf8DecodeReader> none(new CUtf8DecodeReader(nullptr));
    EXPECT_FALSE(none->IsValid());
    EXPECT_FALSE(none->Reset());
    EXPECT_EQ(none->GetPreferredBufferSize(), 0u);
    EXPECT_EQ(none->Read(w, 2), 0u);
}

TEST(Utf16DecodeReader, PairsAcrossReadsAndLoneSurrogates)
{
    CCodeContext ctx;
    // One unit per read parts the high surrogate from the low one. The pair combines to 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    CObjectPtr<CUtf16DecodeReader> r(
        new CUtf16DecodeReader(CObjectPtr<CUnitStream>(new CUnitStream({0xD83D, 0xDE00, 'a'}, 1)), &ctx));
    EXPECT_EQ(ruvtest::ReadAllUnits<wchar_t>(r), Chars({0x1F600, 'a'}));
    EXPECT_TRUE(ctx.m_codes.empty());

    CCodeContext bad;
    // Three faults: a low surrogate with no high one before it, a high one followed by 'b', and a
    // high one at the end. The first two give U+FFFD and keep the letter after them; the last is
    // only reported, hence three codes but two replacements.
    CObjectPtr<CUtf16DecodeReader> b(
        new CUtf16DecodeReader(CObjectPtr<CUnitStream>(new CUnitStream({0xDC00, 'a', 0xD800, 'b', 0xD800}, 2)), &bad));
    EXPECT_EQ(ruvtest::ReadAllUnits<wchar_t>(b), Chars({0xFFFD, 'a', 0xFFFD, 'b'}));
    EXPECT_EQ(bad.m_codes, (std::vector<uint32_t>{kInvalidUtf16, kInvalidUtf16, kInvalidUtf16}));
}

TEST(EncodeReaders, WholeCharactersOnly)
{
    // Characters from a decoder over UTF-8 bytes of "a", U+1F600, U+00E9.
    auto chars = [] {
        // Every call builds a new decoder over its own bytes, so the two encoders below don't
        // drain each other's input.
        return CObjectPtr<Stream<wchar_t>>(
            new CUtf8DecodeReader(Source({'a', 0xF0, 0x9F, 0x98, 0x80, 0xC3, 0xA9})));
    };
    CObjectPtr<CUtf8EncodeReader> e8(new CUtf8EncodeReader(chars()));
    unsigned char b[8];
    EXPECT_EQ(e8->Read(b, 3), 1u); // "a"; the next character needs 4 bytes
    // Zero here means too little room, not the end: the character is kept and comes out whole once
    // four bytes are offered.
    EXPECT_EQ(e8->Read(b, 3), 0u);
    EXPECT_EQ(e8->Read(b, 4), 4u);
    EXPECT_EQ(TBytes(b, b + 4), (TBytes{0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_EQ(e8->Read(b, 8), 2u);
    EXPECT_EQ(e8->Read(b, 8), 0u);

    CObjectPtr<CUtf16EncodeReader> e16(new CUtf16EncodeReader(chars()));
    // Requests of two units are the smallest that can take a surrogate pair; with one, reading
    // would stop after 'a'.
    EXPECT_EQ(ruvtest::ReadAllUnits<unsigned short>(e16, 2), (std::vector<unsigned short>{'a', 0xD83D, 0xDE00, 0xE9}));
    unsigned short u;
    EXPECT_TRUE(e16->Reset());
    EXPECT_EQ(e16->Read(&u, 1), 1u);
    EXPECT_EQ(e16->Read(&u, 1), 0u); // a pair needs room for two units
}

// Decoding and transcoding of random text, malformed pieces included, against Python's
// codecs; whatever the piece sizes of the source and the reader, the result is the same.
TEST(CharsetReaders, AgreeWithPythonCodecs)
{
    int status = 0;
    std::string script = vorlex_test::SourceDir() + "/ruvcharset_oracle.py";
    std::string output = ruvtest::RunCommand("python3 '" + script + "' 60", &status);
    ASSERT_EQ(status, 0) << output;
    std::istringstream lines(output);
    std::string kind, in, expected;
    int cases = 0;
    // Each line holds a kind, the input and the expected result, both in hex and separated by
    // blanks.
    while (lines >> kind >> in >> expected) {
        TBytes const input = ruvtest::FromHex(in);
        TBytes const want = ruvtest::FromHex(expected);
        ++cases;
        // The byte-order readers take a short read of less than one unit for the end, so
        // the pieces of their sources hold at least one unit.
        uint64_t const nSmallest = kind.rfind("dec16", 0) == 0 ? 2 : (kind.rfind("dec32", 0) == 0 ? 4 : 1);
        // A piece of 5 bytes is no multiple of a 2-byte or 4-byte unit, so units get split between
        // reads. It is paired with the smallest request size.
        for (uint64_t piece : {nSmallest, uint64_t{5}, uint64_t{100000}}) {
            uint64_t const readSize = piece == 5 ? 1 : 4096;
            if (kind.rfind("dec", 0) == 0) {
                // The digit after "dec" picks the encoding and the ending the byte order:
                // "dec16be" gives 3 and 2, "dec32le" gives 4 and 1. UTF-8 has no byte order and
                // passes 0 below.
                unsigned char const nEnc = kind[3] == '8' ? 2 : (kind[3] == '1' ? 3 : 4);
                unsigned char const nOrder = kind.size() > 5 && kind.substr(kind.size() - 2) == "be" ? 2 : 1;
                CCodeContext ctx;
                auto chars = RUV::DecodeStream(Source(input, piece), CByteEncoding(nEnc, nEnc == 2 ? 0 : nOrder),
                                               CByteEncoding(), &ctx);
                ASSERT_TRUE(chars.get()) << kind;
                std::vector<wchar_t> got = ruvtest::ReadAllUnits<wchar_t>(chars, readSize);
                std::vector<wchar_t> const wantChars = FromUtf32Le(want);
                ASSERT_EQ(got, wantChars) << kind << " " << in << " piece " << piece;
                // Each fault must leave one U+FFFD and one code. This relies on inputs without a
                // genuine U+FFFD and without a cut-off end, which is reported without a character.
                size_t const nFaults = static_cast<size_t>(std::count(wantChars.begin(), wantChars.end(), 0xFFFD));
                EXPECT_EQ(ctx.m_codes.size(), nFaults) << kind << " " << in;
            } else {
                std::string const target = kind.substr(2);
                CByteEncoding enc;
                if (target == "utf8")
                    enc = CByteEncoding(2, 0);
                else
                    enc = CByteEncoding(target[3] == '1' ? 3 : 4, target.substr(target.size() - 2) == "be" ? 2 : 1);
                auto bytes = RUV::TranscodeStream(Source(input, piece), enc, CByteEncoding(2, 0), CByteEncoding(),
                                                  nullptr);
                ASSERT_TRUE(bytes.get()) << kind;
                // A request of 1 is raised to 4, the longest encoded character; an encoder given
                // less room may return 0, which would pass for the end.
                ASSERT_EQ(ruvtest::ReadAllUnits<unsigned char>(bytes, readSize == 1 ? 4 : readSize), want)
                    << kind << " " << in << " piece " << piece;
            }
        }
    }
    // Without this count a script that printed nothing and exited with 0 would pass, since the
    // loop would never run.
    EXPECT_EQ(cases, 60 * 10);
}

} // namespace
