// The serializer's output form: numbers, names, strings, arrays and dictionaries byte
// for byte, the formatter and the number and string helpers.
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfscanner.h>
#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include "pdfwrite_testutil.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using PDF::CGenerator;
using PDF::CObjectPtr;
using pdfwritetest::CCapture;

namespace {

// Serializes one value through a fresh capture, so no state carries over between calls. The
// line-break switch is a template argument of GenerateValue, which is why a run-time flag needs
// two calls. It reaches the outermost dictionary only; the composite tests below show nested ones
// ignoring it.
std::string Value(CObjectPtr const& value, bool bLineBreaks = true)
{
    CCapture capture;
    if (bLineBreaks)
        capture.Gen().GenerateValue<true>(value);
    else
        capture.Gen().GenerateValue<false>(value);
    return capture.Text();
}

std::string Real(double d)
{
    return Value(CObjectPtr(new PDF::CRealObject(d)));
}

// Passes the pointer on unchanged, so a null name reaches WriteName as null; the escape table
// relies on that.
std::string Name(char const* sz)
{
    CCapture capture;
    capture.Gen().WriteName(sz);
    return capture.Text();
}

// Copies by pointer and length rather than as a C string, so bytes after an embedded zero still
// reach the serializer.
std::string Str(std::string const& bytes)
{
    PDF::CString s;
    s.Copy(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    return Value(CObjectPtr(new PDF::CStringObject(s)));
}

CObjectPtr Int(long long n)
{
    return CObjectPtr(new PDF::CIntegerObject(n));
}

CObjectPtr NameObj(char const* sz)
{
    return CObjectPtr(new PDF::CNameObject(sz));
}

// Formats into a 256-byte array whose size sprintf takes from its type. The returned count must
// equal the length up to the terminator, so each use also checks the return value; a format that
// emits a zero byte would fail here.
template <class... A>
std::string Fmt(char const* szFormat, A... args)
{
    char buffer[256];
    size_t n = CGenerator::sprintf(buffer, szFormat, args...);
    EXPECT_EQ(n, std::strlen(buffer));
    return buffer;
}

// Drives the va_list form with 16-bit text. The result is built from the returned count, not by
// looking for a terminator, so a wrong count shows up as wrong text.
std::u16string Fmt16(char16_t const* szFormat, ...)
{
    unsigned short buffer[256];
    va_list args;
    va_start(args, szFormat);
    size_t n = CGenerator::vsnprintf(buffer, 256, reinterpret_cast<unsigned short const*>(szFormat), args);
    va_end(args);
    return std::u16string(reinterpret_cast<char16_t const*>(buffer), n);
}

} // namespace

TEST(PdfSerializerNumbers, RealsArePlainDecimal)
{
    // The edges matter most here. 9.9999999999996 carries through every nine to 10, and
    // 123456789012.5 rounds its half up to ...013. Negative zero, NaN and magnitudes as small as
    // 1e-39 become a bare 0 without a sign. The switch to a trailing .0 lies between 9.2e18 and
    // 9.3e18, around 2^63.
    struct Case {
        double value;
        char const* expected;
    } const cases[] = {
        {0.0, "0"},
        {1.0, "1"},
        {0.5, "0.5"},
        {100.0, "100"},
        {-2.5, "-2.5"},
        {1e-20, "0.00000000000000000001"},
        {1.0 / 3, "0.333333333333"},
        {2.0 / 3, "0.666666666667"},
        {0.1 + 0.2, "0.3"},
        {3.14159265358979, "3.14159265359"},
        {1e15, "1000000000000000"},
        {123456789012.5, "123456789013"},
        {1234567890123.4, "1234567890123"},
        {12345678901234567.0, "12345678901234600"},
        {9.9999999999996, "10"},
        {-1e-5, "-0.00001"},
        {-0.0, "0"},
        {1e-39, "0"},
        {-1e-39, "0"},
        {NAN, "0"},
        // Beyond the range of reals: the largest value every reader takes back alike.
        {INFINITY, "2147483647"},
        {-INFINITY, "-2147483647"},
        {1e300, "2147483647"},
        {-1e300, "-2147483647"},
        {3.5e38, "2147483647"},
        // Whole reals past 64-bit integers keep a point: readers would take the digits
        // for an integer out of range.
        {3.4e38, "340000000000000000000000000000000000000.0"},
        {-3.4e38, "-340000000000000000000000000000000000000.0"},
        {9.3e18, "9300000000000000000.0"},
        {9.2e18, "9200000000000000000"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Real(c.value), c.expected) << c.value;
}

// A file with the reals, written by the object writer, in object 4; qpdf checks it, and
// mutool and pikepdf (qpdf's library) read the array back.
TEST(PdfSerializerNumbers, OutOfRangeRealsReadBackAlikeInThePeers)
{
    if (!pdfwritetest::HaveTool("qpdf") || !pdfwritetest::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf or mutool is not installed";
    // The first number is what gets written and the second what a reader must return; they differ
    // where the writer clamps or replaces the value, as with 1e300 or NaN.
    struct SCase {
        double value;
        double read;
    } const cases[] = {
        {1e300, 2147483647.0}, {-1e300, -2147483647.0},     {INFINITY, 2147483647.0},
        {-INFINITY, -2147483647.0}, {3.5e38, 2147483647.0}, {-3.5e38, -2147483647.0},
        {2147483647.0, 2147483647.0}, {1e6, 1e6},           {-0.25, -0.25},
        {NAN, 0.0},
    };
    CObjectPtr values(new PDF::CArrayObject());
    for (SCase const& c : cases)
        values->Add(CObjectPtr(new PDF::CRealObject(c.value)));
    CObjectPtr dict(new PDF::CDictionaryObject());
    dict->AddEntry("Values", values);
    // The index plus one becomes the object number, so the serialized dictionary must stay fourth:
    // both readers are asked for object 4 below.
    std::string const objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> >>",
        Value(dict),
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    // The offset is taken before the object is appended, because a cross-reference entry must
    // point at the first digit of "N 0 obj".
    for (size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The table's own position is needed again after startxref. The count is one above the number
    // of objects because entry 0, the head of the free list, is listed too.
    size_t const xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        // A cross-reference entry is exactly 20 bytes, including the space before the newline;
        // with the terminator that makes 21, which fits.
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::string const path = pdfwritetest::WriteTempFile("reals-range.pdf", pdf);

    int status = -1;
    // Error output is merged in, so that the search for WARNING below sees it and a failure prints
    // it.
    std::string out = pdfwritetest::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out << "\n" << objects[3];
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;

    // Reads the numbers between the first '[' and the first ']'. This works for both readers
    // because the dictionary holds a single flat array. Missing or reversed brackets give an empty
    // list, which the caller's size check then reports.
    auto numbers = [](std::string const& text) {
        std::vector<double> read;
        size_t const open = text.find('['), close = text.find(']');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return read;
        char const* p = text.c_str() + open + 1;
        char const* const end = text.c_str() + close;
        while (p < end) {
            char* next = nullptr;
            double d = std::strtod(p, &next);
            // Stops when strtod makes no progress, for instance on text that is no number, or when
            // a number would run past the closing bracket. Without the first test the loop would
            // never end.
            if (next == p || next > end)
                break;
            read.push_back(d);
            p = next;
        }
        return read;
    };
    // The ASSERT leaves only this lambda, so the test goes on to the next reader and still removes
    // the file. It also guards the loop, which indexes both lists together. The tolerance is
    // relative: for the NaN case, expected as 0, it is 0 and the match must be exact.
    auto expectRead = [&](std::string const& peer, std::string const& text) {
        std::vector<double> const read = numbers(text);
        ASSERT_EQ(read.size(), std::size(cases)) << peer << "\n" << text;
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_NEAR(read[i], cases[i].read, std::fabs(cases[i].read) * 1e-9) << peer << " " << cases[i].value;
    };
    // Error output is dropped here, unlike above, because this text is parsed for brackets and
    // numbers.
    out = pdfwritetest::RunCommand("mutool show " + vorlex_test::ShellQuote(path) + " 4 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << out;
    expectRead("mutool", out);

    // Only probes whether the module can be imported. Its absence limits the test to one reader
    // but does not skip it, since the mutool check has already run.
    pdfwritetest::RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null", &status);
    if (status == 0) {
        out = pdfwritetest::RunCommand(
            "/usr/bin/python3 -c 'import sys, pikepdf\n"
            "with pikepdf.open(sys.argv[1]) as pdf:\n"
            "    print(\"[\" + \" \".join(repr(float(v)) for v in pdf.get_object(4, 0).Values) + \"]\")' " +
                vorlex_test::ShellQuote(path) + " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << out;
        expectRead("pikepdf", out);
    } else {
        std::fprintf(stderr, "pikepdf is not installed for /usr/bin/python3; mutool alone reads back\n");
    }
    std::remove(path.c_str());
}

// The seed is fixed, so a failure repeats on the next run. Magnitudes stay below 1e31, far from
// the clamping range, so each value is expected back as itself.
TEST(PdfSerializerNumbers, RandomRealsNeverUseAnExponentAndReadBack)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 5000; ++i) {
        double d = mantissa(rng) * std::pow(10.0, exponent(rng));
        std::string text = Real(d);
        ASSERT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
        double back = std::strtod(text.c_str(), nullptr);
        // Skips only the accuracy check; the check for stray characters, and so for an exponent,
        // has already been made for this value.
        if (std::fabs(d) < 1e-28)
            continue; // fewer than 12 digits remain after the point's leading zeros
        // Rounding to twelve significant digits is off by at most half a unit in the twelfth,
        // 5e-12 of the value at worst, so 1e-11 leaves a margin of two.
        EXPECT_NEAR(back, d, std::fabs(d) * 1e-11) << text;
    }
}

TEST(PdfSerializerNumbers, Integers)
{
    EXPECT_EQ(Value(Int(0)), "0");
    EXPECT_EQ(Value(Int(-1)), "-1");
    // This is 2^32 + 5, so a cut to 32 bits anywhere on the way would print 5.
    EXPECT_EQ(Value(Int(4294967301LL)), "4294967301");
    // The smallest value has no positive counterpart in 64 bits, so a conversion that simply
    // negates first would overflow.
    EXPECT_EQ(Value(Int(LLONG_MIN)), "-9223372036854775808");
    EXPECT_EQ(Value(Int(LLONG_MAX)), "9223372036854775807");
    // Passes an int rather than the long long that Int() passes. The subtraction is needed because
    // 2147483648 does not fit an int.
    EXPECT_EQ(Value(CObjectPtr(new PDF::CIntegerObject(-2147483647 - 1))), "-2147483648");
}

// A '#' must itself be escaped, as #23, or a reader would take it for the start of an escape. Both
// the empty and the null name come out as a lone slash.
TEST(PdfSerializerNames, EscapesInUpperCaseHex)
{
    struct Case {
        char const* name;
        char const* expected;
    } const cases[] = {
        {"Type", "/Type"},
        {"A B#C", "/A#20B#23C"},
        {"a/b", "/a#2Fb"},
        {"\xE9", "/#E9"},
        {"()<>[]{}%", "/#28#29#3C#3E#5B#5D#7B#7D#25"},
        {"tab\there", "/tab#09here"},
        {"~!\"'*+,-.:;=?@\\^_`|", "/~!\"'*+,-.:;=?@\\^_`|"},
        {"\x7F", "/#7F"},
        {"", "/"},
        {nullptr, "/"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Name(c.name), c.expected) << (c.name ? c.name : "(null)");
    EXPECT_EQ(Value(NameObj("A B")), "/A#20B");
}

// Each byte is escaped exactly when the scanner would not read it back as part of a
// name; names many times the buffer's size, escaped or not, come out whole.
TEST(PdfSerializerNames, EveryByteAndLongNames)
{
    static char const kHex[] = "0123456789ABCDEF";
    // Starts at 1 because a zero byte would end the C string that WriteName takes.
    for (int b = 1; b < 256; ++b) {
        // The letters on both sides show that an escape neither swallows nor displaces its
        // neighbours.
        char const sz[] = {'x', static_cast<char>(b), 'y', 0};
        // Works on the int, not the char, so that bytes from 128 up compare as large values even
        // where char is signed. For '/', 0x2F, the expected text is "/x#2Fy".
        bool const bEscape = b <= 32 || b >= 127 || b == '#' || PDF::CScanner::IsDelimiter(b);
        std::string const expected = bEscape ? std::string("/x#") + kHex[b >> 4] + kHex[b & 15] + "y"
                                             : std::string("/x") + static_cast<char>(b) + "y";
        EXPECT_EQ(Name(sz), expected) << b;
    }
    // A space at every seventh position grows the output by two characters each time: 4095 bytes
    // hold 585 spaces and become 5266 characters, slash included.
    for (std::size_t nLength : {4095u, 70000u, 200001u}) {
        std::string name;
        std::string expected = "/";
        for (std::size_t i = 0; i < nLength; ++i) {
            char const c = i % 7 == 3 ? ' ' : static_cast<char>('a' + i % 26);
            name += c;
            expected += c == ' ' ? "#20" : std::string(1, c);
        }
        CCapture capture;
        // Writing three times into one capture makes the second and third names start wherever the
        // previous one ended, and shows that nothing is added between them.
        for (int i = 0; i < 3; ++i)
            capture.Gen().WriteName(name.c_str());
        EXPECT_EQ(capture.Text(), expected + expected + expected) << nLength;
    }
}

// The literal form costs one character for a plain byte, two for a short escape and four for an
// octal one; hex costs two per byte. "abcdef\x07" takes 10 against 14 and stays literal, "a\x07"
// takes 5 against 4 and turns to hex. A lone "(" ties at 2 to 2, so hex is used, and the empty
// string ties as well.
TEST(PdfSerializerStrings, ShorterFormWinsAndTiesAreHex)
{
    struct Case {
        std::string bytes;
        char const* expected;
    } const cases[] = {
        {"Hello (World)", "(Hello \\(World\\))"},
        {std::string("\x00\x01\x02", 3), "<000102>"},
        {"abcdef\x07", "(abcdef\\007)"},
        {"a\x07", "<6107>"},
        {"(", "<28>"},
        {"", "<>"},
        {"a\\b", "(a\\\\b)"},
        {"\r\n", "<0D0A>"},
        {"abc\n", "(abc\\n)"},
        {"abc\b\t\f\r)", "(abc\\b\\t\\f\\r\\))"},
        {"abcdefgh\xC8", "(abcdefgh\\310)"},
        {"\xFF\xFE", "<FFFE>"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Str(c.bytes), c.expected) << c.bytes;
}

TEST(PdfSerializerStrings, LongStringsGrowTheScratchBuffer)
{
    // Covers both forms at the same output size, 200002 characters. The letters stay literal; the
    // control bytes go to hex because an octal escape would take four characters each instead of
    // two.
    std::string big(200000, 'x');
    EXPECT_EQ(Str(big), "(" + big + ")");
    std::string bin(100000, '\x01');
    std::string hex = "<";
    for (size_t i = 0; i < bin.size(); ++i)
        hex += "01";
    hex += ">";
    EXPECT_EQ(Str(bin), hex);
}

TEST(PdfSerializerComposites, ArraysAndDictionaries)
{
    CObjectPtr empty(new PDF::CArrayObject());
    EXPECT_EQ(Value(empty), "[]");

    CObjectPtr array(new PDF::CArrayObject());
    array->Add(Int(1));
    array->Add(CObjectPtr(new PDF::CRealObject(2.5)));
    array->Add(NameObj("N"));
    array->Add(CObjectPtr(new PDF::CStringObject(PDF::CString("s"))));
    array->Add(CObjectPtr(new PDF::CBooleanObject(true)));
    // A null pointer in an array is written as null, not left out, so the elements after it keep
    // their index. Dictionaries treat such an entry differently, as the key order test shows.
    array->Add(CObjectPtr());
    CObjectPtr inner(new PDF::CArrayObject());
    inner->Add(Int(1));
    array->Add(inner);
    array->Add(CObjectPtr(new PDF::CArrayObject()));
    EXPECT_EQ(Value(array), "[1 2.5 /N (s) true null [1] []]");

    CObjectPtr dict(new PDF::CDictionaryObject());
    EXPECT_EQ(Value(dict, true), "<<\n>>");
    EXPECT_EQ(Value(dict, false), "<<>>");
    dict->AddEntry("Type", NameObj("Page"));
    dict->AddEntry("Count", Int(3));
    EXPECT_EQ(Value(dict, true), "<<\n/Type /Page\n/Count 3\n>>");
    EXPECT_EQ(Value(dict, false), "<</Type /Page/Count 3>>");

    // Nested dictionaries are always line-broken.
    CObjectPtr outer(new PDF::CDictionaryObject());
    CObjectPtr nested(new PDF::CDictionaryObject());
    nested->AddEntry("B", Int(1));
    outer->AddEntry("A", nested);
    EXPECT_EQ(Value(outer, false), "<</A <<\n/B 1\n>>>>");
    // Reuses the dictionary already held by the outer one: containers share it, and serializing it
    // once does not change what is written the next time.
    CObjectPtr list(new PDF::CArrayObject());
    list->Add(nested);
    EXPECT_EQ(Value(list, false), "[<<\n/B 1\n>>]");
}

TEST(PdfSerializerComposites, DictionariesKeepKeyOrder)
{
    // Deleting a key gives up its place, so A returns behind C, while B keeps its first place
    // through the replacement. The entry with a null value leaves no trace in the output.
    CObjectPtr dict(new PDF::CDictionaryObject());
    dict->AddEntry("B", Int(1));
    dict->AddEntry("A", Int(2));
    dict->AddEntry("C", Int(3));
    dict->DeleteEntry("A");
    dict->AddEntry("A", Int(4));
    dict->AddEntry("B", Int(5)); // replacing keeps the place
    dict->AddEntry("Empty", CObjectPtr());
    EXPECT_EQ(Value(dict, false), "<</B 5/C 3/A 4>>");
}

TEST(PdfSerializerComposites, DeepAndCyclicValuesAreBounded)
{
    // Builds 5001 nested arrays, with p always on the innermost one. Written in full they would
    // take 10002 characters. The limit of 2100 leaves room for at most 1047 bracket pairs around
    // the null that stands where the writer stops descending.
    CObjectPtr top(new PDF::CArrayObject());
    CObjectPtr p = top;
    for (int i = 0; i < 5000; ++i) {
        CObjectPtr next(new PDF::CArrayObject());
        p->Add(next);
        p = next;
    }
    std::string text = Value(top);
    EXPECT_NE(text.find("null"), std::string::npos);
    EXPECT_LT(text.size(), 2100u);

    // An array that contains itself.
    CObjectPtr cycle(new PDF::CArrayObject());
    cycle->Add(cycle);
    // Returning at all is the main point: without a depth limit this value would recurse until the
    // stack ran out.
    text = Value(cycle);
    EXPECT_NE(text.find("null"), std::string::npos);
    cycle->SetSize(0); // breaks the cycle so the array is freed
}

// The directives differ from C's printf in several ways, so format strings cannot be moved between
// the two without checking.
TEST(PdfSerializerFormatter, Directives)
{
    EXPECT_EQ(Fmt("%d", -2147483647 - 1), "-2147483648");
    EXPECT_EQ(Fmt("%05d", 7), "00007");
    EXPECT_EQ(Fmt("%010d", 42), "0000000042");
    // A width without a leading zero pads nothing, so columns are not aligned with spaces.
    EXPECT_EQ(Fmt("%5d|%3d", 42, 12345), "42|12345");
    EXPECT_EQ(Fmt("%i", 12), "12");
    EXPECT_EQ(Fmt("%ld", 5000000000L), "5000000000");
    // Lower-case x gives upper-case digits too.
    EXPECT_EQ(Fmt("%x", 255), "FF");
    EXPECT_EQ(Fmt("%X %02X %08x", 0xABCDu, 10u, 0xFFFFFFFFu), "ABCD 0A FFFFFFFF");
    EXPECT_EQ(Fmt("%f", 1.0 / 3), "0.333333333333");
    EXPECT_EQ(Fmt("%.2f", 2.456), "2.46");
    // Here the result has four digits in all, 123.5, whereas %.2f above counts places after the
    // point.
    EXPECT_EQ(Fmt("%4.4f", 123.456789), "123.5");
    EXPECT_EQ(Fmt("%.0f", 0.3), "0");
    // The exponent directives write plain decimals as well, so no directive tested here puts an
    // exponent into the output.
    EXPECT_EQ(Fmt("%g %e %G", 1.5, -2.0, 1e-3), "1.5 -2 0.001");
    // Beyond the range of reals, as the object writer writes them.
    EXPECT_EQ(Fmt("%f %g %.2f", 1e300, -HUGE_VAL, 3.5e38), "2147483647 -2147483647 2147483647");
    EXPECT_EQ(Fmt("%s|%s", "abc", static_cast<char const*>(nullptr)), "abc|(null)");
    EXPECT_EQ(Fmt("%10s %05d n", "0000000017", 0), "0000000017 00000 n");
    // %C keeps the low byte of a wide character: 0x142 becomes 0x42, 'B'.
    EXPECT_EQ(Fmt("%c%C", 'A', 0x142), "AB");
    EXPECT_EQ(Fmt("100%%"), "100%");
    // An unknown directive is copied as it stands but still uses up its argument, so %d prints the
    // 6 and not the 5.
    EXPECT_EQ(Fmt("%q%d", 5, 6), "%q6");
    // Backslash escapes are resolved by the formatter itself at run time; the doubled backslashes
    // here reach it as single ones.
    EXPECT_EQ(Fmt("a\\nb\\r\\t\\b\\f"), "a\nb\r\t\b\f");
    // Three octal digits give one byte, so \101 is 'A'. A backslash before a character with no
    // escape meaning, such as z, is dropped and the character kept.
    EXPECT_EQ(Fmt("\\101\\102x\\\\\\z"), "ABx\\z");
    EXPECT_EQ(Fmt("%%PDF-%d.%d", 1, 7), "%PDF-1.7");
    char16_t const euro[] = {'A', 0x20AC, 0x4E00, 0};
    // The euro sign maps to 0x80 as in Windows-1252. U+4E00 has no place in that code page and
    // comes out as 0x95, the bullet.
    EXPECT_EQ(Fmt("%S", reinterpret_cast<unsigned short const*>(euro)), "A\x80\x95");
    EXPECT_EQ(Fmt("%S", static_cast<unsigned short const*>(nullptr)), "(null)");
    // A lone percent sign at the end of the format is dropped.
    EXPECT_EQ(Fmt("end%"), "end");
}

// The return value is the number of characters actually stored, not the length the full text would
// have had as with C's snprintf, so it cannot be used to size a second attempt. The terminator
// always fits: five bytes hold four characters and one byte holds none. A null buffer gives 0
// whatever size is passed.
TEST(PdfSerializerFormatter, BoundedByTheBuffer)
{
    char small[5];
    EXPECT_EQ(CGenerator::sprintf(small, "abcdefgh"), 4u);
    EXPECT_STREQ(small, "abcd");
    char one[1];
    EXPECT_EQ(CGenerator::sprintf(one, "%d", 12345), 0u);
    EXPECT_STREQ(one, "");
    EXPECT_EQ(CGenerator::snprintf(static_cast<char*>(nullptr), 10, "x"), 0u);
}

// In the 16-bit form %s takes 16-bit text and %S takes bytes, the reverse of the narrow form. A
// null pointer also differs: empty for %s, "(null)" for %S.
TEST(PdfSerializerFormatter, Utf16Form)
{
    EXPECT_EQ(Fmt16(u"%d|%f|%.2f|%X", 42, 1.0 / 3, 2.456, 255u), u"42|0.333333333333|2.456|FF");
    char16_t const text[] = {'h', 0x20AC, 0};
    EXPECT_EQ(Fmt16(u"[%s]", text), std::u16string(u"[h\u20AC]"));
    EXPECT_EQ(Fmt16(u"[%s]", static_cast<unsigned short const*>(nullptr)), u"[]");
    // Byte 0x80 widens to the euro sign as in Windows-1252, while 0x81, unassigned there, passes
    // through as U+0081.
    EXPECT_EQ(Fmt16(u"%S", "A\x80\x81"), std::u16string(u"A\u20AC\u0081"));
    EXPECT_EQ(Fmt16(u"%S", static_cast<char const*>(nullptr)), u"(null)");
}

// The size argument counts the terminator, so filling with zeros to size 8 gives seven characters,
// a minus sign included: -42 becomes -000042. Size 11 gives the ten digits of a cross-reference
// offset.
TEST(PdfSerializerHelpers, IntegerTexts)
{
    char buf[24];
    EXPECT_STREQ(CGenerator::ltoa(42, buf, 8, false), "42");
    // The terminator lies in the last byte even for a short text, so callers must use the returned
    // pointer and not assume that the text starts at the buffer. Only the filled form is checked
    // to start there.
    EXPECT_EQ(buf[7], '\0');
    EXPECT_EQ(CGenerator::ltoa(42, buf, 8, true), buf);
    EXPECT_STREQ(buf, "0000042");
    EXPECT_STREQ(CGenerator::i64toa(1234567890123LL, buf, 24, false), "1234567890123");
    EXPECT_STREQ(CGenerator::i64toa(-42, buf, 8, false), "-42");
    EXPECT_STREQ(CGenerator::i64toa(-42, buf, 8, true), "-000042");
    EXPECT_STREQ(CGenerator::i64toa(LLONG_MIN, buf, 24, false), "-9223372036854775808");
    EXPECT_STREQ(CGenerator::i64toa(17, buf, 11, true), "0000000017");
    EXPECT_STREQ(CGenerator::ltoh(255, buf, 5, true), "00FF");
    EXPECT_STREQ(CGenerator::ltoh(0xABC, buf, 8, false), "ABC");
    EXPECT_STREQ(CGenerator::ftoa(-2.5, buf, 24), "-2.5");
}

// Whole reals beyond the readers' 64-bit integers keep a point (a reader takes 39 bare
// digits as an integer out of range); below that they stay bare, as they were written.
TEST(PdfSerializerHelpers, WholeRealsBeyondIntegersKeepAPoint)
{
    char buf[64];
    struct SCase {
        double dValue;
        char const* szText;
    };
    for (SCase const& c : {SCase{5.0, "5"}, SCase{-2147483647.0, "-2147483647"}, SCase{4294967296.0, "4294967296"},
                           SCase{-1e12, "-1000000000000"}, SCase{2.5e9, "2500000000"},
                           SCase{-1e19, "-10000000000000000000.0"}}) {
        SCOPED_TRACE(c.szText);
        EXPECT_STREQ(CGenerator::ftoa(c.dValue, buf, 64), c.szText);
    }
    std::string const big = CGenerator::ftoa(3.4e38, buf, 64);
    // 3.4e38 has 39 digits, and the added ".0" makes 41 characters.
    EXPECT_EQ(big.size(), 41u) << big;
    EXPECT_EQ(big.substr(0, 2), "34");
    EXPECT_EQ(big.substr(big.size() - 2), ".0");
    // No room for the point: the digits as they were, cut to the buffer as before.
    char small[22];
    // The sign, 20 digits and the terminator take exactly 22 bytes; with ".0" it would need 24.
    EXPECT_STREQ(CGenerator::ftoa(-1e19, small, 22), "-10000000000000000000");
}

// A buffer that is too small gets an empty text and the result 0, never a cut string, which would
// lack its closing parenthesis. For "abc" the literal form takes 5 characters plus the terminator,
// so 6 bytes are the least that work. The scratch buffer form needs no size from the caller.
TEST(PdfSerializerHelpers, StringTextsRefuseSmallBuffers)
{
    char buf[16];
    auto const* abc = reinterpret_cast<unsigned char const*>("abc");
    EXPECT_EQ(CGenerator::stoa(abc, 3, buf, 5), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(CGenerator::stoa(abc, 3, buf, 6), 5);
    EXPECT_STREQ(buf, "(abc)");
    CGenerator::TScratchBuffer scratch;
    EXPECT_EQ(CGenerator::stoa(abc, 3, scratch), 5);
    EXPECT_STREQ(scratch.data(), "(abc)");
    EXPECT_EQ(scratch.size(), 65536u);
}

// A minus sign counts wherever it stands among the digits and spaces between digits are skipped,
// but a letter ends the number. Values out of range stop at the limits of long instead of
// wrapping. For reals a second point ends the number, so 1.2.3 reads as 1.2.
TEST(PdfSerializerHelpers, LenientReaders)
{
    EXPECT_EQ(CGenerator::atol("123"), 123);
    EXPECT_EQ(CGenerator::atol("12-3"), -123);
    EXPECT_EQ(CGenerator::atol(" 1 2"), 12);
    EXPECT_EQ(CGenerator::atol("12a3"), 12);
    EXPECT_EQ(CGenerator::atol(nullptr), 0);
    EXPECT_EQ(CGenerator::atol("99999999999999999999999"), LONG_MAX);
    EXPECT_EQ(CGenerator::atol("-99999999999999999999999"), LONG_MIN);
    EXPECT_EQ(CGenerator::atol("-9223372036854775808"), LONG_MIN);
    EXPECT_DOUBLE_EQ(CGenerator::atof("3.25"), 3.25);
    EXPECT_DOUBLE_EQ(CGenerator::atof("-1.5"), -1.5);
    EXPECT_DOUBLE_EQ(CGenerator::atof("1.2.3"), 1.2);
    EXPECT_DOUBLE_EQ(CGenerator::atof(nullptr), 0.0);
}

// --- Indirect objects ------------------------------------------------------------------

namespace {

using pdfwritetest::CTestFile;
using pdfwritetest::MemoryData;

// Fifteen bytes: the version line and a comment line of four bytes above 127. StoreObject puts
// this ahead of the first object, while calling GenerateObject directly does not, so the tests
// below expect it only after StoreObject.
std::string const kHeader14 = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

// A stream whose data cannot be read.
class CFailingStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    using RUV::CObject::IsValid;

protected:
    bool OnIsValid() const override { return true; }
    // Claims ten bytes and reports itself valid, so the failure appears only once the data is
    // read.
    int64_t OnGetLength() const override { return 10; }
    bool OnIsSeekable() const override { return true; }
    bool OnReset() override { return true; }
    bool OnSkip(uint64_t) override { return false; }
    int64_t OnTell() const override { return 0; }
    bool OnSeek(int64_t) override { return false; }
    uint64_t OnGetPreferredBufferSize() const override { return 8192; }
    uint64_t OnRead(unsigned char*, uint64_t) override { return 0; }
    // The signed read can report an error as -1; the unsigned OnRead above can only return 0,
    // which looks like the end of the data.
    int64_t OnRead2(unsigned char*, uint64_t) override { return -1; }
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }
};

// Decodes Flate data to the end. A zero count is the only stop, so broken data shows as text that
// is too short or wrong in the caller's comparison, not as an error here.
std::string Inflate(std::string const& data)
{
    RUV::CObjectPtr<RUV::CMemoryStream> source(new RUV::CMemoryStream(data.data(), data.size()));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> decoder(new RUV::CFlateDecodeFilter(source.get(), nullptr, false));
    std::string out;
    unsigned char buffer[4096];
    uint64_t n;
    while ((n = decoder->Read(buffer, sizeof buffer)) > 0)
        out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

} // namespace

TEST(PdfSerializerObjects, StreamWithKnownLength)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin());
    CObjectPtr object = file.CreateObject(5, 0, PDF::eObjStmCategoryNone);
    // The dictionary is left empty; the /Length entry in the expected text is added by the writer.
    object->SetValueObject(CObjectPtr(new PDF::CDictionaryObject()));
    object->SetStreamObject(MemoryData("hello world"));
    ASSERT_TRUE(file.StoreObject(object, false));
    std::string const body = "5 0 obj\n<<\n/Length 11\n>>\nstream\nhello world\nendstream\nendobj\n";
    EXPECT_EQ(file.Bytes(), kHeader14 + body);
    EXPECT_EQ(object->Tell(), static_cast<long long>(kHeader14.size()));
    EXPECT_FALSE(object->IsDirty());
    EXPECT_EQ(file.GetXRefTable().GetEntry(5).m_nOffset, static_cast<long long>(kHeader14.size()));

    // The data now refers to the written bytes.
    auto* pEmbedded = dynamic_cast<PDF::CEmbeddedStreamObject*>(object->GetStreamObject().get());
    ASSERT_NE(pEmbedded, nullptr);
    // The header takes 15 bytes and the object's text before the data 32, so the data starts at
    // offset 47.
    EXPECT_EQ(pEmbedded->GetOffset(), static_cast<long long>(kHeader14.size() + body.find("hello")));
    EXPECT_EQ(pEmbedded->GetDataLength(), 11);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> data(object->GetStream());
    EXPECT_EQ(pdfwritetest::StreamBytes(data.get()), "hello world");

    // Clean now: storing again writes nothing.
    size_t nLength = file.Bytes().size();
    EXPECT_TRUE(file.StoreObject(object, false));
    EXPECT_EQ(file.Bytes().size(), nLength);
}

// The encoded size is not known when the dictionary goes out, so /Length refers to a second object
// that is written once the data has been counted. Object number 0 asks for the next free number:
// the stream becomes 1 and its length 2.
TEST(PdfSerializerObjects, EncodedStreamGetsAnIndirectLengthRightAfterIt)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin());
    CObjectPtr object = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    object->AddEntry("Type", pdfwritetest::Name("XObject"));
    std::string const text(5000, 'a');
    RUV::CObjectPtr<RUV::CMemoryStream> source(new RUV::CMemoryStream(text.data(), text.size()));
    ASSERT_TRUE(object->Encode(source.get(), "FlateDecode", CObjectPtr()));
    ASSERT_TRUE(file.StoreObject(object, false));
    std::string bytes = file.Bytes().substr(kHeader14.size());
    std::string const head = "1 0 obj\n<<\n/Type /XObject\n/Filter /FlateDecode\n/Length 2 0 R\n>>\nstream\n";
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    size_t nEnd = bytes.find("\nendstream\nendobj\n2 0 obj\n");
    ASSERT_NE(nEnd, std::string::npos);
    std::string data = bytes.substr(head.size(), nEnd - head.size());
    EXPECT_EQ(Inflate(data), text);
    // 26 is the length of the text searched for above, so this compares what follows "2 0 obj"
    // with the number of data bytes actually found.
    EXPECT_EQ(bytes.substr(nEnd + 26), std::to_string(data.size()) + "\nendobj\n");
    CObjectPtr length = file.GetObject(2, 0);
    EXPECT_FALSE(length->IsDirty());
    // A length object left locked would be passed over by later writes, as the next test shows for
    // locked objects.
    EXPECT_FALSE(length->IsLocked());
}

TEST(PdfSerializerObjects, NothingToWriteForCleanOrLockedObjects)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin());
    CObjectPtr object = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    object->AddEntry("A", pdfwritetest::Int(1));
    object->Lock();
    // Skipping a locked object counts as success. It stays dirty, so it is not lost: the same call
    // writes it after Unlock.
    EXPECT_TRUE(file.Gen().GenerateObject(object));
    EXPECT_EQ(file.Bytes(), "");
    EXPECT_TRUE(object->IsDirty());
    object->Unlock();
    EXPECT_TRUE(file.Gen().GenerateObject(object));
    EXPECT_EQ(file.Bytes(), "1 0 obj\n<<\n/A 1\n>>\nendobj\n");
    EXPECT_TRUE(file.Gen().GenerateObject(object));
    EXPECT_TRUE(file.Gen().GenerateObject(CObjectPtr()));
    EXPECT_TRUE(file.Gen().GenerateObject(pdfwritetest::Int(3))); // not an indirect object
    EXPECT_EQ(file.Bytes(), "1 0 obj\n<<\n/A 1\n>>\nendobj\n");
}

