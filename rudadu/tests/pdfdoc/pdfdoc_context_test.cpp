// Forms, patterns and soft masks of the format-neutral layer: one wrapper per object and
// distinguishable calling context counted through the caches (dependency, knockout,
// soft-mask matrices and digests), the getters of a pikepdf fixture against qpdf --json,
// the conservative dependencies and their records, the refused and unknown kinds, and the
// groups, patterns and soft masks the document creates against the expected entries
// (qpdf --json, key order in the written bytes, qpdf --check) and drawn by mutool.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/pdfdoc/pdfdocpattern.h>
#include <rudadu/pdfdoc/pdfdocshading.h>
#include <rudadu/pdfdoc/pdfdocsoftmask.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>

#include <memdoc.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDFDOC::CDocument;
using PDFDOC::CGraphicsState;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

// The complement of 0x60000884, the mask GroupInitialStateIsReset expects from GetSetParams:
// 0x60000884 + 0x9FFFF77B = 0xFFFFFFFF. A parameter the group sets for itself cannot depend on the
// caller, so its bit is clear here and the other bits stay set until extraction gives the real
// dependency. If the group resets a different set of parameters, both masks change together.
constexpr uint32_t c_nGroupConservative = 0x9FFFF77B;
// An uncoloured tiling cell also starts with its own colours, so the bits 0x660 drop out as well,
// which leaves 0x9FFFF11B. This is the complement of 0x60000884 | 0x660 = 0x60000EE4, the set
// parameters that UncolouredTilingPattern expects.
constexpr uint32_t c_nUncolouredConservative = 0x9FFFF77B & ~0x00000660u;

// The length is passed along with the pointer, so content with zero bytes in it goes into the
// stream whole. Callers that write Data(...).get() keep the stream only until the end of the full
// expression.
TStreamPtr Data(std::string const& bytes)
{
    return TStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

std::string Text(RUV::IBasicStream<unsigned char>* pStream)
{
    // The marker keeps a missing stream apart from an empty one, which comes back as an empty
    // string.
    if (!RUV::IsObjectAddress(pStream))
        return "<none>";
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream);
    return std::string(bytes.begin(), bytes.end());
}

// Numbers are compared as text with what the peer prints, so both sides need exactly two decimals:
// 4.5 becomes "4.50". Differences below the second decimal can vanish in the rounding, and a
// negative zero would print as "-0.00" and not match "0.00".
std::string F(double d)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.2f", d);
    return sz;
}

// Left, bottom, right, top is the order of a PDF rectangle array, which is also the order in the
// peer's bbox field.
std::string Rect(RUV::CRect const& r)
{
    return F(r.left) + " " + F(r.bottom) + " " + F(r.right) + " " + F(r.top);
}

std::string Matrix(RUV::CTransformMatrix const& m)
{
    return F(m.a) + " " + F(m.b) + " " + F(m.c) + " " + F(m.d) + " " + F(m.e) + " " + F(m.f);
}

// Eight digits with leading zeros, so that two masks in a failure message line up digit by digit.
std::string Hex(uint32_t n)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%08X", n);
    return sz;
}

std::string HexOf(std::string const& bytes)
{
    std::string out;
    // The loop variable is unsigned on purpose: a plain char of 0x80 or above could be negative
    // and would print as ffffff80 instead of 80. The result is compared with the hex after data=
    // in the peer's output, for example "1 0" as 312030.
    for (unsigned char c : bytes) {
        char sz[4];
        std::snprintf(sz, sizeof sz, "%02x", c);
        out += sz;
    }
    return out;
}

// The calls of the PDF layer take its own document class, a base of the format-neutral one. The
// cast adjusts the pointer to that base and leaves a null pointer null.
PDF::CDocument* Pdf(CDocument* pDocument)
{
    return static_cast<PDF::CDocument*>(pDocument);
}

std::string PeerScript()
{
    return "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_context_peer.py");
}

// The peer's output lines.
std::vector<std::string> PeerLines(std::string const& arguments)
{
    int status = 0;
    // Standard error is merged into the output, so a Python traceback shows up in the message of
    // the failed expectation. It would also be split into lines like real output, which is why the
    // status is checked first.
    std::string const out = vorlex_test::RunCommand(PeerScript() + " " + arguments + " 2>&1", &status);
    // This has to be EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failure the caller still receives the lines there are.
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The rest of each line by its first word.
std::map<std::string, std::string> PeerMap(std::string const& arguments)
{
    // A line such as "XObject/Plain bbox=..." is filed under "XObject/Plain" with the rest as its
    // value. Lines without a space are dropped, and a repeated first word keeps the last line.
    // Tests that read the map with at() get an exception, and so a failure, when a name is
    // missing.
    std::map<std::string, std::string> out;
    for (std::string const& line : PeerLines(arguments)) {
        size_t const n = line.find(' ');
        if (n != std::string::npos)
            out[line.substr(0, n)] = line.substr(n + 1);
    }
    return out;
}

// The fixture of the pikepdf script beside the tests, made once per program.
std::string const& FixturePath()
{
    // A function-local static runs the lambda on the first call only, so the tests share one file
    // and the Python script is not started again for each of them. The tests read the file into
    // memory and do not write to it.
    static std::string const path = [] {
        std::string const out = vorlex_test::NewScratchFolder("pdfdoccontext") + "/context.pdf";
        int status = 0;
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                    vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_context_fixtures.py") +
                                    " " + vorlex_test::ShellQuote(out) + " 2>&1",
                                &status);
        // Any failure of the script, a missing pikepdf included, gives an empty path. HavePeers
        // reads that as a missing tool, so the tests that depend on the fixture are skipped
        // instead of failing.
        return status == 0 ? out : std::string();
    }();
    return path;
}

// Asking for the path creates the fixture as a side effect, so a test that has passed this check
// can rely on the file being there.
bool HavePeers()
{
    return !FixturePath().empty() && vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("mutool");
}

// The fixture opened, with its page's resources at hand.
class CFixture {
public:
    // A constructor cannot report failure through ASSERT, so a document that did not open leaves
    // both members null. Tests must check Doc() first: the accessors below dereference the page
    // and the document without a check of their own.
    explicit CFixture(RUV::IErrorContext* pContext = nullptr)
    {
        std::string const bytes = vorlex_test::ReadFile(FixturePath());
        TStreamPtr const pStream = Data(bytes);
        m_pDocument = CDocument::Open(pStream.get(), PDF::CTextString(), pContext, true);
        if (m_pDocument)
            m_pPage = m_pDocument->GetPage(1);
    }
    CDocument* Doc() { return m_pDocument.get(); }
    PDF::CResources& Resources() { return m_pPage->GetResources(false); }
    PDF::CObjectPtr XObject(char const* szName) { return Resources().GetXObject(Pdf(Doc()), szName); }
    PDF::CObjectPtr Pattern(char const* szName) { return Resources().GetPattern(Pdf(Doc()), szName); }
    // Takes the name of an ExtGState resource, not of a mask: the soft mask is the SMask entry of
    // that graphics state, so the state has to exist in the page's resources.
    PDF::CObjectPtr Mask(char const* szName)
    {
        return Resources().GetGraphicsState(Pdf(Doc()), szName)->GetEntry("SMask");
    }
    // Each call returns a fresh state by value. Two results are equal until a test changes one of
    // them, which lets the cache tests vary one parameter at a time.
    CGraphicsState State() { return CGraphicsState(Pdf(Doc())); }

    // Goes through the document's cache, with the page's resources as those of the painting
    // content. Calling it again with a context that matches gives the same wrapper, and the tests
    // compare these pointers to see whether the cache told two contexts apart.
    RUV::CObjectPtr<PDFDOC::CForm> Form(char const* szName, CGraphicsState const& state, bool bKnockout = false)
    {
        return m_pDocument->CreateForm(XObject(szName), Doc(), Resources(), state, bKnockout, nullptr);
    }

private:
    RUV::CObjectPtr<CDocument> m_pDocument;
    RUV::CObjectPtr<PDFDOC::CPage> m_pPage;
};

// Walks the content to its end, so that the owner records its dependency.
int Extract(DOC::IContentStream* pContent)
{
    // Without an extractor the result is -1, which keeps this failure apart from the 0 of empty
    // content. Hence the tests ask for at least 0 on an empty form and for more than 0 on one that
    // paints.
    RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> const pExtractor = pContent->GetContentExtractor(nullptr);
    if (!pExtractor)
        return -1;
    int n = 0;
    // An operator of type eNone marks the end. The bound of 10000 stops the walk if that mark
    // never comes, so a broken extractor gives a wrong count and not a hanging test.
    while (pExtractor->GetNext().m_iType != DOC::COperator::eNone && n < 10000)
        ++n;
    return n;
}

// --- Forms and the form cache ----------------------------------------------------------------

TEST(PdfDocContext, FormGettersMatchQpdf)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf, qpdf or mutool missing";
    std::map<std::string, std::string> const peer = PeerMap("resources " + vorlex_test::ShellQuote(FixturePath()));
    CFixture fx;
    ASSERT_TRUE(fx.Doc());
    for (char const* szName : {"Plain", "Bare", "Iso", "Both", "Empty"}) {
        RUV::CObjectPtr<PDFDOC::CForm> const pForm = fx.Form(szName, fx.State());
        ASSERT_TRUE(pForm) << szName;
        DOC::ITransparencyGroup* const pGroup = pForm.get();
        RUV::CRect box;
        pGroup->GetBoundingBox(box);
        RUV::CObjectPtr<DOC::IColorSpace> const pSpace = pGroup->GetColorSpace();
        std::string cs = "none";
        // The cast of a null pointer is null, so a group without a colour space keeps "none". A
        // colour space of another implementation would read as "none" too, which the comparison
        // with the peer would then show.
        if (auto* pPdf = dynamic_cast<PDF::CColorSpace*>(pSpace.get()))
            cs = pPdf->GetType() == DOC::CColorSpace::eDeviceRGB ? "DeviceRGB" : "other";
        std::string const ours = "bbox=" + Rect(box) + " matrix=" + Matrix(pGroup->GetMatrix()) +
                                 " options=" + std::to_string(pGroup->GetOptions()) + " cs=" + cs;
        // The whole set of getters is compared as one string, so a failure shows every field of
        // the form at once. The format must match the peer's resources output character by
        // character.
        EXPECT_EQ(ours, peer.at(std::string("XObject/") + szName)) << szName;
        // Unlike a tiling pattern, which may leave its colour to the painting content, the forms
        // of the fixture report that they are coloured, groups or not.
        EXPECT_TRUE(pForm->IsColored());
    }
    // The wrapper's stream is the form's decoded content.
    EXPECT_EQ(Text(fx.Form("Plain", fx.State())->GetStream().get()), "0 0 1 rg 0 0 10 10 re f");
}

