// Paths, well-known directories, file-system operations and directory listing.
#include <duzuru/system/ruvfile.h>

#include "core/ruverror_testutil.h"
#include "ruvfile_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

using RUV::CFile;
using RUV::CFileFinder;
using RUV::CFileUniqueIterator;
using namespace filetest;

namespace {

// Turns null into the visible text "<null>", since building a std::string from a null pointer is
// undefined. It also keeps a missing text apart from an empty one, which the extension checks rely
// on: "file." has the extension "" while ".profile" has none.
std::string Str(char const* sz)
{
    return sz ? std::string(sz) : std::string("<null>");
}

// An empty CFile has a null path, so it shows here as "<null>". Tables can therefore write nullptr
// for "no path" and compare it through Str.
std::string PathOf(CFile const& file)
{
    return Str(file.GetPath());
}

// Copies only the texts, in the order they were logged. Comparing the whole vector then checks the
// number and order of the messages as well as their wording.
std::vector<std::string> Messages(errtest::CLogCapture const& capture)
{
    std::vector<std::string> out;
    for (auto const& e : capture.Entries())
        out.push_back(e.message);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Path texts

TEST(FilePath, StoredTextsAndChildren)
{
    // Exactly one trailing separator is dropped when a path is stored: "a//" becomes "a/", not
    // "a". The root keeps its slash, and an empty text is stored as no path at all.
    struct Case {
        char const* input;
        char const* stored;
    } const cases[] = {
        {"a/b/", "a/b"}, {"/", "/"}, {"//", "/"}, {"a//", "a/"}, {"", nullptr}, {nullptr, nullptr}, {"x", "x"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(PathOf(CFile(c.input)), Str(c.stored)) << Str(c.input);
        // Starts from a path that is not empty, so that assigning "" or null has to clear the old
        // text to pass.
        CFile assigned("z");
        assigned = c.input;
        EXPECT_EQ(PathOf(assigned), Str(c.stored)) << Str(c.input);
    }
    EXPECT_FALSE(static_cast<bool>(CFile("")));
    EXPECT_EQ(PathOf(CFile().Set("abcdef", 3)), "abc");
    // The length is applied first and the trailing separator dropped afterwards. A length of 0
    // leaves no path, just as "" does.
    EXPECT_EQ(PathOf(CFile().Set("ab/", 3)), "ab");
    EXPECT_EQ(PathOf(CFile().Set("ab", 0)), "<null>");

    struct Child {
        char const* parent;
        char const* name;
        char const* result;
    } const children[] = {
        {"/", "c", "/c"}, {nullptr, "x", "x"}, {"a", "../b", "a/../b"}, {"a", "/abs", "a//abs"},
        {"a/b", "c/", "a/b/c"}, {"a", nullptr, "a"}, {"a", "", "a"},
    };
    // Joining is purely textual: one separator goes between the parts unless the parent is the
    // root. ".." stays in place, and a name that starts with a slash does not replace the parent,
    // so "a" and "/abs" give "a//abs". CombineWith treats both cases differently.
    for (auto const& c : children)
        EXPECT_EQ(PathOf(CFile(CFile(c.parent), c.name)), c.result) << Str(c.parent) << " + " << Str(c.name);
    EXPECT_EQ(PathOf(CFile(CFile("/r"), "a", "b", "c")), "/r/a/b/c");
    EXPECT_EQ(PathOf(CFile(CFile("/r"), "a", "b")), "/r/a/b");

    // Assignment keeps the context; the copy-with-context constructor takes the new one.
    CKeepingContext context;
    CFile withContext("p", &context);
    // The right-hand side carries no context of its own. Only the path may change hands, or errors
    // of withContext would stop reaching the context it was built with.
    withContext = CFile("q");
    EXPECT_EQ(withContext.GetErrorContext(), &context);
    EXPECT_EQ(PathOf(withContext), "q");
    // The cast selects the constructor that takes a context; a bare nullptr could just as well be
    // meant as a child name.
    EXPECT_EQ(CFile(withContext, static_cast<RUV::IErrorContext*>(nullptr)).GetErrorContext(), nullptr);
}

TEST(FilePath, Parents)
{
    // A run of separators before the last name goes as a whole, so "a//b" gives "a" and not "a/".
    // The root is its own parent, while a single relative name has none and leaves the path empty.
    struct Case {
        char const* path;
        char const* parent;
    } const cases[] = {
        {"/usr", "/"}, {"/", "/"}, {"file", nullptr}, {"a//b", "a"}, {"//b", "/"}, {"a/b/c", "a/b"}, {nullptr, nullptr},
    };
    for (auto const& c : cases) {
        CFile file(c.path);
        EXPECT_EQ(PathOf(file.SetParent()), Str(c.parent)) << Str(c.path);
    }
}

TEST(FilePath, NamesAndExtensions)
{
    // The extension follows the last dot of the last component, and a dot at the very start of the
    // name does not count. So ".profile" has none, but "..x" has "x" because its second dot is not
    // the first character. Dots in directory names are ignored. A bare trailing dot gives an empty
    // extension, not a null one.
    struct Case {
        char const* path;
        char const* name;
        char const* extension;
    } const cases[] = {
        {"a.tar.gz", "a.tar.gz", "gz"}, {"/home/.profile", ".profile", nullptr}, {"dir.d/file", "file", nullptr},
        {"file.", "file.", ""},         {"/", "", nullptr},                      {nullptr, nullptr, nullptr},
        {"..x", "..x", "x"},
    };
    for (auto const& c : cases) {
        CFile file(c.path);
        EXPECT_EQ(Str(file.GetName()), Str(c.name)) << Str(c.path);
        EXPECT_EQ(Str(file.GetExtension()), Str(c.extension)) << Str(c.path);
    }
    EXPECT_TRUE(CFile("a.PDF").HasExtension("pdf", true));
    EXPECT_FALSE(CFile("a.PDF").HasExtension("pdf", false));
    EXPECT_TRUE(CFile("a.pdf").HasExtension("pdf"));
    // A null argument asks whether the name has no extension, so it is false for "a.pdf" and true
    // for ".profile".
    EXPECT_FALSE(CFile("a.pdf").HasExtension(nullptr));
    EXPECT_TRUE(CFile(".profile").HasExtension(nullptr));
    EXPECT_FALSE(CFile(".profile").HasExtension("profile"));
    // Windows-1252 letters fold as well.
    EXPECT_TRUE(CFile("a.\xC4x").HasExtension("\xE4X", true));
}

TEST(FilePath, DerivedNames)
{
    EXPECT_EQ(PathOf(CFile("doc.pdf").SetExtension("txt")), "doc.txt");
    EXPECT_EQ(PathOf(CFile("doc").SetExtension("txt")), "doc.txt");
    // Only the last extension goes, so "a.tar.gz" keeps ".tar". In the next case the dot belongs
    // to the directory, and nothing is removed.
    EXPECT_EQ(PathOf(CFile("d.x/a.tar.gz").SetBase()), "d.x/a.tar");
    EXPECT_EQ(PathOf(CFile("d.x/file").SetBase()), "d.x/file");
    EXPECT_EQ(PathOf(CFile("/a/file.").SetBase()), "/a/file");
    EXPECT_EQ(PathOf(CFile().SetBaseOf(CFile("x/y.z"))), "x/y");
    // Adds to whatever is there, where SetExtension would replace an existing extension.
    EXPECT_EQ(PathOf(CFile("a/b").AddExtension("bak")), "a/b.bak");
    EXPECT_EQ(PathOf(CFile("dir/name.pdf").AddNamePrefix("old_")), "dir/old_name.pdf");
    EXPECT_EQ(PathOf(CFile("name").AddNamePrefix("p")), "pname");

    // "?" stands for any one character and the pattern is matched against the last component only.
    // "ab?" takes "abc" off "abcd.txt" and leaves "d.txt". A refused removal must leave the path
    // unchanged, hence the after column on the false rows too.
    struct Prefix {
        char const* path;
        char const* pattern;
        bool result;
        char const* after;
    } const prefixes[] = {
        {"dir/abcd.txt", "ab?", true, "dir/d.txt"},
        {"dir/xbcd", "ab?", false, "dir/xbcd"},
        {"dir/ab", "abc", false, "dir/ab"},
        {"dir/ab", "ab", false, "dir/ab"},  // nothing of the name would be left
        {"abcd", "a?", true, "cd"},
    };
    for (auto const& p : prefixes) {
        CFile file(p.path);
        EXPECT_EQ(file.RemoveNamePrefix(p.pattern), p.result) << p.path;
        EXPECT_EQ(PathOf(file), p.after) << p.path;
    }

    // The limit counts the name with its extension but not the directory. With 8, ".pdf" takes 4
    // and leaves 4 for "very". When the extension alone is longer than the limit, it is given up
    // and the name is cut from its start: 5 gives "veryl". A limit of 0 means no limit.
    struct Shorten {
        char const* path;
        unsigned long max;
        char const* after;
    } const shortens[] = {
        {"dir/verylongname.pdf", 8, "dir/very.pdf"},
        {"dir/verylongname", 8, "dir/verylong"},
        {"dir/short.pdf", 20, "dir/short.pdf"},
        {"dir/verylongname.extension", 5, "dir/veryl"},  // the extension does not fit
        {"dir/verylongname.pdf", 0, "dir/verylongname.pdf"},
    };
    for (auto const& s : shortens)
        EXPECT_EQ(PathOf(CFile(s.path).ShortenName(s.max)), s.after) << s.path << " " << s.max;
}

TEST(FilePath, ShortenToBufferSize)
{
    // The size includes the terminator, so 16 allows 15 characters: "averyver" (8), "..." (3) and
    // ".pdf" (4). Directories are dropped from the middle before the file name is touched. If not
    // even "/.../" fits in front of the name, as with 13 characters needed and 11 allowed, the
    // name stands alone.
    struct Case {
        char const* path;
        unsigned long size;
        char const* result;
    } const cases[] = {
        {"averyverylongname.pdf", 16, "averyver....pdf"},
        {"/a/b/c/d/e/f/g/h/file.txt", 16, "/a/.../file.txt"},
        {"/a/b/file.txt", 16, "/a/b/file.txt"},
        {"/abcdefghij/file.txt", 12, "file.txt"},
        {"averyverylongname", 10, "averyv..."},
    };
    for (auto const& c : cases) {
        char buffer[64];
        EXPECT_STREQ(CFile(c.path).ShortenToBufferSize(buffer, c.size), c.result) << c.path;
        // Checked apart from the text, because the buffer of 64 bytes is larger than every size
        // passed and would hide an overrun.
        EXPECT_LE(std::strlen(buffer), c.size - 1);
    }
    // Every buffer size stays inside the buffer (the sanitizer watches the heap copies).
    std::string const longPath = "/" + std::string(300, 'd') + "/" + std::string(200, 'n') + ".extension";
    // The path has 512 characters, so the sizes run from room for the terminator alone, through
    // every way of shortening, to 513 and more, where the whole path fits.
    for (unsigned long size = 1; size < 600; ++size) {
        // Allocated with exactly the size that is passed on, so that a write of even one byte too
        // many leaves the allocation.
        std::vector<char> buffer(size);
        CFile(longPath.c_str()).ShortenToBufferSize(buffer.data(), size);
        ASSERT_LT(std::strlen(buffer.data()), size);
    }
    EXPECT_EQ(CFile("x").ShortenToBufferSize(nullptr, 10), nullptr);
}

TEST(FilePath, SubpathFrom)
{
    CFile const path("/a/b/c/d");
    EXPECT_STREQ(path.GetSubpathFrom(CFile("/a/b")), "c/d");
    // Equal paths give an empty text, which is a match; null is kept for paths that do not lie
    // below the given one.
    EXPECT_STREQ(path.GetSubpathFrom(CFile("/a/b/c/d")), "");
    EXPECT_STREQ(path.GetSubpathFrom(CFile("/")), "a/b/c/d");
    EXPECT_EQ(path.GetSubpathFrom(CFile("/a/bc")), nullptr);
    // "/a/bc" begins with the characters of "/a/b", but the match must end at a separator, so it
    // is not below it.
    EXPECT_EQ(CFile("/a/bc").GetSubpathFrom(CFile("/a/b")), nullptr);
    EXPECT_EQ(CFile().GetSubpathFrom(CFile("/a")), nullptr);
}

TEST(FilePath, RemoveDotSegments)
{
    // An empty segment counts as a segment: in "/a//../b" the ".." removes the empty one and "a"
    // stays. Above the root a ".." is dropped, but in a relative text it is kept: in "a/../../x"
    // the first ".." cancels "a" and the second remains, giving "../x". A relative text that
    // cancels out completely becomes ".", never an empty text.
    struct Case {
        char const* input;
        char const* output;
    } const cases[] = {
        // RFC 3986 section 5.2.4 and its examples.
        {"/a/b/../c", "/a/c"},
        {"/a/./b/", "/a/b/"},
        {"/a/..", "/"},
        {"/a/b/c/./../../g", "/a/g"},
        {"/a/b/..", "/a/"},
        {"/a/b/.", "/a/b/"},
        {"/..", "/"},
        {"/../../x", "/x"},
        {"/", "/"},
        {"/a//../b", "/a/b"},
        {"/a//b", "/a//b"},
        {"/.hidden/..x/...", "/.hidden/..x/..."},
        // Relative texts keep the parents they cannot resolve.
        {"mid/content=5/../6", "mid/6"},
        {"./a", "a"},
        {"../x", "../x"},
        {"a/../../x", "../x"},
        {"../../a/..", "../../"},
        {"a/..", "."},
        {".", "."},
        {"a/./b/", "a/b/"},
    };
    for (auto const& c : cases) {
        // The function rewrites the text in place, so each literal is copied into writable memory
        // first.
        std::string text = c.input;
        EXPECT_STREQ(RUV::RemoveDotSegments(text.data()), c.output) << c.input;
    }
    EXPECT_EQ(RUV::RemoveDotSegments(nullptr), nullptr);
    // More segments than any fixed stack would hold.
    std::string deep;
    // Builds "/s0/s1/.../s499". The "/../x" appended afterwards must remove only "/s499", which
    // shows that all the segments before it were kept track of.
    for (int i = 0; i < 500; ++i)
        deep += "/s" + std::to_string(i);
    std::string text = deep + "/../x";
    RUV::RemoveDotSegments(text.data());
    // Compares through c_str() because the string object still has its old length; only the
    // terminator inside its buffer has moved.
    EXPECT_EQ(text.c_str(), deep.substr(0, deep.rfind('/')) + "/x");
}

TEST(FilePath, CombineAndMakeAbsolute)
{
    // The left path is taken as a directory and the result is resolved, so "/a/b" with "../x"
    // passes through "/a/b/../x" to "/a/x". An absolute argument replaces the left path
    // altogether.
    EXPECT_EQ(PathOf(CFile("/a/b").CombineWith("../x")), "/a/x");
    EXPECT_EQ(PathOf(CFile("/a/b").CombineWith("/y")), "/y");
    EXPECT_EQ(PathOf(CFile("/a/b").CombineWith("./c/")), "/a/b/c");
    EXPECT_EQ(PathOf(CFile("/a/b").CombineWith("../../..")), "/");
    // "rel/../../up" has one parent too many. As the path is relative, the surplus ".." is kept
    // instead of being dropped as at the root.
    EXPECT_EQ(PathOf(CFile("rel").CombineWith("../../up")), "../up");

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // The dot segments are resolved while the relative path is completed. A path that is already
    // absolute is returned as it stands, "/./" included.
    EXPECT_EQ(PathOf(CFile("x/../y").MakeAbsolute()), std::string(cwd) + "/y");
    EXPECT_EQ(PathOf(CFile("/abs/./p").MakeAbsolute()), "/abs/./p");
    EXPECT_EQ(PathOf(CFile().SetCurrentDirectory()), cwd);
}

// ---------------------------------------------------------------------------
// Well-known directories

TEST(FileDirectories, TemporaryDirectoryRule)
{
    CEnvGuard guard;
    std::string const long399(399, 'l'), long400(400, 'l');
    // PDFTMPDIR comes before TMP, and "/tmp" is used only when neither is set. A variable that is
    // set but empty still decides: {"", "/t"} gives no directory and does not fall through to TMP.
    // That is why the table needs optionals, to tell unset from empty.
    struct Case {
        std::optional<std::string> pdftmpdir, tmp;
        char const* expected;
    } const cases[] = {
        {"/p", "/t", "/p"},
        {std::nullopt, "/var/tmp", "/var/tmp"},
        {"", "/t", nullptr},
        {std::nullopt, "", nullptr},
        {std::nullopt, std::nullopt, "/tmp"},
        {"/p", std::nullopt, "/p"},
        {std::nullopt, "/t/", "/t"},
    };
    for (auto const& c : cases) {
        SetEnv("PDFTMPDIR", c.pdftmpdir);
        SetEnv("TMP", c.tmp);
        EXPECT_EQ(PathOf(CFile().SetTempDirectory()), Str(c.expected))
            << (c.pdftmpdir ? *c.pdftmpdir : "<unset>") << " / " << (c.tmp ? *c.tmp : "<unset>");
    }
    // 399 bytes are taken, 400 refused.
    SetEnv("PDFTMPDIR", long399);
    EXPECT_EQ(PathOf(CFile().SetTempDirectory()), long399);
    SetEnv("PDFTMPDIR", long400);
    EXPECT_FALSE(CFile().SetTempDirectory());
    char buffer[512];
    // The function with a caller's buffer follows the same limit of 400 although 512 bytes are
    // available, so the length of the variable is what refuses it here.
    EXPECT_FALSE(RUV::get_temp_path(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "");

    SetEnv("PDFTMPDIR", "/some/dir");
    // "/some/dir" has 9 characters and needs 10 bytes with its terminator. With 9 the call fails
    // and leaves an empty text, not a cut-off path that could name another directory.
    EXPECT_TRUE(RUV::get_temp_path(buffer, 10));
    EXPECT_STREQ(buffer, "/some/dir");
    EXPECT_FALSE(RUV::get_temp_path(buffer, 9));
    EXPECT_STREQ(buffer, "");
    SetEnv("PDFTMPDIR", "");
    EXPECT_FALSE(RUV::get_temp_path(buffer, sizeof(buffer)));
    EXPECT_FALSE(RUV::get_temp_path(nullptr, 10));
}

TEST(FileDirectories, HomeDirectoryRule)
{
    CEnvGuard guard;
    SetEnv("HOME", "/home/somebody");
    EXPECT_EQ(PathOf(CFile().SetUserHomeDirectory()), "/home/somebody");
    SetEnv("HOME", "");
    // The object starts with a path, so a false result also shows that the failure clears it. An
    // empty HOME does not fall back to the user database; only an unset one does.
    EXPECT_FALSE(CFile("x").SetUserHomeDirectory());
    SetEnv("HOME", std::nullopt);
    struct passwd* entry = getpwuid(getuid());
    // An account may have no entry, or an entry without a directory. Both must then give an empty
    // path, which PathOf shows as "<null>".
    std::string const expected = entry && entry->pw_dir && *entry->pw_dir ? entry->pw_dir : "<null>";
    EXPECT_EQ(PathOf(CFile().SetUserHomeDirectory()), expected);
}

// ---------------------------------------------------------------------------
// File-system operations and their errors

TEST(FileSystem, ExistsAndIsDirectoryOnMissingEntries)
{
    CScratch scratch;
    std::string const missing = scratch / "missing";
    errtest::CLogCapture capture;
    RUV::Logging::CLogger::GetInstance().SetLogLevel("duzuru", RUV::Logging::error);

    // A last error is left behind on purpose. Code 0 after the next call then shows that the call
    // itself cleared it, not that nothing had been set before.
    SpoilLastError();
    // A missing entry is an ordinary answer for Exists: it clears the last error and logs nothing.
    // IsDirectory treats the same path as a failure.
    EXPECT_FALSE(CFile(missing.c_str()).Exists());
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_TRUE(capture.Entries().empty());

    CKeepingContext context;
    // One failure is told in three places: the last error, the log and the file's context. The
    // checks below go through each of them.
    EXPECT_FALSE(CFile(missing.c_str(), &context).IsDirectory());
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
    EXPECT_EQ(LastFile(), missing);
    EXPECT_EQ(LastError()->GetLevel(), 2);
    EXPECT_EQ(Messages(capture), std::vector<std::string>{"stat failed with error 2 (" + missing + ")"});
    // The context receives a system error with the same code and property.
    ASSERT_EQ(context.m_errors.size(), 1u);
    EXPECT_EQ(context.m_errors[0]->GetCode(), static_cast<TPDFErrorCode>(ENOENT));
    EXPECT_EQ(FileProperty(context.m_errors[0]), missing);
    // The context gets a plain errno error and not the file error class, so code that handles it
    // must read the file from the property and not cast to CFileError.
    EXPECT_NE(dynamic_cast<RUV::CErrnoError*>(context.m_errors[0]), nullptr);
    EXPECT_EQ(dynamic_cast<RUV::CFileError*>(context.m_errors[0]), nullptr);

    // 0 is the failure value of the time functions; the reason is in the last error.
    EXPECT_EQ(CFile(missing.c_str()).GetLastWriteTime(), 0);
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));

    // The empty path fails every operation; most leave an empty last error.
    SpoilLastError();
    EXPECT_FALSE(CFile().Exists());
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_FALSE(CFile().CreateDirectory(true));
    EXPECT_FALSE(CFile().Delete());
    EXPECT_FALSE(CFile().MoveTo(CFile("x")));
    EXPECT_FALSE(CFile(missing.c_str()).MoveTo(CFile()));
    EXPECT_EQ(LastCode(), 0u);
    // IsDirectory is the exception among the calls on an empty path: it reports ENOENT where the
    // others leave the code at 0.
    EXPECT_FALSE(CFile().IsDirectory());
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
}

TEST(FileSystem, ErrorTextsAreTheSystems)
{
    CScratch scratch;
    WriteFile(scratch / "plain", "x");
    // Each path fails in a different way: a missing parent, a regular file used as a directory,
    // and a single component longer than file systems allow. All three must reach the caller with
    // the system's own code and not as a general "not found".
    struct Case {
        std::string path;
        int expected;
    } const cases[] = {
        {scratch / "missing/child", ENOENT},
        {scratch / "plain/child", ENOTDIR},
        {scratch.Path() + "/" + std::string(300, 'n'), ENAMETOOLONG},
    };
    for (auto const& c : cases) {
        EXPECT_FALSE(CFile(c.path.c_str()).IsDirectory());
        EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(c.expected));
        EXPECT_EQ(LastFile(), c.path);
        EXPECT_EQ(MessageOf(LastError()), PythonStrerror(c.expected));
    }
    // A path far beyond the system's limit is only a failure.
    std::string const huge = "/" + std::string(100000, 'h');
    // Exists keeps the last error clear only for an entry that is absent. Here the question itself
    // could not be answered, so false comes with a code.
    EXPECT_FALSE(CFile(huge.c_str()).Exists());
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENAMETOOLONG));
    EXPECT_FALSE(CFile(huge.c_str()).CreateDirectory(true));
    EXPECT_FALSE(CFile(huge.c_str()).DeleteRecursive());
}

