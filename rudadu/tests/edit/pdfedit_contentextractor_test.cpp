// The content extractor over pages written by the tests: save levels and their restore,
// clip-only paths and clipping text as states, the ungrouping modes with the group's
// matrix and a clip to its box, hidden optional content, the bounds on descending groups,
// the reports, and the document-level extractor.
#include "edit/pdfedit_extract_testutil.h"

#include <rudadu/pdfdoc/pdfdoccontentextractor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace pdfedittest;
using PDF::Edit::CContentExtractor;
using PDF::Edit::CElement;
using PDF::Edit::CElementStateCtm;

// Reported for a Q that has no matching q. The page test sees it from the interpreter, while the
// scripted test near the end drives the extractor into it with hand-made restore operators.
constexpr TPDFErrorCode c_errStackUnderflow = 0x80410321;
// Reported for an operator kind the extractor does not know; the record names the subject in its
// "feature" property.
constexpr TPDFErrorCode c_errNotImplemented = 0x80300050;

// One filled rectangle that reads as a single path element. Appended after the forms of a page, it
// shows that reading goes on behind them and that none of their states leak out, since it must
// come back with the bare terminal state.
std::string const c_rect = "0 0 1 rg 10 10 20 20 re f\n";

// Reads two runs of nested q ... Q and checks the state chain of each rectangle, first as text and
// then by comparing state pointers.
TEST(PdfEditContentExtractor, SaveLevelsAndTheirRestore)
{
    CPageRead read("q 2 0 0 2 0 0 cm 0 0 10 10 re f Q 20 20 10 10 re f\n"
                   "q 1 0 0 1 5 5 cm q 3 0 0 3 0 0 cm 0 0 1 1 re f Q 0 0 2 2 re f Q 0 0 3 3 re f");
    ASSERT_TRUE(read.pDocument) << read.handler.Dump();
    // A description lists the element's states from the outermost inward and ends with T(...), the
    // matrix of the terminal state. The third rectangle is drawn after "1 0 0 1 5 5 cm" and then
    // "3 0 0 3 0 0 cm", so the translation stands before the scale.
    std::vector<std::string> const expected = {
        "path: ctm(2 0 0 2 0 0) T(1 0 0 1 0 0)",
        "path: T(1 0 0 1 0 0)",
        "path: ctm(1 0 0 1 5 5) ctm(3 0 0 3 0 0) T(1 0 0 1 0 0)",
        "path: ctm(1 0 0 1 5 5) T(1 0 0 1 0 0)",
        "path: T(1 0 0 1 0 0)",
    };
    EXPECT_EQ(read.Described(), expected);
    // Elements read at the same level share the states above them.
    ASSERT_EQ(read.elements.size(), 5u);
    // Equal text would also come from equal copies, so the pointers are compared. Element 4 is
    // read after both nested levels have closed; having the same parent as element 1 means the
    // restores went back to the very state object that was current before.
    EXPECT_EQ(read.elements[1]->GetTerminalState()->GetParent(), read.elements[4]->GetTerminalState()->GetParent());
    // Element 2 hangs under the scale, which hangs under the translation; element 3 hangs directly
    // under the translation. One step up from the scale must therefore be the parent of element 3.
    EXPECT_EQ(read.elements[2]->GetTerminalState()->GetParent()->GetParent(),
              read.elements[3]->GetTerminalState()->GetParent());
    EXPECT_TRUE(read.handler.m_records.empty()) << read.handler.Dump();
}

TEST(PdfEditContentExtractor, ClipOnlyPathsAreStates)
{
    // A page content and the descriptions expected from it. In clip(0 0,0 50,0 50,50 0,50) the
    // first number is the fill rule, 0 for W and 1 for W*, and the pairs after it are the corners
    // of the path in the order drawn.
    struct SCase {
        char const* szContent;
        std::vector<std::string> expected;
    } const cases[] = {
        // W n clips only: no element, a state above what follows.
        {"0 0 50 50 re W n 10 10 5 5 re f", {"path: clip(0 0,0 50,0 50,50 0,50) T(1 0 0 1 0 0)"}},
        // W f paints and clips: the fill is not clipped by its own clip.
        {"0 0 50 50 re W* f 10 10 5 5 re f",
         {"path: T(1 0 0 1 0 0)", "path: clip(1 0,0 50,0 50,50 0,50) T(1 0 0 1 0 0)"}},
        // The clip ends with its save level.
        {"q 0 0 50 50 re W n 10 10 5 5 re f Q 1 1 1 1 re f",
         {"path: clip(0 0,0 50,0 50,50 0,50) T(1 0 0 1 0 0)", "path: T(1 0 0 1 0 0)"}},
        // Clips and matrices nest in content order.
        {"2 0 0 2 0 0 cm 0 0 50 50 re W n 1 0 0 1 3 4 cm 1 1 1 1 re S",
         {"path: ctm(2 0 0 2 0 0) clip(0 0,0 50,0 50,50 0,50) ctm(1 0 0 1 3 4) T(1 0 0 1 0 0)"}},
    };
    // The content is streamed into the failure message because the cases share one assertion and
    // would otherwise look alike in the output.
    for (auto const& c : cases) {
        CPageRead read(c.szContent);
        EXPECT_EQ(read.Described(), c.expected) << c.szContent;
    }
}

