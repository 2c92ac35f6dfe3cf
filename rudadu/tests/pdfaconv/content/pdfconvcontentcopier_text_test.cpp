// The content rewriter's text operators: one-page documents made here (and by reportlab
// for an embedded TrueType font) are copied by a converter whose page hook writes the
// page content through the rewriter; font records are set up in that hook as the font
// preparation would. Checked: TJ numbers beyond the operand limit, rendering modes under
// PDF/A-1 alphas, glyph removal with exact position keeping, small adjustments, the
// output name of a font copy whose name is taken, glyphs drawn as outlines (mutool trace
// of the output's text and paths, pdftoppm renders), and the Type 3 glyph procedure
// rewriter.
#include <rudadu/pdfacontent/pdfconvcharproccopier.h>
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>

#include "document/pdfdoc_testutil.h"
#include "pdfconvcontent_testutil.h"
#include "pdfconvcontentcopier_paths_testutil.h"
#include "vorlex_test_tools.h"

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using pdfconvtest::CCodeHandler;
using pdfconvtest::CContentConverter;
using pdfconvtest::Contains;
using pdfconvtest::OnePage;
using pdfconvtest::ReadAll;
using pdfconvtest::Stream;

namespace {

constexpr char const* kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
constexpr char const* kCourier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";

// Sets records up for the fonts of the input before the page is copied.
using TSetup = std::function<void(CConverter&)>;

struct SResult {
    std::string pdf;
    std::string content;
    CObjectPtr fonts;
    std::vector<std::string> events;
    CCodeHandler handler;
};

void Convert(SResult& r, std::string const& input, TPDFCompliance compliance, TSetup const& setup = {})
{
    CContentConverter converter(&r.handler);
    bool bDone = false;
    converter.factory = [&](CConverter* pConverter, RUV::IBasicStream<unsigned char>* pContent, CRect const& rect,
                            int nRotation) {
        if (!bDone && setup) {
            bDone = true;
            setup(*pConverter);
        }
        return std::make_unique<CConverterContentCopier>(pConverter->GetInputDocument(), pContent, rect, nRotation,
                                                         pConverter->GetOutputDocument(), pConverter);
    };
    r.pdf = converter.Convert(input, compliance);
    r.events = converter.events;
    converter.Close();
    ASSERT_FALSE(r.pdf.empty());
    CCodeHandler h;
    CDocument doc(&h);
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(r.pdf.data(), r.pdf.size()));
    ASSERT_TRUE(doc.Open(pIn.get(), CTextString(), false));
    CPage page = doc.GetPage(1);
    CByteStreamPtr const pContent = page.GetContent();
    ASSERT_TRUE(pContent.IsValid());
    r.content = ReadAll(pContent.get());
}

// The input font of the page's resource name.
CFont* InputFont(CConverter& c, char const* szName)
{
    CObjectPtr const pFont =
        c.GetInputDocument()->GetPage(1)->GetEntry("Resources")->GetEntry("Font")->GetEntry(szName);
    return CFont::Create(c.GetInputDocument(), pFont);
}

// A record with a code map (identity but the given entries).
TSetup CodeMap(char const* szFont, std::vector<std::pair<int, int>> const& entries)
{
    return [=](CConverter& c) {
        CFont* const pFont = InputFont(c, szFont);
        ASSERT_NE(pFont, nullptr);
        CFontRef* const pRef = c.CreateFontRef(pFont);
        pRef->SetReencoding(true);
        for (auto const& [i, j] : entries)
            pRef->m_pReencoding[i] = j;
    };
}

std::string Shell(std::string const& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, p)) > 0)
        out.append(b, n);
    pclose(p);
    return out;
}

