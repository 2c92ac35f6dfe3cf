// The page tree and the document's page operations: counts and page objects of sound
// and hostile trees against qpdf and poppler, building and editing a tree of 401 pages
// checked with qpdf --check, pdfinfo and qpdf --json, and the edge cases of appending,
// inserting, moving and deleting.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/document/pdfpagetree.h>

#include "pdfdoc_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer by a macro, Clang through __has_feature. The test of the feature
// is nested below because a compiler that lacks __has_feature could not parse it in the same
// condition.
#define PAGETREE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAGETREE_LSAN 1
#endif
#endif
#ifdef PAGETREE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::CObjectPtr;
using PDF::CTextString;
using pdfdoctest::ReadStream;
using pdfdoctest::Status;

// The code under which the handler records a cycle in the page tree; the hostile tree test counts
// its records.
constexpr TPDFErrorCode c_errPageTreeCycle = 0x80410409u;

// Both tools must start and report success. Tests that compare with them are skipped otherwise,
// while those that judge only our own results run anyway.
bool HavePeers()
{
    return Status("qpdf --version") == 0 && Status("pdfinfo -v") == 0;
}

// The fixtures of pdfpages_fixtures.py, made once per run.
std::string const& Fixtures()
{
    // A static initialized by a call runs once, at the first use, and later tests get the same
    // folder. A failing script is reported in the test that came first; the later ones then fail
    // when they open the files.
    static std::string const dir = [] {
        std::string const d = vorlex_test::NewScratchFolder("pagefixtures");
        std::string out;
        int const status = Status(vorlex_test::Python() + " " +
                                      vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfpages_fixtures.py") +
                                      " " + vorlex_test::ShellQuote(d),
                                  &out);
        EXPECT_EQ(status, 0) << out;
        return d;
    }();
    return dir;
}

// The object numbers of the pages in the order qpdf gives them; empty when qpdf fails.
std::vector<int> QpdfPages(std::string const& path)
{
    std::string out;
    // Exit status 3 is success with warnings.
    int const status = Status("qpdf --show-pages " + vorlex_test::ShellQuote(path), &out);
    // The value is a wait status with the exit code in its second byte, so exit code 3 arrives as
    // 768 and 768 >> 8 is 3. Any other nonzero status gives an empty list.
    if (status != 0 && (status >> 8) != 3)
        return {};
    std::vector<int> pages;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        int nPage = 0;
        int nObj = 0;
        // Both numbers have to match, so that lines of other content are passed over. "page 2: 7 0
        // R" gives object 7; the page number itself is not used, as the lines come in page order.
        if (std::sscanf(line.c_str(), "page %d: %d 0 R", &nPage, &nObj) == 2)
            pages.push_back(nObj);
    }
    return pages;
}

// The page count pdfinfo prints; -1 when poppler does not open the file.
int PdfinfoCount(std::string const& path)
{
    std::string out;
    // Messages go to the null device, because damaged files are expected here and would clutter
    // the test output.
    if (Status("pdfinfo " + vorlex_test::ShellQuote(path) + " 2>/dev/null", &out) != 0)
        return -1;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        int n = 0;
        // The blank in the pattern matches any run of blanks, which takes care of the padding
        // pdfinfo puts before the number.
        if (std::sscanf(line.c_str(), "Pages: %d", &n) == 1)
            return n;
    }
    return -1;
}

// The object numbers of every page as the document hands them out (0 for a page the
// count holds but the tree does not).
std::vector<int> OurPages(PDF::CDocument& document)
{
    std::vector<int> pages;
    // The count is asked again in every round, so a count that moves during the lookups changes
    // the length of the result and shows up in the comparison. The second condition ends the loop
    // if the count is absurdly high.
    for (int n = 1; n <= document.GetPageCount() && n < 100000; ++n)
        pages.push_back(document.GetPage(n)->GetObjNumber());
    return pages;
}

// Each box holds left, bottom, right and top, in the order pdfinfo prints them and ExpectBox reads
// them.
struct SBoxes {
    double media[4], crop[4], bleed[4], trim[4], art[4];
    int nRotate;
};

// pdfinfo -box of pages first to last.
std::map<int, SBoxes> PdfinfoBoxes(std::string const& path, int nLast)
{
    std::string out;
    // The status is not checked here. If pdfinfo fails, the map stays empty or short, which
    // callers notice by its size or by comparing the result.
    Status("pdfinfo -f 1 -l " + std::to_string(nLast) + " -box " + vorlex_test::ShellQuote(path), &out);
    std::map<int, SBoxes> boxes;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        int nPage = 0;
        // Fifteen letters at most are read, which leaves the last byte for the terminator.
        char szKind[16] = {};
        double a[4];
        // A rotation line such as "Page 1 rot: 90" matches the page and the word "rot" but then
        // meets a colon, so fewer than six values are read and the second pattern gets its turn.
        if (std::sscanf(line.c_str(), "Page %d %15[A-Za-z]: %lf %lf %lf %lf", &nPage, szKind, &a[0], &a[1], &a[2],
                        &a[3]) == 6) {
            std::string const kind = szKind;
            // The first access to a page creates its entry with all values zero, so a line pdfinfo
            // leaves out shows as zeros and not as random numbers. A kind that is none of the four
            // named goes to the art box.
            double* p = kind == "MediaBox" ? boxes[nPage].media
                        : kind == "CropBox"  ? boxes[nPage].crop
                        : kind == "BleedBox" ? boxes[nPage].bleed
                        : kind == "TrimBox"  ? boxes[nPage].trim
                                             : boxes[nPage].art;
            for (int i = 0; i < 4; ++i)
                p[i] = a[i];
        } else if (int nRotate = 0; std::sscanf(line.c_str(), "Page %d rot: %d", &nPage, &nRotate) == 2) {
            boxes[nPage].nRotate = nRotate;
        }
    }
    return boxes;
}

