// Text showing of the resource-managing content generator: strings of codes and TJ
// arrays, UTF-16 text through simple, composite and vertical fonts with their fall-back
// characters and the notdef rule, runs over the sub-fonts of a compound font, measuring,
// and the tracked text matrix after every kind of string; a page of all of them read
// back by pdftotext, mutool and pdffonts.
#include "pdfcontentgenex_testutil.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdfscanner.h>
#include <rudadu/tables/pdftables.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

using namespace PDF;
using namespace genextest;
using vorlex_test::HaveTool;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Passing a null pEncoding leaves the Encoding entry out, so the font keeps its built-in encoding;
// the Symbol font of the page test is made that way. No Widths are given, so measuring has to rely
// on the standard metrics of the named base font.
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
// A ToUnicode CMap is looked up by character code, not by CID. With kCodeCMap the codes are the
// UTF-16 values themselves, so here <4E2D> maps to <4E2D>, while ToUnicodeCMap() above maps <0001>
// because under Identity-H code and CID are equal.
std::string const kCodeToUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                   "/CMapName /Test-Codes-UCS def /CMapType 2 def\n"
                                   "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                   "3 beginbfchar <4E2D> <4E2D> <6587> <6587> <0041> <0041> endbfchar\n"
                                   "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// W starts at CID 1 and lists four widths in a row: CID 1 is 500, CID 2 is 600, CID 3 is 700 and
// CID 4 is 250. CID 0 is outside the list and takes the DW of 1000, which the notdef test depends
// on.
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

// The ToUnicode stream becomes an indirect object of d, because PDF streams cannot be direct, so
// the dictionary must be used with that same document. With bSpace false the font has no space to
// fall back to, and a character it lacks ends up as CID 0.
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
    // A number in a Differences array sets the code of the name after it, and the following names
    // count up from there. U+041F is 15 places after U+0410 and gets 192 + 15 = 207 (0xCF); U+0440
    // is 48 places after it and gets 240 (0xF0).
    CObjectPtr p = Array({Int(192)});
    for (unsigned u = 0x410; u <= 0x44F; ++u) {
        // A letter missing from the glyph table still adds a name, so the letters after it keep
        // their codes instead of sliding down by one.
        char const* szName = ".notdef";
        // The same Unicode value may stand in the table under several names; the prefix test
        // settles on the "afii" form, and the first hit wins.
        for (int i = 0; i < g_nGlyphs; ++i)
            if (g_iUnicode[i] == u && std::strncmp(g_szGlyph[i], "afii", 4) == 0) {
                szName = g_szGlyph[i];
                break;
            }
        p->Add(Name(szName));
    }
    // The result is the whole encoding dictionary, not the bare array. Codes below 192 come from
    // WinAnsiEncoding, which is why spaces and ASCII can stay inside a Cyrillic run.
    return Dict({{"Type", Name("Encoding")}, {"BaseEncoding", Name("WinAnsiEncoding")}, {"Differences", p}});
}

// The text after the font and position are set: a generator with Helvetica 12 at (10, 700).
struct CTextRun {
    // The document is declared before the run because the generator is built with a pointer to it:
    // members are constructed in this order and destroyed in reverse, so the document outlives the
    // generator.
    CNewDocument d;
    CRun r;
    CFont* pHelvetica;
    explicit CTextRun(TPDFCompliance compliance = 0) : d(compliance), r(&d.document)
    {
        pHelvetica = CFont::Create(&d.document, SimpleFontDict("Helvetica"));
        r.gen.SetFont(pHelvetica);
        r.gen.SetFontSize(12);
        // No BeginText() comes first. The position call is enough to open the text object, as the
        // BT ahead of "10 700 Td" in kHead shows.
        r.gen.SetTextPosition(10, 700);
    }
    // E() and F() read the translation part of the tracked text matrix, which is where the next
    // glyph would start. Tests compare it with the sum of the advances, starting from (10, 700).
    double E() const { return r.gen.GetState().m_textMatrix.e; }
    double F() const { return r.gen.GetState().m_textMatrix.f; }
};

// Builds by hand the operand a content scanner would deliver for a string, so TJ arrays can be
// tested without parsing a stream.
CContentOperand StringOp(char const* sz)
{
    CContentOperand o;
    o.m_iKind = CScanner::eTokenString;
    o.m_String = CString(sz);
    return o;
}

// Every stream of a CTextRun that shows something begins with this. Font and size share one Tf,
// and it is written ahead of BT.
constexpr char kHead[] = "/F0 12 Tf\nBT\n10 700 Td\n";

} // namespace

// ---------------------------------------------------------------------------------------
// UTF-16 text through a simple font

TEST(ContentGeneratorText, UnicodeTextWritesTjOrTJByTheAdvancesAsked)
{
    // Helvetica: H 722, e 556, l 222, o 556.
    double const w[] = {8.664, 6.672, 2.664, 2.664, 6.672};
    // Asks for H to be 1 unit wider. At size 12 that is 1 / 12 * 1000 = 83.33 thousandths, rounded
    // to 83, and TJ subtracts its numbers, so moving right needs -83. The pen really moves 83 *
    // 0.012 = 0.996.
    double const wMore[] = {8.664 + 1, 6.672, 2.664, 2.664, 6.672};
    struct SCase {
        char const* szName;
        // A null pointer asks for the font's own advances and gives a plain Tj. Any array gives a
        // TJ, even when it equals the measured widths and no number is needed.
        double const* pAdvances;
        char const* szExpected;
        double dEnd;
    } const cases[] = {
        {"NoAdvances", nullptr, "(Hello) Tj\n", 10 + 27.336},
        {"MeasuredAdvances", w, "[(Hello)] TJ\n", 10 + 27.336},
        {"OneWider", wMore, "[(H)-83(ello)] TJ\n", 10 + 28.336},
    };
    // Each case gets a fresh CTextRun, so the text matrix starts at (10, 700) again and the stream
    // holds that one string.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CTextRun t;
        std::u16string const s = U(u"Hello");
        EXPECT_TRUE(t.r.gen.ShowText(P(s), c.pAdvances, -1, true));
        // The adjustment of -83 thousandths moves by 0.996, not 1: the matrix follows the stream.
        EXPECT_NEAR(t.E(), c.dEnd, c.pAdvances == wMore ? 0.005 : 1e-9);
        EXPECT_EQ(t.r.Text(), std::string(kHead) + c.szExpected + "ET\n");
    }
}

