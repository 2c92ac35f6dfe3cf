// The outline, destination, name-tree and number-tree checks: recomputed counts, sibling
// links, cycles and shared items, destination operands by kind, tree node forms, keys,
// Limits, cycles and shared kids.
#include "pdfvalidator_walk_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfawalk;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

constexpr TPDFErrorCode c_errKeyType = 0x80410603u;
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604u;
constexpr TPDFErrorCode c_errKeyValue = 0x80410607u;
constexpr TPDFErrorCode c_errKeyProhibited = 0x80410609u;
constexpr TPDFErrorCode c_errKeyForbidden = 0x00418608u;
constexpr TPDFErrorCode c_errKeysInconsistent = 0x0041860Cu;
constexpr TPDFErrorCode c_errDestPage = 0x8341060Fu;
constexpr TPDFErrorCode c_errDestKind = 0x83410610u;
constexpr TPDFErrorCode c_errDestOperands = 0x83410611u;

// Findings are compared for these codes alone. Whatever else a minimal test document raises is
// left out, but an unexpected finding with a listed code makes a test fail.
std::vector<TPDFErrorCode> const c_navCodes = {c_errKeyType,      c_errKeyMissing,       c_errKeyValue,
                                               c_errKeyProhibited, c_errKeyForbidden,    c_errKeysInconsistent,
                                               c_errDestPage,      c_errDestKind,         c_errDestOperands};

// The real outline and destination checks, and the tree checks over test entries of the
// catalog: /TestNumberTree and /TestNameTree (checked as roots), /TestDests (an array of
// destinations of this document) and /TestRemoteDests (of another document).
class CNavValidator : public CWalkValidator {
public:
    using CWalkValidator::CWalkValidator;
    // Both results start as true and keep that value when the catalog has no such tree, so a test
    // that reads one must supply the tree.
    bool m_bNumberTree = true;
    bool m_bNameTree = true;
    // Counts calls for name tree nodes, not distinct nodes: a node met again through a second
    // parent counts again. Number trees are not counted.
    int m_nTreeCalls = 0;
    int m_nOutlineItems = 0;
    // Object numbers in the order of the walk, so a test can check the order as well as the number
    // of items.
    std::vector<int> m_items;
    // The qualified call goes straight to the check in CValidator, past whatever CWalkValidator
    // does with outlines.
    bool OnOutlines(CObjectPtr const& p) override { return CValidator::OnOutlines(p); }
    bool OnOutlineItem(CObjectPtr const& pItem, CObjectPtr const& pParent) override
    {
        // Counted before the check runs, so an item counts even when its check fails.
        ++m_nOutlineItems;
        m_items.push_back(pItem->GetObjNumber());
        return CValidator::OnOutlineItem(pItem, pParent);
    }
    bool OnNameTree(CObjectPtr const& pNode, CObjectPtr const& pRoot) override
    {
        // The check in CValidator comes back through this override for the kids, which is how the
        // count covers the whole tree and not just its root.
        ++m_nTreeCalls;
        return CValidator::OnNameTree(pNode, pRoot);
    }
    bool OnCatalog(CObjectPtr const& pCatalog) override
    {
        // The regular catalog checks run first and their result is what gets returned. Tree
        // results go to the members instead, so a failing tree does not change how the rest of the
        // validation proceeds.
        bool const b = CWalkValidator::OnCatalog(pCatalog);
        // The trees of real files: the Dests name tree and the PageLabels number tree.
        CObjectPtr pNumbers = pCatalog->GetEntry("TestNumberTree");
        if (!Present(pNumbers))
            pNumbers = pCatalog->GetEntry("PageLabels");
        // Passing the same object as node and as root marks it as the root, which may do without
        // Limits; a kid may not.
        if (Present(pNumbers))
            m_bNumberTree = OnNumberTree(pNumbers, pNumbers);
        CObjectPtr pNames = pCatalog->GetEntry("TestNameTree");
        if (!Present(pNames))
            pNames = pCatalog->GetEntry("Names")->GetEntry("Dests");
        if (Present(pNames))
            m_bNameTree = OnNameTree(pNames, pNames);
        for (char const* szKey : {"TestDests", "TestRemoteDests"}) {
            // Index 4 is the first letter after "Test": 'D' in TestDests, 'R' in TestRemoteDests,
            // so just the second key asks for the remote rules. An absent key is not tested for;
            // the loop relies on GetSize giving no elements then.
            CObjectPtr const pDests = pCatalog->GetEntry(szKey);
            for (int i = 0; i < pDests->GetSize(); ++i)
                OnDestination(pDests->GetAt(i), szKey[4] == 'R');
        }
        return b;
    }
};

