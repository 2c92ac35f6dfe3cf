// The graphics object model: the save stack, what each drawing call writes, inline
// images with their decode entries, handing content to pages and forms (the page's own
// resource names never retargeted), and renders by mutool and pdftoppm of drawings made
// through it against the same drawings written as raw content.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/content/pdfgraphics.h>
#include <rudadu/content/pdfgraphics_operators.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdftext.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using PDF::CGraphics;
using PDF::CObjectPtr;
using vorlex_test::ShellQuote;

// Drives the graphics object through its drawing calls and checks either the operator text it has
// gathered or the page that comes out of it. Text() copies the gathered content so a test can
// search it with find() or Count(). The render tests draw through the model on page 1, write the
// same operators by hand on page 2 and leave page 3 empty. CFixture::Save() must run before
// Difference(), because the external tools read the file on disk. A graphics built on a page
// delivers its content when it is destroyed, so its braces must close before that page is read or
// saved.
std::string Text(CGraphics& g)
{
    std::vector<unsigned char> const bytes = g.GetContent();
    return std::string(bytes.begin(), bytes.end());
}

// Counts matches that do not overlap, since the search resumes behind the match just found. The
// search string must not be empty, or the position would stop advancing. Matching is plain and
// case-sensitive, so counting "Q\n" does not pick up "q\n".
int Count(std::string const& s, std::string const& what)
{
    int n = 0;
    for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + what.size()))
        ++n;
    return n;
}

// Callers take get() of the returned pointer inside the call that consumes it. The temporary keeps
// the stream alive until that full expression ends, which covers the whole Encode or AddContent
// call.
PDF::CByteStreamPtr Bytes(std::string const& s)
{
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(s.data(), static_cast<unsigned long>(s.size())));
}

// Reads blocks of up to 4096 bytes until Read2 gives zero or a negative count. A read error
// therefore looks like the end of the data and yields what was read before it; a null stream
// yields an empty string.
std::string Read(PDF::CByteStreamPtr const& pStream)
{
    std::string out;
    if (!RUV::IsObjectAddress(pStream.get()))
        return out;
    unsigned char buffer[4096];
    for (;;) {
        int64_t const n = pStream->Read2(buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

// Twelve significant digits without trailing zeros: 30 gives "30" and 116.5685424949238 gives
// "116.568542495". PDF numbers have no exponent form, which %g would use from 1e12 upwards or
// below 1e-4; the circle coordinates passed here lie between 20 and 130.
std::string Num(double d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.12g", d);
    return sz;
}

// The fixture file of pdfgraphics_fixtures.py (image objects 3 to 7, then the pages),
// opened for update.
class CFixture {
public:
    // Image(i) adds its index to this object number, so Image(2) fetches object 5.
    static constexpr int c_nFirstImage = 3;
    static constexpr int c_nImages = 5;

    // The script writes the PDF first, then the document opens it for reading and writing. Errors
    // are not thrown: tests have to assert IsOpen() before they touch the document.
    CFixture(std::string const& name, int nPages)
    {
        m_dir = vorlex_test::NewScratchFolder("graphics-" + name);
        m_path = m_dir + "/" + name + ".pdf";
        int status = -1;
        vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                    ShellQuote(vorlex_test::SourceDir() + "/pdfgraphics_fixtures.py") + " " +
                                    ShellQuote(m_path) + " " + std::to_string(nPages),
                                &status);
        // The && keeps a file from being opened when the script did not exit with 0. The status
        // starts at -1, so it counts as a failure until the command has reported something else.
        m_bOpen = status == 0 && m_document.Open(pdfdoctest::ReadWriteStream(m_path).get(), PDF::CTextString(), true);
    }
    // A test that ended early or did not call Save() leaves the document open, so it is closed
    // here before its file is removed. The folder goes last because std::remove cannot delete a
    // directory that still has entries.
    ~CFixture()
    {
        if (m_document.IsOpen())
            m_document.Close();
        for (std::string const& f : m_files)
            std::remove(f.c_str());
        std::remove(m_path.c_str());
        std::remove(m_dir.c_str());
    }

    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument* Doc() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }
    CObjectPtr Image(int i) { return m_document.GetFile()->GetObject(c_nFirstImage + i, 0); }
    PDF::CPage Page(int n) { return m_document.GetPage(n); }

    // Writes the document and checks it with qpdf.
    void Save()
    {
        // The document is marked as changed before Close() writes it. Afterwards it is closed, so
        // tests go on with strings they copied earlier and with the file itself. A failed
        // assertion here leaves this function but not the test that called it.
        m_document.SetModified();
        ASSERT_TRUE(m_document.Close());
        if (vorlex_test::HaveTool("qpdf")) {
            std::string out;
            EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(m_path), &out), 0) << out;
        }
    }

    // The number of differing pixels between two pages rendered by the tool.
    long Difference(std::string const& tool, int nA, int nB)
    {
        // Both pages go through the same tool at 72 dpi, one pixel per point, and the two images
        // are then compared. Page numbers count from 1, as the command lines expect.
        std::string pngs[2];
        int const pages[2] = {nA, nB};
        for (int i = 0; i < 2; ++i) {
            // The tools name their output differently: mutool takes the full file name, while
            // pdftoppm with -singlefile takes a base and adds ".png" itself. Both end at the same
            // path.
            std::string const base = m_dir + "/" + tool + "-" + std::to_string(pages[i]);
            pngs[i] = base + ".png";
            // Noted before the tool runs, so the destructor also removes an image left by a failed
            // run. A page rendered twice is listed twice, and the second removal simply finds
            // nothing.
            m_files.push_back(pngs[i]);
            std::string out;
            if (tool == "mutool")
                pdfdoctest::Status("mutool draw -q -r 72 -o " + ShellQuote(pngs[i]) + " " + ShellQuote(m_path) + " " +
                                       std::to_string(pages[i]),
                                   &out);
            else
                pdfdoctest::Status("pdftoppm -r 72 -png -singlefile -f " + std::to_string(pages[i]) + " -l " +
                                       std::to_string(pages[i]) + " " + ShellQuote(m_path) + " " + ShellQuote(base),
                                   &out);
        }
        std::string out;
        // The AE metric counts the pixels that differ, and "null:" throws away the difference
        // picture that compare would otherwise write.
        int const status = pdfdoctest::Status("compare -metric AE " + ShellQuote(pngs[0]) + " " + ShellQuote(pngs[1]) +
                                                  " null:",
                                              &out);
        // compare exits with 1 when the images differ, 2 when it could not compare.
        if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
            return -1;
        // The -1 given for a failed comparison satisfies neither kind of check the tests make: it
        // is not equal to 0 and not greater than 100 or 500. A render that produced no image thus
        // cannot pass for a match.
        return std::atol(out.c_str());
    }

    std::string m_dir;
    std::string m_path;

private:
    // Must stay declared before m_document. Members are built in declaration order and destroyed
    // in reverse, so the handler exists for the whole life of the document that holds its address.
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    std::vector<std::string> m_files;
    bool m_bOpen = false;
};

// Tests ask this after Save(), so the content checks and the qpdf check still run on a machine
// without the renderers, and just the pixel comparison is skipped.
bool HavePeers()
{
    return vorlex_test::HaveTool("mutool") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("compare");
}

// ---------------------------------------------------------------------------------------
// The save stack

