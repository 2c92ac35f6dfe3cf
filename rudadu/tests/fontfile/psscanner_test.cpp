// The PostScript scanner: token kinds and values of every notation, the keyword table,
// the recovery rules of malformed tokens, the cuts of long names and strings, the
// position contract (nothing read ahead), saturation of long numbers, and the values
// against Ghostscript's token operator on generated PostScript.
#include <rudadu/fontfile/psscanner.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_env.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PS::CScanner;

// The iterator pair passes data.size() bytes on, so an embedded NUL, as in the <4\0 1> case, stays
// part of the input. With nPiece at 1 the stream hands out its bytes one by one.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Source(std::string const& data, uint64_t nPiece = UINT64_MAX)
{
    return new vorlex_test::CPieceStream(std::vector<unsigned char>(data.begin(), data.end()), nPiece);
}

// Printable ASCII from 0x20 to 0x7E is copied and each other byte becomes \x with two hex digits.
// The backslash is escaped too, as \x5C, so a real backslash can't be mistaken for an escape.
std::string Escaped(unsigned char const* p, int n)
{
    std::string out;
    char sz[8];
    for (int i = 0; i < n; ++i) {
        if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '\\') {
            out.push_back(static_cast<char>(p[i]));
        } else {
            std::snprintf(sz, sizeof sz, "\\x%02X", p[i]);
            out += sz;
        }
    }
    return out;
}

// One line per token: i:value, r:value/integer, s:bytes, /name, x:name, k<value>:name,
// the brackets, err.
std::string Describe(CScanner const& scanner)
{
    std::ostringstream out;
    switch (scanner.GetTokenKind()) {
    case CScanner::eInteger:
        out << "i:" << scanner.GetIntegerValue();
        EXPECT_EQ(scanner.GetRealValue(), scanner.GetIntegerValue());
        break;
    case CScanner::eReal:
        // Both values are shown because neither follows from the other: 1.5e+3 gives 1500 and 1,
        // as the integer value comes from the digits before the point without the exponent.
        out << "r:" << scanner.GetRealValue() << "/" << scanner.GetIntegerValue();
        break;
    case CScanner::eString:
        out << "s:" << Escaped(scanner.GetString(), scanner.GetStringLength());
        EXPECT_EQ(scanner.GetString()[scanner.GetStringLength()], 0);
        break;
    case CScanner::eName:
        out << "/" << scanner.GetText();
        break;
    case CScanner::eOperator:
        out << "x:" << scanner.GetText();
        break;
    case CScanner::eBeginArray:
        out << "[";
        break;
    case CScanner::eEndArray:
        out << "]";
        break;
    case CScanner::eBeginProc:
        out << "{";
        break;
    case CScanner::eEndProc:
        out << "}";
        break;
    case CScanner::eBeginDict:
        out << "<<";
        break;
    case CScanner::eEndDict:
        out << ">>";
        break;
    case CScanner::eError:
        out << "err";
        break;
    default:
        // Keywords have kind numbers of their own, shown beside the text: def prints as k105:def,
        // while Def isn't in the table, has the kind eOperator and prints as x:Def.
        out << "k" << scanner.GetTokenKind() << ":" << scanner.GetText();
        break;
    }
    return out.str();
}

// Scans input to its end and joins the described tokens with single spaces, so a whole sequence
// compares as one string. After GetToken has returned false the kind must be eEOF, and a further
// call must return false again.
std::string Tokens(std::string const& input, uint64_t nPiece = UINT64_MAX)
{
    auto source = Source(input, nPiece);
    CScanner scanner(source);
    std::string out;
    while (scanner.GetToken())
        out += (out.empty() ? "" : " ") + Describe(scanner);
    EXPECT_EQ(scanner.GetTokenKind(), CScanner::eEOF);
    EXPECT_FALSE(scanner.GetToken());
    return out;
}

} // namespace

