// JSON values, reader and writer. The reader and writer are checked against Python's
// json module (ruvjson_oracle.py) and jq on the same texts, hostile ones included.
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvjson.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvtextstream.h>

#include <gtest/gtest.h>

#include "vorlex_test_env.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using RUV::JSON::CValue;
namespace JSON = RUV::JSON;

namespace {

using u16 = unsigned short;
using W = std::vector<u16>;

// A terminated UTF-16 text.
W U(std::u16string_view text)
{
    // The view need not be terminated, so its units are copied and the zero added here. A zero
    // unit inside the text is copied too, but code that looks for the terminator stops at it.
    W w(text.begin(), text.end());
    w.push_back(0);
    return w;
}

// Takes n units whatever they are, so a zero unit inside a string survives. The one-argument form
// below ends at the first zero.
std::u16string S(u16 const* p, uint64_t n)
{
    return std::u16string(p, p + n);
}

std::u16string S(u16 const* p)
{
    return S(p, ruv_wcslen(p));
}

// Readable form for failure messages: ASCII as is, the rest as \uXXXX.
std::string Show(std::u16string const& text)
{
    std::string out;
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // A backslash, the u, four digits and the terminator take seven bytes.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// Two bytes a unit, low byte first: U+00E9 gives e900. Surrogates are dumped unit by unit, so lone
// ones reach the oracle unharmed, and the result has no line breaks, which lets one text fill one
// line of the oracle's input.
std::string Hex16(std::u16string const& text)
{
    std::string out;
    char buf[8];
    for (char16_t c : text) {
        std::snprintf(buf, sizeof buf, "%02x%02x", c & 0xFF, (c >> 8) & 0xFF);
        out += buf;
    }
    return out;
}

std::string HexBytes(std::string const& bytes)
{
    std::string out;
    char buf[4];
    // The unsigned type matters: a plain char above 7F may be negative and would print as ffffff..
    // instead of two digits.
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// The outcome of one TryRead. After an error nCode and message are filled and value stays null;
// after success they keep their initial values.
struct CReadResult {
    bool bOk = false;
    int nCode = 0;
    std::string message;
    CValue value;
};

// Turns the reader's exception into data, so that tables of good and bad texts can be checked in
// one loop.
CReadResult TryRead(std::u16string_view text)
{
    CReadResult result;
    // Named, not a temporary inside the call, so the units stay alive for as long as the reader
    // runs over them.
    W const w = U(text);
    try {
        result.value = CValue::Read(w.data());
        result.bOk = true;
    } catch (JSON::CError* pError) {
        result.nCode = pError->GetErrorCode();
        // The error is thrown as a pointer and belongs to whoever catches it: copy the message
        // first, then delete.
        std::u16string const m = S(pError->GetMessage());
        // Narrows each unit to a char, which suits messages in ASCII.
        result.message.assign(m.begin(), m.end());
        delete pError;
    }
    return result;
}

// The canonical form shared with the oracle script.
std::string Canon(CValue const& v)
{
    char buf[40];
    switch (v.GetType()) {
    case JSON::eNull:
        return "n";
    case JSON::eTrue:
        return "t";
    case JSON::eFalse:
        return "f";
    case JSON::eNumber: {
        double d = v.GetNumber();
        // True for -0.0 as well, so both zeros get the same bits. The writer drops the sign of
        // zero, and the comparison must not depend on it.
        if (d == 0)
            d = 0.0;
        uint64_t bits;
        // Comparing the bits makes the check exact to the last digit: 1.0 gives d3ff0000000000000.
        std::memcpy(&bits, &d, sizeof bits);
        std::snprintf(buf, sizeof buf, "d%016llx", static_cast<unsigned long long>(bits));
        return buf;
    }
    case JSON::eString:
        // The explicit length keeps zero units inside the string. The dot closes the run of
        // digits, so an empty string is "s." and not nothing.
        return "s" + Hex16(S(v.GetString(), v.GetStringLength())) + ".";
    case JSON::eArray: {
        std::string out = "[";
        for (uint64_t i = 0; i < v.GetCount(); ++i)
            out += (i ? "," : "") + Canon(v.GetAt(i));
        return out + "]";
    }
    case JSON::eObject: {
        std::string out = "{";
        bool bFirst = true;
        // Entries come in the map's own order, so two objects with the same entries in another
        // order have different forms. For {"a":[1]} the result is {s6100.:[d3ff0000000000000]}.
        for (int i = v.GetBegin(); i != v.GetEnd(); i = v.GetNext(i)) {
            // Keys are read up to their terminator, unlike string values, which bring their
            // length.
            out += (bFirst ? "" : ",") + std::string("s") + Hex16(S(v.GetKey(i))) + ".:" + Canon(v.GetValue(i));
            bFirst = false;
        }
        return out + "}";
    }
    }
    return "?";
}

std::u16string WriteToString(CValue const& v)
{
    // The first pass has no buffer and only measures; the count includes the terminator.
    uint64_t const n = v.Write(nullptr, 0);
    // Filled with a unit that is not zero, so the check of the terminator below cannot pass on a
    // place the writer never touched.
    W buffer(n, 0xFFFF);
    EXPECT_EQ(v.Write(buffer.data(), n), n);
    EXPECT_EQ(buffer[n - 1], 0);
    // Leaves out the terminator.
    return S(buffer.data(), n - 1);
}

// A sink standing in for a text output stream: 8-bit (escaping) or UTF-8.
class CTestSink : public JSON::IUnitSink {
public:
    explicit CTestSink(bool bEightBit) : m_bEightBit(bEightBit) {}
    void PutUnit(u16 unit) override { m_units.push_back(static_cast<char16_t>(unit)); }
    bool EscapesNonAscii() const override { return m_bEightBit; }

    std::string Utf8() const
    {
        std::string out;
        W w(m_units.begin(), m_units.end());
        w.push_back(0);
        // Length -1 means up to the terminator, which is then part of the count. Converting twice,
        // first to measure and then to fill, avoids guessing the size.
        std::size_t const n = UTF16_to_UTF8(w.data(), static_cast<std::size_t>(-1), nullptr, 0);
        EXPECT_GT(n, 0u) << "writer left a lone surrogate for an encoding target";
        out.resize(n);
        UTF16_to_UTF8(w.data(), static_cast<std::size_t>(-1), out.data(), n);
        // Cuts off the converted terminator.
        out.resize(n - 1);
        return out;
    }

    std::u16string m_units;
    bool m_bEightBit;
};

// Feeds a text to the reader unit by unit. The end is -1 and stays -1 on further calls; the wider
// return type keeps it apart from the unit 0xFFFF.
class CUnitSourceOver : public JSON::IUnitSource {
public:
    explicit CUnitSourceOver(std::u16string text) : m_text(std::move(text)) {}
    int32_t ReadUnit() override { return m_nPos < m_text.size() ? m_text[m_nPos++] : -1; }

    std::u16string m_text;
    std::size_t m_nPos = 0;
};

std::string TempPath(char const* szName)
{
    // An unset and an empty PDFTMPDIR both lead to /tmp.
    char const* dir = std::getenv("PDFTMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + szName;
}

// Collects the output of a shell command by lines. Text after the last newline is dropped, so a
// command has to end its last line. If no pipe opens, the result is empty, which callers notice by
// comparing the number of lines with what they expect.
std::vector<std::string> RunLines(std::string const& command)
{
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    std::string current;
    // An int, so that EOF differs from the byte FF.
    int c;
    while ((c = std::fgetc(pipe)) != EOF) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(c);
        }
    }
    int const status = pclose(pipe);
    // A failed command is reported here but does not stop the test; the lines read so far still go
    // back.
    EXPECT_EQ(status, 0) << command;
    return lines;
}

// Writes one case a line to a file named after the mode and runs the script on it. The answers are
// matched to the cases by position, so callers check that the counts agree before they index.
std::vector<std::string> RunOracle(char const* szMode, std::vector<std::string> const& lines)
{
    std::string const path = TempPath((std::string("json_") + szMode + ".txt").c_str());
    {
        // The inner block closes the stream, so the whole file is on disk before the script opens
        // it.
        std::ofstream out(path, std::ios::binary);
        for (auto const& line : lines)
            out << line << '\n';
    }
    std::string const script = vorlex_test::SourceDir() + "/ruvjson_oracle.py";
    return RunLines("python3 '" + script + "' " + szMode + " '" + path + "'");
}

} // namespace

// ---------------------------------------------------------------------------
// Values

TEST(JsonValue, BooleansHaveTheirKindsAndVisitAsBooleans)
{
    struct CRecorder : JSON::IVisitor {
        void OnBoolean(bool b) override { seen.push_back(b); }
        std::vector<bool> seen;
    } recorder;
    CValue t(true), f(false);
    // The numbers are spelled out on purpose: the enum names would still agree if the values of
    // the kinds moved.
    EXPECT_EQ(t.GetType(), 5);
    EXPECT_EQ(f.GetType(), 6);
    t.Visit(recorder);
    f.Visit(recorder);
    EXPECT_EQ(recorder.seen, (std::vector<bool>{true, false}));
}

TEST(JsonValue, AddEntryReplacesInPlaceAndFreesTheOldValue)
{
    CValue object(JSON::eObject);
    object.AddEntry("a", CValue(1));
    object.AddEntry("b", CValue(2));
    CValue three(JSON::eArray);
    three.Append(CValue(3));
    // AddEntry takes the tree out of the named variable, which is left null. The entry keeps its
    // first place, so the order is still a, b with the array now under a.
    object.AddEntry("a", three);
    EXPECT_TRUE(three.IsNull());
    ASSERT_EQ(object.GetMap()->GetCount(), 2);
    int i = object.GetBegin();
    EXPECT_EQ(S(object.GetKey(i)), u"a");
    EXPECT_EQ(object.GetValue(i).GetAt(0).GetNumber(), 3);
    i = object.GetNext(i);
    EXPECT_EQ(S(object.GetKey(i)), u"b");
    EXPECT_EQ(object.GetValue(i).GetNumber(), 2);
}

TEST(JsonValue, AddingToTheWrongKindChangesNothing)
{
    CValue array(JSON::eArray);
    CValue string("text");
    CValue number(5);
    CValue entry("kept");
    // One value is offered to four wrong targets in turn. A call that accepted it would leave it
    // null, so finding "kept" at the end shows that refusal leaves the argument alone as well as
    // the target.
    array.AddEntry("k", entry);
    string.AddEntry("k", entry);
    number.Append(entry);
    string.Append(entry);
    EXPECT_EQ(entry.GetType(), JSON::eString);
    EXPECT_EQ(S(entry.GetString()), u"kept");
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(S(string.GetString()), u"text");
}

TEST(JsonValue, MissingLookupsGiveTheSharedNull)
{
    CValue object(JSON::eObject);
    object.AddEntry("A", CValue(1));
    CValue array(JSON::eArray);
    // Addresses are compared, not kinds: the failed lookup must return the one shared object.
    // Through all these lookups it must stay null, which the last line checks.
    EXPECT_EQ(&object["missing"], &CValue::g_null);
    // Keys are matched with their case, so a does not find A.
    EXPECT_EQ(&object["a"], &CValue::g_null);
    EXPECT_EQ(&array["A"], &CValue::g_null);
    // An index past the end behaves like a missing key.
    EXPECT_EQ(&array.GetAt(0), &CValue::g_null);
    EXPECT_EQ(object["A"].GetNumber(), 1);
    EXPECT_TRUE(CValue::g_null.IsNull());
}

TEST(JsonValue, Utf8KeysAreFoundByTheSameText)
{
    CValue object(JSON::eObject);
    object.AddEntry("\xC3\xA4", CValue(true));
    EXPECT_EQ(object["\xC3\xA4"].GetType(), JSON::eTrue);
    // The bytes C3 A4 decode to U+00E4, so the UTF-8 and the UTF-16 spelling name one entry.
    u16 const key[] = {0xE4, 0};
    EXPECT_EQ(object[key].GetType(), JSON::eTrue);
    EXPECT_EQ(S(object.GetKey(object.GetBegin())), u"\u00E4");
}

TEST(JsonValue, Utf8TextBecomesUtf16AndMalformedBytesBecomeReplacements)
{
    EXPECT_EQ(S(CValue("a\xC3\xA9\xF0\x9F\x98\x80").GetString()), u"a\u00E9\U0001F600");
    // FF starts no UTF-8 sequence and the final C3 lacks its second byte; each gives one U+FFFD.
    // The literal is split because b would otherwise be read as another digit of the hex escape.
    EXPECT_EQ(S(CValue("a\xFF" "b\xC3").GetString()), u"a\uFFFDb\uFFFD");
    // The cast selects the overload for UTF-16 text. Null gives an empty string, not a null value.
    EXPECT_EQ(S(CValue(static_cast<u16 const*>(nullptr)).GetString()), u"");
}

TEST(JsonValue, MovingLeavesTheSourceNull)
{
    CValue source(JSON::eObject);
    source.AddEntry("x", CValue("y"));
    CValue target(std::move(source));
    EXPECT_TRUE(source.IsNull());
    // Clearing the emptied source must not touch the tree that target now holds.
    source.Clear();
    EXPECT_EQ(S(target["x"].GetString()), u"y");
    CValue other(7);
    // Assignment onto a value that already has another kind; the 7 gives way to the object.
    other = std::move(target);
    EXPECT_TRUE(target.IsNull());
    EXPECT_EQ(S(other["x"].GetString()), u"y");
}

TEST(JsonValue, KindConstructorsMakeEmptyValues)
{
    EXPECT_EQ(CValue(JSON::eString).GetType(), JSON::eString);
    EXPECT_EQ(S(CValue(JSON::eString).GetString()), u"");
    EXPECT_EQ(CValue(JSON::eNumber).GetNumber(), 0);
    EXPECT_EQ(CValue(JSON::eTrue).GetType(), JSON::eTrue);
    EXPECT_EQ(CValue(JSON::eFalse).GetBoolean(), false);
    EXPECT_EQ(CValue(JSON::eNull).GetType(), JSON::eNull);
    // The map exists from the start, so an empty object can be asked for its count without a null
    // check.
    EXPECT_EQ(CValue(JSON::eObject).GetMap()->GetCount(), 0);
    EXPECT_EQ(CValue(JSON::eArray).GetCount(), 0u);
    // An unknown kind is only stored; it visits nothing and frees nothing.
    struct CCounter : JSON::IVisitor {
        void OnNull() override { ++n; }
        int n = 0;
    } counter;
    CValue odd(static_cast<JSON::TValueType>(42));
    EXPECT_EQ(odd.GetType(), 42);
    odd.Visit(counter);
    EXPECT_EQ(counter.n, 0);
}

// Leaks would show under the leak checker.
TEST(JsonValue, ClearFreesAThreeLevelTree)
{
    CValue root(JSON::eObject);
    for (int i = 0; i < 3; ++i) {
        CValue array(JSON::eArray);
        for (int j = 0; j < 4; ++j) {
            CValue inner(JSON::eObject);
            inner.AddEntry("s", CValue("a longer text that lives on the heap"));
            inner.AddEntry("n", CValue(j));
            // The object moves into the array, and the array into the root below, so at the end
            // root alone holds the tree.
            array.Append(inner);
        }
        root.AddEntry(std::to_string(i).c_str(), array);
    }
    // One call has to release three arrays, twelve objects and twelve strings.
    root.Clear();
    EXPECT_TRUE(root.IsNull());
}

TEST(JsonValue, DefaultVisitorReachesEveryLeafInOrder)
{
    CReadResult r = TryRead(uR"({"a": [1, {"b": 2, "c": [3, "x"]}, null], "d": true, "e": {}})");
    ASSERT_TRUE(r.bOk) << r.message;
    // Overrides the callbacks for leaves alone, so reaching nested values depends on the inherited
    // handling of arrays and objects.
    struct CLeaves : JSON::IVisitor {
        void OnNull() override { out += "n "; }
        void OnString(u16 const* s) override { out += "s" + std::string(1, static_cast<char>(*s)) + " "; }
        void OnNumber(double d) override { out += std::to_string(static_cast<int>(d)) + " "; }
        void OnBoolean(bool b) override { out += b ? "t " : "f "; }
        std::string out;
    } leaves;
    r.value.Visit(leaves);
    // Leaves come in document order. Keys are not reported as strings, and the empty object under
    // e leaves no trace.
    EXPECT_EQ(leaves.out, "1 2 3 sx n t ");
}

// ---------------------------------------------------------------------------
// Reader

TEST(JsonReader, ReportsEachErrorWithItsCodeAndText)
{
    // Code 2 goes with a token that cannot start a value and names it; code 1 covers the rest. A
    // lone [ is followed by a search for a value and so reports EOF with code 2, while a lone {
    // looks for a key or a closing brace and reports code 1. Control characters below U+0020 count
    // as blanks.
    struct {
        char16_t const* text;
        int code;
        char const* message;
    } const cases[] = {
        {u"", 2, "Unexpected token EOF."},
        {u"  \t\r\n\x01\x1F ", 2, "Unexpected token EOF."},
        {u"]", 2, "Unexpected token ]."},
        {u"[1,]", 2, "Unexpected token ]."},
        {u"[,1]", 2, "Unexpected token ,."},
        {u":", 2, "Unexpected token :."},
        {u"}", 2, "Unexpected token }."},
        {u"[", 2, "Unexpected token EOF."},
        {u"[1 2]", 1, "Missing comma in array."},
        {u"[1", 1, "Missing comma in array."},
        {u"{\"a\":1,}", 1, "Unexpected token in object."},
        {u"{\"a\" 1}", 1, "Missing colon in object."},
        {u"{\"a\":1 \"b\":2}", 1, "Missing comma in object."},
        {u"{1:2}", 1, "Unexpected token in object."},
        {u"{\"a\":}", 2, "Unexpected token }."},
        {u"{", 1, "Unexpected token in object."},
        {u"tru", 1, "Invalid keyword."},
        {u"trUe", 1, "Invalid keyword."},
        {u"nul", 1, "Invalid keyword."},
        {u"fals", 1, "Invalid keyword."},
        {u"-", 1, "Unexpected character."},
        {u"+", 1, "Unexpected character."},
        {u"-x", 1, "Unexpected character."},
        {u".5", 1, "Unexpected character."},
        {u"NaN", 1, "Unexpected character."},
        {u"-Infinity", 1, "Unexpected character."},
        {u"'a'", 1, "Unexpected character."},
        {u"\u00E9", 1, "Unexpected character."},
        {u"1e", 1, "Invalid number format."},
        {u"1e+", 1, "Invalid number format."},
        {u"1.5Ex", 1, "Invalid number format."},
        {u"\"abc", 1, "Unexpected EOF in string."},
        {u"\"\\", 1, "Unexpected escape character in string."},
        {u"\"\\x\"", 1, "Unexpected character in string."},
        {u"\"\\U0041\"", 1, "Unexpected character in string."},
        {u"\"\\u12G4\"", 1, "Invalid hex encoded character."},
        {u"\"\\u12", 1, "Invalid hex encoded character."},
        {u"\"\\u\"", 1, "Invalid hex encoded character."},
        // DEL is above U+0020: it starts no token.
        {u"[\x7F]", 1, "Unexpected character."},
    };
    // Code and text are compared separately, so a right message under a wrong code still shows.
    for (auto const& c : cases) {
        CReadResult r = TryRead(c.text);
        EXPECT_FALSE(r.bOk) << Show(c.text);
        EXPECT_EQ(r.nCode, c.code) << Show(c.text);
        EXPECT_EQ(r.message, c.message) << Show(c.text);
    }
}

TEST(JsonReader, ReadsValuesAndIgnoresWhatFollows)
{
    // Reading ends with the first complete value: nullx is null, and 1.5.3 is 1.5 with .3 left
    // over. Numbers may have a plus sign, leading zeros or a bare point, as in -0012.50, which
    // gives -12.5. 0x10 ends after its first digit and gives 0.
    struct {
        char16_t const* text;
        char16_t const* written;
    } const cases[] = {
        {u"null", u"null"},
        {u"nullx", u"null"},
        {u"true false", u"true"},
        {u"[1]]]garbage", u"[\n  1\n]"},
        {u"\x01\x02 {}", u"{}"},
        {u"+5", u"5"},
        {u"007", u"7"},
        {u"-0012.50", u"-12.5"},
        {u"1.", u"1"},
        {u"1.e2", u"100"},
        {u"1.x", u"1"},
        {u"2.5E-1", u"0.25"},
        {u"1E+3", u"1000"},
        {u"-0", u"0"},
        {u"0x10", u"0"},
        {u"1.5.3", u"1.5"},
        {u"\"a\tb\x01\"", u"\"a\\tb\\u0001\""},
    };
    for (auto const& c : cases) {
        CReadResult r = TryRead(c.text);
        ASSERT_TRUE(r.bOk) << Show(c.text) << ": " << r.message;
        // The value is seen through the writer, so both sides must agree: 1.e2 comes back as 100.
        EXPECT_EQ(WriteToString(r.value), c.written) << Show(c.text);
    }
}

TEST(JsonReader, DecodesEscapesAndKeepsRawUnits)
{
    // In a raw literal the backslashes reach the reader, which has to resolve the escapes itself.
    CReadResult r = TryRead(uR"(["\u00e9\u00E9", "\"\\\/\b\f\n\r\t", "\ud83d\ude00", "\udc00\ud800", "a\u0000b"])");
    ASSERT_TRUE(r.bOk) << r.message;
    EXPECT_EQ(S(r.value.GetAt(0).GetString()), u"\u00E9\u00E9");
    EXPECT_EQ(S(r.value.GetAt(1).GetString()), u"\"\\/\b\f\n\r\t");
    EXPECT_EQ(S(r.value.GetAt(2).GetString()), u"\U0001F600");
    // A low surrogate before a high one forms no pair, so both stay as single units. They are
    // built from numbers because a literal cannot name a lone surrogate.
    std::u16string const lone = {char16_t(0xDC00), char16_t(0xD800)};
    EXPECT_EQ(S(r.value.GetAt(3).GetString()), lone);
    // The escaped zero counts as a unit: a, zero, b. GetString alone would seem to end after a.
    EXPECT_EQ(r.value.GetAt(4).GetStringLength(), 3u);

