// The CFF program: the factory, metrics and flags, widths, glyph names, CID maps and
// outlines of a name-keyed URW font and the CID-keyed Noto Sans CJK, judged by fontTools.
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstream.h>

#include "pdffontprogram_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fontprogramtest::FedBytes;
using fontprogramtest::HaveFontTools;
using fontprogramtest::OurPoints;

using PDF::CFontProgram;
using PDF::CFontProgramType1C;
using Bytes = std::vector<unsigned char>;

// Both paths are fixed system locations. A test whose font file or fontTools is absent skips
// itself instead of failing.
std::string const kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
std::string const kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Standard error is joined to the answer, so a Python traceback ends up in the text that the
// callers parse and shows in their failed comparisons.
std::string Peer(std::string const& args)
{
    return vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() + "/pdffontprogram_cff_peer.py " +
                                   args + " 2>&1");
}

// This has to be a macro, because GTEST_SKIP returns from the function it stands in, and that must
// be the test body. The do/while wrapper makes it a single statement.
#define REQUIRE_FONTTOOLS(font)                                                                              \
    do {                                                                                                     \
        if (!HaveFontTools(font))                                                                            \
            GTEST_SKIP() << "needs /usr/bin/python3 with fontTools and " << font                             \
                         << " (python3-fonttools, fonts-urw-base35, fonts-noto-cjk)";                        \
    } while (0)

Bytes ToBytes(std::string const& s)
{
    return Bytes(s.begin(), s.end());
}

// Returns null when the bytes are refused. Several callers pass a temporary, so the bytes and the
// local stream may both be gone while the program is still in use.
std::unique_ptr<CFontProgram> Create(Bytes const& b)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(b.data(), static_cast<unsigned long>(b.size())));
    return std::unique_ptr<CFontProgram>(CFontProgram::Create(pMemory.get(), nullptr, true));
}

// A fixture CFF cut by the peer script: "cut FONT" or "cid".
Bytes Fixture(std::string const& what, std::string const& tag)
{
    std::string const dir = vorlex_test::NewScratchFolder("cffprogram");
    std::string const path = dir + "/" + tag + ".cff";
    // The path goes last because the script writes its result there. Its printed answer is
    // dropped, so a failed cut shows only in the bytes read back; that is why some tests check the
    // size first.
    Peer(what + " " + path);
    Bytes b = ToBytes(vorlex_test::ReadFile(path));
    std::remove(path.c_str());
    // rmdir removes only an empty folder, so the file has to go first.
    rmdir(dir.c_str());
    return b;
}

// One glyph as the peer sees it. The key is the glyph name in a name-keyed font and the CID in
// decimal digits in a CID-keyed one. The points stay as text and are compared token by token with
// what OurPoints returns.
struct SGlyph {
    std::string key;
    double width = 0;
    std::vector<std::string> points;
};

// The peer's dump of the same bytes: one line per glyph.
std::vector<SGlyph> PeerDump(Bytes const& b, int nLimit)
{
    std::string const dir = vorlex_test::NewScratchFolder("cffprogram");
    std::string const path = dir + "/in.cff";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        // Closing flushes the bytes to disk before the peer opens the file.
        std::fclose(f);
    }
    // nLimit caps the number of glyphs dumped; a caller that wants the whole font passes 1 << 30,
    // far above any glyph count.
    std::istringstream in(Peer("dump " + path + " " + std::to_string(nLimit)));
    std::remove(path.c_str());
    rmdir(dir.c_str());
    std::vector<SGlyph> glyphs;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        int gid = 0;
        SGlyph g;
        // A line such as "7 x 500 p q" gives key x, width 500 and the points p and q. The glyph
        // index is read just to step over it; the position in the vector stands for it, so the
        // lines must come in glyph order from 0.
        ls >> gid >> g.key >> g.width;
        std::string p;
        while (ls >> p)
            g.points.push_back(p);
        glyphs.push_back(g);
    }
    return glyphs;
}

