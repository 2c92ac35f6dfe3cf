// The public compression and document operations: property checks, the page driver, handles,
// page insertion, and the three export formats judged by jbig2dec, qpdf, poppler and mupdf.
#include "jb2_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace jb2test;
using vorlex_test::HaveTool;
using vorlex_test::ReadFile;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using vorlex_test::WriteFile;

namespace {

// GTEST_SKIP returns from the function it stands in, so this works in a test body but not in a
// helper. The argument must be a string literal, as it is joined to the text after it.
#define NEED(tool)                                                                                                   \
    do {                                                                                                             \
        if (!HaveTool(tool))                                                                                         \
            GTEST_SKIP() << tool " is not installed";                                                                \
    } while (0)

std::string Scratch() { return vorlex_test::NewScratchFolder("jbig2if"); }

// Counts live blocks, so that tests see every handle give back what it took.
struct Counter {
    // Blocks handed out and not yet returned; tests expect 0 once the last handle is closed.
    long live = 0;
    // With 2, two allocations succeed and those after them fail, because the count then stays at
    // 0.
    long failAfter = -1; // allocations left before refusing; -1 never refuses
};
// p is the Counter that the test passed along with the callbacks. The same object has to go with
// CountFree, or the balance means nothing.
void* CountAlloc(uint64_t n, void* p)
{
    auto* c = static_cast<Counter*>(p);
    if (c->failAfter == 0)
        return nullptr;
    if (c->failAfter > 0)
        --c->failAfter;
    ++c->live;
    return std::malloc(n);
}
JB2_Error CountFree(void* b, void* p)
{
    // Freeing null is answered with an error, and the balance is left alone.
    if (!b)
        return cJB2_Error_Free;
    --static_cast<Counter*>(p)->live;
    std::free(b);
    return 0;
}

// A page of text-like blobs: some shapes repeat, so symbol matching has work to do.
// With a band height, only the rows [0, band) carry glyphs (big pages stay quick to code).
Page TestPage(uint64_t w, uint64_t h, unsigned seed, uint64_t band = 0)
{
    // The same arguments give the same page. Pages narrower than 16 or lower than 19 pixels have
    // no room for a glyph and stay white, as do the one of width 1 and the one of 20 x 10 used
    // below.
    Page p;
    p.width = w;
    p.height = h;
    uint64_t const rb = (w + 7) / 8;
    p.rows.assign(rb * h, '\0');
    auto set = [&](uint64_t x, uint64_t y) {
        // Pixels outside the page are dropped, so the padding bits stay 0 and whole rows can be
        // compared with decoded ones.
        if (x < w && y < h)
            p.rows[y * rb + x / 8] = static_cast<char>(p.rows[y * rb + x / 8] | (0x80 >> (x % 8)));
    };
    // Unsigned arithmetic wraps by definition, so the sequence does not depend on the platform's
    // random functions.
    unsigned s = seed * 2654435761u + 1;
    // The result is taken from bits 8 to 23, because the lowest bits of such a generator repeat
    // after very few steps.
    auto next = [&] { return s = s * 1103515245u + 12345u, (s >> 8) & 0xFFFF; };
    // four glyph shapes
    bool glyphs[4][12][9] = {};
    // The left column and the top and bottom rows are always black, which gives each shape its
    // full 9 x 12 box. Inside, about one pixel in three is black.
    for (auto& g : glyphs)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 9; ++x)
                g[y][x] = (x == 0 || y == 0 || y == 11) ? true : (next() % 3 == 0);
    uint64_t const end = band ? band : h;
    // Cells are 16 rows by 12 columns for glyphs of 12 by 9, so at least 4 white rows and 3 white
    // columns lie between neighbours and they never join into one component.
    for (uint64_t y0 = 4; y0 + 14 < end; y0 += 16)
        for (uint64_t x0 = 4; x0 + 11 < w; x0 += 12) {
            // Of the five values, 4 means an empty cell, so the spacing is irregular.
            unsigned const k = next() % 5;
            if (k == 4)
                continue;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 9; ++x)
                    if (glyphs[k][y][x])
                        set(x0 + x, y0 + y);
        }
    return p;
}

struct Settings {
    // Pixels per metre: 11811 * 0.0254 is 299.9994, in effect 300 dpi. A value of 0 means that the
    // property is not set at all.
    uint64_t xres = 11811, yres = 11811;
    // The same values as the library's own defaults, which the first test below checks.
    uint64_t matching = 1, quality = 5, coder = 20, mode = 0;
};

// Compresses a page into a document; null on failure (the code in *pResult).
JB2_Document_Handle* Compress(Page const& page, Settings const& s = Settings(), JB2_Error* pResult = nullptr,
                              Messages* pMsg = nullptr)
{
    // Runs the full sequence of start, properties, rows and end. The first error stops the steps
    // after it but not the closing of the handle. The caller owns the returned document.
    JB2_Compress_Handle* c = nullptr;
    JB2_Error r = JB2_Compress_Start(&c, Alloc, nullptr, Free, nullptr, pMsg ? Collect : nullptr, pMsg);
    std::pair<uint64_t, uint64_t> const props[] = {{cJB2_Prop_Width, page.width},   {cJB2_Prop_Height, page.height},
                                                   {cJB2_Prop_X_Resolution, s.xres}, {cJB2_Prop_Y_Resolution, s.yres},
                                                   {cJB2_Prop_Coder, s.coder},      {cJB2_Prop_Symbol_Matching, s.matching},
                                                   {cJB2_Prop_Matching_Quality, s.quality},
                                                   {cJB2_Prop_Encoding_Mode, s.mode}};
    // The setter refuses a resolution of 0, so a zero is skipped here and the property keeps its
    // default of 0. That is how a page without resolution is made.
    for (auto const& kv : props)
        if (!r && (kv.first != cJB2_Prop_X_Resolution || kv.second) && (kv.first != cJB2_Prop_Y_Resolution || kv.second))
            r = JB2_Compress_Set_Property(c, kv.first, kv.second);
    uint64_t const rb = (page.width + 7) / 8;
    for (uint64_t y = 0; !r && y < page.height; ++y)
        r = JB2_Compress_Line(c, reinterpret_cast<unsigned char const*>(page.rows.data() + y * rb));
    JB2_Document_Handle* d = nullptr;
    if (c) {
        // Called after an error too, since it is what releases the compression handle. Its own
        // code is reported only if nothing failed earlier.
        JB2_Error const e = JB2_Compress_End(&c, &d);
        if (!r)
            r = e;
    }
    if (pResult)
        *pResult = r;
    return r ? nullptr : d;
}