    // Raw units, tab and control characters included, are taken as they are.
    std::u16string raw = u"\"\t\x01\U0001F600";
    raw += char16_t(0xD800);
    raw += u"\"";
    CReadResult rawResult = TryRead(raw);
    ASSERT_TRUE(rawResult.bOk);
    // Everything between the two quotes, hence two units less than the raw text.
    EXPECT_EQ(S(rawResult.value.GetString()), raw.substr(1, raw.size() - 2));
}

TEST(JsonReader, RepeatedKeysKeepTheFirstPlaceAndTheLastValue)
{
    CReadResult r = TryRead(uR"({"k": 1, "j": [1, 2, 3], "k": 2, "j": "x"})");
    ASSERT_TRUE(r.bOk);
    // The canonical form keeps the order of entries, so this checks the places too: k stays before
    // j, although the last value of each one wins.
    EXPECT_EQ(Canon(r.value), Canon(TryRead(uR"({"k": 2, "j": "x"})").value));
}

TEST(JsonReader, NumbersAreReadExactlyWhateverTheirLength)
{
    // The rows sit on the edges of rounding. 9007199254740993 is 2^53 + 1, halfway between two
    // doubles, and goes to the even one below. 2.4703282292062328e-324 is just over half the
    // smallest double and rounds up to it, while the text ending in 327 falls to zero. Exponents
    // too long for an integer type must still end in infinity or zero, and the last two rows need
    // digits and exponent taken together.
    struct {
        char16_t const* text;
        double value;
    } const cases[] = {
        {u"0.1", 0.1},
        {u"9007199254740993", 9007199254740992.0},
        {u"123456789012345678901234567890", 1.2345678901234568e29},
        {u"1.7976931348623157e308", 1.7976931348623157e308},
        {u"1.7976931348623159e308", INFINITY},
        {u"1e400", INFINITY},
        {u"-1e99999999999999999999999", -INFINITY},
        {u"4.9e-324", 4.9e-324},
        {u"2.4703282292062328e-324", 4.9e-324},
        {u"2.4703282292062327e-324", 0.0},
        {u"1e-99999999999999999999", 0.0},
        {u"0.000000000000000000000000000000000000000000000000001e51", 1.0},
        {u"100000000000000000000000000000000000000000000000000e-49", 10.0},
    };
    for (auto const& c : cases) {
        CReadResult r = TryRead(c.text);
        ASSERT_TRUE(r.bOk) << Show(c.text);
        // Exact equality on purpose: a result that is off by one bit is an error here.
        EXPECT_EQ(r.value.GetNumber(), c.value) << Show(c.text);
    }
    // Ten thousand digits, a tie broken by the last of them.
    std::u16string tie = u"9007199254740993";
    tie += std::u16string(10000, u'0');
    // Ten thousand zeros and e-10000 cancel out, so the value is still the exact tie and goes to
    // the even neighbour.
    EXPECT_EQ(TryRead(tie + u"e-10000").value.GetNumber(), 9007199254740992.0);
    // One more digit, 1, lifts the value above the tie by the smallest amount, so it must round up
    // to ...994. A reader that cut off long digit strings would give ...992.
    EXPECT_EQ(TryRead(tie + u"1e-10001").value.GetNumber(), 9007199254740994.0);
    // The 1 stands at decimal place 100001, which the exponent undoes exactly.
    std::u16string zeros = u"0." + std::u16string(100000, u'0') + u"1e100001";
    EXPECT_EQ(TryRead(zeros).value.GetNumber(), 1.0);
}

