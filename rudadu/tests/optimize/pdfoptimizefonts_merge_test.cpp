// Program merging and font merging: inputs from pdfoptimizefonts_merge_fixtures.py. The
// stages are run alone over the analysed input (marks, duplicate table and dictionaries
// read back from memory) and through SaveAs, whose output is judged by qpdf --check,
// pdftotext, pdffonts and renders equal to the input's.
#include "pdfoptimizefonts_peers.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/optimize/pdfoptimizefonts_merge.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

using namespace PDF;
using namespace optfonttest;
using vorlex_test::CRecordingHandler;

namespace {

std::string const& Folder()
{
    static std::string const folder = Fixtures("pdfoptimizefonts_merge_fixtures.py");
    return folder;
}

std::string In(std::string const& name)
{
    return Folder() + "/" + name;
}

// The object numbers of a font of a fixture: the font, its descriptor, its font file.
struct SNumbers {
    int nFont = 0;
    int nDescriptor = 0;
    int nFile = 0;
};

SNumbers NumbersOf(std::string const& key)
{
    std::istringstream lines(vorlex_test::ReadFile(In("numbers.txt")));
    std::string name;
    SNumbers n;
    while (lines >> name >> n.nFont >> n.nDescriptor >> n.nFile)
        if (name == key)
            return n;
    ADD_FAILURE() << "no numbers for " << key;
    return SNumbers();
}

class OptimizerFontMerging : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HavePeers())
            GTEST_SKIP() << "needs qpdf, poppler-utils, ImageMagick compare and python3 with pikepdf and fontTools";
    }

    // The font wrapper of a fixture's font, after the analysis.
    PDF::CFont* Font(COptimizer& optimizer, std::string const& file, char const* szFont)
    {
        PDF::CFont* const pFont = FontOf(optimizer, NumbersOf(file + "/" + szFont).nFont);
        EXPECT_NE(pFont, nullptr) << szFont;
        return pFont;
    }
};

TEST(OptimizerFontMergingOrder, CompareFingerprints)
{
    CFontFingerprint a{3, {}};
    CFontFingerprint b{1, {}};
    std::memset(a.abHash, 0x10, sizeof a.abHash);
    std::memset(b.abHash, 0x10, sizeof b.abHash);
    // Equal digests: by position.
    EXPECT_GT(compare_fp_hash(&a, &b), 0);
    EXPECT_LT(compare_fp_hash(&b, &a), 0);
    EXPECT_EQ(compare_fp_hash(&a, &a), 0);
    // Digest bytes unsigned: 0x80 after 0x7F whatever the positions.
    a.abHash[5] = 0x80;
    b.abHash[5] = 0x7F;
    EXPECT_GT(compare_fp_hash(&a, &b), 0);
    b.iFont = 100;
    EXPECT_GT(compare_fp_hash(&a, &b), 0);
}

