// Optional content: the list in display order with labels and levels, base states, ON,
// OFF, Locked and radio-button groups, usage events, membership dictionaries with their
// policies and expressions, visibility against pdftoppm renders, and hostile order
// arrays.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfoptionalcontent.h>

#include "pdftrees_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace pdftreetest;
using PDF::CDocument;
using PDF::CObjectPtr;
using PDF::COCG;
using PDF::COptionalContentMembership;
using vorlex_test::CRecordingHandler;

// "name:level:V|H[:L][:R]" per entry (label entries start with "#").
std::string List(CDocument const& document)
{
    // Labels take a place in the list like groups do, so their index counts when an entry is
    // fetched by number.
    std::string out;
    for (int i = 0; i < document.GetOCGCount(); ++i) {
        COCG const* p = document.GetOCG(i);
        if (!out.empty())
            out += " ";
        // The number after R is the size of the radio-button group an entry points to, so "R2"
        // means two members. It does not say which group it is, and an entry without one has a
        // null pointer.
        out += (p->GetLabel() ? "#" : "") + vorlex_test::Utf8(p->GetName()) + ":" + std::to_string(p->GetLevel()) +
               ":" + (p->GetVisible() ? "V" : "H") + (p->m_bLocked ? ":L" : "") +
               (p->m_pRadioButtonGroup ? ":R" + std::to_string(p->m_pRadioButtonGroup->size()) : "");
    }
    return out;
}

// The numbers are joined in stored order and with duplicates, so the tests fix both.
std::string Indices(COptionalContentMembership const& m)
{
    std::string out;
    for (uint64_t n : m.m_aIndices)
        out += (out.empty() ? "" : ",") + std::to_string(n);
    return out;
}

// Both files must give the same list, whichever state their groups start from. A difference
// between the two would mean that the base state is not combined correctly with the listed
// exceptions.
TEST(OptionalContent, ListInDisplayOrderWithStates)
{
    CRecordingHandler handler;
    for (char const* file : {"oc-base-on.pdf", "oc-base-off.pdf"}) {
        CDocument document(&handler);
        ASSERT_TRUE(Open(document, Fixture(file)));
        EXPECT_EQ(List(document),
                  "On:0:V:R2 #Label:0:V Off:1:H:R2 Off two:1:H Both:0:H Unlisted:-1:V")
            << file;
        // Entries 0 and 2 must share one group object, which equal sizes in the list would not
        // prove. Entry 1 between them is the label.
        EXPECT_EQ(document.GetOCG(0)->m_pRadioButtonGroup, document.GetOCG(2)->m_pRadioButtonGroup);
        // There are six entries, 0 to 5. An index past either end gives null.
        EXPECT_EQ(document.GetOCG(6), nullptr);
        EXPECT_EQ(document.GetOCG(-1), nullptr);
        // Changing a state changes the list, not the file.
        document.GetOCG(2)->SetVisible(true);
        // Entry 2 was hidden until the line above. The visibility of a group object is decided by
        // the current state in the list, so it now counts as visible.
        EXPECT_TRUE(document.DetermineOcVisibility(Object(document, 5)));
    }
    // Closing deletes every entry; the document opens again with a fresh list.
    CDocument document(&handler);
    ASSERT_TRUE(Open(document, Fixture("oc-base-on.pdf")));
    ASSERT_TRUE(Open(document, Fixture("order-self.pdf")));
    // The document is opened a second time without an explicit close. Entries left over from the
    // first file would add its six to these three.
    EXPECT_EQ(document.GetOCGCount(), 3);
}

