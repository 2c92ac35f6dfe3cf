// The optimizer's font requests, font preparation, subsetting with the final font pass,
// embedding, unembedding and extraction. Inputs are made by pdfoptimizefonts_fixtures.py
// (pikepdf and fontTools over fonts-liberation2 and fonts-urw-base35); outputs are judged
// by qpdf --check, pdftotext, pdftoppm renders compared with ImageMagick, pdffonts, and
// pdfoptimizefonts_check.py (pikepdf, fontTools for TrueType and CFF, t1disasm for
// Type 1).
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include "optimize/optimize_testutil.h"

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using optimizetest::Open;
using optimizetest::Save;

namespace {

bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("compare") &&
           vorlex_test::HaveTool("pdftotext") && vorlex_test::HaveTool("pdffonts") &&
           vorlex_test::HaveTool("t1disasm") &&
           optimizetest::PythonImports("pikepdf, fontTools") &&
           !vorlex_test::ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf").empty() &&
           !vorlex_test::ReadFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1").empty();
}

#define REQUIRE_PEERS()                                                                                              \
    do {                                                                                                             \
        if (!HavePeers())                                                                                            \
            GTEST_SKIP() << "needs qpdf, poppler-utils, ImageMagick compare, t1utils, python3 with pikepdf and "    \
                            "fontTools, fonts-liberation2 and fonts-urw-base35";                                    \
    } while (0)

std::string const c_szLiberation = "/usr/share/fonts/truetype/liberation2/";

std::string const& Fixtures()
{
    static std::string const dir = optimizetest::MakeFixtures("optfonts-fixtures", "pdfoptimizefonts_fixtures.py");
    return dir;
}

std::string In(std::string const& name)
{
    return Fixtures() + "/" + name;
}

std::string Out(std::string const& name)
{
    return vorlex_test::ScratchPath("optfonts-" + name);
}

// The fonts of the first page as pdfoptimizefonts_check.py tells them.
std::map<std::string, std::string> Fonts(std::string const& path)
{
    std::istringstream lines(RunCommand("/usr/bin/python3 " +
                                        ShellQuote(vorlex_test::SourceDir() + "/pdfoptimizefonts_check.py") + " " +
                                        ShellQuote(path) + " 2>&1"));
    std::map<std::string, std::string> result;
    std::string line;
    while (std::getline(lines, line)) {
        size_t const n = line.find('=');
        if (n != std::string::npos)
            result[line.substr(0, n)] = line.substr(n + 1);
    }
    return result;
}

std::string Text(std::string const& path)
{
    return RunCommand("pdftotext " + ShellQuote(path) + " - 2>/dev/null");
}

bool CheckClean(std::string const& path)
{
    int nStatus = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &nStatus);
    return nStatus == 0 && out.find("No syntax or stream encoding errors found") != std::string::npos;
}

// Pixels that differ between the 150-dpi renders of the first page of both files.
std::string RenderDifference(std::string const& a, std::string const& b)
{
    std::string const ra = Out("ra");
    std::string const rb = Out("rb");
    RunCommand("pdftoppm -r 150 -f 1 -l 1 -png -singlefile " + ShellQuote(a) + " " + ShellQuote(ra) + " 2>/dev/null");
    RunCommand("pdftoppm -r 150 -f 1 -l 1 -png -singlefile " + ShellQuote(b) + " " + ShellQuote(rb) + " 2>/dev/null");
    return RunCommand("compare -metric AE " + ShellQuote(ra + ".png") + " " + ShellQuote(rb + ".png") +
                      " null: 2>&1");
}

// The peak signal-to-noise ratio in dB of the 150-dpi renders of both first pages (a
// large number for equal renders).
double RenderPSNR(std::string const& a, std::string const& b)
{
    std::string const ra = Out("pa");
    std::string const rb = Out("pb");
    RunCommand("pdftoppm -r 150 -f 1 -l 1 -png -singlefile " + ShellQuote(a) + " " + ShellQuote(ra) + " 2>/dev/null");
    RunCommand("pdftoppm -r 150 -f 1 -l 1 -png -singlefile " + ShellQuote(b) + " " + ShellQuote(rb) + " 2>/dev/null");
    std::string const out = RunCommand("compare -metric PSNR " + ShellQuote(ra + ".png") + " " +
                                       ShellQuote(rb + ".png") + " null: 2>&1");
    return out.rfind("inf", 0) == 0 ? 1000.0 : std::atof(out.c_str());
}

