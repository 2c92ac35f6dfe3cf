// The installed-font record, its penalty and the per-directory cache file.
#include "vorlex_test_fonts.h"
#include <rudadu/font/pdfinstalledfonts.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfile.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Appends the value low byte first whatever the host's byte order is, so 72 becomes 48 00 00 00.
// The cache headers built here rely on that order.
void PutU32(Bytes& b, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(n >> (8 * i)));
}

// Writes through the cache stream into memory and returns the bytes.
template <class F>
Bytes Written(F write)
{
    // The memory stream is declared outside the inner block because it has to outlive the buffered
    // stream that writes into it.
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> const pOut(new RUV::CBufferedOutputStream(pMemory.get(), false));
        write(pOut.get());
        // Bytes still held in the buffer would be missing from the memory stream, and GetLength
        // below would then size the result too small.
        pOut->Flush();
    }
    Bytes bytes(static_cast<size_t>(pMemory->GetLength()));
    // Writing leaves the position at the end, so the stream is rewound before the bytes are read
    // back.
    pMemory->Reset();
    pMemory->ReadAll(bytes.data(), bytes.size());
    return bytes;
}

// Returns the path as a string of its own, so the result does not depend on the local CFile after
// the return.
std::string TempDir()
{
    RUV::CFile temp;
    temp.SetTempDirectory();
    return temp.GetPath();
}

// Replaces what the file held before. The stream closes when the function returns, so callers can
// stat or load the file straight away. A failed write is not reported here.
void WriteFile(std::string const& path, Bytes const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds the 33 bytes that come before the records: 1 for the version, 4 for the record size 72, 4
// for the digest size 20, the 20 digest bytes and 4 for the font count. The count is taken as
// given and need not match the records appended later, which is how the mismatch cases are made.
// Since the digest changes with the size of the font files, those files must be written before
// this is called.
Bytes Header(std::vector<std::string> const& paths, uint32_t nFonts, int nVersion = PDF::CInstalledFontCollection::g_iVersion)
{
    Bytes b{static_cast<unsigned char>(nVersion)};
    PutU32(b, 72);
    PutU32(b, 20);
    unsigned char digest[20];
    PDF::CInstalledFontCollection::ComputeDigest(paths, digest);
    b.insert(b.end(), digest, digest + 20);
    PutU32(b, nFonts);
    return b;
}

// The values are picked to show losses in a round trip. CodePages has bits 0 and 32 set, so
// dropping the upper half would be noticed. StyleName stays empty, so the record also holds a
// string without characters, and there are two other names, so their order counts too.
PDF::CInstalledFont SampleFont()
{
    PDF::CInstalledFont font;
    font.Characteristics().CodePages = 0x1'0000'0001ull;
    font.Characteristics().Weight = 700;
    font.Characteristics().Bold = true;
    font.Characteristics().OtherClass = true;
    font.Path = "/fonts/a.ttf";
    font.FamilyName = u"Ab";
    font.FontName = u"Ab-Bold";
    font.OtherNames = {u"AbBold", u"Ab"};
    return font;
}

// Gives the exact bytes SaveToCache writes for one font, without a header. A failed save is
// reported as a test failure, but the bytes written so far are still returned.
Bytes Record(PDF::CInstalledFont const& font)
{
    return Written([&](RUV::CBufferedOutputStream* p) { EXPECT_TRUE(font.SaveToCache(p)); });
}

} // namespace

TEST(InstalledFont, RecordLayout)
{
    PDF::CFontCharacteristics c;
    // Eight different bytes, so the checks on r[0] and r[7] below tell the byte order: the lowest
    // byte, 08, comes first.
    c.CodePages = 0x0102030405060708ull;
    c.Ascent = 1.0;
    c.Italic = true;
    c.OtherClass = true;
    // Has to hold a full record of 72 bytes, the same size that Header announces in the cache
    // file.
    unsigned char r[72];
    c.Store(r);
    EXPECT_EQ(r[0], 0x08);
    EXPECT_EQ(r[7], 0x01);
    // 1.0 is 0x3FF0000000000000, little-endian.
    EXPECT_EQ(r[14], 0xF0);
    EXPECT_EQ(r[15], 0x3F);
    // The default AvgWidth 600 and Weight 400.
    PDF::CFontCharacteristics back;
    // Weight and AvgWidth were never set on c, so this shows that untouched defaults are stored
    // and come back as well.
    back.Restore(r);
    EXPECT_EQ(back.AvgWidth, 600);
    EXPECT_EQ(back.Weight, 400);
    // The last eight bytes hold the flags, one byte each with 0 or 1. Two flags were set above,
    // and exactly two bytes, 65 and 71, are 1.
    EXPECT_EQ((Bytes(r + 64, r + 72)), (Bytes{0, 1, 0, 0, 0, 0, 0, 1}));
}

