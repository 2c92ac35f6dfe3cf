// Image documents as a C caller sees them through libVorlexSdk.so: the document kinds,
// page sizes and resolutions judged by ImageMagick's identify (JPEG, PNG, GIF, BMP, JPEG
// 2000, the Exif orientations) and tiffinfo (multi-page TIFF), the open's failures, page
// lists and document lists with their checks, and closing. The images are made once per
// program by image_document_fixtures.py.
#include "vorlex_sdk.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// Starts the Python generator on the first call and keeps its scratch folder for the rest of the
// process. An empty result means the script exited with a non-zero status, and REQUIRE_FIXTURES
// turns that into a skip.
std::string const& Fixtures()
{
    // The lambda runs once, when control first passes here, so later calls get a reference to the
    // same string without starting Python again.
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("image-fixtures");
        int status = 0;
        // Error output is joined to standard output with 2>&1, so a Python traceback ends up in
        // the text printed on failure.
        std::string const out =
            RunCommand(vorlex_test::Python() + " " +
                           ShellQuote(vorlex_test::SourceDir() + "/image_document_fixtures.py") + " " +
                           ShellQuote(folder) + " 2>&1",
                       &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
        // The failure is remembered too: after one failed run the generator is not tried again and
        // each later test that needs it skips.
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// Joins the name to the folder without checking that the file exists. If the generator failed the
// path would begin at the root, so tests call REQUIRE_FIXTURES before they use it.
std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the test
// body itself. The tools are looked for first, so a machine without them never starts the
// generator. The do-while makes it one statement that takes a semicolon.
#define REQUIRE_FIXTURES()                                                                        \
    do {                                                                                          \
        if (!vorlex_test::HaveTool("identify") || !vorlex_test::HaveTool("tiffinfo"))             \
            GTEST_SKIP() << "identify (imagemagick) and tiffinfo (libtiff-tools) are needed";     \
        if (Fixtures().empty())                                                                   \
            GTEST_SKIP() << "fixtures need /usr/bin/python3 with PIL, opj_compress and tiffcp";   \
    } while (0)

// Goes through a zeroed local buffer, so the result is an empty string if the call writes nothing.
// Read it right after the call under test, because a later successful call can reset the last
// error.
std::string LastMessage()
{
    char sz[1024] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    return sz;
}

// A file opened as a read-only descriptor (read and seek, no write) for one test.
struct TFile {
    TVorlexSys_StreamDescriptor desc{};
    bool ok = false;
    // The result is kept in ok so that the destructor closes only a descriptor that was really
    // created, and so that TImage and the tests can tell a file that did not open.
    explicit TFile(std::string const& path) { ok = VorlexSys_PathStreamDescriptor_CreateA(&desc, path.c_str(), 1); }
    ~TFile()
    {
        if (ok)
            VorlexSys_PathStreamDescriptor_Close(&desc);
    }
};

// An opened image document with its file; closed first.
struct TImage {
    // Declared before p and therefore ready when the constructor body opens the document from it.
    TFile file;
    // Stays null when the file could not be opened or the library refused it. Tests of failures
    // check for exactly that and then read the last error.
    TVorlexImage_Document* p = nullptr;
    explicit TImage(std::string const& name) : file(Fixture(name))
    {
        if (file.ok)
            p = VorlexImage_Document_Open(&file.desc);
    }
    // A destructor body runs before the members are destroyed, so the document is closed while the
    // descriptor it reads from is still open.
    ~TImage()
    {
        if (p)
            VorlexImage_Document_Close(p);
    }
    // These two casts check nothing. Tests use both on the same handle on purpose, to see the
    // library refuse the kind that does not fit with an illegal-state error.
    TVorlexImage_SinglePageDocument* Single() const { return reinterpret_cast<TVorlexImage_SinglePageDocument*>(p); }
    TVorlexImage_MultiPageDocument* Multi() const { return reinterpret_cast<TVorlexImage_MultiPageDocument*>(p); }
};

// One page as the peer tool reports it. The numbers x and y count only when bResolution is set; a
// page the tool could not read keeps a size of 0 by 0, which no real image matches.
struct TPeerPage {
    int width = 0;
    int height = 0;
    bool bResolution = false;
    double x = 0;
    double y = 0;
};

// identify's first frame: the stored size, and the resolution in dots per inch unless the
// file states no unit.
TPeerPage Identify(std::string const& path)
{
    TPeerPage page;
    // The shell joins the quoted path and '[0]' into one argument, and identify takes the suffix
    // as the choice of the first frame. An animated GIF would otherwise print one line per frame.
    std::string const out =
        RunCommand("identify -units PixelsPerInch -format '%w %h %x %y\\n' " + ShellQuote(path) + "'[0]' 2>/dev/null");
    // Fields that sscanf cannot read keep their zeros, so empty output from a failed command leads
    // to a mismatch later and not to stray values.
    std::sscanf(out.c_str(), "%d %d %lf %lf", &page.width, &page.height, &page.x, &page.y);
    // Asked a second time without -units, since the first command sets a unit itself and would
    // hide that the file states none.
    std::string const units = RunCommand("identify -format '%U' " + ShellQuote(path) + "'[0]' 2>/dev/null");
    page.bResolution = units != "Undefined";
    return page;
}

// tiffinfo's pages: size and resolution (none when the file has no resolution tags).
std::vector<TPeerPage> TiffInfo(std::string const& path)
{
    std::vector<TPeerPage> pages;
    std::string const out = RunCommand("tiffinfo " + ShellQuote(path) + " 2>/dev/null");
    // Both patterns follow tiffinfo's wording. The second takes only pixels per inch, so a
    // resolution given in another unit or in none leaves bResolution false.
    std::regex const size("Image Width: (\\d+) Image Length: (\\d+)");
    std::regex const resolution("Resolution: ([0-9.]+), ([0-9.]+) pixels/inch");
    size_t start = 0;
    // Walks the output line by line. A last line without a line break ends at out.size(), and
    // start then moves past it and ends the loop.
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        std::string const line = out.substr(start, end - start);
        std::smatch m;
        // A size line begins a new page and a resolution line belongs to the page begun last. For
        // example "Image Width: 40 Image Length: 30" adds a page of 40 by 30, and a resolution
        // line after it fills in that page's x and y.
        if (std::regex_search(line, m, size)) {
            pages.emplace_back();
            pages.back().width = std::stoi(m[1]);
            pages.back().height = std::stoi(m[2]);
        } else if (!pages.empty() && std::regex_search(line, m, resolution)) {
            pages.back().bResolution = true;
            pages.back().x = std::stod(m[1]);
            pages.back().y = std::stod(m[2]);
        }
        start = end + 1;
    }
    return pages;
}

// Compares one page handle with the peer's values. A failed ASSERT leaves only this helper, so the
// calling test goes on to its own releases. The helper does not release the page.
void ExpectPage(TVorlexImage_Page* pPage, TPeerPage const& expected)
{
    ASSERT_NE(pPage, nullptr) << LastMessage();
    // Starts at -1, a value no page can have, so a size that the call left untouched cannot pass
    // for a real one.
    TVorlexGeomInt_Size size{-1, -1};
    ASSERT_TRUE(VorlexImage_Page_GetSize(pPage, &size)) << LastMessage();
    EXPECT_EQ(size.iWidth, expected.width);
    EXPECT_EQ(size.iHeight, expected.height);
    TVorlexGeomUnits_Resolution resolution{-1, -1};
    // A return of 0 can mean that the page has no resolution or that the call failed. The last
    // error, read next, tells them apart: it has to be Success in both outcomes accepted here.
    int const bResolution = VorlexImage_Page_GetResolution(pPage, &resolution);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success) << LastMessage();
    EXPECT_EQ(bResolution != 0, expected.bResolution);
    // The numbers are compared only when both sides have them; a disagreement about whether there
    // is a resolution was already reported by the line before.
    if (bResolution && expected.bResolution) {
        // The tolerance absorbs rounding in the formats. PNG, for one, stores whole pixels per
        // metre, so 300 dpi is kept as 11811 and reads back as 299.9994.
        EXPECT_NEAR(resolution.dXDpi, expected.x, 0.05);
        EXPECT_NEAR(resolution.dYDpi, expected.y, 0.05);
    }
}

