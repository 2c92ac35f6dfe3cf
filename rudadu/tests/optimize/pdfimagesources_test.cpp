// The page sources and the image-to-TIFF writer against their peers: JPEGs from cjpeg
// (Exif orientation by exiftool, XMP and a chunked ICC profile by a marker writer) give
// djpeg's rows and exiftool's ICC and XMP bytes; PDF pages (pikepdf, img2pdf) give
// pdfimages -list's fields and pdfimages -all's DCT and CCITT data byte for byte; the TIFF
// files written are read by tiffinfo and decoded by ImageMagick to the input's pixels.
#include <rudadu/optimize/pdfimagesources.h>

#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include "optimize/optimize_testutil.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// Feeds JPEG, PDF and TIFF fixtures to the page sources and the TIFF importer and compares what
// comes back with command-line tools run on the same files. The fixture folder is made once, on
// the first call, and shared by the tests of the process; outputs are written into it too. For a
// source, a file's bytes go into a memory stream, a document opens that stream, and the page's
// streams are drained into strings. For the importer, inputs are added one after another, the
// importer is destroyed to complete the output, and the result is saved for tiffinfo and
// ImageMagick to read. A test whose named fixture is empty is skipped, not failed.
std::string const& Fixtures()
{
    static std::string const dir =
        optimizetest::MakeFixtures("imagesources", "pdfimagesources_fixtures.py", "", " 2>&1");
    return dir;
}