TEST(JsonReader, NestingIsBoundedWithoutExhaustingTheStack)
{
    // Builds the nesting without recursion; depth 2 with braces gives {"k":{"k":1}}. Objects need
    // the key in front of each level, arrays just the bracket.
    auto nested = [](int depth, char16_t open, char16_t close, std::u16string const& inner) {
        std::u16string text;
        for (int i = 0; i < depth; ++i)
            text += open == u'{' ? std::u16string(u"{\"k\":") : std::u16string(1, open);
        text += inner;
        text += std::u16string(depth, close);
        return text;
    };
    // The limit itself is still allowed; one level more is refused.
    EXPECT_TRUE(TryRead(nested(JSON::kMaxDepth, u'[', u']', u"1")).bOk);
    EXPECT_TRUE(TryRead(nested(JSON::kMaxDepth, u'{', u'}', u"1")).bOk);
    // The last two texts are far deeper than the limit, and the run of brackets is never closed.
    // The depth error has to come first, before the reader could find the missing end.
    for (std::u16string const& text : {nested(JSON::kMaxDepth + 1, u'[', u']', u"1"),
                                       nested(JSON::kMaxDepth + 1, u'{', u'}', u"1"),
                                       std::u16string(1000000, u'['), nested(300000, u'{', u'}', u"")}) {
        CReadResult r = TryRead(text);
        EXPECT_FALSE(r.bOk);
        EXPECT_EQ(r.message, "Nesting too deep.");
        EXPECT_EQ(r.nCode, 1);
    }
}

