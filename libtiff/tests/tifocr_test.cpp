// The built-in recognition engine: its parameter text, posts and their tokens, and the
// text mask from local thresholds on pages that Pillow writes at test time, with the
// agreement with ImageMagick's local-adaptive threshold reported.
#include "tif_ocrpages.h"
#include "tif_testutil.h"
#include "vorlex_test_records.h"

#include <libtiff/tifocr.h>

#include <cstring>

using namespace tiftest;
using TIFF::CInternalEngine;

namespace {

TEST(OcrEngineParams, Parsing)
{
    struct {
        char const* text;
        bool ok;
        bool pictures, blank, noMask;
        double margin;
        char const* logged; // the name in the unknown-parameter message, or null
    } const cases[] = {
        {"", true, false, false, false, 0.02, nullptr},
        {"RecognizePictures=true;", true, true, false, false, 0.02, nullptr},
        {"RecognizePictures=TRUE", true, true, false, false, 0.02, nullptr},
        {"RecognizePictures=yes", true, false, false, false, 0.02, nullptr},
        {"recognizepictures=true", false, false, false, false, 0.02, "recognizepictures"},
        {"RecognizePictures=true;Foo=1;DisableMaskEmbedding=true", false, true, false, false, 0.02, "Foo"},
        {"BlankPageMargin=0.05", true, false, false, false, 0.05, nullptr},
        {"BlankPageMargin=abc", true, false, false, false, 0.0, nullptr},
        {"BlankPageMargin= 0.1x ,RecognizeBlankPages = True", true, false, true, false, 0.1, nullptr},
        {"DisableMaskEmbedding=true,RecognizeBlankPages=true", true, false, true, true, 0.02, nullptr},
        {"true", false, false, false, false, 0.02, ""},
        {";;,,", true, false, false, false, 0.02, nullptr},
        // An empty value leaves the name pending for the next value.
        {"RecognizePictures=;true", true, true, false, false, 0.02, nullptr},
        // A control character or a high byte drops the token read so far.
        {"XX\x01RecognizePictures=true", true, true, false, false, 0.02, nullptr},
        {"RecognizePictures=fa\xC3lse", true, false, false, false, 0.02, nullptr},
        {"RecognizePictures=tr\x7Fue", true, false, false, false, 0.02, nullptr},
    };
    for (auto const& c : cases) {
        vorlex_test::CLogCapture log({"libtiff"});
        CInternalEngine engine;
        EXPECT_EQ(engine.SetParams(c.text), c.ok) << c.text;
        EXPECT_EQ(engine.GetRecognizePictures(), c.pictures) << c.text;
        EXPECT_EQ(engine.GetRecognizeBlankPages(), c.blank) << c.text;
        EXPECT_EQ(engine.GetDisableMaskEmbedding(), c.noMask) << c.text;
        EXPECT_DOUBLE_EQ(engine.GetBlankPageMargin(), c.margin) << c.text;
        if (c.logged)
            EXPECT_TRUE(log.Contains(std::string("No ocr parameter \"") + c.logged + "\" available.")) << c.text;
        else
            EXPECT_TRUE(log.Messages().empty()) << c.text;
    }
    CInternalEngine engine;
    EXPECT_FALSE(engine.SetParams(nullptr));
    EXPECT_TRUE(engine.IsValid());
    EXPECT_EQ(engine.GetLastErrorDescription(), nullptr);
    EXPECT_EQ(engine.GetLastErrorType(), 0);
    EXPECT_TRUE(engine.SetLanguages("deu"));
}

// The bits of a mask row as 0/1 characters.
std::string MaskRow(TIFF::COCRImage const* pMask, int y)
{
    std::string s;
    for (int x = 0; x < pMask->m_nWidth; ++x)
        s += (pMask->m_pSamples[y * pMask->m_nBytesPerRow + x / 8] & (0x80 >> (x % 8))) ? '1' : '0';
    return s;
}

TEST(OcrEngine, PostsAndTokens)
{
    OCR_REQUIRE_PAGES();
    SDoc doc(OcrPage("rgb_dots0.tif"));
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);

    CInternalEngine engine;
    TIFF::COCRImage image;
    ASSERT_TRUE(image.Allocate(8, 8, 8));
    EXPECT_EQ(engine.Post(&image, true), 0);
    EXPECT_EQ(engine.Poll(0, true), 2);

    // Defaults: only the mask.
    EXPECT_EQ(engine.Post(pPage, true), 2);
    EXPECT_EQ(engine.Poll(2, true), 0);
    TIFF::COCRImage* pMask = engine.GetMask(2);
    ASSERT_NE(pMask, nullptr);
    EXPECT_EQ(pMask->m_nWidth, 833);
    EXPECT_EQ(pMask->m_nBitsPerPixel, 1);
    EXPECT_EQ(engine.GetImage(2), nullptr);
    EXPECT_FALSE(engine.GetResult(2)->GetIsBlank());
    EXPECT_EQ(engine.GetResult(2)->GetCount(), 0);
    // A second post without Clear is refused and keeps the first page's outcome.
    EXPECT_EQ(engine.Post(pPage, true), 0);
    EXPECT_EQ(engine.Post(pPage, false), 1);
    EXPECT_EQ(engine.GetMask(2), pMask);
    engine.Clear(2);
    EXPECT_EQ(engine.GetMask(2), nullptr);
    EXPECT_EQ(engine.Poll(2, true), 2);

