// Name and number trees: lookups with pruning by Limits and range semantics (page
// labels against qpdf), hostile kids, and the editable name tree written balanced
// (node shapes, key order, every key found by qpdf --show-attachment and by our lookup,
// qpdf --check), unique keys and a node the file cannot create.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdfnametree.h>
#include <rudadu/syntax/pdfxref.h>

#include "pdftrees_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace {

using namespace pdftreetest;
using PDF::CDocument;
using PDF::CNameTree;
using PDF::CNumberTree;
using PDF::CObjectPtr;
using PDF::COutputNameTree;
using PDF::CTextString;
using vorlex_test::CRecordingHandler;

// The trees are built from direct dictionaries in memory, so no file is needed. A lookup descends
// from the root, skips a node whose two-element Limits exclude the key, and otherwise searches the
// node's Names or goes on to its Kids.
TEST(NameTree, LookupPrunesByLimitsAndReadsNamesFirst)
{
    // The key "bb" falls between "a" and "c", so this leaf is not pruned for it. The miss has to
    // come from comparing the entries in Names.
    CObjectPtr const leaf1 = Dict({{"Limits", Array({Str("a"), Str("c")})},
                                   {"Names", Array({Str("a"), Int(1), Str("b"), Int(2), Str("c"), Int(3)})}});
    // Limits that exclude the key it holds: pruned before the leaf is read.
    CObjectPtr const lying = Dict({{"Limits", Array({Str("x"), Str("y")})}, {"Names", Array({Str("d"), Int(4)})}});
    // Three-element Limits do not prune; Names are read and Kids are not.
    CObjectPtr const both = Dict({{"Limits", Array({Str("x"), Str("y"), Str("z")})},
                                  {"Names", Array({Str("e"), Int(5)})},
                                  {"Kids", Array({Dict({{"Names", Array({Str("f"), Int(6)})}})})}});
    // The root has no Limits, so the search goes on to its kids. "d" is missed although the second
    // kid holds it, "e" is found although it lies outside "x" to "z", and "f" is missed because it
    // sits under Kids beside a Names array.
    CNameTree const tree(Dict({{"Kids", Array({leaf1, lying, both})}}));
    struct {
        char const* key;
        int value;  // 0: not found
    } const cases[] = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 0}, {"e", 5}, {"f", 0}, {"", 0}, {"bb", 0}};
    // A missed lookup still answers GetIntegerValue, with 0, so the value can be compared in each
    // case. The address check then tells a real miss from a stored number.
    for (auto const& c : cases) {
        CObjectPtr const value = tree.Lookup(Key(c.key));
        EXPECT_EQ(value->GetIntegerValue(), c.value) << c.key;
        EXPECT_EQ(RUV::IsObjectAddress(value.get()), c.value != 0) << c.key;
    }
    // Byte order: "\xE9" (unsigned) sorts after "z".
    CNameTree const bytes(Dict({{"Limits", Array({Str("a"), Str("\xE9")})}, {"Names", Array({Str("\xE9"), Int(7)})}}));
    // Compared as signed chars, 0xE9 would be -23 and sort before "a", and the Limits would prune
    // the node. As unsigned bytes it is 233, above "z" at 122, so the upper limit is valid and the
    // key is found.
    EXPECT_EQ(bytes.Lookup(Key("\xE9"))->GetIntegerValue(), 7);
    EXPECT_FALSE(RUV::IsObjectAddress(CNameTree().Lookup(Key("a")).get()));
}

