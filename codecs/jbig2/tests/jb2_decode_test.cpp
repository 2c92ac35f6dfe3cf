// Decoding whole documents against the peers: the shared real-world streams and the fixture
// writer's cases against jbig2dec, PDFs wrapping them against poppler, MMR data from libtiff,
// rectangles against crops, export and page insertion read back by jbig2dec.
#include "jb2_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace jb2test;
using vorlex_test::HaveTool;
using vorlex_test::ReadFile;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Stream bytes go into a Document, and the pages it decodes are compared with pages obtained
// another way, mostly by a peer tool reading the same bytes from a scratch folder. Fixture returns
// the bytes and also leaves name.jb2 in that folder, so it has to run before Jbig2dec is given the
// path. Where the peer cannot judge the stream itself, a control fixture, the writer's expected
// page or a Crop of our own decode is the reference. GTEST_SKIP returns from the function it
// stands in, so the tool check is a macro for use directly in a test body.
#define NEED_PEERS()                                                                                                 \
    do {                                                                                                             \
        if (!HaveTool("jbig2dec"))                                                                                   \
            GTEST_SKIP() << "jbig2dec is not installed";                                                             \
        if (!HaveTool(vorlex_test::Python()))                                                                        \
            GTEST_SKIP() << "python3 is not installed";                                                              \
    } while (0)

std::string Scratch() { return vorlex_test::NewScratchFolder("jbig2"); }

// Ranges are half open: columns l to r - 1 and rows t to b - 1. Nothing is checked against the
// page, so callers must keep l <= r <= width and t <= b <= height; a reversed range would wrap the
// unsigned sizes.
Page Crop(Page const& p, uint64_t l, uint64_t r, uint64_t t, uint64_t b)
{
    Page out;
    out.width = r - l;
    out.height = b - t;
    // Both pages pack eight pixels to a byte and pad each row to a whole byte: a row of 100 pixels
    // takes 13 bytes, a crop of columns 3 to 10 takes one.
    uint64_t const src = (p.width + 7) / 8, dst = (out.width + 7) / 8;
    for (uint64_t y = t; y < b; ++y) {
        // Starting from zero bytes means only set pixels need copying, and the padding bits past
        // the new width stay 0 whatever the source held there.
        std::string row(dst, '\0');
        // The leftmost pixel is the high bit. With l = 13, source column 13 is byte 1, mask 0x04,
        // and lands in byte 0, mask 0x80.
        for (uint64_t x = l; x < r; ++x)
            if (static_cast<unsigned char>(p.rows[y * src + x / 8]) & (0x80 >> (x % 8)))
                row[(x - l) / 8] = static_cast<char>(row[(x - l) / 8] | (0x80 >> ((x - l) % 8)));
        out.rows += row;
    }
    return out;
}

// ---- the shared real-world streams -------------------------------------------------------

class SharedStreams : public testing::TestWithParam<const char*> {};

TEST_P(SharedStreams, EveryPageEqualsJbig2dec)
{
    std::string const dir = vorlex_test::SharedTestData("jbig2");
    if (dir.empty())
        GTEST_SKIP() << "shared JBIG2 test data not present";
    if (!HaveTool("jbig2dec"))
        GTEST_SKIP() << "jbig2dec is not installed";
    std::string const name = GetParam();
    std::string const path = dir + "/" + name + ".jb2";
    std::string bytes = ReadFile(path);
    // The copy is written before any globals are joined on, so for "21" the peer's file holds the
    // page stream alone.
    std::string const work = Scratch() + "/" + name + ".jb2";
    vorlex_test::WriteFile(work, bytes);
    std::vector<Page> ref;
    if (name == "21") {
        // an embedded stream with its globals: the globals come first
        std::string const glob = ReadFile(dir + "/21.glob");
        // The peer takes the globals as a separate file, and the last argument tells it that the
        // stream is an embedded one.
        ref = Jbig2dec(work, dir + "/21.glob", true);
        // Document takes a single string, so for our side the globals are simply put in front of
        // the page's segments.
        bytes = glob + bytes;
    } else {
        ref = Jbig2dec(work);
    }
    Document doc(bytes);
    ASSERT_EQ(doc.start, 0);
    // The property drops to 0 when a region is passed over as unsupported, so 1 here says that the
    // pages compared below are complete.
    EXPECT_EQ(doc.Prop(cJB2_Prop_All_Regions_Supported), 1u);
    std::vector<Page> ours = doc.All();
    ASSERT_EQ(ours.size(), ref.size());
    // Two empty lists would agree in size and the loop would then compare nothing, so at least one
    // page is demanded.
    ASSERT_FALSE(ours.empty());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_TRUE(ours[i] == ref[i]) << name << " page " << i;
}

