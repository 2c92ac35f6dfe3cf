// The creator's fonts end to end: fonts made by CreateEmbeddedFont from installed font
// files, text of several scripts set through ShowTextEx, the document finalized and
// written, and the file read back by the peers: qpdf's check, the font listings of
// poppler and mupdf, the text both extract, the subsets and widths against fontTools,
// the pages drawn against the same text in the whole font, and CharSet and CIDSet of
// PDF/A-1 documents.
#include "creator/pdfcreator_fonttestutil.h"

#include <rudadu/creator/pdfcreatorcompoundfont.h>
#include <rudadu/font/pdfcompoundfont.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace pdfcreatortest;
using PDF::CFont;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

std::string const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string const kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
std::string const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
std::string const kNimbusType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
std::string const kNimbusOpenType = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf";
std::string const kNotoCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
std::string const kThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";
std::string const kOpenSymbol = "/usr/share/fonts/truetype/libreoffice/opens___.ttf";
char16_t const* const kNotoFace = u"NotoSansCJKjp-Regular";

struct CPipelineCase {
    char const* szName;
    std::string const* pFile;
    char16_t const* szFace; // the face of a collection, or null
    int nFace;              // fontTools' index of the face
    char const* szEncoding;
    bool bSubset;
    bool bEmbed;
    TPDFCompliance compliance;
    std::u16string text;
    char const* szKind; // pdffonts' type
    bool bEmbedded;     // as pdffonts should see it
    bool bSubsetTag;
};

std::vector<CPipelineCase> const& Cases()
{
    static std::vector<CPipelineCase> const cases = {
        {"DejaVuLatin", &kDejaVu, nullptr, 0, "WinAnsiEncoding", true, true, 0,
         u"Quick brown fox, 42 \u00E9t\u00E9s!", "TrueType", true, true},
        {"DejaVuCyrillicGreekIdentity", &kDejaVu, nullptr, 0, "Identity-H", true, true, 0,
         u"\u041F\u0440\u0438\u0432\u0435\u0442 \u03B1\u03B2\u03B3\u03B4", "CID TrueType", true, true},
        {"LiberationSerifLatin", &kLiberationSerif, nullptr, 0, "WinAnsiEncoding", true, true, 0,
         u"Liberation serif text", "TrueType", true, true},
        {"LiberationSansGreekWhole", &kLiberationSans, nullptr, 0, "Identity-H", false, true, 0,
         u"\u0393\u03B5\u03B9\u03AC \u03C3\u03BF\u03C5", "CID TrueType", true, false},
        {"NimbusType1Latin", &kNimbusType1, nullptr, 0, "WinAnsiEncoding", true, true, 0, u"Hamburgefonts 1234",
         "Type 1", true, true},
        {"NimbusOpenTypeLatin", &kNimbusOpenType, nullptr, 0, "WinAnsiEncoding", true, true, 0,
         u"Bold CFF outlines", "Type 1C", true, true},
        {"NimbusOpenTypeIdentity", &kNimbusOpenType, nullptr, 0, "Identity-H", true, true, 0,
         u"Bold CID outlines", "CID Type 0C", true, true},
        {"NotoJapaneseIdentity", &kNotoCJK, kNotoFace, 0, "Identity-H", true, true, 0,
         u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", "CID Type 0C", true, true},
        {"NotoJapaneseUniJISEmbedded", &kNotoCJK, kNotoFace, 0, "UniJIS-UCS2-H", true, true, 0,
         u"\u6771\u4EAC\u3068\u5927\u962A", "CID Type 0C", true, true},
        {"NotoJapaneseUniJIS", &kNotoCJK, kNotoFace, 0, "UniJIS-UCS2-H", true, false, 0,
         u"\u6771\u4EAC\u3068\u5927\u962A", "CID Type 0", false, false},
        {"ThaiIdentity", &kThai, nullptr, 0, "Identity-H", true, true, 0, u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35",
         "CID TrueType", true, true},
        {"OpenSymbol", &kOpenSymbol, nullptr, 0, "Identity-H", true, true, 0, u"\u2192\u221E\u2260\u2211",
         "CID TrueType", true, true},
        {"NimbusType1PdfA1", &kNimbusType1, nullptr, 0, "WinAnsiEncoding", true, true, ePDFA1b, u"Archive",
         "Type 1", true, true},
        {"NotoJapanesePdfA1", &kNotoCJK, kNotoFace, 0, "Identity-H", true, true, ePDFA1b,
         u"\u65E5\u672C\u8A9E", "CID Type 0C", true, true},
    };
    return cases;
}

bool HaveFile(std::string const& path)
{
    return !vorlex_test::ReadFile(path).empty();
}

PDF::CByteStreamPtr FileStream(std::string const& path)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), bytes.size()));
}

