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

#include <algorithm>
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

// Only the pointer type changes: both types are 16 bits wide, nothing is copied, and the result
// lives as long as the text passed in.
unsigned short const* W(char16_t const* sz) { return reinterpret_cast<unsigned short const*>(sz); }

// Makes library messages printable in test failures. A null pointer gives an empty string, so a
// message that was never set can be passed straight in. Each unit from 0x80 up becomes one '?', so
// a surrogate pair shows as two.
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
    // A null szValue removes the variable for the scope, whereas an empty string sets it to empty.
    CEnvOverride(char const* szName, char const* szValue) : m_name(szName)
    {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer that getenv returned.
        if (char const* szOld = std::getenv(szName))
            m_old = szOld;
        if (szValue != nullptr)
            ::setenv(szName, szValue, 1);
        else
            ::unsetenv(szName);
    }
    ~CEnvOverride()
    {
        // An empty m_old means the variable did not exist before, which differs from one that was
        // set to an empty string, so it is removed again rather than set to "".
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    // A copy would restore the variable a second time when it is destroyed, possibly undoing a
    // later change.
    CEnvOverride(CEnvOverride const&) = delete;
    CEnvOverride& operator=(CEnvOverride const&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Reads the file afresh on each call, so a test can look at the engine log several times while it
// grows. A file that cannot be opened gives no lines.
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
    // The stream is declared outside the inner block because it has to outlive the document that
    // writes into it.
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    bool bOk = false;
    {
        // Driver and target are released at the end of this block, the driver first as it was
        // declared last. Only then are the bytes taken from the stream. The engine is passed as a
        // plain pointer and stays with the caller, who may use it for another run.
        CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        CObjectPtr<TIFF::CDocumentOCRProcessor> pDriver(
            new TIFF::CDocumentOCRProcessor(params, pTarget.get(), pEngine));
        bOk = pDriver->CopyPages(doc.pDoc.get(), 1, -1);
    }
    // The file is written after a failed copy too, so its presence proves nothing; the return
    // value has to be checked.
    WriteBytes(outPath, BytesOf(pOut.get()));
    return bOk;
}

// The result in tag 41202 of a written page, in its tab-separated form.
std::string ResultCsv(TIFF::CPage* pPage, TIFF::COCRImageDescr* pDescr = nullptr)
{
    // An ASCII value in a TIFF tag ends with a NUL, which is not part of the XML, so zeros at the
    // end are removed before parsing.
    TBytes xml = ReadAll(pPage->GetStream(TIFF::CDocumentOCRProcessor::kOcrXmlTag).get());
    while (!xml.empty() && xml.back() == 0)
        xml.pop_back();
    TIFF::COCRResult result;
    // Parsing fills a local description, so *pDescr is left untouched when the XML does not load.
    TIFF::COCRImageDescr page;
    // Failures come back as readable text rather than an empty string, so a caller that searches
    // for a row misses it and prints the cause.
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

// Gives each test its own directory, named after the test, and points the fake engines' log into
// it. Tests then call UsePlugins before they construct a manager, so the search path is already in
// place whenever the manager looks for plug-ins.
class OcrDriverPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
        // The library object is shared by all tests in the process, so the version is set only if
        // it is not already this one. The null check comes first because a std::string must not be
        // built from a null pointer.
        if (pLibrary->GetVersionA() == nullptr || std::string(pLibrary->GetVersionA()) != "1.14.0.0")
            pLibrary->SetVersion(W(u"1.14.0.0"));
        char const* szTmp = std::getenv("PDFTMPDIR");
        m_root = fs::path(szTmp != nullptr ? szTmp : ::testing::TempDir()) /
                 ("ocrdriver-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Leftovers of an earlier run go first. Old log lines would break the tests that compare
        // the whole log.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "plugins");
        m_engineLog = (m_root / "engine.log").string();
        m_logOverride.emplace("FAKE_OCR_ENGINE_LOG", m_engineLog.c_str());
    }
    void TearDown() override
    {
        // The variables are restored before the directory they point into is deleted.
        m_pathOverride.reset();
        m_logOverride.reset();
        // With an error code, a failed removal is ignored instead of throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // Makes the plug-in directory the only one searched, holding the given files.
    void UsePlugins(std::vector<std::string> const& files)
    {
        for (std::string const& file : files)
            fs::copy_file(file, m_root / "plugins" / fs::path(file).filename(), fs::copy_options::overwrite_existing);
        // On a repeated call, emplace destroys the earlier override first. That puts the original
        // value back, so the new override remembers the original and not the previous test path.
        m_pathOverride.emplace("PDFOCRPLUGINPATH", (m_root / "plugins").string().c_str());
    }

    std::string Path(std::string const& name) const { return (m_root / name).string(); }

    fs::path m_root;
    std::string m_engineLog;
    // Held as optionals because an override acts as soon as it is constructed and its value is
    // known only once the directory has been chosen.
    std::optional<CEnvOverride> m_logOverride;
    std::optional<CEnvOverride> m_pathOverride;
};

// OCR_FAKE_DIR has to be a string literal macro at compile time. Fake("good") gives that directory
// followed by /good.ocr.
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
    // tiffset counts directories from 0, so -d 1 selects the second page, and tag 262 is the
    // photometric interpretation, where 0 is WhiteIsZero. The commands are joined with &&, so the
    // one status covers both.
    Shell(vorlex_test::Python() + " -c \"from PIL import Image; "
          "a=Image.new('RGB',(40,30),(250,240,230)); a.putpixel((3,4),(1,2,3)); "
          "b=Image.new('1',(19,7),1); b.putpixel((5,2),0); "
          "a.save('" + source + "',save_all=True,append_images=[b],dpi=(200,200))\" && "
          "tiffset -d 1 -s 262 0 " + source,
          &status);
    ASSERT_EQ(status, 0);
    // Two plug-ins are installed, so the manager has to choose by name and the count below must be
    // 2.
    UsePlugins({Fake("recognize"), Fake("good")});

    TIFF::COCRPluginManager manager;
    TIFF::COCRPlugin* pPlugin = manager.GetPlugin("FakeRecognize");
    ASSERT_NE(pPlugin, nullptr) << Narrow(manager.GetErrorMessage());
    EXPECT_EQ(manager.GetPluginCount(), 2);
    std::string const out = Path("out.tif");
    {
        // The guard has a block of its own, so that the engine is destroyed before the log is read
        // for the last time.
        TIFF::COCREngineGuard guard(pPlugin, W(u"languages=eng"));
        ASSERT_NE(guard.GetEngine(), nullptr);
        TIFF::CDocumentOCRParameters params;
        params.m_fileOcrXml = RUV::CFile(Path("collected.xml").c_str());
        EXPECT_TRUE(RunDriver(source, guard.GetEngine(), params, out));
        // Creating the guard logs the first line; each page then adds one with its width, height
        // and bits per pixel, in page order.
        EXPECT_EQ(Lines(m_engineLog), (std::vector<std::string>{"create", "post 40 30 24", "post 19 7 1"}));

        // Direct mode posts TIFF pages, which only the built-in engine reads.
        params.m_bPostPages = true;
        EXPECT_FALSE(RunDriver(source, guard.GetEngine(), params, Path("direct.tif")));
        // Still three lines: the failed direct run never reached the plug-in's image post.
        EXPECT_EQ(Lines(m_engineLog).size(), 3u);
    }
    // The guard hands the engine back to its plug-in.
    EXPECT_EQ(Lines(m_engineLog).back(), "destroy");

    // The source is opened again to work out the expected samples from what is stored in it.
    SDoc in(source);
    SDoc written(out);
    ASSERT_EQ(written.pDoc->GetPageCount(), 2);
    struct Expect {
        int32_t nWidth, nHeight, nPhotometric;
    } const pages[] = {{40, 30, TIFF::eRGB}, {19, 7, TIFF::eBlackIsZero}};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i + 1);
        CObjectPtr<TIFF::CPage> pSource(in.pDoc->GetPage(i + 1));
        // These are the samples as stored in the source, before the driver inverts the second
        // page.
        TBytes const posted = ReadAll(pSource->GetSamples().get());
        CObjectPtr<TIFF::CPage> pPage(written.pDoc->GetPage(i + 1));
        ASSERT_TRUE(pPage);
        TIFF::COCRImageDescr descr;
        std::string const csv = ResultCsv(pPage.get(), &descr);
        // The row ends with left, top, right, bottom and text, so page 1 must contain 0, 0, 40, 30
        // and "fake": one word covering the whole page.
        EXPECT_NE(csv.find("\t0\t0\t" + std::to_string(pages[i].nWidth) + "\t" + std::to_string(pages[i].nHeight) +
                           "\tfake\n"),
                  std::string::npos)
            << csv;
        EXPECT_EQ(descr.m_nWidth, pages[i].nWidth);
        // The value comes from the dpi=(200,200) given to Pillow above, so the resolution has to
        // survive the trip through driver, engine and XML.
        EXPECT_DOUBLE_EQ(descr.m_dXResolution, 200.0);
        // The written image is the engine's: every sample of the posted image inverted.
        // The bilevel page was inverted once by the driver, so it comes back as stored,
        // now marked BlackIsZero.
        EXPECT_EQ(pPage->GetPhotometric(), pages[i].nPhotometric);
        TBytes const samples = ReadAll(pPage->GetSamples().get());
        ASSERT_EQ(samples.size(), posted.size());
        for (size_t k = 0; k < samples.size(); ++k) {
            // On page 1 the pixel (1,2,3) must come back as (254,253,252). On page 2 the two
            // inversions cancel out, so the bytes must equal the stored ones.
            unsigned char const expected = i == 0 ? static_cast<unsigned char>(~posted[k]) : posted[k];
            ASSERT_EQ(samples[k], expected) << k;
        }
        CObjectPtr<TIFF::CImage> pMask = pPage->GetSubImage(0);
        ASSERT_TRUE(pMask);
        // In NewSubfileType, the bit with value 4 marks a transparency mask.
        EXPECT_EQ(pMask->GetNewSubfileType(), 4);
        EXPECT_EQ(pMask->GetWidth(), pages[i].nWidth);
        TBytes const mask = ReadAll(pMask->GetSamples().get());
        // The mask has one bit per pixel and each row is padded to whole bytes: 40 pixels take 5
        // bytes, so 5 * 30 = 150 in all, and 19 pixels take 3, so 3 * 7 = 21.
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
    // No parameters at all must still produce an engine.
    TIFF::COCREngineGuard guard(pPlugin, nullptr);
    ASSERT_NE(guard.GetEngine(), nullptr);
    TIFF::CDocumentOCRParameters params;
    params.m_bVerbose = true;
    // Verbose mode also prints progress to standard output, so both streams are captured, and only
    // the error text is compared.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    bool const bOk = RunDriver(OcrPage("rgb_dots0.tif"), guard.GetEngine(), params, Path("out.tif"));
    std::string const err = testing::internal::GetCapturedStderr();
    // The text is dropped, but the call is needed: it ends the capture, and googletest allows only
    // one capture of a stream at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(bOk);
    // The engine has no description of its failure.
    EXPECT_EQ(err, " * OCR failed: \n");
}

