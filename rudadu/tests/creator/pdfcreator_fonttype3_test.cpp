// Type 3 fonts made glyph by glyph: the dictionary at creation, Differences in runs,
// Widths as reals over a range that only widens, hostile codes and dictionary entries,
// and the written font as the peers draw and read it.
#include "creator/pdfcreator_testutil.h"

#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvstream.h>

#include <string>
#include <vector>

namespace {

using namespace pdfcreatortest;

// Makes a new stream object in the creator's file from plain content operators. The object is
// returned unlinked, so the caller decides where it goes; the last test also uses it for page
// contents.
PDF::CObjectPtr Glyph(PDF::CCreator& creator, std::string const& content)
{
    PDF::CObjectPtr const pGlyph = creator.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    // The memory stream is built over the string's own bytes, so Encode has to run before this
    // function returns: callers pass literals, whose temporary string ends with the calling
    // expression.
    PDF::CByteStreamPtr const pData(
        new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(content.data()), content.size()));
    pGlyph->Encode(pData.get(), nullptr, PDF::CObjectPtr());
    return pGlyph;
}

// An empty font on a grid of 1000 units to the text unit. With the 0.001 matrix a width of 500
// advances half the font size, 36 points at size 72.
PDF::CObjectPtr NewFont(PDF::CCreator& creator)
{
    return creator.CreateType3Font(U16("Blocks").data(), PDF::CRect(0, 0, 500, 700),
                                   PDF::CTransformMatrix(0.001, 0, 0, 0.001, 0, 0));
}

// The array as text: integers as such, reals with a trailing "r", names with a slash.
std::string Elements(PDF::CObjectPtr const& pArray)
{
    // An empty array gives an empty string, which the test of a new font relies on.
    std::string text;
    for (int i = 0; i < pArray->GetSize(); ++i) {
        PDF::CObjectPtr const p = pArray->GetAt(i);
        if (!text.empty())
            text += ' ';
        // Reals are cut to whole numbers before the "r" is added, so 500 as a real reads "500r",
        // and a fraction would not show. The mark is what tells a written real from an integer of
        // the same value.
        if (p->IsInteger())
            text += std::to_string(p->GetIntegerValue());
        else if (p->IsReal())
            text += std::to_string(static_cast<int>(p->GetRealValue())) + "r";
        else if (p->IsName())
            text += std::string("/") + p->GetName();
        else
            text += "?";
    }
    return text;
}

// Looks the array up again through the font on each call, so the result is right whether
// AddType3Glyph changes the array in place or puts a new one in the dictionary.
std::string Differences(PDF::CObjectPtr const& pFont)
{
    return Elements(pFont->GetEntry("Encoding")->GetEntry("Differences"));
}

TEST(CreatorType3, NewFontHasItsEntriesInOrder)
{
    CNewDocument<> doc;
    PDF::CObjectPtr const pFont = NewFont(doc.creator);
    ASSERT_TRUE(RUV::IsObjectAddress(pFont.get()));
    std::vector<std::string> keys;
    // Walks the dictionary by position, not by name. Comparing the whole list then catches a wrong
    // order, a lacking key and an extra key at once.
    for (int i = pFont->GetBegin(); i != pFont->GetEnd(); i = pFont->GetNext(i))
        keys.push_back(pFont->GetKey(i));
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "BaseFont", "FontBBox", "FontMatrix", "CharProcs",
                                              "Encoding", "FirstChar", "LastChar", "Widths"}));
    EXPECT_TRUE(pFont->GetEntry("Subtype")->NameIs("Type3"));
    EXPECT_TRUE(pFont->GetEntry("BaseFont")->NameIs("Blocks"));
    // The range already spans all byte values while Widths is still empty; the array is first
    // filled when a glyph is added.
    EXPECT_EQ(pFont->GetEntry("FirstChar")->GetIntegerValue(), 0);
    EXPECT_EQ(pFont->GetEntry("LastChar")->GetIntegerValue(), 255);
    EXPECT_EQ(pFont->GetEntry("Widths")->GetSize(), 0);
    EXPECT_EQ(Differences(pFont), "");
    EXPECT_EQ(pFont->GetEntry("FontMatrix")->GetSize(), 6);
    // Index 3 is the top edge of the box, as a PDF rectangle is left, bottom, right, top.
    EXPECT_EQ(pFont->GetEntry("FontBBox")->GetAt(3)->GetRealValue(), 700);
}