// The tolerance of 0.01 is there because pdfinfo prints the boxes with two decimals.
void ExpectBox(PDF::CRect const& ours, double const* peer, std::string const& what)
{
    EXPECT_NEAR(ours.left, peer[0], 0.01) << what;
    EXPECT_NEAR(ours.bottom, peer[1], 0.01) << what;
    EXPECT_NEAR(ours.right, peer[2], 0.01) << what;
    EXPECT_NEAR(ours.top, peer[3], 0.01) << what;
}

// The handler is a member of the fixture, so it is destroyed after the documents in the test
// bodies, which hold its address.
class CPageDocument : public ::testing::Test {
protected:
    vorlex_test::CRecordingHandler m_handler;
};

// ---------------------------------------------------------------------------------------
// Counts and pages against the peers

TEST_F(CPageDocument, PagesOfSoundAndHostileTreesAreThePeersPages)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf and pdfinfo are needed (scripts/install-deps.sh)";
    // Where qpdf gives up on a loop, or the tree holds other pages than its counts say,
    // the pages are given: the count is the root's (pdfinfo's) and the pages are those
    // the counts lead to (mutool's), 0 where the count holds a page the tree has not.
    struct SCase {
        char const* szFile;
        // An empty list means that qpdf's pages are the expectation. A filled one replaces them,
        // and a 0 in it stands for a place without a page.
        std::vector<int> poppler;
    } const cases[] = {
        {"boxes.pdf", {}},
        {"transparency.pdf", {}},
        {"count-huge.pdf", {}},
        {"count-negative.pdf", {}},
        {"count-real.pdf", {}},
        {"count-name.pdf", {}},
        {"count-missing.pdf", {}},
        {"wrong-intermediate.pdf", {4, 7}},
        {"wrong-intermediate2.pdf", {4, 5, 7, 8, 0}},
        {"parent-loop.pdf", {}},
        {"deep.pdf", {}},
        {"kids-loop.pdf", {3, 5}},
        {"self-kid.pdf", {3, 5, 0}},
    };
    for (auto const& c : cases) {
        std::string const path = Fixtures() + "/" + c.szFile;
        // QpdfPages returns an empty list when qpdf fails. That must not pass as a document
        // without pages, hence the check that follows.
        std::vector<int> expected = c.poppler.empty() ? QpdfPages(path) : c.poppler;
        if (c.poppler.empty()) {
            ASSERT_FALSE(expected.empty()) << c.szFile;
        }
        PDF::CDocument document(&m_handler);
        ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false)) << c.szFile;
        // The count is taken before any page is looked up and compared again afterwards, as the
        // lookups may repair the tree and must not change the number already given out.
        int const nCount = document.GetPageCount();
        EXPECT_EQ(OurPages(document), expected) << c.szFile;
        EXPECT_EQ(nCount, static_cast<int>(expected.size())) << c.szFile;
        EXPECT_EQ(document.GetPageCount(), nCount) << c.szFile << ": the count changed after the lookups";
        // The result is -1 when poppler cannot open the file; there is nothing to compare then.
        if (int const nPoppler = PdfinfoCount(path); nPoppler >= 0) {
            EXPECT_EQ(nCount, nPoppler) << c.szFile;
        }
        // Lookups by object give the numbers back.
        for (size_t i = 0; i < expected.size(); ++i) {
            // Places without a page have no object to look up. The expected number i + 1 also
            // relies on each object standing at one place in these trees.
            if (expected[i] > 0) {
                EXPECT_EQ(document.GetPageTree()->GetPage(document.GetFile()->GetObject(expected[i], 0)),
                          static_cast<int>(i) + 1)
                    << c.szFile << " page " << i + 1;
            }
        }
        // Pages are numbered from 1, so 0 and the count plus one are the nearest numbers outside
        // the range. Both must give a handle without an object.
        EXPECT_FALSE(RUV::IsObjectAddress(document.GetPage(0).get()));
        EXPECT_FALSE(RUV::IsObjectAddress(document.GetPage(document.GetPageCount() + 1).get()));
    }
}

TEST_F(CPageDocument, LargeBalancedAndFlatTreesAreQpdfsPages)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf and pdfinfo are needed (scripts/install-deps.sh)";
    std::string const dir = vorlex_test::NewScratchFolder("bigtrees");
    std::string out;
    // The script is told to build trees of 1234 pages. They are made in a folder of their own and
    // only for this test, apart from the shared small fixtures.
    ASSERT_EQ(Status(vorlex_test::Python() + " " +
                         vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfpages_fixtures.py") + " --big " +
                         vorlex_test::ShellQuote(dir) + " 1234",
                     &out),
              0)
        << out;
    for (char const* szFile : {"balanced.pdf", "flat.pdf"}) {
        std::string const path = dir + "/" + szFile;
        std::string npages;
        ASSERT_EQ(Status("qpdf --show-npages " + vorlex_test::ShellQuote(path), &npages), 0);
        std::vector<int> const expected = QpdfPages(path);
        // Two readings by qpdf have to agree first. Otherwise a line that QpdfPages failed to
        // parse would look like an error of the page tree.
        ASSERT_EQ(static_cast<int>(expected.size()), std::atoi(npages.c_str()));
        PDF::CDocument document(&m_handler);
        ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
        EXPECT_EQ(document.GetPageCount(), 1234);
        // From the last page down, then the other way: the walk caches what it met.
        for (int n = document.GetPageCount(); n >= 1; n -= 97)
            EXPECT_EQ(document.GetPageTree()->GetPage(n)->GetObjNumber(), expected[static_cast<size_t>(n - 1)]);
        // The loop above made 13 lookups, from 1234 and 1137 down to 70. Now every page is asked
        // for in order, on top of what those lookups have cached.
        EXPECT_EQ(OurPages(document), expected) << szFile;
        // Both trees are sound, and neither their size nor the order of the lookups may set off a
        // repair.
        EXPECT_EQ(document.GetPageTree()->GetRepairCount(), 0);
    }
}

