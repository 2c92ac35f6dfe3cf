// Multiple-master instances: the weight vector, blends, the instance's values, its
// blended outlines as CFF and as Type 1 fonts (the expected points are the masters'
// weighted sums computed here), requested widths, slant, accented characters and the
// guards (equal probes, a fixed axis, long names, an accent of itself).
#include "cff_testutil.h"

#include <rudadu/fontfile/pfbcharstring.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace cfftest;

// Added to an operator's number in the lists given to T1. Plain operands must therefore stay below
// 1000000.
constexpr int O = 1000000; // operator marker
constexpr int E = 2000000; // escaped operator marker

// Builds a Type 1 program from a readable list. O + 13 becomes operator 13 (hsbw), E + 16 the
// bytes 12 and 16 (callothersubr), and a plain 500 an encoded operand.
Bytes T1(std::initializer_list<int> code)
{
    PFB::CType1CharStringGenerator g;
    for (int v : code) {
        // Escaped markers are also larger than O, so they have to be tested first.
        if (v >= E) {
            g.PutOp(12);
            g.PutOp(v - E);
        } else if (v >= O) {
            g.PutOp(v - O);
        } else {
            g.PutOpnd(v);
        }
    }
    return Bytes(g.GetData(), g.GetData() + g.GetLength());
}

// Two axes (weight, width) with user ranges 0 to 1000, four masters at the corners.
struct CMMFont {
    CFF::CPFB_MM font;
    explicit CMMFont(std::string const& name = "MMTest", double widthLo = 0, double widthHi = 1000)
    {
        font.m_szFontName = font.Dup(name.c_str());
        font.m_szFullName = font.Dup("MM Test");
        font.m_nAxes = 2;
        font.m_nMasters = 4;
        // The arrays are handed to the font and not freed here. The weight vector starts as zeros,
        // so weights have to be computed before a blend means anything.
        font.m_pMasters = new PFB::CPFB[4];
        font.m_pWeightVector = new double[4]();
        // One pair per master: light narrow, heavy narrow, light wide, heavy wide. Weights returns
        // its four numbers in this same order.
        font.m_pDesignPositions = new double[8]{0, 0, 1, 0, 0, 1, 1, 1};
        // Each axis has two points of user value and normalized value. Only the width range can be
        // changed, which lets a test make its two ends equal.
        font.m_pDesignMap = new double[8]{0, 0, 1000, 1, widthLo, 0, widthHi, 1};
        // The font's own coordinates, the middle of both default ranges. RequestedWidths relies on
        // the 500 for width.
        font.m_dDesignVector[0] = 500;
        font.m_dDesignVector[1] = 500;
        font.m_nBlueValues = 2;
        // Each master gets different values, so a blend with swapped or missing weights gives a
        // different number.
        for (int m = 0; m < 4; ++m) {
            font.m_pMasters[m].m_dStdVW = 80 + 20 * m;
            font.m_pMasters[m].m_dBlueValues[0] = -10 - m;
            font.m_pMasters[m].m_dBlueValues[1] = 0;
            font.m_pMasters[m].m_dItalicAngle = m;
        }
        for (int c = 0; c < 256; ++c)
            font.m_szEncoding[c] = PFB::CPFB::kNotdef;
        // Only A is encoded. The accented glyph names its parts by standard codes, so acute is
        // found without an entry here.
        font.m_szEncoding[65] = font.Dup("A");
        // A blended value is written as the first master's value followed by the differences of
        // the other three. Routine 14 blends one value from 4 operands and routine 15 two values
        // from 8; the pops bring the results back, one each. The order of the glyphs is fixed,
        // since the tests use their indexes.
        struct {
            char const* name;
            Bytes code;
        } const glyphs[] = {
            {".notdef", T1({0, 500, O + 13, O + 14})},
            // width 500 + (0, 100, 0, 100); move (100, 50) + (0,10,20,30; 0,5,5,5); 200 hlineto
            {"A", T1({0, 500, 100, 0, 100, 4, 14, E + 16, E + 17, O + 13, 10, 20, O + 1, 100, 50, 10, 20, 30, 5, 5, 5,
                      8, 15, E + 16, E + 17, E + 17, O + 21, 200, O + 6, O + 9, O + 14})},
            {"acute", T1({0, 300, O + 13, 30, 40, O + 1, 20, 400, O + 21, 50, O + 6, O + 9, O + 14})},
            {"Aacute", T1({0, 500, O + 13, 0, 100, 200, 65, 194, E + 6})},
            // A width that does not depend on the width axis.
            // A width that follows the width axis: 400 + (0, 0, 100, 100).
            {"B", T1({0, 400, 0, 100, 100, 4, 14, E + 16, E + 17, O + 13, 10, 10, O + 21, 5, O + 6, O + 14})},
        };
        font.AllocGlyphs(5);
        for (int g = 0; g < 5; ++g) {
            font.m_pGlyphNames[g] = font.Dup(glyphs[g].name);
            // The program and its length are stored separately, so a test that replaces one has to
            // replace the other.
            font.m_pGlyphs[g] = PFB::CPFB::NewProgram(glyphs[g].code.data(), static_cast<int64_t>(glyphs[g].code.size()));
            font.m_pGlyphLengths[g] = static_cast<int64_t>(glyphs[g].code.size());
        }
    }
};