TEST(InstalledFont, Strings)
{
    // An empty string is just its count of 0, with no terminator after it.
    EXPECT_EQ(Written([](RUV::CBufferedOutputStream* p) { PDF::writeString(p, u""); }), (Bytes{0, 0, 0, 0}));
    // The count is in 16-bit units and leaves out the terminator: 2, then 41 00 and 62 00, then a
    // closing 00 00. That makes 4 + 2 * 2 + 2 = 10 bytes.
    EXPECT_EQ(Written([](RUV::CBufferedOutputStream* p) { PDF::writeString(p, u"Ab"); }),
              (Bytes{2, 0, 0, 0, 0x41, 0, 0x62, 0, 0, 0}));
}

TEST(InstalledFont, RecordRoundTripAndBounds)
{
    PDF::CInstalledFont const font = SampleFont();
    Bytes const bytes = Record(font);
    // In order: 72 for the characteristics, 4 + 13 for the path (12 characters and one more byte),
    // 10 for the family "Ab", 4 for the empty style, 20 for "Ab-Bold", 4 for the number of other
    // names, then 18 for "AbBold" and 10 for "Ab". The sum is 155. The offsets in the cases below
    // are built from the same parts, so a change to the sample font shifts them too.
    ASSERT_EQ(bytes.size(), 72u + 4 + 13 + 10 + 4 + 20 + 4 + 18 + 10);
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(bytes.data(), bytes.size()));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pMemory.get(), false, 8192));
    PDF::CInstalledFont back;
    ASSERT_TRUE(back.LoadFromCache(pIn.get()));
    EXPECT_EQ(back.Path, font.Path);
    EXPECT_EQ(back.FamilyName, u"Ab");
    EXPECT_TRUE(back.StyleName.empty());
    EXPECT_EQ(back.FontName, u"Ab-Bold");
    EXPECT_EQ(back.OtherNames, font.OtherNames);
    EXPECT_EQ(back.Characteristics().CodePages, font.Characteristics().CodePages);
    EXPECT_TRUE(back.Characteristics().Bold);

    // Lengths larger than the rest of the data fail before any allocation.
    struct SCase {
        // Where the four-byte count starts within the record: 72 for the path, 89 for the family
        // and 123 for the number of other names.
        size_t nOffset;
        uint32_t nValue;
        bool bOk;
    } const cases[] = {
        {72, 0x7FFFFFF0u, false},         // path length
        {72 + 4 + 13, 0xFFFFFFFEu, false}, // family count
        {72 + 4 + 13 + 10 + 4 + 20, 0x7FFFFFF0u, false}, // other-name count
        {72 + 4 + 13 + 10 + 4 + 20, 0xFFFFFFF0u, true},  // negative: no other names
        {72 + 4 + 13 + 10 + 4 + 20, 0, true},            // no other names
    };
    for (SCase const& c : cases) {
        // Each case patches a fresh copy, so a damaged count from one case does not carry over to
        // the next.
        Bytes bad = bytes;
        // Overwrites the count in place, low byte first. 0xFFFFFFF0 becomes F0 FF FF FF, which is
        // -16 as a signed number and so loads as a font without other names.
        for (int i = 0; i < 4; ++i)
            bad[c.nOffset + i] = static_cast<unsigned char>(c.nValue >> (8 * i));
        RUV::CObjectPtr<RUV::CMemoryStream> pM(new RUV::CMemoryStream(bad.data(), bad.size()));
        RUV::CObjectPtr<RUV::CBufferedInputStream> pI(new RUV::CBufferedInputStream(pM.get(), false, 8192));
        PDF::CInstalledFont f;
        // In the two passing cases the old names still follow the count as unread bytes, and
        // loading succeeds all the same. The offset is printed to tell the cases apart on failure.
        EXPECT_EQ(f.LoadFromCache(pI.get()), c.bOk) << c.nOffset;
    }
}

