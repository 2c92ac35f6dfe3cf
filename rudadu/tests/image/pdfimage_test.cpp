// The PDF image object over the images of pdfimage_fixtures.py: samples with the Decode
// array applied equal what the script computed and what poppler's pdfimages writes, raw
// data equals qpdf's filtered stream data, properties and resolutions equal pdfimages
// -list; keys, defaults, abbreviations and sizes on hand-made dictionaries.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/image/pdfimagefilter.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include "syntax/filters/pdfstream_testutil.h"
#include "vorlex_test_jp2.h"
#include "vorlex_test_records.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

using namespace streamtest;

// Checks the image object by running the same images through it and through independent
// command-line tools, then comparing bytes. A Python script makes the documents once per fixture,
// and each test reads the script's index into entries that name the object, its properties and
// files of expected bytes. Later tests turn the direction round: they build or change images in
// new documents, close them and let the tools judge the result. Small helpers open documents,
// create one-page ones and stand in for a codec. An expected count after a loop guards against a
// comparison that passes because it ran over nothing.
struct SEntry {
    std::string name;
    int nObject = 0;
    int nPage = 0;
    int nWidth = 0;
    int nHeight = 0;
    int nBits = 0;
    int nComponents = 0;
    std::string kind;
    int nPpi = 0;
    std::string decoded;
    std::string raw;
    std::string rgb;
};

// The body of a binary PNM file (P4, P5, P6): everything after the header fields.
TBytes PnmBody(TBytes const& pnm)
{
    // Anything without a leading 'P' gives an empty body, so a tool that printed nothing fails the
    // later comparison instead of reading out of bounds here.
    if (pnm.size() < 2 || pnm[0] != 'P')
        return {};
    // A P4 bitmap has just width and height; the other kinds carry a maximum value as a third
    // number.
    int const nFields = pnm[1] == '4' ? 2 : 3;
    std::size_t i = 2;
    // Each round skips white space and then digits. The header must hold no comment line: a '#' is
    // neither, and the count would be used up without advancing.
    for (int f = 0; f < nFields; ++f) {
        while (i < pnm.size() && std::isspace(pnm[i]))
            ++i;
        while (i < pnm.size() && std::isdigit(pnm[i]))
            ++i;
    }
    // Exactly one white-space byte ends the header. For "P6\n24 16\n255\n" i stands at 12 after
    // the last digit and the body begins at 13. Skipping white space in a loop here would eat
    // samples with values such as 10 or 32.
    ++i;
    // A header cut off right after its last digit leaves i one past the size; the minimum turns
    // that into an empty body.
    return TBytes(pnm.begin() + static_cast<std::ptrdiff_t>(std::min(i, pnm.size())), pnm.end());
}

// The fixture keeps the costly part, the generated folder, in statics for the whole suite, while
// the parsed index belongs to each test's own object. Tests write their output into the same
// folder, so each needs file names of its own; prefixes such as "written-", "alpha-" and "draw-"
// keep them apart.
class PdfImage : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder is deleted before the script runs, so outputs of an earlier run cannot
        // satisfy a comparison in this one.
        s_folder = TempPath("pdf-image-object");
        int status = 0;
        RunCommand("rm -rf '" + s_folder + "' && python3 '" + vorlex_test::SourceDir() + "/pdfimage_fixtures.py' '" +
                       s_folder + "'",
                   &status);
        // The result is just stored here. SetUp asserts it after looking for the tools, so a
        // machine that lacks one of them skips the tests instead of failing them.
        s_bReady = status == 0;
    }

    void SetUp() override
    {
        // A skip or a failed assertion in SetUp keeps googletest from running the test body, so
        // the tests need not ask for these tools again.
        for (char const* szTool : {"qpdf", "pdfimages", "cjpeg", "djpeg", "convert"})
            if (!HaveProgram(szTool))
                GTEST_SKIP() << szTool << " is needed (qpdf, poppler-utils, libjpeg-turbo-progs, imagemagick)";
        ASSERT_TRUE(s_bReady);
        std::ifstream in(s_folder + "/index");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            SEntry entry;
            fields >> entry.name;
            // Lines for inline images begin with the word "inline", and the name comes after it.
            // They have no object number, page or tool files, so those fields keep their defaults
            // and the entry goes to a list of its own.
            if (entry.name == "inline") {
                fields >> entry.name >> entry.nWidth >> entry.nHeight >> entry.nBits >> entry.nComponents;
                m_inline.push_back(entry);
                continue;
            }
            // The order of the columns is the contract with the script. A "-" in the last one
            // means that there is no RGB file to compare with, and the loops test for it before
            // they run pdfimages.
            fields >> entry.nObject >> entry.nPage >> entry.nWidth >> entry.nHeight >> entry.nBits >>
                entry.nComponents >> entry.kind >> entry.nPpi >> entry.decoded >> entry.raw >> entry.rgb;
            m_entries.push_back(entry);
        }
        // Guards the loops over the entries: with an empty or half-read index they would pass
        // without checking much.
        ASSERT_GT(m_entries.size(), 20u);
        m_pdf = s_folder + "/images.pdf";
    }

    std::string Path(std::string const& name) const { return s_folder + "/" + name; }

    static std::string s_folder;
    static bool s_bReady;
    std::vector<SEntry> m_entries;
    std::vector<SEntry> m_inline;
    std::string m_pdf;
};

std::string PdfImage::s_folder;
bool PdfImage::s_bReady = false;

// Opens a document for the length of a test. One flag decides both the mode of the file stream and
// the update argument of Open, so the two cannot disagree. Check bOpen before calling Image, which
// goes straight to the document's file.
struct SOpened {
    explicit SOpened(std::string const& path, bool bUpdate = false) : document(static_cast<RUV::IErrorContext*>(nullptr))
    {
        CByteStreamPtr const pStream(new RUV::CFileStream(
            path.c_str(), bUpdate ? RUV::CFileStream::eReadWrite : RUV::CFileStream::eRead));
        bOpen = document.Open(pStream.get(), PDF::CTextString(), bUpdate);
    }
    // Works for generation 0 objects. The number need not belong to an image: tests that search a
    // document pass consecutive numbers and drop those whose IsImage answers false.
    PDF::CImage Image(int nObject) { return PDF::CImage(document.GetFile()->GetObject(nObject, 0)); }
    PDF::CDocument document;
    // Starts as false and is set in the constructor body, after the member initialisers have run,
    // so the result of Open is what stays.
    bool bOpen = false;
};

// Each entry is checked from three sides: the filtered data against qpdf, the decoded samples
// against the script's file and, where an RGB file exists, poppler's picture against that same
// file. The last check ties the script's own arithmetic to a second program.
TEST_F(PdfImage, SamplesEqualScriptQpdfAndPoppler)
{
    SOpened opened(m_pdf);
    ASSERT_TRUE(opened.bOpen);
    int nPoppler = 0;
    for (SEntry const& entry : m_entries) {
        SCOPED_TRACE(entry.name);
        PDF::CImage image = opened.Image(entry.nObject);
        ASSERT_TRUE(image.IsImage());
        EXPECT_EQ(image.GetWidth(), entry.nWidth);
        EXPECT_EQ(image.GetHeight(), entry.nHeight);
        EXPECT_EQ(image.GetBitsPerComponent(), entry.nBits);
        int status = 0;
        // Fetched before the kind is looked at. The JPEG branch does not use it, because for that
        // kind the raw column names a JPEG file that djpeg has to decode first.
        TBytes const filtered = RunCommand("qpdf --show-object=" + std::to_string(entry.nObject) +
                                               " --filtered-stream-data '" + m_pdf + "'",
                                           &status);
        if (entry.kind == "dct") {
            // JPEG data below ASCII85: the samples are what djpeg decodes.
            TBytes const expected = PnmBody(RunCommand("djpeg -ppm '" + Path(entry.raw) + "'"));
            // The stream's position is not taken for granted: it is set to the start before the
            // samples are read as a whole.
            image.GetSamples()->Reset();
            EXPECT_EQ(ReadAll(image.GetSamples()), expected);
            EXPECT_EQ(image.GetCompressionType(), eCompressionDCT);
            continue;
        }
        EXPECT_EQ(filtered, ReadFile(Path(entry.raw))) << "qpdf";
        TBytes const decoded = ReadFile(Path(entry.decoded));
        // The declared size must equal the number of bytes delivered, which includes the padding
        // at the end of rows that do not fill their last byte.
        EXPECT_EQ(image.GetImageSize(), static_cast<int64_t>(decoded.size()));
        TByteStream* const pSamples = image.GetSamples();
        ASSERT_TRUE(RUV::IsObjectAddress(pSamples));
        pSamples->Reset();
        EXPECT_EQ(ReadAll(pSamples, 5), decoded);
        // A second reading from the start gives the same.
        pSamples->Reset();
        EXPECT_EQ(ReadAll(pSamples), decoded);
        if (entry.rgb != "-") {
            std::string const root = Path("poppler-" + entry.name);
            // First and last page are both the entry's page, so pdfimages numbers from 000 there
            // and the file read below is the first image of that page.
            RunCommand("pdfimages -f " + std::to_string(entry.nPage) + " -l " + std::to_string(entry.nPage) + " '" +
                           m_pdf + "' '" + root + "'",
                       &status);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(PnmBody(ReadFile(root + "-000.ppm")), ReadFile(Path(entry.rgb))) << "pdfimages";
            ++nPoppler;
        }
    }
    // Guards the poppler branch separately, since entries marked "-" pass through the loop without
    // reaching it.
    EXPECT_GT(nPoppler, 12);
}

// pdfimages -list: width, height, components, bits and the resolution at which the
// page's matrix paints the image.
TEST_F(PdfImage, PropertiesEqualPdfimagesList)
{
    SOpened opened(m_pdf);
    ASSERT_TRUE(opened.bOpen);
    std::istringstream list(Text(RunCommand("pdfimages -list '" + m_pdf + "' 2>/dev/null")));
    std::string line;
    // The list opens with a line of titles and a line of dashes; both are dropped before rows are
    // parsed.
    std::getline(list, line);
    std::getline(list, line);
    int nCompared = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        int nPage = 0, nNum = 0, nWidth = 0, nHeight = 0, nComps = 0, nBpc = 0, nObject = 0, nGen = 0, nX = 0, nY = 0;
        std::string type, color, enc, interp;
        fields >> nPage >> nNum >> type >> nWidth >> nHeight >> color >> nComps >> nBpc >> enc >> interp >> nObject >>
            nGen >> nX >> nY;
        // Rows of other types, such as soft masks, are left out; the comparison is about images
        // and stencils that the page paints itself.
        if (type != "image" && type != "stencil")
            continue;
        SCOPED_TRACE(line);
        PDF::CImage image = opened.Image(nObject);
        EXPECT_EQ(image.GetWidth(), nWidth);
        EXPECT_EQ(image.GetHeight(), nHeight);
        EXPECT_EQ(image.GetBitsPerComponent(), nBpc);
        // Comparing two truth values checks both directions: a stencil must answer true and an
        // ordinary image false. The check for "index" below works the same way.
        EXPECT_EQ(type == "stencil", image.IsImageMask());
        PDF::CColorSpace* const pSpace = image.GetColorSpace();
        ASSERT_NE(pSpace, nullptr);
        EXPECT_EQ(pSpace->GetComponentsPerPixel(), nComps);
        EXPECT_EQ(color == "index", pSpace->GetType() == DOC::CColorSpace::eIndexed);
        // The size in points at which an image has 150 pixels to the inch. For 300 pixels it is
        // 300 * 72 / 150 = 144 points, two inches, and ComputeDPI must come back to 150. The
        // translation by 10 in the matrix must not change that.
        double const dW = nWidth * 72.0 / 150.0;
        double const dH = nHeight * 72.0 / 150.0;
        PDF::CTransformMatrix const matrix(dW, 0, 0, dH, 10, 10);
        double dX = 0, dY = 0;
        image.ComputeDPI(matrix, dX, dY, false);
        // Adding 0.5 before the cast rounds to the nearest integer, as the listed resolutions are
        // whole numbers; a computed 149.9999 would otherwise become 149.
        EXPECT_EQ(static_cast<int>(dX + 0.5), nX);
        EXPECT_EQ(static_cast<int>(dY + 0.5), nY);
        ++nCompared;
    }
    EXPECT_GT(nCompared, 24);
}