INSTANTIATE_TEST_SUITE_P(Jbig2, SharedStreams,
                         testing::Values("002", "003", "005", "006", "20123110001", "20123110002", "20123110003",
                                         "20123110004", "20123110005", "21"));

// Two outcomes count as a refusal: the stream opens but page 0 fails to decode, or opening itself
// fails.
TEST(SharedStreams, CompressedFlashFileIsRefusedCleanly)
{
    std::string const dir = vorlex_test::SharedTestData("jbig2");
    if (dir.empty())
        GTEST_SKIP() << "shared JBIG2 test data not present";
    std::string const bytes = ReadFile(dir + "/001.jb2");
    Document doc(bytes);
    // read as an embedded stream: its first "header" is unreadable or names nothing
    if (doc.start == 0) {
        Page p;
        EXPECT_NE(doc.Decode(0, &p), 0);
    } else {
        // A failed open reports a negative code and leaves no document handle behind.
        EXPECT_LT(doc.start, 0);
        EXPECT_EQ(doc.h, nullptr);
    }
}

// ---- fixture writer cases against jbig2dec ------------------------------------------------

class FixtureCases : public testing::TestWithParam<const char*> {};

// The fixture writer makes the stream, jbig2dec reads it from the folder and Document reads the
// same bytes from memory. All pages are compared, so cases with more than one page need no test of
// their own.
TEST_P(FixtureCases, EqualsJbig2dec)
{
    NEED_PEERS();
    std::string const dir = Scratch();
    std::string const name = GetParam();
    std::string const bytes = Fixture(name, dir);
    ASSERT_FALSE(bytes.empty()) << "fixture writer failed for " << name;
    // Only this case has to be announced to jbig2dec as an embedded stream; Document is given the
    // bytes without any such hint.
    bool const embedded = name == "embedded";
    std::vector<Page> ref = Jbig2dec(dir + "/" + name + ".jb2", std::string(), embedded);
    Document doc(bytes);
    ASSERT_EQ(doc.start, 0) << name;
    std::vector<Page> ours = doc.All();
    ASSERT_EQ(ours.size(), ref.size()) << name;
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_TRUE(ours[i] == ref[i]) << name << " page " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Jbig2, FixtureCases,
    testing::Values("generic_t0", "generic_t1", "generic_t2", "generic_t3", "generic_t0_tpgdon", "generic_t1_tpgdon",
                    "generic_t2_tpgdon", "generic_t3_tpgdon", "generic_t0_at", "generic_t1_at", "generic_t2_at",
                    "generic_t3_at", "generic_mmr", "generic_mmr_wide_runs", "generic_ops", "generic_unknown_length",
                    "generic_unknown_length_mmr", "random_access", "embedded", "two_pages_globals", "text_corner0",
                    "text_corner0_transposed", "text_corner1", "text_corner1_transposed", "text_corner2",
                    "text_corner2_transposed", "text_corner3", "text_corner3_transposed", "text_strips2",
                    "text_strips4", "text_strips8", "text_dsoffset", "text_dsoffset_positive",
                    "text_combop_xor_defpixel", "text_combop_and", "text_combop_xnor", "text_refine_t0",
                    "text_refine_t0_at", "text_refine_t1", "text_refine_transposed_corner3", "text_refine_wide_offset",
                    "text_sd_template2_at", "text_sd_template3", "sd_refine_aggregate", "sd_export_runs_chain",
                    "sd_long_chain", "huffman_stored", "huffman_mmr_collective", "huffman_user_tables",
                    "halftone_arith", "halftone_arith_t1_skip", "halftone_mmr", "halftone_mmr_rotated",
                    "halftone_graymax0", "halftone_graymax4_over", "halftone_t3_xor"));

