// The installed-font collection: scanning the font directories, loading them once through
// their cache files, the name index with the aliases of fonts.ini, and the lookups.
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <duzuru/system/ruvfile.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
std::string const kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
std::string const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string const kNimbusMono = "/usr/share/fonts/X11/Type1/NimbusMonoPS-Regular.pfb";
std::string const kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

bool Have(std::string const& path)
{
    return access(path.c_str(), R_OK) == 0;
}

std::string Env(char const* szName)
{
    char const* sz = std::getenv(szName);
    return sz ? sz : "";
}

// A fresh folder of the name below the test's own temporary directory; what an earlier
// test of the process left there is gone.
std::string NewDir(std::string const& name)
{
    std::string const dir = Env("PDFTMPDIR") + "/" + name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    RUV::CFile(dir.c_str()).CreateDirectory(true);
    return dir;
}

std::vector<std::string> Lines(std::string const& command)
{
    std::vector<std::string> lines;
    FILE* pPipe = popen(command.c_str(), "r");
    if (!pPipe)
        return lines;
    std::string line;
    char sz[4096];
    while (fgets(sz, sizeof sz, pPipe)) {
        line += sz;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    pclose(pPipe);
    return lines;
}

std::string Peer()
{
    return "/usr/bin/python3 " + vorlex_test::SourceDir() + "/pdfinstalledfonts_peer.py";
}

bool HavePython()
{
    return access("/usr/bin/python3", X_OK) == 0;
}

void Copy(std::string const& from, std::string const& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
}

void WriteText(std::string const& path, std::string const& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Utf8(std::u16string const& text)
{
    std::string s;
    for (char16_t c : text)
        s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

int CacheFileCount()
{
    RUV::CFile dir;
    PDF::CInstalledFontCollection::GetCacheDirectory(dir);
    int n = 0;
    if (DIR* p = opendir(dir.GetPath())) {
        while (dirent const* e = readdir(p))
            n += e->d_name[0] != '.' ? 1 : 0;
        closedir(p);
    }
    return n;
}

// PDFFONTDIR names a folder of package fonts with a fonts.ini; made before the first
// collection (the configuration is looked up once per process).
std::string MakeFontDir(std::string const& ini)
{
    std::string const dir = NewDir("pdffonts");
    if (Have(kLiberationSans))
        Copy(kLiberationSans, dir + "/Sans.ttf");
    if (Have(kNimbusMono))
        Copy(kNimbusMono, dir + "/Mono.PFB");
    if (Have(kDejaVuSans))
        Copy(kDejaVuSans, dir + "/DejaVuCopy.ttf");
    if (Have(kNotoCjk)) {
        EXPECT_EQ(symlink(kNotoCjk.c_str(), (dir + "/cjk.ttc").c_str()), 0);
    }
    WriteText(dir + "/fonts.ini", ini);
    setenv("PDFFONTDIR", dir.c_str(), 1);
    return dir;
}

PDF::CInstalledFont* Font(std::u16string name, double dWeight = 400, bool bSymbolic = false)
{
    auto* p = new PDF::CInstalledFont();
    p->FontName = std::move(name);
    p->Path = "/fonts/" + Utf8(p->FontName);
    p->Characteristics().Weight = dWeight;
    p->Characteristics().Symbolic = bSymbolic;
    return p;
}

} // namespace

// Each test starts as in a process of its own, though the tests of the suite share one: a
// home of its own (the collection keeps its cache files there, fontconfig reads ~/.fonts),
// and the font configuration, which the library looks up once, looked up again.
class InstalledFontCollection : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("HOME", vorlex_test::NewScratchFolder("home").c_str(), 1);
        PDF::CLibrary::GetInstance()->Uninitialize();
    }
    void TearDown() override { PDF::CLibrary::GetInstance()->Uninitialize(); }
};

