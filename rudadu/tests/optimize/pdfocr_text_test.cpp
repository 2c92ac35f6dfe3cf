// The recognition text layer against its peers: words of hand-made results and of
// Tesseract's reading of a rendered page written onto pages of the TIFF importer; the
// fonts chosen by code page with a test "fonts.ini" (Arial, TimesNewRoman and CourierNew
// as fonts-liberation2), the runs and their text matrices read back with pikepdf
// (pdftiffimport_page_check.py shows), the boxes by `pdftotext -bbox` within 1 point and
// the words equal to those of Tesseract's own PDF; the log texts and the output lines.
#include <rudadu/optimize/pdfocr.h>

#include "optimize/pdfocr_testutil.h"

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvtextstream.h>

#include <vorlex_test_env.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using ocrtest::RunCommand;
using ocrtest::ShellQuote;

namespace {

std::vector<std::string> Lines(std::string const& text, std::string const& prefix = "")
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

bool HavePeers()
{
    return ocrtest::HaveLiberation() && RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>&1").empty();
}

#define REQUIRE_PEERS()                                                                                        \
    if (!HavePeers())                                                                                          \
    GTEST_SKIP() << "needs fonts-liberation2 and /usr/bin/python3 with pikepdf"

// One page of the importer whose content the text generator writes: a W x H pixel image
// on a page of Wp x Hp points, text space as page import sets it up (the unit square
// scaled to the page, a text matrix of one point per unit, invisible text).
struct CTextPage {
    ocrtest::CImporterDoc doc;
    PDF::CPage page;
    CResources resources;
    RUV::CObjectPtr<RUV::CMemoryStream> pContent{new RUV::CMemoryStream(0, 8192)};
    std::unique_ptr<CContentGeneratorEx> pGenerator;
    double Wp;
    double Hp;

    CTextPage(double dWidth, double dHeight) : Wp(dWidth), Hp(dHeight)
    {
        page = doc.importer.CDocument::CreatePage();
        page.SetMediaBox(CRect(0, 0, Wp, Hp));
        resources = page.CreateResources();
        pGenerator = std::make_unique<CContentGeneratorEx>(&doc.importer, resources, pContent.get());
        pGenerator->Save();
        pGenerator->CTM(CTransformMatrix(Wp, 0, 0, Hp, 0, 0));
        pGenerator->TextRenderingMode(3);
        pGenerator->TextMatrix(CTransformMatrix(1.0 / Wp, 0, 0, 1.0 / Hp, 0, 0));
    }

    // Writes the element's text; the output lines when asked.
    std::string Generate(TIFF::IOcrElement& root, int W, int H, bool bOutput = false,
                         RUV::CTransformMatrix* pTransform = nullptr, int c1 = 0, int c2 = 0)
    {
        RUV::CObjectPtr<RUV::CMemoryStream> pText(new RUV::CMemoryStream(0, 8192));
        {
            RUV::CObjectPtr<RUV::CTextOutputStream> pOut(
                new RUV::CTextOutputStream(pText.get(), RUV::CTextStream::eEncodingUTF8, false,
                                           RUV::CTextStream::eLineEndingLF));
            COcrTextGenerator generator(&doc.importer, false);
            EXPECT_TRUE(generator.GenerateText(*pGenerator, root, W, H, Wp, Hp, bOutput ? pOut.get() : nullptr,
                                               pTransform, c1, c2));
        }
        return pdfdoctest::Bytes(pText.get());
    }

    std::string Save(std::string const& name)
    {
        pGenerator->Restore();
        EXPECT_TRUE(pGenerator->EndStream());
        pGenerator.reset();
        pContent->Reset();
        EXPECT_TRUE(page.AddContent(pContent.get()));
        EXPECT_TRUE(doc.importer.CDocument::AddPage(page));
        return doc.Save(name);
    }
};

std::string Shows(std::string const& path)
{
    return RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdftiffimport_page_check.py") +
                      " shows " + ShellQuote(path) + " 2>&1");
}

// "show FONT size Tz a b c d e f" split into words.
// Numbers as the text output writes "%f".
std::string F(double d)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pText(new RUV::CMemoryStream(0, 256));
    {
        RUV::CObjectPtr<RUV::CTextOutputStream> pOut(new RUV::CTextOutputStream(
            pText.get(), RUV::CTextStream::eEncodingUTF8, false, RUV::CTextStream::eLineEndingLF));
        pOut->Print("%f", d);
    }
    return pdfdoctest::Bytes(pText.get());
}