// Runs all eight text render modes over the same page. Modes 0 to 3 leave the rectangle behind the
// text unclipped, modes 4 to 7 put a text state above it, and mode 7 drops the text element as
// well.
TEST(PdfEditContentExtractor, ClippingTextBecomesAState)
{
    // Per render mode: the elements of "BT ... ET" followed by a rectangle.
    struct SCase {
        // The operand given to Tr. It is varied alone, so a difference between two cases can come
        // from nothing else.
        int iMode;
        std::vector<std::string> expected;
    } const cases[] = {
        {0, {"text: T(1 0 0 1 0 0)", "path: T(1 0 0 1 0 0)"}},
        {1, {"text: T(1 0 0 1 0 0)", "path: T(1 0 0 1 0 0)"}},
        {2, {"text: T(1 0 0 1 0 0)", "path: T(1 0 0 1 0 0)"}},
        // Invisible text stays an element and clips nothing.
        {3, {"text: T(1 0 0 1 0 0)", "path: T(1 0 0 1 0 0)"}},
        // Painted and clipping: the text is not under its own clip, what follows is.
        {4, {"text: T(1 0 0 1 0 0)", "path: text(1) T(1 0 0 1 0 0)"}},
        {5, {"text: T(1 0 0 1 0 0)", "path: text(1) T(1 0 0 1 0 0)"}},
        {6, {"text: T(1 0 0 1 0 0)", "path: text(1) T(1 0 0 1 0 0)"}},
        // Clipping only: no text element.
        {7, {"path: text(1) T(1 0 0 1 0 0)"}},
    };
    for (auto const& c : cases) {
        // The rectangle follows ET because a text clip takes effect when the text object ends;
        // painted between BT and ET it would not show the clip.
        std::string const content =
            "BT /F1 24 Tf " + std::to_string(c.iMode) + " Tr 10 100 Td (Hello) Tj ET 0 0 200 200 re f";
        CPageRead read(OnePage(content, c_helvetica));
        EXPECT_EQ(read.Described(), c.expected) << "mode " << c.iMode;
        // The size check keeps the indexing valid after a failed comparison and leaves out mode 7,
        // whose single element is the rectangle. The body therefore runs for modes 4, 5 and 6.
        if (read.elements.size() == 2 && c.iMode >= 4) {
            // The painted text keeps its fragment, no longer marked as clipping.
            DOC::CPaintTextParams const* pText = read.elements[0]->GetOperator().GetTextParams();
            ASSERT_TRUE(pText);
            ASSERT_EQ(pText->m_Fragments.size(), 1);
            EXPECT_FALSE(pText->m_Fragments[0]->m_bClip);
        }
    }
    // Two text objects clipping: two states, one per object, each with its fragments.
    CPageRead read(OnePage("BT /F1 24 Tf 7 Tr 10 100 Td (A) Tj (B) Tj ET BT /F1 12 Tf 7 Tr (C) Tj ET 0 0 9 9 re f",
                           c_helvetica));
    // Both text objects use mode 7 and paint nothing, so the rectangle is the one element left and
    // carries both clips in its chain.
    ASSERT_EQ(read.elements.size(), 1u) << Join(read.Described());
    std::string const chain = Chain(*read.elements[0]);
    // The second search starts one character past the first hit and so cannot find the same state
    // again. The last check rules out a clip state that was made without any fragments.
    size_t const first = chain.find("text(");
    ASSERT_NE(first, std::string::npos) << chain;
    EXPECT_NE(chain.find("text(", first + 1), std::string::npos) << chain;
    EXPECT_EQ(chain.find("text(0"), std::string::npos) << chain;
}

