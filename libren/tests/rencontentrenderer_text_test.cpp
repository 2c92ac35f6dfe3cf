// Text painting against pdftoppm and mutool, and the font and glyph keys as tables: the
// fixtures of ren_text_fixtures.py (standard fonts and substitutes, Symbol and
// ZapfDingbats, every rendering mode with text clips, TJ/Tc/Tw/Tz/Ts, embedded TrueType,
// bare CFF, OpenType and Type 1 programs, CID-keyed horizontal and vertical text, Type 3
// d0 and d1 glyphs) at 150 dpi through the test driver; per page our image is as close to
// the nearer peer (ImageMagick's raw PSNR) as the peers are to each other, less 1 dB, and
// to the farther one less 2.5 dB.
#include "ren_page_testdriver.h"

#include <libren/rencontentrenderer_text.h>

#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include "ren_colour_testutil.h"
#include "vorlex_test_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

double Psnr(std::string const& a, std::string const& b)
{
    std::string const text = RunCommand("compare -metric PSNR " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
    if (text.find("inf") != std::string::npos)
        return 99.0;
    return std::atof(text.c_str());
}

struct CFixture {
    std::string name;
    std::string feature;
};

std::vector<CFixture> MakeFixtures(std::string const& folder)
{
    std::string const script = vorlex_test::SourceDir() + "/ren_text_fixtures.py";
    int status = 0;
    std::string const listing =
        RunCommand(vorlex_test::Python() + " " + ShellQuote(script) + " " + ShellQuote(folder), &status);
    std::vector<CFixture> fixtures;
    if (status != 0)
        return fixtures;
    std::istringstream in(listing);
    CFixture f;
    while (in >> f.name >> f.feature)
        fixtures.push_back(f);
    return fixtures;
}

// Writes a one-page file with the content and font objects (from object 5).
void WritePdf(std::string const& path, std::string const& content, std::string const& resources,
              std::vector<std::string> const& extra)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 108] /Resources " +
                                            resources + " /Contents 4 0 R >>",
                                        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                                            "\nendstream"};
    objects.insert(objects.end(), extra.begin(), extra.end());
    std::string const out = rentest::MakePdf(objects, "%PDF-1.7\n");
    vorlex_test::WriteFile(path, out);
}

// The number of pixels darker than mid-grey.
long DarkPixels(rentest::CImage const& image)
{
    long n = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (image.rgb[i] + image.rgb[i + 1] + image.rgb[i + 2] < 3 * 128)
            ++n;
    return n;
}

rentest::CImage RenderContent(std::string const& name, std::string const& content, std::string const& resources,
                              std::vector<std::string> const& extra, bool bAntialiasing = true)
{
    std::string const folder = vorlex_test::NewScratchFolder("ren-text-unit");
    std::string const path = folder + "/" + name + ".pdf";
    WritePdf(path, content, resources, extra);
    rentest::CPageDriver driver(path);
    driver.Params().m_bTextAntialiasing = bAntialiasing;
    rentest::CImage image;
    EXPECT_TRUE(driver.IsOpen());
    EXPECT_TRUE(driver.Render(1, 150.0, image));
    return image;
}

// How far below the peers' agreement ours may fall (1 dB unless noted).
double Margin(std::string const& name)
{
    // A name of no standard font: pdftoppm condenses a bold sans to the widths, mutool takes
    // a serif, ours the bold sans the name asks for; the peers are 23 dB apart, ours 20-21
    // dB from either.
    if (name == "arial")
        return 3.5;
    return 1.0;
}

// The peers substitute the standard fonts with the URW fonts: so do we, through the
// user's fonts.ini (the test's own home), for the scope. The library reads the file at its
// first font look-up: the scope drops the library's font configuration when it writes the
// file and when it removes it, so that neither an earlier test's look-up nor this one's
// reaches the other tests of the process.
class CUrwSubstitutes {
public:
    CUrwSubstitutes()
    {
        if (char const* szHome = std::getenv("HOME")) {
            std::string const dir = std::string(szHome) + "/.vorlex/fonts";
            RunCommand("mkdir -p " + ShellQuote(dir));
            m_ini = dir + "/fonts.ini";
            vorlex_test::WriteFile(m_ini, "[Fonts]\nHelvetica=NimbusSans-Regular\nHelvetica-Bold=NimbusSans-Bold\n"
                                          "Times-Roman=NimbusRoman-Regular\nCourier-Bold=NimbusMonoPS-Bold\n"
                                          "Symbol=StandardSymbolsPS\nZapfDingbats=D050000L\n");
        }
        DropFontConfiguration();
    }
    ~CUrwSubstitutes()
    {
        if (!m_ini.empty())
            std::remove(m_ini.c_str());
        DropFontConfiguration();
    }
    CUrwSubstitutes(CUrwSubstitutes const&) = delete;
    CUrwSubstitutes& operator=(CUrwSubstitutes const&) = delete;

private:
    static void DropFontConfiguration()
    {
        PDF::CLibrary* const pLibrary = PDF::CLibrary::GetInstance();
        pLibrary->Uninitialize();
        pLibrary->Initialize();
    }