// The pdffonts columns emb and sub of each font, in order ("yes no;...").
std::string EmbeddedSubset(std::string const& path)
{
    std::istringstream lines(RunCommand("pdffonts " + ShellQuote(path) + " 2>/dev/null"));
    std::string line;
    std::string result;
    int nLine = 0;
    while (std::getline(lines, line)) {
        if (++nLine <= 2 || line.size() < 70)
            continue;
        std::istringstream fields(line.substr(line.size() - 27));
        std::string emb, sub;
        fields >> emb >> sub;
        result += emb + " " + sub + ";";
    }
    return result;
}

// The stages run on one fixture with settings; the output is written.
template <class F>
std::string Optimize(std::string const& input, std::string const& output, F&& configure, bool* pLost = nullptr)
{
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    EXPECT_TRUE(Open(optimizer, In(input))) << input;
    configure(optimizer);
    std::string const path = Out(output);
    EXPECT_TRUE(Save(optimizer, path)) << input << handler.Dump();
    if (pLost)
        *pLost = optimizer.m_bComplianceLost;
    optimizer.Close();
    return path;
}

std::set<std::string> Words(std::string const& text)
{
    std::istringstream s(text);
    std::set<std::string> words;
    for (std::string w; s >> w;)
        words.insert(w);
    return words;
}

std::vector<unsigned short> U16(std::string const& s)
{
    std::vector<unsigned short> u(s.begin(), s.end());
    u.push_back(0);
    return u;
}

// --- Requests ---------------------------------------------------------------------------

TEST(OptimizerFontRequests, OneRecordPerName)
{
    COptimizer optimizer(nullptr);
    EXPECT_TRUE(optimizer.EmbedFont(U16("Arial").data(), "/fonts/arial.ttf"));
    EXPECT_TRUE(optimizer.EmbedFont(U16("Arial").data(), "/fonts/other.ttf"));
    EXPECT_TRUE(optimizer.m_bEmbedFonts);
    EXPECT_FALSE(optimizer.m_bUnembedFonts);
    EXPECT_TRUE(optimizer.UnembedFont(U16("Arial").data()));
    EXPECT_TRUE(optimizer.UnembedFont(U16("*").data()));
    EXPECT_TRUE(optimizer.m_bUnembedFonts);
    ASSERT_EQ(optimizer.m_mapFonts.size(), 2u);
    COptimizer::CFont const& arial = *optimizer.m_mapFonts.at("Arial");
    EXPECT_STREQ(static_cast<char const*>(arial.m_strFontFile), "/fonts/other.ttf");
    EXPECT_TRUE(arial.m_bEmbed && arial.m_bUnembed && !arial.m_bRename);
    // The record was made by the embedding request: no new name.
    EXPECT_EQ(arial.m_strNewName, "");
    COptimizer::CFont const& all = *optimizer.m_mapFonts.at("*");
    EXPECT_EQ(all.m_strNewName, "*");
    EXPECT_TRUE(all.m_bUnembed && !all.m_bEmbed);

    // UTF-8 of up to 255 bytes; longer names and unpaired surrogates are refused.
    std::vector<unsigned short> name(255, u'a');
    name.push_back(0);
    EXPECT_TRUE(optimizer.UnembedFont(name.data()));
    name.back() = u'a';
    name.push_back(0);
    EXPECT_FALSE(optimizer.UnembedFont(name.data()));
    EXPECT_FALSE(optimizer.EmbedFont(name.data(), "x.ttf"));
    std::vector<unsigned short> const accented = {0xE9, 0xE9, 0};
    EXPECT_TRUE(optimizer.UnembedFont(accented.data()));
    EXPECT_EQ(optimizer.m_mapFonts.count("\xC3\xA9\xC3\xA9"), 1u);
    std::vector<unsigned short> const surrogate = {u'A', 0xD800, u'B', 0};
    EXPECT_FALSE(optimizer.UnembedFont(surrogate.data()));
    EXPECT_EQ(optimizer.m_mapFonts.size(), 4u);
    EXPECT_FALSE(optimizer.UnembedFont(nullptr));
}

// --- Preparation ------------------------------------------------------------------------

