// Converting font programs to TrueType and Type 1: the table values and glyph rules on
// programs made at test time, the glyph limits and compound walks on hostile ones, and
// the URW Type 1, CFF and OpenType fonts and Liberation converted and judged by
// ots-sanitize, fontTools, t1utils and poppler.
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_outline.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfbcharstring.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "fontfile/ttf_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using O = PDF::CFontOutlineTypes;
using ttf_test::Bytes;
using vorlex_test::U;
using vorlex_test::U16;

// ---------------------------------------------------------------------------------------
// A program of the test's outlines.

struct SPoint {
    // The low bits give the segment: 0 starts a contour, 1 is a line to the point, and 3 marks the
    // points of a cubic, given three at a time (two controls, then the end). Bit 0x80 on the last
    // point closes the contour.
    int kind;
    double x, y;
};

// The outline comes back as a bare pointer. Passing it to CTestProgram::Add hands it over, and
// that program's destructor deletes it.
O::CPath* Path(std::vector<SPoint> const& points)
{
    auto* p = new O::CPath();
    p->Alloc(static_cast<int32_t>(points.size()), 0);
    for (SPoint const& s : points)
        p->AddPoint(s.x, s.y, static_cast<uint8_t>(s.kind));
    return p;
}

// Each part pairs the index of the glyph used with its placement. The index is not checked here,
// so a test can name a glyph added later, or the compound itself, to build loops.
O::CCompound* Compound(std::vector<std::pair<int, RUV::CTransformMatrix>> const& parts)
{
    auto* p = new O::CCompound();
    p->Alloc(static_cast<int32_t>(parts.size()));
    for (auto const& [g, m] : parts)
        p->Add(g, m);
    return p;
}

// Answers the converter's questions from two parallel vectors. A glyph's index is its position in
// the order of the Add calls, which the tests rely on when they write indexes into compounds.
class CTestProgram : public PDF::CFontProgram {
public:
    // Empty glyphs are stored as null, which delete accepts. Because every stored outline is
    // deleted here, one outline must not be added twice or to two programs.
    ~CTestProgram() override
    {
        for (O::COutline* p : m_glyphs)
            delete p;
    }
    // Takes ownership of p; null stands for a glyph without an outline. Both vectors grow
    // together, so m_widths has one entry per glyph and OnGetWidths can be indexed up to the glyph
    // count.
    void Add(O::COutline* p, double w = 500)
    {
        m_glyphs.push_back(p);
        m_widths.push_back(w);
    }
    int OnGetGlyphCount() const override { return static_cast<int>(m_glyphs.size()); }
    // An index out of range gives null, the same answer as an empty glyph, so a caller can't tell
    // the two apart here.
    COutline* OnGetGlyphOutline(int g, bool) override
    {
        return g >= 0 && g < OnGetGlyphCount() ? m_glyphs[size_t(g)] : nullptr;
    }
    // The pointer goes straight into the vector, so a later Add may leave it dangling. The tests
    // add all their glyphs before they convert.
    double const* OnGetWidths() override { return m_widths.data(); }
    bool OnGetFontMatrix(PDF::CTransformMatrix& m) override
    {
        m = m_matrix;
        return true;
    }
    unsigned short const* OnGetBaseFont() override { return m_name.c_str(); }
    int OnGetFontWeight() const override { return m_nWeight; }
    // Code c shows glyph c while there are glyphs (between the first and last code).
    bool OnGetCIDToGIDMap(int n, bool, char const* const*) override
    {
        // The map is built anew on each call, so a changed m_nFirstCode or m_nLastCode takes
        // effect at the next one. The old block is released with free and so has to come from
        // malloc.
        std::free(m_pCIDToGIDMap);
        // At least one entry is allocated even for n = 0, because malloc(0) may return null and
        // that would look like a missing map.
        m_pCIDToGIDMap = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * size_t(std::max(n, 1))));
        // 0xFFFF marks a code that shows no glyph. With 200 glyphs and codes 32 to 126 allowed,
        // code 65 gives glyph 65, while codes 31 and 127 give 0xFFFF.
        for (int c = 0; c < n; ++c)
            m_pCIDToGIDMap[c] = c < OnGetGlyphCount() && c >= m_nFirstCode && c <= m_nLastCode
                                    ? static_cast<uint16_t>(c)
                                    : 0xFFFF;
        m_nCIDToGIDMap = n;
        return true;
    }

    std::vector<O::COutline*> m_glyphs;
    // Widths are in thousandths of an em and do not go through m_matrix: 500 is half an em
    // although the outlines beside it write half an em as 0.5.
    std::vector<double> m_widths;
    // Glyph space in em, so that the outlines read in units of the TrueType font.
    PDF::CTransformMatrix m_matrix{1, 0, 0, 1, 0, 0};
    U16 m_name = U(u"Foo-Bold");
    int m_nWeight = 400;
    // Both ends are inclusive. The defaults leave the glyph count as the only limit.
    int m_nFirstCode = 0;
    int m_nLastCode = 0xFFFF;
};

// A simple PDF font over a program (lent: given back when the font goes), with a
// WinAnsi-based encoding, an optional ToUnicode map and descriptor flags.
class CTestFont : public PDF::CFont {
public:
    // A null pProgram gives a font whose descriptor has no font file. A null szBase gives an
    // encoding without a named base, which the symbolic cases use.
    CTestFont(PDF::CFontProgram* pProgram, int nFlags, bool bCID = false,
              std::vector<std::pair<int, char const*>> const& differences = {},
              char const* szBase = "WinAnsiEncoding")
        : m_bCID(bCID), m_encoding(szBase), m_map(&m_encoding),
          m_descriptor(nullptr, pdfdoctest::Dict({{"Flags", pdfdoctest::Int(nFlags)}})),
          m_file(nullptr, PDF::CObjectPtr()), m_bProgram(pProgram != nullptr)
    {
        // Differences go in on top of the base encoding and before Finish, for example {66, "A"}
        // makes code 66 show A instead of B.
        for (auto const& [c, sz] : differences)
            m_encoding.AddCode(static_cast<unsigned char>(c), sz);
        m_encoding.Finish();
        if (m_bProgram) {
            m_file.SetFontProgram(pProgram);
            m_descriptor.SetFontFile(&m_file);
        }
        // Fonts start as nonsymbolic whatever nFlags says. A test that wants a symbolic font has
        // to call SetSymbolic as well as pass the flag.
        m_nSymbolic = 0;
    }
    ~CTestFont() override
    {
        // Takes the program back out of m_file before the members are destroyed. The tests keep it
        // on the stack or in a unique_ptr, so it would otherwise be deleted twice. It also means
        // the program must outlive the font: declare the program first.
        if (m_bProgram)
            m_file.GetFontProgram(true);
    }
    bool IsCID() const override { return m_bCID; }
    PDF::CEncoding* GetEncoding() override { return &m_encoding; }
    // The map object exists from the start but stays hidden until m_bMap is set, either by a test
    // that filled it or by CreateToUnicode.
    PDF::IToUnicode* GetToUnicode() override { return m_bMap ? &m_map : nullptr; }
    // Hands out the member and not a new object, so the font keeps ownership and the caller must
    // not delete the result.
    PDF::CToUnicode* CreateToUnicode() override
    {
        m_bMap = true;
        return &m_map;
    }
    PDF::CFontDescriptor* GetFontDescriptor() override { return m_bDescriptor ? &m_descriptor : nullptr; }
    unsigned short const* GetBaseFont() override { return m_base.c_str(); }
    double OnGetSpaceWidth() override { return 0; }
    void SetSymbolic(bool b) { m_nSymbolic = b ? 1 : 0; }

