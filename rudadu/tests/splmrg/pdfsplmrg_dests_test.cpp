// Destination mapping of split and merge: the transformation table row by row, links,
// GoTo actions (also in "Next" arrays) and named destinations of merged ranges read back
// with pikepdf and pdfinfo -dests against qpdf's copy of the same pages, names claimed by
// several inputs, destinations whose pages come later or never, pages placed as forms,
// inputs closed first, and a name tree whose "Kids" loop.
#include "pdfsplmrg_dests_testutil.h"

#include <rudadu/document/pdfpagetree.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace desttest;

namespace {

// The folder is a function-local static, made on the first call and shared by the tests of this
// program. A test must therefore pick a file name no other test writes, or it overwrites that
// test's result.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-dests-out");
    return dir + "/" + name;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on. It belongs at the top of a test, before the
// first use of Fixture.
#define REQUIRE_FIXTURES()                                                                                           \
    do {                                                                                                             \
        if (!HaveFixtures() || !HavePeers())                                                                         \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and reportlab, qpdf and poppler";                  \
    } while (0)

// --- The transformation table -------------------------------------------------------------

PDF::CObjectPtr Array(std::vector<PDF::CObjectPtr> const& elements)
{
    PDF::CObjectPtr const p(new PDF::CArrayObject());
    // An empty pointer in the list is handed on like the rest, so it keeps its index. The tables
    // below rely on that to express an absent left, top or zoom value between present ones.
    for (auto const& e : elements)
        p->Add(e);
    return p;
}

PDF::CObjectPtr N(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

PDF::CObjectPtr R(double d)
{
    return PDF::CObjectPtr(new PDF::CRealObject(d));
}

PDF::CObjectPtr I(int n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

// "[P XYZ null 700 0]": the page as P, names bare, numbers %g, a real marked by nothing
// and an integer by a trailing "i" (every number must come out real).
std::string Text(PDF::CObjectPtr const& pArray, PDF::CObjectPtr const& pPage)
{
    std::string out = "[";
    for (int i = 0; i < pArray->GetSize(); ++i) {
        // The null check has to come first because the branches after it dereference e. An empty
        // pointer and a null object both print as "null", so the tests do not tell the two apart.
        PDF::CObjectPtr const e = pArray->GetAt(i);
        if (i)
            out += " ";
        // The numbers go through "%g", which rounds to six significant digits and drops trailing
        // zeros, so 110.0 prints as 110 and tiny rounding errors of a matrix do not fail a row.
        // The page is recognised by its address, so a copy of it would print as "?".
        char sz[64];
        if (!RUV::IsObjectAddress(e.get()) || e->GetType() == PDF::CObject::eNull)
            out += "null";
        else if (e.get() == pPage.get())
            out += "P";
        else if (e->IsName())
            out += e->GetName();
        else if (e->IsReal())
            std::snprintf(sz, sizeof sz, "%g", e->GetRealValue()), out += sz;
        else if (e->IsInteger())
            std::snprintf(sz, sizeof sz, "%di", e->GetIntegerValue()), out += sz;
        else
            out += "?";
    }
    return out + "]";
}

// One row of the table: the elements after the page, the matrix from input to output page, the
// rotation, and the page box as lower left and upper right corner. A rotation of 90 or 270 swaps
// the roles of FitH and FitV, while 0 and 180 keep them.
struct STransformCase {
    char const* szName;
    std::vector<PDF::CObjectPtr> input; // element 0 is left out (the page comes later)
    PDF::CTransformMatrix matrix;
    int nRotation;
    double box[4];
    char const* szExpected;
};

TEST(DestTransform, EveryRowOfTheTable)
{
    // With the identity matrix values pass through unclamped: left -50 and top 900 survive a box
    // of 612 by 792.
    PDF::CTransformMatrix const id;
    // Doubles and then shifts by (10, 20). Left 50 gives 2*50+10 = 110; top 150 is first clamped
    // to the box's 100 and gives 2*100+20 = 220; zoom 1.5 becomes 3, while zoom 0 stays 0.
    PDF::CTransformMatrix const scale(2, 0, 0, 2, 10, 20);
    // Maps (x, y) to (100-y, x), a quarter turn, so (10, 20) lands on (80, 10). An absent left
    // value moves along: (null, 20) becomes (80, null). For FitR, the corners (10, 20) and (30,
    // 60) go to (80, 10) and (40, 30), which have to be sorted again into 40 10 80 30.
    PDF::CTransformMatrix const turn(0, 1, -1, 0, 100, 0);
    // A pure shift shows which axis a value ends up on. FitH 150 is clamped to 100 and becomes 107
    // when upright; with rotation 270 it turns into FitV, and since x does not depend on y in this
    // matrix, what remains is the x offset 5.
    PDF::CTransformMatrix const shift(1, 0, 0, 1, 5, 7);
    // Checks that clamping comes before mapping. The corner (500, 650) is cut to (400, 400) and
    // then gives 0.5*400+10 = 210 on both axes; mapping first would give 260 and 335.
    PDF::CTransformMatrix const half(0.5, 0, 0, 0.5, 10, 10);
    PDF::CObjectPtr const null;
    std::vector<STransformCase> const cases = {
        {"XYZ identity keeps null and writes reals", {N("XYZ"), null, I(700), I(0)}, id, 0, {0, 0, 612, 792},
         "[P XYZ null 700 0]"},
        {"identity clamps nothing", {N("XYZ"), I(-50), I(900), R(1)}, id, 0, {0, 0, 612, 792}, "[P XYZ -50 900 1]"},
        {"XYZ clamped and mapped, zoom scaled", {N("XYZ"), I(50), I(150), R(1.5)}, scale, 0, {0, 0, 100, 100},
         "[P XYZ 110 220 3]"},
        {"XYZ rotated swaps", {N("XYZ"), I(10), I(20), I(1)}, turn, 90, {0, 0, 100, 200}, "[P XYZ 80 10 1]"},
        {"XYZ rotated, left absent", {N("XYZ"), null, I(20), I(1)}, turn, 270, {0, 0, 100, 200},
         "[P XYZ 80 null 1]"},
        {"XYZ zoom 0 stays 0, absent stays null", {N("XYZ"), I(1), I(2)}, scale, 0, {0, 0, 100, 100},
         "[P XYZ 12 24 null]"},
        {"XYZ zoom 0", {N("XYZ"), I(1), I(2), I(0)}, scale, 0, {0, 0, 100, 100}, "[P XYZ 12 24 0]"},
        {"FitH identity", {N("FitH"), I(600)}, id, 0, {0, 0, 612, 792}, "[P FitH 600]"},
        {"FitBH comes out FitH", {N("FitBH"), I(400)}, id, 0, {0, 0, 612, 792}, "[P FitH 400]"},
        {"FitH rotated identity writes 0", {N("FitH"), I(600)}, id, 90, {0, 0, 612, 792}, "[P FitV 0]"},
        {"FitH clamped and shifted", {N("FitH"), I(150)}, shift, 0, {0, 0, 100, 100}, "[P FitH 107]"},
        {"FitH rotated shifted", {N("FitH"), I(150)}, shift, 270, {0, 0, 100, 100}, "[P FitV 5]"},
        {"FitH 180 counts as upright", {N("FitH"), I(150)}, shift, 180, {0, 0, 100, 100}, "[P FitH 107]"},
        {"FitH without its value", {N("FitH")}, id, 0, {0, 0, 612, 792}, "[P FitH null]"},
        {"FitV identity", {N("FitV"), I(300)}, id, 0, {0, 0, 612, 792}, "[P FitV 300]"},
        {"FitBV comes out FitV", {N("FitBV"), I(200)}, id, 0, {0, 0, 612, 792}, "[P FitV 200]"},
        {"FitV rotated identity writes 0", {N("FitV"), I(300)}, id, 90, {0, 0, 612, 792}, "[P FitH 0]"},
        {"FitV rotated shifted", {N("FitV"), I(-30)}, shift, 90, {0, 0, 100, 100}, "[P FitH 7]"},
        {"FitR normalised", {N("FitR"), I(500), I(650), I(100), I(120)}, id, 0, {0, 0, 612, 792},
         "[P FitR 100 120 500 650]"},
        {"FitR clamped and mapped", {N("FitR"), I(100), I(120), I(500), I(650)}, half, 0, {0, 0, 400, 400},
         "[P FitR 60 70 210 210]"},
        {"FitR turned: bounding box", {N("FitR"), I(10), I(20), I(30), I(60)}, turn, 90, {0, 0, 100, 200},
         "[P FitR 40 10 80 30]"},
        {"FitB stays", {N("FitB")}, scale, 0, {0, 0, 100, 100}, "[P FitB]"},
        {"Fit", {N("Fit")}, scale, 0, {0, 0, 100, 100}, "[P Fit]"},
        {"no fit name", {}, id, 0, {0, 0, 100, 100}, "[P Fit]"},
        {"unknown fit name", {N("Zoom"), I(3)}, id, 0, {0, 0, 100, 100}, "[P Fit]"},
    };
    // An empty dictionary is enough for the page here, but it has to be the same object in the
    // input, in the transformation and in Text, which compares addresses.
    PDF::CObjectPtr const pPage(new PDF::CDictionaryObject());
    // The destination has neither an output document nor an array of its own, so the two calls in
    // the loop have to get by with their arguments.
    PDF::CNamedOutputDest const dest(nullptr, 0, PDF::CString("x"), PDF::CObjectPtr());
    for (auto const& c : cases) {
        // The page goes in front of the row's elements, because a destination array holds its page
        // at index 0 and the fit name at index 1.
        std::vector<PDF::CObjectPtr> input{pPage};
        input.insert(input.end(), c.input.begin(), c.input.end());
        // The order matters: OnCopyDest yields an array whose first element is null, and
        // OnTransformDest takes that copy and returns the array with pPage in front.
        PDF::CObjectPtr const pCopy = dest.OnCopyDest(Array(input));
        PDF::CRect box;
        box = RUV::CRect(c.box[0], c.box[1], c.box[2], c.box[3]);
        PDF::CObjectPtr const pResult = dest.OnTransformDest(pCopy, pPage, c.matrix, c.nRotation, box);
        EXPECT_EQ(Text(pResult, pPage), c.szExpected) << c.szName;
    }
}

TEST(DestTransform, CopyOfTheInputArray)
{
    PDF::CObjectPtr const pPage(new PDF::CDictionaryObject());
    PDF::CNamedOutputDest const dest(nullptr, 0, PDF::CString("x"), PDF::CObjectPtr());
    PDF::CObjectPtr const pText(new PDF::CStringObject(PDF::CString("t")));
    PDF::CObjectPtr const pNull;
    // The input's page is not carried over, so index 0 comes out null until the output page is
    // known. The string in the place of a number turns into 0, and the absent last element stays
    // null, which keeps the element count at five.
    EXPECT_EQ(Text(dest.OnCopyDest(Array({pPage, N("XYZ"), I(1), pText, pNull})), pPage), "[null XYZ 1 0 null]");
    // An integer where the fit name belongs becomes null instead of moving the later elements
    // forward, so 2.5 keeps its index.
    EXPECT_EQ(Text(dest.OnCopyDest(Array({pPage, I(5), R(2.5)})), pPage), "[null null 2.5]");
    // An input that is no array, here a dictionary and then an empty pointer, gives an empty array
    // and not an empty pointer; callers can ask the result for its size without a check.
    EXPECT_EQ(dest.OnCopyDest(pPage)->GetSize(), 0);
    EXPECT_EQ(dest.OnCopyDest(PDF::CObjectPtr())->GetSize(), 0);
}

TEST(DestNames, EveryClaimTakesTheFirstFreeName)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    RUV::CObjectPtr<PDF::CSplMrgOutputDocument> const pOutput(new PDF::CSplMrgOutputDocument(pPlug.get()));
    PDF::CObjectPtr const pPage(new PDF::CDictionaryObject());
    PDF::CRect box;
    box = RUV::CRect(0, 0, 100, 100);
    // Literal names that look like suffixes take their places too.
    char const* const claims[] = {"a", "a.R2", "a", "a", "a.R4", "a", "b", "a"};
    // In order the claims get a, a.R2, a.R1, a.R3, a.R4, a.R5, b and a.R6. The third claim takes
    // R1, the fourth has to step over the literal a.R2, and the sixth steps over the literal a.R4.
    for (char const* szName : claims) {
        RUV::CObjectPtr<PDF::COutputDest> const p(
            new PDF::CNamedOutputDest(pOutput.get(), 1, PDF::CString(szName), Array({pPage, N("Fit")})));
        // The destination is completed before the next one is made, so the order of the list
        // decides who gets the plain name and who gets which suffix.
        p->SetPage(pPage, PDF::CTransformMatrix(), 0, box);
    }
    // A reference is needed here: the Clear at the end has to act on the document's own tree and
    // not on a copy.
    PDF::COutputDestsTree& tree = pOutput->GetNamedDestinations();
    // Eight claims give eight entries, so no later claim replaced an earlier one.
    EXPECT_EQ(tree.GetCount(), 8);
    for (char const* szName : {"a", "a.R1", "a.R2", "a.R3", "a.R4", "a.R5", "a.R6", "b"})
        EXPECT_TRUE(tree.Lookup(PDF::CString(szName))) << szName;
    // The suffixes have no gap and no surplus: a.R7 would be the next free one, and b, claimed
    // once, has no suffixed form.
    EXPECT_FALSE(tree.Lookup(PDF::CString("a.R7")));
    EXPECT_FALSE(tree.Lookup(PDF::CString("b.R1")));
    // This output was not created on a stream and is not closed, so the test empties the tree
    // itself.
    tree.Clear();
}

// --- Merged ranges -----------------------------------------------------------------------

std::vector<std::string> Lines(std::string const& text)
{
    // The text is cut at newlines without keeping them. A final newline adds no empty line, a last
    // line without one is kept: "a\nb\n" and "a\nb" both give two entries.
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < text.size()) {
        size_t const nEnd = text.find('\n', nStart);
        lines.push_back(text.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart));
        if (nEnd == std::string::npos)
            break;
        nStart = nEnd + 1;
    }
    return lines;
}

// The destinations of the links of output page n: "Dest" or "A" "D", and the actions of
// "Next"; "-" where the entry is missing.
std::string LinkDests(std::string const& path, int nPage)
{
    // Pages are counted from 1 here and from 0 in pikepdf. Each annotation prints one line in the
    // order of the page's array, so the tests can tell by position which link changed. A "Next"
    // that is a single action is wrapped in a list and prints like an array of one. The function
    // arr comes from the code Pike puts in front.
    return Pike(path, "pg = pdf.pages[" + std::to_string(nPage - 1) +
                          "].obj\n"
                          "for a in pg.get('/Annots', []):\n"
                          "    if '/Dest' in a:\n"
                          "        print('Dest', arr(a.Dest))\n"
                          "    elif '/A' in a:\n"
                          "        act = a.A\n"
                          "        line = '%s %s' % (act.S, arr(act.D) if '/D' in act else '-')\n"
                          "        if '/Next' in act:\n"
                          "            nxt = act.Next if isinstance(act.Next, pikepdf.Array) else [act.Next]\n"
                          "            line += ' next ' + ','.join('%s %s' % (n.S, arr(n.D) if '/D' in n else '-')\n"
                          "                                      for n in nxt)\n"
                          "        print(line)\n"
                          "    else:\n"
                          "        print('-')\n");
}

// pdfinfo -dests with the fit kinds and rectangles in the form this library writes them
// (FitBH and FitBV as FitH and FitV, FitR normalised), sorted.
std::string Dests(std::string const& path)
{
    // The header line of pdfinfo is dropped, as are lines the pattern does not match. A row reads
    // name, page, fit, values, so that "FitR 500 650 100 120" turns into "FitR 100 120 500 650".
    // Sorting takes the order of the listing out of the comparison.
    std::string const script = vorlex_test::NewScratchFolder("splmrg-dests-info") + "/d.py";
    vorlex_test::WriteFile(script, "import subprocess, sys, re\n"
                                   "out = subprocess.run(['pdfinfo', '-dests', sys.argv[1]], capture_output=True,\n"
                                   "                     text=True).stdout.splitlines()[1:]\n"
                                   "rows = []\n"
                                   "for line in out:\n"
                                   "    m = re.match(r'\\s*(\\d+) \\[ (\\w+)\\s*([^\\]]*)\\] \"(.*)\"', line)\n"
                                   "    if not m:\n"
                                   "        continue\n"
                                   "    page, fit, values, name = m.groups()\n"
                                   "    values = values.split()\n"
                                   "    fit = {'FitBH': 'FitH', 'FitBV': 'FitV'}.get(fit, fit)\n"
                                   "    if fit == 'FitR':\n"
                                   "        v = [float(x) for x in values]\n"
                                   "        values = ['%g' % x for x in (min(v[0], v[2]), min(v[1], v[3]),\n"
                                   "                                      max(v[0], v[2]), max(v[1], v[3]))]\n"
                                   "    rows.append('%s %s %s %s' % (name, page, fit, ' '.join(values)))\n"
                                   "print('\\n'.join(sorted(rows)))\n");
    return RunCommand(Python() + " " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
}

TEST(DestMerge, LinksAndNamedDestinationsFollowTheirPagesAsQpdfCopiesThem)
{
    REQUIRE_FIXTURES();
    std::string const input = Fixture("links.pdf");
    std::string const ours = Out("links-all.pdf");
    // All six pages are copied in order, so output page numbers equal input page numbers. With
    // these option bits links that use a name keep it, also the name that is defined nowhere;
    // compare the test with 0x03 below, where names are replaced by arrays.
    ASSERT_TRUE(Merge(ours, {{input, 1, 6}}, 0x23));
    EXPECT_EQ(LinkDests(ours, 1), "Dest [p3 /XYZ 100 600 2]\n"
                                  "/GoTo [p6 /Fit] next /URI -\n"
                                  "Dest (chapter2)\n"
                                  "/GoTo (old1)\n"
                                  "Dest (undefined)\n"
                                  "/URI -\n");
    // qpdf keeps the name tree of the file whose pages it copies.
    std::string const theirs = Out("links-qpdf.pdf");
    RunCommand("qpdf " + ShellQuote(input) + " --pages " + ShellQuote(input) + " 1-6 -- " + ShellQuote(theirs));
    std::string const expected = Dests(theirs);
    // Guards the comparison that follows: if qpdf or pdfinfo had failed, the expected text would
    // lack this entry, and the test stops here instead of comparing against nothing.
    ASSERT_NE(expected.find("chapter3 3 FitR 100 120 500 650"), std::string::npos) << expected;
    // Our copy also gives the fit-less and by-index destinations their page and fit,
    // which makes poppler list them.
    std::string listed;
    // A result of 0 from rfind with position 0 means that the line starts with the text, so this
    // drops exactly the two names that qpdf's copy does not list.
    for (std::string const& line : Lines(Dests(ours)))
        if (line.rfind("byindex ", 0) != 0 && line.rfind("nofit ", 0) != 0)
            listed += line + "\n";
    EXPECT_EQ(listed, expected);
    EXPECT_NE(Dests(ours).find("old1 5 XYZ null 700 null"), std::string::npos) << Dests(ours);
    // The two names filtered out above are read from the name tree itself, where they must show an
    // output page and a complete fit.
    std::string const names = Pike(ours, "t = pikepdf.NameTree(pdf.Root.Names.Dests)\n"
                                         "for k in sorted(t.keys()):\n"
                                         "    print(k, arr(t[k]))\n");
    EXPECT_NE(names.find("byindex [p3 /XYZ 10 20 1.5]"), std::string::npos) << names;
    EXPECT_NE(names.find("nofit [p6 /Fit]"), std::string::npos) << names;
    std::string report;
    EXPECT_TRUE(QpdfClean(ours, &report)) << report;
    // Output page n shows input page n, so the two renderings must agree byte for byte.
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(Render(ours, n), Render(input, n)) << "page " << n;
}

TEST(DestMerge, ALaterClaimOfANameTakesTheFirstFreeSuffix)
{
    REQUIRE_FIXTURES();
    std::string const second = Fixture("links2.pdf");
    std::string const ours = Out("claims.pdf");
    // The output pages are 1 to 6 from the first file, then 7 to 9 and 10 to 12 from the second.
    // Merge opens the second file once, so both of its ranges come from one input document, and
    // still each range claims its names anew.
    ASSERT_TRUE(Merge(ours, {{Fixture("links.pdf"), 1, 6}, {second, 1, 3}, {second, 1, 3}}, 0x23));
    std::string const dests = Dests(ours);
    EXPECT_NE(dests.find("chapter1 1 XYZ 72 720 null"), std::string::npos) << dests;
    // The page tells whose name this is: 6 pages before the range plus page 2 of the range give 8.
    // For the next range it is 9 plus 2, which is 11.
    EXPECT_NE(dests.find("chapter1.R1 8 XYZ 50 500 null"), std::string::npos) << dests;
    EXPECT_NE(dests.find("chapter1.R2 11 XYZ 50 500 null"), std::string::npos) << dests;
    // The name "second" is not used by the first file, so the first of the two later ranges gets
    // it without a suffix and the repeated one gets R1.
    EXPECT_NE(dests.find("second 9 Fit"), std::string::npos) << dests;
    EXPECT_NE(dests.find("second.R1 12 Fit"), std::string::npos) << dests;
    // The claiming input's references follow its new names, found by their pages.
    EXPECT_EQ(LinkDests(ours, 7), "Dest (chapter1.R1)\n/GoTo (chapter1.R1)\n");
    // Output page 10 is the same input page as page 7, yet its links carry the name given to its
    // own range.
    EXPECT_EQ(LinkDests(ours, 10), "Dest (chapter1.R2)\n/GoTo (chapter1.R2)\n");
    EXPECT_TRUE(QpdfClean(ours));
}

TEST(DestMerge, WithoutNamedDestinationsNamesAreResolved)
{
    REQUIRE_FIXTURES();
    std::string const ours = Out("resolved.pdf");
    // These bits differ from the 0x23 of the tests above by 0x20. Without it a link by name
    // receives the array the name stands for: chapter2 becomes page 2 with FitH 500. The undefined
    // name has no array to take and stays.
    ASSERT_TRUE(Merge(ours, {{Fixture("links.pdf"), 1, 6}}, 0x03));
    EXPECT_EQ(LinkDests(ours, 1), "Dest [p3 /XYZ 100 600 2]\n"
                                  "/GoTo [p6 /Fit] next /URI -\n"
                                  "Dest [p2 /FitH 500]\n"
                                  "/GoTo [p5 /XYZ null 700 0]\n"
                                  "Dest (undefined)\n"
                                  "/URI -\n");
    // No empty name dictionary may be left behind when the names have all been resolved.
    EXPECT_EQ(Pike(ours, "print('/Names' in pdf.Root)"), "False\n");
}

TEST(DestMerge, ADestinationWhosePageIsNeverCopiedIsRemoved)
{
    REQUIRE_FIXTURES();
    std::string const ours = Out("removed.pdf");
    // Input pages 3, 5 and 6 stay out, so the links to them lose their target. The link
    // annotations themselves remain and print as "-", which keeps the six lines in place; the one
    // to page 2 still works through its resolved name.
    ASSERT_TRUE(Merge(ours, {{Fixture("links.pdf"), 1, 2}}, 0x03));
    // To page 3: no "Dest"; the GoTo action to page 6 goes as a whole.
    EXPECT_EQ(LinkDests(ours, 1), "-\n-\nDest [p2 /FitH 500]\n-\nDest (undefined)\n/URI -\n");
    std::string report;
    EXPECT_TRUE(QpdfClean(ours, &report)) << report;
}

TEST(DestMerge, ADestinationWaitsForTheRangeThatCopiesItsPage)
{
    REQUIRE_FIXTURES();
    std::string const input = Fixture("links.pdf");
    std::string const ours = Out("later.pdf");
    // The output holds input pages 1, 3, 1, 2, 3 in this order. The first link of output page 1
    // leads to input page 3, which arrives with the second range as output page 2. Input page 6
    // does not come at all, so the second link ends as "-".
    ASSERT_TRUE(Merge(ours, {{input, 1, 1}, {input, 3, 3}, {input, 1, 3}}, 0x03));
    // The 28 characters end after the first letter of the third line, so the test leaves open
    // where that link leads and checks just that it still has a destination.
    EXPECT_EQ(LinkDests(ours, 1).substr(0, 28), "Dest [p2 /XYZ 100 600 2]\n-\nD");
    // Copied again: its links lead to the pages of the later copy.
    EXPECT_EQ(LinkDests(ours, 3).substr(0, 50), "Dest [p5 /XYZ 100 600 2]\n-\nDest [p4 /FitH 500]\n-\nD");
}

TEST(DestManager, APagePlacedAsAFormSettlesItsDestinationsInItsGeometry)
{
    REQUIRE_FIXTURES();
    std::string const ours = Out("placed.pdf");
    TOutputPtr const pOutput = CreateOutput(ours);
    TInputPtr const pInput = OpenInput(Fixture("links.pdf"));
    ASSERT_TRUE(pOutput && pInput);
    {
        // The copier is given plain pointers to both documents, so its block ends before either of
        // them is closed.
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x03);
        // Copying page 1 alone leaves its link to input page 3 waiting; the placement below is
        // what settles it.
        ASSERT_TRUE(copier.CopyPages(1, 1));
        // Input page 3 drawn at half size at (100, 50) on output page 1.
        PDF::CObjectPtr const pPage3 = pInput->GetPageTree()->GetPage(3);
        PDF::CObjectPtr const pTarget = pOutput->PDF::CDocument::GetPage(1);
        PDF::CRect box;
        box = RUV::CRect(0, 0, 612, 792);
        // The placement is recorded under the input's file number and the object number of the
        // input page, and it names the output page on which the content was drawn.
        pOutput->GetDestinationManager().SetPageTransform(copier.GetInputFileNo(), pPage3->GetObjNumber(),
                                                          pTarget->GetObjNumber(), pTarget,
                                                          PDF::CTransformMatrix(0.5, 0, 0, 0.5, 100, 50), 0, box);
        PDF::CTransformMatrix matrix;
        // Starts at a value no rotation has, so the 0 expected below proves that the call filled
        // it in.
        int nRotation = -1;
        // Reading back goes the other way, by the number of the output page, and has to return the
        // page object itself along with the matrix, rotation and box stored for it.
        EXPECT_EQ(pOutput->GetDestinationManager().GetPageTransform(pTarget->GetObjNumber(), matrix, nRotation, box)
                      .get(),
                  pTarget.get());
        EXPECT_EQ(matrix.a, 0.5);
        EXPECT_EQ(nRotation, 0);
    }
    ASSERT_TRUE(pOutput->Close());
    pInput->Close();
    // The link's target was XYZ 100 600 with zoom 2. The placement gives 0.5*100+100 = 150 and
    // 0.5*600+50 = 350, the zoom is halved to 1, and the page is output page 1, where the link
    // itself sits.
    EXPECT_EQ(LinkDests(ours, 1).substr(0, 25), "Dest [p1 /XYZ 150 350 1]\n");
    EXPECT_TRUE(QpdfClean(ours));
}

TEST(DestManager, AnInputClosedFirstTakesItsPendingDestinationsAlong)
{
    REQUIRE_FIXTURES();
    std::string const ours = Out("closedfirst.pdf");
    TOutputPtr const pOutput = CreateOutput(ours);
    TInputPtr pInput = OpenInput(Fixture("links.pdf"));
    ASSERT_TRUE(pOutput && pInput);
    {
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x23);
        ASSERT_TRUE(copier.CopyPages(1, 1));
    }
    // Here the input goes before the output, the reverse of what Merge does. The test's own
    // reference is dropped as well, so closing the output cannot go through it to reach the input.
    pInput->Close();
    pInput = TInputPtr();
    ASSERT_TRUE(pOutput->Close());
    // Pending pages removed; names not defined in the output keep their names.
    EXPECT_EQ(LinkDests(ours, 1), "-\n-\nDest (chapter2)\n/GoTo (old1)\nDest (undefined)\n/URI -\n");
    std::string report;
    EXPECT_TRUE(QpdfClean(ours, &report)) << report;
}