std::string Tabbed(std::vector<std::string> const& fields)
{
    std::string out;
    for (std::string const& f : fields)
        out += (out.empty() ? "" : "\t") + f;
    return out + "\n";
}

std::vector<std::vector<std::string>> ShowFields(std::string const& path)
{
    std::vector<std::vector<std::string>> out;
    for (std::string const& line : Lines(Shows(path), "show ")) {
        std::istringstream in(line);
        std::vector<std::string> f;
        for (std::string w; in >> w;)
            f.push_back(w);
        out.push_back(f);
    }
    return out;
}

// pdftotext -bbox: per word its box in points, y downwards.
struct CBoxWord {
    std::string text;
    double x0, y0, x1, y1;
};

std::vector<CBoxWord> BBoxWords(std::string const& path)
{
    std::vector<CBoxWord> out;
    std::string const html = RunCommand("pdftotext -bbox " + ShellQuote(path) + " - 2>/dev/null");
    size_t pos = 0;
    while ((pos = html.find("<word ", pos)) != std::string::npos) {
        CBoxWord w{};
        std::sscanf(html.c_str() + pos, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &w.x0, &w.y0,
                    &w.x1, &w.y1);
        size_t const b = html.find('>', pos) + 1;
        size_t const e = html.find("</word>", b);
        w.text = html.substr(b, e - b);
        out.push_back(w);
        pos = e;
    }
    return out;
}

// The first character of the range that no row of the code-page table holds.
unsigned short UncoveredChar()
{
    for (unsigned c = 0x370; c < 0xFFFF; ++c)
        if (GetCodePageBits(static_cast<uint16_t>(c)) == 0)
            return static_cast<unsigned short>(c);
    return 0;
}

} // namespace

// With the core fonts installed the set is what all three cover, plus bit 24; without
// them it is empty.
TEST(OcrTextLayer, CoreFontCodePageSet)
{
    if (!ocrtest::HaveLiberation())
        GTEST_SKIP() << "needs fonts-liberation2";
    auto const fonts = ocrtest::UseTestFonts();
    CInstalledFontCollection* const pCollection = CLibrary::GetInstance()->GetInstalledFontCollection();
    uint64_t nAll = ~uint64_t{0};
    for (char16_t const* sz : {u"CourierNew", u"TimesNewRoman", u"Arial"}) {
        CInstalledFont* const pFont = pCollection->GetFont(sz);
        ASSERT_NE(pFont, nullptr) << "fonts.ini alias missing";
        nAll &= pFont->Characteristics().CodePages;
    }
    ocrtest::CImporterDoc doc;
    COcrTextGenerator generator(&doc.importer, false);
    EXPECT_EQ(generator.GetCoreFontCpr()[0], static_cast<uint32_t>(nAll) | 0x1000000u);
    EXPECT_EQ(generator.GetCoreFontCpr()[1], static_cast<uint32_t>(nAll >> 32));
    EXPECT_NE(generator.GetCoreFontCpr()[0] & 1u, 0u);
}

TEST(OcrTextLayer, CoreFontCodePageSetWithoutCoreFonts)
{
    auto const fonts = ocrtest::UseTestFonts(false);
    ocrtest::CImporterDoc doc;
    COcrTextGenerator generator(&doc.importer, false);
    EXPECT_EQ(generator.GetCoreFontCpr()[0], 0u);
    EXPECT_EQ(generator.GetCoreFontCpr()[1], 0u);
}

