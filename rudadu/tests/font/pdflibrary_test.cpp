// The PDF library object: default colour-profile paths, writing the profiles (from the
// files or built in), the font configuration lookup and the installed-font collection.
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>

#include <libdoc/doccms.h>

#include <duzuru/system/ruvfilestream.h>
#include <duzuru/system/ruvinifile.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include "vorlex_test_tools.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using PDF::CLibrary;

// An unset variable and an empty one both give "", so callers can join the result to a path
// without a null check; building a std::string from a null pointer would be undefined.
std::string Env(char const* szName)
{
    char const* sz = std::getenv(szName);
    return sz ? sz : "";
}

// A folder of its own below the test's temporary directory.
std::string NewFolder(std::string const& name)
{
    // PDFTMPDIR has to be set: with an empty value the path becomes relative, and remove_all would
    // clear a folder of that name below the current one. Removing first keeps files of an earlier
    // run from changing a lookup.
    fs::path const path = fs::path(Env("PDFTMPDIR")) / name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path.string();
}

// Creates missing parent folders and replaces an existing file. The temporary stream closes at the
// end of its statement, so the content is on disk before the library next opens the file; binary
// mode leaves profile bytes unchanged.
void WriteFile(std::string const& path, std::string const& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

using vorlex_test::ReadFile;

// The output of a shell command without its final line breaks.
std::string RunCommand(std::string const& command)
{
    std::string out = vorlex_test::RunCommand(command);
    // Line breaks inside the output stay, so a command that prints three values still compares as
    // "a\nb\nc".
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string StreamBytes(RUV::CMemoryStream* pStream)
{
    std::string bytes(static_cast<size_t>(pStream->GetLength()), '\0');
    // Writing leaves the position at the end, so the stream is rewound before the read. The
    // caller's stream is left moved.
    pStream->Seek(0);
    pStream->ReadAll(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
}

// Takes ownership of pCreated and deletes it after saving, so a Create call or a new expression
// can be passed directly. Profiles are compared through their saved bytes.
std::string ProfileBytes(DOC::ClcmsProfile* pCreated)
{
    std::unique_ptr<DOC::ClcmsProfile> pProfile(pCreated);
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    EXPECT_TRUE(pProfile->Save(pOut.get()));
    return StreamBytes(pOut.get());
}

// The library object as a fresh process would have it after the environment changed.
CLibrary* Fresh()
{
    CLibrary* pLibrary = CLibrary::GetInstance();
    // What was looked up earlier is kept until Uninitialize, so a changed environment shows only
    // after this pair of calls. Font collection pointers taken before it must not be used
    // afterwards. The CMS engine name survives, which is why TearDown clears it separately.
    pLibrary->Uninitialize();
    pLibrary->Initialize();
    return pLibrary;
}

class PdfLibrary : public testing::Test {
protected:
    void SetUp() override
    {
        // Only the environment is cleared here. A test sets its own values first and then calls
        // Fresh, which makes the library pick them up.
        unsetenv("PDF_ICC_PATH");
        unsetenv("PDFFONTDIR");
    }
    void TearDown() override
    {
        unsetenv("PDF_ICC_PATH");
        unsetenv("PDFFONTDIR");
        // The engine outlives an initialisation: a later test sees the process's default.
        CLibrary::GetInstance()->SetCMSEngine(nullptr);
        // Comes after the variables are unset; in the other order the library would keep the
        // finished test's folders.
        Fresh();
    }
};

TEST_F(PdfLibrary, ProfilePathsFollowPdfIccPath)
{
    struct TCase {
        char const* value; // null: unset
        char const* sRGB;
        char const* CMYK;
    };
    // Unset or empty: the folder installed beside this program's code, else none (the
    // built-in profiles); never the current folder.
    std::string const installed = CLibrary::InstalledProfileFolder(fs::canonical("/proc/self/exe").parent_path());
    // The found folder ends in a slash, so the name is appended directly. An empty folder must
    // give an empty path: a bare file name would point into the current folder.
    std::string const installedsRGB = installed.empty() ? "" : installed + "sRGB Color Space Profile.icm";
    std::string const installedCMYK = installed.empty() ? "" : installed + "USWebCoatedSWOP.icc";
    // A trailing slash is not doubled, and a relative value is used as it stands. The c_str
    // pointers stay valid because both installed strings outlive the loop.
    TCase const cases[] = {
        {"/opt/icc", "/opt/icc/sRGB Color Space Profile.icm", "/opt/icc/USWebCoatedSWOP.icc"},
        {"/opt/icc/", "/opt/icc/sRGB Color Space Profile.icm", "/opt/icc/USWebCoatedSWOP.icc"},
        {nullptr, installedsRGB.c_str(), installedCMYK.c_str()},
        {"", installedsRGB.c_str(), installedCMYK.c_str()},
        {"rel/dir", "rel/dir/sRGB Color Space Profile.icm", "rel/dir/USWebCoatedSWOP.icc"},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("PDF_ICC_PATH", c.value, 1);
        else
            unsetenv("PDF_ICC_PATH");
        CLibrary* pLibrary = Fresh();
        EXPECT_EQ(pLibrary->GetsRGBProfilePath(), c.sRGB);
        EXPECT_EQ(pLibrary->GetCMYKProfilePath(), c.CMYK);
        // PDF_ICC_PATH affects the profile paths only; the engine name stays empty.
        EXPECT_EQ(pLibrary->GetCMSEngine(), "");
    }

    // A folder that would make a path longer than the field: no paths, built-in profiles.
    setenv("PDF_ICC_PATH", std::string(1010, 'd').c_str(), 1);
    // With the slash and file names of 28 and 19 characters, the paths would have 1010 + 1 + 28 =
    // 1039 and 1010 + 1 + 19 = 1030 characters, both above the 1023 that the path setters accept.
    CLibrary* pLibrary = Fresh();
    EXPECT_EQ(pLibrary->GetsRGBProfilePath(), "");
    EXPECT_EQ(pLibrary->GetCMYKProfilePath(), "");
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    EXPECT_TRUE(pLibrary->WritesRGBProfile(pOut.get()));
    EXPECT_EQ(StreamBytes(pOut.get()), ProfileBytes(DOC::ClcmsProfile::CreatesRGBProfile()));
}

// The installed folder is found from the library's folder by the install layout's path,
// and only when it holds a profile.
TEST_F(PdfLibrary, InstalledProfileFolderFollowsTheLayout)
{
    std::string const relative = CLibrary::GetInstalledProfileRelativePath();
    ASSERT_FALSE(relative.empty());
    std::string const prefix = NewFolder("prefix");
    std::string const library = prefix + "/lib/deeper";
    fs::create_directories(library);
    // Normalised as text only, because the folder does not exist yet and canonical would throw for
    // it.
    fs::path const icc = (fs::path(library) / relative).lexically_normal();
    EXPECT_EQ(CLibrary::InstalledProfileFolder(library), "") << "no folder yet";
    fs::create_directories(icc);
    EXPECT_EQ(CLibrary::InstalledProfileFolder(library), "") << "a folder without profiles";
    // One of the two profile names is enough, and the content is not examined: a single "x" makes
    // the folder count.
    WriteFile((icc / "USWebCoatedSWOP.icc").string(), "x");
    std::string const found = CLibrary::InstalledProfileFolder(library);
    // Both sides are made canonical because the returned path may be spelled differently from the
    // normalised one while naming the same folder.
    EXPECT_EQ(fs::canonical(found), fs::canonical(icc));
    EXPECT_EQ(found.back(), '/');
    // A library folder that is relative or empty finds nothing, so the result cannot depend on the
    // current folder.
    EXPECT_EQ(CLibrary::InstalledProfileFolder("relative/lib"), "");
    EXPECT_EQ(CLibrary::InstalledProfileFolder(""), "");
}

// Profiles planted in the current folder change nothing: the paths never point there, and
// the module made has the same profiles as without them.
TEST_F(PdfLibrary, CurrentFolderIsNotSearched)
{
    std::string const folder = NewFolder("planted");
    WriteFile(folder + "/USWebCoatedSWOP.icc", "junk bytes, not a profile");
    // This file is a readable profile of the wrong kind, while the other is junk. Unusable content
    // is replaced by the built-in profile anyway, so equal bytes alone would not show that a file
    // was left unread; the path checks below cover that.
    WriteFile(folder + "/sRGB Color Space Profile.icm", ProfileBytes(DOC::ClcmsProfile::CreateGrayProfile()));
    fs::path const before = fs::current_path();
    fs::current_path(folder);
    CLibrary* pLibrary = Fresh();
    std::string const sRGB = pLibrary->GetsRGBProfilePath(), CMYK = pLibrary->GetCMYKProfilePath();
    RUV::CObjectPtr<RUV::CMemoryStream> pCMYK(new RUV::CMemoryStream());
    bool const bWritten = pLibrary->WriteCMYKProfile(pCMYK.get());
    std::unique_ptr<DOC::CCMS> pCms(pLibrary->CreateCMS(nullptr, false));
    // The current folder belongs to the whole process, so it is restored before the first
    // assertion: a failing ASSERT returns at once and would leave later tests in the planted
    // folder.
    fs::current_path(before);
    for (std::string const& path : {sRGB, CMYK}) {
        EXPECT_TRUE(path.empty() || path[0] == '/') << path;
        EXPECT_EQ(path.find(folder), std::string::npos) << path;
    }
    ASSERT_TRUE(bWritten);
    EXPECT_EQ(StreamBytes(pCMYK.get()), ProfileBytes(DOC::ClcmsProfile::CreateCMYKProfile()));
    // A null engine name selects the configured one; with none configured, the result is the
    // Little CMS module.
    EXPECT_TRUE(dynamic_cast<DOC::Clcms*>(pCms.get()));
}

TEST_F(PdfLibrary, InitializeLogsItsName)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    RUV::Logging::CLogger::InitializeCallback([&](RUV::Logging::LogMessage const& message) {
        std::lock_guard guard(mutex);
        lines.emplace_back(message.message);
    });
    // The level is set before Fresh, since the message is logged during initialisation and could
    // otherwise be filtered out.
    RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::info);
    Fresh();
    // The callback refers to the local mutex and lines, so it must be gone before they are
    // destroyed at the end of the test.
    RUV::Logging::CLogger::GetInstance().Reset();
    std::lock_guard guard(mutex);
    bool bFound = false;
    for (std::string const& line : lines)
        bFound = bFound || line.find("Initialized Telvanis PDF Library") != std::string::npos;
    EXPECT_TRUE(bFound);
}

TEST_F(PdfLibrary, ProfilesAreWrittenFromTheFilesOrBuiltIn)
{
    std::string const folder = NewFolder("icc");
    setenv("PDF_ICC_PATH", folder.c_str(), 1);
    // The folder is still empty here. The paths are fixed now, and the loop below swaps the files
    // under them without another Fresh, which works because each write call looks at the file
    // anew.
    CLibrary* pLibrary = Fresh();

    std::string const builtinsRGB = ProfileBytes(DOC::ClcmsProfile::CreatesRGBProfile());
    std::string const builtinCMYK = ProfileBytes(DOC::ClcmsProfile::CreateCMYKProfile());
    std::string const builtinGray = ProfileBytes(DOC::ClcmsProfile::CreateGrayProfile());
    std::string const systemsRGB = ReadFile("/usr/share/color/icc/sRGB.icc");
    ASSERT_FALSE(systemsRGB.empty()) << "icc-profiles-free is needed";
    // A version 2 profile is written as version 2.2.
    RUV::CObjectPtr<RUV::CFileStream> pSystem(
        new RUV::CFileStream("/usr/share/color/icc/sRGB.icc", RUV::CFileStream::eRead));
    // The expected bytes come from the same load and save the library performs, since the raw file
    // would differ in its version.
    std::string const systemsRGBSaved = ProfileBytes(new DOC::ClcmsProfile(pSystem.get()));
    std::string const garbage = "not a profile at all";

    // A missing, unreadable or wrongly coloured file ends in the built-in profile, and the write
    // still succeeds. Each of the two profiles is judged by itself.
    struct TCase {
        char const* name;
        std::string const* psRGBContent; // null: no file
        std::string const* pCMYKContent;
        std::string const* pExpectedsRGB;
        std::string const* pExpectedCMYK;
    } const cases[] = {
        {"missing files", nullptr, nullptr, &builtinsRGB, &builtinCMYK},
        {"files present", &systemsRGB, &builtinCMYK, &systemsRGBSaved, &builtinCMYK},
        {"garbage", &garbage, &garbage, &builtinsRGB, &builtinCMYK},
        // A grey profile where the CMYK profile belongs is not used.
        {"wrong colour space", &builtinCMYK, &builtinGray, &builtinsRGB, &builtinCMYK},
    };
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that is not there is no error, so each case starts from an empty folder
        // whatever the previous one wrote.
        fs::remove(folder + "/sRGB Color Space Profile.icm");
        fs::remove(folder + "/USWebCoatedSWOP.icc");
        if (c.psRGBContent)
            WriteFile(folder + "/sRGB Color Space Profile.icm", *c.psRGBContent);
        if (c.pCMYKContent)
            WriteFile(folder + "/USWebCoatedSWOP.icc", *c.pCMYKContent);

        RUV::CObjectPtr<RUV::CMemoryStream> psRGB(new RUV::CMemoryStream());
        ASSERT_TRUE(pLibrary->WritesRGBProfile(psRGB.get()));
        EXPECT_EQ(StreamBytes(psRGB.get()), *c.pExpectedsRGB);
        RUV::CObjectPtr<RUV::CMemoryStream> pCMYK(new RUV::CMemoryStream());
        ASSERT_TRUE(pLibrary->WriteCMYKProfile(pCMYK.get()));
        EXPECT_EQ(StreamBytes(pCMYK.get()), *c.pExpectedCMYK);
    }

    RUV::CObjectPtr<RUV::CMemoryStream> pGray(new RUV::CMemoryStream());
    ASSERT_TRUE(pLibrary->WriteGrayProfile(pGray.get()));
    EXPECT_EQ(StreamBytes(pGray.get()), builtinGray);
    EXPECT_FALSE(pLibrary->WritesRGBProfile(nullptr));

    // The profile written for a missing file, as exiftool reads it.
    fs::remove(folder + "/USWebCoatedSWOP.icc");
    RUV::CObjectPtr<RUV::CMemoryStream> pCMYK(new RUV::CMemoryStream());
    ASSERT_TRUE(pLibrary->WriteCMYKProfile(pCMYK.get()));
    std::string const written = NewFolder("written") + "/cmyk.icc";
    WriteFile(written, StreamBytes(pCMYK.get()));
    // With -s3 exiftool prints bare values, one per line in the order requested. The quotes keep a
    // path with spaces together.
    EXPECT_EQ(RunCommand("exiftool -s3 -ColorSpaceData -ProfileClass -ProfileVersion '" + written + "'"),
              "CMYK\nOutput Device Profile\n2.2.0");
}