// Keeps the bytes, document and validator alive after the run, so a test can query findings,
// counters and tree results, or open the validator itself and act between Open and Validate.
struct CNavSetup {
    explicit CNavSetup(std::string const& bytes) : m_bytes(bytes), m_pStream(MemoryOf(m_bytes)), m_document(&m_handler)
    {
    }
    // Returns void because ASSERT_TRUE needs it. A failed Open leaves Run but not the calling
    // test, whose own expectations still execute.
    void Run(TPDFCompliance compliance = ePDF17)
    {
        ASSERT_TRUE(m_validator.Open(m_pStream.get(), CTextString(""), compliance));
        m_validator.Validate();
    }
    // Members are built in this order whatever the initializer list says, and each needs the one
    // before: the stream reads m_bytes, the document takes the handler, the validator takes the
    // document. Moving one up would hand over an object not yet constructed.
    std::string m_bytes;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document;
    CNavValidator m_validator{&m_document};
};

// The test document with a page that needs no finding of its own.
std::string NavDoc(std::string const& catalogExtra, std::vector<std::string> const& extra = {})
{
    return Doc(catalogExtra, extra, "/Resources << >>");
}

// The expected lines hold the whole message, so a change of wording fails as well as a change of
// code. v1 is the value found and v2 the one required: ("Count", "6", "5") ends in "is 6 but must
// be 5."
std::string KeyValue(char const* szKey, std::string const& v1, std::string const& v2)
{
    return Hex(c_errKeyValue) + " The value of the key " + szKey + " is " + v1 + " but must be " + v2 + ".";
}
// The outline cases use the default text for the value; the tree cases pass the reference that
// closes the loop, such as "4 0 R".
std::string Cyclic(char const* szKey, std::string const& val = "<cyclic reference>")
{
    return Hex(c_errKeyProhibited) + " The key " + std::string(szKey) + " has a value " + val + " which is prohibited.";
}
std::string Missing(char const* szKey)
{
    return Hex(c_errKeyMissing) + " The key " + std::string(szKey) + " is required but missing.";
}
std::string const c_page = Hex(c_errDestPage) + " The page reference in a destination is invalid.";
std::string const c_kind = Hex(c_errDestKind) + " The type of a destination is unknown.";
std::string const c_operands = Hex(c_errDestOperands) + " The number or the type of the destination operands is wrong.";

// Replaces the first occurrence of the text.
std::string Edit(std::string s, std::string const& from, std::string const& to)
{
    std::size_t const n = s.find(from);
    // Without a match the text comes back unchanged and nothing is reported. TreeCases relies on
    // this when it passes objects and findings that mostly have nothing to replace, but a
    // misspelled search text in a case would leave its document unedited.
    if (n != std::string::npos)
        s.replace(n, from.size(), to);
    return s;
}