// Serves inputs and outputs alike, so a name given to an output must differ from the fixtures'
// names, or later tests would read the output instead.
std::string Path(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// An empty result is what REQUIRE_FIXTURE takes as an absent fixture.
std::string Bytes(std::string const& name)
{
    return vorlex_test::ReadFile(Path(name));
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body; in a
// helper it would leave just the helper and the test would run on. The macro ends in an open
// stream expression inside an unbraced if, so the caller supplies the semicolon and must not
// follow it with an else.
#define REQUIRE_FIXTURE(name)                                                                                   \
    if (Bytes(name).empty())                                                                                    \
    GTEST_SKIP() << "needs cjpeg, exiftool, ImageMagick, img2pdf and /usr/bin/python3 with pikepdf for " << (name)

RUV::CObjectPtr<RUV::CMemoryStream> StreamOf(std::string const& bytes)
{
    return RUV::CObjectPtr<RUV::CMemoryStream>(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// Rewinds first, so the same stream can be read again from its start. A null stream gives an empty
// string just as an empty one does, which is why the tests check the pointer itself where a stream
// is expected to be absent.
std::string ReadAll(TIFF::TStreamPtr const& pStream)
{
    std::string out;
    if (!pStream)
        return out;
    pStream->Reset();
    unsigned char buffer[4096];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        // Appends by count and not as a C string: the data is binary with zero bytes in it, and a
        // read may fill less than the buffer.
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

// The pixel bytes of a binary PNM (P5 or P6 with maxval 255).
std::string PnmPixels(std::string const& pnm, int* pWidth = nullptr, int* pHeight = nullptr)
{
    // The header's length is not known beforehand, so it is parsed and the stream position then
    // marks where the pixels start: "P6\n4 2\n255\n" takes 3 + 4 + 4 bytes, so the pixels begin at
    // offset 11.
    std::istringstream in(pnm);
    std::string magic;
    int w = 0;
    int h = 0;
    int maxval = 0;
    in >> magic >> w >> h >> maxval;
    // Takes exactly one whitespace byte after maxval. Skipping whitespace in general would also
    // swallow leading pixels whose values happen to be 9 to 13 or 32.
    in.get();
    if (pWidth)
        *pWidth = w;
    if (pHeight)
        *pHeight = h;
    // If the header did not parse, as with empty tool output, tellg gives -1; cast to size_t that
    // lies past the end, and substr throws std::out_of_range, which fails the test.
    return pnm.substr(static_cast<size_t>(in.tellg()));
}

// An open JPEG with its page. The document is given plain pointers to the handler and the stream,
// so these are declared before it: members are destroyed in reverse order, page first and handler
// last.
struct CJpeg {
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> pStream;
    RUV::CObjectPtr<JPEG::CDocument> pDocument;
    RUV::CObjectPtr<TIFF::CPage> pPage;

    explicit CJpeg(std::string const& name)
    {
        pStream = StreamOf(Bytes(name));
        pDocument = new JPEG::CDocument(pStream.get(), &handler, false);
        // Page numbers start at 1. The page may come back null for data that is no JPEG, so tests
        // of doubtful input go to the document directly.
        pPage = pDocument->GetPage(1);
    }
};

// An open PDF, with members in the same order as in CJpeg and for the same reason. Pages are
// fetched on request, since these documents can have several.
struct CPdf {
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> pStream;
    RUV::CObjectPtr<PDF_TIFF::CDocument> pDocument;

    explicit CPdf(std::string const& name)
    {
        pStream = StreamOf(Bytes(name));
        pDocument = new PDF_TIFF::CDocument(pStream.get(), &handler, false);
    }
    // Gives null if the bytes were no PDF, but for an opened document a number past the last page
    // gives an object whose IsValid is false.
    RUV::CObjectPtr<TIFF::CPage> Page(int n) { return RUV::CObjectPtr<TIFF::CPage>(pDocument->GetPage(n)); }
};

// pdfimages -list rows: per image its fields by column.
struct CListed {
    int page;
    int width;
    int height;
    std::string color;
    int comp;
    int bpc;
    std::string enc;
    double xppi;
    double yppi;
};

// Runs pdfimages and keeps the lines that parse completely, in listing order. Index 0 is therefore
// the file's first image, the same numbering that pdfimages uses in the names of the files it
// extracts.
std::vector<CListed> PdfImagesList(std::string const& file)
{
    std::vector<CListed> rows;
    std::istringstream in(RunCommand("pdfimages -list " + ShellQuote(file) + " 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        CListed r{};
        int num = 0;
        std::string type, interp, id, gen;
        // The title line and the line of dashes drop out here, because their first word does not
        // read as an integer page number. The columns after the two resolutions are left unread.
        if (!(f >> r.page >> num >> type >> r.width >> r.height >> r.color >> r.comp >> r.bpc >> r.enc >> interp >>
              id >> gen >> r.xppi >> r.yppi))
            continue;
        rows.push_back(r);
    }
    return rows;
}

// ---------------------------------------------------------------------------------------
// JPEG pages

TEST(JpegPageSource, RowsOrientationXmpAndChunkedProfileAsThePeersSeeThem)
{
    REQUIRE_FIXTURE("meta.jpg");
    CJpeg jpeg("meta.jpg");
    ASSERT_TRUE(jpeg.pDocument->IsValid());
    EXPECT_EQ(jpeg.pDocument->GetPageCount(), 1);
    ASSERT_TRUE(jpeg.pPage && jpeg.pPage->IsValid());
    TIFF::CPage& page = *jpeg.pPage;
    int w = 0;
    int h = 0;
    // djpeg leaves the Exif orientation alone, so its width, height and rows are those stored in
    // the file. The page must report the same unturned shape and give the turn separately, as
    // orientation 6.
    std::string const rows = PnmPixels(RunCommand("djpeg -pnm " + ShellQuote(Path("meta.jpg"))), &w, &h);
    EXPECT_EQ(page.GetWidth(), w);
    EXPECT_EQ(page.GetHeight(), h);
    EXPECT_EQ(page.GetSamplesPerPixel(), 3);
    EXPECT_EQ(page.GetBitsPerSample(), 8);
    EXPECT_EQ(page.GetPhotometric(), TIFF::eRGB);
    EXPECT_EQ(page.GetExtraSampleCount(), 0);
    EXPECT_EQ(page.GetCompression(), TIFF::eOJPEG);
    EXPECT_EQ(page.GetOrientation(), 6);
    EXPECT_EQ(ReadAll(page.GetSamples()), rows);
    // Twice: the shared decoder starts again at the first row.
    EXPECT_EQ(ReadAll(page.GetSamples()), rows);
    // The compressed stream is the whole JPEG file, markers and metadata included, not just the
    // scan data.
    EXPECT_EQ(ReadAll(page.GetCompressedStream()), Bytes("meta.jpg"));
    std::string const icc = RunCommand("exiftool -icc_profile -b " + ShellQuote(Path("meta.jpg")));
    // Without this check, an exiftool that printed nothing would agree with a page that found no
    // profile, since ReadAll turns a null stream into an empty string.
    ASSERT_GT(icc.size(), 2000u);
    EXPECT_EQ(ReadAll(page.GetICCProfile()), icc);
    EXPECT_EQ(ReadAll(page.GetXMPPacket()), RunCommand("exiftool -xmp -b " + ShellQuote(Path("meta.jpg"))));
    EXPECT_EQ(ReadAll(page.GetXMPPacket()), Bytes("meta.xmp"));
}

TEST(JpegPageSource, ProfileChunksJoinBySequenceNumberAndAMissingOneGivesNone)
{
    REQUIRE_FIXTURE("shuffled.jpg");
    // The chunks stand out of order in this file, so joining them in file order would give the
    // right length but the wrong bytes. The temporary CJpeg lives until the end of the full
    // expression, after ReadAll has finished.
    EXPECT_EQ(ReadAll(CJpeg("shuffled.jpg").pPage->GetICCProfile()), Bytes("meta.icc"));
    CJpeg missing("missing.jpg");
    // A profile that cannot be put together costs the page its profile and not its validity.
    ASSERT_TRUE(missing.pPage->IsValid());
    EXPECT_FALSE(missing.pPage->GetICCProfile());
    // A 15-byte APP2 segment is passed over; the whole profile after it is found.
    EXPECT_EQ(ReadAll(CJpeg("short.jpg").pPage->GetICCProfile()), Bytes("short.icc"));
    CJpeg plain("plain.jpg");
    EXPECT_FALSE(plain.pPage->GetICCProfile());
    EXPECT_FALSE(plain.pPage->GetXMPPacket());
}

TEST(JpegPageSource, TruncatedDataCountsTheRowsThatDecode)
{
    REQUIRE_FIXTURE("truncated.jpg");
    // The uncut image fixes the expectations: 100 rows of one 8-bit gray sample per pixel.
    CJpeg full("gray.jpg");
    ASSERT_TRUE(full.pPage->IsValid());
    EXPECT_EQ(full.pPage->GetHeight(), 100);
    EXPECT_EQ(full.pPage->GetPhotometric(), TIFF::eBlackIsZero);
    EXPECT_EQ(full.pPage->GetSamplesPerPixel(), 1);
    EXPECT_EQ(full.pPage->GetExtraSampleCount(), 0);
    // The decoder goes on past the end of the data as djpeg does (libjpeg's premature-end
    // rows), so the height is the rows it delivers, and they are djpeg's.
    CJpeg cut("truncated.jpg");
    ASSERT_TRUE(cut.pPage->IsValid());
    int w = 0;
    int h = 0;
    std::string const rows = PnmPixels(RunCommand("djpeg -pnm " + ShellQuote(Path("truncated.jpg")) + " 2>/dev/null"), &w, &h);
    EXPECT_GT(cut.pPage->GetHeight(), 0);
    EXPECT_LE(cut.pPage->GetHeight(), h);
    // One gray byte per pixel makes a row w bytes long, so w times the page's height is the part
    // of djpeg's output that the page must match. Rows that djpeg adds beyond that height are not
    // compared.
    EXPECT_EQ(ReadAll(cut.pPage->GetSamples()), rows.substr(0, static_cast<size_t>(w) * static_cast<size_t>(cut.pPage->GetHeight())));
}

TEST(JpegPageSource, YcckOffersNoCompressedDataAndDeliversCmyk)
{
    REQUIRE_FIXTURE("ycck.jpg");
    CJpeg jpeg("ycck.jpg");
    ASSERT_TRUE(jpeg.pPage->IsValid());
    EXPECT_EQ(jpeg.pPage->GetPhotometric(), TIFF::eSeparated);
    EXPECT_EQ(jpeg.pPage->GetSamplesPerPixel(), 4);
    // With no compressed stream on offer, an importer has to take the decoded CMYK samples;
    // YcckJpegBecomesLzwCmyk checks the outcome of that.
    EXPECT_FALSE(jpeg.pPage->GetCompressedStream());
    std::string const cmyk = RunCommand("convert " + ShellQuote(Path("ycck.jpg")) + " -depth 8 cmyk:-");
    EXPECT_EQ(ReadAll(jpeg.pPage->GetSamples()), cmyk);
}

TEST(JpegPageSource, OtherBytesAreNoJpeg)
{
    vorlex_test::CRecordingHandler handler;
    // Nothing, half a marker, another format, start and end markers with no image between them,
    // and an APP2 segment that announces 15 bytes but stops after its length field. The last
    // string needs its explicit length because it contains a zero byte: built as a C string it
    // would end after four bytes.
    for (std::string const& bytes : {std::string(), std::string("\xFF"), std::string("GIF89a"),
                                    std::string("\xFF\xD8\xFF\xD9", 4), std::string("\xFF\xD8\xFF\xE2\x00\x0F", 6)}) {
        auto pStream = StreamOf(bytes);
        RUV::CObjectPtr<JPEG::CDocument> pDocument(new JPEG::CDocument(pStream.get(), &handler, false));
        RUV::CObjectPtr<TIFF::CPage> pPage(pDocument->GetPage(1));
        // Both answers are accepted, no page at all or a page that says it is invalid; the second
        // must still answer questions about its metadata without finding any.
        if (pPage) {
            EXPECT_FALSE(pPage->IsValid());
            EXPECT_FALSE(pPage->GetICCProfile());
            EXPECT_FALSE(pPage->GetXMPPacket());
        }
    }
}

// Runs the importer against an output in memory. The output has its own pointer here so that it
// can be read after the importer is gone, and the handler is declared first so that it outlives
// the importer using it.
struct CWriter {
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> pOutput{new RUV::CMemoryStream()};
    std::unique_ptr<TIFF::CImgImporter> pImporter;

    CWriter() { pImporter = std::make_unique<TIFF::CImgImporter>(
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), &handler); }

    // Adds the pages of one fixture behind those already written. False does not mean that nothing
    // was added: pages converted before the failing one stay in the output, as the helper.pdf test
    // shows.
    bool Add(std::string const& name, TIFF::CImgImporterParameters const& parameters = {})
    {
        auto pStream = StreamOf(Bytes(name));
        return pImporter->AddImage(pStream.get(), parameters, &handler);
    }

    // Closes the output and writes it to a file; its path.
    std::string Finish(std::string const& name)
    {
        // Destroying the importer completes the file, so this must come before the length is
        // taken. After it pImporter is null, and neither Add nor the page counter may be used on
        // this writer.
        pImporter.reset();
        std::string bytes(pOutput->GetLength(), '\0');
        pOutput->Reset();
        pOutput->ReadAll(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
        std::string const path = Path(name);
        vorlex_test::WriteFile(path, bytes);
        return path;
    }
};

// Has ImageMagick turn a file into plain 8-bit RGB, so that bitonal, palette and colour files
// compare by what they show, whatever their storage. A frame such as "[1]" picks the second page;
// it is quoted together with the path so that the shell does not treat the brackets as a pattern.
std::string Pixels(std::string const& file, std::string const& frame = std::string())
{
    return RunCommand("convert " + ShellQuote(file + frame) + " -depth 8 rgb:- 2>/dev/null");
}

// ---------------------------------------------------------------------------------------
// PDF pages

TEST(PdfPageSource, TheLastImagePaintedDescribesThePage)
{
    REQUIRE_FIXTURE("two.pdf");
    CPdf pdf("two.pdf");
    ASSERT_TRUE(pdf.pDocument->IsValid());
    EXPECT_EQ(pdf.pDocument->GetPageCount(), 1);
    auto const pPage = pdf.Page(1);
    ASSERT_TRUE(pPage && pPage->IsValid());
    std::vector<CListed> const listed = PdfImagesList(Path("two.pdf"));
    // Also guards the index below: the second row listed is the image painted last.
    ASSERT_EQ(listed.size(), 2u);
    CListed const& second = listed[1];
    EXPECT_EQ(pPage->GetWidth(), second.width);
    EXPECT_EQ(pPage->GetHeight(), second.height);
    EXPECT_EQ(pPage->GetSamplesPerPixel(), second.comp);
    EXPECT_EQ(pPage->GetBitsPerSample(), second.bpc);
    EXPECT_EQ(second.enc, "jpeg");
    EXPECT_EQ(pPage->GetCompression(), TIFF::eJPEG);
    // ColorTransform 1.
    EXPECT_EQ(pPage->GetPhotometric(), TIFF::eYCbCr);
    // pdfimages prints the resolution rounded to a whole number, so the exact value may differ
    // from it by up to one half.
    EXPECT_NEAR(pPage->GetXResolution(), second.xppi, 0.5);
    EXPECT_NEAR(pPage->GetYResolution(), second.yppi, 0.5);
    EXPECT_EQ(pPage->GetOrientation(), 1);
    // The extracted files are numbered from 000 across the document, so the second image is
    // two-img-001.jpg. The command changes into the fixture folder because both names are
    // relative.
    RunCommand("cd " + ShellQuote(Fixtures()) + " && pdfimages -all two.pdf two-img");
    EXPECT_EQ(ReadAll(pPage->GetCompressedStream()), Bytes("two-img-001.jpg"));
    // Unlike the JPEG source, which offers decoded rows beside its compressed data, this page
    // offers the DCT data alone.
    EXPECT_FALSE(pPage->GetSamples());
}

TEST(PdfPageSource, DctAndIccBasedImages)
{
    REQUIRE_FIXTURE("dct.pdf");
    CPdf pdf("dct.pdf");
    ASSERT_EQ(pdf.pDocument->GetPageCount(), 2);
    auto const pDct = pdf.Page(1);
    ASSERT_TRUE(pDct->IsValid());
    EXPECT_EQ(pDct->GetCompression(), TIFF::eJPEG);
    EXPECT_EQ(pDct->GetPhotometric(), TIFF::eRGB);
    EXPECT_NEAR(pDct->GetXResolution(), 72.0, 1e-9);
    EXPECT_EQ(ReadAll(pDct->GetCompressedStream()), Bytes("plain.jpg"));
    auto const pIcc = pdf.Page(2);
    ASSERT_TRUE(pIcc->IsValid());
    EXPECT_EQ(pIcc->GetPhotometric(), TIFF::eRGB);
    EXPECT_EQ(pIcc->GetSamplesPerPixel(), 3);
    EXPECT_EQ(pIcc->GetCompression(), TIFF::eCompressionNone);
    EXPECT_EQ(ReadAll(pIcc->GetICCProfile()), vorlex_test::ReadFile("/usr/share/color/icc/ghostscript/default_rgb.icc"));
    // Four runs of the byte values 0 to 47, 192 bytes in all; at three 8-bit samples per pixel
    // that is 64 pixels.
    std::string expected;
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 48; ++b)
            expected.push_back(static_cast<char>(b));
    EXPECT_EQ(ReadAll(pIcc->GetSamples()), expected);
    EXPECT_FALSE(pIcc->GetCompressedStream());
}

TEST(PdfPageSource, CcittPagesByTheirParameters)
{
    REQUIRE_FIXTURE("ccitt.pdf");
    CPdf pdf("ccitt.pdf");
    ASSERT_EQ(pdf.pDocument->GetPageCount(), 6);
    RunCommand("cd " + ShellQuote(Fixtures()) + " && pdfimages -all ccitt.pdf ccitt-img");
    std::vector<CListed> const listed = PdfImagesList(Path("ccitt.pdf"));
    // One image per page, so page i + 1 goes with listed[i] and with extracted file number i in
    // the loop below.
    ASSERT_EQ(listed.size(), 6u);
    // BlackIs1 turns a coded black run into 1 bits, which are white in a gray colour space. TIFF
    // also holds coded black as 1, so black-is-zero shows it white too. Without BlackIs1 coded
    // black becomes 0, which is black, and white-is-zero shows the same. The polarity thus travels
    // in the photometric value and the coded data stays untouched.
    struct {
        int compression;
        int photometric;
    } const expected[] = {
        {TIFF::eCCITTFax4, TIFF::eBlackIsZero},       // BlackIs1
        {TIFF::eCCITTFax4, TIFF::eWhiteIsZero},       // plain
        {TIFF::eCompressionNone, TIFF::eBlackIsZero}, // EncodedByteAlign: decoded
        {TIFF::eCCITTFax4, TIFF::eBlackIsZero},       // rotated
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        auto const pPage = pdf.Page(i + 1);
        ASSERT_TRUE(pPage->IsValid());
        EXPECT_EQ(pPage->GetWidth(), listed[static_cast<size_t>(i)].width);
        EXPECT_EQ(pPage->GetHeight(), listed[static_cast<size_t>(i)].height);
        EXPECT_EQ(pPage->GetBitsPerSample(), 1);
        EXPECT_EQ(pPage->GetCompression(), expected[i].compression);
        EXPECT_EQ(pPage->GetPhotometric(), expected[i].photometric);
        char name[32];
        std::snprintf(name, sizeof name, "ccitt-img-%03d.ccitt", i);
        if (expected[i].compression == TIFF::eCCITTFax4) {
            EXPECT_EQ(pPage->GetFillOrder(), 1);
            EXPECT_EQ(ReadAll(pPage->GetCompressedStream()), Bytes(name));
        } else {
            // TIFF's Group 4 compression cannot express rows padded to byte boundaries, so these
            // data cannot be handed on as they are and the page gives samples instead.
            EXPECT_FALSE(pPage->GetCompressedStream());
            EXPECT_FALSE(ReadAll(pPage->GetSamples()).empty());
        }
    }
    // Page 4 paints the image turned (matrix [0 96 -64 0 64 0]) on a page rotated by 90:
    // the page rotation turns it back upright.
    auto const pUpright = pdf.Page(4);
    EXPECT_EQ(pUpright->GetOrientation(), 1);
    EXPECT_NEAR(pUpright->GetXResolution(), 72.0, 1e-9);
    EXPECT_NEAR(pUpright->GetYResolution(), 72.0, 1e-9);
    // Page 5 paints it turned by [0 192 -64 0 64 0] on an unrotated page: the
    // resolutions follow the swapped axes (96 pixels over 192 points, 64 over 64).
    auto const pTurned = pdf.Page(5);
    ASSERT_TRUE(pTurned->IsValid());
    RUV::CTransformMatrix const m(0, 192, -64, 0, 64, 0);
    EXPECT_EQ(pTurned->GetOrientation(), static_cast<int>(m.GetOrientation()));
    // TIFF orientations 5 to 8 are those that exchange rows and columns, so this confirms that the
    // image really lies on its side and that the swapped resolutions below are meant.
    EXPECT_GE(pTurned->GetOrientation(), 5);
    // 96 pixels over 192 points are 96 / (192 / 72) = 36 per inch; 64 pixels over 64 points are
    // 72.
    EXPECT_NEAR(pTurned->GetXResolution(), 36.0, 1e-9);
    EXPECT_NEAR(pTurned->GetYResolution(), 72.0, 1e-9);
    // Page 6: BlackIs1 data under Decode [1 0] passes on as white-is-zero.
    auto const pInverted = pdf.Page(6);
    ASSERT_TRUE(pInverted->IsValid());
    EXPECT_EQ(pInverted->GetCompression(), TIFF::eCCITTFax4);
    EXPECT_EQ(pInverted->GetPhotometric(), TIFF::eWhiteIsZero);
    // The same coded bytes as page 1, so the photometric value alone tells the two pages apart.
    // That is why their TIFF renderings must be exact negatives further down.
    EXPECT_EQ(ReadAll(pInverted->GetCompressedStream()), Bytes("ccitt-img-000.ccitt"));
    // Written to TIFF, pages 1 and 6 are each other's negative, as pdftoppm renders them.
    CWriter writer;
    ASSERT_TRUE(writer.Add("ccitt.pdf"));
    std::string const file = writer.Finish("ccitt.tif");
    // Frames count from 0 and the pages were added in order, so [0] is page 1 and [5] is page 6.
    std::string const one = RunCommand("convert " + ShellQuote(file + "[0]") + " -depth 8 gray:-");
    std::string const six = RunCommand("convert " + ShellQuote(file + "[5]") + " -depth 8 gray:-");
    ASSERT_EQ(one.size(), six.size());
    ASSERT_FALSE(one.empty());
    for (size_t i = 0; i < one.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(one[i]) ^ 0xFF, static_cast<unsigned char>(six[i])) << i;
    // The image lies in the page's bottom-left 96 x 64 points (rows 728 to 791 at 72 dpi).
    std::string const render =
        PnmPixels(RunCommand("pdftoppm -r 72 -aa no -f 6 -l 6 -gray " + ShellQuote(Path("ccitt.pdf"))));
    // One byte per pixel of a 612 x 792 point page at 72 dpi; the index arithmetic below depends
    // on exactly this row length.
    ASSERT_EQ(render.size(), static_cast<size_t>(612 * 792));
    // pdftoppm smooths the edges of the checkerboard's 15-pixel squares: compared at their
    // centres, dark for dark.
    int nCompared = 0;
    // Steps through the centres of the squares: rows 7, 22, 37 and 52, columns 7, 22, 37, 52, 67
    // and 82. The first pair compares render[735 * 612 + 7] with six[7 * 96 + 7].
    for (size_t r = 7; r < 64; r += 15) {
        for (size_t x = 7; x < 96; x += 15) {
            EXPECT_EQ(static_cast<unsigned char>(render[(728 + r) * 612 + x]) < 128,
                      static_cast<unsigned char>(six[r * 96 + x]) < 128)
                << x << "," << r;
            ++nCompared;
        }
    }
    // 4 rows times 6 columns, which shows that the loops did run over the whole image.
    EXPECT_EQ(nCompared, 24);
}

TEST(PdfPageSource, PagesWithoutImagesAndFilesThatAreNoPdf)
{
    REQUIRE_FIXTURE("noimage.pdf");
    CPdf pdf("noimage.pdf");
    ASSERT_TRUE(pdf.pDocument->IsValid());
    auto const pPage = pdf.Page(1);
    ASSERT_TRUE(pPage);
    // A page without an image is an object that reports itself invalid, not a null pointer, so
    // callers have to ask IsValid as well.
    EXPECT_FALSE(pPage->IsValid());
    auto const pBeyond = pdf.Page(7);
    ASSERT_TRUE(pBeyond);
    EXPECT_FALSE(pBeyond->IsValid());
    vorlex_test::CRecordingHandler handler;
    auto pStream = StreamOf("not a PDF at all");
    RUV::CObjectPtr<PDF_TIFF::CDocument> pNot(new PDF_TIFF::CDocument(pStream.get(), &handler, false));
    EXPECT_FALSE(pNot->IsValid());
    EXPECT_EQ(pNot->GetPageCount(), 0);
    EXPECT_EQ(pNot->GetPage(1), nullptr);
}

// ---------------------------------------------------------------------------------------
// TIFF files from images

TEST(ImgImporter, JpegPassesThroughWithItsResolutionOrTheDefault)
{
    REQUIRE_FIXTURE("meta.jpg");
    for (bool const bNew : {false, true}) {
        SCOPED_TRACE(bNew);
        CWriter writer;
        TIFF::CImgImporterParameters parameters;
        // Chooses how the same JPEG data is labelled in the TIFF: compression 7 when set, the
        // old-style compression 6 otherwise.
        parameters.m_bNewJpeg = bNew;
        ASSERT_TRUE(writer.Add("meta.jpg", parameters));
        ASSERT_TRUE(writer.Add("lowres.jpg", parameters));
        std::string const file = writer.Finish(bNew ? "jpeg7.tif" : "jpeg6.tif");
        std::string const info = RunCommand("tiffinfo " + ShellQuote(file) + " 2>&1");
        EXPECT_NE(info.find(bNew ? "Compression Scheme: JPEG" : "Compression Scheme: Old-style JPEG"),
                  std::string::npos)
            << info;
        // The page number written is zero-based and the total beside it stays 0.
        EXPECT_NE(info.find("Page Number: 0-0"), std::string::npos) << info;
        EXPECT_NE(info.find("Page Number: 1-0"), std::string::npos) << info;
        // This is tiffinfo's wording for orientation 6, so the Exif orientation of meta.jpg has
        // reached the TIFF tag.
        EXPECT_NE(info.find("Orientation: row 0 rhs, col 0 top"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 96, 96 pixels/inch"), std::string::npos) << info;
        EXPECT_NE(info.find("ICC Profile: <present>, 2576 bytes"), std::string::npos) << info;
        EXPECT_NE(info.find("XMLPacket (XMP Metadata)"), std::string::npos) << info;
        // The JPEG data unchanged inside the file.
        EXPECT_NE(vorlex_test::ReadFile(file).find(Bytes("lowres.jpg").substr(20)), std::string::npos);
        if (bNew) {
            // libtiff decodes compression 7 (tiffcp -c none) to djpeg's pixels.
            std::string const raw = Path("jpeg7-raw.tif");
            RunCommand("tiffcp -c none " + ShellQuote(file) + " " + ShellQuote(raw));
            // Neither tool applies the orientation here, so both sides are in stored row order.
            EXPECT_EQ(Pixels(raw, "[0]"), PnmPixels(RunCommand("djpeg -pnm " + ShellQuote(Path("meta.jpg")))));
        }
    }
}

TEST(ImgImporter, YcckJpegBecomesLzwCmyk)
{
    REQUIRE_FIXTURE("ycck.jpg");
    CWriter writer;
    ASSERT_TRUE(writer.Add("ycck.jpg"));
    std::string const file = writer.Finish("ycck.tif");
    std::string const info = RunCommand("tiffinfo " + ShellQuote(file) + " 2>&1");
    EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: separated"), std::string::npos) << info;
    // Hashes stand in for the raw pixels, which keeps a failure message readable.
    EXPECT_EQ(RunCommand("convert " + ShellQuote(file) + " -depth 8 cmyk:- | md5sum"),
              RunCommand("convert " + ShellQuote(Path("ycck.jpg")) + " -depth 8 cmyk:- | md5sum"));
}

TEST(ImgImporter, ScannedPdfPagesBecomeG4PagesNumberedAcrossInputs)
{
    REQUIRE_FIXTURE("scans.pdf");
    CWriter writer;
    ASSERT_TRUE(writer.Add("scans.pdf"));
    ASSERT_TRUE(writer.Add("dct.pdf"));
    // Three scanned pages and the two of dct.pdf: the counter runs on from one input to the next,
    // and so do the page numbers 0 to 4 checked below.
    EXPECT_EQ(writer.pImporter->GetPageCounter(), 5);
    std::string const file = writer.Finish("scans.tif");
    std::string const info = RunCommand("tiffinfo " + ShellQuote(file) + " 2>&1");
    for (char const* s : {"Page Number: 0-0", "Page Number: 1-0", "Page Number: 2-0", "Page Number: 3-0",
                          "Page Number: 4-0", "Compression Scheme: CCITT Group 4", "Resolution: 200, 200"})
        EXPECT_NE(info.find(s), std::string::npos) << s << "\n" << info;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        std::string const scan = Path("scan" + std::to_string(i) + ".tif");
        EXPECT_EQ(Pixels(file, "[" + std::to_string(i) + "]"), Pixels(scan));
    }
    // The ICC-based page has no compressed data: LZW of its samples.
    EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
}

TEST(ImgImporter, TiffInputAndInputsNoSourceTakes)
{
    REQUIRE_FIXTURE("g4.tif");
    CWriter writer;
    ASSERT_TRUE(writer.Add("g4.tif"));
    // Refused inputs follow a good one on purpose: the page already written must survive them and
    // still read back correctly.
    EXPECT_FALSE(writer.Add("noimage.pdf"));
    auto pJunk = StreamOf("junk");
    EXPECT_FALSE(writer.pImporter->AddImage(pJunk.get(), TIFF::CImgImporterParameters(), &writer.handler));
    // The same lookup without an importer: bytes that none of the sources recognises give no
    // document.
    EXPECT_EQ(TIFF::CImgImporter::GetDocument(pJunk.get(), &writer.handler), nullptr);
    std::string const file = writer.Finish("fromtiff.tif");
    std::string const info = RunCommand("tiffinfo " + ShellQuote(file) + " 2>&1");
    EXPECT_NE(info.find("Compression Scheme: CCITT Group 4"), std::string::npos) << info;
    EXPECT_EQ(Pixels(file, "[0]"), Pixels(Path("g4.tif")));
}

} // namespace

namespace {

TEST(ImgImporter, PalettePagesCopyTheirColourMap)
{
    REQUIRE_FIXTURE("pal4.tif");
    CWriter writer;
    ASSERT_TRUE(writer.Add("pal4.tif"));
    std::string const file = writer.Finish("pal4-out.tif");
    std::string const info = RunCommand("tiffinfo -c " + ShellQuote(file) + " 2>&1");
    EXPECT_NE(info.find("Bits/Sample: 4"), std::string::npos) << info;
    EXPECT_NE(info.find("palette color"), std::string::npos) << info;
    // 16 entries of red, green, blue: 48 values.
    EXPECT_NE(info.find("  15:"), std::string::npos) << info;
    EXPECT_EQ(info.find("  16:"), std::string::npos) << info;
    EXPECT_EQ(Pixels(file, "[0]"), Pixels(Path("pal4.tif")));
}

TEST(ImgImporter, UncompressedBitonalPagesBecomeG4AndHugePagesAreRefused)
{
    REQUIRE_FIXTURE("helper.pdf");
    CWriter writer;
    // Page 9 declares 2000000000 x 2000000000 RGB pixels: the conversion stops there.
    EXPECT_FALSE(writer.Add("helper.pdf"));
    EXPECT_EQ(writer.pImporter->GetPageCounter(), 8);
    std::string const file = writer.Finish("helper.tif");
    std::string const info = RunCommand("tiffinfo " + ShellQuote(file) + " 2>&1");
    EXPECT_NE(info.find("Page Number: 7-0"), std::string::npos) << info;
    EXPECT_EQ(info.find("Page Number: 8-0"), std::string::npos) << info;
    // Page 6: 120 x 60 bitonal samples without compressed data, at 600 dpi.
    EXPECT_NE(info.find("Image Width: 120 Image Length: 60"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 600, 600"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
}

} // namespace

namespace {

TEST(PdfPageSource, LzwPassesOnOnlyWithoutPredictor)
{
    REQUIRE_FIXTURE("lzw.pdf");
    CPdf pdf("lzw.pdf");
    ASSERT_EQ(pdf.pDocument->GetPageCount(), 2);
    std::string const pixels = Bytes("lzw.gray");
    auto const pPlain = pdf.Page(1);
    ASSERT_TRUE(pPlain->IsValid());
    EXPECT_EQ(pPlain->GetCompression(), TIFF::eLZW);
    // Here it is enough that data is passed on; its content is checked at the end, where the
    // written TIFF is decoded and compared with the known pixels.
    EXPECT_FALSE(ReadAll(pPlain->GetCompressedStream()).empty());
    // With the TIFF predictor in its decode parameters: delivered decoded.
    auto const pPredicted = pdf.Page(2);
    ASSERT_TRUE(pPredicted->IsValid());
    // Predicted data holds differences between neighbouring samples. Handed on as plain LZW, these
    // would be taken for the pixels themselves, so the page decodes them first.
    EXPECT_EQ(pPredicted->GetCompression(), TIFF::eCompressionNone);
    EXPECT_EQ(ReadAll(pPredicted->GetSamples()), pixels);
    // Both written to TIFF decode (libtiff) to the same pixels.
    CWriter writer;
    ASSERT_TRUE(writer.Add("lzw.pdf"));
    std::string const file = writer.Finish("lzw.tif");
    std::string const raw = Path("lzw-raw.tif");
    // Unpacked by libtiff first, so its LZW decoder is the one under comparison and ImageMagick
    // just reads raw samples.
    RunCommand("tiffcp -c none " + ShellQuote(file) + " " + ShellQuote(raw));
    for (char const* frame : {"[0]", "[1]"})
        EXPECT_EQ(RunCommand("convert " + ShellQuote(raw + frame) + " -depth 8 gray:-"), pixels) << frame;
}

} // namespace

namespace {

TEST(PdfPageSource, ImageMasksAndImagesWithoutColourSpace)
{
    REQUIRE_FIXTURE("helper.pdf");
    CPdf pdf("helper.pdf");
    // Page 5 paints a 16 x 8 image mask.
    auto const pMask = pdf.Page(5);
    ASSERT_TRUE(pMask->IsValid());
    EXPECT_EQ(pMask->GetSamplesPerPixel(), 1);
    EXPECT_EQ(pMask->GetBitsPerSample(), 1);
    EXPECT_EQ(pMask->GetPhotometric(), TIFF::eWhiteIsZero);
    EXPECT_EQ(pMask->GetCompression(), TIFF::eCompressionNone);
    // Rows are packed to whole bytes: 16 one-bit pixels take 2 bytes, and 8 rows make 16.
    EXPECT_EQ(ReadAll(pMask->GetSamples()).size(), 16u);
    // Page 7: 8-bit RGB, Flate-compressed in the file: decoded samples.
    auto const pRGB = pdf.Page(7);
    ASSERT_TRUE(pRGB->IsValid());
    EXPECT_EQ(pRGB->GetPhotometric(), TIFF::eRGB);
    // 45 bytes are 15 pixels of three 8-bit samples.
    EXPECT_EQ(ReadAll(pRGB->GetSamples()).size(), 45u);
    EXPECT_FALSE(pRGB->GetICCProfile());
    EXPECT_FALSE(pRGB->GetXMPPacket());
}

// A TIFF input of more pages than a TIFF file may hold (65536 one-entry directories here)
// is refused with its error, not imported as no page; the output stays without pages.
TEST(ImgImporter, TiffInputPastThePageLimit)
{
    // A little-endian TIFF header whose first directory is at offset 8. The length is given
    // because the literal contains zero bytes and would otherwise end after three characters.
    std::string file = std::string("II*\0\x08\0\0\0", 8);
    for (uint32_t i = 0; i < 65536; ++i) {
        // A directory takes 18 bytes: a 2-byte entry count, one 12-byte entry and the 4-byte
        // offset of the next. Directory 0 at offset 8 thus points to 8 + 18 = 26, and the last one
        // holds 0, which ends the chain.
        uint32_t const nNext = i + 1 < 65536 ? 8 + 18 * (i + 1) : 0;
        // One entry: tag 256 (image width), type 3 (a 16-bit value), count 1, value 1. The offset
        // follows with its low byte first, to match the header.
        char const d[18] = {1, 0, 0, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, static_cast<char>(nNext & 0xFF),
                            static_cast<char>((nNext >> 8) & 0xFF), static_cast<char>((nNext >> 16) & 0xFF),
                            static_cast<char>(nNext >> 24)};
        file.append(d, sizeof d);
    }
    CWriter writer;
    auto pStream = StreamOf(file);
    EXPECT_FALSE(writer.pImporter->AddImage(pStream.get(), TIFF::CImgImporterParameters(), &writer.handler));
    // False alone would not tell this from an input without pages, so the refusal must also have
    // reached the handler as an error.
    EXPECT_TRUE(writer.handler.Has(0x8A0D0001u));
    EXPECT_EQ(writer.pImporter->GetPageCount(), 0);
}

} // namespace
