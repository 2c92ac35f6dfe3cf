// Outline merging of split and merge, read back with pikepdf's open_outline: parent
// entries completed by a later range, numbered duplicates, the URI rules, open states,
// the order of several inputs, and outlines that loop or nest 1,000 levels deep.
#include "pdfsplmrg_dests_testutil.h"

#include <gtest/gtest.h>

#include <string>

using namespace desttest;

namespace {

constexpr int c_nOutlines = 0x0B; // links, annotations, outline items

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-outlines-out");
    return dir + "/" + name;
}

#define REQUIRE_FIXTURES()                                                                                           \
    do {                                                                                                             \
        if (!HaveFixtures() || !HavePeers())                                                                         \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and reportlab, qpdf and poppler";                  \
    } while (0)

// "depth title target closed" lines: the target with the page the item leads to;
// "closed" for an item whose children are hidden (pikepdf reads a negative "Count").
std::string OutlineWithTargets(std::string const& path)
{
    return Pike(path, "with pdf.open_outline() as o:\n"
                      "    stack = [(it, 0) for it in reversed(list(o.root))]\n"
                      "    while stack:\n"
                      "        it, d = stack.pop()\n"
                      "        t = '-'\n"
                      "        if it.destination is not None:\n"
                      "            t = arr(it.destination)\n"
                      "        elif it.action is not None:\n"
                      "            t = str(it.action.S) + (' ' + arr(it.action.D) if '/D' in it.action else '')\n"
                      "        print('%d %s %s%s' % (d, it.title, t, ' closed' if it.is_closed else ''))\n"
                      "        stack.extend((c, d + 1) for c in reversed(list(it.children)))\n");
}

TEST(OutlineMerge, AParentEntryMadeForALaterItemGetsItsTargetWithItsPage)
{
    REQUIRE_FIXTURES();
    std::string const input = Fixture("links.pdf");
    std::string const ours = Out("parents.pdf");
    ASSERT_TRUE(Merge(ours, {{input, 4, 6}, {input, 1, 2}}, c_nOutlines | 0x20));
    // Range 4 to 6: Part A has no page of it and becomes a plain parent entry of A2 (page
    // 5); Part B is copied with B1 (page 4) and its URI child, the top-level URI item goes
    // with this first range. Range 1 to 2: Intro is appended, Part A gets its action and
    // A1 goes first below it.
    EXPECT_EQ(OutlineWithTargets(ours), "0 Part A /GoTo [p5 /Fit]\n"
                                        "1 A1 [p5 /FitH 400]\n"
                                        "1 A2 (fitb)\n"
                                        "0 Part B [p3 /Fit] closed\n"
                                        "1 B1 [p1 /XYZ 100 200 0]\n"
                                        "1 B web /URI\n"
                                        "0 Web /URI\n"
                                        "0 Intro [p4 /XYZ 0 792 0]\n");
    std::string report;
    EXPECT_TRUE(QpdfClean(ours, &report)) << report;
}

TEST(OutlineMerge, PagesCopiedAgainGiveNumberedDuplicatesAfterTheirTwin)
{
    REQUIRE_FIXTURES();
    std::string const input = Fixture("links.pdf");
    std::string const ours = Out("twice.pdf");
    ASSERT_TRUE(Merge(ours, {{input, 1, 1}, {input, 1, 1}, {input, 1, 1}}, c_nOutlines));
    EXPECT_EQ(OutlineWithTargets(ours), "0 Intro [p1 /XYZ 0 792 0]\n"
                                        "0 Intro (1) [p2 /XYZ 0 792 0]\n"
                                        "0 Intro (2) [p3 /XYZ 0 792 0]\n"
                                        "0 Web /URI\n");
}

TEST(OutlineMerge, URIItemsGoWithTheirParentOrTheFirstRange)
{
    REQUIRE_FIXTURES();
    std::string const ours = Out("uri.pdf");
    // Page 2 only: Part A is copied (its action leads there, and without a count it is
    // closed) with A1; Part B is not copied and its page is not in the range, so its URI
    // child stays out.
    ASSERT_TRUE(Merge(ours, {{Fixture("links.pdf"), 2, 2}}, c_nOutlines));
    EXPECT_EQ(OutlineWithTargets(ours), "0 Part A /GoTo [p1 /Fit] closed\n"
                                        "1 A1 [p1 /FitH 400]\n"
                                        "0 Web /URI\n");
}

TEST(OutlineMerge, AParentEntryWithoutCountIsOpen)
{
    REQUIRE_FIXTURES();
    std::string const ours = Out("open.pdf");
    ASSERT_TRUE(Merge(ours, {{Fixture("links.pdf"), 5, 5}}, c_nOutlines | 0x20));
    EXPECT_EQ(OutlineWithTargets(ours), "0 Part A -\n1 A2 (fitb)\n0 Web /URI\n");
}

TEST(OutlineMerge, TheSecondInputFollowsTheFirstInItsOrder)
{
    REQUIRE_FIXTURES();
    std::string const ours = Out("second.pdf");
    ASSERT_TRUE(Merge(ours, {{Fixture("links.pdf"), 1, 1}, {Fixture("links2.pdf"), 1, 3}}, c_nOutlines));
    EXPECT_EQ(Outline(ours), "0 Intro\n0 Web\n0 Second top\n");
}

TEST(OutlineMerge, LoopsAreCutWhereTheyClose)
{
    REQUIRE_FIXTURES();
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const ours = Out("loop.pdf");
    ASSERT_TRUE(Merge(ours, {{Fixture("outlineloop.pdf"), 1, 3}}, c_nOutlines));
    EXPECT_EQ(log.Count("Loop detected in outlines for object"), 1);
    EXPECT_EQ(log.Count("Loop in outlines detected for object"), 1);
    EXPECT_EQ(Outline(ours), "0 One\n0 Two\n1 Child\n0 Three\n");
    std::string report;
    EXPECT_TRUE(QpdfClean(ours, &report)) << report;
}

TEST(OutlineMerge, ASiblingChainMetAgainOnTheWayUpEnds)
{
    REQUIRE_FIXTURES();
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const ours = Out("uploop.pdf");
    ASSERT_TRUE(Merge(ours, {{Fixture("uploop.pdf"), 1, 1}}, c_nOutlines));
    EXPECT_EQ(log.Count("Loop detected in outlines for object"), 1);
    EXPECT_EQ(Outline(ours), "0 X\n1 C\n");
}

TEST(OutlineMerge, AnItemBelowAnUncopiedSiblingGetsItsOwnParentEntry)
{
    REQUIRE_FIXTURES();
    std::string const ours = Out("siblings.pdf");
    // Part A (page 2) is copied; Part B (page 6) is not, but its child B1 (page 4) is:
    // B1 goes below a parent entry of Part B, not below Part A.
    ASSERT_TRUE(Merge(ours, {{Fixture("links.pdf"), 2, 4}}, c_nOutlines));
    EXPECT_EQ(Outline(ours), "0 Part A\n1 A1\n0 Part B\n1 B1\n1 B web\n0 Web\n");
}

TEST(OutlineMerge, NestingEndsAt800Levels)
{
    REQUIRE_FIXTURES();
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const ours = Out("deep.pdf");
    ASSERT_TRUE(Merge(ours, {{Fixture("deep.pdf"), 1, 1}}, c_nOutlines));
    EXPECT_EQ(log.Count("Maximum outline item nesting depth 800 exceeded."), 1);
    std::string const levels = Pike(ours, "n = 0\n"
                                          "node = pdf.Root.Outlines\n"
                                          "while '/First' in node:\n"
                                          "    node = node.First\n"
                                          "    n += 1\n"
                                          "print(n, str(node.Title))\n");
    EXPECT_EQ(levels, "800 Level 799\n");
    std::string report;
    EXPECT_TRUE(QpdfClean(ours, &report)) << report;
}

} // namespace
