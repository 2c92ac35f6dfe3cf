// Writing and copying judged by libtiff: every file we write passes `tiffinfo -D` and
// `tiffdump` without a complaint and equals its source under `tiffcmp`; our Group 4 strip
// is the one `tiffcp -c g4` writes; copied documents keep their pages and sub-images.
#include "tif_testutil.h"

#include <libtiff/tifcopy.h>
#include <libtiff/tifjpeg.h>
#include <libtiff/tifstream.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <regex>

namespace {

using namespace tiftest;

// What libtiff's tools say about a file, less the note every old-style JPEG file gets.
// bSamples false: libtiff cannot read the rows of subsampled old-style JPEG one at a time
// ("Fractional scanline not read"), even in files it made: tiffinfo then reads the tags only.
std::string Complaints(std::string const& path, bool bSamples = true)
{
    // Builds one text from both tools, so a caller can compare it with "" and a failing test
    // prints whatever was said. A line that carries the old-style JPEG note is dropped whole;
    // other lines are kept with their newline.
    std::string text;
    for (char const* tool : {bSamples ? "tiffinfo -D " : "tiffinfo ", "tiffdump "}) {
        int status = 0;
        // The tools' ordinary listing goes to /dev/null, so it cannot be taken for a complaint.
        std::string const out = Shell(std::string(tool) + vorlex_test::ShellQuote(path) + " >/dev/null", &status);
        // A tool that fails without printing anything must still make the result non-empty, hence
        // the added text.
        if (status != 0)
            text += std::string(tool) + "failed; ";
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.find("Deprecated and troublesome old-style JPEG") == std::string::npos)
                text += line + "\n";
    }
    return text;
}

// Empty when tiffcmp finds the files equal. tiffcmp notes a differing field and goes on,
// or stops without comparing samples, with status 0 either way: only the notes on fields
// that may differ (bData: compression and strip layout) are let through.
std::string Tiffcmp(std::string const& a, std::string const& b, bool bData = false)
{
    int status = 0;
    std::string const out = Shell("tiffcmp " + vorlex_test::ShellQuote(a) + " " + vorlex_test::ShellQuote(b), &status);
    std::string rest;
    std::istringstream lines(out);
    // rfind with position 0 only tests the start of the line: "Compression: 1 5" is let through,
    // while the same word further along a line still counts as a difference.
    for (std::string line; std::getline(lines, line);)
        if (!bData || (line.rfind("Compression:", 0) != 0 && line.rfind("RowsPerStrip:", 0) != 0 &&
                       line.rfind("FillOrder", 0) != 0))
            rest += line + "\n";
    // The status is appended to every non-empty result, so a silent failure gives " (status 1)"
    // rather than an empty string. A test that expects a certain note has to spell out this suffix
    // too.
    return status == 0 && rest.empty() ? std::string() : rest + " (status " + std::to_string(status) + ")";
}

// Outcome of WritePage. Both flags start false, so a source without a first page reads as a failed
// write with no bytes.
struct SWritten {
    TBytes bytes;
    bool bWritten = false;
    bool bSecondWriteIdle = false;
};

// One page copied from the source's first page, written with the settings applied.
template <class F>
SWritten WritePage(std::string const& sourcePath, bool bRecompress, F&& apply)
{
    SWritten result;
    SDoc source(sourcePath);
    TIFF::CPage* pSource = source.pDoc->GetPage(1);
    if (!pSource)
        return result;
    // The stream is declared outside the block so that it outlives the document and the page. Its
    // bytes are taken only after both have been released, page first, which puts whatever they
    // still do to the stream into the result.
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    {
        CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        CObjectPtr<TIFF::CPage> pPage(pTarget->CreatePage());
        // Copy comes before apply: the settings under test have to replace those taken over from
        // the source, not be replaced by them.
        pPage->Copy(pSource, bRecompress);
        apply(*pPage);
        result.bWritten = pPage->Write();
        int64_t const nLength = pTarget->GetOutputStream()->Tell();
        // Writing a page twice must add nothing. The operands of && run from left to right, so the
        // position is read after the second Write and compared with the one noted after the first;
        // the page count must still be 1.
        result.bSecondWriteIdle = pPage->Write() && pTarget->GetOutputStream()->Tell() == nLength &&
                                  pTarget->GetPageCount() == 1;
    }
    result.bytes = BytesOf(pOut.get());
    return result;
}

