// Outlines: titles, open state and destination pages against qpdf --json=2 on
// Ghostscript pdfmark output and on fixtures; counts, lazy loading and edits; storing
// with sibling links rebuilt (qpdf --check clean), unloading that keeps every change,
// and hostile chains (First to itself, Next loops, links to ancestors, shared and deep
// chains) that end quickly where qpdf ends them.
#include <rudadu/document/pdfdestination.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdfoutline.h>

#include "pdftrees_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using namespace pdftreetest;
using PDF::CDocument;
using PDF::CObjectPtr;
using PDF::COutline;
using PDF::COutlineItem;
using PDF::CTextString;
using vorlex_test::CLogCapture;
using vorlex_test::CRecordingHandler;

// Gives the title as UTF-8, the encoding jq prints in, so that it can be compared byte for byte
// with QpdfWalk's output.
std::string Title(COutlineItem const* p)
{
    return vorlex_test::Utf8(p->GetTitle().data());
}

// One line per item, depth first: "depth|title|open|page" (page 0 without destination).
void Walk(CDocument& document, COutline* pNode, int nDepth, std::string& out, int& nBudget)
{
    // GetChildren is what loads the children of a node, so this walk loads the whole tree as far
    // as the outline code lets it go.
    auto const& children = pNode->GetChildren();
    // The budget is one counter shared by reference through the whole recursion, so it limits the
    // items of the walk and not those of one level. Starting at 100000 it lets 99999 items
    // through; then each level still open takes one more step, sees a value below 1 and returns.
    for (int i = 0; i < children.size() && --nBudget > 0; ++i) {
        COutlineItem* pItem = children[i];
        PDF::CDestination const d = pItem->GetDestination(&document);
        // An item without a destination yields a handle with no object behind it, so the handle is
        // tested before it is asked for a page. The 0 matches what the jq program prints when it
        // finds no page.
        int const nPage = RUV::IsObjectAddress(d.get()) ? d.GetPage(&document) : 0;
        out += std::to_string(nDepth) + "|" + Title(pItem) + "|" + (pItem->IsOpen() ? "true" : "false") + "|" +
               std::to_string(nPage) + "\n";
        Walk(document, pItem, nDepth + 1, out, nBudget);
    }
}

std::string Walk(CDocument& document)
{
    std::string out;
    int nBudget = 100000;
    Walk(document, document.GetOutlines(), 0, out, nBudget);
    return out;
}

// qpdf's outline in the same form; items whose object repeats one above them (qpdf
// shows such a repeat once, as a leaf) are left out.
std::string QpdfWalk(std::string const& path)
{
    // The jq program first maps each page's object to its number from 1, then takes the first
    // element of the destination, which is either a plain array or a dictionary with the array
    // under /D; a page not in the map gives 0. The list "up" holds the objects above an item. An
    // item found in it is dropped with all its kids, and since jq counts 0 as true, a match at the
    // first position drops it too.
    return RunCommand(
        "qpdf --json=2 --json-key=outlines --json-key=pages " + ShellQuote(path) +
        " | jq -r '. as $r | ($r.pages | to_entries | map({key: .value.object, value: (.key + 1)}) | from_entries) "
        "as $pg | def page: (if (.dest | type) == \"object\" then .dest[\"/D\"][0] elif (.dest | type) == \"array\" "
        "then .dest[0] else null end) as $o | if $o then ($pg[$o] // 0) else 0 end; "
        "def walk(d; up): .[] | select((.object as $x | up | index([$x])) | not) | "
        "(\"\\(d)|\\(.title)|\\(.open)|\\(page)\"), (.object as $x | .kids | walk(d + 1; up + [$x])); "
        "$r.outlines | walk(0; [])'");
}

bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("jq");
}