TEST(PsScanner, KeywordTable)
{
    // A keyword's number is 14 plus its index, so the 333 entries take 14 to 346. Inserting or
    // removing an entry shifts the numbers behind it, and with them the values in cases below.
    ASSERT_EQ(CScanner::kKeywordCount, 333);
    for (int i = 0; i < CScanner::kKeywordCount; ++i) {
        EXPECT_EQ(CScanner::m_tokens[i].m_nToken, 14 + i);
        if (i > 0) {
            // Strictly rising strcmp order also rules out duplicates. Capitals sort before small
            // letters, which puts FontDirectory at index 0 with the number 14.
            EXPECT_LT(std::strcmp(CScanner::m_tokens[i - 1].m_szText, CScanner::m_tokens[i].m_szText), 0);
        }
        EXPECT_EQ(CScanner::FindKeyword(CScanner::m_tokens[i].m_szText), 14 + i);
    }
    struct SCase {
        char const* szText;
        int nToken;
    };
    SCase const cases[] = {{"def", 105},        {"currentfile", 72},  {"defineresource", 108}, {"findresource", 141},
                           {"definefont", 107}, {"findfont", 140},    {"FontDirectory", 14},   {"StandardEncoding", 17},
                           {"false", 132},      {"null", 202},        {"true", 316},           {"systemdict", 312},
                           {"userdict", 329},   {"where", 337},       {"ucahcestatus", 321},   {"ucachestatus", 5},
                           {"Def", 5},          {"usecmap", 5},       {"yshow", 346},          {"", 5}};
    for (auto const& c : cases)
        EXPECT_EQ(CScanner::FindKeyword(c.szText), c.nToken) << c.szText;
    // The character classes.
    int nCounts[3] = {};
    // Each byte value must fall into class 0, 1 or 2, or the index would leave nCounts. The counts
    // agree with PostScript's six white-space characters, ten delimiters and 240 regular
    // characters.
    for (int b = 0; b < 256; ++b)
        ++nCounts[CScanner::m_iCharType[b]];
    EXPECT_EQ(nCounts[0], 6);
    EXPECT_EQ(nCounts[1], 10);
    EXPECT_EQ(nCounts[2], 240);
}

TEST(PsScanner, TokensOfEachNotation)
{
    struct SCase {
        std::string input;
        std::string tokens;
    };
    // Names are kept to 127 characters. The other 73 still have to be consumed with the same
    // token, or they would appear as a second name.
    std::string const name200(200, 'n');
    // Some values worked out: /A#42C holds the escape #42, the letter B, while #4G is an error.
    // \0053 takes three octal digits and leaves the 3 as text; \777 is 511 and keeps its low byte,
    // 0xFF. <414> completes its odd last digit with 0 to 41 40, which is A@. 36#Zz is 35 * 36 + 35
    // = 1295, but 37#5 is a plain word because 36 is the largest radix.
    SCase const cases[] = {
        {"", ""},
        {"  % comment at the end", ""},
        {"%a\r\n%b\r%c\n1", "i:1"},
        {"abc/def", "x:abc /def"},
        {"def Def", "k105:def x:Def"},
        {"/A#42C /A#4G /a#4 /a#", "/ABC err err /a"},
        {"/a#4", "/a\x04"},
        {"//x / ", "/ /x /"},
        {"(a(b)c) (a\\)b) (x\\0053)", "s:a(b)c s:a)b s:x\\x053"},
        {"(a\\\r\nb) (a\r\nb) (a\rb) (\\n\\r\\t\\b\\f\\\\\\q\\777)", "s:ab s:a\\x0Ab s:a\\x0Ab s:\\x0A\\x0D\\x09\\x08\\x0C\\x5Cq\\xFF"},
        {"<48 65 6C 6C 6F> <414> <12x00> <12x5> <12#0#>", "s:Hello s:A@ s:\\x12 err s:\\x12"},
        {std::string("<4\0" "1>", 5), "err"},
        {"<< /a 1 >> > x", "<< /a i:1 >> err x:x"},
        {")abc [ ] { }", "x:)abc [ ] { }"},
        {"16#FF 8#777 16#1E 2#1010 36#Zz", "i:255 i:511 i:30 i:10 i:1295"},
        {"5. .5 -.5 1e3 1E-2 1E+2 -3 +7 1.5e+3", "r:5/5 r:0.5/0 r:-0.5/0 r:1000/1 r:0.01/1 r:100/1 i:-3 i:7 r:1500/1"},
        {"1a.5 1.2.3 . + - 1e 1e- .e5 16#FG 37#5 -16#F 1ee 1e1.5", "x:1a.5 x:1.2.3 x:. x:+ x:- x:1e x:1e- x:.e5 x:16#FG x:37#5 x:-16#F x:1ee x:1e1.5"},
        {"16# 0.0 -0 0.000001", "i:0 r:0/0 i:0 r:1e-06/0"},
        {"+(x) -[", "x:+ s:x x:- ["},
        {"<~87cURD]i,\"Ebo7~> <~z@:B~> <~~> <~ 8 7 c\n~>", "s:Hello World s:\\x00\\x00\\x00\\x00ab s: s:He"},
        {"<~a~> <~@z~> <~abc{~> <~s8W-\"~> <~s8W-!~> <~uuuuu~> <~uuuu~>", "err err err x:~ err err s:\\xFF\\xFF\\xFF\\xFF err err"},
        {"<~ab", "err"},
        {"true false null", "k316:true k132:false k202:null"},
        {"/" + name200 + " " + name200, "/" + name200.substr(0, 127) + " x:" + name200.substr(0, 127)},
    };
    // In the base-85 cases s8W-! is the largest group, 0xFFFFFFFF, so s8W-" is one too many and an
    // error, as are a last group of one digit and a z inside a group. After the bad { in <~abc{~>
    // scanning goes on behind it, so ~ and > come out as tokens of their own.
    for (auto const& c : cases) {
        EXPECT_EQ(Tokens(c.input), c.tokens) << c.input;
        // The same in one-byte pieces: the buffer refills between any two bytes.
        EXPECT_EQ(Tokens(c.input, 1), c.tokens) << c.input;
    }
}