TEST_F(PdfLibrary, SettersKeepTheirLimits)
{
    CLibrary* pLibrary = Fresh();
    // The setter accepts a path whose file does not exist; that matters only when the profile is
    // used.
    EXPECT_TRUE(pLibrary->SetsRGBProfilePath("/a/b.icm"));
    EXPECT_EQ(pLibrary->GetsRGBProfilePath(), "/a/b.icm");
    // The limit is 1023 characters. A path of 1024 is refused and the previous one stays, while
    // the engine name below is cut instead: 2000 characters become 1023.
    EXPECT_FALSE(pLibrary->SetsRGBProfilePath(std::string(1024, 'x').c_str()));
    EXPECT_EQ(pLibrary->GetsRGBProfilePath(), "/a/b.icm");
    EXPECT_TRUE(pLibrary->SetCMYKProfilePath(std::string(1023, 'y').c_str()));
    EXPECT_EQ(pLibrary->GetCMYKProfilePath().size(), 1023u);
    EXPECT_TRUE(pLibrary->SetCMYKProfilePath(nullptr));
    EXPECT_EQ(pLibrary->GetCMYKProfilePath(), "");
    EXPECT_TRUE(pLibrary->SetCMSEngine(std::string(2000, 'e').c_str()));
    EXPECT_EQ(pLibrary->GetCMSEngine().size(), 1023u);

    EXPECT_TRUE(pLibrary->SetCMSEngine("lcms"));
    // The configured RGB profile file is missing: Little CMS with its built-in profile.
    std::unique_ptr<DOC::CCMS> pConfigured(pLibrary->CreateCMS(nullptr, true));
    ASSERT_TRUE(pConfigured);
    EXPECT_TRUE(dynamic_cast<DOC::Clcms*>(pConfigured.get()));
    EXPECT_TRUE(pConfigured->GetBlackPointCompensation());
    // A file there that is no profile: the built-in engine takes its place, and a warning
    // names the file (colour management does not go off without a word).
    std::string const garbage = NewFolder("garbage") + "/rgb.icm";
    WriteFile(garbage, "not a profile");
    EXPECT_TRUE(pLibrary->SetsRGBProfilePath(garbage.c_str()));
    std::mutex mutex;
    std::vector<std::string> lines;
    RUV::Logging::CLogger::InitializeCallback([&](RUV::Logging::LogMessage const& message) {
        std::lock_guard guard(mutex);
        lines.emplace_back(message.message);
    });
    RUV::Logging::CLogger::GetInstance().SetLogLevel("libdoc", RUV::Logging::warn);
    std::unique_ptr<DOC::CCMS> pFallback(pLibrary->CreateCMS(nullptr, false));
    RUV::Logging::CLogger::GetInstance().Reset();
    EXPECT_TRUE(dynamic_cast<DOC::CDefaultCMS*>(pFallback.get()));
    EXPECT_FALSE(pFallback->GetBlackPointCompensation());
    {
        std::lock_guard guard(mutex);
        bool bNamed = false;
        for (std::string const& line : lines)
            bNamed = bNamed || (line.find(garbage) != std::string::npos && line.find("colour management is off") != std::string::npos);
        EXPECT_TRUE(bNamed) << "no warning names " << garbage;
    }
    // An engine name passed here wins over the configured "lcms".
    std::unique_ptr<DOC::CCMS> pBuiltIn(pLibrary->CreateCMS("none", false));
    EXPECT_TRUE(dynamic_cast<DOC::CDefaultCMS*>(pBuiltIn.get()));
    EXPECT_FALSE(pBuiltIn->GetBlackPointCompensation());
}

