// Charstring walkers: Type 1 and Type 2 outlines (two passes, absolute points, ghost
// stems, hint masks, seac compounds), boxes and the subsetting checkers; every glyph of
// the URW base fonts (.t1 and .otf) flattened and compared with fontTools' t1Lib and
// cffLib pens.
#include "vorlex_test_fonts.h"
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontprog/pdffontprogram_outline_walkers.h>
#include <rudadu/fontfile/pfb.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include "fontfile/cff_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using O = PDF::CFontOutlineTypes;

// Type 1 charstring text ("100 50 hsbw 10 20 rmoveto") as plain bytes.
Bytes CS(std::string const& text)
{
    // Built once. A word missing from this table goes to std::stoi, which throws on anything that
    // is not a number, so a mistyped operator ends the test instead of yielding a wrong program.
    // The escape seac needs two bytes, hence the vectors.
    static std::map<std::string, std::vector<int>> const ops = {
        {"hstem", {1}},      {"vstem", {3}},   {"rlineto", {5}}, {"rrcurveto", {8}}, {"closepath", {9}},
        {"hsbw", {13}},      {"endchar", {14}}, {"rmoveto", {21}}, {"seac", {12, 6}}};
    PFB::CType1CharStringGenerator g;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        auto it = ops.find(word);
        if (it != ops.end()) {
            for (int b : it->second)
                g.PutOp(b);
        } else {
            g.PutOpnd(std::stoi(word));
        }
    }
    return Bytes(g.GetData(), g.GetData() + g.GetLength());
}

// A glyph's index is its place in the list, and the expectations below depend on that order. Names
// matter as well: seac finds its parts through the character code's name, not through an index.
void SetGlyphs(PFB::CPFB& font, std::vector<std::pair<std::string, std::string>> const& glyphs)
{
    font.AllocGlyphs(static_cast<int32_t>(glyphs.size()));
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        Bytes const b = CS(glyphs[i].second);
        font.m_pGlyphNames[i] = font.Dup(glyphs[i].first.c_str());
        font.m_pGlyphs[i] = PFB::CPFB::NewProgram(b.data(), static_cast<int64_t>(b.size()));
        font.m_pGlyphLengths[i] = static_cast<int64_t>(b.size());
    }
}

// Type 2 bytes: small integers and operators.
Bytes T2(std::vector<int> const& items)
{
    Bytes b;
    for (int v : items) {
        // Numbers from 1000 up are taken as operators, so this notation can't express such
        // operands. 1021 becomes the single byte 21, while 2235 gives op 1235 and so the bytes 12
        // 35.
        if (v >= 1000) {
            // Operators are given as 1000 + op (1000 + 12 * 100 + op2 for escapes).
            int const op = v - 1000;
            if (op >= 1200) {
                b.push_back(12);
                b.push_back(static_cast<unsigned char>(op - 1200));
            } else {
                b.push_back(static_cast<unsigned char>(op));
            }
        } else if (v >= -107 && v <= 107) {
            // The one-byte operand form: -107 to 107 map to bytes 32 to 246, so 10 is stored as
            // 149. Larger values such as the 250 used below take the other branch.
            b.push_back(static_cast<unsigned char>(v + 139));
        } else {
            cfftest::Int3(b, v);
        }
    }
    return b;
}

// Values for T2, offset by 1000. The hintmask operator is not among them because its mask is a raw
// byte that T2 would encode as an operand.
constexpr int kHstemhm = 1018, kRmoveto = 1021, kRlineto = 1005, kEndchar = 1014, kHstem = 1001;

// The cast is unchecked, so pass a path outline, not a compound. The kind is copied with its flag
// bits: 1 | 0x80 below is a line point that ends its contour.
std::vector<std::tuple<int, double, double>> Points(O::COutline const* p)
{
    std::vector<std::tuple<int, double, double>> out;
    auto const* path = static_cast<O::CPath const*>(p);
    for (int i = 0; i < path->m_nPoints; ++i)
        out.emplace_back(path->m_pKinds[i], path->m_pPoints[i].x, path->m_pPoints[i].y);
    return out;
}

using P = std::tuple<int, double, double>;

