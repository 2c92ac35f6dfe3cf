// The page encoder end to end: pages coded in every matching mode, coder and template, lossless
// and lossy, decoded by the codec's own decoder and by jbig2dec.
#include "jb2_encode_driver.h"
#include "jb2_test_util.h"
#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <random>

using jb2test::Page;

namespace {

// Holds all that one encoder run leaves behind, so a test can look at the error, the coded file
// and the segment counts together. Encode hands the encoder the address of messages as the context
// of its message callback.
struct Encoded {
    JB2_Error error = 0;
    std::string bytes;
    jb2enc::Stats stats;
    jb2test::Messages messages;
};

// The packed rows go to the encoder as they are, so they must follow the layout Blank sets up:
// whole bytes per row, leftmost pixel in the top bit. An encoder error is only stored, and callers
// test error before they use bytes.
Encoded Encode(Page const& p, jb2enc::Settings const& s)
{
    Encoded e;
    e.error = jb2enc::EncodePage(jb2test::Alloc, nullptr, jb2test::Free, nullptr, jb2test::Collect, &e.messages,
                                 p.width, p.height, reinterpret_cast<const unsigned char*>(p.rows.data()), s, &e.bytes,
                                 &e.stats);
    return e;
}

// Decodes page 0 only. A failure to open or decode gives an empty Page, which then shows up as a
// mismatch in the caller's comparison instead of needing an error path of its own.
Page DecodeOurs(std::string const& bytes)
{
    jb2test::Document d(bytes);
    Page out;
    if (d.start || d.Decode(0, &out))
        return Page();
    return out;
}

// The external decoder works on files, so the bytes go to disk first, under a path made from the
// name. Anything but exactly one decoded page counts as failure and yields an empty Page.
Page DecodeJbig2dec(std::string const& bytes, std::string const& name)
{
    std::string const path = vorlex_test::ScratchPath(name + ".jb2");
    vorlex_test::WriteFile(path, bytes);
    auto pages = jb2test::Jbig2dec(path);
    return pages.size() == 1 ? pages[0] : Page();
}

bool HaveJbig2dec() { return vorlex_test::HaveTool("jbig2dec"); }

// Makes an all-white page, one bit per pixel with 0 as white, each row padded to a whole byte. A
// width of 257 takes (257 + 7) / 8 = 33 bytes per row, the last one holding a single pixel.
Page Blank(uint64_t w, uint64_t h)
{
    Page p;
    p.width = w;
    p.height = h;
    p.rows.assign(static_cast<size_t>((w + 7) / 8 * h), '\0');
    return p;
}

// Blackens one pixel and ignores coordinates off the page, so the drawing helpers may run past an
// edge. For x = 10 the byte is 10 / 8 = 1 and the mask 0x80 >> 2 = 0x20. Setting a pixel twice
// changes nothing.
void Set(Page& p, uint64_t x, uint64_t y)
{
    if (x < p.width && y < p.height)
        p.rows[static_cast<size_t>(y * ((p.width + 7) / 8) + x / 8)] |= static_cast<char>(0x80 >> (x & 7));
}

// Unlike Set this does no range check, so the caller must keep x below width and y below height.
[[maybe_unused]] bool Get(Page const& p, uint64_t x, uint64_t y)
{
    return (static_cast<unsigned char>(p.rows[static_cast<size_t>(y * ((p.width + 7) / 8) + x / 8)]) >> (7 - (x & 7))) & 1;
}

// A page of repeated glyph-like shapes in lines, with a few variants per shape, specks and a rule.
Page Synthetic(uint64_t w, uint64_t h, unsigned seed)
{
    Page p = Blank(w, h);
    // The seed alone drives the generator, so a page repeats from run to run and a failing test
    // can be run again on the same input.
    std::mt19937 rng(seed);
    // shapes: 8 glyphs of 12 x 16 drawn from random strokes
    std::vector<std::vector<std::pair<int, int>>> glyphs(8);
    for (auto& g : glyphs) {
        for (int k = 0; k < 4; ++k) {
            // Each stroke is 10 pixels long and 2 thick. One that runs down wraps at row 16: from
            // y0 = 13 it covers rows 13 to 15 and then 0 to 6.
            int x0 = static_cast<int>(rng() % 10), y0 = static_cast<int>(rng() % 14);
            bool horiz = rng() & 1;
            for (int t = 0; t < 10; ++t)
                for (int d = 0; d < 2; ++d) {
                    int const x = horiz ? x0 + t % 12 : x0 + d, y = horiz ? y0 + d : (y0 + t) % 16;
                    // Cuts off horizontal strokes that leave the 12-pixel cell, for example x0 = 9
                    // keeps only columns 9 to 11. Crossing strokes may store a point twice, which
                    // Set tolerates.
                    if (x < 12 && y < 16)
                        g.emplace_back(x, y);
                }
        }
    }
    // The pitch of 14 by 22 around a 12 by 16 cell leaves two blank columns and six blank rows, so
    // neighbouring glyphs stay separate under 8-connectivity unless a speck joins them. The bound
    // on y also keeps glyphs clear of the rule at h - 2.
    for (uint64_t y = 4; y + 20 < h; y += 22)
        for (uint64_t x = 4; x + 14 < w; x += 14) {
            auto const& g = glyphs[rng() % glyphs.size()];
            for (auto const& pt : g)
                Set(p, x + static_cast<uint64_t>(pt.first), y + static_cast<uint64_t>(pt.second));
            // About one glyph in seven gets the extra pixel. If it lands on a black pixel the
            // shape stays as it was.
            if (rng() % 7 == 0) // a variant: one more pixel
                Set(p, x + rng() % 12, y + rng() % 16);
        }
    for (int k = 0; k < 20; ++k)
        Set(p, rng() % w, rng() % h);
    // The rule is one component as wide as the page, quite unlike the small glyphs that repeat.
    for (uint64_t x = 0; x < w; ++x)
        Set(p, x, h - 2);
    return p;
}

// Bundles the settings in the order the tests vary them. Coder 10 yields the MMR data that the
// Group 4 test compares, and coder 20 the arithmetic coding. Calls for lossless coding leave q at
// its default.
jb2enc::Settings Make(uint64_t mode, uint64_t lossless, uint64_t coder, uint64_t gt, uint64_t tt, uint64_t q = 5)
{
    jb2enc::Settings s;
    s.mode = mode;
    s.lossless = lossless;
    s.coder = coder;
    s.genericTemplate = gt;
    s.textTemplate = tt;
    s.quality = q;
    return s;
}


// ---- pages made at test time ---------------------------------------------------------------

std::string Scratch(std::string const& name)
{
    // The static is initialised on the first call only, so all files of one test run share a
    // single folder. Names must differ wherever two files have to exist at once.
    static std::string const dir = vorlex_test::NewScratchFolder("jb2enc");
    return dir + "/" + name;
}

bool HaveConvert() { return vorlex_test::HaveTool("convert"); }

// Runs ImageMagick's convert with the arguments and reads the PBM it writes.
Page Convert(std::string const& args, std::string const& name)
{
    std::string const out = Scratch(name + ".pbm");
    // The arguments reach the shell unquoted, so a caller must quote its own file names and text.
    // The exit status is not looked at here: failure shows as no page in the parsed output, which
    // gives an empty Page.
    vorlex_test::RunCommand("convert " + args + " " + vorlex_test::ShellQuote(out) + " >/dev/null 2>&1");
    auto pages = jb2test::ParsePBMs(vorlex_test::ReadFile(out));
    return pages.empty() ? Page() : pages[0];
}

std::string Font(std::string const& file) { return "/usr/share/fonts/truetype/liberation2/" + file; }

// Lines of words set at 300 dpi in a Liberation font (42 points is 10 points at 300 dpi).
Page TextPage(uint64_t w, uint64_t h, unsigned seed, std::string const& font = "LiberationSerif-Regular.ttf",
              int points = 42)
{
    static char const* const words[] = {"the",    "quick",  "brown",   "fox",    "jumps",  "over",   "lazy",
                                        "dog",    "while",  "seven",   "wizards", "quietly", "judge", "boxing",
                                        "matches", "of",    "jovial",  "kings",  "and",    "queens", "before",
                                        "breakfast", "JBIG2", "symbol", "region", "page",   "1998", "42"};
    std::mt19937 rng(seed);
    std::string text;
    // The line count is chosen to run past the bottom edge. At 42 points a line counts as 58
    // pixels, so a page 1200 high gets 1200 / 58 + 1 = 21 lines, and what does not fit the fixed
    // canvas is cut off.
    uint64_t const lines = h / static_cast<uint64_t>(points * 1.4) + 1;
    for (uint64_t l = 0; l < lines; ++l) {
        // The separator is a backslash followed by the letter n, two characters, which ImageMagick
        // itself turns into a line break when it annotates.
        if (l)
            text += "\\n";
        for (int k = 0; k < 12; ++k) {
            std::string wd = words[rng() % (sizeof(words) / sizeof(words[0]))];
            // The cast to unsigned char is needed because toupper is undefined for negative values
            // other than EOF. Words that begin with a digit stay as they are.
            if (k == 0)
                wd[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(wd[0])));
            text += (k ? " " : "") + wd;
        }
        text += rng() % 3 ? "." : ",";
    }
    // The text is drawn with grey, smoothed edges, and -monochrome at the end reduces them to pure
    // black and white, which gives copies of one letter slightly different outlines. Seed and size
    // go into the file name to keep pages apart.
    return Convert("-size " + std::to_string(w) + "x" + std::to_string(h) + " xc:white -font " +
                       vorlex_test::ShellQuote(Font(font)) + " -pointsize " + std::to_string(points) +
                       " -interline-spacing 6 -annotate +60+60 " + vorlex_test::ShellQuote(text) + " -monochrome",
                   "text" + std::to_string(seed) + "_" + std::to_string(w) + "x" + std::to_string(h));
}

