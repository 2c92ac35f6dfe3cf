// Wide-character runtime and Unicode conversions.
#include <duzuru/core/ruvcrtl.h>

#include <gtest/gtest.h>

#include "vorlex_test_env.h"

#include <climits>
#include <clocale>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using U16 = std::u16string;

// Views a char16_t literal as the unsigned short units the library takes, without copying. The
// result lives as long as the text passed in, which for a literal is the whole run.
const unsigned short* W(const char16_t* text)
{
    return reinterpret_cast<const unsigned short*>(text);
}

// Copies exactly count units and does not stop at a zero, so a test can compare the terminator and
// the unit after it as well.
U16 FromUnits(const unsigned short* units, size_t count)
{
    return U16(reinterpret_cast<const char16_t*>(units), count);
}

// Returns the text as long as the count ruv_swprintf reports, without the terminator. The
// arguments go straight through, so each call has to supply the type its directive reads. The
// buffer holds 256 units, and longer text would come back cut.
template <typename... A>
U16 Fmt(const char16_t* format, A... args)
{
    unsigned short buf[256];
    size_t n = ruv_swprintf(buf, 256, W(format), args...);
    return FromUnits(buf, n);
}

// Here -1 for digits and decimals means no limit was asked for. The size handed on may be less
// than the buffer to test cutting, but must not exceed its 128 bytes. A null result becomes a
// visible text, so it can be compared like the others.
std::string Ftoa(double value, int digits = -1, int decimals = -1, int size = 128)
{
    char buf[128];
    char* text = ruv_ftoa(buf, size, digits, decimals, value);
    return text ? std::string(text) : std::string("<null>");
}

// The first path leads to the Python script the conversion test runs, the second to the fold table
// and its Perl script under tools.
const std::filesystem::path kSourceDir = vorlex_test::SourceDir();
const std::filesystem::path kTop = vorlex_test::SourceRoot();

// Runs a shell command and collects its standard output. The status is what pclose reports, or -1
// when the command could not be started; the callers only compare it with zero.
std::string RunCommand(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return output;
    }
    char chunk[4096];
    size_t n;
    // Reads to the end before pclose, which waits for the command: one still writing into a full
    // pipe would otherwise not get to finish. Appending by count keeps zero bytes.
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        output.append(chunk, n);
    }
    *status = pclose(pipe);
    return output;
}

// ---------------------------------------------------------------------------
// Strings

// Every start and end against the 16-byte blocks.
TEST(RuvCrtlStrings, LengthAtEveryAlignment)
{
    // The array starts on a 16-byte boundary and a unit has two bytes, so starts 0 to 7 cover each
    // place a text can begin within a block.
    alignas(16) unsigned short units[64];
    for (size_t nStart = 0; nStart < 8; ++nStart) {
        // The sum stays below 64, so at least one zero unit is left to end the text.
        for (size_t nLength = 0; nStart + nLength < 64; ++nLength) {
            // The units start at 0x100, whose low byte is zero, so a search that looked for a zero
            // byte instead of a zero unit would stop too early.
            for (size_t i = 0; i < 64; ++i)
                units[i] = static_cast<unsigned short>(i < nStart + nLength ? 0x100 + i : 0);
            ASSERT_EQ(ruv_wcslen(units + nStart), nLength) << nStart << " " << nLength;
        }
    }
}

TEST(RuvCrtlStrings, SearchCompareCopy)
{
    const unsigned short* text = W(u"abcabc");
    EXPECT_EQ(ruv_wcslen(text), 6u);
    // A null text counts as empty and is not read.
    EXPECT_EQ(ruv_wcslen(nullptr), 0u);
    EXPECT_EQ(ruv_wcscmp(W(u"abc"), W(u"abc")), 0);
    EXPECT_LT(ruv_wcscmp(W(u"ab"), W(u"abc")), 0);
    // Units compare unsigned: U+FFFF sorts after 'a'.
    EXPECT_EQ(ruv_wcscmp(W(u"\xFFFF"), W(u"a")), 0xFFFF - 'a');
    // Only the first two units are compared, so the X and Y behind them do not matter; with a
    // count of 0 two different texts are equal.
    EXPECT_EQ(ruv_wcsncmp(W(u"abX"), W(u"abY"), 2), 0);
    EXPECT_EQ(ruv_wcsncmp(W(u"a"), W(u"b"), 0), 0);
    EXPECT_EQ(ruv_wcschr(text, 'c'), text + 2);
    // Looking for the terminator finds nothing here, unlike the standard strchr and wcschr, which
    // return its address.
    EXPECT_EQ(ruv_wcschr(text, 0), nullptr);
    EXPECT_EQ(ruv_wcsrchr(text, 'c'), text + 5);
    EXPECT_EQ(ruv_wcsrchr(text, 0), nullptr);
    EXPECT_EQ(ruv_wcschr(text, 'z'), nullptr);
    // An empty text to search for is found at the very start.
    EXPECT_EQ(ruv_wcsstr(text, W(u"")), text);
    EXPECT_EQ(ruv_wcsstr(text, W(u"ca")), text + 2);
    EXPECT_EQ(ruv_wcsstr(text, W(u"bcd")), nullptr);
    EXPECT_EQ(ruv_wcsstr(W(u"ab"), W(u"abc")), nullptr);
    EXPECT_EQ(ruv_wcspbrk(text, W(u"xc")), text + 2);
    EXPECT_EQ(ruv_wcspbrk(text, W(u"xyz")), nullptr);

    unsigned short dest[8];
    // The fill value marks units that were not written, so the comparisons below also show where a
    // copy stopped.
    std::fill(std::begin(dest), std::end(dest), 0x7777);
    ruv_wcsncpy(dest, W(u"ab"), 5);
    // Two units are copied and three zeros fill up the count of 5; the sixth unit is untouched.
    EXPECT_EQ(FromUnits(dest, 6), (U16{u'a', u'b', 0, 0, 0, 0x7777}));
    std::fill(std::begin(dest), std::end(dest), 0x7777);
    ruv_wcsncpy(dest, W(u"abcd"), 3);
    // When the source is longer than the count, exactly three units are copied and no terminator
    // follows.
    EXPECT_EQ(FromUnits(dest, 4), (U16{u'a', u'b', u'c', 0x7777}));

    // This copy also brings the terminator that ruv_wcscat needs to find its place: the
    // unterminated result of the step before would not do. Afterwards four units and the
    // terminator are in use, out of eight.
    ruv_wcscpy(dest, W(u"ab"));
    EXPECT_EQ(ruv_wcscat(dest, W(u"cd")), dest);
    EXPECT_EQ(FromUnits(dest, 5), U16(u"abcd\0", 5));

    unsigned short* copy = ruv_wcsdup(W(u"xyz"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ruv_wcscmp(copy, W(u"xyz")), 0);
    // The copy belongs to the caller and is released with free.
    free(copy);
    EXPECT_EQ(ruv_wcsdup(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Case folding

std::map<unsigned, unsigned> ReadFoldData(std::istream& in)
{
    // Collects pairs of hexadecimal numbers, the unit and what it folds to. Blank lines and lines
    // starting with # are passed over, and text after the second number is ignored. A line without
    // two numbers is dropped silently, and a repeated unit keeps its last target.
    std::map<unsigned, unsigned> pairs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        unsigned from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%x; %x", &from, &to) == 2) {
            pairs[from] = to;
        }
    }
    return pairs;
}

TEST(RuvCrtlCaseFold, EveryUnitFoldsAsTheCommittedTable)
{
    std::ifstream in(kTop / "tools" / "data" / "casefold-5.1.txt");
    ASSERT_TRUE(in) << "tools/data/casefold-5.1.txt";
    std::map<unsigned, unsigned> pairs = ReadFoldData(in);
    // The parser drops lines it cannot read, so the exact count shows that nothing was lost before
    // the table is used as the reference.
    ASSERT_EQ(pairs.size(), 995u);
    // The counter is wider than 16 bits so that the loop can end after 0xFFFF. A unit without an
    // entry in the table has to fold to itself.
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        auto it = pairs.find(u);
        unsigned expected = it == pairs.end() ? u : it->second;
        ASSERT_EQ(ruv_towfold(static_cast<unsigned short>(u)), expected) << std::hex << u;
    }
}

TEST(RuvCrtlCaseFold, CommittedTableReproducesFromPerl)
{
    int status = 0;
    // Error output is merged in so that the skip message can show why the script did not run.
    std::string derived =
        RunCommand("perl '" + (kTop / "tools" / "gen_casefold.pl").string() + "' --derive --stdout 2>&1", &status);
    // Any failure of the command counts as a missing tool and skips the test; only a successful
    // run is compared.
    if (status != 0) {
        GTEST_SKIP() << "perl Unicode::UCD not usable: " << derived;
    }
    std::ifstream in(kTop / "tools" / "data" / "casefold-5.1.txt");
    std::stringstream committed;
    committed << in.rdbuf();
    // The comparison is of the whole text, so comment lines and line order in the committed file
    // have to match too.
    EXPECT_EQ(derived, committed.str());
}

TEST(RuvCrtlCaseFold, Examples)
{
    // Pairs where folding differs from plain lower case: the micro sign goes to Greek mu, long s
    // to s, final sigma to the ordinary sigma, the Kelvin sign to k. The units that map to
    // themselves have no pair in the table, among them the dotted capital I. A lone surrogate half
    // also stays as it is, because folding works on single units.
    struct {
        unsigned short from, to;
    } cases[] = {
        {'A', 'a'},       {'z', 'z'},       {0x00B5, 0x03BC}, {0x017F, 's'},    {0x03A3, 0x03C3},
        {0x03C2, 0x03C3}, {0x1E9E, 0x00DF}, {0x2126, 0x03C9}, {0x212A, 'k'},    {0xFF21, 0xFF41},
        {0x00C4, 0x00E4}, {0x0130, 0x0130}, {0x2C70, 0x2C70}, {0xA790, 0xA790}, {0x13A0, 0x13A0},
        {0x13F8, 0x13F8}, {0xD801, 0xD801}, {0x00DF, 0x00DF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ruv_towfold(c.from), c.to) << std::hex << c.from;
    }
    EXPECT_EQ(ruv_wcsicmp(W(u"\u00C4\u00D6\u00DC"), W(u"\u00E4\u00F6\u00FC")), 0);
    EXPECT_EQ(ruv_wcsicmp(W(u"\u017F"), W(u"s")), 0);
    // Folding maps one unit to one unit, so the single sharp s does not equal the two letters SS.
    EXPECT_NE(ruv_wcsicmp(W(u"Stra\u00DFe"), W(u"STRASSE")), 0);
    // The order is that of the folded units: c sorts before d although one text is in capitals.
    // When one text is the start of the other, the longer one is greater.
    EXPECT_LT(ruv_wcsicmp(W(u"abc"), W(u"ABD")), 0);
    EXPECT_GT(ruv_wcsicmp(W(u"abcd"), W(u"ABC")), 0);
    // Five units match after folding; the sixth, x against y, decides as soon as it is included.
    EXPECT_EQ(ruv_wcsnicmp(W(u"HELLOx"), W(u"helloy"), 5), 0);
    EXPECT_NE(ruv_wcsnicmp(W(u"HELLOx"), W(u"helloy"), 6), 0);
    EXPECT_EQ(ruv_wcsnicmp(W(u"a"), W(u"b"), 0), 0);

    // Folds in place. The last sigma of the word becomes the ordinary small sigma, not the final
    // form, since neighbouring letters play no part.
    U16 text = u"\u03A3\u0391\u03A3 \u212A\uFF21";
    ruv_wcslwr(reinterpret_cast<unsigned short*>(text.data()));
    EXPECT_EQ(text, U16(u"\u03C3\u03B1\u03C3 k\uFF41"));
}

// ---------------------------------------------------------------------------
// 8-bit text and number classes

TEST(RuvCrtl8Bit, LowerUpperCompare)
{
    // Starts at 1 because 0 is the terminator and would make the text empty.
    for (unsigned c = 1; c < 256; ++c) {
        unsigned expected = c;
        // Capitals in 0x41 to 0x5A and 0xC0 to 0xDE move up by 0x20, and three single ones by
        // 0x10: 0xC9 becomes 0xE9 and 0x8A becomes 0x9A.
        if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDE)) {
            expected = c + 0x20;
        } else if (c == 0x8A || c == 0x8C || c == 0x8E) {
            expected = c + 0x10;
        }
        char text[2] = {static_cast<char>(c), 0};
        ruv_strlwr(text);
        EXPECT_EQ(static_cast<unsigned char>(text[0]), expected) << std::hex << c;
        text[0] = static_cast<char>(c);
        ruv_strupr(text);
        // Upper-casing changes ASCII letters only, so it does not undo ruv_strlwr: 0xE9 stays
        // 0xE9.
        EXPECT_EQ(static_cast<unsigned char>(text[0]), c >= 'a' && c <= 'z' ? c - 0x20 : c);
    }
    EXPECT_EQ(ruv_stricmp("\xC9t\xE9", "\xE9T\xC9"), 0);
    // Neither byte is folded, so the result is the plain difference 0x8B - 0x9B = -16. The pair
    // 0x8A and 0x9A on the next line does fold and compares equal.
    EXPECT_EQ(ruv_stricmp("\x8B", "\x9B"), -16);
    EXPECT_EQ(ruv_stricmp("\x8A", "\x9A"), 0);
    EXPECT_GT(ruv_stricmp("ab", "A"), 0);
    // Bytes compare unsigned, so 0xFF is greater than a letter even where char is signed.
    EXPECT_EQ(ruv_stricmp("\xFF", "a"), 0xFF - 'a');

    EXPECT_EQ(ruv_isnanf(std::numeric_limits<float>::quiet_NaN()), 1);
    EXPECT_EQ(ruv_isnanf(1.0f), 0);
    EXPECT_EQ(ruv_isinf(HUGE_VAL), 1);
    // The result carries the sign of the infinity, so callers can tell the two apart.
    EXPECT_EQ(ruv_isinf(-HUGE_VAL), -1);
    EXPECT_EQ(ruv_isinf(1e308), 0);
}