TEST_F(InstalledFontCollection, ExtensionsOfFontFiles)
{
    struct SCase {
        char const* szPath;
        bool bFont;
    };
    SCase const cases[] = {
        {"/a/b.ttf", true},    {"/a/b.TTC", true},  {"b.Otf", true},        {"/x/y.otc", true},
        {"/x/y.PFB", true},    {"y.pfa", true},     {"/x/y.afm", false},    {"/x/y.t1", false},
        {"/x.ttf/y", false},   {"/x/ttf", false},   {"/x/y.ttff", false},   {"/x/.ttf", true},
        {"/x/y.tt", false},    {nullptr, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szPath ? c.szPath : "null");
        EXPECT_EQ(PDF::CInstalledFontCollection::IsFontFile(c.szPath), c.bFont);
        if (c.szPath) {
            EXPECT_EQ(PDF::CInstalledFontCollection::IsFontFile(RUV::CFile(c.szPath)), c.bFont);
        }
    }
}

// Listing order, subdirectories where they are met, a link loop and a second way into a
// folder below ~/.fonts, and a folder nested deeper than the scan goes.
TEST_F(InstalledFontCollection, ScanOrderLinkLoopsAndDepth)
{
    if (!HavePython())
        GTEST_SKIP() << "/usr/bin/python3 is not available";
    std::string const fonts = Env("HOME") + "/.fonts";
    std::vector<std::string> const made = Lines(Peer() + " tree '" + fonts + "' 2>&1");
    if (!made.empty())
        GTEST_SKIP() << made[0];
    std::vector<std::string> const expected = Lines(Peer() + " walk '" + fonts + "'");
    std::vector<std::string> paths;
    PDF::CInstalledFontCollection::ScanDirectory(RUV::CFile(fonts.c_str()), paths);
    EXPECT_EQ(paths, expected);
    // Sans, Mono, Serif, DejaVu: each once, the one too deep left out.
    EXPECT_EQ(paths.size(), Have(kNimbusMono) ? 4u : 3u);
    for (std::string const& p : paths) {
        EXPECT_EQ(p.find("TooDeep"), std::string::npos) << p;
    }

    // The whole first load ends too, and finds the fonts of ~/.fonts by name.
    setenv("PDFFONTDIR", NewDir("empty").c_str(), 1);
    PDF::CInstalledFontCollection collection;
    PDF::CInstalledFont const* pSerif = collection.GetFont(u"LiberationSerif-Bold");
    ASSERT_NE(pSerif, nullptr);
    EXPECT_EQ(pSerif->Path.rfind(fonts, 0), 0u) << pSerif->Path;
    size_t nFromHome = 0;
    for (size_t i = 0; i < collection.GetFontCount(); ++i)
        nFromHome += collection.GetFontAt(i)->Path.rfind(fonts, 0) == 0 ? 1 : 0;
    EXPECT_EQ(nFromHome, paths.size());
}

// Every font of the default folders and of PDFFONTDIR, by file and PostScript name, as
// fontconfig lists them over the same folders.
TEST_F(InstalledFontCollection, NamesMatchFontconfig)
{
    if (!HavePython() || access("/usr/bin/fc-list", X_OK) != 0)
        GTEST_SKIP() << "needs /usr/bin/python3 and fontconfig's fc-list";
    if (!Have(kLiberationSans))
        GTEST_SKIP() << "needs fonts-liberation2";
    std::string const dir = MakeFontDir("[Replace]\n");
    PDF::CInstalledFontCollection collection;
    collection.Initialize();
    std::set<std::string> ours;
    for (size_t i = 0; i < collection.GetFontCount(); ++i) {
        PDF::CInstalledFont const* p = collection.GetFontAt(i);
        if (!p->Path.empty())
            ours.insert(p->Path + "\t" + Utf8(p->FontName));
    }
    std::string command = Peer() + " fclist '" + NewDir("fccache") + "'";
    for (std::string const& d : PDF::CInstalledFontCollection::GetDefaultFontDirectories())
        command += " '" + d + "'";
    std::vector<std::string> const lines = Lines(command);
    std::set<std::string> const theirs(lines.begin(), lines.end());
    ASSERT_GT(theirs.size(), 3u);
    std::vector<std::string> onlyOurs;
    std::vector<std::string> onlyTheirs;
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
    EXPECT_TRUE(onlyOurs.empty()) << onlyOurs.size() << " only ours, first " << onlyOurs.front();
    EXPECT_TRUE(onlyTheirs.empty()) << onlyTheirs.size() << " only fontconfig's, first " << onlyTheirs.front();
    EXPECT_TRUE(ours.count(dir + "/Sans.ttf\tLiberationSans"));
}

