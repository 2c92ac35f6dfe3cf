// The page recognition driver: pages written with the result tag and the mask,
// unsupported pages copied, failing engines stop the copy.

#include "tif_ocrpages.h"
#include "tif_testutil.h"

#include <libtiff/tifocr.h>
#include <libtiff/tifocr_driver.h>
#include <libtiff/tifocrstructure.h>

#include <gtest/gtest.h>

#include <string>

using namespace tiftest;

namespace {

// An engine whose post always fails.
class CFailingEngine : public TIFF::COCREngine {
public:
    bool IsValid() override { return true; }
    // This text must reappear after "OCR failed: " in verbose mode.
    unsigned short const* GetLastErrorDescription() override { return reinterpret_cast<unsigned short const*>(u"no"); }
    bool SetLanguages(char const*) override { return true; }
    bool SetParams(char const*) override { return true; }
    // The token 0 tells the driver that the post failed. The count lets a test tell a page that
    // was never posted from one whose post was refused.
    TToken Post(TIFF::COCRImage*, bool) override { ++m_nPosts; return 0; }
    int32_t Poll(TToken, bool) override { return 2; }
    TIFF::COCRResult* GetResult(TToken) override { return nullptr; }
    TIFF::COCRImage* GetImage(TToken) override { return nullptr; }
    TIFF::COCRImage* GetMask(TToken) override { return nullptr; }
    void Clear(TToken) override { ++m_nClears; }
    int m_nPosts = 0;
    int m_nClears = 0;
};

// Copies the source through the driver and returns the bytes of the new file; pOk must not be
// null. If pPages is given, it receives the number of elements below the root of the collected
// XML, or -1 when the driver has no such document.
TBytes RunDriver(std::string const& source, TIFF::COCREngine* pEngine, TIFF::CDocumentOCRParameters const& params,
                 bool* pOk, int* pPages = nullptr)
{
    SDoc doc(source);
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    {
        CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        CObjectPtr<TIFF::CDocumentOCRProcessor> pDriver(
            new TIFF::CDocumentOCRProcessor(params, pTarget.get(), pEngine));
        *pOk = pDriver->CopyPages(doc.pDoc.get(), 1, -1);
        // Counted inside the block, because the XML document is reached through the driver and is
        // not released here.
        if (pPages) {
            XML::CDocument* pXml = pDriver->GetOcrXml();
            *pPages = pXml ? 0 : -1;
            if (pXml)
                for (XML::CNode* p = pXml->_GetDocumentElement()->GetFirstChild(); p; p = p->GetNextSibling())
                    ++*pPages;
        }
    }
    // Read only after the driver and the target document are gone, the driver first.
    return BytesOf(pOut.get());
}

} // namespace

TEST(OcrDriver, Defaults)
{
    TIFF::CDocumentOCRParameters params;
    EXPECT_EQ(params.m_iThreshold, 128);
    EXPECT_FALSE(params.m_bBinarize);
    EXPECT_FALSE(params.m_bVerbose);
    EXPECT_FALSE(params.m_bPostPages);
    TIFF::CInternalEngine engine;
    // No stream is needed, since this test copies no page.
    CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(nullptr, nullptr, true));
    TIFF::CDocumentOCRProcessor driver(params, pTarget.get(), &engine);
    // With no page copied and m_fileOcrXml not set, there is no collected document.
    EXPECT_EQ(driver.GetOcrXml(), nullptr);
}

