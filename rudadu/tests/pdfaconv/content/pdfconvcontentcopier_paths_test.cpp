// Paths, painting and the transparency simulation of the content rewriter: one-page
// documents written here are converted to PDF/A-1b, -2b and -3b, and the written operator
// lines are compared byte for byte; mutool trace tells the paintings a viewer sees, qpdf
// --check and our validator judge the outputs, pdftoppm renders them (PDF/A-2b as the
// input, PDF/A-1b keeping every shape).
#include "pdfaconv/pdfa_peer_testutil.h"
#include "pdfconvcontentcopier_paths_testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace paintstest;

namespace {

using TLines = std::vector<std::string>;

// Graphics states: ca 0.001, CA 0.001, ca 0.5, CA 0.5, ca 0.75, Multiply, both 0.001.
std::string const c_gstates = "/ExtGState << /F0 << /ca 0.001 >> /S0 << /CA 0.001 >> /F5 << /ca 0.5 >> "
                              "/S5 << /CA 0.5 >> /F75 << /ca 0.75 >> /M << /BM /Multiply >> "
                              "/B0 << /ca 0.001 /CA 0.001 >> >>";

std::string Res(std::string const& more = "")
{
    return "<< " + c_gstates + " " + more + " >>";
}

// The written lines from the first one that follows the "gs" (the graphics state
// itself is written as in the input).
TLines AfterGs(std::string const& content)
{
    TLines lines = Lines(content);
    auto it = std::find_if(lines.begin(), lines.end(), [](std::string const& l) { return l.size() > 3 && l.compare(l.size() - 3, 3, " gs") == 0; });
    if (it == lines.end())
        return lines;
    return TLines(it + 1, lines.end());
}

} // namespace

// ---------------------------------------------------------------------------------------
// Operand limits of the path operators

TEST(PdfaRewriterPaths, EveryPathAndWidthOperandClampedWithOneWarning)
{
    struct {
        char const* content;
        TPDFCompliance target;
        char const* written;
        int nWarnings;
    } const cases[] = {
        {"40000 0 m 10 10 l S", ePDFA1b, "32767 0 m", 1},
        {"0 0 m 40000 -40000 l S", ePDFA1b, "32767 -32767 l", 2},
        {"0 0 m 40000 1 2 3 4 -50000 c S", ePDFA1b, "32767 1 2 3 4 -32767 c", 2},
        {"0 0 40000 40000 re f", ePDFA1b, "0 0 32767 32767 re", 2},
        {"40000 w 0 0 m 1 1 l S", ePDFA1b, "32767 w", 1},
        {"3000000000 w 0 0 m 1 1 l S", ePDFA2b, "2147483647 w", 1},
        {"0 0 m -3000000000 5 l S", ePDFA3b, "-2147483648 5 l", 1},
        {"0 0 m 30000 5 l S", ePDFA1b, "30000 5 l", 0},
    };
    for (auto const& c : cases) {
        SRun const r = ConvertPage(OnePage(c.content), c.target);
        EXPECT_TRUE(Contains(r.content, c.written)) << c.content << "\n" << r.content;
        EXPECT_EQ(r.Count(0x0041831F) + r.Count(0x00418320), c.nWarnings) << c.content;
        EXPECT_EQ(r.Count(c.target == ePDFA1b ? 0x00418320 : 0x0041831F), 0) << c.content;
    }
}

// ---------------------------------------------------------------------------------------
// Invisible paint and B split by alpha

