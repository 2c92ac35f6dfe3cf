/*
 * Checks splitting, joining and in-place string edits against tables of expected results. Cases
 * are written as narrow literals; Units widens them to the unit type under test and Narrow brings
 * results back, so one table serves both char and unsigned short. Split and Join drive the
 * tokenizer and the concatenator over a whole input, and a round-trip test feeds the output of one
 * to the other.
 */
#include <duzuru/core/ruvstringutils.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using RUV::CConcatenator;
using RUV::CTokenizer;

// The step through unsigned char keeps a byte such as 0xE9 at 0x00E9 where a signed char would
// widen to 0xFFE9. The appended zero makes data() usable as terminated text even for "".
template <class T>
std::vector<T> Units(char const* s)
{
    std::vector<T> v;
    for (; *s; ++s)
        v.push_back(static_cast<T>(static_cast<unsigned char>(*s)));
    v.push_back(0);
    return v;
}

// Keeps only the low byte of a wide unit, so it suits text that began in Units; 0x263A would come
// out as 0x3A.
template <class T>
std::string Narrow(T const* p)
{
    std::string r;
    for (; *p; ++p)
        r += static_cast<char>(*p);
    return r;
}

struct Options {
    bool reverse = false;
    bool skipEmpty = false;
};

// Walks the whole text; an unclosed quote shows as a last entry "<open:partial>".
template <class T>
std::vector<std::string> Split(char const* text, char const* delimiters, Options o = {})
{
    auto const t = Units<T>(text);
    auto const d = Units<T>(delimiters);
    CTokenizer<T> tok(t.data(), d.data(), static_cast<T>('"'), o.reverse, o.skipEmpty);
    std::vector<std::string> tokens;
    // The constructor has already looked for the first token, so WasFound is tested before
    // FindNextToken is called.
    for (; tok.WasFound(); tok.FindNextToken())
        tokens.push_back(Narrow(tok.GetToken()));
    // An unclosed quote ends the loop with WasFound false but leaves its partial text in GetToken;
    // a quote with nothing after it would leave no entry.
    if (*tok.GetToken())
        tokens.push_back("<open:" + Narrow(tok.GetToken()) + ">");
    return tokens;
}

template <class T>
class TokenizerBoth : public ::testing::Test {};
using Widths = ::testing::Types<char, unsigned short>;
TYPED_TEST_SUITE(TokenizerBoth, Widths);

using Tokens = std::vector<std::string>;

TYPED_TEST(TokenizerBoth, SplitsAtDelimitersWithQuotes)
{
    // Without skipping, n delimiters give n + 1 tokens, so ",," gives three. Quotes may open in
    // mid-token: ab"c,d"e joins ab, the quoted c,d and e to abc,de. Reversal changes the order of
    // the tokens, not the text inside them.
    struct Case {
        char const* text;
        Options options;
        Tokens expected;
    } const cases[] = {
        {"", {}, {""}},
        {"", {false, true}, {}},
        {"a,b", {}, {"a", "b"}},
        {"a,", {}, {"a", ""}},
        {",a", {}, {"", "a"}},
        {"a,", {false, true}, {"a"}},
        {",a", {false, true}, {"a"}},
        {"a,,b", {}, {"a", "", "b"}},
        {",,", {}, {"", "", ""}},
        {",,", {false, true}, {}},
        {",,a,,b,,", {false, true}, {"a", "b"}},
        {"\"x,y\",c", {}, {"x,y", "c"}},
        {"\"say \"\"hi\"\"\"", {}, {"say \"hi\""}},
        {"ab\"c,d\"e", {}, {"abc,de"}},
        {"\"\"", {}, {""}},
        {"\"\",a", {}, {"", "a"}},
        {"\"open,x", {}, {"<open:open,x>"}},
        {"a,\"open", {}, {"a", "<open:open>"}},
        {"a,b", {true, false}, {"b", "a"}},
        {"a,b,", {true, false}, {"", "b", "a"}},
        {"ab,\"c,d\",e\"\"f", {true, false}, {"ef", "c,d", "ab"}},
        {"\"a\"\"b\",c", {true, false}, {"c", "a\"b"}},
        {",a,,b", {true, true}, {"b", "a"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.options.reverse ? " reverse" : "") + (c.options.skipEmpty ? " skip" : ""));
        EXPECT_EQ(Split<TypeParam>(c.text, ",", c.options), c.expected);
    }
}