// Opens a fixture and decodes its first page. The new Document is handed over through ppDoc and
// the caller must delete it; the bytes go to the caller's string, which outlives the document in
// the tests here.
Page DecodeFixture(std::string const& name, std::string const& dir, Document** ppDoc, std::string* pBytes)
{
    *pBytes = Fixture(name, dir);
    *ppDoc = new Document(*pBytes);
    Page p;
    // ASSERT macros need a function returning void, so these checks are EXPECTs: a failure is
    // recorded, but the caller carries on with whatever page came back.
    EXPECT_EQ((*ppDoc)->start, 0) << name;
    EXPECT_EQ((*ppDoc)->Decode(0, &p), 0) << name;
    return p;
}

TEST(Fixtures, HuffmanRefinementEqualsTheWrittenPage)
{
    // jbig2dec 0.19 cannot read this symbol ID table form; the writer's own page is the reference
    NEED_PEERS();
    std::string const dir = Scratch();
    std::string bytes;
    Document* doc;
    Page const ours = DecodeFixture("huffman_refine", dir, &doc, &bytes);
    // The page was returned by value, so the document is no longer needed for the comparison.
    delete doc;
    // The writer is run a second time in its "expect" mode, which puts the page it meant to encode
    // into a PBM file.
    RunCommand(vorlex_test::Python() + " " + ShellQuote(Fixtures()) + " expect huffman_refine " +
               ShellQuote(dir + "/expect.pbm"));
    std::vector<Page> ref = ParsePBMs(ReadFile(dir + "/expect.pbm"));
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_TRUE(ours == ref[0]);
}

TEST(Fixtures, PageDefaultOperatorOverridesTheRegions)
{
    // Page flags without "regions may override": every region is combined with the page's XOR.
    NEED_PEERS();
    std::string const dir = Scratch();
    std::string bytes;
    Document* doc;
    Page const ours = DecodeFixture("page_default_operator", dir, &doc, &bytes);
    delete doc;
    // Called for the file it leaves in the folder; the returned bytes are not needed. The control
    // is what jbig2dec reads, and its page must equal the one we decoded from the other fixture.
    Fixture("page_default_operator_control", dir);
    std::vector<Page> ref = Jbig2dec(dir + "/page_default_operator_control.jb2");
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_TRUE(ours == ref[0]);
}

TEST(Fixtures, StripedPageOfUnknownHeightEndsAtTheLastStripeRow)
{
    NEED_PEERS();
    std::string const dir = Scratch();
    std::string bytes;
    Document* doc;
    Page const ours = DecodeFixture("striped_unknown_height", dir, &doc, &bytes);
    EXPECT_EQ(doc->Prop(cJB2_Prop_Height), 92u); // last end-of-stripe row 91, plus 1
    delete doc;
    std::vector<Page> ref = Jbig2dec(dir + "/striped_unknown_height.jb2");
    ASSERT_EQ(ref.size(), 1u);
    // The peer may give the page more rows than we do. This has to hold before the Crop below,
    // which would otherwise read past the reference's rows.
    ASSERT_GE(ref[0].height, ours.height);
    // The crop keeps the reference's full width, so a difference in width still fails the test;
    // only surplus rows at the bottom are ignored.
    EXPECT_TRUE(ours == Crop(ref[0], 0, ref[0].width, 0, ours.height));
}