TEST(JsonReader, ReadsFromAUnitSourceAsFromAText)
{
    std::u16string const text = uR"({"a": [1.5, "\u00e9", true, null], "b": {"c": -2}} trailing)";
    // The text after the value is ignored from a source just as from a terminated text.
    CUnitSourceOver source(text);
    CValue fromSource = CValue::Read(source);
    EXPECT_EQ(Canon(fromSource), Canon(TryRead(text).value));
    CUnitSourceOver empty(u"");
    try {
        CValue::Read(empty);
        // Without this line a read that throws nothing would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (JSON::CError* pError) {
        EXPECT_EQ(S(pError->GetMessage()), u"Unexpected token EOF.");
        delete pError;
    }
}

TEST(JsonError, FormatsClonesAndAnswersLevelTwo)
{
    u16 const format[] = {'T', 'o', 'k', ' ', '%', 's', '.', 0};
    JSON::CError error(JSON::CError::eUnexpectedToken, format, JSON::g_szTokens[JSON::eTokenEndArray]);
    EXPECT_EQ(error.GetLevel(), 2);
    EXPECT_EQ(error.GetCode(), 2u);
    // "Tok ]." has six units and the terminator makes seven. As with the writer, a null buffer
    // asks for the size.
    EXPECT_EQ(error.FormatMessage(nullptr, 0), 7u);
    u16 buffer[16];
    // Marks the buffer, so that an untouched unit can be told from a written one.
    std::fill(std::begin(buffer), std::end(buffer), u16(0xFFFF));
    // Six units hold the text but not its terminator. The call then returns 0 and writes nothing
    // at all, instead of a cut message.
    EXPECT_EQ(error.FormatMessage(buffer, 6), 0u);
    EXPECT_EQ(buffer[0], 0xFFFF);
    EXPECT_EQ(error.FormatMessage(buffer, 7), 7u);
    EXPECT_EQ(S(buffer), u"Tok ].");
    // The clone is a separate object with its own text parameter, and the caller deletes it.
    RUV::IError* pClone = error.Clone();
    EXPECT_EQ(pClone->GetCode(), 2u);
    EXPECT_EQ(pClone->FormatMessage(buffer, 16), 7u);
    EXPECT_EQ(S(buffer), u"Tok ].");
    delete pClone;
    EXPECT_EQ(S(JSON::g_szTokens[JSON::eTokenEOF]), u"EOF");
    EXPECT_EQ(S(JSON::g_szTokens[JSON::eTokenString]), u"string");
}