TEST(Type1Walker, PathsHintsAndSeac)
{
    PFB::CPFB font;
    // In the standard encoding 65 is A, 66 is B and 194 is acute. The seac operands are accent
    // side bearing, x, y, base code, accent code. This font has no B, so Xmissing refers to a base
    // that can't be found.
    SetGlyphs(font, {{".notdef", "0 0 hsbw endchar"},
                     {"A", "10 500 hsbw 0 -20 hstem 5 -21 hstem 7 -5 vstem 20 30 rmoveto 100 0 rlineto closepath endchar"},
                     {"acute", "0 300 hsbw 1 2 3 4 5 6 rrcurveto endchar"},
                     {"Aacute", "0 500 hsbw 0 30 40 65 194 seac"},
                     {"Xmissing", "0 500 hsbw 0 5 6 66 194 seac"}});
    struct Case {
        int glyph;
        std::vector<P> points;
    } const cases[] = {
        {1, {{0, 30, 30}, {1 | 0x80, 130, 30}}},
        {2, {{3, 1, 2}, {3, 4, 6}, {3, 9, 12}}},
    };
    for (Case const& k : cases) {
        PDF::CType1CharstringToOutlineConverter w(font, true);
        std::unique_ptr<O::COutline> o(w.Parse(font.m_pGlyphs[k.glyph], font.m_pGlyphLengths[k.glyph]));
        ASSERT_TRUE(o) << k.glyph;
        ASSERT_EQ(o->m_nType, O::eOutlinePath);
        EXPECT_EQ(Points(o.get()), k.points) << k.glyph;
        EXPECT_EQ(o->m_dShift, 0);
    }
    PDF::CType1CharstringToOutlineConverter w(font, true);
    std::unique_ptr<O::COutline> a(w.Parse(font.m_pGlyphs[1], font.m_pGlyphLengths[1]));
    auto const* pa = static_cast<O::CPath const*>(a.get());
    ASSERT_EQ(pa->m_nHints, 3);
    // Widths -20 and -21 mark ghost stems, which have one edge only, and the two get different
    // flags. The vstem's -5 is neither, and its width is stored as 0.
    EXPECT_EQ(pa->m_pHints[0].flags, 0x24);
    EXPECT_EQ(pa->m_pHints[1].flags, 0x14);
    EXPECT_EQ(pa->m_pHints[2].flags, 0x08);
    EXPECT_EQ(pa->m_pHints[2].width, 0);
    // Capacity equals the two points of the glyph: the first pass counts, so the second fills an
    // array of the exact size.
    EXPECT_EQ(pa->m_nPointCapacity, 2);

    // Seac: a compound of base and accent; a base name the font lacks gives glyph 0.
    struct Seac {
        int glyph;
        int base, accent;
        double dx, dy;
    } const seacs[] = {{3, 1, 2, 30, 40}, {4, 0, 2, 5, 6}};
    // The base keeps the identity matrix and only the accent is moved. Side bearings are zero
    // here, so the offset is the plain x and y of seac, 30 and 40 for Aacute.
    for (Seac const& k : seacs) {
        PDF::CType1CharstringToOutlineConverter s(font, false);
        std::unique_ptr<O::COutline> o(s.Parse(font.m_pGlyphs[k.glyph], font.m_pGlyphLengths[k.glyph]));
        ASSERT_TRUE(o);
        ASSERT_EQ(o->m_nType, O::eOutlineCompound);
        auto const* c = static_cast<O::CCompound const*>(o.get());
        ASSERT_EQ(c->m_nComponents, 2);
        EXPECT_EQ(c->m_pComponents[0].glyph, k.base);
        EXPECT_EQ(c->m_pComponents[0].matrix, RUV::CTransformMatrix(1, 0, 0, 1, 0, 0));
        EXPECT_EQ(c->m_pComponents[1].glyph, k.accent);
        EXPECT_EQ(c->m_pComponents[1].matrix, RUV::CTransformMatrix(1, 0, 0, 1, k.dx, k.dy));
    }
    // A null result covers both a missing program and a glyph that draws nothing, like .notdef, so
    // users of Parse must accept null for a valid glyph.
    PDF::CType1CharstringToOutlineConverter n(font, false);
    EXPECT_EQ(n.Parse(nullptr, 0), nullptr);
    EXPECT_EQ(n.Parse(font.m_pGlyphs[0], font.m_pGlyphLengths[0]), nullptr);

    // Boxes include control points and skip accents.
    PDF::CType1CharstringToBBoxConverter box(font);
    RUV::CRect r(0, 0, 0, 0);
    ASSERT_TRUE(box.Parse(font.m_pGlyphs[2], font.m_pGlyphLengths[2], r));
    EXPECT_EQ(r, RUV::CRect(0, 0, 9, 12));
    // The call succeeds for a seac glyph but r still reads as the box of acute. The base A alone
    // would reach x 130, so neither part has been added.
    ASSERT_TRUE(box.Parse(font.m_pGlyphs[3], font.m_pGlyphLengths[3], r));
    EXPECT_EQ(r, RUV::CRect(0, 0, 9, 12));
    EXPECT_FALSE(box.Parse(nullptr, 0, r));

    // One byte per glyph of the font, indexed by glyph number.
    std::vector<uint8_t> flags(5, 0);
    PDF::CType1SeacChecker check(font, flags.data());
    // The qualified call below runs the parser base's own Parse, so the counter is set by hand
    // first.
    check.m_nCount = 0;
    check.PFB::CType1CharStringParser::Parse(font.m_pGlyphs[3], font.m_pGlyphLengths[3]);
    // The base (1) and the accent (2) are marked, not the compound glyph 3 itself: a subset that
    // keeps Aacute has to keep these two as well.
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1, 1, 0, 0}));
}