// One row of the write test: the base name of a fixture and the values handed to SetCompression,
// SetPredictor and SetT4Options.
struct SWriteCase {
    char const* szBase;
    int32_t nCompression;
    int32_t nPredictor;
    int32_t nT4Options;
};

TEST(TiffWrite, EveryCompressionReadsBackInLibtiffUnchanged)
{
    TIF_REQUIRE_FIXTURES();
    // The three loops give 60 cases: 10 bases with 4 compressions, 5 bases with 2 compressions
    // under predictor 2, and 2 fax pages with 5 settings each.
    std::vector<SWriteCase> cases;
    for (char const* base : {"gray8", "rgb8", "rgba8", "cmyk8", "gray16", "rgb16", "pal8", "pal4", "gray4", "fax203"})
        for (int32_t c : {1, 5, 8, 32773})
            cases.push_back({base, c, 0, 0});
    for (char const* base : {"gray8", "rgb8", "rgba8", "gray16", "rgb16"})
        for (int32_t c : {5, 8})
            cases.push_back({base, c, 2, 0});
    for (char const* base : {"fax203", "fax1728"}) {
        cases.push_back({base, 2, 0, 0});
        cases.push_back({base, 3, 0, 0});
        cases.push_back({base, 3, 0, 1});
        cases.push_back({base, 3, 0, 5});
        cases.push_back({base, 4, 0, 0});
    }
    for (SWriteCase const& c : cases) {
        // All four fields go into the name, for example "fax203-w3-p0-t5", so that no case
        // overwrites another's output and a failure can be traced to its settings.
        std::string const name = std::string(c.szBase) + "-w" + std::to_string(c.nCompression) + "-p" +
                                 std::to_string(c.nPredictor) + "-t" + std::to_string(c.nT4Options);
        SCOPED_TRACE(name);
        std::string const source = Fixture(std::string(c.szBase) + ".tif");
        SWritten const w = WritePage(source, true, [&](TIFF::CPage& page) {
            page.SetCompression(c.nCompression);
            page.SetPredictor(c.nPredictor);
            page.SetT4Options(c.nT4Options);
        });
        // A failed ASSERT returns from the test body, so the remaining cases are not run; the
        // EXPECT checks below let the loop go on.
        ASSERT_TRUE(w.bWritten);
        EXPECT_TRUE(w.bSecondWriteIdle);
        // Strips and directories at even offsets: the header's first offset is even.
        ASSERT_GT(w.bytes.size(), 8u);
        // Bytes 4 to 7 hold the offset of the first directory, low byte first in the "I" byte
        // order our files have. Bit 0 of byte 4 is therefore its parity: offset 418 is stored as
        // A2 01 00 00, and A2 is even.
        EXPECT_EQ(w.bytes[4] & 1, 0);
        std::string const path = OutPath(name + ".tif");
        WriteBytes(path, w.bytes);
        EXPECT_EQ(Complaints(path), "");
        // The compression and strip layout may differ from the source here, so bData is true; any
        // other differing field or sample still fails.
        EXPECT_EQ(Tiffcmp(source, path, true), "");
        // ResolutionUnit 2 always.
        std::string const dump = Shell("tiffdump " + vorlex_test::ShellQuote(path));
        // tiffdump prints the tag, the type, the count and then the value in angle brackets, so
        // this text asks for exactly one SHORT with the value 2.
        EXPECT_NE(dump.find("ResolutionUnit (296) SHORT (3) 1<2>"), std::string::npos) << dump;
    }
}