// Root 4 with three items: A (5) without children, B (6) open with B1 (8) and B2 (9), C
// (7) closed with C1 (10).
std::vector<std::string> Outline()
{
    // The root's Count is the number of visible items: A, B and C make 3, the open B adds its 2
    // children, and the closed C adds none, giving 5. C's own Count is -1, negative for closed,
    // with one child.
    return {"<< /Type /Outlines /First 5 0 R /Last 7 0 R /Count 5 >>",
            "<< /Title (A) /Parent 4 0 R /Next 6 0 R /Dest [3 0 R /Fit] >>",
            "<< /Title (B) /Parent 4 0 R /Prev 5 0 R /Next 7 0 R /First 8 0 R /Last 9 0 R /Count 2 >>",
            "<< /Title (C) /Parent 4 0 R /Prev 6 0 R /First 10 0 R /Last 10 0 R /Count -1 >>",
            "<< /Title (B1) /Parent 6 0 R /Next 9 0 R >>",
            "<< /Title (B2) /Parent 6 0 R /Prev 8 0 R >>",
            "<< /Title (C1) /Parent 7 0 R >>"};
}

} // namespace

TEST(PdfValidatorNav, OutlineCases)
{
    // An item's stated Count feeds the sum above it even when it is wrong. With "/Count 3" on the
    // childless A, A is told to have 0, and the root is told 8: three items, 3 claimed under A and
    // 2 under B. The root's Count is compared by size alone, so -5 passes. A required reference of
    // "0 0 R" means that there should be none.
    struct SCase {
        char const* szName;
        int nObject; // the object edited (4 the root), 0 for none
        std::string from;
        std::string to;
        std::vector<std::string> findings;
    } const cases[] = {
        {"consistent", 0, "", "", {}},
        {"root Count 6", 4, "/Count 5", "/Count 6", {KeyValue("Count", "6", "5")}},
        {"root Count -5 matches", 4, "/Count 5", "/Count -5", {}},
        {"closed item Count -2", 7, "/Count -1", "/Count -2", {KeyValue("Count", "-2", "-1")}},
        {"root without Count", 4, "/Count 5", "", {Missing("Count")}},
        {"first item with Prev", 5, "/Next", "/Prev 7 0 R /Next", {KeyValue("Prev", "7 0 R", "0 0 R")}},
        {"Last names the first item", 6, "/Last 9 0 R", "/Last 8 0 R", {KeyValue("Last", "8 0 R", "9 0 R")}},
        {"wrong Parent", 8, "/Parent 6 0 R", "/Parent 7 0 R", {KeyValue("Parent", "7 0 R", "6 0 R")}},
        {"Next back to an earlier sibling", 9, "/Prev 8 0 R", "/Prev 8 0 R /Next 8 0 R", {Cyclic("Next")}},
        {"First to the parent", 10, "/Parent 7 0 R", "/Parent 7 0 R /First 7 0 R /Last 7 0 R /Count 0",
         {Cyclic("First"), KeyValue("Last", "7 0 R", "0 0 R")}},
        {"First to the root", 5, "/Next", "/First 4 0 R /Next",
         {Cyclic("First")}},
        {"childless Count 3", 5, "/Next", "/Count 3 /Next", {KeyValue("Count", "3", "0"), KeyValue("Count", "5", "8")}},
        {"childless Count 0", 5, "/Next", "/Count 0 /Next", {}},
        {"Dest and A", 5, "/Next", "/A << /S /GoTo /D [3 0 R /Fit] >> /Next",
         {Hex(c_errKeysInconsistent) + " The key Dest is inconsistent with the key A."}},
        {"bad destination", 5, "/Dest [3 0 R /Fit]", "/Dest [3 0 R /Zoom]", {c_kind, c_operands}},
    };
    for (SCase const& c : cases) {
        std::vector<std::string> objects = Outline();
        // Outline() is placed from object 4 on, so object n is element n - 4.
        if (c.nObject)
            objects[c.nObject - 4] = Edit(objects[c.nObject - 4], c.from, c.to);
        CNavSetup setup(NavDoc("/Outlines 4 0 R", objects));
        setup.Run(ePDFA2b);
        // Both lists are sorted and compared whole, so the order of the walk does not matter, but
        // a missing, additional or repeated finding fails the case.
        EXPECT_EQ(setup.m_validator.Findings(c_navCodes), Sorted(c.findings))
            << c.szName << "\n"
            << setup.m_validator.Dump();
    }
}