// Samples set from samples handed out keep what Decode meant, whatever the array: the
// written document shows the same pixels to pdfimages and passes qpdf --check.
TEST_F(PdfImage, SetSamplesKeepsDecodedMeaning)
{
    std::string const copy = Path("reencoded.pdf");
    // The test rewrites its document in place, so it works on a copy; the other tests of the suite
    // go on reading the shared file.
    WriteFile(copy, ReadFile(m_pdf));
    {
        // The inner scope ends the document and its stream before qpdf and pdfimages read the file
        // by name.
        SOpened opened(copy, true);
        ASSERT_TRUE(opened.bOpen);
        for (SEntry const& entry : m_entries) {
            if (entry.kind == "dct" || entry.rgb == "-")
                continue;
            PDF::CImage image = opened.Image(entry.nObject);
            // Held in a smart pointer while SetSamples replaces the image's data, because that
            // very stream is the source being read.
            CByteStreamPtr const pSamples(image.GetSamples());
            pSamples->Reset();
            image.SetSamples(pSamples.get(), "FlateDecode", CObjectPtr());
            // Samples handed out have the Decode array applied already, so the entry must go when
            // they are stored. With [1 0] a stored byte 10 is handed out as 245; if the array
            // stayed, a reader would turn 245 back into 10 and show the inverted picture.
            EXPECT_FALSE(RUV::IsObjectAddress(image.GetDecode().get())) << entry.name;
        }
        ASSERT_TRUE(opened.document.Close());
    }
    int status = 0;
    RunCommand("qpdf --check '" + copy + "' >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    for (SEntry const& entry : m_entries) {
        if (entry.kind == "dct" || entry.rgb == "-")
            continue;
        SCOPED_TRACE(entry.name);
        // A prefix different from the one in the first test, so the pictures of the unchanged
        // document cannot be mistaken for those of the rewritten one.
        std::string const root = Path("again-" + entry.name);
        RunCommand("pdfimages -f " + std::to_string(entry.nPage) + " -l " + std::to_string(entry.nPage) + " '" + copy +
                       "' '" + root + "'",
                   &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(PnmBody(ReadFile(root + "-000.ppm")), ReadFile(Path(entry.rgb)));
    }
}

// Inline images: abbreviated keys, the full key first, defaults, Decode on the data.
TEST_F(PdfImage, InlineImagesReadAbbreviations)
{
    SOpened opened(m_pdf);
    ASSERT_TRUE(opened.bOpen);
    for (SEntry const& entry : m_inline) {
        SCOPED_TRACE(entry.name);
        std::string const base = Path("inline/" + entry.name);
        CObjectPtr const pDictionary = ParseObject(Text(ReadFile(base + ".dict")));
        // An inline image has no object number in the file, so a special value takes its place.
        // Dictionary and data are then set as already loaded, which lets the image be read through
        // the same interface as an indirect object.
        CObjectPtr const pInline(
            new PDF::CIndirectObject(PDF::CIndirectObject::eSpecialInlineImage, opened.document.GetFile(), 0));
        auto* const pObject = static_cast<PDF::CIndirectObject*>(pInline.get());
        pObject->SetLoadedValue(pDictionary);
        // The data stream is the body of the inline image as the script wrote it; the expected
        // bytes come from a separate file that has the Decode array applied.
        CByteStreamPtr const pData = MemoryStream(ReadFile(base + ".data"));
        pObject->SetLoadedStreamObject(CObjectPtr(new PDF::CStreamObject(pData.get())));
        PDF::CImage image(pInline);
        EXPECT_EQ(image.GetWidth(), entry.nWidth);
        EXPECT_EQ(image.GetHeight(), entry.nHeight);
        EXPECT_EQ(image.GetBitsPerComponent(), entry.nBits);
        ASSERT_NE(image.GetColorSpace(), nullptr);
        EXPECT_EQ(image.GetColorSpace()->GetComponentsPerPixel(), entry.nComponents);
        TByteStream* const pSamples = image.GetSamples();
        ASSERT_TRUE(RUV::IsObjectAddress(pSamples));
        pSamples->Reset();
        EXPECT_EQ(ReadAll(pSamples), ReadFile(base + ".decoded"));
    }
}

TEST(PdfImageKeys, EmptyImageAnswersDefaults)
{
    // Braces are needed here: with parentheses the line would declare a function that takes a
    // function returning CObjectPtr, not an image.
    PDF::CImage image{CObjectPtr()};
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    // The answers for an image without an object are usable numbers: one bit, 72 dpi, sizes of
    // zero. Code that computes with them needs no special case for the empty image.
    EXPECT_EQ(image.GetBitsPerComponent(), 1);
    EXPECT_FALSE(image.IsImageMask());
    EXPECT_EQ(image.GetColorSpace(), nullptr);
    EXPECT_EQ(image.GetSamples(), nullptr);
    EXPECT_EQ(image.GetXDPI(), 72.0);
    EXPECT_EQ(image.GetImageSize(), 0);
    // Setting an entry on an image without a dictionary has no effect and must not crash; the
    // width read back is still 0.
    image.SetWidth(5);
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetCompressionType(), eCompressionNone);
    CByteStreamPtr a, b;
    EXPECT_FALSE(image.GetSMaskInData(a, b));
}

TEST(PdfImageKeys, KeysAbbreviationsAndSetters)
{
    // Each row shows one rule: the full key wins over its abbreviation (100, not 50); absent sizes
    // are 0 and absent depth 1; 7.9 is cut to 7; 4294967301, which is 2^32 + 5, stops at the
    // largest 32-bit value instead of wrapping to 5; a string as width counts as 0. A filter given
    // as an array yields an empty filter name even when the array holds one entry.
    struct SCase {
        char const* szDictionary;
        int nWidth;
        int nHeight;
        int nBits;
        bool bMask;
        char const* szFilter;
    } const cases[] = {
        {"<< /Width 100 /W 50 /H 3 >>", 100, 3, 1, false, ""},
        {"<< /W 50 /BPC 8 >>", 50, 0, 8, false, ""},
        {"<< /IM true /Width 7.9 >>", 7, 0, 1, true, ""},
        {"<< /Width 4294967301 /Height -3 /Filter [/FlateDecode] >>", 2147483647, -3, 1, false, ""},
        {"<< /Width (x) /Filter /DCTDecode >>", 0, 0, 1, false, "DCTDecode"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szDictionary);
        PDF::CImage const image(ParseObject(c.szDictionary));
        EXPECT_EQ(image.GetWidth(), c.nWidth);
        EXPECT_EQ(image.GetHeight(), c.nHeight);
        EXPECT_EQ(image.GetBitsPerComponent(), c.nBits);
        EXPECT_EQ(image.IsImageMask(), c.bMask);
        EXPECT_STREQ(image.GetFilterName(), c.szFilter);
    }
    // A negative height gives no image size; a wide 16-bit row needs 64 bits.
    PDF::CImage negative(ParseObject("<< /Width 10 /Height -3 /BitsPerComponent 8 >>"));
    EXPECT_EQ(negative.GetImageSize(), 0);
    PDF::CImage wide(ParseObject("<< /Width 2147483647 /Height 3 /BitsPerComponent 16 /ColorSpace /DeviceRGB >>"));
    EXPECT_EQ(wide.GetRowSize(), 2147483647LL * 2);
    EXPECT_EQ(wide.GetImageSize(), 2147483647LL * 2 * 3);

    PDF::CImage image(ParseObject("<< /ColorSpace /DeviceRGB /Decode [1 0] >>"));
    image.SetImage();
    EXPECT_TRUE(image.IsImage());
    // A stencil mask carries no colour space, so switching the flag on has to remove the entry set
    // in the dictionary above.
    image.SetImageMask(true);
    EXPECT_FALSE(RUV::IsObjectAddress(image->GetEntry("ColorSpace").get()));
    image.AddAlternate(ParseObject("<< /Image 3 >>"));
    image.AddAlternate(ParseObject("<< /Image 4 /DefaultForPrinting true >>"));
    // Alternates keep the order in which they were added: index 1 is the second one, with the
    // printing flag, and index 0 has no such entry and answers false.
    ASSERT_EQ(image.GetAlternates()->GetSize(), 2);
    EXPECT_TRUE(PDF::CAlternateImage(image.GetAlternates()->GetAt(1)).IsDefaultForPrinting());
    EXPECT_FALSE(PDF::CAlternateImage(image.GetAlternates()->GetAt(0)).IsDefaultForPrinting());
    // Called without a stream, SetSamples still removes the Decode array, so the [1 0] from above
    // must be gone.
    image.SetSamples(nullptr, nullptr, CObjectPtr());
    EXPECT_FALSE(RUV::IsObjectAddress(image.GetDecode().get()));
}

// Matte arrays longer than a colour's 32 components fill the 32 and say so.
TEST(PdfImageKeys, MatteStoresAtMost32)
{
    std::string text = "<< /Matte [";
    for (int i = 0; i < 40; ++i)
        text += std::to_string(i) + " ";
    text += "] >>";
    PDF::CImage const image(ParseObject(text));
    // Eight slots more than the limit, all filled with -1. A write past the limit lands in the
    // spare slots, where values[32] would show it, instead of in foreign memory.
    double values[PDF::CImage::c_nMaxMatte + 8];
    for (double& v : values)
        v = -1;
    int32_t nCount = 0;
    ASSERT_TRUE(image.GetMatte(values, nCount));
    // The count tells how many values were stored, not how many the array held: 40 are given and
    // 32 reported, the last being 31.
    EXPECT_EQ(nCount, 32);
    EXPECT_EQ(values[31], 31.0);
    EXPECT_EQ(values[32], -1.0);
    // A Matte entry that is no array gives false and leaves the caller's count alone, which is why
    // it is set to 7 first.
    PDF::CImage const none(ParseObject("<< /Matte 3 >>"));
    nCount = 7;
    EXPECT_FALSE(none.GetMatte(values, nCount));
    EXPECT_EQ(nCount, 7);
}

TEST(PdfImageKeys, ResolutionTakesTheLargerMask)
{
    // All three images are painted on one square inch, since the matrix scales by 72 points both
    // ways. The plain one has 300 by 150 dpi and the answer is the smaller, 150. A soft mask of
    // 600 by 300 raises it to 300. With a colour key in Mask the soft mask does not count, and the
    // answer is 150 again.
    PDF::CImage const plain(ParseObject("<< /Width 300 /Height 150 >>"));
    PDF::CImage with(ParseObject("<< /Width 300 /Height 150 /SMask << /Width 600 /Height 300 >> >>"));
    PDF::CImage key(ParseObject("<< /Width 300 /Height 150 /Mask [0 1] /SMask << /Width 600 /Height 300 >> >>"));
    RUV::CTransformMatrix matrix;
    matrix.a = 72;
    matrix.d = 72;
    EXPECT_EQ(PDF::CImage(plain).GetResolution(matrix), 150.0);
    EXPECT_EQ(with.GetResolution(matrix), 300.0);
    EXPECT_EQ(key.GetResolution(matrix), 150.0);
}

} // namespace

// --- What the stream-filter factory takes from the image object ----------------------

namespace factory {

// An indirect image of a file that validates the compliance given (0: none), with data.
struct SImageObject {
    // Builds the object outside any file on disk: value and data are set as loaded, so decoding
    // starts from them. Compliance is set on the file before the object exists, which puts it in
    // force when a test asks for the decoded stream.
    SImageObject(std::string const& dictionary, TBytes const& data, TPDFCompliance compliance, bool bChecks = false)
    {
        if (compliance != 0)
            file.SetValidateCompliance(compliance, bChecks);
        auto* const pObject = new PDF::CIndirectObject(9, 0, &file, -1, PDF::eObjStmCategoryNone);
        // The raw pointer goes into the smart pointer at once; pObject remains a typed view of the
        // same object for the two setters.
        pImage = CObjectPtr(pObject);
        pObject->SetLoadedValue(ParseObject(dictionary));
        pData = MemoryStream(data);
        pObject->SetLoadedStreamObject(CObjectPtr(new PDF::CStreamObject(pData.get())));
    }
    // The order of the members matters. The file's initialiser takes the handler's address, so the
    // handler comes first and outlives the file; the image, which points to the file, comes after
    // it and is destroyed before it.
    vorlex_test::CRecordingHandler handler;
    PDF::CFile file{&handler};
    CObjectPtr pImage;
    CByteStreamPtr pData;
};

// Encodes one small gradient with the given cjpeg options and returns the file's bytes. The
// options' hash is part of the name, so each set of options has its own file; the scanning test
// computes the same hash again to find the one of "-quality 80", and both places must agree.
TBytes MakeJpeg(std::string const& folder, std::string const& options)
{
    std::string const ppm = folder + "/factory.ppm";
    std::string const jpg = folder + "/factory" + std::to_string(std::hash<std::string>()(options)) + ".jpg";
    int status = 0;
    RunCommand("convert -size 24x16 gradient:yellow-navy 'ppm:" + ppm + "' && cjpeg " + options + " -outfile '" + jpg +
                   "' '" + ppm + "'",
               &status);
    EXPECT_EQ(status, 0);
    return ReadFile(jpg);
}

} // namespace factory

// The fax encoder writes the image's rows when Rows is not given; the decoder stops
// after them when no end-of-block marks the end.
TEST(PdfImageFactory, FaxRowsDefaultToTheImageHeight)
{
    CObjectPtr const pImage = ParseObject("<< /Width 8 /Height 3 /BitsPerComponent 1 >>");
    CObjectPtr pParms = ParseObject("<< /K -1 /Columns 8 >>");
    CByteStreamPtr const pTarget = MemoryStream({});
    CByteStreamPtr const pEncoder = PDF::CFilter::CreateEncodeFilter(pTarget.get(), "CCITTFaxDecode", pImage, pParms);
    ASSERT_TRUE(pEncoder.IsValid());
    // The preferred buffer size is what makes the row count visible. Eight columns are one byte a
    // row, so the height 3 from the image gives 3 bytes.
    EXPECT_EQ(pEncoder->GetPreferredBufferSize(), 3u);
    // An explicit Rows entry wins over the image's height. The filter is also asked for by its
    // abbreviated name here, which must give the same encoder.
    CObjectPtr pExplicit = ParseObject("<< /K -1 /Columns 8 /Rows 2 >>");
    CByteStreamPtr const pTwo = PDF::CFilter::CreateEncodeFilter(pTarget.get(), "CCF", pImage, pExplicit);
    EXPECT_EQ(pTwo->GetPreferredBufferSize(), 2u);
    // The encoded input has no end marker and the parameters say that none is to be expected, so
    // the row count has to come from the abbreviated /H. Five rows of one byte give the length 5.
    CByteStreamPtr const pSource = MemoryStream(TBytes(16, 0));
    CByteStreamPtr const pDecoder = PDF::CFilter::CreateDecodeFilter(
        pSource.get(), "CCITTFaxDecode", ParseObject("<< /W 8 /H 5 >>"), ParseObject("<< /Columns 8 /EndOfBlock false >>"));
    ASSERT_TRUE(pDecoder.IsValid());
    EXPECT_EQ(pDecoder->GetLength(), 5);
}