    bool m_bCID;
    bool m_bMap = false;
    bool m_bDescriptor = true;
    // The space is deliberate test data: the Type 1 names are expected as TestFont, with the space
    // gone.
    U16 m_base = U(u"Test Font");
    // m_map is given the address of m_encoding, so m_encoding is declared first: members are built
    // in this order and destroyed in reverse.
    PDF::CDifferenceEncoding m_encoding;
    PDF::CToUnicode m_map;
    PDF::CFontDescriptor m_descriptor;
    PDF::CFontFile m_file;
    bool m_bProgram;
};

// Converts, writes and reads back.
struct SConverted {
    // This is the result of ConvertToTTF alone. Failures to write or to read back are reported by
    // the expectations in Convert.
    bool ok = false;
    Bytes bytes;
    TTF::CTTF ttf;
};

// The tests look at the font parsed from the written bytes, not at the object the converter
// filled, so a value lost in writing shows up too. Failures are EXPECTs because gtest's ASSERT
// macros need a void function. pFont may be null, for a conversion from the program alone.
std::unique_ptr<SConverted> Convert(PDF::CFontProgram& program, PDF::CFont* pFont, bool bExtractable = false)
{
    auto out = std::make_unique<SConverted>();
    TTF::CTTF ttf;
    out->ok = program.ConvertToTTF(ttf, pFont, bExtractable);
    bool bWritten = false;
    out->bytes = ttf_test::WriteBytes(ttf, &bWritten);
    EXPECT_TRUE(bWritten);
    EXPECT_TRUE(ttf_test::ReadBytes(out->ttf, out->bytes, nullptr, false));
    return out;
}

// One decoded glyph of a font read back: its contours as lists of (x, y, on).
struct SGlyph {
    // Is -1 for a compound, whose parts are then in components, and 0 for a glyph without data.
    // The box is in the order xMin, yMin, xMax, yMax.
    int contours = 0;
    int16_t box[4] = {};
    std::vector<std::vector<std::tuple<int, int, int>>> points;
    std::vector<TTF::CComponent> components;
};

SGlyph Glyph(TTF::CTTF& ttf, int g)
{
    SGlyph out;
    // A glyph of length 0 has the same offset as the next one, so loading it would decode the
    // bytes of its neighbour. It gets the default SGlyph instead.
    if (ttf.m_loca.GetLength(&ttf, uint32_t(g)) == 0)
        return out;
    // The font has one m_glyf object that is loaded again for each glyph. Everything needed is
    // therefore copied into out, and a test can hold several decoded glyphs side by side.
    ttf.m_glyf.m_nPosition = ttf.m_loca.GetOffset(&ttf, uint32_t(g));
    EXPECT_TRUE(ttf.m_glyf.OnLoad(&ttf));
    TTF::CGlyf& f = ttf.m_glyf;
    out.contours = f.numberOfContours;
    out.box[0] = f.xMin;
    out.box[1] = f.yMin;
    out.box[2] = f.xMax;
    out.box[3] = f.yMax;
    // endPtsOfContours holds running indexes over the whole glyph, so k is not reset between
    // contours. Ends of 3 and 6 give points 0 to 3 and then 4 to 6. For a compound the count is -1
    // and the loop does not run.
    int k = 0;
    for (int c = 0; c < f.numberOfContours; ++c) {
        out.points.emplace_back();
        for (; k <= f.endPtsOfContours[c]; ++k)
            out.points.back().emplace_back(f.x[k], f.y[k], f.flags[k] & 1);
    }
    for (int i = 0; i < f.m_nComponents; ++i)
        out.components.push_back(f.components[i]);
    return out;
}

std::string Utf8(unsigned short const* p)
{
    return vorlex_test::Utf8(p);
}

bool HaveFontTools()
{
    // Asks the same interpreter path that Peer runs, so that another python3 on the PATH can't
    // give a different answer.
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1", &status);
    return status == 0;
}

// The error output is merged into the result, so a Python traceback fails the callers' check for a
// leading "ok " and is printed with it. The arguments reach the shell as they are; text with
// spaces has to be quoted by the caller.
std::string Peer(std::string const& args)
{
    return vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() + "/pdffontprogram_convert_peer.py " +
                                   args + " 2>&1");
}

// The format is not passed in: Type 1, bare CFF and TrueType data all go through the same factory.
// Callers test the result, as null means that the data was refused.
std::unique_ptr<PDF::CFontProgram> Load(std::string const& data)
{
    RUV::CObjectPtr<RUV::CMemoryStream> mem(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(data.data()),
                                                                   static_cast<unsigned long>(data.size())));
    return std::unique_ptr<PDF::CFontProgram>(PDF::CFontProgram::Create(mem.get(), nullptr, true));
}

// Built from the iterator range, so zero bytes inside the font data do not cut the string short.
std::string Str(Bytes const& b)
{
    return std::string(b.begin(), b.end());
}

RUV::CTransformMatrix const kIdentity;

} // namespace

// ---------------------------------------------------------------------------------------
// Glyph rules

TEST(FontConvertTTF, SquareTurnsClockwiseWithoutItsClosingPoint)
{
    CTestProgram p;
    // Glyph 0 is left empty so that the glyphs under test start at 1 and the length of an empty
    // one can be checked as well.
    p.Add(nullptr);
    // Counter-clockwise, closed on its start; 0.4 units apart rounds onto the start.
    p.Add(Path({{0, 0, 0}, {1, 0.5, 0}, {1, 0.5, 0.5}, {1, 0, 0.5}, {1 | 0x80, 0.0004, 0}}));
    // The first two points fall on one unit: one point is kept.
    p.Add(Path({{0, 0.1, 0.1}, {1, 0.1003, 0.1001}, {1, 0.3, 0.1}, {1 | 0x80, 0.3, 0.3}}));
    auto c = Convert(p, nullptr);
    ASSERT_TRUE(c->ok);
    SGlyph const g = Glyph(c->ttf, 1);
    ASSERT_EQ(g.contours, 1);
    using P = std::tuple<int, int, int>;
    // The source runs (0,0), (500,0), (500,500), (0,500), and its fifth point, 0.4 units from the
    // start, rounds onto (0,0) and is dropped. The result is those four points in reverse order.
    std::vector<P> const clockwise = {P{0, 500, 1}, P{500, 500, 1}, P{500, 0, 1}, P{0, 0, 1}};
    EXPECT_EQ(g.points[0], clockwise);
    EXPECT_EQ(std::vector<int16_t>(g.box, g.box + 4), (std::vector<int16_t>{0, 0, 500, 500}));
    SGlyph const h = Glyph(c->ttf, 2);
    ASSERT_EQ(h.contours, 1);
    // 100.3 and 100.1 both round to 100, so the second point equals the first. What remains is
    // (100,100), (300,100) and (300,300).
    EXPECT_EQ(h.points[0].size(), 3u);
    // An empty glyph takes no room.
    EXPECT_EQ(c->ttf.m_loca.GetLength(&c->ttf, 0), 0u);
    EXPECT_EQ(c->ttf.m_head.unitsPerEm, 1000);
    EXPECT_EQ(c->ttf.m_maxp.maxPoints, 4);
    EXPECT_EQ(c->ttf.m_maxp.maxContours, 1);
}

