// Finishing the fonts the creator registered: first and last used code, Widths and the
// pruned Differences of simple fonts, W of CID-keyed fonts, subset names, the kept space,
// CharSet and CIDSet for PDF/A-1, and a font whose finishing fails being left unstored.
// Subsets are checked against fontTools (pdfcreator_fontcheck.py), text against
// pdftotext and mutool, and pages against the same text in the whole font, drawn by
// pdftoppm and mutool.
#include "pdfcreator_fonttestutil.h"

#include <rudadu/font/pdffont.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace PDF;
using pdfcreatortest::CFontTestCreator;
using pdfcreatortest::CNewDocument;
using pdfcreatortest::DarkPixels;
using pdfcreatortest::FontCheck;
using pdfcreatortest::HaveFontPeers;
using pdfcreatortest::Hex;
using pdfcreatortest::Renders;
using pdfcreatortest::Trimmed;
using pdfcreatortest::Utf8;
using pdfcreatortest::IntObject;
using pdfcreatortest::NameObject;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

std::string const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string const kNimbusType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
std::string const kNimbusOpenType = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf";
std::string const kNotoCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
char const* const kNotoFace = "NotoSansCJKjp-Regular";

bool HaveFile(std::string const& path)
{
    return !vorlex_test::ReadFile(path).empty();
}

// A non-embedded simple font over the standard metrics, locked and registered, with the
// used codes marked as text would mark them.
CFont* StandardFont(CFontTestCreator& creator, char const* szName, std::vector<int> const& used,
                    CObjectPtr const& pEncoding = NameObject("WinAnsiEncoding"))
{
    CObjectPtr const pDictionary = creator.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pDictionary->AddEntry("Type", NameObject("Font"));
    pDictionary->AddEntry("Subtype", NameObject("Type1"));
    pDictionary->AddEntry("BaseFont", NameObject(szName));
    pDictionary->AddEntry("Encoding", pEncoding);
    pDictionary->Lock();
    CFont* const pFont = CFont::Create(&creator, pDictionary);
    if (!pFont)
        return nullptr;
    for (int c : used)
        pFont->GetCIDSet()[c] = 1;
    creator.Register(pFont);
    return pFont;
}

} // namespace

TEST(PdfCreatorFontFinish, FirstAndLastUsedCodeAndTheirWidths)
{
    struct {
        std::vector<int> used;
        bool bResult;
        std::string json;
    } const cases[] = {
        {{65}, true, R"("/FirstChar":65,"/LastChar":65,)"},
        {{66, 70, 0}, true, R"("/FirstChar":66,"/LastChar":70,)"},
        {{0}, false, ""},
        {{}, false, ""},
    };
    for (auto const& c : cases) {
        CNewDocument<CFontTestCreator> doc;
        CFont* const pFont = StandardFont(doc.creator, "Helvetica", c.used);
        ASSERT_TRUE(pFont);
        EXPECT_EQ(doc.creator.FinalizeSimpleFont(pFont), c.bResult);
        CObjectPtr const& pDictionary = *pFont;
        if (!c.bResult) {
            EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry("FirstChar").get()) &&
                         pDictionary->GetEntry("FirstChar")->IsInteger());
            (*pFont)->Unlock();
            continue;
        }
        // Helvetica: B 667, C 722, D 722, E 667, F 611.
        CObjectPtr const pWidths = pDictionary->GetEntry("Widths");
        ASSERT_TRUE(pWidths->IsArray());
        EXPECT_EQ(pWidths->GetSize(), c.used.size() == 1 ? 1 : 5);
        EXPECT_EQ(pWidths->GetAt(0)->GetIntegerValue(), c.used.size() == 1 ? 667 : 667);
        EXPECT_EQ(pWidths->GetAt(pWidths->GetSize() - 1)->GetIntegerValue(), c.used.size() == 1 ? 667 : 611);
        EXPECT_STREQ(pDictionary->GetEntry("BaseFont")->GetName(), "Helvetica");
        int const nFont = pDictionary->GetObjNumber();
        std::string const path = doc.Write("first-last.pdf");
        if (!vorlex_test::HaveTool("qpdf"))
            continue;
        pdfcreatortest::ExpectClean(path);
        EXPECT_NE(pdfcreatortest::Json(path, nFont).find(c.json), std::string::npos);
    }
}