bool Have(char const* szTool)
{
    return std::system((std::string("command -v ") + szTool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string WriteTemp(std::string const& name, std::string const& data)
{
    std::string const dir = vorlex_test::TempDir();
    std::string const path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

// The text and path lines of mutool trace (fill_text, show glyph ..., fill_path).
std::vector<std::string> TraceLines(std::string const& pdf, std::string const& name, std::string const& filter)
{
    std::string const path = WriteTemp(name, pdf);
    std::string const trace = Shell("mutool trace " + path + " 2>/dev/null");
    std::vector<std::string> out;
    std::stringstream in(trace);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(filter) == std::string::npos)
            continue;
        line = line.substr(line.find_first_not_of(' '));
        // Positions to 1/100 (the reader's single-precision arithmetic differs in the
        // last digits between equivalent operators).
        for (char const* szKey : {" x=\"", " y=\""}) {
            size_t const p = line.find(szKey);
            if (p == std::string::npos)
                continue;
            size_t const b = p + 4;
            size_t const e = line.find('"', b);
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.2f", std::atof(line.substr(b, e - b).c_str()));
            line = line.substr(0, b) + buffer + line.substr(e);
        }
        out.push_back(line);
    }
    return out;
}

} // namespace

// Target PDF/A-1: TJ [(A) -40000 (B)] is TJ (A), a text matrix that takes the move of
// 40000 thousandths, and TJ (B); no number warning. Other targets keep the number.
TEST(PdfaContentText, TjNumbersBeyondTheLimitBecomeTextMatrixMoves)
{
    std::string const input =
        OnePage("BT /F1 10 Tf 1 0 0 1 10 50 Tm [(A) -40000 (B)] TJ ET", "<< /Font << /F1 5 0 R >> >>", {kHelvetica});
    SResult r;
    Convert(r, input, ePDFA1b);
    EXPECT_FALSE(Contains(r.content, "40000")) << r.content;
    EXPECT_TRUE(Contains(r.content, "(A)")) << r.content;
    EXPECT_TRUE(Contains(r.content, "(B)")) << r.content;
    EXPECT_EQ(r.handler.Count(0x0041831F), 0);
    // Where B stands: 10 + width of A (6.67) + 400 (the move).
    if (!Have("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    std::vector<std::string> const in = TraceLines(input, "tj_in.pdf", "<g unicode");
    std::vector<std::string> const out = TraceLines(r.pdf, "tj_out.pdf", "<g unicode");
    EXPECT_EQ(in, out);

    SResult r2;
    Convert(r2, input, ePDFA2b);
    EXPECT_TRUE(Contains(r2.content, "-40000")) << r2.content;
}

// The rendering mode under PDF/A-1 alphas: ca 0.001 with Tr 0 is written as mode 3 and
// with Tr 4 as mode 7; ca 0.5 (fill simulated) with a fill colour strokes the glyphs
// (mode 1) with 2 percent of the font size, and the mode and width come back after.
TEST(PdfaContentText, RenderingModesUnderPdfA1Alphas)
{
    struct SCase {
        char const* szAlpha;
        char const* szMode;
        char const* szExpected;
        bool bWidth;
    } const cases[] = {
        {"0.001", "0", "3 Tr", false},
        {"0.001", "4", "7 Tr", false},
        {"0.5", "0", "1 Tr", true},
    };
    for (SCase const& c : cases) {
        std::string const content = std::string("/GS1 gs 1 0 0 rg BT /F1 20 Tf 10 50 Td ") + c.szMode +
                                    " Tr (Ab) Tj ET BT /F1 20 Tf 10 90 Td (C) Tj ET";
        std::string const input = OnePage(content,
                                          "<< /Font << /F1 5 0 R >> /ExtGState << /GS1 << /Type /ExtGState /ca " +
                                              std::string(c.szAlpha) + " >> >> >>",
                                          {kHelvetica});
        SResult r;
        Convert(r, input, ePDFA1b);
        EXPECT_TRUE(Contains(r.content, c.szExpected)) << c.szAlpha << " " << c.szMode << "\n" << r.content;
        if (c.bWidth) {
            EXPECT_TRUE(Contains(r.content, "0.4 w")) << r.content;
        }
    }
}

// A code map that removes A (65 -> -1) and keeps B: (ABA) is written as TJ
// [-667 (B) -667] (the writer opens with an empty string; 667 the width of A in Helvetica), B and the end stay in place; the
// text shown elsewhere is unchanged.
TEST(PdfaContentText, RemovedGlyphsKeepThePositionsOfTheOthers)
{
    std::string const input = OnePage("BT /F1 10 Tf 20 50 Td (ABA) Tj (Z) Tj ET", "<< /Font << /F1 5 0 R >> >>",
                                      {kHelvetica});
    SResult r;
    Convert(r, input, ePDFA2b, CodeMap("F1", {{65, -1}}));
    EXPECT_TRUE(Contains(r.content, "[()-667(B)-667] TJ")) << r.content;
    EXPECT_TRUE(Contains(r.content, "(Z) Tj")) << r.content;
    if (!Have("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    std::vector<std::string> in = TraceLines(input, "rm_in.pdf", "<g unicode");
    std::vector<std::string> const out = TraceLines(r.pdf, "rm_out.pdf", "<g unicode");
    // The input's glyphs without the two A.
    std::vector<std::string> expected;
    for (std::string const& l : in)
        if (!Contains(l, "unicode=\"A\""))
            expected.push_back(l);
    EXPECT_EQ(expected, out);
}

// In the glyph-by-glyph write, adjustments of 0.5 thousandths or less are not written,
// larger ones are.
TEST(PdfaContentText, SmallAdjustmentsAreNotWritten)
{
    std::string const input = OnePage("BT /F1 10 Tf 20 50 Td [(A) 0.3 (B) -0.4 (C) 120 (D)] TJ ET",
                                      "<< /Font << /F1 5 0 R >> >>", {kHelvetica});
    SResult r;
    Convert(r, input, ePDFA2b, CodeMap("F1", {}));
    EXPECT_TRUE(Contains(r.content, "[(ABC)120(D)] TJ")) << r.content;
}

// A font copy whose output name is held by another font's copy goes under the next free
// name: a name that is not UTF-8 becomes 8 hex digits, here the literal name of a second
// font, and each text keeps its own font.
TEST(PdfaContentText, TakenFontNameGivesTheNextFreeOne)
{
    std::string digest;
    ASSERT_TRUE(CResources::GetResourceName2(digest, "F\xff"));
    std::string const input = OnePage("BT /" + digest + " 10 Tf 20 50 Td (A) Tj /F#ff 10 Tf (B) Tj ET",
                                      "<< /Font << /" + digest + " 5 0 R /F#ff 6 0 R >> >>", {kHelvetica, kCourier});
    SResult r;
    Convert(r, input, ePDFA2b);
    EXPECT_TRUE(Contains(r.content, "/" + digest + " 10 Tf")) << r.content;
    EXPECT_TRUE(Contains(r.content, "/" + digest + "1 10 Tf")) << r.content;
    CCodeHandler h;
    CDocument doc(&h);
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(r.pdf.data(), r.pdf.size()));
    ASSERT_TRUE(doc.Open(pIn.get(), CTextString(), false));
    CObjectPtr const pFonts = doc.GetPage(1)->GetEntry("Resources")->GetEntry("Font");
    EXPECT_TRUE(pFonts->GetEntry(digest.c_str())->GetEntry("BaseFont")->NameIs("Helvetica"));
    EXPECT_TRUE(pFonts->GetEntry((digest + "1").c_str())->GetEntry("BaseFont")->NameIs("Courier"));
}

// Glyphs of an embedded TrueType font (reportlab, DejaVu Sans) drawn as outlines: the
// font's record maps A to its outline; the other glyphs stay text in place and the page
// renders as the input's.
TEST(PdfaContentText, GlyphsDrawnAsOutlines)
{
    std::string const font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (std::system("/usr/bin/python3 -c 'import reportlab' 2>/dev/null") != 0 || !std::ifstream(font).good())
        GTEST_SKIP() << "reportlab or DejaVu Sans is missing";
    std::string const dir = vorlex_test::TempDir();
    std::string const script = dir + "/ttf.py";
    std::ofstream(script) << "import sys\n"
                             "from reportlab.pdfgen import canvas\n"
                             "from reportlab.pdfbase import pdfmetrics\n"
                             "from reportlab.pdfbase.ttfonts import TTFont\n"
                             "pdfmetrics.registerFont(TTFont('DV', '"
                          << font
                          << "'))\n"
                             "c = canvas.Canvas(sys.argv[1], pagesize=(200, 200), pageCompression=0)\n"
                             "c.setFont('DV', 30)\n"
                             "c.drawString(20, 80, 'BAB')\n"
                             "c.save()\n";
    std::string const inPath = dir + "/ttf_in.pdf";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + inPath).c_str()), 0);
    std::ifstream f(inPath, std::ios::binary);
    std::string const input((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    SResult r;
    Convert(r, input, ePDFA2b, [](CConverter& c) {
        CObjectPtr const pFonts = c.GetInputDocument()->GetPage(1)->GetEntry("Resources")->GetEntry("Font");
        ASSERT_TRUE(pFonts->IsDictionary());
        CFont* const pFont = CFont::Create(c.GetInputDocument(), pFonts->GetEntry("F2+0"));
        ASSERT_NE(pFont, nullptr);
        // reportlab keeps the ASCII codes of its subset.
        CFontRef* const pRef = c.CreateFontRef(pFont);
        ASSERT_GT(pRef->m_nCount, 65);
        pRef->SetReencoding(true);
        pRef->m_pReencoding[65] = -2 - 65;
    });
    EXPECT_TRUE(Contains(r.content, " m\n")) << r.content;
    EXPECT_TRUE(Contains(r.content, "h\nf\nBT\n")) << r.content;
    // Our validator: nothing but the metadata this copy does not write.
    EXPECT_EQ(paintstest::FindingMessages(r.pdf, ePDFA2b),
              "The key Metadata is required but missing.\nThe document does not conform to the requested standard.\n");
    if (!Have("mutool") || !Have("pdftoppm"))
        GTEST_SKIP() << "mutool or pdftoppm is not installed";
    std::vector<std::string> const out = TraceLines(r.pdf, "ttf_out.pdf", "<g unicode");
    ASSERT_EQ(out.size(), 2u);
    std::vector<std::string> const in = TraceLines(input, "ttf_in2.pdf", "<g unicode");
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[2]);
    // Renders at 150 dpi: PSNR of at least 35 dB.
    std::string const outPath = WriteTemp("ttf_out.pdf", r.pdf);
    std::string const a = Shell("pdftoppm -r 150 -gray " + inPath + " | tail -c +16");
    std::string const b = Shell("pdftoppm -r 150 -gray " + outPath + " | tail -c +16");
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    double dSum = 0;
    size_t nInk = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        double const d = static_cast<unsigned char>(a[i]) - static_cast<double>(static_cast<unsigned char>(b[i]));
        dSum += d * d;
        nInk += static_cast<unsigned char>(a[i]) < 128;
    }
    EXPECT_GT(nInk, 1000u);
    double const dPsnr = dSum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (dSum / static_cast<double>(a.size())));
    EXPECT_GE(dPsnr, 35.0);
}