// A replaced character does not stop the text: everything is written, and the false result tells
// the caller that something was substituted.
TEST(ContentGeneratorText, CharactersTheFontCannotShowAreReplacedInOrder)
{
    CTextRun t;
    std::u16string const s = U(u"A\u4E2DB\u20AC");
    // The count of 4 is given explicitly here, where other calls pass -1 to take the text up to
    // its terminating zero. Two of the four codes lie above ASCII, and the whole string is written
    // in hexadecimal.
    EXPECT_FALSE(t.r.gen.ShowText(P(s), nullptr, 4, true));
    // U+4E2D becomes the bullet (WinAnsi 0x95); the euro sign is WinAnsi 0x80.
    EXPECT_EQ(t.r.Text(), std::string(kHead) + "<41954280> Tj\nET\n");
    // Measuring has to make the same replacements as showing, or a caller's layout would drift
    // from the stream. A second run is used so that nothing shown before can affect the widths.
    std::vector<double> widths;
    CTextRun m;
    EXPECT_FALSE(m.r.gen.GetWidths(P(s), -1, true, widths));
    ASSERT_EQ(widths.size(), 4u);
    // The width reported for U+4E2D is that of the bullet written in its place: 350 thousandths at
    // size 12 is 4.2.
    EXPECT_NEAR(widths[1], 350 * 0.012, 1e-9);
    EXPECT_TRUE(m.r.gen.GetWidths(P(U(u"AB")), -1, true, widths));
}

TEST(ContentGeneratorText, EmptyAndNullTexts)
{
    CTextRun t;
    // Null text is a failure, while empty text is a success with nothing to show. GetWidthEx()
    // answers 0 for both, so a caller who must tell them apart cannot use the width.
    EXPECT_FALSE(t.r.gen.ShowText(nullptr, nullptr, -1, true));
    EXPECT_TRUE(t.r.gen.ShowText(P(U(u"")), nullptr, -1, true));
    EXPECT_EQ(t.r.gen.GetWidthEx(P(U(u"")), -1, true), 0.0);
    EXPECT_EQ(t.r.gen.GetWidthEx(nullptr, -1, true), 0.0);
    // The vector starts with a value in it to prove that GetWidths() empties it even when it
    // fails, so that a caller is not left with old widths.
    std::vector<double> widths{1.0};
    EXPECT_FALSE(t.r.gen.GetWidths(nullptr, 3, true, widths));
    EXPECT_TRUE(widths.empty());
}

TEST(ContentGeneratorText, SpacingScalingAndRiseInTheAdvance)
{
    CTextRun t;
    t.r.gen.CharacterSpacing(1);
    t.r.gen.WordSpacing(2);
    // Horizontal scaling is passed as a ratio, so 0.5 means half width; the PDF operator itself
    // takes a percentage.
    t.r.gen.HorizontalScaling(0.5);
    t.r.gen.TextRise(3);
    std::u16string const s = U(u"a b");
    std::vector<double> widths;
    EXPECT_TRUE(t.r.gen.GetWidths(P(s), -1, true, widths));
    // Character spacing counts after every glyph, the last one included, and word spacing after
    // the space alone. The sum 7.672 + 6.336 + 7.672 = 21.68 is then halved as a whole, spacing
    // included, to 10.84. The rise of 3 shifts glyphs vertically and adds nothing.
    double const dExpected = ((6.672 + 1) + (3.336 + 1 + 2) + (6.672 + 1)) * 0.5;
    EXPECT_NEAR(widths[0] + widths[1] + widths[2], dExpected, 1e-9);
    EXPECT_NEAR(t.r.gen.GetWidthEx(P(s), -1, true), dExpected, 1e-9);
    EXPECT_TRUE(t.r.gen.ShowText(P(s), nullptr, -1, true));
    EXPECT_NEAR(t.E(), 10 + dExpected, 1e-9);
}

TEST(ContentGeneratorText, RotatedTextAdvancesAlongItsBaseline)
{
    CTextRun t;
    // A quarter turn counterclockwise. The advance is multiplied by the matrix's (a, b) = (0, 1),
    // so the 8.664 of the H goes entirely into f and e stays at 100.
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
    // "He" advances by 15.336 and "llo" by 12, so the second string has to start where the first
    // ended to reach 27.336.
    EXPECT_TRUE(t.r.gen.ShowText(CString("He")));
    EXPECT_TRUE(t.r.gen.ShowText(CString("llo")));
    EXPECT_NEAR(t.E(), 10 + 27.336, 1e-9);
    // Showing text moves the text matrix but not the start of the line, and Td counts from the
    // line start. Going back to (10, 700) is therefore "0 0 Td". Dropping it as a move by nothing
    // would put the H after "llo".
    t.r.gen.SetTextPosition(10, 700);
    EXPECT_TRUE(t.r.gen.ShowText(CString("H")));
    EXPECT_EQ(t.r.Text(), std::string(kHead) + "(He) Tj\n(llo) Tj\n0 0 Td\n(H) Tj\nET\n");
}