TEST(Graphics, FortyNineSavesSucceedTheFiftiethFails)
{
    CFixture fixture("stack", 1);
    ASSERT_TRUE(fixture.IsOpen());
    CGraphics g(fixture.Doc());
    // A new graphics has no saved level, so Restore() must refuse here just as it does after the
    // 49 matching restores below.
    EXPECT_FALSE(g.Restore());
    for (int i = 0; i < 49; ++i)
        ASSERT_TRUE(g.Save()) << i;
    // The fiftieth save is turned down without side effects: the level stays at 49 and the content
    // holds 49 "q" lines, not 50.
    EXPECT_FALSE(g.Save());
    EXPECT_EQ(g.GetLevel(), 49);
    std::string const text = Text(g);
    EXPECT_EQ(Count(text, "q\n"), 49);
    for (int i = 0; i < 49; ++i)
        ASSERT_TRUE(g.Restore());
    EXPECT_FALSE(g.Restore());
    // Of 51 Restore() calls, the two that failed wrote nothing. An extra "Q" would pop a level
    // that the content never pushed.
    EXPECT_EQ(Count(Text(g), "Q\n"), 49);
}

TEST(Graphics, EachLevelRemembersItsPaints)
{
    CFixture fixture("levels", 1);
    ASSERT_TRUE(fixture.IsOpen());
    CGraphics g(fixture.Doc());
    PDF::CPaint* pRed = g.CreatePaint(1, 0, 0, nullptr);
    PDF::CPaint* pBlue = g.CreatePaint(0, 0, 1, nullptr);
    PDF::CPath* pPath = g.CreatePath(8);
    pPath->Rectangle(0, 0, 10, 10);
    // The first fill writes "1 0 0 rg". The second finds the same paint already current and writes
    // just its path and fill operators.
    g.FillPath(pPath, pRed, false);
    g.FillPath(pPath, pRed, false);
    EXPECT_EQ(Count(Text(g), "rg\n"), 1) << "an equal paint writes nothing";
    // The inner level starts with red as the current paint, so the blue fill has to write "0 0 1
    // rg". Restore() must bring back the remembered paint together with the real one, or the last
    // fill would write red again or be painted blue.
    g.Save();
    g.FillPath(pPath, pBlue, false);
    g.Restore();
    // Back at the outer level, whose red "Q" restored: nothing is written.
    g.FillPath(pPath, pRed, false);
    std::string const text = Text(g);
    EXPECT_EQ(Count(text, "1 0 0 rg\n"), 1) << text;
    EXPECT_EQ(Count(text, "0 0 1 rg\n"), 1) << text;
    // Leaving out a colour operator must not leave out the path: four fills give four rectangles.
    EXPECT_EQ(Count(text, "re\n"), 4);
}

// ---------------------------------------------------------------------------------------
// What the calls write

TEST(Graphics, GraphicsStateDictionaries)
{
    CFixture fixture("gs", 1);
    ASSERT_TRUE(fixture.IsOpen());
    CGraphics g(fixture.Doc());
    CObjectPtr const pU(new PDF::CNameObject("Identity"));
    CObjectPtr const pB(new PDF::CNameObject("Default"));
    // The argument order is undercolour removal first, then black generation, so "Identity" is
    // expected under UCR2 and "Default" under BG2.
    EXPECT_TRUE(g.SetConversionFunctions(pU, pB));
    EXPECT_TRUE(g.SetOverprint(true, false, true));
    EXPECT_TRUE(g.SetTransferFunction(pU));
    EXPECT_TRUE(g.SetRenderingIntent("Perceptual"));
    // A null intent is accepted as a valid call and does not fail.
    EXPECT_TRUE(g.SetRenderingIntent(nullptr));
    // The identity matrix is written out like another matrix; the "cm" count below would be 0 if
    // it were dropped as having no effect.
    EXPECT_TRUE(g.Transform(PDF::CTransformMatrix(1, 0, 0, 1, 0, 0)));
    std::string const text = Text(g);
    // Conversion, overprint and transfer functions each go through a dictionary and a "gs"
    // operator. The rendering intent has its own operator, "ri", which is why five state calls
    // give three dictionaries.
    EXPECT_EQ(Count(text, " gs\n"), 3);
    EXPECT_EQ(Count(text, "/Perceptual ri\n"), 1);
    EXPECT_EQ(Count(text, "1 0 0 1 0 0 cm\n"), 1) << text;
    CObjectPtr const pStates = g.GetResources()->GetEntry("ExtGState");
    ASSERT_EQ(pStates->GetSize(), 3);
    // The lookup relies on entries coming back in the order they were added: the conversion
    // dictionary first, the overprint dictionary second.
    CObjectPtr const pFirst = pStates->GetValue(pStates->GetBegin());
    EXPECT_TRUE(pFirst->GetEntry("Type")->NameIs("ExtGState"));
    EXPECT_TRUE(pFirst->GetEntry("BG2")->NameIs("Default"));
    EXPECT_TRUE(pFirst->GetEntry("UCR2")->NameIs("Identity"));
    CObjectPtr const pSecond = pStates->GetValue(pStates->GetNext(pStates->GetBegin()));
    // The three arguments true, false, true arrive as OP (stroking), op (other painting) and OPM,
    // where the last flag becomes the integer 1.
    EXPECT_TRUE(pSecond->GetEntry("OP")->GetBooleanValue());
    EXPECT_FALSE(pSecond->GetEntry("op")->GetBooleanValue());
    EXPECT_EQ(pSecond->GetEntry("OPM")->GetIntegerValue(), 1);
}