// The expected master weights, worked out apart from the code under test. For (750, 250) the
// fractions are 0.75 and 0.25, and the weights 0.1875, 0.5625, 0.0625 and 0.1875, which add up to
// 1. It holds only for axes that run from 0 to 1000.
std::vector<double> Weights(double u, double v)
{
    double const a = std::clamp(u / 1000, 0.0, 1.0), b = std::clamp(v / 1000, 0.0, 1.0);
    return {(1 - a) * (1 - b), a * (1 - b), (1 - a) * b, a * b};
}

// Takes the full value of each master, not differences: a width of 500 with differences 100, 0,
// 100 is given as 500, 600, 500, 600. There must not be more values than weights.
double Sum(std::vector<double> const& w, std::initializer_list<double> values)
{
    double s = 0;
    int i = 0;
    for (double v : values)
        s += w[static_cast<std::size_t>(i++)] * v;
    return s;
}

// Each operation is followed by a semicolon and a space, the last one too, and the expected
// strings end the same way.
std::string Joined(std::vector<std::string> const& ops)
{
    std::string s;
    for (auto const& o : ops)
        s += o + "; ";
    return s;
}

// The CFF instance written and read back, its glyphs drawn.
struct CInstance {
    CFF::CCFF cff;
    CFF::CDictionary* d = nullptr;
    // The instance is made in a local set and only its serialized bytes are read into cff, so the
    // tests see what survives writing. d stays null until this succeeds, and Glyph needs it. The
    // design holds weight, width and slant; widths is null or has one entry per glyph.
    bool Make(CFF::CPFB_MM& font, std::initializer_list<double> design, double const* widths = nullptr)
    {
        std::vector<double> const v(design);
        CFF::CCFF made;
        if (!font.CreateInstance(made, v.data(), widths))
            return false;
        bool bOk = false;
        Bytes const b = Write(made, &bOk);
        if (!bOk || !Read(cff, b))
            return false;
        d = cff.GetDictionary(0);
        return true;
    }
    std::string Glyph(int g, double* pWidth = nullptr)
    {
        COutline outline(d);
        std::string const s = Joined(outline.Draw(g));
        // The width becomes known while the glyph is drawn, so it is read only after Draw.
        if (pWidth)
            *pWidth = outline.m_dWidth;
        return s;
    }
};