// The DCT encoder takes its description from the image object: a stencil mask or an
// image without colour space is gray, others by their components; wrong depths and
// component counts give no filter.
TEST(PdfImageFactory, DctEncoderDescribesTheImage)
{
    // The refused rows are a depth of 4, an absent depth, which counts as 1, and a DeviceN space
    // of two components. The accepted ones have 8 bits and one, three or four components, with
    // full or abbreviated keys.
    struct {
        char const* szDictionary;
        bool bValid;
    } const cases[] = {
        {"<< /Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB >>", true},
        {"<< /W 16 /H 16 /BPC 8 /CS /G >>", true},
        {"<< /Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceCMYK >>", true},
        {"<< /Width 16 /Height 16 /BitsPerComponent 4 /ColorSpace /DeviceRGB >>", false},
        {"<< /Width 16 /Height 16 /ColorSpace /DeviceRGB >>", false},
        {"<< /Width 16 /Height 16 /BitsPerComponent 8 /ColorSpace [/DeviceN [/A /B] /DeviceGray 1 0 R] >>", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szDictionary);
        CObjectPtr pParms;
        CByteStreamPtr const pTarget = MemoryStream({});
        CByteStreamPtr const pEncoder =
            PDF::CFilter::CreateEncodeFilter(pTarget.get(), "DCTDecode", ParseObject(c.szDictionary), pParms);
        EXPECT_EQ(pEncoder.IsValid(), c.bValid);
    }
}

// PDF/A: the JPEG markers are scanned; missing segments and arithmetic coding are
// reported, damage only with the additional checks. ASCII85 before the JPEG data gives
// an input that cannot seek: it is cached, and the samples still decode.
TEST(PdfImageFactory, PdfaScansTheJpegMarkers)
{
    // These tests do not use the fixture, so they look for their tools themselves.
    for (char const* szTool : {"cjpeg", "djpeg", "convert"})
        if (!HaveProgram(szTool))
            GTEST_SKIP() << szTool << " is needed (libjpeg-turbo-progs, imagemagick)";
    std::string const folder = TempPath("pdf-image-factory");
    RunCommand("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
    TBytes const good = factory::MakeJpeg(folder, "-quality 80");
    TBytes const arithmetic = factory::MakeJpeg(folder, "-arithmetic");
    // The last two bytes of a JPEG file are its end-of-image marker. Cutting just those leaves the
    // image data whole and makes the stream incomplete in form.
    TBytes truncated(good.begin(), good.end() - 2);
    TPDFCompliance const pdfa = PDF::CFile::ConvertCompliance("pdfa-2b");
    std::string const dictionary = "<< /Width 24 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode >>";
    struct {
        TBytes const* pData;
        TPDFCompliance compliance;
        bool bChecks;
        // The codes expected, in the order in which they are reported. The truncated data appears
        // twice, with and without a compliance level, to show that the scan depends on that level.
        std::vector<TPDFErrorCode> codes;
    } const cases[] = {
        {&good, pdfa, true, {}},
        {&good, 0, false, {}},
        {&truncated, pdfa, false, {0x0041862C}},
        {&truncated, 0, false, {}},
        {&arithmetic, pdfa, false, {0x0041862C, 0x8041062D}}, // no Huffman frame or tables either
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.pData == &good ? "good" : c.pData == &truncated ? "truncated" : "arithmetic");
        factory::SImageObject object(dictionary, *c.pData, c.compliance, c.bChecks);
        // Asking for the decoded stream is what sets the scan going, so it has to happen before
        // the handler's codes are collected.
        CByteStreamPtr const pDecoded = object.pImage->GetDecodedStream();
        std::vector<TPDFErrorCode> found;
        // Keeps the codes this test is about and ignores others the handler recorded. The third
        // one is in no expected list, so a case in which it is reported fails.
        for (TPDFErrorCode code : object.handler.Codes())
            if (code == 0x0041862C || code == 0x8041062D || code == 0x0342862D)
                found.push_back(code);
        EXPECT_EQ(found, c.codes) << object.handler.Dump();
        // Samples are compared for the sound data alone; for the other inputs the test is about
        // what gets reported.
        if (c.pData == &good) {
            ASSERT_TRUE(pDecoded.IsValid());
            EXPECT_EQ(ReadAll(pDecoded.get()), PnmBody(RunCommand("djpeg -ppm '" + folder + "/factory" +
                                                                   std::to_string(std::hash<std::string>()("-quality 80")) +
                                                                   ".jpg'")));
        }
    }
    // Under ASCII85 the input is a decoder: cached for the scan, decoded after it.
    std::string a85;
    {
        CByteStreamPtr const pTarget(new RUV::CMemoryStream());
        CObjectPtr pParms;
        CByteStreamPtr const pEncoder = PDF::CFilter::CreateEncodeFilter(pTarget.get(), "ASCII85Decode", CObjectPtr(), pParms);
        pEncoder->Write(good.data(), good.size());
        CByteStreamPtr pDone = pEncoder;
        const_cast<CByteStreamPtr&>(pEncoder) = nullptr;
        pDone = nullptr;
        a85 = Text(Contents(pTarget.get()));
    }
    // The same JPEG data and dictionary as before, now with a filter array in which ASCII85 comes
    // first. The additional checks stay off, since the last argument is left at its default.
    factory::SImageObject wrapped("<< /Width 24 /Height 16 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter "
                                  "[/ASCII85Decode /DCTDecode] >>",
                                  Bytes(a85), pdfa);
    CByteStreamPtr const pDecoded = wrapped.pImage->GetDecodedStream();
    ASSERT_TRUE(pDecoded.IsValid());
    // 24 by 16 pixels of three bytes are 1152 bytes. A scan that used up the input without putting
    // it back would leave fewer or none for the decoder.
    EXPECT_EQ(ReadAll(pDecoded.get()).size(), 24u * 16u * 3u);
    EXPECT_FALSE(wrapped.handler.Has(0x0041862C)) << wrapped.handler.Dump();
}

TEST(PdfImageFactory, JbigNamesSelectTheJbigWriter)
{
    // The codec is chosen by the name's extension, here in capitals; no file of that name is made,
    // as the name is all that counts.
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, "scan.JB2"));
    ASSERT_NE(pCodec, nullptr);
    EXPECT_STREQ(pCodec->GetName(), "JBIG2");
}

// --- Reading from codecs and writing image files ------------------------------------

namespace io {

// Bytes from a command's standard output.
TBytes Output(std::string const& command)
{
    // The check does not end the test: after a failing command the bytes are returned all the
    // same, and the message names the command beside the comparison that then fails.
    int status = 0;
    TBytes const bytes = RunCommand(command, &status);
    EXPECT_EQ(status, 0) << command;
    return bytes;
}

// With the default compression the format follows from the file name, which is why the path is
// passed next to the stream that is already open on it. The stream is a local and closes on
// return, so callers can hand the file to another program at once.
bool WriteImage(PDF::CImage& image, std::string const& path, TPDFCompression eCompression = eCompressionDefault)
{
    CByteStreamPtr const pOut(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    return image.Write(pOut.get(), path.c_str(), eCompression);
}

// A new document whose one page paints the image object made by the caller.
struct SNewDocument {
    // Makes the document in two steps. The constructor leaves an open document with one empty
    // object, pImage, which the test fills through a CImage; Finish then builds the page around it
    // and closes. Tests that look at the object alone can leave Finish out.
    explicit SNewDocument(std::string const& path) : document(static_cast<RUV::IErrorContext*>(nullptr))
    {
        // Writes an empty file first, so that nothing of an earlier and longer file at this path
        // remains behind the new document.
        WriteFile(path, {});
        CByteStreamPtr const pOut(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eReadWrite));
        // BeginDocument runs only after Create has succeeded; bOk is true when both did.
        bOk = document.Create(pOut, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                              false) &&
              document.BeginDocument();
        pImage = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    }
    // The page is added once the image knows its size.
    bool Finish()
    {
        PDF::CFile* const pFile = document.GetFile();
        PDF::CImage image(pImage);
        // Scales the unit square of the image to one point per pixel. An image of 23 by 11 gives
        // "q 23 0 0 11 0 0 cm /Im0 Do Q", so a rendering at 72 dpi shows each sample as one pixel.
        std::string const ops = "q " + std::to_string(image.GetWidth()) + " 0 0 " + std::to_string(image.GetHeight()) +
                                " 0 0 cm /Im0 Do Q";
        CObjectPtr const pContent = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        {
            CByteStreamPtr const pWriter = pContent->GetEncodeFilter(nullptr, CObjectPtr());
            pWriter->Write(reinterpret_cast<unsigned char const*>(ops.data()), ops.size());
        }
        CObjectPtr const pRoot = document.GetCatalog()->GetEntry("Pages");
        CObjectPtr const pPage = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pPage->AddEntry("Type", CObjectPtr(new PDF::CNameObject("Page")));
        pPage->AddEntry("Parent", pRoot);
        // The page size is fixed at 612 by 792 points whatever the size of the image, which sits
        // at the lower left corner.
        pPage->AddEntry("MediaBox", ParseObject("[0 0 612 792]"));
        pPage->AddEntry("Contents", pContent);
        CObjectPtr const pXObjects(new PDF::CDictionaryObject());
        pXObjects->AddEntry("Im0", pImage);
        CObjectPtr const pResources(new PDF::CDictionaryObject());
        pResources->AddEntry("XObject", pXObjects);
        pPage->AddEntry("Resources", pResources);
        // The page tree is maintained by hand: the page names its parent, the parent lists the
        // page, and the count is set to 1. That holds for a single page, which is why Finish
        // cannot add a second.
        pRoot->GetEntry("Kids")->Add(pPage);
        pRoot->AddEntry("Count", CObjectPtr(new PDF::CIntegerObject(1)));
        return document.Close();
    }
    PDF::CDocument document;
    CObjectPtr pImage;
    bool bOk = false;
};

// A codec whose page description, samples and compressed data the test sets.
class CFakeCodec : public PDF::CCodec {
public:
    CFakeCodec() : PDF::CCodec(nullptr)
    {
        // Puts the codec into the state that opening an input and choosing a page would leave: an
        // input of four zero bytes and page 1 of 1. CImage::Read can then take it as it is,
        // although OnCanOpen answers false.
        m_pInput = new RUV::CBufferedInputStream(MemoryStream(TBytes(4, 0)).get(), false, 64);
        m_iCurrentPage = 1;
        m_nPageCount = 1;
    }
    // The two resolutions are fixed and differ, 200 across and 100 down, so an exchange of the
    // axes would show up in the image's entries.
    void Describe(int w, int h, int bits, int comps, TPDFColorSpace cs)
    {
        m_nWidth = w;
        m_nHeight = h;
        m_nBitsPerComponent = bits;
        m_nComponentsPerPixel = comps;
        m_eColorSpace = cs;
        m_dXDPI = 200;
        m_dYDPI = 100;
    }
    // Takes RGB triples and reports the number of entries, not of bytes: six bytes are two
    // colours. The copy is made with new[] and is not released here, as it is handed over with
    // SetPalette.
    void Palette(TBytes const& rgb)
    {
        auto* p = new unsigned char[rgb.size()];
        std::copy(rgb.begin(), rgb.end(), p);
        SetPalette(p);
        SetPaletteSize(static_cast<int32_t>(rgb.size() / 3));
    }
    // What the codec hands out as still compressed page data. It stays empty for tests that supply
    // plain samples.
    CByteStreamPtr m_pCompressed;
    bool m_bFailEncode = false;
    // Counts the rows offered to the codec, refused ones included, so a test can tell how far the
    // writing went.
    int m_nEncoded = 0;

protected:
    bool OnCanOpen(RUV::CBufferedInputStream*) override { return false; }
    bool OnOpen(RUV::CBufferedInputStream*) override { return true; }
    bool OnCreate(RUV::CBufferedOutputStream*) override { return true; }
    bool OnClose() override { return true; }
    char const* OnGetName() const override { return "FAKE"; }
    bool OnSetPage(int) override { return true; }
    bool OnBeginPage() override { return true; }
    bool OnEndPage() override { return true; }
    bool OnEncode(int, unsigned char const*) override
    {
        // Counted before the answer is given, so a refused row is in the count as well.
        ++m_nEncoded;
        return !m_bFailEncode;
    }
    // Rows cannot be decoded one by one from this codec: samples must reach the image through the
    // streams that the tests set.
    bool OnDecode(int, unsigned char*) override { return false; }
    TStream* OnGetCompressedStream() override { return m_pCompressed.get(); }
    bool OnIsXRay() override { return false; }
};

} // namespace io