TEST(Graphics, PathPaintingOperators)
{
    CFixture fixture("paths", 1);
    ASSERT_TRUE(fixture.IsOpen());
    // One row names a call, its flags and the text the content must end with. Comparing the end
    // alone leaves room for state operators written before the path.
    struct SCase {
        int nCall;  // 0 stroke, 1 fill, 2 stroke and fill, 3 clip
        bool bClose;
        bool bClip;
        int iFillRule;
        char const* szTail;
    };
    // Closing folds into the operator where PDF has one: "s" for stroke, "b*" for fill and stroke.
    // A fill has none, so "h" is written first. With a clip the stroke also spells out "h",
    // because "W" stands between the path and its painting operator: close, clip and stroke give
    // h, W, S. A pure clip ends with "n", which paints nothing but lets "W" take effect. Fill rule
    // 1 adds the star.
    SCase const cases[] = {
        {0, true, false, 0, "10 0 l\ns\n"},
        {0, false, false, 0, "10 0 l\nS\n"},
        {0, true, true, 0, "10 0 l\nh\nW\nS\n"},
        {1, true, false, 1, "10 0 l\nh\nf*\n"},
        {1, false, true, 0, "10 0 l\nW\nf\n"},
        {2, true, false, 1, "10 0 l\nb*\n"},
        {2, false, false, 0, "10 0 l\nB\n"},
        {3, true, false, 1, "10 0 l\nh\nW*\nn\n"},
    };
    for (SCase const& c : cases) {
        // A fresh graphics for each row, so the end of its content belongs to that row's call.
        CGraphics g(fixture.Doc());
        PDF::CPath* pPath = g.CreatePath(4);
        pPath->MoveTo(0, 0);
        pPath->LineTo(10, 0);
        if (c.bClose)
            pPath->CloseSubpath();
        pPath->m_iFillRule = c.iFillRule;
        switch (c.nCall) {
        case 0:
            EXPECT_TRUE(g.StrokePath(pPath, nullptr, nullptr, c.bClip));
            break;
        case 1:
            EXPECT_TRUE(g.FillPath(pPath, nullptr, c.bClip));
            break;
        case 2:
            EXPECT_TRUE(g.StrokeAndFillPath(pPath, nullptr, nullptr, nullptr, c.bClip));
            break;
        default:
            EXPECT_TRUE(g.ClipPath(pPath));
        }
        std::string const text = Text(g);
        // Guards the subtraction below: sizes are unsigned, so content shorter than the expected
        // ending would wrap to a huge offset and make substr throw.
        ASSERT_GE(text.size(), std::string(c.szTail).size());
        EXPECT_EQ(text.substr(text.size() - std::string(c.szTail).size()), c.szTail) << c.nCall << "\n" << text;
    }
    // Null arguments are refused before something is written, which the empty content at the end
    // confirms. A half-written operator would damage whatever followed it.
    CGraphics g(fixture.Doc());
    EXPECT_FALSE(g.StrokePath(nullptr, nullptr, nullptr, false));
    EXPECT_FALSE(g.FillPath(nullptr, nullptr, false));
    EXPECT_FALSE(g.ClipPath(nullptr));
    EXPECT_FALSE(g.PaintImage(CObjectPtr(), nullptr));
    EXPECT_FALSE(g.PaintInlineImage(CObjectPtr(), nullptr));
    EXPECT_FALSE(g.PaintForm(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(g.FillWithShading(CObjectPtr()));
    EXPECT_EQ(Text(g), "");
}

TEST(Graphics, SimpleTextEscapesItsString)
{
    CFixture fixture("text", 1);
    ASSERT_TRUE(fixture.IsOpen());
    CObjectPtr const pFontDict = pdfdoctest::Dict({{"Type", pdfdoctest::Name("Font")},
                                                   {"Subtype", pdfdoctest::Name("Type1")},
                                                   {"BaseFont", pdfdoctest::Name("Helvetica")}});
    PDF::CFont* pFont = PDF::CFont::Create(fixture.Doc(), pFontDict);
    ASSERT_NE(pFont, nullptr);
    CGraphics g(fixture.Doc());
    // The input a(b)\c holds the characters that are special inside a PDF string. Each gets a
    // backslash, so the content must read (a\(b\)\\c).
    vorlex_test::U16 const text = vorlex_test::U(u"a(b)\\c");
    EXPECT_TRUE(g.ShowText(text.c_str(), nullptr, pFont, nullptr));
    std::string const out = Text(g);
    // The font's resource name is chosen by the graphics, so just its "/F" beginning is checked.
    // This overload takes no size or position: the font is set at size 1 and the spacings and
    // leading are written as 0.
    EXPECT_NE(out.find("BT\n/F"), std::string::npos) << out;
    EXPECT_NE(out.find(" 1 Tf\n0 Tc\n0 Tw\n0 TL\n"), std::string::npos) << out;
    EXPECT_NE(out.find("(a\\(b\\)\\\\c) Tj\nET\n"), std::string::npos) << out;
    // Without a font there is no way to encode the characters, so the call must fail.
    EXPECT_FALSE(g.ShowText(text.c_str(), nullptr, nullptr, nullptr));
}

// A composite font gives two bytes per character, encoded through its ToUnicode map.
TEST(Graphics, CompositeFontTextHasTwoByteCodes)
{
    CFixture fixture("cid", 1);
    ASSERT_TRUE(fixture.IsOpen());
    PDF::CDocument* pDoc = fixture.Doc();
    // The map runs from code to character: 0105 is "A" (0041) and 0206 is "B" (0042). The codes
    // differ from the character values on purpose, so text written without consulting the map
    // would show up as 0041 and 0042.
    std::string const cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "/CMapName /Test def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                             "2 beginbfchar <0105> <0041> <0206> <0042> endbfchar\n"
                             "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    CObjectPtr const pToUnicode = pDoc->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pToUnicode->Encode(Bytes(cmap).get(), nullptr, CObjectPtr::Null);
    CObjectPtr const pDescendant = pdfdoctest::Dict(
        {{"Type", pdfdoctest::Name("Font")},
         {"Subtype", pdfdoctest::Name("CIDFontType2")},
         {"BaseFont", pdfdoctest::Name("Test")},
         {"CIDSystemInfo", pdfdoctest::Dict({{"Registry", pdfdoctest::Str("Adobe")},
                                             {"Ordering", pdfdoctest::Str("Identity")},
                                             {"Supplement", pdfdoctest::Int(0)}})}});
    CObjectPtr const pFontDict = pdfdoctest::Dict({{"Type", pdfdoctest::Name("Font")},
                                                   {"Subtype", pdfdoctest::Name("Type0")},
                                                   {"BaseFont", pdfdoctest::Name("Test")},
                                                   {"Encoding", pdfdoctest::Name("Identity-H")},
                                                   {"DescendantFonts", pdfdoctest::Array({pDescendant})},
                                                   {"ToUnicode", pToUnicode}});
    PDF::CFont* pFont = PDF::CFont::Create(pDoc, pFontDict);
    ASSERT_NE(pFont, nullptr);
    ASSERT_TRUE(pFont->IsCID());
    CGraphics g(pDoc);
    // Writing text needs the map in reverse. "A" becomes 01 05, "B" becomes 02 06, and "?" has no
    // entry.
    vorlex_test::U16 const text = vorlex_test::U(u"AB?");
    ASSERT_TRUE(g.ShowText(5, 6, text.c_str(), nullptr, pFont, 12, nullptr, nullptr, nullptr));
    std::string const out = Text(g);
    // A character without a code becomes code 0.
    std::string const codes("\x01\x05\x02\x06\x00\x00", 6);
    // The same six bytes may be written as raw bytes, as octal escapes or as a hexadecimal string,
    // and a reader gets the same string from each form. The raw form was built with an explicit
    // length because its last two bytes are zero.
    bool const bLiteral = out.find("(" + codes + ") Tj\n") != std::string::npos ||
                          out.find("(\\001\\005\\002\\006\\000\\000) Tj\n") != std::string::npos;
    bool const bHex = out.find("<010502060000> Tj\n") != std::string::npos;
    EXPECT_TRUE(bLiteral || bHex) << out;
    // The position 5, 6 is moved to after the render mode and before the font is selected.
    EXPECT_NE(out.find("0 Tr\n5 6 Td\n/"), std::string::npos) << out;
}

// Text in an installed font renders as the same text written by hand.
TEST(Graphics, InstalledFontTextRendersAsRawContent)
{
    std::string const ttf = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (vorlex_test::ReadFile(ttf).empty())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    CFixture fixture("installed", 3);
    ASSERT_TRUE(fixture.IsOpen());
    PDF::CDocument* pDoc = fixture.Doc();
    // Nothing is embedded, so a renderer has to find the font by name. Both pages point to this
    // one font, so the lookup ends the same way for each.
    PDF::CFont* pFont = pDoc->CreateNonEmbeddedFont(vorlex_test::U8("LiberationSans").c_str(), "WinAnsiEncoding");
    ASSERT_NE(pFont, nullptr);
    PDF::CPage a = fixture.Page(1);
    {
        // The braces end the graphics here, which puts its content on page 1 before the document
        // is saved.
        CGraphics g(&a, pDoc);
        vorlex_test::U16 const text = vorlex_test::U(u"Graphics (text)");
        g.ShowText(10, 100, text.c_str(), nullptr, pFont, 20, nullptr, nullptr, nullptr);
    }
    PDF::CPage b = fixture.Page(2);
    // Page 2 reaches the same font under its own name "L". What is left to differ between the
    // pages is the content.
    b.SetResources(pdfdoctest::Dict({{"Font", pdfdoctest::Dict({{"L", *pFont}})}}));
    ASSERT_TRUE(b.AddContent(Bytes("0 g\nBT\n0 Tr\n10 100 Td\n/L 20 Tf\n(Graphics \\(text\\)) Tj\nET\n").get()));
    fixture.Save();
    if (!HavePeers())
        GTEST_SKIP() << "mutool, pdftoppm or compare is not installed";
    EXPECT_EQ(fixture.Difference("mutool", 1, 2), 0);
    // A match alone would prove little, since two blank pages also differ by 0 pixels. The empty
    // third page shows that something was really drawn.
    EXPECT_GT(fixture.Difference("mutool", 1, 3), 100) << "page 3 is empty: the text shows";
    EXPECT_EQ(fixture.Difference("pdftoppm", 1, 2), 0);
}

// Text in an embedded font marks the glyphs it shows in the program's glyph set.
TEST(Graphics, EmbeddedFontTextMarksItsGlyphs)
{
    std::string const ttf =
        vorlex_test::ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    if (ttf.empty())
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    CFixture fixture("embedded", 1);
    ASSERT_TRUE(fixture.IsOpen());
    PDF::CDocument* pDoc = fixture.Doc();
    CObjectPtr const pFile = pDoc->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    // The font program goes into a stream of the document without a filter, and the descriptor's
    // FontFile2 entry leads to it. GetFontProgram() below needs that link.
    pFile->Encode(Bytes(ttf).get(), nullptr, CObjectPtr::Null);
    CObjectPtr const pDescriptor =
        pdfdoctest::Dict({{"Type", pdfdoctest::Name("FontDescriptor")},
                          {"FontName", pdfdoctest::Name("LiberationSans")},
                          {"Flags", pdfdoctest::Int(32)},
                          {"FontBBox", pdfdoctest::Array({pdfdoctest::Int(-200), pdfdoctest::Int(-300),
                                                          pdfdoctest::Int(1200), pdfdoctest::Int(1000)})},
                          {"ItalicAngle", pdfdoctest::Int(0)},
                          {"Ascent", pdfdoctest::Int(900)},
                          {"Descent", pdfdoctest::Int(-200)},
                          {"CapHeight", pdfdoctest::Int(700)},
                          {"StemV", pdfdoctest::Int(80)},
                          {"FontFile2", pFile}});
    CObjectPtr const pFontDict = pdfdoctest::Dict({{"Type", pdfdoctest::Name("Font")},
                                                   {"Subtype", pdfdoctest::Name("TrueType")},
                                                   {"BaseFont", pdfdoctest::Name("LiberationSans")},
                                                   {"Encoding", pdfdoctest::Name("WinAnsiEncoding")},
                                                   {"FontDescriptor", pDescriptor}});
    PDF::CFont* pFont = PDF::CFont::Create(pDoc, pFontDict);
    ASSERT_NE(pFont, nullptr);
    PDF::CFontProgram* pProgram = pFont->GetFontProgram();
    ASSERT_NE(pProgram, nullptr);
    // Two tables work together in the checks: this map turns a character code into a glyph index,
    // and the glyph set is indexed by that result.
    uint16_t const* pToGID = pFont->GetToGIDMap();
    ASSERT_NE(pToGID, nullptr);
    CGraphics g(pDoc);
    vorlex_test::U16 const text = vorlex_test::U(u"AZ");
    // Showing the text is what marks the glyphs, so the set is read after this call.
    ASSERT_TRUE(g.ShowText(0, 0, text.c_str(), nullptr, pFont, 10, nullptr, nullptr, nullptr));
    unsigned char const* pSet = pProgram->GetGIDSet();
    ASSERT_NE(pSet, nullptr);
    EXPECT_EQ(pSet[pToGID[unsigned('A')]], 1);
    EXPECT_EQ(pSet[pToGID[unsigned('Z')]], 1);
    // "B" was not shown and must stay 0. Without this line a set with every glyph marked would
    // pass too.
    EXPECT_EQ(pSet[pToGID[unsigned('B')]], 0);
    EXPECT_NE(Text(g).find("(AZ) Tj\n"), std::string::npos) << Text(g);
}

// Recorded calls replay as the calls themselves.
TEST(Graphics, OperatorsReplayTheirCalls)
{
    CFixture fixture("operators", 1);
    ASSERT_TRUE(fixture.IsOpen());
    // Both graphics use one document, so they draw resource names from the same counter and cannot
    // end up with equal names for the same image.
    CGraphics direct(fixture.Doc());
    CGraphics replayed(fixture.Doc());
    PDF::CPath path(8);
    path.MoveTo(1, 1);
    path.LineTo(20, 1);
    path.LineTo(20, 20);
    path.CloseSubpath();
    PDF::CPaint paint(nullptr, PDF::CColor::CreateRgbColor(0.5, 0.25, 1), nullptr);
    PDF::CStroke stroke(2, PDF::ePDFLineCapRound, PDF::ePDFLineJoinBevel, 4, 0, nullptr, 0);
    CObjectPtr const pImage = fixture.Image(2);

    // This sequence and the operator list below must keep the same order and parameters, because
    // their texts are compared as a whole.
    direct.Save();
    direct.Transform(PDF::CTransformMatrix(2, 0, 0, 2, 5, 5));
    direct.FillPath(&path, &paint, false);
    direct.StrokePath(&path, &stroke, &paint, false);
    direct.StrokeAndFillPath(&path, &stroke, nullptr, &paint, false);
    direct.ClipPath(&path);
    direct.PaintImage(pImage, nullptr);
    direct.PaintImage(pImage, &paint);
    direct.Restore();

    // The list owns its operators. The path, paint and stroke are locals declared above it, so
    // they outlive the operators that are given their addresses.
    std::vector<std::unique_ptr<PDF::COperator>> ops;
    ops.emplace_back(new PDF::CSaveOperator());
    ops.emplace_back(new PDF::CTransformOperator(PDF::CTransformMatrix(2, 0, 0, 2, 5, 5)));
    ops.emplace_back(new PDF::CFillOperator(&path, &paint));
    ops.emplace_back(new PDF::CStrokeOperator(&path, &stroke, &paint, true));
    ops.emplace_back(new PDF::CStrokeAndFillOperator(&path, &stroke, nullptr, &paint, true));
    ops.emplace_back(new PDF::CClipOperator(&path));
    ops.emplace_back(new PDF::CImageOperator(pImage));
    ops.emplace_back(new PDF::CImageMaskOperator(pImage, &paint));
    // The form operator without a form and the empty sequence have no counterpart among the direct
    // calls. Generate() must still succeed for both and write nothing, although PaintForm() itself
    // returns false for a null form.
    ops.emplace_back(new PDF::CFormOperator(nullptr));
    ops.emplace_back(new PDF::CSequenceOperator(true));
    ops.emplace_back(new PDF::CRestoreOperator());
    for (auto const& op : ops)
        EXPECT_TRUE(op->Generate(&replayed));
    // The names come from the document's counter: the same but for their numbers.
    auto unnumbered = [](std::string s) {
        // Turns "/X12 " into "/X " in both texts. The trailing space belongs to the pattern, so
        // just a complete name is replaced.
        return std::regex_replace(s, std::regex("/X[0-9]+ "), "/X ");
    };
    EXPECT_EQ(unnumbered(Text(replayed)), unnumbered(Text(direct)));
    // The recorded text is also checked for the clip itself, since two texts that both lack it
    // would compare equal.
    EXPECT_NE(Text(direct).find("h\nW\nn\n"), std::string::npos) << Text(direct);
}

// ---------------------------------------------------------------------------------------
// Inline images

TEST(Graphics, InlineImagesKeepTheirDecodeEntries)
{
    // Two pages per image: image i is painted as an external object on page 2i+1 and inline on
    // page 2i+2, so image 2 takes pages 5 and 6.
    CFixture fixture("inline", 2 * CFixture::c_nImages);
    ASSERT_TRUE(fixture.IsOpen());
    std::string texts[CFixture::c_nImages];
    for (int i = 0; i < CFixture::c_nImages; ++i) {
        CObjectPtr const pImage = fixture.Image(i);
        ASSERT_TRUE(pImage->IsStream() || pImage->IsReference()) << i;
        PDF::CPage a = fixture.Page(2 * i + 1);
        PDF::CPage b = fixture.Page(2 * i + 2);
        {
            CGraphics g(&a, fixture.Doc());
            // An image fills the unit square, so this matrix makes it 160 by 160 points with its
            // corner at 20, 20. The inline page uses the same matrix and paint to keep the two
            // comparable.
            g.Transform(PDF::CTransformMatrix(160, 0, 0, 160, 20, 20));
            EXPECT_TRUE(g.PaintImage(pImage, g.CreatePaint(0.8, 0.1, 0.1, nullptr)));
        }
        {
            CGraphics g(&b, fixture.Doc());
            g.Transform(PDF::CTransformMatrix(160, 0, 0, 160, 20, 20));
            EXPECT_TRUE(g.PaintInlineImage(pImage, g.CreatePaint(0.8, 0.1, 0.1, nullptr)));
            // Copied while the graphics still exists; it is gone at the closing brace.
            texts[i] = Text(g);
        }
    }
    // The dictionary lines, abbreviated.
    EXPECT_NE(texts[0].find("/CS /RGB\n"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("/F /Fl\n"), std::string::npos) << texts[0];
    // The row predictor has to travel with the data. Without these parameters a reader would take
    // the predictor bytes for colour samples.
    EXPECT_NE(texts[0].find("/DP <</Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 8>>\n"), std::string::npos)
        << texts[0];
    // Red and blue run from 1 to 0 and are inverted, green runs from 0 to 1. Losing this array
    // would change the colours without breaking the image.
    EXPECT_NE(texts[0].find("/D [1 0 0 1 1 0]\n"), std::string::npos) << texts[0];
    // With a chain of filters, the order is that of decoding: hexadecimal first, then Flate. The
    // parameter array runs parallel to it, so the hexadecimal filter needs a null to keep the
    // second entry in its place.
    EXPECT_NE(texts[1].find("/F [/AHx /Fl]\n"), std::string::npos) << texts[1];
    EXPECT_NE(texts[1].find("/DP [null <<"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find("/IM true\n"), std::string::npos) << texts[2];
    // A stencil mask has no colour space, because it is painted in the current fill colour.
    EXPECT_EQ(texts[2].find("/CS"), std::string::npos) << texts[2];
    EXPECT_NE(texts[2].find("/D [1 0]\n"), std::string::npos) << texts[2];
    EXPECT_NE(texts[3].find("/CS /G\n"), std::string::npos) << texts[3];
    EXPECT_NE(texts[3].find("/F /RL\n"), std::string::npos) << texts[3];
    // This colour space has no inline abbreviation, so it is put into the resources and used by a
    // name starting with "CS". The image has no filter, so the "F" key must be absent as well.
    EXPECT_NE(texts[4].find("/CS /CS"), std::string::npos) << texts[4];
    EXPECT_EQ(texts[4].find("/F "), std::string::npos) << texts[4];
    fixture.Save();
    if (!HavePeers())
        GTEST_SKIP() << "mutool, pdftoppm or compare is not installed";
    for (int i = 0; i < CFixture::c_nImages; ++i) {
        EXPECT_EQ(fixture.Difference("pdftoppm", 2 * i + 1, 2 * i + 2), 0) << "image " << i;
        EXPECT_EQ(fixture.Difference("mutool", 2 * i + 1, 2 * i + 2), 0) << "image " << i;
    }
}

// ---------------------------------------------------------------------------------------
// Pages and forms

TEST(Graphics, PageGraphicsGivesResourcesAndAppendsContent)
{
    CFixture fixture("page", 1);
    ASSERT_TRUE(fixture.IsOpen());
    PDF::CPage page = fixture.Page(1);
    // The page starts without resources or contents, which makes the steps below visible:
    // resources appear when the graphics is created, contents when it is destroyed.
    EXPECT_FALSE(RUV::IsObjectAddress(page.GetResources().get()));
    std::unique_ptr<CGraphics> pGraphics(page.AddGraphics(fixture.Doc()));
    ASSERT_NE(pGraphics, nullptr);
    EXPECT_TRUE(page.GetResources()->IsDictionary()) << "made when the graphics is";
    EXPECT_FALSE(RUV::IsObjectAddress(page.GetContents().get()));
    // Destroying the graphics is what appends, even though nothing was drawn.
    pGraphics.reset();
    EXPECT_TRUE(page.GetContents()->IsStream()) << "an empty content stream is appended";
    {
        CGraphics g(&page, fixture.Doc());
        g.Save();
        g.Restore();
    }
    // The first stream stood alone as the page's contents. Adding a second turns the entry into an
    // array of two instead of overwriting the first.
    EXPECT_TRUE(page.GetContents()->IsArray());
    EXPECT_EQ(page.GetContents()->GetSize(), 2);
}

TEST(Graphics, FormGraphicsReplacesTheFormContent)
{
    CFixture fixture("form", 1);
    ASSERT_TRUE(fixture.IsOpen());
    CObjectPtr const pStream = fixture->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pStream->Encode(Bytes("0 0 1 1 re f").get(), nullptr, CObjectPtr::Null);
    PDF::CForm form(pStream);
    // Two rounds tell replacing from appending: the result must hold one "q" and "Q" pair and
    // nothing of the rectangle stored at the start.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<CGraphics> g(form.GetGraphics(fixture.Doc()));
        EXPECT_TRUE(pStream->GetEntry("Resources")->IsDictionary());
        g->Save();
        g->Restore();
    }
    std::string const content = Read(pStream->GetDecodedStream());
    EXPECT_EQ(content, "q\nQ\n");
    // The stream was first stored without a filter, so this entry comes from the graphics.
    EXPECT_TRUE(pStream->GetEntry("Filter")->NameIs("FlateDecode"));
}

// A drawing made through the model and the same drawing as hand-written content: the
// two pages render alike.
TEST(Graphics, PageAndFormDrawingsRenderAsRawContent)
{
    CFixture fixture("render", 3);
    ASSERT_TRUE(fixture.IsOpen());
    PDF::CDocument* pDoc = fixture.Doc();
    // The usual factor for drawing a quarter circle as one Bezier curve, 4/3 times (square root of
    // 2, minus 1). For radius 30 the control points lie 16.5685 from the ends of the arc.
    double const k = 0.5522847498307935;

    // The form both pages paint, filled through its own graphics.
    CObjectPtr const pFormStream = pDoc->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    PDF::CForm form(pFormStream);
    form.SetBBox(PDF::CRect(0, 0, 40, 40));
    {
        CGraphics g(&form, pDoc);
        PDF::CPath* pPath = g.CreatePath(8);
        pPath->Rectangle(5, 5, 30, 30);
        g.FillPath(pPath, g.CreatePaint(0, 0.6, 0.2, nullptr), false);
        g.SetToForm(&form);
    }
    std::string const rawForm = "0 0.6 0.2 rg\n5 5 30 30 re\nf\n";
    CObjectPtr const pRawForm = pDoc->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pRawForm->AddEntry("Type", pdfdoctest::Name("XObject"));
    pRawForm->AddEntry("Subtype", pdfdoctest::Name("Form"));
    pRawForm->AddEntry("BBox", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0), pdfdoctest::Int(40),
                                                  pdfdoctest::Int(40)}));
    pRawForm->Encode(Bytes(rawForm).get(), "FlateDecode", CObjectPtr::Null);

    PDF::CPage a = fixture.Page(1);
    {
        CGraphics g(&a, pDoc);
        g.Save();
        g.Transform(PDF::CTransformMatrix(1, 0, 0, 1, 10, 10));
        PDF::CPath* pRect = g.CreatePath(8);
        pRect->Rectangle(0, 0, 60, 40);
        g.FillPath(pRect, g.CreatePaint(1, 0, 0, nullptr), false);
        double const dash[2] = {4, 2};
        // Width 3, round cap and join, and a dash of two lengths starting at phase 0 become "3 w 1
        // J 1 j [4 2] 0 d" in the raw text. The miter limit 10 is the PDF default, so the raw text
        // can leave it out.
        PDF::CStroke* pStroke = g.CreateStroke(3, PDF::ePDFLineCapRound, PDF::ePDFLineJoinRound, 10, 2, dash, 0);
        PDF::CPath* pCircle = g.CreatePath(16);
        pCircle->Circle(100, 50, 30);
        // Four components make a CMYK paint, and used for a stroke it becomes "0 1 0 0 K".
        g.StrokePath(pCircle, pStroke, g.CreatePaint(0, 1, 0, 0, nullptr), false);
        g.Restore();
        PDF::CTransparency* pHalf = g.CreateTransparency(0.5, false, PDF::ePDFBlendMultiply);
        PDF::CPath* pBox = g.CreatePath(8);
        pBox->Rectangle(40, 40, 100, 100);
        g.FillPath(pBox, g.CreatePaint(0.3, pHalf), false);
        PDF::CPath* pRings = g.CreatePath(16);
        pRings->Rectangle(120, 120, 60, 60);
        pRings->Rectangle(135, 135, 30, 30);
        // Rule 1 is even-odd. Both squares are drawn in the same direction, so the nonzero rule
        // would fill the inner one; even-odd leaves it open and paints a ring.
        pRings->m_iFillRule = 1;
        // Uses the transparency that the gray box has already set at this same level, so a second
        // "gs" is not needed.
        g.FillPath(pRings, g.CreatePaint(0, 0, 1, pHalf), false);
        g.Save();
        g.Transform(PDF::CTransformMatrix(1, 0, 0, 1, 140, 10));
        g.PaintForm(&form, nullptr, nullptr, nullptr);
        g.Restore();
    }
    // The same by hand.
    std::string raw = "q\n1 0 0 1 10 10 cm\n1 0 0 rg\n0 0 60 40 re\nf\n";
    raw += "3 w 1 J 1 j [4 2] 0 d\n0 1 0 0 K\n";
    // The circle starts at its rightmost point, 100 + 30 = 130.
    raw += "130 50 m\n";
    auto curve = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
        raw += Num(x1) + " " + Num(y1) + " " + Num(x2) + " " + Num(y2) + " " + Num(x3) + " " + Num(y3) + " c\n";
    };
    double const r = 30, cx = 100, cy = 50;
    // The first quarter goes from (130, 50) to (100, 80) with control points (130, 66.5685) and
    // (116.5685, 80). The other three continue counterclockwise back to the start.
    curve(cx + r, cy + k * r, cx + k * r, cy + r, cx, cy + r);
    curve(cx - k * r, cy + r, cx - r, cy + k * r, cx - r, cy);
    curve(cx - r, cy - k * r, cx - k * r, cy - r, cx, cy - r);
    curve(cx + k * r, cy - r, cx + r, cy - k * r, cx + r, cy);
    raw += "S\nQ\n";
    raw += "/Half gs\n0.3 g\n40 40 100 100 re\nf\n";
    raw += "0 0 1 rg\n120 120 60 60 re\n135 135 30 30 re\nf*\n";
    raw += "q\n1 0 0 1 140 10 cm\n/Fm Do\nQ\n";
    PDF::CPage b = fixture.Page(2);
    // Mirrors CreateTransparency(0.5, false, Multiply) as used for a fill: lowercase "ca" is the
    // fill opacity, so no stroke opacity is given.
    CObjectPtr const pHalfState = pdfdoctest::Dict({{"Type", pdfdoctest::Name("ExtGState")},
                                                    {"ca", CObjectPtr(new PDF::CRealObject(0.5))},
                                                    {"AIS", CObjectPtr(new PDF::CBooleanObject(false))},
                                                    {"BM", pdfdoctest::Name("Multiply")}});
    b.SetResources(pdfdoctest::Dict({{"ExtGState", pdfdoctest::Dict({{"Half", pHalfState}})},
                                     {"XObject", pdfdoctest::Dict({{"Fm", pRawForm}})}}));
    ASSERT_TRUE(b.AddContent(Bytes(raw).get()));

    // The transparency was written once as a fill dictionary and re-used.
    std::string const drawn = Read(PDF::CPage::GetContent(a.GetContents()));
    EXPECT_EQ(Count(drawn, " gs\n"), 1) << drawn;
    EXPECT_EQ(Count(drawn, " Do\n"), 1) << drawn;
    // The stream was created with no entries of its own, so Subtype and FormType were filled in
    // along the way.
    EXPECT_TRUE(pFormStream->GetEntry("Subtype")->NameIs("Form"));
    EXPECT_EQ(pFormStream->GetEntry("FormType")->GetIntegerValue(), 1);
    fixture.Save();
    if (!HavePeers())
        GTEST_SKIP() << "mutool, pdftoppm or compare is not installed";
    EXPECT_EQ(fixture.Difference("mutool", 1, 2), 0) << drawn << "\n----\n" << raw;
    EXPECT_EQ(fixture.Difference("pdftoppm", 1, 2), 0);
    EXPECT_GT(fixture.Difference("mutool", 1, 3), 500) << "page 3 is empty: the drawing shows";
}

