// Number formatting of text field values by an AFNumber_Format script line: the grammar of
// the call (spaces, styles, the currency text and its escapes), the number read from the
// value per separator style, rounding, grouping, the negative styles and their colour
// modes, and refusals that leave the output as it was, bounded decimals and magnitudes
// included.
#include <rudadu/annotation/pdfwidget.h>

#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::A;
using vorlex_test::U;
using vorlex_test::U16;

namespace {

using UnitString = RUV::CBasicString<unsigned short>;

// One row of the table that the CaseTable test runs through JSNumberFormat. The value and script
// go in, while the return code and the appended text are checked separately, so a row can tell a
// wrong colour mode from wrong formatting.
struct SFormatCase {
    char const* szName;
    std::u16string value;
    // Built by Call when only the arguments matter, and written out in full when the function
    // name, the spaces around it or the opening parenthesis are what the row tests.
    std::u16string script;
    std::u16string expected; // the text appended; ignored for -1
    // -1 is a refusal. Negative styles 0 and 2 give 0 whatever the sign. The red styles 1 and 3
    // give 1 for a negative value and 2 otherwise, zero included: "-3" under style 3 is 1, "3" is
    // 2.
    int nResult;
};

// Makes a script printable in a failure message. Each unit from 0x80 up becomes one '?', so the
// result is lossy and must not be used for comparing.
std::string Narrow(std::u16string const& s)
{
    std::string text;
    for (char16_t c : s)
        text += c < 0x80 ? static_cast<char>(c) : '?';
    return text;
}

// Copies unit by unit into the string type whose c_str() JSNumberFormat is given here. Nothing is
// converted, so a character such as U+20AC stays a single unit.
U16 Units(std::u16string const& s)
{
    return U16(s.begin(), s.end());
}

// Returns the result code and leaves the text in out. The output is not cleared first, so the
// caller decides what it holds before the call, which is how appending is told from overwriting.
int Format(UnitString& out, std::u16string const& value, std::u16string const& script)
{
    // Both copies are named locals because JSNumberFormat gets bare pointers into them, which must
    // stay valid for the whole call. No length is passed along.
    U16 const v = Units(value);
    U16 const s = Units(script);
    return JSNumberFormat(out, v.c_str(), s.c_str());
}

// Adds only the name and the opening parenthesis. The closing one belongs to szArgs, so a row can
// cut the call short: Call(u"2,0,0") gives "AFNumber_Format(2,0,0".
std::u16string Call(char16_t const* szArgs)
{
    return std::u16string(u"AFNumber_Format(") + szArgs;
}

// The arguments in each script are decimals, separator style, negative style, currency style,
// currency text and placement. A doubled backslash puts the escape itself into the script for the
// parser to decode, while a single one in the expected text is already the character. The
// magnitude limit applies to the scaled number: 1000000000 with 10 decimals needs 10^19, more than
// a signed 64-bit integer holds, and is refused, while 1 with 18 decimals needs 10^18 and passes.
std::vector<SFormatCase> const& Cases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and the strings are assembled once.
    static std::vector<SFormatCase> const s_cases = {
        // The examples a format action is written for.
        {"currency and grouping", u"1234.5", Call(u"2,0,0,0,\"$\",t)"), u"$1,234.50", 0},
        {"decimal comma read and written", u"1234,567", Call(u"2,2,0,0,\"\",t)"), u"1.234,57", 0},
        {"style 2 drops the point", u"1234.567", Call(u"2,2,0,0,\"\",t)"), u"1.234.567,00", 0},
        {"style 2 reads the comma as the decimal point", u"1,234.56", Call(u"5,2,0,0,\"\",f)"), u"1,23456", 0},
        {"leading zero and padding", u"0.05", Call(u"2,0,0,0,\"\",t)"), u"0.05", 0},
        {"zero with decimals", u"0", Call(u"2,0,0,0,\"\",t)"), u"0.00", 0},
        {"zero without decimals", u"0", Call(u"0,0,0,0,\"\",t)"), u"0", 0},
        {"empty decimals count is 0", u"12.6", Call(u",0,0,0,\"\",t)"), u"13", 0},
        {"rounding half up", u"2.5", Call(u"0,0,0,0,\"\",t)"), u"3", 0},
        {"negative rounds towards plus", u"-2.5", Call(u"0,0,0,0,\"\",t)"), u"-2", 0},
        {"small negative rounds to an unsigned zero", u"-0.4", Call(u"0,0,0,0,\"\",t)"), u"0", 0},
        {"negative style 0", u"-1234.5", Call(u"2,0,0,0,\"$\",t)"), u"-$1,234.50", 0},
        {"parentheses in red", u"-3", Call(u"0,0,3,0,\"\",t)"), u"(3)", 1},
        {"red style on a positive value", u"3", Call(u"0,0,3,0,\"\",t)"), u"3", 2},
        {"no sign in red", u"-3", Call(u"0,0,1,0,\"\",t)"), u"3", 1},
        {"red style on zero", u"0", Call(u"0,0,1,0,\"\",t)"), u"0", 2},
        {"parentheses in black", u"-1234567.891", Call(u"1,0,2,0,\"EUR \",t)"), u"(EUR 1,234,567.9)", 0},
        {"no grouping, point", u"1234567.891", Call(u"2,1,0,0,\"\",t)"), u"1234567.89", 0},
        {"no grouping, comma", u"1234567,891", Call(u"2,3,0,0,\"\",t)"), u"1234567,89", 0},
        {"grouping below three digits", u"999", Call(u"0,0,0,0,\"\",t)"), u"999", 0},
        {"grouping at four digits", u"1000", Call(u"0,0,0,0,\"\",t)"), u"1,000", 0},
        {"grouping of many", u"1234567890", Call(u"0,2,0,0,\"\",t)"), u"1.234.567.890", 0},
        {"decimals longer than the digits", u"0.001", Call(u"4,0,0,0,\"\",t)"), u"0.0010", 0},
        {"as many digits as decimals", u"0,25", Call(u"2,2,0,0,\"\",t)"), u"0,25", 0},
        // What the value holds besides the number.
        {"grouping, spaces and currency dropped", u"$ 1,234.5 ", Call(u"2,0,0,0,\"\",t)"), u"1,234.50", 0},
        {"a later minus is dropped", u"12-3", Call(u"0,0,0,0,\"\",t)"), u"123", 0},
        {"minus only first", u" -5", Call(u"0,0,0,0,\"\",t)"), u"5", 0},
        {"no digits formats as zero", u"abc", Call(u"2,0,0,0,\"\",t)"), u"0.00", 0},
        {"a lone minus is zero", u"-", Call(u"1,0,0,0,\"\",t)"), u"0.0", 0},
        {"a second decimal point ends the number", u"1.2.3", Call(u"2,0,0,0,\"\",t)"), u"1.20", 0},
        // Currency text and placement.
        {"unicode escape", u"5", Call(u"0,0,0,0,\"\\u20AC\",t)"), u"\u20AC5", 0},
        {"lower-case hex", u"5", Call(u"0,0,0,0,\"\\u00a3\",t)"), u"\u00A35", 0},
        {"octal escape", u"5", Call(u"0,0,0,0,\"\\044\",t)"), u"$5", 0},
        {"escapes among text", u"5", Call(u"0,0,0,0,\"a\\u0020b\\101 \",t)"), u"a bA 5", 0},
        {"placement f writes no currency", u"5", Call(u"0,0,0,0,\"$\",f)"), u"5", 0},
        {"placement f still decodes", u"5", Call(u"0,0,0,0,\"\\x20\",f)"), u"", -1},
        {"the JavaScript true", u"7", Call(u"0,0,0,0,\"$\",true);"), u"$7", 0},
        {"the JavaScript false", u"7", Call(u"0,0,0,0,\"$\",false);"), u"7", 0},
        // Spaces.
        {"spaces everywhere allowed", u"1234.5",
         u"AFNumber_Format (  2 , 0 , 0 , 0 , \"$\" , true ) ;", u"$1,234.50", 0},
        {"tail not examined", u"1", Call(u"0,0,0,0,\"\",tX garbage"), u"1", 0},
        // Refusals.
        {"empty value", u"", Call(u"2,0,0,0,\"\",t)"), u"", -1},
        {"empty script", u"1", u"", u"", -1},
        {"another function", u"1", u"AFNumber_Keystroke(2,0,0,0,\"\",t)", u"", -1},
        {"name is case-sensitive", u"1", u"afnumber_format(2,0,0,0,\"\",t)", u"", -1},
        {"space before the name", u"1", u" AFNumber_Format(2,0,0,0,\"\",t)", u"", -1},
        {"missing parenthesis", u"1", u"AFNumber_Format 2,0,0,0,\"\",t)", u"", -1},
        {"tab is not a space", u"1", Call(u"2,\t0,0,0,\"\",t)"), u"", -1},
        {"separator style 4", u"1", Call(u"2,4,0,0,\"\",t)"), u"", -1},
        {"negative style 4", u"1", Call(u"2,0,4,0,\"\",t)"), u"", -1},
        {"currency style 9", u"1", Call(u"2,0,0,9,\"\",t)"), u"", -1},
        {"two-digit style", u"1", Call(u"2,00,0,0,\"\",t)"), u"", -1},
        {"unquoted currency", u"1", Call(u"2,0,0,0,$,t)"), u"", -1},
        {"unclosed currency", u"1", Call(u"2,0,0,0,\"$,t)"), u"", -1},
        {"hex escape refused", u"1", Call(u"2,0,0,0,\"\\x20\",t)"), u"", -1},
        {"short unicode escape", u"1", Call(u"2,0,0,0,\"\\u20\",t)"), u"", -1},
        {"non-octal digit", u"1", Call(u"2,0,0,0,\"\\018\",t)"), u"", -1},
        {"escape cut by the quote", u"1", Call(u"2,0,0,0,\"\\04\",t)"), u"", -1},
        {"backslash before the quote", u"1", Call(u"2,0,0,0,\"\\\",t)"), u"", -1},
        {"placement T", u"1", Call(u"2,0,0,0,\"\",T)"), u"", -1},
        {"placement missing", u"1", Call(u"2,0,0,0,\"\","), u"", -1},
        {"arguments missing", u"1", Call(u"2,0,0"), u"", -1},
        {"negative decimals", u"1", Call(u"-2,0,0,0,\"\",t)"), u"", -1},
        // Bounded decimals and magnitudes.
        {"twenty decimals", u"0.0000000000000000001", Call(u"20,1,0,0,\"\",t)"), u"0.00000000000000000010", 0},
        {"eighteen decimals", u"1", Call(u"18,1,0,0,\"\",t)"), u"1.000000000000000000", 0},
        {"decimals 21 refused", u"1", Call(u"21,0,0,0,\"\",t)"), u"", -1},
        {"decimals 400 refused", u"1", Call(u"400,0,0,0,\"\",t)"), u"", -1},
        {"decimals 4000000000 refused", u"1", Call(u"4000000000,0,0,0,\"\",t)"), u"", -1},
        {"decimals as a long run of digits", u"1",
         Call(u"99999999999999999999999999999999999999999999,0,0,0,\"\",t)"), u"", -1},
        {"leading zeros of a small count", u"1", Call(u"0000000000000000002,0,0,0,\"\",t)"), u"1.00", 0},
        {"beyond 32 bits widened", u"12345678901", Call(u"0,0,0,0,\"\",t)"), u"12,345,678,901", 0},
        {"near the 64-bit limit", u"-9000000000000000000", Call(u"0,1,2,0,\"\",t)"), u"(9000000000000000000)", 0},
        {"scaled beyond 64 bits", u"1000000000", Call(u"10,0,0,0,\"\",t)"), u"", -1},
        {"too large for a double", std::u16string(400, u'9'), Call(u"0,0,0,0,\"\",t)"), u"", -1},
        {"too small for a double is zero", u"0." + std::u16string(400, u'0') + u"1", Call(u"2,0,0,0,\"\",t)"),
         u"0.00", 0},
    };
    return s_cases;
}