// Mode 4 normally gives a painted text element and a clip for what follows. When decoding fails
// the element is dropped, but the clip must stay, or the rectangle would come back as if it were
// unclipped.
TEST(PdfEditContentExtractor, TextThatCannotBeDecodedIsSkippedItsClipKept)
{
    // The capture has to exist before the page is read, because the message is logged during
    // reading. The same holds for the other tests that count log lines.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // Two-byte codes and a string of one byte: the glyphs cannot be decoded.
    std::string const font =
        "/Font << /F2 << /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [<< "
        "/Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /Arial /Flags 32 "
        "/FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >> "
        "/DW 1000 >>] >> >>";
    // Identity-H takes two bytes for each code, and <41> holds one, so the string ends in the
    // middle of a code.
    CPageRead read(OnePage("BT /F2 12 Tf 4 Tr 10 10 Td <41> Tj ET 0 0 1 1 re f", font));
    EXPECT_EQ(read.Described(), std::vector<std::string>({"path: text(1) T(1 0 0 1 0 0)"})) << read.handler.Dump();
    // The error's own text stands after the colon.
    EXPECT_EQ(log.Count("Failed to load text element (skipping): Unable to decode text fragment."), 1);
}

TEST(PdfEditContentExtractor, RestoreWithoutSaveIsRefusedByTheInterpreter)
{
    // The matrix is set at the base level, outside any q. The stray Q is reported and the matrix
    // still applies to the rectangle, so the refused operator changes nothing in the chain.
    CPageRead read("2 0 0 2 0 0 cm Q 0 0 1 1 re f");
    EXPECT_EQ(read.Described(), std::vector<std::string>({"path: ctm(2 0 0 2 0 0) T(1 0 0 1 0 0)"}));
    EXPECT_TRUE(read.handler.Has(c_errStackUnderflow)) << read.handler.Dump();
}

// Forms painted plainly (Fm1, matrix and box), a group with alpha 0.5 (Fm2), a knockout
// group (Fm3), an empty form (Fm4) and a plain form under alpha 0.5 (Fm5), then a
// rectangle.
std::string GroupsPage()
{
    // The forms become objects 5 to 9 in the order listed, and the XObject dictionary refers to
    // them by these numbers; moving or adding a form means renumbering it. The q ... Q around Fm2
    // and Fm5 keeps the alpha of GS1 away from Fm3, Fm4 and the last rectangle.
    return OnePage("/Fm1 Do q /GS1 gs /Fm2 Do Q /Fm3 Do /Fm4 Do q /GS1 gs /Fm5 Do Q " + c_rect,
                   "/XObject << /Fm1 5 0 R /Fm2 6 0 R /Fm3 7 0 R /Fm4 8 0 R /Fm5 9 0 R >> "
                   "/ExtGState << /GS1 << /ca 0.5 >> >>",
                   {
                       Form("1 0 0 rg 0 0 10 10 re f q 2 0 0 2 0 0 cm 0 0 5 5 re f Q",
                            "/BBox [0 0 40 30] /Matrix [1 0 0 1 10 20]"),
                       Form("0 1 0 rg 0 0 10 10 re f", "/BBox [0 0 100 100] /Group << /S /Transparency >>"),
                       Form("0 0 1 rg 0 0 10 10 re f", "/BBox [0 0 50 50] /Group << /S /Transparency /K true >>"),
                       Form(""),
                       Form("0 1 1 rg 0 0 10 10 re f", "/BBox [0 0 20 20]"),
                   });
}