// A number tree lookup does not need an exact match: it gives the entry with the greatest key not
// above the one asked for, and hands that key back. Asking the first leaf for 5 gives "A" with
// found key 0, because 10 is already too high.
TEST(NumberTree, RangesInALeafAndBetweenKids)
{
    CObjectPtr const leaf = Dict({{"Nums", Array({Int(0), Str("A"), Int(10), Str("B")})}});
    // The gap between the two kids is the hard case. 15 is above the Limits 0 to 9 and below 20 to
    // 30, so it fits neither kid, and the answer must be the last entry of the kid before it: "b"
    // at 9. Pruning by Limits alone would find nothing.
    CObjectPtr const kids = Dict({{"Kids", Array({Dict({{"Limits", Array({Int(0), Int(9)})},
                                                        {"Nums", Array({Int(0), Str("a"), Int(9), Str("b")})}}),
                                                  Dict({{"Limits", Array({Int(20), Int(30)})},
                                                        {"Nums", Array({Int(20), Str("c"), Int(30), Str("d")})}})})}});
    // The same entries in one leaf.
    CObjectPtr const flat =
        Dict({{"Nums", Array({Int(0), Str("a"), Int(9), Str("b"), Int(20), Str("c"), Int(30), Str("d")})}});
    // Limits of three elements do not prune.
    CObjectPtr const three = Dict({{"Limits", Array({Int(5), Int(6), Int(7)})}, {"Nums", Array({Int(0), Str("z")})}});
    // Each case carries its own root, so the same keys can be asked of the split tree and of the
    // flat one. Both must give "b" at 9 for 15 and "d" at 30 for 31.
    struct {
        CObjectPtr root;
        int key;
        char const* value;  // null: nothing found
        int found;
    } const cases[] = {
        {leaf, 5, "A", 0},    {leaf, 10, "B", 10},  {leaf, 1000, "B", 10}, {leaf, -1, nullptr, 0},
        {kids, 0, "a", 0},    {kids, 9, "b", 9},    {kids, 15, "b", 9},    {kids, 19, "b", 9},
        {kids, 20, "c", 20},  {kids, 29, "c", 20},  {kids, 31, "d", 30},   {kids, -5, nullptr, 0},
        {flat, 15, "b", 9},   {flat, 31, "d", 30},  {three, 100, "z", 0},
    };
    for (auto const& c : cases) {
        // No tree here holds -77, so the value shows whether Lookup wrote to its output argument.
        // A key below the first entry, such as -1, must leave it as it was.
        int nFound = -77;
        CObjectPtr const value = CNumberTree(c.root).Lookup(c.key, nFound);
        if (!c.value) {
            EXPECT_FALSE(RUV::IsObjectAddress(value.get())) << c.key;
            EXPECT_EQ(nFound, -77) << "found key untouched";
            continue;
        }
        EXPECT_EQ(Text(value), c.value) << c.key;
        EXPECT_EQ(nFound, c.found) << c.key;
    }
}