// A photograph dithered to black and white.
Page PhotoPage(uint64_t w)
{
    // The picture named rose: is built into ImageMagick, so no image file is needed. Only the
    // width is given, and the height follows from the proportions of the picture.
    return Convert("rose: -resize " + std::to_string(w) + "x -monochrome", "photo" + std::to_string(w));
}

// Each pixel turns black with a chance of per1000 in 1000, drawn row by row. With 20 on 257 x 131
// pixels, about 670 of the 33667 are black, most of them standing alone.
Page Specks(uint64_t w, uint64_t h, unsigned seed, unsigned per1000)
{
    Page p = Blank(w, h);
    std::mt19937 rng(seed);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x)
            if (rng() % 1000 < per1000)
                Set(p, x, y);
    return p;
}

// Covers long rules that cross, a large solid area and a row of squares. The rule in column w - 1
// sets the last pixel before the row padding. At 203 x 150 the area spans columns 67 to 167 and
// rows 37 to 66. Heights of at least 30 are needed for the squares to appear.
Page RulesAndAreas(uint64_t w, uint64_t h)
{
    Page p = Blank(w, h);
    for (uint64_t x = 0; x < w; ++x) {
        Set(p, x, 3);
        Set(p, x, h / 2);
    }
    for (uint64_t y = 0; y < h; ++y) {
        Set(p, 5, y);
        Set(p, w - 1, y);
    }
    for (uint64_t y = h / 4; y < h / 4 + h / 5; ++y)
        for (uint64_t x = w / 3; x < w / 3 + w / 2; ++x)
            Set(p, x, y);
    for (uint64_t y = h - 30; y < h - 5; ++y)
        for (uint64_t x = 10; x < w - 10; x += 40)
            for (uint64_t k = 0; k < 25; ++k)
                Set(p, x + k, y);
    return p;
}

Page Filled(uint64_t w, uint64_t h)
{
    Page p = Blank(w, h);
    for (auto& c : p.rows)
        c = static_cast<char>(0xFF);
    // Filling whole bytes also blackens the padding, which must be cleared again because it is not
    // part of the picture. At width 77 five bits of the tenth byte are used, so the byte becomes
    // 0xF8.
    if (w % 8)
        for (uint64_t y = 0; y < h; ++y)
            p.rows[static_cast<size_t>(y * ((w + 7) / 8) + (w + 7) / 8 - 1)] = static_cast<char>(0xFF << (8 - w % 8));
    return p;
}

// The name labels failures and also goes into scratch file names, so it should be unique within a
// test and fit for a file name.
struct Named {
    std::string name;
    Page page;
};

