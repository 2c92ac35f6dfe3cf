// The structure tree root created and written (against qpdf --json=2 and mutool show),
// the structure parent found by its exact key in the parent tree, hostile parent trees,
// and the catalog's Marked flag.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include "pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pdfdoctest;
using PDF::CDocument;
using PDF::CObjectPtr;
using PDF::CTextString;
using vorlex_test::CRecordingHandler;

// Exercises the structure tree root, parent tree lookups and the Marked flag on PDFs written to
// disk. One test builds a document through CDocument, closes it, and has external tools and a
// second CDocument read the result. The others hand small PDF sources to OpenBytes, which writes
// and opens them, and then query GetStructParent. The scratch folder is created on the first call
// and shared by the tests in this process, so each file needs its own name.
std::string Scratch(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("structtree");
    return dir + "/" + name;
}

// Returns void because ASSERT_TRUE needs that. A failed open ends only this helper; the calling
// test carries on with the document as it is.
void OpenBytes(CDocument& document, std::string const& name, std::string const& bytes)
{
    std::string const path = Scratch(name);
    vorlex_test::WriteFile(path, bytes);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
}

TEST(StructTree, CreatedRootAgainstQpdfAndMutool)
{
    // Runs before anything is written, and the skip leaves the whole test, not just the loop.
    for (char const* tool : {"mutool", "qpdf", "jq"})
        if (!vorlex_test::HaveTool(tool))
            GTEST_SKIP() << tool << " missing";
    std::string const path = Scratch("created.pdf");
    CRecordingHandler handler;
    {
        // The scope closes and destroys the document before the tools and the second CDocument
        // read the file.
        CDocument document(&handler);
        ASSERT_TRUE(document.Create(NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                                    PDF::CString(), false));
        AddPage(document);
        EXPECT_FALSE(RUV::IsObjectAddress(document.GetStructTreeRoot().get()));
        EXPECT_FALSE(RUV::IsObjectAddress(document.GetStructParent(0).get()));
        CObjectPtr const pRoot = document.CreateStructTreeRoot();
        ASSERT_TRUE(pRoot->IsReference());
        EXPECT_TRUE(pRoot->IsLocked());
        // Creating is idempotent: a second call hands back the existing root, the same object that
        // the getter returns.
        EXPECT_EQ(document.CreateStructTreeRoot().get(), pRoot.get());
        EXPECT_EQ(document.GetStructTreeRoot().get(), pRoot.get());
        EXPECT_EQ(pRoot->GetEntry("ParentTreeNextKey")->GetIntegerValue(), 0);
        EXPECT_TRUE(pRoot->GetEntry("ParentTree")->IsReference());

        EXPECT_FALSE(document.IsMarked());
        // Clearing a flag that was never set must not add a MarkInfo dictionary; a negative index
        // means the key is absent.
        document.SetMarked(false);
        EXPECT_LT(document.GetCatalog()->GetIndex("MarkInfo"), 0);
        document.SetMarked(true);
        EXPECT_TRUE(document.IsMarked());
        EXPECT_EQ(document.GetCatalog()->GetEntry("MarkInfo")->GetSize(), 1);
        ASSERT_TRUE(document.Close()) << handler.Dump();
    }
    std::string out;
    ASSERT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    std::string const root = RunCommand("mutool show " + ShellQuote(path) + " trailer/Root/StructTreeRoot 2>&1");
    EXPECT_NE(root.find("/Type /StructTreeRoot"), std::string::npos) << root;
    EXPECT_NE(root.find("/ParentTreeNextKey 0"), std::string::npos) << root;
    std::string const parentTree =
        RunCommand("mutool show " + ShellQuote(path) + " trailer/Root/StructTreeRoot/ParentTree 2>&1");
    EXPECT_NE(parentTree.find("/Nums [ ]"), std::string::npos) << parentTree;

    // $o maps object keys to objects. The filter picks the catalog by its /Type, then appends its
    // /StructTreeRoot reference to "obj:" to look up the root, so "4 0 R" would become "obj:4 0
    // R". The output is one compact line holding MarkInfo and the root's type, kids and next key.
    std::string const json = RunCommand(
        "qpdf --json=2 " + ShellQuote(path) +
        " | jq -c '.qpdf[1] as $o | ($o | to_entries[] | select(.value.value[\"/Type\"] == \"/Catalog\") | "
        ".value.value) as $c | [$c[\"/MarkInfo\"], ($o[\"obj:\" + $c[\"/StructTreeRoot\"]].value | "
        "{t: .[\"/Type\"], k: .[\"/K\"], n: .[\"/ParentTreeNextKey\"]})]'");
    EXPECT_EQ(json, "[{\"/Marked\":true},{\"t\":\"/StructTreeRoot\",\"k\":[],\"n\":0}]\n") << json;

    // Marked goes again; MarkInfo stays.
    CDocument reopened(&handler);
    // A fresh document proves that the flag was read from the file and not kept in memory.
    ASSERT_TRUE(reopened.Open(ReadStream(path).get(), CTextString(), false));
    EXPECT_TRUE(reopened.IsMarked());
    reopened.SetMarked(false);
    EXPECT_FALSE(reopened.IsMarked());
    EXPECT_GE(reopened.GetCatalog()->GetIndex("MarkInfo"), 0);
}

