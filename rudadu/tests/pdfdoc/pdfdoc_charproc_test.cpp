// Type 3 glyph procedures: colouring, advance and box read from d0/d1 with and without the
// font's box as hint; one wrapper per glyph stream, name, calling state and knockout
// (counted through the caches); the conservative dependency and its report; the
// procedures of a pikepdf fixture against the file (pikepdf) and mutool trace's advances,
// extracted operator by operator and copied into memory by DOC::CDriver; created
// procedures whose content starts with their d0 or d1, and the fixture's procedures
// copied through their extractor into created ones, written into a hand-made Type 3 font
// (mutool show, qpdf --check) that renders as the original (pdftoppm, mutool draw, per
// pixel within 1).
#include <rudadu/pdfdoc/pdfdoccharproc.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocfont.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>

#include <libdoc/docdriver.h>
#include <libdoc/docgraphics.h>

#include <memdoc.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDFDOC::CCharProc;
using PDFDOC::CDocument;
using PDFDOC::CGraphicsState;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

TStreamPtr Data(std::string const& bytes)
{
    return TStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

std::string Text(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(pStream))
        return "<none>";
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream);
    return std::string(bytes.begin(), bytes.end());
}

std::string Num(double d)
{
    std::ostringstream s;
    s << d;
    return s.str();
}

std::string Box(RUV::CRect const& r)
{
    return Num(r.left) + " " + Num(r.bottom) + " " + Num(r.right) + " " + Num(r.top);
}

PDF::CDocument* Pdf(CDocument* pDocument)
{
    return static_cast<PDF::CDocument*>(pDocument);
}