TEST(PdfNumberFormat, CaseTable)
{
    for (SFormatCase const& c : Cases()) {
        // Names the row in every failure below. The checks are EXPECT, so one bad row does not
        // stop those after it.
        SCOPED_TRACE(c.szName);
        // A fresh, non-empty output for each row: "$5" must end as "was:$5", and a refusal must
        // leave exactly "was:".
        UnitString out(U(u"was:").c_str());
        int const nResult = Format(out, c.value, c.script);
        EXPECT_EQ(nResult, c.nResult) << Narrow(c.script);
        // The text is appended; a refusal leaves the output as it was.
        U16 const expected = U(u"was:") + (c.nResult == -1 ? U16() : Units(c.expected));
        // Compares by size and not up to a terminator, so a surplus unit at the end would fail
        // too.
        EXPECT_EQ(U16(out.data(), out.size()), expected) << A(out.data());
    }
}

// One argument is null at a time and the other is valid, so the -1 can only come from the null.
TEST(PdfNumberFormat, NullArgumentsRefused)
{
    UnitString out;
    U16 const script = Units(Call(u"2,0,0,0,\"\",t)"));
    U16 const value = U(u"1");
    EXPECT_EQ(JSNumberFormat(out, nullptr, script.c_str()), -1);
    EXPECT_EQ(JSNumberFormat(out, value.c_str(), nullptr), -1);
    // Checked once for both calls, as they share the output.
    EXPECT_TRUE(out.empty());
}

// A value of a million digits and a script of a million spaces end in bounded time and
// memory, without writing anything.
TEST(PdfNumberFormat, LongInputs)
{
    UnitString out;
    std::u16string const digits(1000000, u'7');
    // A million sevens lie far beyond the range of a double, as do the 400 nines in the table, so
    // the value is refused.
    EXPECT_EQ(Format(out, digits, Call(u"0,0,0,0,\"\",t)")), -1);
    std::u16string const spaces(1000000, u' ');
    // The three runs of spaces stand before the parenthesis and on both sides of the decimals
    // count, which is 1, so the value "1" becomes "1.0".
    EXPECT_EQ(Format(out, u"1", u"AFNumber_Format" + spaces + u"(" + spaces + u"1" + spaces + u",0,0,0,\"\",t)"), 0);
    // The same output served the refused call above, so an exact "1.0" also shows that the refusal
    // appended nothing.
    EXPECT_EQ(A(out.data()), "1.0");
}

} // namespace