// GetCpr: the longest run of one code-page set, with its three log texts verbatim.
TEST(OcrTextLayer, CodePageRuns)
{
    if (!ocrtest::HaveLiberation())
        GTEST_SKIP() << "needs fonts-liberation2";
    auto const fonts = ocrtest::UseTestFonts();
    ocrtest::CImporterDoc doc;
    COcrTextGenerator generator(&doc.importer, false);
    unsigned short const cUncovered = UncoveredChar();
    ASSERT_NE(cUncovered, 0);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "No code page found for Unicode U+%04X.", cUncovered);
    std::u16string const uncovered = std::u16string(u"ab") + static_cast<char16_t>(cUncovered) + u"c";
    struct {
        char const* name;
        std::u16string text;
        int nExpected;
        char const* szLog;
    } const cases[] = {
        {"latin", u"Hello", 5, nullptr},
        {"empty", u"", 0, nullptr},
        {"uncovered", uncovered, 2, buffer},
        {"single", u"\u00e9\u0e01", 1, "Abort, text cannot be represented using single code page."},
        {"simple", u"A\u4e00", 1, "Abort, text cannot be represented using simple code page."},
    };
    for (auto const& c : cases) {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
        unsigned int cpr[2] = {7, 7};
        EXPECT_EQ(generator.GetCpr(reinterpret_cast<unsigned short const*>(c.text.c_str()), cpr), c.nExpected)
            << c.name;
        if (c.nExpected == 0) {
            EXPECT_EQ(cpr[0], 0u) << c.name;
        } else {
            EXPECT_EQ(cpr[0], GetCodePageBits(static_cast<uint16_t>(c.text[0])) &
                                  (c.nExpected > 1 ? GetCodePageBits(static_cast<uint16_t>(c.text[1])) : ~0u))
                << c.name;
        }
        EXPECT_EQ(cpr[1], 0u) << c.name;
        if (c.szLog) {
            EXPECT_EQ(log.Count(c.szLog), 1) << c.name;
        }
    }
    unsigned int untouched[2] = {7, 7};
    EXPECT_EQ(generator.GetCpr(nullptr, untouched), 0);
    EXPECT_EQ(untouched[0], 7u);
}

// A Latin word is one run in the family font by style, stretched over its box.
TEST(OcrTextLayer, FamilyFontsByStyle)
{
    REQUIRE_PEERS();
    auto const fonts = ocrtest::UseTestFonts();
    struct {
        int nFamily;
        int nStyles;
        char const* szBase;
    } const cases[] = {
        {1, 0, "LiberationSans"},       {1, 2, "LiberationSans-Bold"},       {1, 6, "LiberationSans-BoldItalic"},
        {1, 4, "LiberationSans-Italic"}, {2, 0, "LiberationMono"},           {0, 0, "LiberationSerif"},
        {7, 2, "LiberationSerif-Bold"},
    };
    int i = 0;
    for (auto const& c : cases) {
        CTextPage page(612, 792);
        std::unique_ptr<TIFF::COcrTextFragment> pWord(
            ocrtest::Fragment(u"Layer", 300, 300, 900, 400, 24, c.nFamily, c.nStyles, 0, 380));
        page.Generate(*pWord, 2550, 3300);
        std::string const path = page.Save("family" + std::to_string(i++));
        auto const shows = ShowFields(path);
        ASSERT_EQ(shows.size(), 1u) << c.szBase;
        EXPECT_EQ(shows[0][1], c.szBase);
        EXPECT_EQ(shows[0][2], "24");
        if (vorlex_test::HaveTool("pdftotext")) {
            auto const words = BBoxWords(path);
            ASSERT_EQ(words.size(), 1u) << c.szBase;
            EXPECT_EQ(words[0].text, "Layer");
            EXPECT_NEAR(words[0].x0, 300 * 72.0 / 300, 1.0) << c.szBase;
            EXPECT_NEAR(words[0].x1, 900 * 72.0 / 300, 1.0) << c.szBase;
        }
    }
}

// A Latin word followed by a character only the Symbol font has: two runs, the family
// font and then Symbol; the second run starts where the first one's share ends.
TEST(OcrTextLayer, SymbolCharacterStartsASecondRun)
{
    REQUIRE_PEERS();
    auto const fonts = ocrtest::UseTestFonts();
    CTextPage page(612, 792);
    std::unique_ptr<TIFF::COcrTextFragment> pWord(
        ocrtest::Fragment(u"abc\u2200", 300, 300, 700, 400, 20, 1, 0, 0, 380));
    page.Generate(*pWord, 2550, 3300);
    auto const shows = ShowFields(page.Save("symbol"));
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0][1], "LiberationSans");
    EXPECT_EQ(shows[1][1], "Symbol");
    // The unit square: x from 300 / 2550, then 3 of 4 shares of the box width further.
    EXPECT_NEAR(std::atof(shows[0][8].c_str()), 300.0 / 2550, 1e-4);
    EXPECT_NEAR(std::atof(shows[1][8].c_str()), (300.0 + 0.75 * 400) / 2550, 1e-4);
    EXPECT_NEAR(std::atof(shows[1][9].c_str()), (3300.0 - 380) / 3300, 1e-4);
}