// Absolute outlines of a Type 1 program.
class CT1Outline : public PFB::CType1CharStringParser {
public:
    using PFB::CType1CharStringParser::CType1CharStringParser;
    std::vector<std::string> ops;
    // Type 1 programs carry fractions as quotients: two decimals.
    static std::string N2(double v)
    {
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", v);
        return b;
    }
    void OnMoveTo(double dx, double dy) override { ops.push_back("moveTo " + N2(m_cpx + dx) + " " + N2(m_cpy + dy)); }
    void OnLineTo(double dx, double dy) override { ops.push_back("lineTo " + N2(m_cpx + dx) + " " + N2(m_cpy + dy)); }
    void OnClosePath() override { ops.push_back("closePath"); }
    std::string Draw(PFB::CPFB& font, int g)
    {
        // Clears what an earlier glyph left behind, so one object can draw several glyphs, each
        // from the origin.
        ops.clear();
        m_nCount = 0;
        m_cpx = m_cpy = 0;
        Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g]));
        return Joined(ops);
    }
};

} // namespace

// Checks the weights in the middle, at a corner and outside the ranges, then the fonts that cannot
// be blended.
TEST(CffMM, WeightVectorAndBlend)
{
    CMMFont f;
    double const middle[2] = {500, 500};
    f.font.ComputeWeightVector(middle);
    for (int m = 0; m < 4; ++m)
        EXPECT_DOUBLE_EQ(f.font.m_pWeightVector[m], 0.25);
    double const corner[2] = {1000, 0};
    f.font.ComputeWeightVector(corner);
    EXPECT_DOUBLE_EQ(f.font.m_pWeightVector[1], 1);
    EXPECT_DOUBLE_EQ(f.font.m_pWeightVector[0] + f.font.m_pWeightVector[2] + f.font.m_pWeightVector[3], 0);
    // Values outside an axis are clamped to its ends, so (5000, -300) gives the same corner as
    // (1000, 0).
    double const beyond[2] = {5000, -300};
    f.font.ComputeWeightVector(beyond);
    EXPECT_DOUBLE_EQ(f.font.m_pWeightVector[1], 1);
    double const values[4] = {10, 20, 30, 40};
    // Blend uses the weights left by the latest ComputeWeightVector. Master 1 has all the weight
    // there, so the result is its 20.
    EXPECT_DOUBLE_EQ(f.font.Blend(values), 20);
    PFB::CPFB plain;
    // A plain font has no masters to weigh, and its blend is 0.
    EXPECT_EQ(plain.Blend(values), 0);
    CFF::CCFF target;
    CFF::CPFB_MM single;
    double const dv[3] = {0, 0, 0};
    EXPECT_FALSE(single.CreateInstance(target, dv, nullptr));
    // The refusal comes before anything is put into the target set.
    EXPECT_EQ(target.m_Names.m_nCount, 0);
    // An axis whose user values are equal stays fixed instead of dividing by zero.
    CMMFont fixed("F", 300, 300);
    double const any[2] = {250, 999};
    fixed.font.ComputeWeightVector(any);
    EXPECT_DOUBLE_EQ(fixed.font.m_pWeightVector[0], 0.75);
    EXPECT_DOUBLE_EQ(fixed.font.m_pWeightVector[1], 0.25);
    EXPECT_DOUBLE_EQ(fixed.font.m_pWeightVector[2] + fixed.font.m_pWeightVector[3], 0);
}