namespace {

// Holds the edges of the box, not its size, so that words from both text formats can be compared
// field by field.
struct SWord {
    int nLeft, nTop, nRight, nBottom;
    std::string text;
};

// Keeps empty fields, including a last one. std::getline drops the empty part after a final
// separator, so it is added by hand: "a,b," split at ',' gives "a", "b" and "". An empty line
// gives no parts at all.
std::vector<std::string> Split(std::string const& line, char c)
{
    std::vector<std::string> parts;
    std::stringstream in(line);
    for (std::string part; std::getline(in, part, c);)
        parts.push_back(part);
    if (!line.empty() && line.back() == c)
        parts.emplace_back();
    return parts;
}

// The words of our tab-separated form: Left, Top, Right, Bottom and String.
std::vector<SWord> CsvWords(std::string const& csv)
{
    std::vector<SWord> words;
    std::vector<std::string> const lines = Split(csv, '\n');
    // Starts at 1 to skip the row of column names.
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> const f = Split(lines[i], '\t');
        // The empty piece after the last newline splits into no fields and is dropped here. In
        // rows that pass, the box fields must be numbers, since std::stoi throws otherwise.
        if (f.size() == 10)
            words.push_back({std::stoi(f[5]), std::stoi(f[6]), std::stoi(f[7]), std::stoi(f[8]), f[9]});
    }
    return words;
}