    // Blank pages: token 2, the flag, nothing else.
    ASSERT_TRUE(engine.SetParams("RecognizeBlankPages=true"));
    EXPECT_EQ(engine.Post(pPage, true), 2);
    EXPECT_TRUE(engine.GetResult(2)->GetIsBlank());
    EXPECT_EQ(engine.GetMask(2), nullptr);
    engine.Clear(2);
    EXPECT_FALSE(engine.GetResult(2)->GetIsBlank());

    SDoc dots(OcrPage("rgb_dots21.tif"));
    EXPECT_EQ(engine.Post(dots.pDoc->GetPage(1), true), 2);
    EXPECT_FALSE(engine.GetResult(2)->GetIsBlank());
    EXPECT_NE(engine.GetMask(2), nullptr);
    engine.Clear(2);

    // A failing blank-page test fails the post; the page stays posted until Clear.
    {
        vorlex_test::CLogCapture log({"libtiff"});
        ASSERT_TRUE(engine.SetParams("BlankPageMargin=0.7"));
        EXPECT_EQ(engine.Post(pPage, true), 0);
        EXPECT_TRUE(log.Contains("Couldn't calculate if page is empty."));
        EXPECT_EQ(engine.Poll(0, true), 0);
        engine.Clear(0);
    }
    // Mask embedding off: nothing to do.
    ASSERT_TRUE(engine.SetParams("RecognizeBlankPages=false,DisableMaskEmbedding=true"));
    EXPECT_EQ(engine.Post(pPage, true), 2);
    EXPECT_EQ(engine.GetMask(2), nullptr);
    engine.Clear(2);

    // Picture regions on a uniform page: none, a successful post.
    {
        ASSERT_TRUE(engine.SetParams("RecognizePictures=true"));
        EXPECT_EQ(engine.Post(pPage, true), 2);
        EXPECT_EQ(engine.GetResult(2)->GetCount(), 0);
        EXPECT_TRUE(engine.GetRectangles().empty());
        engine.Clear(2);
    }
}

