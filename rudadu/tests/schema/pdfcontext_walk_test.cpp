// The typed test walker itself: loops end, every reaching node is recorded, weak links
// are recorded but may be left, the depth bound cuts, and the untyped walk reaches the
// same objects without a lookup.
#include "schema/pdfcontext_walk_testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A classic file of the objects numbered from 1, object 1 the catalog.
std::string MakeFile(std::vector<std::string> const& objects)
{
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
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
    EXPECT_EQ(result.NodesOf(2)[1], nullptr);
}

TEST(SchemaWalker, WeakLinksAreRecordedButMayBeLeft)
{
    schemawalk::CWalkFile file;
    ASSERT_TRUE(file.OpenBytes(OutlineFile().data(), OutlineFile().size()));
    schemawalk::CWalkOptions options;
    options.m_bFollowWeak = false;
    std::vector<std::string> steps;
    options.m_bPaths = true;
    options.m_onStep = [&](schemawalk::CStep const& step) {
        if (step.m_szKey && std::string(step.m_szKey) == "Last")
            steps.push_back(*step.m_pPath + " " + schemawalk::NodeName(step.m_pNode));
    };
    auto const result = schemawalk::Walk(file.File().GetObject(2, 0), CTX::Instance<CTX::COutline>(), options);
    EXPECT_TRUE(result.HasExactly<CTX::CWeakRef<CTX::COutlineItem>>(5));
    EXPECT_TRUE(result.HasExactly<CTX::COutlineItem>(5)); // reached forward all the same
    ASSERT_FALSE(steps.empty());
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
    EXPECT_EQ(typed.Objects(), (std::set<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(untyped.Objects(), typed.Objects());
    EXPECT_EQ(untyped.m_nSteps, typed.m_nSteps);
    EXPECT_EQ(untyped.m_nTyped, 0);
    EXPECT_EQ(untyped.Untyped(), untyped.Objects());
    EXPECT_TRUE(typed.HasExactly<CTX::CCatalog>(1));
}

TEST(SchemaWalker, DepthBoundCutsDeepNesting)
{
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
    EXPECT_LE(result.m_nEntered, 52);
}

TEST(SchemaWalker, FilesThatAreNoPdfDoNotOpen)
{
    schemawalk::CWalkFile file;
    std::string const junk = "not a pdf";
    EXPECT_FALSE(file.OpenBytes(junk.data(), junk.size()));
    schemawalk::CWalkFile none;
    EXPECT_FALSE(none.Open("/nonexistent/file.pdf"));
    EXPECT_EQ(schemawalk::Walk(PDF::CObjectPtr(), CTX::Instance<CTX::CCatalog>(), {}).m_nSteps, 0);
}

TEST(SchemaWalker, NodeNames)
{
    EXPECT_EQ(schemawalk::NodeName(CTX::Instance<CTX::CPage>()), "CPage");
    EXPECT_EQ(schemawalk::NodeName(nullptr), "-");
    EXPECT_EQ(schemawalk::NodeName(CTX::Instance<CTX::CWeakRef<CTX::CPages>>()), "CTX::CWeakRef<CTX::CPages>");
    EXPECT_EQ(schemawalk::VolatileClasses(CTX::Instance<CTX::CVolatile<CTX::eVolatileMarkup, CTX::CDate>>()), 4u);
    EXPECT_EQ(schemawalk::VolatileClasses(CTX::Instance<CTX::CDate>()), 0u);
}

} // namespace
