// Rows of Separation and DeviceN spaces through their cache of converted tints: the same
// bytes as the tints run through the tint transform and the alternate's conversion for
// the whole row, for sampled, exponential and calculator transforms, in every row target,
// on rows seen before, in place, and after the black-point setting changes.
#include <rudadu/colour/pdfcolor.h>

#include "document/pdfcolor_testutil.h"

#include <libdoc/doccms.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PDF;

namespace {

// A sampled table of 2 x 2 entries into CMYK, 8 bits a sample.
std::string SampledTable2x2()
{
    std::string data;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            data += static_cast<char>((i * 67 + k * 41 + 13) & 0xFF);
    return data;
}

std::vector<std::string> Objects()
{
    // 2: Separation, sampled into CMYK; 3: its function.
    // 4: Separation, exponential into RGB.
    // 5: Separation, calculator into gray; 6: its function.
    // 7: DeviceN of two, sampled into CMYK; 8: its function.
    // 9: DeviceN of two, calculator into RGB; 10: its function.
    // 11: DeviceN of one, exponential into Lab.
    std::string sampled1;
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k)
            sampled1 += static_cast<char>((i * 53 + k * 29) & 0xFF);
    return {
        "[/Separation /Spot /DeviceCMYK 3 0 R]",
        pdfcolortest::Stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [5] /BitsPerSample 8",
                             sampled1),
        "[/Separation /Ink /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.2 0.5 0.9] /N 2.2 >>]",
        "[/Separation /Gray /DeviceGray 6 0 R]",
        pdfcolortest::Stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ dup mul 1 exch sub }"),
        "[/DeviceN [/A /B] /DeviceCMYK 8 0 R]",
        pdfcolortest::Stream(
            "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [2 2] /BitsPerSample 8",
            SampledTable2x2()),
        "[/DeviceN [/A /B] /DeviceRGB 10 0 R]",
        pdfcolortest::Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                             "{ 2 copy add 2 div 3 1 roll mul exch 0.5 mul 3 1 roll }"),
        "[/DeviceN [/A] [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] "
        "<< /FunctionType 2 /Domain [0 1] /C0 [100 0 0] /C1 [30 60 -40] /N 1 >>]",
    };
}

// Rows of n-byte tints: ramps, runs and repeats, each row partly the one before.
std::vector<std::vector<unsigned char>> Rows(int n, int nWidth)
{
    std::vector<std::vector<unsigned char>> rows;
    for (int y = 0; y < 6; ++y) {
        std::vector<unsigned char> row(static_cast<size_t>(n) * static_cast<size_t>(nWidth));
        for (int x = 0; x < nWidth; ++x)
            for (int c = 0; c < n; ++c) {
                int v = y % 2 == 0 ? (x * (3 + c) + y * 17) : ((x / 7) * 40 + c * 90);
                row[static_cast<size_t>(x * n + c)] = static_cast<unsigned char>(v & 0xFF);
            }
        rows.push_back(row);
    }
    return rows;
}

enum TTarget { eBGRA, eRGB, eCMYK, eGray };

int TargetSize(TTarget t)
{
    return t == eBGRA || t == eCMYK ? 4 : t == eRGB ? 3 : 1;
}

bool Convert(PDF::CColorSpace const* pSpace, TTarget t, unsigned char const* pIn, unsigned char* pOut, int nCount)
{
    switch (t) {
    case eBGRA:
        return pSpace->ColorToRGB(pIn, pOut, nCount, DOC::CCMS::eFmtBGRA8);
    case eRGB:
        return pSpace->ColorToRGB(pIn, pOut, nCount, DOC::CCMS::eFmtRGB8);
    case eCMYK:
        return pSpace->ColorToCMYK(pIn, pOut, nCount);
    default:
        return pSpace->ColorToGray(pIn, pOut, nCount);
    }
}

// The row as it converts without the cache: the whole row through the tint transform
// into alternate samples, then through the alternate.
std::vector<unsigned char> Expected(PDF::CColorSpace const* pSpace, TTarget t, std::vector<unsigned char> const& row,
                                    int nWidth)
{
    PDF::CColorSpace const* pAlternate = pSpace->GetAlternate();
    std::vector<unsigned char> alternate(static_cast<size_t>(pAlternate->GetComponentsPerPixel()) *
                                         static_cast<size_t>(nWidth));
    std::vector<unsigned char> out(static_cast<size_t>(TargetSize(t)) * static_cast<size_t>(nWidth));
    EXPECT_TRUE(pSpace->ColorToAlternate(row.data(), alternate.data(), nWidth));
    EXPECT_TRUE(Convert(pAlternate, t, alternate.data(), out.data(), nWidth));
    return out;
}

} // namespace