TEST_F(InstalledFontCollection, FontsIniAliasesAndNames)
{
    if (!Have(kLiberationSans) || !Have(kDejaVuSans) || !Have(kLiberationSerif))
        GTEST_SKIP() << "needs fonts-liberation2 and fonts-dejavu-core";
    std::string const dir = MakeFontDir("[REPLACE]\n"
                                        "Arial = Liberation Sans\n"
                                        "Times New Roman=LiberationSerif\n"
                                        "DejaVu Sans=Liberation Sans\n"
                                        "NoSuch=Missing Font\n"
                                        "[Fonts]\nCourier=Liberation Mono\n");
    PDF::CInstalledFontCollection collection;
    EXPECT_EQ(collection.GetFont(static_cast<unsigned short const*>(nullptr)), nullptr);
    PDF::CInstalledFont const* pSans = collection.GetFont(u"LiberationSans");
    ASSERT_NE(pSans, nullptr);
    EXPECT_EQ(pSans->FontName, u"LiberationSans");
    struct SCase {
        std::u16string name;
        std::u16string font;  // empty: not found
    };
    SCase const cases[] = {
        {u"Arial", u"LiberationSans"},
        {u"ARIAL", u"LiberationSans"},
        {u"TimesNewRoman", u"LiberationSerif"},
        {u"Times New Roman", u""},
        {u"NoSuch", u""},
        {u"MissingFont", u""},
        // An installed font's own name redirected by the alias, even though a later
        // directory brings that font again: the aliases apply after each directory.
        {u"DejaVuSans", u"LiberationSans"},
        {u"Courier", u""},
        {u"liberationserif", u"LiberationSerif"},
        // Other names (the full name without spaces) find the font too.
        {u"LiberationSansBold", u"LiberationSans-Bold"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        PDF::CInstalledFont const* p = collection.GetFont(c.name.c_str());
        if (c.font.empty()) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->FontName, c.font);
        }
    }
    // The later copy in PDFFONTDIR is the one the index names.
    EXPECT_EQ(collection.GetFont(u"Arial")->Path, dir + "/Sans.ttf");
}