TEST(TiffWrite, GroupFourStripIsLibtiffs)
{
    TIF_REQUIRE_FIXTURES();
    for (char const* base : {"fax1728", "fax203"}) {
        SCOPED_TRACE(base);
        SWritten const w = WritePage(Fixture(std::string(base) + ".tif"), true,
                                     [](TIFF::CPage& page) { page.SetCompression(4); });
        ASSERT_TRUE(w.bWritten);
        std::string const ours = OutPath(std::string(base) + "-ours-g4.tif");
        std::string const theirs = OutPath(std::string(base) + "-tiffcp-g4.tif");
        WriteBytes(ours, w.bytes);
        // The large rows-per-strip value makes tiffcp put the page into a single strip, which the
        // comparison below depends on.
        Shell("tiffcp -c g4 -r 100000 " + vorlex_test::ShellQuote(Fixture(std::string(base) + ".tif")) + " " +
              vorlex_test::ShellQuote(theirs));
        // Fetches the strip as stored in the file, by its offset and byte count, so the encoded
        // bytes are compared and not the decoded rows. A missing page or more than one strip gives
        // an empty result.
        auto strip = [](std::string const& path) {
            SDoc doc(path);
            TIFF::CPage* pPage = doc.pDoc->GetPage(1);
            if (!pPage || pPage->GetStripCount() != 1)
                return TBytes();
            return ReadAll(pPage->GetPieceStream(pPage->GetStripOffsets()[0], pPage->GetStripByteCounts()[0]).get());
        };
        TBytes const a = strip(ours);
        // Without this check two empty results would compare equal and the test would pass without
        // having seen a strip.
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == strip(theirs));
    }
}

TEST(TiffWrite, CompressedDataPassesThroughUnchanged)
{
    TIF_REQUIRE_FIXTURES();
    std::string const source = Fixture("fax1728-g4-one-lsb.tif");
    // With bRecompress false and no settings applied, the page is to go out with the compressed
    // data it came with.
    SWritten const w = WritePage(source, false, [](TIFF::CPage&) {});
    ASSERT_TRUE(w.bWritten);
    std::string const path = OutPath("g4-pass.tif");
    WriteBytes(path, w.bytes);
    EXPECT_EQ(Complaints(path), "");
    EXPECT_EQ(Tiffcmp(source, path, true), "");
    // The strip is the source's in the normal bit order, the file says fill order 1.
    SDoc doc(path);
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    EXPECT_EQ(pPage->GetFillOrder(), 0);
    // The expected strip comes from a separate fixture, so the change of bit order is checked
    // against stored bytes and not against our own reversal.
    SDoc normal(Fixture("fax1728-g4-one.tif"));
    TIFF::CPage* pNormal = normal.pDoc->GetPage(1);
    EXPECT_TRUE(ReadAll(pPage->GetPieceStream(pPage->GetStripOffsets()[0], pPage->GetStripByteCounts()[0]).get()) ==
                ReadAll(pNormal->GetPieceStream(pNormal->GetStripOffsets()[0], pNormal->GetStripByteCounts()[0]).get()));
}