// A decimal integer outside 32 bits turns into a real: 2147483648 is real, -2147483648 is still an
// integer. A radix number stays an integer and is held at INT32_MAX. The integer value of a real
// is clamped in the same way, not wrapped.
TEST(PsScanner, LongNumbersSaturate)
{
    auto source = Source("99999999999999999999 -99999999999999999999.5 2147483647 2147483648 -2147483648 "
                         "-2147483649 16#FFFFFFFFFFFF 1e999999999999999 1e-99999999999 " +
                         std::string(300, '9') + " 0." + std::string(300, '0') + "1");
    CScanner scanner(source);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetTokenKind(), CScanner::eReal); // beyond 32 bits PostScript reads a real
    EXPECT_DOUBLE_EQ(scanner.GetRealValue(), 1e20);
    EXPECT_EQ(scanner.GetIntegerValue(), INT32_MAX);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_DOUBLE_EQ(scanner.GetRealValue(), -1e20);
    EXPECT_EQ(scanner.GetIntegerValue(), INT32_MIN);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetTokenKind(), CScanner::eInteger);
    EXPECT_EQ(scanner.GetIntegerValue(), INT32_MAX);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetTokenKind(), CScanner::eReal);
    EXPECT_EQ(scanner.GetRealValue(), 2147483648.0);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetTokenKind(), CScanner::eInteger);
    EXPECT_EQ(scanner.GetIntegerValue(), INT32_MIN);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetTokenKind(), CScanner::eReal);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetTokenKind(), CScanner::eInteger);
    EXPECT_EQ(scanner.GetIntegerValue(), INT32_MAX);
    ASSERT_TRUE(scanner.GetToken());
    // Too large an exponent ends at DBL_MAX, not at infinity, and the opposite one at 0. Both
    // exponents are themselves beyond the range of a 32-bit int.
    EXPECT_EQ(scanner.GetRealValue(), DBL_MAX);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetRealValue(), 0.0);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_DOUBLE_EQ(scanner.GetRealValue(), 1e300);
    // The text is cut to 127 characters, but the value counts all 300 digits. The next number also
    // needs digits past the cut: its 1 stands in decimal place 301.
    EXPECT_EQ(std::string(scanner.GetText()), std::string(127, '9'));
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_DOUBLE_EQ(scanner.GetRealValue(), 1e-301);
    EXPECT_FALSE(scanner.GetToken());
}