TEST_F(CPageDocument, KidsThatAreNoPagesAndPagesListedTwice)
{
    // [page, null, 42, missing, empty node, node whose Parent names another node, the
    // first page again, a dictionary without Kids]: both peers give up on it. The count
    // stays the root's 9 (qpdf's and mutool's count); the tree holds four.
    PDF::CDocument document(&m_handler);
    ASSERT_TRUE(document.Open(ReadStream(Fixtures() + "/odd-kids.pdf").get(), CTextString(), false));
    // Page 3 is listed twice and so stands at places 1 and 3. Page 7 comes from the node with the
    // wrong Parent, and 6 is the dictionary without Kids. The remaining five of the nine places
    // are empty.
    EXPECT_EQ(OurPages(document), (std::vector<int>{3, 7, 3, 6, 0, 0, 0, 0, 0}));
    EXPECT_EQ(document.GetPageCount(), 9);
    // The repair wrote what it found.
    CObjectPtr const pRoot = document.GetCatalog()->GetEntry("Pages");
    // The dictionary now says 4, the pages really found, although the document goes on reporting
    // 9. The number given to callers is settled at the first request and does not follow the
    // repair.
    EXPECT_EQ(pRoot->GetEntry("Count")->GetIntegerValue(), 4);
    // Object 5 is the node that named another parent; the repair made it point to the root that
    // lists it.
    EXPECT_EQ(document.GetFile()->GetObject(5, 0)->GetEntry("Parent").get(), pRoot.get());
}

TEST_F(CPageDocument, RepairOnlyWhereTheTreeIsWrong)
{
    PDF::CDocument sound(&m_handler);
    ASSERT_TRUE(sound.Open(ReadStream(Fixtures() + "/boxes.pdf").get(), CTextString(), false));
    // Building the page array visits the whole tree, so a needless repair would show here. The
    // root must not be dirty either, since merely reading a sound file should leave nothing to
    // write.
    ASSERT_TRUE(sound.GetPageTree()->CreatePageArray());
    EXPECT_EQ(sound.GetPageTree()->GetRepairCount(), 0);
    EXPECT_FALSE(sound.GetCatalog()->GetEntry("Pages")->IsDirty());

    PDF::CDocument lying(&m_handler);
    ASSERT_TRUE(lying.Open(ReadStream(Fixtures() + "/count-huge.pdf").get(), CTextString(), false));
    // Bounded by the file's objects and repaired at once: no page array of 2^31 entries.
    EXPECT_EQ(lying.GetPageCount(), 3);
    // The corrected number also stands in the dictionary and not just in the answer of
    // GetPageCount.
    EXPECT_EQ(lying.GetCatalog()->GetEntry("Pages")->GetEntry("Count")->GetIntegerValue(), 3);
}

TEST_F(CPageDocument, BoxesAndRotationArePdfinfosBoxes)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf and pdfinfo are needed (scripts/install-deps.sh)";
    std::string const path = Fixtures() + "/boxes.pdf";
    PDF::CDocument document(&m_handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    auto const peer = PdfinfoBoxes(path, document.GetPageCount());
    // This catches a failed pdfinfo run: with an empty map the loop below would check nothing and
    // pass.
    ASSERT_EQ(static_cast<int>(peer.size()), document.GetPageCount());
    for (auto const& [nPage, boxes] : peer) {
        PDF::CPage const page = document.GetPage(nPage);
        PDF::CRect box;
        std::string const at = "page " + std::to_string(nPage);
        page.GetMediaBox(box);
        ExpectBox(box, boxes.media, at + " media");
        page.GetCropBox(box);
        ExpectBox(box, boxes.crop, at + " crop");
        page.GetBleedBox(box);
        ExpectBox(box, boxes.bleed, at + " bleed");
        page.GetTrimBox(box);
        ExpectBox(box, boxes.trim, at + " trim");
        page.GetArtBox(box);
        ExpectBox(box, boxes.art, at + " art");
        // GetRotate gives the angle as the file has it, while pdfinfo prints the reduced one. The
        // stored 450 has to reduce to 90 and -90 to 270.
        EXPECT_EQ(PDF::ReduceAngle(page.GetRotate()), boxes.nRotate) << at;
    }
    // Rotation as stored.
    EXPECT_EQ(document.GetPage(2).GetRotate(), 450);
    EXPECT_EQ(document.GetPage(3).GetRotate(), -90);
}

// ---------------------------------------------------------------------------------------
// Building and editing

// The media box widths of the pages, as pdfinfo reads them.
std::vector<int> PdfinfoWidths(std::string const& path, int nLast)
{
    // The map is sorted by page number, so the widths come out in page order.
    std::vector<int> widths;
    for (auto const& [nPage, boxes] : PdfinfoBoxes(path, nLast))
        widths.push_back(static_cast<int>(std::lround(boxes.media[2] - boxes.media[0])));
    return widths;
}

// The width serves as the page's name tag: it is stored in the page itself and travels with it, so
// the order of pages can be read from the file after any edit. The page is created but not yet in
// the tree.
PDF::CPage NewPage(PDF::CDocument& document, int nWidth)
{
    PDF::CPage page = document.CreatePage();
    page.SetMediaBox(PDF::CRect(0, 0, nWidth, 200));
    return page;
}