// Where the knockout flag comes from. For a form that is no group it is the flag of the parent, so
// the wrapper reports a knockout dependency. A group decides by its own entries, and the flag
// handed in has no effect. FormCachePerContext checks what this means for the cache.
TEST(PdfDocContext, FormOptionsAndKnockout)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    CFixture fx;
    ASSERT_TRUE(fx.Doc());
    CGraphicsState const state = fx.State();
    // A form that is no group passes its parent's knockout flag down.
    RUV::CObjectPtr<PDFDOC::CForm> const pKnockout = fx.Form("Plain", state, true);
    EXPECT_EQ(pKnockout->GetOptions(), DOC::ITransparencyGroup::eKnockout);
    EXPECT_TRUE(pKnockout->IsKnockout());
    EXPECT_TRUE(pKnockout->GetKnockoutDependency());
    EXPECT_TRUE(pKnockout->GetParentKnockout());
    EXPECT_FALSE(pKnockout->IsTransparencyGroup());
    // The parent flag is true here as well, yet the options hold only eIsolated: the group has its
    // own say on knockout and the parent's flag is dropped.
    RUV::CObjectPtr<PDFDOC::CForm> const pIso = fx.Form("Iso", state, true);
    EXPECT_EQ(pIso->GetOptions(), DOC::ITransparencyGroup::eIsolated);
    EXPECT_FALSE(pIso->IsKnockout());
    EXPECT_FALSE(pIso->GetKnockoutDependency());
    EXPECT_TRUE(pIso->IsTransparencyGroup());
    // The flags are bits, so a group that is both isolated and knockout reports 3.
    EXPECT_EQ(fx.Form("Both", state)->GetOptions(), 3);
}

TEST(PdfDocContext, FormCachePerContext)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    CFixture fx;
    ASSERT_TRUE(fx.Doc());
    vorlex_test::CLogCapture log({"rudadu"});
    // The counts below are relative to this number, so they do not depend on wrappers that opening
    // the document may already have made.
    int const nBase = fx.Doc()->GetWrapperCount();
    CGraphicsState const state = fx.State();
    CGraphicsState wide = fx.State();
    wide.SetLineWidth(4);

    // Before extraction: a form that is no group matches only in equal states.
    RUV::CObjectPtr<PDFDOC::CForm> const pBare = fx.Form("Bare", state);
    // Before its content has been walked, a form that is no group must be taken to depend on
    // everything, so all 32 bits are set. The lookups that follow therefore match on equal states
    // and fail on any difference, here the line width of 4.
    EXPECT_EQ(Hex(pBare->GetContextDependency()), "FFFFFFFF");
    EXPECT_EQ(fx.Form("Bare", state), pBare);
    EXPECT_NE(fx.Form("Bare", wide), pBare);
    EXPECT_EQ(fx.Doc()->GetWrapperCount(), nBase + 2);
    EXPECT_GE(log.Count("Context dependency of form xobject (" + std::to_string(fx.XObject("Bare")->GetObjNumber()) +
                        " 0 obj) is requested but not yet determined. Using conservative approximation."),
              1);

    // A group outside its reset: states that differ only in the reset parameters match.
    CGraphicsState faded = fx.State();
    // These three parameters are among those a group resets on entry, so their bits are clear in
    // the conservative mask and the lookup ignores them. The line width in the wide state is not
    // reset, which is why that state still gets a wrapper of its own.
    faded.SetFillAlpha(0.5);
    faded.SetStrokeAlpha(0.25);
    faded.SetBlendMode("Multiply");
    RUV::CObjectPtr<PDFDOC::CForm> const pIso = fx.Form("Iso", state);
    EXPECT_EQ(Hex(pIso->GetContextDependency()), Hex(c_nGroupConservative));
    EXPECT_EQ(fx.Form("Iso", faded), pIso);
    EXPECT_NE(fx.Form("Iso", wide), pIso);

    // Knockout: two wrappers for a form that is no group, one for a group.
    RUV::CObjectPtr<PDFDOC::CForm> const pPlain = fx.Form("Plain", state, true);
    // Both calls use the same state and differ only in the parent's knockout flag. The form passes
    // that flag down, so a shared wrapper would report the wrong options to one of the two
    // callers.
    EXPECT_NE(fx.Form("Plain", state, false), pPlain);
    EXPECT_EQ(fx.Form("Iso", state, true), pIso);
    // The six are two of Bare (default and wide), two of Iso (default and wide) and two of Plain
    // (with and without knockout). The lookups with the faded state and with Iso under knockout
    // added none.
    EXPECT_EQ(fx.Doc()->GetWrapperCount(), nBase + 6);
}

// Once the content has been walked, the dependency shrinks from the conservative mask to what the
// content uses, and contexts that differ elsewhere begin to share a wrapper. In each part the
// extraction must come before the second lookup; otherwise the conservative mask would still keep
// the states apart.
TEST(PdfDocContext, FormDependencyAfterExtraction)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    CFixture fx;
    ASSERT_TRUE(fx.Doc());
    CGraphicsState red = fx.State();
    // SetFillColor gives access to the components, and the test writes the first one. Despite
    // their names the two states just hold 0.25 and 0.75 there, enough to make their fill colours
    // differ.
    red.SetFillColor(nullptr)[0] = 0.25;
    CGraphicsState blue = fx.State();
    blue.SetFillColor(nullptr)[0] = 0.75;
    // The line width differs too, so the empty form has to ignore two differing parameters at once
    // in order to be shared.
    blue.SetLineWidth(7);

    // Empty content: no dependency, so any state (and either parent flag) shares it.
    RUV::CObjectPtr<PDFDOC::CForm> const pEmpty = fx.Form("Empty", red);
    EXPECT_GE(Extract(pEmpty.get()), 0);
    EXPECT_TRUE(pEmpty->IsContextDependencyKnown());
    EXPECT_EQ(pEmpty->GetContextDependency(), 0u);
    EXPECT_EQ(fx.Form("Empty", blue, true), pEmpty);

    // Content that fills without setting a colour depends on the fill colour.
    int const nBefore = fx.Doc()->GetWrapperCount();
    RUV::CObjectPtr<PDFDOC::CForm> const pBare = fx.Form("Bare", red);
    EXPECT_GT(Extract(pBare.get()), 0);
    EXPECT_TRUE(pBare->GetContextDependency() & CGraphicsState::eFillColor) << Hex(pBare->GetContextDependency());
    EXPECT_FALSE(pBare->GetContextDependency() & CGraphicsState::eLineWidth);
    CGraphicsState redWide = red;
    redWide.SetLineWidth(9);
    // The state differs from the first one only in a line width of 9. The content fills and does
    // not stroke, so the eLineWidth bit is clear and the same wrapper comes back.
    EXPECT_EQ(fx.Form("Bare", redWide), pBare);
    RUV::CObjectPtr<PDFDOC::CForm> const pBlue = fx.Form("Bare", blue);
    EXPECT_NE(pBlue, pBare);
    // One wrapper for the fill colour 0.25 and one for 0.75. The lookup with the wider line found
    // the first and added nothing.
    EXPECT_EQ(fx.Doc()->GetWrapperCount(), nBefore + 2);
    // The wrapper made for the blue state starts with its colour.
    EXPECT_EQ(pBlue->GetInitialGraphicsState().m_Fill.m_Color.m_aComponents[0], 0.75);
    // The inherited colour is a value of the wrapper's initial state but does not count as set by
    // it, although the calling state did set it. A group that resets parameters reports those as
    // set instead, as GroupInitialStateIsReset shows.
    EXPECT_EQ(pBlue->GetInitialGraphicsState().GetSetParams(), 0u);
}

// The calling state moves each of the five parameters checked below away from its reset value, so
// that a reset that did not happen would be visible. The line width serves as the control: it is
// changed as well but has to come through.
TEST(PdfDocContext, GroupInitialStateIsReset)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    CFixture fx;
    ASSERT_TRUE(fx.Doc());
    CGraphicsState calling = fx.State();
    calling.SetBlendMode("Multiply");
    calling.SetFillAlpha(0.5);
    calling.SetStrokeAlpha(0.5);
    calling.SetAlphaIsShape(true);
    calling.SetSoftMask(fx.Mask("Lum").get());
    calling.SetLineWidth(3);
    // The reference outlives the temporary pointer returned by Form, so the checks below rely on
    // the document's cache holding on to the wrapper. FormCachePerContext relies on the same thing
    // when it counts wrappers whose pointers are already gone.
    CGraphicsState const& group = fx.Form("Iso", calling)->GetInitialGraphicsState();
    EXPECT_EQ(group.m_ColorParams.m_iBlendMode, 0);
    EXPECT_EQ(group.m_Fill.m_dAlpha, 1.0);
    EXPECT_EQ(group.m_Stroke.m_dAlpha, 1.0);
    EXPECT_FALSE(group.m_ColorParams.m_bAlphaIsShape);
    EXPECT_FALSE(group.m_ColorParams.m_pSoftMask);
    // These bits are the exact complement of c_nGroupConservative: what the group sets itself is
    // what it need not ask the caller for.
    EXPECT_EQ(Hex(group.GetSetParams()), "60000884");
    // What is not reset comes from the caller, unmarked.
    EXPECT_EQ(group.m_StrokeShape.m_dLineWidth, 3.0);
    // The same calling state with a form that is no group: nothing is reset, so the blend mode
    // arrives unchanged and no parameter is marked as set.
    CGraphicsState const& plain = fx.Form("Plain", calling)->GetInitialGraphicsState();
    EXPECT_EQ(plain.m_ColorParams.m_iBlendMode, calling.m_ColorParams.m_iBlendMode);
    EXPECT_EQ(plain.GetSetParams(), 0u);
}