// The sizes are picked for their edges: a single pixel, one column, one row, widths that are not a
// multiple of 8, and pages with no black or no white at all. Three more pages join when
// ImageMagick is there.
std::vector<Named> SmallPages()
{
    std::vector<Named> v;
    v.push_back({"synthetic", Synthetic(300, 200, 1)});
    v.push_back({"specks", Specks(257, 131, 7, 20)});
    v.push_back({"rules", RulesAndAreas(203, 150)});
    v.push_back({"one_wide", Specks(1, 300, 3, 400)});
    v.push_back({"one_high", Specks(300, 1, 4, 400)});
    v.push_back({"one_black", Filled(1, 1)});
    v.push_back({"white", Blank(64, 64)});
    v.push_back({"black", Filled(77, 35)});
    if (HaveConvert()) {
        v.push_back({"photo", PhotoPage(400)});
        v.push_back({"text", TextPage(900, 300, 11)});
        v.push_back({"text_sans", TextPage(700, 250, 12, "LiberationSans-Bold.ttf", 30)});
    }
    return v;
}

// First pages of the shared real streams (300-dpi scans), decoded by jbig2dec.
std::vector<Named> ScanPages()
{
    std::vector<Named> v;
    std::string const dir = vorlex_test::SharedTestData("jbig2");
    // Without the external decoder the list is empty, and tests take an empty list as the sign to
    // skip.
    if (!HaveJbig2dec())
        return v;
    for (char const* name : {"002", "003", "005", "006", "20123110001", "20123110003"}) {
        std::string const path = dir + "/" + name + ".jb2";
        // A missing stream is passed over, so the list can be shorter than the list of names, and
        // an index into it counts only the pages found.
        if (vorlex_test::ReadFile(path).empty())
            continue;
        std::string const out = Scratch(std::string(name) + ".pbm");
        vorlex_test::RunCommand("jbig2dec -t pbm -o " + vorlex_test::ShellQuote(out) + " " +
                                vorlex_test::ShellQuote(path) + " >/dev/null 2>&1");
        auto pages = jb2test::ParsePBMs(vorlex_test::ReadFile(out));
        // A stream with several pages contributes just its first. The name stays that of the
        // stream, which the size table later uses to find the file again.
        if (!pages.empty())
            v.push_back({name, pages[0]});
    }
    return v;
}

struct Combo {
    uint64_t mode, coder, gt, tt;
};

// Leaves out settings that would change nothing: MMR has no generic template, and mode 0 writes no
// text region. Mode 0 gives 1 + 4 = 5 combinations, modes 1 and 2 give 4 + 16 = 20 each, 45 in
// all.
std::vector<Combo> EveryCombo()
{
    std::vector<Combo> v;
    for (uint64_t mode : {0, 1, 2})
        for (uint64_t coder : {10, 20})
            for (uint64_t gt = 0; gt < (coder == 20 ? 4u : 1u); ++gt)
                for (uint64_t tt = 0; tt < (mode ? 4u : 1u); ++tt)
                    v.push_back({mode, coder, gt, tt});
    return v;
}

std::string Describe(jb2enc::Settings const& s)
{
    return "mode " + std::to_string(s.mode) + (s.lossless ? " lossless" : " lossy q" + std::to_string(s.quality)) +
           " coder " + std::to_string(s.coder) + " generic template " + std::to_string(s.genericTemplate) +
           " text template " + std::to_string(s.textTemplate);
}

// Codes the page and checks that both decoders give it back exactly.
void CheckLossless(Page const& p, jb2enc::Settings const& s, std::string const& name)
{
    // The trace adds page and settings to every failure reported below it, without which a failure
    // inside the nested loops could not be told apart.
    SCOPED_TRACE(name + ": " + Describe(s));
    Encoded e = Encode(p, s);
    // A failed ASSERT leaves this function only, so the caller's loop goes on with the next
    // combination. It also keeps the decoders from being run on output of a failed encoding.
    ASSERT_EQ(e.error, 0);
    EXPECT_TRUE(DecodeOurs(e.bytes) == p);
    if (HaveJbig2dec()) {
        EXPECT_TRUE(DecodeJbig2dec(e.bytes, name) == p);
    }
}

uint64_t CountBits(std::string const& rows)
{
    uint64_t n = 0;
    // Without the cast a byte of 0x80 or more could widen to a negative int and count the sign
    // bits as well: 0xFF would give 32 instead of 8. Padding bits are counted too, so they must be
    // zero.
    for (char c : rows)
        n += static_cast<uint64_t>(__builtin_popcount(static_cast<unsigned char>(c)));
    return n;
}

// The 8-connected components of a page, labelled independently of the codec.
struct Box {
    // All four edges are inclusive, so a single pixel has left equal to right and top equal to
    // bottom.
    uint64_t left, top, right, bottom, pixels;
    std::vector<std::pair<uint64_t, uint64_t>> points;
};

// Scans the page row by row and flood-fills from each black pixel not yet seen. The explicit stack
// avoids deep recursion on large shapes such as full-page rules. Boxes come out in the order in
// which the scan first meets them.
std::vector<Box> Components(Page const& p)
{
    std::vector<Box> out;
    std::vector<uint8_t> seen(static_cast<size_t>(p.width * p.height), 0);
    std::vector<std::pair<uint64_t, uint64_t>> stack;
    for (uint64_t y = 0; y < p.height; ++y)
        for (uint64_t x = 0; x < p.width; ++x) {
            if (seen[y * p.width + x] || !Get(p, x, y))
                continue;
            // The count starts at 0 because the starting pixel is counted when it is popped, like
            // every other.
            Box b{x, y, x, y, 0, {}};
            stack.assign(1, {x, y});
            seen[y * p.width + x] = 1;
            while (!stack.empty()) {
                // The pair is copied on purpose: a reference into the stack would dangle after the
                // pop.
                auto [cx, cy] = stack.back();
                stack.pop_back();
                b.points.emplace_back(cx, cy);
                ++b.pixels;
                b.left = std::min(b.left, cx);
                b.right = std::max(b.right, cx);
                b.top = std::min(b.top, cy);
                b.bottom = std::max(b.bottom, cy);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Signed arithmetic lets column 0 with dx = -1 become -1 and be rejected.
                        // Unsigned values would wrap round to a huge number.
                        int64_t const nx = static_cast<int64_t>(cx) + dx, ny = static_cast<int64_t>(cy) + dy;
                        if (nx < 0 || ny < 0 || nx >= static_cast<int64_t>(p.width) || ny >= static_cast<int64_t>(p.height))
                            continue;
                        size_t const k = static_cast<size_t>(static_cast<uint64_t>(ny) * p.width + static_cast<uint64_t>(nx));
                        if (!seen[k] && Get(p, static_cast<uint64_t>(nx), static_cast<uint64_t>(ny))) {
                            // A pixel is marked when pushed, not when popped. Otherwise several
                            // neighbours could push it, and both pixels and points would hold
                            // duplicates.
                            seen[k] = 1;
                            stack.emplace_back(static_cast<uint64_t>(nx), static_cast<uint64_t>(ny));
                        }
                    }
            }
            out.push_back(std::move(b));
        }
    return out;
}