// Every node's Count is the sum of its kids' and every kid's Parent its node, from qpdf's
// JSON of the file: the number of pages below the root, or -1 on a mismatch.
int CheckTreeWithJson(std::string const& path, std::string* pWhy)
{
    // The script walks from the root down and stops with a message at the first mismatch, which
    // makes its status nonzero. A node without Kids counts as one page. It also refuses nodes with
    // more than 20 kids, the number at which the tree has to split.
    std::string const script = vorlex_test::ScratchPath("checktree.py");
    vorlex_test::WriteFile(script, R"PY(
import json, subprocess, sys
data = json.loads(subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", sys.argv[1]],
                                 capture_output=True, check=True).stdout)
objs = data["qpdf"][1]
def get(ref):
    return objs["obj:" + ref]["value"]
trailer = objs["trailer"]["value"]
root = get(trailer["/Root"])["/Pages"]
def walk(ref, parent):
    node = get(ref)
    if parent is not None and node.get("/Parent") != parent:
        sys.exit("parent of %s is %s, not %s" % (ref, node.get("/Parent"), parent))
    if "/Kids" not in node:
        return 1
    n = sum(walk(kid, ref) for kid in node["/Kids"])
    if node.get("/Count") != n:
        sys.exit("count of %s is %s, not %d" % (ref, node.get("/Count"), n))
    if len(node["/Kids"]) > 20:
        sys.exit("%s has %d kids" % (ref, len(node["/Kids"])))
    return n
print(walk(root, None))
)PY");
    std::string out;
    int const status = Status(vorlex_test::Python() + " " + script + " " + vorlex_test::ShellQuote(path), &out);
    // The output holds either the page count or the reason for the failure; callers pass a string
    // to show it with a failed check.
    if (pWhy)
        *pWhy = out;
    return status == 0 ? std::atoi(out.c_str()) : -1;
}

TEST_F(CPageDocument, BuildInsertMoveDeleteAndFlush)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf and pdfinfo are needed (scripts/install-deps.sh)";
    std::string const path = vorlex_test::ScratchPath("edited401.pdf");
    {
        PDF::CDocument document(&m_handler);
        ASSERT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr,
                                    nullptr, PDF::CString(), false));
        for (int k = 1; k <= 401; ++k)
            ASSERT_TRUE(document.AddPage(NewPage(document, 100 + k))) << k;
        EXPECT_EQ(document.GetPageCount(), 401);
        // With 20 kids to a node, one level holds 20 pages, two hold 400 and three hold 8000. The
        // page after the 400th therefore forces the third level, which is why the test uses 401.
        EXPECT_EQ(document.GetPageTree()->GetDepth(), 3);
        // One insertion and one deletion cancel out, so the count is 401 again. The move lies
        // between them, so page 10 of the deletion refers to the order after the move.
        ASSERT_TRUE(document.InsertPage(NewPage(document, 1000), 1));
        ASSERT_TRUE(document.MovePage(2, 5));
        ASSERT_TRUE(document.DeletePage(10));
        EXPECT_EQ(document.GetPageCount(), 401);
        // Flush and Close are both called, so that writing the file in two steps is covered too.
        ASSERT_TRUE(document.Flush());
        ASSERT_TRUE(document.Close());
    }
    std::string out;
    EXPECT_EQ(Status("qpdf --check " + vorlex_test::ShellQuote(path), &out), 0) << out;
    // The text is searched as well as the status, so that a warning is caught however the tool's
    // exit code treats it.
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;

    // 1000, then 102 103 104 101 105 ... with the page of width 108 (page 10) gone.
    std::vector<int> expected = {1000};
    std::vector<int> rest;
    for (int k = 1; k <= 401; ++k)
        rest.push_back(100 + k);
    expected.insert(expected.end(), rest.begin(), rest.end());
    // The same edits are replayed on a plain vector. Index 1 is page 2 with width 101; it is taken
    // out first and then put in at index 4, which makes it page 5. The target of MovePage thus
    // counts in the list without the moved page.
    int const moved = expected[1];
    expected.erase(expected.begin() + 1);
    expected.insert(expected.begin() + 4, moved);
    // The list now begins 1000, 102, 103, 104, 101, 105, 106, 107, 108, 109, so index 9, the tenth
    // page, is the one of width 109.
    expected.erase(expected.begin() + 9);
    EXPECT_EQ(PdfinfoWidths(path, 401), expected);
    std::string why;
    EXPECT_EQ(CheckTreeWithJson(path, &why), 401) << why;

    // Opened again, our own reading agrees.
    PDF::CDocument reopened(&m_handler);
    ASSERT_TRUE(reopened.Open(ReadStream(path).get(), CTextString(), false));
    std::vector<int> ours;
    for (int n = 1; n <= reopened.GetPageCount(); ++n) {
        PDF::CRect box;
        reopened.GetPage(n).GetMediaBox(box);
        // The boxes start at 0, so the right edge is the width.
        ours.push_back(static_cast<int>(std::lround(box.right)));
    }
    EXPECT_EQ(ours, expected);
    // Our own output must read back without a repair; a wrong Count or Parent written by the edits
    // would raise this number.
    EXPECT_EQ(reopened.GetPageTree()->GetRepairCount(), 0);
}