TEST(PdfValidatorNav, OutlineCountFindingsSetThePdfCategory)
{
    std::vector<std::string> objects = Outline();
    objects[0] = Edit(objects[0], "/Count 5", "/Count 6");
    CNavSetup setup(NavDoc("/Outlines 4 0 R", objects));
    // Runs at the default ePDF17, so the category bit has to be set without any PDF/A level being
    // asked for.
    setup.Run();
    EXPECT_NE(setup.m_validator.GetIssueCategories() & eIssuePdf, 0u);
    auto const* p = setup.m_validator.Record(c_errKeyValue);
    ASSERT_NE(p, nullptr);
    // The finding must name the object that holds the wrong Count, the outline root, and not an
    // item below it.
    EXPECT_EQ(p->m_nObjNo, 4);
}

// Items shared by both items of the level above, 30 levels deep: each item is checked
// once, not once per path (2^30).
TEST(PdfValidatorNav, SharedOutlineItemsAreWalkedOnce)
{
    int const nLevels = 30;
    std::vector<std::string> objects = {"<< /Type /Outlines /First 5 0 R /Last 6 0 R >>"};
    for (int i = 0; i < nLevels; ++i) {
        // Level i holds objects 5+2i and 6+2i. Both 5 and 6 have First 7 and Last 8, so the number
        // of paths doubles with each level. The items all name 4 as Parent, which is right for the
        // top two only, hence 2 * 29 = 58 findings among 60 items.
        int const a = 5 + 2 * i;
        int const b = a + 1;
        std::string const kids = i + 1 < nLevels ? " /First " + std::to_string(a + 2) + " 0 R /Last " +
                                                       std::to_string(b + 2) + " 0 R"
                                                 : "";
        objects.push_back("<< /Title (x) /Parent 4 0 R /Next " + std::to_string(b) + " 0 R" + kids + " >>");
        objects.push_back("<< /Title (y) /Parent 4 0 R /Prev " + std::to_string(a) + " 0 R" + kids + " >>");
    }
    CNavSetup setup(NavDoc("/Outlines 4 0 R", objects));
    setup.Run();
    // Every item below the top has the wrong Parent: one finding per item, each once.
    EXPECT_EQ(setup.m_validator.Count(c_errKeyValue), 2 * (nLevels - 1)) << setup.m_validator.Dump();
}

TEST(PdfValidatorNav, DeepOutlineEnds)
{
    // The chain has no cycle and its Parent links are right, yet exactly one prohibited finding is
    // expected: the walk stops at some depth short of 2000 and says so once, instead of recursing
    // to the end.
    int const nLevels = 2000;
    std::vector<std::string> objects = {"<< /Type /Outlines /First 5 0 R /Last 5 0 R >>"};
    for (int i = 0; i < nLevels; ++i) {
        int const n = 5 + i;
        std::string const parent = std::to_string(i == 0 ? 4 : n - 1);
        std::string const kids =
            i + 1 < nLevels ? " /First " + std::to_string(n + 1) + " 0 R /Last " + std::to_string(n + 1) + " 0 R" : "";
        objects.push_back("<< /Title (x) /Parent " + parent + " 0 R" + kids + " >>");
    }
    CNavSetup setup(NavDoc("/Outlines 4 0 R", objects));
    setup.Run();
    EXPECT_EQ(setup.m_validator.Count(c_errKeyProhibited), 1) << setup.m_validator.Dump();
}