TEST(OptionalContent, BaseStatesLockedRadioButtonsAndUsage)
{
    CRecordingHandler handler;
    // Objects 4 to 7 are groups; Usage dictionaries on 4 and 5.
    auto const make = [](std::string const& config) {
        // The OCGs array ends with a null element, which must not become an entry. No Order is
        // given, so each group is listed with level -1.
        return pdfdoctest::OnePagePdf(
            "/OCProperties << /OCGs [4 0 R 5 0 R 6 0 R 7 0 R null] /D << " + config + " >> >>",
            {"<< /Type /OCG /Name (A) /Usage << /View << /ViewState /OFF >> /Print << /PrintState /ON >> >> >>",
             "<< /Type /OCG /Name (B) /Usage << /View << /ViewState /ON >> >> >>", "<< /Type /OCG /Name (C) >>",
             "<< /Type /OCG /Name (D) >>"});
    };
    // Object 6 stands in both ON and OFF and ends hidden, so OFF wins. A BaseState that is not a
    // name acts like the default, visible, and the reference to the absent object 99 in Locked
    // changes nothing.
    struct {
        char const* config;
        char const* list;
    } const cases[] = {
        {"", "A:-1:V B:-1:V C:-1:V D:-1:V"},
        {"/BaseState /Unchanged", "A:-1:H B:-1:H C:-1:H D:-1:H"},
        {"/BaseState /OFF /ON [5 0 R 6 0 R] /OFF [6 0 R]", "A:-1:H B:-1:V C:-1:H D:-1:H"},
        {"/BaseState 3 /OFF [4 0 R] /Locked [4 0 R 99 0 R]", "A:-1:H:L B:-1:V C:-1:V D:-1:V"},
        // A group of one known group makes none; a member of two keeps the last and
        // leaves the first (here B stays alone in it).
        {"/RBGroups [[4 0 R 42 0 R] [5 0 R 6 0 R] [6 0 R 7 0 R]]", "A:-1:V B:-1:V:R1 C:-1:V:R2 D:-1:V:R2"},
        {"/RBGroups [[4 0 R 5 0 R] [4 0 R 5 0 R]]", "A:-1:V:R2 B:-1:V:R2 C:-1:V D:-1:V"},
    };
    // The counter runs on through both loops, so each document gets a file name of its own.
    int i = 0;
    for (auto const& c : cases) {
        CDocument document(&handler);
        ASSERT_TRUE(OpenBytes(document, "states-" + std::to_string(i++) + ".pdf", make(c.config)));
        EXPECT_EQ(List(document), c.list) << c.config;
    }

    // Usage events: View applies ViewState when the category names View; Zoom alone
    // does nothing; Print applies PrintState.
    auto const usage = [&](std::string const& as) {
        // At the start only B is on. A's usage says off for viewing and on for printing, so A
        // turning visible shows that the print state was applied.
        return make("/BaseState /OFF /ON [5 0 R] /AS [" + as + "]");
    };
    // In the print row A turns on, while B has no print usage and keeps its state. The last two
    // rows name the print category but raise another event, so the usage entry must not apply and
    // A stays off.
    struct {
        char const* as;
        int event;
        char const* list;
    } const events[] = {
        {"<< /Event /View /OCGs [4 0 R 5 0 R] /Category [/Zoom] >>", 0, "A:-1:H B:-1:V C:-1:H D:-1:H"},
        {"<< /Event /View /OCGs [5 0 R] /Category [/Zoom /View] >>", 0, "A:-1:H B:-1:V C:-1:H D:-1:H"},
        {"<< /Event /View /OCGs [4 0 R] /Category [/View] >>", 0, "A:-1:H B:-1:V C:-1:H D:-1:H"},
        {"<< /Event /Print /OCGs [4 0 R 5 0 R] /Category [/Print] >>", 1, "A:-1:V B:-1:V C:-1:H D:-1:H"},
        {"<< /Event /Print /OCGs [4 0 R] /Category [/Print] >>", 0, "A:-1:H B:-1:V C:-1:H D:-1:H"},
        {"<< /Event /Print /OCGs [4 0 R] /Category [/Print] >>", 7, "A:-1:H B:-1:V C:-1:H D:-1:H"},
    };
    for (auto const& e : events) {
        CDocument document(&handler);
        ASSERT_TRUE(OpenBytes(document, "usage-" + std::to_string(i++) + ".pdf", usage(e.as)));
        // View turns A off (it is off already) and B on.
        document.GetOCG(0)->SetVisible(false);
        // The table keeps the event as a plain number so that 7, which none of the other rows use,
        // can be passed as well.
        document.ApplyOcgUaEvent(static_cast<CDocument::EOcgUaEvent>(e.event));
        EXPECT_EQ(List(document), e.list) << e.as << " event " << e.event;
    }
    CDocument view(&handler);
    ASSERT_TRUE(OpenBytes(view, "usage-view.pdf",
                          usage("<< /Event /View /OCGs [4 0 R 5 0 R] /Category [/View] >>")));
    // Both states are set against the usage dictionaries first. In the table above a view event
    // leaves the list as it was, so only this case shows that it turns one group off and another
    // on.
    view.GetOCG(0)->SetVisible(true);
    view.GetOCG(1)->SetVisible(false);
    view.ApplyOcgUaEvent(CDocument::eOcgUaView);
    EXPECT_EQ(List(view), "A:-1:H B:-1:V C:-1:H D:-1:H");
}

