// The image-as-TIFF view over the images of pdfimagetiff_fixtures.py: each image is
// copied through the view by a TIFF page copier into a TIFF file in memory; libtiff's
// tiffinfo reads its photometric interpretation and samples per pixel, its pixels equal
// the image's own samples (read back with our TIFF reader) and, where poppler writes the
// same form, tiffcmp finds them equal to `pdfimages -tiff`. Hand-made dictionaries cover
// the abbreviations, the missing colour space and the page's lifetime.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/image/pdfimagetiff.h>

#include <libtiff/tifcopy.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include "syntax/filters/pdfstream_testutil.h"
#include "vorlex_test_records.h"

#include <sstream>

namespace {

using namespace streamtest;

struct SEntry {
    std::string name;
    int nObject = 0;
    int nPage = 0;
    int nWidth = 0;
    int nHeight = 0;
    int nBits = 0;
    int nSamples = 0;
    int nPhotometric = 0;
    std::string peer;
    std::string samples;
};

// Writes each source page anew from the properties and samples the page answers, as
// the copiers that work on such views do.
class CSampleCopier : public TIFF::CDocumentCopier {
public:
    using TIFF::CDocumentCopier::CDocumentCopier;

protected:
    bool OnCopyPage(TIFF::CPage* pTarget, TIFF::CPage* pSource) override
    {
        if (!pTarget->Copy(pSource, true))
            return false;
        if (pTarget->GetCompression() <= 0)
            pTarget->SetCompression(TIFF::eCompressionNone);
        return pTarget->Write();
    }
};

// The TIFF file of the view's page, or nothing when the copier refused.
TBytes CopyToTiff(TIFF::CDocument* pView)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    bool bCopied = false;
    {
        RUV::CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        RUV::CObjectPtr<CSampleCopier> pCopier(new CSampleCopier(pTarget.get()));
        bCopied = pCopier->CopyPages(pView, 1, 1);
    }
    return bCopied ? Contents(pOut.get()) : TBytes();
}

// The decoded rows of the first page of a TIFF file, read by our TIFF library.
TBytes TiffSamples(TBytes const& file)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(
        new RUV::CMemoryStream(file.data(), static_cast<unsigned long>(file.size())));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pMemory.get(), nullptr, false));
    TIFF::CPage* pPage = pDocument->IsValid() ? pDocument->GetPage(1) : nullptr;
    if (!pPage)
        return {};
    TIFF::TStreamPtr pSamples = pPage->GetSamples();
    return ReadAll(pSamples.get());
}

std::string TiffInfoField(std::string const& info, std::string const& field)
{
    std::size_t const at = info.find(field + ": ");
    if (at == std::string::npos)
        return {};
    std::size_t const start = at + field.size() + 2;
    return info.substr(start, info.find('\n', start) - start);
}

struct SOpened {
    explicit SOpened(std::string const& path) : document(static_cast<RUV::IErrorContext*>(nullptr))
    {
        CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        bOpen = document.Open(pStream.get(), PDF::CTextString(), false);
    }
    PDF::CImage Image(int nObject) { return PDF::CImage(document.GetFile()->GetObject(nObject, 0)); }
    PDF::CDocument document;
    bool bOpen = false;
};

class PdfImageTiff : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = TempPath("pdf-image-tiff");
        int status = 0;
        RunCommand("rm -rf '" + s_folder + "' && python3 '" + vorlex_test::SourceDir() +
                       "/pdfimagetiff_fixtures.py' '" + s_folder + "'",
                   &status);
        s_bReady = status == 0;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_bReady);
        std::ifstream in(s_folder + "/index");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            SEntry e;
            fields >> e.name >> e.nObject >> e.nPage >> e.nWidth >> e.nHeight >> e.nBits >> e.nSamples >>
                e.nPhotometric >> e.peer >> e.samples;
            m_entries.push_back(e);
        }
        ASSERT_EQ(m_entries.size(), 10u);
    }

    std::string Path(std::string const& name) const { return s_folder + "/" + name; }

    static std::string s_folder;
    static bool s_bReady;
    std::vector<SEntry> m_entries;
};