// Type 3 glyph procedures: d0 or d1 written once; after d1 colour operators are
// dropped and no default colour space is written; after d0 colours are kept.
TEST(PdfaContentText, GlyphProcedureMetricsWrittenOnce)
{
    struct SCase {
        char const* szIn;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } const cases[] = {
        {"500 0 d0 600 0 d0 0 0 10 10 re f", {"500 0 d0"}, {"600 0 d0"}},
        {"500 0 d0 600 0 0 0 10 10 d1 0 0 10 10 re f", {"500 0 d0"}, {"d1"}},
        {"500 0 0 0 10 10 d1 1 0 0 rg 0 0 10 10 re f", {"d1", "re\nf"}, {"rg", "cs", "CS"}},
        {"500 0 0 0 10 10 d1 500 0 d0 0.5 g 0 0 10 10 re f", {"d1"}, {"d0", " g"}},
    };
    for (SCase const& c : cases) {
        std::string written;
        std::string const input = OnePage("", "<< >>", {});
        SResult r;
        Convert(r, input, ePDFA2b, [&](CConverter& conv) {
            RUV::CObjectPtr<RUV::CMemoryStream> const pIn(
                new RUV::CMemoryStream(c.szIn, std::char_traits<char>::length(c.szIn)));
            RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
            CConverterCharProcCopier copier(conv.GetInputDocument(), pIn.get(), conv.GetOutputDocument(), &conv);
            copier.SetGSInherited();
            CObjectPtr const pInRes(new CDictionaryObject());
            CObjectPtr const pOutRes(new CDictionaryObject());
            CParserContext source(conv.GetInputDocument(), pInRes);
            CGeneratorContext target(pOutRes);
            EXPECT_TRUE(copier.CopyContent(&source, &target, pOut.get(), false));
            EXPECT_TRUE(copier.IsGlyphMetricsWritten());
            pOut->Seek(0);
            written = ReadAll(pOut.get());
        });
        for (std::string const& s : c.present)
            EXPECT_TRUE(Contains(written, s)) << c.szIn << "\n" << written;
        for (std::string const& s : c.absent)
            EXPECT_FALSE(Contains(written, s)) << c.szIn << "\n" << written;
    }
}