TEST_F(CPageDocument, AppendingGrowsTheRootOneLevelAtATime)
{
    PDF::CDocument document(&m_handler);
    ASSERT_TRUE(document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), false));
    // A new document starts with no pages, and asking for the count before the first AddPage must
    // not disturb the building that follows.
    EXPECT_EQ(document.GetPageCount(), 0);
    for (int k = 1; k <= 20; ++k)
        ASSERT_TRUE(document.AddPage(NewPage(document, k)));
    // The first root is kept in a handle, to show below that growing the tree moves this very node
    // down and does not copy it. At 20 kids it is full, but still the root.
    CObjectPtr const pFirstRoot = document.GetCatalog()->GetEntry("Pages");
    EXPECT_EQ(pFirstRoot->GetEntry("Kids")->GetSize(), 20);
    EXPECT_EQ(document.GetPageTree()->GetDepth(), 1);
    ASSERT_TRUE(document.AddPage(NewPage(document, 21)));
    CObjectPtr const pRoot = document.GetCatalog()->GetEntry("Pages");
    // The 21st page finds no room, so a new root is put on top. Its kids are the old root with 20
    // pages and a new node holding the one page, which gives the count of 21. The catalog has to
    // name the new root.
    EXPECT_NE(pRoot.get(), pFirstRoot.get());
    EXPECT_EQ(document.GetPageTree()->GetDepth(), 2);
    EXPECT_EQ(pRoot->GetEntry("Kids")->GetSize(), 2);
    EXPECT_EQ(pRoot->GetEntry("Count")->GetIntegerValue(), 21);
    EXPECT_EQ(pRoot->GetEntry("Kids")->GetAt(0).get(), pFirstRoot.get());
    EXPECT_EQ(pFirstRoot->GetEntry("Count")->GetIntegerValue(), 20);
    EXPECT_EQ(pFirstRoot->GetEntry("Parent").get(), pRoot.get());
    EXPECT_EQ(pRoot->GetEntry("Kids")->GetAt(1)->GetEntry("Count")->GetIntegerValue(), 1);
    // The order of the pages must survive the change of root, so all widths from 1 to 21 are read
    // back.
    for (int k = 1; k <= 21; ++k) {
        PDF::CRect box;
        document.GetPage(k).GetMediaBox(box);
        EXPECT_EQ(box.right, k);
    }
}

TEST_F(CPageDocument, IndexesAreCheckedBeforeAnythingChanges)
{
    PDF::CDocument document(&m_handler);
    ASSERT_TRUE(document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), false));
    for (int k = 1; k <= 3; ++k)
        ASSERT_TRUE(document.AddPage(NewPage(document, k)));
    // This page belongs to the document but is in no place of the tree, so a failed insertion
    // would be seen by its width of 99.
    PDF::CPage const stray = NewPage(document, 99);
    CObjectPtr pStray = stray;
    // The tree's own AddPage reports failure by 0, which cannot be mistaken for a page number.
    // Even counting the place behind the last page, 5 is beyond a tree of three.
    EXPECT_EQ(document.GetPageTree()->AddPage(pStray, 0), 0);
    EXPECT_EQ(document.GetPageTree()->AddPage(pStray, 5), 0);
    EXPECT_FALSE(document.InsertPage(stray, 0));
    EXPECT_FALSE(document.DeletePage(0));
    // Deleting needs an existing page, so 4 is one too many here; the same goes for the target of
    // the move below.
    EXPECT_FALSE(document.DeletePage(4));
    EXPECT_FALSE(document.MovePage(0, 2));
    EXPECT_FALSE(document.MovePage(1, 4));
    EXPECT_FALSE(RUV::IsObjectAddress(document.GetPageTree()->RemovePage(0).get()));
    EXPECT_EQ(document.GetPageCount(), 3);
    // Each refused call must have stopped before touching the tree: number and width of all three
    // pages are as they were.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(document.GetPage(k).GetPageNo(), k);
        PDF::CRect box;
        document.GetPage(k).GetMediaBox(box);
        EXPECT_EQ(box.right, k);
    }
}

TEST_F(CPageDocument, LookupsByObjectFollowInsertsAndRemovals)
{
    // The same steps run twice, without and with the object map built beforehand. A lookup by
    // object has to be right both ways, and a map that exists must follow every edit.
    for (bool bMapFirst : {false, true}) {
        PDF::CDocument document(&m_handler);
        ASSERT_TRUE(document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1,
                                    0, nullptr, nullptr, PDF::CString(), false));
        for (int k = 1; k <= 5; ++k)
            ASSERT_TRUE(document.AddPage(NewPage(document, k)));
        PDF::CBTree* pTree = document.GetPageTree();
        CObjectPtr const pFirst = pTree->GetPage(1);
        CObjectPtr const pSecond = pTree->GetPage(2);
        if (bMapFirst) {
            ASSERT_TRUE(pTree->CreatePageObjMap());
        }
        PDF::CPage const inserted = NewPage(document, 50);
        ASSERT_TRUE(document.InsertPage(inserted, 1));
        EXPECT_EQ(pTree->GetPage(pFirst), 2);
        // GetPage has two forms: a number gives the page object, an object gives its number. The
        // cast makes the page count as an object and picks the second form.
        EXPECT_EQ(pTree->GetPage(static_cast<CObjectPtr const&>(inserted)), 1);
        ASSERT_TRUE(document.DeletePage(1));
        EXPECT_EQ(pTree->GetPage(pFirst), 1);
        // A removed page is answered with 0. An entry left behind in the map would still say 1.
        EXPECT_EQ(pTree->GetPage(static_cast<CObjectPtr const&>(inserted)), 0);
        // The deletion has restored the order of the five pages, so number 2 is the second page
        // again, and it ends up last.
        ASSERT_TRUE(pTree->MovePage(2, 5));
        EXPECT_EQ(pTree->GetPage(pSecond), 5);
        // The inner call goes from number to object and the outer one back, which checks the two
        // directions against each other after the move.
        EXPECT_EQ(pTree->GetPage(pTree->GetPage(2)), 2);
    }
}