TEST_F(OptimizerFontMerging, ProgramsByFingerprintAndUse)
{
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    ASSERT_TRUE(Open(optimizer, In("progs.pdf")));
    optimizer.m_bMergeFontPrograms = true;
    ASSERT_TRUE(optimizer.Analyze());
    // The use the preparation records: non-symbolic simple fonts, one symbolic.
    char const* const fonts[] = {"TT1", "TT2", "TTSym", "TTShare", "T1Own", "T1Cover", "T1Gap", "T1Win"};
    std::map<std::string, CFontFile*> files;
    for (char const* szFont : fonts) {
        PDF::CFont* const pFont = Font(optimizer, "progs.pdf", szFont);
        ASSERT_NE(pFont, nullptr);
        files[szFont] = pFont->GetFontFile();
        ASSERT_NE(files[szFont], nullptr) << szFont;
        files[szFont]->m_nMarks |= std::strcmp(szFont, "TTSym") == 0 ? COptimizer::c_nFileSymbolic
                                                                       : COptimizer::c_nFileNonSymbolic;
    }
    EXPECT_EQ(files["TT1"], files["TTShare"]);
    EXPECT_TRUE(optimizer.MergeFontPrograms());

    // The program's own encoding: set for it and for Differences over it that leave a
    // shown code unnamed; not for Differences naming every shown code or over WinAnsi.
    EXPECT_NE(files["T1Own"]->m_nMarks & COptimizer::c_nFileBuiltIn, 0u);
    EXPECT_EQ(files["T1Cover"]->m_nMarks & COptimizer::c_nFileBuiltIn, 0u);
    EXPECT_NE(files["T1Gap"]->m_nMarks & COptimizer::c_nFileBuiltIn, 0u);
    EXPECT_EQ(files["T1Win"]->m_nMarks & COptimizer::c_nFileBuiltIn, 0u);

    // Equal programs used alike: one merged into the other, its stream a duplicate.
    uint64_t const nBoth = COptimizer::c_nFileMerging | COptimizer::c_nFileMerged;
    CFontFile* const pTT1 = files["TT1"];
    CFontFile* const pTT2 = files["TT2"];
    EXPECT_EQ((pTT1->m_nMarks | pTT2->m_nMarks) & nBoth, nBoth);
    int const nTT1 = NumbersOf("progs.pdf/TT1").nFile;
    int const nTT2 = NumbersOf("progs.pdf/TT2").nFile;
    CRedundantObjectOptimizer& table = optimizer.GetRedundantObjects();
    bool const bTT2Merged = (pTT2->m_nMarks & COptimizer::c_nFileMerged) != 0;
    EXPECT_EQ(table.GetRepresentative(bTT2Merged ? nTT2 : nTT1), bTT2Merged ? nTT1 : nTT2);
    // The symbolic use gives another digest: left alone.
    EXPECT_EQ(files["TTSym"]->m_nMarks & nBoth, 0u);
    int const nSym = NumbersOf("progs.pdf/TTSym").nFile;
    EXPECT_TRUE(table.GetRepresentative(nSym) == -1 || table.GetRepresentative(nSym) == nSym);
    // The four Type 1 programs are equal and used alike: three go into one.
    int nMerged = 0;
    int nMerging = 0;
    for (char const* szFont : {"T1Own", "T1Cover", "T1Gap", "T1Win"}) {
        nMerged += (files[szFont]->m_nMarks & COptimizer::c_nFileMerged) != 0 ? 1 : 0;
        nMerging += (files[szFont]->m_nMarks & COptimizer::c_nFileMerging) != 0 ? 1 : 0;
    }
    EXPECT_EQ(nMerged, 3);
    EXPECT_EQ(nMerging, 1);

    // Marked programs are not used again: a second run changes nothing.
    std::map<std::string, uint64_t> before;
    for (auto const& [name, pFile] : files)
        before[name] = pFile->m_nMarks;
    std::map<int, int> representatives;
    for (int n = 1; n < 40; ++n)
        representatives[n] = table.GetRepresentative(n);
    EXPECT_TRUE(optimizer.MergeFontPrograms());
    for (auto const& [name, pFile] : files)
        EXPECT_EQ(pFile->m_nMarks, before[name]) << name;
    for (int n = 1; n < 40; ++n)
        EXPECT_EQ(table.GetRepresentative(n), representatives[n]) << n;
    optimizer.Close();
}

TEST_F(OptimizerFontMerging, ProgramsMergedInTheOutput)
{
    std::string const input = In("progs.pdf");
    std::string const output = Out("progs-out.pdf");
    CRecordingHandler handler;
    {
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, input));
        optimizer.m_bMergeFontPrograms = true;
        ASSERT_TRUE(Save(optimizer, output)) << handler.Dump();
        optimizer.Close();
    }
    std::map<std::string, TFont> const out = Fonts(output);
    EXPECT_EQ(out.at("p1/TT1").at("file"), out.at("p1/TT2").at("file"));
    EXPECT_EQ(out.at("p1/TT1").at("file"), out.at("p1/TTShare").at("file"));
    std::set<std::string> type1Files;
    for (char const* szFont : {"T1Own", "T1Cover", "T1Gap", "T1Win"})
        type1Files.insert(out.at(std::string("p1/") + szFont).at("file"));
    EXPECT_EQ(type1Files.size(), 1u);
    for (auto const& [name, font] : out)
        EXPECT_EQ(font.at("emb"), "yes") << name;
    EXPECT_TRUE(CheckClean(output)) << Check(output);
    EXPECT_EQ(Text(output), Text(input));
    for (double d : Compare(input, output, 1, "AE"))
        EXPECT_EQ(d, 0.0);
}