CFont* MakeFont(CFontTestCreator& creator, std::string const& path, char16_t const* szFace, char const* szEncoding,
                bool bSubset, bool bEmbed)
{
    PDF::CByteStreamPtr const pData = FileStream(path);
    return creator.CreateEmbeddedFont(pData.get(), reinterpret_cast<unsigned short const*>(szFace), szEncoding,
                                      bSubset, bEmbed);
}

// The document of one case written to the scratch folder; the font's object number.
int WriteCase(CPipelineCase const& c, bool bSubset, std::string const& name, std::string& path)
{
    CNewDocument<CFontTestCreator> doc(c.compliance);
    CFont* const pFont = MakeFont(doc.creator, *c.pFile, c.szFace, c.szEncoding, bSubset, c.bEmbed);
    EXPECT_NE(pFont, nullptr);
    if (!pFont)
        return 0;
    EXPECT_TRUE(ShowLines(doc.creator, {{pFont, c.text}}));
    int const nFont = (*pFont)->GetObjNumber();
    path = doc.Write(name);
    return nFont;
}

struct CListedFont {
    std::string name;
    std::string kind;
    bool bEmbedded = false;
    bool bSubset = false;
    bool bToUnicode = false;
};

// The fonts of pdffonts' listing, one per line after the two header lines. A long name
// pushes the columns to the right: the line is read as words, from the right (object
// number and generation, uni, sub, emb, encoding), the type being what lies between.
std::vector<CListedFont> PopplerFonts(std::string const& listing)
{
    std::vector<CListedFont> fonts;
    size_t at = 0;
    for (int nLine = 0; at < listing.size(); ++nLine) {
        size_t const end = listing.find('\n', at);
        std::string const line = listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? listing.size() : end + 1;
        std::vector<std::string> words;
        for (size_t i = 0; i < line.size();) {
            size_t const j = line.find(' ', i);
            std::string const word = line.substr(i, j == std::string::npos ? std::string::npos : j - i);
            if (!word.empty())
                words.push_back(word);
            i = j == std::string::npos ? line.size() : j + 1;
        }
        if (nLine < 2 || words.size() < 8)
            continue;
        size_t const n = words.size();
        CListedFont font;
        font.name = words[0];
        for (size_t i = 1; i + 6 < n; ++i)
            font.kind += (font.kind.empty() ? "" : " ") + words[i];
        font.bEmbedded = words[n - 5] == "yes";
        font.bSubset = words[n - 4] == "yes";
        font.bToUnicode = words[n - 3] == "yes";
        fonts.push_back(font);
    }
    return fonts;
}

// The fonts of mutool's listing ("<n> (<page> 0 R): <Kind> '<Name>' <Encoding> (<font> 0 R)"):
// name and kind (TrueType, Type1, Type0, ...).
std::vector<CListedFont> MupdfFonts(std::string const& listing)
{
    std::vector<CListedFont> fonts;
    size_t at = 0;
    while ((at = listing.find("0 R):", at)) != std::string::npos) {
        size_t const end = listing.find('\n', at);
        std::string const line = listing.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
        at = end == std::string::npos ? listing.size() : end;
        CListedFont font;
        size_t const q1 = line.find('\'');
        size_t const q2 = q1 == std::string::npos ? q1 : line.find('\'', q1 + 1);
        if (q2 == std::string::npos)
            continue;
        std::string kind = line.substr(0, q1);
        kind.erase(0, kind.find_first_not_of(" \t"));
        while (!kind.empty() && kind.back() == ' ')
            kind.pop_back();
        font.kind = kind;
        font.name = line.substr(q1 + 1, q2 - q1 - 1);
        fonts.push_back(font);
    }
    return fonts;
}

// mupdf's kind of a font poppler lists as szKind.
std::string MupdfKind(std::string const& kind)
{
    if (kind.rfind("CID", 0) == 0)
        return "Type0";
    if (kind.rfind("Type 1", 0) == 0)
        return "Type1";
    return kind;
}

