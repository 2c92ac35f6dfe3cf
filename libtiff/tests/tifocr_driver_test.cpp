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
    unsigned short const* GetLastErrorDescription() override { return reinterpret_cast<unsigned short const*>(u"no"); }
    bool SetLanguages(char const*) override { return true; }
    bool SetParams(char const*) override { return true; }
    TToken Post(TIFF::COCRImage*, bool) override { ++m_nPosts; return 0; }
    int32_t Poll(TToken, bool) override { return 2; }
    TIFF::COCRResult* GetResult(TToken) override { return nullptr; }
    TIFF::COCRImage* GetImage(TToken) override { return nullptr; }
    TIFF::COCRImage* GetMask(TToken) override { return nullptr; }
    void Clear(TToken) override { ++m_nClears; }
    int m_nPosts = 0;
    int m_nClears = 0;
};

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
        if (pPages) {
            XML::CDocument* pXml = pDriver->GetOcrXml();
            *pPages = pXml ? 0 : -1;
            if (pXml)
                for (XML::CNode* p = pXml->_GetDocumentElement()->GetFirstChild(); p; p = p->GetNextSibling())
                    ++*pPages;
        }
    }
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
    CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(nullptr, nullptr, true));
    TIFF::CDocumentOCRProcessor driver(params, pTarget.get(), &engine);
    EXPECT_EQ(driver.GetOcrXml(), nullptr);
}

TEST(OcrDriver, DirectRgbPageWithMask)
{
    OCR_REQUIRE_PAGES();
    TIFF::CInternalEngine engine;
    TIFF::CDocumentOCRParameters params;
    params.m_bPostPages = true;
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
    while (!xml.empty() && xml.back() == 0)
        xml.pop_back();
    TIFF::COCRResult result;
    TIFF::COCRImageDescr page;
    EXPECT_TRUE(result.LoadFromXML(MemoryOf(xml).get(), &page, nullptr, nullptr));
    EXPECT_EQ(page.m_nWidth, 833);
    CObjectPtr<TIFF::CImage> pMask = pPage->GetSubImage(0);
    ASSERT_TRUE(pMask);
    EXPECT_EQ(pMask->GetNewSubfileType(), 4);
    EXPECT_EQ(pMask->GetPhotometric(), 4);
    EXPECT_EQ(pMask->GetCompression(), 4);
    EXPECT_EQ(pMask->GetBitsPerSample(), 1);
}

TEST(OcrDriver, UnsupportedPagesCopied)
{
    OCR_REQUIRE_PAGES();
    for (char const* name : {"palette.tif", "gray_alpha.tif"}) {
        CFailingEngine engine;
        bool bOk = false;
        TBytes out = RunDriver(OcrPage(name), &engine, TIFF::CDocumentOCRParameters(), &bOk);
        EXPECT_TRUE(bOk) << name;
        EXPECT_EQ(engine.m_nPosts, 0) << name;
        std::string const path = OutPath(std::string("driver_") + name);
        WriteBytes(path, out);
        EXPECT_EQ(Shell("tiffdump " + path + " 2>&1").find("41202"), std::string::npos) << name;
    }
}

TEST(OcrDriver, FailingEngineStops)
{
    OCR_REQUIRE_PAGES();
    CFailingEngine engine;
    TIFF::CDocumentOCRParameters params;
    bool bOk = true;
    RunDriver(OcrPage("rgb_dots0.tif"), &engine, params, &bOk);
    EXPECT_FALSE(bOk);
    EXPECT_EQ(engine.m_nPosts, 1);
}