// Owns the handle and closes it at the end of the scope. Two Doc objects must not hold the same
// handle, and a null handle from a failed compression is allowed.
struct Doc {
    JB2_Document_Handle* h;
    explicit Doc(JB2_Document_Handle* d) : h(d) {}
    ~Doc()
    {
        if (h)
            JB2_Document_End(&h);
    }
    // Collects the output in memory. After a failed export the string may hold a part of it, so
    // callers that expect failure look at pResult.
    std::string Export(uint64_t format, JB2_Error* pResult = nullptr)
    {
        std::string out;
        JB2_Error const r = JB2_Document_Export_Document(h, WriteMem, &out, format);
        if (pResult)
            *pResult = r;
        return out;
    }
    std::vector<Page> All()
    {
        // The document goes out as a complete file and is opened again with the decoder, so the
        // pixels are checked through the written bytes and not through the state in memory. An
        // empty result means that the file could not be opened.
        std::string const bytes = Export(cJB2_Export_Format_JBIG2);
        Document d(bytes);
        return d.start ? std::vector<Page>() : d.All();
    }
};

// A minimal reader of short-form segment headers: number, type, page association and data length.
struct Header {
    // length counts the data bytes after the header and not the header itself.
    uint32_t number, page, length;
    unsigned type;
};
std::vector<Header> Headers(std::string const& s)
{
    // Walks from header to header by jumping over the data. It expects the segments to start at
    // the first byte, so the caller cuts off a file header before.
    std::vector<Header> out;
    size_t i = 0;
    // Big-endian. The casts to uint8_t keep bytes above 127 from being sign-extended.
    auto u32 = [&](size_t at) {
        return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
               (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
    };
    // 11 is the smallest header: 4 bytes of number, 1 of flags, 1 of reference count, 1 of page
    // and 4 of length.
    while (i + 11 <= s.size()) {
        Header h;
        h.number = u32(i);
        unsigned const flags = uint8_t(s[i + 4]);
        h.type = flags & 63;
        unsigned const refs = uint8_t(s[i + 5]) >> 5;
        // The short form counts at most 4 references in the top three bits; a larger count ends
        // the walk, and what was found so far is returned.
        if (refs > 4)
            break;
        // The size of a reference depends on the segment's own number: 1 byte up to 256, 2 up to
        // 65536, else 4. Segment 3 with two references has its page field at i + 8.
        size_t j = i + 6 + refs * (h.number <= 256 ? 1 : h.number <= 65536 ? 2 : 4);
        // Bit 6 of the flags selects a page field of 4 bytes instead of 1.
        if (flags & 64) {
            h.page = u32(j);
            j += 4;
        } else {
            h.page = uint8_t(s[j]);
            j += 1;
        }
        h.length = u32(j);
        j += 4;
        out.push_back(h);
        // A length that runs past the end makes the loop condition fail.
        i = j + h.length;
    }
    return out;
}

// ---- compression properties ---------------------------------------------------------------

TEST(CompressProperties, DefaultsAndRefusals)
{
    Messages msg;
    JB2_Compress_Handle* c = nullptr;
    ASSERT_EQ(JB2_Compress_Start(&c, Alloc, nullptr, Free, nullptr, Collect, &msg), 0);
    std::map<uint64_t, uint64_t> const defaults = {{11, 0}, {12, 0}, {13, 0}, {14, 0}, {30, 20},
                                                   {40, 0}, {41, 0}, {50, 1}, {51, 5}, {60, 0}};
    for (auto const& kv : defaults) {
        // 99 is none of the defaults, so a getter that writes nothing is caught.
        uint64_t v = 99;
        EXPECT_EQ(JB2_Compress_Get_Property(c, kv.first, &v), 0) << kv.first;
        EXPECT_EQ(v, kv.second) << kv.first;
    }
    struct Refusal {
        uint64_t key, value;
        JB2_Error code;
        const char* text;
    } const refusals[] = {
        {11, 0, -11, "Width must be larger than 0!"},
        {12, 0, -11, "Height must be larger than 0!"},
        {13, 0, -11, "X Resolution must be larger than 0!"},
        {14, 0, -11, "Y Resolution must be larger than 0!"},
        {30, 15, -11, "Only MMR and Arithmetic bitmap coders supported!"},
        {40, 4, -11, "Generic template must be less than 4!"},
        {41, 4, -11, "Text template must be less than 4!"},
        {50, 3, -11, "Invalid symbol matching mode!"},
        {51, 11, -11, "Symbol matching quality must be less than or equal to 10!"},
        {60, 2, -11, "Encoding mode must be set to 0 or 1!"},
        {70, 1, -8, "Invalid property key (70)!"},
        {10, 1, -8, "Invalid property key (10)!"},
    };
    for (auto const& t : refusals) {
        msg.lines.clear();
        uint64_t before = 0, after = 0;
        // Read before and after the refused call: a refusal must leave the old value in place.
        JB2_Compress_Get_Property(c, t.key, &before);
        EXPECT_EQ(JB2_Compress_Set_Property(c, t.key, t.value), t.code) << t.key;
        EXPECT_TRUE(msg.Has(t.text)) << t.text;
        JB2_Compress_Get_Property(c, t.key, &after);
        EXPECT_EQ(before, after) << t.key;
    }
    // accepted edges
    for (auto const& kv : std::map<uint64_t, uint64_t>{{30, 10}, {40, 3}, {41, 3}, {50, 2}, {51, 10}, {60, 1}}) {
        // The largest or otherwise last values that are still accepted, next to the refused ones
        // above: template 3 against 4, quality 10 against 11.
        EXPECT_EQ(JB2_Compress_Set_Property(c, kv.first, kv.second), 0);
        uint64_t v = 0;
        JB2_Compress_Get_Property(c, kv.first, &v);
        EXPECT_EQ(v, kv.second);
    }
    msg.lines.clear();
    EXPECT_EQ(JB2_Compress_Get_Property(c, 12, nullptr), cJB2_Error_Invalid_Argument);
    EXPECT_TRUE(msg.Has("Null pointer passed to JB2_Compress_Get_Property!"));
    // Without a place for a document this simply discards the work: it succeeds although no row
    // was given, and it clears the handle.
    EXPECT_EQ(JB2_Compress_End(&c, nullptr), 0);
    EXPECT_EQ(c, nullptr);
}

TEST(CompressProperties, FirstRowChecks)
{
    Page const page = TestPage(40, 20, 1);
    {
        // lossy without matching: accepted by the setter, refused at the first row
        Settings s;
        // Each of the two values is valid by itself and the setter sees one at a time, so the
        // conflict can only be found when the first row arrives.
        s.mode = 1;
        s.matching = 0;
        Messages msg;
        JB2_Error r = 0;
        EXPECT_EQ(Compress(page, s, &r, &msg), nullptr);
        EXPECT_EQ(r, cJB2_Error_Invalid_Property_Value);
        EXPECT_TRUE(msg.Has("Lossy encoding is only possible with symbol matching!"));
    }
    {
        // no resolutions: two warnings, and the page says 0
        Settings s;
        // Missing resolutions are no error: the page is still coded and the document reports 0.
        s.xres = s.yres = 0;
        Messages msg;
        JB2_Error r = 0;
        Doc d(Compress(page, s, &r, &msg));
        ASSERT_EQ(r, 0);
        int warnings = 0;
        // Messages with empty text are left out of the count, so only lines that say something are
        // compared with the expected two.
        for (auto const& l : msg.lines)
            warnings += l.first == cJB2_Message_Warning && !l.second.empty();
        EXPECT_EQ(warnings, 2);
        EXPECT_TRUE(msg.Has("X Resolution is set to 0 dpm!"));
        EXPECT_TRUE(msg.Has("Y Resolution is set to 0 dpm!"));
        // Preset to something other than the expected 0.
        uint64_t v = 7;
        EXPECT_EQ(JB2_Document_Get_Property(d.h, cJB2_Prop_X_Resolution, &v), 0);
        EXPECT_EQ(v, 0u);
    }
    {
        // no width
        Messages msg;
        JB2_Compress_Handle* c = nullptr;
        ASSERT_EQ(JB2_Compress_Start(&c, Alloc, nullptr, Free, nullptr, Collect, &msg), 0);
        unsigned char row[8] = {};
        EXPECT_EQ(JB2_Compress_Line(c, row), cJB2_Error_Invalid_Property_Value);
        EXPECT_TRUE(msg.Has("Width must be larger than 0!"));
        // The width is still missing, yet the code is now that of the null buffer: the pointer is
        // checked before the properties.
        EXPECT_EQ(JB2_Compress_Line(c, nullptr), cJB2_Error_Invalid_Argument);
        EXPECT_TRUE(msg.Has("Empty line buffer passed to JB2_Compress_Line!"));
        JB2_Compress_End(&c, nullptr);
    }
}

TEST(CompressProperties, PageFlagsFollowTheEncodingMode)
{
    Page const page = TestPage(60, 40, 8);
    // Mode 0 comes again after mode 1 to show that nothing carries over from one handle to the
    // next.
    for (uint64_t mode : {0, 1, 0}) {
        Settings s;
        s.mode = mode;
        Doc d(Compress(page, s));
        ASSERT_NE(d.h, nullptr);
        std::string const file = d.Export(cJB2_Export_Format_JBIG2);
        // file header of 13 bytes, the page information header of 11, then width, height and
        // both resolutions before the flags
        ASSERT_GT(file.size(), 41u);
        // The fifth header byte holds the type in its low six bits. Comparing the whole byte with
        // 48 also requires a one-byte page field, on which the offsets below depend.
        EXPECT_EQ(static_cast<unsigned char>(file[13 + 4]), 48u);
        // Four fields of 4 bytes make 16, so the flags are at 13 + 11 + 16 = 40. Lossless mode
        // sets the lowest bit, lossy mode leaves it clear.
        EXPECT_EQ(static_cast<unsigned char>(file[13 + 11 + 16]), mode ? 0x50u : 0x51u) << mode;
        // the file closes with end of page and end of file
        std::vector<Header> const hs = Headers(file.substr(13));
        ASSERT_GE(hs.size(), 3u);
        // 49 is end of page and 51 end of file; the order matters, since the page has to be closed
        // inside the file.
        EXPECT_EQ(hs[hs.size() - 2].type, 49u);
        EXPECT_EQ(hs.back().type, 51u);
        // Only lossless mode promises the exact pixels; with lossy matching a symbol may stand in
        // for a similar one.
        if (!mode) {
            std::vector<Page> back = d.All();
            ASSERT_EQ(back.size(), 1u);
            EXPECT_TRUE(back[0] == page);
        }
    }
}

TEST(CompressProperties, ClosedAfterFirstRowAndRowsBeyondThePage)
{
    Messages msg;
    Counter cnt;
    JB2_Compress_Handle* c = nullptr;
    ASSERT_EQ(JB2_Compress_Start(&c, CountAlloc, &cnt, CountFree, &cnt, Collect, &msg), 0);
    // Key 11 is the width and key 12 the height: two rows of 16 pixels, 2 bytes each.
    ASSERT_EQ(JB2_Compress_Set_Property(c, 11, 16), 0);
    ASSERT_EQ(JB2_Compress_Set_Property(c, 12, 2), 0);
    unsigned char row[2] = {0xF0, 0x0F};
    ASSERT_EQ(JB2_Compress_Line(c, row), 0);
    EXPECT_EQ(JB2_Compress_Set_Property(c, 12, 5), cJB2_Error_Compression_Started);
    EXPECT_TRUE(msg.Has("Compression has started and properties cannot now be altered!"));
    // one row short: no document, and the handle is gone all the same
    JB2_Document_Handle* d = reinterpret_cast<JB2_Document_Handle*>(&msg);
    msg.lines.clear();
    // d was preset to a pointer that is not a document, so the null check below proves that the
    // failed call cleared it.
    EXPECT_EQ(JB2_Compress_End(&c, &d), cJB2_Error_Compression_Not_Finished);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(c, nullptr);
    // long texts come in lines of at most 67 characters
    std::string joined;
    // The expected text has 68 characters, one more than fits in a line, so it arrives in two
    // pieces. Joining them with a space restores it.
    for (auto const& l : msg.lines)
        joined += l.second + " ";
    EXPECT_NE(joined.find("Unable to create document handle : Compression has not yet finished!"), std::string::npos)
        << joined;
    // Nothing may stay allocated although no document came out.
    EXPECT_EQ(cnt.live, 0);

    ASSERT_EQ(JB2_Compress_Start(&c, CountAlloc, &cnt, CountFree, &cnt, Collect, &msg), 0);
    JB2_Compress_Set_Property(c, 11, 16);
    JB2_Compress_Set_Property(c, 12, 2);
    ASSERT_EQ(JB2_Compress_Line(c, row), 0);
    ASSERT_EQ(JB2_Compress_Line(c, row), 0);
    msg.lines.clear();
    // A third row for a page of two is refused, but it does not spoil the page: the end call still
    // succeeds and the two rows decode as given.
    EXPECT_EQ(JB2_Compress_Line(c, row), cJB2_Error_Internal);
    EXPECT_TRUE(msg.Has("Error compressing line!"));
    ASSERT_EQ(JB2_Compress_End(&c, &d), 0);
    ASSERT_NE(d, nullptr);
    {
        // Takes over d in a block of its own, so that the document is closed before the balance is
        // checked.
        Doc doc(d);
        std::vector<Page> pages = doc.All();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].rows, std::string("\xF0\x0F\xF0\x0F", 4));
    }
    // the document held the last references: everything is back
    EXPECT_EQ(cnt.live, 0);
}