// Text (positioned and as a run) and a tiling pattern through the model and by hand.
TEST(Graphics, TextAndPatternsRenderAsRawContent)
{
    CFixture fixture("textpattern", 3);
    ASSERT_TRUE(fixture.IsOpen());
    PDF::CDocument* pDoc = fixture.Doc();
    // Made an object of the file, so the model's font and the hand-written page refer to the same
    // dictionary.
    CObjectPtr const pFontDict = pDoc->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pFontDict->SetValueObject(pdfdoctest::Dict({{"Type", pdfdoctest::Name("Font")},
                                                {"Subtype", pdfdoctest::Name("Type1")},
                                                {"BaseFont", pdfdoctest::Name("Helvetica")},
                                                {"Encoding", pdfdoctest::Name("WinAnsiEncoding")}}));
    PDF::CFont* pFont = PDF::CFont::Create(pDoc, pFontDict);
    ASSERT_NE(pFont, nullptr);

    // The pattern cell: a small form turned into a tiling pattern.
    CObjectPtr const pCell = pDoc->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    // An orange 5 by 5 square in a 10 by 10 cell. Repeated every 10 points, it covers a quarter of
    // the filled box.
    pCell->Encode(Bytes("1 0.5 0 rg 0 0 5 5 re f").get(), "FlateDecode", CObjectPtr::Null);
    pCell->AddEntry("BBox", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0), pdfdoctest::Int(10),
                                               pdfdoctest::Int(10)}));
    pCell->AddEntry("Resources", pdfdoctest::Dict({}));

    PDF::CPage a = fixture.Page(1);
    std::string drawn;
    {
        CGraphics g(&a, pDoc);
        PDF::CForm* pForm = g.CreateForm(pCell);
        // The default colour leaves the cell to bring its own, which makes a coloured pattern:
        // PaintType 1 is checked below. The two tens are the horizontal and vertical steps.
        PDF::CTilingPatternPaint* pTiles = g.CreatePaint(PDF::CColor(), 10, 10, pForm);
        ASSERT_NE(pTiles, nullptr);
        PDF::CPath* pBox = g.CreatePath(8);
        pBox->Rectangle(10, 10, 80, 60);
        g.FillPath(pBox, pTiles, false);
        vorlex_test::U16 const hello = vorlex_test::U(u"Hello (world)");
        g.ShowText(20, 120, hello.c_str(), nullptr, pFont, 18, g.CreatePaint(0, 0, 0.5, nullptr), nullptr, nullptr);
        PDF::CText run(pFont);
        vorlex_test::U16 const wide = vorlex_test::U(u"Spaced out");
        run.SetText(wide.c_str(), static_cast<int>(wide.size()));
        // Just the translation of the text matrix is set, so it can be written as "20 160 Td" in
        // place of a full matrix.
        run.m_textMatrix.e = 20;
        run.m_textMatrix.f = 160;
        run.m_dFontSize = 14;
        run.m_dCharSpacing = 1.5;
        run.m_dWordSpacing = 4;
        // Kept as a fraction here but written in percent, so 0.8 becomes "80 Tz".
        run.m_dHorizScaling = 0.8;
        run.m_dRise = 2;
        // Mode 2 fills and strokes the glyphs. The stroke paint comes before the fill paint: red
        // outlines, green insides.
        g.ShowText(&run, pFont, g.CreateStroke(0.5, PDF::ePDFLineCapButt, PDF::ePDFLineJoinMiter, 10, 0, nullptr, 0),
                   g.CreatePaint(1, 0, 0, nullptr), g.CreatePaint(0, 0.5, 0, nullptr), 2);
        drawn = Text(g);
    }
    // The cell was turned into a pattern in place, which is why page 2 can use the same object as
    // its "Tiles".
    EXPECT_TRUE(pCell->GetEntry("Type")->NameIs("Pattern"));
    EXPECT_EQ(pCell->GetEntry("PaintType")->GetIntegerValue(), 1);
    EXPECT_EQ(pCell->GetEntry("XStep")->GetRealValue(), 10);

    // The raw text sets scaling before rise and omits the leading. These settings do not depend on
    // each other and nothing moves to a new line, so the picture is the same.
    std::string const raw = "/Pattern cs\n/Tiles scn\n10 10 80 60 re\nf\n"
                            "0 0 0.5 rg\nBT\n0 Tr\n20 120 Td\n/Helv 18 Tf\n(Hello \\(world\\)) Tj\nET\n"
                            "0 0.5 0 rg\n1 0 0 RG\n0.5 w\nBT\n2 Tr\n1.5 Tc\n4 Tw\n80 Tz\n2 Ts\n20 160 Td\n"
                            "/Helv 14 Tf\n(Spaced out) Tj\nET\n";
    PDF::CPage b = fixture.Page(2);
    b.SetResources(pdfdoctest::Dict({{"Pattern", pdfdoctest::Dict({{"Tiles", pCell}})},
                                     {"Font", pdfdoctest::Dict({{"Helv", pFontDict}})}}));
    ASSERT_TRUE(b.AddContent(Bytes(raw).get()));
    EXPECT_NE(drawn.find("(Hello \\(world\\)) Tj\n"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("2 Tr\n1.5 Tc\n4 Tw\n0 TL\n2 Ts\n80 Tz\n20 160 Td\n"), std::string::npos) << drawn;
    fixture.Save();
    if (!HavePeers())
        GTEST_SKIP() << "mutool, pdftoppm or compare is not installed";
    EXPECT_EQ(fixture.Difference("mutool", 1, 2), 0) << drawn << "\n----\n" << raw;
    EXPECT_EQ(fixture.Difference("pdftoppm", 1, 2), 0);
    EXPECT_GT(fixture.Difference("mutool", 1, 3), 500) << "page 3 is empty: the drawing shows";
}