TEST(OptionalContent, MembershipsAndExpressions)
{
    CRecordingHandler handler;
    CDocument none(&handler);
    ASSERT_TRUE(OpenBytes(none, "none.pdf", pdfdoctest::OnePagePdf()));
    EXPECT_EQ(none.GetOCGCount(), 0);
    EXPECT_EQ(none.GetOCG(0), nullptr);
    // Without optional content in the document nothing can hide, so a membership is visible, with
    // an empty expression and no indices.
    COptionalContentMembership const plain = none.RetrieveOcmBlock(Dict({{"Type", Name("OCMD")}}));
    EXPECT_TRUE(plain.m_bVisible);
    EXPECT_EQ(plain.m_expression, "");
    EXPECT_TRUE(plain.m_aIndices.empty());

    // Groups 0 to 5 are objects 4 to 9; 1, 3 and 5 are off.
    CDocument document(&handler);
    ASSERT_TRUE(OpenBytes(document, "memberships.pdf",
                          pdfdoctest::OnePagePdf("/OCProperties << /OCGs [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] "
                                                 "/D << /OFF [5 0 R 7 0 R 9 0 R] >> >>",
                                                 {"<< /Name (g0) >>", "<< /Name (g1) >>", "<< /Name (g2) >>",
                                                  "<< /Name (g3) >>", "<< /Name (g4) >>", "<< /Name (g5) >>"})));
    auto const g = [&](int n) { return Object(document, 4 + n); };
    // A negative number puts a null element into OCGs. A null policy leaves P out, which must act
    // like AnyOn: groups 1 and 3 then give "1 || 3".
    auto const ocmd = [&](std::vector<int> groups, char const* szPolicy) {
        std::vector<CObjectPtr> elements;
        for (int n : groups)
            elements.push_back(n < 0 ? CObjectPtr() : g(n));
        CObjectPtr const p = Dict({{"Type", Name("OCMD")}, {"OCGs", Array(elements)}});
        if (szPolicy)
            p->AddEntry("P", Name(szPolicy));
        return p;
    };
    // An expression names the groups by list index, and "!" stands for off. AllOff on 1 and 2
    // gives "!1 && !2", which is false because group 2 is on. AnyOff on 2 and 5 gives "!2 || !5",
    // which is true because group 5 is off.
    struct {
        CObjectPtr membership;
        bool visible;
        char const* expression;
        char const* indices;
    } const cases[] = {
        {g(4), true, "4", "4"},
        {g(1), false, "1", "1"},
        {ocmd({1, 2}, "AllOff"), false, "!1 && !2", "1,2"},
        {ocmd({1, 3}, "AllOff"), true, "!1 && !3", "1,3"},
        {ocmd({2, 5}, "AnyOff"), true, "!2 || !5", "2,5"},
        {ocmd({0, 3}, "AllOn"), false, "0 && 3", "0,3"},
        {ocmd({0, 2}, "AllOn"), true, "0 && 2", "0,2"},
        {ocmd({1, 3}, nullptr), false, "1 || 3", "1,3"},
        {ocmd({1, -1, 0, 0}, "AnyOn"), true, "1 || 0 || 0", "1,0,0"},
        // Groups that are not in the list add nothing.
        {ocmd({1}, "AnyOn"), false, "1", "1"},
        {Dict({{"Type", Name("OCMD")}, {"OCGs", g(2)}}), true, "2", "2"},
        {Dict({{"Type", Name("OCMD")}, {"OCGs", Dict({{"Name", Str("stranger")}})}}), true, "", ""},
        {Dict({{"Name", Str("stranger")}}), true, "", ""},
        {CObjectPtr(), true, "", ""},
        // Undecided: no usable group, or an unknown policy.
        {ocmd({-1}, "AllOn"), true, "", ""},
        {ocmd({1}, "Bogus"), true, "", ""},
        {Dict({{"Type", Name("OCMD")}, {"P", Str("AllOn")}, {"OCGs", Array({g(1)})}}), true, "", ""},
        {Dict({{"Type", Name("OCMD")}, {"P", Name("AllOff")}}), true, "", ""},
    };
    // RetrieveOcmBlock builds the expression and the indices, DetermineOcVisibility gives just the
    // verdict. Both are asked in each case because they must agree.
    for (auto const& c : cases) {
        COptionalContentMembership const m = document.RetrieveOcmBlock(c.membership);
        EXPECT_EQ(m.m_bVisible, c.visible) << c.expression;
        EXPECT_EQ(m.m_expression, c.expression);
        EXPECT_EQ(Indices(m), c.indices) << c.expression;
        EXPECT_EQ(document.DetermineOcVisibility(c.membership), c.visible) << c.expression;
    }

    // Within an enclosing block.
    COptionalContentMembership const hidden = document.RetrieveOcmBlock(g(3));
    // The nested cases below rest on group 3 being off. With a visible enclosing block they would
    // prove nothing.
    ASSERT_FALSE(hidden.m_bVisible);
    COptionalContentMembership const shown = document.RetrieveOcmBlock(g(0));
    // Group 0 is on, but content inside a hidden block is hidden. The expression puts the
    // enclosing block first, "(3) && (0)", while the indices start with the membership's own
    // group: "0,3".
    COptionalContentMembership m = document.RetrieveOcmBlock(g(0), &hidden);
    EXPECT_FALSE(m.m_bVisible);
    EXPECT_EQ(m.m_expression, "(3) && (0)");
    EXPECT_EQ(Indices(m), "0,3");
    // An OCMD without OCGs takes the enclosing block's verdict.
    m = document.RetrieveOcmBlock(Dict({{"Type", Name("OCMD")}}), &hidden);
    EXPECT_FALSE(m.m_bVisible);
    // The membership's own part is empty but still takes its place in the combined expression, so
    // code that reads it must accept an empty pair of parentheses.
    EXPECT_EQ(m.m_expression, "(3) && ()");
    EXPECT_EQ(Indices(m), "3");
    // An unknown policy inside a hidden block stays hidden, as its enclosing block says.
    m = document.RetrieveOcmBlock(ocmd({0}, "Bogus"), &hidden);
    EXPECT_FALSE(m.m_bVisible);
    // A membership that cannot be decided hands on the enclosing block's result as it stands: "3",
    // with no parentheses and no second part.
    EXPECT_EQ(m.m_expression, "3");
    EXPECT_EQ(Indices(m), "3");
    // A list with no usable group is undecided too. Inside a visible block it takes over that
    // block's verdict and its expression "0".
    m = document.RetrieveOcmBlock(ocmd({-1}, "AnyOn"), &shown);
    EXPECT_TRUE(m.m_bVisible);
    EXPECT_EQ(m.m_expression, "0");
    // Nested twice.
    COptionalContentMembership const outer = document.RetrieveOcmBlock(ocmd({0, 2}, "AllOn"));
    COptionalContentMembership const middle = document.RetrieveOcmBlock(g(4), &outer);
    // Each level wraps the whole expression of the level around it, so the grouping survives any
    // depth. The indices run from the inside out: 1 for this block, 4 for the middle one, then 0
    // and 2 for the outer one.
    m = document.RetrieveOcmBlock(g(1), &middle);
    EXPECT_FALSE(m.m_bVisible);
    EXPECT_EQ(m.m_expression, "((0 && 2) && (4)) && (1)");
    EXPECT_EQ(Indices(m), "1,4,0,2");
}