    std::string m_ini;
};

std::string const c_helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

} // namespace

TEST(RenTextKeys, GlyphSizes)
{
    struct {
        double a, b, c, d;
        unsigned size;
        long xx, xy, yx, yy;
    } const cases[] = {
        {20.8, 0, 0, 20.8, 21, 64911, 0, 0, 64911},  // the transform keeps the exact size
        {10.5, 0, 0, 10.5, 11, 62557, 0, 0, 62557},  // halves away from zero
        {-12, 0, 0, 6, 12, -65536, 0, 0, 32768},
        {0, 10, -10, 0, 10, 0, -65536, 65536, 0},    // xy takes c, yx takes b
        {0.3, 0, 0, 0.3, 0, 0, 0, 0, 0},              // rounds to 0: nothing drawn
        {3, 1, 0, 3, 3, 65536, 0, 21845, 65536},      // truncated toward zero
        {1e9, 0, 0, 1e9, 0, 0, 0, 0, 0},               // beyond any device
    };
    for (auto const& c : cases) {
        RENDOC::CGlyphSize const s = RENDOC::GetGlyphSize(c.a, c.b, c.c, c.d);
        EXPECT_EQ(s.nPixelSize, c.size) << c.a;
        if (c.size == 0)
            continue;
        EXPECT_EQ(s.xx, c.xx) << c.a;
        EXPECT_EQ(s.xy, c.xy) << c.a;
        EXPECT_EQ(s.yx, c.yx) << c.a;
        EXPECT_EQ(s.yy, c.yy) << c.a;
    }
}

TEST(RenTextKeys, KeysAndRounding)
{
    // A glyph key differs in every field it has, in value and in hash.
    RENDOC::CGlyphKey const base{36, 21, 65536, 0, 0, 65536, 2, 0, 0, false};
    RENDOC::CGlyphKeyHash const hash;
    std::vector<RENDOC::CGlyphKey> changed(10, base);
    changed[0].nGlyph = 37;
    changed[1].nPixelSize = 22;
    changed[2].xx = -65536;
    changed[3].xy = 1;
    changed[4].yx = 1;
    changed[5].yy = 65535;
    changed[6].nLoadFlags = 0;
    changed[7].nRenderMode = 2;
    changed[8].nPhase = 13;
    changed[9].bTurned = true;
    EXPECT_TRUE(base == RENDOC::CGlyphKey(base));
    for (size_t i = 0; i < changed.size(); ++i) {
        EXPECT_FALSE(changed[i] == base) << i;
        EXPECT_NE(hash(changed[i]), hash(base)) << i;
    }
    EXPECT_EQ(RENDOC::Type3GlyphKey(97, 0.024, 0, 0, 0.024), "G3,97,0.024000,0.000000,0.000000,0.024000");
    // No fixed buffer: a huge matrix entry still gives the whole key.
    std::string const huge = RENDOC::Type3GlyphKey(1, 1e300, 0, 0, 1);
    EXPECT_GT(huge.size(), 300u);
    EXPECT_EQ(huge.substr(0, 5), "G3,1,");
    std::string const name(2000, 'n');
    EXPECT_EQ(RENDOC::FaceMapKey("/usr/share/fonts/x.ttf", name), "/usr/share/fonts/x.ttf-" + name);
    EXPECT_EQ(RENDOC::RoundOrigin(10.5), 11);
    EXPECT_EQ(RENDOC::RoundOrigin(10.49), 10);
    EXPECT_EQ(RENDOC::RoundOrigin(-10.5), -10);
    EXPECT_EQ(RENDOC::RoundOrigin(1e300), INT32_MAX / 2);
    // Origins to a quarter of a pixel along the baseline (the pixel below and the phase
    // within it), to whole pixels across it.
    struct {
        double x, y;
        bool bAlongY;
        int32_t ix, iy;
        int px, py;
    } const origins[] = {
        {10.0, 20.0, false, 10, 20, 0, 0}, {10.3, 20.6, false, 10, 21, 1, 0}, {10.875, 20.124, false, 11, 20, 0, 0},
        {-0.3, -1.0, false, -1, -1, 3, 0}, {-2.5, 0.74, false, -3, 1, 2, 0},  {10.3, 20.6, true, 10, 20, 0, 2},
        {-2.5, 0.74, true, -2, 0, 0, 3},
    };
    for (auto const& o : origins) {
        RENDOC::CGlyphOrigin const g = RENDOC::PlaceGlyph(o.x, o.y, o.bAlongY);
        EXPECT_EQ(g.x, o.ix) << o.x;
        EXPECT_EQ(g.y, o.iy) << o.y;
        EXPECT_EQ(g.nPhaseX, o.px) << o.x;
        EXPECT_EQ(g.nPhaseY, o.py) << o.y;
    }
    // Larger glyphs to half a pixel (phases 0 and 2 of four) and then to whole pixels.
    struct {
        double x;
        int nPhases;
        int32_t ix;
        int px;
    } const coarse[] = {{10.3, 2, 10, 2}, {10.24, 2, 10, 0}, {10.75, 2, 11, 0}, {-0.3, 2, -1, 2},
                        {10.3, 1, 10, 0}, {10.5, 1, 11, 0},  {-2.5, 1, -2, 0},  {10.3, 3, 10, 1}};
    for (auto const& o : coarse) {
        RENDOC::CGlyphOrigin const g = RENDOC::PlaceGlyph(o.x, 5.0, false, o.nPhases);
        EXPECT_EQ(g.x, o.ix) << o.x << " " << o.nPhases;
        EXPECT_EQ(g.nPhaseX, o.px) << o.x << " " << o.nPhases;
        EXPECT_EQ(g.nPhaseY, 0) << o.x << " " << o.nPhases;
    }
    RENDOC::CGlyphOrigin const down = RENDOC::PlaceGlyph(4.0, 7.3, true, 2);
    EXPECT_EQ(down.y, 7);
    EXPECT_EQ(down.nPhaseY, 2);
    struct {
        double dSize;
        int nPhases;
    } const phases[] = {{0.0, 4}, {20.8, 4}, {23.99, 4}, {24.0, 2}, {47.9, 2}, {48.0, 1}, {500.0, 1}, {NAN, 1}};
    for (auto const& p : phases)
        EXPECT_EQ(RENDOC::GlyphPhases(p.dSize), p.nPhases) << p.dSize;
}

