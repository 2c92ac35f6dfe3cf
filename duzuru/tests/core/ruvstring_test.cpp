/*
 * Pins down the behaviour of the RUV string classes for 8-bit and 16-bit units with GoogleTest.
 * The typed tests build plain ASCII inputs, widen them to the tested unit type, run an operation
 * and compare the narrowed result, so one table of cases covers both widths. Long searches are
 * checked against the standard library, and UTF conversions against the output of a python3 child
 * process. Further tests cover the trait functions for comparison, hex and Base64, and the
 * locale-driven adapters. The process locale is shared state, so the adapter tests set it through
 * a scope object that puts the old one back.
 */
#include <duzuru/core/ruvstring.h>

#include <duzuru/core/ruverror.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using RUV::CBasicString;
using WString = CBasicString<unsigned short>;
using AString = CBasicString<char>;
// Serves both as the "not found" result and as a count meaning "up to the terminator" or "to the
// end".
constexpr uint64_t npos = UINT64_MAX;

// An ASCII literal as terminated units of either width.
template <class T>
struct Lit {
    std::vector<T> units;
    // Without n the length comes from strlen and stops at the first zero. Passing n keeps embedded
    // zeros: Lit("a\0b", 3) holds a, 0, b and then the added terminator.
    explicit Lit(char const* s, std::size_t n = std::string::npos)
    {
        if (n == std::string::npos)
            n = std::strlen(s);
        // The step through unsigned char keeps bytes from 0x80 from being sign-extended: 0xE9
        // becomes the unit 0x00E9, not 0xFFE9.
        for (std::size_t i = 0; i < n; ++i)
            units.push_back(static_cast<T>(static_cast<unsigned char>(s[i])));
        units.push_back(0);
    }
    // The pointer belongs to the vector, so it is valid while the Lit lives. A temporary passed as
    // an argument lasts until the end of the full expression, which is long enough for the calls
    // here.
    operator T const*() const { return units.data(); }
};

// UTF-16 units from a char16_t literal (same numbers, terminated).
std::vector<unsigned short> U(std::u16string_view s)
{
    std::vector<unsigned short> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// Walks by size() rather than to the terminator, so embedded zeros and a wrong size show up in the
// result. The cast drops the high byte of a 16-bit unit, so this suits ASCII content.
template <class T>
std::string Narrow(CBasicString<T> const& s)
{
    std::string r;
    for (uint64_t i = 0; i < s.size(); ++i)
        r += static_cast<char>(s[i]);
    return r;
}

// Tells inline storage from a heap block by testing whether p lies in the half-open byte range of
// the object itself.
bool IsInline(void const* pObject, std::size_t nObject, void const* p)
{
    auto const* b = static_cast<char const*>(pObject);
    return p >= pObject && static_cast<char const*>(p) < b + nObject;
}

template <class T>
class StringBoth : public ::testing::Test {};
using Widths = ::testing::Types<char, unsigned short>;
// Instantiates each TYPED_TEST below once per listed width, with TypeParam as the unit type.
TYPED_TEST_SUITE(StringBoth, Widths);

TYPED_TEST(StringBoth, NewStringsAreEmptyTerminatedAndClearReleases)
{
    using S = CBasicString<TypeParam>;
    S s;
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.data()[0], 0);
    EXPECT_EQ(s.GetCapacity(), 0u);

    // An integer argument reserves room and adds no text, so the capacity is 10 while the string
    // is still empty.
    S r(10);
    EXPECT_EQ(r.GetCapacity(), 10u);
    EXPECT_TRUE(r.empty());
    // The text has 31 units, more than the 10 reserved, so the string has to grow. Clear must then
    // drop that block and point data() back into the object.
    r += Lit<TypeParam>("a long enough text for the heap");
    r.Clear();
    EXPECT_EQ(r.GetCapacity(), 0u);
    EXPECT_EQ(r.size(), 0u);
    EXPECT_EQ(r.data()[0], 0);
    EXPECT_TRUE(IsInline(&r, sizeof r, r.data()));

    S n(static_cast<TypeParam const*>(nullptr));
    EXPECT_TRUE(n.empty());
}

TYPED_TEST(StringBoth, ShortTextsStayInline)
{
    // 8 bytes of room: 3 UTF-16 units or 7 bytes plus the terminator.
    constexpr int nInline = sizeof(TypeParam) == 1 ? 7 : 3;
    CBasicString<TypeParam> s;
    for (int i = 0; i < nInline; ++i)
        s += static_cast<TypeParam>('a' + i);
    EXPECT_TRUE(IsInline(&s, sizeof s, s.data()));
    // One unit too many for the inline room. With 16-bit units "abc" fills it, and adding 'z'
    // gives size 4, 'z' at index 3 and the terminator at index 4.
    s += static_cast<TypeParam>('z');
    EXPECT_FALSE(IsInline(&s, sizeof s, s.data()));
    EXPECT_EQ(s.size(), static_cast<uint64_t>(nInline + 1));
    EXPECT_EQ(s.data()[nInline + 1], 0);
    EXPECT_EQ(s[nInline], 'z');

    // The reserved count follows the longest text and shrinks only with Clear.
    EXPECT_EQ(s.GetCapacity(), static_cast<uint64_t>(nInline + 1));
    // Shortening to "a" keeps the reserve, so the 'y' appended next fits without a change of
    // capacity. EnsureCapacity afterwards raises the reserve and must carry the text "ay" along.
    s.Trim(0, 1);
    EXPECT_EQ(s.GetCapacity(), static_cast<uint64_t>(nInline + 1));
    s += static_cast<TypeParam>('y');
    EXPECT_EQ(s.GetCapacity(), static_cast<uint64_t>(nInline + 1));
    s.EnsureCapacity(40);
    EXPECT_EQ(s.GetCapacity(), 40u);
    EXPECT_EQ(Narrow(s), "ay");
}

