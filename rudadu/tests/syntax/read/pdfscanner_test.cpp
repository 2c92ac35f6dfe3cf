/*
 * Feeds short inputs to a PDF token scanner through buffered windows of chosen sizes, often down
 * to one byte, and checks the tokens, values, positions and error codes that come back. CFixture
 * ties a memory stream, a code recorder and a scanner together, and most tests drive that trio.
 * Table tests hand RunCases a list of inputs with expected tokens built by small helpers such as
 * Int and Str, and RunCases repeats each input over five window sizes, so that a refill lands
 * inside the tokens. Other tests compare two ways of reading the same bytes, or compare with
 * strtod, strtoll or qpdf. The random inputs come from fixed seeds, so a failing case comes back
 * on the next run.
 */
#include <rudadu/syntax/pdfscanner.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::CScanner;
using RUV::CBufferedInputStream;
using RUV::CObjectPtr;
using TToken = CScanner::TToken;

// Collects the codes reported to it and counts the errors that name an object.
class CRecorder : public vorlex_test::CCodeContext {
public:
    // Stays zero when the scanner reports on its own, because the bare scanner in these tests is
    // told nothing about an enclosing object. LengthReports checks that.
    int m_nWithObjectNumber = 0;

protected:
    void OnReportError(RUV::CContextError* pError) override
    {
        // The property is looked up by key before the error goes to the base class, which keeps
        // the code in m_codes. Dropping the base call would leave m_codes empty and break the
        // tests that compare the list of codes.
        if (pError->GetProperties().Contains("Object No."))
            ++m_nWithObjectNumber;
        vorlex_test::CCodeContext::OnReportError(pError);
    }
};

// A source that is read in order only (no seek): the buffered stream starts over from the
// beginning to go back.
CObjectPtr<RUV::IBasicStream<unsigned char>> ForwardSource(std::string const& data)
{
    std::vector<unsigned char> bytes(data.begin(), data.end());
    auto* pSource = new vorlex_test::CPieceStream(std::move(bytes), UINT64_MAX, false);
    // A small preferred size makes the source deliver its data in many pieces, so a backward
    // search over a few thousand bytes has to start over and cross many refills.
    pSource->m_nPreferred = 64;
    return pSource;
}

// Produces a prefix, then nFill copies of one byte, then a suffix, without keeping the
// middle in memory.
class CGeneratedSource : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    // The total length is the two strings plus nFill, and nothing of the middle is allocated. With
    // the prefix "(", ten fill bytes and the suffix ") 7", Length is 14 and the fill covers
    // positions 1 to 10.
    CGeneratedSource(std::string prefix, unsigned char fill, uint64_t nFill, std::string suffix)
        : m_prefix(std::move(prefix)), m_suffix(std::move(suffix)), m_fill(fill), m_nFill(nFill)
    {
    }
    using CObject::IsValid;
    uint64_t Length() const { return m_prefix.size() + m_nFill + m_suffix.size(); }

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return static_cast<int64_t>(Length()); }
    bool OnIsSeekable() const override { return true; }
    bool OnReset() override
    {
        m_nPosition = 0;
        return true;
    }
    // Skipping past the end stops at the end and still reports success, so the position never goes
    // beyond Length by this path.
    bool OnSkip(uint64_t n) override
    {
        m_nPosition = std::min(Length(), m_nPosition + n);
        return true;
    }
    int64_t OnTell() const override { return static_cast<int64_t>(m_nPosition); }
    bool OnSeek(int64_t n) override
    {
        // A negative position stands for the end of the data. The conversion has to come before
        // the cast to an unsigned type below, which would otherwise turn -1 into a huge number.
        if (n < 0)
            n = static_cast<int64_t>(Length());
        m_nPosition = std::min<uint64_t>(Length(), static_cast<uint64_t>(n));
        return true;
    }
    uint64_t OnGetPreferredBufferSize() const override { return 1 << 16; }
    // Copies until the caller's buffer is full or the data ends, and returns the count, which is
    // short or zero at the end. Fill bytes are written a run at a time with memset, since the
    // tests ask for a very long middle, while the prefix and suffix go byte by byte. One call can
    // cross from the prefix through the fill into the suffix.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        uint64_t n = 0;
        while (n < nCount && m_nPosition < Length()) {
            uint64_t const nFillEnd = m_prefix.size() + m_nFill;
            if (m_nPosition >= m_prefix.size() && m_nPosition < nFillEnd) {
                // The run is limited twice, by the room left in the caller's buffer and by the
                // fill bytes still to come. With 100 bytes of room and 30 fill bytes left it sets
                // 30, and the loop goes on with the suffix at position nFillEnd.
                uint64_t const nRun = std::min(nCount - n, nFillEnd - m_nPosition);
                std::memset(pBuffer + n, m_fill, nRun);
                n += nRun;
                m_nPosition += nRun;
                continue;
            }
            uint64_t const p = m_nPosition;
            unsigned char b;
            if (p < m_prefix.size())
                b = static_cast<unsigned char>(m_prefix[p]);
            else if (p < m_prefix.size() + m_nFill)
                b = m_fill;
            else
                b = static_cast<unsigned char>(m_suffix[p - m_prefix.size() - m_nFill]);
            pBuffer[n++] = b;
            ++m_nPosition;
        }
        return n;
    }
    // The source can only be read, so a write takes nothing and reports zero bytes.
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    std::string m_prefix;
    std::string m_suffix;
    unsigned char m_fill;
    uint64_t m_nFill;
    // Shared by reading, skipping, seeking and telling. It counts from the first byte of the
    // prefix and is kept between 0 and Length.
    uint64_t m_nPosition = 0;
};

// The window size decides where refills happen, which is what most tests vary. The default of 8192
// holds the short inputs whole.
CObjectPtr<CBufferedInputStream> Buffered(std::string const& data, uint64_t nBufferSize = 8192)
{
    CObjectPtr<RUV::IBasicStream<unsigned char>> source = new RUV::CMemoryStream(data.data(), data.size());
    return new CBufferedInputStream(source, false, nBufferSize);
}

// A scanner over the bytes, with its own stream and reports.
struct CFixture {
    // The scanner is built from the stream and from the address of the recorder, so those two must
    // exist first. Members are initialised in the order of their declaration below, not in the
    // order of this list.
    explicit CFixture(std::string const& data, TPDFCompliance compliance = 0, uint64_t nBufferSize = 8192)
        : m_pStream(Buffered(data, nBufferSize)), m_scanner(m_pStream, &m_recorder, compliance)
    {
        // Position recording is switched on because the expectations built with At compare
        // GetTokenPosition. TraceTokens switches it off again to reach the direct path.
        m_scanner.SetRecordPosition(true);
    }
    // Keep the stream and the recorder declared ahead of the scanner. The scanner is initialised
    // from both, and being declared last it is also destroyed first.
    CObjectPtr<CBufferedInputStream> m_pStream;
    CRecorder m_recorder;
    CScanner m_scanner;
};

// Takes the length from the scanner instead of stopping at a zero byte, since strings may contain
// zero bytes, as the case "(\x00\xFF)" does.
std::string TextOf(CScanner const& scanner)
{
    return std::string(scanner.GetText(), static_cast<std::size_t>(scanner.GetTextLength()));
}

// --- Tokens --------------------------------------------------------------------------------

struct SExpect {
    // One expected token. The numbers are compared for integers and reals only, the text for
    // strings and names or when it is not empty, and the position when it is not negative, so a
    // default of -1 means that the position is left unchecked.
    TToken kind = CScanner::eTokenInvalid;
    int64_t nInteger = 0;
    double dReal = 0.0;
    std::string text;
    int64_t nPosition = -1;

    // Returns a copy with the position set, which lets a table entry write Int(5).At(6) without
    // touching the value it started from.
    SExpect At(int64_t n) const
    {
        SExpect e = *this;
        e.nPosition = n;
        return e;
    }
};

SExpect Make(TToken kind, int64_t nInteger = 0, double dReal = 0.0, std::string text = {})
{
    SExpect e;
    e.kind = kind;
    e.nInteger = nInteger;
    e.dReal = dReal;
    e.text = std::move(text);
    return e;
}
SExpect Tok(TToken kind)
{
    return Make(kind);
}
// The real value is set too, because the scanner is expected to offer an integer token as a double
// as well, and RunCase compares both.
SExpect Int(int64_t n)
{
    return Make(CScanner::eTokenInteger, n, static_cast<double>(n));
}
// The integer is given apart from the real where it can't be had by a plain cast. For
// 99999999999999999999999 the scanner is expected to answer INT64_MAX, and casting such a double
// would be undefined.
SExpect Real(double d, int64_t n)
{
    return Make(CScanner::eTokenReal, n, d);
}
SExpect Real(double d)
{
    return Real(d, static_cast<int64_t>(d));
}
SExpect Str(std::string text)
{
    return Make(CScanner::eTokenString, 0, 0.0, std::move(text));
}
SExpect Name(std::string text)
{
    return Make(CScanner::eTokenName, 0, 0.0, std::move(text));
}
// With an empty text RunCase skips the comparison of the text, so Bad() says only that the token
// is invalid. Bad("A") also demands the bytes decoded before the fault.
SExpect Bad(std::string text = {})
{
    return Make(CScanner::eTokenInvalid, 0, 0.0, std::move(text));
}
// Finds the token by the operator's spelling: the index in the scanner's table plus
// eTokenFirstOperator. A misspelt name records a test failure and returns an invalid token, so the
// calling test goes on and fails visibly.
SExpect Op(char const* szName)
{
    for (int i = 0; i < CScanner::kOperatorCount; ++i) {
        if (std::strcmp(CScanner::m_szOperator[i], szName) == 0)
            return Make(static_cast<TToken>(CScanner::eTokenFirstOperator + i));
    }
    ADD_FAILURE() << "no operator " << szName;
    return Make(CScanner::eTokenInvalid);
}

// One input with its complete list of tokens: RunCase demands the end of the input right after the
// last one. A compliance of 0 means no validation.
struct SCase {
    std::string input;
    std::vector<SExpect> tokens;
    TPDFCompliance compliance = 0;
};

// Reads the tokens one after the other and stops at the first wrong kind, because everything
// behind it would be shifted. The ASSERT macros leave this function only, so RunCases goes on with
// the next window size.
void RunCase(SCase const& c, uint64_t nBufferSize)
{
    CFixture f(c.input, c.compliance, nBufferSize);
    std::string const where = "input \"" + c.input + "\", buffer " + std::to_string(nBufferSize);
    for (std::size_t i = 0; i < c.tokens.size(); ++i) {
        SExpect const& e = c.tokens[i];
        SCOPED_TRACE(where + ", token " + std::to_string(i));
        ASSERT_TRUE(f.m_scanner.GetToken());
        ASSERT_EQ(f.m_scanner.GetTokenKind(), e.kind);
        if (e.kind == CScanner::eTokenInteger || e.kind == CScanner::eTokenReal) {
            EXPECT_EQ(f.m_scanner.GetIntegerValue(), e.nInteger);
            EXPECT_EQ(f.m_scanner.GetRealValue(), e.dReal);
            // Needed beside the comparison above, because -0.0 == 0.0 holds. Without it, "-0.0" or
            // "-." read without its sign would pass.
            EXPECT_EQ(std::signbit(f.m_scanner.GetRealValue()), std::signbit(e.dReal));
        }
        if (e.kind == CScanner::eTokenString || e.kind == CScanner::eTokenName || !e.text.empty()) {
            EXPECT_EQ(TextOf(f.m_scanner), e.text);
            // The text must carry a terminating zero just behind its length, so that it can also
            // be used as a C string.
            EXPECT_EQ(f.m_scanner.GetText()[f.m_scanner.GetTextLength()], '\0');
        }
        if (e.nPosition >= 0) {
            EXPECT_EQ(f.m_scanner.GetTokenPosition(), e.nPosition);
        }
    }
    SCOPED_TRACE(where + ", end");
    // The end is asked for twice. A second call at the end must answer false again instead of
    // repeating the last token or failing.
    EXPECT_FALSE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenEOF);
    EXPECT_FALSE(f.m_scanner.GetToken());
}