TEST(OptimizerFontPreparation, SubtypeAndFontFileKeyFollowTheProgram)
{
    REQUIRE_PEERS();
    std::string const output = Optimize("ttff3.pdf", "ttff3.pdf", [](COptimizer& o) { o.m_bSubsetFonts = true; });
    auto f = Fonts(output);
    EXPECT_EQ(f["F1.Subtype"], "TrueType");
    EXPECT_EQ(f["F1.FF"], "FontFile2");
    EXPECT_EQ(f["F1.FF.Subtype"], "none");
    EXPECT_NE(f["F1.FF.Length1"], "none");
    EXPECT_EQ(f["F1.FF.Length2"], "none");
    EXPECT_TRUE(CheckClean(output));
    EXPECT_EQ(Text(output), Text(In("ttff3.pdf")));
    EXPECT_EQ(RenderDifference(output, In("ttff3.pdf")), "0");
}

TEST(OptimizerFontPreparation, SharedDescriptorsAndFontFilesGetOneCopyEach)
{
    REQUIRE_PEERS();
    auto const before = Fonts(In("shared.pdf"));
    ASSERT_EQ(before.at("F1.FD.obj"), before.at("F2.FD.obj"));
    ASSERT_EQ(before.at("F1.FF.obj"), before.at("F2.FF.obj"));
    std::string const output = Optimize("shared.pdf", "shared.pdf", [](COptimizer& o) { o.m_bSubsetFonts = true; });
    auto f = Fonts(output);
    EXPECT_NE(f["F1.FD.obj"], f["F2.FD.obj"]);
    EXPECT_NE(f["F1.FF.obj"], f["F2.FF.obj"]);
    EXPECT_EQ(f["F1.FD.FontName"].substr(7), "LiberationSans");
    // Each program keeps the glyphs of its own font.
    EXPECT_EQ(f["F1.names"], ".notdef S a d e h n o r");
    EXPECT_EQ(f["F2.names"], ".notdef S a d e h o r t w");
    EXPECT_TRUE(CheckClean(output));
    EXPECT_EQ(Text(output), Text(In("shared.pdf")));
    EXPECT_EQ(RenderDifference(output, In("shared.pdf")), "0");
}

TEST(OptimizerFontPreparation, OpenTypeCFFBecomesBareCFF)
{
    REQUIRE_PEERS();
    std::string const output = Optimize("otf.pdf", "otf.pdf", [](COptimizer& o) { o.m_bSubsetFonts = true; });
    auto f = Fonts(output);
    // The CID font: CID-keyed CFF, no CIDToGIDMap.
    EXPECT_EQ(f["F1.D.Subtype"], "CIDFontType0");
    EXPECT_EQ(f["F1.D.CIDToGIDMap"], "none");
    EXPECT_EQ(f["F1.FF"], "FontFile3");
    EXPECT_EQ(f["F1.FF.Subtype"], "CIDFontType0C");
    EXPECT_EQ(f["F1.cff.cid"], "1");
    // "OpenType CID": O p e n T y space C I D, and .notdef.
    EXPECT_EQ(f["F1.glyphs"], "11") << f["F1.names"];
    // The simple font: name-keyed CFF.
    EXPECT_EQ(f["F2.Subtype"], "Type1");
    EXPECT_EQ(f["F2.FF.Subtype"], "Type1C");
    EXPECT_EQ(f["F2.cff.cid"], "0");
    EXPECT_EQ(f["F2.names"], ".notdef F O S T e i l m p space");
    EXPECT_EQ(EmbeddedSubset(output), "yes yes;yes yes;");
    EXPECT_TRUE(CheckClean(output));
    EXPECT_EQ(Text(output), Text(In("otf.pdf")));
    EXPECT_EQ(RenderDifference(output, In("otf.pdf")), "0");
}

TEST(OptimizerFontPreparation, CIDsOfTheConversion)
{
    REQUIRE_PEERS();
    struct SCase {
        char const* szInput;
        bool bConverted;
    };
    SCase const cases[] = {
        // Two used CIDs on one glyph: no CID for the glyph, no conversion.
        {"otfdup.pdf", false},
        // An unused CID on a glyph already taken is only marked taken.
        {"otfunused.pdf", true},
        // Every CID below 65535 taken: the glyphs no CID reaches find no CID.
        {"otffull.pdf", false},
    };
    for (auto const& c : cases) {
        std::string const output =
            Optimize(c.szInput, std::string("cids-") + c.szInput, [](COptimizer& o) { o.m_bSubsetFonts = true; });
        auto f = Fonts(output);
        EXPECT_EQ(f["F1.FF.Subtype"], c.bConverted ? "CIDFontType0C" : "OpenType") << c.szInput;
        EXPECT_EQ(f["F1.D.CIDToGIDMap"], c.bConverted ? "none" : "stream") << c.szInput;
        // Converted, the glyphs carry the font's CIDs; else the final pass made the
        // OpenType program's CFF CID-keyed by glyph number.
        EXPECT_EQ(f["F1.names"], c.bConverted ? ".notdef cid00001 cid00003" : ".notdef cid00034 cid00035")
            << c.szInput;
        EXPECT_TRUE(CheckClean(output)) << c.szInput;
        EXPECT_EQ(Text(output), Text(In(c.szInput))) << c.szInput;
    }
}

