// The extended content parser and its queue: strings joined into runs, gaps filled with
// spaces by the joining options, TJ adjustments, overprinted letters kept once, runs
// split where the text jumps back or changes state, ligatures, paths in page space,
// images with their resolution, save and restore markers, marked-content identifiers
// and optional-content conditions, and the page orientation.
#include "extract/pdftextextract_testutil.h"

#include <rudadu/font/pdffont.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using extracttest::CExtractFixture;
using extracttest::CItem;
using Strings = std::vector<std::string>;

std::string Text(std::string const& body)
{
    return "BT /F1 10 Tf " + body + " ET";
}

TEST(ContentFifo, RingKeepsOrderWhileItGrows)
{
    PDF::CContentFifo fifo(nullptr);
    EXPECT_EQ(fifo.GetCapacity(), 2);
    EXPECT_EQ(fifo.GetNewest(), nullptr);
    // Interleaved so that the ring wraps before it grows.
    int nIn = 0, nOut = 0;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3; ++i)
            fifo.ShiftIn()->m_iAnnotFlags = nIn++;
        EXPECT_EQ(fifo.ShiftOut()->m_iAnnotFlags, nOut++);
    }
    EXPECT_EQ(fifo.GetCount(), 6);
    EXPECT_EQ(fifo.GetCapacity(), 8);
    EXPECT_EQ(fifo.GetNewest()->m_iAnnotFlags, 8);
    fifo.m_MCID = 4;
    PDF::CContentFifo::CFifoEntry* p = fifo.ShiftIn();
    EXPECT_EQ(p->m_MCID, 4);
    EXPECT_EQ(p->m_iAnnotFlags, -1);
    p->m_pText = new PDF::CText(static_cast<PDF::CFont*>(nullptr));
    while (fifo.GetCount() > 1)
        EXPECT_EQ(fifo.ShiftOut()->m_iAnnotFlags, nOut++);
    // Clear deletes the queued run (ASan sees it).
    fifo.Clear();
    EXPECT_EQ(fifo.GetCount(), 0);
}

TEST(ContentParserEx, StringsJoinAndGapsBecomeSpaces)
{
    CExtractFixture f;
    struct Case {
        double gap;
        int options;
        Strings texts;
    };
    // Size 10: letters advance 5, sc = ss = 2.5; threshold 0.75, wide beyond 3.25.
    Case const cases[] = {
        {0, 8, {"ABCD"}},         {0.5, 8, {"ABCD"}},  {0.74, 8, {"ABCD"}}, {0.8, 8, {"AB CD"}},
        {3.2, 8, {"AB CD"}},      {3.3, 8, {"AB", "CD"}}, {6, 24, {"AB  CD"}}, {3.3, 16, {"AB CD"}},
        {2, 7, {"AB", "CD"}},     {0.5, 7, {"ABCD"}},
    };
    for (Case const& c : cases) {
        std::string const content =
            Text("(AB) Tj 1 0 0 1 " + std::to_string(10 + c.gap) + " 0 Tm (CD) Tj");
        EXPECT_EQ(f.Texts(content, c.options), c.texts) << c.gap << " with " << c.options;
    }
    // Strings one after the other without a move.
    EXPECT_EQ(f.Texts(Text("(AB) Tj (CD) Tj")), Strings{"ABCD"});
    // A string of spaces is never measured as a gap.
    EXPECT_EQ(f.Texts(Text("(AB) Tj 1 0 0 1 30 0 Tm ( ) Tj"), 8), Strings{"AB "});
    // Whitespace ends the run under option 4 and is not stored.
    EXPECT_EQ(f.Texts(Text("(AB CD) Tj")), (Strings{"AB", "CD"}));
    EXPECT_EQ(f.Texts(Text("(AB CD) Tj"), 8), Strings{"AB CD"});
    // A huge gap is filled with at most 10001 spaces.
    std::vector<CItem> const huge = f.Pull(Text("(AB) Tj 1 0 0 1 1000000 0 Tm (CD) Tj"), 24);
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].pText->m_nLength, 4 + 10001);
}

TEST(ContentParserEx, InsertedSpacesCountAsWork)
{
    CExtractFixture f;
    // Huge character spacing with a word spacing that leaves a space 0.2 wide: every gap
    // between two letters is 5000 spaces, 500000 for the string.
    std::string const hostile = Text("1000 Tc -1002.3 Tw (" + std::string(100, 'A') + ") Tj");
    std::vector<CItem> const items =
        f.Pull(hostile, 8, [](PDF::CContentParserEx& p) { p.SetOperatorLimit(100000); });
    size_t nChars = 0;
    for (CItem const& item : items)
        nChars += static_cast<size_t>(item.pText ? item.pText->m_nLength : 0);
    EXPECT_GT(nChars, 50000u);
    EXPECT_LT(nChars, 120000u);
    EXPECT_TRUE(f.handler.Has(0x8041051B)) << f.handler.Dump();
}

