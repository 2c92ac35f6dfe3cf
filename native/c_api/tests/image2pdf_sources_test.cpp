// Image-to-PDF pages render as their sources: straight alpha of a bitmap, floating-point
// TIFF samples, as pdftoppm and mutool draw the output, against the source's pixels over
// white; samples the codec cannot read are refused with a message that names them.
#include "capi_testutil.h"
#include "vorlex_sdk.h"

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

std::string Fixtures()
{
    char const* const root = std::getenv("VORLEX_SOURCE_ROOT");
    return std::string(root ? root : ".") + "/native/c_api/tests/image2pdf_sources_fixtures.py";
}

std::string Helper(std::string const& args)
{
    std::string out = RunCommand("/usr/bin/python3 " + ShellQuote(Fixtures()) + " " + args);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

using capitest::THandle;


class Sources : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = vorlex_test::NewScratchFolder("image2pdf-sources");
        int iStatus = 0;
        RunCommand("/usr/bin/python3 " + ShellQuote(Fixtures()) + " make " + ShellQuote(s_folder), &iStatus);
        s_bMade = iStatus == 0;
    }
    void SetUp() override
    {
        if (!s_bMade || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("mutool") ||
            !vorlex_test::HaveTool("gs"))
            GTEST_SKIP() << "needs /usr/bin/python3 with PIL, icc-profiles-free, pdftoppm, mutool and gs";
        Vorlex_Initialize();
    }
    void TearDown() override { Vorlex_Uninitialize(); }
    static std::string In(std::string const& name) { return s_folder + "/" + name; }
    static std::string s_folder;
    static bool s_bMade;
};

std::string Sources::s_folder;
bool Sources::s_bMade = false;

TVorlex_ErrorCode g_lastCode = 0;

// Converts with the Default profile (or the Archive one); the error message (and in g_lastCode the code) when
// it fails.
bool Convert(std::string const& in, std::string const& out, std::string& error, bool bArchive = false)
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
        if (!image.get()) {
            error = "open: " + capitest::LastMessage();
            g_lastCode = Vorlex_GetLastError();
        }
        THandle<TVorlexImage2Pdf_Converter> const converter(VorlexImage2Pdf_Converter_New());
        THandle<TVorlexImage2PdfProfiles_Profile> const profile(
            bArchive ? reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(VorlexImage2PdfProfiles_Archive_New())
                     : reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(VorlexImage2PdfProfiles_Default_New()));
        auto* const pProfile = profile.get();
        // An Auto mapping without margins and with the largest page: the page is the image.
        THandle<TVorlexImage2Pdf_Auto> const mapping(VorlexImage2Pdf_Auto_New());
        TVorlexGeomUnits_Size const page{14400, 14400};
        TVorlexGeomUnits_Margin const none{0, 0, 0, 0};
        THandle<TVorlexImage2Pdf_ImageOptions> const options(VorlexImage2PdfProfiles_Profile_GetImageOptions(pProfile));
        bool const bMapped = VorlexImage2Pdf_Auto_SetMaxPageSize(mapping.get(), &page) &&
                             VorlexImage2Pdf_Auto_SetDefaultPageMargin(mapping.get(), &none) &&
                             VorlexImage2Pdf_ImageOptions_SetMapping(
                                 options.get(), reinterpret_cast<TVorlexImage2Pdf_ImageMapping*>(mapping.get()));
        if (bMapped && image.get()) {
            THandle<TVorlexPdf_Document> const result(
                VorlexImage2Pdf_Converter_Convert(converter.get(), image.get(), &outDesc, pProfile, nullptr));
            bDone = result.get() != nullptr;
        }
        if (!bDone && image.get()) {
            error = capitest::LastMessage();
            g_lastCode = Vorlex_GetLastError();
        }
    }
    VorlexSys_PathStreamDescriptor_Close(&outDesc);
    VorlexSys_PathStreamDescriptor_Close(&inDesc);
    return bDone;
}

// Pages sized to the image (96 dpi: the bitmap's 3780 pixels per metre, none in the TIFF
// and GIF files) rendered at its resolution by both renderers, against the source over
// white (an animated GIF: its first frame).
TEST_F(Sources, RenderAsTheirSources)
{
    for (char const* szName :
         {"straight.bmp", "float.tif", "float64.tif", "anim.gif", "adobe.png", "adobe.jpg", "adobe.tif"}) {
        SCOPED_TRACE(szName);
        std::string const in = In(szName);
        std::string const out = in + ".pdf";
        std::string error;
        ASSERT_TRUE(Convert(in, out, error)) << error;
        std::string const expected = in + ".expected.png";
        // pdftoppm draws an indexed image at its own size with some pixels of their
        // neighbours (img2pdf's page too): it renders ten times larger, sampled back.
        RunCommand("pdftoppm -r 960 -png -singlefile " + ShellQuote(out) + " " +
                   ShellQuote(out + ".poppler"));
        // This mutool has no ICC support: the tagged images are judged by Ghostscript, whose
        // colour conversion rounds up to 11 apart from littleCMS in dark reds (the profiles
        // move channels by up to 144 there).
        bool const bTagged = std::string(szName).rfind("adobe", 0) == 0;
        if (bTagged)
            RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=png16m -r960 -o " + ShellQuote(out + ".second.png") +
                       " " + ShellQuote(out));
        else
            RunCommand("mutool draw -q -r 96 -o " + ShellQuote(out + ".second.png") + " " + ShellQuote(out) +
                       " 2>/dev/null");
        for (char const* szRender : {".poppler.png", ".second.png"}) {
            SCOPED_TRACE(szRender);
            std::string const tolerance = bTagged && std::string(szRender) == ".second.png" ? " 12" : "";
            std::string const d =
                Helper("compare " + ShellQuote(out + szRender) + " " + ShellQuote(expected) + tolerance);
            ASSERT_EQ(d.find("size"), std::string::npos) << d;
            // pdftoppm takes 16-bit samples down to 8 bits up to 4 below mutool's rounding:
            // the tolerance of a pixel.
            EXPECT_EQ(d, "0");
        }
    }
}

