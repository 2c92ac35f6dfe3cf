// CFF font sets in units: the string table, operand decoding, the Type 2 interpreter's
// operators, widths, hints and failures, the reader's checks and repairs, the byte-code
// generator's dialects, the converters, the writer's layout, and hostile sets.
#include "cff_testutil.h"

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <sstream>

namespace {

using namespace cfftest;

// Type 2 charstring text ("1 2 rmoveto endchar") as bytes; "#x" is a raw byte.
Bytes T2(std::string const& text)
{
    // Operators whose first byte is 12 are the two-byte ones, and both bytes are written in turn.
    // The table is static, so it is built once for the thousands of programs made below.
    static std::map<std::string, std::vector<int>> const ops = {
        {"hstem", {1}}, {"vstem", {3}}, {"vmoveto", {4}}, {"rlineto", {5}}, {"hlineto", {6}}, {"vlineto", {7}},
        {"rrcurveto", {8}}, {"callsubr", {10}}, {"return", {11}}, {"endchar", {14}}, {"hstemhm", {18}},
        {"hintmask", {19}}, {"cntrmask", {20}}, {"rmoveto", {21}}, {"hmoveto", {22}}, {"vstemhm", {23}},
        {"rcurveline", {24}}, {"rlinecurve", {25}}, {"vvcurveto", {26}}, {"hhcurveto", {27}}, {"callgsubr", {29}},
        {"vhcurveto", {30}}, {"hvcurveto", {31}}, {"add", {12, 10}}, {"hflex", {12, 34}}, {"flex", {12, 35}},
        {"hflex1", {12, 36}}, {"flex1", {12, 37}}, {"dotsection", {12, 0}}};
    CFF::CData data;
    // With the first flag off and the second on, the generator writes numbers in the Type 2 form;
    // the Dialects test shows the other combinations.
    CFF::CCharStringGenerator g(data, false, true);
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        // Operator names are looked up first, then raw bytes, and whatever is left must be a
        // number. std::stod throws on a misspelt operator, so a typing error in a test program
        // cannot pass unnoticed.
        auto it = ops.find(w);
        if (it != ops.end()) {
            for (int b : it->second)
                g.PutOp(b);
        } else if (w[0] == '#') {
            // Raw bytes are needed after hintmask and cntrmask, whose mask follows the operator
            // directly and is not an operand.
            g.PutOp(std::stoi(w.substr(1), nullptr, 16));
        } else {
            g.PutOpnd(std::stod(w));
        }
    }
    g.Finish();
    return Bytes(data.m_pData, data.m_pData + data.m_nLength);
}

// A font set in memory with one name-keyed font of the given glyphs.
struct CFont {
    // The set holds the dictionary in its first slot, and d is only a shortcut to it, valid as
    // long as cff. Tests change glyphs, widths and encoding through d before they parse or write.
    CFF::CCFF cff;
    CFF::CDictionary* d;
    explicit CFont(std::vector<std::string> const& glyphs, std::vector<std::string> const& subrs = {},
                   std::vector<std::string> const& gsubrs = {})
    {
        d = new CFF::CDictionary(&cff);
        cff.m_pFonts[0] = d;
        cff.m_Names.Alloc(1);
        cff.m_Names[0].Assign(reinterpret_cast<unsigned char const*>("Test"), 4);
        cff.m_TopDicts.Alloc(1);
        // Each text is compiled by T2 and copied into the INDEX entry of the same number, so
        // position in the vector is the glyph or subroutine number.
        auto fill = [](CFF::CIndex& index, std::vector<std::string> const& items) {
            index.Alloc(static_cast<int32_t>(items.size()));
            for (std::size_t i = 0; i < items.size(); ++i) {
                Bytes const b = T2(items[i]);
                index[static_cast<int32_t>(i)].Assign(b.data(), b.size());
            }
        };
        fill(d->m_CharStrings, glyphs);
        fill(d->m_Subrs, subrs);
        fill(cff.m_GlobalSubrs, gsubrs);
        // Glyph g gets SID g, which makes glyph 1 the space and so on through the standard
        // strings. The extra element keeps the allocation above zero bytes when there are no
        // glyphs.
        d->m_pCharset = static_cast<uint16_t*>(std::calloc(glyphs.size() + 1, sizeof(uint16_t)));
        for (std::size_t g = 0; g < glyphs.size(); ++g)
            d->m_pCharset[g] = static_cast<uint16_t>(g);
        std::copy(CFF::StandardEncoding, CFF::StandardEncoding + 256, d->m_encoding);
    }
};

// Records every callback as text.
class CRecorder : public CFF::CType2Parser {
public:
    using CFF::CType2Parser::CType2Parser;
    std::vector<std::string> ops;
    void Add(std::string s, std::initializer_list<double> v)
    {
        // The number's text is cut after the first decimal, not rounded, which is why the expected
        // strings read 1.0 or -5.0.
        for (double x : v)
            s += " " + N(x).substr(0, N(x).find('.') + 2);
        ops.push_back(s);
    }
    // This callback passes the value on, because the base class works out m_dWidth there: with
    // nominalWidthX 100 an operand of 1 becomes 101. The other callbacks only record.
    void OnWidth(double w) override
    {
        Add("width", {w});
        CFF::CType2Parser::OnWidth(w);
    }
    void OnHStem(double y, double dy) override { Add("hstem", {y, dy}); }
    void OnVStem(double x, double dx) override { Add("vstem", {x, dx}); }
    // Only the number of mask bytes is recorded. It follows from the stems counted so far, so it
    // shows whether the interpreter skipped the right number of bytes after the operator.
    void OnHintMask(unsigned char const*, int n) override { Add("hintmask", {double(n)}); }
    void OnCntrMask(unsigned char const*, int n) override { Add("cntrmask", {double(n)}); }
    void OnMoveTo(double dx, double dy) override { Add("move", {dx, dy}); }
    void OnLineTo(double dx, double dy) override { Add("line", {dx, dy}); }
    void OnCurveTo(double a, double b, double c, double d, double e, double f) override
    {
        Add("curve", {a, b, c, d, e, f});
    }
    void OnClosePath() override { ops.push_back("close"); }
    void OnEndChar() override { ops.push_back("endchar"); }
    void OnCallSubr(int i) override { Add("callsubr", {double(i)}); }
    void OnSeac(double asb, double adx, double ady, int b, int a) override { Add("seac", {asb, adx, ady, double(b), double(a)}); }
    // The list is cleared first, so one recorder can run several glyphs. A failed program still
    // returns the callbacks it reached; the failure itself is in m_nError.
    std::string Run(int glyph)
    {
        ops.clear();
        Parse(glyph);
        std::string s;
        for (auto const& o : ops)
            s += (s.empty() ? "" : "; ") + o;
        return s;
    }
};

std::string Interpret(std::string const& glyph, std::vector<std::string> const& subrs = {}, int* pError = nullptr)
{
    // Each call builds a new font and recorder, so no width, stem count or error from an earlier
    // program can show in the result.
    CFont f({glyph}, subrs);
    CRecorder r(f.d);
    std::string const s = r.Run(0);
    if (pError)
        *pError = r.m_nError;
    return s;
}

// One operand decoded in the chosen mode.
CFF::CCharStringParser::Operand Decode(Bytes bytes, bool bDict)
{
    // The parser hands its operand stack to OnOperation, and the topmost entry is kept there. The
    // bytes under test must therefore leave at least one operand on the stack.
    struct CTake : CFF::CCharStringParser {
        using CFF::CCharStringParser::CCharStringParser;
        Operand last{};
        int OnOperation(int, int, int n, Operand* s) override
        {
            last = s[n - 1];
            return n;
        }
    } p(nullptr);
    // An operand alone triggers no callback, so an operator is appended: 0 in a dictionary, 14
    // (endchar) in a charstring.
    bytes.push_back(bDict ? 0 : 14);
    CFF::CData data;
    data.Assign(bytes.data(), bytes.size());
    p.Parse(data, bDict);
    return p.last;
}

} // namespace