// Every image written as PNG through the codec shows the pixels pdfimages shows; CMYK
// becomes RGB for PNG and stays CMYK for JPEG.
TEST_F(PdfImage, WritesPngAsPopplerExtracts)
{
    if (!HaveProgram("identify"))
        GTEST_SKIP() << "ImageMagick's identify is needed";
    SOpened opened(m_pdf);
    ASSERT_TRUE(opened.bOpen);
    // Images listed here get an alpha channel when written as PNG, so a plain RGB comparison does
    // not fit them. They are left to the next test.
    std::ifstream listing(s_folder + "/smasks");
    std::set<std::string> smasked;
    for (std::string name, channels, file; listing >> name >> channels >> file;)
        smasked.insert(name);
    int nCompared = 0;
    int nMutool = 0;
    int nTiff = 0;
    for (SEntry const& entry : m_entries) {
        if (entry.rgb == "-" || smasked.count(entry.name))
            continue;
        SCOPED_TRACE(entry.name);
        PDF::CImage image = opened.Image(entry.nObject);
        std::string const png = Path("written-" + entry.name + ".png");
        ASSERT_TRUE(io::WriteImage(image, png));
        // Both sides become raw 8-bit RGB, so the comparison is about pixels and not about how the
        // PNG file stores or compresses them.
        EXPECT_EQ(io::Output("convert '" + png + "' -depth 8 rgb:-"), ReadFile(Path(entry.rgb)));
        // The further formats are tried with 8-bit images alone; TIFF is narrowed once more to the
        // gray and RGB kinds.
        if (entry.nBits == 8) {
            // BMP files hold the same pixels, and mutool extract writes them too.
            std::string const bmp = Path("written-" + entry.name + ".bmp");
            ASSERT_TRUE(io::WriteImage(image, bmp));
            EXPECT_EQ(io::Output("convert '" + bmp + "' -depth 8 rgb:-"), ReadFile(Path(entry.rgb)));
            if (entry.kind == "gray" || entry.kind == "rgb") {
                // TIFF files too, through the TIFF codec.
                std::string const tif = Path("written-" + entry.name + ".tif");
                ASSERT_TRUE(io::WriteImage(image, tif));
                EXPECT_EQ(io::Output("convert '" + tif + "' -depth 8 rgb:-"), ReadFile(Path(entry.rgb))) << "TIFF";
                ++nTiff;
            }
            std::string const folder = Path("extract-" + entry.name);
            // mutool extract writes into its working directory and chooses the names itself. Each
            // entry therefore has a fresh folder, in which the first PNG file can belong to
            // nothing else.
            RunCommand("rm -rf '" + folder + "' && mkdir -p '" + folder + "' && cd '" + folder + "' && mutool extract '" +
                       m_pdf + "' " + std::to_string(entry.nObject) + " >/dev/null 2>&1");
            // Empty when mutool wrote no PNG file, and then the comparison is left out. Otherwise
            // the text ends in a line break, which the substr below cuts off.
            std::string const extracted = Text(RunCommand("ls '" + folder + "'/*.png 2>/dev/null | head -1"));
            // mupdf maps a Decode array over palette indices in fixed point, which rounds
            // some indices otherwise than the formula does; poppler (above) rounds as we do.
            bool const bIndexDecode = entry.kind == "indexed" && entry.name.find("reversed") != std::string::npos;
            if (!extracted.empty() && !bIndexDecode) {
                EXPECT_EQ(io::Output("convert '" + extracted.substr(0, extracted.size() - 1) + "' -depth 8 rgb:-"),
                          io::Output("convert '" + png + "' -depth 8 rgb:-"))
                    << "mutool extract";
                ++nMutool;
            }
        }
        ++nCompared;
    }
    // The three counters guard the three kinds of comparison one by one, as the conditions above
    // could leave out mutool or TIFF while the PNG files still pass.
    EXPECT_GT(nCompared, 12);
    EXPECT_GT(nMutool, 4);
    EXPECT_GT(nTiff, 2);
    for (SEntry const& entry : m_entries) {
        if (entry.name != "cmyk8")
            continue;
        PDF::CImage image = opened.Image(entry.nObject);
        ASSERT_TRUE(io::WriteImage(image, Path("cmyk.png")));
        // Three letters are compared, so that srgb passes with or without something after it.
        EXPECT_EQ(Text(io::Output("identify -format %[channels] '" + Path("cmyk.png") + "'")).substr(0, 3), "srg");
        // The same image object as for the PNG file: the conversion to RGB happened on the way
        // out, and the image itself still has its four components here.
        ASSERT_TRUE(io::WriteImage(image, Path("cmyk.jpeg")));
        EXPECT_EQ(Text(io::Output("identify -format %[colorspace] '" + Path("cmyk.jpeg") + "'")), "CMYK");
    }
}

// Soft masks of the image's size give alpha: indexed colours stay colours (gray only for
// a gray palette), 16-bit and 2-bit samples and 1- and 4-bit masks come to 8 bits.
TEST_F(PdfImage, WritesAlphaFromSoftMasks)
{
    SOpened opened(m_pdf);
    ASSERT_TRUE(opened.bOpen);
    std::ifstream listing(s_folder + "/smasks");
    int nCompared = 0;
    // Each line gives a name, the number of channels of the expected picture and its file: 2 means
    // gray and alpha, 4 means RGB and alpha.
    for (std::string name, file; listing >> name;) {
        int nChannels = 0;
        listing >> nChannels >> file;
        SCOPED_TRACE(name);
        auto const it = std::find_if(m_entries.begin(), m_entries.end(), [&](SEntry const& e) { return e.name == name; });
        ASSERT_NE(it, m_entries.end());
        PDF::CImage image = opened.Image(it->nObject);
        std::string const png = Path("alpha-" + name + ".png");
        ASSERT_TRUE(io::WriteImage(image, png));
        TBytes const expected = ReadFile(Path(file));
        // The number of samples is checked first. Expected gray pictures hold pairs of gray and
        // alpha, while convert writes gray alone, so half the size is right for them.
        EXPECT_EQ(io::Output("convert '" + png + "' -depth 8 " + (nChannels == 2 ? "gray:-" : "rgba:-")).size(),
                  nChannels == 2 ? expected.size() / 2 : expected.size());
        if (nChannels == 4) {
            EXPECT_EQ(io::Output("convert '" + png + "' -depth 8 rgba:-"), expected);
        } else {
            TBytes gray, alpha;
            // Takes the pairs apart: bytes 0, 2, 4 are gray and 1, 3, 5 alpha. The condition i + 1
            // < size keeps an odd last byte from being read as half a pair.
            for (std::size_t i = 0; i + 1 < expected.size(); i += 2) {
                gray.push_back(expected[i]);
                alpha.push_back(expected[i + 1]);
            }
            EXPECT_EQ(io::Output("convert '" + png + "' -depth 8 gray:-"), gray);
            EXPECT_EQ(io::Output("convert '" + png + "' -alpha extract -depth 8 gray:-"), alpha);
        }
        ++nCompared;
    }
    // An exact number rather than a lower limit, because the list is short and each of its images
    // stands for a case of its own.
    EXPECT_EQ(nCompared, 4);
}

// JPEG data of a gray or RGB image at 72 dpi is copied out as pdfimages -j copies it; a
// resolution of its own or an inverting Decode array makes it go through the codec.
TEST_F(PdfImage, JpegCopyOutEqualsPdfimages)
{
    SOpened opened(m_pdf);
    ASSERT_TRUE(opened.bOpen);
    auto const it = std::find_if(m_entries.begin(), m_entries.end(), [](SEntry const& e) { return e.kind == "dct"; });
    ASSERT_NE(it, m_entries.end());
    int status = 0;
    std::string const root = Path("poppler-jpeg");
    RunCommand("pdfimages -j -f " + std::to_string(it->nPage) + " -l " + std::to_string(it->nPage) + " '" + m_pdf +
                   "' '" + root + "'",
               &status);
    ASSERT_EQ(status, 0);
    TBytes const poppler = ReadFile(root + "-000.jpg");
    // Checks the yardstick itself: what pdfimages copies out is byte for byte the JPEG file the
    // script embedded. The comparison below then holds against both.
    ASSERT_EQ(poppler, ReadFile(Path("dct.jpg")));

    PDF::CImage image = opened.Image(it->nObject);
    ASSERT_TRUE(io::WriteImage(image, Path("copied.jpg")));
    EXPECT_EQ(ReadFile(Path("copied.jpg")), poppler);

    // From here on a plain copy would be wrong, as the file has to state the new resolution. The
    // bytes must differ and the written density must read as 300.
    image.SetXDPI(300);
    image.SetYDPI(300);
    ASSERT_TRUE(io::WriteImage(image, Path("dense.jpg")));
    TBytes const dense = ReadFile(Path("dense.jpg"));
    EXPECT_NE(dense, poppler);
    EXPECT_EQ(Text(io::Output("identify -format %x '" + Path("dense.jpg") + "'")).substr(0, 3), "300");

    PDF::CImage inverted = opened.Image(it->nObject);
    // An inverting array for three components, one pair each. The stored JPEG data knows nothing
    // of it, so copying would lose the inversion. The change stays in memory: the document was
    // opened for reading and is not closed with a save.
    inverted->AddEntry("Decode", ParseObject("[1 0 1 0 1 0]"));
    ASSERT_TRUE(io::WriteImage(inverted, Path("inverted.jpg")));
    TBytes const original = PnmBody(io::Output("djpeg -ppm '" + Path("dct.jpg") + "'"));
    TBytes const written = PnmBody(io::Output("djpeg -ppm '" + Path("inverted.jpg") + "'"));
    ASSERT_EQ(written.size(), original.size());
    double dError = 0;
    // The picture has been through JPEG twice, so it cannot match exactly. Each byte is compared
    // with 255 minus the source byte, 215 for 40, and the mean difference has to stay under 6 of
    // 255 levels.
    for (std::size_t i = 0; i < original.size(); ++i)
        dError += std::abs(static_cast<int>(written[i]) - (255 - static_cast<int>(original[i])));
    EXPECT_LT(dError / static_cast<double>(original.size()), 6.0);
}