TEST(FontConvertTTF, TableValues)
{
    CTestProgram p;
    p.Add(nullptr, 499.6);
    // In font units this triangle spans -50 to 600 across and -200 to 800 up, which gives the box
    // and several of the metrics below. Its width of -3 exercises the repair of negative widths.
    p.Add(Path({{0, -0.05, -0.2}, {1, 0.6, -0.2}, {1 | 0x80, 0.6, 0.8}}), -3);
    p.Add(Path({{0, 0.1, 0}, {1, 0.2, 0}, {1 | 0x80, 0.2, 0.1}}), 700);
    auto c = Convert(p, nullptr);
    ASSERT_TRUE(c->ok);
    TTF::CTTF& t = c->ttf;
    // 499.6 is rounded to the nearest unit, not cut to 499.
    EXPECT_EQ(t.m_hmtx.hMetrics[0].advanceWidth, 500);
    // A negative width becomes 0, then the glyph's right edge.
    EXPECT_EQ(t.m_hmtx.hMetrics[1].advanceWidth, 600);
    EXPECT_EQ(t.m_hmtx.hMetrics[1].leftSideBearing, -50);
    EXPECT_EQ(t.m_hmtx.hMetrics[2].leftSideBearing, 100);
    EXPECT_EQ(t.m_head.version, 0x00010000u);
    EXPECT_EQ(t.m_head.magicNumber, 0x5F0F3CF5u);
    EXPECT_EQ(t.m_head.flags, 3);
    EXPECT_EQ(t.m_head.lowestRecPPEM, 9);
    EXPECT_EQ(t.m_head.fontDirectionHint, 2);
    EXPECT_EQ(t.m_head.indexToLocFormat, 1);
    EXPECT_EQ(t.m_head.created[0], 0u);
    // The date is 64 bits of seconds since 1904 in two halves. 3000000000 seconds is about 95
    // years, so the low half must name a date after early 1999. The high half stays 0 until the
    // count passes 2^32, in 2040.
    EXPECT_GT(t.m_head.created[1], 3000000000u);
    EXPECT_EQ((std::vector<int>{t.m_head.xMin, t.m_head.yMin, t.m_head.xMax, t.m_head.yMax}),
              (std::vector<int>{-50, -200, 600, 800}));
    EXPECT_EQ(t.m_hhea.ascender, 800);
    EXPECT_EQ(t.m_hhea.descender, -200);
    EXPECT_EQ(t.m_hhea.lineGap, 100);
    EXPECT_EQ(t.m_hhea.advanceWidthMax, 700);
    EXPECT_EQ(t.m_hhea.minLeftSideBearing, -50);
    // The right bearing is the advance less the left bearing and the box width: 600 - (-50 + 650)
    // = 0 for glyph 1, and 700 - (100 + 100) = 500 for glyph 2. The smaller one is stored.
    EXPECT_EQ(t.m_hhea.minRightSideBearing, 0);
    // The extent is the left bearing plus the box width: -50 + 650 = 600 for glyph 1 against 100 +
    // 100 = 200 for glyph 2.
    EXPECT_EQ(t.m_hhea.xMaxExtent, 600);
    EXPECT_EQ(t.m_hhea.numberOfHMetrics, 3);
    EXPECT_EQ(t.m_maxp.numGlyphs, 3);
    EXPECT_EQ(t.m_maxp.maxPoints, 3);
    // name records 0 to 6 on (3, 0).
    std::vector<std::string> names;
    for (int i = 0; i <= 6; ++i)
        names.push_back(Utf8(t.m_name.GetName(i, 3)));
    // The program's name serves as family, full and PostScript name alike. The word Bold in it
    // does not reach the subfamily, which stays Regular.
    EXPECT_EQ(names, (std::vector<std::string>{"This is a font which is temporarily installed. Do not use!", "Foo-Bold",
                                               "Regular", "PDF:Foo-Bold:001.000", "Foo-Bold", "Version 1.0",
                                               "Foo-Bold"}));
    // Version 3 of this table carries no glyph names, so glyphs of the written font have to be
    // matched by index.
    EXPECT_EQ(t.m_post.version, 0x00030000u);
    EXPECT_EQ(t.m_os2.version, 3);
}

TEST(FontConvertTTF, NoOutlinesGiveFourZeroBytes)
{
    CTestProgram p;
    p.Add(nullptr);
    p.Add(nullptr);
    auto c = Convert(p, nullptr);
    EXPECT_TRUE(c->ok);
    auto* glyf = c->ttf.GetTable(TTF::MakeTag('g', 'l', 'y', 'f'));
    ASSERT_TRUE(glyf);
    // The table gets a length of 4 instead of 0 although no glyph has any data.
    EXPECT_EQ(glyf->m_nLength, 4u);
    // With no outline to measure, the font box falls back to the whole em square.
    EXPECT_EQ((std::vector<int>{c->ttf.m_head.xMin, c->ttf.m_head.yMin, c->ttf.m_head.xMax, c->ttf.m_head.yMax}),
              (std::vector<int>{0, 0, 1000, 1000}));
    // A program without glyphs fails the final update.
    CTestProgram empty;
    TTF::CTTF ttf;
    EXPECT_FALSE(empty.ConvertToTTF(ttf, nullptr, false));
}

TEST(FontConvertTTF, ContourAndPointLimits)
{
    // 1003 moves: the extra moves are skipped and their points continue the last contour.
    std::vector<SPoint> moves;
    // Small triangles on a grid 20 units apart, 40 to a row, so that no two points of a triangle
    // round onto one another and all 1003 would count as contours.
    for (int i = 0; i < 1003; ++i) {
        double const x = (i % 40) * 0.02, y = (i / 40) * 0.02;
        moves.push_back({0, x, y});
        moves.push_back({1, x + 0.01, y});
        moves.push_back({1 | 0x80, x + 0.01, y + 0.01});
    }
    // Cubics only: each may give up to six points, so the limit falls inside a cubic.
    std::vector<SPoint> cubics{{0, 0, 0}};
    for (int i = 0; i < 3000; ++i) {
        // The last cubic ends at 3000 * 0.003 = 9 em, or 9000 units. That fits in 16 bits, so
        // clamping plays no part here.
        double const x = i * 0.003;
        cubics.push_back({3, x + 0.001, 0.1});
        cubics.push_back({3, x + 0.002, -0.1});
        cubics.push_back({3, x + 0.003, 0});
    }
    CTestProgram p;
    p.Add(Path(moves));
    p.Add(Path(cubics));
    // Declared outside the block so that the log capture covers the conversion alone while the
    // result lives on for the checks.
    std::unique_ptr<SConverted> c;
    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        c = Convert(p, nullptr);
        // Once per move beyond the limit; the points once for the glyph.
        EXPECT_EQ(log.Count("Too many contours."), 3);
        EXPECT_EQ(log.Count("Too many points"), 1);
    }
    ASSERT_TRUE(c->ok);
    SGlyph const a = Glyph(c->ttf, 0);
    ASSERT_EQ(a.contours, 1000);
    // The last kept triangle has 3 points. Each of the 3 skipped moves loses its own point but
    // leaves its two line points: 3 + 3 * 2 = 9.
    EXPECT_EQ(a.points.back().size(), 9u);
    SGlyph const b = Glyph(c->ttf, 1);
    size_t n = 0;
    for (auto const& contour : b.points)
        n += contour.size();
    EXPECT_LE(n, 8000u);
    // The lower bound shows that the glyph was filled almost to the limit and not dropped or cut
    // short much earlier.
    EXPECT_GT(n, 7990u);
    EXPECT_EQ(c->ttf.m_maxp.maxContours, 1000);
}