// The grey value at a point of page space (200 x 200 points at 20 dpi).
int Grey(std::string const& pgm, double x, double y)
{
    std::istringstream in(pgm);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    // A single whitespace character separates the largest grey value from the pixel data. It has
    // to be consumed before the position is read, or each pixel would be taken one byte too early.
    in.get();
    std::string const pixels = pgm.substr(static_cast<size_t>(in.tellg()));
    int const px = static_cast<int>(x * 20 / 72);
    // Page space counts y from the bottom and the image counts rows from the top, so y is turned
    // round before scaling. A y of 175 gives 25 * 20 / 72, which is row 6.
    int const py = static_cast<int>((200 - y) * 20 / 72);
    // Where char is signed, a white pixel of 255 would read as -1 and pass for dark in the
    // comparison with 128.
    return static_cast<unsigned char>(pixels[static_cast<size_t>(py * w + px)]);
}

TEST(OptionalContent, VisibilityAsPopplerRendersIt)
{
    if (!vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "pdftoppm missing";
    std::ifstream cells(Fixture("oc-cells.txt"));
    std::vector<std::pair<std::string, std::string>> layout;
    std::string outer, inner;
    while (cells >> outer >> inner)
        layout.emplace_back(outer, inner);
    // Each line pairs an enclosing block with the content inside it, for the 4 by 4 cells of the
    // page. The size check also catches a layout file that could not be opened, which would leave
    // the list empty.
    ASSERT_EQ(layout.size(), 16u);
    for (char const* file : {"oc-base-on.pdf", "oc-base-off.pdf"}) {
        std::string const out = Scratch(std::string(file) + ".render");
        // With -singlefile the output name gets no page number, so the image is found under the
        // given name with ".pgm" added.
        ASSERT_EQ(Status("pdftoppm -r 20 -gray -singlefile " + ShellQuote(Fixture(file)) + " " + ShellQuote(out)), 0);
        std::string const pgm = vorlex_test::ReadFile(out + ".pgm");
        ASSERT_FALSE(pgm.empty());
        CRecordingHandler handler;
        CDocument document(&handler);
        ASSERT_TRUE(Open(document, Fixture(file)));
        CObjectPtr const page = document.GetPage(1);
        CObjectPtr const properties = page->GetEntry("Resources")->GetEntry("Properties");
        std::string ours, poppler;
        for (size_t i = 0; i < layout.size(); ++i) {
            bool bVisible = false;
            // A second name starting with "X:" marks a cell drawn through the form Fm0. Its
            // visibility comes from the form's own OC entry and not from a named entry in
            // Properties.
            if (layout[i].second.rfind("X:", 0) == 0) {
                CObjectPtr const form = page->GetEntry("Resources")->GetEntry("XObject")->GetEntry("Fm0");
                bVisible = document.DetermineOcVisibility(form->GetEntry("OC"));
            } else {
                CObjectPtr const own = properties->GetEntry(layout[i].second.c_str());
                // A dash as the first name means that no block encloses the content, so its own
                // membership decides alone.
                if (layout[i].first == "-") {
                    bVisible = document.DetermineOcVisibility(own);
                } else {
                    // The enclosing block is evaluated first and passed on, because the inner
                    // verdict depends on it.
                    COptionalContentMembership const enclosing =
                        document.RetrieveOcmBlock(properties->GetEntry(layout[i].first.c_str()));
                    bVisible = document.RetrieveOcmBlock(own, &enclosing).m_bVisible;
                }
            }
            ours += bVisible ? 'V' : 'H';
            // The point is the centre of a 50-point cell, with rows counted from the top. Cell 5
            // is in column 1 and row 1, so x is 75 and y is 150 - 50 + 25 = 125.
            double const x = 25 + 50 * static_cast<double>(i % 4);
            double const y = 150 - 50 * static_cast<double>(i / 4) + 25;
            // Drawn content is dark on white paper, so a value below 128 means that poppler showed
            // the cell.
            poppler += Grey(pgm, x, y) < 128 ? 'V' : 'H';
        }
        EXPECT_EQ(ours, poppler) << file;
        // The fixed string guards against both results being wrong in the same way, for instance
        // when the page renders blank.
        EXPECT_EQ(ours, "VHHVVVHHHHHVVVHV") << file;
    }
}

TEST(OptionalContent, HostileOrderArraysEnd)
{
    CRecordingHandler handler;
    auto const start = std::chrono::steady_clock::now();
    CDocument self(&handler);
    {
        // The inner scope ends this capture before another one is made further down.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        ASSERT_TRUE(Open(self, Fixture("order-self.pdf")));
        EXPECT_EQ(List(self), "G1:0:V #Label:0:V G2:1:V");
        // Each place where an order array leads back to itself is logged and passed over, and the
        // entries around it are still listed.
        EXPECT_EQ(log.Count("Loop detected for object"), 2);
    }
    CDocument dag(&handler);
    ASSERT_TRUE(Open(dag, Fixture("order-dag.pdf")));
    // The entries reach level 29, and "End" still follows them, so the list goes on after the
    // nested arrays are finished. The time limit catches a walk that multiplies at each level.
    EXPECT_EQ(dag.GetOCGCount(), 32);
    EXPECT_EQ(dag.GetOCG(30)->GetLevel(), 29);
    EXPECT_EQ(vorlex_test::Utf8(dag.GetOCG(31)->GetName()), "End");
    EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);

    // Entries of other kinds are logged and passed over; an Order array nested too deep
    // ends.
    std::string deep = "(deep)";
    // A hundred brackets go well past the limit of 64 levels, so the label inside them is never
    // reached.
    for (int i = 0; i < 100; ++i)
        deep = "[" + deep + "]";
    CDocument odd(&handler);
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    ASSERT_TRUE(OpenBytes(odd, "order-odd.pdf",
                          pdfdoctest::OnePagePdf("/OCProperties << /OCGs [4 0 R] /D << /Order [4 0 R 7 /N " + deep +
                                                     "] >> >>",
                                                 {"<< /Name (G) >>"})));
    // Only the group is left. The number 7, the name and the deeply nested label add no entry, and
    // none of them stops the document from opening.
    EXPECT_EQ(List(odd), "G:0:V");
    // The number and the name in the Order array give one message each, so an element of an
    // unexpected kind is reported once and not again.
    EXPECT_EQ(log.Count("Invalid object of type 2 in OCG order."), 1);
    EXPECT_EQ(log.Count("Invalid object of type 5 in OCG order."), 1);
    EXPECT_TRUE(log.Contains("OCG order nested deeper than 64 levels."));
}

} // namespace