// Reads one page in each mode. All of them give six elements, but for different reasons: without
// ungrouping five groups and the rectangle, with full ungrouping two paths from Fm1, none from Fm4
// and one each from Fm2, Fm3, Fm5 and the rectangle. The count alone therefore proves nothing and
// the descriptions are compared.
TEST(PdfEditContentExtractor, UngroupingModes)
{
    // A dissolved form adds two states, its matrix and then a clip to its box. The box is given in
    // form space, so the clip must stand below the matrix: /BBox [0 0 40 30] becomes the corners
    // 0,0 40,0 40,30 0,30, unshifted by the 10 20 of the matrix.
    std::string const fm1 = "ctm(1 0 0 1 10 20) clip(1 0,0 40,0 40,30 0,30)";
    // These forms have no /Matrix entry, and the identity is still written as a state of its own,
    // so each dissolved group adds the same two states.
    std::string const box100 = "ctm(1 0 0 1 0 0) clip(1 0,0 100,0 100,100 0,100)";
    std::string const box50 = "ctm(1 0 0 1 0 0) clip(1 0,0 50,0 50,50 0,50)";
    std::string const box20 = "ctm(1 0 0 1 0 0) clip(1 0,0 20,0 20,20 0,20)";
    std::string const terminal = " T(1 0 0 1 0 0)";
    // The empty form Fm4 counts here too: with nothing ungrouped its content is not looked at, and
    // it stays a group element like the others.
    std::vector<std::string> const none = {"group:" + terminal, "group:" + terminal, "group:" + terminal,
                                           "group:" + terminal, "group:" + terminal, "path:" + terminal};
    struct SCase {
        Extractor::TUngrouping iMode;
        std::vector<std::string> expected;
    } const cases[] = {
        {Extractor::eUngroupNone, none},
        {Extractor::eUngroupForms,
         {"path: " + fm1 + terminal, "path: " + fm1 + " ctm(2 0 0 2 0 0)" + terminal, "group:" + terminal,
          "group:" + terminal, "path: " + box20 + terminal, "path:" + terminal}},
        {Extractor::eUngroupAll,
         {"path: " + fm1 + terminal, "path: " + fm1 + " ctm(2 0 0 2 0 0)" + terminal, "path: " + box100 + terminal,
          "path: " + box50 + terminal, "path: " + box20 + terminal, "path:" + terminal}},
        // Any other value reads like none.
        {static_cast<Extractor::TUngrouping>(7), none},
    };
    for (auto const& c : cases) {
        CPageRead read(GroupsPage(), c.iMode);
        EXPECT_EQ(read.Described(), c.expected) << "mode " << c.iMode;
        // Dissolving groups, and meeting an unknown mode value, must not report anything to the
        // error handler.
        EXPECT_TRUE(read.handler.m_records.empty()) << read.handler.Dump();
    }
    // The empty form gives nothing in mode 2 and reading goes on; the group states end
    // with the group: the last rectangle stands under the root.
    CPageRead all(GroupsPage(), Extractor::eUngroupAll);
    // Stops the test when the count is off, because the checks after it index up to the last
    // element.
    ASSERT_EQ(all.elements.size(), 6u);
    EXPECT_EQ(all.elements[5]->GetTerminalState()->GetParent(), all.pExtractor->GetRoot());
    // In mode 1 the kept groups are the alpha and knockout ones; the plain form under
    // alpha is dissolved, its content painting with the alpha it was called with.
    CPageRead forms(GroupsPage(), Extractor::eUngroupForms);
    ASSERT_EQ(forms.elements.size(), 6u);
    DOC::CPaintGroupParams const* pAlpha = forms.elements[2]->GetOperator().GetGroupParams();
    ASSERT_TRUE(pAlpha);
    // The alpha set by GS1 before the call is kept on the group's operator, so it applies to the
    // group as a whole.
    EXPECT_EQ(pAlpha->m_Transparency.m_dAlpha, 0.5);
    DOC::CPaintGroupParams const* pKnockout = forms.elements[3]->GetOperator().GetGroupParams();
    ASSERT_TRUE(pKnockout);
    // The options are compared as a whole and not masked, so another option set beside knockout
    // would fail here.
    EXPECT_EQ(pKnockout->m_pGroup->GetOptions(), DOC::ITransparencyGroup::eKnockout);
    DOC::CPaintPathParams const* pInherited = forms.elements[4]->GetOperator().GetPathParams();
    ASSERT_TRUE(pInherited);
    // Fm5 is gone as a group, so the 0.5 has to arrive on the fill of its path; otherwise
    // dissolving the form would turn its content opaque.
    EXPECT_EQ(pInherited->m_Fill.m_Transparency.m_dAlpha, 0.5);
}

// A group met again while it is still open is kept as an element, which ends the recursion. The
// work done before that point is still returned.
TEST(PdfEditContentExtractor, GroupsPaintingThemselvesStayGroupElements)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // A paints B, B paints A; C paints itself.
    std::string const pdf =
        OnePage("/A Do /C Do " + c_rect, "/XObject << /A 5 0 R /C 7 0 R >>",
                {Form("0 0 5 5 re f /B Do", "/BBox [0 0 100 100] /Resources << /XObject << /B 6 0 R >> >>"),
                 Form("1 1 5 5 re f /A Do", "/BBox [0 0 100 100] /Resources << /XObject << /A 5 0 R >> >>"),
                 Form("2 2 5 5 re f /C Do", "/BBox [0 0 100 100] /Resources << /XObject << /C 7 0 R >> >>")});
    CPageRead read(pdf, Extractor::eUngroupAll);
    std::string const box = "ctm(1 0 0 1 0 0) clip(1 0,0 100,0 100,100 0,100)";
    // A gives a path under one box and B inside it a path under two; the second A, met inside B,
    // is kept as a group under the same two boxes. C gives a path and then itself as a group under
    // one box. The page rectangle comes last without any states.
    std::vector<std::string> const expected = {
        "path: " + box + " T(1 0 0 1 0 0)",
        "path: " + box + " " + box + " T(1 0 0 1 0 0)",
        "group: " + box + " " + box + " T(1 0 0 1 0 0)",
        "path: " + box + " T(1 0 0 1 0 0)",
        "group: " + box + " T(1 0 0 1 0 0)",
        "path: T(1 0 0 1 0 0)",
    };
    EXPECT_EQ(read.Described(), expected);
    // One report for each kept group: A inside B, and C inside C.
    EXPECT_EQ(log.Count("Group nested too deeply or painting itself; kept as a group element."), 2);
}

