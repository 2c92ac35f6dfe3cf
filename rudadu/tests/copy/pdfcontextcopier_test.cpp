// The schema-guided document copier, the context content copier and the context
// document traverser: outline loops and closed items, bead rings, object-stream
// categories by kind, the three signature modes (pdfsig, pdftoppm), structure references
// pruned without holes, catalog entries the output has kept, forms copied once and nested
// forms bounded, and whole documents copied by both schema-guided copiers (pdftoppm,
// qpdf --check, pdfinfo -struct, qpdf --show-xref).
#include <rudadu/copy/pdfcontextcopier.h>
#include <rudadu/copy/pdfcontexttraversernonrec.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include "syntax/store/pdfstore_testutil.h"

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace pdfstoretest;
using PDF::CByteStreamPtr;
using PDF::CFile;
using PDF::CObjectPtr;
using PDF::CString;
using PDF::CTextString;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// An empty PDF 1.7 file over a memory stream, ready to take objects. The tests use a pair of them
// as the input and output of a copier and inspect the objects without going through a disk file.
class CMemoryFile {
public:
    explicit CMemoryFile(bool bCompressed = false) : m_file(nullptr)
    {
        m_pMemory = Memory();
        m_file.Create(CByteStreamPtr(m_pMemory.get()), CString(), bCompressed);
        m_file.SetVersion({1, 7});
    }
    CFile& File() { return m_file; }
    CFile* operator->() { return &m_file; }

private:
    CFile m_file;
    RUV::CObjectPtr<RUV::CMemoryStream> m_pMemory;
};

// A copier bound to two in-memory files, nothing written until asked.
class CBoundCopier : public PDF::CContextDocumentCopier {
public:
    // Init binds the two files directly, where the whole-document tests go through Open and
    // SaveAs. Traverse can then be called on a single object with a chosen schema node. The copier
    // gets pointers to the files, so the tests declare both files before it.
    CBoundCopier(CFile& in, CFile& out) : CContextDocumentCopier(static_cast<RUV::IErrorContext*>(nullptr))
    {
        Init(&in, &out);
        SetStore(false);
        SetObjStmAggressive(true);
    }
};

// Makes an outline item as an indirect object with a title alone. The caller adds the links, which
// lets each test build its own broken tree.
CObjectPtr Item(CFile& file, char const* szTitle)
{
    CObjectPtr const p = file.CreateObject(0, 0, 0);
    p->AddEntry("Title", Str(szTitle));
    return p;
}

// Collects the chain of items along Next and checks that each one names pParent as its parent.
std::vector<CObjectPtr> Children(CObjectPtr const& pParent, CObjectPtr const& pFirst)
{
    std::vector<CObjectPtr> children;
    // The limit of 100 ends the walk if a copy still contains a loop. The test then fails on the
    // number of children instead of hanging.
    for (CObjectPtr p = pFirst; RUV::IsObjectAddress(p.get()) && children.size() < 100; p = p->GetEntry("Next")) {
        children.push_back(p);
        EXPECT_EQ(p->GetEntry("Parent").get(), pParent.get());
    }
    return children;
}

TEST(ContextCopier, AnOutlineLoopIsCutOnceWithConsistentLinks)
{
    CMemoryFile in;
    CMemoryFile out;
    CObjectPtr const root = in->CreateObject(0, 0, 0);
    std::vector<CObjectPtr> items{Item(in.File(), "a"), Item(in.File(), "b"), Item(in.File(), "c")};
    root->AddEntry("Type", Name("Outlines"));
    root->AddEntry("First", items[0]);
    root->AddEntry("Last", items[2]);
    // Deliberately wrong: the root has three items, and the copy must state 3.
    root->AddEntry("Count", Int(17));
    for (int i = 0; i < 3; ++i)
        items[i]->AddEntry("Parent", root);
    items[0]->AddEntry("Next", items[1]);
    items[1]->AddEntry("Next", items[2]);
    // Back to the first: a ring.
    items[2]->AddEntry("Next", items[0]);
    // The third item names the first as its predecessor, where the second would be right, so the
    // copier cannot simply take over Prev.
    items[2]->AddEntry("Prev", items[0]);
    // The capture has to be in place before the traversal, which is when the loop is reported.
    vorlex_test::CLogCapture const log({"rudadu"}, RUV::Logging::info);
    CBoundCopier copier(in.File(), out.File());
    // The schema node passed in makes the copier treat the dictionary as an outline; the object's
    // own keys do not decide that here.
    CObjectPtr const copy = copier.Traverse(root, CTX::Instance<CTX::COutline>());
    ASSERT_TRUE(copy->IsDictionary());
    std::vector<CObjectPtr> const children = Children(copy, copy->GetEntry("First"));
    ASSERT_EQ(children.size(), 3u);
    // All links come out rebuilt for the order a, b, c: Last is the third item, which has no Next,
    // and its Prev is the second item instead of the first.
    EXPECT_EQ(copy->GetEntry("Last").get(), children[2].get());
    EXPECT_EQ(copy->GetEntry("Count")->GetIntegerValue(), 3);
    EXPECT_FALSE(RUV::IsObjectAddress(children[2]->GetEntry("Next").get()));
    EXPECT_EQ(children[2]->GetEntry("Prev").get(), children[1].get());
    EXPECT_FALSE(RUV::IsObjectAddress(children[0]->GetEntry("Prev").get()));
    // The message names the item at which the ring closes, here the first one.
    std::string const message = "Loop detected in outline tree for obj " + std::to_string(items[0]->GetObjNumber());
    int nLoops = 0;
    for (std::string const& m : log.Messages())
        nLoops += m == message;
    EXPECT_EQ(nLoops, 1);
    // The schema node set for the traversal must be gone afterwards, or a later call would start
    // in the wrong context.
    EXPECT_EQ(copier.GetContext(), nullptr);
}