TEST(PdfCreatorFontFinish, DifferencesArePrunedToTheUsedCodes)
{
    struct {
        std::vector<int> used;
        std::string json;
    } const cases[] = {
        {{65}, R"("/Encoding":{"/BaseEncoding":"/WinAnsiEncoding","/Differences":[65,"/A"])"},
        {{32, 33}, R"("/Encoding":{"/BaseEncoding":"/WinAnsiEncoding","/Differences":[32,"/space","/exclam"])"},
        {{33, 65}, R"("/Differences":[33,"/exclam",65,"/A"])"},
        {{66}, R"("/Encoding":"/WinAnsiEncoding")"},
    };
    for (auto const& c : cases) {
        CNewDocument<CFontTestCreator> doc;
        CObjectPtr const pDifferences(new CArrayObject());
        // A name before any code names nothing and is dropped.
        for (CObjectPtr const& p : {NameObject("bullet"), IntObject(32), NameObject("space"), NameObject("exclam"),
                                    IntObject(65), NameObject("A")})
            pDifferences->Add(p);
        CObjectPtr const pEncoding(new CDictionaryObject());
        pEncoding->AddEntry("Type", NameObject("Encoding"));
        pEncoding->AddEntry("BaseEncoding", NameObject("WinAnsiEncoding"));
        pEncoding->AddEntry("Differences", pDifferences);
        CFont* const pFont = StandardFont(doc.creator, "Times-Roman", c.used, pEncoding);
        ASSERT_TRUE(pFont);
        int const nFont = (*pFont)->GetObjNumber();
        EXPECT_TRUE(doc.creator.FinalizeDocument());
        EXPECT_FALSE((*pFont)->IsLocked());
        std::string const path = doc.Write("differences.pdf");
        if (!pdfcreatortest::HavePeers())
            GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
        pdfcreatortest::ExpectClean(path);
        EXPECT_NE(pdfcreatortest::Json(path, nFont).find(c.json), std::string::npos) << pdfcreatortest::Json(path, nFont);
    }
}

// A font in which no code from 1 to 255 is used is not finished, yet stored as it was
// made: a page's resources may still name it. The fonts after it are finished and stored.
TEST(PdfCreatorFontFinish, AFontWhoseFinishingFailsIsStoredAsItStandsAndTheWalkGoesOn)
{
    CNewDocument<CFontTestCreator> doc;
    CFont* const pUnused = StandardFont(doc.creator, "Courier", {0});
    CFont* const pUsed = StandardFont(doc.creator, "Courier-Bold", {72});
    ASSERT_TRUE(pUnused && pUsed);
    int const nUnused = (*pUnused)->GetObjNumber();
    int const nUsed = (*pUsed)->GetObjNumber();
    EXPECT_TRUE(doc.creator.FinalizeDocument());
    EXPECT_FALSE((*pUnused)->IsLocked());
    EXPECT_FALSE((*pUsed)->IsLocked());
    EXPECT_EQ(doc.creator.RegisteredFonts(), 0u);
    std::string const path = doc.Write("unused-font.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    EXPECT_EQ(pdfcreatortest::Json(path, nUsed),
              R"({"/BaseFont":"/Courier-Bold","/Encoding":"/WinAnsiEncoding","/FirstChar":72,"/LastChar":72,)"
              R"("/Subtype":"/Type1","/Type":"/Font","/Widths":[600]})");
    EXPECT_EQ(pdfcreatortest::Json(path, nUnused).find("FirstChar"), std::string::npos);
}