TEST(FontProgramCFF, NameKeyedAgainstFontTools)
{
    REQUIRE_FONTTOOLS(kNimbus);
    Bytes const b = Fixture("cut " + kNimbus, "nimbus");
    ASSERT_GT(b.size(), 100u);
    std::unique_ptr<CFontProgram> p = Create(b);
    ASSERT_TRUE(p);
    ASSERT_TRUE(dynamic_cast<CFontProgramType1C*>(p.get()));
    EXPECT_FALSE(p->OnIsCID());
    EXPECT_EQ(p->OnGetType(), 3);
    EXPECT_EQ(p->OnGetFontFileType(), 3);
    EXPECT_STREQ(p->OnGetFileNameTemplate(), "fnt%d.cff");
    EXPECT_EQ(p->OnGetCharOffset(), 0xF000);
    // The values match the flags of a PDF font descriptor: 32 is nonsymbolic, and the CID-keyed
    // test expects 4, symbolic, in its place.
    EXPECT_EQ(p->OnGetFlags(), 32u);
    EXPECT_EQ(p->OnGetGIDToCIDMap(), nullptr);
    std::u16string base;
    // The name is a run of 16-bit units ended by zero. A null pointer leaves base empty, so the
    // comparison fails without a crash.
    for (unsigned short const* s = p->OnGetBaseFont(); s && *s; ++s)
        base += char16_t(*s);
    EXPECT_EQ(base, u"NimbusSans-Regular");

    std::vector<SGlyph> const peer = PeerDump(b, 1 << 30);
    int const n = p->OnGetGlyphCount();
    ASSERT_EQ(int(peer.size()), n);
    // With no encoding given, a name-keyed font has as many CIDs as glyphs, since the glyph index
    // serves as the CID.
    EXPECT_EQ(p->OnGetCIDCount(nullptr), n);
    double const* pWidths = p->OnGetWidths();
    char const* const* pNames = p->OnGetCharset();
    uint16_t const* pUnicode = p->OnGetGIDToUnicodeMap();
    ASSERT_TRUE(pWidths && pNames && pUnicode);
    int nOutlines = 0;
    for (int g = 0; g < n; ++g) {
        EXPECT_EQ(pNames[g], peer[size_t(g)].key) << g;
        // The peer's width has passed through decimal text, hence a tolerance instead of equality.
        EXPECT_NEAR(pWidths[g], peer[size_t(g)].width, 1e-3) << g;
        EXPECT_EQ(OurPoints(*p, g), peer[size_t(g)].points) << g << " " << pNames[g];
        EXPECT_EQ(p->OnHasGlyphOutline(g), !peer[size_t(g)].points.empty()) << g;
        nOutlines += !peer[size_t(g)].points.empty();
    }
    // Two empty outlines compare as equal, so the loop alone would also pass if neither side drew
    // anything. This count makes sure that real outlines were compared.
    EXPECT_GT(nOutlines, 500);
    // Names and their Unicode values.
    std::map<std::string, int> byName;
    for (int g = 0; g < n; ++g)
        byName[pNames[g]] = g;
    ASSERT_TRUE(byName.count("A") && byName.count("Euro"));
    EXPECT_EQ(pUnicode[byName["A"]], 0x41);
    EXPECT_EQ(pUnicode[byName["Euro"]], 0x20AC);
    // The standard encoding: "A" at 65, nothing at 0.
    char const* const* pEncoding = p->OnGetEncoding();
    ASSERT_TRUE(pEncoding);
    EXPECT_STREQ(pEncoding[65], "A");
    EXPECT_STREQ(pEncoding[0], ".notdef");
    // Code 32, the space, is the lowest code that the standard encoding assigns.
    EXPECT_EQ(p->OnGetFirstChar(), 32);
    // Name-keyed CID-to-GID: the glyph index itself, and by name.
    ASSERT_TRUE(p->OnGetCIDToGIDMap(n + 5, false, nullptr));
    // The map has n + 5 entries, so index n + 1 lies inside it but past the last glyph. 0xFFFF
    // marks such a CID as having no glyph.
    EXPECT_EQ(p->m_pCIDToGIDMap[7], 7);
    EXPECT_EQ(p->m_pCIDToGIDMap[n + 1], 0xFFFF);
    // The map comes from the C heap and hangs on the program. It is freed and cleared here so that
    // the next call builds one from names, with no stale pointer left behind.
    std::free(p->m_pCIDToGIDMap);
    p->m_pCIDToGIDMap = nullptr;
    // With names given, entry i holds the glyph called names[i]. A null name and an unknown name
    // both end as 0xFFFF, not as glyph 0.
    char const* const names[3] = {"A", nullptr, "nosuchglyph"};
    ASSERT_TRUE(p->OnGetCIDToGIDMap(3, false, names));
    EXPECT_EQ(p->m_pCIDToGIDMap[0], byName["A"]);
    EXPECT_EQ(p->m_pCIDToGIDMap[1], 0xFFFF);
    EXPECT_EQ(p->m_pCIDToGIDMap[2], 0xFFFF);
    // Out of range.
    EXPECT_EQ(p->OnGetGlyphOutline(n, false), nullptr);
    EXPECT_EQ(p->OnGetGlyphOutline(-1, false), nullptr);
    EXPECT_FALSE(p->OnHasGlyphOutline(n));
}