// Nothing for an empty fragment, also no output line; horizontal scaling stays 1 for a
// box without width.
TEST(OcrTextLayer, EmptyFragmentAndZeroWidth)
{
    REQUIRE_PEERS();
    auto const fonts = ocrtest::UseTestFonts();
    CTextPage page(612, 792);
    std::unique_ptr<TIFF::COcrTextFragment> pEmpty(ocrtest::Fragment(u"", 300, 300, 700, 400, 20));
    EXPECT_EQ(page.Generate(*pEmpty, 2550, 3300, true), "");
    std::unique_ptr<TIFF::COcrTextFragment> pThin(ocrtest::Fragment(u"thin", 300, 300, 300, 400, 20));
    page.Generate(*pThin, 2550, 3300);
    // Hostile fields: a font size that is no number writes nothing; a count past the
    // text's end is read up to the terminator.
    std::unique_ptr<TIFF::COcrTextFragment> pNaN(ocrtest::Fragment(u"nan", 300, 500, 700, 600, std::nan("")));
    EXPECT_EQ(page.Generate(*pNaN, 2550, 3300, true), "");
    std::unique_ptr<TIFF::COcrTextFragment> pLong(ocrtest::Fragment(u"ab", 300, 700, 700, 800, 20));
    pLong->m_nCharCount = 50;
    page.Generate(*pLong, 2550, 3300);
    std::unique_ptr<TIFF::COcrTextFragment> pNoImage(ocrtest::Fragment(u"none", 300, 900, 700, 1000, 20));
    EXPECT_EQ(page.Generate(*pNoImage, 0, 3300, true), "");
    std::string const path = page.Save("empty");
    auto const shows = ShowFields(path);
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0][3], "100");
    if (vorlex_test::HaveTool("pdftotext")) {
        auto const words = BBoxWords(path);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(words[1].text, "ab");
    }
}

// A character outside the code-page table, with no current font, is logged and skipped.
TEST(OcrTextLayer, UncoveredCharacterIsSkipped)
{
    REQUIRE_PEERS();
    auto const fonts = ocrtest::UseTestFonts();
    unsigned short const c = UncoveredChar();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "No code page found for Unicode U+%04X.", c);
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
    CTextPage page(612, 792);
    std::unique_ptr<TIFF::COcrTextFragment> pWord(
        ocrtest::Fragment(std::u16string(1, static_cast<char16_t>(c)), 300, 300, 700, 400, 20));
    page.Generate(*pWord, 2550, 3300);
    EXPECT_TRUE(ShowFields(page.Save("uncovered")).empty());
    EXPECT_GE(log.Count(buffer), 1);
}

// A barcode: its value in the mono family at size 11, the baseline at the box's bottom,
// "Barcode" or "BarcodeHex" in the output line.
TEST(OcrTextLayer, BarcodesAsMonoText)
{
    REQUIRE_PEERS();
    auto const fonts = ocrtest::UseTestFonts();
    CTextPage page(612, 792);
    TIFF::COcrBarcode plain;
    plain.m_nLeft = 100;
    plain.m_nTop = 200;
    plain.m_nRight = 500;
    plain.m_nBottom = 330;
    plain.SetValue(reinterpret_cast<unsigned short const*>(u"4006381333931"));
    TIFF::COcrBarcode hex;
    hex.m_nLeft = 100;
    hex.m_nTop = 1000;
    hex.m_nRight = 300;
    hex.m_nBottom = 1100;
    hex.m_bHex = true;
    hex.SetValue(reinterpret_cast<unsigned short const*>(u"0A0B"));
    std::string out = page.Generate(plain, 2550, 3300, true);
    out += page.Generate(hex, 2550, 3300, true);
    auto const shows = ShowFields(page.Save("barcode"));
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0][1], "LiberationMono");
    EXPECT_EQ(shows[0][2], "11");
    EXPECT_NEAR(std::atof(shows[0][9].c_str()), (3300.0 - 330) / 3300, 1e-4);
    std::string const expected =
        Tabbed({"0", "0", F(11), "Barcode", "2", "1", F((3300.0 - 330) / 3300), F(100.0 / 2550),
                F((3300.0 - 200) / 3300), F(500.0 / 2550), F((3300.0 - 330) / 3300), "4006381333931"}) +
        Tabbed({"0", "0", F(11), "BarcodeHex", "2", "1", F((3300.0 - 1100) / 3300), F(100.0 / 2550),
                F((3300.0 - 1000) / 3300), F(300.0 / 2550), F((3300.0 - 1100) / 3300), "0A0B"});
    EXPECT_EQ(out, expected);
}