// The counts compare input and decoded page: pixels that differ, black pixels of the input, and
// input components with no black pixel left. A check that stops early leaves black at 0, which
// callers test before dividing.
struct LossyReport {
    uint64_t changed = 0, black = 0, vanished = 0;
};

// Checks a lossy result against its input: jbig2dec agrees with our decoder, every changed
// pixel lies inside the box (grown by one pixel) of an input component that was not kept as it
// was, and the components that vanished are specks the quality allows to drop.
LossyReport CheckLossy(Page const& p, std::vector<Box> const& comps, jb2enc::Settings const& s, std::string const& name)
{
    SCOPED_TRACE(name + ": " + Describe(s));
    LossyReport rep;
    Encoded e = Encode(p, s);
    // EXPECT is used throughout because ASSERT works only in functions that return void.
    EXPECT_EQ(e.error, 0);
    Page const d = DecodeOurs(e.bytes);
    EXPECT_EQ(d.width, p.width);
    EXPECT_EQ(d.height, p.height);
    // Get has no range check, so a page of another size, including the empty one from a failed
    // decode, must not reach the loops below.
    if (d.rows.size() != p.rows.size())
        return rep;
    if (HaveJbig2dec()) {
        EXPECT_TRUE(DecodeJbig2dec(e.bytes, name) == d);
    }
    // One byte per pixel, set where a change is acceptable. It is filled from all components first
    // and consulted only afterwards, since boxes may overlap.
    std::vector<uint8_t> covered(static_cast<size_t>(p.width * p.height), 0);
    for (auto const& b : comps) {
        // The whole box is compared, background included, so a component also counts as not kept
        // when something else inside its box changed.
        bool kept = true;
        for (uint64_t y = b.top; y <= b.bottom && kept; ++y)
            for (uint64_t x = b.left; x <= b.right && kept; ++x)
                kept = Get(p, x, y) == Get(d, x, y);
        // Gone means that none of the component's own pixels is still black. Such a component is
        // never kept, so its box is marked as covered below.
        bool gone = true;
        for (auto const& pt : b.points)
            gone = gone && !Get(d, pt.first, pt.second);
        if (gone) {
            ++rep.vanished;
            // Quality 3 or 4 may drop single pixels, quality 2 or lower also components of two
            // pixels, and quality 5 or higher none at all.
            bool const allowed = (s.quality <= 4 && b.pixels == 1) || (s.quality <= 2 && b.pixels <= 2);
            EXPECT_TRUE(allowed) << "component of " << b.pixels << " pixels at " << b.left << "," << b.top
                                 << " vanished";
        }
        if (kept)
            continue;
        // Grows the box by one pixel on each side, leaving room for a replacement of slightly
        // different outline. Columns 10 to 12 become 9 to 13. The test for zero prevents unsigned
        // wrap-round, and the minimum keeps the far edges on the page.
        uint64_t const l = b.left ? b.left - 1 : 0, t = b.top ? b.top - 1 : 0;
        uint64_t const r = std::min(b.right + 1, p.width - 1), bt = std::min(b.bottom + 1, p.height - 1);
        for (uint64_t y = t; y <= bt; ++y)
            for (uint64_t x = l; x <= r; ++x)
                covered[static_cast<size_t>(y * p.width + x)] = 1;
    }
    uint64_t outside = 0;
    for (uint64_t y = 0; y < p.height; ++y)
        for (uint64_t x = 0; x < p.width; ++x)
            if (Get(p, x, y) != Get(d, x, y)) {
                ++rep.changed;
                // Adds 1 for a changed pixel that no redrawn component accounts for. One total is
                // checked at the end, so a bad page gives a single failure and not one for each
                // pixel.
                outside += !covered[static_cast<size_t>(y * p.width + x)];
            }
    EXPECT_EQ(outside, 0u) << "pixels changed outside the boxes of redrawn components";
    rep.black = CountBits(p.rows);
    return rep;
}

} // namespace

// ---- lossless: every mode, coder and template ------------------------------------------------

TEST(EncodeLossless, EveryModeCoderAndTemplateOnMadePages)
{
    for (auto const& n : SmallPages()) {
        // Stops the test when ImageMagick is installed but failed to make a page, since an empty
        // page would tell nothing about the encoder.
        ASSERT_GT(n.page.width, 0u) << n.name;
        for (auto const& c : EveryCombo())
            CheckLossless(n.page, Make(c.mode, 1, c.coder, c.gt, c.tt), n.name);
    }
}

