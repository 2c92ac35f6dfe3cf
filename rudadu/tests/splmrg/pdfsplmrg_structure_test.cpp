// Logical structure of split and merge: the output parent tree (leaves, nodes, limits,
// continuing an existing tree), tagged inputs merged into one structure tree (compared
// with pdfinfo -struct-text of the inputs, the parent tree walked with pikepdf, qpdf
// --check), role maps, languages and MarkInfo, kid order across pages, per-range copies
// of page-level elements, missing and malformed parent-tree entries, a content-item
// copier of the caller's, and inputs whose elements are their own ancestors.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdffile.h>

#include "pdfsplmrg_merging_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using splmrgmerging::CreateOutput;
using splmrgmerging::IsSet;
using splmrgmerging::OpenInput;
using splmrgmerging::Pike;
using splmrgmerging::QpdfClean;
using splmrgmerging::TInputPtr;
using splmrgmerging::TOutputPtr;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

constexpr int c_nStructure = PDF::ePdfCopyLogicalStructure | PDF::ePdfCopyLinks | PDF::ePdfCopyAnnotations;

std::string const& Fixtures()
{
    static std::string const dir = splmrgmerging::MakeFixtures("pdfsplmrg_structure_fixtures.py");
    return dir;
}

std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

bool HaveFixtures()
{
    return !Fixtures().empty() && !vorlex_test::ReadFile(Fixture("many.pdf")).empty();
}

bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdfinfo");
}

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-structure");
    return dir + "/" + name;
}

struct SRange {
    std::string file;
    int nFirst;
    int nLast;
};

// Copies the ranges in order (one copier each, inputs opened once by name) into a new
// output; with bInputsFirst the inputs are closed and destroyed before the output is
// closed (their clean-up runs at the output's close).
bool Merge(std::string const& output, std::vector<SRange> const& ranges, int nOptions = c_nStructure,
           bool bInputsFirst = false)
{
    TOutputPtr pOutput = CreateOutput(output);
    if (!pOutput)
        return false;
    std::vector<std::pair<std::string, TInputPtr>> inputs;
    bool bResult = true;
    for (SRange const& range : ranges) {
        TInputPtr pInput;
        for (auto const& input : inputs)
            if (input.first == range.file)
                pInput = input.second;
        if (!pInput) {
            pInput = OpenInput(range.file);
            if (!pInput)
                return false;
            inputs.emplace_back(range.file, pInput);
        }
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), nOptions);
        bResult = copier.CopyPages(range.nFirst, range.nLast) && bResult;
    }
    if (bInputsFirst) {
        for (auto& input : inputs)
            input.second->Close();
        inputs.clear();
    }
    bResult = pOutput->Close() && bResult;
    for (auto& input : inputs)
        input.second->Close();
    return bResult;
}

// pdfinfo's structure tree with its text; object numbers of object references left out.
std::string StructText(std::string const& path)
{
    std::string const text = RunCommand("pdfinfo -struct-text " + ShellQuote(path) + " 2>/dev/null");
    return std::regex_replace(text, std::regex("Object [0-9]+ [0-9]+"), "Object");
}

// Walks the parent tree with pikepdf: one line "pages P keys K next N" and one line per
// failure; every page's StructParents and every annotation's StructParent must resolve.
std::string const c_szParentTreeWalk = R"(
from pikepdf import NumberTree, Name
root = pdf.Root.StructTreeRoot
tree = NumberTree(root.ParentTree)
keys = dict(tree.items())
bad = []
for n, page in enumerate(pdf.pages):
    if '/StructParents' in page.obj:
        k = int(page.obj.StructParents)
        v = keys.get(k)
        if v is None or not isinstance(v, pikepdf.Array):
            bad.append('page %d key %d' % (n + 1, k))
        else:
            for e in v:
                if e is not None and e.get('/Type') not in (None, Name.StructElem):
                    bad.append('page %d element type' % (n + 1))
    for a in page.obj.get('/Annots', []):
        if '/StructParent' in a:
            v = keys.get(int(a.StructParent))
            objr = [kid for kid in (v.K if v is not None else []) if isinstance(kid, pikepdf.Dictionary)
                    and kid.get('/Type') == Name.OBJR]
            if not objr or objr[0].Obj.objgen != a.objgen:
                bad.append('annotation on page %d' % (n + 1))
