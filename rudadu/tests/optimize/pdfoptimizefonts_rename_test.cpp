// Font renaming: inputs from pdfoptimizefonts_merge_fixtures.py (rename.pdf), outputs
// judged by their font dictionaries (pikepdf), qpdf --check and pdftotext.
#include "pdfoptimizefonts_peers.h"

#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>

#include <memory>
#include <string>

using namespace PDF;
using namespace optfonttest;
using vorlex_test::CRecordingHandler;

namespace {

// Fixtures runs the script on the first call and keeps the folder in a static map, so later calls
// in the same program reuse the same input files. A test must therefore write its output
// elsewhere, through Out, and leave these files unchanged.
std::string In(std::string const& name)
{
    return Fixtures("pdfoptimizefonts_merge_fixtures.py") + "/" + name;
}

// Turns each char into one UTF-16 unit without decoding, so it fits ASCII names: 255 chars give
// 255 units.
std::u16string U16(std::string const& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// The pointer leads into the string's own zero-terminated buffer and lasts as long as the string
// does. A temporary such as U16("First") lives until the end of the full expression, which covers
// the call it is passed to.
unsigned short const* Units(std::u16string const& s)
{
    return reinterpret_cast<unsigned short const*>(s.c_str());
}

TEST(OptimizerFontRenaming, Requests)
{
    // Declared before the optimizer that holds its address, so it is destroyed after it.
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    std::u16string const oldName = U16("OldSans");
    EXPECT_TRUE(optimizer.RenameFont(Units(oldName), Units(U16("First"))));
    EXPECT_TRUE(optimizer.RenameFont(Units(oldName), Units(U16("Second"))));
    // One request, with the later name.
    ASSERT_EQ(optimizer.m_mapFonts.size(), 1u);
    // The map is keyed by the old name in narrow form, which is why the second request for OldSans
    // overwrites the first instead of adding an entry.
    EXPECT_EQ(optimizer.m_mapFonts.begin()->first, "OldSans");
    EXPECT_EQ(optimizer.m_mapFonts.begin()->second->m_strNewName, "Second");
    EXPECT_TRUE(optimizer.m_mapFonts.begin()->second->m_bRename);
    EXPECT_TRUE(optimizer.m_bRenameFonts);
    // 255 bytes are taken, 256 are not (nothing recorded).
    EXPECT_TRUE(optimizer.RenameFont(Units(U16(std::string(255, 'a'))), Units(U16(std::string(255, 'b')))));
    // The limit holds for each name by itself: first the new name is too long, then the old one.
    EXPECT_FALSE(optimizer.RenameFont(Units(U16("Other")), Units(U16(std::string(256, 'b')))));
    EXPECT_FALSE(optimizer.RenameFont(Units(U16(std::string(256, 'a'))), Units(U16("New"))));
    // The two entries are OldSans and the name of 255 letters.
    EXPECT_EQ(optimizer.m_mapFonts.size(), 2u);
    EXPECT_EQ(optimizer.m_mapFonts.count("Other"), 0u);
}

TEST(OptimizerFontRenaming, CreateFontByType)
{
    std::unique_ptr<CFontProgram> const pType1(COptimizer::CreateFont(1));
    std::unique_ptr<CFontProgram> const pTrueType(COptimizer::CreateFont(2));
    std::unique_ptr<CFontProgram> const pCFF(COptimizer::CreateFont(4));
    EXPECT_NE(dynamic_cast<CFontProgramType1*>(pType1.get()), nullptr);
    EXPECT_NE(dynamic_cast<CFontProgramTrueType*>(pTrueType.get()), nullptr);
    EXPECT_NE(dynamic_cast<CFontProgramType1C*>(pCFF.get()), nullptr);
    // 3 lies between two known types, so a plain range check would not be enough to reject it.
    for (int n : {0, 3, 5, -1})
        EXPECT_EQ(COptimizer::CreateFont(n), nullptr) << n;
}

class OptimizerFontRenamingOutput : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip inside SetUp also keeps the test body from running, so Run can rely on the tools
        // being there.
        if (!HavePeers())
            GTEST_SKIP() << "needs qpdf, poppler-utils, ImageMagick compare and python3 with pikepdf and fontTools";
    }

