// The image importer against its peers: image files written by Pillow, ImageMagick,
// tiffset and exiftool (pdfimageimport_fixtures.py) made into PDF documents and compared
// with img2pdf and tiff2pdf, rendered by pdftoppm against the source turned by Pillow,
// and read back with pikepdf (pdfimageimport_check.py); the setters' normalisation, the
// filters by kind, the page geometry, the entry points and their reports, and the
// PDF/A-1 composition of soft-masked images onto white.
#include <rudadu/import/pdfimageimport.h>

#include "pdfimageimport_testutil.h"

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;

namespace {

using namespace pdfimageimporttest;

// A codec over nothing: page 1 has a colour space no image takes, page 2 is a 4 x 4 gray
// page whose rows from 2 on fail.
class CBrokenCodec : public CCodec {
public:
    using CCodec::CCodec;

protected:
    bool OnCanOpen(RUV::CBufferedInputStream*) override { return true; }
    // Nothing is read from the input, so any stream will do; the test passes a single byte.
    bool OnOpen(RUV::CBufferedInputStream*) override
    {
        m_nPageCount = 2;
        return true;
    }
    bool OnCreate(RUV::CBufferedOutputStream*) override { return false; }
    bool OnClose() override { return true; }
    char const* OnGetName() const override { return "Broken"; }
    // Both pages have the same size and differ only in colour space. One component of 8 bits over
    // 4 pixels gives the 4 bytes per row, which is also what OnDecode fills.
    bool OnSetPage(int nPage) override
    {
        ResetPageDescription();
        m_nWidth = 4;
        m_nHeight = 4;
        m_nBitsPerComponent = 8;
        m_nComponentsPerPixel = 1;
        m_nBytesPerRow = 4;
        m_dXDPI = m_dYDPI = 72;
        m_eColorSpace = nPage == 1 ? eColorSpaceUnknown : eColorSpaceGray;
        return true;
    }
    bool OnBeginPage() override { return false; }
    bool OnEndPage() override { return false; }
    bool OnEncode(int, unsigned char const*) override { return false; }
    // The row is filled with 0, 60, 120 and 180 even when the result is false. Rows 0 and 1
    // succeed and rows 2 and 3 fail, so an importer that keeps the good rows ends with a height of
    // 2.
    bool OnDecode(int nRow, unsigned char* pRow) override
    {
        for (int i = 0; i < 4; ++i)
            pRow[i] = static_cast<unsigned char>(60 * i);
        return nRow < 2;
    }
    TStream* OnGetCompressedStream() override { return nullptr; }
    bool OnIsXRay() override { return false; }
};

} // namespace

// --- Settings --------------------------------------------------------------------------

TEST(ImageImport, DefaultsAndPageSize)
{
    vorlex_test::CRecordingHandler handler;
    CImageImport import(&handler);
    EXPECT_EQ(import.m_eBitonalCompression, eCompressionG4);
    EXPECT_EQ(import.m_eIndexedCompression, eCompressionFlate);
    EXPECT_EQ(import.m_eContinousCompression, eCompressionDCT);
    EXPECT_EQ(import.m_iQuality, 80);
    EXPECT_TRUE(import.m_bFitPageToImage);
    EXPECT_EQ(import.m_dDefaultResolution, 96.0);
    EXPECT_EQ(std::string(import.m_strAlt.GetLocal()), "Imported image");
    EXPECT_EQ(std::string(import.m_strLang.GetLocal()), "EN-US");
    // Each out pointer may be null on its own or together with the other; the values asked for
    // singly must still arrive. 595 x 842 points is A4 upright.
    double w = 0, h = 0;
    import.GetPageSize(&w, nullptr);
    import.GetPageSize(nullptr, &h);
    import.GetPageSize(nullptr, nullptr);
    EXPECT_EQ(w, 595.0);
    EXPECT_EQ(h, 842.0);
    // Without document nothing is written and Close succeeds.
    EXPECT_TRUE(import.Close());
    // Closing an importer that has no pages must not report anything either.
    EXPECT_TRUE(handler.m_records.empty());
}