TEST(CffModel, StringsAndSids)
{
    CFF::CCFF cff;
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // SID 0 gives no string and counts as no error, which the empty log confirms. SID 391 is the
    // first one after the standard strings and would be entry 0 of the String INDEX, still empty
    // here, so it is logged.
    EXPECT_EQ(cff.GetString(0), nullptr);
    EXPECT_EQ(log.Messages().size(), 0u);
    EXPECT_STREQ(cff.GetString(1), "space");
    EXPECT_STREQ(cff.GetString(390), "Semibold");
    EXPECT_EQ(cff.GetString(391), nullptr);
    EXPECT_TRUE(log.Contains("String not defined:      391"));
    EXPECT_EQ(cff.GetString(65001), nullptr);
    EXPECT_TRUE(log.Contains("Invalid SID:    65001"));
    // A standard string is answered with its fixed SID and does not enter the String INDEX. Empty
    // and null names map to 0. New names count up from 391, and a repeated one gets the SID it
    // already has.
    EXPECT_EQ(cff.PutString("space"), 1);
    EXPECT_EQ(cff.m_Strings.m_nCount, 0);
    EXPECT_EQ(cff.PutString(""), 0);
    EXPECT_EQ(cff.PutString(nullptr), 0);
    uint16_t const a = cff.PutString("Adobe");
    EXPECT_EQ(a, 391);
    EXPECT_EQ(cff.PutString("Adobe"), a);
    EXPECT_EQ(cff.PutString("Identity"), 392);
    EXPECT_STREQ(cff.GetString(392), "Identity");
    // The table is sorted for the binary search.
    for (int i = 1; i < CFF::nStandardStrings; ++i)
        EXPECT_LT(std::strcmp(CFF::StandardStrings[CFF::StandardSIDs[i - 1]], CFF::StandardStrings[CFF::StandardSIDs[i]]), 0);
    // The encodings map character codes to SIDs: code 65 gives 34, the letter A, and code 32 gives
    // 1, the space.
    EXPECT_EQ(CFF::StandardEncoding[65], 34);
    EXPECT_EQ(CFF::ExpertEncoding[32], 1);
}

TEST(CffModel, StringTableStopsAtSixteenBits)
{
    CFF::CCFF cff;
    // All but the last hundred strings in the String INDEX as a font read in holds them
    // (grown one string at a time, the INDEX is copied whole at every step under the
    // sanitizers' realloc); found there, and the rest given the next SIDs up to the last.
    int const nFull = 65535 - 391 + 1;
    int const nRead = nFull - 100;
    ASSERT_TRUE(cff.m_Strings.Alloc(nRead));
    for (int i = 0; i < nRead; ++i) {
        std::string const s = "s" + std::to_string(i);
        cff.m_Strings[i].Assign(reinterpret_cast<unsigned char const*>(s.data()), s.size());
    }
    EXPECT_EQ(cff.PutString("s0"), 391);
    EXPECT_EQ(cff.PutString(("s" + std::to_string(nRead - 1)).c_str()), 391 + nRead - 1);
    for (int i = nRead; i < nFull; ++i)
        ASSERT_EQ(cff.PutString(("s" + std::to_string(i)).c_str()), 391 + i);
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // A full table answers 0 and stays unchanged, but strings already in it are still found: s5 is
    // entry 5, so its SID is 391 + 5 = 396.
    EXPECT_EQ(cff.PutString("one too many"), 0);
    EXPECT_EQ(cff.m_Strings.m_nCount, 65535 - 391 + 1);
    EXPECT_TRUE(log.Contains("String INDEX full"));
    EXPECT_EQ(cff.PutString("s5"), 396);
}

TEST(CffModel, IndexSizes)
{
    CFF::CIndex index;
    // An empty INDEX is just its two-byte count. Otherwise there are three bytes for count and
    // offset size, one offset more than there are items, and the data.
    EXPECT_EQ(index.GetSize(), 2u);
    index.Alloc(2);
    index[0].Alloc(100);
    index[1].Alloc(154);
    // Offsets count from 1, so 254 bytes of data end at offset 255, which still fits in one byte.
    // With 255 bytes the end is 256, and all three offsets grow to two bytes.
    EXPECT_EQ(index.GetSize(), 3 + 3 * 1 + 254u);
    index[1].Alloc(155);
    EXPECT_EQ(index.GetSize(), 3 + 3 * 2 + 255u);
    // Shrinking the INDEX keeps the items that remain, here the first with its 100 bytes.
    index.Alloc(1);
    EXPECT_EQ(index.m_nCount, 1);
    EXPECT_EQ(index[0].m_nLength, 100u);
}

TEST(CffDecode, OperandForms)
{
    // The two-byte forms extend the range around zero: 247 0 is 0 * 256 + 0 + 108 = 108, and 254
    // 255 is -(3 * 256) - 255 - 108 = -1131.
    struct {
        Bytes bytes;
        bool dict;
        // The integer form depends on the encoding. A fixed-point number gives its upper 16 bits,
        // so 1.5 becomes 1 and -0.5 becomes -1, while a decimal real is rounded, so 1.5 becomes 2
        // and -0.25 becomes 0.
        int value;
        // Decimal reals are read four bits at a time: a is the point, b a positive and c a
        // negative exponent, e the minus sign, f the end. Thus e2 a5 c1 ff reads -2.5E-1 = -0.25,
        // and 12 b3 ff reads 12E3 = 12000.
        double real;
    } const cases[] = {
        {{28, 0x80, 0x00}, false, -32768, -32768},
        {{247, 0x00}, false, 108, 108},
        {{254, 0xff}, false, -1131, -1131},
        {{255, 0x00, 0x01, 0x80, 0x00}, false, 1, 1.5},
        {{255, 0xff, 0xff, 0x80, 0x00}, false, -1, -0.5},
        {{255, 0x00, 0x01, 0x80, 0x00}, true, 1, 1.5},
        {{29, 0x00, 0x01, 0x00, 0x00}, true, 65536, 65536},
        {{30, 0x1a, 0x5f}, true, 2, 1.5},
        {{30, 0xe2, 0xa5, 0xc1, 0xff}, true, 0, -0.25},
        {{30, 0x12, 0xb3, 0xff}, true, 12000, 12000},
        {{139}, false, 0, 0},
    };
    for (auto const& c : cases) {
        auto const op = Decode(c.bytes, c.dict);
        EXPECT_EQ(op.value, c.value) << int(c.bytes[0]);
        EXPECT_DOUBLE_EQ(op.real, c.real) << int(c.bytes[0]);
    }
    // A huge exponent saturates instead of wrapping; the integer form of inf is clamped.
    auto const huge = Decode({30, 0x1b, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0xff}, true);
    EXPECT_TRUE(std::isinf(huge.real));
    EXPECT_EQ(huge.value, INT32_MAX);
    auto const tiny = Decode({30, 0x1c, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0xff}, true);
    EXPECT_EQ(tiny.real, 0);
    // Mantissa digits beyond the cap only move the exponent.
    auto const longMantissa = Decode({30, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1f}, true);
    // 21 ones make a number of about 1.11e20, so the digits past the cap must still count as
    // powers of ten. Comparing the quotient with 1 keeps the tolerance relative to that size.
    EXPECT_NEAR(longMantissa.real / 1.1111111111111111e20, 1.0, 1e-12);
}