TEST(ContextCopier, AClosedItemWithThreeChildrenCopiesWithCountMinusThree)
{
    CMemoryFile in;
    CMemoryFile out;
    CObjectPtr const root = in->CreateObject(0, 0, 0);
    CObjectPtr const top = Item(in.File(), "top");
    // The three kids have no Parent entry in the input. Children expects one in the copy, so the
    // copier has to set it.
    std::vector<CObjectPtr> kids{Item(in.File(), "1"), Item(in.File(), "2"), Item(in.File(), "3")};
    root->AddEntry("First", top);
    top->AddEntry("Parent", root);
    top->AddEntry("First", kids[0]);
    // A wrong Last and Count in the input: both are recomputed.
    top->AddEntry("Last", kids[0]);
    // The negative sign marks the item as closed and is kept. The amount is counted anew, so -1
    // becomes -3 for the three children.
    top->AddEntry("Count", Int(-1));
    kids[0]->AddEntry("Next", kids[1]);
    kids[1]->AddEntry("Next", kids[2]);
    CBoundCopier copier(in.File(), out.File());
    CObjectPtr const copy = copier.Traverse(root, CTX::Instance<CTX::COutline>());
    CObjectPtr const item = copy->GetEntry("First");
    EXPECT_EQ(item->GetEntry("Count")->GetIntegerValue(), -3);
    std::vector<CObjectPtr> const children = Children(item, item->GetEntry("First"));
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(item->GetEntry("Last").get(), children[2].get());
    // A closed child does not add its children to the open count of the root.
    EXPECT_EQ(copy->GetEntry("Count")->GetIntegerValue(), 1);
}

TEST(ContextCopier, BeadRingsCloseAndABrokenRingEndsWithoutN)
{
    CMemoryFile in;
    CMemoryFile out;
    // Builds a thread and n beads that point back to it through T, without linking the beads to
    // each other. The last number of R is 10 + i, so each bead can be recognised in the copy.
    auto const ring = [&](int n) {
        CObjectPtr const thread = in->CreateObject(0, 0, 0);
        std::vector<CObjectPtr> beads;
        for (int i = 0; i < n; ++i) {
            beads.push_back(in->CreateObject(0, 0, 0));
            beads.back()->AddEntry("T", thread);
            beads.back()->AddEntry("R", Array({Int(0), Int(0), Int(10), Int(10 + i)}));
        }
        thread->AddEntry("F", beads[0]);
        return std::make_pair(thread, beads);
    };
    auto [closed, a] = ring(3);
    // Three N links close this ring. No bead has a V entry, so the backward links expected below
    // have to be made by the copier.
    a[0]->AddEntry("N", a[1]);
    a[1]->AddEntry("N", a[2]);
    a[2]->AddEntry("N", a[0]);
    auto [broken, b] = ring(3);
    b[0]->AddEntry("N", b[1]);
    b[1]->AddEntry("N", b[2]);
    // Back to the second bead, never to the first.
    b[2]->AddEntry("N", b[1]);
    // One copier handles both threads in turn, so state left over from the closed ring would show
    // in the broken one.
    CBoundCopier copier(in.File(), out.File());
    for (auto const& [thread, beads] : {std::make_pair(closed, a), std::make_pair(broken, b)}) {
        CObjectPtr const copy = copier.Traverse(thread, CTX::Instance<CTX::CThread>());
        CObjectPtr const first = copy->GetEntry("F");
        ASSERT_TRUE(first->IsDictionary());
        std::vector<CObjectPtr> chain;
        // Follows N at most ten times. The limit ends the walk on a ring that does not lead back
        // to the first bead, which is the fault built into the second thread.
        for (CObjectPtr p = first; RUV::IsObjectAddress(p.get()) && chain.size() < 10; p = p->GetEntry("N")) {
            chain.push_back(p);
            EXPECT_EQ(p->GetEntry("T").get(), copy.get());
            // Checked after the bead is stored, so a closed ring gives three beads and the first
            // is not counted again.
            if (p->GetEntry("N").get() == first.get())
                break;
        }
        ASSERT_EQ(chain.size(), 3u);
        EXPECT_EQ(chain[1]->GetEntry("V").get(), chain[0].get());
        EXPECT_EQ(chain[2]->GetEntry("V").get(), chain[1].get());
        // Confirms that the order is kept: the third bead was made with i = 2, so its rectangle
        // ends in 12.
        EXPECT_EQ(chain[2]->GetEntry("R")->GetAt(3)->GetIntegerValue(), 12);
        if (thread.get() == closed.get()) {
            EXPECT_EQ(chain[2]->GetEntry("N").get(), first.get());
            // In a closed ring the first bead's backward link leads to the last bead, as the N of
            // the last leads to the first.
            EXPECT_EQ(first->GetEntry("V").get(), chain[2].get());
        } else {
            // The link to the second bead is dropped, not redirected, so a reader following the
            // copied thread comes to an end.
            EXPECT_FALSE(RUV::IsObjectAddress(chain[2]->GetEntry("N").get()));
        }
        for (CObjectPtr const& p : chain)
            EXPECT_FALSE(p->IsLocked());
    }
}