TEST(PdfValidatorNav, DestinationCases)
{
    // The operands are checked by kind: XYZ takes three and FitR four, so "/XYZ 0 792" and "/FitR
    // 0 0 612" are each one short, while null fills a place in XYZ. An unknown name as kind gives
    // the kind and the operands finding together; a string or nothing in its place gives the kind
    // finding alone. A page is a reference within this document but a number in another one, and
    // each form is rejected on the other side.
    struct SCase {
        char const* szName;
        std::string dests;
        std::string remote;
        std::vector<std::string> findings;
    } const cases[] = {
        {"XYZ with nulls", "[[3 0 R /XYZ null null null]]", "", {}},
        {"XYZ short", "[[3 0 R /XYZ 0 792]]", "", {c_operands}},
        {"FitR short", "[[3 0 R /FitR 0 0 612]]", "", {c_operands}},
        {"FitR", "[[3 0 R /FitR 0 0 612 792.5]]", "", {}},
        {"Fit", "[[3 0 R /Fit]]", "", {}},
        {"every kind", "[[3 0 R /FitB] [3 0 R /FitH 1] [3 0 R /FitV 2] [3 0 R /FitBH 3] [3 0 R /FitBV null]]", "",
         {}},
        {"unknown kind", "[[3 0 R /Zoom]]", "", {c_kind, c_operands}},
        {"string operand", "[[3 0 R /FitH (x)]]", "", {c_operands}},
        {"kind a string", "[[3 0 R (x)]]", "", {c_kind}},
        {"no kind", "[[3 0 R]]", "", {c_kind}},
        {"page outside the tree", "[[4 0 R /Fit]]", "", {c_page}},
        {"direct page", "[[<< /Type /Page >> /Fit]]", "", {c_page}},
        {"page number locally", "[[0 /Fit]]", "", {c_page}},
        {"remote page number", "", "[[3 /Fit]]", {}},
        {"remote page object", "", "[[3 0 R /Fit]]", {c_page}},
        {"names and strings pass", "[/Name (string) << /D [3 0 R /Fit] >>]", "", {}},
    };
    for (SCase const& c : cases) {
        std::string catalog;
        // An empty text leaves its key out of the catalog, so each case exercises either the local
        // or the remote rules.
        if (!c.dests.empty())
            catalog += "/TestDests " + c.dests;
        if (!c.remote.empty())
            catalog += " /TestRemoteDests " + c.remote;
        // Object 4 is a page dictionary that no Kids array lists. Its /Type is right, so the case
        // for a page outside the tree can only be decided by membership in the page tree.
        CNavSetup setup(NavDoc(catalog, {"<< /Type /Page /MediaBox [0 0 10 10] >>"}));
        setup.Run();
        EXPECT_EQ(setup.m_validator.Findings(c_navCodes), Sorted(c.findings))
            << c.szName << "\n"
            << setup.m_validator.Dump();
    }
}

TEST(PdfValidatorNav, OpenActionDestinationIsChecked)
{
    // None of the test entries is in this catalog, so the finding has to come from the regular
    // catalog walk. XYZ has one operand here instead of three.
    CNavSetup setup(NavDoc("/OpenAction [3 0 R /XYZ 0]"));
    setup.Run();
    EXPECT_EQ(setup.m_validator.Findings(c_navCodes), std::vector<std::string>{c_operands});
}