TEST(Outline, TitlesOpenStateAndPagesAsQpdfReadsThem)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or jq missing";
    // These four fixtures are judged even without Ghostscript; the pdfmark file comes on top when
    // it could be made.
    std::vector<std::string> files = {Fixture("next-loop.pdf"), Fixture("odd-counts.pdf"),
                                      Fixture("first-self.pdf"), Fixture("first-ancestor.pdf")};
    if (!PdfmarkFile().empty())
        files.insert(files.begin(), PdfmarkFile());
    else
        std::printf("Ghostscript missing: the pdfmark file is not judged\n");
    for (std::string const& path : files) {
        CRecordingHandler handler;
        CDocument document(&handler);
        ASSERT_TRUE(Open(document, path)) << path;
        auto const start = std::chrono::steady_clock::now();
        std::string const ours = Walk(document);
        // A loop that the code follows for too long would still end through the budget in Walk, so
        // the time is bounded as well.
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound) << path;
        EXPECT_EQ(ours, QpdfWalk(path)) << path;
        // Two empty strings would pass the comparison above, for instance if the qpdf pipeline
        // printed nothing and our walk found no item.
        EXPECT_FALSE(ours.empty()) << path;
    }
}

TEST(Outline, CountsAndLazyLoading)
{
    CRecordingHandler handler;
    // No outline: an empty open root, count 0; storing makes an empty dictionary.
    {
        std::string const path = Scratch("none.pdf");
        CDocument document(&handler);
        ASSERT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr,
                                    nullptr, PDF::CString(), false));
        COutline* pRoot = document.GetOutlines();
        ASSERT_NE(pRoot, nullptr);
        // The root is made once and kept by the document: a second call has to return the same
        // node, or edits made through the first pointer would be lost.
        EXPECT_EQ(document.GetOutlines(), pRoot);
        EXPECT_TRUE(pRoot->IsOpen());
        EXPECT_FALSE(pRoot->HasChildren());
        EXPECT_EQ(pRoot->GetOpenCount(), 0);
        // The handle keeps the stored object alive, so that the pointer comparison after the
        // second Store is made against an object that still exists.
        CObjectPtr const pObject(pRoot->Store(&document));
        ASSERT_TRUE(pObject->IsReference());
        EXPECT_EQ(pObject->GetSize(), 0);
        EXPECT_EQ(pRoot->Store(&document), pObject.get()) << "unmodified: the same object";
    }
    // Count -3 with First: closed, not loaded, children known.
    CDocument closed(&handler);
    // The extra objects are numbered from 4, behind those of the one-page file: 4 is the outline
    // root and 5 its single item. The stored count of -3 does not fit that one item on purpose, so
    // that the test can tell a count that was read from one that was worked out.
    ASSERT_TRUE(OpenBytes(closed, "closed.pdf",
                          pdfdoctest::OnePagePdf("/Outlines 4 0 R", {"<< /Count -3 /First 5 0 R /Last 5 0 R >>",
                                                                     "<< /Title (x) /Parent 4 0 R >>"})));
    COutline* pClosed = closed.GetOutlines();
    EXPECT_FALSE(pClosed->IsOpen());
    EXPECT_TRUE(pClosed->HasChildren());
    EXPECT_EQ(pClosed->GetOpenCount(), -3) << "the stored count while not loaded";
    EXPECT_EQ(pClosed->GetChildren().size(), 1);
    // Loading replaces the stored count: one visible child under a closed node makes -1. The sign
    // stays negative because the node is still closed.
    EXPECT_EQ(pClosed->GetOpenCount(), -1);
    EXPECT_EQ(pClosed->GetFirst(), pClosed->GetLast());
    EXPECT_EQ(pClosed->GetFirst()->GetParent(), pClosed);

    // First without Count: one error, count 1, open.
    {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        CDocument odd(&handler);
        ASSERT_TRUE(Open(odd, Fixture("odd-counts.pdf")));
        COutline* pRoot = odd.GetOutlines();
        // The message is already there after GetOutlines, before any child was asked for, so the
        // count is checked when the root is read and not when its children load.
        EXPECT_EQ(log.Count("Outline has an invalid count."), 1);
        EXPECT_TRUE(pRoot->IsOpen());
        EXPECT_EQ(pRoot->GetOpenCount(), 1);
        // "Next 42" is an empty item, as qpdf and mutool read it; Last names A.
        ASSERT_EQ(pRoot->GetChildren().size(), 3);
        EXPECT_TRUE(pRoot->GetLast()->GetTitle().empty());
        COutlineItem* pB = pRoot->GetChildren()[1];
        EXPECT_EQ(Title(pB), "B");
        EXPECT_FALSE(pB->IsOpen());
        EXPECT_TRUE(pB->HasChildren() == false) << "a count without First loads no children";
        EXPECT_EQ(pB->GetChildren().size(), 0);
        EXPECT_EQ(pRoot->GetFirst()->GetNext(), pB);
        EXPECT_EQ(pB->GetNext(), pRoot->GetLast());
    }

    // A Next chain A, B, C, B: three children and one error naming B.
    {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        CDocument loop(&handler);
        ASSERT_TRUE(Open(loop, Fixture("next-loop.pdf")));
        auto const& children = loop.GetOutlines()->GetChildren();
        ASSERT_EQ(children.size(), 3);
        EXPECT_EQ(Title(children[2]), "C");
        // The children were loaded by the call above and the repeated B was left out of them; the
        // message must come once for the loop and not once for each item in it.
        EXPECT_EQ(log.Count("Loop detected for object"), 1);
        EXPECT_TRUE(log.Contains("Loop detected for object 8")) << "B is object 8";
    }
}