// The generator brings any operand list into strict string, number, string order: an empty string
// goes before a leading number or between two numbers, and a 0 between two strings. These fillers
// do not move the pen.
TEST(ContentGeneratorText, AdjustmentArraysStartWithAStringAndAlternate)
{
    struct SCase {
        char const* szName;
        std::vector<CContentOperand> ops;
        char const* szExpected;
        // A number n moves the pen by -n / 1000 * 12. For "TwoNumbers" that is 1.2 - 0.6 = 0.6,
        // and for "NumberFirst" it is -0.06 before the 6.672 of the letter.
        double dAdvance;
    } const cases[] = {
        {"NumberFirst", {CContentOperand(5.0), StringOp("a")}, "[()5(a)] TJ\n", -0.06 + 6.672},
        {"TwoStrings", {StringOp("a"), StringOp("b")}, "[(a)0(b)] TJ\n", 13.344},
        {"TwoNumbers", {CContentOperand(-100.0), CContentOperand(50.0)}, "[()-100()50] TJ\n", 0.6},
        {"Empty", {}, "[] TJ\n", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CTextRun t;
        // data() of an empty vector may be null, so the call has to accept a null pointer together
        // with a count of 0; it still writes an empty array and succeeds.
        EXPECT_TRUE(t.r.gen.ShowTextWithAdjustment(c.ops.data(), static_cast<int>(c.ops.size())));
        EXPECT_NEAR(t.E(), 10 + c.dAdvance, 1e-9);
        EXPECT_EQ(t.r.Text(), std::string(kHead) + c.szExpected + "ET\n");
    }
}

TEST(ContentGeneratorText, HugeAdjustmentsAreClampedToTheNumberLimits)
{
    // The adjustment needed is about (8.664 - 1e12) / 12 * 1000, or -8.3e13, which does not fit a
    // 32-bit integer. It has to be limited before it becomes an integer in the stream.
    double const huge[] = {1e12};
    struct SCase {
        // The limit depends on the compliance of the document: the full 32-bit range for PDF 1.7
        // and 32767 for PDF/A-1b. CTextRun sets the compliance before it creates the generator.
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
    // The font dictionary is made an indirect object and kept in pDict, because the lock that
    // switches marking on is taken on this object and not on the CFont.
    CObjectPtr const pDict = d.Indirect(SimpleFontDict("Helvetica"));
    CFont* pFont = CFont::Create(&d.document, pDict);
    ASSERT_TRUE(pFont);
    CRun r(&d.document);
    r.gen.SetFont(pFont);
    r.gen.SetFontSize(10);
    r.gen.BeginText();
    r.gen.ShowText(CString("A"));
    // The table exists before the lock and is indexed by character code for this simple font. The
    // pointer is fetched once, and the later marks are expected to show up through it.
    unsigned char const* pUsed = pFont->GetCIDSet();
    ASSERT_TRUE(pUsed);
    EXPECT_EQ(pUsed[unsigned('A')], 0);
    ASSERT_TRUE(pDict->Lock());
    // Both ways of showing text must mark their codes: B goes through the string of codes, C
    // through the UTF-16 form.
    r.gen.ShowText(CString("B"));
    r.gen.ShowText(P(U(u"C")), nullptr, -1, true);
    EXPECT_EQ(pUsed[unsigned('B')], 1);
    EXPECT_EQ(pUsed[unsigned('C')], 1);
    // Taking the lock does not mark anything after the fact. A was shown before it and stays
    // unmarked, so a caller that relies on the marks must lock the font before showing text.
    EXPECT_EQ(pUsed[unsigned('A')], 0);
    // Pairs with the Lock() above, so the dictionary is not left locked when the document is
    // destroyed.
    pDict->Unlock();
}

// ---------------------------------------------------------------------------------------
// Composite and vertical fonts

TEST(ContentGeneratorText, CompositeFontsWriteTwoByteCodesHighByteFirst)
{
    struct SCase {
        char const* szName;
        // Null selects the embedded CMap. "Identity-H" is then passed just to build the
        // dictionary, and its entry is replaced below.
        char const* szEncoding;
        bool bToUnicode;
        std::u16string text;
        char const* szExpected;
        // The widths come from the W array of the descendant. For "IdentityH" the CIDs 1, 2, 4, 3,
        // 4 add up to 500 + 600 + 250 + 700 + 250 = 2300, or 27.6 at size 12; the embedded CMap
        // case has 1800, or 21.6.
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
        // Encoding and ToUnicode have to change together, because ToUnicode is keyed by the codes
        // that Encoding defines. With one of them left as it was, a character could not be traced
        // back to its code. Both are in place before CFont::Create() reads the dictionary.
        if (!c.szEncoding) {
            pDict->AddEntry("Encoding", d.IndirectStream(kCodeCMap));
            pDict->AddEntry("ToUnicode", d.IndirectStream(kCodeToUnicode));
        }
        CFont* pFont = CFont::Create(&d.document, pDict);
        ASSERT_TRUE(pFont);
        CRun r(&d.document);
        r.gen.SetFont(pFont);
        r.gen.SetFontSize(12);
        // No position is set, so the text matrix starts at the origin and its e is directly the
        // width of the text.
        r.gen.BeginText();
        r.gen.ShowText(P(c.text), nullptr, -1, true);
        if (c.dWidth >= 0) {
            EXPECT_NEAR(r.gen.GetState().m_textMatrix.e, c.dWidth, 1e-9);
        }
        EXPECT_EQ(r.Text(), std::string("/F0 12 Tf\nBT\n") + c.szExpected + "ET\n");
    }
}

// A PDF/A-2 file must not show the .notdef glyph, so the generator leaves it out and jumps over
// its width. Both cases have to end at the same x: (500 + 1000 + 600) * 0.01 = 21.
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
        // The font is built without the space, so X has no character to fall back to and becomes
        // CID 0. With the space present it would be replaced by CID 4 and the rule would not come
        // into play.
        CFont* pFont = CFont::Create(&d.document, Type0FontDict(d, "Identity-H", false));
        CRun r(&d.document);
        r.gen.SetFont(pFont);
        r.gen.SetFontSize(10);
        r.gen.BeginText();
        // The result is false in both cases, since X could not be shown whether its CID was
        // written or skipped.
        EXPECT_FALSE(r.gen.ShowText(P(U(u"\u4E2DX\u6587")), nullptr, -1, true));
        EXPECT_NEAR(r.gen.GetState().m_textMatrix.e, c.dEnd, 1e-9);
        EXPECT_EQ(r.Text(), std::string("/F0 10 Tf\nBT\n") + c.szExpected + "ET\n");
    }
}

