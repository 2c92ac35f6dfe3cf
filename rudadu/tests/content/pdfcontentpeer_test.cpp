// The content parser against its peers on generated pages: each painted object with
// its path, transformation, colour space, colour, line width and dash against mutool
// trace; each string's start against the peer's first glyph; hidden content absent
// from both; operand tokens against qpdf's normalised content; Ghostscript pages read
// without a crash and with the peer's painted-object counts; Type 3 glyph metrics.
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/document/pdfpage.h>

#include "pdfcontent_testutil.h"
#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace pdfcontenttest;
using vorlex_test::ShellQuote;

// Each test parses the first page of a generated PDF in-process and compares the resulting text
// lines with those a Python script prints for the same file. ParsePage fills a CParsed with our
// lines and Peer fetches the script's. Same compares two lines with a tolerance, while
// ExpectTextMatches pairs one line per string with the script's one line per glyph. The token test
// uses CTokenDump in place of the recorder and demands exact equality. HavePeers has to be asked
// before this folder is requested, so that a machine without the tools skips without generating
// anything.
std::string const& FixtureDir()
{
    // The lambda runs on the first call only, so all tests share one folder. A failing script is
    // reported once, in whichever test asked first, and the folder name is returned even then.
    static std::string const dir = [] {
        std::string const d = vorlex_test::NewScratchFolder("contentpeer");
        std::string out;
        int const status = pdfdoctest::Status("/usr/bin/python3 " +
                                                  ShellQuote(vorlex_test::SourceDir() + "/pdfcontent_fixtures.py") +
                                                  " fixtures " + ShellQuote(d),
                                              &out);
        EXPECT_EQ(status, 0) << out;
        return d;
    }();
    return dir;
}

// Both tools are demanded together, even by a test that uses the script in a single mode, which
// keeps one skip condition for the whole suite.
bool HavePeers()
{
    return vorlex_test::HaveTool("mutool") && vorlex_test::HaveTool("qpdf");
}

// Empty lines are dropped, so a trailing newline or a blank separator in the script's output does
// not disturb the comparisons by count and index.
std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            out.push_back(line);
    return out;
}

// The mode goes into the shell command unquoted and must stay a plain word; the callers pass
// "trace" and "tokens". Only the two paths are quoted.
std::vector<std::string> Peer(char const* szMode, std::string const& pdf)
{
    return Lines(vorlex_test::RunCommand("/usr/bin/python3 " +
                                         ShellQuote(vorlex_test::SourceDir() + "/pdfcontent_fixtures.py") + " " +
                                         szMode + " " + ShellQuote(pdf)));
}

// Lines equal token by token, numbers within 0.011.
bool Same(std::string const& a, std::string const& b)
{
    // The three separators count alike, so "x=100 y=100" becomes x, 100, y, 100. Two separators in
    // a row leave an empty token between them, which counts towards the number of tokens.
    auto split = [](std::string const& s) {
        std::vector<std::string> t;
        std::string cur;
        for (char c : s) {
            if (c == ' ' || c == ',' || c == '=') {
                t.push_back(cur);
                cur.clear();
                continue;
            }
            cur += c;
        }
        t.push_back(cur);
        return t;
    };
    auto const ta = split(a), tb = split(b);
    if (ta.size() != tb.size())
        return false;
    for (size_t i = 0; i < ta.size(); ++i) {
        if (ta[i] == tb[i])
            continue;
        // Tokens that differ as text may still be equal as numbers. For example "m10.004" and
        // "m10" lose their common letter and differ by 0.004, which passes; "m10" and "l10" keep
        // their letters and fail as non-numbers below.
        std::string x = ta[i], y = tb[i];
        // Path points carry their kind letter in front.
        if (!x.empty() && !y.empty() && x[0] == y[0] && std::isalpha(static_cast<unsigned char>(x[0]))) {
            x = x.substr(1);
            y = y.substr(1);
        }
        char* ex = nullptr;
        char* ey = nullptr;
        double const dx = std::strtod(x.c_str(), &ex);
        double const dy = std::strtod(y.c_str(), &ey);
        // strtod stops at the first character it cannot use, so a non-zero end character means the
        // token is not wholly a number. Empty tokens need their own test because strtod reads them
        // as 0 with nothing left over.
        if (x.empty() || y.empty() || *ex || *ey || std::fabs(dx - dy) > 0.011)
            return false;
    }
    return true;
}

