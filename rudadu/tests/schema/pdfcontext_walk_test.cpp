// The typed test walker itself (loops end, every reaching node is recorded, weak links
// are recorded but may be left, the depth bound cuts, the untyped walk reaches the same
// objects without a lookup) and the typed walk of whole files against the peers: the
// pages and intermediate nodes of qpdf's page tree, PyMuPDF's outline, pdfinfo's named
// destinations, and the encryption dictionaries of qpdf-encrypted files.
#include "vorlex_test_texlive.h"
#include "schema/pdfcontext_walk_testutil.h"

#include <gtest/gtest.h>

#include "vorlex_test_tools.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A classic file of the objects numbered from 1, object 1 the catalog.
std::string MakeFile(std::vector<std::string> const& objects)
{
    // Returns the whole file as one string, so that each byte offset is just the string's size at
    // that moment. The caller writes references by position in the list: objects[0] becomes object
    // 1, objects[5] becomes object 6.
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // The header has 9 bytes, so object 1 starts at offset 9.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Taken before the table is written, because startxref must give the position of the word xref
    // itself.
    size_t const xref = out.size();
    // The count is one more than the number of objects, since entry 0, the head of the free list,
    // has a line too. Six objects give "0 7", and the trailer's Size is the same number.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // An entry of a classic table is exactly 20 bytes, line end included, because readers find
        // entry n by multiplying. The space before the newline is part of that: offset 9 becomes
        // "0000000009 00000 n " and a newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// An outline of three items in a ring (the last item's Next leads back to the first), each
// with Parent, Prev and Last links back.
std::string const& OutlineFile()
{
    // Built once and returned by reference, so the bytes outlive every CWalkFile opened on them,
    // and data() and size() in one call speak of the same string. The objects are 1 the catalog, 2
    // the outline, 3 to 5 the items and 6 the page.
    static std::string const s_bytes = MakeFile({
        "<< /Type /Catalog /Outlines 2 0 R >>",
        "<< /Type /Outlines /First 3 0 R /Last 5 0 R /Count 3 >>",
        "<< /Title (a) /Parent 2 0 R /Next 4 0 R /Last 5 0 R >>",
        "<< /Title (b) /Parent 2 0 R /Prev 3 0 R /Next 5 0 R >>",
        "<< /Title (c) /Parent 2 0 R /Prev 4 0 R /Next 3 0 R /Dest [6 0 R /Fit] >>",
        "<< /Type /Page >>",
    });
    return s_bytes;
}

TEST(SchemaWalker, OutlineRingEndsAndRecordsEveryNode)
{
    schemawalk::CWalkFile file;
    ASSERT_TRUE(file.OpenBytes(OutlineFile().data(), OutlineFile().size()));
    // The walk starts at the outline with its node given, not at the catalog, so object 1 plays no
    // part in this result.
    PDF::CObjectPtr const pOutline = file.File().GetObject(2, 0);
    auto const result = schemawalk::Walk(pOutline, CTX::Instance<CTX::COutline>(), {});
    EXPECT_FALSE(result.m_bDepthCut);
    EXPECT_FALSE(result.m_bStepsCut);
    EXPECT_TRUE(result.HasExactly<CTX::COutline>(2));
    for (int n : {3, 4, 5})
        EXPECT_TRUE(result.HasExactly<CTX::COutlineItem>(n)) << n;
    // Item 5 is the outline's Last (weak) and item 4's Next (forward).
    EXPECT_TRUE(result.HasExactly<CTX::CWeakRef<CTX::COutlineItem>>(5));
    EXPECT_EQ(result.ObjectsOf<CTX::COutlineItem>(), (std::set<int>{3, 4, 5}));
    EXPECT_EQ(result.ObjectsExactly<CTX::CPage>(), std::set<int>{6});
    // Parent is not a key of an outline item: the outline is reached untyped from below.
    EXPECT_EQ(result.NodesOf(2).size(), 2u);
    // The nodes stand in the order they were met: first the start node, then the null node of the
    // Parent links. Three items lead back here, yet there are two entries, so a node that reaches
    // an object again is not recorded twice.
    EXPECT_EQ(result.NodesOf(2)[1], nullptr);
}

TEST(SchemaWalker, WeakLinksAreRecordedButMayBeLeft)
{
    schemawalk::CWalkFile file;
    ASSERT_TRUE(file.OpenBytes(OutlineFile().data(), OutlineFile().size()));
    schemawalk::CWalkOptions options;
    options.m_bFollowWeak = false;
    std::vector<std::string> steps;
    // The callback reads m_pPath, so paths are switched on before the walk.
    options.m_bPaths = true;
    options.m_onStep = [&](schemawalk::CStep const& step) {
        // An element of an array has an index and no key. The null test must come first, as a
        // std::string cannot be made from a null pointer.
        if (step.m_szKey && std::string(step.m_szKey) == "Last")
            steps.push_back(*step.m_pPath + " " + schemawalk::NodeName(step.m_pNode));
    };
    auto const result = schemawalk::Walk(file.File().GetObject(2, 0), CTX::Instance<CTX::COutline>(), options);
    EXPECT_TRUE(result.HasExactly<CTX::CWeakRef<CTX::COutlineItem>>(5));
    // The forward way is First to item 3, then Next to item 4 and Next to item 5.
    EXPECT_TRUE(result.HasExactly<CTX::COutlineItem>(5)); // reached forward all the same
    // An assertion and not an expectation, because the next check reads steps[0].
    ASSERT_FALSE(steps.empty());
    // The path is that of the container, not of the value. The container here is the start object,
    // whose path is empty, so the text begins with the blank put in by the callback.
    EXPECT_EQ(steps[0], " CTX::CWeakRef<CTX::COutlineItem>");
    EXPECT_TRUE(schemawalk::IsWeak(CTX::Instance<CTX::CWeakRef<CTX::COutlineItem>>()));
    EXPECT_FALSE(schemawalk::IsWeak(CTX::Instance<CTX::COutlineItem>()));
}

TEST(SchemaWalker, UntypedWalkReachesTheSameObjects)
{
    schemawalk::CWalkFile file;
    ASSERT_TRUE(file.OpenBytes(OutlineFile().data(), OutlineFile().size()));
    auto const typed = file.WalkTyped();
    auto const untyped = file.WalkUntyped();
    // This walk starts at the catalog, so object 1 is in the set, unlike in the walks that start
    // at the outline.
    EXPECT_EQ(typed.Objects(), (std::set<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(untyped.Objects(), typed.Objects());
    // In the typed walk objects 2 and 5 have two nodes each, in the untyped walk no object has a
    // type at all. Equal counts show that the types do not change how many links are stepped over.
    EXPECT_EQ(untyped.m_nSteps, typed.m_nSteps);
    EXPECT_EQ(untyped.m_nTyped, 0);
    EXPECT_EQ(untyped.Untyped(), untyped.Objects());
    EXPECT_TRUE(typed.HasExactly<CTX::CCatalog>(1));
}

TEST(SchemaWalker, DepthBoundCutsDeepNesting)
{
    // All the arrays are direct and sit inside object 1. There is no object number to recognise
    // again and no loop to end, so only the depth bound can stop the walk early.
    std::string deep = "<< /Type /Catalog /X ";
    for (int i = 0; i < 300; ++i)
        deep += "[";
    for (int i = 0; i < 300; ++i)
        deep += "]";
    deep += " >>";
    std::string const bytes = MakeFile({deep});
    schemawalk::CWalkFile file;
    ASSERT_TRUE(file.OpenBytes(bytes.data(), bytes.size()));
    schemawalk::CWalkOptions options;
    options.m_nMaxDepth = 50;
    auto const result = file.WalkTyped(options);
    EXPECT_TRUE(result.m_bDepthCut);
    // Without the cut there would be 301 containers to enter, the catalog and 300 arrays. The
    // limit of 52 leaves a margin of two over the bound of 50, so the test does not depend on
    // whether the start counts as a level.
    EXPECT_LE(result.m_nEntered, 52);
}

TEST(SchemaWalker, FilesThatAreNoPdfDoNotOpen)
{
    schemawalk::CWalkFile file;
    std::string const junk = "not a pdf";
    EXPECT_FALSE(file.OpenBytes(junk.data(), junk.size()));
    schemawalk::CWalkFile none;
    EXPECT_FALSE(none.Open("/nonexistent/file.pdf"));
    // A null start object is a valid call and gives an empty result.
    EXPECT_EQ(schemawalk::Walk(PDF::CObjectPtr(), CTX::Instance<CTX::CCatalog>(), {}).m_nSteps, 0);
}

TEST(SchemaWalker, NodeNames)
{
    // The tests below compare these names as text. A plain class loses its CTX:: prefix, a
    // template keeps it inside and out, and a missing node is a dash.
    EXPECT_EQ(schemawalk::NodeName(CTX::Instance<CTX::CPage>()), "CPage");
    EXPECT_EQ(schemawalk::NodeName(nullptr), "-");
    EXPECT_EQ(schemawalk::NodeName(CTX::Instance<CTX::CWeakRef<CTX::CPages>>()), "CTX::CWeakRef<CTX::CPages>");
    // The same 4 appears in the name of a volatile date, "(CTX::TVolatile)4", which the tree file
    // test looks for.
    EXPECT_EQ(schemawalk::VolatileClasses(CTX::Instance<CTX::CVolatile<CTX::eVolatileMarkup, CTX::CDate>>()), 4u);
    EXPECT_EQ(schemawalk::VolatileClasses(CTX::Instance<CTX::CDate>()), 0u);
}

// ---------------------------------------------------------------------------------------
// Whole files against the peers.

std::string Script()
{
    // The path is already quoted for the shell, so callers put it into a command as it is.
    return vorlex_test::ShellQuote(vorlex_test::SourceRoot() + "/rudadu/tests/schema/pdfcontext_walk_fixtures.py");
}

// What the peers read from one file (the lines of the fixture script's "peers").
struct CPeerView {
    // Each flag says that this peer has answered. CompareWithPeers leaves out the part of a peer
    // whose flag is unset; otherwise a missing tool would look like a document without pages,
    // outline or destinations.
    bool m_bQpdf = false, m_bFitz = false, m_bPdfinfo = false;
    // The order matters: the place in the list is what turns an object number into a page number
    // for the named destinations.
    std::vector<int> m_pages;                          // qpdf --show-pages, in order
    std::set<int> m_nodes;                             // intermediate nodes, qpdf --json
    // A list and not a set, so that an item the peer names twice still shows in the count.
    std::vector<std::pair<int, std::string>> m_items;  // outline items, get_toc (object, title)
    std::set<std::pair<std::string, int>> m_dests;     // pdfinfo -dests (name, page number)
};

std::string Unhex(std::string const& hex)
{
    std::string out;
    // The dash stands for an empty string, which could not be read back as a word of its own.
    // Other text comes as pairs of digits, so blanks and line breaks in a title survive the line
    // format: "4a6f" gives "Jo".
    if (hex == "-")
        return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::map<std::string, CPeerView> Peers(std::vector<std::string> const& files, std::string const& password)
{
    // The password is joined to -p without a blank, so an empty password still leaves one argument
    // and the first file is not taken for it.
    std::string command = vorlex_test::Python() + " " + Script() + " peers -p" + vorlex_test::ShellQuote(password);
    for (auto const& file : files)
        command += " " + vorlex_test::ShellQuote(file);
    // Error output is dropped, so that warnings of the peers do not mix with the lines read here.
    std::istringstream in(vorlex_test::RunCommand(command + " 2>/dev/null"));
    std::map<std::string, CPeerView> out;
    // Points at the entry of the file being read. Entries of a std::map do not move when others
    // are added, so the pointer stays good until the next "file" line changes it.
    CPeerView* pView = nullptr;
    bool const bPdfinfo = vorlex_test::HaveTool("pdfinfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "file") {
            // Takes all that follows "file " and not just the next word, so a path with blanks
            // stays whole.
            pView = &out[line.substr(5)];
        } else if (!pView) {
            continue;
        } else if (tag == "pages") {
            // Set by the line itself and not by its numbers, so an empty list still counts as an
            // answer.
            pView->m_bQpdf = true;
            for (int n; words >> n;)
                pView->m_pages.push_back(n);
        } else if (tag == "nodes") {
            for (int n; words >> n;)
                pView->m_nodes.insert(n);
        } else if (tag == "toc") {
            // Comes on a line of its own, so a document without an outline is compared too, as one
            // with no items.
            pView->m_bFitz = true;
        } else if (tag == "item") {
            int n = 0;
            std::string hex;
            words >> n >> hex;
            pView->m_items.emplace_back(n, Unhex(hex));
        } else if (tag == "dest") {
            int n = 0;
            std::string hex;
            words >> n >> hex;
            pView->m_dests.emplace(Unhex(hex), n);
        } else if (tag == "end") {
            // Having no destinations is a valid answer, so the flag cannot hang on a "dest" line.
            // It is set at the end of the file's block, and a block that breaks off earlier leaves
            // it unset.
            pView->m_bPdfinfo = bPdfinfo;
        }
    }
    return out;
}

// A text string as UTF-8: UTF-16BE after its mark, else the single bytes as Latin-1 (what
// PDFDocEncoding agrees with for the titles of these files).
std::string Utf8(std::string const& bytes)
{
    std::string out;
    // Appends one code point in one to four bytes. For example 0xE9 becomes C3 A9, and 0x20AC
    // becomes E2 82 AC.
    auto put = [&out](unsigned c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    // The casts are needed where char is signed: there the byte 0xFE would be read as -2 and never
    // equal the mark.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            unsigned c = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
            // A high surrogate and the unit after it make one code point. D83D DE00 gives 0x10000
            // + (0x3D << 10) + 0x200 = 0x1F600.
            if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
                unsigned const low = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                // Skips the second unit of the pair; the loop's own step skips the first.
                i += 2;
            }
            put(c);
        }
    } else {
        // Read as unsigned char, so that a byte from 0x80 up does not turn into a huge number when
        // it is widened for put.
        for (unsigned char c : bytes)
            put(c);
    }
    return out;
}

// What the typed walk finds beside the node sets: the titles of the outline items, the
// named destinations of the destinations tree with the page object each leads to.
struct COwnView {
    schemawalk::CWalkResult m_result;
    std::map<int, std::string> m_titles;
    // Each entry holds the name, the object number of the page and the node that typed the value.
    // The number is an object number, not a page number; CompareWithPeers translates it.
    std::vector<std::tuple<std::string, int, CTX::IContext const*>> m_dests;
};

using CDestNames = CTX::CArrayImpRep<CTX::CString, CTX::CAltType<CTX::CDestinationArray, CTX::CDestinationDict>>;

COwnView WalkOwn(schemawalk::CWalkFile& file)
{
    COwnView view;
    schemawalk::CWalkOptions options;
    options.m_onStep = [&view](schemawalk::CStep const& step) {
        // The cast gives null for an untyped step, so those drop out here. Direct values have no
        // object number to file a title under. An item reached by several links just writes the
        // same title again.
        if (dynamic_cast<CTX::COutlineItem const*>(step.m_pNode) && step.m_nObjNumber > 0)
            view.m_titles[step.m_nObjNumber] = Utf8(std::string(step.m_pValue->GetEntry("Title")->GetStringValue().ToStringView()));
        // Names and values alternate in this array, so values have the odd indexes: index 3
        // belongs to the name at index 2. Comparing pointers is enough, as Instance gives one node
        // for each class.
        if (step.m_pParent == CTX::Instance<CDestNames>() && step.m_nIndex % 2 == 1) {
            PDF::CObjectPtr const pKey = step.m_pContainer->GetAt(step.m_nIndex - 1);
            PDF::CObjectPtr pArray(step.m_pValue);
            // A destination is either the array itself or a dictionary with the array under D.
            // Both are brought to the array, whose first element is the page.
            if (step.m_pValue->IsDictionary())
                pArray = step.m_pValue->GetEntry("D");
            view.m_dests.emplace_back(Utf8(std::string(pKey->GetStringValue().ToStringView())), pArray->GetAt(0)->GetObjNumber(),
                                      step.m_pNode);
        }
    };
    view.m_result = file.WalkTyped(options);
    return view;
}

void CompareWithPeers(std::string const& path, std::string const& password, CPeerView const& peer)
{
    SCOPED_TRACE(path);
    schemawalk::CWalkFile file;
    // A failed assertion leaves only this function, so the caller's loop still goes on to the next
    // file.
    ASSERT_TRUE(file.Open(path, password.c_str()));
    ASSERT_TRUE(file.Authenticated());
    COwnView const own = WalkOwn(file);
    auto const& result = own.m_result;
    EXPECT_FALSE(result.m_bDepthCut);
    EXPECT_FALSE(result.m_bStepsCut);
    EXPECT_TRUE(result.HasExactly<CTX::CCatalog>(file.Catalog()->GetObjNumber()));
    // The untyped walk reaches the same objects.
    EXPECT_EQ(file.WalkUntyped().Objects(), result.Objects());

    if (peer.m_bQpdf) {
        // As a set, because the walk meets the pages in its own order; only the destinations below
        // need the peer's order.
        std::set<int> const pages(peer.m_pages.begin(), peer.m_pages.end());
        EXPECT_EQ(result.ObjectsOf<CTX::CPage>(), pages) << "pages";
        for (int n : pages)
            EXPECT_TRUE(result.HasExactly<CTX::CPage>(n)) << "page " << n << " only reached weakly";
        EXPECT_EQ(result.ObjectsOf<CTX::CPages>(), peer.m_nodes) << "intermediate nodes";
    }
    if (peer.m_bFitz) {
        std::set<int> items;
        for (auto const& [n, title] : peer.m_items) {
            items.insert(n);
            // Looked up with find, so that an item the walk did not type is told apart from an
            // item with an empty title.
            auto const it = own.m_titles.find(n);
            if (it == own.m_titles.end())
                ADD_FAILURE() << "outline item " << n << " (" << title << ") not typed";
            else
                EXPECT_EQ(it->second, title) << "title of item " << n;
        }
        EXPECT_EQ(result.ObjectsOf<CTX::COutlineItem>(), items) << "outline items";
        // The sets above would hide an item that the peer lists twice; the plain count does not.
        EXPECT_EQ(result.ObjectsOf<CTX::COutlineItem>().size(), peer.m_items.size());
    }
    // The walk knows the page of a destination by object number, pdfinfo by page number. The page
    // list of qpdf is the link between them, so both peers are needed.
    if (peer.m_bPdfinfo && peer.m_bQpdf) {
        // Pages 20, 21, 22 in this order give 20 to 1, 21 to 2 and 22 to 3, counted from one as
        // pdfinfo does.
        std::map<int, int> pageNumber;
        for (size_t i = 0; i < peer.m_pages.size(); ++i)
            pageNumber.emplace(peer.m_pages[i], static_cast<int>(i) + 1);
        std::set<std::pair<std::string, int>> dests;
        for (auto const& [name, nPage, pNode] : own.m_dests) {
            EXPECT_TRUE(pNode == CTX::Instance<CTX::CDestinationArray>() || pNode == CTX::Instance<CTX::CDestinationDict>())
                << name << ": " << schemawalk::NodeName(pNode);
            EXPECT_TRUE(result.HasExactly<CTX::CPage>(nPage)) << name << " leads to object " << nPage;
            // An object that is no page gets 0, which is no page number, so it shows up as a
            // difference below.
            dests.emplace(name, pageNumber.count(nPage) ? pageNumber[nPage] : 0);
        }
        // pdfinfo also lists the catalog's old-style Dests dictionary, which the schema
        // leaves untyped.
        if (!RUV::IsObjectAddress(file.Catalog()->GetEntry("Dests").get())) {
            EXPECT_EQ(dests, peer.m_dests) << "named destinations";
        } else {
            // std::includes needs both ranges sorted, which a std::set gives. Here the peer may
            // know more names than the walk, but not fewer.
            EXPECT_TRUE(std::includes(peer.m_dests.begin(), peer.m_dests.end(), dests.begin(), dests.end()));
        }
    }
}

class SchemaWalkGenerated : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = vorlex_test::NewScratchFolder("schemawalk");
        s_files.clear(); // the suite may be set up again in the process (--gtest_repeat)
        // Error output is read along with the rest; the filter below keeps only lines that end in
        // .pdf, which are the paths of the files made.
        std::istringstream in(vorlex_test::RunCommand(vorlex_test::Python() + " " + Script() + " make " +
                                                      vorlex_test::ShellQuote(s_dir) + " 2>&1"));
        for (std::string line; std::getline(in, line);)
            if (line.size() > 4 && line.substr(line.size() - 4) == ".pdf")
                s_files.push_back(line);
    }

    static std::string File(char const* szName)
    {
        // Must be spelled just as the script prints it, folder, slash and name, since the search
        // compares the text. A file that was not made gives an empty string, which tests must
        // check before they open it.
        std::string const path = s_dir + "/" + szName;
        return std::find(s_files.begin(), s_files.end(), path) != s_files.end() ? path : std::string();
    }

    // Shared by the tests of the suite and filled once before the first of them, so the script
    // does not run for each test.
    static inline std::string s_dir;
    static inline std::vector<std::string> s_files;
};