// A kid that leads back to a node already on the path must not keep a lookup or a load running,
// and must not hide the keys that come before it. The same holds for nodes shared by many parents.
TEST(NameTree, KidsLoopsEndAndKeysBeforeThemAreFound)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(Open(document, Fixture("names-loop.pdf")));
    // One start time serves both halves of the test, so the second time check covers the looping
    // file and the shared kids together.
    auto const start = std::chrono::steady_clock::now();
    CNameTree const dests(document.GetCatalog()->GetEntry("Names")->GetEntry("Dests"));
    // "a" and "m" are stored in the file. "q" and "zz" are not, so their lookups have to get
    // through the looping kids and come back with a miss.
    EXPECT_TRUE(dests.Lookup(Key("a"))->IsArray());
    EXPECT_EQ(dests.Lookup(Key("m"))->GetSize(), 3);
    EXPECT_FALSE(RUV::IsObjectAddress(dests.Lookup(Key("q")).get()));
    EXPECT_FALSE(RUV::IsObjectAddress(dests.Lookup(Key("zz")).get()));
    COutputNameTree files;
    // Load walks the whole tree instead of searching for one key, so it needs its own check that
    // it ends. Reading entries from a file does not mark the tree as modified.
    files.Load(document.GetCatalog()->GetEntry("Names")->GetEntry("EmbeddedFiles").get());
    EXPECT_EQ(files.GetCount(), 1);
    EXPECT_FALSE(files.IsModified());
    COutputNameTree destsTree;
    destsTree.Load(dests.get());
    EXPECT_EQ(destsTree.GetCount(), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
    // Our answers are poppler's: pdfinfo lists the two keys before its loop reports.
    if (vorlex_test::HaveTool("pdfinfo")) {
        // Error output is dropped because the tool complains about the loop there. The search is
        // for the quoted key names in its normal output.
        std::string const out = RunCommand("pdfinfo -dests " + ShellQuote(Fixture("names-loop.pdf")) + " 2>/dev/null");
        EXPECT_NE(out.find("\"a\""), std::string::npos) << out;
        EXPECT_NE(out.find("\"m\""), std::string::npos) << out;
    }

    // Kids shared 40 times over at every level: each node is visited once.
    std::string kids = "[";
    // Objects 4 and 5 each list object 5 forty times, so object 5 is also its own kid. Following
    // each path would mean 40 nodes on the first level, 1600 on the second and 64000 on the third,
    // without an end.
    for (int i = 0; i < 40; ++i)
        kids += "5 0 R ";
    kids += "]";
    CDocument shared(&handler);
    ASSERT_TRUE(OpenBytes(shared, "shared-kids.pdf",
                          pdfdoctest::OnePagePdf("/Names << /Dests 4 0 R >>",
                                                 {"<< /Kids " + kids + " >>", "<< /Kids " + kids + " >>"})));
    CNameTree const sharedTree(shared.GetCatalog()->GetEntry("Names")->GetEntry("Dests"));
    EXPECT_FALSE(RUV::IsObjectAddress(sharedTree.Lookup(Key("x")).get()));
    int nFound = 0;
    // The number tree is built on the same root. It has no Nums anywhere, so this lookup too has
    // to exhaust the kids before it can report a miss.
    EXPECT_FALSE(RUV::IsObjectAddress(CNumberTree(sharedTree).Lookup(3, nFound).get()));
    COutputNameTree sharedOut;
    sharedOut.Load(sharedTree.get());
    EXPECT_EQ(sharedOut.GetCount(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
}

// The label qpdf's JSON gives a page, in the form "S=/r P=u:pre- St=5".
std::string LabelText(CObjectPtr const& pLabel, int nPage, int nFound)
{
    std::ostringstream out;
    // GetName gives null when the label has no style, and a std::string must not be built from
    // null. The missing style becomes empty text, as in the jq output.
    char const* szStyle = pLabel->GetEntry("S")->GetName();
    out << "S=" << (szStyle ? std::string("/") + szStyle : "");
    std::string const prefix = Text(pLabel->GetEntry("P"));
    // GetIndex separates a missing prefix from an empty one: a P entry with no text prints as
    // "u:", a missing P prints nothing.
    out << " P=" << (pLabel->GetIndex("P") >= 0 ? "u:" + prefix : "");
    int const nStart = pLabel->GetIndex("St") >= 0 ? pLabel->GetEntry("St")->GetIntegerValue() : 1;
    // A label entry covers the pages from its key onwards, so the number grows with the distance
    // from that key. With St 5 on a range starting at page index 2, page index 4 gets 5 + 4 - 2 =
    // 7. Without St the count starts at 1.
    out << " St=" << nStart + nPage - nFound;
    return out.str();
}

TEST(NumberTree, PageLabelsAsQpdfReadsThem)
{
    // qpdf supplies the labels and jq brings them into the form LabelText writes, so there is
    // nothing to compare with unless both are installed.
    for (char const* tool : {"qpdf", "jq"})
        if (!vorlex_test::HaveTool(tool))
            GTEST_SKIP() << tool << " missing";
    std::vector<std::string> files = {Fixture("labels.pdf"), Fixture("labels-nested.pdf")};
    if (!PdfmarkFile().empty())
        files.push_back(PdfmarkFile());
    for (std::string const& path : files) {
        // The filter prints one line per page, with "none" for a page without a label and empty
        // text for a missing entry. It must match LabelText character for character, since the two
        // outputs are compared as whole strings.
        std::string const expected = RunCommand(
            "qpdf --json=2 --json-key=pages " + ShellQuote(path) +
            " | jq -r '.pages[] | if .label then \"S=\\(.label[\"/S\"] // \"\") P=\\(.label[\"/P\"] // \"\") "
            "St=\\(.label[\"/St\"] // \"\")\" else \"none\" end'");
        CRecordingHandler handler;
        CDocument document(&handler);
        ASSERT_TRUE(Open(document, path)) << path;
        CNumberTree const labels(document.GetCatalog()->GetEntry("PageLabels"));
        std::string ours;
        // The page index counts from 0, like the keys of the label tree. nFound has a meaning only
        // when the lookup succeeded, so it is used only on that branch.
        for (int i = 0; i < document.GetPageCount(); ++i) {
            int nFound = 0;
            CObjectPtr const pLabel = labels.Lookup(i, nFound);
            ours += RUV::IsObjectAddress(pLabel.get()) ? LabelText(pLabel, i, nFound) : "none";
            ours += "\n";
        }
        EXPECT_EQ(ours, expected) << path;
    }
}

// The editable tree holds a counted reference to each value. AddEntry replaces what is stored
// under a key, while AddEntry2 changes the key until it is free and hands the final key back
// through its argument.
TEST(OutputNameTree, EntriesUniqueKeysAndLoading)
{
    COutputNameTree tree;
    EXPECT_FALSE(tree.IsModified());
    CObjectPtr const one = Int(1);
    CObjectPtr const two = Int(2);
    EXPECT_TRUE(tree.AddEntry(Key("k"), one.get()));
    EXPECT_TRUE(tree.IsModified());
    // One reference belongs to the local pointer and one to the tree. The count falls back to 1
    // when the second AddEntry replaces the value under "k".
    EXPECT_EQ(one->GetRefCount(), 2);
    EXPECT_TRUE(tree.AddEntry(Key("k"), two.get()));
    EXPECT_EQ(one->GetRefCount(), 1) << "the replaced value is released";
    EXPECT_EQ(tree["k"], two.get());
    EXPECT_EQ(tree[Key("K")], nullptr) << "keys are case-sensitive";
    // A null value still makes an entry, so the count is 2. Reading it back with the index
    // operator gives null, just as for a key that is not there, so GetCount is what shows it.
    EXPECT_TRUE(tree.AddEntry(Key("null"), nullptr));
    EXPECT_EQ(tree.GetCount(), 2);

    CTextString report("Report");
    EXPECT_TRUE(tree.AddEntry2(report, one.get()));
    EXPECT_EQ(std::string(report.ToStringView()), "Report");
    // The argument still holds "Report", which is taken by now, so the first suffix is tried and
    // written back into the variable.
    EXPECT_TRUE(tree.AddEntry2(report, one.get()));
    EXPECT_EQ(std::string(report.ToStringView()), "Report (0)");
    // The variable was changed to "Report (0)" by the call before, so it has to be reset. Both
    // "Report" and "Report (0)" are then taken, and the search for a free key stops at 1.
    report = "Report";
    EXPECT_TRUE(tree.AddEntry2(report, one.get()));
    EXPECT_EQ(std::string(report.ToStringView()), "Report (1)");
    // A key holding null counts as free.
    CTextString nullKey("null");
    EXPECT_TRUE(tree.AddEntry2(nullKey, two.get()));
    EXPECT_EQ(std::string(nullKey.ToStringView()), "null");
    // A UTF-16 key gets its suffix in UTF-16.
    CTextString unicode(reinterpret_cast<unsigned short const*>(u"\u20AC"));
    EXPECT_TRUE(tree.AddEntry2(unicode, one.get()));
    EXPECT_TRUE(tree.AddEntry2(unicode, one.get()));
    EXPECT_EQ(vorlex_test::Utf8(unicode.GetUnicode()), "\xE2\x82\xAC (0)");

    // Emptying the tree counts as a change. It also releases the references held under the three
    // Report keys and the UTF-16 key, which leaves the local pointer's one.
    tree.Clear();
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_TRUE(tree.IsModified());
    EXPECT_EQ(one->GetRefCount(), 1);

    // Loading keeps entries there are and takes a node's Names before its Kids; later
    // duplicates replace earlier ones.
    tree.AddEntry(Key("kept"), one.get());
    // The first Names array has an odd length: "x" has a value and "y" has none. The second kid
    // holds "x" again with 3, which must replace the 1 read earlier.
    CObjectPtr const root = Dict({{"Kids", Array({Dict({{"Names", Array({Str("x"), Int(1), Str("y")})},
                                                        {"Kids", Array({Dict({{"Names", Array({Str("hidden"), Int(9)})}})})}}),
                                                  Dict({{"Names", Array({Str("x"), Int(3)})}})})}});
    EXPECT_TRUE(tree.Load(root.get()));
    // "kept" was added before the load, yet the tree counts as unmodified afterwards: Load resets
    // the flag. The three entries are "kept", "x" and "y".
    EXPECT_FALSE(tree.IsModified());
    EXPECT_EQ(tree.GetObject(), root.get());
    EXPECT_EQ(tree.GetCount(), 3);
    EXPECT_EQ(tree["x"]->GetIntegerValue(), 3);
    EXPECT_NE(tree["kept"], nullptr);
    EXPECT_EQ(tree["y"], nullptr) << "a missing value is stored as null";
    EXPECT_EQ(tree["hidden"], nullptr);
}

// A created document whose EmbeddedFiles tree holds n files named k00000, k00001, ...,
// each an embedded file with its name as content.
std::string WriteAttachments(std::string const& name, int n, CRecordingHandler& handler)
{
    std::string const path = Scratch(name);
    CDocument document(&handler);
    EXPECT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr,
                                nullptr, PDF::CString(), false));
    pdfdoctest::AddPage(document);
    PDF::CFile* pFile = document.GetFile();
    for (int i = 0; i < n; ++i) {
        char szKey[16];
        // Zero padding makes byte order equal to numeric order, so the first key is k00000 and the
        // last is n - 1. Five digits hold for n up to 100000, and the key is then 6 characters
        // long.
        std::snprintf(szKey, sizeof szKey, "k%05d", i);
        CObjectPtr const pData = pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        // The length 6 leaves out the terminating zero, so the content of each embedded file is
        // exactly its key. The attachment check compares with that.
        pData->Encode(new RUV::CMemoryStream(szKey, 6), nullptr, CObjectPtr());
        pData->AddEntry("Type", Name("EmbeddedFile"));
        CObjectPtr const pSpec = Dict({{"Type", Name("Filespec")}, {"F", Str(szKey)}, {"UF", Str(szKey)},
                                       {"EF", Dict({{"F", pData}})}});
        CTextString key(szKey);
        EXPECT_TRUE(document.GetEmbeddedFilesTree().AddEntry2(key, pSpec.get()));
        pData->Store(true);
    }
    // The tree is not stored explicitly here. Closing the document writes it and enters it in the
    // catalog, which is where the tests look for it.
    EXPECT_TRUE(document.Close()) << handler.Dump();
    return path;
}