TYPED_TEST(StringBoth, IndexOutsideTextReadsZero)
{
    CBasicString<TypeParam> s(Lit<TypeParam>("abc"));
    EXPECT_EQ(s[0], 'a');
    // The index arrives as int, unsigned, 64-bit unsigned and 64-bit signed. A negative index must
    // read as zero too, not as the unit in front of the buffer.
    EXPECT_EQ(s[2u], 'c');
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(s[100ull], 0);
    EXPECT_EQ(s[-1], 0);
    EXPECT_EQ(s[static_cast<int64_t>(-5)], 0);
}

TYPED_TEST(StringBoth, EqualityAndOrder)
{
    using S = CBasicString<TypeParam>;
    using L = Lit<TypeParam>;
    EXPECT_TRUE(S(L("abc")) == S(L("abc")));
    EXPECT_TRUE(S(L("abc")) == L("abc"));
    EXPECT_FALSE(S(L("abc")) == L("abcd"));
    EXPECT_FALSE(S(L("abc")) == L("ab"));
    EXPECT_TRUE(S(L("abc")) != L("abd"));
    EXPECT_TRUE(S() == L(""));
    EXPECT_TRUE(S() == static_cast<TypeParam const*>(nullptr));

    struct Case {
        char const* a;
        char const* b;
        int order; // sign of a compared with b
    } const cases[] = {
        {"ab", "abc", -1}, {"abc", "abd", -1}, {"b", "ab", 1}, {"abc", "abc", 0},
        {"", "a", -1},     {"a", "", 1},       {"", "", 0},
    };
    // Every pair goes through all the operators, against both a string object and a raw pointer,
    // so the overloads cannot drift apart. A text that is a prefix of the other sorts first: "ab"
    // before "abc".
    for (auto const& c : cases) {
        S const a{L(c.a)};
        S const b{L(c.b)};
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(a < b, c.order < 0);
        EXPECT_EQ(a > b, c.order > 0);
        EXPECT_EQ(a <= b, c.order <= 0);
        EXPECT_EQ(a >= b, c.order >= 0);
        EXPECT_EQ(a < L(c.b), c.order < 0);
        EXPECT_EQ(a > L(c.b), c.order > 0);
        EXPECT_EQ(a == L(c.b), c.order == 0);
    }
    // Units compare unsigned: a high unit sorts after ASCII.
    TypeParam const high[] = {static_cast<TypeParam>(sizeof(TypeParam) == 1 ? 0xE9 : 0xFF01), 0};
    // Where char is signed, 0xE9 is -23 and would sort before 'z' (122) if the units were compared
    // as they are. Compared as unsigned it is 233 and sorts after.
    EXPECT_TRUE(S(L("z")) < S(high));
    EXPECT_TRUE(S(L("z")) < high);
}

TYPED_TEST(StringBoth, StartsEndsFindContains)
{
    using S = CBasicString<TypeParam>;
    using L = Lit<TypeParam>;
    S const abc{L("abc")};
    EXPECT_TRUE(abc.EndsWith(L("bc")));
    EXPECT_TRUE(abc.EndsWith(L("abc")));
    EXPECT_FALSE(abc.EndsWith(L("abcd")));
    EXPECT_TRUE(abc.EndsWith(S(L("c"))));
    EXPECT_TRUE(abc.StartsWith(L("")));
    EXPECT_TRUE(abc.StartsWith(L("ab")));
    EXPECT_FALSE(abc.StartsWith(L("abcd")));
    EXPECT_FALSE(abc.StartsWith(S(L("b"))));

    // The result counts from the beginning of the text, not from start: "b" in "abcb" from 2 gives
    // 3. An empty pattern matches at start, up to and including the size (3 in "abc"), while a
    // start of 4 finds nothing. "aab" in "aaab" needs a second attempt at index 1 after a partial
    // match at 0.
    struct Case {
        char const* text;
        char const* pattern;
        uint64_t start;
        uint64_t expected;
    } const cases[] = {
        {"abcb", "b", 2, 3},      {"abcb", "b", 0, 1},  {"abc", "x", 0, npos},  {"abc", "c", 0, 2},
        {"abc", "a", 0, 0},       {"abc", "abc", 0, 0}, {"abc", "abcd", 0, npos}, {"abc", "", 1, 1},
        {"abc", "b", 4, npos},    {"abc", "", 3, 3},    {"aaab", "aab", 0, 1},  {"abab", "ba", 2, npos},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        S const s{L(c.text)};
        EXPECT_EQ(s.Find(L(c.pattern), c.start), c.expected);
        EXPECT_EQ(s.Find(S(L(c.pattern)), c.start), c.expected);
        // Patterns of one unit also go through the single-unit overload, which must give the same
        // answer as the text overloads.
        if (std::strlen(c.pattern) == 1) {
            EXPECT_EQ(s.Find(static_cast<TypeParam>(c.pattern[0]), c.start), c.expected);
        }
    }
    // Searching for the zero unit reaches the terminator, so the result equals the size when the
    // text holds no zero of its own.
    EXPECT_EQ(abc.Find(static_cast<TypeParam>(0)), 3u);
    EXPECT_TRUE(abc.Contains(L("bc")));
    EXPECT_FALSE(abc.Contains(L("cb")));
}