TEST(ContentGeneratorText, VerticalFontsAdvanceDownTheColumn)
{
    CNewDocument d;
    // Identity-V maps codes to CIDs like Identity-H but makes the writing mode vertical, so the
    // widths 500 and 600 of the W array play no part in the advance.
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
    // Down is negative while character spacing is added as a positive number, so a positive
    // spacing shortens the step: -12 + 1 = -11 for each glyph, which puts f at 678.
    EXPECT_NEAR(r.gen.GetState().m_textMatrix.f, 700 + 2 * (-12 + 1), 1e-9);
    // In vertical writing a TJ number acts on y. -500 moves by 500 / 1000 * 12 = 6 upwards, to
    // 684; no character spacing is added, because no glyph is shown.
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
        // A bit mask of the code pages on offer. U+4E2D belongs to several of them: with all bits
        // set 932 is chosen, with bit 18 alone it is 936, and with no bits the answer is 0.
        uint32_t nSupported;
        // With this flag U+4E2D gives 0 although every page is offered. The callers treat 0 as a
        // key of its own, and CCompoundRun registers a font under it.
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
    // Same order as in CTextRun: the document comes first because the generator keeps working on
    // it.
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
        // Add() gives each font its key and its link to the compound font. That link is how the
        // generator, which is handed just pMain, can reach the other sub-fonts.
        pCompound->Add(1252, pMain);
        pCompound->Add(1251, pCyrillic);
        pCompound->Add(0, pCJK);
        // Entered in the map directly, because a second Add() of the same font would overwrite its
        // key 0 with 932.
        pCompound->m_fonts[932] = pCJK;
        if (bPDFA1)
            pCompound->m_compliance = ePDFA1b;
        // Showing starts from the Latin sub-font, so a text that begins in Latin needs no font
        // change and its first Tf carries pMain.
        r.gen.SetFont(pMain);
        r.gen.SetFontSize(12);
        r.gen.BeginText();
    }
};

} // namespace

// A run ends where a character needs another code page. In "LatinCyrillic" the space after "Hi"
// stays in Helvetica, and "! ok" after the Cyrillic letters stays in the Cyrillic font as 21 20 6F
// 6B, so there are two runs and not three.
TEST(ContentGeneratorText, ShowTextExCutsRunsByCodePage)
{
    struct SCase {
        char const* szName;
        std::u16string text;
        bool bPDFA1;
        // The code pages asked of the compound font, in order and once per run, the first run
        // included. For the CJK cases this is what tells 932 from 0, since both keys lead to the
        // same font and the streams look alike.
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
    // Three runs in one text: "Hi " in Helvetica, the two letters with "! " in the Cyrillic font,
    // and U+4E2D in the Type 0 font. Measuring has to switch fonts twice to get the total right.
    std::u16string const s = U(u"Hi \u041F\u0440! \u4E2D");
    double const dWidth = t.r.gen.GetWidthEx(P(s), -1, true);
    // Measuring leaves the font as it was.
    EXPECT_EQ(t.r.gen.GetState().m_pFont, t.pMain);
    std::vector<double> widths;
    EXPECT_TRUE(t.r.gen.GetWidthsEx(P(s), -1, true, widths));
    // There is one width per UTF-16 unit across all runs, here 3 + 4 + 1 = 8, so the result can be
    // indexed like the text.
    EXPECT_EQ(widths.size(), s.size());
    // Taken after both measuring calls, so the difference below belongs to ShowTextEx() alone.
    double const x0 = t.r.gen.GetState().m_textMatrix.e;
    EXPECT_TRUE(t.r.gen.ShowTextEx(P(s), nullptr, -1, true));
    EXPECT_GT(dWidth, 0);
    EXPECT_NEAR(t.r.gen.GetState().m_textMatrix.e - x0, dWidth, 1e-9);
    // After showing, the current font is the last run's.
    EXPECT_EQ(t.r.gen.GetState().m_pFont, t.pCJK);
}

// The Helvetica of CTextRun was not added to a compound font, so there is nothing to switch to and
// the text goes out as a single run.
TEST(ContentGeneratorText, WithoutACompoundFontShowTextExIsShowText)
{
    CTextRun t;
    EXPECT_TRUE(t.r.gen.ShowTextEx(P(U(u"Hello")), nullptr, -1, true));
    EXPECT_EQ(t.r.Text(), std::string(kHead) + "(Hello) Tj\nET\n");
}

// ---------------------------------------------------------------------------------------
// A page of every script and font kind, read back by the peers

namespace {

std::string const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
std::string const kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Length counts the data alone, not the line break added before endstream. The data may be binary,
// since its size comes from the string and not from a terminating zero.
std::string StreamText(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The encoding of CyrillicDifferences() once more, as text for the hand-written file. It is
// derived from the same array, so the file and the font in memory cannot disagree on a code.
std::string CyrillicDifferencesText()
{
    CObjectPtr const p = CyrillicDifferences()->GetEntry("Differences");
    std::string out = "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [192";
    // Element 0 is the number 192, already written in the prefix above; the names start at 1.
    for (int i = 1; i < p->GetSize(); ++i)
        out += std::string(" /") + p->GetAt(i)->GetName();
    return out + "] >>";
}

// One string shown: where each of its glyphs starts, as the generator tracked it.
struct CShown {
    std::vector<std::pair<double, double>> glyphs;
};

// Collects the start of each glyph from the trace in drawing order. The pattern wants a space
// after "<g", so longer tag names do not match, and it allows an exponent for very small
// coordinates.
std::vector<std::pair<double, double>> TraceGlyphs(std::string const& trace)
{
    std::vector<std::pair<double, double>> out;
    std::regex const g("<g [^>]*x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\"");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), g); it != std::sregex_iterator(); ++it)
        out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return out;
}

} // namespace

