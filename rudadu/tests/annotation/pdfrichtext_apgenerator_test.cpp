// The rich-text appearance: word boxes (leading and trailing spaces, a hyphen ending a
// word, breaks of length 1 and 2), greedy lines (a too-wide word alone, ascent and
// descent of mixed sizes), alignment and justification, the fonts of the families, the
// underline and line-through strokes, missing glyphs, and the refusals. Output is judged
// by qpdf --check, pdffonts, pdftotext -bbox (every word inside the rectangle) and mutool
// trace (glyph positions).
#include <rudadu/annotation/pdfrichtext.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/tables/pdftables.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using vorlex_test::U8;

namespace {

constexpr TPDFErrorCode c_warnRichText = 0x00418810u;

// A new plain document with one page.
struct CPlainDocument {
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    CByteStreamPtr pOutput{new RUV::CMemoryStream()};
    CPlainDocument()
    {
        EXPECT_TRUE(document.Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                                    false));
        pdfdoctest::AddPage(document);
    }
};

// One generation of the rich text into the rectangle.
struct CLayout {
    CPlainDocument doc;
    vorlex_test::U16 rc;
    vorlex_test::U16 ds;
    CRichTextParser parser;
    CObjectPtr pResources{new CDictionaryObject()};
    RUV::CObjectPtr<RUV::CMemoryStream> pStream{new RUV::CMemoryStream()};
    CRichTextAPGenerator* pGenerator = nullptr;
    bool bResult = false;
    std::string content;

    CLayout(std::string const& rcText, std::string const& dsText, CRect const& rect)
        : rc(U8(rcText)), ds(U8(dsText))
    {
        parser.SetRC(rc.c_str());
        parser.SetDS(ds.c_str());
        EXPECT_TRUE(parser.Parse(&doc.handler)) << doc.handler.Dump();
        pGenerator = new CRichTextAPGenerator(&doc.document, pResources, pStream.get(), &parser, false);
        bResult = pGenerator->GenerateRichTextAP(rect);
        content = pdfdoctest::Bytes(pStream.get());
    }
    ~CLayout() { delete pGenerator; }
    CLayout(CLayout const&) = delete;
    CLayout& operator=(CLayout const&) = delete;

    CRichTextAPGenerator& G() { return *pGenerator; }
    // The characters of a box, as ASCII.
    std::string BoxText(size_t i) const
    {
        CWordBox const& box = pGenerator->GetWordBoxes()[i];
        int const n = box.GetLength(7) + box.m_nBreakLength;
        std::string s;
        for (int k = 0; k < n; ++k)
            s += static_cast<char>(box.m_pText[k]);
        return s;
    }
    // The page of the content over a media box of the size given, written out.
    std::string Write(std::string const& name, double w = 612, double h = 792)
    {
        CObjectPtr const pPage = doc.document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
        RUV::CObjectPtr<RUV::CMemoryStream> const pData(
            new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
        CObjectPtr const pContents = doc.document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        pContents->Encode(pData.get(), "FlateDecode", CObjectPtr());
        pPage->AddEntry("Contents", pContents);
        pPage->AddEntry("Resources", pResources);
        pPage->AddEntry("MediaBox", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0),
                                                       pdfdoctest::Int(static_cast<long long>(w)),
                                                       pdfdoctest::Int(static_cast<long long>(h))}));
        EXPECT_TRUE(doc.document.Close()) << doc.handler.Dump();
        std::string const path = vorlex_test::ScratchPath("richtext-" + name + ".pdf");
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(doc.pOutput.get()));
        return path;
    }
};

bool HaveTools()
{
    for (char const* sz : {"qpdf", "pdftotext", "pdffonts", "mutool"})
        if (!vorlex_test::HaveTool(sz))
            return false;
    return true;
}

// The words pdftotext -bbox finds: text and box in page space (y up).
struct SWord {
    std::string text;
    double x0, y0, x1, y1;
};