// ---------------------------------------------------------------------------
// Integer writers

TEST(RuvCrtlNumbers, IntegerWriters)
{
    // The size counts the terminator. When it is too small the lowest digits are kept: 12345 in 4
    // bytes gives 345, and -12345 in 6 bytes loses its sign. Padding fills all size - 1 places
    // with zeros behind the sign, so -42 in 6 bytes becomes -0042.
    struct Case {
        int64_t value;
        size_t size;
        bool pad;
        const char* expected;
    } cases[] = {
        {0, 24, false, "0"},
        {42, 24, false, "42"},
        {-42, 24, false, "-42"},
        {INT64_MAX, 24, false, "9223372036854775807"},
        {INT64_MIN, 24, false, "-9223372036854775808"},
        {12345, 4, false, "345"},
        {-12345, 6, false, "12345"},
        {42, 6, true, "00042"},
        {-42, 6, true, "-0042"},
        {-12345, 6, true, "12345"},
        {7, 1, false, ""},
    };
    for (const auto& c : cases) {
        char buf[32];
        std::fill(std::begin(buf), std::end(buf), 'X');
        char* text = ruv_ltoa(c.value, buf, c.size, c.pad);
        // The returned pointer has to be used, not the buffer: the terminator sits in the last
        // place and the digits end just before it, so a short number starts somewhere inside. Only
        // a padded number is sure to start at the front.
        EXPECT_STREQ(text, c.expected) << c.value;
        EXPECT_EQ(buf[c.size - 1], 0);
        // The byte after the given size still holds the fill value, so nothing is written past the
        // end.
        EXPECT_EQ(buf[c.size], 'X');
        if (c.pad) {
            EXPECT_EQ(text, buf);
        }
        EXPECT_STREQ(ruv_lltoa(c.value, buf, c.size, c.pad), c.expected);
    }
    char buf[24];
    EXPECT_EQ(ruv_ltoa(1, nullptr, 10, false), nullptr);
    EXPECT_EQ(ruv_ltoa(1, buf, 0, false), nullptr);
    EXPECT_STREQ(ruv_ultoa(UINT64_MAX, buf, 24, false), "18446744073709551615");
    EXPECT_STREQ(ruv_ltoh(0xABCDEFu, buf, 24, false), "ABCDEF");
    // Hexadecimal digits are upper case, and padding fills the four places that a size of 5
    // leaves.
    EXPECT_STREQ(ruv_lltoh(0xABu, buf, 5, true), "00AB");
    EXPECT_STREQ(ruv_ltoh(UINT64_MAX, buf, 24, false), "FFFFFFFFFFFFFFFF");
    unsigned short wbuf[8];
    EXPECT_EQ(FromUnits(ruv_ultow(1234, wbuf, 8, false), 4), U16(u"1234"));
    // A size of 7 leaves six places, hence two leading zeros.
    EXPECT_EQ(FromUnits(ruv_ultow(1234, wbuf, 7, true), 6), U16(u"001234"));
    // Digits in place, without a terminator: the text ruv_ultoa gives, at every length.
    for (uint64_t v : {uint64_t{0}, uint64_t{9}, uint64_t{10}, uint64_t{99}, uint64_t{100}, uint64_t{999999999999},
                       uint64_t{1000000000000}, uint64_t{4294967296}, UINT64_MAX}) {
        char digits[24];
        std::fill(std::begin(digits), std::end(digits), 'X');
        char* const pEnd = ruv_utoa_at(digits, v);
        // The function returns the end of the digits and writes no terminator, so the text is
        // built from the two pointers and the next byte must still be X.
        EXPECT_EQ(std::string(digits, pEnd), ruv_ultoa(v, buf, 24, false)) << v;
        EXPECT_EQ(*pEnd, 'X');
    }
}