// Stem i lies at y 3i with width 2, so 200 stems run up to y 597. Type 2 allows 96, which makes
// stem 95 at 285 to 287 the last one kept.
TEST(Type1Walker, StemsBeyondTheType2LimitAreDropped)
{
    std::string text = "0 500 hsbw";
    for (int i = 0; i < 200; ++i)
        text += " " + std::to_string(i * 3) + " 2 hstem";
    text += " 0 0 rmoveto 0 300 rlineto closepath endchar";
    PFB::CPFB font;
    SetGlyphs(font, {{"A", text}});
    PDF::CType1CharstringToOutlineConverter w(font, true);
    std::unique_ptr<O::COutline> o(w.Parse(font.m_pGlyphs[0], font.m_pGlyphLengths[0]));
    ASSERT_TRUE(o);
    auto const* p = static_cast<O::CPath const*>(o.get());
    // The walker's counter includes the dropped stems, while the outline's m_nHints holds the kept
    // ones. Don't use the first to index the outline's hints.
    EXPECT_EQ(w.m_nHintCount, 200);
    EXPECT_EQ(p->m_nHints, 96);
    EXPECT_EQ(p->m_pHintReferences[0].horizontal, 0);
    EXPECT_EQ(p->m_pHintReferences[1].horizontal, -1);  // y 300 is the dropped stem 100
}

// Without a bound in WalkOutline these compounds would recurse forever: A expands to A, and B to C
// and back to B.
TEST(Type1Walker, SeacOfItselfAndMutualSeacWalkBounded)
{
    PFB::CPFB font;
    // A (code 65) names itself; B (66) and C (67) name each other.
    SetGlyphs(font, {{".notdef", "0 0 hsbw endchar"},
                     {"A", "0 500 hsbw 0 10 0 65 65 seac"},
                     {"B", "0 500 hsbw 0 10 0 67 67 seac"},
                     {"C", "0 500 hsbw 0 10 0 66 66 seac"},
                     {"dot", "0 0 hsbw 1 1 rmoveto 1 0 rlineto 0 1 rlineto closepath endchar"}});
    // Owns the outlines it hands out. The map keeps them alive and in place while a walk is nested
    // in compounds and asks for further glyphs.
    struct Source : O::COutlineSource {
        PFB::CPFB& font;
        std::map<int, std::unique_ptr<O::COutline>> cache;
        explicit Source(PFB::CPFB& f) : font(f) {}
        O::COutline* GetGlyphOutline(int32_t g) override
        {
            if (g < 0 || g >= font.m_nGlyphs)
                return nullptr;
            auto& slot = cache[g];
            if (!slot) {
                PDF::CType1CharstringToOutlineConverter w(font, false);
                slot.reset(w.Parse(font.m_pGlyphs[g], font.m_pGlyphLengths[g]));
            }
            return slot.get();
        }
    } source(font);
    for (int g : {1, 2, 3}) {
        struct Count : O::COutlineSink {
            int n = 0;
            void OnPath(O::CPath const& p, RUV::CTransformMatrix const&) override { n += p.m_nPoints; }
        } sink;
        // The walk must report failure, and no point may reach the sink, since none of these
        // compounds ever leads to a path.
        EXPECT_FALSE(O::WalkOutline(source, g, sink)) << g;
        EXPECT_EQ(sink.n, 0) << g;
    }
}