// A PDF file of the numbered objects (1 the catalog), with a cross-reference table.
std::string MakePdf(std::vector<std::string> const& objects)
{
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string StreamObject(std::string const& data)
{
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A document whose catalog names the glyph streams given (objects 4...) as /O4, /O5...
class CGlyphs {
public:
    explicit CGlyphs(std::vector<std::string> const& contents)
    {
        std::string keys;
        std::vector<std::string> objects;
        for (size_t i = 0; i < contents.size(); ++i)
            keys += " /O" + std::to_string(i + 4) + " " + std::to_string(i + 4) + " 0 R";
        objects.push_back("<< /Type /Catalog /Pages 2 0 R" + keys + " >>");
        objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
        for (std::string const& c : contents)
            objects.push_back(StreamObject(c));
        TStreamPtr const pStream = Data(MakePdf(objects));
        m_pDocument = CDocument::Open(pStream.get(), PDF::CTextString(), nullptr, true);
    }
    CDocument* Doc() { return m_pDocument.get(); }
    PDF::CObjectPtr Object(int n) { return Pdf(Doc())->GetCatalog()->GetEntry(("O" + std::to_string(n)).c_str()); }
    CGraphicsState State() { return CGraphicsState(Pdf(Doc())); }
    RUV::CObjectPtr<CCharProc> Proc(char const* szName, int n, CGraphicsState const& state, bool bKnockout = false,
                                    RUV::CRect const& hint = RUV::CRect(0, 0, 0, 0))
    {
        return static_cast<PDFDOC::CResources*>(Doc())->CreateCharProc(szName, Object(n), m_Resources, Doc(), state, bKnockout, hint, nullptr);
    }

private:
    RUV::CObjectPtr<CDocument> m_pDocument;
    PDF::CResources m_Resources;
};

std::string Describe(CCharProc const& proc)
{
    RUV::CRect box;
    proc.GetBoundingBox(box);
    return std::string(proc.IsColored() ? "coloured" : "uncoloured") + " " + Num(proc.GetWidth()) + " [" + Box(box) +
           "]";
}

std::vector<DOC::COperator> Drain(DOC::IContentStream& content)
{
    std::vector<DOC::COperator> ops;
    RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> const pExtractor = content.GetContentExtractor(nullptr);
    if (!pExtractor)
        return ops;
    for (int n = 0; n < 10000; ++n) {
        DOC::COperator op = pExtractor->GetNext();
        if (op.m_iType == DOC::COperator::eNone)
            break;
        ops.push_back(static_cast<DOC::COperator&&>(op));
    }
    return ops;
}

std::string Kinds(std::vector<DOC::COperator> const& ops)
{
    std::string out;
    for (DOC::COperator const& op : ops)
        out += (out.empty() ? "" : " ") + std::to_string(op.m_iType);
    return out;
}

std::string Colour(DOC::CPaint const& paint)
{
    std::string out;
    for (int i = 0; i < paint.m_Color.m_nCount; ++i)
        out += (out.empty() ? "" : " ") + Num(paint.m_Color.m_aComponents[i]);
    return out;
}

} // namespace

// --- Reading d0 and d1 -------------------------------------------------------------------------

TEST(PdfDocCharProc, ColouringWidthAndBoxFromTheGlyphOperator)
{
    RUV::CRect const none(0, 0, 0, 0);
    RUV::CRect const hint(0, 0, 500, 700);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct SCase {
        char const* szContent;
        RUV::CRect hint;
        char const* szExpected;
    } const cases[] = {
        {"500 0 d0 0 0 m 100 0 l f", none, "coloured 500 [0 0 0 0]"},
        {"500 0 0 0 400 700 d1 0 0 m 100 0 l f", none, "uncoloured 500 [0 0 400 700]"},
        // Swapped corners are normalised.
        {"500 0 400 700 0 0 d1", none, "uncoloured 500 [0 0 400 700]"},
        // With the font's box: a d0 glyph without colour is a shape in that box...
        {"500 0 d0 0 0 m 100 0 l f", hint, "uncoloured 500 [0 0 500 700]"},
        // ... unless it sets a colour, paints a shading or an XObject.
        {"500 0 d0 1 0 0 rg 0 0 m 100 0 l f", hint, "coloured 500 [0 0 500 700]"},
        {"500 0 d0 /Sh0 sh", hint, "coloured 500 [0 0 500 700]"},
        {"500 0 d0 /Im0 Do", hint, "coloured 500 [0 0 500 700]"},
        // A d1 box wins over the hint.
        {"500 0 10 20 300 400 d1", hint, "uncoloured 500 [10 20 300 400]"},
        // A hint without extent in x is no hint.
        {"500 0 d0 0 0 m 100 0 l f", RUV::CRect(10, 0, 10, 700), "coloured 500 [0 0 0 0]"},
        {"500 0 d0 0 0 m 100 0 l f", RUV::CRect(0, 5, 500, 5), "coloured 500 [0 0 0 0]"},
        // A NaN counts as an extent.
        {"500 0 d0 0 0 m 100 0 l f", RUV::CRect(nan, 0, 500, 700), "uncoloured 500 [nan 0 500 700]"},
        // No glyph operator, or content that does not parse: uncoloured, 0, the hint.
        {"0 0 m 10 0 l f", hint, "uncoloured 0 [0 0 500 700]"},
        {"0 0 m 10 0 l f", none, "uncoloured 0 [0 0 0 0]"},
        {"500 0 0 d1", none, "uncoloured 0 [0 0 0 0]"},
        {"500 0 0 d1", hint, "uncoloured 0 [0 0 500 700]"},
        {"", none, "uncoloured 0 [0 0 0 0]"},
    };
    std::vector<std::string> contents;
    for (SCase const& c : cases)
        contents.push_back(c.szContent);
    CGlyphs fx(contents);
    ASSERT_TRUE(fx.Doc());
    for (size_t i = 0; i < std::size(cases); ++i) {
        RUV::CObjectPtr<CCharProc> const p = fx.Proc("g", static_cast<int>(i) + 4, fx.State(), false, cases[i].hint);
        ASSERT_TRUE(p) << cases[i].szContent;
        std::string described = Describe(*p);
        described = std::regex_replace(described, std::regex("-nan"), "nan");
        EXPECT_EQ(described, cases[i].szExpected) << cases[i].szContent << " hint " << Box(cases[i].hint);
        // The format-neutral view answers the same.
        DOC::ICharProc const& view = *p;
        RUV::CRect box;
        view.GetBoundingBox(box);
        RUV::CRect own;
        p->GetBoundingBox(own);
        EXPECT_EQ(Box(box), Box(own));
        EXPECT_EQ(view.IsColored(), p->IsColored());
        EXPECT_EQ(view.GetWidth(), p->GetWidth());
        // The stream is the decoded content.
        EXPECT_EQ(Text(p->GetStream().get()), cases[i].szContent);
    }
}

TEST(PdfDocCharProc, FixedAnswersAndTheWrapperWithoutStream)
{
    CGlyphs fx({"500 0 d0"});
    ASSERT_TRUE(fx.Doc());
    RUV::CObjectPtr<CCharProc> const p = fx.Proc("a", 4, fx.State(), true);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->GetMatrix().IsIdentity());
    EXPECT_TRUE(p->IsKnockout());
    EXPECT_TRUE(p->GetParentKnockout());
    EXPECT_TRUE(p->GetKnockoutDependency());
    EXPECT_FALSE(p->IsInline());
    EXPECT_EQ(p->GetResourceContainer().get(), static_cast<DOC::IResourceContainer*>(fx.Doc()));
    RUV::CBasicString<char> name;
    static_cast<DOC::ICharProc&>(*p).GetName(name);
    EXPECT_EQ(std::string(name.data()), "a");

    // No object: nothing is cached, and a wrapper made without one has no stream and
    // ignores its content.
    EXPECT_FALSE(static_cast<PDFDOC::CResources*>(fx.Doc())->CreateCharProc("a", PDF::CObjectPtr(), p->GetResources(false), fx.Doc(), fx.State(),
                                          false, RUV::CRect(), nullptr));
    RUV::CObjectPtr<CCharProc> const pBare(
        new CCharProc(nullptr, PDF::CObjectPtr(), nullptr, fx.Doc(), fx.State(), false, RUV::CRect(0, 0, 5, 5)));
    EXPECT_EQ(pBare->GetGlyphName(), "");
    EXPECT_FALSE(pBare->GetStream());
    EXPECT_EQ(Describe(*pBare), "uncoloured 0 [0 0 5 5]");
    TStreamPtr const pContent = Data("1 0 d0");
    EXPECT_TRUE(pBare->SetContent(pContent.get()));
}