TEST_F(SchemaWalkGenerated, TreeFileTypesEveryDocumentLevelNode)
{
    std::string const path = File("tree.pdf");
    ASSERT_FALSE(path.empty()) << "the fixture script wrote no tree.pdf";
    schemawalk::CWalkFile file;
    ASSERT_TRUE(file.Open(path));
    auto const result = file.WalkTyped();
    // Object numbers as the fixture script writes them.
    EXPECT_EQ(result.ObjectsExactly<CTX::CPages>(), (std::set<int>{2, 3, 4, 5, 6, 7, 8, 12, 13}));
    EXPECT_TRUE(result.HasExactly<CTX::CWeakRef<CTX::CPages>>(2)); // Parent of the level-two nodes
    for (int n = 20; n <= 42; ++n)
        EXPECT_TRUE(result.HasExactly<CTX::CPage>(n)) << n;
    for (int n = 60; n <= 82; ++n)
        EXPECT_TRUE(result.HasExactly<CTX::CContent>(n)) << n;
    EXPECT_TRUE(result.HasExactly<CTX::CWeakRef<CTX::CPage>>(20)); // P of the link and of a bead
    EXPECT_TRUE(result.HasExactly<CTX::COutline>(100));
    for (int n : {101, 102, 103, 104, 105, 106})
        EXPECT_TRUE(result.HasExactly<CTX::COutlineItem>(n)) << n;
    EXPECT_TRUE(result.HasExactly<CTX::CWeakRef<CTX::COutlineItem>>(105)); // Last of the outline
    EXPECT_TRUE(result.HasExactly<CTX::CDestinationsNameTree>(130));
    EXPECT_TRUE(result.HasExactly<CTX::CDestinationsNameTree>(131));
    EXPECT_TRUE(result.HasExactly<CTX::CDestinationArray>(133));
    EXPECT_TRUE(result.HasExactly<CTX::CThread>(150));
    EXPECT_TRUE(result.HasExactly<CTX::CWeakRef<CTX::CThread>>(150));
    for (int n : {151, 152, 153}) {
        // A bead has to be recorded under both nodes: reached by a forward link and also by a weak
        // one.
        EXPECT_TRUE(result.HasExactly<CTX::CBead>(n)) << n;
        EXPECT_TRUE(result.HasExactly<CTX::CWeakRef<CTX::CBead>>(n)) << n;
    }
    EXPECT_TRUE(result.HasExactly<CTX::COCGroup>(160));
    EXPECT_TRUE(result.HasExactly<CTX::COCGroup>(161));
    EXPECT_TRUE(result.HasExactly<CTX::COCProperties>(162));
    // Nothing the catalog leads to stays untyped in this file, once the annotation rows
    // type the page's link.
    PDF::CObjectPtr const pLink = file.File().GetObject(59, 0);
    // Asks the schema itself whether it types this link, so the test holds in either state, and
    // object 59 is the only one allowed to differ.
    if (schemawalk::LookupIndex(CTX::Instance<CTX::CAnnotArray>(), 0, pLink.get())) {
        EXPECT_TRUE(result.HasExactly<CTX::CLinkAnnot>(59));
        EXPECT_EQ(result.Untyped(), std::set<int>{});
    } else {
        EXPECT_EQ(result.Untyped(), std::set<int>{59});
    }

    // The direct dictionaries: the page labels, the default configuration, the piece data.
    std::set<std::string> seen;
    schemawalk::CWalkOptions options;
    options.m_bPaths = true;
    options.m_onStep = [&seen](schemawalk::CStep const& step) {
        // Joins the container's path with the key or the index in brackets. Container
        // "/PageLabels/Nums" and index 1 with a CPageLabel give "/PageLabels/Nums[1] CPageLabel".
        std::string const path = *step.m_pPath + (step.m_szKey ? "/" + std::string(step.m_szKey) : "[" + std::to_string(step.m_nIndex) + "]");
        seen.insert(path + " " + schemawalk::NodeName(step.m_pNode));
    };
    file.WalkTyped(options);
    // Direct values have no object number, so the result sets cannot name them; the path has to do
    // it. In Nums the numbers and labels alternate, hence a label at 1 and an integer at 2.
    for (char const* sz : {"/PageLabels CPageLabels", "/PageLabels/Nums[1] CPageLabel", "/PageLabels/Nums[2] CInteger",
                           "/OCProperties/D CDefaultOCConf", "/OCProperties/Configs[0] COCConf",
                           "/OCProperties/D/Order[1][0] CTextString", "/OCProperties/D/Order[1][1] COCGroup",
                           "/PieceInfo CCatalogPiece", "/PieceInfo/Vorlex AG CVLXPieceInfo",
                           "/PieceInfo/Vorlex AG/Private/Stamps/S1 CVLXStamp", "/OpenAction CDestinationArray",
                           "/ViewerPreferences CViewerPreferences", "/MarkInfo CMarkInfo"})
        EXPECT_TRUE(seen.count(sz)) << sz;
    EXPECT_TRUE(seen.count("/PieceInfo/Vorlex AG/Private/Stamps/S1/M CTX::CVolatile<(CTX::TVolatile)4, CTX::CDate>"));
}