// Image files read into new documents: PNG keeps Flate, BMP no filter, JPEG passes
// through as DCT; the documents pass qpdf --check and pdfimages shows the source pixels.
TEST_F(PdfImage, ReadsImageFilesIntoDocuments)
{
    // The last column names the raw format in which convert prints the source. "palette" is no
    // such format: it marks the row whose samples are indices and therefore cannot be compared
    // with colours directly.
    struct {
        char const* szName;
        char const* szMake;
        char const* szFilter;
        char const* szRaw;
    } const cases[] = {
        {"photo.png", "-size 23x11 gradient:orange-teal PNG24:", "FlateDecode", "rgb"},
        {"gray.png", "-size 17x9 gradient:black-white -depth 8 -define png:color-type=0 PNG:", "FlateDecode", "gray"},
        {"palette.png", "-size 19x5 gradient:red-blue -colors 12 PNG8:", "FlateDecode", "palette"},
        {"photo.bmp", "-size 13x7 gradient:red-green BMP3:", "", "rgb"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const source = Path(c.szName);
        int status = 0;
        // The format prefix that ends each command is followed directly by the quoted path, so it
        // overrides what convert would take from the extension.
        RunCommand("convert " + std::string(c.szMake) + "'" + source + "'", &status);
        ASSERT_EQ(status, 0);
        std::string const pdf = source + ".pdf";
        io::SNewDocument created(pdf);
        ASSERT_TRUE(created.bOk);
        PDF::CImage image(created.pImage);
        CByteStreamPtr const pFile(new RUV::CFileStream(source.c_str(), RUV::CFileStream::eRead));
        // Read gets a stream and no name, so the codec has to be found from the content of the
        // file.
        ASSERT_TRUE(image.Read(pFile.get()));
        EXPECT_STREQ(image.GetFilterName(), c.szFilter);
        bool const bPalette = std::string(c.szRaw) == "palette";
        TBytes const pixels = io::Output("convert '" + source + "' -depth 8 " + (bPalette ? "rgb" : c.szRaw) + ":-");
        TByteStream* const pSamples = image.GetSamples();
        ASSERT_TRUE(RUV::IsObjectAddress(pSamples));
        pSamples->Reset();
        if (bPalette)
            EXPECT_EQ(image.GetColorSpace()->GetType(), DOC::CColorSpace::eIndexed);
        else
            EXPECT_EQ(ReadAll(pSamples), pixels);
        ASSERT_TRUE(created.Finish());
        RunCommand("qpdf --check '" + pdf + "' >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0);
        RunCommand("pdfimages '" + pdf + "' '" + pdf + "-x'", &status);
        ASSERT_EQ(status, 0);
        // The last link for all four rows, the palette included: the pixels seen through the
        // finished document equal those of the source file.
        EXPECT_EQ(PnmBody(ReadFile(pdf + "-x-000.ppm")), io::Output("convert '" + source + "' -depth 8 rgb:-"));
    }
    // JPEG data passes through unchanged when the codec delivers it compressed.
    std::string const jpg = Path("dct.jpg");
    io::SNewDocument created(Path("jpeg.pdf"));
    PDF::CImage image(created.pImage);
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pInput(
        new RUV::CBufferedInputStream(CByteStreamPtr(new RUV::CFileStream(jpg.c_str(), RUV::CFileStream::eRead)).get(),
                                      false, 8192));
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, pInput.get()));
    ASSERT_NE(pCodec, nullptr);
    ASSERT_TRUE(pCodec->Open(pInput.get()));
    // Has to come before the page is read: it tells the codec to hand out the JPEG data as stored.
    // Read then takes over bytes and filter name instead of decoding the picture and storing
    // samples.
    pCodec->SetDecompress(false);
    ASSERT_TRUE(pCodec->SetPage(1));
    ASSERT_TRUE(image.Read(pCodec.get()));
    EXPECT_STREQ(image.GetFilterName(), "DCTDecode");
    EXPECT_EQ(image.GetCompressionType(), eCompressionDCT);
    ASSERT_TRUE(created.Finish());
    int status = 0;
    RunCommand("qpdf --check '" + Path("jpeg.pdf") + "' >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    RunCommand("pdfimages -j '" + Path("jpeg.pdf") + "' '" + Path("jpeg-x") + "'", &status);
    // Compares decoded pixels on both sides, so the check does not depend on how pdfimages writes
    // its file.
    EXPECT_EQ(PnmBody(io::Output("djpeg -ppm '" + Path("jpeg-x-000.jpg") + "'")), PnmBody(io::Output("djpeg -ppm '" + jpg + "'")));
}

// A damaged file keeps the rows that decoded, and a header over no rows gives no image:
// a claimed 881887888 rows cost nothing.
TEST_F(PdfImage, DamagedFilesKeepTheRowsThatDecoded)
{
    std::string const pdf = Path("damaged.pdf");
    io::SNewDocument created(pdf);
    ASSERT_TRUE(created.bOk);
    PDF::CImage image(created.pImage);
    // A row is 7 bytes. The body has 25, which are three whole rows and four bytes of a fourth;
    // the incomplete row is dropped, so the height becomes 3 and the size 21 whatever the header
    // says.
    std::string const body = "P5 7 881887888 255\n" + std::string(7 * 3 + 4, 'q');
    CByteStreamPtr pData(new RUV::CMemoryStream(body.size(), 64));
    pData->Write(reinterpret_cast<unsigned char const*>(body.data()), body.size());
    // Writing leaves the position at the end, so the stream is set back before the image reads it.
    pData->Reset();
    ASSERT_TRUE(image.Read(pData.get()));
    EXPECT_EQ(image.GetHeight(), 3);
    EXPECT_EQ(image.GetImageSize(), 21);
    // The declared size was checked above; this shows that the stream delivers just as much and
    // nothing of the broken row.
    TByteStream* const pSamples = image.GetSamples();
    ASSERT_TRUE(RUV::IsObjectAddress(pSamples));
    pSamples->Reset();
    EXPECT_EQ(ReadAll(pSamples), TBytes(21, 'q'));
    ASSERT_TRUE(created.Finish());
    int status = 0;
    RunCommand("qpdf --check '" + pdf + "' >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);

    io::SNewDocument empty(Path("empty.pdf"));
    PDF::CImage none(empty.pImage);
    // The same header with no sample behind it. Zero rows would be no usable image, so Read has to
    // answer false.
    std::string const header = "P5 7 881887888 255\n";
    CByteStreamPtr pHeader(new RUV::CMemoryStream(header.size(), 64));
    pHeader->Write(reinterpret_cast<unsigned char const*>(header.data()), header.size());
    pHeader->Reset();
    EXPECT_FALSE(none.Read(pHeader.get()));
}

// Colour spaces and entries made from a codec's page description.
TEST(PdfImageRead, PaletteAndCompressedPages)
{
    std::string const path = TempPath("pdf-image-read.pdf");
    io::SNewDocument created(path);
    ASSERT_TRUE(created.bOk);
    PDF::CFile* const pFile = created.document.GetFile();
    // Each block below needs an object without entries; one reused from the block before would
    // still have its colour space or parameters.
    auto newImage = [&]() { return PDF::CImage(pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone)); };

    {   // Black then white at 1 bit: gray.
        io::CFakeCodec codec;
        // Nine pixels of one bit take two bytes a row, so two rows are the four bytes supplied.
        // Index 0 is black and 1 is white, just what the gray space means by them, so no lookup
        // table is needed.
        codec.Describe(9, 2, 1, 1, eColorSpaceIndexed);
        codec.Palette({0, 0, 0, 255, 255, 255});
        codec.m_pSamples = MemoryStream(TBytes(4, 0x5A));
        PDF::CImage image = newImage();
        ASSERT_TRUE(image.Read(&codec));
        EXPECT_TRUE(image->GetEntry("ColorSpace")->NameIs("DeviceGray"));
        EXPECT_EQ(image.GetXDPI(), 200.0);
        EXPECT_EQ(image.GetYDPI(), 100.0);
        EXPECT_FALSE(RUV::IsObjectAddress(image->GetEntry("Filter").get()));
    }
    {   // White then black: an indexed gray space with lookup 255, 0.
        io::CFakeCodec codec;
        codec.Describe(9, 2, 1, 1, eColorSpaceIndexed);
        codec.Palette({255, 255, 255, 0, 0, 0});
        codec.m_pSamples = MemoryStream(TBytes(4, 0x5A));
        PDF::CImage image = newImage();
        ASSERT_TRUE(image.Read(&codec));
        CObjectPtr const pSpace = image->GetEntry("ColorSpace");
        // The four elements of an indexed space: its name, the base space, the highest index and
        // the lookup data. Two entries give the highest index 1, and the RGB triples have shrunk
        // to one gray byte each.
        ASSERT_EQ(pSpace->GetSize(), 4);
        EXPECT_TRUE(pSpace->GetAt(1)->NameIs("DeviceGray"));
        EXPECT_EQ(pSpace->GetAt(2)->GetIntegerValue(), 1);
        EXPECT_EQ(ReadAll(pSpace->GetAt(3)->GetDecodedStream().get()), (TBytes{255, 0}));
    }
    {   // 256 grays: hival 255 and a 256-byte lookup; samples padded to the image size.
        io::CFakeCodec codec;
        codec.Describe(4, 4, 8, 1, eColorSpaceIndexed);
        TBytes palette;
        for (int i = 0; i < 256; ++i)
            palette.insert(palette.end(), 3, static_cast<unsigned char>(i));
        codec.Palette(palette);
        // Ten bytes for an image that needs 4 * 4 = 16. The samples read back must have the full
        // size, so a reader of the document finds data for each row.
        codec.m_pSamples = MemoryStream(TBytes(10, 7));
        PDF::CImage image = newImage();
        ASSERT_TRUE(image.Read(&codec));
        CObjectPtr const pSpace = image->GetEntry("ColorSpace");
        EXPECT_EQ(pSpace->GetAt(2)->GetIntegerValue(), 255);
        EXPECT_EQ(ReadAll(pSpace->GetAt(3)->GetDecodedStream().get()).size(), 256u);
        TByteStream* const pSamples = image.GetSamples();
        pSamples->Reset();
        EXPECT_EQ(ReadAll(pSamples).size(), 16u);
    }
    {   // Lab pages are not read.
        io::CFakeCodec codec;
        codec.Describe(4, 4, 8, 3, eColorSpaceLab);
        EXPECT_FALSE(newImage().Read(&codec));
    }
    {   // JPEG data with transform 0 and three components says so; inverted CMYK gets Decode.
        // The columns are components, transform of the JPEG data, inversion, expected
        // ColorTransform as text and expected length of Decode. The entry is written where the
        // data departs from the PDF default, which is 1 for three components and 0 for four.
        // Inverted CMYK gets four pairs, hence 8.
        struct {
            int nComponents;
            int nTransform;
            bool bInvert;
            char const* szParms;
            int nDecode;
        } const cases[] = {{3, 0, false, "0", 0}, {3, 1, false, "", 0}, {4, 0, true, "", 8}, {4, 2, false, "1", 0}, {1, 0, false, "", 0}};
        for (auto const& c : cases) {
            io::CFakeCodec codec;
            codec.Describe(8, 8, 8, c.nComponents, c.nComponents == 4 ? eColorSpaceCMYK : c.nComponents == 3 ? eColorSpaceRGB : eColorSpaceGray);
            codec.SetCompression(eCompressionDCT);
            codec.m_iColorTransform = c.nTransform;
            codec.m_bInvertCMYK = c.bInvert;
            // Just a start and an end marker. The test looks at the dictionary, and compressed
            // data is passed on without being decoded.
            codec.m_pCompressed = MemoryStream(TBytes{0xFF, 0xD8, 0xFF, 0xD9});
            PDF::CImage image = newImage();
            ASSERT_TRUE(image.Read(&codec));
            EXPECT_STREQ(image.GetFilterName(), "DCTDecode");
            CObjectPtr const pTransform = image->GetEntry("DecodeParms")->GetEntry("ColorTransform");
            // An absent entry becomes an empty string, so one column can express both "not
            // written" and a value.
            EXPECT_EQ(RUV::IsObjectAddress(pTransform.get()) ? std::to_string(pTransform->GetIntegerValue()) : "", c.szParms);
            EXPECT_EQ(image.GetDecode()->GetSize(), c.nDecode);
        }
    }
    {   // Group 4 data: K -1 and the columns.
        io::CFakeCodec codec;
        codec.Describe(100, 8, 1, 1, eColorSpaceGray);
        codec.SetCompression(eCompressionG4);
        codec.m_pCompressed = MemoryStream(TBytes{0, 1});
        PDF::CImage image = newImage();
        ASSERT_TRUE(image.Read(&codec));
        EXPECT_EQ(image.GetCompressionType(), eCompressionG4);
        EXPECT_EQ(image->GetEntry("DecodeParms")->GetEntry("Columns")->GetIntegerValue(), 100);
    }
    {   // Masks: a stencil mask and a soft mask with a premultiplied matte of zeros.
        io::CFakeCodec codec;
        // The page counts four components with alpha, yet the sample stream holds colour alone: 3
        // * 2 pixels of three bytes are 18. The stencil has one byte for each of two rows, the
        // soft mask one byte for each of six pixels.
        codec.Describe(3, 2, 8, 4, eColorSpaceRGBAlpha);
        codec.SetIsPremultipliedAlpha(true);
        codec.m_pSamples = MemoryStream(TBytes(18, 1));
        codec.m_pMask = MemoryStream(TBytes(2, 0x80));
        codec.m_pSMask = MemoryStream(TBytes(6, 9));
        PDF::CImage image = newImage();
        ASSERT_TRUE(image.Read(&codec));
        PDF::CImage const mask(image.GetMask());
        EXPECT_TRUE(mask.IsImageMask());
        EXPECT_EQ(mask.GetBitsPerComponent(), 1);
        PDF::CImage const soft = image.GetSMask();
        double matte[32];
        int32_t nMatte = 0;
        ASSERT_TRUE(soft.GetMatte(matte, nMatte));
        // The matte has one value for each colour component, three here, and alpha is not counted
        // among them.
        EXPECT_EQ(nMatte, 3);
        EXPECT_TRUE(soft->GetEntry("ColorSpace")->NameIs("DeviceGray"));
    }
}

// Write answers the truth: a row the codec refuses makes it fail.
TEST(PdfImageWrite, FailedRowsAreFailure)
{
    std::string const path = TempPath("pdf-image-write.pdf");
    io::SNewDocument created(path);
    PDF::CImage image(created.pImage);
    image.SetImage();
    image.SetWidth(4);
    image.SetHeight(3);
    image.SetBitsPerComponent(8);
    image.SetColorSpace(ParseObject("/DeviceGray"));
    CByteStreamPtr const pData = MemoryStream(TBytes(12, 3));
    image.SetSamples(pData.get(), nullptr, CObjectPtr());
    io::CFakeCodec good;
    EXPECT_TRUE(image.Write(&good));
    // One call for each of the three rows.
    EXPECT_EQ(good.m_nEncoded, 3);
    io::CFakeCodec bad;
    bad.m_bFailEncode = true;
    EXPECT_FALSE(image.Write(&bad));
    // Too few samples: the rows that are missing fail the page.
    CByteStreamPtr const pShort = MemoryStream(TBytes(5, 3));
    image.SetSamples(pShort.get(), nullptr, CObjectPtr());
    io::CFakeCodec shortened;
    EXPECT_FALSE(image.Write(&shortened));
    // Without a stream to write to the answer is false, even though the name would select a codec.
    EXPECT_FALSE(image.Write(nullptr, "x.png", eCompressionDefault));
}

// --- Conversions ----------------------------------------------------------------------

namespace conv {

// Images of a new document, made from a colour space text and their samples.
struct SImages {
    // The document is there to own the objects; it is not finished, so no page is built.
    SImages() : created(TempPath("pdf-image-conversions.pdf")) {}
    // The description is complete before the samples are stored, and they are stored without a
    // filter, so a test sees the bytes it passed in. A null colour space leaves the entry out, as
    // a stencil mask needs it.
    PDF::CImage Make(int w, int h, int bits, char const* szColorSpace, TBytes const& samples)
    {
        PDF::CImage image(created.document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone));
        image.SetImage();
        image.SetWidth(w);
        image.SetHeight(h);
        image.SetBitsPerComponent(bits);
        if (szColorSpace)
            image.SetColorSpace(ParseObject(szColorSpace));
        CByteStreamPtr const pData = MemoryStream(samples);
        image.SetSamples(pData.get(), nullptr, CObjectPtr());
        return image;
    }
    io::SNewDocument created;
};

// Reads from the start, and gives an empty result when the image has no stream, so the comparison
// in the test fails in plain view.
TBytes Samples(PDF::CImage& image)
{
    TByteStream* const pSamples = image.GetSamples();
    if (!RUV::IsObjectAddress(pSamples))
        return {};
    pSamples->Reset();
    return ReadAll(pSamples);
}

} // namespace conv

