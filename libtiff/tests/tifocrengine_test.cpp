// The recognition engine interface: page images loaded from TIFF pages made by Pillow,
// ImageMagick and tiffcp (accepted and refused as the depths, photometrics, page count,
// extra samples and orientation say) and saved as TIFF pages that tiffinfo and Pillow
// read back with the same pixels; the samples stream at its ends; image descriptions;
// jobs against a stub engine and their last error; the engine guard; the byte matrix.
#include "tif_testutil.h"

#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>

#include <duzuru/core/ruverror.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace tiftest;

namespace {

// The exit status of the import decides; the text that Python prints is dropped.
bool HavePillow()
{
    // Starts as a failure, so a status that Shell does not set reads as "no Pillow".
    int nStatus = 1;
    Shell(vorlex_test::Python() + " -c 'import PIL'", &nStatus);
    return nStatus == 0;
}

// The tests that need fixture pages share one directory. An empty path means that the pages could
// not be made, and OCR_REQUIRE_IMAGES turns that into a skip.
std::string const& ImageDir()
{
    // A function-local static: the script runs on the first call only, and later tests in the same
    // process reuse its output. Without Pillow the script is not started.
    static std::string const dir =
        HavePillow() ? ScriptFixtureDir("tif_ocrimages.py", {"tiffcp", "tiffset", "tiffinfo", "convert", "flock"})
                     : std::string();
    return dir;
}

// GTEST_SKIP returns from the function it stands in, so this belongs in the body of a TEST and not
// in a helper that returns a value. It has to come before ImageCases or LoadFile, which build
// paths from ImageDir().
#define OCR_REQUIRE_IMAGES()                                                                                           \
    if (ImageDir().empty())                                                                                            \
    GTEST_SKIP() << "tiffcp, tiffset, tiffinfo (libtiff-tools), convert (ImageMagick) and Pillow are needed"

// One row of the index, kept as text. The numbers are converted only for accepted files, so a
// refused row may hold anything in those columns, but it still needs all seven words or the rows
// after it shift.
struct SImageCase {
    std::string name, file, verdict, bpp, width, height, raw;
};

// A missing index gives an empty list and not an error; the caller's check on the number of cases
// catches that.
std::vector<SImageCase> ImageCases()
{
    std::vector<SImageCase> cases;
    std::ifstream in(ImageDir() + "/index");
    SImageCase c;
    // Reads by whitespace, so names with blanks would break the columns. An incomplete last row is
    // dropped, because the whole chain has to succeed before the push.
    while (in >> c.name >> c.file >> c.verdict >> c.bpp >> c.width >> c.height >> c.raw)
        cases.push_back(c);
    return cases;
}

// Returns what LoadFromTiff says. The stream is released on return while the tests go on to read
// the samples, so a loaded image must not depend on its source stream.
bool LoadFile(TIFF::COCRImage& image, std::string const& path)
{
    CObjectPtr<RUV::CMemoryStream> pIn = MemoryOf(ReadBytes(path));
    return image.LoadFromTiff(pIn.get());
}

// Copies the whole buffer, including the padding bits at the end of 1-bit rows, so comparisons
// cover those as well. An image without samples gives an empty vector.
TBytes SamplesOf(TIFF::COCRImage const& image)
{
    if (!image.m_pSamples)
        return TBytes();
    return TBytes(image.m_pSamples, image.m_pSamples + image.GetSampleSize());
}

// A null message becomes an empty string, since a std::string must not be built from a null
// pointer.
std::string LastErrorText()
{
    char const* sz = RUV::IError::GetLastErrorMessage();
    return sz ? sz : "";
}

// 0xFFFFFFFF stands for "no error object at all", which keeps it apart from code 0, the value the
// job tests expect after a success.
uint32_t LastErrorCode()
{
    RUV::IError* p = RUV::IError::s_lastError;
    return p ? static_cast<uint32_t>(p->GetCode()) : 0xFFFFFFFFu;
}

// ---------------------------------------------------------------------------
// Page images.

TEST(OcrImage, LoadFromTiffAcceptsAndRefusesAsStated)
{
    OCR_REQUIRE_IMAGES();
    std::vector<SImageCase> const cases = ImageCases();
    // Without a lower bound an empty or cut-off index would let the loop below pass without
    // testing anything.
    ASSERT_GE(cases.size(), 15u);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TIFF::COCRImage image;
        // A new image starts with this flag set, so it is cleared here; otherwise the check after
        // loading would pass even if LoadFromTiff left it alone.
        image.m_bModified = false;
        bool const bLoaded = LoadFile(image, ImageDir() + "/" + c.file);
        // Leaves before the conversions below, which would throw on a column that holds no number.
        if (c.verdict == "no") {
            EXPECT_FALSE(bLoaded);
            continue;
        }
        ASSERT_TRUE(bLoaded);
        int const nBpp = std::stoi(c.bpp);
        int const nWidth = std::stoi(c.width);
        EXPECT_EQ(image.m_nBitsPerPixel, nBpp);
        EXPECT_EQ(image.m_nWidth, nWidth);
        EXPECT_EQ(image.m_nHeight, std::stoi(c.height));
        // Rows are rounded up to whole bytes and not to a wider boundary: 9 pixels at 1 bit take
        // (9 + 7) / 8 = 2 bytes, and 5 pixels at 24 bits take 127 / 8 = 15.
        EXPECT_EQ(image.m_nBytesPerRow, (nBpp * nWidth + 7) / 8);
        EXPECT_TRUE(image.m_bModified);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole pixel buffers.
        EXPECT_TRUE(SamplesOf(image) == ReadBytes(ImageDir() + "/" + c.raw));
    }
    TIFF::COCRImage image;
    ASSERT_TRUE(LoadFile(image, ImageDir() + "/pil-rgb.tif"));
    // The two resolutions differ, so swapped axes would show.
    EXPECT_EQ(image.m_dXResolution, 300);
    EXPECT_EQ(image.m_dYResolution, 200);
    // Loading again replaces the samples.
    ASSERT_TRUE(LoadFile(image, ImageDir() + "/pil-gray.tif"));
    EXPECT_EQ(image.m_nBitsPerPixel, 8);
    EXPECT_EQ(image.m_dXResolution, 150);
}

