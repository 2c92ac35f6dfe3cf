// Decoding judged by libtiff: every fixture's samples against `tiffcp -c none` (bit-exact)
// or `tiff2rgba` (within 2), page counts against tiffinfo, pass-through data against the
// strips tiffcp wrote.
#include "tif_testutil.h"

#include <libtiff/tifjpeg.h>
#include <libtiff/tifstream.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <cstdlib>
#include <regex>

namespace {

using namespace tiftest;

// Finds the first index where the two buffers differ, for failure messages. When one buffer is a
// prefix of the other, the index is the shorter size: 10 and 12 bytes with the same first 10 give
// "first difference at 10".
std::string Describe(TBytes const& a, TBytes const& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " / " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

TEST(TiffDecode, EverySampleAsLibtiffDecodesIt)
{
    TIF_REQUIRE_FIXTURES();
    std::vector<SCase> const cases = DecodeCases();
    // A floor on the number of cases, so that an empty or badly shortened list can't pass by
    // comparing nothing.
    ASSERT_GT(cases.size(), 150u);
    int nChecked = 0;
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        SDoc doc(c.path);
        ASSERT_TRUE(doc.pDoc->IsValid());
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        EXPECT_TRUE(pPage->IsValid());
        TIFF::TStreamPtr pSamples = pPage->GetSamples();
        ASSERT_TRUE(pSamples) << "no sample stream";
        // Kept as delivered: ours may have its bytes swapped below, while the second pass at the
        // end has to match the stream's own order.
        TBytes const raw = ReadAll(pSamples.get());
        TBytes ours = raw;
        // Samples come in the file's byte order; the references are little-endian.
        int32_t const nBits = pPage->GetBitsPerSample();
        // Reverses each sample in place, so a 16-bit sample 12 34 becomes 34 12. The bound i +
        // nBits / 8 <= size leaves a trailing partial sample alone instead of running past the
        // buffer.
        if (pPage->GetInput()->IsBigEndian() && (nBits == 16 || nBits == 32) && c.mode == "exact")
            for (size_t i = 0; i + nBits / 8 <= ours.size(); i += nBits / 8)
                std::reverse(ours.begin() + static_cast<long>(i), ours.begin() + static_cast<long>(i + nBits / 8));
        TBytes const expected = ReadBytes(c.expected);
        // Decoders must not complain about clean data.
        EXPECT_FALSE(doc.handler.HasErrors()) << std::hex << doc.handler.GetLastCode();
        if (c.mode == "exact") {
            EXPECT_TRUE(ours == expected) << Describe(ours, expected);
        } else {
            // RGBA rows from tiff2rgba: our rows hold 3 (rgb2) or 1 (gray2) bytes a pixel.
            size_t const n = c.mode == "rgb2" ? 3 : 1;
            // Both sides must hold the same number of pixels before the loop below indexes them:
            // 10 rgb2 pixels are 30 bytes of ours against 40 bytes of RGBA. This has to be an
            // ASSERT, because a shorter ours would be read past its end.
            ASSERT_EQ(ours.size() / n, expected.size() / 4) << Describe(ours, expected);
            int nWorst = 0;
            // The fourth byte of each reference pixel, alpha, is never compared. For gray2 only k
            // = 0 runs, so the one gray byte is held against the reference's red byte.
            for (size_t p = 0; p < expected.size() / 4; ++p)
                for (size_t k = 0; k < n; ++k)
                    nWorst = std::max(nWorst, std::abs(int(ours[p * n + k]) - int(expected[p * 4 + k])));
            EXPECT_LE(nWorst, 2);
        }
        // A second pass after a reset gives the same rows.
        if (pSamples->Reset()) {
            // Compared with raw, not ours, since ours may be in swapped order by now. A stream
            // whose Reset returns false doesn't get this second pass.
            EXPECT_TRUE(ReadAll(pSamples.get(), pSamples->GetPreferredBufferSize() * 3) == raw);
        }
        ++nChecked;
    }
    EXPECT_EQ(nChecked, static_cast<int>(cases.size()));
}

// The count of directories tiffinfo lists.
int TiffinfoPages(std::string const& path)
{
    // Kept in a named string because the regex iterators point into it while the matches are
    // counted. A default-constructed iterator marks the end, so the distance between the two is
    // the number of matches, and output without a match gives 0.
    std::string const out = Shell("tiffinfo " + vorlex_test::ShellQuote(path));
    std::regex const re("TIFF Directory at offset");
    return static_cast<int>(std::distance(std::sregex_iterator(out.begin(), out.end(), re), std::sregex_iterator()));
}

TEST(TiffDecode, PageCountsAsTiffinfoCountsThem)
{
    TIF_REQUIRE_FIXTURES();
    for (char const* name : {"pages3.tif", "pages5.tif", "pages3-mm.tif", "multi.tif", "gray8-lzw.tif"}) {
        SCOPED_TRACE(name);
        SDoc doc(Fixture(name));
        int const n = doc.pDoc->GetPageCount();
        EXPECT_EQ(n, TiffinfoPages(Fixture(name)));
        // Pages are numbered from 1. Asking for the last one first shows that a page can be
        // fetched before any page ahead of it has been requested.
        for (int i = n; i >= 1; --i)
            EXPECT_NE(doc.pDoc->GetPage(i), nullptr) << i;
        EXPECT_EQ(doc.pDoc->GetPage(n + 1), nullptr);
    }
    // A loop back to the first directory ends the chain after the third page, as
    // tiffinfo stops there too.
    SDoc loop(Fixture("loop3.tif"));
    EXPECT_EQ(loop.pDoc->GetPageCount(), 3);
    EXPECT_EQ(loop.pDoc->GetPage(4), nullptr);
    // Asked after the failed lookup of page 4, which must not disturb the pages that do exist.
    EXPECT_NE(loop.pDoc->GetPage(3), nullptr);
}

TEST(TiffDecode, MultiPageFileDecodesEachPage)
{
    TIF_REQUIRE_FIXTURES();
    SDoc doc(Fixture("multi.tif"));
    ASSERT_EQ(doc.pDoc->GetPageCount(), 3);
    char const* sources[] = {"gray8-lzw.expected", "rgb8-zip.expected", "fax203-g4.expected"};
    // Page i belongs to sources[i - 1], as pages count from 1. Page 3 is decoded first, so its
    // result can't depend on the decoding of pages 1 and 2.
    for (int i = 3; i >= 1; --i) {
        TIFF::CPage* pPage = doc.pDoc->GetPage(i);
        ASSERT_NE(pPage, nullptr);
        EXPECT_TRUE(ReadAll(pPage->GetSamples().get()) == ReadBytes(Fixture(sources[i - 1]))) << i;
    }
}

// The data of the only strip, as stored.
TBytes StripOf(std::string const& path)
{
    // The bytes are copied out before doc goes out of scope, so the result can be compared with
    // streams of other documents.
    SDoc doc(path);
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    // A missing page or any strip count other than one gives an empty result. Past this check,
    // index 0 is valid in both the offset and the byte count arrays.
    if (!pPage || pPage->GetStripCount() != 1)
        return {};
    return ReadAll(pPage->GetPieceStream(pPage->GetStripOffsets()[0], pPage->GetStripByteCounts()[0]).get());
}

TEST(TiffDecode, CompressedStreamPassesCleanDataOnly)
{
    TIF_REQUIRE_FIXTURES();
    {
        SDoc doc(Fixture("fax1728-g4-one.tif"));
        TIFF::TStreamPtr p = doc.pDoc->GetPage(1)->GetCompressedStream();
        ASSERT_TRUE(p);
        EXPECT_TRUE(ReadAll(p.get()) == StripOf(Fixture("fax1728-g4-one.tif")));
    }
    {
        // Fill order 2 comes out in the normal bit order.
        SDoc doc(Fixture("fax1728-g4-one-lsb.tif"));
        TIFF::TStreamPtr p = doc.pDoc->GetPage(1)->GetCompressedStream();
        ASSERT_TRUE(p);
        // The reference is the strip of the file in normal bit order, not this file's own strip,
        // whose bytes are stored mirrored: a stored 0x01 has to come out as 0x80.
        EXPECT_TRUE(ReadAll(p.get()) == StripOf(Fixture("fax1728-g4-one.tif")));
    }
    // Several strips, or data that is no pass-through format, give nothing.
    for (char const* name : {"fax1728-g4.tif", "fax203-g32d.tif", "gray8-lzw.tif", "rgba8-none.tif"}) {
        SDoc doc(Fixture(name));
        if (TIFF::CPage* pPage = doc.pDoc->GetPage(1)) {
            EXPECT_FALSE(pPage->GetCompressedStream()) << name;
        }
    }
    {
        // JPEG with its tables in JPEGTables is no stand-alone stream.
        SDoc doc(Fixture("gray8-jpeg.tif"));
        EXPECT_FALSE(doc.pDoc->GetPage(1)->GetCompressedStream());
    }
    {
        // A damaged G4 strip is refused by the trial decode.
        TBytes bytes = ReadBytes(Fixture("fax1728-g4-one.tif"));
        // Opened only to learn where the strip lies in the file, so that the damage can be aimed
        // at it.
        SDoc probe(bytes);
        TIFF::CPage* pPage = probe.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        uint32_t const nOffset = static_cast<uint32_t>(pPage->GetStripOffsets()[0]);
        uint32_t const nCount = static_cast<uint32_t>(pPage->GetStripByteCounts()[0]);
        // Overwrites 40 bytes starting a third of the way into the strip. With nCount 900 these
        // are strip bytes 300 to 339, and the first becomes 300 * 37 mod 256 = 92. The directory
        // and the start of the strip stay as they were, so the damage shows only once decoding
        // gets that far. A strip of 60 bytes or more keeps the writes inside it.
        for (uint32_t i = nCount / 3; i < nCount / 3 + 40; ++i)
            bytes[nOffset + i] = static_cast<unsigned char>(i * 37);
        // A new document is opened on the changed bytes, so the answer doesn't rest on anything
        // probe worked out before the damage.
        SDoc doc(bytes);
        EXPECT_FALSE(doc.pDoc->GetPage(1)->GetCompressedStream());
    }
    {
        // Old-style JPEG leaves as one clean JPEG stream that djpeg reads.
        SDoc doc(Fixture("ojpeg-rgb-rst.tif"));
        TIFF::TStreamPtr p = doc.pDoc->GetPage(1)->GetCompressedStream();
        ASSERT_TRUE(p);
        TBytes const jpeg = ReadAll(p.get());
        std::string const path = OutPath("ojpeg-pass.jpg");
        WriteBytes(path, jpeg);
        int status = 0;
        // The decoded image goes to /dev/null, so whatever text is still returned is a message
        // from djpeg. Both the exit status and the empty text are checked.
        std::string const out = Shell("djpeg -pnm " + vorlex_test::ShellQuote(path) + " >/dev/null", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, "");
    }
}

TEST(TiffDecode, OldStyleJPEGRebuiltStreamDecodesWithDjpeg)
{
    TIF_REQUIRE_FIXTURES();
    for (char const* name : {"ojpeg-rgb-rst.tif", "ojpeg-rgb-rst-dri.tif", "ojpeg-gray-rst.tif", "ojpeg-rgb.tif",
                             "ojpeg-tables.tif", "ojpeg-whole.tif"}) {
        SCOPED_TRACE(name);
        SDoc doc(Fixture(name));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        // The extractor is used directly here, without going through the page's
        // GetCompressedStream.
        TIFF::CJPEGExtractor extractor(pPage);
        TIFF::TStreamPtr p = extractor.GetStream();
        ASSERT_TRUE(p);
        TBytes const jpeg = ReadAll(p.get());
        // One output name serves every fixture: each stream is written and read by djpeg before
        // the next round replaces it.
        std::string const path = OutPath("ojpeg-rebuilt.jpg");
        WriteBytes(path, jpeg);
        int status = 0;
        std::string const out = Shell("djpeg -pnm " + vorlex_test::ShellQuote(path) + " >/dev/null", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, "") << "djpeg warns";
    }
    // The whole-JPEG strip comes back as a window on that strip, unchanged.
    SDoc doc(Fixture("ojpeg-whole.tif"));
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    TIFF::CJPEGExtractor extractor(pPage);
    EXPECT_TRUE(ReadAll(extractor.GetStream().get()) == StripOf(Fixture("ojpeg-whole.tif")));
}

TEST(TiffDecode, TagsAsTiffdumpShowsThem)
{
    TIF_REQUIRE_FIXTURES();
    SDoc doc(Fixture("rgb8-lzw2.tif"));
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->GetWidth(), 83);
    EXPECT_EQ(pPage->GetHeight(), 45);
    EXPECT_EQ(pPage->GetSamplesPerPixel(), 3);
    EXPECT_EQ(pPage->GetBitsPerSample(), 8);
    EXPECT_EQ(pPage->GetPhotometric(), 2);
    // In TIFF's numbering compression 5 is LZW, and the predictor value 2 checked next is
    // horizontal differencing.
    EXPECT_EQ(pPage->GetCompression(), 5);
    EXPECT_EQ(pPage->GetPredictor(), 2);
    EXPECT_DOUBLE_EQ(pPage->GetXResolution(), 300.0);
    std::string const dump = Shell("tiffdump " + vorlex_test::ShellQuote(Fixture("rgb8-lzw2.tif")));
    std::smatch m;
    // tiffdump prints the number of values before the "<", so "StripOffsets (273) LONG (4) 6<8
    // ..." captures 6, one offset for each strip. The match must be asserted, as std::stoi throws
    // on an empty capture, and dump has to outlive m, which points into it.
    ASSERT_TRUE(std::regex_search(dump, m, std::regex(R"(StripOffsets \(273\) LONG \(4\) (\d+)<)")));
    EXPECT_EQ(std::stoi(m[1]), pPage->GetStripCount());
}

} // namespace