// Stem operands are deltas from the previous edge: 0 10 gives [0,10], 20 10 gives [30,40], 40 10
// gives [80,90]. Mask 0xA0 is binary 10100000, read from the high bit, so stems 0 and 2 are active
// and stem 1 is not.
TEST(Type2Walker, HintMaskGhostStemsAndEmptyGlyphs)
{
    // Glyph 1: three stems [0,10] [30,40] [80,90], mask 0xA0, then points on each stem.
    // The mask byte follows the operator directly.
    Bytes glyph1 = T2({0, 10, 20, 10, 40, 10, kHstemhm});
    // Pushed by hand, since T2 would write 0xA0 as a number. Three stems need one mask byte; with
    // more than eight, a second would have to follow.
    glyph1.push_back(19);  // hintmask
    glyph1.push_back(0xA0);
    for (unsigned char b : T2({0, 30, kRmoveto, 0, 50, kRlineto, 0, -70, kRlineto, kEndchar}))
        glyph1.push_back(b);
    Bytes const ghost = T2({0, -20, 5, -21, kHstem, 0, 0, kRmoveto, 10, 0, kRlineto, kEndchar});
    // A move and a line of zero length: there are operators, but nothing is drawn. This is the
    // difference IsEmpty has to see between glyphs 3 and 4.
    Bytes const moves = T2({250, 0, kRmoveto, 0, 0, kRlineto, kEndchar});
    Bytes const draws = T2({0, 0, kRmoveto, 10, 0, kRlineto, kEndchar});
    CFF::CCFF cff;
    ASSERT_TRUE(cfftest::Read(cff, cfftest::SimpleSet({T2({kEndchar}), glyph1, ghost, moves, draws, Bytes{}})));
    CFF::CDictionary* d = cff.GetDictionary(0);
    ASSERT_TRUE(d);

    PDF::CType2CharstringToOutlineConverter w(d, true);
    std::unique_ptr<O::COutline> o(w.Parse(1));
    ASSERT_TRUE(o);
    auto const* p = static_cast<O::CPath const*>(o.get());
    ASSERT_EQ(p->m_nHints, 3);
    EXPECT_EQ(p->m_pHints[0].flags & O::eHintInactive, 0);
    EXPECT_EQ(p->m_pHints[1].flags & O::eHintInactive, O::eHintInactive);
    EXPECT_EQ(p->m_pHints[2].flags & O::eHintInactive, 0);
    // The y values add up as 30, 30 + 50 = 80 and 80 - 70 = 10. No closepath exists in Type 2, so
    // endchar closes the contour and the last point carries 0x80.
    EXPECT_EQ(Points(o.get()), (std::vector<P>{{0, 0, 30}, {1, 0, 80}, {1 | 0x80, 0, 10}}));
    EXPECT_EQ(p->m_pHintReferences[0].horizontal, -1);  // y 30 lies on the inactive stem
    // y 80 is the lower edge of stem 2, and y 10 on the next line is the upper edge of stem 0:
    // either edge ties a point to its stem.
    EXPECT_EQ(p->m_pHintReferences[1].horizontal, 2);
    EXPECT_EQ(p->m_pHintReferences[2].horizontal, 0);

    PDF::CType2CharstringToOutlineConverter gw(d, true);
    std::unique_ptr<O::COutline> go(gw.Parse(2));
    ASSERT_TRUE(go);
    auto const* gp = static_cast<O::CPath const*>(go.get());
    ASSERT_EQ(gp->m_nHints, 2);
    EXPECT_EQ(gp->m_pHints[0].flags, 0x24);
    EXPECT_EQ(gp->m_pHints[1].flags, 0x14);

    PDF::CType2CharstringToOutlineConverter count(d, false);
    // Counting alone gives the same 3 points that Parse stored above; the two have to agree.
    EXPECT_EQ(count.CountPoints(1), 3);
    PDF::CType2CharstringToOutlineConverter empty(d, false);
    // Glyph 5 has a program of zero bytes, without even an endchar. It counts as no points and
    // gives no outline.
    EXPECT_EQ(empty.CountPoints(5), 0);
    EXPECT_EQ(empty.Parse(5), nullptr);

    PDF::CType2CharstringChecker check(d);
    EXPECT_TRUE(check.IsEmpty(3));
    EXPECT_FALSE(check.IsEmpty(4));
    EXPECT_TRUE(check.IsEmpty(0));
}