// Values a setter can't use are replaced and not refused: bitonal falls back to 6 (G4), indexed to
// 2 (Flate) and continuous to 1 (DCT), the defaults checked above.
TEST(ImageImport, SettersNormaliseAgainstCompliance)
{
    struct SCase {
        TPDFCompliance compliance;
        int iSetter; // 0 bitonal, 1 indexed, 2 continuous
        int nIn;
        int nOut;
    };
    // Some values depend on the compliance. 3 is kept under compliance 0 but turns into 2 under
    // the PDF/A values tried here, for all three setters. 8 is taken by the continuous setter
    // alone, and there 0x1401 and 0x1402 turn it into 1 while 0x1701 keeps it.
    SCase const cases[] = {
        {0, 0, 0, 0},      {0, 0, 2, 2},      {0, 0, 4, 4},      {0, 0, 5, 5},      {0, 0, 6, 6},
        {0, 0, 7, 7},      {0, 0, 3, 3},      {0x1701, 0, 3, 2}, {0, 0, 1, 6},      {0, 0, 8, 6},
        {0, 0, -1, 6},     {0, 0, 11, 6},     {0, 1, 0, 0},      {0, 1, 2, 2},      {0, 1, 3, 3},
        {0x1401, 1, 3, 2}, {0, 1, 5, 2},      {0, 1, 1, 2},      {0, 1, -4, 2},     {0, 2, 0, 0},
        {0, 2, 1, 1},      {0, 2, 2, 2},      {0, 2, 3, 3},      {0x1701, 2, 3, 2}, {0, 2, 8, 8},
        {0x1401, 2, 8, 1}, {0x1701, 2, 8, 8}, {0x1402, 2, 8, 1}, {0, 2, 6, 1},      {0, 2, 9, 1},
    };
    for (SCase const& c : cases) {
        // The compliance is given to the constructor, so it is in force before the setter runs; a
        // new importer for each case keeps the earlier choices out.
        CImport doc(c.compliance);
        CImageImport& import = doc.import;
        auto const e = static_cast<TPDFCompression>(c.nIn);
        int nGot = -1;
        if (c.iSetter == 0) {
            import.SetBitonalCompression(e);
            nGot = import.m_eBitonalCompression;
        } else if (c.iSetter == 1) {
            import.SetIndexedCompression(e);
            nGot = import.m_eIndexedCompression;
        } else {
            import.SetContinousCompression(e);
            nGot = import.m_eContinousCompression;
        }
        // std::hex stays in force on a stream until it is changed, so std::dec is needed before
        // the setter and the value are printed.
        EXPECT_EQ(nGot, c.nOut) << "compliance " << std::hex << c.compliance << std::dec << " setter " << c.iSetter
                                << " value " << c.nIn;
    }
}

// --- Against the peers -----------------------------------------------------------------

TEST(ImageImport, JpegAndPngMatchImg2pdf)
{
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("img2pdf"))
        GTEST_SKIP() << "img2pdf is not installed";
    for (char const* szName : {"rgb.jpg", "gray.jpg", "cmyk.jpg", "rgb.png", "palette.png", "gray16.png"}) {
        // A new importer for each file makes a document of one page, which is what the checker
        // sets against the source file.
        CImport doc;
        ASSERT_TRUE(doc.Add(szName)) << szName << doc.handler.Dump();
        std::string const path = doc.Write(std::string("peer-") + szName);
        EXPECT_EQ(Check("img2pdf " + ShellQuote(Fixture(szName)) + " " + ShellQuote(path)), "OK") << szName;
    }
}