TEST(InstalledFont, Penalty)
{
    PDF::CInstalledFont f;
    PDF::CFontCharacteristics w;
    // Two objects with default values cost nothing. This is the base for the cases below, where
    // the penalty comes only from what setup changes.
    EXPECT_EQ(f.GetPenalty(&w), 0);
    struct SCase {
        // The first argument belongs to the installed font and the second to the wanted one. The
        // order matters because the penalty is not symmetric: a wanted fixed pitch that the font
        // lacks costs 15000, while a fixed pitch nobody asked for costs 350. Likewise, code pages
        // 3 satisfy a wanted 1 at no cost, but lacking a wanted page costs 65000.
        void (*setup)(PDF::CFontCharacteristics& mine, PDF::CFontCharacteristics& wanted);
        double dPenalty;
    } const cases[] = {
        {[](auto&, auto& w) { w.CodePages = 1; }, 65000},
        {[](auto& m, auto& w) { m.CodePages = 3; w.CodePages = 1; }, 0},
        {[](auto& m, auto& w) { m.CodePages = 1; w.CodePages = 1ull << 40; }, 65000},
        {[](auto& m, auto&) { m.Symbolic = true; }, 65000},
        {[](auto& m, auto&) { m.OtherClass = m.OldStyle = true; }, 18000},
        {[](auto&, auto& w) { w.FixedPitch = true; }, 15000},
        {[](auto& m, auto&) { m.FixedPitch = true; }, 350},
        {[](auto& m, auto&) { m.Serif = m.Script = true; }, 18000},
        {[](auto& m, auto&) { m.Italic = true; }, 350},
        {[](auto& m, auto& w) { m.Italic = w.Italic = true; m.ItalicAngle = -12; w.ItalicAngle = -15; }, 3},
        {[](auto& m, auto&) { m.Weight = 700; }, 9000},
        {[](auto& m, auto&) { m.Weight = 0; }, 0},
        {[](auto& m, auto&) { m.AvgWidth = 500; }, 10},
        {[](auto& m, auto& w) { m.FixedPitch = w.FixedPitch = true; m.AvgWidth = 601; }, 50},
        {[](auto& m, auto& w) { m.Ascent = 800; w.Ascent = 700; m.Descent = -200; }, 10},
    };
    for (SCase const& c : cases) {
        PDF::CInstalledFont font;
        PDF::CFontCharacteristics wanted;
        // Fields that setup leaves alone keep their defaults on both sides. With the default
        // weight of 400, a font of weight 700 is 300 off and costs 9000, whereas weight 0 costs
        // nothing. An average width of 500 against the default 600 costs 10.
        c.setup(font.Characteristics(), wanted);
        // The cases have no names, so the index in the array is printed instead.
        EXPECT_DOUBLE_EQ(font.GetPenalty(&wanted), c.dPenalty) << (&c - cases);
    }
}

TEST(InstalledFontCache, FileName)
{
    RUV::CFile file;
    ASSERT_TRUE(PDF::CInstalledFontCollection::GetCacheFilename(file, "/usr/share/fonts"));
    // The digest of 09 00 00 00, 48 00 00 00 00 00 00 00 and the path, from Python's SHA-1.
    FILE* pPipe = popen("/usr/bin/python3 -c \"import hashlib;print(hashlib.sha1(b'\\x09\\0\\0\\0H\\0\\0\\0\\0\\0\\0\\0/usr/share/fonts').hexdigest().upper())\"", "r");
    // popen starts a shell, so it succeeds even when Python is missing. That situation only shows
    // when no line can be read, and the test is then skipped.
    ASSERT_NE(pPipe, nullptr);
    char sz[64] = {};
    bool const bRead = fgets(sz, sizeof sz, pPipe) != nullptr;
    // Comes before the skip below, so the pipe is closed and the child process collected on that
    // way out too.
    pclose(pPipe);
    if (!bRead)
        GTEST_SKIP() << "/usr/bin/python3 is not available";
    // The line read has 40 hex digits and a newline, and taking 40 characters leaves the newline
    // out. The digits are upper case in the file name, hence the upper() in the command.
    std::string const expected = std::string(getenv("HOME")) + "/.vorlex/Caches/Installed Fonts/" + std::string(sz, 40) + ".dat";
    EXPECT_EQ(file.GetPath(), expected);
}