TEST(FontConvertTTF, LargeMatrixClampsCoordinates)
{
    CTestProgram p;
    p.m_matrix = PDF::CTransformMatrix(0.5, 0, 0, 0.5, 0, 0);
    // One outline unit is 500 font units here, so 100 becomes 50000, beyond the 16-bit range,
    // while 10 becomes 5000 and fits.
    p.Add(Path({{0, 0, 0}, {1, 100, 0}, {1, 100, -100}, {1 | 0x80, 10, -100}}));
    auto c = Convert(p, nullptr);
    ASSERT_TRUE(c->ok);
    SGlyph const g = Glyph(c->ttf, 0);
    ASSERT_EQ(g.contours, 1);
    // A plain 16-bit cast would wrap 50000 to -15536 and -50000 to 15536. The sign checks catch
    // that where a look at the range alone would not.
    for (auto const& [x, y, on] : g.points[0]) {
        EXPECT_GE(x, 0);
        EXPECT_LE(y, 0);
    }
    EXPECT_EQ(g.box[2], 32767);
    // The lower clamp is -32767, not -32768, so the range is symmetric.
    EXPECT_EQ(g.box[1], -32767);
}

TEST(FontConvertTTF, CompoundsKeepEveryComponentAndNeverThemselves)
{
    RUV::CTransformMatrix const moved(1, 0, 0, 1, 0.1, 0.2);
    CTestProgram p;
    p.Add(nullptr);
    p.Add(Path({{0, 0, 0}, {1, 0.1, 0}, {1 | 0x80, 0.1, 0.1}}));       // 1
    p.Add(Path({{0, 0, 0.5}, {1, 0.2, 0.5}, {1 | 0x80, 0.2, 0.7}}));   // 2
    std::vector<std::pair<int, RUV::CTransformMatrix>> seven;
    // The parts alternate between glyphs 1 and 2 and move right by 100 units each, so the last, i
    // = 6, is glyph 1 at 600.
    for (int i = 0; i < 7; ++i)
        seven.emplace_back(1 + i % 2, RUV::CTransformMatrix(1, 0, 0, 1, 0.1 * i, 0));
    p.Add(Compound(seven));                                             // 3: more than 5
    p.Add(Compound({{4, kIdentity}, {1, moved}}));                      // 4: itself
    p.Add(Compound({{6, kIdentity}, {2, kIdentity}}));                  // 5 and 6 use
    p.Add(Compound({{5, kIdentity}, {1, kIdentity}}));                  //   each other
    p.Add(Compound({{1, kIdentity}, {2, moved}}));                      // 7: a seac
    p.Add(Compound({{7, kIdentity}}));                                  // 8: nested
    auto c = Convert(p, nullptr);
    ASSERT_TRUE(c->ok);
    SGlyph const g3 = Glyph(c->ttf, 3);
    EXPECT_EQ(g3.contours, -1);
    ASSERT_EQ(g3.components.size(), 7u);
    EXPECT_EQ(g3.components[6].dx, 600);
    SGlyph const g4 = Glyph(c->ttf, 4);
    ASSERT_EQ(g4.components.size(), 1u);
    EXPECT_EQ(g4.components[0].glyphIndex, 1);
    EXPECT_EQ(g4.components[0].dx, 100);
    EXPECT_EQ(g4.components[0].dy, 200);
    // Of two glyphs using each other, the walk that met the other first keeps it.
    SGlyph const g5 = Glyph(c->ttf, 5);
    SGlyph const g6 = Glyph(c->ttf, 6);
    // The walk from 5 enters 6 and finds 5 still open there, so 6 loses its use of 5 and keeps
    // glyph 1 alone. Glyph 5 keeps both of its parts.
    ASSERT_EQ(g5.components.size(), 2u);
    EXPECT_EQ(g5.components[0].glyphIndex, 6);
    ASSERT_EQ(g6.components.size(), 1u);
    EXPECT_EQ(g6.components[0].glyphIndex, 1);
    SGlyph const g7 = Glyph(c->ttf, 7);
    ASSERT_EQ(g7.components.size(), 2u);
    for (auto const& k : g7.components) {
        // Bit 2 says that the two arguments are offsets; without it a reader takes them for point
        // numbers to be matched. 0x4000 is 1.0 in the 2.14 fixed-point form of the scales.
        EXPECT_TRUE(k.flags & 2);
        EXPECT_EQ(k.xx, 0x4000);
        EXPECT_EQ(k.yy, 0x4000);
    }
    // Boxes: the union of the components moved by their offsets.
    EXPECT_EQ(std::vector<int16_t>(g7.box, g7.box + 4), (std::vector<int16_t>{0, 0, 300, 900}));
    SGlyph const g8 = Glyph(c->ttf, 8);
    EXPECT_EQ(std::vector<int16_t>(g8.box, g8.box + 4), (std::vector<int16_t>{0, 0, 300, 900}));
    // Glyph 1 at offset 600 and glyph 2 at offset 500 both end at x = 700. Glyph 2 gives the top,
    // 700, and glyph 1 the bottom, 0.
    EXPECT_EQ(std::vector<int16_t>(g3.box, g3.box + 4), (std::vector<int16_t>{0, 0, 700, 700}));
    EXPECT_EQ(c->ttf.m_hmtx.hMetrics[7].leftSideBearing, 0);
    EXPECT_EQ(c->ttf.m_maxp.maxComponentElements, 7);
    // Glyph 8 uses 7, which uses simple glyphs: two levels. The contour and point maxima come from
    // glyph 3, with 7 parts of one contour and 3 points each, so 7 and 21.
    EXPECT_EQ(c->ttf.m_maxp.maxComponentDepth, 2);
    EXPECT_EQ(c->ttf.m_maxp.maxCompositeContours, 7);
    EXPECT_EQ(c->ttf.m_maxp.maxCompositePoints, 21);
}