// The output line: the columns, the fragment's fields, the box and baseline through the
// output transformation, byte for byte.
TEST(OcrTextLayer, OutputLineFormat)
{
    REQUIRE_PEERS();
    auto const fonts = ocrtest::UseTestFonts();
    CTextPage page(612, 792);
    std::unique_ptr<TIFF::COcrTextFragment> pWord(
        ocrtest::Fragment(u"Word", 300, 600, 900, 700, 12.5, 1, 2, 0, 680));
    RUV::CTransformMatrix transform(612, 0, 0, 792, 0, 0);
    std::string const out = page.Generate(*pWord, 2550, 3300, true, &transform, 3, 7);
    std::string const expected =
        Tabbed({"3", "7", F(12.5), "Arial", "1", "2", F((3300.0 - 680) / 3300 * 792), F(300.0 / 2550 * 612),
                F((3300.0 - 600) / 3300 * 792), F(900.0 / 2550 * 612), F((3300.0 - 700) / 3300 * 792), "Word"});
    EXPECT_EQ(F(12.5), "12.5");
    EXPECT_EQ(out, expected);
}

// Turned words: the text matrix turned with the word and restored afterwards; a later run
// advances along the word's own direction.
TEST(OcrTextLayer, TurnedWords)
{
    REQUIRE_PEERS();
    auto const fonts = ocrtest::UseTestFonts();
    struct {
        int nAngle;
        // The text matrix's linear part over the page, in units of 1/Wp, 1/Hp.
        double a, b, c, d;
    } const cases[] = {
        {180, -1, 0, 0, -1},
        {90, 0, 1, -1, 0},
        {270, 0, -1, 1, 0},
    };
    for (auto const& c : cases) {
        CTextPage page(600, 800);
        std::unique_ptr<TIFF::COcrTextFragment> pWord(
            ocrtest::Fragment(u"ab\u2200", 600, 900, 1000, 1800, 20, 1, 0, c.nAngle, 300));
        page.Generate(*pWord, 2500, 3300);
        RUV::CTransformMatrix const after = page.pGenerator->GetState().m_textMatrix;
        EXPECT_NEAR(after.a, 1.0 / 600, 1e-12) << c.nAngle;
        EXPECT_NEAR(after.d, 1.0 / 800, 1e-12) << c.nAngle;
        EXPECT_EQ(after.b, 0) << c.nAngle;
        auto const shows = ShowFields(page.Save("turned" + std::to_string(c.nAngle)));
        ASSERT_EQ(shows.size(), 2u) << c.nAngle;
        // Tz scales text space x; the matrix itself is R^-1 times the saved one.
        double const a = std::atof(shows[0][4].c_str()), b = std::atof(shows[0][5].c_str());
        double const cc = std::atof(shows[0][6].c_str()), d = std::atof(shows[0][7].c_str());
        double const sx = c.b != 0 ? 1.0 / 800 : 1.0 / 600;
        double const sy = c.c != 0 ? 1.0 / 600 : 1.0 / 800;
        EXPECT_NEAR(a, c.a * sx, 1e-6) << c.nAngle;
        EXPECT_NEAR(b, c.b * sx, 1e-6) << c.nAngle;
        EXPECT_NEAR(cc, c.c * sy, 1e-6) << c.nAngle;
        EXPECT_NEAR(d, c.d * sy, 1e-6) << c.nAngle;
        // The second run starts along the word's direction: its offset from the first is
        // the text's x axis times the first run's share.
        double const dx = std::atof(shows[1][8].c_str()) - std::atof(shows[0][8].c_str());
        double const dy = std::atof(shows[1][9].c_str()) - std::atof(shows[0][9].c_str());
        double const len = std::hypot(a, b);
        EXPECT_NEAR(dx * b - dy * a, 0, 1e-9 * (1 + len)) << c.nAngle << " not along the word";
        EXPECT_GT(dx * a + dy * b, 0) << c.nAngle << " not forwards";
    }
}