TEST(CffInterpreter, OperatorTable)
{
    // An operand more than the first stack-clearing operator needs is the width, as with three
    // before rmoveto or five before endchar. An operator without support, add here, takes its
    // operands away and pushes nothing, or endchar would find a width.
    struct {
        // Stem operands are distances from the end of the previous stem: 10 20 5 10 gives a second
        // stem at 10 + 20 + 5 = 35. Operands waiting at a mask count as vertical stems, and ten
        // stems need a mask of two bytes.
        char const* glyph;
        // A close appears only when something has been drawn since the move. In flex1 the last
        // operand goes to the larger direction of the first five steps: 5 against 5 makes it dy,
        // with dx returning by -5, and 5 against 0 makes it dx. Too few operands for flex give no
        // callback at all.
        char const* ops;
    } const cases[] = {
        {"1 2 3 rmoveto endchar", "width 1.0; move 2.0 3.0; endchar"},
        {"5 hmoveto 6 vmoveto", "move 5.0 0.0; move 0.0 6.0"},
        {"10 20 30 40 50 rlineto", "line 10.0 20.0; line 30.0 40.0"},
        {"1 2 3 hlineto", "line 1.0 0.0; line 0.0 2.0; line 3.0 0.0"},
        {"1 2 vlineto", "line 0.0 1.0; line 2.0 0.0"},
        {"1 2 3 4 5 hhcurveto", "curve 2.0 1.0 3.0 4.0 5.0 0.0"},
        {"1 2 3 4 5 vvcurveto", "curve 1.0 2.0 3.0 4.0 0.0 5.0"},
        {"1 2 3 4 5 vhcurveto", "curve 0.0 1.0 2.0 3.0 4.0 5.0"},
        {"1 2 3 4 5 6 7 8 9 hvcurveto",
         "curve 1.0 0.0 2.0 3.0 0.0 4.0; curve 0.0 5.0 6.0 7.0 8.0 9.0"},
        {"1 2 3 4 5 6 7 rcurveline", "line 1.0 2.0"},
        {"1 2 3 4 5 6 7 8 rcurveline", "curve 1.0 2.0 3.0 4.0 5.0 6.0; line 7.0 8.0"},
        {"1 2 3 4 5 6 7 8 rlinecurve", "line 1.0 2.0; curve 3.0 4.0 5.0 6.0 7.0 8.0"},
        {"1 2 add endchar", "endchar"},
        {"10 20 30 40 endchar", "seac 0.0 10.0 20.0 30.0 40.0"},
        {"7 10 20 30 40 endchar", "width 7.0; seac 0.0 10.0 20.0 30.0 40.0"},
        {"0 0 rmoveto 10 0 rlineto endchar 5 hmoveto", "move 0.0 0.0; line 10.0 0.0; close; endchar; move 5.0 0.0"},
        {"10 20 5 10 hstem", "hstem 10.0 20.0; hstem 35.0 10.0"},
        {"9 1 2 vstem", "width 9.0; vstem 1.0 2.0"},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 hstemhm hintmask #ff #ff",
         "hstem 1.0 2.0; hstem 6.0 4.0; hstem 15.0 6.0; hstem 28.0 8.0; hstem 45.0 10.0; hstem 66.0 12.0; "
         "hstem 91.0 14.0; hstem 120.0 16.0; hstem 153.0 18.0; hstem 190.0 20.0; hintmask 2.0"},
        {"hintmask endchar", "hintmask 0.0; endchar"},
        {"1 2 hstem 3 4 cntrmask #c0 endchar", "hstem 1.0 2.0; vstem 3.0 4.0; cntrmask 1.0; endchar"},
        {"1 1 1 1 1 1 1 1 1 1 5 flex1", "curve 1.0 1.0 1.0 1.0 1.0 1.0; curve 1.0 1.0 1.0 1.0 -5.0 5.0"},
        {"1 0 1 0 1 0 1 0 1 0 5 flex1", "curve 1.0 0.0 1.0 0.0 1.0 0.0; curve 1.0 0.0 1.0 0.0 5.0 0.0"},
        {"1 2 3 4 5 6 7 hflex", "curve 1.0 0.0 2.0 3.0 4.0 0.0; curve 5.0 0.0 6.0 -3.0 7.0 0.0"},
        {"1 2 3 flex", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Interpret(c.glyph), c.ops) << c.glyph;
}

TEST(CffInterpreter, WidthsAndSubroutines)
{
    // All 200 subroutines are alike, so only the recorded number tells which one was called. With
    // fewer than 1240 of them the bias is 107: operand 0 calls number 107 and operand -107 calls
    // number 0.
    CFont f({"1 2 3 rmoveto endchar", "hstem endchar", "0 callsubr endchar", "-107 callsubr"},
            std::vector<std::string>(200, "5 hmoveto"));
    f.d->m_dNominalWidthX = 100;
    f.d->m_dDefaultWidthX = 500;
    CRecorder r(f.d);
    r.Run(0);
    EXPECT_DOUBLE_EQ(r.m_dWidth, 101);
    // The width parser must agree with the full interpreter on glyph 0, 100 + 1 = 101. Glyph 1 has
    // no width operand and gets defaultWidthX.
    CFF::CType2WidthParser w(f.d);
    EXPECT_EQ(w.Parse(0), 0);
    EXPECT_DOUBLE_EQ(w.m_dWidth, 101);
    w.Parse(1);
    EXPECT_DOUBLE_EQ(w.m_dWidth, 500);
    EXPECT_EQ(r.Run(2), "callsubr 107.0; move 5.0 0.0; endchar");
    EXPECT_EQ(r.Run(3), "callsubr 0.0; move 5.0 0.0");
    // The bias follows the subroutine count.
    struct {
        // Operand 0 makes the recorded subroutine number equal to the bias. The counts sit on
        // either side of the two steps, at 1240 and 33900, and the subroutines are empty so that
        // nothing else is recorded.
        int n, bias;
    } const biases[] = {{1239, 107}, {1240, 1131}, {33899, 1131}, {33900, 32768}};
    for (auto const& b : biases) {
        CFont g({"0 callsubr"}, std::vector<std::string>(static_cast<std::size_t>(b.n), ""));
        CRecorder rr(g.d);
        EXPECT_EQ(rr.Run(0), "callsubr " + std::to_string(b.bias) + ".0") << b.n;
    }
}

TEST(CffInterpreter, Failures)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // One operand more than the 48 that the stack holds.
    std::string fortyNine;
    for (int i = 0; i < 49; ++i)
        fortyNine += "1 ";
    // Each round pushes 24 pairs, exactly the 48 operands allowed, so the stack does not overflow.
    // The stem count goes over 256 in the eleventh round, 11 * 24 = 264.
    std::string stems;
    for (int i = 0; i < 13; ++i) {
        for (int k = 0; k < 24; ++k)
            stems += "10 5 ";
        stems += "hstemhm ";
    }
    struct {
        std::string glyph;
        std::vector<std::string> subrs;
        // The code expected in m_nError. For a bad subroutine number the message shows it with the
        // bias added, 5 + 107 = 112.
        int code;
        char const* message;
    } const cases[] = {
        {"28", {}, 1, "Parser error"},
        {"rmoveto", {}, 2, "Stack underflow"},
        {"callsubr", {}, 2, "Stack underflow"},
        {fortyNine + "endchar", {}, 4, "Stack overflow"},
        {"5 callsubr", {"1"}, 5, "Invalid subr no.      112"},
        {"-107 callsubr", {"-107 callsubr"}, 6, "nested deeper"},
        {stems + "endchar", {}, 7, "More than 256 stem hints"},
    };
    for (auto const& c : cases) {
        int error = 0;
        std::string const glyph = c.glyph == "28" ? "" : c.glyph;
        // This entry is only a marker, since T2 would encode the text 28 as a number. The real
        // program is byte 28 with a single byte after it where two are needed, so the data ends
        // inside an operand.
        if (c.glyph == "28") {
            CFont f({""});
            Bytes const b{28, 1};
            f.d->m_CharStrings[0].Assign(b.data(), b.size());
            CRecorder r(f.d);
            EXPECT_EQ(r.Parse(0), 0);
            error = r.m_nError;
        } else {
            Interpret(glyph, c.subrs, &error);
        }
        EXPECT_EQ(error, c.code) << c.glyph.substr(0, 40);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    // The overflowing glyph is left as it was for every later reader.
    CFont f({fortyNine + "endchar"});
    Bytes const before(f.d->m_CharStrings[0].m_pData, f.d->m_CharStrings[0].m_pData + f.d->m_CharStrings[0].m_nLength);
    CRecorder r(f.d);
    r.Parse(0);
    EXPECT_EQ(r.m_nError, 4);
    EXPECT_EQ(Bytes(f.d->m_CharStrings[0].m_pData, f.d->m_CharStrings[0].m_pData + f.d->m_CharStrings[0].m_nLength),
              before);
    // A subroutine that calls itself twice is bounded by the depth and the work limit.
    CFont g({"-107 callsubr"}, {"-107 callsubr -107 callsubr -107 callsubr"});
    CRecorder rr(g.d);
    rr.Parse(0);
    // Following the first call at every level reaches the depth limit before any second call is
    // made, so the result is the nesting error.
    EXPECT_EQ(rr.m_nError, 6);
}