// The words (level 5) of tesseract's tsv output: left, top, width, height, text.
std::vector<SWord> TsvWords(std::string const& tsv)
{
    std::vector<SWord> words;
    for (std::string const& line : Split(tsv, '\n')) {
        std::vector<std::string> const f = Split(line, '\t');
        // The size is tested first, so that f[0] and f[11] exist. The column names fail the test
        // for "5", and words made only of spaces, or of nothing, are left out.
        if (f.size() < 12 || f[0] != "5" || f[11].find_first_not_of(' ') == std::string::npos)
            continue;
        int const l = std::stoi(f[6]), t = std::stoi(f[7]);
        // Width and height become right and bottom edges: left 75 with width 100 gives right 175.
        words.push_back({l, t, l + std::stoi(f[8]), t + std::stoi(f[9]), f[11]});
    }
    return words;
}

} // namespace

TEST_F(OcrDriverPluginTest, TesseractPluginRecognisesARenderedPage)
{
#ifndef OCR_TESSERACT_PLUGIN
    GTEST_SKIP() << "the Tesseract plug-in is built only where libtesseract-dev (pkg-config tesseract) is installed";
#else
    int status = 0;
    // Probes for the three tools in one command. If one is absent the status is not 0, and the
    // test is skipped instead of failing.
    Shell("command -v tesseract && command -v pdftoppm && " + vorlex_test::Python() +
              " -c 'import reportlab' 2>/dev/null",
          &status);
    if (status != 0)
        GTEST_SKIP() << "tesseract (tesseract-ocr), pdftoppm (poppler-utils) and python3-reportlab are needed";
    // Tesseract runs on one thread in both runs.
    CEnvOverride threads("OMP_THREAD_LIMIT", "1");
    UsePlugins({OCR_TESSERACT_PLUGIN});
    TIFF::COCRPluginManager manager;
    // Asked for in capitals, although the plug-in calls itself "Tesseract" in the XML checked
    // below: the lookup by name must ignore case.
    TIFF::COCRPlugin* pPlugin = manager.GetPlugin("TESSERACT");
    // Read before the pointer is asserted, because a plug-in refused for lack of language data
    // skips the test, while other reasons must fail it.
    std::string const why = Narrow(manager.GetErrorMessage());
    if (!pPlugin && why.find("language data") != std::string::npos)
        GTEST_SKIP() << why << " (tesseract-ocr-eng)";
    ASSERT_NE(pPlugin, nullptr) << why;

    // A 300-dpi page of three lines rendered from a generated PDF.
    std::string const pdf = Path("text.pdf");
    // The page is 288 x 144 points, and 300 dpi over 72 points per inch makes it 1200 x 600
    // pixels, the size expected below. With -singlefile, pdftoppm adds no page number, so the
    // files are page.tif and gray.tif.
    Shell(vorlex_test::Python() + " -c \"from reportlab.pdfgen import canvas; "
          "c=canvas.Canvas('" + pdf + "',pagesize=(288,144)); c.setFont('Helvetica',16); "
          "c.drawString(18,110,'Recognition engines read pages'); "
          "c.drawString(18,80,'The quick brown fox jumps'); "
          "c.drawString(18,50,'over the lazy dog 1234.'); c.save()\" && "
          "pdftoppm -r 300 -tiff -singlefile " + pdf + " " + Path("page") + " && " +
          "pdftoppm -r 300 -tiff -gray -singlefile " + pdf + " " + Path("gray"),
          &status);
    ASSERT_EQ(status, 0);

    TIFF::COCREngineGuard guard(pPlugin, W(u"eng"));
    ASSERT_NE(guard.GetEngine(), nullptr) << Narrow(pPlugin->GetErrorMessage());
    // Colour and gray pages as rendered (our words and boxes against tesseract's on the
    // same file), then the colour page binarized by the driver (the same words).
    struct Case {
        char const* source;
        bool bBinarize;
        int32_t nPhotometric;
    } const cases[] = {{"page", false, TIFF::eRGB}, {"gray", false, TIFF::eBlackIsZero}, {"page", true, TIFF::eRGB}};
    for (Case const& c : cases) {
        std::string const page = Path(std::string(c.source) + ".tif");
        SCOPED_TRACE(page + (c.bBinarize ? " binarized" : ""));
        // In the binarized case the reference is still tesseract's reading of the colour file, so
        // only the words can be expected to agree.
        std::string const tsv = Shell("tesseract " + page + " - tsv 2>/dev/null", &status);
        ASSERT_EQ(status, 0) << tsv;
        std::vector<SWord> const expected = TsvWords(tsv);
        // The three lines hold 4 + 5 + 5 = 14 words. Without this floor, two empty lists would
        // compare as equal.
        ASSERT_GE(expected.size(), 14u) << tsv;

        std::string const out = Path("out.tif");
        TIFF::CDocumentOCRParameters params;
        params.m_bBinarize = c.bBinarize;
        ASSERT_TRUE(RunDriver(page, guard.GetEngine(), params, out));
        SDoc written(out);
        CObjectPtr<TIFF::CPage> pPage(written.pDoc->GetPage(1));
        ASSERT_TRUE(pPage);
        EXPECT_EQ(pPage->GetPhotometric(), c.nPhotometric);
        // This engine is expected to supply no mask, so the page gets no sub-image.
        EXPECT_EQ(pPage->GetSubImage(0), nullptr);
        TIFF::COCRImageDescr descr;
        std::string const csv = ResultCsv(pPage.get(), &descr);
        EXPECT_EQ(descr.m_nWidth, 1200);
        EXPECT_EQ(descr.m_nHeight, 600);
        std::vector<SWord> const words = CsvWords(csv);
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(words.size(), expected.size()) << csv << "\n" << tsv;
        std::string text;
        for (size_t i = 0; i < words.size(); ++i) {
            SCOPED_TRACE(expected[i].text);
            EXPECT_EQ(words[i].text, expected[i].text);
            // Thresholding can move the edges of the letters, so boxes are compared only for pages
            // posted as rendered, to within one pixel.
            if (!c.bBinarize) {
                EXPECT_NEAR(words[i].nLeft, expected[i].nLeft, 1);
                EXPECT_NEAR(words[i].nTop, expected[i].nTop, 1);
                EXPECT_NEAR(words[i].nRight, expected[i].nRight, 1);
                EXPECT_NEAR(words[i].nBottom, expected[i].nBottom, 1);
            }
            text += (i ? " " : "") + words[i].text;
        }
        // The page's own words, whatever the peer made of them.
        EXPECT_NE(text.find("quick brown fox jumps"), std::string::npos) << text;
        EXPECT_NE(text.find("Recognition engines read pages"), std::string::npos) << text;

        // The result names the plug-in and the engine's version.
        TBytes const xml = ReadAll(pPage->GetStream(TIFF::CDocumentOCRProcessor::kOcrXmlTag).get());
        std::string const xmlText(xml.begin(), xml.end());
        EXPECT_NE(xmlText.find("plugin-name=\"Tesseract\""), std::string::npos) << xmlText.substr(0, 400);
        // Only the major version is fixed, so a later 5.x engine passes as well.
        EXPECT_NE(xmlText.find("engine-version=\"5."), std::string::npos) << xmlText.substr(0, 400);
    }
#endif
}