TEST(CreatorType3, FirstGlyphKeepsTheFullRangeWithRealWidths)
{
    CNewDocument<> doc;
    PDF::CObjectPtr const pFont = NewFont(doc.creator);
    doc.creator.AddType3Glyph(pFont, 65, U16("A").data(), Glyph(doc.creator, "500 0 d0"), 500);
    EXPECT_TRUE(RUV::IsObjectAddress(pFont->GetEntry("CharProcs")->GetEntry("A").get()));
    EXPECT_EQ(Differences(pFont), "65 /A");
    EXPECT_EQ(pFont->GetEntry("FirstChar")->GetIntegerValue(), 0);
    EXPECT_EQ(pFont->GetEntry("LastChar")->GetIntegerValue(), 255);
    PDF::CObjectPtr const pWidths = pFont->GetEntry("Widths");
    ASSERT_EQ(pWidths->GetSize(), 256);
    // FirstChar is 0, so the index in Widths is the code itself. Only slot 65 has the glyph's 500;
    // the other 255 slots must be real zeros, not nulls or integers.
    for (int c = 0; c < 256; ++c) {
        ASSERT_TRUE(pWidths->GetAt(c)->IsReal()) << c;
        EXPECT_EQ(pWidths->GetAt(c)->GetRealValue(), c == 65 ? 500 : 0) << c;
    }
}

TEST(CreatorType3, DifferencesAreWrittenInRunsAndANameIsReplaced)
{
    CNewDocument<> doc;
    PDF::CObjectPtr const pFont = NewFont(doc.creator);
    // Code 66 goes in before 65, so the expected "65 /A /B" shows that the array is sorted by code
    // and not by the order of calls. One number serves both names because the codes are adjacent.
    doc.creator.AddType3Glyph(pFont, 66, U16("B").data(), Glyph(doc.creator, "600 0 d0"), 600);
    doc.creator.AddType3Glyph(pFont, 65, U16("A").data(), Glyph(doc.creator, "500 0 d0"), 500);
    EXPECT_EQ(Differences(pFont), "65 /A /B");
    // 200 does not follow 66, so the gap needs a number of its own before the name.
    doc.creator.AddType3Glyph(pFont, 200, U16("Z").data(), Glyph(doc.creator, "500 0 d0"), 500);
    EXPECT_EQ(Differences(pFont), "65 /A /B 200 /Z");
    // A second glyph for code 65 takes over the name and the width of that code, while the run
    // around it stays whole.
    doc.creator.AddType3Glyph(pFont, 65, U16("C").data(), Glyph(doc.creator, "700 0 d0"), 700);
    EXPECT_EQ(Differences(pFont), "65 /C /B 200 /Z");
    PDF::CObjectPtr const pProcs = pFont->GetEntry("CharProcs");
    // The old entry stays: other codes of other fonts may still name it.
    for (char const* sz : {"A", "B", "C", "Z"})
        EXPECT_TRUE(RUV::IsObjectAddress(pProcs->GetEntry(sz).get())) << sz;
    EXPECT_EQ(pFont->GetEntry("Widths")->GetAt(65)->GetRealValue(), 700);
}