TEST(OcrDriver, DirectRgbPageWithMask)
{
    OCR_REQUIRE_PAGES();
    TIFF::CInternalEngine engine;
    TIFF::CDocumentOCRParameters params;
    // In direct mode the engine gets the TIFF page itself instead of an image prepared by the
    // driver, which the built-in engine can read.
    params.m_bPostPages = true;
    // Naming a file makes the driver collect the results in one XML document, whose single page
    // element is counted below.
    params.m_fileOcrXml = RUV::CFile(OutPath("collected.xml").c_str());
    bool bOk = false;
    int nPages = 0;
    TBytes out = RunDriver(OcrPage("rgb_dots21_lzw.tif"), &engine, params, &bOk, &nPages);
    ASSERT_TRUE(bOk);
    EXPECT_EQ(nPages, 1);
    std::string const path = OutPath("driver_rgb.tif");
    WriteBytes(path, out);
    std::string const info = Shell("tiffinfo " + path + " 2>&1");
    EXPECT_NE(info.find("Photometric Interpretation: RGB"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
    std::string const dump = Shell("tiffdump " + path + " 2>&1");
    EXPECT_NE(dump.find("41202 (0xa0f2) ASCII"), std::string::npos) << dump;
    EXPECT_NE(dump.find("SubIFD"), std::string::npos) << dump;

    // The tag reads back as a result; the sub-image is the transparency mask.
    SDoc written(path);
    CObjectPtr<TIFF::CPage> pPage(written.pDoc->GetPage(1));
    ASSERT_TRUE(pPage);
    TBytes xml = ReadAll(pPage->GetStream(TIFF::CDocumentOCRProcessor::kOcrXmlTag).get());
    EXPECT_NE(std::string(xml.begin(), xml.end()).find("version=\"4\""), std::string::npos);
    // The NUL that ends an ASCII tag is not part of the XML, so it is removed before parsing.
    while (!xml.empty() && xml.back() == 0)
        xml.pop_back();
    TIFF::COCRResult result;
    TIFF::COCRImageDescr page;
    EXPECT_TRUE(result.LoadFromXML(MemoryOf(xml).get(), &page, nullptr, nullptr));
    EXPECT_EQ(page.m_nWidth, 833);
    CObjectPtr<TIFF::CImage> pMask = pPage->GetSubImage(0);
    ASSERT_TRUE(pMask);
    // The same number has three meanings here: subfile type 4 is a transparency mask, photometric
    // 4 says so again, and compression 4 is CCITT Group 4.
    EXPECT_EQ(pMask->GetNewSubfileType(), 4);
    EXPECT_EQ(pMask->GetPhotometric(), 4);
    EXPECT_EQ(pMask->GetCompression(), 4);
    EXPECT_EQ(pMask->GetBitsPerSample(), 1);
}

TEST(OcrDriver, PagesStoredUncompressedOnRequest)
{
    OCR_REQUIRE_PAGES();
    // The same page written with LZW (the default) and stored as it is: same samples,
    // same result tag and mask; only the page's compression differs.
    std::string const source = OcrPage("rgb_dots21_lzw.tif");
    TBytes outputs[2];
    // The flag also picks the slot: outputs[0] is the LZW file and outputs[1] the uncompressed
    // one. Engine and parameters are new in each round, so nothing carries over from the first run
    // to the second.
    for (bool const bUncompressed : {false, true}) {
        TIFF::CInternalEngine engine;
        TIFF::CDocumentOCRParameters params;
        params.m_bPostPages = true;
        params.m_bStoreUncompressed = bUncompressed;
        bool bOk = false;
        outputs[bUncompressed ? 1 : 0] = RunDriver(source, &engine, params, &bOk);
        ASSERT_TRUE(bOk);
    }
    EXPECT_FALSE(TIFF::CDocumentOCRParameters().m_bStoreUncompressed);
    TBytes samples[2], xml[2];
    for (int i = 0; i < 2; ++i) {
        std::string const path = OutPath("driver_stored_" + std::to_string(i) + ".tif");
        WriteBytes(path, outputs[i]);
        SDoc written(path);
        CObjectPtr<TIFF::CPage> pPage(written.pDoc->GetPage(1));
        ASSERT_TRUE(pPage);
        // Compression 5 is LZW and 1 is none.
        EXPECT_EQ(pPage->GetCompression(), i == 0 ? 5 : 1);
        EXPECT_EQ(pPage->GetSamplesPerPixel(), 3);
        samples[i] = ReadAll(pPage->GetSamples().get());
        EXPECT_EQ(pPage->GetWidth(), 833);
        // With three 8-bit samples per pixel and no padding, a row takes 833 * 3 = 2499 bytes.
        EXPECT_EQ(samples[i].size(), static_cast<size_t>(pPage->GetWidth()) * 3 * pPage->GetHeight());
        xml[i] = ReadAll(pPage->GetStream(TIFF::CDocumentOCRProcessor::kOcrXmlTag).get());
        CObjectPtr<TIFF::CImage> pMask = pPage->GetSubImage(0);
        ASSERT_TRUE(pMask);
        // The request covers the page only; the mask stays in Group 4 in both files.
        EXPECT_EQ(pMask->GetCompression(), 4);
    }
    EXPECT_EQ(samples[0], samples[1]);
    EXPECT_EQ(xml[0], xml[1]);
    // An uncompressed file holds every sample byte as it is, plus header and tags, so it must be
    // larger than the samples alone.
    EXPECT_GT(outputs[1].size(), samples[1].size());
}

TEST(OcrDriver, UnsupportedPagesCopied)
{
    OCR_REQUIRE_PAGES();
    for (char const* name : {"palette.tif", "gray_alpha.tif"}) {
        // With an engine whose post always fails, one posted page would make the copy fail.
        // Success together with a count of 0 shows that the page went round the engine. The engine
        // is new for each file, so the count starts at 0.
        CFailingEngine engine;
        bool bOk = false;
        TBytes out = RunDriver(OcrPage(name), &engine, TIFF::CDocumentOCRParameters(), &bOk);
        EXPECT_TRUE(bOk) << name;
        EXPECT_EQ(engine.m_nPosts, 0) << name;
        std::string const path = OutPath(std::string("driver_") + name);
        WriteBytes(path, out);
        // A page that was only copied must not carry a result tag.
        EXPECT_EQ(Shell("tiffdump " + path + " 2>&1").find("41202"), std::string::npos) << name;
    }
}

TEST(OcrDriver, FailingEngineStops)
{
    OCR_REQUIRE_PAGES();
    CFailingEngine engine;
    TIFF::CDocumentOCRParameters params;
    // Starts as true, so the false checked below has to come from the run.
    bool bOk = true;
    RunDriver(OcrPage("rgb_dots0.tif"), &engine, params, &bOk);
    EXPECT_FALSE(bOk);
    EXPECT_EQ(engine.m_nPosts, 1);
    // A failed post is still followed by exactly one Clear.
    EXPECT_EQ(engine.m_nClears, 1);

    // Direct mode with an engine that cannot read TIFF pages fails the post.
    params.m_bPostPages = true;
    RunDriver(OcrPage("rgb_dots0.tif"), &engine, params, &bOk);
    EXPECT_FALSE(bOk);
    // The count stays at 1 from the first run: CFailingEngine overrides only the post that takes
    // an image, so its counter is not reached in direct mode.
    EXPECT_EQ(engine.m_nPosts, 1);
    // Back to image mode, so that the engine's own post fails and its description "no" gets into
    // the message.
    params.m_bPostPages = false;

    params.m_bVerbose = true;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    RunDriver(OcrPage("rgb_dots0.tif"), &engine, params, &bOk);
    std::string const err = testing::internal::GetCapturedStderr();
    std::string const out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, " * OCR failed: no\n");
    // The time differs from run to run, so only the beginning is compared; rfind with position 0
    // returns 0 only if the text starts that way.
    EXPECT_EQ(out.rfind(" - processing page 1.\n - recognizing page 1.\n - Time used: ", 0), 0u) << out;
}

namespace {

// Keeps a copy of the posted image and finishes at once without a result.
class CRecordingEngine : public CFailingEngine {
public:
    TToken Post(TIFF::COCRImage* pImage, bool) override
    {
        m_nWidth = pImage->m_nWidth;
        m_nHeight = pImage->m_nHeight;
        m_nBits = pImage->m_nBitsPerPixel;
        // The samples are copied because the tests look at them after the run, when the posted
        // image may be gone.
        m_samples.assign(pImage->m_pSamples, pImage->m_pSamples + pImage->GetSampleSize());
        // A token other than 0 means the post was accepted.
        return 7;
    }
    // Reports the work as done at once. The inherited GetResult then returns null, and the tests
    // expect the copy to succeed even so.
    int32_t Poll(TToken, bool) override { return 0; }
    // The zeros remain if no image was ever posted, which the test of the oversized page relies
    // on.
    int32_t m_nWidth = 0, m_nHeight = 0, m_nBits = 0;
    TBytes m_samples;
};

} // namespace

TEST(OcrDriver, TurnedUprightAndBinarized)
{
    OCR_REQUIRE_PAGES();
    // 3 x 2 gray page stored with Orientation 6: stored row 0 becomes the rightmost column.
    std::string const path = OutPath("turned.tif");
    int status = 0;
    // The stored rows are 128 129 10 and 200 0 255, and tag 274 is the orientation.
    Shell(vorlex_test::Python() + " -c \"from PIL import Image; im=Image.new('L',(3,2)); "
          "im.putdata([128,129,10,200,0,255]); im.save('" + path + "')\" && tiffset -s 274 6 " + path, &status);
    ASSERT_EQ(status, 0);
    CRecordingEngine engine;
    TIFF::CDocumentOCRParameters params;
    bool bOk = false;
    TBytes out = RunDriver(path, &engine, params, &bOk);
    ASSERT_TRUE(bOk);
    EXPECT_EQ(engine.m_nWidth, 2);
    EXPECT_EQ(engine.m_nHeight, 3);
    // Row 0 runs down the right column and row 1 down the left, giving the rows 200 128, 0 129 and
    // 255 10.
    EXPECT_EQ(engine.m_samples, (TBytes{200, 128, 0, 129, 255, 10}));
    WriteBytes(OutPath("turned_out.tif"), out);
    std::string const info = Shell("tiffinfo " + OutPath("turned_out.tif") + " 2>&1");
    // The written page is turned as well, so its width and height are swapped against the source.
    EXPECT_NE(info.find("Image Width: 2 Image Length: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("min-is-black"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;

    params.m_bBinarize = true;
    // A second engine, so that the bits checked below cannot be left over from the gray run.
    CRecordingEngine bitonal;
    RunDriver(path, &bitonal, params, &bOk);
    ASSERT_TRUE(bOk);
    EXPECT_EQ(bitonal.m_nBits, 1);
    // Rows 200 128 / 0 129 / 255 10: 128 is not above the threshold, 129 is.
    EXPECT_EQ(bitonal.m_samples, (TBytes{0x80, 0x40, 0x80}));
}

TEST(OcrDriver, OversizedPageIsAllocationFailure)
{
    OCR_REQUIRE_PAGES();
    // 70000 x 70000 bytes is far beyond what a page buffer may take.
    std::string const path = OutPath("huge.tif");
    int status = 0;
    // The file really holds 8 x 8 pixels; only tags 256 and 257, width and length, are changed.
    // The claimed size is 4,900,000,000 bytes, which is also more than 32 bits can count.
    Shell(vorlex_test::Python() + " -c \"from PIL import Image; Image.new('L',(8,8)).save('" + path +
              "')\" && tiffset -s 256 70000 " + path + " && tiffset -s 257 70000 " + path + " 2>/dev/null",
          &status);
    ASSERT_EQ(status, 0);
    CRecordingEngine engine;
    TIFF::CDocumentOCRParameters params;
    params.m_bVerbose = true;
    bool bOk = true;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    RunDriver(path, &engine, params, &bOk);
    std::string const err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(bOk);
    EXPECT_EQ(err, " * Failed to allocate memory for OCR.\n");
    // Still the initial value, so the driver gave up before posting anything.
    EXPECT_EQ(engine.m_nWidth, 0);
}

TEST(OcrDriver, DirectWhiteIsZeroBilevelPageKeepsItsSamples)
{
    OCR_REQUIRE_PAGES();
    // 61 x 23 bilevel G4 page stored WhiteIsZero: its bits are written back as stored.
    std::string const path = OutPath("wiz_bilevel.tif");
    int status = 0;
    // Tag 262 is changed after saving, so the stored bits stay and only their meaning flips: the
    // background drawn in white now reads as black, and the rectangle as white.
    Shell(vorlex_test::Python() + " -c \"from PIL import Image, ImageDraw; im=Image.new('1',(61,23),1); "
          "ImageDraw.Draw(im).rectangle((5,5,30,15),fill=0); im.save('" + path + "',compression='group4')\" && "
          "tiffset -s 262 0 " + path,
          &status);
    ASSERT_EQ(status, 0);
    // Taken in a block of its own, which closes the source before the driver opens the same file.
    TBytes stored;
    {
        SDoc source(path);
        CObjectPtr<TIFF::CPage> pPage(source.pDoc->GetPage(1));
        ASSERT_TRUE(pPage);
        ASSERT_EQ(pPage->GetPhotometric(), TIFF::eWhiteIsZero);
        stored = ReadAll(pPage->GetSamples().get());
    }
    // 61 pixels at one bit each need 8 bytes a row, over 23 rows.
    ASSERT_EQ(stored.size(), 8u * 23u);

    TIFF::CInternalEngine engine;
    TIFF::CDocumentOCRParameters params;
    params.m_bPostPages = true;
    bool bOk = false;
    TBytes out = RunDriver(path, &engine, params, &bOk);
    ASSERT_TRUE(bOk);
    std::string const outPath = OutPath("wiz_bilevel_out.tif");
    WriteBytes(outPath, out);
    std::string const info = Shell("tiffinfo " + outPath + " 2>&1");
    EXPECT_NE(info.find("min-is-white"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(Shell("tiffdump " + outPath + " 2>&1").find("41202 (0xa0f2) ASCII"), std::string::npos);
    SDoc written(outPath);
    CObjectPtr<TIFF::CPage> pPage(written.pDoc->GetPage(1));
    ASSERT_TRUE(pPage);
    // Direct mode keeps the interpretation along with the bits. Changing one without the other
    // would turn the picture into its negative.
    EXPECT_EQ(pPage->GetPhotometric(), TIFF::eWhiteIsZero);
    EXPECT_EQ(pPage->GetCompression(), 4);
    EXPECT_EQ(ReadAll(pPage->GetSamples().get()), stored);
    // Pillow reads both pages as the same picture.
    auto const pixels = [](std::string const& file) {
        return Shell(vorlex_test::Python() + " -c \"from PIL import Image; im=Image.open('" + file +
                     "').convert('L'); print(im.getpixel((10,10)), im.getpixel((40,20)), im.tobytes().hex())\"");
    };
    std::string const expected = pixels(path);
    // Pixel (10,10) lies inside the rectangle and is white, while (40,20) is background and black.
    // This fixes what the source shows before the written page is compared with it.
    EXPECT_EQ(expected.rfind("255 0 ", 0), 0u) << expected;
    EXPECT_EQ(pixels(outPath), expected);
}

TEST(OcrDriver, IccProfileCopiedOntoTheWrittenPage)
{
    OCR_REQUIRE_PAGES();
    std::string const icc = "/usr/share/color/icc/sRGB.icc";
    TBytes const profile = ReadBytes(icc);
    // An empty read is taken to mean that the system has no such profile, so the test is skipped.
    if (profile.empty())
        GTEST_SKIP() << icc << " (icc-profiles-free) is needed";
    std::string const path = OutPath("icc_rgb.tif");
    int status = 0;
    Shell(vorlex_test::Python() + " -c \"from PIL import Image; im=Image.new('RGB',(24,16),(200,100,50)); "
          "im.save('" + path + "',icc_profile=open('" + icc + "','rb').read())\"",
          &status);
    ASSERT_EQ(status, 0);
    // Image mode with an engine that keeps the posted image, and direct mode with the
    // built-in engine.
    for (bool bDirect : {false, true}) {
        SCOPED_TRACE(bDirect ? "direct" : "image");
        CRecordingEngine recording;
        TIFF::CInternalEngine internal;
        TIFF::CDocumentOCRParameters params;
        params.m_bPostPages = bDirect;
        bool bOk = false;
        // The cast gives both branches a common type, since neither engine's pointer converts to
        // the other's.
        TBytes out = RunDriver(path, bDirect ? static_cast<TIFF::COCREngine*>(&internal) : &recording, params, &bOk);
        ASSERT_TRUE(bOk);
        std::string const outPath = OutPath(bDirect ? "icc_direct.tif" : "icc_image.tif");
        WriteBytes(outPath, out);
        std::string const info = Shell("tiffinfo " + outPath + " 2>&1");
        EXPECT_NE(info.find("ICC Profile: <present>, " + std::to_string(profile.size()) + " bytes"), std::string::npos)
            << info;
        SDoc written(outPath);
        CObjectPtr<TIFF::CPage> pPage(written.pDoc->GetPage(1));
        ASSERT_TRUE(pPage);
        // The profile must match byte for byte, not just in the length that tiffinfo reports.
        EXPECT_EQ(ReadAll(pPage->GetICCProfile().get()), profile);
        // Pillow reads the same profile from the written page.
        EXPECT_EQ(Shell(vorlex_test::Python() + " -c \"from PIL import Image; print(Image.open('" + outPath +
                        "').info.get('icc_profile') == open('" + icc + "','rb').read())\""),
                  "True\n");
    }
}
