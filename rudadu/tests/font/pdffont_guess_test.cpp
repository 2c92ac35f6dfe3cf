// Guessed code-to-Unicode maps for fonts without ToUnicode: numbered and uni glyph
// names, symbol and private-use fills, the font's own map first.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;

namespace {

using pdfdoctest::Int;
using pdfdoctest::Name;

// An empty document for fonts built by hand. The handler is declared first because the document
// holds its address: members are destroyed in reverse order, so the handler outlives the document.
struct CDoc {
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    CDoc()
    {
        EXPECT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
    }
    CObjectPtr Dict() { return document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone); }
    // A simple font whose Differences put the names at codes from nFirst.
    CFont* Simple(char const* szSubtype, int nFirst, std::vector<char const*> const& names, char const* szBase,
                  int nFlags = 32)
    {
        // Gives each font a BaseFont of its own. CFont::Create returns the same object for
        // dictionaries of equal content, so two fonts of one test that differed in nothing else
        // would come back as one.
        static int s_n = 0;
        std::string const base = "GuessTest" + std::to_string(++s_n);
        CObjectPtr const p = Dict();
        p->AddEntry("Type", Name("Font"));
        p->AddEntry("Subtype", Name(szSubtype));
        p->AddEntry("BaseFont", Name(base.c_str()));
        CObjectPtr const pEnc(new CDictionaryObject());
        pEnc->AddEntry("Type", Name("Encoding"));
        if (szBase)
            pEnc->AddEntry("BaseEncoding", Name(szBase));
        CObjectPtr const pDiff(new CArrayObject());
        // A Differences array is a start code followed by names for consecutive codes: with nFirst
        // 12 and three names, the codes are 12, 13 and 14.
        pDiff->Add(Int(nFirst));
        for (char const* n : names)
            pDiff->Add(Name(n));
        pEnc->AddEntry("Differences", pDiff);
        p->AddEntry("Encoding", pEnc);
        CObjectPtr const pDesc = Dict();
        pDesc->AddEntry("Type", Name("FontDescriptor"));
        pDesc->AddEntry("FontName", Name(base.c_str()));
        // 32 is the nonsymbolic flag of a font descriptor and 4 the symbolic one; the symbolic
        // test passes 4.
        pDesc->AddEntry("Flags", Int(nFlags));
        p->AddEntry("FontDescriptor", pDesc);
        return CFont::Create(&document, p);
    }
};

// An empty result means that the map has no answer for the code, which the comparisons rely on.
std::u16string Text(IToUnicode const& map, int nCode)
{
    unsigned short units[32];
    unsigned long const n = map.GetUnicodes(static_cast<unsigned short>(nCode), units, 32);
    return std::u16string(units, units + n);
}

// The names take consecutive codes from nFirst. The expected pairs may leave codes out: the first
// row checks 1, 2 and 6 of its six.
struct SNameCase {
    char const* szLabel;
    std::vector<char const*> names;
    int nFirst;
    std::vector<std::pair<int, char16_t>> expected;
};