TEST(PdfTintRows, CachedRowsGiveTheBytesOfTheUncachedConversion)
{
    pdfcolortest::CObjects doc(Objects());
    ASSERT_TRUE(doc.IsOpen());
    struct TCase {
        int nObject;
        char const* szWhat;
    };
    TCase const cases[] = {{2, "Separation, sampled"},   {4, "Separation, exponential"},
                           {5, "Separation, calculator"}, {7, "DeviceN, sampled"},
                           {9, "DeviceN, calculator"},    {11, "DeviceN, exponential into Lab"}};
    for (TCase const& c : cases) {
        PDF::CColorSpace* pSpace = PDF::CColorSpace::Create(doc.get(), doc.Object(c.nObject));
        ASSERT_NE(pSpace, nullptr) << c.szWhat;
        ASSERT_NE(pSpace->GetAlternate(), nullptr) << c.szWhat;
        int const n = pSpace->GetComponentsPerPixel();
        // Rows shorter and longer than the byte tables of the functions.
        for (int nWidth : {1, 50, 700}) {
            std::vector<std::vector<unsigned char>> const rows = Rows(n, nWidth);
            for (TTarget t : {eBGRA, eRGB, eCMYK, eGray}) {
                // Twice over: the second pass finds its tints cached.
                for (int nPass = 0; nPass < 2; ++nPass) {
                    for (size_t y = 0; y < rows.size(); ++y) {
                        std::vector<unsigned char> const expected = Expected(pSpace, t, rows[y], nWidth);
                        std::vector<unsigned char> out(expected.size());
                        ASSERT_TRUE(Convert(pSpace, t, rows[y].data(), out.data(), nWidth));
                        EXPECT_EQ(out, expected) << c.szWhat << ", width " << nWidth << ", target " << t << ", row "
                                                 << y << ", pass " << nPass;
                    }
                }
            }
            // In place: the row's own buffer, as wide as the widest output.
            std::vector<unsigned char> const expected = Expected(pSpace, eBGRA, rows[0], nWidth);
            std::vector<unsigned char> buffer(std::max(expected.size(), rows[0].size()));
            std::copy(rows[0].begin(), rows[0].end(), buffer.begin());
            ASSERT_TRUE(Convert(pSpace, eBGRA, buffer.data(), buffer.data(), nWidth));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin())) << c.szWhat << ", in place";
        }
    }
}

TEST(PdfTintRows, RowsOfFewRepeatsGiveTheSameBytes)
{
    // Rows whose colours hardly repeat (past them the rows convert directly for a while),
    // then rows of few colours again.
    pdfcolortest::CObjects doc(Objects());
    ASSERT_TRUE(doc.IsOpen());
    PDF::CColorSpace* pSpace = PDF::CColorSpace::Create(doc.get(), doc.Object(7));
    ASSERT_NE(pSpace, nullptr);
    int const nWidth = 256;
    for (int y = 0; y < 160; ++y) {
        std::vector<unsigned char> row(2 * nWidth);
        for (int x = 0; x < nWidth; ++x) {
            bool const bFew = y >= 100 && y % 3 != 0;
            row[static_cast<size_t>(2 * x)] = static_cast<unsigned char>(bFew ? (x / 32) * 30 : x);
            row[static_cast<size_t>(2 * x + 1)] = static_cast<unsigned char>(bFew ? y % 5 : (y * 7 + x * 3) & 0xFF);
        }
        std::vector<unsigned char> const expected = Expected(pSpace, eBGRA, row, nWidth);
        std::vector<unsigned char> out(expected.size());
        ASSERT_TRUE(Convert(pSpace, eBGRA, row.data(), out.data(), nWidth));
        EXPECT_EQ(out, expected) << "row " << y;
    }
}

TEST(PdfTintRows, BlackPointSettingDropsTheCachedTints)
{
    pdfcolortest::CObjects doc(Objects());
    ASSERT_TRUE(doc.IsOpen());
    PDF::CColorSpace* pSpace = PDF::CColorSpace::Create(doc.get(), doc.Object(7));
    ASSERT_NE(pSpace, nullptr);
    DOC::CCMS* pCMS = pSpace->GetCMS();
    ASSERT_NE(pCMS, nullptr);
    bool const bBefore = pCMS->GetBlackPointCompensation();
    std::vector<unsigned char> const row = Rows(2, 300)[1];
    for (bool bOn : {bBefore, !bBefore, bBefore}) {
        pCMS->SetBlackPointCompensation(bOn);
        std::vector<unsigned char> const expected = Expected(pSpace, eBGRA, row, 300);
        std::vector<unsigned char> out(expected.size());
        ASSERT_TRUE(Convert(pSpace, eBGRA, row.data(), out.data(), 300));
        EXPECT_EQ(out, expected) << "black point compensation " << bOn;
    }
    pCMS->SetBlackPointCompensation(bBefore);
}

TEST(PdfTintRows, TintsThatDoNotConvertFailAsBefore)
{
    // A transform of three outputs for a CMYK alternate converts no rows, cached or not.
    pdfcolortest::CObjects doc({"[/DeviceN [/A /B] /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 "
                                "[1 1 1] /N 1 >>]"});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CColorSpace* pSpace = PDF::CColorSpace::Create(doc.get(), doc.Object(2));
    ASSERT_NE(pSpace, nullptr);
    unsigned char const row[8] = {1, 2, 3, 4, 1, 2, 3, 4};
    unsigned char out[16] = {};
    EXPECT_FALSE(pSpace->ColorToRGB(row, out, 4, DOC::CCMS::eFmtBGRA8));
    EXPECT_FALSE(pSpace->ColorToCMYK(row, out, 4));
    EXPECT_FALSE(pSpace->ColorToGray(row, out, 4));
}