TEST(FileSystem, CreateAndRemoveDirectories)
{
    CScratch scratch;
    errtest::CLogCapture capture;
    RUV::Logging::CLogger::GetInstance().SetLogLevel("duzuru", RUV::Logging::error);

    std::string const deep = scratch / "x/y/z";
    // With true, all missing levels are made in one call, and a directory that exists already
    // counts as success, as the repeated call below shows.
    EXPECT_TRUE(CFile(deep.c_str()).CreateDirectory(true));
    EXPECT_TRUE(IsDir(scratch / "x") && IsDir(scratch / "x/y") && IsDir(deep));
    EXPECT_EQ(LastCode(), 0u);
    SpoilLastError();
    EXPECT_TRUE(CFile(deep.c_str()).CreateDirectory(true));
    EXPECT_EQ(LastCode(), 0u);

    // Without the flag the same existing directory is an error, so a caller can tell whether it
    // was the one that created it.
    EXPECT_FALSE(CFile(deep.c_str()).CreateDirectory(false));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EEXIST));
    EXPECT_EQ(LastFile(), deep);
    EXPECT_EQ(Messages(capture), std::vector<std::string>{"mkdir failed with error 17 (" + deep + ")"});

    // "p" does not exist and is not created without the flag, hence ENOENT.
    EXPECT_FALSE(CFile((scratch / "p/q").c_str()).CreateDirectory(false));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));

    // A file in the way is an error even with parents.
    WriteFile(scratch / "file", "");
    // EEXIST is forgiven only when the existing entry is a directory. One level deeper the file
    // stands where a parent is needed, and the code is ENOTDIR.
    EXPECT_FALSE(CFile((scratch / "file").c_str()).CreateDirectory(true));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EEXIST));
    EXPECT_FALSE(CFile((scratch / "file/sub").c_str()).CreateDirectory(true));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOTDIR));

    // Parents only; the last component is left alone. Existing parents are fine.
    EXPECT_TRUE(CFile((scratch / "m/n/leaf").c_str()).CreateParentDirectoryPath());
    EXPECT_TRUE(IsDir(scratch / "m/n"));
    EXPECT_FALSE(PathExists(scratch / "m/n/leaf"));
    EXPECT_TRUE(CFile((scratch / "m/n/leaf").c_str()).CreateParentDirectoryPath());

    // "x" still holds "y", and RemoveDirectory does not descend. The directories below are
    // therefore removed from the innermost outwards.
    EXPECT_FALSE(CFile((scratch / "x").c_str()).RemoveDirectory());
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOTEMPTY));
    EXPECT_TRUE(CFile(deep.c_str()).RemoveDirectory());
    EXPECT_FALSE(PathExists(deep));
    // Delete takes an empty directory as well as a file.
    EXPECT_TRUE(CFile((scratch / "x/y").c_str()).Delete());
    EXPECT_TRUE(CFile((scratch / "file").c_str()).Delete());
    EXPECT_FALSE(PathExists(scratch / "file"));

    capture.Entries();
    // The failures above have already been logged, so the count is taken first; exactly one more
    // entry may follow.
    std::size_t const before = capture.Entries().size();
    EXPECT_FALSE(CFile((scratch / "file").c_str()).Delete());
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
    ASSERT_EQ(capture.Entries().size(), before + 1);
    EXPECT_EQ(capture.Entries().back().message, "remove failed with error 2 (" + scratch / "file" + ")");
}

