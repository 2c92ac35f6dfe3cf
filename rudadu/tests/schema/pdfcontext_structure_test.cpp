// The logical structure nodes: the root with its trees and role map, elements with their
// parents and kids, marked-content and object references, and the structure parent keys.
#include "schema/pdfcontext_objects_testutil.h"
#include "schema/pdfcontext_peers_testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace schematest;
using namespace CTX;

namespace {

using CParentTree = CNumberTree<CAltType<CStructElem, CStructElemParents>>;

TEST(SchemaStructure, TreeRoot)
{
    auto const* pRoot = Node<CStructTreeRoot>();
    ExpectLookups({
        ByKey("Type", pRoot, "Type", Name("StructTreeRoot"), Node<CName>()),
        ByKey("K element", pRoot, "K", Dict(), Node<CStructElem>()),
        // The root's K is an element as it stands, not a kid for the kid rule.
        ByKey("K element of type MCR", pRoot, "K", Dict({{"Type", Name("MCR")}}), Node<CStructElem>()),
        ByKey("K array", pRoot, "K", Array(), Node<CArrayImpRep<CStructElem>>()),
        ByKey("K integer", pRoot, "K", Int(3), nullptr),
        ByKey("K without value", pRoot, "K", CObjectPtr(), nullptr),
        ByKey("IDTree", pRoot, "IDTree", Dict(), Node<CNameTree<CStructElem>>()),
        ByKey("ParentTree", pRoot, "ParentTree", Dict(), Node<CParentTree>()),
        ByKey("ParentTreeNextKey", pRoot, "ParentTreeNextKey", Int(9), Node<CParentTreeNextKey>()),
        ByKey("RoleMap", pRoot, "RoleMap", Dict(), Node<CRoleMap>()),
        ByKey("RoleMap without value", pRoot, "RoleMap", CObjectPtr(), Node<CNull>()),
        ByKey("ClassMap", pRoot, "ClassMap", Dict(), nullptr),
        ByKey("role map entry", Node<CRoleMap>(), "Heading", Name("H1"), nullptr),
        ByKey("role map entry Type", Node<CRoleMap>(), "Type", Name("H1"), nullptr),
        ByIndex("root kid", Node<CArrayImpRep<CStructElem>>(), 0, Dict(), Node<CStructElem>()),
        ByIndex("root kid missing", Node<CArrayImpRep<CStructElem>>(), 4, CObjectPtr(), Node<CNull>()),
    });
}

TEST(SchemaStructure, ParentTreeAndIDTree)
{
    auto const* pParentTree = Node<CParentTree>();
    auto const* pNums = Key(pParentTree, "Nums", Array());
    auto const* pIDTree = Node<CNameTree<CStructElem>>();
    auto const* pNames = Key(pIDTree, "Names", Array());
    ASSERT_NE(pNums, nullptr);
    ASSERT_NE(pNames, nullptr);
    ExpectLookups({
        ByIndex("Nums key", pNums, 0, Int(0), Node<CInteger>()),
        ByIndex("Nums element", pNums, 1, Dict(), Node<CStructElem>()),
        ByIndex("Nums elements", pNums, 1, Array(), Node<CStructElemParents>()),
        ByIndex("Nums integer", pNums, 1, Int(4), nullptr),
        ByIndex("Nums missing value", pNums, 3, CObjectPtr(), nullptr),
        ByIndex("Nums key 4", pNums, 4, Int(12), Node<CInteger>()),
        ByKey("parent-tree Kids", pParentTree, "Kids", Array(), Node<CArrayImpRep<CParentTree>>()),
        ByIndex("parent-tree kid", Node<CArrayImpRep<CParentTree>>(), 2, Dict(), pParentTree),
        ByKey("parent-tree Limits", pParentTree, "Limits", Array(), Node<CArrayImp<CInteger, CInteger>>()),
        ByIndex("parents 7", Node<CStructElemParents>(), 7, Dict(), Node<CStructElem>()),
        ByIndex("parents missing", Node<CStructElemParents>(), 2, CObjectPtr(), Node<CNull>()),
        ByIndex("Names key", pNames, 0, Str("id-1"), Node<CString>()),
        ByIndex("Names element", pNames, 1, Dict(), Node<CStructElem>()),
        ByKey("ID-tree Kids", pIDTree, "Kids", Array(), Node<CArrayImpRep<CNameTree<CStructElem>>>()),
        ByIndex("ID-tree kid", Node<CArrayImpRep<CNameTree<CStructElem>>>(), 0, Dict(), pIDTree),
        ByKey("ID-tree Limits", pIDTree, "Limits", Array(), Node<CArrayImp<CString, CString>>()),
    });
}

TEST(SchemaStructure, Elements)
{
    auto const* pElem = Node<CStructElem>();
    auto const* pWeakElem = Node<CWeakRef<CStructElem>>();
    auto const* pWeakRoot = Node<CWeakRef<CStructTreeRoot>>();
    ExpectLookups({
        ByKey("P without Type", pElem, "P", Dict({{"S", Name("Sect")}}), pWeakElem),
        ByKey("P an element", pElem, "P", Dict({{"Type", Name("StructElem")}}), pWeakElem),
        ByKey("P the root", pElem, "P", Dict({{"Type", Name("StructTreeRoot")}}), pWeakRoot),
        ByKey("P of another Type", pElem, "P", Dict({{"Type", Name("Sect")}}), nullptr),
        ByKey("P an array", pElem, "P", Array(), nullptr),
        ByKey("P without value", pElem, "P", CObjectPtr(), nullptr),
        ByKey("Pg", pElem, "Pg", Dict(), Node<CPage>()),
        ByKey("Pg without value", pElem, "Pg", CObjectPtr(), Node<CNull>()),
        ByKey("Ref", pElem, "Ref", Array(), Node<CArrayImpRep<CStructElem>>()),
        ByKey("K integer", pElem, "K", Int(3), Node<CMCID>()),
        ByKey("K marked-content reference", pElem, "K", Dict({{"Type", Name("MCR")}}), Node<CMCR>()),
        ByKey("K object reference", pElem, "K", Dict({{"Type", Name("OBJR")}}), Node<COBJR>()),
        ByKey("K element without Type", pElem, "K", Dict({{"S", Name("P")}}), Node<CStructElem>()),
        ByKey("K element", pElem, "K", Dict({{"Type", Name("StructElem")}}), Node<CStructElem>()),
        ByKey("K Type no name", pElem, "K", Dict({{"Type", Int(5)}}), Node<CStructElem>()),
        ByKey("K of another Type", pElem, "K", Dict({{"Type", Name("Annot")}}), nullptr),
        ByKey("K array", pElem, "K", Array(), Node<CStructElemKids>()),
        ByKey("K string", pElem, "K", Str("x"), nullptr),
        ByKey("K real", pElem, "K", Real(3.5), nullptr),
        ByKey("K without value", pElem, "K", CObjectPtr(), nullptr),
        ByKey("AF", pElem, "AF", Array(), Node<CAssociatedFilesArray>()),
        ByKey("Metadata", pElem, "Metadata", Stream(), Node<CMetadata>()),
        ByKey("S", pElem, "S", Name("P"), nullptr),
        ByKey("ID", pElem, "ID", Str("id"), nullptr),
        ByKey("Lang", pElem, "Lang", Str("en"), nullptr),
        ByKey("ActualText", pElem, "ActualText", Str("x"), nullptr),
        ByKey("Alt", pElem, "Alt", Str("x"), nullptr),
        ByKey("Title", pElem, "Title", Str("x"), nullptr),
        ByKey("C", pElem, "C", Name("Bold"), nullptr),
        ByKey("lower-case k", pElem, "k", Int(1), nullptr),
        // Every kid goes to the kid rule, whatever the index.
        ByIndex("kid 2 integer", Node<CStructElemKids>(), 2, Int(0), Node<CMCID>()),
        ByIndex("kid 0 reference", Node<CStructElemKids>(), 0, Dict({{"Type", Name("MCR")}}), Node<CMCR>()),
        ByIndex("kid 1 element", Node<CStructElemKids>(), 1, Dict(), Node<CStructElem>()),
        ByIndex("kid 3 object", Node<CStructElemKids>(), 3, Dict({{"Type", Name("OBJR")}}), Node<COBJR>()),
        ByIndex("kid 4 annotation", Node<CStructElemKids>(), 4, Dict({{"Type", Name("Annot")}}), nullptr),
        ByIndex("kid 5 string", Node<CStructElemKids>(), 5, Str("x"), nullptr),
        ByIndex("kid 6 missing", Node<CStructElemKids>(), 6, CObjectPtr(), nullptr),
        // The weak parent answers as the element and the root it stands for.
        ByKey("weak element K", pWeakElem, "K", Int(1), Node<CMCID>()),
        ByKey("weak element Pg", pWeakElem, "Pg", Dict(), Node<CPage>()),
        ByKey("weak element P", pWeakElem, "P", Dict({{"Type", Name("StructTreeRoot")}}), pWeakRoot),
        ByKey("weak root K", pWeakRoot, "K", Dict(), Node<CStructElem>()),
        ByKey("weak root ParentTree", pWeakRoot, "ParentTree", Dict(), Node<CParentTree>()),
    });
}

TEST(SchemaStructure, References)
{
    auto const* pMCR = Node<CMCR>();
    auto const* pOBJR = Node<COBJR>();
    auto const pForm = Stream({{"Type", Name("XObject")}, {"Subtype", Name("Form")}, {"BBox", Array()}}, 7);
    auto const pGroupForm =
        Stream({{"Subtype", Name("Form")}, {"Group", Dict({{"S", Name("Transparency")}})}}, 8);
    auto const pLink = Dict({{"Type", Name("Annot")}, {"Subtype", Name("Link")}});
    ExpectLookups({
        ByKey("MCR Pg", pMCR, "Pg", Dict(), Node<CPage>()),
        ByKey("MCR Pg without value", pMCR, "Pg", CObjectPtr(), Node<CNull>()),
        ByKey("MCR Stm", pMCR, "Stm", pForm, Node<CForm>()),
        ByKey("MCR Stm with a transparency group", pMCR, "Stm", pGroupForm, Node<CTransparencyGroup>()),
        ByKey("MCR Stm without value", pMCR, "Stm", CObjectPtr(), Node<CForm>()),
        ByKey("MCR StmOwn annotation", pMCR, "StmOwn", pLink, Node<CLinkAnnot>()),
        ByKey("MCR StmOwn untyped", pMCR, "StmOwn", Dict(), nullptr),
        ByKey("MCR StmOwn without value", pMCR, "StmOwn", CObjectPtr(), nullptr),
        ByKey("MCR MCID", pMCR, "MCID", Int(0), nullptr),
        ByKey("MCR Type", pMCR, "Type", Name("MCR"), nullptr),
        ByKey("OBJR Pg", pOBJR, "Pg", Dict(), Node<CPage>()),
        ByKey("OBJR Obj annotation", pOBJR, "Obj", pLink, Node<CLinkAnnot>()),
        ByKey("OBJR Obj page", pOBJR, "Obj", Dict({{"Type", Name("Page")}}), Node<CPage>()),
        ByKey("OBJR Obj form", pOBJR, "Obj", pForm, Node<CForm>()),
        ByKey("OBJR Obj element", pOBJR, "Obj", Dict({{"Type", Name("StructElem")}}), Node<CStructElem>()),
        ByKey("OBJR Obj without value", pOBJR, "Obj", CObjectPtr(), nullptr),
        ByKey("OBJR Type", pOBJR, "Type", Name("OBJR"), nullptr),
    });
}

TEST(SchemaStructure, ReachedFromOutside)
{
    ExpectLookups({
        ByKey("catalog StructTreeRoot", Node<CCatalog>(), "StructTreeRoot", Dict(), Node<CStructTreeRoot>()),
        ByKey("outline item SE", Node<COutlineItem>(), "SE", Dict(), Node<CStructElem>()),
        ByKey("page StructParents", Node<CPage>(), "StructParents", Int(0), Node<CStructParents>()),
        ByKey("page StructParent", Node<CPage>(), "StructParent", Int(0), Node<CStructParent>()),
    });
}

TEST(SchemaStructure, VolatileAndWeakMarks)
{
    ExpectMarks({
        {"StructParent 1", Node<CStructParent>(), 1, true},
        {"StructParent 3", Node<CStructParent>(), 3, true},
        {"StructParent 7", Node<CStructParent>(), 7, true},
        {"StructParent 2", Node<CStructParent>(), 2, false},
        {"StructParent 4", Node<CStructParent>(), 4, false},
        {"StructParent weak", Node<CStructParent>(), 0, false},
        {"StructParents 1", Node<CStructParents>(), 1, true},
        {"StructParents 2", Node<CStructParents>(), 2, false},
        {"StructParents 4", Node<CStructParents>(), 4, false},
        {"weak element", Node<CWeakRef<CStructElem>>(), 0, true},
        {"weak root", Node<CWeakRef<CStructTreeRoot>>(), 0, true},
        {"weak element volatile", Node<CWeakRef<CStructElem>>(), 7, false},
    });
    for (auto const* pNode : {Node<CStructTreeRoot>(), Node<CStructElem>(), Node<CStructElemKids>(), Node<CMCR>(),
                              Node<COBJR>(), Node<CMCID>(), Node<CRoleMap>(), Node<CStructElemParents>(),
                              Node<CParentTreeNextKey>(), Node<CParentTree>()}) {
        SCOPED_TRACE(NodeText(pNode));
        ExpectMarks({{"weak", pNode, 0, false}, {"1", pNode, 1, false}, {"2", pNode, 2, false},
                     {"4", pNode, 4, false}, {"7", pNode, 7, false}});
    }
}

TEST(SchemaStructure, NodeTypesAndBases)
{
    EXPECT_NE(dynamic_cast<CStructElem const*>(Node<CWeakRef<CStructElem>>()), nullptr);
    EXPECT_NE(dynamic_cast<CStructTreeRoot const*>(Node<CWeakRef<CStructTreeRoot>>()), nullptr);
    EXPECT_NE(dynamic_cast<CInteger const*>(Node<CMCID>()), nullptr);
    EXPECT_NE(dynamic_cast<CInteger const*>(Node<CStructParent>()), nullptr);
    EXPECT_NE(dynamic_cast<CInteger const*>(Node<CStructParents>()), nullptr);
    EXPECT_NE(dynamic_cast<CInteger const*>(Node<CParentTreeNextKey>()), nullptr);
    EXPECT_NE(dynamic_cast<CArray const*>(Node<CStructElemKids>()), nullptr);
    EXPECT_NE(dynamic_cast<CDict const*>(Node<CRoleMap>()), nullptr);
    EXPECT_EQ(dynamic_cast<CStructElem const*>(Node<CMCR>()), nullptr);
    EXPECT_EQ(dynamic_cast<CStructElem const*>(Node<COBJR>()), nullptr);
    EXPECT_EQ(dynamic_cast<CMCR const*>(Node<COBJR>()), nullptr);
    EXPECT_EQ(dynamic_cast<CStructParent const*>(Node<CStructParents>()), nullptr);
    std::set<IContext const*> nodes;
    for (auto const* pNode : {Node<CStructTreeRoot>(), Node<CStructElemParents>(), Node<CParentTreeNextKey>(),
                              Node<CRoleMap>(), Node<CStructElem>(), Node<CStructElemKids>(), Node<CMCID>(),
                              Node<CMCR>(), Node<COBJR>(), Node<CStructParent>(), Node<CStructParents>()}) {
        EXPECT_TRUE(nodes.insert(pNode).second) << NodeText(pNode);
        EXPECT_STRNE(GetNodeName(pNode), "") << "not registered";
    }
}

// Peers over files: pdfinfo -struct's tree against the elements the typed walk reaches.
class SchemaStructurePeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        m_dir = PeerFixtures(&why);
        if (m_dir.empty())
            GTEST_SKIP() << why;
        if (!vorlex_test::HaveTool("pdfinfo"))
            GTEST_SKIP() << "pdfinfo is not installed";
    }

    std::string m_dir;
};