void RunCases(std::vector<SCase> const& cases)
{
    for (SCase const& c : cases) {
        // With windows of 1, 2, 3 and 7 bytes the refill falls inside escapes, pairs of digits,
        // line ends and keywords; 8192 holds the short inputs whole. The same tokens and positions
        // are expected from all five.
        for (uint64_t nBufferSize : {uint64_t(1), uint64_t(2), uint64_t(3), uint64_t(7), uint64_t(8192)})
            RunCase(c, nBufferSize);
    }
}

TEST(PdfScanner, LiteralStrings)
{
    // An octal escape takes at most three digits, so "\0053" is byte 5 followed by the digit 3,
    // and "\777" (511) keeps its low eight bits, 0xFF. A raw CR, LF or CR LF reads as one LF,
    // while a backslash in front of a line end removes it. Balanced parentheses belong to the
    // text, and a string cut off by the end of the input still returns what was read.
    RunCases({
        {"(abc)", {Str("abc").At(0)}},
        {"()", {Str("")}},
        {"(a\\)b)", {Str("a)b")}},
        {"(a(b)c)", {Str("a(b)c")}},
        {"(a(b(c)))z", {Str("a(b(c))"), Tok(CScanner::eTokenUnknown)}},
        {"(\\101\\7x)", {Str("A\x07x")}},
        {"(\\0053)", {Str("\x05" "3")}},
        {"(\\777\\08)", {Str(std::string("\xFF\x00" "8", 3))}},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\)", {Str("\n\r\t\b\f()\\")}},
        {"(\\q\\ )", {Str("q ")}},
        {"(a\r\nb)", {Str("a\nb")}},
        {"(a\rb\nc)", {Str("a\nb\nc")}},
        {"(a\r\rb)", {Str("a\n\nb")}},
        {"(a\\\r\nb)", {Str("ab")}},
        {"(a\\\rb)", {Str("ab")}},
        {"(a\\\nb)", {Str("ab")}},
        {"(a\\(b)", {Str("a(b")}},
        {"(unterminated", {Str("unterminated")}},
        {"(a(b", {Str("a(b")}},
        {"(ab\\", {Str("ab")}},
        {"(ab\\1", {Str("ab\x01")}},
        {std::string("(\x00\xFF)", 4), {Str(std::string("\x00\xFF", 2))}},
        {"(a) (b)", {Str("a").At(0), Str("b").At(4)}},
    });
}

TEST(PdfScanner, HexadecimalStrings)
{
    // Longer than the scanner's block of decoded bytes, with spacing inside the pairs.
    std::string longHex = "<";
    std::string longBytes;
    for (int i = 0; i < 700; ++i) {
        static char const kDigits[] = "0123456789abcdef";
        // The cast keeps the low eight bits, so the bytes run through many different values: i = 0
        // gives 11, and i = 7 gives 270 - 256 = 14.
        unsigned char const b = static_cast<unsigned char>(i * 37 + 11);
        longHex += kDigits[b >> 4];
        // In every fifth pair a space separates the two digits, and after every third pair comes a
        // line end, so white space occurs both inside and between pairs.
        longHex += i % 5 == 0 ? " " : "";
        longHex += kDigits[b & 15];
        longHex += i % 3 == 0 ? "\n" : "";
        longBytes += static_cast<char>(b);
    }
    // A missing last digit counts as 0: "<414>" is 0x41 0x40, or "A@", and a lone 3 after the long
    // string adds 0x30, the character 0. A byte that is no digit makes the token invalid but keeps
    // the finished pairs, and scanning resumes behind the ">", which is why the 5 in "<41G> 5" is
    // found at position 6. The explicit length 17 is needed because that literal contains a zero
    // byte.
    RunCases({
        {longHex + ">", {Str(longBytes)}},
        {longHex + "3>", {Str(longBytes + "0")}},
        {longHex + "x>", {Bad(longBytes)}},
        {"<4142>", {Str("AB").At(0)}},
        {"<4 1 42>", {Str("AB")}},
        {std::string("<61\r\n62\t63\f64\x00" "65>", 17), {Str("abcde")}},
        {"<aBcD>", {Str("\xAB\xCD")}},
        {"<414>", {Str("A@")}},
        {"<>", {Str("")}},
        {"<41", {Str("A")}},
        {"<4", {Str("@")}},
        {"<41G> 5", {Bad("A"), Int(5).At(6)}},
        {"<4G1> 5", {Bad(), Int(5)}},
        {"<41G", {Bad("A")}},
        {"<", {Bad()}},
        {"<<", {Tok(CScanner::eTokenDictBegin)}},
        {"<</A 1>>", {Tok(CScanner::eTokenDictBegin).At(0), Name("A").At(2), Int(1).At(5),
                      Tok(CScanner::eTokenDictEnd).At(6)}},
    });
}

// Digits taken two at a time read as those taken one by one: every byte value in both
// cases, white space inside and between pairs, odd counts and a stray byte, wherever the
// window ends.
TEST(PdfScanner, HexadecimalPairsReadAsSingleDigits)
{
    std::mt19937 random(4242);
    // The first sixteen characters are the digits with lower case letters, the next sixteen the
    // same with upper case. Index v + 16 * (0 or 1) therefore picks the case at random and leaves
    // the value alone.
    static char const kDigits[] = "0123456789abcdef0123456789ABCDEF";
    static char const kSpaces[] = {' ', '\n', '\r', '\t', '\f', '\0'};
    for (int n = 0; n < 60; ++n) {
        std::string input = "<";
        std::vector<int> values;
        int const nDigits = static_cast<int>(random() % 40);
        for (int k = 0; k < nDigits; ++k) {
            int const v = static_cast<int>(random() % 16);
            input += kDigits[v + 16 * static_cast<int>(random() % 2)];
            values.push_back(v);
            if (random() % 4 == 0)
                input += kSpaces[random() % sizeof(kSpaces)];
        }
        std::string bytes;
        // Joins digits 0 and 1, 2 and 3 and so on, the first of each pair as the high half.
        // Writing the bound as k + 1 < size leaves an odd last digit out and also copes with an
        // empty list, where size - 1 would wrap around.
        for (std::size_t k = 0; k + 1 < values.size(); k += 2)
            bytes += static_cast<char>(values[k] << 4 | values[k + 1]);
        // Every fifth round puts a "z" in front of the closing bracket. The token is then invalid,
        // and half a pair in front of the stray byte is dropped instead of being padded with 0.
        bool const bStray = n % 5 == 4;
        if (values.size() % 2 && !bStray)
            bytes += static_cast<char>(values.back() << 4);
        input += bStray ? "z>" : ">";
        // The 7 behind the string shows that the scanner consumed exactly up to the bracket, for
        // valid and invalid strings alike.
        RunCases({{input + " 7", {bStray ? Bad(bytes) : Str(bytes), Int(7)}}});
    }
}

TEST(PdfScanner, Names)
{
    // "#" with two hexadecimal digits is one byte. If another regular byte comes too early, the
    // "#" and a digit already read are dropped and that byte is kept, so "/A#4G" gives "AG" and
    // "/A##41" gives "A#41". A single digit is dropped before white space, but at the end of the
    // input it counts as the value 4. A slash with nothing behind it is a valid empty name.
    RunCases({
        {"/Type", {Name("Type").At(0)}},
        {"/A#42", {Name("AB")}},
        {"/A#4a#4A", {Name("AJJ")}},
        {"/A#G", {Name("AG")}},
        {"/A#4G", {Name("AG")}},
        {"/A#4 1", {Name("A"), Int(1)}},
        {"/A#/B", {Name("A"), Name("B")}},
        {"/A##41", {Name("A#41")}},
        {"/A#20B", {Name("A B")}},
        {"/A#2F", {Name("A/")}},
        {"/A#4", {Name("A\x04")}},
        {"/A#", {Name("A")}},
        {"/ 1", {Name("").At(0), Int(1).At(2)}},
        {"/", {Name("")}},
        {"//", {Name(""), Name("")}},
        {"/A/B", {Name("A").At(0), Name("B").At(2)}},
        {"/A(x)", {Name("A"), Str("x")}},
        {"/A[", {Name("A"), Tok(CScanner::eTokenArrayBegin)}},
        {"/a.b-c_d*e'f\"g", {Name("a.b-c_d*e'f\"g")}},
        {"/\xC3\xA9t\xE9", {Name("\xC3\xA9t\xE9")}},
    });
}

TEST(PdfScanner, Numbers)
{
    // Of several signs the last one counts: "-+3" is 3 and "--3" is -3. A second point ends the
    // value, and the rest up to the next separator is skipped, so "1.2.3 4" gives 1.2 and then 4
    // at position 6. Exponents aren't read: "1e5" is 1. A sign without digits is 0 as long as
    // nothing is validated. Integers out of range are held at INT64_MAX or INT64_MIN.
    RunCases({
        {"0", {Int(0)}},
        {"123", {Int(123)}},
        {"+17", {Int(17)}},
        {"-98", {Int(-98)}},
        {"007", {Int(7)}},
        {"-.5", {Real(-0.5, 0)}},
        {"5.", {Real(5.0)}},
        {".25", {Real(0.25)}},
        {"34.5", {Real(34.5, 34)}},
        {"-3.62", {Real(-3.62, -3)}},
        {"0.1", {Real(0.1)}},
        {"123.456", {Real(123.456, 123)}},
        {"4.", {Real(4.0, 4)}},
        {"-0.0", {Real(-0.0, 0)}},
        {".", {Real(0.0)}},
        {"-.", {Real(-0.0, 0)}},
        {"+-3", {Int(-3)}},
        {"-+3", {Int(3)}},
        {"--3", {Int(-3)}},
        {"1.2.3", {Real(1.2, 1)}},
        {"1.2.3 4", {Real(1.2, 1), Int(4).At(6)}},
        {"12abc", {Int(12)}},
        {"12abc 3", {Int(12).At(0), Int(3).At(6)}},
        {"1e5", {Int(1)}},
        {"1.5e3", {Real(1.5, 1)}},
        {"12-3", {Int(12)}},
        {"12/A", {Int(12), Name("A")}},
        {"12(x)", {Int(12), Str("x")}},
        {"-", {Int(0)}},
        {"-x", {Int(0)}},
        {"- 5", {Int(0), Int(5)}},
        {"+/N", {Int(0), Name("N")}},
        {"2147483648", {Int(2147483648LL)}},
        {"-2147483649", {Int(-2147483649LL)}},
        {"922337203685477580", {Int(922337203685477580LL)}},
        // A mantissa above 0x0CCCCCCCCCCCCCCC makes the number a real.
        {"922337203685477581", {Real(922337203685477581.0, 922337203685477581LL)}},
        {"9223372036854775807", {Real(9223372036854775807.0, INT64_MAX)}},
        {"-9223372036854775807", {Real(-9223372036854775807.0, -INT64_MAX)}},
        {"9223372036854775808", {Real(9223372036854775808.0, INT64_MAX)}},
        {"-9223372036854775808", {Real(-9223372036854775808.0, INT64_MIN)}},
        {"99999999999999999999999", {Real(99999999999999999999999.0, INT64_MAX)}},
        {"12345678901234567890.75", {Real(12345678901234567890.75, INT64_MAX)}},
        {"0." + std::string(28, '0') + "1", {Real(1e-29, 0)}},
    });
}