TEST_F(InstalledFontCollection, EveryMemberOfACollectionFile)
{
    if (!Have(kNotoCjk) || access("/usr/bin/fc-scan", X_OK) != 0)
        GTEST_SKIP() << "needs fonts-noto-cjk and fontconfig's fc-scan";
    std::vector<std::string> const names = Lines("/usr/bin/fc-scan --format '%{index}\\t%{postscriptname}\\n' '" +
                                                 kNotoCjk + "' | sort -n | cut -f2");
    ASSERT_GT(names.size(), 3u);
    setenv("PDFFONTDIR", NewDir("empty").c_str(), 1);
    PDF::CInstalledFontCollection collection;
    RUV::CObjectPtr<RUV::CFileStream> const pFile(new RUV::CFileStream(kNotoCjk.c_str(), RUV::CFileStream::eRead));
    EXPECT_EQ(collection.AddFontFile(pFile.get(), nullptr), static_cast<int>(names.size()));
    ASSERT_EQ(collection.GetFontCount(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        PDF::CInstalledFont const* p = collection.GetFontAt(i);
        EXPECT_EQ(Utf8(p->FontName), names[i]);
        EXPECT_EQ(p->Path, kNotoCjk);
        EXPECT_EQ(collection.FindFont(p->FontName.c_str()), p);
    }

    // A stream that cannot be read, and bytes that are no font.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const missing = Env("PDFTMPDIR") + "/missing.ttf";
    RUV::CObjectPtr<RUV::CFileStream> const pMissing(new RUV::CFileStream(missing.c_str(), RUV::CFileStream::eRead));
    EXPECT_EQ(collection.AddFontFile(pMissing.get(), nullptr), -1);
    EXPECT_EQ(log.Count("Font file could not be opened: " + missing), 1) << log.Messages().size();
    EXPECT_EQ(collection.AddFontFile(nullptr, nullptr), -1);
    EXPECT_EQ(log.Count("Font file stream could not be read."), 1);
    std::string const junk = Env("PDFTMPDIR") + "/junk.otf";
    WriteText(junk, std::string(200, 'j'));
    RUV::CObjectPtr<RUV::CFileStream> const pJunk(new RUV::CFileStream(junk.c_str(), RUV::CFileStream::eRead));
    EXPECT_EQ(collection.AddFontFile(pJunk.get(), nullptr), 0);
    EXPECT_EQ(log.Count("Error reading font file " + junk), 1);
    EXPECT_EQ(collection.GetFontCount(), names.size());
}

// Concurrent first lookups load once; a custom folder given before the first lookup
// loads after the default ones, one given after it at once.
TEST_F(InstalledFontCollection, LoadsOnceAndCustomFolders)
{
    if (!Have(kLiberationSans) || !Have(kDejaVuSans))
        GTEST_SKIP() << "needs fonts-liberation2 and fonts-dejavu-core";
    setenv("PDFFONTDIR", NewDir("empty").c_str(), 1);
    std::string const early = NewDir("early");
    std::string const late = NewDir("late");
    Copy(kDejaVuSans, early + "/early.ttf");
    Copy(kLiberationSans, late + "/late.ttf");

    PDF::CInstalledFontCollection collection;
    EXPECT_TRUE(collection.AddCustomFontDirectory(early.c_str()));
    EXPECT_FALSE(collection.IsInitialized());
    EXPECT_EQ(collection.GetFontCount(), 0u);
    std::vector<PDF::CInstalledFont*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = collection.GetFont(u"DejaVuSans"); });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(collection.IsInitialized());
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(std::set<PDF::CInstalledFont*>(seen.begin(), seen.end()).size(), 1u);
    // The custom folder came last, so its copy holds the name.
    EXPECT_EQ(seen[0]->Path, early + "/early.ttf");
    size_t const nLoaded = collection.GetFontCount();
    EXPECT_EQ(collection.GetFontAt(nLoaded - 1), seen[0]);

    PDF::CInstalledFontCollection again;
    again.Initialize();
    EXPECT_EQ(again.GetFontCount() + 1, nLoaded);

    EXPECT_TRUE(collection.AddCustomFontDirectory(late.c_str()));
    EXPECT_EQ(collection.GetFontCount(), nLoaded + 1);
    EXPECT_EQ(collection.GetFont(u"LiberationSans")->Path, late + "/late.ttf");
    // Given again (with a trailing "/"), it is not loaded again.
    EXPECT_TRUE(collection.AddCustomFontDirectory((late + "/").c_str()));
    EXPECT_EQ(collection.GetFontCount(), nLoaded + 1);
}

TEST_F(InstalledFontCollection, SameFolderTwice)
{
    if (!Have(kLiberationSans))
        GTEST_SKIP() << "needs fonts-liberation2";
    std::string const dir = NewDir("twice");
    Copy(kLiberationSans, dir + "/a.ttf");
    PDF::CInstalledFontCollection collection;
    EXPECT_EQ(collection.AddFontDirectory(dir.c_str()), 1);
    PDF::CInstalledFont const* pFirst = collection.FindFont(u"LiberationSans");
    EXPECT_EQ(collection.AddFontDirectory(dir.c_str()), 0);
    // Byte for byte another path: loaded again, and the index names the later copy.
    EXPECT_EQ(collection.AddFontDirectory((dir + "/").c_str()), 1);
    ASSERT_EQ(collection.GetFontCount(), 2u);
    EXPECT_EQ(collection.GetFontAt(0), pFirst);
    EXPECT_EQ(collection.FindFont(u"LiberationSans"), collection.GetFontAt(1));
    // A folder that does not exist loads nothing and leaves a cache listing no fonts.
    EXPECT_EQ(collection.AddFontDirectory((dir + "/none").c_str()), 0);
    RUV::CFile none;
    ASSERT_TRUE(PDF::CInstalledFontCollection::GetCacheFilename(none, (dir + "/none").c_str()));
    struct stat st {};
    ASSERT_EQ(stat(none.GetPath(), &st), 0);
    EXPECT_EQ(st.st_size, 33);
    // A relative path is loaded as its absolute path: the cache is that folder's.
    ASSERT_EQ(chdir(Env("PDFTMPDIR").c_str()), 0);
    PDF::CInstalledFontCollection relative;
    EXPECT_EQ(relative.AddFontDirectory("twice"), 1);
    EXPECT_EQ(relative.GetFontAt(0)->Path, dir + "/a.ttf");
}

