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

struct Encoded {
    JB2_Error error = 0;
    std::string bytes;
    jb2enc::Stats stats;
    jb2test::Messages messages;
};

Encoded Encode(Page const& p, jb2enc::Settings const& s)
{
    Encoded e;
    e.error = jb2enc::EncodePage(jb2test::Alloc, nullptr, jb2test::Free, nullptr, jb2test::Collect, &e.messages,
                                 p.width, p.height, reinterpret_cast<const unsigned char*>(p.rows.data()), s, &e.bytes,
                                 &e.stats);
    return e;
}

Page DecodeOurs(std::string const& bytes)
{
    jb2test::Document d(bytes);
    Page out;
    if (d.start || d.Decode(0, &out))
        return Page();
    return out;
}

Page DecodeJbig2dec(std::string const& bytes, std::string const& name)
{
    std::string const path = vorlex_test::ScratchPath(name + ".jb2");
    vorlex_test::WriteFile(path, bytes);
    auto pages = jb2test::Jbig2dec(path);
    return pages.size() == 1 ? pages[0] : Page();
}

bool HaveJbig2dec() { return vorlex_test::HaveTool("jbig2dec"); }

Page Blank(uint64_t w, uint64_t h)
{
    Page p;
    p.width = w;
    p.height = h;
    p.rows.assign(static_cast<size_t>((w + 7) / 8 * h), '\0');
    return p;
}

void Set(Page& p, uint64_t x, uint64_t y)
{
    if (x < p.width && y < p.height)
        p.rows[static_cast<size_t>(y * ((p.width + 7) / 8) + x / 8)] |= static_cast<char>(0x80 >> (x & 7));
}

[[maybe_unused]] bool Get(Page const& p, uint64_t x, uint64_t y)
{
    return (static_cast<unsigned char>(p.rows[static_cast<size_t>(y * ((p.width + 7) / 8) + x / 8)]) >> (7 - (x & 7))) & 1;
}

// A page of repeated glyph-like shapes in lines, with a few variants per shape, specks and a rule.
Page Synthetic(uint64_t w, uint64_t h, unsigned seed)
{
    Page p = Blank(w, h);
    std::mt19937 rng(seed);
    // shapes: 8 glyphs of 12 x 16 drawn from random strokes
    std::vector<std::vector<std::pair<int, int>>> glyphs(8);
    for (auto& g : glyphs) {
        for (int k = 0; k < 4; ++k) {
            int x0 = static_cast<int>(rng() % 10), y0 = static_cast<int>(rng() % 14);
            bool horiz = rng() & 1;
            for (int t = 0; t < 10; ++t)
                for (int d = 0; d < 2; ++d) {
                    int const x = horiz ? x0 + t % 12 : x0 + d, y = horiz ? y0 + d : (y0 + t) % 16;
                    if (x < 12 && y < 16)
                        g.emplace_back(x, y);
                }
        }
    }
    for (uint64_t y = 4; y + 20 < h; y += 22)
        for (uint64_t x = 4; x + 14 < w; x += 14) {
            auto const& g = glyphs[rng() % glyphs.size()];
            for (auto const& pt : g)
                Set(p, x + static_cast<uint64_t>(pt.first), y + static_cast<uint64_t>(pt.second));
            if (rng() % 7 == 0) // a variant: one more pixel
                Set(p, x + rng() % 12, y + rng() % 16);
        }
    for (int k = 0; k < 20; ++k)
        Set(p, rng() % w, rng() % h);
    for (uint64_t x = 0; x < w; ++x)
        Set(p, x, h - 2);
    return p;
}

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

} // namespace

TEST(EncodePage, SmokeEveryModeLossless)
{
    Page const p = Synthetic(300, 200, 1);
    for (uint64_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        Encoded e = Encode(p, Make(mode, 1, 20, 0, 0));
        ASSERT_EQ(e.error, 0);
        Page d = DecodeOurs(e.bytes);
        EXPECT_TRUE(d == p);
        if (HaveJbig2dec()) {
            EXPECT_TRUE(DecodeJbig2dec(e.bytes, "smoke" + std::to_string(mode)) == p);
        }
    }
}

