// The recognition plug-in host against fake plug-ins built beside the tests: the entry
// point and version checks, installation, engine creation, the directory list and the
// manager's lookups and listing.
#include <gtest/gtest.h>

#include <libtiff/tifocrengine_plugins.h>

#include <duzuru/system/ruvlibrary.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::u16string U(unsigned short const* szText)
{
    std::u16string text;
    for (; szText != nullptr && *szText != 0; ++szText)
        text += static_cast<char16_t>(*szText);
    return text;
}

std::u16string U(std::string const& text)
{
    return std::u16string(text.begin(), text.end());
}

unsigned short const* W(char16_t const* szText)
{
    return reinterpret_cast<unsigned short const*>(szText);
}

std::string FakePath(std::string const& name)
{
    return std::string(OCR_FAKE_DIR) + "/" + name + ".ocr";
}

// Sets or unsets a variable for one scope.
class CEnvOverride {
public:
    CEnvOverride(char const* szName, char const* szValue) : m_name(szName)
    {
        if (char const* szOld = std::getenv(szName))
            m_old = szOld;
        if (szValue != nullptr)
            ::setenv(szName, szValue, 1);
        else
            ::unsetenv(szName);
    }
    ~CEnvOverride()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// The file the library was loaded from, found through one of its symbols.
std::string LoadedFrom(TIFF::COCRPlugin* pPlugin)
{
    Dl_info info{};
    void* pSymbol = pPlugin != nullptr ? pPlugin->GetSymbolAddress("PdfOCRGetVersion") : nullptr;
    if (pSymbol == nullptr || ::dladdr(pSymbol, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

class OcrPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
        if (pLibrary->GetVersionA() == nullptr || std::string(pLibrary->GetVersionA()) != "1.14.0.0")
            pLibrary->SetVersion(W(u"1.14.0.0"));
        char const* szTmp = std::getenv("PDFTMPDIR");
        m_root = fs::path(szTmp != nullptr ? szTmp : ::testing::TempDir()) /
                 ("ocrplugins-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_initLog = (m_root / "init.log").string();
        m_logOverride.emplace("FAKE_OCR_INIT_LOG", m_initLog.c_str());
    }
    void TearDown() override
    {
        m_logOverride.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // A directory holding copies of the named fakes (file name = fake name + ".ocr").
    std::string MakeDir(std::string const& name, std::vector<std::string> const& fakes)
    {
        fs::path dir = m_root / name;
        fs::create_directories(dir);
        for (std::string const& fake : fakes)
            fs::copy_file(FakePath(fake), dir / (fake + ".ocr"), fs::copy_options::overwrite_existing);
        return dir.string();
    }

    std::vector<std::string> InitCalls() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_initLog);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path m_root;
    std::string m_initLog;
    std::optional<CEnvOverride> m_logOverride;
};

TEST_F(OcrPluginTest, ValidPluginLoadsAndInitialisesOnce)
{
    RUV::CObjectPtr<TIFF::COCRPlugin> plugin(new TIFF::COCRPlugin(FakePath("good").c_str()));
    ASSERT_TRUE(plugin->IsValid()) << std::string(plugin->GetEngineName() ? plugin->GetEngineName() : "");
    EXPECT_STREQ(plugin->GetEngineName(), "FakeGood");
    EXPECT_EQ(U(plugin->GetErrorMessage()), u"");
    EXPECT_EQ(InitCalls(), std::vector<std::string>{"FakeGood"});
}

TEST_F(OcrPluginTest, MissingEntryPointsMakeThePluginInvalid)
{
    struct Case {
        char const* fake;
        char const* name;
    };
    Case const cases[] = {{"no_getname", nullptr}, {"no_version", "noversion"}, {"no_destroy", "nodestroy"},
                          {"no_errmsg", "noerrmsg"}, {"no_create", "nocreate"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fake);
        std::string const path = FakePath(c.fake);
        RUV::CObjectPtr<TIFF::COCRPlugin> plugin(new TIFF::COCRPlugin(path.c_str()));
        EXPECT_FALSE(plugin->IsValid());
        if (c.name == nullptr)
            EXPECT_EQ(plugin->GetEngineName(), nullptr);
        else
            EXPECT_STREQ(plugin->GetEngineName(), c.name);
        EXPECT_EQ(U(plugin->GetErrorMessage()), U("Entry points not found in plugin '" + path + "'"));
        EXPECT_EQ(plugin->CreateEngine(nullptr), nullptr);
    }
    // No code beyond the name ran in an incomplete plug-in.
    EXPECT_TRUE(InitCalls().empty());
}

TEST_F(OcrPluginTest, FormattedMessagesAreCut)
{
    // A path long enough that the formatted message passes 528 units.
    fs::path dir = m_root;
    for (int i = 0; i < 3; ++i)
        dir /= std::string(200, static_cast<char>('a' + i));
    fs::create_directories(dir);
    std::string const path = (dir / "no_errmsg.ocr").string();
    fs::copy_file(FakePath("no_errmsg"), path);
    RUV::CObjectPtr<TIFF::COCRPlugin> plugin(new TIFF::COCRPlugin(path.c_str()));
    EXPECT_FALSE(plugin->IsValid());
    std::u16string const full = U("Entry points not found in plugin '" + path + "'");
    ASSERT_GT(full.size(), 528u);
    EXPECT_EQ(U(plugin->GetErrorMessage()), full.substr(0, 528));
}

TEST_F(OcrPluginTest, VersionMismatchIsRefusedBeforeInitialising)
{
    std::string const path = FakePath("bad_version");
    RUV::CObjectPtr<TIFF::COCRPlugin> plugin(new TIFF::COCRPlugin(path.c_str()));
    EXPECT_FALSE(plugin->IsValid());
    EXPECT_STREQ(plugin->GetEngineName(), "badversion");
    EXPECT_EQ(U(plugin->GetErrorMessage()),
              U("Version mismatch for plugin '" + path + "'. Plugin version 0.0.1, Consumer version 1.14.0.0"));
    EXPECT_TRUE(InitCalls().empty());
}

TEST_F(OcrPluginTest, NotInstalledWithAndWithoutMessage)
{
    std::string const bare = FakePath("not_installed");
    RUV::CObjectPtr<TIFF::COCRPlugin> plain(new TIFF::COCRPlugin(bare.c_str()));
    EXPECT_FALSE(plain->IsValid());
    EXPECT_EQ(U(plain->GetErrorMessage()), U("OCR engine not installed for plugin '" + bare + "'"));

    RUV::CObjectPtr<TIFF::COCRPlugin> told(new TIFF::COCRPlugin(FakePath("not_installed_msg").c_str()));
    EXPECT_FALSE(told->IsValid());
    EXPECT_EQ(U(told->GetErrorMessage()), u"fake failure");
    // Both passed the entry point and version checks, so both were initialised first.
    EXPECT_EQ(InitCalls(), (std::vector<std::string>{"notinstalled", "notinstalledmsg"}));
}

TEST_F(OcrPluginTest, UnloadableFileKeepsTheLoadError)
{
    std::string const path = (m_root / "broken.ocr").string();
    std::ofstream(path) << "not a library";
    RUV::CObjectPtr<TIFF::COCRPlugin> plugin(new TIFF::COCRPlugin(path.c_str()));
    EXPECT_FALSE(plugin->IsValid());
    EXPECT_EQ(plugin->GetEngineName(), nullptr);
    EXPECT_EQ(U(plugin->GetErrorMessage()).rfind(U("Error loading \"" + path + "\": "), 0), 0u);
    TIFF::COCRPluginManager manager;
    EXPECT_FALSE(manager.AddPlugin(plugin.get()));
    EXPECT_FALSE(manager.AddPlugin(nullptr));
}

TEST_F(OcrPluginTest, CreateEngineCases)
{
    unsigned short const* szParams = W(u"lang=eng");
    {
        RUV::CObjectPtr<TIFF::COCRPlugin> plugin(new TIFF::COCRPlugin(FakePath("good").c_str()));
        for (unsigned short const* p : {static_cast<unsigned short const*>(nullptr), szParams}) {
            TIFF::COCREngine* pEngine = plugin->CreateEngine(p);
            ASSERT_NE(pEngine, nullptr);
            EXPECT_TRUE(pEngine->IsValid());
            plugin->DestroyEngine(pEngine);
        }
        // The guard hands its engine back to the plug-in.
        TIFF::COCREngineGuard guard(plugin.get(), nullptr);
        EXPECT_NE(guard.GetEngine(), nullptr);
    }
    {
        RUV::CObjectPtr<TIFF::COCRPlugin> plugin(new TIFF::COCRPlugin(FakePath("params_only").c_str()));
        ASSERT_TRUE(plugin->IsValid());
        EXPECT_EQ(plugin->CreateEngine(szParams), nullptr);
        EXPECT_EQ(U(plugin->GetErrorMessage()), u"Construction parameters are not supported by the OCR plugin");
        TIFF::COCREngine* pEngine = plugin->CreateEngine(nullptr);
        ASSERT_NE(pEngine, nullptr);
        plugin->DestroyEngine(pEngine);
    }
    {
        RUV::CObjectPtr<TIFF::COCRPlugin> plugin(new TIFF::COCRPlugin(FakePath("create_null").c_str()));
        ASSERT_TRUE(plugin->IsValid());
        EXPECT_EQ(plugin->CreateEngine(nullptr), nullptr);
        EXPECT_EQ(U(plugin->GetErrorMessage()), u"fake failure");
    }
    {
        // Destroyed again through the plug-in (ASan reports a leak otherwise).
        RUV::CObjectPtr<TIFF::COCRPlugin> plugin(new TIFF::COCRPlugin(FakePath("engine_invalid").c_str()));
        ASSERT_TRUE(plugin->IsValid());
        EXPECT_EQ(plugin->CreateEngine(szParams), nullptr);
        EXPECT_EQ(U(plugin->GetErrorMessage()), u"engine broken");
    }
}

TEST_F(OcrPluginTest, DirectoryList)
{
    std::string const home = (m_root / "home").string();
    struct Case {
        char const* path;
        char const* home;
        std::string expected;
    };
    Case const cases[] = {
        {"/a:/b", home.c_str(), "/a:/b"},
        {nullptr, home.c_str(), home + "/.vorlex/ocr-plugins:/etc/opt/vorlex/ocr-plugins"},
        {"", home.c_str(), home + "/.vorlex/ocr-plugins:/etc/opt/vorlex/ocr-plugins"},
        {nullptr, nullptr, "/etc/opt/vorlex/ocr-plugins"},
        {"", nullptr, "/etc/opt/vorlex/ocr-plugins"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.expected);
        CEnvOverride path("PDFOCRPLUGINPATH", c.path);
        CEnvOverride homeVar("HOME", c.home);
        RUV::CBasicString<char> directories;
        EXPECT_TRUE(TIFF::COCRPluginManager::GetPluginDirectories(directories));
        EXPECT_EQ(std::string(directories.data()), c.expected);
    }
}

TEST_F(OcrPluginTest, HomeDirectoryIsSearchedWhenThePathIsEmpty)
{
    std::string const home = (m_root / "home").string();
    fs::create_directories(home + "/.vorlex");
    MakeDir("home/.vorlex/ocr-plugins", {"good"});
    for (char const* szPath : {static_cast<char const*>(nullptr), ""}) {
        CEnvOverride path("PDFOCRPLUGINPATH", szPath);
        CEnvOverride homeVar("HOME", home.c_str());
        TIFF::COCRPluginManager manager;
        EXPECT_EQ(manager.GetPluginCount(), 1);
        EXPECT_NE(manager.GetPlugin("fakegood"), nullptr);
    }
    {
        CEnvOverride path("PDFOCRPLUGINPATH", nullptr);
        CEnvOverride homeVar("HOME", nullptr);
        TIFF::COCRPluginManager manager;
        EXPECT_EQ(manager.GetPlugin("fakegood"), nullptr);
        EXPECT_EQ(U(manager.GetErrorMessage()), u"Plugin 'fakegood' not found");
    }
}

TEST_F(OcrPluginTest, ManagerLooksUpAcrossDirectories)
{
    std::string const first = MakeDir("first", {"good", "name79", "name80", "name300", "no_errmsg", "bad_version"});
    std::string const second = MakeDir("second", {"good", "params_only"});
    // Only files ending in ".ocr" count.
    fs::copy_file(FakePath("good"), fs::path(first) / "other.OCR");
    fs::copy_file(FakePath("good"), fs::path(first) / "other.ocr.bak");
    fs::create_directories(fs::path(first) / "sub.ocr");
    CEnvOverride path("PDFOCRPLUGINPATH", (first + ":" + second).c_str());

    TIFF::COCRPluginManager manager;
    EXPECT_TRUE(manager.Load());
    // FakeGood twice, paramsonly, the three long names.
    EXPECT_EQ(manager.GetPluginCount(), 6);
    int32_t nGood = 0;
    for (int32_t i = 0; i < manager.GetPluginCount(); ++i)
        nGood += std::string(manager.GetPluginName(i)) == "FakeGood";
    EXPECT_EQ(nGood, 2);
    EXPECT_EQ(manager.GetPluginName(-1), nullptr);
    EXPECT_EQ(manager.GetPluginName(6), nullptr);

    // The first directory of the list wins, whatever the case of the name asked for.
    TIFF::COCRPlugin* pGood = manager.GetPlugin("FAKEGOOD");
    ASSERT_NE(pGood, nullptr);
    EXPECT_EQ(fs::path(LoadedFrom(pGood)).parent_path(), fs::path(first));
    EXPECT_EQ(manager.GetPlugin("fakegood"), pGood);

    // Long names are looked up like any other.
    for (size_t nLength : {79u, 80u, 300u}) {
        SCOPED_TRACE(nLength);
        std::string const name = std::string(nLength - 1, 'L') + "X";
        std::string const lower = std::string(nLength - 1, 'l') + "x";
        TIFF::COCRPlugin* pPlugin = manager.GetPlugin(lower.c_str());
        ASSERT_NE(pPlugin, nullptr);
        EXPECT_EQ(std::string(pPlugin->GetEngineName()), name);
        EXPECT_EQ(manager.GetPlugin(name.c_str()), pPlugin);
    }

    EXPECT_EQ(manager.GetPlugin(nullptr), nullptr);
    EXPECT_EQ(manager.GetPlugin("NoErrMsg"), nullptr);
    EXPECT_EQ(U(manager.GetErrorMessage()),
              U("Error loading plugin 'noerrmsg': Entry points not found in plugin '" + first + "/no_errmsg.ocr'"));
    EXPECT_EQ(manager.GetPlugin("BadVersion"), nullptr);
    EXPECT_EQ(U(manager.GetErrorMessage()).rfind(u"Error loading plugin 'badversion': Version mismatch", 0), 0u);
    EXPECT_EQ(manager.GetPlugin("absent"), nullptr);
    EXPECT_EQ(U(manager.GetErrorMessage()), u"Plugin 'absent' not found");

    // A second load does not look again.
    EXPECT_TRUE(manager.Load());
    EXPECT_EQ(manager.GetPluginCount(), 6);
}

TEST_F(OcrPluginTest, ListPluginsText)
{
    std::string const first = MakeDir("first", {"good"});
    std::string const second = MakeDir("second", {"params_only", "no_create"});
    CEnvOverride path("PDFOCRPLUGINPATH", (first + ":" + second).c_str());
    TIFF::COCRPluginManager manager;
    ::testing::internal::CaptureStdout();
    manager.ListPlugins();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "List of available OCR engines:\n - paramsonly\n - FakeGood\nEnd of list.\n");

    TIFF::COCRPluginManager empty;
    CEnvOverride none("PDFOCRPLUGINPATH", (m_root / "missing").string().c_str());
    ::testing::internal::CaptureStdout();
    empty.ListPlugins();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "List of available OCR engines:\nEnd of list.\n");
}

} // namespace