namespace {

// A program whose glyph 0 is a compound of a square (glyph 1) and of itself.
class CSelfCompoundProgram : public CFontProgram {
public:
    CSelfCompoundProgram()
    {
        m_square.Alloc(4, 0);
        m_square.AddPoint(0, 0, ePointMove);
        m_square.AddPoint(10, 0, ePointLine);
        m_square.AddPoint(10, 10, ePointLine);
        m_square.AddPoint(0, 10, ePointLine | ePointClose);
        m_compound.Alloc(2);
        m_compound.Add(1, RUV::CTransformMatrix(1, 0, 0, 1, 1, 0));
        m_compound.Add(0, RUV::CTransformMatrix(1, 0, 0, 1, 0, 1));
    }
    int OnGetGlyphCount() const override { return 2; }
    COutline* OnGetGlyphOutline(int nGlyph, bool) override
    {
        return nGlyph == 0 ? static_cast<COutline*>(&m_compound) : nGlyph == 1 ? &m_square : nullptr;
    }
    CPath m_square;
    CCompound m_compound;
};

} // namespace

// A compound glyph that names itself draws its components down to the compare depth
// and stops; the square's contour is closed.
TEST(PdfaContentText, SelfNamingCompoundOutlineIsBounded)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
    CSelfCompoundProgram program;
    bool bPath = false;
    SResult r;
    Convert(r, OnePage("", "<< >>", {}), ePDFA2b, [&](CConverter& c) {
        CContentGeneratorEx gen(c.GetOutputDocument(), CObjectPtr(new CDictionaryObject()), pOut.get());
        GenerateOutlinePath(&gen, RUV::CTransformMatrix(), &program, bPath, program.OnGetGlyphOutline(0, false));
        PaintOutlinePath(&gen, bPath);
        gen.EndStream();
    });
    EXPECT_TRUE(bPath);
    pOut->Seek(0);
    std::string const s = ReadAll(pOut.get());
    size_t nMoves = 0;
    for (size_t p = s.find(" m\n"); p != std::string::npos; p = s.find(" m\n", p + 1))
        ++nMoves;
    EXPECT_EQ(nMoves, 16u) << s;
    EXPECT_TRUE(Contains(s, "h\nf\n")) << s;
}