// ---------------------------------------------------------------------------
// Single-page formats

TEST(ImageDocument, SinglePageFormatsAgreeWithIdentify)
{
    REQUIRE_FIXTURES();
    // One document per format, with JPEG twice: plain.jpg carries no resolution and so takes the
    // other branch of ExpectPage.
    for (char const* szName : {"photo.jpg", "plain.jpg", "image.png", "image.gif", "image.bmp", "image.jp2"}) {
        SCOPED_TRACE(szName);
        TImage image(szName);
        ASSERT_NE(image.p, nullptr) << LastMessage();
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        EXPECT_EQ(VorlexImage_Document_GetType(image.p), eVorlexImage_DocumentType_SinglePageDocument);
        // The page is a reference of the caller's own. It is released inside the loop, before
        // image goes out of scope and closes the document.
        TVorlexImage_Page* const pPage = VorlexImage_SinglePageDocument_GetPage(image.Single());
        ExpectPage(pPage, Identify(Fixture(szName)));
        Vorlex_Release(pPage);
        // Not a multi-page document.
        EXPECT_EQ(VorlexImage_MultiPageDocument_GetPages(image.Multi()), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
        // The wording is part of what a C caller sees, so the tests compare messages in full and a
        // changed text fails here.
        EXPECT_EQ(LastMessage(), "The document object must be valid.");
    }
}

TEST(ImageDocument, ImagesWithoutResolutionReportNone)
{
    REQUIRE_FIXTURES();
    TImage image("plain.jpg");
    ASSERT_NE(image.p, nullptr) << LastMessage();
    TVorlexImage_Page* const pPage = VorlexImage_SinglePageDocument_GetPage(image.Single());
    TVorlexGeomUnits_Resolution resolution{-1, -1};
    // An old error is planted first. The Success expected below then shows that the call itself
    // cleared it, and that having no resolution is not an error.
    Vorlex_SetLastErrorA(eVorlex_Error_Generic, "left over");
    EXPECT_FALSE(VorlexImage_Page_GetResolution(pPage, &resolution));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    // The record keeps its -1: without a resolution the call writes nothing to it.
    EXPECT_EQ(resolution.dXDpi, -1);
    TVorlexGeomInt_Size size{};
    EXPECT_TRUE(VorlexImage_Page_GetSize(pPage, &size));
    // Fixed numbers here, where the test above relies on identify. The generator script and these
    // two lines have to agree.
    EXPECT_EQ(size.iWidth, 40);
    EXPECT_EQ(size.iHeight, 30);
    Vorlex_Release(pPage);
}

// Orientations 5 to 8 turn the image by 90 degrees: width and height, and the two
// resolutions, trade places against what the file stores (and identify reports).
TEST(ImageDocument, ExifOrientationsTurnSizeAndResolution)
{
    REQUIRE_FIXTURES();
    // The eight values the Exif orientation tag can take. The generator makes one file for each,
    // numbered by its value.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        std::string const name = "orient" + std::to_string(orientation) + ".jpg";
        SCOPED_TRACE(name);
        // Makes sure the tag is known to the peer as well. For 1 to 4 the expected size is the
        // stored one, so a fixture without a tag would otherwise go unnoticed.
        std::string const stated =
            RunCommand("identify -format '%[orientation]' " + ShellQuote(Fixture(name)) + " 2>/dev/null");
        EXPECT_NE(stated, "Undefined");
        TPeerPage expected = Identify(Fixture(name));
        // A stored 40 by 30 with orientation 6 is expected as 30 by 40, and 100 by 200 dpi as 200
        // by 100. Values 2 to 4 only mirror the image or turn it by 180 degrees and change
        // neither.
        if (orientation >= 5) {
            std::swap(expected.width, expected.height);
            std::swap(expected.x, expected.y);
        }
        TImage image(name);
        ASSERT_NE(image.p, nullptr) << LastMessage();
        TVorlexImage_Page* const pPage = VorlexImage_SinglePageDocument_GetPage(image.Single());
        ExpectPage(pPage, expected);
        Vorlex_Release(pPage);
    }
}