// Compounds each using the previous one four times stand for 2^40 boxes: the conversion
// counts in 64 bits and leaves out the components past 2^20 points, so that the font it
// writes reads back through the factory (which refuses more).
TEST(FontConvertTTF, CompoundFanOutIsBounded)
{
    CTestProgram p;
    p.Add(nullptr);
    p.Add(Path({{0, 0, 0}, {1, 0.1, 0}, {1, 0.1, 0.1}, {1 | 0x80, 0, 0.1}})); // 1
    // Glyph k stands for 4^(k-1) copies of the box: glyph 2 for 4, glyph 3 for 16 and glyph 21 for
    // 4^20 = 2^40. A 32-bit count would overflow on the way.
    for (int k = 2; k <= 21; ++k)
        p.Add(Compound({{k - 1, kIdentity}, {k - 1, kIdentity}, {k - 1, kIdentity}, {k - 1, kIdentity}}));
    vorlex_test::CLogCapture log({"rudadu"});
    auto c = Convert(p, nullptr);
    ASSERT_TRUE(c->ok);
    EXPECT_GE(log.Count("expands to more than 1048576 points: components left out."), 1);
    // Shallow compounds keep all four components; glyph 10, past the bound, keeps fewer.
    EXPECT_EQ(Glyph(c->ttf, 3).components.size(), 4u);
    EXPECT_LT(Glyph(c->ttf, 10).components.size(), 4u);
    // The field has 16 bits, so a larger total is stored as the highest value. Wrapping would make
    // 2^20 read as 0.
    EXPECT_EQ(c->ttf.m_maxp.maxCompositePoints, 0xFFFF);
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(
        new RUV::CMemoryStream(c->bytes.data(), static_cast<unsigned long>(c->bytes.size())));
    std::unique_ptr<PDF::CFontProgram> back(PDF::CFontProgram::Create(pMemory.get(), nullptr, true));
    ASSERT_TRUE(back);
    // One empty glyph, the box and the 20 compounds for k = 2 to 21. Components are left out, but
    // no glyph is removed, so the indexes stay valid.
    EXPECT_EQ(back->OnGetGlyphCount(), 22);
}

// ---------------------------------------------------------------------------------------
// The PDF font's part: cmap and descriptor flags

TEST(FontConvertTTF, CMapFollowsTheFont)
{
    struct SCase {
        char const* name;
        bool symbolic;
        bool map;         // a ToUnicode map of U+F020.. for codes 32..
        bool extractable;
        // On platform 3, encoding 1 is the Unicode subtable and 0 the symbol one, whose codes lie
        // in the private range from U+F000. That is why the symbolic cases look up 0xF041 for code
        // 0x41.
        int encoding;     // of the (3, x) subtable
        uint32_t code;    // looked up in it
        int glyph;
    } const cases[] = {{"nonsymbolic", false, false, false, 1, 'A', 'A'},
                       {"symbolic with private-use values", true, true, true, 0, 0xF041, 'A'},
                       {"symbolic without values", true, false, false, 0, 0xF041, 'A'}};
    for (auto const& k : cases) {
        CTestProgram p;
        // The glyph count has to go past 0x80 so that the Euro's code has a glyph to show. Code
        // and glyph index are equal here, which lets the cases write the expected glyph as 'A'.
        for (int g = 0; g < 200; ++g)
            p.Add(Path({{0, 0, 0}, {1, 0.1, 0}, {1 | 0x80, 0.1, 0.1}}));
        if (k.map) {
            // Only the codes of the map show glyphs.
            p.m_nFirstCode = 32;
            p.m_nLastCode = 126;
        }
        CTestFont font(&p, k.symbolic ? 4 : 32, false, {}, k.symbolic ? nullptr : "WinAnsiEncoding");
        // Needed beside the flag value 4, as the constructor has set the font to nonsymbolic.
        font.SetSymbolic(k.symbolic);
        if (k.map) {
            for (int c = 32; c < 127; ++c)
                font.m_map.AddUnicode(static_cast<unsigned short>(c), static_cast<unsigned short>(0xF000 + c));
            // Invert follows the last AddUnicode, so that it covers all 95 entries.
            font.m_map.Invert();
            font.m_bMap = true;
        }
        if (k.symbolic && !k.map) {
            // Without any Unicode value, WinAnsi names give none either.
            font.m_bMap = false;
        }
        auto c = Convert(p, &font, k.extractable);
        ASSERT_TRUE(c->ok) << k.name;
        TTF::CEncodingRecord const* r = nullptr;
        // There is no break, so the last platform 3 record is the one tested. r points into c->ttf
        // and is valid as long as c.
        for (int i = 0; i < c->ttf.m_cmap.numTables; ++i)
            if (c->ttf.m_cmap.m_pTables[i].platformID == 3)
                r = &c->ttf.m_cmap.m_pTables[i];
        ASSERT_TRUE(r) << k.name;
        EXPECT_EQ(r->encodingID, k.encoding) << k.name;
        EXPECT_EQ(r->Lookup(k.code), k.glyph) << k.name;
        if (k.encoding == 1) {
            EXPECT_EQ(r->Lookup(0x20AC), 0x80) << "the Euro of WinAnsi";
        }
    }
}

TEST(FontConvertTTF, DescriptorFlags)
{
    // The flags are the PDF descriptor's bits: 0x42 is italic and serif, 0x20 nonsymbolic, and
    // 0x21 adds fixed pitch. Italic must become bit 1 of macStyle, serif moves the family class
    // from 8 to 1, and fixed pitch goes to the post table.
    struct SCase {
        int flags;
        int macStyle;
        int familyClass;
        uint32_t fixedPitch;
    } const cases[] = {{0x42, 2, 0x0105, 0}, {0x20, 0, 0x0805, 0}, {0x21, 0, 0x0805, 1}};
    for (auto const& k : cases) {
        CTestProgram p;
        p.Add(Path({{0, 0, 0}, {1, 0.1, 0}, {1 | 0x80, 0.1, 0.1}}));
        CTestFont font(&p, k.flags);
        auto c = Convert(p, &font);
        ASSERT_TRUE(c->ok);
        EXPECT_EQ(c->ttf.m_head.macStyle, k.macStyle) << k.flags;
        EXPECT_EQ(c->ttf.m_os2.sFamilyClass, k.familyClass) << k.flags;
        EXPECT_EQ(c->ttf.m_post.isFixedPitch, k.fixedPitch) << k.flags;
    }
}

// ---------------------------------------------------------------------------------------
// Conversion to Type 1

TEST(FontConvertPFB, RefusedFonts)
{
    // Each row breaks one condition and leaves the others in order, so a refusal can be traced to
    // that condition.
    struct SCase {
        char const* name;
        bool cid, symbolic, descriptor, program;
    } const cases[] = {{"CID", true, false, true, true},
                       {"symbolic", false, true, true, true},
                       {"no descriptor", false, false, false, true},
                       {"no program", false, false, true, false}};
    for (auto const& k : cases) {
        CTestProgram p;
        p.Add(nullptr);
        // In the last case p itself still has a glyph; what is missing is the font file in the
        // font's descriptor. The conversion has to look there and not just at the program it is
        // called on.
        CTestFont font(k.program ? &p : nullptr, 32, k.cid);
        font.SetSymbolic(k.symbolic);
        font.m_bDescriptor = k.descriptor;
        PFB::CPFB pfb;
        EXPECT_FALSE(p.ConvertToPFB(pfb, &font)) << k.name;
        // A refusal must come before anything is stored: the target still has no glyphs and no
        // name.
        EXPECT_EQ(pfb.m_nGlyphs, 0) << k.name;
        EXPECT_EQ(pfb.m_szFontName, nullptr) << k.name;
    }
}