TEST_F(OptimizerFontMerging, FontsMergedInTheOutput)
{
    std::string const input = In("fontmerge.pdf");
    std::string const output = Out("fontmerge-out.pdf");
    CRecordingHandler handler;
    {
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, input));
        optimizer.m_bMergeFontPrograms = true;
        optimizer.m_bMergeFonts = true;
        ASSERT_TRUE(Save(optimizer, output)) << handler.Dump();
        uint64_t nMarks = 0;
        for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(optimizer.GetInputDocument()))
            nMarks |= pFont->m_nMarks;
        EXPECT_EQ(nMarks & (COptimizer::c_nFontMerging | COptimizer::c_nFontMerged),
                  COptimizer::c_nFontMerging | COptimizer::c_nFontMerged);
        optimizer.Close();
    }
    std::map<std::string, TFont> const out = Fonts(output);
    // The two copies of one font are one font: its codes, widths and texts cover both.
    TFont const& sub = out.at("p1/Sub1");
    EXPECT_EQ(sub.at("n"), out.at("p1/Sub2").at("n"));
    std::string const& w = sub.at("w");
    ASSERT_EQ(w.substr(0, 7), "32:122:") << w;
    std::vector<int> widths;
    std::istringstream list(w.substr(7));
    for (std::string item; std::getline(list, item, ',');)
        widths.push_back(std::atoi(item.c_str()));
    ASSERT_EQ(widths.size(), 91u);
    for (char c : std::string("abcxyz"))
        EXPECT_GT(widths[static_cast<size_t>(c - 32)], 0) << c;
    // Codes neither shows keep their old widths (0 in these subsets).
    for (char c : std::string("dmw"))
        EXPECT_EQ(widths[static_cast<size_t>(c - 32)], 0) << c;
    EXPECT_NE(sub.at("tu"), "-");
    // The CID fonts: one font, and the glyph map the identity for every used CID.
    TFont const& cid = out.at("p1/Cid1");
    EXPECT_EQ(cid.at("n"), out.at("p1/Cid2").at("n"));
    EXPECT_EQ(cid.at("map"), "/Identity");

    EXPECT_TRUE(CheckClean(output)) << Check(output);
    EXPECT_EQ(Text(output), Text(input));
    for (double d : Compare(input, output, 1, "AE"))
        EXPECT_EQ(d, 0.0);
    std::string const fonts = RunCommand("pdffonts " + ShellQuote(output));
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), '\n'), 4) << fonts;
}

TEST_F(OptimizerFontMerging, ChecksOfOnePair)
{
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    ASSERT_TRUE(Open(optimizer, In("pairs.pdf")));
    ASSERT_TRUE(optimizer.Analyze());
    char const* const names[] = {"W500", "W501", "W500b", "W502", "UniA", "UniB", "UniC", "UniD", "Sys1", "Sys2"};
    std::map<std::string, PDF::CFont*> fonts;
    for (char const* szFont : names) {
        fonts[szFont] = Font(optimizer, "pairs.pdf", szFont);
        ASSERT_NE(fonts[szFont], nullptr);
    }
    EXPECT_TRUE(optimizer.MergeFonts());
    auto const merged = [&](char const* szFont) { return (fonts[szFont]->m_nMarks & COptimizer::c_nFontMerged) != 0; };
    auto const merging = [&](char const* szFont) {
        return (fonts[szFont]->m_nMarks & COptimizer::c_nFontMerging) != 0;
    };
    // Widths 500 and 501 merge, 500 and 502 do not.
    EXPECT_TRUE(merging("W500"));
    EXPECT_TRUE(merged("W501"));
    EXPECT_FALSE(merging("W500b") || merged("W502"));
    // Different texts for a code both show: no merge; shown only by B: merged, and A
    // keeps its own text.
    EXPECT_FALSE(merging("UniA") || merged("UniB"));
    EXPECT_TRUE(merging("UniC"));
    EXPECT_TRUE(merged("UniD"));
    unsigned short units[4] = {};
    ASSERT_NE(fonts["UniC"]->GetToUnicode(), nullptr);
    EXPECT_EQ(fonts["UniC"]->GetToUnicode()->GetUnicodes(128, units, 4), 1u);
    EXPECT_EQ(units[0], 0xFB01);
    // Descendants that differ in CIDSystemInfo only.
    EXPECT_FALSE(merging("Sys1") || merged("Sys2"));

    // A merged font's dictionary and descriptor are written as the other's; descriptors
    // are merged even when the fonts are not.
    CRedundantObjectOptimizer& table = optimizer.GetRedundantObjects();
    EXPECT_EQ(table.GetRepresentative(NumbersOf("pairs.pdf/W501").nFont), NumbersOf("pairs.pdf/W500").nFont);
    EXPECT_EQ(table.GetRepresentative(NumbersOf("pairs.pdf/W501").nDescriptor),
              NumbersOf("pairs.pdf/W500").nDescriptor);
    EXPECT_EQ(table.GetRepresentative(NumbersOf("pairs.pdf/W502").nDescriptor),
              NumbersOf("pairs.pdf/W500b").nDescriptor);
    EXPECT_NE(table.GetRepresentative(NumbersOf("pairs.pdf/W502").nFont), NumbersOf("pairs.pdf/W500b").nFont);
    optimizer.Close();
}