TEST(CffGenerator, Dialects)
{
    // Only the first flag selects DICT, only the second Type 2, and neither means Type 1. v keeps
    // its own type, so integers and doubles each reach the matching PutOpnd.
    auto enc = [](int dialect, auto v) {
        CFF::CData d;
        CFF::CCharStringGenerator g(d, dialect == 0, dialect == 2);
        g.PutOpnd(v);
        g.Finish();
        return Bytes(d.m_pData, d.m_pData + d.m_nLength);
    };
    // dialect 0 DICT, 1 Type 1, 2 Type 2
    EXPECT_EQ(enc(2, 107), (Bytes{0xf6}));
    EXPECT_EQ(enc(2, 108), (Bytes{0xf7, 0x00}));
    EXPECT_EQ(enc(2, -108), (Bytes{0xfb, 0x00}));
    EXPECT_EQ(enc(2, 1131), (Bytes{0xfa, 0xff}));
    EXPECT_EQ(enc(2, -1131), (Bytes{0xfe, 0xff}));
    EXPECT_EQ(enc(0, 1132), (Bytes{28, 0x04, 0x6c}));
    EXPECT_EQ(enc(2, 1132), (Bytes{28, 0x04, 0x6c}));
    EXPECT_EQ(enc(1, 1132), (Bytes{255, 0, 0, 0x04, 0x6c}));
    EXPECT_EQ(enc(0, 40000), (Bytes{29, 0, 0, 0x9c, 0x40}));
    // A value this close to an integer is written as that integer, in one byte instead of five.
    EXPECT_EQ(enc(2, 2.0000000001), (Bytes{141}));
    EXPECT_EQ(enc(2, 1.5), (Bytes{255, 0, 1, 0x80, 0}));
    // DICT reals are packed as decimal digits: e1 2a 5f is minus, 1, 2, point, 5, end. The zero
    // before the point is left out, so 0.25 starts with the point.
    EXPECT_EQ(enc(0, -12.5), (Bytes{30, 0xe1, 0x2a, 0x5f}));
    EXPECT_EQ(enc(0, 0.25), (Bytes{30, 0xa2, 0x5f}));
    // Type 1: 0.5 is 16000 32000 div; 20000.5 rounds.
    CFF::CData t1;
    {
        // Type 1 has no operand form for fractions, so the expected bytes are built from two
        // integers and the div operator, 12 12.
        CFF::CCharStringGenerator g(t1, false, false);
        g.PutOpnd(16000);
        g.PutOpnd(32000);
        g.PutOp(12);
        g.PutOp(12);
        g.Finish();
    }
    EXPECT_EQ(enc(1, 0.5), Bytes(t1.m_pData, t1.m_pData + t1.m_nLength));
    EXPECT_EQ(enc(1, 20000.5), enc(1, 20001));
    // Type 2 integers beyond 16 bits are kept, clamped, with the error logged.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // 40000 becomes 32767 and -40000 becomes -32768, the ends of the 16-bit range, so the program
    // stays readable after the error.
    EXPECT_EQ(enc(2, 40000), (Bytes{28, 0x7f, 0xff}));
    EXPECT_EQ(enc(2, -40000), (Bytes{28, 0x80, 0x00}));
    EXPECT_TRUE(log.Contains("PutOpnd() failed."));
    // Shapes.
    CFF::CData s;
    CFF::CCharStringGenerator g(s, false, true);
    // The generator picks the shortest operator: a move without dy takes one operand, a curve that
    // starts vertical and ends horizontal becomes vhcurveto (30), its counterpart hvcurveto (31),
    // and a vertical line vlineto (7).
    g.Move(0, 0);
    g.Curve(0, 1, 2, 3, 4, 0);
    g.Curve(1, 0, 2, 3, 0, 4);
    g.Line(0, 5);
    g.Finish();
    EXPECT_EQ(Bytes(s.m_pData, s.m_pData + s.m_nLength),
              (Bytes{139, 22, 140, 141, 142, 143, 30, 140, 141, 142, 143, 31, 144, 7}));
}

TEST(CffConverters, Type2ToType2FlexAndSeac)
{
    // hflex when every dy but dy2 = -dy5 is zero.
    CFont f({"0 0 rmoveto 1 0 2 3 4 0 5 0 6 -3 7 0 50 flex endchar"});
    CFF::CData out;
    CFF::CType2ToType2Converter c(f.d, out);
    c.Parse(0);
    Bytes const got(out.m_pData, out.m_pData + out.m_nLength);
    // The seven operands left are the six dx and dy2; the flex depth of 50 is implied by hflex.
    // The move shrinks as well, from 0 0 rmoveto to 0 hmoveto.
    EXPECT_EQ(got, T2("0 hmoveto 1 2 3 4 5 6 7 hflex endchar"));

    // An accented glyph: base ends at (500, 0), accent placed at (150, 200).
    CFont s({"", "", "", "", "", "", ""});
    // The seac operands are codes of the standard encoding, which lead to a SID and then through
    // the charset to a glyph. A component is found only if its SID is set along with its program.
    auto set = [&s](int g, std::string const& text, uint16_t sid) {
        Bytes const b = T2(text);
        s.d->m_CharStrings[g].Assign(b.data(), b.size());
        s.d->m_pCharset[g] = sid;
    };
    set(0, "endchar", 0);
    set(1, "300 10 20 hstem 0 0 rmoveto 500 0 rlineto endchar", 34);  // A
    set(2, "30 40 hstem 5 5 rmoveto 10 hlineto endchar", 125);         // acute (code 194)
    set(3, "600 150 200 65 194 endchar", 0);
    // The accented glyph's width of 600 stays and the base's 300 goes, as do the accent's stems
    // and the base's endchar. From (500, 0) to the accent's origin takes a move of 150 - 500 =
    // -350 and 200, before the accent's own first move.
    CFF::CData seac;
    CFF::CType2SeacReplacer r(s.d, seac);
    r.Parse(3);
    EXPECT_TRUE(r.m_bReplaced);
    EXPECT_EQ(Bytes(seac.m_pData, seac.m_pData + seac.m_nLength),
              T2("600 10 20 hstem 0 hmoveto 500 hlineto -350 200 rmoveto 5 5 rmoveto 10 hlineto endchar"));
    // The flag belongs to the last parse, so a glyph without seac clears it again.
    r.Parse(1);
    EXPECT_FALSE(r.m_bReplaced);
    // A seac of itself ends at the depth cap.
    set(4, "65 65 endchar", 0);
    set(4, "0 0 34 34 endchar", 0);
    s.d->m_pCharset[1] = 0;
    s.d->m_pCharset[4] = 34;
    CFF::CData loop;
    CFF::CType2SeacReplacer rl(s.d, loop);
    rl.Parse(4);
    EXPECT_GT(loop.m_nLength, 0u);
}