// On failure the closing keywords are not written, and the object stays dirty with the very same
// data object, so nothing is lost in memory. The caller has to act on the false result, because
// output may already have begun.
TEST(PdfSerializerObjects, UnreadableDataFailsAndKeepsTheData)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin());
    CObjectPtr object = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    object->SetValueObject(CObjectPtr(new PDF::CDictionaryObject()));
    CObjectPtr data(new PDF::CStreamObject(new CFailingStream()));
    object->SetStreamObject(data);
    EXPECT_FALSE(file.Gen().GenerateObject(object));
    std::string bytes = file.Bytes();
    EXPECT_EQ(bytes.find("endstream"), std::string::npos);
    EXPECT_EQ(bytes.find("endobj"), std::string::npos);
    EXPECT_TRUE(object->IsDirty());
    EXPECT_EQ(object->GetStreamObject().get(), data.get());
}

TEST(PdfSerializerObjects, WithoutFileTheEncodedLengthIsDirect)
{
    CCapture capture;
    // An indirect object of no file, as content writers make them.
    CObjectPtr object(new PDF::CIndirectObject(7, 0, nullptr, -1, PDF::eObjStmCategoryNone));
    object->AddEntry("K", pdfwritetest::Int(1));
    std::string const text(3000, 'z');
    RUV::CObjectPtr<RUV::CMemoryStream> source(new RUV::CMemoryStream(text.data(), text.size()));
    ASSERT_TRUE(object->Encode(source.get(), "FlateDecode", CObjectPtr()));
    ASSERT_TRUE(capture.Gen().GenerateObject(object));
    std::string bytes = capture.Text();
    std::string const head = "7 0 obj\n<<\n/K 1\n/Filter /FlateDecode\n/Length ";
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    size_t nLengthEnd = bytes.find('\n', head.size());
    long nLength = std::atol(bytes.substr(head.size(), nLengthEnd - head.size()).c_str());
    // The first match is the keyword before the data, since "endstream" comes only after it; 7
    // skips the keyword and its newline.
    size_t nData = bytes.find("stream\n") + 7;
    EXPECT_EQ(Inflate(bytes.substr(nData, static_cast<size_t>(nLength))), text);
    // Exactly the closing keywords must remain, which proves that the written length is neither
    // short nor long by even one byte.
    EXPECT_EQ(bytes.substr(nData + static_cast<size_t>(nLength)), "\nendstream\nendobj\n");
    // The object keeps its data.
    EXPECT_TRUE(object->IsStream());
}

