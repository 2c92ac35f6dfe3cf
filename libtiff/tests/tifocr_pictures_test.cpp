// Picture regions found by the built-in engine on colour pages that Pillow draws at test
// time (text in a TrueType font, photographs pasted at known rectangles), and the pieces of
// the detection on hand-made input.
#include "tif_testutil.h"
#include "vorlex_test_records.h"

#include <libtiff/tifocr.h>
#include <libtiff/tifocrhelper.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

using namespace tiftest;
using TIFF::CInternalEngine;

namespace {

std::string const& PicturePagesDir()
{
    static std::string const dir = [] {
        int status = 0;
        vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import PIL' 2>/dev/null", &status);
        if (status != 0)
            return std::string();
        return ScriptFixtureDir("tif_ocrpictures.py", {"flock"});
    }();
    return dir;
}

#define PICTURE_REQUIRE_PAGES()                                                                                        \
    if (PicturePagesDir().empty())                                                                                     \
    GTEST_SKIP() << "python3 with Pillow (python3-pil) is needed for the pages"

using TRect = std::array<int32_t, 4>;

std::vector<TRect> ParseRects(std::string const& s)
{
    std::vector<TRect> rects;
    if (s == "-")
        return rects;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ';')) {
        TRect r{};
        EXPECT_EQ(std::sscanf(item.c_str(), "%d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3]), 4) << item;
        rects.push_back(r);
    }
    return rects;
}

std::string Show(TRect const& r)
{
    return std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
           std::to_string(r[3]);
}

// Every edge of every picture within 22 pixels of the truth; the result holds one picture
// per rectangle and the mask is set behind each.
TEST(OcrPictures, PagesWithKnownRectangles)
{
    PICTURE_REQUIRE_PAGES();
    std::stringstream index(vorlex_test::ReadFile(PicturePagesDir() + "/index"));
    std::string name, rects;
    int nPages = 0;
    while (index >> name >> rects) {
        ++nPages;
        std::vector<TRect> const expected = ParseRects(rects);
        SDoc doc(PicturePagesDir() + "/" + name);
        ASSERT_NE(doc.pDoc, nullptr) << name;
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr) << name;
        CInternalEngine engine;
        ASSERT_TRUE(engine.SetParams("RecognizePictures=true")) << name;
        ASSERT_EQ(engine.Post(pPage, true), 2) << name;
        auto const& found = engine.GetRectangles();
        std::string shown;
        for (auto const& r : found)
            shown += Show(r) + " ";
        ASSERT_EQ(found.size(), expected.size()) << name << ": " << shown;
        TIFF::COCRResult* pResult = engine.GetResult(2);
        ASSERT_EQ(pResult->GetCount(), static_cast<int32_t>(expected.size())) << name;
        TIFF::COCRImage* pMask = engine.GetMask(2);
        ASSERT_NE(pMask, nullptr) << name;
        for (size_t i = 0; i < expected.size(); ++i) {
            for (int e = 0; e < 4; ++e)
                EXPECT_LE(std::abs(found[i][e] - expected[i][e]), 22)
                    << name << " picture " << i << " edge " << e << ": " << Show(found[i]) << " vs "
                    << Show(expected[i]);
            auto* pPicture = dynamic_cast<TIFF::COcrPicture*>(pResult->GetAt(static_cast<int32_t>(i)));
            ASSERT_NE(pPicture, nullptr) << name;
            EXPECT_EQ(pPicture->m_nLeft, found[i][0]);
            EXPECT_EQ(pPicture->m_nTop, found[i][1]);
            EXPECT_EQ(pPicture->m_nRight, found[i][2]);
            EXPECT_EQ(pPicture->m_nBottom, found[i][3]);
            // The mask is 1 (background) all over the picture.
            int const cx = (found[i][0] + found[i][2]) / 2;
            int const cy = (found[i][1] + found[i][3]) / 2;
            EXPECT_TRUE(pMask->m_pSamples[cy * pMask->m_nBytesPerRow + cx / 8] & (0x80 >> (cx % 8))) << name;
        }
    }
    EXPECT_GE(nPages, 10);
}

TEST(OcrPictures, UnsupportedPage)
{
    PICTURE_REQUIRE_PAGES();
    vorlex_test::CLogCapture log({"libtiff"});
    SDoc doc(PicturePagesDir() + "/gray_text.tif");
    CInternalEngine engine;
    ASSERT_TRUE(engine.SetParams("RecognizePictures=true"));
    EXPECT_EQ(engine.Post(doc.pDoc->GetPage(1), true), 2);
    EXPECT_TRUE(log.Contains("For given image, identifying picture regions is not supported."));
    EXPECT_TRUE(engine.GetRectangles().empty());
    EXPECT_EQ(engine.GetResult(2)->GetCount(), 0);
}

// Samples that end early fail the detection and so the post; no picture is added.
TEST(OcrPictures, TruncatedSamples)
{
    PICTURE_REQUIRE_PAGES();
    TBytes bytes = ReadBytes(PicturePagesDir() + "/one_photo.tif");
    ASSERT_GT(bytes.size(), 4000000u);
    int nRan = 0;
    for (size_t nKeep : {bytes.size() / 2, bytes.size() - 1000}) {
        vorlex_test::CLogCapture log({"libtiff"});
        SDoc doc(TBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(nKeep)));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        if (!pPage)
            continue; // the reader may refuse the page outright
        ++nRan;
        CInternalEngine engine;
        ASSERT_TRUE(engine.SetParams("RecognizePictures=true"));
        EXPECT_EQ(engine.Post(pPage, true), 0) << nKeep;
        EXPECT_TRUE(log.Contains("Couldn't identify picture regions.")) << nKeep;
        EXPECT_TRUE(log.Contains("Couldn't calculate median color") || log.Contains("Couldn't read from samples."))
            << nKeep;
        EXPECT_EQ(engine.GetResult(0)->GetCount(), 0) << nKeep;
        engine.Clear(0);
    }
    EXPECT_GT(nRan, 0);
}