TYPED_TEST(TokenizerBoth, DelimiterSetsAndConstructors)
{
    EXPECT_EQ(Split<TypeParam>("a b\tc", " \t"), (Tokens{"a", "b", "c"}));
    EXPECT_EQ(Split<TypeParam>("a,b c", ""), (Tokens{"a,b c"}));
    EXPECT_EQ(Split<TypeParam>("", ""), (Tokens{""}));

    auto const text = Units<TypeParam>("1;2;;3");
    CTokenizer<TypeParam> one(text.data(), static_cast<TypeParam>(';'), 0, false, true);
    Tokens got;
    for (; one.WasFound(); one.FindNextToken())
        got.push_back(Narrow(one.GetToken()));
    EXPECT_EQ(got, (Tokens{"1", "2", "3"}));

    // The set has no terminating zero; the slice carries its length. With '2' as a delimiter too,
    // "1;2;;3" holds four delimiters and gives five tokens.
    TypeParam const set[] = {';', '2'};
    CTokenizer<TypeParam> slice(text.data(), RUV::CSlice<TypeParam const>(set, 2));
    EXPECT_TRUE(slice.IsDelimiter('2'));
    EXPECT_FALSE(slice.IsDelimiter('3'));
    got.clear();
    for (; slice.WasFound(); slice.FindNextToken())
        got.push_back(Narrow(slice.GetToken()));
    EXPECT_EQ(got, (Tokens{"1", "", "", "", "3"}));

    // Without a quote unit quotes are plain units; a null text is empty.
    auto const quoted = Units<TypeParam>("\"a,b\"");
    CTokenizer<TypeParam> noQuote(quoted.data(), static_cast<TypeParam>(','));
    EXPECT_EQ(Narrow(noQuote.GetToken()), "\"a");
    CTokenizer<TypeParam> null(nullptr, static_cast<TypeParam>(','));
    // Null text acts like "" without skipping: one empty token, after which repeated calls keep
    // returning false.
    EXPECT_TRUE(null.WasFound());
    EXPECT_EQ(Narrow(null.GetToken()), "");
    EXPECT_FALSE(null.FindNextToken());
    EXPECT_FALSE(null.FindNextToken());
}

// The cases initialize these fields by position, so their order matters. A quote of 0 turns
// quoting off.
struct ConcatOptions {
    bool reverse = false;
    bool skipEmpty = false;
    bool quoteEmpty = false;
    char quote = '"';
};

template <class T>
std::string Join(std::vector<char const*> const& tokens, ConcatOptions o = {})
{
    CConcatenator<T> c(static_cast<T>(','), static_cast<T>(o.quote), o.reverse, o.skipEmpty, o.quoteEmpty);
    for (char const* token : tokens) {
        // Units would dereference a null token, so null goes straight to AddToken, which counts it
        // as empty.
        if (!token) {
            EXPECT_TRUE(c.AddToken(nullptr));
            continue;
        }
        auto const units = Units<T>(token);
        EXPECT_TRUE(c.AddToken(units.data()));
    }
    return Narrow(c.GetString().data());
}

TYPED_TEST(TokenizerBoth, ConcatenatorQuotesWhereNeeded)
{
    // Only tokens holding a delimiter or a quote get quoted, with inner quotes doubled: x"y
    // becomes "x""y".
    struct Case {
        std::vector<char const*> tokens;
        ConcatOptions options;
        char const* expected;
    } const cases[] = {
        {{"a", "b"}, {}, "a,b"},
        {{"a", "b"}, {true}, "b,a"},
        {{"a,b", "c"}, {}, "\"a,b\",c"},
        {{"say \"hi\""}, {}, "\"say \"\"hi\"\"\""},
        {{"a", "", "b"}, {}, "a,,b"},
        {{"a", nullptr, "b"}, {}, "a,,b"},
        {{"a", "", "b"}, {false, false, true}, "a,\"\",b"},
        {{"a", "", "b", nullptr}, {false, true}, "a,b"},
        {{"", "a"}, {}, ",a"},
        {{"", "a"}, {true}, "a"}, // the first token left the result empty: no delimiter
        {{"", "a"}, {true, false, true}, "a,\"\""},
        {{"x\"y", "p,q"}, {true}, "\"p,q\",\"x\"\"y\""},
        {{"a,b", "c\"d"}, {false, false, false, 0}, "a,b,c\"d"},
        {{}, {}, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Join<TypeParam>(c.tokens, c.options), c.expected);
    }
}

// The list starts with a non-empty token because a reversed join loses a leading empty one. The
// token " travels as four quotes.
TYPED_TEST(TokenizerBoth, ConcatenatorAndTokenizerAreInverse)
{
    std::vector<char const*> const tokens = {"plain", "", "with,comma", "\"quoted\"", ",", "\"", "end"};
    for (bool reverse : {false, true}) {
        std::string const joined = Join<TypeParam>(tokens, {reverse});
        Tokens const split = Split<TypeParam>(joined.c_str(), ",", {reverse});
        EXPECT_EQ(split, Tokens(tokens.begin(), tokens.end())) << joined;
    }
}

TEST(StringUtils, TrimRemoveAndLowercase)
{
    struct Case {
        char const* in;
        char const* trimmed;
        char const* removed;
    } const cases[] = {
        {"\v a b \f", "a b", "ab"},
        {" \t\n\r\v\f", "", ""},
        {"", "", ""},
        {"x", "x", "x"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"}, // not white space in the C locale
    };
    for (auto const& c : cases) {
        // Both functions edit in place, so each gets a fresh copy.
        std::string t = c.in;
        RUV::StringUtils::Trim(t);
        EXPECT_EQ(t, c.trimmed);
        std::string r = c.in;
        RUV::StringUtils::RemoveWhitespace(r);
        EXPECT_EQ(r, c.removed);
    }
    std::string s("ABC\xC9\x8A\xDF");
    // Conversion stops at the embedded zero: XY stays in capitals and the length stays 9. Before
    // it 0xC9 becomes 0xE9 and 0x8A becomes 0x9A, while 0xDF is kept.
    s.push_back('\0');
    s += "XY";
    RUV::StringUtils::ToLowercase(s);
    EXPECT_EQ(s, std::string("abc\xE9\x9A\xDF\0XY", 9));
}

} // namespace