// A leaf has no Kids entry and must count as 0, so this relies on a missing entry answering
// GetSize with 0.
int KidsCount(CObjectPtr const& p)
{
    return p->GetEntry("Kids")->GetSize();
}

// A node holds up to 64 entries or 64 kids. 64 entries fit in the root itself, 65 need two leaves,
// and 4096 = 64 * 64 fill one level of leaves. 4097 need a 65th leaf and so another level, whose
// first node has 64 kids and whose last has 1.
TEST(OutputNameTree, BalancedNodesAsTheFileHoldsThem)
{
    CRecordingHandler handler;
    // When the root is a leaf, the shape has a single element. The second and third are read only
    // in the branch where the root has kids.
    struct {
        int n;
        std::vector<int> shape;  // root kids, then kids of the root's first and last kid
    } const cases[] = {{1, {0}}, {64, {0}}, {65, {2, 0, 0}}, {4096, {64, 0, 0}}, {4097, {2, 64, 1}}};
    for (auto const& c : cases) {
        std::string const path = WriteAttachments("tree-" + std::to_string(c.n) + ".pdf", c.n, handler);
        CDocument document(&handler);
        ASSERT_TRUE(Open(document, path)) << c.n;
        CObjectPtr const root = document.GetCatalog()->GetEntry("Names")->GetEntry("EmbeddedFiles");
        ASSERT_TRUE(root->IsReference()) << c.n;
        EXPECT_LT(root->GetIndex("Limits"), 0) << "no Limits on the root, n " << c.n;
        EXPECT_LT(root->GetIndex("Type"), 0);
        EXPECT_EQ(KidsCount(root), c.shape[0]) << c.n;
        if (c.shape[0] == 0) {
            // Names alternates keys and values, hence two elements per entry.
            EXPECT_EQ(root->GetEntry("Names")->GetSize(), 2 * c.n);
        } else {
            CObjectPtr const first = root->GetEntry("Kids")->GetAt(0);
            CObjectPtr const last = root->GetEntry("Kids")->GetAt(KidsCount(root) - 1);
            EXPECT_EQ(KidsCount(first), c.shape[1]) << c.n;
            EXPECT_EQ(KidsCount(last), c.shape[2]) << c.n;
            // Every node below the root has Limits from its first to its last key.
            EXPECT_EQ(Text(first->GetEntry("Limits")->GetAt(0)), "k00000");
            char szLast[16];
            std::snprintf(szLast, sizeof szLast, "k%05d", c.n - 1);
            EXPECT_EQ(Text(last->GetEntry("Limits")->GetAt(1)), szLast);
        }
        // Every key is found by our lookup in the file we wrote.
        CNameTree const tree(root);
        // Each key is tried, not just those at node boundaries, because wrong Limits on a single
        // node would hide just the keys below it. The assertion stops at the first miss instead of
        // reporting thousands.
        for (int i = 0; i < c.n; ++i) {
            char szKey[16];
            std::snprintf(szKey, sizeof szKey, "k%05d", i);
            ASSERT_TRUE(tree.Lookup(Key(szKey))->IsDictionary()) << szKey;
        }
        // The checks above do not need qpdf, so its absence ends this case only and the remaining
        // sizes still run.
        if (!vorlex_test::HaveTool("qpdf"))
            continue;
        std::string out;
        EXPECT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
        // qpdf finds a key through the Limits: the keys at node boundaries and a spread
        // of others must come back with their content.
        std::vector<int> keys = {0, c.n - 1};
        // With 4096 entries the leaves are full, so 63 ends the first leaf and 64 starts the
        // second, while 4032 = 63 * 64 starts the last one. Numbers beyond the tree's size are
        // dropped.
        for (int k : {62, 63, 64, 65, 127, 128, 4031, 4032, 4095, 4096})
            if (k < c.n)
                keys.push_back(k);
        // The spread takes about seven keys: with 4097 entries the step is 585. The lower bound of
        // 1 keeps the step from becoming 0 when n is below 7.
        for (int k = 1; k < c.n; k += std::max(1, c.n / 7))
            keys.push_back(k);
        for (int k : keys) {
            char szKey[16];
            std::snprintf(szKey, sizeof szKey, "k%05d", k);
            // Error output is merged in, so a key qpdf cannot find makes the comparison fail and
            // shows its message.
            EXPECT_EQ(RunCommand("qpdf --show-attachment=" + std::string(szKey) + " " + ShellQuote(path) + " 2>&1"),
                      szKey)
                << "n " << c.n;
        }
        std::string const listed = RunCommand("qpdf --list-attachments " + ShellQuote(path) + " | grep -c ' -> '");
        EXPECT_EQ(std::stoi(listed), c.n);
    }
}