// W over the used CIDs of a font without an embedded program: a run of widths other than
// the default, closed by an unused CID or one of the default width.
TEST(PdfCreatorFontFinish, WIsRebuiltFromTheUsedEntries)
{
    struct {
        std::vector<int> used;
        bool bResult;
        std::string w;
    } const cases[] = {
        {{3, 4, 7}, true, R"("/W":[3,[600,600]])"},
        {{1, 2, 5}, true, R"("/W":[1,[700],5,[650]])"},
        {{7}, true, R"("/W":[])"},
        {{}, false, R"("/W":[0,[500,700,500,600,600,650,500,500]])"},
    };
    for (auto const& c : cases) {
        CNewDocument<CFontTestCreator> doc;
        CObjectPtr const pW(new CArrayObject());
        pW->Add(IntObject(0));
        CObjectPtr const pRun(new CArrayObject());
        for (int w : {500, 700, 500, 600, 600, 650, 500, 500})
            pRun->Add(IntObject(w));
        pW->Add(pRun);
        CObjectPtr const pCIDFont = doc.creator.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        pCIDFont->AddEntry("Type", NameObject("Font"));
        pCIDFont->AddEntry("Subtype", NameObject("CIDFontType2"));
        pCIDFont->AddEntry("BaseFont", NameObject("StandIn"));
        CObjectPtr const pInfo(new CDictionaryObject());
        pInfo->AddEntry("Registry", CObjectPtr(new CStringObject(CString("Adobe"))));
        pInfo->AddEntry("Ordering", CObjectPtr(new CStringObject(CString("Identity"))));
        pInfo->AddEntry("Supplement", IntObject(0));
        pCIDFont->AddEntry("CIDSystemInfo", pInfo);
        pCIDFont->AddEntry("DW", IntObject(500));
        pCIDFont->AddEntry("W", pW);
        CObjectPtr const pDictionary = doc.creator.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        pDictionary->AddEntry("Type", NameObject("Font"));
        pDictionary->AddEntry("Subtype", NameObject("Type0"));
        pDictionary->AddEntry("BaseFont", NameObject("StandIn-Identity-V"));
        pDictionary->AddEntry("Encoding", NameObject("Identity-V"));
        CObjectPtr const pDescendants(new CArrayObject());
        pDescendants->Add(pCIDFont);
        pDictionary->AddEntry("DescendantFonts", pDescendants);
        pDictionary->Lock();
        CFont* const pFont = CFont::Create(&doc.creator, pDictionary);
        ASSERT_TRUE(pFont);
        ASSERT_GE(pFont->GetCIDCount(), 8);
        for (int cid : c.used)
            pFont->GetCIDSet()[cid] = 1;
        EXPECT_EQ(doc.creator.FinalizeCIDFont(pFont), c.bResult);
        // Without a program nothing is renamed.
        EXPECT_STREQ(pDictionary->GetEntry("BaseFont")->GetName(), "StandIn-Identity-V");
        pDictionary->Unlock();
        pDictionary->Store(true);
        std::string const path = doc.Write("cid-widths.pdf");
        if (!pdfcreatortest::HavePeers())
            GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
        pdfcreatortest::ExpectClean(path);
        EXPECT_NE(pdfcreatortest::Json(path, pCIDFont->GetObjNumber()).find(c.w), std::string::npos)
            << pdfcreatortest::Json(path, pCIDFont->GetObjNumber());
    }
}