TEST(FontConvertPFB, GlyphsNamesAndWeight)
{
    struct SCase {
        // Several rows sit on either side of a band edge: 800 and 799, 301 and 300, 101 and 100.
        // Moving one of those edges by a single unit fails the test.
        int weight;
        char const* name;
    } const weights[] = {{950, "Black"},    {800, "Extrabold"}, {799, "Bold"},       {650, "Semibold"},
                         {500, "Medium"},   {301, "Regular"},   {300, "Light"},      {101, "Extralight"},
                         {100, "Thin"}};
    for (auto const& w : weights) {
        CTestProgram p;
        p.m_nWeight = w.weight;
        // Glyphs 0 to 99 share one outline, so the expected charstring does not depend on which of
        // the two codes for A supplies it. The compound added next becomes glyph 100, the code of
        // d.
        for (int g = 0; g < 100; ++g)
            p.Add(Path({{0, 10.7, -5.2}, {1, 100, 0}, {3, 120, 10}, {3, 130, 20}, {3 | 0x80, 140, 30.9}}), 333.9);
        p.Add(Compound({{1, kIdentity}, {2, kIdentity}}));
        // Two codes naming one glyph give it once; a ".notdef" code gives none.
        CTestFont font(&p, 32, false, {{66, "A"}, {67, ".notdef"}});
        PFB::CPFB pfb;
        ASSERT_TRUE(p.ConvertToPFB(pfb, &font));
        EXPECT_STREQ(pfb.m_szWeight, w.name) << w.weight;
        EXPECT_STREQ(pfb.m_szFontName, "TestFont");
        EXPECT_STREQ(pfb.m_szFullName, "TestFont");
        EXPECT_STREQ(pfb.m_szFamilyName, "TestFont");
        EXPECT_STREQ(pfb.m_szEncoding[65], "A");
        EXPECT_STREQ(pfb.m_szEncoding[66], "A");
        // Codes 32..100 with WinAnsi names (code 67 is .notdef, 66 repeats A), and glyph 0.
        int nA = 0;
        for (int g = 0; g < pfb.m_nGlyphs; ++g)
            nA += std::strcmp(pfb.m_pGlyphNames[g], "A") == 0;
        EXPECT_EQ(nA, 1);
        // Codes 32 to 100 are 69. Code 66 repeats A and code 67 names .notdef, which takes away 2,
        // and glyph 0 adds 1: 68 glyphs.
        EXPECT_EQ(pfb.m_nGlyphs, 1 + (101 - 32) - 2);
        // The compound of code 100 has no outline of its own.
        int const d = pfb.FindGlyph("d");
        ASSERT_GE(d, 0);
        // 14 is the endchar operator. The glyph keeps its name and its place but has nothing else
        // in its charstring.
        EXPECT_EQ(Bytes(pfb.m_pGlyphs[d], pfb.m_pGlyphs[d] + pfb.m_pGlyphLengths[d]), Bytes{14});
        EXPECT_STREQ(pfb.m_pGlyphNames[0], ".notdef");
        // hsbw 0 333, rmoveto 10 -6, rlineto, rrcurveto, closepath, endchar.
        int const g = pfb.FindGlyph("A");
        ASSERT_GE(g, 0);
        // Coordinates and width go down to the next integer, not to the nearest: 10.7 gives 10,
        // -5.2 gives -6, 30.9 gives 30 and 333.9 gives 333. The points are passed as absolute
        // values, and the generator writes the relative operators.
        PFB::CType1CharStringGenerator gen;
        gen.SBW(0, 0, 333, 0);
        gen.MoveTo(10, -6);
        gen.LineTo(100, 0);
        gen.CurveTo(120, 10, 130, 20, 140, 30);
        gen.ClosePath();
        gen.EndChar();
        EXPECT_EQ(Bytes(pfb.m_pGlyphs[g], pfb.m_pGlyphs[g] + pfb.m_pGlyphLengths[g]),
                  Bytes(gen.GetData(), gen.GetData() + gen.GetLength()));
    }
}

// ---------------------------------------------------------------------------------------
// Real fonts, judged by the peers

namespace {

std::string const kUrwT1 = "/usr/share/fonts/type1/urw-base35/";
std::string const kUrwOtf = "/usr/share/fonts/opentype/urw-base35/";
std::string const kLiberation = "/usr/share/fonts/truetype/liberation2/";

// ots-sanitize's verdict ("" when it accepts the font).
std::string Ots(std::string const& path)
{
    // The exit status decides, not the output, so remarks printed about an accepted font do not
    // count as a failure.
    int status = 0;
    std::string const text = vorlex_test::RunCommand("ots-sanitize " + path + " /dev/null 2>&1", &status);
    return status == 0 ? std::string() : text;
}

// A failed ASSERT in here returns from this helper only, and the calling loop goes on to its next
// font. The tag has to differ between calls on one folder, as it names the output file.
void ConvertAndJudge(PDF::CFontProgram& p, std::string const& source, std::string const& dir, std::string const& tag)
{
    CTestFont font(&p, 32);
    auto c = Convert(p, &font);
    ASSERT_TRUE(c->ok) << tag;
    std::string const out = dir + "/" + tag + ".ttf";
    vorlex_test::WriteFile(out, Str(c->bytes));
    if (vorlex_test::HaveTool("ots-sanitize")) {
        EXPECT_EQ(Ots(out), "") << tag;
    }
    std::string names;
    char const* const* pNames = p.OnGetCharset();
    if (source.size() > 3 && source.substr(source.size() - 3) == ".t1") {
        std::string list;
        // Line g belongs to glyph g. A missing name is written as an empty line, because skipping
        // it would shift the names of all glyphs after it. Without a charset the list is empty.
        for (int g = 0; pNames && g < p.OnGetGlyphCount(); ++g)
            list += std::string(pNames[g] ? pNames[g] : "") + "\n";
        names = dir + "/" + tag + ".names";
        vorlex_test::WriteFile(names, list);
    }
    std::string const verdict = Peer("compare " + source + " " + out + (names.empty() ? "" : " " + names));
    EXPECT_EQ(verdict.substr(0, 3), "ok ") << tag << ":\n" << verdict;
}

} // namespace