TEST_F(CPageDocument, PageObjectsKeepTheirNumbers)
{
    PDF::CDocument document(&m_handler);
    ASSERT_TRUE(document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), false));
    PDF::CPage const created = document.CreatePage();
    ASSERT_TRUE(document.AddPage(created));
    EXPECT_EQ(document.GetPageCount(), 1);
    // The handle was made before the page had a place, and still it reports the number that adding
    // gave to its page.
    EXPECT_EQ(created.GetPageNo(), 1);
    for (int k = 2; k <= 3; ++k)
        ASSERT_TRUE(document.AddPage(NewPage(document, k)));
    PDF::CPage_new* const pOne = document.GetPageNew(document.GetPage(1));
    ASSERT_NE(pOne, nullptr);
    // Asking twice must give the same page object. The checks below rely on it, because they watch
    // the numbers of objects fetched before the edits.
    EXPECT_EQ(document.GetPageNew(document.GetPage(1)), pOne);
    PDF::CPage_new* const pTwo = document.GetPageNew(document.GetPage(2));
    PDF::CPage_new* const pThree = document.GetPageNew(document.GetPage(3));
    // Moving page 1 to the end turns the order One, Two, Three into Two, Three, One, so all three
    // numbers change at once.
    ASSERT_TRUE(document.MovePage(1, 3));
    EXPECT_EQ(pOne->GetPageNo(), 3);
    EXPECT_EQ(pTwo->GetPageNo(), 1);
    EXPECT_EQ(pThree->GetPageNo(), 2);
    // Page 2 is now Three. Its page object is not touched again after the deletion, while One
    // moves up from 3 to 2.
    ASSERT_TRUE(document.DeletePage(2));
    EXPECT_EQ(pOne->GetPageNo(), 2);
    EXPECT_EQ(pTwo->GetPageNo(), 1);
    EXPECT_EQ(document.GetPageCount(), 2);
    EXPECT_EQ(document.GetPage(2).GetPageNo(), 2);
}

TEST_F(CPageDocument, MovedPagesKeepWhatTheyInherited)
{
    // Page 1 inherits a 300-wide media box and a rotation from its node; under the
    // root it would inherit neither.
    std::string const path = vorlex_test::ScratchPath("inherit-move.pdf");
    // The objects are numbered from 1 in the order of the list: 2 is the root, 3 the node with the
    // inherited values, 4 the page below it and 5 the page directly under the root.
    vorlex_test::WriteFile(path, pdfdoctest::MakePdf({
                                     "<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                                     "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /MediaBox [0 0 300 300] "
                                     "/Rotate 90 >>",
                                     "<< /Type /Page /Parent 3 0 R >>",
                                     "<< /Type /Page /Parent 2 0 R >>",
                                 }));
    PDF::CDocument document(&m_handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    ASSERT_TRUE(document.MovePage(1, 2));
    PDF::CPage const moved = document.GetPage(2);
    EXPECT_EQ(moved->GetObjNumber(), 4);
    // The page has left node 3 and hangs under the root, where no box or rotation can be
    // inherited. The values checked next must therefore have been written into the page by the
    // move.
    EXPECT_EQ(moved->GetEntry("Parent")->GetObjNumber(), 2);
    PDF::CRect box;
    moved.GetMediaBox(box);
    EXPECT_EQ(box.right, 300);
    EXPECT_EQ(moved.GetRotate(), 90);
}

TEST_F(CPageDocument, RemovingAPageWhoseParentChainLoops)
{
    // Page 3 names node 4 as its parent, and node 4 names itself: the walk up ends, the
    // tree is repaired and the page leaves the root it is listed in.
    std::string const path = vorlex_test::ScratchPath("parent-chain-loop.pdf");
    vorlex_test::WriteFile(path, pdfdoctest::MakePdf({
                                     "<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                                     "<< /Type /Page /Parent 4 0 R >>",
                                     "<< /Type /Pages /Parent 4 0 R /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R >>",
                                 }));
    PDF::CDocument document(&m_handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    // Removing a page normally goes up from it through Parent to lower the counts. Here that way
    // leads from 3 to 4 and then to 4 again, and never reaches the root, object 2, which lists the
    // page.
    ASSERT_TRUE(document.DeletePage(1));
    EXPECT_EQ(OurPages(document), (std::vector<int>{5}));
    CObjectPtr const pRoot = document.GetCatalog()->GetEntry("Pages");
    // The root's entries are checked directly, as the count given by the document could be right
    // while the dictionary was left unchanged.
    EXPECT_EQ(pRoot->GetEntry("Count")->GetIntegerValue(), 1);
    EXPECT_EQ(pRoot->GetEntry("Kids")->GetSize(), 1);
}

TEST_F(CPageDocument, CompliancePagesGetTabs)
{
    PDF::CCompliance const a2a(static_cast<TPDFCompliance>(0x1703));
    PDF::CCompliance const a1a(static_cast<TPDFCompliance>(0x1402));
    PDF::CDocument document(&m_handler);
    ASSERT_TRUE(document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), false));
    // Three trees are set up over the same file and differ in the compliance they are given, so
    // the Tabs entry can depend on nothing else. The compliance objects are declared before the
    // trees and thus outlive them.
    PDF::CBTree withA2a(document.GetFile(), &document, nullptr, &a2a);
    PDF::CBTree withA1a(document.GetFile(), &document, nullptr, &a1a);
    PDF::CBTree without(document.GetFile(), &document, nullptr, nullptr);
    EXPECT_TRUE(withA2a.CreatePage()->GetEntry("Tabs")->NameIs("S"));
    // The second compliance must not bring the entry, nor must a null pointer, which stands for no
    // compliance at all.
    EXPECT_FALSE(RUV::IsObjectAddress(withA1a.CreatePage()->GetEntry("Tabs").get()));
    EXPECT_FALSE(RUV::IsObjectAddress(without.CreatePage()->GetEntry("Tabs").get()));
}

// ---------------------------------------------------------------------------------------
// Hostile trees: the count is settled once and lookups agree with it and with each other

namespace {

// Every page gets its own Parent number as text, so a case can let a page name a parent that does
// not list it.
std::string Page(int nParent, int nWidth)
{
    return "<< /Type /Page /Parent " + std::to_string(nParent) + " 0 R /MediaBox [0 0 " + std::to_string(nWidth) +
           " 100] >>";
}

// Gives "3 0 R 4 0 R " for 3 to 4, and an empty string when the range is empty.
std::string Kids(int nFrom, int nTo)
{
    std::string kids;
    for (int n = nFrom; n <= nTo; ++n)
        kids += std::to_string(n) + " 0 R ";
    return kids;
}

// The catalog is object 1 and the root 2, so the pages take the numbers 3 to nPages + 2; 300 pages
// end at object 302.
std::vector<std::string> FlatTree(int nPages)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [" + Kids(3, nPages + 2) +
                                            "] /Count " + std::to_string(nPages) + " >>"};
    for (int n = 0; n < nPages; ++n)
        objects.push_back(Page(2, 100 + n));
    return objects;
}