TEST(PdfaRewriterPaths, InvisiblePaintIsLeftOutForPdfA1)
{
    struct {
        char const* content;
        TPDFCompliance target;
        TLines lines; // after the gs
    } const cases[] = {
        {"/F0 gs 0 0 10 10 re f", ePDFA1b, {"0 0 10 10 re", "n"}},
        {"/F0 gs 0 0 10 10 re W f", ePDFA1b, {"0 0 10 10 re", "W", "n"}},
        {"/F0 gs 0 0 10 10 re f*", ePDFA1b, {"0 0 10 10 re", "n"}},
        {"/S0 gs 0 0 10 10 re S", ePDFA1b, {"0 0 10 10 re", "n"}},
        {"/B0 gs 0 0 10 10 re B", ePDFA1b, {"0 0 10 10 re", "n"}},
        // B: the invisible side goes, the other is painted.
        {"/S0 gs 0 0 10 10 re B", ePDFA1b, {"0 0 10 10 re", "f"}},
        {"/F0 gs 0 0 10 10 re B", ePDFA1b, {"0 0 10 10 re", "S"}},
        {"/F0 gs 0 0 10 10 re b*", ePDFA1b, {"0 0 10 10 re", "S"}},
        // With a pending clip too: the clip is written with the operator that is left.
        {"/S0 gs 0 0 10 10 re W B", ePDFA1b, {"0 0 10 10 re", "W", "f"}},
        {"/B0 gs 0 0 10 10 re W B", ePDFA1b, {"0 0 10 10 re", "W", "n"}},
        {"/S0 gs 0 0 10 10 re W S", ePDFA1b, {"0 0 10 10 re", "W", "n"}},
        // Later targets paint whatever the alphas.
        {"/F0 gs 0 0 10 10 re f", ePDFA2b, {"0 0 10 10 re", "f"}},
        {"/B0 gs 0 0 10 10 re B", ePDFA3b, {"0 0 10 10 re", "B"}},
        {"/S0 gs 0 0 10 10 re S", ePDFA3b, {"0 0 10 10 re", "S"}},
    };
    for (auto const& c : cases) {
        SRun const r = ConvertPage(OnePage(c.content, Res()), c.target);
        EXPECT_EQ(AfterGs(r.content), c.lines) << c.content << "\n" << r.content;
        EXPECT_TRUE(QpdfCheck(r.pdf, "invisible").empty());
    }
}

// ---------------------------------------------------------------------------------------
// Transparent strokes along one axis

TEST(PdfaRewriterPaths, DegenerateTransparentStrokeBecomesItsRectangle)
{
    struct {
        char const* content;
        TPDFCompliance target;
        TLines lines; // after the gs
    } const cases[] = {
        // The rectangle from (0,-1) to (100,1) filled in the stroke colour (here the
        // initial gray) with a hairline, the width back for the next stroke.
        {"2 w /S5 gs 0 0 m 100 0 l S 0 0 m 50 50 l S", ePDFA1b,
         {"0 g", "0 w", "0 -1 100 2 re", "B", "2 w", "0 0 m", "50 50 l", "S"}},
        // Vertical, width 4, round caps: the caps reach beyond the ends.
        {"4 w 1 J /S5 gs 10 0 m 10 80 l S", ePDFA1b, {"0 g", "0 w", "1 J", "8 -2 4 84 re", "B"}},
        // A fill colour of the content's own: the stroke colour fills the area, the fill
        // colour comes back for the next fill.
        {"2 w 1 0 0 RG 0 0 1 rg /S5 gs 0 0 m 100 0 l S 0 0 5 5 re f", ePDFA1b,
         {"1 0 0 rg", "0 w", "0 -1 100 2 re", "B", "0 0 1 rg", "2 w", "0 0 5 5 re", "f"}},
        // A diagonal line is stroked as it is.
        {"2 w /S5 gs 0 0 m 100 100 l S", ePDFA1b, {"2 w", "0 0 m", "100 100 l", "S"}},
        // Width 0 and a pending clip: as they are.
        {"0 w /S5 gs 0 0 m 100 0 l S", ePDFA1b, {"0 w", "0 0 m", "100 0 l", "S"}},
        {"2 w /S5 gs 0 0 m 100 0 l W S", ePDFA1b, {"2 w", "0 0 m", "100 0 l", "W", "S"}},
        // PDF/A-2: as it is.
        {"2 w /S5 gs 0 0 m 100 0 l S", ePDFA2b, {"2 w", "0 0 m", "100 0 l", "S"}},
    };
    for (auto const& c : cases) {
        SRun const r = ConvertPage(OnePage(c.content, Res()), c.target);
        EXPECT_EQ(AfterGs(r.content), c.lines) << c.content << "\n" << r.content;
    }
}