TEST(OutputNameTree, KeysInByteOrderAndEmptyTree)
{
    CRecordingHandler handler;
    std::string const path = Scratch("order.pdf");
    {
        CDocument document(&handler);
        ASSERT_TRUE(document.Create(pdfdoctest::NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr,
                                    nullptr, PDF::CString(), false));
        // An empty tree has no root to write, so Store gives null and the tree counts as
        // unmodified. Null by itself does not mean failure: a caller has to look at IsModified as
        // well.
        COutputNameTree empty;
        EXPECT_EQ(empty.Store(&document), nullptr);
        EXPECT_FALSE(empty.IsModified());

        COutputNameTree tree;
        for (char const* key : {"b", "ab", "a", "\xE9", "B", ""})
            tree.AddEntry(Key(key), Str(key).get());
        // The explicit length 3 keeps the zero byte inside the key. The key sorts after its prefix
        // "a" and before "ab", because a zero byte is below "b".
        tree.AddEntry(Key(std::string("a\0b", 3)), Int(0).get());
        PDF::CObject* pRoot = tree.Store(&document);
        ASSERT_NE(pRoot, nullptr);
        EXPECT_FALSE(tree.IsModified());
        // Seven entries fit in one node, so the root carries Names itself and the order can be
        // read from one array.
        CObjectPtr const names = CObjectPtr(pRoot)->GetEntry("Names");
        std::vector<std::string> keys;
        for (int i = 0; i < names->GetSize(); i += 2)
            keys.push_back(Text(names->GetAt(i)));
        EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", std::string("a\0b", 3), "ab", "b", "\xE9"}));
        // A second Store writes a new set of nodes.
        EXPECT_NE(tree.Store(nullptr), pRoot);
        EXPECT_TRUE(document.Close());
    }
}