// Uses shared streams and not the generated fixtures, hence its own skip and no REQUIRE_FIXTURES.
// No peer tool is asked, so the size only has to be positive.
TEST(ImageDocument, Jbig2FileIsASinglePageDocument)
{
    std::string const dir = vorlex_test::SharedTestData("jbig2");
    if (dir.empty())
        GTEST_SKIP() << "the shared JBIG2 streams are not there";
    TFile file(dir + "/002.jb2");
    ASSERT_TRUE(file.ok);
    // Opened by hand because TImage looks in the fixture folder only. This also lets the test
    // check what the close returns, after the page has been released.
    TVorlexImage_Document* const pDocument = VorlexImage_Document_Open(&file.desc);
    ASSERT_NE(pDocument, nullptr) << LastMessage();
    EXPECT_EQ(VorlexImage_Document_GetType(pDocument), eVorlexImage_DocumentType_SinglePageDocument);
    TVorlexImage_Page* const pPage =
        VorlexImage_SinglePageDocument_GetPage(reinterpret_cast<TVorlexImage_SinglePageDocument*>(pDocument));
    TVorlexGeomInt_Size size{};
    EXPECT_TRUE(VorlexImage_Page_GetSize(pPage, &size)) << LastMessage();
    EXPECT_GT(size.iWidth, 0);
    EXPECT_GT(size.iHeight, 0);
    Vorlex_Release(pPage);
    EXPECT_TRUE(VorlexImage_Document_Close(pDocument));
}