// The order of the two requests decides what a form without Resources gets. Asking without create
// first settles on the resources of the painting content, while asking with create first writes a
// new dictionary into the form object. Each order needs a wrapper that has not been asked before.
TEST(PdfDocContext, FormResources)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    CFixture fx;
    ASSERT_TRUE(fx.Doc());
    PDF::CObjectPtr const pPageResources = fx.Resources();
    // Without Resources: the painting content's, and a later create asks for no new one.
    RUV::CObjectPtr<PDFDOC::CForm> const pBare = fx.Form("Bare", fx.State());
    EXPECT_EQ(pBare->GetResources(false).get(), pPageResources.get());
    EXPECT_EQ(pBare->GetResources(true).get(), pPageResources.get());
    EXPECT_FALSE(fx.XObject("Bare")->GetEntry("Resources"));
    // Create first: a new empty dictionary of the form's own.
    CGraphicsState other = fx.State();
    // The different line width forces a second wrapper over the same form object, since the first
    // has already settled on the page's resources. It works only while the form's dependency is
    // unknown, so the content must not be extracted before this point.
    other.SetLineWidth(5);
    RUV::CObjectPtr<PDFDOC::CForm> const pOther = fx.Form("Bare", other);
    ASSERT_NE(pOther, pBare);
    // The new dictionary is stored in the form object itself, as the check of the Resources entry
    // below shows, and not just in the wrapper.
    PDF::CObjectPtr const pOwn = pOther->GetResources(true);
    EXPECT_TRUE(pOwn->IsDictionary());
    EXPECT_NE(pOwn.get(), pPageResources.get());
    EXPECT_EQ(fx.XObject("Bare")->GetEntry("Resources").get(), pOwn.get());
    // A form with its own.
    RUV::CObjectPtr<PDFDOC::CForm> const pPlain = fx.Form("Plain", fx.State());
    EXPECT_EQ(pPlain->GetResources(false).get(), fx.XObject("Plain")->GetEntry("Resources").get());
    // Every request gives a new extractor; the resource container is the document.
    EXPECT_TRUE(pPlain->GetContentExtractor(nullptr));
    EXPECT_NE(pPlain->GetContentExtractor(nullptr), pPlain->GetContentExtractor(nullptr));
    EXPECT_EQ(pPlain->GetResourceContainer().get(), static_cast<DOC::IResourceContainer*>(fx.Doc()));
}

// A form over a null object and without a document has to answer with neutral values instead of
// failing: an empty box, the identity matrix, and no stream, colour space, extractor or generator.
// It needs no fixture, so it runs without the Python tools.
TEST(PdfDocContext, FormWithoutObject)
{
    vorlex_test::CLogCapture log({"rudadu"});
    PDFDOC::CForm form(PDF::CObjectPtr(), nullptr, PDF::CObjectPtr(), CGraphicsState(), true);
    RUV::CRect box(1, 2, 3, 4);
    // The box starts as 1, 2, 3, 4, so the zeros prove that the getter writes its result even
    // without an object and does not leave the caller's values in place.
    form.GetBoundingBox(box);
    EXPECT_EQ(Rect(box), "0.00 0.00 0.00 0.00");
    EXPECT_TRUE(form.GetMatrix().IsIdentity());
    EXPECT_FALSE(form.GetStream());
    // With no Group entry to read, the form counts as no group, and the knockout flag given to the
    // constructor shows through.
    EXPECT_EQ(form.GetOptions(), DOC::ITransparencyGroup::eKnockout);
    EXPECT_FALSE(form.GetColorSpace());
    EXPECT_TRUE(form.SetContent(Data("0 0 m").get()));
    // Even with create asked for there is nothing to return, since there is no form object that
    // could hold a new dictionary.
    EXPECT_FALSE(form.GetResources(true));
    EXPECT_EQ(form.GetContextDependency(), 0xFFFFFFFFu);
    EXPECT_TRUE(log.Contains("Context dependency of form xobject (0 0 obj)"));
    form.Finalize();
    EXPECT_EQ(log.Count("TODO: CForm::Finalize"), 1);
    EXPECT_FALSE(form.GetContentExtractor(nullptr));
    EXPECT_FALSE(form.GetContentGenerator(nullptr));
    EXPECT_FALSE(form.GetResourceContainer());
}

// --- Patterns ------------------------------------------------------------------------------------

TEST(PdfDocContext, PatternGettersMatchQpdf)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf, qpdf or mutool missing";
    std::map<std::string, std::string> const peer = PeerMap("resources " + vorlex_test::ShellQuote(FixturePath()));
    CFixture fx;
    ASSERT_TRUE(fx.Doc());
    for (char const* szName : {"Col", "Unc"}) {
        RUV::CObjectPtr<DOC::IPattern> const pPattern =
            fx.Doc()->CreatePattern(fx.Pattern(szName), fx.Doc(), fx.State(), nullptr);
        // The factory returns the general pattern interface. The cast checks that PatternType led
        // to the right kind of wrapper before its getters are compared, and the raw pointer is
        // valid only as long as pPattern lives.
        auto* const pTiling = dynamic_cast<DOC::ITilingPattern*>(pPattern.get());
        ASSERT_TRUE(pTiling) << szName;
        RUV::CRect box;
        pTiling->GetBoundingBox(box);
        RUV::CSize step;
        pTiling->GetStepSize(step);
        std::string const ours = std::string("tiling colored=") + (pTiling->IsColored() ? "1" : "0") +
                                 " type=" + std::to_string(pTiling->GetTilingType()) + " bbox=" + Rect(box) +
                                 " step=" + F(step.width) + " " + F(step.height) +
                                 " matrix=" + Matrix(pPattern->GetMatrix());
        EXPECT_EQ(ours, peer.at(std::string("Pattern/") + szName)) << szName;
    }
    RUV::CObjectPtr<DOC::IPattern> const pPattern =
        fx.Doc()->CreatePattern(fx.Pattern("Sh"), fx.Doc(), fx.State(), nullptr);
    auto* const pShading = dynamic_cast<DOC::IShadingPattern*>(pPattern.get());
    ASSERT_TRUE(pShading);
    // The object number of the shading wrapper is compared with the one the peer found in the
    // file, which shows that the pattern leads to that very object and not just to an equal one.
    auto* const pWrapper = dynamic_cast<PDFDOC::CShading*>(pShading->GetShading().get());
    ASSERT_TRUE(pWrapper);
    EXPECT_EQ("shading matrix=" + Matrix(pPattern->GetMatrix()) +
                  " shading=" + std::to_string(pWrapper->GetObject()->GetObjNumber()),
              peer.at("Pattern/Sh"));
}

// In PDF the cell of an uncoloured pattern only describes a shape, and its colour is given when
// the pattern is painted. The wrapper therefore starts from its own neutral colour and not from
// the caller's, and the caller's colour is no part of its dependency. The coloured pattern at the
// end is the counterpart.
TEST(PdfDocContext, UncolouredTilingPattern)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    CFixture fx;
    ASSERT_TRUE(fx.Doc());
    vorlex_test::CLogCapture log({"rudadu"});
    CGraphicsState calling = fx.State();
    // Alpha and colour are both set to 0.5, so the checks can tell the two kinds apart: both
    // patterns reset the alpha to 1, but only the uncoloured one also drops the colour.
    calling.SetFillAlpha(0.5);
    calling.SetFillColor(nullptr)[0] = 0.5;
    RUV::CObjectPtr<DOC::IPattern> const pPattern =
        fx.Doc()->CreatePattern(fx.Pattern("Unc"), fx.Doc(), calling, nullptr);
    auto* const pTiling = dynamic_cast<PDFDOC::CTilingPattern*>(pPattern.get());
    ASSERT_TRUE(pTiling);
    EXPECT_FALSE(pTiling->IsColored());
    CGraphicsState const& initial = pTiling->GetInitialGraphicsState();
    // 0x60000884 | 0x660 = 0x60000EE4: the parameters a group resets plus the colour ones. With
    // the bits of c_nUncolouredConservative this again fills all 32.
    EXPECT_EQ(Hex(initial.GetSetParams()), Hex(0x60000884 | 0x00000660));
    ASSERT_TRUE(initial.m_Fill.m_pColorSpace);
    EXPECT_EQ(initial.m_Fill.m_pColorSpace->GetType(), DOC::CColorSpace::eDeviceGray);
    ASSERT_TRUE(initial.m_Stroke.m_pColorSpace);
    EXPECT_EQ(initial.m_Stroke.m_pColorSpace->GetType(), DOC::CColorSpace::eDeviceGray);
    EXPECT_EQ(initial.m_Fill.m_Color.m_nCount, 1);
    EXPECT_EQ(initial.m_Fill.m_Color.m_aComponents[0], 0.0);
    EXPECT_EQ(initial.m_Fill.m_dAlpha, 1.0);
    // Callers that differ only in these colours are not told apart by this mask, so the paint
    // colour alone does not call for another wrapper.
    EXPECT_EQ(Hex(pTiling->GetContextDependency()), Hex(c_nUncolouredConservative));
    // A tiling pattern takes no knockout flag from its surroundings, so all three answers are
    // false and knockout cannot split its cache entries.
    EXPECT_FALSE(pTiling->IsKnockout());
    EXPECT_FALSE(pTiling->GetKnockoutDependency());
    EXPECT_FALSE(pTiling->GetParentKnockout());
    std::string const number = std::to_string(fx.Pattern("Unc")->GetObjNumber());
    // The capture began before the pattern was created, so a count of 1 covers the creation and
    // the explicit request above together. The object number in the text keeps messages about the
    // other pattern out of the count.
    EXPECT_EQ(log.Count("Context dependency of tiling pattern (" + number +
                        " 0 obj) is requested but not yet determined. Using conservative approximation."),
              1);
    // The coloured one keeps the caller's colours.
    RUV::CObjectPtr<DOC::IPattern> const pColoured =
        fx.Doc()->CreatePattern(fx.Pattern("Col"), fx.Doc(), calling, nullptr);
    auto* const pCol = dynamic_cast<PDFDOC::CTilingPattern*>(pColoured.get());
    ASSERT_TRUE(pCol);
    EXPECT_EQ(Hex(pCol->GetContextDependency()), Hex(c_nGroupConservative));
    // Compare the uncoloured pattern above, which gave 0 for the same calling state: here the fill
    // colour 0.5 comes through, while the alpha on the next line is reset all the same.
    EXPECT_EQ(pCol->GetInitialGraphicsState().m_Fill.m_Color.m_aComponents[0], 0.5);
    EXPECT_EQ(pCol->GetInitialGraphicsState().m_Fill.m_dAlpha, 1.0);
    pCol->Finalize();
    EXPECT_EQ(log.Count("TODO: Pattern::Finalize"), 1);
}

TEST(PdfDocContext, PatternCaches)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    CFixture fx;
    ASSERT_TRUE(fx.Doc());
    CDocument* const pDoc = fx.Doc();
    CGraphicsState const state = fx.State();
    CGraphicsState wide = fx.State();
    wide.SetLineWidth(6);
    int const nBase = pDoc->GetWrapperCount();
    // Before extraction the line width tells the contexts apart; after it (the cell never
    // strokes) it does not.
    RUV::CObjectPtr<DOC::IPattern> const pFirst = pDoc->CreatePattern(fx.Pattern("Col"), pDoc, state, nullptr);
    auto* const pTiling = dynamic_cast<PDFDOC::CTilingPattern*>(pFirst.get());
    ASSERT_TRUE(pTiling);
    // This must come before the lookup with the wide state. Until the cell has been walked, the
    // conservative mask includes the line width, and a width of 6 would lead to a second wrapper.
    EXPECT_GT(Extract(pTiling), 0);
    EXPECT_TRUE(pTiling->IsContextDependencyKnown());
    EXPECT_FALSE(pTiling->GetContextDependency() & CGraphicsState::eLineWidth);
    EXPECT_EQ(pDoc->CreatePattern(fx.Pattern("Col"), pDoc, wide, nullptr), pFirst);
    EXPECT_EQ(pDoc->GetWrapperCount(), nBase + 1);
    // A shading pattern is one wrapper whatever the state (with its shading cached).
    RUV::CObjectPtr<DOC::IPattern> const pShading = pDoc->CreatePattern(fx.Pattern("Sh"), pDoc, state, nullptr);
    ASSERT_TRUE(pShading);
    EXPECT_EQ(pDoc->CreatePattern(fx.Pattern("Sh"), pDoc, wide, nullptr), pShading);
    // One tiling wrapper from above plus three from the first call for Sh, its shading among them.
    // The second call, with the wide state, added none.
    EXPECT_EQ(pDoc->GetWrapperCount(), nBase + 4);
}

