// Compliance values: derivation from codes, building from part and level, implied
// versions, minimal versions, merging and the short and display names.
#include <rudadu/syntax/pdfcompliance.h>

#include <duzuru/core/ruvstring.h>

#include <gtest/gtest.h>

#include <string>

using PDF::CCompliance;
using RUV::CMajorMinorVersion;

// Pins how a code unpacks. The high byte holds the version as two hex digits, and the low byte
// selects the PDF/A variant: 0x1712 gives version 1.7, part 3, level 2. Part and level are not raw
// digits, so 0x1402 is part 1 with level 3.
TEST(PdfCompliance, DerivedFromCodes)
{
    struct SCase {
        TPDFCompliance code;
        bool pdfa;
        int part;
        int level;
        unsigned major, minor;
    };
    // The last five rows are codes without a meaning: a level digit outside its part (0x1704,
    // 0x1403), zero, and versions 1.8 and 2.1. They must report version 0.0, part 0 and level 0.
    SCase const cases[] = {
        {0x1000, false, 0, 0, 1, 0}, {0x1300, false, 0, 0, 1, 3}, {0x1400, false, 0, 0, 1, 4},
        {0x1700, false, 0, 0, 1, 7}, {0x2000, false, 0, 0, 2, 0}, {0x1401, true, 1, 1, 1, 4},
        {0x1402, true, 1, 3, 1, 4},  {0x1701, true, 2, 1, 1, 7},  {0x1702, true, 2, 2, 1, 7},
        {0x1703, true, 2, 3, 1, 7},  {0x1711, true, 3, 1, 1, 7},  {0x1712, true, 3, 2, 1, 7},
        {0x1713, true, 3, 3, 1, 7},  {0x1704, false, 0, 0, 0, 0}, {0x1403, false, 0, 0, 0, 0},
        {0, false, 0, 0, 0, 0},      {0x1800, false, 0, 0, 0, 0}, {0x2100, false, 0, 0, 0, 0},
    };
    for (auto const& c : cases) {
        CCompliance const value(c.code);
        // The trace prints the code in decimal, so a failure on 0x1401 shows up as 5121.
        SCOPED_TRACE(c.code);
        // Holds for the unknown rows too: the object keeps 0x1704 as given instead of resetting it
        // to 0, although its version reads 0.0.
        EXPECT_EQ(value.GetCompliance(), c.code);
        EXPECT_EQ(value.IsPDFA(), c.pdfa);
        EXPECT_EQ(value.GetPDFAPart(), c.part);
        EXPECT_EQ(value.GetConformanceLevel(), c.level);
        EXPECT_EQ(value.GetVersion(), CMajorMinorVersion(c.major, c.minor));
    }
}

// Both constructors must yield code 0 for a combination that does not exist, in contrast to the
// constructor taking a code, which keeps its input.
TEST(PdfCompliance, FromVersionsAndParts)
{
    EXPECT_EQ(CCompliance(CMajorMinorVersion(1, 5)).GetCompliance(), 0x1500u);
    EXPECT_EQ(CCompliance(CMajorMinorVersion(2, 0)).GetCompliance(), 0x2000u);
    EXPECT_EQ(CCompliance(CMajorMinorVersion(1, 8)).GetCompliance(), 0u);
    EXPECT_EQ(CCompliance(CMajorMinorVersion(2, 1)).GetCompliance(), 0u);
    EXPECT_EQ(CCompliance(CMajorMinorVersion(3, 0)).GetCompliance(), 0u);

    struct SCase {
        int part;
        CCompliance::TPDFAConfLevel level;
        TPDFCompliance code;
    };
    // Level U exists only from part 2 on, so part 1 with U gives 0. The same level also maps to
    // different low digits: A is 2 in part 1 (0x1402) but 3 in parts 2 and 3 (0x1703, 0x1713).
    SCase const cases[] = {
        {1, CCompliance::eLevelB, 0x1401}, {1, CCompliance::eLevelA, 0x1402}, {1, CCompliance::eLevelU, 0},
        {2, CCompliance::eLevelB, 0x1701}, {2, CCompliance::eLevelU, 0x1702}, {2, CCompliance::eLevelA, 0x1703},
        {3, CCompliance::eLevelB, 0x1711}, {3, CCompliance::eLevelU, 0x1712}, {3, CCompliance::eLevelA, 0x1713},
        {2, CCompliance::eLevelNone, 0},   {4, CCompliance::eLevelB, 0},      {0, CCompliance::eLevelB, 0},
    };
    for (auto const& c : cases) {
        CCompliance const value(c.part, c.level);
        EXPECT_EQ(value.GetCompliance(), c.code) << c.part << "/" << c.level;
        if (c.code == 0) {
            EXPECT_FALSE(value.IsPDFA());
            EXPECT_EQ(value.GetPDFAPart(), 0);
        }
    }
}