TEST(Outline, OpenCountsAndEdits)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(OpenBytes(document, "edit.pdf", pdfdoctest::OnePagePdf()));
    COutline root;
    // The helper returns a bare new object. It must go straight into a counted handle, as in the
    // next statement, or nobody would release it.
    auto Item = [](char const* szTitle) {
        auto* p = new COutlineItem();
        p->SetTitle(PDF::CString(szTitle));
        return p;
    };
    RUV::CObjectPtr<COutlineItem> const a(Item("a")), b(Item("b")), c(Item("c")), b1(Item("b1")), b2(Item("b2"));
    root.AddChild(a.get());
    root.AddChild(b.get());
    root.AddChild(c.get());
    b->AddChild(b1.get());
    b->AddChild(b2.get());
    // Three children of the root plus the two of b, which is open as every new item here: 3 + 2 =
    // 5.
    EXPECT_EQ(root.GetOpenCount(), 5);
    b->SetOpen(false);
    // A closed item counts what opening it would show, as a negative number. Its two children
    // therefore vanish from the root's count, which falls from 5 to 3.
    EXPECT_EQ(b->GetOpenCount(), -2);
    EXPECT_EQ(root.GetOpenCount(), 3);
    EXPECT_EQ(a->GetNext(), b.get());
    EXPECT_EQ(b1->GetParent(), b.get());
    EXPECT_EQ(root.FindChildIndex(c.get()), 2);
    // b1 is a grandchild and not in the root's list. For an item that is not found the result is
    // the number of children, here 3, and not a negative value.
    EXPECT_EQ(root.FindChildIndex(b1.get()), 3);

    // Equal titles: the one added last is found.
    RUV::CObjectPtr<COutlineItem> const twin(Item("a"));
    root.InsertChild(1, twin.get());
    CTextString title("a");
    EXPECT_EQ(root.FindChild(title), twin.get());
    EXPECT_EQ(a->GetNext(), twin.get());
    EXPECT_EQ(twin->GetNext(), b.get());
    // Index 1 is the twin. It leaves the list, loses its parent, and the links close again from a
    // to b; the handle keeps the object alive for the checks that follow.
    root.DeleteChild(1);
    EXPECT_EQ(twin->GetParent(), nullptr);
    EXPECT_EQ(a->GetNext(), b.get());
    EXPECT_EQ(root.FindChild(title), nullptr) << "the deleted child's title goes";
    // A renamed child is found by its new title, and never by its old one once deleted.
    c->SetTitle(PDF::CString("see"));
    CTextString see("see");
    EXPECT_EQ(root.FindChild(see), c.get());

    // Ancestors are marked up to the first closed one.
    root.SetModified(false);
    // The flags are cleared by hand, since the edits above have set them and would hide what the
    // next AddChild marks.
    b->SetModified(false);
    RUV::CObjectPtr<COutlineItem> const b1x(Item("b1x"));
    // The new grandchild changes the count of b1 and that of b, which goes from -2 to -3. The root
    // shows b as one closed line before and after, so its count stays at 3 and the marking may
    // stop at b.
    b1->AddChild(b1x.get());
    EXPECT_TRUE(b->IsModified());
    EXPECT_FALSE(root.IsModified()) << "b is closed: its parent's count does not change";

    // Caller errors change nothing.
    RUV::CObjectPtr<COutlineItem> const x(Item("x"));
    // With three children 9 and 7 lie outside the list, a null child is nothing to insert, and b
    // below itself would close a loop. The sizes 3 and 2 afterwards show that none of these calls
    // had an effect.
    root.InsertChild(9, x.get());
    root.InsertChild(0, nullptr);
    root.DeleteChild(7);
    b->AddChild(b.get());
    EXPECT_EQ(root.GetChildren().size(), 3);
    EXPECT_EQ(b->GetChildren().size(), 2);
}