TEST(ContentGeneratorText, PeersReadTheTextBackAtTheTrackedPositions)
{
    // The test needs outside programs and system fonts. A machine without them skips it, so a
    // missing tool is not reported as a broken generator.
    for (char const* szTool : {"qpdf", "pdftotext", "pdffonts", "mutool"})
        if (!HaveTool(szTool))
            GTEST_SKIP() << szTool << " is not installed";
    std::string const ttf = vorlex_test::ReadFile(kLiberation);
    if (ttf.empty())
        GTEST_SKIP() << kLiberation << " is missing (fonts-liberation2)";
    if (vorlex_test::RunCommand("test -r " + ShellQuote(kNoto) + " && echo y") != "y\n")
        GTEST_SKIP() << kNoto << " is missing (fonts-noto-cjk)";
    int status = 0;
    std::string const dir = vorlex_test::NewScratchFolder("genex-text");
    // The output is read by line below: the widths of codes 32 to 255, then the font box, then a
    // line that starts with the ascent. Error output is discarded here so that it cannot mix with
    // these numbers.
    std::string const metrics =
        vorlex_test::RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfcontentgenex_fixtures.py") +
                                    " " + ShellQuote(kLiberation) + " 2>/dev/null",
                                &status);
    if (status != 0)
        GTEST_SKIP() << "fontTools for /usr/bin/python3 is not installed";
    std::string const cffPath = dir + "/cjk.cff";
    std::string const cjkRows = vorlex_test::RunCommand(
        "/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfcontentgenex_fixtures.py") + " cjk " +
            ShellQuote(kNoto) + " " + ShellQuote(cffPath) + " " + ShellQuote("\u4E2D\u6587A ") + " 2>&1",
        &status);
    // A failure is an error here and no longer a reason to skip: the first call of the same script
    // has just worked. Error output was merged into cjkRows so that the message can show it.
    ASSERT_EQ(status, 0) << cjkRows;
    std::string const cff = vorlex_test::ReadFile(cffPath);
    ASSERT_FALSE(cff.empty());
    // Unicode value, CID and width of each character, as W and ToUnicode entries.
    std::string w = "[", bfchar;
    // Counted because beginbfchar must be preceded by the exact number of entries that follow.
    int nRows = 0;
    {
        std::istringstream in(cjkRows);
        // Each row holds three decimal numbers. Under Identity-H the CID is also the code, so it
        // stands on the left of the ToUnicode entry; W gets a separate "cid [width]" pair, since
        // the CIDs need not be adjacent.
        for (unsigned u, cid, width; in >> u >> cid >> width; ++nRows) {
            char entry[64];
            std::snprintf(entry, sizeof entry, "<%04X> <%04X>\n", cid, u);
            bfchar += entry;
            w += std::to_string(cid) + " [" + std::to_string(width) + "] ";
        }
    }
    w += "]";
    std::string const cjkToUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                     "/CMapName /Noto-UCS def /CMapType 2 def\n"
                                     "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                                     std::to_string(nRows) + " beginbfchar\n" + bfchar +
                                     "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
    std::vector<std::string> lines;
    // Splits at line breaks and also keeps a last line that has none: j then becomes the size of
    // the text, and i = j + 1 ends the loop.
    for (size_t i = 0, j; i < metrics.size(); i = j + 1) {
        j = metrics.find('\n', i);
        if (j == std::string::npos)
            j = metrics.size();
        lines.push_back(metrics.substr(i, j - i));
    }
    ASSERT_GE(lines.size(), 3u);

    CNewDocument d;
    // The fonts, in memory and as file objects 4 to 13.
    CFont* pHelvetica = CFont::Create(&d.document, SimpleFontDict("Helvetica"));
    // The Cyrillic font has its own widths: Helvetica's metrics have no Cyrillic glyphs.
    std::string cyrillicWidths;
    // Every font of this test exists twice, as an object the generator measures with and as text
    // in the file the peers read. The two must agree, or the tracked positions would not match the
    // traced ones.
    CObjectPtr const pCyrillicDict = SimpleFontDict("Helvetica", CyrillicDifferences());
    {
        CObjectPtr const pW(new CArrayObject());
        double const* pStandard = pHelvetica->GetWidths();
        for (int c = 32; c < 256; ++c) {
            // Codes 32 to 191 keep Helvetica's own widths and the 64 Cyrillic letters get a flat
            // 600. The same number goes into the array in memory and into the text for the file.
            int const nWidth = c < 192 ? static_cast<int>(pStandard[c]) : 600;
            pW->Add(Int(nWidth));
            cyrillicWidths += std::to_string(nWidth) + " ";
        }
        pCyrillicDict->AddEntry("FirstChar", Int(32));
        pCyrillicDict->AddEntry("LastChar", Int(255));
        pCyrillicDict->AddEntry("Widths", pW);
    }
    CFont* pCyrillic = CFont::Create(&d.document, pCyrillicDict);
    CFont* pSymbol = CFont::Create(&d.document, SimpleFontDict("Symbol", CObjectPtr()));
    CObjectPtr pWidths(new CArrayObject());
    {
        std::istringstream in(lines[0]);
        // This w is a local number that hides the string w with the CJK widths; the string is
        // needed again later for the descendant font.
        for (int w; in >> w;)
            pWidths->Add(Int(w));
    }
    CObjectPtr const pDescriptor = Dict({{"Type", Name("FontDescriptor")},
                                         {"FontName", Name("LiberationSans")},
                                         {"Flags", Int(32)},
                                         {"FontFile2", d.IndirectStream(ttf)}});
    CObjectPtr const pTrueTypeDict = Dict({{"Type", Name("Font")},
                                           {"Subtype", Name("TrueType")},
                                           {"BaseFont", Name("LiberationSans")},
                                           {"FirstChar", Int(32)},
                                           {"LastChar", Int(255)},
                                           {"Widths", pWidths},
                                           {"Encoding", Name("WinAnsiEncoding")},
                                           {"FontDescriptor", pDescriptor}});
    CFont* pTrueType = CFont::Create(&d.document, pTrueTypeDict);
    CObjectPtr const pFontFile3 = d.IndirectStream(cff);
    // For a FontFile3 the Subtype of the stream says which kind of font program it holds; here it
    // is a bare CFF program with CIDs.
    pFontFile3->AddEntry("Subtype", Name("CIDFontType0C"));
    CObjectPtr const pCJKDescriptor = Dict({{"Type", Name("FontDescriptor")},
                                            {"FontName", Name("NotoSansCJK")},
                                            {"Flags", Int(4)},
                                            {"FontFile3", pFontFile3}});
    // Makes the horizontal and the vertical font from the same descriptor, as the file does with
    // object 14, so both rest on one embedded program. They differ in their Encoding.
    auto notoFont = [&](char const* szEncoding) {
        CObjectPtr const pWidthsCJK(new CArrayObject());
        std::istringstream in(cjkRows);
        for (unsigned u, cid, width; in >> u >> cid >> width;) {
            pWidthsCJK->Add(Int(cid));
            pWidthsCJK->Add(Array({Int(width)}));
        }
        CObjectPtr const pDescendantCJK = Dict(
            {{"Type", Name("Font")},
             {"Subtype", Name("CIDFontType0")},
             {"BaseFont", Name("NotoSansCJK")},
             {"CIDSystemInfo", Dict({{"Registry", Str("Adobe")}, {"Ordering", Str("Identity")}, {"Supplement", Int(0)}})},
             {"DW", Int(1000)},
             {"W", pWidthsCJK},
             {"FontDescriptor", pCJKDescriptor}});
        return CFont::Create(&d.document, Dict({{"Type", Name("Font")},
                                                {"Subtype", Name("Type0")},
                                                {"BaseFont", Name("NotoSansCJK")},
                                                {"Encoding", Name(szEncoding)},
                                                {"DescendantFonts", Array({pDescendantCJK})},
                                                {"ToUnicode", d.IndirectStream(cjkToUnicode)}}));
    };
    CFont* pType0 = notoFont("Identity-H");
    CFont* pVertical = notoFont("Identity-V");
    for (CFont* p : {pHelvetica, pCyrillic, pSymbol, pTrueType, pType0, pVertical})
        ASSERT_TRUE(p);
    RUV::CObjectPtr<CStandInCompoundFont> pCompound(new CStandInCompoundFont());
    // From here on Helvetica belongs to a compound font, but a plain ShowText() must still stay in
    // it. The line with "A", U+4E2D and "B" below therefore expects a bullet, not the CJK glyph.
    pCompound->Add(1252, pHelvetica);
    pCompound->Add(1251, pCyrillic);
    pCompound->Add(0, pType0);
    // As in CCompoundRun, the direct entry lets the font keep the key 0 that Add() gave it.
    pCompound->m_fonts[932] = pType0;

    // Left alone, the generator would name the fonts itself, starting at F0. The names F1 to F6
    // are entered first because the hand-written page resources use them, and the content would
    // otherwise refer to other fonts.
    CRun r(&d.document);
    // The page's font names, which the generator keeps for the same objects.
    r.pResources->AddEntry("Font", Dict({{"F1", CObjectPtr(*pHelvetica)},
                                         {"F2", CObjectPtr(*pCyrillic)},
                                         {"F3", CObjectPtr(*pSymbol)},
                                         {"F4", CObjectPtr(*pTrueType)},
                                         {"F5", CObjectPtr(*pType0)},
                                         {"F6", CObjectPtr(*pVertical)}}));
    // One entry per glyph over all the texts, in the order shown. It is compared with the trace by
    // index, so a glyph too many or too few would shift everything after it.
    std::vector<std::pair<double, double>> expected;
    // Shows a text and records where the generator puts each glyph.
    auto show = [&](std::u16string const& text, double const* pAdvances, bool bEx) {
        std::vector<double> widths;
        r.gen.UpdateGS(true, false);
        // A copy, not a reference: showing the text changes the generator's matrix, while the
        // positions are worked out from the state before it.
        CGraphicsState const s = r.gen.GetState();
        if (bEx)
            r.gen.GetWidthsEx(P(text), -1, true, widths);
        else
            r.gen.GetWidths(P(text), -1, true, widths);
        // The distance covered so far along the writing direction, before the text matrix is
        // applied.
        double dPos = 0;
        // With wanted advances the stream moves by whole thousandths of the font size.
        double dMeasured = 0, dTarget = 0;
        double const dScale = s.m_dFontSize * s.m_dHorizScaling;
        // Counts UTF-16 units and expects one glyph for each. That holds for the texts below,
        // which have no surrogate pairs.
        for (size_t i = 0; i < text.size(); ++i) {
            CTransformMatrix const& m = s.m_textMatrix;
            // Horizontal text runs along the matrix's (a, b), vertical text along (c, d); this is
            // what makes the rotated line come out right.
            double const x = s.m_bVertical ? m.e + dPos * m.c : m.e + dPos * m.a;
            double const y = s.m_bVertical ? m.f + dPos * m.d : m.f + dPos * m.b;
            // The rise lifts the glyph along the text's y axis.
            expected.emplace_back(x + s.m_dRise * m.c, y + s.m_dRise * m.d);
            if (pAdvances) {
                dMeasured += widths[i];
                dTarget += pAdvances[i];
                // Rounds the difference of the running totals, so the error does not build up over
                // the text. For the T of "TJ ok" at size 14: 8.554 measured, 10 wanted, -103.29
                // rounds to -103, and the pen lands at 8.554 + 1.442 = 9.996.
                double const n = std::round((dMeasured - dTarget) / dScale * 1000);
                dMeasured -= n * 0.001 * dScale;
                dPos = dMeasured;
            } else {
                dPos += widths[i];
            }
        }
        if (bEx)
            r.gen.ShowTextEx(P(text), pAdvances, -1, true);
        else
            r.gen.ShowText(P(text), pAdvances, -1, true);
        // Ties the computed positions to the matrix the generator tracked. Vertical text is left
        // out because its advance does not go into e through a.
        if (!s.m_bVertical) {
            CTransformMatrix const& m = r.gen.GetState().m_textMatrix;
            EXPECT_NEAR(m.e, s.m_textMatrix.e + dPos * s.m_textMatrix.a, 1e-9);
        }
    };
    r.gen.SetFont(pHelvetica);
    r.gen.SetFontSize(14);
    r.gen.SetTextPosition(40, 760);
    show(u"Latin: Hello, world! \u20AC\u00A9\u00E9", nullptr, false);
    r.gen.SetFont(pCyrillic);
    r.gen.MoveToNextLine(0, -24);
    show(u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440", nullptr, false);
    r.gen.SetFont(pSymbol);
    r.gen.MoveToNextLine(0, -24);
    show(u"\u03B1\u03B2\u03B3\u03B4\u03C0", nullptr, false);
    r.gen.SetFont(pTrueType);
    // These four settings are on for this line alone, to check that spacing, scaling and rise
    // reach the peers exactly as they were tracked.
    r.gen.CharacterSpacing(0.5);
    r.gen.WordSpacing(3);
    r.gen.HorizontalScaling(0.8);
    r.gen.TextRise(2);
    r.gen.MoveToNextLine(0, -24);
    show(u"Embedded: \u00DCn\u00EFc\u00F6d\u00E9 text", nullptr, false);
    // Text state lasts until it is changed, so each setting goes back to neutral before the next
    // font; the later lines are measured without them.
    r.gen.CharacterSpacing(0);
    r.gen.WordSpacing(0);
    r.gen.HorizontalScaling(1);
    r.gen.TextRise(0);
    r.gen.SetFont(pType0);
    r.gen.MoveToNextLine(0, -24);
    // Contains all four characters extracted into the CFF program, which is why every row of
    // cjkRows can be expected to be marked as used further down.
    show(u"\u4E2D\u6587 A", nullptr, false);
    r.gen.SetFont(pHelvetica);
    r.gen.MoveToNextLine(0, -24);
    show(u"Mixed \u041F\u0440\u0438\u0432\u0435\u0442 \u4E2D\u6587", nullptr, true);
    // ShowTextEx() ended in the Type 0 font, the one of its last run, so Helvetica has to be set
    // again.
    r.gen.SetFont(pHelvetica);
    r.gen.SetTextPosition(40, 600);
    show(u"A\u4E2DB", nullptr, false);
    // One wanted advance for each of the five characters. 9.5 for the "o" and 20 for the "k" make
    // the adjustments uneven, so an error of one index would show.
    double const spread[] = {10, 12, 14, 9.5, 20};
    r.gen.SetTextPosition(40, 570);
    show(u"TJ ok", spread, false);
    // Puts the rotated text 105 levels of saved state deep and takes the same number off again
    // afterwards, so saves and restores balance and the vertical text starts from the state before
    // them.
    for (int i = 0; i < 105; ++i)
        r.gen.Save();
    // A rotation by 30 degrees about (300, 300): cosine 0.866, sine 0.5.
    r.gen.TextMatrix(CTransformMatrix(0.866025403784, 0.5, -0.5, 0.866025403784, 300, 300));
    show(u"Rotated", nullptr, false);
    for (int i = 0; i < 105; ++i)
        r.gen.Restore();
    r.gen.SetFont(pVertical);
    r.gen.SetFontSize(20);
    r.gen.SetTextPosition(520, 700);
    // This has to stay the last text and keep three glyphs, because the comparison at the end
    // treats the last three entries as vertical.
    show(u"\u4E2D\u6587\u4E2D", nullptr, false);
    // Text() ends the stream, so nothing can be shown through r after this.
    std::string const content = r.Text();

    // The glyphs shown are marked for subsetting: the CJK program by CID, the TrueType
    // program by the glyph of each code.
    CFontProgram* const pCJKProgram = pType0->GetFontDescriptor()->GetFontProgram(pType0);
    ASSERT_TRUE(pCJKProgram && pCJKProgram->m_pGIDSet);
    {
        std::istringstream in(cjkRows);
        for (unsigned u, cid, width; in >> u >> cid >> width;)
            EXPECT_EQ(pCJKProgram->m_pGIDSet[cid], 1) << cid;
    }
    CFontProgram* const pTrueTypeProgram = pTrueType->GetFontDescriptor()->GetFontProgram(pTrueType);
    ASSERT_TRUE(pTrueTypeProgram && pTrueTypeProgram->m_pGIDSet);
    // Counts the marked glyphs instead of naming them, since the glyph numbers depend on the
    // installed font file.
    int nMarked = 0;
    for (int i = 0; i < pTrueTypeProgram->m_nGIDSet; ++i)
        nMarked += pTrueTypeProgram->m_pGIDSet[i] != 0;
    // "Embedded: Ünïcödé text" has 15 distinct characters.
    EXPECT_EQ(nMarked, 15);

    std::string const toUnicode = StreamText("", cjkToUnicode);
    // A direct dictionary, written into both Type 0 fonts of the file. It refers to the CJK
    // descriptor by number, so it depends on the order of the list below.
    std::string const descendant = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NotoSansCJK /CIDSystemInfo << "
                                   "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /W " +
                                   w + " /FontDescriptor 14 0 R >>";
    // Objects are numbered by their place in this list, starting at 1: the fonts are 4 to 9, the
    // TrueType descriptor 10 and its program 11, ToUnicode 12, the content 13, the CJK descriptor
    // 14 and its program 15. Inserting or moving an entry means changing the references.
    std::string const file = MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 5 0 R /F3 6 0 "
         "R /F4 7 0 R /F5 8 0 R /F6 9 0 R >> >> /Contents 13 0 R >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255 /Widths [" + cyrillicWidths +
             "] /Encoding " + CyrillicDifferencesText() + " >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>",
         "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 255 /Widths [" +
             lines[0] + "] /Encoding /WinAnsiEncoding /FontDescriptor 10 0 R >>",
         "<< /Type /Font /Subtype /Type0 /BaseFont /NotoSansCJK /Encoding /Identity-H /DescendantFonts [" + descendant +
             "] /ToUnicode 12 0 R >>",
         "<< /Type /Font /Subtype /Type0 /BaseFont /NotoSansCJK /Encoding /Identity-V /DescendantFonts [" + descendant +
             "] /ToUnicode 12 0 R >>",
         "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [" + lines[1] +
             "] /ItalicAngle 0 /Ascent " + lines[2].substr(0, lines[2].find(' ')) +
             " /Descent -210 /CapHeight 688 /StemV 80 /FontFile2 11 0 R >>",
         StreamText("/Length1 " + std::to_string(ttf.size()), ttf), toUnicode, StreamText("", content),
         "<< /Type /FontDescriptor /FontName /NotoSansCJK /Flags 4 /FontBBox [-1000 -1000 3000 1500] /ItalicAngle 0 "
         "/Ascent 880 /Descent -120 /CapHeight 733 /StemV 80 /FontFile3 15 0 R >>",
         StreamText("/Subtype /CIDFontType0C", cff)},
        "1.7");
    std::string const path = dir + "/text.pdf";
    vorlex_test::WriteFile(path, file);

    // qpdf also returns a nonzero status when it has nothing but warnings, so the file has to pass
    // without any.
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(ReparseReports(path, content), "");

    // The text as shown, with U+4E2D in Helvetica replaced by the bullet.
    std::vector<std::string> const texts = {"Latin: Hello, world! \u20AC\u00A9\u00E9",
                                            "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440",
                                            "\u03B1\u03B2\u03B3\u03B4\u03C0",
                                            "Embedded: \u00DCn\u00EFc\u00F6d\u00E9 text",
                                            "\u4E2D\u6587 A",
                                            "Mixed \u041F\u0440\u0438\u0432\u0435\u0442 \u4E2D\u6587",
                                            "A\u2022B"};
    // The raw mode keeps the order of the content stream instead of rebuilding a layout, so each
    // text shown in one go can be found as one piece.
    std::string const poppler = RunCommand("pdftotext -raw -enc UTF-8 " + ShellQuote(path) + " - 2>&1");
    std::string const mupdf = RunCommand("mutool draw -q -F txt -o - " + ShellQuote(path) + " 2>/dev/null");
    // "TJ ok", the rotated word and the vertical column are not searched for; they are covered by
    // the glyph positions below.
    for (auto const& t : texts) {
        EXPECT_NE(poppler.find(t), std::string::npos) << t << "\n" << poppler;
        EXPECT_NE(mupdf.find(t), std::string::npos) << t << "\n" << mupdf;
    }
    std::string const fonts = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
    for (char const* szFont : {"Helvetica", "Symbol", "LiberationSans", "NotoSansCJK"})
        EXPECT_NE(fonts.find(szFont), std::string::npos) << fonts;
    // Relies on the column layout of pdffonts: after the name, type and encoding comes the column
    // that says whether the font is embedded.
    EXPECT_NE(fonts.find("LiberationSans                       TrueType          WinAnsi          yes"),
              std::string::npos)
        << fonts;

    std::string const trace = RunCommand("mutool trace " + ShellQuote(path) + " 2>/dev/null");
    std::vector<std::pair<double, double>> const glyphs = TraceGlyphs(trace);
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(glyphs.size(), expected.size()) << trace.substr(0, 4000);
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // Vertical glyphs are placed by their vertical origin; their advance is checked.
        if (i + 3 >= glyphs.size()) {
            // Compares the step from one vertical glyph to the next, 20 down at this font size.
            // The last glyph has no successor and is not checked.
            if (i + 1 < glyphs.size()) {
                EXPECT_NEAR(glyphs[i + 1].second - glyphs[i].second, expected[i + 1].second - expected[i].second,
                            1e-3);
            }
            continue;
        }
        EXPECT_NEAR(glyphs[i].first, expected[i].first, 1e-3) << "glyph " << i;
        EXPECT_NEAR(glyphs[i].second, expected[i].second, 1e-3) << "glyph " << i;
    }
    // After a failure the folder stays, so the PDF can be opened and examined.
    if (!HasFailure())
        RunCommand("rm -rf " + ShellQuote(dir));
}