TEST_F(SchemaWalkGenerated, GeneratedFilesAgreeWithPeers)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing: no generated variants and no page-tree peer";
    std::vector<std::string> plain, encrypted;
    // Sorted by name: tree-r4.pdf goes to the encrypted files, tree.pdf to the plain ones. The two
    // groups need different passwords, and Peers takes one password for a whole call.
    for (auto const& file : s_files)
        (file.find("tree-r") != std::string::npos ? encrypted : plain).push_back(file);
    ASSERT_GE(plain.size(), 2u);
    // One for each of the revisions 2, 3, 4 and 6. Without these two assertions, empty lists would
    // let the loops below pass without comparing a file.
    ASSERT_EQ(encrypted.size(), 4u);
    for (auto const& [path, peer] : Peers(plain, ""))
        CompareWithPeers(path, "", peer);
    for (auto const& [path, peer] : Peers(encrypted, "user"))
        CompareWithPeers(path, "user", peer);
}

// Files encrypted by qpdf with each revision of the standard security handler: the
// trailer's encryption dictionary is a CEncryptStandard, its crypt filters CEncryptionCF.
TEST_F(SchemaWalkGenerated, QpdfEncryptionIsTheStandardHandler)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    struct CCase {
        char const* m_szFile;
        int m_nR;
        // Crypt filters belong to the handler from revision 4 on; in the files of revisions 2 and
        // 3 there are none to check.
        bool m_bFilters;
    } const cases[] = {{"tree-r2.pdf", 2, false}, {"tree-r3.pdf", 3, false}, {"tree-r4.pdf", 4, true}, {"tree-r6.pdf", 6, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_szFile);
        std::string const path = File(c.m_szFile);
        ASSERT_FALSE(path.empty());
        schemawalk::CWalkFile file;
        ASSERT_TRUE(file.Open(path, "user"));
        ASSERT_TRUE(file.File().IsEncrypted());
        EXPECT_EQ(file.EncryptNode(), CTX::Instance<CTX::CEncryptStandard>());
        PDF::CObjectPtr const pEncrypt = file.File().GetEncryptDictionary();
        EXPECT_EQ(pEncrypt->GetEntry("R")->GetIntegerValue(), c.m_nR);
        // Filed by key alone, without the path, so the keys of nested dictionaries such as StdCF
        // and CFM stand beside those of the top level.
        std::map<std::string, std::string> keys;
        schemawalk::CWalkOptions options;
        options.m_onStep = [&keys](schemawalk::CStep const& step) {
            if (step.m_szKey)
                keys[step.m_szKey] = schemawalk::NodeName(step.m_pNode);
        };
        schemawalk::Walk(pEncrypt, file.EncryptNode(), options);
        EXPECT_EQ(keys["R"], "CEncryptionR");
        EXPECT_EQ(keys["V"], "CEncryptionV");
        EXPECT_EQ(keys["P"], "CEncryptionP");
        EXPECT_EQ(keys["O"], "CTX::CVolatile<(CTX::TVolatile)1, CTX::CString>");
        EXPECT_EQ(keys["U"], "CTX::CVolatile<(CTX::TVolatile)1, CTX::CString>");
        // The dash means that the key was met and has no type. A key that was never met would give
        // an empty string here, so this also proves that Filter is in the dictionary.
        EXPECT_EQ(keys["Filter"], "-");
        if (c.m_bFilters) {
            EXPECT_EQ(keys["StdCF"], "CEncryptionCF");
            EXPECT_EQ(keys["StmF"], "CEncryptionF");
            EXPECT_EQ(keys["StrF"], "CEncryptionF");
            EXPECT_EQ(keys["CFM"], "-");
        }
        if (c.m_nR == 6) {
            EXPECT_EQ(keys["Perms"], "CTX::CVolatile<(CTX::TVolatile)2, CTX::CString>");
            EXPECT_EQ(keys["OE"], "CTX::CVolatile<(CTX::TVolatile)1, CTX::CString>");
        }
        // The catalog walk never reaches the encryption dictionary.
        auto const result = file.WalkTyped();
        // The dictionary hangs on the trailer and not on the catalog, which is why it needed a
        // walk of its own above.
        EXPECT_FALSE(result.Reached(pEncrypt->GetObjNumber()));
    }
    // Not encrypted: no encryption node.
    schemawalk::CWalkFile plain;
    ASSERT_TRUE(plain.Open(File("tree.pdf")));
    EXPECT_EQ(plain.EncryptNode(), nullptr);
}