TEST_F(PdfLibrary, FontsIniLookup)
{
    std::string const home = Env("HOME");
    // The test writes and deletes this file, so HOME must be a folder whose fonts.ini may be lost.
    std::string const homeIni = home + "/.vorlex/fonts/fonts.ini";
    std::string const fontDir = NewFolder("fontdir");
    std::string const emptyDir = NewFolder("emptydir");
    WriteFile(fontDir + "/fonts.ini", "[replace]\nArial=FromFontDir\n");

    struct TCase {
        char const* name;
        std::string fontDir; // empty: unset
        bool bHomeIni;
        char const* expected; // null: no configuration
    } const cases[] = {
        {"PDFFONTDIR first", fontDir, true, "FromFontDir"},
        {"home when PDFFONTDIR has none", emptyDir, true, "FromHome"},
        {"home when PDFFONTDIR unset", "", true, "FromHome"},
        {"nothing anywhere", emptyDir, false, nullptr},
    };
    // Lower case on purpose: the files spell the key "Arial" and "ARIAL" and the section "replace"
    // and "Replace", so a match shows that case is ignored. The zero ends the string.
    unsigned short const szArial[] = {'a', 'r', 'i', 'a', 'l', 0};
    for (TCase const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fontDir.empty())
            unsetenv("PDFFONTDIR");
        else
            setenv("PDFFONTDIR", c.fontDir.c_str(), 1);
        fs::remove(homeIni);
        if (c.bHomeIni)
            WriteFile(homeIni, "; comment\n[Replace]\nARIAL = FromHome\n");
        CLibrary* pLibrary = Fresh();
        RUV::CIniFile* pIni = pLibrary->GetFontsIni();
        PDF::CInstalledFontCollection* pFonts = pLibrary->GetInstalledFontCollection();
        if (!c.expected) {
            // /etc/opt/vorlex/fonts/fonts.ini is not there on a test machine.
            EXPECT_EQ(pIni, nullptr);
            EXPECT_TRUE(pFonts->GetReplacement(szArial).empty());
            continue;
        }
        ASSERT_NE(pIni, nullptr);
        // The collection uses the library's own configuration object, not a second copy read from
        // disk.
        EXPECT_EQ(pFonts->GetFontsIni(), pIni);
        std::u16string const replacement = pFonts->GetReplacement(szArial);
        EXPECT_EQ(std::string(replacement.begin(), replacement.end()), c.expected);
    }

    // Looked up once: a file that appears later is not seen until Uninitialize.
    setenv("PDFFONTDIR", emptyDir.c_str(), 1);
    fs::remove(homeIni);
    CLibrary* pLibrary = Fresh();
    // A failed lookup is remembered too, which is why the file written next stays unseen.
    EXPECT_EQ(pLibrary->GetFontsIni(), nullptr);
    WriteFile(emptyDir + "/fonts.ini", "[replace]\nA=B\n");
    EXPECT_EQ(pLibrary->GetFontsIni(), nullptr);
    pLibrary->Uninitialize();
    // No Initialize is needed in between: the lookup runs again on the first request.
    EXPECT_NE(pLibrary->GetFontsIni(), nullptr);
}