TEST(PdfImageConversions, ColourAndPaletteConversions)
{
    conv::SImages images;
    // Writing the colour space drops the cached one.
    PDF::CImage rewritten = images.Make(1, 1, 8, "/DeviceGray", {1});
    // Asking once before the change matters: it fills the cache, and without it the check below
    // would pass even if the setter forgot to drop the old space.
    ASSERT_EQ(rewritten.GetColorSpace()->GetComponentsPerPixel(), 1);
    rewritten.SetColorSpace(ParseObject("/DeviceCMYK"));
    EXPECT_EQ(rewritten.GetColorSpace()->GetComponentsPerPixel(), 4);
    // 8-bit gray is already gray; 4-bit gray comes to 8 bits.
    PDF::CImage gray8 = images.Make(3, 1, 8, "/DeviceGray", {1, 2, 3});
    EXPECT_TRUE(gray8.ConvertToGray());
    EXPECT_EQ(conv::Samples(gray8), (TBytes{1, 2, 3}));
    // Three pixels of four bits: 0, 15 and 5, then a padding nibble. Scaling by 17 gives 0, 255
    // and 85, and the padding must not turn up as a fourth pixel.
    PDF::CImage gray4 = images.Make(3, 1, 4, "/DeviceGray", {0x0F, 0x50});
    EXPECT_TRUE(gray4.ConvertToGray());
    EXPECT_EQ(gray4.GetBitsPerComponent(), 8);
    EXPECT_EQ(conv::Samples(gray4), (TBytes{0, 255, 85}));
    // An indexed RGB image to RGB: the palette's colours.
    PDF::CImage indexed = images.Make(3, 1, 8, "[/Indexed /DeviceRGB 2 <FF000000FF000000FF>]", {2, 0, 1});
    EXPECT_TRUE(indexed.ConvertToRGB());
    EXPECT_EQ(conv::Samples(indexed), (TBytes{0, 0, 255, 255, 0, 0, 0, 255, 0}));
    EXPECT_TRUE(indexed->GetEntry("ColorSpace")->NameIs("DeviceRGB"));
    // A stencil mask with a stray colour space stops being a mask as RGB.
    PDF::CImage mask = images.Make(8, 1, 1, nullptr, {0xF0});
    mask->AddEntry("ImageMask", ParseObject("true"));
    mask->AddEntry("ColorSpace", ParseObject("/DeviceGray"));
    EXPECT_TRUE(mask.ConvertToRGB());
    EXPECT_FALSE(RUV::IsObjectAddress(mask->GetEntry("ImageMask").get()));
    // A CMYK palette of 16 entries to RGB: 48 bytes, hival 15, samples untouched.
    std::string cmyk = "[/Indexed /DeviceCMYK 15 <";
    for (int i = 0; i < 16; ++i)
        cmyk += "00000000";
    cmyk += ">]";
    // Two samples of an image whose palette alone is to change: 16 entries of four bytes become 16
    // of three.
    PDF::CImage palette = images.Make(2, 1, 8, cmyk.c_str(), {3, 4});
    EXPECT_TRUE(palette.ConvertToRGBIndexed());
    CObjectPtr const pSpace = palette->GetEntry("ColorSpace");
    EXPECT_TRUE(pSpace->GetAt(1)->NameIs("DeviceRGB"));
    EXPECT_EQ(pSpace->GetAt(2)->GetIntegerValue(), 15);
    EXPECT_EQ(pSpace->GetAt(3)->GetStringValue().GetLength(), 48);
    EXPECT_EQ(conv::Samples(palette), (TBytes{3, 4}));
    // A second call finds the palette in RGB already and succeeds without work. An image that has
    // no palette is refused on the next line.
    EXPECT_TRUE(palette.ConvertToRGBIndexed());
    EXPECT_FALSE(gray8.ConvertToRGBIndexed());
    // 1-bit white then black: inverted gray. 8-bit gray entries on an RGB base: gray.
    PDF::CImage white = images.Make(8, 1, 1, "[/Indexed /DeviceRGB 1 <FFFFFF000000>]", {0x0F});
    EXPECT_TRUE(white.ConvertToBaseColorSpace());
    EXPECT_TRUE(white->GetEntry("ColorSpace")->NameIs("DeviceGray"));
    EXPECT_EQ(conv::Samples(white), (TBytes{0xF0}));
    // All entries have equal red, green and blue, so one byte a pixel is enough although the base
    // is RGB; the indices 2, 1, 0 give F0, 80, 10.
    PDF::CImage grays = images.Make(3, 1, 8, "[/Indexed /DeviceRGB 2 <101010808080F0F0F0>]", {2, 1, 0});
    EXPECT_TRUE(grays.ConvertToBaseColorSpace());
    EXPECT_TRUE(grays->GetEntry("ColorSpace")->NameIs("DeviceGray"));
    EXPECT_EQ(conv::Samples(grays), (TBytes{0xF0, 0x80, 0x10}));
    // Bitonal by threshold; Invert complements.
    PDF::CImage levels = images.Make(4, 1, 8, "/DeviceGray", {0, 127, 128, 255});
    EXPECT_TRUE(levels.ConvertToBitonal(eDitheringNone));
    EXPECT_EQ(levels.GetBitsPerComponent(), 1);
    EXPECT_EQ(conv::Samples(levels), (TBytes{0x30}));
    EXPECT_TRUE(levels.Invert());
    EXPECT_EQ(conv::Samples(levels), (TBytes{0xCF}));
}

TEST(PdfImageConversions, ColourComplexity)
{
    conv::SImages images;
    // A CMYK picture that uses black alone counts as gray until one pixel has the other inks.
    // 16-bit samples, a Separation space and data too short for the image all give "unknown", so a
    // caller must treat that value as no statement at all.
    struct {
        char const* szSpace;
        int nBits;
        TBytes samples;
        PDF::CImage::TColorComplexity eExpected;
    } const cases[] = {
        {"/DeviceRGB", 8, {255, 0, 0, 0, 0, 255, 255, 0, 0}, PDF::CImage::eComplexityTwoColors},
        {"/DeviceRGB", 8, {255, 0, 0, 0, 0, 255, 0, 255, 0}, PDF::CImage::eComplexityColor},
        {"/DeviceRGB", 8, {10, 10, 10, 20, 20, 20, 30, 30, 30}, PDF::CImage::eComplexityGray},
        {"/DeviceCMYK", 8, {0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30}, PDF::CImage::eComplexityGray},
        {"/DeviceCMYK", 8, {0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 5, 5, 5, 40}, PDF::CImage::eComplexityColor},
        {"/DeviceGray", 8, {7, 7, 7}, PDF::CImage::eComplexitySingleColor},
        {"/DeviceGray", 16, {0, 1, 0, 2, 0, 3}, PDF::CImage::eComplexityUnknown},
        {"[/Separation /Spot /DeviceGray 0 0 R]", 8, {1, 2, 3}, PDF::CImage::eComplexityUnknown},
        {"/DeviceGray", 1, {0xFF}, PDF::CImage::eComplexitySingleColor},
        {"/DeviceGray", 1, {0xFE}, PDF::CImage::eComplexityTwoColors},
        {"/DeviceRGB", 8, {1, 2}, PDF::CImage::eComplexityUnknown},
    };
    for (auto const& c : cases) {
        // The eighth character is 'C' for DeviceCMYK and for no other space in the table, which
        // gives four bytes a pixel. A 1-bit case is one byte of eight pixels, and the rest have
        // three. The last row thus wants nine bytes and gets two.
        int const nPixels = c.szSpace[7] == 'C' ? static_cast<int>(c.samples.size()) / 4 : c.nBits == 1 ? 8 : 3;
        SCOPED_TRACE(std::string(c.szSpace) + " " + std::to_string(c.samples.size()));
        PDF::CImage image = images.Make(nPixels, 1, c.nBits, c.szSpace, c.samples);
        PDF::CColor first, second;
        EXPECT_EQ(image.ComputeColorComplexity(&first, &second), c.eExpected);
        // The samples read for the analysis are there for the next reader from the start.
        TByteStream* const pSamples = image.GetSamples();
        // Read without a Reset on purpose: the analysis itself has to put the stream back.
        EXPECT_EQ(ReadAll(pSamples), c.samples);
        // Components are fractions of the full range, so byte 255 reads as 1.0. The first colour
        // is red, the second blue, in the order in which the pixels show them.
        if (c.eExpected == PDF::CImage::eComplexityTwoColors && c.nBits == 8) {
            EXPECT_EQ(first.m_nCount, 3);
            EXPECT_EQ(first.m_aComponents[0], 1.0);
            EXPECT_EQ(second.m_aComponents[2], 1.0);
        }
    }
    PDF::CImage red = images.Make(2, 2, 8, "/DeviceRGB", {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0});
    PDF::CImage::TColorComplexity eComplexity = PDF::CImage::eComplexityUnknown;
    // An image of one colour needs one pixel to say so: 2 by 2 shrinks to 1 by 1 with the same
    // colour. The page still paints it over the same area, since an image fills the unit square
    // whatever its pixel count.
    EXPECT_TRUE(red.ReduceColorComplexity(eComplexity));
    EXPECT_EQ(eComplexity, PDF::CImage::eComplexitySingleColor);
    EXPECT_EQ(red.GetWidth(), 1);
    EXPECT_EQ(red.GetHeight(), 1);
    EXPECT_EQ(conv::Samples(red), (TBytes{255, 0, 0}));
}

TEST(PdfImageConversions, ResampleAntialiasAndOrientation)
{
    conv::SImages images;
    // 101 pixels of one bit take 13 bytes a row. The odd size is chosen to show the rounding
    // below.
    PDF::CImage big = images.Make(101, 101, 1, "/DeviceGray", TBytes(13 * 101, 0xAA));
    // A factor above 1 would enlarge the image and is refused; the sizes checked below show that
    // the refusal changed nothing.
    EXPECT_FALSE(big.Resample(2, 2, eDitheringNone));
    EXPECT_TRUE(big.Resample(0.5, 0.5, eDitheringNone));
    // 101 * 0.5 is 50.5, and the half pixel is rounded up. The resolution follows the size
    // reached, 72 * 51 / 101, not the factor asked for, so the painted size stays the same.
    EXPECT_EQ(big.GetWidth(), 51);
    EXPECT_EQ(big.GetHeight(), 51);
    EXPECT_EQ(big.GetBitsPerComponent(), 1);
    EXPECT_DOUBLE_EQ(big.GetXDPI(), 72.0 * 51 / 101);
    EXPECT_EQ(conv::Samples(big).size(), 7u * 51u);
    // Averaging palette indices would give unrelated colours, so an indexed image is refused.
    PDF::CImage indexed = images.Make(2, 2, 8, "[/Indexed /DeviceRGB 0 <000000>]", TBytes(4, 0));
    EXPECT_FALSE(indexed.Resample(0.5, 0.5, eDitheringNone));

    // Ten pixels in blocks of four give 2.5, which becomes 3, so the last block of a row or column
    // is a partial one. The result is one gray byte for each block.
    PDF::CImage bits = images.Make(10, 10, 1, "/DeviceGray", TBytes(20, 0xFF));
    EXPECT_TRUE(bits.Antialias(4));
    EXPECT_EQ(bits.GetWidth(), 3);
    EXPECT_EQ(bits.GetHeight(), 3);
    EXPECT_EQ(bits.GetBitsPerComponent(), 8);
    EXPECT_EQ(conv::Samples(bits).size(), 9u);

    // Every orientation against the table of where each output pixel comes from.
    TBytes source;
    for (int i = 0; i < 6; ++i)
        source.push_back(static_cast<unsigned char>(10 + i)); // 2 wide, 3 high
    // The source rows are 10 11, 12 13 and 14 15. For 6 the first output row is 14 12 10, the left
    // column read from the bottom up, which is a quarter turn clockwise. The eight rows cover the
    // values 1 to 8.
    struct {
        int o;
        TBytes expected;
    } const cases[] = {
        {1, {10, 11, 12, 13, 14, 15}}, {2, {11, 10, 13, 12, 15, 14}}, {3, {15, 14, 13, 12, 11, 10}},
        {4, {14, 15, 12, 13, 10, 11}}, {5, {10, 12, 14, 11, 13, 15}}, {6, {14, 12, 10, 15, 13, 11}},
        {7, {15, 13, 11, 14, 12, 10}}, {8, {11, 13, 15, 10, 12, 14}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.o);
        // Width and height go in and come back changed, so they are set anew for each case. The
        // values from 5 on exchange the two, and 2 by 3 becomes 3 by 2.
        int32_t w = 2;
        int32_t h = 3;
        CByteStreamPtr const pOut(PDF::CImage::ChangeOrientation(
            source.data(), w, h, 8, 1, static_cast<RUV::CTransformMatrix::TOrientation>(c.o)));
        ASSERT_TRUE(pOut.IsValid());
        EXPECT_EQ(w, c.o >= 5 ? 3 : 2);
        EXPECT_EQ(ReadAll(pOut.get()), c.expected);
    }
    int32_t w = 2, h = 3;
    // A depth of 4 bits is refused with a null stream.
    EXPECT_EQ(PDF::CImage::ChangeOrientation(source.data(), w, h, 4, 1, RUV::CTransformMatrix::eOrientationRotate90),
              nullptr);
}

// Clip counts rows from the bottom, clamps rectangles reaching outside and refuses
// inverted or missing ones; equal edges keep one column or row.
TEST(PdfImageConversions, ClipAndRedact)
{
    conv::SImages images;
    TBytes grid;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            grid.push_back(static_cast<unsigned char>(10 * y + x)); // row 0 is the top
    // The order is left, top, bottom, right, with top and bottom counted upwards from the lower
    // edge. For 1, 3, 1, 3 the rows from the top are 4 - 3 = 1 up to but not including 4 - 1 = 3,
    // and the columns 1 and 2: that gives 11, 12, 21, 22. The full rectangle in the first row
    // answers false because there is nothing to cut.
    struct {
        int l, t, b, r;
        bool bOk;
        int w, h;
        TBytes expected;
    } const cases[] = {
        {0, 4, 0, 5, false, 5, 4, grid},
        {1, 3, 1, 3, true, 2, 2, {11, 12, 21, 22}},
        {-3, 2, -9, 2, true, 2, 2, {20, 21, 30, 31}},
        {3, 99, 2, 99, true, 2, 2, {3, 4, 13, 14}},
        {0, 2, 2, 0, true, 1, 1, {30}},
        {0, 10, 10, 0, false, 5, 4, grid},
        {4, 2, 3, 2, false, 5, 4, grid},
        {7, 9, 5, 9, false, 5, 4, grid},
        {5, 2, 0, 8, false, 5, 4, grid},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.l) + " " + std::to_string(c.t) + " " + std::to_string(c.b) + " " + std::to_string(c.r));
        PDF::CImage image = images.Make(5, 4, 8, "/DeviceGray", grid);
        // A false answer has to leave the image as it was; the refused rows expect the full grid
        // and the old size.
        EXPECT_EQ(image.Clip(c.l, c.t, c.b, c.r), c.bOk);
        EXPECT_EQ(image.GetWidth(), c.w);
        EXPECT_EQ(image.GetHeight(), c.h);
        EXPECT_EQ(conv::Samples(image), c.expected);
    }
    // Redaction: CMYK gets full black, other spaces zeros, Separation is refused.
    PDF::CImage cmyk = images.Make(2, 2, 8, "/DeviceCMYK", TBytes(16, 9));
    TBytes samples(16, 9);
    // The order of the edges differs from Clip: top, bottom, left, right. Here that is the upper
    // row and the right column, so the second pixel of the buffer becomes 0, 0, 0, 255.
    EXPECT_TRUE(cmyk.Redact(2, 1, 1, 2, samples));
    EXPECT_EQ(samples, (TBytes{9, 9, 9, 9, 0, 0, 0, 255, 9, 9, 9, 9, 9, 9, 9, 9}));
    // One byte less than the 16 the image needs. The size is checked before anything is painted,
    // as the caller owns the buffer.
    TBytes shorter(15, 9);
    EXPECT_FALSE(cmyk.Redact(2, 1, 1, 2, shorter));
    PDF::CImage bilevel = images.Make(12, 2, 1, "/DeviceGray", TBytes(4, 0xFF));
    TBytes bitsRow(4, 0xFF);
    // The lower row, columns 3 to 10. Bits 0 to 2 of its first byte stay set, which is 0xE0, and
    // so do those from column 11 on, which is 0x1F; the upper row keeps both bytes.
    EXPECT_TRUE(bilevel.Redact(1, 0, 3, 11, bitsRow));
    EXPECT_EQ(bitsRow, (TBytes{0xFF, 0xFF, 0xE0, 0x1F}));
    PDF::CImage spot = images.Make(2, 1, 8, "[/Separation /Spot /DeviceGray 0 0 R]", TBytes(2, 1));
    TBytes spotSamples(2, 1);
    EXPECT_FALSE(spot.Redact(1, 0, 0, 1, spotSamples));
}