// ---------------------------------------------------------------------------------------
// URW base fonts against fontTools

bool HaveFontTools()
{
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1", &status);
    return status == 0;
}

// The fixed sample of the font folder (never whatever else is installed there).
std::vector<std::string> Fonts(std::string const& folder, std::string const& extension)
{
    return vorlex_test::FontSample(folder, extension);
}

// Error output is merged in, so a Python traceback shows up in the failure message of
// ExpectVerdicts.
std::string Peer(std::string const& args)
{
    return vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() + "/pdffontprogram_peer.py " + args +
                                   " 2>&1");
}

// The peer prints one line per font in the order of its arguments, and both vectors must follow
// that order. If a line is missing, the whole output is shown and the comparison stops.
void ExpectVerdicts(std::string const& output, std::vector<std::string> const& fonts,
                    std::vector<std::string> const& expected)
{
    std::istringstream in(output);
    std::string line;
    for (size_t i = 0; i < fonts.size(); ++i) {
        ASSERT_TRUE(std::getline(in, line)) << output;
        EXPECT_EQ(line, expected[i]) << fonts[i];
    }
}

// A null path adds nothing, so an empty glyph is just its "g" line in the dump. With %.17g a
// double survives the trip through text unchanged, which lets the peer compare exact values.
void DumpPath(std::string& dump, O::CPath const* p)
{
    char buf[128];
    for (int i = 0; p && i < p->m_nPoints; ++i) {
        std::snprintf(buf, sizeof buf, "%d %.17g %.17g\n", p->m_pKinds[i], p->m_pPoints[i].x, p->m_pPoints[i].y);
        dump += buf;
    }
}

// Calls make at most once per glyph and owns the results. The vectors get their full size in the
// constructor and never grow.
template <class F>
struct CachedSource : O::COutlineSource {
    F make;
    int32_t n;
    std::vector<std::unique_ptr<O::COutline>> cache;
    // Kept apart from cache because null is a valid result for an empty glyph; testing the pointer
    // alone would parse such glyphs again on each request.
    std::vector<bool> made;
    CachedSource(F f, int32_t count) : make(f), n(count), cache(size_t(count)), made(size_t(count)) {}
    O::COutline* GetGlyphOutline(int32_t g) override
    {
        if (g < 0 || g >= n)
            return nullptr;
        if (!made[size_t(g)]) {
            made[size_t(g)] = true;
            cache[size_t(g)].reset(make(g));
        }
        return cache[size_t(g)].get();
    }
};

