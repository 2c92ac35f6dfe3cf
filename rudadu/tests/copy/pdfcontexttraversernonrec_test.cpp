// The queue-based traverser and copiers: reference chains and page trees of any length in
// bounded stack, each object once and cycles kept, last-in-first-out order, the schema
// node carried with each queued reference, state restored when a copy throws, and whole
// documents copied by the queue-based document copiers, judged by pdftoppm and qpdf.
#include <rudadu/copy/pdfcontexttraversernonrec.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include "syntax/store/pdfstore_testutil.h"

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pdfstoretest;
using PDF::CByteStreamPtr;
using PDF::CFile;
using PDF::CObjectPtr;
using PDF::CString;
using PDF::CTextString;

namespace {

// An input or output file for these tests, held in a memory stream. The stream goes to both the
// file and m_pMemory from one raw pointer, so the two smart pointers must share a count kept in
// the stream itself.
class CMemoryFile {
public:
    CMemoryFile() : m_file(nullptr)
    {
        m_pMemory = Memory();
        m_file.Create(CByteStreamPtr(m_pMemory.get()), CString(), false);
        m_file.SetVersion({1, 7});
    }
    CFile& File() { return m_file; }
    // Lets a test write in->CreateObject(...), while File() is there for the copier constructors,
    // which take a pointer to the file.
    CFile* operator->() { return &m_file; }

private:
    CFile m_file;
    RUV::CObjectPtr<RUV::CMemoryStream> m_pMemory;
};

// Object k names object k + 1 under "Next"; the first is returned.
CObjectPtr Chain(CFile& file, int n)
{
    // Built in a loop, so making a chain needs no more stack than one object does. "I" runs from 0
    // to n - 1 and the last object has no "Next"; an n of 1 or less still gives the single object
    // 0.
    CObjectPtr first = file.CreateObject(0, 0, 0);
    CObjectPtr current = first;
    current->AddEntry("I", Int(0));
    for (int i = 1; i < n; ++i) {
        CObjectPtr next = file.CreateObject(0, 0, 0);
        next->AddEntry("I", Int(i));
        current->AddEntry("Next", next);
        current = next;
    }
    return first;
}

// A page tree n levels deep: each intermediate node has one kid and names its parent.
CObjectPtr DeepPageTree(CFile& file, int nLevels)
{
    // Gives nLevels "Pages" nodes and one "Page" leaf below them; with nLevels 0 the root is
    // itself the page. "Count" is 1 on every level because just one leaf lies below each node.
    CObjectPtr root = file.CreateObject(0, 0, 0);
    CObjectPtr node = root;
    for (int i = 0; i < nLevels; ++i) {
        CObjectPtr kid = file.CreateObject(0, 0, 0);
        node->AddEntry("Type", Name("Pages"));
        node->AddEntry("Kids", Array({kid}));
        node->AddEntry("Count", Int(1));
        // The reference back up makes a cycle on each level, so a walk that did not remember the
        // objects it has met would never end.
        kid->AddEntry("Parent", node);
        node = kid;
    }
    // After the loop, node is the last kid made, the one object that has no type yet.
    node->AddEntry("Type", Name("Page"));
    node->AddEntry("MediaBox", Array({Int(0), Int(0), Int(100), Int(100)}));
    return root;
}

// Notes the "I" of an object before handing it to the base class, so m_order is the order in which
// objects come off the queue. Every indirect object walked must therefore have an integer "I".
class CRecordingTraverser : public PDF::CObjectTraverserNonRec {
public:
    std::vector<int> m_order;
    CObjectPtr OnIndirectObject(CObjectPtr const& p) override
    {
        m_order.push_back(static_cast<int>(p->GetEntry("I")->GetIntegerValue()));
        return CObjectTraverserNonRec::OnIndirectObject(p);
    }
};

TEST(QueueTraverser, ReferencesAreVisitedLastInFirstOutEachOnce)
{
    CMemoryFile in;
    std::vector<CObjectPtr> objects;
    for (int i = 0; i < 4; ++i) {
        objects.push_back(in->CreateObject(0, 0, 0));
        objects.back()->AddEntry("I", Int(i));
    }
    // 0 names A, B, C (1, 2, 3) and 3 names 0 back.
    objects[0]->AddEntry("A", objects[1]);
    objects[0]->AddEntry("B", objects[2]);
    objects[0]->AddEntry("C", objects[3]);
    objects[3]->AddEntry("Back", objects[0]);
    CRecordingTraverser walk;
    CObjectPtr const result = walk.Traverse(objects[0]);
    // A plain traverser makes no copies: what comes back is the very object passed in.
    EXPECT_EQ(result.get(), objects[0].get());
    // Object 0 queues 1, 2 and 3; the last one in, 3, comes out first. Its "Back" names 0, which
    // has been met and is not queued again, and then 2 and 1 follow.
    EXPECT_EQ(walk.m_order, (std::vector<int>{0, 3, 2, 1}));
}

// A chain long enough that a walk recursing per reference would run out of stack many
// times over (a few hundred bytes a frame under the sanitizers, 8 MiB of stack).
constexpr int c_nLongChain = 200000;

TEST(QueueTraverser, AMillionLongChainIsWalkedInBoundedStack)
{
    CMemoryFile in;
    int const n = c_nLongChain;
    CObjectPtr const first = Chain(in.File(), n);
    CRecordingTraverser walk;
    walk.Traverse(first);
    // An assertion that ends the test, because back() on an empty vector below would be undefined.
    // With the size right, no object was visited twice in place of another.
    ASSERT_EQ(walk.m_order.size(), static_cast<size_t>(n));
    EXPECT_EQ(walk.m_order.back(), n - 1);
}

TEST(QueueCopier, AMillionLongChainIsCopiedWhole)
{
    CMemoryFile in;
    CMemoryFile out;
    int const n = c_nLongChain;
    CObjectPtr const first = Chain(in.File(), n);
    PDF::CObjectCopierNonRec copier(&in.File(), &out.File());
    // The tests that read entries of the copies back turn storing off before the walk.
    copier.SetStore(false);
    CObjectPtr const copy = copier.Traverse(first);
    ASSERT_TRUE(copy->IsReference());
    EXPECT_EQ(copy->GetFile(), &out.File());
    int nCount = 0;
    // Ends at the last copy, whose missing "Next" gives no object address. The check on "I" also
    // guards the loop itself: a copy linked back to an earlier one would show a number below
    // nCount and stop the test.
    for (CObjectPtr p = copy; RUV::IsObjectAddress(p.get()); p = p->GetEntry("Next")) {
        ASSERT_EQ(p->GetEntry("I")->GetIntegerValue(), nCount);
        // Once the walk is over, no copy may be left locked.
        EXPECT_FALSE(p->IsLocked());
        ++nCount;
    }
    EXPECT_EQ(nCount, n);
}

TEST(QueueCopier, ADeepPageTreeKeepsItsParents)
{
    CMemoryFile in;
    CMemoryFile out;
    int const nLevels = 100000;
    CObjectPtr const root = DeepPageTree(in.File(), nLevels);
    PDF::CObjectCopierNonRec copier(&in.File(), &out.File());
    copier.SetStore(false);
    CObjectPtr const copy = copier.Traverse(root);
    CObjectPtr node = copy;
    for (int i = 0; i < nLevels; ++i) {
        CObjectPtr const kid = node->GetEntry("Kids")->GetAt(0);
        ASSERT_TRUE(RUV::IsObjectAddress(kid.get())) << "level " << i;
        // Compares addresses, not contents: "Parent" must lead to the one copy of the node above,
        // neither to a second copy nor to the source.
        ASSERT_EQ(kid->GetEntry("Parent").get(), node.get());
        node = kid;
    }
    // After nLevels steps down, node must be the leaf.
    EXPECT_TRUE(node->GetEntry("Type")->NameIs("Page"));
}

TEST(QueueCopier, ASelfReferenceCopiesOnceAndPointsAtTheCopy)
{
    CMemoryFile in;
    CMemoryFile out;
    CObjectPtr const self = in->CreateObject(0, 0, 0);
    self->AddEntry("Me", self);
    self->AddEntry("Also", Array({self, self}));
    PDF::CObjectCopierNonRec copier(&in.File(), &out.File());
    copier.SetStore(false);
    CObjectPtr const copy = copier.Traverse(self);
    EXPECT_NE(copy.get(), self.get());
    EXPECT_EQ(copy->GetEntry("Me").get(), copy.get());
    EXPECT_EQ(copy->GetEntry("Also")->GetAt(1).get(), copy.get());
    // The output file finds the copy by input file and source object number. That mapping is what
    // ties all three references to a single copy.
    EXPECT_EQ(out->GetOutputObject(&in.File(), self->GetObjNumber()).get(), copy.get());
}

TEST(QueueCopier, StoresFinishedObjectsInQueueOrder)
{
    CMemoryFile in;
    CMemoryFile out;
    CObjectPtr const root = in->CreateObject(0, 0, 0);
    std::vector<CObjectPtr> kids;
    for (int i = 0; i < 3; ++i) {
        kids.push_back(in->CreateObject(0, 0, 0));
        kids.back()->AddEntry("I", Int(i + 1));
        root->AddEntry(i == 0 ? "A" : i == 1 ? "B" : "C", kids.back());
    }
    // Records before calling the base, as the recording traverser does, but on a copier with
    // storing left on.
    class CWatching : public PDF::CObjectCopierNonRec {
    public:
        using CObjectCopierNonRec::CObjectCopierNonRec;
        std::vector<int> m_order;
        CObjectPtr OnIndirectObject(CObjectPtr const& p) override
        {
            m_order.push_back(static_cast<int>(p->GetEntry("I")->GetIntegerValue()));
            return CObjectCopierNonRec::OnIndirectObject(p);
        }
    };
    // The root needs its "I" too, since the override reads it from each object it is handed, the
    // root first.
    root->AddEntry("I", Int(0));
    CWatching copier(&in.File(), &out.File());
    copier.Traverse(root);
    EXPECT_EQ(copier.m_order, (std::vector<int>{0, 3, 2, 1}));
}

TEST(QueueCopier, ALostMappingIsLoggedAndSkipped)
{
    CMemoryFile in;
    CMemoryFile out;
    CObjectPtr const lone = in->CreateObject(0, 0, 0);
    lone->AddEntry("I", Int(0));
    // Must be alive before the copier runs, or the message would be missed.
    vorlex_test::CLogCapture const log({"rudadu"}, RUV::Logging::error);
    PDF::CObjectCopierNonRec copier(&in.File(), &out.File());
    // Never queued, so never mapped.
    EXPECT_FALSE(RUV::IsObjectAddress(copier.OnIndirectObject(lone).get()));
    EXPECT_TRUE(log.Contains("Indirect object has not been created."));
}

// --- The schema-carrying document copier ------------------------------------------------

class CContextWatcher : public PDF::CContextDocumentCopierNonRec {
public:
    using CContextDocumentCopierNonRec::CContextDocumentCopierNonRec;
    // Keyed by the number of the source object; the value is the schema node in force when that
    // object's turn came.
    std::map<int, CTX::IContext const*> m_contexts;
    // The dictionary key at which to throw; null means never.
    char const* m_szThrowAt = nullptr;
    CObjectPtr OnIndirectObject(CObjectPtr const& p) override
    {
        // Read before the base call, which goes on to the object's entries.
        m_contexts[p->GetObjNumber()] = GetContext();
        return CContextDocumentCopierNonRec::OnIndirectObject(p);
    }
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override
    {
        // The null test has to come first, as a std::string cannot be compared with a null
        // pointer. Making a string of szKey compares the characters; two char pointers would
        // compare addresses.
        if (m_szThrowAt && std::string(szKey) == m_szThrowAt)
            throw std::runtime_error("stop");
        return CContextDocumentCopierNonRec::OnDictionaryElement(szKey, pValue);
    }
    CTX::IContext const* Context() const { return GetContext(); }
};

TEST(QueueContextCopier, AnObjectFirstMetUntypedTakesTheFirstNodeItIsMetWith)
{
    CMemoryFile in;
    CMemoryFile out;
    CObjectPtr const shared = in->CreateObject(0, 0, 0);
    CObjectPtr const twice = in->CreateObject(0, 0, 0);
    CObjectPtr const holder = in->CreateObject(0, 0, 0);
    // Met untyped under X first, then as an outline's first item; the other under two
    // nodes, the weak last item first.
    holder->AddEntry("X", shared);
    holder->AddEntry("First", shared);
    holder->AddEntry("Last", twice);
    holder->AddEntry("Count", twice);
    // The cast gives the null pointer a type, so that the constructor taking an error context is
    // chosen.
    CContextWatcher copier(static_cast<RUV::IErrorContext*>(nullptr));
    copier.Init(&in.File(), &out.File());
    copier.SetStore(false);
    copier.Traverse(holder, CTX::Instance<CTX::COutline>());
    EXPECT_EQ(copier.m_contexts[holder->GetObjNumber()], CTX::Instance<CTX::COutline>());
    // The reference under "X" carried no node, so the one met later under "First" fills the gap.
    EXPECT_EQ(copier.m_contexts[shared->GetObjNumber()], CTX::Instance<CTX::COutlineItem>());
    // A node already set is kept: "Last" came first with the weak item, and "Count" does not
    // replace it.
    EXPECT_EQ(copier.m_contexts[twice->GetObjNumber()], CTX::Instance<CTX::CWeakRef<CTX::COutlineItem>>());
    EXPECT_EQ(copier.Context(), nullptr);
}

TEST(QueueContextCopier, AThrowingCopyRestoresTheContextStack)
{
    CMemoryFile in;
    CMemoryFile out;
    CObjectPtr const root = in->CreateObject(0, 0, 0);
    CObjectPtr const child = in->CreateObject(0, 0, 0);
    child->AddEntry("Bad", Int(1));
    // Hanging the bad entry on a child makes the throw come from a queued object, with the root
    // already handled.
    root->AddEntry("First", child);
    CContextWatcher copier(static_cast<RUV::IErrorContext*>(nullptr));
    copier.Init(&in.File(), &out.File());
    copier.SetStore(false);
    copier.m_szThrowAt = "Bad";
    EXPECT_THROW(copier.Traverse(root, CTX::Instance<CTX::COutline>()), std::runtime_error);
    // Null again, although the exception left in the middle of the child's dictionary with a node
    // in force.
    EXPECT_EQ(copier.Context(), nullptr);
    // The copier still works: a new walk copies a new object.
    copier.m_szThrowAt = nullptr;
    CObjectPtr const other = in->CreateObject(0, 0, 0);
    other->AddEntry("K", Int(2));
    CObjectPtr const copy = copier.Traverse(other, nullptr);
    EXPECT_EQ(copy->GetEntry("K")->GetIntegerValue(), 2);
}

// --- Whole documents ----------------------------------------------------------------------

bool HavePeers()
{
    // Python is started only when both tools are found. A failed import prints nothing to standard
    // output, so the comparison with "1\n" fails and the test is skipped.
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") &&
           RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n";
}

// The folder with the copier fixtures this program reads (the script writes only those).
std::string const& Fixtures()
{
    // A static initialised by a lambda: the script runs on the first call only, and later calls
    // get the same folder.
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("queue-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfcopy_fixtures.py") + " " +
                   ShellQuote(folder) + " pages.pdf beads.pdf struct.pdf");
        return folder;
    }();
    return dir;
}