// Lookups on other threads while a folder is added: the write lock keeps them apart.
TEST_F(InstalledFontCollection, LookupsWhileAFolderIsAdded)
{
    if (!Have(kLiberationSans) || !Have(kDejaVuSans))
        GTEST_SKIP() << "needs fonts-liberation2 and fonts-dejavu-core";
    setenv("PDFFONTDIR", NewDir("empty").c_str(), 1);
    PDF::CInstalledFontCollection collection;
    collection.Initialize();
    std::vector<std::string> dirs;
    for (int i = 0; i < 4; ++i) {
        dirs.push_back(NewDir("more" + std::to_string(i)));
        Copy(i % 2 ? kDejaVuSans : kLiberationSans, dirs.back() + "/f.ttf");
    }
    std::atomic<bool> bDone{false};
    std::atomic<int> nMissing{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            PDF::CFontCharacteristics wanted;
            for (int n = 0; n < 2000 && !bDone.load(); ++n) {
                if (!collection.GetFont(u"LiberationSans") || !collection.GetNearestFont(&wanted))
                    ++nMissing;
            }
        });
    }
    size_t const nBefore = collection.GetFontCount();
    for (std::string const& d : dirs)
        EXPECT_TRUE(collection.AddCustomFontDirectory(d.c_str()));
    bDone = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(nMissing.load(), 0);
    EXPECT_EQ(collection.GetFontCount(), nBefore + dirs.size());
    EXPECT_EQ(collection.GetFont(u"DejaVuSans")->Path, dirs[3] + "/f.ttf");
}

TEST_F(InstalledFontCollection, NearestFontIsTheFirstStrictlyLower)
{
    PDF::CInstalledFontCollection collection;
    PDF::CFontCharacteristics wanted;
    EXPECT_EQ(collection.FindNearestFont(&wanted), nullptr);
    EXPECT_EQ(collection.FindNearestFont(nullptr), nullptr);
    // Penalties 30 × |weight difference|: far (9000), equal best (3000) twice, symbolic.
    collection.AddFont(std::unique_ptr<PDF::CInstalledFont>(Font(u"Far", 700)));
    collection.AddFont(std::unique_ptr<PDF::CInstalledFont>(Font(u"First", 500)));
    collection.AddFont(std::unique_ptr<PDF::CInstalledFont>(Font(u"Second", 300)));
    collection.AddFont(std::unique_ptr<PDF::CInstalledFont>(Font(u"Symbol", 400, true)));
    PDF::CInstalledFont const* p = collection.FindNearestFont(&wanted);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FontName, u"First");
    EXPECT_EQ(p->GetPenalty(&wanted), 3000);
    EXPECT_EQ(collection.FindFont(u"second"), collection.GetFontAt(2));

    // Scores of 1000000 and more are never chosen.
    PDF::CInstalledFontCollection heavy;
    heavy.AddFont(std::unique_ptr<PDF::CInstalledFont>(Font(u"Huge", 400 + 1000000.0 / 30)));
    heavy.AddFont(std::unique_ptr<PDF::CInstalledFont>(Font(u"Huger", 400 + 2000000.0 / 30)));
    EXPECT_GE(heavy.GetFontAt(0)->GetPenalty(&wanted), 1000000);
    EXPECT_EQ(heavy.FindNearestFont(&wanted), nullptr);
}