// Raising the minimum changes the value only when its present version is lower. A PDF/A-1b value
// is at 1.4, so asking for 1.5 turns it into plain 0x1500 and drops the PDF/A status, while
// PDF/A-2b at 1.7 already satisfies 1.4 and stays intact.
TEST(PdfCompliance, MinimalVersion)
{
    CCompliance a(ePDFA1b);
    a.SetMinimalVersion(CMajorMinorVersion(1, 5));
    EXPECT_EQ(a.GetCompliance(), 0x1500u);
    EXPECT_FALSE(a.IsPDFA());
    CCompliance b(ePDFA2b);
    b.SetMinimalVersion(CMajorMinorVersion(1, 4));
    EXPECT_EQ(b.GetCompliance(), 0x1701u);
    CCompliance c(ePDF13);
    c.SetMinimalVersion(CMajorMinorVersion(1, 3));
    EXPECT_EQ(c.GetCompliance(), 0x1300u);
    CCompliance d(ePDF17);
    d.SetMinimalVersion(CMajorMinorVersion(2, 0));
    EXPECT_EQ(d.GetCompliance(), 0x2000u);
}

// The three operations are tested together because they answer different questions. CanMergeWith
// depends on direction, IsCompatibleWith is looser, and MergeCompliance still produces a result
// when both return false, as 1.7 with 2.0 gives 2.0.
TEST(PdfCompliance, MergeRules)
{
    struct SCase {
        TPDFCompliance a, b;
        bool canMerge;
        bool compatible;
        TPDFCompliance merged;
    };
    // Apart from the ePDFUnk rows, canMerge is true exactly where merging leaves the left value
    // unchanged. Within PDF/A-2 and 3 the higher part and the weaker level win, so 3b with 2u
    // stays 3b. Part 1 mixed with part 2 or 3 loses PDF/A and falls back to plain 1.7.
    SCase const cases[] = {
        {ePDFA3b, ePDFA2u, true, true, ePDFA3b},
        {ePDFA3b, ePDFA1b, false, true, ePDF17},
        {ePDFA2a, ePDFA3b, false, true, ePDFA3b},
        {ePDFA1b, ePDFA2b, false, true, ePDF17},
        {ePDFA2u, ePDF17, false, true, ePDF17},
        {ePDF17, ePDFA2u, true, true, ePDF17},
        {ePDF14, ePDF17, false, true, ePDF17},
        {ePDF17, ePDF14, true, true, ePDF17},
        {ePDF17, ePDF20, false, false, ePDF20},
        {ePDFUnk, ePDFA2b, true, true, ePDFA2b},
        {ePDFA2b, ePDFUnk, false, true, ePDFA2b},
        {ePDFA1b, ePDFA1a, true, true, ePDFA1b},
        {ePDFA1a, ePDFA1b, false, true, ePDFA1b},
        {ePDFA2b, ePDFA2a, true, true, ePDFA2b},
        {ePDFA3u, ePDFA3u, true, true, ePDFA3u},
        {0x1704, ePDF17, false, false, ePDF17},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        CCompliance a(c.a);
        CCompliance const b(c.b);
        // Both queries must come before MergeCompliance, which modifies the left operand.
        EXPECT_EQ(a.CanMergeWith(b), c.canMerge);
        EXPECT_EQ(a.IsCompatibleWith(b), c.compatible);
        a.MergeCompliance(b);
        EXPECT_EQ(a.GetCompliance(), c.merged);
        // Compares with a freshly built value, so PDF/A state left over from before the merge
        // would be noticed.
        EXPECT_EQ(a.IsPDFA(), CCompliance(c.merged).IsPDFA());
    }
}