TEST(ContextCopier, NewObjectsTakeTheCategoryOfTheirKind)
{
    // Pairs a schema node with the object stream category that a copy made under that node must
    // get.
    struct SCase {
        char const* szName;
        CTX::IContext const* pNode;
        int nCategory;
    };
    // Several kinds share a number: annotations, resources, graphics states, patterns and fonts
    // are all 6, while outline items, actions and name trees are 1. Objects with equal numbers may
    // be stored together.
    SCase const cases[] = {
        {"annotation", CTX::Instance<CTX::CLinkAnnot>(), 6},
        {"outline item", CTX::Instance<CTX::COutlineItem>(), 1},
        {"action", CTX::Instance<CTX::CAction>(), 1},
        {"name tree", CTX::Instance<CTX::CDestinationsNameTree>(), 1},
        {"viewer preferences", CTX::Instance<CTX::CViewerPreferences>(), 3},
        {"form", CTX::Instance<CTX::CAcroForm>(), 4},
        {"resources", CTX::Instance<CTX::CResources>(), 6},
        {"graphics state", CTX::Instance<CTX::CExtGState>(), 6},
        {"shading pattern", CTX::Instance<CTX::CShadingPattern>(), 6},
        {"font", CTX::Instance<CTX::CType1Font>(), 6},
        {"structure element", CTX::Instance<CTX::CStructElem>(), 7},
        {"names", CTX::Instance<CTX::CNames>(), 8},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // Each case has its own files and copier, so neither a copy nor a category from an earlier
        // case can affect it.
        CMemoryFile in;
        CMemoryFile out(true);
        CObjectPtr const object = in->CreateObject(0, 0, 0);
        CObjectPtr const inner = in->CreateObject(0, 0, 0);
        inner->AddEntry("Anything", Int(1));
        // The type name matches none of the nodes. The category can therefore come from the node
        // passed to Traverse alone, and not from looking at the dictionary.
        object->AddEntry("Type", Name("Thing"));
        // An entry the node does not type: its object inherits the category.
        object->AddEntry("ZZPrivate", inner);
        CBoundCopier copier(in.File(), out.File());
        CObjectPtr const copy = copier.Traverse(object, c.pNode);
        ASSERT_TRUE(RUV::IsObjectAddress(copy.get()));
        EXPECT_EQ(copy->GetObjStmCategory(), c.nCategory);
        EXPECT_EQ(copy->GetEntry("ZZPrivate")->GetObjStmCategory(), c.nCategory);
        // The category is in force during the traversal and must be back at none afterwards;
        // otherwise the next object would inherit it.
        EXPECT_EQ(copier.GetCategory(), PDF::eObjStmCategoryNone);
    }
}

TEST(ContextCopier, FilterAndDecodeParmsAreSpecializedByKind)
{
    CObjectPtr const name = Name("FlateDecode");
    CObjectPtr const names = Array({Name("ASCIIHexDecode"), Name("FlateDecode")});
    using TFilter = CTX::CAltType<CTX::CFilter, CTX::CFilterArray>;
    using TParms = CTX::CAltType<CTX::CDecodeParms, CTX::CDecodeParmsArray>;
    // The object decides between the two alternatives: a name selects the single filter, an array
    // the list of filters. The nodes are compared by address, which works because Instance gives
    // one shared node per type.
    EXPECT_EQ(CTX::CSpecializer<TFilter>::Specialize(name.get()), CTX::Instance<CTX::CFilter>());
    EXPECT_EQ(CTX::CSpecializer<TFilter>::Specialize(names.get()), CTX::Instance<CTX::CFilterArray>());
    // Without an object there is nothing to choose by, so the result is null and neither
    // alternative serves as a default.
    EXPECT_EQ(CTX::CSpecializer<TFilter>::Specialize(nullptr), nullptr);
    EXPECT_EQ(CTX::CSpecializer<TParms>::Specialize(nullptr), nullptr);
    CObjectPtr const parms(new PDF::CDictionaryObject());
    EXPECT_EQ(CTX::CSpecializer<TParms>::Specialize(parms.get()), CTX::Instance<CTX::CDecodeParms>());
    // The array is a temporary that lives until the end of the full expression, so the raw pointer
    // stays valid for the duration of the call.
    EXPECT_EQ(CTX::CSpecializer<TParms>::Specialize(Array({parms}).get()), CTX::Instance<CTX::CDecodeParmsArray>());
}

// --- Whole documents ----------------------------------------------------------------------

bool HavePeers()
{
    // The last check runs the interpreter that Fixture and Inspect call by its full path, since
    // another Python on the machine might lack the module. Its error output is discarded, so a
    // failed import gives a text other than "1".
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("pdfsig") &&
           vorlex_test::HaveTool("mutool") &&
           vorlex_test::HaveTool("pdfinfo") &&
           RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n";
}

// A fixture by name, written on first use by the script that knows it: each test runs in
// a process of its own and needs a few of them only.
std::string Fixture(std::string const& name)
{
    // Static, so all calls within one process share the folder and a fixture made once is found
    // again.
    static std::string const folder = vorlex_test::NewScratchFolder("context-fixtures");
    std::string const path = folder + "/" + name;
    if (access(path.c_str(), R_OK) == 0)
        return path;
    // These five names belong to the script written for this test; the other names are known to
    // the script of the copy tests. A new fixture of this test has to be added here as well as to
    // the script.
    bool const bOwn = name == "signed.pdf" || name == "struct.pdf" || name == "pattern.pdf" || name == "forms.pdf" ||
                      name == "chain.pdf";
    std::string const script = bOwn ? "/pdfcontextcopier_fixtures.py" : "/pdfcopy_fixtures.py";
    RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + script) + " " + ShellQuote(folder) + " " +
               ShellQuote(name));
    return path;
}

// Turns a document into one checksum per page, a line each, at one pixel per point. Comparing two
// results checks the number of pages, their order and their pixels at once.
std::string Render(std::string const& path)
{
    // A new folder for each call, because the checksum is taken over all page images found there
    // and images of an earlier document would be counted too.
    std::string const folder = vorlex_test::NewScratchFolder("context-render");
    RunCommand("pdftoppm -r 72 " + ShellQuote(path) + " " + ShellQuote(folder + "/p") + " 2>&1");
    return RunCommand("cd " + ShellQuote(folder) + " && md5sum p*.ppm | cut -d' ' -f1");
}

// A Python expression over the pikepdf document "pdf", printed.
std::string Inspect(std::string const& path, std::string const& expression)
{
    // The second pair of parentheses turns an expression with commas into a tuple, so several
    // values come back in one line, as in "(True, 2, True)". The printed line ends in a line
    // break, which the expected texts contain as well.
    std::string const script = "import pikepdf\npdf = pikepdf.open(" + ShellQuote(path) + ")\nprint((" + expression + "))\n";
    std::string const file = vorlex_test::ScratchPath("context_query.py");
    vorlex_test::WriteFile(file, script);
    // Python's errors go into the result, so a failing expression shows its message in the
    // comparison that fails.
    return RunCommand("/usr/bin/python3 " + ShellQuote(file) + " 2>&1");
}