TEST(CffConverters, Type2ToType1)
{
    CFont f({"", "50 0 0 rmoveto 1 0 2 3 4 0 5 0 6 -3 8 0 50 flex endchar"});
    f.d->m_dNominalWidthX = 500;
    f.d->m_dDefaultWidthX = 300;
    PFB::CPFB t1;
    CFF::CType2ToType1Converter c(f.d, t1);
    // The same pointer and length go through both Parse calls, and the block is released once,
    // with free, at the end.
    unsigned char* p = nullptr;
    unsigned long n = 0;
    // The expected bytes are a side bearing of 0 (139), a width of 300 (247 192, as 192 + 108) and
    // hsbw (13). An empty program gains no endchar.
    c.Parse(0, p, n);
    // A glyph without width operand advances by defaultWidthX.
    EXPECT_EQ(Bytes(p, p + n), (Bytes{139, 247, 0xc0, 13}));
    c.Parse(1, p, n);
    // The glyph's own width (nominalWidthX + 50), then the flex through Subrs 0 to 2.
    PFB::CType1CharStringGenerator g;
    // Writes the operands and then the operator bytes, so each line below is one instruction of
    // the expected program.
    auto op = [&g](std::initializer_list<int> v, std::initializer_list<int> ops) {
        for (int x : v)
            g.PutOpnd(x);
        for (int o : ops)
            g.PutOp(o);
    };
    op({0, 550}, {13});
    op({0}, {22});
    // Subroutine 1 opens the flex, and each of the seven moves after it is closed by a call of
    // subroutine 2. The first move goes to a reference point at 13, half of the 26 the flex spans,
    // and -12 leads back from there to the first control point at 1.
    op({1}, {10});
    op({13, 0}, {21});
    op({2}, {10});
    op({-12, 0}, {21});
    op({2}, {10});
    op({2, 3}, {21});
    op({2}, {10});
    op({4, 0}, {21});
    op({2}, {10});
    op({5, 0}, {21});
    op({2}, {10});
    op({6, -3}, {21});
    op({2}, {10});
    op({8, 0}, {21});
    op({2}, {10});
    // The operands are the flex height of 50 and the end point (26, 0), where 26 = 1 + 2 + 4 + 5 +
    // 6 + 8. The last 0 is the subroutine number.
    op({50, 26, 0, 0}, {10});
    op({}, {9, 14});
    EXPECT_EQ(Bytes(p, p + n), Bytes(g.GetData(), g.GetData() + g.GetLength()));
    std::free(p);
}

TEST(CffConverters, Type1ToType2)
{
    PFB::CPFB t1;
    auto glyph = [&t1](int i, std::initializer_list<int> code) {
        Bytes b;
        PFB::CType1CharStringGenerator g;
        for (int v : code) {
            // Operands and operators share one list, so operators are marked by adding a million,
            // far above any operand used here.
            if (v >= 1000000)
                g.PutOp(v - 1000000);
            else
                g.PutOpnd(v);
        }
        t1.m_pGlyphs[i] = PFB::CPFB::NewProgram(g.GetData(), g.GetLength());
        t1.m_pGlyphLengths[i] = g.GetLength();
    };
    // The arrays that the glyph helper fills are created here, so this must come before its first
    // call.
    t1.AllocGlyphs(2);
    constexpr int O = 1000000;
    // 40 500 hsbw 10 20 rmoveto 30 hlineto endchar
    glyph(0, {40, 500, O + 13, 10, 20, O + 21, 30, O + 6, O + 14});
    // 10 600 hsbw; vstem3 100 20 200 20 300 20
    glyph(1, {10, 600, O + 13, 100, 20, 200, 20, 300, 20, O + 12, O + 1, O + 14});
    CFF::CCFF cff;
    CFF::CDictionary d(&cff);
    // A Type 1 width of 500 equals the default and is left out, while 600 is written as the
    // difference to the nominal width, 600 - 400 = 200.
    d.m_dDefaultWidthX = 500;
    d.m_dNominalWidthX = 400;
    CFF::CType1ToType2Converter c(t1, &d);
    CFF::CData out;
    EXPECT_EQ(c.Parse(0, &out), 0);
    // Type 2 has no side bearing, so the 40 is added to the first move: 40 + 10 = 50.
    EXPECT_EQ(Bytes(out.m_pData, out.m_pData + out.m_nLength), T2("50 20 rmoveto 30 hlineto endchar"));
    c.Parse(1, &out);
    // The side bearing of 10 moves the first stem to 110. The Type 1 positions become distances
    // from the previous stem's end, 200 - (100 + 20) = 80 and 300 - (200 + 20) = 80.
    EXPECT_EQ(Bytes(out.m_pData, out.m_pData + out.m_nLength), T2("200 110 20 80 20 80 20 vstem endchar"));
}

TEST(CffReader, ChecksAndRepairs)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
    Bytes const glyph = T2("endchar");
    // No CharStrings entry.
    {
        Bytes set = SimpleSet({glyph});
        CFF::CCFF cff;
        Bytes top;
        // Built by hand because the Top DICT must lack the CharStrings operator: it holds only a
        // Private entry with size 0 and offset 0.
        Bytes const bad = [&] {
            Bytes b{1, 0, 4, 1};
            for (auto const& part : {Index({Str("X")}), Index({Bytes{139, 139, 18}}), Index({}), Index({})})
                b.insert(b.end(), part.begin(), part.end());
            return b;
        }();
        EXPECT_FALSE(Read(cff, bad));
        EXPECT_TRUE(log.Contains("No charstrings."));
        // The object whose read has just failed takes a good set, so a failed read leaves nothing
        // behind that blocks the next one.
        EXPECT_TRUE(Read(cff, set));
    }
    // A deleted font: skipped, and the check then refuses the set.
    {
        CFF::CCFF cff;
        // A name whose first byte is 0 marks a deleted font.
        EXPECT_FALSE(Read(cff, SimpleSet({glyph}, {}, {}, {}, {Bytes{0, 'A'}})));
        EXPECT_TRUE(log.Contains("Invalid Name INDEX entry."));
        EXPECT_TRUE(log.Contains("Invalid FontSet"));
    }
    // More names than font slots.
    {
        CFF::CCFF cff;
        EXPECT_FALSE(Read(cff, SimpleSet({glyph}, {}, {}, {}, std::vector<Bytes>(20, Str("N")))));
        EXPECT_TRUE(log.Contains("Too many fonts in the set"));
    }
    // Blue arrays: overflow, odd count, empty; operator 12 24 dropped; operands stay.
    {
        // Arrays are stored as differences. Fifteen steps of 10 are cut to 14 values, the last
        // being 14 * 10 = 140. The three steps 1, 2, 3 are cut to an even two, so the second value
        // is 1 + 2 = 3.
        Bytes priv;
        for (int i = 0; i < 15; ++i)
            priv.push_back(139 + 10);
        priv.push_back(6);
        priv.insert(priv.end(), {140, 141, 142, 7});
        priv.insert(priv.end(), {12, 12});
        priv.insert(priv.end(), {139 + 5, 12, 24});
        CFF::CCFF cff;
        ASSERT_TRUE(Read(cff, SimpleSet({glyph}, {}, {}, {}, {Str("T")}, priv)));
        CFF::CDictionary* d = cff.GetDictionary(0);
        EXPECT_EQ(d->m_nBlueValues, 14);
        EXPECT_DOUBLE_EQ(d->m_dBlueValues[13], 140);
        EXPECT_EQ(d->m_nOtherBlues, 2);
        EXPECT_DOUBLE_EQ(d->m_dOtherBlues[1], 3);
        EXPECT_TRUE(cff.m_bRepaired);
        EXPECT_TRUE(log.Contains("BlueValues: Array overflow."));
        EXPECT_TRUE(log.Contains("Odd number of OtherBlues."));
        EXPECT_TRUE(log.Contains("StemSnapH: Empty array."));
        EXPECT_TRUE(log.Contains("Dictionary operator not supported: 12       24"));
    }
    // Unknown SIDs repaired under the check.
    {
        // Operator 2 sets the full name to SID 500, but the set has no strings of its own. The
        // checked read puts 0 there and sets m_bRepaired; the unchecked read keeps the number as
        // it stands.
        Bytes top;
        Int3(top, 500);
        top.push_back(2);
        CFF::CCFF cff;
        ASSERT_TRUE(Read(cff, SimpleSet({glyph}, {}, {}, top)));
        EXPECT_EQ(cff.GetDictionary(0)->m_nFullName, 0);
        EXPECT_TRUE(cff.m_bRepaired);
        CFF::CCFF unchecked;
        ASSERT_TRUE(Read(unchecked, SimpleSet({glyph}, {}, {}, top), false));
        EXPECT_EQ(unchecked.GetDictionary(0)->m_nFullName, 500);
        EXPECT_FALSE(unchecked.m_bRepaired);
    }
    // A glyph that fails the check fails the read.
    {
        CFF::CCFF cff;
        // The program underflows the stack, which only running it reveals. The unchecked read
        // therefore accepts the same bytes.
        EXPECT_FALSE(Read(cff, SimpleSet({T2("rmoveto")})));
        EXPECT_TRUE(Read(cff, SimpleSet({T2("rmoveto")}), false));
    }
}