TEST(OptimizerFontPreparation, FormFieldFontsKeepEveryGlyph)
{
    REQUIRE_PEERS();
    auto const before = Fonts(In("form.pdf"));
    std::string const output = Optimize("form.pdf", "form.pdf", [](COptimizer& o) { o.m_bSubsetFonts = true; });
    auto f = Fonts(output);
    // A text field's font may show any text: all glyphs needed, not subset, no tag.
    EXPECT_EQ(f["F1.glyphs"], before.at("F1.glyphs"));
    EXPECT_EQ(f["F1.BaseFont"], "LiberationSans");
    EXPECT_TRUE(CheckClean(output));
    EXPECT_EQ(Text(output), Text(In("form.pdf")));
    EXPECT_EQ(RenderDifference(output, In("form.pdf")), "0");
}

// --- Subsetting and the final pass ------------------------------------------------------

TEST(OptimizerFontSubsetting, TrueTypeType1AndCIDFonts)
{
    REQUIRE_PEERS();
    struct SCase {
        char const* szInput;
        char const* szFont;
        char const* szNames;
    };
    SCase const cases[] = {
        {"truetype.pdf", "F1", ".notdef H W d e l o r"},
        // LiberationSerif's .notdef draws nothing.
        {"truetype.pdf", "F2", "A B C Z"},
        {"type1.pdf", "F1", ".notdef A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"},
        {"type1.pdf", "F3", ".notdef I S T quotesingle"},
        {"cid.pdf", "F1", ".notdef I a d e i m n p t y"},
        {"cid.pdf", "F2", ".notdef S a e m p r t"},
    };
    std::map<std::string, std::string> outputs;
    for (auto const& c : cases) {
        std::string& output = outputs[c.szInput];
        if (output.empty()) {
            output = Optimize(c.szInput, std::string("subset-") + c.szInput, [](COptimizer& o) { o.m_bSubsetFonts = true; });
            EXPECT_TRUE(CheckClean(output)) << c.szInput;
            EXPECT_EQ(Text(output), Text(In(c.szInput))) << c.szInput;
            EXPECT_EQ(RenderDifference(output, In(c.szInput)), "0") << c.szInput;
        }
        auto f = Fonts(output);
        std::string const font = c.szFont;
        EXPECT_EQ(f[font + ".names"], c.szNames) << c.szInput << " " << font;
        // A fresh subset tag in BaseFont and FontName.
        std::string const base = f[font + (f[font + ".Subtype"] == "Type0" ? ".D.BaseFont" : ".BaseFont")];
        EXPECT_EQ(base.size() > 7 ? base[6] : ' ', '+') << base;
        EXPECT_EQ(f[font + ".FD.FontName"], base);
        EXPECT_NE(base.substr(0, 7), "ABCDEF+") << base;
    }
    EXPECT_EQ(EmbeddedSubset(outputs["cid.pdf"]), "yes yes;yes yes;");
}

// pdflatex output: subset Type 1 fonts cut again to what the pages use.
TEST(OptimizerFontSubsetting, RealDocuments)
{
    REQUIRE_PEERS();
    int nDone = 0;
    for (char const* szFile : {"/usr/share/doc/texlive-doc/latex/amscls/upref.pdf",
                               "/usr/share/doc/texlive-doc/latex/amsmath/subeqn.pdf",
                               "/usr/share/doc/texlive-doc/generic/babel-english/english.pdf"}) {
        if (vorlex_test::ReadFile(szFile).empty())
            continue;
        CRecordingHandler handler;
        COptimizer optimizer(&handler);
        RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(szFile, RUV::CFileStream::eRead));
        ASSERT_TRUE(optimizer.Open(pInput.get(), CTextString())) << szFile;
        optimizer.m_bSubsetFonts = true;
        std::string const output = Out("real.pdf");
        ASSERT_TRUE(Save(optimizer, output)) << szFile << handler.Dump();
        optimizer.Close();
        EXPECT_TRUE(CheckClean(output)) << szFile;
        EXPECT_EQ(Text(output), Text(szFile)) << szFile;
        EXPECT_EQ(RenderDifference(output, szFile), "0") << szFile;
        // Every font still embedded and subset.
        std::string const fonts = EmbeddedSubset(output);
        EXPECT_EQ(fonts.find("no"), std::string::npos) << szFile << " " << fonts;
        ++nDone;
    }
    if (nDone == 0)
        GTEST_SKIP() << "needs texlive-latex-base-doc";
}