// With every rendering mode, Tz and TJ adjustments under PDF/A-2 nothing changes: the
// reader's glyph and text lines (mutool trace) and the extracted text (pdftotext) are
// those of the input.
TEST(PdfaContentText, RenderingModesAndScalingTraceAsTheInput)
{
    if (!Have("mutool") || !Have("pdftotext"))
        GTEST_SKIP() << "mutool or pdftotext is not installed";
    std::string content = "0 0 1 RG 1 0 0 rg 150 Tz BT /F1 9 Tf 1 Tc 2 Tw 10 10 Td ";
    for (int tr = 0; tr < 8; ++tr)
        content += std::to_string(tr) + " Tr [(Mode ) -120.5 (" + std::to_string(tr) + ") 0.25 (x y)] TJ 0 12 Td ";
    content += "80 Tz (End) ' ET";
    std::string const input = OnePage(content, "<< /Font << /F1 5 0 R >> >>", {kHelvetica});
    SResult r;
    Convert(r, input, ePDFA2b);
    for (char const* szFilter : {"<g ", "_text", "clip"}) {
        std::vector<std::string> const in = TraceLines(input, "modes_in.pdf", szFilter);
        std::vector<std::string> const out = TraceLines(r.pdf, "modes_out.pdf", szFilter);
        EXPECT_FALSE(in.empty());
        EXPECT_EQ(in, out) << szFilter;
    }
    std::string const inPath = WriteTemp("modes_in.pdf", input);
    std::string const outPath = WriteTemp("modes_out.pdf", r.pdf);
    EXPECT_EQ(Shell("pdftotext " + inPath + " -"), Shell("pdftotext " + outPath + " -"));
}