// Copies a document from file to file with the given copier type. The configure function runs
// before Open, so the settings are in place before anything is read.
template <class TCopier, class F>
bool SaveAs(std::string const& input, std::string const& output, F&& configure)
{
    // Declared before the copier, which keeps its address, so it is destroyed after it.
    vorlex_test::CRecordingHandler handler;
    TCopier copier(&handler);
    configure(copier);
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    if (!copier.Open(pInput.get(), CTextString()))
        return false;
    CByteStreamPtr const pOutput(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    bool const bSaved = copier.SaveAs(pOutput, CTextString(), CTextString(), -1, 0, CString(), CString());
    // Close stands first so that it runs even when saving failed; with the operands swapped, a
    // failed save would skip it.
    return copier.Close() && bSaved;
}

template <class TCopier>
bool SaveAs(std::string const& input, std::string const& output)
{
    return SaveAs<TCopier>(input, output, [](TCopier&) {});
}

// The structure tree as pdfinfo lists it, object numbers left out (a copy renumbers).
std::string Structure(std::string const& path)
{
    // Replaces "Object 12 0" by "Object". What is compared is the shape and the types of the tree,
    // which a copy has to keep.
    return RunCommand("pdfinfo -struct " + ShellQuote(path) + " 2>&1 | sed 's/Object [0-9]* [0-9]*/Object/'");
}

TEST(ContextDocumentCopier, BothSchemaGuidedCopiersCopyDocumentsFaithfully)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, mutool, poppler's tools and /usr/bin/python3 with pikepdf";
    std::vector<std::string> inputs;
    for (char const* szName : {"pages.pdf", "loop.pdf", "beads.pdf", "struct.pdf", "small-closed.pdf", "forms.pdf",
                               "pattern.pdf"})
        inputs.push_back(Fixture(szName));
    // These documents are installed on some machines only. They are added when readable, so the
    // test still runs on the fixtures alone.
    for (char const* szName : {"alltt.pdf", "cfgguide.pdf", "doc.pdf"}) {
        std::string const path = std::string("/usr/share/doc/texlive-doc/latex/base/") + szName;
        if (RunCommand("test -r " + ShellQuote(path) + " && echo yes") == "yes\n")
            inputs.push_back(path);
    }
    int n = 0;
    for (std::string const& input : inputs) {
        SCOPED_TRACE(input);
        std::string const typed = vorlex_test::ScratchPath("context-typed-" + std::to_string(n) + ".pdf");
        std::string const queued = vorlex_test::ScratchPath("context-queued-" + std::to_string(n) + ".pdf");
        ++n;
        // The same input goes through both copiers into separate files. Everything below is
        // checked for each output against the input, not for one output against the other.
        ASSERT_TRUE(SaveAs<PDF::CContextDocumentCopier>(input, typed));
        ASSERT_TRUE(SaveAs<PDF::CContextDocumentCopierNonRec>(input, queued));
        std::string const before = Render(input);
        std::string const structure = Structure(input);
        for (std::string const& output : {typed, queued}) {
            EXPECT_EQ(Render(output), before) << output;
            // Starts at -1, so a status that was not set cannot pass for the 0 that stands for
            // success.
            int nStatus = -1;
            std::string const check = RunCommand("qpdf --check " + ShellQuote(output) + " 2>&1", &nStatus);
            EXPECT_EQ(nStatus, 0) << check;
            EXPECT_EQ(Structure(output), structure) << output;
        }
    }
}

// Object numbers of the output by the object stream that holds them (qpdf --show-xref).
std::map<int, int> ObjectStreams(std::string const& path)
{
    std::map<int, int> streams;
    std::istringstream lines(RunCommand("qpdf --show-xref " + ShellQuote(path)));
    std::string line;
    while (std::getline(lines, line)) {
        int nObject = 0;
        int nGeneration = 0;
        int nStream = 0;
        // All three numbers have to match. A line such as "12/0: compressed; stream = 3" puts
        // object 12 into stream 3, while objects stored outside object streams do not match and
        // are absent from the map.
        if (std::sscanf(line.c_str(), "%d/%d: compressed; stream = %d", &nObject, &nGeneration, &nStream) == 3)
            streams[nObject] = nStream;
    }
    return streams;
}

// Object numbers of the output whose dictionary passes the Python test on "o".
std::set<int> ObjectsWhere(std::string const& path, std::string const& test)
{
    // The objects are limited to dictionaries and streams before the test runs, because the tests
    // call o.get or look for keys, which numbers or arrays do not support.
    std::string const list = Inspect(path, "' '.join(str(o.objgen[0]) for o in pdf.objects if isinstance(o, "
                                           "(pikepdf.Dictionary, pikepdf.Stream)) and (" + test + "))");
    std::set<int> numbers;
    std::istringstream words(list);
    int n = 0;
    // Reading stops at the first word that is not a number. If Python prints an error instead of
    // the list the set is empty, which is why callers check that they found something.
    while (words >> n)
        numbers.insert(n);
    return numbers;
}