TEST(RuvCrtlNumbers, Ftoa)
{
    // Digits limits the significant digits and decimals those after the point. 123.456 with 4
    // digits gives 123.5, but with 1 digit it gives 123, as the whole part is not shortened.
    // Without limits 12 digits are kept and trailing zeros dropped, so 0.1 + 0.2 gives 0.3. Tiny
    // values become 0 and huge ones are held at 3403 followed by 35 zeros. The INT_MAX and INT_MIN
    // rows show that extreme limits do not upset the arithmetic.
    struct Case {
        double value;
        int digits, decimals, size;
        std::string expected;
    } cases[] = {
        {0.5, -1, -1, 128, "0.5"},
        {12.0, -1, -1, 128, "12"},
        {1.0 / 3, -1, -1, 128, "0.333333333333"},
        {2.0 / 3, -1, -1, 128, "0.666666666667"},
        {0.1 + 0.2, -1, -1, 128, "0.3"},
        {1e-5, -1, -1, 128, "0.00001"},
        {99.99999999999, -1, -1, 128, "100"},
        {123456789012345.6, -1, -1, 128, "123456789012346"},
        {1234567890123456.0, -1, -1, 128, "1234567890123460"},
        {1e20, -1, -1, 128, "100000000000000000000"},
        {3.14159, -1, 2, 128, "3.14"},
        {1.005, -1, 2, 128, "1"},
        {0.006, -1, 2, 128, "0"},
        {123.456, 4, -1, 128, "123.5"},
        {123.456, 1, -1, 128, "123"},
        {123.456, 0, -1, 128, "123.456"},
        {12.5, -1, -1, 4, "12."},
        {12.5, -1, -1, 1, ""},
        {-2.5, -1, -1, 128, "-2.5"},
        {-0.0, -1, -1, 128, "0"},
        {std::nan(""), -1, -1, 128, "0"},
        {1e-39, -1, -1, 128, "0"},
        {-1.17e-38, -1, -1, 128, "0"},
        {1.2e-38, -1, -1, 128, "0." + std::string(37, '0') + "12"},
        {1e39, -1, -1, 128, "3403" + std::string(35, '0')},
        {-HUGE_VAL, -1, -1, 128, "-3403" + std::string(35, '0')},
        {999999999999.5, -1, -1, 128, "1000000000000"},
        {1e12, -1, -1, 128, "1000000000000"},
        {123456789.123456, -1, -1, 128, "123456789.123"},
        {0.000123456789012345, -1, -1, 128, "0.000123456789012"},
        {1000, -1, -1, 128, "1000"},
        {0.001, -1, -1, 128, "0.001"},
        {-0.004, -1, 2, 128, "0"},
        {0.6, -1, 0, 128, "0"},
        {3.7, -1, 0, 128, "4"},
        {1.5, INT_MAX, INT_MAX, 128, "1.5"},
        {-1.5, INT_MIN, INT_MIN, 128, "-1.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ftoa(c.value, c.digits, c.decimals, c.size), c.expected)
            << c.value << " D=" << c.digits << " F=" << c.decimals << " S=" << c.size;
    }
    char buf[4];
    // No buffer, or one without room even for a terminator, gives null.
    EXPECT_EQ(ruv_ftoa(nullptr, 10, -1, -1, 1.0), nullptr);
    EXPECT_EQ(ruv_ftoa(buf, 0, -1, -1, 1.0), nullptr);
}

TEST(RuvCrtlNumbers, FtoaCutsAtEverySize)
{
    const double values[] = {-123456.789012, 1.2e-38, -3e38, 1.0 / 7};
    for (double v : values) {
        std::string full = Ftoa(v);
        for (int size = 1; size <= static_cast<int>(full.size()) + 2; ++size) {
            // The buffer has exactly the size passed on, so a write beyond it would leave the
            // allocation.
            std::vector<char> buf(static_cast<size_t>(size));
            ASSERT_EQ(ruv_ftoa(buf.data(), size, -1, -1, v), buf.data());
            // The cut text is the first size - 1 characters of the full one, without rounding
            // again. The last two sizes have room for all of it.
            EXPECT_EQ(std::string(buf.data()), full.substr(0, static_cast<size_t>(size - 1)));
        }
    }
}

// The formatter as it was first written, with log10 for the exponent and std::round
// for the last digit: the reference the integer form must agree with character for
// character.
std::string ReferenceFtoa(double value, int digits, int decimals)
{
    // The powers as the compiler reads 1eN: the nearest doubles.
    static std::vector<double> const powers = [] {
        // Built once, on the first call, from the text of each power. The exponent -60 is at index
        // 0, so the lookup below adds 60, and at() throws for an exponent outside the table.
        std::vector<double> p;
        for (int e = -60; e <= 60; ++e)
            p.push_back(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
        return p;
    }();
    auto pow10 = [](int e) { return powers.at(static_cast<size_t>(e + 60)); };
    char text[128];
    size_t len = 0;
    double a = std::fabs(value);
    // Whole numbers from 1 up to 1e12 are written exactly, and the digits and decimals limits do
    // not apply to them.
    if (a >= 1.0 && a < 1e12 && a == std::floor(a)) {
        if (value < 0)
            text[len++] = '-';
        std::string d = std::to_string(static_cast<uint64_t>(a));
        memcpy(text + len, d.data(), d.size());
        len += d.size();
    } else if (std::isnan(value) || a < 1.175e-38) {
        // NaN and values below the lower limit give a bare 0 without a sign, negative zero
        // included.
        text[len++] = '0';
    } else {
        // Infinity ends up here too and is written as the upper limit.
        if (a > 3.403e38)
            a = 3.403e38;
        // log10 may round to the wrong side of a power of ten, so the exponent is checked against
        // the table and moved by one where needed.
        int e = static_cast<int>(std::floor(std::log10(a)));
        if (a < pow10(e))
            --e;
        else if (a >= pow10(e + 1))
            ++e;
        // k is the power of ten of the last digit kept: the value is written as a whole number m
        // times 10^k.
        int k;
        bool zero = false;
        if (e > 14) {
            // Keeps 15 digits. For 1234567890123456 the exponent is 15 and k is 1, so m is
            // 123456789012346 and one zero follows.
            k = e - 14;
        } else if (e >= 12) {
            k = 0;
        } else {
            int n = 12;
            if (digits > 0) {
                // At least e + 1 digits are kept so that the whole part survives: 123.456 with 1
                // digit has e = 2, so n = 3, k = 0 and the text is 123.
                n = std::min(std::max(digits, e + 1), 12);
            }
            k = e - n + 1;
            if (decimals >= 0) {
                // Capping the limit keeps the sum on the next line from overflowing when INT_MAX
                // is asked for.
                decimals = std::min(decimals, 400);
                // The value is zero when its first digit lies beyond the decimals asked for. 0.006
                // with 2 decimals has e = -3, and 2 - 3 is negative, so it gives 0 and is not
                // rounded up to 0.01.
                if (decimals + e < 0)
                    zero = true;
                // The coarser of the two limits wins: 3.14159 with 2 decimals would have k = -11
                // for 12 digits, but gets -2, so m is 314.
                k = std::max(k, -decimals);
            }
        }
        if (zero) {
            text[len++] = '0';
        } else {
            // Multiplies or divides so that the power used is never below 1. Powers of ten up to
            // 1e22 are exact as doubles, while negative ones are already rounded.
            double scaled = k < 0 ? a * pow10(-k) : a / pow10(k);
            auto m = static_cast<uint64_t>(std::round(scaled));
            std::string mant = std::to_string(m);
            int mlen = static_cast<int>(mant.size());
            // Rounding can add a digit, so the exponent is worked out again. 99.99999999999 has k
            // = -10 and rounds to 1000000000000, which has 13 digits, so e becomes 2 and the text
            // ends as 100.
            e = k + mlen - 1;
            if (value < 0)
                text[len++] = '-';
            if (e < 0) {
                text[len++] = '0';
                text[len++] = '.';
                // Zeros between the point and the first digit: 0.00001 has e = -5 and needs four
                // of them.
                for (int i = 0; i < -e - 1; ++i)
                    text[len++] = '0';
                for (char c : mant)
                    text[len++] = c;
            } else {
                for (int i = 0; i < mlen; ++i) {
                    text[len++] = mant[static_cast<size_t>(i)];
                    // The point goes in when exactly -k digits are still to come: 314 with k = -2
                    // gets it after the 3.
                    if (mlen - 1 - i == -k && k < 0)
                        text[len++] = '.';
                }
                for (int i = 0; i < k; ++i)
                    text[len++] = '0';
            }
            // Trailing zeros are dropped only when there is a point; in a whole number such as 100
            // they belong to the value. The loop stops at the point at the latest, which then goes
            // too if nothing follows it.
            if (memchr(text, '.', len)) {
                while (text[len - 1] == '0')
                    --len;
                if (text[len - 1] == '.')
                    --len;
            }
        }
    }
    return std::string(text, len);
}

// Every value against the reference, with the digits and decimals the writers pass:
// powers of ten and their neighbours, halves at every scale, the limits, and a fixed
// pseudo-random sweep of bit patterns and of short decimals as content streams hold them.
TEST(RuvCrtlNumbers, FtoaAgreesWithTheReferenceForm)
{
    std::vector<double> values = {0.0, -0.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 1.175e-38, 3.403e38,
                                  1e12, 999999999999.5, 0.5, 0.05, 0.005, 5e-13, 1.0 / 3, 2.0 / 3,
                                  1e-39, 4.9e-324, DBL_MAX, DBL_MIN};
    // Adds the value and the three nearest doubles on either side, since a comparison or a
    // rounding step goes wrong first right next to a limit.
    auto addNeighbours = [&values](double v) {
        double below = v;
        double above = v;
        for (int i = 0; i < 3; ++i) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, HUGE_VAL);
            values.push_back(below);
            values.push_back(above);
        }
        values.push_back(v);
    };
    // The range goes past both limits, so values that become 0 and values held at the maximum are
    // included.
    for (int e = -40; e <= 40; ++e) {
        double const p = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
        addNeighbours(p);
        addNeighbours(5 * p);
        addNeighbours(9.5 * p);
        // Twelve nines lie just below the power, where rounding to fewer digits carries into a new
        // leading digit.
        addNeighbours(0.999999999999 * p);
        // Whole numbers with one digit fewer and more.
        values.push_back(p - 1);
        values.push_back(-(p + 1));
    }
    for (double limit : {1.175e-38, 3.403e38, 1e12, 1.0})
        addNeighbours(limit);
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(20270101);
    for (int i = 0; i < 4000; ++i) {
        uint64_t bits = random();
        double v;
        // Taking random bits as a double spreads the values over all exponents and also yields
        // NaNs, infinities and subnormal numbers.
        memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    for (int i = 0; i < 12000; ++i) {
        // m / 10^d and the halves between, as coordinates and colour components come.
        auto const m = static_cast<double>(random() % 2000000000);
        int const d = static_cast<int>(random() % 10);
        double const p = std::strtod(("1e" + std::to_string(d)).c_str(), nullptr);
        double v = (i % 3 == 2 ? m + 0.5 : m) / p;
        // One double above the short decimal, so that a tie is no longer exactly a tie.
        if (i % 4 == 1)
            v = std::nextafter(v, HUGE_VAL);
        values.push_back(random() % 2 ? -v : v);
    }
    // Both lists go beyond the limits in use: 13 digits is above the cap of 12, and 1000 decimals
    // is far more than any of the texts has.
    int const digitsAsked[] = {-1, 0, 1, 3, 6, 12, 13, INT_MAX};
    int const decimalsAsked[] = {-1, 0, 1, 2, 3, 5, 7, 12, 13, 1000, INT_MIN};
    int n = 0;
    for (double v : values) {
        for (int digits : digitsAsked) {
            for (int decimals : decimalsAsked) {
                // The common pairs for every value, the rest for a share of them.
                if (++n % 7 != 0 && !(digits == -1 || (digits == 12 && decimals <= 7)))
                    continue;
                // Built in the caller's buffer (128 bytes) or in a local one and copied.
                int const size = n % 2 ? 128 : 127;
                ASSERT_EQ(Ftoa(v, digits, decimals, size), ReferenceFtoa(v, digits, decimals))
                    << std::hexfloat << v << " D=" << digits << " F=" << decimals << " size " << size;
            }
        }
    }
}

TEST(RuvCrtlNumbers, TextToNumber)
{
    // Reading stops at the first character that does not belong. A leading blank or plus sign
    // gives 0, and an exponent is not read, so 1e5 is 1.
    struct {
        const char16_t* text;
        double value;
    } reals[] = {{u"-.5", -0.5}, {u"12.5abc", 12.5}, {u"", 0}, {u"+1", 0}, {u" 1", 0},
                 {u"1e5", 1}, {u"007.25", 7.25}, {u"-3", -3}};
    for (const auto& c : reals) {
        EXPECT_DOUBLE_EQ(ruv_wtof(W(c.text)), c.value);
    }
    EXPECT_EQ(ruv_wtof(nullptr), 0.0);
    // Only a lower-case 0x starts a hexadecimal number: 0X1f reads the 0 and stops at the X. A
    // plus sign or a blank in front gives 0.
    struct {
        const char16_t* text;
        long value;
    } ints[] = {{u"0x1f", 31}, {u"0X1f", 0}, {u"+7", 0}, {u"-42z", -42}, {u"0xFFg", 255},
                {u" 5", 0},    {u"x", 0},    {u"123", 123}, {u"0x", 0}};
    for (const auto& c : ints) {
        EXPECT_EQ(ruv_wtol(W(c.text)), c.value);
    }
    EXPECT_EQ(ruv_wtol(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Formatter

TEST(RuvCrtlFormat, Directives)
{
    // The rules differ from the standard printf. Width without a leading 0 does not pad but does
    // cut, so %3d of 12345 gives 345. The flags -, +, blank and # have no effect, and hexadecimal
    // is upper case. For a real number the width is the count of digits: %5f of 123.456 gives
    // 123.46. Backslash escapes in the format are translated. An unknown directive is copied and
    // uses up one argument, so %q%d with 0 and 7 gives %q7. A very large zero-padded width stops
    // at 79 places.
    const std::pair<U16, U16> cases[] = {
        {Fmt(u"%d", 42), u"42"},
        {Fmt(u"%05d", 42), u"00042"},
        {Fmt(u"%3d", 12345), u"345"},
        {Fmt(u"%5d", 42), u"42"},
        {Fmt(u"%-5d|%+d|% d|%#d", 1, 2, 3, 4), u"1|2|3|4"},
        {Fmt(u"%05d", -42), u"-0042"},
        {Fmt(u"%d", -42), u"-42"},
        {Fmt(u"%i", INT32_MIN), u"-2147483648"},
        {Fmt(u"%ld", INT64_MIN), u"-9223372036854775808"},
        {Fmt(u"%lld", INT64_MIN), u"-9223372036854775808"},
        {Fmt(u"%ld", INT64_MAX), u"9223372036854775807"},
        {Fmt(u"%hd|%Ld", 7, 8), u"7|8"},
        {Fmt(u"%u", -1), u"4294967295"},
        {Fmt(u"%lu", UINT64_MAX), u"18446744073709551615"},
        {Fmt(u"%x", 255), u"FF"},
        {Fmt(u"%X", 0xabc), u"ABC"},
        {Fmt(u"%04x", 0xAB), u"00AB"},
        {Fmt(u"%x", -1), u"FFFFFFFF"},
        {Fmt(u"%x", INT32_MIN), u"80000000"},
        {Fmt(u"%lx", -1LL), u"FFFFFFFFFFFFFFFF"},
        {Fmt(u"%p", reinterpret_cast<void*>(0x1234ABCD)), u"000000001234ABCD"},
        {Fmt(u"%8p", nullptr), u"0000000000000000"},
        {Fmt(u"%f", 3.5), u"3.5"},
        {Fmt(u"%.2f", 3.14159), u"3.14"},
        {Fmt(u"%5f", 123.456), u"123.46"},
        {Fmt(u"%e", 1e20), u"100000000000000000000"},
        {Fmt(u"%g|%E|%G|%lf", 0.25, 1.5, -2.0, 1e-3), u"0.25|1.5|-2|0.001"},
        {Fmt(u"%.f", 2.5), u"3"},
        {Fmt(u"%q%d", 0LL, 7), u"%q7"},
        {Fmt(u"100%%"), u"100%"},
        {Fmt(u"a\\tb"), u"a\tb"},
        {Fmt(u"\\101X"), u"AX"},
        {Fmt(u"\\12|\\9|\\n\\r\\b\\f|\\\\|\\q"), u"\n|\t|\n\r\b\f|\\|q"},
        {Fmt(u"\\177777"), u"\uFFFF"},
        {Fmt(u"end\\"), u"end"},
        {Fmt(u"end%"), u"end"},
        {Fmt(u"end%5"), u"end"},
        {Fmt(u"%S", "a\xE9"), U16{0x61, 0xE9}},
        {Fmt(u"%S|%s", static_cast<const char*>(nullptr), static_cast<const unsigned short*>(nullptr)), u"|"},
        {Fmt(u"%s!", W(u"h\u00E9\U0001F600")), u"h\u00E9\U0001F600!"},
        {Fmt(u"%8.3s", W(u"text")), u"text"},
        {Fmt(u"%c%C", 0x20AC, 'x'), u"\u20ACx"},
        {Fmt(u"%99999999999999d", 5), u"5"},
        {Fmt(u"%099d", 5), U16(78, u'0') + u"5"},
        {Fmt(u"%d %s %d", 1, W(u"x"), 2), u"1 x 2"},
    };
    for (const auto& c : cases) {
        // All texts were produced while the table was built, so an entry is told apart in a
        // failure only by the two texts shown.
        EXPECT_EQ(c.first, c.second);
    }
}

TEST(RuvCrtlFormat, BufferLimits)
{
    unsigned short buf[8];
    std::fill(std::begin(buf), std::end(buf), 0x7777);
    // A count equal to the size means the buffer is full and has no terminator. The caller has to
    // check for this before using the result as a text.
    EXPECT_EQ(ruv_swprintf(buf, 4, W(u"abcdef")), 4u);
    EXPECT_EQ(FromUnits(buf, 5), (U16{u'a', u'b', u'c', u'd', 0x7777}));

    std::fill(std::begin(buf), std::end(buf), 0x7777);
    // Three units leave room, so the terminator is written but not counted.
    EXPECT_EQ(ruv_swprintf(buf, 4, W(u"abc")), 3u);
    EXPECT_EQ(FromUnits(buf, 5), (U16{u'a', u'b', u'c', 0, 0x7777}));

    std::fill(std::begin(buf), std::end(buf), 0x7777);
    // A number is cut from the right like other text, in the middle of its digits.
    EXPECT_EQ(ruv_swprintf(buf, 4, W(u"%d"), 123456), 4u);
    EXPECT_EQ(FromUnits(buf, 5), (U16{u'1', u'2', u'3', u'4', 0x7777}));

    std::fill(std::begin(buf), std::end(buf), 0x7777);
    EXPECT_EQ(ruv_swprintf(buf, 1, W(u"")), 0u);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(ruv_swprintf(buf, 1, W(u"%S"), "xy"), 1u);
    EXPECT_EQ(buf[1], 0x7777);
    EXPECT_EQ(ruv_swprintf(nullptr, 4, W(u"x")), 0u);
    EXPECT_EQ(ruv_swprintf(buf, 0, W(u"x")), 0u);
    // The earlier call left an x in the first unit, so the zero found there now shows that a null
    // format still writes an empty text.
    EXPECT_EQ(ruv_swprintf(buf, 8, nullptr), 0u);
    EXPECT_EQ(buf[0], 0);

    // Every size cuts the same text at that size.
    const U16 full = Fmt(u"%s=%05d;%f;%S", W(u"key"), -7, 0.125, "z");
    for (size_t size = 1; size <= full.size() + 1; ++size) {
        // A vector of exactly the tested size, so that writing one unit too many would leave the
        // allocation.
        std::vector<unsigned short> exact(size);
        size_t n = ruv_swprintf(exact.data(), size, W(u"%s=%05d;%f;%S"), W(u"key"), -7, 0.125, "z");
        size_t kept = std::min(size, full.size());
        // The count is the smaller of size and text length. The text has 17 units: size 17 takes
        // all of it without a terminator, size 18 with one.
        EXPECT_EQ(n, size > full.size() ? full.size() : size);
        EXPECT_EQ(FromUnits(exact.data(), kept), full.substr(0, kept));
    }
}

// ---------------------------------------------------------------------------
// Scanner

TEST(RuvCrtlScan, Conversions)
{
    // Starting from -99 shows whether a conversion stored anything.
    int a = -99, b = -99;
    EXPECT_EQ(ruv_swscanf(W(u"  -12abc"), W(u"%d"), &a), 1);
    EXPECT_EQ(a, -12);
    // The width ends the first number after two digits, and the next directive goes on from there.
    EXPECT_EQ(ruv_swscanf(W(u"12345"), W(u"%2d%d"), &a, &b), 2);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 345);
    EXPECT_EQ(ruv_swscanf(W(u"1.7"), W(u"%d.%d"), &a, &b), 2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 7);
    a = -99;
    // A sign without digits still counts as a conversion and stores 0.
    EXPECT_EQ(ruv_swscanf(W(u"+x"), W(u"%d"), &a), 1);
    EXPECT_EQ(a, 0);
    a = -99;
    // The prefix 0x is not skipped: the 0 is read and reading stops at the x.
    EXPECT_EQ(ruv_swscanf(W(u"0x1F"), W(u"%x"), &a), 1);
    EXPECT_EQ(a, 0);
    // The result counts the conversions done, so the 1 tells that the second number was not there.
    EXPECT_EQ(ruv_swscanf(W(u"1F zz"), W(u"%x %x"), &a, &b), 1);
    EXPECT_EQ(a, 0x1F);
    EXPECT_EQ(ruv_swscanf(W(u""), W(u"%d"), &a), 0);
    EXPECT_EQ(ruv_swscanf(W(u"abc"), W(u"%d"), &a), 0);
    // An unknown directive gives -1, which sets it apart from text that just does not match.
    EXPECT_EQ(ruv_swscanf(W(u"5"), W(u"%q"), &a), -1);
    EXPECT_EQ(ruv_swscanf(W(u"-3"), W(u"%u"), &a), 1);
    EXPECT_EQ(a, -3);

    short h = 0;
    int64_t l = 0;
    // The length letter sets how many bytes are stored, so the variable must have that size. In 16
    // bits 70000 becomes 70000 - 65536 = 4464.
    EXPECT_EQ(ruv_swscanf(W(u"70000 -9223372036854775808"), W(u"%hd %ld"), &h, &l), 2);
    EXPECT_EQ(h, static_cast<short>(70000));
    EXPECT_EQ(l, INT64_MIN);
    // Sixteen F digits set all 64 bits, which a signed variable shows as -1.
    EXPECT_EQ(ruv_swscanf(W(u"ffffffffffffffff"), W(u"%lx"), &l), 1);
    EXPECT_EQ(l, -1);
    EXPECT_EQ(ruv_swscanf(W(u"-12"), W(u"%lld"), &l), 1);
    EXPECT_EQ(l, -12);

    double d = -1;
    unsigned short word[16] = {};
    EXPECT_EQ(ruv_swscanf(W(u"12pt"), W(u"%lf%ls"), &d, word), 2);
    EXPECT_EQ(d, 12.0);
    EXPECT_EQ(U16(reinterpret_cast<char16_t*>(word)), U16(u"pt"));
    // No exponent is read, so the number ends before the e.
    EXPECT_EQ(ruv_swscanf(W(u"1e5"), W(u"%lf"), &d), 1);
    EXPECT_EQ(d, 1.0);
    // A second point makes the whole conversion fail; it does not end the number at 1.2.
    EXPECT_EQ(ruv_swscanf(W(u"1.2.3"), W(u"%lf"), &d), 0);
    EXPECT_EQ(ruv_swscanf(W(u"-x"), W(u"%lf"), &d), 1);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(ruv_swscanf(W(u"  -0.25"), W(u"%lf"), &d), 1);
    EXPECT_EQ(d, -0.25);
    EXPECT_EQ(ruv_swscanf(W(u"123456"), W(u"%3lf"), &d), 1);
    EXPECT_EQ(d, 123.0);
    // More digits than a 64-bit integer holds, so the digits cannot simply be gathered in one.
    EXPECT_EQ(ruv_swscanf(W(u"12345678901234567890123"), W(u"%lf"), &d), 1);
    EXPECT_DOUBLE_EQ(d, 1.2345678901234567e22);
    EXPECT_EQ(ruv_swscanf(W(u"0.12345678901234567890123"), W(u"%lf"), &d), 1);
    EXPECT_DOUBLE_EQ(d, 0.12345678901234568);
    // %f stores a float and %lf a double, as in the standard scanf, so the type of the variable
    // has to follow the directive.
    float f = 0;
    EXPECT_EQ(ruv_swscanf(W(u"2.5"), W(u"%f"), &f), 1);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(ruv_swscanf(W(u"x"), W(u"%f"), &f), 0);

    char narrow[16] = {};
    unsigned short unit = 0;
    char byte = 0;
    // Units are stored as bytes by keeping the low eight bits: U+0141 becomes 0x41, an A. %S skips
    // the blanks in front.
    EXPECT_EQ(ruv_swscanf(W(u"  w\u00E9rd\u0141 ab"), W(u"%S %c%C"), narrow, &unit, &byte), 3);
    EXPECT_STREQ(narrow, "w\xE9rdA");
    EXPECT_EQ(unit, u'a');
    EXPECT_EQ(byte, 'b');
    // %c takes the next unit as it is, a blank included.
    EXPECT_EQ(ruv_swscanf(W(u" x"), W(u"%c"), &unit), 1);
    EXPECT_EQ(unit, u' ');
    EXPECT_EQ(ruv_swscanf(W(u"   "), W(u"%s"), word), 0);

    // Escapes in the format are translated before matching, so the two characters \\t stand for a
    // tab in the text, and %% matches one percent sign.
    EXPECT_EQ(ruv_swscanf(W(u"a\t5%7"), W(u"a\\t%d%%%d"), &a, &b), 2);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 7);
    // Blanks in the format match one for one: the second has no partner in the text, so the number
    // is not reached.
    EXPECT_EQ(ruv_swscanf(W(u"a 5"), W(u"a  %d"), &a), 0);
    EXPECT_EQ(ruv_swscanf(W(u"5"), W(u"%d\\"), &a), 1);
    EXPECT_EQ(ruv_swscanf(W(u"5"), W(u"%"), &a), 0);
    EXPECT_EQ(ruv_swscanf(nullptr, W(u"%d"), &a), 0);
}

// ---------------------------------------------------------------------------
// Encoding forms

std::vector<unsigned> ParseHex(const std::string& text)
{
    // Reads hexadecimal units separated by points, such as 41.D83D. A single dash stands for no
    // units, which keeps a field from being empty in the lines split at blanks.
    std::vector<unsigned> units;
    if (text == "-") {
        return units;
    }
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, '.')) {
        units.push_back(static_cast<unsigned>(std::stoul(item, nullptr, 16)));
    }
    return units;
}