TEST(Outline, StoredWithLinksAsQpdfReadsThem)
{
    CRecordingHandler handler;
    std::string const path = Scratch("stored.pdf");
    {
        CDocument document(&handler);
        ASSERT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr,
                                    nullptr, PDF::CString(), false));
        for (int i = 0; i < 3; ++i)
            pdfdoctest::AddPage(document);
        COutline* pRoot = document.GetOutlines();
        // Here the helper returns a counted handle, so the item is owned from the start. Pages are
        // named from 1 while Kids counts from 0. Reading the root's Kids directly works because
        // three pages fit flat under the root.
        auto Item = [&](std::string const& title, int nPage) {
            RUV::CObjectPtr<COutlineItem> p(new COutlineItem());
            p->SetTitle(PDF::CString(title.c_str()));
            CObjectPtr const pPage = document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(nPage - 1);
            p->SetDestination(Array({pPage, Name("Fit")}));
            return p;
        };
        auto one = Item("One", 1), two = Item("Two \xA9", 2), three = Item("Three", 3), sub = Item("Sub", 3);
        pRoot->AddChild(one.get());
        pRoot->AddChild(two.get());
        pRoot->AddChild(three.get());
        two->AddChild(sub.get());
        two->SetOpen(false);
        three->SetTextColor(PDF::CColor::CreateRgbColor(1, 0, 0));
        three->SetTextStyle(2);
        CObjectPtr const pObject(pRoot->Store(&document));
        ASSERT_TRUE(pObject->IsReference());
        // The test itself enters the stored root in the catalog; the second half of the test and
        // qpdf find the outline through this entry.
        document.GetCatalog()->AddEntry("Outlines", pObject);
        // One, Two and Three are visible. Sub lies below the closed Two and does not count for the
        // root.
        EXPECT_EQ(pObject->GetEntry("Count")->GetIntegerValue(), 3);
        // Storing the root went down to its changed children and cleared their flags, so a second
        // Store would have nothing to write for them.
        EXPECT_FALSE(three->IsModified());
        ASSERT_TRUE(document.Close()) << handler.Dump();
    }
    if (HavePeers()) {
        std::string out;
        EXPECT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
        EXPECT_EQ(QpdfWalk(path), "0|One|true|1\n0|Two \xC2\xA9|false|2\n1|Sub|true|3\n0|Three|true|3\n");
    }

    // Reopened for an update: delete the first item; the new first has no Prev and its
    // Next is the third, the root's First and Count follow.
    {
        CDocument document(&handler);
        // The stream is opened for reading and writing and the last argument is true, unlike in
        // the reading tests, because Close has to write the changes back to the same file.
        ASSERT_TRUE(document.Open(pdfdoctest::ReadWriteStream(path).get(), CTextString(), true));
        COutline* pRoot = document.GetOutlines();
        ASSERT_EQ(pRoot->GetChildren().size(), 3);
        COutlineItem* pThree = pRoot->GetLast();
        // Style and color were set on Three before the first save. Three color components show
        // that it came back as RGB.
        EXPECT_EQ(pThree->GetTextStyle(), 2);
        EXPECT_EQ(pThree->GetTextColor().m_nCount, 3);
        pRoot->DeleteChild(0);
        CObjectPtr const pObject(pRoot->Store(&document));
        // The pointer is taken after the deletion, so GetFirst is the former second item, whose
        // links in the file still named the deleted one until the Store above.
        COutlineItem* pTwo = pRoot->GetFirst();
        CObjectPtr const two(pTwo->GetObject());
        // A negative index means that the key is absent. A Prev entry left behind would lead
        // readers to the deleted item.
        EXPECT_LT(two->GetIndex("Prev"), 0);
        EXPECT_EQ(two->GetEntry("Next").get(), pThree->GetObject());
        EXPECT_EQ(CObjectPtr(pThree->GetObject())->GetEntry("Prev").get(), two.get());
        EXPECT_EQ(pObject->GetEntry("First").get(), two.get());
        // Two is closed and counts as one line, Three as another; Sub stays hidden, so the count
        // is 2.
        EXPECT_EQ(pObject->GetEntry("Count")->GetIntegerValue(), 2);
        // Only the item's own title changed: the unchanged root writes nothing, the item
        // writes its title.
        pTwo->SetTitle(PDF::CString("Renamed"));
        EXPECT_FALSE(pRoot->IsModified());
        pRoot->Store(&document);
        EXPECT_NE(Text(two->GetEntry("Title")), "Renamed");
        pTwo->Store(&document);
        EXPECT_EQ(Text(two->GetEntry("Title")), "Renamed");
        // The document is marked as changed before it is closed, because the file is read again
        // below and has to contain the edits.
        document.SetModified();
        ASSERT_TRUE(document.Close()) << handler.Dump();
    }
    if (HavePeers()) {
        std::string out;
        EXPECT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
        // Sub is still listed under the renamed item although it was not touched in this session:
        // rewriting the links of the parent must not lose the children below it.
        EXPECT_EQ(QpdfWalk(path), "0|Renamed|false|2\n1|Sub|true|3\n0|Three|true|3\n");
    }
}