// The rows the regions reach: the lowest region bottom, at most the page height; the
// rows below it decode as the page's default pixel.
TEST(Fixtures, RegionRowsEndAtTheLowestRegionBottom)
{
    NEED_PEERS();
    std::string const dir = Scratch();
    // height is the page's height and rows the count of rows the regions reach, so rows is also
    // the index of the first row below them. For generic_t0 the last region row is 62, giving 63.
    struct {
        char const* name;
        uint64_t page, height, rows;
    } const cases[] = {
        {"generic_t0", 0, 66, 63},             // one region, rows 2 to 62
        {"generic_ops", 0, 40, 36},            // the lowest of five regions ends at row 35
        {"striped_unknown_height", 0, 92, 92}, // the last stripe's region passes the page end
        {"two_pages_globals", 0, 30, 30},
        {"two_pages_globals", 1, 20, 15},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " page " + std::to_string(c.page));
        std::string const bytes = Fixture(c.name, dir);
        Document doc(bytes);
        ASSERT_EQ(doc.start, 0);
        Page whole;
        // The page is decoded before the properties are read, because they describe that page: the
        // two entries for two_pages_globals expect heights 30 and 20 from the same bytes.
        ASSERT_EQ(doc.Decode(c.page, &whole), 0);
        EXPECT_EQ(doc.Prop(cJB2_Prop_Height), c.height);
        EXPECT_EQ(doc.Prop(cJB2_Prop_Region_Rows), c.rows);
        // With regions down to the page end there is no row below to look at, and the one-row
        // rectangle that follows would lie outside the page.
        if (c.rows == c.height)
            continue;
        // every row below is the row just under the regions
        Page below;
        // A rectangle of one row, decoded separately from the whole page. For generic_t0 this is
        // row 63, and rows 63, 64 and 65 of the whole page must all equal it.
        ASSERT_EQ(doc.Decode(c.page, &below, 0, whole.width, c.rows, c.rows + 1), 0);
        // Bytes per packed row, needed to cut single rows out of the whole page's string.
        uint64_t const n = (whole.width + 7) / 8;
        for (uint64_t y = c.rows; y < c.height; ++y)
            EXPECT_EQ(whole.rows.substr(y * n, n), below.rows) << y;
    }
}