// Compares an instance at weight 750 and width 250, after writing and reading, with the weighted
// sums of the masters. The stem width, for example, comes to 15 + 56.25 + 7.5 + 26.25 = 105.
TEST(CffMM, CffInstanceOutlinesAndValues)
{
    CMMFont f;
    CInstance in;
    ASSERT_TRUE(in.Make(f.font, {750, 250, 0}));
    auto const w = Weights(750, 250);
    EXPECT_STREQ(reinterpret_cast<char const*>(in.cff.m_Names[0].m_pData), "MMTest_750wt_250wd");
    EXPECT_STREQ(in.cff.GetString(in.d->m_nFullName), "MMTest_750wt_250wd");
    EXPECT_NEAR(in.d->m_dStdVW, Sum(w, {80, 100, 120, 140}), 1e-9);
    EXPECT_NEAR(in.d->m_dBlueValues[0], Sum(w, {-10, -11, -12, -13}), 1e-6);
    EXPECT_NEAR(in.d->m_dItalicAngle, Sum(w, {0, 1, 2, 3}), 1e-6);
    EXPECT_EQ(in.d->m_dDefaultWidthX, 500);
    EXPECT_TRUE(in.d->m_bFontMatrix);
    double width = 0;
    // The point works out as (112.5, 54.0625), and the width below as 575.
    double const x = Sum(w, {100, 110, 120, 130}), y = Sum(w, {50, 55, 55, 55});
    EXPECT_EQ(in.Glyph(1, &width), "moveTo " + N(x) + " " + N(y) + "; lineTo " + N(x + 200) + " " + N(y) + "; closePath; ");
    EXPECT_NEAR(width, Sum(w, {500, 600, 500, 600}), 1e-4);
    // The accented character: base outline, the accent moved by (100, 200), one endchar.
    std::string const accented = in.Glyph(3);
    // The accent's own contour starts at (20, 400) and is 50 wide. Moved by (100, 200), it runs
    // from (120, 600) to (170, 600).
    EXPECT_EQ(accented, "moveTo " + N(x) + " " + N(y) + "; lineTo " + N(x + 200) + " " + N(y) + "; closePath; moveTo " +
                            N(120) + " " + N(600) + "; lineTo " + N(170) + " " + N(600) + "; closePath; ");
    // Counts hints and ends in the combined glyph. Base and accent each declare one horizontal
    // stem but only one may arrive, and the base's endchar must not cut off the accent.
    struct CCount : CFF::CType2Parser {
        using CFF::CType2Parser::CType2Parser;
        int stems = 0, ends = 0;
        void OnHStem(double, double) override { ++stems; }
        void OnEndChar() override { ++ends; }
    } count(in.d);
    count.Parse(3);
    EXPECT_EQ(count.stems, 1);
    EXPECT_EQ(count.ends, 1);
}

TEST(CffMM, SlantForceBoldAndNames)
{
    // A name of 300 characters makes sure that the instance name is built without a fixed limit:
    // the suffix adds 10, for 310 in all.
    CMMFont f(std::string(300, 'N'));
    f.font.m_dForceBoldThreshold = 0.5;
    CFF::CCFF out;
    // The third value is the slant in degrees. When it is not zero, it replaces the blended italic
    // angle.
    double const slanted[3] = {0.75, 100, -12};
    ASSERT_TRUE(f.font.CreateInstance(out, slanted, nullptr));
    CFF::CDictionary* d = out.GetDictionary(0);
    EXPECT_EQ(d->m_dItalicAngle, -12);
    // The slant goes into the matrix as a sine. EXPECT_DOUBLE_EQ allows only a few units in the
    // last place, so pi has to be the same rounded 3.14159 on both sides.
    EXPECT_DOUBLE_EQ(d->m_dFontMatrix[2], 0.001 * std::sin(12 * 3.14159 / 180));
    // The weight value itself is what passes the threshold of 0.5: normalized on the 0 to 1000
    // axis, 0.75 would be only 0.00075.
    EXPECT_TRUE(d->m_bForceBold);
    // The numbers in the name lose their fraction, so a weight of 0.75 appears as 0wt.
    EXPECT_EQ(out.m_Names[0].m_nLength, 300u + std::string("_0wt_100wd").size());
    double const light[3] = {0.25, 100, 0};
    CFF::CCFF out2;
    f.font.CreateInstance(out2, light, nullptr);
    EXPECT_FALSE(out2.GetDictionary(0)->m_bForceBold);
    EXPECT_DOUBLE_EQ(out2.GetDictionary(0)->m_dFontMatrix[2], 0);
    // A threshold of 0 switches the bold flag off, even at weight 999.
    f.font.m_dForceBoldThreshold = 0;
    CFF::CCFF out3;
    double const heavy[3] = {999, 100, 0};
    f.font.CreateInstance(out3, heavy, nullptr);
    EXPECT_FALSE(out3.GetDictionary(0)->m_bForceBold);
}