TEST(Outline, UnloadingKeepsEveryChangedChild)
{
    CRecordingHandler handler;
    std::string const path = Scratch("unload.pdf");
    {
        CDocument document(&handler);
        ASSERT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr,
                                    nullptr, PDF::CString(), false));
        pdfdoctest::AddPage(document);
        COutline* pRoot = document.GetOutlines();
        // The handle in the loop is released at the end of each round. The items live on because
        // the parent holds a reference of its own.
        for (char const* sz : {"a", "b", "c", "d"}) {
            RUV::CObjectPtr<COutlineItem> const p(new COutlineItem());
            p->SetTitle(PDF::CString(sz));
            pRoot->AddChild(p.get());
        }
        // The first Store gives every item an object in the file. The edits after it are therefore
        // changes to stored items, apart from the inserted one, which has no object yet when the
        // children are unloaded.
        document.GetCatalog()->AddEntry("Outlines", CObjectPtr(pRoot->Store(&document)));

        // Middle children change, one is new: all of it survives unloading.
        pRoot->GetChildren()[1]->SetTitle(PDF::CString("B"));
        pRoot->GetChildren()[2]->SetTitle(PDF::CString("C"));
        RUV::CObjectPtr<COutlineItem> const inserted(new COutlineItem());
        inserted->SetTitle(PDF::CString("new"));
        pRoot->InsertChild(2, inserted.get());
        // Unloading has to write the changed and the new children first, as they are read again
        // from their objects afterwards.
        ASSERT_TRUE(pRoot->UnloadChildren());
        EXPECT_TRUE(pRoot->HasChildren());
        // The children are not loaded at this point, so 5 is the count held by the root: four
        // items and the inserted one.
        EXPECT_EQ(pRoot->GetOpenCount(), 5);
        std::string titles;
        for (int i = 0; i < pRoot->GetChildren().size(); ++i)
            titles += Title(pRoot->GetChildren()[i]) + " ";
        EXPECT_EQ(titles, "a B new C d ");
        // The second time nothing has changed since loading, and unloading has to succeed all the
        // same. The document is then closed with the children unloaded.
        ASSERT_TRUE(pRoot->UnloadChildren());
        ASSERT_TRUE(document.Close()) << handler.Dump();
    }
    if (HavePeers()) {
        std::string out;
        EXPECT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
        EXPECT_EQ(QpdfWalk(path), "0|a|true|0\n0|B|true|0\n0|new|true|0\n0|C|true|0\n0|d|true|0\n");
    }
}