TEST(ImageImport, BitonalTiffMatchesTiff2pdf)
{
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("tiff2pdf"))
        GTEST_SKIP() << "tiff2pdf (libtiff-tools) is not installed";
    // No compression is chosen here: the comparison rests on the default for bitonal images, G4.
    CImport doc;
    ASSERT_TRUE(doc.Add("bitonal.tif")) << doc.handler.Dump();
    std::string const path = doc.Write("bitonal");
    EXPECT_EQ(Check("ccitt " + ShellQuote(Fixture("bitonal.tif")) + " " + ShellQuote(path)), "OK");
}

TEST(ImageImport, FiltersByKindAndCompression)
{
    REQUIRE_PEERS();
    struct SCase {
        char const* szFile;
        int iKind; // 0 bitonal, 1 indexed, 2 continuous
        int nCompression;
        bool bDecompress;
        // Pieces of the page's line that must all be found. They are matched as plain text, so a
        // piece that spans two keys also fixes their order and spacing.
        std::vector<std::string> want;
        // Pieces that must not occur, such as Quality where no JPEG encoding may have taken place.
        std::vector<std::string> absent;
    };
    // In CCITTFaxDecode /K tells the scheme: 0 is Group 3 one-dimensional, a positive value Group
    // 3 mixed, a negative one Group 4. So the values 4, 5 and 6 give 0, 2 and -1, and EndOfLine
    // goes with the Group 3 forms only. The last two rows differ only in bDecompress: with it
    // rgb.jpg carries the quality of 80, without it the JPEG stream has no parameters.
    std::vector<SCase> const cases = {
        {"bitonal.tif", 0, 4, true, {R"("filter": "/CCITTFaxDecode")", R"("/K": 0)", R"("/Columns": 200)", R"("/EndOfLine": true)"}, {}},
        {"bitonal.tif", 0, 5, true, {R"("/K": 2)", R"("/Columns": 200)", R"("/EndOfLine": true)"}, {}},
        {"bitonal.tif", 0, 6, true, {R"("/K": -1)", R"("/Columns": 200)"}, {"EndOfLine"}},
        {"bitonal.tif", 0, 7, true, {R"("filter": "/JBIG2Decode", "parms": null)"}, {}},
        {"bitonal.tif", 0, 2, true, {R"("filter": "/FlateDecode", "parms": null)"}, {}},
        {"palette.png", 1, 0, true, {R"("filter": null)", R"x("cs": "Indexed(/DeviceRGB)")x"}, {}},
        // Flate samples of whole bytes go behind the PNG predictors, each row choosing its
        // filter type; packed bitonal samples above do not.
        {"gray16.png", 2, 1, true, {R"("bpc": 16, "filter": "/FlateDecode")", R"("/Predictor": 15)", R"("/BitsPerComponent": 16)"}, {"Quality"}},
        {"gray16.png", 2, 8, true, {R"("bpc": 16, "filter": "/FlateDecode")", R"("/Predictor": 15)", R"("/Colors": 1)"}, {"Quality"}},
        // Flate data stays Flate under a JPEG choice, and is stored plain without filter.
        {"rgb.png", 2, 1, true, {R"("filter": "/FlateDecode")", R"("/Predictor": 15)", R"("/Colors": 3)", R"("/Columns": 64)"}, {"Quality"}},
        {"rgb.png", 2, 0, true, {R"("filter": null)"}, {}},
        {"rgb.jpg", 2, 2, true, {R"("filter": "/FlateDecode")"}, {}},
        {"rgb.jpg", 2, 1, true, {R"("filter": "/DCTDecode", "parms": {"/Quality": 80})"}, {}},
        {"rgb.jpg", 2, 1, false, {R"("filter": "/DCTDecode", "parms": null)"}, {}},
    };
    for (SCase const& c : cases) {
        CImport doc;
        auto const e = static_cast<TPDFCompression>(c.nCompression);
        if (c.iKind == 0)
            doc.import.SetBitonalCompression(e);
        else if (c.iKind == 1)
            doc.import.SetIndexedCompression(e);
        else
            doc.import.SetContinousCompression(e);
        // Has to be set before Add, as the image is converted while its page is made.
        doc.import.m_bDecompress = c.bDecompress;
        ASSERT_TRUE(doc.Add(c.szFile)) << c.szFile << doc.handler.Dump();
        std::vector<std::string> const lines = Describe(doc.Write("filter"));
        ASSERT_EQ(lines.size(), 2u);
        for (std::string const& w : c.want)
            EXPECT_TRUE(Contains(lines[1], w)) << c.szFile << " " << c.nCompression << ": " << w << "\n" << lines[1];
        for (std::string const& a : c.absent)
            EXPECT_FALSE(Contains(lines[1], a)) << c.szFile << " " << c.nCompression << ": " << a;
    }
}