// --- The cache ---------------------------------------------------------------------------------

TEST(PdfDocCharProc, OneWrapperPerStreamNameStateAndKnockout)
{
    CGlyphs fx({"500 0 d0 0 0 m 100 0 l f", "600 0 d0"});
    ASSERT_TRUE(fx.Doc());
    vorlex_test::CLogCapture log({"rudadu"});
    int const nBase = fx.Doc()->GetWrapperCount();
    CGraphicsState const state = fx.State();
    RUV::CObjectPtr<CCharProc> const pA = fx.Proc("a", 4, state);
    EXPECT_EQ(fx.Proc("a", 4, state), pA);
    EXPECT_EQ(fx.Doc()->GetWrapperCount(), nBase + 1);
    // Another knockout flag, another name, another stream: a wrapper each.
    RUV::CObjectPtr<CCharProc> const pKnockout = fx.Proc("a", 4, state, true);
    EXPECT_NE(pKnockout, pA);
    EXPECT_EQ(fx.Proc("a", 4, state, true), pKnockout);
    RUV::CObjectPtr<CCharProc> const pB = fx.Proc("b", 4, state);
    EXPECT_NE(pB, pA);
    EXPECT_EQ(pB->GetGlyphName(), "b");
    RUV::CObjectPtr<CCharProc> const pOther = fx.Proc("a", 5, state);
    EXPECT_NE(pOther, pA);
    EXPECT_EQ(pOther->GetWidth(), 600);
    EXPECT_EQ(fx.Doc()->GetWrapperCount(), nBase + 4);

    // Until the dependency is known, any difference of state makes another wrapper.
    CGraphicsState stroked = fx.State();
    stroked.SetStrokeColor(nullptr)[0] = 0.5;
    CGraphicsState filled = fx.State();
    filled.SetFillColor(nullptr)[0] = 0.5;
    RUV::CObjectPtr<CCharProc> const pStroked = fx.Proc("a", 4, stroked);
    EXPECT_NE(pStroked, pA);
    EXPECT_EQ(fx.Doc()->GetWrapperCount(), nBase + 5);
    // The initial state is the calling one with nothing marked set.
    EXPECT_EQ(pStroked->GetInitialGraphicsState().GetSetParams(), 0u);
    EXPECT_EQ(pStroked->GetInitialGraphicsState().PartialCompare(stroked, CGraphicsState::eAll), 0u);

    // Reading the fill colour only: a state that differs in the stroke colour is served by
    // the first wrapper, one that differs in the fill colour is not.
    pA->SetContextDependency(CGraphicsState::eFillColor);
    CGraphicsState stroked2 = fx.State();
    stroked2.SetStrokeColor(nullptr)[0] = 0.25;
    EXPECT_EQ(fx.Proc("a", 4, stroked2), pA);
    RUV::CObjectPtr<CCharProc> const pFilled = fx.Proc("a", 4, filled);
    EXPECT_NE(pFilled, pA);
    EXPECT_EQ(fx.Doc()->GetWrapperCount(), nBase + 6);
}