// ---------------------------------------------------------------------------
// Writer

TEST(JsonWriter, WritesTheIndentedLayout)
{
    CValue object(JSON::eObject);
    object.AddEntry("a", CValue("x"));
    CValue array(JSON::eArray);
    array.Append(CValue(true));
    array.Append(CValue());
    // The array gives up its content here and cannot be used again as an array.
    object.AddEntry("b", array);
    // Two spaces a level, a blank after the colon and no line break at the end.
    EXPECT_EQ(WriteToString(object), u"{\n  \"a\": \"x\",\n  \"b\": [\n    true,\n    null\n  ]\n}");

    // Empty containers stay on one line without inner breaks; the nested case below checks this at
    // several depths.
    EXPECT_EQ(WriteToString(CValue(JSON::eObject)), u"{}");
    EXPECT_EQ(WriteToString(CValue(JSON::eArray)), u"[]");
    CReadResult nested = TryRead(uR"([[[]], {"k": {"l": [{}]}}])");
    EXPECT_EQ(WriteToString(nested.value),
              u"[\n  [\n    []\n  ],\n  {\n    \"k\": {\n      \"l\": [\n        {}\n      ]\n    }\n  }\n]");
}

TEST(JsonWriter, EscapesQuotesBackslashesAndControlCharacters)
{
    std::u16string text = u"q\"b\\s/%d%s\b\f\n\r\t\x01\x1F\x7F\u00E9\U0001F600";
    W const w = U(text);
    EXPECT_EQ(WriteToString(CValue(w.data())),
              u"\"q\\\"b\\\\s/%d%s\\b\\f\\n\\r\\t\\u0001\\u001F\x7F\u00E9\U0001F600\"");
}