TEST(PsScanner, LongStringIsCutAndReadToItsEnd)
{
    std::string const body(70000, 'q');
    // Both strings decode to 70000 bytes, the hexadecimal one from 140000 digits, and are cut to
    // 65535. The surplus is read up to the closing bracket; otherwise the next GetToken would
    // start inside the string and not find /next.
    auto source = Source("(" + body + ") /next <" + std::string(140000, 'a') + "> 1");
    CScanner scanner(source);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetTokenKind(), CScanner::eString);
    EXPECT_EQ(scanner.GetStringLength(), 65535);
    EXPECT_EQ(scanner.GetString()[65534], 'q');
    EXPECT_EQ(scanner.GetString()[65535], 0);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(Describe(scanner), "/next");
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(scanner.GetStringLength(), 65535);
    ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(Describe(scanner), "i:1");
}

TEST(PsScanner, NothingIsReadAhead)
{
    // After RD the input stands on the space: raw bytes follow, then tokens again.
    std::string const program = std::string("/a 4 RD \x01\x02(\x7f ND /b 12 def");
    auto source = Source(program, 3);
    CScanner scanner(source);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(scanner.GetToken());
    EXPECT_EQ(Describe(scanner), "x:RD");
    unsigned char raw[5] = {};
    // The raw bytes come from the scanner's own input object, which stands right behind the token
    // RD. They include an opening parenthesis, which would start a string if the scanner had taken
    // it.
    ASSERT_EQ(scanner.GetInput()->Read(raw, 5), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), 5), std::string(" \x01\x02(\x7f"));
    std::string rest;
    while (scanner.GetToken())
        rest += Describe(scanner) + " ";
    EXPECT_EQ(rest, "x:ND /b i:12 k105:def ");

    // Names and numbers stop before the byte that ends them; brackets and strings consume
    // their closing bytes.
    auto second = Source("abc(x)12[%c\n>>");
    CScanner other(second);
    std::vector<int64_t> positions;
    while (other.GetToken())
        positions.push_back(other.GetInput()->Tell());
    // abc ends at 3, (x) at 6, 12 at 8 and [ at 9. The comment and its newline take 9 to 11 and
    // are skipped on the way to >>, which ends at 14.
    EXPECT_EQ(positions, (std::vector<int64_t>{3, 6, 8, 9, 14}));
}

TEST(PsScanner, MissingInputIsTheEnd)
{
    CScanner scanner(nullptr);
    EXPECT_FALSE(scanner.GetToken());
    EXPECT_EQ(scanner.GetTokenKind(), CScanner::eEOF);
    EXPECT_FALSE(scanner.GetToken());
    // The text of a closing token is that of the last token that had one.
    auto source = Source("/abc ] (s) >");
    CScanner named(source);
    named.GetToken();
    named.GetToken();
    // The ] has no text of its own, so GetText still gives abc. A string leaves the text alone as
    // well, which the last check shows after (s) and the lone >.
    EXPECT_STREQ(named.GetText(), "abc");
    named.GetToken();
    named.GetToken();
    EXPECT_EQ(named.GetTokenKind(), CScanner::eError);
    EXPECT_STREQ(named.GetText(), "abc");
}

// ---------------------------------------------------------------------------------------
// Against Ghostscript's token operator.