class CompressRoundTrip : public testing::TestWithParam<std::tuple<uint64_t, uint64_t, uint64_t>> {};

TEST_P(CompressRoundTrip, DecodesToThePage)
{
    // The width also serves as the seed, so each width has its own glyphs, while the matching
    // modes and coders are compared on the same page.
    auto const [matching, coder, width] = GetParam();
    Page const page = TestPage(width, 70, static_cast<unsigned>(width));
    Settings s;
    s.matching = matching;
    s.coder = coder;
    JB2_Error r = 0;
    Doc d(Compress(page, s, &r));
    ASSERT_EQ(r, 0);
    std::vector<Page> pages = d.All();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0] == page);
    uint64_t v = 0;
    EXPECT_EQ(JB2_Document_Get_Property(d.h, cJB2_Prop_Width, &v), 0);
    EXPECT_EQ(v, width);
}

// 18 combinations. Width 1 is a blank page one pixel wide, 93 leaves 3 padding bits in the last
// byte of a row, and 200 fills its bytes exactly.
INSTANTIATE_TEST_SUITE_P(Jbig2, CompressRoundTrip,
                         testing::Combine(testing::Values(0, 1, 2), testing::Values(10, 20),
                                          testing::Values(1, 93, 200)));

// ---- handles --------------------------------------------------------------------------------