// The manuals of LaTeX's base package: real files of pdfTeX with outlines, links and named
// destinations, in four shards so that they walk in parallel.
class SchemaWalkManuals : public ::testing::TestWithParam<int> {};

TEST_P(SchemaWalkManuals, AgreeWithPeers)
{
    VORLEX_REQUIRE_FILES(vorlex_test::LatexBaseManuals());
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    // The 4 must match the number of values in the instantiation below; with fewer values some
    // manuals would be left out unnoticed.
    std::vector<std::string> const shard = vorlex_test::LatexBaseManuals(GetParam(), 4);
    auto const peers = Peers(shard, "");
    // The loop below runs over what the peers returned, so a manual missing from their output
    // would otherwise just be skipped.
    EXPECT_EQ(peers.size(), shard.size());
    size_t nPages = 0, nItems = 0, nDests = 0;
    for (auto const& [path, peer] : peers) {
        CompareWithPeers(path, "", peer);
        nPages += peer.m_pages.size();
        nItems += peer.m_items.size();
        nDests += peer.m_dests.size();
    }
    // The manuals have outlines and named destinations: the comparison is not empty.
    EXPECT_GT(nPages, 0u);
    // Whether a tool is there is the same for the whole shard, so the first file stands for all.
    // The test for empty comes first because begin() of an empty map must not be read.
    if (!peers.empty() && peers.begin()->second.m_bFitz) {
        EXPECT_GT(nItems, 0u);
    }
    if (!peers.empty() && peers.begin()->second.m_bPdfinfo) {
        EXPECT_GT(nDests, 0u);
    }
    std::printf("shard %d: %zu files, %zu pages, %zu outline items, %zu named destinations\n", GetParam(),
                peers.size(), nPages, nItems, nDests);
}

INSTANTIATE_TEST_SUITE_P(Shards, SchemaWalkManuals, ::testing::Values(0, 1, 2, 3));

} // namespace