TEST(StructTree, StructParentByExactKey)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    // The listed strings become objects 4, 5 and so on, which is why the catalog entry points to 4
    // 0 R and the root to 5 0 R.
    OpenBytes(document, "parents.pdf",
              OnePagePdf("/StructTreeRoot 4 0 R",
                         {"<< /Type /StructTreeRoot /ParentTree 5 0 R /ParentTreeNextKey 6 >>",
                          "<< /Nums [0 (zero) 5 (five)] >>"}));
    EXPECT_EQ(document.GetStructParent(0)->GetStringValue().ToStringView(), "zero");
    // Entry 0's range holds 3, but its key is not 3.
    EXPECT_FALSE(RUV::IsObjectAddress(document.GetStructParent(3).get()));
    EXPECT_EQ(document.GetStructParent(5)->GetStringValue().ToStringView(), "five");
    // Keys on either side of the stored range: -1 lies below the first key 0, and 6 is the next
    // free key, one past the last entry 5.
    EXPECT_FALSE(RUV::IsObjectAddress(document.GetStructParent(-1).get()));
    EXPECT_FALSE(RUV::IsObjectAddress(document.GetStructParent(6).get()));

    // Kids pruned by their limits; a key between two kids finds nothing.
    CDocument kids(&handler);
    OpenBytes(kids, "parents-kids.pdf",
              OnePagePdf("/StructTreeRoot 4 0 R",
                         {"<< /Type /StructTreeRoot /ParentTree 5 0 R >>", "<< /Kids [6 0 R 7 0 R] >>",
                          "<< /Limits [0 9] /Nums [0 (a) 9 (b)] >>", "<< /Limits [20 30] /Nums [20 (c) 30 (d)] >>"}));
    // 9 and 30 are the upper limits of their kids, so pruning has to treat /Limits as inclusive.
    EXPECT_EQ(kids.GetStructParent(9)->GetStringValue().ToStringView(), "b");
    EXPECT_EQ(kids.GetStructParent(30)->GetStringValue().ToStringView(), "d");
    EXPECT_FALSE(RUV::IsObjectAddress(kids.GetStructParent(15).get()));
}

TEST(StructTree, HostileParentTreesEnd)
{
    CRecordingHandler handler;
    // Kids that lead back to the tree, kids shared many times over, and a tree that is
    // no dictionary.
    std::string kidsOfKids = "[";
    // Object 6 lists itself 40 times, so a walk without a bound on total work would grow by a
    // factor of 40 per level: 40, 1600, 64000 visits. Limiting the depth alone would not be
    // enough.
    for (int i = 0; i < 40; ++i)
        kidsOfKids += "6 0 R ";
    kidsOfKids += "]";
    // In the first file objects 5 and 6 list each other and themselves. The third has an array
    // where the tree dictionary belongs, and in the last the root is the integer 4 instead of a
    // reference.
    std::vector<std::string> const files = {
        OnePagePdf("/StructTreeRoot 4 0 R", {"<< /ParentTree 5 0 R >>", "<< /Kids [5 0 R 6 0 R] >>",
                                              "<< /Kids [5 0 R 6 0 R] >>"}),
        OnePagePdf("/StructTreeRoot 4 0 R", {"<< /ParentTree 5 0 R >>", "<< /Kids " + kidsOfKids + " >>",
                                              "<< /Kids " + kidsOfKids + " >>"}),
        OnePagePdf("/StructTreeRoot 4 0 R", {"<< /ParentTree 5 0 R >>", "[0 (x)]"}),
        OnePagePdf("/StructTreeRoot 4", {}),
    };
    int i = 0;
    for (std::string const& bytes : files) {
        CDocument document(&handler);
        OpenBytes(document, "hostile-" + std::to_string(i++) + ".pdf", bytes);
        // Reaching this line matters as much as the result, since an endless walk would hang the
        // test. The counter has already advanced, so a printed 1 belongs to hostile-0.pdf.
        EXPECT_FALSE(RUV::IsObjectAddress(document.GetStructParent(7).get())) << i;
    }
}

} // namespace