print('pages %d keys %d next %d' % (len(pdf.pages), len(keys), int(root.ParentTreeNextKey)))
for b in bad:
    print(b)
)";

// --- The parent tree -------------------------------------------------------------------

struct SOutputFile {
    TOutputPtr pOutput;
    PDF::CFile* pFile = nullptr;
};

SOutputFile NewOutputFile(std::string const& name)
{
    SOutputFile out;
    out.pOutput = CreateOutput(Out(name));
    out.pFile = out.pOutput ? out.pOutput->GetFile() : nullptr;
    return out;
}

int Limit(PDF::CObjectPtr const& pNode, int i)
{
    PDF::CObjectPtr const pLimits = pNode->GetEntry("Limits");
    return IsSet(pLimits) ? pLimits->GetAt(i)->GetIntegerValue() : -999;
}

void AddMany(PDF::COutParentTree& tree, int nCount, int nFirstKey)
{
    for (int i = 0; i < nCount; ++i) {
        PDF::CObjectPtr const pValue(new PDF::CArrayObject());
        ASSERT_EQ(tree.Add(pValue.get()), nFirstKey + i);
    }
}

TEST(SplMrgStructure, ParentTreeLeavesNodesAndLimits)
{
    SOutputFile out = NewOutputFile("tree.pdf");
    ASSERT_TRUE(out.pFile);
    PDF::COutParentTree tree(out.pOutput.get(), 7);
    EXPECT_FALSE(IsSet(tree.Finalize())) << "nothing added";

    // One full leaf is the root, without limits.
    AddMany(tree, 64, 0);
    PDF::CObjectPtr pRoot = tree.Finalize();
    ASSERT_TRUE(IsSet(pRoot));
    EXPECT_EQ(pRoot->GetEntry("Nums")->GetSize(), 128);
    EXPECT_FALSE(IsSet(pRoot->GetEntry("Limits")));
    EXPECT_EQ(pRoot->GetObjStmCategory(), 7);

    // The 65th key opens a second leaf under a node of height 1.
    tree.Clear();
    EXPECT_EQ(tree.GetParentTreeNextKey(), 0);
    AddMany(tree, 65, 0);
    pRoot = tree.Finalize();
    ASSERT_TRUE(IsSet(pRoot));
    EXPECT_FALSE(IsSet(pRoot->GetEntry("Limits")));
    PDF::CObjectPtr pKids = pRoot->GetEntry("Kids");
    ASSERT_TRUE(IsSet(pKids));
    ASSERT_EQ(pKids->GetSize(), 2);
    EXPECT_EQ(Limit(pKids->GetAt(0), 0), 0);
    EXPECT_EQ(Limit(pKids->GetAt(0), 1), 63);
    EXPECT_EQ(Limit(pKids->GetAt(1), 0), 64);
    EXPECT_EQ(Limit(pKids->GetAt(1), 1), 64);
    EXPECT_EQ(pKids->GetAt(1)->GetEntry("Nums")->GetSize(), 2);

    // 128 full leaves fill a node of height 1, which moves under one of height 2.
    tree.Clear();
    AddMany(tree, 128 * 64 + 1, 0);
    pRoot = tree.Finalize();
    ASSERT_TRUE(IsSet(pRoot));
    pKids = pRoot->GetEntry("Kids");
    ASSERT_TRUE(IsSet(pKids));
    ASSERT_EQ(pKids->GetSize(), 2);
    EXPECT_EQ(pKids->GetAt(0)->GetEntry("Kids")->GetSize(), 128);
    EXPECT_EQ(Limit(pKids->GetAt(0), 0), 0);
    EXPECT_EQ(Limit(pKids->GetAt(0), 1), 8191);
    EXPECT_EQ(Limit(pKids->GetAt(1), 0), 8192);
    EXPECT_EQ(Limit(pKids->GetAt(1), 1), 8192);
    EXPECT_EQ(pKids->GetAt(1)->GetEntry("Kids")->GetSize(), 1);
    EXPECT_EQ(tree.GetParentTreeNextKey(), 8193);

    // Continuing existing flat trees.
    struct SCase {
        char const* szName;
        int nLimits; // -1 no Limits, 1 [0], 2 [0, 9]
        bool bNums;
        int nNext;
    } const cases[] = {{"limits 0..9", 2, true, 10}, {"open upper limit", 1, true, 1}, {"no limits", -1, true, 0},
                       {"no Nums", -1, false, 0}};
    for (SCase const& c : cases) {
        tree.Clear();
        PDF::CObjectPtr const pLeaf = out.pFile->CreateObject(0, 0, 7);
        PDF::CObjectPtr const pValue(new PDF::CDictionaryObject());
        if (c.bNums) {
            PDF::CObjectPtr const pNums(new PDF::CArrayObject());
            for (int k = 0; k < 10; ++k) {
                pNums->Add(PDF::CObjectPtr(new PDF::CIntegerObject(k)));
                pNums->Add(PDF::CObjectPtr(new PDF::CArrayObject()));
            }
            pValue->AddEntry("Nums", pNums);
        }
        if (c.nLimits > 0) {
            PDF::CObjectPtr const pLimits(new PDF::CArrayObject());
            pLimits->Add(PDF::CObjectPtr(new PDF::CIntegerObject(0)));
            if (c.nLimits > 1)
                pLimits->Add(PDF::CObjectPtr(new PDF::CIntegerObject(9)));
            pValue->AddEntry("Limits", pLimits);
        }
        pLeaf->SetValueObject(pValue);
        tree.SetExistingParentTreeRoot(pLeaf.get());
        EXPECT_EQ(tree.GetParentTreeNextKey(), c.nNext) << c.szName;
        EXPECT_TRUE(IsSet(pLeaf->GetEntry("Nums"))) << c.szName;
        PDF::CObjectPtr const pValue2(new PDF::CArrayObject());
        EXPECT_EQ(tree.Add(pValue2.get()), c.nNext) << c.szName;
        EXPECT_EQ(tree.Finalize().get(), pLeaf.get()) << c.szName;
        EXPECT_FALSE(IsSet(pLeaf->GetEntry("Limits"))) << c.szName;
    }
    tree.Clear();
    out.pOutput->Close();
}