// Checks one conversion against the expected result, which is FAIL, LENIENT or a list of units.
// The conversion first runs without a destination to count, then with a roomy one, and both counts
// have to agree whatever the verdict.
template <typename Src, typename Dst, typename F>
void CheckConversion(F convert, const std::vector<unsigned>& source, const std::string& expected,
                     const std::string& context)
{
    std::vector<Src> src(source.begin(), source.end());
    size_t counted = convert(src.data(), src.size(), static_cast<Dst*>(nullptr), 0);
    // One source unit becomes at most four destination units, a character outside the 16-bit range
    // written as UTF-8, so this is enough for any input.
    std::vector<Dst> dest(src.size() * 4 + 4);
    size_t n = convert(src.data(), src.size(), dest.data(), dest.size());
    EXPECT_EQ(counted, n) << context;
    if (expected == "FAIL") {
        EXPECT_EQ(n, 0u) << context;
        return;
    }
    // For such input only the agreement of the two counts is checked, not the text.
    if (expected == "LENIENT") {
        return;
    }
    std::vector<unsigned> want = ParseHex(expected);
    if (src.empty()) {
        EXPECT_EQ(n, 0u) << context;
        return;
    }
    ASSERT_EQ(n, want.size()) << context;
    for (size_t i = 0; i < n; ++i) {
        // Char may be signed, so the value goes through its unsigned type first; otherwise 0xC3
        // would be compared as a huge number.
        EXPECT_EQ(static_cast<unsigned>(static_cast<std::make_unsigned_t<Dst>>(dest[i])), want[i])
            << context << " at " << i;
    }
    if (n > 0) {
        // An exact destination suffices; one unit less fails without writing past it.
        std::vector<Dst> exact(n);
        EXPECT_EQ(convert(src.data(), src.size(), exact.data(), n), n) << context;
        std::vector<Dst> shorter(n - 1);
        // With n = 1 the shorter vector is empty and its data may be null, which would turn the
        // call into a count. The other buffer is passed instead, with a size of 0.
        EXPECT_EQ(convert(src.data(), src.size(), n > 1 ? shorter.data() : exact.data(), n - 1), 0u) << context;
    }
}