// A folder's cache is rebuilt when a font file is added, removed or changed in place, or
// when the list comes in another order; otherwise it is read.
TEST_F(InstalledFontCollection, CacheRebuiltOnChange)
{
    if (!Have(kLiberationSans) || !Have(kDejaVuSans) || !Have(kLiberationSerif))
        GTEST_SKIP() << "needs fonts-liberation2 and fonts-dejavu-core";
    std::string const dir = NewDir("changing");
    Copy(kLiberationSans, dir + "/a.ttf");
    Copy(kDejaVuSans, dir + "/b.ttf");
    std::string const outdated = "Font cache is outdated (different digest).";
    auto load = [&](int nExpected, int nOutdated) {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        PDF::CInstalledFontCollection collection;
        EXPECT_EQ(collection.AddFontDirectory(dir.c_str()), nExpected);
        EXPECT_EQ(log.Count(outdated), nOutdated);
        EXPECT_EQ(CacheFileCount(), 1);
    };
    {
        SCOPED_TRACE("first");
        load(2, 0);
    }
    {
        SCOPED_TRACE("unchanged");
        load(2, 0);
    }
    Copy(kLiberationSerif, dir + "/c.ttf");
    {
        SCOPED_TRACE("added");
        load(3, 1);
        load(3, 0);
    }
    unlink((dir + "/a.ttf").c_str());
    {
        SCOPED_TRACE("removed");
        load(2, 1);
    }
    // The same path with other bytes: the records must not stay.
    Copy(kLiberationSans, dir + "/b.ttf");
    {
        SCOPED_TRACE("changed in place");
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        PDF::CInstalledFontCollection collection;
        EXPECT_EQ(collection.AddFontDirectory(dir.c_str()), 2);
        EXPECT_EQ(log.Count(outdated), 1);
        ASSERT_NE(collection.FindFont(u"LiberationSans"), nullptr);
        EXPECT_EQ(collection.FindFont(u"DejaVuSans"), nullptr);
    }
    // Another order of the same files.
    std::vector<std::string> paths;
    PDF::CInstalledFontCollection::ScanDirectory(RUV::CFile(dir.c_str()), paths);
    ASSERT_EQ(paths.size(), 2u);
    RUV::CFile cache;
    ASSERT_TRUE(PDF::CInstalledFontCollection::GetCacheFilename(cache, dir.c_str()));
    {
        SCOPED_TRACE("reordered");
        PDF::CInstalledFontCollection collection;
        EXPECT_EQ(collection.LoadCacheFile(paths, cache.GetPath()), 2);
        std::reverse(paths.begin(), paths.end());
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        PDF::CInstalledFontCollection reordered;
        EXPECT_EQ(reordered.LoadCacheFile(paths, cache.GetPath()), -1);
        EXPECT_EQ(log.Count(outdated), 1);
        EXPECT_EQ(reordered.LoadFontDirectory(paths, dir.c_str()), 2);
        EXPECT_EQ(reordered.GetFontAt(0)->Path, paths[0]);
    }
}

// Processes that find no cache at the same time each rebuild it; one complete file is left.
TEST_F(InstalledFontCollection, ConcurrentRebuildsLeaveOneValidFile)
{
    if (!Have(kLiberationSans) || !Have(kDejaVuSans) || !Have(kLiberationSerif))
        GTEST_SKIP() << "needs fonts-liberation2 and fonts-dejavu-core";
    std::string const dir = NewDir("shared");
    Copy(kLiberationSans, dir + "/a.ttf");
    Copy(kDejaVuSans, dir + "/b.ttf");
    Copy(kLiberationSerif, dir + "/c.ttf");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        pid_t const pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            char c;
            // Start together: every child waits until the parent closes the pipe.
            while (read(go[0], &c, 1) > 0) {
            }
            PDF::CInstalledFontCollection collection;
            int const n = collection.AddFontDirectory(dir.c_str());
            _exit(n == 3 ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(CacheFileCount(), 1);
    std::vector<std::string> paths;
    PDF::CInstalledFontCollection::ScanDirectory(RUV::CFile(dir.c_str()), paths);
    RUV::CFile cache;
    ASSERT_TRUE(PDF::CInstalledFontCollection::GetCacheFilename(cache, dir.c_str()));
    PDF::CInstalledFontCollection collection;
    EXPECT_EQ(collection.LoadCacheFile(paths, cache.GetPath()), 3);
}