// The Archive profile (PDF/A-2b) keeps the embedded profile too: an ICC-based space with
// the file's profile bytes, not the calibrated sRGB space.
TEST_F(Sources, ArchiveKeepsTheEmbeddedProfile)
{
    for (char const* szName : {"adobe.png", "adobe.jpg", "adobe.tif"}) {
        SCOPED_TRACE(szName);
        std::string error;
        std::string const out = In(szName) + ".pdfa.pdf";
        ASSERT_TRUE(Convert(In(szName), out, error, true)) << error;
        EXPECT_EQ(Helper("spaces " + ShellQuote(out)), "ICCBased same") << szName;
        RunCommand("pdftoppm -r 960 -png -singlefile " + ShellQuote(out) + " " + ShellQuote(out + ".poppler"));
        EXPECT_EQ(Helper("compare " + ShellQuote(out + ".poppler.png") + " " + ShellQuote(In(szName) + ".expected.png")),
                  "0");
    }
}

// Signed samples would read as other colours: the page is refused, and the reason is
// reported.
TEST_F(Sources, UnreadableSamplesAreRefused)
{
    std::string error;
    EXPECT_FALSE(Convert(In("signed.tif"), In("signed.tif.pdf"), error));
    EXPECT_EQ(error,
              "Unable to read page 1 of image: The TIFF image has signed integer samples, which cannot be read.");
}

// An animated GIF gives the page of its first frame, and says that the others were left
// out.
TEST_F(Sources, AnimatedGifSaysFramesWereLeftOut)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::warn);
    std::string error;
    ASSERT_TRUE(Convert(In("anim.gif"), In("anim.gif.one.pdf"), error)) << error;
    EXPECT_EQ(1, log.Count("The GIF image holds 3 frames; only the first is read, 2 are left out."));
    std::string const info = RunCommand("pdfinfo " + ShellQuote(In("anim.gif.one.pdf")));
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    std::string error2;
    ASSERT_TRUE(Convert(In("straight.bmp"), In("straight.bmp.one.pdf"), error2)) << error2;
    EXPECT_EQ(1, log.Count("frames"));
}

// A 35-byte GIF declaring a 16384 x 16384 screen with one pixel of data: the page holds the
// row that the data reaches.
TEST_F(Sources, HugeGifScreenHoldsTheDecodedRow)
{
    std::string error;
    std::string const out = In("huge.gif.pdf");
    ASSERT_TRUE(Convert(In("huge.gif"), out, error)) << error;
    std::string const list = RunCommand("pdfimages -list " + ShellQuote(out));
    EXPECT_NE(list.find(" 16384     1 "), std::string::npos) << list;
}

// A list whose second image cannot be read: the message names the page within that image
// (as the converter's messages do), the log names the image.
TEST_F(Sources, FailedImageOfAListIsLogged)
{
    vorlex_test::CLogCapture log({"c_api"}, RUV::Logging::info);
    TVorlexSys_StreamDescriptor good{}, bad{}, out{};
    ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&good, In("straight.bmp").c_str(), 1));
    ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&bad, In("signed.tif").c_str(), 1));
    ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&out, In("list.pdf").c_str(), 0));
    std::string error;
    {
        THandle<TVorlexImage_Document> const first(VorlexImage_Document_Open(&good));
        THandle<TVorlexImage_Document> const second(VorlexImage_Document_Open(&bad));
        THandle<TVorlexImage_DocumentList> const list(VorlexImage_DocumentList_New());
        ASSERT_TRUE(first.get() && second.get());
        VorlexImage_DocumentList_Add(list.get(), first.get());
        VorlexImage_DocumentList_Add(list.get(), second.get());
        THandle<TVorlexImage2Pdf_Converter> const converter(VorlexImage2Pdf_Converter_New());
        THandle<TVorlexImage2PdfProfiles_Default> const profile(VorlexImage2PdfProfiles_Default_New());
        THandle<TVorlexPdf_Document> const result(VorlexImage2Pdf_Converter_ConvertMultiple(
            converter.get(), list.get(), &out, reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(profile.get()),
            nullptr));
        EXPECT_EQ(result.get(), nullptr);
        error = capitest::LastMessage();
    }
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&bad);
    VorlexSys_PathStreamDescriptor_Close(&good);
    EXPECT_EQ(error,
              "Unable to read page 1 of image: The TIFF image has signed integer samples, which cannot be read.");
    EXPECT_EQ(1, log.Count("Image 2 of the list failed."));
    EXPECT_EQ(0, log.Count("Image 1 of the list"));
}

// A TIFF file may hold 65535 pages (as libtiff reads them; the TIFF library's tests count
// them): one more refuses the file when it is opened, before any page is made, and the
// message names the limit.
TEST_F(Sources, TiffPageLimit)
{
    std::string error;
    EXPECT_FALSE(Convert(In("pages-65536.tif"), In("pages-65536.tif.pdf"), error));
    EXPECT_EQ(eVorlex_Error_Corrupt, g_lastCode) << error;
    EXPECT_EQ(error, "open: The TIFF file holds more than 65535 pages.");
}

} // namespace