std::vector<SWord> Words(std::string const& path, double dPageHeight)
{
    std::string const out = RunCommand("pdftotext -bbox " + ShellQuote(path) + " - 2>&1");
    std::vector<SWord> words;
    std::regex const word("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)<");
    for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it) {
        SWord w;
        w.x0 = std::stod((*it)[1]);
        w.y1 = dPageHeight - std::stod((*it)[2]);
        w.x1 = std::stod((*it)[3]);
        w.y0 = dPageHeight - std::stod((*it)[4]);
        w.text = (*it)[5];
        words.push_back(w);
    }
    return words;
}

// The glyph origins mutool trace shows, spaces left out, in order.
struct SGlyph {
    std::string font;
    double x, y;
    char c;
};

std::vector<SGlyph> Glyphs(std::string const& path)
{
    std::string const out = RunCommand("mutool trace " + ShellQuote(path) + " 2>&1");
    std::vector<SGlyph> glyphs;
    std::regex const span("<span font=\"([^\"]*)\"");
    std::regex const glyph("<g unicode=\"(.)\"[^>]*x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\"");
    std::string font;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, span))
            font = m[1];
        else if (std::regex_search(line, m, glyph) && m[1].str() != " ")
            glyphs.push_back({font, std::stod(m[2]), std::stod(m[3]), m[1].str()[0]});
    }
    return glyphs;
}

std::string Fonts(std::string const& path)
{
    return RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
}

} // namespace

TEST(PdfRichTextAPGenerator, WordBoxes)
{
    struct SCase {
        char const* szText;
        // Per box: its characters, leading, word and trailing counts, break length.
        std::vector<std::string> texts;
        std::vector<std::vector<int>> counts;
    };
    SCase const cases[] = {
        {"  two words ", {"  two ", "words "}, {{2, 3, 1, 0}, {0, 5, 1, 0}}},
        {"well-known", {"well-", "known"}, {{0, 5, 0, 0}, {0, 5, 0, 0}}},
        {"a&#13;&#10;b&#13;c&#10;", {"a\r\n", "b\r", "c\n"}, {{0, 1, 0, 2}, {0, 1, 0, 1}, {0, 1, 0, 1}}},
        {"end  &#10;x", {"end  \n", "x"}, {{0, 3, 2, 1}, {0, 1, 0, 0}}},
        {"&#10;&#10;", {"\n", "\n"}, {{0, 0, 0, 1}, {0, 0, 0, 1}}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szText);
        CLayout layout(std::string("<body>") + c.szText + "</body>", "", CRect(0, 0, 300, 200));
        ASSERT_TRUE(layout.bResult);
        auto const& boxes = layout.G().GetWordBoxes();
        ASSERT_EQ(boxes.size(), c.texts.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(layout.BoxText(i), c.texts[i]);
            EXPECT_EQ(boxes[i].m_nLeadingCount, c.counts[i][0]);
            EXPECT_EQ(boxes[i].m_nWordCount, c.counts[i][1]);
            EXPECT_EQ(boxes[i].m_nTrailingCount, c.counts[i][2]);
            EXPECT_EQ(boxes[i].m_nBreakLength, c.counts[i][3]);
            EXPECT_EQ(boxes[i].m_bBreak != 0, c.counts[i][3] != 0);
        }
    }
    // Widths: Helvetica 12 has a space of 3.336 and an "a" of 6.672.
    CLayout layout("<body> a </body>", "", CRect(0, 0, 300, 200));
    CWordBox const& box = layout.G().GetWordBoxes()[0];
    EXPECT_NEAR(box.m_dLeadingWidth, 3.336, 1e-9);
    EXPECT_NEAR(box.m_dWordWidth, 6.672, 1e-9);
    EXPECT_NEAR(box.m_dTrailingWidth, 3.336, 1e-9);
    EXPECT_NEAR(box.GetWidth(7), 13.344, 1e-9);
    EXPECT_EQ(box.GetLength(5), 2);
    EXPECT_EQ(box.m_pFont, &g_StandardFont[4]);
}