// Tesseract's reading of a rendered page laid over the page image: pdftotext -bbox gives
// the result's words with their boxes within 1 point, and the same words as Tesseract's
// own invisible-text PDF.
TEST(OcrTextLayer, TesseractWordsAgainstPdftotext)
{
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("tesseract") || !vorlex_test::HaveTool("pdftotext") ||
        !vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("convert"))
        GTEST_SKIP() << "needs tesseract, pdftotext, pdftoppm and ImageMagick";
    auto const fonts = ocrtest::UseTestFonts();
    std::string const dir = vorlex_test::NewScratchFolder("tess");
    std::string const made = RunCommand("/usr/bin/python3 " +
                                        ShellQuote(vorlex_test::SourceDir() + "/pdfocr_fixtures.py") + " " +
                                        ShellQuote(dir) + " 2>&1");
    if (made.rfind("ok", 0) != 0)
        GTEST_SKIP() << made;
    int W = 0, H = 0;
    std::ifstream(dir + "/page.size") >> W >> H;
    ASSERT_GT(W, 0);

    // Lines by their key; the line's top and bottom give every word's height, its font
    // size from the ascent and descent of the line's Liberation font (hhea, of the em):
    // the first line sans, the second serif, the third mono.
    struct CWord {
        std::string key, text;
        int l, t, r, b;
    };
    std::vector<CWord> words;
    std::map<std::string, std::pair<int, int>> lines;
    std::vector<std::string> order;
    {
        std::ifstream in(dir + "/words.txt");
        for (CWord w; in >> w.key >> w.l >> w.t >> w.r >> w.b >> w.text;) {
            words.push_back(w);
            auto it = lines.find(w.key);
            if (it == lines.end()) {
                lines[w.key] = {w.t, w.b};
                order.push_back(w.key);
            } else {
                it->second.first = std::min(it->second.first, w.t);
                it->second.second = std::max(it->second.second, w.b);
            }
        }
    }
    ASSERT_GE(words.size(), 8u);
    double const aAscent[3] = {1854.0 / 2048, 1825.0 / 2048, 1705.0 / 2048};
    double const aDescent[3] = {434.0 / 2048, 443.0 / 2048, 615.0 / 2048};
    TIFF::COCRResult result;
    std::vector<TIFF::COcrTextFragment*> fragments;
    for (CWord const& w : words) {
        auto const& line = lines[w.key];
        int const nLine =
            std::min(2, static_cast<int>(std::find(order.begin(), order.end(), w.key) - order.begin()));
        double const dAscent = aAscent[nLine], dDescent = aDescent[nLine];
        double const dSize = (line.second - line.first) * 72.0 / 300 / (dAscent + dDescent);
        int const nBaseline = static_cast<int>(std::lround(line.first + dAscent * dSize * 300 / 72));
        std::u16string text(w.text.begin(), w.text.end());
        fragments.push_back(ocrtest::Fragment(text, w.l, line.first, w.r, line.second, dSize,
                                              nLine == 0 ? 1 : nLine == 1 ? 0 : 2, 0, 0, nBaseline));
    }
    ocrtest::FillResult(result, fragments);
    auto const pXml = ocrtest::ResultXml(result, W, H, 300);
    ocrtest::CImageSpec image;
    image.nWidth = W;
    image.nHeight = H;
    image.nCompression = TIFF::eLZW;
    image.samples = vorlex_test::ReadFile(dir + "/page.gray");
    ASSERT_EQ(image.samples.size(), static_cast<size_t>(W) * H);
    ocrtest::CImporterDoc doc;
    ocrtest::CTiffFile file(ocrtest::WriteTiff(image, {}, pXml.get()));
    ASSERT_NE(file.pPage, nullptr);
    ASSERT_TRUE(doc.importer.CreatePage(file.pPage, {}));
    std::string const path = doc.Save("tesseract");

    std::vector<CBoxWord> const ours = BBoxWords(path);
    ASSERT_EQ(ours.size(), words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        auto const& line = lines[words[i].key];
        EXPECT_EQ(ours[i].text, words[i].text);
        EXPECT_NEAR(ours[i].x0, words[i].l * 72.0 / 300, 1.0) << words[i].text;
        EXPECT_NEAR(ours[i].x1, words[i].r * 72.0 / 300, 1.0) << words[i].text;
        EXPECT_NEAR(ours[i].y0, line.first * 72.0 / 300, 1.0) << words[i].text;
        EXPECT_NEAR(ours[i].y1, line.second * 72.0 / 300, 1.0) << words[i].text;
    }
    std::vector<CBoxWord> const theirs = BBoxWords(dir + "/tess.pdf");
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i].text, theirs[i].text);
}