TEST(FileSystem, TimesAndExistence)
{
    CScratch scratch;
    std::string const path = scratch / "timed";
    WriteFile(path, "abc");
    // The access time comes first in utimbuf and the modification time second. The two values
    // differ so that a mix-up of the two getters would show.
    struct utimbuf times = {1000000000, 1234567890};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    CFile const file(path.c_str());
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_EQ(file.GetLastWriteTime(), 1234567890);
    EXPECT_EQ(file.GetLastAccessTime(), 1000000000);
    EXPECT_TRUE(CFile(scratch.Path().c_str()).IsDirectory());
}

TEST(FileSystem, MoveTo)
{
    CScratch scratch;
    errtest::CLogCapture capture;
    RUV::Logging::CLogger::GetInstance().SetLogLevel("duzuru", RUV::Logging::error);
    std::string const a = scratch / "a", b = scratch / "b";
    WriteFile(a, "first");
    WriteFile(b, "second");

    CKeepingContext context;
    CFile const source(a.c_str(), &context);
    // A plain rename would replace an existing target silently on POSIX systems, so the refusal
    // has to come from MoveTo itself. The error names the target, as that is the file in the way.
    EXPECT_FALSE(source.MoveTo(CFile(b.c_str())));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EEXIST));
    EXPECT_EQ(LastFile(), b);
    EXPECT_TRUE(capture.Entries().empty());  // refusals are not logged
    ASSERT_EQ(context.m_errors.size(), 1u);
    EXPECT_EQ(FileProperty(context.m_errors[0]), b);
    EXPECT_EQ(ReadFile(b), "second");

    // The same object can be used again: a refused move leaves both the files and the source path
    // as they were.
    EXPECT_TRUE(source.MoveTo(CFile(b.c_str()), true));
    EXPECT_EQ(ReadFile(b), "first");
    EXPECT_FALSE(PathExists(a));

    // Onto itself with overwrite: nothing is lost.
    EXPECT_TRUE(CFile(b.c_str()).MoveTo(CFile((scratch.Path() + "/./b").c_str()), true));
    // The two texts differ but name one file, so the case is not caught by comparing strings.
    // Deleting the target before the rename would have destroyed the only copy.
    EXPECT_EQ(ReadFile(b), "first");

    EXPECT_TRUE(CFile(b.c_str()).MoveTo(CFile(a.c_str())));
    EXPECT_EQ(ReadFile(a), "first");

    // A dangling link is an existing target too.
    ASSERT_EQ(symlink("nowhere", b.c_str()), 0);
    // A check that follows the link finds nothing and would take the name as free, and the rename
    // would then replace the link. The link itself must be looked at.
    EXPECT_FALSE(CFile(a.c_str()).MoveTo(CFile(b.c_str())));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EEXIST));
    EXPECT_EQ(ReadFile(a), "first");

    std::string const missing = scratch / "missing";
    EXPECT_FALSE(CFile(missing.c_str()).MoveTo(CFile((scratch / "c").c_str())));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
    // The missing file is the source, yet the error is filed under the target; only the log
    // message names both paths.
    EXPECT_EQ(LastFile(), scratch / "c");
    EXPECT_EQ(capture.Entries().back().message,
              "rename failed with error 2 (" + missing + " --> " + scratch / "c" + ")");
}