TEST(ToUnicodeGuesser, NamesTable)
{
    // The number in a name is decimal or hexadecimal by what the font's names show together. C65
    // among decimal names is 65, an A; g41 beside c4A is 0x41, again an A, since the letter in c4A
    // settles it for both. In the row with the tail C65 stays decimal, while C6A. by itself is
    // 0x6A, a j.
    SNameCase const cases[] = {
        {"decimal C names through WinAnsi", {"C65", "C66", "C67", "C68", "C69", "C70"}, 1,
         {{1, u'A'}, {2, u'B'}, {6, u'F'}}},
        {"G names read as hexadecimal", {"G41", "G4A"}, 1, {{1, u'A'}, {2, u'J'}}},
        {"decimal names read decimal", {"g42", "c67"}, 1, {{1, u'*'}, {2, u'C'}}},
        {"one hexadecimal letter makes all hexadecimal", {"g41", "c4A"}, 1, {{1, u'A'}, {2, u'J'}}},
        {"uni names in any case", {"uni20AC", "Uni20ac"}, 1, {{1, u'\u20AC'}, {2, u'\u20AC'}}},
        {"numbered name with a tail", {"G41._", "G4A"}, 1, {{1, u'A'}, {2, u'J'}}},
        // Decimal names; "C6A." is not numbered, its letter counts as a hexadecimal digit.
        {"letter in a decimal font", {"C65", "C6A."}, 1, {{1, u'A'}, {2, u'j'}}},
        // Names of TeX fonts that the glyph list lacks (the base has no value at 12).
        {"names of TeX fonts", {"angbracketleft", "negationslash", "circlecopyrt"}, 12,
         {{12, u'\u27E8'}, {13, u'\u0338'}, {14, u'\u20DD'}}},
        {"suffixes and u forms", {"A.sc", "u2203", "uni2200.big"}, 1, {{1, u'A'}, {2, u'\u2203'}, {3, u'\u2200'}}},
    };
    for (auto const& c : cases) {
        // A document for each row keeps fonts and anything stored for them apart.
        CDoc doc;
        CFont* pFont = doc.Simple("Type1", c.nFirst, c.names, nullptr);
        ASSERT_NE(pFont, nullptr) << c.szLabel;
        // The last three arguments switch the match against an installed font by its glyphs, the
        // guess from names and the private-use fill. Just the names are on here, so a right answer
        // cannot come from another source.
        std::unique_ptr<CToUnicodeGuesser> const p(CToUnicodeGuesser::Create(pFont, true, false, true, false));
        ASSERT_NE(p, nullptr) << c.szLabel;
        for (auto const& [code, u] : c.expected)
            EXPECT_EQ(Text(*p, code), std::u16string(1, u)) << c.szLabel << " code " << code;
        // Text guessed from names counts as real text; the identity test further down shows that
        // the fill does not.
        EXPECT_TRUE(p->HasUnicodes()) << c.szLabel;
    }
}

TEST(ToUnicodeGuesser, NamesOfSeveralCharacters)
{
    CDoc doc;
    // Components joined with underscores give the map's ligature, as a ToUnicode map
    // with the same letters would; a TeX name of two letters gives them.
    CFont* pFont = doc.Simple("Type1", 1, {"f_f_i", "T_h", "ct"}, nullptr);
    ASSERT_NE(pFont, nullptr);
    std::unique_ptr<CToUnicodeGuesser> const p(CToUnicodeGuesser::Create(pFont, true, false, true, false));
    ASSERT_NE(p, nullptr);
    // The letters f, f and i have a ligature character of their own, U+FB03, and become this one
    // unit. T and h have none, so code 2 gives two units.
    EXPECT_EQ(Text(*p, 1), u"\uFB03");
    EXPECT_EQ(Text(*p, 2), u"Th");
    EXPECT_EQ(Text(*p, 3), u"ct");
}

TEST(ToUnicodeGuesser, OwnMapFirst)
{
    // Differences names code 0x41 B, where WinAnsiEncoding has A. The answer B therefore shows
    // that the name was read and not the code.
    CDoc doc;
    // Code 0x41 keeps the encoding's own "B"; code 1 is guessed from its name.
    CFont* pFont = doc.Simple("Type1", 0x41, {"B"}, "WinAnsiEncoding");
    CFont* pFont2 = doc.Simple("Type1", 1, {"G4C"}, "WinAnsiEncoding");
    std::unique_ptr<CToUnicodeGuesser> const p(CToUnicodeGuesser::Create(pFont2, true, false, true, false));
    ASSERT_NE(p, nullptr);
    // The base encoding has no character at code 1, so the name decides: G4C is hexadecimal 0x4C,
    // an L.
    EXPECT_EQ(Text(*p, 1), u"L");
    EXPECT_EQ(Text(*p, 0x42), u"B"); // the base encoding's own answer
    EXPECT_EQ(Text(*pFont->GetToUnicode(), 0x41), u"B");
}