TEST(TiffWrite, JPEGPagesReadBackInLibtiff)
{
    TIF_REQUIRE_FIXTURES();
    for (char const* base : {"gray8", "rgb8", "pal8"}) {
        for (int32_t c : {6, 7}) {
            std::string const name = std::string(base) + "-jpeg" + std::to_string(c);
            SCOPED_TRACE(name);
            SWritten const w = WritePage(Fixture(std::string(base) + ".tif"), true,
                                         [&](TIFF::CPage& page) { page.SetCompression(c); });
            ASSERT_TRUE(w.bWritten);
            std::string const path = OutPath(name + ".tif");
            WriteBytes(path, w.bytes);
            SDoc ours(path);
            TIFF::CPage* pOurs = ours.pDoc->GetPage(1);
            ASSERT_NE(pOurs, nullptr);
            TBytes const a = ReadAll(pOurs->GetSamples().get());
            size_t const n = pOurs->GetSamplesPerPixel();
            // Only the grey page keeps one sample per pixel. The palette page has to come out with
            // three, like the RGB one, because JPEG data holds colours and not palette indexes.
            EXPECT_EQ(n, std::string(base) == "gray8" ? 1u : 3u);
            if (c == 6) {
                // Only the grey file has its samples read by tiffinfo; for the three-sample pages
                // the check stops at the tags, for the reason given at Complaints.
                EXPECT_EQ(Complaints(path, n == 1), "");
                // The interchange stream is a whole JPEG file: djpeg's rows are ours.
                TIFF::CEntry const* pStart = pOurs->GetDirectory().GetEntry(TIFF::eJPEGInterchangeFormat);
                TIFF::CEntry const* pLength = pOurs->GetDirectory().GetEntry(TIFF::eJPEGInterchangeFormatLength);
                ASSERT_TRUE(pStart && pLength);
                // Both iterators below are built from these two values, so the range must lie
                // inside the file. The start is widened before the addition.
                ASSERT_LE(static_cast<size_t>(pStart->m_nValue) + pLength->m_nValue, w.bytes.size());
                std::string const jpg = OutPath(name + ".jpg");
                WriteBytes(jpg, TBytes(w.bytes.begin() + pStart->m_nValue,
                                       w.bytes.begin() + pStart->m_nValue + pLength->m_nValue));
                int status = 0;
                std::string const pnm = vorlex_test::RunCommand("djpeg -pnm " + vorlex_test::ShellQuote(jpg), &status);
                EXPECT_EQ(status, 0);
                ASSERT_GE(pnm.size(), a.size());
                // djpeg puts a text header of varying length before the samples, so only the tail
                // is compared. A 64 by 32 RGB image gives 6144 sample bytes after the 13 of "P6",
                // "64 32" and "255" with their line ends: 6157 in all, compared from position 13.
                EXPECT_TRUE(ToBytes(pnm.substr(pnm.size() - a.size())) == a);
                // What follows is for compression 7 only.
                continue;
            }
            EXPECT_EQ(Complaints(path), "");
            // libtiff's decode of our file agrees with ours.
            std::string const rgba = OutPath(name + ".rgba.tif");
            int status = 0;
            std::string const out = Shell("tiff2rgba -c none -r 1000000 " + vorlex_test::ShellQuote(path) + " " +
                                              vorlex_test::ShellQuote(rgba),
                                          &status);
            EXPECT_EQ(status, 0) << out;
            SDoc theirs(rgba);
            TIFF::CPage* pTheirs = theirs.pDoc->GetPage(1);
            ASSERT_NE(pTheirs, nullptr);
            TBytes const b = ReadAll(pTheirs->GetSamples().get());
            // tiff2rgba writes four samples per pixel whatever the source had. The pixel counts
            // have to agree before the loop uses one index for both buffers.
            ASSERT_EQ(a.size() / n, b.size() / 4);
            // Largest difference over all samples. The fourth sample of libtiff's pixels is left
            // out, and for grey only the first is used: with n = 3, pixel 2 and sample 1 compare
            // a[7] with b[9].
            int nWorst = 0;
            for (size_t p = 0; p < b.size() / 4; ++p)
                for (size_t k = 0; k < n; ++k)
                    nWorst = std::max(nWorst, std::abs(int(a[p * n + k]) - int(b[p * 4 + k])));
            // Two JPEG decoders may round differently, so a difference of up to 2 per sample is
            // accepted.
            EXPECT_LE(nWorst, 2);
        }
    }
}

TEST(TiffWrite, TwoPagesAreLinked)
{
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    {
        CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        EXPECT_EQ(pTarget->GetPageCount(), 0);
        for (int i = 0; i < 2; ++i) {
            CObjectPtr<TIFF::CPage> pPage(pTarget->CreatePage());
            pPage->SetSize(8, 2);
            pPage->SetSamplesPerPixel(1);
            pPage->SetBitsPerSample(8);
            pPage->SetPhotometric(1);
            pPage->SetCompression(1);
            // Page numbers count from 0 while GetPage counts from 1, so page i reads back as
            // number i - 1 below.
            pPage->SetPageNumber(i, 2);
            // 8 pixels by 2 rows at one byte each make 16 bytes. The first page is filled with 1
            // and the second with 2, so swapped or repeated pages would show when read back.
            TBytes const rows(16, static_cast<unsigned char>(i + 1));
            pPage->SetData(MemoryOf(rows).get(), true);
            ASSERT_TRUE(pPage->Write());
        }
        EXPECT_EQ(pTarget->GetPageCount(), 2);
    }
    TBytes const bytes = BytesOf(pOut.get());
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes[0], 'I');
    // A TIFF file starts with "II" for little-endian, followed by the number 42, whose low byte
    // therefore comes first.
    EXPECT_EQ(bytes[2], 42);
    SDoc doc(bytes);
    ASSERT_EQ(doc.pDoc->GetPageCount(), 2);
    for (int i = 1; i <= 2; ++i) {
        TIFF::CPage* pPage = doc.pDoc->GetPage(i);
        ASSERT_NE(pPage, nullptr);
        EXPECT_EQ(pPage->GetPageNumber(), i - 1);
        EXPECT_EQ(pPage->GetPageTotal(), 2);
        EXPECT_TRUE(ReadAll(pPage->GetSamples().get()) == TBytes(16, static_cast<unsigned char>(i)));
    }
    // No PageNumber without a page number.
    CObjectPtr<RUV::CMemoryStream> pOut2(new RUV::CMemoryStream(0, 8192));
    {
        CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut2.get(), nullptr, true));
        CObjectPtr<TIFF::CPage> pPage(pTarget->CreatePage());
        pPage->SetSize(100, 50);
        pPage->SetSamplesPerPixel(1);
        pPage->SetBitsPerSample(1);
        pPage->SetPhotometric(0);
        pPage->SetCompression(4);
        // 100 one-bit pixels need 13 bytes per row, the last one partly used, so the 50 rows take
        // 650 bytes.
        pPage->SetData(MemoryOf(TBytes(13 * 50, 0)).get(), true);
        ASSERT_TRUE(pPage->Write());
        // Entries nobody asked for must be absent from the directory, not present with a value of
        // 0.
        EXPECT_FALSE(pPage->GetDirectory().GetEntry(TIFF::ePageNumber));
        EXPECT_FALSE(pPage->GetDirectory().GetEntry(TIFF::eNewSubfileType));
    }
    // Old-style JPEG without data cannot be written.
    CObjectPtr<RUV::CMemoryStream> pOut3(new RUV::CMemoryStream(0, 8192));
    CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut3.get(), nullptr, true));
    CObjectPtr<TIFF::CPage> pPage(pTarget->CreatePage());
    pPage->SetSize(8, 8);
    pPage->SetSamplesPerPixel(1);
    pPage->SetBitsPerSample(8);
    pPage->SetPhotometric(1);
    pPage->SetCompression(6);
    // Size, samples, photometric and compression are all set, so the missing data is what the
    // refusal is about.
    EXPECT_FALSE(pPage->Write());
}