TEST(PdfDocCharProc, ConservativeDependencyIsReportedUntilKnown)
{
    CGlyphs fx({"500 0 d0"});
    ASSERT_TRUE(fx.Doc());
    RUV::CObjectPtr<CCharProc> const p = fx.Proc("a", 4, fx.State());
    ASSERT_TRUE(p);
    std::string const message = "Context dependency of char proc (" + std::to_string(fx.Object(4)->GetObjNumber()) +
                                " 0 obj) is requested but not yet determined. Using conservative approximation.";
    {
        vorlex_test::CLogCapture log({"rudadu"});
        EXPECT_EQ(p->GetContextDependency(), 0xFFFFFFFFu);
        EXPECT_EQ(p->GetContextDependency(), 0xFFFFFFFFu);
        EXPECT_EQ(log.Count(message), 2);
        // The stored value answers without a report.
        EXPECT_EQ(p->GetStoredContextDependency(), 0xFFFFFFFFu);
        EXPECT_FALSE(p->IsContextDependencyKnown());
        EXPECT_EQ(log.Count(message), 2);
    }
    p->SetContextDependency(CGraphicsState::eFillColor | CGraphicsState::eLineWidth);
    vorlex_test::CLogCapture log({"rudadu"});
    EXPECT_EQ(p->GetContextDependency(), CGraphicsState::eFillColor | CGraphicsState::eLineWidth);
    EXPECT_TRUE(p->IsContextDependencyKnown());
    EXPECT_EQ(log.Count("Context dependency"), 0);
}

// --- The fixture -------------------------------------------------------------------------------

namespace {

std::string FixtureScript()
{
    return "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_charproc_fixtures.py");
}

std::string const& FixturePath()
{
    static std::string const path = [] {
        std::string const out = vorlex_test::NewScratchFolder("pdfdoccharproc") + "/type3.pdf";
        int status = 0;
        vorlex_test::RunCommand(FixtureScript() + " fixture " + vorlex_test::ShellQuote(out) + " 2>&1", &status);
        return status == 0 ? out : std::string();
    }();
    return path;
}

bool HavePeers()
{
    return !FixturePath().empty() && vorlex_test::HaveTool("mutool") && vorlex_test::HaveTool("qpdf");
}

// Per glyph name the first operator of its procedure and its operands, as pikepdf reads it.
std::map<std::string, std::string> PeerProcs(std::string const& path)
{
    int status = 0;
    std::string const out =
        vorlex_test::RunCommand(FixtureScript() + " procs " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    std::map<std::string, std::string> procs;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        size_t const n = line.find(' ');
        if (n != std::string::npos)
            procs[line.substr(0, n)] = line.substr(n + 1);
    }
    return procs;
}

// What our wrapper says in the peer's form.
std::string AsOperator(CCharProc const& proc)
{
    RUV::CRect box;
    proc.GetBoundingBox(box);
    if (proc.IsColored())
        return "d0 " + Num(proc.GetWidth()) + " 0";
    return "d1 " + Num(proc.GetWidth()) + " 0 " + Box(box);
}

struct SFixtureFont {
    RUV::CObjectPtr<CDocument> pDocument;
    RUV::CObjectPtr<PDFDOC::CPage> pPage;
    RUV::CObjectPtr<PDFDOC::CFont> pFont;
    PDFDOC::CType3Font* pType3 = nullptr;
    std::map<std::string, RUV::CObjectPtr<CCharProc>> procs;
};

SFixtureFont OpenFixtureFont()
{
    SFixtureFont f;
    TStreamPtr const pStream = Data(vorlex_test::ReadFile(FixturePath()));
    f.pDocument = CDocument::Open(pStream.get(), PDF::CTextString(), nullptr, true);
    if (!f.pDocument)
        return f;
    f.pPage = f.pDocument->GetPage(1);
    if (!f.pPage)
        return f;
    PDF::CFont* const pPdfFont = f.pPage->GetResources(false).GetFont(Pdf(f.pDocument.get()), "T3");
    if (!pPdfFont)
        return f;
    f.pFont = f.pDocument->CreateFont(pPdfFont, f.pDocument.get(), CGraphicsState(Pdf(f.pDocument.get())), false,
                                      nullptr);
    f.pType3 = dynamic_cast<PDFDOC::CType3Font*>(f.pFont.get());
    if (!f.pType3)
        return f;
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::ICharProc>>> const pProcs =
        static_cast<DOC::IType3Font*>(f.pType3)->GetCharProcExtractor(nullptr);
    for (int n = 0; pProcs && n < 100; ++n) {
        RUV::CObjectPtr<DOC::ICharProc> const p = pProcs->GetNext();
        if (!p)
            break;
        auto* const pProc = dynamic_cast<CCharProc*>(p.get());
        if (pProc)
            f.procs[pProc->GetGlyphName()] = RUV::CObjectPtr<CCharProc>(pProc);
    }
    return f;
}

} // namespace