// ---------------------------------------------------------------------------
// Multi-page TIFF

TEST(ImageDocument, TiffPagesAgreeWithTiffinfo)
{
    REQUIRE_FIXTURES();
    for (char const* szName : {"three.tif", "mixed.tif", "single.tif", "nores.tif"}) {
        SCOPED_TRACE(szName);
        std::vector<TPeerPage> const expected = TiffInfo(Fixture(szName));
        // Stops if tiffinfo gave nothing, as there would be no pages to index in the loop below.
        ASSERT_FALSE(expected.empty());
        TImage image(szName);
        ASSERT_NE(image.p, nullptr) << LastMessage();
        // Even a file of one page is a multi-page document.
        EXPECT_EQ(VorlexImage_Document_GetType(image.p), eVorlexImage_DocumentType_MultiPageDocument);
        // The mirror image of the single-page test: here the single-page call is the one refused.
        EXPECT_EQ(VorlexImage_SinglePageDocument_GetPage(image.Single()), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
        TVorlexImage_PageList* const pList = VorlexImage_MultiPageDocument_GetPages(image.Multi());
        ASSERT_NE(pList, nullptr) << LastMessage();
        int const nCount = VorlexImage_PageList_GetCount(pList);
        EXPECT_EQ(nCount, static_cast<int>(expected.size()));
        // Pages queried out of order: each query selects its own page.
        for (int i = nCount - 1; i >= 0; --i) {
            SCOPED_TRACE(i);
            TVorlexImage_Page* const pPage = VorlexImage_PageList_Get(pList, i);
            ExpectPage(pPage, expected[static_cast<size_t>(i)]);
            Vorlex_Release(pPage);
        }
        // Valid indexes run from 0 to nCount - 1. With three pages the refused ones are -1, 3 and
        // 103, and 3 is the one that catches an off-by-one check.
        for (int bad : {-1, nCount, nCount + 100}) {
            EXPECT_EQ(VorlexImage_PageList_Get(pList, bad), nullptr);
            EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
            EXPECT_EQ(LastMessage(), "Index out of bounds.");
        }
        Vorlex_Release(pList);
    }
}

TEST(ImageDocument, PagesAndListsCompareByDocumentAndIndex)
{
    REQUIRE_FIXTURES();
    // The same file is opened twice, so the contents are identical and only the document differs.
    TImage image("three.tif");
    TImage other("three.tif");
    ASSERT_TRUE(image.p && other.p);
    TVorlexImage_PageList* const pList = VorlexImage_MultiPageDocument_GetPages(image.Multi());
    TVorlexImage_PageList* const pList2 = VorlexImage_MultiPageDocument_GetPages(image.Multi());
    TVorlexImage_PageList* const pOtherList = VorlexImage_MultiPageDocument_GetPages(other.Multi());
    // Each call makes a new handle. Because the pointers differ, the equality below cannot come
    // from comparing addresses.
    EXPECT_NE(pList, pList2);
    EXPECT_TRUE(Vorlex_Equals(pList, pList2));
    // Equal objects must have equal hash codes. Nothing is asked of the hashes of unequal objects,
    // which may collide.
    EXPECT_EQ(Vorlex_GetHashCode(pList), Vorlex_GetHashCode(pList2));
    EXPECT_FALSE(Vorlex_Equals(pList, pOtherList));
    TVorlexImage_Page* const pA = VorlexImage_PageList_Get(pList, 1);
    TVorlexImage_Page* const pB = VorlexImage_PageList_Get(pList2, 1);
    TVorlexImage_Page* const pC = VorlexImage_PageList_Get(pList, 2);
    TVorlexImage_Page* const pD = VorlexImage_PageList_Get(pOtherList, 1);
    EXPECT_NE(pA, pB);
    EXPECT_TRUE(Vorlex_Equals(pA, pB));
    EXPECT_EQ(Vorlex_GetHashCode(pA), Vorlex_GetHashCode(pB));
    EXPECT_FALSE(Vorlex_Equals(pA, pC));
    EXPECT_FALSE(Vorlex_Equals(pA, pD));
    // Different kinds never compare equal.
    EXPECT_FALSE(Vorlex_Equals(pA, pList));
    // Documents themselves compare by identity: two openings of one file are not equal.
    EXPECT_FALSE(Vorlex_Equals(image.p, other.p));
    EXPECT_TRUE(Vorlex_Equals(image.p, image.p));
    // The handles have different pointer types, so they are cast to void* to fit in one list. All
    // seven are released before image and other close their documents.
    for (void* p : {static_cast<void*>(pA), static_cast<void*>(pB), static_cast<void*>(pC), static_cast<void*>(pD),
                    static_cast<void*>(pList), static_cast<void*>(pList2), static_cast<void*>(pOtherList)})
        Vorlex_Release(p);
}

// ---------------------------------------------------------------------------
// Opening and its failures

struct TCallerStream {
    // The bytes and read position behind a stream whose functions the caller writes himself. Both
    // must stay in place while a document is open on the descriptor made from them.
    std::string data;
    int64_t pos = 0;
    // The callbacks are plain C functions and get only the void pointer that Desc stored, so the
    // object is recovered from it here.
    static TCallerStream& S(void* h) { return *static_cast<TCallerStream*>(h); }
    static int64_t Length(void* h) { return static_cast<int64_t>(S(h).data.size()); }
    // Accepts 0 up to and including the length, since standing at the end is legal. With 10 bytes,
    // 10 is accepted and 11 returns 0 and leaves the position alone.
    static int Seek(void* h, int64_t p)
    {
        if (p < 0 || p > Length(h))
            return 0;
        S(h).pos = p;
        return 1;
    }
    static int64_t Tell(void* h) { return S(h).pos; }
    // Gives what is left when less is left than was asked: 5 bytes wanted at position 8 of 10 give
    // 2, and the next read gives 0. Seek keeps pos within the data, so the subtraction cannot wrap
    // below zero.
    static ptrdiff_t Read(void* h, void* p, size_t n)
    {
        TCallerStream& s = S(h);
        size_t const k = std::min(n, s.data.size() - static_cast<size_t>(s.pos));
        std::memcpy(p, s.data.data() + s.pos, k);
        s.pos += static_cast<int64_t>(k);
        return static_cast<ptrdiff_t>(k);
    }
    // A missing ability is a null function pointer, which is how the library can tell. The write
    // function stays null from the value initialisation.
    TVorlexSys_StreamDescriptor Desc(bool bRead, bool bSeek)
    {
        TVorlexSys_StreamDescriptor d{};
        d.pfGetLength = Length;
        d.pfSeek = bSeek ? Seek : nullptr;
        d.pfTell = Tell;
        d.pfRead = bRead ? Read : nullptr;
        d.pHandle = this;
        return d;
    }
};

TEST(ImageDocument, OpenChecksAndFailures)
{
    REQUIRE_FIXTURES();
    EXPECT_EQ(VorlexImage_Document_Open(nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_EQ(LastMessage(), "Argument stream must not be null.");

    TCallerStream stream{vorlex_test::ReadFile(Fixture("photo.jpg"))};
    // The row with neither ability expects the message about reading, which fixes the order of the
    // checks: read before seek.
    struct {
        bool bRead, bSeek;
        char const* szMessage;
    } const rows[] = {
        {false, true, "Argument stream must be a readable stream."},
        {true, false, "Argument stream must be a seekable stream."},
        {false, false, "Argument stream must be a readable stream."},
    };
    for (auto const& row : rows) {
        TVorlexSys_StreamDescriptor const desc = stream.Desc(row.bRead, row.bSeek);
        EXPECT_EQ(VorlexImage_Document_Open(&desc), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        EXPECT_EQ(LastMessage(), row.szMessage);
    }
    // Read and seek suffice: no write function is needed.
    TVorlexSys_StreamDescriptor const desc = stream.Desc(true, true);
    TVorlexImage_Document* const pDocument = VorlexImage_Document_Open(&desc);
    ASSERT_NE(pDocument, nullptr) << LastMessage();
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    EXPECT_EQ(VorlexImage_Document_GetType(pDocument), eVorlexImage_DocumentType_SinglePageDocument);
    EXPECT_TRUE(VorlexImage_Document_Close(pDocument));

    // Two kinds of failure are kept apart: content of no known format, and a known format whose
    // data is damaged.
    struct {
        char const* szName;
        TVorlex_ErrorCode code;
        char const* szMessage;
    } const failures[] = {
        {"notimage.bin", eVorlex_Error_UnknownFormat, "The document has a not recognized image format."},
        {"broken.tif", eVorlex_Error_Corrupt, "The image is corrupt."},
        {"broken.jpg", eVorlex_Error_Corrupt, "The image is corrupt."},
    };
    for (auto const& row : failures) {
        SCOPED_TRACE(row.szName);
        // The open happens in the constructor, so the error and message read below are those of
        // this file.
        TImage image(row.szName);
        EXPECT_EQ(image.p, nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), row.code);
        EXPECT_EQ(LastMessage(), row.szMessage);
    }
    // An empty stream is no image either.
    TCallerStream empty;
    // A length of 0 and a first read of 0 bytes count as an unknown format, not as a corrupt
    // image.
    TVorlexSys_StreamDescriptor const emptyDesc = empty.Desc(true, true);
    EXPECT_EQ(VorlexImage_Document_Open(&emptyDesc), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_UnknownFormat);
}

// A memory stream descriptor filled by the caller serves as well as a file.
TEST(ImageDocument, OpensFromAMemoryStream)
{
    REQUIRE_FIXTURES();
    std::string const bytes = vorlex_test::ReadFile(Fixture("three.tif"));
    TVorlexSys_StreamDescriptor desc{};
    ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&desc));
    ASSERT_EQ(desc.pfWrite(desc.pHandle, bytes.data(), bytes.size()), static_cast<ptrdiff_t>(bytes.size()));
    // Writing left the position after the last byte, so it is set back to the start before the
    // document is opened.
    ASSERT_TRUE(desc.pfSeek(desc.pHandle, 0));
    TVorlexImage_Document* const pDocument = VorlexImage_Document_Open(&desc);
    ASSERT_NE(pDocument, nullptr) << LastMessage();
    TVorlexImage_PageList* const pList =
        VorlexImage_MultiPageDocument_GetPages(reinterpret_cast<TVorlexImage_MultiPageDocument*>(pDocument));
    EXPECT_EQ(VorlexImage_PageList_GetCount(pList), 3);
    // Taken down in the reverse order of creation: the list, the document, and last the memory
    // stream under it.
    Vorlex_Release(pList);
    EXPECT_TRUE(VorlexImage_Document_Close(pDocument));
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
}

// ---------------------------------------------------------------------------
// Invalid handles and closing

TEST(ImageDocument, InvalidHandlesAndNullPointers)
{
    REQUIRE_FIXTURES();
    EXPECT_EQ(VorlexImage_Document_GetType(nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The document object must be valid.");
    EXPECT_EQ(VorlexImage_SinglePageDocument_GetPage(nullptr), nullptr);
    EXPECT_EQ(LastMessage(), "The document object must be valid.");
    // Page lists report a bad handle as -1, which cannot be mistaken for a count. Document lists,
    // further down, return 0 as an empty list does, so there only the last error tells the two
    // apart.
    EXPECT_EQ(VorlexImage_PageList_GetCount(nullptr), -1);
    EXPECT_EQ(LastMessage(), "The page list object must be valid.");
    // A non-null value that is no object must be refused like null, without a crash.
    EXPECT_EQ(VorlexImage_PageList_Get(reinterpret_cast<TVorlexImage_PageList*>(100), 0), nullptr);
    EXPECT_EQ(LastMessage(), "The page list object must be valid.");
    TVorlexGeomInt_Size size{};
    EXPECT_FALSE(VorlexImage_Page_GetSize(nullptr, &size));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The page object must be valid.");
    EXPECT_EQ(VorlexImage_DocumentList_GetCount(nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The image document list object must be valid.");
    // The list is checked before the document: both are null and the message is about the list. A
    // null document in a valid list is accepted, as the document list test shows.
    EXPECT_FALSE(VorlexImage_DocumentList_Add(nullptr, nullptr));
    EXPECT_EQ(LastMessage(), "The image document list object must be valid.");
    // Closing null is an illegal argument, whereas the getters call a null handle an illegal
    // state.
    EXPECT_FALSE(VorlexImage_Document_Close(nullptr));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);

    TImage image("photo.jpg");
    ASSERT_NE(image.p, nullptr);
    TVorlexImage_Page* const pPage = VorlexImage_SinglePageDocument_GetPage(image.Single());
    // The page is valid and only the place for the result is missing, so the code is illegal
    // argument and not illegal state.
    EXPECT_FALSE(VorlexImage_Page_GetSize(pPage, nullptr));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    EXPECT_FALSE(VorlexImage_Page_GetResolution(pPage, nullptr));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
    // A page handle is no document.
    EXPECT_EQ(VorlexImage_Document_GetType(reinterpret_cast<TVorlexImage_Document*>(pPage)), 0);
    Vorlex_Release(pPage);
}

TEST(ImageDocument, ClosingInvalidatesPagesAndLists)
{
    REQUIRE_FIXTURES();
    // A bare TFile and not a TImage, because the test closes the document itself and TImage would
    // close it a second time.
    TFile file(Fixture("three.tif"));
    ASSERT_TRUE(file.ok);
    TVorlexImage_Document* const pDocument = VorlexImage_Document_Open(&file.desc);
    ASSERT_NE(pDocument, nullptr);
    auto* const pMulti = reinterpret_cast<TVorlexImage_MultiPageDocument*>(pDocument);
    TVorlexImage_PageList* const pList = VorlexImage_MultiPageDocument_GetPages(pMulti);
    TVorlexImage_Page* const pPage = VorlexImage_PageList_Get(pList, 0);
    ASSERT_TRUE(pList && pPage);
    // Kept alive past the close by a reference of our own.
    Vorlex_AddRef(pDocument);
    // A planted error again, to see that a successful close resets it.
    Vorlex_SetLastErrorA(eVorlex_Error_Generic, "left over");
    EXPECT_TRUE(VorlexImage_Document_Close(pDocument));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    TVorlexGeomInt_Size size{};
    // The page handle still exists and still has to be released, but the close made it invalid, so
    // calls on it are refused and not answered from old data.
    EXPECT_FALSE(VorlexImage_Page_GetSize(pPage, &size));
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The page object must be valid.");
    EXPECT_EQ(VorlexImage_PageList_GetCount(pList), -1);
    EXPECT_EQ(LastMessage(), "The page list object must be valid.");
    EXPECT_EQ(VorlexImage_Document_GetType(pDocument), 0);
    EXPECT_EQ(LastMessage(), "The document object must be valid.");
    EXPECT_EQ(VorlexImage_MultiPageDocument_GetPages(pMulti), nullptr);
    Vorlex_Release(pPage);
    Vorlex_Release(pList);
    Vorlex_Release(pDocument);
}

// A page that the document outlives after the caller's own reference is gone.
TEST(ImageDocument, ReleasedDocumentClosesItself)
{
    REQUIRE_FIXTURES();
    // Declared first, so the descriptor is still open when the last reference to the document
    // goes.
    TFile file(Fixture("photo.jpg"));
    TVorlexImage_Document* const pDocument = VorlexImage_Document_Open(&file.desc);
    ASSERT_NE(pDocument, nullptr);
    TVorlexImage_Page* const pPage =
        VorlexImage_SinglePageDocument_GetPage(reinterpret_cast<TVorlexImage_SinglePageDocument*>(pDocument));
    Vorlex_Release(pPage);
    // No close is called: this gives back the reference that the open returned.
    Vorlex_Release(pDocument);
}

// ---------------------------------------------------------------------------
// Document lists

TEST(ImageDocument, DocumentListsHoldWhatTheyAreGiven)
{
    REQUIRE_FIXTURES();
    TVorlexImage_DocumentList* const pList = VorlexImage_DocumentList_New();
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(VorlexImage_DocumentList_GetCount(pList), 0);
    TImage image("image.png");
    ASSERT_NE(image.p, nullptr);
    // Add does not look at what it is given: null, a document and an object of another type all go
    // in and all count. The kind is checked only when an entry is fetched.
    EXPECT_TRUE(VorlexImage_DocumentList_Add(pList, nullptr));
    EXPECT_TRUE(VorlexImage_DocumentList_Add(pList, image.p));
    TVorlexExtraction_Extractor* const pExtractor = VorlexExtraction_Extractor_New();
    EXPECT_TRUE(VorlexImage_DocumentList_Add(pList, reinterpret_cast<TVorlexImage_Document*>(pExtractor)));
    EXPECT_EQ(VorlexImage_DocumentList_GetCount(pList), 3);

    // Planted so that the null for an empty entry is seen to come with Success. That is what
    // separates it from the null for a bad index below.
    Vorlex_SetLastErrorA(eVorlex_Error_Generic, "left over");
    EXPECT_EQ(VorlexImage_DocumentList_Get(pList, 0), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    TVorlexImage_Document* const pGot = VorlexImage_DocumentList_Get(pList, 1);
    // The same pointer comes back, not a new handle, but with a reference of its own that the
    // caller has to release.
    EXPECT_EQ(pGot, image.p);
    EXPECT_TRUE(Vorlex_Equals(pGot, image.p));
    Vorlex_Release(pGot);
    // Not an image document.
    EXPECT_EQ(VorlexImage_DocumentList_Get(pList, 2), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
    // The list holds three entries, so 3 is the first index past the end.
    for (int bad : {-1, 3}) {
        EXPECT_EQ(VorlexImage_DocumentList_Get(pList, bad), nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalArgument);
        EXPECT_EQ(LastMessage(), "Index out of bounds.");
    }
    // Lists compare by identity.
    TVorlexImage_DocumentList* const pOther = VorlexImage_DocumentList_New();
    EXPECT_FALSE(Vorlex_Equals(pList, pOther));
    EXPECT_TRUE(Vorlex_Equals(pList, pList));
    Vorlex_Release(pOther);
    // The list keeps its own reference: the document lives on after the caller closed it.
    Vorlex_Release(pList);
    Vorlex_Release(pExtractor);
}

} // namespace