// ---------------------------------------------------------------------------
// The copier.

TBytes CopyDocument(std::string const& sourcePath, int32_t nFirst, int32_t nLast, bool* pOk = nullptr,
                    bool bNewStyle = false)
{
    // The bytes are returned whether or not copying succeeded; a caller that cares passes pOk. The
    // source stays open until the function returns, so it outlives the target and the copier.
    SDoc source(sourcePath);
    CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
    {
        CObjectPtr<TIFF::CDocument> pTarget(new TIFF::CDocument(pOut.get(), nullptr, true));
        CObjectPtr<TIFF::CDocumentCopier> pCopier(new TIFF::CDocumentCopier(pTarget.get()));
        pCopier->SetNewStyleJPEG(bNewStyle);
        bool const bOk = pCopier->CopyPages(source.pDoc.get(), nFirst, nLast);
        if (pOk)
            *pOk = bOk;
    }
    return BytesOf(pOut.get());
}

TEST(TiffCopy, EveryFixtureCopiesUnchanged)
{
    TIF_REQUIRE_FIXTURES();
    int nCopied = 0;
    for (SCase const& c : DecodeCases()) {
        // These cases are left out of the copy test and do not count towards nCopied.
        if (c.name.find("-libtiff") != std::string::npos)
            continue;
        SCOPED_TRACE(c.name);
        bool bOk = false;
        TBytes const bytes = CopyDocument(c.path, 1, -1, &bOk);
        ASSERT_TRUE(bOk);
        std::string const path = OutPath("copy-" + c.name + ".tif");
        WriteBytes(path, bytes);
        // "ojpeg" also contains "jpeg", so the branches below need this flag to keep old-style
        // files out of the tiff2rgba comparison.
        bool const bOldJPEG = c.name.rfind("ojpeg", 0) == 0;
        EXPECT_EQ(Complaints(path, !bOldJPEG || c.name.find("gray") != std::string::npos), "");
        // The one case where a difference is expected. Tiffcmp returns the note on 2 against 1
        // with its newline, then the status, and nothing else may appear.
        if (c.name == "rgb16p-big") {
            // Recoded between byte orders, the planes come out interleaved.
            EXPECT_EQ(Tiffcmp(c.path, path, true), "PlanarConfiguration: 2 1\n (status 0)");
        } else if (c.name.find("jpeg") != std::string::npos && !bOldJPEG) {
            // libtiff reads subsampled JPEG through its RGBA interface only.
            std::string const a = OutPath("copy-a.tif");
            std::string const b = OutPath("copy-b.tif");
            // Both files are expanded in the same way, so the strict form of Tiffcmp applies. The
            // two output names are reused by later cases, so they hold only the latest pair.
            Shell("tiff2rgba -c none " + vorlex_test::ShellQuote(c.path) + " " + vorlex_test::ShellQuote(a));
            Shell("tiff2rgba -c none " + vorlex_test::ShellQuote(path) + " " + vorlex_test::ShellQuote(b));
            EXPECT_EQ(Tiffcmp(a, b), "");
        } else if (c.name.find("tiled") != std::string::npos) {
            // tiffcmp reads strips only: both sides go through tiffcp -s first.
            std::string const a = OutPath("copy-a.tif");
            std::string const b = OutPath("copy-b.tif");
            Shell("tiffcp -s -c none " + vorlex_test::ShellQuote(c.path) + " " + vorlex_test::ShellQuote(a));
            Shell("tiffcp -s -c none " + vorlex_test::ShellQuote(path) + " " + vorlex_test::ShellQuote(b));
            EXPECT_EQ(Tiffcmp(a, b), "");
        } else if (!bOldJPEG) {
            // bData stays false: a plain copy has to keep compression, rows per strip and fill
            // order as well as the samples.
            EXPECT_EQ(Tiffcmp(c.path, path), "");
        } else {
            // The rebuilt JPEG stream decodes with djpeg to the rows of the source.
            SDoc doc(bytes);
            TIFF::CPage* pPage = doc.pDoc->GetPage(1);
            ASSERT_NE(pPage, nullptr);
            TIFF::TStreamPtr pJPEG = pPage->GetStream(TIFF::eJPEGInterchangeFormat);
            TIFF::CEntry const* pStart = pPage->GetDirectory().GetEntry(TIFF::eJPEGInterchangeFormat);
            TIFF::CEntry const* pLength = pPage->GetDirectory().GetEntry(TIFF::eJPEGInterchangeFormatLength);
            ASSERT_TRUE(pStart && pLength);
            TBytes const jpeg(bytes.begin() + pStart->m_nValue, bytes.begin() + pStart->m_nValue + pLength->m_nValue);
            std::string const jpg = OutPath("copy-" + c.name + ".jpg");
            WriteBytes(jpg, jpeg);
            int status = 0;
            std::string const pnm = vorlex_test::RunCommand("djpeg -pnm " + vorlex_test::ShellQuote(jpg), &status);
            EXPECT_EQ(status, 0);
            TBytes const expected = ReadBytes(c.expected);
            // Strictly greater, because the PNM header has to come before the rows.
            ASSERT_GT(pnm.size(), expected.size());
            EXPECT_TRUE(ToBytes(pnm.substr(pnm.size() - expected.size())) == expected);
            // Our own decoder has to reach the same rows as djpeg, so a stream that only one of
            // them reads correctly is noticed.
            EXPECT_TRUE(ReadAll(pPage->GetSamples().get()) == expected);
        }
        ++nCopied;
    }
    // Keeps the test from passing on an empty or much shortened list of cases.
    EXPECT_GT(nCopied, 150);
}