TEST(OutputNameTree, ANodeTheFileCannotCreateIsReported)
{
    CRecordingHandler handler;
    std::string const path = WriteAttachments("keep.pdf", 3, handler);
    // Read only, so that nothing is written with the object number taken below.
    CDocument document(&handler);
    ASSERT_TRUE(Open(document, path));
    // This is the document's own tree, held by reference, so the change made here is what ending
    // the document later tries to write.
    COutputNameTree& tree = document.GetEmbeddedFilesTree();
    CObjectPtr const before = document.GetCatalog()->GetEntry("Names")->GetEntry("EmbeddedFiles");
    tree.Load(before.get());
    EXPECT_EQ(tree.GetCount(), 3);
    CTextString key("new");
    ASSERT_TRUE(tree.AddEntry2(key, Str("x").get()));
    // The last object number the table holds is taken: no further object can be made.
    document.GetFile()->CreateObject(PDF::CXRefTable::c_nMaxObjNumber, 0, PDF::eObjStmCategoryNone);
    // The capture starts just before Store, so the message found in it comes from this attempt.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // Null is also the answer for an empty tree, so the failure has to show in three more places:
    // the modified flag stays set, an error is logged and the handler receives an error code.
    EXPECT_EQ(tree.Store(&document), nullptr);
    EXPECT_TRUE(tree.IsModified()) << "a failed write is not taken for an empty tree";
    EXPECT_TRUE(log.Contains("name tree node could not be created")) << log.Messages().size();
    EXPECT_TRUE(handler.Has(0x8041010Bu)) << handler.Dump();
    // Ending the document keeps the file's tree and says it failed.
    EXPECT_FALSE(document.EndDocument());
    // The catalog must still point to the object that was read from the file. Replacing it after a
    // failed write would lose the three attachments stored there.
    EXPECT_EQ(document.GetCatalog()->GetEntry("Names")->GetEntry("EmbeddedFiles").get(), before.get());
    // The three loaded entries and "new" stay in memory and still count as unsaved.
    EXPECT_EQ(tree.GetCount(), 4);
    EXPECT_TRUE(tree.IsModified());
}