// The member order matters: the document takes the handler's address, so the handler must be
// constructed before it and destroyed after it.
struct CParsed {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    std::vector<std::string> lines;
};

// The result goes through a parameter because ASSERT_TRUE needs a void function. It leaves only
// this function, so after a failed open the caller carries on with empty lines.
void ParsePage(CParsed& parsed, std::string const& pdf)
{
    ASSERT_TRUE(pdftreetest::Open(parsed.document, pdf)) << pdf;
    PDF::CPage page = parsed.document.GetPage(1);
    // The recorder gets a raw pointer, so this smart pointer has to live until the parse is over.
    PDF::CByteStreamPtr const pContent = page.GetContent();
    PDF::CRect box;
    page.GetMediaBox(box);
    CRecorder recorder(&parsed.document, pContent.get(), box, 0, nullptr);
    recorder.m_bPeerFormat = true;
    PDF::CParserContext context(&parsed.document, page.GetResources());
    EXPECT_TRUE(recorder.ParseContent(&context, false));
    // The lines are copied out because the recorder ends with this function.
    parsed.lines = recorder.Log();
}

TEST(ContentPeer, PaintedObjectsMatchMutoolTrace)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool or qpdf is not installed";
    for (char const* sz : {"vector.pdf", "forms.pdf"}) {
        std::string const pdf = FixtureDir() + "/" + sz;
        CParsed ours;
        ParsePage(ours, pdf);
        std::vector<std::string> const peer = Peer("trace", pdf);
        // Two empty lists would have equal sizes and pass the loop without a single comparison.
        ASSERT_FALSE(peer.empty()) << sz;
        // This has to stop the test, since the loop indexes both lists with the same i.
        ASSERT_EQ(ours.lines.size(), peer.size()) << sz;
        for (size_t i = 0; i < peer.size(); ++i)
            EXPECT_TRUE(Same(ours.lines[i], peer[i])) << sz << "\n ours: " << ours.lines[i] << "\n peer: " << peer[i];
        EXPECT_EQ(ours.handler.Count(0x80410503), 0) << ours.handler.Dump();
    }
}

// Each string's start must be one of the peer's glyphs, in order, with the same state.
void ExpectTextMatches(std::vector<std::string> const& ours, std::vector<std::string> const& peer, char const* sz)
{
    // The position is kept across strings and never moves back, which enforces the order and uses
    // a glyph at most once. With strings "AB" and "C" against glyphs A, B, C, the first string
    // takes A, the second passes over B and takes C.
    size_t j = 0;
    int nText = 0;
    for (auto const& line : ours) {
        if (line.rfind("text ", 0) != 0)
            continue;
        ++nText;
        // Cutting four characters keeps the space and everything after it, so "text x=1" becomes
        // "glyph x=1". Peer lines of other kinds then fail on their first word and are passed
        // over.
        std::string const want = "glyph" + line.substr(4);
        bool found = false;
        for (; j < peer.size(); ++j)
            if (Same(want, peer[j])) {
                found = true;
                ++j;
                break;
            }
        EXPECT_TRUE(found) << sz << ": no peer glyph for " << line;
        // A miss has used up the whole peer list, so every later string would fail as well;
        // returning leaves one failure to read.
        if (!found)
            return;
    }
    // Without any text line the loop checks nothing and would pass.
    EXPECT_GT(nText, 0) << sz;
}

TEST(ContentPeer, StringStartsMatchFirstGlyphs)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool or qpdf is not installed";
    std::string const pdf = FixtureDir() + "/text.pdf";
    CParsed ours;
    ParsePage(ours, pdf);
    std::vector<std::string> const peer = Peer("trace", pdf);
    ExpectTextMatches(ours.lines, peer, "text.pdf");
    // The matching above accepts a parser that loses strings, since unmatched glyphs are skipped.
    // The fixed count catches that.
    int nStrings = 0;
    for (auto const& l : ours.lines)
        nStrings += l.rfind("text ", 0) == 0 ? 1 : 0;
    // A TJ array shows as its first string.
    EXPECT_EQ(nStrings, 11);
}

