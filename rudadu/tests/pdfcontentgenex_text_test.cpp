// Text showing of the resource-managing content generator: strings of codes and TJ
// arrays, UTF-16 text through simple, composite and vertical fonts with their fall-back
// characters and the notdef rule, runs over the sub-fonts of a compound font, measuring,
// and the tracked text matrix after every kind of string; a page of all of them read
// back by pdftotext, mutool and pdffonts.
#include "pdfcontentgenex_testutil.h"

#include <rudadu/pdfencoding.h>
#include <rudadu/pdfscanner.h>
#include <rudadu/pdftables.h>

#include <cmath>
#include <cstdio>
#include <regex>

using namespace PDF;
using namespace genextest;

namespace {

// Builds a direct Type 1 font dictionary without Widths, so the advances in these tests come from
// the metrics of the standard font named. A null pEncoding leaves the Encoding entry out
// altogether; the default is WinAnsiEncoding.
CObjectPtr SimpleFontDict(char const* szBase, CObjectPtr const& pEncoding = Name("WinAnsiEncoding"))
{
    CObjectPtr p = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name(szBase)}});
    if (pEncoding)
        p->AddEntry("Encoding", pEncoding);
    return p;
}

// CIDs 1 to 4 show U+4E2D, U+6587, "A" and " " (widths 500, 600, 700, 250); without
// the space when bSpace is false.
std::string ToUnicodeCMap(bool bSpace)
{
    // The number before beginbfchar has to equal the pairs that follow, so the two variants differ
    // in the whole section, 4 pairs or 3, and not just in the last pair.
    return std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Test-UCS def /CMapType 2 def\n"
                       "1 begincodespacerange <0000> <FFFF> endcodespacerange\n") +
           (bSpace ? "4 beginbfchar <0001> <4E2D> <0002> <6587> <0003> <0041> <0004> <0020> endbfchar\n"
                   : "3 beginbfchar <0001> <4E2D> <0002> <6587> <0003> <0041> endbfchar\n") +
           "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// Two-byte codes 0x4E2D, 0x6587 and 0x0041 for CIDs 1 to 3, and their text.
std::string const kCodeCMap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
                              "/CMapName /Test-Codes def /CMapType 1 def\n"
                              "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                              "3 begincidchar <4E2D> 1 <6587> 2 <0041> 3 endcidchar\n"
                              "endcmap CMapName currentdict /CMap defineresource pop end end\n";
// ToUnicode is looked up by character code, not by CID. The codes of kCodeCMap equal the UTF-16
// values, so each code maps to itself here, while ToUnicodeCMap maps 1 to 4, which are codes and
// CIDs at once under Identity-H.
std::string const kCodeToUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                   "/CMapName /Test-Codes-UCS def /CMapType 2 def\n"
                                   "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                   "3 beginbfchar <4E2D> <4E2D> <6587> <6587> <0041> <0041> endbfchar\n"
                                   "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// W starts at CID 1 and gives 500, 600, 700 and 250 to CIDs 1 to 4. Any other CID, CID 0 among
// them, takes DW, 1000; the notdef test counts on that width.
CObjectPtr DescendantDict()
{
    return Dict({{"Type", Name("Font")},
                 {"Subtype", Name("CIDFontType2")},
                 {"BaseFont", Name("StandIn")},
                 {"CIDSystemInfo", Dict({{"Registry", Str("Adobe")}, {"Ordering", Str("Identity")}, {"Supplement", Int(0)}})},
                 {"DW", Int(1000)},
                 {"W", Array({Int(1), Array({Int(500), Int(600), Int(700), Int(250)})})},
                 {"CIDToGIDMap", Name("Identity")}});
}

// With bSpace false the font has no space to fall back on, so a character it lacks ends at CID 0
// instead of CID 4. The ToUnicode map goes in as an indirect object, since a PDF stream cannot be
// a direct value.
CObjectPtr Type0FontDict(CNewDocument& d, char const* szEncoding, bool bSpace = true, bool bToUnicode = true)
{
    CObjectPtr p = Dict({{"Type", Name("Font")},
                         {"Subtype", Name("Type0")},
                         {"BaseFont", Name("StandIn")},
                         {"Encoding", Name(szEncoding)},
                         {"DescendantFonts", Array({DescendantDict()})}});
    if (bToUnicode)
        p->AddEntry("ToUnicode", d.IndirectStream(ToUnicodeCMap(bSpace)));
    return p;
}