TEST(Walkers, UrwType1FontsAsT1Lib)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "needs /usr/bin/python3 with fontTools (python3-fonttools)";
    std::vector<std::string> const fonts = Fonts("/usr/share/fonts/type1/urw-base35", ".t1");
    if (fonts.empty())
        GTEST_SKIP() << "needs fonts-urw-base35";
    std::string const dir = vorlex_test::NewScratchFolder("t1walk");
    std::string args;
    std::vector<std::string> expected;
    for (std::string const& path : fonts) {
        std::string const data = vorlex_test::ReadFile(path);
        RUV::CObjectPtr<RUV::CMemoryStream> mem(
            new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(data.data()), static_cast<unsigned long>(data.size())));
        RUV::CObjectPtr<RUV::CBufferedInputStream> in(new RUV::CBufferedInputStream(mem.get()));
        PFB::CPFB font;
        ASSERT_TRUE(font.Read(in.get(), true)) << path;
        // Refers to the font of this loop round, so the source built on it must not outlive that
        // font. The returned raw pointer passes to CachedSource, which deletes it.
        auto make = [&font](int32_t g) {
            PDF::CType1CharstringToOutlineConverter w(font, false);
            return w.Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g]));
        };
        CachedSource<decltype(make)> source(make, font.m_nGlyphs);
        std::string dump;
        for (int32_t g = 0; g < font.m_nGlyphs; ++g) {
            dump += std::string("g ") + font.m_pGlyphNames[g] + "\n";
            // Flattening resolves seac compounds by asking the source for the parts, so accented
            // letters are dumped as plain paths. The result belongs to the caller, not to the
            // cache.
            std::unique_ptr<O::CPath> flat(O::FlattenOutline(source, g));
            DumpPath(dump, flat.get());
        }
        // The size of expected numbers the dump files from 0, so the push_back has to stay after
        // this line.
        std::string const file = dir + "/" + std::to_string(expected.size()) + ".txt";
        vorlex_test::WriteFile(file, dump);
        args += " " + path + " " + file;
        expected.push_back("OK " + std::to_string(font.m_nGlyphs));
    }
    // One Python run handles the whole sample, with font path and dump path given in pairs.
    ExpectVerdicts(Peer("t1outlines" + args), fonts, expected);
}

// The "CFF " table of an sfnt file.
Bytes CffTable(std::string const& data)
{
    // Big-endian reads. The uint8_t casts matter where char is signed: a byte of 0x80 or more
    // would otherwise extend its sign into the upper bits.
    auto u16 = [&](size_t i) { return uint32_t(uint8_t(data[i])) << 8 | uint8_t(data[i + 1]); };
    auto u32 = [&](size_t i) { return u16(i) << 16 | u16(i + 2); };
    uint32_t const n = u16(4);
    for (uint32_t i = 0; i < n; ++i) {
        // The table directory starts after a 12-byte header, with 16 bytes per record: tag,
        // checksum, offset at +8, length at +12. The record of table 2 is at 44.
        size_t const r = 12 + 16 * size_t(i);
        if (data.compare(r, 4, "CFF ") == 0)
            return Bytes(data.begin() + u32(r + 8), data.begin() + u32(r + 8) + u32(r + 12));
    }
    return {};
}

// Same scheme as the Type 1 test, except that glyphs are labelled by index instead of name.
TEST(Walkers, UrwOpenTypeFontsAsCffLib)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "needs /usr/bin/python3 with fontTools (python3-fonttools)";
    std::vector<std::string> const fonts = Fonts("/usr/share/fonts/opentype/urw-base35", ".otf");
    if (fonts.empty())
        GTEST_SKIP() << "needs fonts-urw-base35";
    std::string const dir = vorlex_test::NewScratchFolder("cffwalk");
    std::string args;
    std::vector<std::string> expected;
    for (std::string const& path : fonts) {
        CFF::CCFF cff;
        ASSERT_TRUE(cfftest::Read(cff, CffTable(vorlex_test::ReadFile(path)))) << path;
        CFF::CDictionary* d = cff.GetDictionary(0);
        // Copies only the dictionary pointer, which comes from cff, so cff has to stay alive as
        // long as the source is used.
        auto make = [d](int32_t g) {
            PDF::CType2CharstringToOutlineConverter w(d, false);
            return w.Parse(g);
        };
        CachedSource<decltype(make)> source(make, d->GetGlyphCount());
        std::string dump;
        for (int32_t g = 0; g < d->GetGlyphCount(); ++g) {
            dump += "g " + std::to_string(g) + "\n";
            std::unique_ptr<O::CPath> flat(O::FlattenOutline(source, g));
            DumpPath(dump, flat.get());
        }
        std::string const file = dir + "/" + std::to_string(expected.size()) + ".txt";
        vorlex_test::WriteFile(file, dump);
        args += " " + path + " " + file;
        expected.push_back("OK " + std::to_string(d->GetGlyphCount()));
    }
    ExpectVerdicts(Peer("cffoutlines" + args), fonts, expected);
}

} // namespace