bool HasSubsetTag(std::string const& name)
{
    if (name.size() < 8 || name[6] != '+')
        return false;
    for (int i = 0; i < 6; ++i)
        if (name[i] < 'A' || name[i] > 'Z')
            return false;
    return true;
}

// The errors the readers report on their error streams (mupdf's notes on its own build
// are no errors of the file).
std::string ReaderErrors(std::string const& path)
{
    std::string const all = RunCommand("pdftotext " + ShellQuote(path) + " /dev/null 2>&1") +
                            RunCommand("mutool draw -q -F txt -o /dev/null " + ShellQuote(path) + " 2>&1");
    std::string errors;
    size_t at = 0;
    while (at < all.size()) {
        size_t const end = all.find('\n', at);
        std::string const line = all.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        at = end == std::string::npos ? all.size() : end + 1;
        if (line.find("rror") != std::string::npos)
            errors += line;
    }
    return errors;
}

} // namespace

// Every case: clean file; the same font kind, embedding, subset and ToUnicode in both
// listings and as asked; the text read back by both; the subset and widths against
// fontTools; the subset page drawn like the whole font's.
TEST(CreatorFontPipeline, FontsOfEveryKindReadBackAndDrawLikeTheWholeFont)
{
    if (!HaveFontPeers() || !vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "qpdf, poppler, mutool or fontTools missing";
    for (CPipelineCase const& c : Cases()) {
        if (!HaveFile(*c.pFile)) {
            std::printf("skipped %s: %s missing\n", c.szName, c.pFile->c_str());
            continue;
        }
        SCOPED_TRACE(c.szName);
        std::string path;
        int const nFont = WriteCase(c, c.bSubset, std::string("pipeline-") + c.szName + ".pdf", path);
        ASSERT_GT(nFont, 0);
        SCOPED_TRACE(path);
        ExpectClean(path);
        EXPECT_EQ(ReaderErrors(path), "");

        std::string const listing = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
        std::vector<CListedFont> const poppler = PopplerFonts(listing);
        std::vector<CListedFont> const mupdf = MupdfFonts(RunCommand("mutool info -F " + ShellQuote(path) + " 2>&1"));
        if (poppler.size() != 1 || mupdf.size() != 1) {
            ADD_FAILURE() << "one font expected: " << listing;
            continue;
        }
        EXPECT_EQ(poppler[0].kind, c.szKind);
        EXPECT_EQ(poppler[0].bEmbedded, c.bEmbedded);
        EXPECT_EQ(poppler[0].bSubset, c.bSubsetTag);
        EXPECT_EQ(HasSubsetTag(poppler[0].name), c.bSubsetTag) << poppler[0].name;
        EXPECT_EQ(mupdf[0].kind, MupdfKind(poppler[0].kind));
        // Embedding as the file holds it: a font file under the descriptor.
        std::string const nFontFiles = Trimmed(RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(path) +
                                                          " - 2>/dev/null | grep -a -c '/FontFile'"));
        EXPECT_EQ(poppler[0].bEmbedded, nFontFiles != "0") << nFontFiles;
        // mupdf names a Type 0 font by its CIDFont.
        EXPECT_EQ(poppler[0].name.rfind(mupdf[0].name, 0), 0u) << poppler[0].name << " vs " << mupdf[0].name;
        // ToUnicode as the file holds it.
        std::string const json = Json(path, nFont);
        EXPECT_EQ(poppler[0].bToUnicode, json.find("\"/ToUnicode\"") != std::string::npos) << json;

        std::string const text = Utf8(c.text);
        EXPECT_EQ(Trimmed(RunCommand("pdftotext -raw -enc UTF-8 " + ShellQuote(path) + " - 2>/dev/null")), text);
        EXPECT_EQ(Trimmed(RunCommand("mutool draw -q -F txt -o - " + ShellQuote(path) + " 2>/dev/null")), text);

        if (!c.bEmbedded || !c.bSubsetTag)
            continue;
        auto const [findings, facts] = FontCheck(path, nFont, *c.pFile, c.nFace, c.text, false);
        EXPECT_EQ(findings, "ok") << facts;
        bool const bPdfA1 = c.compliance == ePDFA1b;
        bool const bCID = std::string(c.szKind).rfind("CID", 0) == 0;
        bool const bTrueType = std::string(c.szKind).find("TrueType") != std::string::npos;
        EXPECT_EQ(facts.find("\"charset\"") != std::string::npos, bPdfA1 && !bCID && !bTrueType) << facts;
        EXPECT_EQ(facts.find("\"cidset\"") != std::string::npos, bPdfA1 && bCID) << facts;
        std::string wholePath;
        ASSERT_GT(WriteCase(c, false, std::string("pipeline-whole-") + c.szName + ".pdf", wholePath), 0);
        ExpectClean(wholePath);
        auto const [subsetPoppler, subsetMupdf] = Renders(path);
        auto const [wholePoppler, wholeMupdf] = Renders(wholePath);
        EXPECT_GT(DarkPixels(subsetPoppler), 100u);
        EXPECT_GT(DarkPixels(subsetMupdf), 100u);
        EXPECT_TRUE(subsetPoppler == wholePoppler) << "pdftoppm draws the subset differently";
        EXPECT_TRUE(subsetMupdf == wholeMupdf) << "mutool draws the subset differently";
    }
}