// The Differences array putting the Cyrillic capitals and small letters U+0410 to
// U+044F at codes 192 to 255, by their names in the glyph list.
CObjectPtr CyrillicDifferences()
{
    // The leading 192 is the first code and every name after it takes the next one. U+041F is the
    // 16th name and lands on 207 (0xCF); U+0440 is the 49th and lands on 240 (0xF0). The compound
    // font test expects these two bytes.
    CObjectPtr p = Array({Int(192)});
    for (unsigned u = 0x410; u <= 0x44F; ++u) {
        // A character without a matching glyph name still adds .notdef; leaving it out would shift
        // every later letter down by one code.
        char const* szName = ".notdef";
        // The glyph list may hold several names for one Unicode value, so the search takes the
        // first whose name starts with "afii" and passes over the others.
        for (int i = 0; i < g_nGlyphs; ++i)
            if (g_iUnicode[i] == u && std::strncmp(g_szGlyph[i], "afii", 4) == 0) {
                szName = g_szGlyph[i];
                break;
            }
        p->Add(Name(szName));
    }
    return Dict({{"Type", Name("Encoding")}, {"BaseEncoding", Name("WinAnsiEncoding")}, {"Differences", p}});
}

// The text after the font and position are set: a generator with Helvetica 12 at (10, 700).
struct CTextRun {
    // The document is declared before the run, which keeps a pointer to it: members are built in
    // this order and destroyed in reverse.
    CNewDocument d;
    CRun r;
    CFont* pHelvetica;
    explicit CTextRun(TPDFCompliance compliance = 0) : d(compliance), r(&d.document)
    {
        pHelvetica = CFont::Create(&d.document, SimpleFontDict("Helvetica"));
        // The font and size are set before the position, and the text object opens only with
        // SetTextPosition, so Tf stands ahead of BT in the stream. kHead spells out exactly this
        // order.
        r.gen.SetFont(pHelvetica);
        r.gen.SetFontSize(12);
        r.gen.SetTextPosition(10, 700);
    }
    // Reads the position from the generator's tracked matrix, not from the written stream, so a
    // test can compare the two independently. It starts at 10 here, hence the "10 +" in the
    // expected values.
    double E() const { return r.gen.GetState().m_textMatrix.e; }
    double F() const { return r.gen.GetState().m_textMatrix.f; }
};

// A string operand as the content scanner would deliver it. CContentOperand built from a double is
// the numeric counterpart in the adjustment arrays.
CContentOperand StringOp(char const* sz)
{
    CContentOperand o;
    o.m_iKind = CScanner::eTokenString;
    o.m_String = CString(sz);
    return o;
}

// What the constructor of CTextRun writes. The tests append "ET" to their expected text without
// ending the text object themselves.
constexpr char kHead[] = "/F0 12 Tf\nBT\n10 700 Td\n";

} // namespace

// ---------------------------------------------------------------------------------------
// UTF-16 text through a simple font

TEST(ContentGeneratorText, UnicodeTextWritesTjOrTJByTheAdvancesAsked)
{
    // Helvetica: H 722, e 556, l 222, o 556.
    double const w[] = {8.664, 6.672, 2.664, 2.664, 6.672};
    // Asking 1 unit more after H at size 12 is 1000 / 12 = 83.3 thousandths, written as the whole
    // number -83. In a TJ array a negative number widens the gap, here by 83 * 12 / 1000 = 0.996.
    double const wMore[] = {8.664 + 1, 6.672, 2.664, 2.664, 6.672};
    struct SCase {
        char const* szName;
        double const* pAdvances;
        char const* szExpected;
        double dEnd;
    } const cases[] = {
        {"NoAdvances", nullptr, "(Hello) Tj\n", 10 + 27.336},
        {"MeasuredAdvances", w, "[(Hello)] TJ\n", 10 + 27.336},
        {"OneWider", wMore, "[(H)-83(ello)] TJ\n", 10 + 28.336},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CTextRun t;
        std::u16string const s = U(u"Hello");
        // A length of -1 takes the text up to its terminating zero. Advances equal to the font's
        // own still select the TJ form, but need no number inside the array.
        EXPECT_TRUE(t.r.gen.ShowText(P(s), c.pAdvances, -1, true));
        // The adjustment of -83 thousandths moves by 0.996, not 1: the matrix follows the stream.
        EXPECT_NEAR(t.E(), c.dEnd, c.pAdvances == wMore ? 0.005 : 1e-9);
        EXPECT_EQ(t.r.Text(), std::string(kHead) + c.szExpected + "ET\n");
    }
}