// Modified Huffman (compression 2) as Pillow writes it, against tiffcp's decode. Debian's
// python3 has Pillow (python3-pil); the first python3 on the path may be another.
TEST(TiffDecode, PillowModifiedHuffmanAsTiffcpDecodesIt)
{
    // This test makes its own files, so it checks for its own tools instead of requiring the
    // shared fixtures.
    if (!vorlex_test::HaveTool("tiffcp"))
        GTEST_SKIP() << "tiffcp (libtiff-tools) is needed";
    int status = 0;
    Shell("/usr/bin/python3 -c 'import PIL'", &status);
    if (status != 0)
        GTEST_SKIP() << "/usr/bin/python3 with Pillow (python3-pil) makes the modified Huffman fixtures";
    // The widths cover different row endings: 1728 pixels fill 216 bytes exactly, 203 pixels take
    // 26 bytes with 5 padding bits, and 8 pixels are a single byte.
    for (int const width : {1728, 203, 8}) {
        SCOPED_TRACE(width);
        std::string const path = OutPath("pil-mh-" + std::to_string(width) + ".tif");
        std::string const plain = OutPath("pil-mh-" + std::to_string(width) + "-none.tif");
        // Draws 21 black lines, 1 to 4 pixels thick, on white, then a filled rectangle over rows
        // 10 to 20. At width 1728 the rectangle spans columns 432 to 864, a black run of at least
        // 433 pixels, which needs a make-up code before its terminating code.
        std::string const script =
            "from PIL import Image, ImageDraw\n"
            "import sys\n"
            "w = int(sys.argv[2]); h = 61\n"
            "im = Image.new('1', (w, h), 1)\n"
            "d = ImageDraw.Draw(im)\n"
            "for i in range(0, h, 3):\n"
            "    d.line((i % w, i, (i * 7) % w, h - 1 - i), fill=0, width=1 + i % 4)\n"
            "d.rectangle((w // 4, 10, w // 2, 20), fill=0)\n"
            "im.save(sys.argv[1], compression='tiff_ccitt', dpi=(204, 196))\n";
        std::string const scriptPath = OutPath("pil-mh.py");
        vorlex_test::WriteFile(scriptPath, script);
        std::string out = Shell("/usr/bin/python3 " + vorlex_test::ShellQuote(scriptPath) + " " +
                                    vorlex_test::ShellQuote(path) + " " + std::to_string(width),
                                &status);
        // A failure from here on fails the test and doesn't skip it, because Pillow and tiffcp
        // were both found above.
        ASSERT_EQ(status, 0) << out;
        out = Shell("tiffcp -c none " + vorlex_test::ShellQuote(path) + " " + vorlex_test::ShellQuote(plain), &status);
        ASSERT_EQ(status, 0) << out;
        SDoc ours(path);
        SDoc theirs(plain);
        TIFF::CPage* pOurs = ours.pDoc->GetPage(1);
        TIFF::CPage* pTheirs = theirs.pDoc->GetPage(1);
        ASSERT_TRUE(pOurs && pTheirs);
        // Makes sure the file really holds modified Huffman data; with another compression the
        // comparison would pass without touching that decoder.
        EXPECT_EQ(pOurs->GetCompression(), TIFF::eCCITTRLE);
        // Both files are read by the same library, but in plain the decompression was already done
        // by tiffcp, so a difference points at the modified Huffman decoding.
        TBytes const a = ReadAll(pOurs->GetSamples().get());
        TBytes const b = ReadAll(pTheirs->GetSamples().get());
        // Two empty results would compare equal, so an empty one is ruled out first.
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << Describe(a, b);
        EXPECT_FALSE(ours.handler.HasErrors() || ours.handler.HasWarnings());
    }
}