namespace {

// PostScript of random numbers, radix numbers, strings in the three notations and names,
// kept to what both readers define alike: integers in 32 bits, names without "#".
std::string GeneratedProgram(unsigned seed)
{
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::ostringstream out;
    char sz[64];
    static char const* const kSeparators[] = {" ", "\n", "\r\n", "\t", "  ", "%c\n"};
    for (int i = 0; i < 600; ++i) {
        switch (pick(9)) {
        case 0:
            out << static_cast<int32_t>(random());
            break;
        case 1: {
            // The values lie from -2147483648 to 2147483647 before the division. With a precision
            // of 0 no point is written, and the text is then an integer that fits 32 bits.
            std::snprintf(sz, sizeof sz, "%.*f", pick(7), (static_cast<double>(random()) - 2147483648.0) / (1 + pick(100000)));
            out << sz;
            break;
        }
        case 2: {
            // The mantissa stays below 1000 and the exponent runs from -30 to 29, so the result is
            // below 1e32 and within the range of single precision, in which Ghostscript holds
            // reals.
            std::snprintf(sz, sizeof sz, "%d.%de%d", pick(1000), pick(1000), pick(60) - 30);
            out << sz;
            break;
        }
        case 3: {
            int const radix = 2 + pick(35);
            // The remainder keeps the value at 0x7FFFFFFE or less, so the scanner doesn't clamp
            // it. Digits are found from the lowest up and inserted in front; the do loop writes
            // one 0 for the value 0.
            uint32_t value = static_cast<uint32_t>(random()) % 0x7FFFFFFF;
            std::string digits;
            do {
                digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[value % radix]);
                value /= radix;
            } while (value);
            out << radix << "#" << digits;
            break;
        }
        case 4: {
            out << "(";
            for (int n = pick(12); n > 0; --n) {
                int const c = pick(8);
                // Octal escapes have two digits here. None of the parts that can follow starts
                // with a digit, so a neighbour can't lengthen the escape.
                if (c == 0)
                    out << "\\" << static_cast<char>('0' + pick(8)) << static_cast<char>('0' + pick(8));
                else if (c == 1)
                    out << "\\" << "nrtbf()\\"[pick(8)];
                else if (c == 2)
                    out << "(x)";
                else
                    out << static_cast<char>('a' + pick(26));
            }
            out << ")";
            break;
        }
        case 5: {
            out << "<";
            for (int n = pick(10); n > 0; --n)
                out << "0123456789abcdefABCDEF \n"[pick(24)];
            out << ">";
            break;
        }
        case 6: {
            std::string bytes;
            for (int n = pick(12); n > 0; --n)
                bytes.push_back(static_cast<char>(pick(4) == 0 ? 0 : pick(256)));
            // Base-85 of the bytes, as the ASCII85 filter writes it.
            std::string encoded;
            for (std::size_t k = 0; k < bytes.size(); k += 4) {
                std::size_t const m = std::min<std::size_t>(4, bytes.size() - k);
                uint32_t v = 0;
                // A last group of m bytes is filled with zeros to four, and m + 1 of its five
                // digits are written: 2 bytes give 3 digits. A short group of zeros is written in
                // digits, since z would decode to four bytes.
                for (std::size_t j = 0; j < 4; ++j)
                    v = v << 8 | (j < m ? static_cast<unsigned char>(bytes[k + j]) : 0);
                if (v == 0 && m == 4) {
                    encoded += "z";
                    continue;
                }
                char group[5];
                for (int j = 4; j >= 0; --j) {
                    group[j] = static_cast<char>('!' + v % 85);
                    v /= 85;
                }
                encoded.append(group, m + 1);
            }
            out << "<~" << encoded << "~>";
            break;
        }
        case 7: {
            out << (pick(2) ? "/" : "");
            std::string name;
            for (int n = 1 + pick(10); n > 0; --n)
                name.push_back("abcxyzABC_.-*!|'0"[pick(17)]);
            // A leading digit, dot or minus could make the name a number, as in -0, so a q goes in
            // front.
            if ((name[0] >= '0' && name[0] <= '9') || name[0] == '.' || name[0] == '-')
                name.insert(name.begin(), 'q');
            out << name;
            break;
        }
        default:
            // Braces are left out: Ghostscript's token returns a whole procedure as one object,
            // while the scanner reports each brace, so the two sequences would no longer match
            // line by line.
            out << (pick(2) ? "[" : "]");
            break;
        }
        out << kSeparators[pick(6)];
    }
    return out.str();
}