TEST(ContentGeneratorText, CharactersTheFontCannotShowAreReplacedInOrder)
{
    CTextRun t;
    std::u16string const s = U(u"A\u4E2DB\u20AC");
    // The result is false because one character was replaced, although the whole string is shown.
    // The bytes 0x95 and 0x80 lie outside ASCII, so the string is written in hexadecimal: 41, 95,
    // 42, 80.
    EXPECT_FALSE(t.r.gen.ShowText(P(s), nullptr, 4, true));
    // U+4E2D becomes the bullet (WinAnsi 0x95); the euro sign is WinAnsi 0x80.
    EXPECT_EQ(t.r.Text(), std::string(kHead) + "<41954280> Tj\nET\n");
    std::vector<double> widths;
    CTextRun m;
    // Measuring applies the same replacement as showing: the second width is that of the bullet,
    // 350 thousandths at size 12, which is 4.2. The false result reports the replacement, yet all
    // four widths are filled in.
    EXPECT_FALSE(m.r.gen.GetWidths(P(s), -1, true, widths));
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_NEAR(widths[1], 350 * 0.012, 1e-9);
    EXPECT_TRUE(m.r.gen.GetWidths(P(U(u"AB")), -1, true, widths));
}

TEST(ContentGeneratorText, EmptyAndNullTexts)
{
    // A null text is refused, while an empty one counts as shown. GetWidthEx returns a plain
    // number and so gives 0 for both.
    CTextRun t;
    EXPECT_FALSE(t.r.gen.ShowText(nullptr, nullptr, -1, true));
    EXPECT_TRUE(t.r.gen.ShowText(P(U(u"")), nullptr, -1, true));
    EXPECT_EQ(t.r.gen.GetWidthEx(P(U(u"")), -1, true), 0.0);
    EXPECT_EQ(t.r.gen.GetWidthEx(nullptr, -1, true), 0.0);
    // The vector starts with an entry to show that a refused call clears it; otherwise a caller
    // could take old widths for new ones.
    std::vector<double> widths{1.0};
    EXPECT_FALSE(t.r.gen.GetWidths(nullptr, 3, true, widths));
    EXPECT_TRUE(widths.empty());
}

TEST(ContentGeneratorText, SpacingScalingAndRiseInTheAdvance)
{
    CTextRun t;
    t.r.gen.CharacterSpacing(1);
    t.r.gen.WordSpacing(2);
    t.r.gen.HorizontalScaling(0.5);
    t.r.gen.TextRise(3);
    std::u16string const s = U(u"a b");
    std::vector<double> widths;
    EXPECT_TRUE(t.r.gen.GetWidths(P(s), -1, true, widths));
    // Character spacing counts for every character, word spacing only for the space, and the
    // horizontal scaling multiplies the sum of both with the glyph width: (7.672 + 6.336 + 7.672)
    // * 0.5 = 10.84. The rise shifts glyphs vertically and adds nothing.
    double const dExpected = ((6.672 + 1) + (3.336 + 1 + 2) + (6.672 + 1)) * 0.5;
    EXPECT_NEAR(widths[0] + widths[1] + widths[2], dExpected, 1e-9);
    EXPECT_NEAR(t.r.gen.GetWidthEx(P(s), -1, true), dExpected, 1e-9);
    EXPECT_TRUE(t.r.gen.ShowText(P(s), nullptr, -1, true));
    EXPECT_NEAR(t.E(), 10 + dExpected, 1e-9);
}