// Checks the depth bound with a chain of distinct forms, in which no form paints itself, so the
// limit alone can stop the descent.
TEST(PdfEditContentExtractor, GroupsNestedPastTheLimitStayGroupElements)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // Forms 0 to 39, each painting a rectangle and the next.
    int const nForms = 40;
    std::vector<std::string> forms;
    // Form i is object 5 + i and its /N names object 6 + i, the next one: form 0 is object 5 and
    // paints object 6. The last form gets neither the call nor the resources.
    for (int i = 0; i < nForms; ++i) {
        std::string const next = i + 1 < nForms ? "/N Do" : "";
        std::string const resources =
            i + 1 < nForms ? " /Resources << /XObject << /N " + std::to_string(6 + i) + " 0 R >> >>" : "";
        forms.push_back(Form("0 0 1 1 re f " + next, "/BBox [0 0 100 100]" + resources));
    }
    CPageRead read(OnePage("/N Do", "/XObject << /N 5 0 R >>", forms), Extractor::eUngroupAll);
    int const nDepth = Extractor::kMaxGroupDepth;
    // Each of the first nDepth forms is dissolved and gives its rectangle. The next one is kept
    // whole, which adds one group element and hides the forms below it.
    ASSERT_EQ(static_cast<int>(read.elements.size()), nDepth + 1);
    for (int i = 0; i < nDepth; ++i)
        EXPECT_EQ(read.elements[i]->GetType(), CElement::ePath) << i;
    EXPECT_EQ(read.elements[nDepth]->GetType(), CElement::eGroup);
    // The kept group stands under the states of every group above it.
    std::string const chain = Chain(*read.elements[nDepth]);
    // Counts states by their letter: "ctm" and "clip" each hold one c and the terminal part holds
    // none. Every dissolved form adds one of both, hence twice the depth.
    EXPECT_EQ(static_cast<int>(std::count(chain.begin(), chain.end(), 'c')), 2 * nDepth) << chain;
    EXPECT_EQ(log.Count("Group nested too deeply or painting itself; kept as a group element."), 1);
}

// Nesting here is shallow but the number of paintings multiplies by eight at each level, so this
// checks the bound on the total work read from groups.
TEST(PdfEditContentExtractor, FanningOutGroupsEnd)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // Eight forms, each painting the next eight times: 8^8 rectangles if all were read.
    int const nForms = 8;
    std::vector<std::string> forms;
    for (int i = 0; i < nForms; ++i) {
        bool const bLast = i + 1 == nForms;
        std::string content = "0 0 1 1 re f";
        if (!bLast)
            for (int k = 0; k < 8; ++k)
                content += " /N Do";
        std::string const resources =
            bLast ? "" : " /Resources << /XObject << /N " + std::to_string(6 + i) + " 0 R >> >>";
        forms.push_back(Form(content, "/BBox [0 0 100 100]" + resources));
    }
    // Declared first so that it is destroyed last: the document, the cache and the extractor are
    // all given its address.
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument =
        OpenBytes(OnePage("/N Do", "/XObject << /N 5 0 R >>", forms), &handler);
    ASSERT_TRUE(pDocument);
    RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(1);
    PDF::Edit::CTextHelperCache cache(&handler);
    RUV::CObjectPtr<Extractor> const pExtractor(
        new Extractor(pPage.get(), Extractor::eUngroupAll, &cache, &handler, nullptr));
    pExtractor->Reset();
    int64_t nElements = 0;
    int64_t nGroups = 0;
    // Elements are counted and released one by one, since collecting them is not needed for the
    // checks.
    for (;;) {
        ElementPtr const p = pExtractor->GetNext();
        if (!p)
            break;
        ++nElements;
        nGroups += p->GetType() == CElement::eGroup ? 1 : 0;
    }
    // Groups come back as elements once the budget is spent, so at least one must appear.
    EXPECT_GT(nGroups, 0);
    // Past the budget only the groups open at the time finish: nine operators each.
    EXPECT_LE(nElements, Extractor::kMaxUngroupedWork + 9 * Extractor::kMaxGroupDepth + 1);
    // The message is logged once for the whole pass and not for every group kept afterwards.
    EXPECT_EQ(log.Count("Too much content read from groups; groups are kept as group elements from here on."), 1);
}