// A simple font over a code-page file written here: Thai in a one-byte font whose
// program names its glyphs "uniXXXX", the space between the words taken from WinAnsi.
TEST(CreatorFontPipeline, ThaiThroughACodePageFile)
{
    if (!HaveFontPeers() || !HaveFile(kThai))
        GTEST_SKIP() << "peers or Noto Sans Thai missing";
    std::string const folder = vorlex_test::ScratchPath("codepages");
    RunCommand("mkdir -p " + ShellQuote(folder));
    std::string table;
    char line[32];
    for (unsigned c = 0xA1; c <= 0xDA; ++c) {
        std::snprintf(line, sizeof line, "0x%02X 0x%04X\n", c, 0x0E01 + (c - 0xA1));
        table += line;
    }
    vorlex_test::WriteFile(folder + "/thai.txt", table);
    ASSERT_EQ(setenv("VORLEX_CODEPAGE_DIR", folder.c_str(), 1), 0);
    std::u16string const text = u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 \u0E04\u0E23\u0E31\u0E1A";
    std::string path;
    int nFont = 0;
    {
        CNewDocument<CFontTestCreator> doc;
        CFont* const pFont = MakeFont(doc.creator, kThai, nullptr, "thai", true, true);
        ASSERT_NE(pFont, nullptr);
        EXPECT_TRUE(ShowLines(doc.creator, {{pFont, text}}));
        nFont = (*pFont)->GetObjNumber();
        path = doc.Write("pipeline-thai-codepage.pdf");
    }
    unsetenv("VORLEX_CODEPAGE_DIR");
    ExpectClean(path);
    EXPECT_EQ(ReaderErrors(path), "");
    EXPECT_EQ(Trimmed(RunCommand("pdftotext -raw -enc UTF-8 " + ShellQuote(path) + " - 2>/dev/null")), Utf8(text));
    EXPECT_EQ(Trimmed(RunCommand("mutool draw -q -F txt -o - " + ShellQuote(path) + " 2>/dev/null")), Utf8(text));
    auto const [findings, facts] = FontCheck(path, nFont, kThai, 0, text, false);
    EXPECT_EQ(findings, "ok") << facts;
}

// The creator's own compound font over a TrueType program that is not embedded: Latin
// stays in the main font, the other scripts go to sub-fonts of their code pages, and
// the text reads back from all of them.
TEST(CreatorFontPipeline, TheCreatorsCompoundFontCarriesSeveralScripts)
{
    if (!HaveFontPeers() || !vorlex_test::HaveTool("pdffonts") || !HaveFile(kDejaVu))
        GTEST_SKIP() << "peers or DejaVu Sans missing";
    std::u16string const text = u"Hello \u041F\u0440\u0438\u0432\u0435\u0442 \u0393\u03B5\u03B9\u03AC \u017D\u0142";
    CNewDocument<CFontTestCreator> doc;
    CFont* const pFont = MakeFont(doc.creator, kDejaVu, nullptr, "WinAnsiEncoding", true, false);
    ASSERT_NE(pFont, nullptr);
    ASSERT_NE(dynamic_cast<PDF::CCreatorCompoundFont*>(pFont->GetCompoundFont()), nullptr);
    EXPECT_TRUE(ShowLines(doc.creator, {{pFont, text}}));
    std::string const path = doc.Write("pipeline-compound.pdf");
    ExpectClean(path);
    EXPECT_EQ(ReaderErrors(path), "");
    EXPECT_EQ(Trimmed(RunCommand("pdftotext -raw -enc UTF-8 " + ShellQuote(path) + " - 2>/dev/null")), Utf8(text));
    EXPECT_EQ(Trimmed(RunCommand("mutool draw -q -F txt -o - " + ShellQuote(path) + " 2>/dev/null")), Utf8(text));
    std::vector<CListedFont> const fonts = PopplerFonts(RunCommand("pdffonts " + ShellQuote(path) + " 2>&1"));
    // The main font (1252), 1251, 1253 and 1250.
    ASSERT_EQ(fonts.size(), 4u) << RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
    for (CListedFont const& f : fonts) {
        EXPECT_EQ(f.name, "DejaVuSans");
        EXPECT_EQ(f.kind, "TrueType");
        EXPECT_FALSE(f.bEmbedded);
    }
}