// The colour operators by the colour-space family.
TEST(Graphics, ColourOperatorsByFamily)
{
    CFixture fixture("colours", 1);
    ASSERT_TRUE(fixture.IsOpen());
    PDF::CDocument* pDoc = fixture.Doc();
    // One row gives a colour-space type, its number of components and the operators it must
    // produce. The space before each operator keeps " g\n" from matching inside " rg\n".
    struct SCase {
        int iType;
        int nComponents;
        char const* szFill;
        char const* szStroke;
        bool bSpaceOperator;
    };
    SCase const cases[] = {
        {0, 1, " g\n", " G\n", false},
        {1, 3, " rg\n", " RG\n", false},
        {2, 4, " k\n", " K\n", false},
        {5, 3, " sc\n", " SC\n", true},
    };
    for (SCase const& c : cases) {
        CGraphics g(pDoc);
        PDF::CColorSpace* pSpace = pDoc->CreateColorSpace(c.iType);
        ASSERT_NE(pSpace, nullptr) << c.iType;
        PDF::CColor color;
        color.m_nCount = c.nComponents;
        for (int i = 0; i < c.nComponents; ++i)
            color.m_aComponents[i] = 0.25 * (i + 1);
        // The components rise in steps of 0.25, giving 0.25, 0.5, 0.75 and 1 for the
        // four-component space, so they differ from one another.
        PDF::CPaint* pPaint = g.CreatePaint(pSpace, color, nullptr);
        PDF::CPath* pPath = g.CreatePath(8);
        pPath->Rectangle(0, 0, 1, 1);
        // One paint serves for both stroke and fill, so each row tests the uppercase and lowercase
        // operators together.
        g.StrokeAndFillPath(pPath, nullptr, pPaint, pPaint, false);
        std::string const text = Text(g);
        EXPECT_EQ(Count(text, c.szFill), 1) << c.iType << "\n" << text;
        EXPECT_EQ(Count(text, c.szStroke), 1) << c.iType << "\n" << text;
        // The last space has to be selected before its components are set, once with "cs" for the
        // fill and once with "CS" for the stroke, hence 2. The others select their space through
        // the colour operator itself.
        EXPECT_EQ(Count(text, " cs\n") + Count(text, " CS\n"), c.bSpaceOperator ? 2 : 0) << text;
    }
}