TEST(ImageImport, OrientationsRenderAsExifTranspose)
{
    REQUIRE_PEERS();
    // The eight values of the EXIF orientation tag, each in both formats, make sixteen documents
    // of one page.
    for (int n = 1; n <= 8; ++n) {
        for (char const* szExt : {"tif", "jpg"}) {
            std::string const name = "orient" + std::to_string(n) + "." + szExt;
            CImport doc;
            // TIFF samples stay lossless; JPEG data passes through.
            doc.import.SetContinousCompression(eCompressionFlate);
            ASSERT_TRUE(doc.Add(name)) << name << doc.handler.Dump();
            std::string const path = doc.Write(name);
            // Tells the checker which kind of samples it meets: the TIFF pixels went through Flate
            // unchanged, while JPEG data has already lost some detail.
            std::string const kind = std::string(szExt) == "tif" ? "lossless" : "jpeg";
            EXPECT_EQ(Check("render " + ShellQuote(path) + " 1 " + ShellQuote(Fixture(name)) + " " + kind), "OK")
                << name;
        }
    }
}

// --- Geometry ----------------------------------------------------------------------------

TEST(ImageImport, SmallestPageIsThreePointsWithTheImageCentred)
{
    REQUIRE_PEERS();
    CImport doc;
    ASSERT_TRUE(doc.Add("tiny.tif"));
    // The space around the centred image isn't written back into the margins, which would
    // otherwise shift the images added later.
    EXPECT_EQ(doc.import.m_dLeftMargin, 0.0);
    EXPECT_EQ(doc.import.m_dBottomMargin, 0.0);
    EXPECT_EQ(doc.import.m_dRightMargin, 0.0);
    EXPECT_EQ(doc.import.m_dTopMargin, 0.0);
    EXPECT_EQ(doc.import.m_dPageWidth, 3.0);
    std::vector<std::string> const lines = Describe(doc.Write("tiny"));
    ASSERT_EQ(lines.size(), 2u);
    // The image is 0.75 points wide and high, below the minimum of 3. The rest is split evenly: (3
    // - 0.75) / 2 = 1.125 on each side, the offsets in the matrix below.
    EXPECT_TRUE(Contains(lines[1], R"("mb": [0.0, 0.0, 3.0, 3.0])")) << lines[1];
    EXPECT_TRUE(Contains(lines[1], "0.75 0 0 0.75 1.125 1.125 cm")) << lines[1];
}

TEST(ImageImport, PagesAreCappedAt14400Points)
{
    REQUIRE_PEERS();
    CImport doc;
    ASSERT_TRUE(doc.Add("wide.png"));
    // The height shrinks by the same factor as the width: 14400 / 300000 = 0.048, so 100 becomes
    // 4.8. The minimum of three points above doesn't get in the way here.
    EXPECT_DOUBLE_EQ(doc.import.m_dPageWidth, 14400.0);
    EXPECT_DOUBLE_EQ(doc.import.m_dPageHeight, 100.0 * 14400.0 / 300000.0);
}