// ---------------------------------------------------------------------------------------
// The implicit initial DeviceGray

namespace {

// Notes every colour-space operation the rewriter performs, with its name.
class CSpaceProbe : public CConverterContentCopier {
public:
    CSpaceProbe(CConverter* pConverter, RUV::IBasicStream<unsigned char>* pContent, CRect const& rect,
                std::vector<std::string>* pLog)
        : CConverterContentCopier(pConverter->GetInputDocument(), pContent, rect, 0, pConverter->GetOutputDocument(),
                                  pConverter),
          m_pLog(pLog)
    {
    }
    void OnFillColorSpace(char const* szName) override
    {
        m_pLog->push_back(std::string("cs ") + (szName ? szName : "-"));
        CConverterContentCopier::OnFillColorSpace(szName);
    }
    void OnStrokeColorSpace(char const* szName) override
    {
        m_pLog->push_back(std::string("CS ") + (szName ? szName : "-"));
        CConverterContentCopier::OnStrokeColorSpace(szName);
    }
    void OnFill() override
    {
        m_pLog->push_back("f");
        CConverterContentCopier::OnFill();
    }
    void OnStroke() override
    {
        m_pLog->push_back("S");
        CConverterContentCopier::OnStroke();
    }

private:
    std::vector<std::string>* m_pLog;
};

std::vector<std::string> SpaceLog(std::string const& content, TPDFCompliance target, std::string* pContent = nullptr)
{
    std::vector<std::string> log;
    SRun const r = ConvertPage(OnePage(content, Res()), target, [&](CContentConverter& c) {
        c.factory = [&](CConverter* p, RUV::IBasicStream<unsigned char>* pIn, CRect const& rect, int) {
            return std::unique_ptr<CConverterContentCopier>(new CSpaceProbe(p, pIn, rect, &log));
        };
    });
    if (pContent)
        *pContent = r.content;
    return log;
}

} // namespace