// Stroke emulation: a font whose descriptor record has the stroke flag is filled and
// stroked with 2 percent of its size, then mode, width and dash come back.
TEST(PdfaContentText, StrokeFlagFillsAndStrokes)
{
    std::string const input = OnePage("[3] 0 d 2 w 0 1 0 rg BT /F1 20 Tf 10 50 Td (A) Tj ET 0 0 m 5 5 l S",
                                      "<< /Font << /F1 5 0 R >> >>", {kHelvetica});
    {
        SResult plain;
        Convert(plain, input, ePDFA2b);
        EXPECT_TRUE(Contains(plain.content, "[3 ] 0 d")) << plain.content;
        EXPECT_FALSE(Contains(plain.content, "Tr")) << plain.content;
    }
    CFontDescRef desc;
    desc.m_bStroke = true;
    SResult r;
    Convert(r, input, ePDFA2b, [&](CConverter& c) {
        CFontRef* const pRef = c.CreateFontRef(InputFont(c, "F1"));
        pRef->m_pDescRef = &desc;
    });
    size_t const a = r.content.find("2 Tr");
    size_t const w = r.content.find("0.4 w");
    size_t const t = r.content.find("(A) Tj");
    size_t const back = r.content.find("2 w", t);
    ASSERT_NE(a, std::string::npos) << r.content;
    ASSERT_NE(w, std::string::npos) << r.content;
    ASSERT_NE(t, std::string::npos) << r.content;
    EXPECT_LT(a, t);
    EXPECT_LT(w, t);
    EXPECT_NE(back, std::string::npos) << r.content;
    // A solid line for the glyphs, the dash again after them.
    EXPECT_TRUE(Contains(r.content.substr(0, t), "[] 0 d")) << r.content;
    EXPECT_TRUE(Contains(r.content.substr(t), "[3 ] 0 d")) << r.content;
    EXPECT_TRUE(Contains(r.content.substr(t), "0 Tr")) << r.content;
}