// Hidden content is not filtered out. A caller has to look at m_bVisible itself, and can tell from
// the indices which optional content the element belongs to.
TEST(PdfEditContentExtractor, HiddenOptionalContentIsReturnedWithItsMembership)
{
    // oc1 is object 5 and stands in the /OFF list, so its rectangle is hidden; oc2 is object 6 and
    // is not listed there. The third rectangle lies outside any marked content, so it is visible
    // and has no indices.
    std::string const pdf = OnePage("/OC /oc1 BDC 0 0 10 10 re f EMC /OC /oc2 BDC 1 1 1 1 re f EMC 20 20 5 5 re f",
                                    "/Properties << /oc1 5 0 R /oc2 6 0 R >>",
                                    {"<< /Type /OCG /Name (Hidden) >>", "<< /Type /OCG /Name (Shown) >>"},
                                    "/OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [5 0 R] >> >>");
    CPageRead read(pdf);
    ASSERT_EQ(read.elements.size(), 3u) << read.handler.Dump();
    EXPECT_FALSE(read.elements[0]->GetOcm().m_bVisible);
    EXPECT_FALSE(read.elements[0]->GetOcm().m_aIndices.empty());
    EXPECT_TRUE(read.elements[1]->GetOcm().m_bVisible);
    EXPECT_FALSE(read.elements[1]->GetOcm().m_aIndices.empty());
    EXPECT_NE(read.elements[0]->GetOcm().m_aIndices, read.elements[1]->GetOcm().m_aIndices);
    EXPECT_TRUE(read.elements[2]->GetOcm().m_bVisible);
    EXPECT_TRUE(read.elements[2]->GetOcm().m_aIndices.empty());
}