TEST(ImageImport, FixedPagesTurnAndMirrorWithTheOrientation)
{
    REQUIRE_PEERS();
    {
        CImport doc;
        doc.import.m_bFitPageToImage = false;
        ASSERT_TRUE(doc.Add("orient6.tif"));
        // Orientation 6 is a quarter turn, and the members hold the sides as swapped for it. The
        // media box written below is still 595 x 842, so the two can't be compared directly.
        EXPECT_EQ(doc.import.m_dPageWidth, 842.0);
        EXPECT_EQ(doc.import.m_dPageHeight, 595.0);
        std::vector<std::string> const lines = Describe(doc.Write("fixed6"));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(Contains(lines[1], R"("mb": [0.0, 0.0, 595.0, 842.0])")) << lines[1];
        // The image's first row (image y = 1) runs along x = h: the right side of the area.
        EXPECT_TRUE(Contains(lines[1], "0 -40 24 0 0 40 cm")) << lines[1];
    }
    {
        CImport doc;
        doc.import.m_bFitPageToImage = false;
        doc.import.m_dLeftMargin = 10;
        doc.import.m_dBottomMargin = 20;
        // Elements 2 and 3 are the right and top edges; the left and bottom edges stay 0, as the
        // crop box below shows.
        doc.import.m_aCropBox[2] = 300;
        doc.import.m_aCropBox[3] = 400;
        ASSERT_TRUE(doc.Add("orient3.tif"));
        // With a fixed page the margins are the caller's and must come through the import
        // unchanged.
        EXPECT_EQ(doc.import.m_dLeftMargin, 10.0);
        std::vector<std::string> const lines = Describe(doc.Write("fixed3"));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(Contains(lines[1], R"("mb": [0.0, 0.0, 595.0, 842.0])")) << lines[1];
        EXPECT_TRUE(Contains(lines[1], R"("crop": [0.0, 0.0, 300.0, 400.0])")) << lines[1];
        // A half turn sends (x, y) to (50 - 40x, 44 - 24y). The offsets are margin plus image
        // size, 10 + 40 and 20 + 24, so the image still covers 10 to 50 across and 20 to 44
        // upwards, inside the margins.
        EXPECT_TRUE(Contains(lines[1], "-40 0 0 -24 50 44 cm")) << lines[1];
    }
    {
        // Scaled into the margins, centred, and the page turned to the image.
        CImport doc;
        doc.import.m_bFitPageToImage = false;
        doc.import.m_bScaleImageToPage = true;
        doc.import.m_bCenterImage = true;
        doc.import.m_bOrientPageToImage = true;
        // The margins leave 842 - 40 = 802 by 595 - 40 = 555. The factor 802 / 40 = 20.05 is
        // smaller than 555 / 24 = 23.125 and therefore wins. The height becomes 24 * 20.05 =
        // 481.2, and its offset 20 + (555 - 481.2) / 2 = 56.9.
        doc.import.m_dLeftMargin = doc.import.m_dRightMargin = 20;
        doc.import.m_dBottomMargin = doc.import.m_dTopMargin = 20;
        ASSERT_TRUE(doc.Add("orient1.tif"));
        EXPECT_EQ(doc.import.m_dPageWidth, 842.0);
        std::vector<std::string> const lines = Describe(doc.Write("scaled"));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(Contains(lines[1], R"("mb": [0.0, 0.0, 842.0, 595.0])")) << lines[1];
        // 40 x 24 into 802 x 555: the width decides (802 / 40), the height is centred.
        EXPECT_TRUE(Contains(lines[1], "802 0 0 481.2 20 56.9 cm")) << lines[1];
    }
}