TEST(ToUnicodeGuesser, SymbolicTrueTypeFill)
{
    CDoc doc;
    // Symbolic, without a base encoding and with no useful name: nothing but the font's own map
    // and the fill is left to answer.
    CFont* pFont = doc.Simple("TrueType", 0x20, {".notdef"}, nullptr, 4);
    ASSERT_NE(pFont, nullptr);
    ASSERT_TRUE(pFont->IsSymbolic());
    std::unique_ptr<CToUnicodeGuesser> const p(CToUnicodeGuesser::Create(pFont, true, false, true, true));
    ASSERT_NE(p, nullptr);
    unsigned short units[4];
    ASSERT_EQ(p->GetUnicodes(0x61, units, 4), 1u);
    // Where the font answers nothing, code 0x61 is U+F061; the fill alone does not count.
    if (pFont->GetToUnicode()->GetUnicodes(0x61, units, 4) == 0) {
        // The condition above used the same buffer for the font's own map, so the guesser is asked
        // again before its answer is checked.
        p->GetUnicodes(0x61, units, 4);
        EXPECT_EQ(units[0], 0xF061);
    }
    // The fill adds the code to U+F000, so 0x05 becomes U+F005.
    ASSERT_EQ(p->GetUnicodes(0x05, units, 4), 1u);
    EXPECT_EQ(units[0], 0xF005);
    // The fill ends with the one-byte codes: 0x100 may have no answer or some other one, but not
    // U+F100.
    EXPECT_EQ(p->GetUnicodes(0x100, units, 4) == 0 || units[0] != 0xF100, true);
}

TEST(ToUnicodeGuesser, IdentityFillsPrivateUse)
{
    // An Identity ordering says nothing about characters, and the base font is a name under which
    // none should be installed. What remains for this CID font is the private-use fill.
    CDoc doc;
    CObjectPtr const pCIDInfo(new CDictionaryObject());
    pCIDInfo->AddEntry("Registry", CObjectPtr(new CStringObject("Adobe")));
    pCIDInfo->AddEntry("Ordering", CObjectPtr(new CStringObject("Identity")));
    pCIDInfo->AddEntry("Supplement", Int(0));
    CObjectPtr const pDesc = doc.Dict();
    pDesc->AddEntry("Type", Name("Font"));
    pDesc->AddEntry("Subtype", Name("CIDFontType2"));
    pDesc->AddEntry("BaseFont", Name("NoSuchInstalledFont"));
    pDesc->AddEntry("CIDSystemInfo", pCIDInfo);
    CObjectPtr const pFontDict = doc.Dict();
    pFontDict->AddEntry("Type", Name("Font"));
    pFontDict->AddEntry("Subtype", Name("Type0"));
    pFontDict->AddEntry("BaseFont", Name("NoSuchInstalledFont"));
    pFontDict->AddEntry("Encoding", Name("Identity-H"));
    CObjectPtr const pArray(new CArrayObject());
    pArray->Add(pDesc);
    pFontDict->AddEntry("DescendantFonts", pArray);
    CFont* pFont = CFont::Create(&doc.document, pFontDict);
    ASSERT_NE(pFont, nullptr);
    ASSERT_TRUE(pFont->IsCID());
    std::unique_ptr<CToUnicodeGuesser> const p(CToUnicodeGuesser::Create(pFont, true, false, true, true));
    ASSERT_NE(p, nullptr);
    unsigned short units[4];
    ASSERT_EQ(p->GetUnicodes(0, units, 4), 1u);
    EXPECT_EQ(units[0], 0xE000);
    // The private use area runs from U+E000 to U+F8FF, which is 6400 codes. Code 6399 gives the
    // last of them, 0xE000 + 6399 = 0xF8FF, and code 6400 gets nothing.
    ASSERT_EQ(p->GetUnicodes(6399, units, 4), 1u);
    EXPECT_EQ(units[0], 0xE000 + 6399);
    EXPECT_EQ(p->GetUnicodes(6400, units, 4), 0u);
    // The map answers codes and still reports no text: private-use fill alone does not count, so a
    // caller can tell it from a real guess.
    EXPECT_FALSE(p->HasUnicodes());
    // Without the fill nothing is guessed.
    EXPECT_EQ(CToUnicodeGuesser::Create(pFont, true, false, true, false), nullptr);
}