TEST(Outline, HostileChainsEnd)
{
    CRecordingHandler handler;
    struct {
        char const* file;
        int nItems;  // in a whole walk
    } const cases[] = {
        {"first-self.pdf", 1},
        {"next-loop.pdf", 3},
        {"first-ancestor.pdf", 3},
        // 64 levels are loaded; the rest stays in the file.
        {"deep.pdf", COutline::c_nMaxDepth},
        // Thirty items leading to one shared chain: the chain's children load once.
        {"shared.pdf", -1},
    };
    for (auto const& c : cases) {
        CDocument document(&handler);
        ASSERT_TRUE(Open(document, Fixture(c.file)));
        auto const start = std::chrono::steady_clock::now();
        std::string const walk = Walk(document);
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound) << c.file;
        // Walk writes one line for each item, so the line breaks give the number of items visited.
        int const nItems = static_cast<int>(std::count(walk.begin(), walk.end(), '\n'));
        // A value of -1 asks for an upper bound only. With shared chains the exact number depends
        // on which parent loads the chain, but 3000 is far below what following it anew from every
        // item could reach.
        if (c.nItems >= 0)
            EXPECT_EQ(nItems, c.nItems) << c.file << "\n" << walk;
        else
            EXPECT_LT(nItems, 3000) << c.file;
        // Storing a changed hostile tree ends too.
        COutline* pRoot = document.GetOutlines();
        // Closing the root changes it, so that Store really has something to write. There is no
        // check behind the call: returning at all is the result.
        pRoot->SetOpen(false);
        pRoot->Store(&document);
    }

    // An item that is its own parent: marking its ancestors ends.
    CDocument document(&handler);
    ASSERT_TRUE(Open(document, Fixture("first-ancestor.pdf")));
    // Three steps down through First lead to C, which the file makes its own parent.
    COutlineItem* pC = document.GetOutlines()->GetFirst()->GetFirst()->GetFirst();
    ASSERT_NE(pC, nullptr);
    EXPECT_EQ(pC->GetParent(), pC);
    RUV::CObjectPtr<COutlineItem> const extra(new COutlineItem());
    // Adding a child marks the ancestors as changed, going from parent to parent. For C the next
    // parent is C again, so the step upwards must notice that it gets nowhere.
    pC->AddChild(extra.get());
    EXPECT_TRUE(pC->IsModified());
    // Closing C changes its count and so concerns the ancestors too; the call has to return here
    // as well.
    pC->SetOpen(false);
}

TEST(Outline, ItemsKeptBeyondTheirDocument)
{
    CRecordingHandler handler;
    // Both handles are declared outside the block so that they outlive the document, which is
    // destroyed at its end.
    RUV::CObjectPtr<COutlineItem> kept;
    RUV::CObjectPtr<COutline> root;
    {
        CDocument document(&handler);
        ASSERT_TRUE(Open(document, Fixture("next-loop.pdf")));
        root = document.GetOutlines();
        kept = root->GetChildren()[1];
        // A child that was never stored leaves unsaved changes in the tree when the document goes
        // away, the harder case for the clean-up.
        RUV::CObjectPtr<COutlineItem> const fresh(new COutlineItem());
        kept->AddChild(fresh.get());
        EXPECT_EQ(kept->GetDocument(), &document);
    }
    // The document is gone: the nodes forget it, and releasing them reaches nothing.
    EXPECT_EQ(kept->GetDocument(), nullptr);
    EXPECT_EQ(root->GetDocument(), nullptr);
    // Without a document there is nothing to store into; the call returns the object the item
    // already has.
    EXPECT_EQ(kept->Store(nullptr), kept->GetObject());
    // The root goes first while its child is still held. The child's link to its parent must not
    // keep the root alive, and has to be cleared, or it would point to a freed node.
    root = nullptr;
    EXPECT_EQ(kept->GetParent(), nullptr) << "the parent went with the root";
    kept = nullptr;
}

} // namespace