TEST(ContentParserEx, AdjustmentsOverprintAndBackwardsText)
{
    CExtractFixture f;
    // -500 at size 10 adds 5 to the advance of B: a wide gap.
    std::vector<CItem> const runs = f.Pull(Text("[(AB) -500 (CD)] TJ"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "AB");
    EXPECT_NEAR(runs[0].pText->GetAdvance(1), 10, 1e-9);
    EXPECT_EQ(f.Texts(Text("[(AB) -500 (CD)] TJ"), 24), Strings{"AB  CD"});
    // A small kerning keeps the run.
    EXPECT_EQ(f.Texts(Text("[(A) 20 (V)] TJ")), Strings{"AV"});
    // The same letter printed again over itself is kept once, with the new metrics.
    std::vector<CItem> const bold = f.Pull(Text("1 0 0 1 0 0 Tm (A) Tj 1 0 0 1 0 0 Tm (A) Tj"));
    ASSERT_EQ(bold.size(), 1u);
    EXPECT_EQ(bold[0].text, "A");
    EXPECT_NEAR(bold[0].pText->GetAdvance(0), 5, 1e-9);
    // Text moved back starts a new run.
    EXPECT_EQ(f.Texts(Text("(AB) Tj 1 0 0 1 2 0 Tm (CD) Tj")), (Strings{"AB", "CD"}));
    // A new line starts a new run; a new size under option 1 too, not without it.
    EXPECT_EQ(f.Texts(Text("(AB) Tj 0 -12 Td (CD) Tj")), (Strings{"AB", "CD"}));
    EXPECT_EQ(f.Texts(Text("(AB) Tj /F1 12 Tf (CD) Tj")), (Strings{"AB", "CD"}));
    EXPECT_EQ(f.Texts(Text("(AB) Tj /F1 12 Tf (CD) Tj"), 8), Strings{"ABCD"});
    // A new colour splits under option 2 only.
    EXPECT_EQ(f.Texts(Text("(AB) Tj 1 0 0 rg (CD) Tj")), (Strings{"AB", "CD"}));
    EXPECT_EQ(f.Texts(Text("(AB) Tj 1 0 0 rg (CD) Tj"), 8), Strings{"ABCD"});
    // A rise always splits.
    EXPECT_EQ(f.Texts(Text("(AB) Tj 3 Ts (CD) Tj"), 8), (Strings{"AB", "CD"}));
}

TEST(ContentParserEx, RunsCarryStateAndCodes)
{
    CExtractFixture f;
    std::vector<CItem> const items = f.Pull("2 0 0 2 10 20 cm " + Text("1 Tc 1 0 0 1 5 6 Tm (AB) Tj"));
    ASSERT_EQ(items.size(), 1u);
    PDF::CText& run = *items[0].pText;
    EXPECT_EQ(run.m_codes, "AB");
    EXPECT_EQ(run.m_ctm, PDF::CTransformMatrix(2, 0, 0, 2, 10, 20));
    EXPECT_EQ(run.m_textMatrix, PDF::CTransformMatrix(1, 0, 0, 1, 5, 6));
    EXPECT_NEAR(run.GetAdvance(0), 6, 1e-9);
    EXPECT_NEAR(run.GetCharWidth(0), 5, 1e-9);
    EXPECT_NEAR(run.m_dEndX, 17, 1e-9);
    // In page space: from (20, 32), 6 + 5 long, twice over.
    EXPECT_NEAR(run.GetPosition()[0].x, 20, 1e-9);
    EXPECT_NEAR(run.GetPosition()[0].y, 32, 1e-9);
    EXPECT_NEAR(run.GetWidth(), 22, 1e-9);
    EXPECT_NEAR(run.GetFontSize(), 20, 1e-9);
    EXPECT_EQ(vorlex_test::A(run.GetFontName()), "Helvetica");
}

TEST(ContentParserEx, Ligatures)
{
    CExtractFixture f;
    std::vector<CItem> const kept = f.Pull(Text("(\\200) Tj"));
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(kept[0].pText->m_nLength, 1);
    EXPECT_EQ(kept[0].pText->m_pText[0], 0xFB01);
    std::vector<CItem> const expanded =
        f.Pull(Text("(\\200\\201) Tj"), 7, [](PDF::CContentParserEx& p) { p.SetExpandLigatures(true); });
    ASSERT_EQ(expanded.size(), 1u);
    EXPECT_EQ(expanded[0].text, "fifl");
    EXPECT_NEAR(expanded[0].pText->GetCharWidth(0), 2.5, 1e-9);
    EXPECT_NEAR(expanded[0].pText->GetAdvance(0), 2.5, 1e-9);
    EXPECT_NEAR(expanded[0].pText->GetAdvance(3), 2.5, 1e-9);
}

TEST(ContentParserEx, PathsInPageSpace)
{
    CExtractFixture f;
    std::vector<CItem> const items =
        f.Pull("q 2 0 0 2 0 0 cm 10 10 m 20 20 l 1 2 3 4 5 6 c h S 0 0 5 5 re W n Q");
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].nKind, 4);
    ASSERT_EQ(items[1].nKind, 3);
    EXPECT_NE(items[1].path.find("20 20 m"), std::string::npos) << items[1].path;
    EXPECT_NE(items[1].path.find("40 40 l"), std::string::npos) << items[1].path;
    EXPECT_NE(items[1].path.find("2 4 6 8 10 12 c"), std::string::npos) << items[1].path;
    // Closed and stroked.
    EXPECT_NE(items[1].path.find("\ns\n"), std::string::npos) << items[1].path;
    ASSERT_EQ(items[2].nKind, 3);
    // Clipped, not painted.
    EXPECT_NE(items[2].path.find("W\nn\n"), std::string::npos) << items[2].path;
    EXPECT_EQ(items[2].path.find(" f"), std::string::npos) << items[2].path;
    EXPECT_EQ(items[3].nKind, 5);
}