TEST(InstalledFontCache, NoHomeNeedsPrivateFolder)
{
    std::string const home = getenv("HOME");
    // An empty HOME counts as having none. The variable belongs to the whole process, so the old
    // value is kept above and put back at the end for the tests that follow.
    setenv("HOME", "", 1);
    // The user id in the name gives every user a fallback folder of their own inside the shared
    // temporary directory.
    std::string const base = TempDir() + "/vorlex-" + std::to_string(geteuid());
    RUV::CFile dir;
    ASSERT_TRUE(PDF::CInstalledFontCollection::GetCacheDirectory(dir));
    EXPECT_EQ(std::string(dir.GetPath()), base + "/Caches/Installed Fonts");
    struct stat st {};
    // lstat looks at the entry itself and does not follow a link, so the mode checked next is that
    // of the folder created here.
    ASSERT_EQ(lstat(base.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder others can write, or a symlink in its place, gives no cache.
    chmod(base.c_str(), 0777);
    EXPECT_FALSE(PDF::CInstalledFontCollection::GetCacheDirectory(dir));
    // rmdir removes only an empty folder. If GetCacheDirectory created something below it, the
    // folder would stay and the symlink call that follows would fail.
    rmdir(base.c_str());
    std::string const target = TempDir() + "/elsewhere";
    // The target is private and owned by the same user, so the only ground left for refusing it is
    // that it is reached through a link.
    mkdir(target.c_str(), 0700);
    ASSERT_EQ(symlink(target.c_str(), base.c_str()), 0);
    EXPECT_FALSE(PDF::CInstalledFontCollection::GetCacheDirectory(dir));
    unlink(base.c_str());
    setenv("HOME", home.c_str(), 1);
}

TEST(InstalledFontCache, Reading)
{
    std::string const dir = TempDir();
    std::string const fontA = dir + "/a.ttf";
    std::string const fontB = dir + "/b.ttf";
    // The contents are not fonts and need not be, since LoadCacheFile takes the fonts from the
    // cache. The files matter only through the digest of the path list.
    WriteFile(fontA, {1, 2, 3});
    WriteFile(fontB, {4, 5});
    std::vector<std::string> const paths = {fontA, fontB};
    std::string const cache = dir + "/cache.dat";
    Bytes const record = Record(SampleFont());

    struct SCase {
        char const* szName;
        Bytes bytes;
        int nResult;
        char const* szMessage;
        RUV::Logging::Level level;
    };
    // Takes the header by value and returns it with the record appended nTimes, so the number of
    // records can differ from the count in the header.
    auto with = [](Bytes b, Bytes const& tail, int nTimes) {
        for (int i = 0; i < nTimes; ++i)
            b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    Bytes truncated = with(Header(paths, 1), record, 1);
    // Cuts 32 bytes off the record and leaves 123, which ends right after the font name. The case
    // "no other names" expects this to load as one font without a message, so the end of the data
    // is accepted at this one place.
    truncated.resize(truncated.size() - (4 + 18 + 10)); // ends before the other-name count
    // A result of -1 stands for a cache that can't be used, while 0 is a valid cache without
    // fonts. The "outdated" header holds the digest of a.ttf alone but is loaded with both paths.
    // Counts of 1 and 3 against two records fail alike, and so does 0x7FFFFFFE against one record.
    // The count 0xFFFFFFFF gets a message of its own.
    std::vector<SCase> const cases = {
        {"empty", Header({}, 0), 0, nullptr, RUV::Logging::error},
        {"two", with(Header(paths, 2), record, 2), 2, nullptr, RUV::Logging::error},
        {"version", Header(paths, 0, 6), -1, "Font cache has incompatible version.", RUV::Logging::error},
        {"outdated", Header({fontA}, 0), -1, "Font cache is outdated (different digest).", RUV::Logging::info},
        {"one more", with(Header(paths, 1), record, 2), -1, "Invalid number of fonts in cache.", RUV::Logging::error},
        {"one less", with(Header(paths, 3), record, 2), -1, "Invalid number of fonts in cache.", RUV::Logging::error},
        {"huge count", with(Header(paths, 0x7FFFFFFE), record, 1), -1, "Invalid number of fonts in cache.", RUV::Logging::error},
        {"unfinished", Header(paths, 0xFFFFFFFF), -1, "Error reading from font cache", RUV::Logging::error},
        {"no other names", truncated, 1, nullptr, RUV::Logging::error},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        WriteFile(cache, c.bytes);
        PDF::CInstalledFontCollection collection;
        // Listens from info upwards because the message for an outdated cache is expected at that
        // level, below the errors of the other cases.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        // Only the "empty" case loads with no paths, matching its header. The conditional yields a
        // temporary vector, and binding it to a const reference keeps it alive to the end of the
        // loop body.
        std::vector<std::string> const& list = std::string(c.szName) == "empty" ? std::vector<std::string>{} : paths;
        EXPECT_EQ(collection.LoadCacheFile(list, cache.c_str()), c.nResult);
        // A cache that fails leaves no fonts behind.
        EXPECT_EQ(collection.GetFontCount(), c.nResult > 0 ? static_cast<size_t>(c.nResult) : 0u);
        if (c.szMessage) {
            EXPECT_EQ(log.Count(c.szMessage), 1);
            // The total is checked as well, so one cause of failure must not lead to a second
            // message.
            EXPECT_EQ(log.Messages().size(), 1u);
        } else {
            EXPECT_TRUE(log.Messages().empty());
        }
    }
    PDF::CInstalledFontCollection collection;
    // A file that does not exist gives the same -1 as one that can't be used.
    EXPECT_EQ(collection.LoadCacheFile(paths, (dir + "/missing.dat").c_str()), -1);
    WriteFile(cache, with(Header(paths, 1), record, 1));
    ASSERT_EQ(collection.LoadCacheFile(paths, cache.c_str()), 1);
    EXPECT_TRUE(collection.GetFontAt(0)->OtherNames.empty() == false);
    // A font replaced in place (same path, other size) outdates the cache.
    WriteFile(fontB, {4, 5, 6, 7});
    // b.ttf has grown from 2 to 4 bytes while the cache file and the list of paths are the same as
    // in the load that just succeeded, so only the size can change the digest.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
    EXPECT_EQ(collection.LoadCacheFile(paths, cache.c_str()), -1);
    EXPECT_EQ(log.Count("Font cache is outdated (different digest)."), 1);
}

namespace {

// Lists the .ttf files to test with, from PDFFONTDIR if it is set and not empty, otherwise from
// two fixed sample folders. The list may be empty or short, so callers check its size first and
// skip the test.
std::vector<std::string> FontFiles()
{
    std::vector<std::string> files;
    char const* szDir = getenv("PDFFONTDIR");
    std::vector<std::string> dirs;
    if (!szDir || !*szDir) {
        // The installed samples, never whatever else the shared folders hold.
        for (char const* szFolder : {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/dejavu"})
            for (std::string& path : vorlex_test::FontSample(szFolder, ".ttf"))
                files.push_back(std::move(path));
        return files;
    }
    dirs.emplace_back(szDir);
    for (std::string const& dir : dirs) {
        // The path is left unquoted so that the shell expands the pattern. With no match, ls
        // prints only to the discarded error output and no file is added.
        std::string const command = "ls " + dir + "/*.ttf 2>/dev/null";
        FILE* pPipe = popen(command.c_str(), "r");
        char sz[1024];
        while (pPipe && fgets(sz, sizeof sz, pPipe)) {
            std::string line(sz);
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            files.push_back(line);
        }
        if (pPipe)
            pclose(pPipe);
    }
    return files;
}

// Cuts each 16-bit unit to one char, which keeps ASCII text intact. That is enough for comparing
// with the names fc-scan prints as long as these are ASCII.
std::string Narrow(std::u16string const& s)
{
    return std::string(s.begin(), s.end());
}

// fontconfig's weight for an OS/2 weight class.
int FcWeight(double dWeight)
{
    // Only the listed classes match: 400 gives 80 and 700 gives 200. Other weights give -1 and so
    // fail the comparison in the test, rather than being interpolated.
    static int const table[][2] = {{100, 0},   {200, 40},  {300, 50},  {350, 55},  {380, 75}, {400, 80},
                                   {500, 100}, {600, 180}, {700, 200}, {800, 205}, {900, 210}};
    for (auto const& row : table) {
        if (row[0] == static_cast<int>(dWeight))
            return row[1];
    }
    return -1;
}

} // namespace

TEST(InstalledFontFile, MatchesFontconfig)
{
    std::vector<std::string> const files = FontFiles();
    if (files.empty() || access("/usr/bin/fc-scan", X_OK) != 0)
        GTEST_SKIP() << "needs fonts-liberation2 or fonts-dejavu-core and fontconfig's fc-scan";
    for (std::string const& file : files) {
        SCOPED_TRACE(file);
        // Prints six values, one per line, in the order in which lines is indexed below. The
        // doubled backslashes leave \n for fc-scan to interpret, and the single quotes keep the
        // shell away from the percent signs and braces.
        std::string const command = "/usr/bin/fc-scan --format '%{family}\\n%{style}\\n%{postscriptname}\\n%{weight}\\n%{slant}\\n%{spacing}\\n' '" + file + "'";
        FILE* pPipe = popen(command.c_str(), "r");
        ASSERT_NE(pPipe, nullptr);
        std::vector<std::string> lines;
        char sz[1024];
        while (fgets(sz, sizeof sz, pPipe)) {
            std::string line(sz);
            // Drops the newline that fgets keeps. A property without a value then becomes an empty
            // string and still takes its place in the list.
            line.pop_back();
            lines.push_back(line);
        }
        pclose(pPipe);
        // The spacing is the sixth line and may be absent, so five are enough here and the fixed
        // pitch check tests for the sixth itself.
        ASSERT_GE(lines.size(), 5u);
        RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(file.c_str(), RUV::CFileStream::eRead));
        RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pFile.get(), true, 8192));
        PDF::CInstalledFont const font(pIn.get(), nullptr);
        // Only the stream was passed in, so the constructor must have taken the path from the file
        // stream under the buffered one.
        EXPECT_EQ(font.Path, file);
        EXPECT_EQ(Narrow(font.FontName), lines[2]);
        // fc-scan may list several names separated by commas. With a comma put around both sides
        // only a whole name matches, so "Mono" is not found inside "DejaVu Sans Mono".
        EXPECT_NE(("," + lines[0] + ",").find("," + Narrow(font.FamilyName) + ","), std::string::npos) << lines[0];
        EXPECT_NE(("," + lines[1] + ",").find("," + Narrow(font.StyleName) + ","), std::string::npos) << lines[1];
        PDF::CFontCharacteristics const& c = font.Characteristics();
        EXPECT_EQ(FcWeight(c.Weight), std::stoi(lines[3])) << c.Weight;
        EXPECT_EQ(c.Italic, std::stoi(lines[4]) > 0);
        // 100 is fontconfig's value for monospaced. An empty or absent spacing means that the font
        // is not fixed pitch.
        EXPECT_EQ(c.FixedPitch, lines.size() > 5 && !lines[5].empty() && std::stoi(lines[5]) == 100);
        EXPECT_EQ(c.Bold, c.Weight >= 600);
        EXPECT_NE(c.CodePages & 1, 0u);
        EXPECT_GT(c.Ascent, 0);
        EXPECT_LT(c.Descent, 0);
    }
}

TEST(InstalledFontFile, BadFiles)
{
    struct SCase {
        char const* szName;
        Bytes bytes;
        char const* szMessage;
    };
    Bytes noTables{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<SCase> const cases = {
        {"no tables", noTables, "Font stream is missing required tables."},
        {"garbage", Bytes(64, 0x41), nullptr},
        {"empty", Bytes(), nullptr},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        RUV::CObjectPtr<RUV::CMemoryStream> pM(new RUV::CMemoryStream(c.bytes.data(), c.bytes.size()));
        RUV::CObjectPtr<RUV::CBufferedInputStream> pI(new RUV::CBufferedInputStream(pM.get(), true, 8192));
        PDF::CInstalledFont const font(pI.get(), nullptr);
        // Bad data shows in the object, not in an exception: the constructor finishes and leaves
        // Path and Data empty. Callers can tell by these that no font was read.
        EXPECT_TRUE(font.Path.empty());
        EXPECT_TRUE(font.Data.empty());
        // Without an expected text the log is not checked at all, so these cases say nothing about
        // whether a message appears.
        if (c.szMessage) {
            EXPECT_EQ(log.Count(c.szMessage), 1);
        }
    }
}

TEST(InstalledFontCache, Rebuilding)
{
    std::vector<std::string> files = FontFiles();
    if (files.size() < 3)
        GTEST_SKIP() << "needs fonts-liberation2 or fonts-dejavu-core";
    files.resize(3);
    // The fourth path is no font. It is skipped when the fonts are loaded, which gives 3 from 4
    // paths, but it stays in the list that is later passed to LoadCacheFile.
    files.push_back(TempDir() + "/not-a-font.ttf");
    WriteFile(files.back(), Bytes(100, 0x41));
    RUV::CFile cacheFile;
    ASSERT_TRUE(PDF::CInstalledFontCollection::GetCacheFilename(cacheFile, "/some/fonts"));
    std::string const cache = cacheFile.GetPath();
    // A link planted where the cache goes is replaced, not followed.
    std::string const victim = TempDir() + "/victim";
    WriteFile(victim, {'k', 'e', 'e', 'p'});
    // The folder has to exist before the link can be placed in it.
    RUV::CFile(cache.c_str()).SetParent().CreateDirectory(true);
    ASSERT_EQ(symlink(victim.c_str(), cache.c_str()), 0);

    PDF::CInstalledFontCollection built;
    EXPECT_EQ(built.LoadFonts(files, cache.c_str()), 3);
    EXPECT_EQ(built.GetFontCount(), 3u);
    struct stat st {};
    // lstat would report a link as a link, so a regular file here means that the link itself was
    // replaced. The victim keeping its 4 bytes shows that nothing was written through it.
    ASSERT_EQ(lstat(cache.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4);
    // No temporary file is left beside it.
    FILE* pPipe = popen(("ls '" + std::string(RUV::CFile(cache.c_str()).SetParent().GetPath()) + "' | wc -l").c_str(), "r");
    char sz[32] = {};
    ASSERT_TRUE(fgets(sz, sizeof sz, pPipe));
    pclose(pPipe);
    // The one entry is the cache itself. This holds only if the folder had nothing else in it
    // before the test.
    EXPECT_EQ(std::stoi(sz), 1);

    PDF::CInstalledFontCollection loaded;
    // Must get the same list as LoadFonts, with the bad file included, or the digest would differ.
    // The comparison by index below also requires the cache to keep the order of the fonts.
    ASSERT_EQ(loaded.LoadCacheFile(files, cache.c_str()), 3);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.GetFontAt(i)->Path, built.GetFontAt(i)->Path);
        EXPECT_EQ(loaded.GetFontAt(i)->FontName, built.GetFontAt(i)->FontName);
        EXPECT_EQ(loaded.GetFontAt(i)->OtherNames, built.GetFontAt(i)->OtherNames);
        EXPECT_EQ(loaded.GetFontAt(i)->Characteristics().Weight, built.GetFontAt(i)->Characteristics().Weight);
    }

    // A directory without font files: the 33 header bytes with a count of 0.
    PDF::CInstalledFontCollection none;
    EXPECT_EQ(none.LoadFonts({}, cache.c_str()), 0);
    ASSERT_EQ(stat(cache.c_str(), &st), 0);
    // 1 + 4 + 4 + 20 + 4 = 33, so the new cache has replaced the one with three records and
    // nothing of it is left behind.
    EXPECT_EQ(st.st_size, 33);
    EXPECT_EQ(none.LoadCacheFile({}, cache.c_str()), 0);

    // A cache that cannot be created still loads the fonts.
    std::string const blocked = victim + "/sub/cache.dat";
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    PDF::CInstalledFontCollection uncached;
    EXPECT_EQ(uncached.LoadFonts(files, blocked.c_str()), 3);
    EXPECT_EQ(log.Count("Error creating font cache " + blocked + "."), 1);
    EXPECT_EQ(uncached.GetFontCount(), 3u);
}

TEST(InstalledFontFile, CollectionByName)
{
    char const* szFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (access(szFile, R_OK) != 0)
        GTEST_SKIP() << "needs fonts-noto-cjk";
    struct SCase {
        // The name to look for can be the PostScript name or the full name. An unknown name does
        // not fail but falls back to the first font and logs it.
        char16_t const* szName;
        char const* szFontName;
        uint64_t nCodePage;
        bool bLogged;
    } const cases[] = {
        {u"NotoSansCJKkr-Regular", "NotoSansCJKkr-Regular", 1u << 19, false},
        {u"Noto Sans CJK TC", "NotoSansCJKtc-Regular", 1u << 20, false}, // full name, spaces ignored
        {u"NoSuchFont", "NotoSansCJKjp-Regular", 1u << 17, true},               // the first font
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szFontName);
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(szFile, RUV::CFileStream::eRead));
        RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pFile.get(), true, 8192));
        // The constructor takes 16-bit characters as unsigned short, which is a type distinct from
        // char16_t, hence the cast.
        PDF::CInstalledFont const font(pIn.get(), reinterpret_cast<unsigned short const*>(c.szName));
        EXPECT_EQ(Narrow(font.FontName), c.szFontName);
        EXPECT_EQ(font.Path, szFile);
        // The fonts come from one file and share its path, so the name and this code page bit are
        // what tell them apart.
        EXPECT_NE(font.Characteristics().CodePages & c.nCodePage, 0u);
        EXPECT_EQ(log.Count("Font NoSuchFont not found in collection."), c.bLogged ? 1 : 0);
    }
}

