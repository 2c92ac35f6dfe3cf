// The characteristics of PDF fonts, as substitution compares them with installed fonts.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <vector>

using namespace PDF;

namespace {

using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;

// Builds small Type 1 font dictionaries in memory and checks the characteristics record that is
// read from them. Each dictionary goes through From, which makes a font in a fresh document and
// lets GetFromFont fill a record that starts with its defaults. The tests take the sources of the
// values in turn: no font at all, the words in the base font name, the font descriptor, and the
// Widths array. The handler is declared before the document because the document is constructed
// with its address, so it also outlives the document on destruction.
struct CNewDocument {
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    CNewDocument()
    {
        EXPECT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
    }
};

CFontCharacteristics From(CNewDocument& d, CObjectPtr const& pDictionary)
{
    CFontCharacteristics c;
    c.GetFromFont(CFont::Create(&d.document, pDictionary));
    return c;
}

// There is no descriptor or Widths here, so style and weight can come only from the name until a
// test adds more entries.
CObjectPtr Font(char const* szBase)
{
    return Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name(szBase)},
                 {"Encoding", Name("WinAnsiEncoding")}});
}

} // namespace

// With no font to read, the record must still hold its starting values, such as an average width
// of 600.
TEST(FontCharacteristics, NullFontKeepsTheRecord)
{
    CFontCharacteristics c;
    c.GetFromFont(nullptr);
    EXPECT_EQ(c.AvgWidth, 600);
    EXPECT_EQ(c.CodePages, 0u);
}

TEST(FontCharacteristics, NameWords)
{
    CNewDocument d;
    // One base font name and what its words must give. In the first row "Bold" gives 700 and
    // "Oblique" gives italic with an angle of -15, as no descriptor states one.
    struct SCase {
        char const* szBase;
        double dWeight;
        bool bBold, bItalic, bSerif, bFixed;
        double dAngle;
    } const cases[] = {
        {"ABCDEF+Helvetica-BoldOblique", 700, true, true, false, false, -15},
        {"Times-Roman", 400, false, false, true, false, 0},
        {"Arial,Black", 900, true, false, false, false, 0},
        {"MySerif-ExtraBold", 800, true, false, true, false, 0},
        {"Foo-UltraLight", 300, false, false, false, false, 0}, // "light" comes first
        {"Foo-Thin", 100, false, false, false, false, 0},
        {"Foo-Medium", 500, false, false, false, false, 0},
        {"Lucida Console Italic", 400, false, true, false, true, -15},
        {"ABCDE+Courier", 400, false, false, false, true, 0}, // a 5-letter prefix is no tag
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szBase);
        CFontCharacteristics const r = From(d, Font(c.szBase));
        EXPECT_EQ(r.CodePages, 1u);
        EXPECT_EQ(r.Weight, c.dWeight);
        EXPECT_EQ(r.Bold, c.bBold);
        EXPECT_EQ(r.Italic, c.bItalic);
        EXPECT_EQ(r.Serif, c.bSerif);
        EXPECT_EQ(r.ItalicAngle, c.dAngle);
        // Fixed pitch is checked in one direction only: a row with bFixed false asserts nothing
        // about it.
        if (c.bFixed) {
            EXPECT_TRUE(r.FixedPitch);
        }
        EXPECT_FALSE(r.OldStyle);
        EXPECT_FALSE(r.OtherClass);
    }
}

TEST(FontCharacteristics, Descriptor)
{
    CNewDocument d;
    CObjectPtr p = Font("Unnamed");
    // The flags are serif (2), nonsymbolic (32) and italic (64); the fixed pitch bit (1) is left
    // out. The stated angle of -12 must win over the -15 that a name alone gives.
    p->AddEntry("FontDescriptor", Dict({{"Flags", Int(2 | 32 | 64)}, {"ItalicAngle", Int(-12)}, {"AvgWidth", Int(512)},
                                        {"Ascent", Int(700)}, {"Descent", Int(-210)}, {"CapHeight", Int(660)},
                                        {"XHeight", Int(450)}}));
    CFontCharacteristics const r = From(d, p);
    EXPECT_TRUE(r.Serif);
    EXPECT_TRUE(r.Italic);
    EXPECT_FALSE(r.FixedPitch);
    EXPECT_EQ(r.ItalicAngle, -12);
    // Neither name nor descriptor gives a weight, so it is the regular 400, which is not bold.
    EXPECT_EQ(r.Weight, 400);
    EXPECT_FALSE(r.Bold);
    EXPECT_EQ(r.AvgWidth, 512);
    EXPECT_EQ(r.Ascent, 700);
    EXPECT_EQ(r.Descent, -210);
    EXPECT_EQ(r.CapHeight, 660);
    EXPECT_EQ(r.XHeight, 450);

    // ForceBold with no weight gives 700.
    CObjectPtr q = Font("Unnamed");
    q->AddEntry("FontDescriptor", Dict({{"Flags", Int(32 | 0x40000)}}));
    CFontCharacteristics const b = From(d, q);
    EXPECT_EQ(b.Weight, 700);
    EXPECT_TRUE(b.Bold);
}

TEST(FontCharacteristics, LetterWidths)
{
    CNewDocument d;
    // Only "a" (500) and "b" (300) have widths: (500 * 64 + 300 * 14) / 78.
    std::vector<CObjectPtr> widths(26, Int(0));
    // FirstChar is 97, the code of "a", so index 0 is "a" and index 1 is "b".
    widths[0] = Int(500);
    widths[1] = Int(300);
    CObjectPtr p = Font("Unnamed");
    p->AddEntry("FirstChar", Int(97));
    p->AddEntry("Widths", Array(widths));
    p->AddEntry("FontDescriptor", Dict({{"Flags", Int(32)}}));
    CFontCharacteristics const r = From(d, p);
    // 36200 / 78 is about 464.1: the letters of width 0 count neither in the sum nor in the
    // divisor.
    EXPECT_DOUBLE_EQ(r.AvgWidth, (500.0 * 64 + 300.0 * 14) / 78);
    EXPECT_FALSE(r.FixedPitch);

    // One width for every measured letter: fixed pitch.
    widths[1] = Int(500);
    CObjectPtr q = Font("Unnamed");
    q->AddEntry("FirstChar", Int(97));
    q->AddEntry("Widths", Array(widths));
    q->AddEntry("FontDescriptor", Dict({{"Flags", Int(32)}}));
    CFontCharacteristics const f = From(d, q);
    // Equal widths cancel the weighting: (500 * 64 + 500 * 14) / 78 = 500.
    EXPECT_DOUBLE_EQ(f.AvgWidth, 500);
    // The flags still lack the fixed pitch bit, so this result comes from the widths; the zeros of
    // the other 24 letters do not prevent it.
    EXPECT_TRUE(f.FixedPitch);
}