// With requested widths, each glyph is blended at a width coordinate of its own. The test covers a
// width that can be reached, one that cannot, and no request.
TEST(CffMM, RequestedWidths)
{
    CMMFont f;
    // The instance is asked for at width 100, yet with requests given the glyphs start from the
    // font's own 500, so that is the coordinate used here. The weights are 0.1, 0.4, 0.1 and 0.4,
    // and A is 580 wide.
    auto const own = Weights(800, 500);
    double const aAtOwn = Sum(own, {500, 600, 500, 600});
    // Requests in glyph order: 0 (the font's own width coordinate), a width A's width
    // axis cannot give (equal probes: centred instead), 0, A's measured width, and a width
    // B reaches on its width axis.
    double const widths[5] = {0, 520, 0, aAtOwn, 455};
    CInstance in;
    ASSERT_TRUE(in.Make(f.font, {800, 100, 0}, widths));
    double width = 0;
    std::string const a = in.Glyph(1, &width);
    // A's width follows the weight axis only: it stays at the font's width coordinate and
    // is centred in 520.
    EXPECT_NEAR(width, 520, 1e-4);
    auto const w = Weights(800, 500);
    // Centring moves the outline by half of the missing width: (520 - 580) / 2 = -30, which takes
    // the start from 118 to 88.
    double const x = Sum(w, {100, 110, 120, 130}) + (520 - aAtOwn) / 2;
    EXPECT_EQ(a.substr(0, a.find(';')), "moveTo " + N(x) + " " + N(Sum(w, {50, 55, 55, 55})));
    // B is blended where its width is 455: width coordinate 550, nothing to centre.
    double wb = 0;
    std::string const b = in.Glyph(4, &wb);
    // B is 400 wide at one end of the width axis and 500 at the other, so 455 lies at fraction
    // 0.55.
    EXPECT_NEAR(wb, 455, 1e-4);
    EXPECT_EQ(b.substr(0, b.find(';')), "moveTo " + N(10) + " " + N(10));
    // A glyph requested at 0 keeps the font's own coordinate: no NaN reaches the outline.
    double wn = 0;
    std::string const n = in.Glyph(0, &wn);
    EXPECT_EQ(n.find("nan"), std::string::npos);
}

// The same design as in the CFF test, made as a Type 1 font and drawn straight from memory.
TEST(CffMM, Type1Instance)
{
    CMMFont f;
    PFB::CPFB t1;
    double const dv[3] = {750, 250, 0};
    ASSERT_TRUE(f.font.CreateInstance(t1, dv, nullptr));
    auto const w = Weights(750, 250);
    EXPECT_STREQ(t1.m_szFontName, "MMTest_750wt_250wd");
    EXPECT_EQ(t1.m_nSubrs, 0);
    // This compares pointers, not text: the instance shares the encoding strings of the font it
    // was made from, so f has to outlive t1.
    EXPECT_EQ(t1.m_szEncoding[65], f.font.m_szEncoding[65]);
    CT1Outline outline(t1);
    double const x = Sum(w, {100, 110, 120, 130}), y = Sum(w, {50, 55, 55, 55});
    auto n2 = CT1Outline::N2;
    EXPECT_EQ(outline.Draw(t1, 1), "moveTo " + n2(x) + " " + n2(y) + "; lineTo " + n2(x + 200) + " " + n2(y) + "; closePath; ");
    PFB::CType1CharWidthParser width(t1);
    width.Parse(t1.m_pGlyphs[1], static_cast<unsigned long>(t1.m_pGlyphLengths[1]));
    // The tolerance is wider than in the CFF test because a fraction is stored as a quotient.
    EXPECT_NEAR(width.m_wx, Sum(w, {500, 600, 500, 600}), 0.01);
    EXPECT_NEAR(t1.m_dStdVW, Sum(w, {80, 100, 120, 140}), 1e-9);
}

