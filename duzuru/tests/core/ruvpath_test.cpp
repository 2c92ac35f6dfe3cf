// Slash-separated paths, in both text widths; resolution and dot-segment removal are
// checked against the examples of RFC 3986 and Python's urllib.parse.urljoin.
#include <duzuru/core/ruvpath.h>

#include <gtest/gtest.h>

#include "vorlex_test_env.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives the tests one set of names for both text widths: T is the unit type, and 47 is the slash
// in ASCII. Test data stays in narrow literals, which Text and Path widen on the way in and Str
// narrows on the way out, so one table serves both instantiations.
template <class T>
struct CForm {
    using TPath = RUV::CSingleRootPath<T, T(47)>;

    // Copies unit by unit without decoding, which is enough because the literals here are ASCII.
    // The result is a temporary, so a c_str() taken from it inside a call is valid only until that
    // full expression ends.
    static std::basic_string<T> Text(std::string const& s) { return std::basic_string<T>(s.begin(), s.end()); }
    static TPath Path(std::string const& s)
    {
        auto const text = Text(s);
        return TPath(text.c_str());
    }
    static std::string Str(T const* p)
    {
        std::string out;
        for (; *p; ++p)
            out += static_cast<char>(*p);
        return out;
    }
    static std::string Str(TPath const& path) { return Str(path.GetText()); }
};

template <class T>
class PathTest : public ::testing::Test {};

using Forms = ::testing::Types<CForm<char>, CForm<unsigned short>>;
TYPED_TEST_SUITE(PathTest, Forms);

TYPED_TEST(PathTest, KnowsRelativeFilesAndTheLastSegment)
{
    using F = TypeParam;
    struct {
        char const* path;
        bool relative;
        bool file;
        char const* last;
    } const cases[] = {
        {"", true, false, ""},         {"/", false, false, ""},   {"a", true, true, "a"},
        {"/a/b", false, true, "b"},    {"a/b/", true, false, ""}, {"./x.pdf", true, true, "x.pdf"},
    };
    for (auto const& c : cases) {
        auto const path = F::Path(c.path);
        EXPECT_EQ(path.IsRelative(), c.relative) << c.path;
        EXPECT_EQ(path.IsFile(), c.file) << c.path;
        EXPECT_EQ(F::Str(path.GetLastSegment()), c.last) << c.path;
    }
    typename F::TPath none(nullptr);
    EXPECT_EQ(none.GetLength(), 0u);
    none = F::Path("x");
    // The cast gives the null the type of a text pointer in the current width. Assigning it must
    // empty a path that already holds x.
    none = static_cast<decltype(F::Text("").c_str())>(nullptr);
    EXPECT_EQ(F::Str(none), "");
}

TYPED_TEST(PathTest, RemovesTheLastSegment)
{
    using F = TypeParam;
    // With removeSeparator the slash before the removed segment goes too, except the root slash:
    // a/b/c becomes a/b, but /a becomes /. In a/b/ the last segment is already empty, so only the
    // slash is taken. The call returns true even when there is nothing to remove.
    struct {
        char const* path;
        bool removeSeparator;
        char const* result;
    } const cases[] = {
        {"/a", true, "/"},    {"a/b/c", true, "a/b"},  {"a/b/c", false, "a/b/"}, {"abc", true, ""},
        {"abc", false, ""},   {"a/b/", true, "a/b"},   {"a/b/", false, "a/b/"},  {"/", true, "/"},
        {"/a", false, "/"},   {"", true, ""},
    };
    for (auto const& c : cases) {
        auto path = F::Path(c.path);
        EXPECT_TRUE(path.RemoveSegment(c.removeSeparator));
        EXPECT_EQ(F::Str(path), c.result) << c.path << " " << c.removeSeparator;
    }
}

TYPED_TEST(PathTest, AppendsSegmentsAndSubpaths)
{
    using F = TypeParam;
    using T = typename F::TPath::TString::value_type;
    auto path = F::Path("/a");
    // With replacement 0 a segment that contains a slash is refused and the path stays as it was;
    // with an underscore the slash is replaced, so x/y becomes the single segment x_y.
    EXPECT_FALSE(path.AppendSegment(F::Text("x/y").c_str(), false, 0));
    EXPECT_EQ(F::Str(path), "/a");
    EXPECT_TRUE(path.AppendSegment(F::Text("x/y").c_str(), false, T('_')));
    EXPECT_EQ(F::Str(path), "/a/x_y");
    EXPECT_TRUE(path.AppendSegment(F::Text("d").c_str(), true, 0));
    EXPECT_EQ(F::Str(path), "/a/x_y/d/");
    EXPECT_TRUE(path.AppendSegment(F::Text("e").c_str(), false, 0));
    EXPECT_EQ(F::Str(path), "/a/x_y/d/e");
    auto empty = F::Path("");
    EXPECT_TRUE(empty.AppendSegment(F::Text("s").c_str(), false, 0));
    EXPECT_EQ(F::Str(empty), "s");

    auto base = F::Path("/a/b");
    // An absolute subpath cannot be appended. A relative one is joined and then normalised: /a/b
    // with ../c/./d gives /a/c/d. The dot-dot removes b itself here, unlike in ResolveAgainst,
    // where the base's last segment is dropped first.
    EXPECT_FALSE(base.AppendSubpath(F::Path("/c")));
    EXPECT_EQ(F::Str(base), "/a/b");
    EXPECT_TRUE(base.AppendSubpath(F::Path("../c/./d")));
    EXPECT_EQ(F::Str(base), "/a/c/d");
    auto dir = F::Path("x/");
    EXPECT_TRUE(dir.AppendSubpath(F::Path("y")));
    EXPECT_EQ(F::Str(dir), "x/y");
    // Source and destination are the same object, so the append has to keep reading valid text
    // while it grows.
    EXPECT_TRUE(dir.AppendSubpath(dir));
    EXPECT_EQ(F::Str(dir), "x/y/x/y");
}