TEST(PdfValidatorNav, TreeCases)
{
    // A case fills either numberTree or nameTree, and the empty one tells the loop which kind is
    // meant. bResult is false just for the two cycles; wrong keys, missing Limits and forbidden
    // entries are reported but leave the tree's result true.
    struct SCase {
        char const* szName;
        std::string numberTree;
        std::string nameTree;
        std::vector<std::string> objects; // from 4
        // Number tree Limits are recomputed from below, and on the root too when it has them. For
        // kids with [1 2] and [7 9] the root must say [1 9], so [0 8] yields a finding for each
        // end.
        std::vector<std::string> findings;
        bool bResult;
    } const cases[] = {
        {"number tree leaf root", "<< /Nums [0 (a) 5 (b)] >>", "", {}, {}, true},
        {"number root with Limits", "<< /Nums [0 (a) 5 (b)] /Limits [0 4] >>", "", {},
         {KeyValue("Limits[1]", "4", "5")}, true},
        {"number kid without Limits", "<< /Kids [4 0 R] >>", "", {"<< /Nums [1 (a)] >>"}, {Missing("Limits")}, true},
        {"number kids with Limits", "<< /Kids [4 0 R 5 0 R] /Limits [1 9] >>", "",
         {"<< /Nums [1 (a) 2 (b)] /Limits [1 2] >>", "<< /Kids [6 0 R] /Limits [7 9] >>",
          "<< /Nums [7 (a) 9 (b)] /Limits [7 9] >>"},
         {},
         true},
        {"number limits from kids", "<< /Kids [4 0 R 5 0 R] /Limits [0 8] >>", "",
         {"<< /Nums [1 (a) 2 (b)] /Limits [1 2] >>", "<< /Kids [6 0 R] /Limits [7 9] >>",
          "<< /Nums [7 (a) 9 (b)] /Limits [7 9] >>"},
         {KeyValue("Limits[0]", "0", "1"), KeyValue("Limits[1]", "8", "9")},
         true},
        {"number key not an integer", "<< /Nums [(k) (a) 2 (b)] >>", "", {},
         {Hex(c_errKeyType) + " The value of the key Nums[0] must be of type integer."}, true},
        {"number kid back to the root", "<< /Kids [4 0 R] >>", "", {"<< /Kids [1 0 R] /Limits [0 0] >>"},
         {Cyclic("Kids", "1 0 R")}, false},
        {"number kids and Nums", "<< /Kids [4 0 R] /Nums [1 (a)] >>", "", {"<< /Nums [1 (a)] /Limits [1 1] >>"},
         {Hex(c_errKeyForbidden) + " The dictionary must not contain the key 'Nums'."}, true},
        {"name leaf root", "", "<< /Names [(a) 4 0 R (b) 1] >>", {"<< /X 1 >>"}, {}, true},
        {"name key a name", "", "<< /Names [/a 1] >>", {},
         {Hex(c_errKeyType) + " The value of the key Names[0] must be of type string."}, true},
        {"name kids and Names, kids still checked", "", "<< /Kids [4 0 R] /Names [(a) 1] >>",
         {"<< /Names [/b 1] >>"},
         {Hex(c_errKeyForbidden) + " The dictionary must not contain the key 'Names'.", Missing("Limits"),
          Hex(c_errKeyType) + " The value of the key Names[0] must be of type string."},
         true},
        {"name Limits not compared", "", "<< /Kids [4 0 R] >>", {"<< /Names [(a) 1] /Limits [(x) (y)] >>"}, {},
         true},
        {"name kid loop", "", "<< /Kids [4 0 R] >>", {"<< /Kids [5 0 R] /Limits [(a) (b)] >>",
                                                       "<< /Kids [4 0 R] /Limits [(a) (b)] >>"},
         {Cyclic("Kids", "4 0 R")}, false},
    };
    for (SCase const& c : cases) {
        std::string catalog;
        // The trees are indirect (a direct root has no lock to find its cycles by).
        std::vector<std::string> objects = c.objects;
        std::string const tree = c.numberTree.empty() ? c.nameTree : c.numberTree;
        // Object 1 is the catalog: a root given as "1 0 R" in a kid means the tree root,
        // so the tree root takes the catalog's place in the kid texts.
        int const nRoot = 4 + static_cast<int>(objects.size());
        // With one object in the case the root becomes object 5, and a kid's "[1 0 R]" turns into
        // "[5 0 R]", which closes the loop. The brackets keep longer references such as "11 0 R"
        // from matching.
        for (std::string& o : objects)
            o = Edit(o, "[1 0 R]", "[" + std::to_string(nRoot) + " 0 R]");
        // Must come after nRoot is computed: the tree goes in last, which gives it exactly that
        // number.
        objects.push_back(tree);
        catalog = (c.numberTree.empty() ? "/TestNameTree " : "/TestNumberTree ") + std::to_string(nRoot) + " 0 R";
        CNavSetup setup(NavDoc(catalog, objects));
        setup.Run(ePDFA2b);
        std::vector<std::string> expected;
        // The cycle message quotes the reference, so the expected text gets the same renumbering
        // as the objects did.
        for (std::string const& f : c.findings)
            expected.push_back(Edit(f, "has a value 1 0 R", "has a value " + std::to_string(nRoot) + " 0 R"));
        EXPECT_EQ(setup.m_validator.Findings(c_navCodes), Sorted(expected)) << c.szName << "\n"
                                                                               << setup.m_validator.Dump();
        bool const bResult = c.numberTree.empty() ? setup.m_validator.m_bNameTree : setup.m_validator.m_bNumberTree;
        EXPECT_EQ(bResult, c.bResult) << c.szName;
    }
}