TEST(TiffCopy, PageRangesAndNumbers)
{
    TIF_REQUIRE_FIXTURES();
    // The page widths 8 to 12 identify the five source pages. As a last page, -1 means the end; as
    // a first page, it means the last one. 9..9 is brought back to page 5, while 3..2 and 0..5 are
    // refused.
    struct SRange {
        int32_t nFirst, nLast;
        bool bOk;
        std::vector<int> widths;
    } const ranges[] = {
        {1, -1, true, {8, 9, 10, 11, 12}}, {-1, -1, true, {12}}, {9, 9, true, {12}},
        {3, 2, false, {}},                 {0, 5, false, {}},    {2, 3, true, {9, 10}},
    };
    for (SRange const& r : ranges) {
        SCOPED_TRACE(std::to_string(r.nFirst) + ".." + std::to_string(r.nLast));
        bool bOk = false;
        TBytes const bytes = CopyDocument(Fixture("pages5.tif"), r.nFirst, r.nLast, &bOk);
        EXPECT_EQ(bOk, r.bOk);
        // A refused range must still leave bytes that open as a document, with no pages in it.
        SDoc doc(bytes);
        if (r.widths.empty()) {
            EXPECT_EQ(doc.pDoc->GetPageCount(), 0);
            continue;
        }
        ASSERT_EQ(doc.pDoc->GetPageCount(), static_cast<int>(r.widths.size()));
        for (size_t i = 0; i < r.widths.size(); ++i) {
            TIFF::CPage* pPage = doc.pDoc->GetPage(static_cast<int>(i) + 1);
            ASSERT_NE(pPage, nullptr);
            EXPECT_EQ(pPage->GetWidth(), r.widths[i]);
            // PageNumber is rewritten to the target's numbering.
            EXPECT_EQ(pPage->GetPageNumber(), static_cast<int>(i));
            // The source's total would be wrong for a partial copy, so the copied page carries 0,
            // TIFF's value for an unknown total.
            EXPECT_EQ(pPage->GetPageTotal(), 0);
        }
    }
}