// --- Merging tagged inputs -----------------------------------------------------------

TEST(SplMrgStructure, TwoInputsBecomeOneTree)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    std::string const path = Out("two.pdf");
    vorlex_test::CLogCapture log({"rudadu"});
    ASSERT_TRUE(Merge(path, {{Fixture("tagged_a.pdf"), 1, 3}, {Fixture("tagged_b.pdf"), 1, 2}}));
    EXPECT_EQ(log.Count("Merged documents have different language identifier in catalog."), 1);

    std::string const expected = StructText(Fixture("tagged_a.pdf")) + StructText(Fixture("tagged_b.pdf"));
    EXPECT_NE(expected.find("\"Charlie more\""), std::string::npos) << expected;
    EXPECT_EQ(StructText(path), expected);
    std::string check;
    EXPECT_TRUE(QpdfClean(path, &check)) << check;
    // 5 pages and 2 tagged links, keys handed out in copy order.
    EXPECT_EQ(Pike(path, c_szParentTreeWalk), "pages 5 keys 7 next 7\n");
    EXPECT_EQ(Pike(path, R"(
r = pdf.Root
print(bool(r.MarkInfo.Marked), str(r.Lang))
print(sorted((str(k), str(v)) for k, v in r.StructTreeRoot.RoleMap.items()))
# Page 1's array lists Alpha's paragraph twice; its items are copied once.
v = dict(pikepdf.NumberTree(r.StructTreeRoot.ParentTree).items())[int(pdf.pages[0].obj.StructParents)]
print(v[0].objgen == v[1].objgen, list(int(k) for k in v[0].K), v[0].Pg.objgen == pdf.pages[0].obj.objgen)
print(len(r.StructTreeRoot.K), str(r.StructTreeRoot.K[0].P.Type)))"),
              "True en-US\n[('/Aside', '/Div'), ('/Extra', '/Div'), ('/Note', '/P')]\nTrue [0, 1] True\n2 "
              "/StructTreeRoot\n");
}