// ---------------------------------------------------------------------------
// Directory listing

namespace {

// Collects the names relative to dir and checks on the way that each path is dir, one slash and
// the name. A set is used because the order in which a directory is read is not defined.
std::set<std::string> List(std::string const& dir, bool filesOnly, char const* extension)
{
    std::set<std::string> names;
    // The constructor already stands on the first match, so WasFound is tested before the first
    // FindNextFile. Calling FindNextFile first would skip an entry.
    for (CFileFinder finder(CFile(dir.c_str()), filesOnly, extension); finder.WasFound(); finder.FindNextFile()) {
        EXPECT_EQ(PathOf(finder.GetDirectory()), dir);
        std::string const path = PathOf(finder.GetFile());
        EXPECT_EQ(path.substr(0, dir.size() + 1), dir + "/");
        names.insert(path.substr(dir.size() + 1));
    }
    return names;
}

} // namespace

TEST(FileFinder, ListsEntriesWithFilters)
{
    CScratch scratch;
    std::string const dir = scratch / "listing";
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    // The names probe the extension filter: "pdf" has no dot, ".pdf" only a leading one, "a.PDF"
    // differs in case, and "x.y.pdf" has two dots.
    for (char const* f : {"a.pdf", "x.y.pdf", "a.PDF", "pdf", ".pdf", ".hidden", "engine.ocr", ".ocr", "readme"})
        WriteFile(dir + "/" + f, "");
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((dir + "/sub.ocr").c_str(), 0777), 0);
    // Link targets are relative to the directory that holds the link. This one leads to a
    // directory and the next to a file, so the files-only filter has to judge by the target and
    // not by the link.
    ASSERT_EQ(symlink("sub", (dir + "/link.ocr").c_str()), 0);
    ASSERT_EQ(symlink("a.pdf", (dir + "/alias.pdf").c_str()), 0);

    using Names = std::set<std::string>;
    // A null extension means no filter. Hidden names are listed, while "." and ".." are not.
    EXPECT_EQ(List(dir, false, nullptr), (Names{"a.pdf", "x.y.pdf", "a.PDF", "pdf", ".pdf", ".hidden", "engine.ocr",
                                                ".ocr", "readme", "sub", "sub.ocr", "link.ocr", "alias.pdf"}));
    // The filter follows the same rules as GetExtension and is case-sensitive, so "a.PDF", "pdf"
    // and ".pdf" all stay out.
    EXPECT_EQ(List(dir, false, "pdf"), (Names{"a.pdf", "x.y.pdf", "alias.pdf"}));
    // Files only: directories and links to them are passed over.
    EXPECT_EQ(List(dir, true, "ocr"), (Names{"engine.ocr"}));
    EXPECT_EQ(List(dir, true, nullptr), (Names{"a.pdf", "x.y.pdf", "a.PDF", "pdf", ".pdf", ".hidden", "engine.ocr",
                                               ".ocr", "readme", "alias.pdf"}));
    EXPECT_EQ(List(dir, false, "none"), Names{});

    CFileFinder finder(CFile(dir.c_str()), true, "ocr");
    ASSERT_TRUE(finder.WasFound());
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_FALSE(finder.IsDirectory());
    // Running out of entries after a match is a normal end and leaves code 0. A search that finds
    // nothing from the start sets ENOENT instead.
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_FALSE(finder.WasFound());
    EXPECT_EQ(LastCode(), 0u);
    // The current path keeps the last match.
    EXPECT_EQ(PathOf(finder.GetFile()), dir + "/engine.ocr");
}