TYPED_TEST(StringBoth, FindAgreesWithStdOnLongTexts)
{
    // Long enough for every vector path, with many near misses.
    std::mt19937 rng(7);
    // The reference is a char16_t string for both widths, which makes std::basic_string::find the
    // judge of either one. The fixed seed makes a failure repeatable.
    std::basic_string<char16_t> ref;
    CBasicString<TypeParam> s;
    for (int i = 0; i < 3000; ++i) {
        auto const c = static_cast<TypeParam>("abc"[rng() % 3]);
        ref += static_cast<char16_t>(c);
        s += c;
    }
    for (int k = 0; k < 300; ++k) {
        std::size_t const len = 1 + rng() % 12;
        // Since at stays below size - len, substr returns the full len units and the pattern does
        // occur in the text. It may still lie wholly before start, in which case both searches
        // have to agree on the result.
        std::size_t const at = rng() % (ref.size() - len);
        std::basic_string<char16_t> pattern = ref.substr(at, len);
        // The text is made of a, b and c, so a final 'd' forces a miss after a matching prefix.
        if (k % 3 == 0)
            pattern.back() = u'd'; // never present
        std::vector<TypeParam> p(pattern.begin(), pattern.end());
        p.push_back(0);
        uint64_t const start = rng() % ref.size();
        std::size_t const expected = ref.find(pattern, start);
        EXPECT_EQ(s.Find(p.data(), start), expected == std::u16string::npos ? npos : expected);
        std::size_t const expectedUnit = ref.find(pattern[0], start);
        EXPECT_EQ(s.Find(p[0], start), expectedUnit == std::u16string::npos ? npos : expectedUnit);
    }
}

TYPED_TEST(StringBoth, EditingOperations)
{
    using S = CBasicString<TypeParam>;
    using L = Lit<TypeParam>;
    // The lambdas capture nothing and so convert to plain function pointers. Several cases pass
    // the string's own buffer as the source: Replace(1, 1, s.data()) on "abc" must give "a" +
    // "abc" + "c", which fails if the source is overwritten while it is being read. Counts past
    // the end are cut: CutOut(3, 10) on "abcde" leaves "abc". AdjustLength(npos) measures up to
    // the first zero, so a zero written at index 2 leaves "ab".
    struct Case {
        char const* name;
        void (*edit)(S&);
        char const* before;
        char const* after;
    } const cases[] = {
        {"Trim 1,2", [](S& s) { s.Trim(1, 2); }, "abcde", "bc"},
        {"Trim 2,npos", [](S& s) { s.Trim(2); }, "abcde", "cde"},
        {"Trim past end", [](S& s) { s.Trim(9, 2); }, "abcde", ""},
        {"CutOut 3,10", [](S& s) { s.CutOut(3, 10); }, "abcde", "abc"},
        {"CutOut 0,1", [](S& s) { s.CutOut(0, 1); }, "abcde", "bcde"},
        {"CutOut at end", [](S& s) { s.CutOut(5, 1); }, "abcde", "abcde"},
        {"Replace middle", [](S& s) { s.Replace(1, 1, L("XYZ")); }, "abc", "aXYZc"},
        {"Replace start", [](S& s) { s.Replace(0, 2, L("X")); }, "abc", "Xc"},
        {"Replace end", [](S& s) { s.Replace(3, 0, L("XY")); }, "abc", "abcXY"},
        {"Replace by empty", [](S& s) { s.Replace(1, 2, L("")); }, "abc", "a"},
        {"Replace by self", [](S& s) { s.Replace(1, 1, s.data()); }, "abc", "aabcc"},
        {"Insert", [](S& s) { s.Insert(1, L("XY")); }, "abc", "aXYbc"},
        {"Insert at end", [](S& s) { s.Insert(3, static_cast<TypeParam>('!')); }, "abc", "abc!"},
        {"Insert counted", [](S& s) { s.Insert(0, L("XYZ"), 2); }, "abc", "XYabc"},
        {"Insert self", [](S& s) { s.Insert(1, s.data() + 1); }, "abc", "abcbc"},
        {"Prepend", [](S& s) { s.Prepend(static_cast<TypeParam>('>')); }, "abc", ">abc"},
        {"Append counted", [](S& s) { s.Append(L("xyz"), 2); }, "abc", "abcxy"},
        {"Append null", [](S& s) { s += static_cast<TypeParam const*>(nullptr); }, "abc", "abc"},
        {"Append self", [](S& s) { s += s; }, "abcde", "abcdeabcde"},
        {"Append own tail", [](S& s) { s.Append(s.data() + 3); }, "abcde", "abcdede"},
        {"Set self part", [](S& s) { s.Set(s.data() + 2, 2); }, "abcde", "cd"},
        {"Assign self", [](S& s) { s = *&s; }, "abc", "abc"},
        {"Assign null", [](S& s) { s = static_cast<TypeParam const*>(nullptr); }, "abc", ""},
        {"Plus", [](S& s) { s = s + L("de") + static_cast<TypeParam>('f') + S(L("g")); }, "abc", "abcdefg"},
        {"TrimWhitespace", [](S& s) { s.TrimWhitespace(); }, "\t\n\r a b \r\n\t", "a b"},
        {"TrimWhitespace keeps VT FF", [](S& s) { s.TrimWhitespace(); }, "\v a \f", "\v a \f"},
        {"TrimWhitespace all", [](S& s) { s.TrimWhitespace(); }, " \t ", ""},
        {"RemoveAllWhitespace", [](S& s) { s.RemoveAllWhitespaceChars(); }, " a\tb\nc\rd\ve ", "abcd\ve"},
        {"AdjustLength npos", [](S& s) { s.data()[2] = 0; s.AdjustLength(npos); }, "abcde", "ab"},
        {"AdjustLength 1", [](S& s) { s.AdjustLength(1); }, "abcde", "a"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        S s{L(c.before)};
        c.edit(s);
        EXPECT_EQ(Narrow(s), c.after);
        // Narrow does not look at the terminator, so it is checked here after every edit.
        EXPECT_EQ(s.data()[s.size()], 0);
    }
}

TYPED_TEST(StringBoth, EmbeddedZerosAreKeptByCountedOperations)
{
    using S = CBasicString<TypeParam>;
    using L = Lit<TypeParam>;
    S s(L("a\0b", 3), 3);
    EXPECT_EQ(s.size(), 3u);
    EXPECT_EQ(s[2], 'b');
    EXPECT_EQ(s.Find(static_cast<TypeParam>(0)), 1u);
    EXPECT_EQ(s.Find(static_cast<TypeParam>('b')), 2u);
    // Equality must use the sizes, 3 against 1; a comparison that stopped at the first zero would
    // call these equal.
    EXPECT_FALSE(s == L("a"));
    EXPECT_TRUE(s > L("a"));
    S copy(s);
    EXPECT_TRUE(copy == s);
    copy += s;
    EXPECT_EQ(copy.size(), 6u);
    // The doubled text is a, 0, b, a, 0, b, so the pattern b, a, 0 matches across the seam at
    // index 2.
    EXPECT_EQ(copy.Find(S(L("ba\0", 3), 3), 0), 2u);
    S moved(std::move(copy));
    EXPECT_EQ(moved.size(), 6u);
}

TYPED_TEST(StringBoth, CopyToFollowsTheGetterRule)
{
    CBasicString<TypeParam> const s(Lit<TypeParam>("abc"));
    // The fill value 9 shows which units were written: none when the buffer is too small, and none
    // behind the terminator on success.
    TypeParam buf[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // A null target asks for the room needed, terminator included: 3 + 1 = 4. The same 4 is
    // returned after a successful copy, and 0 when the buffer is too small.
    EXPECT_EQ(s.CopyTo(nullptr, 0), 4u);
    EXPECT_EQ(s.CopyTo(buf, 3), 0u);
    EXPECT_EQ(buf[0], 9);
    EXPECT_EQ(s.CopyTo(buf, 4), 4u);
    EXPECT_EQ(buf[2], 'c');
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(buf[4], 9);
}

TYPED_TEST(StringBoth, MovedFromStringsAreEmpty)
{
    using S = CBasicString<TypeParam>;
    S a(Lit<TypeParam>("a text that lives on the heap"));
    // Kept to prove that a move hands over the heap block itself: the same address must turn up
    // first in b and then in c.
    TypeParam const* pBlock = a.data();
    S b(std::move(a));
    EXPECT_EQ(b.data(), pBlock);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.data()[0], 0);
    EXPECT_EQ(a.GetCapacity(), 0u);

    S c(Lit<TypeParam>("ab"));
    c = std::move(b);
    EXPECT_EQ(c.data(), pBlock);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.data()[0], 0);

    // An inline text lies inside the source object, so its address cannot be handed over. The
    // units have to be copied, and the source must still end up empty.
    S inlineSource(Lit<TypeParam>("ab"));
    S d(std::move(inlineSource));
    EXPECT_EQ(Narrow(d), "ab");
    EXPECT_TRUE(inlineSource.empty());
    a += static_cast<TypeParam>('x'); // a moved-from string is usable
    EXPECT_EQ(Narrow(a), "x");
}