// Encodes each 16-bit unit by itself, so the text must hold no surrogate pairs. U+20AC takes the
// last branch and gives E2 82 AC.
std::string Utf8(std::u16string const& text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Fonts without ToUnicode whose glyph names are numbered or uni names: the guessed text
// is what pdftotext extracts.
TEST(ToUnicodeGuesser, NamedCodesMatchPdftotext)
{
    if (vorlex_test::Python().empty())
        GTEST_SKIP() << "no python3 for the fixture script";
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    std::string const path = vorlex_test::ScratchPath("pdffont_guess_fixtures.pdf");
    int nStatus = 0;
    // The script writes the PDF and prints a line for each page to check: a word, the page number,
    // then the codes shown there in hexadecimal.
    std::string const out = vorlex_test::RunCommand(
        "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdffont_guess_fixtures.py") +
            " " + vorlex_test::ShellQuote(path),
        &nStatus);
    ASSERT_EQ(nStatus, 0) << out;
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    ASSERT_TRUE(document.Open(pdfdoctest::ReadStream(path), CTextString(), false));
    std::istringstream lines(out);
    std::string line;
    int nPages = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        int nPage = 0;
        words >> word >> nPage;
        CObjectPtr const pDict = document.GetPage(nPage)->GetEntry("Resources")->GetEntry("Font")->GetEntry("F1");
        CFont* pFont = CFont::Create(&document, pDict);
        ASSERT_NE(pFont, nullptr);
        // Names and fill are both on. A code that fell to the fill would give a private-use
        // character and so differ from the text that pdftotext prints.
        std::unique_ptr<CToUnicodeGuesser> const p(CToUnicodeGuesser::Create(pFont, true, false, true, true));
        ASSERT_NE(p, nullptr) << line;
        std::u16string text;
        while (words >> word)
            text += Text(*p, std::stoi(word, nullptr, 16));
        std::string extracted = vorlex_test::RunCommand("pdftotext -enc UTF-8 -f " + std::to_string(nPage) + " -l " +
                                                        std::to_string(nPage) + " " + vorlex_test::ShellQuote(path) +
                                                        " - 2>/dev/null");
        // pdftotext ends a page with line ends and a form feed, which are no part of the text
        // shown.
        while (!extracted.empty() && (extracted.back() == '\n' || extracted.back() == '\f' || extracted.back() == ' '))
            extracted.pop_back();
        EXPECT_EQ(Utf8(text), extracted) << line;
        ++nPages;
    }
    // Without this count the loop would pass on a script that printed nothing.
    EXPECT_EQ(nPages, 4);
    document.Close();
}