// A composite font whose CMap has no code for the bytes: one event names the font, the
// glyph counts as CID 0, and the other glyphs are written.
TEST(PdfaContentText, InvalidCompositeCodeRaisesTheEvent)
{
    std::string const cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /OneByte def "
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def "
                             "/CMapType 1 def 1 begincodespacerange <00> <7F> endcodespacerange "
                             "1 begincidrange <00> <7F> 0 endcidrange endcmap CMapName currentdict /CMap "
                             "defineresource pop end end";
    std::string const input = OnePage(
        "BT /F1 12 Tf 10 50 Td <41FF4242> Tj ET", "<< /Font << /F1 5 0 R >> >>",
        {"<< /Type /Font /Subtype /Type0 /BaseFont /Odd /Encoding 6 0 R /DescendantFonts [7 0 R] >>",
         Stream(cmap, "/Type /CMap /CMapName /OneByte /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                      "/Supplement 0 >>"),
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Odd /CIDSystemInfo << /Registry (Adobe) /Ordering "
         "(Identity) /Supplement 0 >> /DW 500 /FontDescriptor 8 0 R >>",
         "<< /Type /FontDescriptor /FontName /Odd /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 "
         "/Descent -100 /CapHeight 700 /StemV 80 >>"});
    SResult r;
    Convert(r, input, ePDFA2b, [](CConverter& c) { c.CreateFontRef(InputFont(c, "F1")); });
    int nEvents = 0;
    for (std::string const& e : r.events)
        nEvents += e == "Removed invalid string in text-showing operator with font 'Odd'.";
    EXPECT_EQ(nEvents, 1) << r.content;
    EXPECT_TRUE(Contains(r.content, "Tj") || Contains(r.content, "TJ")) << r.content;
}

// Type 3 text is filled or invisible, never stroked or clipped: Tr 1, 2, 5 and 6 are
// written as 0, Tr 3 and 7 as 3.
TEST(PdfaContentText, Type3RenderingModes)
{
    std::string const type3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 "
                              "0] /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /a] >> "
                              "/FirstChar 65 /LastChar 65 /Widths [500] /Resources << >> >>";
    for (int tr = 1; tr < 8; ++tr) {
        std::string const input = OnePage("BT /T3 10 Tf 10 10 Td " + std::to_string(tr) + " Tr (AA) Tj ET",
                                          "<< /Font << /T3 5 0 R >> >>", {type3, Stream("500 0 d0 0 0 500 500 re f")});
        SResult r;
        Convert(r, input, ePDFA2b);
        bool const bFill = (tr & 3) != 3;
        EXPECT_TRUE(bFill ? !Contains(r.content, " Tr") : Contains(r.content, "3 Tr")) << tr << "\n" << r.content;
        EXPECT_TRUE(Contains(r.content, "(AA) Tj")) << r.content;
    }
}

// A font whose record has the outline-only flag: no Tf, every glyph drawn as its outline
// where the text would stand, and the text after the operator starts where the string
// ends (the next Tj of another font is where the input has it).
TEST(PdfaContentText, OutlineOnlyFontDrawsEveryGlyph)
{
    std::string const font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (std::system("/usr/bin/python3 -c 'import reportlab' 2>/dev/null") != 0 || !std::ifstream(font).good())
        GTEST_SKIP() << "reportlab or DejaVu Sans is missing";
    std::string const dir = vorlex_test::TempDir();
    std::string const script = dir + "/ttf_only.py";
    std::ofstream(script) << "import sys\n"
                             "from reportlab.pdfgen import canvas\n"
                             "from reportlab.pdfbase import pdfmetrics\n"
                             "from reportlab.pdfbase.ttfonts import TTFont\n"
                             "pdfmetrics.registerFont(TTFont('DV', '"
                          << font
                          << "'))\n"
                             "c = canvas.Canvas(sys.argv[1], pagesize=(200, 200), pageCompression=0)\n"
                             "t = c.beginText(20, 80)\n"
                             "t.setFont('DV', 30)\n"
                             "t.textOut('ABA')\n"
                             "t.setFont('Helvetica', 30)\n"
                             "t.textOut('Z')\n"
                             "c.drawText(t)\n"
                             "c.save()\n";
    std::string const inPath = dir + "/ttf_only_in.pdf";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + inPath).c_str()), 0);
    std::ifstream f(inPath, std::ios::binary);
    std::string const input((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    SResult r;
    Convert(r, input, ePDFA2b, [](CConverter& c) {
        CObjectPtr const pFonts = c.GetInputDocument()->GetPage(1)->GetEntry("Resources")->GetEntry("Font");
        CFont* const pFont = CFont::Create(c.GetInputDocument(), pFonts->GetEntry("F2+0"));
        ASSERT_NE(pFont, nullptr);
        c.CreateFontRef(pFont)->m_bMarkedCodes = true;
    });
    EXPECT_FALSE(Contains(r.content, "/F2+0")) << r.content;
    EXPECT_TRUE(Contains(r.content, "h\nf\n")) << r.content;
    // Our validator: the metadata this copy does not write and the Helvetica of the Z
    // (embedding it is the font rules' part), nothing of the outlined font or the text.
    EXPECT_EQ(paintstest::FindingMessages(r.pdf, ePDFA2b),
              "The key Metadata is required but missing.\nThe font Helvetica must be embedded.\n"
              "The document does not conform to the requested standard.\n");
    if (!Have("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    std::vector<std::string> const in = TraceLines(input, "only_in.pdf", "<g unicode");
    std::vector<std::string> const out = TraceLines(r.pdf, "only_out.pdf", "<g unicode");
    ASSERT_EQ(in.size(), 4u);
    ASSERT_EQ(out.size(), 1u);
    auto x = [](std::string const& l) { return std::atof(l.substr(l.find(" x=\"") + 4).c_str()); };
    EXPECT_NEAR(x(out[0]), x(in[3]), 0.02) << out[0] << " " << in[3];
    EXPECT_EQ(out[0].substr(0, out[0].find(" x=")), in[3].substr(0, in[3].find(" x=")));
}