TEST(InstalledFontCache, FullDisk)
{
    std::vector<std::string> files = FontFiles();
    if (files.size() < 2)
        GTEST_SKIP() << "needs fonts-liberation2 or fonts-dejavu-core";
    files.resize(2);
    // A file size limit stands in for a full disk: writes past it fail.
    signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered later on. The hard limit stays as it was, so the process may
    // raise the soft one again. Ignoring the signal makes a write past the limit return an error
    // instead of ending the process.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct SCase {
        // 16 is less than the 33 bytes of the header. 200 lets the header through and leaves 167
        // bytes for two records; even the small sample record takes 155.
        rlim_t nLimit;
        int nResult;
    } const cases[] = {
        {16, 2},   // the header fails: the fonts are read without a cache
        {200, -1}, // a record fails: the fonts stay read, the cache is not put in place
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.nLimit);
        std::string const cache = TempDir() + "/full" + std::to_string(c.nLimit) + "/cache.dat";
        // Done up front so that the limit is the only obstacle, not a missing folder.
        RUV::CFile(cache.c_str()).SetParent().CreateDirectory(true);
        struct rlimit limit = saved;
        limit.rlim_cur = c.nLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        PDF::CInstalledFontCollection collection;
        int const nResult = collection.LoadFonts(files, cache.c_str());
        // The limit applies to every file the process writes, so it is lifted right after the
        // call, before the checks can produce output.
        setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_EQ(nResult, c.nResult);
        // Both fonts are there even where the result is -1, so that result speaks of the cache and
        // not of the fonts.
        EXPECT_EQ(collection.GetFontCount(), 2u);
        EXPECT_GE(log.Count("Error writing to font cache."), 1);
        struct stat st {};
        // Neither a partial cache nor, by the count of 0 below, a temporary file may remain, or a
        // later run could find it.
        EXPECT_NE(lstat(cache.c_str(), &st), 0);
        FILE* pPipe = popen(("ls '" + std::string(RUV::CFile(cache.c_str()).SetParent().GetPath()) + "' | wc -l").c_str(), "r");
        char sz[32] = {};
        ASSERT_TRUE(fgets(sz, sizeof sz, pPipe));
        pclose(pPipe);
        EXPECT_EQ(std::stoi(sz), 0);
    }
    signal(SIGXFSZ, SIG_DFL);
}

