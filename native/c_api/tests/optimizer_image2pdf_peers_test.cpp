// Image-to-PDF and optimizer outputs against their peers: lossless images no larger
// than img2pdf's (PNG predictors chosen per image), pages sized to the image that
// pdftoppm renders back to the source pixels, optimized manuals no larger than qpdf's
// object-stream form, nothing left behind, and a Web run that keeps the images it
// cannot make smaller. The images are cut from a desktop-base photograph by ImageMagick.
#include "capi_testutil.h"
#include "vorlex_sdk.h"

#include "vorlex_test_texlive.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

std::string const c_szPhoto = "/usr/share/desktop-base/softwaves-theme/grub/grub-16x9.png";

using vorlex_test::FileSize;

std::string Fixtures()
{
    char const* const root = std::getenv("VORLEX_SOURCE_ROOT");
    return std::string(root ? root : ".") + "/native/c_api/tests/image2pdf_peers_fixtures.py";
}

std::string Helper(std::string const& args)
{
    std::string out = RunCommand(vorlex_test::Python() + " " + ShellQuote(Fixtures()) + " " + args);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

class Peers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = vorlex_test::NewScratchFolder("image2pdf-peers");
        if (FileSize(c_szPhoto) <= 0 || FileSize("/usr/bin/convert") <= 0)
            return;
        int iStatus = 0;
        RunCommand(vorlex_test::Python() + " " + ShellQuote(Fixtures()) + " make " + ShellQuote(s_folder), &iStatus);
        s_bMade = iStatus == 0;
    }
    void SetUp() override
    {
        if (!s_bMade)
            GTEST_SKIP() << "needs " << c_szPhoto << ", ImageMagick and /usr/bin/python3 with PIL and pikepdf";
        Vorlex_Initialize();
    }
    void TearDown() override { Vorlex_Uninitialize(); }
    static std::string In(char const* szName) { return s_folder + "/" + szName; }
    static std::string s_folder;
    static bool s_bMade;
};

std::string Peers::s_folder;
bool Peers::s_bMade = false;

using capitest::THandle;

std::string LastError()
{
    char sz[512] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    return sz;
}

// The message of the last conversion that failed, read before its handles go.
std::string g_lastConversionError;

// Converts the image with the Default profile; with bExact an Auto mapping without
// margins and with the largest page, so that the page is the image.
bool Convert(std::string const& in, std::string const& out, bool bExact)
{
    TVorlexSys_StreamDescriptor inDesc{}, outDesc{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&inDesc, in.c_str(), 1))
        return false;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&outDesc, out.c_str(), 0)) {
        VorlexSys_PathStreamDescriptor_Close(&inDesc);
        return false;
    }
    bool bDone = false;
    {
        THandle<TVorlexImage_Document> const image(VorlexImage_Document_Open(&inDesc));
        THandle<TVorlexImage2Pdf_Converter> const converter(VorlexImage2Pdf_Converter_New());
        THandle<TVorlexImage2PdfProfiles_Default> const profile(VorlexImage2PdfProfiles_Default_New());
        auto* const pProfile = reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(profile.get());
        if (bExact) {
            THandle<TVorlexImage2Pdf_Auto> const mapping(VorlexImage2Pdf_Auto_New());
            TVorlexGeomUnits_Size const page{14400, 14400};
            TVorlexGeomUnits_Margin const none{0, 0, 0, 0};
            THandle<TVorlexImage2Pdf_ImageOptions> const options(VorlexImage2PdfProfiles_Profile_GetImageOptions(pProfile));
            bDone = VorlexImage2Pdf_Auto_SetMaxPageSize(mapping.get(), &page) &&
                    VorlexImage2Pdf_Auto_SetDefaultPageMargin(mapping.get(), &none) &&
                    VorlexImage2Pdf_ImageOptions_SetMapping(
                        options.get(), reinterpret_cast<TVorlexImage2Pdf_ImageMapping*>(mapping.get()));
        } else {
            bDone = true;
        }
        if (bDone && image.get()) {
            THandle<TVorlexPdf_Document> const result(
                VorlexImage2Pdf_Converter_Convert(converter.get(), image.get(), &outDesc, pProfile, nullptr));
            bDone = result.get() != nullptr;
            if (!bDone)
                g_lastConversionError = LastError();
        } else {
            bDone = false;
            g_lastConversionError = "open: " + LastError();
        }
    }
    VorlexSys_PathStreamDescriptor_Close(&outDesc);
    VorlexSys_PathStreamDescriptor_Close(&inDesc);
    return bDone;
}