TEST(TiffCopy, SubImagesKeepTheirChain)
{
    TIF_REQUIRE_FIXTURES();
    bool bOk = false;
    TBytes const bytes = CopyDocument(Fixture("subifd.tif"), 1, 1, &bOk);
    ASSERT_TRUE(bOk);
    std::string const path = OutPath("copy-subifd.tif");
    WriteBytes(path, bytes);
    EXPECT_EQ(Complaints(path), "");
    EXPECT_EQ(Tiffcmp(Fixture("subifd.tif"), path), "");
    SDoc source(Fixture("subifd.tif"));
    SDoc doc(bytes);
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    TIFF::CPage* pSource = source.pDoc->GetPage(1);
    ASSERT_TRUE(pPage && pSource);
    TIFF::CEntry const* pEntry = pPage->GetDirectory().GetEntry(TIFF::eSubIFDs);
    ASSERT_NE(pEntry, nullptr);
    // The entry holds one offset although there are two sub-images: the second is reached through
    // the first one's link to the next directory.
    EXPECT_EQ(pEntry->m_nCount, 1);
    CObjectPtr<TIFF::CImage> pSub = pPage->GetSubImage(0);
    CObjectPtr<TIFF::CImage> pSourceSub = pSource->GetSubImage(0);
    int nChain = 0;
    // Walks both chains in step and stops at the end of the shorter. The checks after the loop
    // need both pointers: had the copy lost its second image, nChain would be 1 and pSourceSub
    // still set.
    while (pSub && pSourceSub) {
        EXPECT_TRUE(ReadAll(pSub->GetSamples().get()) == ReadAll(pSourceSub->GetSamples().get()));
        pSub = pSub->GetNextImage();
        pSourceSub = pSourceSub->GetNextImage();
        ++nChain;
    }
    EXPECT_EQ(nChain, 2);
    EXPECT_FALSE(pSub);
    EXPECT_FALSE(pSourceSub);
}

TEST(TiffCopy, SelfPointingSubImagesAreRefused)
{
    TIF_REQUIRE_FIXTURES();
    // Starts as true so that the check below can only pass if the copier really reported failure.
    // Following a chain that leads back to itself would have no end.
    bool bOk = true;
    CopyDocument(Fixture("subifd-self.tif"), 1, 1, &bOk);
    EXPECT_FALSE(bOk);
}

TEST(TiffCopy, OldStyleJPEGAsNewStyle)
{
    TIF_REQUIRE_FIXTURES();
    bool bOk = false;
    TBytes const bytes = CopyDocument(Fixture("ojpeg-rgb-rst.tif"), 1, 1, &bOk, true);
    ASSERT_TRUE(bOk);
    std::string const path = OutPath("copy-ojpeg-new.tif");
    WriteBytes(path, bytes);
    EXPECT_EQ(Complaints(path), "");
    SDoc doc(bytes);
    TIFF::CPage* pPage = doc.pDoc->GetPage(1);
    ASSERT_NE(pPage, nullptr);
    // The source page is old-style JPEG, compression 6; with bNewStyle set, the copy has to be
    // marked 7.
    EXPECT_EQ(pPage->GetCompression(), 7);
    // No tolerance here, unlike the comparison with libtiff's decode: changing the JPEG style must
    // leave every decoded sample as it was.
    EXPECT_TRUE(ReadAll(pPage->GetSamples().get()) == ReadBytes(Fixture("ojpeg-rgb-rst.expected")));
}

} // namespace