TEST(CffReader, HostileIndexes)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // A 100-byte file claiming 65,535 names.
    Bytes claim{1, 0, 4, 1, 0xff, 0xff, 4};
    // 65,535 entries with four-byte offsets would need 262,144 bytes for the offsets alone, so the
    // count can be refused before anything is allocated for it.
    claim.resize(100, 0);
    CFF::CCFF cff;
    EXPECT_FALSE(Read(cff, claim));
    EXPECT_TRUE(log.Contains("Invalid INDEX count"));
    // Offsets beyond the end of the data.
    Bytes past{1, 0, 4, 1, 0, 1, 4, 0, 0, 0, 1, 0, 1, 0, 0};
    // The one entry claims to end at offset 00 01 00 00, which is 65536, in data of 15 bytes.
    EXPECT_FALSE(Read(cff, past));
    EXPECT_TRUE(log.Contains("Invalid offset at index 1."));
    // Decreasing offsets.
    Bytes down{1, 0, 4, 1, 0, 2, 1, 1, 3, 2, 'a', 'b'};
    // The offsets are 1, 3, 2: the first item is valid, and the second would have a length of -1.
    EXPECT_FALSE(Read(cff, down));
    EXPECT_TRUE(log.Contains("Invalid offset at index 2."));
    // Every truncation of a valid set fails or reads, never crashes.
    Bytes const set = SimpleSet({T2("10 hmoveto 20 hlineto endchar")}, {T2("return")}, {T2("return")});
    // The result is ignored on purpose, since a cut may or may not leave a readable set. The last
    // line then reads the full set into the object that failed three times above.
    for (std::size_t n = 0; n < set.size(); ++n) {
        CFF::CCFF t;
        Read(t, Bytes(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    ASSERT_TRUE(Read(cff, set));
}

// The checked read refuses a set exactly when the interpreter fails on one of its glyphs:
// valid programs and thousands of byte-level mutations of them (fixed seed).
TEST(CffReader, CheckedReadAgreesWithInterpreter)
{
    // Thousands of the sets below are broken, so nothing is logged.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::off);
    // Twelve horizontal stems and the one vertical stem added in the program make 13, so the mask
    // there has two bytes.
    std::string stems;
    for (int i = 0; i < 12; ++i)
        stems += "10 5 ";
    struct {
        std::vector<std::string> glyphs, subrs, gsubrs;
    } const sets[] = {
        {{"10 hmoveto 20 hlineto endchar", "5 -107 callsubr 1 2 rlineto endchar"}, {"3 4 rlineto return"}, {}},
        {{stems + "hstemhm 1 2 vstemhm hintmask #ff #0f 5 hmoveto 7 -107 callgsubr endchar"}, {},
         {"1 2 3 4 5 6 rrcurveto return"}},
        {{"1 2 3 4 5 6 7 hflex 1 2 3 4 5 6 7 8 9 10 11 12 13 flex endchar", "100 0 0 65 66 endchar"}, {}, {}},
        {{"-107 callsubr endchar", "-106 callsubr endchar"}, {"-106 callsubr return", "1 2 cntrmask #80 return"},
         {}},
        {{"1 2 3 4 5 rlinecurve 1 2 3 4 5 6 7 8 rcurveline 1 2 3 4 5 vvcurveto 1 2 3 4 5 hvcurveto endchar"}, {},
         {}},
        // Subroutines that only push, that move with operands from their caller, that return
        // halfway, that push the number of the next one, and one called often.
        {{"-107 callsubr -106 callsubr endchar", "5 -105 callsubr -104 callgsubr endchar",
          "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 -103 callsubr -103 callsubr endchar",
          "-106 callsubr -107 callgsubr -107 callgsubr -107 callgsubr endchar"},
         {"1 2", "rlineto 7 8 return 9", "hmoveto return 1 2 3 4 5 6 7 8 9 10 flex -106", "-106",
          "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 return"},
         {"rmoveto 3 4 rlineto", "-107"}},
    };
    // The generator's sequence is fixed by the C++ standard, so a failing set and round can be
    // repeated on any machine.
    std::mt19937 rng(32);
    int nRefused = 0, nPassed = 0;
    for (auto const& s : sets) {
        auto bytes = [](std::vector<std::string> const& texts) {
            std::vector<Bytes> out;
            for (auto const& t : texts)
                out.push_back(T2(t));
            return out;
        };
        std::vector<Bytes> const glyphs = bytes(s.glyphs), subrs = bytes(s.subrs), gsubrs = bytes(s.gsubrs);
        for (int round = 0; round < 1500; ++round) {
            // Each round starts from the unchanged programs, so mutations do not pile up from one
            // round to the next.
            std::vector<Bytes> g = glyphs, l = subrs, gl = gsubrs;
            for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) {
                std::vector<Bytes>* pick[] = {&g, &l, &gl};
                std::vector<Bytes>& v = *pick[rng() % 3];
                // Drawing an empty list uses up one of the one to three changes, so some rounds
                // test the valid programs unchanged.
                if (v.empty())
                    continue;
                Bytes& b = v[rng() % v.size()];
                // The four kinds are a random byte, a cut, an inserted byte, and a byte below 32.
                // The last kind hits the range of the operators, which upsets the flow of a
                // program far more often than a random operand would.
                unsigned const what = rng() % 4;
                std::size_t const at = b.empty() ? 0 : rng() % b.size();
                if (what == 0 && !b.empty())
                    b[at] = static_cast<unsigned char>(rng());
                else if (what == 1)
                    b.resize(at);
                else if (what == 2)
                    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<unsigned char>(rng()));
                else if (!b.empty())
                    b[at] = static_cast<unsigned char>(rng() % 32);
            }
            Bytes const set = SimpleSet(g, l, gl);
            CFF::CCFF checked, plain;
            bool const bChecked = Read(checked, set);
            // The mutations touch only program bytes and SimpleSet lays the set out anew, so a
            // read without the check has to succeed.
            ASSERT_TRUE(Read(plain, set, false));
            bool bExpected = true;
            CFF::CDictionary* d = plain.GetDictionary(0);
            CFF::CType2Parser parser(d);
            // One failing glyph decides the expectation, so the loop stops there.
            for (int32_t i = 0; i < d->GetGlyphCount() && bExpected; ++i) {
                parser.Parse(i);
                bExpected = parser.m_nError == 0;
            }
            ASSERT_EQ(bChecked, bExpected) << "set " << (&s - sets) << " round " << round;
            (bChecked ? nPassed : nRefused) += 1;
        }
    }
    // The agreement means little if nearly all sets fall on one side, so both outcomes must be
    // frequent among the 9,000 rounds.
    EXPECT_GT(nRefused, 500);
    EXPECT_GT(nPassed, 500);
}