TEST(FontProgramCFF, MetricsAndSetters)
{
    REQUIRE_FONTTOOLS(kNimbus);
    std::unique_ptr<CFontProgram> p = Create(Fixture("cut " + kNimbus, "nimbus"));
    ASSERT_TRUE(p);
    auto* c = dynamic_cast<CFontProgramType1C*>(p.get());
    ASSERT_TRUE(c);
    // This is the program's live dictionary, not a copy. The test writes its fields directly and
    // expects the next getter call to reflect them, so the order of the steps below matters.
    CFF::CDictionary* d = c->Font();
    RUV::CRect box;
    ASSERT_TRUE(p->OnGetFontBBox(box));
    // The array runs left, bottom, right, top, so the top edge is element 3 and not element 1.
    EXPECT_EQ(box.left, d->m_dFontBBox[0]);
    EXPECT_EQ(box.top, d->m_dFontBBox[3]);
    PDF::CTransformMatrix m;
    ASSERT_TRUE(p->OnGetFontMatrix(m));
    EXPECT_DOUBLE_EQ(m.a, 0.001);
    EXPECT_EQ(p->OnGetStemV(), d->m_dStdVW);

    // Ascent from the blue zones.
    d->m_dFontBBox[3] = 700;
    // The values form pairs, -15 to 0 around the baseline and 721 to 736 above it. With four
    // values in force the ascent is 721, the lower edge of the second pair, and not the box top of
    // 700.
    double const blues[] = {-15, 0, 721, 736};
    std::copy(std::begin(blues), std::end(blues), d->m_dBlueValues);
    d->m_nBlueValues = 4;
    EXPECT_EQ(p->OnGetAscent(), 721);
    // Two values leave just the baseline pair, which says nothing about the ascent, so the box top
    // of 700 is used.
    d->m_nBlueValues = 2;
    EXPECT_EQ(p->OnGetAscent(), 700);
    // A box top below the baseline is raised to 0, so the ascent does not turn negative.
    d->m_dFontBBox[3] = -5;
    EXPECT_EQ(p->OnGetAscent(), 0);
    d->m_dFontBBox[1] = -100;
    // The descent comes from the first of the other blues, -250, in preference to the box bottom
    // of -100.
    d->m_nOtherBlues = 2;
    d->m_dOtherBlues[0] = -250;
    d->m_dOtherBlues[1] = -230;
    EXPECT_EQ(p->OnGetDescent(), -250);

    // Flags: -0.0 is upright.
    d->m_dItalicAngle = -0.0;
    // Negative zero has its sign bit set but is not less than zero. The italic flag, 64, must
    // therefore follow from a comparison and not from the sign bit.
    EXPECT_EQ(p->OnGetFlags() & 64u, 0u);
    EXPECT_TRUE(p->OnSetItalicAngle(-12));
    EXPECT_EQ(p->OnGetFlags() & 64u, 64u);
    // Setting flags adds to those worked out from the font: 32 and 64 are not in the argument, yet
    // they remain in the result.
    EXPECT_TRUE(p->OnSetFlags(1 | 0x40000));
    EXPECT_EQ(p->OnGetFlags(), 32u | 64u | 1u | 0x40000u);

    // The box only grows.
    d->m_dFontBBox[0] = -10, d->m_dFontBBox[1] = -20, d->m_dFontBBox[2] = 900, d->m_dFontBBox[3] = 800;
    // This rectangle lies wholly inside the box of -10, -20, 900, 800, so no edge moves.
    EXPECT_TRUE(p->OnSetFontBBox(PDF::CRect(0, 0, 100, 100)));
    EXPECT_EQ(d->m_dFontBBox[0], -10);
    EXPECT_EQ(d->m_dFontBBox[2], 900);
    // Each edge is judged by itself: the right one grows from 900 to 1000, while the top stays at
    // 800 because 100 is lower.
    EXPECT_TRUE(p->OnSetFontBBox(PDF::CRect(0, 0, 1000, 100)));
    EXPECT_EQ(d->m_dFontBBox[2], 1000);
    EXPECT_EQ(d->m_dFontBBox[3], 800);
    // Ascent and descent act on the same box under the same rule: 750 is below the top of 800 and
    // changes nothing, 850 raises it, and a descent of -30 lowers the bottom from -20.
    EXPECT_TRUE(p->OnSetAscent(750));
    EXPECT_EQ(d->m_dFontBBox[3], 800);
    EXPECT_TRUE(p->OnSetAscent(850));
    EXPECT_EQ(d->m_dFontBBox[3], 850);
    EXPECT_TRUE(p->OnSetDescent(-30));
    EXPECT_EQ(d->m_dFontBBox[1], -30);

    // An empty encoding.
    std::fill(std::begin(d->m_encoding), std::end(d->m_encoding), uint16_t{0});
    // With no code in use, the first code is 255 and the last is 0. First greater than last is
    // thus the sign of an empty range, and a loop from one to the other does nothing.
    EXPECT_EQ(p->OnGetFirstChar(), 255);
    EXPECT_EQ(p->OnGetLastChar(), 0);

    // Renaming glyphs: uniXXXX names outside the glyph list.
    int const n = p->OnGetGlyphCount();
    // OnSetCharset is given no count, so there must be one name for every glyph, even though just
    // the first few matter here.
    std::vector<std::string> names(size_t(n), "x");
    names[1] = "uni20AC";
    names[2] = "uniXYZ";
    names[3] = "uni1";
    // The pointers are taken after the last change to names, because assigning to a string can
    // invalidate its c_str().
    std::vector<char const*> ptrs;
    for (auto const& s : names)
        ptrs.push_back(s.c_str());
    // The Unicode map is dropped before the renaming so that the one read below is built from the
    // new names. There uni20AC gives 0x20AC, uniXYZ gives 0 because X is no hex digit, and uni1
    // gives 1 despite having fewer than four digits.
    std::free(p->m_pGIDToUnicode);
    p->m_pGIDToUnicode = nullptr;
    EXPECT_TRUE(p->OnSetCharset(ptrs.data()));
    uint16_t const* u = p->OnGetGIDToUnicodeMap();
    EXPECT_EQ(u[1], 0x20AC);
    EXPECT_EQ(u[2], 0);
    EXPECT_EQ(u[3], 1);
    EXPECT_STREQ(p->OnGetCharset()[1], "uni20AC");
}