// Strings of codes can be written without a font because their bytes go out as given. With no
// widths and no font size the pen has nothing to move by, so e stays 0 even after the -50.
TEST(ContentGeneratorText, WithoutAFontStringsAreWrittenButDoNotAdvance)
{
    CNewDocument d;
    CRun r(&d.document);
    r.gen.BeginText();
    CContentOperand const ops[] = {StringOp("a"), CContentOperand(-50.0)};
    EXPECT_TRUE(r.gen.ShowText(CString("ab")));
    EXPECT_TRUE(r.gen.ShowTextWithAdjustment(ops, 2));
    // The glyph-code form needs a font.
    EXPECT_FALSE(r.gen.ShowText(P(U(u"ab")), nullptr, -1, true));
    std::vector<double> widths;
    EXPECT_FALSE(r.gen.GetWidths(P(U(u"ab")), -1, true, widths));
    EXPECT_EQ(r.gen.GetState().m_textMatrix.e, 0);
    EXPECT_EQ(r.Text(), "BT\n(ab) Tj\n[(a)-50] TJ\nET\n");
}

TEST(ContentGeneratorText, ShowTextExHandsEachRunItsSliceOfTheAdvances)
{
    CCompoundRun t;
    // "Hi" in Helvetica (H 722, i 222 at 12), then two Cyrillic letters (600 each, no
    // widths for them in Helvetica's metrics: the default width applies).
    std::u16string const s = U(u"Hi\u041F\u0440");
    std::vector<double> widths;
    ASSERT_TRUE(t.r.gen.GetWidthsEx(P(s), -1, true, widths));
    // Starts from the measured widths, so characters left alone need no adjustment and the two
    // changed ones stand out in the stream.
    std::vector<double> advances = widths;
    // Index 1 is the "i", the last character of the first run: 1.2 / 12 * 1000 = 100, written as
    // -100. Index 3 is the second character of the second run, where 2.4 gives -200. If the second
    // run read the advances from the start again, its numbers would be different.
    advances[1] += 1.2;
    advances[3] += 2.4;
    EXPECT_TRUE(t.r.gen.ShowTextEx(P(s), advances.data(), -1, true));
    EXPECT_EQ(t.r.Text(), "/F0 12 Tf\nBT\n[(Hi)-100] TJ\n/F1 12 Tf\n[<CFF0>-200] TJ\nET\n");
}