TEST(PdfSerializerObjects, ObjectStreamMembersHaveNoFrame)
{
    CCapture capture(true);
    CObjectPtr object(new PDF::CIndirectObject(9, 0, nullptr, -1, 0));
    object->AddEntry("Type", pdfwritetest::Name("Font"));
    ASSERT_TRUE(capture.Gen().GenerateObject(object));
    EXPECT_EQ(capture.Text(), "<<\n/Type /Font\n>>\n");
    // Still the -1 given to the constructor: a member's position inside an object stream is not an
    // offset in the file.
    EXPECT_EQ(object->Tell(), -1); // no offset recorded
}

TEST(PdfSerializerObjects, ReferencesAndEmptyStreams)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin());
    CObjectPtr target = file.CreateObject(12, 0, PDF::eObjStmCategoryNone);
    CObjectPtr array(new PDF::CArrayObject());
    // An indirect object inside a container is written as a reference, not by its value, so the
    // target needs no content. The special trailer object has no number to refer to and becomes
    // null.
    array->Add(target);
    CObjectPtr trailer(new PDF::CIndirectObject(PDF::CIndirectObject::eSpecialTrailer, &file, 0));
    array->Add(trailer);
    CCapture capture;
    capture.Gen().GenerateValue<true>(array);
    EXPECT_EQ(capture.Text(), "[12 0 R null]");

    // A stream object without data is still written as an (empty) stream.
    CObjectPtr object = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    object->SetValueObject(CObjectPtr(new PDF::CDictionaryObject()));
    object->SetStreamObject(CObjectPtr(new PDF::CStreamObject(nullptr)));
    ASSERT_TRUE(file.Gen().GenerateObject(object));
    // The number 13 follows the explicit 12 above. The empty line is the newline written before
    // endstream; it is not part of the data, so the length is 0.
    EXPECT_EQ(file.Bytes(), "13 0 obj\n<<\n/Length 0\n>>\nstream\n\nendstream\nendobj\n");
}