// Nodes 2 to nDepth + 1, each the only kid of the one before, the page below the last.
std::vector<std::string> DeepTree(int nDepth)
{
    // The catalog is object 1, which makes the loop's n the number of the node it adds. For a
    // depth of 300 the nodes are 2 to 301 and the page is 302. The root gets no Parent.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int n = 2; n <= nDepth + 1; ++n)
        objects.push_back("<< /Type /Pages " + (n > 2 ? "/Parent " + std::to_string(n - 1) + " 0 R " : std::string()) +
                          "/Kids [" + std::to_string(n + 1) + " 0 R] /Count 1 >>");
    objects.push_back(Page(nDepth + 1, 100));
    return objects;
}

} // namespace

TEST_F(CPageDocument, HostileTreesKeepTheirCountAndAgreeWithThemselves)
{
    struct SCase {
        char const* szName;
        // The objects in file order, the first being number 1; the references inside the texts
        // depend on this order, so inserting one shifts all that follow.
        std::vector<std::string> objects;
        // The count stays the one the root claims, even if the tree holds fewer or more pages. In
        // root-count-low two pages are listed but only the first is given, in root-self-kid the
        // third place stays empty.
        int nCount;
        // The pages after every page was looked up once (0: the count holds a page the
        // tree has not).
        std::vector<int> pages;
        // The node where a cycle is cut, named once to the handler (0: no cycle).
        int nCycle = 0;
    } const cases[] = {
        {"root-self-kid",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 3 >>", Page(2, 101),
          Page(2, 102)},
         3,
         {3, 4, 0},
         2},
        {"root-count-low",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>", Page(2, 101),
          Page(2, 102)},
         1,
         {3}},
        {"node-count-low",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 1 >>", Page(3, 101), Page(3, 102), Page(2, 103)},
         3,
         {4, 5, 6}},
        {"node-count-high",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 7 >>", Page(3, 101), Page(2, 102)},
         2,
         {4, 5}},
        {"parent-cycle",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Parent 3 0 R /Kids [3 0 R] /Count 2 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>", Page(6, 101), Page(4, 102),
          "<< /Type /Pages /Parent 6 0 R /Kids [4 0 R] /Count 1 >>"},
         2,
         {4, 5}},
        {"kids-cycle",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>", Page(2, 101),
          "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R] /Count 2 >>", Page(4, 102)},
         3,
         {3, 5, 0},
         2},
        // A loop three nodes deep below the root, met only past page 1.
        {"deep-kids-cycle",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>", Page(2, 101),
          "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 2 >>",
          "<< /Type /Pages /Parent 4 0 R /Kids [6 0 R] /Count 2 >>",
          "<< /Type /Pages /Parent 5 0 R /Kids [7 0 R 4 0 R] /Count 2 >>", Page(6, 102)},
         3,
         {3, 7, 0},
         4},
        {"direct-pages",
         {"<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 201 100] >> 3 0 R << /MediaBox [0 0 203 100] >>] "
          "/Count 3 >>",
          Page(2, 202)},
         3,
         {4, 3, 5}},
        {"missing-type",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Kids [3 0 R 4 0 R] /Count 2 >>",
          "<< /Parent 2 0 R /MediaBox [0 0 101 100] >>", "<< /Parent 2 0 R /MediaBox [0 0 102 100] >>"},
         2,
         {3, 4}},
    };
    std::vector<SCase> all(std::begin(cases), std::end(cases));
    {
        // The flat case checks a wide tree, the two deep ones the limit on nesting. At 300 levels
        // the page is found; at 600 the walk gives up, so the one counted place has no page, but
        // the count stays 1.
        SCase flat{"flat", FlatTree(300), 300, {}};
        for (int n = 3; n < 303; ++n)
            flat.pages.push_back(n);
        all.push_back(flat);
        all.push_back({"deep", DeepTree(300), 1, {302}});
        all.push_back({"too-deep", DeepTree(600), 1, {0}});
    }
    bool const bPoppler = Status("pdfinfo -v") == 0;
    for (SCase const& c : all) {
        std::string const path = vorlex_test::ScratchPath(std::string("hostile-") + c.szName + ".pdf");
        vorlex_test::WriteFile(path, pdfdoctest::MakePdf(c.objects));
        // The handler is shared by all cases, so the records of the one before have to go, or its
        // cycle message would be counted again here.
        m_handler.m_records.clear();
        PDF::CDocument document(&m_handler);
        ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false)) << c.szName;
        int const nCount = document.GetPageCount();
        EXPECT_EQ(nCount, c.nCount) << c.szName;
        // Without pdfinfo, or if it cannot open the file, the number is -1 and this comparison is
        // left out; all others still run.
        if (int const nPoppler = bPoppler ? PdfinfoCount(path) : -1; nPoppler >= 0) {
            EXPECT_EQ(nCount, nPoppler) << c.szName << ": poppler's count";
        }
        // Backwards first, so a lookup never profits from what an earlier one cached.
        for (int n = nCount; n >= 1; --n)
            document.GetPage(n);
        // The backward pass has met every wrong count and every loop by now, and none of the
        // repairs may show in the number.
        EXPECT_EQ(document.GetPageCount(), nCount) << c.szName << ": the count changed after the lookups";
        std::vector<int> const pages = OurPages(document);
        // In direct-pages the two dictionaries inside Kids come back as objects 4 and 5: they
        // became objects of their own, with the numbers following 3, the last one in the file.
        EXPECT_EQ(pages, c.pages) << c.szName;
        // A second pass reads what the first one cached or repaired and must come to the same
        // pages.
        EXPECT_EQ(OurPages(document), pages) << c.szName << ": the pages changed between two passes";
        EXPECT_EQ(document.GetPageCount(), nCount) << c.szName;
        // The number of each page's object is its first place.
        for (size_t i = 0; i < pages.size(); ++i) {
            if (pages[i] == 0)
                continue;
            PDF::CPage const page = document.GetPage(static_cast<int>(i) + 1);
            // The first match in the list plus one is the expected number, so the check would also
            // hold for a page listed more than once.
            int const nFirst = static_cast<int>(std::find(pages.begin(), pages.end(), pages[i]) - pages.begin()) + 1;
            EXPECT_EQ(document.GetPage(page), nFirst) << c.szName << " page " << i + 1;
        }
        EXPECT_EQ(document.GetPageTreeCycle(), c.nCycle) << c.szName;
        // The pages were looked up several times by now, yet the cycle must be reported once for
        // the document and not at every encounter.
        EXPECT_EQ(m_handler.Count(c_errPageTreeCycle), c.nCycle != 0 ? 1 : 0) << c.szName << m_handler.Dump();
        if (c.nCycle != 0) {
            EXPECT_EQ(document.DescribePageTreeCycle(),
                      "the page tree has a cycle at object " + std::to_string(c.nCycle))
                << c.szName;
        }
        // Closing has to come to an end for trees with loops as well, and it happens before the
        // next case clears the records.
        document.Close();
    }
}