TEST(FileFinder, EmptyMissingAndSingleFile)
{
    CScratch scratch;
    errtest::CLogCapture capture;
    RUV::Logging::CLogger::GetInstance().SetLogLevel("duzuru", RUV::Logging::error);
    CKeepingContext context;

    std::string const empty = scratch / "empty";
    ASSERT_EQ(mkdir(empty.c_str(), 0777), 0);
    {
        CFileFinder finder(CFile(empty.c_str(), &context), false, nullptr);
        EXPECT_FALSE(finder.WasFound());
        // An empty directory gives the same code as a missing one. The difference lies in the log:
        // nothing is written here, whereas the missing directory below reports a failed opendir.
        EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
        EXPECT_EQ(LastFile(), empty);
        // A finder that never found anything must stay at its end and not start over.
        EXPECT_FALSE(finder.FindNextFile());
    }
    EXPECT_TRUE(capture.Entries().empty());

    std::string const missing = scratch / "missing";
    {
        CFileFinder finder(CFile(missing.c_str(), &context), false, nullptr);
        EXPECT_FALSE(finder.WasFound());
        EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
        EXPECT_EQ(LastFile(), missing);
        EXPECT_FALSE(finder.FindNextFile());
    }
    EXPECT_EQ(Messages(capture), std::vector<std::string>{"opendir failed with error 2 (" + missing + ")"});
    // Searches tell no context.
    EXPECT_TRUE(context.m_errors.empty());

    std::string const file = scratch / "one";
    WriteFile(file, "1");
    int matches = 0;
    // With a path alone the finder does not list anything: the path itself is the single match,
    // and its parent is the directory.
    for (CFileFinder finder{CFile(file.c_str())}; finder.WasFound(); finder.FindNextFile()) {
        ++matches;
        EXPECT_EQ(PathOf(finder.GetFile()), file);
        EXPECT_EQ(PathOf(finder.GetDirectory()), scratch.Path());
        // Stops the loop should FindNextFile never report the end, so that the test fails instead
        // of hanging.
        ASSERT_LT(matches, 5);
    }
    EXPECT_EQ(matches, 1);
    CFileFinder none{CFile(missing.c_str())};
    EXPECT_FALSE(none.WasFound());
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
    // This form looks at the path itself, so a missing entry shows as a failed stat and not as a
    // failed opendir.
    EXPECT_EQ(capture.Entries().back().message, "stat failed with error 2 (" + missing + ")");
}