// Read items share their INDEX's block; a changed item gets bytes of its own and its
// neighbours stay as read, each followed by a zero byte.
TEST(CffReader, ItemsBorrowTheIndexBlock)
{
    Bytes const set = SimpleSet({T2("1 hmoveto endchar"), T2("2 hmoveto endchar"), T2("endchar")});
    CFF::CCFF cff;
    ASSERT_TRUE(Read(cff, set));
    CFF::CIndex& cs = cff.GetDictionary(0)->m_CharStrings;
    ASSERT_EQ(cs.m_nCount, 3);
    // A copy, because the neighbours on both sides are changed below and the item is compared with
    // its first state afterwards.
    Bytes const second(cs[1].m_pData, cs[1].m_pData + cs[1].m_nLength);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cs[i].m_pData[cs[i].m_nLength], 0);
    // Growing an item moves it out of the shared block and carries its old bytes along, which the
    // next line checks.
    cs[0].Alloc(cs[0].m_nLength + 10);
    EXPECT_EQ(cs[0].m_pData[0], T2("1 hmoveto endchar")[0]);
    cs[0].Assign(reinterpret_cast<unsigned char const*>("\x0e"), 1);
    // Freeing a borrowed item must leave the block alone, since the middle item still reads from
    // it.
    cs[2].Free();
    EXPECT_EQ(Bytes(cs[1].m_pData, cs[1].m_pData + cs[1].m_nLength), second);
    EXPECT_EQ(cs[1].m_pData[cs[1].m_nLength], 0);
    // An item above 65,536 bytes is refused as before.
    Bytes big(65537, 139);
    // With this byte the program has 65,538 bytes. It is refused even without the check, so the
    // limit belongs to reading the INDEX and not to the interpreter.
    big.push_back(14);
    CFF::CCFF refused;
    EXPECT_FALSE(Read(refused, SimpleSet({big}), false));
}

// With the bytes of the stream as source, glyph programs and subroutines lie in them
// (unless the source ends with them): the source lives as long as the font set does, a
// changed item gets bytes of its own, the names still end in a zero byte, and the set
// writes as one read by copying.
TEST(CffReader, GlyphProgramsBorrowTheSource)
{
    Bytes const set = SimpleSet({T2("1 hmoveto -107 callsubr endchar"), T2("2 hmoveto endchar")},
                                {T2("3 4 rlineto return")}, {T2("return")});
    // The source is a copy at an address of its own, so a pointer into it cannot be confused with
    // one into the stream's bytes, which are read from set.
    auto* pCopy = static_cast<unsigned char*>(std::malloc(set.size()));
    ASSERT_TRUE(pCopy);
    std::memcpy(pCopy, set.data(), set.size());
    // Watches the source without keeping it alive, so the test can tell when the last owner lets
    // go.
    std::weak_ptr<unsigned char const> watch;
    Bytes written;
    {
        CFF::CCFF cff;
        {
            // The local owner ends with this block. From then on only the font set keeps the bytes
            // alive, and their deleter runs when it releases them.
            std::shared_ptr<unsigned char const> source(pCopy, [](unsigned char const* p) {
                std::free(const_cast<unsigned char*>(p));
            });
            watch = source;
            cff.m_source = CFF::SSource{source, set.size()};
        }
        ASSERT_TRUE(Read(cff, set));
        // Read takes the source out of the set, so it serves a single read; the one further down
        // has to copy.
        EXPECT_FALSE(cff.m_source.pBytes);
        CFF::CDictionary& d = *cff.GetDictionary(0);
        // An item counts as borrowed only if it is marked as a view and lies wholly inside the
        // source.
        auto const within = [&](CFF::CData const& item) {
            return item.m_bView && item.m_pData >= pCopy && item.m_pData + item.m_nLength <= pCopy + set.size();
        };
        ASSERT_EQ(d.m_CharStrings.m_nCount, 2);
        EXPECT_TRUE(within(d.m_CharStrings[0]));
        EXPECT_TRUE(within(d.m_CharStrings[1]));
        // The last INDEX ends with the source: nothing readable follows it there.
        EXPECT_FALSE(within(d.m_Subrs[0]));
        EXPECT_EQ(d.m_Subrs[0].m_pData[d.m_Subrs[0].m_nLength], 0);
        EXPECT_TRUE(within(cff.m_GlobalSubrs[0]));
        ASSERT_EQ(cff.m_Names.m_nCount, 1);
        EXPECT_FALSE(within(cff.m_Names[0]));
        EXPECT_EQ(cff.m_Names[0].m_pData[cff.m_Names[0].m_nLength], 0);
        CFF::CCFF copied;
        ASSERT_TRUE(Read(copied, set));
        EXPECT_EQ(Write(cff), Write(copied));
        // A changed item leaves the source as it was.
        d.m_CharStrings[1].Assign(reinterpret_cast<unsigned char const*>("\x0e"), 1);
        EXPECT_FALSE(within(d.m_CharStrings[1]));
        EXPECT_EQ(Bytes(pCopy, pCopy + set.size()), set);
        // A second read takes no source: it copies.
        ASSERT_TRUE(Read(cff, set));
        EXPECT_FALSE(within(cff.GetDictionary(0)->m_CharStrings[0]));
        // The second read has replaced every item that pointed into the source, so its bytes are
        // released here while cff itself lives on.
        EXPECT_TRUE(watch.expired());
        written = Write(cff);
    }
    // A source shorter than the stream: the INDEXes beyond it are copied.
    static unsigned char const kZeros[8] = {};
    CFF::CCFF shorter;
    // The array is static, so the deleter does nothing. Its 8 bytes end long before the glyph
    // programs, and were they used as the source, zeros would be read in place of the programs.
    shorter.m_source = CFF::SSource{std::shared_ptr<unsigned char const>(kZeros, [](unsigned char const*) {}), 8};
    ASSERT_TRUE(Read(shorter, set));
    CFF::CData const& first = shorter.GetDictionary(0)->m_CharStrings[0];
    EXPECT_FALSE(first.m_pData >= kZeros && first.m_pData < kZeros + 8);
    EXPECT_EQ(first.m_pData[first.m_nLength], 0);
    EXPECT_EQ(Write(shorter), written);
}