std::string Hex(unsigned char const* p, int n)
{
    std::string out;
    char sz[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(sz, sizeof sz, "%02X", p[i]);
        out += sz;
    }
    return out;
}

} // namespace

TEST(PsScanner, ValuesEqualGhostscriptTokens)
{
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "Ghostscript (gs) is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("psscanner");
    std::string const input = dir + "/input.ps";
    std::string const program = dir + "/tokens.ps";
    std::string const text = GeneratedProgram(24);
    vorlex_test::WriteFile(input, text);
    // One line per token: its type, then its value (strings and names in hexadecimal).
    vorlex_test::WriteFile(program,
                           "/hex { { 16#100 add 16 3 string cvrs 1 2 getinterval print } forall } def\n"
                           "/f (" + input + ") (r) file def\n"
                           "{ f token not { exit } if\n"
                           "  dup type /integertype eq { (i ) print == } {\n"
                           "  dup type /realtype eq { (r ) print == } {\n"
                           "  dup type /stringtype eq { (s ) print hex () = } {\n"
                           "  dup type /nametype eq { dup xcheck { (x ) } { (n ) } ifelse print 200 string cvs hex () = } {\n"
                           "  pop (? ) = } ifelse } ifelse } ifelse } ifelse } loop\n");
    // In the program above, hex adds 256 to a byte so that a leading zero survives: 5 becomes 261,
    // written 105, of which 05 is printed. xcheck separates executable names, marked x, from
    // literal ones, marked n.
    int status = 0;
    std::string const theirs = vorlex_test::RunCommand(
        "gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dNOSAFER " + vorlex_test::ShellQuote(program) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << theirs;

    auto source = Source(text);
    CScanner scanner(source);
    std::istringstream lines(theirs);
    std::string line;
    int nTokens = 0;
    while (scanner.GetToken()) {
        // Both sequences advance in step, one line per token. ASSERT ends the test when the lines
        // run out, as stale contents of line would otherwise be compared with the remaining
        // tokens.
        ASSERT_TRUE(std::getline(lines, line)) << "Ghostscript has fewer tokens, ours: " << Describe(scanner);
        std::string const kind = line.substr(0, 1);
        std::string const value = line.size() > 2 ? line.substr(2) : std::string();
        switch (scanner.GetTokenKind()) {
        case CScanner::eInteger:
            EXPECT_EQ(line, "i " + std::to_string(scanner.GetIntegerValue()));
            break;
        case CScanner::eReal: {
            // Ghostscript keeps reals in single precision.
            ASSERT_EQ(kind, "r") << scanner.GetText();
            double const d = std::strtod(value.c_str(), nullptr);
            // The allowed difference is a millionth of the value above 1 and an absolute 1e-6
            // below it.
            EXPECT_NEAR(d, scanner.GetRealValue(), 1e-6 * std::max(1.0, std::fabs(d))) << scanner.GetText();
            break;
        }
        case CScanner::eString:
            EXPECT_EQ(line, "s " + Hex(scanner.GetString(), scanner.GetStringLength()));
            break;
        case CScanner::eName:
        case CScanner::eOperator:
            EXPECT_EQ(line, std::string(scanner.GetTokenKind() == CScanner::eName ? "n " : "x ") +
                                Hex(reinterpret_cast<unsigned char const*>(scanner.GetText()),
                                    static_cast<int>(std::strlen(scanner.GetText()))));
            break;
        case CScanner::eBeginArray:
            // To Ghostscript a bracket is an executable name, so it arrives as x with its
            // character code.
            EXPECT_EQ(line, "x 5B");
            break;
        case CScanner::eEndArray:
            EXPECT_EQ(line, "x 5D");
            break;
        default:
            ADD_FAILURE() << "unexpected token " << Describe(scanner);
            break;
        }
        ++nTokens;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "Ghostscript has more tokens: " << line;
    // Each of the generator's 600 steps writes one token, so this catches both readers stopping
    // early at the same place.
    EXPECT_GE(nTokens, 600);
}