// ---------------------------------------------------------------------------
// Unique names

TEST(FileUnique, Candidates)
{
    // With keep the number goes in front of the last extension, otherwise behind the whole name.
    // ".profile" has no extension, so its number ends up last in either case. The format is
    // applied as printf would: "%x" turns 15 and 16 into "f" and "10", and "%%%d" gives a literal
    // percent sign followed by the number.
    struct Case {
        char const* path;
        char const* format;
        bool keep;
        int first;
        std::vector<std::string> expected;
    } const cases[] = {
        {"/out/report.pdf", "(%d)", true, 1, {"/out/report(1).pdf", "/out/report(2).pdf"}},
        {"/out/report.pdf", "(%d)", false, 1, {"/out/report.pdf(1)", "/out/report.pdf(2)"}},
        {"report", "_%03d", true, 7, {"report_007", "report_008"}},
        {"/d/.profile", "-%x", true, 15, {"/d/.profile-f", "/d/.profile-10"}},
        {"/d/a.b.c", "%%%d", true, 1, {"/d/a.b%1.c", "/d/a.b%2.c"}},
    };
    for (auto const& c : cases) {
        CFileUniqueIterator iterator(CFile(c.path), c.format, c.keep, c.first);
        // The constructor has already built the candidate for the first number; Next moves on to
        // the following one.
        EXPECT_EQ(PathOf(iterator.GetFile()), c.expected[0]) << c.path << " " << c.format;
        EXPECT_TRUE(iterator.Next());
        EXPECT_EQ(PathOf(iterator.GetFile()), c.expected[1]) << c.path << " " << c.format;
    }
    // Formats that would read arguments that are not there, or none at all.
    for (char const* bad : {"%s", "%d%d", "plain", "%n", "%ld", "%*d", "%9999d", "%", static_cast<char const*>(nullptr)}) {
        // Just one conversion that takes an int is accepted. "%ld" would read a long, "%*d" a
        // further int for the width, and "%n" would write through a pointer. "plain" would give
        // the same name for every number, so a search for a free one could never end. A refused
        // format leaves the iterator without a file, and Next stays false.
        CFileUniqueIterator iterator(CFile("/d/x.txt"), bad, true, 1);
        EXPECT_FALSE(iterator.GetFile()) << Str(bad);
        EXPECT_FALSE(iterator.Next()) << Str(bad);
    }
    // The counter ends instead of wrapping.
    CFileUniqueIterator last(CFile("/d/x"), "%d", false, INT_MAX);
    // The largest number is still a valid candidate. Only the step beyond it is refused, as adding
    // one would overflow a signed int.
    EXPECT_EQ(PathOf(last.GetFile()), "/d/x" + std::to_string(INT_MAX));
    EXPECT_FALSE(last.Next());
}