// A CID-keyed CFF program under a UCS-2 CMap of another collection: the codes lead
// through the CMap to Adobe-Japan1 CIDs, which the written program carries as its own,
// so the page draws, pixel for pixel, as the same text through Identity-H; subset or
// whole, and with CIDSet, W and ToUnicode of PDF/A-1 in the collection's CIDs.
TEST(CreatorFontPipeline, PredefinedCMapOverCFFDrawsLikeIdentity)
{
    if (!HaveFontPeers() || !HaveFile(kNotoCJK))
        GTEST_SKIP() << "peers or Noto Sans CJK missing";
    std::u16string const text = u"\u6771\u4EAC\u3068\u5927\u962A\u3001\u30AB\u30BF\u30AB\u30CA ABC 123";
    struct CDraw {
        char const* szName;
        bool bSubset;
        TPDFCompliance compliance;
    };
    for (CDraw const& d : {CDraw{"subset", true, 0}, CDraw{"whole", false, 0}, CDraw{"pdfa1", true, ePDFA1b}}) {
        SCOPED_TRACE(d.szName);
        std::string paths[2];
        int nFont = 0;
        for (int i = 0; i < 2; ++i) {
            char const* const szEncoding = i == 0 ? "UniJIS-UCS2-H" : "Identity-H";
            CNewDocument<CFontTestCreator> doc(d.compliance);
            CFont* const pFont = MakeFont(doc.creator, kNotoCJK, kNotoFace, szEncoding, d.bSubset, true);
            ASSERT_NE(pFont, nullptr);
            EXPECT_TRUE(ShowLines(doc.creator, {{pFont, text}}));
            if (i == 0)
                nFont = (*pFont)->GetObjNumber();
            paths[i] = doc.Write(std::string("pipeline-cmap-") + d.szName + "-" + szEncoding + ".pdf");
            ExpectClean(paths[i]);
            EXPECT_EQ(ReaderErrors(paths[i]), "");
        }
        // (The whole font through Identity-H reads its glyphs' first Unicode values back,
        // a Kangxi radical for a shared ideograph; the CMap's text is the collection's.)
        EXPECT_EQ(Trimmed(RunCommand("pdftotext -raw -enc UTF-8 " + ShellQuote(paths[0]) + " - 2>/dev/null")),
                  Utf8(text));
        EXPECT_EQ(Trimmed(RunCommand("mutool draw -q -F txt -o - " + ShellQuote(paths[0]) + " 2>/dev/null")),
                  Utf8(text));
        auto const [findings, facts] = FontCheck(paths[0], nFont, kNotoCJK, 0, text, false);
        if (d.bSubset) {
            EXPECT_EQ(findings, "ok") << facts;
        }
        EXPECT_NE(facts.find("\"ros\": \"Adobe-Japan1-0\""), std::string::npos) << findings << facts;
        EXPECT_EQ(facts.find("\"cidset\"") != std::string::npos, d.compliance == ePDFA1b) << facts;
        auto const [cmapPoppler, cmapMupdf] = Renders(paths[0]);
        auto const [identityPoppler, identityMupdf] = Renders(paths[1]);
        EXPECT_GT(DarkPixels(cmapPoppler), 100u);
        EXPECT_GT(DarkPixels(cmapMupdf), 100u);
        EXPECT_TRUE(cmapPoppler == identityPoppler) << "pdftoppm draws other glyphs through the CMap";
        EXPECT_TRUE(cmapMupdf == identityMupdf) << "mutool draws other glyphs through the CMap";
    }
}