TEST(EncodeLossless, EveryModeCoderAndTemplateOnTextPage)
{
    if (!HaveConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    Page const p = TextPage(2480, 1200, 21);
    // Convert reports failure as an empty Page, so the width shows that the text page was really
    // made.
    ASSERT_EQ(p.width, 2480u);
    for (auto const& c : EveryCombo())
        CheckLossless(p, Make(c.mode, 1, c.coder, c.gt, c.tt), "textpage");
}

// The parameter is a position in the list from ScanPages, so each scan is reported as a test of
// its own.
class EncodeScan : public ::testing::TestWithParam<int> {};

TEST_P(EncodeScan, LosslessEveryModeDecodesExactly)
{
    auto const pages = ScanPages();
    if (pages.empty())
        GTEST_SKIP() << "jbig2dec or the shared JBIG2 test data is missing";
    size_t const k = static_cast<size_t>(GetParam());
    // Fewer scans may be present than there are parameters, and the surplus ones are skipped.
    if (k >= pages.size())
        GTEST_SKIP();
    Page const& p = pages[k].page;
    // the coder and templates rotate with the page, so that the scans together cover them all
    for (uint64_t mode : {0, 1, 2}) {
        // Scan 1 in mode 2, for example, gets coder 10 because (1 + 2) % 3 is 0, generic template
        // 3 and text template (1 + 4) % 4 = 1.
        uint64_t const coder = (k + mode) % 3 == 0 ? 10 : 20;
        CheckLossless(p, Make(mode, 1, coder, (k + mode) % 4, (k + 2 * mode) % 4), pages[k].name);
    }
}

// The range excludes its end, so the parameters are 0 to 5, one for each name listed in ScanPages.
// A name added there needs a larger end here.
INSTANTIATE_TEST_SUITE_P(Pages, EncodeScan, ::testing::Range(0, 6));

// ---- lossy: every quality -----------------------------------------------------------------

TEST(EncodeLossy, EveryQualityChangesOnlyRedrawnComponents)
{
    std::vector<Named> pages;
    pages.push_back({"synthetic", Synthetic(600, 400, 2)});
    pages.push_back({"specks", Specks(300, 200, 9, 8)});
    if (HaveConvert())
        pages.push_back({"text", TextPage(1600, 700, 31)});
    for (auto const& n : pages) {
        // Labelling depends on the input alone, so it is done once per page and reused for the 22
        // runs over two modes and eleven qualities.
        auto const comps = Components(n.page);
        for (uint64_t mode : {1, 2}) {
            double first = -1, last = -1;
            for (uint64_t q = 0; q <= 10; ++q) {
                // The templates change with the quality so that the runs cover all of them at no
                // extra cost. Quality 7 in mode 2 uses generic template 3 and text template 9 % 4
                // = 1.
                LossyReport const r = CheckLossy(n.page, comps, Make(mode, 0, 20, q % 4, (q + mode) % 4, q), n.name);
                double const share = r.black ? static_cast<double>(r.changed) / static_cast<double>(r.black) : 0;
                std::printf("lossy %-9s mode %lu quality %2lu: %6lu changed pixels, %.4f of the black ones, %lu components vanished\n",
                            n.name.c_str(), static_cast<unsigned long>(mode), static_cast<unsigned long>(q),
                            static_cast<unsigned long>(r.changed), share, static_cast<unsigned long>(r.vanished));
                if (q == 0)
                    first = share;
                last = share;
            }
            // Only the ends are compared: quality 10 may not change a larger share of the black
            // pixels than quality 0. The steps between need not fall steadily, as choosing other
            // templates and symbols can shift the counts a little.
            EXPECT_LE(last, first) << n.name << " mode " << mode;
        }
    }
}

TEST(EncodeLossy, ScanAtThreeQualities)
{
    auto const pages = ScanPages();
    if (pages.empty())
        GTEST_SKIP() << "jbig2dec or the shared JBIG2 test data is missing";
    Page const& p = pages[1].page;
    auto const comps = Components(p);
    // The two ends and the middle of the quality range, as a full sweep on a scan would take long.
    for (uint64_t q : {0, 5, 10}) {
        LossyReport const r = CheckLossy(p, comps, Make(1, 0, 20, 0, 0, q), pages[1].name);
        std::printf("lossy scan %s quality %2lu: %lu of %lu black pixels changed\n", pages[1].name.c_str(),
                    static_cast<unsigned long>(q), static_cast<unsigned long>(r.changed),
                    static_cast<unsigned long>(r.black));
    }
}

TEST(EncodeLossy, LoneSpeckVanishesAtQuality4AndStaysAt5)
{
    Page p = Synthetic(300, 200, 5);
    // a lone pixel far from everything
    Page q = p;
    // Clears columns 100 to 199 of rows 150 to 189, so the speck at 150,170 has at least 19 white
    // rows and 49 white columns around it. Glyphs cut at the edge do not matter, because only the
    // speck is checked.
    for (uint64_t y = 150; y < 190; ++y)
        for (uint64_t x = 100; x < 200; ++x)
            if (Get(q, x, y))
                q.rows[static_cast<size_t>(y * ((q.width + 7) / 8) + x / 8)] &= static_cast<char>(~(0x80 >> (x & 7)));
    Set(q, 150, 170);
    for (uint64_t quality : {4, 5}) {
        Encoded e = Encode(q, Make(1, 0, 20, 0, 0, quality));
        ASSERT_EQ(e.error, 0);
        Page const d = DecodeOurs(e.bytes);
        ASSERT_EQ(d.rows.size(), q.rows.size());
        // Quality 4 is the highest that may drop a single pixel, so the two runs sit on either
        // side of that limit.
        EXPECT_EQ(Get(d, 150, 170), quality == 5) << quality;
    }
}

// ---- segments written ----------------------------------------------------------------------

TEST(EncodeSegments, ModeZeroIsOneGenericRegion)
{
    Page const p = Synthetic(300, 200, 1);
    for (uint64_t coder : {10, 20}) {
        Encoded e = Encode(p, Make(0, 1, coder, 1, 0));
        ASSERT_EQ(e.error, 0);
        EXPECT_EQ(e.stats.genericRegions, 1u);
        EXPECT_EQ(e.stats.textRegions, 0u);
        EXPECT_EQ(e.stats.symbolDictionaries, 0u);
        // The four are the page information, the generic region, the end of page and the end of
        // file.
        EXPECT_EQ(e.stats.segments, 4u);
    }
}

TEST(EncodeSegments, WhitePageInModeOneHasTwoEmptyDictionariesOnly)
{
    Encoded e = Encode(Blank(100, 80), Make(1, 1, 20, 0, 0));
    ASSERT_EQ(e.error, 0);
    // Mode 1 writes its two symbol dictionaries even when there is no symbol to put in them, while
    // regions appear only when they have something to draw.
    EXPECT_EQ(e.stats.symbolDictionaries, 2u);
    EXPECT_EQ(e.stats.textRegions, 0u);
    EXPECT_EQ(e.stats.genericRegions, 0u);
    EXPECT_TRUE(DecodeOurs(e.bytes) == Blank(100, 80));
    if (HaveJbig2dec()) {
        EXPECT_TRUE(DecodeJbig2dec(e.bytes, "white") == Blank(100, 80));
    }
}

TEST(EncodeSegments, LonelyLetterGoesToTheGenericRegion)
{
    Page p = Blank(60, 40);
    // Draws a stem two pixels wide with a slanting stroke that runs from column 20 to 29, all one
    // connected shape. It occurs once, so a dictionary entry for it would never be used again.
    for (uint64_t y = 10; y < 30; ++y) {
        Set(p, 20, y);
        Set(p, 21, y);
        Set(p, 20 + (y - 10) / 2, y);
    }
    Encoded e = Encode(p, Make(1, 1, 20, 0, 0));
    ASSERT_EQ(e.error, 0);
    EXPECT_EQ(e.stats.textRegions, 0u);
    EXPECT_EQ(e.stats.genericRegions, 1u);
    EXPECT_TRUE(DecodeOurs(e.bytes) == p);
}

TEST(EncodeSegments, GreedyModeWithUniqueComponentsCodesAGenericRegionOnly)
{
    Page p = Blank(200, 40);
    // bars of different lengths: no two alike
    for (uint64_t k = 0; k < 8; ++k)
        for (uint64_t x = 0; x < 3 + 2 * k; ++x)
            for (uint64_t y = 0; y < 5 + k; ++y)
                Set(p, 4 + k * 24 + x, 5 + y);
    Encoded e = Encode(p, Make(2, 1, 20, 0, 0));
    ASSERT_EQ(e.error, 0);
    EXPECT_EQ(e.stats.textRegions, 0u);
    EXPECT_EQ(e.stats.genericRegions, 1u);
    EXPECT_TRUE(DecodeOurs(e.bytes) == p);
}

TEST(EncodeSegments, ManySpecksOfHeightOneGoToTheGenericRegion)
{
    // 2480 x 3508 has the scaling factor 1769: 3539 specks of height 1 set the generic-region flag
    Page p = Blank(2480, 3508);
    // The count is one more than twice the factor, 2 x 1769 + 1 = 3539. Specks lie 12 columns and
    // 4 rows apart, in 18 rows of at most 200, so none touch and each is a component of height 1.
    for (uint64_t k = 0; k < 3539; ++k)
        Set(p, (k % 200) * 12, (k / 200) * 4);
    JB2_Memory* m = nullptr;
    ASSERT_EQ(JB2_Memory_New(&m, jb2test::Alloc, nullptr, jb2test::Free, nullptr), 0);
    JB2_Stripe_Encoder* se = nullptr;
    // A stripe encoder is made directly just to read the factor, so a changed factor is reported
    // as such and not merely as a changed choice of region.
    ASSERT_EQ(JB2_Stripe_Encoder_New(&se, m, 2480, 3508, 1, 5, nullptr), 0);
    uint64_t factor = 0;
    EXPECT_EQ(JB2_Stripe_Encoder_Get_Scaling_Factor(se, &factor), 0);
    EXPECT_EQ(factor, 1769u);
    // The encoder was allocated from m, so it has to be deleted before m is.
    JB2_Stripe_Encoder_Delete(&se, m);
    JB2_Memory_Delete(&m);
    Encoded e = Encode(p, Make(1, 0, 20, 0, 0, 5));
    ASSERT_EQ(e.error, 0);
    EXPECT_EQ(e.stats.textRegions, 0u);
    // The run is lossy, yet the page must come back exactly: quality 5 drops no specks, and the
    // generic region redraws none.
    EXPECT_TRUE(DecodeOurs(e.bytes) == p);
}

TEST(EncodeSegments, StripeEncoderRefusesWhatItCannotTake)
{
    JB2_Memory* m = nullptr;
    ASSERT_EQ(JB2_Memory_New(&m, jb2test::Alloc, nullptr, jb2test::Free, nullptr), 0);
    JB2_Stripe_Encoder* se = nullptr;
    // The three refusals differ from an accepted call in one way each: a width of 0, a fifth
    // argument of 2, and a quality of 11, one past the top of the range.
    EXPECT_EQ(JB2_Stripe_Encoder_New(&se, m, 0, 5, 1, 5, nullptr), cJB2_Error_Internal);
    EXPECT_EQ(JB2_Stripe_Encoder_New(&se, m, 5, 5, 2, 5, nullptr), cJB2_Error_Internal);
    EXPECT_EQ(JB2_Stripe_Encoder_New(&se, m, 5, 5, 1, 11, nullptr), cJB2_Error_Internal);
    // Nine by two is the smallest useful case here: a row takes two bytes with only one bit of the
    // second in use, and the page is complete after two lines.
    ASSERT_EQ(JB2_Stripe_Encoder_New(&se, m, 9, 2, 1, 5, nullptr), 0);
    unsigned char const row[2] = {0xFF, 0xFF};
    // Preprocessing is refused until all lines are in. The same call succeeds further down, after
    // the second line.
    EXPECT_EQ(JB2_Stripe_Preprocessing(se), cJB2_Error_Internal);
    EXPECT_EQ(JB2_Stripe_Encoder_Add_Line(se, row), 0);
    EXPECT_FALSE(JB2_Stripe_Encoder_Has_Enough_Lines(se));
    EXPECT_EQ(JB2_Stripe_Encoder_Add_Line(se, row), 0);
    EXPECT_TRUE(JB2_Stripe_Encoder_Last_Line(se));
    // The page height is a hard limit, so a third line on a page of two is refused and not stored.
    EXPECT_EQ(JB2_Stripe_Encoder_Add_Line(se, row), cJB2_Error_Internal);
    // the padding past the width is cleared
    EXPECT_EQ(JB2_Stripe_Encoder_Get_Line(se, 1)[1], 0x80);
    // Lines count from 0, so 2 is the first index past the end.
    EXPECT_EQ(JB2_Stripe_Encoder_Get_Line(se, 2), nullptr);
    EXPECT_EQ(JB2_Stripe_Preprocessing(se), 0);
    EXPECT_EQ(JB2_Stripe_Half_Tone(se), 0);
    EXPECT_EQ(JB2_Stripe_Encoder_Set_Stripe_Fully_Encoded(se, 2), cJB2_Error_Internal);
    JB2_Stripe_Encoder_Delete(&se, m);
    JB2_Memory_Delete(&m);
}

// ---- MMR beside libtiff's Group 4 ---------------------------------------------------------------

namespace {

// Each byte passes through unsigned char so that values of 0x80 and above do not spread their sign
// over the higher bytes. There is no range check: four bytes must exist from at onwards. TIFF
// files marked II use this order.
uint32_t LE32(std::string const& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
// The same for big-endian numbers, the order of JBIG2 segment headers. The caller again has to
// make sure that four bytes are there.
uint32_t BE32(std::string const& b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// The data of the first segment of the given type in a sequential file our driver wrote
// (segments without referred-to segments and with one-byte page associations).
std::string SegmentData(std::string const& file, unsigned type)
{
    size_t at = 13; // identification, flags, page count
    // Eleven bytes is the shortest segment header, so the walk ends when no further header fits.
    while (at + 11 <= file.size()) {
        unsigned const t = static_cast<unsigned char>(file[at + 4]) & 0x3F;
        unsigned const refs = static_cast<unsigned char>(file[at + 5]) >> 5;
        // Segment number, flags, reference count, one byte for each reference, and the page. With
        // no references this is 7, and the four-byte length that follows makes the header 11
        // bytes.
        size_t const head = 4 + 1 + 1 + refs * 1 + 1;
        uint32_t const len = BE32(file, at + head);
        size_t const data = at + head + 4;
        if (t == type)
            return file.substr(data, len);
        at = data + len;
    }
    return std::string();
}

// libtiff's Group 4 strip of the page: the PBM made a TIFF by ImageMagick, then tiffcp -c g4 in one strip.
std::string TiffG4(Page const& p, std::string const& name)
{
    // Raw PBM packs its rows just as Page does, with 1 as black, so the rows can follow the text
    // header unchanged.
    std::string pbm = "P4\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n" + p.rows;
    std::string const in = Scratch(name + "_in.pbm"), raw = Scratch(name + "_raw.tif"), g4 = Scratch(name + "_g4.tif");
    vorlex_test::WriteFile(in, pbm);
    // Min-is-white stores black as 1, as JBIG2 does. With the opposite polarity the coded runs
    // would swap colours and the strips could not be compared.
    vorlex_test::RunCommand("convert " + vorlex_test::ShellQuote(in) + " -compress none -define quantum:polarity=min-is-white " +
                            vorlex_test::ShellQuote(raw) + " >/dev/null 2>&1");
    // A strip as high as the page keeps all the data in one piece. With several strips each would
    // start from a fresh white reference line.
    vorlex_test::RunCommand("tiffcp -c g4 -r " + std::to_string(p.height) + " " + vorlex_test::ShellQuote(raw) + " " +
                            vorlex_test::ShellQuote(g4) + " >/dev/null 2>&1");
    std::string const t = vorlex_test::ReadFile(g4);
    if (t.size() < 8 || t.compare(0, 2, "II") != 0)
        return std::string();
    size_t const ifd = LE32(t, 4);
    if (ifd + 2 > t.size())
        return std::string();
    unsigned const n = static_cast<unsigned char>(t[ifd]) | static_cast<unsigned char>(t[ifd + 1]) << 8;
    uint32_t off = 0, cnt = 0, photometric = 0;
    for (unsigned k = 0; k < n; ++k) {
        // A directory is a two-byte count followed by entries of 12 bytes: tag, type, number of
        // values, and the value or its offset.
        size_t const e = ifd + 2 + 12 * k;
        unsigned const tag = static_cast<unsigned char>(t[e]) | static_cast<unsigned char>(t[e + 1]) << 8;
        unsigned const type = static_cast<unsigned char>(t[e + 2]);
        // A 16-bit value (type 3) sits in the first two bytes of the four-byte field, so only
        // those are read.
        uint32_t const v = type == 3 ? (static_cast<unsigned char>(t[e + 8]) | static_cast<unsigned char>(t[e + 9]) << 8)
                                     : LE32(t, e + 8);
        // Tag 273 is the strip offset, 279 its byte count and 262 the photometric interpretation.
        // With a single strip both values stand in the entry itself.
        if (tag == 273)
            off = v;
        else if (tag == 279)
            cnt = v;
        else if (tag == 262)
            photometric = v;
    }
    // Rejects a file that did not come out min-is-white, and a strip that would reach past the end
    // of the file. Callers see an empty string.
    if (photometric != 0 || off + cnt > t.size())
        return std::string();
    return t.substr(off, cnt);
}

// TiffG4 needs both tools, convert to make the TIFF and tiffcp to code it.
bool HaveTiffcp() { return vorlex_test::HaveTool("tiffcp") && HaveConvert(); }

} // namespace

TEST(EncodeMMR, GenericRegionDataIsLibtiffsGroup4StripWithoutEOFB)
{
    if (!HaveTiffcp())
        GTEST_SKIP() << "tiffcp or convert is not installed";
    auto pages = SmallPages();
    auto scans = ScanPages();
    if (!scans.empty())
        pages.push_back(scans[0]);
    for (auto const& n : pages) {
        SCOPED_TRACE(n.name);
        Encoded e = Encode(n.page, Make(0, 1, 10, 0, 0));
        ASSERT_EQ(e.error, 0);
        // Type 38 is the immediate generic region, the one region written in mode 0.
        std::string const data = SegmentData(e.bytes, 38);
        ASSERT_GE(data.size(), 18u);
        // Skips 17 bytes of region information and one byte of flags. MMR regions carry no
        // adaptive template pixels, so the coded data follows at once.
        std::string const mmr = data.substr(18);
        std::string const g4 = TiffG4(n.page, n.name);
        ASSERT_FALSE(g4.empty());
        // libtiff ends with EOFB (two EOL codes, whose leading zero bits also pad our last byte)
        EXPECT_EQ(g4.substr(0, mmr.size()), mmr);
        // EOFB is 24 bits, three bytes, and the limit leaves one to spare. The minimum prevents
        // unsigned wrap-round if the strip is the shorter one, a case the next check reports.
        EXPECT_LE(g4.size() - std::min(g4.size(), mmr.size()), 4u);
        EXPECT_GE(g4.size(), mmr.size());
        if (HaveJbig2dec()) {
            EXPECT_TRUE(DecodeJbig2dec(e.bytes, n.name + "_mmr") == n.page);
        }
    }
}

// ---- sizes beside Group 4 -----------------------------------------------------------------------

TEST(EncodeSizes, TableBesideGroup4)
{
    if (!HaveTiffcp())
        GTEST_SKIP() << "tiffcp or convert is not installed";
    std::vector<Named> pages;
    pages.push_back({"text300", TextPage(2480, 1400, 41)});
    for (auto& s : ScanPages())
        pages.push_back(s);
    std::printf("%-12s %9s %9s %9s %9s %9s %9s %9s\n", "page", "original", "G4", "MMR", "generic", "lossless1", "lossy1",
                "greedy2");
    for (auto const& n : pages) {
        SCOPED_TRACE(n.name);
        size_t const g4 = TiffG4(n.page, n.name).size();
        size_t const mmr = Encode(n.page, Make(0, 1, 10, 0, 0)).bytes.size();
        size_t const arith = Encode(n.page, Make(0, 1, 20, 0, 0)).bytes.size();
        size_t const ll1 = Encode(n.page, Make(1, 1, 20, 0, 0)).bytes.size();
        size_t const ly1 = Encode(n.page, Make(1, 0, 20, 0, 0, 5)).bytes.size();
        size_t const gr2 = Encode(n.page, Make(2, 1, 20, 0, 0)).bytes.size();
        // the original stream, when it holds this page only
        std::string const original = vorlex_test::ReadFile(vorlex_test::SharedTestData("jbig2") + "/" + n.name + ".jb2");
        // The size is shown only for a stream of one page, as otherwise it would cover other pages
        // too. The made text page has no such file and gets a dash.
        std::string const orig = !original.empty() && jb2test::Document(original).Prop(cJB2_Prop_Number_Of_Pages) == 1
                                     ? std::to_string(original.size())
                                     : std::string("-");
        std::printf("%-12s %9s %9zu %9zu %9zu %9zu %9zu %9zu\n", n.name.c_str(), orig.c_str(), g4, mmr, arith, ll1, ly1,
                    gr2);
        // the file adds 13 + 2 x 11 + 19 + 18 bytes of headers and segments around the MMR data
        size_t const overhead = 13 + 11 + 19 + 11 + 18 + 11 + 11;
        // The overhead comes to 94 bytes: 13 for the file header, 11 + 19 for the page
        // information, 11 + 18 for the region, and 11 each for end of page and end of file. The 4
        // is slack on top.
        EXPECT_LE(mmr, g4 + overhead + 4);
        EXPECT_GE(mmr + 4, g4);
        EXPECT_LT(arith, g4);
        EXPECT_LE(ly1, ll1);
        // Only the made text page is sure to repeat its letters often enough for a dictionary to
        // pay off, so for scans this relation is printed but not required.
        if (n.name == "text300") {
            EXPECT_LE(ll1, arith);
        }
    }
}

// ---- aggregation of symbol pairs ------------------------------------------------------------------

namespace {

// The data of every segment of the given type, in order.
std::vector<std::string> AllSegmentData(std::string const& file, unsigned type)
{
    std::vector<std::string> out;
    size_t at = 13;
    while (at + 11 <= file.size()) {
        unsigned const t = static_cast<unsigned char>(file[at + 4]) & 0x3F;
        unsigned const refs = static_cast<unsigned char>(file[at + 5]) >> 5;
        size_t const head = 4 + 1 + 1 + refs + 1;
        uint32_t const len = BE32(file, at + head);
        size_t const data = at + head + 4;
        if (t == type)
            out.push_back(file.substr(data, len));
        at = data + len;
    }
    return out;
}

// Pairs of an f-like and an i-like shape at one offset, spread over the page in lines.
Page Pairs(int pairs, int fPixels, int iPixels)
{
    Page p = Blank(400, 200);
    for (int k = 0; k < pairs; ++k) {
        // Six pairs to a line, 60 columns and 40 rows apart, so the shapes of different pairs stay
        // far from each other. The gap within a pair is three blank columns.
        uint64_t const x = 10 + static_cast<uint64_t>(k % 6) * 60, y = 10 + static_cast<uint64_t>(k / 6) * 40;
        // f: a stem of two columns, fPixels in all
        int n = 0;
        // Fills two columns row by row until the count is reached: 28 pixels give 14 full rows.
        // The stem is 14 rows high, so a larger count would only draw over the same pixels.
        for (uint64_t r = 0; n < fPixels && r < 40; ++r)
            for (uint64_t c = 0; c < 2 && n < fPixels; ++c, ++n)
                Set(p, x + 1 + c, y + r % 14);
        // i: a shorter stem three pixels to the right, iPixels in all
        n = 0;
        // The same with 10 rows, so at most 20 pixels. An odd count such as 15 leaves seven full
        // rows and one with a single pixel.
        for (uint64_t r = 0; n < iPixels && r < 40; ++r)
            for (uint64_t c = 0; c < 2 && n < iPixels; ++c, ++n)
                Set(p, x + 6 + c, y + 4 + r % 10);
    }
    return p;
}

uint64_t NewSymbolsOfSecondDictionary(std::string const& file)
{
    auto const dicts = AllSegmentData(file, 0);
    // The result stands for an unexpected file layout and equals neither of the counts the tests
    // expect, so such a file fails the test.
    if (dicts.size() != 2 || dicts[1].size() < 22)
        return ~0ull;
    // The count follows 2 bytes of flags, 8 and 4 bytes of adaptive template pixels, and the
    // 4-byte number of exported symbols, 18 in all. This holds for template 0, which the tests
    // here use; others store fewer template pixels.
    return BE32(dicts[1], 18);
}

} // namespace

TEST(EncodeAggregation, FivePairsAtOneOffsetBecomeOneAggregateFourDoNot)
{
    // Five and four lie on either side of the limit, and eleven shows that more repeats still make
    // one aggregate only. At 28 + 20 = 48 pixels a pair is well above the size limit.
    for (int pairs : {5, 4, 11}) {
        SCOPED_TRACE(pairs);
        Page const p = Pairs(pairs, 28, 20);
        auto const comps = Components(p);
        // Confirms that the two shapes of a pair are separate components. If they touched there
        // would be no pairs to aggregate.
        ASSERT_EQ(comps.size(), static_cast<size_t>(2 * pairs));
        Encoded e = Encode(p, Make(1, 0, 20, 0, 0, 5));
        ASSERT_EQ(e.error, 0);
        EXPECT_EQ(NewSymbolsOfSecondDictionary(e.bytes), pairs >= 5 ? 1u : 0u);
        CheckLossy(p, comps, Make(1, 0, 20, 0, 0, 5), "pairs" + std::to_string(pairs));
        EXPECT_TRUE(DecodeOurs(e.bytes) == p); // identical shapes: nothing lost
    }
}

TEST(EncodeAggregation, PairsOf29PixelsOrFewerAreNeverAggregated)
{
    // Six pairs satisfy the number of repeats, so size alone decides: 14 + 15 = 29 pixels is still
    // too few, while 14 + 16 = 30 in the second half is enough.
    Page const p = Pairs(6, 14, 15);
    Encoded e = Encode(p, Make(1, 0, 20, 0, 0, 5));
    ASSERT_EQ(e.error, 0);
    EXPECT_EQ(NewSymbolsOfSecondDictionary(e.bytes), 0u);
    Page const q = Pairs(6, 14, 16);
    Encoded f = Encode(q, Make(1, 0, 20, 0, 0, 5));
    ASSERT_EQ(f.error, 0);
    EXPECT_EQ(NewSymbolsOfSecondDictionary(f.bytes), 1u);
    EXPECT_TRUE(DecodeOurs(f.bytes) == q);
}
