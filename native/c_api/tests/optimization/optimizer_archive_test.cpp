// The Archive profile on scans and photographs made at test time from a desktop-base
// photograph (Pillow, img2pdf, pikepdf): colour scans stay in colour (only an image whose
// every pixel is gray becomes gray), no image or file grows, continuous-tone images
// become JPEG 2000 where that is smaller, a compression quality of 1.0 keeps every page
// as pdftoppm rendered it, and Flate still wins where it is the smallest.
#include "vorlex_sdk.h"

#include <vorlex_test_env.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>


#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

std::string const c_szPhoto = "/usr/share/desktop-base/softwaves-theme/grub/grub-16x9.png";

using vorlex_test::FileSize;

std::string Script()
{
    return vorlex_test::SourceDir() + "/optimizer_archive_fixtures.py";
}

std::string Helper(std::string const& args)
{
    std::string out = RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " " + args + " 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// One image as the helper lists it.
struct SImage {
    int nWidth = 0;
    int nHeight = 0;
    int nComponents = 0;
    std::string filter;
    long long nLength = 0;
};

SImage OnlyImage(std::string const& pdf)
{
    std::istringstream in(Helper("images " + ShellQuote(pdf)));
    SImage image;
    in >> image.nWidth >> image.nHeight >> image.nComponents;
    std::string rest;
    std::getline(in, rest);
    size_t const nLast = rest.find_last_of(' ');
    if (nLast != std::string::npos) {
        image.nLength = std::atoll(rest.c_str() + nLast + 1);
        image.filter = rest.substr(1, nLast - 1);
    }
    return image;
}

class Archive : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = vorlex_test::NewScratchFolder("optimizer-archive");
        if (FileSize(c_szPhoto) <= 0 || !vorlex_test::HaveTool("pdftoppm"))
            return;
        int iStatus = 0;
        RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " make " + ShellQuote(s_folder) + " 2>&1", &iStatus);
        s_bMade = iStatus == 0;
    }
    void SetUp() override
    {
        if (!s_bMade)
            GTEST_SKIP() << "needs " << c_szPhoto << ", pdftoppm and /usr/bin/python3 with PIL, img2pdf and pikepdf";
        Vorlex_Initialize();
    }
    void TearDown() override { Vorlex_Uninitialize(); }
    static std::string In(std::string const& name) { return s_folder + "/" + name; }
    static std::string s_folder;
    static bool s_bMade;
};

std::string Archive::s_folder;
bool Archive::s_bMade = false;

// The Archive profile (optionally at another compression quality), or the Web profile.
bool Optimize(std::string const& in, std::string const& out, bool bWeb = false, double dQuality = -1)
{
    TVorlexSys_StreamDescriptor inDesc{}, outDesc{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&inDesc, in.c_str(), 1))
        return false;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&outDesc, out.c_str(), 0)) {
        VorlexSys_PathStreamDescriptor_Close(&inDesc);
        return false;
    }
    TVorlexOptimizationProfiles_Profile* const pProfile =
        bWeb ? reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Web_New())
             : reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Archive_New());
    bool bDone = pProfile != nullptr;
    if (bDone && dQuality >= 0) {
        TVorlexOptimization_ImageRecompressionOptions* const pOptions =
            VorlexOptimizationProfiles_Profile_GetImageRecompressionOptions(pProfile);
        bDone = pOptions && VorlexOptimization_ImageRecompressionOptions_SetCompressionQuality(pOptions, dQuality);
        if (pOptions)
            Vorlex_Release(pOptions);
    }
    TVorlexPdf_Document* const pDocument = bDone ? VorlexPdf_Document_OpenA(&inDesc, nullptr) : nullptr;
    TVorlexOptimization_Optimizer* const pOptimizer = VorlexOptimization_Optimizer_New();
    TVorlexPdf_Document* const pResult =
        pDocument ? VorlexOptimization_Optimizer_OptimizeDocument(pOptimizer, pDocument, &outDesc, pProfile, nullptr)
                  : nullptr;
    bDone = pResult != nullptr;
    if (pResult)
        Vorlex_Release(pResult);
    if (pDocument)
        Vorlex_Release(pDocument);
    Vorlex_Release(pOptimizer);
    if (pProfile)
        Vorlex_Release(pProfile);
    VorlexSys_PathStreamDescriptor_Close(&outDesc);
    VorlexSys_PathStreamDescriptor_Close(&inDesc);
    return bDone;
}