// Numbers with more content behind them, which are read in place when they lie in the
// window: the digit counts either side of the in-place limit (15), leading points, signs
// and zeros, and what ends them.
TEST(PdfScanner, NumbersFollowedByMore)
{
    // The entries are chosen around the limits: fifteen digits against sixteen, with and without a
    // point, and leading zeros that add digits but no value, as in "0000000000000001.5".
    struct {
        std::string text;
        SExpect number;
    } const numbers[] = {
        {"0", Int(0)},
        {"-98", Int(-98)},
        {"+17", Int(17)},
        {"007", Int(7)},
        {"--3", Int(-3)},
        {"-.5", Real(-0.5, 0)},
        {"+.5", Real(0.5, 0)},
        {"5.", Real(5.0)},
        {".25", Real(0.25)},
        {"-0.0", Real(-0.0, 0)},
        {".", Real(0.0)},
        {"-.", Real(-0.0, 0)},
        {"1..2", Real(1.0)},
        {"1.2.3", Real(1.2, 1)},
        {"12abc", Int(12)},
        {"1e5", Int(1)},
        {"-3.62", Real(-3.62, -3)},
        {"765.063", Real(765.063, 765)},
        {"999999999999999", Int(999999999999999LL)},
        {"9999999999999999", Int(9999999999999999LL)},
        {"-2147483649", Int(-2147483649LL)},
        {"922337203685477580", Int(922337203685477580LL)},
        {"922337203685477581", Real(922337203685477581.0, 922337203685477581LL)},
        {"99999999999999999999999", Real(99999999999999999999999.0, INT64_MAX)},
        {"12345678901234.5", Real(12345678901234.5, 12345678901234LL)},
        {"123456789012345.6", Real(123456789012345.6, 123456789012345LL)},
        {".123456789012345", Real(0.123456789012345)},
        {".1234567890123456", Real(0.1234567890123456)},
        {"-.000000000000001", Real(-0.000000000000001, 0)},
        {"0000000000000001.5", Real(1.5, 1)},
        {"00000000000000.5", Real(0.5, 0)},
        {"1.000000000000000000001", Real(1.0, 1)},
        {"0.30000000000000004", Real(0.30000000000000004)},
    };
    std::vector<SCase> cases;
    for (auto const& n : numbers) {
        // A space, a line end, a delimiter that touches the number and a comment follow in turn.
        // The name behind them proves that the number didn't swallow what ends it.
        for (char const* szAfter : {" /N", "\n/N", "/N", "%c\r/N"})
            cases.push_back({n.text + szAfter, {n.number, Name("N")}});
        cases.push_back({"[" + n.text + "]", {Tok(CScanner::eTokenArrayBegin), n.number, Tok(CScanner::eTokenArrayEnd)}});
        // This form runs while validating. That changes none of the expected values, because the
        // table holds no sign that stands without a digit or a point.
        cases.push_back({"1 " + n.text + " re", {Int(1), n.number, Op("re")}, ePDFA2b});
    }
    RunCases(cases);
}

// Without validation the same "-" reads as the integer 0. Here the lone sign is an invalid token,
// yet the 5 after "- " is still read, and repeated signs in front of a digit stay acceptable.
TEST(PdfScanner, NumbersWhileValidating)
{
    // Signs without digits are malformed while validating.
    RunCases({
        {"-", {Bad()}, ePDFA2b},
        {"- 5", {Bad(), Int(5)}, ePDFA1b},
        {"+-x", {Bad()}, ePDFA3a},
        {"+-3", {Int(-3)}, ePDFA2u},
        {"-.5", {Real(-0.5, 0)}, ePDFA1a},
    });
}

// Numbers followed by more content, in windows of every size from one byte: a number
// lying wholly in the window and one running over its end read alike, as strtod and
// strtoll read them, and what follows the number comes next.
// 1 to nMaxDigits random digits, with a point before, among or after them or none.
std::string RandomDigitsAndPoint(std::mt19937& random, int nMaxDigits)
{
    int const nDigits = 1 + static_cast<int>(random() % static_cast<unsigned>(nMaxDigits));
    std::string digits;
    for (int k = 0; k < nDigits; ++k)
        digits += static_cast<char>('0' + random() % 10);
    // Draws 0 to nDigits + 1. For the digits 123, 0 gives ".123", 3 gives "123." and 4 means no
    // point at all. As there is at least one digit, the result is never a lone point.
    int const nPoint = static_cast<int>(random() % (nDigits + 2));
    return nPoint > nDigits ? digits
                            : digits.substr(0, static_cast<std::size_t>(nPoint)) + "." +
                                  digits.substr(static_cast<std::size_t>(nPoint));
}

TEST(PdfScanner, NumbersReadAlikeWhereverTheWindowEnds)
{
    std::mt19937 random(815);
    // Fixed forms come first, since random digits would hardly hit them: negative zero, a lone
    // point, fifteen and sixteen digits, and numbers with letters or a second point behind them.
    std::vector<std::string> texts = {"0", "-0", "-0.0", ".", "-.", "5.", ".5", "123", "+17", "0.500",
                                      "999999999999999", "9999999999999999", "1234567890.12345",
                                      "0.000000000000001", "00000000000000000001.5", "1.2.3", "12abc", "-.002"};
    for (int i = 0; i < 400; ++i) {
        std::string text = RandomDigitsAndPoint(random, 18);
        if (random() % 2)
            text = "-" + text;
        texts.push_back(text);
    }
    for (std::string const& text : texts) {
        // The number stands between an integer and an operator that is followed directly by a
        // name, so a scan that takes too much or too little shows in the tokens after it.
        std::string const data = "1 " + text + " re/N";
        // The input is read once with a window that holds it whole, and that result is checked
        // against the C library. The loop further down then compares every smaller window with
        // this reading.
        CFixture whole(data);
        ASSERT_TRUE(whole.m_scanner.GetToken());
        ASSERT_TRUE(whole.m_scanner.GetToken()) << text;
        TToken const kind = whole.m_scanner.GetTokenKind();
        int64_t const nInteger = whole.m_scanner.GetIntegerValue();
        double const dReal = whole.m_scanner.GetRealValue();
        bool const bPoint = text.find('.') != std::string::npos;
        EXPECT_EQ(kind, bPoint ? CScanner::eTokenReal : CScanner::eTokenInteger) << text;
        // Cuts the text at the first character that can't belong to a number, so "12abc" becomes
        // "12". If there is none, find_first_not_of returns npos and substr keeps the whole text.
        std::string const number = text.substr(0, text.find_first_not_of("+-0123456789.", 1));
        // Cuts at the second point: "1.2.3" becomes "1.2". Without a point the inner find returns
        // npos, npos + 1 wraps to 0, the outer search again finds nothing, and the whole number is
        // kept.
        std::string const first = number.substr(0, number.find('.', number.find('.') + 1));
        if (bPoint) {
            EXPECT_EQ(std::signbit(dReal), text[0] == '-') << text;
        }
        // A lone point has no digits for strtod to convert, so there is no reference value for it.
        // The sign check above still covers "-.".
        if (first != "." && first != "-.") {
            EXPECT_EQ(dReal, std::strtod(first.c_str(), nullptr)) << text;
        }
        if (!bPoint) {
            EXPECT_EQ(nInteger, std::strtoll(first.c_str(), nullptr, 10)) << text;
        }
        ASSERT_TRUE(whole.m_scanner.GetToken()) << text;
        TToken const next = whole.m_scanner.GetTokenKind();
        // Runs from one byte up to the length of the data, so that the end of the window falls on
        // every byte of the input once.
        for (uint64_t nWindow = 1; nWindow <= data.size(); ++nWindow) {
            CFixture f(data, 0, nWindow);
            ASSERT_TRUE(f.m_scanner.GetToken());
            ASSERT_TRUE(f.m_scanner.GetToken());
            EXPECT_EQ(f.m_scanner.GetTokenKind(), kind) << text << " window " << nWindow;
            EXPECT_EQ(f.m_scanner.GetIntegerValue(), nInteger) << text << " window " << nWindow;
            double const d = f.m_scanner.GetRealValue();
            // Compares the value and the sign in one condition, since an equality test alone would
            // accept 0.0 for -0.0.
            EXPECT_TRUE(d == dReal && std::signbit(d) == std::signbit(dReal)) << text << " window " << nWindow;
            ASSERT_TRUE(f.m_scanner.GetToken());
            EXPECT_EQ(f.m_scanner.GetTokenKind(), next) << text << " window " << nWindow;
            ASSERT_TRUE(f.m_scanner.GetToken());
            EXPECT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenName) << text << " window " << nWindow;
            EXPECT_EQ(TextOf(f.m_scanner), "N");
        }
    }
}

TEST(PdfScanner, RealsAreCorrectlyRounded)
{
    std::mt19937 random(4711);
    for (int i = 0; i < 3000; ++i) {
        int const nDigits = 1 + static_cast<int>(random() % 40);
        std::string digits;
        for (int k = 0; k < nDigits; ++k)
            digits += static_cast<char>('0' + random() % 10);
        // Draws 0 to nDigits, so a point is present each time and the token must be a real.
        // Compare RandomDigitsAndPoint, which may leave it out.
        int const nPoint = static_cast<int>(random() % (nDigits + 1));
        std::string text = digits.substr(0, static_cast<std::size_t>(nPoint)) + "." + digits.substr(static_cast<std::size_t>(nPoint));
        // One text in four gets up to 29 zeros in front. They mustn't use up the precision kept
        // for the digits that count.
        if (random() % 4 == 0)
            text = std::string(static_cast<std::size_t>(random() % 30), '0') + text;
        if (random() % 2)
            text = "-" + text;
        CFixture f(text);
        ASSERT_TRUE(f.m_scanner.GetToken());
        ASSERT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenReal) << text;
        // The C library's conversion is correctly rounded and serves as the reference here.
        EXPECT_EQ(f.m_scanner.GetRealValue(), std::strtod(text.c_str(), nullptr)) << text;
    }
    // Long and extreme forms: hundreds of digits, subnormals, values beyond the range.
    std::vector<std::string> const texts = {
        "0." + std::string(320, '0') + "1",
        "0." + std::string(400, '0') + "1",
        "1" + std::string(308, '0') + ".5",
        "17976931348623157" + std::string(292, '0'),
        "2." + std::string(900, '0') + "1",
        "0.1000000000000000055511151231257827021181583404541015625",
        "0.10000000000000000555111512312578270211815834045410156250000000000001",
        "9007199254740993",
        "9007199254740993.000000000000000000000000000000000000000000000000000000001",
    };
    // The kind isn't checked here, because the list also has a plain integer whose real value
    // matters. 9007199254740993 is 2^53 + 1, halfway between two doubles, and rounds to the even
    // one, ...992. With a 1 far behind the point it lies above the middle and must round to
    // ...994, which shows that late digits aren't ignored.
    for (std::string const& text : texts) {
        CFixture f(text);
        ASSERT_TRUE(f.m_scanner.GetToken());
        EXPECT_EQ(f.m_scanner.GetRealValue(), std::strtod(text.c_str(), nullptr)) << text;
    }
    // Beyond the double range the value stays finite.
    std::string const huge = "1" + std::string(400, '0');
    // strtod would return infinity here, so the expected values are written out: the real stays at
    // plus or minus DBL_MAX and the integer at the end of its range.
    CFixture f(huge + " -" + huge);
    ASSERT_TRUE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetRealValue(), DBL_MAX);
    EXPECT_EQ(f.m_scanner.GetIntegerValue(), INT64_MAX);
    ASSERT_TRUE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetRealValue(), -DBL_MAX);
    EXPECT_EQ(f.m_scanner.GetIntegerValue(), INT64_MIN);
}

TEST(PdfScanner, DelimitersCommentsAndWhiteSpace)
{
    // Positions count from the first byte of the input, so after "%comment" (8 bytes) and CR LF
    // the number lies at 10. A comment runs to the line end, or to the end of the input, and
    // yields no token. A brace takes the regular bytes behind it along: "{abc} 1" gives unknown
    // tokens at 0 and 4, then 1 at 6. A single ">" is invalid, two of them end a dictionary.
    RunCases({
        {"", {}},
        {" \t\r\n\f", {}},
        {std::string("\x00 1", 3), {Int(1).At(2)}},
        {"[1 2]", {Tok(CScanner::eTokenArrayBegin).At(0), Int(1).At(1), Int(2).At(3), Tok(CScanner::eTokenArrayEnd).At(4)}},
        {">>", {Tok(CScanner::eTokenDictEnd)}},
        {">", {Bad()}},
        {"> 1", {Bad(), Int(1).At(2)}},
        {">>>", {Tok(CScanner::eTokenDictEnd), Bad()}},
        {"{", {Tok(CScanner::eTokenUnknown)}},
        {"}", {Tok(CScanner::eTokenUnknown)}},
        {")", {Tok(CScanner::eTokenUnknown)}},
        {"{abc} 1", {Tok(CScanner::eTokenUnknown).At(0), Tok(CScanner::eTokenUnknown).At(4), Int(1).At(6)}},
        {"%comment\r\n12", {Int(12).At(10)}},
        {"%comment\r12", {Int(12).At(9)}},
        {"%comment\n12", {Int(12).At(9)}},
        {"%a\n%b\n 7", {Int(7).At(7)}},
        {"%comment", {}},
        {"1%c\n2", {Int(1), Int(2).At(4)}},
        {"(%not a comment)", {Str("%not a comment")}},
        {"/A%c", {Name("A")}},
    });
}