namespace {

enum TKind { eSimple, eCID };

struct CSubsetCase {
    char const* szName;
    TKind kind;
    std::string const* pFile;
    char const* szFace;
    int nFace; // fontTools' index of the face
    std::vector<std::pair<int, unsigned short>> codePage;
    std::u16string text;
};

// The document of one case: the text in a new font, finished as a subset or complete at
// once with the whole program; the font's object number.
int MakeCase(CNewDocument<CFontTestCreator>& doc, CSubsetCase const& c, bool bSubset, bool bKeepSpace,
             char const* szEncoding = "Identity-H")
{
    doc.creator.KeepSpace(bKeepSpace);
    CFont* const pFont = c.kind == eSimple
                             ? pdfcreatortest::SimpleEmbeddedFont(doc.creator, *c.pFile, c.codePage, bSubset)
                             : pdfcreatortest::CIDEmbeddedFont(doc.creator, *c.pFile, c.szFace, bSubset, szEncoding);
    if (!pFont)
        return 0;
    EXPECT_TRUE(pdfcreatortest::ShowLines(doc.creator, {{pFont, c.text}})) << c.szName;
    return (*pFont)->GetObjNumber();
}

std::vector<CSubsetCase> const& SubsetCases()
{
    static std::vector<CSubsetCase> const cases = {
        {"TrueType Latin", eSimple, &kDejaVu, nullptr, 0, {}, u"Quick brown fox, 42 \u00E9t\u00E9s!"},
        {"Type 1 Cyrillic",
         eSimple,
         &kNimbusType1,
         nullptr,
         0,
         {{0xC0, 0x0410}, {0xC1, 0x0411}, {0xCF, 0x041F}, {0xE0, 0x0430}, {0xE2, 0x0432}, {0xE5, 0x0435},
          {0xE8, 0x0438}, {0xEC, 0x043C}, {0xEF, 0x043F}, {0xF0, 0x0440}, {0xF2, 0x0442}},
         u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"},
        {"Type 1 Greek", eSimple, &kNimbusType1, nullptr, 0,
         {{0xC1, 0x0391}, {0xE1, 0x03B1}, {0xE2, 0x03B2}, {0xE3, 0x03B3}, {0xF0, 0x03C0}},
         u"Alpha \u03B1\u03B2\u03B3 \u03C0 \u0391"},
        {"CFF Latin", eSimple, &kNimbusOpenType, nullptr, 0, {}, u"Bold text: Hamburgefonts"},
        {"CID TrueType", eCID, &kDejaVu, nullptr, 0, {},
         u"Latin \u041F\u0440\u0438\u0432\u0435\u0442 \u03B1\u03B2\u03B3\u03B4"},
        {"CID Japanese", eCID, &kNotoCJK, kNotoFace, 0, {},
         u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3002\u6F22\u5B57"},
    };
    return cases;
}

} // namespace

// Each subset holds the glyphs of its text (plus .notdef), its widths are the program's
// advances, its text reads back, and its page draws pixel for pixel like the same text
// in the whole font.
TEST(PdfCreatorFontFinish, SubsetsMatchFontToolsAndDrawLikeTheWholeFont)
{
    if (!HaveFontPeers())
        GTEST_SKIP() << "qpdf, poppler, mutool or fontTools missing";
    for (CSubsetCase const& c : SubsetCases()) {
        if (!HaveFile(*c.pFile)) {
            std::printf("skipped %s: %s missing\n", c.szName, c.pFile->c_str());
            continue;
        }
        SCOPED_TRACE(c.szName);
        std::string subsetPath, wholePath;
        int nFont = 0;
        {
            CNewDocument<CFontTestCreator> doc;
            nFont = MakeCase(doc, c, true, false);
            ASSERT_GT(nFont, 0);
            subsetPath = doc.Write("subset.pdf");
        }
        {
            CNewDocument<CFontTestCreator> doc;
            ASSERT_GT(MakeCase(doc, c, false, false), 0);
            wholePath = doc.Write("whole.pdf");
        }
        pdfcreatortest::ExpectClean(subsetPath);
        pdfcreatortest::ExpectClean(wholePath);
        auto const [findings, facts] = FontCheck(subsetPath, nFont, *c.pFile, c.nFace, c.text, false);
        EXPECT_EQ(findings, "ok") << facts;
        // A subset tag, and no CharSet or CIDSet outside PDF/A-1.
        EXPECT_NE(facts.find(R"("basefont": "/)"), std::string::npos);
        EXPECT_EQ(facts.find("charset"), std::string::npos);
        EXPECT_EQ(facts.find("cidset"), std::string::npos);
        std::string const fonts = RunCommand("pdffonts " + ShellQuote(subsetPath) + " 2>&1");
        EXPECT_NE(fonts.find("yes yes"), std::string::npos) << fonts;
        if (c.kind == eCID) {
            EXPECT_NE(fonts.find("-Identity-H"), std::string::npos) << fonts;
        }
        EXPECT_EQ(Trimmed(RunCommand("pdftotext -raw -enc UTF-8 " + ShellQuote(subsetPath) + " - 2>/dev/null")),
                  Utf8(c.text));
        EXPECT_EQ(Trimmed(RunCommand("mutool draw -q -F txt -o - " + ShellQuote(subsetPath) + " 2>/dev/null")),
                  Utf8(c.text));
        auto const [subsetPoppler, subsetMupdf] = Renders(subsetPath);
        auto const [wholePoppler, wholeMupdf] = Renders(wholePath);
        EXPECT_GT(DarkPixels(subsetPoppler), 200u);
        EXPECT_GT(DarkPixels(subsetMupdf), 200u);
        EXPECT_TRUE(subsetPoppler == wholePoppler) << "pdftoppm draws the subset differently";
        EXPECT_TRUE(subsetMupdf == wholeMupdf) << "mutool draws the subset differently";
    }
}

// With the space kept, a text without a space still carries the space glyph and its width.
TEST(PdfCreatorFontFinish, TheSpaceGlyphIsKept)
{
    if (!HaveFontPeers())
        GTEST_SKIP() << "qpdf, poppler, mutool or fontTools missing";
    std::vector<CSubsetCase> const cases = {
        {"CFF simple", eSimple, &kNimbusOpenType, nullptr, 0, {}, u"Hamburg"},
        {"TrueType simple", eSimple, &kDejaVu, nullptr, 0, {}, u"Hamburg"},
        {"CID TrueType", eCID, &kDejaVu, nullptr, 0, {}, u"\u041F\u0440\u0438"},
        {"CID Japanese", eCID, &kNotoCJK, kNotoFace, 0, {}, u"\u65E5\u672C"},
    };
    for (CSubsetCase const& c : cases) {
        if (!HaveFile(*c.pFile))
            continue;
        SCOPED_TRACE(c.szName);
        CNewDocument<CFontTestCreator> doc;
        int const nFont = MakeCase(doc, c, true, true);
        ASSERT_GT(nFont, 0);
        std::string const path = doc.Write("keep-space.pdf");
        pdfcreatortest::ExpectClean(path);
        auto const [findings, facts] = FontCheck(path, nFont, *c.pFile, c.nFace, c.text, true);
        EXPECT_EQ(findings, "ok") << facts;
        if (c.kind == eSimple) {
            EXPECT_NE(facts.find(R"("first": 32)"), std::string::npos) << facts;
        }
    }
}

// PDF/A-1: a Type 1 or CFF program gets CharSet and a CID-keyed one CIDSet, both as the
// subset program holds its glyphs; a TrueType program gets no CharSet.
TEST(PdfCreatorFontFinish, PdfA1GetsCharSetAndCIDSet)
{
    if (!HaveFontPeers())
        GTEST_SKIP() << "qpdf, poppler, mutool or fontTools missing";
    struct {
        CSubsetCase c;
        char const* szFact;
    } const cases[] = {
        {{"Type 1", eSimple, &kNimbusType1, nullptr, 0, {{0xC1, 0x0391}}, u"Archive \u0391"}, "charset"},
        {{"CFF", eSimple, &kNimbusOpenType, nullptr, 0, {}, u"Archive"}, "charset"},
        {{"TrueType", eSimple, &kDejaVu, nullptr, 0, {}, u"Archive"}, nullptr},
        {{"CID Japanese", eCID, &kNotoCJK, kNotoFace, 0, {}, u"\u65E5\u672C\u8A9E"}, "cidset"},
        {{"CID TrueType", eCID, &kDejaVu, nullptr, 0, {}, u"Archive"}, "cidset"},
    };
    for (auto const& k : cases) {
        if (!HaveFile(*k.c.pFile))
            continue;
        SCOPED_TRACE(k.c.szName);
        CNewDocument<CFontTestCreator> doc(ePDFA1b);
        int const nFont = MakeCase(doc, k.c, true, false);
        ASSERT_GT(nFont, 0);
        std::string const path = doc.Write("pdfa1.pdf");
        pdfcreatortest::ExpectClean(path);
        auto const [findings, facts] = FontCheck(path, nFont, *k.c.pFile, k.c.nFace, k.c.text, false);
        EXPECT_EQ(findings, "ok") << facts;
        if (k.szFact) {
            EXPECT_NE(facts.find(k.szFact), std::string::npos) << facts;
        } else {
            EXPECT_TRUE(facts.find("charset") == std::string::npos && facts.find("cidset") == std::string::npos)
                << facts;
        }
    }
}

// A Type 0 font made with Identity-V is still named with the suffix -Identity-H.
TEST(PdfCreatorFontFinish, TheType0NameEndsInIdentityH)
{
    if (!HaveFile(kDejaVu))
        GTEST_SKIP() << kDejaVu << " missing";
    CNewDocument<CFontTestCreator> doc;
    CSubsetCase const c{"vertical", eCID, &kDejaVu, nullptr, 0, {}, u"Abc"};
    int const nFont = MakeCase(doc, c, true, false, "Identity-V");
    ASSERT_GT(nFont, 0);
    std::string const path = doc.Write("vertical.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    std::string const json = pdfcreatortest::Json(path, nFont);
    size_t const at = json.find(R"("/BaseFont":"/)");
    ASSERT_NE(at, std::string::npos) << json;
    std::string const name = json.substr(at + 14, json.find('"', at + 14) - at - 14);
    // Six capital letters, "+", the font name and the suffix.
    ASSERT_GT(name.size(), 7u);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(name[i] >= 'A' && name[i] <= 'Z') << name;
    EXPECT_EQ(name.substr(6), "+DejaVuSans-Identity-H");
    EXPECT_NE(json.find(R"("/Encoding":"/Identity-V")"), std::string::npos) << json;
}

// A symbolic TrueType font gets a ToUnicode stream although it was made without one; a
// font that is not symbolic and has none gets none.
TEST(PdfCreatorFontFinish, ASymbolicTrueTypeFontGetsToUnicode)
{
    std::string const symbol = "/usr/share/fonts/truetype/libreoffice/opens___.ttf";
    if (!HaveFile(symbol) || !HaveFile(kDejaVu))
        GTEST_SKIP() << "OpenSymbol or DejaVu missing";
    CNewDocument<CFontTestCreator> doc;
    CFont* const pSymbol = pdfcreatortest::SimpleEmbeddedFont(doc.creator, symbol, {});
    CFont* const pPlain = pdfcreatortest::SimpleEmbeddedFont(doc.creator, kDejaVu, {});
    ASSERT_TRUE(pSymbol && pPlain);
    // Made symbolic as a font over its own built-in encoding is.
    (*pSymbol)->GetEntry("FontDescriptor")->AddEntry("Flags", IntObject(4));
    (*pSymbol)->DeleteEntry("Encoding");
    ASSERT_TRUE(pSymbol->IsSymbolic());
    // The codes text would have used, with their glyphs.
    for (CFont* pFont : {pSymbol, pPlain}) {
        CFontProgram* const pProgram = pFont->GetFontProgram();
        ASSERT_TRUE(pProgram);
        std::vector<uint16_t> map(256, 0xFFFF);
        char const* const* pNames = pFont->GetEncoding() ? pFont->GetEncoding()->GetEncoding() : nullptr;
        if (pProgram->OnGetCIDToGIDMap(256, pFont->IsSymbolic(), pNames) && pProgram->m_pCIDToGIDMap)
            std::copy(pProgram->m_pCIDToGIDMap, pProgram->m_pCIDToGIDMap + 256, map.begin());
        std::free(pProgram->m_pCIDToGIDMap);
        pProgram->m_pCIDToGIDMap = nullptr;
        for (int c : {0x41, 0x42, 0x61}) {
            pFont->GetCIDSet()[c] = 1;
            if (map[c] < pProgram->OnGetGlyphCount())
                pProgram->GetGIDSet()[map[c]] = 1;
        }
    }
    int const nSymbol = (*pSymbol)->GetObjNumber();
    int const nPlain = (*pPlain)->GetObjNumber();
    EXPECT_TRUE(doc.creator.FinalizeDocument());
    std::string const path = doc.Write("symbolic.pdf");
    if (!pdfcreatortest::HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    pdfcreatortest::ExpectClean(path);
    std::string const symbolJson = pdfcreatortest::Json(path, nSymbol);
    EXPECT_NE(symbolJson.find(R"("/ToUnicode":")"), std::string::npos) << symbolJson;
    EXPECT_NE(symbolJson.find(R"("/FirstChar":65,"/FontDescriptor")"), std::string::npos) << symbolJson;
    EXPECT_EQ(pdfcreatortest::Json(path, nPlain).find("ToUnicode"), std::string::npos);
}

// The subset name is the tag, "+" and the FontName (read as UTF-8), cut to 256 UTF-16
// units; FontName, BaseFont and the program get the same name.
TEST(PdfCreatorFontFinish, TheSubsetNameIsCutAt256Units)
{
    if (!HaveFile(kDejaVu))
        GTEST_SKIP() << kDejaVu << " missing";
    CNewDocument<CFontTestCreator> doc;
    CFont* const pFont = pdfcreatortest::SimpleEmbeddedFont(doc.creator, kDejaVu, {});
    ASSERT_TRUE(pFont);
    std::string longName;
    for (int i = 0; i < 300; ++i)
        longName += "\xC3\x84"; // U+00C4
    CObjectPtr const pDescriptor = (*pFont)->GetEntry("FontDescriptor");
    pDescriptor->AddEntry("FontName", NameObject(longName.c_str()));
    pFont->GetCIDSet()[65] = 1;
    CFontProgram* const pProgram = pFont->GetFontProgram();
    ASSERT_TRUE(pProgram);
    pProgram->GetGIDSet()[36] = 1; // "A"
    ASSERT_TRUE(doc.creator.FinalizeSimpleFont(pFont));
    std::string const base = (*pFont)->GetEntry("BaseFont")->GetName();
    // Seven units of tag and "+", then 249 of the name, two bytes each in UTF-8.
    ASSERT_EQ(base.size(), 7u + 249u * 2u);
    EXPECT_EQ(base[6], '+');
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(base[i] >= 'A' && base[i] <= 'Z') << base;
    EXPECT_EQ(base.substr(7), longName.substr(0, 249 * 2));
    EXPECT_EQ(std::string(pDescriptor->GetEntry("FontName")->GetName()), base);
    // The program keeps the name as far as its own name records allow.
    std::string const programName = pdfcreatortest::UTF8(pProgram->OnGetBaseFont());
    EXPECT_GT(programName.size(), 7u);
    EXPECT_EQ(base.compare(0, programName.size(), programName), 0) << programName;
    (*pFont)->Unlock();
    (*pFont)->Store(true);
    std::string const path = doc.Write("long-name.pdf");
    if (vorlex_test::HaveTool("qpdf"))
        pdfcreatortest::ExpectClean(path);
}