TEST(RenTextKeys, FontKeysOfDirectAndIndirectFonts)
{
    // Two direct fonts of one name but different dictionaries get two keys; equal ones share.
    std::string const folder = vorlex_test::NewScratchFolder("ren-text-keys");
    std::string const path = folder + "/k.pdf";
    std::string const direct = "<< /Type /Font /Subtype /Type3 /BaseFont /Same /FontMatrix [0.001 0 0 0.001 0 0] "
                               "/CharProcs << >> /FirstChar 97 /LastChar 97 /Widths [";
    WritePdf(path, "", "<< /Font << /F1 5 0 R /F2 " + direct + "1000] >> /F3 " + direct + "500] >> /F4 " + direct +
                           "1000] >> /F5 << /Type /Font /Subtype /Type3 /CharProcs << >> >> >> >>",
             {c_helvetica});
    rentest::CPageDriver driver(path);
    ASSERT_TRUE(driver.IsOpen());
    PDF::CDocument* const pDocument = driver.GetDocument();
    PDF::CObjectPtr const pFonts = pDocument->GetPage(1).GetResources()->GetEntry("Font");
    std::string keys[5];
    for (int i = 0; i < 5; ++i) {
        PDF::CFont* const pFont = PDF::CFont::Create(pDocument, pFonts->GetEntry(("F" + std::to_string(i + 1)).c_str()));
        ASSERT_NE(pFont, nullptr) << i;
        keys[i] = RENDOC::FontKey(pFont);
    }
    EXPECT_EQ(keys[0], "F5");
    EXPECT_EQ(keys[1].rfind("DSame/", 0), 0u) << keys[1];
    EXPECT_NE(keys[1], keys[2]) << "different direct dictionaries of one name";
    EXPECT_EQ(keys[1], keys[3]) << "equal direct dictionaries share";
    EXPECT_EQ(keys[4].rfind("DUnknown/", 0), 0u) << keys[4];
}