TEST(OcrPictures, GetEdge)
{
    unsigned char white[44];
    std::memset(white, 255, sizeof(white));
    EXPECT_EQ(CInternalEngine::GetEdge(white, 44, 1), 0);
    EXPECT_EQ(CInternalEngine::GetEdge(white, 44, 0), 44);
    EXPECT_EQ(CInternalEngine::GetEdge(white, 22, 0), 22);
    // A white margin, then a step down at 20: the strongest step after the margin.
    unsigned char step[44];
    for (int i = 0; i < 44; ++i)
        step[i] = i < 20 ? 250 : 60;
    EXPECT_EQ(CInternalEngine::GetEdge(step, 44, 0), 20);
    EXPECT_EQ(CInternalEngine::GetEdge(step, 44, 1), 20);
    // A weak step near a border snaps to 0; away from it the position after the margin stays.
    unsigned char weak[22];
    for (int i = 0; i < 22; ++i)
        weak[i] = i < 10 ? 200 : 180;
    EXPECT_EQ(CInternalEngine::GetEdge(weak, 22, 1), 0);
    EXPECT_EQ(CInternalEngine::GetEdge(weak, 22, 0), 10);
    EXPECT_EQ(CInternalEngine::GetEdge(weak, 1, 1), 0);
    EXPECT_EQ(CInternalEngine::GetEdge(nullptr, 0, 1), 0);
}

TEST(OcrPictures, RectanglesFromBlocks)
{
    struct {
        int cols, rows;
        std::vector<TRect> areas; // blocks set to 1
        std::vector<TRect> expected;
    } const cases[] = {
        {40, 40, {{5, 5, 15, 15}}, {{5, 5, 15, 15}}},
        // An L shape: one box.
        {40, 40, {{2, 2, 4, 20}, {2, 18, 20, 20}}, {{2, 2, 20, 20}}},
        // A U shape joins two labels that met late.
        {40, 40, {{2, 2, 4, 20}, {10, 2, 12, 20}, {2, 18, 12, 20}}, {{2, 2, 12, 20}}},
        // Boxes that touch only at a corner are merged; apart ones are not.
        {40, 40, {{0, 0, 5, 5}, {5, 5, 10, 10}, {20, 0, 30, 10}}, {{0, 0, 10, 10}, {20, 0, 30, 10}}},
        // A later box overlapping an earlier one's box merges, and the merge chains.
        {40, 40, {{0, 0, 2, 30}, {0, 28, 30, 30}, {5, 5, 10, 10}, {25, 0, 27, 20}}, {{0, 0, 30, 30}}},
        {3, 1, {}, {}},
    };
    for (auto const& c : cases) {
        TIFF::CMatrix<unsigned char> map(c.cols, c.rows);
        for (auto const& a : c.areas)
            for (int y = a[1]; y < a[3]; ++y)
                for (int x = a[0]; x < a[2]; ++x)
                    map.At(x, y) = 1;
        map.At(c.cols - 1, c.rows - 1) = map.At(c.cols - 1, c.rows - 1) ? 1 : 2; // only 1 counts
        CInternalEngine::TRectangles rects;
        CInternalEngine::GetRectangles(map, rects);
        EXPECT_EQ(rects, c.expected) << c.cols << "x" << c.rows << " first " << (rects.empty() ? "" : Show(rects[0]));
    }
    CInternalEngine::TRectangles sizes = {{0, 0, 8, 8}, {0, 0, 7, 20}, {0, 0, 20, 7}, {3, 4, 12, 13}};
    CInternalEngine::RulingOutRectangles(sizes);
    EXPECT_EQ(sizes, (CInternalEngine::TRectangles{{0, 0, 8, 8}, {3, 4, 12, 13}}));
}

TEST(OcrPictures, AntiAliasing)
{
    // Two flat classes with a few transition values: sharp once they are left out.
    unsigned char aa[64];
    for (int i = 0; i < 64; ++i)
        aa[i] = i < 30 ? 20 : i < 34 ? static_cast<unsigned char>(60 + 30 * (i - 30)) : 230;
    EXPECT_TRUE(CInternalEngine::DeAntiAliasing(aa, 31, 17));
    // An even ramp stays blurred.
    unsigned char ramp[64];
    for (int i = 0; i < 64; ++i)
        ramp[i] = static_cast<unsigned char>(3 * i + 20);
    EXPECT_FALSE(CInternalEngine::DeAntiAliasing(ramp, 31, 17));
    EXPECT_FALSE(CInternalEngine::DeAntiAliasing(ramp, 31, 21));
    // Flat values give undefined ratios and no verdict of sharpness.
    unsigned char flat[64];
    std::memset(flat, 100, sizeof(flat));
    EXPECT_FALSE(CInternalEngine::DeAntiAliasing(flat, 31, 17));
    EXPECT_FALSE(CInternalEngine::DeAntiAliasing(ramp, 63, 17));
    EXPECT_FALSE(CInternalEngine::DeAntiAliasing(ramp, -1, 17));
}

} // namespace
