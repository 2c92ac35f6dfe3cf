// The structure of PDF/A level A documents made by the importer, read with pikepdf: the
// Sect, P and Figure elements of every page, the parent tree, the class map, the marked
// content of the pages; none for other levels.
#include <rudadu/import/pdfimageimport.h>

#include "pdfimageimport_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace PDF;
using namespace pdfimageimporttest;

TEST(ImageImport, LevelADocumentsAreTagged)
{
    REQUIRE_PEERS();
    CImport doc(0x1703);
    for (char const* szName : {"rgb.jpg", "orient6.tif", "gray.jpg"})
        ASSERT_TRUE(doc.Add(szName)) << doc.handler.Dump();
    std::string const path = doc.Write("levelA");
    EXPECT_EQ(Check("struct " + ShellQuote(path) + " 3"), "OK");
    std::vector<std::string> const lines = Describe(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(Contains(lines[0], R"("lang": "EN-US", "marked": true, "struct": true)")) << lines[0];
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(Contains(lines[i], "\"StructParents\": " + std::to_string(i - 1) + ", \"Tabs\": \"/S\"")) << lines[i];
        EXPECT_TRUE(Contains(lines[i], "/Figure <</MCID 0>>BDC\\nq\\n")) << lines[i];
        EXPECT_TRUE(Contains(lines[i], "Do\\nQ\\nEMC\\n")) << lines[i];
    }
    // The Figure's box runs from the image's (0, 0) to its (1, 1) corner: on the turned
    // page from the top left to the bottom right of the painted image.
    std::string const figure = RunCommand("/usr/bin/python3 -c " + ShellQuote(
        "import pikepdf,sys\n"
        "d=pikepdf.open(sys.argv[1])\n"
        "for s in d.Root.StructTreeRoot.K:\n"
        "  f=s.K.K\n"
        "  print([round(float(x),3) for x in f.A.BBox], str(f.Alt), str(f.Lang))\n") + " " + ShellQuote(path));
    EXPECT_EQ(figure, "[0.0, 0.0, 30.72, 23.04] Imported image EN-US\n[0.0, 40.0, 24.0, 0.0] Imported image EN-US\n"
                      "[0.0, 0.0, 23.04, 17.28] Imported image EN-US\n");
}

TEST(ImageImport, EmptyLanguageAndOtherLevels)
{
    REQUIRE_PEERS();
    {
        CImport doc(0x1703);
        unsigned short const empty[] = {0};
        unsigned short const alt[] = {'S', 'c', 'a', 'n', 0};
        doc.import.SetLang(empty);
        doc.import.SetAlt(alt);
        ASSERT_TRUE(doc.Add("rgb.jpg"));
        std::string const path = doc.Write("nolang");
        std::vector<std::string> const lines = Describe(path);
        EXPECT_TRUE(Contains(lines[0], R"("lang": null)")) << lines[0];
        std::string const figure = RunCommand(
            "/usr/bin/python3 -c " +
            ShellQuote("import pikepdf,sys\nf=pikepdf.open(sys.argv[1]).Root.StructTreeRoot.K[0].K.K\n"
                       "print(str(f.Alt), '/Lang' in f)\n") +
            " " + ShellQuote(path));
        EXPECT_EQ(figure, "Scan False\n");
    }
    for (TPDFCompliance compliance : {0x1701, 0x1702, 0x1401, 0x0700}) {
        CImport doc(compliance);
        ASSERT_TRUE(doc.Add("rgb.jpg"));
        std::vector<std::string> const lines = Describe(doc.Write("untagged"));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(Contains(lines[0], R"("struct": false)")) << lines[0];
        EXPECT_FALSE(Contains(lines[1], "StructParents")) << lines[1];
        EXPECT_FALSE(Contains(lines[1], "BDC")) << lines[1];
    }
}