std::string PdfImageTiff::s_folder;
bool PdfImageTiff::s_bReady = false;

TEST_F(PdfImageTiff, PagesAnswerFromTheImage)
{
    SOpened opened(Path("images.pdf"));
    ASSERT_TRUE(opened.bOpen);
    for (SEntry const& e : m_entries) {
        SCOPED_TRACE(e.name);
        PDF::CImage image = opened.Image(e.nObject);
        RUV::CObjectPtr<PDF::CTiffDocument> pView(new PDF::CTiffDocument(image, nullptr));
        ASSERT_TRUE(pView->IsValid());
        EXPECT_EQ(pView->GetPageCount(), 1);
        EXPECT_EQ(pView->CreatePage(), nullptr);
        RUV::CObjectPtr<TIFF::CPage> pPage(pView->GetPage(1));
        ASSERT_TRUE(pPage);
        EXPECT_TRUE(pPage->IsValid());
        EXPECT_EQ(pPage->GetWidth(), e.nWidth);
        EXPECT_EQ(pPage->GetHeight(), e.nHeight);
        EXPECT_EQ(pPage->GetBitsPerSample(), e.nBits);
        EXPECT_EQ(pPage->GetSamplesPerPixel(), e.nSamples);
        EXPECT_EQ(pPage->GetPhotometric(), e.nPhotometric);
        EXPECT_EQ(pPage->GetExtraSampleCount(), 0);
        EXPECT_EQ(pPage->GetXResolution(), 72.0);
        EXPECT_FALSE(pPage->GetXMPPacket());
        EXPECT_FALSE(pPage->GetICCProfile());
        EXPECT_EQ(static_cast<PDF::CTiffPage*>(pPage.get())->GetPageErrorContext(), nullptr);
        // The RGB class leaves its compression in the page's own members.
        EXPECT_EQ(pPage->GetCompression(), e.nPhotometric == TIFF::eRGB ? TIFF::eLZW : 0);
        // The stored data is the Flate stream as it stands in the file.
        TBytes const stored = ReadAll(pPage->GetCompressedStream().get());
        EXPECT_EQ(stored, RunCommand("qpdf --show-object=" + std::to_string(e.nObject) + " --raw-stream-data '" +
                                     Path("images.pdf") + "'"));
        // Each call makes a new page.
        RUV::CObjectPtr<TIFF::CPage> pOther(pView->GetPage(7));
        ASSERT_TRUE(pOther);
        EXPECT_NE(pOther.get(), pPage.get());
    }
}