// A glyph that names itself as a part would be expanded without end if nothing stopped it. The
// instance must still be made, and the glyph must finish properly.
TEST(CffMM, AccentOfItselfEnds)
{
    CMMFont f;
    // A names itself as its base and its accent.
    Bytes const self = T1({0, 500, O + 13, 0, 10, 10, 65, 65, E + 6});
    // The old program is released before its pointer is overwritten, and the length is set along
    // with the new one.
    delete[] f.font.m_pGlyphs[1];
    f.font.m_pGlyphs[1] = PFB::CPFB::NewProgram(self.data(), static_cast<int64_t>(self.size()));
    f.font.m_pGlyphLengths[1] = static_cast<int64_t>(self.size());
    CFF::CCFF out;
    double const dv[3] = {500, 500, 0};
    EXPECT_TRUE(f.font.CreateInstance(out, dv, nullptr));
    CFF::CData const& glyph = out.GetDictionary(0)->m_CharStrings[1];
    // An empty program would make the index of the last byte below wrap around, so the test stops
    // here in that case.
    ASSERT_GT(glyph.m_nLength, 0u);
    EXPECT_EQ(glyph.m_pData[glyph.m_nLength - 1], 14);
}

// Uses a font assembled by the script, so reading a multiple-master file is covered too. For each
// design, the CFF and the Type 1 instance are written and then checked together by the script.
TEST(CffMM, InstancesOfAnAssembledFontEqualWeightedSums)
{
    if (!vorlex_test::HaveTool("t1asm") || !vorlex_test::HaveTool("t1disasm"))
        GTEST_SKIP() << "t1utils is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("cffmm");
    std::string const script = vorlex_test::Python() + " " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/cff_mmpeer.py");
    int status = 0;
    vorlex_test::RunCommand(script + " font " + dir + "/mm.pfb", &status);
    ASSERT_EQ(status, 0);
    CFF::CPFB_MM font;
    {
        RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream((dir + "/mm.pfb").c_str(), RUV::CFileStream::eRead));
        RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pFile.get()));
        ASSERT_TRUE(font.Read(pIn.get(), true));
    }
    ASSERT_TRUE(font.IsMultipleMaster());
    for (auto const& design : {std::vector<double>{750, 250, 0}, std::vector<double>{100, 900, 0}}) {
        CFF::CCFF cff;
        ASSERT_TRUE(font.CreateInstance(cff, design.data(), nullptr));
        bool bOk = false;
        Bytes const bytes = Write(cff, &bOk);
        ASSERT_TRUE(bOk);
        vorlex_test::WriteFile(dir + "/i.cff", std::string(bytes.begin(), bytes.end()));
        PFB::CPFB t1;
        ASSERT_TRUE(font.CreateInstance(t1, design.data(), nullptr));
        {
            RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream((dir + "/i.pfb").c_str(), RUV::CFileStream::eWrite));
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pFile.get()));
            ASSERT_TRUE(t1.Write(pOut.get(), true));
        }
        // The design values are passed on so that the script can work out its own sums. Error
        // output is merged in, so a warning also breaks the comparison with "ok".
        std::string const verdict = vorlex_test::RunCommand(
            script + " check " + dir + "/i.cff " + dir + "/i.pfb " + std::to_string(design[0]) + " " +
                std::to_string(design[1]) + " 2>&1",
            &status);
        // A missing fontTools shows up only here, after the instances have been made, and the skip
        // leaves the whole test. The exit code is decoded by hand, since RunCommand gives the raw
        // status.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "fontTools is not installed for /usr/bin/python3 (python3-fonttools)";
        EXPECT_EQ(verdict, "ok\n");
        std::string const disasm = vorlex_test::RunCommand("t1disasm " + dir + "/i.pfb 2>&1", &status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(disasm.find("/Aacute"), std::string::npos);
    }
}