// The structure types of a file's elements after its role map, counted.
std::map<std::string, int> OurElements(schemawalk::CWalkFile& file, schemawalk::CWalkResult const& walk)
{
    PDF::CObjectPtr const pRoleMap = file.Catalog()->GetEntry("StructTreeRoot")->GetEntry("RoleMap");
    std::map<std::string, int> out;
    for (int nObj : walk.ObjectsOf<CStructElem>()) {
        std::string type = EntryText(file, nObj, "S");
        PDF::CObjectPtr const pMapped = pRoleMap->GetEntry(type.c_str());
        if (pMapped->IsName())
            type = pMapped->GetName();
        ++out[type];
    }
    return out;
}

TEST_F(SchemaStructurePeers, ElementsMatchPdfinfo)
{
    for (std::string const& path : {m_dir + "/tagged.pdf", BigTagged(m_dir, 40)}) {
        SCOPED_TRACE(path);
        schemawalk::CWalkFile file;
        ASSERT_TRUE(file.Open(path));
        // The object references and the typed parents of the annotations they name.
        std::set<int> objrTargets;
        std::map<std::string, int> structParents;
        schemawalk::CWalkOptions options;
        options.m_onStep = [&](schemawalk::CStep const& step) {
            if (step.m_szKey && dynamic_cast<COBJR const*>(step.m_pParent) && std::string(step.m_szKey) == "Obj")
                objrTargets.insert(step.m_nObjNumber);
            if (step.m_szKey && (std::string(step.m_szKey) == "StructParent" || std::string(step.m_szKey) == "StructParents"))
                ++structParents[schemawalk::NodeName(step.m_pNode)];
        };
        auto const walk = file.WalkTyped(options);
        EXPECT_FALSE(walk.m_bDepthCut);

        std::map<std::string, int> theirs;
        std::set<int> theirObjr;
        for (auto const& [kind, text] : PeerList("struct", path)) {
            if (kind == "elem")
                ++theirs[text];
            else
                theirObjr.insert(std::stoi(text));
        }
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(OurElements(file, walk), theirs);
        EXPECT_EQ(objrTargets, theirObjr);
        for (int nObj : objrTargets)
            EXPECT_TRUE(walk.Has<CLinkAnnot>(nObj)) << nObj;
        EXPECT_EQ(walk.ObjectsExactly<CStructTreeRoot>().size(), 1u);
        // Pages and the form carry StructParents, the links StructParent.
        EXPECT_GT(structParents["CStructParents"], 0);
        EXPECT_GT(structParents["CStructParent"], 0);
        EXPECT_EQ(structParents.size(), 2u) << structParents.begin()->first;
    }
}