TEST(OcrMask, PageKindsAndShapes)
{
    OCR_REQUIRE_PAGES();
    // Not supported: the information message, a successful post, no mask.
    for (char const* name : {"gray_wiz.tif", "bilevel_g4.tif", "palette.tif"}) {
        vorlex_test::CLogCapture log({"libtiff"});
        SDoc doc(OcrPage(name));
        CInternalEngine engine;
        EXPECT_EQ(engine.Post(doc.pDoc->GetPage(1), true), 2) << name;
        EXPECT_EQ(engine.GetMask(2), nullptr) << name;
        EXPECT_TRUE(log.Contains("For given image, computing mask is not supported.")) << name;
    }
    // A uniform page: every threshold is the page's value, every pixel 1.
    {
        CInternalEngine engine;
        SDoc white(OcrPage("rgb_dots0.tif"));
        ASSERT_EQ(engine.Post(white.pDoc->GetPage(1), true), 2);
        TIFF::COCRImage* pMask = engine.GetMask(2);
        ASSERT_NE(pMask, nullptr);
        for (uint64_t i = 0; i < pMask->GetSampleSize(); ++i)
            if (pMask->m_pSamples[i] != (i % static_cast<uint64_t>(pMask->m_nBytesPerRow) ==
                                                 static_cast<uint64_t>(pMask->m_nBytesPerRow - 1)
                                             ? 0x80
                                             : 0xFF)) {
                ADD_FAILURE() << "byte " << i << " is " << int(pMask->m_pSamples[i]);
                break;
            }
    }
    // Width 13: two bytes a row, the last three bits 0.
    {
        SDoc doc(OcrPage("width13.tif"));
        CInternalEngine engine;
        ASSERT_EQ(engine.Post(doc.pDoc->GetPage(1), true), 2);
        TIFF::COCRImage* pMask = engine.GetMask(2);
        ASSERT_NE(pMask, nullptr);
        EXPECT_EQ(pMask->m_nBytesPerRow, 2);
        EXPECT_EQ(pMask->m_dXResolution, 0);
        for (int y = 0; y < 9; ++y) {
            EXPECT_EQ(pMask->m_pSamples[2 * y], 0xFF);
            EXPECT_EQ(pMask->m_pSamples[2 * y + 1], 0xF8);
        }
    }
    // 20 x 20 (3 x 3 blocks): block (0, 0) holds the dark square, the others take its
    // threshold; no smoothing, with the message.
    {
        vorlex_test::CLogCapture log({"libtiff"});
        SDoc doc(OcrPage("small20.tif"));
        CInternalEngine engine;
        ASSERT_EQ(engine.Post(doc.pDoc->GetPage(1), true), 2);
        EXPECT_TRUE(log.Contains("Image too small in order to apply filtering on its mask."));
        TIFF::COCRImage* pMask = engine.GetMask(2);
        ASSERT_NE(pMask, nullptr);
        for (int y = 0; y < 20; ++y) {
            std::string expected(20, '1');
            if (y >= 2 && y <= 5)
                expected.replace(2, 4, "0000");
            EXPECT_EQ(MaskRow(pMask, y), expected) << y;
        }
        TIFF::CMatrix<unsigned char> map(3, 3);
        ASSERT_TRUE(engine.DetermineLocalThresholds(map, 99));
        // Block (0, 0): 16 pixels of 10 and 48 of 230, split between them; the interior
        // entry takes it, the edges take the interior, the far corners keep the default.
        int const expected[3][3] = {{120, 120, 99}, {120, 120, 120}, {99, 120, 99}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(map.At(x, y), expected[y][x]) << x << "," << y;
    }
}

TEST(OcrMask, TextPages)
{
    OCR_REQUIRE_PAGES();
    for (char const* name : {"text.tif", "text_gray.tif"}) {
        SDoc doc(OcrPage(name));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        CInternalEngine engine;
        ASSERT_EQ(engine.Post(pPage, true), 2) << name;
        TIFF::COCRImage* pMask = engine.GetMask(2);
        ASSERT_NE(pMask, nullptr);
        // Glyph cores (well darker than any paper) are 0, clean paper is 1.
        TBytes const samples = ReadAll(pPage->GetSamples().get());
        int const spp = pPage->GetSamplesPerPixel();
        int const w = pPage->GetWidth(), h = pPage->GetHeight();
        ASSERT_EQ(samples.size(), static_cast<size_t>(w * h * spp));
        int64_t nInk = 0, nInkWrong = 0, nPaper = 0, nPaperWrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char const* p = &samples[static_cast<size_t>((y * w + x) * spp)];
                int const v = spp == 3 ? (306 * p[0] + 601 * p[1] + 116 * p[2] + 512) >> 10 : p[0];
                bool const bit = pMask->m_pSamples[y * pMask->m_nBytesPerRow + x / 8] & (0x80 >> (x % 8));
                if (v < 70) {
                    ++nInk;
                    nInkWrong += bit ? 1 : 0;
                } else if (v >= 240) {
                    ++nPaper;
                    nPaperWrong += bit ? 0 : 1;
                }
            }
        EXPECT_GT(nInk, 5000) << name;
        EXPECT_EQ(nInkWrong, 0) << name;
        EXPECT_EQ(nPaperWrong, 0) << name << " of " << nPaper;

        // ImageMagick's local-adaptive threshold on the same page, for the record.
        if (vorlex_test::HaveTool("convert")) {
            std::string const pbm = OutPath(std::string(name) + ".lat.pgm");
            std::string const cmd = "convert " + vorlex_test::ShellQuote(OcrPage(name)) +
                                    " -colorspace gray -lat 25x25-5% -depth 8 " + vorlex_test::ShellQuote(pbm);
            int status = 0;
            Shell(cmd, &status);
            TBytes const pgm = ReadBytes(pbm);
            size_t const nPixels = static_cast<size_t>(w * h);
            if (status == 0 && pgm.size() >= nPixels) {
                unsigned char const* pLat = pgm.data() + (pgm.size() - nPixels);
                int64_t nSame = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        bool const ours = pMask->m_pSamples[y * pMask->m_nBytesPerRow + x / 8] & (0x80 >> (x % 8));
                        nSame += ours == (pLat[y * w + x] > 127) ? 1 : 0;
                    }
                double const agreement = 100.0 * static_cast<double>(nSame) / static_cast<double>(nPixels);
                std::printf("%s: %.2f %% of the pixels agree with convert -lat 25x25-5%%\n", name, agreement);
                RecordProperty(std::string("lat_agreement_") + (spp == 3 ? "rgb" : "gray"), std::to_string(agreement));
            }
        }
    }
}

TEST(OcrMask, ThresholdFailures)
{
    OCR_REQUIRE_PAGES();
    vorlex_test::CLogCapture log({"libtiff"});
    CInternalEngine engine;
    TIFF::CMatrix<unsigned char> map(3, 3);
    // Nothing posted.
    EXPECT_FALSE(engine.ComputeMask());
    EXPECT_FALSE(engine.DetermineLocalThresholds(map, 128));

    SDoc doc(OcrPage("small20.tif"));
    ASSERT_EQ(engine.Post(doc.pDoc->GetPage(1), true), 2);
    // A map with more block rows than the page has bands runs out of samples.
    TIFF::CMatrix<unsigned char> tall(3, 6);
    EXPECT_FALSE(engine.DetermineLocalThresholds(tall, 128));
    EXPECT_TRUE(log.Contains("Couldn't read from samples."));
    // A map wider than the page is refused before anything is read.
    TIFF::CMatrix<unsigned char> wide(9, 3);
    EXPECT_FALSE(engine.DetermineLocalThresholds(wide, 128));
    // A map of one block row computes nothing and takes the default everywhere.
    TIFF::CMatrix<unsigned char> flat(3, 1);
    EXPECT_TRUE(engine.DetermineLocalThresholds(flat, 77));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(flat.At(x, 0), 77);
}

} // namespace