TEST(ImageImport, ResolutionOfZeroTakesTheDefault)
{
    REQUIRE_PEERS();
    CImport doc;
    doc.import.m_dDefaultResolution = 144;
    ASSERT_TRUE(doc.Add("density0.jpg"));
    // An image whose resolution reads 0, negative or not a number.
    for (double dDPI : {0.0, -5.0, std::nan("")}) {
        // The steps of the importer are done by hand here, because the resolution has to be
        // replaced between reading the image and making its page. The input is declared before the
        // codec, so it is also destroyed after it.
        RUV::CObjectPtr<RUV::CBufferedInputStream> const pInput(
            new RUV::CBufferedInputStream(FileStream(Fixture("rgb.png")).get(), false, 8192));
        std::unique_ptr<CCodec> const pCodec(CCodec::CreateCodec(doc.import.GetFile(), pInput.get()));
        ASSERT_TRUE(pCodec && pCodec->Open(pInput.get()) && pCodec->SetPage(1));
        CImage image(doc.import.GetFile()->CreateObject(0, 0, eObjStmCategoryNone));
        ASSERT_TRUE(image.Read(pCodec.get()));
        // Not a number needs its own case: every ordered comparison with it is false, so a test
        // for dDPI <= 0 alone would let it through.
        image.SetXDPI(dDPI);
        image.SetYDPI(dDPI);
        EXPECT_TRUE(RUV::IsObjectAddress(doc.import.CreatePageFromImage(image, 1).get()));
        // 64 pixels at the default of 144 DPI are 64 * 72 / 144 = 32 points; a default of 96 would
        // give 48.
        EXPECT_DOUBLE_EQ(doc.import.m_dPageWidth, 64 * 72.0 / 144);
        pCodec->Close();
    }
    std::vector<std::string> const lines = Describe(doc.Write("density0"));
    // One line for the document, one for density0.jpg and three for the pages made in the loop.
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(Contains(lines[i], i == 1 ? R"("mb": [0.0, 0.0, 32.0, 24.0])" : R"("mb": [0.0, 0.0, 32.0, 24.0])"))
            << lines[i];
}

// --- Entry points --------------------------------------------------------------------------

TEST(ImageImport, StreamEntryPointPageRanges)
{
    REQUIRE_PEERS();
    struct SCase {
        int nFirst, nLast;
        size_t nPages;
        std::string firstWidth;
    };
    // multi.tif has three pages. A last page of 0 takes the whole file whatever the first page
    // says, as {5, 0} shows; a last page beyond the end is cut, so {2, 9} gives pages 2 and 3; a
    // first page after the last gives none. The width tells which page came first: 40 is page 1,
    // 48 is page 2.
    for (SCase const& c : std::vector<SCase>{{0, 0, 3, "40.0"}, {5, 0, 3, "40.0"}, {2, 9, 2, "48.0"}, {3, 2, 0, ""}, {2, 2, 1, "48.0"}}) {
        CImport doc;
        // An empty range such as 3 to 2 counts as success too, with a document that has no page.
        EXPECT_TRUE(doc.Add("multi.tif", c.nFirst, c.nLast));
        std::vector<std::string> const lines = Describe(doc.Write("range"));
        ASSERT_EQ(lines.size(), c.nPages + 1) << c.nFirst << "-" << c.nLast;
        if (c.nPages) {
            EXPECT_TRUE(Contains(lines[1], "\"mb\": [0.0, 0.0, " + c.firstWidth)) << lines[1];
        }
    }
    CImport doc;
    std::string const junk = "not an image at all";
    CByteStreamPtr const pJunk(new RUV::CMemoryStream(junk.data(), static_cast<unsigned long>(junk.size())));
    // Content that no codec recognises is reported through the handler and gives false, not an
    // exception.
    EXPECT_FALSE(doc.import.CreatePageFromImage(pJunk.get(), 0, 0));
    ASSERT_TRUE(doc.handler.Has(0x80410101u));
    EXPECT_EQ(doc.handler.Find(0x80410101u)->message, "The file couldn't be opened.");
}