TEST(SplMrgStructure, RangesShareAncestorsAndCopyPageElementsAgain)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    // Page 1 twice: one Document, two copies of its paragraph and its link.
    std::string const twice = Out("twice.pdf");
    ASSERT_TRUE(Merge(twice, {{Fixture("tagged_a.pdf"), 1, 1}, {Fixture("tagged_a.pdf"), 1, 1}}));
    std::string const text = StructText(twice);
    EXPECT_EQ(text.rfind("Document\n", 0), 0u) << text;
    EXPECT_EQ(text.find("Document", 1), std::string::npos) << text;
    EXPECT_EQ(text, "Document\n  P (block)\n    \"Alpha\"\n    \"Alpha more\"\n  Link (inline)\n    Object\n"
                    "  P (block)\n    \"Alpha\"\n    \"Alpha more\"\n  Link (inline)\n    Object\n");
    EXPECT_EQ(Pike(twice, c_szParentTreeWalk), "pages 2 keys 4 next 4\n");
    std::string check;
    EXPECT_TRUE(QpdfClean(twice, &check)) << check;

    // The pages in two ranges: every paragraph once, under the one Document.
    std::string const split = Out("split.pdf");
    ASSERT_TRUE(Merge(split, {{Fixture("tagged_a.pdf"), 1, 2}, {Fixture("tagged_a.pdf"), 3, 3}}));
    std::string const parts = StructText(split);
    for (char const* szText : {"\"Alpha\"", "\"Bravo\"", "\"Charlie\"", "\"Bravo more\"", "\"Charlie more\""})
        EXPECT_NE(parts.find(szText), std::string::npos) << szText << "\n" << parts;
    EXPECT_EQ(parts.find("Document", 1), std::string::npos) << parts;
    EXPECT_EQ(Pike(split, c_szParentTreeWalk), "pages 3 keys 4 next 4\n");
    EXPECT_TRUE(QpdfClean(split, &check)) << check;
}

// A StructParents key in a page's resources makes the page an owner of structure parents
// that the range's clean-up forgets: the page must still be in the output, alone and
// after another input.
TEST(SplMrgStructure, APageOwningStructureParentsInItsResourcesStays)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    std::string const alone = Out("inresources.pdf");
    ASSERT_TRUE(Merge(alone, {{Fixture("inresources.pdf"), 1, 3}}));
    EXPECT_EQ(Pike(alone, "print(len(pdf.pages))"), "3\n");
    std::string const after = Out("inresources-after.pdf");
    ASSERT_TRUE(Merge(after, {{Fixture("tagged_b.pdf"), 1, 2}, {Fixture("inresources.pdf"), 1, 1}}));
    EXPECT_EQ(Pike(after, "print(len(pdf.pages))"), "3\n");
    EXPECT_NE(RunCommand("pdftotext -f 3 -l 3 " + ShellQuote(after) + " - 2>/dev/null").find("Alpha"),
              std::string::npos);
    std::string check;
    EXPECT_TRUE(QpdfClean(after, &check)) << check;
}

TEST(SplMrgStructure, KidsKeepTheInputOrderAcrossPages)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    // Page 1 is copied first, yet the reference into page 2 stays first; a single MCR
    // as K is one kid.
    std::string const path = Out("order.pdf");
    ASSERT_TRUE(Merge(path, {{Fixture("order.pdf"), 1, 2}}));
    EXPECT_EQ(StructText(path), StructText(Fixture("order.pdf")));
    EXPECT_EQ(Pike(path, R"(
q = pdf.Root.StructTreeRoot.K[0]
print([(pdf.pages.index(pikepdf.Page(k.Pg)) + 1, int(k.MCID)) for k in q.K])
print(str(pdf.Root.StructTreeRoot.K[1].K[0].Type)))"),
              "[(2, 0), (1, 0)]\n/MCR\n");
    std::string check;
    EXPECT_TRUE(QpdfClean(path, &check)) << check;
}