TEST(PdfRichTextAPGenerator, LinesAndTheirHeights)
{
    // 12-point Helvetica: 14.46 high.
    {
        CLayout layout("<body>x</body>", "", CRect(0, 0, 100, 100));
        ASSERT_EQ(layout.G().GetLineInfos().size(), 1u);
        CRichTextAPGenerator::CLineInfo const& line = layout.G().GetLineInfos()[0];
        EXPECT_NEAR(line.m_dAscent - line.m_dDescent, 14.46, 1e-9);
        EXPECT_NEAR(line.m_dAscent, 10.296, 1e-9);
        EXPECT_FALSE(line.m_bBreak);
    }
    // Mixed sizes: the larger ascent and the lower descent.
    {
        CLayout layout("<body><span style='font-size:10pt'>small </span><span style='font-size:20pt'>large</span>"
                       "</body>",
                       "", CRect(0, 0, 300, 100));
        ASSERT_EQ(layout.G().GetLineInfos().size(), 1u);
        CRichTextAPGenerator::CLineInfo const& line = layout.G().GetLineInfos()[0];
        EXPECT_NEAR(line.m_dAscent, 0.718 * 20 + 0.14 * 20, 1e-9);
        EXPECT_NEAR(line.m_dDescent, -0.207 * 20 - 0.14 * 20, 1e-9);
    }
    // Greedy breaking: 40 points of room (44 wide less the margins) take "aaa aaa"
    // (33.36 wide in 8-point boxes of 6.672 a letter? no: 12 point) only as far as they fit.
    {
        // Each "aa" is 13.344 wide, a space 3.336: "aa aa" is 30.024, "aa aa aa" 46.704.
        CLayout layout("<body>aa aa aa aa</body>", "", CRect(0, 0, 44, 100));
        auto const& lines = layout.G().GetLineInfos();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].m_iFirst, 0);
        EXPECT_EQ(lines[0].m_iLast, 1);
        EXPECT_NEAR(lines[0].m_dFreeWidth, 40 - 30.024, 1e-9);
        EXPECT_EQ(lines[1].m_iFirst, 2);
        EXPECT_EQ(lines[1].m_iLast, 3);
    }
    // A word wider than the room stands alone with a negative free width.
    {
        CLayout layout("<body>a wordthatistoolong b</body>", "", CRect(0, 0, 50, 100));
        auto const& lines = layout.G().GetLineInfos();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1].m_iFirst, 1);
        EXPECT_EQ(lines[1].m_iLast, 1);
        EXPECT_LT(lines[1].m_dFreeWidth, 0);
    }
    // A break ends the line; the text after a final line feed adds no line.
    {
        CLayout layout("<body>a<br/>b<br/></body>", "", CRect(0, 0, 300, 100));
        auto const& lines = layout.G().GetLineInfos();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0].m_bBreak);
        EXPECT_TRUE(lines[1].m_bBreak);
    }
}

TEST(PdfRichTextAPGenerator, FontsOfTheFamilies)
{
    struct SCase {
        int32_t iFamily;
        bool bBold;
        bool bItalic;
        char const* szFont;
    };
    SCase const cases[] = {
        {0, false, false, "Helvetica"},        {0, true, false, "Helvetica-Bold"},
        {0, false, true, "Helvetica-Oblique"}, {0, true, true, "Helvetica-BoldOblique"},
        {1, false, false, "Times-Roman"},      {1, true, false, "Times-Bold"},
        {1, false, true, "Times-Italic"},      {1, true, true, "Times-BoldItalic"},
        {2, false, false, "Courier"},          {2, true, true, "Courier"},
        {3, true, false, "Symbol"},            {4, false, true, "ZapfDingbats"},
    };
    for (SCase const& c : cases) {
        CRichTextStyle style;
        style.m_iFamily = c.iFamily;
        style.m_bBold = c.bBold;
        style.m_bItalic = c.bItalic;
        CStandardFont const* const pFont = CRichTextAPGenerator::FontOf(style);
        ASSERT_NE(pFont, nullptr);
        EXPECT_EQ(vorlex_test::A(pFont->m_szName), c.szFont);
    }
    CRichTextStyle style;
    style.m_iFamily = 5;
    EXPECT_EQ(CRichTextAPGenerator::FontOf(style), nullptr);
    style.m_iFamily = -1;
    EXPECT_EQ(CRichTextAPGenerator::FontOf(style), nullptr);

    // Courier bold italic is drawn in Courier; the others as asked.
    CLayout layout("<body><span style='font-family:Courier'><b><i>mono</i></b></span> <b>bold</b> "
                   "<span style='font-family:Times'><i>it</i></span></body>",
                   "", CRect(20, 700, 400, 780));
    ASSERT_TRUE(layout.bResult);
    std::string const path = layout.Write("fonts");
    if (!HaveTools())
        GTEST_SKIP() << "qpdf, poppler or mutool missing";
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1; echo $?"), "0\n");
    std::string const fonts = Fonts(path);
    for (char const* szFont : {"Courier ", "Helvetica-Bold ", "Times-Italic "})
        EXPECT_NE(fonts.find(szFont), std::string::npos) << fonts;
    for (char const* szFont : {"Courier-Bold", "Courier-Oblique"})
        EXPECT_EQ(fonts.find(szFont), std::string::npos) << fonts;
}