// Works on an empty new document and hand-made dictionaries, so it needs no fixture. The first
// part goes through CreatePattern, which refuses unknown kinds; the later part builds
// CTilingPattern directly to see how the wrapper itself reads odd or missing entries.
TEST(PdfDocContext, UnknownPatternKinds)
{
    RUV::CObjectPtr<CDocument> const pDoc = CDocument::Create(TStreamPtr(new RUV::CMemoryStream()), nullptr);
    ASSERT_TRUE(pDoc);
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CGraphicsState const state(Pdf(pDoc.get()));
    // A null string means that the entry is left out, which is why the types are kept as text. A
    // missing type reads as 0 and the message names that 0. PatternType is judged first: with 5
    // the valid PaintType 1 is not enough.
    struct SCase {
        char const* szPatternType;
        char const* szPaintType;
        char const* szMessage;
    } const cases[] = {
        {"1", "3", "Unknown tiling pattern paint type 3"},
        {"1", nullptr, "Unknown tiling pattern paint type 0"},
        {"5", "1", "Unknown pattern type 5"},
        {nullptr, "1", "Unknown pattern type 0"},
    };
    for (SCase const& c : cases) {
        PDF::CObjectPtr const pPattern(new PDF::CDictionaryObject);
        if (c.szPatternType)
            pPattern->AddEntry("PatternType", PDF::CObjectPtr(new PDF::CIntegerObject(std::atoi(c.szPatternType))));
        if (c.szPaintType)
            pPattern->AddEntry("PaintType", PDF::CObjectPtr(new PDF::CIntegerObject(std::atoi(c.szPaintType))));
        EXPECT_FALSE(pDoc->CreatePattern(pPattern, pDoc.get(), state, nullptr)) << c.szMessage;
        // The log collects over all the cases, so this check proves something only because the
        // four messages differ. A new case needs a message that none of the earlier ones already
        // contains.
        EXPECT_TRUE(log.Contains(c.szMessage)) << c.szMessage;
    }
    // PaintType 3 would count as coloured, yet no wrapper is made.
    PDF::CObjectPtr const pOdd(new PDF::CDictionaryObject);
    pOdd->AddEntry("PaintType", PDF::CObjectPtr(new PDF::CIntegerObject(3)));
    EXPECT_TRUE(PDFDOC::CTilingPattern(pOdd, pDoc.get(), state).IsColored());
    // A shading pattern whose shading cannot be made: nothing, nothing cached.
    PDF::CObjectPtr const pNoShading(new PDF::CDictionaryObject);
    pNoShading->AddEntry("PatternType", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
    EXPECT_FALSE(pDoc->CreatePattern(pNoShading, pDoc.get(), state, nullptr));
    // The document is new, so 0 covers the four refused cases above as well as this one. A wrapper
    // built directly, like the one for PaintType 3, does not enter the document's count.
    EXPECT_EQ(pDoc->GetWrapperCount(), 0);
    // Tiling types outside 1 to 3 read as 1; a missing step as 0.
    PDF::CObjectPtr const pTiling(new PDF::CDictionaryObject);
    pTiling->AddEntry("TilingType", PDF::CObjectPtr(new PDF::CIntegerObject(7)));
    pTiling->AddEntry("YStep", PDF::CObjectPtr(new PDF::CRealObject(4.5)));
    PDFDOC::CTilingPattern wrapper(pTiling, pDoc.get(), state);
    EXPECT_EQ(wrapper.GetTilingType(), DOC::ITilingPattern::eConstantSpacing);
    EXPECT_TRUE(log.Contains("invalid tiling type 7"));
    // The step starts at 9 by 9, so the 0 for the missing XStep shows that the getter overwrites
    // both fields, while YStep gives the 4.5 from the dictionary.
    RUV::CSize step(9, 9);
    wrapper.GetStepSize(step);
    EXPECT_EQ(step.width, 0.0);
    EXPECT_EQ(step.height, 4.5);
    // No Resources and no create: empty; with create a new dictionary of the pattern's own.
    EXPECT_FALSE(wrapper.GetResources(false));
    EXPECT_TRUE(wrapper.GetResources(true)->IsDictionary());
    EXPECT_TRUE(pTiling->GetEntry("Resources")->IsDictionary());
}

// --- Soft masks ----------------------------------------------------------------------------------

TEST(PdfDocContext, SoftMaskGettersMatchQpdf)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf, qpdf or mutool missing";
    std::map<std::string, std::string> const peer = PeerMap("resources " + vorlex_test::ShellQuote(FixturePath()));
    // The handler is declared before the fixture, so it is destroyed after the document that was
    // opened with it.
    vorlex_test::CRecordingHandler handler;
    CFixture fx(&handler);
    ASSERT_TRUE(fx.Doc());
    for (char const* szName : {"Lum", "Alp", "Id"}) {
        // The qualified name picks the call that wraps a mask already in the file. The document
        // also has the CreateSoftMask of the resource container, which makes a new mask from a
        // group and is used in the creation tests.
        RUV::CObjectPtr<DOC::ISoftMask> const pMask = fx.Doc()->PDFDOC::CResources::CreateSoftMask(
            fx.Mask(szName), RUV::CTransformMatrix(), fx.Doc(), fx.Resources(), fx.State(), &handler);
        auto* const pWrapper = dynamic_cast<PDFDOC::CSoftMask*>(pMask.get());
        ASSERT_TRUE(pWrapper) << szName;
        DOC::CColor bc;
        std::string backdrop = "none";
        // A missing BC leaves "none", while a BC without components would give an empty string, so
        // the two cases stay apart in the comparison. Components are joined with commas, for
        // example "0.00,0.50".
        if (pMask->GetBackdropColor(bc)) {
            backdrop.clear();
            for (int i = 0; i < bc.m_nCount; ++i)
                backdrop += (i ? "," : "") + F(bc.m_aComponents[i]);
        }
        // The pointer has to stay in a variable of its own, because pFunction below is a raw view
        // of the same object. A null transfer function casts to null and prints as "none".
        RUV::CObjectPtr<DOC::IFunction> const pTransfer = pMask->GetTransferFunction();
        auto* const pFunction = dynamic_cast<PDFDOC::CFunction*>(pTransfer.get());
        std::string const ours =
            "subtype=" + std::to_string(pMask->GetSubtype()) + " bc=" + backdrop +
            " tr=" + (pFunction ? std::to_string(pFunction->GetObject()->GetObjNumber()) : std::string("none")) +
            " group=" + std::to_string(pWrapper->GetGroupForm()->GetFormObject()->GetObjNumber());
        EXPECT_EQ(ours, peer.at(std::string("ExtGState/") + szName)) << szName;
        // The group seen through the public interface and the form the wrapper holds must be one
        // object, not two wrappers for the same form.
        EXPECT_EQ(pMask->GetGroup().get(), static_cast<DOC::ITransparencyGroup*>(pWrapper->GetGroupForm()));
        EXPECT_TRUE(pWrapper->GetGroupForm()->IsTransparencyGroup());
    }
    // TR /Identity is no function: the function factory reported it.
    EXPECT_TRUE(handler.Has(0x80300050)) << handler.Dump();
}

TEST(PdfDocContext, SoftMaskSubtypeAndBackdrop)
{
    RUV::CObjectPtr<CDocument> const pDoc = CDocument::Create(TStreamPtr(new RUV::CMemoryStream()), nullptr);
    ASSERT_TRUE(pDoc);
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    PDF::CObjectPtr const pMask(new PDF::CDictionaryObject);
    // The mask has neither a group nor a document. Its dictionary is still shared with the test,
    // so entries added to pMask later show up in the next getter call, and the remaining checks
    // build on that.
    PDFDOC::CSoftMask mask(pMask, RUV::CTransformMatrix(2, 0, 0, 2, 1, 1), nullptr, nullptr);
    EXPECT_EQ(Matrix(mask.GetMatrix()), "2.00 0.00 0.00 2.00 1.00 1.00");
    EXPECT_FALSE(mask.GetGroup());
    EXPECT_FALSE(mask.GetTransferFunction());
    // S missing or unknown: Alpha, reported.
    EXPECT_EQ(mask.GetSubtype(), DOC::ISoftMask::eAlpha);
    // With no S the name at the end of the message is empty. This check must come before the one
    // for Foo, whose message begins with the same text and would satisfy it.
    EXPECT_TRUE(log.Contains("invalid soft mask subtype "));
    pMask->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject("Foo")));
    EXPECT_EQ(mask.GetSubtype(), DOC::ISoftMask::eAlpha);
    EXPECT_TRUE(log.Contains("invalid soft mask subtype Foo"));
    pMask->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject("Luminosity")));
    EXPECT_EQ(mask.GetSubtype(), DOC::ISoftMask::eLuminosity);

    // No BC: false and the colour unchanged; then four components written and read back.
    DOC::CColor color;
    // The count of 2 and the component 0.5 are markers: a getter that returns false must leave
    // them alone, so a caller can set its default before asking.
    color.m_nCount = 2;
    color.m_aComponents[0] = 0.5;
    EXPECT_FALSE(mask.GetBackdropColor(color));
    EXPECT_EQ(color.m_nCount, 2);
    DOC::CColor four;
    // The values are 0.125, 0.25, 0.375 and 0.5. All are sums of powers of two and so exact in
    // binary, which is why they can be compared for equality after the way through the array and
    // back.
    four.m_nCount = 4;
    for (int i = 0; i < 4; ++i)
        four.m_aComponents[i] = 0.125 * (i + 1);
    mask.SetBackdropColor(four);
    EXPECT_EQ(pMask->GetEntry("BC")->GetSize(), 4);
    DOC::CColor back;
    EXPECT_TRUE(mask.GetBackdropColor(back));
    EXPECT_EQ(back.m_nCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.m_aComponents[i], 0.125 * (i + 1));
    // An element that is no number reads as 0; count 0 writes an empty array.
    pMask->GetEntry("BC")->SetAt(1, PDF::CObjectPtr(new PDF::CNameObject("X")));
    EXPECT_TRUE(mask.GetBackdropColor(back));
    EXPECT_EQ(back.m_aComponents[1], 0.0);
    mask.SetBackdropColor(DOC::CColor());
    EXPECT_TRUE(mask.GetBackdropColor(back));
    EXPECT_EQ(back.m_nCount, 0);

    // More components than a colour holds: refused, the colour left as it was.
    for (int n : {32, 33, 100}) {
        PDF::CObjectPtr const pLong(new PDF::CArrayObject);
        for (int i = 0; i < n; ++i)
            pLong->Add(PDF::CObjectPtr(new PDF::CRealObject(0.5)));
        pMask->AddEntry("BC", pLong);
        DOC::CColor out;
        out.m_nCount = 1;
        // The limit lies at 32 components: 32 is accepted and sets the count to 32, while 33 and
        // 100 are refused and leave the count at the 1 set just before.
        EXPECT_EQ(mask.GetBackdropColor(out), n <= 32) << n;
        EXPECT_EQ(out.m_nCount, n <= 32 ? n : 1) << n;
    }
    // Without a group: an empty dependency.
    mask.Finalize();
}