TEST(OptimizerFontFinalPass, WidthsEncodingsAndObsoleteKeys)
{
    REQUIRE_PEERS();
    // No font stage selected: the final pass alone.
    std::string const truetype = Optimize("truetype.pdf", "final-truetype.pdf", [](COptimizer&) {});
    auto t = Fonts(truetype);
    EXPECT_EQ(t["F1.Name"], "no");
    // Differences that restate WinAnsiEncoding become the base encoding.
    EXPECT_EQ(t["F2.Encoding"], "WinAnsiEncoding");
    // Missing widths built from the program over the codes used (A B C Z).
    EXPECT_EQ(t["F2.FirstChar"], "65");
    EXPECT_EQ(t["F2.LastChar"], "90");
    EXPECT_EQ(t["F2.Widths"], "26");
    // Nothing subset: the programs stay whole, no tag.
    EXPECT_EQ(t["F1.BaseFont"], "LiberationSans");
    EXPECT_EQ(EmbeddedSubset(truetype), "yes no;yes no;");
    EXPECT_TRUE(CheckClean(truetype));
    EXPECT_EQ(RenderDifference(truetype, In("truetype.pdf")), "0");

    std::string const type1 = Optimize("type1.pdf", "final-type1.pdf", [](COptimizer&) {});
    auto f = Fonts(type1);
    EXPECT_EQ(f["F1.FirstChar"], "65");
    EXPECT_EQ(f["F1.LastChar"], "90");
    EXPECT_EQ(f["F1.Widths"], "26");
    // A font that shows nothing gets the width of the space.
    EXPECT_EQ(f["F2.FirstChar"], "32");
    EXPECT_EQ(f["F2.LastChar"], "32");
    EXPECT_EQ(f["F2.Widths"], "1");
    // CharSet is kept when the program is unchanged.
    EXPECT_NE(f["F1.FD.CharSet"], "none");
    EXPECT_TRUE(CheckClean(type1));
    EXPECT_EQ(Text(type1), Text(In("type1.pdf")));
    EXPECT_EQ(RenderDifference(type1, In("type1.pdf")), "0");
}

TEST(OptimizerFontFinalPass, SubsetPdfA1LosesConformanceUnlessSimpleTrueType)
{
    REQUIRE_PEERS();
    bool bLost = false;
    auto const keep = [](COptimizer& o) {
        o.m_bSubsetFonts = true;
        o.m_bKeepCompliance = true;
    };
    std::string const type1 = Optimize("pdfa1.pdf", "pdfa1.pdf", keep, &bLost);
    EXPECT_TRUE(bLost);
    auto f = Fonts(type1);
    EXPECT_EQ(f["F1.FD.CharSet"], "none");
    EXPECT_EQ(f["F3.FD.CharSet"], "none");
    EXPECT_TRUE(CheckClean(type1));
    std::string const truetype = Optimize("pdfa1tt.pdf", "pdfa1tt.pdf", keep, &bLost);
    EXPECT_FALSE(bLost);
    EXPECT_TRUE(CheckClean(truetype));
}