TEST(RuvCrtlUtf, RandomCasesAgreeWithPythonCodecs)
{
    int status = 0;
    std::string script = (kSourceDir / "ruvcrtl_utf_oracle.py").string();
    std::string output = RunCommand("python3 '" + script + "' 400", &status);
    // Without a working python3 this test fails; it is not skipped.
    ASSERT_EQ(status, 0) << output;
    std::stringstream lines(output);
    std::string kind, source, expected;
    int checked = 0;
    while (lines >> kind >> source >> expected) {
        std::vector<unsigned> src = ParseHex(source);
        std::string context = kind + " " + source;
        // The source bytes are held as unsigned char so that their values compare well, while the
        // UTF-8 functions take char. The wrapper only changes the pointer type and leaves the
        // destination type open.
        auto u8 = [](auto f) {
            return [f](const unsigned char* s, size_t n, auto* d, size_t size) {
                return f(reinterpret_cast<const char*>(s), n, d, size);
            };
        };
        if (kind == "8to16") {
            CheckConversion<unsigned char, unsigned short>(u8(UTF8_to_UTF16), src, expected, context);
        } else if (kind == "8to32") {
            CheckConversion<unsigned char, unsigned int>(u8(UTF8_to_UTF32), src, expected, context);
        } else if (kind == "16to8") {
            CheckConversion<unsigned short, char>(UTF16_to_UTF8, src, expected, context);
        } else if (kind == "16to32") {
            CheckConversion<unsigned short, unsigned int>(UTF16_to_UTF32, src, expected, context);
        } else if (kind == "32to16") {
            CheckConversion<unsigned int, unsigned short>(UTF32_to_UTF16, src, expected, context);
        } else if (kind == "32to8") {
            CheckConversion<unsigned int, char>(UTF32_to_UTF8, src, expected, context);
        } else {
            ADD_FAILURE() << "unknown kind " << kind;
        }
        ++checked;
    }
    // Six kinds with 400 cases each. The loop ends quietly when a line cannot be read, so the
    // total shows that the output was complete.
    EXPECT_EQ(checked, 2400);
}