TEST_F(OptimizerFontMerging, DifferentAllGlyphsMarksNeverMerge)
{
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    ASSERT_TRUE(Open(optimizer, In("pairs.pdf")));
    ASSERT_TRUE(optimizer.Analyze());
    PDF::CFont* const pA = Font(optimizer, "pairs.pdf", "W500");
    PDF::CFont* const pB = Font(optimizer, "pairs.pdf", "W501");
    ASSERT_TRUE(pA && pB);
    pB->m_bAllGlyphs = true;
    EXPECT_TRUE(optimizer.MergeFonts());
    EXPECT_EQ(pA->m_nMarks & COptimizer::c_nFontMerging, 0u);
    EXPECT_EQ(pB->m_nMarks & COptimizer::c_nFontMerged, 0u);
    optimizer.Close();
}

} // namespace

namespace {

// Two pdflatex documents put together by qpdf: their subsets of one Computer Modern
// font become one program and one font.
TEST_F(OptimizerFontMerging, MergedPdflatexDocuments)
{
    char const* const szA = "/usr/share/doc/texlive-doc/latex/amsmath/amstext.pdf";
    char const* const szB = "/usr/share/doc/texlive-doc/latex/amsmath/amsxtra.pdf";
    if (vorlex_test::ReadFile(szA).empty() || vorlex_test::ReadFile(szB).empty())
        GTEST_SKIP() << "needs texlive-latex-base-doc";
    std::string const input = Out("pdflatex-joined.pdf");
    std::string const output = Out("pdflatex-joined-out.pdf");
    RunCommand("qpdf --empty --pages " + ShellQuote(szA) + " " + ShellQuote(szB) + " -- " + ShellQuote(input));
    ASSERT_TRUE(CheckClean(input)) << Check(input);
    CRecordingHandler handler;
    int nMerged = 0;
    {
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, input));
        optimizer.m_bMergeFontPrograms = true;
        optimizer.m_bMergeFonts = true;
        ASSERT_TRUE(Save(optimizer, output)) << handler.Dump();
        for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(optimizer.GetInputDocument()))
            nMerged += (pFont->m_nMarks & COptimizer::c_nFontMerged) != 0 ? 1 : 0;
        optimizer.Close();
    }
    EXPECT_GT(nMerged, 0);
    auto const count = [](std::string const& path) {
        std::string const list = RunCommand("pdffonts " + ShellQuote(path) + " 2>/dev/null");
        return std::count(list.begin(), list.end(), '\n') - 2;
    };
    EXPECT_EQ(count(output), count(input) - nMerged);
    EXPECT_TRUE(CheckClean(output)) << Check(output);
    EXPECT_EQ(Text(output), Text(input));
    int const nPages = std::atoi(RunCommand("qpdf --show-npages " + ShellQuote(input)).c_str());
    for (double d : Compare(input, output, nPages, "AE"))
        EXPECT_EQ(d, 0.0);
}

} // namespace