TEST(CffWriter, LayoutAndRoundTrip)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
    CFont f({"endchar", "100 hmoveto 50 hlineto endchar", "20 30 rmoveto endchar"}, {"return"});
    f.d->m_nBlueValues = 4;
    double const blues[4] = {-20, 0, 500, 520};
    std::copy(blues, blues + 4, f.d->m_dBlueValues);
    // An angle this small is written as zero, as the value read back shows, while the blue scale
    // keeps its seven decimals.
    f.d->m_dItalicAngle = 5e-8;
    f.d->m_dBlueScale = 0.0396251;
    f.d->m_nFullName = f.cff.PutString("Test Font");
    bool bOk = false;
    Bytes const bytes = Write(f.cff, &bOk);
    EXPECT_TRUE(bOk);
    CFF::CCFF back;
    ASSERT_TRUE(Read(back, bytes));
    CFF::CDictionary* d = back.GetDictionary(0);
    // CFont fills in the standard encoding, which the writer recognises and stores as the
    // predefined number 0 instead of a table. Numbers 0 and 1 are not positions, so a table of its
    // own shows as an offset above 1.
    EXPECT_EQ(d->m_nEncodingOffset, 0);
    EXPECT_EQ(d->m_nBlueValues, 4);
    EXPECT_DOUBLE_EQ(d->m_dBlueValues[3], 520);
    EXPECT_DOUBLE_EQ(d->m_dItalicAngle, 0);
    EXPECT_NEAR(d->m_dBlueScale, 0.0396251, 1e-9);
    EXPECT_EQ(d->m_Subrs.m_nCount, 1);
    EXPECT_STREQ(back.GetString(d->m_nFullName), "Test Font");
    EXPECT_EQ(Describe(back, 1), Describe(f.cff, 1));
    // An Expert encoding is predefined 1; a change in code 255 is written.
    std::copy(CFF::ExpertEncoding, CFF::ExpertEncoding + 256, f.d->m_encoding);
    Read(back, Write(f.cff));
    EXPECT_EQ(back.GetDictionary(0)->m_nEncodingOffset, 1);
    // The last code is changed because a comparison that stopped one entry short would still take
    // the table for the Expert encoding.
    f.d->m_encoding[255] = 2;
    Read(back, Write(f.cff));
    EXPECT_GT(back.GetDictionary(0)->m_nEncodingOffset, 1);
    EXPECT_EQ(back.GetDictionary(0)->m_encoding[255], 2);
    // Bytes before the set: positioning errors, reported as a failure.
    bool bShifted = true;
    Write(f.cff, &bShifted, Bytes(4000, 0));
    EXPECT_FALSE(bShifted);
    EXPECT_TRUE(log.Contains("Positioning error."));
}

TEST(CffWriter, EncodingSupplements)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
    // 300 glyphs, each with a code of its own where possible, and glyph 1 with many codes.
    std::vector<std::string> glyphs(300, "endchar");
    CFont f(glyphs);
    std::fill(std::begin(f.d->m_encoding), std::end(f.d->m_encoding), uint16_t{0});
    for (int c = 1; c < 256; ++c)
        f.d->m_encoding[c] = static_cast<uint16_t>(c);
    // Glyph 1 already has code 1. The main table holds one code for each glyph, so its second code
    // has to go into a supplement.
    f.d->m_encoding[0] = 1;
    bool bOk = false;
    Bytes const bytes = Write(f.cff, &bOk);
    EXPECT_TRUE(bOk);
    CFF::CCFF back;
    ASSERT_TRUE(Read(back, bytes));
    CFF::CDictionary* d = back.GetDictionary(0);
    EXPECT_TRUE(log.Contains("No. of supplemental encodings is"));
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(d->m_encoding[c], c ? c : 1) << c;

    // Glyphs above 255: the code count is cut and the rest become supplements; more
    // than 255 of them are cut to 255 with the rest logged.
    std::vector<std::string> many(400, "endchar");
    CFont m(many);
    std::fill(std::begin(m.d->m_encoding), std::end(m.d->m_encoding), uint16_t{0});
    for (int c = 0; c < 256; ++c)
        m.d->m_encoding[c] = static_cast<uint16_t>(c + 100);
    Read(back, Write(m.cff));
    EXPECT_TRUE(log.Contains("Number of encoded glyphs is      355 (greater than 255)."));
    // Codes 0 to 155 belong to glyphs 100 to 255 and fit in the main table. The other 100 codes,
    // on glyphs 256 to 355, are few enough to fit in the supplements, so none is lost.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(back.GetDictionary(0)->m_encoding[c], c + 100) << c;
    // Every code on glyphs 300 and up: 256 supplements, one more than the count byte holds.
    for (int c = 0; c < 256; ++c)
        m.d->m_encoding[c] = static_cast<uint16_t>(300 + (c % 100));
    bool bWritten = false;
    ASSERT_TRUE(Read(back, Write(m.cff, &bWritten)));
    EXPECT_TRUE(bWritten);
    EXPECT_TRUE(log.Contains("256 supplemental encodings do not fit: the last 1 are dropped"));
    EXPECT_EQ(back.GetDictionary(0)->m_encoding[0], 300);
    EXPECT_EQ(back.GetDictionary(0)->m_encoding[99], 399);
    // The supplements are ordered by glyph, not by code. Glyph 399 comes last with codes 99 and
    // 199, so 199 is the one dropped and reads back as 0, while code 255 on glyph 355 is not the
    // last.
    EXPECT_EQ(back.GetDictionary(0)->m_encoding[199], 0);
}

TEST(CffReader, HostileSetsCompiledByFontTools)
{
    std::string const dir = vorlex_test::NewScratchFolder("cffhostile");
    int status = 0;
    vorlex_test::RunCommand(vorlex_test::Python() + " " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/cff_hostile.py") +
                                " " + dir + " >/dev/null 2>&1",
                            &status);
    // The status is in the form that wait returns, so the exit code has to be taken out with the
    // macros. Both reasons to skip are tested before the status is asserted, so a machine without
    // the tools skips instead of failing.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "fontTools is not installed for /usr/bin/python3 (python3-fonttools)";
    if (vorlex_test::ReadFile(dir + "/clean.cff").empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    ASSERT_EQ(status, 0);
    CFF::CCFF clean;
    ASSERT_TRUE(ReadPath(clean, dir + "/clean.cff"));
    struct {
        char const* file;
        int code;
    } const cases[] = {{"recursion.cff", CFF::CType2Parser::eNesting},
                       {"operands49.cff", CFF::CType2Parser::eOverflow},
                       {"stems300.cff", CFF::CType2Parser::eStems}};
    for (auto const& c : cases) {
        CFF::CCFF checked;
        EXPECT_FALSE(ReadPath(checked, dir + "/" + c.file)) << c.file;
        CFF::CCFF cff;
        // The same file is read again without the check, since the checked read gives no font to
        // look at. The failing glyph can then be found by running each one.
        ASSERT_TRUE(ReadPath(cff, dir + "/" + c.file, false)) << c.file;
        CFF::CDictionary* d = cff.GetDictionary(0);
        int nFailed = 0;
        for (int32_t g = 0; g < d->m_CharStrings.m_nCount; ++g) {
            Bytes const before(d->m_CharStrings[g].m_pData, d->m_CharStrings[g].m_pData + d->m_CharStrings[g].m_nLength);
            CRecorder r(d);
            r.Parse(g);
            if (r.m_nError) {
                EXPECT_EQ(r.m_nError, c.code) << c.file;
                ++nFailed;
            }
            EXPECT_EQ(Bytes(d->m_CharStrings[g].m_pData, d->m_CharStrings[g].m_pData + d->m_CharStrings[g].m_nLength), before);
        }
        // Exactly one glyph of each set is broken, so an error must not spread to the glyphs
        // parsed before or after it.
        EXPECT_EQ(nFailed, 1) << c.file;
        // The converters end the same glyph with the same code; the set still writes.
        bool bOk = false;
        Bytes const written = Write(cff, &bOk);
        EXPECT_TRUE(bOk);
        CFF::CCFF again;
        // The broken program is written as it stands, so the copy too is read without the check.
        EXPECT_TRUE(Read(again, written, false));
    }
}