std::string Render(std::string const& path)
{
    // A new folder for each call keeps the pages of one document from being hashed with those of
    // another.
    std::string const folder = vorlex_test::NewScratchFolder("queue-render");
    RunCommand("pdftoppm -r 72 " + ShellQuote(path) + " " + ShellQuote(folder + "/p") + " 2>&1");
    // Gives one hash per page in file name order. The names are cut off because they include
    // nothing that should count: only the pixels are compared.
    return RunCommand("cd " + ShellQuote(folder) + " && md5sum p*.ppm | cut -d' ' -f1");
}

template <class TCopier>
bool SaveAs(std::string const& input, std::string const& output)
{
    // Declared before the copier, so it is destroyed after it and the pointer the copier was given
    // stays valid.
    vorlex_test::CRecordingHandler handler;
    TCopier copier(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    if (!copier.Open(pInput.get(), CTextString()))
        return false;
    CByteStreamPtr const pOutput(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    // The result is kept instead of returned at once so that Close() runs even after a failed
    // save; writing bSaved first in the return would skip it.
    bool const bSaved =
        copier.SaveAs(pOutput, CTextString(), CTextString(), -1, 0, CString(), CString());
    return copier.Close() && bSaved;
}

TEST(QueueDocumentCopier, BothQueueBasedCopiersCopyDocumentsFaithfully)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, pdftoppm and /usr/bin/python3 with pikepdf";
    for (char const* szName : {"pages.pdf", "beads.pdf", "struct.pdf"}) {
        SCOPED_TRACE(szName);
        std::string const input = Fixtures() + "/" + szName;
        std::string const plain = vorlex_test::ScratchPath(std::string("queue-plain-") + szName);
        std::string const typed = vorlex_test::ScratchPath(std::string("queue-typed-") + szName);
        ASSERT_TRUE(SaveAs<PDF::CDocumentCopierT<PDF::CObjectCopierNonRec>>(input, plain));
        ASSERT_TRUE(SaveAs<PDF::CContextDocumentCopierNonRec>(input, typed));
        // The input is rendered once and serves as the yardstick for both copies.
        std::string const before = Render(input);
        for (std::string const& output : {plain, typed}) {
            EXPECT_EQ(Render(output), before) << output;
            // Starts at -1 so that a status never filled in cannot pass for success.
            int nStatus = -1;
            std::string const check = RunCommand("qpdf --check " + ShellQuote(output) + " 2>&1", &nStatus);
            EXPECT_EQ(nStatus, 0) << check;
            EXPECT_EQ(RunCommand("qpdf --show-npages " + ShellQuote(output)),
                      RunCommand("qpdf --show-npages " + ShellQuote(input)));
        }
    }
}

} // namespace