TYPED_TEST(StringBoth, SizesThatWouldWrapFailTheAllocation)
{
    CBasicString<TypeParam> s(Lit<TypeParam>("keep"));
    // Runs f, expects the shared out-of-memory error and then checks that s still reads "keep", so
    // a failed call must leave the string as it was. Errors are thrown as pointers, and comparing
    // the pointer identifies the one shared object.
    auto const expectOutOfMemory = [&](auto&& f) {
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (RUV::CError* e) {
            EXPECT_EQ(e, RUV::CError::GetMemoryAllocateError());
        }
        EXPECT_EQ(Narrow(s), "keep");
    };
    // Room for the terminator turns UINT64_MAX units into 0. With 16-bit units, UINT64_MAX / 2
    // plus one is 2^63 units, and doubling that to bytes wraps to 0 as well.
    expectOutOfMemory([&] { s.EnsureCapacity(UINT64_MAX); });
    expectOutOfMemory([&] { s.EnsureCapacity(UINT64_MAX / 2); });
    expectOutOfMemory([&] { s.EnsureCapacity(UINT64_MAX / 2 + UINT64_MAX / 4); });
    // The sum wraps to a small number: 4 + (2^64 - 3) is 1 modulo 2^64, which would seem to fit
    // the present buffer. The check has to come before any unit is copied.
    expectOutOfMemory([&] { s.Append(s.data(), UINT64_MAX - 2); });
    expectOutOfMemory([&] { CBasicString<TypeParam> r(UINT64_MAX); });
    RUV::CBuffer<TypeParam> out;
    unsigned char const byte = 0;
    expectOutOfMemory([&] { RUV::CStringTraits<TypeParam>::ToBase64(out, &byte, UINT64_MAX); });
    TypeParam hex[4];
    // ToHex reports failure by returning 0 instead of throwing. Two digits per byte plus a
    // terminator make 2^65 - 1 units here, too large for 64 bits; in the next call they make 2^64
    // - 1, which is representable but far more than 4. Just one input byte exists, so the size
    // must be refused before reading.
    EXPECT_EQ(RUV::CStringTraits<TypeParam>::ToHex(nullptr, 0, &byte, UINT64_MAX), 0u);
    EXPECT_EQ(RUV::CStringTraits<TypeParam>::ToHex(hex, 4, &byte, UINT64_MAX / 2), 0u);
}