TEST(ContentPeer, ImagesShadingsAndPatterns)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool or qpdf is not installed";
    std::string const pdf = FixtureDir() + "/images.pdf";
    CParsed ours;
    ParsePage(ours, pdf);
    std::vector<std::string> const peer = Peer("trace", pdf);
    // Reduces each line to its first word. A line without a space is taken whole, because find
    // then gives npos as the length.
    auto kinds = [](std::vector<std::string> const& v) {
        std::string s;
        for (auto const& l : v)
            s += l.substr(0, l.find(' ')) + ";";
        return s;
    };
    EXPECT_EQ(kinds(ours.lines), kinds(peer));
    // The fixed list, nine images, a shading and a fill, catches an object that both sides leave
    // out.
    EXPECT_EQ(kinds(ours.lines), "image;image;image;image;image;image;image;image;image;shade;fill;");
    EXPECT_FALSE(ours.handler.Has(0x80410218)) << ours.handler.Dump();
    EXPECT_FALSE(ours.handler.Has(0x80410503)) << ours.handler.Dump();
}

// Dumps each operator with the operands on the stack, in the peer script's format.
class CTokenDump : public PDF::CContentParser {
public:
    using PDF::CContentParser::CContentParser;
    // One line per operator, in the order the parser meets them.
    std::vector<std::string> m_lines;

protected:
    int OnOperator(PDF::CScanner::TToken token) override
    {
        std::string line = PDF::CScanner::GetOperatorName(token);
        for (int i = 0; i < m_nOperands; ++i) {
            PDF::CContentOperand const& o = m_aOperands[i];
            line += " ";
            switch (o.m_iKind) {
            case PDF::CScanner::eTokenNull:
                line += "null";
                break;
            case PDF::CScanner::eTokenFalse:
                line += "false";
                break;
            case PDF::CScanner::eTokenTrue:
                line += "true";
                break;
            // Both kinds are printed from the same double, so the tokens 1 and 1.0 give the same
            // text.
            case PDF::CScanner::eTokenInteger:
            case PDF::CScanner::eTokenReal:
                line += "n:" + Fmt(o.m_dValue);
                break;
            case PDF::CScanner::eTokenString: {
                line += "s:";
                // Two digits and the terminating zero. Hexadecimal makes (A) and <41> both "s:41",
                // and going by length keeps zero bytes inside a string.
                char hex[3];
                for (int k = 0; k < o.m_String.GetLength(); ++k) {
                    std::snprintf(hex, sizeof hex, "%02x", o.m_String.GetData()[k]);
                    line += hex;
                }
                break;
            }
            case PDF::CScanner::eTokenName:
                line += "/" + std::string(o.m_Name.c_str());
                break;
            // Brackets are operands of their own on the stack, so arrays and dictionaries come out
            // flat, with their elements between the two marks.
            case PDF::CScanner::eTokenArrayBegin:
                line += "[";
                break;
            case PDF::CScanner::eTokenArrayEnd:
                line += "]";
                break;
            case PDF::CScanner::eTokenDictBegin:
                line += "<<";
                break;
            case PDF::CScanner::eTokenDictEnd:
                line += ">>";
                break;
            // An unforeseen kind leaves a mark in the line instead of silently vanishing from it.
            default:
                line += "?";
                break;
            }
        }
        m_lines.push_back(line);
        // The base class runs last, so the line is built before it can touch the operands. Its
        // result is passed on unchanged.
        return PDF::CContentParser::OnOperator(token);
    }
};

TEST(ContentPeer, OperandTokensMatchQpdf)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool or qpdf is not installed";
    for (char const* sz : {"tokens.pdf", "vector.pdf"}) {
        std::string const pdf = FixtureDir() + "/" + sz;
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::Open(document, pdf));
        PDF::CPage page = document.GetPage(1);
        PDF::CByteStreamPtr const pContent = page.GetContent();
        CTokenDump dump(&document, pContent.get(), PDF::CRect(0, 0, 612, 792), 0);
        PDF::CParserContext context(&document, page.GetResources());
        EXPECT_TRUE(dump.ParseContent(&context, false));
        std::vector<std::string> const peer = Peer("tokens", pdf);
        ASSERT_FALSE(peer.empty()) << sz;
        // This is plain string equality without the tolerance of Same, so both sides must also
        // format numbers alike.
        EXPECT_EQ(dump.m_lines, peer) << sz;
    }
}

