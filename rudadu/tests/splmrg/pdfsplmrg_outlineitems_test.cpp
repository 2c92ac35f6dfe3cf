// Outline items and the open action of an assembled output made from page numbers and
// coordinates of the displayed page (upright and turned pages with crop boxes), their
// argument errors, and the input's outline copied for pages copied earlier; read back
// with pikepdf.
#include "pdfsplmrg_dests_testutil.h"

#include <rudadu/document/pdfoutline.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace desttest;

namespace {

// One code covers all bad arguments here, so the tests also check the "argument" property to see
// which one was refused.
constexpr TPDFErrorCode c_errArgument = 0x80300052u;

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-outlineitems-out");
    return dir + "/" + name;
}

// Skips by returning from the function it stands in, so it must be used in the test body itself.
// Unlike a missing fixture alone, missing peers skip the test too, as every test reads its output
// back.
#define REQUIRE_FIXTURES()                                                                                           \
    do {                                                                                                             \
        if (!HaveFixtures() || !HavePeers())                                                                         \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and reportlab, qpdf and poppler";                  \
    } while (0)

// "[n XYZ 100 700 1.5]" with the page as its number in the output.
std::string Text(PDF::CSplMrgOutputDocument* pOutput, PDF::CObjectPtr const& pDest)
{
    // Lets refused destinations stand in the same table as good ones, with "none" as their
    // expected text.
    if (!RUV::IsObjectAddress(pDest.get()))
        return "none";
    std::string out = "[";
    for (int i = 0; i < pDest->GetSize(); ++i) {
        PDF::CObjectPtr const e = pDest->GetAt(i);
        if (i)
            out += " ";
        char sz[64];
        if (i == 0) {
            // Finds the page by object number, as the destination refers to the page object. The
            // loop ends once n is set; a page that is not in the output prints as 0, which no
            // expected text contains.
            int n = 0;
            for (int k = 1; k <= pOutput->GetPageCount() && !n; ++k)
                if (pOutput->PDF::CDocument::GetPage(k)->GetObjNumber() == e->GetObjNumber())
                    n = k;
            out += std::to_string(n);
        } else if (e->IsName()) {
            out += e->GetName();
        } else if (e->IsReal()) {
            // "%g" drops trailing zeros, so 700.0 prints as "700" and 1.5 stays "1.5". It keeps
            // six significant digits, enough for the values here.
            std::snprintf(sz, sizeof sz, "%g", e->GetRealValue());
            out += sz;
        } else {
            // Any other kind of element, such as an integer object, shows as "?" and fails the
            // comparison: coordinates are expected as reals.
            out += "?";
        }
    }
    return out + "]";
}

TEST(OutlineItems, DestinationsFromDisplayedCoordinates)
{
    REQUIRE_FIXTURES();
    std::string const ours = Out("made.pdf");
    TOutputPtr const pOutput = CreateOutput(ours);
    ASSERT_TRUE(pOutput);
    {
        TInputPtr const pTen = OpenInput(Fixture("ten.pdf"));
        TInputPtr const pTurned = OpenInput(Fixture("rotated.pdf"));
        ASSERT_TRUE(pTen && pTurned);
        // Output page 1 comes from ten.pdf and pages 2 to 5 from the four pages of rotated.pdf;
        // the table below relies on this order.
        PDF::CSplMrgCopier first(pTen.get(), pOutput.get(), 0);
        ASSERT_TRUE(first.CopyPages(1, 1));
        PDF::CSplMrgCopier second(pTurned.get(), pOutput.get(), 0);
        ASSERT_TRUE(second.CopyPages(1, 4));
        PDF::CSplMrgOutputDocument* const p = pOutput.get();
        struct SCase {
            int nPage;
            // Left, bottom, right, top and zoom in displayed coordinates. Each fit type uses only
            // some: 0 takes l, t and z, 2 and 6 take t, 3 and 7 take l, 4 takes all four sides, 1
            // and 5 none. For type 4 the sides are sorted, so 300, 400, 10, 20 becomes "10 20 300
            // 400".
            double l, b, r, t, z;
            int iFit;
            // On page 3, displayed (100, 500) becomes (610 - 500, 20 + 100), which is "110 120".
            // The rectangle from (100, 50) to (300, 250) turns into x 360 to 560 and y 120 to 320,
            // with its corners put in order again.
            char const* szExpected;
        } const cases[] = {
            // An upright letter page without a crop box.
            {1, 100, 0, 0, 700, 1.5, 0, "[1 XYZ 100 700 1.5]"},
            {1, 100, 0, 0, 700, 0, 2, "[1 FitH 700]"},
            {1, 100, 0, 0, 700, 0, 6, "[1 FitBH 700]"},
            {1, 100, 0, 0, 700, 0, 3, "[1 FitV 100]"},
            {1, 100, 0, 0, 700, 0, 7, "[1 FitBV 100]"},
            {1, 300, 400, 10, 20, 0, 4, "[1 FitR 10 20 300 400]"},
            {1, 1, 2, 3, 4, 5, 1, "[1 Fit]"},
            {1, 1, 2, 3, 4, 5, 5, "[1 FitB]"},
            // Crop box [10 20 610 770]: the origin is its lower-left corner.
            {2, 100, 0, 0, 700, 1, 0, "[2 XYZ 110 720 1]"},
            // Turned by 90 (shown 750 wide, 600 high): displayed (X, Y) is user
            // (610 - Y, 20 + X).
            {3, 100, 0, 0, 500, 1, 0, "[3 XYZ 110 120 1]"},
            {3, 0, 0, 0, 500, 0, 2, "[3 FitH 110]"},
            {3, 100, 0, 0, 0, 0, 3, "[3 FitV 120]"},
            {3, 100, 50, 300, 250, 0, 4, "[3 FitR 360 120 560 320]"},
            // Turned by 180: (X, Y) is (610 - X, 770 - Y).
            {4, 100, 0, 0, 700, 1, 0, "[4 XYZ 510 70 1]"},
            // Turned by 270: (X, Y) is (10 + Y, 770 - X).
            {5, 100, 0, 0, 500, 1, 0, "[5 XYZ 510 670 1]"},
            {5, 0, 0, 0, 500, 0, 6, "[5 FitBH 510]"},
            // No destination: a fit type above 7, a page that is not there.
            {1, 0, 0, 0, 0, 0, 8, "none"},
            {1, 0, 0, 0, 0, 0, -1, "none"},
            {0, 0, 0, 0, 0, 0, 0, "none"},
            {6, 0, 0, 0, 0, 0, 0, "none"},
        };
        // All cases run on the one open output; MakeDestination gives back an object and the open
        // action is not set by it, as checked after the loop.
        for (SCase const& c : cases)
            EXPECT_EQ(Text(p, p->MakeDestination(c.nPage, c.l, c.b, c.r, c.t, c.z, c.iFit)), c.szExpected)
                << "page " << c.nPage << " fit " << c.iFit;
        // The open action: nothing changes without a destination.
        EXPECT_FALSE(p->SetOpenAction(0, 0, 0, 0, 0, 0, 0));
        EXPECT_FALSE(p->SetOpenAction(1, 0, 0, 0, 0, 0, 8));
        // A negative index means that the catalog has no such entry, so neither refused call left
        // one behind.
        EXPECT_LT(p->GetCatalog()->GetIndex("OpenAction"), 0);
        EXPECT_TRUE(p->SetOpenAction(3, 100, 0, 0, 500, 2, 0));
        ASSERT_TRUE(pOutput->Close());
    }
    // The same conversion as in the table: page 3 is turned by 90, so (100, 500) is stored as 110
    // 120, with the zoom of 2 unchanged.
    EXPECT_EQ(Pike(ours, "print(arr(pdf.Root.OpenAction))"), "[p3 /XYZ 110 120 2]\n");
    EXPECT_TRUE(QpdfClean(ours));
}

TEST(OutlineItems, AddOutlineItemAndItsArgumentErrors)
{
    REQUIRE_FIXTURES();
    vorlex_test::CRecordingHandler handler;
    std::string const ours = Out("added.pdf");
    TOutputPtr const pOutput = CreateOutput(ours, &handler);
    ASSERT_TRUE(pOutput);
    {
        // The input lives only in this block. Outline items are made from the output's own pages
        // and need no input.
        TInputPtr const pTen = OpenInput(Fixture("ten.pdf"));
        ASSERT_TRUE(pTen);
        PDF::CSplMrgCopier copier(pTen.get(), pOutput.get(), 0);
        ASSERT_TRUE(copier.CopyPages(1, 3));
    }
    auto const title = [](char const* sz) { return vorlex_test::U8(sz); };
    PDF::CSplMrgOutputDocument* const p = pOutput.get();
    // These cases must run before any item is added: "Child" at level 1 is refused because there
    // is no top-level item to hang it on. All of them fail, so the outline is still empty for the
    // next one.
    struct SCase {
        char const* szTitle;
        int nPage;
        int iFit;
        int nLevel;
        char const* szArgument;
    } const errors[] = {
        {"Child", 1, 1, 1, "level"}, // the outline is empty
        {"", 1, 1, 0, "text"},
        {"Bad", 1, 1, -1, "level"},
        {"Bad", 9, 1, 0, "destination"},
        {"Bad", 1, 9, 0, "destination"},
    };
    for (SCase const& c : errors) {
        // Cleared in each round, so a count of 1 means that this call reported exactly one error.
        handler.m_records.clear();
        // The converted title is a temporary that lives until the end of the whole call, so its
        // c_str() stays valid.
        EXPECT_FALSE(p->AddOutlineItem(title(c.szTitle).c_str(), c.nPage, 0, 0, 0, 0, 0, c.iFit, c.nLevel, true));
        ASSERT_EQ(handler.Count(c_errArgument), 1) << c.szArgument << "\n" << handler.Dump();
        EXPECT_EQ(handler.Find(c_errArgument)->Property("argument"), c.szArgument);
        EXPECT_EQ(handler.Find(c_errArgument)->message,
                  std::string("The specified argument ") + c.szArgument + " is invalid.");
    }
    // A null title is refused like an empty one. The records are cleared afterwards so that the
    // successful calls can be checked for silence.
    EXPECT_FALSE(p->AddOutlineItem(nullptr, 1, 0, 0, 0, 0, 0, 1, 0, true));
    handler.m_records.clear();
    EXPECT_TRUE(p->AddOutlineItem(title("First").c_str(), 1, 0, 0, 0, 700, 0, 2, 0, true));
    EXPECT_TRUE(p->AddOutlineItem(title("Second").c_str(), 2, 0, 0, 0, 0, 0, 1, 0, true));
    // Level 1 puts the item below the last one at level 0, "Second". The final false makes it
    // closed, which pikepdf reports as True below.
    EXPECT_TRUE(p->AddOutlineItem(vorlex_test::U(u"Grüße").c_str(), 3, 72, 0, 0, 720, 1, 0, 1, false));
    // Goes below the item just added, one level deeper. The script prints two levels only, so this
    // one is seen as the child count 1 of its parent.
    EXPECT_TRUE(p->AddOutlineItem(title("Deeper").c_str(), 3, 0, 0, 0, 0, 0, 1, 2, true));
    EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
    ASSERT_TRUE(pOutput->Close());
    EXPECT_EQ(Pike(ours, "with pdf.open_outline() as o:\n"
                         "    for it in o.root:\n"
                         "        print(it.title, arr(it.destination), it.is_closed)\n"
                         "        for c in it.children:\n"
                         "            print(' ', c.title, arr(c.destination), c.is_closed, len(c.children))\n"
                         "print(pdf.Root.PageMode)\n"),
              "First [p1 /FitH 700] False\n"
              "Second [p2 /Fit] False\n"
              "  Grüße [p3 /XYZ 72 720 1] True 1\n"
              "/UseOutlines\n");
    EXPECT_TRUE(QpdfClean(ours));
}

TEST(OutlineItems, CopyOutlinesForPagesCopiedBefore)
{
    REQUIRE_FIXTURES();
    vorlex_test::CRecordingHandler handler;
    // Set up before the first copy, since the skipped pages are reported in the log and not to the
    // handler.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const ours = Out("copied.pdf");
    TOutputPtr const pOutput = CreateOutput(ours, &handler);
    TInputPtr const pTen = OpenInput(Fixture("ten.pdf"), &handler);
    TInputPtr const pOther = OpenInput(Fixture("links.pdf"), &handler);
    ASSERT_TRUE(pOutput && pTen && pOther);
    {
        PDF::CSplMrgCopier copier(pTen.get(), pOutput.get(), 0x03);
        ASSERT_TRUE(copier.CopyPages(5, 7));
        // Page numbers are those of the input, which has ten pages: 0 and 11 are outside, and 5
        // lies before 7. Level 1 fails because the output has no outline item yet, so these cases
        // must come before the first successful call.
        struct SCase {
            int nFirst, nLast, nLevel;
            char const* szArgument;
        } const errors[] = {
            {0, 3, 0, "first page"}, {11, 0, 0, "first page"}, {7, 5, 0, "last page"}, {5, 0, 1, "level"},
            {1, 3, 0, "page range"}, // none of them copied
        };
        for (SCase const& c : errors) {
            handler.m_records.clear();
            EXPECT_FALSE(copier.CopyOutlines(c.nFirst, c.nLast, c.nLevel));
            ASSERT_EQ(handler.Count(c_errArgument), 1) << c.szArgument << "\n" << handler.Dump();
            EXPECT_EQ(handler.Find(c_errArgument)->Property("argument"), c.szArgument);
        }
        handler.m_records.clear();
        // A last page of 0 means the input's last page, so this covers 5 to 10. Only 5 to 7 were
        // copied, and the call succeeds for those.
        EXPECT_TRUE(copier.CopyOutlines(5, 0, 0));
        EXPECT_TRUE(handler.m_records.empty()) << handler.Dump();
        // Pages 1 to 3 (the range error above) and 8 to 10 were not copied.
        for (int n : {1, 2, 3, 8, 9, 10})
            EXPECT_EQ(log.Count("Unable to copy outlines of page " + std::to_string(n) +
                                ", because page has not been copied yet."),
                      1)
                << n;
        // Three messages from the refused range 1 to 3 and three for 8 to 10; the other refused
        // calls log none.
        EXPECT_EQ(log.Count("Unable to copy outlines of page"), 6);
        // At level 1 below the last top-level item.
        EXPECT_TRUE(copier.CopyOutlines(6, 6, 1));
    }
    {
        // Another input's pages were never copied: nothing of its outline can go.
        PDF::CSplMrgCopier other(pOther.get(), pOutput.get(), 0x03);
        handler.m_records.clear();
        // Copied pages are counted for each input: the output has pages, but none of them came
        // from this one.
        EXPECT_FALSE(other.CopyOutlines(1, 0, 0));
        // Find may give null when nothing was recorded; the check then fails on the empty text and
        // doesn't crash.
        EXPECT_EQ(handler.Find(c_errArgument) ? handler.Find(c_errArgument)->Property("argument") : "",
                  "page range");
    }
    ASSERT_TRUE(pOutput->Close());
    pTen->Close();
    pOther->Close();
    // The last line is from the second call: Page 6 again at level 1, below "Page 7", the last
    // top-level item at that time.
    EXPECT_EQ(Outline(ours), "0 Page 5\n0 Page 6\n0 Page 7\n1 Page 6\n");
    EXPECT_TRUE(QpdfClean(ours));
}

TEST(OutlineItems, CopyOutlinesAtAnotherLevelMakesParentEntriesOfTheirOwn)
{
    REQUIRE_FIXTURES();
    std::string const ours = Out("level.pdf");
    TOutputPtr const pOutput = CreateOutput(ours);
    TInputPtr const pInput = OpenInput(Fixture("links.pdf"));
    ASSERT_TRUE(pOutput && pInput);
    {
        // With 0x0B the outline comes along with CopyPages; with 0x03, as in the test above, it
        // had to be copied by a call of its own.
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x0B);
        ASSERT_TRUE(copier.CopyPages(1, 6));
        // B1 (page 4) again below "Web": its parent Part B, copied at the top level,
        // gets a parent entry there of its own.
        EXPECT_TRUE(copier.CopyOutlines(4, 4, 1));
    }
    ASSERT_TRUE(pOutput->Close());
    pInput->Close();
    // The first eight entries come with the pages, the last two from CopyOutlines. B1 sits one
    // level below its parent in the input, so starting at level 1 puts the new "Part B" at 1 and
    // B1 at 2, while the earlier "Part B" keeps its place.
    EXPECT_EQ(Outline(ours), "0 Intro\n0 Part A\n1 A1\n1 A2\n0 Part B\n1 B1\n1 B web\n0 Web\n1 Part B\n2 B1\n");
    std::string report;
    EXPECT_TRUE(QpdfClean(ours, &report)) << report;
}

} // namespace