TEST(PdfScanner, Keywords)
{
    // A word that is only the beginning of a known one, such as "BD" for "BDC", is invalid,
    // whereas a word that leads nowhere, such as "foo" or "Tjx", is unknown. Some operators are
    // given by number on purpose (27 for "BDC", 58 for "Tf"), so that reordering the operator
    // table shows up here.
    RunCases({
        {"null false true", {Tok(CScanner::eTokenNull), Tok(CScanner::eTokenFalse), Tok(CScanner::eTokenTrue)}},
        {"stream endstream R obj endobj", {Tok(CScanner::eTokenStream), Tok(CScanner::eTokenEndStream),
                                           Tok(CScanner::eTokenReference), Tok(CScanner::eTokenObj),
                                           Tok(CScanner::eTokenEndObj)}},
        {"xref trailer startxref", {Tok(CScanner::eTokenXRef), Tok(CScanner::eTokenTrailer),
                                    Tok(CScanner::eTokenStartXRef)}},
        {"1 0 R", {Int(1), Int(0), Tok(CScanner::eTokenReference).At(4)}},
        {"BD", {Bad()}},
        {"en", {Bad()}},
        {"BDC", {Tok(static_cast<TToken>(27))}},
        {"Tf", {Tok(static_cast<TToken>(58))}},
        {"rl", {Tok(static_cast<TToken>(90))}},
        {"' \" y", {Tok(static_cast<TToken>(23)), Tok(static_cast<TToken>(24)), Tok(static_cast<TToken>(97))}},
        {"Tjx nullx", {Tok(CScanner::eTokenUnknown), Tok(CScanner::eTokenUnknown)}},
        {"Tjx", {Tok(CScanner::eTokenUnknown)}},
        {"foo", {Tok(CScanner::eTokenUnknown)}},
        {"Null", {Tok(CScanner::eTokenUnknown)}},
        {"\x80\xFF", {Tok(CScanner::eTokenUnknown)}},
        {"/F1 12 Tf", {Name("F1").At(0), Int(12).At(4), Op("Tf").At(7)}},
        {"q 1 0 0 1 0 0 cm BT ET Q",
         {Op("q"), Int(1), Int(0), Int(0), Int(1), Int(0), Int(0), Op("cm"), Op("BT"), Op("ET"), Op("Q")}},
        {"T* TJ Tj' W* W n f* B* b* d0 d1", {Op("T*"), Op("TJ"), Tok(CScanner::eTokenUnknown), Op("W*"),
                                             Op("W"), Op("n"), Op("f*"), Op("B*"), Op("b*"), Op("d0"),
                                             Op("d1")}},
        {"Tf/F1", {Op("Tf"), Name("F1")}},
        {"ET(x)", {Op("ET"), Str("x")}},
    });
}

TEST(PdfScanner, EveryKnownWordAndPrefix)
{
    struct {
        char const* sz;
        TToken token;
    } const keywords[] = {{"null", CScanner::eTokenNull},         {"false", CScanner::eTokenFalse},
                          {"true", CScanner::eTokenTrue},         {"stream", CScanner::eTokenStream},
                          {"endstream", CScanner::eTokenEndStream}, {"R", CScanner::eTokenReference},
                          {"obj", CScanner::eTokenObj},           {"endobj", CScanner::eTokenEndObj},
                          {"xref", CScanner::eTokenXRef},         {"trailer", CScanner::eTokenTrailer},
                          {"startxref", CScanner::eTokenStartXRef}};
    std::vector<std::pair<std::string, TToken>> words;
    for (auto const& k : keywords)
        words.emplace_back(k.sz, k.token);
    for (int i = 0; i < CScanner::kOperatorCount; ++i)
        words.emplace_back(CScanner::m_szOperator[i], static_cast<TToken>(CScanner::eTokenFirstOperator + i));
    // Eleven keywords and 75 operators. A word added to the scanner changes this count, and the
    // Tables test has to follow, as it expects the same number of word states.
    ASSERT_EQ(words.size(), 86u);

    // Needed because a prefix can be a word of its own: "f" begins "f*" and "W" begins "W*". Such
    // prefixes are recognised and must not be expected to be invalid.
    auto isWord = [&](std::string const& s) {
        for (auto const& w : words) {
            if (w.first == s)
                return true;
        }
        return false;
    };
    std::string text;
    std::vector<TToken> expected;
    for (auto const& w : words) {
        auto const* p = reinterpret_cast<unsigned char const*>(w.first.data());
        EXPECT_EQ(CScanner::RecognizeWord(p, w.first.size()), w.second) << w.first;
        // The temporary string lives until the end of the full expression, so its bytes stay valid
        // during the call. No known word followed by an "x" is a known word or the start of one,
        // which makes the answer unknown.
        EXPECT_EQ(CScanner::RecognizeWord(reinterpret_cast<unsigned char const*>((w.first + "x").data()),
                                          w.first.size() + 1),
                  CScanner::eTokenUnknown)
            << w.first;
        for (std::size_t n = 1; n < w.first.size(); ++n) {
            std::string const prefix = w.first.substr(0, n);
            if (!isWord(prefix)) {
                EXPECT_EQ(CScanner::RecognizeWord(p, n), CScanner::eTokenInvalid) << prefix;
            }
        }
        text += w.first + " ";
        expected.push_back(w.second);
    }
    EXPECT_EQ(CScanner::GetOperatorName(58), std::string("Tf"));
    // Operator tokens run from 23 to 97, so 22 and 98 are the nearest values outside and must give
    // a null pointer.
    EXPECT_EQ(CScanner::GetOperatorName(22), nullptr);
    EXPECT_EQ(CScanner::GetOperatorName(98), nullptr);

    // The same words through GetToken.
    CFixture f(text);
    for (TToken token : expected) {
        ASSERT_TRUE(f.m_scanner.GetToken());
        EXPECT_EQ(f.m_scanner.GetTokenKind(), token);
    }
    EXPECT_FALSE(f.m_scanner.GetToken());
}

// Every word of one and two regular bytes (known, unknown and prefixes alike), ended by
// white space, a delimiter or the input's end, reads as the recogniser tells it, in a
// whole window and in small ones, and what follows comes next.
TEST(PdfScanner, ShortWordsReadAsTheRecogniserTellsThem)
{
    std::vector<std::string> words;
    // Regular control bytes are words' bytes too, below the short-word table's range.
    for (int b1 = 0x01; b1 < 0x100; ++b1) {
        // Digits, signs and a point would begin a number, so GetToken wouldn't ask the recogniser
        // about them. They're allowed as the second byte.
        if (!CScanner::IsRegular(b1) || (b1 >= '0' && b1 <= '9') || b1 == '+' || b1 == '-' || b1 == '.')
            continue;
        words.emplace_back(1, static_cast<char>(b1));
        // Second bytes below 0x80 are all tried; above that a step of 37 leaves 0x80, 0xA5, 0xCA
        // and 0xEF, which keeps the list short.
        for (int b2 = 0x01; b2 < 0x100; b2 += b2 < 0x80 ? 1 : 37) {
            if (CScanner::IsRegular(b2))
                words.push_back(std::string(1, static_cast<char>(b1)) + static_cast<char>(b2));
        }
    }
    char const* const szEnds[] = {" ", "\n", "/N ", "[", "%c\n"};
    std::string text;
    std::vector<TToken> expected;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string const& w = words[i];
        text += w + szEnds[i % 5];
        // The expectation comes from the recogniser itself, so this test shows that GetToken
        // agrees with it. Whether the recogniser is right is checked in EveryKnownWordAndPrefix.
        expected.push_back(CScanner::RecognizeWord(reinterpret_cast<unsigned char const*>(w.data()), w.size()));
        // Two of the five endings bring a token of their own, "/N " a name and "[" the start of an
        // array. They must be added right after the word to keep the list in step with the input.
        if (i % 5 == 2)
            expected.push_back(CScanner::eTokenName);
        if (i % 5 == 3)
            expected.push_back(CScanner::eTokenArrayBegin);
    }
    // The last word has nothing behind it, which covers a word ended by the end of the input.
    text += "re";
    expected.push_back(Op("re").kind);
    for (uint64_t nWindow : {uint64_t(3), uint64_t(64), uint64_t(1) << 20}) {
        CFixture f(text, 0, nWindow);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_TRUE(f.m_scanner.GetToken()) << i;
            ASSERT_EQ(f.m_scanner.GetTokenKind(), expected[i]) << "token " << i << " window " << nWindow;
        }
        EXPECT_FALSE(f.m_scanner.GetToken());
    }
}

// What a scan gives for every token, byte for byte, and where the stream stands after it.
struct STokenTrace {
    // Two traces are equal when each field of each token is. The real value is stored as its bits,
    // so the defaulted comparison tells -0.0 from 0.0, and fields that don't apply to a kind stay
    // zero or empty.
    TToken kind;
    int64_t nInteger;
    uint64_t nRealBits;
    std::string text;
    int64_t nAfter;
    bool bSpace, bEOL, bEndsWithEOL;
    bool operator==(STokenTrace const&) const = default;
};

std::vector<STokenTrace> TraceTokens(std::string const& data, TPDFCompliance compliance, uint64_t nWindow,
                                     bool bRecord)
{
    CFixture f(data, compliance, nWindow);
    // Overrides the setting made by the fixture. Recording switched on forces the general path,
    // while recording switched off lets short tokens take the direct one.
    f.m_scanner.SetRecordPosition(bRecord);
    std::vector<STokenTrace> trace;
    // The limit of 1000 ends the trace if a scan stops advancing; the inputs used here have far
    // fewer tokens.
    while (f.m_scanner.GetToken() && trace.size() < 1000) {
        STokenTrace t{};
        t.kind = f.m_scanner.GetTokenKind();
        if (t.kind == CScanner::eTokenInteger || t.kind == CScanner::eTokenReal) {
            t.nInteger = f.m_scanner.GetIntegerValue();
            double const d = f.m_scanner.GetRealValue();
            std::memcpy(&t.nRealBits, &d, sizeof d);
        } else if (t.kind == CScanner::eTokenName || t.kind == CScanner::eTokenString) {
            t.text = TextOf(f.m_scanner);
        }
        // Taken right after the token and before the next one is read. It shows whether both paths
        // leave the stream at the same byte.
        t.nAfter = f.m_pStream->Tell();
        t.bSpace = f.m_scanner.IsSingleSpaceBefore();
        t.bEOL = f.m_scanner.IsSingleEOLBefore();
        t.bEndsWithEOL = f.m_scanner.IsEOLBefore();
        trace.push_back(t);
    }
    return trace;
}