TEST(String, MeasuringTextsStaysWithinTheirPages)
{
    // Texts that end at an inaccessible page, at every alignment, after zero units.
    std::size_t const page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Three pages, of which the outer two are made inaccessible below. A read that strays over
    // either edge of the middle page then faults at once instead of passing unnoticed.
    void* map = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* const base = static_cast<char*>(map);
    ASSERT_EQ(mprotect(base, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(base + 2 * page, page, PROT_NONE), 0);
    auto* const first = reinterpret_cast<unsigned short*>(base + page);
    auto* const end = reinterpret_cast<unsigned short*>(base + 2 * page);
    for (uint64_t len = 0; len < 40; ++len) {
        // Places the terminator in the last unit before the guard page. For len 3 the text starts
        // at end - 4 and holds a, b, c, 0.
        unsigned short* p = end - len - 1;
        for (uint64_t i = 0; i < len; ++i)
            p[i] = static_cast<unsigned short>('a' + i % 26);
        p[len] = 0;
        EXPECT_EQ(WString(p).size(), len);
        WString appended(U(u"x").data());
        appended += p;
        EXPECT_EQ(appended.size(), len + 1);
        // Here p is the pattern, so its length has to be measured within the page too. The empty
        // one matches at 0; the others start with 'a', which "zzzz" lacks.
        EXPECT_EQ(WString(U(u"zzzz").data()).Find(p), len == 0 ? 0 : npos);
        // Zeroes the units again, so that the next, longer text is once more preceded by zeros. A
        // scan that begins at an aligned address below the text must not take one of those for its
        // end.
        std::fill(p, end, 0);
    }
    // At the very start of a page.
    first[0] = 'a';
    first[1] = 0;
    EXPECT_EQ(WString(first).size(), 1u);
    munmap(map, 3 * page);
}

TEST(String, ToLowerFoldsNonAsciiLetters)
{
    // Units fold one at a time, without context: the last sigma becomes the ordinary σ, not the
    // final form. The Kelvin sign folds to k, while U+0130 and the surrogate pair stay unchanged.
    WString w(U(u"ÄÖÜ ΣΑΣ \u212A \u0130 \U0001F600 ABC").data());
    w.ToLower();
    EXPECT_TRUE(w == U(u"äöü σασ k \u0130 \U0001F600 abc").data());

    // Windows-1252: A-Z, 0xC0-0xDE (0xD7 included) and the three carons; 0x9F stays.
    AString a("AZ\xC9\xDE\xD7\x8A\x8C\x8E\x9F\xDF\xFFz");
    a.ToLower();
    EXPECT_EQ(std::string(a.data()), "az\xE9\xFE\xF7\x9A\x9C\x9E\x9F\xDF\xFFz");
}

TEST(String, FormatGoesThroughTheRuntimeFormatter)
{
    WString s;
    // In a wide format %s takes a text of the same width and %S one of 8-bit units. Hex digits
    // come out in upper case, and 0.5 has no trailing zeros.
    s.Format(U(u"%d-%s-%S-%x-%f").data(), 42, U(u"ab").data(), "cd", 255, 0.5);
    EXPECT_TRUE(s == U(u"42-ab-cd-FF-0.5").data());
    // The runtime's own rules: no blank padding, plain decimals.
    s.Format(U(u"[%5d|%05d|%e]").data(), 42, 42, 1e20);
    EXPECT_TRUE(s == U(u"[42|00042|100000000000000000000]").data());

    std::u16string longText(1000, u'x');
    s.Format(U(u"<%s>").data(), U(longText).data());
    EXPECT_EQ(s.size(), 1002u);
    EXPECT_EQ(s[1001], '>');
    // The arguments may point into the string being formatted.
    s.Format(U(u"%s%s").data(), s.data(), s.data());
    EXPECT_EQ(s.size(), 2004u);
    s.AppendFormat(U(u"%s").data(), s.data() + 2000);
    EXPECT_EQ(s.size(), 2008u);
    EXPECT_EQ(s[2007], '>');
}

TEST(StringTraits, WhitespaceIsTabLfCrSpaceOnly)
{
    // Covers all 16-bit values, so a test that looked at the low byte alone would fail: 0x0120
    // ends in 0x20 but is no whitespace.
    for (unsigned c = 0; c < 0x10000; ++c) {
        bool const expected = c == 9 || c == 10 || c == 13 || c == 32;
        ASSERT_EQ(RUV::CStringTraits<unsigned short>::IsWhitespace(static_cast<unsigned short>(c)), expected) << c;
        if (c < 256) {
            ASSERT_EQ(RUV::CStringTraits<char>::IsWhitespace(static_cast<char>(c)), expected) << c;
        }
    }
}

TEST(StringTraits, CompareIgnoringCase)
{
    using TW = RUV::CStringTraits<unsigned short>;
    using TA = RUV::CStringTraits<char>;
    // The last argument limits the units compared: with 2 "AB" equals "ab", with 3 the 'C' against
    // 'd' decides. The comparison also ends at the terminator, so a larger limit or npos is
    // allowed.
    EXPECT_EQ(TW::CompareIgnoringCase(U(u"ABC").data(), U(u"abd").data(), 2), 0);
    EXPECT_LT(TW::CompareIgnoringCase(U(u"ABC").data(), U(u"abd").data(), 3), 0);
    EXPECT_EQ(TW::CompareIgnoringCase(U(u"ÄÖÜ").data(), U(u"äöü").data(), npos), 0);
    EXPECT_EQ(TW::CompareIgnoringCase(U(u"\u017F\u212A").data(), U(u"sk").data(), 5), 0);
    // Folding maps one unit to one unit, so ß does not match "SS".
    EXPECT_NE(TW::CompareIgnoringCase(U(u"STRASSE").data(), U(u"straße").data(), 10), 0);
    EXPECT_LT(TW::CompareIgnoringCase(U(u"ab").data(), U(u"abc").data(), 10), 0);
    // A null pointer counts as an empty text, which sorts before any other.
    EXPECT_EQ(TW::CompareIgnoringCase(nullptr, U(u"").data(), 3), 0);
    EXPECT_LT(TW::CompareIgnoringCase(nullptr, U(u"a").data(), 3), 0);
    // Units above 0x7FFF compare as unsigned values.
    EXPECT_GT(TW::CompareIgnoringCase(U(u"\uFF5A").data(), U(u"a").data(), 1), 0);

    EXPECT_EQ(TA::CompareIgnoringCase("ABC", "abd", 2), 0);
    EXPECT_LT(TA::CompareIgnoringCase("ABC", "abd", 3), 0);
    EXPECT_EQ(TA::CompareIgnoringCase("\xC9t\xE9", "\xE9T\xC9", 3), 0);
    EXPECT_EQ(TA::CompareIgnoringCase("\x8A\x8C\x8E", "\x9A\x9C\x9E", 3), 0);
    // 0x8A, 0x8C and 0x8E pair with the value 0x10 higher, but 0x8B between them is no letter and
    // must not be folded to 0x9B.
    EXPECT_LT(TA::CompareIgnoringCase("\x8B", "\x9B", 1), 0);
    EXPECT_GT(TA::CompareIgnoringCase("\xE9", "z", 1), 0);
}

TEST(StringTraits, CompareIgnoringSpacesAndCopyAllExcept)
{
    using TW = RUV::CStringTraits<unsigned short>;
    using TA = RUV::CStringTraits<char>;
    EXPECT_EQ(TA::CompareIgnoringSpaces("a b", "ab "), 0);
    EXPECT_EQ(TW::CompareIgnoringSpaces(U(u" a b").data(), U(u"ab  ").data()), 0);
    // Only the blank is skipped; a tab takes part in the comparison.
    EXPECT_NE(TA::CompareIgnoringSpaces("a\tb", "ab"), 0);
    // 8-bit differences are of signed bytes, UTF-16 ones of unsigned units.
    EXPECT_LT(TA::CompareIgnoringSpaces("\x80", "a"), 0);
    EXPECT_GT(TW::CompareIgnoringSpaces(U(u"\u0080").data(), U(u"a").data()), 0);
    // The result is the difference of the first unequal units, 65535 - 97 = 65438, not just a
    // sign.
    EXPECT_EQ(TW::CompareIgnoringSpaces(U(u"\uFFFF").data(), U(u"a").data()), 0xFFFF - 'a');

    char out[5];
    // The size includes the terminator: five units take "abcd" plus the zero, and the 'e' is
    // dropped. The returned count leaves the terminator out.
    EXPECT_EQ(TA::CopyAllExcept(out, "a-b-c-d-e", sizeof out, '-'), 4u);
    EXPECT_STREQ(out, "abcd");
    EXPECT_EQ(TA::CopyAllExcept(out, "--", sizeof out, '-'), 0u);
    EXPECT_STREQ(out, "");
    unsigned short wout[8];
    EXPECT_EQ(TW::CopyAllExcept(wout, U(u"x y z").data(), 8, ' '), 3u);
    EXPECT_EQ(WString(wout), U(u"xyz").data());
}

TEST(StringTraits, HexEncodingAndDecoding)
{
    using TW = RUV::CStringTraits<unsigned short>;
    using TA = RUV::CStringTraits<char>;
    unsigned char const bytes[] = {0x00, 0xAB, 0xFF};
    char hex[8];
    // Two digits for each of 3 bytes plus the terminator make 7, so a buffer of 6 is refused with
    // 0.
    EXPECT_EQ(TA::ToHex(nullptr, 0, bytes, 3), 7u);
    EXPECT_EQ(TA::ToHex(hex, 6, bytes, 3), 0u);
    EXPECT_EQ(TA::ToHex(hex, 7, bytes, 3), 7u);
    EXPECT_STREQ(hex, "00abff");
    unsigned short whex[8];
    EXPECT_EQ(TW::ToHex(whex, 8, bytes, 3), 7u);
    EXPECT_EQ(WString(whex), U(u"00abff").data());

    // The result is the number of decoded bytes, and an odd number of digits gives 0. Letters
    // beyond f are accepted with their distance from 'a' plus 10: "0g" gives 16, or 0x10. For "zz"
    // both digits are 35 (0x23), and 0x230 | 0x23 = 0x233 keeps its low byte 0x33.
    struct Case {
        char const* text;
        uint64_t count;
        uint64_t result;
        std::vector<unsigned char> bytes;
    } const cases[] = {
        {"0a 1B", npos, 2, {0x0A, 0x1B}},
        {"0 a\t\r\n1 b", npos, 2, {0x0A, 0x1B}},
        {"abc", npos, 0, {}},
        {"zz", npos, 1, {0x33}},
        {"0g", npos, 1, {0x10}},
        {"0!", npos, 0, {}},
        {"", npos, 0, {}},
        {"0a1b", 3, 0, {}},
        {"0a1b", 2, 1, {0x0A}},
        {"0a1b2c3d", npos, 4, {0x0A, 0x1B, 0x2C}}, // more than the target holds: counted only
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char out[3] = {0, 0, 0};
        EXPECT_EQ(TA::FromHex(out, 3, c.text, c.count), c.result);
        // With a null target of size 0 the call merely counts, and the count must match the one
        // from the 8-bit decoding.
        EXPECT_EQ(TW::FromHex(nullptr, 0, Lit<unsigned short>(c.text), c.count), c.result);
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(out[i], c.bytes[i]);
    }
    // 8-bit text also skips bytes from 0x80; UTF-16 does not skip such units.
    unsigned char out[2];
    // The literal is split because a hex escape takes all hex digits that follow, so "\xA00a"
    // would be read as a single escape.
    EXPECT_EQ(TA::FromHex(out, 2, "\xA0" "0a\xFF", npos), 1u);
    EXPECT_EQ(TW::FromHex(out, 2, U(u"\u00A00a").data(), npos), 0u);
}

TEST(StringTraits, Base64EncodingAndDecoding)
{
    using TA = RUV::CStringTraits<char>;
    using TW = RUV::CStringTraits<unsigned short>;
    auto encode = [](std::string const& in) {
        RUV::CBuffer<char> out;
        TA::ToBase64(out, reinterpret_cast<unsigned char const*>(in.data()), in.size());
        return std::string(out.data(), out.size());
    };
    EXPECT_EQ(encode(""), "");
    EXPECT_EQ(encode("abc"), "YWJj");
    EXPECT_EQ(encode("ab"), "YWI=");
    EXPECT_EQ(encode("a"), "YQ==");
    // 48 bytes are 16 groups of 4 characters, exactly one line of 64, and no line break follows
    // when the text ends there.
    std::string const s48 = encode(std::string(48, 'x'));
    EXPECT_EQ(s48.size(), 64u);
    EXPECT_EQ(s48.find('\n'), std::string::npos);
    std::string const s51 = encode(std::string(51, 'x'));
    EXPECT_EQ(s51.size(), 69u);
    EXPECT_EQ(s51.find('\n'), 64u);
    // 33 groups make 132 characters, plus two line breaks: 134. The first break is at 64 and the
    // second at 64 + 1 + 64 = 129.
    std::string const s97 = encode(std::string(97, 'x')); // 33 groups: lines after 16 and 32
    EXPECT_EQ(s97.size(), 134u);
    EXPECT_EQ(s97[64], '\n');
    EXPECT_EQ(s97[129], '\n');

    RUV::CBuffer<unsigned short> wout;
    unsigned char const abc[] = {'a', 'b', 'c'};
    TW::ToBase64(wout, abc, 3);
    ASSERT_EQ(wout.size(), 4u);
    EXPECT_EQ(wout[0], 'Y');
    EXPECT_EQ(wout[3], 'j');

    // Copies the bytes out even when decoding fails, so that a test can see what was produced
    // before the bad character.
    auto decode = [](char const* text, uint64_t count, std::string* out) {
        RUV::CBuffer<unsigned char> bytes;
        bool const ok = TA::FromBase64(bytes, text, count);
        out->assign(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        return ok;
    };
    std::string out;
    EXPECT_TRUE(decode("YWJj", npos, &out));
    EXPECT_EQ(out, "abc");
    // The first '=' ends the decoding, and whatever follows is ignored.
    EXPECT_TRUE(decode("YW=Jj", npos, &out));
    EXPECT_EQ(out, "a");
    EXPECT_TRUE(decode("YW", npos, &out));
    EXPECT_EQ(out, "a");
    EXPECT_TRUE(decode("YWJ", npos, &out));
    EXPECT_EQ(out, "ab");
    // One character carries 6 bits, too few for a byte, yet this counts as success with no output.
    EXPECT_TRUE(decode("Y", npos, &out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(decode(" Y W\nJ\x80j", npos, &out));
    EXPECT_EQ(out, "abc");
    // The '!' makes the call fail. The complete group before it has already been stored, while the
    // unfinished "YQ" yields nothing.
    EXPECT_FALSE(decode("YWJjYQ!", npos, &out));
    EXPECT_EQ(out, "abc");
    EXPECT_TRUE(decode("YWJj", 0, &out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(decode("YWJjYWJj", 4, &out));
    EXPECT_EQ(out, "abc");
    RUV::CBuffer<unsigned char> wbytes;
    EXPECT_FALSE(TW::FromBase64(wbytes, U(u"YW\u00A0Jj").data(), npos));

    std::mt19937 rng(3);
    // Lengths from 0 to 199 cover all three remainders modulo 3 and inputs long enough for several
    // line breaks, which the decoder has to skip.
    for (std::size_t n = 0; n < 200; ++n) {
        std::string in(n, '\0');
        for (char& c : in)
            c = static_cast<char>(rng());
        ASSERT_TRUE(decode(encode(in).c_str(), npos, &out));
        ASSERT_EQ(out, in) << n;
    }
}

// Restores the process locale after a test that set one.
class LocaleScope {
public:
    explicit LocaleScope(char const* name)
    {
        // A null name only queries. The returned text may be overwritten by the next setlocale
        // call, so it is copied into m_saved before the locale is changed.
        char const* current = std::setlocale(LC_ALL, nullptr);
        m_saved = current ? current : "C";
        // A failed setlocale leaves the locale as it was, so a caller can skip its test when ok()
        // is false.
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    // Runs on early returns too, such as those made by GTEST_SKIP or a failed ASSERT.
    ~LocaleScope() { std::setlocale(LC_ALL, m_saved.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_saved;
    bool m_ok;
};

using RUV::CStringAdapter;
using ToWide = CStringAdapter<char, unsigned short>;
using ToNarrow = CStringAdapter<unsigned short, char>;

TEST(StringAdapter, ConvertsWithTheLocaleAndFailuresBecomeEmpty)
{
    LocaleScope locale("C.UTF-8");
    if (!locale.ok())
        GTEST_SKIP() << "no C.UTF-8 locale";

    EXPECT_TRUE(ToWide("h\xC3\xA9llo \xF0\x9F\x98\x80") == U(u"héllo \U0001F600").data());
    // Six characters of the basic plane take one unit each, and the emoji takes a surrogate pair:
    // 6 + 2 = 8.
    EXPECT_EQ(ToWide("h\xC3\xA9llo \xF0\x9F\x98\x80").size(), 8u);
    EXPECT_TRUE(ToWide("").empty());
    EXPECT_TRUE(ToWide(static_cast<char const*>(nullptr)).empty());
    // A sequence cut short empties the whole result; the valid "ok " in front is not kept.
    EXPECT_TRUE(ToWide("ok \xC3").empty());
    EXPECT_TRUE(ToWide("\x80").empty());

    EXPECT_EQ(std::string(ToNarrow(U(u"héllo \U0001F600").data()).data()), "h\xC3\xA9llo \xF0\x9F\x98\x80");
    EXPECT_EQ(ToNarrow(U(u"héllo").data()).size(), 6u);
    // A lone surrogate has no UTF-8 form. The literal is split because 'b' is a hex digit and
    // would otherwise become part of the escape.
    EXPECT_TRUE(ToNarrow(U(u"a\xD800" "b").data()).empty());
    EXPECT_TRUE(ToNarrow(static_cast<unsigned short const*>(nullptr)).empty());
    EXPECT_TRUE(ToNarrow(U(u"").data()).empty());

    // Passed on as plain texts.
    AString narrow(ToNarrow(WString(U(u"€").data())));
    EXPECT_EQ(std::string(narrow.data()), "\xE2\x82\xAC");
}

TEST(StringAdapter, UnrepresentableInTheCLocaleBecomesEmpty)
{
    LocaleScope locale("C");
    EXPECT_TRUE(ToNarrow(U(u"price: €").data()).empty());
    EXPECT_EQ(std::string(ToNarrow(U(u"plain").data()).data()), "plain");
    EXPECT_TRUE(ToWide("plain") == U(u"plain").data());
}

// UTF-8 and UTF-16 forms of random texts, as python3 encodes them.
std::vector<std::pair<std::string, std::vector<unsigned short>>> PythonSamples()
{
    // The script must contain no single quote, because the shell command wraps it in them. The
    // ranges leave out zero, which would end a text early, and the surrogates, which Python
    // refuses to encode. The fixed seed gives the same 200 samples on each run.
    char const* script =
        "import random\n"
        "r = random.Random(11)\n"
        "ranges = [(0x20, 0x7E), (0xA0, 0x24F), (0x370, 0x3FF), (0x4E00, 0x4FFF), (0xE000, 0xFFFD),\n"
        "          (0x10000, 0x10FFF), (0x1F300, 0x1F64F), (0x10FF00, 0x10FFFF)]\n"
        "for n in range(200):\n"
        "    cps = []\n"
        "    for i in range(r.randint(0, 40)):\n"
        "        lo, hi = r.choice(ranges)\n"
        "        cps.append(r.randint(lo, hi))\n"
        "    s = \"\".join(map(chr, cps))\n"
        "    print(s.encode(\"utf-8\").hex(), s.encode(\"utf-16-le\").hex())\n";
    std::string const command = "python3 -c '" + std::string(script) + "'";
    std::vector<std::pair<std::string, std::vector<unsigned short>>> samples;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return samples;
    auto fromHex = [](std::string const& hex) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return bytes;
    };
    // Ample for one line: at most 40 characters of up to 4 bytes make 320 hex digits per encoding,
    // plus the blank and the line end.
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string const text(line);
        // An empty sample prints as a lone blank, found at index 0. It gives two empty texts and
        // still counts as a sample.
        std::size_t const blank = text.find(' ');
        if (blank == std::string::npos)
            continue;
        std::string const utf8 = fromHex(text.substr(0, blank));
        // The index of the last character minus that of the blank is the length of the second
        // field: in "41 4100" plus line end, 6 - 2 = 4.
        std::string const utf16 = fromHex(text.substr(blank + 1, text.find_last_not_of("\r\n") - blank));
        std::vector<unsigned short> units;
        // Joins two bytes with the low one first, so 3D D8 becomes 0xD83D. The casts to unsigned
        // char stop a negative char from setting the upper bits.
        for (std::size_t i = 0; i + 1 < utf16.size(); i += 2)
            units.push_back(static_cast<unsigned short>(static_cast<unsigned char>(utf16[i]) |
                                                        static_cast<unsigned char>(utf16[i + 1]) << 8));
        units.push_back(0);
        samples.emplace_back(utf8, units);
    }
    pclose(pipe);
    return samples;
}

TEST(StringAdapter, AgreesWithPythonOnUtf8AndUtf16)
{
    LocaleScope locale("C.UTF-8");
    if (!locale.ok())
        GTEST_SKIP() << "no C.UTF-8 locale";
    auto const samples = PythonSamples();
    // popen can succeed even when the shell finds no python3. No lines arrive then, and without
    // this check the loop would pass with nothing compared.
    ASSERT_EQ(samples.size(), 200u) << "python3 did not run";
    for (auto const& [utf8, utf16] : samples) {
        ToWide const wide(utf8.c_str());
        // The sample carries a terminator that size() does not count.
        ASSERT_EQ(wide.size(), utf16.size() - 1) << utf8;
        ASSERT_TRUE(wide == utf16.data()) << utf8;
        ToNarrow const narrow(utf16.data());
        ASSERT_EQ(std::string(narrow.data(), narrow.size()), utf8);
    }
}

} // namespace