TEST(PdfEditContentExtractor, ElementKindsAndTheirOperators)
{
    // Two by two samples of eight bits in one gray component need exactly the four bytes given.
    // The mask below has eight samples of one bit and needs one byte.
    std::string const image = Stream(std::string(4, '\x80'),
                                     "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                     "/BitsPerComponent 8");
    std::string const mask = Stream("\x55", "/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true");
    std::string const pdf = OnePage(
        "q 50 0 0 50 0 0 cm /Im Do Q q 1 0 0 rg 20 0 0 20 0 0 cm /Mk Do Q /Sh sh BT /F1 9 Tf (x) Tj ET "
        "0 0 m 10 10 l S",
        "/XObject << /Im 5 0 R /Mk 6 0 R >> /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray "
        "/Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> " +
            c_helvetica,
        {image, mask});
    CPageRead read(pdf);
    std::vector<std::string> const expected = {
        "image: ctm(50 0 0 50 0 0) T(1 0 0 1 0 0)", "mask: ctm(20 0 0 20 0 0) T(1 0 0 1 0 0)",
        "shading: T(1 0 0 1 0 0)", "text: T(1 0 0 1 0 0)", "path: T(1 0 0 1 0 0)"};
    EXPECT_EQ(read.Described(), expected) << read.handler.Dump();
    // Kinds in the order of the page content, matching the descriptions above index by index.
    int const kinds[] = {DOC::COperator::ePaintImage, DOC::COperator::ePaintImageMask, DOC::COperator::ePaintShading,
                         DOC::COperator::ePaintText, DOC::COperator::ePaintPath};
    // The loop also stops at the number of elements read, because the comparison above it does not
    // end the test on failure.
    for (size_t i = 0; i < read.elements.size() && i < 5; ++i)
        EXPECT_EQ(read.elements[i]->GetOperator().m_iType, kinds[i]) << i;
}

// Covers the life of one extractor: nothing before the first reset, a caller's root above all
// states, a stable end, and a second pass independent of the first.
TEST(PdfEditContentExtractor, RootResetAndEnd)
{
    std::string const pdf = OnePage("q 0 0 5 5 re W n 1 1 1 1 re f Q 2 2 2 2 re f");
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument = OpenBytes(pdf, &handler);
    ASSERT_TRUE(pDocument);
    RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(1);
    PDF::Edit::CTextHelperCache cache(&handler);
    // The values differ from the identity so that the root shows up at the head of each chain.
    RUV::CObjectPtr<CElementStateCtm> const pRoot(new CElementStateCtm(nullptr, RUV::CTransformMatrix(3, 0, 0, 3, 1, 2)));
    RUV::CObjectPtr<Extractor> const pExtractor(
        new Extractor(pPage.get(), Extractor::eUngroupNone, &cache, &handler, pRoot.get()));
    // Nothing is read before the first Reset.
    EXPECT_FALSE(pExtractor->GetNext());
    EXPECT_EQ(pExtractor->GetRoot(), pRoot.get());
    // ReadAll resets the extractor before reading: no reset is called here, and without one the
    // extractor has just returned nothing.
    std::vector<ElementPtr> const first = ReadAll(*pExtractor);
    std::vector<std::string> const expected = {"path: ctm(3 0 0 3 1 2) clip(0 0,0 5,0 5,5 0,5) T(1 0 0 1 0 0)",
                                               "path: ctm(3 0 0 3 1 2) T(1 0 0 1 0 0)"};
    EXPECT_EQ(Describe(first), expected);
    // The end stays the end; a reset reads the content again under the same root, and the
    // first pass keeps its states.
    EXPECT_FALSE(pExtractor->GetNext());
    std::vector<ElementPtr> const second = ReadAll(*pExtractor);
    EXPECT_EQ(Describe(second), expected);
    EXPECT_EQ(Describe(first), expected);
    // The first element hangs under the clip state, which each pass builds anew. The elements of
    // the first pass are still held, so its state is alive and two equal addresses could not be a
    // reused allocation.
    EXPECT_NE(first[0]->GetTerminalState()->GetParent(), second[0]->GetTerminalState()->GetParent());
    // Past the Q nothing stands between the terminal state and the root, so the parent is the
    // caller's object itself and not a copy.
    EXPECT_EQ(second[1]->GetTerminalState()->GetParent(), pRoot.get());
    EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
}

// A content stream whose extractor is not the PDF layer's.
class CForeignContent : public RUV::CObject, public DOC::IContentStream {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    bool OnIsValid() const override { return true; }
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> OnGetResourceExtractor(
        RUV::IErrorContext*) override
    {
        return nullptr;
    }
    // The null returned here makes Reset fail in the next test. CScriptedContent overrides this
    // method to hand out an extractor of the expected type.
    RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> OnGetContentExtractor(RUV::IErrorContext*) override
    {
        return nullptr;
    }
    RUV::CObjectPtr<DOC::IResourceContainer> OnGetResourceContainer() override { return nullptr; }
    RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> OnGetContentGenerator(RUV::IErrorContext*) override
    {
        return nullptr;
    }
};

// The message is logged by Reset, not by GetNext: two resets with a read between them give two
// lines. No error context is passed, so the log is where the failure shows, and reading after the
// failed reset simply finds no element.
TEST(PdfEditContentExtractor, WrongContentExtractorType)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    RUV::CObjectPtr<CForeignContent> const pContent(new CForeignContent());
    PDF::Edit::CTextHelperCache cache(nullptr);
    RUV::CObjectPtr<Extractor> const pExtractor(
        new Extractor(pContent.get(), Extractor::eUngroupAll, &cache, nullptr, nullptr));
    pExtractor->Reset();
    EXPECT_FALSE(pExtractor->GetNext());
    pExtractor->Reset();
    EXPECT_EQ(log.Count("Wrong content extractor type."), 2);
}

// The PDF layer's extractor over a page, answering a scripted list of operators instead
// of the page's content.
class CScriptedExtractor : public PDFDOC::CContentExtractor {
public:
    // The base is built over a real page and its document, so the object is a genuine PDF layer
    // extractor and passes the type check that CForeignContent fails.
    CScriptedExtractor(PDFDOC::CPage* pPage, RUV::IErrorContext* pContext)
        : PDFDOC::CContentExtractor(pPage->GetDocument(), pPage->GetDocument(), pPage, nullptr, pContext)
    {
    }
    // The operator kinds to answer, in order. A test fills this in before reading.
    std::vector<int> m_kinds;
    size_t m_nNext = 0;

    // The position must go back to zero together with the base, or a second pass would begin where
    // the first one stopped.
    void Reset() override
    {
        PDFDOC::CContentExtractor::Reset();
        m_nNext = 0;
    }

protected:
    DOC::CTempOperator OnGetNext() override
    {
        // An empty operator marks the end of the content, and further calls keep returning it
        // because the position no longer moves.
        if (m_nNext >= m_kinds.size())
            return DOC::CTempOperator();
        int const iKind = m_kinds[m_nNext++];
        switch (iKind) {
        case DOC::COperator::eSave:
            return DOC::COperator::MakeSave();
        case DOC::COperator::eRestore:
            return DOC::COperator::MakeRestore();
        case DOC::COperator::eModifyTransform:
            return DOC::COperator::MakeTransform(RUV::CTransformMatrix(2, 0, 0, 2, 0, 0));
        default:
            // Any other kind comes out without parameters. That serves for an unknown number such
            // as 42, but a real paint kind put in the script would lack the data it needs.
            return DOC::CTempOperator(iKind, DOC::COperator::eParamsNone, nullptr);
        }
    }
};