TEST_F(CPageDocument, LookupsByObjectFollowTheParentChain)
{
    // A fresh document each time, so that no lookup by number has cached anything: the
    // number comes from the Parent chain and the counts before it.
    std::string const path = vorlex_test::ScratchPath("parent-chain.pdf");
    // Objects 4 and 5 lie in node 3, 6 and 7 directly under the root. For object 7 the chain of
    // parents leads into node 3, where it is not listed; its place is behind the two pages of the
    // node and page 6, so its number is 2 + 1 + 1 = 4.
    vorlex_test::WriteFile(
        path, pdfdoctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R] /Count 4 >>",
                                   "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>", Page(3, 101),
                                   Page(3, 102), Page(2, 103),
                                   // Lies: listed under the root, names node 3 as its parent.
                                   Page(3, 104)}));
    // Each pair is an object and its expected page number. Object 3 is a node and no page, so the
    // answer is 0.
    for (auto const& [nObj, nPage] : std::vector<std::pair<int, int>>{{4, 1}, {5, 2}, {6, 3}, {7, 4}, {3, 0}}) {
        PDF::CDocument document(&m_handler);
        ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
        EXPECT_EQ(document.GetPageTree()->GetPage(document.GetFile()->GetObject(nObj, 0)), nPage) << nObj;
        // The count is asked after the lookup, to see that following a false Parent did not spoil
        // it.
        EXPECT_EQ(document.GetPageCount(), 4);
    }
}

// The input the embedded-files fuzz target found (its seed direct-page-kid, without the
// selector byte): a root whose Kids holds a page dictionary directly. The repair that
// gave the page a Parent closed a loop of counted objects that closing never freed.
TEST_F(CPageDocument, ClosingFreesADirectPageKid)
{
#ifndef PAGETREE_LSAN
    GTEST_SKIP() << "needs the sanitizer build (LeakSanitizer)";
#else
    char const* szOptions = std::getenv("ASAN_OPTIONS");
    // With leak detection switched off the check at the end would find nothing and pass without
    // having tested anything, so the test is skipped instead.
    if (szOptions && std::string(szOptions).find("detect_leaks=0") != std::string::npos)
        GTEST_SKIP() << "LeakSanitizer is switched off (ASAN_OPTIONS " << szOptions << ")";
    std::string const seed =
        vorlex_test::ReadFile(vorlex_test::SourceDir() + "/../../../fuzz/rudadu/corpus/pdfembeddedfiles/direct-page-kid");
    // A missing or empty seed file must stop the test here, before the first byte is cut off.
    ASSERT_GT(seed.size(), 1u);
    // The seed ends inside the catalog, which the reader refuses as peers do; closed, it
    // still has the page as a direct kid and no cross-reference table.
    std::string const bytes = seed.substr(1) + "]>>>>endobj\n";
    // Whatever leaked before is reported now, so that the check below sees only this.
    __lsan_do_recoverable_leak_check();
    // Three rounds repeat the whole life of the document, from opening to closing, so the check
    // covers more than one close.
    for (int i = 0; i < 3; ++i) {
        // The stream gets a pointer into the string, which is declared outside the loop and stays
        // unchanged until all rounds are over.
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(bytes.data()),
                                                                static_cast<unsigned long>(bytes.size())));
        PDF::CDocument document(&m_handler);
        ASSERT_TRUE(document.Open(pInput.get(), CTextString(), false));
        ASSERT_EQ(document.GetPageCount(), 1);
        PDF::CPage const page = document.GetPage(1);
        ASSERT_TRUE(RUV::IsObjectAddress(page.get()));
        // The page was a direct kid without a number. A positive one shows that the tree has
        // turned it into an object of its own, the step that led to the loop of references.
        EXPECT_GT(page->GetObjNumber(), 0);
        EXPECT_EQ(document.GetPage(page), 1);
        // The page handle is still alive at this point and goes only at the end of the round, so
        // the close has to cope with a page that is held from outside.
        document.Close();
    }
    // The recoverable check reports leaks and lets the process go on, returning a nonzero value if
    // it found any. All documents and handles of the loop are gone by now, so whatever is left was
    // kept alive by a loop.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "objects outlived the close";
#endif
}

} // namespace