TEST(FontProgramCFF, CIDKeyedAgainstFontTools)
{
    REQUIRE_FONTTOOLS(kNoto);
    Bytes const b = Fixture("cid", "noto");
    ASSERT_GT(b.size(), 1000u);
    std::unique_ptr<CFontProgram> p = Create(b);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->OnIsCID());
    // The mask 36 is 32 | 4, so this asks that symbolic is set and nonsymbolic is not.
    EXPECT_EQ(p->OnGetFlags() & 36u, 4u);
    EXPECT_EQ(p->OnGetCharOffset(), 0x8000);
    EXPECT_EQ(p->OnGetCharset(), nullptr);
    EXPECT_EQ(p->OnGetEncoding(), nullptr);
    // Glyphs that go by CID have no names, so there is no charset or encoding to return, and
    // setting names is refused.
    EXPECT_FALSE(p->OnSetCharset(nullptr));
    int const nLimit = 1500;
    std::vector<SGlyph> const peer = PeerDump(b, nLimit);
    ASSERT_EQ(int(peer.size()), nLimit);
    int const n = p->OnGetGlyphCount();
    ASSERT_GT(n, nLimit);
    double const* pWidths = p->OnGetWidths();
    uint16_t const* pCIDs = p->OnGetGIDToCIDMap();
    ASSERT_TRUE(pWidths && pCIDs);
    for (int g = 0; g < nLimit; ++g) {
        EXPECT_EQ(std::to_string(pCIDs[g]), peer[size_t(g)].key) << g;
        EXPECT_NEAR(pWidths[g], peer[size_t(g)].width, 1e-3) << g;
        EXPECT_EQ(OurPoints(*p, g), peer[size_t(g)].points) << g;
    }
    int nMax = 0;
    // This runs over all n glyphs, not just the first nLimit, because the CID count is the highest
    // CID in the font plus one.
    for (int g = 0; g < n; ++g)
        nMax = std::max(nMax, int(pCIDs[g]));
    EXPECT_EQ(p->OnGetCIDCount(nullptr), nMax + 1);
    char const* const enc[1] = {"a"};
    // Any encoding that is not null means one-byte codes and so 256 of them, even though this
    // array holds a single entry.
    EXPECT_EQ(p->OnGetCIDCount(enc), 256);
    // CIDs beyond the count are left out.
    ASSERT_TRUE(p->OnGetCIDToGIDMap(1000, false, nullptr));
    for (int g = 0; g < nLimit; ++g) {
        // The map has 1000 entries, so a CID of 1000 or more has no slot, and reading one would
        // run past the end.
        if (pCIDs[g] < 1000) {
            EXPECT_EQ(p->m_pCIDToGIDMap[pCIDs[g]], g) << g;
        }
    }
    uint16_t const* u = p->OnGetGIDToUnicodeMap();
    ASSERT_TRUE(u);
    EXPECT_EQ(u[10], 0);
}

