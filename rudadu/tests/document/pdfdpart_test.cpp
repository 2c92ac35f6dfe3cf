// Document parts: the root's record level and node names, children in the order of
// "DParts" loaded once, page numbers of start and end pages, and hierarchies that lead
// back to a node above or go too deep.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfdpart.h>

#include "pdftrees_testutil.h"
#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pdftreetest;
using PDF::CDocument;
using PDF::CDPart;
using PDF::CDPartRoot;
using vorlex_test::CLogCapture;
using vorlex_test::CRecordingHandler;

TEST(DocumentParts, HierarchyOfAFile)
{
    CRecordingHandler handler;
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    CDocument document(&handler);
    ASSERT_TRUE(Open(document, Fixture("dparts.pdf")));
    CDPartRoot* pRoot = document.GetDPartRoot();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(document.GetDPartRoot(), pRoot);
    EXPECT_EQ(pRoot->GetRecordLevel(), 0);
    ASSERT_EQ(pRoot->GetNodeNames().size(), 2);
    EXPECT_EQ(vorlex_test::Utf8(pRoot->GetNodeNames()[0]), "Chapter");
    EXPECT_EQ(vorlex_test::Utf8(pRoot->GetNodeNames()[1]), "Section");

    // [[a b] [c]]: a, b, c in that order.
    auto const& children = pRoot->GetChildren();
    EXPECT_EQ(&pRoot->GetChildren(), &children);
    ASSERT_EQ(children.size(), 3);
    CDPart* a = children[0];
    EXPECT_EQ(a->GetStartPageNumber(), 1);
    EXPECT_EQ(a->GetEndPageNumber(), 2);
    EXPECT_EQ(Text(a->GetDPM()->GetEntry("Name")), "a");
    EXPECT_EQ(children[1]->GetStartPageNumber(), 3);
    EXPECT_EQ(children[1]->GetEndPageNumber(), 0) << "no End: what the page tree gives for none";
    EXPECT_EQ(a->GetChildren().size(), 0);
    // c's parts lead back to the root node and to c itself, and one is no dictionary.
    CDPart* c = children[2];
    EXPECT_EQ(c->GetStartPageNumber(), 4);
    EXPECT_EQ(c->GetChildren().size(), 0);
    EXPECT_EQ(log.Count("Loop detected for object"), 2);
    EXPECT_EQ(log.Count("Failed to load document part"), 1);
}

TEST(DocumentParts, MissingAndDeepHierarchies)
{
    CRecordingHandler handler;
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    CDocument none(&handler);
    ASSERT_TRUE(OpenBytes(none, "none.pdf", pdfdoctest::OnePagePdf()));
    EXPECT_EQ(none.GetDPartRoot(), nullptr);
    EXPECT_EQ(none.GetDPartRoot(), nullptr);
    EXPECT_EQ(log.Count("Failed to load document parts."), 2) << "logged on every call";

    CDocument noNode(&handler);
    ASSERT_TRUE(OpenBytes(noNode, "no-node.pdf",
                          pdfdoctest::OnePagePdf("/DPartRoot << /Type /DPartRoot /RecordLevel 2 >>")));
    EXPECT_EQ(noNode.GetDPartRoot(), nullptr);

    // A chain of 100 parts, each the only part of the one before: 64 levels load.
    std::vector<std::string> objects = {"<< /Type /DPartRoot /DPartRootNode 5 0 R /RecordLevel 3 >>"};
    for (int i = 0; i < 100; ++i)
        objects.push_back("<< /Type /DPart /DParts [[" + std::to_string(6 + i) + " 0 R]] >>");
    CDocument deep(&handler);
    ASSERT_TRUE(OpenBytes(deep, "deep.pdf", pdfdoctest::OnePagePdf("/DPartRoot 4 0 R", objects)));
    CDPartRoot* pRoot = deep.GetDPartRoot();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_EQ(pRoot->GetRecordLevel(), 3);
    EXPECT_EQ(pRoot->GetNodeNames().size(), 0);
    int nLevels = 0;
    for (CDPart const* p = pRoot; p->GetChildren().size() > 0; p = p->GetChildren()[0])
        ++nLevels;
    EXPECT_EQ(nLevels, CDPart::c_nMaxDepth);
    EXPECT_TRUE(log.Contains("Document parts nested deeper than 64 levels are not loaded."));

    // A part kept beyond its document forgets it.
    RUV::CObjectPtr<CDPart> kept(pRoot->GetChildren()[0]);
    deep.Close();
    EXPECT_EQ(kept->GetDocument(), nullptr);
    EXPECT_EQ(kept->GetStartPageNumber(), 0);
}

} // namespace