TEST(PdfaRewriterPaths, ImplicitDeviceGrayDeclaredBeforeTheFirstPaint)
{
    struct {
        char const* content;
        std::vector<std::string> log;
    } const cases[] = {
        // Once per side: afterwards the space is set.
        {"0 0 1 1 re f 0 0 2 2 re f", {"f", "cs DeviceGray", "f"}},
        {"0 0 1 1 re S", {"S", "CS DeviceGray"}},
        // A space set by the content: nothing more.
        {"0.5 g 0 0 1 1 re f", {"cs DeviceGray", "f"}},
        {"/DeviceRGB cs 1 0 0 sc 0 0 1 1 re f", {"cs DeviceRGB", "f"}},
        {"0 0 1 rg 0 0 1 1 re B", {"cs DeviceRGB", "CS DeviceGray"}},
    };
    for (auto const& c : cases) {
        std::string content;
        EXPECT_EQ(SpaceLog(c.content, ePDFA2b, &content), c.log) << c.content;
        // No initial colour written for the implicit gray: the output is in it already.
        if (!Contains(c.content, " g") && !Contains(c.content, "rg")) {
            EXPECT_FALSE(Contains(content, " g\n")) << content;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Transparency simulation

TEST(PdfaRewriterPaths, TransparentFillHatchedInItsColour)
{
    // Red at ca 0.5, f: the pattern space under the recorded name plus "TTP", the red
    // components with the hatch, the path closed and painted with a 0-width red stroke;
    // the next stroke has its width and dash back.
    std::string const content = "3 w [4 2] 0 d 0 0 1 RG /F5 gs 1 0 0 rg 10 10 50 50 re f 0 0 m 100 100 l S";
    SRun const r = ConvertPage(OnePage(content, Res()), ePDFA1b);
    // The dash was never written: the solid line needs no operator of its own.
    TLines const expected = {"1 0 0 rg",
                             "1 0 0 RG",
                             "/DeviceRGBTTP cs",
                             "1 0 0 /TTP010 scn",
                             "0 w",
                             "10 10 50 50 re",
                             "B",
                             "0 0 1 RG",
                             "3 w",
                             "[4 2 ] 0 d",
                             "0 0 m",
                             "100 100 l",
                             "S"};
    EXPECT_EQ(AfterGs(r.content), expected) << r.content;
    // The resources: one hatch, one pattern space over the recorded space.
    EXPECT_EQ(PageResource(r.pdf, "Pattern", "TTP010"), "PatternType=1 PaintType=2");
    EXPECT_EQ(PageResource(r.pdf, "ColorSpace", "DeviceRGBTTP"), "[/Pattern /DeviceRGB]");
    EXPECT_EQ(PageResourceKeys(r.pdf), "ExtGState:F5 Pattern:TTP010 ColorSpace:DeviceRGBTTP");
    EXPECT_TRUE(QpdfCheck(r.pdf, "hatch").empty()) << QpdfCheck(r.pdf, "hatch");
}

TEST(PdfaRewriterPaths, WhenTheSimulationApplies)
{
    struct {
        char const* content;
        TPDFCompliance target;
        bool bSimulated;
    } const cases[] = {
        {"1 0 0 rg /F5 gs 0 0 10 10 re f", ePDFA1b, true},
        {"1 0 0 rg /F5 gs 0 0 10 10 re f", ePDFA2b, false},
        {"1 0 0 rg /F5 gs 0 0 10 10 re f", ePDFA3b, false},
        // Exactly 0.75 is opaque enough.
        {"1 0 0 rg /F75 gs 0 0 10 10 re f", ePDFA1b, false},
        // A blend mode other than Normal, alpha 1.
        {"1 0 0 rg /M gs 0 0 10 10 re f", ePDFA1b, true},
        // A stroke alpha alone leaves fills alone.
        {"1 0 0 rg /S5 gs 0 0 10 10 re f", ePDFA1b, false},
        // B under ca 0.5: hatched, with the content's own stroke.
        {"1 0 0 rg /F5 gs 0 0 10 10 re B", ePDFA1b, true},
    };
    for (auto const& c : cases) {
        SRun const r = ConvertPage(OnePage(c.content, Res()), c.target);
        EXPECT_EQ(Contains(r.content, "/TTP010 scn"), c.bSimulated) << c.content << "\n" << r.content;
        EXPECT_EQ(Contains(r.content, "\nB\n"), c.bSimulated || Contains(c.content, " B")) << r.content;
    }
}

TEST(PdfaRewriterPaths, SimulationEdgeCases)
{
    struct {
        char const* content;
        TLines lines; // after the gs
    } const cases[] = {
        // Even-odd: B*.
        {"1 0 0 rg /F5 gs 0 0 10 10 re f*", {"1 0 0 RG", "/DeviceRGBTTP cs", "1 0 0 /TTP010 scn", "0 w", "0 0 10 10 re", "B*"}},
        // Two fills in one colour: the second finds the pattern space and colour set.
        {"1 0 0 rg /F5 gs 0 0 10 10 re f 20 20 5 5 re f",
         {"1 0 0 RG", "/DeviceRGBTTP cs", "1 0 0 /TTP010 scn", "0 w", "0 0 10 10 re", "B", "20 20 5 5 re", "B"}},
        // A new colour between them: the components again.
        {"1 0 0 rg /F5 gs 0 0 10 10 re f 0 0 1 rg 20 20 5 5 re f",
         {"1 0 0 RG", "/DeviceRGBTTP cs", "1 0 0 /TTP010 scn", "0 w", "0 0 10 10 re", "B", "0 0 1 rg", "0 0 1 RG",
          "/DeviceRGBTTP cs", "0 0 1 /TTP010 scn", "20 20 5 5 re", "B"}},
        // An opaque fill after a simulated one: its own colour and width again.
        {"/F5 gs 1 0 0 rg 0 0 10 10 re f /F75 gs 20 20 5 5 re f",
         {"1 0 0 rg", "1 0 0 RG", "/DeviceRGBTTP cs", "1 0 0 /TTP010 scn", "0 w", "0 0 10 10 re", "B", "/F75 gs",
          "1 0 0 rg", "1 w", "20 20 5 5 re", "f"}},
        // A pattern fill: left out, only its outline stroked with the pattern.
        {"/Pattern cs /P1 scn /F5 gs 0 0 10 10 re f", {"/Pattern CS", "/P1 SCN", "0 w", "0 0 10 10 re", "S"}},
        // A fill in the implicit gray: the gray declared, then hatched in it.
        {"/F5 gs 0 0 10 10 re f", {"/DeviceGrayTTP cs", "0 /TTP010 scn", "0 G", "0 w", "0 0 10 10 re", "B"}},
        // A pending clip is written with the hatched fill.
        {"1 0 0 rg /F5 gs 0 0 10 10 re W f",
         {"1 0 0 RG", "/DeviceRGBTTP cs", "1 0 0 /TTP010 scn", "0 w", "0 0 10 10 re", "W", "B"}},
    };
    std::string const resources = Res("/Pattern << /P1 5 0 R >>");
    std::vector<std::string> const extra = {Stream("0 0 2 2 re f", "/PatternType 1 /PaintType 1 /TilingType 1 "
                                                                   "/BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>")};
    for (auto const& c : cases) {
        SRun const r = ConvertPage(OnePage(c.content, resources, extra), ePDFA1b);
        EXPECT_EQ(AfterGs(r.content), c.lines) << c.content << "\n" << r.content;
    }
}

// ---------------------------------------------------------------------------------------
// Peers

namespace {

std::string const& Fixtures()
{
    static std::string const dir = pdfapeer::RunFixtureScript("pdfconvcontentcopier_paths_fixtures.py", "pdfa-paints");
    return dir;
}

} // namespace

TEST(PdfaRewriterPeers, TraceOfEdgeCasesEqualsTheExpectedOperators)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "needs mutool";
    // The converted content and what it must paint, written by hand: mutool's traces of
    // both agree byte for byte.
    struct {
        char const* content;
        char const* expected;
    } const cases[] = {
        {"/F0 gs 1 0 0 rg 0 0 10 10 re f 20 20 5 5 re f", "/F0 gs 1 0 0 rg 0 0 10 10 re n 20 20 5 5 re n"},
        {"/S0 gs 1 0 0 rg 0 0 1 RG 5 w 20 20 100 100 re B", "/S0 gs 1 0 0 rg 0 0 1 RG 5 w 20 20 100 100 re f"},
        {"/F0 gs 1 0 0 rg 0 0 1 RG 5 w 20 20 100 100 re B", "/F0 gs 1 0 0 rg 0 0 1 RG 5 w 20 20 100 100 re S"},
        {"/B0 gs 1 0 0 rg 20 20 100 100 re W B 0 0 200 200 re f", "/B0 gs 1 0 0 rg 20 20 100 100 re W n 0 0 200 200 re n"},
        {"/S0 gs 1 0 0 rg 20 20 100 100 re W B 0 0 200 200 re f", "/S0 gs 1 0 0 rg 20 20 100 100 re W f 0 0 200 200 re f"},
        {"/S5 gs 0 0 1 RG 2 w 10 50 m 110 50 l S 0 0 m 50 90 l S",
         "/S5 gs 0 0 1 RG 0 0 1 rg 0 w 10 49 100 2 re B 2 w 0 0 m 50 90 l S"},
    };
    for (auto const& c : cases) {
        SRun const r = ConvertPage(OnePage(c.content, Res()), ePDFA1b);
        // The expected page has only the graphics state it uses, as the output has.
        std::string const gs = std::string(c.content).substr(1, std::string(c.content).find(' ') - 1);
        size_t const at = c_gstates.find("/" + gs + " <<");
        std::string const used = c_gstates.substr(at, c_gstates.find(">>", at) + 2 - at);
        std::string const ours = TraceOps(r.pdf, "ours");
        // The expected page goes through the same conversion (which leaves its operators
        // as they are), so that both have the graphics states the rules make.
        SRun const e = ConvertPage(OnePage(c.expected, "<< /ExtGState << " + used + " >> >>"), ePDFA1b);
        std::string const theirs = TraceOps(e.pdf, "expected");
        EXPECT_EQ(ours, theirs) << c.content << "\n" << r.content;
        // The whole traces, but for the file names.
        auto trace = [](char const* szFile) {
            std::string t = vorlex_test::RunCommand(
                "mutool trace " + vorlex_test::ShellQuote(vorlex_test::ScratchPath(szFile)) + " 2>/dev/null");
            return t.substr(std::min(t.size(), t.find('\n')));
        };
        EXPECT_EQ(trace("trace-ours.pdf"), trace("trace-expected.pdf")) << c.content;
    }
}

TEST(PdfaRewriterPeers, RendersAndValidation)
{
    if (Fixtures().empty() || !vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "needs /usr/bin/python3 with reportlab and pikepdf, and pdftoppm";
    for (char const* szName : {"alpha.pdf", "groups.pdf"}) {
        std::string const input = vorlex_test::ReadFile(Fixtures() + "/" + szName);
        ASSERT_FALSE(input.empty());
        SGray const in = Render(input, std::string("in-") + szName);
        // PDF/A-2b: transparency stays, the page looks as the input.
        SRun const r2 = ConvertPage(input, ePDFA2b);
        EXPECT_GE(Psnr(in, Render(r2.pdf, std::string("2b-") + szName)), 40.0) << szName;
        // PDF/A-1b: every shape where it was (edges after a blur that evens the hatch).
        SRun const r1 = ConvertPage(input, ePDFA1b);
        SGray const out = Render(r1.pdf, std::string("1b-") + szName);
        ASSERT_EQ(out.pixels.size(), in.pixels.size());
        std::vector<unsigned char> const ea = Edges(Covered(in, 2), in.width, in.height);
        std::vector<unsigned char> const eb = Edges(Covered(out, 2), out.width, out.height);
        EXPECT_GE(EdgeAgreement(ea, eb, in.width, in.height, 3), 0.9) << szName;
        EXPECT_GE(EdgeAgreement(eb, ea, in.width, in.height, 3), 0.9) << szName;
        EXPECT_TRUE(QpdfCheck(r1.pdf, std::string("1b-") + szName).empty()) << QpdfCheck(r1.pdf, "again");
        // Our validator: no finding of the content's painting, XObjects, inline images,
        // groups or marked content is left. What other rules repair (the graphics-state
        // alphas and blend modes, metadata, fonts, device colour without output intent)
        // may still be found until those rules are in place.
        std::string const messages = FindingMessages(r1.pdf, ePDFA1b);
        for (std::string const& line : Lines(messages)) {
            bool const bOthers = Contains(line, "The key Metadata is required") ||
                                 Contains(line, "The value of the key ca is") ||
                                 Contains(line, "The value of the key CA is") ||
                                 Contains(line, "The value of the key BM is") || Contains(line, "must be embedded") ||
                                 Contains(line, "without an appropriate output intent") ||
                                 Contains(line, "does not conform to the requested standard");
            EXPECT_TRUE(bOthers) << szName << ": " << line;
        }
        if (std::string(szName) == "groups.pdf") {
            // They were there: the form drawing itself, the short inline image, the group.
            std::string const before = FindingMessages(input, ePDFA1b);
            EXPECT_TRUE(Contains(before, "The form xobject Me contains itself.")) << before;
            EXPECT_TRUE(Contains(before, "computed length 4 is different to the actual length 2")) << before;
            EXPECT_TRUE(Contains(before, "The key S has a value Transparency")) << before;
        }
    }
}