TEST(ContentPeer, GhostscriptPages)
{
    if (!HavePeers() || !vorlex_test::HaveTool("ps2pdf"))
        GTEST_SKIP() << "mutool, qpdf or ps2pdf is not installed";
    // This file is made here and not by the fixture script, so only this test depends on ps2pdf.
    std::string const pdf = FixtureDir() + "/gs.pdf";
    std::string out;
    ASSERT_EQ(pdfdoctest::Status("ps2pdf " + ShellQuote(FixtureDir() + "/page.ps") + " " + ShellQuote(pdf), &out), 0)
        << out;
    CParsed ours;
    ParsePage(ours, pdf);
    std::vector<std::string> const peer = Peer("trace", pdf);
    auto count = [](std::vector<std::string> const& v, char const* kind) {
        int n = 0;
        for (auto const& l : v)
            n += l.rfind(kind, 0) == 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count(ours.lines, "fill "), count(peer, "fill "));
    EXPECT_EQ(count(ours.lines, "stroke "), count(peer, "stroke "));
    // The fixed numbers keep the test from passing when both sides find nothing.
    EXPECT_GE(count(ours.lines, "fill "), 10);
    EXPECT_EQ(count(ours.lines, "stroke "), 1);
    ExpectTextMatches(ours.lines, peer, "gs.pdf");
    // A second walk compares the painted objects pairwise: text lines are skipped on our side,
    // glyph lines on the peer's, and j moves on by one for each object compared.
    for (size_t i = 0, j = 0; i < ours.lines.size(); ++i) {
        if (ours.lines[i].rfind("text", 0) == 0)
            continue;
        while (j < peer.size() && peer[j].rfind("glyph", 0) == 0)
            ++j;
        ASSERT_LT(j, peer.size());
        EXPECT_TRUE(Same(ours.lines[i], peer[j])) << ours.lines[i] << "\n" << peer[j];
        ++j;
    }
}

TEST(ContentPeer, Type3GlyphProcedures)
{
    if (!HavePeers())
        GTEST_SKIP() << "mutool or qpdf is not installed";
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::Open(document, FixtureDir() + "/type3.pdf"));
    PDF::CPage page = document.GetPage(1);
    PDF::CObjectPtr const pFont = page.GetResources()->GetEntry("Font")->GetEntry("T3");
    PDF::CObjectPtr const pProcs = pFont->GetEntry("CharProcs");
    // The first procedure states only a width, so the top of its box stays 0; the uncoloured one
    // states a width and a box.
    struct {
        char const* glyph;
        bool coloured;
        double wx;
        double ury;
    } const cases[] = {{"a", true, 600, 0}, {"b", false, 700, 600}};
    for (auto const& c : cases) {
        PDF::CByteStreamPtr const s = pProcs->GetEntry(c.glyph)->GetDecodedStream();
        PDF::CCharProcParser p(&document, s.get());
        EXPECT_TRUE(p.ParseBBox()) << c.glyph;
        EXPECT_EQ(p.m_bColoured, c.coloured) << c.glyph;
        EXPECT_EQ(p.m_dWidthX, c.wx) << c.glyph;
        EXPECT_EQ(p.m_rcGlyphBox[3], c.ury) << c.glyph;
    }
    // The text advance uses the font matrix: 600 + 700 glyph units at 24 points.
    CParsed ours;
    ParsePage(ours, FixtureDir() + "/type3.pdf");
    std::vector<std::string> const peer = Peer("trace", FixtureDir() + "/type3.pdf");
    // Both glyphs belong to one shown string, hence a single line.
    ASSERT_EQ(ours.lines.size(), 1u);
    EXPECT_NE(ours.lines[0].find("x=100 y=100"), std::string::npos) << ours.lines[0];
    PDF::CByteStreamPtr const pContent = page.GetContent();
    // ParsePage keeps only the lines, so the page is parsed again to read the text matrix left at
    // the end, whose e should be 100 + 31.2 = 131.2.
    CRecorder r(&document, pContent.get(), PDF::CRect(0, 0, 612, 792), 0, nullptr);
    PDF::CParserContext context(&document, page.GetResources());
    r.ParseContent(&context, false);
    EXPECT_NEAR(r.m_GraphicsState.m_textMatrix.e, 100 + 1.3 * 24, 1e-6);
    // The peer's second glyph stands where our advance over the first one ends.
    bool bFound = false;
    // The first glyph advances 600 units, 0.6 * 24 = 14.4 points, from x = 100.
    for (auto const& l : peer)
        bFound |= l.find("x=114.4") != std::string::npos;
    EXPECT_TRUE(bFound);
}

} // namespace