TEST(OcrImage, LoadFromTiffRefusesWhatIsNoPage)
{
    // One image serves for all the refusals, so a failed load must leave it fit for the next
    // attempt.
    TIFF::COCRImage image;
    EXPECT_FALSE(image.LoadFromTiff(nullptr));
    // No bytes, a little-endian signature without the directory offset that should follow, plain
    // text, and noise.
    for (TBytes const& bytes : {TBytes(), ToBytes("II*\0"), ToBytes("not a tiff at all"), vorlex_test::RandomBytes(300, 5)}) {
        CObjectPtr<RUV::CMemoryStream> pIn = MemoryOf(bytes);
        EXPECT_FALSE(image.LoadFromTiff(pIn.get()));
    }
}

// Tag values as tiffinfo prints them.
std::string TiffInfo(std::string const& path)
{
    return Shell("tiffinfo " + vorlex_test::ShellQuote(path));
}

TEST(OcrImage, SaveToTiffIsReadByTiffinfoAndPillowWithTheSamePixels)
{
    OCR_REQUIRE_IMAGES();
    // What tiffinfo and Pillow should report for each source. An empty szSamples matches any
    // output, because find("") succeeds at position 0; the bilevel cases use this. Pillow's modes
    // are "1" for bilevel, "L" for 8-bit grey and "RGB".
    struct SCase {
        char const* szSource;
        bool bCompress;
        char const* szPhotometric;
        char const* szSamples;
        char const* szMode;
    } const cases[] = {
        {"pil-rgb.tif", false, "RGB color", "Samples/Pixel: 3", "RGB"},
        {"pil-rgb.tif", true, "RGB color", "Samples/Pixel: 3", "RGB"},
        {"pil-gray.tif", false, "min-is-black", "Samples/Pixel: 1", "L"},
        {"pil-gray.tif", true, "min-is-black", "Samples/Pixel: 1", "L"},
        {"own-bw.tif", false, "min-is-black", "", "1"},
        {"own-bw.tif", true, "min-is-black", "", "1"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szSource) + (c.bCompress ? " deflate" : " none"));
        TIFF::COCRImage image;
        ASSERT_TRUE(LoadFile(image, ImageDir() + "/" + c.szSource));
        // Set after loading, so the values found in the saved file must come from these members
        // and not from the source; pil-rgb.tif, for one, was loaded with 300 and 200.
        image.m_dXResolution = 240;
        image.m_dYResolution = 120;
        CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        ASSERT_TRUE(image.SaveToTiff(pOut.get(), c.bCompress));
        // The prefix keeps the compressed and uncompressed results of one source apart, so the
        // second does not overwrite the first.
        std::string const path = OutPath(std::string("ocr-saved-") + (c.bCompress ? "z-" : "n-") + c.szSource);
        WriteBytes(path, BytesOf(pOut.get()));

        std::string const info = TiffInfo(path);
        EXPECT_NE(info.find(c.szPhotometric), std::string::npos) << info;
        EXPECT_NE(info.find(c.szSamples), std::string::npos) << info;
        EXPECT_NE(info.find(c.bCompress ? "AdobeDeflate" : "Compression Scheme: None"), std::string::npos) << info;
        EXPECT_NE(info.find("Subfile Type: multi-page document (2 = 0x2)"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 240, 120 pixels/inch"), std::string::npos) << info;
        // Only the page index is checked; the total after the dash is left open.
        EXPECT_NE(info.find("Page Number: 0-"), std::string::npos) << info;
        EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
        // Without its first letter the word matches both "Error" and "error".
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;

        int nStatus = 1;
        // The fixture script doubles as a reader: in its "pixels" mode it prints the mode, the
        // width, the height and the pixel bytes in hex.
        std::string const pixels = Shell(vorlex_test::Python() + " " +
                                             vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/tif_ocrimages.py") +
                                             " pixels " + vorlex_test::ShellQuote(path),
                                         &nStatus);
        ASSERT_EQ(nStatus, 0) << pixels;
        std::istringstream in(pixels);
        std::string mode, hex;
        int nWidth = 0, nHeight = 0;
        in >> mode >> nWidth >> nHeight >> hex;
        EXPECT_EQ(mode, c.szMode);
        EXPECT_EQ(nWidth, image.m_nWidth);
        EXPECT_EQ(nHeight, image.m_nHeight);
        TBytes fromPillow;
        // Two hex digits make one byte, "ff" giving 255. Writing the bound as i + 1 < size()
        // avoids the wrap that size() - 1 would have on an empty string.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            fromPillow.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        EXPECT_TRUE(fromPillow == SamplesOf(image));

        // And our own reader takes it back unchanged.
        TIFF::COCRImage again;
        // The round trip guards the pair: a change to how SaveToTiff writes must stay within what
        // LoadFromTiff accepts.
        ASSERT_TRUE(LoadFile(again, path));
        EXPECT_EQ(again.m_nBitsPerPixel, image.m_nBitsPerPixel);
        EXPECT_TRUE(SamplesOf(again) == SamplesOf(image));
        EXPECT_EQ(again.m_dXResolution, 240);
    }
}

TEST(OcrImage, SaveToTiffFailures)
{
    TIFF::COCRImage image;
    // Arguments are width, height and bits per pixel: 8 bytes a row times 2 rows give the 16 bytes
    // checked below, which the failed save must not change.
    ASSERT_TRUE(image.Allocate(8, 2, 8));
    EXPECT_FALSE(image.SaveToTiff(nullptr, false));
    EXPECT_EQ(image.GetSampleSize(), 16u);
    // Geometry the allocator refuses leaves the image as it was.
    EXPECT_FALSE(image.Allocate(0, 5, 8));
    // 300,000 bytes a row times 100,000 rows are 30,000,000,000 bytes, far more than a 32-bit size
    // can hold, so the product must not be allowed to wrap into a small allocation.
    EXPECT_FALSE(image.Allocate(100000, 100000, 24));
    EXPECT_EQ(image.m_nWidth, 8);
    EXPECT_EQ(image.m_nBytesPerRow, 8);
    // An accepted call replaces the old geometry: 9 pixels at 1 bit need 2 bytes a row, and 3 rows
    // make 6.
    ASSERT_TRUE(image.Allocate(9, 3, 1));
    EXPECT_EQ(image.m_nBytesPerRow, 2);
    EXPECT_EQ(image.GetSampleSize(), 6u);
}

TEST(OcrImage, ConstructionDefaults)
{
    TIFF::COCRImage image;
    EXPECT_EQ(image.m_nWidth, 0);
    EXPECT_EQ(image.m_nHeight, 0);
    EXPECT_EQ(image.m_nBitsPerPixel, 0);
    EXPECT_EQ(image.m_nBytesPerRow, 0);
    EXPECT_EQ(image.m_dXResolution, 0);
    EXPECT_EQ(image.m_dYResolution, 0);
    // The two flags are the only members that start set; the geometry, resolutions, orientation
    // and skew are zero and there is no buffer.
    EXPECT_TRUE(image.m_bModified);
    EXPECT_TRUE(image.m_bFlag);
    EXPECT_EQ(image.m_nOrientation, 0);
    EXPECT_EQ(image.m_dSkew, 0);
    EXPECT_EQ(image.m_pSamples, nullptr);
}

// ---------------------------------------------------------------------------
// The samples stream.

TEST(OcrImage, SamplesStreamAtItsEnds)
{
    TIFF::COCRImage image;
    ASSERT_TRUE(image.Allocate(4, 2, 8));
    // Each byte holds its position plus one, so a value that is read back tells where the read
    // started.
    for (int i = 0; i < 8; ++i)
        image.m_pSamples[i] = static_cast<unsigned char>(i + 1);
    CObjectPtr<TIFF::COcrImageSamplesStream> p(new TIFF::COcrImageSamplesStream(image));
    EXPECT_TRUE(p->IsValid());
    EXPECT_EQ(p->GetLength(), 8);
    EXPECT_TRUE(p->IsSeekable());
    // A fixed figure that does not shrink to the 8 bytes available here.
    EXPECT_EQ(p->GetPreferredBufferSize(), 8192u);
    EXPECT_FALSE(p->IsFile());
    EXPECT_EQ(p->GetFileName(), nullptr);
    // Null means that the stream cannot be duplicated, so a caller has to test the result.
    EXPECT_EQ(p->Duplicate(), nullptr);
    unsigned char buf[16] = {};
    EXPECT_EQ(p->Read(buf, 3), 3u);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(p->Tell(), 3);
    // A read past the end is cut short and is no error: from position 3 five bytes remain, and the
    // last of them, the value 8, lands in buf[4].
    EXPECT_EQ(p->Read(buf, 16), 5u);
    EXPECT_EQ(buf[4], 8);
    EXPECT_EQ(p->Read(buf, 16), 0u); // at the end
    EXPECT_TRUE(p->Reset());
    EXPECT_EQ(p->Tell(), 0);
    EXPECT_TRUE(p->Skip(RUV::IStreamBase<unsigned char>::kSkipToEnd));
    EXPECT_EQ(p->Tell(), 8);
    EXPECT_EQ(p->Read(buf, 1), 0u);
    // A negative position counts back from the end: -1 with a length of 8 is position 7, where the
    // last byte lies.
    EXPECT_TRUE(p->Seek(-1));
    EXPECT_EQ(p->Read(buf, 4), 1u);
    EXPECT_EQ(buf[0], 8);
    EXPECT_TRUE(p->Seek(2));
    // Skip is relative where Seek is absolute, so 2 + 3 gives position 5.
    EXPECT_TRUE(p->Skip(3));
    EXPECT_EQ(p->Tell(), 5);
    // Moves outside the range stay inside it, so reads never leave it.
    EXPECT_TRUE(p->Seek(100));
    EXPECT_EQ(p->Read(buf, 4), 0u);
    // Counted from the end this would be 8 - 100 = -92, which is held at 0.
    EXPECT_TRUE(p->Seek(-100));
    EXPECT_EQ(p->Tell(), 0);
    EXPECT_TRUE(p->Skip(1000));
    EXPECT_EQ(p->Read(buf, 4), 0u);
    // The stream is read-only: a write reports that no bytes were taken.
    EXPECT_EQ(p->Write(buf, 4), 0u);
    // The image's samples are not the stream's: they stay after it goes.
    p = nullptr;
    EXPECT_EQ(image.m_pSamples[7], 8);

    TIFF::COCRImage empty;
    CObjectPtr<TIFF::COcrImageSamplesStream> pEmpty(new TIFF::COcrImageSamplesStream(empty));
    // Built on an image without a buffer, the stream says that it is invalid, yet GetLength and
    // Read can still be called and give 0.
    EXPECT_FALSE(pEmpty->IsValid());
    EXPECT_EQ(pEmpty->GetLength(), 0);
    EXPECT_EQ(pEmpty->Read(buf, 4), 0u);
}

// ---------------------------------------------------------------------------
// Image descriptions.

TEST(OcrImage, DescriptionsAndTheirNames)
{
    TIFF::COCRImageDescr none;
    EXPECT_EQ(none.m_nWidth, 0);
    EXPECT_EQ(none.m_nHeight, 0);
    EXPECT_EQ(none.m_dXResolution, 0);
    EXPECT_EQ(none.m_dYResolution, 0);
    EXPECT_EQ(none.m_nOrientation, 0);
    EXPECT_EQ(none.m_dSkew, 0);
    EXPECT_EQ(none.m_szName[0], 0);

    TIFF::COCRImage image;
    // The geometry, resolution, orientation and skew values set here all differ, so a member
    // copied from the wrong source would be noticed.
    ASSERT_TRUE(image.Allocate(30, 20, 24));
    image.m_dXResolution = 300;
    image.m_dYResolution = 150;
    image.m_nOrientation = 90;
    image.m_dSkew = 0.25;
    TIFF::COCRImageDescr described(image);
    EXPECT_EQ(described.m_nWidth, 30);
    EXPECT_EQ(described.m_nHeight, 20);
    EXPECT_EQ(described.m_dXResolution, 300);
    EXPECT_EQ(described.m_dYResolution, 150);
    EXPECT_EQ(described.m_nOrientation, 90);
    EXPECT_EQ(described.m_dSkew, 0.25);
    EXPECT_EQ(described.m_szName[0], 0);

    // A name keeps at most 399 units. 399 fit whole, while 400 and 1000 are cut to 399, which
    // leaves room for the terminator.
    struct SCase {
        size_t nLength;
        size_t nKept;
    } const cases[] = {{0, 0}, {1, 1}, {398, 398}, {399, 399}, {400, 399}, {1000, 399}};
    for (auto const& c : cases) {
        vorlex_test::U16 name(c.nLength, 'n');
        TIFF::COCRImageDescr d(image, name.c_str());
        // The string is built up to the first zero, so this relies on the name being terminated
        // after a cut too.
        EXPECT_EQ(std::basic_string<unsigned short>(d.m_szName).size(), c.nKept) << c.nLength;
        // The last element must be zero for short names as well as for those that fill the array.
        EXPECT_EQ(d.m_szName[TIFF::COCRImageDescr::kNameSize - 1], 0);
    }
    vorlex_test::U16 const name = vorlex_test::U(u"page-1.tif");
    TIFF::COCRImageDescr named(image, name.c_str());
    EXPECT_EQ(vorlex_test::A(named.m_szName), "page-1.tif");
}

// ---------------------------------------------------------------------------
// Jobs and guards.

class CStubEngine : public TIFF::COCREngine {
public:
    // The counter belongs to the caller and has to outlive the engine, since the destructor writes
    // to it. Null turns the counting off.
    explicit CStubEngine(int* pDestroyed = nullptr) : m_pDestroyed(pDestroyed) {}
    ~CStubEngine() override
    {
        if (m_pDestroyed)
            ++*m_pDestroyed;
    }

    bool IsValid() override { return true; }
    // The pointer refers to a member and is good only while the engine lives and the text is
    // unchanged. Clearing m_bDescription plays an engine that has no description.
    unsigned short const* GetLastErrorDescription() override
    {
        return m_bDescription ? m_description.c_str() : nullptr;
    }
    bool SetLanguages(char const*) override { return true; }
    bool SetParams(char const*) override { return true; }
    // Records what arrived and answers with the preset token. A job treats 0 as a refusal, so
    // tests set m_nToken to 0 to make Post fail.
    TToken Post(TIFF::COCRImage* pImage, bool bFlag) override
    {
        m_pPosted = pImage;
        m_bPostFlag = bFlag;
        return m_nToken;
    }
    int32_t Poll(TToken token, bool bFlag) override
    {
        m_nPolledToken = token;
        m_bPollFlag = bFlag;
        return m_nPoll;
    }
    // Answers only for the current token, so a job that passed on a wrong one would get null. The
    // objects returned here and by GetImage and GetMask are members of the stub and must not be
    // deleted.
    TIFF::COCRResult* GetResult(TToken token) override { return token == m_nToken ? &m_result : nullptr; }
    TIFF::COCRImage* GetImage(TToken token) override { return token == m_nToken ? &m_image : nullptr; }
    TIFF::COCRImage* GetMask(TToken token) override { return token == m_nToken ? &m_mask : nullptr; }
    // Logs the token, so tests can check how often and in which order jobs were given up.
    void Clear(TToken token) override { m_clears.push_back(token); }

    int* m_pDestroyed;
    TToken m_nToken = 7;
    int32_t m_nPoll = 0;
    bool m_bDescription = true;
    vorlex_test::U16 m_description = vorlex_test::U(u"engine says no");
    TIFF::COCRImage* m_pPosted = nullptr;
    bool m_bPostFlag = false;
    bool m_bPollFlag = false;
    // Not a token used here, so an engine that was not polled can be told from one polled with 0
    // or 7.
    TToken m_nPolledToken = -1;
    std::vector<TToken> m_clears;
    TIFF::COCRResult m_result;
    TIFF::COCRImage m_image;
    TIFF::COCRImage m_mask;
};

TEST(OcrJob, PostFailuresLeaveTheEnginesDescriptionAsLastError)
{
    TIFF::COCRImage image;
    struct SCase {
        bool bDescription;
        // A null description must end up as empty quotes and not be read as a string.
        char const* szExpected;
    } const cases[] = {{true, "OCR error: 'engine says no'."}, {false, "OCR error: ''."}};
    for (auto const& c : cases) {
        CStubEngine engine;
        engine.m_nToken = 0;
        engine.m_bDescription = c.bDescription;
        {
            // The job gets a scope of its own, so the empty list checked after it covers both the
            // explicit Clear and the destructor.
            TIFF::COcrJob job;
            // A fresh error with code 0, so the code found after Post must have been set by that
            // call and not by an earlier test.
            RUV::IError::s_lastError.Replace(new RUV::CError(0));
            EXPECT_FALSE(job.Post(&engine, &image, true));
            EXPECT_EQ(engine.m_pPosted, &image);
            EXPECT_TRUE(engine.m_bPostFlag);
            EXPECT_EQ(LastErrorCode(), 0x8A0E0002u);
            EXPECT_EQ(LastErrorText(), c.szExpected);
            EXPECT_EQ(job.GetToken(), 0);
            job.Clear(); // nothing was posted: nothing to clear
        }
        EXPECT_TRUE(engine.m_clears.empty());
    }
}

TEST(OcrJob, PostPollAndClearInOrder)
{
    // Declared before the job and so destroyed after it; a job still posted at the end of the test
    // would call Clear on a live engine.
    CStubEngine engine;
    TIFF::COCRImage image;
    TIFF::COcrJob job;
    job.Clear(); // idle: nothing happens
    EXPECT_EQ(job.GetEngine(), nullptr);

    // Plants the error of an earlier failure. A Post that succeeds has to reset it to code 0, or a
    // caller would read the old message.
    RUV::IError::s_lastError.Replace(new RUV::CError(static_cast<TPDFErrorCode>(0x8A0E0002u), "msg", "stale"));
    ASSERT_TRUE(job.Post(&engine, &image, false));
    EXPECT_FALSE(engine.m_bPostFlag);
    EXPECT_EQ(LastErrorCode(), 0u);
    EXPECT_EQ(job.GetToken(), 7);

    // Polls pass the value through; 2 is a failure with the description.
    struct SPoll {
        int32_t nValue;
        uint32_t nCode;
    } const polls[] = {{1, 0u}, {2, 0x8A0E0002u}, {5, 0u}, {0, 0u}};
    // The order matters: 5 follows the failing 2 and must bring the code back to 0, which shows
    // that each poll sets the last error anew.
    for (auto const& p : polls) {
        engine.m_nPoll = p.nValue;
        EXPECT_EQ(job.Poll(true), p.nValue);
        EXPECT_EQ(engine.m_nPolledToken, 7);
        EXPECT_TRUE(engine.m_bPollFlag);
        EXPECT_EQ(LastErrorCode(), p.nCode) << p.nValue;
        if (p.nValue == 2) {
            EXPECT_EQ(LastErrorText(), "OCR error: 'engine says no'.");
        }
    }
    // Comparing addresses shows that the job returns the engine's own objects, asked for with
    // token 7, and not copies.
    EXPECT_EQ(job.GetResult(), &engine.m_result);
    EXPECT_EQ(job.GetImage(), &engine.m_image);
    EXPECT_EQ(job.GetMask(), &engine.m_mask);
    // Hands the token back once and then forgets engine and token, so neither the second Clear
    // below nor the destructor reaches the engine again.
    job.Clear();
    EXPECT_EQ(engine.m_clears, std::vector<int32_t>{7});
    EXPECT_EQ(job.GetEngine(), nullptr);
    EXPECT_EQ(job.GetToken(), 0);
    job.Clear();
    EXPECT_EQ(engine.m_clears.size(), 1u);

    // The destructor clears a posted job.
    {
        TIFF::COcrJob scoped;
        // A token other than 7, so the entry left by this destructor can be told from the earlier
        // one.
        engine.m_nToken = 9;
        ASSERT_TRUE(scoped.Post(&engine, &image, true));
    }
    EXPECT_EQ(engine.m_clears, (std::vector<int32_t>{7, 9}));
}

class CStubPlugin : public RUV::CObject, public TIFF::IOCRPlugin {
public:
    char const* GetEngineName() const override { return "stub"; }
    // Keeps the parameters as text, with "(null)" marking a missing string apart from an empty
    // one. The engines made here count their deletion in m_nDeleted, so the plug-in has to outlive
    // them.
    TIFF::COCREngine* CreateEngine(unsigned short const* szParams) override
    {
        m_params = szParams ? vorlex_test::A(szParams) : "(null)";
        return new CStubEngine(&m_nDeleted);
    }
    // Notes the address before deleting, so the list can be compared with what CreateEngine
    // returned; its entries dangle and must not be followed.
    void DestroyEngine(TIFF::COCREngine* pEngine) override
    {
        m_destroyed.push_back(pEngine);
        delete pEngine;
    }
    unsigned short const* GetErrorMessage() const override { return nullptr; }

    std::string m_params;
    std::vector<TIFF::COCREngine*> m_destroyed;
    int m_nDeleted = 0;
};

TEST(OcrJob, GuardsHandEnginesBack)
{
    // Without a plug-in the guard deletes its engine.
    int nDeleted = 0;
    {
        // Without a plug-in there is nothing to create an engine, so the guard starts empty and
        // takes one by assignment.
        TIFF::COCREngineGuard guard(nullptr, nullptr);
        EXPECT_EQ(guard.GetEngine(), nullptr);
        auto* pFirst = new CStubEngine(&nDeleted);
        guard = pFirst;
        EXPECT_EQ(guard.GetEngine(), pFirst);
        // Were the held engine deleted before the comparison, the guard would be left with a
        // dangling pointer.
        guard = pFirst; // the same engine: kept
        EXPECT_EQ(nDeleted, 0);
        guard = new CStubEngine(&nDeleted);
        // The replaced engine goes at the assignment, which gives 1; the new one goes when the
        // scope ends, which gives 2.
        EXPECT_EQ(nDeleted, 1);
    }
    EXPECT_EQ(nDeleted, 2);

    // With a plug-in: made by it for the parameters and handed back to it.
    CObjectPtr<CStubPlugin> pPlugin(new CStubPlugin());
    vorlex_test::U16 const params = vorlex_test::U(u"lang=de");
    // Kept outside the guard and, once the engine has gone back, used only as an address to
    // compare.
    TIFF::COCREngine* pMade = nullptr;
    {
        TIFF::COCREngineGuard guard(pPlugin.get(), params.c_str());
        pMade = guard.GetEngine();
        ASSERT_NE(pMade, nullptr);
        EXPECT_EQ(pPlugin->m_params, "lang=de");
        guard = nullptr;
        ASSERT_EQ(pPlugin->m_destroyed.size(), 1u);
        EXPECT_EQ(pPlugin->m_destroyed[0], pMade);
        guard = nullptr; // nothing held: nothing handed back
    }
    // Still 1: the destructor of a guard that was emptied before hands nothing back a second time.
    EXPECT_EQ(pPlugin->m_destroyed.size(), 1u);
    {
        // Null parameters reach the plug-in as null. This guard is not emptied by hand, so its
        // destructor accounts for the second entry.
        TIFF::COCREngineGuard guard(pPlugin.get(), nullptr);
        EXPECT_EQ(pPlugin->m_params, "(null)");
    }
    EXPECT_EQ(pPlugin->m_destroyed.size(), 2u);
    // Two engines were made and two deleted, so the guard did not delete one on top of what the
    // plug-in does.
    EXPECT_EQ(pPlugin->m_nDeleted, 2);
}

// ---------------------------------------------------------------------------
// The byte matrix.

TEST(OcrMatrix, ZeroFilledRowMajor)
{
    TIFF::CMatrix<unsigned char> empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetHeight(), 0);
    TIFF::CMatrix<unsigned char> m(5, 3);
    EXPECT_EQ(m.GetSize(), 15u);
    for (uint64_t i = 0; i < m.GetSize(); ++i)
        EXPECT_EQ(m.GetData()[i], 0);
    // The column comes first: At(4, 2) in a matrix 5 wide is element 2 x 5 + 4 = 14, the last of
    // 15.
    m.At(4, 2) = 9;
    m.At(1, 1) = 7;
    EXPECT_EQ(m.GetData()[2 * 5 + 4], 9);
    EXPECT_EQ(m.GetData()[1 * 5 + 1], 7);
    m.Resize(2, 2);
    // 2 x 2 elements, which read as zero like those of a new matrix.
    EXPECT_EQ(m.GetSize(), 4u);
    for (uint64_t i = 0; i < m.GetSize(); ++i)
        EXPECT_EQ(m.GetData()[i], 0);
    // A negative side gives an empty matrix, so -3 x 4 does not turn into a huge unsigned size.
    m.Resize(-3, 4);
    EXPECT_TRUE(m.IsEmpty());
}

} // namespace
