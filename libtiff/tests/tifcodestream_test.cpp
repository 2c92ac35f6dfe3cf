// JPEG 2000 and JBIG2 data in TIFF, judged by peers: pages whose strip is an opj_compress
// codestream or a JBIG2 stream decoded by jbig2dec read as those tools decode the data
// alone, pass through unchanged when clean, and the pages we write carry tags tiffinfo
// reads and a strip that opj_decompress and jbig2dec decode to the samples we gave.
#include "tif_testutil.h"

#include <duzuru/core/ruvbufferedstream.h>

#include <chrono>

namespace {

using namespace tiftest;

// Made on the first call and kept for the life of the process. The path is empty when a tool is
// missing, and also when the script fails, in which case ScriptFixtureDir has already recorded a
// test failure.
std::string const& CodestreamDir()
{
    static std::string const dir = ScriptFixtureDir(
        "tif_codestreams.py", {"opj_compress", "opj_decompress", "jbig2dec", "tiffcp", "tiffinfo", "flock"});
    return dir;
}

// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a test body,
// ahead of any use of CodestreamFixture, which with an empty folder would build a path at the file
// system's root.
#define TIF_REQUIRE_CODESTREAMS()                                                                                      \
    if (CodestreamDir().empty())                                                                                       \
    GTEST_SKIP() << "opj_compress, opj_decompress (libopenjp2-tools), jbig2dec and libtiff-tools are needed"

std::string CodestreamFixture(std::string const& name)
{
    return CodestreamDir() + "/" + name;
}

// The rows of a binary PNM file (after its header fields and comments).
TBytes PnmRows(std::string const& path)
{
    // Parsing starts after the two-byte magic number. A P4 bitmap has only width and height in its
    // header; the other kinds also have a maximum value, hence three fields.
    TBytes const data = ReadBytes(path);
    size_t pos = 2;
    int nFields = data.size() > 1 && data[1] == '4' ? 2 : 3;
    while (nFields > 0 && pos < data.size()) {
        while (pos < data.size() && std::isspace(data[pos]))
            ++pos;
        // A comment is skipped up to its newline without counting as a field; the next pass then
        // skips the newline as white space.
        if (pos < data.size() && data[pos] == '#') {
            while (pos < data.size() && data[pos] != '\n')
                ++pos;
            continue;
        }
        while (pos < data.size() && !std::isspace(data[pos]))
            ++pos;
        --nFields;
    }
    // The position is now on the single white-space byte that ends the header, and exactly one
    // byte is skipped, since the first sample may itself look like white space. For a header of
    // P4, newline, 61 40, newline, it stops at 8 and the rows start at 9. Input that ends within
    // the header gives no rows.
    return pos < data.size() ? TBytes(data.begin() + static_cast<long>(pos) + 1, data.end()) : TBytes();
}

// 1-bit rows with the padding bits of each row cleared, optionally inverted.
TBytes BitRows(TBytes rows, int32_t nWidth, bool bInvert)
{
    // For a width of 61 a row takes 8 bytes and the mask is 0xF8, which keeps the 5 used bits of
    // the last byte. For a multiple of 8 the shift is 0 and the mask keeps the whole byte. The
    // width must be positive, because the row size is a divisor below.
    size_t const nRow = static_cast<size_t>(nWidth + 7) / 8;
    unsigned char const nLast = static_cast<unsigned char>(0xFF << ((8 - nWidth % 8) % 8));
    for (size_t i = 0; i < rows.size(); ++i) {
        // Inverting has to come before the masking, otherwise the cleared padding bits would turn
        // into ones.
        if (bInvert)
            rows[i] = static_cast<unsigned char>(~rows[i]);
        if (i % nRow == nRow - 1)
            rows[i] &= nLast;
    }
    return rows;
}

// What the page must report about itself; szName is also the stem of its fixture files, such as
// .tif, .expected and .codestream.
struct SPeerPage {
    char const* szName;
    int32_t nCompression;
    int32_t nWidth, nHeight, nSamples, nBits;
};

// 34712 is the TIFF compression tag value for JPEG 2000 and 34715 the one for JBIG2. The bilevel
// width of 61 is no multiple of 8, so the handling of padding bits is exercised.
SPeerPage const kPeerPages[] = {
    {"jpx-rgb8", 34712, 37, 23, 3, 8},
    {"jpx-gray8-mm", 34712, 29, 19, 1, 8},
    {"jbig2-text", 34715, 61, 40, 1, 1},
};

// The decoded samples are compared with what the peer tool made from the same codestream, after
// the page's tags have been checked.
TEST(TiffCodestream, PeerPagesReadAsTheCodestreamDecodesAlone)
{
    TIF_REQUIRE_CODESTREAMS();
    for (SPeerPage const& c : kPeerPages) {
        SCOPED_TRACE(c.szName);
        SDoc doc(CodestreamFixture(std::string(c.szName) + ".tif"));
        ASSERT_TRUE(doc.pDoc->IsValid());
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        EXPECT_TRUE(pPage->IsValid());
        EXPECT_EQ(pPage->GetCompression(), c.nCompression);
        EXPECT_EQ(pPage->GetWidth(), c.nWidth);
        EXPECT_EQ(pPage->GetHeight(), c.nHeight);
        EXPECT_EQ(pPage->GetSamplesPerPixel(), c.nSamples);
        EXPECT_EQ(pPage->GetBitsPerSample(), c.nBits);
        TBytes const samples = ReadAll(pPage->GetSamples().get());
        TBytes const expected = ReadBytes(CodestreamFixture(std::string(c.szName) + ".expected"));
        // Sizes are checked first, which also ties the stride to rows without extra padding: for
        // jpx-rgb8, 37 pixels of 3 bytes make 111 bytes a row, and 23 rows make 2553.
        ASSERT_EQ(expected.size(), static_cast<size_t>(pPage->GetStride() * c.nHeight));
        if (c.nCompression == 34715) {
            // jbig2dec's PBM rows have 1 for black, the library's JBIG2 rows 0.
            EXPECT_EQ(BitRows(samples, c.nWidth, false), BitRows(expected, c.nWidth, true));
        } else {
            EXPECT_EQ(samples, expected);
        }
        EXPECT_EQ(doc.handler.GetErrorFlags(), 0u);
    }
}

// The undamaged pages must hand out their codestream byte for byte. The damaged ones must refuse
// by returning a null stream, yet still allow their samples to be read without filling the page.
TEST(TiffCodestream, CleanDataPassesThroughAndDamagedDataDoesNot)
{
    TIF_REQUIRE_CODESTREAMS();
    for (SPeerPage const& c : kPeerPages) {
        SCOPED_TRACE(c.szName);
        SDoc doc(CodestreamFixture(std::string(c.szName) + ".tif"));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        TIFF::TStreamPtr pCompressed = pPage->GetCompressedStream();
        ASSERT_TRUE(pCompressed);
        EXPECT_EQ(ReadAll(pCompressed.get()), ReadBytes(CodestreamFixture(std::string(c.szName) + ".codestream")));
    }
    for (char const* name : {"jpx-rgb8-junk", "jpx-rgb8-short", "jbig2-text-junk", "jbig2-text-short"}) {
        SCOPED_TRACE(name);
        SDoc doc(CodestreamFixture(std::string(name) + ".tif"));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        EXPECT_FALSE(pPage->GetCompressedStream());
        // Damaged data gives fewer rows than the page has, never more.
        TBytes const samples = ReadAll(pPage->GetSamples().get());
        EXPECT_LT(samples.size(), static_cast<size_t>(pPage->GetStride() * pPage->GetHeight()));
        // Only the fixtures with junk data have to set the top bit of the error flags; for the
        // shortened ones nothing is required of the flags.
        if (std::string(name).find("junk") != std::string::npos) {
            EXPECT_NE(doc.handler.GetErrorFlags() & 0x80000000u, 0u);
        }
    }
}

// The codestream's own size disagrees with the page's tags here. The page must still open, but
// give neither samples nor a compressed stream.
TEST(TiffCodestream, CodestreamLargerThanItsPageGivesNoRows)
{
    TIF_REQUIRE_CODESTREAMS();
    // Decoded, the first would be 36 MB of samples for a page of 2.5 kB.
    for (char const* name : {"jpx-rgb8-wide", "jbig2-text-tall"}) {
        SCOPED_TRACE(name);
        // The clock starts before the document is opened, so the bound covers parsing as well as
        // both reads, and a full decode that ran away would exceed it.
        auto const start = std::chrono::steady_clock::now();
        SDoc doc(CodestreamFixture(std::string(name) + ".tif"));
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        EXPECT_TRUE(ReadAll(pPage->GetSamples().get()).empty());
        EXPECT_FALSE(pPage->GetCompressedStream());
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
    }
}

// The bytes of a one-page document written by the function, which fills the new page.
template <class F>
TBytes WriteDocument(F&& fill, bool* pWritten)
{
    // The output stream is declared outside the inner block because its bytes are read after the
    // document has gone.
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    {
        // The block releases the page and then the document before BytesOf reads the stream, so
        // output made on their release would be included too. The page is declared second and
        // therefore released first.
        CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        CObjectPtr<TIFF::CPage> pPage(pTarget->CreatePage());
        fill(*pPage);
        *pWritten = pPage->Write();
    }
    return BytesOf(pOut.get());
}

// The bytes of the only strip of the first page.
TBytes OnlyStrip(TBytes const& file)
{
    // Returns nothing when there is no first page, when it has more or fewer strips than one, or
    // when the strip would reach past the end of the file; callers then see an empty strip instead
    // of a read out of range.
    SDoc doc(file);
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    if (!pPage || pPage->GetStripCount() != 1)
        return TBytes();
    size_t const nOffset = static_cast<uint32_t>(pPage->GetStripOffsets()[0]);
    size_t const nLength = static_cast<uint32_t>(pPage->GetStripByteCounts()[0]);
    if (nOffset + nLength > file.size())
        return TBytes();
    return TBytes(file.begin() + static_cast<long>(nOffset), file.begin() + static_cast<long>(nOffset + nLength));
}

// On failure the tool's output is returned behind a prefix, so the searches for tag lines miss and
// their failure messages show what tiffinfo said.
std::string Tiffinfo(std::string const& path)
{
    int status = 0;
    std::string const out = Shell("tiffinfo " + vorlex_test::ShellQuote(path), &status);
    return status == 0 ? out : "failed: " + out;
}

// With false as its second argument, Copy takes the compressed data over as it is; the new file's
// strip must equal the original codestream, not merely decode to the same samples.
TEST(TiffCodestream, CopyWithoutRecompressionKeepsTheCodestream)
{
    TIF_REQUIRE_CODESTREAMS();
    for (SPeerPage const& c : kPeerPages) {
        SCOPED_TRACE(c.szName);
        SDoc source(CodestreamFixture(std::string(c.szName) + ".tif"));
        TIFF::CPage* pSource = source.pDoc->GetPage(1);
        ASSERT_NE(pSource, nullptr);
        bool bWritten = false;
        // The source document stays alive through the whole of WriteDocument, as the new page is
        // filled from pSource and written in there.
        TBytes const file = WriteDocument([&](TIFF::CPage& page) { page.Copy(pSource, false); }, &bWritten);
        ASSERT_TRUE(bWritten);
        EXPECT_EQ(OnlyStrip(file), ReadBytes(CodestreamFixture(std::string(c.szName) + ".codestream")));
        std::string const path = OutPath(std::string(c.szName) + "-copy.tif");
        WriteBytes(path, file);
        std::string const info = Tiffinfo(path);
        // The number itself is expected in the text, as tiffinfo is to print these schemes by
        // value rather than by name.
        EXPECT_NE(info.find(c.nCompression == 34712 ? "Compression Scheme: 34712" : "Compression Scheme: 34715"),
                  std::string::npos)
            << info;
        EXPECT_NE(info.find("Image Width: " + std::to_string(c.nWidth) + " Image Length: " + std::to_string(c.nHeight)),
                  std::string::npos)
            << info;
    }
}

// Pairs the photometric value set on the page with the words tiffinfo must print for it.
struct SWriteCase {
    char const* szName;
    int32_t nCompression, nWidth, nHeight, nSamples, nBits, nPhotometric;
    char const* szPhotometric;
};

SWriteCase const kWriteCases[] = {
    {"jpx-rgb8", 34712, 37, 23, 3, 8, 2, "Photometric Interpretation: RGB color"},
    {"jpx-gray8-mm", 34712, 29, 19, 1, 8, 1, "Photometric Interpretation: min-is-black"},
    {"jbig2-text", 34715, 61, 40, 1, 1, 1, "Photometric Interpretation: min-is-black"},
};

// Each written page is checked three ways: its tags by tiffinfo, its strip alone by the peer
// decoder, and the whole file by the library. An error that the library's writer and reader share
// would pass the last check but not the second.
TEST(TiffCodestream, WrittenPagesAreReadByTiffinfoAndTheCodestreamByItsDecoder)
{
    TIF_REQUIRE_CODESTREAMS();
    for (SWriteCase const& c : kWriteCases) {
        SCOPED_TRACE(c.szName);
        TBytes const samples = ReadBytes(CodestreamFixture(std::string(c.szName) + ".samples"));
        bool bWritten = false;
        TBytes const file = WriteDocument(
            [&](TIFF::CPage& page) {
                page.SetSize(c.nWidth, c.nHeight);
                page.SetSamplesPerPixel(c.nSamples);
                page.SetBitsPerSample(c.nBits);
                page.SetPhotometric(c.nPhotometric);
                page.SetCompression(c.nCompression);
                page.SetResolution(300, 300);
                // The samples are compared for equality further down, so the JPEG 2000 pages need
                // the quality at which they are stored without loss.
                page.SetQuality(100);
                page.SetData(MemoryOf(samples).get(), true);
            },
            &bWritten);
        ASSERT_TRUE(bWritten);
        std::string const path = OutPath(std::string(c.szName) + "-ours.tif");
        WriteBytes(path, file);
        std::string const info = Tiffinfo(path);
        // Each text is searched for on its own, so the order in which tiffinfo prints the tags
        // does not matter, and one missing tag does not stop the checks of the others.
        for (std::string const& line :
             {std::string("Image Width: ") + std::to_string(c.nWidth) + " Image Length: " + std::to_string(c.nHeight),
              std::string("Bits/Sample: ") + std::to_string(c.nBits),
              std::string("Compression Scheme: ") + std::to_string(c.nCompression), std::string(c.szPhotometric),
              std::string("Samples/Pixel: ") + std::to_string(c.nSamples), std::string("Rows/Strip: ") + std::to_string(c.nHeight),
              std::string("Resolution: 300, 300 pixels/inch")})
            EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;

        // The strip alone, decoded by the peer.
        TBytes const strip = OnlyStrip(file);
        ASSERT_FALSE(strip.empty());
        // The file extensions matter: opj_decompress chooses its input and output formats by them,
        // so three samples go to .ppm and one to .pgm.
        std::string const alone = OutPath(std::string(c.szName) + (c.nCompression == 34712 ? "-ours.jp2" : "-ours.jb2"));
        WriteBytes(alone, strip);
        std::string const decoded = OutPath(std::string(c.szName) + (c.nSamples == 3 ? "-ours.ppm" : c.nBits == 1 ? "-ours.pbm" : "-ours.pgm"));
        // An output left by an earlier run, possible when TIF_TEST_KEEP names a lasting folder,
        // must not be taken for this run's result.
        std::remove(decoded.c_str());
        // The -e option tells jbig2dec to expect an embedded stream, one without the JBIG2 file
        // header, which is the form a TIFF strip holds.
        std::string const command = c.nCompression == 34712
                                        ? "opj_decompress -i " + vorlex_test::ShellQuote(alone) + " -o " + vorlex_test::ShellQuote(decoded)
                                        : "jbig2dec -q -e -t pbm -o " + vorlex_test::ShellQuote(decoded) + " " + vorlex_test::ShellQuote(alone);
        int status = 0;
        std::string const out = Shell(command, &status);
        ASSERT_EQ(status, 0) << out;
        TBytes const peer = PnmRows(decoded);
        // Only the peer's rows are inverted, as PBM uses 1 for black while the samples given to
        // the page use 0; the padding bits are cleared on both sides because they carry no pixels.
        if (c.nCompression == 34715)
            EXPECT_EQ(BitRows(peer, c.nWidth, true), BitRows(samples, c.nWidth, false));
        else
            EXPECT_EQ(peer, samples);

        // And the page read back by the library.
        SDoc doc(file);
        TIFF::CPage* pPage = doc.pDoc->GetPage(1);
        ASSERT_NE(pPage, nullptr);
        TBytes const back = ReadAll(pPage->GetSamples().get());
        if (c.nCompression == 34715)
            EXPECT_EQ(BitRows(back, c.nWidth, false), BitRows(samples, c.nWidth, false));
        else
            EXPECT_EQ(back, samples);
        EXPECT_TRUE(pPage->GetCompressedStream());
    }
}

// A page copied through its samples into JPEG 2000, losslessly; the strip alone decoded by
// opj_decompress. opj_decompress writes a 1-bit component as bytes of 0 or 1 and a 16-bit
// one high byte first.
TBytes CopiedToJPEG2000(std::string const& sourcePath, TBytes* pOriginal, TBytes* pReadBack, TBytes* pPeer)
{
    // Returns the written file, or nothing if the source page is missing, the write fails or the
    // page doesn't read back as JPEG 2000. The output arguments are filled along the way, so they
    // are complete only when the result is not empty.
    SDoc source(sourcePath);
    TIFF::CPage* pSource = source.pDoc->GetPage(1);
    if (!pSource)
        return TBytes();
    *pOriginal = ReadAll(pSource->GetSamples().get());
    bool bWritten = false;
    TBytes const file = WriteDocument(
        [&](TIFF::CPage& page) {
            // Copy comes first so that the compression and quality set after it replace whatever
            // it brought from the source page.
            page.Copy(pSource, true);
            page.SetCompression(34712);
            page.SetQuality(100);
        },
        &bWritten);
    if (!bWritten)
        return TBytes();
    SDoc doc(file);
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    if (!pPage || pPage->GetCompression() != 34712)
        return TBytes();
    *pReadBack = ReadAll(pPage->GetSamples().get());
    std::string const base = sourcePath.substr(sourcePath.find_last_of('/') + 1);
    // Cuts the four characters of the .tif extension: gray16-plain.tif gives the stem
    // gray16-plain-jpx, to which .jp2 and .pgm are added. The source name must therefore end in a
    // three-letter extension.
    std::string const stem = OutPath(base.substr(0, base.size() - 4) + "-jpx");
    std::string const alone = stem + ".jp2";
    std::string const decoded = stem + ".pgm";
    WriteBytes(alone, OnlyStrip(file));
    std::remove(decoded.c_str());
    int status = 0;
    std::string const out =
        Shell("opj_decompress -i " + vorlex_test::ShellQuote(alone) + " -o " + vorlex_test::ShellQuote(decoded), &status);
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // bytes; after a failed decode the function goes on.
    EXPECT_EQ(status, 0) << out;
    *pPeer = PnmRows(decoded);
    return file;
}

// The page goes from packed bits to JPEG 2000 and is checked both through the library, again as
// packed bits, and through the peer, as one byte per pixel.
TEST(TiffCodestream, BilevelPageCopiedToJPEG2000MatchesOpenJPEG)
{
    TIF_REQUIRE_CODESTREAMS();
    TBytes original, back, peer;
    ASSERT_FALSE(CopiedToJPEG2000(CodestreamFixture("jbig2-text-plain.tif"), &original, &back, &peer).empty());
    EXPECT_EQ(BitRows(back, 61, false), BitRows(original, 61, false));
    // One byte per pixel makes 2440 bytes. The size is asserted because the loop below indexes the
    // peer's samples without a check.
    ASSERT_EQ(peer.size(), size_t{61 * 40});
    size_t nDiffer = 0;
    // A packed row takes 8 bytes with the leftmost pixel in the highest bit. For x 10 and y 1 that
    // is bit 5 of byte 9, compared with the peer's byte 71. Counting the differences gives one
    // failure instead of up to 2440.
    for (size_t y = 0; y < 40; ++y)
        for (size_t x = 0; x < 61; ++x)
            nDiffer += ((original[y * 8 + x / 8] >> (7 - x % 8)) & 1) != (peer[y * 61 + x] != 0 ? 1 : 0);
    EXPECT_EQ(nDiffer, 0u);
}

// Follows the 16-bit samples through a change of byte order and back: into JPEG 2000, then out
// again into an uncompressed page.
TEST(TiffCodestream, SixteenBitPageCopiedToJPEG2000KeepsItsSamples)
{
    TIF_REQUIRE_CODESTREAMS();
    TBytes original, back, peer;
    TBytes const file = CopiedToJPEG2000(CodestreamFixture("gray16-plain.tif"), &original, &back, &peer);
    ASSERT_FALSE(file.empty());
    // JPEG 2000 samples come high byte first, whatever the byte order of the file.
    TBytes const expected = ReadBytes(CodestreamFixture("gray16-plain.expected"));
    // Both readings are compared with the fixture's high-byte-first samples and not with original,
    // which is in the byte order of the source file.
    EXPECT_EQ(peer, expected);
    EXPECT_EQ(back, expected);
    // Copied on without compression, into a little-endian file again: the original bytes.
    SDoc jpx(file);
    TIFF::CPage* pSource = jpx.pDoc->GetPage(1);
    ASSERT_NE(pSource, nullptr);
    bool bWritten = false;
    TBytes const plain = WriteDocument(
        [&](TIFF::CPage& page) {
            page.Copy(pSource, true);
            // Compression 1 means none, so the strip holds the samples themselves and can be
            // compared with original directly, byte order included.
            page.SetCompression(1);
        },
        &bWritten);
    ASSERT_TRUE(bWritten);
    EXPECT_EQ(OnlyStrip(plain), original);
}

} // namespace