TEST(ImageImport, CodecEntryPointFailures)
{
    // No peers are asked for here, so the reports and page counts are checked on every machine;
    // only the look into the written file at the end depends on them.
    CImport doc;
    EXPECT_FALSE(doc.import.CreatePageFromImage(static_cast<CCodec*>(nullptr)));
    ASSERT_TRUE(doc.handler.Has(0x0A178006u));
    EXPECT_EQ(doc.handler.Find(0x0A178006u)->message, "Image could not be read.");

    CBrokenCodec codec(doc.import.GetFile());
    std::string const none = "x";
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pInput(new RUV::CBufferedInputStream(
        CByteStreamPtr(new RUV::CMemoryStream(none.data(), 1ul)).get(), false, 8192));
    ASSERT_TRUE(codec.Open(pInput.get()));
    // An unreadable page: an empty 600 x 800 page stands in for it.
    ASSERT_TRUE(codec.SetPage(1));
    EXPECT_FALSE(doc.import.CreatePageFromImage(&codec));
    // The count includes the report for the null codec. That call added no page, so the page count
    // below is 1 and belongs to the unreadable page alone, although its import also returned
    // false.
    EXPECT_EQ(doc.handler.Count(0x0A178006u), 2);
    EXPECT_EQ(doc.import.GetPageCount(), 1);
    // Damaged rows: placed all the same, but refused under strict decoding.
    ASSERT_TRUE(codec.SetPage(2));
    EXPECT_TRUE(doc.import.CreatePageFromImage(&codec));
    EXPECT_FALSE(doc.handler.Has(0x00418219u));
    // Strict decoding changes the result and the report, but the damaged page is still added: the
    // page count below goes to 3. A false result therefore doesn't mean that the document is
    // unchanged.
    doc.import.m_bStrictDecoding = true;
    ASSERT_TRUE(codec.SetPage(2));
    EXPECT_FALSE(doc.import.CreatePageFromImage(&codec));
    ASSERT_TRUE(doc.handler.Has(0x00418219u));
    EXPECT_EQ(doc.handler.Find(0x00418219u)->message, "Errors in decode filter.");
    EXPECT_EQ(doc.import.GetPageCount(), 3);
    codec.Close();
    if (!HavePeers())
        return;
    std::vector<std::string> const lines = Describe(doc.Write("broken"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(Contains(lines[1], R"("mb": [0.0, 0.0, 600.0, 800.0])")) << lines[1];
    // Only rows 0 and 1 decoded, so the image is stored with a height of 2 and not the 4 the codec
    // announced.
    EXPECT_TRUE(Contains(lines[2], R"("h": 2)")) << lines[2];
}

// --- Soft masks ------------------------------------------------------------------------------

TEST(ImageImport, PDFA1FlattensSoftMaskOntoWhite)
{
    REQUIRE_PEERS();
    for (char const* szName : {"alpha.png", "grayalpha.png"}) {
        CImport doc(0x1401);
        // The intent counts as set if the call returns a valid object or if the document already
        // has an RGB intent.
        ASSERT_TRUE(doc.import.SetOutputIntent("/usr/share/color/icc/sRGB.icc").IsValid() ||
                    doc.import.GetOutputIntentKind() == CDocument::eOutputIntentRGB);
        // The gray image gets a gray intent in place of the RGB one, and this has to happen before
        // the image is added.
        if (std::string(szName) == "grayalpha.png")
            doc.import.SetOutputIntent("/usr/share/color/icc/Gray.icc");
        // The default for continuous images is DCT, whose losses would blur the comparison with
        // the expected blend on white; Flate keeps the composed samples exact.
        doc.import.SetContinousCompression(eCompressionFlate);
        ASSERT_TRUE(doc.Add(szName)) << doc.handler.Dump();
        ASSERT_TRUE(doc.handler.Has(0x0A178002u));
        EXPECT_EQ(doc.handler.Find(0x0A178002u)->message,
                  "Image soft mask removed in order to meet PDF/A-1 conformance.");
        std::string const path = doc.Write(std::string("flatten-") + szName);
        std::string const result = Check("flatten " + ShellQuote(path) + " " + ShellQuote(Fixture(szName)));
        // For alpha.png the checker's whole answer is fixed, number included; for the gray image
        // only the leading OK counts, and the rest is shown on failure.
        if (std::string(szName) == "alpha.png")
            EXPECT_EQ(result, "OK 127");
        else
            EXPECT_EQ(result.substr(0, 2), "OK") << result;
    }
}