// Short numbers and words lying in a window with room behind them take a direct path
// (position recording off); the general path reads the rest, and every window smaller than
// that room. Both must give the same tokens, values (bit for bit), separator flags and
// positions for the same bytes, with the window's end anywhere in or around the token.
TEST(PdfScanner, DirectTokensReadAsTheGeneralPath)
{
    std::vector<std::string> texts = {
        "0", "-0", "+0", "007", "5", "-98", "+17", "1234567", "12345678", "-1234567", "-12345678",
        "123456789012345", "1234567890123456", "99999999999999999999999", ".", "-.", "+.", "5.", ".5",
        "-.5", "+.5", "-0.0", "0.0993652", "0.240479", "2831.86", "1234567.1234567", "1234567.12345678",
        "12345678.1", "1.12345678", ".1234567", ".12345678", "0000000.0000001", "1..2", "1.2.3", "12abc",
        "12\xB5", "1e5", "12-3", "12+3", "-", "+", "--3", "+-3", "-+3", "-x", "- 5", "+.x", "-/N", "5(x)",
        "5]", "5[", "5/N", "5%c\n", "5<<", "5>>", "5{", "re", "f", "rg", "scn", "cs", "f*", "B*", "T*",
        "W", "q", "Q", "xy", "x\xB0", "\xB0x", "\x01", "\x7F" "a", "a\x7F", "q\x01", "t\x1F", "Q\x1F", "\x1Fq",
        "{", "}", ")", "abc", "R",
        "obj", "EI", "ID", "true", "null", "/Name", "/", "/ 1", "/A#41", "/AB#", "/DevRGBCS", "/R7", "/a\xB0z",
        "/123456789012345", "/1234567890123456", "/12345678901234567890", "/N/M", "/N(s)", "/N%c\n", "[", "]",
        "<<", "(s)", "<41>", "%c\n1",
    };
    std::mt19937 random(4242);
    for (int i = 0; i < 120; ++i) {
        std::string const text = RandomDigitsAndPoint(random, 17);
        // The parentheses matter: the sign is chosen first and then joined to the text, so about a
        // third of the random numbers are negative.
        texts.push_back((random() % 3 == 0 ? "-" : "") + text);
    }
    std::string const pad(28, ' ');
    // The zero byte needs the constructor with a count, because a literal "\0" would convert to an
    // empty string.
    std::string const separators[] = {" ", "\n", "\r", "\r\n", "\t", "  ", "\f", std::string(1, '\0')};
    int nCase = 0;
    for (std::string const& text : texts) {
        for (std::size_t iSeparator = 0; iSeparator < std::size(separators); ++iSeparator) {
            std::string const& separator = separators[iSeparator];
            // The token after a token, after a separator, before a long tail and at the end.
            std::string const data = "1" + separator + text + separator + "1 rg" + pad + text + "\n" + text;
            // Alternates from case to case. As there are eight separators, an even number, a given
            // separator gets the same setting for every text: those with an even index run without
            // validation, the others with it.
            TPDFCompliance const compliance = (nCase++ % 2) ? ePDFA2b : TPDFCompliance(0);
            // The reference is the general path over one large window. It is computed once per
            // input and then compared with the direct path for the window sizes below.
            std::vector<STokenTrace> const expected = TraceTokens(data, compliance, 8192, true);
            ASSERT_FALSE(expected.empty());
            for (uint64_t nWindow = 1; nWindow <= data.size() + 1; ++nWindow) {
                // Of the windows under 24 bytes only 1, 8, 15 and 22 are run, to save time. From
                // 24 on every size is used, up to one byte more than the data.
                if (nWindow < 24 && nWindow % 7 != 1)
                    continue;
                ASSERT_EQ(TraceTokens(data, compliance, nWindow, false), expected)
                    << "text \"" << text << "\" separator " << iSeparator << " window " << nWindow;
            }
        }
    }
}

TEST(PdfScanner, Tables)
{
    // Character classes.
    int nWhite = 0, nDelimiters = 0;
    for (int c = 0; c < 256; ++c) {
        // The comparison yields 0 or 1, so the sums count the classes: 0 is white space, 1 a
        // delimiter and 2 a regular character. The counts together with the lists below pin the
        // table down, since a further white-space byte or delimiter would change a sum.
        nWhite += CScanner::m_iCharType[c] == 0;
        nDelimiters += CScanner::m_iCharType[c] == 1;
    }
    EXPECT_EQ(nWhite, 6);
    EXPECT_EQ(nDelimiters, 10);
    for (int c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20})
        EXPECT_EQ(CScanner::m_iCharType[c], 0) << c;
    for (char c : std::string("%()/<>[]{}"))
        EXPECT_EQ(CScanner::m_iCharType[static_cast<unsigned char>(c)], 1) << c;
    // Samples of the regular class at its less obvious places: the vertical tab 0x0B is no white
    // space here, and "#" is no delimiter, although names give it a meaning.
    for (int c : {0x7F, 0x80, 0xFF, int('#'), int('a'), int('0'), 0x0B, 0x01})
        EXPECT_EQ(CScanner::m_iCharType[c], 2) << c;

    // Recogniser: state 0 spans '"' to 'y'; the ranges are packed; an end column of -1
    // exactly where a word ends.
    EXPECT_EQ(CScanner::m_state[0].nFirst, 0x22);
    // 88 columns starting at 0x22 end at 0x22 + 87 = 0x79, the letter "y".
    EXPECT_EQ(CScanner::m_state[0].nCount, 88);
    EXPECT_EQ(CScanner::m_state[0].nOffset, 0);
    int nNext = 0;
    int nWords = 0;
    for (int s = 0; s < CScanner::kStateCount; ++s) {
        CScanner::SState const& state = CScanner::m_state[s];
        // The rows of the transition table must follow one another without gaps or overlap, so a
        // row's offset equals the sum of the counts before it. At the end that sum has to be the
        // size of the whole table.
        EXPECT_EQ(state.nOffset, nNext) << s;
        EXPECT_GT(state.nCount, 0) << s;
        nNext += state.nCount;
        // A state where a word ends has a first column at 0x20, one that takes the end of the
        // word. Such a state must carry a token other than unknown in its low 16 bits, and a state
        // without that column must not.
        bool const bWord = state.nFirst == 0x20;
        EXPECT_EQ(bWord, (state.nToken & 0xFFFF) != CScanner::eTokenUnknown) << s;
        if (bWord) {
            ++nWords;
            EXPECT_EQ(CScanner::m_nextstate[state.nOffset], -1) << s;
        }
        // Skips the end column, which holds -1. The remaining entries are used as state numbers,
        // so each has to lie inside the state table.
        for (int i = bWord ? 1 : 0; i < state.nCount; ++i) {
            int16_t const next = CScanner::m_nextstate[state.nOffset + i];
            EXPECT_GE(next, 0);
            EXPECT_LT(next, CScanner::kStateCount);
        }
    }
    EXPECT_EQ(nNext, CScanner::kTransitionCount);
    EXPECT_EQ(nWords, 86);
}

// --- Limits and validation -----------------------------------------------------------------

TEST(PdfScanner, LimitsFollowTheCompliance)
{
    struct {
        TPDFCompliance compliance;
        bool bValidate;
        uint64_t nString, nName;
    } const cases[] = {
        {0, false, CScanner::kNoLimit, 255},      {ePDF10, false, 65535, 127},
        {ePDF14, false, 65535, 127},              {ePDF15, false, 65535, 127},
        {ePDFA1b, true, 65535, 127},              {ePDFA1a, true, 65535, 127},
        {ePDF16, false, CScanner::kNoLimit, 127}, {ePDF17, false, CScanner::kNoLimit, 127},
        {ePDFA2b, true, 32767, 127},              {ePDFA2u, true, 32767, 127},
        {ePDFA2a, true, 32767, 127},              {ePDFA3b, true, 32767, 127},
        {ePDFA3u, true, 32767, 127},              {ePDFA3a, true, 32767, 127},
        {ePDF20, false, CScanner::kNoLimit, 255}, {0x1704, false, CScanner::kNoLimit, 127},
    };
    for (auto const& c : cases) {
        // The limits follow from the compliance alone, so neither a stream nor a context is needed
        // to ask for them.
        CScanner scanner(nullptr, nullptr, c.compliance);
        EXPECT_EQ(scanner.IsValidating(), c.bValidate) << std::hex << c.compliance;
        EXPECT_EQ(scanner.GetMaxStringLength(), c.nString) << std::hex << c.compliance;
        EXPECT_EQ(scanner.GetMaxNameLength(), c.nName) << std::hex << c.compliance;
    }
    CScanner scanner(nullptr, nullptr, ePDFA1b);
    // Changing the compliance later must replace all that was derived from the old one: the
    // validating flag goes off, and the name limit rises from 127 to 255.
    scanner.SetValidateCompliance(ePDF20);
    EXPECT_FALSE(scanner.IsValidating());
    EXPECT_EQ(scanner.GetMaxNameLength(), 255u);
}

TEST(PdfScanner, LengthReports)
{
    // The codes for a name over its limit, a string over its limit and an odd number of
    // hexadecimal digits. The first two are reported without validation too; the third appears
    // only in the validating cases.
    constexpr TPDFErrorCode kName = 0x00418311;
    constexpr TPDFErrorCode kString = 0x00418317;
    constexpr TPDFErrorCode kOdd = 0x0341851A;
    struct {
        std::string input;
        TPDFCompliance compliance;
        std::vector<TPDFErrorCode> codes;
        // The length of the text after the report. A long name is cut to 127 while validating and
        // kept whole otherwise, whereas a long string is reported but stays whole. For hexadecimal
        // strings bytes count, not digits: 131073 digits make 65537 bytes, over the limit of
        // 65535.
        std::size_t nTextLength;
    } const cases[] = {
        {"/" + std::string(127, 'n'), ePDFA1b, {}, 127},
        {"/" + std::string(128, 'n'), ePDFA1b, {kName}, 127},       // cut while validating
        {"/" + std::string(128, 'n'), ePDF17, {kName}, 128},        // reported, kept whole
        {"/" + std::string(200, 'n'), 0, {}, 200},
        {"/" + std::string(256, 'n'), 0, {kName}, 256},
        {"/" + std::string(256, 'n'), ePDF20, {kName}, 256},
        {"/" + std::string(40, 'n') + std::string(90, ' ') , ePDFA2b, {}, 40},
        {"/" + std::string(64, 'n') + std::string(64, 'n') + "#41", ePDFA2b, {kName}, 127},
        {"(" + std::string(65535, 's') + ")", ePDF14, {}, 65535},
        {"(" + std::string(65536, 's') + ")", ePDF14, {kString}, 65536},
        {"(" + std::string(65536, 's') + ")", ePDFA1b, {kString}, 65536},
        {"(" + std::string(32768, 's') + ")", ePDFA2b, {kString}, 32768},
        {"(" + std::string(32767, 's') + ")", ePDFA3u, {}, 32767},
        {"(" + std::string(100000, 's') + ")", ePDF17, {}, 100000},
        {"<" + std::string(65536 * 2 + 1, 'a') + ">", ePDF13, {kString}, 65537},
        {"<414>", 0, {}, 2},
        {"<414>", ePDF17, {}, 2},
        {"<414>", ePDFA1b, {kOdd}, 2},
        {"<414", ePDFA2a, {kOdd}, 2},
        {"<41 4 >", ePDFA3b, {kOdd}, 2},
        {"<41G4>", ePDFA3b, {}, 1},
    };
    for (auto const& c : cases) {
        // A window of 1000 bytes is smaller than the long texts, so their length has to be counted
        // across refills.
        CFixture f(c.input, c.compliance, 1000);
        ASSERT_TRUE(f.m_scanner.GetToken());
        // Compares the whole list of codes, so a report that is made twice fails as much as a
        // missing one.
        EXPECT_EQ(f.m_recorder.m_codes, c.codes) << c.input.substr(0, 20) << " " << std::hex << c.compliance;
        EXPECT_EQ(static_cast<std::size_t>(f.m_scanner.GetTextLength()), c.nTextLength) << c.input.substr(0, 20);
        EXPECT_EQ(f.m_scanner.GetText()[f.m_scanner.GetTextLength()], '\0');
        EXPECT_EQ(f.m_recorder.m_nWithObjectNumber, 0);
        EXPECT_FALSE(f.m_scanner.GetToken());
    }
}

TEST(PdfScanner, ReportsWithoutContextAreDropped)
{
    // Both tokens would cause a report at this level, a name over the limit and an odd digit
    // count. Without a context the reports go nowhere, but the name is still cut to 127 and the
    // string is still read.
    auto pStream = Buffered("/" + std::string(300, 'n') + " <414>");
    CScanner scanner(pStream, nullptr, ePDFA2b);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetTextLength(), 127);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetTokenKind(), CScanner::eTokenString);
}

struct SSeparators {
    // In this order: exactly one space before the token, exactly one line end before it, and a
    // line end as the last thing before it.
    bool bSpace, bEOL, bEndsWithEOL;
};