TEST(PdfRichTextAPGenerator, AlignmentAndJustification)
{
    // Rectangle 100 to 300 wide (room 196 from 102), two lines of "aa aa aa ...".
    std::string const text = "aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa aa";
    struct SCase {
        char const* szAlign;
        int iAlignment;
    };
    SCase const cases[] = {{"left", 0}, {"right", 1}, {"center", 2}, {"justify", 3}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szAlign);
        CLayout layout("<body><p style='text-align:" + std::string(c.szAlign) + "'>" + text + "<br/>aa aa</p></body>",
                       "", CRect(100, 600, 300, 700));
        ASSERT_TRUE(layout.bResult);
        auto const& lines = layout.G().GetLineInfos();
        ASSERT_EQ(lines.size(), 3u);
        double const dFree0 = lines[0].m_dFreeWidth;
        double const dFree2 = lines[2].m_dFreeWidth;
        std::string const path = layout.Write(std::string("align-") + c.szAlign);
        if (!HaveTools())
            GTEST_SKIP() << "qpdf, poppler or mutool missing";
        std::vector<SGlyph> const glyphs = Glyphs(path);
        ASSERT_FALSE(glyphs.empty());
        // The first glyph of the first line and of the last line.
        double const x0 = glyphs.front().x;
        size_t iLastLine = glyphs.size() - 1;
        while (iLastLine > 0 && std::fabs(glyphs[iLastLine - 1].y - glyphs.back().y) < 0.01)
            --iLastLine;
        double const xLast = glyphs[iLastLine].x;
        double dStart0 = 102, dStart2 = 102;
        if (c.iAlignment == 1) {
            dStart0 += dFree0;
            dStart2 += dFree2;
        } else if (c.iAlignment == 2) {
            dStart0 += dFree0 / 2;
            dStart2 += dFree2 / 2;
        }
        EXPECT_NEAR(x0, dStart0, 0.01);
        EXPECT_NEAR(xLast, dStart2, 0.01);
        // The first baseline: top - 1.4 - ascent.
        EXPECT_NEAR(glyphs.front().y, 700 - 1.4 - 10.296, 0.01);
        // Justified: the first line's last glyph ends at the right margin; the line that
        // ends with a break is not stretched.
        int nFirstLine = 0;
        for (SGlyph const& g : glyphs)
            nFirstLine += std::fabs(g.y - glyphs.front().y) < 0.01 ? 1 : 0;
        SGlyph const& last0 = glyphs[static_cast<size_t>(nFirstLine) - 1];
        if (c.iAlignment == 3) {
            EXPECT_NEAR(last0.x + 6.672, 298, 0.01);
        } else if (c.iAlignment == 0) {
            EXPECT_NEAR(last0.x + 6.672, 298 - dFree0, 0.01);
        }
    }
}