TEST(ContentGeneratorText, RotatedTextAdvancesAlongItsBaseline)
{
    CTextRun t;
    // The matrix turns the text by 90 degrees counterclockwise, so the advance of H, 722
    // thousandths at size 12, appears in f, and e stays at 100.
    t.r.gen.TextMatrix(CTransformMatrix(0, 1, -1, 0, 100, 100));
    EXPECT_TRUE(t.r.gen.ShowText(P(U(u"H")), nullptr, -1, true));
    EXPECT_NEAR(t.E(), 100, 1e-9);
    EXPECT_NEAR(t.F(), 100 + 8.664, 1e-9);
}

// ---------------------------------------------------------------------------------------
// Strings of codes and TJ arrays

TEST(ContentGeneratorText, CodeStringsAdvanceTwiceAndReturnToTheLineStart)
{
    CTextRun t;
    EXPECT_TRUE(t.r.gen.ShowText(CString("He")));
    EXPECT_TRUE(t.r.gen.ShowText(CString("llo")));
    EXPECT_NEAR(t.E(), 10 + 27.336, 1e-9);
    // Td is relative to the start of the current line, which Tj does not move. Going back to (10,
    // 700) is therefore written as "0 0 Td", not as a move of -27.336; confusing the text matrix
    // with the line matrix would show up here.
    t.r.gen.SetTextPosition(10, 700);
    EXPECT_TRUE(t.r.gen.ShowText(CString("H")));
    EXPECT_EQ(t.r.Text(), std::string(kHead) + "(He) Tj\n(llo) Tj\n0 0 Td\n(H) Tj\nET\n");
}

TEST(ContentGeneratorText, AdjustmentArraysStartWithAStringAndAlternate)
{
    struct SCase {
        char const* szName;
        std::vector<CContentOperand> ops;
        char const* szExpected;
        double dAdvance;
    } const cases[] = {
        {"NumberFirst", {CContentOperand(5.0), StringOp("a")}, "[()5(a)] TJ\n", -0.06 + 6.672},
        {"TwoStrings", {StringOp("a"), StringOp("b")}, "[(a)0(b)] TJ\n", 13.344},
        {"TwoNumbers", {CContentOperand(-100.0), CContentOperand(50.0)}, "[()-100()50] TJ\n", 0.6},
        {"Empty", {}, "[] TJ\n", 0},
    };
    // An empty string is put before a leading number or between two numbers, and a 0 between two
    // strings. Numbers are subtracted in thousandths of the size: 5 gives -5 * 12 / 1000 = -0.06,
    // and -100 with 50 gives 50 * 12 / 1000 = 0.6. An empty array is still written.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CTextRun t;
        EXPECT_TRUE(t.r.gen.ShowTextWithAdjustment(c.ops.data(), static_cast<int>(c.ops.size())));
        EXPECT_NEAR(t.E(), 10 + c.dAdvance, 1e-9);
        EXPECT_EQ(t.r.Text(), std::string(kHead) + c.szExpected + "ET\n");
    }
}

TEST(ContentGeneratorText, HugeAdjustmentsAreClampedToTheNumberLimits)
{
    // An advance of 1e12 at size 12 asks for about 8.3e13 thousandths. PDF 1.7 output stops at
    // 2147483647 and PDF/A-1 at 32767, negative in both cases because the text is widened.
    double const huge[] = {1e12};
    struct SCase {
        TPDFCompliance compliance;
        char const* szExpected;
    } const cases[] = {{ePDF17, "[(H)-2147483647] TJ\n"}, {ePDFA1b, "[(H)-32767] TJ\n"}};
    for (auto const& c : cases) {
        CTextRun t(c.compliance);
        t.r.gen.ShowText(P(U(u"H")), huge, 1, true);
        EXPECT_EQ(t.r.Text(), std::string(kHead) + c.szExpected + "ET\n");
    }
}