TEST(PdfScanner, SeparatorFlagsWhileValidating)
{
    // CR LF counts as one line end, but LF CR as two, so "\n\r1" only ends with a line end. A
    // comment makes the count start again behind it: " %c\n 1" has a single space. The line end
    // that closes the comment isn't counted as a single one, yet it does count as the last thing
    // before the token.
    struct {
        std::string input;
        SSeparators expected;
    } const cases[] = {
        {"1", {false, false, false}},      {" 1", {true, false, false}},
        {"  1", {false, false, false}},    {"\t1", {false, false, false}},
        {"\n1", {false, true, true}},      {"\r1", {false, true, true}},
        {"\r\n1", {false, true, true}},    {"\n\r1", {false, false, true}},
        {"\r\r1", {false, false, true}},   {"\n\n1", {false, false, true}},
        {" \n1", {false, false, true}},    {"\n 1", {false, false, false}},
        {"\r\n\n1", {false, false, true}}, {"\r\n 1", {false, false, false}},
        {" %c\n1", {false, false, true}},  {"%c\r\n1", {false, false, true}},
        {" %c\n 1", {true, false, false}}, {"%c\n\r\n1", {false, true, true}},
    };
    for (auto const& c : cases) {
        for (uint64_t nBuffer : {uint64_t(1), uint64_t(8192)}) {
            // The bracket in front gives the separator a token to stand behind, and a delimiter
            // needs no white space, so the flags seen at the number describe just the bytes under
            // test.
            CFixture f("[" + c.input, ePDFA1b, nBuffer);
            ASSERT_TRUE(f.m_scanner.GetToken());
            EXPECT_FALSE(f.m_scanner.IsSingleSpaceBefore());
            ASSERT_TRUE(f.m_scanner.GetToken());
            ASSERT_EQ(f.m_scanner.GetIntegerValue(), 1);
            EXPECT_EQ(f.m_scanner.IsSingleSpaceBefore(), c.expected.bSpace) << c.input;
            EXPECT_EQ(f.m_scanner.IsSingleEOLBefore(), c.expected.bEOL) << c.input;
            EXPECT_EQ(f.m_scanner.IsEOLBefore(), c.expected.bEndsWithEOL) << c.input;
        }
        // Not validating: nothing is recorded.
        CFixture f("[" + c.input, ePDF17);
        // Without validation the three flags remain false whatever precedes the number, so callers
        // may rely on them only while validating.
        ASSERT_TRUE(f.m_scanner.GetToken());
        ASSERT_TRUE(f.m_scanner.GetToken());
        EXPECT_FALSE(f.m_scanner.IsSingleSpaceBefore() || f.m_scanner.IsSingleEOLBefore() ||
                     f.m_scanner.IsEOLBefore());
    }
}

// --- Streams and inline images -------------------------------------------------------------

TEST(PdfScanner, StartOfStream)
{
    // The data begins after one LF or CR LF. A lone CR is skipped as well but flagged as invalid,
    // and so are spaces before the line end: "stream  \r\nDATA" starts at 10 with the flag off. If
    // something else follows the keyword, the data starts right behind it, at 6. A second LF
    // belongs to the data.
    struct {
        std::string input;
        int64_t nStart;
        bool bValidFlag;
    } const cases[] = {
        {"stream\r\nDATA", 8, true}, {"stream\nDATA", 7, true},    {"stream\rDATA", 7, false},
        {"stream\r\rDATA", 7, false}, {"stream  \r\nDATA", 10, false}, {"stream \nDATA", 8, false},
        {"stream \rDATA", 8, false},  {"stream[DATA", 6, false},      {"stream\tDATA", 6, false},
        {"stream", 6, false},         {"stream\n\nDATA", 7, true},
    };
    for (auto const& c : cases) {
        for (TPDFCompliance compliance : {ePDFA2b, ePDF17}) {
            for (uint64_t nBuffer : {uint64_t(1), uint64_t(8192)}) {
                CFixture f(c.input, compliance, nBuffer);
                ASSERT_TRUE(f.m_scanner.GetToken());
                ASSERT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenStream);
                EXPECT_EQ(f.m_scanner.ScanToStartOfStream(), c.nStart) << c.input;
                // The flag is true only while validating, so with ePDF17 false is expected even
                // for a correct line end. The start position is the same for both levels.
                EXPECT_EQ(f.m_scanner.IsStreamEOLValid(), c.bValidFlag && compliance == ePDFA2b) << c.input;
                EXPECT_EQ(f.m_pStream->Tell(), c.nStart);
            }
        }
    }
}

TEST(PdfScanner, EndOfStream)
{
    // The result is the position of the keyword, or the end of the input if there is none; a
    // keyword cut short at the end doesn't count, so "DATAendst" gives 9 - 5 = 4.
    struct {
        std::string input;
        int64_t nFound;
        bool bKeyword; // the token read there is endstream
    } const cases[] = {
        {"DATAendstream", 4, true},
        {"endstream", 0, true},
        {"eendstream", 1, true},
        {"endstrendstream", 6, true},
        {"xxendstreaendstream\nendobj", 10, true},
        {"endendstream", 3, true},
        {"DATA\r\nendstream", 6, true},
        {"DATA", 4, false},
        {"", 0, false},
        {"DATAendst", 4, false},
        {"DATAe", 4, false},
        {"ENDSTREAM endstream", 10, true},
    };
    // A failed match must not lose the byte that broke it. In "endstrendstream" the second "e"
    // ends one attempt and begins the right one at 6. With windows of 1, 2 and 5 bytes the attempt
    // also has to survive refills.
    for (auto const& c : cases) {
        for (uint64_t nBuffer : {uint64_t(1), uint64_t(2), uint64_t(5), uint64_t(8192)}) {
            CFixture f(c.input, 0, nBuffer);
            EXPECT_EQ(f.m_scanner.ScanToEndOfStream(), c.nFound) << c.input << " " << nBuffer;
            EXPECT_EQ(f.m_pStream->Tell(), c.nFound);
            EXPECT_EQ(f.m_scanner.GetLastError(), 0u);
            if (c.bKeyword) {
                ASSERT_TRUE(f.m_scanner.GetToken());
                EXPECT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenEndStream);
                EXPECT_EQ(f.m_scanner.GetTokenPosition(), c.nFound);
            }
        }
    }
    // Large binary data with the keyword across buffer boundaries.
    std::mt19937 random(7);
    std::string data(100000, 'x');
    for (auto& b : data)
        b = static_cast<char>(random() % 256);
    // With the window of 8192 bytes a keyword at 8190 or 8187 runs over the first border, and the
    // one at 50000 lies within a window.
    for (std::size_t nAt : {std::size_t(8190), std::size_t(8187), std::size_t(50000)}) {
        std::string input = data.substr(0, nAt) + "endstream" + data.substr(nAt);
        // Removes each "e" in front of the inserted keyword, so that the random bytes can't
        // contain an earlier match. What follows the keyword doesn't matter and is left alone.
        for (std::size_t i = 0; i < nAt; ++i) {
            if (input[i] == 'e')
                input[i] = 'x';
        }
        CFixture f(input);
        EXPECT_EQ(f.m_scanner.ScanToEndOfStream(), static_cast<int64_t>(nAt));
    }
}

TEST(PdfScanner, StreamObjectFromStartToEnd)
{
    std::string const input = "1 0 obj\n<</Length 4>>\nstream\r\nDATA\nendstream\nendobj\n";
    CFixture f(input, ePDFA2b, 3);
    TToken const tokens[] = {CScanner::eTokenInteger,   CScanner::eTokenInteger, CScanner::eTokenObj,
                             CScanner::eTokenDictBegin, CScanner::eTokenName,    CScanner::eTokenInteger,
                             CScanner::eTokenDictEnd,   CScanner::eTokenStream};
    for (TToken t : tokens) {
        ASSERT_TRUE(f.m_scanner.GetToken());
        ASSERT_EQ(f.m_scanner.GetTokenKind(), t);
    }
    EXPECT_TRUE(f.m_scanner.IsEOLBefore());
    int64_t const nStart = f.m_scanner.ScanToStartOfStream();
    EXPECT_EQ(nStart, 30);
    EXPECT_TRUE(f.m_scanner.IsStreamEOLValid());
    // The result includes the line end in front of the keyword, which a caller has to take off
    // itself: 35 - 30 is 5 for four bytes of data.
    EXPECT_EQ(f.m_scanner.ScanToEndOfStream(), 35);
    ASSERT_TRUE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenEndStream);
    ASSERT_TRUE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenEndObj);
    EXPECT_TRUE(f.m_scanner.IsSingleEOLBefore());
    EXPECT_FALSE(f.m_scanner.GetToken());
}

TEST(PdfScanner, InlineImages)
{
    // One space, CR or LF behind "ID" is skipped, so after CR LF the data starts at the LF; a tab
    // or form feed isn't skipped. The end given is the first white-space byte at or after the
    // start, or the end of the input. In "BI ID\r\n\xFF\nEI" the LF at 6 is therefore both start
    // and end.
    struct {
        std::string input;
        int64_t nStart, nEnd;
    } const cases[] = {
        {"BI /W 1 ID \x01\x02\x03 EI", 11, 14},
        {"BI ID\r\xFF\xFE\nEI", 6, 8},
        {"BI ID\r\n\xFF\nEI", 6, 6},
        {"BI ID\n\nEI", 6, 6},
        {"BI ID\tAB EI", 5, 5},
        {"BI ID\fAB EI", 5, 5},
        {"BI ID  AB EI", 6, 6},
        {"BI ID AB", 6, 8},
    };
    for (auto const& c : cases) {
        for (uint64_t nBuffer : {uint64_t(1), uint64_t(8192)}) {
            CFixture f(c.input, 0, nBuffer);
            ASSERT_TRUE(f.m_scanner.GetToken());
            EXPECT_EQ(f.m_scanner.GetTokenKind(), static_cast<TToken>(28)); // BI
            // Reads on over the entries of the image until "ID" is the current token.
            // ScanToStartOfImage works from the byte right behind it, so no further token may be
            // read in between.
            for (;;) {
                ASSERT_TRUE(f.m_scanner.GetToken());
                if (f.m_scanner.GetTokenKind() == static_cast<TToken>(42)) // ID
                    break;
            }
            EXPECT_EQ(f.m_scanner.ScanToStartOfImage(), c.nStart) << c.input;
            EXPECT_EQ(f.m_scanner.ScanToEndOfImage(), c.nEnd) << c.input;
            EXPECT_EQ(f.m_pStream->Tell(), c.nEnd);
        }
    }
}

// --- Searching -------------------------------------------------------------------------------

TEST(PdfScanner, ForwardScan)
{
    // Matches may begin inside a failed attempt: "aab" is found at 3 in "aaaaab", and "%PDF-" at 2
    // in "%%%PDF-". An empty or null text gives -1, the same as a text that isn't there.
    struct {
        std::string input;
        char const* szText;
        int64_t nFound;
    } const cases[] = {
        {"%PDF-1.7", "%PDF-", 0},
        {"garbage%PDF-1.4", "%PDF-", 7},
        {"%%%PDF-", "%PDF-", 2},
        {"%PD%PDF", "%PDF", 3},
        {"%PD", "%PDF", -1},
        {"", "x", -1},
        {"abc", "", -1},
        {"abc", nullptr, -1},
        {"xref 0 1 trailer <<>>", "trailer", 9},
        {"aaaaab", "aab", 3},
    };
    for (auto const& c : cases) {
        for (uint64_t nBuffer : {uint64_t(1), uint64_t(2), uint64_t(3), uint64_t(8192)}) {
            CFixture f(c.input, 0, nBuffer);
            EXPECT_EQ(f.m_scanner.ForwardScanTo(c.szText), c.nFound) << c.input << " " << nBuffer;
            // The position of the stream is checked only after a match, where it must stand on the
            // first byte found. What a failed search leaves behind isn't laid down here.
            if (c.nFound >= 0) {
                EXPECT_EQ(f.m_pStream->Tell(), c.nFound);
            }
        }
    }
    // From the current position on, over a source that cannot seek.
    std::string const input = std::string(5000, '.') + "trailer" + std::string(3000, '.') + "trailer";
    CObjectPtr<RUV::IBasicStream<unsigned char>> source = ForwardSource(input);
    CObjectPtr<CBufferedInputStream> pStream = new CBufferedInputStream(source, false, 64);
    CScanner scanner(pStream, nullptr, 0);
    EXPECT_EQ(scanner.ForwardScanTo("trailer"), 5000);
    // A match at the current byte counts, so the search has to move one byte on or it would find
    // the same word again. The second word lies at 5000 + 7 + 3000 = 8007.
    ASSERT_TRUE(pStream->Skip(1));
    EXPECT_EQ(scanner.ForwardScanTo("trailer"), 8007);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetTokenKind(), CScanner::eTokenTrailer);
    EXPECT_EQ(scanner.ForwardScanTo("trailer"), -1);
}