// A caller's code outside one byte is refused; a dictionary from elsewhere whose
// FirstChar, LastChar or Differences lie outside 0 to 255 has those slots passed over.
TEST(CreatorType3, OutOfRangeCodesAndEntriesStayInsideTheTables)
{
    CNewDocument<> doc;
    PDF::CObjectPtr const pFont = NewFont(doc.creator);
    doc.creator.AddType3Glyph(pFont, 65, U16("A").data(), Glyph(doc.creator, "500 0 d0"), 500);
    // The capture has to start before the loop, since the count after it expects one error for
    // each of the four refused codes.
    vorlex_test::CLogCapture const log({"rudadu"}, RUV::Logging::error);
    // The values next to the byte range on both sides, and two far from it. Each refusal must
    // leave Differences, CharProcs and Widths as they were.
    for (int nCode : {-1, 256, 1 << 30, -(1 << 30)}) {
        doc.creator.AddType3Glyph(pFont, nCode, U16("X").data(), Glyph(doc.creator, "1 0 d0"), 1);
        EXPECT_EQ(Differences(pFont), "65 /A") << nCode;
        EXPECT_FALSE(RUV::IsObjectAddress(pFont->GetEntry("CharProcs")->GetEntry("X").get())) << nCode;
        EXPECT_EQ(pFont->GetEntry("Widths")->GetSize(), 256) << nCode;
    }
    EXPECT_EQ(log.Count("is not a single byte"), 4);

    // A row holds the FirstChar, LastChar and number of widths put into the font, then the range
    // expected after a glyph is added at code 10. For 250 to 260 the top is cut to 255 and the
    // start widens down to 10; for the reversed 20 to 5 only code 10 is left. The fields are long
    // long so that the lowest and highest 32-bit values can be written directly.
    struct {
        long long nFirst;
        long long nLast;
        int nWidths;
        int nNewFirst;
        int nNewLast;
    } const cases[] = {
        {-5, 300, 400, 0, 255},
        {250, 260, 11, 10, 255},
        {2147483600LL, 2147483647LL, 3, 10, 255},
        {-2147483647LL - 1, 2147483647LL, 5, 0, 255},
        {20, 5, 3, 10, 10},
    };
    for (auto const& c : cases) {
        PDF::CObjectPtr const pOther = NewFont(doc.creator);
        std::vector<PDF::CObjectPtr> widths;
        for (int i = 0; i < c.nWidths; ++i)
            widths.push_back(pdfdoctest::Int(100 + i));
        pOther->AddEntry("Widths", pdfdoctest::Array(widths));
        pOther->AddEntry("FirstChar", pdfdoctest::Int(c.nFirst));
        pOther->AddEntry("LastChar", pdfdoctest::Int(c.nLast));
        pOther->GetEntry("Encoding")->AddEntry(
            "Differences",
            pdfdoctest::Array({pdfdoctest::Int(-3), pdfdoctest::Name("m"), pdfdoctest::Name("n"), pdfdoctest::Int(254),
                               pdfdoctest::Name("p"), pdfdoctest::Name("q"), pdfdoctest::Name("r"),
                               pdfdoctest::Int(1LL << 40), pdfdoctest::Name("s"), pdfdoctest::Int(-1),
                               pdfdoctest::Name("t"), pdfdoctest::Name("u")}));
        // In the array above, m and n fall on -3 and -2 and are dropped. p and q take 254 and 255,
        // and r at 256 is dropped, as is s at the huge code. t falls on -1 and is dropped, which
        // puts u at 0. With the new glyph at 10 this reads "0 /u 10 /ten 254 /p /q".
        doc.creator.AddType3Glyph(pOther, 10, U16("ten").data(), Glyph(doc.creator, "1 0 d0"), 1);
        EXPECT_EQ(Differences(pOther), "0 /u 10 /ten 254 /p /q") << c.nFirst;
        EXPECT_EQ(pOther->GetEntry("FirstChar")->GetIntegerValue(), c.nNewFirst) << c.nFirst;
        EXPECT_EQ(pOther->GetEntry("LastChar")->GetIntegerValue(), c.nNewLast) << c.nFirst;
        // Both ends count: 10 to 255 needs 246 widths, and 10 to 10 needs one.
        EXPECT_EQ(pOther->GetEntry("Widths")->GetSize(), c.nNewLast - c.nNewFirst + 1) << c.nFirst;
    }
    // Widths of codes that lie inside the table keep their place.
    PDF::CObjectPtr const pShifted = NewFont(doc.creator);
    // The widths 1 to 5 belong to codes -2 to 2, so 3, 4 and 5 are those of codes 0, 1 and 2.
    // Adding code 4 fills the gap at 3 with a real zero. The old entries stay integers, which the
    // text form shows by the absent "r".
    pShifted->AddEntry("FirstChar", pdfdoctest::Int(-2));
    pShifted->AddEntry("LastChar", pdfdoctest::Int(2));
    pShifted->AddEntry("Widths", pdfdoctest::Array({pdfdoctest::Int(1), pdfdoctest::Int(2), pdfdoctest::Int(3),
                                                    pdfdoctest::Int(4), pdfdoctest::Int(5)}));
    doc.creator.AddType3Glyph(pShifted, 4, U16("four").data(), Glyph(doc.creator, "1 0 d0"), 9);
    EXPECT_EQ(Elements(pShifted->GetEntry("Widths")), "3 4 5 0r 9r");
    EXPECT_EQ(pShifted->GetEntry("FirstChar")->GetIntegerValue(), 0);
}