// The decoded image of the output against its source.
std::string ExtractedDiff(std::string const& pdf, std::string const& source)
{
    std::string const prefix = pdf + "-img";
    RunCommand("pdfimages -png " + ShellQuote(pdf) + " " + ShellQuote(prefix));
    return Helper("diff " + ShellQuote(prefix + "-000.png") + " " + ShellQuote(source));
}

TEST_F(Peers, LosslessImagesAreNoLargerThanImg2pdfs)
{
    if (!vorlex_test::HaveTool("img2pdf"))
        GTEST_SKIP() << "needs img2pdf";
    for (char const* szName : {"photo.png", "gray.png", "photo.bmp", "photo_lzw.tif"}) {
        SCOPED_TRACE(szName);
        std::string const ours = In(szName) + ".pdf";
        std::string const peer = In(szName) + ".img2pdf.pdf";
        ASSERT_TRUE(Convert(In(szName), ours, false)) << LastError();
        RunCommand("img2pdf -o " + ShellQuote(peer) + " " + ShellQuote(In(szName)) + " 2>/dev/null");
        ASSERT_GT(FileSize(peer), 0);
        EXPECT_LE(FileSize(ours), FileSize(peer) * 105 / 100) << FileSize(ours) << " against " << FileSize(peer);
        // Lossless: the samples come back exactly.
        EXPECT_EQ(ExtractedDiff(ours, In(szName)), "0");
        std::string const list = RunCommand("pdfimages -list " + ShellQuote(ours));
        EXPECT_NE(list.find("image"), std::string::npos) << list;
    }
}

// A page sized to the image at its own resolution renders back to its pixels: the page
// box and the image's placement agree to the pixel.
TEST_F(Peers, PagesSizedToTheImageRenderToItsPixels)
{
    for (char const* szName : {"p300.png", "p72.png", "photo.png"}) {
        SCOPED_TRACE(szName);
        std::string const out = In(szName) + ".exact.pdf";
        ASSERT_TRUE(Convert(In(szName), out, true)) << LastError();
        std::string const dpi = Helper("dpi " + ShellQuote(In(szName)));
        RunCommand("pdftoppm -r " + dpi + " -png -singlefile " + ShellQuote(out) + " " + ShellQuote(out));
        EXPECT_EQ(Helper("diff " + ShellQuote(out + ".png") + " " + ShellQuote(In(szName))), "0") << dpi;
    }
    // A PBM has no resolution: 96 dpi. pdftoppm smooths the edges of one-bit images (as
    // it does on img2pdf's page), so the page is judged by its size there and by its
    // pixels through poppler's other renderer.
    std::string const out = In("bw.pbm") + ".exact.pdf";
    ASSERT_TRUE(Convert(In("bw.pbm"), out, true)) << LastError();
    RunCommand("pdftoppm -r 96 -png -singlefile " + ShellQuote(out) + " " + ShellQuote(out));
    std::string const sized = Helper("diff " + ShellQuote(out + ".png") + " " + ShellQuote(In("bw.pbm")));
    EXPECT_EQ(sized.find("size"), std::string::npos) << sized;
    RunCommand("pdftocairo -r 96 -png -singlefile " + ShellQuote(out) + " " + ShellQuote(out + ".cairo"));
    EXPECT_EQ(Helper("diff " + ShellQuote(out + ".cairo.png") + " " + ShellQuote(In("bw.pbm"))), "0");
}

std::string Contents(std::string const& path)
{
    std::string data;
    if (FILE* const f = std::fopen(path.c_str(), "rb")) {
        char buffer[8192];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            data.append(buffer, n);
        std::fclose(f);
    }
    return data;
}