TEST(RenTextFonts, TablesOfSubstitutesAndEmbeddedPrograms)
{
    CUrwSubstitutes const urw;
    std::string const folder = vorlex_test::NewScratchFolder("ren-text-fonts");
    std::string const path = folder + "/f.pdf";
    WritePdf(path, "",
             "<< /Font << /S << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> /Z << /Type /Font /Subtype /Type1 "
             "/BaseFont /ZapfDingbats >> /H 5 0 R /N << /Type /Font /Subtype /Type1 /BaseFont /NoSuchFont-AtAll "
             "/FontDescriptor << /Type /FontDescriptor /FontName /NoSuchFont-AtAll /Flags 32 >> >> >> >>",
             {c_helvetica});
    rentest::CPageDriver driver(path);
    ASSERT_TRUE(driver.IsOpen());
    PDF::CDocument* const pDocument = driver.GetDocument();
    RENDOC::CPDFRenderer renderer(driver.Params(), pDocument);
    PDF::CPage const page = pDocument->GetPage(1);
    RENDOC::CPDFPageRenderer pageRenderer(&renderer, page);
    RENDOC::CContentRenderer content(&pageRenderer, nullptr, page.GetResources(), nullptr);
    PDF::CObjectPtr const pFonts = page.GetResources()->GetEntry("Font");
    auto const font = [&](char const* szName) {
        return content.CreateFont(PDF::CFont::Create(pDocument, pFonts->GetEntry(szName)));
    };
    struct {
        char const* szFont;
        unsigned nCode;
        bool bOne; // glyph 1, the stand-in of a miss
    } const cases[] = {
        {"S", 0x61, false}, // alpha
        {"S", 0x01, true},  // no glyph name: glyph 1, not 0
        {"S", 0x7F, true},
        {"Z", 0x33, false}, // a check mark
        {"Z", 0x02, true},
    };
    for (auto const& c : cases) {
        RENDOC::CFont* const pFont = font(c.szFont);
        ASSERT_NE(pFont, nullptr) << c.szFont;
        EXPECT_TRUE(pFont->m_bSubstituted);
        ASSERT_EQ(pFont->m_nTableCount, 256);
        uint16_t const gid = pFont->GetTableEntry(c.nCode);
        if (c.bOne)
            EXPECT_EQ(gid, 1) << c.szFont << " " << c.nCode;
        else
            EXPECT_GT(gid, 1) << c.szFont << " " << c.nCode;
    }
    // A standard font: substituted, its table by Unicode values; the cache gives it again.
    RENDOC::CFont* const pHelvetica = font("H");
    ASSERT_NE(pHelvetica, nullptr);
    EXPECT_TRUE(pHelvetica->m_bSubstituted);
    EXPECT_FALSE(pHelvetica->m_bEmbedded);
    EXPECT_NE(pHelvetica->GetTableEntry('A'), 0);
    EXPECT_EQ(pHelvetica->GetTableEntry(300), 0);
    EXPECT_EQ(font("H"), pHelvetica);
    // An unknown name still finds the nearest installed font.
    RENDOC::CFont* const pNearest = font("N");
    ASSERT_NE(pNearest, nullptr);
    EXPECT_TRUE(pNearest->m_bSubstituted);
    EXPECT_NE(pNearest->GetTableEntry('A'), 0);
}

TEST(RenTextFonts, MicrosoftSymbolCharmapOfASubstitute)
{
    if (!vorlex_test::HaveTool(vorlex_test::Python()))
        GTEST_SKIP() << "python3 missing";
    // A TrueType font with only a Microsoft symbol charmap (0xF041 for A), installed from
    // a folder of the test's own.
    std::string const folder = vorlex_test::NewScratchFolder("ren-text-symbolfont");
    std::string const script = folder + "/make.py";
    vorlex_test::WriteFile(script, R"(import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "box"])
pen = TTGlyphPen(None)
pen.moveTo((100, 0)); pen.lineTo((100, 700)); pen.lineTo((600, 700)); pen.lineTo((600, 0)); pen.closePath()
box = pen.glyph()
fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "box": box})
fb.setupHorizontalMetrics({".notdef": (500, 0), "box": (700, 100)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "VorlexSymTest", "styleName": "Regular", "psName": "VorlexSymTest"})
fb.setupCharacterMap({0xF041: "box"})
cmap = fb.font["cmap"]
for t in cmap.tables:
    t.platformID, t.platEncID = 3, 0