TEST(ContentGeneratorText, UsedCodesAreMarkedOnlyWhileTheFontIsLocked)
{
    CNewDocument d;
    // The dictionary has to be an indirect object that the test can lock; the font built from it
    // then sees the lock.
    CObjectPtr const pDict = d.Indirect(SimpleFontDict("Helvetica"));
    CFont* pFont = CFont::Create(&d.document, pDict);
    ASSERT_TRUE(pFont);
    CRun r(&d.document);
    r.gen.SetFont(pFont);
    r.gen.SetFontSize(10);
    r.gen.BeginText();
    r.gen.ShowText(CString("A"));
    // The pointer is fetched once and read again after later strings, so the marks must go into
    // the same array.
    unsigned char const* pUsed = pFont->GetCIDSet();
    ASSERT_TRUE(pUsed);
    EXPECT_EQ(pUsed['A'], 0);
    // Marking starts with the lock and does not reach back: "A" was shown before and stays 0. "B"
    // goes through the path for codes and "C" through the path for UTF-16, and both have to mark.
    ASSERT_TRUE(pDict->Lock());
    r.gen.ShowText(CString("B"));
    r.gen.ShowText(P(U(u"C")), nullptr, -1, true);
    EXPECT_EQ(pUsed['B'], 1);
    EXPECT_EQ(pUsed['C'], 1);
    EXPECT_EQ(pUsed['A'], 0);
    pDict->Unlock();
}

// ---------------------------------------------------------------------------------------
// Composite and vertical fonts

TEST(ContentGeneratorText, CompositeFontsWriteTwoByteCodesHighByteFirst)
{
    struct SCase {
        char const* szName;
        char const* szEncoding;
        bool bToUnicode;
        std::u16string text;
        char const* szExpected;
        // Widths are summed in thousandths and multiplied by 0.012. The first text becomes CIDs 1,
        // 2, 4, 3, 4: 500 + 600 + 250 + 700 + 250 = 2300, or 27.6. The second is 1800, or 21.6.
        double dWidth;
    } const cases[] = {
        // Identity-H: the CID in two bytes; "é" falls back to the space.
        {"IdentityH", "Identity-H", true, u"\u4E2D\u6587 A\u00E9", "<00010002000400030004> Tj\n", 27.6},
        // An embedded CMap: the code of the CID, high byte first.
        {"EmbeddedCMap", nullptr, true, u"\u4E2D\u6587A", "<4E2D65870041> Tj\n", 21.6},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CNewDocument d;
        CObjectPtr const pDict = Type0FontDict(d, c.szEncoding ? c.szEncoding : "Identity-H", true, c.bToUnicode);
        // A null encoding name selects the embedded CMap. Encoding and ToUnicode change together,
        // because the codes are no longer the CIDs and the map from Type0FontDict would not fit
        // them.
        if (!c.szEncoding) {
            pDict->AddEntry("Encoding", d.IndirectStream(kCodeCMap));
            pDict->AddEntry("ToUnicode", d.IndirectStream(kCodeToUnicode));
        }
        CFont* pFont = CFont::Create(&d.document, pDict);
        ASSERT_TRUE(pFont);
        CRun r(&d.document);
        r.gen.SetFont(pFont);
        r.gen.SetFontSize(12);
        // No position is set, so the text matrix starts at the origin and its e is the width
        // itself.
        r.gen.BeginText();
        r.gen.ShowText(P(c.text), nullptr, -1, true);
        if (c.dWidth >= 0) {
            EXPECT_NEAR(r.gen.GetState().m_textMatrix.e, c.dWidth, 1e-9);
        }
        EXPECT_EQ(r.Text(), std::string("/F0 12 Tf\nBT\n") + c.szExpected + "ET\n");
    }
}