// A graphics over a fresh dictionary handed to a page whose own entry has the name the
// graphics chose: the page's content keeps its object, ours is renamed.
TEST(Graphics, AddToPageNeverRetargetsThePagesNames)
{
    CFixture fixture("rename", 3);
    ASSERT_TRUE(fixture.IsOpen());
    PDF::CDocument* pDoc = fixture.Doc();
    CObjectPtr const pMask = fixture.Image(2);
    CObjectPtr const pGray = fixture.Image(3);

    CGraphics g(pDoc);
    g.Save();
    g.Transform(PDF::CTransformMatrix(80, 0, 0, 80, 110, 110));
    ASSERT_TRUE(g.PaintImage(pGray, nullptr));
    g.Restore();
    // An inline image whose data happens to hold the name: it is left alone.
    CObjectPtr const pGrayNames = g.GetResources()->GetEntry("XObject");
    // The name is picked by the graphics, so it is read back from its resources and not assumed.
    std::string const sName = pGrayNames->GetKey(pGrayNames->GetBegin());

    // The page already paints another image under that very name.
    PDF::CPage page = fixture.Page(1);
    // Creates the clash on purpose: the same key, but leading to the mask and not to the gray
    // image.
    page.SetResources(pdfdoctest::Dict({{"XObject", pdfdoctest::Dict({{sName.c_str(), pMask}})}}));
    std::string const own = "q 0.2 0.4 0.9 rg 80 0 0 80 10 10 cm /" + sName + " Do Q\n";
    ASSERT_TRUE(page.AddContent(Bytes(own).get()));
    g.AddToPage(&page);

    CObjectPtr const pNames = page.GetResources()->GetEntry("XObject");
    EXPECT_EQ(pNames->GetSize(), 2);
    // Compares addresses: the entry must still be the very same object. Replacing it would change
    // what the page's own "Do" paints.
    EXPECT_EQ(pNames->GetEntry(sName.c_str()).get(), pMask.get()) << "the page's entry stays";
    std::string sNew;
    // Finds the new name by its object, since the graphics is free to choose whatever name is
    // unused.
    for (int i = pNames->GetBegin(); i != pNames->GetEnd(); i = pNames->GetNext(i))
        if (pNames->GetValue(i).get() == pGray.get())
            sNew = pNames->GetKey(i);
    ASSERT_FALSE(sNew.empty());
    EXPECT_NE(sNew, sName);
    ASSERT_TRUE(page.GetContents()->IsArray());
    // Index 1 is the appended stream; index 0 holds the page's own content, which must keep the
    // old name.
    std::string const added = Read(page.GetContents()->GetAt(1)->GetDecodedStream());
    EXPECT_EQ(added.find("/" + sName + " Do"), std::string::npos) << added;
    EXPECT_NE(added.find("/" + sNew + " Do"), std::string::npos) << added;

    // The same drawing by hand on page 2.
    PDF::CPage b = fixture.Page(2);
    // The hand-written page gives the two images names that do not clash, so it shows what the
    // page should look like when both are painted correctly.
    b.SetResources(pdfdoctest::Dict({{"XObject", pdfdoctest::Dict({{"A", pMask}, {"B", pGray}})}}));
    ASSERT_TRUE(b.AddContent(
        Bytes("q 0.2 0.4 0.9 rg 80 0 0 80 10 10 cm /A Do Q\nq\n80 0 0 80 110 110 cm\n/B Do\nQ\n").get()));
    fixture.Save();
    if (!HavePeers())
        GTEST_SKIP() << "mutool, pdftoppm or compare is not installed";
    EXPECT_EQ(fixture.Difference("mutool", 1, 2), 0);
    EXPECT_GT(fixture.Difference("mutool", 1, 3), 500) << "page 3 is empty: the drawing shows";
    EXPECT_EQ(fixture.Difference("pdftoppm", 1, 2), 0);
}