TEST(OptimizerFontFinalPass, ConversionsBetweenType1AndCFF)
{
    REQUIRE_PEERS();
    // TrueType to Type 1: Subtype Type1, the stream under FontFile with three lengths.
    std::string const truetype = Optimize("truetype.pdf", "totype1.pdf", [](COptimizer& o) {
        o.m_bSubsetFonts = true;
        o.m_bConvertToType1 = true;
    });
    auto t = Fonts(truetype);
    EXPECT_EQ(t["F1.Subtype"], "Type1");
    EXPECT_EQ(t["F1.FF"], "FontFile");
    EXPECT_NE(t["F1.FF.Length2"], "none");
    EXPECT_EQ(t["F1.FD.keys"].find("FontFile2"), std::string::npos);
    EXPECT_NE(t["F1.names"].find("H W d e l o r"), std::string::npos) << t["F1.names"];
    EXPECT_TRUE(CheckClean(truetype));
    EXPECT_EQ(Words(Text(truetype)), Words(Text(In("truetype.pdf"))));
    // Quadratic outlines become cubic ones: close, not equal.
    EXPECT_GE(RenderPSNR(truetype, In("truetype.pdf")), 30.0);

    // A program CID fonts use is never converted.
    std::string const cid = Optimize("cid.pdf", "cidtotype1.pdf", [](COptimizer& o) {
        o.m_bSubsetFonts = true;
        o.m_bConvertToType1 = true;
    });
    EXPECT_EQ(Fonts(cid)["F1.FF"], "FontFile2");
    EXPECT_EQ(RenderDifference(cid, In("cid.pdf")), "0");

    // CFF to Type 1: the simple font's CFF (made from its OpenType program) converts, the
    // CID-keyed one does not.
    std::string const otf = Optimize("otf.pdf", "otftotype1.pdf", [](COptimizer& o) {
        o.m_bSubsetFonts = true;
        o.m_bConvertToType1 = true;
    });
    auto o = Fonts(otf);
    EXPECT_EQ(o["F1.FF.Subtype"], "CIDFontType0C");
    EXPECT_EQ(o["F2.FF"], "FontFile");
    EXPECT_EQ(o["F2.Subtype"], "Type1");
    EXPECT_NE(o["F2.names"].find("F O S T e i l m p"), std::string::npos) << o["F2.names"];
    EXPECT_TRUE(CheckClean(otf));
    EXPECT_EQ(Words(Text(otf)), Words(Text(In("otf.pdf"))));
    EXPECT_EQ(RenderDifference(otf, In("otf.pdf")), "0");

    // Type 1 to CFF.
    std::string const compact = Optimize("type1.pdf", "tocff.pdf", [](COptimizer& o) { o.m_bCompactFonts = true; });
    auto c = Fonts(compact);
    EXPECT_EQ(c["F1.FF"], "FontFile3");
    EXPECT_EQ(c["F1.FF.Subtype"], "Type1C");
    EXPECT_EQ(c["F1.cff.cid"], "0");
    EXPECT_EQ(c["F1.FF.Length1"], "none");
    EXPECT_TRUE(CheckClean(compact));
    EXPECT_EQ(Text(compact), Text(In("type1.pdf")));
    EXPECT_EQ(RenderDifference(compact, In("type1.pdf")), "0");

    // Both asked: only the conversion to Type 1 is tried, Type 1 programs stay.
    std::string const both = Optimize("type1.pdf", "both.pdf", [](COptimizer& o) {
        o.m_bCompactFonts = true;
        o.m_bConvertToType1 = true;
    });
    EXPECT_EQ(Fonts(both)["F1.FF"], "FontFile");
    EXPECT_EQ(RenderDifference(both, In("type1.pdf")), "0");
}

// --- Unembedding and embedding ----------------------------------------------------------

TEST(OptimizerFontUnembedding, EveryFontOrByName)
{
    REQUIRE_PEERS();
    bool bLost = false;
    std::string const all = Optimize(
        "cid.pdf", "unembed-all.pdf", [](COptimizer& o) { EXPECT_TRUE(o.UnembedFont(U16("*").data())); }, &bLost);
    EXPECT_TRUE(bLost);
    auto a = Fonts(all);
    for (char const* szFont : {"F1", "F2"}) {
        std::string const font = szFont;
        EXPECT_EQ(a[font + ".FF"], "none") << font;
        EXPECT_EQ(a[font + ".D.CIDToGIDMap"], "none") << font;
        EXPECT_EQ(a[font + ".FD.Flags"], "32") << font;
    }
    EXPECT_EQ(EmbeddedSubset(all), "no no;no no;");
    EXPECT_TRUE(CheckClean(all));
    EXPECT_EQ(Text(all), Text(In("cid.pdf")));

    // By name, with the subset tag dropped; names are case-sensitive.
    std::string const named = Optimize("type1.pdf", "unembed-named.pdf", [](COptimizer& o) {
        EXPECT_TRUE(o.UnembedFont(U16("NimbusSans-Regular").data()));
        EXPECT_TRUE(o.UnembedFont(U16("NimbusSans-Bold").data()));
        EXPECT_TRUE(o.UnembedFont(U16("nimbusroman-regular").data()));
    });
    auto n = Fonts(named);
    EXPECT_EQ(n["F1.BaseFont"], "NimbusSans-Regular");
    EXPECT_EQ(n["F1.FD.FontName"], "NimbusSans-Regular");
    EXPECT_EQ(n["F1.FF"], "none");
    EXPECT_EQ(n["F1.FD.CharSet"], "none");
    // Every used code has its WinAnsi glyph name: a plain encoding name.
    EXPECT_EQ(n["F1.Encoding"], "WinAnsiEncoding");
    // Code 39 shows U+2019: quoteright instead of WinAnsi's quotesingle.
    EXPECT_EQ(n["F3.Encoding"], "dict");
    EXPECT_EQ(n["F3.Differences"], "39 quoteright");
    EXPECT_EQ(n["F2.FF"], "FontFile");
    EXPECT_EQ(EmbeddedSubset(named), "no no;yes no;no no;");
    EXPECT_TRUE(CheckClean(named));
    EXPECT_EQ(Text(named), Text(In("type1.pdf")));
}

