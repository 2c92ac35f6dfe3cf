/*
 * Checks how URIs are split, rebuilt, normalized and resolved, mostly with tables of input and
 * expected text. A CUri holds both its text and its parts; changing a part leaves the text alone
 * until Generate, while Normalize and ResolveAgainstBase bring the text up to date themselves. The
 * authority repeats this pattern one level down, with its own text, parts and Generate. The small
 * helpers at the top turn library strings into std::string for comparison. The last test compares
 * splitting and resolving with Python's urllib, run as a separate process.
 */
#include <duzuru/core/ruvuri.h>

#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using RUV::CUri;
using RUV::CUriAuthority;

namespace {

std::string S(RUV::CBasicString<char> const& text)
{
    return std::string(text.data(), text.size());
}

std::string S(CUri::TPath const& path)
{
    return S(path.GetString());
}

// "-" stands for an absent part in the tables below.
std::string Opt(CUri::TOptionalText const& text)
{
    // Keeps an absent part apart from an empty one: "s:?#" has an empty query and fragment, while
    // "s:x" has neither.
    return text ? S(*text) : "-";
}

std::string Authority(CUri const& uri)
{
    // Gives the authority as written, not as rebuilt from host and port, so "h:abc" stays "h:abc"
    // although its port is 0.
    return uri.m_authority ? S(uri.m_authority->m_text) : "-";
}

// One row of the split table. Host, port and user info are compared only when the URI has an
// authority; in the other rows their values are fillers.
struct SSplit {
    char const* text;
    char const* scheme;
    char const* authority;
    char const* host;
    int port;
    char const* userInfo;
    char const* path;
    char const* query;
    char const* fragment;
};

// The parts, and that Generate gives the text back.
TEST(Uri, ParseTable)
{
    SSplit const cases[] = {
        {"s://h:81/a/b?q#f", "s", "h:81", "h", 81, "", "/a/b", "q", "f"},
        {"/a?b", "-", "-", "", 0, "", "/a", "b", "-"},
        {"s:x", "s", "-", "", 0, "", "x", "-", "-"},
        {":x", "", "-", "", 0, "", "x", "-", "-"},
        {"s:?#", "s", "-", "", 0, "", "", "", ""},
        {"s://h", "s", "h", "h", 0, "", "", "-", "-"},
        {"s://u:pw@h:8080/p", "s", "u:pw@h:8080", "h", 8080, "u:pw", "/p", "-", "-"},
        {"s://a@b@c/x", "s", "a@b@c", "b@c", 0, "a", "/x", "-", "-"},
        {"s://", "s", "", "", 0, "", "", "-", "-"},
        {"s://h?q", "s", "h", "h", 0, "", "", "q", "-"},
        {"s://h#f#g?x", "s", "h", "h", 0, "", "", "-", "f#g?x"},
        {"//h/p", "-", "h", "h", 0, "", "/p", "-", "-"},
        {"a/b:c", "-", "-", "", 0, "", "a/b:c", "-", "-"},
        {"?:", "-", "-", "", 0, "", "", ":", "-"},
        {"#", "-", "-", "", 0, "", "", "-", ""},
        {"", "-", "-", "", 0, "", "", "-", "-"},
        {"s:///p", "s", "", "", 0, "", "/p", "-", "-"},
        {"s://h:abc/", "s", "h:abc", "h", 0, "", "/", "-", "-"},
        {"s://h:-7/", "s", "h:-7", "h", -7, "", "/", "-", "-"},
        {"s://h: 12x/", "s", "h: 12x", "h", 12, "", "/", "-", "-"},
        {"s://[::1]:8443/x", "s", "[::1]:8443", "[::1]", 8443, "", "/x", "-", "-"},
        {"s://[fe80::1%25eth0]/x", "s", "[fe80::1%25eth0]", "[fe80::1%25eth0]", 0, "", "/x", "-", "-"},
        {"s://[::1/x", "s", "[::1", "[::1", 0, "", "/x", "-", "-"},
        {"S://H%41/%7e%20?%zz", "S", "H%41", "H%41", 0, "", "/%7e%20", "%zz", "-"},
        {"s://h/\xe4\xff", "s", "h", "h", 0, "", "/\xe4\xff", "-", "-"},
    };
    for (SSplit const& c : cases) {
        SCOPED_TRACE(c.text);
        CUri uri(c.text);
        EXPECT_EQ(Opt(uri.m_scheme), c.scheme);
        EXPECT_EQ(Authority(uri), c.authority);
        if (uri.m_authority) {
            EXPECT_EQ(S(uri.m_authority->m_host), c.host);
            EXPECT_EQ(uri.m_authority->m_port, c.port);
            EXPECT_EQ(S(uri.m_authority->m_userInfo), c.userInfo);
        }
        EXPECT_EQ(S(uri.m_path), c.path);
        EXPECT_EQ(Opt(uri.m_query), c.query);
        EXPECT_EQ(Opt(uri.m_fragment), c.fragment);
        EXPECT_STREQ(uri.GetText(), c.text);
        // Rebuilding must return the input byte for byte, even for odd ports, because the URI
        // writes the authority's stored text and not its port number.
        uri.Generate();
        EXPECT_STREQ(uri.GetText(), c.text);
    }
}

TEST(Uri, NullTextAndParsingAgainReplaceEverything)
{
    CUri empty(static_cast<char const*>(nullptr));
    EXPECT_STREQ(empty.GetText(), "");
    EXPECT_FALSE(empty.HasScheme());
    EXPECT_FALSE(empty.HasAuthority());
    EXPECT_FALSE(empty.HasQuery());
    EXPECT_FALSE(empty.HasFragment());
    EXPECT_EQ(empty.m_path.GetLength(), 0u);

    // Starts with every part set, so that anything left over from the first parse would show after
    // the assignment.
    CUri uri("s://h/p?q#f");
    uri = "x";
    EXPECT_FALSE(uri.HasScheme());
    EXPECT_FALSE(uri.HasAuthority());
    EXPECT_FALSE(uri.HasQuery());
    EXPECT_FALSE(uri.HasFragment());
    EXPECT_EQ(S(uri.m_path), "x");
    uri = static_cast<char const*>(nullptr);
    EXPECT_STREQ(uri.GetText(), "");
}

TEST(Uri, CopyAssignmentCopiesPresenceToo)
{
    CUri source("s://u@h:1/p?q#f");
    CUri target("t:x");
    // The target has no authority, query or fragment yet, so the assignment has to create them,
    // not just copy values.
    target = source;
    EXPECT_STREQ(target.GetText(), "s://u@h:1/p?q#f");
    EXPECT_EQ(S(target.m_authority->m_userInfo), "u");
    EXPECT_EQ(Opt(target.m_fragment), "f");

    CUri bare("/only");
    // The opposite direction: the source has only a path, so the target must drop the four parts
    // it holds.
    target = bare;
    EXPECT_FALSE(target.HasScheme());
    EXPECT_FALSE(target.HasAuthority());
    EXPECT_FALSE(target.HasQuery());
    EXPECT_FALSE(target.HasFragment());
    EXPECT_STREQ(target.GetText(), "/only");
    // The source is untouched and independent.
    target.m_path = "/changed";
    EXPECT_EQ(S(bare.m_path), "/only");

    CUri moved(std::move(source));
    EXPECT_STREQ(moved.GetText(), "s://u@h:1/p?q#f");
    EXPECT_EQ(S(moved.m_authority->m_host), "h");
}

TEST(Uri, PartsConstructor)
{
    CUri uri("s", "u@h:81", "/a", "q", "f");
    EXPECT_STREQ(uri.GetText(), "s://u@h:81/a?q#f");
    // The authority is passed as one string and still gets split into user info, host and port.
    EXPECT_EQ(S(uri.m_authority->m_host), "h");
    EXPECT_EQ(uri.m_authority->m_port, 81);

    CUri none(nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(none.GetText(), "");
    EXPECT_FALSE(none.HasScheme());
    EXPECT_FALSE(none.HasAuthority());

    // Empty strings count as present parts, unlike the null pointers above, so every delimiter is
    // written: ":" after the scheme, "//" before the authority, then "?" and "#".
    CUri empties("", "", "", "", "");
    EXPECT_STREQ(empties.GetText(), "://?#");
}

TEST(Uri, GenerateFollowsChangedParts)
{
    CUri uri("s://h/a");
    uri.m_query.emplace("x=1");
    // Changes only the number; the authority's own text is still "h", which is why the next result
    // shows the new query but no port.
    uri.m_authority->m_port = 99;
    // The authority text is what the URI writes; it follows its parts on Generate.
    uri.Generate();
    EXPECT_STREQ(uri.GetText(), "s://h/a?x=1");
    // The inner text has to be rebuilt before the outer one, or the URI would write the old
    // authority again.
    uri.m_authority->Generate();
    uri.Generate();
    EXPECT_STREQ(uri.GetText(), "s://h:99/a?x=1");
    // Removing a part also removes its delimiters, so neither "//" nor ":" remains.
    uri.m_authority.reset();
    uri.m_scheme.reset();
    uri.Generate();
    EXPECT_STREQ(uri.GetText(), "/a?x=1");
}

TEST(Uri, Normalize)
{
    struct {
        char const* text;
        int port;
        bool root;
        char const* expected;
    } const cases[] = {
        {"s://h", 80, true, "s://h/"},
        {"s://h", 80, false, "s://h"},
        {"s://H:80/x", 80, false, "s://h/x"},
        {"s://H:80/x", 8080, false, "s://h:80/x"},
        {"HTTP://U:P@EXAMPLE.com:80/A/./b/../C?Q#F", 80, true, "http://U:P@example.com/A/C?Q#F"},
        {"s://h/a/b/../c", 0, false, "s://h/a/c"},
        {"s://h/..", 0, false, "s://h/"},
        {"a/..", 0, false, "./"},
        {"../a", 0, false, "../a"},
        {"", 0, false, ""},
        {"", 0, true, "/"},
        {"s://h/\xC4\x8A", 0, false, "s://h/\xC4\x8A"},
        {"s://\xC4\x8A/", 0, false, "s://\xE4\x9A/"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        CUri uri(c.text);
        uri.Normalize(c.port, c.root);
        EXPECT_STREQ(uri.GetText(), c.expected);
    }
}

// Dot-segment removal through a URI without scheme or authority, so the text is the path.
TEST(Uri, PathNormalization)
{
    // A ".." removes the segment before it. With none left it is dropped in an absolute path
    // ("/../a" gives "/a") and kept in a relative one: in "a/../../b" the first removes "a" and
    // the second stays, giving "../b". Empty segments count, so "a//.." gives "a/". A relative
    // path reduced to nothing becomes "./", and a final dot segment leaves a trailing slash. Names
    // such as "..." or ".a" are ordinary segments.
    struct {
        char const* path;
        char const* expected;
    } const cases[] = {
        {"/a/b/../c", "/a/c"}, {"/a/./b", "/a/b"},     {"/..", "/"},          {"a/..", "./"},
        {"../a", "../a"},      {"a/b/../c", "a/c"},    {"./a/./b", "a/b"},    {"../../a", "../../a"},
        {"a/../../b", "../b"}, {"/../a", "/a"},        {"/a/b/", "/a/b/"},    {".", "./"},
        {"..", "../"},         {"/a/b/..", "/a/"},     {"/a/.", "/a/"},       {"a//b/../c", "a//c"},
        {"a//..", "a/"},       {"/.../a", "/.../a"},   {"/.a/..b/", "/.a/..b/"}, {"../a/../..", "../../"},
        {"/a/../../b", "/b"},  {"/", "/"},             {"/x//", "/x//"},          {"/./", "/"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        CUri uri(c.path);
        // Port 0 and no root flag, so that only the dot segments can change the path.
        uri.Normalize(0, false);
        EXPECT_EQ(S(uri.m_path), c.expected);
    }
}

TEST(Uri, PathNormalizationOfManySegments)
{
    std::string path;
    for (int i = 0; i < 500; ++i)
        path += "/s" + std::to_string(i);
    // Taken before the ".." segments are added. The 100 of them remove s499 down to s400, so what
    // remains is everything before "/s400", plus the slash that a final ".." leaves.
    std::string expected = path.substr(0, path.rfind("/s400"));
    for (int i = 0; i < 100; ++i)
        path += "/..";
    CUri uri(path.c_str());
    uri.Normalize(0, false);
    EXPECT_EQ(S(uri.m_path), expected + "/");

    std::string ups;
    for (int i = 0; i < 300; ++i)
        ups += "../";
    // A relative path has nothing for these 300 steps to cancel, so all of them must survive.
    CUri relative((ups + "x").c_str());
    relative.Normalize(0, false);
    EXPECT_EQ(S(relative.m_path), ups + "x");
}

TEST(Uri, ResolveEdgeCases)
{
    // An empty reference keeps the base query, "#g" keeps it and adds a fragment, and "?y"
    // replaces it while keeping the path. A relative path replaces what follows the last slash of
    // the base path, and a slash is inserted when the base has an authority but no path.
    // References with a scheme or authority of their own keep their dot segments, as
    // "//g/./x/../y" shows. The reference ":x" counts as having a scheme, an empty one, and stays
    // unchanged.
    struct {
        char const* base;
        char const* ref;
        char const* expected;
    } const cases[] = {
        {"s://h/a/b", "c/d", "s://h/a/c/d"},
        {"s://h/a/b", "/c", "s://h/c"},
        {"s://h/a/b", "../c", "s://h/c"},
        {"s://h/a/b", "#f", "s://h/a/b#f"},
        {"s://h/a/b", "?y", "s://h/a/b?y"},
        {"s://h", "c", "s://h/c"},
        {"s://h/a?q", "", "s://h/a?q"},
        {"s://h/a?q", "#g", "s://h/a?q#g"},
        {"x://base/p", "t://g/./x", "t://g/./x"},
        {"s://h/a/b", "//g/./x/../y", "s://g/./x/../y"},
        {"s://u@h/a/b", "c", "s://u@h/a/c"},
        // Without a base authority the base path is used as it is.
        {"s:a/b", "c", "s:a/c"},
        {"s:a", "../c", "s:../c"},
        {"/a/b", "c", "/a/c"},
        {"", "a/./b", "a/b"},
        {"s://h/a/b", ":x", ":x"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.ref);
        CUri base(c.base);
        CUri ref(c.ref);
        EXPECT_TRUE(ref.ResolveAgainstBase(base));
        EXPECT_STREQ(ref.GetText(), c.expected);
        // The text and the parts agree afterwards.
        CUri reparsed(ref.GetText());
        // Parsing the result again shows that resolving left the path part and the text in step.
        EXPECT_EQ(S(reparsed.m_path), S(ref.m_path));
    }
}

TEST(UriAuthority, ParseGenerateAndParts)
{
    CUriAuthority a("user:pw@Host:443");
    EXPECT_EQ(S(a.m_userInfo), "user:pw");
    EXPECT_EQ(S(a.m_host), "Host");
    EXPECT_EQ(a.m_port, 443);
    a.Generate();
    EXPECT_EQ(S(a.m_text), "user:pw@Host:443");

    // Port 0 means no port, so rebuilding after an unreadable port shortens the text to "h".
    CUriAuthority noPort("h:abc");
    EXPECT_EQ(noPort.m_port, 0);
    noPort.Generate();
    EXPECT_EQ(S(noPort.m_text), "h");

    // Any port other than 0 is written, negative ones included.
    CUriAuthority parts("h", -3, "u");
    EXPECT_EQ(S(parts.m_text), "u@h:-3");
    CUriAuthority nulls(nullptr, 0, nullptr);
    EXPECT_EQ(S(nulls.m_text), "");
    CUriAuthority nullText(static_cast<char const*>(nullptr));
    EXPECT_EQ(S(nullText.m_host), "");

    CUriAuthority big("h:99999999999");
    // The expected value is computed because it depends on the width of long: with 64 bits the
    // narrowing gives 1215752191, with 32 bits strtol stops at 2147483647.
    EXPECT_EQ(big.m_port, static_cast<int32_t>(std::strtol("99999999999", nullptr, 10)));

    a = "x:1";
    EXPECT_EQ(S(a.m_host), "x");
    EXPECT_EQ(S(a.m_userInfo), "");
    // The length limits what is read: four characters are "y:22", and the rest of the string is
    // ignored.
    a.Set("y:22/ignored", 4);
    EXPECT_EQ(S(a.m_text), "y:22");
    EXPECT_EQ(a.m_port, 22);

    // Clear empties the parts but leaves the text as it was.
    a.Clear();
    EXPECT_EQ(S(a.m_host), "");
    EXPECT_EQ(a.m_port, 0);
    EXPECT_EQ(S(a.m_text), "y:22");

    CUriAuthority n("U@HoSt:8080");
    // Drops the matching port, lowers only the host and rebuilds the text without a separate
    // Generate.
    n.Normalize(8080);
    EXPECT_EQ(S(n.m_text), "U@host");
    CUriAuthority ipv6("[::1]:80");
    ipv6.Normalize(443);
    EXPECT_EQ(S(ipv6.m_text), "[::1]:80");
}

TEST(UriAuthority, HostType)
{
    // Type 1 is four decimal numbers up to 255 with one to three digits each, so "010" passes and
    // "0004" does not. Type 0 is anything starting with "[", even the bracket alone. Everything
    // else, the empty host included, is type 2.
    struct {
        char const* host;
        int type;
    } const cases[] = {
        {"10.1.2.3", 1}, {"010.001.002.003", 1}, {"255.255.255.255", 1}, {"0.0.0.0", 1},
        {"256.1.1.1", 2}, {"1.2.3", 2},          {"1.2.3.4.", 2},        {"1.2.3.4.5", 2},
        {"1.2.3.0004", 2}, {"1..2.3", 2},        {"a.b.c.d", 2},         {"", 2},
        {"[::1]", 0},     {"[", 0},              {"example.com", 2},     {"1.2.3.-4", 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.host);
        CUriAuthority a(c.host, 0, nullptr);
        EXPECT_EQ(static_cast<int>(a.GetHostType()), c.type);
    }
}

TEST(Uri, LineBreaksAreFound)
{
    // One break for each place it can hide: path, host, user info, query, fragment and scheme.
    char const* const bad[] = {
        "s://h/a\r\nHost: evil",
        "s://h\n/a",
        "s://u\r@h/a",
        "s://h/a?q=\n",
        "s://h/a#\r",
        "s\n://h/",
    };
    for (char const* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(CUri(text).ContainsLineBreak());
    }
    // Percent-encoded breaks do not count, since nothing is decoded for this check.
    EXPECT_FALSE(CUri("s://u:p@h:1/a%0D%0A?q#f").ContainsLineBreak());
    EXPECT_TRUE(CUriAuthority("h\r").ContainsLineBreak());
    EXPECT_FALSE(CUriAuthority("h:1").ContainsLineBreak());

    // A part changed after parsing is found before the text follows it.
    CUri uri("s://h/a");
    uri.m_path = "/a\nb";
    EXPECT_TRUE(uri.ContainsLineBreak());
}

TEST(Uri, TextWithoutUserInfo)
{
    CUri uri("s://user:secret@h:81/a?q#f");
    EXPECT_EQ(S(uri.GetTextWithoutUserInfo()), "s://h:81/a?q#f");
    // The shortened text is a separate result; the URI itself keeps its user info.
    EXPECT_STREQ(uri.GetText(), "s://user:secret@h:81/a?q#f");
    EXPECT_EQ(S(uri.m_authority->GetTextWithoutUserInfo()), "h:81");
    EXPECT_EQ(S(CUri("/rel").GetTextWithoutUserInfo()), "/rel");
}

// ---------------------------------------------------------------------------
// Cross-check against Python's urllib.parse.

struct SOracleCase {
    // Either "split", which uses only a, or "join", where a is the base and b the reference.
    std::string kind;
    std::string a;
    std::string b;
};

// Writes one tab-separated line per case, runs the Python script on that file and returns its
// output lines in order. The fields must contain no tab or line break, or the lines would no
// longer match the cases. A file or pipe that cannot be opened gives an empty result.
std::vector<std::string> RunOracle(std::vector<SOracleCase> const& cases)
{
    char const* szTmp = std::getenv("PDFTMPDIR");
    std::string const file = std::string(szTmp ? szTmp : "/tmp") + "/ruvuri_cases.txt";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return {};
    for (SOracleCase const& c : cases)
        std::fprintf(f, "%s\t%s\t%s\n", c.kind.c_str(), c.a.c_str(), c.b.c_str());
    std::fclose(f);

    // Error output is discarded, so a missing interpreter shows up only as too few lines, which
    // the caller checks.
    std::string const command =
        "python3 '" + vorlex_test::SourceDir() + "/ruvuri_oracle.py' '" + file + "' 2>/dev/null";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    std::string line;
    // An int, so that EOF stays distinct from a byte of value 0xFF.
    for (int ch; (ch = std::fgetc(pipe)) != EOF;) {
        if (ch == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(ch);
        }
    }
    pclose(pipe);
    return lines;
}

std::string OurSplit(char const* text)
{
    CUri uri(text);
    std::string out = uri.m_scheme ? S(*uri.m_scheme) : "";
    out += "\t" + (uri.m_authority ? S(uri.m_authority->m_text) : std::string());
    out += "\t" + S(uri.m_path);
    out += "\t" + (uri.m_query ? S(*uri.m_query) : std::string());
    out += "\t" + (uri.m_fragment ? S(*uri.m_fragment) : std::string());
    return out;
}

TEST(Uri, AgreesWithUrllib)
{
    // Well-formed URIs (lower-case schemes, one "@" at most) on which RFC 3986 and this
    // split agree; the reference examples of RFC 3986 section 5.4 and a few more.
    char const* const splits[] = {
        "http://a/b/c/d;p?q",   "s://u@h:81/a/b?q#f",  "ftp://h/%20x",      "http://h",
        "http://h?",            "http://h#",           "//net/p?q",         "mailto:x@y",
        "/abs/path?q#f",        "rel/path",            "http://[::1]:80/x", "urn:a:b:c",
        "http://h/a?b?c#d#e",   "http://u:p@h:1/",     "x:",                "a?b:c",
    };
    char const* const base = "http://a/b/c/d;p?q";
    char const* const refs[] = {
        "g:h",     "g",        "./g",        "g/",          "/g",         "//g",         "?y",
        "g?y",     "#s",       "g#s",        "g?y#s",       ";x",         "g;x",         "g;x?y#s",
        "",        ".",        "./",         "..",          "../",        "../g",        "../..",
        "../../",  "../../g",  "../../../g", "../../../../g", "/./g",     "/../g",       "g.",
        ".g",      "g..",      "..g",        "./../g",      "./g/.",      "g/./h",       "g/../h",
        "g;x=1/./y", "g;x=1/../y", "g?y/./x", "g?y/../x",   "g#s/./x",    "g#s/../x",
    };
    std::vector<SOracleCase> cases;
    for (char const* s : splits)
        cases.push_back({"split", s, ""});
    for (char const* r : refs)
        cases.push_back({"join", base, r});
    cases.push_back({"join", "http://h", "c"});
    // Three steps up from a base only two folders deep, so one step goes past the root.
    cases.push_back({"join", "http://h/x/y/", "../../../z?w"});

    std::vector<std::string> const expected = RunOracle(cases);
    // Must stop the test on a mismatch, because the loop below pairs cases and answers by index.
    ASSERT_EQ(expected.size(), cases.size()) << "python3 oracle did not run";
    for (size_t i = 0; i < cases.size(); ++i) {
        SOracleCase const& c = cases[i];
        SCOPED_TRACE(c.kind + " " + c.a + " " + c.b);
        if (c.kind == "split") {
            EXPECT_EQ(OurSplit(c.a.c_str()), expected[i]);
        } else {
            CUri ref(c.b.c_str());
            // Resolving changes the reference in place, so its own text is what gets compared.
            ref.ResolveAgainstBase(CUri(c.a.c_str()));
            EXPECT_EQ(std::string(ref.GetText()), expected[i]);
        }
    }
}

} // namespace