cmap.tables = [t for t in cmap.tables if t.format == 4]
fb.setupOS2()
fb.setupPost()
fb.save(sys.argv[1])
)");
    int status = 0;
    RunCommand(vorlex_test::Python() + " " + ShellQuote(script) + " " + ShellQuote(folder + "/VorlexSymTest.ttf"),
               &status);
    if (status != 0)
        GTEST_SKIP() << "fontTools missing";
    PDF::CLibrary::GetInstance()->GetInstalledFontCollection()->AddCustomFontDirectory(folder.c_str());

    std::string const path = folder + "/f.pdf";
    WritePdf(path, "BT /F1 60 Tf 10 20 Td (AAA) Tj ET",
             "<< /Font << /F1 << /Type /Font /Subtype /TrueType /BaseFont /VorlexSymTest /FirstChar 65 /LastChar 65 "
             "/Widths [700] /FontDescriptor << /Type /FontDescriptor /FontName /VorlexSymTest /Flags 4 >> >> >> >>",
             {});
    rentest::CPageDriver driver(path);
    ASSERT_TRUE(driver.IsOpen());
    PDF::CDocument* const pDocument = driver.GetDocument();
    RENDOC::CPDFRenderer renderer(driver.Params(), pDocument);
    PDF::CPage const page = pDocument->GetPage(1);
    RENDOC::CPDFPageRenderer pageRenderer(&renderer, page);
    RENDOC::CContentRenderer content(&pageRenderer, nullptr, page.GetResources(), nullptr);
    PDF::CFont* const pPdfFont =
        PDF::CFont::Create(pDocument, page.GetResources()->GetEntry("Font")->GetEntry("F1"));
    ASSERT_NE(pPdfFont, nullptr);
    RENDOC::CFont* const pFont = content.CreateFont(pPdfFont);
    ASSERT_NE(pFont, nullptr);
    EXPECT_TRUE(pFont->m_bSubstituted);
    EXPECT_EQ(pFont->GetTableEntry(0x41), 1) << "code 0x41 through character 0xF041";
    rentest::CImage image;
    ASSERT_TRUE(driver.Render(1, 72.0, image));
    EXPECT_GT(DarkPixels(image), 3 * 25 * 35) << "three boxes drawn";
}

TEST(RenText, ModesFillStrokeClipAndInvisible)
{
    std::vector<std::string> const fonts = {c_helvetica};
    std::string const res = "<< /Font << /F1 5 0 R >> >>";
    struct {
        char const* content;
        bool bInk;
    } const cases[] = {
        {"BT /F1 40 Tf 10 30 Td 0 Tr (HH) Tj ET", true},
        {"BT /F1 40 Tf 10 30 Td 1 Tr 0.5 w (HH) Tj ET", true},
        {"BT /F1 40 Tf 10 30 Td 3 Tr (HH) Tj ET", false},
        // Clip only: nothing painted by the text, the rectangle painted inside the glyphs.
        {"BT /F1 40 Tf 10 30 Td 7 Tr (HH) Tj ET 0 0 144 108 re f", true},
        // Th 0 paints nothing and leaves the clip alone: the rectangle covers the page.
        {"BT /F1 40 Tf 0 Tz 10 30 Td 7 Tr (HH) Tj ET 0 0 144 108 re f", true},
        // A size that rounds to 0 pixels gives an empty text clip.
        {"BT /F1 0.1 Tf 10 30 Td 7 Tr (HH) Tj ET 0 0 144 108 re f", false},
    };
    long aInk[6] = {};
    int i = 0;
    for (auto const& c : cases) {
        rentest::CImage const image = RenderContent("m" + std::to_string(i), c.content, res, fonts);
        aInk[i] = DarkPixels(image);
        EXPECT_EQ(aInk[i] > 0, c.bInk) << c.content;
        ++i;
    }
    EXPECT_GT(aInk[0], aInk[1]) << "a filled H covers more than its outline";
    EXPECT_LT(aInk[3], 144L * 108 * 150 * 150 / 72 / 72 / 2) << "the clip keeps the glyphs only";
    EXPECT_EQ(aInk[4], 300L * 225) << "Th 0: no clip";
}

TEST(RenText, MonochromeGlyphsWithoutAntialiasing)
{
    std::string const res = "<< /Font << /F1 5 0 R >> >>";
    std::string const content = "BT /F1 30 Tf 10 30 Td (Ag) Tj ET";
    auto const grays = [](rentest::CImage const& image) {
        long n = 0;
        for (unsigned char v : image.rgb)
            n += v != 0 && v != 255;
        return n;
    };
    rentest::CImage const smooth = RenderContent("aa", content, res, {c_helvetica}, true);
    rentest::CImage const mono = RenderContent("mono", content, res, {c_helvetica}, false);
    EXPECT_GT(grays(smooth), 20) << "anti-aliased edges";
    EXPECT_EQ(grays(mono), 0) << "one-bit glyphs: every pixel ink or paper";
    EXPECT_GT(DarkPixels(mono), 200);
}