TEST(ContextDocumentCopier, ObjectStreamsGroupObjectsByKind)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, mutool, poppler's tools and /usr/bin/python3 with pikepdf";
    std::string const output = vorlex_test::ScratchPath("context-categories.pdf");
    // The aggressive setting is switched on through the configure function, before the document is
    // opened.
    ASSERT_TRUE(SaveAs<PDF::CContextDocumentCopier>(Fixture("signed.pdf"), output,
                                                    [](PDF::CContextDocumentCopier& c) { c.SetObjStmAggressive(true); }));
    std::map<int, int> const streams = ObjectStreams(output);
    // Links and fonts are page objects, outline items navigation, pages of their own kind.
    std::set<int> const page = ObjectsWhere(output, "o.get('/Subtype') == '/Link' or o.get('/Type') == '/Font'");
    std::set<int> const navigation = ObjectsWhere(output, "'/Title' in o");
    std::set<int> const pages = ObjectsWhere(output, "o.get('/Type') == '/Page'");
    // Fixed sizes show that the queries found the fixture's objects. The loops at the end would
    // pass without checking anything if these sets were empty.
    ASSERT_EQ(page.size(), 2u);
    ASSERT_EQ(navigation.size(), 2u);
    // Gives the numbers of the object streams that hold the given objects. An object outside the
    // object streams is reported and then skipped, since at() would throw for it.
    auto const holders = [&](std::set<int> const& objects) {
        std::set<int> held;
        for (int n : objects) {
            EXPECT_TRUE(streams.count(n)) << "object " << n << " is in no object stream";
            if (streams.count(n))
                held.insert(streams.at(n));
        }
        return held;
    };
    std::set<int> const a = holders(page);
    std::set<int> const b = holders(navigation);
    std::set<int> const c = holders(pages);
    // Compares the three sets of streams pairwise: page objects against navigation and pages here,
    // navigation against pages below. A shared stream would mean that kinds were mixed.
    for (int n : a) {
        EXPECT_EQ(b.count(n) + c.count(n), 0u) << "stream " << n;
    }
    for (int n : b) {
        EXPECT_EQ(c.count(n), 0u) << "stream " << n;
    }
}

// Records each removed signature as page number and visibility, in the order reported, and checks
// that the widget and the signature passed are both dictionaries.
class CSignatureWatcher : public PDF::CContextDocumentCopier {
public:
    using CContextDocumentCopier::CContextDocumentCopier;
    std::vector<std::pair<int, bool>> m_removed;
    void OnRemovedSignature(int nPage, bool bVisible, CObjectPtr const& pWidget, CObjectPtr const& pSignature) override
    {
        EXPECT_TRUE(pWidget->IsDictionary());
        EXPECT_TRUE(pSignature->IsDictionary());
        m_removed.emplace_back(nPage, bVisible);
    }
};

TEST(ContextDocumentCopier, SignaturesAreKeptRemovedOrStampedByMode)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, mutool, poppler's tools and /usr/bin/python3 with pikepdf";
    std::string const input = Fixture("signed.pdf");
    std::string const rendered = Render(input);
    auto const signatures = [](std::string const& path) {
        // Counts the lines with a signing time, of which there is one for each signature that
        // pdfsig reports. The result is text with a line break, as grep prints it.
        return RunCommand("pdfsig " + ShellQuote(path) + " 2>/dev/null | grep -c 'Signing Time'");
    };
    ASSERT_EQ(signatures(input), "2\n");
    // The modes differ in what happens to a signed field: 0 keeps it, 1 removes it, and 2 removes
    // it but leaves a stamp with the appearance of a visible one.
    for (int nMode : {0, 1, 2}) {
        SCOPED_TRACE(nMode);
        std::string const output = vorlex_test::ScratchPath("context-signed-" + std::to_string(nMode) + ".pdf");
        std::vector<std::pair<int, bool>> removed;
        vorlex_test::CRecordingHandler handler;
        {
            // The copier and the output stream live in this block alone. They are gone before the
            // outside tools read the file, so the list of removed signatures is copied out first.
            CSignatureWatcher copier(&handler);
            // The mode has to be set before the document is opened and saved.
            copier.SetSignatureRemoval(nMode);
            RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
            ASSERT_TRUE(copier.Open(pIn.get(), CTextString()));
            CByteStreamPtr const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
            ASSERT_TRUE(copier.SaveAs(pOut, CTextString(), CTextString(), -1, 0, CString(), CString()));
            copier.Close();
            removed = copier.m_removed;
        }
        int nStatus = -1;
        std::string const check = RunCommand("qpdf --check " + ShellQuote(output) + " 2>&1", &nStatus);
        EXPECT_EQ(nStatus, 0) << check;
        // SigFlags, Perms and DSS never reach the output.
        EXPECT_EQ(Inspect(output, "'/SigFlags' in pdf.Root.AcroForm, '/Perms' in pdf.Root, '/DSS' in pdf.Root"),
                  "(False, False, False)\n");
        // Lists the annotations page by page as "subtype:field name". Links and stamps have no
        // field name, so nothing follows their colon.
        std::string const annots =
            Inspect(output, "[[str(a.get('/Subtype')) + ':' + str(a.get('/T', '')) for a in p.get('/Annots', [])] "
                            "for p in pdf.pages]");
        std::string const fields = Inspect(output, "[str(f.T) for f in pdf.Root.AcroForm.Fields]");
        if (nMode == 0) {
            EXPECT_EQ(signatures(output), "2\n");
            EXPECT_EQ(annots, "[['/Widget:Signed', '/Link:'], ['/Widget:Empty', '/Widget:Hidden']]\n");
            EXPECT_EQ(fields, "['Signed', 'Empty', 'Hidden']\n");
            EXPECT_TRUE(removed.empty());
        } else {
            EXPECT_EQ(signatures(output), "0\n");
            // The field named Empty has no signature, so it survives in all three modes.
            EXPECT_EQ(fields, "['Empty']\n");
            // Both removing modes report the same two signatures: the visible one on page 1 and
            // the hidden one on page 2.
            EXPECT_EQ(removed, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}}));
        }
        if (nMode == 1) {
            EXPECT_EQ(annots, "[['/Link:'], ['/Widget:Empty']]\n");
        }
        if (nMode == 2) {
            // The stamp takes the place of the visible widget, before the link. The hidden
            // signature has nothing to show and leaves no stamp.
            EXPECT_EQ(annots, "[['/Stamp:', '/Link:'], ['/Widget:Empty']]\n");
            // The flags 196 are 4 + 64 + 128: print, read-only and locked. P must refer to the
            // copied page, not to some other object.
            EXPECT_EQ(Inspect(output, "str(pdf.pages[0].Annots[0].IT), int(pdf.pages[0].Annots[0].F), "
                                      "str(pdf.pages[0].Annots[0].Subj), "
                                      "pdf.pages[0].Annots[0].P.objgen == pdf.pages[0].objgen"),
                      "('/StampSnapshot', 196, 'Visual signature appearance', True)\n");
            // The keys in the order they are written (mutool shows them as stored).
            std::string const number = Inspect(output, "pdf.pages[0].Annots[0].objgen[0]");
            std::string const stamp =
                RunCommand("mutool show " + ShellQuote(output) + " " + number.substr(0, number.size() - 1) +
                           " 2>&1 | grep -o '^ */[A-Za-z]*' | tr -d ' ' | tr '\\n' ' '");
            EXPECT_EQ(stamp, "/Type /Subtype /IT /Rect /NM /P /Subj /F /AP /N ");
        }
        // The stamp keeps the rendered appearance pixel for pixel; the other modes keep or
        // drop only what the input showed or hid.
        if (nMode != 1) {
            EXPECT_EQ(Render(output), rendered);
        }
    }
}