TEST(FileUnique, MakeUniqueAndMoveToUnique)
{
    CScratch scratch;
    WriteFile(scratch / "a.txt", "a");
    WriteFile(scratch / "a_2.txt", "a2");
    CFile candidate((scratch / "a.txt").c_str());
    // "a.txt" is taken and so is "a_2.txt", the first candidate, which leaves "a_3.txt". A path
    // that is free, as below, is kept without a number.
    EXPECT_EQ(PathOf(candidate.MakeUnique("_%d", true, 2)), scratch / "a_3.txt");
    CFile fresh((scratch / "new.txt").c_str());
    EXPECT_EQ(PathOf(fresh.MakeUnique("_%d", true, 2)), scratch / "new.txt");

    WriteFile(scratch / "src", "moved");
    WriteFile(scratch / "dst.pdf", "old");
    WriteFile(scratch / "dst(1).pdf", "old1");
    CFile target((scratch / "dst.pdf").c_str());
    // "dst.pdf" and "dst(1).pdf" exist, so the third attempt succeeds. The target is changed to
    // the name really used, which is how the caller learns where the file went.
    EXPECT_TRUE(CFile((scratch / "src").c_str()).MoveToUnique(target, "(%d)", true, 1));
    EXPECT_EQ(PathOf(target), scratch / "dst(2).pdf");
    EXPECT_EQ(ReadFile(scratch / "dst(2).pdf"), "moved");
    EXPECT_EQ(ReadFile(scratch / "dst.pdf"), "old");
    // The attempts refused on the way must not remain behind as the last error once the move has
    // succeeded.
    EXPECT_EQ(LastCode(), 0u);

    // A free target is simply taken.
    WriteFile(scratch / "src2", "x");
    CFile free((scratch / "free").c_str());
    EXPECT_TRUE(CFile((scratch / "src2").c_str()).MoveToUnique(free, "(%d)", true, 1));
    EXPECT_EQ(PathOf(free), scratch / "free");

    // Another failure than an existing target ends the attempts.
    CFile nowhere((scratch / "no/dir/t").c_str());
    // "src2" was moved away above, so here the source is missing. In the next call the source
    // exists and the target's directory does not; no number could cure either.
    EXPECT_FALSE(CFile((scratch / "src2").c_str()).MoveToUnique(nowhere, "(%d)", true, 1));
    EXPECT_FALSE(CFile((scratch / "free").c_str()).MoveToUnique(nowhere, "(%d)", true, 1));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
    EXPECT_TRUE(PathExists(scratch / "free"));
    // Root is not bound by permission bits, so the refusal cannot be provoked when the tests run
    // as root.
    if (geteuid() != 0) {
        std::string const locked = scratch / "locked";
        // Without write permission on the directory no entry can be added to it, whatever its
        // name. Trying further numbers would go on without success, so EACCES has to end the
        // attempts at once.
        ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
        WriteFile(scratch / "src3", "x");
        CFile blocked((locked + "/t").c_str());
        EXPECT_FALSE(CFile((scratch / "src3").c_str()).MoveToUnique(blocked, "(%d)", true, 1));
        EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EACCES));
        EXPECT_TRUE(PathExists(scratch / "src3"));
    }
}

// ---------------------------------------------------------------------------
// Recursive operations