TEST(PdfRichTextAPGenerator, TooLongWordAndTheRectangle)
{
    // Every word inside the rectangle, but the word too long for it, which starts left of
    // the margin when right-aligned.
    std::string const rc = "<body><p style='text-align:right'>Several short words fill the lines of this box; "
                           "then Donaudampfschifffahrtsgesellschaftskapitaen stands alone.</p></body>";
    CRect const rect(250, 500, 400, 700);
    CLayout layout(rc, "font-size: 11pt", rect);
    ASSERT_TRUE(layout.bResult);
    std::string const path = layout.Write("inside");
    if (!HaveTools())
        GTEST_SKIP() << "qpdf, poppler or mutool missing";
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1; echo $?"), "0\n");
    std::vector<SWord> const words = Words(path, 792);
    ASSERT_EQ(words.size(), 13u);
    std::string order;
    for (SWord const& w : words) {
        order += w.text + " ";
        if (w.text.find("Donau") == 0) {
            EXPECT_LT(w.x0, rect.left + 2);
            continue;
        }
        EXPECT_GE(w.x0, rect.left - 0.01) << w.text;
        EXPECT_LE(w.x1, rect.right + 0.01) << w.text;
        EXPECT_GE(w.y0, rect.bottom - 0.01) << w.text;
        EXPECT_LE(w.y1, rect.top + 0.01) << w.text;
    }
    EXPECT_NE(order.find("Several short words fill the lines of this box; then "
                         "Donaudampfschifffahrtsgesellschaftskapitaen stands alone."),
              std::string::npos)
        << order;
}

TEST(PdfRichTextAPGenerator, NoInkOutsideTheRectangle)
{
    // Mixed sizes, fonts, alignments and strokes: pdftoppm paints nothing outside the
    // rectangle (one pixel of tolerance at 72 dpi).
    std::string const rc =
        "<body><p style='text-align:center'>Centred <b>bold</b> <span style='font-size:18pt'>large</span> "
        "<span style='font-size:7pt;text-decoration:underline'>small underlined words</span></p>"
        "<p style='text-align:justify'><span style='font-family:Times;text-decoration:line-through'>Times "
        "struck through</span> and <i>italic</i> text, well-known hyphen-ated words going on and on "
        "<span style='vertical-align:3pt'>raised</span> <span style='font-family:Courier'>mono</span> end.</p>"
        "</body>";
    CRect const rect(100, 400, 300, 600);
    CLayout layout(rc, "font-size: 11pt; color:#202020", rect);
    ASSERT_TRUE(layout.bResult);
    std::string const path = layout.Write("ink", 400, 700);
    if (!HaveTools() || !vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "qpdf, poppler or mutool missing";
    std::string const out = vorlex_test::ScratchPath("richtext-ink");
    RunCommand("pdftoppm -r 72 -gray " + ShellQuote(path) + " " + ShellQuote(out));
    std::string const pgm = vorlex_test::ReadFile(out + "-1.pgm");
    ASSERT_GT(pgm.size(), 15u);
    int w = 0, h = 0, nMax = 0, nHeader = 0;
    ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &nMax, &nHeader), 3);
    ASSERT_EQ(w, 400);
    ASSERT_EQ(h, 700);
    size_t const nStart = static_cast<size_t>(nHeader) + 1;
    ASSERT_GE(pgm.size(), nStart + static_cast<size_t>(w) * h);
    int nInside = 0, nOutside = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (static_cast<unsigned char>(pgm[nStart + static_cast<size_t>(y) * w + x]) > 200)
                continue;
            // Pixel rows count from the top of the 700-point page.
            bool const bInside = x >= rect.left - 1 && x < rect.right + 1 && 700 - y <= rect.top + 1 &&
                                 700 - (y + 1) >= rect.bottom - 1;
            (bInside ? nInside : nOutside) += 1;
        }
    }
    EXPECT_GT(nInside, 500);
    EXPECT_EQ(nOutside, 0);
}