TEST(PdfDocCharProc, FixtureProceduresMatchTheFileAndMutoolTrace)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf, mutool or qpdf missing";
    SFixtureFont f = OpenFixtureFont();
    ASSERT_TRUE(f.pType3);
    std::map<std::string, std::string> const peer = PeerProcs(FixturePath());
    ASSERT_EQ(f.procs.size(), 4u);
    ASSERT_EQ(peer.size(), 4u);
    for (auto const& [name, pProc] : f.procs) {
        SCOPED_TRACE(name);
        // plain begins with d0 but sets no colour: with the font's box it is a shape.
        if (name == "plain") {
            EXPECT_EQ(peer.at(name), "d0 500 0");
            EXPECT_EQ(Describe(*pProc), "uncoloured 500 [0 0 750 700]");
        } else if (name == "swap") {
            // The file's corners are swapped; ours are normalised.
            EXPECT_EQ(peer.at(name), "d1 400 0 350 700 0 -10");
            EXPECT_EQ(AsOperator(*pProc), "d1 400 0 0 -10 350 700");
        } else {
            EXPECT_EQ(AsOperator(*pProc), peer.at(name));
        }
        // The calling state and knockout flag are the font's.
        EXPECT_FALSE(pProc->GetParentKnockout());
    }
    // A coloured glyph read with the font's box keeps that box.
    EXPECT_EQ(Describe(*f.procs.at("square")), "coloured 600 [0 0 750 700]");
    EXPECT_EQ(Describe(*f.procs.at("tri")), "uncoloured 700 [50 0 650 700]");

    // mutool's advance of each code (text space, through FontMatrix) against ours.
    std::string const trace = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(FixturePath()) + " 2>/dev/null");
    std::map<int, double> advances;
    std::regex const glyph(R"re(glyph="(\d+)"[^>]*adv="([-.\d]+)")re");
    for (std::sregex_iterator it(trace.begin(), trace.end(), glyph), end; it != end; ++it)
        advances[std::stoi((*it)[1].str())] = std::atof((*it)[2].str().c_str());
    ASSERT_EQ(advances.size(), 4u) << trace;
    char const* const names[] = {"square", "tri", "plain", "swap"};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(f.procs.at(names[i])->GetWidth() * 0.001, advances.at(65 + i), 1e-3) << names[i];
}

TEST(PdfDocCharProc, FixtureProceduresExtractedOperatorByOperator)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf, mutool or qpdf missing";
    SFixtureFont f = OpenFixtureFont();
    ASSERT_TRUE(f.pType3);
    ASSERT_EQ(f.procs.size(), 4u);
    {
        // Before extraction the font is conservative and does not report.
        vorlex_test::CLogCapture log({"rudadu"});
        EXPECT_FALSE(f.pType3->IsContextDependencyKnown());
    }
    // Each procedure paints one path; the glyph operator itself is no operator.
    std::vector<DOC::COperator> const square = Drain(*f.procs.at("square"));
    ASSERT_EQ(Kinds(square), "4");
    DOC::CPaintPathParams const& red = *square[0].GetPathParams();
    EXPECT_TRUE(red.m_Fill.Paints());
    EXPECT_EQ(Colour(red.m_Fill), "1 0 0");
    EXPECT_FALSE(red.m_Stroke.Paints());
    for (char const* szName : {"tri", "plain", "swap"}) {
        std::vector<DOC::COperator> const ops = Drain(*f.procs.at(szName));
        ASSERT_EQ(Kinds(ops), "4") << szName;
        // An uncoloured glyph fills in its caller's colour (the font's initial state).
        EXPECT_TRUE(ops[0].GetPathParams()->m_Fill.Paints()) << szName;
        EXPECT_EQ(Colour(ops[0].GetPathParams()->m_Fill), "0") << szName;
    }
    // Having run, every procedure knows what it reads: square sets its colour, the others
    // read the caller's fill colour.
    for (auto const& [name, pProc] : f.procs) {
        EXPECT_TRUE(pProc->IsContextDependencyKnown()) << name;
        bool const bReadsFill = (pProc->GetStoredContextDependency() & CGraphicsState::eFillColor) != 0;
        EXPECT_EQ(bReadsFill, name != "square") << name;
    }
    // The font answers the union of its procedures' dependencies now, without a report.
    vorlex_test::CLogCapture log({"rudadu"});
    uint32_t nUnion = 0;
    for (auto const& [name, pProc] : f.procs)
        nUnion |= pProc->GetStoredContextDependency();
    EXPECT_EQ(f.pType3->GetContextDependency(), nUnion);
    EXPECT_TRUE(f.pType3->IsContextDependencyKnown());
    EXPECT_EQ(log.Count("Context dependency"), 0);
    // A second extraction gives the same operators.
    EXPECT_EQ(Kinds(Drain(*f.procs.at("square"))), "4");
}