namespace {

// Builds nested directories, an empty one, a hidden file and a file on each level, parents before
// children. The contents differ so that a copy that mixes up files is noticed. It returns void
// because the ASSERT macros leave the function with a plain return.
void MakeTree(std::string const& root)
{
    ASSERT_EQ(mkdir(root.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((root + "/d1").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((root + "/d1/d2").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((root + "/empty").c_str(), 0777), 0);
    WriteFile(root + "/f0", "zero");
    WriteFile(root + "/.hidden", "h");
    WriteFile(root + "/d1/f1", "one");
    WriteFile(root + "/d1/d2/f2", "two");
}

} // namespace

TEST(FileRecursive, DeleteRecursive)
{
    CScratch scratch;
    std::string const root = scratch / "tree";
    MakeTree(root);
    // A link to a directory outside goes, the directory stays.
    std::string const outside = scratch / "outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0777), 0);
    WriteFile(outside + "/keep", "k");
    // Sits one level down, so the link is met during the descent and not as the starting path.
    ASSERT_EQ(symlink(outside.c_str(), (root + "/d1/link").c_str()), 0);

    EXPECT_TRUE(CFile(root.c_str()).DeleteRecursive());
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_FALSE(PathExists(root));
    EXPECT_EQ(ReadFile(outside + "/keep"), "k");

    // A single file is accepted as well; it is simply deleted.
    EXPECT_TRUE(CFile((outside + "/keep").c_str()).DeleteRecursive());
    EXPECT_FALSE(PathExists(outside + "/keep"));
    EXPECT_FALSE(CFile((scratch / "missing").c_str()).DeleteRecursive());
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(ENOENT));
    EXPECT_FALSE(CFile().DeleteRecursive());

    if (geteuid() != 0) {
        std::string const stuck = scratch / "stuck";
        ASSERT_EQ(mkdir(stuck.c_str(), 0777), 0);
        ASSERT_EQ(mkdir((stuck + "/ro").c_str(), 0777), 0);
        WriteFile(stuck + "/ro/f", "f");
        // Removing a file needs write permission on its directory, not on the file. "f" therefore
        // cannot be deleted, although "ro" itself lies in a writable directory.
        ASSERT_EQ(chmod((stuck + "/ro").c_str(), 0555), 0);
        EXPECT_FALSE(CFile(stuck.c_str()).DeleteRecursive());
        EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EACCES));
        // The error names the entry that could not be removed. The directories above it cannot go
        // either, but that must not cover up the first cause.
        EXPECT_EQ(LastFile(), stuck + "/ro/f");
    }
}

TEST(FileRecursive, CopyRecursiveTo)
{
    CScratch scratch;
    std::string const root = scratch / "tree";
    MakeTree(root);
    std::string const copy = scratch / "copy";

    EXPECT_TRUE(CFile(root.c_str()).CopyRecursiveTo(CFile(copy.c_str())));
    EXPECT_EQ(ReadFile(copy + "/f0"), "zero");
    EXPECT_EQ(ReadFile(copy + "/.hidden"), "h");
    EXPECT_EQ(ReadFile(copy + "/d1/d2/f2"), "two");
    // Directories are created for their own sake and not only when a file needs them, or this one
    // would be lost.
    EXPECT_TRUE(IsDir(copy + "/empty"));

    // Onto an existing directory: refused, nothing copied.
    std::string const existing = scratch / "existing";
    ASSERT_EQ(mkdir(existing.c_str(), 0777), 0);
    WriteFile(existing + "/mine", "m");
    // Neither flag is given here. The third argument allows overwriting and the fourth merging;
    // without both, an existing target directory is refused before anything is copied.
    EXPECT_FALSE(CFile(root.c_str()).CopyRecursiveTo(CFile(existing.c_str())));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EEXIST));
    EXPECT_EQ(LastFile(), existing);
    EXPECT_FALSE(PathExists(existing + "/f0"));

    // Merge copies into it and keeps what is there.
    EXPECT_TRUE(CFile(root.c_str()).CopyRecursiveTo(CFile(existing.c_str()), false, true));
    EXPECT_EQ(ReadFile(existing + "/d1/f1"), "one");
    EXPECT_EQ(ReadFile(existing + "/mine"), "m");
    // Merging again without overwrite stops at the first file that exists.
    EXPECT_FALSE(CFile(root.c_str()).CopyRecursiveTo(CFile(existing.c_str()), false, true));
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EEXIST));

    // Overwrite replaces the target tree.
    EXPECT_TRUE(CFile(root.c_str()).CopyRecursiveTo(CFile(existing.c_str()), true, false));
    // Overwriting does not mix the trees: what was only in the target is gone afterwards.
    EXPECT_FALSE(PathExists(existing + "/mine"));
    EXPECT_EQ(ReadFile(existing + "/d1/d2/f2"), "two");

    // Never into itself or onto itself.
    EXPECT_FALSE(CFile(root.c_str()).CopyRecursiveTo(CFile((root + "/d1/inner").c_str()), true, true));
    // A copy below its own source would keep meeting the files it has just written, so it is
    // refused up front with EINVAL, even with both flags set.
    EXPECT_EQ(LastCode(), static_cast<TPDFErrorCode>(EINVAL));
    // The text differs from the source path but leads to the same directory. With overwrite the
    // target tree is replaced, which here would wipe out the source before it could be read.
    EXPECT_FALSE(CFile(root.c_str()).CopyRecursiveTo(CFile((scratch.Path() + "/./tree").c_str()), true, false));
    EXPECT_EQ(ReadFile(root + "/d1/d2/f2"), "two");
    // The refusal comes before the first directory is made, so no partial target is left inside
    // the source.
    EXPECT_FALSE(PathExists(root + "/d1/inner"));

    // A single file.
    EXPECT_TRUE(CFile((root + "/f0").c_str()).CopyRecursiveTo(CFile((scratch / "single").c_str())));
    EXPECT_EQ(ReadFile(scratch / "single"), "zero");
}

TEST(FileRecursive, LinkLoopsEnd)
{
    CScratch scratch;
    std::string const root = scratch / "loop";
    ASSERT_EQ(mkdir(root.c_str(), 0777), 0);
    WriteFile(root + "/f", "f");
    // The link leads back to its own directory, so "loop/self/self/..." can be followed without
    // ever reaching a bottom.
    ASSERT_EQ(symlink(".", (root + "/self").c_str()), 0);
    EXPECT_FALSE(CFile(root.c_str()).CopyRecursiveTo(CFile((scratch / "loopcopy").c_str())));
    // Only the fact of an error is checked; the test does not depend on which code ends the
    // descent.
    EXPECT_NE(LastCode(), 0u);
    // The failed copy leaves a partial tree behind. DeleteRecursive fails on a missing path, so
    // success here also shows that the tree exists and can be removed whole.
    EXPECT_TRUE(CFile((scratch / "loopcopy").c_str()).DeleteRecursive());
    // Deleting removes the link itself and does not go through it, so the loop that stops the copy
    // is no obstacle here.
    EXPECT_TRUE(CFile(root.c_str()).DeleteRecursive());
    EXPECT_FALSE(PathExists(root));
}