TEST(JsonWriter, WritesNumbersAsTheRuntimeFormatsThem)
{
    // Numbers are written without an exponent and with at most twelve decimals, so 2/3 ends in
    // 667, 0.1 + 0.2 becomes 0.3 and 1e-300 becomes 0. JSON has no NaN, which is written as 0. The
    // sign of -0.0 is dropped.
    struct {
        double value;
        char16_t const* written;
    } const cases[] = {
        {0.25, u"0.25"},       {-3, u"-3"},          {1e11, u"100000000000"}, {0.1 + 0.2, u"0.3"},
        {123.456, u"123.456"}, {1e-5, u"0.00001"},   {NAN, u"0"},             {-0.0, u"0"},
        {1e-300, u"0"},        {2.0 / 3, u"0.666666666667"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(WriteToString(CValue(c.value)), c.written) << c.value;
    char expected[128];
    // What infinity looks like is left to ruv_ftoa; the test asks that the writer pass on the same
    // text.
    ruv_ftoa(expected, sizeof expected, -1, -1, INFINITY);
    std::u16string const inf = WriteToString(CValue(INFINITY));
    EXPECT_EQ(std::string(inf.begin(), inf.end()), expected);
    // Shows that this text is longer than 30 units, so storage sized for everyday numbers would
    // not do.
    EXPECT_GT(inf.size(), 30u);
}

TEST(JsonWriter, BufferTakesWholePiecesOnlyAndTheTerminatorLast)
{
    CReadResult r = TryRead(uR"({"ab": [true, -1.5, "x\n"], "c": null})");
    ASSERT_TRUE(r.bOk);
    std::u16string const full = WriteToString(r.value);
    uint64_t const needed = full.size() + 1;
    // Without a buffer the capacity is ignored and the full need is returned.
    EXPECT_EQ(r.value.Write(nullptr, 12345), needed);
    // The pieces in writing order; every cut must fall on one of their boundaries.
    std::vector<std::u16string> const pieces = {u"{\n", u"  ",   u"\"", u"a",    u"b",  u"\"",  u": ",  u"[\n",
                                                u"    ", u"true", u",\n", u"    ", u"-1.5", u",\n", u"    ", u"\"",
                                                u"x",    u"\\n", u"\"", u"\n",   u"  ",  u"]",   u",\n", u"  ",
                                                u"\"",   u"c",    u"\"", u": ",  u"null", u"\n", u"}"};
    std::u16string joined;
    std::vector<uint64_t> boundaries = {0};
    for (auto const& p : pieces) {
        joined += p;
        boundaries.push_back(joined.size());
    }
    ASSERT_EQ(joined, full);
    // Tries each size from nothing to one unit more than needed, so every cut inside a piece comes
    // up. The return value is the full need each time, whatever was written.
    for (uint64_t capacity = 0; capacity <= needed + 1; ++capacity) {
        // The additional unit lies behind the stated capacity and must keep its mark.
        W buffer(capacity + 1, 0xFFFF);
        EXPECT_EQ(r.value.Write(buffer.data(), capacity), needed);
        // The largest boundary that fits. The first ones are 0, 2, 4, 5, 6 and 7: with a capacity
        // of 3 the line break is in, but the two spaces are left out whole, so two units are
        // expected.
        uint64_t expectedUnits = 0;
        for (uint64_t b : boundaries)
            if (b <= capacity)
                expectedUnits = b;
        uint64_t written = 0;
        while (written < capacity && buffer[written] != 0xFFFF && buffer[written] != 0)
            ++written;
        EXPECT_EQ(written, expectedUnits) << capacity;
        EXPECT_EQ(S(buffer.data(), written), full.substr(0, written));
        // The terminator needs a place of its own. With a capacity of exactly the text's length
        // all of the text is there, yet no zero follows it.
        EXPECT_EQ(buffer[written], capacity >= needed ? 0 : 0xFFFF) << capacity;
        EXPECT_EQ(buffer[capacity], 0xFFFF) << "wrote beyond the capacity " << capacity;
    }
}

TEST(JsonWriter, IndentsDeepLevelsInRunsOfSpaces)
{
    std::u16string text(300, u'[');
    text += std::u16string(300, u']');
    CReadResult r = TryRead(text);
    ASSERT_TRUE(r.bOk);
    std::u16string const out = WriteToString(r.value);
    // The innermost "[]" stands at level 299: 598 spaces.
    std::u16string const line = std::u16string(598, u' ') + u"[]";
    // Level 299 times two spaces. The line breaks on both sides make sure that the run is neither
    // the tail of a longer one nor followed by more text.
    EXPECT_NE(out.find(u"\n" + line + u"\n"), std::u16string::npos);
    EXPECT_EQ(out.find(u"\n " + line), std::u16string::npos);
}

TEST(JsonWriter, EightBitTargetsGetEscapesAndEncodingTargetsGetUnits)
{
    W const e = U(u"\u00E9\U0001F600");
    CValue value(e.data());
    CTestSink eightBit(true);
    value.Write(eightBit);
    // Escapes work on units, so the character beyond U+FFFF takes two of them, one for each
    // surrogate.
    EXPECT_EQ(eightBit.m_units, u"\"\\u00E9\\uD83D\\uDE00\"");
    CTestSink utf8(false);
    value.Write(utf8);
    EXPECT_EQ(utf8.Utf8(), "\"\xC3\xA9\xF0\x9F\x98\x80\"");

    // A lone surrogate cannot be encoded: the escape keeps the text well-formed.
    u16 const lone[] = {'a', 0xD800, 'b', 0xDC00, 0};
    CTestSink surrogates(false);
    CValue(lone).Write(surrogates);
    EXPECT_EQ(surrogates.m_units, u"\"a\\uD800b\\uDC00\"");
    // The buffer form is UTF-16 and keeps every unit as it is.
    std::u16string expected = u"\"a";
    expected += char16_t(0xD800);
    expected += u"b";
    expected += char16_t(0xDC00);
    expected += u"\"";
    // The same value as above, but here the surrogates come out raw, as a UTF-16 buffer can hold
    // them.
    EXPECT_EQ(WriteToString(CValue(lone)), expected);
}

namespace {

// What the value writes into a text output stream of that encoding and line ending.
std::string WriteToStream(CValue const& value, RUV::CTextStream::TEncoding encoding,
                          RUV::CTextStream::TLineEnding lineEnding)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pTarget = new RUV::CMemoryStream();
    {
        // The inner block releases the text stream before the bytes are read back, so anything it
        // may still hold has reached pTarget by then.
        RUV::CObjectPtr<RUV::CTextOutputStream> pText = new RUV::CTextOutputStream(pTarget, encoding, false, lineEnding);
        value.Write(pText);
    }
    std::string bytes(static_cast<std::size_t>(pTarget->GetLength()), '\0');
    pTarget->Reset();
    pTarget->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
}

} // namespace

TEST(JsonWriter, TextStreamsTakeTheirEncodingAndLineEnding)
{
    W const e = U(u"\u00E9");
    CValue value(e.data());
    EXPECT_EQ(WriteToStream(value, RUV::CTextStream::eEncodingLocale, RUV::CTextStream::eLineEndingLF), "\"\\u00E9\"");
    EXPECT_EQ(WriteToStream(value, RUV::CTextStream::eEncodingUTF8, RUV::CTextStream::eLineEndingLF), "\"\xC3\xA9\"");
    // Six bytes for three units, low byte first and without a mark. The explicit length is needed
    // because the literal contains zeros.
    EXPECT_EQ(WriteToStream(value, RUV::CTextStream::eEncodingUTF16, RUV::CTextStream::eLineEndingLF),
              std::string("\"\0\xE9\0\"\0", 6));

    // The string holds an escaped line feed. In both outputs it stays the two characters \n, while
    // the breaks of the layout follow the stream's line ending.
    CReadResult r = TryRead(u"[1, {\"k\": \"\u00e9\\n\"}]");
    ASSERT_TRUE(r.bOk);
    EXPECT_EQ(WriteToStream(r.value, RUV::CTextStream::eEncodingUTF8, RUV::CTextStream::eLineEndingCRLF),
              "[\r\n  1,\r\n  {\r\n    \"k\": \"\xC3\xA9\\n\"\r\n  }\r\n]");
    EXPECT_EQ(WriteToStream(r.value, RUV::CTextStream::eEncodingUTF8, RUV::CTextStream::eLineEndingLF),
              "[\n  1,\n  {\n    \"k\": \"\xC3\xA9\\n\"\n  }\n]");

    // A missing stream writes nothing and does not fail.
    value.Write(RUV::CObjectPtr<RUV::CTextOutputStream>());
}

TEST(JsonReader, ReadsFromATextInputStream)
{
    // The mark is followed by a blank, and further text follows the value; neither may disturb the
    // reading.
    std::string const bytes = "\xEF\xBB\xBF {\"\xC3\xA9\": [1, \"\xF0\x9F\x98\x80\"]} rest";
    RUV::CObjectPtr<RUV::CMemoryStream> pSource = new RUV::CMemoryStream(bytes.data(), bytes.size());
    RUV::CObjectPtr<RUV::CTextInputStream> pText = new RUV::CTextInputStream(pSource, RUV::CTextStream::eEncodingDetect);
    CValue value = CValue::Read(pText);
    EXPECT_EQ(Canon(value), Canon(TryRead(u"{\"\u00E9\": [1, \"\U0001F600\"]}").value));
    try {
        // A null stream is read as empty input and gives the same error, instead of a crash.
        CValue::Read(RUV::CObjectPtr<RUV::CTextInputStream>());
        ADD_FAILURE() << "no error";
    } catch (JSON::CError* pError) {
        EXPECT_EQ(S(pError->GetMessage()), u"Unexpected token EOF.");
        delete pError;
    }
}

TEST(JsonWriter, WritingStopsAtAZeroUnit)
{
    // Strings reach the writer as terminated texts.
    CReadResult r = TryRead(uR"(["a\u0000b"])");
    ASSERT_TRUE(r.bOk);
    // The value itself keeps all three units; the part behind the zero is lost in writing, not in
    // reading.
    EXPECT_EQ(r.value.GetAt(0).GetStringLength(), 3u);
    EXPECT_EQ(WriteToString(r.value), u"[\n  \"a\"\n]");
}

// ---------------------------------------------------------------------------
// Against Python's json module and jq

namespace {

// Random documents of strict JSON, whitespace and escapes included; numbers of every
// form and size.
class CDocumentMaker {
public:
    // A fixed seed makes a run repeatable. The engine's numbers are set by the standard but the
    // distribution's are not, so another standard library may give other documents.
    explicit CDocumentMaker(uint32_t seed) : m_random(seed) {}

    std::u16string Document()
    {
        std::u16string text;
        // The outermost value is a container, never a bare number or string. Mutate relies on that
        // when it cuts a document short.
        Container(text, 0);
        return text;
    }

private:
    // A number from 0 to n - 1. n must not be 0, as n - 1 would wrap around.
    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_random); }

    void Space(std::u16string& text)
    {
        static char16_t const spaces[] = {u' ', u'\t', u'\n', u'\r'};
        // Each round goes on with a chance of one in four, so most places get no blank and long
        // runs are rare.
        while (Below(4) == 0)
            text += spaces[Below(4)];
    }

    void Container(std::u16string& text, int depth)
    {
        bool const bObject = Below(2) == 0;
        text += bObject ? u'{' : u'[';
        // Up to four members near the top and at most one below depth 3, which keeps the documents
        // from growing without bound.
        uint32_t const n = Below(depth > 3 ? 2 : 5);
        for (uint32_t i = 0; i < n; ++i) {
            if (i)
                text += u',';
            Space(text);
            if (bObject) {
                String(text);
                Space(text);
                text += u':';
                Space(text);
            }
            Value(text, depth + 1);
            Space(text);
        }
        text += bObject ? u'}' : u']';
    }

    void Value(std::u16string& text, int depth)
    {
        // Beyond depth 4 the numbers 6 and 7 cannot come up, so no further container starts and
        // the recursion ends. Containers thus stand at depths 0 to 4. Strings and numbers own two
        // cases each and are twice as likely as null.
        switch (Below(depth > 4 ? 6 : 8)) {
        case 0:
            text += u"null";
            break;
        case 1:
            text += Below(2) ? u"true" : u"false";
            break;
        case 2:
        case 3:
            String(text);
            break;
        case 4:
        case 5:
            Number(text);
            break;
        default:
            Container(text, depth);
            break;
        }
    }

    // The flag keeps the first digit from being 0, since strict JSON does not allow a number such
    // as 007.
    void Digits(std::u16string& text, uint32_t n, bool bLeadingNonZero)
    {
        for (uint32_t i = 0; i < n; ++i)
            text += static_cast<char16_t>(u'0' + (i == 0 && bLeadingNonZero ? 1 + Below(9) : Below(10)));
    }

    void Number(std::u16string& text)
    {
        if (Below(2))
            text += u'-';
        // One draw picks the unusual forms: 9 gives 300 to 499 digits before the point, 8 up to
        // 400 behind it, and 7 an exponent of up to six digits. Together they reach infinity, zero
        // and long digit strings in an otherwise ordinary mix.
        uint32_t const kind = Below(10);
        uint32_t const nInt = kind == 9 ? 300 + Below(200) : 1 + Below(kind < 6 ? 6 : 20);
        if (Below(5) == 0)
            text += u'0';
        else
            Digits(text, nInt, true);
        if (Below(2)) {
            text += u'.';
            // At least one digit, as strict JSON wants after a point; leading zeros are fine here.
            Digits(text, 1 + Below(kind == 8 ? 400 : 12), false);
        }
        if (Below(3) == 0) {
            text += Below(2) ? u'e' : u'E';
            // Each of no sign, plus and minus has the same chance.
            uint32_t const sign = Below(3);
            if (sign == 1)
                text += u'+';
            else if (sign == 2)
                text += u'-';
            Digits(text, 1 + Below(kind == 7 ? 6 : 3), false);
        }
    }

    void String(std::u16string& text)
    {
        static char16_t const* const pieces[] = {
            u"a", u"Z", u" ", u"%s", u"/", u"\\/", u"\\\"", u"\\\\", u"\\b", u"\\f", u"\\n", u"\\r",
            u"\\t", u"\\u00e9", u"\\u00C4", u"\\u0001", u"\\u001f", u"\\ud83d\\ude00", u"\\ud800",
            u"\\udfff", u"\u00E9", u"\u20AC", u"\U0001F600", u"\u0416", u"\x7F", u"'"};
        text += u'"';
        uint32_t const n = Below(6);
        for (uint32_t i = 0; i < n; ++i)
            text += pieces[Below(sizeof pieces / sizeof pieces[0])];
        text += u'"';
    }

    std::mt19937 m_random;
};