TEST(SplMrgStructure, AReferenceIntoAFormFollowsItsOwner)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    // The MCR's Stm is the form, not the page being copied, but its StmOwn is the page.
    std::string const path = Out("stmown.pdf");
    ASSERT_TRUE(Merge(path, {{Fixture("stmown.pdf"), 1, 1}}));
    EXPECT_EQ(StructText(path), StructText(Fixture("stmown.pdf")));
    EXPECT_EQ(Pike(path, R"(
k = pdf.Root.StructTreeRoot.K[0].K[0]
page = pdf.pages[0].obj
print(str(k.Type), int(k.MCID), k.StmOwn.objgen == page.objgen, k.Stm.objgen == page.Resources.XObject.Fm0.objgen))"),
              "/MCR 0 True True\n");
    std::string check;
    EXPECT_TRUE(QpdfClean(path, &check)) << check;
}

TEST(SplMrgStructure, MissingAndMalformedEntriesAreLeftOut)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    std::string const path = Out("missing.pdf");
    vorlex_test::CLogCapture log({"rudadu"});
    ASSERT_TRUE(Merge(path, {{Fixture("missing.pdf"), 1, 3}}));
    EXPECT_TRUE(log.Contains("Structural information: entry for StructParent 5 missing."));
    EXPECT_TRUE(log.Contains("Structural information: entry for StructParent 1 is erroneous."));
    EXPECT_EQ(Pike(path, R"(
print([int(p.obj.StructParents) if '/StructParents' in p.obj else None for p in pdf.pages]))"),
              "[None, None, 0]\n");
    EXPECT_EQ(Pike(path, c_szParentTreeWalk), "pages 3 keys 1 next 1\n");
    std::string check;
    EXPECT_TRUE(QpdfClean(path, &check)) << check;
}

TEST(SplMrgStructure, MarkInfoAndTheTreeOnlyWithElements)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    std::string const kCode = R"(
r = pdf.Root
print('/StructTreeRoot' in r, bool(r.MarkInfo.Marked) if '/MarkInfo' in r else None,
      ['/StructParents' in p.obj for p in pdf.pages]))";
    struct SCase {
        char const* szName;
        std::vector<SRange> ranges;
        int nOptions;
        char const* szExpected;
    } const cases[] = {
        {"marked but untagged", {{Fixture("marked.pdf"), 1, 1}}, c_nStructure, "False None [False]\n"},
        {"marked and tagged", {{Fixture("marked.pdf"), 1, 1}, {Fixture("tagged_b.pdf"), 1, 1}}, c_nStructure,
         "True True [False, True]\n"},
        {"structure not copied", {{Fixture("tagged_a.pdf"), 1, 2}}, PDF::ePdfCopyLinks,
         "False None [False, False]\n"},
    };
    for (SCase const& c : cases) {
        std::string const path = Out(std::string("markinfo-") + std::to_string(&c - cases) + ".pdf");
        ASSERT_TRUE(Merge(path, c.ranges, c.nOptions)) << c.szName;
        EXPECT_EQ(Pike(path, kCode), c.szExpected) << c.szName;
        std::string check;
        EXPECT_TRUE(QpdfClean(path, &check)) << c.szName << "\n" << check;
    }
}

TEST(SplMrgStructure, ManyStructureParentsMakeATreeOfLeaves)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    std::string const path = Out("many.pdf");
    ASSERT_TRUE(Merge(path, {{Fixture("many.pdf"), 1, 150}}));
    EXPECT_EQ(StructText(path), StructText(Fixture("many.pdf")));
    EXPECT_EQ(Pike(path, c_szParentTreeWalk), "pages 150 keys 150 next 150\n");
    EXPECT_EQ(Pike(path, R"(
t = pdf.Root.StructTreeRoot.ParentTree
print('/Nums' in t, '/Limits' in t, [[int(x) for x in k.Limits] for k in t.Kids]))"),
              "False False [[0, 63], [64, 127], [128, 149]]\n");
    std::string check;
    EXPECT_TRUE(QpdfClean(path, &check)) << check;
}

TEST(SplMrgStructure, DeepAncestorsAreAllLinked)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    // Ancestors deeper than the copier's walk are copied once it is back at its start;
    // the kids that met them unfinished are placed then.
    std::string const path = Out("deep.pdf");
    ASSERT_TRUE(Merge(path, {{Fixture("deep.pdf"), 1, 1}}));
    std::string const text = StructText(path);
    EXPECT_EQ(text, StructText(Fixture("deep.pdf")));
    EXPECT_NE(text.find("\"Deep down\""), std::string::npos);
    EXPECT_EQ(Pike(path, c_szParentTreeWalk), "pages 1 keys 1 next 1\n");
    std::string check;
    EXPECT_TRUE(QpdfClean(path, &check)) << check;
}