TEST(PdfScanner, ReverseScan)
{
    std::string const tail = "trailer\n<</Size 3>>\nstartxref\n1234\n%%EOF\n";
    std::string const input = "%PDF-1.7\n" + std::string(20000, 'z') + tail;
    int64_t const nStartXRef = static_cast<int64_t>(input.find("startxref"));
    int64_t const nEOF = static_cast<int64_t>(input.find("%%EOF"));
    for (uint64_t nBuffer : {uint64_t(1), uint64_t(3), uint64_t(100), uint64_t(8192)}) {
        CFixture f(input, 0, nBuffer);
        // The backward search starts from the current position, so the stream has to be moved to
        // the end first. The next search then goes on from the match before it, which is how
        // "startxref" is found in front of "%%EOF".
        ASSERT_TRUE(f.m_scanner.SetEnd());
        EXPECT_EQ(f.m_pStream->Tell(), static_cast<int64_t>(input.size()));
        EXPECT_EQ(f.m_scanner.ReverseScanTo("%%EOF"), nEOF);
        EXPECT_EQ(f.m_pStream->Tell(), nEOF);
        EXPECT_EQ(f.m_scanner.ReverseScanTo("startxref"), nStartXRef);
        ASSERT_TRUE(f.m_scanner.GetToken());
        EXPECT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenStartXRef);
        ASSERT_TRUE(f.m_scanner.GetToken());
        EXPECT_EQ(f.m_scanner.GetIntegerValue(), 1234);
        // The match at the current byte counts; the start of the input is searched too.
        EXPECT_EQ(f.m_scanner.ReverseScanTo("1234"), nStartXRef + 10);
        EXPECT_EQ(f.m_scanner.ReverseScanTo("%PDF"), 0);
        // Asked again from position 0, the search must still find the match that begins there,
        // instead of stopping because nothing lies before it.
        EXPECT_EQ(f.m_scanner.ReverseScanTo("%PDF"), 0);
        // After the match at 0 the search for a missing word needs the whole input before it
        // again, or the -1 would prove little.
        ASSERT_TRUE(f.m_scanner.SetEnd());
        EXPECT_EQ(f.m_scanner.ReverseScanTo("nowhere"), -1);
        EXPECT_EQ(f.m_scanner.ReverseScanTo(nullptr), -1);
    }
    // Matches at every distance from the chunk borders.
    for (int nOffset = 4080; nOffset < 4110; ++nOffset) {
        std::string data(9000, 'a');
        data.replace(static_cast<std::size_t>(nOffset), 5, "%%EOF");
        CFixture f(data);
        ASSERT_TRUE(f.m_scanner.SetEnd());
        EXPECT_EQ(f.m_scanner.ReverseScanTo("%%EOF"), nOffset);
        // Keeps only "%%E" of the marker at the end of the data. A part of the text at the end
        // must not pass for a match.
        std::string const tailOnly = data.substr(0, static_cast<std::size_t>(nOffset) + 3);
        CFixture g(tailOnly);
        ASSERT_TRUE(g.m_scanner.SetEnd());
        EXPECT_EQ(g.m_scanner.ReverseScanTo("%%EOF"), -1);
    }
    // Over a source that cannot seek.
    CObjectPtr<RUV::IBasicStream<unsigned char>> source = ForwardSource(input);
    CObjectPtr<CBufferedInputStream> pStream = new CBufferedInputStream(source, false, 64);
    CScanner scanner(pStream, nullptr, 0);
    ASSERT_TRUE(scanner.SetEnd());
    EXPECT_EQ(scanner.ReverseScanTo("startxref"), nStartXRef);
}

TEST(PdfScanner, Lines)
{
    // The first line and the two line ends behind it take 8 + 4 = 12 bytes, the position expected
    // after the first read. The line of 300 characters is longer than the buffer used below.
    std::string const input = "%PDF-1.7\r\n\r\n%\xE2\xE3\xCF\xD3\n" + std::string(300, 'L') + "\rlast";
    for (uint64_t nBuffer : {uint64_t(1), uint64_t(8192)}) {
        CFixture f(input, 0, nBuffer);
        char line[256];
        ASSERT_TRUE(f.m_scanner.ScanLine(line, sizeof line));
        EXPECT_STREQ(line, "%PDF-1.7");
        EXPECT_EQ(f.m_pStream->Tell(), 12); // the empty line went too
        ASSERT_TRUE(f.m_scanner.ScanLine(line, sizeof line));
        EXPECT_STREQ(line, "%\xE2\xE3\xCF\xD3");
        ASSERT_TRUE(f.m_scanner.ScanLine(line, sizeof line));
        // The buffer of 256 holds 255 characters and the terminator. The other 45 are dropped, not
        // kept for the next call, which returns "last".
        EXPECT_EQ(std::string(line), std::string(255, 'L'));
        ASSERT_TRUE(f.m_scanner.ScanLine(line, 3));
        EXPECT_STREQ(line, "la");
        // At the end of the input the call answers false and leaves an empty string, so a caller
        // doesn't see the previous line again.
        EXPECT_FALSE(f.m_scanner.ScanLine(line, sizeof line));
        EXPECT_STREQ(line, "");
    }
    CFixture f("\n\nabc");
    char line[8];
    ASSERT_TRUE(f.m_scanner.ScanLine(line, sizeof line));
    EXPECT_STREQ(line, "");
    // A null buffer of size 0 is accepted and still consumes a line, here "abc", so the call after
    // it is at the end.
    ASSERT_TRUE(f.m_scanner.ScanLine(nullptr, 0));
    EXPECT_FALSE(f.m_scanner.ScanLine(line, sizeof line));
}

// --- State and positions ---------------------------------------------------------------------

TEST(PdfScanner, SaveAndRestore)
{
    CFixture f("12 /Name 0 R (text) 3.5 z");
    ASSERT_TRUE(f.m_scanner.GetToken());
    ASSERT_TRUE(f.m_scanner.GetToken());
    ASSERT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenName);
    // A state starts out empty, is filled by Save and is emptied by Restore, so it serves for one
    // return. To look ahead again, save again.
    CScanner::CScannerState state;
    EXPECT_TRUE(state.IsEmpty());
    f.m_scanner.Save(state);
    EXPECT_FALSE(state.IsEmpty());
    ASSERT_TRUE(f.m_scanner.GetToken());
    ASSERT_TRUE(f.m_scanner.GetToken());
    ASSERT_TRUE(f.m_scanner.GetToken());
    ASSERT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenString);
    // Restoring brings back the token with its kind, text and position as well as the place in the
    // input: the next token is again the 0 at position 9.
    ASSERT_TRUE(f.m_scanner.Restore(state));
    EXPECT_TRUE(state.IsEmpty());
    EXPECT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenName);
    EXPECT_EQ(TextOf(f.m_scanner), "Name");
    EXPECT_EQ(f.m_scanner.GetTokenPosition(), 3);
    ASSERT_TRUE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetIntegerValue(), 0);
    EXPECT_EQ(f.m_scanner.GetTokenPosition(), 9);
    EXPECT_FALSE(f.m_scanner.Restore(state)); // left empty

    // A number keeps its values across a look-ahead.
    ASSERT_TRUE(f.m_scanner.GetToken()); // R
    ASSERT_TRUE(f.m_scanner.GetToken()); // (text)
    ASSERT_TRUE(f.m_scanner.GetToken());
    ASSERT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenReal);
    f.m_scanner.Save(state);
    ASSERT_TRUE(f.m_scanner.GetToken());
    // The look-ahead goes past the last token on purpose. Restoring must also undo the end of the
    // input, or the "z" couldn't be read a second time.
    EXPECT_FALSE(f.m_scanner.GetToken());
    ASSERT_TRUE(f.m_scanner.Restore(state));
    EXPECT_EQ(f.m_scanner.GetRealValue(), 3.5);
    EXPECT_EQ(f.m_scanner.GetIntegerValue(), 3);
    ASSERT_TRUE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenUnknown);
}

TEST(PdfScanner, PositionsAndSeeking)
{
    CFixture f("1 0 obj\n(abc)\nendobj");
    f.m_scanner.SetRecordPosition(false);
    ASSERT_TRUE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetTokenPosition(), 0); // not recorded
    f.m_scanner.SetRecordPosition(true);
    ASSERT_TRUE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetTokenPosition(), 2);
    ASSERT_TRUE(f.m_scanner.SetEnd());
    EXPECT_FALSE(f.m_scanner.GetToken());
    // After the end was reached, going back to the beginning must make the scanner read again, and
    // no error may be left over.
    ASSERT_TRUE(f.m_scanner.SetBegin());
    ASSERT_TRUE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetTokenPosition(), 0);
    EXPECT_EQ(f.m_scanner.GetLastError(), 0u);

    // Without a stream every operation ends at once.
    CScanner none(nullptr, nullptr, ePDFA1b);
    EXPECT_FALSE(none.GetToken());
    EXPECT_EQ(none.GetTokenKind(), CScanner::eTokenEOF);
    EXPECT_FALSE(none.SetBegin());
    // SetBegin leaves an error code behind when there is no stream. The calls after it only have
    // to give false or -1.
    EXPECT_EQ(none.GetLastError(), 0x80410103u);
    EXPECT_FALSE(none.SetEnd());
    EXPECT_EQ(none.ScanToEndOfStream(), -1);
    EXPECT_EQ(none.ForwardScanTo("x"), -1);
    EXPECT_EQ(none.ReverseScanTo("x"), -1);
    EXPECT_EQ(none.ScanToStartOfStream(), -1);
    EXPECT_EQ(none.ScanToStartOfImage(), -1);
    EXPECT_EQ(none.ScanToEndOfImage(), -1);
    char line[4] = "abc";
    EXPECT_FALSE(none.ScanLine(line, sizeof line));
    EXPECT_EQ(none.GetTextLength(), 0);
    // Before a token was read the text is an empty string, not a null pointer, so it can be used
    // without a check.
    EXPECT_STREQ(none.GetText(), "");
}

// --- Against qpdf ------------------------------------------------------------------------------

// The output of a shell command; empty when it fails.
std::string RunCommand(std::string const& command, bool* pOk = nullptr)
{
    // Starts at a value other than 0, so that a command that sets no status counts as failed.
    int status = -1;
    std::string output = vorlex_test::RunCommand(command, &status);
    if (pOk)
        *pOk = status == 0;
    return output;
}

using vorlex_test::ReadFile;

struct SToken {
    int32_t kind;
    int64_t nInteger;
    double dReal;
    std::string text;
    // Compares the doubles with ==, so 0.0 and -0.0 are the same here, unlike in STokenTrace.
    bool operator==(SToken const& o) const
    {
        return kind == o.kind && nInteger == o.nInteger && dReal == o.dReal && text == o.text;
    }
};

// Lets the test library print a token when a comparison fails, instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, SToken const& t)
{
    return out << "{" << t.kind << " " << t.nInteger << " " << t.dReal << " \"" << t.text << "\"}";
}

// Tokens up to (without) the end token or the end of the input.
std::vector<SToken> Tokens(CScanner& scanner, TToken end)
{
    std::vector<SToken> tokens;
    // The end token is consumed but not returned, so the scanner stands behind it afterwards. The
    // loop also ends quietly at the end of the input, which is why callers compare the number of
    // tokens.
    while (scanner.GetToken() && scanner.GetTokenKind() != end) {
        // Numbers and text start out empty and are filled for the kinds that have them, so values
        // left from an earlier token can't make two equal tokens differ.
        SToken t{scanner.GetTokenKind(), 0, 0.0, {}};
        if (t.kind == CScanner::eTokenInteger || t.kind == CScanner::eTokenReal) {
            t.nInteger = scanner.GetIntegerValue();
            t.dReal = scanner.GetRealValue();
        }
        if (t.kind == CScanner::eTokenString || t.kind == CScanner::eTokenName)
            t.text = TextOf(scanner);
        tokens.push_back(t);
    }
    return tokens;
}