// Scans and a photograph: each output no larger than its input, file and image; colour
// stays colour unless every pixel is gray; continuous-tone images that JPEG 2000 at
// quality 83 makes smaller are written so (lossy: the page renders differently).
TEST_F(Archive, KeepsColourScansInColourAndNeverGrowsThem)
{
    struct SCase {
        char const* szName;
        int nComponents; // of the output image: 0 for gray or colour
    };
    for (SCase const& c : {SCase{"colour", 3}, SCase{"grayish", 3}, SCase{"coarse", 3}, SCase{"gray-rgb", 0},
                           SCase{"photo", 3}}) {
        SCOPED_TRACE(c.szName);
        std::string const in = In(std::string(c.szName) + ".pdf");
        std::string const out = In(std::string(c.szName) + ".archive.pdf");
        ASSERT_TRUE(Optimize(in, out));
        EXPECT_LE(FileSize(out), FileSize(in));
        SImage const before = OnlyImage(in);
        SImage const after = OnlyImage(out);
        EXPECT_EQ(after.nWidth, before.nWidth);
        EXPECT_EQ(after.nHeight, before.nHeight);
        EXPECT_LE(after.nLength, before.nLength);
        if (c.nComponents != 0) {
            EXPECT_EQ(after.nComponents, c.nComponents);
        } else {
            EXPECT_TRUE(after.nComponents == 1 || after.nComponents == 3) << after.nComponents;
        }
        EXPECT_EQ(after.filter, "/JPXDecode");
        EXPECT_NE(Helper("diff " + ShellQuote(in) + " " + ShellQuote(out)), "0");
    }
    // The red mark of the gray-looking scan is still red on the page.
    std::istringstream mark(Helper("pixel " + ShellQuote(In("grayish.archive.pdf")) + " 403 103"));
    int r = 0, g = 0, b = 0;
    mark >> r >> g >> b;
    EXPECT_GT(r - g, 100) << r << " " << g << " " << b;
    EXPECT_GT(r - b, 100) << r << " " << g << " " << b;
}

// At a compression quality of 1.0 the JPEG 2000 attempt is reversible: every page
// renders as its input did, and still no image grows.
TEST_F(Archive, AtFullQualityIsLossless)
{
    for (char const* szName : {"colour", "gray-rgb", "photo", "flat"}) {
        SCOPED_TRACE(szName);
        std::string const in = In(std::string(szName) + ".pdf");
        std::string const out = In(std::string(szName) + ".archive-q1.pdf");
        ASSERT_TRUE(Optimize(in, out, false, 1.0));
        EXPECT_EQ(Helper("diff " + ShellQuote(in) + " " + ShellQuote(out)), "0");
        EXPECT_LE(OnlyImage(out).nLength, OnlyImage(in).nLength);
    }
}

// Flate is tried last and may be left out where it cannot win; where it is the smallest
// (flat colour bands stored without a predictor) Archive and Web still write it, lossless.
TEST_F(Archive, FlateWinsWhereItIsSmallest)
{
    for (bool const bWeb : {false, true}) {
        SCOPED_TRACE(bWeb);
        std::string const out = In(bWeb ? "flat.web.pdf" : "flat.archive.pdf");
        ASSERT_TRUE(Optimize(In("flat.pdf"), out, bWeb));
        SImage const before = OnlyImage(In("flat.pdf"));
        SImage const after = OnlyImage(out);
        EXPECT_EQ(after.filter, "/FlateDecode");
        EXPECT_LT(after.nLength * 2, before.nLength) << after.nLength << " against " << before.nLength;
        EXPECT_EQ(Helper("diff " + ShellQuote(In("flat.pdf")) + " " + ShellQuote(out)), "0");
    }
}

} // namespace