TEST(ContentParserEx, ImagesWithResolution)
{
    std::string const image = "<< /Type /XObject /Subtype /Image /Width 100 /Height 50 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 /Length 5000 >>\nstream\n" +
                              std::string(5000, '\x80') + "\nendstream";
    CExtractFixture f("/XObject << /Im1 5 0 R >>", {image});
    std::vector<CItem> const items =
        f.Pull("q 72 0 0 36 0 0 cm /Im1 Do Q q 36 0 0 36 0 0 cm BI /W 4 /H 2 /CS /G /BPC 8 ID 12345678 EI Q");
    std::vector<CItem const*> images;
    for (CItem const& item : items)
        if (item.nKind == 2)
            images.push_back(&item);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_NEAR(images[0]->dXDPI, 100, 1e-9);
    EXPECT_NEAR(images[0]->dYDPI, 100, 1e-9);
    EXPECT_NEAR(images[1]->dXDPI, 8, 1e-9);
    EXPECT_NEAR(images[1]->dYDPI, 4, 1e-9);
}

TEST(ContentParserEx, MarkedContentAndOptionalContent)
{
    std::string const ocgs = "/OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] /D << /Order [5 0 R 6 0 R 7 0 R] >> >>";
    CExtractFixture f("/Properties << /oc3 7 0 R /md 8 0 R /any 9 0 R >>",
                      {"<< /Type /OCG /Name (one) >>", "<< /Type /OCG /Name (two) >>", "<< /Type /OCG /Name (three) >>",
                       "<< /Type /OCMD /OCGs [5 0 R 7 0 R] /P /AllOff >>", "<< /Type /OCMD /OCGs 6 0 R >>"},
                      ocgs);
    std::vector<CItem> const items = f.Pull("/OC /oc3 BDC /OC /md BDC /OC /any BDC EMC EMC EMC "
                                            "/P <</MCID 7 /X [1 2]>> BDC " +
                                            Text("(AB) Tj") + " EMC /Span <</ActualText (x)>> BDC " +
                                            Text("(CD) Tj") + " EMC");
    std::vector<std::string> got;
    for (CItem const& item : items)
        got.push_back(std::to_string(item.nKind) + ":" + item.expression + item.text +
                      (item.mcid ? "#" + std::to_string(*item.mcid) : ""));
    // The span's ActualText stands for the glyphs it covers.
    EXPECT_EQ(got, (Strings{"6:2", "6:!0 && !2", "6:1", "7:", "7:", "7:", "1:AB#7", "1:x"}));
}

