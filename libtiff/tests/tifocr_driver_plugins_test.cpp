// The page recognition driver with engines from plug-in libraries: the manager finds the
// plug-in, a guard owns the engine it creates, and the driver posts page images to it
// and writes the engine's result, processed image and mask.

#include "tif_ocrpages.h"
#include "tif_testutil.h"

#include <libtiff/tifocr_driver.h>
#include <libtiff/tifocrengine_plugins.h>
#include <libtiff/tifocrstructure.h>

#include <duzuru/system/ruvlibrary.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace tiftest;
namespace fs = std::filesystem;

namespace {

unsigned short const* W(char16_t const* sz) { return reinterpret_cast<unsigned short const*>(sz); }

std::string Narrow(unsigned short const* sz)
{
    std::string s;
    for (; sz && *sz; ++sz)
        s += *sz < 0x80 ? static_cast<char>(*sz) : '?';
    return s;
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
    CEnvOverride(CEnvOverride const&) = delete;
    CEnvOverride& operator=(CEnvOverride const&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

std::vector<std::string> Lines(std::string const& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Copies the document at sourcePath through the driver into a file; false when the copy
// failed.
bool RunDriver(std::string const& sourcePath, TIFF::COCREngine* pEngine, TIFF::CDocumentOCRParameters const& params,
               std::string const& outPath)
{
    SDoc doc(sourcePath);
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    bool bOk = false;
    {
        CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        CObjectPtr<TIFF::CDocumentOCRProcessor> pDriver(
            new TIFF::CDocumentOCRProcessor(params, pTarget.get(), pEngine));
        bOk = pDriver->CopyPages(doc.pDoc.get(), 1, -1);
    }
    WriteBytes(outPath, BytesOf(pOut.get()));
    return bOk;
}

// The result in tag 41202 of a written page, in its tab-separated form.
std::string ResultCsv(TIFF::CPage* pPage, TIFF::COCRImageDescr* pDescr = nullptr)
{
    TBytes xml = ReadAll(pPage->GetStream(TIFF::CDocumentOCRProcessor::kOcrXmlTag).get());
    while (!xml.empty() && xml.back() == 0)
        xml.pop_back();
    TIFF::COCRResult result;
    TIFF::COCRImageDescr page;
    if (!result.LoadFromXML(MemoryOf(xml).get(), &page, nullptr, nullptr))
        return "(no result)";
    if (pDescr)
        *pDescr = page;
    CObjectPtr<RUV::CMemoryStream> pCsv(new RUV::CMemoryStream(0, 8192));
    if (!result.SaveToCSV(pCsv.get()))
        return "(no csv)";
    TBytes const csv = BytesOf(pCsv.get());
    return std::string(csv.begin(), csv.end());
}

class OcrDriverPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
        if (pLibrary->GetVersionA() == nullptr || std::string(pLibrary->GetVersionA()) != "1.14.0.0")
            pLibrary->SetVersion(W(u"1.14.0.0"));
        char const* szTmp = std::getenv("PDFTMPDIR");
        m_root = fs::path(szTmp != nullptr ? szTmp : ::testing::TempDir()) /
                 ("ocrdriver-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "plugins");
        m_engineLog = (m_root / "engine.log").string();
        m_logOverride.emplace("FAKE_OCR_ENGINE_LOG", m_engineLog.c_str());
    }
    void TearDown() override
    {
        m_pathOverride.reset();
        m_logOverride.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // Makes the plug-in directory the only one searched, holding the given files.
    void UsePlugins(std::vector<std::string> const& files)
    {
        for (std::string const& file : files)
            fs::copy_file(file, m_root / "plugins" / fs::path(file).filename(), fs::copy_options::overwrite_existing);
        m_pathOverride.emplace("PDFOCRPLUGINPATH", (m_root / "plugins").string().c_str());
    }

    std::string Path(std::string const& name) const { return (m_root / name).string(); }

    fs::path m_root;
    std::string m_engineLog;
    std::optional<CEnvOverride> m_logOverride;
    std::optional<CEnvOverride> m_pathOverride;
};

std::string Fake(std::string const& name)
{
    return std::string(OCR_FAKE_DIR) + "/" + name + ".ocr";
}

} // namespace

TEST_F(OcrDriverPluginTest, EngineFromManagerRecognisesEveryPage)
{
    OCR_REQUIRE_PAGES();
    // Page 1: 40 x 30 RGB; page 2: 19 x 7 bilevel WhiteIsZero, which the driver inverts.
    std::string const source = Path("two.tif");
    int status = 0;
    Shell(vorlex_test::Python() + " -c \"from PIL import Image; "
          "a=Image.new('RGB',(40,30),(250,240,230)); a.putpixel((3,4),(1,2,3)); "
          "b=Image.new('1',(19,7),1); b.putpixel((5,2),0); "
          "a.save('" + source + "',save_all=True,append_images=[b],dpi=(200,200))\" && "
          "tiffset -d 1 -s 262 0 " + source,
          &status);
    ASSERT_EQ(status, 0);
    UsePlugins({Fake("recognize"), Fake("good")});

    TIFF::COCRPluginManager manager;
    TIFF::COCRPlugin* pPlugin = manager.GetPlugin("FakeRecognize");
    ASSERT_NE(pPlugin, nullptr) << Narrow(manager.GetErrorMessage());
    EXPECT_EQ(manager.GetPluginCount(), 2);
    std::string const out = Path("out.tif");
    {
        TIFF::COCREngineGuard guard(pPlugin, W(u"languages=eng"));
        ASSERT_NE(guard.GetEngine(), nullptr);
        TIFF::CDocumentOCRParameters params;
        params.m_fileOcrXml = RUV::CFile(Path("collected.xml").c_str());
        EXPECT_TRUE(RunDriver(source, guard.GetEngine(), params, out));
        EXPECT_EQ(Lines(m_engineLog), (std::vector<std::string>{"create", "post 40 30 24", "post 19 7 1"}));

        // Direct mode posts TIFF pages, which only the built-in engine reads.
        params.m_bPostPages = true;
        EXPECT_FALSE(RunDriver(source, guard.GetEngine(), params, Path("direct.tif")));
        EXPECT_EQ(Lines(m_engineLog).size(), 3u);
    }
    // The guard hands the engine back to its plug-in.
    EXPECT_EQ(Lines(m_engineLog).back(), "destroy");

    SDoc in(source);
    SDoc written(out);
    ASSERT_EQ(written.pDoc->GetPageCount(), 2);
    struct Expect {
        int32_t nWidth, nHeight, nPhotometric;
    } const pages[] = {{40, 30, TIFF::eRGB}, {19, 7, TIFF::eBlackIsZero}};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i + 1);
        CObjectPtr<TIFF::CPage> pSource(in.pDoc->GetPage(i + 1));
        TBytes const posted = ReadAll(pSource->GetSamples().get());
        CObjectPtr<TIFF::CPage> pPage(written.pDoc->GetPage(i + 1));
        ASSERT_TRUE(pPage);
        TIFF::COCRImageDescr descr;
        std::string const csv = ResultCsv(pPage.get(), &descr);
        EXPECT_NE(csv.find("\t0\t0\t" + std::to_string(pages[i].nWidth) + "\t" + std::to_string(pages[i].nHeight) +
                           "\tfake\n"),
                  std::string::npos)
            << csv;
        EXPECT_EQ(descr.m_nWidth, pages[i].nWidth);
        EXPECT_DOUBLE_EQ(descr.m_dXResolution, 200.0);
        // The written image is the engine's: every sample of the posted image inverted.
        // The bilevel page was inverted once by the driver, so it comes back as stored,
        // now marked BlackIsZero.
        EXPECT_EQ(pPage->GetPhotometric(), pages[i].nPhotometric);
        TBytes const samples = ReadAll(pPage->GetSamples().get());
        ASSERT_EQ(samples.size(), posted.size());
        for (size_t k = 0; k < samples.size(); ++k) {
            unsigned char const expected = i == 0 ? static_cast<unsigned char>(~posted[k]) : posted[k];
            ASSERT_EQ(samples[k], expected) << k;
        }
        CObjectPtr<TIFF::CImage> pMask = pPage->GetSubImage(0);
        ASSERT_TRUE(pMask);
        EXPECT_EQ(pMask->GetNewSubfileType(), 4);
        EXPECT_EQ(pMask->GetWidth(), pages[i].nWidth);
        TBytes const mask = ReadAll(pMask->GetSamples().get());
        EXPECT_EQ(mask.size(), static_cast<size_t>((pages[i].nWidth + 7) / 8 * pages[i].nHeight));
        for (unsigned char b : mask)
            ASSERT_NE(b, 0);
    }
    std::string const dump = Shell("tiffdump " + out + " 2>&1");
    EXPECT_NE(dump.find("41202 (0xa0f2) ASCII"), std::string::npos) << dump;
}

TEST_F(OcrDriverPluginTest, FailingPluginEngineStopsTheCopy)
{
    OCR_REQUIRE_PAGES();
    UsePlugins({Fake("good")});
    TIFF::COCRPluginManager manager;
    TIFF::COCRPlugin* pPlugin = manager.GetPlugin("fakegood");
    ASSERT_NE(pPlugin, nullptr) << Narrow(manager.GetErrorMessage());
    TIFF::COCREngineGuard guard(pPlugin, nullptr);
    ASSERT_NE(guard.GetEngine(), nullptr);
    TIFF::CDocumentOCRParameters params;
    params.m_bVerbose = true;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    bool const bOk = RunDriver(OcrPage("rgb_dots0.tif"), guard.GetEngine(), params, Path("out.tif"));
    std::string const err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(bOk);
    // The engine has no description of its failure.
    EXPECT_EQ(err, " * OCR failed: \n");
}