class CScriptedContent : public CForeignContent {
public:
    RUV::CObjectPtr<CScriptedExtractor> m_pExtractor;

protected:
    RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> OnGetContentExtractor(RUV::IErrorContext*) override
    {
        // Every call hands out the same object, so the script position carries over between calls
        // until Reset rewinds it.
        return RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>>(m_pExtractor.get());
    }
};

// The interpreter refuses a stray Q on a real page, so the extractor's own handling of an
// underflow is reached through scripted operators.
TEST(PdfEditContentExtractor, RestoreUnderflowAndUnknownOperators)
{
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument = OpenBytes(OnePage(c_rect), &handler);
    ASSERT_TRUE(pDocument);
    RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(1);
    RUV::CObjectPtr<CScriptedContent> const pContent(new CScriptedContent());
    // Has to be set before the first reset, which is when the content is asked for its extractor.
    pContent->m_pExtractor = new CScriptedExtractor(pPage.get(), &handler);
    // cm, Q without q (pops the matrix, keeps the base level with its count), Q again (no
    // parent left), an unknown kind, then a rectangle that never comes: the script ends.
    pContent->m_pExtractor->m_kinds = {DOC::COperator::eModifyTransform, DOC::COperator::eRestore,
                                       DOC::COperator::eRestore, 42};
    PDF::Edit::CTextHelperCache cache(&handler);
    RUV::CObjectPtr<Extractor> const pExtractor(
        new Extractor(pContent.get(), Extractor::eUngroupNone, &cache, &handler, nullptr));
    std::vector<ElementPtr> const elements = ReadAll(*pExtractor);
    EXPECT_TRUE(elements.empty());
    // Two restores give three reports, so the count is not one per Q: the second also finds no
    // parent state left.
    EXPECT_EQ(handler.Count(c_errStackUnderflow), 3) << handler.Dump();
    // Ends the test when the record is absent, so the pointer found next is not null when it is
    // used.
    ASSERT_EQ(handler.Count(c_errNotImplemented), 1) << handler.Dump();
    vorlex_test::SRecord const* pRecord = handler.Find(c_errNotImplemented);
    EXPECT_EQ(pRecord->Property("feature"), "unknown operator");
    EXPECT_EQ(pRecord->message, "Feature 'unknown operator' is not implemented.");
}

// Walks a two-page document through the document-level extractor, which returns one content per
// page and nothing while no document is set.
TEST(PdfEditExtractor, OneContentPerPage)
{
    // The pages differ in their media box, 10 and 20 wide, so that the check on the second content
    // can tell which page it came from.
    std::string const pdf = pdfdoctest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] >>"},
        "1.7");
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument = OpenBytes(pdf, &handler);
    ASSERT_TRUE(pDocument);
    RUV::CObjectPtr<PDF::Edit::CExtractor> const pExtractor(new PDF::Edit::CExtractor(false, &handler));
    EXPECT_FALSE(pExtractor->GetNext());
    pExtractor->SetDocument(pDocument.get());
    std::vector<RUV::CObjectPtr<PDF::Edit::CContent>> contents;
    // Five rounds are more than the two pages need; the bound makes an extractor that never ends
    // fail the count instead of hanging the test.
    for (int i = 0; i < 5; ++i) {
        RUV::CObjectPtr<PDF::Edit::CContent> const p = pExtractor->GetNext();
        if (!p)
            break;
        contents.push_back(p);
    }
    ASSERT_EQ(contents.size(), 2u);
    RUV::CRect box;
    auto* pSecond = dynamic_cast<DOC::IPage*>(contents[1]->GetContentStream());
    ASSERT_TRUE(pSecond);
    pSecond->GetMediaBox(box);
    EXPECT_EQ(box.right, 20.0);
    pExtractor->Reset();
    EXPECT_TRUE(pExtractor->GetNext());
    // After the reset one page has been read and one is still to come, so the empty result comes
    // from taking the document away and not from reaching the end.
    pExtractor->SetDocument(nullptr);
    EXPECT_FALSE(pExtractor->GetNext());
}

} // namespace