TEST(OptimizerFontEmbedding, FromFontFiles)
{
    REQUIRE_PEERS();
    std::string const sans = c_szLiberation + "LiberationSans-Regular.ttf";
    std::string const mono = c_szLiberation + "LiberationMono-Regular.ttf";
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    ASSERT_TRUE(Open(optimizer, In("nonembedded.pdf")));
    EXPECT_TRUE(optimizer.EmbedFont(U16("LiberationSans").data(), "/nonexistent/font.ttf"));
    EXPECT_TRUE(optimizer.EmbedFont(U16("LiberationSans").data(), sans.c_str()));
    EXPECT_TRUE(optimizer.EmbedFont(U16("LiberationMono").data(), mono.c_str()));
    ASSERT_TRUE(optimizer.Analyze());
    optimizer.Update();
    // The new descriptors' entries in their order.
    std::vector<std::string> keys;
    std::set<int> streams;
    for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(optimizer.GetInputDocument())) {
        EXPECT_EQ(pFont->m_nMarks & COptimizer::c_nFontEmbedded, COptimizer::c_nFontEmbedded);
        CObjectPtr const pDescriptor = (*pFont)->GetEntry("FontDescriptor");
        std::string list;
        for (int i = pDescriptor->GetBegin(); i != pDescriptor->GetEnd(); i = pDescriptor->GetNext(i))
            list += std::string(list.empty() ? "" : ",") + pDescriptor->GetKey(i);
        keys.push_back(list);
        streams.insert(pDescriptor->GetEntry("FontFile2")->GetObjNumber());
    }
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], "Type,FontName,FontWeight,Flags,FontBBox,ItalicAngle,Ascent,Descent,Leading,CapHeight,XHeight,"
                       "StemV,StemH,MissingWidth,FontFile2");
    // A fresh stream for each font, even of the same file.
    EXPECT_EQ(streams.size(), 3u);
    std::string const output = Out("embedded.pdf");
    ASSERT_TRUE(Save(optimizer, output)) << handler.Dump();
    optimizer.Close();
    auto f = Fonts(output);
    // The final pass tags every font embedded here by the glyphs it uses.
    EXPECT_EQ(EmbeddedSubset(output), "yes yes;yes yes;yes yes;");
    EXPECT_EQ(f["F1.Subtype"], "TrueType");
    EXPECT_EQ(f["F1.FD.FontName"].substr(6), "+LiberationSans");
    EXPECT_EQ(f["F1.BaseFont"], f["F1.FD.FontName"]);
    EXPECT_EQ(f["F1.FD.Flags"], "32");
    // A non-symbolic program for a font without Encoding: symbolic flag set, not 32.
    EXPECT_EQ(f["F3.FD.Flags"], std::to_string((std::atoi(f["F1.FD.Flags"].c_str()) & ~32) | 4 | 1));
    EXPECT_TRUE(CheckClean(output));
    EXPECT_EQ(Text(output), Text(In("nonembedded.pdf")));
}