TEST(ContentParserEx, VerticalCompositeText)
{
    // Identity-V: every CID advances down by its vertical displacement (DW2: -1000), the
    // glyph widths come from W. The map gives the CIDs their characters.
    std::string const cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
                             "<0000> <FFFF> endcodespacerange 1 beginbfrange <0001> <0003> <4E00> endbfrange "
                             "endcmap CMapName currentdict /CMap defineresource pop end end";
    CExtractFixture f("/Font << /F1 4 0 R /V 5 0 R >>",
                      {"<< /Type /Font /Subtype /Type0 /BaseFont /Mincho /Encoding /Identity-V /DescendantFonts [6 0 R] "
                       "/ToUnicode 8 0 R >>",
                       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Mincho /CIDSystemInfo << /Registry (Adobe) "
                       "/Ordering (Identity) /Supplement 0 >> /W [1 [500 600]] /DW 1000 /FontDescriptor 7 0 R >>",
                       "<< /Type /FontDescriptor /FontName /Mincho /Flags 4 /FontBBox [0 -100 1000 900] /ItalicAngle 0 "
                       "/Ascent 900 /Descent -100 /CapHeight 700 /StemV 80 >>",
                       "<< /Length " + std::to_string(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream"});
    std::vector<CItem> const items = f.Pull("BT /V 10 Tf 1 0 0 1 300 700 Tm <000100020003> Tj ET", 8);
    ASSERT_EQ(items.size(), 1u);
    PDF::CText& run = *items[0].pText;
    ASSERT_EQ(run.m_nLength, 3);
    EXPECT_EQ(items[0].text, "\u4E00\u4E01\u4E02");
    EXPECT_TRUE(run.IsVertical());
    PDF::CVector const* p = run.GetPosition();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p[i].x, 300, 1e-9) << i;
        EXPECT_NEAR(p[i].y, 700 - 10 * i, 1e-9) << i;
    }
    EXPECT_LT(run.GetWidth(), 0);
    EXPECT_NEAR(run.GetRotation(), -3.141592653589793 / 2, 1e-9);
    PDF::CRect box;
    run.GetBoundingBox(box, 0, 1);
    EXPECT_NEAR(box.left, 296, 1e-9);
    EXPECT_NEAR(box.right, 304, 1e-9);
    EXPECT_NEAR(box.top, 700, 1e-9);
    EXPECT_NEAR(box.bottom, 690, 1e-9);
}

TEST(ContentParserEx, PageOrientation)
{
    // Turned by 90 degrees: positions are relative to the crop box as the page shows.
    CExtractFixture f("", {}, "", "/Rotate 90 /CropBox [100 200 500 700]");
    std::vector<CItem> const items = f.Pull(Text("1 0 0 1 110 220 Tm (AB) Tj"));
    ASSERT_EQ(items.size(), 1u);
    PDF::CVector const* p = items[0].pText->GetPosition();
    // (10, 20) from the crop box's corner, turned: x = 20, y = width - 10.
    EXPECT_NEAR(p[0].x, 20, 1e-9);
    EXPECT_NEAR(p[0].y, 390, 1e-9);
    EXPECT_NEAR(items[0].pText->GetRotation(), -3.141592653589793 / 2, 1e-9);
}

TEST(ContentParserEx, WantedKindsOnlyAndEndOfContent)
{
    CExtractFixture f;
    PDF::CByteStreamPtr const pStream(new RUV::CMemoryStream("0 0 1 1 re f BT /F1 10 Tf (AB) Tj ET", 36));
    PDF::CContentParserEx parser(&f.document, pStream.get(), PDF::CRect(0, 0, 612, 792), 0);
    PDF::CExtractorContext context(&f.document, f.page.GetResources(), f.page);
    parser.SetContext(&context);
    parser.Reset(true);
    int nText = 0, nOther = 0, r = 0;
    for (int i = 0; i < 100 && r != 21; ++i) {
        parser.SetWanted(true, false, false);
        r = parser.GetNextOperator();
        (parser.GetObject() == 1 ? nText : nOther) += parser.GetObject() != 0;
        if (parser.GetObject() == 1)
            parser.GetCurrent().Clear();
    }
    EXPECT_EQ(r, 21);
    EXPECT_EQ(nText, 1);
    EXPECT_EQ(nOther, 0);
    // The context factory hands the page on.
    std::unique_ptr<PDF::CParserContext> pChild(parser.OnCreateContext(&f.document, f.page.GetResources(), &context));
    auto* pExtractor = dynamic_cast<PDF::CExtractorContext*>(pChild.get());
    ASSERT_NE(pExtractor, nullptr);
    EXPECT_EQ(pExtractor->m_Page.get(), f.page.get());
    EXPECT_FALSE(parser.OnCreate(&f.document, PDF::CObjectPtr(), PDF::CRect(), 0));
}

} // namespace