// Fonts without ToUnicode that only an installed font of the same name explains (the
// subset tag dropped, "Arial" an alias of Liberation Sans in fonts.ini): the expected text
// is the installed font's own cmap (fontTools), and pdftotext where poppler guesses too.
TEST(ToUnicodeGuesser, InstalledFontByName)
{
    std::string const source = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (vorlex_test::Python().empty())
        GTEST_SKIP() << "no python3 for the fixture script";
    if (access(source.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-liberation2";
    // The font configuration is looked up once and kept: dropped once this test's is set,
    // and again when it ends, for the other tests of the process.
    struct SFreshFonts {
        // A destructor, so that it also runs when the test skips or an assertion ends it early.
        // Declared before the document, it runs after the document is gone.
        ~SFreshFonts() { CLibrary::GetInstance()->Uninitialize(); }
    } const freshFonts;
    std::string const fontDir = vorlex_test::ScratchPath("guessfonts");
    vorlex_test::RunCommand("mkdir -p " + vorlex_test::ShellQuote(fontDir));
    {
        // The inner scope closes the stream, so the file is complete on disk before the library
        // can look for it.
        std::ofstream ini(fontDir + "/fonts.ini");
        ini << "[replace]\nArial=Liberation Sans\n";
    }
    setenv("PDFFONTDIR", fontDir.c_str(), 1);
    CLibrary::GetInstance()->Uninitialize();
    std::string const path = vorlex_test::ScratchPath("pdffont_guess_installed.pdf");
    int nStatus = 0;
    std::string const out = vorlex_test::RunCommand(
        "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdffont_guess_installed.py") +
            " " + vorlex_test::ShellQuote(path) + " " + vorlex_test::ShellQuote(source) + " 2>/dev/null",
        &nStatus);
    // A missing fontTools module is a reason to skip, any other failure of the script is an error.
    // The command drops stderr, so the script has to name the module on its standard output.
    if (nStatus != 0 && out.find("fontTools") != std::string::npos)
        GTEST_SKIP() << out;
    ASSERT_EQ(nStatus, 0) << out;
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    ASSERT_TRUE(document.Open(pdfdoctest::ReadStream(path), CTextString(), false));
    // The switches passed to the guesser for a page. bPoppler is not one of them: it marks the
    // pages where pdftotext can serve as a second witness.
    struct SFlags {
        bool bMatch;
        bool bNames;
        bool bFill;
        bool bPoppler;  // poppler recovers the text too
    };
    // Pages: installed glyph numbers; an embedded renumbered subset (glyph hashes); a
    // symbolic simple TrueType font; the subset under a Type 1 font's name (nothing).
    SFlags const flags[] = {{false, true, true, false}, {true, false, false, false}, {false, true, true, true},
                            {true, false, false, false}};
    std::istringstream lines(out);
    std::string line;
    int nPages = 0;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        std::istringstream words(line);
        std::string word;
        int nPage = 0;
        words >> word >> nPage;
        // The page number comes from the script's output and indexes flags, so it is held to the
        // four rows first.
        ASSERT_GE(nPage, 1);
        ASSERT_LE(nPage, 4);
        SFlags const& f = flags[nPage - 1];
        std::vector<int> codes;
        // A line holds the codes, then an equals sign, then the expected UTF-16 units; this loop
        // stops at the sign and the next one reads on from there.
        while (words >> word && word != "=")
            codes.push_back(std::stoi(word, nullptr, 16));
        std::u16string expected;
        while (words >> word)
            expected += static_cast<char16_t>(std::stoi(word, nullptr, 16));
        CObjectPtr const pDict = document.GetPage(nPage)->GetEntry("Resources")->GetEntry("Font")->GetEntry("F1");
        CFont* pFont = CFont::Create(&document, pDict);
        ASSERT_NE(pFont, nullptr);
        std::unique_ptr<CToUnicodeGuesser> const p(CToUnicodeGuesser::Create(pFont, true, f.bMatch, f.bNames, f.bFill));
        // Counted before the jump below, so that page 4 is part of the four expected at the end.
        ++nPages;
        // Page 4 has the match by glyphs switched on like page 2. That it must still give null
        // shows that the glyph data alone is not enough when the font claims to be of another
        // kind.
        if (nPage == 4) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        std::u16string text;
        for (int c : codes)
            text += Text(*p, c);
        EXPECT_EQ(Utf8(text), Utf8(expected));
        EXPECT_TRUE(p->HasUnicodes());
        if (f.bPoppler && vorlex_test::HaveTool("pdftotext")) {
            std::string extracted = vorlex_test::RunCommand("pdftotext -enc UTF-8 -f " + std::to_string(nPage) +
                                                            " -l " + std::to_string(nPage) + " " +
                                                            vorlex_test::ShellQuote(path) + " - 2>/dev/null");
            while (!extracted.empty() && (extracted.back() == '\n' || extracted.back() == '\f' || extracted.back() == ' '))
                extracted.pop_back();
            EXPECT_EQ(Utf8(text), extracted);
        }
    }
    EXPECT_EQ(nPages, 4);
    // Without glyph hashes the renumbered subset reads as the installed glyph numbers:
    // not the text.
    CFont* pSubset = CFont::Create(&document, document.GetPage(2)->GetEntry("Resources")->GetEntry("Font")->GetEntry("F1"));
    // All three switches are off, and Create may then give null, which passes too. Just an H at
    // code 2, the right text, would mean that the glyph numbers had been matched after all.
    std::unique_ptr<CToUnicodeGuesser> const pPlain(CToUnicodeGuesser::Create(pSubset, true, false, false, false));
    if (pPlain) {
        EXPECT_NE(Text(*pPlain, 2), u"H");
    }
    document.Close();
}

TEST(ToUnicodeGuesser, NoEncodingGivesNull)
{
    // A null font is allowed and gives null, even with names and fill switched on.
    EXPECT_EQ(CToUnicodeGuesser::Create(nullptr, true, false, true, true), nullptr);
}

} // namespace