// Real image files embedded by img2pdf: a JPEG (kept as it is), a PNG (Flate with PNG
// predictors) and a Group 4 TIFF (CCITT). Samples equal mutool show -b and djpeg; the
// JPEG copied out equals the file img2pdf embedded and what pdfimages -j writes.
TEST_F(PdfImage, Img2pdfImagesEqualMutoolAndTheirFiles)
{
    for (char const* szTool : {"img2pdf", "mutool"})
        if (!HaveProgram(szTool))
            GTEST_SKIP() << szTool << " is needed (img2pdf, mupdf-tools)";
    // The three files lead to three filters, so each branch of the comparison below has a real
    // case. Without a convert command the JPEG file of the fixture is copied and status keeps its
    // 0.
    struct {
        char const* szName;
        char const* szMake;
        TPDFCompression eCompression;
    } const cases[] = {
        {"real.jpg", nullptr, eCompressionDCT},
        {"real.png", "-size 21x13 gradient:purple-lime PNG24:", eCompressionFlate},
        {"real.tif", "-size 61x17 plasma: -monochrome -compress Group4 TIFF:", eCompressionG4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const source = Path(c.szName);
        int status = 0;
        if (c.szMake)
            RunCommand("convert " + std::string(c.szMake) + "'" + source + "'", &status);
        else
            WriteFile(source, ReadFile(Path("dct.jpg")));
        ASSERT_EQ(status, 0);
        std::string const pdf = source + ".pdf";
        RunCommand("img2pdf '" + source + "' -o '" + pdf + "'", &status);
        ASSERT_EQ(status, 0);
        SOpened opened(pdf);
        ASSERT_TRUE(opened.bOpen);
        int nFound = 0;
        // The number that img2pdf gives the image is not known, so the low numbers are tried in
        // turn. The count after the loop makes sure that exactly one of them was an image.
        for (int n = 1; n < 20; ++n) {
            PDF::CImage image = opened.Image(n);
            if (!image.IsImage())
                continue;
            ++nFound;
            EXPECT_EQ(image.GetCompressionType(), c.eCompression);
            TByteStream* const pSamples = image.GetSamples();
            ASSERT_TRUE(RUV::IsObjectAddress(pSamples));
            pSamples->Reset();
            TBytes const samples = ReadAll(pSamples);
            if (c.eCompression == eCompressionDCT) {
                EXPECT_EQ(samples, PnmBody(io::Output("djpeg -ppm '" + source + "'")));
                ASSERT_TRUE(io::WriteImage(image, Path("real-out.jpg")));
                EXPECT_EQ(ReadFile(Path("real-out.jpg")), ReadFile(source));
                RunCommand("pdfimages -j '" + pdf + "' '" + Path("real-poppler") + "'", &status);
                EXPECT_EQ(ReadFile(Path("real-out.jpg")), ReadFile(Path("real-poppler-000.jpg")));
            } else {
                // mupdf fills the padding bits of a row with ones, we with zeros.
                TBytes mutool = io::Output("mutool show -b '" + pdf + "' " + std::to_string(n));
                ASSERT_EQ(samples.size(), mutool.size());
                int64_t const nRowBits = int64_t{image.GetWidth()} * image.GetBitsPerComponent() *
                                         image.GetColorSpace()->GetComponentsPerPixel();
                int64_t const nRow = image.GetRowSize();
                // Makes the padding alike before comparing. A row of 61 one-bit pixels takes 8
                // bytes with five bits used in the last. 0xFF00 >> 5 has 0xF8 as its low byte,
                // which keeps those five and clears the other three; the loop does this at bytes
                // 7, 15, 23 and so on.
                if (nRowBits % 8)
                    for (std::size_t i = static_cast<std::size_t>(nRow - 1); i < mutool.size(); i += static_cast<std::size_t>(nRow))
                        mutool[i] = static_cast<unsigned char>(mutool[i] & (0xFF00 >> (nRowBits % 8)));
                EXPECT_EQ(samples, mutool);
                // And back to a file of the source's pixels.
                // (Not named after the source: a ".tif" anywhere in a name selects TIFF.)
                std::string const written = Path("img2pdf-out-" + std::to_string(c.eCompression) + ".png");
                ASSERT_TRUE(io::WriteImage(image, written));
                EXPECT_EQ(io::Output("convert '" + written + "' -depth 8 rgb:-"),
                          io::Output("convert '" + source + "' -depth 8 rgb:-"));
            }
        }
        EXPECT_EQ(nFound, 1);
    }
}

// Colour conversions against mupdf: an image converted to RGB and the image as it was,
// each painted 1:1 on a page of its size, are drawn by mutool alike (PSNR at least 40 dB;
// CMYK at least 30 dB, where mupdf's own CMYK conversion is another).
TEST_F(PdfImage, ConvertedImagesDrawAsMupdfDrawsTheOriginals)
{
    if (!HaveProgram("mutool"))
        GTEST_SKIP() << "mutool is needed (mupdf-tools)";
    SOpened opened(m_pdf);
    ASSERT_TRUE(opened.bOpen);
    // Builds a document with the image as it is or converted and returns the page as mutool draws
    // it. Both variants go through the same steps, so a difference between them comes from the
    // conversion.
    auto draw = [&](SEntry const& entry, bool bConvert) {
        std::string const pdf = Path("draw-" + entry.name + (bConvert ? "-rgb" : "") + ".pdf");
        {
            io::SNewDocument created(pdf);
            PDF::CImage source = opened.Image(entry.nObject);
            PDF::CImage image(created.pImage);
            image.SetImage();
            image.SetWidth(source.GetWidth());
            image.SetHeight(source.GetHeight());
            image.SetBitsPerComponent(source.GetBitsPerComponent());
            image.SetColorSpace(source->GetEntry("ColorSpace"));
            if (RUV::IsObjectAddress(source.GetDecode().get()))
                image->AddEntry("Decode", source.GetDecode());
            // The filtered data, with the Decode array not applied, since the array itself is
            // carried over above.
            CByteStreamPtr const pRaw = MemoryStream(ReadFile(Path(entry.raw)));
            CObjectPtr const pKeepDecode = source.GetDecode();
            // Stored through the object, not through SetSamples, because SetSamples would remove
            // the Decode array that belongs to this data.
            image->Encode(pRaw.get(), nullptr, CObjectPtr());
            if (bConvert) {
                // 8-bit RGB is already the target and keeps its Decode array; the others
                // get the array applied by the conversion.
                bool const bAlready = entry.kind == "rgb" && entry.nBits == 8;
                EXPECT_TRUE(image.ConvertToRGB());
                // The array may remain only where no conversion took place and there was one
                // before. Anywhere else it would be applied a second time to samples that already
                // include it.
                EXPECT_EQ(RUV::IsObjectAddress(image.GetDecode().get()), bAlready && RUV::IsObjectAddress(pKeepDecode.get()));
            }
            // Closing inside the inner scope completes the file before mutool opens it.
            EXPECT_TRUE(created.Finish());
        }
        return PnmBody(io::Output("mutool draw -q -r 72 -c rgb -o - -F pnm '" + pdf + "' 1"));
    };
    int nCompared = 0;
    for (SEntry const& entry : m_entries) {
        // The conversion filters take 1 to 8 bits: 16-bit images are refused.
        if (entry.kind == "rgb16") {
            PDF::CImage image = opened.Image(entry.nObject);
            EXPECT_FALSE(PDF::CImage(image).ConvertToRGB()) << entry.name;
            continue;
        }
        // The document built above carries samples, colour space and Decode array, but no mask
        // entries, so images that depend on a mask are left out. The JPEG kind is left out because
        // its raw file is not a row of samples.
        if (entry.kind == "dct" || entry.kind == "mask" || entry.name == "colorkey" || entry.name.find("smask") != std::string::npos)
            continue;
        SCOPED_TRACE(entry.name);
        TBytes const original = draw(entry, false);
        TBytes const converted = draw(entry, true);
        ASSERT_EQ(original.size(), converted.size());
        ASSERT_FALSE(original.empty());
        double dSquares = 0;
        for (std::size_t i = 0; i < original.size(); ++i) {
            double const d = static_cast<double>(original[i]) - converted[i];
            dSquares += d * d;
        }
        double const dMse = dSquares / static_cast<double>(original.size());
        // Identical pictures have an error of 0, which cannot be divided by; 99 stands in for
        // them. Otherwise a mean squared error of 4 gives 10 * log10(65025 / 4), about 42.1 dB.
        // The limit of 40 dB allows about 6.5, that of 30 dB about 65.
        double const dPsnr = dMse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / dMse);
        EXPECT_GE(dPsnr, entry.kind == "cmyk" ? 30.0 : 40.0);
        ++nCompared;
    }
    EXPECT_GT(nCompared, 15);
}

// Freshly built images compress by kind; the documents pass qpdf --check and show the
// same pixels to pdfimages (the lossless ones exactly, JPEG closely).
TEST_F(PdfImage, CompressChoosesByKind)
{
    // The first two rows stand on either side of the limit for JPEG: 15 pixels wide stays with
    // Flate, 16 by 16 goes to DCT. One-bit data gets Group 4, and a palette or a depth of 4 keeps
    // the lossless Flate.
    struct {
        char const* szName;
        int w, h, bits;
        char const* szSpace;
        char const* szFilter;
        TPDFCompression eCompression;
    } const cases[] = {
        {"rgb15", 15, 20, 8, "/DeviceRGB", "FlateDecode", eCompressionFlate},
        {"rgb16", 16, 16, 8, "/DeviceRGB", "DCTDecode", eCompressionDCT},
        {"bits100", 100, 9, 1, "/DeviceGray", "CCITTFaxDecode", eCompressionG4},
        {"indexed", 20, 20, 8, "[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", "FlateDecode", eCompressionFlate},
        {"gray4", 30, 30, 4, "/DeviceGray", "FlateDecode", eCompressionFlate},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const pdf = Path(std::string("compress-") + c.szName + ".pdf");
        int const nComponents = std::string(c.szSpace) == "/DeviceRGB" ? 3 : 1;
        // Rounds a row up to whole bytes: 100 one-bit pixels need 13.
        std::size_t const nRow = (static_cast<std::size_t>(c.w) * nComponents * c.bits + 7) / 8;
        TBytes samples;
        // The palette image gets just 0 and 1, the two entries it has. The JPEG image gets a
        // smooth ramp, so the loss stays small. For the 1-bit image the last byte of a row is 96 +
        // 16 * y, whose low four bits are zero; they are the padding after pixel 100, and the
        // exact comparison needs them clear.
        for (int y = 0; y < c.h; ++y)
            for (std::size_t i = 0; i < nRow; ++i)
                samples.push_back(c.bits == 8 && nComponents == 1
                                      ? static_cast<unsigned char>((y + i) & 1)
                                      : c.eCompression == eCompressionDCT
                                            ? static_cast<unsigned char>(i / 3 * 6 + y * 5 + i % 3 * 20) // smooth
                                            : static_cast<unsigned char>((y * 16 + i * 8) & 0xFF));
        {
            io::SNewDocument created(pdf);
            PDF::CImage image(created.pImage);
            image.SetImage();
            image.SetWidth(c.w);
            image.SetHeight(c.h);
            image.SetBitsPerComponent(c.bits);
            image.SetColorSpace(ParseObject(c.szSpace));
            CByteStreamPtr const pData = MemoryStream(samples);
            image.SetSamples(pData.get(), nullptr, CObjectPtr());
            // Comes after the description and the samples are set, as the choice depends on the
            // kind of image.
            EXPECT_TRUE(image.Compress());
            EXPECT_STREQ(image.GetFilterName(), c.szFilter);
            EXPECT_EQ(image.GetCompressionType(), c.eCompression);
            if (c.eCompression == eCompressionG4) {
                EXPECT_EQ(image->GetEntry("DecodeParms")->GetEntry("Columns")->GetIntegerValue(), 100);
            }
            ASSERT_TRUE(created.Finish());
        }
        int status = 0;
        RunCommand("qpdf --check '" + pdf + "' >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0);
        SOpened opened(pdf);
        ASSERT_TRUE(opened.bOpen);
        for (int n = 1; n < 10; ++n) {
            PDF::CImage image = opened.Image(n);
            if (!image.IsImage())
                continue;
            TByteStream* const pSamples = image.GetSamples();
            ASSERT_TRUE(RUV::IsObjectAddress(pSamples));
            pSamples->Reset();
            TBytes const back = ReadAll(pSamples);
            // A fatal check, because the loops below index both buffers with one counter.
            ASSERT_EQ(back.size(), samples.size());
            if (c.eCompression != eCompressionDCT) {
                EXPECT_EQ(back, samples);
                continue;
            }
            double dError = 0;
            for (std::size_t i = 0; i < back.size(); ++i)
                dError += std::abs(static_cast<int>(back[i]) - static_cast<int>(samples[i]));
            // The mean over all bytes may differ by less than 4 of 255 levels; single bytes may be
            // further off.
            EXPECT_LT(dError / static_cast<double>(back.size()), 4.0);
        }
    }
}

// JPEG 2000 images with an opacity channel (pdfimage_jpxalpha_fixtures.py: OpenJPEG files
// of PNG files made by PIL): with "SMaskInData" the samples split into the source's
// colour and alpha, as many colour components as pdfimages -list shows, and colour over
// white through alpha is the page mutool draws. Without the entry, at other depths or
// behind a Decode array there is no split.
class PdfImageJpxAlpha : public ::testing::Test {
protected:
    // Hides the entry type of the same name outside the class. Here the files of expected bytes
    // are shared by all images, so numbers are enough.
    struct SEntry {
        int nObject = 0;
        int nPage = 0;
        int nWidth = 0;
        int nHeight = 0;
    };

    static void SetUpTestSuite()
    {
        s_folder = TempPath("pdf-image-jpx-alpha");
        int status = 0;
        RunCommand("rm -rf '" + s_folder + "' && " + vorlex_test::Python() + " '" + vorlex_test::SourceDir() +
                       "/pdfimage_jpxalpha_fixtures.py' '" + s_folder + "' >/dev/null",
                   &status);
        s_bReady = status == 0;
    }

    void SetUp() override
    {
        for (char const* szTool : {"opj_compress", "pdfimages", "mutool"})
            if (!HaveProgram(szTool))
                GTEST_SKIP() << szTool << " is needed (libopenjp2-tools, poppler-utils, mupdf-tools)";
        ASSERT_TRUE(s_bReady);
        std::ifstream in(s_folder + "/index");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string name;
            SEntry entry;
            fields >> name >> entry.nObject >> entry.nPage >> entry.nWidth >> entry.nHeight;
            // Stored by name, as the tests pick single images rather than loop over all.
            m_entries[name] = entry;
        }
        // The two tests name eight images between them. The exact count matters because looking up
        // an unknown name in the map would quietly add an entry with object number 0.
        ASSERT_EQ(m_entries.size(), 8u);
        m_pdf = s_folder + "/images.pdf";
    }

    std::string Path(std::string const& name) const { return s_folder + "/" + name; }

    static std::string s_folder;
    static bool s_bReady;
    std::map<std::string, SEntry> m_entries;
    std::string m_pdf;
};