TEST(ContextDocumentCopier, StructureReferencesToUncopiedTargetsLeaveNoHoles)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, mutool, poppler's tools and /usr/bin/python3 with pikepdf";
    std::string const input = Fixture("struct.pdf");
    // Describes the kids of one structure element: a number is marked content on the page, and the
    // others are listed by their type.
    std::string const kids = "[('int' if isinstance(k, int) else str(k.Type)) for k in "
                             "pdf.Root.StructTreeRoot.K.K[0].K]";
    // Establishes the starting point: four kids, of which one marked-content reference and the
    // object reference may have to go.
    EXPECT_EQ(Inspect(input, kids), "['int', '/MCR', '/MCR', '/OBJR']\n");
    for (int nMode : {0, 1}) {
        SCOPED_TRACE(nMode);
        std::string const output = vorlex_test::ScratchPath("context-struct-" + std::to_string(nMode) + ".pdf");
        ASSERT_TRUE(SaveAs<PDF::CContextDocumentCopier>(input, output, [&](PDF::CContextDocumentCopier& c) {
            c.SetSignatureRemoval(nMode);
        }));
        // The form no page paints has no copy: its reference goes; under mode 1 the object
        // reference to the removed widget goes too.
        EXPECT_EQ(Inspect(output, kids), nMode == 0 ? "['int', '/MCR', '/OBJR']\n" : "['int', '/MCR']\n");
        // The remaining reference must name the same copy of the form that the page paints. A
        // second copy would leave the structure pointing at content that is not shown.
        EXPECT_EQ(Inspect(output, "pdf.Root.StructTreeRoot.K.K[0].K[1].Stm.objgen == "
                                  "pdf.pages[0].Resources.XObject.Fm0.objgen"),
                  "True\n");
        int nStatus = -1;
        RunCommand("qpdf --check " + ShellQuote(output) + " 2>&1", &nStatus);
        EXPECT_EQ(nStatus, 0);
    }
}

// Puts its own form dictionary and page mode into the output catalog before the catalog
// is copied.
class CCatalogFirst : public PDF::CContextDocumentCopier {
public:
    using CContextDocumentCopier::CContextDocumentCopier;
    // The entries have to be added before the base method runs, since it copies the input's
    // catalog and leaves alone the keys it finds in the output.
    bool OnCopyCatalog() override
    {
        CObjectPtr const& pCatalog = GetOutputDocument()->GetCatalog();
        CObjectPtr const pForm(new PDF::CDictionaryObject());
        // An empty list, while the input's form has fields. If the copier replaced or merged the
        // form, the length checked in the test would no longer be 0.
        pForm->AddEntry("Fields", Array({}));
        pForm->AddEntry("Mine", Int(1));
        pCatalog->AddEntry("AcroForm", pForm);
        pCatalog->AddEntry("PageMode", Name("UseThumbs"));
        return CContextDocumentCopier::OnCopyCatalog();
    }
};

TEST(ContextDocumentCopier, ACatalogKeyTheOutputHasIsKept)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, mutool, poppler's tools and /usr/bin/python3 with pikepdf";
    std::string const input = Fixture("signed.pdf");
    std::string const output = vorlex_test::ScratchPath("context-catalog.pdf");
    ASSERT_TRUE(SaveAs<CCatalogFirst>(input, output));
    // Of the form just the entries set by the class are there: its own key is 1 and Fields is
    // still empty. The page mode set beforehand has stayed as well.
    EXPECT_EQ(Inspect(output, "int(pdf.Root.AcroForm.Mine), len(pdf.Root.AcroForm.Fields), str(pdf.Root.PageMode)"),
              "(1, 0, '/UseThumbs')\n");
}

// --- Content rewritten through the context content copier --------------------------------

// Rewrites the content of every page and of every form it paints through context content
// copiers (the engines that derive from the copier do so).
class CRewritingCopier : public PDF::CContextDocumentCopier {
public:
    using CContextDocumentCopier::CContextDocumentCopier;

    // What was seen when a form was about to be rewritten: its object number, whether it used the
    // resources of the page, whether its output resources were still empty, and how deep it was
    // nested.
    struct SCall {
        int nForm;
        bool bResourcesOfInvoker;
        bool bEmptyOutput;
        int nDepth;
    };
    std::vector<SCall> m_calls;