// A soft mask is looked up by its object or, when it is direct, by a digest of its content, and in
// both cases also by matrix and by the context its group depends on. The test varies these one at
// a time and watches whether the same wrapper returns.
TEST(PdfDocContext, SoftMaskCaches)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf missing";
    CFixture fx;
    ASSERT_TRUE(fx.Doc());
    CDocument* const pDoc = fx.Doc();
    CGraphicsState const state = fx.State();
    PDF::CObjectPtr const pLum = fx.Mask("Lum");
    // The number shows that the mask is an indirect object, so the first part tests the lookup by
    // object. The direct copies further down have no number and need the digest.
    ASSERT_NE(pLum->GetObjNumber(), 0);
    RUV::CTransformMatrix const m(1, 0, 0, 1, 10, 20);
    auto mask = [&](PDF::CObjectPtr const& pMask, RUV::CTransformMatrix const& matrix, CGraphicsState const& s) {
        return pDoc->PDFDOC::CResources::CreateSoftMask(pMask, matrix, pDoc, fx.Resources(), s, nullptr);
    };
    int const nBase = pDoc->GetWrapperCount();
    RUV::CObjectPtr<DOC::ISoftMask> const pFirst = mask(pLum, m, state);
    ASSERT_TRUE(pFirst);
    // The wrapper and its group.
    EXPECT_EQ(pDoc->GetWrapperCount(), nBase + 2);
    EXPECT_EQ(mask(pLum, RUV::CTransformMatrix(1, 0, 0, 1, 10.0005, 20), state), pFirst);
    // An offset of 10.0005 still matched 10, a difference of 0.0005, but 10.002 does not, a
    // difference of 0.002. The tolerance for matrix elements thus lies somewhere between the two.
    RUV::CObjectPtr<DOC::ISoftMask> const pFar = mask(pLum, RUV::CTransformMatrix(1, 0, 0, 1, 10.002, 20), state);
    EXPECT_NE(pFar, pFirst);
    EXPECT_TRUE(pFar);
    // A NaN never matches.
    double const dNan = std::numeric_limits<double>::quiet_NaN();
    // Comparisons with NaN are false, so a matrix holding one cannot count as close to any other,
    // and a new wrapper is made instead of a wrong one being reused.
    EXPECT_NE(mask(pLum, RUV::CTransformMatrix(dNan, 0, 0, 1, 10, 20), state), pFirst);
    // The soft mask answers as its group.
    auto* const pWrapper = dynamic_cast<PDFDOC::CSoftMask*>(pFirst.get());
    // Comparing the addresses shows that the mask keeps no state of its own but hands out that of
    // its group. The dependency and the knockout answer below are the group's as well.
    PDFDOC::IContextDependentResource const& face = pWrapper->AsContextDependentResource();
    EXPECT_EQ(&face.GetInitialGraphicsState(), &pWrapper->GetGroupForm()->GetInitialGraphicsState());
    EXPECT_EQ(Hex(face.GetContextDependency()), Hex(c_nGroupConservative));
    EXPECT_FALSE(face.GetKnockoutDependency());

    // Two direct copies of one mask share the digest key.
    PDF::CObjectPtr const pCopy1(new PDF::CDictionaryObject);
    PDF::CObjectPtr const pCopy2(new PDF::CDictionaryObject);
    for (PDF::CObjectPtr const& p : {pCopy1, pCopy2}) {
        p->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Mask")));
        p->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject("Alpha")));
        p->AddEntry("G", fx.XObject("Iso"));
    }
    RUV::CObjectPtr<DOC::ISoftMask> const pDirect = mask(pCopy1, m, state);
    ASSERT_TRUE(pDirect);
    EXPECT_EQ(mask(pCopy2, m, state), pDirect);
    // ... but not in another relevant state: the group's dependency is not yet known.
    CGraphicsState wide = fx.State();
    wide.SetLineWidth(3);
    // The line width is part of the group's conservative mask and nothing has walked the group's
    // content yet, so a width of 3 is enough to rule out the cached mask even though the digest is
    // equal.
    EXPECT_NE(mask(pCopy2, m, wide), pDirect);

    // A G that is no group gives nothing; the form stays cached.
    int const nBefore = pDoc->GetWrapperCount();
    EXPECT_FALSE(mask(fx.Mask("Bad"), m, state));
    // The one new wrapper is the form made for G. The mask is refused once that form turns out to
    // be no group, and nothing is cached for the mask itself.
    EXPECT_EQ(pDoc->GetWrapperCount(), nBefore + 1);
    // No G, or no dictionary at all.
    PDF::CObjectPtr const pNoGroup(new PDF::CDictionaryObject);
    pNoGroup->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject("Alpha")));
    EXPECT_FALSE(mask(pNoGroup, m, state));
    EXPECT_FALSE(mask(PDF::CObjectPtr(new PDF::CNameObject("None")), m, state));
    EXPECT_FALSE(mask(PDF::CObjectPtr(), m, state));
}

// --- Creation -------------------------------------------------------------------------------------

// A new document with one page of 300 x 300 whose resources the tests fill.
class CNewDocument {
public:
    CNewDocument()
    {
        m_pDocument = CDocument::Create(m_pOutput, &m_handler);
        // ASSERT cannot be used in a constructor, so a failure is recorded here and the page is
        // left out. Tests then check Doc() before they go on.
        EXPECT_TRUE(m_pDocument);
        if (!m_pDocument)
            return;
        m_pPage = m_pDocument->AppendNewPage(RUV::CRect(0, 0, 300, 300));
    }
    CDocument* operator->() { return m_pDocument.get(); }
    CDocument* Doc() { return m_pDocument.get(); }
    DOC::IResourceContainer* Container() { return m_pDocument.get(); }
    PDFDOC::CPage* Page() { return dynamic_cast<PDFDOC::CPage*>(m_pPage.get()); }
    // Puts the object under the name in the page's resource category.
    void Name(char const* szCategory, char const* szName, PDF::CObjectPtr const& pObject)
    {
        PDF::CObjectPtr const pResources = Page()->GetResources(true);
        PDF::CObjectPtr pCategory = pResources->GetEntry(szCategory);
        // The first name in a category creates its dictionary and later ones join it: G0, G1, K0
        // and K1 all end up in the same XObject dictionary. An entry that is no dictionary is
        // replaced.
        if (!pCategory->IsDictionary()) {
            pCategory = new PDF::CDictionaryObject;
            pResources->AddEntry(szCategory, pCategory);
        }
        pCategory->AddEntry(szName, pObject);
    }
    void SetContent(std::string const& content) { Page()->SetContent(Data(content).get()); }
    // A new indirect dictionary of the file.
    PDF::CObjectPtr NewObject() { return m_pDocument->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone); }
    // Finishes the document; the file's path.
    std::string Write(std::string const& name)
    {
        // The order matters: the page is finished before the document, and the output is complete
        // only after Close has returned. Object numbers and other answers of the wrappers should
        // be read before this call.
        m_pPage->Finalize();
        m_pDocument->Finalize();
        EXPECT_TRUE(m_pDocument->PDF::CCreator::Close());
        std::string const path = vorlex_test::NewScratchFolder("pdfdoccontext") + "/" + name;
        // The comma operator runs Reset before the stream is handed on, so that reading begins at
        // the first byte written and not where the writer stopped.
        std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes((m_pOutput->Reset(), m_pOutput.get()));
        vorlex_test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    // Declared ahead of the document, so it exists when the constructor passes its address to
    // Create and is destroyed after the document that was given it. The output stream stands
    // before the document for the same reason.
    vorlex_test::CRecordingHandler m_handler;

private:
    TStreamPtr m_pOutput{new RUV::CMemoryStream()};
    RUV::CObjectPtr<CDocument> m_pDocument;
    RUV::CObjectPtr<DOC::IPage> m_pPage;
};

// Gives a null object for a null group and for one of another implementation, so a caller can pass
// any group without knowing where it comes from.
PDF::CObjectPtr FormObject(DOC::ITransparencyGroup* pGroup)
{
    auto* const p = dynamic_cast<PDFDOC::CForm*>(pGroup);
    return p ? p->GetFormObject() : PDF::CObjectPtr();
}

PDF::CObjectPtr PatternObject(DOC::IPattern* pPattern)
{
    auto* const p = dynamic_cast<PDFDOC::CPattern*>(pPattern);
    return p ? p->GetPatternObject() : PDF::CObjectPtr();
}

void SetContent(DOC::IResource* pResource, std::string const& content)
{
    // A cast across to the content interface, which forms and tiling patterns of this layer offer.
    // ASSERT leaves only this helper, not the calling test, which goes on after the recorded
    // failure.
    auto* const pContent = dynamic_cast<PDFDOC::IContent*>(pResource);
    ASSERT_TRUE(pContent);
    EXPECT_TRUE(pContent->SetContent(Data(content).get()));
}