// The distinct bitmaps among copies of one glyph whose origins lie 0, 0.3, 0.6 and 0.9
// pixel past whole pixels: small text keeps four phases (three of them met here), larger
// glyphs two and then one, so a 62-pixel glyph is one bitmap wherever it stands. Hinted
// glyphs (loaded at their pixel size, not oversampled) carry about the same ink.
TEST(RenText, PhasesByGlyphSizeAndHintedGlyphs)
{
    std::string const res = "<< /Font << /F1 5 0 R >> >>";
    struct {
        double dSize; // points; 150 dpi: 20.8, 31.3 and 62.5 pixels
        int nRow;     // baseline, pixels from the bottom
        size_t nDistinct;
    } const rows[] = {{10, 180, 3}, {15, 110, 2}, {30, 20, 1}};
    std::string content;
    for (auto const& r : rows)
        for (int k = 0; k < 4; ++k) {
            double const x = (20 + 70 * k + 0.3 * k) * 72.0 / 150.0, y = r.nRow * 72.0 / 150.0;
            content += "BT /F1 " + std::to_string(r.dSize) + " Tf " + std::to_string(x) + " " + std::to_string(y) +
                       " Td (o) Tj ET\n";
        }
    rentest::CImage const image = RenderContent("phases", content, res, {c_helvetica});
    ASSERT_EQ(image.nWidth, 300);
    for (auto const& r : rows) {
        std::set<std::string> bitmaps;
        int const nTop = image.nHeight - r.nRow - 45, nBottom = image.nHeight - r.nRow + 5;
        for (int k = 0; k < 4; ++k) {
            int const x0 = 20 + 70 * k - 5, x1 = x0 + 68;
            int ix0 = x1, ix1 = x0, iy0 = nBottom, iy1 = nTop;
            for (int y = std::max(0, nTop); y < nBottom; ++y)
                for (int x = x0; x < x1; ++x)
                    if (image.At(x, y)[0] < 255) {
                        ix0 = std::min(ix0, x), ix1 = std::max(ix1, x + 1);
                        iy0 = std::min(iy0, y), iy1 = std::max(iy1, y + 1);
                    }
            ASSERT_LT(ix0, ix1) << r.dSize << " " << k;
            std::string bitmap = std::to_string(ix1 - ix0) + "x" + std::to_string(iy1 - iy0) + ":";
            for (int y = iy0; y < iy1; ++y)
                for (int x = ix0; x < ix1; ++x)
                    bitmap.push_back(static_cast<char>(image.At(x, y)[0]));
            bitmaps.insert(bitmap);
        }
        EXPECT_EQ(bitmaps.size(), r.nDistinct) << r.dSize << " pt";
    }

    std::string const folder = vorlex_test::NewScratchFolder("ren-text-hinting");
    std::string const path = folder + "/h.pdf";
    WritePdf(path, "BT /F1 30 Tf 10 30 Td (Ago) Tj ET", res, {c_helvetica});
    long aInk[2] = {};
    for (bool bHinted : {false, true}) {
        rentest::CPageDriver driver(path);
        ASSERT_TRUE(driver.IsOpen());
        driver.Params().m_bNoHinting = !bHinted;
        rentest::CImage out;
        ASSERT_TRUE(driver.Render(1, 150.0, out));
        for (unsigned char v : out.rgb)
            aInk[bHinted] += 255 - v;
    }
    EXPECT_GT(aInk[0], 3L * 100 * 255);
    EXPECT_NEAR(static_cast<double>(aInk[1]) / static_cast<double>(aInk[0]), 1.0, 0.15);
}

TEST(RenText, HugeGlyphsAreFilledAsPaths)
{
    // A glyph of tens of thousands of pixels: filled from its outline, clipped to the page.
    // The stem of an I is centred in its advance (278 units in Helvetica's metrics, about
    // the same in every substitute), so the page's middle lies on the stem whichever
    // substitute the process has chosen (the first font look-up of the process decides).
    rentest::CImage const image =
        RenderContent("huge", "BT /F1 40000 Tf -5488 -100 Td (I) Tj ET", "<< /Font << /F1 5 0 R >> >>", {c_helvetica});
    EXPECT_EQ(DarkPixels(image), 300L * 225) << "the stem covers the whole page";
}

TEST(RenText, RecursiveType3GlyphEnds)
{
    // A coloured glyph whose procedure shows the same glyph of the same font.
    std::vector<std::string> const extra = {
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
        "/Widths [1000] /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length 60 >>\nstream\n1000 0 d0 0 0 500 500 re f BT /F1 1 Tf (a) Tj ET                \nendstream"};
    rentest::CImage const image = RenderContent("t3loop", "BT /F1 40 Tf 10 10 Td (aa) Tj ET",
                                                "<< /Font << /F1 5 0 R >> >>", extra);
    EXPECT_GT(DarkPixels(image), 0);
}

TEST(RenText, DirectType3FontsOfOneNameDoNotShareGlyphs)
{
    // Two direct Type 3 fonts without names: one draws a square, the other nothing.
    std::string const font1 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                              "/CharProcs << /a 5 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
                              "/LastChar 97 /Widths [1000] >>";
    std::string const font2 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                              "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
                              "/LastChar 97 /Widths [1000] >>";
    std::vector<std::string> const extra = {"<< /Length 24 >>\nstream\n1000 0 d0 0 0 1000 1000 re f\nendstream",
                                            "<< /Length 8 >>\nstream\n1000 0 d0\nendstream"};
    rentest::CImage const a = RenderContent("d1", "BT /F1 40 Tf 10 10 Td (a) Tj ET BT /F2 40 Tf 80 10 Td (a) Tj ET",
                                            "<< /Font << /F1 " + font1 + " /F2 " + font2 + " >> >>", extra);
    long left = 0, right = 0;
    for (int y = 0; y < a.nHeight; ++y)
        for (int x = 0; x < a.nWidth; ++x)
            if (a.At(x, y)[0] < 128)
                (x < a.nWidth / 2 ? left : right)++;
    EXPECT_GT(left, 1000);
    EXPECT_EQ(right, 0);
}