TEST(FontProgramCFF, BadDataMakesNoProgram)
{
    // In the first case the four bytes are version 1.0, header size 4 and offset size 1, with
    // nothing after them. The second adds an index that announces one entry with one-byte offsets
    // but stops after the first offset. The third is all header, as its size of 8 equals its
    // length.
    struct SCase {
        char const* name;
        Bytes bytes;
    } const cases[] = {
        {"header only", Bytes{1, 0, 4, 1}},
        {"header and a cut name index", Bytes{1, 0, 4, 1, 0, 1, 1, 1}},
        {"header size 8, nothing else", Bytes{1, 0, 8, 4, 0, 0, 0, 0}},
    };
    for (auto const& c : cases) {
        vorlex_test::CLogCapture log({"rudadu"});
        EXPECT_EQ(Create(c.bytes), nullptr) << c.name;
    }
    // A plain return and not a skip: the cases above need no tools and have already been judged,
    // so the test still counts as run.
    if (!HaveFontTools(kNimbus))
        return;
    // Every cut of a real font either reads or is refused; none crashes.
    Bytes const b = Fixture("cut " + kNimbus, "nimbus");
    // Cuts start right after the four-byte header. The step gives at most 37 of them at any font
    // size, and the added 1 keeps it above zero for a tiny font. For 74000 bytes the step is 2001.
    for (size_t nCut = 4; nCut < b.size(); nCut += b.size() / 37 + 1) {
        vorlex_test::CLogCapture log({"rudadu"});
        std::unique_ptr<CFontProgram> p = Create(Bytes(b.begin(), b.begin() + long(nCut)));
        // A cut font can be accepted and still hold damaged glyph data, so the widths and every
        // outline are read as well.
        if (p) {
            p->OnGetWidths();
            for (int g = 0; g < p->OnGetGlyphCount(); ++g)
                p->OnGetGlyphOutline(g, true);
        }
    }
}

} // namespace