// Also true for the letter e in true, false or a string, so Mutate leaves some places alone that
// have no number near them.
bool IsNumberUnit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-';
}

// Truncations, deletions and insertions of structural units, away from numbers (where
// this reader is knowingly more lenient than strict JSON: "+5", "007", "1.").
std::u16string Mutate(std::u16string text, std::mt19937& random)
{
    static char16_t const inserts[] = {u'[', u']', u'{', u'}', u',', u':', u'"', u'\\', u' ', u'n', u't'};
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // One position more than there are units, so that an insertion can also land behind the last
    // one.
    std::size_t const pos = below(text.size() + 1);
    // Looks at the unit itself and at both neighbours, because removing or adding something next
    // to a digit can change how the number is read.
    bool const bNearNumber = (pos < text.size() && IsNumberUnit(text[pos])) ||
                             (pos > 0 && IsNumberUnit(text[pos - 1])) ||
                             (pos + 1 < text.size() && IsNumberUnit(text[pos + 1]));
    switch (below(3)) {
    case 0:
        // Needs no look at numbers: the documents are containers, so a shortened one is unclosed
        // and refused whatever it ends in. A cut at the full length leaves the text whole.
        return text.substr(0, pos);
    case 1:
        if (pos < text.size() && !bNearNumber)
            text.erase(pos, 1);
        return text;
    default:
        if (!bNearNumber)
            text.insert(pos, 1, inserts[below(sizeof inserts / sizeof inserts[0])]);
        return text;
    }
}

std::vector<std::u16string> OracleTexts()
{
    std::vector<std::u16string> texts = {
        u"", u" ", u"[", u"]", u"{", u"}", u"[1,]", u"[1 2]", u"{\"a\":1,}", u"{\"a\" 1}",
        u"{\"a\":1 \"b\":2}", u"{1:2}", u"tru", u"nul", u"fals", u"-", u"\"abc", u"\"\\", u"\"\\x\"",
        u"\"\\u12G4\"", u"\"\\u12\"", u"\"\\ud800\"", u"\"\\ud83d\\ude00\"", u"\"\\udc00\\ud800\"",
        u"\"a\x01\x1f\tb\"", u"1e400", u"-1e400", u"1e-400", u"123456789012345678901234567890",
        u"0.1", u"1.7976931348623157e308", u"1.7976931348623159e308", u"4.9e-324",
        u"2.4703282292062328e-324", u"2.4703282292062327e-324", u"[1e999999999999999999999]",
        u"9007199254740993", u"0.30000000000000004", u"-0.0", u"1E5", u"1e-5", u"nullx",
        u"[1]garbage", u"truex", u"\"\\/\"", u"NaN", u"Infinity", u"-Infinity", u".5", u"-.5",
        u"0x10", u"1.5.3", u"{\"k\":1,\"k\":2}", u"\"\u00E9\U0001F600\"", u"[\"\\u0000\"]",
        u" \t\r\n[ 1 , { \"a\" : [ ] } ]", u"{\"\":\"\"}", u"[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]",
    };
    // 2000 digits are far beyond the range of a double, while the next text is tiny in digits and
    // large in exponent and comes to 1.
    texts.push_back(u"[" + std::u16string(2000, u'9') + u"]");
    texts.push_back(u"0." + std::u16string(1000, u'0') + u"1e1001");
    texts.push_back(std::u16string(200000, u'['));
    std::u16string lone = u"[\"";
    lone += char16_t(0xDBFF);
    lone += u"\"]";
    texts.push_back(lone);
    // Each of the 400 documents goes in as it is and in three changed forms, which makes 1600
    // texts. A change may also leave the document as it was.
    CDocumentMaker maker(20240611);
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        std::u16string doc = maker.Document();
        texts.push_back(doc);
        for (int j = 0; j < 3; ++j)
            texts.push_back(Mutate(doc, random));
    }
    return texts;
}

// jq refuses unpaired surrogate escapes, which JSON allows (Python reads them).
bool HasLoneSurrogate(std::u16string const& text)
{
    for (char16_t const* escape : {u"\\ud800", u"\\udfff", u"\\udc00", u"\\uDBFF"})
        if (text.find(escape) != std::u16string::npos)
            return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t const c = text[i];
        bool const bHigh = c >= 0xD800 && c <= 0xDBFF;
        bool const bLow = c >= 0xDC00 && c <= 0xDFFF;
        // A high unit with a low one behind it is a character; the step over the second half keeps
        // it from being taken for a lone one.
        if (bHigh && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (bHigh || bLow)
            return true;
    }
    return false;
}

// The writer escapes exactly the lone surrogates for an encoding target.
bool HasSurrogateEscape(std::string const& written)
{
    for (std::size_t i = written.find("\\uD"); i != std::string::npos; i = written.find("\\uD", i + 1))
        if (i + 3 < written.size() && std::strchr("89ABCDEF", written[i + 3]))
            return true;
    return false;
}

// Writes as for a UTF-8 stream, so raw characters stay and lone surrogates become escapes.
std::string WriteUtf8(CValue const& value)
{
    CTestSink sink(false);
    value.Write(sink);
    return sink.Utf8();
}

} // namespace