// Kids arrays [X X] over 40 levels: every node is checked once per tree, not once per
// path (2^40).
TEST(PdfValidatorNav, SharedTreeKidsAreWalkedOnce)
{
    int const nLevels = 40;
    std::vector<std::string> objects;
    for (int i = 0; i < nLevels; ++i) {
        // Nodes are objects 4 to 43, each naming the next one twice. The leaf has no Limits on
        // purpose, so that repeated checks would show up as repeated findings.
        int const n = 4 + i;
        if (i + 1 < nLevels)
            objects.push_back("<< /Kids [" + std::to_string(n + 1) + " 0 R " + std::to_string(n + 1) +
                              " 0 R] /Limits [(a) (b)] >>");
        else
            objects.push_back("<< /Names [(a) 1] >>");
    }
    CNavSetup setup(NavDoc("/TestNameTree 4 0 R", objects));
    setup.Run();
    // Meeting a finished node again is sharing, not a cycle, so the tree still passes.
    EXPECT_TRUE(setup.m_validator.m_bNameTree);
    // One call for the root and two for each of the 39 levels below make 79. The second call for a
    // node returns without going down, or the count would double per level.
    EXPECT_EQ(setup.m_validator.m_nTreeCalls, 2 * nLevels - 1);
    EXPECT_EQ(setup.m_validator.Count(c_errKeyMissing), 1) << setup.m_validator.Dump();
}

TEST(PdfValidatorNav, DeepTreeEnds)
{
    // Unlike the shared tree, this one is a single chain of 2000 nodes whose Limits [1 1] agree
    // with the one key, so the depth is all there is to object to. Here the cut-off also makes the
    // tree's result false.
    int const nLevels = 2000;
    std::vector<std::string> objects;
    for (int i = 0; i < nLevels; ++i)
        objects.push_back(i + 1 < nLevels ? "<< /Kids [" + std::to_string(5 + i) + " 0 R] /Limits [1 1] >>"
                                          : "<< /Nums [1 (a)] /Limits [1 1] >>");
    CNavSetup setup(NavDoc("/TestNumberTree 4 0 R", objects));
    setup.Run();
    EXPECT_FALSE(setup.m_validator.m_bNumberTree);
    EXPECT_EQ(setup.m_validator.Count(c_errKeyProhibited), 1) << setup.m_validator.Dump();
}