TEST(DestManager, WhatAPendingActionOrAnOutlineItemLeadsToIsWrittenBeforeItsInputCloses)
{
    REQUIRE_FIXTURES();
    std::string const ours = Out("junk.pdf");
    TOutputPtr const pOutput = CreateOutput(ours);
    TInputPtr pInput = OpenInput(Fixture("junk.pdf"));
    ASSERT_TRUE(pOutput && pInput);
    {
        // Page 1 only: the GoTo action to page 2 waits until the input is gone.
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x0B);
        // The links to other pages are still waiting when the copier ends, and no later range
        // brings their pages.
        ASSERT_TRUE(copier.CopyPages(1, 1));
    }
    pInput->Close();
    pInput = TInputPtr();
    ASSERT_TRUE(pOutput->Close());
    EXPECT_EQ(LinkDests(ours, 1), "-\n");
    // The stream hangs on the outline item under a key of its own. Its full 1000 bytes must be in
    // the output although the input it came from was closed before the output was.
    EXPECT_EQ(Pike(ours, "print(len(pdf.Root.Outlines.First.Extra.read_bytes()))"), "1000\n");
    std::string report;
    EXPECT_TRUE(QpdfClean(ours, &report)) << report;
}

TEST(DestMerge, ANameTreeWhoseKidsLoopEndsWithAReport)
{
    REQUIRE_FIXTURES();
    // The capture has to exist before the merge starts, as the loop is reported while the names
    // are being copied.
    vorlex_test::CLogCapture log({"rudadu"});
    std::string const ours = Out("kidsloop.pdf");
    // The loop is reported but does not make the merge fail.
    ASSERT_TRUE(Merge(ours, {{Fixture("kidsloop.pdf"), 1, 2}}, 0x23));
    EXPECT_TRUE(log.Contains("Loop in name tree detected for object")) << log.Messages().size();
    // The leaf reached twice gives its name once.
    std::string const names = Pike(ours, "t = pikepdf.NameTree(pdf.Root.Names.Dests)\n"
                                         "print(sorted(t.keys()))\n");
    // A name claimed twice would have produced "here.R1" next to "here", so the single key shows
    // that the second visit to the leaf made no claim.
    EXPECT_EQ(names, "['here']\n");
    EXPECT_EQ(LinkDests(ours, 1), "Dest (here)\n");
    EXPECT_TRUE(QpdfClean(ours));
}

} // namespace