TYPED_TEST(PathTest, NormalizesDotSegments)
{
    using F = TypeParam;
    // A dot-dot cancels the segment before it, and an empty segment counts as one: /a//../b gives
    // /a/b. Surplus dot-dots stay in a relative path and vanish at the root. A relative path that
    // cancels out becomes ./ rather than empty, and a final dot segment leaves a trailing slash,
    // so /a/b/.. gives /a/.
    struct {
        char const* path;
        char const* result;
    } const cases[] = {
        {"a/b/../c", "a/c"},      {"./a/./b", "a/b"},        {"a/..", "./"},         {"../../a", "../../a"},
        {"a/../../b", "../b"},    {"/../a", "/a"},           {"/a/b/", "/a/b/"},     {"", ""},
        {".", "./"},              {"..", "../"},             {"/", "/"},             {"/..", "/"},
        {"/a/b/..", "/a/"},       {"/a/b/.", "/a/b/"},       {"a//b/../c", "a//c"},  {"/a//../b", "/a/b"},
        {"..a/.b/c..", "..a/.b/c.."}, {"a/./../../..", "../../"}, {"./", "./"},      {"//", "//"},
    };
    for (auto const& c : cases) {
        auto path = F::Path(c.path);
        EXPECT_TRUE(path.Normalize());
        EXPECT_EQ(F::Str(path), c.result) << c.path;
    }
    // More segments than the inline stack holds.
    std::string deep, expected;
    for (int i = 0; i < 300; ++i)
        deep += "s" + std::to_string(i) + "/";
    expected = deep;
    // Each x/./../ adds nothing to the result, and t/../../ removes t and then s299/, whose five
    // characters are what the resize below cuts from the expected text.
    for (int i = 0; i < 100; ++i)
        deep += "x/./../";
    deep += "t/../../";
    expected.resize(expected.size() - 5);
    auto path = F::Path(deep);
    path.Normalize();
    EXPECT_EQ(F::Str(path), expected);
}

// RFC 3986 section 5.4, the references that consist of a path, against the base
// http://a/b/c/d;p?q (whose path is /b/c/d;p).
TYPED_TEST(PathTest, ResolvesTheReferencesOfRfc3986)
{
    using F = TypeParam;
    // The base's last segment d;p is dropped before the reference is joined, so ../g becomes
    // /b/c/../g and then /b/g. An empty reference keeps the whole base instead.
    struct {
        char const* reference;
        char const* result;
    } const cases[] = {
        {"g", "/b/c/g"},           {"./g", "/b/c/g"},        {"g/", "/b/c/g/"},          {"/g", "/g"},
        {";x", "/b/c/;x"},         {"g;x", "/b/c/g;x"},      {"", "/b/c/d;p"},           {".", "/b/c/"},
        {"./", "/b/c/"},           {"..", "/b/"},            {"../", "/b/"},             {"../g", "/b/g"},
        {"../..", "/"},            {"../../", "/"},          {"../../g", "/g"},          {"../../../g", "/g"},
        {"../../../../g", "/g"},   {"/./g", "/g"},           {"/../g", "/g"},            {"g.", "/b/c/g."},
        {".g", "/b/c/.g"},         {"g..", "/b/c/g.."},      {"..g", "/b/c/..g"},        {"./../g", "/b/g"},
        {"./g/.", "/b/c/g/"},      {"g/./h", "/b/c/g/h"},    {"g/../h", "/b/c/h"},       {"g;x=1/./y", "/b/c/g;x=1/y"},
        {"g;x=1/../y", "/b/c/y"},
    };
    auto const base = F::Path("/b/c/d;p");
    for (auto const& c : cases) {
        auto path = F::Path(c.reference);
        EXPECT_TRUE(path.ResolveAgainst(base));
        EXPECT_EQ(F::Str(path), c.result) << c.reference;
    }
    auto a = F::Path("c/d");
    a.ResolveAgainst(F::Path("/a/b"));
    EXPECT_EQ(F::Str(a), "/a/c/d");
    auto b = F::Path("../x");
    b.ResolveAgainst(F::Path("/a/b/"));
    EXPECT_EQ(F::Str(b), "/a/x");
    auto c = F::Path("");
    c.ResolveAgainst(F::Path("/a/b"));
    EXPECT_EQ(F::Str(c), "/a/b");
    auto d = F::Path("x");
    d.ResolveAgainst(F::Path("file.pdf"));
    EXPECT_EQ(F::Str(d), "x");
}