TEST(OutputNameTree, StoredByTheDocumentAndExtendedLater)
{
    CRecordingHandler handler;
    std::string const path = WriteAttachments("extend.pdf", 2, handler);
    {
        CDocument document(&handler);
        ASSERT_TRUE(document.Open(pdfdoctest::ReadWriteStream(path).get(), CTextString(), true));
        CTextString key("k00000");
        // The tree is not loaded explicitly here. The suffix on the key shows that the document
        // had already read k00000 from the file, so a new attachment does not overwrite an old
        // one.
        ASSERT_TRUE(document.GetEmbeddedFilesTree().AddEntry2(key, Dict({{"Type", Name("Filespec")}}).get()));
        EXPECT_EQ(std::string(key.ToStringView()), "k00000 (0)");
        document.SetModified();
        ASSERT_TRUE(document.Flush()) << handler.Dump();
        // Flushed again after another change: the stored entries stay in the tree.
        CTextString more("later");
        ASSERT_TRUE(document.GetEmbeddedFilesTree().AddEntry2(more, Dict({{"Type", Name("Filespec")}}).get()));
        document.SetModified();
        // The second flush writes the tree again from memory. If the first one had emptied it,
        // only "later" would be left in the file.
        ASSERT_TRUE(document.Flush()) << handler.Dump();
        ASSERT_TRUE(document.Close());
    }
    CDocument reopened(&handler);
    ASSERT_TRUE(Open(reopened, path));
    COutputNameTree tree;
    tree.Load(reopened.GetCatalog()->GetEntry("Names")->GetEntry("EmbeddedFiles").get());
    // Two entries come from the first writing, k00000 and k00001, and one from each flush.
    EXPECT_EQ(tree.GetCount(), 4);
    EXPECT_NE(tree["k00001"], nullptr);
    EXPECT_NE(tree["k00000 (0)"], nullptr);
    EXPECT_NE(tree["later"], nullptr);
    if (vorlex_test::HaveTool("qpdf")) {
        std::string out;
        EXPECT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    }
}

} // namespace