TEST(JsonOracle, ReaderAgreesWithPython)
{
    std::vector<std::u16string> const texts = OracleTexts();
    std::vector<std::string> lines;
    for (auto const& t : texts)
        lines.push_back(Hex16(t));
    std::vector<std::string> const expected = RunOracle("parse", lines);
    // Must stop the test: with lines missing, the answers would be compared with the wrong texts.
    ASSERT_EQ(expected.size(), texts.size()) << "python3 oracle did not run";
    int nAccepted = 0, nRefused = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        CReadResult r = TryRead(texts[i]);
        // Only the fact of the refusal is compared, as the two readers word their errors
        // differently.
        std::string const ours = r.bOk ? Canon(r.value) : "ERR";
        EXPECT_EQ(ours, expected[i]) << Show(texts[i]).substr(0, 300) << " (" << r.message << ")";
        (r.bOk ? nAccepted : nRefused)++;
    }
    // Both floors guard against a run that agrees for a trivial reason, such as everything being
    // refused. The 400 unchanged documents alone come close to the first.
    EXPECT_GT(nAccepted, 400);
    EXPECT_GT(nRefused, 300);
}

TEST(JsonOracle, WrittenTextIsJsonThatPythonAndJqReadBackToTheSameValue)
{
    std::vector<std::u16string> texts;
    // A zero unit ends a text on its way to the writer (strings are terminated texts):
    // such strings are covered by WritingStopsAtAZeroUnit.
    for (auto const& t : OracleTexts()) {
        // Looks for the written escape, six characters long, and keeps texts that the reader
        // accepts.
        if (TryRead(t).bOk && t.find(u"\\u0000") == std::u16string::npos)
            texts.push_back(t);
    }
    std::vector<std::string> lines;
    std::vector<std::string> written;
    for (auto const& t : texts) {
        written.push_back(WriteUtf8(TryRead(t).value));
        // The original as UTF-16 and the written form as UTF-8, both in hex, with a tab between
        // them.
        lines.push_back(Hex16(t) + "\t" + HexBytes(written.back()));
    }
    std::vector<std::string> const verdicts = RunOracle("check", lines);
    ASSERT_EQ(verdicts.size(), texts.size()) << "python3 oracle did not run";

    // jq reads every written text, and for those whose numbers the writer kept exactly
    // it sees the same document as in the original.
    std::string const ours = TempPath("json_written.json");
    std::string const originals = TempPath("json_originals.json");
    std::ofstream oursOut(ours, std::ios::binary), originalsOut(originals, std::ios::binary);
    int nExact = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Three verdicts pass, but only texts judged "exact" go on to jq below.
        EXPECT_TRUE(verdicts[i] == "exact" || verdicts[i] == "clamped" || verdicts[i] == "close")
            << verdicts[i] << " for " << Show(texts[i]).substr(0, 300);
        if (verdicts[i] != "exact" || HasSurrogateEscape(written[i]))
            continue;
        ++nExact;
        oursOut << written[i] << '\n';
        originalsOut << WriteUtf8(TryRead(texts[i]).value) << '\n';
    }
    // Closing flushes the files before jq opens them.
    oursOut.close();
    originalsOut.close();
    EXPECT_GT(nExact, 100);
    // The originals go to jq through this writer too, so that jq compares the reader's
    // view of them; strictly valid originals are compared directly below.
    std::vector<std::string> const jqOurs = RunLines("jq -cS . '" + ours + "'");
    // Written documents span several lines, but -c makes jq put each on one, so lines count
    // documents.
    EXPECT_EQ(static_cast<int>(jqOurs.size()), nExact) << "jq did not read every written text";

    // Strictly valid documents go to jq as they are.
    std::vector<std::u16string> docs;
    std::vector<std::string> docLines, docWritten;
    // Another seed, so these are not the documents tested above.
    CDocumentMaker maker(99);
    for (int i = 0; i < 200; ++i) {
        docs.push_back(maker.Document());
        CReadResult r = TryRead(docs.back());
        // The maker produces strict JSON, so a refusal here is an error of the reader and not a
        // case to skip.
        ASSERT_TRUE(r.bOk);
        docWritten.push_back(WriteUtf8(r.value));
        docLines.push_back(Hex16(docs.back()) + "\t" + HexBytes(docWritten.back()));
    }
    std::vector<std::string> const docVerdicts = RunOracle("check", docLines);
    ASSERT_EQ(docVerdicts.size(), docs.size());
    std::string const strict = TempPath("json_strict.json");
    std::string const strictWritten = TempPath("json_strict_written.json");
    std::size_t nStrict = 0;
    {
        // Both streams are closed at the end of this block, before jq starts.
        std::ofstream a(strict, std::ios::binary), b(strictWritten, std::ios::binary);
        for (std::size_t i = 0; i < docs.size(); ++i) {
            // Skips documents whose numbers the writer could not keep exactly and those that jq
            // would refuse. The same test governs both files, so line n of one belongs to line n
            // of the other.
            if (docVerdicts[i] != "exact" || HasLoneSurrogate(docs[i]))
                continue;
            W units = U(docs[i]);
            // The measured size includes the terminator, which the conversion writes and pop_back
            // removes again.
            std::string utf8(UTF16_to_UTF8(units.data(), static_cast<std::size_t>(-1), nullptr, 0), '\0');
            UTF16_to_UTF8(units.data(), static_cast<std::size_t>(-1), utf8.data(), utf8.size());
            utf8.pop_back();
            a << utf8 << '\n';
            b << docWritten[i] << '\n';
            ++nStrict;
        }
    }
    EXPECT_GT(nStrict, 50u);
    // The writer writes -0 as 0.
    std::string const jq = "jq -cS 'walk(if type == \"number\" and . == 0 then 0 else . end)' '";
    std::vector<std::string> const jqA = RunLines(jq + strict + "'");
    std::vector<std::string> const jqB = RunLines(jq + strictWritten + "'");
    // The counts must match before lines are compared by index.
    ASSERT_EQ(jqA.size(), nStrict) << "jq did not run";
    ASSERT_EQ(jqB.size(), nStrict);
    for (std::size_t i = 0; i < nStrict; ++i)
        EXPECT_EQ(jqA[i], jqB[i]);
}

TEST(JsonOracle, LayoutMatchesPythonIndentTwo)
{
    // Numbers that both write alike, no control characters, no lone surrogates.
    std::vector<std::u16string> const texts = {
        uR"({"a": "x", "b": [true, null]})",
        uR"([[], {}, [[]], {"k": {}}, [1, [2, [3, {"deep": [false]}]]]])",
        uR"({"q": "\"\\/", "t": "tab\there\nline", "u": "\u00e9\u20ac\ud83d\ude00", "p": "%d %s"})",
        uR"([0, -1, 0.5, 123456, -0.25, 1e3, 2.5e-1, 100000000000])",
        uR"({"dup": 1, "x": [1, 2], "dup": {"inner": [[], [null]]}})",
        uR"("just a string")",
        uR"(42)",
    };
    // Each text is sent as hex, and the expected layout comes back the same way, so its line
    // breaks cannot be mistaken for ends of answers.
    std::vector<std::string> lines;
    for (auto const& t : texts)
        lines.push_back(Hex16(t));
    std::vector<std::string> const expected = RunOracle("layout", lines);
    ASSERT_EQ(expected.size(), texts.size()) << "python3 oracle did not run";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        CReadResult r = TryRead(texts[i]);
        ASSERT_TRUE(r.bOk);
        // Compares every space and line break. With the repeated key dup, the entry has to stay in
        // first place while holding the later object.
        EXPECT_EQ(Hex16(WriteToString(r.value)), expected[i]) << Show(WriteToString(r.value));
    }
}