// Returns the whole buffer, one unit longer than the size passed on. Because of that extra unit
// the pointer is not null even for size 0, so the call is a conversion without room and not a
// request to count.
std::vector<unsigned> To16(const char* bytes, size_t srcLen, size_t destSize, size_t* result)
{
    std::vector<unsigned short> dest(destSize + 1, 0x7777);
    *result = UTF8_to_UTF16(bytes, srcLen, dest.data(), destSize);
    return std::vector<unsigned>(dest.begin(), dest.end());
}

TEST(RuvCrtlUtf, WholeTextRules)
{
    // A length of -1 means up to and including the terminator, which then counts in the result: AB
    // gives 3. With an explicit length of 2, ABC gives 2 and no terminator is added.
    const size_t all = static_cast<size_t>(-1);
    // A conversion gives the whole text or 0: a sequence cut short, a stray continuation byte or
    // too little room fails it all. Some odd input passes: C0 80 gives a zero unit without ending
    // the text, an encoded surrogate half is kept, and a value above 0x10FFFF is dropped while the
    // A behind it stays. A real zero byte ends the text even when the given length goes further.
    struct Case {
        const char* bytes;
        size_t srcLen;
        size_t destSize;
        size_t result;
        std::vector<unsigned> units;  // the destination's first `result` units
    } cases[] = {
        {"AB", all, 8, 3, {0x41, 0x42, 0}},
        {"\xC3\xA9", all, 8, 2, {0xE9, 0}},
        {"\xF0\x9F\x98\x80", all, 8, 3, {0xD83D, 0xDE00, 0}},
        {"\x80" "A", all, 8, 0, {}},
        {"\xC3", all, 8, 0, {}},
        {"\xC3" "A", all, 8, 0, {}},
        {"\xC0\x80" "A", all, 8, 3, {0, 0x41, 0}},
        {"\xED\xA0\x80", all, 8, 2, {0xD800, 0}},
        {"\xF4\x90\x80\x80" "A", all, 8, 2, {0x41, 0}},
        {"\xF8\x88\x80\x80\x80", all, 8, 0, {}},
        {"ABC", 2, 8, 2, {0x41, 0x42}},
        {"ABC", all, 3, 0, {}},
        {"ABC", all, 4, 4, {0x41, 0x42, 0x43, 0}},
        {"\xE2\x82\xAC", 2, 8, 0, {}},
        {"A\0B", 3, 8, 2, {0x41, 0}},
        {"", all, 8, 1, {0}},
        {"A", 0, 8, 0, {}},
        {"A", all, 0, 0, {}},
        {"\xF0\x9F\x98\x80", all, 1, 0, {}},
        {"0123456789abcdef0123456789", all, 32, 27,
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f',
          '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0}},
    };
    for (const auto& c : cases) {
        size_t result = 0;
        std::vector<unsigned> dest = To16(c.bytes, c.srcLen, c.destSize, &result);
        EXPECT_EQ(result, c.result) << c.bytes;
        for (size_t i = 0; i < c.units.size() && result; ++i) {
            EXPECT_EQ(dest[i], c.units[i]) << c.bytes << " at " << i;
        }
        // Cases with result 0 are left out, since some fail only for lack of room and would give a
        // real count here: ABC needs 4 units.
        if (c.result != 0) {
            EXPECT_EQ(UTF8_to_UTF16(c.bytes, c.srcLen, nullptr, 0), c.result) << c.bytes;
        }
    }

    char out[8];
    const unsigned short lone[] = {0xD83D, 0x41, 0};
    EXPECT_EQ(UTF16_to_UTF8(lone, all, out, 8), 0u);
    const unsigned short euro[] = {0x20AC, 0};
    // The euro sign takes three bytes and the terminator one, so 3 bytes are too few and 4 are
    // just enough.
    EXPECT_EQ(UTF16_to_UTF8(euro, all, out, 3), 0u);
    EXPECT_EQ(UTF16_to_UTF8(euro, all, out, 4), 4u);
    EXPECT_EQ(std::string(out, 4), std::string("\xE2\x82\xAC\0", 4));
    EXPECT_EQ(UTF16_to_UTF8(euro, all, nullptr, 0), 4u);
    const unsigned short ffff[] = {0xFFFF, 0};
    EXPECT_EQ(UTF16_to_UTF8(ffff, all, out, 8), 4u);
    EXPECT_EQ(std::string(out, 4), std::string("\xEF\xBF\xBF\0", 4));
    const unsigned short lowFirst[] = {0xDE00, 0xD83D, 0};
    EXPECT_EQ(UTF16_to_UTF8(lowFirst, all, out, 8), 0u);
    const unsigned short cut[] = {0x41, 0xD83D, 0xDE00};
    // A length of 2 ends between the halves of the pair and fails. With 3 the result is one byte
    // for the A and four for the pair.
    EXPECT_EQ(UTF16_to_UTF8(cut, 2, out, 8), 0u);
    EXPECT_EQ(UTF16_to_UTF8(cut, 3, out, 8), 5u);

    unsigned short u16[4];
    const unsigned int cps[] = {0xFFFF, 0x1F600, 0x110000, 0x80000000u, 0xD800, 0};
    EXPECT_EQ(UTF32_to_UTF16(cps, all, u16, 4), 0u);
    std::vector<unsigned short> big(8);
    // 0xFFFF gives one unit, 0x1F600 two, the two values above 0x10FFFF none, 0xD800 one and the
    // terminator one, which makes 5. That is why the buffer of 4 above fails.
    EXPECT_EQ(UTF32_to_UTF16(cps, all, big.data(), 8), 5u);
    EXPECT_EQ(FromUnits(big.data(), 5), (U16{0xFFFF, 0xD83D, 0xDE00, 0xD800, 0}));

    unsigned int u32[8];
    // In UTF-32 the four-byte value 0x1FFFFF is kept, although it lies beyond the range that
    // UTF-16 can hold.
    EXPECT_EQ(UTF8_to_UTF32("\xF7\xBF\xBF\xBF\xC0\x80", all, u32, 8), 3u);
    EXPECT_EQ(u32[0], 0x1FFFFFu);
    EXPECT_EQ(u32[1], 0u);
    EXPECT_EQ(UTF32_to_UTF8(cps, all, out, 8), 0u);
    // 3 + 4 + 3 + 1 bytes for the values that are kept, so the buffer of 8 in the line above
    // cannot hold them.
    EXPECT_EQ(UTF32_to_UTF8(cps, all, nullptr, 0), 11u);
    EXPECT_EQ(UTF8_to_UTF16(nullptr, all, nullptr, 0), 0u);
}

TEST(RuvCrtlUtf, OneCharacter)
{
    // After a bad sequence only the lead byte and the continuation bytes that belong to it are
    // consumed: E2 82 followed by A uses two bytes, so the A is read next as a character of its
    // own.
    struct Case {
        const char* bytes;
        size_t length;
        unsigned cp;
        size_t consumed;
    } cases[] = {
        {"A", 1, 0x41, 1},
        {"\xC3\xA9", 2, 0xE9, 2},
        {"\xE2\x82\xAC", 3, 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 4, 0x1F600, 4},
        {"\xC0\x80", 2, 0, 2},
        {"\xE2\x82" "A", 3, RUV_UTF_INVALID, 2},
        {"\xE2" "AA", 3, RUV_UTF_INVALID, 1},
        {"\xC3\xA9", 1, RUV_UTF_INVALID, 1},
        {"\xF0\x9F\x98", 3, RUV_UTF_INVALID, 3},
        {"\x80\x80", 2, RUV_UTF_INVALID, 1},
        {"\xF8\x80", 2, RUV_UTF_INVALID, 1},
        {"\xFF", 1, RUV_UTF_INVALID, 1},
    };
    for (const auto& c : cases) {
        // A heap copy without a terminator, so reading past the given end would leave the
        // allocation.
        std::vector<char> exact(c.bytes, c.bytes + c.length);
        unsigned cp = 0;
        const char* next = UTF8_to_UTF32_char(&cp, exact.data(), exact.data() + exact.size());
        EXPECT_EQ(cp, c.cp) << c.bytes;
        EXPECT_EQ(static_cast<size_t>(next - exact.data()), c.consumed) << c.bytes;
    }
    unsigned cp = 0;
    const char empty[1] = {'A'};
    // An empty range gives the invalid mark and does not move the pointer, so a loop has to test
    // for the end itself.
    EXPECT_EQ(UTF8_to_UTF32_char(&cp, empty, empty), empty);
    EXPECT_EQ(cp, RUV_UTF_INVALID);

    // The calls walk through a pair, a lone low half, an A and a high half with nothing behind it.
    // Each invalid half uses one unit.
    const unsigned short units[] = {0xD83D, 0xDE00, 0xDE00, 0x41, 0xD83D};
    EXPECT_EQ(UTF16_to_UTF32_char(&cp, units, units + 5), units + 2);
    EXPECT_EQ(cp, 0x1F600u);
    EXPECT_EQ(UTF16_to_UTF32_char(&cp, units + 2, units + 5), units + 3);
    EXPECT_EQ(cp, RUV_UTF_INVALID);
    EXPECT_EQ(UTF16_to_UTF32_char(&cp, units + 3, units + 5), units + 4);
    EXPECT_EQ(cp, 0x41u);
    EXPECT_EQ(UTF16_to_UTF32_char(&cp, units + 4, units + 5), units + 5);
    EXPECT_EQ(cp, RUV_UTF_INVALID);
    EXPECT_EQ(UTF16_to_UTF32_char(&cp, units, units + 1), units + 1);
    EXPECT_EQ(cp, RUV_UTF_INVALID);

    unsigned short w[2] = {0x7777, 0x7777};
    EXPECT_EQ(UTF32_to_UTF16_char(w, w + 2, 0x1F600), w + 2);
    EXPECT_EQ(w[0], 0xD83D);
    EXPECT_EQ(w[1], 0xDE00);
    w[0] = w[1] = 0x7777;
    // With room for one unit the high half is still written and the end is returned, so a caller
    // who needs whole characters has to make room for two first.
    EXPECT_EQ(UTF32_to_UTF16_char(w, w + 1, 0x1F600), w + 1);
    EXPECT_EQ(w[0], 0xD83D);
    EXPECT_EQ(w[1], 0x7777);
    // A value above 0x10FFFF is not written, and the pointer comes back unchanged.
    EXPECT_EQ(UTF32_to_UTF16_char(w, w + 2, 0x110000), w);
    // A null end means no limit, and the distance moved is the length needed. With a null start as
    // well, the address itself is the size: two units of two bytes, hence 4.
    EXPECT_EQ(UTF32_to_UTF16_char(w, nullptr, 0x1F600), w + 2);
    EXPECT_EQ(UTF32_to_UTF16_char(w, w, 0x41), w);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(UTF32_to_UTF16_char(nullptr, nullptr, 0x1F600)), 4u);

    char b[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(UTF32_to_UTF8_char(b, b + 4, 0x20AC), b + 3);
    EXPECT_EQ(std::string(b, 4), "\xE2\x82\xACx");
    // Only two of the three bytes fit, and the result is the end of the room.
    EXPECT_EQ(UTF32_to_UTF8_char(b, b + 2, 0x20AC), b + 2);
    EXPECT_EQ(UTF32_to_UTF8_char(b, b + 4, 0x110000), b);
    EXPECT_EQ(UTF32_to_UTF8_char(b, nullptr, 0x10FFFF), b + 4);
    EXPECT_EQ(UTF32_to_UTF8_char(b, nullptr, 0x7F), b + 1);
}

TEST(RuvCrtlUtf, TruncatedInputNeverReadsPastItsLength)
{
    const char text[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    // The array size counts the terminator, so the lengths run from 1 to 11 and never include it.
    for (size_t len = 1; len < sizeof(text); ++len) {
        // Heap copies of exactly len bytes let the sanitizer catch any over-read.
        std::unique_ptr<char[]> src(new char[len]);
        memcpy(src.get(), text, len);
        std::vector<unsigned short> dest(len + 1);
        size_t n = UTF8_to_UTF16(src.get(), len, dest.data(), dest.size());
        // The characters end after 1, 3, 6, 10 and 11 bytes. Any other length cuts one of them,
        // and the conversion then gives 0.
        bool boundary = len == 1 || len == 3 || len == 6 || len == 10 || len == 11;
        EXPECT_EQ(n != 0, boundary) << len;
        std::vector<unsigned int> d32(len + 1);
        EXPECT_EQ(UTF8_to_UTF32(src.get(), len, d32.data(), d32.size()) != 0, boundary) << len;
    }
}

// ---------------------------------------------------------------------------
// Locale conversions

class RuvCrtlLocale : public testing::Test {
protected:
    void SetUp() override
    {
        const char* current = setlocale(LC_ALL, nullptr);
        // The name is copied because a later setlocale call may overwrite the text the pointer
        // refers to.
        saved_ = current ? current : "C";
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow, also
    // after a skipped or failed body.
    void TearDown() override { setlocale(LC_ALL, saved_.c_str()); }
    std::string saved_;
};

TEST_F(RuvCrtlLocale, Utf8Locale)
{
    if (!setlocale(LC_ALL, "C.UTF-8")) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    unsigned short w[8];
    std::fill(std::begin(w), std::end(w), 0x7777);
    EXPECT_EQ(ruv_a2w(w, 8, "a\xC3\xA9\xF0\x9F\x98\x80"), 5u);
    EXPECT_EQ(FromUnits(w, 6), (U16{u'a', 0xE9, 0xD83D, 0xDE00, 0, 0x7777}));
    // Without a destination the result is room enough, not the exact need: three bytes plus one
    // gives 4, while the text takes only 3 units with its terminator. A size of 0 is treated the
    // same way.
    EXPECT_EQ(ruv_a2w(nullptr, 0, "a\xC3\xA9"), 4u);
    EXPECT_EQ(ruv_a2w(w, 0, "abc"), 4u);
    // A full buffer has no terminator, as with the formatter.
    EXPECT_EQ(ruv_a2w(w, 2, "abc"), 2u);
    EXPECT_EQ(FromUnits(w, 2), U16(u"ab"));
    EXPECT_EQ(ruv_a2w(w, 8, "a\xFF"), 0u);
    w[0] = 0x7777;
    EXPECT_EQ(ruv_a2w(w, 8, nullptr), 0u);
    EXPECT_EQ(w[0], 0);

    char a[16];
    std::fill(std::begin(a), std::end(a), 'X');
    // 1 + 2 + 4 bytes and the terminator make 8, and the ninth byte is untouched.
    EXPECT_EQ(ruv_w2a(a, 16, W(u"a\u00E9\U0001F600")), 8u);
    EXPECT_EQ(std::string(a, 9), std::string("a\xC3\xA9\xF0\x9F\x98\x80\0X", 9));
    EXPECT_EQ(ruv_w2a(nullptr, 0, W(u"a\u00E9")), 4u);
    std::fill(std::begin(a), std::end(a), 'X');
    // The a and the two bytes of the accented letter fill the three places, which leaves none for
    // the b or a terminator.
    EXPECT_EQ(ruv_w2a(a, 3, W(u"a\u00E9b")), 3u);
    EXPECT_EQ(std::string(a, 4), "a\xC3\xA9X");
    EXPECT_EQ(ruv_w2a(a, 16, W(u"a\xD800")), 0u);
    a[0] = 'X';
    EXPECT_EQ(ruv_w2a(a, 16, nullptr), 0u);
    EXPECT_EQ(a[0], 0);

    // Texts longer than the stack buffers take the heap path.
    std::string longText(1000, 'q');
    std::vector<unsigned short> longWide(1001);
    EXPECT_EQ(ruv_a2w(longWide.data(), longWide.size(), longText.c_str()), 1001u);
    std::vector<char> back(1001);
    EXPECT_EQ(ruv_w2a(back.data(), back.size(), longWide.data()), 1001u);
    EXPECT_EQ(std::string(back.data()), longText);
}

TEST_F(RuvCrtlLocale, CLocaleRefusesWhatItCannotRepresent)
{
    setlocale(LC_ALL, "C");
    char a[8];
    EXPECT_EQ(ruv_w2a(a, 8, W(u"abc")), 4u);
    EXPECT_STREQ(a, "abc");
    // Outside ASCII this locale has no form for a character, and the whole text is refused, also
    // when only the size is asked for.
    EXPECT_EQ(ruv_w2a(a, 8, W(u"\u20AC")), 0u);
    EXPECT_EQ(ruv_w2a(nullptr, 0, W(u"\u20AC")), 0u);
}

} // namespace

namespace {

// The last field counts characters replaced, not bytes written: one ligature that becomes fi
// counts as 1.
struct TSubstCase {
    const char16_t* text;
    const char* expected;
    size_t substituted;
};

// Under the C locale a character outside ASCII is written as its compatibility form
// when that is ASCII, else '?'; no text is lost whole.
TEST_F(RuvCrtlLocale, SubstitutingConversionKeepsLettersUnderC)
{
    setlocale(LC_ALL, "C");
    const TSubstCase cases[] = {
        {u"abc", "abc", 0},
        {u"nice\uFB01lelist.sty", "nicefilelist.sty", 1},
        {u"\uFB01 \uFB02 \uFB00 \uFB03 \uFB04 \uFB05 \uFB06", "fi fl ff ffi ffl st st", 7},
        {u"\uFF21\uFF42", "Ab", 2},                 // full-width letters
        {u"Word\u2122 \u2026", "WordTM ...", 2},     // trade mark, ellipsis
        {u"a\u00A0b", "a b", 1},                     // no-break space
        {u"\U0001D400x", "Ax", 1},                   // mathematical bold capital A
        {u"Microsoft\u00AE Word", "Microsoft? Word", 1},
        {u"caf\u00E9 \u20AC", "caf? ?", 2},          // e-acute needs a combining mark
        {u"\u65E5\u672C", "??", 2},
        {u"", "", 0},
    };
    for (const TSubstCase& c : cases) {
        const unsigned short* src = W(c.text);
        // With no destination the result is the exact size including the terminator, and the real
        // call below has to return the same.
        size_t const needed = ruv_w2a_subst(nullptr, 0, src, nullptr);
        EXPECT_EQ(needed, strlen(c.expected) + 1) << c.expected;
        std::vector<char> out(needed + 4, 'X');
        // The start value 99 shows that the count is written even when nothing was replaced.
        size_t substituted = 99;
        EXPECT_EQ(ruv_w2a_subst(out.data(), out.size(), src, &substituted), needed) << c.expected;
        EXPECT_STREQ(out.data(), c.expected);
        EXPECT_EQ(substituted, c.substituted) << c.expected;
    }

    // An unpaired surrogate is a substituted character too.
    const unsigned short lone[] = {'a', 0xD800, 'b', 0};
    char a[16];
    size_t substituted = 0;
    EXPECT_EQ(ruv_w2a_subst(a, sizeof a, lone, &substituted), 4u);
    EXPECT_STREQ(a, "a?b");
    EXPECT_EQ(substituted, 1u);

    // A buffer too small receives whole characters only, without terminator.
    std::fill(std::begin(a), std::end(a), 'X');
    // The ligature gives two bytes and the l a third, which fills the buffer; the e and the
    // terminator are left out.
    EXPECT_EQ(ruv_w2a_subst(a, 3, W(u"\uFB01le"), nullptr), 3u);
    EXPECT_EQ(std::string(a, 4), "filX");
    std::fill(std::begin(a), std::end(a), 'X');
    // The two bytes of the ligature do not fit in one place, so nothing is written, not even its
    // f. With two places, below, it fits.
    EXPECT_EQ(ruv_w2a_subst(a, 1, W(u"\uFB01"), nullptr), 0u);
    EXPECT_EQ(a[0], 'X');
    EXPECT_EQ(ruv_w2a_subst(a, 2, W(u"\uFB01"), nullptr), 2u);
    EXPECT_EQ(std::string(a, 3), "fiX");
    // A size of 0 with a real buffer gives 0 and is not taken as a request for the size.
    EXPECT_EQ(ruv_w2a_subst(a, 0, W(u"ab"), nullptr), 0u);

    // A null text writes an empty text.
    a[0] = 'X';
    EXPECT_EQ(ruv_w2a_subst(a, sizeof a, nullptr, &substituted), 0u);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(substituted, 0u);

    // The strict conversion still refuses such a text.
    EXPECT_EQ(ruv_w2a(nullptr, 0, W(u"\uFB01")), 0u);
}

TEST_F(RuvCrtlLocale, SubstitutingConversionChangesNothingUnderUtf8)
{
    if (!setlocale(LC_ALL, "C.UTF-8")) {
        GTEST_SKIP() << "no C.UTF-8 locale";
    }
    char a[32];
    size_t substituted = 99;
    // 3 + 2 + 3 + 4 bytes and the terminator make 13: the ligature is kept, since this locale can
    // represent it.
    EXPECT_EQ(ruv_w2a_subst(a, sizeof a, W(u"\uFB01\u00AE\u65E5\U0001F600"), &substituted), 13u);
    EXPECT_STREQ(a, "\xEF\xAC\x81\xC2\xAE\xE6\x97\xA5\xF0\x9F\x98\x80");
    EXPECT_EQ(substituted, 0u);
    const unsigned short lone[] = {0xDC00, 'x', 0};
    // A lone surrogate half is no character in UTF-8 either, so it is still replaced and counted.
    EXPECT_EQ(ruv_w2a_subst(a, sizeof a, lone, &substituted), 3u);
    EXPECT_STREQ(a, "?x");
    EXPECT_EQ(substituted, 1u);
}

} // namespace