namespace {

TEST(FontProgramCFF, DuplicateRenameAndFingerprints)
{
    REQUIRE_FONTTOOLS(kNimbus);
    Bytes const b = Fixture("cut " + kNimbus, "nimbus");
    std::unique_ptr<CFontProgram> p = Create(b);
    ASSERT_TRUE(p);
    int const n = p->OnGetGlyphCount();
    // The width is copied as a number because duplicating glyphs changes the tables, and a pointer
    // taken now might not outlive that.
    double const w5 = p->OnGetWidths()[5];
    char const* const* pEnc = p->OnGetEncoding();
    ASSERT_TRUE(pEnc);
    // The result is the index of the new glyph, and 0 means refused: glyph n is one past the end,
    // and code 0 cannot be assigned.
    EXPECT_EQ(p->OnDuplicateGlyph(n, 65, nullptr), 0);
    EXPECT_EQ(p->OnDuplicateGlyph(5, 0, nullptr), 0);
    EXPECT_EQ(p->OnDuplicateGlyph(5, 200, nullptr), n);
    // Code 300 does not fit a one-byte encoding, yet the glyph is still added. Just the entry in
    // the encoding is left out.
    EXPECT_EQ(p->OnDuplicateGlyph(5, 300, nullptr), n + 1);
    EXPECT_EQ(p->OnGetGlyphCount(), n + 2);
    // The names are fetched again after the font has grown. They consist of the source glyph's
    // index and a running number, so two copies of glyph 5 stay distinct.
    char const* const* pNames = p->OnGetCharset();
    EXPECT_STREQ(pNames[n], "g5.dup0");
    EXPECT_STREQ(pNames[n + 1], "g5.dup1");
    EXPECT_STREQ(p->OnGetEncoding()[200], "g5.dup0"); // the built array follows
    EXPECT_EQ(p->OnGetWidths()[n + 1], w5);
    EXPECT_EQ(OurPoints(*p, n), OurPoints(*p, 5));

    // Renaming: 200 characters are cut to 127; a null name leaves the font without one.
    std::vector<unsigned short> name(200, 'N');
    // The setter takes no length, so the name needs its own terminating zero.
    name.push_back(0);
    EXPECT_TRUE(p->OnSetBaseFont(name.data()));
    std::u16string base;
    for (unsigned short const* s = p->OnGetBaseFont(); *s; ++s)
        base += char16_t(*s);
    EXPECT_EQ(base.size(), 127u);
    EXPECT_FALSE(p->OnSetBaseFont(nullptr));
    // The name is cleared even though the call returned false, and the getter gives a pointer to
    // an empty string, not null.
    EXPECT_EQ(p->OnGetBaseFont()[0], 0);

    // The same bytes give the same fingerprints; another glyph another one.
    std::unique_ptr<CFontProgram> q = Create(b);
    // A negative glyph number selects the fingerprint of the whole program. What comes back is the
    // bytes fed to the hash, so a mismatch shows differing input and not just differing digests.
    auto digest = [](CFontProgram& prog, int nGlyph) {
        FedBytes h;
        if (nGlyph < 0)
            prog.OnComputeFingerprint(h);
        else
            prog.OnComputeGlyphFingerprint(h, nGlyph, false);
        return h.bytes;
    };
    // By now p carries two duplicated glyphs and an emptied name, while q is fresh. Their equality
    // means that the program's fingerprint depends on neither change.
    EXPECT_EQ(digest(*p, -1), digest(*q, -1));
    EXPECT_EQ(digest(*p, -1)[0], 0); // name-keyed
    EXPECT_GT(digest(*p, -1).size(), 100u);
    EXPECT_EQ(digest(*p, 7), digest(*q, 7));
    EXPECT_NE(digest(*p, 7), digest(*q, 8));
}

// afdko's `tx -dump -6` of a font set: each glyph's name and its decompiled charstring
// (subroutines expanded), keyed by name; empty when tx is not installed.
std::map<std::string, std::string> TxGlyphs(std::vector<unsigned char> const& b)
{
    std::map<std::string, std::string> glyphs;
    if (!vorlex_test::HaveTool("afdko"))
        return glyphs;
    std::string const dir = vorlex_test::NewScratchFolder("cfftx");
    std::string const path = dir + "/font.cff";
    vorlex_test::WriteFile(path, std::string(b.begin(), b.end()));
    std::string const dump = vorlex_test::RunCommand("afdko tx -dump -6 " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::remove(path.c_str());
    rmdir(dir.c_str());
    // "glyph[3] {name,encoding,\n  path lines}": the encoding of a subset differs, the path must not.
    // Glyphs start their lines; the "## glyph[tag] ..." header does not.
    for (size_t at = dump.find("\nglyph["); at != std::string::npos; at = dump.find("\nglyph[", at + 1)) {
        // For "glyph[3] {A,65,\n  path}" the first comma ends the name A, the second ends the
        // encoding 65, and everything from there to the closing brace is kept as the path.
        size_t const open = dump.find('{', at);
        size_t const comma1 = dump.find(',', open);
        size_t const comma2 = dump.find(',', comma1 + 1);
        size_t const close = dump.find('}', comma2);
        if (open == std::string::npos || comma2 == std::string::npos || close == std::string::npos)
            break;
        glyphs[dump.substr(open + 1, comma1 - open - 1)] = dump.substr(comma2 + 1, close - comma2 - 1);
    }
    return glyphs;
}

TEST(FontProgramCFF, Subsetting)
{
    REQUIRE_FONTTOOLS(kNimbus);
    Bytes const b = Fixture("cut " + kNimbus, "nimbus");
    {
        std::unique_ptr<CFontProgram> p = Create(b);
        ASSERT_TRUE(p);
        // Without a set there is nothing to say which glyphs to keep, so the call returns false
        // and drops none.
        EXPECT_FALSE(p->OnDoSubsetting(2)); // no used-glyph set
        // The set has one byte per glyph, and the caller marks what to keep directly through this
        // pointer.
        unsigned char* pSet = p->GetGIDSet();
        int const n = p->OnGetGlyphCount();
        std::fill(pSet, pSet + n, 1);
        EXPECT_TRUE(p->OnPrepareSubsetting());
        // False here reports that there was nothing to remove, so callers cannot take it as a sign
        // of damage.
        EXPECT_FALSE(p->OnDoSubsetting(2)); // all kept: unchanged
        EXPECT_EQ(p->OnGetGlyphCount(), n);
    }
    std::unique_ptr<CFontProgram> p = Create(b);
    // Names and outlines are copied out beforehand, because subsetting renumbers the glyphs and
    // the old indexes then mean something else.
    std::vector<std::string> before;
    for (int g = 0; g < p->OnGetGlyphCount(); ++g)
        before.push_back(p->OnGetCharset()[g]);
    std::vector<std::vector<std::string>> pts;
    for (int g = 0; g < p->OnGetGlyphCount(); ++g)
        pts.push_back(OurPoints(*p, g));
    unsigned char* pSet = p->GetGIDSet();
    int const keep[] = {5, 36, 40};
    for (int g : keep)
        pSet[g] = 1;
    EXPECT_TRUE(p->OnPrepareSubsetting());
    // Preparing marks glyph 0 although the caller did not, which is why three chosen glyphs make a
    // font of four.
    EXPECT_EQ(pSet[0], 1); // .notdef
    EXPECT_TRUE(p->OnDoSubsetting(2));
    ASSERT_EQ(p->OnGetGlyphCount(), 4);
    char const* const* pNames = p->OnGetCharset();
    EXPECT_STREQ(pNames[0], ".notdef");
    // Kept glyphs close up in their old order behind .notdef: 5, 36 and 40 become 1, 2 and 3.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pNames[i + 1], before[size_t(keep[i])]);
        EXPECT_EQ(OurPoints(*p, i + 1), pts[size_t(keep[i])]);
    }
    // The subset writes and reads back.
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    bool bWritten = false;
    {
        // Nothing is flushed by hand here. The buffered stream is released at the end of the
        // block, before the memory behind it is read.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        bWritten = p->OnWrite(pOutput.get());
    }
    ASSERT_TRUE(bWritten);
    // Writing left the position at the end, so the stream is rewound before reading. The same is
    // needed again further down, after the first read.
    pMemory->Reset();
    std::unique_ptr<CFontProgram> r = Create(vorlex_test::ReadAllBytes(pMemory.get()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->OnGetGlyphCount(), 4);
    EXPECT_STREQ(r->OnGetCharset()[2], before[36].c_str());

    // afdko's tx reads the written subset and decompiles every kept glyph as in the source.
    std::map<std::string, std::string> const source = TxGlyphs(b);
    // By this point the subset has passed the checks that need no tx; a skip here leaves out just
    // the second opinion.
    if (source.empty())
        GTEST_SKIP() << "afdko's tx is not installed (package afdko)";
    pMemory->Reset();
    std::map<std::string, std::string> const written = TxGlyphs(vorlex_test::ReadAllBytes(pMemory.get()));
    ASSERT_EQ(written.size(), 4u);
    for (auto const& [name, path] : written) {
        ASSERT_TRUE(source.count(name)) << name;
        EXPECT_EQ(path, source.at(name)) << name;
    }
}

// A bare subset keeps only the subroutines its glyphs call, renumbered: fontTools reads
// it whole, and every kept glyph draws and expands to the same program as in the source.
TEST(FontProgramCFF, SubsetKeepsOnlyTheCalledSubroutines)
{
    REQUIRE_FONTTOOLS(kNimbus);
    REQUIRE_FONTTOOLS(kNoto);
    struct SCase {
        char const* szWhat; // the fixture
        std::vector<int> glyphs;
        int nFlags;
    };
    // Flag 2 keeps a name-keyed font name-keyed, and flag 1 produces a CID-keyed one. The chosen
    // glyphs lie far apart, so that they draw on different parts of the font.
    std::vector<SCase> const cases = {
        {"name-keyed", {5, 36, 40, 70}, 2},
        {"cid-keyed", {34, 1200, 5000, 17000, 40000, 60000}, 1},
    };
    std::string const dir = vorlex_test::NewScratchFolder("cffprogram");
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szWhat);
        bool const bCID = std::string(c.szWhat) == "cid-keyed";
        Bytes const b = bCID ? Fixture("cid", "noto") : Fixture("cut " + kNimbus, "nimbus");
        std::unique_ptr<CFontProgram> p = Create(b);
        ASSERT_TRUE(p);
        unsigned char* pSet = p->GetGIDSet();
        for (int g : c.glyphs)
            pSet[g] = 1;
        EXPECT_TRUE(p->OnPrepareSubsetting());
        ASSERT_TRUE(p->OnDoSubsetting(c.nFlags));
        RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
        bool bWritten = false;
        {
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
            bWritten = p->OnWrite(pOutput.get()) && pOutput->Flush();
        }
        ASSERT_TRUE(bWritten);
        pMemory->Reset();
        Bytes const out = vorlex_test::ReadAllBytes(pMemory.get());
        std::string const orig = dir + "/source.cff";
        std::string const written = dir + "/subset.cff";
        vorlex_test::WriteFile(orig, std::string(b.begin(), b.end()));
        vorlex_test::WriteFile(written, std::string(out.begin(), out.end()));
        // The subset goes first and the source second; the three counts for each come back in that
        // order.
        std::istringstream answer(Peer("check " + written + " " + orig));
        std::string ok, source;
        int nGlyphs = 0, nGlobal = 0, nLocal = 0, nSourceGlyphs = 0, nSourceGlobal = 0, nSourceLocal = 0;
        // The answer is "ok" and three counts, then a word that is read past, then the three
        // counts of the source. On an error the first word differs, and the assertion prints the
        // whole answer.
        answer >> ok >> nGlyphs >> nGlobal >> nLocal >> source >> nSourceGlyphs >> nSourceGlobal >> nSourceLocal;
        ASSERT_EQ(ok, "ok") << answer.str();
        EXPECT_EQ(nGlyphs, p->OnGetGlyphCount());
        // Far fewer subroutines than the source has: only the called ones stay.
        EXPECT_GT(nSourceGlobal + nSourceLocal, 0);
        // The division is on integers: a source with 400 subroutines allows at most 99 in the
        // subset.
        EXPECT_LT(nGlobal + nLocal, (nSourceGlobal + nSourceLocal) / 4);
        // Our reader takes it back with the same glyphs.
        std::unique_ptr<CFontProgram> r = Create(out);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->OnGetGlyphCount(), p->OnGetGlyphCount());
        // Both cases use the same two file names, so they are removed in each round, which also
        // leaves the folder empty for rmdir.
        std::remove(orig.c_str());
        std::remove(written.c_str());
    }
    rmdir(dir.c_str());
}