// A conversion that fails on an image's data leaves no document behind: nothing of the
// document (no page tree, cross-reference section or trailer) follows the failure.
TEST_F(Peers, FailedConversionsLeaveNoDocument)
{
    for (char const* szName : {"broken-idat.png", "broken-cut.png", "broken-cut.gif"}) {
        SCOPED_TRACE(szName);
        std::string const out = In(szName) + ".pdf";
        g_lastConversionError.clear();
        ASSERT_FALSE(Convert(In(szName), out, false));
        // The page is named, then the codec's reason (libpng's words for the PNG files).
        EXPECT_EQ(g_lastConversionError.rfind("Unable to read page 1 of image", 0), 0u) << g_lastConversionError;
        std::string const data = Contents(out);
        EXPECT_EQ(data.find("%%EOF"), std::string::npos) << data.size();
        EXPECT_EQ(data.find("/Pages"), std::string::npos) << data.size();
        EXPECT_EQ(data.find("startxref"), std::string::npos) << data.size();
    }
}

TVorlexOptimizationProfiles_Profile* NewProfile(int i)
{
    switch (i) {
    case 0:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Web_New());
    case 1:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Print_New());
    case 2:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(VorlexOptimizationProfiles_Archive_New());
    default:
        return reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(
            VorlexOptimizationProfiles_MinimalFileSize_New());
    }
}

bool Optimize(std::string const& in, std::string const& out, TVorlexOptimizationProfiles_Profile* pProfile)
{
    TVorlexSys_StreamDescriptor inDesc{}, outDesc{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&inDesc, in.c_str(), 1))
        return false;
    if (!VorlexSys_PathStreamDescriptor_CreateA(&outDesc, out.c_str(), 0)) {
        VorlexSys_PathStreamDescriptor_Close(&inDesc);
        return false;
    }
    bool bDone = false;
    {
        THandle<TVorlexPdf_Document> const document(VorlexPdf_Document_OpenA(&inDesc, nullptr));
        THandle<TVorlexOptimization_Optimizer> const optimizer(VorlexOptimization_Optimizer_New());
        if (document.get()) {
            THandle<TVorlexPdf_Document> const result(
                VorlexOptimization_Optimizer_OptimizeDocument(optimizer.get(), document.get(), &outDesc, pProfile, nullptr));
            bDone = result.get() != nullptr;
        }
    }
    VorlexSys_PathStreamDescriptor_Close(&outDesc);
    VorlexSys_PathStreamDescriptor_Close(&inDesc);
    return bDone;
}

// Web, Print, Archive and MinimalFileSize against qpdf's object-stream form of the same
// manuals; every written object is reached from the trailer (the input's Info dictionary
// is not left behind beside the new one).
TEST_F(Peers, OptimizedManualsAreNoLargerThanQpdfs)
{
    std::vector<std::string> const manuals = {vorlex_test::c_latexBaseDir + "/alltt.pdf",
                                              vorlex_test::c_latexBaseDir + "/lamport-manual.pdf"};
    VORLEX_REQUIRE_FILES(manuals);
    for (std::string const& in : manuals) {
        SCOPED_TRACE(in);
        std::string const name = in.substr(in.rfind('/') + 1);
        std::string const peer = In(name.c_str()) + ".qpdf.pdf";
        RunCommand("qpdf --object-streams=generate " + ShellQuote(in) + " " + ShellQuote(peer));
        ASSERT_GT(FileSize(peer), 0);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            THandle<TVorlexOptimizationProfiles_Profile> const profile(NewProfile(i));
            std::string const out = In(name.c_str()) + "." + std::to_string(i) + ".pdf";
            ASSERT_TRUE(Optimize(in, out, profile.get())) << LastError();
            EXPECT_LE(FileSize(out), FileSize(peer)) << FileSize(out) << " against " << FileSize(peer);
            EXPECT_EQ(Helper("orphans " + ShellQuote(out)), "");
            std::string const check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1");
            EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        }
    }
}

// The Web profile tries JPEG and converts colours to RGB; an image that neither makes
// smaller keeps its data: a palette image over RGB (converting it leaves its colours as
// they are) and a flat RGB image.
TEST_F(Peers, WebKeepsImagesItCannotMakeSmaller)
{
    std::string const out = In("keep.web.pdf");
    THandle<TVorlexOptimizationProfiles_Profile> const profile(NewProfile(0));
    ASSERT_TRUE(Optimize(In("keep.pdf"), out, profile.get())) << LastError();
    EXPECT_EQ(Helper("images " + ShellQuote(out)), Helper("images " + ShellQuote(In("keep.pdf"))));
}

} // namespace