// Which node each place of the tagged file is met with.
TEST_F(SchemaStructurePeers, PlacesOfTheTaggedFile)
{
    schemawalk::CWalkFile file;
    ASSERT_TRUE(file.Open(m_dir + "/tagged.pdf"));
    std::map<std::string, std::set<std::string>> seen;
    schemawalk::CWalkOptions options;
    options.m_bVisitPerNode = true;
    options.m_onStep = [&seen](schemawalk::CStep const& step) {
        std::string const parent = schemawalk::NodeName(step.m_pParent);
        seen[step.m_szKey ? parent + "/" + step.m_szKey : parent + "[]"].insert(schemawalk::NodeName(step.m_pNode));
    };
    auto const walk = file.WalkTyped(options);
    struct CSeenCase {
        char const* m_szWhere;
        std::set<std::string> m_nodes;
    };
    std::string const parentTree = "CTX::CNumberTree<CTX::CAltType<CTX::CStructElem, CTX::CStructElemParents> >";
    for (auto const& c : std::initializer_list<CSeenCase>{
             {"CCatalog/StructTreeRoot", {"CStructTreeRoot"}},
             {"CStructTreeRoot/K", {"CStructElem"}},
             {"CStructTreeRoot/RoleMap", {"CRoleMap"}},
             {"CStructTreeRoot/ClassMap", {"-"}},
             {"CStructTreeRoot/ParentTreeNextKey", {"CParentTreeNextKey"}},
             {"CRoleMap/Heading", {"-"}},
             {"CStructElem/P", {"CTX::CWeakRef<CTX::CStructElem>", "CTX::CWeakRef<CTX::CStructTreeRoot>"}},
             {"CStructElem/Pg", {"CPage"}},
             {"CStructElem/K", {"CMCID", "CMCR", "CStructElemKids"}},
             {"CStructElem/S", {"-"}},
             {"CStructElem/ID", {"-"}},
             {"CStructElem/Alt", {"-"}},
             {"CStructElemKids[]", {"CMCID", "CStructElem", "COBJR"}},
             {"CMCR/Pg", {"CPage"}},
             {"CMCR/MCID", {"-"}},
             {"CMCR/Stm", {"CForm"}},
             {"CMCR/StmOwn", {"CLinkAnnot"}},
             {"COBJR/Obj", {"CLinkAnnot"}},
             {"COBJR/Type", {"-"}},
             {"CStructElemParents[]", {"CStructElem"}},
         }) {
        SCOPED_TRACE(c.m_szWhere);
        ASSERT_TRUE(seen.count(c.m_szWhere));
        EXPECT_EQ(seen[c.m_szWhere], c.m_nodes);
    }
    EXPECT_EQ(seen["CStructTreeRoot/ParentTree"], (std::set<std::string>{parentTree}));
    EXPECT_EQ(seen[parentTree + "/Nums"].size(), 1u);
    EXPECT_EQ(seen["CTX::CArrayImpRep<CTX::CInteger, CTX::CAltType<CTX::CStructElem, CTX::CStructElemParents> >[]"],
              (std::set<std::string>{"CInteger", "CStructElem", "CStructElemParents"}));
    EXPECT_EQ(seen["CTX::CArrayImpRep<CTX::CString, CTX::CStructElem>[]"], (std::set<std::string>{"CString", "CStructElem"}));
}

// The LaTeX manuals carry no structure tree: pdfinfo -struct lists nothing, and no object
// of theirs is typed as a structure element.
TEST_F(SchemaStructurePeers, UntaggedManualsHaveNoElements)
{
    std::string const dir = "/usr/share/doc/texlive-doc/latex/base/";
    int nChecked = 0;
    for (char const* szFile : {"alltt.pdf", "ifthen.pdf", "lppl.pdf", "ltnews01.pdf", "webcomp.pdf"}) {
        std::string const path = dir + szFile;
        if (vorlex_test::ReadFile(path).empty())
            continue;
        SCOPED_TRACE(path);
        ++nChecked;
        schemawalk::CWalkFile file;
        ASSERT_TRUE(file.Open(path));
        auto const walk = file.WalkTyped();
        std::map<std::string, int> theirs;
        for (auto const& [kind, text] : PeerList("struct", path))
            if (kind == "elem")
                ++theirs[text];
        EXPECT_EQ(OurElements(file, walk), theirs);
        EXPECT_TRUE(walk.ObjectsOf<CStructTreeRoot>().empty() == theirs.empty());
    }
    if (nChecked == 0)
        GTEST_SKIP() << "texlive-latex-base-doc is not installed";
}

} // namespace