    // Takes over two entries of a page and passes the rest on. Contents uses the two resource
    // members that are set when Resources is met, so the page's Resources entry has to be visited
    // before its Contents.
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override
    {
        // Entries of other dictionaries, among them those of forms copied further below, must not
        // be mistaken for a page's resources.
        if (GetContext() != CTX::Instance<CTX::CPage>())
            return CContextDocumentCopier::OnDictionaryElement(szKey, pValue);
        std::string const key(szKey);
        if (key == "Resources") {
            m_pInputResources = pValue;
            // The dictionary is returned while it is still empty. The copier keeps the same object
            // in the output page, and the rewriting of the contents fills it afterwards.
            m_pOutputResources = CObjectPtr(new PDF::CDictionaryObject());
            return m_pOutputResources;
        }
        if (key != "Contents")
            return CContextDocumentCopier::OnDictionaryElement(szKey, pValue);
        // No category is given because the new object becomes a stream, and PDF does not allow
        // streams inside object streams.
        CObjectPtr const pOutput = GetOutputFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        Rewrite(pValue, m_pInputResources, m_pOutputResources, pOutput, PDF::CRect(0, 0, 1000, 1000));
        return pOutput;
    }

    // The content copier comes here when a form is painted. The form's dictionary is copied first
    // and its content is rewritten after that; forms painted inside it lead here again through
    // Rewrite. Returning true tells the caller that the content has been written.
    bool OnCopyContentStream(CTX::IContext const* pContext, CObjectPtr const& pInput, CObjectPtr const& pOutput,
                             CObjectPtr const& pInputResources, CObjectPtr const& pOutputResources) override
    {
        // The resources are compared by address. The page may hold them through a reference while
        // the form receives the dictionary itself, so the value behind the reference is compared
        // too.
        m_calls.push_back(SCall{pInput->GetObjNumber(),
                                pInputResources.get() == m_pInputResources.get() ||
                                    (m_pInputResources->IsReference() &&
                                     pInputResources.get() == m_pInputResources->GetValueObject().get()),
                                pOutputResources->GetBegin() == pOutputResources->GetEnd(), GetFormDepth()});
        {
            // The form's node is in force while its entries are copied, so that they are treated
            // as parts of a form and not of a page. The block ends before the content is
            // rewritten, which takes the scope away again.
            CContextScope const scope(*this, pContext);
            CObject* const p = pInput.operator->();
            for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
                std::string const key(p->GetKey(i));
                // Length, Filter and DecodeParms describe the old bytes and would contradict the
                // newly encoded content. Resources are left out because the rewriting works with
                // the output dictionary passed in.
                if (key != "Resources" && key != "Length" && key != "Filter" && key != "DecodeParms")
                    pOutput->AddEntry(key.c_str(), OnDictionaryElement(key.c_str(), p->GetValue(i)));
            }
        }
        Rewrite(pInput, pInputResources, pOutputResources, pOutput, PDF::CRect(0, 0, 1000, 1000));
        return true;
    }

private:
    using CObject = PDF::CObject;

    // Reads the decoded content, copies it operator by operator into memory and stores the result
    // in pOutput. Names are looked up in the input resources and entered into the output
    // resources. Passing this copier along is what brings painted forms back to
    // OnCopyContentStream.
    void Rewrite(CObjectPtr const& pContent, CObjectPtr const& pInputResources, CObjectPtr const& pOutputResources,
                 CObjectPtr const& pOutput, PDF::CRect const& rect)
    {
        CByteStreamPtr const pData = pContent->GetDecodedStream();
        PDF::CContextContentCopier copier(GetInputDocument(), pData.get(), rect, 0, GetOutputDocument(), this);
        PDF::CParserContext source(GetInputDocument(), pInputResources);
        PDF::CGeneratorContext target(pOutputResources);
        RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream());
        copier.SetGSInherited();
        EXPECT_TRUE(copier.CopyContent(&source, &target, pMemory.get(), false));
        // The copier has left the stream positioned at its end. It has to be rewound, or Encode
        // would find nothing to read.
        pMemory->Reset();
        pOutput->Encode(pMemory.get(), "FlateDecode", CObjectPtr());
    }

    // The input and output resources of the page being copied. They are set by its Resources entry
    // and used by its Contents, and m_pInputResources also tells OnCopyContentStream whether a
    // form works with the page's resources.
    CObjectPtr m_pInputResources;
    CObjectPtr m_pOutputResources;
};

TEST(ContextContentCopier, FormsAreCopiedOnceAndInvokedUnderTheirNames)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, mutool, poppler's tools and /usr/bin/python3 with pikepdf";
    std::string const input = Fixture("forms.pdf");
    std::string const output = vorlex_test::ScratchPath("context-forms.pdf");
    // The calls are copied out of the block, whose end destroys the copier and the output stream
    // before the file is examined.
    std::vector<CRewritingCopier::SCall> calls;
    {
        vorlex_test::CRecordingHandler handler;
        CRewritingCopier copier(&handler);
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
        ASSERT_TRUE(copier.Open(pIn.get(), CTextString()));
        CByteStreamPtr const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
        ASSERT_TRUE(copier.SaveAs(pOut, CTextString(), CTextString(), -1, 0, CString(), CString()));
        copier.Close();
        calls = copier.m_calls;
    }
    // FA once (page 1 paints it twice, FB and page 2 once more), FB once with the page's
    // resources for its own and a new, empty dictionary to fill.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].bResourcesOfInvoker);
    EXPECT_TRUE(calls[1].bResourcesOfInvoker);
    EXPECT_TRUE(calls[0].bEmptyOutput);
    EXPECT_TRUE(calls[1].bEmptyOutput);
    // Both forms are first met in the content of the page itself, which is depth 1. When FB paints
    // FA, the copy exists already and no deeper call is made.
    EXPECT_EQ(calls[0].nDepth, 1);
    EXPECT_EQ(calls[1].nDepth, 1);
    // Page 1 still paints FA twice by name, while both pages and the copied FB refer to one and
    // the same object.
    EXPECT_EQ(Inspect(output, "pdf.pages[0].Resources.XObject.FA.objgen == pdf.pages[1].Resources.XObject.FA.objgen, "
                              "pdf.pages[0].Contents.read_bytes().count(b'/FA Do'), "
                              "pdf.pages[0].Resources.XObject.FB.Resources.XObject.FA.objgen == "
                              "pdf.pages[0].Resources.XObject.FA.objgen"),
              "(True, 2, True)\n");
    // The rewritten operators may differ in form from the input's, so the painted result is what
    // is compared.
    EXPECT_EQ(Render(output), Render(input));
    int nStatus = -1;
    RunCommand("qpdf --check " + ShellQuote(output) + " 2>&1", &nStatus);
    EXPECT_EQ(nStatus, 0);
}