TEST(FontProgramCFF, SubsettingForACompositeFontMakesItCIDKeyed)
{
    REQUIRE_FONTTOOLS(kNimbus);
    std::unique_ptr<CFontProgram> p = Create(Fixture("cut " + kNimbus, "nimbus"));
    ASSERT_TRUE(p);
    unsigned char* pSet = p->GetGIDSet();
    pSet[10] = pSet[20] = 1;
    EXPECT_TRUE(p->OnPrepareSubsetting());
    // Asking for both forms at once is refused without harm: the next call works on the same
    // prepared set.
    EXPECT_FALSE(p->OnDoSubsetting(1 | 2));
    EXPECT_TRUE(p->OnDoSubsetting(1));
    EXPECT_TRUE(p->OnIsCID());
    ASSERT_EQ(p->OnGetGlyphCount(), 3);
    uint16_t const* pCIDs = p->OnGetGIDToCIDMap();
    ASSERT_TRUE(pCIDs);
    // The former glyph index lives on as the CID. Glyph 10 is now glyph 1 with CID 10, so text
    // coded with the old numbers still finds its glyph.
    EXPECT_EQ(pCIDs[1], 10);
    EXPECT_EQ(pCIDs[2], 20);
}

// Other names write the bare font set; the OpenType and TrueType writes are judged in the
// conversion tests.
TEST(FontProgramCFF, WritesTheBareFontSetForOtherNames)
{
    REQUIRE_FONTTOOLS(kNimbus);
    std::unique_ptr<CFontProgram> p = Create(Fixture("cut " + kNimbus, "nimbus"));
    ASSERT_TRUE(p);
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
    EXPECT_TRUE(p->OnWrite(pOutput.get(), nullptr, "out.cff", false, false));
    ASSERT_TRUE(pOutput->Flush());
    unsigned char b[2] = {};
    pMemory->Reset();
    ASSERT_EQ(pMemory->ReadAll(b, 2), 2u);
    // A bare font set opens with its version, 1 and 0. An OpenType wrapper would begin with the
    // letters OTTO instead.
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
}

} // namespace