TEST(InstalledFont, StreamsAndData)
{
    Bytes const bytes{1, 2, 3, 4, 5};
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(bytes.data(), bytes.size()));
    // Moves the position off the start on purpose; the data must still come out whole.
    pMemory->Skip(3);
    PDF::CInstalledFont const instance(pMemory.get(), true);
    EXPECT_TRUE(instance.IsInstance);
    EXPECT_EQ(instance.Data, bytes); // read from the start
    EXPECT_EQ(instance.Characteristics().AvgWidth, 600);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream(instance.GetStream(nullptr));
    ASSERT_TRUE(pStream);
    Bytes back(5);
    EXPECT_EQ(pStream->ReadAll(back.data(), 5), 5u);
    EXPECT_EQ(back, bytes);

    PDF::CInstalledFont empty;
    // With neither data nor a path there is nothing to read from, and the result is null instead
    // of an empty stream.
    EXPECT_EQ(empty.GetStream(nullptr), nullptr);

    std::string const path = TempDir() + "/font.bin";
    WriteFile(path, bytes);
    PDF::CInstalledFont onDisk;
    // Only the path is set here, so the stream has to come from the file and not from Data as it
    // does above.
    onDisk.Path = path;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pFile(onDisk.GetStream(nullptr));
    ASSERT_TRUE(pFile);
    EXPECT_EQ(pFile->GetLength(), 5);
}