// Symbols of OpenSymbol through its compound font: none is in code page 1252, so all go
// to the embedded Identity-H sub-font, while the page still names the main font.
TEST(CreatorFontPipeline, SymbolsGoToTheIdentitySubFont)
{
    if (!HaveFontPeers() || !vorlex_test::HaveTool("pdffonts") || !HaveFile(kOpenSymbol))
        GTEST_SKIP() << "peers or OpenSymbol missing";
    std::u16string const text = u"\u2192\u221E\u2260\u2211";
    CNewDocument<CFontTestCreator> doc;
    CFont* const pFont = MakeFont(doc.creator, kOpenSymbol, nullptr, "WinAnsiEncoding", true, false);
    ASSERT_NE(pFont, nullptr);
    EXPECT_TRUE(ShowLines(doc.creator, {{pFont, text}}));
    std::string const path = doc.Write("pipeline-symbols.pdf");
    ExpectClean(path);
    EXPECT_EQ(ReaderErrors(path), "");
    EXPECT_EQ(Trimmed(RunCommand("pdftotext -raw -enc UTF-8 " + ShellQuote(path) + " - 2>/dev/null")), Utf8(text));
    EXPECT_EQ(Trimmed(RunCommand("mutool draw -q -F txt -o - " + ShellQuote(path) + " 2>/dev/null")), Utf8(text));
    std::string const listing = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
    std::vector<CListedFont> const fonts = PopplerFonts(listing);
    ASSERT_EQ(fonts.size(), 2u) << listing;
    EXPECT_EQ(fonts[0].name, "OpenSymbol");
    EXPECT_FALSE(fonts[0].bEmbedded);
    EXPECT_EQ(fonts[1].kind, "CID TrueType");
    EXPECT_TRUE(fonts[1].bEmbedded && fonts[1].bSubset && fonts[1].bToUnicode) << listing;
    auto const [poppler, mupdf] = Renders(path);
    EXPECT_GT(DarkPixels(poppler), 50u);
    EXPECT_GT(DarkPixels(mupdf), 50u);
}

// A font that a page names but shows no glyph in is still written, and with a font file
// a reader can take: the main font of a compound font whose text all went to a
// sub-font, and an embedded subset font selected for an empty text.
TEST(CreatorFontPipeline, AFontNamedButUnusedIsWrittenWithAValidProgram)
{
    if (!HaveFontPeers() || !vorlex_test::HaveTool("pdffonts") || !HaveFile(kDejaVu))
        GTEST_SKIP() << "peers or DejaVu Sans missing";
    CNewDocument<CFontTestCreator> doc;
    CFont* const pCompound = MakeFont(doc.creator, kDejaVu, nullptr, "WinAnsiEncoding", true, false);
    CFont* const pEmpty = MakeFont(doc.creator, kLiberationSans, nullptr, "WinAnsiEncoding", true, true);
    CFont* const pUsed = MakeFont(doc.creator, kDejaVu, nullptr, "Identity-H", true, true);
    ASSERT_TRUE(pCompound && pEmpty && pUsed);
    int const nEmpty = (*pEmpty)->GetObjNumber();
    std::u16string const cyrillic = u"\u041F\u0440\u0438\u0432\u0435\u0442";
    EXPECT_TRUE(ShowLines(doc.creator, {{pCompound, cyrillic}, {pEmpty, u""}, {pUsed, u"Used"}}));
    std::string const path = doc.Write("pipeline-unused.pdf");
    ExpectClean(path);
    EXPECT_EQ(ReaderErrors(path), "");
    EXPECT_EQ(Trimmed(RunCommand("pdftotext -raw -enc UTF-8 " + ShellQuote(path) + " - 2>/dev/null")),
              Utf8(cyrillic) + "\nUsed");
    std::string const listing = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
    EXPECT_EQ(listing.find("rror"), std::string::npos) << listing;
    // The unused embedded font: its program holds .notdef alone and is a font fontTools reads.
    std::string const json = Json(path, nEmpty);
    EXPECT_NE(json.find("\"/BaseFont\""), std::string::npos) << json;
    auto const [findings, facts] = FontCheck(path, nEmpty, kLiberationSans, 0, u"", false);
    EXPECT_EQ(findings, "ok") << facts;
}