TEST_F(PdfImageTiff, CopiedPagesEqualTheImageAndPoppler)
{
    for (char const* szTool : {"tiffinfo", "tiffcmp", "pdfimages", "qpdf"})
        if (!HaveProgram(szTool))
            GTEST_SKIP() << szTool << " is needed (libtiff-tools, poppler-utils, qpdf)";
    SOpened opened(Path("images.pdf"));
    ASSERT_TRUE(opened.bOpen);
    int nPeer = 0;
    for (SEntry const& e : m_entries) {
        SCOPED_TRACE(e.name);
        PDF::CImage image = opened.Image(e.nObject);
        RUV::CObjectPtr<PDF::CTiffDocument> pView(new PDF::CTiffDocument(image, nullptr));
        TBytes const file = CopyToTiff(pView.get());
        ASSERT_FALSE(file.empty());
        std::string const ours = Path("ours-" + e.name + ".tif");
        WriteFile(ours, file);
        int status = 0;
        std::string const info = Text(RunCommand("tiffinfo '" + ours + "' 2>&1", &status));
        ASSERT_EQ(status, 0) << info;
        static char const* const names[] = {"min-is-white", "min-is-black", "RGB color", "palette color (RGB from colormap)",
                                            "transparency mask", "separated"};
        EXPECT_EQ(TiffInfoField(info, "Photometric Interpretation"), names[e.nPhotometric]);
        EXPECT_EQ(TiffInfoField(info, "Samples/Pixel"), std::to_string(e.nSamples));
        EXPECT_EQ(TiffInfoField(info, "Bits/Sample"), std::to_string(e.nBits));
        EXPECT_EQ(TiffSamples(file), ReadFile(Path(e.samples)));
        if (e.peer == "same") {
            std::string const root = Path("poppler-" + e.name);
            RunCommand("pdfimages -tiff -f " + std::to_string(e.nPage) + " -l " + std::to_string(e.nPage) + " '" +
                           Path("images.pdf") + "' '" + root + "' 2>/dev/null",
                       &status);
            ASSERT_EQ(status, 0);
            std::string const diff = Text(RunCommand("tiffcmp -t '" + ours + "' '" + root + "-000.tif' 2>&1", &status));
            EXPECT_EQ(status, 0) << diff;
            ++nPeer;
        } else if (e.peer == "inverted") {
            // Poppler writes stencil masks with the painted pixels 1; ours keep the
            // stored samples (painted 0, black under BlackIsZero).
            std::string const root = Path("poppler-" + e.name);
            RunCommand("pdfimages -tiff -f " + std::to_string(e.nPage) + " -l " + std::to_string(e.nPage) + " '" +
                           Path("images.pdf") + "' '" + root + "' 2>/dev/null",
                       &status);
            ASSERT_EQ(status, 0);
            TBytes const theirs = TiffSamples(ReadFile(root + "-000.tif"));
            TBytes ours = TiffSamples(file);
            ASSERT_EQ(theirs.size(), ours.size());
            int const nPad = (8 - e.nWidth % 8) % 8;
            std::size_t const nRow = static_cast<std::size_t>((e.nWidth + 7) / 8);
            for (std::size_t i = 0; i < ours.size(); ++i) {
                unsigned char const keep = (i % nRow == nRow - 1) ? static_cast<unsigned char>(0xFF << nPad) : 0xFF;
                EXPECT_EQ((ours[i] ^ 0xFF) & keep, theirs[i] & keep) << "byte " << i;
            }
        }
    }
    EXPECT_GE(nPeer, 6);
}

TEST_F(PdfImageTiff, SamplesStartAtTheFirstRowForEveryReader)
{
    SOpened opened(Path("images.pdf"));
    ASSERT_TRUE(opened.bOpen);
    SEntry const& e = m_entries[2];
    PDF::CImage image = opened.Image(e.nObject);
    TBytes const expected = ReadFile(Path(e.samples));
    // The caller's reading leaves the stream in the middle; the view rewinds it.
    unsigned char some[10];
    ASSERT_TRUE(RUV::IsObjectAddress(image.GetSamples()));
    image.GetSamples()->ReadAll(some, sizeof some);
    RUV::CObjectPtr<PDF::CTiffDocument> pView(new PDF::CTiffDocument(image, nullptr));
    RUV::CObjectPtr<TIFF::CPage> pFirst(pView->GetPage(1));
    RUV::CObjectPtr<TIFF::CPage> pSecond(pView->GetPage(1));
    TIFF::TStreamPtr pSamples = pFirst->GetSamples();
    ASSERT_TRUE(pSamples);
    pSamples->ReadAll(some, sizeof some);
    EXPECT_EQ(ReadAll(pFirst->GetSamples().get()), expected);
    pSamples->ReadAll(some, sizeof some);
    EXPECT_EQ(ReadAll(pSecond->GetSamples().get()), expected);
}