    // Takes rename.pdf through open, request, save and close, then returns the fonts of the output
    // for the test to judge. The checks are EXPECT and not ASSERT because an ASSERT needs a
    // function that returns void.
    std::map<std::string, TFont> Run(std::string const& newName, bool bUnembed, char const* szOutput)
    {
        std::string const input = In("rename.pdf");
        std::string const output = Out(szOutput);
        CRecordingHandler handler;
        COptimizer optimizer(&handler);
        EXPECT_TRUE(Open(optimizer, input));
        std::u16string const oldName = U16("OldSans");
        EXPECT_TRUE(optimizer.RenameFont(Units(oldName), Units(U16(newName))));
        // Both requests name the font by its old name and must be made before the save that
        // carries them out.
        if (bUnembed) {
            EXPECT_TRUE(optimizer.UnembedFont(Units(oldName)));
        }
        EXPECT_TRUE(Save(optimizer, output)) << handler.Dump();
        // The marks sit on the fonts of the input document, so they are counted after the save has
        // set them and before Close.
        m_nRenamed = 0;
        for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(optimizer.GetInputDocument()))
            m_nRenamed += (pFont->m_nMarks & COptimizer::c_nFontRenamed) != 0 ? 1 : 0;
        optimizer.Close();
        EXPECT_TRUE(CheckClean(output)) << Check(output);
        // Renaming must not change what the text extracts to.
        EXPECT_EQ(Text(output), Text(input));
        return Fonts(output);
    }

    // Set by Run; googletest builds a new fixture object for each test, so no count carries over.
    int m_nRenamed = 0;
};

TEST_F(OptimizerFontRenamingOutput, FontsWithoutProgram)
{
    std::map<std::string, TFont> const out = Run("NewSans", false, "rename-out.pdf");
    // Found without its subset tag, written without one.
    EXPECT_EQ(out.at("p1/Plain").at("base"), "/NewSans");
    EXPECT_EQ(out.at("p1/Plain").at("fn"), "/NewSans");
    // A Type 0 font: its own name, its descendant's and the descriptor's.
    EXPECT_EQ(out.at("p1/Comp").at("base"), "/NewSans");
    EXPECT_EQ(out.at("p1/Comp").at("dfn"), "/NewSans");
    EXPECT_EQ(out.at("p1/Comp").at("fn"), "/NewSans");
    // An embedded program keeps its name.
    EXPECT_EQ(out.at("p1/Embedded").at("base"), "/OldSans");
    EXPECT_EQ(out.at("p1/Embedded").at("emb"), "yes");
    // Plain and Comp; the Type 0 font and its descendant count as one.
    EXPECT_EQ(m_nRenamed, 2);
}

// The same request as in the test before, but with the program removed the embedded font is
// renamed as well, which takes the count from 2 to 3.
TEST_F(OptimizerFontRenamingOutput, UnembeddedFontsToo)
{
    std::map<std::string, TFont> const out = Run("NewSans", true, "rename-unembed-out.pdf");
    EXPECT_EQ(out.at("p1/Embedded").at("emb"), "no");
    EXPECT_EQ(out.at("p1/Embedded").at("base"), "/NewSans");
    EXPECT_EQ(out.at("p1/Embedded").at("fn"), "/NewSans");
    EXPECT_EQ(m_nRenamed, 3);
}

// Names beyond the 79 bytes an old fixed buffer held are applied in full.
TEST_F(OptimizerFontRenamingOutput, LongNamesInFull)
{
    // 4 + 251 = 255 bytes, the longest name RenameFont accepts.
    std::string const name = "Long" + std::string(251, 'x');
    ASSERT_EQ(name.size(), 255u);
    std::map<std::string, TFont> const out = Run(name, false, "rename-long-out.pdf");
    EXPECT_EQ(out.at("p1/Plain").at("base"), "/" + name);
    EXPECT_EQ(out.at("p1/Comp").at("dfn"), "/" + name);
}

} // namespace