namespace {

TEST(FontProgramCFF, WritesType1WithItsMetricsBeside)
{
    REQUIRE_FONTTOOLS(kNimbus);
    std::unique_ptr<CFontProgram> p = Create(Fixture("cut " + kNimbus, "nimbus"));
    ASSERT_TRUE(p);
    std::string const dir = vorlex_test::NewScratchFolder("cffprogram");
    // The metrics name swaps the extension for .pfm. A name that is nothing but ".pfb" has no stem
    // before the dot, so it is kept whole and .pfm is added.
    struct SCase {
        char const* file;
        char const* metrics;
    } const cases[] = {{"out.pfb", "out.pfm"}, {".pfb", ".pfb.pfm"}};
    for (auto const& c : cases) {
        std::string const path = dir + "/" + c.file;
        {
            RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pFile.get(), true));
            // The name passed in has no folder, yet the metrics are looked for beside the font.
            // The place has to come from the file stream under the buffer, so a memory stream
            // would not do here.
            EXPECT_TRUE(p->OnWrite(pOutput.get(), nullptr, c.file, true, false)) << c.file;
        }
        std::string const pfb = vorlex_test::ReadFile(path);
        ASSERT_GT(pfb.size(), 1000u) << c.file;
        // A PFB segment starts with 0x80 and a type byte, 1 for plain text. The cast is needed
        // because 0x80 is negative where char is signed.
        EXPECT_EQ(static_cast<unsigned char>(pfb[0]), 0x80);
        EXPECT_EQ(pfb[1], 1);
        // The font name can be searched for directly because it stands in the unencrypted text
        // segment.
        EXPECT_NE(pfb.find("/FontName /NimbusSans-Regular"), std::string::npos);
        std::string const pfm = dir + "/" + c.metrics;
        EXPECT_GT(vorlex_test::ReadFile(pfm).size(), 100u) << c.metrics;
        std::remove(pfm.c_str());
        std::remove(path.c_str());
    }
    rmdir(dir.c_str());
}

} // namespace