TEST(ContentGeneratorText, NotdefIsKeptOutUnderPdfA2AsAnAdjustment)
{
    struct SCase {
        TPDFCompliance compliance;
        char const* szExpected;
        double dEnd;
    } const cases[] = {
        // Without the rule CID 0 is written (and switches to TJ).
        {ePDF17, "[<000100000002>] TJ\n", 21},
        // Under PDF/A-2 its width of 1000 (DW) becomes one adjustment.
        {ePDFA2b, "[<0001>-1000<0002>] TJ\n", 21},
    };
    for (auto const& c : cases) {
        CNewDocument d(c.compliance);
        // The font lacks the space, so "X" has no replacement left and becomes CID 0. Its width of
        // 1000 counts either way: (500 + 1000 + 600) * 10 / 1000 = 21, which is why both cases end
        // at the same place.
        CFont* pFont = CFont::Create(&d.document, Type0FontDict(d, "Identity-H", false));
        CRun r(&d.document);
        r.gen.SetFont(pFont);
        r.gen.SetFontSize(10);
        r.gen.BeginText();
        EXPECT_FALSE(r.gen.ShowText(P(U(u"\u4E2DX\u6587")), nullptr, -1, true));
        EXPECT_NEAR(r.gen.GetState().m_textMatrix.e, c.dEnd, 1e-9);
        EXPECT_EQ(r.Text(), std::string("/F0 10 Tf\nBT\n") + c.szExpected + "ET\n");
    }
}

TEST(ContentGeneratorText, VerticalFontsAdvanceDownTheColumn)
{
    CNewDocument d;
    CFont* pFont = CFont::Create(&d.document, Type0FontDict(d, "Identity-V"));
    ASSERT_TRUE(pFont);
    CRun r(&d.document);
    r.gen.SetFont(pFont);
    r.gen.SetFontSize(12);
    r.gen.CharacterSpacing(1);
    r.gen.SetTextPosition(100, 700);
    EXPECT_TRUE(r.gen.ShowText(P(U(u"\u4E2D\u6587")), nullptr, -1, true));
    // The default vertical displacement is -1000; character spacing adds to it.
    EXPECT_NEAR(r.gen.GetState().m_textMatrix.e, 100, 1e-9);
    // Each character moves by -1000 * 12 / 1000 + 1 = -11, so two of them go from 700 to 678. The
    // adjustment of -500 afterwards is subtracted along the column and moves up by 6, to 684.
    EXPECT_NEAR(r.gen.GetState().m_textMatrix.f, 700 + 2 * (-12 + 1), 1e-9);
    CContentOperand const ops[] = {CContentOperand(-500.0)};
    r.gen.ShowTextWithAdjustment(ops, 1);
    EXPECT_NEAR(r.gen.GetState().m_textMatrix.f, 700 - 22 + 6, 1e-9);
}

// ---------------------------------------------------------------------------------------
// Compound fonts

TEST(ContentGeneratorText, CodePagesOfCharacters)
{
    struct SCase {
        unsigned short c;
        // A bit mask of the code pages a font may use. With all bits set the ideograph U+4E2D goes
        // to 932; with bit 18 alone it goes to 936, and with no bit to 0. PDF/A-1 also gives 0 for
        // it.
        uint32_t nSupported;
        bool bPDFA1;
        int nPage;
    } const cases[] = {
        {'A', 0xFFFFFFFF, false, 1252},   {0x0416, 0xFFFFFFFF, false, 1251}, {0x03B1, 0xFFFFFFFF, false, 1253},
        {0x0E01, 0xFFFFFFFF, false, 874}, {0x4E2D, 0xFFFFFFFF, false, 932},  {0x4E2D, 1u << 18, false, 936},
        {0x4E2D, 0xFFFFFFFF, true, 0},    {0x4E2D, 0, false, 0},             {0xFFFF, 0xFFFFFFFF, false, 0},
    };
    for (auto const& c : cases)
        EXPECT_EQ(GetCodePageOfChar(c.c, c.nSupported, c.bPDFA1), c.nPage) << std::hex << c.c;
}