// The chain of chain.pdf: tens of thousands of forms, far past the bound and the walk's
// deferral depth.
TEST(ContextContentCopier, AHundredThousandNestedFormsAreRewrittenToTheBoundAndCopiedBeyond)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, mutool, poppler's tools and /usr/bin/python3 with pikepdf";
    std::string const input = Fixture("chain.pdf");
    std::string const output = vorlex_test::ScratchPath("context-chain.pdf");
    // Started before the copy, since the message about the nesting limit is counted afterwards.
    vorlex_test::CLogCapture const log({"rudadu"}, RUV::Logging::info);
    std::vector<CRewritingCopier::SCall> calls;
    {
        vorlex_test::CRecordingHandler handler;
        CRewritingCopier copier(&handler);
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
        ASSERT_TRUE(copier.Open(pIn.get(), CTextString()));
        CByteStreamPtr const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
        ASSERT_TRUE(copier.SaveAs(pOut, CTextString(), CTextString(), -1, 0, CString(), CString()));
        copier.Close();
        calls = copier.m_calls;
    }
    // The chain gives one call per level. Rewriting stops at the limit, so there are as many calls
    // as the limit allows, and the last one is at exactly that depth.
    ASSERT_EQ(calls.size(), static_cast<size_t>(PDF::CContentParser::c_nMaxFormDepth));
    EXPECT_EQ(calls.back().nDepth, PDF::CContentParser::c_nMaxFormDepth);
    int nBound = 0;
    for (std::string const& m : log.Messages())
        nBound += m.find("nested deeper than 64 forms is copied without rewriting") != std::string::npos;
    // The limit is reported once, at the form where it is reached, and not again for the thousands
    // of forms below it.
    EXPECT_EQ(nBound, 1);
    // Every form reaches the output, the innermost with its own painting.
    EXPECT_EQ(Inspect(output, "len([o for o in pdf.objects if isinstance(o, pikepdf.Stream) and "
                              "o.get('/Subtype') == '/Form'])"),
              "30000\n");
    int nStatus = -1;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(output) + " 2>&1 | tail -3", &nStatus);
    EXPECT_EQ(nStatus, 0) << check;
}

// --- The read-only walk -------------------------------------------------------------------

class CNodeRecorder : public PDF::CContextDocumentTraverser {
public:
    using CContextDocumentTraverser::CContextDocumentTraverser;
    // The schema node under which each object was first met. A later visit with another node does
    // not change the entry, because emplace leaves an existing key alone.
    std::map<int, CTX::IContext const*> m_nodes;

protected:
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override
    {
        m_nodes.emplace(pObject->GetObjNumber(), GetContext());
        // The base method continues the walk into the object. Without this call the recording
        // would stop at the first object.
        return CContextDocumentTraverser::OnIndirectObject(pObject);
    }
};

TEST(ContextDocumentTraverser, EveryObjectIsVisitedWithItsNodeAlsoPastTheDeferDepth)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, mutool, poppler's tools and /usr/bin/python3 with pikepdf";
    // The Python test selects objects of the file, and pIs judges the node that the walk recorded
    // for them. Both have to describe the same kind of object.
    struct SCase {
        char const* szFile;
        char const* szTest;
        bool (*pIs)(CTX::IContext const*);
    };
    SCase const cases[] = {
        {"signed.pdf", "o.get('/T') == 'Signed'",
         [](CTX::IContext const* p) { return p == CTX::Instance<CTX::CSigFieldWidgetAnnot>(); }},
        {"signed.pdf", "o.get('/Subtype') == '/Link'",
         [](CTX::IContext const* p) { return p == CTX::Instance<CTX::CLinkAnnot>(); }},
        // First met as a page of the tree, or as the page a widget or destination names.
        {"signed.pdf", "o.get('/Type') == '/Page'",
         [](CTX::IContext const* p) { return dynamic_cast<CTX::CPage const*>(p) != nullptr; }},
        {"signed.pdf", "'/Title' in o",
         [](CTX::IContext const* p) { return p == CTX::Instance<CTX::COutlineItem>(); }},
        {"chain.pdf", "o.get('/Subtype') == '/Form'",
         [](CTX::IContext const* p) { return p == CTX::Instance<CTX::CForm>(); }},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szFile) + ": " + c.szTest);
        std::string const path = Fixture(c.szFile);
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        ASSERT_TRUE(document.Open(pIn.get(), CTextString(), false));
        // The walk works on the document through a pointer, so the document is opened before it
        // and closed after the last use of its results.
        CNodeRecorder walk(&document);
        EXPECT_TRUE(walk.TraverseDocument());
        // Once the walk is over no schema node may remain in force.
        EXPECT_EQ(walk.GetContext(), nullptr);
        // The expected objects come from pikepdf and not from the walk itself, so an object that
        // the walk misses is noticed.
        std::set<int> const objects = ObjectsWhere(path, c.szTest);
        // An empty selection would let the loop below pass without testing anything.
        ASSERT_FALSE(objects.empty());
        int nWrong = 0;
        for (int n : objects) {
            auto const it = walk.m_nodes.find(n);
            ASSERT_NE(it, walk.m_nodes.end()) << "object " << n << " not visited";
            // Wrong nodes are counted and reported as one number. The chain has 30000 forms, and a
            // separate failure for each would bury the result.
            nWrong += !c.pIs(it->second);
        }
        EXPECT_EQ(nWrong, 0);
        document.Close();
    }
}

} // namespace