// pikepdf-made outlines and trees (pdfvalidator_nav_fixtures.py), accepted by qpdf
// --check; our walk visits the items mutool and qpdf's JSON list, and pikepdf's split
// trees pass.
TEST(PdfValidatorNavPeers, PikepdfOutlinesAndTrees)
{
    // Printing 1 after the import shows that this interpreter really has pikepdf, not just that
    // Python is installed. Without the tools the test is skipped, not failed.
    if (RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") != "1\n" ||
        !vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf), qpdf and mutool (mupdf-tools)";
    std::string const folder = vorlex_test::NewScratchFolder("pdfa-nav-fixtures");
    int nStatus = 0;
    RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_nav_fixtures.py") + " " +
                   ShellQuote(folder),
               &nStatus);
    // Without the generated files the cases below have nothing to read, so the test ends here.
    ASSERT_EQ(nStatus, 0);
    struct SCase {
        char const* szFile;
        std::vector<std::string> findings;
        bool bTreesPass;
    } const cases[] = {
        {"outline.pdf", {}, true},
        {"outline_count.pdf", {KeyValue("Count", "8", "7")}, true},
        // qpdf's tree writer leaves the root's Limits of the page labels as they were
        // before the last kid grew (qpdf --show-object shows [0 288] over a last kid of
        // [272 299]): the Limits rule applies to the root as well.
        {"trees.pdf", {KeyValue("Limits[1]", "288", "299")}, true},
        // The shared kids are checked once; the root needs no Limits.
        {"trees_shared.pdf", {}, true},
    };
    for (SCase const& c : cases) {
        std::string const path = folder + "/" + c.szFile;
        RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1", &nStatus);
        EXPECT_EQ(nStatus, 0) << "qpdf --check " << c.szFile;
        // These files carry none of the test entries, so OnCatalog falls back to the PageLabels
        // number tree and the Dests name tree.
        CNavSetup setup(vorlex_test::ReadFile(path));
        setup.Run();
        CNavValidator const& v = setup.m_validator;
        EXPECT_EQ(v.Findings(c_navCodes), Sorted(c.findings)) << c.szFile << "\n" << v.Dump();
        EXPECT_TRUE(v.m_bNameTree && v.m_bNumberTree) << c.szFile;
        std::string const listed = RunCommand("mutool show " + ShellQuote(path) + " outline 2>/dev/null");
        // mutool prints a line per outline item, so the line feeds give the number of items. As
        // m_nOutlineItems rises with each call, the comparison also catches an item that is walked
        // twice.
        int const nListed = static_cast<int>(std::count(listed.begin(), listed.end(), '\n'));
        EXPECT_EQ(v.m_nOutlineItems, nListed) << c.szFile << "\n" << listed;
        // qpdf's JSON lists the same items, one title each.
        std::string const json = RunCommand("qpdf --json --json-key=outlines " + ShellQuote(path) + " 2>/dev/null");
        int nTitles = 0;
        // Searching again from n + 1 moves past the match just counted; starting at n would find
        // it forever.
        for (std::size_t n = json.find("\"title\""); n != std::string::npos; n = json.find("\"title\"", n + 1))
            ++nTitles;
        EXPECT_EQ(v.m_nOutlineItems, nTitles) << c.szFile;
    }
}

// Objects that other code holds locked are no cycle: the walks mark their path themselves.
TEST(PdfValidatorNav, LocksHeldElsewhereAreNoCycle)
{
    std::vector<std::string> objects = Outline();
    // Outline() fills objects 4 to 10, so these two are 11, the tree root, and 12, its only kid.
    objects.push_back("<< /Kids [12 0 R] >>");
    objects.push_back("<< /Nums [1 (a)] /Limits [1 1] >>");
    CNavSetup setup(NavDoc("/Outlines 4 0 R /TestNumberTree 11 0 R", objects));
    // Opened by hand instead of through Run, because the locks have to be taken between Open,
    // which gives the document its file, and Validate.
    ASSERT_TRUE(setup.m_validator.Open(setup.m_pStream.get(), CTextString(""), ePDF17));
    CFile* const pFile = setup.m_document.GetFile();
    ASSERT_NE(pFile, nullptr);
    std::vector<CObjectPtr> held;
    // The outline root, the open item B with its first child B1, and both tree nodes: objects on
    // the paths the walks must take, so a walk that took a held lock for its own mark would report
    // a cycle here.
    for (int n : {4, 6, 8, 11, 12}) {
        held.push_back(pFile->GetObject(n, 0));
        ASSERT_TRUE(held.back()->Lock());
    }
    setup.m_validator.Validate();
    // The locks are released before the results are looked at, one Unlock for each Lock.
    for (CObjectPtr const& p : held)
        p->Unlock();
    EXPECT_EQ(setup.m_validator.Findings(c_navCodes), std::vector<std::string>{}) << setup.m_validator.Dump();
    EXPECT_TRUE(setup.m_validator.m_bNumberTree);
    // Depth first, with children before the next sibling: A, then B with 8 and 9, then C with 10.
    // The full list shows that no item was passed over because it was locked.
    EXPECT_EQ(setup.m_validator.m_items, (std::vector<int>{5, 6, 8, 9, 7, 10}));
}
