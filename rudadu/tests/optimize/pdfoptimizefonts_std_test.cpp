// Standard-font replacement: inputs from pdfoptimizefonts_std_fixtures.py, outputs judged
// by their font dictionaries (pikepdf), qpdf --check, pdftotext, pdffonts and renders
// within 30 dB of the input's (the viewer's standard fonts stand in for the programs).
#include "pdfoptimizefonts_peers.h"

#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvcrtl.h>

#include <set>
#include <string>
#include <vector>

using namespace PDF;
using namespace optfonttest;
using vorlex_test::CLogCapture;
using vorlex_test::CRecordingHandler;

namespace {

// The script runs once per program, so the tests below share one copy of each input and can
// compare it with their own output.
std::string In(std::string const& name)
{
    return Fixtures("pdfoptimizefonts_std_fixtures.py") + "/" + name;
}

// Keeps the low byte of each unit, which is enough for the ASCII names in the tables. A null
// pointer gives an empty string.
std::string Narrow(unsigned short const* sz)
{
    std::string s;
    for (; sz && *sz; ++sz)
        s.push_back(static_cast<char>(*sz));
    return s;
}

// The synonyms exactly, in table order, with the standard font each stands for.
TEST(OptimizerStandardFonts, SynonymTable)
{
    // Each row is compared with the table entry at the same index, so a synonym added to the table
    // needs its row at the same place here, and the counts of 70 below must follow. The rows run
    // in character code order: a comma comes before a hyphen and a hyphen before a letter, as in
    // "Arial,Bold", "Arial-Bold", "ArialMT".
    char const* const expected[][2] = {
        {"Arial", "Helvetica"},
        {"Arial,Bold", "Helvetica-Bold"},
        {"Arial,BoldItalic", "Helvetica-BoldOblique"},
        {"Arial,Italic", "Helvetica-Oblique"},
        {"Arial-Bold", "Helvetica-Bold"},
        {"Arial-BoldItalic", "Helvetica-BoldOblique"},
        {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
        {"Arial-BoldMT", "Helvetica-Bold"},
        {"Arial-Italic", "Helvetica-Oblique"},
        {"Arial-ItalicMT", "Helvetica-Oblique"},
        {"ArialMT", "Helvetica"},
        {"ArialMT,Bold", "Helvetica-Bold"},
        {"ArialMT,BoldItalic", "Helvetica-BoldOblique"},
        {"ArialMT,Italic", "Helvetica-Oblique"},
        {"Courier", "Courier"},
        {"Courier,Bold", "Courier-Bold"},
        {"Courier,BoldItalic", "Courier-BoldOblique"},
        {"Courier,BoldOblique", "Courier-BoldOblique"},
        {"Courier,Italic", "Courier-Oblique"},
        {"Courier,Oblique", "Courier-Oblique"},
        {"Courier-Bold", "Courier-Bold"},
        {"Courier-BoldOblique", "Courier-BoldOblique"},
        {"Courier-Oblique", "Courier-Oblique"},
        {"CourierNew", "Courier"},
        {"CourierNew,Bold", "Courier-Bold"},
        {"CourierNew,BoldItalic", "Courier-BoldOblique"},
        {"CourierNew,Italic", "Courier-Oblique"},
        {"CourierNew-Bold", "Courier-Bold"},
        {"CourierNew-BoldItalic", "Courier-BoldOblique"},
        {"CourierNew-Italic", "Courier-Oblique"},
        {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
        {"CourierNewPS-BoldMT", "Courier-Bold"},
        {"CourierNewPS-ItalicMT", "Courier-Oblique"},
        {"CourierNewPSMT", "Courier"},
        {"Helvetica", "Helvetica"},
        {"Helvetica,Bold", "Helvetica-Bold"},
        {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
        {"Helvetica,BoldOblique", "Helvetica-BoldOblique"},
        {"Helvetica,Italic", "Helvetica-Oblique"},
        {"Helvetica,Oblique", "Helvetica-Oblique"},
        {"Helvetica-Bold", "Helvetica-Bold"},
        {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
        {"Helvetica-BoldOblique", "Helvetica-BoldOblique"},
        {"Helvetica-Italic", "Helvetica-Oblique"},
        {"Helvetica-Oblique", "Helvetica-Oblique"},
        {"Symbol", "Symbol"},
        {"SymbolMT", "Symbol"},
        {"Times,Bold", "Times-Bold"},
        {"Times,BoldItalic", "Times-BoldItalic"},
        {"Times,Italic", "Times-Italic"},
        {"Times-Bold", "Times-Bold"},
        {"Times-BoldItalic", "Times-BoldItalic"},
        {"Times-Italic", "Times-Italic"},
        {"Times-Roman", "Times-Roman"},
        {"TimesNewRoman", "Times-Roman"},
        {"TimesNewRoman,Bold", "Times-Bold"},
        {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
        {"TimesNewRoman,Italic", "Times-Italic"},
        {"TimesNewRoman-Bold", "Times-Bold"},
        {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
        {"TimesNewRoman-Italic", "Times-Italic"},
        {"TimesNewRomanPS", "Times-Roman"},
        {"TimesNewRomanPS-Bold", "Times-Bold"},
        {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
        {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
        {"TimesNewRomanPS-BoldMT", "Times-Bold"},
        {"TimesNewRomanPS-Italic", "Times-Italic"},
        {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
        {"TimesNewRomanPSMT", "Times-Roman"},
        {"ZapfDingbats", "ZapfDingbats"},
    };
    // Both counts are asserted before the loop because it reads both arrays up to index 69.
    ASSERT_EQ(g_nStandardFontSynonyms, 70);
    ASSERT_EQ(sizeof expected / sizeof expected[0], 70u);
    for (int i = 0; i < 70; ++i) {
        // A synonym holds no standard name itself but an index into g_StandardFont, so the next
        // check goes through that second table.
        EXPECT_EQ(Narrow(g_StandardFontSynonym[i].m_szName), expected[i][0]) << i;
        EXPECT_EQ(Narrow(g_StandardFont[g_StandardFontSynonym[i].m_nFont].m_szName), expected[i][1]) << i;
        // Found by the search the stage uses, exactly and by case.
        EXPECT_EQ(FindStandardFont(g_StandardFontSynonym[i].m_szName), g_StandardFontSynonym[i].m_nFont) << i;
    }
    // The same letters as the first synonym, "Arial", but in lower case; -1 is the answer for a
    // name that is not found.
    unsigned short const szLower[] = {'a', 'r', 'i', 'a', 'l', 0};
    EXPECT_EQ(FindStandardFont(szLower), -1);
}

class OptimizerStandardFontsOutput : public testing::Test {
protected:
    void SetUp() override
    {
        // Without the peers no output could be judged, so the skip comes before any test body
        // runs.
        if (!HavePeers())
            GTEST_SKIP() << "needs qpdf, poppler-utils, ImageMagick compare and python3 with pikepdf and fontTools";
    }
};

// Saves one input that holds both kinds of font, those to be replaced and those to be left, and
// compares the font lists of input and output by resource name. The marks on the input's fonts are
// checked first, while the document is still open.
TEST_F(OptimizerStandardFontsOutput, ReplacedSharedAndLeftAlone)
{
    std::string const input = In("std.pdf");
    std::string const output = Out("std-out.pdf");
    CRecordingHandler handler;
    // Starts capturing before the optimizer exists and outlives its scope, so the message counted
    // further down is caught at whichever step it is logged.
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    {
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, input));
        // The stage is switched on by this member, between opening and saving.
        optimizer.m_bRemoveStandardFonts = true;
        ASSERT_TRUE(Save(optimizer, output)) << handler.Dump();
        // Dropping embedded programs breaks standards such as PDF/A that demand embedded fonts, so
        // the save has to report the loss.
        EXPECT_TRUE(optimizer.m_bComplianceLost);
        // The marks: the font replaced, its program dropped.
        int nReplaced = 0;
        for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(optimizer.GetInputDocument())) {
            if ((pFont->m_nMarks & COptimizer::c_nFontStandard) == 0)
                continue;
            ++nReplaced;
            // A replaced font may have had no program at all; it still counts as replaced, and
            // there is then no file mark to check.
            if (CFontFile* pFile = pFont->GetFontFile()) {
                EXPECT_NE(pFile->m_nMarks & COptimizer::c_nFileDropped, 0u);
            }
        }
        // The eight are Bold1, Bold2, Times, Quote, Plain and Long1 to Long3. Input fonts are
        // counted here, not replacements, so fonts that end up sharing one object still count
        // separately.
        EXPECT_EQ(nReplaced, 8);
        optimizer.Close();
    }
    // The font under the resource Direct: it is reported once and is among those left alone below.
    EXPECT_EQ(log.Count("Cannot replace direct standard font \"Helvetica\"."), 1);

    std::map<std::string, TFont> const in = Fonts(input);
    std::map<std::string, TFont> const out = Fonts(output);
    // Replacing a font keeps its resource name, so the page lists as many fonts as before even
    // where two names lead to one object.
    ASSERT_EQ(out.size(), in.size());
    // Checks one output font by its resource name on page 1. A missing font or field makes at()
    // throw, which googletest reports as a failure of the test.
    auto const replaced = [&](char const* szFont, char const* szBase, char const* szEncoding) {
        TFont const& f = out.at(std::string("p1/") + szFont);
        EXPECT_EQ(f.at("sub"), "/Type1") << szFont;
        EXPECT_EQ(f.at("base"), szBase) << szFont;
        EXPECT_EQ(f.at("enc"), szEncoding) << szFont;
        EXPECT_EQ(f.at("emb"), "no") << szFont;
        // Below PDF 2.0 the viewer knows the metrics: neither widths nor descriptor.
        EXPECT_EQ(f.at("w"), "-") << szFont;
        EXPECT_EQ(f.at("desc"), "0") << szFont;
        EXPECT_EQ(f.at("tu"), "-") << szFont;
    };
    replaced("Bold1", "/Helvetica-Bold", "/WinAnsiEncoding");
    replaced("Bold2", "/Helvetica-Bold", "/WinAnsiEncoding");
    replaced("Times", "/Times-Roman", "/WinAnsiEncoding");
    // The listing puts the base encoding before the bar and the differences after it: WinAnsi,
    // except that code 39 shows quoteright.
    replaced("Quote", "/Helvetica", "{/WinAnsiEncoding|[39 /quoteright]}");
    replaced("Plain", "/Helvetica", "/WinAnsiEncoding");
    // Equal fonts share one replacement.
    EXPECT_EQ(out.at("p1/Bold1").at("n"), out.at("p1/Bold2").at("n"));
    // One name encoding, other differences: other replacements.
    EXPECT_NE(out.at("p1/Quote").at("n"), out.at("p1/Plain").at("n"));

    // Differences longer than 127 bytes: the key is not cut, so the fonts that differ only
    // at the end keep apart and the equal ones share.
    std::string const accents = "[1 /agrave /aacute /acircumflex /atilde /adieresis /aring /egrave /eacute "
                                "/ecircumflex /edieresis /igrave /iacute /icircumflex /idieresis /ograve /oacute "
                                "/ocircumflex /otilde /odieresis /ugrave /uacute /ucircumflex /udieresis /yacute "
                                "/ydieresis /Agrave /Aacute /Acircumflex /Atilde /Adieresis ";
    // The shared text names 30 glyphs for codes 1 to 30, so the fonts differ in code 31 alone:
    // Aring in Long1 and Long3, Ccedilla in Long2.
    replaced("Long1", "/Courier", ("{/WinAnsiEncoding|" + accents + "/Aring]}").c_str());
    replaced("Long2", "/Courier", ("{/WinAnsiEncoding|" + accents + "/Ccedilla]}").c_str());
    replaced("Long3", "/Courier", ("{/WinAnsiEncoding|" + accents + "/Aring]}").c_str());
    EXPECT_NE(out.at("p1/Long1").at("n"), out.at("p1/Long2").at("n"));
    EXPECT_EQ(out.at("p1/Long1").at("n"), out.at("p1/Long3").at("n"));

    // Left alone: lower case, Symbol, ZapfDingbats, symbolic TrueType, a shown code whose
    // text is two units, and the direct dictionary.
    for (char const* szFont : {"Lower", "Sym", "SymMT", "Zapf", "SymTT", "Lig", "Direct"}) {
        // Copies, because fields are erased from both before they are compared.
        TFont f = out.at(std::string("p1/") + szFont);
        TFont g = in.at(std::string("p1/") + szFont);
        // Object numbers may change in any save, so these fields are taken out of both copies;
        // every other field must match exactly.
        for (char const* szKey : {"n", "desc", "file", "tu"}) {
            f.erase(szKey);
            g.erase(szKey);
        }
        EXPECT_EQ(f, g) << szFont;
    }
    // The loop above ignored the fields for the program and for tu, so a kept program and a kept
    // tu entry are checked here on one font each.
    EXPECT_EQ(out.at("p1/SymTT").at("emb"), "yes");
    EXPECT_NE(out.at("p1/Lig").at("tu"), "-");

    EXPECT_TRUE(CheckClean(output)) << Check(output);
    EXPECT_EQ(Text(output), Text(input));
    // Compare gives one figure per page. Identical renders yield 1e9 and pass, while a failed
    // comparison yields -1 and fails here instead of going unnoticed.
    for (double d : Compare(input, output, 1, "PSNR"))
        EXPECT_GE(d, 30.0);
    // pdffonts: the replaced fonts are no longer embedded.
    std::string const list = RunCommand("pdffonts " + ShellQuote(output));
    // pdffonts lists fonts by name, so the synonym must be gone and the standard name present.
    EXPECT_EQ(list.find("Arial,Bold"), std::string::npos) << list;
    EXPECT_NE(list.find("Helvetica-Bold"), std::string::npos) << list;
}

// The counterpart of the test above: at this level the replacements must carry widths and a
// descriptor of their own.
TEST_F(OptimizerStandardFontsOutput, Pdf20GetsWidthsAndDescriptors)
{
    std::string const input = In("std20.pdf");
    std::string const output = Out("std20-out.pdf");
    CRecordingHandler handler;
    {
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, input));
        // Set after opening and before saving, since the level of the output decides whether the
        // stage writes widths and descriptors.
        optimizer.GetOutputDocument()->SetCompliance(TPDFCompliance(0x2000));
        optimizer.m_bRemoveStandardFonts = true;
        ASSERT_TRUE(Save(optimizer, output)) << handler.Dump();
        optimizer.Close();
    }
    std::map<std::string, TFont> const out = Fonts(output);
    TFont const& helvetica = out.at("p1/Arial");
    TFont const& courier = out.at("p1/Courier");
    EXPECT_EQ(helvetica.at("base"), "/Helvetica");
    EXPECT_EQ(courier.at("base"), "/Courier");
    EXPECT_EQ(helvetica.at("fn"), "/Helvetica");
    // The same figure as the width of Helvetica's space below; in Courier every glyph is 600 wide.
    EXPECT_EQ(helvetica.at("mw"), "278");
    EXPECT_EQ(courier.at("mw"), "600");
    EXPECT_NE(helvetica.at("desc"), "0");
    // WinAnsi codes with a glyph of the font: from space (32) to ydieresis (255).
    std::string const& w = helvetica.at("w");
    // The field reads first code, last code, then the widths separated by commas. The seven
    // characters of "32:255:" are checked here and cut off before the list is split.
    ASSERT_EQ(w.substr(0, 7), "32:255:") << w;
    std::vector<int> widths;
    std::istringstream list(w.substr(7));
    std::string item;
    while (std::getline(list, item, ','))
        widths.push_back(std::atoi(item.c_str()));
    // 255 - 32 + 1 = 224 codes. This is asserted because the lines below index the vector without
    // a bounds check.
    ASSERT_EQ(widths.size(), 224u);
    // The index is the code less 32, so space is entry 0, A (65) is entry 33 and Euro (128) is
    // entry 96.
    EXPECT_EQ(widths[0], 278);            // space
    EXPECT_EQ(widths['A' - 32], 667);     // A
    EXPECT_EQ(widths[0x80 - 32], 556);    // Euro
    EXPECT_EQ(widths['a' - 32], 556);     // a
    std::string const& cw = courier.at("w");
    EXPECT_EQ(cw.substr(0, 7), "32:255:") << cw;
    // A run of three equal widths is enough to show the fixed pitch.
    EXPECT_NE(cw.find("600,600,600"), std::string::npos);
    EXPECT_TRUE(CheckClean(output)) << Check(output);
    EXPECT_EQ(Text(output), Text(input));
}

} // namespace

namespace {

// A replaced font's program is dropped: subsetting leaves it alone.
TEST_F(OptimizerStandardFontsOutput, ReplacedProgramsAreNotSubsetted)
{
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    ASSERT_TRUE(Open(optimizer, In("std.pdf")));
    optimizer.m_bRemoveStandardFonts = true;
    // With both stages on, the programs of replaced fonts would be candidates for subsetting too,
    // so the drop mark has to keep them out.
    optimizer.m_bSubsetFonts = true;
    std::string const output = Out("std-subset-out.pdf");
    ASSERT_TRUE(Save(optimizer, output)) << handler.Dump();
    int nDropped = 0;
    for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(optimizer.GetInputDocument())) {
        CFontFile* const pFile = pFont->GetFontFile();
        // Fonts without a program have no file marks to look at, so the count below takes in just
        // the replaced fonts that had one.
        if (!pFile)
            continue;
        if ((pFont->m_nMarks & COptimizer::c_nFontStandard) != 0) {
            ++nDropped;
            EXPECT_NE(pFile->m_nMarks & COptimizer::c_nFileDropped, 0u);
            // Dropped and subsetted must exclude each other: a program that is not written must
            // not be subset first.
            EXPECT_EQ(pFile->m_nMarks & COptimizer::c_nFileSubsetted, 0u);
        }
    }
    // Two, although the first output test counts eight replaced fonts in the same input: the
    // others have no program. The exact count also proves that the checks in the loop really ran.
    EXPECT_EQ(nDropped, 2);
    // Comes after the loop because the fonts and their files are reached through the input
    // document.
    optimizer.Close();
    std::map<std::string, TFont> const out = Fonts(output);
    EXPECT_EQ(out.at("p1/Bold1").at("emb"), "no");
    // The symbolic TrueType font keeps its program, subsetted.
    EXPECT_EQ(out.at("p1/SymTT").at("emb"), "yes");
    EXPECT_TRUE(CheckClean(output)) << Check(output);
    // Extracted text must survive both stages together: replacement of some fonts and subsetting
    // of the rest.
    EXPECT_EQ(Text(output), Text(In("std.pdf")));
}

} // namespace