TEST(RenTextPeers, AgainstPdftoppmAndMutool)
{
    for (char const* szTool : {"mutool", "pdftoppm", "compare"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << szTool << " missing (mupdf-tools, poppler-utils, imagemagick)";
    if (!vorlex_test::HaveTool(vorlex_test::Python()))
        GTEST_SKIP() << "python3 missing: the fixtures are written by ren_text_fixtures.py";
    CUrwSubstitutes const urw;
    char const* const szOut = std::getenv("REN_TEXT_OUT");
    std::string const folder = szOut ? std::string(szOut) : vorlex_test::NewScratchFolder("ren-text");
    std::vector<CFixture> const fixtures = MakeFixtures(folder);
    ASSERT_FALSE(fixtures.empty()) << "the fixture script did not run";

    // Real pages: a LaTeX manual set in embedded Type 1 fonts (texlive-latex-base-doc).
    struct CPage {
        std::string name;
        std::string feature;
        std::string file;
        int nPage;
    };
    std::vector<CPage> pages;
    for (auto const& f : fixtures)
        pages.push_back({f.name, f.feature, folder + "/" + f.name + ".pdf", 1});
    std::string const manual = "/usr/share/doc/texlive-doc/latex/base/source2e.pdf";
    if (std::ifstream(manual).good())
        for (int n : {1, 7, 40})
            pages.push_back({"source2e_p" + std::to_string(n), "real_pages", manual, n});

    std::map<std::string, std::vector<std::string>> report;
    for (auto const& f : pages) {
        SCOPED_TRACE(f.name);
        std::string const base = folder + "/" + f.name;
        rentest::CPageDriver driver(f.file);
        ASSERT_TRUE(driver.IsOpen());
        rentest::CImage image;
        ASSERT_TRUE(driver.Render(f.nPage, 150.0, image));
        rentest::WritePpm(base + "-ours.ppm", image);
        int s1 = 0, s2 = 0;
        std::string const n = std::to_string(f.nPage);
        RunCommand("pdftoppm -r 150 -f " + n + " -l " + n + " -singlefile " + ShellQuote(f.file) + " " +
                       ShellQuote(base + "-poppler"),
                   &s1);
        RunCommand("mutool draw -q -r 150 -o " + ShellQuote(base + "-mupdf.png") + " " + ShellQuote(f.file) + " " + n +
                       " 2>/dev/null",
                   &s2);
        ASSERT_EQ(s1, 0);
        ASSERT_EQ(s2, 0);
        std::string const ours = base + "-ours.ppm", poppler = base + "-poppler.ppm", mupdf = base + "-mupdf.png";
        double const dPeers = Psnr(poppler, mupdf);
        double const dPoppler = Psnr(ours, poppler);
        double const dMupdf = Psnr(ours, mupdf);
        char line[320];
        std::snprintf(line, sizeof line, "%-10s ours-pdftoppm %6.2f  ours-mutool %6.2f  pdftoppm-mutool %6.2f",
                      f.name.c_str(), dPoppler, dMupdf, dPeers);
        report[f.feature].push_back(line);
        // Raw PSNR: as close to the nearer peer as the peers are to each other (30 dB where
        // they agree past it: the same outlines at sub-pixel offsets), less the margin.
        // pdftoppm takes the phase of an origin rounded down where mutool and ours round
        // it, so its glyphs stand up to a quarter pixel left of ours: the farther peer may
        // be 1.5 dB further.
        double const dGoal = std::min(dPeers, 30.0) - Margin(f.name);
        EXPECT_GE(std::max(dPoppler, dMupdf), dGoal) << line;
        EXPECT_GE(std::min(dPoppler, dMupdf), dGoal - 1.5) << line;
    }
    for (auto const& [feature, lines] : report) {
        std::printf("[%s]\n", feature.c_str());
        for (auto const& l : lines)
            std::printf("  %s\n", l.c_str());
    }
}

// Non-embedded standard fonts without any font configuration: Courier's faces, Symbol and
// Times-Bold (by its name and by its widths under another name) take their metric-
// compatible clones, as the peers draw them; a sans-serif monospace drew Courier 15 dB
// from both. pdftoppm sees the package fonts only (fontconfig over their folders).
TEST(RenTextPeers, StandardFontsTakeTheirMetricCompatibleDesign)
{
    for (char const* szTool : {"mutool", "pdftoppm", "compare"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << szTool << " missing (mupdf-tools, poppler-utils, imagemagick)";
    if (access("/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", R_OK) != 0 ||
        access("/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf", R_OK) != 0)
        GTEST_SKIP() << "fonts-urw-base35 and fonts-liberation2 (scripts/install-deps.sh) are needed";
    if (!RunCommand("fc-list : family | tr ',' '\\n' | grep -i -x -e 'times new roman' -e 'courier new' -e symbol")
             .empty())
        GTEST_SKIP() << "fonts of the standard fonts' own or Windows names are installed";
    std::string const folder = vorlex_test::NewScratchFolder("ren-text-standard");
    std::string const fcConfig = folder + "/fc.conf";
    ASSERT_TRUE(vorlex_test::WritePackageFontconfig(fcConfig, {}, folder + "/fc-cache"));
    // Times-Bold's widths of the letters, the space and the digits (codes 32 to 122).
    std::string widths;
    for (int c = 32; c <= 122; ++c) {
        static char const* const digits[] = {"zero", "one", "two", "three", "four",
                                             "five", "six", "seven", "eight", "nine"};
        std::string name = c == 32 ? "space" : c >= '0' && c <= '9' ? digits[c - '0'] : "";
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            name = std::string(1, static_cast<char>(c));
        int const w = name.empty() ? 0 : PDF::g_StandardFont[9].GetWidth(name.c_str());
        widths += std::to_string(w > 0 ? w : 0) + " ";
    }
    struct {
        char const* szName;
        std::string font;
        char const* szText;
    } const cases[] = {
        {"courier", "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>", "Quick fox"},
        {"courier-bold", "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold /Encoding /WinAnsiEncoding >>",
         "Quick fox"},
        {"courier-oblique", "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Oblique /Encoding /WinAnsiEncoding >>",
         "Quick fox"},
        {"symbol", "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>", "abgdpq SDF"},
        {"times-bold", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>",
         "Quick fox 012"},
        {"times-bold-widths",
         "<< /Type /Font /Subtype /Type1 /BaseFont /PlainSerif-Bold /Encoding /WinAnsiEncoding /FirstChar 32 "
         "/LastChar 122 /Widths [" +
             widths +
             "] /FontDescriptor << /Type /FontDescriptor /FontName /PlainSerif-Bold /Flags 34 /FontWeight 700 "
             "/ItalicAngle 0 /Ascent 683 /Descent -217 /CapHeight 676 /XHeight 461 /StemV 139 >> >>",
         "Quick fox 012"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const base = folder + "/" + c.szName;
        WritePdf(base + ".pdf", std::string("BT /F1 20 Tf 6 60 Td (") + c.szText + ") Tj ET", "<< /Font << /F1 5 0 R >> >>",
                 {c.font});
        rentest::CPageDriver driver(base + ".pdf");
        ASSERT_TRUE(driver.IsOpen());
        rentest::CImage image;
        ASSERT_TRUE(driver.Render(1, 150.0, image));
        rentest::WritePpm(base + "-ours.ppm", image);
        int s1 = 0, s2 = 0;
        RunCommand("FONTCONFIG_FILE=" + ShellQuote(fcConfig) + " pdftoppm -r 150 -singlefile " +
                       ShellQuote(base + ".pdf") + " " + ShellQuote(base + "-poppler"),
                   &s1);
        RunCommand("mutool draw -q -r 150 -o " + ShellQuote(base + "-mupdf.png") + " " + ShellQuote(base + ".pdf") +
                       " 2>/dev/null",
                   &s2);
        ASSERT_EQ(s1, 0);
        ASSERT_EQ(s2, 0);
        double const dPeers = Psnr(base + "-poppler.ppm", base + "-mupdf.png");
        double const dPoppler = Psnr(base + "-ours.ppm", base + "-poppler.ppm");
        double const dMupdf = Psnr(base + "-ours.ppm", base + "-mupdf.png");
        std::printf("%-18s ours-pdftoppm %6.2f  ours-mutool %6.2f  pdftoppm-mutool %6.2f\n", c.szName, dPoppler, dMupdf,
                    dPeers);
        // As close to the nearer peer as the peers are to each other (30 dB where they agree
        // past it), less 1 dB; Times takes Liberation Serif (Times New Roman's outlines on
        // Times' widths) before Nimbus Roman, which both peers draw: 1.3 dB further.
        bool const bTimes = std::string(c.szName).rfind("times", 0) == 0;
        EXPECT_GE(std::max(dPoppler, dMupdf), std::min(dPeers, 30.0) - (bTimes ? 2.0 : 1.0));
    }
}