// A type 2 function from one colour to another, of the document's own.
RUV::CObjectPtr<PDFDOC::CFunction> NewFunction(CNewDocument& doc, std::vector<double> const& c0,
                                               std::vector<double> const& c1)
{
    // The function is an indirect object, so that shadings and soft masks can point to it by
    // reference and the test can look for its number in the written file.
    PDF::CObjectPtr const pFunction = doc.NewObject();
    pFunction->AddEntry("FunctionType", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
    PDF::CObjectPtr const pDomain(new PDF::CArrayObject);
    pDomain->Add(PDF::CObjectPtr(new PDF::CIntegerObject(0)));
    pDomain->Add(PDF::CObjectPtr(new PDF::CIntegerObject(1)));
    pFunction->AddEntry("Domain", pDomain);
    for (auto const& [szKey, values] : {std::pair{"C0", c0}, std::pair{"C1", c1}}) {
        PDF::CObjectPtr const pArray(new PDF::CArrayObject);
        for (double d : values)
            pArray->Add(PDF::CObjectPtr(new PDF::CRealObject(d)));
        pFunction->AddEntry(szKey, pArray);
    }
    // An exponent of 1 makes the function linear: from C0 {1,0,0} to C1 {0,0,1} the input 0.5
    // gives {0.5,0,0.5}.
    pFunction->AddEntry("N", PDF::CObjectPtr(new PDF::CIntegerObject(1)));
    // The factory is the one that also serves functions found in files, so the wrapper is cached
    // and counts in GetWrapperCount, unlike the groups, patterns and masks made through the
    // container.
    return doc->CreateFunction(pFunction, nullptr);
}

// An axial shading from red at x 0 to blue at x 300, of the document's own.
RUV::CObjectPtr<PDFDOC::CShading> NewShading(CNewDocument& doc)
{
    RUV::CObjectPtr<PDFDOC::CFunction> const pFunction = NewFunction(doc, {1, 0, 0}, {0, 0, 1});
    PDF::CObjectPtr const pShading = doc.NewObject();
    pShading->AddEntry("ShadingType", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
    pShading->AddEntry("ColorSpace", PDF::CObjectPtr(new PDF::CNameObject("DeviceRGB")));
    PDF::CObjectPtr const pCoords(new PDF::CArrayObject);
    // The axis runs from the point (0,0) to (300,0), the full width of the page, so the colour at
    // a given x is known: halfway, at 150, it is half red and half blue.
    for (int n : {0, 0, 300, 0})
        pCoords->Add(PDF::CObjectPtr(new PDF::CIntegerObject(n)));
    pShading->AddEntry("Coords", pCoords);
    pShading->AddEntry("Function", pFunction->GetObject());
    return doc->CreateShading(pShading, doc.Doc(), nullptr);
}

// The keys of the table in the order the written bytes hold them (others dropped).
std::string KeysInOrder(std::string const& peerOrder, std::vector<std::string> const& table)
{
    // The order of the result is that of the written bytes, and the table only says which keys to
    // keep. "Type,Subtype,Length,BBox" becomes "Type,Subtype,BBox" with a table that has no
    // Length. Equality with the joined table therefore proves the order as well as the presence of
    // the keys.
    std::string out;
    std::istringstream in(peerOrder);
    for (std::string key; std::getline(in, key, ',');)
        for (std::string const& t : table)
            if (key == t)
                out += (out.empty() ? "" : ",") + key;
    return out;
}

std::string Joined(std::vector<std::string> const& keys)
{
    std::string out;
    for (std::string const& k : keys)
        out += (out.empty() ? "" : ",") + k;
    return out;
}

// "R G B" within 8 of the colour.
bool Near(std::string const& pixel, int r, int g, int b)
{
    // If the text does not parse, the channels keep -100, which is more than 8 away from any
    // colour value, so a missing pixel cannot pass for black.
    int ar[3] = {-100, -100, -100};
    std::sscanf(pixel.c_str(), "%d %d %d", &ar[0], &ar[1], &ar[2]);
    return std::abs(ar[0] - r) <= 8 && std::abs(ar[1] - g) <= 8 && std::abs(ar[2] - b) <= 8;
}

void ExpectCleanCheck(std::string const& path)
{
    int status = 0;
    std::string const out = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // The output is searched in addition to the exit status, and the text is added to the message,
    // so a warning fails the test and can be read in the report.
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

// Builds every kind of resource in one document, writes it once and then looks at it three ways:
// the entries in the JSON, the key order in the raw bytes, and the pixels of the drawn page. The
// objects are placed so that none covers another's probe points, which is worth checking before
// anything is moved or added.
TEST(PdfDocContext, CreatedGroupsPatternsAndSoftMasks)
{
    if (!HavePeers())
        GTEST_SKIP() << "/usr/bin/python3 with pikepdf, qpdf or mutool missing";
    CNewDocument doc;
    ASSERT_TRUE(doc.Doc());
    DOC::IResourceContainer* const pContainer = doc.Container();
    RUV::CObjectPtr<DOC::IDeviceColorSpace> const pRgb =
        pContainer->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    RUV::CObjectPtr<DOC::IDeviceColorSpace> const pGray =
        pContainer->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceGray);

    // Groups: a plain one, and one moved by its matrix with a colour space and both options.
    RUV::CObjectPtr<DOC::ITransparencyGroup> const pPlain = pContainer->CreateTransparencyGroup(
        RUV::CRect(0, 0, 40, 40), RUV::CTransformMatrix(), nullptr, DOC::ITransparencyGroup::eNone);
    RUV::CObjectPtr<DOC::ITransparencyGroup> const pMoved = pContainer->CreateTransparencyGroup(
        RUV::CRect(0, 0, 40, 40), RUV::CTransformMatrix(1, 0, 0, 1, 50, 0), pRgb.get(),
        static_cast<DOC::ITransparencyGroup::TOption>(3));
    ASSERT_TRUE(pPlain);
    ASSERT_TRUE(pMoved);
    auto* const pPlainForm = dynamic_cast<PDFDOC::CForm*>(pPlain.get());
    // A created group starts with a known dependency of 0, with no extraction needed, whereas a
    // form read from a file begins with the conservative mask.
    EXPECT_TRUE(pPlainForm->IsContextDependencyKnown());
    EXPECT_EQ(pPlainForm->GetContextDependency(), 0u);
    EXPECT_EQ(pMoved->GetOptions(), 3);
    SetContent(pPlain.get(), "1 0 0 rg 0 0 40 40 re f");
    SetContent(pMoved.get(), "0 1 0 rg 0 0 40 40 re f");
    doc.Name("XObject", "G0", FormObject(pPlain.get()));
    doc.Name("XObject", "G1", FormObject(pMoved.get()));
    // Two half-transparent squares overlapping in a knockout group and in a plain one: in
    // the knockout group the second replaces the first where they overlap.
    PDF::CObjectPtr const pHalf(new PDF::CDictionaryObject);
    pHalf->AddEntry("ca", PDF::CObjectPtr(new PDF::CRealObject(0.5)));
    // Red covers x 0 to 30 and blue x 10 to 40, so they overlap from 10 to 30. The probes at 120
    // and 170 both fall on local x 20, inside the overlap, because the groups are moved to 100 and
    // 150.
    std::string const overlapping = "/H gs 1 0 0 rg 0 0 30 30 re f 0 0 1 rg 10 0 30 30 re f";
    RUV::CObjectPtr<DOC::ITransparencyGroup> pOverlap[2];
    for (int i = 0; i < 2; ++i) {
        pOverlap[i] = pContainer->CreateTransparencyGroup(
            RUV::CRect(0, 0, 40, 30), RUV::CTransformMatrix(1, 0, 0, 1, 100 + 50 * i, 0), nullptr,
            i ? DOC::ITransparencyGroup::eKnockout : DOC::ITransparencyGroup::eNone);
        auto* const pForm = dynamic_cast<PDFDOC::CForm*>(pOverlap[i].get());
        PDF::CObjectPtr const pGroupStates(new PDF::CDictionaryObject);
        pGroupStates->AddEntry("H", pHalf);
        // The operator /H gs inside the group looks for the name in the group's own resources, so
        // the state has to be entered here and not on the page. Create is needed because a new
        // group may have no dictionary yet.
        pForm->GetResources(true)->AddEntry("ExtGState", pGroupStates);
        SetContent(pOverlap[i].get(), overlapping);
        doc.Name("XObject", i ? "K1" : "K0", FormObject(pOverlap[i].get()));
    }
    EXPECT_TRUE(pOverlap[1]->GetOptions() & DOC::ITransparencyGroup::eKnockout);

    // Tiling patterns: coloured (red squares every 20) and uncoloured (painted blue).
    RUV::CObjectPtr<DOC::ITilingPattern> const pColoured = pContainer->CreateTilingPattern(
        true, DOC::ITilingPattern::eConstantSpacing, RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(),
        RUV::CSize(20, 20));
    // The matrix moves the cells 5 to the right of the coloured pattern's grid. The probes at 160
    // and 170 use this shift to show that the matrix takes effect.
    RUV::CObjectPtr<DOC::ITilingPattern> const pUncoloured = pContainer->CreateTilingPattern(
        false, DOC::ITilingPattern::eFasterTiling, RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(1, 0, 0, 1, 5, 0),
        RUV::CSize(20, 20));
    ASSERT_TRUE(pColoured);
    ASSERT_TRUE(pUncoloured);
    // One space until content is set.
    EXPECT_EQ(Text(dynamic_cast<PDFDOC::CTilingPattern*>(pColoured.get())->GetStream().get()), " ");
    EXPECT_TRUE(pColoured->IsColored());
    EXPECT_FALSE(pUncoloured->IsColored());
    EXPECT_EQ(Hex(dynamic_cast<PDFDOC::CTilingPattern*>(pUncoloured.get())->GetContextDependency()),
              Hex(c_nUncolouredConservative));
    SetContent(pColoured.get(), "1 0 0 rg 0 0 10 10 re f");
    SetContent(pUncoloured.get(), "0 0 10 10 re f");
    doc.Name("Pattern", "T0", PatternObject(pColoured.get()));
    doc.Name("Pattern", "T1", PatternObject(pUncoloured.get()));
    // An uncoloured pattern needs a Pattern space with an underlying one, here DeviceRGB, so that
    // scn can take three components before the name: 0 0 1 /T1. The coloured pattern carries its
    // own colour and does with the plain name /Pattern.
    PDF::CObjectPtr const pPatternSpace(new PDF::CArrayObject);
    pPatternSpace->Add(PDF::CObjectPtr(new PDF::CNameObject("Pattern")));
    pPatternSpace->Add(PDF::CObjectPtr(new PDF::CNameObject("DeviceRGB")));
    doc.Name("ColorSpace", "CS0", pPatternSpace);

    // A shading pattern over the red-to-blue shading, moved up by its matrix.
    RUV::CObjectPtr<PDFDOC::CShading> const pShading = NewShading(doc);
    ASSERT_TRUE(pShading);
    RUV::CObjectPtr<DOC::IShadingPattern> const pShadingPattern =
        pContainer->CreateShadingPattern(pShading.get(), RUV::CTransformMatrix(1, 0, 0, 1, 0, 100));
    // The same shading with the identity matrix. It is not drawn and serves to show that an
    // identity matrix is left out of the written dictionary.
    RUV::CObjectPtr<DOC::IShadingPattern> const pShadingIdentity =
        pContainer->CreateShadingPattern(pShading.get(), RUV::CTransformMatrix());
    ASSERT_TRUE(pShadingPattern);
    EXPECT_EQ(pShadingPattern->GetShading().get(), static_cast<DOC::IShading*>(pShading.get()));
    doc.Name("Pattern", "S0", PatternObject(pShadingPattern.get()));

    // Soft masks: a luminosity mask white on the left half only, one with a transfer
    // function, and a bare alpha mask.
    RUV::CObjectPtr<DOC::ITransparencyGroup> const pMaskGroup = pContainer->CreateTransparencyGroup(
        RUV::CRect(0, 0, 300, 300), RUV::CTransformMatrix(), pGray.get(), DOC::ITransparencyGroup::eNone);
    // The group's box covers the page but only x 0 to 150 is painted white. The rest falls to the
    // backdrop, which is set to black below, so luminosity lets paint through on the left half and
    // blocks it on the right.
    SetContent(pMaskGroup.get(), "1 g 0 0 150 300 re f");
    RUV::CObjectPtr<DOC::ISoftMask> const pLuminosity =
        pContainer->CreateSoftMask(RUV::CTransformMatrix(), pMaskGroup.get(), DOC::ISoftMask::eLuminosity, nullptr);
    ASSERT_TRUE(pLuminosity);
    DOC::CColor black;
    // One component, because the group's colour space is DeviceGray. The value stays at its
    // default, which the JSON below shows as [0].
    black.m_nCount = 1;
    pLuminosity->SetBackdropColor(black);
    RUV::CObjectPtr<PDFDOC::CFunction> const pTransfer = NewFunction(doc, {0}, {1});
    RUV::CObjectPtr<DOC::ISoftMask> const pWithTransfer =
        pContainer->CreateSoftMask(RUV::CTransformMatrix(), pMaskGroup.get(), DOC::ISoftMask::eAlpha, pTransfer.get());
    RUV::CObjectPtr<DOC::ISoftMask> const pAlpha =
        pContainer->CreateSoftMask(RUV::CTransformMatrix(), pPlain.get(), DOC::ISoftMask::eAlpha, nullptr);
    ASSERT_TRUE(pWithTransfer);
    ASSERT_TRUE(pAlpha);
    EXPECT_EQ(pWithTransfer->GetTransferFunction().get(), static_cast<DOC::IFunction*>(pTransfer.get()));
    EXPECT_EQ(pAlpha->GetGroup().get(), pPlain.get());
    auto maskObject = [](DOC::ISoftMask* p) { return dynamic_cast<PDFDOC::CSoftMask*>(p)->GetMaskObject(); };
    PDF::CObjectPtr const pGs(new PDF::CDictionaryObject);
    pGs->AddEntry("SMask", maskObject(pLuminosity.get()));
    doc.Name("ExtGState", "M0", pGs);
    // New wrappers are not cached: only the two functions and the shading made above.
    EXPECT_EQ(doc->GetWrapperCount(), 3);
    // These are finalized by hand before the document is written, since Write finishes only the
    // page and the document.
    for (DOC::IResource* p : std::initializer_list<DOC::IResource*>{pLuminosity.get(), pWithTransfer.get(), pAlpha.get(),
                                                                      pShadingPattern.get(), pShadingIdentity.get()})
        p->Finalize();

    // Each piece stands between q and Q, so its colour space, pattern or soft mask ends with it.
    // Without that the mask or a fill pattern would carry over into the next piece.
    doc.SetContent("q /G0 Do Q q /G1 Do Q q /K0 Do Q q /K1 Do Q "
                   "q /Pattern cs /T0 scn 0 50 100 40 re f Q q /CS0 cs 0 0 1 /T1 scn 150 50 100 40 re f Q "
                   "q /Pattern cs /S0 scn 0 100 300 40 re f Q "
                   "q /M0 gs 0 0 1 rg 0 200 300 50 re f Q");
    // The numbers are read from the live objects before the document is closed and then used to
    // find the same objects in the written file.
    auto number = [](PDF::CObjectPtr const& p) { return p->GetObjNumber(); };
    int const nPlain = number(FormObject(pPlain.get())), nMoved = number(FormObject(pMoved.get()));
    int const nColoured = number(PatternObject(pColoured.get())), nUncoloured = number(PatternObject(pUncoloured.get()));
    int const nShadingPattern = number(PatternObject(pShadingPattern.get()));
    int const nShadingIdentity = number(PatternObject(pShadingIdentity.get()));
    int const nLuminosity = number(maskObject(pLuminosity.get())), nTransfer = number(maskObject(pWithTransfer.get()));
    int const nAlpha = number(maskObject(pAlpha.get()));
    int const nMaskGroup = number(FormObject(pMaskGroup.get()));
    int const nShading = number(pShading->GetObject()), nFunction = number(pTransfer->GetObject());
    std::string const path = doc.Write("created.pdf");
    ExpectCleanCheck(path);

    std::string numbers;
    for (int n : {nPlain, nMoved, nColoured, nUncoloured, nShadingPattern, nShadingIdentity, nLuminosity, nTransfer,
                  nAlpha})
        numbers += " " + std::to_string(n);
    std::map<std::string, std::string> const objects = PeerMap("objects " + vorlex_test::ShellQuote(path) + numbers);
    // The JSON lists the keys of each dictionary in alphabetical order, so it cannot show how they
    // were written. That takes this second query, which reads the order from the bytes.
    std::map<std::string, std::string> const order = PeerMap("order " + vorlex_test::ShellQuote(path) + numbers);
    // Returns a marker instead of throwing, so a missing object shows up as a failed comparison
    // and the remaining checks still run.
    auto at = [](std::map<std::string, std::string> const& m, int n) {
        auto const it = m.find(std::to_string(n));
        return it == m.end() ? std::string("<missing>") : it->second;
    };
    auto ref = [](int n) { return "\"" + std::to_string(n) + " 0 R\""; };
    // A stream's value up to its Filter (the content was set Flate-encoded).
    auto head = [&](int n) {
        std::string const v = at(objects, n);
        return v.substr(0, v.find(" data="));
    };
    auto data = [&](int n) {
        std::string const v = at(objects, n);
        // The marker is six characters long including its leading space, so the hex begins at p +
        // 6. An object without stream data gives an empty string.
        size_t const p = v.find(" data=");
        return p == std::string::npos ? std::string() : v.substr(p + 6);
    };

    // Groups.
    EXPECT_EQ(head(nPlain), "{\"/BBox\":[0,0,40,40],\"/Filter\":\"/FlateDecode\",\"/FormType\":1,"
                            "\"/Group\":{\"/S\":\"/Transparency\"},\"/Subtype\":\"/Form\",\"/Type\":\"/XObject\"}");
    EXPECT_EQ(head(nMoved), "{\"/BBox\":[0,0,40,40],\"/Filter\":\"/FlateDecode\",\"/FormType\":1,"
                            "\"/Group\":{\"/CS\":\"/DeviceRGB\",\"/I\":true,\"/K\":true,\"/S\":\"/Transparency\"},"
                            "\"/Matrix\":[1,0,0,1,50,0],\"/Subtype\":\"/Form\",\"/Type\":\"/XObject\"}");
    std::vector<std::string> const groupTable = {"Type", "Subtype", "FormType", "BBox", "Matrix", "Group"};
    EXPECT_EQ(KeysInOrder(at(order, nMoved), groupTable), Joined(groupTable));
    // The plain group was made with the identity matrix, so Matrix is missing while the other keys
    // keep their places.
    EXPECT_EQ(KeysInOrder(at(order, nPlain), groupTable), "Type,Subtype,FormType,BBox,Group");

    // Patterns.
    EXPECT_EQ(head(nColoured), "{\"/BBox\":[0,0,10,10],\"/Filter\":\"/FlateDecode\",\"/PaintType\":1,"
                               "\"/PatternType\":1,\"/TilingType\":1,\"/Type\":\"/Pattern\",\"/XStep\":20,"
                               "\"/YStep\":20}");
    EXPECT_EQ(head(nUncoloured), "{\"/BBox\":[0,0,10,10],\"/Filter\":\"/FlateDecode\",\"/Matrix\":[1,0,0,1,5,0],"
                                 "\"/PaintType\":2,\"/PatternType\":1,\"/TilingType\":3,\"/Type\":\"/Pattern\","
                                 "\"/XStep\":20,\"/YStep\":20}");
    std::vector<std::string> const tilingTable = {"Type",     "PatternType", "PaintType", "TilingType",
                                                  "BBox",     "Matrix",      "XStep",     "YStep"};
    EXPECT_EQ(KeysInOrder(at(order, nUncoloured), tilingTable), Joined(tilingTable));
    EXPECT_EQ(KeysInOrder(at(order, nColoured), tilingTable), "Type,PatternType,PaintType,TilingType,BBox,XStep,YStep");
    // The peer gives the data as hex, here of the decoded content: it equals the text that was
    // set, although the stream itself is written Flate-encoded.
    EXPECT_EQ(data(nColoured), HexOf("1 0 0 rg 0 0 10 10 re f"));
    EXPECT_EQ(at(objects, nShadingPattern),
              "{\"/Matrix\":[1,0,0,1,0,100],\"/PatternType\":2,\"/Shading\":" + ref(nShading) + ",\"/Type\":\"/Pattern\"}");
    EXPECT_EQ(at(objects, nShadingIdentity),
              "{\"/PatternType\":2,\"/Shading\":" + ref(nShading) + ",\"/Type\":\"/Pattern\"}");
    std::vector<std::string> const shadingTable = {"Type", "PatternType", "Matrix", "Shading"};
    EXPECT_EQ(KeysInOrder(at(order, nShadingPattern), shadingTable), Joined(shadingTable));

    // Soft masks.
    EXPECT_EQ(at(objects, nAlpha), "{\"/G\":" + ref(nPlain) + ",\"/S\":\"/Alpha\",\"/Type\":\"/Mask\"}");
    EXPECT_EQ(at(objects, nLuminosity),
              "{\"/BC\":[0],\"/G\":" + ref(nMaskGroup) + ",\"/S\":\"/Luminosity\",\"/Type\":\"/Mask\"}");
    EXPECT_EQ(at(objects, nTransfer), "{\"/G\":" + ref(nMaskGroup) + ",\"/S\":\"/Alpha\",\"/TR\":" + ref(nFunction) +
                                          ",\"/Type\":\"/Mask\"}");
    // The order is compared whole, without the filter by table. A soft mask is a plain dictionary,
    // so there are no stream keys such as Length to drop, and an unexpected key would fail the
    // check.
    EXPECT_EQ(at(order, nTransfer), "Type,G,S,TR");
    EXPECT_EQ(at(order, nLuminosity), "Type,G,S,BC");

    // Drawn: each takes effect where the content put it.
    std::map<std::string, std::string> const pixels = PeerMap(
        "probe " + vorlex_test::ShellQuote(path) +
        " 20,20 70,20 120,15 170,15 5,65 15,65 170,65 160,65 5,120 295,120 10,225 200,225");
    EXPECT_EQ(pixels.at("20,20"), "255 0 0");      // the plain group
    EXPECT_EQ(pixels.at("70,20"), "0 255 0");      // the group moved by its matrix
    // Where the squares overlap: blue over red in the plain group, blue over the backdrop
    // alone in the knockout group.
    EXPECT_TRUE(Near(pixels.at("120,15"), 128, 64, 191)) << pixels.at("120,15");
    // Half red over white gives 255, 127.5, 127.5. Half blue over that gives 127.5, 63.75, 191.25,
    // the plain group's colour. In the knockout group the blue meets the white backdrop alone,
    // which gives 127.5, 127.5, 255. The tolerance of Near absorbs the rounding.
    EXPECT_TRUE(Near(pixels.at("170,15"), 128, 128, 255)) << pixels.at("170,15");
    EXPECT_EQ(pixels.at("5,65"), "255 0 0");       // a coloured cell
    EXPECT_EQ(pixels.at("15,65"), "255 255 255");  // the gap between cells
    EXPECT_EQ(pixels.at("170,65"), "0 0 255");     // an uncoloured cell, moved by 5, in blue
    // With a step of 20 and the shift of 5 the cells cover x 145 to 155 and 165 to 175, so 160
    // lies in a gap and 170 in a cell.
    EXPECT_EQ(pixels.at("160,65"), "255 255 255");
    // The shading's ends: red on the left, blue on the right.
    EXPECT_TRUE(Near(pixels.at("5,120"), 255, 0, 0)) << pixels.at("5,120");
    // At x 295 the function input is 295/300, about 0.983, which leaves roughly 4 of red and 251
    // of blue. Both are within the tolerance of 8, so the ends need not be pure.
    EXPECT_TRUE(Near(pixels.at("295,120"), 0, 0, 255)) << pixels.at("295,120");
    EXPECT_EQ(pixels.at("10,225"), "0 0 255");     // inside the mask's white half
    EXPECT_EQ(pixels.at("200,225"), "255 255 255"); // masked out
}

TEST(PdfDocContext, CreatedGroupContentThroughGenerator)
{
    CNewDocument doc;
    ASSERT_TRUE(doc.Doc());
    RUV::CObjectPtr<DOC::ITransparencyGroup> const pGroup = doc.Container()->CreateTransparencyGroup(
        RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(), nullptr, DOC::ITransparencyGroup::eNone);
    ASSERT_TRUE(pGroup);
    {
        RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const pGenerator = pGroup->GetContentGenerator(nullptr);
        // The generator lives only in this inner block. Its release at the closing brace is what
        // hands the content to the form, so the checks on the form have to stay outside.
        ASSERT_TRUE(pGenerator);
    }
    // Released: the (empty) content went to the form, Flate-encoded.
    PDF::CObjectPtr const pForm = FormObject(pGroup.get());
    EXPECT_EQ(std::string(pForm->GetEntry("Filter")->GetName()), "FlateDecode");
    // An empty run may still leave spaces or line ends in the stream. The search for any other
    // character must find none, which allows for both and for no bytes at all.
    EXPECT_EQ(Text(dynamic_cast<PDFDOC::CForm*>(pGroup.get())->GetStream().get()).find_first_not_of(" \n"),
              std::string::npos);
    RUV::CObjectPtr<DOC::ITilingPattern> const pPattern = doc.Container()->CreateTilingPattern(
        true, DOC::ITilingPattern::eConstantSpacing, RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(),
        RUV::CSize(10, 10));
    ASSERT_TRUE(pPattern);
    EXPECT_TRUE(pPattern->GetContentGenerator(nullptr));
    EXPECT_TRUE(pPattern->GetContentExtractor(nullptr));
    EXPECT_EQ(pPattern->GetResourceContainer().get(), doc.Container());
}

TEST(PdfDocContext, CreationRefusesForeignAndMissingResources)
{
    CNewDocument doc;
    CNewDocument other;
    ASSERT_TRUE(doc.Doc());
    ASSERT_TRUE(other.Doc());
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    DOC::IResourceContainer* const pContainer = doc.Container();
    // A container of another implementation of the same interfaces. Its objects pass the compiler
    // wherever a group, function or colour space is expected, so the refusal has to happen at run
    // time.
    RUV::CObjectPtr<MemDoc::CMemContainer> const pMem(new MemDoc::CMemContainer());

    // Soft masks: the group must be a form of this document, the function one of its own.
    RUV::CObjectPtr<DOC::ITransparencyGroup> const pOwnGroup = pContainer->CreateTransparencyGroup(
        RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(), nullptr, DOC::ITransparencyGroup::eNone);
    RUV::CObjectPtr<DOC::ITransparencyGroup> const pOtherGroup = other.Container()->CreateTransparencyGroup(
        RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(), nullptr, DOC::ITransparencyGroup::eNone);
    RUV::CObjectPtr<DOC::ITransparencyGroup> const pMemGroup = pMem->CreateTransparencyGroup(
        RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(), nullptr, DOC::ITransparencyGroup::eNone);
    ASSERT_TRUE(pMemGroup);
    // Taken after this document's own group was made and before the first refused call, so a later
    // equal count shows that no refusal left an object behind. Functions and shadings made in
    // between belong to the other document and do not change it.
    int const nObjects = doc->GetFile()->GetXRefTable().GetCount();
    // Three ways for a group to be unusable: none at all, one of another document of the same
    // layer, and one of another implementation. The explicit type on the null pointer lets the
    // list deduce a single element type.
    for (DOC::ITransparencyGroup* p : {static_cast<DOC::ITransparencyGroup*>(nullptr), pOtherGroup.get(),
                                       pMemGroup.get()})
        EXPECT_FALSE(pContainer->CreateSoftMask(RUV::CTransformMatrix(), p, DOC::ISoftMask::eAlpha, nullptr));
    RUV::CObjectPtr<PDFDOC::CFunction> const pOtherFunction = NewFunction(other, {0}, {1});
    // The slices below point at these variables instead of holding values, so the variables must
    // live at least through the call.
    double dZero = 0, dOne = 1;
    RUV::CObjectPtr<DOC::IExponentialFunction> const pMemFunction = pMem->CreateExponentialFunction(
        RUV::CSlice<double>(&dZero, 1), RUV::CSlice<double>(&dOne, 1), RUV::CSlice<double>(), RUV::CSlice<double>(),
        RUV::CSlice<double>(&dZero, 1), RUV::CSlice<double>(&dOne, 1), 1);
    for (DOC::IFunction* p : {static_cast<DOC::IFunction*>(pOtherFunction.get()),
                              static_cast<DOC::IFunction*>(pMemFunction.get())})
        EXPECT_FALSE(pContainer->CreateSoftMask(RUV::CTransformMatrix(), pOwnGroup.get(), DOC::ISoftMask::eAlpha, p));
    EXPECT_TRUE(log.Contains("The soft-mask group is none of this document's forms"));
    EXPECT_TRUE(log.Contains("The transfer function is none of this document's functions"));

    // Shading patterns: the shading must be a shading of this layer and of this document.
    RUV::CObjectPtr<PDFDOC::CShading> const pOtherShading = NewShading(other);
    ASSERT_TRUE(pOtherShading);
    // No shading and a shading of another document are both refused, and the two messages checked
    // below keep the reasons apart.
    EXPECT_FALSE(pContainer->CreateShadingPattern(nullptr, RUV::CTransformMatrix()));
    EXPECT_FALSE(pContainer->CreateShadingPattern(pOtherShading.get(), RUV::CTransformMatrix()));
    EXPECT_TRUE(log.Contains("The shading is none of this document's shadings"));
    EXPECT_TRUE(log.Contains("The shading belongs to another document"));
    // Nothing was written for the refused calls.
    EXPECT_EQ(doc->GetFile()->GetXRefTable().GetCount(), nObjects);

    // Groups: another implementation's colour space is left out; a non-device one of
    // another document is refused; a device one of another document stands for this one's.
    RUV::CObjectPtr<DOC::IDeviceColorSpace> const pMemRgb =
        pMem->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    RUV::CObjectPtr<DOC::ITransparencyGroup> const pNoSpace = pContainer->CreateTransparencyGroup(
        RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(), pMemRgb.get(), DOC::ITransparencyGroup::eNone);
    ASSERT_TRUE(pNoSpace);
    // A colour space this layer cannot write does not stop the group from being made; the group
    // simply has no CS entry.
    EXPECT_FALSE(FormObject(pNoSpace.get())->GetEntry("Group")->GetEntry("CS"));
    RUV::CObjectPtr<DOC::IDeviceColorSpace> const pOtherRgb =
        other.Container()->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    RUV::CObjectPtr<DOC::ITransparencyGroup> const pDevice = pContainer->CreateTransparencyGroup(
        RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(), pOtherRgb.get(), DOC::ITransparencyGroup::eNone);
    ASSERT_TRUE(pDevice);
    // A device space is written as a bare name and needs no object of the file it came from, which
    // is why one of another document can be accepted here while the CalGray space below cannot.
    EXPECT_EQ(std::string(FormObject(pDevice.get())->GetEntry("Group")->GetEntry("CS")->GetName()), "DeviceRGB");
    // CalGray is used because it needs a dictionary with a white point and so cannot be replaced
    // by a name, unlike the device spaces.
    PDF::CObjectPtr const pCalGray(new PDF::CArrayObject);
    pCalGray->Add(PDF::CObjectPtr(new PDF::CNameObject("CalGray")));
    PDF::CObjectPtr const pWhite(new PDF::CDictionaryObject);
    PDF::CObjectPtr const pPoint(new PDF::CArrayObject);
    for (double d : {0.9505, 1.0, 1.089})
        pPoint->Add(PDF::CObjectPtr(new PDF::CRealObject(d)));
    pWhite->AddEntry("WhitePoint", pPoint);
    pCalGray->Add(pWhite);
    // The space is stored as an indirect object of the other file. A reference to it from this
    // document would name an object number that means nothing here or something else.
    PDF::CObjectPtr const pIndirect = other.NewObject();
    pIndirect->SetValueObject(pCalGray);
    PDF::CColorSpace* const pOtherCal = PDF::CColorSpace::Create(Pdf(other.Doc()), pIndirect);
    ASSERT_TRUE(pOtherCal);
    EXPECT_FALSE(pContainer->CreateTransparencyGroup(RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(),
                                                     static_cast<DOC::CColorSpace*>(pOtherCal),
                                                     DOC::ITransparencyGroup::eNone));
    EXPECT_TRUE(log.Contains("The group colour space belongs to another document"));
}

} // namespace