TEST(PdfRichTextAPGenerator, Decorations)
{
    // Two adjacent underlined runs of different colours: two strokes meeting where the
    // second run starts.
    {
        CLayout layout("<body><span style='text-decoration:underline;color:#ff0000'>red </span>"
                       "<span style='text-decoration:underline;color:#0000ff'>blue</span></body>",
                       "", CRect(0, 0, 300, 100));
        auto const& strokes = layout.G().GetDecorations();
        ASSERT_EQ(strokes.size(), 2u);
        EXPECT_EQ(strokes[0].m_nColor, 0x0000FFu);
        EXPECT_EQ(strokes[1].m_nColor, 0xFF0000u);
        EXPECT_DOUBLE_EQ(strokes[0].m_dEndX, strokes[1].m_dStartX);
        EXPECT_NEAR(strokes[0].m_dStartX, 2, 1e-9);
        // "red " then "blue": the second run starts after the trailing space.
        auto const& boxes = layout.G().GetWordBoxes();
        EXPECT_NEAR(strokes[1].m_dStartX, 2 + boxes[0].GetWidth(7), 1e-9);
        EXPECT_NEAR(strokes[1].m_dEndX, 2 + boxes[0].GetWidth(7) + boxes[1].m_dWordWidth, 1e-9);
        EXPECT_NE(layout.content.find("2 J"), std::string::npos) << layout.content;
        EXPECT_NE(layout.content.find("2 j"), std::string::npos) << layout.content;
    }
    // A continuous underline covers the spaces between words but not the trailing ones;
    // by words underlines each word alone.
    {
        CLayout layout("<body><span style='text-decoration:underline'>one two </span></body>", "",
                       CRect(0, 0, 300, 100));
        auto const& strokes = layout.G().GetDecorations();
        ASSERT_EQ(strokes.size(), 1u);
        auto const& boxes = layout.G().GetWordBoxes();
        EXPECT_NEAR(strokes[0].m_dEndX, 2 + boxes[0].GetWidth(7) + boxes[1].m_dWordWidth, 1e-9);
    }
    {
        CLayout layout("<body><span style='text-decoration:word'>one two</span></body>", "", CRect(0, 0, 300, 100));
        auto const& strokes = layout.G().GetDecorations();
        ASSERT_EQ(strokes.size(), 2u);
        EXPECT_EQ(strokes[0].m_nFlags, 3);
    }
    // Double underline, and a line-through at 0.6 of the x-height.
    {
        CLayout layout("<body><span style='text-decoration:underline double'>dd</span> "
                       "<span style='text-decoration:line-through'>ss</span></body>",
                       "", CRect(0, 0, 300, 100));
        auto const& strokes = layout.G().GetDecorations();
        ASSERT_EQ(strokes.size(), 2u);
        EXPECT_EQ(strokes[0].m_nFlags, 5);
        EXPECT_EQ(strokes[1].m_nFlags, 8);
        EXPECT_NEAR(strokes[1].m_dXHeight, 523 * 12 / 1000.0, 1e-9);
        double const y = strokes[0].m_dY;
        // The line widths and the segment heights in the content (6 digits).
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g w", 0.02 * 12);
        EXPECT_NE(layout.content.find(buffer), std::string::npos) << layout.content;
        std::snprintf(buffer, sizeof buffer, "%g w", 0.035 * 12);
        EXPECT_NE(layout.content.find(buffer), std::string::npos) << layout.content;
        std::snprintf(buffer, sizeof buffer, " %.6g m", y - 0.13 * 12);
        EXPECT_NE(layout.content.find(buffer), std::string::npos) << layout.content;
        std::snprintf(buffer, sizeof buffer, " %.6g m", y + 0.6 * strokes[1].m_dXHeight);
        EXPECT_NE(layout.content.find(buffer), std::string::npos) << layout.content;
        std::string const path = layout.Write("decorations");
        if (HaveTools()) {
            EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1; echo $?"), "0\n");
        }
    }
    // A box that is not underlined (here struck through) ends the continuous underline:
    // the next underlined box starts a stroke of its own.
    {
        CLayout layout("<body><span style='text-decoration:underline'>u1 </span>"
                       "<span style='text-decoration:line-through'>s </span>"
                       "<span style='text-decoration:underline'>u2</span></body>",
                       "", CRect(0, 0, 300, 100));
        auto const& strokes = layout.G().GetDecorations();
        ASSERT_EQ(strokes.size(), 3u);
        EXPECT_EQ(strokes[0].m_nFlags, 1);
        EXPECT_EQ(strokes[1].m_nFlags, 8);
        EXPECT_EQ(strokes[2].m_nFlags, 1);
        EXPECT_LT(strokes[0].m_dEndX, strokes[1].m_dStartX + 1e-9);
        EXPECT_GT(strokes[2].m_dStartX, strokes[1].m_dEndX);
    }
    // No decorations: no strokes, no graphics state saved.
    {
        CLayout layout("<body>plain</body>", "", CRect(0, 0, 300, 100));
        EXPECT_TRUE(layout.G().GetDecorations().empty());
        EXPECT_EQ(layout.content.find(" q\n"), std::string::npos);
        EXPECT_EQ(layout.content.find("\nq\n"), std::string::npos) << layout.content;
    }
}