TEST(PdfCompliance, Names)
{
    struct SCase {
        char const* shortName;
        TPDFCompliance code;
        char const* display;
    };
    SCase const cases[] = {
        {"pdf1.0", 0x1000, "PDF 1.0"},    {"pdf1.1", 0x1100, "PDF 1.1"},    {"pdf1.2", 0x1200, "PDF 1.2"},
        {"pdf1.3", 0x1300, "PDF 1.3"},    {"pdf1.4", 0x1400, "PDF 1.4"},    {"pdf1.5", 0x1500, "PDF 1.5"},
        {"pdf1.6", 0x1600, "PDF 1.6"},    {"pdf1.7", 0x1700, "PDF 1.7"},    {"pdf2.0", 0x2000, "PDF 2.0"},
        {"pdfa-1a", 0x1402, "PDF/A-1a"},  {"pdfa-1b", 0x1401, "PDF/A-1b"},  {"pdfa-2a", 0x1703, "PDF/A-2a"},
        {"pdfa-2b", 0x1701, "PDF/A-2b"},  {"pdfa-2u", 0x1702, "PDF/A-2u"},  {"pdfa-3a", 0x1713, "PDF/A-3a"},
        {"pdfa-3b", 0x1711, "PDF/A-3b"},  {"pdfa-3u", 0x1712, "PDF/A-3u"},
    };
    // Each row makes the round trip from name to code and back in narrow and wide characters. Wide
    // results are narrowed first because EXPECT_STREQ does not accept unsigned short strings.
    for (auto const& c : cases) {
        EXPECT_EQ(CCompliance::ConvertCompliance(c.shortName), c.code);
        EXPECT_STREQ(CCompliance::ConvertCompliance(c.code), c.shortName);
        RUV::CBasicString<unsigned short> const wide(RUV::CStringAdapter<char, unsigned short>(c.shortName));
        EXPECT_EQ(CCompliance::ConvertCompliance(wide.data()), c.code);
        RUV::CBasicString<char> const back(RUV::CStringAdapter<unsigned short, char>(CCompliance::ConvertComplianceW(c.code)));
        EXPECT_STREQ(back.data(), c.shortName);
        // The preset "x" must vanish, which shows that passing false replaces the text.
        RUV::CBasicString<char> display("x");
        CCompliance(c.code).GetDisplayName(display, false);
        EXPECT_STREQ(display.data(), c.display);
        RUV::CBasicString<unsigned short> wideDisplay;
        CCompliance(c.code).GetDisplayName(wideDisplay, true);
        EXPECT_STREQ(RUV::CBasicString<char>(RUV::CStringAdapter<unsigned short, char>(wideDisplay.data())).data(),
                     c.display);
    }
    // Lookup is case sensitive, and a well-formed name for a missing level, such as 1u, gives 0
    // like a null pointer does.
    EXPECT_EQ(CCompliance::ConvertCompliance("PDFA-1b"), 0u);
    EXPECT_EQ(CCompliance::ConvertCompliance("pdfa-1u"), 0u);
    // The cast picks the narrow overload; a bare nullptr would fit the wide one equally well.
    EXPECT_EQ(CCompliance::ConvertCompliance(static_cast<char const*>(nullptr)), 0u);
    EXPECT_STREQ(CCompliance::ConvertCompliance(TPDFCompliance(0x1704)), "unk");
    RUV::CBasicString<char> text("keep");
    // An unknown code leaves the target untouched even in replace mode, so callers see their old
    // text and not an empty string.
    CCompliance(0x1704).GetDisplayName(text, false);
    EXPECT_STREQ(text.data(), "keep");
    // Passing true appends without a separator, hence "keepPDF/A-2u".
    CCompliance(ePDFA2u).GetDisplayName(text, true);
    EXPECT_STREQ(text.data(), "keepPDF/A-2u");
}