// A plug-in carries its own copy of the recognition classes hidden: it exports its entry
// points and nothing else that could bind to the host's code.
TEST(OcrPluginModules, ExportOnlyTheirEntryPoints)
{
    // The fake is checked in every build, the Tesseract module only where it was built.
    std::vector<std::string> modules = {Fake("recognize")};
#ifdef OCR_TESSERACT_PLUGIN
    modules.push_back(OCR_TESSERACT_PLUGIN);
#endif
    for (std::string const& module : modules) {
        SCOPED_TRACE(module);
        int status = 0;
        // Lists the symbols the module itself defines for dynamic linking; those it imports do not
        // appear.
        std::string const out = Shell("nm -D --defined-only " + module, &status);
        ASSERT_EQ(status, 0) << out;
        std::vector<std::string> names;
        for (std::string const& line : Split(out, '\n')) {
            // nm prints address, type and name, so the name is the last field. The empty piece
            // after the final newline has no fields and is skipped.
            std::vector<std::string> const f = Split(line, ' ');
            if (f.empty() || f.back().empty())
                continue;
            std::string const name = f.back();
            // rfind with position 0 can match only at the very start, so this tests for a prefix.
            if (name.rfind("PdfOCR", 0) == 0)
                names.push_back(name);
            // clang's function-type check gives the entry points' types weak type
            // information, which names no code of the plug-in.
            else if (name.rfind("_ZTIF", 0) == 0 || name.rfind("_ZTSF", 0) == 0)
                continue;
            else
                EXPECT_TRUE(name == "_init" || name == "_fini" || name == "_edata" || name == "_end" ||
                            name == "__bss_start")
                    << name;
        }
        std::vector<std::string> expected = {"PdfOCRCreateEngine",    "PdfOCRCreateEngineWithParams",
                                             "PdfOCRDestroyEngine",   "PdfOCRGetEngineName",
                                             "PdfOCRGetErrorMessage", "PdfOCRGetVersion",
                                             "PdfOCRInitialize"};
        // The fake leaves out this one entry point, which the Tesseract module exports in
        // addition.
        if (module != Fake("recognize"))
            expected.push_back("PdfOCRIsInstalled");
        // Both lists are sorted, so the order nm prints does not matter, while a missing entry
        // point and an extra one each break the equality.
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}