TEST(SplMrgStructure, RootEntriesThatLeadIntoThePagesAreLeftOut)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    // Copied while the range is set up, such entries would bring the range's pages along
    // before their own copies, and the pages would be lost.
    std::string const path = Out("rootentries.pdf");
    ASSERT_TRUE(Merge(path, {{Fixture("rootentries.pdf"), 1, 2}, {Fixture("rootentries.pdf"), 1, 2}}));
    EXPECT_EQ(Pike(path, R"(
r = pdf.Root.StructTreeRoot
print(len(pdf.pages), sorted(str(k) for k in r.keys()), dict((str(k), str(v)) for k, v in r.RoleMap.items()),
      '/Lang' in pdf.Root))"),
              "4 ['/K', '/ParentTree', '/ParentTreeNextKey', '/PronunciationLexicon', '/RoleMap', '/Type'] "
              "{'/Note': '/P'} False\n");
    EXPECT_EQ(Pike(path, c_szParentTreeWalk), "pages 4 keys 4 next 4\n");
    std::string const once = StructText(Fixture("rootentries.pdf"));
    EXPECT_EQ(StructText(path), once + once);
    std::string check;
    EXPECT_TRUE(QpdfClean(path, &check)) << check;
}

// Content items of a copier installed by the caller: identifiers shifted by 1000.
class CShiftingCopier : public PDF::CContentItemCopier {
public:
    using PDF::CContentItemCopier::CContentItemCopier;
    PDF::CObjectPtr CopyMCID(int nMCID) override
    {
        ++m_nCalls;
        return PDF::CObjectPtr(new PDF::CIntegerObject(nMCID + 1000));
    }
    int m_nCalls = 0;
};

TEST(SplMrgStructure, ACallersContentItemCopierIsUsedWhileItLives)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    std::string const path = Out("shifted.pdf");
    {
        TOutputPtr const pOutput = CreateOutput(path);
        TInputPtr const pInput = OpenInput(Fixture("tagged_a.pdf"));
        ASSERT_TRUE(pOutput && pInput);
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), c_nStructure);
        PDF::CContentItemCopier* const pOwn = copier.GetContentItemCopier();
        ASSERT_NE(pOwn, nullptr);
        {
            CShiftingCopier shifting(&copier);
            EXPECT_EQ(copier.GetContentItemCopier(), &shifting);
            ASSERT_TRUE(copier.CopyPages(1, 1));
            EXPECT_EQ(shifting.m_nCalls, 2);
        }
        EXPECT_EQ(copier.GetContentItemCopier(), pOwn);
        ASSERT_TRUE(copier.CopyPages(1, 1));
        EXPECT_TRUE(pOutput->Close());
        pInput->Close();
    }
    EXPECT_EQ(Pike(path, R"(
d = pdf.Root.StructTreeRoot.K[0]
print([[int(x) for x in e.K] for e in d.K if str(e.S) == '/Note']))"),
              "[[1000, 1001], [0, 1]]\n");
}

// --- Hostile structure ---------------------------------------------------------------

TEST(SplMrgStructure, ElementsThatAreTheirOwnAncestorsEnd)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    // Each way of releasing copied elements meets the loop: the end of a range (the page
    // twice), the output's close, and the clean-up of an input closed first.
    for (char const* szFile : {"cycle.pdf", "selfkid.pdf"}) {
        for (bool bInputsFirst : {false, true}) {
            std::string const path = Out(std::string(bInputsFirst ? "first-" : "last-") + szFile);
            ASSERT_TRUE(Merge(path, {{Fixture(szFile), 1, 1}, {Fixture(szFile), 1, 1}}, c_nStructure, bInputsFirst))
                << szFile;
            std::string check;
            EXPECT_TRUE(QpdfClean(path, &check)) << szFile << "\n" << check;
            EXPECT_EQ(Pike(path, c_szParentTreeWalk), "pages 2 keys 2 next 2\n") << szFile;
        }
    }
}

} // namespace