TEST(Handles, ChecksInOrderAndFailedStartsLeaveNull)
{
    // The codes give the order of the checks: the place for the handle first, then the allocator,
    // then the release function, and for documents the read function last. Each call leaves out
    // more than it is tested for or just the one item, and the first gap decides.
    EXPECT_EQ(JB2_Compress_Start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    JB2_Compress_Handle* c = reinterpret_cast<JB2_Compress_Handle*>(&c);
    EXPECT_EQ(JB2_Compress_Start(&c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(JB2_Compress_Start(&c, Alloc, nullptr, nullptr, nullptr, nullptr, nullptr), -3);
    JB2_Document_Handle* d = nullptr;
    EXPECT_EQ(JB2_Document_Start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(JB2_Document_Start(&d, nullptr, nullptr, Free, nullptr, ReadMem, nullptr, nullptr, nullptr), -2);
    EXPECT_EQ(JB2_Document_Start(&d, Alloc, nullptr, nullptr, nullptr, ReadMem, nullptr, nullptr, nullptr), -3);
    EXPECT_EQ(JB2_Document_Start(&d, Alloc, nullptr, Free, nullptr, nullptr, nullptr, nullptr, nullptr), -4);
    // every allocation refused: the message callback hears it directly, the handle stays null
    for (long n : {0L, 1L, 2L, 3L}) {
        // Up to three allocations succeed and the start must still fail, so the cleanup is tried
        // at four different depths.
        Counter cnt;
        cnt.failAfter = n;
        Messages msg;
        // Starts as a pointer that is not a handle, so the test sees the failing call set it to
        // null.
        c = reinterpret_cast<JB2_Compress_Handle*>(&msg);
        EXPECT_LT(JB2_Compress_Start(&c, CountAlloc, &cnt, CountFree, &cnt, Collect, &msg), 0) << n;
        EXPECT_EQ(c, nullptr);
        // Whatever had been allocated before the refusal was given back.
        EXPECT_EQ(cnt.live, 0) << n;
        if (n == 0) {
            EXPECT_TRUE(msg.Has("Unable to create compression handle"));
        }
    }
}

TEST(Handles, NullAndWrongKindAnswerMinusOne)
{
    JB2_Compress_Handle* c = nullptr;
    ASSERT_EQ(JB2_Compress_Start(&c, Alloc, nullptr, Free, nullptr, nullptr, nullptr), 0);
    Page const page = TestPage(20, 10, 3);
    Doc d(Compress(page));
    ASSERT_NE(d.h, nullptr);
    // Both are live handles under the wrong type: the functions have to recognise the kind from
    // the object itself, as the pointer is not null.
    auto* cAsD = reinterpret_cast<JB2_Document_Handle*>(c);
    auto* dAsC = reinterpret_cast<JB2_Compress_Handle*>(d.h);
    uint64_t v;
    unsigned char row[4] = {};
    std::string out;
    EXPECT_EQ(JB2_Compress_Set_Property(nullptr, 11, 1), -1);
    EXPECT_EQ(JB2_Compress_Set_Property(dAsC, 11, 1), -1);
    EXPECT_EQ(JB2_Compress_Get_Property(dAsC, 11, &v), -1);
    EXPECT_EQ(JB2_Compress_Line(dAsC, row), -1);
    // The refused call must neither close the document nor harm it: d still owns it and closes it
    // at the end of the test.
    EXPECT_EQ(JB2_Compress_End(&dAsC, nullptr), -1);
    EXPECT_EQ(JB2_Compress_End(nullptr, nullptr), -1);
    EXPECT_EQ(JB2_Document_Get_Property(cAsD, 10, &v), -1);
    EXPECT_EQ(JB2_Document_Set_Page(cAsD, 0), -1);
    EXPECT_EQ(JB2_Document_Export_Document(cAsD, WriteMem, &out, 10), -1);
    // Both positions are tried, the source as well as the target of an insertion.
    EXPECT_EQ(JB2_Document_Insert_Page(d.h, 0, cAsD, 0), -1);
    EXPECT_EQ(JB2_Document_Insert_Page(cAsD, 0, d.h, 0), -1);
    EXPECT_EQ(JB2_Document_End(&cAsD), -1);
    // A refused export does not reach the write callback.
    EXPECT_TRUE(out.empty());
    // The handle survived the refused calls above and closes normally.
    EXPECT_EQ(JB2_Compress_End(&c, nullptr), 0);
}

// ---- documents from pages --------------------------------------------------------------------

TEST(Documents, InsertedPagesShareSegmentsAndExportPageByPage)
{
    // Widths 64, 90 and 17 leave 0, 6 and 7 padding bits, and the sizes differ, so mixed-up pages
    // would be noticed.
    std::vector<Page> pages = {TestPage(64, 40, 1), TestPage(90, 33, 2), TestPage(17, 50, 3)};
    Counter cnt;
    // all three compressed with one allocator, so that the count covers the shared segments
    auto compress = [&](Page const& p) {
        // Written out rather than done with Compress, because that helper always uses the plain
        // allocator.
        JB2_Compress_Handle* c = nullptr;
        EXPECT_EQ(JB2_Compress_Start(&c, CountAlloc, &cnt, CountFree, &cnt, nullptr, nullptr), 0);
        JB2_Compress_Set_Property(c, 11, p.width);
        JB2_Compress_Set_Property(c, 12, p.height);
        JB2_Compress_Set_Property(c, 13, 11811);
        JB2_Compress_Set_Property(c, 14, 11811);
        uint64_t const rb = (p.width + 7) / 8;
        for (uint64_t y = 0; y < p.height; ++y)
            EXPECT_EQ(JB2_Compress_Line(c, reinterpret_cast<unsigned char const*>(p.rows.data() + y * rb)), 0);
        JB2_Document_Handle* d = nullptr;
        EXPECT_EQ(JB2_Compress_End(&c, &d), 0);
        return d;
    };
    {
        Doc doc(compress(pages[0]));
        ASSERT_NE(doc.h, nullptr);
        for (size_t i = 1; i < pages.size(); ++i) {
            JB2_Document_Handle* one = compress(pages[i]);
            ASSERT_NE(one, nullptr);
            // The target position is zero-based, so i, the present number of pages, appends. The
            // last argument picks page 0 of the source.
            EXPECT_EQ(JB2_Document_Insert_Page(doc.h, i, one, 0), 0);
            // the source may go at once
            EXPECT_EQ(JB2_Document_End(&one), 0);
        }
        uint64_t n = 0;
        EXPECT_EQ(JB2_Document_Get_Property(doc.h, cJB2_Prop_Number_Of_Pages, &n), 0);
        EXPECT_EQ(n, 3u);
        std::vector<Page> back = doc.All();
        ASSERT_EQ(back.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(back[i] == pages[i]) << i;
        // An independent decoder reads the same file, so an error shared by this encoder and
        // decoder would still show.
        if (HaveTool("jbig2dec")) {
            std::string const dir = Scratch();
            WriteFile(dir + "/all.jb2", doc.Export(cJB2_Export_Format_JBIG2));
            std::vector<Page> ref = Jbig2dec(dir + "/all.jb2");
            ASSERT_EQ(ref.size(), 3u);
            for (size_t i = 0; i < 3; ++i)
                EXPECT_TRUE(ref[i] == pages[i]) << i;
            // one page as an embedded stream
            std::string stream;
            // Page index 1 is the second page, hence the comparison with pages[1].
            EXPECT_EQ(JB2_Document_Export_Page(doc.h, 1, WriteMem, &stream, cJB2_Export_Format_Stream_For_PDF), 0);
            WriteFile(dir + "/p1.jb2", stream);
            // The empty name means no globals file, and true says that the input is an embedded
            // stream without file header.
            ref = Jbig2dec(dir + "/p1.jb2", std::string(), true);
            ASSERT_EQ(ref.size(), 1u);
            EXPECT_TRUE(ref[0] == pages[1]);
        }
        // a stream of a three-page document is refused
        JB2_Error r = 0;
        // The stream format has room for one page only; Export_Page above is the way to take a
        // single page from a longer document.
        doc.Export(cJB2_Export_Format_Stream_For_PDF, &r);
        EXPECT_EQ(r, cJB2_Error_Invalid_Export_Format);
    }
    // The document was closed with the block above. A count over 0 would mean that a shared
    // segment was not released, and one below 0 that it was released twice.
    EXPECT_EQ(cnt.live, 0);
}

TEST(Documents, StreamForPdfDecodesWithJbig2dec)
{
    if (!HaveTool("jbig2dec"))
        GTEST_SKIP() << "jbig2dec is not installed";
    std::string const dir = Scratch();
    for (uint64_t matching : {0, 1, 2}) {
        Settings s;
        s.matching = matching;
        // 301 pixels leave 3 padding bits in each row. The seed changes with the matching mode, so
        // each mode codes a page of its own.
        Page const page = TestPage(301, 120, static_cast<unsigned>(matching + 7));
        Doc d(Compress(page, s));
        ASSERT_NE(d.h, nullptr);
        std::string const stream = d.Export(cJB2_Export_Format_Stream_For_PDF);
        // no file header, no end of page or end of file: the stream ends with region data
        ASSERT_GT(stream.size(), 11u);
        // The first eight bytes must not be the signature of a JBIG2 file; the length is given
        // because the comparison is over raw bytes.
        EXPECT_NE(stream.substr(0, 8), std::string("\x97JB2\r\n\x1A\n", 8));
        std::string const path = dir + "/s" + std::to_string(matching) + ".jb2";
        WriteFile(path, stream);
        std::vector<Page> ref = Jbig2dec(path, std::string(), true);
        ASSERT_EQ(ref.size(), 1u) << matching;
        EXPECT_TRUE(ref[0] == page) << matching;
    }
}

// ---- PDF output -------------------------------------------------------------------------------

std::string Format(const char* fmt, double a, double b)
{
    // Room for the short matrix line used below; a longer text would be cut by snprintf, not
    // written past the end.
    char buf[128];
    std::snprintf(buf, sizeof(buf), fmt, a, b);
    return buf;
}

TEST(PdfOutput, OnePageLayoutByteForByte)
{
    // Glyphs only in the first 100 rows: the page keeps its A4 size at 300 dpi but is quick to
    // code.
    Page const page = TestPage(2480, 3508, 5, 100);
    Doc d(Compress(page));
    ASSERT_NE(d.h, nullptr);
    // The page's stream, exported separately, becomes part of the expected file below, so the PDF
    // has to embed exactly these bytes.
    std::string const stream = d.Export(cJB2_Export_Format_Stream_For_PDF);
    std::string const pdf = d.Export(cJB2_Export_Format_PDF);
    ASSERT_GT(pdf.size(), 21u);
    // the header: version line, then a comment of ten bytes above 127
    EXPECT_EQ(pdf.substr(0, 10), "%PDF-1.4\n%");
    for (int i = 10; i < 20; ++i)
        EXPECT_GE(static_cast<unsigned char>(pdf[i]), 128u);
    EXPECT_EQ(pdf[20], '\n');
    // The header is taken from the output itself, since the ten high bytes are only required to be
    // above 127. From here on, the expected file is built independently.
    std::string expect = pdf.substr(0, 21);
    std::map<int, size_t> offsets;
    // Notes the offset before appending, so the cross-reference table can be written from the true
    // positions. The calls follow the order in the file, 3, 4, 5, 6, 1, 2, which is not the order
    // of the numbers.
    auto obj = [&](int n, std::string const& body) {
        offsets[n] = expect.size();
        expect += std::to_string(n) + " 0 obj\n" + body + "endobj\n";
    };
    obj(3, "  << /Type             /XObject\n     /Subtype          /Image\n     /Width            2480\n"
           "     /Height           3508\n     /BitsPerComponent 1\n     /ColorSpace       /DeviceGray\n"
           "     /Length           " +
               std::to_string(stream.size()) + "\n     /Filter           [/JBIG2Decode]\n  >>\nstream\n" + stream +
               "endstream\n");
    obj(4, "  << /XObject << /ImM 3 0 R >> >>\n");
    // 2480 * 72 / 299.9994 gives 595.20 and 3508 gives 841.92, the page size in points.
    std::string const content = "  q\n    595.20 0 0 841.92 0 0 cm\n    /ImM Do\n  Q\n";
    obj(5, "  << /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream\n");
    obj(6, "  << /Type       /Page\n     /Parent     2 0 R \n     /MediaBox   [0 0 595.20 841.92]\n"
           "     /Resources  4 0 R\n     /Contents   5 0 R\n  >>\n");
    obj(1, "  << /Type       /Catalog\n     /Pages      2 0 R \n  >>\n");
    obj(2, "  << /Type       /Pages\n     /Kids     [ 6 0 R\n               ]\n     /Count      1\n  >>\n");
    size_t const xref = expect.size();
    // Seven entries: the free entry 0 and the objects 1 to 6.
    expect += "xref\n0 7\n0000000000 65535 f \n";
    for (int n = 1; n < 7; ++n) {
        char e[32];
        // Each entry is exactly 20 bytes long, with a space before the line feed. Readers find an
        // entry by multiplying, so the width must not change.
        std::snprintf(e, sizeof(e), "%010ld %05ld %c \n", static_cast<long>(offsets[n]), 0L, 'n');
        expect += e;
    }
    expect += "trailer\n  << /Size       7\n     /Root       1 0 R\n  >>\nstartxref\n" + std::to_string(xref) +
              "\n%%EOF\n";
    EXPECT_EQ(offsets[3], 21u);
    // Finds the first differing byte, so a failure prints a short piece from both files and not
    // two whole ones full of binary data.
    size_t diff = 0;
    while (diff < pdf.size() && diff < expect.size() && pdf[diff] == expect[diff])
        ++diff;
    EXPECT_TRUE(pdf == expect) << "our PDF differs from the layout at byte " << diff << ": "
                               << pdf.substr(diff, 60) << " / expected " << expect.substr(diff, 60);
    if (HaveTool("pdfinfo")) {
        std::string const dir = Scratch();
        WriteFile(dir + "/one.pdf", pdf);
        std::string const info = RunCommand("pdfinfo " + ShellQuote(dir + "/one.pdf") + " 2>&1");
        // pdfinfo drops the trailing zero, so 595.20 appears as 595.2.
        EXPECT_NE(info.find("595.2 x 841.92 pts"), std::string::npos) << info;
    }
}

TEST(PdfOutput, PageSizesInSinglePrecision)
{
    struct Case {
        uint64_t w, h, res;
        const char* media;
    } const cases[] = {
        {2480, 3508, 11811, "[0 0 595.20 841.92]"},
        {2480, 3508, 0, "[0 0 2480.00 3508.00]"},
        {1728, 2200, 7874, "[0 0 622.08 792.00]"},
    };
    for (auto const& c : cases) {
        Page page;
        page.width = c.w;
        page.height = c.h;
        page.rows.assign((c.w + 7) / 8 * c.h, '\0');
        // One black pixel in the top left corner, so that the page is not blank.
        page.rows[0] = '\x80';
        Settings s;
        s.xres = s.yres = c.res;
        Doc d(Compress(page, s));
        ASSERT_NE(d.h, nullptr);
        std::string const pdf = d.Export(cJB2_Export_Format_PDF);
        EXPECT_NE(pdf.find(std::string("/MediaBox   ") + c.media), std::string::npos) << c.media;
        // Computed in float like the expected output, so that the second decimal rounds in the
        // same way. Without a resolution 72 dpi is assumed and a pixel becomes a point; 7874 per
        // metre gives 199.9996 dpi, and 1728 pixels become 622.08 points.
        float const dpi = c.res ? static_cast<float>(c.res) * 0.0254f : 72.0f;
        std::string const cm = Format("    %.2f 0 0 %.2f 0 0 cm\n", static_cast<float>(c.w) * 72.0f / dpi,
                                      static_cast<float>(c.h) * 72.0f / dpi);
        EXPECT_NE(pdf.find(cm), std::string::npos) << cm;
    }
}


// A gray page as PGM: width, height and one byte per pixel.
struct Gray {
    // Stays 0 when the data could not be parsed, so a comparison of sizes fails in the caller.
    uint64_t width = 0, height = 0;
    std::string px;
};
Gray ParsePGM(std::string const& d)
{
    // %n stores how many characters the header took and is not part of the returned count of 3. It
    // stays 0 if scanning stops early, which the second condition catches.
    Gray g;
    unsigned long w = 0, h = 0, max = 0;
    int used = 0;
    if (std::sscanf(d.c_str(), "P5 %lu %lu %lu%n", &w, &h, &max, &used) != 3 || used <= 0)
        return g;
    g.width = w;
    g.height = h;
    // Exactly one whitespace byte separates the header from the pixels. It is skipped by counting,
    // since the first pixel may itself look like whitespace.
    g.px = d.substr(static_cast<size_t>(used) + 1);
    return g;
}

// Pages drawn by mupdf equal the bitmaps; poppler's renderer draws the page at the bitmap's
// size (it smooths and places image pixels with its own rounding, so its pixels are not
// compared). Poppler's decoder (pdfimages) must give the bitmaps when popplerDecodes is set.
void CheckRenderers(std::string const& dir, std::string const& pdf, std::vector<Page> const& pages, int dpi,
                    bool popplerDecodes)
{
    // dpi has to be the resolution at which the page comes out at the bitmap's size: 72 for pages
    // without one, 300 for those of 300 dpi. An ASSERT in here leaves only this function, not the
    // calling test.
    std::string const path = dir + "/doc.pdf";
    WriteFile(path, pdf);
    // Preset to a failure, so that a command which never reports a status does not pass.
    int status = -1;
    RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0) << "qpdf --check";
    std::string const list = RunCommand("pdfimages -list " + ShellQuote(path) + " 2>&1");
    size_t found = 0;
    // One hit for each image in the list, so the total has to equal the number of pages.
    for (size_t at = list.find("jbig2"); at != std::string::npos; at = list.find("jbig2", at + 1))
        ++found;
    EXPECT_EQ(found, pages.size()) << list;
    EXPECT_NE(list.find("gray    1   1  jbig2"), std::string::npos) << list;
    std::string const r = std::to_string(dpi);
    for (size_t i = 0; i < pages.size(); ++i) {
        Page const& want = pages[i];
        std::string const n = std::to_string(i + 1);
        // The tools count pages from 1, while the vector starts at 0.
        RunCommand("mutool draw -q -r " + r + " -c mono -o " + ShellQuote(dir + "/mu" + n + ".pbm") + " " +
                   ShellQuote(path) + " " + n + " >/dev/null 2>&1");
        std::vector<Page> b = ParsePBMs(ReadFile(dir + "/mu" + n + ".pbm"));
        ASSERT_EQ(b.size(), 1u) << "mutool page " << n;
        EXPECT_TRUE(b[0] == want) << "mutool page " << n;
        RunCommand("pdfimages -f " + n + " -l " + n + " " + ShellQuote(path) + " " + ShellQuote(dir + "/img" + n) +
                   " >/dev/null 2>&1");
        // pdfimages appends a running number to the name it is given; with one image on the page
        // the file is -000.
        std::vector<Page> c = ParsePBMs(ReadFile(dir + "/img" + n + "-000.pbm"));
        ASSERT_EQ(c.size(), 1u) << "pdfimages page " << n;
        // Even without the pixel comparison, poppler must have produced one image for the page.
        if (popplerDecodes) {
            EXPECT_TRUE(c[0] == want) << "pdfimages page " << n;
        }
        // With -singlefile the output name carries no page number, so the .pgm can be opened by
        // the name given here.
        RunCommand("pdftoppm -gray -r " + r + " -f " + n + " -l " + n + " -singlefile " + ShellQuote(path) + " " +
                   ShellQuote(dir + "/pop" + n) + " >/dev/null 2>&1");
        Gray const g = ParsePGM(ReadFile(dir + "/pop" + n + ".pgm"));
        ASSERT_EQ(g.width, want.width) << "pdftoppm page " << n;
        ASSERT_EQ(g.height, want.height) << "pdftoppm page " << n;
    }
}

TEST(PdfOutput, MupdfDrawsA300DpiPageAtItsSize)
{
    NEED("mutool");
    // 600 pixels at 299.9994 dpi are written as 144.00 points, which at 300 dpi are 600 pixels
    // again. The bitmaps can therefore be compared bit by bit.
    Page const page = TestPage(600, 400, 21);
    Doc d(Compress(page));
    ASSERT_NE(d.h, nullptr);
    std::string const dir = Scratch();
    WriteFile(dir + "/p.pdf", d.Export(cJB2_Export_Format_PDF));
    RunCommand("mutool draw -q -r 300 -c mono -o " + ShellQuote(dir + "/p.pbm") + " " + ShellQuote(dir + "/p.pdf") +
               " 1 >/dev/null 2>&1");
    std::vector<Page> b = ParsePBMs(ReadFile(dir + "/p.pbm"));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_TRUE(b[0] == page);
}

TEST(PdfOutput, PeersCheckAndRenderWithoutGlobals)
{
    NEED("qpdf");
    NEED("pdfimages");
    NEED("pdftoppm");
    NEED("mutool");
    std::vector<Page> pages = {TestPage(600, 400, 11), TestPage(300, 240, 12)};
    Settings s0;
    // Without resolution a pixel is a point, so the renderers below run at 72 dpi.
    s0.xres = s0.yres = 0;
    Doc doc(Compress(pages[0], s0));
    ASSERT_NE(doc.h, nullptr);
    JB2_Document_Handle* two = Compress(pages[1], s0);
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(JB2_Document_Insert_Page(doc.h, 1, two, 0), 0);
    JB2_Document_End(&two);
    // Kept for comparison: the PDF export has to number the pages of its streams anew, and that
    // must not show in the document afterwards.
    std::string const before = doc.Export(cJB2_Export_Format_JBIG2);
    std::string const pdf = doc.Export(cJB2_Export_Format_PDF);
    // the document is as it was: page 2 keeps its page association
    EXPECT_TRUE(doc.Export(cJB2_Export_Format_JBIG2) == before);
    // the stream of page 2 says page 1 in every header
    size_t const at = pdf.find("4 0 obj\n"), s = pdf.find("stream\n", pdf.find("/Filter", pdf.find("7 0 obj\n")));
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(s, std::string::npos);
    // The search starts at the stream of object 7, the image of the second page: the first page
    // takes objects 3 to 6, the second 7 to 10.
    size_t const e = pdf.find("endstream\n", s);
    // 7 is the length of the word stream with its line feed, so the walk starts at the first
    // segment header.
    std::vector<Header> hs = Headers(pdf.substr(s + 7, e - s - 7));
    ASSERT_FALSE(hs.empty());
    for (auto const& h : hs) {
        // In an embedded stream the page is number 1 whatever its place in the document, and the
        // segments for end of page and end of file are left out.
        EXPECT_EQ(h.page, 1u);
        EXPECT_NE(h.type, 49u);
        EXPECT_NE(h.type, 51u);
    }
    // Ten objects and the free entry 0.
    EXPECT_NE(pdf.find("xref\n0 11\n"), std::string::npos) << pdf.substr(pdf.size() - 300);
    CheckRenderers(Scratch(), pdf, pages, 72, true);
}

TEST(PdfOutput, PeersCheckAndRenderWithGlobals)
{
    NEED("qpdf");
    NEED("pdfimages");
    NEED("pdftoppm");
    NEED("mutool");
    std::string const data = vorlex_test::SharedTestData("jbig2");
    if (data.empty())
        GTEST_SKIP() << "shared JBIG2 test data not present";
    // an embedded page whose symbols live in a global dictionary, twice
    std::string const bytes = ReadFile(data + "/21.glob") + ReadFile(data + "/21.jb2");
    // Both documents read the same bytes, so the pages they hold rely on the same global
    // dictionary.
    Document first(bytes), second(bytes);
    ASSERT_EQ(first.start, 0);
    ASSERT_EQ(second.start, 0);
    ASSERT_EQ(JB2_Document_Insert_Page(first.h, 1, second.h, 0), 0);
    std::vector<Page> pages = first.All();
    ASSERT_EQ(pages.size(), 2u);
    std::string pdf;
    ASSERT_EQ(JB2_Document_Export_Document(first.h, WriteMem, &pdf, cJB2_Export_Format_PDF), 0);
    // Object 3 is now the dictionary stream, which moves the images to 4 and 8 and brings the
    // table to 12 entries.
    EXPECT_NE(pdf.find("3 0 obj\n  << /Length "), std::string::npos);
    size_t refs = 0;
    std::string const parms = "     /DecodeParms     [ << /JBIG2Globals 3 0 R >>]\n";
    for (size_t at = pdf.find(parms); at != std::string::npos; at = pdf.find(parms, at + 1))
        ++refs;
    // Both pages point to the same object: the dictionary is written once and shared.
    EXPECT_EQ(refs, 2u);
    EXPECT_NE(pdf.find("4 0 obj\n  << /Type             /XObject"), std::string::npos);
    EXPECT_NE(pdf.find("8 0 obj\n  << /Type             /XObject"), std::string::npos);
    EXPECT_NE(pdf.find("xref\n0 12\n"), std::string::npos);
    // 614.40 by 791.04 points are 2560 by 3296 pixels at 300 dpi, the resolution passed to the
    // renderers.
    EXPECT_NE(pdf.find("/MediaBox   [0 0 614.40 791.04]"), std::string::npos);
    // poppler 22.12 decodes this stream differently from jbig2dec, mupdf and us
    CheckRenderers(Scratch(), pdf, pages, 300, false);
    if (HaveTool("jbig2dec")) {
        std::string const dir = Scratch();
        WriteFile(dir + "/21.glob", ReadFile(data + "/21.glob"));
        WriteFile(dir + "/21.jb2", ReadFile(data + "/21.jb2"));
        // jbig2dec takes the globals as a separate file, so the two parts are written out one by
        // one here instead of joined.
        std::vector<Page> ref = Jbig2dec(dir + "/21.jb2", dir + "/21.glob", true);
        ASSERT_EQ(ref.size(), 1u);
        EXPECT_TRUE(ref[0] == pages[0]);
        EXPECT_TRUE(ref[0] == pages[1]);
    }
}

TEST(PdfOutput, ShortWritesFail)
{
    Doc d(Compress(TestPage(50, 30, 4)));
    ASSERT_NE(d.h, nullptr);
    // Measured with an unlimited export first, so that the limits below can be placed relative to
    // the end.
    size_t const full = d.Export(cJB2_Export_Format_PDF).size();
    // The output breaks off at the very start, inside the version line, just after the 21 bytes of
    // the header, in the middle and within the closing %%EOF. A short write has to be noticed in
    // each of these places, the last one included.
    for (size_t limit : {size_t(0), size_t(5), size_t(30), full / 2, full - 3}) {
        struct Limited {
            std::string out;
            size_t limit;
        } l{std::string(), limit};
        // Captures nothing, so it converts to the plain function pointer that the export expects;
        // its state comes in through q.
        auto w = [](unsigned char const* p, uint64_t off, uint64_t n, void* q) -> uint64_t {
            auto* x = static_cast<Limited*>(q);
            if (off >= x->limit)
                return 0;
            // Accepts the part below the limit: with limit 30, a write of 20 bytes at offset 21
            // stores 9 and returns 9, which tells the exporter that it was cut short.
            uint64_t const m = off + n > x->limit ? x->limit - off : n;
            WriteMem(p, off, m, &x->out);
            return m;
        };
        EXPECT_EQ(JB2_Document_Export_Document(d.h, w, &l, cJB2_Export_Format_PDF), cJB2_Error_Write) << limit;
    }
}

} // namespace