// --- Created procedures --------------------------------------------------------------------

namespace {

struct SNewDocument {
    RUV::CObjectPtr<RUV::CMemoryStream> pOutput;
    RUV::CObjectPtr<CDocument> pDocument;
};

SNewDocument NewDocument()
{
    SNewDocument d;
    d.pOutput = RUV::CObjectPtr<RUV::CMemoryStream>(new RUV::CMemoryStream());
    d.pDocument = CDocument::Create(TStreamPtr(d.pOutput.get()), nullptr);
    return d;
}

RUV::CObjectPtr<CCharProc> NewProc(CDocument* pDocument, char const* szName, bool bColored, double dWidth,
                                   RUV::CRect const& box)
{
    RUV::CObjectPtr<DOC::ICharProc> const p =
        static_cast<DOC::IResourceContainer*>(pDocument)->CreateCharProc(szName, bColored, dWidth, box);
    return RUV::CObjectPtr<CCharProc>(dynamic_cast<CCharProc*>(p.get()));
}

PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

PDF::CObjectPtr Integer(int n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

PDF::CObjectPtr Numbers(std::vector<double> const& values)
{
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    for (double d : values)
        pArray->Add(PDF::CObjectPtr(new PDF::CRealObject(d)));
    return pArray;
}

} // namespace

TEST(PdfDocCharProc, CreatedProceduresStartWithTheirGlyphOperator)
{
    SNewDocument d = NewDocument();
    ASSERT_TRUE(d.pDocument);
    RUV::CObjectPtr<CCharProc> const pColoured = NewProc(d.pDocument.get(), "c", true, 600, RUV::CRect(1, 2, 3, 4));
    RUV::CObjectPtr<CCharProc> const pShape = NewProc(d.pDocument.get(), "s", false, 600, RUV::CRect(0, -10, 550, 700));
    ASSERT_TRUE(pColoured);
    ASSERT_TRUE(pShape);
    EXPECT_EQ(Describe(*pColoured), "coloured 600 [1 2 3 4]");
    EXPECT_EQ(pColoured->GetGlyphName(), "c");
    // The created procedures share the document's glyph resources.
    ASSERT_TRUE(RUV::IsObjectAddress(d.pDocument->GetCharProcResources().get()));
    EXPECT_EQ(&pColoured->GetResources(false), &d.pDocument->GetCharProcResources());
    EXPECT_EQ(&pShape->GetResources(true), &d.pDocument->GetCharProcResources());
    EXPECT_FALSE(pColoured->IsKnockout());
    EXPECT_FALSE(pColoured->IsContextDependencyKnown());
    EXPECT_EQ(pColoured->GetStoredContextDependency(), 0xFFFFFFFFu);
    // Blank until the generator writes.
    EXPECT_EQ(Text(pColoured->GetStream().get()), " ");
    EXPECT_EQ(pColoured->GetGlyphStream()->GetEntry("Filter")->GetType(), PDF::CObject::eNull);
    // The generator writes the glyph operator first and hands the content over when
    // released.
    pColoured->GetContentGenerator(nullptr);
    pShape->GetContentGenerator(nullptr);
    std::string const coloured = Text(pColoured->GetStream().get());
    std::string const shape = Text(pShape->GetStream().get());
    EXPECT_EQ(coloured.substr(0, coloured.find('\n')), "600 0 d0") << coloured;
    EXPECT_EQ(shape.substr(0, shape.find('\n')), "600 0 0 -10 550 700 d1") << shape;
    EXPECT_EQ(pColoured->GetGlyphStream()->GetEntry("Filter")->GetName(), std::string("FlateDecode"));
    // Read back by the type parser, each says what it was made with.
    RUV::CObjectPtr<CCharProc> const pReread(new CCharProc("s", pShape->GetGlyphStream(), nullptr, d.pDocument.get(),
                                                           CGraphicsState(Pdf(d.pDocument.get())), false,
                                                           RUV::CRect(0, 0, 0, 0)));
    EXPECT_EQ(Describe(*pReread), "uncoloured 600 [0 -10 550 700]");
}

TEST(PdfDocCharProc, FixtureProceduresCopiedIntoCreatedOnesRenderAsTheOriginal)
{
    // Text is not yet written by the content generator (it has no font of the target
    // document) and Type 3 fonts are not yet created: the procedures travel through their
    // extractor and a created procedure's generator, and the test writes the font around
    // them by hand.
    if (!HavePeers() || !vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf, mutool, qpdf or pdftoppm missing";
    SFixtureFont f = OpenFixtureFont();
    ASSERT_EQ(f.procs.size(), 4u);
    SNewDocument d = NewDocument();
    ASSERT_TRUE(d.pDocument);
    PDF::CObjectPtr const pProcs(new PDF::CDictionaryObject());
    for (auto const& [name, pSource] : f.procs) {
        RUV::CRect box(0, 0, 0, 0);
        if (!pSource->IsColored())
            pSource->GetBoundingBox(box);
        RUV::CObjectPtr<CCharProc> const pNew =
            NewProc(d.pDocument.get(), name.c_str(), pSource->IsColored(), pSource->GetWidth(), box);
        ASSERT_TRUE(pNew) << name;
        {
            RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const pGenerator = pNew->GetContentGenerator(nullptr);
            ASSERT_TRUE(pGenerator);
            for (DOC::COperator& op : Drain(*pSource))
                pGenerator->Append(static_cast<DOC::COperator&&>(op));
        }
        pProcs->AddEntry(name.c_str(), pNew->GetGlyphStream());
    }
    // The font and the page, as the fixture has them.
    PDF::CFile* const pFile = d.pDocument->GetFile();
    PDF::CObjectPtr const pFont = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    ASSERT_TRUE(pFont->SetValueObject(PDF::CObjectPtr(new PDF::CDictionaryObject())));
    pFont->AddEntry("Type", Name("Font"));
    pFont->AddEntry("Subtype", Name("Type3"));
    pFont->AddEntry("FontBBox", Numbers({0, 0, 750, 700}));
    pFont->AddEntry("FontMatrix", Numbers({0.001, 0, 0, 0.001, 0, 0}));
    pFont->AddEntry("CharProcs", pProcs);
    PDF::CObjectPtr const pDifferences(new PDF::CArrayObject());
    pDifferences->Add(Integer(65));
    for (char const* szName : {"square", "tri", "plain", "swap"})
        pDifferences->Add(Name(szName));
    PDF::CObjectPtr const pEncoding(new PDF::CDictionaryObject());
    pEncoding->AddEntry("Differences", pDifferences);
    pFont->AddEntry("Encoding", pEncoding);
    pFont->AddEntry("FirstChar", Integer(65));
    pFont->AddEntry("LastChar", Integer(68));
    pFont->AddEntry("Widths", Numbers({600, 700, 500, 400}));
    pFont->AddEntry("Resources", d.pDocument->GetCharProcResources());
    RUV::CObjectPtr<DOC::IPage> const pNewPage = d.pDocument->AppendNewPage(RUV::CRect(0, 0, 120, 100));
    auto* const pPage = dynamic_cast<PDFDOC::CPage*>(pNewPage.get());
    ASSERT_TRUE(pPage);
    PDF::CObjectPtr const pFonts(new PDF::CDictionaryObject());
    pFonts->AddEntry("T3", pFont);
    pPage->GetResources(true)->AddEntry("Font", pFonts);
    TStreamPtr const pContent = Data("BT /T3 40 Tf 10 40 Td 0 0 1 rg (ABCD) Tj ET");
    ASSERT_TRUE(pPage->SetContent(pContent.get()));
    pNewPage->Finalize();
    d.pDocument->Finalize();
    ASSERT_TRUE(d.pDocument->Close());
    std::string const folder = vorlex_test::NewScratchFolder("pdfdoccharproccopy");
    std::string const copy = folder + "/copy.pdf";
    vorlex_test::WriteFile(copy, MemDoc::ReadStream(d.pOutput.get()));

    int status = 0;
    std::string const check = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(copy) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    // The written procedures begin with their glyph operators (mutool show decodes them).
    std::map<std::string, std::string> const peer = PeerProcs(FixturePath());
    for (char const* szName : {"square", "tri", "plain", "swap"}) {
        std::string const shown = vorlex_test::RunCommand(
            "mutool show -b " + vorlex_test::ShellQuote(copy) + " trailer/Root/Pages/Kids/1/Resources/Font/T3/CharProcs/" +
            szName + " 2>&1");
        std::string const first = shown.substr(0, shown.find('\n'));
        std::string expected = peer.at(szName);
        if (std::string(szName) == "plain")
            expected = "d1 500 0 0 0 750 700";
        else if (std::string(szName) == "swap")
            expected = "d1 400 0 0 -10 350 700";
        // "d1 w 0 ..." in operand-first order.
        std::string const op = expected.substr(0, 2);
        EXPECT_EQ(first, expected.substr(3) + " " + op) << szName << ": " << shown;
    }
    // Drawn alike. plain becomes a shape (d1) by design, which renderers smooth otherwise
    // than a d0 path: the reference is the fixture with plain written as that shape.
    std::string const original = folder + "/reference.pdf";
    vorlex_test::RunCommand(FixtureScript() + " reference " + vorlex_test::ShellQuote(original) + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    for (char const* szWhich : {"original", "copy"}) {
        std::string const in = std::string(szWhich) == "copy" ? copy : original;
        vorlex_test::RunCommand("pdftoppm -r 100 -singlefile " + vorlex_test::ShellQuote(in) + " " +
                                vorlex_test::ShellQuote(folder + "/p-" + szWhich) + " 2>&1");
        vorlex_test::RunCommand("mutool draw -q -r 100 -o " + vorlex_test::ShellQuote(folder + "/m-" + szWhich + ".ppm") +
                                " " + vorlex_test::ShellQuote(in) + " 2>&1");
    }
    for (char const* szTool : {"p", "m"}) {
        std::string const a = vorlex_test::ReadFile(folder + "/" + szTool + "-original.ppm");
        std::string const b = vorlex_test::ReadFile(folder + "/" + szTool + "-copy.ppm");
        ASSERT_FALSE(a.empty()) << szTool;
        ASSERT_EQ(a.size(), b.size()) << szTool;
        int nWorst = 0;
        // The headers are equal text; the samples may differ by one.
        for (size_t i = 0; i < a.size(); ++i)
            nWorst = std::max(nWorst, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
        EXPECT_LE(nWorst, 1) << szTool;
    }
}

TEST(PdfDocCharProc, FixtureProceduresTravelIntoMemoryThroughTheDriver)
{
    // The first half of a PDF -> memory -> PDF copy: the glyph procedures arrive with what
    // our wrappers read and the operators our extractor makes.
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf, mutool or qpdf missing";
    vorlex_test::CRecordingHandler handler;
    TStreamPtr const pStream = Data(vorlex_test::ReadFile(FixturePath()));
    RUV::CObjectPtr<CDocument> const pDocument = CDocument::Open(pStream.get(), PDF::CTextString(), &handler, true);
    ASSERT_TRUE(pDocument);
    RUV::CObjectPtr<MemDoc::CMemDocument> const pMemory(new MemDoc::CMemDocument());
    DOC::CDriver driver(&handler);
    driver.CopyDocument(*pDocument, *pMemory);
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> const pPages = pMemory->GetPageExtractor(nullptr);
    ASSERT_TRUE(pPages);
    RUV::CObjectPtr<DOC::IPage> const pPage = pPages->GetNext();
    ASSERT_TRUE(pPage);
    std::vector<DOC::COperator> const ops = Drain(*pPage);
    ASSERT_EQ(Kinds(ops), "9") << handler.Dump();
    ASSERT_EQ(ops[0].GetTextParams()->m_Fragments.size(), 1);
    auto* const pFont = dynamic_cast<DOC::IType3Font*>(ops[0].GetTextParams()->m_Fragments[0]->m_pFont.get());
    ASSERT_TRUE(pFont);
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::ICharProc>>> const pProcs = pFont->GetCharProcExtractor(nullptr);
    ASSERT_TRUE(pProcs);
    std::map<std::string, std::string> got;
    for (int n = 0; n < 100; ++n) {
        RUV::CObjectPtr<DOC::ICharProc> const p = pProcs->GetNext();
        if (!p)
            break;
        RUV::CBasicString<char> name;
        p->GetName(name);
        RUV::CRect box;
        p->GetBoundingBox(box);
        std::vector<DOC::COperator> const glyph = Drain(*p);
        std::string paint = Kinds(glyph);
        if (glyph.size() == 1 && glyph[0].GetPathParams())
            paint += " fill " + Colour(glyph[0].GetPathParams()->m_Fill);
        got[name.data()] = std::string(p->IsColored() ? "coloured " : "uncoloured ") + Num(p->GetWidth()) + " [" +
                           Box(box) + "] " + paint;
    }
    std::map<std::string, std::string> const expected = {
        {"square", "coloured 600 [0 0 0 0] 4 fill 1 0 0"},
        {"tri", "uncoloured 700 [50 0 650 700] 4 fill 0"},
        {"plain", "uncoloured 500 [0 0 750 700] 4 fill 0"},
        {"swap", "uncoloured 400 [0 -10 350 700] 4 fill 0"},
    };
    EXPECT_EQ(got, expected) << handler.Dump();
}