TEST(PdfRichTextAPGenerator, RefusalsAndEmptyText)
{
    // 4 wide or less: false and nothing written.
    for (double w : {4.0, 3.5, 0.0}) {
        CLayout layout("<body>x</body>", "", CRect(0, 0, w, 100));
        EXPECT_FALSE(layout.bResult);
        EXPECT_TRUE(layout.content.empty()) << layout.content;
    }
    // A rectangle that is not finite.
    for (double d : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        CLayout other("<body>x</body>", "", CRect(0, 0, d, 100));
        EXPECT_FALSE(other.bResult);
        EXPECT_TRUE(other.content.empty()) << other.content;
    }
    // No runs: an empty text object, no decorations.
    CLayout empty("<body/>", "", CRect(0, 0, 100, 100));
    EXPECT_TRUE(empty.bResult);
    EXPECT_TRUE(empty.G().GetLineInfos().empty());
    EXPECT_NE(empty.content.find("BT"), std::string::npos) << empty.content;
    EXPECT_NE(empty.content.find("ET"), std::string::npos) << empty.content;
    EXPECT_EQ(empty.content.find("Tf"), std::string::npos) << empty.content;
}

TEST(PdfRichTextAPGenerator, MissingGlyphsAreReportedAndGenerationGoesOn)
{
    // ZapfDingbats takes its characters as codes: one above 255 has no glyph.
    CLayout layout("<body><span style='font-family:ZapfDingbats'>a&#x416;</span> after</body>", "",
                   CRect(0, 0, 300, 100));
    ASSERT_TRUE(layout.bResult);
    EXPECT_TRUE(layout.G().HasMissingGlyphs());
    vorlex_test::SRecord const* pWarning = layout.doc.handler.Find(c_warnRichText);
    ASSERT_NE(pWarning, nullptr) << layout.doc.handler.Dump();
    EXPECT_EQ(pWarning->Property("msg").find("Missing glyphs in font 'ZapfDingbats' for text: 'a"), 0u)
        << pWarning->Property("msg");
    // The run after it is still written.
    EXPECT_NE(layout.content.find("after) Tj"), std::string::npos) << layout.content;
}

TEST(PdfRichTextAPGenerator, NumbersHaveSixDigits)
{
    CLayout layout("<body><span style='font-size:7.123456789pt;color:#123456'>digits</span></body>", "",
                   CRect(0.1234567, 0.7654321, 300.1111111, 100.3333333));
    ASSERT_TRUE(layout.bResult);
    std::regex const number("[0-9]*\\.?[0-9]+");
    for (std::sregex_iterator it(layout.content.begin(), layout.content.end(), number), end; it != end; ++it) {
        std::string digits;
        for (char ch : it->str())
            if (ch != '.')
                digits += ch;
        while (!digits.empty() && digits[0] == '0')
            digits.erase(0, 1);
        EXPECT_LE(digits.size(), 6u) << it->str() << "\n" << layout.content;
    }
}