std::string PdfImageJpxAlpha::s_folder;
bool PdfImageJpxAlpha::s_bReady = false;

TEST_F(PdfImageJpxAlpha, SplitEqualsSourcePopplerAndMupdf)
{
    SOpened opened(m_pdf);
    ASSERT_TRUE(opened.bOpen);
    TBytes const colour = ReadFile(Path("rgba.colour"));
    TBytes const alpha = ReadFile(Path("rgba.alpha"));
    ASSERT_FALSE(alpha.empty());
    // Three colour bytes for each alpha byte; the compositing below relies on it when it finds the
    // alpha of byte i at i / 3.
    ASSERT_EQ(colour.size(), 3 * alpha.size());
    // pdfimages -list: page, number, type, width, height, colour, components, bits, encoding.
    std::map<int, std::pair<int, int>> listed; // page: components, bits
    std::istringstream list(Text(RunCommand("pdfimages -list '" + m_pdf + "' 2>/dev/null")));
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        int nPage = 0, nNumber = 0, nWidth = 0, nHeight = 0, nComponents = 0, nBits = 0;
        std::string type, space, encoding;
        // The title and dash lines need no special care: their first word is no number, so the
        // extraction fails and the line is passed over.
        if (fields >> nPage >> nNumber >> type >> nWidth >> nHeight >> space >> nComponents >> nBits >> encoding &&
            type == "image" && encoding == "jpx")
            listed[nPage] = {nComponents, nBits};
    }
    for (char const* szName : {"alpha", "alpha-bpc", "raw"}) {
        SCOPED_TRACE(szName);
        SEntry const& entry = m_entries[szName];
        PDF::CImage image = opened.Image(entry.nObject);
        ASSERT_TRUE(image.IsImage());
        CByteStreamPtr pColor, pAlpha;
        ASSERT_TRUE(image.GetSMaskInData(pColor, pAlpha));
        ASSERT_TRUE(pColor.IsValid());
        ASSERT_TRUE(pAlpha.IsValid());
        // Both read the one decoder: each from its start.
        pColor->Reset();
        TBytes const gotColour = ReadAll(pColor.get());
        pAlpha->Reset();
        TBytes const gotAlpha = ReadAll(pAlpha.get(), 7);
        EXPECT_EQ(gotColour, colour);
        EXPECT_EQ(gotAlpha, alpha);
        EXPECT_EQ(image.GetBitsPerComponent(), 8);
        std::size_t const nPixels = static_cast<std::size_t>(entry.nWidth) * static_cast<std::size_t>(entry.nHeight);
        ASSERT_EQ(gotAlpha.size(), nPixels);
        ASSERT_EQ(listed.count(entry.nPage), 1u);
        // Colour bytes divided by pixels give the number of components without alpha, which is how
        // the list counts them.
        EXPECT_EQ(static_cast<int>(gotColour.size() / nPixels), listed[entry.nPage].first) << "pdfimages -list";
        EXPECT_EQ(listed[entry.nPage].second, 8) << "pdfimages -list";
        if (std::string(szName) == "raw")
            continue; // mupdf takes the opacity of a bare codestream from no channel
        std::string const page = Path(std::string("mupdf-") + szName + ".ppm");
        int status = 0;
        RunCommand("mutool draw -q -r 72 -c rgb -F pnm -o '" + page + "' '" + m_pdf + "' " +
                       std::to_string(entry.nPage) + " 2>/dev/null",
                   &status);
        ASSERT_EQ(status, 0);
        TBytes const drawn = PnmBody(ReadFile(page));
        // The page is drawn at 72 dpi, so equal sizes also mean that one pixel of the page
        // corresponds to one pixel of the image.
        ASSERT_EQ(drawn.size(), gotColour.size());
        int nWorst = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            // Paints the colour over a white page. A value of 100 with alpha 51 has a = 0.2 and
            // gives 20 + 204 = 224. One level of difference is allowed, because mutool rounds in
            // its own way.
            double const a = gotAlpha[i / 3] / 255.0;
            double const over = gotColour[i] * a + 255.0 * (1.0 - a);
            nWorst = std::max(nWorst, static_cast<int>(std::lround(std::abs(over - drawn[i]))));
        }
        EXPECT_LE(nWorst, 1) << "mutool draw";
    }
    // The first image had neither "BitsPerComponent" nor "ColorSpace": both came from the data.
    PDF::CImage image = opened.Image(m_entries["alpha"].nObject);
    EXPECT_EQ(image->GetEntry("BitsPerComponent")->GetIntegerValue(), 8);
    EXPECT_EQ(image.GetColorSpace()->GetComponentsPerPixel(), 3);
}

TEST_F(PdfImageJpxAlpha, NoSplitWithoutTheEntryOrOnOtherSamples)
{
    SOpened opened(m_pdf);
    ASSERT_TRUE(opened.bOpen);
    // Each name stands for a reason not to split, such as 16-bit samples or a Decode array. A
    // refusal also has to leave both output pointers empty, so that a caller cannot pick up half a
    // result.
    for (char const* szName : {"opaque", "opaque-zero", "alpha-off", "alpha-bpc16", "alpha-decode"}) {
        SCOPED_TRACE(szName);
        PDF::CImage image = opened.Image(m_entries[szName].nObject);
        ASSERT_TRUE(image.IsImage());
        CByteStreamPtr pColor, pAlpha;
        EXPECT_FALSE(image.GetSMaskInData(pColor, pAlpha));
        EXPECT_FALSE(RUV::IsObjectAddress(pColor.get()));
        EXPECT_FALSE(RUV::IsObjectAddress(pAlpha.get()));
        // The samples are still there to be read whole.
        TByteStream* const pSamples = image.GetSamples();
        ASSERT_TRUE(RUV::IsObjectAddress(pSamples));
    }
    // A dictionary of no stream has no decoder to split.
    PDF::CImage loose(ParseObject("<< /Subtype /Image /Width 2 /Height 2 /Filter /JPXDecode /SMaskInData 1 >>"));
    CByteStreamPtr pColor, pAlpha;
    EXPECT_FALSE(loose.GetSMaskInData(pColor, pAlpha));
}

// JPX data whose colour box names an enumerated space no decoder knows, or whose image
// header counts other components than its codestream: the colour space completed from the
// data, the size the image declares and the samples it delivers all agree, as pdfimages
// -list sees the image.
TEST(PdfImageJpx, SpaceSizeAndSamplesAgreeWithTheComponents)
{
    for (char const* szTool : {"opj_compress", "pdfimages"})
        if (!HaveProgram(szTool))
            GTEST_SKIP() << szTool << " is needed (libopenjp2-tools, poppler-utils)";
    int const w = 40, h = 24;
    std::vector<unsigned char> planes(static_cast<size_t>(w * h * 3));
    // The values run on by 7 and wrap at 256, so neighbouring samples and planes differ.
    for (size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<unsigned char>(i * 7);
    std::string const rgb = vorlex_test::OpjCompressPlanes("pdfimage_jpx_rgb", w, h, 3, planes);
    ASSERT_FALSE(rgb.empty());
    // Overwrites a field inside a box of the JP2 file. The search finds the four letters of the
    // box type, and its content begins right after them. The file is taken by value, so each case
    // starts from sound data, and its length does not change, so the box lengths remain right. The
    // box must be present.
    auto patch = [](std::string file, char const* szBox, size_t nOffset, uint32_t nValue, int nBytes) {
        size_t const at = file.find(szBox);
        // Most significant byte first, as JP2 stores numbers: the value 4 in two bytes becomes 00
        // 04.
        for (int i = 0; i < nBytes; ++i)
            file[at + 4 + nOffset + i] = static_cast<char>(nValue >> (8 * (nBytes - 1 - i)));
        return file;
    };
    // In the colour box offset 3 skips three one-byte fields and reaches the enumerated space. In
    // the image header offset 8 skips height and width, four bytes each, and reaches the component
    // count. The untouched file at the end shows that the expectations hold without any patch.
    struct SCase {
        char const* szName;
        std::string data;
    } const cases[] = {
        {"unknown space", patch(rgb, "colr", 3, 99, 4)},
        {"header of 1", patch(rgb, "ihdr", 8, 1, 2)},
        {"header of 4", patch(rgb, "ihdr", 8, 4, 2)},
        {"sound", rgb},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // The image dictionary has neither a depth nor a colour space, so both must come from the
        // JPX data. The content stream is exactly 27 bytes long, so a change to it has to change
        // its Length too.
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 24] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
            "<< /Length 27 >>\nstream\nq 40 0 0 24 0 0 cm /Im Do Q\nendstream",
            "<< /Type /XObject /Subtype /Image /Width 40 /Height 24 /Filter /JPXDecode /Length " +
                std::to_string(c.data.size()) + " >>\nstream\n" + c.data + "\nendstream",
        };
        std::string pdf = "%PDF-1.5\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < objects.size(); ++i) {
            // Taken before the object is appended, because the table needs the position of its
            // first byte. Index i belongs to object i + 1.
            offsets.push_back(pdf.size());
            pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        // Also taken before the text is added: it is the position that startxref has to name.
        size_t const xref = pdf.size();
        pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t o : offsets) {
            char line[24];
            // Each entry of the table has exactly 20 bytes: ten digits, a space, five digits, a
            // space, a letter, a space and the line break. Readers compute positions from that, so
            // the space before the break is needed.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
            pdf += line;
        }
        pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        std::string const path = vorlex_test::ScratchPath("pdfimage_jpx_count.pdf");
        WriteFile(path, TBytes(pdf.begin(), pdf.end()));
        SOpened opened(path);
        ASSERT_TRUE(opened.bOpen);
        PDF::CImage image = opened.Image(5);
        ASSERT_TRUE(image.IsImage());
        PDF::CColorSpace* const pSpace = image.GetColorSpace();
        ASSERT_NE(pSpace, nullptr);
        // Three in each case, even where the header claims one or four: the components found in
        // the codestream decide.
        EXPECT_EQ(pSpace->GetComponentsPerPixel(), 3);
        EXPECT_EQ(image.GetImageSize(), static_cast<int64_t>(w * h * 3));
        TByteStream* const pSamples = image.GetSamples();
        ASSERT_NE(pSamples, nullptr);
        pSamples->Reset();
        // Compared with the declared size, 40 * 24 * 3 = 2880 bytes, so a caller that allocates by
        // GetImageSize gets a buffer that fits the data exactly.
        EXPECT_EQ(static_cast<int64_t>(ReadAll(pSamples).size()), image.GetImageSize());
        // pdfimages -list: page num type width height color comp bpc enc.
        std::istringstream list(Text(RunCommand("pdfimages -list '" + path + "' 2>/dev/null")));
        std::string line;
        std::getline(list, line);
        std::getline(list, line);
        // Fatal if there is no row after the two title lines; otherwise the component count would
        // be read from an empty line.
        ASSERT_TRUE(std::getline(list, line));
        std::istringstream fields(line);
        int nPage = 0, nNum = 0, nWidth = 0, nHeight = 0, nComps = 0;
        std::string type, color;
        fields >> nPage >> nNum >> type >> nWidth >> nHeight >> color >> nComps;
        EXPECT_EQ(nComps, pSpace->GetComponentsPerPixel()) << line;
    }
}