TEST(FontConvertTTF, UrwType1AndCffAndLiberationAsFontTools)
{
    if (!HaveFontTools())
        GTEST_SKIP() << "needs /usr/bin/python3 with fontTools (python3-fonttools)";
    if (access((kUrwT1 + "NimbusSans-Regular.t1").c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    std::string const dir = vorlex_test::NewScratchFolder("fontconvert");
    for (char const* name : {"NimbusSans-Regular", "NimbusRoman-Italic", "URWBookman-Light", "StandardSymbolsPS",
                             "Z003-MediumItalic", "D050000L"}) {
        std::string const t1 = kUrwT1 + name + ".t1";
        auto p = Load(vorlex_test::ReadFile(t1));
        ASSERT_TRUE(p) << t1;
        // The suffixes -t1 and -cff keep the two conversions of one face from overwriting each
        // other in the shared folder.
        ConvertAndJudge(*p, t1, dir, std::string(name) + "-t1");
        // The bare CFF of the OpenType cut.
        std::string const cff = dir + "/" + name + ".cff";
        Peer("cut " + kUrwOtf + name + ".otf " + cff);
        auto q = Load(vorlex_test::ReadFile(cff));
        ASSERT_TRUE(q) << cff;
        ConvertAndJudge(*q, cff, dir, std::string(name) + "-cff");
    }
    for (char const* name : {"LiberationSans-Regular", "LiberationSerif-BoldItalic", "LiberationMono-Regular"}) {
        std::string const path = kLiberation + name + ".ttf";
        // A missing Liberation font is passed over without a skip, since the URW fonts above have
        // already been judged by then.
        if (access(path.c_str(), R_OK) != 0)
            continue;
        auto p = Load(vorlex_test::ReadFile(path));
        ASSERT_TRUE(p) << path;
        ConvertAndJudge(*p, path, dir, name);
    }
}

TEST(FontConvertTTF, CidKeyedCffAsFontTools)
{
    std::string const noto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (!HaveFontTools() || access(noto.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs /usr/bin/python3 with fontTools and fonts-noto-cjk";
    std::string const dir = vorlex_test::NewScratchFolder("fontconvertcid");
    std::string const cff = dir + "/noto.cff";
    Peer("cid " + cff);
    auto p = Load(vorlex_test::ReadFile(cff));
    ASSERT_TRUE(p);
    // Makes sure the font really takes the CID path; a name-keyed one could pass the remaining
    // checks without testing it.
    ASSERT_TRUE(p->OnIsCID());
    auto c = Convert(*p, nullptr);
    ASSERT_TRUE(c->ok);
    EXPECT_EQ(c->ttf.m_maxp.numGlyphs, p->OnGetGlyphCount());
    std::string const out = dir + "/noto.ttf";
    vorlex_test::WriteFile(out, Str(c->bytes));
    // The source font is deleted here and made again by the same command before the comparison, so
    // that command has to yield the same font both times.
    std::remove(cff.c_str());
    if (vorlex_test::HaveTool("ots-sanitize")) {
        EXPECT_EQ(Ots(out), "");
    }
    Peer("cid " + cff);
    std::string const verdict = Peer("compare " + cff + " " + out);
    EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
    std::remove(cff.c_str());
    std::remove(out.c_str());
}

TEST(FontConvertTTF, SeacGlyphsBecomeTwoComponentsAndLoopsEnd)
{
    std::string const t1 = kUrwT1 + "NimbusSans-Regular.t1";
    if (access(t1.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    if (!HaveFontTools() || !vorlex_test::HaveTool("t1asm"))
        GTEST_SKIP() << "needs /usr/bin/python3 with fontTools and t1utils";
    std::string const dir = vorlex_test::NewScratchFolder("fontconvertseac");
    // The first pass checks exact components on well-formed accents, the second uses a font with
    // loops and checks that the conversion ends and breaks them.
    for (bool bLoops : {false, true}) {
        std::string const pfb = dir + (bLoops ? "/loops.pfb" : "/seac.pfb");
        Peer("seac " + t1 + " " + pfb + (bLoops ? " loops" : ""));
        auto p = Load(vorlex_test::ReadFile(pfb));
        ASSERT_TRUE(p) << pfb;
        char const* const* pNames = p->OnGetCharset();
        // Searches the charset by name and returns -1 when the name is absent, passing over glyphs
        // without a name. It refers to p and pNames of the current pass.
        auto glyph = [&](char const* sz) {
            for (int g = 0; g < p->OnGetGlyphCount(); ++g)
                if (pNames[g] && std::strcmp(pNames[g], sz) == 0)
                    return g;
            return -1;
        };
        PDF::CTransformMatrix m;
        p->OnGetFontMatrix(m);
        auto c = Convert(*p, nullptr);
        ASSERT_TRUE(c->ok);
        std::string const out = dir + (bLoops ? "/loops.ttf" : "/seac.ttf");
        vorlex_test::WriteFile(out, Str(c->bytes));
        if (vorlex_test::HaveTool("ots-sanitize")) {
            EXPECT_EQ(Ots(out), "") << pfb;
        }
        int const nAacute = glyph("Aacute");
        int const nA = glyph("A");
        int const nAcute = glyph("acute");
        ASSERT_GE(nAacute, 0);
        O::COutline* o = p->OnGetGlyphOutline(nAacute, false);
        // The type is checked before the static_cast, which would otherwise treat a simple path as
        // a compound.
        ASSERT_TRUE(o && o->m_nType == O::eOutlineCompound);
        auto const* k = static_cast<O::CCompound const*>(o);
        ASSERT_EQ(k->m_nComponents, 2);
        SGlyph const g = Glyph(c->ttf, nAacute);
        // Also holds for the loops font: Aacute is not itself part of a loop and has to stay a
        // compound there.
        ASSERT_EQ(g.contours, -1);
        if (!bLoops) {
            ASSERT_EQ(g.components.size(), 2u);
            EXPECT_EQ(g.components[0].glyphIndex, nA);
            EXPECT_EQ(g.components[1].glyphIndex, nAcute);
            for (auto const& part : g.components)
                EXPECT_TRUE(part.flags & 2);
            // The accent's offsets: its placement scaled by 1000 times the matrix.
            EXPECT_NEAR(g.components[1].dx, k->m_pComponents[1].matrix.e * 1000 * m.a, 0.5);
            // With the usual Type 1 matrix, where d is 0.001, the factor 1000 * d is 1 and the
            // offset is the accent's own placement. Half a unit is allowed for rounding.
            EXPECT_NEAR(g.components[1].dy, k->m_pComponents[1].matrix.f * 1000 * m.d, 0.5);
            std::string names;
            for (int n = 0; n < p->OnGetGlyphCount(); ++n)
                names += std::string(pNames[n] ? pNames[n] : "") + "\n";
            vorlex_test::WriteFile(dir + "/seac.names", names);
            std::string const verdict = Peer("compare " + pfb + " " + out + " " + dir + "/seac.names");
            EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
            continue;
        }
        // A uses itself, B and C each other: no glyph is its own component, no two
        // glyphs use each other, and fontTools reads every glyph.
        SGlyph const a = Glyph(c->ttf, nA);
        for (auto const& part : a.components)
            EXPECT_NE(part.glyphIndex, nA);
        SGlyph const b = Glyph(c->ttf, glyph("B"));
        SGlyph const cc = Glyph(c->ttf, glyph("C"));
        bool bBUsesC = false, bCUsesB = false;
        for (auto const& part : b.components)
            bBUsesC = bBUsesC || part.glyphIndex == glyph("C");
        for (auto const& part : cc.components)
            bCUsesB = bCUsesB || part.glyphIndex == glyph("B");
        EXPECT_FALSE(bBUsesC && bCUsesB);
        // Drawing follows components recursively, so a cycle left in the font would run until
        // Python stops with an error and a status other than 0.
        int status = 0;
        std::string const text = vorlex_test::RunCommand(
            "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; from fontTools.pens.boundsPen "
            "import BoundsPen; f = TTFont(sys.argv[1]); gs = f.getGlyphSet(); [gs[n].draw(BoundsPen(gs)) for n in "
            "f.getGlyphOrder()]; print('read')\" " + out + " 2>&1",
            &status);
        EXPECT_EQ(status, 0) << text;
    }
}

TEST(FontConvertTTF, WrittenByTheProgramsAndShownByPoppler)
{
    std::string const t1 = kUrwT1 + "NimbusSans-Regular.t1";
    if (access(t1.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    if (!HaveFontTools() || !vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "needs /usr/bin/python3 with fontTools and pdftotext (poppler-utils)";
    std::string const dir = vorlex_test::NewScratchFolder("fontconvertpdf");
    std::string const cff = dir + "/sans.cff";
    Peer("cut " + kUrwOtf + "NimbusSans-Regular.otf " + cff);
    for (std::string const& source : {t1, cff}) {
        auto p = Load(vorlex_test::ReadFile(source));
        ASSERT_TRUE(p) << source;
        CTestFont font(p.get(), 32);
        std::string const out = dir + "/written.ttf";
        {
            // The streams live in their own block, so that they are flushed and released before
            // the other tools open the file by its path.
            RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pFile.get(), true));
            ASSERT_TRUE(p->OnWrite(pOut.get(), &font, "fnt1.ttf", false, false)) << source;
            pOut->Flush();
        }
        if (vorlex_test::HaveTool("ots-sanitize")) {
            EXPECT_EQ(Ots(out), "") << source;
        }
        std::string const pdf = dir + "/shown.pdf";
        std::string const text = "Hello, converted World (0123)";
        // The text contains spaces and parentheses, which the shell would interpret without the
        // quoting.
        Peer("pdf " + out + " " + pdf + " " + vorlex_test::ShellQuote(text));
        int status = 0;
        std::string const got = vorlex_test::RunCommand("pdftotext " + pdf + " - 2>&1", &status);
        EXPECT_EQ(status, 0) << got;
        // Only the start is compared, because pdftotext ends its output with a line break and a
        // form feed.
        EXPECT_EQ(got.substr(0, text.size()), text) << source;
        if (vorlex_test::HaveTool("pdffonts")) {
            std::string const fonts = vorlex_test::RunCommand("pdffonts " + pdf + " 2>&1");
            EXPECT_NE(fonts.find("TrueType"), std::string::npos) << fonts;
            EXPECT_EQ(fonts.find("Error"), std::string::npos) << fonts;
        }
        // mupdf draws our glyphs as it draws the OpenType font they came from.
        if (vorlex_test::HaveTool("mutool") && vorlex_test::HaveTool("compare")) {
            std::string const original = dir + "/original.pdf";
            Peer("pdf " + kUrwOtf + "NimbusSans-Regular.otf " + original + " " + vorlex_test::ShellQuote(text));
            vorlex_test::RunCommand("mutool draw -q -r 150 -o " + dir + "/ours.png " + pdf + " 2>&1");
            vorlex_test::RunCommand("mutool draw -q -r 150 -o " + dir + "/theirs.png " + original + " 2>&1");
            // compare prints the number of differing pixels on its error output, hence the
            // redirection. The fuzz lets slightly different edge shades pass as equal. The exit
            // status is not looked at, as it is also nonzero when the images merely differ.
            std::string const ae = vorlex_test::RunCommand("compare -metric AE -fuzz 30% " + dir + "/ours.png " + dir +
                                                           "/theirs.png null: 2>&1");
            EXPECT_LE(std::atof(ae.c_str()), 20) << source << ": " << ae;
            // atof reads an error message as 0, which would pass the limit above. Requiring a
            // leading digit rules that out.
            EXPECT_TRUE(!ae.empty() && ae[0] >= '0' && ae[0] <= '9') << ae;
            // And there is ink to compare.
            std::string const mean =
                vorlex_test::RunCommand("convert " + dir + "/ours.png -colorspace Gray -format '%[fx:mean]' info: 2>&1");
            // Two blank pages would compare as equal. A mean below 0.995 shows that something was
            // drawn, and one above 0.5 that the page is still mostly white; an error text reads as
            // 0 and fails the second check.
            EXPECT_LT(std::atof(mean.c_str()), 0.995) << mean;
            EXPECT_GT(std::atof(mean.c_str()), 0.5) << mean;
        }
    }
}

TEST(FontConvertPFB, UrwType1AndCffRoundTripThroughT1Utils)
{
    std::string const t1 = kUrwT1 + "NimbusRoman-Bold.t1";
    if (access(t1.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    std::string const dir = vorlex_test::NewScratchFolder("fontconvertpfb");
    std::vector<std::string> sources{t1};
    // The CFF source needs the Python peer to cut it out of the OpenType font. Without fontTools
    // the Type 1 source is still tested.
    if (HaveFontTools()) {
        sources.push_back(dir + "/bold.cff");
        Peer("cut " + kUrwOtf + "NimbusRoman-Bold.otf " + sources.back());
    }
    for (std::string const& source : sources) {
        auto p = Load(vorlex_test::ReadFile(source));
        ASSERT_TRUE(p) << source;
        PDF::CFontProgram* pProgram = p.get();
        CTestFont font(pProgram, 32);
        font.m_base = U(u"Nimbus Roman Bold");
        PFB::CPFB pfb;
        ASSERT_TRUE(pProgram->ConvertToPFB(pfb, &font)) << source;
        // The name comes from the PDF font's base font with the spaces removed, not from the name
        // stored in the source program.
        EXPECT_STREQ(pfb.m_szFontName, "NimbusRomanBold");
        // The weight band of the program's weight class (the CFF program does not read
        // the Weight string).
        std::string const weight = pProgram->OnGetFontWeight() >= 700 ? "Bold" : "Regular";
        EXPECT_EQ(pfb.m_szWeight, weight) << source;
        Bytes bytes;
        {
            // The buffered output stream ends with the inner block, so its bytes have reached
            // pMemory before Reset puts the position back to the start for reading.
            RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
            {
                RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pMemory.get(), true));
                ASSERT_TRUE(pfb.Write(pOut.get(), true));
            }
            pMemory->Reset();
            bytes = vorlex_test::ReadAllBytes(pMemory.get());
        }
        // Read back by us: the encoded glyphs.
        auto back = Load(Str(bytes));
        ASSERT_TRUE(back);
        // The count includes .notdef. The comparison is with the glyphs written to the PFB, not
        // with the source, since unencoded glyphs are not converted.
        EXPECT_EQ(back->OnGetGlyphCount(), pfb.m_nGlyphs);
        std::string const out = dir + "/out.pfb";
        vorlex_test::WriteFile(out, Str(bytes));
        if (vorlex_test::HaveTool("t1disasm")) {
            int status = 0;
            std::string const text = vorlex_test::RunCommand("t1disasm " + out + " 2>&1", &status);
            EXPECT_EQ(status, 0) << text.substr(0, 400);
            EXPECT_NE(text.find("/FontName /NimbusRomanBold"), std::string::npos) << text.substr(0, 600);
            // Checks the weight as text in the written file, so a value that was set in pfb but
            // not written would be noticed.
            EXPECT_NE(text.find("/Weight (" + weight + ")"), std::string::npos) << text.substr(0, 900);
            EXPECT_NE(text.find("dup 65 /A put"), std::string::npos);
            EXPECT_NE(text.find("/A "), std::string::npos);
        }
        if (HaveFontTools()) {
            std::string const verdict = Peer("t1 " + source + " " + out);
            EXPECT_EQ(verdict.substr(0, 3), "ok ") << source << ": " << verdict;
            // Every code of WinAnsi with a glyph of its name in the font.
            EXPECT_GE(std::atoi(verdict.c_str() + 3), 200) << verdict;
        }
    }
}
