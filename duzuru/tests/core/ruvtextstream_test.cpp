/*
 * Checks text output and input streams byte by byte over memory. Written runs a callback on an
 * output stream and returns what reached the target; In wraps given bytes in a source that can
 * deliver them in small pieces, and ReadUnits and ReadLines drain the resulting reader. Encodings
 * and line endings are passed as plain numbers: 1 and 5 go through the locale, 2 is UTF-8, 3 is
 * UTF-16, and endings 1, 2 and 3 are CR LF, LF and CR. Tests that depend on the locale set it
 * through CLocale, which restores the previous one. The last test joins both directions on random
 * text.
 */
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvtextstream.h>

#include "ruverror_testutil.h"
#include "ruvtextstreams_testutil.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

namespace {

using RUV::CMemoryStream;
using RUV::CObjectPtr;
using RUV::CTextInputStream;
using RUV::CTextOutputStream;
using RUV::CTextStream;
using ruvtest::Bytes;
using ruvtest::TBytes;
using TUnits = std::vector<unsigned short>;

CObjectPtr<CMemoryStream> Mem(TBytes const& b = {})
{
    return CObjectPtr<CMemoryStream>(new CMemoryStream(b.data(), static_cast<unsigned long>(b.size())));
}

// Encoding and line ending are ints so that tables can also pass values outside the supported
// ones, such as encoding 9 or line ending 7.
CObjectPtr<CTextOutputStream> Out(CMemoryStream* target, int enc, int lineEnding = CTextStream::eLineEndingLF,
                                  bool bom = false)
{
    return CObjectPtr<CTextOutputStream>(new CTextOutputStream(target, static_cast<CTextStream::TEncoding>(enc), bom,
                                                               static_cast<CTextStream::TLineEnding>(lineEnding)));
}

// The bytes the target holds once the text stream is released.
template <class F>
TBytes Written(int enc, int lineEnding, F write, bool bom = false)
{
    auto target = Mem();
    {
        // The inner block releases the stream before the target is read, so output still held back
        // at that point is included in the result.
        auto out = Out(target, enc, lineEnding, bom);
        write(*out);
    }
    return ruvtest::MemoryBytes(target);
}

// With enc 0 the reader detects the encoding itself. A piece of 1 makes the source deliver single
// bytes, which splits marks, sequences and line ends across reads; the default sets no such limit.
// A maxLine of 0 leaves lines uncut.
CObjectPtr<CTextInputStream> In(TBytes const& b, int enc = 0, bool be = false, int maxLine = 0, uint64_t piece = UINT64_MAX)
{
    CObjectPtr<ruvtest::CPieceStream> src(new ruvtest::CPieceStream(b, piece));
    return CObjectPtr<CTextInputStream>(
        new CTextInputStream(src, static_cast<CTextStream::TEncoding>(enc), be, maxLine, 8192));
}

TUnits Units(std::u16string const& s)
{
    return TUnits(s.begin(), s.end());
}

TUnits ReadUnits(CTextInputStream* in)
{
    TUnits out;
    // The result is kept in 32 bits so that the end value -1 stays distinct from the unit 0xFFFF.
    for (int32_t c; (c = in->ReadChar()) >= 0;)
        out.push_back(static_cast<unsigned short>(c));
    return out;
}

// A line and how it ended: 1 for CR LF, 2 for LF, 3 for CR, and 0 when no line end was met, either
// at the end of the text or at the length limit.
struct SLine {
    TUnits text;
    int kind;
    bool operator==(SLine const&) const = default;
};

// The end shows as an empty line of kind 0, which is kept as the last entry. An empty line inside
// the text has a kind other than 0 and does not stop the loop. nMax bounds the loop and lets a
// caller read just the first lines.
std::vector<SLine> ReadLines(CTextInputStream* in, int nMax = 100000)
{
    std::vector<SLine> lines;
    for (int i = 0; i < nMax; ++i) {
        unsigned short const* p = in->ReadLine();
        TUnits text;
        // The units are copied out before the next ReadLine, so the result does not depend on how
        // long the returned pointer stays valid.
        for (; *p; ++p)
            text.push_back(*p);
        lines.push_back({text, in->GetLineEndKind()});
        if (text.empty() && in->GetLineEndKind() == 0)
            break;
    }
    return lines;
}

// Switches LC_CTYPE for a scope. The old name is copied into a string because a later setlocale
// call may overwrite the buffer it returned. The setting belongs to the whole process, so other
// threads see it too.
class CLocale {
public:
    explicit CLocale(char const* name) : m_saved(std::setlocale(LC_CTYPE, nullptr))
    {
        // A failed setlocale leaves the current locale in place; callers must ask Ok before
        // relying on a locale that may not be installed.
        m_ok = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CLocale() { std::setlocale(LC_CTYPE, m_saved.c_str()); }
    bool Ok() const { return m_ok; }

private:
    std::string m_saved;
    bool m_ok;
};

// --- Output ----------------------------------------------------------------------------

TEST(TextOutputStream, ByteOrderMarkOnlyAtTheStart)
{
    EXPECT_EQ(Written(2, 2, [](CTextOutputStream& o) { o.PutWChar('a'); }, true), (TBytes{0xEF, 0xBB, 0xBF, 'a'}));
    EXPECT_EQ(Written(3, 2, [](CTextOutputStream& o) { o.PutWChar('a'); }, true), (TBytes{0xFF, 0xFE, 'a', 0}));
    // The locale encoding gets no mark even when one is asked for.
    EXPECT_EQ(Written(1, 2, [](CTextOutputStream& o) { o.PutWChar('a'); }, true), (TBytes{'a'}));
    auto target = Mem(TBytes(10, '.'));
    // With the target positioned after its ten bytes the stream does not begin at the start, so
    // the mark is left out: 10 + 1 = 11 bytes, where a UTF-8 mark would make it 14.
    target->Seek(10);
    {
        auto out = Out(target, 2, 2, true);
        out->PutWChar('a');
    }
    EXPECT_EQ(ruvtest::MemoryBytes(target).size(), 11u);
}

TEST(TextOutputStream, LineEndingsInEveryEncoding)
{
    char16_t const* const kText = u"a\nb";
    // Line endings 0 and 7 write nothing for a line feed, so "a\nb" becomes "ab". In UTF-16 each
    // unit of the line ending takes two bytes, low byte first.
    struct {
        int enc;
        int le;
        TBytes expected;
    } const cases[] = {
        {3, 1, {0x61, 0, 0x0D, 0, 0x0A, 0, 0x62, 0}},
        {3, 2, {0x61, 0, 0x0A, 0, 0x62, 0}},
        {3, 3, {0x61, 0, 0x0D, 0, 0x62, 0}},
        {3, 0, {0x61, 0, 0x62, 0}},
        {2, 1, {'a', '\r', '\n', 'b'}},
        {2, 2, {'a', '\n', 'b'}},
        {2, 3, {'a', '\r', 'b'}},
        {1, 1, {'a', '\r', '\n', 'b'}},
        {5, 3, {'a', '\r', 'b'}},
        {5, 7, {'a', 'b'}},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Written(c.enc, c.le, [&](CTextOutputStream& o) { o.Print(reinterpret_cast<unsigned short const*>(kText)); }),
                  c.expected)
            << c.enc << "/" << c.le;
        // The 8-bit path takes the line ending the same way.
        EXPECT_EQ(Written(c.enc, c.le, [](CTextOutputStream& o) { o.Print("a\nb"); }), c.expected) << c.enc << "/" << c.le;
    }
}

TEST(TextOutputStream, UnsupportedEncodingWritesUtf16)
{
    for (int enc : {0, 4, 9}) {
        // The capture has to exist before the stream is constructed, and a new one for each
        // encoding keeps the expected count at one message.
        errtest::CLogCapture log;
        TBytes bytes = Written(enc, 2, [](CTextOutputStream& o) {
            EXPECT_EQ(o.GetEncoding(), CTextStream::eEncodingUTF16);
            o.Print("hi");
        });
        EXPECT_EQ(bytes, (TBytes{'h', 0, 'i', 0}));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Encoding not supported.");
    }
}

TEST(TextOutputStream, SurrogatesWaitForTheirPartner)
{
    auto target = Mem();
    {
        auto out = Out(target, 2);
        EXPECT_TRUE(out->PutWChar(0xD83D));
        // Flushing first shows that the empty target comes from the held surrogate and not from
        // buffering. PutWChar returned true although nothing could be written yet.
        out->Flush();
        EXPECT_TRUE(ruvtest::MemoryBytes(target).empty());
        EXPECT_TRUE(out->PutWChar(0xDE00));
        // An unpaired one has no encoding; the unit after it is not lost.
        EXPECT_TRUE(out->PutWChar(0xD800));
        // False reports the lost surrogate, not the letter: 'A' still reaches the target.
        EXPECT_FALSE(out->PutWChar('A'));
        EXPECT_TRUE(out->PutWChar(0xDC00)); // a lone low surrogate waits as well
        EXPECT_FALSE(out->PutWChar('B'));
        EXPECT_TRUE(out->PutWChar(0xD801)); // still waiting at release: not written
    }
    EXPECT_EQ(ruvtest::MemoryBytes(target), (TBytes{0xF0, 0x9F, 0x98, 0x80, 'A', 'B'}));
    // UTF-16 writes surrogates as they come.
    EXPECT_EQ(Written(3, 2, [](CTextOutputStream& o) { o.PutWChar(0xD800); }), (TBytes{0x00, 0xD8}));
}

TEST(TextOutputStream, Formatting)
{
    // Formats through a UTF-8 stream with LF endings and returns the bytes; each call also expects
    // Print to succeed.
    auto text = [](auto... args) {
        TBytes b = Written(2, 2, [&](CTextOutputStream& o) { EXPECT_TRUE(o.Print(args...)); });
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(text("0x%08X", 255), "0x000000FF");
    // Hexadecimal output takes the low 32 bits even with the l modifier, while %ld and %lu below
    // print 64-bit values in full.
    EXPECT_EQ(text("%lx", 0x123456789ABCLL), "56789ABC");
    // Digits come out in capitals for both %x and %X, and %p adds no prefix.
    EXPECT_EQ(text("%x|%X|%p", 0xabcu, 0xFFFFFFFFu, reinterpret_cast<void*>(0x1234)), "ABC|FFFFFFFF|1234");
    EXPECT_EQ(text("[%s]", static_cast<char const*>(nullptr)), "[]");
    // An unknown conversion is copied as it stands but still uses up its argument: %q takes the 1,
    // so %d prints 7.
    EXPECT_EQ(text("%q%d", 1, 7), "%q7");
    EXPECT_EQ(text("%d %i %5d %05d", -42, 0, 42, 42), "-42 0 42 00042");
    EXPECT_EQ(text("%ld %lu %u", -9000000000000000000L, 18000000000000000000UL, 4000000000u),
              "-9000000000000000000 18000000000000000000 4000000000");
    EXPECT_EQ(text("%2d", 12345), "45"); // digits beyond the width are dropped
    // %f without a precision prints the short form, 1.5 and not 1.500000.
    EXPECT_EQ(text("%f %.2f %g", 1.5, 2.0 / 3, 100.0), "1.5 0.67 100");
    EXPECT_EQ(text("%c%C%S", 'x', 0x263A, reinterpret_cast<unsigned short const*>(u"\u00e9!")),
              "x\xE2\x98\xBA\xC3\xA9!");
    // A lone percent sign at the end of the format prints nothing.
    EXPECT_EQ(text("100%% sure %"), "100% sure ");
    EXPECT_EQ(text("%-s|%+d|%#x|% d", "flags", 1, 2u, 3), "flags|1|2|3"); // flags other than "0" are ignored

    // The UTF-16 form swaps the 8-bit and the UTF-16 conversions.
    auto wide = [](char16_t const* f, auto... args) {
        TBytes b = Written(2, 2, [&](CTextOutputStream& o) { o.Print(reinterpret_cast<unsigned short const*>(f), args...); });
        return std::string(b.begin(), b.end());
    };
    EXPECT_EQ(wide(u"%s|%S|%c|%C", reinterpret_cast<unsigned short const*>(u"\u00e9"), "ab", 0x263A, 'z'),
              "\xC3\xA9|ab|\xE2\x98\xBA|z");
    EXPECT_EQ(wide(u"n=%d\n", 5), "n=5\n");
}

TEST(TextOutputStream, RawBytesAndInvalidTarget)
{
    // Raw bytes bypass encoding and line ending: the stream is UTF-16 with CR LF, yet the three
    // bytes arrive unchanged. Tell and GetLength stay 0 even after the write.
    EXPECT_EQ(Written(3, 1, [](CTextOutputStream& o) {
                  EXPECT_EQ(o.Write(reinterpret_cast<unsigned char const*>("a\nb"), 3), 3u);
                  EXPECT_EQ(o.Tell(), 0);
                  EXPECT_EQ(o.GetLength(), 0);
              }),
              Bytes("a\nb"));
    // A null target gives an invalid stream whose calls fail by return value, even with a mark
    // requested.
    CObjectPtr<CTextOutputStream> none(
        new CTextOutputStream(nullptr, CTextStream::eEncodingUTF8, true, CTextStream::eLineEndingLF));
    EXPECT_FALSE(none->IsValid());
    EXPECT_FALSE(none->PutWChar('a'));
    EXPECT_EQ(none->Write(reinterpret_cast<unsigned char const*>("a"), 1), 0u);
}

TEST(TextOutputStream, LocaleEncoding)
{
    CLocale locale("C.UTF-8");
    if (!locale.Ok())
        GTEST_SKIP() << "no C.UTF-8 locale";
    // U+1F600 arrives as two surrogates and must be joined before the locale conversion to give
    // its four bytes.
    EXPECT_EQ(Written(1, 2, [](CTextOutputStream& o) { o.Print(reinterpret_cast<unsigned short const*>(u"\u00e9\U0001F600")); }),
              (TBytes{0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}));
    // 8-bit characters go out as they are in the locale encodings and are converted
    // through the locale for UTF-8 and UTF-16.
    EXPECT_EQ(Written(5, 2, [](CTextOutputStream& o) { o.WriteChar(0xE9); }), (TBytes{0xE9}));
    // In a UTF-8 locale the byte 0xE9 only begins a longer sequence, so on its own it cannot be
    // converted: the call returns false and only 'a' is written.
    EXPECT_EQ(Written(3, 2, [](CTextOutputStream& o) { EXPECT_TRUE(o.WriteChar('a')); EXPECT_FALSE(o.WriteChar(0xE9)); }),
              (TBytes{'a', 0}));
}

// A character the locale cannot hold goes out as its compatibility form or '?', so that
// words keep their letters; the stream counts such characters.
TEST(TextOutputStream, LocaleEncodingSubstitutesWhatTheLocaleCannotHold)
{
    // The C locale exists on every conforming system, so Ok is not checked here.
    CLocale locale("C");
    for (int enc : {1, 5}) {
        size_t nSubstituted = 0;
        EXPECT_EQ(Written(enc, 2,
                          [&](CTextOutputStream& o) {
                              o.Print(reinterpret_cast<unsigned short const*>(u"nice\uFB01lelist \uFB04 \u00AE\U0001D400\n"));
                              // The count is read inside the callback because the stream is gone
                              // once Written returns. It counts characters, not units: two
                              // ligatures, the sign that becomes '?' and one surrogate pair make
                              // 4.
                              nSubstituted = o.GetSubstitutedCount();
                          }),
                  Bytes("nicefilelist ffl ?A\n"))
            << enc;
        EXPECT_EQ(nSubstituted, 4u) << enc;
    }
}

// --- Input -----------------------------------------------------------------------------

TEST(TextInputStream, LineEndKinds)
{
    for (int enc : {2, 3}) {
        TBytes b;
        for (char16_t c : std::u16string(u"A\r\nB\rC\n")) {
            b.push_back(static_cast<unsigned char>(c));
            // UTF-16 test bytes are little-endian: the low byte, then a zero, which is enough for
            // ASCII.
            if (enc == 3)
                b.push_back(0);
        }
        auto in = In(b, enc);
        std::vector<SLine> const want = {{{'A'}, 1}, {{'B'}, 3}, {{'C'}, 2}, {{}, 0}};
        EXPECT_EQ(ReadLines(in), want) << enc;
        EXPECT_EQ(in->ReadChar(), -1);
        EXPECT_EQ(in->GetLastChar(), -1);
        // After a reset it reads again.
        ASSERT_TRUE(in->Reset());
        EXPECT_EQ(ReadLines(in), want);
    }
    // A CR as the very last byte still ends its line with kind 3, although no further byte can
    // tell whether an LF follows.
    auto lone = In(Bytes("x\ry\r"), 2);
    EXPECT_EQ(ReadLines(lone), (std::vector<SLine>{{{'x'}, 3}, {{'y'}, 3}, {{}, 0}}));
}

TEST(TextInputStream, MaximumLineLength)
{
    // Cutting at three units reports kind 0, the same as the end of the text. ReadLines goes on
    // because the cut piece is not empty; after "def" the next read is empty and ends it.
    auto in = In(Bytes("abcdef"), 2, false, 3);
    EXPECT_EQ(ReadLines(in), (std::vector<SLine>{{{'a', 'b', 'c'}, 0}, {{'d', 'e', 'f'}, 0}, {{}, 0}}));
}

TEST(TextInputStream, MarksAndDetection)
{
    // A complete mark overrides the encoding passed in: the first row asks for 1 and gets 2.
    // Without a mark and with enc 0, zero bytes in alternate places select UTF-16 and their side
    // gives the byte order, valid non-ASCII sequences select UTF-8, and plain ASCII or empty input
    // falls back to 1.
    struct {
        TBytes bytes;
        int enc;
        int expectedEnc;
        bool bigEndian;
        TUnits units;
    } const cases[] = {
        {{0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9}, 1, 2, false, {'h', 0xE9}},
        {{0xFE, 0xFF, 0, 'h', 0x20, 0xAC}, 2, 3, true, {'h', 0x20AC}},
        {{0xFF, 0xFE, 'h', 0, 0xAC, 0x20}, 0, 3, false, {'h', 0x20AC}},
        {{'a', 0, 'b', 0, 'c', 0, 'd', 0}, 0, 3, false, {'a', 'b', 'c', 'd'}},
        {{0, 'a', 0, 'b', 0, 'c', 0, 'd'}, 0, 3, true, {'a', 'b', 'c', 'd'}},
        {Bytes("ab"), 0, 1, false, {'a', 'b'}},
        {Bytes("abc d"), 0, 1, false, {'a', 'b', 'c', ' ', 'd'}},
        {Bytes("ab\xC3\xA9" "c"), 0, 2, false, {'a', 'b', 0xE9, 'c'}},
        {Bytes("\xEF\xBB"), 0, 1, false, {0xEF, 0xBB}}, // a mark cut short is text
        {{}, 0, 1, false, {}},
    };
    CLocale locale("C");
    for (auto const& c : cases) {
        // Pieces of 1 and 3 bytes split marks and samples over several reads, which must not
        // change the result.
        for (uint64_t piece : {uint64_t{1}, uint64_t{3}, UINT64_MAX}) {
            auto in = In(c.bytes, c.enc, false, 0, piece);
            EXPECT_EQ(in->GetEncoding(), c.expectedEnc) << ::testing::PrintToString(c.bytes);
            if (c.expectedEnc == 3) {
                EXPECT_EQ(in->IsBigEndian(), c.bigEndian);
            }
            EXPECT_EQ(ReadUnits(in), c.units) << ::testing::PrintToString(c.bytes) << " piece " << piece;
        }
    }
    // A sample cut inside a sequence is still UTF-8.
    std::string text(8190, 'x');
    text += "\xC3\xA9\xC3\xA9";
    auto in = In(Bytes(text));
    EXPECT_EQ(in->GetEncoding(), 2);
}

TEST(TextInputStream, Utf8Units)
{
    // F7 BF BF BF decodes to 0x1FFFFF, past the last code point, and yields a single 0xFFFD for
    // its four bytes. The final E2 82 lacks its third byte and yields nothing.
    auto in = In({0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 0x00, 0x80, 0xFF, 'z', 0xF7, 0xBF, 0xBF, 0xBF, 'e', 0xE2, 0x82}, 2);
    EXPECT_EQ(in->ReadChar(), 0xE9);
    // One four-byte sequence is handed out as two surrogates over two calls, so the reader has to
    // keep the second between them.
    EXPECT_EQ(in->ReadChar(), 0xD83D);
    EXPECT_EQ(in->ReadChar(), 0xDE00);
    EXPECT_EQ(in->ReadChar(), 0x80); // zero bytes skipped, stray bytes as they are
    EXPECT_EQ(in->ReadChar(), 0xFF);
    EXPECT_EQ(in->ReadChar(), 'z');
    EXPECT_EQ(in->ReadChar(), 0xFFFD); // beyond U+10FFFF
    EXPECT_EQ(in->ReadChar(), 'e');
    EXPECT_EQ(in->ReadChar(), -1); // cut inside a sequence
    EXPECT_EQ(in->ReadChar(), -1);

    // The single byte left over at the end of UTF-16 input is dropped.
    auto odd = In({'a', 0, 'b'}, 3);
    EXPECT_EQ(ReadUnits(odd), (TUnits{'a'}));
}

TEST(TextInputStream, LocaleBytes)
{
    {
        CLocale locale("C.UTF-8");
        if (!locale.Ok())
            GTEST_SKIP() << "no C.UTF-8 locale";
        auto in = In(Bytes("caf\xC3\xA9 \xF0\x9F\x98\x80!"), 1);
        EXPECT_EQ(ReadUnits(in), (TUnits{'c', 'a', 'f', 0xE9, ' ', 0xD83D, 0xDE00, '!'}));
        // Bytes that never convert come one by one with their own values; the
        // text after them stays.
        auto bad = In(Bytes("x\xE9 au lait"), 5);
        EXPECT_EQ(ReadUnits(bad), Units(u"x\u00e9 au lait"));
        // A sequence cut by the end of the input comes out as separate byte values here, whereas
        // encoding 2 drops it.
        auto cut = In(Bytes("ab\xE2\x82"), 1);
        EXPECT_EQ(ReadUnits(cut), (TUnits{'a', 'b', 0xE2, 0x82}));
    }
    CLocale c("C");
    auto in = In(Bytes("caf\xE9 \xFF!"), 1, false, 0, 1);
    EXPECT_EQ(ReadUnits(in), (TUnits{'c', 'a', 'f', 0xE9, ' ', 0xFF, '!'}));
}

TEST(TextInputStream, ReadAllTextAndByteInterface)
{
    std::string big;
    // 3000 lines of 6 bytes make 18000, more than the 8192 In passes to the reader, so one fill at
    // that size cannot hold the text.
    for (int i = 0; i < 3000; ++i)
        big += "line\r\n";
    auto in = In(Bytes(big), 2);
    EXPECT_EQ(ReadLines(in, 2).front().text, (TUnits{'l', 'i', 'n', 'e'}));
    RUV::CBasicString<unsigned short> rest;
    EXPECT_TRUE(in->ReadAllText(rest));
    // The two lines already read took 12 bytes. ReadAllText keeps CR LF as it is, and ASCII gives
    // one unit per byte, so 17988 units remain.
    EXPECT_EQ(rest.size(), big.size() - 12);
    unsigned char b[4];
    // After the reset there is text to read again, so the zero from Read shows that the byte
    // interface delivers nothing and not that the end was reached.
    ASSERT_TRUE(in->Reset());
    EXPECT_EQ(in->Read(b, 4), 0u);
    EXPECT_FALSE(in->Skip(1));
    EXPECT_EQ(in->Tell(), 0);
    EXPECT_EQ(in->GetLength(), -1);

    auto none = CObjectPtr<CTextInputStream>(new CTextInputStream(nullptr));
    EXPECT_FALSE(none->IsValid());
    EXPECT_EQ(none->ReadChar(), -1);
    // Even without a source ReadLine returns a pointer to an empty string, not null, so loops like
    // the one in ReadLines need no check.
    EXPECT_EQ(none->ReadLine()[0], 0);
}

// Random text written in every encoding and line ending reads back as its lines, and
// the bytes are those of the text with its line feeds replaced; a source that delivers
// one byte at a time gives the same as one that delivers everything at once.
TEST(TextStreams, RoundTripInEveryEncodingAndLineEnding)
{
    CLocale locale("C.UTF-8");
    bool const bLocale = locale.Ok();
    // The fixed seed gives the same texts on every run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        TUnits text;
        int n = static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i) {
            // About 10% line feeds, 40% printable ASCII, 30% other 16-bit characters and 20%
            // surrogate pairs. No range contains CR, so line feeds are the only line breaks in the
            // text.
            unsigned r = rng() % 100;
            if (r < 10) {
                text.push_back('\n');
            } else if (r < 50) {
                text.push_back(static_cast<unsigned short>(0x20 + rng() % 0x5F));
            } else if (r < 80) {
                // Lone surrogates have no UTF-8 form, and 0xFEFF at the start of the text would be
                // read as a mark, so both are drawn again.
                unsigned short u;
                do
                    u = static_cast<unsigned short>(0xA0 + rng() % 0xFF00);
                while ((u >= 0xD800 && u <= 0xDFFF) || u == 0xFEFF || u == 0xFFFE);
                text.push_back(u);
            } else {
                // The offset above 0x10000 is split into two halves of ten bits: U+1F600 has
                // offset 0xF600, giving 0xD800 + 0x3D and 0xDC00 + 0x200.
                unsigned cp = 0x10000 + rng() % 0x100000;
                text.push_back(static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10)));
                text.push_back(static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            }
        }
        // Starts with one line because text without a line feed is still a line; "a\n" gives two,
        // the second empty.
        std::vector<TUnits> lines(1);
        for (unsigned short u : text) {
            if (u == '\n')
                lines.emplace_back();
            else
                lines.back().push_back(u);
        }
        for (int enc : {1, 2, 3, 5}) {
            if ((enc == 1 || enc == 5) && !bLocale)
                continue;
            for (int le : {1, 2, 3}) {
                for (bool bom : {false, true}) {
                    TUnits withEndings;
                    for (unsigned short u : text) {
                        if (u != '\n')
                            withEndings.push_back(u);
                        else if (le == 1)
                            withEndings.insert(withEndings.end(), {'\r', '\n'});
                        else
                            withEndings.push_back(le == 2 ? '\n' : '\r');
                    }
                    TBytes expected;
                    if (bom && enc == 2)
                        expected = {0xEF, 0xBB, 0xBF};
                    if (bom && enc == 3)
                        expected = {0xFF, 0xFE};
                    if (enc == 3) {
                        for (unsigned short u : withEndings)
                            expected.insert(expected.end(), {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8)});
                    } else {
                        // A unit needs at most three UTF-8 bytes and a surrogate pair four for its
                        // two units, so this size suffices. The locale encodings share this branch
                        // because their locale is C.UTF-8.
                        std::vector<char> utf8(withEndings.size() * 3 + 1);
                        size_t m = withEndings.empty() ? 0 : UTF16_to_UTF8(withEndings.data(), withEndings.size(), utf8.data(), utf8.size());
                        expected.insert(expected.end(), utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(m));
                    }
                    TBytes const bytes = Written(enc, le, [&](CTextOutputStream& o) {
                        for (unsigned short u : text)
                            o.PutWChar(u);
                    }, bom);
                    std::string const what = "enc " + std::to_string(enc) + " le " + std::to_string(le) + " bom " +
                                             std::to_string(bom) + " round " + std::to_string(round);
                    ASSERT_EQ(bytes, expected) << what;

                    // With a mark the reader finds the encoding itself.
                    int const readEnc = bom && (enc == 2 || enc == 3) ? 0 : enc;
                    auto whole = In(bytes, readEnc);
                    auto bytewise = In(bytes, readEnc, false, 0, 1);
                    std::vector<SLine> got = ReadLines(whole);
                    ASSERT_EQ(ReadLines(bytewise), got) << what;
                    // The reader ends with an empty line; drop it unless it is the
                    // text's own last line.
                    ASSERT_FALSE(got.empty());
                    // For "a\nb" the reader gives a, b and an empty end entry, three against two
                    // lines, so the last is dropped. For "a\n" it gives a and the empty entry,
                    // which matches the two expected lines and stays.
                    if (got.size() > lines.size())
                        got.pop_back();
                    // Equal sizes must be established first, since the loop indexes both vectors
                    // by the same i.
                    ASSERT_EQ(got.size(), lines.size()) << what;
                    for (size_t i = 0; i < lines.size(); ++i)
                        ASSERT_EQ(got[i].text, lines[i]) << what << " line " << i;
                }
            }
        }
    }
}

} // namespace