TYPED_TEST(PathTest, UnresolvesAgainstABase)
{
    using F = TypeParam;
    // Shared leading directories are cut, then one dot-dot is written for each directory left in
    // the base; its last segment does not count. For /p/q against /x/y/z/w that is three, giving
    // ../../../p/q. Mixing an absolute and a relative path leaves the path unchanged and still
    // returns true. The dot in .//b keeps the result from starting with a slash, which would make
    // it absolute.
    struct {
        char const* path;
        char const* base;
        char const* result;
    } const cases[] = {
        {"/a/b/c", "/a/x/y", "../b/c"}, {"/a/b", "/a/b", ""},    {"/a/b/", "/a/b/c", "."},
        {"/a/b/c", "/a/b", "b/c"},      {"a/b", "/a/b", "a/b"},  {"/a/b", "a/b", "/a/b"},
        {"x/y/z", "x/q", "y/z"},        {"/a//b", "/a/x", ".//b"}, {"/a/bc", "/a/b", "bc"},
        {"/a/", "/a/b", "."},           {"/p/q", "/x/y/z/w", "../../../p/q"},
    };
    for (auto const& c : cases) {
        auto path = F::Path(c.path);
        EXPECT_TRUE(path.UnresolveAgainst(F::Path(c.base)));
        EXPECT_EQ(F::Str(path), c.result) << c.path << " against " << c.base;
    }
}

// Unresolving and resolving again gives the path back, for random normalised paths with
// empty segments too.
TYPED_TEST(PathTest, UnresolvingIsUndoneByResolving)
{
    using F = TypeParam;
    std::mt19937 random(5);
    char const* const segments[] = {"a", "b", "c", "", "x.pdf", "a b"};
    // Builds an absolute path of 0 to 4 segments, empty ones included; with 0 it is just the root.
    // Only the last segment may go without a slash after it.
    auto make = [&] {
        std::string path = "/";
        int const n = static_cast<int>(random() % 5);
        for (int i = 0; i < n; ++i)
            path += std::string(segments[random() % 6]) + (i + 1 < n || random() % 2 ? "/" : "");
        return path;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string const p = make(), b = make();
        auto path = F::Path(p);
        // Resolving yields normalised text, so the path is normalised before the copy to compare
        // with is taken; UnresolveAgainst then rewrites the path in place.
        path.Normalize();
        auto const original = path;
        auto base = F::Path(b);
        base.Normalize();
        path.UnresolveAgainst(base);
        std::string const relative = F::Str(path);
        path.ResolveAgainst(base);
        EXPECT_EQ(F::Str(path), F::Str(original)) << p << " against " << b << " via " << relative;
    }
}

// Writes one tab-separated pair per line to a file, runs the Python script on it and returns the
// output split into lines. A failed popen gives an empty list, which the caller's size check
// catches. Each call rewrites the same file name, so runs sharing a directory must not overlap.
std::vector<std::string> RunResolutionOracle(std::vector<std::pair<std::string, std::string>> const& pairs)
{
    char const* dir = std::getenv("PDFTMPDIR");
    std::string const input = std::string(dir && *dir ? dir : "/tmp") + "/path_pairs.txt";
    {
        // The inner scope closes and flushes the file before the script opens it.
        std::ofstream out(input, std::ios::binary);
        for (auto const& [base, reference] : pairs)
            out << base << '\t' << reference << '\n';
    }
    std::string const command =
        "python3 '" + vorlex_test::SourceDir() + "/ruvpath_oracle.py' '" + input + "'";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    std::string line;
    int c;
    while ((c = std::fgetc(pipe)) != EOF) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    EXPECT_EQ(pclose(pipe), 0);
    return lines;
}

// Random absolute bases and relative or absolute references without empty segments
// (urljoin drops those) resolve as urljoin resolves them; absolute references alone
// check the dot-segment removal.
TYPED_TEST(PathTest, ResolvesAsUrljoin)
{
    using F = TypeParam;
    std::mt19937 random(11);
    char const* const segments[] = {"a", "b", ".", "..", "c;p", "g.", ".g", "..g", "%41"};
    auto make = [&](bool bAbsolute) {
        std::string path = bAbsolute ? "/" : "";
        int const n = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < n; ++i) {
            path += segments[random() % 9];
            if (i + 1 < n || random() % 3 == 0)
                path += "/";
        }
        return path;
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 2000; ++i)
        pairs.emplace_back(make(true), make(random() % 4 == 0));
    std::vector<std::string> const expected = RunResolutionOracle(pairs);
    // Must stop the test, since the loop below indexes both lists with the same i.
    ASSERT_EQ(expected.size(), pairs.size()) << "python3 oracle did not run";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        auto path = F::Path(pairs[i].second);
        path.ResolveAgainst(F::Path(pairs[i].first));
        EXPECT_EQ(F::Str(path), expected[i]) << pairs[i].second << " against " << pairs[i].first;
    }
}

} // namespace