// Renaming reads the content as tokens: a name inside a string or inline-image data is
// not a use of the resource.
TEST(Graphics, AddToPageRenamesOnlyResourceUses)
{
    CFixture fixture("rename2", 1);
    ASSERT_TRUE(fixture.IsOpen());
    PDF::CDocument* pDoc = fixture.Doc();
    CGraphics g(pDoc);
    ASSERT_TRUE(g.PaintImage(fixture.Image(3), nullptr));
    CObjectPtr const pOurs = g.GetResources()->GetEntry("XObject");
    std::string const sName = pOurs->GetKey(pOurs->GetBegin());
    // The gray image uses a device space and needs no resource, while the next one needs a named
    // colour space. That is why exactly one ColorSpace entry is expected.
    ASSERT_TRUE(g.PaintInlineImage(fixture.Image(3), nullptr));
    ASSERT_TRUE(g.PaintInlineImage(fixture.Image(4), nullptr));
    CObjectPtr const pOurSpaces = g.GetResources()->GetEntry("ColorSpace");
    ASSERT_EQ(pOurSpaces->GetSize(), 1);
    std::string const sSpace = pOurSpaces->GetKey(pOurSpaces->GetBegin());
    CObjectPtr const pFontDict = pdfdoctest::Dict({{"Type", pdfdoctest::Name("Font")},
                                                   {"Subtype", pdfdoctest::Name("Type1")},
                                                   {"BaseFont", pdfdoctest::Name("Helvetica")}});
    PDF::CFont* pFont = PDF::CFont::Create(pDoc, pFontDict);
    ASSERT_NE(pFont, nullptr);
    // The text shown is itself a slash, the image's name and "Do", so a plain search and replace
    // would change it along with the real use.
    vorlex_test::U16 const text = vorlex_test::U8("/" + sName + " Do");
    ASSERT_TRUE(g.ShowText(text.c_str(), nullptr, pFont, nullptr));
    std::string const before = Text(g);

    PDF::CPage page = fixture.Page(1);
    // The page already holds both names with other objects behind them, so one image name and one
    // colour-space name have to change.
    page.SetResources(pdfdoctest::Dict({{"XObject", pdfdoctest::Dict({{sName.c_str(), fixture.Image(0)}})},
                                        {"ColorSpace", pdfdoctest::Dict({{sSpace.c_str(), pdfdoctest::Array({
                                                                              pdfdoctest::Name("Indexed"),
                                                                              pdfdoctest::Name("DeviceGray"),
                                                                              pdfdoctest::Int(0),
                                                                              pdfdoctest::Str("x")})}})}}));
    g.AddToPage(&page);
    std::string const added = Read(PDF::CPage::GetContent(page.GetContents()));
    CObjectPtr const pSpaces = page.GetResources()->GetEntry("ColorSpace");
    ASSERT_EQ(pSpaces->GetSize(), 2);
    // The page's own entry comes first and the added one second, so the second key is the new
    // name.
    std::string const sNewSpace = pSpaces->GetKey(pSpaces->GetNext(pSpaces->GetBegin()));
    CObjectPtr const pXObjects = page.GetResources()->GetEntry("XObject");
    ASSERT_EQ(pXObjects->GetSize(), 2);
    std::string const sNewName = pXObjects->GetKey(pXObjects->GetNext(pXObjects->GetBegin()));
    // The length may change by exactly one replacement of each name. If the sum passes below zero
    // midway, unsigned arithmetic wraps back to the right total.
    EXPECT_EQ(added.size(), before.size() + sNewName.size() - sName.size() + sNewSpace.size() - sSpace.size());
    EXPECT_NE(added.find("/" + sNewName + " Do\n"), std::string::npos) << added;
    EXPECT_NE(added.find("/CS /" + sNewSpace + "\n"), std::string::npos) << added;
    EXPECT_NE(added.find("(/" + sName + " Do) Tj"), std::string::npos) << added;
    // The line break in the search string tells the operator from the shown text, where "Do" is
    // followed by a closing parenthesis.
    EXPECT_EQ(Count(added, "/" + sName + " Do\n"), 0) << added;
    fixture.Save();
}

} // namespace