// Bitmaps declared larger than their data can fill: refused before that memory is taken or
// any row of it made (a refined instance 2^30 pixels wide over a few bytes, which jbig2dec
// decodes for minutes; a Huffman height class whose collective bitmap cannot hold its
// symbols, gigabytes as declared; arithmetic-coded patterns of more pixels than their bytes
// can code).
TEST(Fixtures, BitmapLargerThanItsDataIsRefused)
{
    NEED_PEERS();
    std::string const dir = Scratch();
    // Each entry pairs a fixture with the message expected for it, so a refusal for some other
    // reason fails the test. 1073741829 is 2^30 + 5; the 65536 patterns of 128 x 16 pixels come to
    // 2^27 pixels, or 16 MiB at one bit each.
    struct {
        char const* name;
        char const* message;
    } const cases[] = {
        {"hostile_refined_wide",
         "Refined symbol instance of 1073741829 x 7 pixels is larger than its data can code!"},
        {"hostile_huffman_stored_short", "Invalid collective bitmap data length"},
        {"hostile_huffman_mmr_tall", "Height class collective bitmap is taller than its data can code!"},
        {"hostile_pattern_dict_arith",
         "Pattern dictionary of 65536 patterns of 128 x 16 pixels is larger than its data can code!"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const bytes = Fixture(c.name, dir);
        ASSERT_FALSE(bytes.empty());
        // Keeps the fixtures true to their purpose: the sizes they declare stand against fewer
        // than 200 bytes of stream.
        ASSERT_LT(bytes.size(), 200u);
        Document doc(bytes);
        // Opening must succeed; the refusal is expected from decoding the page, not from reading
        // the segment headers.
        ASSERT_EQ(doc.start, 0);
        Page page;
        EXPECT_EQ(doc.Decode(0, &page), cJB2_Error_Invalid_Data);
        // the message as the codec words it (its lines are wrapped)
        std::string text;
        for (auto const& l : doc.msg.lines)
            text += l.second + " ";
        // Wrapped lines hold a newline where the expected text has a space, so turning newlines
        // into spaces lets find match across a wrap.
        std::replace(text.begin(), text.end(), '\n', ' ');
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST(Fixtures, HalftoneDefaultPixelOneWithOrIsBlack)
{
    NEED_PEERS();
    std::string const dir = Scratch();
    std::string bytes;
    Document* doc;
    Page const ours = DecodeFixture("halftone_defpixel_or", dir, &doc, &bytes);
    delete doc;
    // the 50 x 40 region at (3, 2) is black everywhere
    Page const region = Crop(ours, 3, 53, 2, 42);
    // The crop is 50 pixels wide, so its rows are (50 + 7) / 8 = 7 bytes, hence y * 7. The inner
    // loop stops at the width and leaves the 6 padding bits out. ASSERT ends the test at the first
    // white pixel instead of reporting up to 2000 of them.
    for (uint64_t y = 0; y < region.height; ++y)
        for (uint64_t x = 0; x < region.width; ++x)
            ASSERT_TRUE(static_cast<unsigned char>(region.rows[y * 7 + x / 8]) & (0x80 >> (x % 8))) << x << "," << y;
}

TEST(Fixtures, RefusedRegionTypesArePassedOver)
{
    NEED_PEERS();
    std::string const dir = Scratch();
    std::string bytes;
    Document* doc;
    // Decoding is still expected to return 0 here: an unsupported region does not fail the page,
    // it shows only in the property and the message.
    Page const ours = DecodeFixture("refused_regions", dir, &doc, &bytes);
    // Both signs are read from the document, so these checks come before it is deleted.
    EXPECT_EQ(doc->Prop(cJB2_Prop_All_Regions_Supported), 0u);
    EXPECT_TRUE(doc->msg.Has("Unsupported generic region segment!"));
    delete doc;
    Fixture("refused_regions_control", dir);
    // The peer decodes the control fixture, and its page must match ours with the refused regions
    // passed over.
    std::vector<Page> ref = Jbig2dec(dir + "/refused_regions_control.jb2");
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_TRUE(ours == ref[0]);
}

TEST(Fixtures, MMRStripsFromLibtiffDecode)
{
    NEED_PEERS();
    if (!HaveTool("tiffcp"))
        GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
    std::string const dir = Scratch();
    // Each seed gives a separate picture, and its files carry the seed in their names so that the
    // rounds do not overwrite each other.
    for (int seed : {5, 6, 7}) {
        std::string const tif = dir + "/in" + std::to_string(seed) + ".tif";
        std::string const py = vorlex_test::Python() + " " + ShellQuote(Fixtures());
        RunCommand(py + " tiff " + std::to_string(seed) + " " + ShellQuote(tif));
        // Group 4 compression is the MMR coding under test. With 100000 rows to a strip, a picture
        // up to that height ends up in one strip, which the next command wraps as a JBIG2 file.
        RunCommand("tiffcp -c g4 -r 100000 " + ShellQuote(tif) + " " + ShellQuote(tif + ".g4.tif"));
        RunCommand(py + " tiff-strip " + ShellQuote(tif + ".g4.tif") + " " + ShellQuote(tif + ".jb2") + " 0");
        std::string const bytes = ReadFile(tif + ".jb2");
        // The results of the three commands are not looked at, so a failure in the chain shows
        // here as an empty file.
        ASSERT_FALSE(bytes.empty());
        Document doc(bytes);
        ASSERT_EQ(doc.start, 0);
        Page p;
        ASSERT_EQ(doc.Decode(0, &p), 0);
        // The picture before compression is the first reference, so our decoder is checked against
        // the source as well as against jbig2dec's reading of the wrapped strip.
        std::vector<Page> src = ParsePBMs(ReadFile(tif + ".pbm"));
        ASSERT_EQ(src.size(), 1u);
        EXPECT_TRUE(p == src[0]) << seed;
        std::vector<Page> ref = Jbig2dec(tif + ".jb2");
        ASSERT_EQ(ref.size(), 1u);
        EXPECT_TRUE(p == ref[0]) << seed;
    }
}

// ---- rectangles, export, insertion ------------------------------------------------------------

TEST(Documents, RectanglesEqualCropsOfTheWholePage)
{
    NEED_PEERS();
    std::string const dir = Scratch();
    std::string const bytes = Fixture("text_corner1", dir);
    Document doc(bytes);
    ASSERT_EQ(doc.start, 0);
    Page whole;
    ASSERT_EQ(doc.Decode(0, &whole), 0);
    // Half-open ranges on a page of 100 x 70 pixels: the whole page, eight columns across a byte
    // boundary, a single pixel, the last row, a byte-aligned column of eight, and 66 columns
    // starting at the last bit of a byte.
    struct R {
        uint64_t l, r, t, b;
    } const rects[] = {{0, 100, 0, 70}, {3, 11, 0, 70}, {13, 14, 5, 6}, {7, 100, 69, 70}, {0, 8, 10, 20}, {31, 97, 9, 61}};
    for (auto const& rc : rects) {
        Page part;
        ASSERT_EQ(doc.Decode(0, &part, rc.l, rc.r, rc.t, rc.b), 0);
        EXPECT_TRUE(part == Crop(whole, rc.l, rc.r, rc.t, rc.b)) << rc.l << " " << rc.r << " " << rc.t << " " << rc.b;
    }
    Page bad;
    // Column 101 is past the width of 100, and the range 5 to 5 is empty. Both are refused with
    // the same code.
    EXPECT_EQ(doc.Decode(0, &bad, 0, 101, 0, 70), cJB2_Error_Unsupported);
    EXPECT_EQ(doc.Decode(0, &bad, 5, 5, 0, 70), cJB2_Error_Unsupported);
    EXPECT_TRUE(doc.msg.Has("Invalid decompress region!"));
}

TEST(Documents, ExportedFilesAndInsertedPagesReadBackInJbig2dec)
{
    NEED_PEERS();
    std::string const dir = Scratch();
    std::string const a = Fixture("two_pages_globals", dir);
    std::string const b = Fixture("text_corner2", dir);
    Document da(a), db(b);
    ASSERT_EQ(da.start, 0);
    ASSERT_EQ(db.start, 0);
    // These pages are taken before anything is inserted into da and serve as the reference for all
    // that follows.
    std::vector<Page> pa = da.All(), pb = db.All();
    ASSERT_EQ(pa.size(), 2u);
    ASSERT_EQ(pb.size(), 1u);

    // format 10 of the whole document, and of page 2 alone
    std::string whole, page2;
    ASSERT_EQ(JB2_Document_Export_Document(da.h, WriteMem, &whole, cJB2_Export_Format_JBIG2), 0);
    // Page indexes count from 0, so 1 is the second page.
    ASSERT_EQ(JB2_Document_Export_Page(da.h, 1, WriteMem, &page2, cJB2_Export_Format_JBIG2), 0);
    // The file header is 13 bytes: the 8-byte signature, a flags byte of 1 for sequential order,
    // and the page count 2 as a big-endian 32-bit number. The length is passed explicitly because
    // the text contains zero bytes.
    EXPECT_EQ(whole.substr(0, 13), std::string("\x97JB2\r\n\x1a\n\x01\x00\x00\x00\x02", 13));
    vorlex_test::WriteFile(dir + "/whole.jb2", whole);
    vorlex_test::WriteFile(dir + "/page2.jb2", page2);
    std::vector<Page> rw = Jbig2dec(dir + "/whole.jb2"), rp = Jbig2dec(dir + "/page2.jb2");
    ASSERT_EQ(rw.size(), 2u);
    EXPECT_TRUE(rw[0] == pa[0]);
    EXPECT_TRUE(rw[1] == pa[1]);
    ASSERT_EQ(rp.size(), 1u);
    // A page exported alone must still decode to the same picture, so whatever it needs from the
    // rest of the document has to come along.
    EXPECT_TRUE(rp[0] == pa[1]);
    Document d2(page2);
    ASSERT_EQ(d2.start, 0);
    EXPECT_EQ(d2.Prop(cJB2_Prop_Number_Of_Pages), 1u);

    // insert the text page before page 2 of the first document, then at the front
    ASSERT_EQ(JB2_Document_Insert_Page(da.h, 1, db.h, 0), 0);
    // Inserting goes before the given index. From a0 a1, index 1 gives a0 b0 a1, and index 0 then
    // gives b0 a0 b0 a1, the order checked below.
    ASSERT_EQ(JB2_Document_Insert_Page(da.h, 0, db.h, 0), 0);
    // Index 9 is beyond the 4 pages now present; the count checked next shows that the refused
    // call added nothing.
    EXPECT_EQ(JB2_Document_Insert_Page(da.h, 9, db.h, 0), cJB2_Error_Invalid_Page_Index);
    EXPECT_EQ(da.Prop(cJB2_Prop_Number_Of_Pages), 4u);
    std::vector<Page> now = da.All();
    ASSERT_EQ(now.size(), 4u);
    EXPECT_TRUE(now[0] == pb[0]);
    EXPECT_TRUE(now[1] == pa[0]);
    EXPECT_TRUE(now[2] == pb[0]);
    EXPECT_TRUE(now[3] == pa[1]);
    std::string joined;
    ASSERT_EQ(JB2_Document_Export_Document(da.h, WriteMem, &joined, cJB2_Export_Format_JBIG2), 0);
    vorlex_test::WriteFile(dir + "/joined.jb2", joined);
    // jbig2dec numbers the pages in stream order; ours follow the page associations, and the
    // pages inserted last stand last in the stream
    std::vector<Page> rj = Jbig2dec(dir + "/joined.jb2");
    ASSERT_EQ(rj.size(), 4u);
    for (auto const& p : now) {
        // The peer's order differs from ours, so a page may match at any position.
        bool found = false;
        for (auto const& q : rj)
            found = found || p == q;
        EXPECT_TRUE(found);
    }
    // Our own reader restores the page order from the associations, so here the pages can be
    // compared index by index.
    Document back(joined);
    ASSERT_EQ(back.start, 0);
    std::vector<Page> again = back.All();
    ASSERT_EQ(again.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(again[i] == now[i]) << i;

    std::string none;
    // 7 is not an accepted format, and the PDF stream format, though it has a constant, is refused
    // when exporting a whole document.
    EXPECT_EQ(JB2_Document_Export_Document(da.h, WriteMem, &none, 7), cJB2_Error_Invalid_Export_Format);
    EXPECT_EQ(JB2_Document_Export_Document(da.h, WriteMem, &none, cJB2_Export_Format_Stream_For_PDF),
              cJB2_Error_Invalid_Export_Format);
}

// ---- PDFs wrapping the streams, decoded by poppler ---------------------------------------------

std::string Draw(Page const& page)
{
    // PDF draws an image into the unit square; this matrix scales it to one point per pixel, which
    // fills the MediaBox of the same size exactly.
    return "q " + std::to_string(page.width) + " 0 0 " + std::to_string(page.height) + " 0 0 cm /Im0 Do Q";
}

// Builds a minimal PDF with one page showing one image, whose data is the JBIG2 stream as it
// stands. No globals are referenced, so the stream must contain all its segments.
std::string PdfWithJbig2(Page const& page, std::string const& stream)
{
    // An object's number is its index plus 1, and the references inside the texts (2 0 R to 5 0 R)
    // rely on this order.
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(page.width) + " " +
            std::to_string(page.height) + "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.width) + " /Height " +
            std::to_string(page.height) + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode /Length " +
            std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        std::string("<< /Length ") + std::to_string(Draw(page).size()) + " >>\nstream\n" + Draw(page) + "\nendstream"};
    std::string pdf = "%PDF-1.5\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objs.size(); ++i) {
        // The offset is noted before the object is appended, since the table must point at its
        // first byte. The header line is 9 bytes, so object 1 starts at 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    size_t const xref = pdf.size();
    // The count includes entry 0, the head of the free list, so five objects give 6.
    pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // A table entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the
        // letter, a space and the newline.
        std::snprintf(line, sizeof(line), "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

TEST(Documents, PdfImagesOfWrappedStreamsAreOurPagesInverted)
{
    NEED_PEERS();
    if (!HaveTool("pdfimages"))
        GTEST_SKIP() << "pdfimages (poppler-utils) is not installed";
    std::string const dir = Scratch();
    // Poppler 22.12 is a second opinion only where it reads the streams as jbig2dec does: it
    // misreads the MMR and stored-bitmap cases (unknown segment types past their end) and
    // differs where instances or cells lie partly outside their region.
    for (std::string name : {"generic_t0_tpgdon", "generic_t3_at", "sd_refine_aggregate", "halftone_arith"}) {
        std::string const bytes = Fixture(name, dir);
        Document doc(bytes);
        ASSERT_EQ(doc.start, 0);
        Page p;
        ASSERT_EQ(doc.Decode(0, &p), 0);
        // the embedded stream: the file's segments without the file header
        std::string const stream = bytes.substr(13);
        vorlex_test::WriteFile(dir + "/" + name + ".pdf", PdfWithJbig2(p, stream));
        // pdfimages appends the image number to the given prefix, so the first image becomes
        // name-000.png. Its output is discarded; a failure shows when that file reads as empty.
        RunCommand("pdfimages -png " + ShellQuote(dir + "/" + name + ".pdf") + " " + ShellQuote(dir + "/" + name) +
                   " >/dev/null 2>&1");
        std::string const png = dir + "/" + name + "-000.png";
        ASSERT_FALSE(ReadFile(png).empty()) << name;
        // back to a PBM through Python's zlib: poppler writes 1-bit gray, 0 = black
        std::string const script =
            "import sys,zlib,struct\n"
            "d=open(sys.argv[1],'rb').read();i=8;idat=b'';w=h=0\n"
            "while i<len(d):\n"
            " n,t=struct.unpack('>I4s',d[i:i+8]);c=d[i+8:i+8+n];i+=12+n\n"
            " if t==b'IHDR':w,h,bd,ct=struct.unpack('>IIBB',c[:10]);assert bd==1 and ct==0\n"
            " if t==b'IDAT':idat+=c\n"
            "raw=zlib.decompress(idat);rb=(w+7)//8;out=bytearray();prev=bytearray(rb)\n"
            "for y in range(h):\n"
            " f=raw[y*(rb+1)];r=bytearray(raw[y*(rb+1)+1:(y+1)*(rb+1)])\n"
            " for k in range(rb):\n"
            "  a=r[k-1] if k else 0;b=prev[k];c=prev[k-1] if k else 0\n"
            "  if f==1:r[k]=(r[k]+a)&255\n"
            "  elif f==2:r[k]=(r[k]+b)&255\n"
            "  elif f==3:r[k]=(r[k]+(a+b)//2)&255\n"
            "  elif f==4:\n"
            "   p=a+b-c;pa,pb,pc=abs(p-a),abs(p-b),abs(p-c)\n"
            "   r[k]=(r[k]+(a if pa<=pb and pa<=pc else b if pb<=pc else c))&255\n"
            " prev=r;out+=bytes(255-x for x in r)\n"
            "sys.stdout.buffer.write(b'P4\\n%d %d\\n'%(w,h)+bytes(out))\n";
        // The script undoes the PNG row filters 1 to 4 byte by byte, each row relying on the
        // restored row above, and writes 255 - x for every byte because a set bit means black in a
        // PBM.
        vorlex_test::WriteFile(dir + "/png2pbm.py", script);
        std::vector<Page> ref = ParsePBMs(RunCommand(vorlex_test::Python() + " " + ShellQuote(dir + "/png2pbm.py") +
                                                     " " + ShellQuote(png)));
        ASSERT_EQ(ref.size(), 1u) << name;
        // poppler's inverted bits past the width are ones: compare pixel by pixel
        EXPECT_TRUE(Crop(ref[0], 0, p.width, 0, p.height) == Crop(p, 0, p.width, 0, p.height)) << name;
    }
}

} // namespace