TEST(OptimizerFontEmbedding, UnembeddedFirstThenEmbeddedAgain)
{
    REQUIRE_PEERS();
    std::string const sans = c_szLiberation + "LiberationSans-Regular.ttf";
    std::string const output = Optimize("truetype.pdf", "reembed.pdf", [&](COptimizer& o) {
        EXPECT_TRUE(o.UnembedFont(U16("LiberationSans").data()));
        EXPECT_TRUE(o.EmbedFont(U16("LiberationSans").data(), sans.c_str()));
        // An empty path names no file (it would read the standard input).
        EXPECT_TRUE(o.EmbedFont(U16("LiberationSerif").data(), ""));
    });
    auto f = Fonts(output);
    EXPECT_EQ(f["F1.FF"], "FontFile2");
    // A new descriptor made from the program (the fixture's has no FontWeight).
    EXPECT_NE(f["F1.FD.keys"].find("FontWeight"), std::string::npos) << f["F1.FD.keys"];
    EXPECT_EQ(f["F2.FD.keys"].find("FontWeight"), std::string::npos) << f["F2.FD.keys"];
    EXPECT_EQ(EmbeddedSubset(output), "yes yes;yes no;");
    EXPECT_TRUE(CheckClean(output));
    EXPECT_EQ(Text(output), Text(In("truetype.pdf")));
    EXPECT_EQ(RenderDifference(output, In("truetype.pdf")), "0");
}

TEST(OptimizerFontEmbedding, OnlySimpleFonts)
{
    REQUIRE_PEERS();
    std::string const sans = c_szLiberation + "LiberationSans-Regular.ttf";
    // The output numbers its objects anew: a run without requests is the reference.
    auto const before = Fonts(Optimize("cid.pdf", "plain-cid.pdf", [](COptimizer&) {}));
    std::string const output = Optimize("cid.pdf", "embed-cid.pdf", [&](COptimizer& o) {
        EXPECT_TRUE(o.EmbedFont(U16("LiberationSans").data(), sans.c_str()));
    });
    auto f = Fonts(output);
    for (char const* szKey : {"F1.FF.obj", "F2.FF.obj", "F1.FD.obj", "F2.FD.obj"})
        EXPECT_EQ(f[szKey], before.at(szKey)) << szKey;
    EXPECT_EQ(EmbeddedSubset(output), "yes no;yes no;");
    EXPECT_EQ(RenderDifference(output, In("cid.pdf")), "0");
}

// --- Extraction -------------------------------------------------------------------------

class CWorkingDirectory {
public:
    explicit CWorkingDirectory(std::string const& path)
    {
        char szOld[4096];
        if (getcwd(szOld, sizeof szOld))
            m_old = szOld;
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~CWorkingDirectory()
    {
        if (!m_old.empty()) {
            EXPECT_EQ(chdir(m_old.c_str()), 0);
        }
    }
    CWorkingDirectory(CWorkingDirectory const&) = delete;
    CWorkingDirectory& operator=(CWorkingDirectory const&) = delete;

private:
    std::string m_old;
};

TEST(OptimizerFontExtraction, ProgramsNamedByTheirStreams)
{
    REQUIRE_PEERS();
    std::string const folder = vorlex_test::NewScratchFolder("optfonts-extract");
    auto const truetype = Fonts(In("truetype.pdf"));
    auto const type1 = Fonts(In("type1.pdf"));
    {
        CWorkingDirectory const cwd(folder);
        for (char const* szInput : {"truetype.pdf", "type1.pdf"}) {
            CRecordingHandler handler;
            COptimizer optimizer(&handler);
            ASSERT_TRUE(Open(optimizer, In(szInput)));
            // Asked directly, or by the analysis under m_bExtractFonts.
            if (std::string(szInput) == "truetype.pdf") {
                EXPECT_TRUE(optimizer.ExtractFonts());
            } else {
                optimizer.m_bExtractFonts = true;
                EXPECT_TRUE(optimizer.Analyze());
            }
            optimizer.Close();
        }
    }
    std::string const ttf = folder + "/fnt" + truetype.at("F1.FF.obj") + ".ttf";
    EXPECT_EQ(vorlex_test::ReadFile(ttf), vorlex_test::ReadFile(c_szLiberation + "LiberationSans-Regular.ttf"));
    EXPECT_FALSE(vorlex_test::ReadFile(folder + "/fnt" + truetype.at("F2.FF.obj") + ".ttf").empty());
    std::string const pfb = folder + "/fnt" + type1.at("F1.FF.obj") + ".pfb";
    EXPECT_EQ(vorlex_test::ReadFile(pfb), vorlex_test::ReadFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"));
    std::string const listing = RunCommand("ls " + ShellQuote(folder));
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 5) << listing;
    // A closed optimizer has no input: nothing is written.
    COptimizer closed(nullptr);
    EXPECT_FALSE(closed.ExtractFonts());
}

} // namespace