// While a file cache's scope is active, every stream of an installed font file comes
// over one descriptor opened once, each stream with a position of its own; a missing file
// is not held; a nested scope leaves the outer cache in charge; without a scope the file
// is opened per stream.
TEST(InstalledFontFileCache, OpensEachFileOnce)
{
    std::string const path = vorlex_test::ScratchPath("cached-font.bin");
    {
        std::ofstream out(path, std::ios::binary);
        out << "0123456789abcdef";
    }
    PDF::CInstalledFont font;
    font.Path = path;
    PDF::CInstalledFont missing;
    missing.Path = path + ".missing";
    // Takes over the stream it is given and returns its text, or "invalid" if there is none. It
    // asks for 32 bytes although the file has 16, so the length of the result shows where the
    // stream ends.
    auto ReadAll = [](RUV::IBasicStream<unsigned char>* p) {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(p);
        std::string text(32, '\0');
        if (!pStream.IsValid())
            return std::string("invalid");
        text.resize(static_cast<size_t>(pStream->ReadAll(reinterpret_cast<unsigned char*>(text.data()), 32)));
        return text;
    };

    // Declared before the scopes that refer to it, so it outlives them.
    PDF::CInstalledFontFileCache cache;
    {
        PDF::CInstalledFontFileCache::CScope const scope(cache);
        EXPECT_EQ(PDF::CInstalledFontFileCache::GetActive(), &cache);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pFirst(font.GetStream(nullptr));
        ASSERT_TRUE(pFirst.IsValid());
        unsigned char head[4] = {};
        ASSERT_EQ(pFirst->ReadAll(head, 4), 4u);
        // A second stream starts at the beginning, whatever the first has read.
        EXPECT_EQ(ReadAll(font.GetStream(nullptr)), "0123456789abcdef");
        unsigned char next[4] = {};
        ASSERT_EQ(pFirst->ReadAll(next, 4), 4u);
        // The first stream goes on at offset 4, although the second has read the same descriptor
        // to its end in between.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(next), 4), "4567");
        PDF::CInstalledFontFileCache inner;
        {
            PDF::CInstalledFontFileCache::CScope const nested(inner);
            EXPECT_EQ(PDF::CInstalledFontFileCache::GetActive(), &cache);
            EXPECT_EQ(ReadAll(font.GetStream(nullptr)), "0123456789abcdef");
        }
        EXPECT_EQ(PDF::CInstalledFontFileCache::GetActive(), &cache);
        // The nested scope never made inner active, so the read inside it was served by the outer
        // cache.
        EXPECT_EQ(inner.GetFileOpenCount(), 0);
        EXPECT_EQ(ReadAll(missing.GetStream(nullptr)), "invalid");
        EXPECT_EQ(ReadAll(missing.GetStream(nullptr)), "invalid");
    }
    EXPECT_EQ(PDF::CInstalledFontFileCache::GetActive(), nullptr);
    // One open for the present file, one per try for the missing one.
    EXPECT_EQ(cache.GetFileOpenCount(), 3);
    // One for each of the two paths, although the missing one was tried twice.
    EXPECT_EQ(cache.GetFileCount(), 2);
    EXPECT_EQ(ReadAll(font.GetStream(nullptr)), "0123456789abcdef");
    // The read after the scope opened the file by itself and did not go through the cache, so the
    // count stays at 3.
    EXPECT_EQ(cache.GetFileOpenCount(), 3);
    // After a Clear the file is opened once more.
    cache.Clear();
    {
        PDF::CInstalledFontFileCache::CScope const scope(cache);
        EXPECT_EQ(ReadAll(font.GetStream(nullptr)), "0123456789abcdef");
        EXPECT_EQ(ReadAll(font.GetStream(nullptr)), "0123456789abcdef");
    }
    // Clear does not reset the counters: two reads add one open, from 3 to 4, and the file count
    // goes from 2 to 3.
    EXPECT_EQ(cache.GetFileOpenCount(), 4);
    EXPECT_EQ(cache.GetFileCount(), 3);
    std::remove(path.c_str());
}