// The written font draws and reads back as the peers see it.
TEST(CreatorType3, WrittenFontIsDrawnAndReadByThePeers)
{
    if (!HavePeers() || !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("pdftotext") ||
        !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf, poppler or mutool missing";
    CNewDocument<> doc;
    PDF::CCreator& creator = doc.creator;
    PDF::CObjectPtr const pFont = NewFont(creator);
    // The d1 operator gives the advance and the box of the glyph, and the shape takes the text
    // colour. B is a full box, A a lower and narrower one.
    creator.AddType3Glyph(pFont, 66, U16("B").data(), Glyph(creator, "600 0 0 0 500 700 d1 0 0 500 700 re f"), 600);
    creator.AddType3Glyph(pFont, 65, U16("A").data(), Glyph(creator, "500 0 0 0 400 700 d1 0 0 400 350 re f"), 500);
    PDF::CObjectPtr const pPage = creator.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
    pPage->AddEntry("Resources", pdfdoctest::Dict({{"Font", pdfdoctest::Dict({{"F1", pFont}})}}));
    // Codes 65, 66, 66, 65 advance 500 + 600 + 600 + 500 = 2200 units, or 158.4 points at size 72,
    // so the text from x = 100 stays on the page.
    pPage->AddEntry("Contents", Glyph(creator, "BT /F1 72 Tf 100 400 Td (ABBA) Tj ET"));
    std::string const path = doc.Write("type3.pdf");
    SCOPED_TRACE(path);
    ExpectClean(path);

    // Error output is joined to the text, so a warning from pdftotext also breaks the exact match.
    // The form feed is its page end.
    EXPECT_EQ(RunCommand("pdftotext -raw " + ShellQuote(path) + " - 2>&1"), "ABBA\n\f");
    std::string const mu = RunCommand("mutool draw -q -F txt " + ShellQuote(path) + " 2>&1");
    EXPECT_NE(mu.find("ABBA"), std::string::npos) << mu;
    // Four glyphs of ink: the filled boxes cover the page where the text stands.
    std::string const pgm = vorlex_test::ScratchPath("creator-type3");
    RunCommand("pdftoppm -r 10 -gray " + ShellQuote(path) + " " + ShellQuote(pgm));
    std::string const image = vorlex_test::ReadFile(pgm + "-1.pgm");
    ASSERT_GT(image.size(), 100u);
    int nDark = 0;
    // At 10 dpi a page of 612 by 792 points is 85 by 110 pixels of one byte each. Counting back
    // from the end of the file skips the PGM header without parsing it.
    for (size_t i = image.size() - 85 * 110; i < image.size(); ++i)
        nDark += static_cast<unsigned char>(image[i]) < 128;
    // B covers 5 by 7 pixels and A 4 by 3.5, so the four glyphs come to about 98. The low limit
    // leaves room for smoothed edges.
    EXPECT_GT(nDark, 20);
}

} // namespace