TEST_F(PdfLibrary, InstalledFontCollectionKeepsCustomDirectories)
{
    std::string const fontDir = NewFolder("extra-fonts");
    setenv("PDFFONTDIR", fontDir.c_str(), 1);
    CLibrary* pLibrary = Fresh();

    // One collection, however many threads ask first.
    std::vector<PDF::CInstalledFontCollection*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i, pLibrary] { seen[i] = pLibrary->GetInstalledFontCollection(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::set<PDF::CInstalledFontCollection*>(seen.begin(), seen.end()).size(), 1u);
    PDF::CInstalledFontCollection* pFonts = seen[0];

    EXPECT_TRUE(pFonts->AddCustomFontDirectory("/srv/fonts/"));
    EXPECT_TRUE(pFonts->AddCustomFontDirectory("/srv/fonts"));
    EXPECT_TRUE(pFonts->AddCustomFontDirectory("/opt/more"));
    EXPECT_FALSE(pFonts->AddCustomFontDirectory(nullptr));
    EXPECT_FALSE(pFonts->AddCustomFontDirectory(""));
    // The trailing slash is dropped, so the second call names a folder already held: it returns
    // true but adds nothing. Order is that of first adding.
    EXPECT_EQ(pFonts->GetCustomFontDirectories(), (std::vector<std::string>{"/srv/fonts", "/opt/more"}));

    // Search order: system folders, the home folder, PDFFONTDIR, then the custom folders.
    std::vector<std::string> const expected = {"/usr/share/fonts", "/usr/local/share/fonts",
                                               Env("HOME") + "/.fonts", fontDir, "/srv/fonts", "/opt/more"};
    EXPECT_EQ(pFonts->GetFontDirectories(), expected);
    unsetenv("PDFFONTDIR");
    // The defaults are read from the environment at the call, so no Fresh is needed. Without
    // PDFFONTDIR the list ends with the Type1 folder, which is absent from the list above.
    EXPECT_EQ(PDF::CInstalledFontCollection::GetDefaultFontDirectories().back(), "/usr/lib/X11/fonts/Type1");

    // Uninitialize drops the collection; the next request makes a new one.
    pLibrary->Uninitialize();
    // pFonts is no longer valid here, so the new collection is requested from the library.
    EXPECT_TRUE(pLibrary->GetInstalledFontCollection()->GetCustomFontDirectories().empty());
}

} // namespace