TEST_F(PdfImageTiff, HandMadeDictionaries)
{
    SOpened opened(Path("images.pdf"));
    ASSERT_TRUE(opened.bOpen);
    struct SCase {
        char const* szDictionary;
        bool bDocument;
        bool bPageValid;
        int nWidth;
        int nSamples;
        int nPhotometric;
    } const cases[] = {
        // An inline image's abbreviations.
        {"<< /W 5 /H 3 /CS /G /BPC 8 >>", true, true, 5, 1, TIFF::eBlackIsZero},
        {"<< /W 5 /Width 9 /H 3 /CS /RGB /BPC 8 >>", true, true, 9, 3, TIFF::eRGB},
        {"<< /Height 3 /ColorSpace /DeviceCMYK /BitsPerComponent 8 >>", true, true, 0, 4, TIFF::eSeparated},
        // Lab has no counterpart here: BlackIsZero, logged.
        {"<< /Width 2 /Height 2 /ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] >>] /BitsPerComponent 8 >>", true, true,
         2, 3, TIFF::eBlackIsZero},
        // No document to resolve the colour space: the page is invalid.
        {"<< /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", false, false, 4, 0,
         TIFF::eBlackIsZero},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szDictionary);
        PDF::CImage image(ParseObject(c.szDictionary));
        if (c.bDocument)
            image.SetDocument(&opened.document);
        RUV::CObjectPtr<PDF::CTiffDocument> pView(new PDF::CTiffDocument(image, nullptr));
        ASSERT_TRUE(pView->IsValid());
        RUV::CObjectPtr<TIFF::CPage> pPage(pView->GetPage(1));
        ASSERT_TRUE(pPage);
        EXPECT_EQ(pPage->IsValid(), c.bPageValid);
        EXPECT_EQ(pPage->GetWidth(), c.nWidth);
        EXPECT_EQ(pPage->GetSamplesPerPixel(), c.nSamples);
        EXPECT_EQ(pPage->GetPhotometric(), c.nPhotometric);
        EXPECT_FALSE(pPage->GetSamples());
        EXPECT_FALSE(pPage->GetCompressedStream());
        if (!c.bPageValid) {
            // The copier passes over invalid pages: the file has none.
            EXPECT_TRUE(TiffSamples(CopyToTiff(pView.get())).empty());
        }
    }
    // An image without an object: the view is invalid and makes no page.
    RUV::CObjectPtr<PDF::CTiffDocument> pEmpty(new PDF::CTiffDocument(PDF::CImage(), nullptr));
    EXPECT_FALSE(pEmpty->IsValid());
    EXPECT_EQ(pEmpty->GetPage(1), nullptr);
}

// Kinds with no photometric counterpart read as BlackIsZero with an information line on
// every call; the device, calibrated and profiled spaces log nothing.
TEST_F(PdfImageTiff, DefaultedPhotometricIsLogged)
{
    SOpened opened(Path("images.pdf"));
    ASSERT_TRUE(opened.bOpen);
    std::string const message = " Default PhotometricInterpretation BlackIsZero used.";
    for (SEntry const& e : m_entries) {
        SCOPED_TRACE(e.name);
        RUV::CObjectPtr<PDF::CTiffDocument> pView(new PDF::CTiffDocument(opened.Image(e.nObject), nullptr));
        RUV::CObjectPtr<TIFF::CPage> pPage(pView->GetPage(1));
        ASSERT_TRUE(pPage);
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        pPage->GetPhotometric();
        pPage->GetPhotometric();
        if (e.name == "indexed")
            EXPECT_EQ(log.Count("GetPhotometric() doesn't implement case 7." + message), 2);
        else
            EXPECT_EQ(log.Count("GetPhotometric()"), 0);
    }
}

TEST_F(PdfImageTiff, PagesKeepTheirView)
{
    SOpened opened(Path("images.pdf"));
    ASSERT_TRUE(opened.bOpen);
    SEntry const& e = m_entries[0];
    RUV::CObjectPtr<TIFF::CPage> pPage;
    {
        RUV::CObjectPtr<PDF::CTiffDocument> pView(new PDF::CTiffDocument(opened.Image(e.nObject), nullptr));
        pPage = pView->GetPage(1);
    }
    // The view is gone from the caller's hands; the page still answers from it.
    ASSERT_TRUE(pPage);
    EXPECT_EQ(pPage->GetWidth(), e.nWidth);
    EXPECT_EQ(ReadAll(pPage->GetSamples().get()), ReadFile(Path(e.samples)));
}

} // namespace