namespace {

// Helvetica for 1252, Helvetica with Cyrillic differences for 1251, the Type 0 stand-in
// for code page 0 and 932.
struct CCompoundRun {
    CNewDocument d;
    CRun r{&d.document};
    RUV::CObjectPtr<CStandInCompoundFont> pCompound{new CStandInCompoundFont()};
    CFont* pMain;
    CFont* pCyrillic;
    CFont* pCJK;
    explicit CCompoundRun(bool bPDFA1 = false)
    {
        pMain = CFont::Create(&d.document, SimpleFontDict("Helvetica"));
        pCyrillic = CFont::Create(&d.document, SimpleFontDict("Helvetica", CyrillicDifferences()));
        pCJK = CFont::Create(&d.document, Type0FontDict(d, "Identity-H"));
        pCompound->Add(1252, pMain);
        pCompound->Add(1251, pCyrillic);
        pCompound->Add(0, pCJK);
        pCompound->m_fonts[932] = pCJK;
        if (bPDFA1)
            pCompound->m_compliance = ePDFA1b;
        // The generator is given pMain, never pCompound; the switch to the other sub-fonts starts
        // from the current font, so the fonts are added to the compound before this.
        r.gen.SetFont(pMain);
        r.gen.SetFontSize(12);
        r.gen.BeginText();
    }
};

} // namespace

TEST(ContentGeneratorText, ShowTextExCutsRunsByCodePage)
{
    struct SCase {
        char const* szName;
        std::u16string text;
        bool bPDFA1;
        // The code pages the compound font was asked for, in order and one per run. A second
        // question inside a run, for instance at the "!" after the Cyrillic letters, would
        // lengthen the list.
        std::vector<int> pages;
        char const* szExpected;
    } const cases[] = {
        // Spaces and ASCII stay in the run they follow.
        {"LatinCyrillic", u"Hi \u041F\u0440! ok", false, {1252, 1251},
         "/F0 12 Tf\nBT\n(Hi ) Tj\n/F1 12 Tf\n<CFF021206F6B> Tj\nET\n"},
        {"CJK", u"A\u4E2D\u6587", false, {1252, 932},
         "/F0 12 Tf\nBT\n(A) Tj\n/F1 12 Tf\n<00010002> Tj\nET\n"},
        {"CJKUnderPdfA1", u"A\u4E2D", true, {1252, 0}, "/F0 12 Tf\nBT\n(A) Tj\n/F1 12 Tf\n<0001> Tj\nET\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CCompoundRun t(c.bPDFA1);
        EXPECT_TRUE(t.r.gen.ShowTextEx(P(c.text), nullptr, -1, true));
        EXPECT_EQ(t.pCompound->m_asked, c.pages);
        EXPECT_EQ(t.r.Text(), c.szExpected);
    }
}

TEST(ContentGeneratorText, GetWidthExMeasuresWhatShowTextExShows)
{
    CCompoundRun t;
    // The text crosses three sub-fonts: Latin, Cyrillic and the CJK font for the last character. A
    // width measured with the main font alone would miss the end position of the shown text.
    std::u16string const s = U(u"Hi \u041F\u0440! \u4E2D");
    double const dWidth = t.r.gen.GetWidthEx(P(s), -1, true);
    // Measuring leaves the font as it was.
    EXPECT_EQ(t.r.gen.GetState().m_pFont, t.pMain);
    std::vector<double> widths;
    EXPECT_TRUE(t.r.gen.GetWidthsEx(P(s), -1, true, widths));
    EXPECT_EQ(widths.size(), s.size());
    // The start is taken just before showing, so the difference is the advance of this text alone,
    // and it also proves nothing about measuring having moved the matrix is assumed.
    double const x0 = t.r.gen.GetState().m_textMatrix.e;
    EXPECT_TRUE(t.r.gen.ShowTextEx(P(s), nullptr, -1, true));
    EXPECT_GT(dWidth, 0);
    EXPECT_NEAR(t.r.gen.GetState().m_textMatrix.e - x0, dWidth, 1e-9);
    // After showing, the current font is the last run's.
    EXPECT_EQ(t.r.gen.GetState().m_pFont, t.pCJK);
}

TEST(ContentGeneratorText, WithoutACompoundFontShowTextExIsShowText)
{
    // No compound font is set up for this Helvetica, so the text stays one run in the current font
    // and gives the same stream as ShowText.
    CTextRun t;
    EXPECT_TRUE(t.r.gen.ShowTextEx(P(U(u"Hello")), nullptr, -1, true));
    EXPECT_EQ(t.r.Text(), std::string(kHead) + "(Hello) Tj\nET\n");
}