class PdfScannerPeer : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: without qpdf the test is skipped before the Python script runs. After
        // that point a script that fails, an empty file or a file that qpdf rejects is a failure
        // and no longer a reason to skip.
        bool bOk = false;
        RunCommand("qpdf --version", &bOk);
        if (!bOk)
            GTEST_SKIP() << "qpdf is not installed";
        // The folder can be set through the environment, with /tmp as the fallback. The file name
        // is fixed, so the tests of this class write the same file again each time.
        char const* szTemp = std::getenv("PDFTMPDIR");
        m_path = std::string(szTemp ? szTemp : "/tmp") + "/scanner-peer.pdf";
        RunCommand("python3 '" + vorlex_test::SourceDir() + "/pdfscanner_fixtures.py' '" + m_path + "'", &bOk);
        ASSERT_TRUE(bOk);
        m_file = ReadFile(m_path);
        ASSERT_FALSE(m_file.empty());
        RunCommand("qpdf --check '" + m_path + "' >/dev/null", &bOk);
        ASSERT_TRUE(bOk) << "qpdf does not accept the fixture";
    }

    std::string m_path;
    std::string m_file;
};

// The values we read from the awkward forms are those that qpdf reads: qpdf writes them
// back in its own plain forms, which must scan alike.
TEST_F(PdfScannerPeer, ValuesAgreeWithQpdf)
{
    std::string const canonical = RunCommand("qpdf --show-object=1 '" + m_path + "'");
    ASSERT_FALSE(canonical.empty());
    CFixture ours(canonical);
    std::vector<SToken> const expected = Tokens(ours.m_scanner, CScanner::eTokenEOF);
    // Guards the comparison below: a short or failed answer from qpdf would otherwise leave little
    // to compare.
    ASSERT_GT(expected.size(), 60u);
    for (uint64_t nBuffer : {uint64_t(1), uint64_t(7), uint64_t(8192)}) {
        CFixture f(m_file, 0, nBuffer);
        // Moves to the object's header, and the three tokens read next, number, generation and
        // "obj", leave the scanner in front of the value. qpdf prints the value without a header,
        // so both lists begin at the same token.
        ASSERT_GE(f.m_scanner.ForwardScanTo("1 0 obj"), 0);
        for (TToken t : {CScanner::eTokenInteger, CScanner::eTokenInteger, CScanner::eTokenObj}) {
            ASSERT_TRUE(f.m_scanner.GetToken());
            ASSERT_EQ(f.m_scanner.GetTokenKind(), t);
        }
        std::vector<SToken> const actual = Tokens(f.m_scanner, CScanner::eTokenEndObj);
        // Must stop the test on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
            EXPECT_EQ(actual[i], expected[i]) << "token " << i;
    }
}

// A walk over the whole file as a recovery scan makes it: every "n g obj" is found at the
// offset qpdf's cross-reference table gives, and every stream's data ends where qpdf's does.
TEST_F(PdfScannerPeer, ObjectsAndStreamsAgreeWithQpdf)
{
    std::map<int, int64_t> expectedOffsets;
    std::istringstream xref(RunCommand("qpdf --show-xref '" + m_path + "'"));
    std::string line;
    while (std::getline(xref, line)) {
        int n = 0, g = 0;
        long long offset = 0;
        // Only lines with all three numbers count, so any other line that qpdf prints is passed
        // over.
        if (std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %lld", &n, &g, &offset) == 3)
            expectedOffsets[n] = offset;
    }
    ASSERT_EQ(expectedOffsets.size(), 9u);
    std::map<int, int64_t> expectedLengths;
    // Objects 3 to 7 are the streams of the fixture. Their raw data, still encoded, has the length
    // that the scan must find between the two keywords.
    for (int n = 3; n <= 7; ++n)
        expectedLengths[n] = static_cast<int64_t>(
            RunCommand("qpdf --show-object=" + std::to_string(n) + " --raw-stream-data '" + m_path + "'").size());

    for (uint64_t nBuffer : {uint64_t(1), uint64_t(5), uint64_t(8192)}) {
        CFixture f(m_file, 0, nBuffer);
        std::map<int, int64_t> offsets;
        std::map<int, int64_t> lengths;
        int64_t nXRef = -1;
        // The last two tokens and their positions, the older one at index 0. When "obj" comes up
        // they are the object number and the generation, and the position of the number is the
        // offset that a cross-reference table holds.
        SToken previous[2] = {};
        int64_t previousPosition[2] = {};
        int nCurrent = 0;
        while (f.m_scanner.GetToken()) {
            TToken const kind = f.m_scanner.GetTokenKind();
            if (kind == CScanner::eTokenObj && previous[0].kind == CScanner::eTokenInteger &&
                previous[1].kind == CScanner::eTokenInteger) {
                nCurrent = static_cast<int>(previous[0].nInteger);
                offsets[nCurrent] = previousPosition[0];
            } else if (kind == CScanner::eTokenStream) {
                // Jumping to the end of the data keeps its bytes out of the token loop, so that
                // something like "7 0 obj" inside a stream can't be taken for an object.
                int64_t const nStart = f.m_scanner.ScanToStartOfStream();
                int64_t const nEnd = f.m_scanner.ScanToEndOfStream();
                ASSERT_GT(nEnd, 0);
                // The end of line before the keyword belongs to the data here.
                lengths[nCurrent] = nEnd - nStart - 1;
            } else if (kind == CScanner::eTokenXRef) {
                nXRef = f.m_scanner.GetTokenPosition();
            }
            // The older token has to be moved before the newer one is overwritten. This runs for
            // every kind of token; the check for two integers above sorts out the ones that don't
            // form a header.
            previous[0] = previous[1];
            previousPosition[0] = previousPosition[1];
            previous[1] = SToken{kind, f.m_scanner.GetIntegerValue(), 0.0, {}};
            previousPosition[1] = f.m_scanner.GetTokenPosition();
        }
        // Comparing the whole maps also catches objects or streams that the scan found and qpdf
        // doesn't list.
        EXPECT_EQ(offsets, expectedOffsets) << nBuffer;
        EXPECT_EQ(lengths, expectedLengths) << nBuffer;

        // The end of the file: %%EOF and startxref found backwards, pointing at "xref".
        ASSERT_TRUE(f.m_scanner.SetEnd());
        EXPECT_GT(f.m_scanner.ReverseScanTo("%%EOF"), 0);
        ASSERT_GT(f.m_scanner.ReverseScanTo("startxref"), 0);
        ASSERT_TRUE(f.m_scanner.GetToken());
        EXPECT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenStartXRef);
        ASSERT_TRUE(f.m_scanner.GetToken());
        // The number behind "startxref" must be the position where the walk met the "xref"
        // keyword, which ties the backward search to the forward walk.
        EXPECT_EQ(f.m_scanner.GetIntegerValue(), nXRef);

        // The header, found from the start.
        ASSERT_TRUE(f.m_scanner.SetBegin());
        EXPECT_EQ(f.m_scanner.ForwardScanTo("%PDF-"), 0);
        char header[32];
        ASSERT_TRUE(f.m_scanner.ScanLine(header, sizeof header));
        EXPECT_STREQ(header, "%PDF-1.7");
    }
}

// --- Hostile input ---------------------------------------------------------------------------

TEST(PdfScanner, EveryTokenMakesProgress)
{
    std::mt19937 random(99);
    std::string const alphabet = "()<>[]{}/%#\\+-.0123456789 \r\n\teEnRobjBDCTf";
    for (int round = 0; round < 300; ++round) {
        std::string input;
        int const n = static_cast<int>(random() % 200);
        // Three bytes in four come from the alphabet of delimiters, digits and letters of
        // keywords, so that half-finished constructs are frequent; the rest may have any value.
        for (int i = 0; i < n; ++i)
            input += random() % 4 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
        for (TPDFCompliance compliance : {TPDFCompliance(0), ePDFA1b}) {
            CFixture f(input, compliance, 1 + random() % 16);
            int64_t nLast = -1;
            int nTokens = 0;
            while (f.m_scanner.GetToken()) {
                int64_t const nNow = f.m_pStream->Tell();
                // Every token has to consume at least one byte, or a caller looping over GetToken
                // would hang on damaged input. It follows that there can't be more tokens than
                // bytes, which is checked below.
                ASSERT_GT(nNow, nLast) << input;
                // nLast still holds the end of the previous token here, so the check says that a
                // token begins no earlier than where the one before it ended.
                ASSERT_GE(f.m_scanner.GetTokenPosition(), nLast) << input;
                nLast = nNow;
                ASSERT_LE(++nTokens, n) << input;
                ASSERT_EQ(f.m_scanner.GetText()[f.m_scanner.GetTextLength()], '\0');
            }
            EXPECT_EQ(f.m_pStream->Tell(), static_cast<int64_t>(input.size()));
        }
    }
}

TEST(PdfScanner, DeepNestingNeedsNoRecursion)
{
    // A million nested parentheses would exhaust the stack if each level were a call. The outer
    // pair isn't part of the text, so its length is 2000000 - 2 = 1999998.
    std::string const input = std::string(1000000, '(') + std::string(1000000, ')') + " 1";
    CFixture f(input);
    ASSERT_TRUE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetTokenKind(), CScanner::eTokenString);
    EXPECT_EQ(f.m_scanner.GetTextLength(), 1999998);
    ASSERT_TRUE(f.m_scanner.GetToken());
    EXPECT_EQ(f.m_scanner.GetIntegerValue(), 1);
    EXPECT_FALSE(f.m_scanner.GetToken());
}

TEST(PdfScanner, TextsAreBounded)
{
    // Ten bytes over the limit are enough to reach it. The source generates the filling, so the
    // input itself needs no memory of that size.
    uint64_t const nOver = CScanner::kMaxTextLength + 10;
    // Literal and hexadecimal strings stop at the same length (a pair of hexadecimal
    // digits gives one byte) with the same report.
    struct {
        std::string prefix;
        unsigned char fill;
        uint64_t nFill;
        char const* szSuffix;
        TPDFErrorCode code;
    } const cases[] = {
        {"(", 's', nOver, ") 7", 0x00418317},
        {"<", '4', 2 * nOver, "> 7", 0x00418317},
        {"/", 'n', nOver, " 7", 0x00418311},
    };
    for (auto const& c : cases) {
        CObjectPtr<RUV::IBasicStream<unsigned char>> source =
            new CGeneratedSource(c.prefix, c.fill, c.nFill, c.szSuffix);
        CObjectPtr<CBufferedInputStream> pStream = new CBufferedInputStream(source, false, 1 << 16);
        CRecorder recorder;
        // At this level strings have no limit of their own, so their report comes from the overall
        // bound. The name passes its limit of 127 long before the bound and must still be reported
        // just once.
        CScanner scanner(pStream, &recorder, ePDF17);
        ASSERT_TRUE(scanner.GetToken());
        // A text that reaches the bound is invalid rather than cut short in silence; it keeps
        // exactly kMaxTextLength bytes and its terminator.
        EXPECT_EQ(scanner.GetTokenKind(), CScanner::eTokenInvalid);
        EXPECT_EQ(static_cast<uint64_t>(scanner.GetTextLength()), CScanner::kMaxTextLength);
        EXPECT_EQ(scanner.GetText()[scanner.GetTextLength()], '\0');
        EXPECT_EQ(recorder.m_codes, std::vector<TPDFErrorCode>{c.code});
        // The rest of the text was consumed: the next token follows.
        ASSERT_TRUE(scanner.GetToken());
        EXPECT_EQ(scanner.GetIntegerValue(), 7);
        // A short text afterwards reads normally.
        EXPECT_FALSE(scanner.GetToken());
    }
}

} // namespace
